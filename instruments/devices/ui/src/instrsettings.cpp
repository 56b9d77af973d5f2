// The Instrument Settings sheet: the serial resources' device files and the
// vendors' library paths.
#include "devices/ui/instrsettings.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "devices/ui/driverdlgs.h"
#include "devices/vendorlib.h"
#include "platform/registry.h"
#include "visa32/visa.h"

namespace fs = std::filesystem;

namespace {

// Resource numbers count from 1, while list rows and paths_ count from 0; the code below converts
// with n - 1 and row + 1.
std::string Resource(int n) { return "ASRL" + std::to_string(n) + "::INSTR"; }

constexpr const char* kPortsHint =
    "The list offers the serial ports, USB serial adapters and pseudo-terminals found now.";

std::string PortKey(int n) { return std::string(kVisaSettingsKey) + "\\" + Resource(n); }

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// Keeps the reason and tells the user when the page is on the screen.
void Tell(wxWindow* page, wxString& lastError, const wxString& text, const wxString& title, long style) {
  lastError = text;
  if (page->IsShownOnScreen()) wxMessageBox(text, title, wxOK | style, page);
}

}  // namespace

// Resource 1 gives /dev/ttyS0 and resource 9 gives /dev/ttyS8. Outside 1 to 9 the result is empty,
// which callers read as no default.
std::string DefaultSerialPath(int resource) {
  return resource >= 1 && resource <= 9 ? "/dev/ttyS" + std::to_string(resource - 1) : std::string();
}

std::vector<std::string> FindSerialDevices() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const char* folder : {"/dev", "/dev/pts", "/dev/serial/by-id"}) {
    // A folder that is missing or can't be read sets ec rather than throwing. The loop then ends
    // and the next folder is tried.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // rfind with position 0 can match only at the start of the name, so this is a prefix test.
      const bool serial = name.rfind("ttyS", 0) == 0 || name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
      // Only names made of digits count as pseudo-terminals, which leaves out /dev/pts/ptmx.
      const bool pseudo = std::string(folder) == "/dev/pts" && !name.empty() &&
                          std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (serial || pseudo || std::string(folder) == "/dev/serial/by-id") found.push_back(it->path().string());
    }
    ec.clear();
  }
  // Sorted as text, so /dev/ttyS10 comes before /dev/ttyS2.
  std::sort(found.begin(), found.end());
  return found;
}

// --- Serial Ports --------------------------------------------------------------

SerialPortsPage::SerialPortsPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Serial Ports") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "The device file each serial resource opens (for every user):"), 0,
           wxALL, 8);
  list_ = new wxListCtrl(this, kIdPortsList, wxDefaultPosition, FromDIP(wxSize(420, 220)),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->InsertColumn(0, "Resource", wxLIST_FORMAT_LEFT, FromDIP(120));
  list_->InsertColumn(1, "Device File", wxLIST_FORMAT_LEFT, FromDIP(280));
  // All rows are made here, resource n in row n - 1. ShowRow only fills in the second column and
  // relies on the row being there.
  for (int n = 1; n <= kSerialResources; ++n) list_->InsertItem(n - 1, Wx(Resource(n)));
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  path_ = new wxComboBox(this, kIdPortsPath, "", wxDefaultPosition, FromDIP(wxSize(260, -1)), 0, nullptr,
                         wxCB_DROPDOWN);
  // The devices are looked up once, when the page is built. A port plugged in later isn't offered,
  // but its path can be typed, as the field is editable.
  for (const std::string& device : FindSerialDevices()) path_->Append(Wx(device));
  row->Add(path_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* set = new wxButton(this, kIdPortsSet, "Set");
  auto* standard = new wxButton(this, kIdPortsDefault, "Default");
  row->Add(set, 0, wxRIGHT, 4);
  row->Add(standard, 0);
  top->Add(row, 0, wxEXPAND | wxALL, 8);
  // The line under the field explains the list until a resource has a
  // device file of its own; then it names the device file each such
  // resource opens. It keeps the size of the explanation.
  inUse_ = new wxStaticText(this, wxID_ANY, kPortsHint, wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
  inUse_->SetMinSize(inUse_->GetBestSize());
  top->Add(inUse_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    const int n = static_cast<int>(e.GetIndex()) + 1;
    // An empty entry in paths_ means that the resource has no device file of its own, so the field
    // offers the default, which is itself empty from resource 10 on.
    const std::string& set = paths_[static_cast<size_t>(n - 1)];
    path_->SetValue(Wx(set.empty() ? DefaultSerialPath(n) : set));
  });
  // Set and Default change only paths_ and the display. The settings are written in
  // TransferDataFromWindow, so Cancel drops the changes.
  set->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetPath(path_->GetValue().utf8_string()); });
  standard->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseDefault(); });
}

