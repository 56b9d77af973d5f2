/*
 * Connects the assay library to its host. InitModule fills the host's record with menus, resources
 * and function hooks, and the host's later calls arrive through those hooks. Work on stored
 * calibrations, such as listing, importing, backing up and storing run standards, is done here
 * with ReadCal and WriteCal; whatever needs a window is passed on through windowHooks. That
 * pointer may be null, in which case commands are disabled and a run result that needs the window
 * becomes a logged error.
 */
#include "assay/module.h"

#include <cstdio>

#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "assay/resultexport.h"
#include "assay/storenames.h"
#include "harvest/acqsettings.h"
#include "harvest/runcontrol.h"
#include "harvest/runrecords.h"
#include "kolmmfc/modutil.h"
#include "platform/dynlib.h"
#include "platform/text.h"
#include "velrix/helpers.h"
#include "velrix/modules.h"

namespace assay {

namespace {

// Null until SetAssayWindowHooks is called, so test it before each use. The object is borrowed:
// nothing here deletes it.
AssayWindowHooks* windowHooks = nullptr;

constexpr const char* kBackupSchemaName = "BackupCalibrations";
constexpr int32_t kBackupVersion = 1;
constexpr const char* kMessageCaption = "Diagnostic Message";

// The private clipboard formats, registered by name when the library loads.
struct FormatRegistration {
  FormatRegistration() {
    MaterialCal().GetFormatType();
    StandardCal().GetFormatType();
    QntSampleStruct::GetFormatId();
  }
};
// Exists for its constructor, which runs while the library loads and so before InitModule can be
// called.
const FormatRegistration registration;

// Failures of unattended paths go to the program's error output: no
// window may open while a run goes on.
void LogFailure(const std::string& text) { std::fprintf(stderr, "assay: %s\n", text.c_str()); }

}  // namespace

void SetAssayWindowHooks(AssayWindowHooks* hooks) { windowHooks = hooks; }

// Does not load the window library again once hooks are installed. A false result is not fatal:
// the module then works without windows.
bool LoadAssayWindows() {
  if (windowHooks) return true;
  return platform::LoadAndInstall("assayui.dll", "InstallAssayWindows");
}

// Exact, case-sensitive match. Null is turned away first because comparing a std::string with a
// null pointer is undefined.
int FindString(const std::vector<std::string>& list, const char* text) {
  if (text == nullptr) return -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

// --- Commands -----------------------------------------------------------------

void ModuleCommand(unsigned id, wxDocument* document) {
  switch (id) {
    case kIdViewCalibrations:
    case kIdCreateCalibration:
    case kIdRunStandards:
    case kIdCreateQntResult:
      if (windowHooks)
        windowHooks->Command(id, document && windowHooks->IsEDSDocument(document) ? document : nullptr);
      break;
    default:
      break;
  }
}

// Sets the state of the menu item in ui; the return value is false on every path, whether or not
// the id was one of ours.
bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document) {
  if (!ui) return false;
  // Each command needs its window: without the window side it stays
  // disabled rather than doing nothing.
  const bool eds = windowHooks && document && windowHooks->IsEDSDocument(document);
  switch (ui->GetId()) {
    case kIdViewCalibrations:
      ui->Enable(windowHooks != nullptr);
      ui->SetCheck(windowHooks && windowHooks->IsCalibrationsWindowOpen() ? 1 : 0);
      break;
    case kIdCreateCalibration:
      // Enabled for every spectrum: one without element markers is told
      // what the command needs rather than meeting a greyed item.
      ui->Enable(eds);
      break;
    case kIdRunStandards:
      // Blocked during an acquisition, so that a second run cannot be started from here.
      ui->Enable(windowHooks && windowHooks->CanRunStandards() && !IsAcqRunning());
      break;
    case kIdCreateQntResult:
      // Needs both a spectrum document and at least one stored calibration to quantify it with.
      ui->Enable(eds && AnyCalStored());
      break;
    default:
      break;
  }
  return false;
}

static void RegisterDocTemplates(wxApp* application) {
  if (windowHooks) windowHooks->RegisterDocTemplates(application);
}

// Called for menus in general, so anything but the quantitative menu is left untouched.
void AmendModuleMenu(velrix::ModuleMenuStruct* contribution, platform::MenuItemData* popup) {
  if (!contribution || !popup || contribution->menuId != kIdrQuantitativeMenu) return;
  platform::MenuItemData item;
  item.id = kIdCreateQntResult;
  item.text = LoadAssayString(kIdsCreateQntResult);
  popup->children.push_back(std::move(item));
}

// --- Acquisition runs ------------------------------------------------------------

bool ListCalibrations(std::vector<std::string>* names, std::string* kind) {
  if (kind) *kind = kCalibrationKind;
  if (names) GetCalList(*names);
  return true;
}

// Copies the settings out of a calibration read just for this call. On failure *settings is
// unchanged, so the caller may keep defaults in it.
bool GetTemplateSettings(const char* calibration, const char* templ, AcqSettings* settings) {
  if (!settings || !templ) return false;
  MaterialCal cal;
  if (!ReadCal(calibration, cal, nullptr)) return false;
  const int t = cal.FindTemplate(templ);
  if (t < 0) return false;
  *settings = cal.GetTemplate(static_cast<unsigned>(t)).settings;
  return true;
}

bool ListTemplatesAndStandards(const char* calibration, std::vector<std::string>* templates,
                               std::vector<std::string>* standards) {
  // Emptied before the read, so a calibration that cannot be read leaves empty lists and not those
  // of an earlier call.
  if (templates) templates->clear();
  if (standards) standards->clear();
  MaterialCal cal;
  std::string error;
  if (!ReadCal(calibration, cal, &error)) return false;
  // Collects each template name once, in analyte order: analytes using T1, T2, T1 give T1, T2. The
  // names come from the analytes, not from the calibration's template list.
  std::vector<std::string> names;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const std::string& t = cal.GetBaseCalAnalyte(i).instrumentName;
    if (FindString(names, t.c_str()) < 0) names.push_back(t);
  }
  if (standards)
    for (unsigned i = 0; i < cal.GetNStandards(); ++i) standards->push_back(cal.GetStandard(i).name);
  // Taken before the move below, which empties names. The function thus returns false for a
  // calibration without analytes, even if it has standards.
  const bool any = !names.empty();
  if (templates) *templates = std::move(names);
  return any;
}

