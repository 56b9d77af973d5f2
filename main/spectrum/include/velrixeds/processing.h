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
// whose peak is then cleared down to where the next peak rises. This walk
// alone also marks noise, twins of one peak and bumps of the continuum; the
// form below sets those aside.
std::vector<unsigned> LocatePeakChannels(std::span<const uint32_t> counts);

// Energy resolution of a silicon detector: FWHM^2 = noise^2 + 2.355^2 x
// 3.65 eV x 0.115 x E, the electronic noise and the Fano-limited statistics
// of the charge (3.65 eV per pair, Fano factor 0.115). The default noise
// gives 130 eV at Mn K-alpha (5.895 keV), a common detector.
struct DetectorResolution {
  double noiseEV = 56.4;
  double FwhmEV(double energyEV) const;
  // The noise that gives this FWHM at this energy (0 when the statistics
  // alone are wider).
  static DetectorResolution FromFwhm(double fwhmEV, double atEV);
};

// Net counts of a peak with their standard deviation.
struct PeakSignal {
  double net = 0.0;
  double sigma = 0.0;
  // The net counts exceed k standard deviations (and are positive).
  bool Significant(double k = 3.0) const { return net > 0.0 && net > k * sigma; }
};

// The counts within half a FWHM of channel p above the background there
// (bck one value per channel), sigma from the counts.
PeakSignal PeakAboveBackground(std::span<const uint32_t> counts, std::span<const uint32_t> bck, const ChannelMap& map,
                               unsigned p, double fwhmEV);
// The counts within half a FWHM of channel p above a straight line through
// the counts 1 to 1.5 FWHM away on both sides (one side where the other
// leaves the spectrum; sigma 0, not judged, when neither fits): a peak as
// narrow as the detector makes it stands out, a slope or a broad bump of the
// continuum does not.
PeakSignal PeakAboveSurroundings(std::span<const uint32_t> counts, const ChannelMap& map, unsigned p, double fwhmEV);

// Why a mark the walk found is no peak.
enum class MarkVerdict { Peak, Twin, BelowRange, NotSignificant };

// The walk's marks (in the order found) judged one by one: a mark within
// half the resolution of a stronger peak is its twin; a mark below the
// processing range (map.GetMinEnergy(), which also leaves out the detector's
// zero peak) is none; a mark whose counts are not significant (3 standard
// deviations) above its surroundings, and above the fitted background when
// bck holds one value per channel, is none. Each mark is judged on the counts
// less the Gaussians of the stronger peaks kept before it, so that their
// flanks and tails make no peaks of their own.
std::vector<MarkVerdict> JudgePeakChannels(std::span<const unsigned> found, std::span<const uint32_t> counts,
                                           std::span<const uint32_t> bck, const ChannelMap& map,
                                           const DetectorResolution& resolution);

// The detector's resolution as the spectrum shows it: the median, over
// the strongest of the walk's marks between 2 and 10 keV (where the
// K-alpha doublets are narrow), of the noise their widths at half height
// above the background give. The default resolution when no such peak can
// be measured (no background, or no strong lone peak).
DetectorResolution EstimateResolution(std::span<const unsigned> found, std::span<const uint32_t> counts,
                                      std::span<const uint32_t> bck, const ChannelMap& map);
// Full width at half height above the background of the peak at channel p
// (counts smoothed over three channels), in eV; 0 when it cannot be told.
// With upperHalfOnly, twice its half width on the high side.
double MeasuredFwhm(std::span<const uint32_t> counts, std::span<const uint32_t> bck, const ChannelMap& map,
                    unsigned p, bool upperHalfOnly = false);

// The walk followed by the judgement with the resolution the spectrum
// shows, then a walk over the counts less the Gaussians of the peaks kept:
// a top there within 1.5 FWHM of a peak and 20 standard deviations of its
// counts above the background is a shoulder the first walk went down
// through, and is judged with the others. The channels of the peaks, in
// the order found (the shoulders last).
std::vector<unsigned> LocatePeakChannels(std::span<const uint32_t> counts, std::span<const uint32_t> bck,
                                         const ChannelMap& map);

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
