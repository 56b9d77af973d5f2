// The driver manager's windows: the Assign Instrument Drivers dialog over
// every resource the instrument libraries find, the Select Driver dialog
// that picks a plug-in by hand, the Instrument Driver Properties dialog,
// the combo boxes of assigned instruments and channels, and the sheet that
// edits one device's stored settings.
#pragma once

#include <wx/dialog.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/drivers.h"

class wxButton;
class wxCheckBox;
class wxImageList;
class wxItemContainer;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTreeCtrl;
class wxTreeEvent;
class wxTreeItemId;
class wxMouseEvent;

// Control ids of the dialogs.
enum DriverDialogIds {
  kIdSelectDriverList = 625,
  kIdSelectDriverProperties = 626,
  kIdSelectDriverShowAll = 627,
  kIdSelectDriverName = 628,
  kIdSelectDriverDescription = 629,
  kIdSelectDriverFolder = 630,
  kIdAssignTree = 631,
  kIdAssignAssign = 600,
  kIdAssignManual = 601,
  kIdAssignUnassign = 602,
  kIdAssignClearAll = 603,
  kIdAssignProperties = 604,
  kIdAssignHelp = 57670,
  kIdDetailsName = 662,
  kIdDetailsManufacturer = 652,
  kIdDetailsInterfaceVersion = 654,
  kIdDetailsDriverVersion = 657,
};

// Item values of the resource tree that are no resources.
enum AssignTreeValues {
  kTreeVisaRoot = -2,
  kTreeSerialGroup = -3,
  kTreeGpibGroup = -4,
  kTreeGpibInterface = -5,
  kTreeNIRoot = -8,
  kTreeHandelRoot = -9,
  kTreeNIMXRoot = -10,
};

// State images of the tree and the list: 1 no driver, 2 a driver.
enum DriverStateImages { kStateNoDriver = 1, kStateDriver = 2 };

// The description of one driver; changes nothing.
class DriverPropertiesDlg : public wxDialog {
public:
  DriverPropertiesDlg(const DeviceDriverInfoStruct& driver, wxWindow* parent);
};

// "GPIB, Serial/Parallel Port": the names of the interface bits present.
std::string FormatInterfaces(int interfaces);

// Picks, by hand, the plug-in driver of one resource from the driver
// folder's plug-ins that support the resource's interface.
class SelectDriverDlg : public wxDialog {
public:
  SelectDriverDlg(const std::string& driverFolder, DeviceDriverInfoStruct& assignment, wxWindow* parent);

  // The rows, as listed (for tests and the properties button).
  const std::vector<DeviceDriverInfoStruct>& Found() const { return found_; }
  int CheckedRow() const;
  void CheckRow(int row);  // as a click on the row's box
  void SetShowAll(bool on);
  bool TransferDataFromWindow() override;

private:
  void Fill(const std::string* wanted);
  void UpdateButtons();
  void ShowProperties(int row);
  void OnItemChecked(wxListEvent& event);
  void OnItemUnchecked(wxListEvent& event);

  std::string folder_;
  DeviceDriverInfoStruct& assignment_;
  std::vector<DeviceDriverInfoStruct> found_;
  wxListCtrl* list_ = nullptr;
  wxCheckBox* showAll_ = nullptr;
  wxButton* properties_ = nullptr;
  bool filling_ = false;
};

// The driver manager's main window: every resource the instrument
// libraries find, with its assignment, on a working copy of the list.
class AssignDriversDlg : public wxDialog {
public:
  AssignDriversDlg(const std::string& driverFolder, std::vector<DeviceDriverInfoStruct>& list, wxWindow* parent);
  ~AssignDriversDlg() override;

  bool TransferDataFromWindow() override;

