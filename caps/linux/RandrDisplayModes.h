#pragma once

#include "caps/GraphicsPlatform.h"

#include <vector>

struct _XDisplay;

namespace caps {

// An output as RandR describes it; ids are X resource ids.
struct RandrOutput {
    unsigned long id;
    bool connected;
    bool active = true; // shows a picture: has a CRTC (a closed lid has none)
};

// A mode as RandR describes it: its size, its timing and its flags.
struct RandrMode {
    unsigned width;
    unsigned height;
    unsigned long dotClock; // Hz
    unsigned hTotal;
    unsigned vTotal;
    unsigned long flags; // RR_Interlace, RR_DoubleScan, ...
};

// The modes of one output as a program on Windows sees its monitor's list:
// ascending by width, then height, then refresh rate, modes of equal rate
// in RandR's order. Interlaced modes stay; double-scan ones go, as Windows
// offers none.
std::vector<RandrMode> OrderRandrModes(std::vector<RandrMode> modes);

// Index of the output whose modes are listed: the primary one (0: none
// set) when it is connected, else the first connected one that is active,
// else the first connected one; -1 when none is connected.
int ChooseRandrOutput(unsigned long primary, const std::vector<RandrOutput>& outputs);

// The modes of the chosen output of the display's default screen, in the
// order of OrderRandrModes, asked on a connection of its own. False when the X server
// cannot be reached, lacks RandR 1.2 or has no connected output; an output
// without modes is an empty list. `displayName` null: $DISPLAY.
bool ListRandrDisplayModes(const char* displayName, std::vector<DisplayMode>& modes);

// The same, asked on a connection that is already open (the toolkit's).
// Its errors are the caller's to catch.
bool ListRandrDisplayModesOn(_XDisplay* display, std::vector<DisplayMode>& modes);

} // namespace caps
