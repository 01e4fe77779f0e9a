/*
 * Hands the tests references to the controls and settings of a frame that is owned elsewhere.
 * Nothing is cached: a control is looked up in the frame at the moment of the call, so an
 * inspector and the references it gave out are usable only while that frame lives.
 */
#pragma once

#include "ui/MyFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

// Lets the tests reach the window's controls.
struct FrameInspector {
    explicit FrameInspector(MyFrame& frame) : f(frame) {}
    MyFrame& f;

    // The accessors are const yet return changeable objects, because const covers the reference f
    // and not the frame behind it.
    wxPanel& panel() const { return *f.m_panel; }
    SettingsTree& settings() const { return f.m_settings; }
    wxStaticBitmap& logo() const { return *f.m_logo; }
    wxCheckBox& fullScreen() const { return *f.m_fullScreenCheck; }
    wxCheckBox& vsync() const { return *f.m_vsyncCheck; }
    wxChoice& screenMode() const { return *f.m_screenModeChoice; }
    wxChoice& msaa() const { return *f.m_msaaChoice; }
    wxButton& save() const { return *f.m_saveButton; }
    wxButton& reset() const { return *f.m_resetButton; }
    wxButton& cancel() const { return *f.m_cancelButton; }
    wxSlider& viewDistance() const { return *f.m_viewDistanceSlider; }
    wxSlider& mouseX() const { return *f.m_mouseXSlider; }
    wxSlider& mouseY() const { return *f.m_mouseYSlider; }
    wxSlider& aniso() const { return *f.m_anisoSlider; }
    wxStaticText& screenModeLabel() const { return *f.m_screenModeLabel; }
    wxStaticText& msaaLabel() const { return *f.m_msaaLabel; }
    wxStaticText& viewDistanceLabel() const { return *f.m_viewDistanceLabel; }
    wxStaticText& mouseLabel() const { return *f.m_mouseLabel; }
    wxStaticText& anisoLabel() const { return *f.m_anisoLabel; }
    wxStaticText& mouseXLabel() const { return *f.m_mouseXLabel; }
    wxStaticText& mouseYLabel() const { return *f.m_mouseYLabel; }
    // The caller gets a vector of its own here, not a reference into the frame.
    std::vector<MyFrame::Connection> connections() const { return f.Connections(); }
};
