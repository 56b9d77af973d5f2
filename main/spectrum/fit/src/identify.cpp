#include "velrixeds/identify.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace velrixeds {

LineRange GetLineRange(const SpectrumCounts& spectrum) {
  return {spectrum.GetMinEnergy() / 1000.0, spectrum.GetMaxEnergy() / 1000.0};
}

double ComptonEnergy(double e, double dl) { return 12.3981 / (12.3981 / e + dl); }

namespace {
struct Candidate {
  double energy;
  double g;
  int shell;
  int band;
  int num;
};

// The element's lines in range with g != 0 and 100 g / maxI >= minimumI;
// `strongest` the first of the largest g (-1 when none).
// With excitationKeV above 0, the lines of the subshells whose edge lies
// below it alone.
std::vector<Candidate> CandidatesOf(const atomdata::Element& element, const LineRange& range,
                                    const SearchSettings& settings, int& strongest, double& maxI,
                                    double excitationKeV = 0.0) {
  std::vector<Candidate> candidates;
  strongest = -1;
  maxI = 0.0;
  auto excited = [&](const atomdata::Edge& edge) { return !(excitationKeV > 0.0) || edge.energy < excitationKeV; };
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    if (!excited(edge)) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      if (range.Contains(edge.GetLine(l).energy)) maxI = std::max(maxI, edge.GetLineI(l));
  }
  if (!(maxI > 0.0)) return candidates;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    if (!excited(edge)) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const atomdata::Line& line = edge.GetLine(l);
      const double g = edge.GetLineI(l);
      if (!range.Contains(line.energy) || g == 0.0 || 100.0 * g / maxI < settings.minimumI) continue;
      if (strongest < 0 || g > candidates[strongest].g) strongest = static_cast<int>(candidates.size());
      candidates.push_back({line.energy, g, static_cast<int>(edge.shell), static_cast<int>(line.band),
                            static_cast<int>(line.bandIndex)});
    }
  }
  return candidates;
}

// The window of peak i: to the midpoints with its neighbours (or the range's
// ends), at most searchThreshold / 2 away; closed at both ends.
std::pair<double, double> PeakWindow(const MarkedPksStruct& peaks, unsigned i, const LineRange& range, double tol) {
  const unsigned np = peaks.GetNumPks();
  const double ei = peaks.GetPk(i).energy;
  double low = i == 0 ? (range.lo + ei) / 2.0 : (peaks.GetPk(i - 1).energy + ei) / 2.0;
  double high = i + 1 == np ? (range.hi + ei) / 2.0 : (peaks.GetPk(i + 1).energy + ei) / 2.0;
  if (ei - low > tol) low = ei - tol;
  if (high - ei > tol) high = ei + tol;
  return {low, high};
}
}  // namespace

void IdentifyElement(const atomdata::Element& element, const LineRange& range, const SearchSettings& settings,
                     MarkedPksStruct& peaks, MatchedElementStruct& found, double excitationKeV) {
  int strongest = -1;
  double maxI = 0.0;
  const std::vector<Candidate> candidates = CandidatesOf(element, range, settings, strongest, maxI, excitationKeV);
  if (candidates.empty()) return;

  const double tol = settings.searchThreshold / 2.0;
  int total = 0;
  const unsigned np = peaks.GetNumPks();
  for (unsigned i = 0; i < np; ++i) {
    MarkedPk& pk = peaks.GetPk(i);
    const auto [low, high] = PeakWindow(peaks, i, range, tol);
    int c = 0, best = -1;
    double s = 0.0, w = 0.0;
    for (int j = 0; j < static_cast<int>(candidates.size()); ++j) {
      const Candidate& cand = candidates[j];
      if (cand.energy < low || cand.energy > high) continue;
      ++c;
      s += cand.g;
      w += cand.energy * cand.g;
      if (best < 0 || cand.g > candidates[best].g) best = j;
    }
    if (c == 0) continue;
    MatchedPk m;
    m.symbol = element.symbol;
    m.series = candidates[best].shell;
    m.band = candidates[best].band;
    m.num = candidates[best].num;
    m.totalRelI = s;
    m.weightedEnergy = w / s;
    m.strongest = best == strongest;
    pk.matches.push_back(m);
    total += c;
  }
  if (total > 0) found.elements.push_back({element.symbol, static_cast<int>(candidates.size()), total, maxI});
}

void SearchSourceMatches(const ScatterSource& source, const SearchSettings& settings, MarkedPksStruct& peaks,
                         MatchedElementStruct& found) {
  const double dl = source.comptonShiftAngstrom;
  const double tol = settings.searchThreshold / 2.0;
  int compton = 0, elastic = 0;
  for (MarkedPk& pk : peaks.pks) {
    for (double e : source.lineEnergiesKeV) {
      if (e == 0.0) continue;
      const double ec = ComptonEnergy(e, dl);
      MatchedPk m;
      m.series = 6;
      m.band = 11;
      m.totalRelI = 1.0;
      m.num = 0;
      m.strongest = true;
      if (std::fabs(ec - pk.energy) < tol) {
        m.symbol = "CS";
        m.weightedEnergy = ec;
        pk.matches.push_back(m);
        ++compton;
      } else if (std::fabs(e - pk.energy) < tol) {
        m.symbol = "ES";
        m.weightedEnergy = e;
        pk.matches.push_back(m);
        ++elastic;
      }
    }
  }
  const int lines = static_cast<int>(source.lineEnergiesKeV.size());
  if (compton > 0) found.elements.push_back({"CS", lines, compton, 0.0});
  if (elastic > 0) found.elements.push_back({"ES", lines, elastic, 0.0});
}

void SelectBestElements(const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found) {
  auto& els = found.elements;
  for (int e = static_cast<int>(els.size()) - 1; e >= 0; --e) {
    const std::string symbol = els[e].symbol;
    bool supported = false;
    for (const MarkedPk& pk : peaks.pks) {
      const int m = pk.GetMatch(symbol);
      if (m >= 0 && pk.matches[m].strongest) {
        supported = true;
        break;
      }
    }
    if (supported) continue;
    for (MarkedPk& pk : peaks.pks) {
      const int m = pk.GetMatch(symbol);
      if (m >= 0) pk.matches.erase(pk.matches.begin() + m);
    }
    els.erase(els.begin() + e);
  }

  for (MarkedPk& pk : peaks.pks) {
    for (int n = static_cast<int>(pk.matches.size()) - 1; n >= 0; --n) {
      const MatchedPk& mn = pk.matches[n];
      const int e = found.FindElement(mn.symbol);
      if (e < 0 || els[e].numMatches != 1 || (settings.singleStrongLines && mn.strongest)) continue;
      for (int j = 0; j < n; ++j) {
        const MatchedPk& mj = pk.matches[j];
        const int fj = found.FindElement(mj.symbol);
        if ((fj >= 0 && els[fj].numMatches > 1) || (mj.strongest && settings.singleStrongLines)) {
          pk.matches.erase(pk.matches.begin() + n);
          els.erase(els.begin() + e);
          break;
        }
      }
    }
  }
}

void IdentifyElements(const atomdata::ElementDBase& dbase, const LineRange& range, const ScatterSource& source,
                      const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found) {
  found.elements.clear();
  peaks.RemoveAllElements();
  dbase.EnumElements([&](const atomdata::Element& element) {
    IdentifyElement(element, range, settings, peaks, found);
    return true;
  });
  if (settings.includeSourceLines) SearchSourceMatches(source, settings, peaks, found);
  if (!settings.findAll) SelectBestElements(settings, peaks, found);
}

// --- Identification of a measured spectrum ---------------------------------

bool NoSampleHolds(const atomdata::Element& element) {
  const int z = element.Z;
  return z == 36 || z == 43 || z == 54 || z == 61 || z >= 84;
}

std::vector<IdentifyInput::Anode> UsualAnodes(const atomdata::ElementDBase& dbase) {
  std::vector<IdentifyInput::Anode> anodes;
  for (const char* symbol : {"Rh", "Mo", "Ag", "Pd", "Cu", "Cr"}) {
    const atomdata::Element* el = dbase.GetElement(symbol);
    if (!el) continue;
    IdentifyInput::Anode anode;
    anode.symbol = symbol;
    double maxI = 0.0, strongest = 0.0;
    int strongShell = -1;
    for (unsigned e = 0; e < el->GetNumEdges(); ++e)
      for (unsigned l = 0; l < el->GetEdge(e).GetNumLines(); ++l)
        if (el->GetEdge(e).GetLineI(l) > maxI) {
          maxI = el->GetEdge(e).GetLineI(l);
          strongest = el->GetEdge(e).GetLine(l).energy;
          strongShell = static_cast<int>(el->GetEdge(e).shell);
        }
    if (!(maxI > 0.0)) continue;
    anode.linesKeV.push_back(strongest);
    // Its other lines of some strength, in every shell (the tube's L lines
    // scatter as well as its K lines).
    for (unsigned e = 0; e < el->GetNumEdges(); ++e) {
      const atomdata::Edge& edge = el->GetEdge(e);
      double edgeMax = 0.0;
      for (unsigned l = 0; l < edge.GetNumLines(); ++l) edgeMax = std::max(edgeMax, edge.GetLineI(l));
      for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
        const double g = edge.GetLineI(l), keV = edge.GetLine(l).energy;
        if (g >= 0.1 * edgeMax && keV != strongest) {
          if (static_cast<int>(edge.shell) == strongShell)
            anode.linesKeV.push_back(keV);
          else
            anode.other.push_back({keV, g, static_cast<int>(edge.shell), static_cast<int>(e)});
        }
        if (g >= 0.4 * maxI) anode.strongKeV.push_back(keV);
      }
    }
    anodes.push_back(std::move(anode));
  }
  return anodes;
}

