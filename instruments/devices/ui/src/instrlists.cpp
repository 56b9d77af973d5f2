// The combo boxes of assigned instruments and channels, the sheet that
// edits one device's stored settings, and the drivers' help.
#include <wx/bookctrl.h>
#include <wx/ctrlsub.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include "devices/ui/driverdlgs.h"
#include "devices/ui/builtinpages.h"
#include "kolmmfc/ui/docframework.h"

namespace {

// Counts every capability of that name: an instrument reporting it twice
// is listed twice.
struct CountScan {
  // Borrowed: the string must outlive the enumeration that this scan is handed to.
  const std::string* capability;
  int count = 0;
};
// Returns true on a match too, because the count needs the whole enumeration; ChannelsIn returns
// false at its first match instead.
bool CountIn(const InCaps& caps, void* user) {
  auto* scan = static_cast<CountScan*>(user);
  if (caps.name == *scan->capability) ++scan->count;
  return true;
}
bool CountOut(const OutCaps& caps, void* user) {
  auto* scan = static_cast<CountScan*>(user);
  if (caps.name == *scan->capability) ++scan->count;
  return true;
}

// Fills the box with one item per matching capability. Each item carries the index of its driver
// in the list as client data, because item and list positions drift apart: if driver 0 matches
// once, driver 1 doesn't load and driver 2 matches twice, the three items carry 0, 2 and 2.
void LoadInstr(const std::vector<DeviceDriverInfoStruct>& list, wxItemContainer& box, const char* capability,
               const char* selectedResource, bool inputs) {
  box.Clear();
  // A null capability becomes the empty name, as a std::string must not be built from a null
  // pointer.
  const std::string wanted = capability ? capability : "";
  int selected = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    DriverHandle driver;
    if (!list[i].LoadDriver(driver)) continue;
    CountScan scan{&wanted};
    if (inputs)
      list[i].EnumIns(driver, CountIn, &scan);
    else
      list[i].EnumOuts(driver, CountOut, &scan);
    for (int n = 0; n < scan.count; ++n) {
      // The client data is a number dressed as a pointer. It has to be cast back to an integer and
      // must never be dereferenced or deleted.
      const int item = box.Append(wxString::FromUTF8(list[i].instrument),
                                  reinterpret_cast<void*>(static_cast<intptr_t>(i)));
      // The first item of the wanted resource wins, so further items of the same instrument don't
      // move the selection. A null resource selects nothing here.
      if (selected < 0 && selectedResource && list[i].resource == selectedResource) selected = item;
    }
  }
  // Without a match the first item is selected; an empty box has nothing to select.
  if (!box.IsEmpty()) box.SetSelection(selected >= 0 ? selected : 0);
}

// Two kinds of number meet here: selectedChannel is a channel number as the driver reports it,
// selected is the item position in the box, -1 until that channel has been added.
struct ChannelScan {
  const std::string* capability;
  wxItemContainer* box;
  int selectedChannel;
  int selected = -1;
  bool done = false;
};

void AddChannel(ChannelScan& scan, int channel) {
  // The text resource supplies the format that the channel number is put into. The number also
  // goes along as client data, so a reader need not parse the text.
  const int item = scan.box->Append(wxString::Format(wxString::FromUTF8(LoadDevString(632)), channel),
                                    reinterpret_cast<void*>(static_cast<intptr_t>(channel)));
  if (channel == scan.selectedChannel && scan.selected < 0) scan.selected = item;
}

// Takes the channels of the first capability with the wanted name and returns false there, so the
// channels of a second one of that name are not added. Other names return true to go on.
bool ChannelsIn(const InCaps& caps, void* user) {
  auto* scan = static_cast<ChannelScan*>(user);
  if (caps.name != *scan->capability) return true;
  for (const InChannelCaps& c : caps.channels) AddChannel(*scan, c.channel);
  scan->done = true;
  return false;
}
bool ChannelsOut(const OutCaps& caps, void* user) {
  auto* scan = static_cast<ChannelScan*>(user);
  if (caps.name != *scan->capability) return true;
  for (const OutChannelCaps& c : caps.channels) AddChannel(*scan, c.channel);
  scan->done = true;
  return false;
}

// The index refers to the driver list, as LoadInstr stores it in the client data, and not to the
// position in the instrument box.
void LoadChs(const std::vector<DeviceDriverInfoStruct>& list, int index, wxItemContainer& box,
             const char* capability, int selectedChannel, bool inputs) {
  box.Clear();
  // The box is already cleared, so an index such as -1, for no instrument selected, leaves it
  // empty instead of showing the channels of the previous one.
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  DriverHandle driver;
  if (!list[index].LoadDriver(driver)) return;
  const std::string wanted = capability ? capability : "";
  ChannelScan scan{&wanted, &box, selectedChannel};
  if (inputs)
    list[index].EnumIns(driver, ChannelsIn, &scan);
  else
    list[index].EnumOuts(driver, ChannelsOut, &scan);
  // A channel that the instrument doesn't have falls back to the first item.
  if (!box.IsEmpty()) box.SetSelection(scan.selected >= 0 ? scan.selected : 0);
}

}  // namespace

