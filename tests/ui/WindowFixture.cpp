#include "tests/ui/WindowFixture.h"

#include "app/Placement.h"

#include <wx/app.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
std::string CurrentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

void RemoveTree(const std::string& path)
{
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << path;
}
} // namespace

WindowTest::WindowTest()
{
    platform.modes = std::vector<caps::DisplayMode>{{800, 600}, {1024, 768}, {1920, 1080}};
    platform.levels = {{2, 1}, {4, 3}, {8, 2}};
    m_scope = std::make_unique<testing_support::PlatformScope>(platform);

    char pattern[] = "/tmp/skarvane-window-XXXXXX";
    folder = mkdtemp(pattern);
    m_previousFolder = CurrentFolder();
    if (chdir(folder.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << folder;
}

WindowTest::~WindowTest()
{
    if (m_frame && !wxTheApp->IsScheduledForDestruction(m_frame))
        m_frame->Destroy();
    wxTheApp->ProcessIdle();
    if (chdir(m_previousFolder.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << m_previousFolder;
    RemoveTree(folder);
}

void WindowTest::WriteSettings(const std::string& text)
{
    std::ofstream(folder + "/SkarvaneEngine.info", std::ios::binary) << text;
}

std::string WindowTest::ReadSettings() const
{
    std::ifstream file(folder + "/SkarvaneEngine.info", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WindowTest::SettingsExist() const
{
    return access((folder + "/SkarvaneEngine.info").c_str(), F_OK) == 0;
}

FrameInspector WindowTest::Open()
{
    m_frame = new MyFrame("Skarvane Configurator");
    ShowCentredFixed(*m_frame, wxSize(MyFrame::Width, MyFrame::Height));
    wxTheApp->ProcessIdle();
    return FrameInspector(*m_frame);
}

bool WindowTest::Closed() const { return m_frame && wxTheApp->IsScheduledForDestruction(m_frame); }

void WindowTest::Click(wxButton& button)
{
    wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, button.GetId());
    event.SetEventObject(&button);
    button.HandleWindowEvent(event);
}

void WindowTest::Select(wxChoice& choice, int index)
{
    choice.SetSelection(index);
    wxCommandEvent event(wxEVT_COMMAND_CHOICE_SELECTED, choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(index);
    choice.HandleWindowEvent(event);
}

void WindowTest::Tick(wxCheckBox& check, bool value)
{
    check.SetValue(value);
    wxCommandEvent event(wxEVT_COMMAND_CHECKBOX_CLICKED, check.GetId());
    event.SetEventObject(&check);
    event.SetInt(value ? 1 : 0);
    check.HandleWindowEvent(event);
}

bool WindowTest::ScrollEnd(wxSlider& slider, int value)
{
    slider.SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_CHANGED, slider.GetId(), value, wxHORIZONTAL);
    event.SetEventObject(&slider);
    slider.HandleWindowEvent(event);
    return event.GetSkipped();
}
