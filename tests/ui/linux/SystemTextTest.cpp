#include "settings/SettingsFile.h"
#include "tests/ui/WindowFixture.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// The reason is the system's, in the user's language, while the program's
// own locale stays the classic one.
TEST(SystemErrorText, SpeaksTheUsersLanguage)
{
    char pattern[] = "/tmp/skarvane-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Debian ships the Russian locale's source, not the built locale.
    const std::string build = "localedef -i ru_RU -f UTF-8 '" + folder + "/ru_RU.UTF-8' 2>/dev/null";
    if (std::system(build.c_str()) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "cannot build the Russian locale here (the locales package has its source)";
    }
    {
        ScopedEnvironment path("LOCPATH", folder);
        ScopedEnvironment all("LC_ALL", "ru_RU.UTF-8");
        EXPECT_EQ(SystemErrorText(EACCES), wxString::FromUTF8("Отказано в доступе"));
        EXPECT_EQ(SystemErrorText(ENOSPC), wxString::FromUTF8("На устройстве не осталось свободного места"));
        EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    }
    {
        ScopedEnvironment all("LC_ALL", "C");
        EXPECT_EQ(SystemErrorText(EACCES), wxString("Permission denied"));
    }
    std::filesystem::remove_all(folder);
}

} // namespace

// The message names the system's reason: here a link into a folder that
// is not there, which even root cannot write through.
TEST_F(WindowTest, FailedSaveNamesTheSystemsReason)
{
    std::filesystem::create_symlink("missing/engine.info", "SkarvaneEngine.info");
    FrameInspector w = Open();
    wxString message;
    wxTEST_DIALOG(Click(w.save()), ExpectErrorBox(message));
    EXPECT_FALSE(Closed());
    EXPECT_NE(message.Find(wxString::FromUTF8("Файл нельзя открыть для записи: ") +
                           std::strerror(ENOENT) + "."),
              wxNOT_FOUND)
        << message;
}

// The game's folder removed while the window is open: Save names the file
// in the folder the window opened in, and nothing else (the toolkit's own
// "Failed to get the working directory" box) comes with the message.
TEST_F(WindowTest, SaveInAVanishedFolderNamesItsLastKnownPath)
{
    FrameInspector w = Open();
    std::filesystem::remove_all(folder);
    wxLogBuffer* logged = new wxLogBuffer;
    wxLog* const previous = wxLog::SetActiveTarget(logged);
    wxString message;
    wxTEST_DIALOG(Click(w.save()), ExpectErrorBox(message));
    const wxString log = logged->GetBuffer();
    wxLog::SetActiveTarget(previous);
    delete logged;
    EXPECT_FALSE(Closed());
    EXPECT_NE(message.Find(wxString::FromUTF8(folder + "/SkarvaneEngine.info")), wxNOT_FOUND)
        << message;
    EXPECT_TRUE(log.empty()) << log;
}
