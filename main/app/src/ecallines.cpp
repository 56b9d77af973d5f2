// The energy calibration's settings and line computations.
#include "velrixeds/ui/ecallines.h"

#include <cmath>

#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "velrix/context.h"
#include "velrixeds/spectrum.h"

namespace velrixeds {

namespace {
// The names the settings are stored under. Reading and writing share them, so a changed text no
// longer finds the values saved before.
constexpr const char* kUpperElement = "Cal Element Upper";
constexpr const char* kLowerElement = "Cal Element Lower";
constexpr const char* kUpperEnergy = "Cal Energy Upper";
constexpr const char* kLowerEnergy = "Cal Energy Lower";
constexpr const char* kOverlap = "E Calibration Overlap";
}  // namespace

void ECalSettings::ReadINI(const platform::RegKey& key) {
  upperElement = GetKeyString(key, kUpperElement, upperElement);
  lowerElement = GetKeyString(key, kLowerElement, lowerElement);
  upperEnergy = GetKeyDouble(key, kUpperEnergy, upperEnergy);
  lowerEnergy = GetKeyDouble(key, kLowerEnergy, lowerEnergy);
  overlap = GetKeyDouble(key, kOverlap, overlap);
}

void ECalSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyString(key, kUpperElement, std::string_view(upperElement));
  WriteKeyString(key, kLowerElement, std::string_view(lowerElement));
  WriteKeyDouble(key, kUpperEnergy, upperEnergy);
  WriteKeyDouble(key, kLowerEnergy, lowerEnergy);
  WriteKeyDouble(key, kOverlap, overlap);
}

void ECalSettings::ReadINI() {
  // A key that is not open leaves all fields at the values they already have.
  const platform::RegKey key = velrix::GetOperatorKey();
  if (key.IsOpen()) ReadINI(key);
}

void ECalSettings::WriteINI() const {
  platform::RegKey key = velrix::GetOperatorKey();
  if (key.IsWritable()) WriteINI(key);
}

std::string CalLineStruct::Label() const {
  // CalibrationLines stored the shell and the band as plain ints; they are cast back to their
  // enums here.
  return atomdata::GetLineString(static_cast<atomdata::ShellTypes>(series), static_cast<atomdata::BandTypes>(band),
                                 bandIndex);
}

// Lines are gathered edge by edge, so the result is not sorted by energy. It is empty when no line
// qualifies.
std::vector<CalLineStruct> CalibrationLines(const atomdata::Element& element, double loKeV, double hiKeV,
                                            double overlapKeV) {
  std::vector<CalLineStruct> lines;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    if (edge.jump == 0.0) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const atomdata::Line& line = edge.GetLine(l);
      // The overlap widens the range at both ends: for 1 to 10 keV and an overlap of 0.1, a line
      // at 10.05 is kept and one at 10.2 is dropped.
      if (line.energy < loKeV - overlapKeV || line.energy > hiKeV + overlapKeV) continue;
      const double g = edge.GetLineI(l);
      // Just an exact zero is dropped. Negative intensities stay in the list and reach the sums in
      // ProposedEnergy.
      if (g == 0.0) continue;
      lines.push_back({line.energy, g, static_cast<int>(edge.shell), static_cast<int>(line.band), line.bandIndex});
    }
  }
  return lines;
}

// Gives positions in the list, in ascending order, with both window ends included. They hold only
// as long as the list is not changed.
std::vector<int> LinesWithin(const std::vector<CalLineStruct>& lines, double energyKeV, double overlapKeV) {
  std::vector<int> within;
  for (size_t j = 0; j < lines.size(); ++j)
    if (lines[j].energy >= energyKeV - overlapKeV && lines[j].energy <= energyKeV + overlapKeV)
      within.push_back(static_cast<int>(j));
  return within;
}

// The intensity-weighted mean of the lines around line s. Lines at 6.40 and 6.39 with intensities
// 100 and 50 give (640 + 319.5) / 150, about 6.397. An index outside the list gives 0.
double ProposedEnergy(const std::vector<CalLineStruct>& lines, int s, double overlapKeV) {
  if (s < 0 || static_cast<size_t>(s) >= lines.size()) return 0.0;
  double sumG = 0.0, sumEG = 0.0;
  for (int j : LinesWithin(lines, lines[s].energy, overlapKeV)) {
    sumG += lines[j].intensity;
    sumEG += lines[j].energy * lines[j].intensity;
  }
  // Intensities that cancel (edges with a jump ratio below 1 give negative
  // ones) would give no mean: the line's own energy then.
  if (sumG == 0.0 || !std::isfinite(sumEG / sumG)) return lines[s].energy;
  return sumEG / sumG;
}

int NearestLine(const std::vector<CalLineStruct>& lines, double energyKeV) {
  int best = -1;
  double bestDistance = 0.0;
  for (size_t j = 0; j < lines.size(); ++j) {
    const double d = std::fabs(lines[j].energy - energyKeV);
    // The strict comparison keeps the earlier of two equally near lines. An empty list leaves -1,
    // which callers must test before indexing.
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(j);
      bestDistance = d;
    }
  }
  return best;
}

bool ParseEnergy(const std::string& text, double& energyKeV) {
  double v = 0.0;
  if (!platform::ParseDouble(text, v) || !std::isfinite(v)) return false;
  // The output is set only after both checks pass, so a failed parse leaves the caller's value
  // alone.
  energyKeV = v;
  return true;
}

}  // namespace velrixeds
