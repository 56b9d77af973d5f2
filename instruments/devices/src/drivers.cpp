// Driver records, the plug-in scan and checks, the device factory and the
// assignment store.
#include "devices/drivers.h"

#include "devices/handeldev.h"
#include "devices/nidaqdev.h"
#include "devices/nidaqmxdev.h"
#include "devices/visadev.h"
#include "kolmmfc/reghelpers.h"
#include "platform/dynlib.h"
#include "platform/folders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Empty means that no folder was set; GetDriverFolder then uses the drivers folder beside the
// program.
fs::path g_driverFolder;

bool HasPrefix(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// Owned by root or by us, and writable by nobody else.
bool SafeOwnerAndMode(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

constexpr const char* kAssigned = "Assigned Drivers";
// Side key that holds a new list while WriteDevices replaces the old one. ReadDevices falls back
// to it, so both functions must agree on the name.
constexpr const char* kAssignedNew = "Assigned Drivers (new)";
}  // namespace

void SetDriverFolder(const fs::path& folder) { g_driverFolder = folder; }

fs::path GetDriverFolder() {
  if (!g_driverFolder.empty()) return g_driverFolder;
  return platform::ProgramFolder() / "drivers";
}

// Runs a series of checks and stops at the first one that fails, putting its cause in reason when
// the caller passed one. Both paths must be absolute; a relative folder makes every file in it
// fail.
bool IsTrustedPlugin(const fs::path& file, const fs::path& folder, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = file.string() + ": " + why;
    return false;
  };
  if (!file.is_absolute() || !folder.is_absolute()) return fail("not an absolute path");
  std::error_code ec;
  // Symbolic links are resolved first, so the later checks look at the real file. A link in the
  // driver folder that points elsewhere therefore fails the parent test, as does a file in a
  // subfolder.
  fs::path realFile = fs::canonical(file, ec);
  if (ec) return fail("not found");
  fs::path realFolder = fs::canonical(folder, ec);
  if (ec) return fail("driver folder not found");
  if (realFile.parent_path() != realFolder) return fail("not inside the driver folder");
  if (realFile.extension() != ".hvd") return fail("not a driver plug-in (.hvd)");
  struct stat st {};
  if (::stat(realFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (!SafeOwnerAndMode(st)) return fail("owned or writable by another user");
  // The folder is checked as well as the file, because whoever can write to the folder can replace
  // a file in it whatever the file's own mode is.
  struct stat dir {};
  if (::stat(realFolder.c_str(), &dir) != 0 || !SafeOwnerAndMode(dir))
    return fail("driver folder owned or writable by another user");
  return true;
}

namespace {
// Loads a plug-in by its stored name: a bare name or a path inside the
// driver folder, nothing else.
DriverHandle LoadPlugin(const std::string& driverFile) {
  if (driverFile.empty()) return nullptr;
  fs::path folder = GetDriverFolder();
  fs::path path(driverFile);
  // A relative name is cut down to its last part, so sub/x.hvd becomes x.hvd directly in the
  // driver folder. An absolute path is kept as it is and has to pass the folder check below.
  if (!path.is_absolute()) path = folder / path.filename();
  if (!IsTrustedPlugin(path, folder)) return nullptr;
  auto lib = std::make_shared<platform::DynamicLibrary>();
  if (!lib->Load(path)) return nullptr;
  return lib;
}

template <class F>
F* Entry(const DriverHandle& driver, const char* decorated) {
  // Gives null both for a null driver and for a missing export, so callers need one test. The cast
  // is unchecked: F must match the exported function exactly, and the pointer is good only while
  // the library stays loaded.
  return driver ? reinterpret_cast<F*>(driver->Symbol(decorated)) : nullptr;
}
}  // namespace

bool IsNIBoardType(const std::string& r) { return HasPrefix(r, "NIBOARD"); }
bool IsNIMXBoardType(const std::string& r) { return HasPrefix(r, "NIMXBOARD"); }
bool IsHandelType(const std::string& r) { return HasPrefix(r, "HANDEL"); }
bool IsBuiltInResource(const std::string& r) { return IsNIBoardType(r) || IsNIMXBoardType(r) || IsHandelType(r); }

// The built-in prefixes are tested in exact case before VISA is asked. NIMXBOARD does not begin
// with NIBOARD, so the order of these tests does not matter.
int GetInstrType(const char* resource) {
  std::string r = resource ? resource : "";
  if (IsNIBoardType(r)) return InstrNIDAQ;
  if (IsNIMXBoardType(r)) return InstrNIDAQmx;
  if (IsHandelType(r)) return InstrHandel;
  return GetVISAInstrType(resource);
}

// --- DeviceDriverInfoStruct -------------------------------------------------

DeviceDriverInfoStruct& DeviceDriverInfoStruct::operator=(const DeviceInfoStruct& r) {
  resource = r.name;
  description = r.description;
  ClearDriver();
  // ClearDriver has just copied the description into instrument; clearing it again leaves a newly
  // assigned device without an instrument name.
  instrument.clear();
  return *this;
}

// Drops what came from a driver and keeps the resource and its description. The description stands
// in as the instrument name until a driver supplies one.
void DeviceDriverInfoStruct::ClearDriver() {
  instrument = description;
  driverFile.clear();
  instrumentMaker.clear();
  driverMaker.clear();
  driverDescription.clear();
  driverVersion.clear();
  driverDate = 0;
  interfaces = 0;
  autoIdentify = false;
}

void DeviceDriverInfoStruct::ReadINI(const platform::RegKey& key) {
  // The present values serve as defaults, so a missing entry leaves its field unchanged. The
  // resource is not stored here: it is the name of the key itself, which ReadDevices fills in.
  description = GetKeyString(key, "Description", description);
  driverFile = GetKeyString(key, "Driver File Name", driverFile);
}

void DeviceDriverInfoStruct::WriteINI(platform::RegKey& key) const {
  WriteKeyString(key, "Description", std::string_view(description));
  WriteKeyString(key, "Driver File Name", std::string_view(driverFile));
}

// A built-in resource succeeds with a null handle, so test the return value and not the handle.
// For other resources false covers an empty file name, a refused file and a failed load alike.
bool DeviceDriverInfoStruct::LoadDriver(DriverHandle& driver) const {
  driver = nullptr;
  if (IsBuiltInResource(resource)) return true;
  driver = LoadPlugin(driverFile);
  return driver != nullptr;
}

bool DeviceDriverInfoStruct::GetDriverInfo(const DriverHandle& driver) {
  auto* fn = Entry<GetDeviceInfoFn>(driver, "_GetDeviceInfo@4");
  return fn ? fn(this) : false;
}

bool DeviceDriverInfoStruct::LoadDriverInfo(const DriverHandle& driver) {
  // The built-in back ends describe their resources themselves.
  if (IsNIBoardType(resource)) return GetNIBoardInfo(resource, *this);
  if (IsNIMXBoardType(resource)) return GetNIMXBoardInfo(resource, *this);
  if (IsHandelType(resource)) return GetHandelBoardInfo(*this, *this);
  if (IsBuiltInResource(resource)) return false;
  if (!driver) return false;
  // The plug-in fills in this very record and may overwrite what the user assigned, so the
  // resource, description and file name are put back afterwards. When it fails, they are not
  // restored, so use a copy if the old record matters.
  std::string r = resource, d = description, f = driverFile;
  if (!GetDriverInfo(driver)) return false;
  resource = r;
  description = d;
  driverFile = f;
  return true;
}

// Built-in back ends are asked directly and need no driver handle. For a plug-in, a null handle or
// a missing export counts as having no inputs to list and returns true, not as an error.
bool DeviceDriverInfoStruct::EnumIns(const DriverHandle& driver, InCapsCallback callback, void* user) const {
  if (IsNIBoardType(resource)) return EnumNIIn(*this, callback, user);
  if (IsNIMXBoardType(resource)) return EnumNIMXIn(*this, callback, user);
  if (IsHandelType(resource)) return EnumHandelIn(*this, callback, user);
  if (IsBuiltInResource(resource)) return true;
  auto* fn = Entry<EnumerateInFn>(driver, "_EnumerateIn@8");
  return fn ? fn(callback, user) : true;
}

bool DeviceDriverInfoStruct::EnumOuts(const DriverHandle& driver, OutCapsCallback callback, void* user) const {
  if (IsNIBoardType(resource)) return EnumNIOut(*this, callback, user);
  if (IsNIMXBoardType(resource)) return EnumNIMXOut(*this, callback, user);
  // A Handel module has no outputs.
  if (IsBuiltInResource(resource)) return true;
  auto* fn = Entry<EnumerateOutFn>(driver, "_EnumerateOut@8");
  return fn ? fn(callback, user) : true;
}

namespace {
// Carries the request through the untyped user pointer of EnumDeviceDrivers. It lives on the stack
// of IdentifyDevice, which is enough because the scan is finished before that method returns.
struct IdentifyScan {
  DeviceDriverInfoStruct* record;
  std::vector<IdentifyStruct>* ids;
  bool matched = false;
};

// The return value steers the scan: true moves on to the next plug-in, false stops it. A plug-in
// wins only if it recognises the resource and also delivers its driver information.
bool IdentifyOne(const DriverHandle& driver, const std::string& path, void* user) {
  auto* scan = static_cast<IdentifyScan*>(user);
  auto* identify = Entry<IdentifyFn>(driver, "_Identify@8");
  if (!identify) return true;
  if (!identify(scan->record->resource.c_str(), scan->ids)) return true;
  scan->record->driverFile = path;
  if (scan->record->GetDriverInfo(driver)) {
    scan->matched = true;
    return false;
  }
  // The path was entered before the information call; a plug-in that then fails must not stay
  // behind as the assigned driver.
  scan->record->driverFile.clear();
  return true;
}
}  // namespace

bool DeviceDriverInfoStruct::IdentifyDevice(const std::string& driverFolder, std::vector<IdentifyStruct>& ids) {
  if (IsBuiltInResource(resource)) return LoadDriverInfo(nullptr);
  if (driverFolder.empty()) return false;
  std::string r = resource, d = description;
  IdentifyScan scan{this, &ids};
  // The scan's own result is not needed, since matched tells whether a plug-in won.
  EnumDeviceDrivers(driverFolder.c_str(), IdentifyOne, &scan);
  if (!scan.matched) return false;
  resource = r;
  description = d;
  return true;
}

// Returns the result of the last callback, or true when none was called. A missing folder or one
// without plug-ins is thus no failure.
bool EnumDeviceDrivers(const char* folder,
                       bool (*callback)(const DriverHandle& driver, const std::string& path, void* user),
                       void* user) {
  if (!folder || !*folder) return true;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".hvd") files.push_back(entry.path());
  // Leaving here avoids opening VISA when there is nothing to ask.
  if (files.empty()) return true;
  // Directory order is arbitrary here: the scan goes by name so that "first
  // match wins" is reproducible.
  std::sort(files.begin(), files.end());
  VISADev holder(nullptr);  // keeps the VISA library and its session open
  bool result = true;
  for (const auto& path : files) {
    // A file that fails the checks or does not load is passed over silently, and the scan goes on.
    if (!IsTrustedPlugin(path, folder)) continue;
    auto lib = std::make_shared<platform::DynamicLibrary>();
    if (!lib->Load(path)) continue;
    result = callback(lib, path.string(), user);
    // Gives up this reference before the next plug-in is loaded. The library unloads here unless
    // the callback kept a copy of the handle.
    lib.reset();
    if (!result) break;
  }
  return result;
}

// --- The factory -------------------------------------------------------------

BaseEventDevice* IODevInfoStruct::LoadDevice(const char* listKey, const DriverHandle& library, LogStruct* log) const {
  // NI-DAQ, NI-DAQmx and Handel devices are built into the library.
  const std::string& r = driver.resource;
  if (IsNIBoardType(r)) {
    const short board = static_cast<short>(GetNIBoardSlot(r.c_str()));
    // A non-zero exponent selects an input device with a data buffer, zero an output device. The
    // same test picks the plug-in entry point further down.
    if (exponent != 0) return new NIBoardEventDev(listKey, log, r, exponent, board, capability, channel);
    return new NIBoardEventDev(listKey, log, r, board, capability, channel);
  }
  if (IsNIMXBoardType(r)) {
    const short board = static_cast<short>(GetNIMXBoardSlot(r.c_str()));
    if (exponent != 0) return new NIMXBoardEventDev(listKey, log, r, exponent, board, capability, channel);
    return new NIMXBoardEventDev(listKey, log, r, board, capability, channel);
  }
  if (IsHandelType(r)) return new HandelModuleEventDev(listKey, log, r, capability, channel);
  // From here on the device's code lives in the plug-in. The caller owns the returned device and
  // must delete it before the last handle to the library goes.
  if (!library) return nullptr;
  if (exponent != 0) {
    auto* build = Entry<BuildInInstrumentFn>(library, "_BuildInInstrument@24");
    return build ? build(listKey, log, driver.resource, exponent, capability, channel) : nullptr;
  }
  auto* build = Entry<BuildOutInstrumentFn>(library, "_BuildOutInstrument@20");
  return build ? build(listKey, log, driver.resource, capability, channel) : nullptr;
}

// Builds a temporary device without a log, asks it to check its configuration and deletes it
// again. It is not opened here.
bool IODevInfoStruct::VerifyDevice(const char* listKey, const DriverHandle& library) const {
  BaseEventDevice* device = LoadDevice(listKey, library, nullptr);
  if (!device) return false;
  bool ok = device->CheckConfig();
  delete device;
  return ok;
}

// --- The assignment store ----------------------------------------------------

bool ReadDevices(const char* listKey, std::vector<DeviceDriverInfoStruct>& list) {
  platform::RegKey root = OpenDeviceKey(listKey);
  // Without a settings key the caller's list stays untouched; past this point it is replaced.
  if (!root.IsOpen()) return false;
  list.clear();
  platform::RegKey assigned = OpenKeySubKey(root, kAssigned);
  // A replacement interrupted before the old list went away left the new
  // list complete under its side key.
  if (!assigned.IsOpen()) assigned = OpenKeySubKey(root, kAssignedNew);
  // A settings key with no assignments is a valid empty list, hence true.
  if (!assigned.IsOpen()) return true;
  for (const std::string& name : assigned.EnumSubKeys()) {
    platform::RegKey sub = OpenKeySubKey(assigned, name);
    if (!sub.IsOpen()) continue;
    DeviceDriverInfoStruct entry;
    entry.resource = name;
    entry.ReadINI(sub);
    list.push_back(entry);
  }
  bool all = true;
  for (auto& entry : list) {
    DriverHandle driver;
    // The driver information goes into a copy, because a plug-in that fails may already have
    // altered part of the record. The stored entry is replaced only after both steps succeed.
    DeviceDriverInfoStruct refreshed = entry;
    entry.available = entry.LoadDriver(driver) && refreshed.LoadDriverInfo(driver);
    if (entry.available) entry = refreshed;
    all = all && entry.available;
  }
  return all;
}

bool WriteDevices(const char* listKey, const std::vector<DeviceDriverInfoStruct>& list) {
  platform::RegKey root = GetDeviceKey(listKey);
  if (!root.IsOpen()) return false;
  // The new list is written completely beside the old one, then replaces it.
  root.DeleteTree(kAssignedNew);
  {
    // Each entry's key is named after its resource, so two entries with the same resource share
    // one key and the later one wins. The block ends this handle's life before the tree is
    // reopened for copying.
    platform::RegKey fresh = GetKeySubKey(root, kAssignedNew);
    if (!fresh.IsOpen()) return false;
    for (const auto& entry : list) {
      platform::RegKey sub = GetKeySubKey(fresh, entry.resource);
      if (sub.IsOpen()) entry.WriteINI(sub);
    }
  }
  root.DeleteTree(kAssigned);
  platform::RegKey assigned = GetKeySubKey(root, kAssigned);
  if (!assigned.IsOpen()) return false;
  platform::RegKey fresh = OpenKeySubKey(root, kAssignedNew);
  // If the copy fails, the side key is left in place.
  if (!fresh.CopyTree(assigned)) return false;
  // The handle into the side key is closed before that tree is deleted.
  fresh.Close();
  assigned.Close();
  root.DeleteTree(kAssignedNew);
  return true;
}

// Gives the index of the first exact, case-sensitive match, or -1 when there is none.
int FindDevice(const std::string& resource, const std::vector<DeviceDriverInfoStruct>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].resource == resource) return static_cast<int>(i);
  return -1;
}
