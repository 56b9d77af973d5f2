/*
 * Connects the acquisition module to the host program. InitModule fills the host's record with the
 * menu, texts, toolbar and callbacks; later calls from the host arrive at the free functions here.
 * These pass the work on to the window hooks, to the shared acquisition control or to the stored
 * templates. The windows live in a separate library and are reached through one shared pointer, so
 * the module also works without them, with its window commands disabled. Backup and restore of the
 * templates go through a single function whose two halves must keep the same layout.
 */
#include "harvest/module.h"

#include <algorithm>
#include <ctime>

#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "harvest/calblock.h"
#include "harvest/interfacerun.h"
#include "harvest/runcontrol.h"
#include "harvest/runrecords.h"
#include "harvest/runrequest.h"
#include "harvest/runsetup.h"
#include "harvest/runstatus.h"
#include "platform/dynlib.h"
#include "velrix/modules.h"

namespace {

// Null until SetHarvestWindowHooks is called, so every use has to test it first. The object is not
// owned here and must outlive its use or be replaced by null.
HarvestWindowHooks* windowHooks = nullptr;

constexpr const char* kBackupSchemaName = "BackupTemplates";
// Restore accepts exactly this number. A change in what BackupTemplates writes needs a new number,
// and a branch for the old one if existing backups are to stay readable.
constexpr int32_t kBackupVersion = 1;

platform::MenuItemData Item(int id, const char* text) {
  platform::MenuItemData item;
  item.id = id;
  item.text = text;
  return item;
}

platform::MenuItemData Separator() {
  platform::MenuItemData item;
  item.separator = true;
  return item;
}

// Children make an entry a submenu; such an entry carries no command id of its own, unlike the
// ones Item makes.
platform::MenuItemData Popup(const char* text, std::vector<platform::MenuItemData> children) {
  platform::MenuItemData item;
  item.text = text;
  item.children = std::move(children);
  return item;
}

platform::ResourceTable MakeResources() {
  // Texts are found by id, and command ids serve as keys too, with a short name after the line
  // break in some of them. Some texts are printf formats: InterfaceRun::Poll fills
  // kIdsCurrentEnergy with two doubles, voltage then current, so the placeholders' types and order
  // must stay. The degree sign ends its own string literal because the C after it is a hexadecimal
  // digit and would be read as part of the escape.
  platform::ResourceTable table("harvest", {
      {kIdsToolsTitle, "&Tools"},
      {kIdsAcqTemplateKind, "Acquisition Template"},
      {kIdsSourceVoltage, "Source Voltage (kV)"},
      {kIdsSourceCurrent, "Source Current (mA)"},
      {kIdsSampleTemperature, "Sample Temperature (\xC2\xB0" "C)"},
      {kIdsAtmospherePressure, "Atmosphere Pressure (Pa)"},
      {kIdsSamplePosition, "Sample Position"},
      {kIdsInitializing, "Initializing..."},
      {kIdsConfiguring, "Configuring instruments..."},
      {kIdsGettingStatus, "Getting status from instruments..."},
      {kIdsAcquiring, "Acquiring spectrum..."},
      {kIdsAborting, "Aborting..."},
      {kIdsCompleting, "Completing acquisition..."},
      {kIdsAcquisitionComplete, "Acquisition complete"},
      {kIdsShuttingDownSource, "Shutting down source..."},
      {kIdsUnableToConfigure, "Unable to configure instruments for run"},
      {kIdsSettingParameters, "Setting Parameters:"},
      {4301, "Not Controlled"},
      {4302, "Sample Changer Configuration"},
      {4303, "Source Configuration"},
      {4304, "Enclosure Configuration"},
      {4306, "MCA Configuration"},
      {4307, "Spectrometer Settings"},
      {kIdsAcquireSpectrumTitle, "Acquire Spectrum"},
      {4309, "Run Time"},
      {4310, "Live Time"},
      {4311, "Run Time (sec.):"},
      {4312, "Live Time (sec.):"},
      {4314, "Edit Acquisition Templates"},
      {kIdsSampleConfiguration, "Sample Configuration"},
      {kIdsSampleTab, "Sample %u"},
      {kIdsStandardTab, "Standard %d"},
      {kIdsSamplesLabel, "Samples"},
      {kIdsPositionColumn, "Position"},
      {kIdsTypeColumn, "Type"},
      {kIdsTemplateColumn, "Template"},
      {4325, "Start Time"},
      {4326, "Elapsed Time"},
      {4327, "Requested Run Time"},
      {4328, "Requested Live Time"},
      {4329, "Stop"},
      {4335, "Status"},
      {kIdsMcaNotAssigned,
       "The device for Detector Electronics and MCA must be assigned through the Assign Drivers command."},
      {kIdsSampleColumn, "Sample"},
      {kIdsSampleAcqSettings, "Sample Acquisition Settings"},
      {kIdsSampleNameMissing, "A sample name must be specified"},
      {kIdsSampleNameUsed, "The specified sample name is already used"},
      {kIdsStandardsLabel, "Standards"},
      {kIdsStandardAcqSettings, "Standard Acquisition Settings"},
      {4350, "Acquire Unknowns"},
      {4351, "Acquire Standards"},
      {kIdsStandardColumn, "Standard"},
      {kIdsDriftSuffix, " (Drift)"},
      {kIdsStandardConfiguration, "Standard Configuration"},
      {4355, "Energy (keV)"},
      {4356, "Correction"},
      {4357, "Offset (eV)"},
      {kIdsPoweringUp, "Powering up x-ray source..."},
      {kIdsTurningOffSource, "Turning off x-ray source..."},
      {kIdsCurrentEnergy, "Current Energy=%0.6lg keV and Current=%0.6lg mA"},
      {kIdsPoweringOn, "Powering On X-ray Source"},
      {kIdsPoweringOff, "Powering Off X-ray Source"},
      {4363, "Date"},
      {4364, "Are you sure you wish to modify the instrument calibration with the settings of this EDS spectrum?"},
      {4365, "Operation aborted by user"},
      {4366, "Operation complete!"},
      {kIdsSettingGas, "Setting Gas"},
      {kIdsTurningOnGas, "Turning on gas..."},
      {kIdsTurningOffGas, "Turning off gas..."},
      {4372, "Area (cps-keV)"},
      {4373, "Are you sure you wish to assign the fitted peaks of the current EDS spectrum as drift correction peaks for this acquisition template?"},
      {4374, "None"},
      {4375, "Are you sure you wish to update the quick-drift corrections with the fitted peaks of the current EDS spectrum for this acquisition template?"},
      {kIdsTemplateNotFound, "Requested template not found"},
      {kIdsNoSource, "No source instrument assigned"},
      {kIdsNoEnclosure, "No enclosure instrument assigned"},
      {kIdsConfiguration, "Configuration"},
      {kIdsInterfaceRunning, "Interrface is running"},
      {kIdsInterfaceError, "Interface Error"},
      {kIdsAbsolute, "Absolute"},
      {kIdsMultiplicative, "Multiplicative"},
      {kIdsTimeLabel, "Time (sec.):"},
      {kIdsTimeFactorLabel, "Time Factor:"},
      {kIdsTimeFactorZero, "The time factor or time cannot be zero"},
      {kIdsUnableToBegin, "Unable to begin acquisition"},
      {kIdsUnableToLaunch, "Unable to launch acquisition thread"},
      {kIdsUnableToCreateView, "Unable to create acquisition view"},
      {kIdsTemplateTypeNotFound, "Requested template type not found"},
      {kIdsGettingSource, "Getting source information..."},
      {kIdsGettingSourceTitle, "Getting Source Information"},
      {kIdsGettingEnclosure, "Getting enclosure information..."},
      {kIdsGettingEnclosureTitle, "Getting Enclosure Information"},
      {kIdsTimeFactorNegative, "The time factor or time must be a number above zero"},
      {kIdsSamplePosInvalid, "The sample position must be a whole number of 1 or more"},
      {kIdsStandardNameMissing, "A standard must be chosen"},
      {kIdAssignDrivers, "Assign instrument drivers to detected resources on your computer\nAssign Drivers"},
      {kIdSetupSpectrometer, "Configure the spectrometer\nConfigure Spectrometer"},
      {kIdSetupEnergyCal, "Define calibration parameters for MCA and detector electronics"},
      {kIdInstrumentSettings, "Set the serial ports' device files and the instrument libraries' paths"},
      {kIdEditTemplates, "Edit acquisition templates"},
      {kIdCreateTemplate, "Create an acquisition template from an EDS spectrum"},
      {kIdSourceOn, "Turn on the x-ray source"},
      {kIdSourceOff, "Turn off the x-ray source"},
      {kIdGasOn, "Turn on the enclosure gas flow"},
      {kIdGasOff, "Turn off the enclosure gas flow"},
      {kIdAcquireSpectrum, "Acquire an EDS spectrum for a sample according to an acquisition template\nAcquire Spectrum"},
      {kIdAcquireResults, "Acquire one or more spectra according to templates that yield analysis results"},
  });
  // The menu resource holds the popup the host inserts.
  table.AddMenu(kIdrAcquisitionMenu,
                Popup("", {Popup("&Acquisition",
                      {Item(kIdAssignDrivers, "Assign &Drivers..."), Item(kIdSetupSpectrometer, "&Setup Spectrometer..."),
                       Item(kIdSetupEnergyCal, "Setup Energy Calibration..."),
                       Item(kIdInstrumentSettings, "&Instrument Settings..."), Separator(),
                       Item(kIdEditTemplates, "&Edit Templates..."), Item(kIdCreateTemplate, "&Create Template..."),
                       Separator(),
                       Popup("X-ray Source",
                             {Item(kIdSourceOn, "X-ray Source On..."), Item(kIdSourceOff, "X-ray Source Off")}),
                       Popup("Enclosure", {Item(kIdGasOn, "Gas On"), Item(kIdGasOff, "Gas Off")}), Separator(),
                       Item(kIdAcquireSpectrum, "&Acquire Spectrum..."),
                       Item(kIdAcquireResults, "Acquire &Results...")})}));
  return table;
}

// The two lists run in parallel: the first image name belongs to the first command id, and so on.
// A new button needs an entry at the same place in both. The object is static because InitModule
// hands its address to the host.
const velrix::ToolbarResource& HarvestToolbar() {
  static const velrix::ToolbarResource toolbar{
      {kIdAssignDrivers, kIdSetupSpectrometer, kIdAcquireSpectrum},
      {"harvest_assign_drivers", "harvest_setup_spectrometer", "harvest_acquire_spectrum"}};
  return toolbar;
}

// The commands the main toolbar shows of this module.
constexpr int kShownCommands[] = {kIdAcquireSpectrum};

// Reads the settings anew at each call, so a changed assignment shows at the next menu update. It
// tells only that an instrument name is set, not that a driver for it is listed.
bool RoleAssigned(bool source) {
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  return !(source ? spectrometer.sourceName : spectrometer.enclosureName).empty();
}

void ReadStoredTemplate(const std::string& name, AcqSettings& settings) {
  // A template that cannot be read is replaced by default settings, so nothing half read remains.
  // BackupTemplates still gets a record to write, which keeps its count true.
  if (!settings.ReadINITemplate(name.c_str(), nullptr, nullptr, nullptr, nullptr)) settings = AcqSettings();
}

}  // namespace

