#include "velrixeds/profilefit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "velrixeds/processing.h"

namespace velrixeds {

namespace {
constexpr int kBlock = 7;
enum Slot { kIntercept = 0, kSlope = 1, kShift = 2, kScale = 3, kEnergy = 4, kHeight = 5, kWidth = 6 };

// Beyond |b| = 5.5 (4.7 standard deviations) a Gaussian term h exp(-b^2)
// is below 8e-14 h and its derivatives below 1e-12 of their size near the
// centre: a peak of up to 1e6 counts adds less than 1e-7 counts there, far
// under the counting error of any channel, so the fit leaves it out there.
constexpr double kGaussianReach = 5.5;

double MinKeV(const SpectrumCounts& s) { return s.GetMinEnergy() / 1000.0; }
double MaxKeV(const SpectrumCounts& s) { return s.GetMaxEnergy() / 1000.0; }

std::string KeVText(double keV) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", keV);
  return at;
}

// Two peaks closer than this share of the resolution, one of which the
// data do not determine, are one peak to the fit: fitted apart, their
// heights trade against each other.
constexpr double kTwinShare = 1.0;

// A free peak's energy stays within this share of the resolution (FWHM of
// a noisy detector, 120 eV) of its mark: a peak farther away is the fit of
// another peak or of the background's curve.
constexpr double kEnergyReach = 0.5;

// A peak whose height is known to less than this many standard errors does
// not determine its energy and width: it is held at its mark with the
// width of the detector's resolution there, and its height alone fitted.
constexpr double kFreeSignificance = 5.0;
// Below this many, its width is the resolution's (its energy stays free).
constexpr double kWidthSignificance = 10.0;

// The bounds of a detector's noise (FWHM, eV) and Fano factor, and their
// starting values, for the widths tied to the resolution.
constexpr double kNoiseLowEV = 30.0, kNoiseHighEV = 180.0, kNoiseStartEV = 80.0;
constexpr double kFanoLow = 0.07, kFanoHigh = 0.2, kFanoStart = 0.115;
// FWHM^2 (keV^2) per keV of energy and unit Fano factor: 2.355^2 x 3.65 eV.
constexpr double kFanoTerm = 2.355 * 2.355 * 3.65e-3;
// The tied peaks must spread over this many keV to tell the Fano factor
// from the noise; closer together they give one width, the noise's.
constexpr double kFanoSpan = 3.0;
// A peak whose width above the background measures more than this many
// times a noisy detector's resolution (120 eV noise) is no single line:
// its width stays free.
constexpr double kBroadShare = 1.5;
// A line the counts determine well (10 standard errors) is fitted again
// with a width of its own once the group's resolution is fitted: the
// unresolved lines of a family (K-alpha 1 and 2, the L-beta lines) make a
// peak wider than one line, never narrower than the resolution (less its
// uncertainty, this share).
constexpr double kReleasedFloor = 0.95;
// ... and stands this many standard deviations above the background.
constexpr double kBroadSignificance = 25.0;
}  // namespace

double DetectorFWHMKeV(double energyKeV, double noiseEV) {
  const double fano = 2.355 * 2.355 * 3.65 * 0.115 * std::max(energyKeV, 0.0) * 1000.0;
  return std::sqrt(noiseEV * noiseEV + fano) / 1000.0;
}

double MinPeakFWHMKeV(double energyKeV) { return 0.5 * DetectorFWHMKeV(energyKeV, 40.0); }
double MaxPeakFWHMKeV(double energyKeV) { return 2.0 * DetectorFWHMKeV(energyKeV, 120.0); }

FitGroupSpan NextFitGroup(std::span<const double> e, int first, bool prevCut, double emin, double emax, double hw,
                          double lineSpan, const std::function<bool(double, double)>& lineFollows) {
  const int count = static_cast<int>(e.size());
  FitGroupSpan g{first, 1, prevCut, false};
  double reach = std::min(e[first] + hw, emax);
  while (first + g.count < count) {
    const double v = e[first + g.count];
    if (!((v - emax) * (v - emin) < 0.0 && v - hw < reach)) break;
    if (g.count >= 3 && (v - e[first] > lineSpan || (lineFollows && !lineFollows(e[first] - hw, v + hw)))) {
      // The last peak within the span stands at the window's edge; the
      // next group starts at the one before it.
      g.cut = true;
      break;
    }
    if (g.count >= kMaxGroupPeaks) {
      g.count = CutGroupCount(e, first);
      g.cut = true;
      break;
    }
    ++g.count;
    reach = std::min(v + hw, emax);
  }
  return g;
}

bool StraightLineFollows(const SpectrumCounts& spectrum, std::span<const uint32_t> continuum, double lowKeV,
                         double highKeV) {
  if (continuum.size() != spectrum.counts.size() || !spectrum.IsCalibrated()) return true;
  const int c1 = spectrum.GetNearestPt(lowKeV * 1000.0), c2 = spectrum.GetNearestPt(highKeV * 1000.0);
  if (c1 < 0 || c2 < 0) return true;
  const int lo = std::min(c1, c2), hi = std::max(c1, c2);
  if (hi - lo < 2) return true;
  // The weighted least-squares line a + b x, x the channel from the
  // window's middle, each channel weighted by 1 / its counts.
  const double mid = 0.5 * (lo + hi);
  double sw = 0.0, sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
  for (int i = lo; i <= hi; ++i) {
    const double y = continuum[static_cast<size_t>(i)], w = 1.0 / std::max(y, 1.0), x = i - mid;
    sw += w;
    sx += w * x;
    sxx += w * x * x;
    sy += w * y;
    sxy += w * x * y;
  }
  const double det = sw * sxx - sx * sx;
  if (!(det > 0.0)) return true;
  const double a = (sy * sxx - sx * sxy) / det, b = (sw * sxy - sx * sy) / det;
  for (int i = lo; i <= hi; ++i) {
    const double y = continuum[static_cast<size_t>(i)], miss = y - (a + b * (i - mid));
    if (miss * miss > kLineMissSigma * kLineMissSigma * std::max(y, 1.0)) return false;
  }
  return true;
}

int CutGroupCount(std::span<const double> e, int first) {
  // A cut group of m peaks keeps the results of its first m - 1 peaks;
  // its window ends before the first peak after it reaches in, and the
  // next group starts at its second-to-last peak, held as fitted, and
  // fits its last. The cut stands where
  // the second-to-last peak and the first peak after the group lie
  // farthest apart, in resolutions, so the window holds the one whole and
  // nothing of the other: the longest group that leaves them
  // kCutClearance resolutions apart, else the one that leaves them
  // farthest apart (a shorter one only when it leaves them a quarter
  // farther apart than a longer one).
  constexpr int kMinCut = kMaxGroupPeaks / 2;
  int best = kMaxGroupPeaks - 1;
  double bestGap = -HUGE_VAL;
  for (int m = kMaxGroupPeaks - 1; m >= kMinCut; --m) {
    const int keep = first + m - 2, next = first + m;
    if (next >= static_cast<int>(e.size())) continue;
    const double gap = (e[next] - e[keep]) / DetectorFWHMKeV(e[next - 1], 80.0);
    if (gap >= kCutClearance) return m;
    if (gap > 1.25 * bestGap || bestGap == -HUGE_VAL) {
      bestGap = gap;
      best = m;
    }
  }
  return best;
}

std::vector<FitGroupSpan> GroupMarkedPeaks(std::span<const double> e, double emin, double emax, double hw) {
  std::vector<FitGroupSpan> groups;
  int a = 0;
  bool prevCut = false;
  while (a < static_cast<int>(e.size())) {
    groups.push_back(NextFitGroup(e, a, prevCut, emin, emax, hw));
    const FitGroupSpan& g = groups.back();
    prevCut = g.cut;
    a += g.cut ? g.count - 2 : g.count;
  }
  return groups;
}