IdentifyInput IdentifyInputOf(const SpectrumCounts& spectrum, const ScatterSource& source,
                              const atomdata::ElementDBase& dbase) {
  IdentifyInput in;
  in.spectrum = spectrum;
  in.range = GetLineRange(spectrum);
  in.source = source;
  in.resolution = EstimateResolution(LocatePeakChannels(spectrum.counts), spectrum.counts, spectrum.bck, spectrum.Map());
  in.anodes = UsualAnodes(dbase);
  return in;
}

IdentifyInput IdentifyInputOf(const Spectrum& spectrum, const atomdata::ElementDBase& dbase) {
  IdentifyInput in;
  in.spectrum.counts = spectrum.counts;
  in.spectrum.bck = spectrum.bck;
  in.spectrum.gain = spectrum.gain;
  in.spectrum.offset = spectrum.offset;
  in.range = GetLineRange(in.spectrum);
  in.source.type = spectrum.source.type;
  for (const velrix::SourcePoint& line : spectrum.source.lines) in.source.lineEnergiesKeV.push_back(line.energy);
  in.source.continuumPoints = static_cast<unsigned>(spectrum.source.continuum.size());
  in.source.comptonShiftAngstrom = spectrum.optics.GetComptonWavelengthShift();
  // The excitation's highest energy: its highest line or the top of its
  // continuum.
  for (const velrix::SourcePoint& line : spectrum.source.lines)
    in.excitationKeV = std::max(in.excitationKeV, line.energy);
  if (std::any_of(spectrum.source.continuum.begin(), spectrum.source.continuum.end(),
                  [](const velrix::SourcePoint& p) { return p.intensity > 0.0; }))
    for (const velrix::SourcePoint& point : spectrum.source.continuum)
      in.excitationKeV = std::max(in.excitationKeV, point.energy);
  // A spectrum that holds no times keeps 1 s of each: no count rate.
  const bool timed = spectrum.liveTime > 0.0 && !(spectrum.liveTime == 1.0 && spectrum.countTime == 1.0);
  in.liveTimeS = timed ? spectrum.liveTime : 0.0;
  const std::string medium = spectrum.detector.medium.empty() ? "Si1" : spectrum.detector.medium;
  if (!velrix::LoadEscapePks(dbase, medium, in.escapes, false)) in.escapes.clear();
  in.resolution = EstimateResolution(LocatePeakChannels(in.spectrum.counts), in.spectrum.counts, in.spectrum.bck,
                                     in.spectrum.Map());
  in.anodes = UsualAnodes(dbase);
  return in;
}

namespace {

// The share of its parent an escape peak holds: half the fluorescence of
// the medium's escaping line ((1 - 1/J) P w, the line's normalised
// probability) less what the crystal absorbs on the way out. For silicon,
// with mu/rho above the K edge about 3200 (1.839 keV / E)^2.75 cm2/g and
// 330 cm2/g for its own K-alpha, a photon absorbed at the depth of its mean
// free path lets out 1 - x ln(1 + 1/x) of it, x = mu(Si Ka) / mu(E) (the
// escape fraction of a thick detector at normal incidence): 1.3 % at
// 2.5 keV, 0.3 % at 6.4 keV, 0.16 % at 8 keV. For other media, the half
// alone. Taken three times for the model and the window's edges.
double EscapeShare(const velrix::EscapePkStruct& esc, double parentKeV) {
  double leaves = 1.0;
  if (esc.symbol == "Si" && parentKeV > 1.839) {
    const double mu = 3200.0 * std::pow(1.839 / parentKeV, 2.75);
    const double x = 330.0 / mu;
    leaves = std::max(0.0, 1.0 - x * std::log1p(1.0 / x));
  }
  return 3.0 * 0.5 * esc.intensity * leaves;
}
// The most a sum peak holds of the weaker of its two parents: pile-up at a
// high count rate (marks without counts).
constexpr double kSumShare = 0.1;
// With counts: two events pile up in a share of the events no larger than
// this, so a sum peak of lines a and b holds at most this times
// N_a N_b / N (twice that for a != b: either may come first), N the
// spectrum's events. At a few per cent dead time the share is some 1e-2.
constexpr double kPileUpShare = 0.05;
// At a known count rate R the share is R times the pulse-pair resolving
// time, which no pulse processor of an EDS detector holds longer than
// this; beyond kMostPileUpShare the detector would be swamped.
constexpr double kPairResolvingS = 1.0e-6;
constexpr double kMostPileUpShare = 0.3;
// A Compton and elastic pair weaker than this share of a pair below it is
// pile-up; a beam's elastic peak this many times a tube line's peak above
// it makes that peak.
constexpr double kPileUpPair = 0.1;
constexpr double kBeamOverTube = 10.0;
// A peak at least this many times the detector's width is no line.
constexpr double kScatterWidth = 1.8;
// How near an artefact's energy a mark must lie, in FWHM of the detector:
// the escape peaks of a parent that is itself two unresolved lines stand
// apart as a pair about its mark's escape energy.
constexpr double kSumReach = 0.4;
constexpr double kEscapeReach = 0.7;
constexpr double kElectronMassKeV = 510.999;
// The counts in a FWHM about a tube's K line that show the continuum
// reaching it.
constexpr double kReachedCounts = 100.0;
// A mark is a stronger peak's flank within this many FWHM below it, when
// it stands less than this share of that peak's height above the background.
constexpr double kFlankReach = 2.5;
constexpr double kFlankShare = 0.12;

bool HaveBackground(const SpectrumCounts& s) { return !s.bck.empty() && s.bck.size() == s.counts.size(); }

// The net counts of a mark's window: above the fitted background, or above
// its surroundings without one.
PeakSignal MarkSignal(const SpectrumCounts& s, double keV, const DetectorResolution& r) {
  const int p = s.GetNearestPt(keV * 1000.0);
  if (p < 0) return {};
  const double fwhm = r.FwhmEV(keV * 1000.0);
  if (HaveBackground(s)) return PeakAboveBackground(s.counts, s.bck, s.Map(), static_cast<unsigned>(p), fwhm);
  return PeakAboveSurroundings(s.counts, s.Map(), static_cast<unsigned>(p), fwhm);
}

double MeasuredFwhm(const SpectrumCounts& s, unsigned p, bool upperHalfOnly = false) {
  return velrixeds::MeasuredFwhm(s.counts, s.bck, s.Map(), p, upperHalfOnly);
}

// The centre of a mark's counts: the centroid of its net counts within
// half a FWHM (taken twice), where it lies within half a FWHM of the mark;
// else the mark's energy. A mark on a flank or on a tailing peak stands off
// the centre of what it marks.
double CentreOf(const SpectrumCounts& s, const DetectorResolution& r, double keV) {
  if (!s.IsCalibrated() || !HaveBackground(s)) return keV;
  double e = keV;
  for (int pass = 0; pass < 2; ++pass) {
    const double half = r.FwhmEV(e * 1000.0) / 2.0;
    const int lo = s.GetNearestPt(e * 1000.0 - half), hi = s.GetNearestPt(e * 1000.0 + half);
    double w = 0.0, we = 0.0;
    for (int p = std::max(lo, 0); p <= hi; ++p) {
      const double n = static_cast<double>(s.counts[static_cast<size_t>(p)]) - s.bck[static_cast<size_t>(p)];
      if (n <= 0.0) continue;
      w += n;
      we += n * s.GetEnergy(static_cast<unsigned>(p)) / 1000.0;
    }
    if (w > 0.0) e = we / w;
  }
  return std::fabs(e - keV) * 1000.0 < r.FwhmEV(e * 1000.0) / 2.0 ? e : keV;
}

}  // namespace

