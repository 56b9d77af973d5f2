// Library wrappers, event devices, the settings block and the settings keys.
#include "devices/device.h"

#include "platform/archive.h"
#include "platform/dynlib.h"
#include "platform/resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// Head of an intrusive list linked through next_. Each new BaseDevice goes in front, so a walk
// with GetNextDevice runs from the newest wrapper to the oldest. Changes to the list take no lock.
BaseDevice* g_head = nullptr;
std::string g_appKey = "Halvex";

// Empty pieces are dropped, so leading, doubled and trailing backslashes leave no trace: both
// "a\b" and "\a\\b" give the two parts a and b, and an empty text gives none.
std::vector<std::string> SplitPath(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Compares byte by byte, ignoring case. The size test must come first because std::equal gets no
// end for b and would read past a shorter one. The casts are needed because std::tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Splits "HKEY_CURRENT_USER\a\b" into its hive and the rest; false when the
// text is no absolute path.
bool ParseAbsolute(const std::string& text, platform::Hive& hive, std::vector<std::string>& parts) {
  size_t slash = text.find('\\');
  // A bare hive name without a backslash is refused, while a hive followed only by a backslash
  // passes with empty parts. The outputs are written only once the hive is recognised, and its
  // name must match in exact case.
  if (slash == std::string::npos || slash == 0) return false;
  std::string root = text.substr(0, slash);
  if (root == "HKEY_LOCAL_MACHINE") hive = platform::Hive::LocalMachine;
  else if (root == "HKEY_CURRENT_USER") hive = platform::Hive::CurrentUser;
  else return false;
  parts = SplitPath(text.substr(slash + 1));
  return true;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : "\\") + p;
  return s;
}

// With the application key Halvex and the list key Scan this gives Software\Halvex\Scan\Instrument
// Drivers. A null or empty list key leaves that level out: Software\Halvex\Instrument Drivers.
std::string DeviceKeyPath(const char* listKey) {
  std::string path = "Software\\" + g_appKey;
  if (listKey && *listKey) path += std::string("\\") + listKey;
  return path + "\\Instrument Drivers";
}
}  // namespace

// --- BaseDevice -------------------------------------------------------------

const DeviceClass& BaseDevice::Class() {
  static const DeviceClass record{"BaseDevice", nullptr};
  return record;
}

BaseDevice::BaseDevice() : resource_("Base Device"), next_(g_head) { g_head = this; }

