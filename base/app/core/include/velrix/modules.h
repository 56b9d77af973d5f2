// Run-time modules: the record each feature module fills through its entry
// point, its menu contributions, and the application's list of loaded
// modules with the routing of commands, closing, saving and menu merging.
//
// A module is a shared library in the program's module folder. It exports
//   extern "C" bool InitModule(void* record);
// which takes the velrix::ModuleStruct it is given, fills it and answers
// true. (The record is untyped in the entry's C type, which the element
// library declares too; the host calls every entry through that one type.)
// A library that cannot be loaded, lacks the entry, or whose entry answers
// false is unloaded at once and leaves no record. Libraries load by absolute path from the module folder
// only: a bare file name never goes through the library search path.
//
// This header is window-free: documents, update events and the application
// object are only passed through, as forward-declared pointers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/resources.h"

class wxApp;
class wxDocument;
class wxClassInfo;
class AcqSettings;
namespace velrixeds {
class Spectrum;  // the spectrum program's spectrum record
}
struct SamplePosStruct;

namespace platform {
class DynamicLibrary;
}

namespace velrix {

// The update state of one command, as the application's menus and toolbar
// ask for it. The window side wraps the toolkit's update event in it.
class CmdUI {
public:
  virtual ~CmdUI() = default;
  virtual unsigned GetId() const = 0;
  virtual void Enable(bool on) = 0;
  virtual void SetCheck(int state) = 0;  // 0 unchecked, 1 checked
  virtual void SetText(const std::string& text) = 0;
};

// One menu contribution of a module: the first popup of menu menuId is
// inserted at (index of the top-level title whose string id is titleId) +
// position, in the menus of documents of class docClass (null: every menu).
struct ModuleMenuStruct {
  ModuleMenuStruct(int titleId, int position, int menuId, const wxClassInfo* docClass = nullptr)
      : titleId(titleId), position(position), menuId(menuId), docClass(docClass) {}

  int titleId;
  int position;
  int menuId;
  const wxClassInfo* docClass;
  ModuleMenuStruct* next = nullptr;
};

// The layout version of ModuleStruct. The application sets it before the
// entry runs; a module built against another layout answers false.
inline constexpr uint32_t kModuleStructVersion = 1;

// The hooks, 1 to 20, in order. A null hook is skipped by every caller.
struct ModuleHooks {
  void (*ModuleCommand)(unsigned id, wxDocument* document) = nullptr;                   // 1
  bool (*ModuleCommandUI)(CmdUI* ui, wxDocument* document) = nullptr;                  // 2
  void (*RegisterDocTemplates)(wxApp* application) = nullptr;                          // 3
  bool (*ListKind)(std::vector<std::string>* names, std::string* kind) = nullptr;      // 4
  bool (*GetTemplateSettings)(const char* item, const char* templ, AcqSettings* settings) = nullptr;  // 5
  bool (*ListTemplatesAndStandards)(const char* item, std::vector<std::string>* templates,
                                    std::vector<std::string>* standards) = nullptr;  // 6
  void (*WriteErrorResult)(const char* error, SamplePosStruct* position) = nullptr;    // 7
  wxDocument* (*OnRunResult)(const char* spectrumFile, bool standard, wxDocument* previous,
                             SamplePosStruct* position) = nullptr;  // 8
  bool (*CanCloseModule)() = nullptr;                                                  // 9
  void (*CloseModule)() = nullptr;                                                     // 10
  void (*AmendModuleMenu)(ModuleMenuStruct* contribution, platform::MenuItemData* popup) = nullptr;  // 11
  bool (*ImportKindFile)(const char* kind, const char* path) = nullptr;                // 12
  bool (*UpdateResultFile)(const char* kind, const char* path, bool flag) = nullptr;   // 13
  void (*AbortModule)() = nullptr;                                                     // 14
  bool (*IsModuleRunning)() = nullptr;                                                 // 15
  void (*BackupModule)(platform::Archive& archive) = nullptr;                          // 16
  int (*SetModuleComplete)(const char* status) = nullptr;                              // 17
  bool (*RunModuleTemplate)(const std::vector<std::string>& arguments) = nullptr;      // 18
  void (*SetModuleECal)(velrixeds::Spectrum& spectrum) = nullptr;                      // 19
  void (*SetModuleDrift)(const char* templ, velrixeds::Spectrum& spectrum) = nullptr;  // 20
};

// One module's toolbar: the commands of its buttons in order (0 for a
// separator) and, per button, the image file or art name of its picture.
struct ToolbarResource {
  std::vector<int> commands;
  std::vector<std::string> images;  // same length as commands, "" for a separator
};

struct ModuleStruct {
  ModuleStruct();
  ~ModuleStruct();
  ModuleStruct(ModuleStruct&&) noexcept;
  ModuleStruct& operator=(ModuleStruct&&) noexcept;
  ModuleStruct(const ModuleStruct&) = delete;
  ModuleStruct& operator=(const ModuleStruct&) = delete;

