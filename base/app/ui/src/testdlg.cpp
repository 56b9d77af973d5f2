/*
 * Edits a test record: measuring conditions, an atmosphere text and a table of named parameters,
 * with a small modal dialog for one parameter. The page holds the parameters in params_ and
 * changes list and table together, so that row i always shows params_[i]; editing and removing
 * depend on that. Adding and editing go through editor_, which by default runs UserParamDlg on a
 * separate parameter object. Nothing reaches the record until TransferDataFromWindow has parsed
 * the numeric fields.
 */
#include "velrix/pages/testdlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/richtext.h"

namespace velrix {

// ------------------------------------------------------------ UserParamDlg

UserParamDlg::UserParamDlg(wxWindow* parent, const std::vector<UserParamStruct>& list, UserParamStruct& param,
                           int editedIndex)
    : wxDialog(parent, IDD, "User Parameter"), list_(list), param_(param), editedIndex_(editedIndex) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  // The controls start from param, but param itself changes only in TakeEntries, so Cancel leaves
  // it as it was.
  name_ = new wxTextCtrl(this, IDC_NAME, wxString::FromUTF8(param.name), wxDefaultPosition, wxSize(220, -1));
  fields->Add(name_, 1, wxEXPAND | wxALL, 3);
  fields->Add(new wxStaticText(this, wxID_ANY, "Value:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  value_ = new wxTextCtrl(this, IDC_VALUE, wxString::FromUTF8(param.value));
  fields->Add(value_, 1, wxEXPAND | wxALL, 3);
  top->Add(fields, 1, wxEXPAND | wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizerAndFit(top);
  // The handler does not call Skip, so the default OK handling, which would close the dialog, does
  // not run. With a refused entry the dialog therefore stays open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (TakeEntries()) EndModal(wxID_OK); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("UserParamDlg.htm"); }, wxID_HELP);
}

// Checks the name first and stores both texts together at the end, so a refused name changes
// nothing in param_. An empty value is accepted.
bool UserParamDlg::TakeEntries() {
  const std::string name = name_->GetValue().utf8_string();
  const std::string value = value_->GetValue().utf8_string();
  const wxString caption = PageString(kIdsUserParamCaption);
  if (name.empty()) {
    ShowPageMessage(PageMessageIcon::Warning, PageString(kIdsUserParamNameEmpty), caption);
    name_->SetFocus();
    return false;
  }
  // editedIndex_ is the row being edited, or -1 for a new parameter, which has no place in the
  // list yet.
  if (!IsUserParamNameFree(list_, name, editedIndex_)) {
    ShowPageMessage(PageMessageIcon::Warning, PageString(kIdsUserParamNameUsed), caption);
    name_->SetFocus();
    name_->SelectAll();
    return false;
  }
  param_.name = name;
  param_.value = value;
  return true;
}

// ------------------------------------------------------------ TestDlg

wxString FormatCreationDate(std::time_t date) {
  // Format uses the local time zone, so in a UTC zone with English names the value 0 prints as
  // Thursday, January 01, 1970 00:00:00.
  return wxDateTime(static_cast<time_t>(date)).Format("%A, %B %d, %Y %H:%M:%S");
}

TestDlg::TestDlg(wxWindow* parent, TestStruct* record)
    : DescriptionPage(parent, IDD, "Test", IDI_TAB, "TestDlg.htm"), record_(record), params_(record->userParams) {
  // The editor returns true when param holds accepted entries; on false the caller drops its param
  // and leaves list and table alone.
  editor_ = [](wxWindow* parent, const std::vector<UserParamStruct>& list, UserParamStruct& param, int index) {
    UserParamDlg dlg(parent, list, param, index);
    return dlg.ShowModal() == wxID_OK;
  };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  // The literal is split before the C because a hex escape takes every hex digit that follows, and
  // C would be read as part of \xB0.
  temperature_ = AddLabelledEdit(fields, IDC_TEMPERATURE, wxString::FromUTF8("Temperature (\xC2\xB0" "C):"));
  pressure_ = AddLabelledEdit(fields, IDC_PRESSURE, "Pressure (Pa):");
  position_ = AddLabelledEdit(fields, IDC_POSITION, "Sample Position:");
  fields->Add(new wxStaticText(this, wxID_ANY, "Serial Number:"), 0, wxALL, 3);
  serial_ = new wxStaticText(this, IDC_SERIAL, "");
  fields->Add(serial_, 1, wxEXPAND | wxALL, 3);
  fields->Add(new wxStaticText(this, wxID_ANY, "Creation Date:"), 0, wxALL, 3);
  date_ = new wxStaticText(this, IDC_DATE, "");
  fields->Add(date_, 1, wxEXPAND | wxALL, 3);
  top->Add(fields, 0, wxEXPAND | wxALL, 4);

  atmosphere_ = AddRichTextField(top, "Atmosphere:", IDC_TOOLBAR, IDC_ATMOSPHERE, 60, toolBar_);

  auto* paramsBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "User-Defined Parameters");
  list_ = new wxListCtrl(this, IDC_PARAMS, wxDefaultPosition, wxSize(260, 100), wxLC_REPORT | wxLC_SINGLE_SEL);
  paramsBox->Add(list_, 1, wxEXPAND | wxALL, 3);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, IDC_ADD, "Add..."), 0, wxEXPAND | wxBOTTOM, 3);
  edit_ = new wxButton(this, IDC_EDIT, "Edit...");
  buttons->Add(edit_, 0, wxEXPAND | wxBOTTOM, 3);
  remove_ = new wxButton(this, IDC_REMOVE, "Remove");
  buttons->Add(remove_, 0, wxEXPAND);
  paramsBox->Add(buttons, 0, wxALL, 3);
  top->Add(paramsBox, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_REMOVE);
  // Activating a row, by double click or Enter, does the same as the Edit button.
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEdit(); });
  // Skip passes the event on, so other handlers of the selection still see it.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });

  // Runs after the controls exist, since it writes to them without checking.
  TransferDataToWindow();
  AttachRichToolBar(*toolBar_, *atmosphere_);
  // AssignImageList hands the image list to the control, which deletes it, so it must not be
  // deleted here. The rows refer to its one picture as image 0.
  auto* images = new wxImageList(16, 16, true, 1);
  images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
}

