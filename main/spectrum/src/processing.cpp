#include "velrixeds/processing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kolmmath/calculus.h"
#include "kolmmath/fourier.h"
#include "kolmmath/linear.h"

namespace velrixeds {

int RoundHalfAway(double x) { return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5); }

double ChannelMap::GetBinNum(double e) const {
  if (gain == 0.0 || n == 0) return -1.0;
  const double x = (e - offset) / gain - 0.5;
  return std::clamp(x, 0.0, static_cast<double>(n - 1));
}

unsigned ChannelMap::GetBinMin() const {
  const int i = GetNearestPt(GetMinEnergy());
  return i < 0 ? 0u : static_cast<unsigned>(i);
}

namespace {

uint32_t ToCount(double v) {
  if (!(v > 0.0)) return 0;  // also NaN
  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  return v + 0.5 >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v + 0.5);
}

}  // namespace

// --- Background fit ----------------------------------------------------------

std::vector<uint32_t> FitBackground(std::span<const uint32_t> counts, unsigned firstChannel) {
  constexpr int kTerms = 22;  // P0 ... P21
  const size_t n = counts.size();
  std::vector<uint32_t> bck(n, 0);
  if (n == 0) return bck;
  const size_t i0 = std::min<size_t>(firstChannel, n - 1);
  const size_t M = n - i0;
  const size_t maxPasses = std::max<size_t>(M, 30);

  std::vector<double> w(M), y(M), x(M);
  for (size_t j = 0; j < M; ++j) {
    y[j] = counts[i0 + j];
    x[j] = static_cast<double>(i0 + j);
    w[j] = y[j] > 0 ? 1.0 / y[j] : 2.0;
  }
  // Rows of the orthogonal basis at the fitted channels.
  std::vector<double> P(static_cast<size_t>(kTerms) * M);
  for (size_t j = 0; j < M; ++j) P[j] = 1.0;
  std::array<double, kTerms> c{}, prev{}, norm{};
  std::vector<double> fitted(M);
  long K = 0;

  for (size_t pass = 0; pass < maxPasses; ++pass) {
    prev = c;
    // No more orthogonal polynomials exist than channels with weight.
    const long weighted = std::count_if(w.begin(), w.end(), [](double v) { return v > 0.0; });
    int terms = 0;
    // The sums of row m over the channels; each row's are taken as the row
    // is made, in one walk over the channels.
    double sn = 0, sy = 0, sx = 0, sxp = 0;
    for (size_t j = 0; j < M; ++j) {
      const double wp = w[j] * P[j];
      sn += wp * P[j];
      sy += wp * y[j];
      sx += x[j] * wp * P[j];
    }
    for (int m = 0; m < kTerms && m < weighted; ++m) {
      const double* pm = &P[static_cast<size_t>(m) * M];
      const double* pm1 = m > 0 ? &P[static_cast<size_t>(m - 1) * M] : nullptr;
      // A zero norm (too few weighted channels for more terms) ends the basis.
      if (!(sn > 0.0) || !std::isfinite(sn)) break;
      norm[m] = sn;
      c[m] = sy / sn;
      terms = m + 1;
      if (m + 1 < kTerms && m + 1 < weighted) {
        const double a = sx / sn;
        const double b = pm1 ? sxp / norm[m - 1] : 0.0;
        double* next = &P[static_cast<size_t>(m + 1) * M];
        sn = sy = sx = sxp = 0;
        for (size_t j = 0; j < M; ++j) {
          const double v = (x[j] - a) * pm[j] - (pm1 ? b * pm1[j] : 0.0);
          next[j] = v;
          const double wp = w[j] * v;
          sn += wp * v;
          sy += wp * y[j];
          sx += x[j] * wp * v;
          sxp += x[j] * wp * pm[j];
        }
      } else if (m + 1 < kTerms) {
        const double a = sx / sn;
        const double b = pm1 ? sxp / norm[m - 1] : 0.0;
        double* next = &P[static_cast<size_t>(m + 1) * M];
        for (size_t j = 0; j < M; ++j) next[j] = (x[j] - a) * pm[j] - (pm1 ? b * pm1[j] : 0.0);
      }
    }
    if (terms == 0) break;  // every channel was dropped: keep the last background
    for (int m = terms; m < kTerms; ++m) c[m] = 0.0;

    // The fitted polynomial at each channel, its terms summed in order.
    std::fill(fitted.begin(), fitted.end(), 0.0);
    for (int m = 0; m < terms; ++m) {
      const double* pm = &P[static_cast<size_t>(m) * M];
      const double cm = c[m];
      for (size_t j = 0; j < M; ++j) fitted[j] += cm * pm[j];
    }
    // Degrees of freedom as signed: a count below zero means converged.
    const long D = static_cast<long>(M) - K - 21;
    K = 0;
    double chi2 = 0.0;
    for (size_t j = 0; j < M; ++j) {
      double s = fitted[j];
      if (s < 0) s = 0;
      const double r = y[j] - s;
      chi2 += r * r * w[j];
      bck[i0 + j] = ToCount(s);
      if (y[j] > s + 2.0 * std::sqrt(s)) {
        w[j] = 0.0;
      } else if (s > 0) {
        w[j] = 1.0 / s;
        ++K;
      } else {
        w[j] = 2.0;
      }
    }
    bool converged = D <= 0;
    for (int m = 0; m < terms && !converged; ++m) {
      const double d = prev[m] - c[m];
      if (!(d * d <= chi2 / (static_cast<double>(D) * norm[m]))) break;
      if (m == terms - 1) converged = true;
    }
    if (converged) break;
  }
  std::fill(bck.begin(), bck.begin() + static_cast<long>(i0), bck[i0]);
  return bck;
}

