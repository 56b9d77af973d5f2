/*
 * Lets the user add, edit, remove and choose operators in a checked list. Row i of the list stands
 * for working_.users[i], so every insertion and removal must change both at the same index.
 * Additions, removals and the choice of current user stay in working_ until TransferDataFromWindow
 * copies it to the caller's record. Properties is the exception: it writes its change at once and
 * keeps the caller's record in step. The check boxes act as radio buttons, with marking_
 * separating the page's own changes from the user's clicks.
 */
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "kolmmfc/ui/docframework.h"
#include "velrix/pages/userpages.h"
#include "velrix/pages/userpagesresources.h"

namespace velrix::pages {

namespace {

const char kPageText[] =
    "Add, remove and edit Velrix users. User configurations are maintained independently .\n\n"
    "Click to left of user name to select current user\n\n'anonymous' inactivates user system";

// The dialog edits record in place, so callers pass a record they can drop if the result is false.
bool RunUserDlg(wxWindow* parent, OperatorRecord& record, bool nameEditable,
                std::function<bool(const std::string&)> nameTaken, const UserDlgServices& services) {
  UserDlg dlg(parent, &record, nameEditable, std::move(nameTaken), services);
  return dlg.ShowModal() == wxID_OK;
}

}  // namespace

OperatorsPage::OperatorsPage(wxWindow* parent, SystemStruct* stored, std::vector<std::string>* removed,
                             UserDlgServices services, UserEditor editor)
    : wxPanel(parent, IDD_OPERATORSPAGE),
      stored_(stored),
      removed_(removed),
      working_(*stored),
      services_(std::move(services)),
      editor_(std::move(editor)) {
  // An editor handed in replaces the modal dialog. The default one captures this and passes a copy
  // of services_ at each call, so it must not outlive the page.
  if (!editor_)
    editor_ = [this](wxWindow* p, OperatorRecord& r, bool editable, std::function<bool(const std::string&)> taken) {
      return RunUserDlg(p, r, editable, std::move(taken), services_);
    };
  CreateControls();
  Fill();
}

void OperatorsPage::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, kPageText), 0, wxALL, 8);
  list_ = new wxListCtrl(this, IDC_USERS_LIST, wxDefaultPosition, wxSize(420, 200), wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->EnableCheckBoxes(true);
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_USERS_ADD, "Add..."), 0, wxRIGHT, 4);
  remove_ = new wxButton(this, IDC_USERS_REMOVE, "Remove");
  buttons->Add(remove_, 0, wxRIGHT, 4);
  properties_ = new wxButton(this, IDC_USERS_PROPERTIES, "Properties...");
  buttons->Add(properties_, 0);
  top->Add(buttons, 0, wxALL, 8);
  SetSizerAndFit(top);

  const int width = list_->GetClientSize().x > 0 ? list_->GetClientSize().x : 420;
  list_->AppendColumn(PageString(kIdsColumnName), wxLIST_FORMAT_LEFT, width / 3);
  list_->AppendColumn(PageString(kIdsColumnFolder), wxLIST_FORMAT_LEFT, 2 * width / 3);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_USERS_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProperties(); }, IDC_USERS_PROPERTIES);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_USERS_REMOVE);
  list_->Bind(wxEVT_LIST_ITEM_CHECKED, &OperatorsPage::OnItemChecked, this);
  list_->Bind(wxEVT_LIST_ITEM_UNCHECKED, &OperatorsPage::OnItemUnchecked, this);
  list_->Bind(wxEVT_LIST_KEY_DOWN, &OperatorsPage::OnKeyDown, this);
  // Both selection events refresh the buttons, because Remove and Properties depend on which row
  // is selected, not on which is checked.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnProperties(); });
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("operators.htm"); }, wxID_HELP);
}

void OperatorsPage::SetRow(long item, const OperatorRecord& record) {
  list_->SetItem(item, 0, wxString::FromUTF8(record.name));
  list_->SetItem(item, 1, wxString::FromUTF8(record.folder));
}

void OperatorsPage::Fill() {
  // Held while the rows are rebuilt, so that check events raised meanwhile do not move the mark.
  marking_ = true;
  list_->DeleteAllItems();
  long marked = -1;
  for (size_t i = 0; i < working_.users.size(); ++i) {
    const long item = list_->InsertItem(static_cast<long>(i), wxString::FromUTF8(working_.users[i].name));
    SetRow(item, working_.users[i]);
    // The first exact match wins. With no match marked stays -1 and row 0 is marked below, so a
    // list with rows never starts unmarked.
    if (marked < 0 && working_.users[i].name == working_.currentUser) marked = item;
  }
  marking_ = false;
  if (list_->GetItemCount() > 0) MarkCurrent(marked < 0 ? 0 : marked);
  UpdateButtons();
}

long OperatorsPage::MarkedItem() const {
  for (long i = 0; i < list_->GetItemCount(); ++i)
    if (list_->IsItemChecked(i)) return i;
  return -1;
}

long OperatorsPage::SelectedItem() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void OperatorsPage::Select(long item) {
  list_->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  UpdateButtons();
}

void OperatorsPage::MarkCurrent(long item) {
  // An index outside the list leaves the present mark alone.
  if (item < 0 || item >= list_->GetItemCount()) return;
  marking_ = true;
  // CheckItem can raise the same events as a click. Without marking_, unchecking row 0 on the way
  // to marking row 1 would call back here and mark row 0 again.
  for (long i = 0; i < list_->GetItemCount(); ++i) list_->CheckItem(i, i == item);
  marking_ = false;
}

