/*
 * Edits the acquisition settings of a calibration template: energy, channel count, time with its
 * type, drift and devices. DoDataExchange(false) copies the host's settings into working_, which
 * the device sheet and, for a quant, the drift control then work on. DoDataExchange(true) checks
 * the typed numbers, puts them into working_ and hands the template back to the host if anything
 * differs. Without a host or a template the drift control gets no drift and the instrument button
 * stays disabled.
 */
#include "assayui/templateview.h"

#include <wx/propdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <charconv>

#include "devices/drivers.h"
#include "harvest/devblocks.h"
#include "harvest/runrecords.h"
#if __has_include("harvest/ui/acqwindows.h")
#include "harvest/ui/acqwindows.h"
#define ASSAYFORMS_HAVE_DEVICE_PAGES 1
#endif
#include "kolmmfc/ui/docframework.h"
#include "material/ui/formstrings.h"
#include "material/ui/templateforms.h"
#include "platform/ui/notify.h"

namespace assay::ui {

using material::ui::FormatNumber;

CalAcqTemplateView::CalAcqTemplateView(wxWindow* parent, CalFormHost* host) : CalView(parent, host, IDD_CALACQTEMPLATE) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Time Type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  timeType_ = new wxChoice(this, IDC_AT_TIMETYPE);
  fields->Add(timeType_, 1, wxEXPAND);
  time_ = AddEdit(fields, IDC_AT_TIME, "Time (sec.):", &timeLabel_);
  timeLabel_->SetId(IDC_AT_TIME_LABEL);
  channels_ = AddEdit(fields, IDC_AT_CHANNELS, "Number of Channels:");
  energy_ = AddEdit(fields, IDC_AT_ENERGY, "Energy (keV):");
  BodySizer()->Add(fields, 0, wxEXPAND);
  instrument_ = new wxButton(this, IDC_AT_INSTRUMENT, AssayFormString(kIdsInstrumentSettings));
  BodySizer()->Add(instrument_, 0, wxTOP, 6);
  drift_.Create(this, BodySizer());
  FinishLayout();
  timeType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTimeTypeChange(); });
  instrument_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInstrprops(); });
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    // Notifications the drift control does not take are skipped, so that other handlers still get
    // them.
    if (!drift_.OnNotify(event)) event.Skip();
  });
}

void CalAcqTemplateView::OnTimeTypeChange() {
  switch (timeType_->GetSelection()) {
    case InstrumentCal::realTime: timeLabel_->SetLabel(AssayFormString(kIdsRunTimeLabel)); break;
    case InstrumentCal::liveTime: timeLabel_->SetLabel(AssayFormString(kIdsLiveTimeLabel)); break;
    default: timeLabel_->SetLabel(""); break;
  }
  Layout();
}

// Uses quant_ and the host's template, so DoDataExchange calls it only after quant_ is loaded.
void CalAcqTemplateView::EnableButtons() {
  drift_.SetEditable(quant_ && GetCalHost() && GetCalHost()->GetAcqTemplate());
  // The device pages need an MCA assigned to the spectrometer.
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  const bool mca = !spectrometer.mcaName.empty();
#ifdef ASSAYFORMS_HAVE_DEVICE_PAGES
  const wxString reason = mca ? wxString() : AssayFormString(kIdsNoMcaAssigned);
#else
  const wxString reason = AssayFormString(kIdsNoDevicePages);
#endif
  // An empty reason means the pages can open; otherwise the same text becomes the tooltip of the
  // disabled button.
  instrument_->Enable(reason.empty() && GetCalHost() && GetCalHost()->GetAcqTemplate());
  instrument_->SetToolTip(reason);
}

