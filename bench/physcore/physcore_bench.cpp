// physcore against the fisx timings of the same inputs
// (libs/physcore/tests/data/fisx_timing.txt): a stainless steel with
// secondary enhancement under the 40 kV Rh tube beam, and a full
// concentration solve of an 8-analyte alloy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "atomdata/atomdata.h"
#include "physcore/physcore.h"

namespace {

using namespace physcore;

std::shared_ptr<const atomdata::ElementDBase> Database() {
  static std::shared_ptr<atomdata::DBaseV500> db = [] {
    auto d = std::make_shared<atomdata::DBaseV500>();
    if (!d->Load(PHYSCORE_ELAM_TEXT)) throw std::runtime_error(d->GetLastError());
    return d;
  }();
  return db;
}

Handle Tube() {
  std::ifstream in(PHYSCORE_TUBE_BEAM);
  std::vector<FPSourcePt> continuum, lines;
  double kv = 40.0;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream s(text);
    std::string kind;
    s >> kind;
    FPSourcePt p;
    if (kind == "voltage") s >> kv;
    if (kind == "continuum" && s >> p.energy >> p.intensity) continuum.push_back(p);
    if (kind == "line" && s >> p.energy >> p.intensity) lines.push_back(p);
  }
  return AllocateSource(kv, continuum, lines);
}

// A 1000-point tube spectrum: a 40 kV Kramers continuum through 125 um of
// Be on 1000 points from 1 to 40 keV, with steps at the Rh L and K edges
// (self-absorption in the anode), and the Rh K and L lines.
Handle Tube1000() {
  std::vector<FPSourcePt> continuum, lines;
  const auto* be = Database()->GetElement("Be");
  const double edges[] = {3.004, 3.146, 3.412, 23.22};
  const auto density = [&](double e, double step) {
    return std::max(40.0 - e, 0.0) / e * std::exp(-be->ComputeMu(e) * 1.848 * 0.0125) * step;
  };
  for (int i = 0; i < 1000 - 2 * 4; ++i) {
    const double e = 1.0 + 39.0 * i / (1000 - 2 * 4 - 1);
    for (double edge : edges)
      if (!continuum.empty() && continuum.back().energy < edge && e > edge) {
        const double below = 1.0, above = edge > 20 ? 0.7 : 0.85;
        continuum.push_back({edge, density(edge, below)});
        continuum.push_back({edge, density(edge, above)});
      }
    double factor = 1.0;
    for (double edge : edges)
      if (e > edge) factor *= edge > 20 ? 0.7 : 0.85;
    continuum.push_back({e, density(e, factor)});
  }
  lines = {{20.216, 2.0}, {20.074, 1.0}, {22.724, 0.55}, {2.697, 0.8}, {2.834, 0.4}};
  return AllocateSource(40.0, continuum, lines, kXRaySource, nullptr, kLineHeightOverContinuum);
}

// K alpha analyte of an element: the KL3 line with a window over KL2.
FPAnalyteStruct KAlpha(const std::string& symbol) {
  const atomdata::Element* el = Database()->GetElement(symbol);
  const atomdata::Edge& k = el->GetEdge(static_cast<unsigned>(el->GetEdgePosition(atomdata::KShell, 1)));
  const double e = k.GetLine(static_cast<unsigned>(k.GetLinePosition(atomdata::LShell, 3))).energy;
  return {e, symbol == "Ti" ? 0.2 : 0.3, symbol, "", ""};
}

struct Alloy {
  std::vector<FPAnalyteStruct> analytes;
  std::vector<double> C;
};

Alloy Steel() { return {{KAlpha("Cr"), KAlpha("Mn"), KAlpha("Fe"), KAlpha("Ni"), KAlpha("Mo")}, {18, 2, 68, 10, 2}}; }
Alloy Alloy8() {
  return {{KAlpha("Co"), KAlpha("Cr"), KAlpha("Cu"), KAlpha("Fe"), KAlpha("Mn"), KAlpha("Mo"), KAlpha("Ni"), KAlpha("Ti")},
          {4, 15, 4, 50, 5, 5, 15, 2}};
}

