// The Template page: the stored acquisition templates by name and the MCA
// settings of the chosen one. What the page saves is stored at once.
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "harvest/acqkeys.h"
#include "harvest/ui/acqwindows.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"

namespace {

constexpr int kIdsRunTime = 4309;
constexpr int kIdsLiveTime = 4310;
constexpr int kIdsRunTimeLabel = 4311;
constexpr int kIdsLiveTimeLabel = 4312;
// The largest MCA an EDS spectrum holds.
constexpr int kMaxBins = 65536;

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }

void SetField(wxTextCtrl* field, const std::string& text) {
  field->ChangeValue(wxString::FromUTF8(text));
  field->SelectAll();
}

}  // namespace

AcqTemplatePage::AcqTemplatePage(wxWindow* parent, const velrixeds::Spectrum& defaults, bool* quickDrift,
                                 bool quickDriftEnable, AcqSettings& settings, BaseEventDevice* mca,
                                 BaseEventDevice* source, BaseEventDevice* enclosure, BaseEventDevice* changer)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Template"),
      defaults_(defaults),
      quickDrift_(quickDrift),
      quickDriftEnable_(quickDriftEnable),
      settings_(settings),
      saved_(settings),
      devices_{mca, source, enclosure, changer} {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  names_ = new wxComboBox(this, kIdTplNames, "", wxDefaultPosition, FromDIP(wxSize(220, -1)), 0, nullptr,
                          wxCB_DROPDOWN);
  nameRow->Add(names_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* add = new wxButton(this, kIdTplAdd, "Add");
  auto* remove = new wxButton(this, kIdTplRemove, "Remove");
  nameRow->Add(add, 0, wxRIGHT, 4);
  nameRow->Add(remove, 0);
  top->Add(new wxStaticText(this, wxID_ANY, "Acquisition Template:"), 0, wxLEFT | wxTOP, 8);
  top->Add(nameRow, 0, wxEXPAND | wxALL, 8);

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Time Type:"), 0, wxALIGN_CENTER_VERTICAL);
  timeType_ = new wxChoice(this, kIdTplTimeType);
  grid->Add(timeType_, 1, wxEXPAND);
  timeLabel_ = new wxStaticText(this, kIdTplTimeLabel, Str(kIdsRunTimeLabel));
  grid->Add(timeLabel_, 0, wxALIGN_CENTER_VERTICAL);
  time_ = new wxTextCtrl(this, kIdTplTime);
  grid->Add(time_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Number of Channels:"), 0, wxALIGN_CENTER_VERTICAL);
  channels_ = new wxTextCtrl(this, kIdTplChannels);
  grid->Add(channels_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Maximum Energy (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  energy_ = new wxTextCtrl(this, kIdTplEnergy);
  grid->Add(energy_, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  quickDriftBox_ = new wxCheckBox(this, kIdTplQuickDrift, "Apply Spectrum to Quick Drift Corrections");
  top->Add(quickDriftBox_, 0, wxALL, 8);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("AcqTemplate_Dialogue.htm"); }, wxID_HELP);
  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); });
  names_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ChooseName(names_->GetSelection()); });
  names_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { NameTyped(names_->GetValue().utf8_string()); });
  timeType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowTimeLabel(); });
  channels_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    InstrumentCal mca;
    ReadMca(mca);
    if (mca.bins == 0) mca.bins = 1;
    ShowMca(mca);
    e.Skip();
  });
}

bool AcqTemplatePage::TransferDataToWindow() {
  quickDriftBox_->SetValue(quickDrift_ && *quickDrift_);
  quickDriftBox_->Enable(quickDriftEnable_);
  if ((timeType_->GetCount() == 0)) {
    timeType_->Append(Str(kIdsRunTime));
    timeType_->Append(Str(kIdsLiveTime));
    std::vector<std::string> names;
    GetTemplateList(names);
    for (const std::string& n : names) names_->Append(wxString::FromUTF8(n));
  }
  if (names_->GetCount() == 0) {
    // No stored template yet: the fields show the values a new one starts
    // from, so that Add stores them rather than empty fields.
    chosen_ = -1;
    ShowMca(settings_.mcaSettings);
    return true;
  }
  int index = names_->FindString(wxString::FromUTF8(settings_.name), true);
  if (index == wxNOT_FOUND) index = 0;
  chosen_ = index;
  names_->SetSelection(index);
  const std::string text = names_->GetString(static_cast<unsigned>(index)).utf8_string();
  if (text != settings_.name)
    Load(text);
  else
    ShowMca(settings_.mcaSettings);
  return true;
}

void AcqTemplatePage::ShowTimeLabel() {
  const int type = timeType_->GetSelection();
  timeLabel_->SetLabel(type == 0 ? Str(kIdsRunTimeLabel) : type == 1 ? Str(kIdsLiveTimeLabel) : wxString());
}

void AcqTemplatePage::ShowMca(const InstrumentCal& mca) {
  SetField(channels_, std::to_string(static_cast<unsigned>(mca.bins)));
  if (!(timeType_->GetCount() == 0)) timeType_->SetSelection(mca.timeType);
  SetField(time_, platform::FormatG(mca.time, 6));
  SetField(energy_, platform::FormatG(mca.energy, 6));
  ShowTimeLabel();
}

void AcqTemplatePage::ReadMca(InstrumentCal& mca) const {
  mca.energy = platform::Atof(energy_->GetValue().utf8_string());
  mca.bins = platform::Atoi(channels_->GetValue().utf8_string());
  mca.time = platform::Atof(time_->GetValue().utf8_string());
  mca.timeType = timeType_->GetSelection();
}