// Guards against overwriting a foreign file. A path that does not exist or holds an empty file is
// accepted; a file with content must load as an INI file and contain the results section. reason
// is written on refusal and otherwise left alone.
bool IsResultsPathUsable(const std::string& path, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (path.empty()) return refuse("No results file was named.");
  // The cast matters: where char is signed, bytes of non-ASCII names are negative and would fall
  // below 0x20.
  for (const char ch : path)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return refuse("The results path holds a control character.");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0) return true;
  IniFile ini;
  if (!ini.Load(path) || !ini.HasSection("Quantitative Results"))
    return refuse("The file " + path + " is not a results file and is not replaced.");
  return true;
}

// Silently does nothing when the position asks for no results or names no file. Other failures are
// logged, since this is itself the error path and has no caller to report to.
void WriteErrorResult(const char* error, SamplePosStruct* position) {
  if (!position || !position->writeResults || position->resultName.empty()) return;
  const std::string ini = velrix::GetININame(position->resultName);
  std::string why;
  if (!IsResultsPathUsable(ini, &why) ||
      !WriteErrorINI(position->item, static_cast<int>(position->templates.size()), error ? error : "", ini, &why))
    LogFailure("the error result of \"" + position->sampleName + "\" was not written: " + why);
}

// The position's item names the calibration and its sampleName the standard. The calibration is
// read, changed in memory and written back as a whole, so a failure before WriteCal leaves the
// stored one untouched.
bool StoreRunStandard(const char* templ, const SamplePosStruct& position, std::string* error) {
  MaterialCal cal;
  std::string why;
  if (!ReadCal(position.item.c_str(), cal, &why)) {
    // ReadCal may fail without giving a reason, so a text is supplied here.
    if (error) *error = why.empty() ? "The calibration \"" + position.item + "\" is not stored." : why;
    return false;
  }
  const int s = cal.GetStandardNum(position.sampleName.c_str());
  if (s < 0) {
    if (error) *error = "The calibration \"" + cal.name + "\" has no standard \"" + position.sampleName + "\".";
    return false;
  }
  if (!cal.SetStandardSpectrum1(cal.GetCalStandard(static_cast<unsigned>(s)), templ ? templ : "", position.spectrum,
                                QDriftFromTemplate)) {
    if (error) *error = "The spectrum could not be stored in the standard \"" + position.sampleName + "\".";
    return false;
  }
  return WriteCal(cal, error);
}

