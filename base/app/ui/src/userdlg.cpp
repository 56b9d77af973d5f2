/*
 * Edits the settings of one operator: name, folders, databases and a few switches. Values pass
 * through UserSettingsInput in both directions: ShowRecord fills the controls from the record,
 * while Apply reads them, validates them and writes the record if the checks pass. Controls are
 * found by their ids instead of being kept as members, so CreateControls has to run before
 * anything else touches them. Message boxes, the folder picker and the database work go through
 * services_, where the caller can supply replacements.
 */
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "kolmmfc/ui/docframework.h"
#include "velrix/pages/userpages.h"
#include "velrix/pages/userpagesresources.h"
#include "velrix/ui/velrixapp.h"
#include "pagehelpers.h"

namespace velrix::pages {

using namespace detail;

namespace {

// Ties together the controls of one folder line: the ids of label, edit field and browse button,
// the visible label text, and in title the string id of the picker's caption. Creation, browsing
// and enabling work from these rows, so another folder line starts with another row.
struct FolderRow {
  int label;
  const char* text;
  int edit;
  int browse;
  int title;
};

// These labels carry wxID_ANY because they are not looked up later; the top folders stay enabled
// whatever the registry switch says.
constexpr FolderRow kTopFolders[] = {
    {wxID_ANY, "Folder:", IDC_USER_FOLDER, IDC_BROWSE_FOLDER, kIdsSelectUserFolder},
    {wxID_ANY, "Source Files:", IDC_USER_SOURCEFOLDER, IDC_BROWSE_SOURCEFOLDER, kIdsSelectSourceFolder},
};
// These labels need ids of their own, since OnUseRegistry finds and greys them together with the
// field and the button.
constexpr FolderRow kOperationalFolders[] = {
    {IDC_ACQ_LABEL, "Acquisition:", IDC_USER_ACQFOLDER, IDC_BROWSE_ACQFOLDER, kIdsSelectAcqFolder},
    {IDC_CAL_LABEL, "CAL:", IDC_USER_CALFOLDER, IDC_BROWSE_CALFOLDER, kIdsSelectCalFolder},
    {IDC_MAL_LABEL, "MAL:", IDC_USER_MALFOLDER, IDC_BROWSE_MALFOLDER, kIdsSelectMalFolder},
};

// Adds exactly three cells, one grid line in the three-column sizers it is used with. A different
// number would shift the lines after it.
void AddFolderRow(wxWindow* parent, wxFlexGridSizer* grid, const FolderRow& row) {
  grid->Add(new wxStaticText(parent, row.label, row.text), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(parent, row.edit, "", wxDefaultPosition, wxSize(280, -1)), 1, wxEXPAND);
  grid->Add(new wxButton(parent, row.browse, "Browse..."), 0);
}

// Searches both tables and returns null for an id that belongs to no browse button. The result
// points into a constant table, so it stays valid.
const FolderRow* FindBrowse(int buttonId) {
  for (const FolderRow& r : kTopFolders)
    if (r.browse == buttonId) return &r;
  for (const FolderRow& r : kOperationalFolders)
    if (r.browse == buttonId) return &r;
  return nullptr;
}

std::string Utf8(const wxString& s) { return s.utf8_string(); }

}  // namespace

UserDlg::UserDlg(wxWindow* parent, OperatorRecord* record, bool nameEditable,
                 std::function<bool(const std::string&)> nameTaken, UserDlgServices services)
    : wxDialog(parent, wxID_ANY, "User Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      record_(record),
      nameEditable_(nameEditable),
      nameTaken_(std::move(nameTaken)),
      services_(std::move(services)) {
  // Each service is filled in separately, so a caller may replace one and keep the defaults for
  // the others. After these checks no service is empty, and the handlers call them without
  // testing.
  if (!services_.message)
    services_.message = [](wxWindow* parent, const wxString& text, long style) {
      // For the dialog the label is its title, so the message box carries the same caption;
      // without a parent a fixed name is used.
      wxString caption = parent ? parent->GetLabel() : wxString("Velrix");
      return wxMessageBox(text, caption, style, parent);
    };
  if (!services_.buildDatabase)
    services_.buildDatabase = [](const std::string& path) {
      // Without the application object the result is false, so the database counts as not built.
      VelrixApp* app = TheVelrixApp();
      return app && app->BuildDatabase(path);
    };
  if (!services_.verifyDatabase)
    services_.verifyDatabase = [](const std::string& path) {
      VelrixApp* app = TheVelrixApp();
      return app && app->VerifyDatabase(path);
    };
  if (!services_.chooseFolder) services_.chooseFolder = ChooseFolderWithDialog;
  // Controls first, because ShowRecord looks them up by id.
  CreateControls();
  ShowRecord();
}

// Gives null if the id is missing or belongs to another kind of control. Callers use the result
// unchecked, so every id they pass must be created in CreateControls. The search goes down through
// child windows and so finds fields inside the static boxes.
wxTextCtrl* UserDlg::Text(int id) const { return wxDynamicCast(FindWindow(id), wxTextCtrl); }
wxCheckBox* UserDlg::Check(int id) const { return wxDynamicCast(FindWindow(id), wxCheckBox); }

void UserDlg::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* grid = new wxFlexGridSizer(3, 4, 6);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(this, IDC_USER_NAME, ""), 1, wxEXPAND);
  // The name has no browse button, so an empty cell completes its grid line.
  grid->AddSpacer(0);
  for (const FolderRow& r : kTopFolders) AddFolderRow(this, grid, r);
  top->Add(grid, 0, wxEXPAND | wxALL, 8);

