// Shared pieces of the National Instruments channel devices.
#include "devices/nicommon.h"

#include "devices/devhelpers.h"
#include "platform/archive.h"

#include <algorithm>

#include <cmath>
#include <cstddef>

// Row i describes property i + 1, since index 0 belongs to the base class. The property methods
// apply a row to props_, so each offset must be that of a NIAcqProps field and the type beside it
// must be that field's type.
const DevPropertyProps kNIAcqPropRows[2] = {
    {"Number of Points", DevPropInt, offsetof(NIAcqProps, points), 0},
    {"Sample Rate", DevPropDouble, offsetof(NIAcqProps, rate), 0},
};

// These seven names go with codes 0 to 6, the range to which SerializeStrainSettings clamps a
// loaded bridge type. A further bridge needs a name here, a case in StrainFromVolts and a wider
// clamp.
const char* const kNIBridgeNames[7] = {"2-Wire Quarter",  "3-Wire Quarter",  "Half",
                                       "Half Transverse", "Full",            "Full Transverse",
                                       "Full Half Transverse"};

// The match is exact and case-sensitive; any other text, the empty string included, counts as
// voltage.
int NIKindOf(const std::string& capability) {
  if (capability == "Strain") return NIKindStrain;
  if (capability == "Temperature") return NIKindTemperature;
  return NIKindVoltage;
}

double StrainFromVolts(double v, const NIStrainSettings& s) {
  const double gf = s.gaugeFactor;
  // Both values are divisors below. With either at zero the reading comes back as plain volts
  // instead of infinity.
  if (gf == 0 || s.excitation == 0) return v;
  // The formulas work on the ratio of bridge output to excitation. For a full bridge, 0.01 V at 5
  // V excitation gives vr = 0.002, and a gauge factor of 2 then gives a strain of -0.001.
  const double vr = v / s.excitation;
  const bool gauge = s.gaugeResistance != 0;
  const double r = gauge ? s.leadResistance / s.gaugeResistance : 0;
  const double nu = s.poissonRatio;
  switch (s.bridgeType) {
    case NIBridgeQuarter2Wire:
      // The lead term divides by 4 * vr, so a zero ratio has to leave here as well as a missing
      // gauge resistance.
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

void SerializeStrainSettings(platform::Archive& ar, NIStrainSettings& s) {
  if (ar.IsStoring()) {
    ar << s.bridgeType << s.gaugeResistance << s.gaugeFactor << s.leadResistance << s.poissonRatio << s.excitation;
    return;
  }
  // The fields must be read in the order in which they are stored, as nothing in the stream names
  // them.
  ar >> s.bridgeType >> s.gaugeResistance >> s.gaugeFactor >> s.leadResistance >> s.poissonRatio >> s.excitation;
  s.bridgeType = std::clamp(s.bridgeType, 0, 6);
}

void ReadStrainINI(const platform::RegKey& channel, NIStrainSettings& s) {
  s.bridgeType = GetDevKeyInt(channel, "Bridge Type", s.bridgeType);
  s.gaugeResistance = GetDevKeyDouble(channel, "Gauge Resistance", s.gaugeResistance);
  s.gaugeFactor = GetDevKeyDouble(channel, "Gauge Factor", s.gaugeFactor);
  s.leadResistance = GetDevKeyDouble(channel, "Lead Resistance", s.leadResistance);
  s.poissonRatio = GetDevKeyDouble(channel, "Poissons Ratio", s.poissonRatio);
  s.excitation = GetDevKeyDouble(channel, "Excitation", s.excitation);
}

void WriteStrainINI(platform::RegKey& channel, const NIStrainSettings& s) {
  WriteDevKeyInt(channel, "Bridge Type", s.bridgeType);
  WriteDevKeyDouble(channel, "Gauge Resistance", s.gaugeResistance);
  WriteDevKeyDouble(channel, "Gauge Factor", s.gaugeFactor);
  WriteDevKeyDouble(channel, "Lead Resistance", s.leadResistance);
  WriteDevKeyDouble(channel, "Poissons Ratio", s.poissonRatio);
  WriteDevKeyDouble(channel, "Excitation", s.excitation);
}

// Gives the whole group to its first member and an empty list to the others, so one device drives
// the shared scan. With devices 0 and 2 alike and 1 on another board, index 0 gets {0, 2}, index 1
// gets {1} and index 2 gets nothing. A bad index or null device also gives an empty list.
std::vector<int> NIGroupMembers(const EventStruct& step, int index, const DeviceClass& cls,
                                bool (*sameBoard)(const BaseEventDevice& a, const BaseEventDevice& b)) {
  const auto& devs = step.devices;
  std::vector<int> members;
  if (index < 0 || index >= static_cast<int>(devs.size()) || !devs[index].device) return members;
  const BaseEventDevice& self = *devs[index].device;
  auto same = [&](size_t j) {
    // Compares class records by address, so a derived class does not join the group. This test
    // comes before sameBoard, whose callback may cast to the concrete class.
    const BaseEventDevice* d = devs[j].device;
    return d && d->GetRuntimeClass() == &cls && sameBoard(*d, self) && devs[j].IsSame(devs[index]);
  };
  size_t leader = 0;
  while (leader < devs.size() && !same(leader)) ++leader;
  if (static_cast<int>(leader) != index) return members;
  for (size_t j = index; j < devs.size(); ++j)
    if (same(j)) members.push_back(static_cast<int>(j));
  return members;
}

bool NIChannelDevice::SetProperty(int index, const DevPropertyStruct& value) {
  if (index < 0 || index > 2) {
    error_ = "Unknown NI Board property";
    return false;
  }
  if (index == 0) return BaseEventDevice::SetProperty(index, value);
  SetValue(kNIAcqPropRows[index - 1], value, &props_);
  return true;
}

bool NIChannelDevice::GetProperty(int index, DevPropertyStruct& value) {
  if (index < 0 || index > 2) return false;
  if (index == 0) return BaseEventDevice::GetProperty(index, value);
  GetValue(&props_, kNIAcqPropRows[index - 1], value);
  return true;
}

int NIChannelDevice::GetPropertyType(int index) {
  if (index == 0) return BaseEventDevice::GetPropertyType(index);
  if (index == 1 || index == 2) return kNIAcqPropRows[index - 1].type;
  return DevPropDouble;
}

int NIChannelDevice::GetPropertyPos(const std::string& name) {
  int pos = BaseEventDevice::GetPropertyPos(name);
  // Base names win over the rows here. A row's position is shifted by one to match the indices
  // that SetProperty and GetProperty take.
  if (pos >= 0) return pos;
  for (int i = 0; i < 2; ++i)
    if (name == kNIAcqPropRows[i].name) return i + 1;
  return -1;
}