// A 16-analyte alloy: the 8 above and 8 more, K or L lines.
Alloy Alloy16() {
  Alloy a = Alloy8();
  for (const char* s : {"V", "Zr", "Nb", "Sn", "Al", "Si", "Zn", "Ga"}) a.analytes.push_back(KAlpha(s));
  a.C = {4, 15, 4, 40, 5, 5, 10, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  return a;
}

// Sum of the intensities of every analyte (keeps the work observable), at
// the alloy's composition or at C.
double SumIntensities(const CalcStruct& calc, const Alloy& a, const std::vector<double>* C = nullptr) {
  std::atomic<bool> run{true};
  double sum = 0.0;
  for (unsigned i = 0; i < a.analytes.size(); ++i) {
    Intensity it;
    calc.ComputeIntensity(run, i, C ? C->data() : a.C.data(), 0.0, true, nullptr, it);
    sum += it.Total();
  }
  return sum;
}

// The set-up of a calculation (its tables on the beam's grid) of 8 or 16
// analytes on the 1000-point beam: second argument 0, each set-up new (the
// total weight differs from the last), 1 the same material set up again
// (it shares the tables of the last set-ups).
void BM_AllocateCalculation_Tube1000(benchmark::State& state) {
  const Handle src = Tube1000();
  const Alloy a = state.range(0) == 16 ? Alloy16() : Alloy8();
  const bool again = state.range(1) != 0;
  double total = 100.0;
  for (auto _ : state) {
    if (!again) total -= 1e-9;
    const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", total, Database());
    benchmark::DoNotOptimize(h);
    FreeCalculation(h);
  }
  FreeSource(src);
}
BENCHMARK(BM_AllocateCalculation_Tube1000)
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond);

// What fisx does per call: set up the sample and compute every line group.
// (The total weight differs from call to call, so that no set-up shares
// the tables of the last.)
void BM_SteelTubeSecondary_AllocateAndCompute(benchmark::State& state) {
  const Handle src = Tube();
  const Alloy a = Steel();
  double total = 100.0;
  for (auto _ : state) {
    total -= 1e-9;
    const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", total, Database());
    benchmark::DoNotOptimize(SumIntensities(*GetCalculation(h), a));
    FreeCalculation(h);
  }
  FreeSource(src);
}
BENCHMARK(BM_SteelTubeSecondary_AllocateAndCompute)->Unit(benchmark::kMillisecond);

// The intensities alone, on a prepared calculation (what a solver iteration
// costs: the composition moves a little from one to the next).
void BM_SteelTubeSecondary_Intensities(benchmark::State& state) {
  const Handle src = Tube();
  const Alloy a = Steel();
  const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", 100, Database());
  const auto calc = GetCalculation(h);
  std::vector<double> C = a.C;
  for (auto _ : state) {
    C[0] *= 1.0 + 1e-12;
    benchmark::DoNotOptimize(SumIntensities(*calc, a, &C));
  }
  FreeCalculation(h);
  FreeSource(src);
}
BENCHMARK(BM_SteelTubeSecondary_Intensities)->Unit(benchmark::kMillisecond);

// A full ComputeCThick of an 8-analyte alloy: factors from a standard (the
// callback computes them on its first call and keeps them, as the material
// module's callback does), then the sample's concentrations and errors.
void BM_ComputeCThick_Alloy8(benchmark::State& state) {
  const Handle src = Tube();
  const Alloy a = Alloy8();
  const unsigned n = static_cast<unsigned>(a.analytes.size());
  const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", 100, Database());
  const auto calc = GetCalculation(h);
  std::atomic<bool> run{true};
  std::vector<Handle> calcs(n, h);
  std::vector<double> I(n), IErr(n), C = a.C, CErr(n, 0.0), result(n);
  for (unsigned i = 0; i < n; ++i) {
    Intensity it;
    calc->ComputeIntensity(run, i, a.C.data(), 0.0, true, nullptr, it);
    I[i] = 1000.0 * it.Total();
    IErr[i] = 0.01 * I[i];
  }
  FPCalcStruct standard{true, 5e-4, n, calcs.data(), 0.0, 0.0, I.data(), IErr.data(), C.data(), CErr.data(), result.data(), {}};
  for (auto _ : state) {
    std::vector<double> sI = I, sIErr = IErr, sC(n, 0.0), sCErr(n, 0.0), sResult(n);
    FPCalcStruct sample{true, 5e-4, n, calcs.data(), 0.0, 0.0, sI.data(), sIErr.data(), sC.data(), sCErr.data(), sResult.data(), {}};
    const FactorsCallback factors = [&](const std::atomic<bool>& r, const FPCalcStruct&, double* f, double* e) {
      for (unsigned i = 0; i < n; ++i) {
        if (f[i] != 0.0) continue;
        ResultStruct res;
        if (!CalcStndFacts(r, standard, i, f[i], e[i], res)) return false;
      }
      return true;
    };
    ResultStruct res;
    if (!ComputeCThick(run, factors, sample, -1, res)) state.SkipWithError(ResultText(res.code));
    state.counters["iterations"] = res.iterations;
  }
  FreeCalculation(h);
  FreeSource(src);
}
BENCHMARK(BM_ComputeCThick_Alloy8)->Unit(benchmark::kMillisecond);

