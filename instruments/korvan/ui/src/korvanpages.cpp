// The settings pages of the spectrometer's MCA and detector, X-ray
// generator and enclosure devices.
#include "korvan/ui/korvanpages.h"

#include "platform/numbers.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

namespace korvan {
namespace {

// The accepted ranges; the devices clamp stored values into the same ones.
constexpr double kMinGainBalance = 0.95, kMaxGainBalance = 1.05;
// Both rise rates start above zero, so a zero or negative rate is refused. The ends themselves are
// accepted.
constexpr double kMinVoltageRise = 0.001, kMaxVoltageRise = 100.0;
constexpr double kMinCurrentRise = 0.00001, kMaxCurrentRise = 100.0;
// Unlike the rise rates, a delay of zero is a valid setting.
constexpr double kMinGasDelay = 0.0, kMaxGasDelay = 600.0;

// One text form serves both the edits and the limits named in a refusal, so a limit reads the way
// the user would type it.
wxString Number(double v) { return wxString::FromUTF8(platform::FormatG(v, 6)); }

// Two columns, 6 pixels apart with 2 between rows. Column index 1, the control, takes up the extra
// width while the labels keep theirs.
wxFlexGridSizer* Grid() {
  auto* g = new wxFlexGridSizer(2, wxSize(6, 2));
  g->AddGrowableCol(1, 1);
  return g;
}

// Hands the control back with its own type, so a constructor can create it, place it and store it
// in one expression. The control has to be created with the same parent that is passed here for
// its label.
template <class C>
C* Row(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, C* control) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(control, 1, wxEXPAND | wxALL, 3);
  return control;
}

// With nothing selected wxChoice answers -1, and the stored value is then kept. With a count of 3,
// selection 2 gives 2 and -1 gives the fallback.
int Selected(wxChoice* c, int count, int fallback) {
  const int i = c->GetSelection();
  return i >= 0 && i < count ? i : fallback;
}

}  // namespace

// --- KorvanPage ---------------------------------------------------------------

bool KorvanPage::ReadSetting(wxTextCtrl* edit, double lo, double hi, double& value) {
  // Works on a copy, so a refused text leaves the caller's value as it was.
  double v = value;
  if (!ReadNumber(edit, lo, hi, v)) return false;
  // The range test lets NaN through (every comparison with it is false).
  if (!std::isfinite(v))
    return Refuse(edit, wxString::Format("Please enter a number between %s and %s.", Number(lo), Number(hi)));
  value = v;
  return true;
}

// --- KorvanModulePage --------------------------------------------------------

KorvanModulePage::KorvanModulePage(wxWindow* parent, KorvanModuleEventDev& device)
    : KorvanPage(parent, "MCA and Detector", "Korvan_EDS_Module.htm"), device_(device) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* electronics = new wxStaticBoxSizer(wxVERTICAL, this, "Detector Electronics Settings");
  // Controls within a static box sizer are children of the box, not of the page. FindWindow on the
  // page searches nested children, so their ids are still found.
  wxWindow* eb = electronics->GetStaticBox();
  auto* eg = Grid();
  gain_ = Row(eb, eg, "Gain Ballance:", new wxTextCtrl(eb, IDC_KORVAN_GAIN_BALANCE, wxEmptyString));
  zeroPeak_ = Row(eb, eg, "Zero Peak Frequency (Hz):", new wxChoice(eb, IDC_KORVAN_ZERO_PEAK));
  electronics->Add(eg, 0, wxEXPAND);
  top->Add(electronics, 0, wxEXPAND | wxALL, 5);

  auto* coolingBox = new wxStaticBoxSizer(wxVERTICAL, this, "Detector Cooling Settings");
  wxWindow* cb = coolingBox->GetStaticBox();
  auto* cg = Grid();
  cooling_ = Row(cb, cg, "Cooling Mode:", new wxChoice(cb, IDC_KORVAN_COOLING));
  coolingBox->Add(cg, 0, wxEXPAND);
  top->Add(coolingBox, 0, wxEXPAND | wxALL, 5);
  SetSizerAndFit(top);
  // Loaded now: a sheet may take every page's values back, shown or not.
  TransferDataToWindow();
}

bool KorvanModulePage::TransferDataToWindow() {
  const auto& s = device_.settings;
  // Runs from the constructor and again whenever the page is loaded, so the list is emptied before
  // it is filled.
  zeroPeak_->Clear();
  for (int hz : kZeroPeakHz) zeroPeak_->Append(wxString::Format("%d", hz));
  // The setting is an index into the 16 frequencies, not a value in Hz. A stored -3 selects entry
  // 0 and a stored 20 selects entry 15.
  zeroPeak_->SetSelection(std::clamp(s.zeroPeak, 0, 15));
  cooling_->Clear();
  // The order of the entries is the stored value: 0 is off, 1 thermostat, 2 maximum. Reordering
  // them would change the meaning of saved settings.
  cooling_->Append("Off");
  cooling_->Append("Thermostat");
  cooling_->Append("Maximum");
  cooling_->SetSelection(std::clamp(s.cooling, 0, 2));
  // ChangeValue sets the text without sending a text event, so loading does not look like an edit
  // by the user.
  gain_->ChangeValue(Number(s.gainBalance));
  Layout();
  return true;
}

