// The catalogues filled by the real DXGI and Direct3D 11 calls, as Wine
// answers them on a virtual X display.
#include "caps/MsaaModes.h"
#include "caps/ScreenModes.h"
#include "res/Texts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {
bool Direct3DSwitchedOff()
{
    const char* direct3d = std::getenv("WINE_D3D_CONFIG");
    return direct3d && std::strstr(direct3d, "renderer=no3d");
}
} // namespace

TEST(WindowsBackend, ScreenModesEndWithTheDesktopSize)
{
    EnumerateScreenModes();
    ASSERT_FALSE(ScreenModeNames.empty());
    const std::string desktop = ToString(static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN))) +
                                "x" +
                                ToString(static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(ScreenModeNames.back(), desktop);
    for (std::size_t i = 1; i < ScreenModeNames.size(); ++i)
        EXPECT_NE(ScreenModeNames[i], ScreenModeNames[i - 1]);
    const NamePair size = LookupName(ScreenModeSizes, desktop);
    EXPECT_EQ(size.first, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
}

TEST(WindowsBackend, MultisampleModesComeFromADirect3DDevice)
{
    ProbeMultisampleModes();
    if (Direct3DSwitchedOff()) {
        // Every driver type fails: no entry at all, not even "off".
        EXPECT_TRUE(MsaaModeNames.empty());
        return;
    }
    ASSERT_FALSE(MsaaModeNames.empty());
    EXPECT_EQ(MsaaModeNames[0], texts::MsaaOff);
    EXPECT_EQ(LookupName(MsaaModeSettings, texts::MsaaOff), NamePair(1, 0));
    for (const std::string& name : MsaaModeNames)
        std::printf("  %s\n", name == texts::MsaaOff ? "(off)" : name.c_str());
}
