// The quantification module's entry: the record it fills for the host, and
// the hooks the host and the acquisition module call.
//
// What needs windows (the calibrations window, the .cal and .qnt documents
// with their frames, the dialogs of the commands) reaches the window side
// through AssayWindowHooks, which the module's window library installs when
// it starts. Without it the commands that need a window stay disabled, and
// the window-free hooks work alone: the stored calibrations are listed and
// read for acquisition runs, standards measured in a run go into their
// calibration, failed runs write their error results, calibration files are
// imported and the backup section is written and restored.
#pragma once

#include <string>
#include <vector>

#include "assay/qntsample.h"
#include "platform/archive.h"
#include "platform/resources.h"

class wxApp;
class wxDocument;
class AcqSettings;
struct SamplePosStruct;
namespace velrix {
class CmdUI;
struct ModuleMenuStruct;
}  // namespace velrix

namespace assay {

// The module's identifier in the backup file.
inline constexpr const char* kAssayModuleId = "072EA690-83E9-4f4b-9D14-77A24A4A29D6";
// The kind of the module's stored items, as acquisition runs and result
// files name it (matched exactly).
inline constexpr const char* kCalibrationKind = "Calibration";

// What the window side of the module does for the hooks. Every call comes on
// the user-interface thread.
class AssayWindowHooks {
public:
  virtual ~AssayWindowHooks() = default;
  // Runs one of the menu commands 6401, 6402, 6403 or 6428 (document null
  // unless it is an EDS document).
  virtual void Command(unsigned id, wxDocument* document) = 0;
  virtual bool IsEDSDocument(wxDocument* document) = 0;
  // An EDS document whose spectrum shows at least one element marker.
  virtual bool HasElementMarkers(wxDocument* document) = 0;
  virtual bool IsCalibrationsWindowOpen() = 0;
  // Whether standards of stored calibrations can be acquired (the run's
  // dialogs exist).
  virtual bool CanRunStandards() = 0;
  virtual void RegisterDocTemplates(wxApp* application) = 0;
  // The unknown of a run position into a result document (the previous one
  // when it is a result document, else a new one); the document, or null.
  virtual wxDocument* RunResultUnknown(const char* templ, wxDocument* previous, SamplePosStruct* position) = 0;
  virtual bool CanCloseModule() = 0;
  virtual void CloseModule() = 0;
  // Opens the result document at path, reloads its calibrations and queues
  // its analyses; false when nothing could be done.
  virtual bool UpdateResultFile(const char* path, bool flag) = 0;
};
// Installs (null: removes) the window side; it must outlive its use.
void SetAssayWindowHooks(AssayWindowHooks* hooks);
// Loads the window library "assayui" from the program folder and lets it
// install its hooks; false when it is not there or refuses (a program
// without the toolkit).
bool LoadAssayWindows();

// --- The hooks ---------------------------------------------------------------
void ModuleCommand(unsigned id, wxDocument* document);
bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document);
// Kind "Calibration" and the stored names; true.
bool ListCalibrations(std::vector<std::string>* names, std::string* kind);
bool GetTemplateSettings(const char* calibration, const char* templ, AcqSettings* settings);
// The distinct template names of the analytes and the standard names; true
// when a template was listed.
bool ListTemplatesAndStandards(const char* calibration, std::vector<std::string>* templates,
                               std::vector<std::string>* standards);
// The header-only results INI of a failed run beside the position's result
// file; nothing without a result file.
void WriteErrorResult(const char* error, SamplePosStruct* position);
wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* previous, SamplePosStruct* position);
bool CanCloseModule();
void CloseModule();
void AmendModuleMenu(velrix::ModuleMenuStruct* contribution, platform::MenuItemData* popup);
// Stores a ".cal" file of the kind "Calibration" (exactly) whose name is not
// stored yet; false otherwise.
bool ImportCalFile(const char* kind, const char* path);
bool UpdateResultFile(const char* kind, const char* path, bool flag);
// Storing: int 1, the number of stored calibrations that could be read,
// each calibration's ".cal" archive. Loading: each calibration whose name
// is not stored yet (any case) is stored. A block of another version, or a
// damaged one, throws ArchiveError: a block carries no length, so what
// follows could not be found. Calibrations that cannot be read or stored
// are skipped and reported.
void BackupCalibrations(platform::Archive& ar);

// --- Run results without windows -----------------------------------------------

// A standard's spectrum measured in a run, into its stored calibration:
// the position's item names the calibration and its sample name the
// standard. False, with the reason, when either is missing or the
// calibration cannot be stored again.
bool StoreRunStandard(const char* templ, const SamplePosStruct& position, std::string* error);
// Adds the position's unknown to the samples: its spectrum goes to the
// sample of the position's name (the template of the calibration's first
// analyte when templ is null), or to a new sample read from the stored
// calibration. The sample's index; -1 (with the reason) when the
// calibration cannot be read.
int AddSampleFromRunPos(const SamplePosStruct& position, const char* templ, QntSamples& samples,
                        std::string* error = nullptr);
// The index of the first entry equal to the text exactly; -1 when none.
int FindString(const std::vector<std::string>& list, const char* text);
// Whether an automated run may write a results file at path: no control
// characters, and the file either absent, empty or a results file.
bool IsResultsPathUsable(const std::string& path, std::string* reason = nullptr);

}  // namespace assay

// The library exports the module entry InitModule(void*), whose record is a
// velrix::ModuleStruct, found by the host by name (see velrix/modules.h).