const platform::ResourceTable& GetHarvestResources() {
  // Built at the first call and kept until the program ends, so the address that InitModule passes
  // to the host stays valid.
  static const platform::ResourceTable table = MakeResources();
  return table;
}

std::string LoadHarvestString(int id) { return platform::ResourceChain::LoadModString(&GetHarvestResources(), id); }

void SetHarvestWindowHooks(HarvestWindowHooks* hooks) { windowHooks = hooks; }

// Tells whether the windows are available. Once hooks are set, no second load is tried, so it can
// be called again at any time.
bool LoadHarvestWindows() {
  if (windowHooks) return true;
  return platform::LoadAndInstall("harvestui.dll", "InstallHarvestWindows");
}

void ModuleCommand(unsigned id, wxDocument* document) {
  switch (id) {
    case kIdAssignDrivers:
    case kIdSetupSpectrometer:
    case kIdAcquireSpectrum:
    case kIdEditTemplates:
    case kIdCreateTemplate:
    case kIdAcquireResults:
    case kIdSourceOn:
    case kIdSourceOff:
    case kIdSetupEnergyCal:
    case kIdGasOn:
    case kIdGasOff:
    case kIdInstrumentSettings:
      // The window code receives either an EDS document or null, never a document of another type.
      // Without hooks the command does nothing.
      if (windowHooks)
        windowHooks->Command(id, document && windowHooks->IsEDSDocument(document) ? document : nullptr);
      break;
    default:
      break;
  }
}

