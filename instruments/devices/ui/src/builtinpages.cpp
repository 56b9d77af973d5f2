// The settings pages of the NI-DAQ, NI-DAQmx and Handel channel devices.
#include "devices/ui/builtinpages.h"
#include "devices/ui/driverdlgs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numbers.h"

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>

namespace {

// Lets the user edit the settings of Handel, NI-DAQ and NI-DAQmx channel devices. A page keeps a
// working copy of its device's settings: TransferDataToWindow reloads it and fills the controls,
// handlers change it where one choice affects another, and TransferDataFromWindow checks the
// fields and writes it back, so a refused or cancelled page leaves the device alone. Number fields
// in use go through DevicePage::ReadNumber, which reports the first bad one.
// CreateBuiltInDevicePage picks the page by the device's class and kind, and a static object
// registers it as the page factory.
wxString Number(double v) { return wxString::FromUTF8(platform::FormatG(v, 6)); }

wxString U8(const std::string& s) { return wxString::FromUTF8(s); }

// One labelled row of a grid.
template <class C>
C* Row(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, C* control, wxStaticText** labelOut = nullptr) {
  auto* text = new wxStaticText(parent, wxID_ANY, label);
  if (labelOut) *labelOut = text;
  grid->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(control, 1, wxEXPAND | wxALL, 3);
  return control;
}

wxFlexGridSizer* Grid() {
  auto* g = new wxFlexGridSizer(2, wxSize(6, 2));
  g->AddGrowableCol(1, 1);
  return g;
}

wxTextCtrl* Edit(wxWindow* parent, int id) { return new wxTextCtrl(parent, id, wxEmptyString); }

// Reads back the number Append stored in the entry's client data. With nothing selected the
// caller's fallback is returned, so an empty list can keep the value already held.
int SelectedData(wxChoice* c, int fallback) {
  int i = c->GetSelection();
  if (i == wxNOT_FOUND) return fallback;
  return static_cast<int>(reinterpret_cast<intptr_t>(c->GetClientData(static_cast<unsigned>(i))));
}

// The number itself travels in the untyped client-data pointer, by way of intptr_t; nothing is
// allocated and the control frees nothing.
void Append(wxChoice* c, const wxString& text, int data) {
  c->Append(text, reinterpret_cast<void*>(static_cast<intptr_t>(data)));
}

// Selects the first entry carrying data; false when none does.
bool SelectData(wxChoice* c, int data) {
  for (unsigned i = 0; i < c->GetCount(); ++i)
    if (static_cast<int>(reinterpret_cast<intptr_t>(c->GetClientData(i))) == data) {
      c->SetSelection(static_cast<int>(i));
      return true;
    }
  return false;
}

}  // namespace

// --- DevicePage -----------------------------------------------------------------

DevicePage::DevicePage(wxWindow* parent, const wxString& title, const wxString& helpTopic)
    : wxPanel(parent, wxID_ANY), title_(title), helpTopic_(helpTopic) {
  SetName(title);
  // A sheet's Help reaches the page shown as this command.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
}

void DevicePage::OnHelp() const {
  if (!helpTopic_.empty()) RunInstrHelp(helpTopic_.utf8_string().c_str());
}

// Records the error, moves the focus to the control, shows the text and answers false, so that a
// check can end with "return Refuse(...)" and the sheet stays open.
bool DevicePage::Refuse(wxWindow* control, const wxString& text) {
  lastError_ = text;
  if (control) control->SetFocus();
  ShowError(text);
  return false;
}

void DevicePage::ShowError(const wxString& text) { wxMessageBox(text, title_, wxOK | wxICON_ERROR, this); }

// value is written on success alone, so a refused field leaves the caller's number as it was. Both
// ends of the range are allowed: with the limits 0 and 100 of the baseline cut, 100 passes and
// 100.5 is refused.
bool DevicePage::ReadNumber(wxTextCtrl* edit, double lo, double hi, double& value) {
  double v = 0;
  // "nan" parses, and no range check would refuse it.
  if (!platform::ParseDouble(edit->GetValue().utf8_string(), v) || !std::isfinite(v))
    return Refuse(edit, "Please enter a number.");
  if (v < lo || v > hi)
    return Refuse(edit, wxString::Format("Please enter a number between %s and %s.", Number(lo), Number(hi)));
  value = v;
  return true;
}

