// The instrument settings that no instrument's own page holds: which device
// file each serial VISA resource (ASRLn::INSTR) opens, and where the vendors'
// instrument libraries (NI-DAQ, NI-DAQmx, XIA Handel) are. Both are read each
// time a resource is opened or a library is looked for, so what the sheet
// stores applies to the next run without a restart.
#pragma once

#include <wx/panel.h>

class wxBookCtrlBase;
#include <wx/string.h>

#include <string>
#include <vector>

class wxButton;
class wxComboBox;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// Control ids of the pages.
enum InstrSettingsIds {
  kIdPortsList = 680,
  kIdPortsPath = 681,
  kIdPortsSet = 682,
  kIdPortsDefault = 683,
  kIdLibraryFirst = 690,  // one text field per library, in kInstrumentLibraries order
  kIdLibraryBrowseFirst = 695,
};

// The serial resources the serial VISA library serves.
inline constexpr int kSerialResources = 16;

// The device file a resource opens when none is set: the n-th of the first
// nine is the system's n-th serial port.
std::string DefaultSerialPath(int resource);
// The device files that look like serial ports on this machine: serial
// ports, USB serial adapters, and pseudo-terminals (a simulator's).
std::vector<std::string> FindSerialDevices();

// "Serial Ports": ASRL1 to ASRL16 with the device file each opens (machine
// settings, "Device Path" of the serial library's key).
class SerialPortsPage : public wxPanel {
public:
  explicit SerialPortsPage(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  // The path shown for a resource (1-based), as it will be stored.
  std::string PathOf(int resource) const { return paths_[static_cast<size_t>(resource - 1)]; }
  // Selects a resource's row (1-based) and sets or clears its device file,
  // as the Set and Default buttons do.
  void Select(int resource);
  bool SetPath(const std::string& path);
  void UseDefault();
  wxComboBox* PathField() const { return path_; }
  // Why the last Set or save was refused ("" when it went through).
  const wxString& LastError() const { return lastError_; }
  // The Device File column of a resource (1-based), and the line naming
  // the device file each resource with one of its own opens.
  wxString ShownPath(int resource) const;
  wxString InUseText() const;

private:
  void ShowRow(int row);
  void ShowInUse();
  int Selected() const;

  wxListCtrl* list_ = nullptr;
  wxComboBox* path_ = nullptr;
  wxStaticText* inUse_ = nullptr;
  wxString lastError_;
  // Per resource: the device file set ("" = the default).
  std::vector<std::string> paths_ = std::vector<std::string>(kSerialResources);
};

// "Instrument Libraries": the path of each vendor library (the user's
// settings); empty = looked for in the system library folders.
class InstrumentLibrariesPage : public wxPanel {
public:
  explicit InstrumentLibrariesPage(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool Validate() override;
  bool TransferDataFromWindow() override;
  wxTextCtrl* Field(size_t library) const { return fields_[library]; }
  const wxString& LastError() const { return lastError_; }

private:
  std::vector<wxTextCtrl*> fields_;
  std::vector<wxStaticText*> found_;
  wxString lastError_;
};

// Acquisition, Instrument Settings: both pages in a sheet, and after them
// the pages a caller adds (a module's own acquisition settings); OK checks
// every page and then stores them all.
bool RunInstrumentSettings(wxWindow* parent, void (*addPages)(wxBookCtrlBase&) = nullptr);