bool KorvanModulePage::TransferDataFromWindow() {
  // The edits are collected in a copy and assigned in one step at the end, so a refusal halfway
  // leaves the device untouched.
  auto s = device_.settings;
  if (!ReadSetting(gain_, kMinGainBalance, kMaxGainBalance, s.gainBalance)) return false;
  // The index shown is the index saved. A stored index that was clamped for display is therefore
  // replaced by the clamped one on the next accepted save.
  s.zeroPeak = Selected(zeroPeak_, 16, s.zeroPeak);
  s.cooling = Selected(cooling_, 3, s.cooling);
  device_.settings = s;
  return true;
}

// --- KorvanGeneratorPage -----------------------------------------------------

KorvanGeneratorPage::KorvanGeneratorPage(wxWindow* parent, KorvanGeneratorEventDev& device)
    : KorvanPage(parent, "X-ray Generator", "Korvan_Generator.htm"), device_(device) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* g = Grid();
  voltageRise_ = Row(this, g, "Voltage Rise Rate (kV/10s):", new wxTextCtrl(this, IDC_KORVAN_VOLTAGE_RISE, wxEmptyString));
  currentRise_ = Row(this, g, "Current Rise Rate (mA/10s):", new wxTextCtrl(this, IDC_KORVAN_CURRENT_RISE, wxEmptyString));
  top->Add(g, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // Loaded now: a sheet may take every page's values back, shown or not.
  TransferDataToWindow();
}

bool KorvanGeneratorPage::TransferDataToWindow() {
  voltageRise_->ChangeValue(Number(device_.rates.voltageRise));
  currentRise_->ChangeValue(Number(device_.rates.currentRise));
  Layout();
  return true;
}

bool KorvanGeneratorPage::TransferDataFromWindow() {
  auto r = device_.rates;
  // The voltage is read first, and a refusal there skips the current, so one save reports one
  // problem at most.
  if (!ReadSetting(voltageRise_, kMinVoltageRise, kMaxVoltageRise, r.voltageRise) ||
      !ReadSetting(currentRise_, kMinCurrentRise, kMaxCurrentRise, r.currentRise))
    return false;
  device_.rates = r;
  return true;
}

// --- KorvanEnclosurePage -----------------------------------------------------

KorvanEnclosurePage::KorvanEnclosurePage(wxWindow* parent, KorvanEnclosureEventDev& device)
    : KorvanPage(parent, "Enclosure", "Korvan_Enclosure.htm"), device_(device) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  gasOn_ = new wxCheckBox(this, IDC_KORVAN_GAS_ON, "Gas On: ");
  top->Add(gasOn_, 0, wxALL, 8);
  auto* g = Grid();
  gasDelay_ = Row(this, g, "Gas Delay (seconds):", new wxTextCtrl(this, IDC_KORVAN_GAS_DELAY, wxEmptyString));
  top->Add(g, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  // Loaded now: a sheet may take every page's values back, shown or not.
  TransferDataToWindow();
}

bool KorvanEnclosurePage::TransferDataToWindow() {
  gasOn_->SetValue(device_.gas.on);
  gasDelay_->ChangeValue(Number(device_.gas.delayS));
  Layout();
  return true;
}

bool KorvanEnclosurePage::TransferDataFromWindow() {
  auto gas = device_.gas;
  if (!ReadSetting(gasDelay_, kMinGasDelay, kMaxGasDelay, gas.delayS)) return false;
  // A check box cannot hold a bad value, so it is taken once the delay has been accepted. The
  // device still changes only in the assignment below.
  gas.on = gasOn_->GetValue();
  device_.gas = gas;
  return true;
}

// --- Factory -----------------------------------------------------------------

DevicePage* CreateKorvanPage(wxWindow* parent, BaseKorvanEventDev& device) {
  // A pointer cast gives null for another device type, so the tests fall through to the next one.
  // The page keeps a reference to the device, which must therefore outlive it.
  if (auto* mca = dynamic_cast<KorvanModuleEventDev*>(&device)) return new KorvanModulePage(parent, *mca);
  if (auto* generator = dynamic_cast<KorvanGeneratorEventDev*>(&device)) return new KorvanGeneratorPage(parent, *generator);
  if (auto* enclosure = dynamic_cast<KorvanEnclosureEventDev*>(&device)) return new KorvanEnclosurePage(parent, *enclosure);
  return nullptr;
}

void InstallKorvanPages() {
  // The factory's type names only wxWindow, so the host gets the page as a plain window and casts
  // it back to DevicePage.
  SetKorvanPageFactory([](wxWindow* parent, BaseKorvanEventDev& device) -> wxWindow* {
    return CreateKorvanPage(parent, device);
  });
}

}  // namespace korvan