bool SerialPortsPage::TransferDataToWindow() {
  for (int n = 1; n <= kSerialResources; ++n) {
    auto key = platform::RegKey::Open(platform::Hive::LocalMachine, PortKey(n));
    // A missing key and a missing value both end up as the empty entry, that is, the default.
    auto stored = key.IsOpen() ? key.GetString("Device Path") : std::nullopt;
    paths_[static_cast<size_t>(n - 1)] = stored ? *stored : std::string();
    ShowRow(n - 1);
  }
  return true;
}

// Shows one of three forms: the resource's own path, with a note if the file is gone; the default,
// such as "/dev/ttyS1 (default)" for resource 2; or "(none)", for example for resource 12 without
// a path. It refreshes the line under the field as well, so callers need not.
void SerialPortsPage::ShowRow(int row) {
  const std::string& set = paths_[static_cast<size_t>(row)];
  const std::string standard = DefaultSerialPath(row + 1);
  // A device file that is gone (an instrument unplugged, a simulator
  // ended) says so: its resource must be pointed to the port anew.
  std::error_code ec;
  // With the error code, exists doesn't throw; a path that can't be examined counts as gone.
  const bool gone = !set.empty() && !fs::exists(set, ec);
  list_->SetItem(row, 1,
                 !set.empty()      ? Wx(set + (gone ? " (not present)" : ""))
                 : standard.empty() ? wxString("(none)")
                                    : Wx(standard + " (default)"));
  ShowInUse();
}

wxString SerialPortsPage::ShownPath(int resource) const { return list_->GetItemText(resource - 1, 1); }

wxString SerialPortsPage::InUseText() const { return inUse_->GetLabel(); }

void SerialPortsPage::ShowInUse() {
  // Which device file each resource with one of its own opens: the one the
  // driver last used, to tell the instrument's port among the others.
  wxString text;
  std::error_code ec;
  for (int n = 1; n <= kSerialResources; ++n) {
    const std::string& set = paths_[static_cast<size_t>(n - 1)];
    if (set.empty()) continue;
    text += Wx(Resource(n) + " opens " + set + (fs::exists(set, ec) ? "" : ", which is not present now")) + "\n";
  }
  // Trim removes the line break after the last entry, and the remaining ones become separators:
  // "In use: ASRL3::INSTR opens /dev/ttyUSB0; ASRL4::INSTR opens /dev/ttyUSB1".
  text.Trim();
  text.Replace("\n", "; ");
  const wxString shown = text.empty() ? wxString(kPortsHint) : "In use: " + text;
  // ShowRow comes here for each row while the page is being filled, so an unchanged text is left
  // alone.
  if (inUse_->GetLabel() == shown) return;
  inUse_->SetLabel(shown);
  inUse_->SetToolTip(shown);
}

