/*
 * Loads feature modules, keeps their records in a list and passes application events to the hooks
 * they filled in. A record enters the list after its entry has accepted, and its resources join
 * the shared chain at that point, to be taken out again before the library goes. Commands, closing
 * and menu merging all walk the list from front to back, so load order decides who is asked first;
 * unloading runs the other way.
 */
#include "velrix/modules.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/dynlib.h"
#include "platform/folders.h"
#include "velrix/coreresources.h"

namespace velrix {

// These are defaulted here, where DynamicLibrary is a complete type; the header only declares it,
// and the owning pointer needs the full type to delete it.
ModuleStruct::ModuleStruct() = default;
ModuleStruct::~ModuleStruct() = default;
ModuleStruct::ModuleStruct(ModuleStruct&&) noexcept = default;
ModuleStruct& ModuleStruct::operator=(ModuleStruct&&) noexcept = default;

bool ModuleStruct::LoadModule(const std::filesystem::path& absolutePath, std::string* error) {
  auto fail = [&](std::string why) {
    UnloadModule();
    if (error) *error = absolutePath.string() + ": " + why;
    return false;
  };
  auto library = std::make_unique<platform::DynamicLibrary>();
  if (!library->Load(absolutePath)) {
    if (error) *error = library->Error();
    return false;
  }
  // The library's own entry: dlsym also finds one in the modules it links.
  auto* entry = reinterpret_cast<InitModuleFunction*>(library->OwnSymbol(kInitModuleEntry));
  // The record takes the library before the entry is checked, so that fail can unload it through
  // UnloadModule.
  library_ = std::move(library);
  if (entry == nullptr) return fail("no module entry");
  version = kModuleStructVersion;
  bool accepted = false;
  try {
    accepted = entry(static_cast<void*>(this));
  } catch (...) {
    accepted = false;
  }
  if (!accepted) {
    // Nothing the entry filled in may outlive its library.
    auto keep = std::move(library_);
    *this = ModuleStruct();
    // The library goes back into the emptied record for fail to unload. resources is null by now,
    // so the chain is left alone.
    library_ = std::move(keep);
    return fail("the module refused to start");
  }
  return true;
}

// The resource table belongs to the module, so it leaves the chain while the library is still
// loaded; afterwards the chain would point into unmapped memory. A second call finds no library
// and does nothing.
void ModuleStruct::UnloadModule() {
  if (library_ && resources) platform::ResourceChain::Instance().Remove(resources);
  if (library_) library_->Unload();
  library_.reset();
}

bool ModuleStruct::IsMod() const { return library_ && library_->IsLoaded(); }

bool ModuleStruct::IncludesCmd(int commandId) const {
  if (commandCount <= 0 || commandIds == nullptr) return false;
  return std::find(commandIds, commandIds + commandCount, commandId) != commandIds + commandCount;
}

void ModuleStruct::SetModuleId(const std::string& id) {
  // Clearing all 40 bytes first guarantees the closing zero: a 50-byte id is cut to 39 bytes, and
  // the last byte stays zero.
  std::memset(moduleId, 0, sizeof moduleId);
  std::memcpy(moduleId, id.data(), std::min(id.size(), sizeof moduleId - 1));
}

// If the program folder cannot be found, folder_ stays empty and LoadModule refuses to load until
// SetModuleFolder supplies an absolute path.
ModuleList::ModuleList() {
  try {
    folder_ = platform::ProgramFolder();
  } catch (...) {
  }
}

ModuleList::~ModuleList() { UnloadAll(); }

void ModuleList::LoadBaseMenus(const platform::ResourceTable* baseResources) {
  // The base module's Tools popup, right after "&Edit".
  static ModuleMenuStruct toolsMenu(kIdsEditTitle, 1, kIdmTools, nullptr);
  ModuleStruct record;
  record.menus = &toolsMenu;
  record.resources = baseResources ? baseResources : &CoreResources();
  platform::ResourceChain::Instance().Add(record.resources);
  // Inserting at the front keeps the base record first even if modules were loaded earlier.
  records_.insert(records_.begin(), std::move(record));
}

bool ModuleList::LoadModule(const std::string& fileName, std::string* error) {
  if (fileName.empty() || fileName.find('/') != std::string::npos ||
      fileName.find('\\') != std::string::npos || fileName == "." || fileName == "..") {
    if (error) *error = "\"" + fileName + "\" is not a module file name";
    return false;
  }
  if (folder_.empty() || !folder_.is_absolute()) {
    if (error) *error = "the module folder is not known";
    return false;
  }
  ModuleStruct record;
  if (!record.LoadModule(folder_ / platform::LibraryFileName(fileName), error)) return false;
  if (record.resources) platform::ResourceChain::Instance().Add(record.resources);
  // The record moves here, and again when the vector grows, so a module must not keep the address
  // its entry was given.
  records_.push_back(std::move(record));
  return true;
}

void ModuleList::UnloadAll() {
  // The explicit loop fixes the order, which clear alone does not promise. The destructor may
  // follow an earlier call, since an empty list is harmless.
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) it->UnloadModule();
  records_.clear();
}

