// A copy kept by a save whose write and undo both failed, then a good
// save in place of a text that the kept copy would take for a mix of its
// own: killed or cut off at any step, the good save's text is never
// reverted once it is on disk, and the next start leaves the file whole.
#include "settings/InPlaceWrite.h"
#include "settings/InterruptedSave.h"

#include "MemoryFiles.h"

#include <gtest/gtest.h>

namespace {

const std::string Path = "/games/skarvane/SkarvaneEngine.info";
const std::string OldText = "Video\n{\n    AnisoFiltration 1\n    Sensetivity 1\n}\n";
const std::string FailedText = "Video\n{\n    AnisoFiltration 0\n    Sensetivity 2\n}\n";
// The player keeps one change and takes the other back: every byte is
// the old one or the failed save's.
const std::string LaterText = "Video\n{\n    AnisoFiltration 0\n    Sensetivity 1\n}\n";

TEST(LaterGoodSave, KilledAtAnyStepIsNeverRevertedByAnEarlierCopy)
{
    for (const bool powerCut : {false, true}) {
        for (long killAt = 0;; ++killAt) {
            Steps steps;
            auto data = std::make_shared<MemoryData>();
            data->bytes = data->flushed = OldText;
            MemoryCopies copies{steps};
            Faults dying;
            dying.ioErrorAfter = 20;
            dying.failuresStick = true;
            {
                MemoryFile file(data, steps, dying);
                ASSERT_EQ(WriteInPlace(file, Path, FailedText, copies).outcome,
                          WriteOutcome::WriteFailedCopyKept);
            }
            data->flushed = data->bytes;
            steps.killAt = steps.count + killAt;
            bool killed = false;
            try {
                MemoryFile file(data, steps);
                if (WriteInPlace(file, Path, LaterText, copies).outcome == WriteOutcome::Written)
                    RetireCopies(Path, copies);
            } catch (const Killed&) {
                killed = true;
            }
            if (!killed)
                break;
            const bool laterOnDisk = data->flushed == LaterText;
            if (powerCut) {
                data->bytes = data->flushed;
                copies.CutThePower();
            }
            steps.killAt.reset();
            MemoryFile file(data, steps);
            RecoverFromCopies(Path, &file, copies);
            const std::string& now = data->bytes;
            EXPECT_TRUE(now == LaterText || (!laterOnDisk && now == OldText))
                << (powerCut ? "power cut" : "killed") << " at step " << killAt << ": " << now;
        }
    }
}

} // namespace