PkFitModel::PkFitModel(const SpectrumCounts& spectrum, const FittedPksSettings& settings, const FitGroupSpan& group,
                       const MarkedPksStruct& peaks, const std::atomic<bool>* stop, PkFitHandBack handBack)
    : kolmmath::ModelParams(kBlock * group.count + 2),
      spectrum_(spectrum),
      settings_(settings),
      group_(group),
      n_(group.count),
      state_(static_cast<size_t>(group.count), PeakState::Free),
      markedEnergy_(static_cast<size_t>(group.count), 0.0),
      knownLine_(static_cast<size_t>(group.count), 0),
      errors_(static_cast<size_t>(kBlock * group.count + 2), 0.0),
      companionRatio_(static_cast<size_t>(group.count), 0.0),
      companionShift_(static_cast<size_t>(group.count), 0.0),
      profile_(CreateProfileFunc(settings.profile)),
      stop_(stop),
      handBack_(std::move(handBack)) {
  const double hw = settings.peakFitWidth / 2.0;
  const double emin = MinKeV(spectrum), emax = MaxKeV(spectrum);

  // Range: from the first peak (the second after a cut group) to the last
  // (the second-to-last when this group is cut), widened by a companion.
  const MarkedPk& lowPk = peaks.GetPk(group.first + ((group.prevCut && n_ > 1) ? 1 : 0));
  const MarkedPk& highPk = peaks.GetPk(group.first + n_ - 1 - ((group.cut && n_ > 1) ? 1 : 0));
  fitLow_ = lowPk.energy + std::min(lowPk.companionShift, 0.0) - hw;
  if (!(fitLow_ > emin)) fitLow_ = emin;
  fitHigh_ = highPk.energy + std::max(highPk.companionShift, 0.0) + hw;
  if (!(fitHigh_ < emax)) fitHigh_ = emax;
  belowGroup_ = group.first > 0 ? peaks.GetPk(group.first - 1).energy : -HUGE_VAL;
  aboveGroup_ = group.first + n_ < static_cast<int>(peaks.GetNumPks()) ? peaks.GetPk(group.first + n_).energy
                                                                        : HUGE_VAL;
  if (group.cut && n_ > 2 && std::isfinite(aboveGroup_)) {
    // The peaks after a cut group are not in its model: its window ends
    // two resolutions below the first of them, but holds the last peak
    // whose result it keeps (the second-to-last) to one and a half
    // resolutions above it.
    const double kept = highPk.energy;
    const double clear = aboveGroup_ - 2.0 * DetectorFWHMKeV(aboveGroup_, 80.0);
    fitHigh_ = std::min(fitHigh_, std::max(clear, kept + 1.5 * DetectorFWHMKeV(kept, 80.0)));
  }
  const int c1 = spectrum.GetNearestPt(fitLow_ * 1000.0);
  const int c2 = spectrum.GetNearestPt(fitHigh_ * 1000.0);
  firstChannel_ = std::max(0, std::min(c1, c2));
  channelCount_ = std::max(c1, c2) - firstChannel_ + 1;
  if (c1 < 0 || c2 < 0) channelCount_ = 0;

  y_.resize(static_cast<size_t>(channelCount_));
  w_.resize(static_cast<size_t>(channelCount_));
  for (int i = 0; i < channelCount_; ++i) {
    const double c = spectrum.counts[static_cast<size_t>(firstChannel_ + i)];
    y_[i] = c;
    w_[i] = c > 0.0 ? 1.0 / c : 0.0;
  }
  x_.resize(static_cast<size_t>(channelCount_));
  for (int i = 0; i < channelCount_; ++i) x_[i] = ChannelEnergyKeV(static_cast<unsigned>(i));

  if (group.prevCut && channelCount_ > 0) {
    // The peaks the groups before fitted stand in this window as they were
    // fitted, fixed: a cut leaves them beside this group's peaks.
    fixed_.assign(static_cast<size_t>(channelCount_), 0.0);
    for (int j = 0; j < group.first; ++j) {
      const MarkedPk& p = peaks.GetPk(j);
      if (!p.IsFitted() || !(p.height > 0.0) || !(p.width > 0.0)) continue;
      for (int i = 0; i < channelCount_; ++i) {
        const double x = ChannelEnergyKeV(static_cast<unsigned>(i));
        double v = p.ComputeI(settings.profile, x);
        if (p.companionShift != 0.0) {
          MarkedPk c = p;
          c.energy += p.companionShift;
          c.height *= p.companionRatio;
          v += c.ComputeI(settings.profile, x);
        }
        fixed_[i] += v;
      }
    }
  }

  onBackground_ = !spectrum.bck.empty() && spectrum.bck.size() == spectrum.counts.size();
  if (onBackground_ && channelCount_ > 0) {
    fixed_.resize(static_cast<size_t>(channelCount_), 0.0);
    for (int i = 0; i < channelCount_; ++i) fixed_[i] += spectrum.bck[static_cast<size_t>(firstChannel_ + i)];
  }

  {
    MarkedPk unit;
    unit.width = 1.0;
    const double f = unit.GetFWHM(settings.profile);
    if (f > 0.0) fwhmFactor_ = f;
  }
  noiseSlot_ = static_cast<unsigned>(kBlock * n_);
  fanoSlot_ = noiseSlot_ + 1;
  m_a[noiseSlot_] = kNoiseStartEV / 1000.0;
  m_a[fanoSlot_] = kFanoStart;
  tied_.assign(static_cast<size_t>(n_), 0);
  widthFloor_.assign(static_cast<size_t>(n_), 0.0);
  const bool tieWidths = settings.fitWidth && !settings.holdConstantPeakWidth;
  const ChannelMap map = spectrum.Map();
  const bool knownLines = settings.knownLineTolerance > 0.0;
  bool anyKnown = false;
  for (int k = 0; k < n_; ++k) {
    const MarkedPk& p = peaks.GetPk(group.first + k);
    double* a = m_a.data() + kBlock * k;
    unsigned* fit = m_ia.data() + kBlock * k;
    markedEnergy_[k] = p.energy;
    knownLine_[k] = knownLines && !p.elementSymbol.empty();
    anyKnown = anyKnown || knownLine_[k];
    if (k == 0) {
      // On the spectrum's background the line is a correction to it: a
      // line fitted without that background starts from none.
      const bool sameBase = p.onBackground == onBackground_;
      a[kIntercept] = sameBase ? p.bckIntercept : 0.0;
      a[kSlope] = sameBase ? p.bckSlope : 0.0;
      a[kShift] = p.energyShift;
      a[kScale] = p.energyScale;
      fit[kIntercept] = settings.fitBackground ? 1 : 0;
      fit[kSlope] = settings.fitSlope ? 1 : 0;
    }
    a[kEnergy] = p.energy;
    a[kHeight] = p.height;
    a[kWidth] = p.width;
    // A width the profile could not be as a single line starts inside the
    // resolution's bounds.
    const double lowW = WidthForFWHM(MinPeakFWHMKeV(p.energy)), highW = WidthForFWHM(MaxPeakFWHMKeV(p.energy));
    if (!(a[kWidth] >= lowW && a[kWidth] <= highW)) a[kWidth] = WidthForFWHM(DetectorFWHMKeV(p.energy, 80.0));
    // A known line keeps its energy; the group's shift moves them all.
    fit[kEnergy] = (settings.fitEnergy && !knownLine_[k]) ? 1 : 0;
    fit[kHeight] = settings.fitIntensity ? 1 : 0;
    fit[kWidth] = (settings.fitWidth && (k == 0 || !settings.holdConstantPeakWidth)) ? 1 : 0;
    if (p.companionShift != 0.0) {
      companionRatio_[k] = p.companionRatio;
      companionShift_[k] = p.companionShift;
    }
    if (k == n_ - 1 && group.cut && n_ > 1) {
      // The last peak of a cut group stands at its mark at the window's
      // edge or beyond it, for its share of the window's counts (its
      // height and width); the next group fits it.
      fit[kEnergy] = 0;
    }
    if (k == 0 && group.prevCut) {
      // The group before keeps this peak's result: it stands here as that
      // group fitted it (only its width when the group shares one).
      fit[kEnergy] = fit[kHeight] = 0;
      if (!settings.holdConstantPeakWidth) fit[kWidth] = 0;
      if (!p.IsFitted()) {
        state_[0] = PeakState::Dropped;
        a[kHeight] = 0.0;
      }
    } else if (tieWidths && fit[kWidth] != 0) {
      // A line is as wide as the detector's resolution at its energy; a
      // peak the counts show far wider on both sides keeps its own width.
      // Only a strong peak's width tells: a weak one's half height lies on
      // its neighbours' flanks.
      const int channel = spectrum.GetNearestPt(p.energy * 1000.0);
      bool broad = false;
      if (channel >= 0 && spectrum.bck.size() == spectrum.counts.size()) {
        const unsigned c = static_cast<unsigned>(channel);
        const double counts = spectrum.counts[c], net = counts - spectrum.bck[c];
        const double limit = kBroadShare * DetectorFWHMKeV(p.energy, 120.0) * 1000.0;
        broad = net > kBroadSignificance * std::sqrt(std::max(counts, 1.0)) &&
                MeasuredFwhm(spectrum.counts, spectrum.bck, map, c) > limit &&
                MeasuredFwhm(spectrum.counts, spectrum.bck, map, c, true) > limit;
      }
      if (!broad) {
        tied_[k] = 1;
        fit[kWidth] = 0;
      }
    }
  }
  for (int k = 0; k < n_; ++k)
    if (IsTied(k)) m_a[kBlock * k + kWidth] = PeakWidth(m_a.data(), k);
  FlagResolution();
  shift0_ = m_a[kShift];
  if (anyKnown && settings.fitEnergy && n_ > 0) m_ia[kShift] = 1;
  startFlags_.assign(m_ia.begin(), m_ia.end());
  ListFittedSlots();
}

