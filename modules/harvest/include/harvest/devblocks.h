// Moving settings between event devices and the opaque settings blocks of
// an acquisition template, and building the device of one spectrometer
// role from the driver assignments.
#pragma once

#include <string>
#include <vector>

#include "devices/drivers.h"

// The instrument list of the acquisition module's driver assignments.
inline constexpr const char* kInstrumentList = "Velrix EDS";

// The device's current settings block.
void StoreDeviceToBlock(std::vector<uint8_t>& block, BaseEventDevice* device);
// Applies a block to the device. An empty block, or one of another device
// class, leaves the device unchanged. False when the block is damaged (the
// device may then be partly set).
bool LoadDeviceFromBlock(const std::vector<uint8_t>& block, BaseEventDevice* device,
                         std::string* error = nullptr);

// The device of one role: the instrument's driver loaded into library and
// asked for the capability at the channel. Null (library empty) when the
// instrument is not in the list, its driver does not load or gives no
// device. The caller owns both and frees them with UnloadDevice.
BaseEventDevice* CreateRoleDevice(const std::vector<DeviceDriverInfoStruct>& drivers, const std::string& instrument,
                                  const char* capability, int channel, int exponent, DriverHandle& library);
// Deletes the device, then releases the library.
void UnloadDevice(BaseEventDevice* device, DriverHandle library);