std::vector<MarkRole> JudgeMarks(const IdentifyInput& in, const SearchSettings& settings, const MarkedPksStruct& peaks,
                                 std::vector<double>* explainedAt, double* beamKeV) {
  if (beamKeV) *beamKeV = 0.0;
  const unsigned np = peaks.GetNumPks();
  std::vector<MarkRole> role(np, MarkRole::Peak);
  std::vector<double> at(np, 0.0);
  const SpectrumCounts& s = in.spectrum;
  const bool haveCounts = s.IsCalibrated();
  std::vector<double> net(np, 0.0), sigma(np, 0.0);
  for (unsigned i = 0; i < np; ++i) {
    const double e = peaks.GetPk(i).energy;
    if (haveCounts) {
      const PeakSignal sig = MarkSignal(s, e, in.resolution);
      net[i] = sig.net;
      sigma[i] = sig.sigma;
      if (!sig.Significant() || !in.range.Contains(e)) role[i] = MarkRole::NotSignificant;
    } else {
      net[i] = peaks.GetPk(i).height;
    }
  }

  // Scatter of the excitation.
  const double tol = settings.searchThreshold / 2.0;
  const bool sourceLines = std::any_of(in.source.lineEnergiesKeV.begin(), in.source.lineEnergiesKeV.end(),
                                       [](double e) { return e != 0.0; });
  if (sourceLines) {
    for (unsigned i = 0; i < np; ++i) {
      if (role[i] != MarkRole::Peak) continue;
      const double ep = peaks.GetPk(i).energy;
      for (double e : in.source.lineEnergiesKeV) {
        if (e == 0.0) continue;
        const double ec = ComptonEnergy(e, in.source.comptonShiftAngstrom);
        if (std::fabs(ec - ep) < tol) {
          role[i] = MarkRole::Compton;
          at[i] = ec;
          break;
        }
        if (std::fabs(e - ep) < tol) {
          role[i] = MarkRole::Elastic;
          at[i] = e;
          break;
        }
      }
    }
  }
  // The elastic peaks found with a Compton peak below them (no source record).
  std::vector<unsigned> pairedElastic;
  std::vector<std::vector<unsigned>> pairMarks;  // the marks each pair took
  if (!sourceLines && haveCounts && HaveBackground(s)) {
    // Without the source: a Compton peak is much wider than the detector
    // makes a line; its elastic partner is the strongest peak above it that
    // a scattering angle of 60 to 180 degrees reaches.
    for (unsigned i = 0; i < np; ++i) {
      if (role[i] != MarkRole::Peak) continue;
      const double ec = peaks.GetPk(i).energy;
      const int p = s.GetNearestPt(ec * 1000.0);
      const double width = p < 0 ? 0.0 : MeasuredFwhm(s, static_cast<unsigned>(p));
      if (!(width > kScatterWidth * in.resolution.FwhmEV(ec * 1000.0))) continue;
      const double slack = 0.5 * in.resolution.FwhmEV(ec * 1000.0) / 1000.0;
      const double lo = ec / (1.0 - 0.5 * ec / kElectronMassKeV) - slack;
      const double hi = ec / std::max(1e-3, 1.0 - 2.0 * ec / kElectronMassKeV) + slack;
      // A width made by a stronger neighbour (other than an elastic partner,
      // which may join the Compton peak above its half height) is none of
      // the peak's own.
      bool crowded = false;
      for (unsigned j = 0; j < np; ++j) {
        const double e = peaks.GetPk(j).energy;
        crowded = crowded ||
                  (j != i && net[j] > net[i] && !(e >= lo && e <= hi) && std::fabs(e - ec) * 1000.0 < width / 2.0);
      }
      if (crowded) continue;
      int elastic = -1;
      for (unsigned j = i + 1; j < np; ++j) {
        const double e = peaks.GetPk(j).energy;
        if (e < lo || e > hi || role[j] != MarkRole::Peak) continue;
        if (elastic < 0 || net[j] > net[static_cast<unsigned>(elastic)]) elastic = static_cast<int>(j);
      }
      if (elastic < 0) continue;  // a wide peak without its elastic partner is no Compton peak
      // The elastic peak stands at the top of the spectrum: above the
      // excitation no line is excited.
      bool above = false;
      for (unsigned j = static_cast<unsigned>(elastic) + 1; j < np; ++j)
        above = above || (role[j] == MarkRole::Peak && net[j] > 0.1 * net[static_cast<unsigned>(elastic)]);
      if (above) continue;
      const int pe = s.GetNearestPt(peaks.GetPk(static_cast<unsigned>(elastic)).energy * 1000.0);
      // The elastic peak is as narrow as a line (its lower side may join the
      // Compton peak: its upper side tells).
      if (pe >= 0 && MeasuredFwhm(s, static_cast<unsigned>(pe), true) > 0.5 * width) continue;
      role[i] = MarkRole::Compton;
      at[i] = ec;
      role[static_cast<unsigned>(elastic)] = MarkRole::Elastic;
      at[static_cast<unsigned>(elastic)] = peaks.GetPk(static_cast<unsigned>(elastic)).energy;
      pairedElastic.push_back(static_cast<unsigned>(elastic));
      std::vector<unsigned>& marks = pairMarks.emplace_back(std::vector<unsigned>{i, static_cast<unsigned>(elastic)});
      // Weaker marks on the wide peak are the same scatter, and so is a
      // stronger one as wide below the elastic peak: the hump's top, of
      // which this mark is the flank.
      auto wide = [&](unsigned j) {
        const int q = s.GetNearestPt(peaks.GetPk(j).energy * 1000.0);
        return j < static_cast<unsigned>(elastic) && q >= 0 &&
               MeasuredFwhm(s, static_cast<unsigned>(q)) >
                   kScatterWidth * in.resolution.FwhmEV(peaks.GetPk(j).energy * 1000.0);
      };
      for (unsigned j = 0; j < np; ++j)
        if (j != i && role[j] == MarkRole::Peak && (net[j] < net[i] || wide(j)) &&
            std::fabs(peaks.GetPk(j).energy - ec) * 1000.0 < width / 2.0) {
          role[j] = MarkRole::Compton;
          at[j] = ec;
          marks.push_back(j);
        }
    }
    // A pair far weaker than another pair below it is the pile-up of that
    // scatter with a strong line (elastic plus Fe Kalpha above a beam),
    // judged below as a sum.
    size_t strongest = 0;
    for (size_t k = 1; k < pairedElastic.size(); ++k)
      if (net[pairedElastic[k]] > net[pairedElastic[strongest]]) strongest = k;
    for (size_t k = pairedElastic.size(); k-- > 0;) {
      if (k == strongest || pairedElastic[k] < pairedElastic[strongest] ||
          !(net[pairedElastic[k]] < kPileUpPair * net[pairedElastic[strongest]]))
        continue;
      for (unsigned j : pairMarks[k]) role[j] = MarkRole::Peak;
      pairedElastic.erase(pairedElastic.begin() + static_cast<long>(k));
    }
  }

  // An elastic peak at the top of the spectrum with its Compton peak below
  // and on no line of a usual anode may be a monochromatic beam: the
  // strongest such.
  int beamMark = -1;
  for (unsigned j : pairedElastic) {
    const double e = peaks.GetPk(j).energy;
    auto on = [&](const std::vector<double>& lines) {
      return std::any_of(lines.begin(), lines.end(), [&](double l) { return std::fabs(l - e) <= tol; });
    };
    const bool onAnode = std::any_of(in.anodes.begin(), in.anodes.end(), [&](const IdentifyInput::Anode& a) {
      return on(a.strongKeV) || on(a.linesKeV);
    });
    if (!onAnode && (beamMark < 0 || net[j] > net[static_cast<unsigned>(beamMark)])) beamMark = static_cast<int>(j);
  }
  double beam = 0.0;

  // Without a source record, the tube's own lines. The tube shows as one of
  // the three highest peaks on the strongest line of a usual anode (the
  // highest such peak), when it stands highest in the spectrum or has a
  // Compton peak below it; else as any peak on an anode's strongest line
  // with a Compton peak below it; else, where the sample hardly scatters
  // the tube's line elastically, as a Compton peak alone within the reach
  // of the shift of an anode's strongest line. Every peak on that anode's
  // lines is then its scatter, and so is every peak on the Compton hump.
  if (!sourceLines && haveCounts) {
    auto onStrong = [&](const IdentifyInput::Anode& anode, unsigned j) {
      return std::any_of(anode.strongKeV.begin(), anode.strongKeV.end(),
                         [&](double l) { return std::fabs(l - peaks.GetPk(j).energy) <= tol; });
    };
    auto lineOf = [](const IdentifyInput::Anode& anode) {
      return anode.strongKeV.empty() ? 0.0 : anode.strongKeV.front();
    };
    // The reach of the Compton peak of line et: scattering angles of 60 to
    // 180 degrees, up to a FWHM below the line.
    auto reach = [&](double et) {
      return std::pair{et / (1.0 + 2.0 * et / kElectronMassKeV) - tol,
                       std::min(et / (1.0 + 0.5 * et / kElectronMassKeV),
                                et - in.resolution.FwhmEV(et * 1000.0) / 1000.0)};
    };
    // The Compton peak below an anode's line: the first peak in the reach
    // much wider than a line, with the weaker peaks on it; with `weaker`
    // above 0, a narrower one (a heavy sample's) weaker than that.
    auto comptonBelow = [&](const IdentifyInput::Anode& anode, double weaker) {
      std::vector<unsigned> found;
      if (!HaveBackground(s)) return found;
      const auto [lo, hi] = reach(lineOf(anode));
      for (unsigned i = 0; i < np; ++i) {
        const double e = peaks.GetPk(i).energy;
        if (role[i] != MarkRole::Peak || e < lo || e > hi) continue;
        const int p = s.GetNearestPt(e * 1000.0);
        const double width = p < 0 ? 0.0 : MeasuredFwhm(s, static_cast<unsigned>(p));
        if (!(width > kScatterWidth * in.resolution.FwhmEV(e * 1000.0)) && !(net[i] < weaker)) continue;
        for (unsigned j = 0; j < np; ++j)
          if (role[j] == MarkRole::Peak && !onStrong(anode, j) &&
              (j == i || (net[j] < net[i] && std::fabs(peaks.GetPk(j).energy - e) * 1000.0 < width / 2.0)))
            found.push_back(j);
        break;
      }
      return found;
    };
    // A tube's line scatters as a narrow peak: its upper side tells where
    // its Compton peak joins it below (a Compton hump on an anode's line
    // is another excitation's).
    auto narrow = [&](unsigned j) {
      const int p = s.GetNearestPt(peaks.GetPk(j).energy * 1000.0);
      return !HaveBackground(s) || p < 0 ||
             !(MeasuredFwhm(s, static_cast<unsigned>(p), true) >
               kScatterWidth * in.resolution.FwhmEV(peaks.GetPk(j).energy * 1000.0));
    };
    const IdentifyInput::Anode* tube = nullptr;
    double tubeNet = 0.0;
    std::vector<unsigned> compton;
    int looked = 0;
    for (int i = static_cast<int>(np) - 1; i >= 0 && looked < 3 && !tube; --i) {
      const unsigned u = static_cast<unsigned>(i);
      if (role[u] != MarkRole::Peak && role[u] != MarkRole::Elastic) continue;
      ++looked;
      for (const IdentifyInput::Anode& anode : in.anodes) {
        if (!onStrong(anode, u) || !narrow(u)) continue;
        compton = comptonBelow(anode, 0.0);
        // A Compton peak found with its elastic partner tells only when
        // that partner is on one of the tube's strong lines (an element's
        // line above a Compton peak of an excitation out of range is no
        // tube line).
        const bool pairedOnTube = std::any_of(pairedElastic.begin(), pairedElastic.end(),
                                              [&](unsigned j) { return onStrong(anode, j); });
        if (looked == 1 || !compton.empty() || pairedOnTube) {
          tube = &anode;
          tubeNet = net[u];
        }
        break;
      }
      if (looked == 3 || tube) break;
    }
    for (const IdentifyInput::Anode& anode : in.anodes) {
      if (tube) break;
      bool marked = false;
      for (unsigned i = 0; i < np && !tube; ++i) {
        if ((role[i] != MarkRole::Peak && role[i] != MarkRole::Elastic) || !onStrong(anode, i) || !narrow(i))
          continue;
        marked = true;
        compton = comptonBelow(anode, net[i]);
        if (!compton.empty()) {
          tube = &anode;
          tubeNet = net[i];
        }
      }
      if (marked || tube || !in.range.Contains(lineOf(anode))) continue;
      const auto [lo, hi] = reach(lineOf(anode));
      for (unsigned i = 0; i < np && !tube; ++i) {
        const double e = peaks.GetPk(i).energy;
        if (role[i] == MarkRole::Compton && e >= lo && e <= hi) {
          tube = &anode;
          tubeNet = net[i];
        }
      }
    }
    // Else, where the tube's K line stands at the top of the range on too
    // little of the sample's scatter to be marked, its L lines: the
    // anode's strongest L line and the strongest line of another of its L
    // subshells on marks of their own, none on its K lines although the
    // continuum reaches them. An element of the sample whose L lines stood
    // out so would show its K lines too, were they excited up there.
    for (const IdentifyInput::Anode& anode : in.anodes) {
      if (tube || !HaveBackground(s) || !in.range.Contains(lineOf(anode))) break;
      bool marked = false;
      for (unsigned i = 0; i < np; ++i) marked = marked || (role[i] != MarkRole::NotSignificant && onStrong(anode, i));
      const int pk = s.GetNearestPt(lineOf(anode) * 1000.0);
      if (marked || pk < 0) continue;
      const PeakSignal there = MarkSignal(s, lineOf(anode), in.resolution);
      if (!(there.sigma * there.sigma > kReachedCounts)) continue;
      const IdentifyInput::Anode::Line* top = nullptr;
      for (const IdentifyInput::Anode::Line& line : anode.other)
        if (!top || line.g > top->g) top = &line;
      if (!top) continue;
      const IdentifyInput::Anode::Line* next = nullptr;
      for (const IdentifyInput::Anode::Line& line : anode.other)
        if (line.shell == top->shell && line.edge != top->edge && (!next || line.g > next->g)) next = &line;
      if (!next) continue;
      auto markOn = [&](double keV) {
        const double within = std::min(tol, 0.5 * in.resolution.FwhmEV(keV * 1000.0) / 1000.0);
        int best = -1;
        for (unsigned i = 0; i < np; ++i)
          if (role[i] == MarkRole::Peak && std::fabs(peaks.GetPk(i).energy - keV) <= within &&
              (best < 0 || net[i] > net[static_cast<unsigned>(best)]))
            best = static_cast<int>(i);
        return best;
      };
      const int a = markOn(top->keV), b = markOn(next->keV);
      if (a < 0 || b < 0 || a == b) continue;
      const double ua = net[static_cast<unsigned>(a)], ub = net[static_cast<unsigned>(b)];
      if (!(ua > 3.0 * sigma[static_cast<unsigned>(a)]) || !(ub > 3.0 * sigma[static_cast<unsigned>(b)]) ||
          ub > 3.0 * ua * next->g / top->g + 3.0 * sigma[static_cast<unsigned>(b)])
        continue;
      tube = &anode;
      tubeNet = ua;
    }
    // A tube line above a beam's elastic peak that far outshines it is
    // none: the pile-up of that beam's scatter; nor is one below a beam's
    // elastic peak stronger than it: that beam's Compton peak. Without a
    // tube, that peak is the beam.
    if (tube && beamMark >= 0) {
      const double eb = peaks.GetPk(static_cast<unsigned>(beamMark)).energy, nb = net[static_cast<unsigned>(beamMark)];
      if ((eb < lineOf(*tube) && nb > kBeamOverTube * tubeNet) || (eb > lineOf(*tube) && nb > tubeNet)) tube = nullptr;
    }
    if (!tube && beamMark >= 0) beam = peaks.GetPk(static_cast<unsigned>(beamMark)).energy;
    if (tube) {
      const double et = lineOf(*tube);
      for (unsigned j : compton) {
        role[j] = MarkRole::Compton;
        at[j] = peaks.GetPk(compton.front()).energy;
      }
      // The marks between the Compton peak's lowest mark and the elastic
      // line's flank are the same hump.
      const auto [lo, hi] = reach(et);
      int first = -1;
      for (unsigned i = 0; i < np && first < 0; ++i)
        if (role[i] == MarkRole::Compton && peaks.GetPk(i).energy >= lo && peaks.GetPk(i).energy <= hi)
          first = static_cast<int>(i);
      for (unsigned i = first < 0 ? np : static_cast<unsigned>(first) + 1; i < np; ++i)
        if (role[i] == MarkRole::Peak && peaks.GetPk(i).energy <= hi) {
          role[i] = MarkRole::Compton;
          at[i] = peaks.GetPk(static_cast<unsigned>(first)).energy;
        }
      auto on = [&](const std::vector<double>& lines, unsigned i, double within) {
        for (double e : lines)
          if (std::fabs(e - peaks.GetPk(i).energy) <= within) {
            role[i] = MarkRole::Elastic;
            at[i] = e;
            return true;
          }
        return false;
      };
      for (unsigned i = 0; i < np; ++i)
        if (role[i] == MarkRole::Peak && !on(tube->strongKeV, i, tol)) on(tube->linesKeV, i, tol);
      // The lines of the anode's other shells are weak beside an element's
      // line. The shell's strongest line is its scatter on a mark within
      // half the resolution that holds a tenth of the tube's line or more;
      // its other lines on a mark within reach that holds no more than that
      // line predicts for them: twice that in its own subshell (a tube's
      // Rh Lbeta2 holds a fifth of its Lalpha1, the table a tenth), three
      // times across subshells (the tube's electrons excite them in other
      // ratios than photons do).
      auto near = [&](double keV, double within) {
        int best = -1;
        for (unsigned i = 0; i < np; ++i) {
          const double d = std::fabs(peaks.GetPk(i).energy - keV);
          if (d <= within && (best < 0 || d < std::fabs(peaks.GetPk(static_cast<unsigned>(best)).energy - keV)))
            best = static_cast<int>(i);
        }
        return best;
      };
      std::map<int, const IdentifyInput::Anode::Line*> strongestOf;
      for (const IdentifyInput::Anode::Line& line : tube->other) {
        const IdentifyInput::Anode::Line*& top = strongestOf[line.shell];
        if (!top || line.g > top->g) top = &line;
      }
      for (const auto& [shell, top] : strongestOf) {
        const int m = near(top->keV, std::min(tol, 0.5 * in.resolution.FwhmEV(top->keV * 1000.0) / 1000.0));
        if (m < 0 || role[static_cast<unsigned>(m)] != MarkRole::Peak || net[static_cast<unsigned>(m)] < 0.1 * tubeNet)
          continue;
        const double scale = std::max(0.0, net[static_cast<unsigned>(m)]) / top->g;
        for (const IdentifyInput::Anode::Line& line : tube->other) {
          const int i = &line == top ? m : near(line.keV, tol);
          if (line.shell != shell || i < 0) continue;
          const unsigned u = static_cast<unsigned>(i);
          const double share = line.edge == top->edge ? 2.0 : 3.0;
          if (role[u] == MarkRole::Peak && (&line == top || net[u] <= share * scale * line.g + 3.0 * sigma[u])) {
            role[u] = MarkRole::Elastic;
            at[u] = line.keV;
          }
        }
      }
    }
  }

  if (beamKeV) *beamKeV = beam;

  // Escape and sum peaks of the stronger peaks, strongest first; the
  // scatter peaks escape and pile up as the lines do.
  // They are judged at the centres of the marks' counts: a mark on the
  // flank of a wide sum peak stands off it.
  std::vector<double> centre(np);
  for (unsigned i = 0; i < np; ++i) centre[i] = CentreOf(s, in.resolution, peaks.GetPk(i).energy);
  // The parents' widths (keV): the detector's, or as measured up to twice
  // that where a mark holds unresolved lines.
  std::vector<double> width(np);
  for (unsigned i = 0; i < np; ++i) {
    const double fwhm = in.resolution.FwhmEV(centre[i] * 1000.0);
    const int p = haveCounts ? s.GetNearestPt(peaks.GetPk(i).energy * 1000.0) : -1;
    const double measured = p < 0 ? 0.0 : MeasuredFwhm(s, static_cast<unsigned>(p));
    width[i] = std::clamp(measured, fwhm, 2.0 * fwhm) / 1000.0;
  }
  std::vector<unsigned> order;
  for (unsigned i = 0; i < np; ++i)
    if (role[i] == MarkRole::Peak || role[i] == MarkRole::Elastic || role[i] == MarkRole::Compton) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return net[a] > net[b]; });
  std::vector<unsigned> parents;
  double events = 0.0;
  if (haveCounts)
    for (uint32_t c : s.counts) events += c;
  const double pileUpShare =
      in.liveTimeS > 0.0 ? std::clamp(events / in.liveTimeS * kPairResolvingS, kPileUpShare, kMostPileUpShare)
                         : kPileUpShare;
  for (unsigned i : order) {
    if (role[i] != MarkRole::Peak) {
      parents.push_back(i);
      continue;
    }
    const double e = centre[i];
    const double fwhm = in.resolution.FwhmEV(e * 1000.0) / 1000.0;
    const double reach = kSumReach * fwhm;
    for (unsigned j : parents) {
      const double ej = centre[j];
      for (const velrix::EscapePkStruct& esc : in.escapes) {
        const double ee = ej - esc.energy;
        if (esc.energy > 0.0 && std::fabs(ee - e) <= kEscapeReach * fwhm &&
            net[i] <= EscapeShare(esc, ej) * net[j] + 3.0 * sigma[i]) {
          role[i] = MarkRole::Escape;
          at[i] = ee;
          break;
        }
      }
      if (role[i] != MarkRole::Peak) break;
    }
    for (size_t a = 0; a < parents.size() && role[i] == MarkRole::Peak; ++a) {
      for (size_t b = a; b < parents.size(); ++b) {
        const unsigned j = parents[a], k = parents[b];
        const double es = centre[j] + centre[k];
        const double most = events > 0.0 ? pileUpShare * (j == k ? 1.0 : 2.0) * net[j] * net[k] / events
                                         : kSumShare * std::min(net[j], net[k]);
        // A sum peak is as wide as its parents together: FWHM^2 the sum of
        // theirs.
        const double wide = std::hypot(width[j], width[k]);
        if (std::fabs(es - e) <= std::max(reach, kSumReach * wide) && net[i] <= most + 3.0 * sigma[i]) {
          role[i] = MarkRole::Sum;
          at[i] = es;
          break;
        }
      }
    }
    // An escape event piles up as a line does (Cr Kalpha escape with Fe Kalpha).
    if (role[i] == MarkRole::Peak || role[i] == MarkRole::Escape) parents.push_back(i);
  }
  // A weak mark on the lower flank of a far stronger peak, with no dip in
  // the counts between them, is that peak's tail (the detector's
  // incomplete charge collection) or a fluctuation on it: no line of its own.
  if (haveCounts && HaveBackground(s)) {
    auto mean = [&](long from, long to) {
      double sum = 0.0;
      for (long q = from; q <= to; ++q) sum += s.counts[static_cast<size_t>(q)];
      return sum / static_cast<double>(to - from + 1);
    };
    const long n = static_cast<long>(s.counts.size());
    for (unsigned i = 0; i < np; ++i) {
      if (role[i] != MarkRole::Peak) continue;
      const double e = peaks.GetPk(i).energy;
      const int pi = s.GetNearestPt(e * 1000.0);
      if (pi < 0) continue;
      for (unsigned j = i + 1; j < np; ++j) {
        const double ej = peaks.GetPk(j).energy;
        const double fwhm = in.resolution.FwhmEV(ej * 1000.0);
        if ((ej - e) * 1000.0 > kFlankReach * fwhm) break;
        const int pj = s.GetNearestPt(ej * 1000.0);
        if (pj <= pi) continue;
        const long half = std::max(1L, std::lround(0.25 * fwhm / std::fabs(s.gain)));
        auto smooth = [&](long q) { return mean(std::max(0L, q - half), std::min(n - 1, q + half)); };
        const double top = smooth(pi);
        const double above = top - s.bck[static_cast<size_t>(pi)];
        if (!(above < kFlankShare * (smooth(pj) - s.bck[static_cast<size_t>(pj)]))) continue;
        const double noise = std::sqrt(std::max(top, 1.0) / static_cast<double>(2 * half + 1));
        double low = top;
        for (long q = pi + 1; q < pj; ++q) low = std::min(low, smooth(q));
        if (top - low < 2.0 * noise) {
          role[i] = MarkRole::NotSignificant;
          break;
        }
      }
    }
  }
  if (explainedAt) *explainedAt = std::move(at);
  return role;
}

