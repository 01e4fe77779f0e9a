#include "ui/UiText.h"

#include <gtest/gtest.h>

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
