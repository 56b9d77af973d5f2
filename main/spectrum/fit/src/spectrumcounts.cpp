/*
 * Reads counts and background at any energy by linear interpolation between channel centres.
 */
#include "velrixeds/spectrumcounts.h"

#include <cmath>

namespace velrixeds {

double SpectrumCounts::GetMaxCounts() const {
  uint32_t best = 0;
  for (unsigned i = Map().GetBinMin(); i < GetNPts(); ++i)
    if (counts[i] > best) best = counts[i];
  return best;
}

namespace {
double Interpolate(std::span<const uint32_t> values, double gain, double offset, double eV) {
  const int n = static_cast<int>(values.size());
  if (gain == 0.0 || n == 0) return 0.0;
  // Channel k is centred at offset + (k + 0.5) * gain. With gain 10 and offset 0, 27 eV gives k =
  // 2, centre 25, and a fifth of the step to channel 3. Below the first centre the line is
  // extended; from the last centre on, the value stays flat.
  int k = RoundHalfAway(std::floor((eV - offset) / gain - 0.5));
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
