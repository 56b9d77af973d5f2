// The spectrum model: FP line intensities per line, scatter of the
// excitation, and the detector's response, dead time, pile-up and noise.
#include "specsim/specsim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>

#include "atomdata/atomdata.h"
#include "physcore/calculation.h"
#include "velrix/sourcedist.h"
#include "velrix/tubegen.h"

namespace specsim {

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kElectronRestKeV = 510.99895;
constexpr double kBeDensity = 1.848;
constexpr double kSiDensity = 2.33;
constexpr double kAirDensity = 1.205e-3;
// Sums of lines closer than this are one line of the engine's group.
constexpr double kSameLineKeV = 1e-5;

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// The process's element database, loaded from the ELAM text the suite
// ships when nothing is loaded yet.
std::shared_ptr<const atomdata::DBaseV500> Database() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (atomdata::GetDBase().GetNumElements() == 0 && !atomdata::GetDBase().Load(SPECSIM_ELAM_TEXT))
    Fail("cannot load the database of the elements " + std::string(SPECSIM_ELAM_TEXT) + ": " +
         atomdata::GetDBase().GetLastError());
  return atomdata::GetDBaseSnapshot();
}

const atomdata::Element& ElementOf(const atomdata::ElementDBase& db, const std::string& symbol) {
  const atomdata::Element* el = db.GetElement(symbol);
  if (!el) Fail("the element \"" + symbol + "\" is not in the database of the elements");
  return *el;
}

double Gauss01Cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The spectrum's channel grid and what lands on it.
struct Grid {
  unsigned n = 0;
  double gain = 0.01, offset = 0.0;  // keV
  double Lower(unsigned i) const { return offset + i * gain; }
  double Centre(unsigned i) const { return offset + (i + 0.5) * gain; }
};

// Adds `area` counts (per second) of a Gaussian at e with standard deviation
// s to the channels, integrated over each channel.
void AddGauss(const Grid& g, std::vector<double>& out, double e, double s, double area) {
  if (!(area > 0.0)) return;
  const double lo = e - 6.0 * s, hi = e + 6.0 * s;
  const long first = std::max(0L, static_cast<long>(std::floor((lo - g.offset) / g.gain)));
  const long last = std::min(static_cast<long>(g.n) - 1, static_cast<long>(std::floor((hi - g.offset) / g.gain)));
  if (last < first) return;
  double prev = Gauss01Cdf((g.Lower(static_cast<unsigned>(first)) - e) / s);
  for (long i = first; i <= last; ++i) {
    const double next = Gauss01Cdf((g.Lower(static_cast<unsigned>(i)) + g.gain - e) / s);
    out[static_cast<size_t>(i)] += area * (next - prev);
    prev = next;
  }
}

// The low-energy side of a peak: an exponential tail (slope beta) smoothed
// by the Gaussian, and a flat shelf from 0 up to the peak smoothed by it,
// evaluated at the channel centres.  Far below the peak the shelf is flat:
// that part goes into `flat` as a step (flat[i] adds to every channel up to
// i), which the caller sums once.
void AddTailAndShelf(const Grid& g, std::vector<double>& out, std::vector<double>& flat, double e, double s,
                     double tailArea, double shelfArea) {
  const double beta = 2.5 * s;
  const double from = std::max(0.0, e - std::max(20.0 * beta, 6.0 * s));
  const long first = std::max(0L, static_cast<long>(std::floor((from - g.offset) / g.gain)));
  const long last = std::min(static_cast<long>(g.n) - 1, static_cast<long>(std::ceil((e + 6.0 * s - g.offset) / g.gain)));
  if (shelfArea > 0.0 && first > 0) flat[static_cast<size_t>(std::min(first, static_cast<long>(g.n))) - 1] += shelfArea / e * g.gain;
  for (long i = first; i <= last; ++i) {
    const double x = g.Centre(static_cast<unsigned>(i));
    if (x <= 0.0) continue;
    const double u = (x - e) / s;
    double v = 0.0;
    if (tailArea > 0.0) {
      const double arg = (x - e) / beta + s * s / (2.0 * beta * beta);
      v += tailArea / (2.0 * beta) * std::exp(arg) * std::erfc(u / std::sqrt(2.0) + s / (std::sqrt(2.0) * beta));
    }
    if (shelfArea > 0.0) v += shelfArea / (2.0 * e) * std::erfc(u / std::sqrt(2.0));
    out[static_cast<size_t>(i)] += v * g.gain;
  }
}