// The same on the 1000-point tube spectrum, with secondary enhancement and
// (argument 1) every further effect, or (argument 0) none.
void BM_ComputeCThick_Alloy8_Tube1000(benchmark::State& state) {
  const Handle src = Tube1000();
  const Alloy a = Alloy8();
  const unsigned n = static_cast<unsigned>(a.analytes.size());
  const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", 100, Database());
  const auto calc = GetCalculation(h);
  const FPEffects fx = state.range(0) ? FPEffects{} : FPEffects::None();
  std::atomic<bool> run{true};
  std::vector<Handle> calcs(n, h);
  std::vector<double> I(n), IErr(n), C = a.C, CErr(n, 0.0), result(n);
  for (unsigned i = 0; i < n; ++i) {
    Intensity it;
    calc->ComputeIntensity(run, i, a.C.data(), 0.0, true, fx, nullptr, it);
    I[i] = 1000.0 * it.Total();
    IErr[i] = 0.01 * I[i];
  }
  FPCalcStruct standard{true, 5e-4, n, calcs.data(), 0.0, 0.0, I.data(), IErr.data(), C.data(), CErr.data(), result.data(), {}};
  standard.effects = fx;
  for (auto _ : state) {
    std::vector<double> sI = I, sIErr = IErr, sC(n, 0.0), sCErr(n, 0.0), sResult(n);
    FPCalcStruct sample{true, 5e-4, n, calcs.data(), 0.0, 0.0, sI.data(), sIErr.data(), sC.data(), sCErr.data(), sResult.data(), {}};
    sample.effects = fx;
    const FactorsCallback factors = [&](const std::atomic<bool>& r, const FPCalcStruct&, double* f, double* e) {
      for (unsigned i = 0; i < n; ++i) {
        if (f[i] != 0.0) continue;
        ResultStruct res;
        if (!CalcStndFacts(r, standard, i, f[i], e[i], res)) return false;
      }
      return true;
    };
    ResultStruct res;
    if (!ComputeCThick(run, factors, sample, -1, res)) state.SkipWithError(ResultText(res.code));
    state.counters["iterations"] = res.iterations;
  }
  state.counters["nodes"] = calc->GetNumNodes();
  FreeCalculation(h);
  FreeSource(src);
}
BENCHMARK(BM_ComputeCThick_Alloy8_Tube1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every analyte's intensity of the 8-element alloy on the 1000-point beam:
// argument 0 secondary only, 1 every effect, 2 every effect one analyte at
// a time (ComputeIntensity).  The composition moves a little from one
// evaluation to the next, so that none shares the work of the last.
void BM_Alloy8_Intensities_Tube1000(benchmark::State& state) {
  const Handle src = Tube1000();
  const Alloy a = Alloy8();
  const unsigned n = static_cast<unsigned>(a.analytes.size());
  const Handle h = AllocateCalculation(45, 45, src, a.analytes, {}, "", 100, Database());
  const auto calc = GetCalculation(h);
  const FPEffects fx = state.range(0) ? FPEffects{} : FPEffects::None();
  std::atomic<bool> run{true};
  std::vector<Intensity> out(n);
  std::vector<double> C = a.C;
  for (auto _ : state) {
    C[0] *= 1.0 + 1e-12;
    if (state.range(0) == 2) {
      for (unsigned i = 0; i < n; ++i) calc->ComputeIntensity(run, i, C.data(), 0.0, true, fx, nullptr, out[i]);
    } else {
      calc->ComputeIntensities(run, C.data(), 0.0, true, fx, nullptr, out.data());
    }
    benchmark::DoNotOptimize(out[0].Total());
  }
  FreeCalculation(h);
  FreeSource(src);
}
BENCHMARK(BM_Alloy8_Intensities_Tube1000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
