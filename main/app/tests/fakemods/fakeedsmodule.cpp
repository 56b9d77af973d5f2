// A run-time module for the spectrum program's tests: it supplies the
// template-run, import, result-update, energy-calibration and drift hooks
// and the template-registration hook. Every call is appended as one line
// ("<hook> <module> <arguments>") to the file named by FAKE_EDS_LOG; a
// request is accepted when FAKE_EDS_ACCEPT names this module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velrix/modules.h"

namespace {

void Log(const std::string& line) {
  if (const char* path = std::getenv("FAKE_EDS_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

bool Accepts() {
  const char* accept = std::getenv("FAKE_EDS_ACCEPT");
  return accept != nullptr && std::strcmp(accept, FAKE_NAME) == 0;
}

bool RunTemplate(const std::vector<std::string>& arguments) {
  std::string line = "run " FAKE_NAME;
  for (const auto& a : arguments) line += "|" + a;
  Log(line);
  return Accepts();
}

bool Import(const char* kind, const char* path) {
  Log(std::string("import " FAKE_NAME " ") + kind + "|" + path);
  return Accepts();
}

bool Update(const char* kind, const char* path, bool flag) {
  Log(std::string("update " FAKE_NAME " ") + kind + "|" + path + "|" + (flag ? "1" : "0"));
  return Accepts();
}

void ECal(velrixeds::Spectrum&) { Log("ecal " FAKE_NAME); }
void Drift(const char* name, velrixeds::Spectrum&) { Log(std::string("drift " FAKE_NAME " ") + name); }
void Templates(wxApp*) { Log("templates " FAKE_NAME); }

}  // namespace

extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  if (record->version != velrix::kModuleStructVersion) return false;
  std::snprintf(record->moduleId, sizeof record->moduleId, "%s", FAKE_NAME);
  record->hooks.RunModuleTemplate = RunTemplate;
  record->hooks.ImportKindFile = Import;
  record->hooks.UpdateResultFile = Update;
  record->hooks.SetModuleECal = ECal;
  record->hooks.SetModuleDrift = Drift;
  record->hooks.RegisterDocTemplates = Templates;
  return true;
}
