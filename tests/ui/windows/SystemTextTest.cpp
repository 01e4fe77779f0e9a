#include "settings/SettingsFile.h"
#include "tests/ui/WindowFixture.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// The system's own sentence, fit to go into the program's: no closing
// full stop or line end.
TEST(SystemErrorText, IsTheSystemsSentenceWithoutItsEnd)
{
    for (const DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION},
                             DWORD{ERROR_DISK_FULL}}) {
        const wxString text = SystemErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_FALSE(text.EndsWith(".")) << text;
        EXPECT_FALSE(text.EndsWith("\n")) << text;
    }
}

} // namespace

// The message names the system's reason: here the file's read-only mark.
TEST_F(WindowTest, FailedSaveNamesTheSystemsReason)
{
    WriteSettings("Video { AnisoFiltration 4 }\n");
    SetFileAttributesW(L"SkarvaneEngine.info", FILE_ATTRIBUTE_READONLY);
    FrameInspector w = Open();
    wxString message;
    wxTEST_DIALOG(Click(w.save()), ExpectErrorBox(message));
    SetFileAttributesW(L"SkarvaneEngine.info", FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(Closed());
    EXPECT_NE(message.Find(wxString::FromUTF8("Файл нельзя открыть для записи: ") +
                           SystemErrorText(ERROR_ACCESS_DENIED) + "."),
              wxNOT_FOUND)
        << message;
    EXPECT_EQ(ReadSettings(), "Video { AnisoFiltration 4 }\n");
}
