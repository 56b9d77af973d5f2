// Where the outside instrument libraries (NI-DAQ, NI-DAQmx, XIA Handel) are
// found. Each is looked for, in this order:
//   1. the absolute path in the string value named after the Windows file
//      name ("nicaiu.dll", "handel.dll", "nidaq32.dll") under
//      HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE,
//      Software\<app key>\Instrument Libraries;
//   2. the vendor's Linux file names in the system library folders.
// A library is never loaded through the library search path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DynamicLibrary;
}

inline constexpr const char* kInstrumentLibrariesKey = "Instrument Libraries";

// The settings key path below the hive: Software\<app key>\Instrument Libraries.
std::string InstrumentLibrariesKeyPath();

// One outside instrument library: what the user calls it, the Windows file
// name its setting is named after, and the vendor's Linux file names.
struct VendorLibrary {
  const char* title;
  const char* windowsName;
  std::vector<const char*> vendorNames;
};
// NI-DAQ, NI-DAQmx and XIA Handel, in that order.
const std::vector<VendorLibrary>& InstrumentLibraries();

// The path to load: the configured one when it is set and absolute, else the
// first of the vendor names present in a system library folder; empty when
// there is none.
std::filesystem::path FindVendorLibrary(const VendorLibrary& library);
// The same for the library of that Windows name (one of InstrumentLibraries).
std::filesystem::path FindVendorLibrary(const char* windowsName);

// Loads the library found by FindVendorLibrary; null when there is none or
// it does not load (why in *error when given).
std::unique_ptr<platform::DynamicLibrary> LoadVendorLibrary(const char* windowsName, std::string* error = nullptr);

// One setting of the same key (for example the Handel log file); empty when
// unset.
std::string GetInstrumentLibrarySetting(const char* name);
