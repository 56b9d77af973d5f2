// The settings pages of the spectrometer's three devices: plain panels that
// the device library's property sheet hosts (see devices/ui/builtinpages.h
// for the page protocol). Each loads its device's settings when shown and
// writes an edit back only when every value is accepted; a refused value
// keeps the offending control focused and reports why.
#pragma once

#include "korvan_devices.h"

#include "devices/ui/builtinpages.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace korvan {

// Control ids of the pages (the system's own).
enum KorvanPageIds {
  IDC_KORVAN_GAIN_BALANCE = 630, IDC_KORVAN_COOLING = 668, IDC_KORVAN_ZERO_PEAK = 669,
  IDC_KORVAN_VOLTAGE_RISE = 671, IDC_KORVAN_CURRENT_RISE = 672,
  IDC_KORVAN_GAS_DELAY = 673, IDC_KORVAN_GAS_ON = 674,
};

// What the three pages share: numbers are read within a range, and a value
// that is not a finite number ("nan", "inf") is refused as well, since the
// values end up in commands to the instrument.
class KorvanPage : public DevicePage {
 public:
  using DevicePage::DevicePage;

 protected:
  bool ReadSetting(wxTextCtrl* edit, double lo, double hi, double& value);
};

// "MCA and Detector": gain balance, zero-peak frequency and cooling mode.
class KorvanModulePage : public KorvanPage {
 public:
  KorvanModulePage(wxWindow* parent, KorvanModuleEventDev& device);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  KorvanModuleEventDev& device_;
  wxTextCtrl* gain_;
  wxChoice* zeroPeak_;
  wxChoice* cooling_;
};

// "X-ray Generator": the voltage and current rise rates.
class KorvanGeneratorPage : public KorvanPage {
 public:
  KorvanGeneratorPage(wxWindow* parent, KorvanGeneratorEventDev& device);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  KorvanGeneratorEventDev& device_;
  wxTextCtrl* voltageRise_;
  wxTextCtrl* currentRise_;
};

// "Enclosure": gas on and the settling delay after switching it on.
class KorvanEnclosurePage : public KorvanPage {
 public:
  KorvanEnclosurePage(wxWindow* parent, KorvanEnclosureEventDev& device);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  KorvanEnclosureEventDev& device_;
  wxCheckBox* gasOn_;
  wxTextCtrl* gasDelay_;
};

// The page of one of the three devices (null for any other).
DevicePage* CreateKorvanPage(wxWindow* parent, BaseKorvanEventDev& device);
// Makes the devices' CreateEditPage answer with these pages.
void InstallKorvanPages();

}  // namespace korvan