void OperatorsPage::UpdateButtons() {
  // With no selection (-1) both buttons are off; row 0 enables Properties only; row 1 and later
  // enable both.
  const long sel = SelectedItem();
  properties_->Enable(sel >= 0);
  // The first user, "anonymous", cannot be removed.
  remove_->Enable(sel > 0);
}

void OperatorsPage::OnItemChecked(wxListEvent& event) {
  if (!marking_) MarkCurrent(event.GetIndex());
}

void OperatorsPage::OnItemUnchecked(wxListEvent& event) {
  // Clicking the current user's box keeps it current: one user is always
  // marked.
  if (!marking_) MarkCurrent(event.GetIndex());
}

void OperatorsPage::OnKeyDown(wxListEvent& event) {
  // Space moves the mark to the selected row. Other keys are skipped so the list can still handle
  // them, for instance to move the selection.
  if (event.GetKeyCode() == WXK_SPACE && SelectedItem() >= 0)
    MarkCurrent(SelectedItem());
  else
    event.Skip();
}

// Compares through SameUserName against the working list, so users added on this page count and
// removed ones do not. The row given as except is passed over, letting a user keep their own name;
// -1 excludes no row.
bool OperatorsPage::NameTaken(const std::string& name, long except) const {
  for (size_t i = 0; i < working_.users.size(); ++i)
    if (static_cast<long>(i) != except && SameUserName(working_.users[i].name, name)) return true;
  return false;
}

int OperatorsPage::Message(const wxString& text, long style) {
  // A message service, when set, answers in place of the box, and its result is read as a
  // wxMessageBox result such as wxYES.
  if (services_.message) return services_.message(this, text, style);
  wxWindow* top = wxGetTopLevelParent(this);
  return wxMessageBox(text, top ? top->GetLabel() : wxString("Velrix"), style, this);
}

void OperatorsPage::OnAdd() {
  OperatorRecord record;
  if (!editor_(this, record, true, [this](const std::string& n) { return NameTaken(n, -1); })) return;
  // Appended at the end of both the vector and the list, which keeps their indexes equal.
  working_.users.push_back(record);
  const long item = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(record.name));
  SetRow(item, record);
  UpdateButtons();
}

void OperatorsPage::OnProperties() {
  const long sel = SelectedItem();
  if (sel < 0 || sel >= static_cast<long>(working_.users.size())) return;
  // The editor works on a copy, so a cancelled dialog leaves working_ as it was. The old name is
  // kept because the stored record and the settings are still found under it.
  OperatorRecord copy = working_.users[sel];
  const std::string oldName = copy.name;
  // Row 0 is opened with its name locked. For the other rows the check leaves out the row itself.
  if (!editor_(this, copy, sel != 0, [this, sel](const std::string& n) { return NameTaken(n, sel); })) return;
  if (!(copy != working_.users[sel])) return;

  const bool wasCurrent = list_->IsItemChecked(sel);
  // Looked up by name because rows added or removed here can shift the indexes: after removing row
  // 1, working row 1 is stored row 2. A negative result means the user was added on this page and
  // is not in stored_ yet.
  const int storedIndex = stored_->FindOperator(oldName);
  if (copy.name != oldName) {
    if (wasCurrent) working_.currentUser = copy.name;
    // The user's settings move at once, whatever the sheet's end.
    if (storedIndex >= 0) {
      // Runs before copy.WriteINI below, so the settings have moved to the new name when the
      // edited record is written.
      copy.UpdateName(oldName);
      if (SameUserName(stored_->currentUser, oldName)) {
        stored_->currentUser = copy.name;
        stored_->WriteINICurrentUser();
      }
    }
  }
  SetRow(sel, copy);
  Select(sel);
  if (wasCurrent) MarkCurrent(sel);
  working_.users[sel] = copy;
  // Written without waiting for OK. The stored record is updated too, so a caller comparing it
  // after Cancel sees the edit.
  copy.WriteINI();
  if (storedIndex >= 0) stored_->users[storedIndex] = copy;
}

void OperatorsPage::OnRemove() {
  const long sel = SelectedItem();
  // Repeats the rule of the Remove button: row 0 stays, and so does the list when nothing is
  // selected.
  if (sel <= 0 || sel >= static_cast<long>(working_.users.size())) return;
  if (Message(PageString(kIdsConfirmRemoveUser), wxYES_NO | wxICON_QUESTION) != wxYES) return;
  const bool wasCurrent = list_->IsItemChecked(sel);
  // The name is noted before the erase destroys it. The caller uses these names when it writes the
  // users.
  removed_->push_back(working_.users[sel].name);
  working_.users.erase(working_.users.begin() + sel);
  list_->DeleteItem(sel);
  // If the current user was removed, the mark goes to the row above. Since sel is at least 1, that
  // row exists: removing row 2 marks row 1.
  if (wasCurrent) MarkCurrent(sel - 1);
  UpdateButtons();
}

bool OperatorsPage::TransferDataFromWindow() {
  const long marked = MarkedItem();
  // The current user must be set before working_ is copied out. An unmarked list falls back to the
  // first user, and an empty one keeps the name it had.
  if (!working_.users.empty())
    working_.currentUser = working_.users[marked >= 0 ? marked : 0].name;
  *stored_ = working_;
  return wxPanel::TransferDataFromWindow();
}

}  // namespace velrix::pages
