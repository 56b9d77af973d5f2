/*
 * Builds the core's strings and its Tools menu once, on first use, and hands out the same table
 * from then on.
 */
#include "velrix/coreresources.h"

namespace velrix {

namespace {

platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
platform::MenuItemData Separator() { return {0, "", {}, true}; }

platform::ResourceTable MakeCoreResources() {
  platform::ResourceTable table("velrix", {
                                              {kIdsMaker, "Halvex"},
                                              {kIdsPasteFailed, "Unable to paste document"},
                                              {kIdsEditTitle, "&Edit"},
                                          });
  platform::MenuItemData tools{0, "&Tools", {}, false};
  tools.children = {
      Item(kCmdToolSettings, "&Tool Settings..."),
      Separator(),
      Item(kCmdToolsViewElements, "&Browse Elements..."),
      Item(kCmdBrowseOverlaps, "Browse Overlaps..."),
      Separator(),
      Item(kCmdToolsGenXrayTube, "Generate X-ray Tube Source Spectrum..."),
      Item(kCmdToolsGenLineSource, "Generate Line Source Spectrum..."),
  };
  // The popup is wrapped in an untitled bar because the menu merging takes the first child of a
  // menu resource as the popup to insert.
  platform::MenuItemData bar{0, "", {std::move(tools)}, false};
  table.AddMenu(kIdmTools, std::move(bar));
  return table;
}

}  // namespace

// The table lives until the program ends, so callers may keep its address, as the base module's
// record does.
const platform::ResourceTable& CoreResources() {
  static const platform::ResourceTable table = MakeCoreResources();
  return table;
}

}  // namespace velrix
