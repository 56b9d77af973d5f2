// The Select Driver and Instrument Driver Properties dialogs.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <ctime>
#include <filesystem>

#include "devices/ui/driverdlgs.h"

namespace {

// Builds two dialogs: one lists the driver plug-ins of a folder and assigns one to a device, the
// other shows a driver's record read-only. Fill scans the folder through EnumDeviceDrivers into
// found_, whose index is also the list row, so ShowProperties and TransferDataFromWindow go from
// row to record without a lookup. A check mark stands for the assignment, while the selection only
// feeds Properties. The check handlers keep at most one row checked, and assignment_ is written
// only in TransferDataFromWindow.
wxString Dev(int id) { return wxString::FromUTF8(LoadDevString(id)); }

// "%B %d, %Y" in the C locale, as the driver records were always shown.
std::string FormatDriverDate(std::time_t date) {
  // Zero counts as "no date" and leaves the field empty; formatted, it would show as a day around
  // the start of 1970.
  if (date == 0) return "";
  std::tm tm{};
  // The day is taken in the local time zone, so one record can show neighbouring days on machines
  // in different zones.
  localtime_r(&date, &tm);
  static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900: tm_mon 2, tm_mday 5 and tm_year 99 give "March 05,
  // 1999".
  std::snprintf(text, sizeof text, "%s %02d, %d", months[tm.tm_mon % 12], tm.tm_mday, tm.tm_year + 1900);
  return text;
}

}  // namespace

// The argument is a bit mask. Names are joined with ", " in the order of the table, bits without
// an entry are ignored, and a mask of zero gives an empty text.
std::string FormatInterfaces(int interfaces) {
  static const std::pair<int, int> names[] = {{InstrGPIB, 36},  {InstrSerial, 37}, {InstrGPIBVXI, 39}, {InstrVXI, 38},
                                              {InstrTCPIP, 40}, {InstrNIDAQ, 41},  {InstrHandel, 623}};
  std::string text;
  for (const auto& [bit, id] : names) {
    if (!(interfaces & bit)) continue;
    if (!text.empty()) text += ", ";
    text += LoadDevString(id);
  }
  return text;
}

// --- Instrument Driver Properties --------------------------------------------

DriverPropertiesDlg::DriverPropertiesDlg(const DeviceDriverInfoStruct& driver, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Instrument Driver Properties") {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
  grid->AddGrowableCol(1);
  // Adds one label and one value cell, so the order of the calls below is the order of the rows.
  // The id goes to the value text, which lets it be found from outside. A tall row gets a fixed
  // box and wrapped text.
  auto row = [&](const char* label, int id, const std::string& value, bool tall = false) {
    grid->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT),
              0, wxALIGN_RIGHT | (tall ? wxALIGN_TOP : wxALIGN_CENTER_VERTICAL));
    auto* text = new wxStaticText(this, id, wxString::FromUTF8(value), wxDefaultPosition,
                                  tall ? wxSize(FromDIP(240), FromDIP(70)) : wxDefaultSize);
    if (tall) text->Wrap(FromDIP(240));
    grid->Add(text, 1, wxEXPAND);
  };
  row("Instrument Name:", 641, driver.instrument);
  row("Instrument Manufacturer:", 647, driver.instrumentMaker);
  row("Driver Manufacturer:", 643, driver.driverMaker);
  row("Driver Version:", 645, driver.driverVersion);
  row("Driver Date:", 648, FormatDriverDate(driver.driverDate));
  row("Instrument Interface:", 646, FormatInterfaces(driver.interfaces));
  row("Auto-Identify:", 649, LoadDevString(driver.autoIdentify ? 34 : 35));
  row("Description:", 650, driver.driverDescription, true);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  auto* done = new wxButton(this, wxID_OK, "Done");
  done->SetDefault();
  top->Add(done, 0, wxALIGN_CENTER | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // Done is the only button, so Escape is mapped to its id and closes the dialog the same way.
  SetEscapeId(wxID_OK);
}

// --- Select Driver -----------------------------------------------------------

SelectDriverDlg::SelectDriverDlg(const std::string& driverFolder, DeviceDriverInfoStruct& assignment,
                                 wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select Driver"), folder_(driverFolder), assignment_(assignment) {
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, kIdSelectDriverName, wxString::Format("Name: %s", wxString::FromUTF8(assignment.resource))));
  left->Add(new wxStaticText(this, kIdSelectDriverDescription,
                             wxString::Format("Description: %s", wxString::FromUTF8(assignment.description))),
            0, wxBOTTOM, 6);
  list_ = new wxListCtrl(this, kIdSelectDriverList, wxDefaultPosition, FromDIP(wxSize(380, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  // CheckItem, IsItemChecked and the check events used below work only once check boxes are
  // enabled.
  list_->EnableCheckBoxes(true);
  list_->InsertColumn(0, Dev(14), wxLIST_FORMAT_LEFT, FromDIP(190));
  list_->InsertColumn(1, Dev(15), wxLIST_FORMAT_LEFT, FromDIP(95));
  list_->InsertColumn(2, Dev(16), wxLIST_FORMAT_LEFT, FromDIP(90));
  left->Add(list_, 1, wxEXPAND);
  // Where the plug-ins were looked for: an empty list then says where to
  // put a driver.
  left->Add(new wxStaticText(this, kIdSelectDriverFolder,
                             wxString::Format("Drivers from: %s", wxString::FromUTF8(driverFolder))),
            0, wxTOP, 6);

  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  right->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
  right->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 4);
  properties_ = new wxButton(this, kIdSelectDriverProperties, "Properties...");
  right->Add(properties_, 0, wxEXPAND);
  right->AddStretchSpacer();
  showAll_ = new wxCheckBox(this, kIdSelectDriverShowAll, "Show All");
  right->Add(showAll_);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(left, 1, wxEXPAND | wxALL, 8);
  top->Add(right, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);

  list_->Bind(wxEVT_LIST_ITEM_CHECKED, &SelectDriverDlg::OnItemChecked, this);
  list_->Bind(wxEVT_LIST_ITEM_UNCHECKED, &SelectDriverDlg::OnItemUnchecked, this);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { ShowProperties(static_cast<int>(e.GetIndex())); });
  properties_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Without a selection GetNextItem returns -1, which ShowProperties ignores.
    ShowProperties(static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)));
  });
  // A null name makes Fill carry over the driver that is checked at that moment.
  showAll_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Fill(nullptr); });

  // No row exists yet, so the first fill takes the driver to check from the assignment instead of
  // from the list.
  const std::string wanted = assignment.driverFile;
  Fill(&wanted);
}