// --- HandelEDSModulePage ------------------------------------------------------------

HandelEDSModulePage::HandelEDSModulePage(wxWindow* parent, HandelModuleEventDev& device)
    : DevicePage(parent, "Handel EDS Module", "Handel_EDS_Module.htm"), device_(device), copy_(device.Settings()) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* preampBox = new wxStaticBoxSizer(wxVERTICAL, this, "Preamplifier Settings");
  wxWindow* pb = preampBox->GetStaticBox();
  auto* pg = Grid();
  preampType_ = Row(pb, pg, "Preamp Type:", new wxChoice(pb, IDC_HANDEL_PREAMP_TYPE));
  // The label is kept because TransferDataToWindow rewords it for the preamplifier type.
  resetTime_ = Row(pb, pg, wxString::FromUTF8("Reset Time (µsec.):"), Edit(pb, IDC_HANDEL_RESET_TIME), &timeLabel_);
  timeLabel_->SetId(IDC_HANDEL_TIME_LABEL);
  gain_ = Row(pb, pg, "Gain (mV/keV):", Edit(pb, IDC_HANDEL_GAIN));
  polarity_ = Row(pb, pg, "Polarity:", new wxChoice(pb, IDC_HANDEL_POLARITY));
  preampBox->Add(pg, 0, wxEXPAND);
  top->Add(preampBox, 0, wxEXPAND | wxALL, 5);

  auto* fileBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Firmware Settings");
  wxWindow* fb = fileBox->GetStaticBox();
  fileBox->Add(new wxStaticText(fb, wxID_ANY, "File:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  file_ = new wxTextCtrl(fb, IDC_HANDEL_FILE, wxEmptyString);
  file_->SetMaxLength(254);
  fileBox->Add(file_, 1, wxEXPAND | wxALL, 3);
  auto* browse = new wxButton(fb, IDC_HANDEL_BROWSE, "Browse...");
  fileBox->Add(browse, 0, wxALL, 3);
  top->Add(fileBox, 0, wxEXPAND | wxALL, 5);

  auto* moduleBox = new wxStaticBoxSizer(wxVERTICAL, this, "Module Settings");
  wxWindow* mb = moduleBox->GetStaticBox();
  auto* mg = Grid();
  peaking_ = Row(mb, mg, wxString::FromUTF8("Peaking Time (µsec.):"), Edit(mb, IDC_HANDEL_PEAKING));
  trigger_ = Row(mb, mg, "Trigger Threshold (cps):", Edit(mb, IDC_HANDEL_TRIGGER));
  module_ = Row(mb, mg, "Module Type:", new wxChoice(mb, IDC_HANDEL_MODULE));
  // The positions are the stored moduleType: 0 for Saturn, 1 for DXP-2X.
  module_->Append("Saturn");
  module_->Append("DXP-2X");
  gap_ = Row(mb, mg, wxString::FromUTF8("Gap Time (µsec.):"), Edit(mb, IDC_HANDEL_GAP));
  baselineCut_ = Row(mb, mg, "Baseline Cut (%):", Edit(mb, IDC_HANDEL_BASELINE_CUT));
  baselineLength_ = Row(mb, mg, "Baseline Length:", new wxChoice(mb, IDC_HANDEL_BASELINE_LENGTH));
  energyThreshold_ = Row(mb, mg, "Energy Threshold (eV):", Edit(mb, IDC_HANDEL_ENERGY_THRESHOLD));
  moduleBox->Add(mg, 0, wxEXPAND);
  top->Add(moduleBox, 0, wxEXPAND | wxALL, 5);
  SetSizerAndFit(top);

  browse->Bind(wxEVT_BUTTON, &HandelEDSModulePage::OnBrowse, this);
}

bool HandelEDSModulePage::TransferDataToWindow() {
  copy_ = device_.Settings();
  // The fixed lists are filled at the first transfer; without this test a second one would append
  // the entries again.
  if (preampType_->IsEmpty()) {
    preampType_->Append("Reset");
    preampType_->Append("RC Feedback");
    polarity_->Append("Positive");
    polarity_->Append("Negative");
    // Powers of two from 16 (p = 4) to 1024 (p = 10), carried as data so that the length itself is
    // stored and not its position in the list.
    for (int p = 4; p <= 10; ++p) Append(baselineLength_, wxString::Format("%d", 1 << p), 1 << p);
  }
  preampType_->SetSelection(copy_.preampType == 0 ? 0 : 1);
  // The label follows the stored type, not the combo's selection.
  timeLabel_->SetLabel(wxString::FromUTF8(copy_.preampType == 0 ? "Reset Time (µsec.):" : "Decay Time (µsec.):"));
  polarity_->SetSelection(copy_.positivePolarity ? 0 : 1);
  file_->ChangeValue(U8(copy_.firmwareFile));
  // A stored length outside the list shows as the first entry, 16, and OK then stores 16.
  if (!SelectData(baselineLength_, copy_.baselineLength)) baselineLength_->SetSelection(0);
  resetTime_->ChangeValue(Number(copy_.resetTime));
  gain_->ChangeValue(Number(copy_.preampGain));
  peaking_->ChangeValue(Number(copy_.peakingTime));
  trigger_->ChangeValue(Number(copy_.triggerThreshold));
  module_->SetSelection(copy_.moduleType == 0 ? 0 : 1);
  gap_->ChangeValue(Number(copy_.gapTime));
  baselineCut_->ChangeValue(Number(copy_.baselineCut));
  energyThreshold_->ChangeValue(Number(copy_.energyThreshold));
  Layout();
  return true;
}

bool HandelEDSModulePage::TransferDataFromWindow() {
  // Edits go into a local copy, so a refusal halfway leaves copy_ and the device unchanged. The
  // chain of reads stops at the first refused field, so the user sees one message at a time.
  HandelSettings s = copy_;
  if (!ReadNumber(resetTime_, 0, 1000, s.resetTime) || !ReadNumber(baselineCut_, 0, 100, s.baselineCut) ||
      !ReadNumber(energyThreshold_, 0, 1000000, s.energyThreshold) || !ReadNumber(gain_, 0.01, 1000, s.preampGain) ||
      !ReadNumber(gap_, 0, 1000, s.gapTime))
    return false;
  s.moduleType = module_->GetSelection() == 1 ? 1 : 0;
  if (!ReadNumber(peaking_, 0, 1000000, s.peakingTime) || !ReadNumber(trigger_, 0, 10000, s.triggerThreshold))
    return false;
  s.baselineLength = SelectedData(baselineLength_, 16);
  // The edit's own limit counts characters while this one counts UTF-8 bytes, of which a non-ASCII
  // character takes more than one.
  s.firmwareFile = file_->GetValue().utf8_string().substr(0, 254);
  s.positivePolarity = polarity_->GetSelection() == 0;
  s.preampType = preampType_->GetSelection() == 1 ? 1 : 0;
  copy_ = s;
  device_.Settings() = s;
  return true;
}

void HandelEDSModulePage::OnBrowse(wxCommandEvent&) {
  wxFileDialog dialog(this, "Handel Firmware File", wxEmptyString, file_->GetValue(),
                      "Handel Firmware Files (*.fdd)|*.fdd|All Files (*.*)|*", wxFD_OPEN);
  // The path goes into the field; the device gets it with the other settings in
  // TransferDataFromWindow. Cancel keeps the old text.
  if (dialog.ShowModal() == wxID_OK) file_->ChangeValue(dialog.GetPath());
}

// --- StrainGaugeControls -------------------------------------------------------------

void StrainGaugeControls::Build(DevicePage* owner, wxSizer* top, NIStrainSettings* s) {
  // The settings are not owned. Both channel pages pass the strain part of their own copy_, which
  // is assigned to but stays the same object, so the pointer remains valid for the page's life.
  page = owner;
  settings = s;
  auto* sbox = new wxStaticBoxSizer(wxVERTICAL, owner, "Strain Gauge Settings");
  wxWindow* sb = sbox->GetStaticBox();
  auto* sg = Grid();
  bridge = Row(sb, sg, "Bridge:", new wxChoice(sb, IDC_NI_BRIDGE));
  excitation = Row(sb, sg, "Excitation (V):", Edit(sb, IDC_NI_EXCITATION));
  gaugeR = Row(sb, sg, "Gauge R (Ohms):", Edit(sb, IDC_NI_GAUGE_R));
  leadR = Row(sb, sg, "Lead R (Ohms):", Edit(sb, IDC_NI_LEAD_R));
  gaugeFactor = Row(sb, sg, "Gauge Factor:", Edit(sb, IDC_NI_GAUGE_FACTOR));
  poisson = Row(sb, sg, "Poissons Ratio:", Edit(sb, IDC_NI_POISSON));
  sbox->Add(sg, 0, wxEXPAND);
  top->Add(sbox, 0, wxEXPAND | wxALL, 5);
  bridge->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateBridge(); });
}