  uint32_t version = kModuleStructVersion;
  ModuleMenuStruct* menus = nullptr;  // owned by the module
  char moduleId[40] = {};             // 36-character GUID text, or empty
  unsigned resourceId = 0;            // the module's toolbar (and menu) id; 0 for none
  const int* commandIds = nullptr;    // toolbar commands shown initially (module's array)
  int commandCount = 0;
  const platform::ResourceTable* resources = nullptr;  // the module's own strings and menus
  const ToolbarResource* toolbar = nullptr;            // null for no toolbar
  ModuleHooks hooks;

  // Loads the library at an absolute path and runs its entry; false (and
  // the library unloaded, error set) on any failure.
  bool LoadModule(const std::filesystem::path& absolutePath, std::string* error = nullptr);
  void UnloadModule();
  bool IsMod() const;
  bool IncludesCmd(int commandId) const;
  std::string ModuleId() const { return moduleId; }
  // Sets the identifier (cut to 39 bytes).
  void SetModuleId(const std::string& id);

private:
  std::unique_ptr<platform::DynamicLibrary> library_;
};

// The entry every module exports; its argument is the ModuleStruct.
using InitModuleFunction = bool(void*);
inline constexpr const char* kInitModuleEntry = "_InitModule@4";

// A menu bar as data: each top-level item's text is the title (with its
// "&"), its children the popup.
using MenuBarData = std::vector<platform::MenuItemData>;

// The loaded modules of the application, the base module's own record first.
class ModuleList {
public:
  ModuleList();
  ~ModuleList();  // unloads in reverse order
  ModuleList(const ModuleList&) = delete;
  ModuleList& operator=(const ModuleList&) = delete;

  // The folder modules load from (default: the program folder).
  void SetModuleFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
  const std::filesystem::path& ModuleFolder() const { return folder_; }

  // Appends the base module's record with its Tools contribution.
  void LoadBaseMenus(const platform::ResourceTable* baseResources);
  // Loads "x.dll" (or "libx.so") from the module folder; a name with a
  // folder in it is refused. On success the record is appended.
  bool LoadModule(const std::string& fileName, std::string* error = nullptr);
  // Appends a record filled by the caller (tests, built-in modules).
  void Append(ModuleStruct record) { records_.push_back(std::move(record)); }
  // Unloads every library from the last record to the first, then empties
  // the list.
  void UnloadAll();

  const std::vector<ModuleStruct>& Records() const { return records_; }
  size_t size() const { return records_.size(); }

  // Hook 1 for every record.
  void OnModuleCommands(unsigned id, wxDocument* document) const;
  // Disables the command, then hook 2 for every record.
  void OnModuleCommandsEnable(CmdUI& ui, wxDocument* document) const;
  // Hook 15: whether any module has work running that must not be cut.
  bool AnyModuleRunning() const;
  // Hook 17 for every record.
  void SetModuleComplete(const char* status) const;

  // The closing protocol of the main window, decided before anything is
  // closed: every hook 9 (one false stops), then saveAllModified (the
  // framework's save-all, which asks the user and is refused while a module
  // runs); only when both agree is every hook 10 called. Answers whether
  // the window may close.
  bool PrepareClose(const std::function<bool()>& saveAllModified) const;
  // The application's save-all: the framework's answer, refused while a
  // module runs. The framework asks first, so documents the user chose to
  // save are saved even when a module then refuses.
  bool SaveAllModified(const std::function<bool()>& frameworkSaveAll) const;

  // Merges every record's contributions for documents of docClass (null:
  // the frame's default menu) into the menu bar.
  void AppendMenus(const wxClassInfo* docClass, MenuBarData& menu) const;

private:
  std::filesystem::path folder_;
  std::vector<ModuleStruct> records_;
};

}  // namespace velrix
