#include "app/MyApp.h"

#include "app/Placement.h"
#include "res/Texts.h"
#include "ui/MyFrame.h"
#include "ui/UiText.h"

IMPLEMENT_APP(MyApp)

bool MyApp::OnInit()
{
    // The toolkit's own command line: help and "verbose", nothing else.
    if (!wxApp::OnInit())
        return false;

    MyFrame* frame = new MyFrame(UiText(texts::WindowTitle));
    ShowCentredFixed(*frame, wxSize(MyFrame::Width, MyFrame::Height));
    return true;
}
