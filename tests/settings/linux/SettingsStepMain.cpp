// settings_step save FILE TEXT-FILE: writes the text of the second file
// into the first as Save does (in place where the file has two names).
// settings_step start FILE: what a start does before it loads the file.
// settings_step write FILE: Save's whole write of a small tree, the
// retirement of earlier copies included.
// For a test that stops each system call of either in turn.
#include "settings/InterruptedSave.h"
#include "settings/ReplaceFile.h"
#include "settings/SettingsFile.h"

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "save" && argc == 4) {
        std::ifstream in(argv[3], std::ios::binary);
        if (!in)
            return 3;
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad())
            return 3;
        return ReplaceFileContents(argv[2], text).outcome == WriteOutcome::Written ? 0 : 1;
    }
    if (mode == "start" && argc == 3) {
        RecoverInterruptedSave(argv[2]);
        return 0;
    }
    if (mode == "write" && argc == 3) {
        SettingsTree tree;
        tree.put("Width", 2);
        try {
            WriteSettingsFile(argv[2], tree);
        } catch (const SettingsWriteError&) {
            return 1;
        }
        return 0;
    }
    return 2;
}
