// The multi-layer module's entry and host callbacks.
#include "layers/module.h"

#include "material/clipboard.h"

#include <cstdio>

#include "assay/module.h"
#include "harvest/acqsettings.h"
#include "harvest/runcontrol.h"
#include "harvest/runrecords.h"
#include "kolmmfc/modutil.h"
#include "layers/layerbackup.h"
#include "layers/layerfp.h"
#include "layers/layerstore.h"
#include "material/clipboard.h"
#include "platform/dynlib.h"
#include "velrix/helpers.h"
#include "velrix/modules.h"

namespace layers {

namespace {

// Connects the host to the stored multi-layer calibrations. InitModule checks the host's record,
// fills it with menus, resources and callbacks, and asks for the window library to be loaded;
// after that the host drives the module through the callbacks. Work on calibrations goes through
// the store: a calibration is read by name into a local copy and written back after a change. Work
// that needs windows goes through this pointer, which stays null until SetLayersWindowHooks is
// called. While it is null, window commands do nothing and a run's result is reported as an error
// result instead of a document.
LayersWindowHooks* windowHooks = nullptr;

// The private clipboard format, registered by name when the library loads.
[[maybe_unused]] const unsigned calFormat = QntLayerCal::GetFormatId();

// Failures of unattended paths go to the program's error output: no window
// may open while a run goes on.
void LogFailure(const std::string& text) { std::fprintf(stderr, "layers: %s\n", text.c_str()); }

// Keeps the order of first appearance, so a template shared by several layers is listed once, at
// the place where it was first met.
void AddOnce(std::vector<std::string>& list, const std::string& s) {
  if (assay::FindString(list, s.c_str()) < 0) list.push_back(s);
}

platform::MenuItemData Item(int id, const char* text) {
  platform::MenuItemData item;
  item.id = id;
  item.text = text;
  return item;
}

platform::ResourceTable MakeResources() {
  // The command strings hold two texts parted by a newline: a full description first, then a short
  // title.
  platform::ResourceTable table("layers", {
      {kIdsViewTitle, "&View"},
      {kIdsCreateResult, "Create Multi-Layer Quantitative Result"},
      {kIdViewCalibrations, "View and edit the stored multi-layer calibrations\nView Multi-Layer Calibrations"},
      {kIdCreateResult, "Quantify the spectrum with a stored multi-layer calibration\nCreate Multi-Layer Result"},
      {kIdRunStandards, "Acquire the standards of stored multi-layer calibrations\nRun Standards"},
  });
  // The popup carries no command of its own, only children. Creating a result is not among them,
  // because AmendModuleMenu adds that command to another menu.
  platform::MenuItemData popup;
  popup.text = "Multi-Layers";
  popup.children = {Item(kIdViewCalibrations, "View Multi-Layer Calibrations"), Item(kIdRunStandards, "Run Standards")};
  platform::MenuItemData bar;
  bar.children = {std::move(popup)};
  table.AddMenu(kIdrLayersMenu, std::move(bar));
  return table;
}

// Does nothing until the hooks are set, which is why InitModule tries to load the window library
// before it returns to the host.
void RegisterDocTemplates(wxApp* application) {
  if (windowHooks) windowHooks->RegisterDocTemplates(application);
}

}  // namespace

// Built on the first call and kept from then on, so the address that InitModule puts in the host's
// record stays valid after InitModule returns.
const platform::ResourceTable& GetLayersResources() {
  static const platform::ResourceTable table = MakeResources();
  return table;
}

// Stores the bare pointer without taking ownership, so the object must outlive its use here.
// Passing null puts the module back into its windowless behaviour.
void SetLayersWindowHooks(LayersWindowHooks* hooks) { windowHooks = hooks; }

// Hooks that are already set count as loaded, so a repeated call does not load or install a second
// time.
bool LoadLayersWindows() {
  if (windowHooks) return true;
  return platform::LoadAndInstall("layersui.dll", "InstallLayersWindows");
}

void ModuleCommand(unsigned id, wxDocument* document) {
  if (!windowHooks) return;
  // The document is passed on only if the window side recognises it as an EDS document. Otherwise
  // the command still runs, but with null, so the hooks' Command must accept a missing document.
  if (id == kIdViewCalibrations || id == kIdCreateResult || id == kIdRunStandards)
    windowHooks->Command(id, document && windowHooks->IsEDSDocument(document) ? document : nullptr);
}

bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document) {
  if (!ui) return false;
  // Each command needs its window: without the window side it stays
  // disabled rather than doing nothing.
  switch (ui->GetId()) {
    case kIdViewCalibrations:
      ui->Enable(windowHooks != nullptr);
      ui->SetCheck(windowHooks && windowHooks->IsCalibrationsWindowOpen() ? 1 : 0);
      break;
    case kIdCreateResult:
      // The order of the tests matters: the hooks and the document are both checked for null
      // before the hooks are asked about the document.
      ui->Enable(windowHooks && document && windowHooks->IsEDSDocument(document));
      break;
    case kIdRunStandards:
      // Standards cannot be started while an acquisition is running, even if the window side is
      // ready for them.
      ui->Enable(windowHooks && windowHooks->CanRunStandards() && !IsAcqRunning());
      break;
    default:
      break;
  }
  return false;
}