// Returns the sample's index in samples, or -1 if the calibration of a new sample cannot be
// loaded. A sample of the same name is reused and gets the spectrum under its own calibration, so
// one sample can collect the spectra of several templates. Without a template name, the first
// analyte's template is used.
int AddSampleFromRunPos(const SamplePosStruct& position, const char* templ, QntSamples& samples, std::string* error) {
  auto firstTemplate = [](const MaterialCal& cal) {
    return cal.GetNAnalytes() > 0 ? cal.GetBaseCalAnalyte(0).instrumentName : std::string();
  };
  // A position without a sample name never matches an existing sample; it gets a new, unique name
  // further down.
  if (QntSampleStruct* existing = position.sampleName.empty() ? nullptr : samples.Find(position.sampleName)) {
    existing->SetSpectrum(templ ? std::string(templ) : firstTemplate(existing->cal), position.spectrum);
    return samples.FindSample(position.sampleName);
  }
  QntSampleStruct sample;
  sample.flag = position.utilizeDrift;
  std::string why;
  if (!sample.LoadCal(position.item, &why)) {
    if (error) *error = why.empty() ? "The calibration \"" + position.item + "\" cannot be read." : why;
    return -1;
  }
  sample.name = position.sampleName.empty() ? samples.UniqueName(LoadAssayString(kIdsNewSample)) : position.sampleName;
  sample.SetSpectrum(templ ? std::string(templ) : firstTemplate(sample.cal), position.spectrum);
  return samples.Add(std::move(sample));
}

// Standards are stored without any window, so calibration runs work unattended. Null is returned
// for them on success too, and so does not signal failure.
wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* previous, SamplePosStruct* position) {
  if (!position) return nullptr;
  if (standard) {
    std::string error;
    if (!StoreRunStandard(templ, *position, &error)) {
      LogFailure(error);
      WriteErrorResult(error.c_str(), position);
    }
    return nullptr;
  }
  if (windowHooks) return windowHooks->RunResultUnknown(templ, previous, position);
  const std::string error = "The result of \"" + position->sampleName + "\" needs the quantification window.";
  LogFailure(error);
  WriteErrorResult(error.c_str(), position);
  return nullptr;
}

bool CanCloseModule() { return windowHooks ? windowHooks->CanCloseModule() : true; }

void CloseModule() {
  if (windowHooks) windowHooks->CloseModule();
}

// Never replaces a stored calibration: a name in use makes the import fail. A file that is damaged
// or cannot be opened throws while being read, which is turned into false here.
bool ImportCalFile(const char* kind, const char* path) {
  if (!kind || std::string_view(kind) != kCalibrationKind || !path) return false;
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::load);
    MaterialCal cal;
    cal.Serialize(ar);
    if (CalNameUsed(cal.name.c_str())) return false;
    std::string error;
    if (WriteCal(cal, &error)) return true;
    LogFailure(error);
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool UpdateResultFile(const char* kind, const char* path, bool flag) {
  if (!kind || std::string_view(kind) != kCalibrationKind || !path || !windowHooks) return false;
  try {
    return windowHooks->UpdateResultFile(path, flag);
  } catch (const std::exception&) {
    return false;
  }
}

