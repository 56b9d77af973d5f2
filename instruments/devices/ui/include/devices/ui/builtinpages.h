// The settings pages of the built-in back ends: plain panels that a
// property sheet hosts. Each edits a copy of its device's settings; the
// host loads the controls with TransferDataToWindow when the page is shown
// (and again when it becomes active) and writes them back with
// TransferDataFromWindow when the user confirms, which answers false (and
// keeps the offending control focused) when a value is refused. Writing the
// device's settings to the registry is left to the host.
#pragma once

#include "devices/handeldev.h"
#include "devices/nidaqdev.h"
#include "devices/nidaqmxdev.h"

#include <wx/panel.h>
#include <wx/string.h>

class wxCheckBox;
class wxChoice;
class wxSizer;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class BaseEventDevice;

// Control ids of the pages (the system's own).
enum DevicePageIds {
  IDC_HANDEL_PREAMP_TYPE = 656, IDC_HANDEL_RESET_TIME = 659, IDC_HANDEL_TIME_LABEL = 661,
  IDC_HANDEL_GAIN = 630, IDC_HANDEL_POLARITY = 663, IDC_HANDEL_FILE = 664, IDC_HANDEL_BROWSE = 665,
  IDC_HANDEL_PEAKING = 634, IDC_HANDEL_TRIGGER = 636, IDC_HANDEL_MODULE = 667, IDC_HANDEL_GAP = 633,
  IDC_HANDEL_BASELINE_CUT = 635, IDC_HANDEL_BASELINE_LENGTH = 666, IDC_HANDEL_ENERGY_THRESHOLD = 639,
  IDC_NI_SETTINGS_GROUP = 640, IDC_NI_ACCESSORY = 644, IDC_NI_CHANNEL_MODE = 634, IDC_NI_RANGE = 638,
  IDC_NI_BRIDGE = 642, IDC_NI_EXCITATION = 660, IDC_NI_GAUGE_R = 651, IDC_NI_LEAD_R = 655, IDC_NI_GAUGE_FACTOR = 653,
  IDC_NI_POISSON = 658, IDC_NI_GAIN = 630, IDC_NI_BIPOLAR = 632, IDC_NI_MAX_VOLTAGE = 636,
};

// A page of the sheet; refusals are reported through ShowError.
class DevicePage : public wxPanel {
 public:
  // helpTopic: the page's topic in the program's help ("" for none).
  DevicePage(wxWindow* parent, const wxString& title, const wxString& helpTopic = {});
  const wxString& GetTitle() const { return title_; }
  const wxString& HelpTopic() const { return helpTopic_; }
  // The sheet's Help: opens the page's topic (RunInstrHelp).
  void OnHelp() const;
  // The last refusal's text (empty when the last save went through).
  const wxString& GetLastError() const { return lastError_; }
  // A number from an edit within [lo, hi]; false (refused) otherwise.
  bool ReadNumber(wxTextCtrl* edit, double lo, double hi, double& value);

 protected:
  // Refuses: focuses the control, shows the text, returns false.
  bool Refuse(wxWindow* control, const wxString& text);
  // Shows a refusal; a message box unless a test replaces it.
  virtual void ShowError(const wxString& text);

 private:
  wxString title_;
  wxString helpTopic_;
  wxString lastError_;
};

// The "Handel EDS Module" page of a Handel detector channel.
class HandelEDSModulePage : public DevicePage {
 public:
  HandelEDSModulePage(wxWindow* parent, HandelModuleEventDev& device);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  const HandelSettings& WorkingCopy() const { return copy_; }

 private:
  void OnBrowse(wxCommandEvent&);

  HandelModuleEventDev& device_;
  HandelSettings copy_;
  wxChoice* preampType_;
  wxStaticText* timeLabel_;
  wxTextCtrl* resetTime_;
  wxTextCtrl* gain_;
  wxChoice* polarity_;
  wxTextCtrl* file_;
  wxTextCtrl* peaking_;
  wxTextCtrl* trigger_;
  wxChoice* module_;
  wxTextCtrl* gap_;
  wxTextCtrl* baselineCut_;
  wxChoice* baselineLength_;
  wxTextCtrl* energyThreshold_;
};

