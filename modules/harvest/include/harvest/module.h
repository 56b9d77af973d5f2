// The acquisition module's entry: the record it fills for the host, its
// string and menu resources, and the hooks the host calls. What needs
// windows (command handlers, EDS documents and views, the automation
// document) reaches the window side through HarvestWindowHooks, which the
// module's window library installs when it starts; without it those parts
// do nothing and the window-free hooks work alone.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/resources.h"

class wxApp;
class wxDocument;
class wxWindow;
class AcqSettings;
struct SamplePosStruct;
namespace velrixeds {
class Spectrum;
}
namespace velrix {
class CmdUI;
struct ModuleStruct;
}  // namespace velrix

// The module's identifier in the backup file.
inline constexpr const char* kHarvestModuleId = "81421864-51C3-4dc5-81BD-11DE2D83CF35";

// Command ids of the "&Acquisition" menu.
enum HarvestCommandIds {
  kIdAssignDrivers = 4500,
  kIdSetupSpectrometer = 4501,
  kIdAcquireSpectrum = 4502,
  kIdEditTemplates = 4503,
  kIdCreateTemplate = 4504,
  kIdAcquireResults = 4505,
  kIdSourceOn = 4506,
  kIdSourceOff = 4507,
  kIdSetupEnergyCal = 4508,
  kIdGasOn = 4510,
  kIdGasOff = 4511,
  kIdInstrumentSettings = 4512,
  kIdFirstHarvestCommand = 4500,
  kIdLastHarvestCommand = 4513,
};
inline constexpr int kIdsToolsTitle = 4300;      // "&Tools"
inline constexpr int kIdrAcquisitionMenu = 4000;  // the popup "&Acquisition"
inline constexpr int kIdrHarvestToolbar = 4001;
inline constexpr int kIdsAcqTemplateKind = 4320;  // "Acquisition Template"

const platform::ResourceTable& GetHarvestResources();

// What the window side of the module does for the hooks. Every call comes
// on the user-interface thread.
class HarvestWindowHooks {
public:
  virtual ~HarvestWindowHooks() = default;
  // Runs a command of the menu (document null unless it is an EDS document).
  virtual void Command(unsigned id, wxDocument* document) = 0;
  // Whether the window side carries out the command at all; the others
  // stay disabled.
  virtual bool HasCommand(unsigned id) const = 0;
  virtual bool IsEDSDocument(wxDocument* document) = 0;
  // Whether the Instrument Interface dialog exists.
  virtual bool InstrumentInterfaceOpen() = 0;
  virtual void RegisterDocTemplates(wxApp* application) = 0;
  // Saves the result under the position's result name and starts the
  // energy-calibration or drift fit of an EDS document, as the position
  // asks.
  virtual void RunResult(const char* templ, bool standard, wxDocument* document, SamplePosStruct* position) = 0;
  // The automation document's status text.
  virtual void SetAutomationStatus(const char* text) = 0;
  virtual void RunTemplate(const std::vector<std::string>& arguments) = 0;
  // The module closes: instrument windows end and the held port is freed.
  virtual void CloseWindows() = 0;
  // The standards run of the stored items of one kind (see RunStandards).
  virtual bool RunStandards(wxWindow& parent, const char* kind) = 0;
};
// Installs (null: removes) the window side; it must outlive its use.
void SetHarvestWindowHooks(HarvestWindowHooks* hooks);
// Loads the module's window library from the program folder, whose entry
// InstallHarvestWindows installs the window side when a toolkit runs; false
// (the window-free hooks work alone) when it is absent or declines.
bool LoadHarvestWindows();

// --- The hooks ---------------------------------------------------------------
void ModuleCommand(unsigned id, wxDocument* document);
bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document);
bool ListAcqTemplates(std::vector<std::string>* names, std::string* kind);
bool GetTemplateSettings(const char* item, const char* templ, AcqSettings* settings);
bool ListTemplatesAndStandards(const char* item, std::vector<std::string>* templates,
                               std::vector<std::string>* standards);
wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* previous, SamplePosStruct* position);
void AbortAcquisition();
// Hook 10: the main window closes.
void CloseHarvest();
bool IsAcquisitionBusy();
// The user's templates: storing writes int32 1, their number and each
// template; loading stores every template whose name the user does not
// have yet. A backup of another version is refused with an archive error,
// as its data cannot be skipped.
void BackupTemplates(platform::Archive& ar);
int SetAutomationStatus(const char* text);
bool RunTemplateHook(const std::vector<std::string>& arguments);
void AssignECalSpectrum(velrixeds::Spectrum& spectrum);
// For the modules that own calibrations: the user describes the positions
// of that kind's standards (the items with standards, from the modules'
// template hooks) and the run starts in a new acquisition window. False
// when nothing started: refused while a run goes on, without an MCA (the
// user is told), when the user cancels, or without the module's windows.
bool RunStandards(wxWindow& parent, const char* kind);
void UpdateTemplateDrift(const char* templ, velrixeds::Spectrum& spectrum);

// The library exports the module entry InitModule(void*), whose record is a
// velrix::ModuleStruct, found by the host by name (see velrix/modules.h).