std::vector<std::pair<double, double>> ScatterSpans(const IdentifyInput& in, const SearchSettings& settings) {
  std::vector<std::pair<double, double>> spans;
  const SpectrumCounts& s = in.spectrum;
  if (!s.IsCalibrated()) return spans;
  MarkedPksStruct peaks;
  for (unsigned p : LocatePeakChannels(s.counts, s.bck, s.Map())) {
    MarkedPk pk;
    pk.energy = s.GetEnergy(p) / 1000.0;
    pk.height = s.counts[p];
    peaks.AddPk(pk);
  }
  const std::vector<MarkRole> role = JudgeMarks(in, settings, peaks);
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const double e = peaks.GetPk(i).energy;
    double half = 0.0;
    if (role[i] == MarkRole::Compton) {
      const int p = s.GetNearestPt(e * 1000.0);
      half = p < 0 ? 0.0 : MeasuredFwhm(s, static_cast<unsigned>(p)) / 2000.0;
    }
    if (role[i] == MarkRole::Elastic || (role[i] == MarkRole::Compton && !(half > 0.0)))
      half = in.resolution.FwhmEV(e * 1000.0) / 2000.0;
    if (half > 0.0) spans.push_back({e - half, e + half});
  }
  return spans;
}

namespace {

// Appends a label match to the peak and counts it for the pseudo-element.
void Label(MarkedPk& pk, const char* symbol, double energy, int& count) {
  MatchedPk m;
  m.symbol = symbol;
  m.series = 6;
  m.band = 11;
  m.totalRelI = 0.0;
  m.num = 0;
  m.weightedEnergy = energy;
  m.strongest = true;
  pk.matches.push_back(m);
  ++count;
}

// An identified element as the counts show it.
// How much more than its weakest-held line allows an element may make of
// its strongest line's peak.
constexpr double kAbsorptionSlack = 1.5;
constexpr double kSubshellSlack = 2.0;
constexpr double kOuterShell = 50.0;
// A line of less than this share of an element's strongest matched line
// is a weak line.
constexpr double kWeakLine = 0.2;
// A missing line refutes an element, whatever its share of the element's
// intensity, when it would stand this many standard deviations above the
// counts found at its energy (a Kbeta of 12-20 % of a K family refutes a
// false Kalpha on a peak strong enough to show it).
constexpr double kRefuting = 5.0;
constexpr double kRefutingLine = 0.1;
// A line confirms an element on a peak of which it makes this share.
constexpr double kConfirmingShare = 0.25;
// Two readings of one peak differ when the counts' chi-square of one
// exceeds the other's by this much (3 standard deviations).
constexpr double kSettlingChi2 = 9.0;
// ... and by this share of the better one's (the line shape's own misfit
// grows with the counts).
constexpr double kSettlingShare = 0.25;
// The counts judged reach this many FWHM either side of the peak: the
// lines beside the strongest (Mo Lbeta1 100 eV above Lalpha) shape it.
constexpr double kPatternReach = 1.5;

struct ElementEvidence {
  std::string symbol;
  double scale = 0.0;       // counts per unit of line intensity
  double strongestG = 0.0;  // intensity of its strongest matched window
  double matchedG = 0.0;    // intensity of its lines on offered peaks
  double missingG = 0.0;    // intensity of its lines of the scale's shell that are missing
  int matchedN = 0, missingN = 0;
  // Of the missing lines, those whose absence the counts show beyond
  // doubt: expected 5 standard deviations above what stands there.
  int refutingN = 0;
  // Its lines of that shell on no offered peak that would stand out,
  // whether the counts there show them or hide them under another peak.
  int seeableN = 0;
  int shell = -1;           // of its strongest matched line
  // Counts per unit of line intensity of each shell's lines, judged on that
  // shell's matched peaks alone (across shells the relative intensities
  // follow the excitation and the window, not the table).
  std::map<int, double> shellScale;
  // The counts it predicts on a peak.
  double Predicted(const MarkedPk& pk) const {
    const int m = pk.GetMatch(symbol);
    if (m < 0) return 0.0;
    const MatchedPk& mp = pk.matches[static_cast<size_t>(m)];
    const auto it = shellScale.find(mp.series);
    return it == shellScale.end() ? 0.0 : it->second * mp.totalRelI;
  }
  // The most it may make of a peak: what it predicts, up to twice that on
  // a line of an outer shell than its strongest matched line's (an element
  // named by its K lines makes its L lines together, in ratios across their
  // subshells that the excitation sets as much as the table).
  double Most(const MarkedPk& pk) const {
    const int m = pk.GetMatch(symbol);
    if (m < 0) return 0.0;
    return Predicted(pk) * (pk.matches[static_cast<size_t>(m)].series > shell ? kSubshellSlack : 1.0);
  }
};

// The counts that the marked peaks farther than half a FWHM from an energy
// leave in its window (half a FWHM either side): each a Gaussian of the
// detector's width whose own window holds its net counts (76 % of it).
double Spill(const IdentifyInput& in, const MarkedPksStruct& peaks, const std::vector<double>& net, double keV) {
  const double half = in.resolution.FwhmEV(keV * 1000.0) / 2000.0;
  double spill = 0.0;
  for (unsigned j = 0; j < peaks.GetNumPks(); ++j) {
    const double ej = peaks.GetPk(j).energy;
    if (std::fabs(ej - keV) <= half || !(net[j] > 0.0)) continue;
    const double sigma = in.resolution.FwhmEV(ej * 1000.0) / 2354.8;
    const double share = 0.5 * (std::erfc((keV - half - ej) / (sigma * std::sqrt(2.0))) -
                                std::erfc((keV + half - ej) / (sigma * std::sqrt(2.0))));
    spill += net[j] / 0.761 * share;
  }
  return spill;
}

// What the counts say of one identified element. Its scale, counts per unit
// of line intensity, is the smallest that its matched peaks of the shell of
// its strongest matched line allow (a peak may hold other elements' lines
// too, never less than this element's). Were the element what makes the
// peak of its strongest line, a line not on any offered peak that would
// stand 3 standard deviations above the noise, but of which the spectrum
// holds less than half, is missing. Only lines of that shell
// are weighed: across shells the relative intensities depend on the
// excitation and the detector's window too much to count against an element.
ElementEvidence Weigh(const atomdata::Element& element, const IdentifyInput& in, const SearchSettings& settings,
                      const std::vector<std::pair<double, double>>& windows, const MarkedPksStruct& peaks,
                      const std::string& symbol, const std::vector<double>& net) {
  ElementEvidence ev;
  ev.symbol = symbol;
  int shell = -1;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const int m = peaks.GetPk(i).GetMatch(symbol);
    if (m < 0) continue;
    const MatchedPk& mp = peaks.GetPk(i).matches[static_cast<size_t>(m)];
    if (shell < 0 || mp.strongest) shell = mp.series;
    if (mp.strongest) break;
  }
  if (shell < 0) return ev;
  ev.shell = shell;
  double scale = -1.0, ownerScale = 0.0;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const int m = peaks.GetPk(i).GetMatch(symbol);
    if (m < 0) continue;
    const MatchedPk& mp = peaks.GetPk(i).matches[static_cast<size_t>(m)];
    ev.strongestG = std::max(ev.strongestG, mp.totalRelI);
    if (mp.series != shell || !(mp.totalRelI > 0.0)) continue;
    const double r = std::max(0.0, net[i]) / mp.totalRelI;
    if (scale < 0.0 || r < scale) scale = r;
    if (mp.strongest) ownerScale = r;
  }
  ev.scale = std::max(scale, 0.0);
  if (!(ownerScale > 0.0)) ownerScale = ev.scale;
  // The sample's absorption weakens the lower lines of a shell against its
  // strongest (Pb L-l at 9.2 keV holds some two thirds of what Pb L-alpha
  // predicts in a tin matrix): the element makes the peak of its strongest
  // line up to half as much again as its weakest-held line allows.
  ev.scale = std::min(ownerScale, kAbsorptionSlack * ev.scale);
  // Each other shell's scale: the smallest its peaks allow, up to half as
  // much again when its strongest matched line holds more.
  std::map<int, std::pair<double, double>> held;  // shell: smallest ratio, ratio at its strongest line
  std::map<int, double> strongestOf;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const int m = peaks.GetPk(i).GetMatch(symbol);
    if (m < 0) continue;
    const MatchedPk& mp = peaks.GetPk(i).matches[static_cast<size_t>(m)];
    if (!(mp.totalRelI > 0.0)) continue;
    const double r = std::max(0.0, net[i]) / mp.totalRelI;
    auto [it, fresh] = held.try_emplace(mp.series, r, r);
    if (!fresh) it->second.first = std::min(it->second.first, r);
    if (fresh || mp.totalRelI > strongestOf[mp.series]) {
      strongestOf[mp.series] = mp.totalRelI;
      it->second.second = r;
    }
  }
  // Another shell makes at most kOuterShell times per unit of line
  // intensity what the element's own shell makes: more than the excitation
  // can favour one shell over the other.
  for (const auto& [sh, ratios] : held)
    ev.shellScale[sh] = sh == shell ? ev.scale
                                    : std::min({ratios.second, kAbsorptionSlack * ratios.first,
                                                kOuterShell * ev.scale});
  auto matched = [&](double e) {
    return std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.first <= e && e <= w.second; });
  };
  int strongest = -1;
  double maxI = 0.0;
  const std::vector<Candidate> candidates =
      CandidatesOf(element, in.range, settings, strongest, maxI, in.excitationKeV);
  // Another shell's lines make no more of a peak than that shell's strongest
  // line shows at its own energy, when no offered peak holds it (a weak L
  // line of an element named by its K lines on another element's K line).
  for (auto& [sh, sc] : ev.shellScale) {
    if (sh == shell) continue;
    const Candidate* top = nullptr;
    for (const Candidate& c : candidates)
      if (c.shell == sh && (!top || c.g > top->g)) top = &c;
    if (!top || matched(top->energy)) continue;
    const PeakSignal seen = MarkSignal(in.spectrum, top->energy, in.resolution);
    sc = std::min(sc, std::max(0.0, seen.net + 2.0 * seen.sigma) / top->g);
  }
  for (const Candidate& c : candidates) {
    if (matched(c.energy)) {
      ev.matchedG += c.g;
      ++ev.matchedN;
      continue;
    }
    if (c.shell != shell) continue;
    const double expected = ownerScale * c.g;
    const PeakSignal seen = MarkSignal(in.spectrum, c.energy, in.resolution);
    if (!(seen.sigma > 0.0) || !(expected > 3.0 * seen.sigma)) continue;  // could not be seen
    ++ev.seeableN;
    if (seen.net + 2.0 * seen.sigma < 0.5 * expected) {
      ev.missingG += c.g;
      ++ev.missingN;
      // Judged on a line of some strength, at the scale that the element's
      // weakest-held peak allows.
      if (c.g >= kRefutingLine * maxI && ev.scale * c.g - std::max(seen.net, 0.0) > kRefuting * seen.sigma)
        ++ev.refutingN;
    }
  }
  return ev;
}