struct LineRef {
  unsigned element = 0;  // index into the layer's constituents
  double energy = 0.0;
  std::string label;     // "Fe Ka1"
};

// A photon line that reaches the detector.
struct Photon {
  double energy = 0.0;
  double rate = 0.0;        // per second at the detector's window, before the efficiency
  double extraFwhm = 0.0;   // keV, Doppler broadening of Compton scatter
  PeakKind kind = PeakKind::Fluorescence;
  std::string label, element;
  bool reported = true;     // continuum bins are not listed as peaks
};

// The normalised composition of a layer, each symbol once.
std::vector<Constituent> Normalised(const std::vector<Constituent>& in) {
  std::map<std::string, double> sum;
  for (const Constituent& c : in) {
    if (!std::isfinite(c.weight) || c.weight < 0.0) Fail("the weight of " + c.element + " is not a positive number");
    sum[c.element] += c.weight;
  }
  double total = 0.0;
  for (auto& [e, w] : sum) total += w;
  if (!(total > 0.0)) Fail("a layer of the sample has no composition");
  std::vector<Constituent> out;
  for (auto& [e, w] : sum)
    if (w > 0.0) out.push_back({e, 100.0 * w / total});
  return out;
}

// The excitation as the engine's source.
std::shared_ptr<const physcore::Source> MakeSource(const Excitation& x) {
  if (x.monochromatic) {
    if (!(x.energyKeV > 0.0)) Fail("the monochromatic beam's energy must be positive");
    return std::make_shared<physcore::Source>(x.energyKeV * 1.0001, std::vector<physcore::FPSourcePt>{},
                                              std::vector<physcore::FPSourcePt>{{x.energyKeV, 1.0}});
  }
  velrix::TubeGenSettings t;
  t.anode = x.anode;
  t.voltage = x.kV;
  t.current = x.mA;
  t.step = 0.1;
  t.beWindow = x.beWindowCm;
  t.filter = x.filter;
  t.filterThickness = x.filterCm;
  velrix::SourceDistribution d;
  std::string error;
  if (!t.Generate(d, &error)) Fail("the tube generator refused the tube: " + error);
  std::vector<physcore::FPSourcePt> continuum, lines;
  for (const velrix::SourceDataPt& p : d.continuum)
    if (p.energy > 0.0) continuum.push_back({p.energy, std::max(0.0, p.intensity)});
  std::sort(continuum.begin(), continuum.end(),
            [](const physcore::FPSourcePt& a, const physcore::FPSourcePt& b) { return a.energy < b.energy; });
  for (const velrix::CharLine& l : d.lines)
    if (l.energy > 0.0 && l.energy < x.kV) lines.push_back({l.energy, l.intensity});
  return std::make_shared<physcore::Source>(x.kV, std::move(continuum), std::move(lines),
                                            physcore::kLineHeightOverContinuum);
}

// The tube lines' names: the anode's line nearest each source line.
std::string SourceLineLabel(const atomdata::ElementDBase& db, const Excitation& x, double energy) {
  if (x.monochromatic) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "beam %.4g keV", energy);
    return buf;
  }
  const atomdata::Element& el = ElementOf(db, x.anode);
  unsigned edge = 0, line = 0;
  if (el.GetNearestLine(edge, line, energy)) return x.anode + " " + el.GetEdge(edge).GetSimpleSiegbahnName(line);
  return x.anode;
}

