#pragma once

#include "caps/Catalogue.h"

// Display sizes of the first output of the first adapter, each named
// "<width>x<height>" and mapped to (width, height).
extern CatalogueNames ScreenModeNames;
extern CatalogueTable ScreenModeSizes;

// Fills the catalogue from the active graphics platform, dropping a mode
// whose name repeats the one right before it.
void EnumerateScreenModes();
