// Strings and menus of the application core, with their ids.
#pragma once

#include "platform/resources.h"

namespace velrix {

inline constexpr int kIdsMaker = 2315;          // "Halvex", the maker's registry key
inline constexpr int kIdsPasteFailed = 2316;    // "Unable to paste document"
inline constexpr int kIdsEditTitle = 2351;      // "&Edit"
inline constexpr int kIdmTools = 2006;          // the Tools popup merged after "&Edit"

// Commands of the Tools popup and of the application.
inline constexpr int kCmdVelrix = 1901;
inline constexpr int kCmdToolsViewElements = 1913;
inline constexpr int kCmdToolsGenXrayTube = 1914;
inline constexpr int kCmdToolsGenLineSource = 1915;
inline constexpr int kCmdViewCustomize = 1920;
inline constexpr int kCmdToolSettings = 1926;
inline constexpr int kCmdBackup = 1927;
inline constexpr int kCmdBrowseOverlaps = 2801;

// The command range that belongs to the modules.
inline constexpr int kFirstModuleCommand = 4000;
inline constexpr int kLastModuleCommand = 8000;

// The core's table (strings above, menu 2006).
const platform::ResourceTable& CoreResources();

}  // namespace velrix
