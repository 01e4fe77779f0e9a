#include "app/linux/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsHelp(const char* argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

bool IsVerbose(const char* argument) { return std::strcmp(argument, "--verbose") == 0; }

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether GTK has a display named to open: an X display, a Wayland one,
// or one given on the command line (GTK takes --display itself).
bool DisplayNamed(int argc, char* const argv[])
{
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--display", 9) == 0)
            return true;
    return false;
}

// The usage text the toolkit prints, for a program started as `argv0`.
std::string UsageText(const char* argv0)
{
    // The toolkit names the program after its file, without the extension.
    std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "SkarvaneConfigurator";
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return "Usage: " + name + " [-h] [--verbose]\n"
           "  -h, --help\tshow this help message\n"
           "  --verbose \tgenerate verbose log messages\n";
}

} // namespace

CommandLineAnswer AnswerCommandLine(int argc, char* const argv[], std::FILE* out)
{
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    bool help = false;
    const char* unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i]))
            help = true;
        else if (!IsVerbose(argv[i]) && unknown == nullptr)
            unknown = argv[i];
    }
    if (help && unknown == nullptr) {
        std::fputs(UsageText(argv0).c_str(), out);
        return CommandLineAnswer::Usage;
    }
    if (unknown == nullptr || DisplayNamed(argc, argv))
        return CommandLineAnswer::StartWindow;
    std::fprintf(out, "%s: '%s' is not an option of this program (and there is no display "
                      "to open the window on).\n",
                 argv0 != nullptr ? argv0 : "SkarvaneConfigurator", unknown);
    std::fputs(UsageText(argv0).c_str(), out);
    return CommandLineAnswer::Refused;
}
