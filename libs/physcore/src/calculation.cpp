// Sources, calculations and their precomputed tables; the intensity of a
// line group.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "atomdata/atomdata.h"
#include "calc_impl.h"
#include "depth.h"
#include "physcore/calculation.h"

namespace physcore {

// Source ---------------------------------------------------------------------

namespace {

// The continuum of a source record at E as the records read it (their
// GetI): linear between neighbours, extrapolated linearly from
// the two outermost points, the upper value at a step; one point gives its
// intensity everywhere.  Never below 0.
double RecordContinuumAt(const std::vector<FPSourcePt>& c, double e) {
  if (c.empty()) return 0.0;
  if (c.size() == 1) return std::max(0.0, c.front().intensity);
  size_t d = 0;
  while (d < c.size() - 1 && c[d].energy <= e) ++d;
  if (d == 0) d = 1;
  size_t i = d - 1;
  // Outside the grid, the two outermost points of distinct energy.
  while (i > 0 && c[i].energy == c[d].energy) --i;
  while (d + 1 < c.size() && c[d].energy == c[i].energy) ++d;
  const FPSourcePt& a = c[i];
  const FPSourcePt& b = c[d];
  if (!(b.energy > a.energy)) return std::max(0.0, b.intensity);
  return std::max(0.0, a.intensity + (b.intensity - a.intensity) * (e - a.energy) / (b.energy - a.energy));
}

}  // namespace

Source::Source(double tubeVoltageKV, std::vector<FPSourcePt> continuum, std::vector<FPSourcePt> lines,
               SourceLines lineScale)
    : voltage_(tubeVoltageKV) {
  if (!std::isfinite(tubeVoltageKV) || tubeVoltageKV < 0.0)
    throw std::invalid_argument("the tube voltage is not a valid number of kV");
  if (lineScale != kLinePhotons && lineScale != kLineHeightOverContinuum)
    throw std::invalid_argument("the source's line scale is unknown");
  double excitation = 0.0;
  for (size_t i = 0; i < continuum.size(); ++i) {
    const FPSourcePt& p = continuum[i];
    if (!std::isfinite(p.energy) || p.energy <= 0.0 || !std::isfinite(p.intensity) || p.intensity < 0.0)
      throw std::invalid_argument("continuum point " + std::to_string(i) + " has a bad energy or intensity");
    // Equal energies make a step (an absorption edge of the anode or of a
    // filter); only a fall in energy is refused.
    if (i > 0 && p.energy < continuum[i - 1].energy)
      throw std::invalid_argument("the continuum energies do not ascend at point " + std::to_string(i));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const FPSourcePt& p = lines[i];
    if (!std::isfinite(p.energy) || p.energy <= 0.0 || !std::isfinite(p.intensity) || p.intensity < 0.0)
      throw std::invalid_argument("source line " + std::to_string(i) + " has a bad energy or intensity");
  }
  // A record's line holds its height over the continuum as a multiple of the
  // continuum's density (per keV) at the line: its photons are that multiple
  // of the density times 1 keV.  Without a continuum the number is the
  // line's own intensity.
  if (lineScale == kLineHeightOverContinuum && !continuum.empty())
    for (FPSourcePt& p : lines) p.intensity *= RecordContinuumAt(continuum, p.energy);
  // Cut the continuum at the tube voltage: no photon is above it.
  if (voltage_ > 0.0 && !continuum.empty() && continuum.back().energy > voltage_) {
    std::vector<FPSourcePt> cut;
    for (size_t i = 0; i < continuum.size(); ++i) {
      if (continuum[i].energy < voltage_) {
        cut.push_back(continuum[i]);
      } else {
        if (i > 0) {
          const FPSourcePt& a = continuum[i - 1];
          const FPSourcePt& b = continuum[i];
          const double t = (voltage_ - a.energy) / (b.energy - a.energy);
          cut.push_back({voltage_, a.intensity + t * (b.intensity - a.intensity)});
        }
        break;
      }
    }
    continuum = std::move(cut);
  }
  // Piecewise: a step adds nothing of its own.
  for (size_t i = 1; i < continuum.size(); ++i)
    excitation += 0.5 * (continuum[i].intensity + continuum[i - 1].intensity) *
                  (continuum[i].energy - continuum[i - 1].energy);
  for (const FPSourcePt& p : lines) excitation += p.intensity;
  if (!(excitation > 0.0)) throw std::invalid_argument("the source spectrum has no intensity");
  continuum_ = std::move(continuum);
  lines_ = std::move(lines);
}

// The side of a step: above takes the last point of the run of equal
// energies, below the first.
double Source::Density(double e, bool above) const {
  if (continuum_.empty() || e < continuum_.front().energy || e > continuum_.back().energy) return 0.0;
  const auto less = [](const FPSourcePt& p, double v) { return p.energy < v; };
  auto it = std::lower_bound(continuum_.begin(), continuum_.end(), e, less);  // first with energy >= e
  if (it != continuum_.end() && it->energy == e) {
    if (!above) return it->intensity;
    auto last = std::upper_bound(it, continuum_.end(), e, [](double v, const FPSourcePt& p) { return v < p.energy; });
    return (last - 1)->intensity;
  }
  if (it == continuum_.begin()) return it->intensity;
  const FPSourcePt& b = *it;
  const FPSourcePt& a = *(it - 1);
  return a.intensity + (e - a.energy) / (b.energy - a.energy) * (b.intensity - a.intensity);
}

double Source::DensityAt(double e) const { return Density(e, true); }
double Source::DensityBelow(double e) const { return Density(e, false); }

double PenetrationDepth99(double mu) { return mu > 0.0 ? std::log(100.0) / mu : 0.0; }

// Atomic physics helpers --------------------------------------------------------

namespace {

// Fraction of the photo-absorption at E that leaves a vacancy in edge k
// directly.  The subshell photoionisation cross sections (the database's
// table of shares, RTAB) give it where they cover E, interpolated in log-log
// between their points; elsewhere, and for a database without the table, the
// jump ratios: (1 - 1/r_k) divided by the jump ratios of the higher edges
// below E, constant between edges, which overstates a subshell's share far
// above its edge (Pb M5 at 10 keV: 0.27 against 0.17).
double PhotoFraction(const atomdata::Element& el, unsigned k, double e) {
  const atomdata::Edge& edge = el.GetEdge(k);
  if (!(e > edge.energy)) return 0.0;
  const std::vector<atomdata::PhotoShare>& t = edge.PhotoShares();
  if (t.size() > 1 && e >= t.front().energy && e <= t.back().energy) {
    // As for the jump ratios, a higher edge opens strictly above its
    // energy: at the edge itself the point below it holds.
    const auto upper = std::lower_bound(t.begin(), t.end(), e,
                                        [](const atomdata::PhotoShare& p, double v) { return p.energy < v; });
    if (upper == t.begin()) return upper->share;
    const atomdata::PhotoShare& a = *(upper - 1);
    const atomdata::PhotoShare& b = *upper;
    const double x = std::log(e / a.energy) / std::log(b.energy / a.energy);
    if (a.share > 0.0 && b.share > 0.0) return a.share * std::pow(b.share / a.share, x);
    return a.share + x * (b.share - a.share);
  }
  if (!(edge.jump > 1.0)) return 0.0;
  double f = 1.0 - 1.0 / edge.jump;
  for (unsigned h = k + 1; h < el.GetNumEdges(); ++h) {
    const atomdata::Edge& higher = el.GetEdge(h);
    if (!(e > higher.energy)) break;
    if (higher.jump > 1.0) f /= higher.jump;
  }
  return f;
}

// Vacancies in edge k's subshell per photo-absorption at E: the direct
// share plus the Coster-Kronig transfers from the lower-numbered subshells
// of the same shell (which themselves include transfers into them).
double VacancyFraction(const atomdata::Element& el, unsigned k, double e) {
  const atomdata::Edge& edge = el.GetEdge(k);
  double v = PhotoFraction(el, k, e);
  const int s = edge.subshell;
  if (edge.shell == atomdata::KShell || s <= 1 || s > 5) return v;
  for (int r = 1; r < s; ++r) {
    const int idx = el.GetEdgePosition(edge.shell, r);
    if (idx < 0) continue;
    const atomdata::Edge& from = el.GetEdge(static_cast<unsigned>(idx));
    if (from.CK[s] > 0.0)
      v += VacancyFraction(el, static_cast<unsigned>(idx), e) * from.CK[s];
    else if (from.CKtotal[s] > 0.0)
      v += PhotoFraction(el, static_cast<unsigned>(idx), e) * from.CKtotal[s];
  }
  return v;
}

struct FormulaTerm {
  const atomdata::Element* element;
  double fraction;  // mass fraction within the formula
};

std::vector<FormulaTerm> ParseFormula(const atomdata::ElementDBase& db, const std::string& formula) {
  std::vector<FormulaTerm> terms;
  double mass = 0.0;
  const bool ok = atomdata::FetchStoichiometry(db, formula, [&](const atomdata::Element& el, int count) {
    if (count <= 0) return false;
    const double m = count * el.A;
    mass += m;
    for (FormulaTerm& t : terms)
      if (t.element->Z == el.Z) {
        t.fraction += m;
        return true;
      }
    terms.push_back({&el, m});
    return true;
  });
  if (!ok || terms.empty() || !(mass > 0.0))
    throw std::invalid_argument("\"" + formula + "\" is not a formula of known elements");
  for (FormulaTerm& t : terms) t.fraction /= mass;
  return terms;
}

}  // namespace

// CalcStruct ---------------------------------------------------------------------

// The ELAM tables follow the measured cross sections more closely than the
// cubic fits in ln E (which deviate by several percent just above edges),
// so they are used whenever the database carries them.  The photo-absorption
// tables are interpolated linearly in ln E - ln sigma: the published spline
// through their knots overshoots where a knot sits just above an edge (Cr K:
// 12 % at 6.4 keV).
namespace {
double LogLogInterpolate(const atomdata::ElamTable& t, double e) {
  const double x = std::log(e);
  const unsigned n = t.GetRows();
  unsigned lo = 0, hi = n - 1;
  if (x <= t.GetRow(0).lnE) {
    hi = 1;
  } else if (x >= t.GetRow(n - 1).lnE) {
    lo = n - 2;
  } else {
    while (hi - lo > 1) {
      const unsigned mid = (lo + hi) / 2;
      (t.GetRow(mid).lnE <= x ? lo : hi) = mid;
    }
  }
  const atomdata::ElamCross a = t.GetRow(lo), b = t.GetRow(hi);
  if (!(b.lnE > a.lnE)) return std::exp(a.lnSigma);
  return std::exp(a.lnSigma + (x - a.lnE) / (b.lnE - a.lnE) * (b.lnSigma - a.lnSigma));
}
}  // namespace

double CalcStruct::Impl::ElementEntry::Mu(double e) const {
  if (!elam) return element->ComputeMu(e);
  return elam->ComputeScatterMuElam(e) + Photo(e);
}
double CalcStruct::Impl::ElementEntry::Photo(double e) const {
  if (elam && e > 0.0) {
    const int k = elam->FindEdge(e);
    // Low edges of the ELAM data may have no table of their own.
    if (k >= 0) {
      const atomdata::ElamTable& table = elam->GetEdgeV500(static_cast<unsigned>(k)).PhotoTable();
      if (table.GetRows() > 1) return LogLogInterpolate(table, e);
    }
  }
  return element->ComputePhotoMu(e);
}

double CalcStruct::Impl::ElementEntry::Coherent(double e) const {
  return elam ? elam->ComputeCoherentMuElam(e) : element->ComputeCoherentMu(e);
}
double CalcStruct::Impl::ElementEntry::Incoherent(double e) const {
  return elam ? elam->ComputeIncoherentMuElam(e) : element->ComputeIncoherentMu(e);
}

// The cascade.  A vacancy in edge i decays radiatively with the
// fluorescence yield omega_i, each line l (probability p_l) moving it to the
// line's origin subshell; otherwise it decays non-radiatively, the
// Coster-Kronig transfers (ELAM's f_ij) moving it within the shell and the
// Auger and spectator vacancies of EADL97 (per non-radiative decay, times
// 1 - omega_i) adding vacancies in the outer shells.  The edges are in
// ascending energy, so every transfer goes from a higher index to a lower
// one, and the vacancies of each edge follow from those above it:
//   V_j(E) = D_j(E) + sum_{i > j} V_i(E) T_ij,
// D_j the direct share of the photo-absorption (PhotoFraction).  Without the
// cascade only the Coster-Kronig transfers count (VacancyFraction).
namespace {
std::vector<double> CascadeTransfers(const atomdata::Element& el) {
  const unsigned n = el.GetNumEdges();
  std::vector<double> t(static_cast<size_t>(n) * n, 0.0);
  for (unsigned i = 0; i < n; ++i) {
    const atomdata::Edge& from = el.GetEdge(i);
    // Coster-Kronig within the shell.
    if (from.shell != atomdata::KShell)
      for (int s = from.subshell + 1; s <= 5; ++s) {
        const int j = el.GetEdgePosition(from.shell, s);
        if (j < 0 || static_cast<unsigned>(j) >= i) continue;
        const double f = from.CK[s] > 0.0 ? from.CK[s] : from.CKtotal[s];
        if (f > 0.0) t[static_cast<size_t>(i) * n + j] += f;
      }
    const double omega = std::clamp(from.yield, 0.0, 1.0);
    double psum = 0.0;
    for (unsigned l = 0; l < from.GetNumLines(); ++l) psum += std::max(0.0, from.GetLine(l).probability);
    if (psum > 0.0)
      for (unsigned l = 0; l < from.GetNumLines(); ++l) {
        const atomdata::Line& line = from.GetLine(l);
        if (line.originShell == from.shell) continue;  // a within-shell line leaves the shell's count to CK
        const int j = el.GetEdgePosition(line.originShell, line.originSubshell);
        if (j < 0 || static_cast<unsigned>(j) >= i || !(line.probability > 0.0)) continue;
        t[static_cast<size_t>(i) * n + j] += omega * line.probability / psum;
      }
    for (const atomdata::AugerVacancies& a : from.Auger()) {
      const int j = el.GetEdgePosition(a.shell, a.subshell);
      if (j < 0 || static_cast<unsigned>(j) >= i) continue;
      t[static_cast<size_t>(i) * n + j] += (1.0 - omega) * a.vacancies;
    }
  }
  return t;
}
}  // namespace

double CalcStruct::Impl::ElementEntry::Vacancies(unsigned k, double e, bool cascade) const {
  if (!cascade || transfer.empty()) return VacancyFraction(*element, k, e);
  const unsigned n = element->GetNumEdges();
  double V[64];
  if (n > 64) return VacancyFraction(*element, k, e);
  for (int j = static_cast<int>(n) - 1; j >= static_cast<int>(k); --j) {
    double v = PhotoFraction(*element, static_cast<unsigned>(j), e);
    for (unsigned i = static_cast<unsigned>(j) + 1; i < n; ++i)
      if (V[i] > 0.0) v += V[i] * transfer[static_cast<size_t>(i) * n + j];
    V[j] = v;
  }
  return V[k];
}

void CalcStruct::Impl::ElementEntry::AllVacancies(double e, double* V, double* V0, unsigned from) const {
  const unsigned n = element->GetNumEdges();
  if (n > 64 || ck.size() != n) {
    for (unsigned k = 0; k < n; ++k) {
      V[k] = Vacancies(k, e, true);
      V0[k] = Vacancies(k, e, false);
    }
    return;
  }
  const unsigned first = std::min(std::max(firstEmitting, from), n);
  double D[64];
  for (unsigned j = 0; j < first; ++j) V[j] = V0[j] = D[j] = 0.0;
  for (unsigned j = first; j < n; ++j) D[j] = PhotoFraction(*element, j, e);
  if (!transfer.empty()) {
    for (int j = static_cast<int>(n) - 1; j >= static_cast<int>(first); --j) {
      double v = D[j];
      for (unsigned i = static_cast<unsigned>(j) + 1; i < n; ++i)
        if (V[i] > 0.0) v += V[i] * transfer[static_cast<size_t>(i) * n + j];
      V[j] = v;
    }
  }
  // Without the cascade, the Coster-Kronig transfers within the shell, each
  // subshell's count taken once.
  bool done[64] = {};
  const auto vac = [&](auto&& self, unsigned k) -> double {
    if (done[k]) return V0[k];
    double v = D[k];
    for (const CKTransfer& t : ck[k]) v += (t.ofVacancies ? self(self, t.from) : D[t.from]) * t.f;
    V0[k] = v;
    done[k] = true;
    return v;
  };
  for (unsigned k = first; k < n; ++k) vac(vac, k);
  if (transfer.empty())
    for (unsigned k = first; k < n; ++k) V[k] = V0[k];
}

void CalcStruct::Impl::Fractions(const double* C, std::vector<double>& w) const {
  w = knownFractions;
  for (size_t a = 0; a < analytes.size(); ++a) {
    const double c = C ? C[a] : 0.0;
    if (!(c > 0.0)) continue;  // negative or NaN entries take no part
    for (const auto& [e, f] : analytes[a].composition) w[e] += c / 100.0 * f;
  }
}

namespace {

unsigned AddElement(CalcStruct::Impl& impl, const atomdata::Element* el) {
  for (unsigned i = 0; i < impl.elements.size(); ++i)
    if (impl.elements[i].element->Z == el->Z) return i;
  CalcStruct::Impl::ElementEntry entry;
  entry.element = el;
  entry.A = el->A;
  const auto* v500 = dynamic_cast<const atomdata::ElementV500*>(el);
  if (v500 && v500->CoherentTable().GetRows() > 1 && v500->IncoherentTable().GetRows() > 1) entry.elam = v500;
  entry.transfer = CascadeTransfers(*el);
  entry.firstEmitting = el->GetNumEdges();
  for (unsigned k = 0; k < el->GetNumEdges() && entry.firstEmitting == el->GetNumEdges(); ++k) {
    const atomdata::Edge& edge = el->GetEdge(k);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      if (edge.yield > 0.0 && edge.GetLine(l).probability > 0.0) entry.firstEmitting = k;
  }
  entry.ck.resize(el->GetNumEdges());
  for (unsigned k = 0; k < el->GetNumEdges(); ++k) {
    const atomdata::Edge& edge = el->GetEdge(k);
    const int s = edge.subshell;
    if (edge.shell == atomdata::KShell || s <= 1 || s > 5) continue;
    for (int r = 1; r < s; ++r) {
      const int idx = el->GetEdgePosition(edge.shell, r);
      if (idx < 0 || static_cast<unsigned>(idx) == k) continue;
      const atomdata::Edge& from = el->GetEdge(static_cast<unsigned>(idx));
      if (from.CK[s] > 0.0)
        entry.ck[k].push_back({static_cast<unsigned>(idx), from.CK[s], true});
      else if (from.CKtotal[s] > 0.0)
        entry.ck[k].push_back({static_cast<unsigned>(idx), from.CKtotal[s], false});
    }
  }
  impl.elements.push_back(std::move(entry));
  impl.knownFractions.push_back(0.0);
  return static_cast<unsigned>(impl.elements.size() - 1);
}

struct LineChoice {
  unsigned edge;
  const atomdata::Line* line;
};

// The lines of el within width/2 of the peak energy, and the nearest one.
std::vector<LineChoice> ChooseLines(const atomdata::Element& el, double peak, double width) {
  std::vector<LineChoice> chosen;
  LineChoice nearest{0, nullptr};
  double best = 1e300;
  for (unsigned k = 0; k < el.GetNumEdges(); ++k) {
    const atomdata::Edge& edge = el.GetEdge(k);
    if (!(edge.yield > 0.0)) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const atomdata::Line& line = edge.GetLine(l);
      if (!(line.probability > 0.0)) continue;
      const double d = std::fabs(line.energy - peak);
      if (d < best) {
        best = d;
        nearest = {k, &line};
      }
      if (d < 0.5 * width) chosen.push_back({k, &line});
    }
  }
  if (nearest.line) {
    bool present = false;
    for (const LineChoice& c : chosen) present = present || c.line == nearest.line;
    if (!present) chosen.push_back(nearest);
  }
  return chosen;
}

// The incident-beam quadrature.  The continuum's trapezoid weights on its
// own grid (split at the sample's edges, piecewise at its steps) are
// gathered onto a coarser grid between the break points (the sample's
// edges, the continuum's steps and ends): nodes at most kNodeSpacing apart
// in ln E, each fine weight shared between the two nodes around it in
// proportion to its place in ln E.  Every integral of a function that is
// linear in ln E between two nodes stays exact, and the integrands are
// smooth between edges (the truncation is within 1e-4 of the full grid on
// the tests' tube spectra).  A segment whose own grid is coarser keeps it.
// The lines are nodes of their own.
constexpr double kNodeSpacing = 0.02;

void BuildGrid(CalcStruct::Impl& impl, double minEdge) {
  const Source& src = *impl.source;
  const auto& cont = src.Continuum();
  std::map<double, double> weights;  // evaluation energy -> weight
  if (cont.size() >= 2) {
    // energy, is a sample edge, is a segment boundary
    struct Break {
      double energy;
      bool edge, boundary;
    };
    std::vector<Break> breaks;
    for (size_t i = 0; i < cont.size(); ++i) {
      const bool step = (i > 0 && cont[i - 1].energy == cont[i].energy) ||
                        (i + 1 < cont.size() && cont[i + 1].energy == cont[i].energy);
      breaks.push_back({cont[i].energy, false, step || i == 0 || i + 1 == cont.size()});
    }
    for (const auto& entry : impl.elements)
      for (unsigned k = 0; k < entry.element->GetNumEdges(); ++k) {
        const double e = entry.element->GetEdge(k).energy;
        if (e > cont.front().energy && e < cont.back().energy) breaks.push_back({e, true, true});
      }
    for (const double e : impl.extraBreaks)
      if (e > cont.front().energy && e < cont.back().energy) breaks.push_back({e, true, true});
    std::sort(breaks.begin(), breaks.end(), [](const Break& x, const Break& y) { return x.energy < y.energy; });
    std::vector<Break> merged;
    for (const auto& b : breaks) {
      if (!merged.empty() && merged.back().energy == b.energy) {
        merged.back().edge = merged.back().edge || b.edge;
        merged.back().boundary = merged.back().boundary || b.boundary;
      } else {
        merged.push_back(b);
      }
    }
    std::vector<std::pair<double, double>> fine;  // of the current segment
    size_t segmentStart = 0;
    const auto flush = [&](size_t end) {
      // The segment [merged[segmentStart], merged[end]].
      const double L = merged[segmentStart].energy, R = merged[end].energy;
      const double lo = merged[segmentStart].edge ? L * (1.0 + 1e-9) : L;
      const int m = R > L ? static_cast<int>(std::ceil(std::log(R / L) / kNodeSpacing)) : 0;
      if (m < 1 || fine.size() <= static_cast<size_t>(m + 1)) {
        for (const auto& [e, w] : fine) weights[e] += w;
      } else {
        const double span = std::log(R / L);
        for (const auto& [e, w] : fine) {
          const double u = std::clamp(std::log(e / L) / span * m, 0.0, static_cast<double>(m));
          const int k = std::min(static_cast<int>(u), m - 1);
          const double f = u - k;
          const auto node = [&](int j) { return j == 0 ? lo : j == m ? R : L * std::exp(span * j / m); };
          weights[node(k)] += (1.0 - f) * w;
          weights[node(k + 1)] += f * w;
        }
      }
      fine.clear();
      segmentStart = end;
    };
    for (size_t i = 0; i + 1 < merged.size(); ++i) {
      const double x0 = merged[i].energy, x1 = merged[i + 1].energy;
      if (x1 > minEdge) {
        const double h = x1 - x0;
        // Just above an edge the integrand takes its upper branch.
        const double e0 = merged[i].edge ? x0 * (1.0 + 1e-9) : x0;
        // Piecewise: at a step of the continuum the interval's own side.
        fine.push_back({e0, 0.5 * h * src.DensityAt(x0)});
        fine.push_back({x1, 0.5 * h * src.DensityBelow(x1)});
      }
      if (merged[i + 1].boundary || i + 2 == merged.size()) {
        if (x1 > minEdge) flush(i + 1);
        else {
          fine.clear();
          segmentStart = i + 1;
        }
      }
    }
  }
  for (const FPSourcePt& p : src.Lines())
    if (p.energy > minEdge) weights[p.energy] += p.intensity;
  for (const auto& [e, w] : weights)
    if (w > 0.0 && e > minEdge) impl.nodes.push_back({e, w});
}

std::unique_ptr<CalcStruct::Impl> Build(CalcStruct::Inputs inputs, std::shared_ptr<const Source> source,
                                        std::shared_ptr<const atomdata::ElementDBase> dbase,
                                        std::vector<double> extraBreaks = {}) {
  if (!dbase) throw std::invalid_argument("no element database");
  if (dbase->GetNumElements() == 0) throw std::invalid_argument("the element database is empty");
  auto impl = std::make_unique<CalcStruct::Impl>();
  static std::atomic<std::uint64_t> serials{0};
  impl->serial = ++serials;
  impl->extraBreaks = std::move(extraBreaks);
  const auto angleOk = [](double a) { return std::isfinite(a) && a > 0.0 && a <= 90.0; };
  if (!angleOk(inputs.incidenceDeg) || !angleOk(inputs.takeoffDeg))
    throw std::invalid_argument("the incidence and take-off angles must lie in (0, 90] degrees");
  if (!std::isfinite(inputs.totalWeight)) throw std::invalid_argument("the total weight is not a number");
  impl->sinIn = std::sin(inputs.incidenceDeg * std::numbers::pi / 180.0);
  impl->sinOut = std::sin(inputs.takeoffDeg * std::numbers::pi / 180.0);
  impl->dbase = dbase;
  impl->source = std::move(source);

  for (const FPAnalyteStruct& a : inputs.analytes) {
    CalcStruct::Impl::Analyte an;
    const std::string formula = a.stoichiometry.empty() ? a.symbol : a.stoichiometry;
    if (formula.empty()) throw std::invalid_argument("an analyte has neither a symbol nor a formula");
    const auto terms = ParseFormula(*dbase, formula);
    const atomdata::Element* el = a.symbol.empty() ? terms.front().element : dbase->GetElement(a.symbol);
    if (!el) throw std::invalid_argument("\"" + a.symbol + "\" is not an element of the database");
    bool inFormula = false;
    for (const FormulaTerm& t : terms) {
      an.composition.push_back({AddElement(*impl, t.element), t.fraction});
      inFormula = inFormula || t.element->Z == el->Z;
    }
    if (!inFormula) throw std::invalid_argument("the analyte element " + el->symbol + " is not in \"" + formula + "\"");
    an.element = AddElement(*impl, el);
    an.info.symbol = el->symbol;
    an.info.stoichiometry = formula;
    an.info.name = a.name.empty() ? formula : a.name;
    an.info.peakEnergy = a.peakEnergy;
    an.info.peakWidth = a.peakWidth;
    if (!std::isfinite(a.peakEnergy) || !std::isfinite(a.peakWidth) || a.peakWidth < 0.0)
      throw std::invalid_argument("analyte " + an.info.name + " has a bad peak energy or width");
    impl->analytes.push_back(std::move(an));
  }
  for (const FPKnownStruct& k : inputs.knowns) {
    if (!std::isfinite(k.weight) || k.weight < 0.0)
      throw std::invalid_argument("the known constituent \"" + k.stoichiometry + "\" has a bad weight");
    for (const FormulaTerm& t : ParseFormula(*dbase, k.stoichiometry)) {
      const unsigned e = AddElement(*impl, t.element);
      impl->knownFractions[e] += k.weight / 100.0 * t.fraction;
    }
    impl->knownSum += k.weight;
  }
  impl->inputs = std::move(inputs);

  // Line groups.
  struct Chosen {
    unsigned analyte, edge;
    const atomdata::Line* line;
  };
  std::vector<Chosen> chosen;
  double minEdge = 1e300;
  for (unsigned a = 0; a < impl->analytes.size(); ++a) {
    auto& an = impl->analytes[a];
    if (!(an.info.peakEnergy > 0.0)) continue;
    const atomdata::Element& el = *impl->elements[an.element].element;
    double strongest = 0.0;
    for (const LineChoice& c : ChooseLines(el, an.info.peakEnergy, an.info.peakWidth)) {
      chosen.push_back({a, c.edge, c.line});
      minEdge = std::min(minEdge, el.GetEdge(c.edge).energy);
      const double s = c.line->probability * el.GetEdge(c.edge).yield;
      if (s > strongest) {
        strongest = s;
        an.info.lineEnergy = c.line->energy;
      }
    }
    an.info.measured = strongest > 0.0;
  }
  if (!impl->source) return impl;
  // The grid also reaches down to the lowest edge of the sample's elements
  // that emits lines: those lines may excite the analytes of other layers.
  double gridMin = minEdge;
  for (const auto& entry : impl->elements)
    for (unsigned k = 0; k < entry.element->GetNumEdges(); ++k) {
      const atomdata::Edge& edge = entry.element->GetEdge(k);
      if (edge.yield > 0.0 && edge.GetNumLines() > 0) gridMin = std::min(gridMin, edge.energy);
    }
  if (!(gridMin < 1e300)) return impl;

  BuildGrid(*impl, gridMin);
  const size_t nE = impl->elements.size(), nN = impl->nodes.size();
  impl->muNodes.resize(nE * nN);
  impl->coherentNodes.resize(nE * nN);
  impl->incoherentNodes.resize(nE * nN);
  impl->muCompton.resize(nE * nN);
  impl->comptonEnergy.resize(nN);
  // Incoherent scattering, taken as isotropic: the photons leave at the
  // energy of a 90 degree Compton scattering, E / (1 + E / 511 keV).
  for (size_t n = 0; n < nN; ++n) {
    const double e = impl->nodes[n].energy;
    impl->comptonEnergy[n] = e / (1.0 + e / 510.99895);
  }
  // Photo-absorption per element at the nodes (also for the excitation
  // tables below); each cross section taken once per node.
  std::vector<std::vector<double>> photo(nE);
  for (size_t e = 0; e < nE; ++e) {
    const CalcStruct::Impl::ElementEntry& entry = impl->elements[e];
    photo[e].resize(nN);
    for (size_t n = 0; n < nN; ++n) {
      const double E = impl->nodes[n].energy;
      const double coherent = entry.Coherent(E), incoherent = entry.Incoherent(E);
      photo[e][n] = entry.Photo(E);
      // As Mu sums them.
      impl->muNodes[e * nN + n] = entry.elam ? (coherent + incoherent) + photo[e][n] : entry.Mu(E);
      impl->coherentNodes[e * nN + n] = coherent;
      impl->incoherentNodes[e * nN + n] = incoherent;
      impl->muCompton[e * nN + n] = entry.Mu(impl->comptonEnergy[n]);
    }
  }

  const auto muAt = [&](double energy) {
    std::vector<double> mu(nE);
    for (size_t e = 0; e < nE; ++e) mu[e] = impl->elements[e].Mu(energy);
    return mu;
  };
  // The vacancies per edge at the nodes (with and without the cascade),
  // computed once per element.
  std::vector<std::vector<double>> vac(nE), vac0(nE);
  const auto tables = [&](unsigned element) {
    if (!vac[element].empty() || nN == 0) return;
    const CalcStruct::Impl::ElementEntry& entry = impl->elements[element];
    const unsigned nK = entry.element->GetNumEdges();
    vac[element].assign(nN * nK, 0.0);
    vac0[element].assign(nN * nK, 0.0);
    for (size_t n = 0; n < nN; ++n)
      entry.AllVacancies(impl->nodes[n].energy, &vac[element][n * nK], &vac0[element][n * nK]);
  };
  // Excitation per node of a line (edge k of the element): tau(E) v(E) omega p.
  const auto excitation = [&](unsigned element, unsigned k, double yieldProb, CalcStruct::Impl::Excitation& x) {
    tables(element);
    const unsigned nK = impl->elements[element].element->GetNumEdges();
    x.q.assign(nN, 0.0);
    x.q0.assign(nN, 0.0);
    x.firstNode = static_cast<unsigned>(nN);
    for (size_t n = 0; n < nN; ++n) {
      const double v = vac[element][n * nK + k], v0 = vac0[element][n * nK + k];
      if (v > 0.0 || v0 > 0.0) {
        x.q[n] = photo[element][n] * v * yieldProb;
        x.q0[n] = photo[element][n] * v0 * yieldProb;
        if (x.firstNode == nN) x.firstNode = static_cast<unsigned>(n);
      }
    }
  };

  // Matrix lines that can excite some line group: above the lowest edge.
  for (unsigned j = 0; j < nE; ++j) {
    const atomdata::Element& el = *impl->elements[j].element;
    for (unsigned k = 0; k < el.GetNumEdges(); ++k) {
      const atomdata::Edge& edge = el.GetEdge(k);
      if (!(edge.yield > 0.0)) continue;
      for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
        const atomdata::Line& line = edge.GetLine(l);
        if (!(line.probability > 0.0)) continue;
        CalcStruct::Impl::MatrixLine m;
        m.element = j;
        m.edge = k;
        m.energy = line.energy;
        m.edgeEnergy = edge.energy;
        m.yieldProb = edge.yield * line.probability;
        excitation(j, k, m.yieldProb, m.x);
        if (m.x.firstNode >= nN) continue;
        m.mu = muAt(line.energy);
        if (line.energy > minEdge) impl->matrixLines.push_back(m);
        impl->emitters.push_back(std::move(m));
      }
    }
  }
  // The lines of tertiary fluorescence, grouped: the lines of one edge
  // within 3 % in energy act as one line at their mean energy (weighted by
  // omega p), with the sum of their excitations.
  for (unsigned m = 0; m < impl->matrixLines.size(); ++m) {
    const CalcStruct::Impl::MatrixLine& line = impl->matrixLines[m];
    CalcStruct::Impl::MatrixLine* group = nullptr;
    for (CalcStruct::Impl::MatrixLine& g : impl->tertiaryLines)
      if (g.element == line.element && g.edge == line.edge && std::fabs(line.energy / g.energy - 1.0) < 0.03)
        group = &g;
    if (!group) {
      impl->tertiaryLines.push_back(line);
      continue;
    }
    const double w = group->yieldProb + line.yieldProb;
    group->energy = (group->energy * group->yieldProb + line.energy * line.yieldProb) / w;
    group->yieldProb = w;
    for (size_t n = 0; n < nN; ++n) {
      group->x.q[n] += line.x.q[n];
      group->x.q0[n] += line.x.q0[n];
    }
    group->x.firstNode = std::min(group->x.firstNode, line.x.firstNode);
  }
  for (CalcStruct::Impl::MatrixLine& g : impl->tertiaryLines) g.mu = muAt(g.energy);