// --- Deconvolution -----------------------------------------------------------

unsigned BayesLength(unsigned n) {
  unsigned L = 2;
  while (L <= n) L *= 2;
  return L;
}

namespace {

// data <- data (*) kernel for an even kernel whose packed spectrum is real.
void ConvolveEven(std::vector<double>& data, const std::vector<double>& kernelSpectrum) {
  const size_t L = data.size();
  const double H = static_cast<double>(L / 2);
  kolmmath::Realfft(data, false);
  data[0] *= kernelSpectrum[0] / H;
  data[1] *= kernelSpectrum[1] / H;
  for (size_t k = 2; k < L; k += 2) {
    const double g = kernelSpectrum[k] / H;
    data[k] *= g;
    data[k + 1] *= g;
  }
  kolmmath::Realfft(data, true);
}

}  // namespace

std::vector<uint32_t> BayesDeconvolution(std::span<const uint32_t> counts, std::span<const uint32_t> bck,
                                         unsigned firstChannel, double gain) {
  const size_t n = counts.size();
  std::vector<uint32_t> out(n, 0);
  const size_t L = BayesLength(static_cast<unsigned>(n));
  const size_t H = L / 2;
  const bool useBck = bck.size() == n;

  std::vector<double> o(L, 0.0);
  for (size_t k = 0; firstChannel + k < n && k < L; ++k) {
    const size_t i = firstChannel + k;
    const double v = static_cast<double>(counts[i]) - (useBck ? static_cast<double>(bck[i]) : 0.0);
    o[k] = v > 0 ? v : 0.0;
  }
  // Gaussian of 146.7 eV FWHM with unit area over energy, at channel spacing.
  std::vector<double> g(L, 0.0);
  for (size_t j = 0; j <= H; ++j) {
    const double e = static_cast<double>(j) * gain;
    const double v = gain / 156.15731175731331 * std::exp(-(e * e) * 0.00012883243778486858);
    if (j == H) {
      g[H] = v;
    } else {
      g[j] = v;
      if (j > 0) g[L - j] = v;
    }
  }
  kolmmath::Realfft(g, false);

  std::vector<double> b = o;  // the estimate starts equal to the data
  ConvolveEven(b, g);
  std::vector<double> r(L, 0.0);
  constexpr double kTiny = 1e-30;
  for (size_t k = 0; k < L; ++k) r[k] = (o[k] > 0.0 && b[k] > kTiny) ? o[k] / b[k] : 0.0;
  ConvolveEven(r, g);
  for (size_t k = 0; firstChannel + k < n && k < L; ++k) out[firstChannel + k] = ToCount(o[k] * r[k]);
  return out;
}