// True means that the id is one of this module's and its state has been set here; false leaves the
// item untouched for the caller to handle.
bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document) {
  if (!ui) return false;
  const int id = static_cast<int>(ui->GetId());
  // The id 4509 is turned away like one outside the range.
  if (id < kIdFirstHarvestCommand || id > kIdLastHarvestCommand || id == 4509) return false;
  // A command whose window the program does not have stays disabled.
  if (!windowHooks || !windowHooks->HasCommand(static_cast<unsigned>(id))) {
    ui->Enable(false);
    return true;
  }
  switch (id) {
    case kIdCreateTemplate:
      // This command depends on the active document alone and, unlike the cases below, stays
      // available during a run.
      ui->Enable(document && windowHooks && windowHooks->IsEDSDocument(document));
      break;
    case kIdSourceOn:
    case kIdSourceOff:
    case kIdGasOn:
    case kIdGasOff: {
      // Not during a run either: the instruments belong to it.
      const bool dialogOpen = windowHooks && windowHooks->InstrumentInterfaceOpen();
      // The cheap tests come first: RoleAssigned reads the stored spectrometer settings, and the
      // short circuit spares that while a dialog is open or a run is on. The flag picks the
      // source's role for the two source commands and the enclosure's for the two gas commands.
      ui->Enable(!dialogOpen && !IsAcqRunning() && RoleAssigned(id == kIdSourceOn || id == kIdSourceOff));
      break;
    }
    default:
      ui->Enable(!IsAcqRunning());
      break;
  }
  return true;
}