  // tau(E) and the vacancies per edge (with and without the cascade) of an
  // element at the energies of a set: the nodes' Compton energies, the
  // matrix lines, the tertiary line groups; taken once per element and set
  // for the absorption of every line of the element.
  enum EnergySet { kCompton, kMatrixLines, kTertiaryLines, kSets };
  std::vector<double> setEnergies[kSets];
  setEnergies[kCompton] = impl->comptonEnergy;
  for (const CalcStruct::Impl::MatrixLine& m : impl->matrixLines) setEnergies[kMatrixLines].push_back(m.energy);
  for (const CalcStruct::Impl::MatrixLine& g : impl->tertiaryLines) setEnergies[kTertiaryLines].push_back(g.energy);
  struct AbsorptionTable {
    std::vector<double> photo, vac, vac0;  // per energy: tau, the edge's vacancies with and without the cascade
  };
  std::map<std::tuple<unsigned, int, unsigned>, AbsorptionTable> absorptionTables;  // by element, set, edge
  // b of a line (element, edge k, omega p) at energy i of a set: tau(E) v(E) omega p.
  const auto absorption = [&](unsigned element, unsigned k, double yp, EnergySet set, size_t i, bool cascade) {
    const CalcStruct::Impl::ElementEntry& entry = impl->elements[element];
    const unsigned nK = entry.element->GetNumEdges();
    AbsorptionTable& t = absorptionTables[{element, set, k}];
    if (t.photo.empty()) {
      const std::vector<double>& energies = setEnergies[set];
      t.photo.assign(energies.size(), 0.0);
      t.vac.assign(energies.size(), 0.0);
      t.vac0.assign(energies.size(), 0.0);
      std::vector<double> V(nK), V0(nK);
      for (size_t j = 0; j < energies.size() && k < nK; ++j) {
        t.photo[j] = entry.Photo(energies[j]);
        entry.AllVacancies(energies[j], V.data(), V0.data(), k);
        t.vac[j] = V[k];
        t.vac0[j] = V0[k];
      }
    }
    return t.photo[i] * (cascade ? t.vac : t.vac0)[i] * yp;
  };
  const size_t nG = impl->tertiaryLines.size();
  std::vector<std::pair<double, double>> b12Table(nG * nG, {-1.0, -1.0});
  for (const Chosen& c : chosen) {
    auto& an = impl->analytes[c.analyte];
    const atomdata::Element& el = *impl->elements[an.element].element;
    const atomdata::Edge& edge = el.GetEdge(c.edge);
    CalcStruct::Impl::AnalyteLine line;
    line.energy = c.line->energy;
    line.mu = muAt(line.energy);
    const double yp = edge.yield * c.line->probability;
    line.edge = c.edge;
    line.edgeEnergy = edge.energy;
    line.yieldProb = yp;
    excitation(an.element, c.edge, yp, line.x);
    // By the incoherently scattered beam, at the Compton energies.
    line.compton.q.assign(nN, 0.0);
    line.compton.q0.assign(nN, 0.0);
    line.compton.firstNode = static_cast<unsigned>(nN);
    for (size_t n = 0; n < nN; ++n) {
      const double ec = impl->comptonEnergy[n];
      if (!(ec > edge.energy)) continue;
      line.compton.q[n] = absorption(an.element, c.edge, yp, kCompton, n, true);
      line.compton.q0[n] = absorption(an.element, c.edge, yp, kCompton, n, false);
      if (line.compton.firstNode == nN) line.compton.firstNode = static_cast<unsigned>(n);
    }
    for (unsigned m = 0; m < impl->matrixLines.size(); ++m) {
      const double em = impl->matrixLines[m].energy;
      if (!(em > edge.energy)) continue;
      const double b = absorption(an.element, c.edge, yp, kMatrixLines, m, true);
      const double b0 = absorption(an.element, c.edge, yp, kMatrixLines, m, false);
      if (b > 0.0 || b0 > 0.0) line.secondary.push_back({m, b, b0});
    }
    // Tertiary: group m2 excites the analyte line, group m1 excites m2.
    for (unsigned g2 = 0; g2 < impl->tertiaryLines.size(); ++g2) {
      const CalcStruct::Impl::MatrixLine& m2 = impl->tertiaryLines[g2];
      if (!(m2.energy > edge.energy)) continue;
      const double b2L = absorption(an.element, c.edge, yp, kTertiaryLines, g2, true);
      const double b2L_0 = absorption(an.element, c.edge, yp, kTertiaryLines, g2, false);
      if (!(b2L > 0.0 || b2L_0 > 0.0)) continue;
      for (unsigned g1 = 0; g1 < nG; ++g1) {
        const CalcStruct::Impl::MatrixLine& l1 = impl->tertiaryLines[g1];
        if (!(l1.energy > m2.edgeEnergy)) continue;
        // Group m2's absorption of group m1's line is the same for every
        // analyte line: computed once.
        auto& b12 = b12Table[static_cast<size_t>(g2) * nG + g1];
        if (b12.first < 0.0)
          b12 = {absorption(m2.element, m2.edge, m2.yieldProb, kTertiaryLines, g1, true),
                 absorption(m2.element, m2.edge, m2.yieldProb, kTertiaryLines, g1, false)};
        if (b12.first > 0.0 || b12.second > 0.0)
          line.tertiary.push_back({g1, g2, b12.first, b12.second, b2L, b2L_0});
      }
    }
    an.lines.push_back(std::move(line));
  }
  return impl;
}

}  // namespace

