// The command on a terminal without a display (over SSH, on a text
// console): it answers --help itself, and refuses what the toolkit would
// refuse, plainly, rather than failing to open a display.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Ran {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the command as `name` with no display in its environment.
Ran RunWithoutDisplay(const std::vector<std::string>& arguments, const char* name)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // GTK would try the default Wayland socket in the runtime folder.
        ::unsetenv("XDG_RUNTIME_DIR");
        std::vector<char*> argv{const_cast<char*>(name)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(SKARVANE_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Ran ran;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            ran.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// What the toolkit prints for --help (the program tests compare the two
// on a display, byte for byte).
const std::string Usage = "Usage: SkarvaneConfigurator [-h] [--verbose]\n"
                          "  -h, --help\tshow this help message\n"
                          "  --verbose \tgenerate verbose log messages\n";

} // namespace

TEST(CommandWithoutDisplay, HelpPrintsTheUsageAndSucceeds)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--verbose", "--help"}}) {
        SCOPED_TRACE(arguments.back());
        const Ran ran = RunWithoutDisplay(arguments, "/usr/games/SkarvaneConfigurator");
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.output, Usage);
    }
    // The toolkit names the program after the file it was started as.
    EXPECT_EQ(RunWithoutDisplay({"--help"}, "./configure.sh").output,
              "Usage: configure" + Usage.substr(Usage.find(" [-h]")));
}

TEST(CommandWithoutDisplay, UnknownOptionsAreRefusedPlainly)
{
    for (const char* argument : {"--fullscreen", "-x", "SkarvaneEngine.info"}) {
        SCOPED_TRACE(argument);
        const Ran ran = RunWithoutDisplay({argument, "--help"}, "SkarvaneConfigurator");
        EXPECT_EQ(ran.status, 255);
        EXPECT_NE(ran.output.find("'" + std::string(argument) + "' is not an option"),
                  std::string::npos)
            << ran.output;
        EXPECT_NE(ran.output.find(Usage), std::string::npos) << ran.output;
        EXPECT_EQ(ran.output.find("GTK"), std::string::npos) << ran.output;
    }
}

TEST(CommandWithoutDisplay, WindowWithoutDisplayFailsAsBefore)
{
    const Ran ran = RunWithoutDisplay({}, "SkarvaneConfigurator");
    EXPECT_NE(ran.status, 0);
    EXPECT_NE(ran.output.find("DISPLAY"), std::string::npos) << ran.output;
}
