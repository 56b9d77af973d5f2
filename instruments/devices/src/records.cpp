// Sample points, the point ring and the named-property model.
#include "devices/records.h"

#include "devices/device.h"

#include <cstring>
#include <new>

// A time of exactly -1.0 marks an unused point. The bytes are compared, not the values, so any
// other time counts as valid, a NaN included.
bool DataPt::IsValid() const {
  const double invalid = -1.0;
  return std::memcmp(&time, &invalid, sizeof time) != 0;
}

// The argument is an exponent, taken modulo 32: 10 gives 1024 slots and the mask 1023. A power of
// two lets the indices wrap with a simple mask. If memory runs out the ring stays empty and
// refuses every point.
CircBuffer::CircBuffer(unsigned n) {
  const unsigned shift = n % 32;
  try {
    slots_.resize(size_t{1} << shift);
    mask_ = static_cast<unsigned>(slots_.size() - 1);
  } catch (const std::bad_alloc&) {
    slots_.clear();
    mask_ = 0;
  }
}

// One slot is kept free so that equal indices can only mean empty; four slots hold three points. A
// full ring refuses the new point and overwrites nothing.
bool CircBuffer::SetNextPt(const DataPt& point) {
  std::lock_guard<std::mutex> g(lock_);
  if (slots_.empty()) return false;
  const int next = static_cast<int>((write_ + 1) & mask_);
  if (next == read_) return false;
  try {
    slots_[write_] = point;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Moved only after the copy has succeeded, so a failed copy leaves the ring unchanged.
  write_ = next;
  return true;
}

// Takes out the oldest unread point, not the newest: points leave in the order they came in.
bool CircBuffer::GetLastPt(DataPt& point) {
  std::lock_guard<std::mutex> g(lock_);
  if (slots_.empty() || read_ == write_) return false;
  try {
    point = slots_[read_];
  } catch (const std::bad_alloc&) {
    return false;
  }
  read_ = static_cast<int>((read_ + 1) & mask_);
  return true;
}

bool CircBuffer::HasData() {
  std::lock_guard<std::mutex> g(lock_);
  return read_ != write_;
}

void CircBuffer::SetPtsPerPt(unsigned n) {
  for (auto& s : slots_) s.SetPtsPerPt(n);
  last_.SetPtsPerPt(n);
  current_.SetPtsPerPt(n);
}

// Writes at the byte offset given by the row, so the row must describe this very record type. A
// string field needs room for the text and its terminating zero.
void SetValue(const DevPropertyProps& row, const DevPropertyStruct& value, void* record) {
  auto* at = static_cast<char*>(record) + row.offset;
  switch (row.type) {
    case DevPropString: {
      size_t n = strnlen(value.str, sizeof value.str - 1);
      std::memcpy(at, value.str, n);
      at[n] = 0;
      break;
    }
    case DevPropDouble: std::memcpy(at, &value.dbl, 8); break;
    case DevPropInt: std::memcpy(at, &value.i, 4); break;
    case DevPropBool: std::memcpy(at, &value.b, 1); break;
  }
}

void GetValue(const void* record, const DevPropertyProps& row, DevPropertyStruct& value) {
  const auto* at = static_cast<const char*>(record) + row.offset;
  switch (row.type) {
    case DevPropString: {
      size_t n = strnlen(at, 255);
      std::memcpy(value.str, at, n);
      value.str[n] = 0;
      value.str[254] = 0;
      break;
    }
    case DevPropDouble: std::memcpy(&value.dbl, at, 8); break;
    case DevPropInt: std::memcpy(&value.i, at, 4); break;
    case DevPropBool: std::memcpy(&value.b, at, 1); break;
  }
}

// Text that is too long is cut; the zeroed struct supplies the terminator.
DevPropertyStruct PropString(const std::string& text) {
  DevPropertyStruct v{};
  std::memcpy(v.str, text.data(), std::min(text.size(), sizeof v.str - 1));
  return v;
}
DevPropertyStruct PropDouble(double d) {
  DevPropertyStruct v{};
  v.dbl = d;
  return v;
}
DevPropertyStruct PropInt(int i) {
  DevPropertyStruct v{};
  v.i = i;
  return v;
}
DevPropertyStruct PropBool(bool b) {
  DevPropertyStruct v{};
  v.b = b;
  return v;
}

DevProperty::DevProperty() { std::memset(&value, 0, sizeof value); }
DevProperty::DevProperty(std::string n, const DevPropertyStruct& v) : name(std::move(n)), value(v) {}

// Looks up each property's position in the device by name and keeps it, so properties added later
// need another SetDev. Without a device the positions become -1.
void IODeviceStruct::SetDev(BaseEventDevice* d) {
  device = d;
  for (auto& p : properties) p.index = d ? d->GetPropertyPos(p.name) : -1;
}

// Only drops the pointer; the device itself is not deleted.
void IODeviceStruct::Clear() {
  device = nullptr;
  properties.clear();
  key = -1;
  follows.clear();
}

// The argument counts within this entry's own list; the kept index translates it to the device's
// position.
bool IODeviceStruct::SetProperty(unsigned i) {
  if (!device || i >= properties.size()) return false;
  return device->SetProperty(properties[i].index, properties[i].value);
}

bool IODeviceStruct::GetProperty(unsigned i) {
  if (!device || i >= properties.size()) return false;
  return device->GetProperty(properties[i].index, properties[i].value);
}

void IODeviceStruct::ClearError() {
  if (device) device->ClearError();
}

double IODeviceStruct::GetStartTime() const {
  return device && device->CanRun() ? startTime : kNotScheduled;
}

// Several entries may share a key, and all of them are updated.
void EventStruct::SetDev(int key, BaseEventDevice* device) {
  for (auto& d : devices)
    if (d.key == key) d.SetDev(device);
}

// Matches the exact class only; a device of a derived class does not count.
bool EventStruct::HasDevice(const DeviceClass* cls) const {
  for (const auto& d : devices)
    if (d.device && d.device->GetRuntimeClass() == cls) return true;
  return false;
}
