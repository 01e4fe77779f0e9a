#pragma once

#include <wx/bmpbndl.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSlider;
class wxStaticBitmap;
class wxStaticText;
class wxWindow;

// The window's controls, as the layout creates them.
struct WindowControls {
    wxPanel* m_panel = nullptr;
    wxStaticBitmap* m_logo = nullptr;
    wxCheckBox* m_fullScreenCheck = nullptr;
    wxCheckBox* m_vsyncCheck = nullptr;
    wxChoice* m_screenModeChoice = nullptr;
    wxChoice* m_msaaChoice = nullptr;
    wxButton* m_saveButton = nullptr;
    wxButton* m_resetButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxSlider* m_viewDistanceSlider = nullptr;
    wxSlider* m_mouseXSlider = nullptr;
    wxSlider* m_mouseYSlider = nullptr;
    wxSlider* m_anisoSlider = nullptr;
    wxStaticText* m_screenModeLabel = nullptr;
    wxStaticText* m_msaaLabel = nullptr;
    wxStaticText* m_viewDistanceLabel = nullptr;
    wxStaticText* m_mouseLabel = nullptr;
    wxStaticText* m_anisoLabel = nullptr;
    wxStaticText* m_mouseXLabel = nullptr;
    wxStaticText* m_mouseYLabel = nullptr;
};

// Whether a text reads like a button's or like a caption's.
enum class TextRole { Button, Caption };

// What the layout asks for while it creates the controls, in creation
// order: their look beyond the toolkit's defaults, the logo's picture and
// the lists' entries. Left as they are, the controls keep the toolkit's
// default look and the lists stay empty (the start-up bench's yardstick).
class LayoutContent {
public:
    virtual ~LayoutContent() = default;

    virtual void StylePanel(wxWindow&) {}
    virtual void StyleText(wxWindow&, TextRole) {}
    // The view distance slider, whose numbers are long for the column.
    virtual void StyleSmallText(wxWindow&) {}
    virtual wxBitmapBundle Logo() = 0;
    // Right before the screen-mode list is created.
    virtual void BeforeLists() {}
    virtual void FillScreenModes(wxChoice&) {}
    virtual void FillMsaaModes(wxChoice&) {}
};

// Creates the controls and sizers in a narrow column on the frame, lays
// them out and centres the frame.
void BuildWindowLayout(wxWindow& frame, WindowControls& controls, LayoutContent& content);
