#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;

    // Left to right, as the toolkit finds for the locale the program keeps
    // (it never takes the user's), whatever the user's language: the
    // window's texts are Russian. Said here, the toolkit does not build its
    // whole table of languages, for the first label, to find it out.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }
};
