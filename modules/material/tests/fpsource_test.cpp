// Source spectra made by the suite's generators go through InitSource into
// the engine: tube spectra whose continuum steps at the anode's edges,
// and lines read as heights over the continuum, checked against the lines' photons worked out from the record.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calfixtures.h"
#include "material/fpbridge.h"
#include "physcore/physcore.h"
#include "velrix/context.h"
#include "velrix/source.h"
#include "velrix/sourcedist.h"
#include "velrix/tubegen.h"

using namespace material;

namespace {

std::string ElamPath() { return std::string(VELRIX_SOURCE_DIR) + "/data/elements/ElamDB12.txt"; }

class FPSource : public ::testing::Test {
 protected:
  void SetUp() override {
    velrix::SetElementDatabasePath(ElamPath());
    ASSERT_TRUE(velrix::EnsureUserElementDatabase());
  }

  static velrix::SourceStruct Tube(const std::string& anode, double kV, double step = 0.05) {
    velrix::TubeGenSettings s;
    s.anode = anode;
    s.voltage = kV;
    s.current = 1.0;
    s.step = step;
    s.beWindow = 0.0125;
    velrix::SourceDistribution d;
    std::string error;
    EXPECT_TRUE(s.Generate(d, &error)) << error;
    velrix::SourceStruct record;
    record.TakeSourceDistribution(d);
    return record;
  }

  // Intensity (primary only, or with every effect) of a pure bulk element's
  // line group under a source handle.
  static double Pure(physcore::Handle source, const char* symbol, double peakKeV, bool secondary = false) {
    physcore::FPAnalyteStruct an{peakKeV, 0.2, symbol, "", ""};
    std::string error;
    const physcore::Handle h = physcore::AllocateCalculation(45, 45, source, std::span(&an, 1), {}, "", 100.0,
                                                             nullptr, &error);
    EXPECT_NE(h, 0) << error;
    double c = 100.0;
    physcore::Intensity it;
    std::atomic<bool> run{true};
    EXPECT_TRUE(physcore::GetCalculation(h)->ComputeIntensity(run, 0, &c, 0.0, secondary, nullptr, it));
    physcore::FreeCalculation(h);
    return secondary ? it.Total() : it.primary;
  }