// --- Peak location -----------------------------------------------------------

namespace {

// Walks one side of the peak at p (step +1 or -1) and returns the channel
// where it stopped (-1 or n when it ran out).
long WalkSide(const std::vector<double>& W, long p, int step) {
  constexpr double k = 1.4142135623730951;
  const long n = static_cast<long>(W.size());
  const double t = W[p];
  const double low = t - k * std::sqrt(t);
  double s = t + k * std::sqrt(t);
  long j = p + step;
  for (; j >= 0 && j < n; j += step) {
    const double h = W[j] + k * std::sqrt(W[j]);
    if (!(low <= h)) break;
    s = std::min(s, h);
  }
  for (; j >= 0 && j < n; j += step) {
    if (W[j] - k * std::sqrt(W[j]) > s) break;  // the next peak rises
    s = std::min(s, W[j] + k * std::sqrt(W[j]));
  }
  return j;
}

}  // namespace

std::vector<unsigned> LocatePeakChannels(std::span<const uint32_t> counts) {
  std::vector<unsigned> found;
  const long n = static_cast<long>(counts.size());
  if (n < 3) return found;
  std::vector<double> W(counts.begin(), counts.end());
  for (;;) {
    long p = -1;
    for (long i = 0; i < n; ++i)
      if (W[i] > 9.0 && (p < 0 || W[i] > W[p])) p = i;  // W > 3 sqrt(W)
    if (p < 0) break;
    found.push_back(static_cast<unsigned>(p));
    const long e = WalkSide(W, p, +1);
    const long f = WalkSide(W, p, -1);
    std::fill(W.begin() + p + 1, W.begin() + e, 0.0);
    std::fill(W.begin() + f + 1, W.begin() + p + 1, 0.0);
  }
  return found;
}

// --- Judging the marks ---------------------------------------------------------

