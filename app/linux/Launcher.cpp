// The command the user runs: see Launch.h. It links no toolkit, so it is
// running, and the probe child with it, before the toolkit's libraries
// would even have been loaded.
#include "app/linux/CommandLine.h"
#include "app/linux/Launch.h"

#include "caps/linux/EglProbe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Help, and options refused with no display, answered before anything
    // is started; the toolkit's usage goes to standard error, as it prints
    // it, and a refusal exits as the toolkit's does.
    switch (AnswerCommandLine(argc, argv, stderr)) {
    case CommandLineAnswer::Usage:
        return 0;
    case CommandLineAnswer::Refused:
        return 255;
    case CommandLineAnswer::StartWindow:
        break;
    }
    const std::string program = WindowProgramPath(SKARVANE_WINDOW_PROGRAM_FOLDER);
    if (!program.empty())
        ExecWithProbe(program, argv, caps::RunEglProbe);
    const int error = program.empty() ? ENOENT : errno;
    std::fprintf(stderr, "%s: cannot start the window program %s: %s\n",
                 argc > 0 ? argv[0] : "SkarvaneConfigurator", program.c_str(),
                 std::strerror(error));
    return 127;
}
