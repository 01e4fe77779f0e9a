#include "app/MyApp.h"

#include "app/Placement.h"
#include "app/StartFolder.h"
#include "res/Texts.h"
#include "settings/AdministratorSave.h"
#include "ui/MyFrame.h"
#include "ui/UiText.h"

#include <cstdlib>

IMPLEMENT_APP(MyApp)

bool MyApp::OnInit()
{
    // The program started again with administrator rights to save for the
    // window (Windows): it shows nothing and ends with how the save went.
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i].ToStdWstring());
    if (const auto status = RunElevatedSaveIfAsked(arguments))
        std::exit(*status);

    // The toolkit's own command line: help and "verbose", nothing else.
    if (!wxApp::OnInit())
        return false;

    ChooseWorkingFolder();

    MyFrame* frame = new MyFrame(UiText(texts::WindowTitle));
    ShowCentredFixed(*frame, wxSize(MyFrame::Width, MyFrame::Height));
    return true;
}
