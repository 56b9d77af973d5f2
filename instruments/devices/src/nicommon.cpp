// Shared pieces of the National Instruments channel devices.
#include "devices/nicommon.h"

#include <cmath>
#include <cstddef>

const DevPropertyProps kNIAcqPropRows[2] = {
    {"Number of Points", DevPropInt, offsetof(NIAcqProps, points), 0},
    {"Sample Rate", DevPropDouble, offsetof(NIAcqProps, rate), 0},
};

const char* const kNIBridgeNames[7] = {"2-Wire Quarter",  "3-Wire Quarter",  "Half",
                                       "Half Transverse", "Full",            "Full Transverse",
                                       "Full Half Transverse"};

int NIKindOf(const std::string& capability) {
  if (capability == "Strain") return NIKindStrain;
  if (capability == "Temperature") return NIKindTemperature;
  return NIKindVoltage;
}

double StrainFromVolts(double v, const NIStrainSettings& s) {
  const double gf = s.gaugeFactor;
  if (gf == 0 || s.excitation == 0) return v;
  const double vr = v / s.excitation;
  const bool gauge = s.gaugeResistance != 0;
  const double r = gauge ? s.leadResistance / s.gaugeResistance : 0;
  const double nu = s.poissonRatio;
  switch (s.bridgeType) {
    case NIBridgeQuarter2Wire:
      if (!gauge || vr == 0) return v;
      return -4 * vr * (1 + r + r / (4 * vr)) / (gf * (1 + 2 * vr));
    case NIBridgeQuarter3Wire:
      if (!gauge) return v;
      return -4 * vr * (1 + r) / (gf * (1 + 2 * vr));
    case NIBridgeHalf:
      if (!gauge) return v;
      return -2 * vr * (1 + r) / gf;
    case NIBridgeHalfTransverse:
      if (!gauge) return v;
      return -4 * vr * (1 + r) / (gf * ((1 + nu) - 2 * vr * (nu - 1)));
    case NIBridgeFull: return -vr / gf;
    case NIBridgeFullTransverse:
      if (!gauge) return v;
      return -2 * vr / (gf * ((nu + 1) - vr * (nu - 1)));
    case NIBridgeFullHalfTransverse:
      if (!gauge) return v;
      return -2 * vr / (gf * (nu + 1));
    default: return v;
  }
}

long ContinuousBufferSize(double span, double rate) {
  double x = span * rate;
  long n = static_cast<long>(x < 0 ? x - 0.5 : x + 0.5);
  if (n <= 4) n = 4;
  if (n % 2) ++n;
  return n;
}