namespace {

bool SameAnalyte(const FPAnalyteStruct& a, const FPAnalyteStruct& b) {
  return a.peakEnergy == b.peakEnergy && a.peakWidth == b.peakWidth && a.symbol == b.symbol &&
         a.stoichiometry == b.stoichiometry && a.name == b.name;
}

bool SameInputs(const CalcStruct::Inputs& a, const CalcStruct::Inputs& b) {
  if (a.incidenceDeg != b.incidenceDeg || a.takeoffDeg != b.takeoffDeg || a.totalWeight != b.totalWeight ||
      a.differenceAnalyte != b.differenceAnalyte || a.analytes.size() != b.analytes.size() ||
      a.knowns.size() != b.knowns.size())
    return false;
  for (size_t i = 0; i < a.analytes.size(); ++i)
    if (!SameAnalyte(a.analytes[i], b.analytes[i])) return false;
  for (size_t i = 0; i < a.knowns.size(); ++i)
    if (a.knowns[i].stoichiometry != b.knowns[i].stoichiometry || a.knowns[i].weight != b.knowns[i].weight)
      return false;
  return true;
}

bool SamePoints(const std::vector<FPSourcePt>& a, const std::vector<FPSourcePt>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FPSourcePt& x, const FPSourcePt& y) {
    return x.energy == y.energy && x.intensity == y.intensity;
  });
}