  top->Add(new wxCheckBox(this, IDC_USE_REGISTRY, "Use registry for operational files"), 0, wxLEFT | wxRIGHT, 8);
  auto* operational = new wxStaticBoxSizer(new wxStaticBox(this, IDC_OPERATIONAL_GROUP, "Operational Folders"),
                                           wxVERTICAL);
  auto* opGrid = new wxFlexGridSizer(3, 4, 6);
  opGrid->AddGrowableCol(1);
  for (const FolderRow& r : kOperationalFolders) AddFolderRow(operational->GetStaticBox(), opGrid, r);
  operational->Add(opGrid, 1, wxEXPAND | wxALL, 4);
  top->Add(operational, 0, wxEXPAND | wxALL, 8);

  top->Add(new wxCheckBox(this, IDC_ENABLE_DATABASE, "Enable Database Access"), 0, wxLEFT | wxRIGHT, 8);
  auto* spectra =
      new wxStaticBoxSizer(new wxStaticBox(this, IDC_DATABASE_GROUP, "Spectrum Database"), wxVERTICAL);
  wxWindow* box = spectra->GetStaticBox();
  auto* dbRow = new wxBoxSizer(wxHORIZONTAL);
  dbRow->Add(new wxStaticText(box, IDC_DATABASE_LABEL, "Database:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  dbRow->Add(new wxTextCtrl(box, IDC_USER_DATABASE, ""), 1, wxEXPAND);
  spectra->Add(dbRow, 0, wxEXPAND | wxALL, 4);
  spectra->Add(new wxCheckBox(box, IDC_PRESERVE_RANGES, "Preserve Graph Display Ranges"), 0, wxALL, 4);
  top->Add(spectra, 0, wxEXPAND | wxALL, 8);

  auto* elements = new wxStaticBoxSizer(wxHORIZONTAL, this, "Database of the Elements");
  elements->Add(new wxStaticText(elements->GetStaticBox(), IDC_ELEMENTDB_LABEL, "Database:"), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  elements->Add(new wxTextCtrl(elements->GetStaticBox(), IDC_USER_ELEMENTDB, ""), 1, wxEXPAND | wxALL, 4);
  top->Add(elements, 0, wxEXPAND | wxALL, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);

  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnableDatabase(); }, IDC_ENABLE_DATABASE);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseRegistry(); }, IDC_USE_REGISTRY);
  // The handler takes the button id from the event, so one piece of code serves every row.
  for (const FolderRow& r : kTopFolders)
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBrowse(e.GetId()); }, r.browse);
  for (const FolderRow& r : kOperationalFolders)
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBrowse(e.GetId()); }, r.browse);
  // OnOK does not skip the event, so the default handling cannot close the dialog after a failed
  // check.
  Bind(wxEVT_BUTTON, &UserDlg::OnOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("UserDlg.htm"); }, wxID_HELP);
}

