// Instrument drivers: the assignment record, capability records, the
// plug-in interface, the driver folder scan, identification, the device
// factory and the per-user assignment store.
#pragma once

#include "devices/device.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DynamicLibrary;
}
class LogStruct;

// A loaded driver library; null for the built-in drivers.
using DriverHandle = std::shared_ptr<platform::DynamicLibrary>;

enum GlobalInstrumentTypes {
  InstrGPIB = 1,
  InstrSerial = 2,
  InstrGPIBVXI = 4,
  InstrVXI = 8,
  InstrTCPIP = 16,
  InstrNIDAQ = 32,
  InstrHandel = 64,
  InstrNIDAQmx = 256,
};

struct DeviceInfoStruct {
  std::string name;  // resource name
  std::string description;
};

struct InChannelCaps {
  int32_t channel = -1;
  int32_t resolution = 0;
  double maxRate = 0;
  int32_t simultaneous = 0;
  int32_t reserved = 0;
};
struct OutChannelCaps {
  int32_t channel = -1;
  double value1 = 0;
  double value2 = 0;
};
struct InCaps {
  std::string name;
  std::string unit;
  std::vector<InChannelCaps> channels;
};
struct OutCaps {
  std::string name;
  std::string unit;
  std::vector<OutChannelCaps> channels;
};
struct IdentifyStruct {
  std::string first;
  std::string second;
};

using InCapsCallback = bool (*)(const InCaps&, void*);
using OutCapsCallback = bool (*)(const OutCaps&, void*);

// The driver that serves one resource.
class DeviceDriverInfoStruct {
 public:
  DeviceDriverInfoStruct& operator=(const DeviceInfoStruct& r);
  void ClearDriver();
  bool operator==(const DeviceInfoStruct& r) const { return resource == r.name && description == r.description; }
  bool operator==(const DeviceDriverInfoStruct& r) const { return driverFile == r.driverFile; }

  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
  // Built-in resources need no library (true, null driver); plug-ins load
  // from the driver folder only, after the ownership and mode checks.
  bool LoadDriver(DriverHandle& driver) const;
  bool GetDriverInfo(const DriverHandle& driver);
  bool LoadDriverInfo(const DriverHandle& driver);
  bool EnumIns(const DriverHandle& driver, InCapsCallback callback, void* user) const;
  bool EnumOuts(const DriverHandle& driver, OutCapsCallback callback, void* user) const;
  bool IdentifyDevice(const std::string& driverFolder, std::vector<IdentifyStruct>& ids);

  std::string resource;
  std::string description;
  std::string instrument;
  std::string driverFile;
  std::string instrumentMaker;
  std::string driverMaker;
  std::string driverDescription;
  std::string driverVersion;
  std::time_t driverDate = 0;
  int interfaces = 0;
  bool autoIdentify = false;
  // False when the stored driver could not be loaded or described the last
  // time the store was read; the assignment is kept all the same.
  bool available = true;
};

// Which device to create.
struct IODevInfoStruct {
  IODevInfoStruct() = default;
  IODevInfoStruct(const DeviceDriverInfoStruct& driver, const std::string& capability, int channel, int exponent)
      : capability(capability), channel(channel), exponent(exponent), driver(driver) {}
  virtual ~IODevInfoStruct() = default;
  // The factory: a new device (the caller owns it) or null.
  virtual BaseEventDevice* LoadDevice(const char* listKey, const DriverHandle& library, LogStruct* log) const;
  bool VerifyDevice(const char* listKey, const DriverHandle& library) const;

  std::string capability;
  int channel = -1;
  int exponent = 0;
  DeviceDriverInfoStruct driver;
};

// Plug-in entry points. The Windows plug-ins export stdcall names
// ("_BuildInInstrument@24"); ours export plain C names, which the platform
// layer maps from the decorated ones.
extern "C" {
using GetDeviceInfoFn = bool(DeviceDriverInfoStruct* info);
using EnumerateInFn = bool(InCapsCallback callback, void* user);
using EnumerateOutFn = bool(OutCapsCallback callback, void* user);
using IdentifyFn = bool(const char* resource, std::vector<IdentifyStruct>* ids);
using BuildInInstrumentFn = BaseEventDevice*(const char* listKey, LogStruct* log, const std::string& resource,
                                             int exponent, const std::string& capability, int channel);
using BuildOutInstrumentFn = BaseEventDevice*(const char* listKey, LogStruct* log, const std::string& resource,
                                              const std::string& capability, int channel);
}

// The driver folder (absolute): ProgramFolder()/drivers unless set.
void SetDriverFolder(const std::filesystem::path& folder);
std::filesystem::path GetDriverFolder();
// Whether a plug-in file may be loaded: a regular file with the ".hvd"
// extension directly inside folder, owned by root or the current user and
// writable by nobody else, in a folder that nobody else can write either.
bool IsTrustedPlugin(const std::filesystem::path& file, const std::filesystem::path& folder,
                     std::string* reason = nullptr);

// Loads every trusted "*.hvd" of the folder in name order, calls back with
// it and frees it; false when a callback returned false.
bool EnumDeviceDrivers(const char* folder,
                       bool (*callback)(const DriverHandle& driver, const std::string& path, void* user),
                       void* user);

bool IsNIBoardType(const std::string& resource);
bool IsNIMXBoardType(const std::string& resource);
bool IsHandelType(const std::string& resource);
bool IsBuiltInResource(const std::string& resource);
int GetInstrType(const char* resource);

// The assignment store: one sub-key per resource name under
// HKCU\Software\appKey\listKey\Instrument Drivers\Assigned Drivers, with
// the strings "Description" and "Driver File Name".
// Assignments whose driver cannot be loaded now are kept, marked
// unavailable, and make the result false.
bool ReadDevices(const char* listKey, std::vector<DeviceDriverInfoStruct>& list);
// Writes the list as one replacement: the new list is complete under a
// side key before the old one is replaced.
bool WriteDevices(const char* listKey, const std::vector<DeviceDriverInfoStruct>& list);
// The first entry whose resource name equals resource exactly, or -1.
int FindDevice(const std::string& resource, const std::vector<DeviceDriverInfoStruct>& list);