bool SameSource(const Source* a, const Source* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->TubeVoltageKV() == b->TubeVoltageKV() && SamePoints(a->Continuum(), b->Continuum()) &&
         SamePoints(a->Lines(), b->Lines());
}

// The tables of the last few set-ups: a material set up again for each
// sample it analyses, on a beam of the same spectrum, shares the tables
// built the first time instead of building them anew.
constexpr size_t kBuiltKept = 8;
std::mutex& BuiltMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<const CalcStruct::Impl>>& Built() {
  static std::vector<std::shared_ptr<const CalcStruct::Impl>> built;
  return built;
}

std::shared_ptr<const CalcStruct::Impl> BuildShared(CalcStruct::Inputs inputs, std::shared_ptr<const Source> source,
                                                    std::shared_ptr<const atomdata::ElementDBase> dbase) {
  {
    std::lock_guard lock(BuiltMutex());
    auto& built = Built();
    for (auto it = built.begin(); it != built.end(); ++it) {
      const CalcStruct::Impl& b = **it;
      if (b.dbase == dbase && SameSource(b.source.get(), source.get()) && SameInputs(b.inputs, inputs)) {
        std::shared_ptr<const CalcStruct::Impl> found = *it;
        built.erase(it);
        built.push_back(found);  // the most recent last
        return found;
      }
    }
  }
  std::shared_ptr<const CalcStruct::Impl> impl = Build(std::move(inputs), std::move(source), std::move(dbase));
  std::lock_guard lock(BuiltMutex());
  auto& built = Built();
  if (built.size() >= kBuiltKept) built.erase(built.begin());
  built.push_back(impl);
  return impl;
}

}  // namespace

CalcStruct::CalcStruct(Inputs inputs, std::shared_ptr<const Source> source,
                       std::shared_ptr<const atomdata::ElementDBase> dbase)
    : impl_(BuildShared(std::move(inputs), source, std::move(dbase))), source_(std::move(source)) {}

CalcStruct::CalcStruct(const CalcStruct& other, std::shared_ptr<const Source> source)
    : impl_(BuildShared(other.impl_->inputs, source, other.impl_->dbase)), source_(std::move(source)) {}

CalcStruct::~CalcStruct() = default;

double CalcStruct::GetG() const { return impl_->sinOut; }
double CalcStruct::GetIncidenceSin() const { return impl_->sinIn; }
double CalcStruct::GetTotal() const { return impl_->inputs.totalWeight; }
double CalcStruct::GetKnownSum() const { return impl_->knownSum; }
double CalcStruct::GetBudget() const { return impl_->inputs.totalWeight - impl_->knownSum; }
unsigned CalcStruct::GetNumAnalytes() const { return static_cast<unsigned>(impl_->analytes.size()); }
const AnalyteInfo& CalcStruct::GetAnalyte(unsigned i) const { return impl_->analytes.at(i).info; }
int CalcStruct::GetDifferenceAnalyte() const {
  return impl_->inputs.differenceAnalyte.empty() ? -1 : FindAnPos(impl_->inputs.differenceAnalyte);
}
const std::shared_ptr<const Source>& CalcStruct::GetSource() const { return source_; }
const CalcStruct::Inputs& CalcStruct::GetInputs() const { return impl_->inputs; }
unsigned CalcStruct::GetNumNodes() const { return static_cast<unsigned>(impl_->nodes.size()); }
double CalcStruct::GetNodeEnergy(unsigned node) const { return impl_->nodes.at(node).energy; }
const void* CalcStruct::GridId() const { return impl_.get(); }