// Gives the row, counted from 0, or -1 if none is selected.
int SerialPortsPage::Selected() const {
  return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// Takes the resource number, counted from 1. The list allows a single selection, so this replaces
// the former one.
void SerialPortsPage::Select(int resource) {
  list_->SetItemState(resource - 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Assigns the path to the selected resource, in memory only. It returns false and keeps the reason
// in lastError_ if no row is selected or the path is refused; whether the file exists isn't
// checked, ShowRow only marks it.
bool SerialPortsPage::SetPath(const std::string& path) {
  const int row = Selected();
  if (row < 0) {
    Tell(this, lastError_, "Choose the resource first.", "Serial Ports", wxICON_INFORMATION);
    return false;
  }
  // A device file is named by its full path: a relative name would depend
  // on the folder the program was started from.
  if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) {
    Tell(this, lastError_, "Give the device file's full path, for example /dev/ttyUSB0.", "Serial Ports",
         wxICON_EXCLAMATION);
    path_->SetFocus();
    return false;
  }
  lastError_.clear();
  // The default is kept as the empty entry, so /dev/ttyS0 for resource 1 leads to no stored value.
  // The same path for resource 2 is kept, since the default there is /dev/ttyS1.
  paths_[static_cast<size_t>(row)] = path == DefaultSerialPath(row + 1) ? std::string() : path;
  ShowRow(row);
  return true;
}

void SerialPortsPage::UseDefault() {
  const int row = Selected();
  if (row < 0) return;
  paths_[static_cast<size_t>(row)].clear();
  ShowRow(row);
  // Changing the entry sends no selection event, so the field has to be updated here too.
  path_->SetValue(Wx(DefaultSerialPath(row + 1)));
}

// Writes the differences between paths_ and the stored values. It stops at the first path that
// can't be stored, and the resources before it keep their new values.
bool SerialPortsPage::TransferDataFromWindow() {
  for (int n = 1; n <= kSerialResources; ++n) {
    const std::string& path = paths_[static_cast<size_t>(n - 1)];
    auto key = platform::RegKey::Open(platform::Hive::LocalMachine, PortKey(n));
    const auto stored = key.IsOpen() ? key.GetString("Device Path") : std::nullopt;
    // A missing value compares equal to an empty entry, so untouched resources cause no write to
    // the machine-wide settings.
    if (path == stored.value_or(std::string())) continue;
    // Going back to the default removes the value instead of storing an empty one.
    if (path.empty()) {
      platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(n)).DeleteValue("Device Path");
    } else if (!platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(n)).SetString("Device Path", path)) {
      Tell(this, lastError_, Wx("The device file of " + Resource(n) + " could not be stored."), "Serial Ports",
           wxICON_ERROR);
      return false;
    }
  }
  return true;
}

// --- Instrument Libraries ------------------------------------------------------

InstrumentLibrariesPage::InstrumentLibrariesPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Instrument Libraries") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY,
                            "The vendors' libraries the built-in drivers use (your settings). Leave a field empty\n"
                            "to look for the library in the system library folders."),
           0, wxALL, 8);
  auto* grid = new wxFlexGridSizer(3, wxSize(6, 4));
  grid->AddGrowableCol(1);
  // The position in this list ties everything together: the control ids, fields_, found_ and the
  // loops of the other methods use the same index, so the order must stay the same while the page
  // lives.
  const auto& libraries = InstrumentLibraries();
  for (size_t i = 0; i < libraries.size(); ++i) {
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::Format("%s:", libraries[i].title)), 0,
              wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(this, kIdLibraryFirst + static_cast<int>(i), "", wxDefaultPosition,
                                 FromDIP(wxSize(300, -1)));
    fields_.push_back(field);
    grid->Add(field, 1, wxEXPAND);
    auto* browse = new wxButton(this, kIdLibraryBrowseFirst + static_cast<int>(i), "Browse...");
    grid->Add(browse, 0);
    // The index is captured by value and fields_ is looked up at the click, so the handler is
    // unaffected by the vector growing in later passes.
    browse->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
      wxFileDialog dialog(this, "Instrument Library", "/usr/lib", "", "Shared libraries (*.so*)|*.so*|All files|*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      if (dialog.ShowModal() == wxID_OK) fields_[i]->SetValue(dialog.GetPath());
    });
    // The grid has three columns. The spacers on both sides put the result text under the field,
    // so each library takes two rows.
    grid->AddSpacer(0);
    auto* found = new wxStaticText(this, wxID_ANY, "");
    found_.push_back(found);
    grid->Add(found, 0);
    grid->AddSpacer(0);
  }
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
}

bool InstrumentLibrariesPage::TransferDataToWindow() {
  const auto& libraries = InstrumentLibraries();
  auto key = platform::RegKey::Open(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath());
  for (size_t i = 0; i < libraries.size(); ++i) {
    const auto value = key.IsOpen() ? key.GetString(libraries[i].windowsName) : std::nullopt;
    // ChangeValue sends no text event, unlike SetValue, so filling the page doesn't look like
    // typing.
    fields_[i]->ChangeValue(Wx(value.value_or(std::string())));
    // The label tells what the search finds now, which can be a library even though the field is
    // empty. It isn't updated while the user types.
    const fs::path path = FindVendorLibrary(libraries[i]);
    found_[i]->SetLabel(path.empty() ? wxString("Not found: its instruments are not offered.")
                                     : "In use: " + Wx(path.string()));
  }
  // The result texts differ in length from the empty labels the page was first laid out with.
  Layout();
  return true;
}