// The peak (index in peaks) of an element's strongest matched line; -1
// when it has none.
int TopPeak(const MarkedPksStruct& peaks, const std::string& symbol) {
  int top = -1;
  double topG = 0.0;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    const int m = peaks.GetPk(i).GetMatch(symbol);
    if (m < 0) continue;
    const double g = peaks.GetPk(i).matches[static_cast<size_t>(m)].totalRelI;
    if (top < 0 || g > topG) {
      top = static_cast<int>(i);
      topG = g;
    }
  }
  return top;
}

// The other peaks that confirm an element: a line of its own shell of some
// strength (kWeakLine of its strongest) on a peak of which the other kept
// elements (`others`: their counts there) leave a significant part, and it
// makes a quarter of that part or more.
template <class Others>
int Confirming(const ElementEvidence& ev, const MarkedPksStruct& peaks, int top, const std::vector<double>& net,
               const std::vector<double>& sigma, Others others) {
  int n = 0;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    if (static_cast<int>(i) == top) continue;
    const MarkedPk& pk = peaks.GetPk(i);
    const int m = pk.GetMatch(ev.symbol);
    if (m < 0) continue;
    const MatchedPk& mp = pk.matches[static_cast<size_t>(m)];
    const double left = net[i] - others(i);
    if (mp.series == ev.shell && mp.totalRelI >= kWeakLine * ev.strongestG &&
        left > std::max(3.0 * sigma[i], 0.2 * net[i]) && ev.Predicted(pk) >= kConfirmingShare * left)
      ++n;
  }
  return n;
}

