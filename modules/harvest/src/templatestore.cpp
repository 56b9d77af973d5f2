// The user's template store: the registry form, in which the instruments
// write their own settings, and the file form of ".acq" files.
#include <array>

#include "devices/drivers.h"
#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "harvest/devblocks.h"
#include "harvest/runrecords.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/reghelpers.h"
#include "platform/uuid.h"

namespace {

// Shared by ReadINILast and WriteINILast, so both must keep to the same key.
constexpr const char* kLastAcquisitionKey = "Last Acquisition";
constexpr const char* kMessageCaption = "Diagnostic Message";

// The message is both handed back and shown, so a caller that receives it need not show it again.
void Report(const std::string& message, std::string* error) {
  if (error) *error = message;
  ShowMessage(MessageKind::Error, message, kMessageCaption);
}

// The subkey in which a device keeps its values: its class identifier as
// text.
std::string DeviceSubkeyName(const BaseEventDevice& device) {
  // Two devices of the same class would share one subkey under the same template key.
  return platform::Uuid::FromGuidBytes(device.GetClassID()).ToString();
}

// The devices of the four roles for one registry read or write: the
// caller's when an MCA device is given, else built from the current role
// assignment and freed at the end, each device before its library.
class RoleDevices {
public:
  // The MCA device alone decides. If it is given, the other three are taken as they are, null
  // included; if it is null, all four roles are built anew and any other device passed in is not
  // used.
  RoleDevices(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure, BaseEventDevice* changer)
      : devices_{mca, source, enclosure, changer} {
    if (mca) return;
    owned_ = true;
    SpectrometerStruct spectrometer;
    spectrometer.ReadINI();
    std::vector<DeviceDriverInfoStruct> drivers;
    ReadDevices(kInstrumentList, drivers);
    struct Role {
      const std::string& instrument;
      int channel;
      const char* capability;
      int exponent;
    };
    // The entries refer to the name strings inside spectrometer, which must therefore outlive this
    // array. Their order fixes the indices 0 to 3 by which ReadRegistry and WriteRegistry pick a
    // device.
    const std::array<Role, 4> roles{{
        {spectrometer.mcaName, spectrometer.mcaChannel, kMCACapability, 1},
        {spectrometer.sourceName, spectrometer.sourceChannel, kSourceCapability, 0},
        {spectrometer.enclosureName, spectrometer.enclosureChannel, kEnclosureCapability, 0},
        {spectrometer.changerName, spectrometer.changerChannel, kChangerCapability, 0},
    }};
    // A role without an instrument name gets no device, which the registry helpers below accept.
    for (size_t i = 0; i < roles.size(); ++i) {
      devices_[i] = roles[i].instrument.empty()
                        ? nullptr
                        : CreateRoleDevice(drivers, roles[i].instrument, roles[i].capability, roles[i].channel,
                                           roles[i].exponent, libraries_[i]);
    }
  }
  ~RoleDevices() {
    // Devices that came from the caller stay the caller's to free.
    if (!owned_) return;
    // Counts down without letting the unsigned index wrap: the test happens before the decrement
    // takes effect in the body, which sees 3, 2, 1 and 0.
    for (size_t i = devices_.size(); i-- > 0;) UnloadDevice(devices_[i], std::move(libraries_[i]));
  }
  // A copy would unload the same devices a second time.
  RoleDevices(const RoleDevices&) = delete;
  RoleDevices& operator=(const RoleDevices&) = delete;

  BaseEventDevice* operator[](size_t i) const { return devices_[i]; }

private:
  std::array<BaseEventDevice*, 4> devices_{};
  std::array<DriverHandle, 4> libraries_{};
  bool owned_ = false;
};

// The block's bytes are not written as such. They are loaded into the device, which then writes
// its own named values, so a caller's device takes on the block's settings along the way. Without
// a device nothing is written for the role.
void WriteDeviceRegistry(platform::RegKey& key, const DeviceBlock& block, BaseEventDevice* device) {
  if (!device) return;
  platform::RegKey sub = GetKeySubKey(key, DeviceSubkeyName(*device));
  LoadDeviceFromBlock(block, device);
  device->WriteINI(sub);
}

// The way back: the device reads its values and is then stored as a block. A missing device
// empties the block, while a missing subkey stores the values the device already holds.
void ReadDeviceRegistry(const platform::RegKey& key, DeviceBlock& block, BaseEventDevice* device) {
  if (!device) {
    block.clear();
    return;
  }
  platform::RegKey sub = OpenKeySubKey(key, DeviceSubkeyName(*device));
  if (sub.IsOpen()) device->ReadINI(sub);
  StoreDeviceToBlock(block, device);
}

}  // namespace

void AcqSettings::ReadRegistry(const platform::RegKey& key, BaseEventDevice* mca, BaseEventDevice* source,
                               BaseEventDevice* enclosure, BaseEventDevice* changer) {
  mcaSettings.ReadRegistry(key);
  spectrum.ReadDescriptionINI(key, kTemplateSpectrumParts);
  drift.ReadRegistry(key);
  // Lives until the end of the function, so devices built here remain loaded for all four reads
  // below.
  RoleDevices devices(mca, source, enclosure, changer);
  ReadDeviceRegistry(key, mcaBlock, devices[0]);
  ReadDeviceRegistry(key, sourceBlock, devices[1]);
  ReadDeviceRegistry(key, enclosureBlock, devices[2]);
  ReadDeviceRegistry(key, changerBlock, devices[3]);
}

