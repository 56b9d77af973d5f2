/*
 * Builds the strings and context menus of the material trees into one resource table on first
 * request and hands out the same table afterwards. ItemContext and FolderContext lay out the
 * common menus, and Popup wraps each of them in the bar that a menu resource needs. Command ids
 * serve twice: as the action of a menu item and, for the add commands, as the key of a descriptive
 * string.
 */
#include "material/ui/treeresources.h"

#include "material/ui/basetreeview.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"

namespace material::ui {

namespace {

// The braces follow the member order of MenuItemData: id, text, child items, separator flag.
platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
platform::MenuItemData Separator() { return {0, "", {}, true}; }

// A menu resource: a bar with one popup.
platform::MenuItemData Popup(const char* title, std::vector<platform::MenuItemData> items) {
  // The nesting is bar, popup, items: whoever shows the menu must step through the unnamed bar to
  // its first child to reach the commands.
  platform::MenuItemData popup{0, title, std::move(items), false};
  return platform::MenuItemData{0, "", {std::move(popup)}, false};
}

// The item context menus: add, then copy, cut, delete and paste of the kind.
platform::MenuItemData ItemContext(const char* title, int add, const char* addText, const char* kind) {
  // The texts are composed at run time: for "Analyte" they read "Copy Analyte", "Cut Analyte" and
  // "Delete Analyte". They fill the braces directly because Item takes a plain C string.
  const std::string copy = std::string("Copy ") + kind;
  const std::string cut = std::string("Cut ") + kind;
  const std::string del = std::string("Delete ") + kind;
  return Popup(title, {Item(add, addText), Separator(), {kIdCmdEditCopy, copy, {}, false},
                       {kIdCmdEditCut, cut, {}, false}, {kIdCmdEditDelete, del, {}, false},
                       Item(kIdCmdEditPaste, "Paste")});
}

platform::MenuItemData FolderContext(int add, const char* addText) {
  // A folder offers no cut or delete, and its copy command is labelled for the whole material, not
  // for the folder.
  return Popup("Material Context",
               {Item(add, addText), Separator(), Item(kIdCmdEditCopy, "Copy Material"), Item(kIdCmdEditPaste, "Paste")});
}

// Each menu id is added once, and the ids have to match those the trees ask for.
platform::ResourceTable MakeTable() {
  platform::ResourceTable table("materialtrees", {
      {kIdsAnalytesFolder, "Analytes"},
      {kIdsStandardsFolder, "Standards"},
      {kIdsKnownsFolder, "Known Constituents"},
      {kIdsUnableToStartThread, "Unable to start thread"},
      {kIdsAnalysisFailed, "Analysis Failed"},
      {kIdsUnableToCreateThread, "Unable to create the analysis thread"},
      {kIdCmdAddAnalyte, "Add a new analyte to the material"},
      {kIdCmdAddKnown, "Add a new known constituent to the material"},
      {kIdCmdAddStandard, "Add a new standard to the material"},
      {kIdCmdPenetration, "Determine the penetration depth of x-rays in this calibration"},
  });
  table.AddMenu(kIdrMaterialContext,
                Popup("Material Context", {Item(kIdCmdAddAnalyte, "Add Analyte"), Item(kIdCmdAddKnown, "Add Known Constituent"),
                                           Item(kIdCmdAddStandard, "Add Standard"), Separator(),
                                           Item(kIdCmdEditCopy, "Copy Material"), Item(kIdCmdEditPaste, "Paste Material")}));
  table.AddMenu(kIdrAnalytesFolderContext, FolderContext(kIdCmdAddAnalyte, "Add Analyte"));
  table.AddMenu(kIdrKnownsFolderContext, FolderContext(kIdCmdAddKnown, "Add Known Constituent"));
  table.AddMenu(kIdrStandardsFolderContext, FolderContext(kIdCmdAddStandard, "Add Standard"));
  table.AddMenu(kIdrAnalyteContext, ItemContext("Analyte Context", kIdCmdAddAnalyte, "Add Analyte", "Analyte"));
  table.AddMenu(kIdrKnownContext,
                ItemContext("Known Context", kIdCmdAddKnown, "Add Known Constituent", "Known Constituent"));
  table.AddMenu(kIdrStandardContext, ItemContext("Standard Context", kIdCmdAddStandard, "Add Standard", "Standard"));
  return table;
}

}  // namespace

const platform::ResourceTable& GetTreeResources() {
  // A local static is initialised on the first call, and the language guarantees that this happens
  // once even with several threads. The reference stays valid until the program's static objects
  // are destroyed, so callers may keep it.
  static const platform::ResourceTable table = MakeTable();
  return table;
}

}  // namespace material::ui