int SelectDriverDlg::CheckedRow() const {
  for (int i = 0; i < list_->GetItemCount(); ++i)
    if (list_->IsItemChecked(i)) return i;
  return -1;
}

// Toggles the row rather than only setting it: a second call on the same row leaves no driver
// checked. Rows out of range are ignored.
void SelectDriverDlg::CheckRow(int row) {
  if (row < 0 || row >= list_->GetItemCount()) return;
  list_->CheckItem(row, !list_->IsItemChecked(row));
  // The list sends its events for a programmatic check too on some ports;
  // enforce the single check here as well.
  if (list_->IsItemChecked(row))
    for (int i = 0; i < list_->GetItemCount(); ++i)
      if (i != row && list_->IsItemChecked(i)) list_->CheckItem(i, false);
}

void SelectDriverDlg::SetShowAll(bool on) {
  // SetValue sends no checkbox event, so the list has to be filled again by hand.
  showAll_->SetValue(on);
  Fill(nullptr);
}

void SelectDriverDlg::OnItemChecked(wxListEvent& event) {
  if (filling_) return;
  // At most one row is checked: the newly checked one.
  const long row = event.GetIndex();
  // Check events raised by the loop return at once while filling_ is set.
  filling_ = true;
  for (int i = 0; i < list_->GetItemCount(); ++i)
    if (i != row && list_->IsItemChecked(i)) list_->CheckItem(i, false);
  filling_ = false;
}

// Nothing to correct here: no checked row is a valid state and means no driver.
void SelectDriverDlg::OnItemUnchecked(wxListEvent&) {}

namespace {
// Carries Fill's filter and output through the void pointer of the enumeration. It lives on Fill's
// stack, so it is valid only during that call.
struct FillScan {
  int kind;
  bool showAll;
  std::vector<DeviceDriverInfoStruct>* found;
};

// Returns true in each case so that the enumeration goes on past plug-ins that give no record or
// do not match.
bool FillOne(const DriverHandle& driver, const std::string& path, void* user) {
  auto* scan = static_cast<FillScan*>(user);
  DeviceDriverInfoStruct record;
  // The file name only: plug-ins are loaded from the driver folder.
  record.driverFile = std::filesystem::path(path).filename().string();
  if (!record.GetDriverInfo(driver)) return true;
  // One shared interface bit is enough. Show All brings in the auto-identifying drivers, but it
  // does not lift the interface test.
  if ((record.interfaces & scan->kind) && (scan->showAll || !record.autoIdentify)) scan->found->push_back(record);
  return true;
}

std::string FileNameOf(const std::string& file) { return std::filesystem::path(file).filename().string(); }
}  // namespace

void SelectDriverDlg::Fill(const std::string* wanted) {
  std::string name;
  if (wanted) {
    name = *wanted;
  } else if (int row = CheckedRow(); row >= 0) {
    // Must be read before the rows and found_ are cleared below.
    name = found_[row].driverFile;
  }
  filling_ = true;
  list_->DeleteAllItems();
  found_.clear();
  FillScan scan{GetInstrType(assignment_.resource.c_str()), showAll_->GetValue(), &found_};
  EnumDeviceDrivers(folder_.c_str(), FillOne, &scan);
  for (size_t i = 0; i < found_.size(); ++i) {
    const auto& r = found_[i];
    // Rows are appended in the order of found_; sorting the list would break the row-to-record
    // mapping.
    const long row = list_->InsertItem(static_cast<long>(i), wxString::FromUTF8(r.instrument));
    list_->SetItem(row, 1, wxString::FromUTF8(r.driverMaker));
    list_->SetItem(row, 2, wxString::FromUTF8(r.driverVersion));
    // Comparing bare file names lets an assignment stored with a full path match a record that
    // holds only the name.
    if (!name.empty() && FileNameOf(r.driverFile) == FileNameOf(name)) {
      list_->CheckItem(row, true);
      list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
  }
  filling_ = false;
  UpdateButtons();
}

void SelectDriverDlg::UpdateButtons() {
  properties_->Enable(list_->GetSelectedItemCount() > 0);
}

void SelectDriverDlg::ShowProperties(int row) {
  if (row < 0 || row >= static_cast<int>(found_.size())) return;
  DriverPropertiesDlg dlg(found_[row], this);
  dlg.ShowModal();
}

// Runs when OK is pressed. It never refuses: without a checked row the driver is cleared, which is
// how an assignment is removed.
bool SelectDriverDlg::TransferDataFromWindow() {
  const int row = CheckedRow();
  if (row < 0) {
    assignment_.ClearDriver();
    return true;
  }
  // The whole record is replaced by the driver's below, so the two fields that belong to the
  // device are saved first and put back afterwards.
  const std::string resource = assignment_.resource, description = assignment_.description;
  assignment_ = found_[row];
  assignment_.resource = resource;
  assignment_.description = description;
  assignment_.available = true;
  return true;
}