// The host's menu is extended only when it is the quantitative one; for other menu ids the popup
// is left as it came.
void AmendModuleMenu(velrix::ModuleMenuStruct* contribution, platform::MenuItemData* popup) {
  if (!contribution || !popup || contribution->menuId != kIdrQuantitativeMenu) return;
  popup->children.push_back(Item(kIdCreateResult, "Create Multi-Layer Quantitative Result"));
}

// Either output may be null, so a caller can ask for the item kind alone without reading the list
// of calibrations.
bool ListCalibrations(std::vector<std::string>* names, std::string* kind) {
  if (kind) *kind = kMultiLayerItemKind;
  if (names) GetQntLayerCalList(*names);
  return true;
}

// Searches the layers in order and takes the settings from the first one that has the template. If
// layers 0 and 2 both use it, layer 2's copy is not looked at. On failure the caller's settings
// are left untouched.
bool GetTemplateSettings(const char* calibration, const char* templ, AcqSettings* settings) {
  if (!calibration || !templ || !settings) return false;
  QntLayerCal cal;
  if (!ReadQntLayerCal(calibration, cal)) return false;
  for (const LayerCal& l : cal.layers)
    if (const int t = l.cal.FindTemplate(templ); t >= 0) {
      *settings = l.cal.GetTemplate(static_cast<unsigned>(t)).settings;
      // The drift template is looked up by the name inside the settings just copied, so this has
      // to follow the assignment above.
      settings->drift.LoadAcqTemplate(settings->name.c_str());
      return true;
    }
  return false;
}

bool ListTemplatesAndStandards(const char* calibration, std::vector<std::string>* templates,
                               std::vector<std::string>* standards) {
  // Both lists are emptied before anything can fail, so a false return never leaves names from an
  // earlier call in them.
  if (templates) templates->clear();
  if (standards) standards->clear();
  QntLayerCal cal;
  if (!calibration || !ReadQntLayerCal(calibration, cal)) return false;
  std::vector<std::string> names, stds;
  for (const LayerCal& l : cal.layers)
    for (unsigned i = 0; i < l.cal.GetNAnalytes(); ++i) AddOnce(names, l.cal.GetBaseCalAnalyte(i).instrumentName);
  for (const LayerCal& l : cal.layers)
    for (unsigned i = 0; i < l.cal.GetNStandards(); ++i) AddOnce(stds, l.cal.GetStandard(i).name);
  // Standards come from two places: those each layer's own calibration holds, and those of the
  // multi-layer calibration as a whole. A name present in both is listed once.
  for (const LayerStandardCal& s : cal.standards) AddOnce(stds, s.name);
  // Taken before the list is moved out, since a moved-from vector can no longer be asked. A
  // calibration with standards but no templates therefore returns false, with its standards still
  // listed.
  const bool any = !names.empty();
  if (templates) *templates = std::move(names);
  if (standards) *standards = std::move(stds);
  return any;
}

void WriteErrorResult(const char* error, SamplePosStruct* position) {
  if (!position || !position->writeResults || position->resultName.empty()) return;
  const std::string ini = velrix::GetININame(position->resultName);
  std::string why;
  // The write is tried only if the path is usable. Whichever of the two steps fails leaves its
  // reason in the same string, which then goes into the log line.
  if (!assay::IsResultsPathUsable(ini, &why) ||
      !WriteErrorResultINI(position->item, static_cast<int>(position->templates.size()), error ? error : "", ini,
                           &why))
    LogFailure("the error result of \"" + position->sampleName + "\" was not written: " + why);
}

