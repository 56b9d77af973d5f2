// Resources of each module (strings by id, menus as data by id), and the
// process-wide chain that finds them: the modules in load order.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct MenuItemData {
  int id = 0;  // the command id; 0 for a popup or a separator
  std::string text;
  std::vector<MenuItemData> children;  // a popup when not empty
  bool separator = false;
};

class ResourceTable {
public:
  explicit ResourceTable(std::string moduleName);
  ResourceTable(std::string moduleName, std::initializer_list<std::pair<int, const char*>> strings);

  const std::string& ModuleName() const noexcept { return module_; }

  void AddString(int id, std::string text);
  void AddStrings(std::initializer_list<std::pair<int, const char*>> strings);
  void AddMenu(int id, MenuItemData menu);

  // nullptr when this module has no such id.
  const std::string* FindString(int id) const;
  const MenuItemData* FindMenu(int id) const;
  std::vector<int> StringIds() const;

private:
  std::string module_;
  std::map<int, std::string> strings_;
  std::map<int, MenuItemData> menus_;
};

// The tables are owned by their modules and must stay alive while in the
// chain; a module removes its table before it is unloaded.
class ResourceChain {
public:
  static ResourceChain& Instance();

  void Add(const ResourceTable* table);  // at the end; a second Add is ignored
  void Remove(const ResourceTable* table);
  std::vector<const ResourceTable*> Modules() const;
  const ResourceTable* FindModule(const std::string& moduleName) const;

  // The first module in load order that has the id.
  std::optional<std::string> FindString(int id) const;
  const MenuItemData* FindMenu(int id) const;
  // From that one module only; "" when it lacks the id (or is null).
  static std::string LoadModString(const ResourceTable* module, int id);

private:
  mutable std::mutex mutex_;
  std::vector<const ResourceTable*> tables_;
};

}  // namespace platform
