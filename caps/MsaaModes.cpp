/*
 * Builds the anti-aliasing catalogue by making one device and asking it about doubling sample
 * counts. The names and the table are globals that a probe clears first, so entries of two probes
 * never mix. The device lives just as long as the probe.
 */
#include "caps/MsaaModes.h"

#include "caps/GraphicsPlatform.h"
#include "res/Texts.h"

#include <limits>

CatalogueNames MsaaModeNames;
CatalogueTable MsaaModeSettings;
const char* const MsaaQualitySuffix = " (Quality)";

std::string MsaaModeName(std::uint32_t sampleCount)
{
    return "MSAA  " + ToString(sampleCount) + "x";
}

namespace {
std::unique_ptr<caps::GraphicsDevice> CreateFirstDevice(caps::GraphicsPlatform& platform)
{
    for (caps::DriverType type : {caps::DriverType::Hardware, caps::DriverType::Software,
                                  caps::DriverType::Reference}) {
        if (auto device = platform.CreateDevice(type))
            return device;
    }
    return nullptr;
}
} // namespace

bool ProbeMultisampleModesIfAnswered()
{
    caps::DeviceWait wait;
    if (caps::ActiveGraphicsPlatform().DevicesPending(wait)) {
        MsaaModeNames.clear();
        MsaaModeSettings.clear();
        return false;
    }
    ProbeMultisampleModes();
    return true;
}

void ProbeMultisampleModes()
{
    MsaaModeNames.clear();
    MsaaModeSettings.clear();
    const auto device = CreateFirstDevice(caps::ActiveGraphicsPlatform());
    // Without a device even the off entry is missing.
    if (!device)
        return;

    // One sample is not asked about: it is the entry that switches
    // multisampling off.
    std::uint32_t samples = 1;
    // Lets the off entry through without asking the device, and without a quality entry.
    std::uint32_t levels = 1;
    while (levels > 0) {
        const std::string name = samples == 1 ? texts::MsaaOff : MsaaModeName(samples);
        // Quality levels count from 0, and the plain entry takes the middle one, rounded down: of
        // 8 levels it gets 3 and the quality entry 7.
        AppendEntry(MsaaModeNames, MsaaModeSettings, name,
                    {samples, samples == 1 ? 0 : (levels - 1) / 2});
        if (levels > 1)
            AppendEntry(MsaaModeNames, MsaaModeSettings, name + MsaaQualitySuffix,
                        {samples, levels - 1});
        // A device that claims every count would make the count wrap to
        // zero; no sample count beyond 2^31 exists.
        if (samples > std::numeric_limits<std::uint32_t>::max() / 2)
            break;
        samples *= 2;
        levels = device->DepthStencilQualityLevels(samples);
    }
}