BaseDevice::~BaseDevice() {
  // Walks the links rather than the objects, so removing the head and removing a later entry are
  // the same assignment. The object must leave the list here, or g_head or a neighbour would keep
  // a dangling pointer.
  for (BaseDevice** p = &g_head; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

BaseDevice* GetNextDevice(BaseDevice* device) { return device ? device->GetNextDev() : g_head; }

// Ends because each destructor unlinks its object and so moves g_head on. Wrappers still listed at
// this point are deleted, so they must have been created with new.
void DeleteAllDevices() {
  while (g_head) delete g_head;
}

// --- PDLL -------------------------------------------------------------------

PDLL::~PDLL() = default;

// Returns true only from the call that actually loads the library. A nested call just raises the
// count and returns false, so ask IsLoaded whether the library is there. The count rises even when
// loading fails, so every call needs its own Unload.
bool PDLL::Load() {
  ++useCount_;
  if (useCount_ != 1 || path_.empty()) return false;
  library_ = std::make_unique<platform::DynamicLibrary>();
  if (!library_->Load(path_)) {
    // The message is copied out before the library object that holds it is destroyed.
    loadError_ = library_->Error();
    library_.reset();
    return false;
  }
  return true;
}

// The last user releases the library and also clears path_, so a later Load does nothing until a
// path is set again. Pointers obtained from Symbol must not be used after that.
void PDLL::Unload() {
  if (useCount_ > 0) --useCount_;
  if (useCount_ < 1) {
    library_.reset();
    path_.clear();
  }
}

bool PDLL::IsLoaded() const { return library_ != nullptr; }

void* PDLL::Symbol(const char* name) { return library_ ? library_->Symbol(name) : nullptr; }

// --- BaseEventDevice --------------------------------------------------------

const DeviceClass& BaseEventDevice::Class() {
  static const DeviceClass record{"BaseEventDevice", nullptr};
  return record;
}

BaseEventDevice::BaseEventDevice(const char* registryKey, const std::string& resource,
                                 const std::string& capability, int channel)
    : channel_(channel), resource_(resource), capability_(capability), registryKey_(registryKey ? registryKey : "") {}

BaseEventDevice::BaseEventDevice(const char* registryKey, const std::string& resource,
                                 const std::string& capability, int channel, int exponent)
    : channel_(channel),
      resource_(resource),
      capability_(capability),
      ring_(static_cast<unsigned>(exponent)),
      registryKey_(registryKey ? registryKey : "") {
  // A failed ring allocation does not throw; it shows only as the device's error text, so whoever
  // builds the device has to look at its error state.
  if (!ring_.IsAllocated()) error_ = "Low Memory";
}

bool BaseEventDevice::SetProperty(int index, const DevPropertyStruct& value) {
  if (index != 0) return false;
  // Reads at most 255 characters, so a text without a terminator still has a bound.
  std::string text(value.str, strnlen(value.str, 255));
  // The key name decides where settings are read from: only the device
  // settings subtree of the store is accepted.
  if (!text.empty() && !IsDeviceSettingsPath(text)) {
    error_ = "Key Name outside the instrument driver settings: " + text;
    return false;
  }
  // An empty text is accepted and switches the key off, after which LatchProperties has nothing to
  // read. A refused text returned earlier, leaving the previous key name in force.
  keyName_ = text;
  return true;
}

bool BaseEventDevice::GetProperty(int index, DevPropertyStruct& value) {
  if (index != 0) return false;
  value = PropString(keyName_);
  return true;
}

bool BaseEventDevice::LatchProperties(int, EventStruct&) {
  if (keyName_.empty()) return true;
  // Opens the key without creating it. A named key that does not exist makes this return false,
  // which RunStep treats as a failure of the step.
  platform::RegKey key = OpenAbsoluteKey(keyName_, false);
  if (!key.IsOpen()) return false;
  ReadINI(key);
  return true;
}

// registryKey_ may hold an absolute path or just a list key. The absolute reading is tried first;
// if it yields no open key, the text is used as a list key below the application key. With no key
// found, the settings stay as they are.
void BaseEventDevice::ReadINI() {
  platform::RegKey key;
  if (!registryKey_.empty()) key = OpenAbsoluteKey(registryKey_, false);
  if (!key.IsOpen()) key = OpenDeviceKey(registryKey_.empty() ? nullptr : registryKey_.c_str());
  if (key.IsOpen()) ReadINI(key);
}

// Resolves registryKey_ in the same order as ReadINI, but creates the key where it is missing. If
// neither form can be opened, nothing is written and the caller is not told.
void BaseEventDevice::WriteINI() const {
  platform::RegKey key;
  if (!registryKey_.empty()) key = OpenAbsoluteKey(registryKey_, true);
  if (!key.IsOpen()) key = GetDeviceKey(registryKey_.empty() ? nullptr : registryKey_.c_str());
  if (key.IsOpen()) WriteINI(key);
}

bool BaseEventDevice::DeliverPoint(unsigned sampleIndex, IODeviceStruct* entry, double time,
                                   std::vector<double>& values) {
  // With a callback, the point is built only after the callback has accepted the values, so any
  // edit it makes to them is what gets stored. A false from it drops the point and leaves the ring
  // untouched.
  if (entry && entry->callback) {
    if (!entry->callback(sampleIndex, entry, values.data(), static_cast<int>(values.size()), entry->callbackUser))
      return false;
    DataPt point;
    point.assign(values.begin(), values.end());
    point.time = time;
    if (!ring_.SetNextPt(point)) return false;
    ring_.GetLastData() = point;
    return true;
  }
  // Without a callback the ring's current slot is filled in place and then handed over. The
  // last-data copy follows only when the ring has taken the point, so it does not show a refused
  // one.
  DataPt& current = ring_.GetCurrentData();
  current.assign(values.begin(), values.end());
  current.time = time;
  if (!ring_.SetNextPt(current)) return false;
  ring_.GetLastData() = current;
  return true;
}

// --- Settings block ---------------------------------------------------------

void BaseEventDevice::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // A block is a 16-byte class id, a 4-byte size and then the settings. The size covers the 20
    // header bytes too, so GetSize has to include them: 32 bytes of settings mean a size of 52.
    auto id = GetClassID();
    ar.WriteBytes(id.data(), id.size());
    ar << GetSize();
    SerializeSettings(ar);
    return;
  }
  if (ar.Remaining() < 20) return;
  std::array<uint8_t, 16> id{};
  ar.ReadBytes(id.data(), id.size());
  uint32_t size = 0;
  ar >> size;
  // Raising a smaller size to 20 keeps the unsigned subtraction below from wrapping to a huge
  // length. The length is then checked against what remains before any of it is read.
  if (size < 20) size = 20;
  if (size - 20 > ar.Remaining()) platform::Archive::Fail(platform::ArchiveError::endOfFile, ar.Name());
  std::vector<uint8_t> data = ar.ReadBytes(size - 20);
  if (id != GetClassID()) return;  // another class's block: skipped whole
  // The class reads its own layout, bounded by the block: the fields that
  // fit are read, the rest of the block is skipped.
  platform::Archive inner(std::move(data), ar.Name());
  try {
    SerializeSettings(inner);
  } catch (const platform::ArchiveError& e) {
    // Running out of data means the block is shorter than the current layout; fields not reached
    // keep their values. Other archive errors are passed on.
    if (e.cause() != platform::ArchiveError::endOfFile) throw;
  }
}

