#pragma once

#include <string>

// The settings file's text as it lies on disk on Windows: every line ends
// in CR LF. The writer escapes line breaks inside values, so each '\n'
// ends a line.
inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