// The fields are loaded from the record but the table from params_. A repeated call therefore
// discards typed text and keeps parameters that were added, edited or removed.
bool TestDlg::TransferDataToWindow() {
  temperature_->ChangeValue(ExchangeText(record_->temperature));
  pressure_->ChangeValue(ExchangeText(record_->pressure));
  position_->ChangeValue(wxString::Format("%d", record_->samplePosition));
  date_->SetLabel(FormatCreationDate(record_->creationDate));
  serial_->SetLabel(wxString::FromUTF8(record_->serialNumber));
  // Columns are added once. The minimum of 100 keeps them visible when the control has no useful
  // size yet, giving 80 and 20; a width of 260 gives 208 and 52.
  if (list_->GetColumnCount() == 0) {
    const int width = std::max(list_->GetClientSize().x, 100);
    list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, width * 4 / 5);
    list_->AppendColumn(wxString::FromUTF8("Value (\xC2\xB0)"), wxLIST_FORMAT_LEFT, width / 5);
  }
  // The rows show the working list, which is what the page saves.
  list_->DeleteAllItems();
  for (size_t i = 0; i < params_.size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::FromUTF8(params_[i].name), 0);
    list_->SetItem(row, 1, wxString::FromUTF8(params_[i].value));
  }
  LoadRichText(*atmosphere_, record_->atmosphere);
  UpdateButtons();
  return true;
}

// Returns -1 when no row is selected. The list allows a single selection, so the first match is
// the only one.
long TestDlg::SelectedRow() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// Edit and Remove need a target row, so this has to run after changes to the selection or the row
// count.
void TestDlg::UpdateButtons() {
  const bool selected = !params_.empty() && SelectedRow() >= 0;
  edit_->Enable(selected);
  remove_->Enable(selected);
}

void TestDlg::OnAdd() {
  UserParamStruct param;
  // The param is a local object, so a cancelled dialog leaves no trace in the list.
  if (!editor_(this, params_, param, -1)) return;
  params_.push_back(param);
  // The row count is the index of the new last element: with three rows present, the parameter
  // becomes params_[3] and row 3.
  const long row = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(param.name), 0);
  list_->SetItem(row, 1, wxString::FromUTF8(param.value));
  UpdateButtons();
}

void TestDlg::OnEdit() {
  const long row = SelectedRow();
  // OnEdit also runs on activation, independent of the button state, so the row is checked before
  // it is used as an index.
  if (row < 0 || static_cast<size_t>(row) >= params_.size()) return;
  // The editor gets a copy, and the list entry is replaced after acceptance.
  UserParamStruct param = params_[static_cast<size_t>(row)];
  if (!editor_(this, params_, param, static_cast<int>(row))) return;
  params_[static_cast<size_t>(row)] = param;
  list_->SetItem(row, 0, wxString::FromUTF8(param.name));
  list_->SetItem(row, 1, wxString::FromUTF8(param.value));
}

void TestDlg::OnRemove() {
  const long row = SelectedRow();
  if (row >= 0 && static_cast<size_t>(row) < params_.size()) {
    // Both erasures must happen together. Removing row 1 of three moves the old row 2 to position
    // 1 in params_ and in the table alike.
    params_.erase(params_.begin() + row);
    list_->DeleteItem(row);
  }
  UpdateButtons();
}

// All three numbers are parsed before the first assignment, so one bad field leaves the whole
// record unchanged. Serial number and creation date are display texts and are not written back.
bool TestDlg::TransferDataFromWindow() {
  double temperature = 0.0, pressure = 0.0;
  int32_t position = 0;
  if (!ExchangeDouble(temperature_, temperature) || !ExchangeDouble(pressure_, pressure) ||
      !ExchangeUnsigned(position_, position))
    return false;
  std::string atmosphere;
  atmosphere_->GetText(atmosphere);
  record_->atmosphere = atmosphere;
  record_->temperature = temperature;
  record_->pressure = pressure;
  record_->samplePosition = position;
  // Additions, edits and removals in the table reach the record here.
  record_->userParams = params_;
  return true;
}

// The page writes through this pointer when it saves, so the record must outlive the page.
DescriptionPage* GetEditPage(TestStruct& record, wxWindow* parent) { return new TestDlg(parent, &record); }

}  // namespace velrix
