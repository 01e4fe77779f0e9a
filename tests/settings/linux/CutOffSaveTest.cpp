// A save written in place and killed halfway, on real files: the next
// start (RecoverInterruptedSave, which the window calls before it loads
// the file) puts the old bytes back under every name, or keeps the new
// ones where they had been written whole, and removes the copy; a file
// changed since by someone else is left as it is, its copy set aside and
// named. A good save retires every copy: none ever reverts it.
#include "settings/InfoWriter.h"
#include "settings/InterruptedSave.h"
#include "settings/SettingsFile.h"

#include "CutOffSave.h"
#include "InAChild.h"
#include "Saving.h"
#include "TestFiles.h"
#include "TwoNames.h"

#include <boost/property_tree/info_parser.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string OldText = "Video\n{\n    AnisoFiltration 4\n}\nOtherTool\n{\n    Keep \"me\"\n}\n";
const std::string NewText = "Video\n{\n    AnisoFiltration 16\n    Mode\n    {\n        Width 1920\n"
                            "        Height 1080\n    }\n}\nOtherTool\n{\n    Keep \"me\"\n}\n";

class CutOff : public TwoNames {
protected:
    CutOff() : TwoNames(OldText) {}
};

TEST_F(CutOff, HalfWayTheNextStartPutsTheOldBytesBack)
{
    ASSERT_TRUE(CutOffSave(path, NewText, KillPoint::InTheWrite, NewText.size() / 2));
    const std::string cut = ReadBytes(path);
    ASSERT_NE(cut, OldText);
    ASSERT_NE(cut, NewText);
    ASSERT_EQ(access(copy.c_str(), F_OK), 0) << "the copy waits beside the file";

    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_TRUE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(ReadBytes(second), OldText);
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{SettingsFileName, "second.info"}));
}

// The next start goes through the file's other name: the mark of the save
// leads it to the copy beside the first, and it settles it the same way.
TEST_F(CutOff, AStartThroughTheOtherNameFindsTheCopy)
{
    ASSERT_TRUE(CutOffSave(path, NewText, KillPoint::InTheWrite, NewText.size() / 2));
    ASSERT_NE(ReadBytes(second), OldText);
    const InterruptedSave found = RecoverInterruptedSave(second);
    EXPECT_TRUE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(second), OldText);
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{SettingsFileName, "second.info"}));
    EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{}) << "its mark went too";
}

TEST_F(CutOff, AfterTheFlushTheNewBytesStay)
{
    ASSERT_TRUE(CutOffSave(path, NewText, KillPoint::AfterTheFlush));
    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_FALSE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), NewText);
    EXPECT_EQ(ReadBytes(second), NewText);
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{SettingsFileName, "second.info"}));
}

// Another tool wrote the file between the crash and the next start.
TEST_F(CutOff, AFileChangedSinceIsLeftAndItsCopyNamed)
{
    ASSERT_TRUE(CutOffSave(path, NewText, KillPoint::InTheWrite, 40));
    WriteBytes(second, "Written { since 1 }\n");
    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_FALSE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{copy + ".kept"});
    EXPECT_EQ(ReadBytes(path), "Written { since 1 }\n");
    EXPECT_NE(ReadBytes(copy + ".kept").find("AnisoFiltration 4"), std::string::npos);
    EXPECT_EQ(RecoverInterruptedSave(path).keptCopies, std::vector<std::string>{})
        << "told once; the copy is the player's now";
}

// What the player saves after a cut-off save: one value of that save's
// and one from before. Values that keep their length make every byte of
// it one of the copy's old or new bytes, like a mix a cut-off write
// leaves: a copy that outlived a good save would put the old ones back.
const std::string Before = "Video\n{\n    AnisoFiltration 4\n}\nInput\n{\n    x 120\n}\n";
const std::string CutOffText = "Video\n{\n    AnisoFiltration 8\n}\nInput\n{\n    x 150\n}\n";
const std::string Chosen = "Video\n{\n    AnisoFiltration 8\n}\nInput\n{\n    x 120\n}\n";

SettingsTree TreeOf(const std::string& text)
{
    std::istringstream in(text);
    SettingsTree tree;
    boost::property_tree::read_info(in, tree);
    return tree;
}

// The write and its undo failed, the copy waits for the next start; the
// player saves again before that, successfully, in place (two names) or
// by a rename (one).
TEST_F(CutOff, AGoodSaveRetiresTheCopyOfAFailedOne)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "written in place" : "replaced by a rename");
        WriteBytes(path, Before);
        if (!inPlace) {
            ASSERT_EQ(unlink(second.c_str()), 0);
        }
        ASSERT_EQ(SaveOnADyingDisk(path, CutOffText, 10), WriteOutcome::WriteFailedCopyKept);
        ASSERT_EQ(access(copy.c_str(), F_OK), 0);
        ASSERT_EQ(Save(path, TreeOf(Chosen)).result, Saved);
        ASSERT_EQ(ReadBytes(path), Chosen);

        const InterruptedSave found = RecoverInterruptedSave(path);
        EXPECT_FALSE(found.restored);
        EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(path), Chosen);
        EXPECT_NE(access(copy.c_str(), F_OK), 0);
        EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{});
    }
}