std::vector<double> CalcStruct::EdgeEnergies() const {
  std::vector<double> edges;
  for (const Impl::ElementEntry& entry : impl_->elements)
    for (unsigned k = 0; k < entry.element->GetNumEdges(); ++k) edges.push_back(entry.element->GetEdge(k).energy);
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

namespace {
// Copies on other grids kept per calculation: a stack asks for one per
// buried layer it is in.
constexpr size_t kRegriddedKept = 8;
}  // namespace

std::shared_ptr<const CalcStruct::Impl> CalcStruct::Regridded(std::vector<double> edges) const {
  const Impl& im = *impl_;
  if (!im.source || im.nodes.empty() || im.source->Continuum().size() < 2) return nullptr;
  const double lo = std::max(im.source->Continuum().front().energy, im.nodes.front().energy);
  const double hi = im.source->Continuum().back().energy;
  const std::vector<double> own = EdgeEnergies();
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  // Only the steps inside the grid that are not its breaks already.
  std::erase_if(edges, [&](double e) {
    return !(e > lo && e < hi) || std::binary_search(own.begin(), own.end(), e);
  });
  if (edges.empty()) return nullptr;
  std::lock_guard lock(im.regridMutex);
  for (const auto& r : im.regridded)
    if (r->extraBreaks == edges) return r;
  std::shared_ptr<const Impl> copy = Build(im.inputs, im.source, im.dbase, edges);
  if (im.regridded.size() >= kRegriddedKept) im.regridded.erase(im.regridded.begin());
  im.regridded.push_back(copy);
  return copy;
}

int CalcStruct::FindAnPos(std::string_view name) const {
  if (name.empty()) return -1;
  const auto& an = impl_->analytes;
  for (size_t i = 0; i < an.size(); ++i)
    if (an[i].info.name == name) return static_cast<int>(i);
  for (size_t i = 0; i < an.size(); ++i)
    if (an[i].info.stoichiometry == name) return static_cast<int>(i);
  for (size_t i = 0; i < an.size(); ++i)
    if (an[i].info.symbol == name) return static_cast<int>(i);
  return -1;
}

double CalcStruct::ComputeMu(double energy, const double* C) const {
  std::vector<double> w;
  impl_->Fractions(C, w);
  double mu = 0.0;
  for (size_t e = 0; e < w.size(); ++e)
    if (w[e] > 0.0) mu += w[e] * impl_->elements[e].Mu(energy);
  return mu;
}

// The further effects.
//
// Cascade: the excitation of a line counts the vacancies that its subshell
// receives from the inner shells (ElementEntry::Vacancies), in the beam's
// excitation, in the sample's lines and in their absorption.
//
// Excitation by the scattered beam: a beam photon scattered once at depth
// z, taken as emitted isotropically (coherently at its own energy E,
// incoherently at the 90 degree Compton energy), excites the analyte like a
// line of the matrix:
//   Sc_L = (w_i/sin a1) sum_n W_n sigma(E_n) q_L(E') F(a_n, b, mu(E')) / 2,
// sigma the sample's scattering coefficient, F the secondary depth integral
// (of the film in a film).  In a stack the beam scattered in the other
// layers excites the analyte as their lines do (ComputeStackSecondary).
//
// Tertiary fluorescence: a line m1 excited by the beam excites a line m2
// (both of the sample), which excites the analyte.  In a bulk sample the
// depth distribution of m2's excitation,
//   int e^(-a z') E1(mu1 |z - z'|) dz'
//     = int_0^1 dt [ (e^(-a z) - e^(-mu1 z / t)) / (mu1 - a t) + e^(-a z) / (mu1 + a t) ],
// is a sum of exponentials, and each goes into the same depth integral F as
// the secondary, so
//   T_L = (w_i/sin a1) sum_n W_n sum_{m1,m2} w_1 q_m1(E_n) (w_2 b_2(E_m1)/2)
//         (b_L(E_m2)/2) G(a_n),
//   G(a) = int_0^1 dt [ (F(a) - F(mu1/t)) / (mu1 - a t) + F(a) / (mu1 + a t) ],
// F(c) = F(c, b, mu2) in closed form.  Truncations: no higher orders; the
// lines of one edge within 3 % act as one (tertiaryLines); G is evaluated at
// points 0.2 apart in ln a and interpolated linearly in ln a over the beam's
// nodes (exact at every node when the beam has few); terms below 1 % of the
// line's estimated tertiary take G at their beam's mean ln a; the t integral
// is 16-point Gauss-Legendre on four panels.  In a film the tertiary is the
// bulk tertiary scaled by the film's secondary over the bulk secondary of
// the same composition.  Between layers (ComputeStackSecondary): the other
// layer's lines are raised by their own layer's secondary (as its analyte of
// that element and edge has it; the next order is left out), and the path
// through the
// analyte's own layer takes that layer's bulk ratio of tertiary to
// secondary.
namespace {

constexpr double kTertiaryLnSpacing = 0.2;
// Lines of one edge whose emergent attenuations lie within this share of
// each other share their secondary, tertiary and scattered-beam terms.
constexpr double kShareB = 0.01;
// Matrix lines of one edge whose attenuations lie within this share of each
// other take their bulk logarithms one from the other (Evaluator::BulkA).
constexpr double kShareMu = 0.01;
constexpr unsigned kTertiaryDirectNodes = 24;
// Tertiary terms whose estimate is below this share of the line's estimated
// total keep their estimate (G at the mean incident attenuation).
constexpr double kTertiaryKeep = 0.01;

// Gauss-Legendre on [0,1] in four panels (fine near 0, where h(t) has its
// t ln t behaviour).
struct TQuadrature {
  double t[16], w[16];
  TQuadrature() {
    const double x[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    const double g[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    const double edges[5] = {0.0, 0.01, 0.1, 0.4, 1.0};
    for (int p = 0; p < 4; ++p)
      for (int k = 0; k < 4; ++k) {
        const double h = edges[p + 1] - edges[p];
        t[p * 4 + k] = edges[p] + 0.5 * h * (1.0 + x[k]);
        w[p * 4 + k] = 0.5 * h * g[k];
      }
  }
};
const TQuadrature& TQuad() {
  static const TQuadrature q;
  return q;
}

double FBulk(double c, double b, double mu) { return detail::SecondaryDepthIntegralBulk(c, b, mu); }

}  // namespace

namespace detail {
double TertiaryG(double a, double mu1, double mu2, double b) {
  const TQuadrature& q = TQuad();
  const double Fa = FBulk(a, b, mu2);
  double g = 0.0;
  for (int k = 0; k < 16; ++k) {
    const double t = q.t[k];
    const double c = mu1 / t;
    double dd;
    if (std::fabs(c - a) > 1e-6 * a) {
      dd = (Fa - FBulk(c, b, mu2)) / (mu1 - a * t);
    } else {
      const double h = 1e-4 * a;
      dd = -(FBulk(a + h, b, mu2) - FBulk(a - h, b, mu2)) / (2.0 * h) / t;
    }
    g += q.w[k] * (dd + Fa / (mu1 + a * t));
  }
  return g;
}
}  // namespace detail

namespace {

// One evaluation of a calculation at one composition and thickness: what
// its analytes' intensities share, computed when first needed.
class Evaluator {
 public:
  using Impl = CalcStruct::Impl;
  // factors: the incident-path transmission at each node (null: none).
  Evaluator(const Impl& im, const double* C, double T, bool secondary, const FPEffects& fx,
            const std::vector<double>* factors)
      : im_(im), T_(T), bulk_(!(T > 0.0) || std::isinf(T)), secondary_(secondary), fx_(fx) {
    im.Fractions(C, w_);
    nN_ = im.nodes.size();
    nE_ = w_.size();
    a_.assign(nN_, 0.0);
    weight_.resize(nN_);
    for (size_t e = 0; e < nE_; ++e) {
      if (!(w_[e] > 0.0)) continue;
      const double* mu = im.muNodes.data() + e * nN_;
      for (size_t n = 0; n < nN_; ++n) a_[n] += w_[e] * mu[n];
    }
    for (size_t n = 0; n < nN_; ++n) {
      a_[n] /= im.sinIn;
      weight_[n] = im.nodes[n].weight;
    }
    if (factors)
      for (size_t n = 0; n < nN_; ++n) weight_[n] *= (*factors)[n];
    muLine_.assign(im.matrixLines.size(), -1.0);
  }

  const std::vector<double>& Fractions() const { return w_; }

  double Mix(const std::vector<double>& mu) const {
    double s = 0.0;
    for (size_t e = 0; e < nE_; ++e) s += w_[e] * mu[e];
    return s;
  }

  Intensity Analyte(unsigned i) {
    Intensity out;
    const Impl::Analyte& an = im_.analytes[i];
    if (an.lines.empty()) return out;
    const double wi = w_[an.element];
    if (!(wi > 0.0)) return out;
    const bool cascade = fx_.cascade;
    double P = 0.0, S = 0.0, Tt = 0.0, Sc = 0.0;
    // The lines of one edge differ in their secondary, tertiary and
    // scattered-beam terms only by their omega p and their emergent
    // attenuation b: lines whose b lie within kShareB of the first's share
    // those terms, computed once at their mean b (weighted by omega p; the
    // depth integrals are smooth in b, so the error is of the order of the
    // square of the spread, under 1e-5 of the terms).
    shared_.clear();
    for (const Impl::AnalyteLine& line : an.lines) {
      const double b = Mix(line.mu) / im_.sinOut;
      const std::vector<double>& q = line.x.Get(cascade);
      for (size_t n = line.x.firstNode; n < nN_; ++n)
        if (q[n] > 0.0) P += weight_[n] * q[n] * detail::Phi(a_[n] + b, T_);
      auto g = std::find_if(shared_.begin(), shared_.end(), [&](const SharedLines& c) {
        return c.line->edge == line.edge && std::fabs(b - c.b0) <= kShareB * c.b0;
      });
      if (g == shared_.end()) {
        shared_.push_back({&line, b, line.yieldProb, line.yieldProb * b});
      } else {
        g->yieldProb += line.yieldProb;
        g->bSum += line.yieldProb * b;
      }
    }
    const bool scatter = fx_.coherentScatter || fx_.incoherentScatter;
    for (const SharedLines& g : shared_) {
      const Impl::AnalyteLine& line = *g.line;
      if (!(line.yieldProb > 0.0)) continue;
      const double b = g.bSum / g.yieldProb, scale = g.yieldProb / line.yieldProb;
      // A film keeps this share of the bulk's secondary (-1: not known).
      double filmShare = bulk_ ? 1.0 : -1.0;
      if (secondary_) {
        const double s = Secondary(line, b, bulk_);
        S += s * scale;
        if (!bulk_ && fx_.tertiary && !line.tertiary.empty()) {
          const double sBulk = Secondary(line, b, true);
          if (sBulk > 0.0) filmShare = s / sBulk;
        }
        if (fx_.tertiary && !line.tertiary.empty() && filmShare > 0.0) Tt += Tertiary(line, b) * filmShare * scale;
      }
      if (scatter) Sc += Scattered(line, b) * scale;
    }
    const double k = wi / im_.sinIn;
    out.primary = P * k;
    out.secondary = S * k;
    out.tertiary = Tt * k;
    out.scattered = Sc * k;
    return out;
  }

  // The tertiary over secondary ratio of analyte i in bulk at this
  // composition (for the layer-to-layer paths).
  double TertiaryRatio(unsigned i) {
    const Impl::Analyte& an = im_.analytes[i];
    double S = 0.0, Tt = 0.0;
    for (const Impl::AnalyteLine& line : an.lines) {
      const double b = Mix(line.mu) / im_.sinOut;
      S += Secondary(line, b, true);
      Tt += Tertiary(line, b);
    }
    return S > 0.0 ? Tt / S : 0.0;
  }

 private:
  // Lines of one edge that share their terms (Analyte): the first of them,
  // its emergent attenuation, and the sums of omega p and omega p b.
  struct SharedLines {
    const Impl::AnalyteLine* line;
    double b0, yieldProb, bSum;
  };
  std::vector<SharedLines> shared_;

  double MuLine(unsigned m) {
    if (muLine_[m] < 0.0) muLine_[m] = Mix(im_.matrixLines[m].mu);
    return muLine_[m];
  }
  // log1p(a_n / mu_m) / a_n of matrix line m at every node (bulk).  The
  // lines of one edge whose attenuations lie within kShareMu of each other
  // take it from the first of them (LogHead) by the series of
  //   ln(1 + a/mu_m) = ln(1 + a/mu_h) + ln(1 + x) - ln(1 + (mu_m - mu_h)/mu_h),
  // x = (mu_m - mu_h)/(mu_h + a), |x| <= kShareMu, to x^5 (the rest is below
  // 1e-12 of the logarithm): one logarithm per node for the group.
  const double* BulkA(unsigned m) {
    if (A_.empty()) {
      A_.assign(im_.matrixLines.size() * nN_, 0.0);
      haveA_.assign(im_.matrixLines.size(), 0);
    }
    double* A = &A_[m * nN_];
    if (haveA_[m]) return A;
    const double mum = MuLine(m);
    const unsigned first = im_.matrixLines[m].x.firstNode;
    const unsigned h = LogHead(m);
    if (h == m) {
      for (size_t n = first; n < nN_; ++n) A[n] = std::log1p(a_[n] / mum) / a_[n];
    } else {
      const double* D = DirectA(h);
      const double muh = MuLine(h), d = mum - muh, c = std::log1p(d / muh);
      for (size_t n = std::max(first, im_.matrixLines[h].x.firstNode); n < nN_; ++n) {
        const double x = d / (muh + a_[n]);
        const double series = x * (1.0 - x * (0.5 - x * (1.0 / 3.0 - x * (0.25 - 0.2 * x))));
        A[n] = (D[n] * a_[n] + series - c) / a_[n];
      }
    }
    haveA_[m] = 1;
    return A;
  }
  // The first matrix line of m's element and edge whose attenuation lies
  // within kShareMu of m's (m when none before it does).
  unsigned LogHead(unsigned m) {
    const Impl::MatrixLine& line = im_.matrixLines[m];
    const double mum = MuLine(m);
    for (unsigned h = 0; h < m; ++h) {
      const Impl::MatrixLine& other = im_.matrixLines[h];
      if (other.element == line.element && other.edge == line.edge &&
          std::fabs(MuLine(h) - mum) <= kShareMu * std::min(MuLine(h), mum))
        return h;
    }
    return m;
  }
  // log1p(a_n / mu_h) / a_n of line h itself.
  const double* DirectA(unsigned h) {
    if (LogHead(h) == h) return BulkA(h);
    std::vector<double>& D = directA_[h];
    if (D.empty()) {
      D.assign(nN_, 0.0);
      const double muh = MuLine(h);
      for (size_t n = im_.matrixLines[h].x.firstNode; n < nN_; ++n) D[n] = std::log1p(a_[n] / muh) / a_[n];
    }
    return D.data();
  }

  // W_n / (a_n + b) at every node, for the line of emergent attenuation b
  // (the bulk depth integrals' common factor).
  const double* WeightOver(double b) {
    if (invB_ != b || inv_.size() != nN_) {
      inv_.resize(nN_);
      for (size_t n = 0; n < nN_; ++n) inv_[n] = weight_[n] / (a_[n] + b);
      invB_ = b;
    }
    return inv_.data();
  }

  double Secondary(const Impl::AnalyteLine& line, double b, bool bulk) {
    const bool cascade = fx_.cascade;
    double S = 0.0;
    for (const Impl::SecondaryTerm& term : line.secondary) {
      const Impl::MatrixLine& m = im_.matrixLines[term.matrixLine];
      const double wj = w_[m.element];
      if (!(wj > 0.0)) continue;
      const double mum = MuLine(term.matrixLine);
      const std::vector<double>& qm = m.x.Get(cascade);
      double s = 0.0;
      if (bulk) {
        const double* A = BulkA(term.matrixLine);
        const double B = std::log1p(b / mum) / b;
        const double* inv = WeightOver(b);
        for (size_t n = m.x.firstNode; n < nN_; ++n)
          if (qm[n] > 0.0) s += qm[n] * (A[n] + B) * inv[n];
      } else {
        for (size_t n = m.x.firstNode; n < nN_; ++n)
          if (qm[n] > 0.0) s += weight_[n] * qm[n] * detail::SecondaryDepthIntegral(a_[n], b, mum, T_);
      }
      S += 0.5 * wj * (cascade ? term.b : term.b0) * s;
    }
    return S;
  }

  void PrepareTertiary() {
    if (tertiaryReady_) return;
    tertiaryReady_ = true;
    muT_.resize(im_.tertiaryLines.size());
    for (size_t g = 0; g < muT_.size(); ++g) muT_[g] = Mix(im_.tertiaryLines[g].mu);
    P_.assign(im_.tertiaryLines.size(), {});
    direct_ = nN_ <= kTertiaryDirectNodes;
    if (direct_) {
      grid_ = a_;
      return;
    }
    double lo = 1e300, hi = 0.0;
    for (size_t n = 0; n < nN_; ++n)
      if (a_[n] > 0.0) {
        lo = std::min(lo, a_[n]);
        hi = std::max(hi, a_[n]);
      }
    if (!(hi > 0.0)) {
      direct_ = true;
      grid_ = a_;
      return;
    }
    lnLo_ = std::log(lo);
    const int K = std::max(2, static_cast<int>(std::ceil((std::log(hi) - lnLo_) / kTertiaryLnSpacing)) + 1);
    step_ = K > 1 ? std::max((std::log(hi) - lnLo_) / (K - 1), 1e-12) : 1.0;
    grid_.resize(K);
    for (int k = 0; k < K; ++k) grid_[k] = std::exp(lnLo_ + step_ * k);
    cell_.resize(nN_);
    frac_.resize(nN_);
    for (size_t n = 0; n < nN_; ++n) {
      const double u = a_[n] > 0.0 ? (std::log(a_[n]) - lnLo_) / step_ : 0.0;
      const int k = std::clamp(static_cast<int>(u), 0, K - 2);
      cell_[n] = k;
      frac_[n] = std::clamp(u - k, 0.0, 1.0);
    }
  }
  // Beam weights of group g's excitation projected on the points of G.
  const std::vector<double>& Projected(unsigned g) {
    std::vector<double>& p = P_[g];
    if (!p.empty()) return p;
    const Impl::MatrixLine& m = im_.tertiaryLines[g];
    const std::vector<double>& q = m.x.Get(fx_.cascade);
    p.assign(grid_.size(), 0.0);
    for (size_t n = m.x.firstNode; n < nN_; ++n) {
      if (!(q[n] > 0.0)) continue;
      const double v = weight_[n] * q[n];
      if (direct_) {
        p[n] += v;
      } else {
        p[cell_[n]] += (1.0 - frac_[n]) * v;
        p[cell_[n] + 1] += frac_[n] * v;
      }
    }
    return p;
  }

  // The coarse t points (for the estimates).
  static constexpr double kCoarseT[4] = {0.0211324865, 0.0788675135, 0.2901923789, 0.8098076211};
  static constexpr double kCoarseW[4] = {0.05, 0.05, 0.45, 0.45};

  // F(c, b, mu2) = [ln(1 + c/mu2)/c + ln(1 + b/mu2)/b] / (c + b) with its
  // logarithm given: the first depends on the pair of tertiary lines only,
  // the second on the analyte line (B = ln(1 + b/mu2)/b).
  static double F(double c, double lnc, double b, double B) { return (lnc / c + B) / (c + b); }

  // ln(1 + c/mu2) of a pair of tertiary line groups (g1 excites g2) at
  // their c = mu1/t of the t quadrature (coarse and fine) and at g1's mean
  // incident attenuation: shared by every analyte line of the evaluation.
  struct PairLogs {
    double meanA = 0.0, lnMeanA = 0.0;
    double coarse[4] = {}, fine[16] = {};
    bool haveFine = false;  // fine is filled when a term needs it (most keep their estimate)
  };
  const PairLogs& Logs(unsigned g1, unsigned g2, double meanA) {
    const size_t G = im_.tertiaryLines.size();
    if (pairIndex_.empty()) pairIndex_.assign(G * G, -1);
    int& idx = pairIndex_[g1 * G + g2];
    if (idx < 0) {
      idx = static_cast<int>(pairs_.size());
      PairLogs l;
      const double mu1 = muT_[g1], mu2 = muT_[g2];
      l.meanA = meanA;
      l.lnMeanA = std::log1p(meanA / mu2);
      for (int k = 0; k < 4; ++k) l.coarse[k] = std::log1p(mu1 / kCoarseT[k] / mu2);
      pairs_.push_back(l);
    }
    return pairs_[static_cast<size_t>(idx)];
  }
  const PairLogs& FineLogs(unsigned g1, unsigned g2, double meanA) {
    Logs(g1, g2, meanA);
    PairLogs& l = pairs_[static_cast<size_t>(pairIndex_[g1 * im_.tertiaryLines.size() + g2])];
    if (!l.haveFine) {
      const double mu1 = muT_[g1], mu2 = muT_[g2];
      const TQuadrature& tq = TQuad();
      for (int k = 0; k < 16; ++k) l.fine[k] = std::log1p(mu1 / tq.t[k] / mu2);
      l.haveFine = true;
    }
    return l;
  }
  // ln(1 + a_k/mu2) at the points a_k of G, per group g2.
  const std::vector<double>& GridLogs(unsigned g2) {
    if (gridLogs_.empty()) gridLogs_.resize(im_.tertiaryLines.size());
    std::vector<double>& l = gridLogs_[g2];
    if (l.empty()) {
      l.resize(grid_.size());
      for (size_t k = 0; k < grid_.size(); ++k) l[k] = grid_[k] > 0.0 ? std::log1p(grid_[k] / muT_[g2]) : 0.0;
    }
    return l;
  }

  // The parts of group g1's tertiary integral over t and the points of G
  // that do not depend on the line it excites: s1p_k = P_k sum_t w_t
  // (1/(mu1 - a_k t) + 1/(mu1 + a_k t)), q_t = w_t sum_k P_k / (mu1 - a_k t),
  // and the (k, t) where mu1 = a_k t (left out of both, taken apart).
  struct G1Kernel {
    std::vector<double> s1p;
    double q[16] = {};
    std::vector<std::pair<int, int>> special;
  };
  const G1Kernel& Kernel(unsigned g1) {
    if (kernelIndex_.empty()) kernelIndex_.assign(im_.tertiaryLines.size(), -1);
    int& idx = kernelIndex_[g1];
    if (idx < 0) {
      const TQuadrature& tq = TQuad();
      const std::vector<double>& P = Projected(g1);
      const double mu1 = muT_[g1];
      G1Kernel ker;
      ker.s1p.assign(grid_.size(), 0.0);
      for (size_t k = 0; k < grid_.size(); ++k) {
        if (!(P[k] > 0.0)) continue;
        const double a = grid_[k];
        double s1 = 0.0;
        for (int t = 0; t < 16; ++t) {
          const double den = mu1 - a * tq.t[t];
          s1 += tq.w[t] / (mu1 + a * tq.t[t]);
          if (std::fabs(den) > 1e-6 * mu1) {
            s1 += tq.w[t] / den;
            ker.q[t] += tq.w[t] * P[k] / den;
          } else {
            ker.special.push_back({static_cast<int>(k), t});
          }
        }
        ker.s1p[k] = P[k] * s1;
      }
      idx = static_cast<int>(kernels_.size());
      kernels_.push_back(std::move(ker));
    }
    return kernels_[static_cast<size_t>(idx)];
  }

  // G on four points (for the estimates).
  static double CoarseG(const PairLogs& l, double mu1, double b, double B) {
    const double a = l.meanA;
    const double Fa = F(a, l.lnMeanA, b, B);
    double g = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double den = mu1 - a * kCoarseT[k];
      const double dd = std::fabs(den) > 1e-3 * mu1 ? (Fa - F(mu1 / kCoarseT[k], l.coarse[k], b, B)) / den : 0.0;
      g += kCoarseW[k] * (dd + Fa / (mu1 + a * kCoarseT[k]));
    }
    return std::max(g, 0.0);
  }

  // The projected weights' sum and their mean ln a, per group.
  void Moments(unsigned g, double& total, double& meanA) {
    if (moments_.empty()) moments_.assign(im_.tertiaryLines.size(), {-1.0, 0.0});
    auto& m = moments_[g];
    if (m.first < 0.0) {
      const std::vector<double>& P = Projected(g);
      double sum = 0.0, lnSum = 0.0;
      for (size_t k = 0; k < P.size(); ++k)
        if (P[k] > 0.0 && grid_[k] > 0.0) {
          sum += P[k];
          lnSum += P[k] * std::log(grid_[k]);
        }
      m = {sum, sum > 0.0 ? std::exp(lnSum / sum) : 0.0};
    }
    total = m.first;
    meanA = m.second;
  }

  double Tertiary(const Impl::AnalyteLine& line, double b) {
    PrepareTertiary();
    const bool cascade = fx_.cascade;
    const TQuadrature& tq = TQuad();
    const size_t K = grid_.size();
    // B = ln(1 + b/mu2)/b per group m2, for this line.
    std::vector<double> B(im_.tertiaryLines.size(), -1.0);
    const auto Bof = [&](unsigned g2) {
      if (B[g2] < 0.0) B[g2] = std::log1p(b / muT_[g2]) / b;
      return B[g2];
    };
    // First each term at the mean incident attenuation of its beam
    // weights; the terms that bring less than kTertiaryKeep of that
    // estimate's total keep their estimate, the others are integrated over
    // the nodes.
    std::vector<double> estimate(line.tertiary.size(), 0.0);
    double estimated = 0.0;
    for (size_t i = 0; i < line.tertiary.size(); ++i) {
      const Impl::TertiaryTerm& term = line.tertiary[i];
      const double w1 = w_[im_.tertiaryLines[term.m1].element], w2 = w_[im_.tertiaryLines[term.m2].element];
      if (!(w1 > 0.0) || !(w2 > 0.0)) continue;
      double total = 0.0, meanA = 0.0;
      Moments(term.m1, total, meanA);
      if (!(total > 0.0) || !(meanA > 0.0)) continue;
      const double coef = 0.25 * w1 * w2 * (cascade ? term.b12 : term.b12_0) * (cascade ? term.b2L : term.b2L_0);
      estimate[i] = coef * total * CoarseG(Logs(term.m1, term.m2, meanA), muT_[term.m1], b, Bof(term.m2));
      estimated += estimate[i];
    }
    std::vector<double> Fa(K), Fc(16);
    int lastM2 = -1;
    double result = 0.0;
    for (size_t i = 0; i < line.tertiary.size(); ++i) {
      if (!(estimate[i] > 0.0)) continue;
      if (estimate[i] < kTertiaryKeep * estimated) {
        result += estimate[i];
        continue;
      }
      const Impl::TertiaryTerm& term = line.tertiary[i];
      const Impl::MatrixLine& g1 = im_.tertiaryLines[term.m1];
      const Impl::MatrixLine& g2 = im_.tertiaryLines[term.m2];
      const double w1 = w_[g1.element], w2 = w_[g2.element];
      const double mu1 = muT_[term.m1], mu2 = muT_[term.m2];
      const double B2 = Bof(term.m2);
      if (static_cast<int>(term.m2) != lastM2) {
        const std::vector<double>& la = GridLogs(term.m2);
        for (size_t k = 0; k < K; ++k) Fa[k] = grid_[k] > 0.0 ? F(grid_[k], la[k], b, B2) : 0.0;
        lastM2 = static_cast<int>(term.m2);
      }
      double meanA = 0.0, total = 0.0;
      Moments(term.m1, total, meanA);
      const PairLogs& logs = FineLogs(term.m1, term.m2, meanA);
      for (int t = 0; t < 16; ++t) Fc[t] = F(mu1 / tq.t[t], logs.fine[t], b, B2);
      // sum_k P_k G(a_k) with G(a) = F(a) sum_t w_t (1/(mu1 - a t) + 1/(mu1 + a t))
      //                              - sum_t w_t F(mu1/t) / (mu1 - a t):
      // the sums over t without F are group m1's (Kernel).
      const G1Kernel& ker = Kernel(term.m1);
      double sum = 0.0;
      for (size_t k = 0; k < K; ++k) sum += ker.s1p[k] * Fa[k];
      for (int t = 0; t < 16; ++t) sum -= ker.q[t] * Fc[t];
      for (const auto& [k, t] : ker.special) {
        // mu1 = a t: the limit of the difference quotient, F's derivative.
        const double a = grid_[k], tt = tq.t[t], h = 1e-4 * a;
        sum += P_[term.m1][k] * tq.w[t] * -(FBulk(a + h, b, mu2) - FBulk(a - h, b, mu2)) / (2.0 * h) / tt;
      }
      result += 0.25 * w1 * w2 * (cascade ? term.b12 : term.b12_0) * (cascade ? term.b2L : term.b2L_0) * sum;
    }
    return result;
  }

  double Scattered(const Impl::AnalyteLine& line, double b) {
    if (coh_.empty()) {
      coh_.assign(nN_, 0.0);
      inc_.assign(nN_, 0.0);
      muC_.assign(nN_, 0.0);
      for (size_t e = 0; e < nE_; ++e) {
        if (!(w_[e] > 0.0)) continue;
        for (size_t n = 0; n < nN_; ++n) {
          coh_[n] += w_[e] * im_.coherentNodes[e * nN_ + n];
          inc_[n] += w_[e] * im_.incoherentNodes[e * nN_ + n];
          muC_[n] += w_[e] * im_.muCompton[e * nN_ + n];
        }
      }
    }
    const bool cascade = fx_.cascade;
    // The scattered photons' depth integral, of the film itself in a film:
    // the photons scattered near the film's back leave it more often than a
    // bulk sample's share of its secondary would say.
    const auto F = [&](double a, double mu) {
      if (bulk_) return detail::SecondaryDepthIntegralBulk(a, b, mu);
      return detail::SecondaryDepthIntegral(a, b, mu, T_);
    };
    double s = 0.0;
    if (bulk_) {
      // F = [ln(1 + a/mu)/a + ln(1 + b/mu)/b] / (a + b): coherently
      // mu = a sin a1, so the first logarithm is one number; incoherently
      // it is the line's own only in its second.
      const double* inv = WeightOver(b);
      if (fx_.coherentScatter) {
        const double l1 = std::log1p(1.0 / im_.sinIn);
        const std::vector<double>& q = line.x.Get(cascade);
        for (size_t n = line.x.firstNode; n < nN_; ++n)
          if (q[n] > 0.0)
            s += coh_[n] * q[n] * (l1 / a_[n] + std::log1p(b / (a_[n] * im_.sinIn)) / b) * inv[n];
      }
      if (fx_.incoherentScatter) {
        if (lnC_.empty()) {
          lnC_.resize(nN_);
          for (size_t n = 0; n < nN_; ++n) lnC_[n] = muC_[n] > 0.0 ? std::log1p(a_[n] / muC_[n]) / a_[n] : 0.0;
        }
        const std::vector<double>& q = line.compton.Get(cascade);
        for (size_t n = line.compton.firstNode; n < nN_; ++n)
          if (q[n] > 0.0) s += inc_[n] * q[n] * (lnC_[n] + std::log1p(b / muC_[n]) / b) * inv[n];
      }
      return 0.5 * s;
    }
    if (fx_.coherentScatter) {
      const std::vector<double>& q = line.x.Get(cascade);
      for (size_t n = line.x.firstNode; n < nN_; ++n)
        if (q[n] > 0.0) s += weight_[n] * coh_[n] * q[n] * F(a_[n], a_[n] * im_.sinIn);
    }
    if (fx_.incoherentScatter) {
      const std::vector<double>& q = line.compton.Get(cascade);
      for (size_t n = line.compton.firstNode; n < nN_; ++n)
        if (q[n] > 0.0) s += weight_[n] * inc_[n] * q[n] * F(a_[n], muC_[n]);
    }
    return 0.5 * s;
  }

  const Impl& im_;
  double T_;
  bool bulk_, secondary_;
  FPEffects fx_;
  size_t nN_ = 0, nE_ = 0;
  std::vector<double> w_, a_, weight_, muLine_, A_;
  std::map<unsigned, std::vector<double>> directA_;  // DirectA of the lines whose own logarithms are not direct
  std::vector<char> haveA_;
  std::vector<double> coh_, inc_, muC_, lnC_;
  std::vector<double> inv_;
  double invB_ = -1.0;
  bool tertiaryReady_ = false, direct_ = true;
  double lnLo_ = 0.0, step_ = 1.0;
  std::vector<double> muT_, grid_, frac_;
  std::vector<int> cell_;
  std::vector<std::vector<double>> P_;
  std::vector<std::pair<double, double>> moments_;
  std::vector<int> pairIndex_;
  std::vector<PairLogs> pairs_;
  std::vector<int> kernelIndex_;
  std::vector<G1Kernel> kernels_;
  std::vector<std::vector<double>> gridLogs_;
};

}  // namespace

namespace {

// The last evaluation of this thread.  The analytes of one composition are
// often asked for one at a time (a standard's factors, a solve's results);
// the later ones share what the evaluation computed for the first, as
// ComputeIntensities shares it.
struct LastEvaluation {
  std::uint64_t serial = 0;  // of the tables it was made on
  std::vector<double> C, factors;
  double T = 0.0;
  bool secondary = false;
  FPEffects fx;
  std::unique_ptr<Evaluator> ev;
};

Evaluator& EvaluatorFor(const CalcStruct::Impl& im, const double* C, double T, bool secondary, const FPEffects& fx,
                        const AttenuationStruct* attenuation) {
  thread_local LastEvaluation last;
  thread_local std::vector<double> factors, c;
  factors.clear();
  if (attenuation) attenuation->Factors(im, factors);
  // A null composition is every analyte at 0.
  c.assign(im.analytes.size(), 0.0);
  if (C) std::copy(C, C + im.analytes.size(), c.begin());
  if (!last.ev || last.serial != im.serial || last.T != T || last.secondary != secondary || !(last.fx == fx) ||
      last.C != c || last.factors != factors) {
    last.ev.reset();  // before the new one: its tables may be gone
    last.ev = std::make_unique<Evaluator>(im, c.data(), T, secondary, fx, attenuation ? &factors : nullptr);
    last.serial = im.serial;
    last.C = c;
    last.factors = factors;
    last.T = T;
    last.secondary = secondary;
    last.fx = fx;
  }
  return *last.ev;
}

}  // namespace

bool CalcStruct::ComputeIntensity(const std::atomic<bool>& run, unsigned i, const double* C, double T,
                                  bool secondary, const AttenuationStruct* attenuation, Intensity& out) const {
  return ComputeIntensity(run, i, C, T, secondary, FPEffects{}, attenuation, out);
}

bool CalcStruct::ComputeIntensity(const std::atomic<bool>& run, unsigned i, const double* C, double T,
                                  bool secondary, const FPEffects& effects, const AttenuationStruct* attenuation,
                                  Intensity& out) const {
  out = {};
  // Under a buried layer's table: the grid broken at the edges above.
  const Impl& im = attenuation ? attenuation->Grid(*this) : *impl_;
  if (!run.load(std::memory_order_relaxed) || i >= im.analytes.size() || !im.source) return false;
  // An infinite mass thickness is a bulk sample.
  if (std::isnan(T) || T < 0.0) return false;
  if (std::isinf(T)) T = 0.0;
  if (im.analytes[i].lines.empty()) return true;
  out = EvaluatorFor(im, C, T, secondary, effects, attenuation).Analyte(i);
  return run.load(std::memory_order_relaxed);
}

bool CalcStruct::ComputeIntensities(const std::atomic<bool>& run, const double* C, double T, bool secondary,
                                    const FPEffects& effects, const AttenuationStruct* attenuation,
                                    Intensity* out) const {
  const Impl& im = attenuation ? attenuation->Grid(*this) : *impl_;
  for (size_t i = 0; i < im.analytes.size(); ++i) out[i] = {};
  if (!run.load(std::memory_order_relaxed) || !im.source) return false;
  if (std::isnan(T) || T < 0.0) return false;
  if (std::isinf(T)) T = 0.0;
  Evaluator& ev = EvaluatorFor(im, C, T, secondary, effects, attenuation);
  for (unsigned i = 0; i < im.analytes.size(); ++i) {
    if (!run.load(std::memory_order_relaxed)) return false;
    out[i] = ev.Analyte(i);
  }
  return true;
}

bool CalcStruct::ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                                       unsigned layer, double& out) const {
  return ComputeStackSecondary(run, i, stack, layer, FPEffects{}, out);
}

bool CalcStruct::ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                                       unsigned layer, const FPEffects& effects, double& out) const {
  out = 0.0;
  std::vector<StackExcitation> byLayer(stack.size());
  if (!ComputeStackSecondary(run, i, stack, layer, effects, byLayer)) return false;
  for (const StackExcitation& x : byLayer) out += x.Total();
  return true;
}