PkFitModel::~PkFitModel() = default;

void PkFitModel::ListFittedSlots() {
  fittedSlots_.assign(static_cast<size_t>(n_), {});
  farSlots0_.clear();
  for (int k = 0; k < n_; ++k) {
    for (int j = 0; j < kBlock; ++j) {
      const unsigned idx = static_cast<unsigned>(kBlock * k + j);
      if (m_ia[idx] == 0) continue;
      fittedSlots_[k].push_back(idx);
      const bool peakOwn = j == kEnergy || j == kHeight || (j == kWidth && !settings_.holdConstantPeakWidth);
      if (k == 0 && !peakOwn) farSlots0_.push_back(idx);
    }
    // A tied peak's width moves with the noise and the Fano factor.
    if (IsTied(k))
      for (const unsigned idx : {noiseSlot_, fanoSlot_})
        if (m_ia[idx] != 0) fittedSlots_[k].push_back(idx);
  }
}

double PkFitModel::PeakWidth(const double* a, int k, double* dNoise, double* dFano) const {
  if (!IsTied(k)) {
    if (dNoise) *dNoise = 0.0;
    if (dFano) *dFano = 0.0;
    return (k > 0 && settings_.holdConstantPeakWidth) ? a[kWidth] : a[kBlock * k + kWidth];
  }
  const double noise = a[noiseSlot_], fano = a[fanoSlot_];
  const double e = std::max(markedEnergy_[static_cast<size_t>(k)], 0.0);
  const double fwhm = std::sqrt(noise * noise + kFanoTerm * fano * e);
  if (dNoise) *dNoise = fwhm > 0.0 ? noise / (fwhm * fwhmFactor_) : 0.0;
  if (dFano) *dFano = fwhm > 0.0 ? kFanoTerm * e / (2.0 * fwhm * fwhmFactor_) : 0.0;
  return fwhm / fwhmFactor_;
}

bool PkFitModel::ReleaseStrongWidths() {
  released_ = true;
  bool any = false;
  for (int k = 0; k < n_; ++k) {
    if (!IsTied(k) || !IsDetermined(k, kWidthSignificance)) continue;
    const double width = PeakWidth(m_a.data(), k);
    tied_[k] = 0;
    widthFloor_[k] = kReleasedFloor * width;
    m_a[kBlock * k + kWidth] = width;
    m_ia[kBlock * k + kWidth] = 1;
    any = true;
  }
  if (!any) return false;
  // The resolution stands as the lines fitted it: the peaks still tied
  // keep it.
  m_ia[noiseSlot_] = m_ia[fanoSlot_] = 0;
  return true;
}

void PkFitModel::FlagResolution() {
  double low = HUGE_VAL, high = -HUGE_VAL;
  int count = 0;
  for (int k = 0; k < n_; ++k) {
    if (!IsTied(k) || state_[k] == PeakState::Dropped || m_ia[kBlock * k + kHeight] == 0) continue;
    low = std::min(low, markedEnergy_[k]);
    high = std::max(high, markedEnergy_[k]);
    ++count;
  }
  m_ia[noiseSlot_] = count > 0 && !released_ ? 1 : 0;
  m_ia[fanoSlot_] = count >= 3 && high - low >= kFanoSpan && !released_ ? 1 : 0;
  if (m_ia[fanoSlot_] == 0) m_a[fanoSlot_] = kFanoStart;
}

double PkFitModel::ChannelEnergyKeV(unsigned i) const {
  return ((i + firstChannel_) + 0.5) * spectrum_.gain * 0.001 + spectrum_.offset * 0.001;
}

void PkFitModel::EvaluateWith(unsigned i, std::span<const double> a, double& y, double* dyda,
                              std::vector<unsigned>* nonzero) const {
  y = 0.0;
  if (!profile_) return;
  const double x = ChannelEnergyKeV(i);
  const bool hold = settings_.holdConstantPeakWidth;
  // Only a Gaussian falls off fast enough to be left out far from its
  // centre.
  const bool skipFar = nonzero != nullptr && settings_.profile == Gaussian;
  const double m = x * a[kScale] + a[kShift];
  auto far = [&](double energy, double width) {
    return skipFar && width > 0.0 && !(std::fabs(energy - m) < kGaussianReach * width);
  };
  dyda[noiseSlot_] = dyda[fanoSlot_] = 0.0;
  auto block = [&](int k) {
    const double* ak = a.data() + kBlock * k;
    double dNoise = 0.0, dFano = 0.0;
    const double width = PeakWidth(a.data(), k, &dNoise, &dFano);
    const bool hasCompanion = companionShift_[k] != 0.0;
    const bool peakFar = far(ak[kEnergy], width);
    const bool companionFar = !hasCompanion || far(ak[kEnergy] + companionShift_[k], width);
    // Block 0 carries the background, which reaches every channel.
    if (k > 0 && peakFar && companionFar) return;

    // Blocks k > 0 take the shared energy mapping (and width) of block 0;
    // the copy is local so the fitter's vector stays as it is.
    double blk[kBlock];
    std::copy_n(ak, kBlock, blk);
    blk[kWidth] = width;
    if (k > 0) {
      blk[kShift] = a[kShift];
      blk[kScale] = a[kScale];
    }
    double* d = dyda + kBlock * k;
    std::fill_n(d, kBlock, 0.0);  // not every shape writes every slot
    if (!peakFar) {
      profile_->Evaluate(x, blk, y, d);
    } else if (k == 0) {
      // The background line alone: the profile at zero height centred on
      // the channel, so that the shape's own background terms are used
      // without an underflowing exponential (the peak's own terms are
      // negligible here).
      blk[kHeight] = 0.0;
      blk[kEnergy] = m;
      profile_->Evaluate(x, blk, y, d);
      d[kEnergy] = d[kHeight] = d[kWidth] = 0.0;
    }

    if (hasCompanion && !companionFar) {
      // Second term of the same peak: energy + shift, height x ratio, no
      // background of its own. Its derivatives fold into peak k's.
      const double ratio = companionRatio_[k];
      double cb[kBlock];
      std::copy_n(ak, kBlock, cb);
      std::copy_n(blk + kShift, 2, cb + kShift);
      cb[kWidth] = width;
      cb[kIntercept] = cb[kSlope] = 0.0;
      cb[kEnergy] += companionShift_[k];
      cb[kHeight] *= ratio;
      double dc[kBlock] = {0, 0, 0, 0, 0, 0, 0};
      profile_->Evaluate(x, cb, y, dc);
      d[kEnergy] += dc[kEnergy];
      d[kHeight] += dc[kHeight] * ratio;
      d[kWidth] += dc[kWidth];
      d[kShift] += dc[kShift];
      d[kScale] += dc[kScale];
    }
    if (k > 0) {
      dyda[kShift] += d[kShift];
      dyda[kScale] += d[kScale];
      if (hold) dyda[kWidth] += d[kWidth];
    }
    if (IsTied(k)) {
      dyda[noiseSlot_] += d[kWidth] * dNoise;
      dyda[fanoSlot_] += d[kWidth] * dFano;
    }
    if (nonzero) {
      // Only fitted parameters matter to the fitter; a far peak 0 adds only
      // its background (and, with hold-width, the shared width).
      const bool near0 = k > 0 || !peakFar || !companionFar;
      const std::vector<unsigned>& slots = near0 ? fittedSlots_[k] : farSlots0_;
      nonzero->insert(nonzero->end(), slots.begin(), slots.end());
    }
  };
  if (skipFar && a.data() == passParams_ && i < static_cast<unsigned>(channelCount_)) {
    // Block 0, then the peaks StartSparsePass found near this channel.
    block(0);
    for (int q = nearStart_[i]; q < nearStart_[i + 1]; ++q) block(near_[q]);
  } else {
    for (int k = 0; k < n_; ++k) block(k);
  }
  if (i < fixed_.size()) y += fixed_[i];
}

