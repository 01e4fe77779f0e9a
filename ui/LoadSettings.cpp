#include "ui/MyFrame.h"

#include "ui/StartStages.h"
#include "caps/MsaaModes.h"
#include "res/Texts.h"
#include "settings/InterruptedSave.h"
#include "settings/SettingsKeys.h"
#include "ui/UiText.h"

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/info_parser.hpp>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

namespace pt = boost::property_tree;

namespace {

template <typename Value>
Value Required(const SettingsTree& settings, const char* key)
{
    return settings.get_child(key).get_value<Value>();
}

void SelectIfListed(wxChoice& choice, const std::string& name)
{
    const int index = choice.FindString(UiText(name));
    if (index != wxNOT_FOUND)
        choice.SetSelection(index);
}

} // namespace

// Best effort and silent: a file that cannot be read changes nothing, and
// the first key that is missing or does not convert leaves its control
// and every later one as they were built. A save cut off halfway last
// time is undone first; a copy of the file that cannot be applied, or
// that only an administrator may apply, is named to the user once the
// window is up.
void MyFrame::LoadSettingsIntoControls()
{
    const InterruptedSave interrupted =
        LeftOut("recovery") ? InterruptedSave{} : RecoverInterruptedSave(SettingsFileName);
    if (!interrupted.keptCopies.empty())
        TellOfCopies(texts::InterruptedSaveCopyKept, interrupted.keptCopies);
    if (!interrupted.copiesNeedingRights.empty())
        TellOfCopies(texts::InterruptedSaveNeedsRights, interrupted.copiesNeedingRights);
    if (!interrupted.copiesNotAppliedYet.empty())
        TellOfCopies(texts::InterruptedSaveNotAppliedYet, interrupted.copiesNotAppliedYet);
    if (!interrupted.copiesWaitingForFile.empty())
        TellOfCopies(texts::InterruptedSaveFileBusy, interrupted.copiesWaitingForFile);
    if (!SettingsFileAvailable(SettingsFileName))
        return;
    // What the file holds beside such a copy is no damaged text Save may
    // replace: it is read again once the copy is settled.
    m_settingsUnread = !interrupted.copiesWaitingForFile.empty() ||
                        !interrupted.copiesNotAppliedYet.empty() ||
                        !interrupted.copiesNeedingRights.empty();
    try {
        ReadSettingsFile(SettingsFileName, m_settings);
    } catch (const SettingsReadIncomplete&) {
        m_settingsUnread = true;
    } catch (const pt::info_parser_error&) {
        // Damaged, or a mix the start could not take for one: not read
        // whole while its copy was set aside.
        if (!interrupted.keptCopies.empty()) {
            m_copiesSetAside = interrupted.keptCopies;
            m_settingsUnread = true;
        }
    }
    try {
        ApplySettingsToControls();
    } catch (const pt::ptree_bad_data&) {
    } catch (const pt::ptree_bad_path&) {
    }
    if (m_settingsUnread)
        m_shownAtLoad = SettingsFromControls();
}

void MyFrame::TellOfCopies(const char* message, const std::vector<std::string>& copies)
{
    wxFileName file(UiText(SettingsFileName));
    file.MakeAbsolute(m_workingFolder);
    wxString places;
    for (const std::string& copy : copies)
        places += (places.empty() ? "" : "\n") + UiPath(copy);
    const wxString text =
        wxString::Format(UiText(message), file.GetFullPath(), places);
    CallAfter([this, text] { Tell(text, wxOK | wxICON_WARNING); });
}

void MyFrame::ApplySettingsToControls()
{
    const int width = Required<int>(m_settings, keys::ModeWidth);
    const int height = Required<int>(m_settings, keys::ModeHeight);
    SelectIfListed(*m_screenModeChoice, ToString(width) + "x" + ToString(height));

    m_fullScreenCheck->SetValue(Required<bool>(m_settings, keys::FullScreen));
    m_vsyncCheck->SetValue(Required<bool>(m_settings, keys::VSync));

    // Anti-aliasing modes still on their way are selected by this same
    // step once they come.
    m_storedMsaaApplies = true;
    SelectStoredMsaa();

    m_viewDistanceSlider->SetValue(Required<int>(m_settings, keys::FarClip));
    m_mouseXSlider->SetValue(Required<int>(m_settings, keys::MouseSensitivityX));
    m_mouseYSlider->SetValue(Required<int>(m_settings, keys::MouseSensitivityY));
    m_anisoSlider->SetValue(Required<int>(m_settings, keys::AnisoFiltration));
}

// The stored quality level, not the count alone, tells a count's plain
// entry from its " (Quality)" variant.
void MyFrame::SelectStoredMsaa()
{
    const int sampleCount = Required<int>(m_settings, keys::SampleCount);
    std::string msaaName;
    bool matched = true;
    if (sampleCount <= 1) {
        msaaName = texts::MsaaOff;
    } else {
        msaaName = MsaaModeName(static_cast<std::uint32_t>(sampleCount));
        const int storedQuality = m_settings.get<int>(keys::SampleQuality, 0);
        if (static_cast<std::int64_t>(LookupName(MsaaModeSettings, msaaName).second) !=
            storedQuality) {
            msaaName += MsaaQualitySuffix;
            matched = LookupName(MsaaModeSettings, msaaName).second ==
                      Required<unsigned int>(m_settings, keys::SampleQuality);
        }
    }
    if (matched)
        SelectIfListed(*m_msaaChoice, msaaName);
}

// For modes that came after loading: the step again, against the list as
// it came. What loading went on to do after it stays as it was; the
// platforms that answer late list one quality level per sample count, for
// which the step takes the same course whatever the list holds.
void MyFrame::SelectStoredMsaaIfLoaded()
{
    if (!m_storedMsaaApplies)
        return;
    try {
        SelectStoredMsaa();
    } catch (const pt::ptree_bad_data&) {
    } catch (const pt::ptree_bad_path&) {
    }
}