static void RegisterDocTemplates(wxApp* application) {
  if (windowHooks) windowHooks->RegisterDocTemplates(application);
}

// Either pointer may be null when the caller wants only the other answer. An empty list of names
// is still a success.
bool ListAcqTemplates(std::vector<std::string>* names, std::string* kind) {
  if (kind) *kind = LoadHarvestString(kIdsAcqTemplateKind);
  if (names) {
    names->clear();
    GetTemplateList(*names);
  }
  return true;
}

// The unnamed first argument is the item. It is not needed, because for this module's kind the
// template's name alone finds the settings.
bool GetTemplateSettings(const char*, const char* templ, AcqSettings* settings) {
  if (!settings) return false;
  return settings->ReadINITemplate(templ, nullptr, nullptr, nullptr, nullptr);
}

bool ListTemplatesAndStandards(const char* item, std::vector<std::string>* templates,
                               std::vector<std::string>* standards) {
  // For this module's own kind the item is the template.
  if (templates) *templates = {item ? item : ""};
  if (standards) standards->clear();
  return true;
}

// The document always comes back unchanged; the hook is merely told of the result. Without a
// position there is no sample to assign it to, so the hook is skipped.
wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* document, SamplePosStruct* position) {
  if (!document) return nullptr;
  if (windowHooks && position) windowHooks->RunResult(templ, standard, document, position);
  return document;
}

// Only sets the abort signal and returns at once; the run is still active until its thread has
// reacted.
void AbortAcquisition() { GetAcqControl().acquisition.SetAbort(); }

void CloseHarvest() {
  if (windowHooks) windowHooks->CloseWindows();
}

bool IsAcquisitionBusy() { return IsAcqRunning(); }

