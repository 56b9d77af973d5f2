/*
 * Keeps the peak fit and overlap settings in two stores, named registry values and a versioned
 * binary archive. A registry read handles each value separately and passes the current member as
 * its default. An archive read is strict: an unknown version is rejected, and the fields are
 * collected in a local object that replaces the live one at the end, so an exception midway
 * changes nothing. The archive has no field names, so the order of reads must mirror the order of
 * writes.
 */
#include "velrixeds/fitsettings.h"

#include <algorithm>
#include <cmath>

#include "archivecheck.h"
#include "kolmmfc/reghelpers.h"

namespace velrixeds {

using detail::ReadInt;
using platform::Archive;

// One unit is a twentieth of a point, so 30 gives 1.5 points.
double ThicknessToPoints(int twentieths) { return twentieths * 0.05; }

// Rounds to the nearest twentieth: 1.52 points (30.4) gives 30 and 1.53 points (30.6) gives 31. A
// result of ThicknessToPoints converts back to the same integer.
int PointsToThickness(double points) { return static_cast<int>(std::lround(points * 20.0)); }

void FittedPksSettings::ReadRegistry(const platform::RegKey& key) {
  fitLineColour = GetKeyInt(key, "Fit Line Colour", fitLineColour);
  fitLineThickness = GetKeyInt(key, "Fit Line Thickness", fitLineThickness);
  maxChiSquared = GetKeyDouble(key, "Maximum Chi Squared", maxChiSquared);
  peakFitWidth = GetKeyDouble(key, "Peak Fit Width", peakFitWidth);
  plotTotalPeaks = GetKeyInt(key, "Plot Total Peaks", plotTotalPeaks) != 0;
  // Limits the profile to the types for which MarkedPk::GetArea and GetFWHM have factors. A stored
  // 7 becomes 3.
  profile = std::clamp(GetKeyInt(key, "Peak Profile", profile), 0, 3);
  fitEnergy = GetKeyInt(key, "Fit Energy", fitEnergy) != 0;
  fitIntensity = GetKeyInt(key, "Fit Intensity", fitIntensity) != 0;
  fitWidth = GetKeyInt(key, "Fit Width", fitWidth) != 0;
  fitBackground = GetKeyInt(key, "Fit Background", fitBackground) != 0;
  fitSlope = GetKeyInt(key, "Fit Slope", fitSlope) != 0;
  holdConstantPeakWidth = GetKeyInt(key, "Hold Constant Peak Width", holdConstantPeakWidth) != 0;
}

void FittedPksSettings::WriteRegistry(platform::RegKey& key) const {
  WriteKeyInt(key, "Fit Line Colour", fitLineColour);
  WriteKeyInt(key, "Fit Line Thickness", fitLineThickness);
  WriteKeyDouble(key, "Maximum Chi Squared", maxChiSquared);
  WriteKeyDouble(key, "Peak Fit Width", peakFitWidth);
  WriteKeyInt(key, "Plot Total Peaks", plotTotalPeaks);
  WriteKeyInt(key, "Peak Profile", profile);
  WriteKeyInt(key, "Fit Energy", fitEnergy);
  WriteKeyInt(key, "Fit Intensity", fitIntensity);
  WriteKeyInt(key, "Fit Width", fitWidth);
  WriteKeyInt(key, "Fit Background", fitBackground);
  WriteKeyInt(key, "Fit Slope", fitSlope);
  WriteKeyInt(key, "Hold Constant Peak Width", holdConstantPeakWidth);
}

// Writes version 2 and reads versions 1 and 2.
void FittedPksSettings::Serialize(Archive& ar) {
  // The order of this list is the stored order of the flags, so the list used for reading must
  // name the same members in the same sequence.
  bool* flags[] = {&fitEnergy, &fitIntensity, &fitWidth, &fitBackground, &fitSlope, &holdConstantPeakWidth};
  if (ar.IsStoring()) {
    ar << int32_t{2} << int32_t(fitLineColour) << int32_t(fitLineThickness) << maxChiSquared
       << peakFitWidth << int32_t(plotTotalPeaks) << int32_t(profile);
    for (bool* f : flags) ar << int32_t(*f ? 1 : 0);
    return;
  }
  const int32_t version = ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex("FittedPksSettingsSerialize");
  FittedPksSettings s;
  s.fitLineColour = ReadInt(ar);
  s.fitLineThickness = ReadInt(ar);
  ar >> s.maxChiSquared >> s.peakFitWidth;
  // The value is dropped but must be consumed, or plotTotalPeaks would take it and each later
  // field would be read one int too early.
  if (version == 1) ReadInt(ar);  // an int the older form kept here
  s.plotTotalPeaks = ReadInt(ar) != 0;
  s.profile = ReadInt(ar);
  bool* read[] = {&s.fitEnergy, &s.fitIntensity, &s.fitWidth, &s.fitBackground, &s.fitSlope, &s.holdConstantPeakWidth};
  for (bool* f : read) *f = ReadInt(ar) != 0;
  *this = s;
}

void OverlapSettings::ReadINI(const platform::RegKey& key) {
  tolerance = GetKeyDouble(key, "Tolerance", tolerance);
  markerLineThickness = GetKeyInt(key, "Overlap Line Colour", markerLineThickness);
  markerLineColour = GetKeyInt(key, "Overlap Line Thickness", markerLineColour);
}

void OverlapSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyDouble(key, "Tolerance", tolerance);
  WriteKeyInt(key, "Overlap Line Colour", markerLineThickness);
  WriteKeyInt(key, "Overlap Line Thickness", markerLineColour);
}

void OverlapSettings::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << int32_t(markerLineColour) << int32_t(markerLineThickness) << tolerance;
    return;
  }
  // One layout is known here: colour, thickness, then tolerance.
  if (ReadInt(ar) != 1) Archive::ThrowBadIndex("OverlapSettingsSerialize");
  OverlapSettings s;
  s.markerLineColour = ReadInt(ar);
  s.markerLineThickness = ReadInt(ar);
  ar >> s.tolerance;
  *this = s;
}

}  // namespace velrixeds