// Expects the settings to be reloaded already, as the pages do by assigning copy_ first. The
// closing UpdateBridge writes the shown bridge back, so a stored type outside the list becomes the
// first entry, and it sets which edits are enabled.
void StrainGaugeControls::Load() {
  bridge->Clear();
  for (int b : {NIBridgeQuarter3Wire, NIBridgeHalf, NIBridgeFull}) Append(bridge, kNIBridgeNames[b], b);
  if (!SelectData(bridge, settings->bridgeType)) bridge->SetSelection(0);
  gaugeR->ChangeValue(Number(settings->gaugeResistance));
  leadR->ChangeValue(Number(settings->leadResistance));
  poisson->ChangeValue(Number(settings->poissonRatio));
  gaugeFactor->ChangeValue(Number(settings->gaugeFactor));
  excitation->ChangeValue(Number(settings->excitation));
  UpdateBridge();
}

// Stores the bridge type at once. Save does not touch it; it reaches the device because the pages
// save a copy of the struct changed here.
void StrainGaugeControls::UpdateBridge() {
  settings->bridgeType = SelectedData(bridge, settings->bridgeType);
  const int b = settings->bridgeType;
  // The enabled state also tells Save which edits must hold a number. Type 3 enables all three,
  // type 5 the Poisson ratio alone.
  gaugeR->Enable(b < 4);
  leadR->Enable(b < 4);
  poisson->Enable(b == 3 || b == 5 || b == 6);
}

