// The Spectrometer page: which assigned instrument plays each role of the
// spectrometer, and whether the communication is logged.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "devices/ui/driverdlgs.h"
#include "harvest/devblocks.h"
#include "harvest/ui/acqwindows.h"
#include "kolmmfc/ui/docframework.h"

namespace {

// Lets the user pick an assigned instrument for each of four spectrometer roles and open that
// instrument's settings. One role number indexes the role table, the lists, the buttons, the
// loaded drivers and the name and channel tables, so their orders must agree. TransferDataToWindow
// fills the lists from the stored names, a pick reloads that role's driver and updates the
// buttons, and TransferDataFromWindow writes the result into the caller's SpectrometerStruct.
// SetupSpectrometer stores that struct only after OK, so Cancel leaves the stored settings alone.
constexpr int kIdsNotControlled = 4301;
struct RoleInfo {
  const char* group;
  // Selects which instruments the role's list offers. RoleDevices::Build asks for the same
  // strings, so the two places must change together.
  const char* capability;
  bool input;
  int listId;
  int buttonId;
  int captionId;
};
// In the order of SpectrometerPage::Role.
const RoleInfo kRoles[4] = {
    {"Source", "X-ray Source", false, kIdSpecSourceList, kIdSpecSourceProps, 4303},
    {"Enclosure", "XRF Enclosure", false, kIdSpecEnclosureList, kIdSpecEnclosureProps, 4304},
    {"MCA and Detector Electronics", "MCA Counts", true, kIdSpecMcaList, kIdSpecMcaProps, 4306},
    {"Sample Changer", "Sample Changer", false, kIdSpecChangerList, kIdSpecChangerProps, 4302},
};

// Returns the entry's position in drivers_, kept as client data, or -1 with no selection. "Not
// Controlled" carries 0, the same value as the first driver, so row 0 of a controlled role has to
// be ruled out by its row.
int ItemIndex(wxChoice* list) {
  const int sel = list->GetSelection();
  if (sel == wxNOT_FOUND) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(static_cast<unsigned>(sel))));
}

}  // namespace

SpectrometerPage::SpectrometerPage(wxWindow* parent, const std::vector<DeviceDriverInfoStruct>& drivers,
                                   SpectrometerStruct& spectrometer)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Spectrometer"),
      drivers_(drivers),
      spectrometer_(spectrometer) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // Shown in the order source, MCA, enclosure, changer.
  for (int role : {source, mca, enclosure, changer}) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, kRoles[role].group);
    lists_[role] = new wxChoice(box->GetStaticBox(), kRoles[role].listId, wxDefaultPosition, FromDIP(wxSize(240, -1)));
    buttons_[role] = new wxButton(box->GetStaticBox(), kRoles[role].buttonId, "Properties...");
    box->Add(lists_[role], 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    box->Add(buttons_[role], 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    lists_[role]->Bind(wxEVT_CHOICE, [this, role](wxCommandEvent&) { SelectionChanged(role); });
    buttons_[role]->Bind(wxEVT_BUTTON, [this, role](wxCommandEvent&) { ShowProperties(role); });
  }
  log_ = new wxCheckBox(this, kIdSpecLog, "Log Communications");
  top->Add(log_, 0, wxALL, 10);
  SetSizerAndFit(top);
  // HarvestSheet forwards its Help button to the page shown. Handling it here without Skip() keeps
  // the sheet from opening its general help.
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("Spectrometer_Dialogue.htm"); }, wxID_HELP);
}

SpectrometerPage::~SpectrometerPage() = default;

