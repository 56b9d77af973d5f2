// Profile fit of the marked peaks of a spectrum: peaks whose fit windows
// overlap form one group, fitted over one channel range with one common
// straight background by weighted Levenberg-Marquardt least squares
// (weights 1/counts). Energies and widths in keV, heights in counts.
//
// The fit runs on a worker thread: it reads the spectrum through a
// SpectrumCounts view, writes only the marked-peak list it is given, tests a
// stop flag and hands its progress to a callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kolmmath/levmar.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/profiles.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {

// Peaks first ... first + count - 1 fitted together. prevCut: the group
// before was cut and its last two peaks start this group (this group's
// first peak keeps the earlier result); cut: this group was cut back.
struct FitGroupSpan {
  int first = 0;
  int count = 0;
  bool prevCut = false;
  bool cut = false;
  bool operator==(const FitGroupSpan&) const = default;
};

// Largest number of peaks in one group; a group that would grow beyond it
// is cut (CutGroupCount).
constexpr int kMaxGroupPeaks = 21;
// The distance, in detector resolutions (FWHM), between the last peak a
// cut group keeps and the first peak after it that lets the group's window
// hold the one whole and nothing of the other.
constexpr double kCutClearance = 4.0;

// The number of peaks (kMaxGroupPeaks / 2 to kMaxGroupPeaks - 1) of a group
// starting at peak `first` that is cut: the most that leave its
// second-to-last peak and the first peak after it kCutClearance
// resolutions apart, else the count that leaves them farthest apart (a
// shorter one only when it leaves them a quarter farther apart).
int CutGroupCount(std::span<const double> energiesKeV, int first);

// The group starting at peak `first` of peaks sorted by energy (keV): a
// later peak joins while it lies strictly inside (eminKeV, emaxKeV) and its
// energy - hw lies below the reach of the group (last energy + hw, at most
// emaxKeV). A group whose peaks would spread over more than lineSpanKeV is
// cut at the last peak within it (when it has three peaks by then): one
// straight background cannot follow a continuum that far. The same cut
// stands where lineFollows (when given) says that one straight line cannot
// follow the continuum from the first peak's energy - hw to the later
// peak's + hw.
FitGroupSpan NextFitGroup(std::span<const double> energiesKeV, int first, bool prevCut, double eminKeV,
                          double emaxKeV, double hwKeV, double lineSpanKeV = HUGE_VAL,
                          const std::function<bool(double lowKeV, double highKeV)>& lineFollows = {});

// Without the spectrum's fitted background under it, a group's straight
// background spans at most this (keV) from its first peak to its last.
constexpr double kStraightSpanKeV = 3.0;
// Whether one straight line follows a continuum (counts per channel of the
// spectrum's channels) from lowKeV to highKeV: the line fitted to it there,
// weighted by its counting statistics, misses no channel by more than
// kLineMissSigma standard deviations of its counts.
constexpr double kLineMissSigma = 1.5;
bool StraightLineFollows(const SpectrumCounts& spectrum, std::span<const uint32_t> continuum, double lowKeV,
                         double highKeV);
// Every group of a run over unchanged energies (a cut group's last two
// peaks start the next group: the first of them keeps the cut group's
// result, the second takes the next group's).
std::vector<FitGroupSpan> GroupMarkedPeaks(std::span<const double> energiesKeV, double eminKeV, double emaxKeV,
                                           double hwKeV);

class PkFitModel;
// Receives the model of the group being fitted: with final false during the
// fit (at once, then at most once a second), with final true after the
// group's fit. Runs on the worker thread.
using PkFitHandBack = std::function<void(const PkFitModel& model, bool final)>;

// Full width at half maximum (keV) of a silicon detector at an energy
// (keV): FWHM^2 = noise^2 + 2.355^2 x 3.65 eV x Fano 0.115 x E.
double DetectorFWHMKeV(double energyKeV, double noiseEV);

