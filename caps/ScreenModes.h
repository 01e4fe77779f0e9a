#pragma once

#include "caps/Catalogue.h"

// Display sizes of the first output of the first adapter, each named
// "<width>x<height>" and mapped to (width, height).
extern CatalogueNames ScreenModeNames;
extern CatalogueTable ScreenModeSizes;

// Fills the catalogue from the active graphics platform, dropping a mode
// whose name repeats the one right before it.
void EnumerateScreenModes();

// The entry the window selects until the user or the settings file picks
// another: the one of the mode the display shows now where the platform
// tells it, otherwise the last, the largest. -1 for an empty catalogue.
int DefaultScreenModeIndex();