namespace {
BuiltInPageFactory g_pageFactory = nullptr;
}
void SetBuiltInPageFactory(BuiltInPageFactory factory) { g_pageFactory = factory; }
wxWindow* CreateBuiltInPage(wxWindow* parent, BaseEventDevice& device) {
  return g_pageFactory ? g_pageFactory(parent, device) : nullptr;
}

// Carries a block through as raw bytes without knowing its class, in the same layout as Serialize.
// When loading finds fewer than 20 bytes left, block is not changed.
void SerializeDeviceBlock(platform::Archive& ar, std::vector<uint8_t>& block) {
  if (ar.IsStoring()) {
    if (block.size() >= 20) {
      ar.WriteBytes(block.data(), block.size());
    } else {
      // A block too short to hold a header is written as a zero id with size 20, so the reader
      // still finds a well-formed block with no settings.
      uint8_t empty[16] = {};
      ar.WriteBytes(empty, sizeof empty);
      ar << uint32_t{20};
    }
    return;
  }
  if (ar.Remaining() < 20) return;
  std::vector<uint8_t> header = ar.ReadBytes(20);
  uint32_t size = 0;
  std::memcpy(&size, header.data() + 16, 4);
  if (size < 20) size = 20;
  if (size > kMaxDeviceBlock || size - 20 > ar.Remaining())
    platform::Archive::Fail(platform::ArchiveError::endOfFile, ar.Name());
  // The corrected size goes back into the header, so the kept block states its real length when it
  // is written out again. A stored 0, for example, becomes 20.
  std::memcpy(header.data() + 16, &size, 4);
  std::vector<uint8_t> out = std::move(header);
  if (size > 20) {
    std::vector<uint8_t> rest = ar.ReadBytes(size - 20);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  block = std::move(out);
}

// --- Settings keys ----------------------------------------------------------

void SetDeviceAppKey(const std::string& appKey) { g_appKey = appKey; }
const std::string& GetDeviceAppKey() { return g_appKey; }

platform::RegKey OpenDeviceKey(const char* listKey) {
  return platform::RegKey::Open(platform::Hive::CurrentUser, DeviceKeyPath(listKey));
}

// The machine-wide key takes precedence; the current user's key is opened only when the machine
// has none.
platform::RegKey OpenConfigDeviceKey(const char* listKey) {
  auto key = platform::RegKey::Open(platform::Hive::LocalMachine, DeviceKeyPath(listKey));
  if (key.IsOpen()) return key;
  return OpenDeviceKey(listKey);
}

platform::RegKey GetDeviceKey(const char* listKey) {
  return platform::RegKey::Create(platform::Hive::CurrentUser, DeviceKeyPath(listKey));
}

platform::RegKey OpenAbsoluteKey(const std::string& text, bool write) {
  platform::Hive hive;
  std::vector<std::string> parts;
  if (!ParseAbsolute(text, hive, parts)) return {};
  return write ? platform::RegKey::Create(hive, Join(parts)) : platform::RegKey::Open(hive, Join(parts));
}

// The hive name needs its exact case, but the path parts do not.
// HKEY_CURRENT_USER\Software\Halvex\Scan\Instrument Drivers\X passes, since the drivers level may
// stand anywhere after the application key. The answer depends on the key last given to
// SetDeviceAppKey.
bool IsDeviceSettingsPath(const std::string& text) {
  platform::Hive hive;
  std::vector<std::string> parts;
  if (!ParseAbsolute(text, hive, parts)) return false;
  if (parts.size() < 3 || !SameName(parts[0], "Software") || !SameName(parts[1], g_appKey)) return false;
  for (size_t i = 2; i < parts.size(); ++i)
    if (SameName(parts[i], "Instrument Drivers")) return true;
  return false;
}

// --- The library's strings, start and end ------------------------------------

const platform::ResourceTable& GetDeviceResources() {
  static const platform::ResourceTable table(
      "devices",
      {{1, "Low Memory"},
       {2, "Base Device"},
       {13, "No device driver was found that matches this instrument. The driver may need to be selected "
            "manually for older instruments, or contact your vendor for an updated instrument driver."},
       {14, "Name"},
       {15, "Manufacturer"},
       {16, "Version"},
       {34, "Yes"},
       {35, "No"},
       {36, "GPIB"},
       {37, "Serial/Parallel Port"},
       {38, "VXI"},
       {39, "VXI-GPIB"},
       {40, "TCPIP"},
       {41, "National Instruments Board"},
       {50, "Ports (Serial and Parallel)"},
       {51, "GPIB Interfaces"},
       {52, "National Instruments Cards"},
       {60, "VISA"},
       {61, "National Instruments MX Cards"},
       {616, "XIA Handel Devices"},
       {623, "Handel"},
       {632, "Channel %d"}});
  return table;
}

std::string LoadDevString(int id) { return platform::ResourceChain::LoadModString(&GetDeviceResources(), id); }

namespace {
// While the library is loaded its strings are in the resource chain; when
// it is unloaded, every library wrapper still alive is deleted.
struct DeviceLibraryLifetime {
  // Calling GetDeviceResources here finishes building the table before this object is complete, so
  // at exit the table is destroyed after it and Remove still has a valid address.
  DeviceLibraryLifetime() { platform::ResourceChain::Instance().Add(&GetDeviceResources()); }
  ~DeviceLibraryLifetime() {
    DeleteAllDevices();
    platform::ResourceChain::Instance().Remove(&GetDeviceResources());
  }
};
const DeviceLibraryLifetime g_lifetime;
}  // namespace
