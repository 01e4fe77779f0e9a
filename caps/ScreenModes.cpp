#include "caps/ScreenModes.h"

#include "caps/GraphicsPlatform.h"

CatalogueNames ScreenModeNames;
CatalogueTable ScreenModeSizes;

void EnumerateScreenModes()
{
    ScreenModeNames.clear();
    ScreenModeSizes.clear();
    std::vector<caps::DisplayMode> modes;
    if (!caps::ActiveGraphicsPlatform().ListDisplayModes(modes))
        return;
    for (const caps::DisplayMode& mode : modes) {
        const std::string name = ToString(mode.width) + "x" + ToString(mode.height);
        // The refresh rates, scanline orders and scalings of one size come
        // one after another; together they make a single entry.
        if (!ScreenModeNames.empty() && ScreenModeNames.back() == name)
            continue;
        AppendEntry(ScreenModeNames, ScreenModeSizes, name, {mode.width, mode.height});
    }
}
