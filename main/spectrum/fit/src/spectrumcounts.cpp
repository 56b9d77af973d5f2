#include "velrixeds/spectrumcounts.h"

#include <cmath>

namespace velrixeds {

int RoundHalfAwayFromZero(double x) { return static_cast<int>(x >= 0.0 ? x + 0.5 : x - 0.5); }

double SpectrumCounts::GetBinNum(double eV) const {
  const unsigned n = GetNPts();
  if (gain == 0.0 || n == 0) return -1.0;
  const double x = (eV - offset) / gain - 0.5;
  if (x < 0.0) return 0.0;
  if (x > n - 1.0) return n - 1.0;
  return x;
}

int SpectrumCounts::GetNearestPt(double eV) const { return RoundHalfAwayFromZero(GetBinNum(eV)); }

double SpectrumCounts::GetMaxCounts() const {
  int first = GetNearestPt(GetMinEnergy());
  if (first < 0) first = 0;
  uint32_t best = 0;
  for (unsigned i = static_cast<unsigned>(first); i < GetNPts(); ++i)
    if (counts[i] > best) best = counts[i];
  return best;
}

namespace {
double Interpolate(std::span<const uint32_t> values, double gain, double offset, double eV) {
  const int n = static_cast<int>(values.size());
  if (gain == 0.0 || n == 0) return 0.0;
  int k = RoundHalfAwayFromZero(std::floor((eV - offset) / gain - 0.5));
  if (k < 0) k = 0;
  if (k > n - 1) k = n - 1;
  if (k == n - 1) return values[k];
  const double lo = values[k], hi = values[k + 1];
  return lo + (eV - offset - (k + 0.5) * gain) * (hi - lo) / gain;
}
}  // namespace

double SpectrumCounts::GetI(double eV) const { return Interpolate(counts, gain, offset, eV); }

double SpectrumCounts::GetBck(double eV) const {
  if (bck.size() != counts.size()) return 0.0;
  return Interpolate(bck, gain, offset, eV);
}

}  // namespace velrixeds