// The failed save's copy waits; the player's good save is killed once
// its text is on disk, before any copy is removed: the next start keeps
// that text.
TEST_F(CutOff, AGoodSaveKilledAfterItsFlushIsNotReverted)
{
    WriteBytes(path, Before);
    ASSERT_EQ(SaveOnADyingDisk(path, CutOffText, 10), WriteOutcome::WriteFailedCopyKept);
    ASSERT_TRUE(CutOffSave(path, InfoText(TreeOf(Chosen)), KillPoint::AfterTheFlush));
    ASSERT_EQ(ReadBytes(path), Chosen);

    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_FALSE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), Chosen);
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{SettingsFileName, "second.info"}));
    EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{});
}

// The same file under the engine's name in a second folder (a hard
// link): the failed save's copy waits beside the first name, the good
// save goes through the second, and a start through the first comes.
// The mark the failed save left in the state folder leads the good save
// to that copy; nothing of either stays.
TEST_F(CutOff, AGoodSaveThroughAnotherNameIsNotReverted)
{
    TestFolder otherFolder;
    const std::string other = otherFolder.File(SettingsFileName);
    WriteBytes(path, Before);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_EQ(SaveOnADyingDisk(path, CutOffText, 10), WriteOutcome::WriteFailedCopyKept);
    ASSERT_EQ(Save(other, TreeOf(Chosen)).result, Saved);
    ASSERT_EQ(ReadBytes(path), Chosen);

    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{SettingsFileName, "second.info"}));
    EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{});

    RecoverInterruptedSave(path);
    EXPECT_EQ(ReadBytes(path), Chosen);
}

// A start told the player of a copy (the file had changed since); then
// the player saved: no later start applies that copy, which stays theirs.
TEST_F(CutOff, ACopyToldOfIsNeverAppliedLater)
{
    WriteBytes(path, Before);
    ASSERT_TRUE(CutOffSave(path, CutOffText, KillPoint::InTheWrite, 10));
    WriteBytes(second, "Written { since 1 }\n");
    EXPECT_EQ(RecoverInterruptedSave(path).keptCopies, std::vector<std::string>{copy + ".kept"});
    ASSERT_EQ(Save(path, TreeOf(Chosen)).result, Saved);

    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_FALSE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), Chosen);
    EXPECT_EQ(ReadBytes(second), Chosen);
    EXPECT_NE(ReadBytes(copy + ".kept").find("AnisoFiltration 4"), std::string::npos);
}

// The copy goes to the user's state folder where the place beside the
// file is taken (here by a file of the player's own, left alone), and
// the next start finds it there; a file of the same name in another
// folder is not touched by it.
TEST_F(CutOff, ACopyInTheStateFolderBelongsToItsFileAlone)
{
    WriteBytes(copy, "my own notes\n");
    TestFolder other;
    const std::string otherPath = other.File(SettingsFileName);
    WriteBytes(otherPath, OldText);
    // Reached through a symbolic link to the folder: the copy names the
    // file by its real path all the same.
    ASSERT_EQ(symlink(folder.Path().c_str(), other.File("engine").c_str()), 0);
    ASSERT_TRUE(CutOffSave(other.File("engine/") + SettingsFileName, NewText,
                           KillPoint::InTheWrite, 40));
    // The copy, and the mark of the file's identity that names its path.
    const std::vector<std::string> state = FilesUnder(m_state.Path());
    ASSERT_EQ(state.size(), 2u);
    ASSERT_EQ(std::count_if(state.begin(), state.end(),
                            [](const std::string& name) {
                                return name.find(".names-") != std::string::npos;
                            }),
              1);

    EXPECT_EQ(RecoverInterruptedSave(otherPath).keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(otherPath), OldText);
    const InterruptedSave found = RecoverInterruptedSave(path);
    EXPECT_TRUE(found.restored);
    EXPECT_EQ(found.keptCopies, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(ReadBytes(copy), "my own notes\n");
    EXPECT_EQ(FilesUnder(m_state.Path()), std::vector<std::string>{});
}

// Runs the work in a child as the unprivileged user.
template <class Report>
std::optional<Report> AsUnprivileged(const std::function<Report()>& work)
{
    return InAChild<Report>([&] {
        if (setgroups(0, nullptr) != 0 ||
            setresgid(UnprivilegedGid(), UnprivilegedGid(), UnprivilegedGid()) != 0 ||
            setresuid(UnprivilegedUid(), UnprivilegedUid(), UnprivilegedUid()) != 0)
            return Report{};
        return work();
    });
}

struct Found {
    bool restored;
    std::size_t kept;
    std::size_t needingRights;
};

// The player's own copy, of a file the player may no longer write (made
// read-only since, say by an administrator): the start tells that it
// needs an administrator's rights, not that the file changed since, and
// leaves file and copy as they are.
TEST_F(CutOff, AFileTheUserMayNotWriteIsLeftForAStartWithTheRights)
{
    if (!Root())
        GTEST_SKIP() << "acting as another user needs root";
    ASSERT_TRUE(GiveToUnprivileged(folder.Path()) && GiveToUnprivileged(path));
    ASSERT_TRUE(AsUnprivileged<bool>([&] {
                    return CutOffSave(path, NewText, KillPoint::InTheWrite, 40);
                }).value_or(false));
    const std::string cut = ReadBytes(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    const auto found = AsUnprivileged<Found>([&] {
        const InterruptedSave start = RecoverInterruptedSave(path);
        return Found{start.restored, start.keptCopies.size(), start.copiesNeedingRights.size()};
    });
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->restored);
    EXPECT_EQ(found->kept, 0u);
    EXPECT_EQ(found->needingRights, 1u);
    EXPECT_EQ(ReadBytes(path), cut);
    EXPECT_EQ(access(copy.c_str(), F_OK), 0) << "the copy waits for a start with the rights";
}

} // namespace