double ScatterAngle(const Excitation& x) {
  return x.scatterAngleDeg > 0.0 ? x.scatterAngleDeg : 180.0 - x.incidenceDeg - x.takeoffDeg;
}

// One layer's calculation: an analyte for every line of every element
// (each line its own group), and a matrix-only analyte for an element
// without lines.  The engine merges the analytes of one element into one
// constituent and computes each analyte's line with that element's whole
// fraction, so an element's concentration goes to its first analyte alone.
struct LayerModel {
  std::vector<Constituent> composition;
  std::vector<const atomdata::Element*> elements;
  double massThickness = 0.0;
  std::vector<LineRef> lines;  // analyte k is lines[k]'s, then the matrix-only ones
  std::vector<double> C;       // per analyte
  std::unique_ptr<physcore::CalcStruct> calc;

  double Mu(double e) const { return calc->ComputeMu(e, C.data()); }
};

LayerModel BuildLayer(const Layer& layer, const Excitation& x, double emax, double minLine,
                      const std::shared_ptr<const physcore::Source>& source,
                      const std::shared_ptr<const atomdata::DBaseV500>& db) {
  LayerModel m;
  m.composition = Normalised(layer.composition);
  m.massThickness = layer.massThickness;
  if (!std::isfinite(m.massThickness) || m.massThickness < 0.0) Fail("a layer's mass thickness is negative");
  physcore::CalcStruct::Inputs in;
  in.incidenceDeg = x.incidenceDeg;
  in.takeoffDeg = x.takeoffDeg;
  std::vector<physcore::FPAnalyteStruct> matrixOnly;
  std::vector<double> matrixC;
  for (unsigned e = 0; e < m.composition.size(); ++e) {
    const Constituent& c = m.composition[e];
    const atomdata::Element& el = ElementOf(*db, c.element);
    m.elements.push_back(&el);
    std::vector<LineRef> lines;
    for (unsigned k = 0; k < el.GetNumEdges(); ++k) {
      const atomdata::Edge& edge = el.GetEdge(k);
      if (!(edge.energy < emax) || !(edge.yield > 0.0)) continue;
      for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
        const atomdata::Line& line = edge.GetLine(l);
        if (line.energy < minLine || line.energy >= emax || !(line.probability >= 0.002)) continue;
        const bool same = std::any_of(lines.begin(), lines.end(), [&](const LineRef& r) {
          return std::fabs(r.energy - line.energy) < kSameLineKeV;
        });
        if (!same) lines.push_back({e, line.energy, c.element + " " + edge.GetSimpleSiegbahnName(l)});
      }
    }
    std::sort(lines.begin(), lines.end(), [](const LineRef& a, const LineRef& b) { return a.energy < b.energy; });
    if (lines.empty()) {
      matrixOnly.push_back({0.0, 0.0, c.element, "", ""});
      matrixC.push_back(c.weight);
    }
    for (size_t r = 0; r < lines.size(); ++r) {
      in.analytes.push_back({lines[r].energy, kSameLineKeV, c.element, "", c.element + " " + std::to_string(r)});
      m.C.push_back(r == 0 ? c.weight : 0.0);
      m.lines.push_back(lines[r]);
    }
  }
  in.analytes.insert(in.analytes.end(), matrixOnly.begin(), matrixOnly.end());
  m.C.insert(m.C.end(), matrixC.begin(), matrixC.end());
  try {
    m.calc = std::make_unique<physcore::CalcStruct>(std::move(in), source, db);
  } catch (const std::exception& e) {
    Fail(std::string("the FP engine refused the sample: ") + e.what());
  }
  return m;
}

double ElementMu(const atomdata::ElementDBase& db, const std::vector<Constituent>& comp, double e,
                 double (atomdata::Element::*mu)(double) const) {
  double s = 0.0;
  for (const Constituent& c : comp) s += c.weight / 100.0 * (ElementOf(db, c.element).*mu)(e);
  return s;
}

}  // namespace

// --- Detector ---------------------------------------------------------------

