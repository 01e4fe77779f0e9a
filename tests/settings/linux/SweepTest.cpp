// A save in place and a start's undo, each stopped at every system call
// it makes that touches files: killed there (SIGKILL, through strace),
// or failing there with an I/O error. After the next start the file is
// the whole old or the whole new text under both its names, and nothing
// is left behind: no copy, no mark, no temporary file.
#include "settings/SettingsFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\nOtherTool\n{\n    Keep \"me\"\n}\n";
// Longer than a page, so that the write could be cut between pages.
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n}\nOtherTool\n{\n    Keep \"" +
                            std::string(5000, 'k') + "\"\n}\n";

const char* const Calls[] = {"openat",   "pread64", "pwrite64", "ftruncate", "fsync",
                             "fallocate", "flock",  "fstat",    "unlinkat",  "renameat2",
                             "mkdir",     "close"};

bool StraceWorks()
{
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// Runs the command under strace with the fault at the call's nth time;
// false when the program ran to its end (the call comes no nth time).
bool RunWithFault(const std::string& command, const std::string& call, int nth, bool kill)
{
    const std::string fault = kill ? "signal=KILL" : "error=EIO";
    const std::string line = "strace -f -o /dev/null -e trace=" + call + " -e inject=" + call +
                             ":" + fault + ":when=" + std::to_string(nth) + " " + command +
                             " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    if (kill)
        return WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL;
    // An error injected that the program took in its stride: the count
    // of that call tells whether it came at all; run to its end either
    // way, so the sweep goes on while the call is reached.
    return WIFEXITED(status);
}

// How often the command makes the call, counted by strace.
int CallsMade(const std::string& command, const std::string& call, const std::string& folder)
{
    const std::string log = folder + "/count.log";
    const std::string line = "strace -f -c -o " + log + " -e trace=" + call + " " + command +
                             " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0)
        return 0;
    const std::string text = ReadBytes(log);
    const auto at = text.find(" " + call + "\n");
    if (at == std::string::npos)
        return 0;
    // "% time seconds usecs/call calls [errors] syscall", the name cut
    // off: the calls column.
    const std::string row = text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at));
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < row.size();) {
        const auto start = row.find_first_not_of(' ', i);
        if (start == std::string::npos)
            break;
        const auto end = row.find(' ', start);
        columns.push_back(row.substr(start, end - start));
        i = end == std::string::npos ? row.size() : end;
    }
    return columns.size() >= 4 ? std::atoi(columns[3].c_str()) : 0;
}

class Sweep : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StraceWorks())
            GTEST_SKIP() << "strace cannot trace here";
        setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        WriteBytes(m_text, NewText);
        Reset();
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // The file afresh, and nothing else: what a run left is looked at
    // before.
    void Reset()
    {
        for (const std::string& name : FolderEntries(m_folder.Path()))
            if (name != "text")
                unlink(m_folder.File(name).c_str());
        std::system(("rm -rf " + m_state.Path() + "/*").c_str());
        WriteBytes(m_path, OldText);
        // Two names: written in place; one: replaced by a rename.
        if (m_twoNames) {
            ASSERT_EQ(link(m_path.c_str(), m_second.c_str()), 0);
        }
    }

    void SweepTheSave();
    void SweepTheStartsUndo(const std::string& text, std::uint64_t cutTo);

    std::string Save() const { return std::string(SKARVANE_SETTINGS_STEP) + " save " + m_path + " " + m_text; }
    std::string Start() const { return std::string(SKARVANE_SETTINGS_STEP) + " start " + m_path; }

    // After the next start: one whole text under both names, nothing else.
    void ExpectWholeAndNothingLeft(const std::string& what)
    {
        ASSERT_EQ(std::system((Start() + " >/dev/null 2>&1").c_str()), 0) << what;
        const std::string now = ReadBytes(m_path);
        EXPECT_TRUE(now == OldText || now == ReadBytes(m_text)) << what << ": " << now.substr(0, 80);
        if (m_twoNames) {
            EXPECT_EQ(ReadBytes(m_second), now) << what;
        }
        const std::vector<std::string> expected =
            m_twoNames ? std::vector<std::string>{SettingsFileName, "second.info", "text"}
                       : std::vector<std::string>{SettingsFileName, "text"};
        EXPECT_EQ(FolderEntries(m_folder.Path()), expected) << what;
        EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{}) << what;
    }

    bool m_twoNames = true;
    TestFolder m_state;
    TestFolder m_logs;
    TestFolder m_folder;
    const std::string m_path = m_folder.File(SettingsFileName);
    const std::string m_second = m_folder.File("second.info");
    const std::string m_text = m_folder.File("text");
};

TEST_F(Sweep, ASaveStoppedAtAnyCall)
{
    SweepTheSave();
}

// The same save by a rename: the temporary file a killed save leaves goes
// at the next start.
TEST_F(Sweep, ASaveByARenameStoppedAtAnyCall)
{
    m_twoNames = false;
    SweepTheSave();
}

void Sweep::SweepTheSave()
{
    for (const bool kill : {true, false})
        for (const char* call : Calls) {
            const int made = CallsMade(Save(), call, m_logs.Path());
            Reset();
            for (int nth = 1; nth <= made; ++nth) {
                RunWithFault(Save(), call, nth, kill);
                ExpectWholeAndNothingLeft(std::string(kill ? "killed" : "EIO") + " at " + call +
                                          " #" + std::to_string(nth));
                Reset();
                if (HasFailure())
                    return;
            }
        }
}

// A start's undo of the mix the cut-off save left, stopped at every call:
// the save of `text` is killed before it cuts the file to its length, and
// `cutTo`, when not zero, shortens the file to what a kill inside the
// save's write would have left.
void Sweep::SweepTheStartsUndo(const std::string& text, std::uint64_t cutTo)
{
    WriteBytes(m_text, text);
    const std::string cutOff = "strace -f -o /dev/null -e trace=ftruncate "
                               "-e inject=ftruncate:signal=KILL:when=1 " +
                               Save() + " >/dev/null 2>&1";
    const auto cut = [&] {
        Reset();
        std::system(cutOff.c_str());
        if (cutTo) {
            ASSERT_EQ(truncate(m_path.c_str(), static_cast<off_t>(cutTo)), 0);
        }
    };
    cut();
    ASSERT_EQ(access((m_path + ".before-save").c_str(), F_OK), 0) << "the save left its copy";
    ASSERT_EQ(ReadBytes(m_path).size(), cutTo ? cutTo : std::max(OldText.size(), text.size()))
        << "a mix";
    for (const bool kill : {true, false})
        for (const char* call : Calls) {
            cut();
            const int made = CallsMade(Start(), call, m_logs.Path());
            for (int nth = 1; nth <= made; ++nth) {
                cut();
                RunWithFault(Start(), call, nth, kill);
                ExpectWholeAndNothingLeft(std::string(kill ? "killed" : "EIO") + " at " + call +
                                          " #" + std::to_string(nth));
                if (HasFailure())
                    return;
            }
        }
}

// A shorter text: the new text, then the old one's end. The start puts
// the old text back.
TEST_F(Sweep, AStartsUndoStoppedAtAnyCall)
{
    SweepTheStartsUndo("Video\n{\n}\n", 0);
}

// A longer text whose write was killed between pages: its first 4096
// bytes. An undo stopped before its cut leaves the old text and then the
// new one's bytes past the old end, inside one piece.
TEST_F(Sweep, AStartsUndoOfALongerTextStoppedAtAnyCall)
{
    SweepTheStartsUndo(NewText, 4096);
}

} // namespace