// Reads the calibration, puts the spectrum into the standard named by the position's sample name,
// and writes the calibration back. The calibration's own standards are tried first, then those
// inside the layers.
bool StoreRunStandard(const char* templ, const SamplePosStruct& position, std::string* error) {
  QntLayerCal cal;
  std::string why;
  if (!ReadQntLayerCal(position.item, cal, &why)) {
    if (error) *error = why.empty() ? "The multi-layer calibration \"" + position.item + "\" is not stored." : why;
    return false;
  }
  const std::string t = templ ? templ : "";
  if (const int s = cal.GetStandardNum(position.sampleName); s >= 0) {
    if (!cal.SetStandardSpectrum(cal.standards[static_cast<size_t>(s)], t, position.spectrum)) {
      if (error) *error = "The spectrum could not be stored in the standard \"" + position.sampleName + "\".";
      return false;
    }
    return WriteQntLayerCal(cal, error);
  }
  // Here the standard belongs to a single layer's calibration. The first layer having both the
  // template and the standard receives the spectrum and ends the search; a layer with only one of
  // the two is passed over.
  for (LayerCal& l : cal.layers) {
    const int s = l.cal.GetStandardNum(position.sampleName.c_str());
    if (l.cal.FindTemplate(t) < 0 || s < 0) continue;
    if (!l.cal.SetStandardSpectrum1(l.cal.GetCalStandard(static_cast<unsigned>(s)), t, position.spectrum,
                                    assay::QDriftFromTemplate)) {
      if (error) *error = "The spectrum could not be stored in the standard \"" + position.sampleName + "\".";
      return false;
    }
    return WriteQntLayerCal(cal, error);
  }
  if (error) *error = "The multi-layer calibration \"" + cal.name + "\" has no standard \"" + position.sampleName + "\".";
  return false;
}

// Tries the plain name first and then numbers from 1: with "New Sample" and "New Sample1" taken,
// the result is "New Sample2".
std::string GetUniqueSampleName(const QntLayersSamples& samples) {
  const std::string base = "New Sample";
  std::string name = base;
  for (int n = 1; samples.FindSample(name) >= 0; ++n) name = base + std::to_string(n);
  return name;
}

// Returns the index of the sample that received the spectrum, or -1 with the reason in error. A
// sample already in the list is updated in place and keeps the calibration it holds; a new one
// joins the list only after its spectrum was stored, so a failure adds nothing.
int AddRunSample(const SamplePosStruct& position, const char* templ, QntLayersSamples& samples, std::string* error) {
  if (error) error->clear();
  const auto store = [&](QntLayersSample& sample) {
    // Also guards the line below, which takes the first line set's name when no template is given;
    // front() on an empty vector is undefined.
    if (sample.cal.lineSets.empty()) {
      if (error)
        *error = "The multi-layer calibration \"" + sample.cal.name + "\" has no marked standard lines to measure with.";
      return false;
    }
    const std::string t = templ ? std::string(templ) : sample.cal.lineSets.front().name;
    if (!sample.SetSpectrum(t, position.spectrum)) {
      if (error) *error = "The spectrum could not be stored in the sample \"" + sample.name + "\".";
      return false;
    }
    return true;
  };
  // An empty name never matches an existing sample: such a position gets a new sample with a
  // generated name.
  if (const int found = samples.FindSample(position.sampleName); found >= 0 && !position.sampleName.empty())
    return store(samples.samples[static_cast<size_t>(found)]) ? found : -1;
  QntLayersSample sample;
  sample.useDrift = position.utilizeDrift;
  if (!sample.LoadCal(position.item, error)) {
    // LoadCal may fail without giving a reason, so a general text fills the gap and the caller is
    // not left with an empty error.
    if (error && error->empty()) *error = "The multi-layer calibration \"" + position.item + "\" is not stored.";
    return -1;
  }
  // The name is set before the spectrum is stored because the error text of that step quotes it.
  sample.name = position.sampleName.empty() ? GetUniqueSampleName(samples) : position.sampleName;
  if (!store(sample)) return -1;
  samples.samples.push_back(std::move(sample));
  return static_cast<int>(samples.samples.size()) - 1;
}

wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* previous, SamplePosStruct* position) {
  if (!position) return nullptr;
  // A standard never yields a document, whether or not it was stored. The null return is not a
  // sign of failure here; that shows in the log and in the error result.
  if (standard) {
    std::string error;
    if (!StoreRunStandard(templ, *position, &error)) {
      LogFailure(error);
      WriteErrorResult(error.c_str(), position);
    }
    return nullptr;
  }
  if (windowHooks) return windowHooks->RunResultUnknown(templ, previous, position);
  // No result document can be made: the run's result says so instead of
  // an empty document saved over the result file.
  const std::string error = "The result of \"" + position->sampleName + "\" needs the multi-layer result window.";
  LogFailure(error);
  WriteErrorResult(error.c_str(), position);
  return nullptr;
}

// With no window side there is nothing that could object to closing.
bool CanCloseModule() { return windowHooks ? windowHooks->CanCloseModule() : true; }

void CloseModule() {
  if (windowHooks) windowHooks->CloseModule();
}

bool ImportCalFile(const char* kind, const char* path) {
  if (!kind || std::string_view(kind) != kMultiLayerItemKind || !path) return false;
  QntLayerCal cal;
  std::string error;
  // A calibration whose name is already in the store is refused, so an import cannot replace an
  // existing one.
  if (!LoadQntLayerCalFile(path, cal, &error) || QntLayerCalNameUsed(cal.name)) return false;
  if (WriteQntLayerCal(cal, &error)) return true;
  LogFailure(error);
  return false;
}

bool UpdateResultFile(const char* kind, const char* path, bool flag) {
  if (!kind || std::string_view(kind) != kMultiLayerItemKind || !path || !windowHooks) return false;
  try {
    return windowHooks->UpdateResultFile(path, flag);
  } catch (const std::exception&) {
    return false;
  }
}

unsigned MultiLayerStandardFormat() {
  static const unsigned id = material::RegisterClipboardFormat(kMultiLayerStandardClipboardFormat);
  return id;
}

unsigned RegisterLayersClipboardFormats() {
  QntLayerCal::GetFormatId();
  return MultiLayerStandardFormat();
}

void BackupCalibrations(platform::Archive& ar) {
  std::vector<std::string> problems;
  // Noted before the backup runs, because it decides afterwards whether the message speaks of
  // calibrations missing from the backup or of ones not restored.
  const bool storing = ar.IsStoring();
  BackupQntLayerCals(ar, &problems);
  if (problems.empty()) return;
  std::string text = storing ? "These multi-layer calibrations could not be read and are not in the backup:"
                             : "These multi-layer calibrations of the backup were not restored:";
  for (const std::string& p : problems) text += "\n" + p;
  ShowMessage(MessageKind::Error, text, "Diagnostic Message");
}

}  // namespace layers

// The host passes a velrix::ModuleStruct.
extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  // The version is compared before another field is read or written, since a record of a different
  // version may be laid out differently.
  if (record == nullptr || record->version != velrix::kModuleStructVersion) return false;
  // Static because the record keeps only a pointer to it, which must stay valid after this
  // function has returned.
  static velrix::ModuleMenuStruct menu(layers::kIdsViewTitle, 0, layers::kIdrLayersMenu);
  record->SetModuleId(layers::kLayersModuleId);
  record->menus = &menu;
  record->resources = &layers::GetLayersResources();
  velrix::ModuleHooks& h = record->hooks;
  h.ModuleCommand = layers::ModuleCommand;
  h.ModuleCommandUI = layers::ModuleCommandUI;
  h.RegisterDocTemplates = layers::RegisterDocTemplates;
  h.ListKind = layers::ListCalibrations;
  h.GetTemplateSettings = layers::GetTemplateSettings;
  h.ListTemplatesAndStandards = layers::ListTemplatesAndStandards;
  h.WriteErrorResult = layers::WriteErrorResult;
  h.OnRunResult = layers::OnRunResult;
  h.CanCloseModule = layers::CanCloseModule;
  h.CloseModule = layers::CloseModule;
  h.AmendModuleMenu = layers::AmendModuleMenu;
  h.ImportKindFile = layers::ImportCalFile;
  h.UpdateResultFile = layers::UpdateResultFile;
  h.BackupModule = layers::BackupCalibrations;
  layers::RegisterLayersClipboardFormats();
  // The result is not checked on purpose of the return value: the module loads without its windows
  // too, and the callbacks test the hooks themselves.
  layers::LoadLayersWindows();
  return true;
}