void AcqSettings::WriteRegistry(platform::RegKey& key, BaseEventDevice* mca, BaseEventDevice* source,
                                BaseEventDevice* enclosure, BaseEventDevice* changer) const {
  mcaSettings.WriteRegistry(key);
  spectrum.WriteINI(key, kTemplateSpectrumParts);
  drift.WriteRegistry(key);
  RoleDevices devices(mca, source, enclosure, changer);
  WriteDeviceRegistry(key, mcaBlock, devices[0]);
  WriteDeviceRegistry(key, sourceBlock, devices[1]);
  WriteDeviceRegistry(key, enclosureBlock, devices[2]);
  WriteDeviceRegistry(key, changerBlock, devices[3]);
}

// A template that is simply not stored gives false without a message, while a file that cannot be
// read is also reported to the user. The devices matter only for the registry form; the file form
// holds the blocks themselves.
bool AcqSettings::ReadINITemplate(const char* templateName, BaseEventDevice* mca, BaseEventDevice* source,
                                  BaseEventDevice* enclosure, BaseEventDevice* changer, std::string* error) {
  const std::string wanted = templateName ? templateName : "";
  const bool registryForm = UseRegistryTemplates();
  if (!IsValidTemplateName(wanted, !registryForm)) {
    if (error) *error = wanted.empty() ? "No template name was given." : "\"" + wanted + "\" is not a template name.";
    return false;
  }
  if (registryForm) {
    // The key is opened before the name is changed, so a missing template leaves this object as it
    // was.
    platform::RegKey key = OpenSubKey(OpenTemplatesKey(), wanted);
    if (!key.IsOpen()) return false;
    name = wanted;
    ReadRegistry(key, mca, source, enclosure, changer);
    return true;
  }
  const std::filesystem::path path = GetTemplateFile(wanted);
  if (!FileExists(path)) return false;
  // The stored name is the file's own; files of the first schema hold none
  // and take the name they are stored under.
  AcqSettings loaded(*this);
  // The file is read into a copy, which replaces this object only after success, so a damaged file
  // changes nothing here.
  loaded.name = wanted;
  std::string message;
  if (!loaded.ReadFile(path, &message)) {
    Report(message, error);
    return false;
  }
  *this = std::move(loaded);
  return true;
}

// An empty name gives false without a message; the other failures are reported.
bool AcqSettings::WriteINITemplate(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                                   BaseEventDevice* changer, std::string* error) const {
  if (name.empty()) return false;
  const bool registryForm = UseRegistryTemplates();
  if (!IsValidTemplateName(name, !registryForm)) {
    Report("The acquisition template cannot be stored under the name \"" + name +
               "\": a template name may not hold \"\\\"" + std::string(registryForm ? "" : " or \"/\"") + ".",
           error);
    return false;
  }
  if (registryForm) {
    platform::RegKey key = GetSubKey(GetTemplatesKey(), name);
    if (!key.IsOpen()) {
      Report("The acquisition template \"" + name + "\" cannot be stored: the user's settings key cannot be opened.",
             error);
      return false;
    }
    WriteRegistry(key, mca, source, enclosure, changer);
    return true;
  }
  std::string message;
  if (!WriteFile(GetTemplateFile(name), &message)) {
    Report(message, error);
    return false;
  }
  return true;
}

// Without the key, the template is looked up under the name this object already has.
bool AcqSettings::ReadINILast(std::string* error) {
  platform::RegKey key = OpenSubKey(OpenAcqKey(), kLastAcquisitionKey);
  if (key.IsOpen()) {
    name = GetKeyString(key, "Last Template", name);
    spectrum.ReadDescriptionINI(key, kLastAcquisitionParts);
  }
  const std::string last = name;
  return ReadINITemplate(last.c_str(), nullptr, nullptr, nullptr, nullptr, error);
}

// The name and the last spectrum parts are written even when storing the template failed. The
// result is true only if both succeeded.
bool AcqSettings::WriteINILast(std::string* error) const {
  const bool stored = WriteINITemplate(nullptr, nullptr, nullptr, nullptr, error);
  platform::RegKey key = GetSubKey(GetAcqKey(), kLastAcquisitionKey);
  if (!key.IsOpen()) return false;
  WriteKeyString(key, "Last Template", std::string_view(name));
  spectrum.WriteINI(key, kLastAcquisitionParts);
  return stored;
}

// Works on just the devices passed in; none is built here from the role assignment, unlike in
// ReadRegistry.
void AcqSettings::StoreDevs(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                            BaseEventDevice* changer) {
  StoreDeviceToBlock(mcaBlock, mca);
  StoreDeviceToBlock(sourceBlock, source);
  StoreDeviceToBlock(enclosureBlock, enclosure);
  StoreDeviceToBlock(changerBlock, changer);
}

bool AcqSettings::LoadDevs(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                           BaseEventDevice* changer) const {
  bool ok = LoadDeviceFromBlock(mcaBlock, mca);
  // The load stands left of && so that it runs even after an earlier failure. With ok first, one
  // failed device would keep the rest from being loaded.
  ok = LoadDeviceFromBlock(sourceBlock, source) && ok;
  ok = LoadDeviceFromBlock(enclosureBlock, enclosure) && ok;
  ok = LoadDeviceFromBlock(changerBlock, changer) && ok;
  return ok;
}
