#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

// Window tests need the toolkit running on a real X display; they share
// one application object for the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "the toolkit could not start: is DISPLAY set to a running X server?\n");
        return 1;
    }
    // Every window registers the image handlers again; that is expected.
    // Messages go to the standard error: a message box would wait forever.
    wxLog::SetLogLevel(wxLOG_Info);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
