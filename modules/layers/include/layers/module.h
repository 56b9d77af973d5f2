// The multi-layer module's entry: the record it fills for the host, and the
// hooks the host and the acquisition module call.
//
// What needs windows (the multi-layer calibrations window, the .mal and
// .mlq documents with their frames) reaches the window side through
// LayersWindowHooks, which the module's window library installs when it
// starts. Without it the commands that need a window stay disabled, and the
// window-free hooks work alone: the stored multi-layer calibrations are
// listed and read for acquisition runs, standards measured in a run go
// into their calibration, failed runs write their error results,
// calibration files are imported and the backup section is written and
// restored.
#pragma once

#include <string>
#include <vector>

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

#include "layers/qntlayersample.h"

namespace layers {

// Menu resources, commands and strings by id.
inline constexpr int kIdsViewTitle = 7004;         // "&View"
inline constexpr int kIdsCreateResult = 7066;      // "Create Multi-Layer Quantitative Result"
inline constexpr int kIdrLayersMenu = 7351;        // popup "Multi-Layers"
inline constexpr int kIdViewCalibrations = 7401;   // "View Multi-Layer Calibrations"
inline constexpr int kIdCreateResult = 7402;
inline constexpr int kIdRunStandards = 7429;
// The quantification module's menu, which gains the create-result item.
inline constexpr int kIdrQuantitativeMenu = 6000;

const platform::ResourceTable& GetLayersResources();

// The module's two private clipboard formats, registered when the host
// fills the module's record: "Velrix Multi-Layer Calibration" (a whole
// calibration, QntLayerCal's) and "Velrix Multi-Layer Standard"; their ids.
inline constexpr const char* kMultiLayerStandardClipboardFormat = "Velrix Multi-Layer Standard";
unsigned RegisterLayersClipboardFormats();
unsigned MultiLayerStandardFormat();

// What the window side of the module does for the hooks (user-interface
// thread).
class LayersWindowHooks {
public:
  virtual ~LayersWindowHooks() = default;
  // Runs 7401, 7402 or 7429 (document null unless it is an EDS document).
  virtual void Command(unsigned id, wxDocument* document) = 0;
  virtual bool IsEDSDocument(wxDocument* document) = 0;
  virtual bool IsCalibrationsWindowOpen() = 0;
  virtual bool CanRunStandards() = 0;
  virtual void RegisterDocTemplates(wxApp* application) = 0;
  // The unknown of a run position into a result document; the document,
  // or null.
  virtual wxDocument* RunResultUnknown(const char* templ, wxDocument* previous, SamplePosStruct* position) = 0;
  virtual bool CanCloseModule() = 0;
  virtual void CloseModule() = 0;
  virtual bool UpdateResultFile(const char* path, bool flag) = 0;
};
// Installs (null: removes) the window side; it must outlive its use.
void SetLayersWindowHooks(LayersWindowHooks* hooks);
// Loads the window library from the program folder and lets it install
// the window side, once; false when the program runs without windows.
bool LoadLayersWindows();

// --- The hooks -------------------------------------------------------------
void ModuleCommand(unsigned id, wxDocument* document);
bool ModuleCommandUI(velrix::CmdUI* ui, wxDocument* document);
// Kind "Multi-Layer Calibration" and the stored names; true.
bool ListCalibrations(std::vector<std::string>* names, std::string* kind);
// The settings of the first layer holding the template, their quick drift
// reloaded from the template store.
bool GetTemplateSettings(const char* calibration, const char* templ, AcqSettings* settings);
// Template names of every layer's analytes; names of every layer's
// standards, then of the multi-layer standards, each once. True when a
// template was listed.
bool ListTemplatesAndStandards(const char* calibration, std::vector<std::string>* templates,
                               std::vector<std::string>* standards);
void WriteErrorResult(const char* error, SamplePosStruct* position);
wxDocument* OnRunResult(const char* templ, bool standard, wxDocument* previous, SamplePosStruct* position);
bool CanCloseModule();
void CloseModule();
void AmendModuleMenu(velrix::ModuleMenuStruct* contribution, platform::MenuItemData* popup);
// Stores a ".mal" file of the kind "Multi-Layer Calibration" (exactly)
// whose name is not stored yet; false otherwise.
bool ImportCalFile(const char* kind, const char* path);
bool UpdateResultFile(const char* kind, const char* path, bool flag);
// The backup section (see layerbackup.h); problems are shown.
void BackupCalibrations(platform::Archive& ar);

// A standard's spectrum measured in a run into its stored calibration: a
// multi-layer standard of the position's sample name, else the first
// layer standard of that name whose calibration has the template. False,
// with the reason, when none is found or the calibration cannot be
// stored again.
bool StoreRunStandard(const char* templ, const SamplePosStruct& position, std::string* error);

// "New Sample" when no sample has it, else "New Sample" with the first of
// 1, 2, 3 ... that is free.
std::string GetUniqueSampleName(const QntLayersSamples& samples);
// A run position's spectrum into the sample of its name: a new sample, with
// the position's drift flag and the stored calibration it names, when the
// list has none (named after the position, or GetUniqueSampleName when it
// has no name). The template defaults to the calibration's first line set.
// The sample's index, or -1 with the reason when the calibration cannot be
// loaded or has no line sets.
int AddRunSample(const SamplePosStruct& position, const char* templ, QntLayersSamples& samples,
                 std::string* error = nullptr);

}  // namespace layers