// ChangeValue and the check box's SetValue send no events. The enabled states that depend on the
// switches are therefore not updated here and remain the caller's task.
void UserDlg::ShowInput(const UserSettingsInput& in) {
  Text(IDC_USER_NAME)->ChangeValue(wxString::FromUTF8(in.name));
  Text(IDC_USER_FOLDER)->ChangeValue(wxString::FromUTF8(in.folder));
  Text(IDC_USER_SOURCEFOLDER)->ChangeValue(wxString::FromUTF8(in.sourceFolder));
  Text(IDC_USER_DATABASE)->ChangeValue(wxString::FromUTF8(in.database));
  Text(IDC_USER_ELEMENTDB)->ChangeValue(wxString::FromUTF8(in.elementDatabase));
  Text(IDC_USER_ACQFOLDER)->ChangeValue(wxString::FromUTF8(in.acqTemplatesFolder));
  Text(IDC_USER_CALFOLDER)->ChangeValue(wxString::FromUTF8(in.calibrationsFolder));
  Text(IDC_USER_MALFOLDER)->ChangeValue(wxString::FromUTF8(in.multiLayerCalFolder));
  Check(IDC_ENABLE_DATABASE)->SetValue(in.enableDatabase);
  Check(IDC_PRESERVE_RANGES)->SetValue(in.preserveDisplayRanges);
  Check(IDC_USE_REGISTRY)->SetValue(in.useRegistry);
}

void UserDlg::ShowRecord() {
  ShowInput(UserSettingsInput::From(*record_));
  Text(IDC_USER_NAME)->Enable(nameEditable_);
  // The dependent states, without the proposal of a database file.
  const bool db = Check(IDC_ENABLE_DATABASE)->GetValue();
  // The same ids are switched in OnEnableDatabase, so a control added to the group belongs in both
  // lists.
  for (int id : {IDC_USER_DATABASE, IDC_DATABASE_LABEL, IDC_PRESERVE_RANGES, IDC_DATABASE_GROUP})
    FindWindow(id)->Enable(db);
  // The handler can be called directly because it changes enabled states and no text.
  OnUseRegistry();
}

// The counterpart of ShowInput, which must cover the same fields. A field left out here would go
// to validation and to the record with its default value instead of what the user entered.
UserSettingsInput UserDlg::ReadControls() const {
  UserSettingsInput in;
  in.name = Utf8(Text(IDC_USER_NAME)->GetValue());
  in.folder = Utf8(Text(IDC_USER_FOLDER)->GetValue());
  in.sourceFolder = Utf8(Text(IDC_USER_SOURCEFOLDER)->GetValue());
  in.database = Utf8(Text(IDC_USER_DATABASE)->GetValue());
  in.elementDatabase = Utf8(Text(IDC_USER_ELEMENTDB)->GetValue());
  in.acqTemplatesFolder = Utf8(Text(IDC_USER_ACQFOLDER)->GetValue());
  in.calibrationsFolder = Utf8(Text(IDC_USER_CALFOLDER)->GetValue());
  in.multiLayerCalFolder = Utf8(Text(IDC_USER_MALFOLDER)->GetValue());
  in.enableDatabase = Check(IDC_ENABLE_DATABASE)->GetValue();
  in.preserveDisplayRanges = Check(IDC_PRESERVE_RANGES)->GetValue();
  in.useRegistry = Check(IDC_USE_REGISTRY)->GetValue();
  return in;
}