namespace {
// 2.355^2 x 3.65 eV x 0.115: the spread of the charge per eV of the photon.
constexpr double kFanoTerm = 2.3548200450309493 * 2.3548200450309493 * 3.65 * 0.115;
constexpr double kFourLn2 = 2.772588722239781;
// The share of a stronger peak's modelled counts that is uncertain: its
// tails and weaker lines are not Gaussian.
constexpr double kShapeError = 0.05;

long Channels(double eV, double gain) { return std::max(1L, std::lround(eV / std::fabs(gain))); }

// The counts of a spectrum less what the peaks already found put into
// them; the variances stay those of the measured counts.
struct Residual {
  std::span<const uint32_t> counts;
  std::span<const double> peaks;  // empty, or one value per channel
  double At(long j) const {
    return counts[static_cast<size_t>(j)] - (peaks.empty() ? 0.0 : peaks[static_cast<size_t>(j)]);
  }
};

PeakSignal AboveBackground(const Residual& r, std::span<const uint32_t> bck, const ChannelMap& map, unsigned p,
                           double fwhmEV) {
  const long n = static_cast<long>(r.counts.size());
  PeakSignal s;
  if (bck.size() != r.counts.size() || p >= r.counts.size() || map.gain == 0.0) return s;
  const long half = Channels(fwhmEV / 2.0, map.gain);
  double net = 0.0, c = 0.0;
  for (long j = std::max(0L, static_cast<long>(p) - half); j <= std::min(n - 1, static_cast<long>(p) + half); ++j) {
    net += r.At(j) - bck[static_cast<size_t>(j)];
    c += r.counts[static_cast<size_t>(j)];
  }
  s.net = net;
  s.sigma = std::sqrt(std::max(c, 1.0));
  return s;
}

PeakSignal AboveSurroundings(const Residual& r, const ChannelMap& map, unsigned p, double fwhmEV) {
  const long n = static_cast<long>(r.counts.size());
  PeakSignal s;
  if (p >= r.counts.size() || map.gain == 0.0) return s;
  const long half = Channels(fwhmEV / 2.0, map.gain);
  const long near = std::max(half + 1, Channels(fwhmEV, map.gain));
  const long far = std::max(near, Channels(1.5 * fwhmEV, map.gain));
  const long pc = static_cast<long>(p);
  // Sum and variance of a run of channels; false when it leaves the spectrum.
  // The stronger peaks' shapes taken off are good to a few percent (their
  // tails and their weaker lines are not Gaussian): that share of what was
  // taken off counts as uncertain too.
  auto run = [&](long from, long to, double& sum, double& var, double& taken) {
    if (from < 0 || to > n - 1) return false;
    sum = var = taken = 0.0;
    for (long j = from; j <= to; ++j) {
      sum += r.At(j);
      var += r.counts[static_cast<size_t>(j)];
      if (!r.peaks.empty()) taken += r.peaks[static_cast<size_t>(j)];
    }
    var = std::max(var, 1.0) + (kShapeError * taken) * (kShapeError * taken);
    return true;
  };
  double centre = 0.0, centreVar = 0.0, centreTaken = 0.0;
  if (!run(std::max(0L, pc - half), std::min(n - 1, pc + half), centre, centreVar, centreTaken)) return s;
  const double width = static_cast<double>(std::min(n - 1, pc + half) - std::max(0L, pc - half) + 1);
  const double sideWidth = static_cast<double>(far - near + 1);
  double l = 0, vl = 0, tl = 0, rr = 0, vr = 0, tr = 0;
  bool left = run(pc - far, pc - near, l, vl, tl);
  bool right = run(pc + near, pc + far, rr, vr, tr);
  if (!left && !right) return s;  // no room around the peak to judge it
  // A peak clear of a stronger neighbour whose flank fills one side only is
  // judged by the other side.
  if (left && right && centreTaken < 0.1 * centre) {
    if (tl > 0.1 * l && tr < 0.02 * rr) left = false;
    else if (tr > 0.1 * rr && tl < 0.02 * l) right = false;
  }

  // Mean per channel of the straight line through the sides, and its variance.
  double base = 0.0, baseVar = 0.0;
  if (left && right) {
    base = 0.5 * (l + rr) / sideWidth;
    baseVar = 0.25 * (vl + vr) / (sideWidth * sideWidth);
  } else {
    base = (left ? l : rr) / sideWidth;
    baseVar = (left ? vl : vr) / (sideWidth * sideWidth);
  }
  s.net = centre - width * base;
  s.sigma = std::sqrt(centreVar + width * width * baseVar);
  // A baseline from one side does not see a slope or a tail under the
  // peak: five standard deviations are asked instead of three.
  if (left != right) s.sigma *= 5.0 / 3.0;
  return s;
}

// Adds a Gaussian of the detector's width with this height at channel p,
// out to 3 FWHM on both sides.
void AddPeakShape(std::vector<double>& shape, const ChannelMap& map, unsigned p, double height, double fwhmEV) {
  const long n = static_cast<long>(shape.size());
  const long reach = Channels(3.0 * fwhmEV, map.gain);
  const double e0 = map.GetEnergy(p);
  for (long j = std::max(0L, static_cast<long>(p) - reach); j <= std::min(n - 1, static_cast<long>(p) + reach); ++j) {
    const double d = map.GetEnergy(static_cast<unsigned>(j)) - e0;
    shape[static_cast<size_t>(j)] += height * std::exp(-kFourLn2 * d * d / (fwhmEV * fwhmEV));
  }
}
}  // namespace

double DetectorResolution::FwhmEV(double energyEV) const {
  return std::sqrt(noiseEV * noiseEV + kFanoTerm * std::max(energyEV, 0.0));
}

