#pragma once

#include "caps/GraphicsPlatform.h"

#include <vector>

namespace caps {

// An output as RandR describes it; ids are X resource ids.
struct RandrOutput {
    unsigned long id;
    bool connected;
};

// Index of the output whose modes are listed: the primary one (0: none
// set) when it is connected, else the first connected one; -1 when none is.
int ChooseRandrOutput(unsigned long primary, const std::vector<RandrOutput>& outputs);

// The modes of the chosen output of the display's default screen, in
// RandR's order, on a connection of its own. False when the X server
// cannot be reached, lacks RandR 1.2 or has no connected output; an output
// without modes is an empty list. `displayName` null: $DISPLAY.
bool ListRandrDisplayModes(const char* displayName, std::vector<DisplayMode>& modes);

} // namespace caps