bool CalcStruct::ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                                       unsigned layer, const FPEffects& effects,
                                       std::span<StackExcitation> byLayer) const {
  for (StackExcitation& x : byLayer) x = {};
  if (byLayer.size() < stack.size()) return false;
  const bool cascade = effects.cascade;
  const Impl& im = *impl_;
  if (!run.load(std::memory_order_relaxed) || i >= im.analytes.size() || !im.source) return false;
  if (layer >= stack.size()) return false;
  const StackLayer& own = stack[layer];
  const Impl::Analyte& an = im.analytes[i];
  if (an.lines.empty()) return true;
  std::vector<double> wk;
  im.Fractions(own.C, wk);
  const double wi = wk[an.element];
  if (!(wi > 0.0)) return true;
  const bool ownBulk = !(own.massThickness > 0.0) || std::isinf(own.massThickness);
  const Impl::ElementEntry& analyteElement = im.elements[an.element];
  // mu t of the stack's layers from..to-1 at E (normal incidence).
  const auto muT = [&stack](unsigned from, unsigned to, double e) {
    double sum = 0.0;
    for (unsigned l = from; l < to; ++l)
      if (stack[l].calc && stack[l].massThickness > 0.0)
        sum += stack[l].calc->ComputeMu(e, stack[l].C) * stack[l].massThickness;
    return sum;
  };

  // mu of the own layer at E.
  const auto muOwn = [&](double e) {
    double mu = 0.0;
    for (size_t x = 0; x < wk.size(); ++x)
      if (wk[x] > 0.0) mu += wk[x] * im.elements[x].Mu(e);
    return mu;
  };
  // The analyte's lines by their edge: the lines of one edge are absorbed
  // alike (omega p apart) and leave with nearly the same attenuation, so
  // they share one depth integral at their mean emergent attenuation
  // b = mu(E_L) / sin a2, weighted by omega p.
  struct EdgeLines {
    unsigned edge = 0;
    double edgeEnergy = 0.0, yieldProb = 0.0, bOut = 0.0;
  };
  std::vector<EdgeLines> edges;
  for (const Impl::AnalyteLine& line : an.lines) {
    double b = 0.0;
    for (size_t x = 0; x < wk.size(); ++x) b += wk[x] * line.mu[x];
    b /= im.sinOut;
    auto it = std::find_if(edges.begin(), edges.end(), [&](const EdgeLines& g) { return g.edge == line.edge; });
    if (it == edges.end()) it = edges.insert(edges.end(), EdgeLines{line.edge, line.edgeEnergy, 0.0, 0.0});
    it->yieldProb += line.yieldProb;
    it->bOut += line.yieldProb * b;
  }
  for (EdgeLines& g : edges)
    if (g.yieldProb > 0.0) g.bOut /= g.yieldProb;

  double S = 0.0;
  std::vector<double> wm, a, incident;
  for (unsigned m = 0; m < stack.size(); ++m) {
    if (m == layer || !stack[m].calc) continue;
    // Layer m's beam passed the layers above it: its quadrature broken at
    // their edges.
    std::vector<double> edgesAbove;
    for (unsigned l = 0; l < m; ++l)
      if (stack[l].calc) {
        const std::vector<double> e = stack[l].calc->EdgeEnergies();
        edgesAbove.insert(edgesAbove.end(), e.begin(), e.end());
      }
    const std::shared_ptr<const Impl> regridded = stack[m].calc->Regridded(std::move(edgesAbove));
    const Impl& M = regridded ? *regridded : *stack[m].calc->impl_;
    if (!SameSource(M.source.get(), im.source.get()) || M.nodes.empty()) continue;
    const double Tm = stack[m].massThickness;
    const bool mBulk = !(Tm > 0.0) || std::isinf(Tm);
    // Nothing lies below a bulk layer, and a bulk layer above cannot be
    // passed.
    if ((m > layer && ownBulk) || (m < layer && mBulk)) continue;
    if (!run.load(std::memory_order_relaxed)) return false;
    M.Fractions(stack[m].C, wm);
    const size_t nN = M.nodes.size(), nE = wm.size();
    // The incident beam in layer m: under the layers above it, entering at
    // the incidence angle; a = mu_m(E_n) / sin a1.
    a.assign(nN, 0.0);
    incident.assign(nN, 0.0);
    for (size_t e = 0; e < nE; ++e)
      if (wm[e] > 0.0)
        for (size_t n = 0; n < nN; ++n) a[n] += wm[e] * M.muNodes[e * nN + n];
    for (size_t n = 0; n < nN; ++n) {
      a[n] /= M.sinIn;
      incident[n] = M.nodes[n].weight * std::exp(-muT(0, m, M.nodes[n].energy) / M.sinIn);
    }
    // Tertiary along the path: the emitters' own emission is raised by the
    // secondary (and tertiary) fluorescence within their layer, taken from
    // the layer's analyte of the emitter's element whose line group belongs
    // to the same edge ((S + T) / P of that group, bulk or film as the layer
    // is).
    std::vector<std::pair<int, double>> raised;  // per emitter element: edge (-2 not yet computed), factor
    std::unique_ptr<Evaluator> ev;
    FPEffects secondaryOnly = effects;
    secondaryOnly.tertiary = false;  // the next order is left out
    secondaryOnly.coherentScatter = secondaryOnly.incoherentScatter = false;  // only S / P is taken
    const auto raiseOf = [&](const Impl::MatrixLine& e) {
      if (!effects.tertiary) return 1.0;
      if (raised.empty()) raised.assign(M.elements.size(), {-2, 1.0});
      auto& r = raised[e.element];
      if (r.first == -2) {
        r = {-1, 1.0};
        for (unsigned x = 0; x < M.analytes.size(); ++x) {
          const Impl::Analyte& ax = M.analytes[x];
          if (ax.element != e.element || ax.lines.empty()) continue;
          if (!ev) ev = std::make_unique<Evaluator>(M, stack[m].C, mBulk ? 0.0 : Tm, true, secondaryOnly,
                                                    nullptr);
          const Intensity it = ev->Analyte(x);
          if (it.primary > 0.0) r = {static_cast<int>(ax.lines.front().edge), 1.0 + it.secondary / it.primary};
          break;
        }
      }
      return r.first == static_cast<int>(e.edge) ? r.second : 1.0;
    };
    S = 0.0;
    for (const Impl::MatrixLine& e : M.emitters) {
      const std::vector<double>& eq = e.x.Get(cascade);
      double raise = -1.0;  // computed when the emitter excites the analyte
      const double wj = wm[e.element];
      if (!(wj > 0.0)) continue;
      double muM = 0.0;
      for (size_t x = 0; x < nE; ++x) muM += wm[x] * e.mu[x];
      double muK = -1.0, between = 0.0;
      for (const EdgeLines& line : edges) {
        if (!(e.energy > line.edgeEnergy)) continue;
        const double b = analyteElement.Photo(e.energy) * analyteElement.Vacancies(line.edge, e.energy, cascade) *
                         line.yieldProb;
        if (!(b > 0.0)) continue;
        if (muK < 0.0) {
          muK = ComputeMu(e.energy, own.C);
          between = m < layer ? muT(m + 1, layer, e.energy) : muT(layer + 1, m, e.energy);
        }
        double s = 0.0;
        const detail::LayerToLayerKernel kernel(muM, mBulk ? 0.0 : Tm, between, muK, ownBulk ? 0.0 : own.massThickness,
                                                line.bOut, m < layer);
        for (size_t n = e.x.firstNode; n < nN; ++n)
          if (eq[n] > 0.0) s += incident[n] * eq[n] * kernel(a[n]);
        if (raise < 0.0) raise = raiseOf(e);
        S += 0.5 * wj * b * s * raise / M.sinIn;
      }
    }
    byLayer[m].lines = S * wi;
    // The beam scattered once in layer m, isotropically like a line of the
    // layer: coherently at the beam's energy E_n (scattering coefficient
    // sigma_coh(E_n), attenuation mu_m(E_n) on its way), incoherently at
    // the Compton energy E'_n; the analyte absorbs it as it absorbs a line,
    // with b(E) = tau_i(E) v(E) omega p.
    for (const bool coherent : {true, false}) {
      if (coherent ? !effects.coherentScatter : !effects.incoherentScatter) continue;
      double Sc = 0.0;
      for (size_t n = 0; n < nN; ++n) {
        const double E = coherent ? M.nodes[n].energy : M.comptonEnergy[n];
        double sigma = 0.0, muM = 0.0;
        for (size_t x = 0; x < nE; ++x) {
          if (!(wm[x] > 0.0)) continue;
          sigma += wm[x] * (coherent ? M.coherentNodes : M.incoherentNodes)[x * nN + n];
          muM += wm[x] * (coherent ? M.muNodes : M.muCompton)[x * nN + n];
        }
        if (!(sigma > 0.0) || !(incident[n] > 0.0)) continue;
        double muK = -1.0, between = 0.0;
        for (const EdgeLines& line : edges) {
          if (!(E > line.edgeEnergy)) continue;
          const double b = analyteElement.Photo(E) * analyteElement.Vacancies(line.edge, E, cascade) * line.yieldProb;
          if (!(b > 0.0)) continue;
          if (muK < 0.0) {
            muK = muOwn(E);
            between = m < layer ? muT(m + 1, layer, E) : muT(layer + 1, m, E);
          }
          const double F = detail::LayerToLayerIntegral(a[n], muM, mBulk ? 0.0 : Tm, between, muK,
                                                        ownBulk ? 0.0 : own.massThickness, line.bOut, m < layer);
          Sc += 0.5 * b * incident[n] * sigma * F / M.sinIn;
        }
      }
      (coherent ? byLayer[m].coherent : byLayer[m].incoherent) = Sc * wi;
    }
  }
  // Tertiary along the layer-to-layer paths through the analyte's own
  // layer (another layer's line excites a line of this layer, which excites
  // the analyte): the own layer's bulk ratio of tertiary to secondary.
  double lines = 0.0;
  for (const StackExcitation& x : byLayer) lines += x.lines;
  if (effects.tertiary && lines > 0.0) {
    Evaluator ev(im, own.C, 0.0, true, effects, nullptr);
    const double raise = 1.0 + ev.TertiaryRatio(i);
    for (StackExcitation& x : byLayer) x.lines *= raise;
  }
  return true;
}

