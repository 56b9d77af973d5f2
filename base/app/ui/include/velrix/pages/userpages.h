// The windows that edit users: the Users page of the settings sheet (the
// list of users, the current user, adding, editing and removing), the User
// Settings dialog (one user's name, folders and databases) and the User
// Notes page (the operator's name and rich-text notes of a spectrum).
//
// In place of the list control's state images (the "current" and "not
// current" bitmaps) each row of the Users list has a check box: the checked
// row is the current user, and checking a row unchecks the others. Property
// pages are panels that a wxPropertySheetDialog holds; their save direction
// is TransferDataFromWindow, which the sheet runs on OK.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

#include "kolmmfc/ui/ownerdrawn.h"
#include "velrix/pages/usersettings.h"
#include "velrix/users.h"

class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;
class wxToolBar;
class MyRichEdit;

namespace velrix::pages {

// What the user dialogs ask of the world; each left empty takes its
// default: message boxes with the dialog's caption, the application's
// BuildDatabase and VerifyDatabase (false without a Velrix application),
// the toolkit's folder dialog.
struct UserDlgServices {
  // A message box: the text, wxYES_NO / wxYES_NO | wxCANCEL / wxOK with an
  // icon flag; answers wxYES, wxNO, wxCANCEL or wxOK.
  std::function<int(wxWindow* parent, const wxString& text, long style)> message;
  std::function<bool(const std::string& path)> buildDatabase;
  std::function<bool(const std::string& path)> verifyDatabase;
  FolderChooser chooseFolder;
};

// The User Settings dialog (2107) on one record.
class UserDlg : public wxDialog {
public:
  // nameTaken answers whether another listed user has the name.
  UserDlg(wxWindow* parent, OperatorRecord* record, bool nameEditable,
          std::function<bool(const std::string&)> nameTaken, UserDlgServices services = {});

  // The handlers, public so that a test drives the dialog.
  // Enable Database Access toggled: the database controls follow it; on
  // checking with an empty database text the default file in the user's
  // folder is proposed.
  void OnEnableDatabase();
  // The operational folder controls are enabled while the box is clear.
  void OnUseRegistry();
  void OnBrowse(int buttonId);
  // The OK checks; true after the record received the values, false with
  // the focus on the offending control.
  bool Apply();
  // The control that got the focus after the last failed Apply (0: none).
  int FailedControl() const { return failedControl_; }

  wxTextCtrl* Text(int id) const;
  wxCheckBox* Check(int id) const;

private:
  void CreateControls();
  void ShowRecord();
  UserSettingsInput ReadControls() const;
  void ShowInput(const UserSettingsInput& in);
  void OnOK(wxCommandEvent& event);

  OperatorRecord* record_;
  bool nameEditable_;
  std::function<bool(const std::string&)> nameTaken_;
  UserDlgServices services_;
  int failedControl_ = 0;
};

// Control ids of the Users page.
enum OperatorsPageIds : int {
  IDD_OPERATORSPAGE = 2106,
  IDC_USERS_LIST = 2671,
  IDC_USERS_ADD = 2672,
  IDC_USERS_PROPERTIES = 2673,
  IDC_USERS_REMOVE = 2674,
};

// The Users page (2106): works on a copy of the stored users. Only
// Properties writes at once (the record, a new name and the current user's
// new name); additions, removals and the current user take effect when the
// sheet is closed with OK and the caller writes the stored users with the
// removed names.
class OperatorsPage : public wxPanel {
public:
  // Edits a record as the User Settings dialog does; true on OK.
  using UserEditor = std::function<bool(wxWindow* parent, OperatorRecord& record, bool nameEditable,
                                        std::function<bool(const std::string&)> nameTaken)>;

  OperatorsPage(wxWindow* parent, SystemStruct* stored, std::vector<std::string>* removed,
                UserDlgServices services = {}, UserEditor editor = {});

  static wxString Title() { return "Users"; }

  // The handlers, public so that a test drives the page.
  void OnAdd();
  void OnProperties();
  void OnRemove();
  // Makes the item the current user (the only one marked).
  void MarkCurrent(long item);
  void UpdateButtons();
  // The save direction: the working copy's current user is the marked
  // item's name, and the stored users become the working copy.
  bool TransferDataFromWindow() override;

  wxListCtrl* List() const { return list_; }
  const SystemStruct& Working() const { return working_; }
  // The marked item (-1: none).
  long MarkedItem() const;
  long SelectedItem() const;
  void Select(long item);

private:
  void CreateControls();
  void Fill();
  void SetRow(long item, const OperatorRecord& record);
  bool NameTaken(const std::string& name, long except) const;
  int Message(const wxString& text, long style);
  void OnItemChecked(wxListEvent& event);
  void OnItemUnchecked(wxListEvent& event);
  void OnKeyDown(wxListEvent& event);

  SystemStruct* stored_;
  std::vector<std::string>* removed_;
  SystemStruct working_;
  UserDlgServices services_;
  UserEditor editor_;
  wxListCtrl* list_ = nullptr;
  wxButton* properties_ = nullptr;
  wxButton* remove_ = nullptr;
  bool marking_ = false;  // the page itself is changing the check boxes
};

// Control ids of the User Notes page.
enum UserNotesIds : int {
  IDD_USERNOTES = 2100,
  IDC_NOTES_NAME = 2600,
  IDC_NOTES_TOOLBAR = 2621,
  IDC_NOTES_EDIT = 2662,
};

// The User Notes page (2100): the operator's name (shown) and the notes in
// the framework's rich-text editor with its formatting toolbar.
class UserNotesDlg : public wxPanel {
public:
  UserNotesDlg(wxWindow* parent, OperatorStruct* record);

  static wxString Title() { return "User Notes"; }
  static constexpr size_t kMaxNameLength = 255;

  // The record's name becomes the shown name ("anonymous" for a record
  // without name, at most 255 characters) and its notes the editor's RTF.
  bool TransferDataFromWindow() override;

  MyRichEdit* Editor() const { return editor_; }
  wxToolBar* ToolBar() const { return toolBar_; }
  const wxString& ShownName() const { return shownName_; }

private:
  OperatorStruct* record_;
  wxString shownName_;
  MyRichEdit* editor_ = nullptr;
  wxToolBar* toolBar_ = nullptr;
};

// The edit page of an operator record, for the caller to add to a sheet
// (the record itself is window-free).
UserNotesDlg* GetEditPage(OperatorStruct& record, wxWindow* parent);

}  // namespace velrix::pages
