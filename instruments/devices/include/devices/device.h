// The device model: library wrappers (BaseDevice, PDLL) and event devices
// (BaseEventDevice), the self-describing settings block, and the location
// of the "Instrument Drivers" settings key.
#pragma once

#include "devices/records.h"
#include "platform/dynlib.h"
#include "platform/registry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Archive;
class DynamicLibrary;
class ResourceTable;
}  // namespace platform
class LogStruct;
class wxWindow;

// Run-time class records with declared bases. Kind tests follow the
// declared chain, which may differ from the C++ bases: the spectrometer's
// devices declare BaseEventDevice as their base although they are built on
// VISAEventDev, so that they never count as the same instrument.
struct DeviceClass {
  const char* name;
  const DeviceClass* base;
  bool IsDerivedFrom(const DeviceClass* other) const {
    for (const DeviceClass* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
};

#define DECLARE_DEVICE_CLASS(cls)                                       \
 public:                                                                \
  static const DeviceClass& Class();                                    \
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

#define IMPLEMENT_DEVICE_CLASS(cls, basecls)                      \
  const DeviceClass& cls::Class() {                               \
    static const DeviceClass record{#cls, &basecls::Class()};     \
    return record;                                                \
  }

// A library wrapper. Every wrapper is linked into one process-wide list
// (most recent first) so that what is left can be deleted when the device
// library is unloaded. The list belongs to the user-interface thread.
class BaseDevice {
 public:
  BaseDevice();
  virtual ~BaseDevice();
  BaseDevice(const BaseDevice&) = delete;
  BaseDevice& operator=(const BaseDevice&) = delete;

  static const DeviceClass& Class();
  virtual const DeviceClass* GetRuntimeClass() const { return &Class(); }

  BaseDevice* GetNextDev() const { return next_; }
  bool IsLastError() const { return !error_.empty(); }
  const std::string& GetErrorStr() const { return error_; }
  void SetErrorStr(const std::string& text) { error_ = text; }
  const std::string& GetResourceStr() const { return resource_; }
  void ClearError() { error_.clear(); }

 protected:
  std::string error_;
  std::string resource_;

 private:
  BaseDevice* next_ = nullptr;
};

// The head of the list for null, else the device's next.
BaseDevice* GetNextDevice(BaseDevice* device);
// Deletes every wrapper still in the list (the library's unload duty).
void DeleteAllDevices();

// A vendor library loaded by absolute path, with a use count.
class PDLL {
 public:
  PDLL(LogStruct* log) : log_(log) {}
  virtual ~PDLL();
  PDLL(const PDLL&) = delete;
  PDLL& operator=(const PDLL&) = delete;
  // Loads when the use count becomes 1 and a path is set; true only then.
  virtual bool Load();
  // Frees the library when the use count drops below 1.
  virtual void Unload();
  bool IsLoaded() const;
  void* Symbol(const char* name);

 protected:
  std::string path_;
  int useCount_ = 0;
  LogStruct* log_;
  std::unique_ptr<platform::DynamicLibrary> library_;
  std::string loadError_;
};

class DataAcqStruct;
struct IODevInfoStruct;

// One acquisition device as the acquisition engine sees it.
class BaseEventDevice {
 public:
  BaseEventDevice(const char* registryKey, const std::string& resource, const std::string& capability,
                  int channel);
  BaseEventDevice(const char* registryKey, const std::string& resource, const std::string& capability,
                  int channel, int exponent);
  virtual ~BaseEventDevice() = default;
  BaseEventDevice(const BaseEventDevice&) = delete;
  BaseEventDevice& operator=(const BaseEventDevice&) = delete;

  static const DeviceClass& Class();
  virtual const DeviceClass* GetRuntimeClass() const { return &Class(); }

  // The settings block: 16-byte class identifier, u32 size of the whole
  // block including this 20-byte header, the class's own data.
  virtual void Serialize(platform::Archive& ar);
  virtual void SerializeSettings(platform::Archive& ar) = 0;
  virtual uint32_t GetSize() const { return 20; }
  virtual void ReadINI(const platform::RegKey&) {}
  virtual void WriteINI(platform::RegKey&) const {}
  virtual std::array<uint8_t, 16> GetClassID() const = 0;
  virtual bool CheckConfig() { return true; }
  // A new page (a child of parent, which owns it) for editing the device's
  // settings; null when the device has none. arg is passed through from the
  // caller (the day's communication log, where one is kept).
  virtual wxWindow* CreateEditPage(wxWindow* /*parent*/, const char* /*arg*/, const IODevInfoStruct& /*device*/) {
    return nullptr;
  }

  virtual bool IsError() { return !error_.empty(); }
  virtual bool IsLastError() { return !error_.empty(); }
  virtual std::string GetErrorStr() { return error_; }
  virtual std::string GetDeviceStr() { return "Unknown Device"; }
  virtual void ClearError() { error_.clear(); }
  // May be called from the user-interface thread while a run goes on.
  virtual bool Abort() { return true; }
  virtual bool Pause(bool) { return true; }
  virtual bool Open() { return true; }
  virtual bool Close() { return true; }
  virtual bool IsSameInstrument(const BaseEventDevice&) const { return false; }
  virtual bool Allocate(int, EventStruct&, double) { return true; }
  virtual bool CanRun() const { return false; }
  virtual bool BeginRun(int, EventStruct&) { return true; }
  virtual bool Ready() { return true; }
  virtual bool DoRun(double, double, int, EventStruct&) { return true; }
  virtual bool IsDone(int, const EventStruct&) { return true; }
  virtual bool EndRun(int, EventStruct&) { return true; }
  virtual bool SetProperty(int index, const DevPropertyStruct& value);
  virtual bool GetProperty(int index, DevPropertyStruct& value);
  virtual int GetPropertyType(int index) { return index == 0 ? DevPropString : DevPropDouble; }
  virtual int GetPropertyPos(const std::string& name) { return name == "Key Name" ? 0 : -1; }
  virtual bool LatchProperties(int index, EventStruct& step);
  virtual bool FailSafe() { return true; }
  virtual bool Reset() { return true; }
  virtual bool Self_Test(bool& passed, std::string& text) {
    passed = true;
    text = "EventDeviceStruct";
    return true;
  }
  virtual bool VerifyIdentityMatch() { return true; }
  virtual bool Revision_Query(std::string& a, std::string& b) {
    // Built by count and character: GCC 12 warns falsely (-Wrestrict) when
    // a short literal is assigned to a string here.
    a.assign(1, '0');
    b.assign(1, '0');
    return true;
  }

  // Locate the settings key and read or write the settings there.
  void ReadINI();
  void WriteINI() const;

  CircBuffer& Ring() { return ring_; }
  const std::string& GetResourceName() const { return resource_; }
  const std::string& GetCapability() const { return capability_; }
  int GetChannel() const { return channel_; }
  const std::string& GetKeyName() const { return keyName_; }
  const std::string& GetRegistryKey() const { return registryKey_; }

  // Stores a sample point's values through the step entry of this device:
  // to its sample callback when one is set (stored only when it agrees),
  // else into the current point; true when the point went into the ring.
  bool DeliverPoint(unsigned sampleIndex, IODeviceStruct* entry, double time, std::vector<double>& values);

 protected:
  std::string error_;
  int channel_;
  std::string resource_;
  std::string capability_;
  CircBuffer ring_;
  std::string keyName_;
  std::string registryKey_;
};

// The pages of the built-in back ends live in the library's window part,
// which sets this factory when it is loaded; without it a built-in device
// has no page.
using BuiltInPageFactory = wxWindow* (*)(wxWindow* parent, BaseEventDevice& device);
void SetBuiltInPageFactory(BuiltInPageFactory factory);
wxWindow* CreateBuiltInPage(wxWindow* parent, BaseEventDevice& device);

// Moves one opaque settings block between an archive and a byte array.
// Blocks larger than the archive holds, or than kMaxDeviceBlock, are
// refused with an archive error.
void SerializeDeviceBlock(platform::Archive& ar, std::vector<uint8_t>& block);
inline constexpr uint32_t kMaxDeviceBlock = 1u << 20;

// The device library's text of a string id ("" when it has none); its
// table joins the resource chain while the library is loaded.
std::string LoadDevString(int id);
const platform::ResourceTable& GetDeviceResources();

// The application key under "Software" ("Halvex" unless set).
void SetDeviceAppKey(const std::string& appKey);
const std::string& GetDeviceAppKey();

// HKCU\Software\appKey\[listKey\]Instrument Drivers, read-only.
platform::RegKey OpenDeviceKey(const char* listKey);
// The same path under HKLM first, then under HKCU.
platform::RegKey OpenConfigDeviceKey(const char* listKey);
// The same path under HKCU, created for writing.
platform::RegKey GetDeviceKey(const char* listKey);
// Opens an absolute "HKEY_CURRENT_USER\..." or "HKEY_LOCAL_MACHINE\..."
// path; a closed handle when the text is no absolute path or (reading) the
// key is missing.
platform::RegKey OpenAbsoluteKey(const std::string& text, bool write);
// Whether an absolute path lies in the device settings subtree
// (Software\appKey\...\Instrument Drivers\...), the only place a "Key Name"
// may point at.
bool IsDeviceSettingsPath(const std::string& text);
