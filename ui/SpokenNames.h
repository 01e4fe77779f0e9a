#pragma once

class wxCheckBox;
class wxStaticText;
class wxWindow;

// What a screen reader says for a control. A check box is named by its
// own text; a list or slider by the label above or beside it, which is
// then known as that control's label.
void NameByItsText(wxCheckBox& check);
void NameByLabel(wxStaticText& label, wxWindow& control);
