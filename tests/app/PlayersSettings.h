#pragma once

// Settings files the program tests start from.
#include <string>

namespace program_test {

inline const std::string OldSettings = "Video\n{\n    AnisoFiltration 4\n}\nForeign 1\n";

// The engine's keys as a player saved them, none at the window's built-in
// value, and whether a text still holds those values.
inline const std::string PlayersSettings =
    "Video\n{\n    AnisoFiltration 4\n    Mode\n    {\n        Width 1024\n        Height 768\n"
    "        FullScreen false\n        VSync true\n    }\n    Multisample\n    {\n"
    "        SCount 1\n        SQuality 0\n    }\n    ClipDist\n    {\n        Near 0.1\n"
    "        Far 7000\n    }\n}\nInput\n{\n    Mouse\n    {\n        Sensetivity\n        {\n"
    "            x 120\n            y 130\n        }\n        ShowCursor false\n    }\n}\n";
inline bool HoldsThePlayersValues(const std::string& text)
{
    for (const char* value : {"AnisoFiltration 4", "VSync true", "Far 7000", "x 120", "y 130"})
        if (text.find(value) == std::string::npos)
            return false;
    return true;
}

} // namespace program_test