// The strain-gauge group of the NI channel pages: bridge, excitation, gauge
// and lead resistance, gauge factor and Poisson's ratio.
struct StrainGaugeControls {
  // Adds the group to the page's sizer; its bridge choice runs UpdateBridge.
  void Build(DevicePage* page, wxSizer* top, NIStrainSettings* settings);
  void Load();
  // The bridge type from the list; the edits that bridge uses enabled.
  void UpdateBridge();
  // Reads the edits into s: the gauge factor within 0.001..1000 and the
  // excitation within 0.001..1000000 (refused otherwise), the others as
  // numbers, 0 for text that is none.
  bool Save(NIStrainSettings& s);

  DevicePage* page = nullptr;
  NIStrainSettings* settings = nullptr;
  wxChoice* bridge = nullptr;
  wxTextCtrl* excitation = nullptr;
  wxTextCtrl* gaugeR = nullptr;
  wxTextCtrl* leadR = nullptr;
  wxTextCtrl* gaugeFactor = nullptr;
  wxTextCtrl* poisson = nullptr;
};

// The page of an NI-DAQmx voltage channel, and with the bridge settings,
// of a strain channel.
class NIMXChannelPage : public DevicePage {
 public:
  NIMXChannelPage(wxWindow* parent, NIMXBoardEventDev& device, bool strain);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  const NIMXChannelSettings& WorkingCopy() const { return copy_; }

 private:
  // Takes the accessory and mode chosen into the working copy and offers
  // the choices they leave.
  void TakeChoices();
  void TakeSelectedRange();

  NIMXBoardEventDev& device_;
  bool strain_;
  NIMXChannelSettings copy_;
  NIMXDeviceCapabilityStruct caps_;
  wxStaticBox* group_;
  wxChoice* accessory_;
  wxChoice* mode_;
  wxChoice* range_;
  StrainGaugeControls gauge_;
};

class NIMXVoltagePage : public NIMXChannelPage {
 public:
  NIMXVoltagePage(wxWindow* parent, NIMXBoardEventDev& device) : NIMXChannelPage(parent, device, false) {}
};
class NIMXStrainPage : public NIMXChannelPage {
 public:
  NIMXStrainPage(wxWindow* parent, NIMXBoardEventDev& device) : NIMXChannelPage(parent, device, true) {}
};

// The page of an NI-DAQ voltage channel, and with the bridge settings, of a
// strain channel: accessory, polarity, channel mode and gain, with the
// input span they give.
class NIChannelPage : public DevicePage {
 public:
  NIChannelPage(wxWindow* parent, NIBoardEventDev& device, bool strain);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  const NIChannelSettings& WorkingCopy() const { return copy_; }

 private:
  // Takes the accessory, mode and polarity chosen into the working copy and
  // offers the choices they leave.
  void TakeChoices();
  void RefreshRange();
  bool ChannelValid() const;

  NIBoardEventDev& device_;
  bool strain_;
  NIChannelSettings copy_;
  NIDeviceCapabilityStruct caps_;
  bool polarityChoice_ = false;
  bool bipolarForced_ = false;
  wxStaticBox* group_;
  wxChoice* accessory_;
  wxCheckBox* bipolar_;
  wxChoice* mode_;
  wxChoice* gain_;
  wxStaticText* maxVoltage_;
  wxStaticText* range_;
  StrainGaugeControls gauge_;
};

class NIVoltagePage : public NIChannelPage {
 public:
  NIVoltagePage(wxWindow* parent, NIBoardEventDev& device) : NIChannelPage(parent, device, false) {}
};
class NIStrainPage : public NIChannelPage {
 public:
  NIStrainPage(wxWindow* parent, NIBoardEventDev& device) : NIChannelPage(parent, device, true) {}
};

// The page that edits a built-in back end's device, or null: Handel
// channels, NI-DAQmx voltage and strain channels (temperature channels have
// none).
DevicePage* CreateBuiltInDevicePage(wxWindow* parent, BaseEventDevice& device);
