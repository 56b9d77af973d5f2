/*
 * Holds the beam geometry and filters of a measurement, compares two such records, derives the
 * Compton shift from the angles, and moves the record to and from the registry and an archive. The
 * registry form finds each value by name, so its order is free. The archive form is positional, so
 * the reading and storing branches must keep the same field order and a version number tells which
 * trailing fields exist.
 */
#include "velrix/optics.h"

#include <cmath>

#include "kolmmfc/reghelpers.h"

namespace velrix {

bool OpticsStruct::operator!=(const OpticsStruct& o) const {
  return sourceFilter != o.sourceFilter || sourceMonochromator != o.sourceMonochromator ||
         receivingSlit != o.receivingSlit || sampleIncident != o.sampleIncident ||
         sampleTakeoff != o.sampleTakeoff || detectorRotation != o.detectorRotation ||
         sampleSpotSize != o.sampleSpotSize || detectorFilter != o.detectorFilter;
}

// The angles are stored in degrees; incidence and takeoff are turned into their complements before
// use. With both at 45 and no rotation, cosTheta is 0.5 - 0.5 = 0 and the shift is 0.0243; at a
// rotation of 180 cosTheta is -1 and the shift doubles to 0.0486.
double OpticsStruct::GetComptonWavelengthShift() const {
  constexpr double kDeg = 0.017453292519943295;
  const double a = (90.0 - sampleIncident) * kDeg;
  const double b = (90.0 - sampleTakeoff) * kDeg;
  const double r = detectorRotation * kDeg;
  const double cosTheta = std::cos(r) * std::cos(b) * std::cos(a) - std::sin(b) * std::sin(a);
  return 0.0243 * (1.0 - cosTheta);
}

void OpticsStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Optics");
  if (!sub.IsOpen()) return;
  // The current member is passed as the fallback, so set the defaults before the call.
  sourceMonochromator = GetKeyString(sub, "Source Monochromator", sourceMonochromator);
  sourceFilter = GetKeyString(sub, "Source Filter", sourceFilter);
  detectorFilter = GetKeyString(sub, "Detector Filter", detectorFilter);
  receivingSlit = GetKeyDouble(sub, "Receiving Slit", receivingSlit);
  sampleIncident = GetKeyDouble(sub, "Sample Incident", sampleIncident);
  sampleTakeoff = GetKeyDouble(sub, "Sample Takeoff", sampleTakeoff);
  sampleSpotSize = GetKeyDouble(sub, "Sample Spot Size", sampleSpotSize);
  detectorRotation = GetKeyDouble(sub, "Detector Rotation", detectorRotation);
}

void OpticsStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Optics");
  if (!sub.IsOpen()) return;
  WriteKeyString(sub, "Source Monochromator", sourceMonochromator);
  WriteKeyString(sub, "Source Filter", sourceFilter);
  WriteKeyString(sub, "Detector Filter", detectorFilter);
  WriteKeyDouble(sub, "Receiving Slit", receivingSlit);
  WriteKeyDouble(sub, "Sample Incident", sampleIncident);
  WriteKeyDouble(sub, "Sample Takeoff", sampleTakeoff);
  WriteKeyDouble(sub, "Sample Spot Size", sampleSpotSize);
  WriteKeyDouble(sub, "Detector Rotation", detectorRotation);
}

void OpticsStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{3} << sourceFilter << sourceMonochromator << receivingSlit << detectorFilter
       << sampleIncident << sampleTakeoff << sampleSpotSize << detectorRotation;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 3) platform::Archive::ThrowBadIndex("OpticsStructSerialize");
  ar >> sourceFilter >> sourceMonochromator >> receivingSlit >> detectorFilter >> sampleIncident >>
      sampleTakeoff;
  // Version 1 ends before these two fields and version 2 before the rotation, so both get defaults
  // first and are then overwritten if stored.
  sampleSpotSize = 0.001;
  detectorRotation = 0.0;
  if (version >= 2) ar >> sampleSpotSize;
  if (version >= 3) ar >> detectorRotation;
}

}  // namespace velrix
