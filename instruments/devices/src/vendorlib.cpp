// Finding the outside instrument libraries.
#include "devices/vendorlib.h"

#include "devices/device.h"
#include "platform/dynlib.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {
// The folders the vendors install their Linux libraries into.
const char* const kSystemFolders[] = {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib",
                                      "/usr/local/natinst/nidaqmx/lib"};
}  // namespace

std::string InstrumentLibrariesKeyPath() {
  return "Software\\" + GetDeviceAppKey() + "\\" + kInstrumentLibrariesKey;
}

// The user's setting is tried before the machine-wide one. A missing key or an empty value falls
// through to the next hive, and an empty result means nothing is configured.
std::string GetInstrumentLibrarySetting(const char* name) {
  for (platform::Hive hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
    auto key = platform::RegKey::Open(hive, InstrumentLibrariesKeyPath());
    if (!key.IsOpen()) continue;
    if (auto v = key.GetString(name); v && !v->empty()) return *v;
  }
  return {};
}

// The Windows file name identifies a library on all platforms: it is both the lookup key and the
// name of the registry value.
const std::vector<VendorLibrary>& InstrumentLibraries() {
  static const std::vector<VendorLibrary> libraries = {
      {"NI-DAQ", "nidaq32.dll", {"libnidaq.so.1", "libnidaq.so", "libnidaq32.so"}},
      {"NI-DAQmx", "nicaiu.dll", {"libnidaqmx.so.1", "libnidaqmx.so"}},
      {"XIA Handel", "handel.dll", {"libhandel.so"}},
  };
  return libraries;
}

fs::path FindVendorLibrary(const char* windowsName) {
  for (const VendorLibrary& library : InstrumentLibraries())
    if (std::string_view(library.windowsName) == windowsName) return FindVendorLibrary(library);
  return {};
}

// A configured path settles the matter: the system folders are not searched even if that file is
// missing, which then shows only when it is loaded.
fs::path FindVendorLibrary(const VendorLibrary& library) {
  std::string configured = GetInstrumentLibrarySetting(library.windowsName);
  if (!configured.empty()) {
    fs::path p(configured);
    // A relative setting would go through the search path: refused.
    return p.is_absolute() ? p : fs::path();
  }
  // With an error code, a folder that cannot be read counts as no match instead of throwing.
  std::error_code ec;
  // The folder order outranks the name order, so a second-choice name in /usr/local/lib wins over
  // a first choice in /usr/lib64.
  for (const char* folder : kSystemFolders)
    for (const char* name : library.vendorNames) {
      fs::path p = fs::path(folder) / name;
      if (fs::is_regular_file(p, ec)) return p;
    }
  return {};
}

// The caller owns the result, and the library is unloaded with it. On failure the result is null
// and the reason is stored if error is given.
std::unique_ptr<platform::DynamicLibrary> LoadVendorLibrary(const char* windowsName, std::string* error) {
  fs::path path = FindVendorLibrary(windowsName);
  if (path.empty()) {
    if (error) *error = std::string(windowsName) + ": no library configured or installed";
    return nullptr;
  }
  auto lib = std::make_unique<platform::DynamicLibrary>();
  if (!lib->Load(path)) {
    if (error) *error = lib->Error();
    return nullptr;
  }
  return lib;
}
