// The start-up bench's yardstick for what the window's controls cost by
// themselves: the configurator's controls and sizers, built by the same
// layout code, in the toolkit's default look, placed and shown the same
// way. There is nothing else: no catalogues or GPU probe (the lists stay
// empty), no settings file, no look of the program's own, no icons, no
// logo artwork (a blank picture of its size) and no names for screen
// readers.
#include "app/Placement.h"
#include "res/Logo.h"
#include "res/Texts.h"
#include "ui/UiText.h"
#include "ui/WindowLayout.h"

#include <wx/app.h>
#include <wx/frame.h>

namespace {

constexpr int Width = 300;
constexpr int Height = 625;

struct BlankContent : LayoutContent {
    wxBitmapBundle Logo() override { return wxBitmapBundle::FromBitmap(wxBitmap(LogoSize(1))); }
};

class ControlsApp : public wxApp {
public:
    bool OnInit() override
    {
        if (!wxApp::OnInit())
            return false;
        auto* frame = new wxFrame(nullptr, wxID_ANY, UiText(texts::WindowTitle));
        WindowControls controls;
        BlankContent content;
        BuildWindowLayout(*frame, controls, content);
        ShowCentredFixed(*frame, wxSize(Width, Height));
        return true;
    }
};

} // namespace

IMPLEMENT_APP(ControlsApp)