void PkFitModel::StartSparsePass(std::span<const double> a) {
  passParams_ = nullptr;
  gaussianPass_ = false;
  if (!profile_ || settings_.profile != Gaussian || channelCount_ <= 0) return;
  // The mapped energy is linear in the point index: m(i) = m0 + dm i.
  const double g = spectrum_.gain * 0.001;
  const double m0 = ((firstChannel_ + 0.5) * g + spectrum_.offset * 0.001) * a[kScale] + a[kShift];
  const double dm = g * a[kScale];
  const int last = channelCount_ - 1;
  // The points within reach of each peak k > 0 (or of its companion), one
  // point wider on each side than the exact test in EvaluateWith needs.
  std::vector<int>& lo = passLow_;
  std::vector<int>& hi = passHigh_;
  lo.assign(static_cast<size_t>(n_), 0);
  hi.assign(static_cast<size_t>(n_), last);
  nearStart_.assign(static_cast<size_t>(channelCount_) + 1, 0);
  passDNoise_.assign(static_cast<size_t>(n_), 0.0);
  passDFano_.assign(static_cast<size_t>(n_), 0.0);
  for (int k = 0; k < n_; ++k) PeakWidth(a.data(), k, &passDNoise_[k], &passDFano_[k]);
  for (int k = 1; k < n_; ++k) {
    const double* ak = a.data() + kBlock * k;
    const double width = PeakWidth(a.data(), k);
    const double reach = kGaussianReach * width;
    double eLow = ak[kEnergy] - reach, eHigh = ak[kEnergy] + reach;
    if (companionShift_[k] != 0.0) {
      eLow = std::min(eLow, ak[kEnergy] + companionShift_[k] - reach);
      eHigh = std::max(eHigh, ak[kEnergy] + companionShift_[k] + reach);
    }
    const double iLow = (eLow - m0) / dm, iHigh = (eHigh - m0) / dm;
    if (width > 0.0 && dm > 0.0 && std::isfinite(iLow) && std::isfinite(iHigh)) {
      if (iHigh < -1.0 || iLow > last + 1.0) {
        lo[k] = 1;
        hi[k] = 0;  // reaches no point
        continue;
      }
      lo[k] = std::max(0, static_cast<int>(std::floor(iLow)) - 1);
      hi[k] = std::min(last, static_cast<int>(std::ceil(iHigh)) + 1);
    }
    for (int i = lo[k]; i <= hi[k]; ++i) ++nearStart_[static_cast<size_t>(i) + 1];
  }
  for (int i = 0; i < channelCount_; ++i) nearStart_[i + 1] += nearStart_[i];
  near_.resize(static_cast<size_t>(nearStart_[channelCount_]));
  passFill_.assign(nearStart_.begin(), nearStart_.end() - 1);
  gaussianPass_ = std::all_of(companionShift_.begin(), companionShift_.end(), [](double c) { return c == 0.0; });
  if (gaussianPass_) {
    nearS_.resize(near_.size());
    nearCB_.resize(near_.size());
    nearB_.resize(near_.size());
    nearOn_.resize(near_.size());
    pass0S_.resize(static_cast<size_t>(channelCount_));
    pass0CB_.resize(static_cast<size_t>(channelCount_));
    pass0B_.resize(static_cast<size_t>(channelCount_));
    pass0On_.resize(static_cast<size_t>(channelCount_));
  }
  for (int k = gaussianPass_ ? 0 : 1; k < n_; ++k) {
    const int iLo = k > 0 ? lo[k] : 0, iHi = k > 0 ? hi[k] : last;
    if (!gaussianPass_) {
      for (int i = iLo; i <= iHi; ++i) near_[passFill_[i]++] = k;
      continue;
    }
    // The peak over its points: b and the far test as EvaluateWith has
    // them, exp(-b^2) along the points by the recurrence of a Gaussian on
    // an even grid (b falls by delta a point: s(i+1) = s(i) r(i),
    // r(i+1) = r(i) exp(-2 delta^2)), taken afresh every kRestart points
    // so that its rounding stays near that of exp itself.
    constexpr int kRestart = 16;
    const double* ak = a.data() + kBlock * k;
    const double width = PeakWidth(a.data(), k);
    const double energy = ak[kEnergy], height = ak[kHeight];
    const double delta = dm / width, q = std::exp(-2.0 * delta * delta);
    const double reach = kGaussianReach * width;
    double sPrev = 0.0, r = 0.0;
    int run = 0;
    for (int i = iLo; i <= iHi; ++i) {
      const double m = x_[static_cast<size_t>(i)] * a[kScale] + a[kShift];
      const bool on = !(width > 0.0) || std::fabs(energy - m) < reach;
      const double b = (energy - m) / width;
      double sv = 0.0;
      if (on) {
        if (run > 0 && run < kRestart) {
          sv = sPrev * r;
          r *= q;
          ++run;
        } else {
          sv = std::exp(-b * b);
          r = std::exp(2.0 * b * delta - delta * delta);
          run = 1;
        }
        sPrev = sv;
      } else {
        run = 0;
      }
      const double cb = 2.0 * height * sv / width * b;
      if (k == 0) {
        pass0On_[i] = on ? 1 : 0;
        pass0S_[i] = sv;
        pass0CB_[i] = cb;
        pass0B_[i] = b;
      } else {
        const int at = passFill_[i]++;
        near_[at] = k;
        nearOn_[at] = on ? 1 : 0;
        nearS_[at] = sv;
        nearCB_[at] = cb;
        nearB_[at] = b;
      }
    }
  }
  passParams_ = a.data();
  passMapping_ = m_ia[kShift] != 0 || m_ia[kScale] != 0;
}

void PkFitModel::Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) {
  EvaluateWith(i, a, y, dyda.data(), nullptr);
}

void PkFitModel::EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                                std::vector<unsigned>& nonzero) {
  if (gaussianPass_ && a.data() == passParams_ && i < static_cast<unsigned>(channelCount_)) {
    EvaluateGaussianPass(i, a.data(), y, dyda.data(), nonzero);
  } else {
    EvaluateWith(i, a, y, dyda.data(), &nonzero);
  }
}

void PkFitModel::EvaluateGaussianPass(unsigned i, const double* a, double& y, double* dyda,
                                      std::vector<unsigned>& nonzero) const {
  // EvaluateWith for Gaussian peaks without companions, from the values
  // StartSparsePass found for each peak near the point.
  y = 0.0;
  const double x = x_[i];
  const bool hold = settings_.holdConstantPeakWidth;
  const double m = x * a[kScale] + a[kShift];
  dyda[noiseSlot_] = dyda[fanoSlot_] = 0.0;
  if (pass0On_[i]) {
    const double s = pass0S_[i], cb = pass0CB_[i], b = pass0B_[i];
    y += a[kIntercept] + a[kSlope] * m + a[kHeight] * s;
    dyda[kIntercept] = 1.0;
    dyda[kSlope] = m;
    dyda[kHeight] = s;
    dyda[kEnergy] = -cb;
    dyda[kWidth] = cb * b;
    dyda[noiseSlot_] += cb * b * passDNoise_[0];
    dyda[fanoSlot_] += cb * b * passDFano_[0];
    dyda[kShift] = a[kSlope] + cb;
    dyda[kScale] = (a[kSlope] + cb) * x;
    nonzero.insert(nonzero.end(), fittedSlots_[0].begin(), fittedSlots_[0].end());
  } else {
    // The background line alone (the peak at zero height centred on the
    // channel in the general path).
    y += a[kIntercept] + a[kSlope] * m;
    dyda[kIntercept] = 1.0;
    dyda[kSlope] = m;
    dyda[kShift] = a[kSlope];
    dyda[kScale] = a[kSlope] * x;
    dyda[kEnergy] = dyda[kHeight] = dyda[kWidth] = 0.0;
    nonzero.insert(nonzero.end(), farSlots0_.begin(), farSlots0_.end());
  }
  for (int q = nearStart_[i]; q < nearStart_[i + 1]; ++q) {
    if (!nearOn_[q]) continue;
    const int k = near_[q];
    const double* ak = a + kBlock * k;
    const double s = nearS_[q], cb = nearCB_[q], b = nearB_[q];
    y += ak[kIntercept] + ak[kSlope] * m + ak[kHeight] * s;
    // Of a peak k > 0 only its energy, height and width can be fitted; its
    // share of the shared shift, scale (and width) goes to block 0.
    double* d = dyda + kBlock * k;
    d[kHeight] = s;
    d[kEnergy] = -cb;
    d[kWidth] = cb * b;
    if (passMapping_) {
      const double dShift = ak[kSlope] + cb;
      dyda[kShift] += dShift;
      dyda[kScale] += dShift * x;
    }
    if (hold) dyda[kWidth] += d[kWidth];
    dyda[noiseSlot_] += d[kWidth] * passDNoise_[k];
    dyda[fanoSlot_] += d[kWidth] * passDFano_[k];
    const std::vector<unsigned>& slots = fittedSlots_[k];
    for (const unsigned j : slots) nonzero.push_back(j);
  }
  if (i < fixed_.size()) y += fixed_[i];
}

double PkFitModel::ModelAt(unsigned i) const {
  std::vector<double> d(m_a.GetSz());
  double y = 0.0;
  EvaluateWith(i, m_a, y, d.data(), nullptr);
  return y;
}

