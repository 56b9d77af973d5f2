/*
 * Holds the strings and the context menu of the source spectrum windows in one table built on
 * first use, and looks up its strings by id.
 */
#include "velrix/scienceui/sourceresources.h"

#include "kolmmfc/modutil.h"

namespace velrix {

namespace {

platform::ResourceTable MakeSourceResources() {
  platform::ResourceTable table("velrix", {
                                              {kIdsSourceExportType, "Source Spectrum Export Files (*.tsp)"},
                                              {kIdsBlank, " "},
                                              {kIdsEnergyAxis, "Energy (keV)"},
                                              {kIdsCountsAxis, "Counts"},
                                              {kIdsLineEnergy, "Energy (keV)"},
                                              {kIdsLineIntensity, "Intensity"},
                                              {kIdsSourceProperties, "Source Spectrum Properties"},
                                              {kIdsLineName, "Name"},
                                          });
  // The commands sit one level down: the outer item passed to AddMenu is a nameless wrapper whose
  // only child is this popup.
  platform::MenuItemData popup{0, "", {{kCmdInsertRow, "Insert", {}, false}, {57632, "Delete", {}, false}}, false};
  table.AddMenu(kIdrSourceContext, platform::MenuItemData{0, "", {std::move(popup)}, false});
  return table;
}

}  // namespace

const platform::ResourceTable& SourceResources() {
  // Built once, on the first call; its address stays the same afterwards, and SourceString passes
  // that address to LoadModString.
  static const platform::ResourceTable table = MakeSourceResources();
  return table;
}

std::string SourceString(int id) {
  std::string text;
  LoadModString(&SourceResources(), id, text);
  return text;
}

}  // namespace velrix