// The widths a fitted peak may take, as FWHM (keV) at its energy: from half
// the resolution of a quiet detector (40 eV noise) to twice that of a noisy
// one (120 eV noise). A peak wider than that is no single line.
double MinPeakFWHMKeV(double energyKeV);
double MaxPeakFWHMKeV(double energyKeV);

// A marked peak of a group that the fit left out, with its energy (keV) as
// marked and why.
struct NotFittedPeak {
  int index = 0;  // in the marked-peak list
  double energyKeV = 0.0;
  std::string why;
};

enum class GroupOutcome {
  Fitted,   // converged; values and errors are final
  Failed,   // too few points, singular system, step limit or no covariance
  Aborted,  // stopped by the stop flag
  Error,    // an exception inside the fitter: the run stops
  // Converged, but the data determine none of its peaks: every one was
  // too weak, pinned at the range's edge, or too close to another to be
  // told apart. Its peaks are left unfitted.
  Undetermined,
};

// The fit model of one group: 7 parameters per peak, block k at 7k:
// a0 intercept, a1 slope, a2 energy shift, a3 energy scale, a4 energy,
// a5 height, a6 width. Block 0 carries the group's background and energy
// mapping (and, with hold-width, the one width). After the blocks: the
// detector's noise (FWHM, keV) and Fano factor, the widths of the peaks
// tied to the resolution.
//
// Where the spectrum has a fitted background, the group's model stands on
// it: the group's line is a correction to that background. With "Fit
// Width" and without "Keep peak widths the same", each peak's width is the
// detector's resolution at its mark, FWHM^2 = noise^2 + 2.355^2 x 3.65 eV
// x Fano x E, with the noise and the Fano factor fitted for the group
// within a detector's bounds; a peak the counts show far wider than any
// detector's resolution (a scatter peak, a blend) keeps a free width.
class PkFitModel : public kolmmath::ModelParams {
 public:
  PkFitModel(const SpectrumCounts& spectrum, const FittedPksSettings& settings, const FitGroupSpan& group,
             const MarkedPksStruct& peaks, const std::atomic<bool>* stop = nullptr, PkFitHandBack handBack = {});
  ~PkFitModel() override;

  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override;
  // Gaussian peaks are left out where exp(-b^2) is below 8e-14, |b| > 5.5;
  // the other shapes' tails reach every channel of the group.
  bool HasSparseDerivatives() const override { return true; }
  void EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                      std::vector<unsigned>& nonzero) override;
  void StartSparsePass(std::span<const double> a) override;
  void Constrain(std::span<double> atry) override;
  bool ContinueFit() override;

  // Runs the fit; the result code of LMDouble's last run. Errors are set
  // for codes 0 and 2 when the covariance could be computed.
  //
  // A free peak's energy stays within half a resolution of its mark; a
  // peak whose height is known to less than 5 standard errors is fitted
  // again held at its mark with the resolution's width, one known to less
  // than 10 with the resolution's width.
  //
  // A peak the data do not determine does not cost the group: a peak whose
  // errors exceed what the window can hold, whose height error exceeds its
  // height, whose energy error exceeds the resolution or whose energy is
  // pinned at the range's edge is held at its mark as above, and then left
  // out when it is still not determined (merged into its twin when two
  // peaks stand within the resolution); the rest are fitted again.
  // With a known-line tolerance, a peak that carries an element's line is
  // held at its line energy (the group's energy shift, within the
  // tolerance, moves all such lines together); such a line that the data
  // do not show is fitted at its energy and width with a height down to 0
  // (with its error) instead of being left out.
  int Fit();
  GroupOutcome Outcome() const { return outcome_; }
  // Why the group is not fitted, for the user (empty when it is).
  const std::string& Reason() const { return reason_; }
  // The peaks of the group left out of the fit (none when every peak is
  // fitted); the first peak of a group after a cut and the last of a cut
  // group are not listed (the group beside reports them).
  const std::vector<NotFittedPeak>& NotFitted() const { return notFitted_; }

  // Values and errors of the group into the marked peaks (all but the first
  // peak when the group before was cut, and all but the last when this
  // group is cut: the group after fits it), with the group's fit range.
  void WriteBack(MarkedPksStruct& peaks) const;
  // Marks the peaks this group would write as not fitted (errors and fit
  // range cleared; values stay as they were).
  void ClearGroup(MarkedPksStruct& peaks) const;

  const FitGroupSpan& Group() const { return group_; }
  int FirstChannel() const { return firstChannel_; }
  int ChannelCount() const { return channelCount_; }
  double FitLow() const { return fitLow_; }    // keV
  double FitHigh() const { return fitHigh_; }  // keV
  std::span<const double> Data() const { return y_; }
  std::span<const double> Weights() const { return w_; }
  std::span<const double> Errors() const { return errors_; }
  double ChiSquare() const { return chiSquare_; }
  // Chi-square over (channels with counts - fitted parameters); 0 when
  // there are no degrees of freedom.
  double ReducedChiSquare() const;
  // The model value at data point i for the current parameters.
  double ModelAt(unsigned i) const;

 private:
  double ChannelEnergyKeV(unsigned i) const;
  // One past the last peak this group writes back.
  int WrittenEnd() const;
  // HeldWeak: a peak the data do not determine well, held at its mark
  // with the resolution's width; it is dropped when its height is not
  // above its error.
  enum class PeakState { Free, HeldLine, HeldWeak, Dropped };
  // After a converged fit: why each free peak is not determined (empty
  // when it is).
  std::vector<std::string> UndeterminedPeaks() const;
  // Leaves peak k out of the fit: height 0, nothing of it fitted.
  void DropPeak(int k, const std::string& why);
  // Holds peak k at its line energy and a width from the resolution; its
  // height alone is fitted, down to 0.
  void HoldLine(int k);
  // Holds peak k at its mark and a width from the resolution; its height
  // alone is fitted.
  void Hold(int k, PeakState state);
  // Holds peak k's width at the nearest peak's whose width the data
  // determine, scaled by the resolution (with needDetermined, only when
  // there is one; false when the width was not held).
  bool HoldWidth(int k, bool needDetermined);
  // Peak k is free and its height is known to `significance` standard
  // errors (after a fit with a covariance).
  bool IsDetermined(int k, double significance) const;
  // One Levenberg-Marquardt run over the current fit flags.
  int RunOnce(bool& covarianceValid, unsigned& steps);
  bool IsKnownLine(int k) const;
  // How far (keV) peak k's free energy may move from its mark.
  double EnergyReach(int k) const;
  // Width (profile w, keV) for FWHM f at peak k's energy.
  double WidthForFWHM(double fwhmKeV) const;
  // The fitted parameters of each block, and those of block 0 without its
  // peak's own (for channels far from peak 0).
  void ListFittedSlots();
  // Peak k's width (profile w, keV) for parameters a: the detector's
  // resolution at its mark from the group's noise and Fano factor when its
  // width is tied, its own (or the group's one) width otherwise. With
  // dNoise and dFano, the width's derivatives by the two.
  double PeakWidth(const double* a, int k, double* dNoise = nullptr, double* dFano = nullptr) const;
  bool IsTied(int k) const { return tied_[static_cast<size_t>(k)] != 0; }
  // Fits the noise and Fano factor only while the peaks tied to them can
  // tell them: the noise with one such peak, the Fano factor as well when
  // they spread over kFanoSpan keV.
  void FlagResolution();
  // Once the tied fit converged: the peaks whose height the data determine
  // well get a width of their own, at least the resolution's there, and
  // the noise and Fano factor stand as fitted. False when none is.
  bool ReleaseStrongWidths();
  // The model at point i. With `nonzero`, peaks of negligible value there
  // are skipped and the derivatives written are listed.
  void EvaluateWith(unsigned i, std::span<const double> a, double& y, double* dyda,
                    std::vector<unsigned>* nonzero) const;

  // The sparse pass's evaluation of Gaussian peaks without companions.
  void EvaluateGaussianPass(unsigned i, const double* a, double& y, double* dyda,
                            std::vector<unsigned>& nonzero) const;

  SpectrumCounts spectrum_;
  FittedPksSettings settings_;
  FitGroupSpan group_;
  int n_ = 0;
  int firstChannel_ = 0;
  int channelCount_ = 0;
  double fitLow_ = 0.0, fitHigh_ = 0.0;
  // The energies of the marked peaks just outside the group (-inf, +inf
  // when there are none): a peak of the group never passes them.
  double belowGroup_ = 0.0, aboveGroup_ = 0.0;
  std::string reason_;
  std::vector<PeakState> state_;
  std::vector<double> markedEnergy_;
  std::vector<unsigned> startFlags_;  // the fit flags the group starts with
  std::vector<char> knownLine_;
  std::vector<NotFittedPeak> notFitted_;
  double fwhmFactor_ = 1.665109222;  // FWHM of a width of 1 in the profile
  double shift0_ = 0.0;              // energy shift as marked
  std::vector<double> y_, w_;
  std::vector<double> x_;  // the channel energy (keV) of each data point
  // After a cut: the model of the peaks fitted before this group at each
  // data point (empty otherwise).
  std::vector<double> fixed_;
  // The spectrum's fitted background stands under the group's peaks; the
  // group's line is a correction to it (in fixed_ with the peaks above).
  bool onBackground_ = false;
  // Peaks whose width is the detector's resolution at their energy, from
  // the noise (slot kNoise, FWHM in keV) and Fano factor (kFano) after the
  // blocks.
  std::vector<char> tied_;
  // The least width of each peak (0: the shape's bounds alone), and
  // whether the strong peaks' widths were released.
  std::vector<double> widthFloor_;
  bool released_ = false;
  unsigned noiseSlot_ = 0, fanoSlot_ = 0;
  // The sparse pass's width derivatives of each peak by noise and Fano.
  std::vector<double> passDNoise_, passDFano_;
  std::vector<double> errors_;
  std::vector<double> companionRatio_, companionShift_;
  std::unique_ptr<PkProfileFunc> profile_;
  const std::atomic<bool>* stop_ = nullptr;
  PkFitHandBack handBack_;
  std::chrono::steady_clock::time_point lastHandBack_{};
  std::chrono::milliseconds interval_{0};
  std::vector<double> chiHistory_;  // chi-square per point after each step
  bool settled_ = false;            // the run ended on its own creep or step limit
  double chiSquare_ = 0.0;
  GroupOutcome outcome_ = GroupOutcome::Failed;
  // Sparse pass: the parameters it was set up for, and for each point i the
  // peaks k > 0 near it, near_[nearStart_[i]] ... near_[nearStart_[i+1]-1].
  const double* passParams_ = nullptr;
  bool gaussianPass_ = false;  // the pass may take EvaluateGaussianPass
  bool passMapping_ = false;   // the energy shift or scale is fitted
  // With it, for each near_ entry and for peak 0 at each point: whether
  // the peak reaches the point, exp(-b^2), c b (c = 2 h exp(-b^2) / w)
  // and b.
  std::vector<double> nearS_, nearCB_, nearB_, pass0S_, pass0CB_, pass0B_;
  std::vector<char> nearOn_, pass0On_;
  std::vector<int> nearStart_, near_;
  std::vector<int> passLow_, passHigh_, passFill_;
  std::vector<std::vector<unsigned>> fittedSlots_;
  std::vector<unsigned> farSlots0_;
};

