/*
 * Builds layer stacks with a known answer for the solver tests: it models the line intensities a
 * stack emits, then moves the starting values away so that a solve has to find them again.
 * ModelIntensities reads thicknesses and compositions from the layer structs, so it has to run
 * before Disturb overwrites them. The modelled intensities and the factor callbacks share
 * InstrumentFactor, which makes the undisturbed stack the solution.
 */
#include "stacks.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace strata::testing {

// Loaded once, on first use, even when threads race for it. A throw leaves the once flag unset, so
// the next call tries again.
std::shared_ptr<const atomdata::ElementDBase> Database() {
  static std::once_flag once;
  static std::shared_ptr<atomdata::DBaseV500> db;
  std::call_once(once, [] {
    auto d = std::make_shared<atomdata::DBaseV500>();
    if (!d->Load(STRATA_ELAM_TEXT)) throw std::runtime_error("cannot load the ELAM database: " + d->GetLastError());
    db = d;
  });
  return db;
}

// The continuum weight falls from 19 at 2 keV to 0 at the tube voltage.
physcore::Handle TubeSource() {
  constexpr double kV = 40.0;
  std::vector<physcore::FPSourcePt> continuum;
  for (double e = 2.0; e <= kV + 1e-9; e += 0.5) continuum.push_back({e, kV / e - 1.0});
  const std::vector<physcore::FPSourcePt> lines{{20.216, 40.0}};
  return physcore::AllocateSource(kV, continuum, lines);
}

// Takes the K-L3 line if the K edge lies below 40 keV, the top of the source's spectrum, else the
// L3-M5 line, as for Au with its K edge near 80.7 keV. A K edge in range without a K-L3 line
// throws instead of falling back to L.
double LineEnergy(const std::string& symbol) {
  const atomdata::Element* el = Database()->GetElement(symbol);
  if (!el) throw std::runtime_error("no element " + symbol);
  int edge = el->GetEdgePosition(atomdata::KShell, 1);
  int line = -1;
  if (edge >= 0 && el->GetEdge(static_cast<unsigned>(edge)).energy < 40.0) {
    line = el->GetEdge(static_cast<unsigned>(edge)).GetLinePosition(atomdata::LShell, 3);
  } else {
    edge = el->GetEdgePosition(atomdata::LShell, 3);
    if (edge >= 0) line = el->GetEdge(static_cast<unsigned>(edge)).GetLinePosition(atomdata::MShell, 5);
  }
  if (edge < 0 || line < 0) throw std::runtime_error("no line for " + symbol);
  return el->GetEdge(static_cast<unsigned>(edge)).GetLine(static_cast<unsigned>(line)).energy;
}

double InstrumentFactor(const std::string& symbol) {
  const atomdata::Element* el = Database()->GetElement(symbol);
  return 2.0e4 * (1.0 + 0.01 * el->Z);
}

// The layer structs keep raw pointers into the vectors, so the outer ones get their final size
// first and the inner ones are filled before data() is taken. Resizing one later would leave its
// pointer dangling.
TestStack::TestStack(physcore::Handle source, const std::vector<LayerSpec>& s) : specs(s) {
  const unsigned count = static_cast<unsigned>(specs.size());
  calcs.resize(count);
  I.resize(count);
  IErr.resize(count);
  C.resize(count);
  CErr.resize(count);
  result.resize(count);
  layers.resize(count);
  for (unsigned k = 0; k < count; ++k) {
    const LayerSpec& spec = specs[k];
    const unsigned n = static_cast<unsigned>(spec.elements.size());
    std::vector<physcore::FPAnalyteStruct> analytes;
    for (const std::string& e : spec.elements) {
      physcore::FPAnalyteStruct a;
      a.symbol = e;
      a.peakEnergy = LineEnergy(e);
      a.peakWidth = 0.3;
      analytes.push_back(a);
    }
    std::string error;
    const physcore::Handle h =
        physcore::AllocateCalculation(45.0, 45.0, source, analytes, {}, "", 100.0, Database(), &error);
    if (h == 0) throw std::runtime_error("calculation: " + error);
    // One calculation covers all analytes of the layer, so its handle is repeated n times.
    calcs[k].assign(n, h);
    I[k].assign(n, 0.0);
    IErr[k].assign(n, 0.0);
    C[k] = spec.wt;
    CErr[k].assign(n, 0.0);
    result[k].assign(n, 0.0);
    physcore::FPCalcStruct& l = layers[k];
    l.secondary = true;
    l.maxSigma = 1e-4;
    l.n = n;
    l.calcs = calcs[k].data();
    l.massThickness = spec.massThickness;
    l.I = I[k].data();
    l.IErr = IErr[k].data();
    l.C = C[k].data();
    l.CErr = CErr[k].data();
    l.result = result[k].data();
  }
}

// Frees only the first handle of each layer, as the others are copies of it.
TestStack::~TestStack() {
  for (const auto& c : calcs)
    if (!c.empty()) physcore::FreeCalculation(c[0]);
}