// Fills s field by field, so after a refusal it may be partly changed; both pages pass a local
// copy that they then drop. Gauge factor and excitation start at 0.001, which rules out zero and
// negative values.
bool StrainGaugeControls::Save(NIStrainSettings& s) {
  if (!page->ReadNumber(gaugeFactor, 0.001, 1000, s.gaugeFactor) ||
      !page->ReadNumber(excitation, 0.001, 1000000, s.excitation))
    return false;
  // No range for these, but text in an edit the bridge uses that is no
  // number is refused rather than read as 0, which would silently zero a
  // term of the strain conversion. An edit the bridge leaves disabled keeps
  // the stored value unless it holds a number.
  const double any = std::numeric_limits<double>::max();
  for (auto [edit, value] : {std::pair{gaugeR, &s.gaugeResistance}, std::pair{leadR, &s.leadResistance},
                             std::pair{poisson, &s.poissonRatio}}) {
    if (edit->IsEnabled()) {
      if (!page->ReadNumber(edit, -any, any, *value)) return false;
    } else {
      double v = 0;
      if (platform::ParseDouble(edit->GetValue().utf8_string(), v) && std::isfinite(v)) *value = v;
    }
  }
  return true;
}

// --- NIChannelPage (NI-DAQ) ------------------------------------------------------------------

