/*
 * Connects the material library to its host program. Loading the library registers the clipboard
 * formats and stores their ids in globals, which the getters hand out. The host then calls
 * InitModule with a record to fill in: toolbar, text table and two hooks. The toolbar and table
 * are static locals built on first use, so the pointers placed in the record outlive the call.
 */
#include "material/module.h"

#include "material/abortall.h"
#include "material/clipboard.h"
#include "material/materials.h"
#include "velrix/modules.h"

namespace material {

unsigned KnownFrmtID = 0;

namespace {

unsigned analyteFormat = 0;
unsigned standardFormat = 0;
unsigned calibrationAnalyteFormat = 0;

// Registers the private formats when the library is loaded, in the order
// the records were given them. Registration by name answers the same id
// however often it runs.
struct FormatRegistration {
  FormatRegistration() {
    analyteFormat = RegisterClipboardFormat(kAnalyteFormatName);
    KnownFrmtID = RegisterClipboardFormat(kKnownFormatName);
    standardFormat = RegisterClipboardFormat(kStandardFormatName);
    calibrationAnalyteFormat = RegisterClipboardFormat(kCalibrationAnalyteFormatName);
    // The cast keeps the low 16 bits, so the id must not exceed 65535 to survive it.
    Material::PrivateClipboardType = static_cast<uint16_t>(RegisterClipboardFormat(kMaterialFormatName));
  }
};

// Constructing this object does the registration. Static initialisers in other source files have
// no fixed order relative to it, so one that runs earlier still reads 0 from KnownFrmtID and the
// getters.
const FormatRegistration registration;


}  // namespace

unsigned GetAnalyteFormatId() { return analyteFormat; }
unsigned GetStandardFormatId() { return standardFormat; }
unsigned GetCalibrationAnalyteFormatId() { return calibrationAnalyteFormat; }

const platform::ResourceTable& GetMaterialResources() {
  static const platform::ResourceTable table("material", {
      {kIdsNewStandard, "New Standard"},
      {kIdAddAnalyte, "Add an analyte\nAdd Analyte"},
      {kIdAddKnown, "Add a known constituent\nAdd Known"},
      {kIdAddStandard, "Add a standard\nAdd Standard"},
  });
  return table;
}

std::string LoadModString(int id) {
  return platform::ResourceChain::LoadModString(&GetMaterialResources(), id);
}

void AbortModule() { RunAbortAllHandler(); }

}  // namespace material

namespace {

// The module registers no document template of its own.
void RegisterNoTemplates(wxApp*) {}

const velrix::ToolbarResource& MaterialToolbar() {
  // Ids and image names are listed in the same order, analyte, standard, known; a new button needs
  // an entry at the same position in both lists.
  static const velrix::ToolbarResource toolbar{
      {material::kIdAddAnalyte, material::kIdAddStandard, material::kIdAddKnown},
      {"material_add_analyte", "material_add_standard", "material_add_known"}};
  return toolbar;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  // A null record or a different struct version is refused before any field is written, because
  // the layout is only known to match for this version.
  if (record == nullptr || record->version != velrix::kModuleStructVersion) return false;
  record->menus = nullptr;
  record->resourceId = material::kIdrMaterialToolbar;
  record->toolbar = &MaterialToolbar();
  record->resources = &material::GetMaterialResources();
  record->hooks.RegisterDocTemplates = RegisterNoTemplates;
  record->hooks.AbortModule = material::AbortModule;
  return true;
}
