// The commands of the Acquisition menu that open sheets: the driver
// assignment, the spectrometer's roles, the template editor and Acquire
// Spectrum, with the device pages of the spectrometer's roles.
#include <wx/bookctrl.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/utils.h>

#include "devices/ui/driverdlgs.h"
#include "harvest/acqkeys.h"
#include "harvest/devblocks.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/ui/acqwindows.h"
#include "harvest/ui/correctiongrid.h"
#include "harvest/ui/interfacedlg.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/spectrumsheet.h"

namespace {

constexpr int kIdsSpectrometerSettings = 4307;
constexpr int kIdsEditTemplates = 4314;

// A sheet whose pages exchange their data when they are shown and left,
// and all of them on OK; a page that refuses its values keeps the sheet
// open on that page.
class HarvestSheet : public wxPropertySheetDialog {
public:
  HarvestSheet(wxWindow* parent, const wxString& title) : wxPropertySheetDialog(parent, wxID_ANY, title) {
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    Bind(wxEVT_BUTTON, &HarvestSheet::OnOK, this, wxID_OK);
    // Help opens the topic of the page shown: each page answers the Help
    // command with its own topic.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      wxWindow* page = GetBookCtrl()->GetCurrentPage();
      if (!page) return;
      wxCommandEvent help(wxEVT_BUTTON, wxID_HELP);
      help.SetEventObject(page);
      help.StopPropagation();  // not back up to this sheet
      if (!page->GetEventHandler()->ProcessEvent(help)) RunHelp(wxString());
    }, wxID_HELP);
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
      // While the sheet is put together its pages hold no entries yet:
      // the page the user leaves is checked once the sheet is shown.
      if (!IsShown()) return;
      wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(e.GetOldSelection()));
      if (page && (!page->Validate() || !page->TransferDataFromWindow())) e.Veto();
    });
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
      if (wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(e.GetSelection())))
        page->TransferDataToWindow();
      e.Skip();
    });
  }
  void AddPage(wxWindow* page, bool select = false) {
    GetBookCtrl()->AddPage(page, page->GetName(), select);
  }
  int Run() {
    LayoutDialog();
    // Every page shows its record before the sheet opens: OK saves every
    // page, the ones the user never opened too.
    for (size_t i = 0; i < GetBookCtrl()->GetPageCount(); ++i) GetBookCtrl()->GetPage(i)->TransferDataToWindow();
    return ShowModal();
  }

private:
  void OnOK(wxCommandEvent&) {
    wxBookCtrlBase* book = GetBookCtrl();
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (!book->GetPage(i)->Validate()) {
        book->SetSelection(i);
        return;
      }
    }
    for (size_t i = 0; i < book->GetPageCount(); ++i) book->GetPage(i)->TransferDataFromWindow();
    EndModal(wxID_OK);
  }
};

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }

}  // namespace

std::string HarvestDriverFolder() { return GetDriverFolder().string(); }

// --- Device pages ------------------------------------------------------------

BaseEventDevice* ReadBufDevice(wxPropertySheetDialog& sheet, const DeviceBlock& block,
                               const std::vector<DeviceDriverInfoStruct>& drivers, const char* instrument,
                               const char* capability, int channel, int exponent, DriverHandle& library) {
  const int index = FindDevice(instrument ? instrument : "", drivers);
  if (index < 0) return nullptr;
  DriverHandle loaded;
  if (!drivers[static_cast<size_t>(index)].LoadDriver(loaded)) return nullptr;
  IODevInfoStruct info(drivers[static_cast<size_t>(index)], capability ? capability : "", channel, exponent);
  BaseEventDevice* device = info.LoadDevice(kInstrumentList, loaded, nullptr);
  if (!device) {
    library = nullptr;
    return nullptr;
  }
  library = loaded;
  LoadDeviceFromBlock(block, device);
  if (wxWindow* page = device->CreateEditPage(sheet.GetBookCtrl(), nullptr, info))
    sheet.GetBookCtrl()->AddPage(page, page->GetName(), false);
  return device;
}

void RoleDevices::Build(wxPropertySheetDialog& sheet, const AcqSettings& settings,
                        const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& s) {
  mca = ReadBufDevice(sheet, settings.mcaBlock, drivers, s.mcaName.c_str(), "MCA Counts", s.mcaChannel, 1, mcaLib);
  enclosure = ReadBufDevice(sheet, settings.enclosureBlock, drivers, s.enclosureName.c_str(), "XRF Enclosure",
                            s.enclosureChannel, 0, enclosureLib);
  source = ReadBufDevice(sheet, settings.sourceBlock, drivers, s.sourceName.c_str(), "X-ray Source", s.sourceChannel,
                         0, sourceLib);
  changer = ReadBufDevice(sheet, settings.changerBlock, drivers, s.changerName.c_str(), "Sample Changer",
                          s.changerChannel, 0, changerLib);
}

void RoleDevices::Release() {
  UnloadDevice(changer, changerLib);
  UnloadDevice(source, sourceLib);
  UnloadDevice(enclosure, enclosureLib);
  UnloadDevice(mca, mcaLib);
  changer = source = enclosure = mca = nullptr;
  changerLib = sourceLib = enclosureLib = mcaLib = nullptr;
}

// --- Commands ----------------------------------------------------------------

void AssignDrivers(wxWindow* parent) {
  // The held source instrument is let go while its assignment may change;
  // without a change it stays free.
  DestroyPortHolder();
  std::vector<DeviceDriverInfoStruct> list;
  ReadDevices(kInstrumentList, list);
  const std::string folder = HarvestDriverFolder();
  if (!RunDeviceDriverManager(parent, folder.c_str(), list)) return;
  if (!WriteDevices(kInstrumentList, list))
    wxMessageBox("The driver assignments could not be stored.", "Assign Instrument Drivers", wxOK | wxICON_ERROR,
                 parent);
  CreatePortHolder();
  if (parent) parent->SetFocus();
}