void CalAcqTemplateView::OnInstrprops() {
#ifdef ASSAYFORMS_HAVE_DEVICE_PAGES
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  // The settings are read afresh here, so the MCA may be gone although the button was enabled
  // earlier.
  if (spectrometer.mcaName.empty()) return;
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  // Declared outside the inner block so that the devices outlive the sheet whose pages use them.
  RoleDevices devices;
  {
    wxPropertySheetDialog sheet(this, wxID_ANY, AssayFormString(kIdsInstrumentSettings));
    sheet.CreateButtons(wxOK | wxCANCEL);
    // Driver libraries load only from the program's driver folder.
    devices.Build(sheet, working_, drivers, spectrometer);
    sheet.LayoutDialog();
    if (RunFormDialog(sheet) == wxID_OK)
      working_.StoreDevs(devices.mca, devices.source, devices.enclosure, devices.changer);
    // The pages go with the sheet, before their devices are released.
  }
  devices.Release();
#endif
}

namespace {

// A whole number of channels, 1 to the largest MCA; nothing otherwise.
std::optional<int> ParseChannels(const wxString& text) {
  const std::string s = text.Strip(wxString::both).utf8_string();
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Parsing must reach the end of the text: "2048.5" stops at the point and is refused, as are
  // "1e3", an empty field and a number too large for int.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 1 || value > InstrumentCal::kMaxBins)
    return std::nullopt;
  return value;
}

}  // namespace

bool CalAcqTemplateView::DoDataExchange(bool save) {
  if (!save && timeType_->IsEmpty()) {
    SetTitle(AssayFormString(kIdsTitleAcqTemplate));
    // The order of the entries must match the InstrumentCal time types, because the selected index
    // is compared with them and stored as the type.
    timeType_->Append(AssayFormString(kIdsRunTime));
    timeType_->Append(AssayFormString(kIdsLiveTime));
  }
  TemplateStruct* templ = GetCalHost() ? GetCalHost()->GetAcqTemplate() : nullptr;
  if (!templ) {
    drift_.SetDrift(nullptr);
    drift_.LoadTable();
    EnableButtons();
    return true;
  }
  if (!save) {
    working_ = templ->settings;
    quant_ = GetCalHost()->IsQuant();
    energy_->ChangeValue(FormatNumber(working_.mcaSettings.energy));
    channels_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(working_.mcaSettings.bins)));
    // A stored type outside the list still selects an entry: 5 shows as 1, and -1 as 0.
    timeType_->SetSelection(std::clamp(working_.mcaSettings.timeType, 0, 1));
    time_->ChangeValue(FormatNumber(working_.mcaSettings.time));
    // SetSelection sends no choice event, so the time label is updated by hand.
    OnTimeTypeChange();
    if (quant_) {
      drift_.SetDrift(&working_.drift);
    } else {
      // Shown only: the calibration keeps its own copy.
      storeDrift_.LoadAcqTemplate(working_.name.c_str());
      drift_.SetDrift(&storeDrift_);
    }
    drift_.LoadTable();
    EnableButtons();
    return true;
  }
  const wxString caption = Caption();
  // All three numbers are read before any is stored, so a refused entry leaves working_ as it was.
  const auto energy = ReadNumber(energy_, caption);
  if (!energy) return false;
  const auto channels = ParseChannels(channels_->GetValue());
  if (!channels) {
    wxString text = material::ui::FormString(material::ui::kIdsNumberRange);
    // Each call replaces only the first "%s" left, so the lower limit must go in before the upper
    // one.
    text.Replace("%s", "1", false);
    text.Replace("%s", wxString::Format("%d", InstrumentCal::kMaxBins), false);
    return FailText(text, caption, channels_);
  }
  const auto time = ReadNumber(time_, caption);
  if (!time) return false;
  working_.mcaSettings.energy = *energy;
  working_.mcaSettings.bins = *channels;
  working_.mcaSettings.time = *time;
  // No selection is -1, which is stored as 0.
  working_.mcaSettings.timeType = std::max(0, timeType_->GetSelection());
  if (working_ != templ->settings) {
    // Copying the whole template keeps what lies outside its settings.
    TemplateStruct changed = *templ;
    changed.settings = working_;
    GetCalHost()->SetAcqTemplate(changed);
    GetCalHost()->MatlChanged(nullptr, this);
  }
  return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CalAcqTemplatePane, AssayFormPane);
wxClassInfo* GetAcqTmplClass() { return CLASSINFO(CalAcqTemplatePane); }

}  // namespace assay::ui
