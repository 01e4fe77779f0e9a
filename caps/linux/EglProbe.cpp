/*
 * Finds out which sample counts the graphics drivers offer for 24-bit depth / 8-bit stencil
 * renderbuffers, without opening a window. RunEglProbe loads libEGL, lists the EGL devices and
 * tries them in turn, first with a desktop GL context and then with an ES 3 one, until one has
 * answered for its driver type. The findings go as text into a descriptor. The EGL entry points
 * sit in one global table, so LoadEgl has to succeed before the other helpers call through it. A
 * step that fails leaves its device, or the whole report, without an answer.
 */
#include "caps/linux/EglProbe.h"

#include "caps/linux/ProbeProcess.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>

namespace caps {

namespace {
// libEGL is loaded by the probe child alone, when it asks: neither the
// command that starts it nor the window program loads it, or its driver
// dispatch, on their way to the window. GL is reached only through
// eglGetProcAddress. Each function is looked up in the process's global
// scope, as a linked one would be, so a library preloaded for a test still
// stands in for it.
struct EglFunctions {
    PFNEGLGETPROCADDRESSPROC getProcAddress;
    PFNEGLQUERYSTRINGPROC queryString;
    PFNEGLBINDAPIPROC bindApi;
    PFNEGLCHOOSECONFIGPROC chooseConfig;
    PFNEGLCREATECONTEXTPROC createContext;
    PFNEGLCREATEPBUFFERSURFACEPROC createPbufferSurface;
    PFNEGLMAKECURRENTPROC makeCurrent;
    PFNEGLDESTROYSURFACEPROC destroySurface;
    PFNEGLDESTROYCONTEXTPROC destroyContext;
    PFNEGLINITIALIZEPROC initialize;
    PFNEGLTERMINATEPROC terminate;
    PFNEGLRELEASETHREADPROC releaseThread;
};
EglFunctions egl{};

template <typename Function>
bool Find(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    return function != nullptr;
}

bool LoadEgl()
{
    // RTLD_GLOBAL puts the library's symbols in the global scope, where Find looks for them. The
    // handle is dropped without a dlclose, so the library stays loaded and the pointers stay
    // valid.
    if (!dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL))
        return false;
    return Find(egl.getProcAddress, "eglGetProcAddress") &&
           Find(egl.queryString, "eglQueryString") && Find(egl.bindApi, "eglBindAPI") &&
           Find(egl.chooseConfig, "eglChooseConfig") &&
           Find(egl.createContext, "eglCreateContext") &&
           Find(egl.createPbufferSurface, "eglCreatePbufferSurface") &&
           Find(egl.makeCurrent, "eglMakeCurrent") &&
           Find(egl.destroySurface, "eglDestroySurface") &&
           Find(egl.destroyContext, "eglDestroyContext") &&
           Find(egl.initialize, "eglInitialize") && Find(egl.terminate, "eglTerminate") &&
           Find(egl.releaseThread, "eglReleaseThread");
}

using GlGetStringFn = const GLubyte*(APIENTRY*)(GLenum);
using GlGetErrorFn = GLenum(APIENTRY*)();

// Sanity caps against a driver answering nonsense.
constexpr EGLint MaxDevices = 64;
constexpr GLint MaxSampleCounts = 64;

using SampleCounts = std::vector<std::uint32_t>;

template <typename Function>
Function Load(const char* name)
{
    return reinterpret_cast<Function>(egl.getProcAddress(name));
}

// The two values have to name the same API: renderableBit picks the config, api the kind of
// context made from it.
struct ClientApi {
    EGLenum api;
    EGLint renderableBit;
    bool gles;
};
constexpr ClientApi DesktopGl{EGL_OPENGL_API, EGL_OPENGL_BIT, false};
// ES 3.0 is the first with glGetInternalformativ.
constexpr ClientApi Gles3{EGL_OPENGL_ES_API, EGL_OPENGL_ES3_BIT, true};

// A non-null pointer from eglGetProcAddress does not prove that the driver has the function, so
// the version or the extension must vouch for it. An unreadable version arrives as (0, 0) and
// fails both comparisons.
bool CanQueryInternalformat(const ClientApi& api, GlGetStringFn getString)
{
    const auto version =
        ParseGlVersion(reinterpret_cast<const char*>(getString(GL_VERSION)));
    if (api.gles)
        return version >= std::make_pair(3, 0);
    if (version >= std::make_pair(4, 2))
        return true;
    // A core profile returns null for this string, which HasExtension takes as not found.
    return HasExtension(reinterpret_cast<const char*>(getString(GL_EXTENSIONS)),
                        "GL_ARB_internalformat_query");
}

// Needs a current context.
std::optional<SampleCounts> DepthStencilSampleCounts(const ClientApi& api)
{
    const auto getString = Load<GlGetStringFn>("glGetString");
    const auto getError = Load<GlGetErrorFn>("glGetError");
    const auto getInternalformativ = Load<PFNGLGETINTERNALFORMATIVPROC>("glGetInternalformativ");
    if (!getString || !getError || !getInternalformativ || !CanQueryInternalformat(api, getString))
        return std::nullopt;

    // Clears errors left by earlier calls, so that the checks below see their own. The bound ends
    // the loop with a driver that reports errors without end.
    for (int i = 0; i < 16 && getError() != GL_NO_ERROR; ++i) {
    }
    GLint listed = 0;
    getInternalformativ(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_NUM_SAMPLE_COUNTS, 1, &listed);
    if (getError() != GL_NO_ERROR || listed < 0)
        return std::nullopt;
    // A claim of 1000 counts is cut to 64, and the size passed with the buffer keeps the driver
    // from writing past it.
    std::vector<GLint> samples(static_cast<std::size_t>(std::min(listed, MaxSampleCounts)));
    if (!samples.empty()) {
        getInternalformativ(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_SAMPLES,
                            static_cast<GLsizei>(samples.size()), samples.data());
        if (getError() != GL_NO_ERROR)
            return std::nullopt;
    }
    SampleCounts counts;
    for (GLint count : samples) {
        if (count > 0)
            counts.push_back(static_cast<std::uint32_t>(count));
    }
    // An empty list is still an answer: the device works but offers no multisampling here. No
    // value at all means it could not be asked.
    return counts;
}

// A context with no window: surfaceless where the display allows it, else
// on a 1x1 pbuffer.
std::optional<SampleCounts> ProbeWithApi(EGLDisplay display, const ClientApi& api)
{
    // The bound API decides which kind of context eglCreateContext makes.
    if (!egl.bindApi(api.api))
        return std::nullopt;
    const char* const extensions = egl.queryString(display, EGL_EXTENSIONS);
    const bool surfaceless = HasExtension(extensions, "EGL_KHR_surfaceless_context");
    // A surface type of 0 demands no surface support. Left out, it would default to windows and
    // rule out configs that would do.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, api.renderableBit, EGL_SURFACE_TYPE,
                                       surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!egl.chooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1) {
        // Going on without a config needs both extensions, since a pbuffer cannot be made without
        // one.
        if (!surfaceless || !HasExtension(extensions, "EGL_KHR_no_config_context"))
            return std::nullopt;
        config = EGL_NO_CONFIG_KHR;
    }
    // EGL's default major version is 1, so ES has to ask for 3.
    const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    const EGLint noAttributes[] = {EGL_NONE};
    const EGLContext context =
        egl.createContext(display, config, EGL_NO_CONTEXT, api.gles ? esAttributes : noAttributes);
    if (context == EGL_NO_CONTEXT)
        return std::nullopt;
    EGLSurface surface = EGL_NO_SURFACE;
    if (!surfaceless) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = egl.createPbufferSurface(display, config, size);
    }

    std::optional<SampleCounts> counts;
    if ((surfaceless || surface != EGL_NO_SURFACE) &&
        egl.makeCurrent(display, surface, surface, context)) {
        counts = DepthStencilSampleCounts(api);
        // EGL puts off destroying a context or surface that is still current, so both are released
        // first.
        egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE)
        egl.destroySurface(display, surface);
    egl.destroyContext(display, context);
    return counts;
}