NIChannelPage::NIChannelPage(wxWindow* parent, NIBoardEventDev& device, bool strain)
    : DevicePage(parent,
                 wxString::Format(strain ? "%s Strain Channel %d" : "%s Channel %d",
                                  U8(GetNIInstrName(device.Board().GetDeviceType())), device.GetChannel()),
                 strain ? "Analogue_Strain_In.htm" : "Analogue_Voltage_In.htm"),
      device_(device),
      strain_(strain),
      copy_(device.Settings()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Instrument Settings");
  group_ = box->GetStaticBox();
  group_->SetId(IDC_NI_SETTINGS_GROUP);
  auto* g = Grid();
  accessory_ = Row(group_, g, "Accessory:", new wxChoice(group_, IDC_NI_ACCESSORY));
  bipolar_ = new wxCheckBox(group_, IDC_NI_BIPOLAR, "Use Bipolar Ranges");
  g->Add(bipolar_, 0, wxALL, 3);
  // Fills the second column beside the check box, so that the next label starts a new row.
  g->AddSpacer(0);
  mode_ = Row(group_, g, "Channel Mode:", new wxChoice(group_, IDC_NI_CHANNEL_MODE));
  box->Add(g, 0, wxEXPAND);
  top->Add(box, 0, wxEXPAND | wxALL, 5);
  auto* rg = Grid();
  gain_ = Row(this, rg, "Gain:", new wxChoice(this, IDC_NI_GAIN));
  maxVoltage_ = Row(this, rg, "Maximum Voltage:", new wxStaticText(this, IDC_NI_MAX_VOLTAGE, wxEmptyString));
  range_ = Row(this, rg, "Selected Range:", new wxStaticText(this, IDC_NI_RANGE, wxEmptyString));
  top->Add(rg, 0, wxEXPAND | wxALL, 5);
  if (strain_) gauge_.Build(this, top, &copy_.strain);
  SetSizerAndFit(top);
  // Accessory, mode and polarity affect one another's controls and the gain list, so they share
  // one handler; a new gain changes the range text alone.
  accessory_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TakeChoices(); });
  mode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TakeChoices(); });
  bipolar_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { TakeChoices(); });
  gain_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshRange(); });
}

bool NIChannelPage::TransferDataToWindow() {
  copy_ = device_.Settings();
  accessory_->Clear();
  accessory_->Append("None");
  accessory_->Append("SC-2345");
  accessory_->SetSelection(copy_.accessoryType == 1 ? 1 : 0);
  if (!device_.Board().GetProps().perChannelSettings)
    group_->SetLabel("Instrument Settings (same for all channels)");
  // Cleared first so that nothing from an earlier transfer is left, and filled before TakeChoices,
  // which builds the gain list from it.
  caps_.ClearCaps();
  GetNIDeviceCapability(device_.Board().GetDeviceType(), caps_);
  // The user can choose the polarity when the board has gains for both; a board without unipolar
  // gains is forced to bipolar.
  polarityChoice_ = !caps_.bipolarGains.empty() && !caps_.unipolarGains.empty();
  bipolarForced_ = caps_.unipolarGains.empty();
  bipolar_->SetValue(copy_.bipolar);
  int mode = 0;
  // A board with both wirings keeps the stored mode, one with differential inputs alone gets 0,
  // and one with single-ended inputs alone has the mode clamped to 1 or 2, so a stored 0 becomes
  // 1.
  if (caps_.differentialChannels > 0) mode = caps_.singleEndedChannels > 0 ? copy_.channelMode : 0;
  else if (caps_.singleEndedChannels > 0) mode = std::clamp(copy_.channelMode, 1, 2);
  mode_->Clear();
  const char* names[] = {"Differential", "Referenced Single-Ended", "Non-Referenced Single-Ended"};
  // Bit m of channelModes admits mode m: a mask of 5 lists Differential and Non-Referenced
  // Single-Ended.
  for (int m = 0; m < 3; ++m)
    if (caps_.channelModes & (1 << m)) Append(mode_, names[m], m);
  if (!SelectData(mode_, mode) && !mode_->IsEmpty()) mode_->SetSelection(0);
  if (strain_) gauge_.Load();
  TakeChoices();
  Layout();
  return true;
}

