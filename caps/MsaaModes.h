#pragma once

#include "caps/Catalogue.h"

// Anti-aliasing modes the device supports, each mapped to
// (sample count, quality level). The first entry switches it off.
extern CatalogueNames MsaaModeNames;
extern CatalogueTable MsaaModeSettings;

// Fills the catalogue from a device of the active graphics platform: the
// first driver type that gives one, sample counts doubling from 2 until
// the device reports no quality level.
void ProbeMultisampleModes();

// The same without waiting for the platform: when its answer about devices
// is still on its way (GraphicsPlatform::DevicesPending), the catalogue is
// left empty and the result is false; call it again once the answer has
// come.
bool ProbeMultisampleModesIfAnswered();

// "MSAA  <n>x": the plain entry of a sample count.
std::string MsaaModeName(std::uint32_t sampleCount);
// Appended to the plain name for the entry of the highest quality level.
extern const char* const MsaaQualitySuffix;