// The chi-square of the counts within kPatternReach FWHM of a peak's
// centre against the element's lines there in the ratios of the table
// (Gaussians of the detector's width) over the fitted background, their
// height fitted; weights 1 / counts. -1 without counts to judge.
double PatternChiSquare(const atomdata::Element& element, const IdentifyInput& in, const SearchSettings& settings,
                        double centreKeV) {
  const SpectrumCounts& s = in.spectrum;
  if (!s.IsCalibrated() || !HaveBackground(s)) return -1.0;
  int strongest = -1;
  double maxI = 0.0;
  const std::vector<Candidate> lines = CandidatesOf(element, in.range, settings, strongest, maxI, in.excitationKeV);
  const double reach = kPatternReach * in.resolution.FwhmEV(centreKeV * 1000.0) / 1000.0;
  const int lo = std::max(0, s.GetNearestPt((centreKeV - reach) * 1000.0));
  const int hi = s.GetNearestPt((centreKeV + reach) * 1000.0);
  // Weighted least squares of the net counts y = A m.
  double smm = 0.0, smy = 0.0;
  std::vector<double> model, y, w;
  for (int p = lo; p <= hi; ++p) {
    const double e = s.GetEnergy(static_cast<unsigned>(p)) / 1000.0;
    double m = 0.0;
    for (const Candidate& c : lines) {
      const double sd = in.resolution.FwhmEV(c.energy * 1000.0) / 2354.8;
      if (std::fabs(c.energy - e) < 4.0 * sd) m += c.g * std::exp(-0.5 * std::pow((e - c.energy) / sd, 2)) / sd;
    }
    const double counts = s.counts[static_cast<size_t>(p)];
    const double wt = 1.0 / std::max(counts, 1.0);
    const double net = counts - s.bck[static_cast<size_t>(p)];
    model.push_back(m);
    y.push_back(net);
    w.push_back(wt);
    smm += wt * m * m;
    smy += wt * m * net;
  }
  if (model.size() < 3 || !(smm > 0.0)) return -1.0;
  const double a = std::max(0.0, smy / smm);
  double chi2 = 0.0;
  for (size_t j = 0; j < model.size(); ++j) chi2 += w[j] * std::pow(y[j] - a * model[j], 2);
  return chi2;
}

