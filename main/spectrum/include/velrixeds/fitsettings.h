// Settings of the profile fit and of the overlap list, with their registry
// and archive forms. Line thicknesses are in twentieths of a point.
#pragma once

#include "platform/archive.h"
#include "platform/registry.h"
#include "velrixeds/profiles.h"

namespace velrixeds {

// Thickness in twentieths of a point shown in points, and back (rounded
// half away from zero).
double ThicknessToPoints(int twentieths);
int PointsToThickness(double points);

struct FittedPksSettings {
  int fitLineColour = 255;        // COLORREF
  int fitLineThickness = 15;
  double maxChiSquared = 1e-5;    // relative chi-square change of convergence
  double peakFitWidth = 1.0;      // keV, half added on each side of a peak
  bool plotTotalPeaks = true;
  int profile = Gaussian;         // ProfileTypes 0..3
  bool fitEnergy = true;
  bool fitIntensity = true;
  bool fitWidth = true;
  bool fitBackground = true;
  bool fitSlope = true;
  bool holdConstantPeakWidth = false;
  // keV; above 0, a marked peak that carries an element's line keeps its
  // energy within this of the line's (the uncertainty of the energy
  // calibration), and a line the data do not show is a peak of height 0.
  // Set by callers that fit known lines; not stored.
  double knownLineTolerance = 0.0;

  void Default() { *this = FittedPksSettings(); }
  bool operator==(const FittedPksSettings&) const = default;
  int operator!=(const FittedPksSettings& o) const { return !(*this == o); }

  void ReadRegistry(const platform::RegKey& key);
  void WriteRegistry(platform::RegKey& key) const;
  // Version 2 written; version 1 (one more int after the fit width) read.
  void Serialize(platform::Archive& ar);
};

struct OverlapSettings {
  int markerLineColour = 0xFFFF00;  // COLORREF
  int markerLineThickness = 15;
  double tolerance = 0.1;           // keV

  void Default() { *this = OverlapSettings(); }
  bool operator==(const OverlapSettings&) const = default;
  int operator!=(const OverlapSettings& o) const { return !(*this == o); }

  // "Overlap Line Colour" holds the thickness and "Overlap Line Thickness"
  // the colour: the stored pairing, kept for existing settings.
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
  // Version 1.
  void Serialize(platform::Archive& ar);
};

}  // namespace velrixeds
