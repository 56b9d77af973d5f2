// Spectrum processing on the counts and the energy calibration: channel and
// energy mapping, the background fit, one Bayesian deconvolution step, the
// automatic peak location and the straight-line fill fit of a region.
//
// Energies are in eV (gain in eV per channel, offset in eV) unless a name
// says keV. Channel i covers offset + i*gain ... offset + (i+1)*gain.
#pragma once

#include <cfloat>
#include <cstdint>
#include <span>
#include <vector>

namespace velrixeds {

// x rounded half away from zero.
int RoundHalfAway(double x);

// Energy calibration of n channels.
struct ChannelMap {
  double gain = 1.0;    // eV per channel; 0 = not calibrated
  double offset = 0.0;  // eV
  unsigned n = 0;

  double GetEnergy(unsigned i) const { return (i + 0.5) * gain + offset; }
  double GetBinEnergy(double x) const { return (x + 0.5) * gain + offset; }
  double GetMaxEnergy() const { return n * gain + offset; }
  // The lowest energy shown and processed: max(offset, 500 eV).
  double GetMinEnergy() const { return offset > 500.0 ? offset : 500.0; }
  // Fractional channel of an energy clamped to 0 ... n-1; -1 without gain or channels.
  double GetBinNum(double e) const;
  // GetBinNum rounded half away from zero.
  int GetNearestPt(double e) const { return RoundHalfAway(GetBinNum(e)); }
  // First processed channel: GetNearestPt(GetMinEnergy()), 0 when negative.
  unsigned GetBinMin() const;
};

// Background under the peaks: an iteratively reweighted least-squares
// polynomial of degree 21 in the channel number over the channels from
// firstChannel on, computed with orthogonal polynomials; channels standing
// more than 2 sqrt(background) above the current background are dropped as
// peak channels until the coefficients settle. Channels below firstChannel
// take the value of firstChannel. An empty input gives an empty result.
std::vector<uint32_t> FitBackground(std::span<const uint32_t> counts, unsigned firstChannel);

// Length of the deconvolution transforms: the smallest power of two above
// n, at least 2.
unsigned BayesLength(unsigned n);

// One Richardson-Lucy step with a Gaussian detector response of 146.7 eV
// FWHM on counts minus background (bck may be empty) from firstChannel on.
// The result has counts.size() channels, 0 below firstChannel.
std::vector<uint32_t> BayesDeconvolution(std::span<const uint32_t> counts, std::span<const uint32_t> bck,
                                         unsigned firstChannel, double gain);

// Peak channels found in the counts, in the order found (largest first):
// repeatedly the highest channel above 9 counts (lowest channel on ties),
// whose peak is then cleared down to where the next peak rises.
std::vector<unsigned> LocatePeakChannels(std::span<const uint32_t> counts);

// The shift-fill region and its straight background line.
struct FillFitStruct {
  double area = DBL_MAX;   // counts x keV; DBL_MAX = not computed
  int firstChannel = -1;   // -1 = none
  int lastChannel = -1;
  std::vector<double> coefficients = {0.0, 0.0};  // line over energy in eV: c0 + c1 E

  void Default() { *this = FillFitStruct(); }
  bool operator==(const FillFitStruct&) const = default;
  int operator!=(const FillFitStruct& o) const { return !(*this == o); }
};

// What the fill fit needs of a spectrum.
struct FillFitInput {
  std::span<const uint32_t> counts;
  ChannelMap map;
  double liveTime = 1.0;  // s
  bool showCPS = false;   // the line is fitted to counts per second
  bool logY = false;      // the line is fitted to log10 of the values
};

// Net area above the straight line between the end channels, in counts x
// keV; 0 when the end channels are equal or not both inside the spectrum.
double ComputeFillArea(const FillFitStruct& fill, std::span<const uint32_t> counts, double gain);
// Fits the straight line through the display values of the two end channels
// and stores it and the area. False when the record does not hold two
// coefficients, an end channel is unset or outside the spectrum, or the line
// cannot be solved.
bool ComputeFillFit(FillFitStruct& fill, const FillFitInput& in);
// The fill line at the centre energy of channel i.
double ComputeFillBck(const FillFitStruct& fill, const ChannelMap& map, unsigned i);

}  // namespace velrixeds