bool AcqTemplatePage::Validate() {
  // Values that would reach the instrument are checked before anything is
  // stored: a refused entry keeps the sheet open on its field.
  InstrumentCal mca;
  ReadMca(mca);
  auto refuse = [this](wxWindow* field, const wxString& text) {
    wxMessageBox(text, "Template", wxOK | wxICON_EXCLAMATION, this);
    field->SetFocus();
    return false;
  };
  if (chosen_ >= 0 && !IsValidTemplateName(names_->GetValue().utf8_string()))
    return refuse(names_, "Please enter a name for the template that names no folder.");
  if (!(mca.time > 0.0) || !std::isfinite(mca.time)) return refuse(time_, "The time must be above 0 seconds.");
  if (mca.bins < 1 || mca.bins > kMaxBins)
    return refuse(channels_, wxString::Format("The number of channels must be from 1 to %d.", kMaxBins));
  if (!(mca.energy > 0.0) || !std::isfinite(mca.energy))
    return refuse(energy_, "The maximum energy must be above 0 keV.");
  // A new name must not be taken by another stored template.
  if (chosen_ >= 0 && settings_.name != saved_.name) {
    std::vector<std::string> names;
    GetTemplateList(names);
    if (!IsNewTemplateName(names, settings_.name))
      return refuse(names_, wxString::Format("A template named %s exists already.", wxString::FromUTF8(settings_.name)));
  }
  return true;
}

bool AcqTemplatePage::TransferDataFromWindow() {
  if (quickDrift_) *quickDrift_ = quickDriftBox_->GetValue();
  Save();
  return true;
}

void AcqTemplatePage::Save() {
  ReadMca(settings_.mcaSettings);
  settings_.StoreDevs(devices_[0], devices_[1], devices_[2], devices_[3]);
  if (settings_ != saved_ && !settings_.name.empty() && IsValidTemplateName(settings_.name)) {
    // Written under the new name first: a failed write loses nothing.
    if (!settings_.WriteINITemplate(devices_[0], devices_[1], devices_[2], devices_[3])) return;
    if (saved_.name != settings_.name && !saved_.name.empty()) DeleteTemplate(saved_.name);
    saved_ = settings_;
  }
}

void AcqTemplatePage::Load(const std::string& name) {
  if (!name.empty()) {
    settings_.ReadINITemplate(name.c_str(), devices_[0], devices_[1], devices_[2], devices_[3]);
    settings_.LoadDevs(devices_[0], devices_[1], devices_[2], devices_[3]);
  } else {
    settings_.Clear(defaults_);
    settings_.name.clear();
  }
  saved_ = settings_;
  ShowMca(settings_.mcaSettings);
  // The sheet's other pages edit parts of the same template (its devices,
  // quick drift and description): they show the loaded one now, or OK
  // would store what they showed of the template before.
  if (auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent()))
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      if (wxWindow* page = book->GetPage(i); page && page != this) page->TransferDataToWindow();
}

void AcqTemplatePage::Add() {
  // A name typed into the field before Add names the new template: the
  // shown one keeps its stored name.
  std::string typed = names_->GetValue().Strip(wxString::both).utf8_string();
  if (chosen_ >= 0 && !saved_.name.empty()) {
    if (typed == saved_.name) typed.clear();
    settings_.name = saved_.name;
    names_->SetString(static_cast<unsigned>(chosen_), wxString::FromUTF8(saved_.name));
  }
  Save();
  settings_.name = IsValidTemplateName(typed) ? typed : std::string();
  MakeUniqueTemplateName(settings_.name);
  settings_.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
  saved_ = settings_;
  chosen_ = names_->Append(wxString::FromUTF8(settings_.name));
  names_->SetSelection(chosen_);
  ShowMca(settings_.mcaSettings);
}

void AcqTemplatePage::Remove() {
  if (chosen_ < 0) return;
  names_->Delete(static_cast<unsigned>(chosen_));
  DeleteTemplate(saved_.name);
  const int count = static_cast<int>(names_->GetCount());
  if (chosen_ >= count) chosen_ = count - 1;
  if (count == 0) {
    chosen_ = -1;
    names_->Clear();
    names_->ChangeValue("");
    Load("");
    return;
  }
  names_->SetSelection(chosen_);
  Load(names_->GetString(static_cast<unsigned>(chosen_)).utf8_string());
}

void AcqTemplatePage::ChooseName(int index) {
  if (chosen_ >= 0) Save();
  chosen_ = index;
  Load(index >= 0 ? names_->GetString(static_cast<unsigned>(index)).utf8_string() : std::string());
}

void AcqTemplatePage::NameTyped(const std::string& text) {
  if (chosen_ < 0 || chosen_ >= static_cast<int>(names_->GetCount())) return;
  if (names_->GetString(static_cast<unsigned>(chosen_)).utf8_string() == text) return;
  // Picking a name from the drop-down puts that name into the edit field
  // before the pick itself is reported (GTK sends the text change first).
  // A text that is exactly another stored template's name is therefore that
  // pick on its way, not a rename: renaming the shown template to it would
  // store the shown template's settings over the picked one.
  const int other = names_->FindString(wxString::FromUTF8(text), true);
  if (other != wxNOT_FOUND && other != chosen_) return;
  settings_.name = text;
  long from = 0, to = 0;
  names_->GetSelection(&from, &to);
  names_->SetString(static_cast<unsigned>(chosen_), wxString::FromUTF8(text));
  names_->ChangeValue(wxString::FromUTF8(text));
  names_->SetSelection(from, to);
}
