// The copy's name must outlive a power cut as its bytes do, and a retired
// copy must not come back: the folder is flushed (fsync) right after the
// copy is made and right after it is removed. Watched with strace on a
// save written in place (the file has two names).
#include "Saving.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What strace has written so far; nothing before it has made the file.
std::string LogText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system calls of a save in a child, as strace -y prints them.
std::vector<std::string> CallsOfASave(const std::string& path, const std::string& log)
{
    int go[2];
    if (pipe(go) != 0)
        return {};
    const pid_t saver = fork();
    if (saver == 0) {
        close(go[1]);
        char byte;
        const bool started = read(go[0], &byte, 1) == 1;
        SettingsTree tree;
        tree.put("Video.AnisoFiltration", "16");
        _exit(started && Save(path, tree).result == Saved ? 0 : 1);
    }
    close(go[0]);
    const std::string attachLog = log + ".attach";
    const pid_t tracer = fork();
    if (tracer == 0) {
        const int out = open(attachLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 2);
        const std::string pid = std::to_string(saver);
        execlp("strace", "strace", "-y", "-o", log.c_str(), "-p", pid.c_str(), "-e",
               "trace=openat,unlinkat,fsync", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 1500 && LogText(attachLog).find("attached") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool wrote = write(go[1], "x", 1) == 1;
    close(go[1]);
    int status = 0;
    waitpid(saver, &status, 0);
    waitpid(tracer, nullptr, 0);
    if (!wrote || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> calls;
    std::istringstream lines(LogText(log));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

// The first fsync after the call that starts so and names the copy.
std::string FlushAfter(const std::vector<std::string>& calls, const std::string& call)
{
    std::size_t i = 0;
    while (i < calls.size() && !(calls[i].rfind(call, 0) == 0 &&
                                 calls[i].find(".before-save\"") != std::string::npos))
        ++i;
    while (++i < calls.size())
        if (calls[i].rfind("fsync(", 0) == 0)
            return calls[i];
    return "(no flush after " + call + " of the copy)";
}

TEST(SaveCopy, ItsFolderIsFlushedAfterItIsMadeAndRemoved)
{
    TestFolder folder;
    TestFolder logs;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, "Video\n{\n    AnisoFiltration 4\n}\n");
    ASSERT_EQ(link(path.c_str(), folder.File("second.info").c_str()), 0);
    const std::vector<std::string> calls = CallsOfASave(path, logs.File("strace.log"));
    ASSERT_FALSE(calls.empty()) << "the save did not run under strace";
    const std::string folderFd = "<" + folder.Path() + ">)";
    EXPECT_NE(FlushAfter(calls, "openat(").find(folderFd), std::string::npos)
        << FlushAfter(calls, "openat(");
    EXPECT_NE(FlushAfter(calls, "unlinkat(").find(folderFd), std::string::npos)
        << FlushAfter(calls, "unlinkat(");
}

} // namespace