DetectorResolution DetectorResolution::FromFwhm(double fwhmEV, double atEV) {
  const double n2 = fwhmEV * fwhmEV - kFanoTerm * std::max(atEV, 0.0);
  return {n2 > 0.0 ? std::sqrt(n2) : 0.0};
}

PeakSignal PeakAboveBackground(std::span<const uint32_t> counts, std::span<const uint32_t> bck, const ChannelMap& map,
                               unsigned p, double fwhmEV) {
  return AboveBackground({counts, {}}, bck, map, p, fwhmEV);
}

PeakSignal PeakAboveSurroundings(std::span<const uint32_t> counts, const ChannelMap& map, unsigned p, double fwhmEV) {
  return AboveSurroundings({counts, {}}, map, p, fwhmEV);
}

namespace {
// The judgement, handing back the Gaussians of the peaks kept too.
std::vector<MarkVerdict> Judge(std::span<const unsigned> found, std::span<const uint32_t> counts,
                               std::span<const uint32_t> bck, const ChannelMap& map,
                               const DetectorResolution& resolution, std::vector<double>& shapes) {
  std::vector<MarkVerdict> verdict(found.size(), MarkVerdict::Peak);
  shapes.assign(counts.size(), 0.0);
  if (map.gain == 0.0 || counts.empty()) return verdict;  // without energies there is nothing to judge by
  const bool haveBck = bck.size() == counts.size();
  const double emin = map.GetMinEnergy();
  // The marks judged so far, each stronger than every later one (the walk
  // finds the largest first), and the counts the peaks among them put into
  // the spectrum, so that a weaker mark is judged on what they leave.
  std::vector<double> kept;
  const Residual residual{counts, shapes};
  for (size_t i = 0; i < found.size(); ++i) {
    const unsigned p = found[i];
    if (p >= counts.size()) {
      verdict[i] = MarkVerdict::NotSignificant;
      continue;
    }
    const double e = map.GetEnergy(p);
    const double fwhm = resolution.FwhmEV(e);
    const bool twin = std::any_of(kept.begin(), kept.end(), [&](double k) {
      return std::fabs(k - e) < 0.5 * std::max(fwhm, resolution.FwhmEV(k));
    });
    if (twin) {
      verdict[i] = MarkVerdict::Twin;
      continue;
    }
    // A mark set aside still stands for the counts around it: a weaker mark
    // beside it is the same bump.
    kept.push_back(e);
    if (e < emin) {
      verdict[i] = MarkVerdict::BelowRange;
      continue;
    }
    const PeakSignal local = AboveSurroundings(residual, map, p, fwhm);
    const bool significant = (local.sigma > 0.0 || haveBck) && (local.sigma == 0.0 || local.Significant()) &&
                             (!haveBck || AboveBackground(residual, bck, map, p, fwhm).Significant());
    if (!significant) {
      verdict[i] = MarkVerdict::NotSignificant;
      continue;
    }
    // The peak's height above its surroundings, as a Gaussian of the
    // detector's width: what it adds to its neighbours' channels.
    const double width = static_cast<double>(2 * Channels(fwhm / 2.0, map.gain) + 1);
    // A Gaussian's mean over +-FWHM/2 is 0.761 of its top; its sides at 1 to
    // 1.5 FWHM, taken off as baseline, hold 0.02 of it.
    const double meanShare = 0.741;
    AddPeakShape(shapes, map, p, std::max(0.0, local.net / width / meanShare), fwhm);
  }
  return verdict;
}
}  // namespace

std::vector<MarkVerdict> JudgePeakChannels(std::span<const unsigned> found, std::span<const uint32_t> counts,
                                           std::span<const uint32_t> bck, const ChannelMap& map,
                                           const DetectorResolution& resolution) {
  std::vector<double> shapes;
  return Judge(found, counts, bck, map, resolution, shapes);
}