void SetupSpectrometer(wxWindow* parent) {
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  DestroyPortHolder();
  {
    HarvestSheet sheet(parent, Str(kIdsSpectrometerSettings));
    sheet.AddPage(new SpectrometerPage(sheet.GetBookCtrl(), drivers, spectrometer), true);
    if (sheet.Run() != wxID_OK) {
      // Nothing changed: the source is held again as it was before.
      CreatePortHolder();
      return;
    }
  }
  if (!spectrometer.WriteINI())
    wxMessageBox("The spectrometer settings could not be stored.", Str(kIdsSpectrometerSettings), wxOK | wxICON_ERROR,
                 parent);
  CreatePortHolder();
  if (parent) parent->SetFocus();
}

bool EditTemplate(wxWindow* parent, velrixeds::EDSDoc* document, AcqSettings& settings) {
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  // The page stores as the user picks, adds and removes; Cancel puts the
  // store back as it was when the sheet opened.
  const TemplateStoreSnapshot opened;
  HarvestSheet sheet(parent, Str(kIdsEditTemplates));
  sheet.AddPage(new QuickDriftTab(sheet.GetBookCtrl(), document, settings.drift));
  RoleDevices devices;
  devices.Build(sheet, settings, drivers, spectrometer);
  bool quickDrift = false;
  sheet.AddPage(new AcqTemplatePage(sheet.GetBookCtrl(), spectrometer.spectrum, &quickDrift, false, settings,
                                    devices.mca, devices.source, devices.enclosure, devices.changer),
                true);
  // The template spectrum's source, detector and optics: the tube's
  // voltage and current that a run sends are set here.
  velrixeds::AddPropertySheets(sheet.GetBookCtrl(), settings.spectrum,
                               velrixeds::SPECTRUM_SOURCE | velrixeds::SPECTRUM_DETECTOR | velrixeds::SPECTRUM_OPTICS);
  if (sheet.Run() != wxID_OK) {
    opened.Restore();
    return false;
  }
  settings.StoreDevs(devices.mca, devices.source, devices.enclosure, devices.changer);
  if (IsValidTemplateName(settings.name))
    settings.WriteINITemplate(devices.mca, devices.source, devices.enclosure, devices.changer);
  return true;
}

void EditTemplates(wxWindow* parent, velrixeds::EDSDoc* document) {
  if (GetAcqControl().acquisition.IsRunning()) return;
  // With no stored template the page shows, and Add stores, the
  // spectrometer's default spectrum settings.
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  AcqSettings settings;
  settings.spectrum = spectrometer.spectrum;
  settings.ReadINILast();
  EditTemplate(parent, document, settings);
}

void CreateTemplate(velrixeds::EDSDoc& document) {
  AcqSettings settings;
  settings.ReadINILast();
  settings.AssignTemplate(document.GetSpectrum());
  settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
  velrixeds::BaseEDSView* view = velrixeds::GetEDSView(document);
  EditTemplate(view ? view->GetPaneWindow() : nullptr, &document, settings);
}

void AcquireSpectrum(velrixeds::EDSDoc* document, wxWindow* parent) {
  if (GetAcqControl().acquisition.IsRunning()) return;
  const wxString title = Str(kIdsAcquireSpectrumTitle);
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  std::string error;
  if (spectrometer.mcaName.empty()) {
    wxMessageBox(Str(kIdsMcaNotAssigned), title, wxOK, parent);
    return;
  }
  AcqSettings settings;
  settings.spectrum = spectrometer.spectrum;
  settings.ReadINILast();
  bool quickDrift = false;
  bool accepted = false;
  {
    const TemplateStoreSnapshot opened;
    std::vector<DeviceDriverInfoStruct> drivers;
    ReadDevices(kInstrumentList, drivers);
    HarvestSheet sheet(parent, title);
    RoleDevices devices;
    devices.Build(sheet, settings, drivers, spectrometer);
    sheet.AddPage(new AcqTemplatePage(sheet.GetBookCtrl(), spectrometer.spectrum, &quickDrift, true, settings,
                                      devices.mca, devices.source, devices.enclosure, devices.changer),
                  true);
    sheet.AddPage(new QuickDriftTab(sheet.GetBookCtrl(), document, settings.drift));
    velrixeds::AddPropertySheets(sheet.GetBookCtrl(), settings.spectrum, velrixeds::SPECTRUM_DESCRIPTIONS);
    accepted = sheet.Run() == wxID_OK;
    if (accepted) {
      settings.StoreDevs(devices.mca, devices.source, devices.enclosure, devices.changer);
      if (IsValidTemplateName(settings.name))
        settings.WriteINITemplate(devices.mca, devices.source, devices.enclosure, devices.changer);
      settings.WriteINILast();
    } else {
      opened.Restore();
    }
  }
  if (!accepted) return;
  if (!IsValidTemplateName(settings.name)) {
    wxMessageBox("Choose or add an acquisition template to acquire with.", title, wxOK, parent);
    return;
  }
  SamplePosStruct position;
  position.samplePos = settings.spectrum.test.samplePosition;
  position.kind = kAcqTemplateKind;
  position.item = settings.name;
  position.spectrum = settings.spectrum;
  position.updateDrift = quickDrift;
  std::vector<SamplePosStruct> positions{position};
  const std::string startText = std::string("Using ") + kAcqTemplateKind + " named " + settings.name +
                                " from AcqAcquire";
  if (!StartAcqRun(spectrometer, positions, false, false, false, error, false, startText) && !error.empty())
    wxMessageBox(wxString::FromUTF8(error), title, wxOK, parent);
}
