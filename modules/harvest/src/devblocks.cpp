/*
 * Moves a device's settings between the device object and a byte block, and creates or deletes the
 * device of an instrument role together with the driver library it needs.
 */
#include "harvest/devblocks.h"

#include "platform/archive.h"

void StoreDeviceToBlock(std::vector<uint8_t>& block, BaseEventDevice* device) {
  if (!device) return;
  platform::Archive ar;
  device->Serialize(ar);
  block = ar.TakeBuffer();
}

bool LoadDeviceFromBlock(const std::vector<uint8_t>& block, BaseEventDevice* device, std::string* error) {
  // No device or an empty block counts as success, so a template without stored settings leaves
  // the device as it is.
  if (!device || block.empty()) return true;
  try {
    platform::Archive ar(block, "device settings block");
    device->Serialize(ar);
    return true;
  } catch (const platform::ArchiveError& e) {
    if (error) *error = e.what();
    return false;
  }
}

BaseEventDevice* CreateRoleDevice(const std::vector<DeviceDriverInfoStruct>& drivers, const std::string& instrument,
                                  const char* capability, int channel, int exponent, DriverHandle& library) {
  library.reset();
  const int index = FindDevice(instrument, drivers);
  if (index < 0) return nullptr;
  const DeviceDriverInfoStruct& driver = drivers[static_cast<size_t>(index)];
  if (!driver.LoadDriver(library)) {
    library.reset();
    return nullptr;
  }
  IODevInfoStruct info(driver, capability ? capability : "", channel, exponent);
  BaseEventDevice* device = info.LoadDevice(kInstrumentList, library, nullptr);
  // The caller gets either a device with its library or neither: a handle never comes back set
  // beside a null device.
  if (!device) library.reset();
  return device;
}

void UnloadDevice(BaseEventDevice* device, DriverHandle library) {
  // The device goes before the handle, since its code can lie in the library.
  delete device;
  library.reset();
}