double MeasuredFwhm(std::span<const uint32_t> counts, std::span<const uint32_t> bck, const ChannelMap& map,
                    unsigned p, bool upperHalfOnly) {
  const long n = static_cast<long>(counts.size());
  if (bck.size() != counts.size() || p >= counts.size() || map.gain == 0.0) return 0.0;
  auto net = [&](long j) {
    double c = 0.0, b = 0.0;
    int k = 0;
    for (long q = std::max(0L, j - 1); q <= std::min(n - 1, j + 1); ++q, ++k) {
      c += counts[static_cast<size_t>(q)];
      b += bck[static_cast<size_t>(q)];
    }
    return (c - b) / k;
  };
  const double half = net(static_cast<long>(p)) / 2.0;
  if (!(half > 0.0)) return 0.0;
  auto edge = [&](int step) {
    long j = static_cast<long>(p);
    while (j + step >= 0 && j + step < n && net(j + step) > half) j += step;
    if (j + step < 0 || j + step >= n) return -1.0;
    const double a = net(j), b = net(j + step);
    return static_cast<double>(j) + step * (a - half) / std::max(a - b, 1e-12);
  };
  const double hi = edge(+1);
  if (upperHalfOnly) return hi < 0.0 ? 0.0 : 2.0 * (hi - static_cast<double>(p)) * std::fabs(map.gain);
  const double lo = edge(-1);
  if (lo < 0.0 || hi < 0.0) return 0.0;
  return (hi - lo) * std::fabs(map.gain);
}

DetectorResolution EstimateResolution(std::span<const unsigned> found, std::span<const uint32_t> counts,
                                      std::span<const uint32_t> bck, const ChannelMap& map) {
  const DetectorResolution standard;
  if (bck.size() != counts.size() || map.gain == 0.0) return standard;
  // The strongest marks first (the walk's order); a peak with a mark of a
  // fifth of its height or more within two FWHM is no lone peak.
  std::vector<double> noise;
  for (size_t i = 0; i < found.size() && noise.size() < 7; ++i) {
    const unsigned p = found[i];
    const double e = map.GetEnergy(p);
    if (e < 2000.0 || e > 10000.0 || p >= counts.size()) continue;
    const double fwhm = standard.FwhmEV(e);
    bool lone = true;
    for (size_t j = 0; j < found.size() && lone; ++j)
      lone = j == i || found[j] >= counts.size() || std::fabs(map.GetEnergy(found[j]) - e) > 2.0 * fwhm ||
             counts[found[j]] < 0.2 * counts[p];
    if (!lone || !PeakAboveBackground(counts, bck, map, p, fwhm).Significant(20.0)) continue;
    const double w = MeasuredFwhm(counts, bck, map, p);
    if (w > 0.6 * fwhm && w < 1.8 * fwhm) noise.push_back(DetectorResolution::FromFwhm(w, e).noiseEV);
  }
  if (noise.size() < 2) return standard;
  std::sort(noise.begin(), noise.end());
  const size_t m = noise.size() / 2;
  return {noise.size() % 2 ? noise[m] : 0.5 * (noise[m - 1] + noise[m])};
}

namespace {
// A weaker peak further than this many FWHM from a stronger one leaves a
// dip between them, where the walk stops.
constexpr double kShoulderReach = 1.5;
// Standard deviations of a channel's counts by which the top of a shoulder,
// less the Gaussians of the stronger peaks, stands above the background: a
// peak the fit cannot do without, and far more than the stronger peaks'
// tails and the misfit of their Gaussians leave on their flanks.
constexpr double kShoulderSigma = 20.0;
}  // namespace