// Serves both directions, chosen by the archive. The list of names is needed in each: when storing
// it says what to write, when restoring it says which templates exist already. Restoring adds
// templates with new names and leaves the existing ones as they are.
void BackupTemplates(platform::Archive& ar) {
  std::vector<std::string> names;
  GetTemplateList(names);
  if (ar.IsStoring()) {
    // The layout is the version, the number of templates, then one settings record for each. The
    // reading half below takes them in the same order.
    ar << kBackupVersion << static_cast<int32_t>(names.size());
    for (const std::string& name : names) {
      AcqSettings settings;
      ReadStoredTemplate(name, settings);
      settings.Serialize(ar);
    }
    return;
  }
  int32_t version = 0;
  ar >> version;
  // The block carries no length: data of an unknown layout cannot be
  // skipped, and reading on would hand the rest to the following modules.
  if (version != kBackupVersion) platform::Archive::ThrowBadSchema(kBackupSchemaName);
  int32_t count = 0;
  ar >> count;
  for (int32_t i = 0; i < count; ++i) {
    AcqSettings settings;
    // Each record is read even if its template is then not kept, because only reading moves the
    // archive on to the next one.
    settings.Serialize(ar);
    if (IsNewTemplateName(names, settings.name))
      settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
  }
}

bool RunStandards(wxWindow& parent, const char* kind) {
  // False covers a missing window library and a null kind as well as a refusal by the window code,
  // so the caller cannot tell these apart.
  return windowHooks && kind && windowHooks->RunStandards(parent, kind);
}

int SetAutomationStatus(const char* text) {
  // The hook gets an empty text in place of null. The result is 0 in either case, with or without
  // windows.
  if (windowHooks) windowHooks->SetAutomationStatus(text ? text : "");
  return 0;
}

bool RunTemplateHook(const std::vector<std::string>& arguments) {
  if (windowHooks) windowHooks->RunTemplate(arguments);
  return true;  // handled, whether or not the run started
}

void AssignECalSpectrum(velrixeds::Spectrum& spectrum) { AssignInstrumentCal(spectrum); }

void UpdateTemplateDrift(const char* templ, velrixeds::Spectrum& spectrum) {
  AcqSettings settings;
  // Reads the whole template, changes its drift part and writes it back, so the other settings are
  // kept. If it cannot be read, nothing is written.
  if (!settings.ReadINITemplate(templ, nullptr, nullptr, nullptr, nullptr)) return;
  // Only the factors of reference peaks already in the template are renewed. A template without
  // such peaks gets no new ones here, just the new date.
  settings.drift.SetDriftCorrs(spectrum);
  settings.drift.date = std::time(nullptr);
  settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
}

// Declared with an untyped record by the element library's header, which
// the spectrum records bring in; the host passes a velrix::ModuleStruct.
extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  // A record of another version can have another layout, so the check comes before the first write
  // and a refused record stays untouched.
  if (record == nullptr || record->version != velrix::kModuleStructVersion) return false;
  // Static because the host's record keeps a pointer to the menu after this function has returned.
  static velrix::ModuleMenuStruct menu(kIdsToolsTitle, 0, kIdrAcquisitionMenu);
  record->SetModuleId(kHarvestModuleId);
  record->menus = &menu;
  record->resourceId = kIdrHarvestToolbar;
  record->commandIds = kShownCommands;
  // Must equal the number of entries in kShownCommands, which is passed as a bare pointer.
  record->commandCount = 1;
  record->resources = &GetHarvestResources();
  record->toolbar = &HarvestToolbar();
  velrix::ModuleHooks& h = record->hooks;
  h.ModuleCommand = ModuleCommand;
  h.ModuleCommandUI = ModuleCommandUI;
  h.RegisterDocTemplates = RegisterDocTemplates;
  h.ListKind = ListAcqTemplates;
  h.GetTemplateSettings = GetTemplateSettings;
  h.ListTemplatesAndStandards = ListTemplatesAndStandards;
  h.OnRunResult = OnRunResult;
  h.AbortModule = AbortAcquisition;
  h.CloseModule = CloseHarvest;
  h.IsModuleRunning = IsAcquisitionBusy;
  h.BackupModule = BackupTemplates;
  h.SetModuleComplete = SetAutomationStatus;
  h.RunModuleTemplate = RunTemplateHook;
  h.SetModuleECal = AssignECalSpectrum;
  h.SetModuleDrift = UpdateTemplateDrift;
  // The result is not checked: without the window library the module is still registered, and
  // ModuleCommandUI keeps the commands disabled.
  LoadHarvestWindows();
  return true;
}