double PkFitModel::EnergyReach(int k) const {
  return kEnergyReach * DetectorFWHMKeV(markedEnergy_[static_cast<size_t>(k)], 120.0);
}

bool PkFitModel::IsKnownLine(int k) const { return knownLine_[static_cast<size_t>(k)] != 0; }

double PkFitModel::WidthForFWHM(double fwhmKeV) const { return fwhmKeV / fwhmFactor_; }

void PkFitModel::Constrain(std::span<double> atry) {
  const double* old = m_a.data();
  // The peaks keep their energy order, among themselves and with the
  // marked peaks on either side of the group: the first and last stay in
  // the window, and a trial energy that would pass a neighbour (the one
  // below as just constrained, the one above as it was) keeps the old one.
  // Peaks left out of the fit keep their place, so the list stays in
  // order. A free peak stays within kEnergyReach resolutions of its mark:
  // farther away it is the fit of another peak.
  int below = -1;
  for (int k = 0; k < n_; ++k) {
    double& e = atry[kBlock * k + kEnergy];
    if (m_ia[kBlock * k + kEnergy] == 0) {
      e = old[kBlock * k + kEnergy];
      below = k;
      continue;
    }
    const double reach = EnergyReach(k);
    e = std::clamp(e, markedEnergy_[k] - reach, markedEnergy_[k] + reach);
    const int next = k + 1;
    if (below < 0 && e < fitLow_) e = fitLow_;
    // The last peak of a cut group may lie beyond its window: the next
    // group fits it.
    if (next >= n_ && e > fitHigh_ && !group_.cut) e = fitHigh_;
    double lower = below >= 0 ? atry[kBlock * below + kEnergy] : belowGroup_;
    // After a cut, the first peak keeps the earlier group's result: the
    // second may not pass that either.
    if (group_.prevCut && k == 1) lower = std::max(lower, markedEnergy_[0]);
    const double upper = next < n_ ? old[kBlock * next + kEnergy] : aboveGroup_;
    if (!(e > lower && e < upper)) e = old[kBlock * k + kEnergy];
    below = k;
  }
  if (m_ia[kShift] != 0 && settings_.knownLineTolerance > 0.0)
    atry[kShift] = std::clamp(atry[kShift], shift0_ - settings_.knownLineTolerance,
                              shift0_ + settings_.knownLineTolerance);
  // The detector's noise and Fano factor stay within a detector's bounds.
  atry[noiseSlot_] = std::clamp(atry[noiseSlot_], kNoiseLowEV / 1000.0, kNoiseHighEV / 1000.0);
  atry[fanoSlot_] = std::clamp(atry[fanoSlot_], kFanoLow, kFanoHigh);
  const bool hold = settings_.holdConstantPeakWidth;
  for (int k = 0; k < n_; ++k) {
    double* blk = atry.data() + kBlock * k;
    if (k > 0) {
      blk[kShift] = atry[kShift];
      blk[kScale] = atry[kScale];
      if (hold) blk[kWidth] = atry[kWidth];
    }
    const double trialHeight = blk[kHeight];
    if (profile_) profile_->Constrain(blk, old + kBlock * k);
    // A known line may be absent: its height goes down to 0, not below.
    if (IsKnownLine(k) && !(trialHeight > 0.0)) blk[kHeight] = 0.0;
    if (state_[k] == PeakState::Dropped) blk[kHeight] = 0.0;
    if (IsTied(k)) {
      blk[kWidth] = PeakWidth(atry.data(), k);
    } else if (k == 0 || !hold) {
      const double e = blk[kEnergy];
      const double low = std::max(WidthForFWHM(MinPeakFWHMKeV(e)), widthFloor_[k]);
      blk[kWidth] = std::clamp(blk[kWidth], low, std::max(low, WidthForFWHM(MaxPeakFWHMKeV(e))));
    }
  }
}

bool PkFitModel::ContinueFit() {
  if (handBack_) {
    const auto now = std::chrono::steady_clock::now();
    if (now < lastHandBack_ || now > lastHandBack_ + interval_) {
      handBack_(*this, false);
      lastHandBack_ = now;
      interval_ = std::chrono::milliseconds(1000);
    }
  }
  if (stop_ && stop_->load()) return false;
  // A fit that creeps (a parameter pressed against its bound gains a
  // little each step) has converged when ten steps together lower the
  // chi-square by less than a fifth of its value per degree of freedom:
  // the parameters then move by less than their errors. A
  // run of many steps ends at the step limit. Both end as converged: the
  // parameters are at the minimum the bounds allow.
  chiHistory_.push_back(m_chisq);
  const size_t s = chiHistory_.size();
  constexpr size_t kCreep = 10, kStepLimit = 150;
  const double points = static_cast<double>(y_.size());
  const double dof = std::max(1.0, points - static_cast<double>(Getnfit()));
  if (s > kCreep) {
    const double gain = (chiHistory_[s - 1 - kCreep] - chiHistory_[s - 1]) * points;
    const double perDof = chiHistory_[s - 1] * points / dof;
    if (gain < 0.2 * std::max(1.0, perDof)) {
      settled_ = true;
      return false;
    }
  }
  if (s >= kStepLimit) {
    settled_ = true;
    return false;
  }
  return true;
}

int PkFitModel::RunOnce(bool& covarianceValid, unsigned& steps) {
  std::fill(errors_.begin(), errors_.end(), 0.0);
  ListFittedSlots();
  // "Maximum Chi Squared" is the relative chi-square change at which the fit
  // counts as converged, compared as it stands. Scaled by the channel count
  // (the rule of the stored calibration fits), 1e-5 over a group of 900
  // channels would end the fit at the first step that gains less than 0.9 %,
  // with parameters up to a dozen standard errors from the minimum.
  kolmmath::LMDouble lm(y_, w_, *this, settings_.maxChiSquared, kolmmath::LMTolerance::Relative);
  lm.SetStepSolver(kolmmath::LMStepSolver::Cholesky);
  chiHistory_.clear();
  settled_ = false;
  int result = lm.FitParams();
  if (result == kolmmath::LMDouble::Stopped && settled_) result = kolmmath::LMDouble::Converged;
  chiSquare_ = lm.GetChiSq();
  steps = lm.GetSteps();
  covarianceValid = lm.CovarianceValid();
  if ((result == kolmmath::LMDouble::Converged || result == kolmmath::LMDouble::Stopped) && covarianceValid) {
    int row = 0;
    for (unsigned j = 0; j < Getn(); ++j) {
      if (m_ia[j] == 0) continue;
      const double err = lm.GetError(row, row);
      errors_[j] = std::isfinite(err) ? err : 0.0;
      ++row;
    }
  }
  return result;
}

void PkFitModel::DropPeak(int k, const std::string& why) {
  state_[k] = PeakState::Dropped;
  double* a = m_a.data() + kBlock * k;
  unsigned* fit = m_ia.data() + kBlock * k;
  a[kHeight] = 0.0;
  fit[kEnergy] = fit[kHeight] = 0;
  // Block 0's width is the group's with hold-width; it stays fitted.
  if (k > 0 || !settings_.holdConstantPeakWidth) fit[kWidth] = 0;
  // The group before reports its own last peak, the group after a cut
  // group's.
  if ((k > 0 || !group_.prevCut) && !(group_.cut && k == n_ - 1))
    notFitted_.push_back({group_.first + k, markedEnergy_[k], why});
  FlagResolution();
}

void PkFitModel::HoldLine(int k) { Hold(k, PeakState::HeldLine); }

bool PkFitModel::IsDetermined(int k, double significance) const {
  const int b = kBlock * k;
  const double h = m_a[b + kHeight], hErr = errors_[b + kHeight];
  return state_[k] == PeakState::Free && hErr > 0.0 && h > significance * hErr;
}

void PkFitModel::Hold(int k, PeakState state) {
  state_[k] = state;
  double* a = m_a.data() + kBlock * k;
  m_ia[kBlock * k + kEnergy] = 0;
  a[kEnergy] = markedEnergy_[k];
  HoldWidth(k, false);
  if (!(a[kHeight] > 0.0)) a[kHeight] = 0.0;
}