  // For tests and the handlers: the working list and its tree.
  const std::vector<DeviceDriverInfoStruct>& Working() const { return working_; }
  wxTreeCtrl* Tree() const { return tree_; }
  // The tree item of a working-list record (invalid when none).
  wxTreeItemId FindResourceItem(int index) const;
  // The record index of the selected item when it is a resource, else -1.
  int SelectedResource() const;
  void Assign();
  void Unassign();
  void Manual();
  void ClearAll();
  void ShowProperties();
  void ToggleState(const wxTreeItemId& item);
  void RefreshSelection();

private:
  struct AddContext;
  void BuildTree();
  static bool AddVisaResource(const DeviceInfoStruct& info, void* user);
  static bool AddGpibInterface(const DeviceInfoStruct& info, void* user);
  void ShowAssigned(const wxTreeItemId& item, int index);
  bool Identify(int index);
  void OnTreeLeftDown(wxMouseEvent& event);
  void OnTreeActivated(wxTreeEvent& event);

  std::string folder_;
  std::vector<DeviceDriverInfoStruct>& list_;
  std::vector<DeviceDriverInfoStruct> working_;
  wxTreeCtrl* tree_ = nullptr;
  wxImageList* images_ = nullptr;
  wxImageList* states_ = nullptr;
  wxStaticText* details_[4] = {};
  wxButton* assign_ = nullptr;
  wxButton* unassign_ = nullptr;
  wxButton* manual_ = nullptr;
  wxButton* properties_ = nullptr;
};

// Runs the Assign Instrument Drivers dialog on list; true when closed with
// OK (list then holds the assigned records; the caller stores them).
bool RunDeviceDriverManager(wxWindow* parent, const char* driverFolder, std::vector<DeviceDriverInfoStruct>& list);

// Fill box with the assigned instruments offering an input (output)
// capability of that name, item data the list index, selecting the one on
// selectedResource (else the first).
void LoadInstrIn(const std::vector<DeviceDriverInfoStruct>& list, wxItemContainer& box, const char* capability,
                 const char* selectedResource);
void LoadInstrOut(const std::vector<DeviceDriverInfoStruct>& list, wxItemContainer& box, const char* capability,
                  const char* selectedResource);
// Fill box with the channels of the first such capability of entry index,
// "Channel %d", item data the channel number.
void LoadChsIn(const std::vector<DeviceDriverInfoStruct>& list, int index, wxItemContainer& box,
               const char* capability, int selectedChannel);
void LoadChsOut(const std::vector<DeviceDriverInfoStruct>& list, int index, wxItemContainer& box,
                const char* capability, int selectedChannel);

// Edits the stored settings of one device on its own page in a sheet;
// true when the sheet was closed with OK and the settings were stored.
bool EditInstrProps(wxWindow* parent, const IODevInfoStruct& device, const char* listKey, const char* caption,
                    const char* pageArg);
// Whether the device has a settings page for EditInstrProps to show: its
// driver loads, the device is made and it offers a page (made and dropped
// again under parent, out of sight).
bool HasInstrProps(wxWindow* parent, const IODevInfoStruct& device, const char* listKey);
// Shows a device's edit page alone in a sheet titled caption; on OK the
// device stores its settings. False when it has no page or on Cancel.
bool RunDevicePageSheet(wxWindow* parent, BaseEventDevice& device, const IODevInfoStruct& info, const char* caption,
                        const char* pageArg);
// How RunDevicePageSheet shows its sheet: ShowModal unless a test installs
// another runner. Answers the previous one.
using PageSheetRunner = std::function<int(wxPropertySheetDialog&)>;
PageSheetRunner SetPageSheetRunner(PageSheetRunner run);

// Opens a driver's help topic.
void RunInstrHelp(const char* topic);

// The tree's images (0 VISA, 1 serial, 2 GPIB, 3 NI, 4 board, 5 XIA, 6
// detector electronics) and the state images (0 unused, 1 empty box, 2
// ticked box), drawn at 16 x 16.
wxImageList* MakeDriverTreeImages();
wxImageList* MakeDriverStateImages();