struct PkFitGroupReport {
  FitGroupSpan group;
  int result = 1;  // LMDouble result code
  GroupOutcome outcome = GroupOutcome::Failed;
  double chiSquare = 0.0;
  double reducedChiSquare = 0.0;
  double fitLow = 0.0, fitHigh = 0.0;  // the group's energy range (keV)
  std::string reason;                  // why it is not fitted
  std::vector<NotFittedPeak> notFitted;  // peaks left out of a fitted group
};

struct PkFitRunResult {
  bool success = false;  // every group fitted
  bool aborted = false;  // stopped by the stop flag
  std::string error;     // why the run did not succeed
  std::vector<PkFitGroupReport> groups;
  // A calibration or drift derived from this run may be applied.
  bool MayApply() const { return success && !aborted; }
  // Every group with its energy range and reduced chi-square, and why a
  // group or a peak was not fitted: for the user.
  std::string Describe() const;
  // The same, short enough for a message box: one line per group (its
  // range, and its reduced chi-square or why it was not fitted, with the
  // number of peaks it left out), then the first of the left-out peaks.
  std::string Summary() const;
  // The peaks left out of groups that were fitted.
  std::vector<NotFittedPeak> NotFittedPeaks() const;
};

// Fits every marked peak: sets the list's profile type from the settings,
// groups the peaks and fits each group, writing each group's result into
// `peaks` after its fit. A group fits when any of its peaks can be fitted
// (the peaks it left out stay unfitted and are reported); a group of which
// nothing could be fitted is left unfitted and makes the run fail; the run
// goes on with the next group. An exception in the fitter
// or the stop flag ends the run.
PkFitRunResult FitMarkedPeaks(const SpectrumCounts& spectrum, const FittedPksSettings& settings,
                              MarkedPksStruct& peaks, const std::atomic<bool>* stop = nullptr,
                              const PkFitHandBack& handBack = {});