void ModuleList::OnModuleCommands(unsigned id, wxDocument* document) const {
  for (const auto& r : records_)
    if (r.hooks.ModuleCommand) r.hooks.ModuleCommand(id, document);
}

void ModuleList::OnModuleCommandsEnable(CmdUI& ui, wxDocument* document) const {
  // Starting from disabled leaves a command grey when no module claims it. The hooks share one ui,
  // so a later module can override an earlier one.
  ui.Enable(false);
  for (const auto& r : records_)
    if (r.hooks.ModuleCommandUI) r.hooks.ModuleCommandUI(&ui, document);
}

bool ModuleList::AnyModuleRunning() const {
  for (const auto& r : records_)
    if (r.hooks.IsModuleRunning && r.hooks.IsModuleRunning()) return true;
  return false;
}

void ModuleList::SetModuleComplete(const char* status) const {
  for (const auto& r : records_)
    if (r.hooks.SetModuleComplete) r.hooks.SetModuleComplete(status ? status : "");
}

bool ModuleList::SaveAllModified(const std::function<bool()>& frameworkSaveAll) const {
  bool answer = frameworkSaveAll ? frameworkSaveAll() : true;
  return answer && !AnyModuleRunning();
}

bool ModuleList::PrepareClose(const std::function<bool()>& saveAllModified) const {
  // Modules asked before the one that refuses have already answered, so this hook must not tear
  // anything down; that belongs to CloseModule.
  for (const auto& r : records_)
    if (r.hooks.CanCloseModule && !r.hooks.CanCloseModule()) return false;
  if (!SaveAllModified(saveAllModified)) return false;
  for (const auto& r : records_)
    if (r.hooks.CloseModule) r.hooks.CloseModule();
  return true;
}

namespace {

// The module's own table is searched before the shared chain, so modules can reuse an id without
// getting each other's text.
std::optional<std::string> FindString(const ModuleStruct& record, int id) {
  if (record.resources)
    if (const std::string* s = record.resources->FindString(id)) return *s;
  return platform::ResourceChain::Instance().FindString(id);
}

const platform::MenuItemData* FindMenu(const ModuleStruct& record, int id) {
  if (record.resources)
    if (const auto* m = record.resources->FindMenu(id)) return m;
  return platform::ResourceChain::Instance().FindMenu(id);
}

}  // namespace

void ModuleList::AppendMenus(const wxClassInfo* docClass, MenuBarData& menu) const {
  for (const auto& record : records_) {
    for (ModuleMenuStruct* c = record.menus; c != nullptr; c = c->next) {
      auto title = FindString(record, c->titleId);
      if (!title) continue;
      auto at = std::find_if(menu.begin(), menu.end(),
                             [&](const platform::MenuItemData& m) { return m.text == *title; });
      if (at == menu.end()) continue;
      // Classes are compared by address, without regard to base classes. For the default menu
      // docClass is null, so just the unrestricted contributions pass.
      if (c->docClass != nullptr && c->docClass != docClass) continue;
      const platform::MenuItemData* resource = FindMenu(record, c->menuId);
      // The resource is a menu bar; its first item is the popup inserted.
      if (resource == nullptr || resource->children.empty()) continue;
      // This is a copy, so what the amend hooks change affects this menu alone and not the
      // module's resource.
      platform::MenuItemData popup = resource->children.front();
      for (const auto& r : records_)
        if (r.hooks.AmendModuleMenu) r.hooks.AmendModuleMenu(c, &popup);
      size_t index = static_cast<size_t>(at - menu.begin());
      // With File, Edit, View and a contribution to Edit at position 1, the target is 1 + 1 = 2,
      // between Edit and View. A second one with the same title and position also gets 2 and lands
      // in front of the first.
      long target = static_cast<long>(index) + c->position;
      target = std::clamp<long>(target, 0, static_cast<long>(menu.size()));
      menu.insert(menu.begin() + target, std::move(popup));
    }
  }
}

}  // namespace velrix
