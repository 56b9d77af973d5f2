// The material library as a run-time module: its private clipboard formats
// (registered by name when the library loads), its strings, and the module
// entry that describes it to the host.
#pragma once

#include <string>

#include "platform/resources.h"


namespace material {

// The private clipboard formats, in the order they are registered.
inline constexpr const char* kAnalyteFormatName = "Velrix Analyte";
inline constexpr const char* kKnownFormatName = "Velrix Known";
inline constexpr const char* kStandardFormatName = "Velrix Standard";
inline constexpr const char* kCalibrationAnalyteFormatName = "Velrix Calibration Analyte";
inline constexpr const char* kMaterialFormatName = "Velrix Material";

// Their ids (0 when a format could not be registered).
unsigned GetAnalyteFormatId();
unsigned GetStandardFormatId();
unsigned GetCalibrationAnalyteFormatId();
// The known constituent's format, read by the quantification module too.
extern unsigned KnownFrmtID;

// Resource ids of the module.
inline constexpr int kIdrMaterialToolbar = 5007;
inline constexpr int kIdAddAnalyte = 5703;
inline constexpr int kIdAddKnown = 5704;
inline constexpr int kIdAddStandard = 5705;
inline constexpr int kIdsNewStandard = 5418;

// The module's strings; they join the application's resource chain when the
// host loads the module.
const platform::ResourceTable& GetMaterialResources();
// A string of this module by id ("" when it has none).
std::string LoadModString(int id);

// Stops every running analysis of the material views (the handler of
// abortall.h).
void AbortModule();

}  // namespace material

// The module entry, extern "C" bool InitModule(void*), whose record is a
// velrix::ModuleStruct, is looked up by the host in the loaded library and
// declared nowhere (the element database library declares an entry of the
// same name): it fills the host's record (toolbar 5007, a template hook that
// registers nothing, the abort hook) and answers true; false for a record
// of another layout.