// The fitted model at channel i: where a fitted group covers the channel,
// the background of the group of the nearest fitted peak (its line, on the
// spectrum's background when it was fitted on it) and every fitted peak;
// the spectrum's background elsewhere (0 without one).
double FittedModelAt(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, unsigned i);

// Chi-square per channel over an energy range (keV), with weights 1/counts
// over the channels that have counts, of FittedModelAt. 0 when no channel
// of the range has counts.
// How the fitted model meets the counts over an energy range (keV): over
// the channels with counts that a fitted group covers, their number, the
// chi-square per channel (weights 1/counts) and the sum of counts less
// model.
struct FitResidual {
  int points = 0;
  double chi2PerPoint = 0.0;
  double residual = 0.0;
};
FitResidual FitResidualOver(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, double lowKeV,
                            double highKeV);

double FitChiSquarePerPoint(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, double lowKeV,
                            double highKeV);

// An energy calibration: gain in eV per channel, offset in eV.
struct EnergyCalibration {
  double gain = 1.0;
  double offset = 0.0;
};

// The calibration that the fitted marked peaks give with reference
// energies e1 and e2 (eV) of the first and second peak: with exactly two
// peaks, gain and offset through both (gain 1, offset 0 when both lie in one
// channel); otherwise the gain alone from the first peak. Nothing when the
// run may not be applied or a peak used is not fitted.
std::optional<EnergyCalibration> CalibrateFromFit(const PkFitRunResult& run, const SpectrumCounts& spectrum,
                                                  const MarkedPksStruct& peaks, double e1eV, double e2eV);

// Least-squares straight line through the fitted energies of the marked
// peaks (channels under the current calibration) and their reference
// energies (keV, one per peak). Nothing when the run may not be applied,
// the counts differ, a peak is not fitted or fewer than two distinct
// channels are given.
std::optional<EnergyCalibration> FitEnergyCalibration(const PkFitRunResult& run, const SpectrumCounts& spectrum,
                                                      const MarkedPksStruct& peaks,
                                                      std::span<const double> referenceKeV);

}  // namespace velrixeds
