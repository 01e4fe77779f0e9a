#include "caps/ScreenModes.h"

#include "caps/GraphicsPlatform.h"

CatalogueNames ScreenModeNames;
CatalogueTable ScreenModeSizes;

namespace {
// The entry of the platform's current mode; -1 when it named none.
int currentEntry = -1;
} // namespace

void EnumerateScreenModes()
{
    ScreenModeNames.clear();
    ScreenModeSizes.clear();
    currentEntry = -1;
    std::vector<caps::DisplayMode> modes;
    if (!caps::ActiveGraphicsPlatform().ListDisplayModes(modes))
        return;
    for (const caps::DisplayMode& mode : modes) {
        const std::string name = ToString(mode.width) + "x" + ToString(mode.height);
        // The refresh rates, scanline orders and scalings of one size come
        // one after another; together they make a single entry.
        if (ScreenModeNames.empty() || ScreenModeNames.back() != name)
            AppendEntry(ScreenModeNames, ScreenModeSizes, name, {mode.width, mode.height});
        if (mode.current && currentEntry < 0)
            currentEntry = static_cast<int>(ScreenModeNames.size()) - 1;
    }
}

int DefaultScreenModeIndex()
{
    return currentEntry >= 0 ? currentEntry : static_cast<int>(ScreenModeNames.size()) - 1;
}
