// A five-analyte stainless steel solved by fundamental parameters from two
// standards, with secondary enhancement: the cost of one sample analysis.
#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "calfixtures.h"
#include "material/fpbridge.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
#include "velrix/context.h"
#include "velrix/source.h"

namespace {

using calfixtures::CalAnalyte;
using calfixtures::TestCal;
using calfixtures::TestSample;
using namespace material;

// Builds a synthetic calibration and then solves a sample against it. The constructor sets up a
// tube source, five analyte lines and one calculation handle, then adds two standards whose
// intensities come from that same calculation rather than from measured data. The benchmark
// derives a sample's intensities in the same way, once, and in the timed loop hands them to
// CalcCThick to find the composition. The analyte order Cr, Mn, Fe, Ni, Mo is shared by the
// composition vectors, the intensity vectors and the indices.
struct Steel {
  physcore::Handle source = 0, calc = 0;
  TestCal cal;

  Steel() {
    velrix::SetElementDatabasePath(FPBRIDGE_ELAM_TEXT);
    velrix::SourceStruct tube;
    tube.voltage = 40.0;
    tube.lines.clear();
    tube.continuum.clear();
    // The intensity (40 - e) / e falls from 39 at 1.0 through 1 at 20 to about 0.006 at 39.75, the
    // last of 156 points. The step of 0.25 is exact in binary, so the loop count does not depend
    // on rounding.
    for (double e = 1.0; e < 40.0; e += 0.25) tube.continuum.push_back({e, (40.0 - e) / e});
    source = InitSource(tube);
    const struct {
      const char* symbol;
      double keV;
    } lines[] = {{"Cr", 5.415}, {"Mn", 5.899}, {"Fe", 6.404}, {"Ni", 7.478}, {"Mo", 17.479}};
    for (const auto& l : lines) cal.Add(CalAnalyte(l.symbol, l.keV, 0.25));
    cal.SetReduction(FundamentalParameters);
    calc = InitCalc(source, "EDS", cal, 45.0, 45.0);
    if (source == 0 || calc == 0) throw std::runtime_error("cannot set up the steel calculation");
    // The values are percentages in the order the lines were added, and both standards sum to 100.
    AddStandard({18.0, 2.0, 69.0, 9.0, 2.0});
    AddStandard({25.0, 1.0, 52.0, 20.0, 2.0});
  }
  // Releases in the reverse order of creation, since the calculation was set up from the source.
  ~Steel() {
    physcore::FreeCalculation(calc);
    physcore::FreeSource(source);
  }

  std::vector<double> Measure(const std::vector<double>& C) const {
    auto calculation = physcore::GetCalculation(calc);
    std::atomic<bool> run{true};
    std::vector<double> I;
    for (unsigned i = 0; i < C.size(); ++i) {
      physcore::Intensity out;
      // The whole composition is passed for each analyte i, because the other elements in the
      // sample affect its intensity too.
      calculation->ComputeIntensity(run, i, C.data(), 0.0, true, nullptr, out);
      // The factor 1e3 applies to standards and sample alike, so their intensities stay on one
      // scale.
      I.push_back(1e3 * out.Total());
    }
    return I;
  }

  void AddStandard(const std::vector<double>& C) {
    const unsigned s = static_cast<unsigned>(cal.AddStandard());
    const std::vector<double> I = Measure(C);
    for (unsigned i = 0; i < C.size(); ++i) {
      cal.GetBaseCalStandard(s).SetC(i, C[i], 0.0);
      cal.GetBaseCalStandard(s).SetI(i, I[i], 0.0);
    }
  }
};

void BM_FivePartSteelSolve(benchmark::State& state) {
  Steel steel;
  const std::vector<double> I = steel.Measure({17.0, 1.5, 70.5, 8.5, 2.5});
  std::atomic<bool> run{true};
  for (auto _ : state) {
    TestSample sample(steel.cal);
    for (unsigned i = 0; i < I.size(); ++i) sample.GetBaseCalStandard().SetI(i, I[i], 0.0);
    FPCalcHolder holder;
    physcore::FPCalcStruct record;
    // The dimension must agree with the five analytes added in the constructor and with the length
    // of the intensity vector.
    holder.SetDims(5, record);
    holder.InitStandard(sample.GetBaseCalStandard());
    std::fill(holder.handles.begin(), holder.handles.end(), steel.calc);
    const auto& fp = dynamic_cast<const FPReduction&>(*steel.cal.GetReduction());
    record.secondary = fp.GetSecondary();
    record.maxSigma = fp.GetMaxSigma();
    if (!CalcCThick(run, record, -1, sample.Cal(), sample)) state.SkipWithError(sample.status.c_str());
    // Index 2 is Fe.
    benchmark::DoNotOptimize(sample.GetBaseCalStandard().GetC(2));
  }
}
BENCHMARK(BM_FivePartSteelSolve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