// Validity is asked for the wiring now in copy_, so the answer can change when the user picks
// another mode.
bool NIChannelPage::ChannelValid() const {
  return caps_.ValidChannel(device_.GetChannel(), copy_.channelMode == AIDifferential);
}

void NIChannelPage::TakeChoices() {
  copy_.accessoryType = accessory_->GetSelection() == 1 ? 1 : 0;
  if (copy_.accessoryType == 0) {
    copy_.channelMode = SelectedData(mode_, 0);
    mode_->Enable(mode_->GetCount() > 1);
  } else {
    // The SC-2345 carrier wires its inputs non-referenced single-ended.
    copy_.channelMode = AINonReferencedSingleEnded;
    mode_->Disable();
  }
  copy_.bipolar = bipolarForced_ || bipolar_->GetValue();
  bipolar_->Enable(polarityChoice_);
  bipolar_->SetValue(copy_.bipolar);
  SelectData(mode_, copy_.channelMode);
  // Read before the list is cleared below, so the user's gain survives the rebuild. At the first
  // call the list is empty and the stored gain is kept.
  copy_.gain = static_cast<int16_t>(SelectedData(gain_, copy_.gain));
  copy_.maxVoltage = copy_.bipolar ? caps_.bipolarRange : caps_.unipolarRange;
  maxVoltage_->SetLabel(Number(copy_.maxVoltage) + " V");
  gain_->Clear();
  for (int code : copy_.bipolar ? caps_.bipolarGains : caps_.unipolarGains)
    Append(gain_, Number(NIDeviceCapabilityStruct::GetGain(code)), code);
  // A code the new polarity lacks falls back to the first entry. copy_.gain is not updated here;
  // TransferDataFromWindow reads the list again.
  if (!SelectData(gain_, copy_.gain) && !gain_->IsEmpty()) gain_->SetSelection(0);
  gain_->Enable(ChannelValid());
  RefreshRange();
}

void NIChannelPage::RefreshRange() {
  if (gain_->GetSelection() == wxNOT_FOUND) {
    range_->SetLabel(wxEmptyString);
    return;
  }
  const int code = SelectedData(gain_, 0);
  const double span = NIDeviceCapabilityStruct::GetRange(code, copy_.bipolar ? caps_.bipolarRange : caps_.unipolarRange);
  range_->SetLabel((copy_.bipolar ? wxString::FromUTF8("\xC2\xB1") : wxString()) + Number(span) + " V");
}

bool NIChannelPage::TransferDataFromWindow() {
  NIChannelSettings s = copy_;
  if (strain_ && !gauge_.Save(s.strain)) return false;
  // copy_.gain can lag behind the list, since the gain's own handler refreshes the range text
  // without storing the selection.
  if (gain_->GetSelection() != wxNOT_FOUND) s.gain = static_cast<int16_t>(SelectedData(gain_, s.gain));
  s.maxVoltage = s.bipolar ? caps_.bipolarRange : caps_.unipolarRange;
  // ChannelValid reads copy_, so the edits go there before the check; the device is written after
  // it.
  copy_ = s;
  if (!ChannelValid())
    return Refuse(mode_, "The channel number is invalid for this selection. Toggle the Use Differential Inputs "
                         "setting.");
  device_.Settings() = copy_;
  return true;
}

// --- NIMXChannelPage ------------------------------------------------------------------