void LoadInstrIn(const std::vector<DeviceDriverInfoStruct>& list, wxItemContainer& box, const char* capability,
                 const char* selectedResource) {
  LoadInstr(list, box, capability, selectedResource, true);
}
void LoadInstrOut(const std::vector<DeviceDriverInfoStruct>& list, wxItemContainer& box, const char* capability,
                  const char* selectedResource) {
  LoadInstr(list, box, capability, selectedResource, false);
}
void LoadChsIn(const std::vector<DeviceDriverInfoStruct>& list, int index, wxItemContainer& box,
               const char* capability, int selectedChannel) {
  LoadChs(list, index, box, capability, selectedChannel, true);
}
void LoadChsOut(const std::vector<DeviceDriverInfoStruct>& list, int index, wxItemContainer& box,
                const char* capability, int selectedChannel) {
  LoadChs(list, index, box, capability, selectedChannel, false);
}

namespace {

// The one runner shared by the sheets of this program. It starts empty, which makes RunPageSheet
// use ShowModal.
PageSheetRunner& SheetRunner() {
  static PageSheetRunner run;
  return run;
}

int RunPageSheet(wxPropertySheetDialog& sheet) { return SheetRunner() ? SheetRunner()(sheet) : sheet.ShowModal(); }

}  // namespace

// After the swap, run holds the former runner. The caller can pass that back later to restore it;
// passing an empty one returns to ShowModal.
PageSheetRunner SetPageSheetRunner(PageSheetRunner run) {
  std::swap(SheetRunner(), run);
  return run;
}

// Returns true only after the sheet was accepted and the device told to write its settings. The
// device is borrowed and must outlive the call, since its page is open on the sheet meanwhile.
bool RunDevicePageSheet(wxWindow* parent, BaseEventDevice& device, const IODevInfoStruct& info, const char* caption,
                        const char* pageArg) {
  wxPropertySheetDialog sheet(parent, wxID_ANY, wxString::FromUTF8(caption ? caption : ""));
  // A refused entry on the page keeps the sheet open.
  sheet.SetExtraStyle(sheet.GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  // The page is created as a child of the book control because AddPage expects that parent. From
  // then on the window tree owns it, and it goes with the sheet.
  wxWindow* page = device.CreateEditPage(sheet.GetBookCtrl(), pageArg, info);
  if (!page) return false;
  // Help opens the page's own topic; a page without one has no Help.
  auto* described = dynamic_cast<DevicePage*>(page);
  const bool help = described != nullptr && !described->HelpTopic().empty();
  sheet.CreateButtons(wxOK | wxCANCEL | (help ? wxHELP : 0));
  if (help) sheet.Bind(wxEVT_BUTTON, [described](wxCommandEvent&) { described->OnHelp(); }, wxID_HELP);
  sheet.GetBookCtrl()->AddPage(page, page->GetName(), true);
  sheet.LayoutDialog();
  // Any result but wxID_OK, from ShowModal or from a runner, returns before WriteINI.
  if (RunPageSheet(sheet) != wxID_OK) return false;
  device.WriteINI();
  return true;
}

// Builds a device just for the editing and drops it afterwards.
bool EditInstrProps(wxWindow* parent, const IODevInfoStruct& device, const char* listKey, const char* caption,
                    const char* pageArg) {
  // Declared before the device so that it is destroyed after it: locals go in reverse order, and
  // the device may still need its driver while it is being destroyed.
  DriverHandle driver;
  if (!device.driver.LoadDriver(driver)) return false;
  std::unique_ptr<BaseEventDevice> built(device.LoadDevice(listKey, driver, nullptr));
  if (!built) return false;
  return RunDevicePageSheet(parent, *built, device, caption, pageArg);
}

// Finds out whether the device has a page by creating one and looking at the result, so it costs a
// driver load and a device each time.
bool HasInstrProps(wxWindow* parent, const IODevInfoStruct& device, const char* listKey) {
  DriverHandle driver;
  if (!device.driver.LoadDriver(driver)) return false;
  std::unique_ptr<BaseEventDevice> built(device.LoadDevice(listKey, driver, nullptr));
  if (!built) return false;
  // A page needs a parent window. This hidden panel serves as one, so that nothing appears on the
  // screen.
  auto* holder = new wxPanel(parent);
  holder->Hide();
  const bool has = built->CreateEditPage(holder, nullptr, device) != nullptr;
  // Destroys the trial page along with the panel, while the device it was made for still exists.
  holder->Destroy();
  return has;
}

void RunInstrHelp(const char* topic) { RunHelp(wxString::FromUTF8(topic ? topic : "")); }