void SettleSharedPeaks(const atomdata::ElementDBase& dbase, const IdentifyInput& in, const SearchSettings& settings,
                       const MarkedPksStruct& peaks, const std::vector<double>& net, const std::vector<double>& sigma,
                       const std::vector<ElementEvidence>& evidence, const std::vector<bool>& kept,
                       std::vector<std::pair<size_t, size_t>>& settled) {
  std::vector<int> top(evidence.size());
  for (size_t e = 0; e < evidence.size(); ++e) top[e] = TopPeak(peaks, evidence[e].symbol);
  for (size_t a = 0; a < evidence.size(); ++a)
    for (size_t b = a + 1; b < evidence.size(); ++b) {
      if (!kept[a] || !kept[b] || top[a] < 0 || top[a] != top[b] || evidence[a].shell == evidence[b].shell) continue;
      const unsigned t = static_cast<unsigned>(top[a]);
      if (!(net[t] > 3.0 * sigma[t])) continue;
      // What the kept elements but these two make of peak i.
      auto others = [&](unsigned i) {
        double sum = 0.0;
        for (size_t f = 0; f < evidence.size(); ++f) {
          if (f == a || f == b || !kept[f]) continue;
          const int n = peaks.GetPk(i).GetMatch(evidence[f].symbol);
          if (n >= 0 && peaks.GetPk(i).matches[static_cast<size_t>(n)].series == evidence[f].shell)
            sum += evidence[f].Most(peaks.GetPk(i));
        }
        return sum;
      };
      const int ca = Confirming(evidence[a], peaks, top[a], net, sigma, others);
      const int cb = Confirming(evidence[b], peaks, top[b], net, sigma, others);
      // The peak's shape and place first, then the other lines.
      int winner = -1;
      const atomdata::Element* ea = dbase.GetElement(evidence[a].symbol);
      const atomdata::Element* eb = dbase.GetElement(evidence[b].symbol);
      if (ea && eb) {
        const double centre = CentreOf(in.spectrum, in.resolution, peaks.GetPk(t).energy);
        const double xa = PatternChiSquare(*ea, in, settings, centre);
        const double xb = PatternChiSquare(*eb, in, settings, centre);
        const double apart = std::max(kSettlingChi2, kSettlingShare * std::min(xa, xb));
        if (xa >= 0.0 && xb >= 0.0 && std::fabs(xa - xb) > apart) winner = static_cast<int>(xa < xb ? a : b);
      }
      if (winner < 0 && ca != cb) winner = static_cast<int>(ca > cb ? a : b);
      if (winner < 0 && evidence[a].missingN != evidence[b].missingN)
        winner = static_cast<int>(evidence[a].missingN < evidence[b].missingN ? a : b);
      if (winner >= 0) settled.emplace_back(static_cast<size_t>(winner), winner == static_cast<int>(a) ? b : a);
    }
}

// Judges the identified elements by the counts. numLines becomes the
// matched lines and the missing ones. With `drop`: an element whose
// missing lines hold more than a quarter of the intensity of its matched
// ones is removed; then, weakest first, an element is removed when no peak
// needs it: on each of its peaks the other kept elements predict all but
// a fifth (or 3 standard deviations) of the counts.
void JudgeElements(const atomdata::ElementDBase& dbase, const IdentifyInput& in, const SearchSettings& settings,
                   const MarkedPksStruct& offered, MarkedPksStruct& peaks, MatchedElementStruct& found, bool drop) {
  const double tol = settings.searchThreshold / 2.0;
  std::vector<std::pair<double, double>> windows;
  for (unsigned i = 0; i < offered.GetNumPks(); ++i) windows.push_back(PeakWindow(offered, i, in.range, tol));
  const unsigned np = peaks.GetNumPks();
  std::vector<double> net(np), sigma(np);
  for (unsigned i = 0; i < np; ++i) {
    // The counts of each mark about the centre of its counts, where the
    // lines were matched.
    const double centre = CentreOf(in.spectrum, in.resolution, peaks.GetPk(i).energy);
    const PeakSignal sig = MarkSignal(in.spectrum, centre, in.resolution);
    net[i] = sig.net;
    sigma[i] = sig.sigma;
  }
  std::vector<ElementEvidence> evidence;
  std::vector<std::string> dropped;
  for (MatchedElStruct& el : found.elements) {
    const atomdata::Element* element = dbase.GetElement(el.symbol);
    if (!element) continue;  // a pseudo-element
    const ElementEvidence ev = Weigh(*element, in, settings, windows, peaks, el.symbol, net);
    el.numLines = std::max(ev.matchedN, el.numMatches) + ev.missingN;
    // One peak alone is no element either with a line missing that it would
    // show beside it, or with its lines more than half the resolution from
    // the peak's centre (the two would stand apart).
    long onPeaks = 0;
    bool apart = false;
    for (const MarkedPk& pk : peaks.pks) {
      const int m = pk.GetMatch(el.symbol);
      if (m < 0) continue;
      ++onPeaks;
      apart = std::fabs(pk.matches[static_cast<size_t>(m)].weightedEnergy - pk.energy) * 1000.0 >
              0.5 * in.resolution.FwhmEV(pk.energy * 1000.0);
    }
    // Named from one peak, its other lines too weak to see: tentative.
    el.tentative = onPeaks == 1 && ev.seeableN == 0;
    if (drop && (ev.missingG > 0.25 * ev.matchedG || ev.refutingN > 0 || (onPeaks == 1 && (ev.missingN > 0 || apart))))
      dropped.push_back(el.symbol);
    else
      evidence.push_back(ev);
  }
  if (drop) {
    // How much of some peak only this element can account for, as a share
    // of the peak's counts beyond what it must leave to be needed: the
    // others' lines on it explain it before a new element does.
    std::vector<bool> kept(evidence.size(), true);
    // An element's lines of other shells than its strongest matched line's
    // explain a peak only when its own shell's peaks need it (Zr L-alpha on
    // P K-alpha does not stand for Zr, whose K-alpha Sr K-beta explains).
    std::vector<bool> standing(evidence.size(), true);
    // The counts the neighbouring marked peaks leave in each peak's window.
    std::vector<double> spill(np, 0.0);
    for (unsigned i = 0; i < np; ++i) spill[i] = Spill(in, peaks, net, peaks.GetPk(i).energy);
    // What of peak i only element e can account for, as a share of the
    // peak's counts beyond what it must leave to be needed (-1 when none).
    auto needOn = [&](size_t e, unsigned i, bool ownShellOnly) {
      const MarkedPk& pk = peaks.GetPk(i);
      double others = 0.0;
      for (size_t f = 0; f < evidence.size(); ++f) {
        if (f == e || !kept[f]) continue;
        const int n = pk.GetMatch(evidence[f].symbol);
        if (n < 0) continue;
        const bool ownShell = pk.matches[static_cast<size_t>(n)].series == evidence[f].shell;
        if (ownShell || (!ownShellOnly && standing[f])) others += evidence[f].Most(pk);
      }
      return (net[i] - others - spill[i] - std::max(3.0 * sigma[i], 0.2 * net[i])) / net[i];
    };
    // Whether the elements that stand explain half of peak i or more.
    auto explainedByStanding = [&](size_t e, unsigned i) {
      double most = 0.0;
      for (size_t f = 0; f < evidence.size(); ++f)
        if (f != e && kept[f] && standing[f]) most += evidence[f].Most(peaks.GetPk(i));
      return most >= 0.5 * net[i];
    };
    auto needOf = [&](size_t e, bool ownShellOnly) {
      // Whether it is needed on the peak of its strongest matched line.
      int top = -1;
      for (unsigned i = 0; i < np; ++i) {
        const int m = peaks.GetPk(i).GetMatch(evidence[e].symbol);
        if (m < 0) continue;
        const MatchedPk& mp = peaks.GetPk(i).matches[static_cast<size_t>(m)];
        if (top < 0 || mp.totalRelI > peaks.GetPk(static_cast<unsigned>(top))
                                           .matches[static_cast<size_t>(peaks.GetPk(static_cast<unsigned>(top))
                                                                            .GetMatch(evidence[e].symbol))]
                                           .totalRelI)
          top = static_cast<int>(i);
      }
      const bool ownTop = top >= 0 && net[static_cast<unsigned>(top)] > 0.0 &&
                          needOn(e, static_cast<unsigned>(top), ownShellOnly) > 0.0;
      // Where that peak is mostly the lines of elements that stand, its
      // strongest line is not seen, and no weaker line of it is either.
      if (!ownTop && top >= 0 && explainedByStanding(e, static_cast<unsigned>(top))) return -1.0;
      double best = -1.0;
      for (unsigned i = 0; i < np; ++i) {
        const MarkedPk& pk = peaks.GetPk(i);
        const int m = pk.GetMatch(evidence[e].symbol);
        if (m < 0 || !(net[i] > 0.0)) continue;
        const MatchedPk& mp = pk.matches[static_cast<size_t>(m)];
        if (ownShellOnly && mp.series != evidence[e].shell) continue;
        // A peak that only a weak line of the element would explain, while
        // the others explain its strong lines' peaks, names no element: were
        // it there, its strong lines would stand out beside them.
        if (mp.totalRelI < kWeakLine * evidence[e].strongestG) continue;
        // Nor does a peak that the lines of elements that stand mostly
        // explain, when the others explain the peak of this one's strongest
        // line: its own strongest line is not seen.
        if (!ownTop && static_cast<int>(i) != top && explainedByStanding(e, i)) continue;
        best = std::max(best, needOn(e, i, ownShellOnly));
      }
      return best;
    };
    auto need = [&](size_t e) { return needOf(e, false); };
    // A peak that the strongest lines of two elements of different shells
    // explain (a K line of one, an L or M line of the other) is settled by
    // the peak's counts, then by their other lines: while the loser stands,
    // the winner is not dropped.
    std::vector<std::pair<size_t, size_t>> settled;  // winner, loser
    SettleSharedPeaks(dbase, in, settings, peaks, net, sigma, evidence, kept, settled);
    auto beforeItsRival = [&](size_t e) {
      return std::any_of(settled.begin(), settled.end(), [&](const auto& p) { return p.first == e && kept[p.second]; });
    };
    // The least needed element goes first, until every one left is needed.
    for (;;) {
      for (size_t f = 0; f < evidence.size(); ++f) standing[f] = kept[f] && needOf(f, true) > 0.0;
      int worst = -1;
      double worstNeed = 0.0;
      for (size_t e = 0; e < evidence.size(); ++e) {
        if (!kept[e]) continue;
        const double n = need(e);
        // Of the elements no peak needs, one named by an L or M line goes
        // before one named by a K line: where a K line of one element and an
        // L line of another explain the same peaks, the K line is the
        // simpler reading (the L lines of the rare earths stand on every
        // half keV, like the K lines of the transition metals).
        const bool before = worst < 0 || evidence[e].shell > evidence[static_cast<size_t>(worst)].shell ||
                            (evidence[e].shell == evidence[static_cast<size_t>(worst)].shell && n < worstNeed);
        if (n <= 0.0 && before && !beforeItsRival(e)) {
          worst = static_cast<int>(e);
          worstNeed = n;
        }
      }
      if (worst < 0) break;
      kept[static_cast<size_t>(worst)] = false;
      dropped.push_back(evidence[static_cast<size_t>(worst)].symbol);
    }
  }
  for (const std::string& symbol : dropped) {
    peaks.RemoveElement(symbol);
    const int k = found.FindElement(symbol);
    if (k >= 0) found.elements.erase(found.elements.begin() + k);
  }
}