  // The primary intensity that one line of photons W at E gives.
  static double Mono(double e, double photons, const char* symbol, double peakKeV) {
    const physcore::FPSourcePt line{e, photons};
    const physcore::Handle src = physcore::AllocateSource(0.0, {}, std::span(&line, 1));
    const double p = Pure(src, symbol, peakKeV);
    physcore::FreeSource(src);
    return p;
  }
};

TEST_F(FPSource, GeneratedTubeSpectraWithEdgeStepsGoStraightIntoTheEngine) {
  const struct {
    const char* anode;
    double kV;
  } tubes[] = {{"W", 40.0}, {"Rh", 40.0}, {"Mo", 30.0}, {"Ag", 40.0}};
  for (const auto& t : tubes) {
    SCOPED_TRACE(t.anode);
    const velrix::SourceStruct record = Tube(t.anode, t.kV);
    // The generator writes two points at each of the anode's edges.
    unsigned steps = 0;
    for (size_t i = 1; i < record.continuum.size(); ++i)
      if (record.continuum[i].energy == record.continuum[i - 1].energy) ++steps;
    EXPECT_GT(steps, 0u);
    std::string error;
    const physcore::Handle source = InitSource(record, &error);
    ASSERT_NE(source, 0) << error;
    // The continuum piece by piece (each between two steps, as its own
    // source) gives the same intensity as the stepped whole.
    velrix::SourceStruct bare = record;
    bare.lines.clear();
    const physcore::Handle whole = InitSource(bare, &error);
    ASSERT_NE(whole, 0) << error;
    double pieces = 0.0;
    std::vector<physcore::FPSourcePt> piece;
    const auto flush = [&] {
      if (piece.size() >= 2) {
        // A piece that the window absorbs whole holds no photon.
        const physcore::Handle h = physcore::AllocateSource(record.voltage, piece, {});
        if (h != 0) pieces += Pure(h, "Fe", 6.404);
        physcore::FreeSource(h);
      }
      piece.clear();
    };
    for (size_t i = 0; i < record.continuum.size(); ++i) {
      if (i > 0 && record.continuum[i].energy == record.continuum[i - 1].energy) {
        flush();
        // The next piece starts on the step's upper side.
        while (i + 1 < record.continuum.size() && record.continuum[i + 1].energy == record.continuum[i].energy) ++i;
      }
      piece.push_back({record.continuum[i].energy, record.continuum[i].intensity});
    }
    flush();
    const double bareFe = Pure(whole, "Fe", 6.404);
    EXPECT_GT(bareFe, 0.0);
    EXPECT_NEAR(bareFe, pieces, 1e-9 * pieces);
    // Every effect on: finite, and not below the primary.
    const double total = Pure(source, "Fe", 6.404, true);
    EXPECT_TRUE(std::isfinite(total));
    EXPECT_GE(total, Pure(source, "Fe", 6.404));
    physcore::FreeSource(whole);
    physcore::FreeSource(source);
  }
}

// The lines' photons from the record alone: (GetLineI - GetI) x 1 keV, the
// height over the continuum.
double LinePhotons(const velrix::SourceStruct& record, unsigned i) {
  return record.GetLineI(i) - record.GetI(record.lines[i].energy);
}

TEST_F(FPSource, LinesOfATubeBelow20kVDominateAndMatchTheirPhotons) {
  // An analyte whose K edge lies just below the anode's L lines: S under Rh
  // L (2.7-3.1 keV), P under Mo L (2.3-2.6 keV).
  const struct {
    const char *anode, *analyte;
    double peakKeV;
  } cases[] = {{"Rh", "S", 2.307}, {"Mo", "P", 2.013}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anode);
    const velrix::SourceStruct record = Tube(c.anode, 15.0);
    ASSERT_FALSE(record.lines.empty());
    velrix::SourceStruct bare = record;
    bare.lines.clear();
    std::string error;
    const physcore::Handle full = InitSource(record, &error), cont = InitSource(bare, &error);
    ASSERT_NE(full, 0) << error;
    ASSERT_NE(cont, 0) << error;
    const double lines = Pure(full, c.analyte, c.peakKeV) - Pure(cont, c.analyte, c.peakKeV);
    double expected = 0.0;
    for (unsigned i = 0; i < record.lines.size(); ++i)
      expected += Mono(record.lines[i].energy, LinePhotons(record, i), c.analyte, c.peakKeV);
    EXPECT_GT(expected, 0.0);
    EXPECT_NEAR(lines, expected, 1e-9 * expected);
    // The lines give a large share of the excitation (at 15 kV most of it
    // under the Rh tube).
    EXPECT_GT(lines, 0.5 * Pure(cont, c.analyte, c.peakKeV));
    physcore::FreeSource(full);
    physcore::FreeSource(cont);
  }
}

TEST_F(FPSource, ALineSourceHoldsItsLinesOwnIntensities) {
  // The line source generator's record: lines only.
  velrix::SourceStruct record;
  record.continuum.clear();
  record.lines = {{5.899, 1.0}, {6.490, 0.13}};
  record.voltage = 10.0;
  std::string error;
  const physcore::Handle source = InitSource(record, &error);
  ASSERT_NE(source, 0) << error;
  const double expected = Mono(5.899, 1.0, "Ti", 4.51) + Mono(6.490, 0.13, "Ti", 4.51);
  EXPECT_NEAR(Pure(source, "Ti", 4.51), expected, 1e-12 * expected);
  physcore::FreeSource(source);
}

}  // namespace
