/*
 * Builds a panel on which an operator's notes are edited as rich text under a read-only name line.
 * The constructor fills the controls from the record it is given, and TransferDataFromWindow later
 * writes the name and the notes back through the same pointer. The panel keeps only that pointer,
 * so the record has to outlive it.
 */
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/richtext.h"
#include "velrix/pages/userpages.h"
#include "velrix/pages/userpagesresources.h"

namespace velrix::pages {

UserNotesDlg::UserNotesDlg(wxWindow* parent, OperatorStruct* record)
    : wxPanel(parent, IDD_USERNOTES), record_(record) {
  // An empty name is shown as the placeholder text. Saving writes shownName_ back, so the record
  // then holds the placeholder.
  shownName_ = record_->name.empty() ? PageString(kIdsAnonymous) : wxString::FromUTF8(record_->name);

  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(new wxStaticText(this, wxID_ANY, "Operator:"), 0, wxRIGHT, 6);
  nameRow->Add(new wxStaticText(this, IDC_NOTES_NAME, shownName_), 1);
  top->Add(nameRow, 0, wxEXPAND | wxALL, 8);
  top->Add(new wxStaticText(this, wxID_ANY, "Notes:"), 0, wxLEFT | wxRIGHT, 8);
  toolBar_ = new wxToolBar(this, IDC_NOTES_TOOLBAR, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  AssignRTFButtonBar(*toolBar_);
  top->Add(toolBar_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  editor_ = new MyRichEdit(this, IDC_NOTES_EDIT, wxDefaultPosition, wxSize(360, 200),
                           wxRE_MULTILINE | wxWANTS_CHARS | wxHSCROLL | wxVSCROLL);
  top->Add(editor_, 1, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);

  // The formatting buttons act on the editor (it binds their commands).
  editor_->SetToolBar(toolBar_);
  editor_->InitFormatting();
  editor_->SetText(record_->notes, true);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("UserNotesDlg.htm"); }, wxID_HELP);
}

bool UserNotesDlg::TransferDataFromWindow() {
  wxString name = shownName_;
  // The limit counts wxString characters and is applied before the UTF-8 conversion, so the cut
  // cannot split an encoded character; the stored name may take more bytes than kMaxNameLength.
  if (name.length() > kMaxNameLength) name.Truncate(kMaxNameLength);
  record_->name = name.utf8_string();
  editor_->GetText(record_->notes);
  return wxPanel::TransferDataFromWindow();
}

UserNotesDlg* GetEditPage(OperatorStruct& record, wxWindow* parent) { return new UserNotesDlg(parent, &record); }

}  // namespace velrix::pages