bool PkFitModel::HoldWidth(int k, bool needDetermined) {
  if (k == 0 && settings_.holdConstantPeakWidth) return false;  // the group's one width
  if (IsTied(k)) return false;                                  // the resolution's already
  // The resolution the free peaks whose width the data determine show,
  // scaled to this energy: the narrowest of them (a line is no narrower
  // than the detector's resolution; scatter peaks and blends are wider);
  // the detector's nominal width without one.
  const double e = m_a[kBlock * k + kEnergy];
  double width = HUGE_VAL;
  for (int j = 0; j < n_; ++j) {
    if (j == k || state_[j] != PeakState::Free) continue;
    const bool widthFitted = m_ia[kBlock * j + kWidth] != 0 || (j == 0 && settings_.holdConstantPeakWidth);
    if (!widthFitted || !IsDetermined(j, kWidthSignificance)) continue;
    const double ej = m_a[kBlock * j + kEnergy];
    const double wj = settings_.holdConstantPeakWidth ? m_a[kWidth] : m_a[kBlock * j + kWidth];
    width = std::min(width, wj * DetectorFWHMKeV(e, 80.0) / DetectorFWHMKeV(ej, 80.0));
  }
  if (needDetermined && !(width < HUGE_VAL)) return false;
  if (!(width < HUGE_VAL)) width = WidthForFWHM(DetectorFWHMKeV(e, 80.0));
  m_a[kBlock * k + kWidth] = width;
  m_ia[kBlock * k + kWidth] = 0;
  return true;
}

int PkFitModel::Fit() {
  notFitted_.clear();
  reason_.clear();
  double top = 0.0;
  for (double c : y_) top = std::max(top, c);
  int result = kolmmath::LMDouble::Failed;
  bool lastResort = false;
  {
    // The heights and the background first, with the energies at the marks
    // and the widths as they start: the free fit then starts near its
    // minimum instead of from the marked heights, which hold the
    // background and the neighbours' tails.
    std::vector<unsigned> flags(m_ia.begin(), m_ia.end());
    bool held = false;
    for (int k = 0; k < n_; ++k) {
      for (const int j : {kEnergy, kWidth}) {
        unsigned& f = m_ia[kBlock * k + j];
        held = held || f != 0;
        f = 0;
      }
    }
    m_ia[kShift] = m_ia[kScale] = 0;
    held = held || m_ia[noiseSlot_] != 0;
    m_ia[noiseSlot_] = m_ia[fanoSlot_] = 0;
    if (held && static_cast<int>(Getnfit()) > 0) {
      bool covarianceValid = false;
      unsigned steps = 0;
      const int first = RunOnce(covarianceValid, steps);
      if (first == kolmmath::LMDouble::Stopped) {
        outcome_ = GroupOutcome::Aborted;
        return first;
      }
    }
    std::copy(flags.begin(), flags.end(), m_ia.begin());
  }
  for (int pass = 0; pass <= 2 * n_ + 3; ++pass) {
    bool covarianceValid = false;
    unsigned steps = 0;
    result = RunOnce(covarianceValid, steps);
    if (result == kolmmath::LMDouble::Stopped) {
      outcome_ = GroupOutcome::Aborted;
      return result;
    }
    if (result != kolmmath::LMDouble::Converged && result != kolmmath::LMDouble::Failed) {
      outcome_ = GroupOutcome::Error;
      reason_ = "an error inside the fitter";
      return result;
    }
    if (result == kolmmath::LMDouble::Failed && channelCount_ < static_cast<int>(Getnfit())) {
      outcome_ = GroupOutcome::Failed;
      reason_ = std::to_string(channelCount_) + " channels are too few for its " + std::to_string(Getnfit()) +
                " fitted parameters";
      return result;
    }
    const bool converged = result == kolmmath::LMDouble::Converged && covarianceValid;
    std::vector<std::string> why;
    if (converged) {
      why = UndeterminedPeaks();
    } else {
      // A singular system or no covariance: the peaks that cannot be told
      // apart or have no height are the suspects.
      why.assign(static_cast<size_t>(n_), std::string());
      for (int k = 0; k < n_; ++k) {
        if (state_[k] != PeakState::Free) continue;
        if (!(m_a[kBlock * k + kHeight] > 1e-9 * std::max(top, 1.0))) why[k] = "no height in the data";
      }
    }
    // Twins: two neighbouring peaks of which one is not determined, within
    // the resolution of each other, are one peak.
    bool changed = false;
    for (int k = 0; k < n_; ++k) {
      if (state_[k] == PeakState::Dropped || why[k].empty()) continue;
      const double ek = m_a[kBlock * k + kEnergy];
      int twin = -1;
      // Only a neighbour: the merged peak stands between the two. Twins
      // are marked within the resolution of each other; a peak marked
      // farther away that the data do not determine is held at its mark
      // (below) before it is left out.
      const double mk = markedEnergy_[k];
      for (int j = std::max(0, k - 1); j <= std::min(n_ - 1, k + 1); ++j) {
        if (j == k || state_[j] == PeakState::Dropped) continue;
        const double mj = markedEnergy_[j];
        if (std::fabs(mj - mk) < kTwinShare * DetectorFWHMKeV(mk, 80.0) &&
            (twin < 0 || std::fabs(mj - mk) < std::fabs(markedEnergy_[twin] - mk)))
          twin = j;
      }
      if (twin < 0 || (IsKnownLine(k) && IsKnownLine(twin))) continue;
      if (group_.prevCut && twin == 0) {
        // The peak the group before fitted stays as it was fitted there.
        if (IsKnownLine(k)) continue;
        DropPeak(k, "merged with the peak at " + KeVText(m_a[kEnergy]) + " keV, too close to be told apart");
        why[k].clear();
        changed = true;
        continue;
      }
      // The pair is one peak at their height-weighted energy. The one kept
      // is the one whose mark stands nearer that energy (a known line
      // before any other): the peak the data show is its.
      const double ht = std::max(m_a[kBlock * twin + kHeight], 0.0);
      const double hkk = std::max(m_a[kBlock * k + kHeight], 0.0);
      const double et = m_a[kBlock * twin + kEnergy];
      const double blend = ht + hkk > 0.0 ? (ht * et + hkk * ek) / (ht + hkk) : 0.5 * (et + ek);
      int keep = twin, lose = k;
      if (std::fabs(markedEnergy_[k] - blend) < std::fabs(markedEnergy_[twin] - blend)) std::swap(keep, lose);
      if (IsKnownLine(lose) && !IsKnownLine(keep)) std::swap(keep, lose);
      double* ak = m_a.data() + kBlock * keep;
      if (state_[keep] == PeakState::HeldWeak) {
        // The pair's counts are more than the weak peak held: it is free
        // again, with the width of the higher of the two.
        state_[keep] = PeakState::Free;
        for (const int j : {kEnergy, kWidth}) m_ia[kBlock * keep + j] = startFlags_[kBlock * keep + j];
        if (m_ia[kBlock * keep + kWidth] != 0) ak[kWidth] = m_a[kBlock * (ht >= hkk ? twin : k) + kWidth];
      }
      if (m_ia[kBlock * keep + kEnergy] != 0) {
        const double reach = EnergyReach(keep);
        ak[kEnergy] = std::clamp(blend, markedEnergy_[keep] - reach, markedEnergy_[keep] + reach);
      }
      ak[kHeight] = ht + hkk;
      DropPeak(lose, "merged with the peak at " + KeVText(ak[kEnergy]) + " keV, too close to be told apart");
      why[keep].clear();
      why[lose].clear();
      changed = true;
    }
    // Twins merged: the others are judged again after the next pass, when
    // the pair no longer blurs their errors.
    const bool merged = changed;
    for (int k = 0; k < n_ && !merged; ++k) {
      if (state_[k] == PeakState::Dropped || why[k].empty()) continue;
      if (IsKnownLine(k) && state_[k] == PeakState::Free) {
        HoldLine(k);
      } else if (state_[k] == PeakState::Free &&
                 (m_ia[kBlock * k + kEnergy] != 0 || m_ia[kBlock * k + kWidth] != 0)) {
        // A second chance at its mark, with the resolution's width.
        Hold(k, PeakState::HeldWeak);
      } else {
        DropPeak(k, why[k]);
      }
      changed = true;
    }
    if (converged && !merged) {
      // A peak the data show but do not determine well is held at its mark,
      // or keeps the resolution's width.
      for (int k = 0; k < n_; ++k) {
        if (state_[k] != PeakState::Free || m_ia[kBlock * k + kHeight] == 0) continue;
        const bool energy = m_ia[kBlock * k + kEnergy] != 0, width = m_ia[kBlock * k + kWidth] != 0;
        if (!IsDetermined(k, kFreeSignificance) && (energy || width)) {
          Hold(k, IsKnownLine(k) ? PeakState::HeldLine : PeakState::HeldWeak);
          changed = true;
        } else if (width && !IsDetermined(k, kWidthSignificance) && HoldWidth(k, false)) {
          changed = true;
        }
      }
    }
    const bool anyLeft = std::any_of(state_.begin(), state_.end(), [](PeakState st) { return st != PeakState::Dropped; });
    if (!anyLeft) break;
    if (converged && !changed && !released_ && ReleaseStrongWidths()) continue;
    if (converged && !changed) {
      outcome_ = GroupOutcome::Fitted;
      return result;
    }
    if (!converged && !changed) {
      if (lastResort) break;
      // Last resort: hold every energy and width, and fit the heights and
      // the background alone.
      lastResort = true;
      for (int k = 0; k < n_; ++k) {
        if (state_[k] == PeakState::Dropped) continue;
        m_ia[kBlock * k + kEnergy] = 0;
        m_ia[kBlock * k + kWidth] = 0;
      }
      m_ia[kShift] = 0;
      m_ia[noiseSlot_] = m_ia[fanoSlot_] = 0;
    }
  }
  // Nothing of the group could be fitted.
  if (result == kolmmath::LMDouble::Failed && notFitted_.empty()) {
    outcome_ = GroupOutcome::Failed;
    reason_ = "the fit did not converge (a singular system or the step limit)";
  } else {
    outcome_ = GroupOutcome::Undetermined;
    std::string which;
    for (const NotFittedPeak& p : notFitted_) which += (which.empty() ? "" : ", ") + KeVText(p.energyKeV);
    reason_ = "the data determine none of its peaks (" + (which.empty() ? std::string("none left") : which) +
              " keV: too weak, at the range's edge, or too close to another peak to be told apart)";
  }
  return result;
}

