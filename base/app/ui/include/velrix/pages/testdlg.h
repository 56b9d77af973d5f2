// The Test page (temperature, pressure, sample position, the rich-text
// atmosphere, the serial number and creation date it shows, and the list of
// user-defined parameters) and the User Parameter dialog that edits one
// parameter.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <vector>

#include "velrix/pages/descpage.h"
#include "velrix/test.h"

class MyRichEdit;
class wxButton;
class wxListCtrl;
class wxToolBar;

namespace velrix {

// Edits one parameter. Its name must not be empty and no other parameter of
// the list may have it; the list is the page's working list, so that names
// added or removed on the page since it opened count.
class UserParamDlg : public wxDialog {
public:
  // Help is the suite's command 57670, wxID_HELP in the toolkit.
  enum { IDD = 2109, IDC_NAME = 2697, IDC_VALUE = 2699 };

  // editedIndex: the parameter's place in the list, -1 for a new one.
  UserParamDlg(wxWindow* parent, const std::vector<UserParamStruct>& list, UserParamStruct& param,
               int editedIndex);

  // The OK checks: false, with a message and the dialog staying open, for
  // an empty or used name; else the parameter takes the entries.
  bool TakeEntries();

  wxTextCtrl* NameEdit() const { return name_; }
  wxTextCtrl* ValueEdit() const { return value_; }

private:
  const std::vector<UserParamStruct>& list_;
  UserParamStruct& param_;
  int editedIndex_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* value_ = nullptr;
};

// "%#c" of the Windows version: the long local date and time.
wxString FormatCreationDate(std::time_t date);

class TestDlg : public DescriptionPage {
public:
  enum {
    IDD = 2105,
    IDI_TAB = 2507,
    IDC_TEMPERATURE = 2663,
    IDC_PRESSURE = 2665,
    IDC_POSITION = 2667,
    IDC_ATMOSPHERE = 2668,
    IDC_TOOLBAR = 2621,
    IDC_SERIAL = 2669,
    IDC_DATE = 2670,
    IDC_PARAMS = 2694,
    IDC_ADD = 2695,
    IDC_EDIT = 2698,
    IDC_REMOVE = 2696,
  };

  // Runs the parameter dialog on a parameter of the working list (index -1
  // for a new one); true on OK. The page's default runs UserParamDlg.
  using ParamEditor =
      std::function<bool(wxWindow* parent, const std::vector<UserParamStruct>& list, UserParamStruct& param,
                         int editedIndex)>;

  TestDlg(wxWindow* parent, TestStruct* record);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  void SetParamEditor(ParamEditor editor) { editor_ = std::move(editor); }
  void OnAdd();
  void OnEdit();
  void OnRemove();
  // Edit and Remove while the working list has a selected row.
  void UpdateButtons();

  const std::vector<UserParamStruct>& WorkingParams() const { return params_; }
  wxTextCtrl* TemperatureEdit() const { return temperature_; }
  wxTextCtrl* PressureEdit() const { return pressure_; }
  wxTextCtrl* PositionEdit() const { return position_; }
  MyRichEdit* AtmosphereEdit() const { return atmosphere_; }
  wxListCtrl* ParamList() const { return list_; }
  wxButton* EditButton() const { return edit_; }
  wxButton* RemoveButton() const { return remove_; }

private:
  long SelectedRow() const;

  TestStruct* record_;
  std::vector<UserParamStruct> params_;
  ParamEditor editor_;
  wxTextCtrl* temperature_ = nullptr;
  wxTextCtrl* pressure_ = nullptr;
  wxTextCtrl* position_ = nullptr;
  wxStaticText* serial_ = nullptr;
  wxStaticText* date_ = nullptr;
  wxToolBar* toolBar_ = nullptr;
  MyRichEdit* atmosphere_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* remove_ = nullptr;
};

DescriptionPage* GetEditPage(TestStruct& record, wxWindow* parent);

}  // namespace velrix