struct DeviceFunctions {
    PFNEGLQUERYDEVICESEXTPROC queryDevices;
    PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay;
};

std::optional<SampleCounts> ProbeDevice(const DeviceFunctions& functions, EGLDeviceEXT device)
{
    const EGLDisplay display =
        functions.getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    if (display == EGL_NO_DISPLAY)
        return std::nullopt;
    EGLint major = 0;
    EGLint minor = 0;
    if (!egl.initialize(display, &major, &minor))
        return std::nullopt;
    auto counts = ProbeWithApi(display, DesktopGl);
    // ES is tried when desktop GL gave no answer, not when it answered with an empty list.
    if (!counts)
        counts = ProbeWithApi(display, Gles3);
    egl.terminate(display);
    return counts;
}
} // namespace

// Compares whole words between spaces. A substring search would find GL_ARB_internalformat_query
// inside GL_ARB_internalformat_query2.
bool HasExtension(const char* list, std::string_view name)
{
    if (!list || name.empty())
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// Reads the first "major.minor" after any leading text: "OpenGL ES 3.2 Mesa" gives (3, 2) and
// "4.6.0" gives (4, 6). Text without such a pair at its first digit gives (0, 0).
std::pair<int, int> ParseGlVersion(const char* text)
{
    if (!text)
        return {0, 0};
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::string_view rest(text);
    // With no digit in the text the search returns npos; the minimum then empties the view instead
    // of running past its end.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of("0123456789")));
    const auto number = [&]() -> std::optional<int> {
        int value = 0;
        std::size_t digits = 0;
        while (digits < rest.size() && isDigit(rest[digits]) && digits < 4)
            value = value * 10 + (rest[digits++] - '0');
        // Four digits at most keep the value far from overflow. A fifth makes the number
        // unreadable, so 12345 is refused, not cut to 1234.
        if (digits == 0 || (digits < rest.size() && isDigit(rest[digits])))
            return std::nullopt;
        rest.remove_prefix(digits);
        return value;
    };
    const auto major = number();
    if (!major || rest.empty() || rest.front() != '.')
        return {0, 0};
    rest.remove_prefix(1);
    const auto minor = number();
    if (!minor)
        return {0, 0};
    return {*major, *minor};
}

GpuReport ProbeEglDevices()
{
    GpuReport report;
    if (!LoadEgl())
        return report;
    // Asking without a display yields the client extensions, which are there before any display is
    // initialized.
    const char* const clientExtensions = egl.queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_EXT_device_enumeration") ||
        !HasExtension(clientExtensions, "EGL_EXT_platform_device"))
        return report;
    const DeviceFunctions device{
        Load<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT"),
        Load<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT"),
        Load<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT"),
    };
    if (!device.queryDevices || !device.queryDeviceString || !device.getPlatformDisplay)
        return report;

    EGLDeviceEXT devices[MaxDevices];
    EGLint deviceCount = 0;
    if (!device.queryDevices(MaxDevices, devices, &deviceCount))
        return report;
    for (EGLint i = 0; i < deviceCount; ++i) {
        const bool software = HasExtension(device.queryDeviceString(devices[i], EGL_EXTENSIONS),
                                           "EGL_MESA_device_software");
        // A device without the Mesa software mark counts as hardware. The first device to answer
        // settles its type: if the first of three GPUs fails and the second answers, the third is
        // skipped.
        DriverReport& driver = report[software ? DriverType::Software : DriverType::Hardware];
        if (driver.deviceMade)
            continue;
        if (auto counts = ProbeDevice(device, devices[i])) {
            driver.deviceMade = true;
            driver.sampleCounts = std::move(*counts);
        }
    }
    egl.releaseThread();
    return report;
}

// A report is written even when EGL could not be loaded; it then holds no device.
void RunEglProbe(int fd) { WriteAll(fd, FormatGpuReport(ProbeEglDevices())); }

} // namespace caps
