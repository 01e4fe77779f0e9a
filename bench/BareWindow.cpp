// The yardstick for the configurator's start-up: an empty frame of the
// same size and title, placed and shown the same way, with nothing else to
// do. What the configurator takes beyond this is its own work, not the
// toolkit's.
#include "app/Placement.h"

#include <wx/app.h>
#include <wx/frame.h>

namespace {

constexpr int Width = 300;
constexpr int Height = 625;

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        if (!wxApp::OnInit())
            return false;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Skarvane Configurator");
        ShowCentredFixed(*frame, wxSize(Width, Height));
        return true;
    }
};

} // namespace

IMPLEMENT_APP(BareApp)