// Checks the fields without storing anything and stops at the first bad one, leaving the focus
// there. Empty fields pass, as they ask for the search in the system folders.
bool InstrumentLibrariesPage::Validate() {
  lastError_.clear();
  const auto& libraries = InstrumentLibraries();
  for (size_t i = 0; i < libraries.size(); ++i) {
    const std::string path = fields_[i]->GetValue().Strip(wxString::both).utf8_string();
    if (path.empty()) continue;
    std::error_code ec;
    // Libraries are loaded by their full path only, never through the
    // library search path.
    if (path.front() != '/' || !fs::is_regular_file(path, ec)) {
      Tell(this, lastError_,
           wxString::Format("The %s library \"%s\" is no file with a full path.", libraries[i].title, Wx(path)),
           "Instrument Libraries", wxICON_EXCLAMATION);
      fields_[i]->SetFocus();
      return false;
    }
  }
  return true;
}

bool InstrumentLibrariesPage::TransferDataFromWindow() {
  const auto& libraries = InstrumentLibraries();
  auto key = platform::RegKey::Create(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath());
  for (size_t i = 0; i < libraries.size(); ++i) {
    // Stripped just as in Validate, so the text that is stored is the text that was checked.
    const std::string path = fields_[i]->GetValue().Strip(wxString::both).utf8_string();
    // An empty field removes the value. If there is none, that already counts as success and
    // DeleteValue isn't called; otherwise its result decides.
    const bool ok = path.empty() ? (!key.HasValue(libraries[i].windowsName) || key.DeleteValue(libraries[i].windowsName))
                                 : key.SetString(libraries[i].windowsName, path);
    if (!ok) {
      Tell(this, lastError_, "The library settings could not be stored.", "Instrument Libraries", wxICON_ERROR);
      return false;
    }
  }
  return true;
}

// --- The sheet --------------------------------------------------------------------

bool RunInstrumentSettings(wxWindow* parent, void (*addPages)(wxBookCtrlBase&)) {
  wxPropertySheetDialog sheet(parent, wxID_ANY, "Instrument Settings");
  sheet.CreateButtons(wxOK | wxCANCEL | wxHELP);
  auto* ports = new SerialPortsPage(sheet.GetBookCtrl());
  auto* libraries = new InstrumentLibrariesPage(sheet.GetBookCtrl());
  sheet.GetBookCtrl()->AddPage(ports, ports->GetName(), true);
  sheet.GetBookCtrl()->AddPage(libraries, libraries->GetName(), false);
  // Both pages are filled here, before the sheet is laid out and shown.
  ports->TransferDataToWindow();
  libraries->TransferDataToWindow();
  // Optional: with a null pointer the sheet has just its two own pages. Pages added here go
  // through the same OK handling, which walks the whole book.
  if (addPages) addPages(*sheet.GetBookCtrl());
  sheet.Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunInstrHelp("Instrument_Settings_Dialogue.htm"); }, wxID_HELP);
  // Replaces the dialog's own OK handling, as the event isn't skipped. It works in two passes:
  // every page must pass Validate before the first one stores, so a bad library path keeps the
  // serial ports from being written too.
  sheet.Bind(wxEVT_BUTTON, [&sheet](wxCommandEvent&) {
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      if (!book->GetPage(i)->Validate()) {
        // Turns to the page that refused, so the user sees the field to correct; the sheet stays
        // open.
        book->SetSelection(i);
        return;
      }
    bool stored = true;
    // Stops at the first page that fails to store, and the sheet stays open. Pages before it have
    // already been written and are not rolled back.
    for (size_t i = 0; i < book->GetPageCount() && stored; ++i) stored = book->GetPage(i)->TransferDataFromWindow();
    if (stored) sheet.EndModal(wxID_OK);
  }, wxID_OK);
  sheet.LayoutDialog();
  return sheet.ShowModal() == wxID_OK;
}