std::vector<std::string> PkFitModel::UndeterminedPeaks() const {
  // A height the data determine is known to far better than ten times the
  // largest count of the window, an energy and a width to far better than
  // ten times the window's width; standard errors beyond these (1e7 counts
  // on a peak of a thousand, as two peaks a few eV apart give) say the data
  // cannot tell the parameter. A height not above its error, an energy
  // known worse than the resolution, or an energy pinned at the range's
  // edge is no fitted peak either. A held line is fitted at any height.
  double top = 0.0;
  for (double c : y_) top = std::max(top, c);
  const double span = fitHigh_ - fitLow_;
  const double* err = errors_.data();
  const bool hold = settings_.holdConstantPeakWidth;
  std::vector<std::string> why(static_cast<size_t>(n_));
  for (int k = 0; k < n_; ++k) {
    if (state_[k] == PeakState::Dropped) continue;
    const int b = kBlock * k;
    const double e = m_a[b + kEnergy], h = m_a[b + kHeight];
    const double eErr = err[b + kEnergy], hErr = err[b + kHeight], wErr = hold ? err[kWidth] : err[b + kWidth];
    if (!std::isfinite(eErr) || !std::isfinite(hErr) || !std::isfinite(wErr) || hErr > 10.0 * std::max(top, 1.0) ||
        eErr > 10.0 * span || wErr > 10.0 * span) {
      why[k] = "the data do not determine it";
    } else if (state_[k] == PeakState::HeldLine) {
      continue;
    } else if (m_ia[b + kHeight] != 0 && !(hErr < h)) {
      why[k] = "its height is not above its error";
    } else if (m_ia[b + kEnergy] != 0 && eErr > DetectorFWHMKeV(e, 120.0)) {
      why[k] = "its energy is known only to " + KeVText(eErr) + " keV";
    } else if (m_ia[b + kEnergy] != 0 && (std::fabs(e - fitLow_) < 1e-9 || std::fabs(e - fitHigh_) < 1e-9)) {
      why[k] = "it is pinned at the edge of the fitted range";
    }
  }
  return why;
}

double PkFitModel::ReducedChiSquare() const {
  int points = 0;
  for (double w : w_)
    if (w != 0.0) ++points;
  const int dof = points - static_cast<int>(Getnfit());
  return dof > 0 ? chiSquare_ / dof : 0.0;
}

void PkFitModel::WriteBack(MarkedPksStruct& peaks) const {
  const double* a = m_a.data();
  const double* err = errors_.data();
  const bool hold = settings_.holdConstantPeakWidth;
  for (int k = group_.prevCut ? 1 : 0; k < WrittenEnd(); ++k) {
    MarkedPk& p = peaks.GetPk(group_.first + k);
    if (state_[k] == PeakState::Dropped) {
      // Not fitted; it keeps the place the fit left it at, between its
      // neighbours, so the list stays in energy order.
      p.ClearFit();
      p.energy = a[kBlock * k + kEnergy];
      continue;
    }
    const int b = kBlock * k;
    p.fitLow = fitLow_;
    p.fitHigh = fitHigh_;
    p.bckIntercept = a[kIntercept];
    p.bckSlope = a[kSlope];
    p.energyShift = a[kShift];
    p.energyScale = a[kScale];
    p.interceptError = err[kIntercept];
    p.slopeError = err[kSlope];
    p.shiftError = err[kShift];
    p.scaleError = err[kScale];
    p.energy = a[b + kEnergy];
    p.energyError = err[b + kEnergy];
    p.height = a[b + kHeight];
    p.heightError = err[b + kHeight];
    double dNoise = 0.0, dFano = 0.0;
    p.width = PeakWidth(a, k, &dNoise, &dFano);
    p.widthError = IsTied(k) ? std::hypot(dNoise * err[noiseSlot_], dFano * err[fanoSlot_])
                             : (hold ? err[kWidth] : err[b + kWidth]);
    p.onBackground = onBackground_;
  }
}

void PkFitModel::ClearGroup(MarkedPksStruct& peaks) const {
  for (int k = group_.prevCut ? 1 : 0; k < WrittenEnd(); ++k) peaks.GetPk(group_.first + k).ClearFit();
}

int PkFitModel::WrittenEnd() const { return group_.cut && n_ > 1 ? n_ - 1 : n_; }

PkFitRunResult FitMarkedPeaks(const SpectrumCounts& spectrum, const FittedPksSettings& settings,
                              MarkedPksStruct& peaks, const std::atomic<bool>* stop, const PkFitHandBack& handBack) {
  PkFitRunResult run;
  peaks.profile = settings.profile;
  const int count = static_cast<int>(peaks.GetNumPks());
  if (count > 0 && !spectrum.IsCalibrated()) {
    run.error = "The spectrum has no channels or no energy calibration to fit.";
    return run;
  }
  const double hw = settings.peakFitWidth / 2.0;
  const double emin = MinKeV(spectrum), emax = MaxKeV(spectrum);
  std::vector<double> energies(static_cast<size_t>(count));
  // On the spectrum's fitted background the group's line only corrects it.
  const bool onBackground = !spectrum.bck.empty() && spectrum.bck.size() == spectrum.counts.size();
  const double lineSpan = onBackground ? HUGE_VAL : kStraightSpanKeV;
  // Without it, the continuum under the peaks is estimated only to judge
  // where one group's straight line can follow it and where the group is
  // cut; the peaks are fitted on their straight lines alone.
  std::vector<uint32_t> continuum;
  std::function<bool(double, double)> lineFollows;
  if (!onBackground && count >= 3) {
    const int first = spectrum.GetNearestPt(spectrum.GetMinEnergy());
    continuum = FitBackground(spectrum.counts, static_cast<unsigned>(std::max(first, 0)));
    lineFollows = [&spectrum, &continuum](double low, double high) {
      return StraightLineFollows(spectrum, continuum, low, high);
    };
  }
  int a = 0;
  bool prevCut = false;
  bool anyFailed = false;
  while (a < count) {
    if (stop && stop->load()) {
      run.aborted = true;
      break;
    }
    // The energies are read afresh: a cut group has refined the first of
    // the two peaks that start the next group.
    for (int i = 0; i < count; ++i) energies[i] = peaks.GetPk(i).energy;
    const FitGroupSpan group = NextFitGroup(energies, a, prevCut, emin, emax, hw, lineSpan, lineFollows);
    PkFitModel model(spectrum, settings, group, peaks, stop, handBack);
    PkFitGroupReport report;
    report.group = group;
    report.result = model.Fit();
    report.outcome = model.Outcome();
    report.chiSquare = model.ChiSquare();
    report.reducedChiSquare = model.ReducedChiSquare();
    report.fitLow = model.FitLow();
    report.fitHigh = model.FitHigh();
    report.reason = model.Reason();
    report.notFitted = model.NotFitted();
    run.groups.push_back(report);
    if (report.outcome == GroupOutcome::Fitted)
      model.WriteBack(peaks);
    else
      model.ClearGroup(peaks);
    if (handBack) handBack(model, true);
    if (report.outcome == GroupOutcome::Error) {
      run.error = "The profile fit stopped on an error inside the fitter.";
      return run;
    }
    if (report.outcome == GroupOutcome::Aborted) {
      run.aborted = true;
      break;
    }
    if (report.outcome == GroupOutcome::Failed || report.outcome == GroupOutcome::Undetermined) anyFailed = true;
    prevCut = group.cut;
    a += group.cut ? group.count - 2 : group.count;
  }
  if (run.aborted) {
    run.error = "The profile fit was stopped.";
    return run;
  }
  if (anyFailed) {
    run.error = "These peak groups were not fitted; their peaks are left unfitted:";
    for (const PkFitGroupReport& g : run.groups) {
      if (g.outcome != GroupOutcome::Failed && g.outcome != GroupOutcome::Undetermined) continue;
      run.error += "\n- " + KeVText(g.fitLow) + " to " + KeVText(g.fitHigh) + " keV: " + g.reason + ".";
    }
    return run;
  }
  run.success = true;
  return run;
}

