// The records that travel between the acquisition engine, the devices and
// the acquisition module: sample points, the ring that hands them to the
// user interface, the named-property model and the description of one
// acquisition step.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

class BaseEventDevice;
struct DeviceClass;

// One sample point: a time stamp (s) and its values. For a multichannel
// analyser: real time (s), live time (s), energy range (keV), then the
// counts of every channel.
class DataPt : public std::vector<double> {
 public:
  double time = -1.0;  // -1: no valid point
  void SetPtsPerPt(unsigned n) {
    if (n == 0) {
      clear();
      shrink_to_fit();
    } else {
      resize(n, 0.0);
    }
  }
  // The time is not exactly -1 (compared bit for bit).
  bool IsValid() const;
};

// A ring of points between one producer (the acquisition thread) and one
// consumer (the user-interface thread). It holds at most 2^n - 1 points.
class CircBuffer {
 public:
  CircBuffer() = default;
  explicit CircBuffer(unsigned n);
  CircBuffer(const CircBuffer&) = delete;
  CircBuffer& operator=(const CircBuffer&) = delete;

  bool IsAllocated() const { return !slots_.empty(); }
  // Producer: false when the ring is full (the point is dropped) or the
  // copy failed.
  bool SetNextPt(const DataPt& point);
  // Consumer: false when the ring is empty; the target is then unchanged.
  bool GetLastPt(DataPt& point);
  bool HasData();
  // Sets the values per point of every slot and of the last and current
  // point; only while no producer runs.
  void SetPtsPerPt(unsigned n);
  DataPt& GetLastData() { return last_; }
  DataPt& GetCurrentData() { return current_; }

 private:
  std::vector<DataPt> slots_;
  unsigned mask_ = 0;
  int read_ = 0;
  int write_ = 0;
  DataPt last_;
  DataPt current_;
  std::mutex lock_;
};

// One property value: a string (at most 255 characters and the
// terminator), a double, an int or a one-byte bool.
union DevPropertyStruct {
  char str[256];
  double dbl;
  int32_t i;
  bool b;
};

enum DevPropTypes { DevPropString = 0, DevPropDouble = 1, DevPropInt = 2, DevPropBool = 3 };

// One row of a device class's property table. A property's index is its
// row number plus 1; index 0 is always "Key Name".
struct DevPropertyProps {
  const char* name;
  DevPropTypes type;
  size_t offset;  // byte offset within the class's record
  int selector;   // which record, or which choice, as the class says
};

// Copies a value into (or out of) a record at the row's offset, by the
// row's type. A string read back keeps at most 254 characters.
void SetValue(const DevPropertyProps& row, const DevPropertyStruct& value, void* record);
void GetValue(const void* record, const DevPropertyProps& row, DevPropertyStruct& value);

// Helpers to fill a property value.
DevPropertyStruct PropString(const std::string& text);
DevPropertyStruct PropDouble(double v);
DevPropertyStruct PropInt(int v);
DevPropertyStruct PropBool(bool v);

// One property setting of a device in a step.
struct DevProperty {
  DevProperty();
  DevProperty(std::string name, const DevPropertyStruct& value);
  std::string name;
  int index = -1;  // resolved by IODeviceStruct::SetDev
  DevPropertyStruct value;
};

class IODeviceStruct;
using SampleCallback = bool (*)(unsigned sampleIndex, IODeviceStruct* device, double* values, int valueCount,
                                void* user);

// One device's part in a step.
class IODeviceStruct {
 public:
  void SetAcqProps(double rate, unsigned points) {
    this->rate = rate;
    this->points = points;
  }
  // Attaches the device and resolves every property's index by name.
  void SetDev(BaseEventDevice* device);
  BaseEventDevice* GetDev() const { return device; }
  void Clear();
  bool SetProperty(unsigned i);
  bool GetProperty(unsigned i);
  void ClearError();
  // The start time when a device is attached and can run, else no schedule
  // (the largest finite double).
  double GetStartTime() const;
  bool IsSame(const IODeviceStruct& other) const {
    return startTime == other.startTime && points == other.points && rate == other.rate;
  }

  BaseEventDevice* device = nullptr;  // not owned
  std::vector<DevProperty> properties;
  int key = -1;
  double startTime = 0;  // s after the step's start
  unsigned points = 0;   // 0: no limit
  double rate = 0;       // points per second; 0: not rescheduled
  SampleCallback callback = nullptr;
  void* callbackUser = nullptr;
  std::vector<unsigned> follows;
};

// One acquisition step.
class EventStruct {
 public:
  void SetDev(int key, BaseEventDevice* device);
  // True when an attached device's class is exactly cls.
  bool HasDevice(const DeviceClass* cls) const;

  bool readBack = false;
  std::vector<IODeviceStruct> devices;
};

inline constexpr double kNotScheduled = std::numeric_limits<double>::max();