NIMXChannelPage::NIMXChannelPage(wxWindow* parent, NIMXBoardEventDev& device, bool strain)
    : DevicePage(parent, wxString::Format("%s Channel %d", U8(device.GetDeviceStr()), device.GetChannel()),
                 strain ? "Analogue_Strain_In.htm" : "Analogue_Voltage_In.htm"),
      device_(device),
      strain_(strain),
      copy_(device.Settings()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Instrument Settings");
  group_ = box->GetStaticBox();
  group_->SetId(IDC_NI_SETTINGS_GROUP);
  auto* g = Grid();
  accessory_ = Row(group_, g, "Accessory:", new wxChoice(group_, IDC_NI_ACCESSORY));
  mode_ = Row(group_, g, "Channel Mode:", new wxChoice(group_, IDC_NI_CHANNEL_MODE));
  range_ = Row(group_, g, "Range:", new wxChoice(group_, IDC_NI_RANGE));
  box->Add(g, 0, wxEXPAND);
  top->Add(box, 0, wxEXPAND | wxALL, 5);
  if (strain_) gauge_.Build(this, top, &copy_.strain);
  SetSizerAndFit(top);
  accessory_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TakeChoices(); });
  // The range has no handler: TakeSelectedRange reads it before the list is rebuilt and again on
  // saving.
  mode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TakeChoices(); });
}

bool NIMXChannelPage::TransferDataToWindow() {
  copy_ = device_.Settings();
  accessory_->Clear();
  accessory_->Append("None");
  accessory_->Append("SC-2345");
  accessory_->SetSelection(copy_.accessoryType == 1 ? 1 : 0);
  if (!device_.Board().PerChannelSettings()) group_->SetLabel("Instrument Settings (same for all channels)");
  caps_.ClearCaps();
  device_.Board().GetNIDeviceCapability(caps_);
  mode_->Clear();
  const int channel = device_.GetChannel();
  // Tested before the channel is used as an index into inputTermConfigs. An invalid channel leaves
  // the mode list empty.
  if (caps_.ValidChannel(channel)) {
    const int32_t accepted = caps_.inputTermConfigs[static_cast<size_t>(channel)];
    const int32_t wanted = ChooseNIMXTermConfig(copy_.channelMode, accepted);
    // A terminal configuration has two constants here: the bit is tested in the channel's mask,
    // the value is what the settings store.
    struct Mode { const char* name; int32_t value, bit; } modes[] = {
        {"Referenced Single-Ended", DAQmx_Val_RSE, DAQmx_Val_Bit_TermCfg_RSE},
        {"Non-Referenced Single-Ended", DAQmx_Val_NRSE, DAQmx_Val_Bit_TermCfg_NRSE},
        {"Differential", DAQmx_Val_Diff, DAQmx_Val_Bit_TermCfg_Diff},
        {"Pseudo Differential", DAQmx_Val_PseudoDiff, DAQmx_Val_Bit_TermCfg_PseudoDIFF}};
    for (const auto& m : modes)
      if (accepted & m.bit) Append(mode_, m.name, m.value);
    if (!SelectData(mode_, wanted) && !mode_->IsEmpty()) mode_->SetSelection(0);
  }
  if (strain_) gauge_.Load();
  // Emptied before TakeChoices so that TakeSelectedRange finds no selection and keeps the range
  // just loaded; a selection left from before would overwrite it.
  range_->Clear();
  TakeChoices();
  Layout();
  return true;
}

// List positions equal positions in inputVoltageRanges, as TakeChoices appends them in order.
// Without a selection the range in copy_ stays.
void NIMXChannelPage::TakeSelectedRange() {
  int i = range_->GetSelection();
  if (i == wxNOT_FOUND || i >= static_cast<int>(caps_.inputVoltageRanges.size())) return;
  copy_.minRange = caps_.inputVoltageRanges[static_cast<size_t>(i)].minimum;
  copy_.maxRange = caps_.inputVoltageRanges[static_cast<size_t>(i)].maximum;
}