std::vector<NotFittedPeak> PkFitRunResult::NotFittedPeaks() const {
  std::vector<NotFittedPeak> all;
  for (const PkFitGroupReport& g : groups)
    if (g.outcome == GroupOutcome::Fitted) all.insert(all.end(), g.notFitted.begin(), g.notFitted.end());
  return all;
}

std::string PkFitRunResult::Summary() const {
  std::string text;
  std::vector<double> left;
  for (const PkFitGroupReport& g : groups) {
    if (!text.empty()) text += '\n';
    text += KeVText(g.fitLow);
    text += " to ";
    text += KeVText(g.fitHigh);
    text += " keV: ";
    switch (g.outcome) {
      case GroupOutcome::Fitted: {
        char chi[96];
        std::snprintf(chi, sizeof chi, "fitted, reduced chi-square %.3g", g.reducedChiSquare);
        text += chi;
        if (!g.notFitted.empty()) text += ", " + std::to_string(g.notFitted.size()) + " of its peaks left out";
        for (const NotFittedPeak& p : g.notFitted) left.push_back(p.energyKeV);
        break;
      }
      case GroupOutcome::Aborted: text += "stopped"; break;
      default: text += "not fitted: " + g.reason; break;
    }
  }
  if (!left.empty()) {
    constexpr size_t kListed = 12;
    std::sort(left.begin(), left.end());
    text += "\n\nLeft out (too weak, too close to another peak or at a range's edge):";
    for (size_t i = 0; i < left.size() && i < kListed; ++i) text += (i ? ", " : " ") + KeVText(left[i]);
    text += " keV";
    if (left.size() > kListed) text += " and " + std::to_string(left.size() - kListed) + " more";
    text += ".";
  }
  return text;
}

std::string PkFitRunResult::Describe() const {
  std::string text;
  if (!error.empty()) text = error + "\n";
  for (const PkFitGroupReport& g : groups) {
    char line[160];
    std::snprintf(line, sizeof line, "\nPeaks %d to %d, %.3f to %.3f keV: ", g.group.first + 1,
                  g.group.first + g.group.count, g.fitLow, g.fitHigh);
    text += line;
    switch (g.outcome) {
      case GroupOutcome::Fitted: {
        char chi[64];
        std::snprintf(chi, sizeof chi, "fitted, reduced chi-square %.3g", g.reducedChiSquare);
        text += chi;
        break;
      }
      case GroupOutcome::Aborted: text += "stopped"; break;
      default: text += "not fitted: " + g.reason; break;
    }
    for (const NotFittedPeak& p : g.notFitted)
      text += "\n  the peak at " + KeVText(p.energyKeV) + " keV is not fitted: " + p.why;
  }
  return text;
}

double FittedModelAt(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, unsigned i) {
  const unsigned n = spectrum.GetNPts();
  if (i >= n) return 0.0;
  const double e = ((i + 0.5) * spectrum.gain + spectrum.offset) / 1000.0;
  const double continuum = spectrum.bck.size() == n ? spectrum.bck[i] : 0.0;
  // The background line of the group of the nearest fitted peak whose
  // range covers the channel (groups overlap after a cut).
  int best = -1;
  double nearest = HUGE_VAL;
  for (unsigned p = 0; p < peaks.GetNumPks(); ++p) {
    const MarkedPk& ref = peaks.GetPk(p);
    if (!ref.IsFitted() || e < ref.fitLow || e > ref.fitHigh) continue;
    const double d = std::fabs(e - ref.energy);
    if (d < nearest) {
      nearest = d;
      best = static_cast<int>(p);
    }
  }
  if (best < 0) return continuum;
  // Every fitted peak adds its profile: after a cut a peak's result is the
  // later group's, so no one group holds all the peaks there. A group
  // fitted on the spectrum's background corrects it by its line.
  const MarkedPk& ref = peaks.GetPk(static_cast<unsigned>(best));
  double model = (ref.onBackground ? continuum : 0.0) +
                 ref.bckIntercept + ref.bckSlope * (ref.energyShift + e * ref.energyScale);
  for (const MarkedPk& pk : peaks.pks)
    if (pk.IsFitted()) model += pk.ComputeI(peaks.profile, e);
  return model;
}

FitResidual FitResidualOver(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, double lowKeV,
                            double highKeV) {
  FitResidual r;
  if (!spectrum.IsCalibrated()) return r;
  double chi = 0.0;
  for (unsigned i = 0; i < spectrum.GetNPts(); ++i) {
    const double e = ((i + 0.5) * spectrum.gain + spectrum.offset) / 1000.0;
    const double c = spectrum.counts[i];
    if (e < lowKeV || e > highKeV || c <= 0.0) continue;
    const bool covered = std::any_of(peaks.pks.begin(), peaks.pks.end(), [e](const MarkedPk& p) {
      return p.IsFitted() && e >= p.fitLow && e <= p.fitHigh;
    });
    if (!covered) continue;
    const double model = FittedModelAt(spectrum, peaks, i);
    chi += (c - model) * (c - model) / c;
    r.residual += c - model;
    ++r.points;
  }
  r.chi2PerPoint = r.points ? chi / r.points : 0.0;
  return r;
}

double FitChiSquarePerPoint(const SpectrumCounts& spectrum, const MarkedPksStruct& peaks, double lowKeV,
                            double highKeV) {
  if (!spectrum.IsCalibrated()) return 0.0;
  const unsigned n = spectrum.GetNPts();
  double chi = 0.0;
  unsigned points = 0;
  for (unsigned i = 0; i < n; ++i) {
    const double e = ((i + 0.5) * spectrum.gain + spectrum.offset) / 1000.0;
    if (e < lowKeV || e > highKeV) continue;
    const double c = spectrum.counts[i];
    if (c <= 0.0) continue;
    const double model = FittedModelAt(spectrum, peaks, i);
    chi += (c - model) * (c - model) / c;
    ++points;
  }
  return points ? chi / points : 0.0;
}

std::optional<EnergyCalibration> CalibrateFromFit(const PkFitRunResult& run, const SpectrumCounts& spectrum,
                                                  const MarkedPksStruct& peaks, double e1eV, double e2eV) {
  if (!run.MayApply() || peaks.GetNumPks() == 0 || !spectrum.IsCalibrated()) return std::nullopt;
  EnergyCalibration cal{spectrum.gain, spectrum.offset};
  const MarkedPk& p1 = peaks.GetPk(0);
  if (!p1.IsFitted()) return std::nullopt;
  const double c1 = spectrum.GetBinNum(p1.energy * 1000.0);
  if (peaks.GetNumPks() == 2) {
    const MarkedPk& p2 = peaks.GetPk(1);
    if (!p2.IsFitted()) return std::nullopt;
    const double c2 = spectrum.GetBinNum(p2.energy * 1000.0);
    if (c1 != c2) {
      cal.gain = (e2eV - e1eV) / (c2 - c1);
      cal.offset = e1eV - cal.gain * (c1 + 0.5);
    } else {
      cal.gain = 1.0;
      cal.offset = 0.0;
    }
  } else {
    cal.gain = (e1eV - spectrum.offset) / (c1 + 0.5);
  }
  return cal;
}

std::optional<EnergyCalibration> FitEnergyCalibration(const PkFitRunResult& run, const SpectrumCounts& spectrum,
                                                      const MarkedPksStruct& peaks,
                                                      std::span<const double> referenceKeV) {
  if (!run.MayApply() || !spectrum.IsCalibrated() || referenceKeV.size() != peaks.GetNumPks()) return std::nullopt;
  // Straight line E(eV) = gain * (c + 0.5) + offset through the points.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(referenceKeV.size());
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const MarkedPk& p = peaks.GetPk(i);
    if (!p.IsFitted()) return std::nullopt;
    const double x = spectrum.GetBinNum(p.energy * 1000.0) + 0.5;
    const double y = referenceKeV[i] * 1000.0;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double det = n * sxx - sx * sx;
  if (n < 2 || !(std::fabs(det) > 1e-12 * std::max(1.0, n * sxx))) return std::nullopt;
  EnergyCalibration cal;
  cal.gain = (n * sxy - sx * sy) / det;
  cal.offset = (sy - cal.gain * sx) / n;
  return cal;
}

}  // namespace velrixeds
