// Names that are not plain files, or files of the kernel, where the
// settings file or an include is expected: loading must neither block
// nor read them.
#include "settings/SettingsFile.h"

#include "InAChild.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LoadReport {
    bool finished = false; // false: still running after the bound, killed
    bool available = false;
    bool loaded = false;
    char error[512] = {};
};

// Checks and loads in a child process, killed when it has not ended
// within a bound that only a blocked load reaches.
LoadReport LoadInAChild(const std::string& path)
{
    return InAChild<LoadReport>([&path] {
               LoadReport outcome;
               outcome.finished = true;
               outcome.available = SettingsFileAvailable(path);
               try {
                   SettingsTree tree;
                   ReadSettingsFile(path, tree);
                   outcome.loaded = true;
               } catch (const std::exception& error) {
                   strncpy(outcome.error, error.what(), sizeof outcome.error - 1);
               }
               return outcome;
           })
        .value_or(LoadReport{});
}

struct SpecialCase {
    const char* name;
    // Sets the folder up and names the file to load.
    std::function<std::string(const TestFolder&)> make;
    const char* because; // in the load's error
    // A file the case needs; without it the case is skipped.
    const char* needs = nullptr;
};

void PrintTo(const SpecialCase& param, std::ostream* out)
{
    *out << param.name;
}

std::string Settings(const TestFolder& f, const std::string& text)
{
    WriteBytes(f.File(SettingsFileName), text);
    return f.File(SettingsFileName);
}

std::string Including(const TestFolder& f, const std::string& name)
{
    return Settings(f, "a 1\n#include \"" + name + "\"\n");
}

class SpecialFile : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFile, IsRefusedWithoutBlocking)
{
    const SpecialCase& c = GetParam();
    if (c.needs && access(c.needs, F_OK) != 0)
        GTEST_SKIP() << c.needs << " is not there on this system";
    TestFolder folder;
    const std::string path = c.make(folder);

    const LoadReport report = LoadInAChild(path);

    ASSERT_TRUE(report.finished) << "the load blocked";
    EXPECT_FALSE(report.loaded);
    EXPECT_NE(std::strstr(report.error, c.because), nullptr) << report.error;
    // The settings file itself: the window opens without loading it.
    const bool included = std::string(c.name).rfind("Includes", 0) == 0;
    if (!included) {
        EXPECT_FALSE(report.available);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpecialFile,
    testing::Values(
        SpecialCase{"FifoWithoutAWriter",
                    [](const TestFolder& f) {
                        mkfifo(f.File(SettingsFileName).c_str(), 0600);
                        return f.File(SettingsFileName);
                    },
                    "not a plain file"},
        SpecialCase{"Folder",
                    [](const TestFolder& f) {
                        mkdir(f.File(SettingsFileName).c_str(), 0700);
                        return f.File(SettingsFileName);
                    },
                    "not a plain file"},
        SpecialCase{"LinkToAnEndlessDevice",
                    [](const TestFolder& f) {
                        symlink("/dev/zero", f.File(SettingsFileName).c_str());
                        return f.File(SettingsFileName);
                    },
                    "not a plain file"},
        // Plain files to stat, but the kernel's: one blocks its reader.
        SpecialCase{"LinkToTheKernelLog",
                    [](const TestFolder& f) {
                        symlink("/proc/kmsg", f.File(SettingsFileName).c_str());
                        return f.File(SettingsFileName);
                    },
                    "a file of the system", "/proc/kmsg"},
        SpecialCase{"IncludesTheKernelLog",
                    [](const TestFolder& f) { return Including(f, "/proc/kmsg"); },
                    "a file of the system", "/proc/kmsg"},
        SpecialCase{"IncludesAProcessFile",
                    [](const TestFolder& f) { return Including(f, "/proc/self/status"); },
                    "a file of the system", "/proc/self/status"},
        SpecialCase{"IncludesASysFile",
                    [](const TestFolder& f) { return Including(f, "/sys/kernel/uevent_seqnum"); },
                    "a file of the system", "/sys/kernel/uevent_seqnum"},
        SpecialCase{"IncludesAFifo",
                    [](const TestFolder& f) {
                        mkfifo(f.File("pipe").c_str(), 0600);
                        return Including(f, f.File("pipe"));
                    },
                    "not a plain file"},
        SpecialCase{"IncludesAnEndlessDevice",
                    [](const TestFolder& f) { return Including(f, "/dev/zero"); },
                    "not a plain file"}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

// A writer that holds the FIFO open does not make it a file to load.
TEST(SpecialFile, FifoWithAWriterIsNotLoaded)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "a 1\n", 4), 4);

    const LoadReport report = LoadInAChild(path);
    close(writer);
    close(reader);

    ASSERT_TRUE(report.finished) << "the load blocked";
    EXPECT_FALSE(report.available);
    EXPECT_FALSE(report.loaded);
}

} // namespace