double FwhmKeV(const Detector& d, double e) {
  const double noise = d.noiseEV / 1000.0;
  const double fano = 2.355 * 2.355 * d.pairEnergyEV / 1000.0 * d.fano * std::max(e, 0.0);
  return std::sqrt(noise * noise + fano);
}

double SiKaKeV() {
  const auto db = Database();
  const atomdata::Element& si = ElementOf(*db, "Si");
  const atomdata::Edge& k = si.GetEdge(static_cast<unsigned>(si.GetEdgePosition(atomdata::KShell, 1)));
  const int l = k.GetLinePosition(atomdata::LShell, 3);
  return l >= 0 ? k.GetLine(static_cast<unsigned>(l)).energy : 1.740;
}

double EscapeProbability(double e) {
  const auto db = Database();
  const atomdata::Element& si = ElementOf(*db, "Si");
  const atomdata::Edge& k = si.GetEdge(static_cast<unsigned>(si.GetEdgePosition(atomdata::KShell, 1)));
  if (!(e > k.energy)) return 0.0;
  double ka = 0.0, all = 0.0;
  for (const atomdata::Line& l : k.Lines()) {
    all += l.probability;
    if (l.band == atomdata::BandAlpha) ka += l.probability;
  }
  const double kaShare = all > 0.0 ? ka / all : 1.0;
  const double muE = si.ComputePhotoMu(e), muK = si.ComputeMu(SiKaKeV());
  const double r = muE / muK;
  // Photons absorbed at depth z emit Si Ka isotropically; the share that
  // leaves through the entrance face, integrated over depth at normal
  // incidence (Reed and Ware): 1 - ln(1 + r)/r with r = mu(E)/mu(Si Ka).
  return 0.5 * k.yield * kaShare * (1.0 - 1.0 / k.jump) * (1.0 - std::log(1.0 + r) / r);
}

double Efficiency(const Detector& d, double e) {
  if (!(e > 0.0)) return 0.0;
  const auto db = Database();
  const double be = std::exp(-ElementOf(*db, "Be").ComputeMu(e) * kBeDensity * d.beWindowUm * 1e-4);
  double air = 1.0;
  if (d.airPathMm > 0.0) {
    const double mu = 0.755 * ElementOf(*db, "N").ComputeMu(e) + 0.232 * ElementOf(*db, "O").ComputeMu(e) +
                      0.013 * ElementOf(*db, "Ar").ComputeMu(e);
    air = std::exp(-mu * kAirDensity * d.airPathMm * 0.1);
  }
  const double si = 1.0 - std::exp(-ElementOf(*db, "Si").ComputePhotoMu(e) * kSiDensity * d.siThicknessUm * 1e-4);
  return be * air * si;
}

double ComptonKeV(double e, double angleDeg) {
  return e / (1.0 + e / kElectronRestKeV * (1.0 - std::cos(angleDeg * kDeg)));
}

// --- Spectrum and recipe helpers ------------------------------------------

long Spectrum::ChannelOf(double e) const {
  return std::lround((e * 1000.0 - offsetEV) / gainEV - 0.5);
}

uint64_t Spectrum::TotalCounts() const { return std::accumulate(counts.begin(), counts.end(), uint64_t{0}); }

const Peak* Spectrum::FindPeak(PeakKind kind, std::string_view prefix) const {
  const Peak* best = nullptr;
  for (const Peak& p : peaks)
    if (p.kind == kind && std::string_view(p.label).substr(0, prefix.size()) == prefix &&
        (!best || p.counts > best->counts))
      best = &p;
  return best;
}

std::vector<Constituent> Recipe::TrueComposition() const {
  if (layers.empty()) return {};
  return Normalised(layers.back().composition);
}

double Recipe::TrueWeight(std::string_view element) const {
  for (const Constituent& c : TrueComposition())
    if (c.element == element) return c.weight;
  return 0.0;
}

// --- The model -------------------------------------------------------------

