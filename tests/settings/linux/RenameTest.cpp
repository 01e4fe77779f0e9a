// Save's rename leaves the name with a whole file at every instant: a
// second thread that looks for it during a few hundred saves always
// finds it.
#include "Saving.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <sys/stat.h>

TEST(WriteSettingsFile, TheNameIsNeverMissingWhileSaving)
{
    TestFolder folder;
    const std::string path = folder.File(SettingsFileName);
    WriteBytes(path, "Video\n{\n    AnisoFiltration 4\n}\n");
    std::atomic<bool> saving{true};
    long looks = 0;
    long missing = 0;
    std::thread watcher([&] {
        struct stat status;
        while (saving) {
            ++looks;
            if (stat(path.c_str(), &status) != 0 || status.st_size == 0)
                ++missing;
        }
    });
    for (int save = 0; save < 200; ++save) {
        SettingsTree tree;
        tree.put("Video.AnisoFiltration", std::to_string(save % 17));
        ASSERT_EQ(Save(path, tree).result, Saved) << "save " << save;
    }
    saving = false;
    watcher.join();
    EXPECT_GT(looks, 200);
    EXPECT_EQ(missing, 0) << "of " << looks << " looks";
}