// Beside a tentative element, the other elements whose strongest line its
// peak offered.
void AddOtherCandidates(const atomdata::ElementDBase& dbase, const MarkedPksStruct& peaks,
                        const std::vector<std::vector<std::string>>& candidatesOn, MatchedElementStruct& found) {
  for (MatchedElStruct& el : found.elements) {
    el.otherCandidates.clear();
    int on = -1;
    for (unsigned i = 0; i < peaks.GetNumPks() && on < 0; ++i)
      if (peaks.GetPk(i).GetMatch(el.symbol) >= 0) on = static_cast<int>(i);
    if (!el.tentative || on < 0) continue;
    for (const std::string& symbol : candidatesOn[static_cast<size_t>(on)])
      if (symbol != el.symbol && dbase.GetElement(symbol) &&
          std::find(el.otherCandidates.begin(), el.otherCandidates.end(), symbol) == el.otherCandidates.end())
        el.otherCandidates.push_back(symbol);
  }
}

}  // namespace

void IdentifyElements(const atomdata::ElementDBase& dbase, const IdentifyInput& in, const SearchSettings& settings,
                      MarkedPksStruct& peaks, MatchedElementStruct& found) {
  found.elements.clear();
  peaks.RemoveAllElements();
  std::vector<double> at;
  double beam = 0.0;
  const std::vector<MarkRole> role = JudgeMarks(in, settings, peaks, &at, &beam);
  // Without a source description, a monochromatic beam's elastic peak sets
  // the excitation's highest energy: the centre of its counts (an edge
  // just above the beam, As K at 11.87 keV under 11.8 keV, is not excited).
  IdentifyInput judged;
  const IdentifyInput* use = &in;
  if (!(in.excitationKeV > 0.0) && beam > 0.0) {
    judged = in;
    judged.excitationKeV = CentreOf(in.spectrum, in.resolution, beam);
    use = &judged;
  }

  // Only the peaks are offered to the elements.
  MarkedPksStruct offered;
  offered.profile = peaks.profile;
  std::vector<unsigned> index;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i)
    if (role[i] == MarkRole::Peak) {
      // Lines are matched at the centre of the mark's counts.
      offered.pks.push_back(peaks.GetPk(i));
      offered.pks.back().energy = CentreOf(in.spectrum, in.resolution, peaks.GetPk(i).energy);
      index.push_back(i);
    }
  dbase.EnumElements([&](const atomdata::Element& element) {
    if (!NoSampleHolds(element)) IdentifyElement(element, in.range, settings, offered, found, use->excitationKeV);
    return true;
  });
  for (size_t k = 0; k < index.size(); ++k) peaks.GetPk(index[k]).matches = offered.GetPk(k).matches;
  // The elements whose strongest line each peak offered, before the
  // selection: the other readings of a peak.
  std::vector<std::vector<std::string>> candidatesOn(peaks.GetNumPks());
  for (size_t k = 0; k < index.size(); ++k)
    for (const MatchedPk& m : offered.GetPk(k).matches)
      if (m.strongest) candidatesOn[index[k]].push_back(m.symbol);

  const bool sourceLines = std::any_of(in.source.lineEnergiesKeV.begin(), in.source.lineEnergiesKeV.end(),
                                       [](double e) { return e != 0.0; });
  if (sourceLines) {
    if (settings.includeSourceLines) SearchSourceMatches(in.source, settings, peaks, found);
  } else {
    int compton = 0, elastic = 0;
    for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
      if (role[i] == MarkRole::Compton) Label(peaks.GetPk(i), "CS", at[i], compton);
      if (role[i] == MarkRole::Elastic) Label(peaks.GetPk(i), "ES", at[i], elastic);
    }
    if (compton > 0) found.elements.push_back({"CS", 0, compton, 0.0});
    if (elastic > 0) found.elements.push_back({"ES", 0, elastic, 0.0});
  }
  int escapes = 0, sums = 0;
  for (unsigned i = 0; i < peaks.GetNumPks(); ++i) {
    if (role[i] == MarkRole::Escape) Label(peaks.GetPk(i), kEscapeSymbol, at[i], escapes);
    if (role[i] == MarkRole::Sum) Label(peaks.GetPk(i), kSumSymbol, at[i], sums);
  }
  if (escapes > 0) found.elements.push_back({kEscapeSymbol, escapes, escapes, 0.0});
  if (sums > 0) found.elements.push_back({kSumSymbol, sums, sums, 0.0});

  if (!settings.findAll) SelectBestElements(settings, peaks, found);
  if (in.spectrum.IsCalibrated()) JudgeElements(dbase, *use, settings, offered, peaks, found, !settings.findAll);
  AddOtherCandidates(dbase, peaks, candidatesOn, found);
}

bool LoadElementDatabase(const std::string& path, std::string& error) {
  atomdata::ElementDBase& db = atomdata::GetDBase();
  if (!db.Load(path)) {
    error = "The database of the elements \"" + path + "\" could not be read: " + db.GetLastError();
    return false;
  }
  if (db.GetNumElements() == 0) {
    error = "The database of the elements \"" + path + "\" holds no elements.";
    return false;
  }
  error.clear();
  return true;
}

}  // namespace velrixeds