namespace {
// The test's own optics: exp(-sum mu t) of the layers above k.
double Transmission(const TestStack& s, unsigned k, double e) {
  double sum = 0.0;
  for (unsigned i = 0; i < k; ++i) {
    const auto calc = physcore::GetCalculation(s.calcs[i][0]);
    sum += calc->ComputeMu(e, s.layers[i].C) * s.layers[i].massThickness;
  }
  return std::exp(-sum);
}

// I_theo of analyte a of layer m under the layers above, leaving through them.
double Emitted(const TestStack& s, unsigned m, unsigned a) {
  const std::atomic<bool> run{true};
  const auto calc = physcore::GetCalculation(s.calcs[m][0]);
  std::vector<double> edges;  // where the transmission of the layers above steps
  for (unsigned i = 0; i < m; ++i) {
    const std::vector<double> e = physcore::GetCalculation(s.calcs[i][0])->EdgeEnergies();
    edges.insert(edges.end(), e.begin(), e.end());
  }
  const physcore::AttenuationStruct table(*calc, [&s, m](double e) { return Transmission(s, m, e); }, edges);
  physcore::Intensity it;
  if (!calc->ComputeIntensity(run, a, s.layers[m].C, s.layers[m].massThickness, s.layers[m].secondary,
                              s.layers[m].effects, m > 0 ? &table : nullptr, it))
    throw std::runtime_error("intensity");
  // T^(1/G) equals exp(-sum / G), which turns the transmission straight through the layers into
  // that of the exit path.
  const double out = std::pow(Transmission(s, m, calc->GetAnalyte(a).lineEnergy), 1.0 / calc->GetG());
  // The excitation by the other layers' lines.
  double between = 0.0;
  if (s.layers[m].secondary && s.Count() > 1) {
    std::vector<physcore::StackLayer> stack(s.Count());
    for (unsigned k = 0; k < s.Count(); ++k)
      stack[k] = {physcore::GetCalculation(s.calcs[k][0]).get(), s.layers[k].C, s.layers[k].massThickness};
    if (!calc->ComputeStackSecondary(run, a, stack, m, s.layers[m].effects, between))
      throw std::runtime_error("stack secondary");
  }
  return (it.Total() + between) * out;
}
}  // namespace

void TestStack::ModelIntensities(double relErr) {
  for (unsigned k = 0; k < Count(); ++k)
    for (unsigned a = 0; a < layers[k].n; ++a) {
      const std::string& el = specs[k].elements[a];
      double sum = Emitted(*this, k, a);
      // The same element in another layer adds to the line: for Ni on Fe-Ni, both Ni entries hold
      // the film's plus the substrate's emission.
      for (unsigned m = 0; m < Count(); ++m) {
        if (m == k) continue;
        for (unsigned b = 0; b < layers[m].n; ++b)
          if (specs[m].elements[b] == el) sum += Emitted(*this, m, b);
      }
      I[k][a] = InstrumentFactor(el) * sum;
      IErr[k][a] = relErr * I[k][a];
    }
}

// Changes the solver's working values only; specs keeps the truth. A thickness of 0 stays 0, and a
// listed layer starts from equal shares, so 88/12 becomes 50/50.
void TestStack::Disturb(double thicknessStart, const std::vector<unsigned>& compositionLayers) {
  for (unsigned k = 0; k < Count(); ++k) layers[k].massThickness *= thicknessStart;
  for (unsigned k : compositionLayers)
    for (double& c : C[k]) c = 100.0 / static_cast<double>(C[k].size());
}

// The lambda copies the error and the counter pointer, not this, so it may outlive the Factors
// object but not the counter.
LayerFactorsCallback Factors::Layer() const {
  const double e = factorErr;
  std::atomic<int>* n = calls;
  return [e, n](const std::atomic<bool>&, const physcore::FPCalcStruct& layer, double* f, double* fErr,
                const FactorContext&) {
    if (n) ++*n;
    // The first handle serves every analyte, since TestStack gives the whole layer one
    // calculation.
    const auto calc = physcore::GetCalculation(layer.calcs[0]);
    for (unsigned a = 0; a < layer.n; ++a) {
      f[a] = InstrumentFactor(calc->GetAnalyte(a).symbol);
      fErr[a] = e;
    }
    return true;
  };
}

// Gives one analyte the same factor as Layer() does, so both callbacks agree on the solution.
AnalyteFactorCallback Factors::Analyte() const {
  const double e = factorErr;
  std::atomic<int>* n = calls;
  return [e, n](const std::atomic<bool>&, const physcore::FPCalcStruct& layer, unsigned a, double& f, double& fErr,
                const FactorContext&) {
    if (n) ++*n;
    f = InstrumentFactor(physcore::GetCalculation(layer.calcs[a])->GetAnalyte(a).symbol);
    fErr = e;
    return true;
  };
}

}  // namespace strata::testing
