// What the National Instruments channel devices (NI-DAQ and NI-DAQmx) share:
// the acquisition properties, the strain-gauge bridge settings and the
// conversion of a bridge voltage to strain, and the sizing of a continuous
// sample buffer.
#pragma once

#include "devices/device.h"
#include "devices/records.h"

#include <string>
#include <vector>

// The two named properties of a channel device.
struct NIAcqProps {
  int32_t points = 1;  // samples per channel per run step; 0 = continuous
  double rate = 0.0;   // samples per second per channel; 0 = no timing
};

// The property rows of NIAcqProps: index 1 "Number of Points", index 2
// "Sample Rate".
extern const DevPropertyProps kNIAcqPropRows[2];

enum NIChannelKind { NIKindVoltage = 0, NIKindStrain = 1, NIKindTemperature = 2 };
// "Strain" gives the strain kind, "Temperature" the temperature kind, any
// other capability name voltage.
int NIKindOf(const std::string& capability);

enum NIBridgeTypes {
  NIBridgeQuarter2Wire = 0,
  NIBridgeQuarter3Wire = 1,
  NIBridgeHalf = 2,
  NIBridgeHalfTransverse = 3,
  NIBridgeFull = 4,
  NIBridgeFullTransverse = 5,
  NIBridgeFullHalfTransverse = 6,
};
// The bridge names, by bridge type.
extern const char* const kNIBridgeNames[7];

struct NIStrainSettings {
  int32_t bridgeType = NIBridgeQuarter2Wire;
  double gaugeResistance = 120.0;  // ohm
  double gaugeFactor = 1.0;
  double poissonRatio = 1.0;
  double leadResistance = 0.0;  // ohm
  double excitation = 2.5;      // V
};

// Strain from the bridge output voltage v (V). The voltage comes back
// unchanged when the gauge factor or the excitation is 0, when the bridge's
// condition fails, or for an unknown bridge type.
double StrainFromVolts(double v, const NIStrainSettings& s);

// Samples per channel of a continuous buffer spanning span seconds at rate
// samples per second: rounded half away from zero, at least 4, even.
long ContinuousBufferSize(double span, double rate);


// The strain part of a channel's settings block: bridge type (i32), gauge
// resistance, gauge factor, lead resistance, Poisson's ratio and
// excitation (f64 each); the bridge type is limited to 0..6 on reading.
void SerializeStrainSettings(platform::Archive& ar, NIStrainSettings& s);
// The strain values of a channel's registry key.
void ReadStrainINI(const platform::RegKey& channel, NIStrainSettings& s);
void WriteStrainINI(platform::RegKey& channel, const NIStrainSettings& s);

// The channels of one board that a channel device at `index` of an event
// leads: every entry from the first on whose device is of class cls, on the
// same board (sameBoard) and timed as entry index. Empty when another entry
// leads, so that the device has no group; else the members in event order,
// the leader first.
std::vector<int> NIGroupMembers(const EventStruct& step, int index, const DeviceClass& cls,
                                bool (*sameBoard)(const BaseEventDevice& a, const BaseEventDevice& b));

// What the NI channel devices share: the two acquisition properties after
// the base's "Key Name", matched exactly.
class NIChannelDevice : public BaseEventDevice {
 public:
  using BaseEventDevice::BaseEventDevice;

  bool SetProperty(int index, const DevPropertyStruct& value) override;
  bool GetProperty(int index, DevPropertyStruct& value) override;
  int GetPropertyType(int index) override;
  int GetPropertyPos(const std::string& name) override;
  bool Abort() override { return true; }
  bool FailSafe() override { return true; }
  // The page of the channel's kind, from the window part of the library.
  wxWindow* CreateEditPage(wxWindow* parent, const char*, const IODevInfoStruct&) override {
    return CreateBuiltInPage(parent, *this);
  }

  NIAcqProps& AcqProps() { return props_; }

 protected:
  NIAcqProps props_;
};
