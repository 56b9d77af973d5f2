/*
 * Keeps strings and menus in tables, one per module and keyed by integer id, and searches a
 * process-wide chain of such tables in the order they joined it. The chain stores bare pointers
 * and owns nothing, so a table must be taken out with Remove before it is destroyed. The mutex
 * guards the list of tables, not what is in them.
 */
#include "platform/resources.h"

#include <algorithm>

namespace platform {

ResourceTable::ResourceTable(std::string moduleName) : module_(std::move(moduleName)) {}

ResourceTable::ResourceTable(std::string moduleName,
                             std::initializer_list<std::pair<int, const char*>> strings)
    : module_(std::move(moduleName)) {
  AddStrings(strings);
}

void ResourceTable::AddString(int id, std::string text) { strings_[id] = std::move(text); }

void ResourceTable::AddStrings(std::initializer_list<std::pair<int, const char*>> strings) {
  // A null text is stored as an empty string, so its id is still found. A repeated id keeps the
  // last text given.
  for (const auto& [id, text] : strings) strings_[id] = text ? text : "";
}

void ResourceTable::AddMenu(int id, MenuItemData menu) { menus_[id] = std::move(menu); }

const std::string* ResourceTable::FindString(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}

const MenuItemData* ResourceTable::FindMenu(int id) const {
  auto it = menus_.find(id);
  return it == menus_.end() ? nullptr : &it->second;
}

std::vector<int> ResourceTable::StringIds() const {
  std::vector<int> ids;
  ids.reserve(strings_.size());
  for (const auto& kv : strings_) ids.push_back(kv.first);
  return ids;
}

ResourceChain& ResourceChain::Instance() {
  static ResourceChain chain;
  return chain;
}

void ResourceChain::Add(const ResourceTable* table) {
  if (!table) return;
  std::lock_guard lock(mutex_);
  // A table added twice keeps its first place, so the search order does not change.
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void ResourceChain::Remove(const ResourceTable* table) {
  std::lock_guard lock(mutex_);
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

std::vector<const ResourceTable*> ResourceChain::Modules() const {
  std::lock_guard lock(mutex_);
  return tables_;
}

const ResourceTable* ResourceChain::FindModule(const std::string& moduleName) const {
  std::lock_guard lock(mutex_);
  for (const ResourceTable* t : tables_)
    if (t->ModuleName() == moduleName) return t;
  return nullptr;
}

// The first table that has the id wins. The text is copied while the lock is held, so the caller's
// result does not depend on the table afterwards.
std::optional<std::string> ResourceChain::FindString(int id) const {
  std::lock_guard lock(mutex_);
  for (const ResourceTable* t : tables_)
    if (const std::string* s = t->FindString(id)) return *s;
  return std::nullopt;
}

// Returns a pointer into the table itself, which is used after the lock is released; the table
// must outlive that use.
const MenuItemData* ResourceChain::FindMenu(int id) const {
  std::lock_guard lock(mutex_);
  for (const ResourceTable* t : tables_)
    if (const MenuItemData* m = t->FindMenu(id)) return m;
  return nullptr;
}

// Looks in the one module only, not along the chain. A null module, an unknown id and an empty
// text all give an empty string.
std::string ResourceChain::LoadModString(const ResourceTable* module, int id) {
  if (!module) return {};
  const std::string* s = module->FindString(id);
  return s ? *s : std::string();
}

}  // namespace platform
