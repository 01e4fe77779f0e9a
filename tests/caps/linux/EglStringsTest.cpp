/*
 * Runs tables of fixed strings through HasExtension and ParseGlVersion and compares each answer
 * with the expected one. Both must also accept a null pointer, which counts as an empty extension
 * list or as version 0.0.
 */
#include "caps/linux/EglProbe.h"

#include <gtest/gtest.h>

namespace {

TEST(EglStrings, ExtensionListsMatchWholeNamesOnly)
{
    const char* const deviceList = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
    struct Case {
        const char* list;
        const char* name;
        bool named;
    };
    // A name matches only as a whole word between blanks or the ends of the list:
    // "EGL_EXT_device_drm" is just the start of a listed name, so a plain substring search would
    // fail here.
    const Case cases[] = {
        {deviceList, "EGL_MESA_device_software", true},
        {deviceList, "EGL_EXT_device_drm_render_node", true},
        {deviceList, "EGL_EXT_device_drm", false},
        {deviceList, "EGL_MESA_device", false},
        {"EGL_MESA_device_software_x", "EGL_MESA_device_software", false},
        {"XEGL_MESA_device_software", "EGL_MESA_device_software", false},
        // Mesa ends its display extension list with a blank.
        {"EGL_KHR_no_config_context EGL_KHR_surfaceless_context ", "EGL_KHR_surfaceless_context", true},
        {"", "EGL_KHR_surfaceless_context", false},
        {nullptr, "EGL_KHR_surfaceless_context", false},
        {"A  B", "", false},
    };
    for (const Case& c : cases) {
        // Null is replaced first, since building a std::string from it is undefined.
        SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " / " + c.name);
        EXPECT_EQ(caps::HasExtension(c.list, c.name), c.named);
    }
}

TEST(EglStrings, GlVersionIsReadFromDesktopAndEsStrings)
{
    struct Case {
        const char* text;
        std::pair<int, int> version;
    };
    // Both numbers are needed, or the answer is {0, 0}. The minor number may have several digits:
    // "4.10" gives 10, not 1.
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", {4, 5}},
        {"OpenGL ES 3.2 Mesa 22.3.6", {3, 2}},
        {"4.6.0 NVIDIA 535.54.03", {4, 6}},
        {"3.0 Mesa 22.3.6", {3, 0}},
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", {1, 1}},
        {"4.10", {4, 10}},
        {"4", {0, 0}},
        {"4.", {0, 0}},
        {"unknown", {0, 0}},
        {"", {0, 0}},
        {nullptr, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(caps::ParseGlVersion(c.text), c.version);
    }
}

} // namespace