// Switching off greys the database controls but keeps the path, so it is back when the switch is
// set again.
void UserDlg::OnEnableDatabase() {
  const bool db = Check(IDC_ENABLE_DATABASE)->GetValue();
  for (int id : {IDC_USER_DATABASE, IDC_DATABASE_LABEL, IDC_PRESERVE_RANGES, IDC_DATABASE_GROUP})
    FindWindow(id)->Enable(db);
  wxTextCtrl* database = Text(IDC_USER_DATABASE);
  // A path is proposed only for an empty field, so an entered one is not replaced. It is based on
  // the folder text as it stands in the dialog, saved or not.
  if (db && database->GetValue().empty())
    database->ChangeValue(wxString::FromUTF8(ProposedDatabase(Utf8(Text(IDC_USER_FOLDER)->GetValue()))));
}

// The logic is inverted: the folders are enabled while the registry switch is off. Their texts
// stay in place when greyed and are still read by ReadControls.
void UserDlg::OnUseRegistry() {
  const bool folders = !Check(IDC_USE_REGISTRY)->GetValue();
  FindWindow(IDC_OPERATIONAL_GROUP)->Enable(folders);
  for (const FolderRow& r : kOperationalFolders) {
    FindWindow(r.edit)->Enable(folders);
    FindWindow(r.browse)->Enable(folders);
    FindWindow(r.label)->Enable(folders);
  }
}

void UserDlg::OnBrowse(int buttonId) {
  const FolderRow* row = FindBrowse(buttonId);
  if (!row) return;
  wxString path;  // the picker does not start at the current text
  // If the picker is left without a choice, the field keeps its text.
  if (BrowseFolder(this, PageString(row->title), path, false, services_.chooseFolder))
    Text(row->edit)->ChangeValue(path);
}

// Validates and stores without closing the dialog. It returns false when a check fails, and the
// record is then unchanged.
bool UserDlg::Apply() {
  UserSettingsInput in = ReadControls();
  UserValidationHooks hooks;
  hooks.ask = [this](int id, bool withCancel) {
    const int answer = services_.message(this, PageString(id), withCancel ? wxYES_NO | wxCANCEL : wxYES_NO);
    // Anything other than Yes or No, such as closing the box, counts as Cancel.
    return answer == wxYES ? Answer::Yes : answer == wxNO ? Answer::No : Answer::Cancel;
  };
  hooks.error = [this](int id) { services_.message(this, PageString(id), wxOK | wxICON_ERROR); };
  hooks.nameTaken = nameTaken_;
  hooks.buildDatabase = services_.buildDatabase;
  hooks.verifyDatabase = services_.verifyDatabase;
  // The record still holds the old name at this point, so the validation receives it next to the
  // entered one. The result is 0 on success, otherwise the id of the control to correct.
  failedControl_ = ValidateUserSettings(in, record_->name, hooks);
  // The texts made absolute are shown whether or not the checks passed.
  const wxString name = Text(IDC_USER_NAME)->GetValue();
  ShowInput(in);
  // ShowInput has just written in.name to the field, so the text as the user typed it is put back.
  Text(IDC_USER_NAME)->ChangeValue(name);
  if (failedControl_ != 0) {
    // The focus goes to the offending control, if the dialog has one with that id.
    if (wxWindow* w = FindWindow(failedControl_)) w->SetFocus();
    return false;
  }
  // The one place where the record changes, reached after every check has passed.
  in.ApplyTo(*record_);
  return true;
}

void UserDlg::OnOK(wxCommandEvent&) {
  if (Apply()) EndModal(wxID_OK);
}

}  // namespace velrix::pages