// Brings copy_ in line with the controls. The range list does not depend on the mode: it is
// rebuilt with the same entries, and the range in copy_ is selected again.
void NIMXChannelPage::TakeChoices() {
  copy_.accessoryType = accessory_->GetSelection() == 1 ? 1 : 0;
  if (copy_.accessoryType == 0) {
    copy_.channelMode = SelectedData(mode_, DAQmx_Val_Diff);
    mode_->Enable(mode_->GetCount() > 1);
  } else {
    // The SC-2345 carrier wires its inputs non-referenced single-ended.
    copy_.channelMode = DAQmx_Val_NRSE;
    mode_->Disable();
  }
  SelectData(mode_, copy_.channelMode);
  // Has to precede Clear, which drops the selection.
  TakeSelectedRange();
  range_->Clear();
  for (size_t i = 0; i < caps_.inputVoltageRanges.size(); ++i) {
    const auto& r = caps_.inputVoltageRanges[i];
    Append(range_, Number(r.minimum) + " to " + Number(r.maximum), static_cast<int>(i));
    // Exact comparison works for a range chosen here, since it was copied from this table. With
    // the ranges -10 to 10 and -5 to 5, a copy_ holding -5 and 5 selects the second row.
    if (r.minimum == copy_.minRange && r.maximum == copy_.maxRange) range_->SetSelection(static_cast<int>(i));
  }
  // A stored range the board does not list shows as the first one, which OK then stores.
  if (range_->GetSelection() == wxNOT_FOUND && !range_->IsEmpty()) range_->SetSelection(0);
  range_->Enable(caps_.ValidChannel(device_.GetChannel()));
}

bool NIMXChannelPage::TransferDataFromWindow() {
  NIMXChannelSettings s = copy_;
  if (strain_ && !gauge_.Save(s.strain)) return false;
  // TakeSelectedRange writes to copy_, so it has to follow this assignment; the other way round, s
  // would overwrite the range it took.
  copy_ = s;
  TakeSelectedRange();
  if (!caps_.ValidChannel(device_.GetChannel()))
    return Refuse(mode_, "The channel number is invalid for this selection. Toggle the Use Differential Inputs "
                         "setting.");
  device_.Settings() = copy_;
  return true;
}

// --- The factory of pages ----------------------------------------------------------------

DevicePage* CreateBuiltInDevicePage(wxWindow* parent, BaseEventDevice& device) {
  // The class tests come first because the static_casts rely on them. The page holds a reference
  // to the device, which must outlive it, while the parent window owns the page. A device of
  // another class, or an NI device of another kind, gets null.
  const DeviceClass* cls = device.GetRuntimeClass();
  if (cls->IsDerivedFrom(&HandelModuleEventDev::Class()))
    return new HandelEDSModulePage(parent, static_cast<HandelModuleEventDev&>(device));
  if (cls->IsDerivedFrom(&NIBoardEventDev::Class())) {
    auto& ni = static_cast<NIBoardEventDev&>(device);
    switch (ni.Settings().kind) {
      case NIKindVoltage: return new NIVoltagePage(parent, ni);
      case NIKindStrain: return new NIStrainPage(parent, ni);
      default: return nullptr;
    }
  }
  if (cls->IsDerivedFrom(&NIMXBoardEventDev::Class())) {
    auto& mx = static_cast<NIMXBoardEventDev&>(device);
    switch (mx.Settings().kind) {
      case NIKindVoltage: return new NIMXVoltagePage(parent, mx);
      case NIKindStrain: return new NIMXStrainPage(parent, mx);
      default: return nullptr;
    }
  }
  return nullptr;
}

namespace {
// The built-in devices find their pages here once this library is loaded.
struct RegisterPages {
  // Runs during static initialization, so registering needs no explicit call.
  RegisterPages() {
    SetBuiltInPageFactory([](wxWindow* parent, BaseEventDevice& device) -> wxWindow* {
      return CreateBuiltInDevicePage(parent, device);
    });
  }
  // Takes the factory back, so that no device is sent here for a page once this library's static
  // objects are gone.
  ~RegisterPages() { SetBuiltInPageFactory(nullptr); }
} g_registerPages;
}  // namespace
