// A run-time module for the loader tests. FAKE_ENTRY: 0 exports no entry,
// 1 an entry that accepts, 2 one that refuses. On unload it appends its name
// to the file named by FAKE_MODULE_LOG.
#include <cstdio>
#include <cstdlib>

#include "velrix/modules.h"

namespace {

void Log(const char* what) {
  if (const char* path = std::getenv("FAKE_MODULE_LOG")) {
    // Append mode collects the lines of several modules in one log, in the order they happen.
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s %s\n", what, FAKE_NAME);
      std::fclose(f);
    }
  }
}

__attribute__((destructor)) void OnUnload() { Log("unload"); }

#if FAKE_ENTRY != 0
const int commands[] = {FAKE_COMMAND};
velrix::ModuleMenuStruct contribution(2351, 1, FAKE_COMMAND, nullptr);
platform::ResourceTable resources(FAKE_NAME);
unsigned lastCommand = 0;

void Command(unsigned id, wxDocument*) {
  if (id == FAKE_COMMAND) lastCommand = id;
}

// The command stays enabled until Command has run it once, so a test can see from outside that the
// call arrived.
bool CommandUI(velrix::CmdUI* ui, wxDocument*) {
  if (ui->GetId() == FAKE_COMMAND) ui->Enable(lastCommand != FAKE_COMMAND);
  return false;
}

#endif

}  // namespace

#if FAKE_ENTRY != 0
// Logs before any check, so a refused load leaves an "init" line too. The record receives pointers
// to this library's own statics and functions, which hold only while the library stays loaded.
// With FAKE_ENTRY 2 the record is filled completely and then refused.
extern "C" __attribute__((visibility("default"))) bool InitModule(void* moduleStruct) {
  auto* record = static_cast<velrix::ModuleStruct*>(moduleStruct);
  Log("init");
  if (record->version != velrix::kModuleStructVersion) return false;
  std::snprintf(record->moduleId, sizeof record->moduleId, "%s", FAKE_ID);
  record->commandIds = commands;
  record->commandCount = 1;
  record->menus = &contribution;
  platform::MenuItemData popup{0, FAKE_NAME, {{FAKE_COMMAND, "Run " FAKE_NAME, {}, false}}, false};
  resources.AddMenu(FAKE_COMMAND, platform::MenuItemData{0, "", {popup}, false});
  record->resources = &resources;
  record->hooks.ModuleCommand = Command;
  record->hooks.ModuleCommandUI = CommandUI;
  return FAKE_ENTRY == 1;
}
#endif
