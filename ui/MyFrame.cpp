#include "ui/MyFrame.h"

#include "ui/StartStages.h"
#include "res/Artwork.h"
#include "settings/BoundedWait.h"
#include "ui/AdministratorWait.h"
#include "ui/CompactStyle.h"
#include "ui/DeviceAnswer.h"
#include "ui/WheelToPanel.h"

#include <wx/filefn.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/weakref.h>

// The window is built in stages: the frame and its icon, the controls
// (which fill the two catalogues on the way), the stored settings, and
// last the event handlers, so that none of them runs while it is built.
// Anti-aliasing modes still on their way come later, from the event loop,
// as does what else the first frame does not need (FirstFrame.cpp).
MyFrame::MyFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, wxFrameNameStr),
      m_workingFolder(wxGetCwd())
{
    wxInitAllImageHandlers();
    // One icon for the window as it first shows; the other sizes follow
    // once it is on screen.
    if (!LeftOut("icons")) {
        SetIcons(FirstAppIcons());
        AfterFirstFrame([this] { SetIcons(AppIcons()); });
    }
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    if (!LeftOut("style"))
        ApplyCompactStyle(*this);
    CreateControls();
    WatchForFirstFrame();
    if (!LeftOut("settings"))
        LoadSettingsIntoControls();
    ConnectHandlers();
    ConnectShortcuts();
    PassWheelToPanel();
    Connect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(MyFrame::OnCloseWindow));
    WaitForMsaaModes();
    // While Save waits (a few seconds at most) for another program to let
    // go of the settings file, the window still draws; clicks wait.
    bounded_wait::SetWhileWaiting([] {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_UI);
    });
    // The clicks and keys held back meanwhile then reach a disabled
    // window: none of them answers, unseen, the message Save may show next.
    // The keyboard goes back where it was (a disabled control loses it).
    bounded_wait::SetAfterWaiting([] {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            const wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
            {
                const wxWindowDisabler disabled;
                loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
            }
            if (focused)
                focused->SetFocus();
        }
    });
}

// The controls and sizers belong to the toolkit's window tree, which
// destroys them with the frame.
MyFrame::~MyFrame()
{
    // An elevated copy still saving is waited for before its hand-over goes.
    m_administratorWait.reset();
    m_wheelToPanel.reset(); // before the controls it watches go
    StopWatchingForFirstFrame();
    DisconnectHandlers();
    DisconnectShortcuts();
    Disconnect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(MyFrame::OnCloseWindow));
}