bool SpectrometerPage::TransferDataToWindow() {
  // The sheet calls this before it opens and again when the page is shown. Once the MCA list has
  // entries the lists are left as they are, so the user's picks survive a page change.
  if ((lists_[mca]->GetCount() == 0)) {
    const std::string* stored[4] = {&spectrometer_.sourceName, &spectrometer_.enclosureName, &spectrometer_.mcaName,
                                    &spectrometer_.changerName};
    for (int role : {source, enclosure, mca, changer}) {
      wxChoice* list = lists_[role];
      list->Clear();
      const bool controlled = role != mca;
      if (kRoles[role].input)
        LoadInstrIn(drivers_, *list, kRoles[role].capability, nullptr);
      else
        LoadInstrOut(drivers_, *list, kRoles[role].capability, nullptr);
      // LoadInstr empties the list: the "Not Controlled" entry goes first
      // again, and the stored instrument is chosen when it is listed.
      if (controlled) list->Insert(wxString::FromUTF8(LoadHarvestString(kIdsNotControlled)), 0, reinterpret_cast<void*>(0));
      // Without a match row 0 stays chosen: "Not Controlled" for a controlled role, the first
      // listed instrument for the MCA.
      int selected = 0;
      // Row 0 of a controlled role is skipped because its client data 0 would be taken for
      // drivers_[0].
      for (unsigned i = controlled ? 1 : 0; i < list->GetCount(); ++i) {
        const auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(list->GetClientData(i)));
        if (index < drivers_.size() && drivers_[index].resource == *stored[role]) {
          selected = static_cast<int>(i);
          break;
        }
      }
      if (list->GetCount() > 0) list->SetSelection(selected);
      // SetSelection sends no wxEVT_CHOICE, so the driver and buttons are brought up to date by
      // hand.
      SelectionChanged(role);
    }
  }
  log_->SetValue(spectrometer_.logComm);
  return true;
}

// Drops the role's previous driver before loading the new one, and keeps the handle while the
// choice stands.
void SpectrometerPage::SelectionChanged(int role) {
  libraries_[role].reset();
  loaded_[role] = false;
  const int sel = lists_[role]->GetSelection();
  const bool real = role == mca ? sel != wxNOT_FOUND : sel > 0;
  if (real) {
    const int index = ItemIndex(lists_[role]);
    if (index >= 0 && index < static_cast<int>(drivers_.size()))
      loaded_[role] = drivers_[static_cast<size_t>(index)].LoadDriver(libraries_[role]);
  }
  // The order matters: RoleDevice indexes drivers_ unchecked, and loaded_ is true only after a
  // valid index was found.
  hasPage_[role] = loaded_[role] && HasInstrProps(this, RoleDevice(role), kInstrumentList);
  for (int r = 0; r < 4; ++r) {
    const int s = lists_[r]->GetSelection();
    // A driver that could not be loaded, or a device without settings,
    // offers nothing to edit: its button cannot act and is off.
    buttons_[r]->Enable((r == mca ? s != wxNOT_FOUND : s > 0) && loaded_[r] && hasPage_[r]);
  }
}

IODevInfoStruct SpectrometerPage::RoleDevice(int role) const {
  // The MCA is the instrument's input device (the counts it reads), as the
  // run and the template sheets build it; the other roles are outputs.
  return IODevInfoStruct(drivers_[static_cast<size_t>(ItemIndex(lists_[role]))], kRoles[role].capability, 0,
                         role == mca ? 1 : 0);
}

void SpectrometerPage::ShowProperties(int role) {
  if (!loaded_[role] || lists_[role]->GetSelection() == wxNOT_FOUND) return;
  const int index = ItemIndex(lists_[role]);
  if (index < 0 || index >= static_cast<int>(drivers_.size())) return;
  std::string logPath;
  // Takes the check box as it stands now, so a change to logging applies before OK.
  const char* log = GetCommLogPath(logPath, log_->GetValue());
  EditInstrProps(this, RoleDevice(role), kInstrumentList, LoadHarvestString(kRoles[role].captionId).c_str(), log);
}

// Also runs when the user leaves the page. With drivers_[2] in row 1, choosing that row stores its
// resource and channel 0; "Not Controlled" in row 0 stores an empty name and channel -1. An empty
// MCA name is accepted here, and AcquireSpectrum then declines to start.
bool SpectrometerPage::TransferDataFromWindow() {
  std::string* names[4] = {&spectrometer_.sourceName, &spectrometer_.enclosureName, &spectrometer_.mcaName,
                           &spectrometer_.changerName};
  int* channels[4] = {&spectrometer_.sourceChannel, &spectrometer_.enclosureChannel, &spectrometer_.mcaChannel,
                      &spectrometer_.changerChannel};
  for (int role = 0; role < 4; ++role) {
    const int sel = lists_[role]->GetSelection();
    const int index = ItemIndex(lists_[role]);
    const bool chosen = (role == mca ? sel != wxNOT_FOUND : sel > 0) && index >= 0 &&
                        index < static_cast<int>(drivers_.size());
    *names[role] = chosen ? drivers_[static_cast<size_t>(index)].resource : std::string();
    *channels[role] = chosen ? 0 : -1;
  }
  spectrometer_.logComm = log_->GetValue();
  return true;
}