std::vector<unsigned> LocatePeakChannels(std::span<const uint32_t> counts, std::span<const uint32_t> bck,
                                         const ChannelMap& map) {
  std::vector<unsigned> found = LocatePeakChannels(counts);
  const DetectorResolution resolution = EstimateResolution(found, counts, bck, map);
  std::vector<double> shapes;
  std::vector<MarkVerdict> verdict = Judge(found, counts, bck, map, resolution, shapes);
  // A peak less than a FWHM or so from a stronger one makes no dip between
  // them, only a shoulder on its flank, and the walk goes down through it.
  // The counts less the Gaussians of the peaks kept show such a peak as a
  // top of its own. A top there that stands out by far beside a peak is a
  // shoulder: the walk over those counts adds its mark after the first
  // ones, and all are judged again, each on what the stronger peaks leave.
  if (!found.empty() && bck.size() == counts.size() && map.gain != 0.0) {
    std::vector<uint32_t> rest(counts.size(), 0);
    for (size_t j = 0; j < counts.size(); ++j) rest[j] = ToCount(static_cast<double>(counts[j]) - shapes[j]);
    std::vector<double> peaks;
    for (size_t i = 0; i < found.size(); ++i)
      if (verdict[i] == MarkVerdict::Peak) peaks.push_back(map.GetEnergy(found[i]));
    auto isShoulder = [&](unsigned p) {
      const double e = map.GetEnergy(p);
      const double c = std::max(1.0, static_cast<double>(counts[p]));
      return static_cast<double>(rest[p]) - bck[p] > kShoulderSigma * std::sqrt(c) &&
             std::any_of(peaks.begin(), peaks.end(), [&](double k) {
               return std::fabs(k - e) < kShoulderReach * std::max(resolution.FwhmEV(e), resolution.FwhmEV(k));
             });
    };
    const size_t first = found.size();
    for (unsigned p : LocatePeakChannels(rest))
      if (isShoulder(p) && std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
    // Judged again strongest first, as the walk found them: a mark beside a
    // shoulder is judged on what the shoulder's Gaussian leaves.
    if (found.size() > first) {
      std::stable_sort(found.begin(), found.end(), [&](unsigned a, unsigned b) { return counts[a] > counts[b]; });
      verdict = Judge(found, counts, bck, map, resolution, shapes);
    }
  }
  std::vector<unsigned> peaks;
  for (size_t i = 0; i < found.size(); ++i)
    if (verdict[i] == MarkVerdict::Peak) peaks.push_back(found[i]);
  return peaks;
}

// --- Fill fit ----------------------------------------------------------------

namespace {

bool EndsInside(const FillFitStruct& fill, size_t n) {
  return fill.firstChannel >= 0 && fill.lastChannel >= 0 && static_cast<size_t>(fill.firstChannel) < n &&
         static_cast<size_t>(fill.lastChannel) < n;
}

}  // namespace

double ComputeFillArea(const FillFitStruct& fill, std::span<const uint32_t> counts, double gain) {
  if (fill.firstChannel == fill.lastChannel || !EndsInside(fill, counts.size())) return 0.0;
  const int lo = std::min(fill.firstChannel, fill.lastChannel);
  const int hi = std::max(fill.firstChannel, fill.lastChannel);
  std::vector<double> region(counts.begin() + lo, counts.begin() + hi + 1);
  return kolmmath::Calculus(region).GetAreaUnder() * gain * 0.001;
}

bool ComputeFillFit(FillFitStruct& fill, const FillFitInput& in) {
  if (fill.coefficients.size() != 2 || !EndsInside(fill, in.counts.size())) return false;
  auto display = [&](int i) {
    double v = in.counts[static_cast<size_t>(i)];
    if (in.showCPS && in.liveTime != 0.0) v /= in.liveTime;
    if (in.logY) v = v > 0 ? std::log10(v) : -5.0;
    return v;
  };
  kolmmath::PolyFit line(1);
  line.AddData(in.map.GetEnergy(static_cast<unsigned>(fill.firstChannel)), display(fill.firstChannel));
  line.AddData(in.map.GetEnergy(static_cast<unsigned>(fill.lastChannel)), display(fill.lastChannel));
  if (!line.Solve()) return false;
  const auto c = line.GetCoefficients();
  if (c.size() != 2) return false;
  fill.coefficients = {c[0], c[1]};
  fill.area = ComputeFillArea(fill, in.counts, in.map.gain);
  return true;
}

double ComputeFillBck(const FillFitStruct& fill, const ChannelMap& map, unsigned i) {
  if (fill.coefficients.size() < 2) return 0.0;
  return fill.coefficients[0] + fill.coefficients[1] * map.GetEnergy(i);
}

}  // namespace velrixeds
