// What the National Instruments channel devices (NI-DAQ and NI-DAQmx) share:
// the acquisition properties, the strain-gauge bridge settings and the
// conversion of a bridge voltage to strain, and the sizing of a continuous
// sample buffer.
#pragma once

#include "devices/records.h"

#include <string>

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

