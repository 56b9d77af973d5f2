// Sources, calculations and their precomputed tables; the intensity of a
// line group.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "atomdata/atomdata.h"
#include "calc_impl.h"
#include "depth.h"
#include "physcore/calculation.h"

namespace physcore {

// Source ---------------------------------------------------------------------

namespace {

// The continuum of a source record at E as the records read it (Parts
// 4.112, 4.120 GetI): linear between neighbours, extrapolated linearly from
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
// directly: (1 - 1/r_k) divided by the jump ratios of the higher edges below E.
double PhotoFraction(const atomdata::Element& el, unsigned k, double e) {
  const atomdata::Edge& edge = el.GetEdge(k);
  if (!(e > edge.energy) || !(edge.jump > 1.0)) return 0.0;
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
  CalcStruct::Impl::ElementEntry entry{el, el->A, nullptr};
  const auto* v500 = dynamic_cast<const atomdata::ElementV500*>(el);
  if (v500 && v500->CoherentTable().GetRows() > 1 && v500->IncoherentTable().GetRows() > 1) entry.elam = v500;
  impl.elements.push_back(entry);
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

void BuildGrid(CalcStruct::Impl& impl, double minEdge) {
  const Source& src = *impl.source;
  const auto& cont = src.Continuum();
  std::map<double, double> weights;  // evaluation energy -> weight
  if (cont.size() >= 2) {
    std::vector<std::pair<double, bool>> breaks;  // energy, is an edge
    for (const FPSourcePt& p : cont) breaks.push_back({p.energy, false});
    for (const auto& entry : impl.elements)
      for (unsigned k = 0; k < entry.element->GetNumEdges(); ++k) {
        const double e = entry.element->GetEdge(k).energy;
        if (e > cont.front().energy && e < cont.back().energy) breaks.push_back({e, true});
      }
    std::sort(breaks.begin(), breaks.end());
    std::vector<std::pair<double, bool>> merged;
    for (const auto& b : breaks) {
      if (!merged.empty() && merged.back().first == b.first)
        merged.back().second = merged.back().second || b.second;
      else
        merged.push_back(b);
    }
    for (size_t i = 0; i + 1 < merged.size(); ++i) {
      const double x0 = merged[i].first, x1 = merged[i + 1].first;
      if (x1 <= minEdge) continue;
      const double h = x1 - x0;
      // Just above an edge the integrand takes its upper branch.
      const double e0 = merged[i].second ? x0 * (1.0 + 1e-9) : x0;
      // Piecewise: at a step of the continuum the interval's own side.
      weights[e0] += 0.5 * h * src.DensityAt(x0);
      weights[x1] += 0.5 * h * src.DensityBelow(x1);
    }
  }
  for (const FPSourcePt& p : src.Lines())
    if (p.energy > minEdge) weights[p.energy] += p.intensity;
  for (const auto& [e, w] : weights)
    if (w > 0.0 && e > minEdge) impl.nodes.push_back({e, w});
}

std::unique_ptr<CalcStruct::Impl> Build(CalcStruct::Inputs inputs, std::shared_ptr<const Source> source,
                                        std::shared_ptr<const atomdata::ElementDBase> dbase) {
  if (!dbase) throw std::invalid_argument("no element database");
  if (dbase->GetNumElements() == 0) throw std::invalid_argument("the element database is empty");
  auto impl = std::make_unique<CalcStruct::Impl>();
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
  for (size_t e = 0; e < nE; ++e)
    for (size_t n = 0; n < nN; ++n) impl->muNodes[e * nN + n] = impl->elements[e].Mu(impl->nodes[n].energy);

  const auto muAt = [&](double energy) {
    std::vector<double> mu(nE);
    for (size_t e = 0; e < nE; ++e) mu[e] = impl->elements[e].Mu(energy);
    return mu;
  };
  // Excitation per node of a line (edge k of el): tau(E) v(E) omega p.
  const auto excitation = [&](unsigned element, unsigned k, double yieldProb, std::vector<double>& q,
                              unsigned& first) {
    const CalcStruct::Impl::ElementEntry& entry = impl->elements[element];
    const atomdata::Element& el = *entry.element;
    q.assign(nN, 0.0);
    first = static_cast<unsigned>(nN);
    for (size_t n = 0; n < nN; ++n) {
      const double e = impl->nodes[n].energy;
      const double v = VacancyFraction(el, k, e);
      if (v > 0.0) {
        q[n] = entry.Photo(e) * v * yieldProb;
        if (first == nN) first = static_cast<unsigned>(n);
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
        m.energy = line.energy;
        excitation(j, k, edge.yield * line.probability, m.q, m.firstNode);
        if (m.firstNode >= nN) continue;
        m.mu = muAt(line.energy);
        if (line.energy > minEdge) impl->matrixLines.push_back(m);
        impl->emitters.push_back(std::move(m));
      }
    }
  }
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
    excitation(an.element, c.edge, yp, line.q, line.firstNode);
    for (unsigned m = 0; m < impl->matrixLines.size(); ++m) {
      const double em = impl->matrixLines[m].energy;
      if (!(em > edge.energy)) continue;
      const double b = impl->elements[an.element].Photo(em) * VacancyFraction(el, c.edge, em) * yp;
      if (b > 0.0) line.secondary.push_back({m, b});
    }
    an.lines.push_back(std::move(line));
  }
  return impl;
}

}  // namespace

CalcStruct::CalcStruct(Inputs inputs, std::shared_ptr<const Source> source,
                       std::shared_ptr<const atomdata::ElementDBase> dbase)
    : impl_(Build(std::move(inputs), std::move(source), std::move(dbase))) {}

CalcStruct::CalcStruct(const CalcStruct& other, std::shared_ptr<const Source> source)
    : impl_(Build(other.impl_->inputs, std::move(source), other.impl_->dbase)) {}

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
const std::shared_ptr<const Source>& CalcStruct::GetSource() const { return impl_->source; }
const CalcStruct::Inputs& CalcStruct::GetInputs() const { return impl_->inputs; }
unsigned CalcStruct::GetNumNodes() const { return static_cast<unsigned>(impl_->nodes.size()); }
double CalcStruct::GetNodeEnergy(unsigned node) const { return impl_->nodes.at(node).energy; }
const void* CalcStruct::GridId() const { return impl_.get(); }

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

bool CalcStruct::ComputeIntensity(const std::atomic<bool>& run, unsigned i, const double* C, double T,
                                  bool secondary, const AttenuationStruct* attenuation, Intensity& out) const {
  out = {};
  const Impl& im = *impl_;
  if (!run.load(std::memory_order_relaxed) || i >= im.analytes.size() || !im.source) return false;
  if (!std::isfinite(T) || T < 0.0) return false;
  const Impl::Analyte& an = im.analytes[i];
  if (an.lines.empty()) return true;
  std::vector<double> w;
  im.Fractions(C, w);
  const double wi = w[an.element];
  if (!(wi > 0.0)) return true;

  const size_t nN = im.nodes.size(), nE = w.size();
  std::vector<double> a(nN, 0.0), weight(nN);
  for (size_t e = 0; e < nE; ++e) {
    if (!(w[e] > 0.0)) continue;
    const double* mu = &im.muNodes[e * nN];
    for (size_t n = 0; n < nN; ++n) a[n] += w[e] * mu[n];
  }
  for (size_t n = 0; n < nN; ++n) {
    a[n] /= im.sinIn;
    weight[n] = im.nodes[n].weight;
  }
  if (attenuation) {
    std::vector<double> f;
    attenuation->Factors(*this, f);
    for (size_t n = 0; n < nN; ++n) weight[n] *= f[n];
  }
  const auto mix = [&](const std::vector<double>& mu) {
    double s = 0.0;
    for (size_t e = 0; e < nE; ++e) s += w[e] * mu[e];
    return s;
  };

  double P = 0.0, S = 0.0;
  for (const Impl::AnalyteLine& line : an.lines) {
    if (!run.load(std::memory_order_relaxed)) return false;
    const double b = mix(line.mu) / im.sinOut;
    for (size_t n = line.firstNode; n < nN; ++n)
      if (line.q[n] > 0.0) P += weight[n] * line.q[n] * detail::Phi(a[n] + b, T);
    if (!secondary) continue;
    for (const Impl::SecondaryTerm& term : line.secondary) {
      const Impl::MatrixLine& m = im.matrixLines[term.matrixLine];
      const double wj = w[m.element];
      if (!(wj > 0.0)) continue;
      const double mum = mix(m.mu);
      double s = 0.0;
      for (size_t n = m.firstNode; n < nN; ++n)
        if (m.q[n] > 0.0) s += weight[n] * m.q[n] * detail::SecondaryDepthIntegral(a[n], b, mum, T);
      S += 0.5 * wj * term.b * s;
    }
  }
  out.primary = P * wi / im.sinIn;
  out.secondary = S * wi / im.sinIn;
  return true;
}

bool CalcStruct::ComputeStackSecondary(const std::atomic<bool>& run, unsigned i, std::span<const StackLayer> stack,
                                       unsigned layer, double& out) const {
  out = 0.0;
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
  const atomdata::Element& el = *analyteElement.element;
  // mu t of the stack's layers from..to-1 at E (normal incidence).
  const auto muT = [&stack](unsigned from, unsigned to, double e) {
    double sum = 0.0;
    for (unsigned l = from; l < to; ++l)
      if (stack[l].calc && stack[l].massThickness > 0.0)
        sum += stack[l].calc->ComputeMu(e, stack[l].C) * stack[l].massThickness;
    return sum;
  };

  double S = 0.0;
  std::vector<double> wm, a, incident;
  for (unsigned m = 0; m < stack.size(); ++m) {
    if (m == layer || !stack[m].calc) continue;
    const Impl& M = *stack[m].calc->impl_;
    if (M.source != im.source || M.nodes.empty() || M.emitters.empty()) continue;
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
    for (const Impl::MatrixLine& e : M.emitters) {
      const double wj = wm[e.element];
      if (!(wj > 0.0)) continue;
      double muM = 0.0;
      for (size_t x = 0; x < nE; ++x) muM += wm[x] * e.mu[x];
      double muK = -1.0, between = 0.0;
      for (const Impl::AnalyteLine& line : an.lines) {
        if (!(e.energy > line.edgeEnergy)) continue;
        const double b = analyteElement.Photo(e.energy) * VacancyFraction(el, line.edge, e.energy) * line.yieldProb;
        if (!(b > 0.0)) continue;
        if (muK < 0.0) {
          muK = ComputeMu(e.energy, own.C);
          between = m < layer ? muT(m + 1, layer, e.energy) : muT(layer + 1, m, e.energy);
        }
        double bOut = 0.0;
        for (size_t x = 0; x < wk.size(); ++x) bOut += wk[x] * line.mu[x];
        bOut /= im.sinOut;
        double s = 0.0;
        for (size_t n = e.firstNode; n < nN; ++n)
          if (e.q[n] > 0.0)
            s += incident[n] * e.q[n] *
                 detail::LayerToLayerIntegral(a[n], muM, mBulk ? 0.0 : Tm, between, muK,
                                              ownBulk ? 0.0 : own.massThickness, bOut, m < layer);
        S += 0.5 * wj * b * s / M.sinIn;
      }
    }
  }
  out = S * wi;
  return true;
}

// AttenuationStruct ------------------------------------------------------------

AttenuationStruct::AttenuationStruct(const CalcStruct& calc, TransmissionFunction transmission)
    : transmission_(std::move(transmission)), grid_(calc.GridId()) {
  Factors(calc, factors_);
}

void AttenuationStruct::Factors(const CalcStruct& calc, std::vector<double>& out) const {
  if (calc.GridId() == grid_ && factors_.size() == calc.GetNumNodes()) {
    out = factors_;
    return;
  }
  const unsigned n = calc.GetNumNodes();
  out.assign(n, 1.0);
  const double power = 1.0 / calc.GetIncidenceSin();
  for (unsigned i = 0; i < n; ++i) {
    const double t = transmission_ ? transmission_(calc.GetNodeEnergy(i)) : 1.0;
    out[i] = std::isfinite(t) && t > 0.0 ? std::pow(t, power) : 0.0;
  }
}

}  // namespace physcore
