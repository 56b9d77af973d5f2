/*
 * Models an X-ray source as a continuum curve and a list of lines, together with voltage, current
 * and spectrum name. Points read from the registry or an archive are sorted by energy on the way
 * in, and the intensity functions rely on that order when they interpolate. The record also
 * exchanges its contents with SourceDistribution, which orders the fields of a continuum point
 * differently.
 */
#include "velrix/source.h"

#include <algorithm>

#include "recordutil.h"
#include "velrix/sourcedist.h"

namespace velrix {

using detail::DoublePair;

namespace {
double Energy(const SourcePoint& p) { return p.energy; }
double Intensity(const SourcePoint& p) { return p.intensity; }

std::vector<SourcePoint> ToPoints(const std::vector<DoublePair>& pairs) {
  std::vector<SourcePoint> out;
  for (const DoublePair& p : pairs) out.push_back({p.first, p.second});
  detail::SortByEnergy(out, Energy);
  return out;
}

DoublePair ToPair(const SourcePoint& p) { return {p.energy, p.intensity}; }

void ReadPoints(platform::Archive& ar, std::vector<SourcePoint>& points) {
  // Each point takes two doubles, 16 bytes, which bounds the count by the data left in the
  // archive.
  points.resize(detail::ReadInt32Count(ar, 16));
  for (SourcePoint& p : points) {
    p.energy = detail::ReadEnergy(ar);
    ar >> p.intensity;
  }
  // Sorting waits until all points are in, because the stored order is not relied on.
  detail::SortByEnergy(points, Energy);
}

void WritePoints(platform::Archive& ar, const std::vector<SourcePoint>& points) {
  ar << static_cast<int32_t>(points.size());
  for (const SourcePoint& p : points) ar << p.energy << p.intensity;
}
}  // namespace

void SourceStruct::Default() {
  spectrumName.clear();
  type = 0;
  continuum.clear();
  lines.clear();
  voltage = 10.0;
  current = 20.0;
}

bool SourceStruct::operator!=(const SourceStruct& o) const {
  return spectrumName != o.spectrumName || type != o.type || voltage != o.voltage ||
         current != o.current || continuum != o.continuum || lines != o.lines;
}

// Interpolation needs two points, so an empty curve gives 0 and a single point counts as constant.
// Outside the curve the end segment is extended: with (10, 100) and (20, 200), energy 15 gives 150
// and energy 25 gives 250.
double SourceStruct::GetI(double energy) const {
  if (continuum.empty()) return 0.0;
  if (continuum.size() == 1) return continuum[0].intensity;
  return detail::Interpolate(continuum, energy, Energy, Intensity);
}

// A line's intensity is relative to the continuum beneath it, and the added 1 is the continuum
// itself: intensity 2 over a continuum of 50 gives 150. The index is not checked and must be below
// the number of lines.
double SourceStruct::GetLineI(unsigned i) const {
  return GetI(lines[i].energy) * (lines[i].intensity + 1.0);
}

double SourceStruct::GetWaveCont(double energy) const {
  // The energy enters squared, so at equal intensity twice the energy gives four times the result.
  return GetI(energy) * energy * energy * 0.0806575201038869;
}

void SourceStruct::SetSourceDistribution(SourceDistribution& target) const {
  target.description = spectrumName;
  target.energy = voltage;
  target.current = current;
  target.type = type;
  target.continuum.clear();
  // Intensity comes first here, while the lines below take energy first.
  for (const SourcePoint& p : continuum) target.AddContinuum({p.intensity, p.energy});
  target.lines.clear();
  for (const SourcePoint& p : lines) target.AddLine({p.energy, p.intensity, {}});
}

// Leaves the spectrum name and type alone, although SetSourceDistribution passes both on. Points
// keep the order they arrive in, so the continuum must already be sorted by energy for GetI to
// work.
void SourceStruct::TakeSourceDistribution(const SourceDistribution& source) {
  voltage = source.energy;
  current = source.current;
  continuum.clear();
  for (const SourceDataPt& p : source.continuum) continuum.push_back({p.energy, p.intensity});
  lines.clear();
  for (const CharLine& l : source.lines) lines.push_back({l.energy, l.intensity});
}

void SourceStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Source");
  if (!sub.IsOpen()) return;
  spectrumName = GetKeyString(sub, "Source Spectrum Name", spectrumName);
  type = std::clamp(GetKeyInt(sub, "Source Type", type), 0, 2);
  voltage = GetKeyDouble(sub, "Voltage", voltage);
  current = GetKeyDouble(sub, "Current", current);
  // Unlike the settings above, the curves do not fall back to their current contents: a missing or
  // malformed value leaves the list empty.
  continuum = ToPoints(detail::ReadPairs(sub, "Continuum"));
  lines = ToPoints(detail::ReadPairs(sub, "Lines"));
}

void SourceStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Source");
  if (!sub.IsOpen()) return;
  WriteKeyString(sub, "Source Spectrum Name", spectrumName);
  WriteKeyInt(sub, "Source Type", type);
  WriteKeyDouble(sub, "Voltage", voltage);
  WriteKeyDouble(sub, "Current", current);
  detail::WritePairs(sub, "Continuum", continuum, ToPair);
  detail::WritePairs(sub, "Lines", lines, ToPair);
}

void SourceStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{3} << spectrumName << type << voltage << current;
    WritePoints(ar, continuum);
    WritePoints(ar, lines);
    return;
  }
  int32_t version = 0;
  ar >> version;
  switch (version) {
    // Version 1 holds just two numbers, which are not used. The name is cleared and the function
    // returns, leaving the other fields as they were.
    case 1: {
      double discarded;
      ar >> discarded >> discarded;
      spectrumName.clear();
      return;
    }
    // Version 2 is laid out like version 3 but without the name in front.
    case 2:
      spectrumName.clear();
      break;
    case 3:
      ar >> spectrumName;
      break;
    default:
      platform::Archive::ThrowBadIndex("SourceSerialize");
  }
  int32_t t = 0;
  ar >> t >> voltage >> current;
  type = std::clamp(t, 0, 2);
  ReadPoints(ar, continuum);
  ReadPoints(ar, lines);
}

}  // namespace velrix