// AttenuationStruct ------------------------------------------------------------

AttenuationStruct::AttenuationStruct(const CalcStruct& calc, TransmissionFunction transmission,
                                     std::vector<double> edges)
    : transmission_(std::move(transmission)), owner_(&calc), grid_(calc.Regridded(std::move(edges))) {
  const CalcStruct::Impl& g = Grid(calc);
  Factors(g, factors_);
  factorsGrid_ = &g;
}

const CalcStruct::Impl& AttenuationStruct::Grid(const CalcStruct& calc) const {
  if (&calc == owner_ && grid_) return *grid_;
  if (&calc != owner_ && grid_) {
    // Another calculation (a copy bound to another source): its own grid
    // broken at the same edges.
    const std::shared_ptr<const CalcStruct::Impl> other = calc.Regridded(grid_->extraBreaks);
    if (other) return *other;  // kept alive by calc's list of its grids
  }
  return *calc.impl_;
}

void AttenuationStruct::Factors(const CalcStruct& calc, std::vector<double>& out) const { Factors(Grid(calc), out); }

void AttenuationStruct::Factors(const CalcStruct::Impl& grid, std::vector<double>& out) const {
  const size_t n = grid.nodes.size();
  if (&grid == factorsGrid_ && factors_.size() == n) {
    out = factors_;
    return;
  }
  out.assign(n, 1.0);
  const double power = 1.0 / grid.sinIn;
  for (size_t i = 0; i < n; ++i) {
    const double t = transmission_ ? transmission_(grid.nodes[i].energy) : 1.0;
    out[i] = std::isfinite(t) && t > 0.0 ? std::pow(t, power) : 0.0;
  }
}

}  // namespace physcore