// One function for both directions, chosen by the archive. The block is a version, a count and
// that many calibrations. Restoring adds missing calibrations and leaves those already stored as
// they are.
void BackupCalibrations(platform::Archive& ar) {
  std::vector<std::string> names;
  GetCalList(names);
  std::vector<std::string> skipped;
  if (ar.IsStoring()) {
    // All are read before anything is written, because the count precedes the records and must
    // cover just the readable ones. With 5 stored and 1 unreadable, the block says 4 and holds 4.
    std::vector<MaterialCal> cals;
    for (const std::string& name : names) {
      MaterialCal cal;
      std::string error;
      if (ReadCal(name.c_str(), cal, &error))
        cals.push_back(std::move(cal));
      else
        skipped.push_back(name);
    }
    ar << kBackupVersion << static_cast<int32_t>(cals.size());
    for (MaterialCal& cal : cals) cal.Serialize(ar);
    if (!skipped.empty()) {
      std::string text = "These calibrations could not be read and are not in the backup:";
      for (const std::string& s : skipped) text += "\n" + s;
      ShowMessage(MessageKind::Error, text, kMessageCaption);
    }
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != kBackupVersion) platform::Archive::ThrowBadSchema(kBackupSchemaName);
  int32_t count = 0;
  ar >> count;
  // A calibration archive is at least a few dozen bytes: a count the block
  // cannot hold is a damaged block.
  if (count < 0 || static_cast<size_t>(count) > ar.Remaining() / 8)
    throw platform::ArchiveError(platform::ArchiveError::endOfFile, kBackupSchemaName,
                                 "The backup ends before its calibrations do.");
  const bool registry = UseRegistryCals();
  for (int32_t i = 0; i < count; ++i) {
    MaterialCal cal;
    cal.Serialize(ar);
    // Tested after Serialize, not before: the record has to be consumed so that the archive stands
    // at the next one.
    if (FindStoreName(names, cal.name) >= 0) continue;
    std::string error;
    if (!IsValidStoreName(cal.name, !registry, &error) || !WriteCal(cal, &error)) {
      skipped.push_back(cal.name + ": " + error);
      continue;
    }
    // Added so that a second calibration of the same name in this backup is also skipped.
    names.push_back(cal.name);
  }
  if (!skipped.empty()) {
    std::string text = "These calibrations of the backup were not restored:";
    for (const std::string& s : skipped) text += "\n" + s;
    ShowMessage(MessageKind::Error, text, kMessageCaption);
  }
}

}  // namespace assay

// Declared with an untyped record by the element library's header, which
// the spectrum records bring in; the host passes a velrix::ModuleStruct.
extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  // The version is tested before other fields are touched, since a record of another version may
  // be laid out differently.
  if (record == nullptr || record->version != velrix::kModuleStructVersion) return false;
  // Static because the record keeps pointers to the menus after this function returns. They form a
  // chain: quantitative first, then view.
  static velrix::ModuleMenuStruct viewMenu(assay::kIdsViewTitle, 0, assay::kIdrCalibrationsMenu);
  static velrix::ModuleMenuStruct quantitativeMenu(assay::kIdsQualitativeTitle, 1, assay::kIdrQuantitativeMenu);
  quantitativeMenu.next = &viewMenu;
  record->SetModuleId(assay::kAssayModuleId);
  record->menus = &quantitativeMenu;
  record->resources = &assay::GetAssayResources();
  velrix::ModuleHooks& h = record->hooks;
  h.ModuleCommand = assay::ModuleCommand;
  h.ModuleCommandUI = assay::ModuleCommandUI;
  h.RegisterDocTemplates = assay::RegisterDocTemplates;
  h.ListKind = assay::ListCalibrations;
  h.GetTemplateSettings = assay::GetTemplateSettings;
  h.ListTemplatesAndStandards = assay::ListTemplatesAndStandards;
  h.WriteErrorResult = assay::WriteErrorResult;
  h.OnRunResult = assay::OnRunResult;
  h.CanCloseModule = assay::CanCloseModule;
  h.CloseModule = assay::CloseModule;
  h.AmendModuleMenu = assay::AmendModuleMenu;
  h.ImportKindFile = assay::ImportCalFile;
  h.UpdateResultFile = assay::UpdateResultFile;
  h.BackupModule = assay::BackupCalibrations;
  // The result is ignored on purpose: without the window library the module still loads.
  assay::LoadAssayWindows();
  return true;
}