Spectrum Simulate(const Recipe& recipe) {
  const Excitation& x = recipe.excitation;
  const Detector& det = recipe.detector;
  const Acquisition& acq = recipe.acquisition;
  if (recipe.layers.empty()) Fail("the recipe has no sample");
  if (acq.channels < 16 || acq.channels > 16384) Fail("the channel count must lie in 16..16384");
  if (!(acq.gainEV > 0.0) || !std::isfinite(acq.offsetEV)) Fail("the gain must be positive");
  if (!(acq.realTimeS > 0.0)) Fail("the real time must be positive");
  if (!(x.incidenceDeg > 0.0 && x.incidenceDeg <= 90.0 && x.takeoffDeg > 0.0 && x.takeoffDeg <= 90.0))
    Fail("the incidence and take-off angles must lie in (0, 90] degrees");
  const auto db = Database();
  const auto source = MakeSource(x);
  const double emax = x.monochromatic ? x.energyKeV : x.kV;
  const double sin1 = std::sin(x.incidenceDeg * kDeg), sin2 = std::sin(x.takeoffDeg * kDeg);
  const double theta = ScatterAngle(x);
  const double cosT = std::cos(theta * kDeg);

  std::vector<LayerModel> layers;
  for (const Layer& l : recipe.layers) layers.push_back(BuildLayer(l, x, emax, acq.minLineKeV, source, db));
  for (size_t i = 0; i + 1 < layers.size(); ++i)
    if (layers[i].massThickness == 0.0) Fail("only the bottom layer may be infinitely thick");

  // Normal-incidence transmission of the layers above layer k.
  const auto above = [&](size_t k, double e) {
    double s = 0.0;
    for (size_t j = 0; j < k; ++j) s += layers[j].Mu(e) * layers[j].massThickness;
    return std::exp(-s);
  };

  std::vector<Photon> photons;
  std::atomic<bool> run{true};
  for (size_t k = 0; k < layers.size(); ++k) {
    LayerModel& m = layers[k];
    const physcore::CalcStruct& calc = *m.calc;
    std::unique_ptr<physcore::AttenuationStruct> att;
    if (k > 0) att = std::make_unique<physcore::AttenuationStruct>(calc, [&, k](double e) { return above(k, e); });
    std::vector<physcore::Intensity> out(calc.GetNumAnalytes());
    if (!calc.ComputeIntensities(run, m.C.data(), m.massThickness, true, physcore::FPEffects{}, att.get(), out.data()))
      Fail("the FP engine could not compute the line intensities");
    for (size_t a = 0; a < m.lines.size(); ++a) {
      const LineRef& line = m.lines[a];
      const double emerge = k > 0 ? std::pow(above(k, line.energy), 1.0 / sin2) : 1.0;
      const double rate = out[a].Total() * emerge;
      if (rate > 0.0)
        photons.push_back(
            {line.energy, rate, 0.0, PeakKind::Fluorescence, line.label, m.composition[line.element].element});
    }
  }

  // Scatter of the excitation: the engine's scale (photons into the whole
  // sphere per beam photon, divided by sin of the incidence) with the
  // angular distribution at the scattering angle relative to isotropic.
  // Rayleigh scatter, forward-peaked by the form factors, stands at about
  // half of Thomson's at the large angles of an XRF geometry.
  const auto scatter = [&](double e, double photonsIn, bool coherent) {
    const double e2 = coherent ? e : ComptonKeV(e, theta);
    double sum = 0.0;
    for (size_t k = 0; k < layers.size(); ++k) {
      const LayerModel& m = layers[k];
      const double muScat = coherent ? ElementMu(*db, m.composition, e, &atomdata::Element::ComputeCoherentMu)
                                     : ElementMu(*db, m.composition, e, &atomdata::Element::ComputeIncoherentMu);
      const double p = e2 / e;
      const double angular = coherent ? 0.5 * 0.75 * (1.0 + cosT * cosT)
                                      : 0.75 * p * p * (p + 1.0 / p - (1.0 - cosT * cosT));
      const double chi = m.Mu(e) / sin1 + m.Mu(e2) / sin2;
      const double depth = m.massThickness > 0.0 ? (1.0 - std::exp(-chi * m.massThickness)) / chi : 1.0 / chi;
      double trans = 1.0;
      if (k > 0) trans = std::pow(above(k, e), 1.0 / sin1) * std::pow(above(k, e2), 1.0 / sin2);
      sum += photonsIn / sin1 * muScat * angular * depth * trans;
    }
    return sum;
  };
  const double dopplerPerKeV = 0.026 * std::sqrt(std::max(0.0, 1.0 - cosT));
  double scatteredRate = 0.0;
  for (const physcore::FPSourcePt& l : source->Lines()) {
    const std::string label = SourceLineLabel(*db, x, l.energy);
    const std::string el = x.monochromatic ? "" : x.anode;
    const double coh = scatter(l.energy, l.intensity, true), inc = scatter(l.energy, l.intensity, false);
    photons.push_back({l.energy, coh, 0.0, PeakKind::Rayleigh, label + " Rayleigh", el});
    photons.push_back({ComptonKeV(l.energy, theta), inc, dopplerPerKeV * l.energy, PeakKind::Compton,
                       label + " Compton", el});
    scatteredRate += coh + inc;
  }
  if (!source->Continuum().empty()) {
    const double bin = 0.1;
    for (double e = bin / 2; e < x.kV; e += bin) {
      const double n = source->DensityAt(e) * bin;
      if (!(n > 0.0)) continue;
      photons.push_back({e, scatter(e, n, true), 0.0, PeakKind::Rayleigh, "", "", false});
      photons.push_back({ComptonKeV(e, theta), scatter(e, n, false), dopplerPerKeV * e, PeakKind::Compton, "", "",
                         false});
    }
  }

  // The detector: efficiency, escape, peak shape.
  Grid grid{acq.channels, acq.gainEV / 1000.0, acq.offsetEV / 1000.0};
  const double siKa = SiKaKeV();
  struct Deposit {
    size_t photon;
    double gaussRate, escapeRate;
  };
  std::vector<Deposit> deposits;
  double detected = 0.0;
  for (size_t i = 0; i < photons.size(); ++i) {
    const double eff = Efficiency(det, photons[i].energy);
    const double rate = photons[i].rate * eff;
    const double esc = det.escape ? EscapeProbability(photons[i].energy) : 0.0;
    deposits.push_back({i, rate * (1.0 - esc), rate * esc});
    detected += rate;
  }
  // A smooth background under a monochromatic beam: falls with energy, up
  // to the beam's energy, its rate a share of the scattered rate.
  std::vector<double> background(grid.n, 0.0);
  if (x.monochromatic && acq.monoBackgroundShare > 0.0) {
    double shapeSum = 0.0;
    for (unsigned i = 0; i < grid.n; ++i) {
      const double e = grid.Centre(i);
      if (e > 0.3 && e < x.energyKeV) background[i] = (std::exp(-e / 3.0) + 0.15) * Efficiency(det, e);
      shapeSum += background[i];
    }
    const double bgRate = acq.monoBackgroundShare * scatteredRate * Efficiency(det, x.energyKeV);
    if (shapeSum > 0.0)
      for (double& b : background) b *= bgRate / shapeSum;
    detected += bgRate;
  }
  if (!(detected > 0.0)) Fail("nothing reaches the detector");

  // The rate scale: from the total counts asked for, or from the flux.
  std::vector<double> model(grid.n, 0.0), flat(grid.n, 0.0);
  const double coreShare = std::max(0.0, 1.0 - det.tailFraction - det.shelfFraction);
  for (const Deposit& d : deposits) {
    const Photon& p = photons[d.photon];
    const double s = std::hypot(FwhmKeV(det, p.energy), p.extraFwhm) / 2.3548;
    if (p.reported) {
      AddGauss(grid, model, p.energy, s, d.gaussRate * coreShare);
      AddTailAndShelf(grid, model, flat, p.energy, s, d.gaussRate * det.tailFraction,
                      d.gaussRate * det.shelfFraction);
    } else {
      // The continuum's bins: their tails only smooth a smooth curve, so
      // they join the peak, and the shelf is a plain step.
      AddGauss(grid, model, p.energy, s, d.gaussRate * (1.0 - det.shelfFraction));
      const long below = static_cast<long>(std::floor((p.energy - grid.offset) / grid.gain));
      if (below > 0 && p.energy > 0.0)
        flat[static_cast<size_t>(std::min(below, static_cast<long>(grid.n))) - 1] +=
            d.gaussRate * det.shelfFraction / p.energy * grid.gain;
    }
    if (d.escapeRate > 0.0) {
      const double ee = p.energy - siKa;
      AddGauss(grid, model, ee, FwhmKeV(det, ee) / 2.3548, d.escapeRate);
    }
  }
  double step = 0.0;
  for (unsigned i = grid.n; i-- > 0;) {
    step += flat[i];
    if (grid.Centre(i) > 0.0) model[i] += step;
    model[i] += background[i];
  }
  double inRange = std::accumulate(model.begin(), model.end(), 0.0);
  const double deadTime = det.deadTimePerShaping * det.shapingTimeUs * 1e-6;
  const double window = det.pileUp ? det.pileUpWindowPerShaping * det.shapingTimeUs * 1e-6 : 0.0;
  double scale = acq.fluxScale;
  if (acq.totalCounts > 0.0) {
    const double share = inRange / detected;
    const double denom = share * acq.realTimeS - acq.totalCounts * deadTime;
    if (!(denom > 0.0))
      Fail("the dead time cannot deliver " + std::to_string(acq.totalCounts) + " counts in " +
           std::to_string(acq.realTimeS) + " s");
    scale = acq.totalCounts / denom / detected;
  }
  const double inputRate = detected * scale;
  const double live = acq.realTimeS / (1.0 + inputRate * deadTime);
  for (double& v : model) v *= scale;

  // Pile-up: two photons within the pulse-pair window make one event at
  // the sum of their energies.
  const double pileLoss = 2.0 * inputRate * window;
  std::vector<double> sum(grid.n, 0.0);
  if (window > 0.0) {
    // Channels i and j sum to the energy of channel i + j + shift, the same
    // fraction of a channel for every pair.
    const double shift = grid.offset / grid.gain + 0.5;
    const long whole = static_cast<long>(std::floor(shift));
    const double f = shift - whole;
    std::vector<double> pairs(2 * grid.n, 0.0);
    std::vector<unsigned> used;
    for (unsigned i = 0; i < grid.n; ++i)
      if (grid.Centre(i) > 0.0 && model[i] > 0.0) used.push_back(i);
    for (size_t a = 0; a < used.size(); ++a) {
      const double mi = model[used[a]];
      pairs[2 * used[a]] += mi * mi;
      for (size_t b = a + 1; b < used.size(); ++b) pairs[used[a] + used[b]] += 2.0 * mi * model[used[b]];
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
      if (pairs[k] == 0.0) continue;
      const long k0 = static_cast<long>(k) + whole;
      const double v = window * pairs[k];
      if (k0 >= 0 && k0 < static_cast<long>(grid.n)) sum[static_cast<size_t>(k0)] += v * (1.0 - f);
      if (k0 + 1 >= 0 && k0 + 1 < static_cast<long>(grid.n)) sum[static_cast<size_t>(k0 + 1)] += v * f;
    }
  }
  Spectrum out;
  out.name = recipe.name;
  out.gainEV = acq.gainEV;
  out.offsetEV = acq.offsetEV;
  out.realTimeS = acq.realTimeS;
  out.liveTimeS = live;
  out.inputRateCps = inputRate;
  out.expected.resize(grid.n);
  for (unsigned i = 0; i < grid.n; ++i) out.expected[i] = (model[i] * (1.0 - pileLoss) + sum[i]) * live;
  if (det.zeroPeakRateCps > 0.0) {
    std::vector<double> zero(grid.n, 0.0);
    AddGauss(grid, zero, 0.0, det.noiseEV / 1000.0 / 2.3548, det.zeroPeakRateCps * live);
    for (unsigned i = 0; i < grid.n; ++i) out.expected[i] += zero[i];
  }
  double fix = 1.0;
  const double total = std::accumulate(out.expected.begin(), out.expected.end(), 0.0);
  if (acq.totalCounts > 0.0 && total > 0.0) {
    fix = acq.totalCounts / total;
    for (double& v : out.expected) v *= fix;
  }
  out.outputRateCps = total * fix / acq.realTimeS;

  // The peaks, for the tests to compare with.
  const double peakScale = scale * live * (1.0 - pileLoss) * fix;
  for (const Deposit& d : deposits) {
    const Photon& p = photons[d.photon];
    if (!p.reported) continue;
    const double fw = std::hypot(FwhmKeV(det, p.energy), p.extraFwhm);
    out.peaks.push_back({p.kind, p.label, p.element, p.energy, fw, d.gaussRate * coreShare * peakScale});
    if (d.escapeRate > 0.0 && p.kind == PeakKind::Fluorescence)
      out.peaks.push_back({PeakKind::Escape, p.label + " escape", p.element, p.energy - siKa,
                           FwhmKeV(det, p.energy - siKa), d.escapeRate * peakScale});
  }
  // Peaks outside the channels are not in the spectrum.
  const double eLow = grid.offset, eHigh = grid.offset + grid.n * grid.gain;
  std::erase_if(out.peaks, [&](const Peak& p) { return p.energyKeV < eLow || p.energyKeV > eHigh; });
  std::sort(out.peaks.begin(), out.peaks.end(), [](const Peak& a, const Peak& b) { return a.counts > b.counts; });
  if (window > 0.0) {
    std::vector<Peak> strong;
    for (const Peak& p : out.peaks)
      if (p.kind == PeakKind::Fluorescence && strong.size() < 6) strong.push_back(p);
    const double toRate = 1.0 / (live * (1.0 - pileLoss) * fix);
    for (size_t a = 0; a < strong.size(); ++a)
      for (size_t b = a; b < strong.size(); ++b) {
        const double ra = strong[a].counts * toRate, rb = strong[b].counts * toRate;
        const double counts = window * ra * rb * (a == b ? 1.0 : 2.0) * live * fix;
        out.peaks.push_back({PeakKind::Sum, strong[a].label + " + " + strong[b].label, "",
                             strong[a].energyKeV + strong[b].energyKeV,
                             std::hypot(strong[a].fwhmKeV, strong[b].fwhmKeV), counts});
      }
    std::erase_if(out.peaks, [&](const Peak& p) { return p.energyKeV > eHigh; });
  }
  if (det.zeroPeakRateCps > 0.0)
    out.peaks.push_back({PeakKind::Zero, "zero", "", 0.0, det.noiseEV / 1000.0, det.zeroPeakRateCps * live * fix});
  std::stable_sort(out.peaks.begin(), out.peaks.end(),
                   [](const Peak& a, const Peak& b) { return a.counts > b.counts; });

  out.counts.resize(grid.n);
  std::mt19937_64 rng(acq.seed);
  for (unsigned i = 0; i < grid.n; ++i) {
    const double mean = out.expected[i];
    if (!(mean > 0.0)) {
      out.counts[i] = 0;
    } else if (!acq.noise) {
      out.counts[i] = static_cast<uint32_t>(std::min(4.0e9, std::round(mean)));
    } else {
      std::poisson_distribution<long long> poisson(mean);
      out.counts[i] = static_cast<uint32_t>(std::min<long long>(4000000000LL, poisson(rng)));
    }
  }
  return out;
}

}  // namespace specsim
