/*
 * Tests the drift table, which turns an energy in keV into a correction factor by drawing lines
 * through entries of energy, area and correction. The entries come from spectra in two steps that
 * depend on their order: SetDriftAreas records the reference count rate of the fitted peaks, and
 * SetDriftCorrs later sets the corrections to the new rates over that reference. Other tests
 * insert single entries, mark the table's energies as peaks in a spectrum, and store the table in
 * an archive or the registry, where damaged data must leave it without entries.
 */
#include "harvest/quickdrift.h"

#include <gtest/gtest.h>

#include "harvest_test_support.h"
#include "velrixeds/spectrum.h"

namespace {

QuickDriftStruct Table(std::initializer_list<DriftStruct> entries) {
  QuickDriftStruct q;
  q.drifts = entries;
  return q;
}

struct DriftCase {
  const char* what;
  std::vector<DriftStruct> table;
  double energyKeV;
  double expected;
};

class GetDriftTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(GetDriftTest, InterpolatesAndExtrapolates) {
  const DriftCase& c = GetParam();
  QuickDriftStruct q;
  q.drifts = c.table;
  EXPECT_NEAR(q.GetDrift(c.energyKeV), c.expected, 1e-12) << c.what;
}

// Entries hold energy, area and correction. This line rises by 0.04 per keV and continues past
// both ends of the table: 12.5 keV gives 1.2 + 2.5 x 0.04 = 1.3, and 2.5 keV gives 0.9.
const std::vector<DriftStruct> kRising = {{5.0, 0.0, 1.0}, {10.0, 0.0, 1.2}};
// At 0 keV the line of 0.16 per keV would reach 0.2 - 0.8 = -0.6, so the result is held at 0.
const std::vector<DriftStruct> kSteep = {{5.0, 0.0, 0.2}, {10.0, 0.0, 1.0}};
const std::vector<DriftStruct> kThree = {{2.0, 0.0, 0.9}, {6.0, 0.0, 1.1}, {10.0, 0.0, 1.0}};
const std::vector<DriftStruct> kOne = {{8.0, 0.0, 0.7}};
// Equal energies have no slope between them. A division by their distance of zero must not happen,
// and the first entry's correction is expected.
const std::vector<DriftStruct> kSameEnergy = {{5.0, 0.0, 1.0}, {5.0, 0.0, 1.2}};

INSTANTIATE_TEST_SUITE_P(
    Tables, GetDriftTest,
    ::testing::Values(DriftCase{"no entries", {}, 7.0, 1.0},
                      DriftCase{"one entry below", kOne, 0.0, 0.7},
                      DriftCase{"one entry above", kOne, 100.0, 0.7},
                      DriftCase{"inside", kRising, 7.5, 1.1},
                      DriftCase{"at the first entry", kRising, 5.0, 1.0},
                      DriftCase{"at the last entry", kRising, 10.0, 1.2},
                      DriftCase{"above the table", kRising, 12.5, 1.3},
                      DriftCase{"below the table", kRising, 2.5, 0.9},
                      DriftCase{"line below zero is clamped", kSteep, 0.0, 0.0},
                      DriftCase{"second interval", kThree, 8.0, 1.05},
                      DriftCase{"first interval", kThree, 4.0, 1.0},
                      DriftCase{"entries of one energy give no line", kSameEnergy, 5.0, 1.0}));

TEST(QuickDrift, SetCorrectionKeepsAscendingEnergyAndClearsDate) {
  QuickDriftStruct q = Table({{5.0, 0.0, 1.0}, {10.0, 0.0, 1.0}});
  q.date = 1700000000;
  // The return value is the index of the new entry. Going in after an equal energy keeps earlier
  // entries in front, so the areas 3.0 and 4.0 checked below stand in the order they were set.
  EXPECT_EQ(q.SetCorrection({8.0, 3.0, 1.1}), 1);
  EXPECT_EQ(q.date, 0);
  EXPECT_EQ(q.SetCorrection({8.0, 4.0, 1.2}), 2);  // after the equal energy
  EXPECT_EQ(q.SetCorrection({1.0, 0.0, 1.0}), 0);
  EXPECT_EQ(q.SetCorrection({11.0, 0.0, 1.0}), 5);
  std::vector<double> energies;
  for (const DriftStruct& d : q.drifts) energies.push_back(d.energy);
  EXPECT_EQ(energies, (std::vector<double>{1, 5, 8, 8, 10, 11}));
  EXPECT_EQ(q.drifts[2].area, 3.0);
  EXPECT_EQ(q.drifts[3].area, 4.0);
}

// A spectrum with two fitted Gaussian peaks of known area.
velrixeds::Spectrum FittedSpectrum(double liveTime, double heightScale) {
  velrixeds::Spectrum s;
  // No counts are filled in, so the peak areas can come only from the marks themselves. The height
  // grows with the energy, which gives the two peaks different areas, and 2048 channels of 10 eV
  // span 20.48 keV, well past both.
  s.SetNPts(2048);
  s.gain = 10.0;
  s.liveTime = liveTime;
  for (double e : {5.9, 8.05}) {
    velrixeds::MarkedPk pk;
    pk.energy = e;
    pk.height = 1000.0 * heightScale * e;
    pk.width = 0.15;
    pk.fitLow = e - 0.3;
    pk.fitHigh = e + 0.3;
    s.markedPks.AddPk(pk);
  }
  s.markedPks.profile = velrixeds::Gaussian;
  return s;
}

TEST(QuickDrift, AreasThenCorrectionsFromTheCountRates) {
  const velrixeds::Spectrum reference = FittedSpectrum(100.0, 1.0);
  QuickDriftStruct q;
  q.drifts = {{1.0, 5.0, 0.5}};  // replaced
  q.SetDriftAreas(reference);
  ASSERT_EQ(q.drifts.size(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(q.drifts[i].energy, reference.markedPks.GetPk(i).energy);
    EXPECT_GT(q.drifts[i].area, 0.0);
    EXPECT_DOUBLE_EQ(q.drifts[i].area, reference.markedPks.GetPkArea(i) / 100.0);
    EXPECT_EQ(q.drifts[i].correction, 1.0);
  }

  // The same peaks in half the live time: the count rate has doubled. With
  // heights at 90%, the rate is 1.8 times the reference.
  QuickDriftStruct half = q;
  half.SetDriftCorrs(FittedSpectrum(50.0, 1.0));
  EXPECT_NEAR(half.drifts[0].correction, 2.0, 1e-12);
  EXPECT_NEAR(half.drifts[1].correction, 2.0, 1e-12);
  QuickDriftStruct weaker = q;
  weaker.SetDriftCorrs(FittedSpectrum(50.0, 0.9));
  EXPECT_NEAR(weaker.drifts[0].correction, 1.8, 1e-12);
}

TEST(QuickDrift, CorrectionsOfEntriesWithoutReferenceOrPeaks) {
  QuickDriftStruct q = Table({{5.9, 0.0, 0.8}, {8.05, 10.0, 0.9}});
  QuickDriftStruct untouched = q;
  velrixeds::Spectrum none;
  none.liveTime = 10.0;
  untouched.SetDriftCorrs(none);
  EXPECT_EQ(untouched, q);

  q.SetDriftCorrs(FittedSpectrum(10.0, 1.0));
  EXPECT_EQ(q.drifts[0].correction, 1.0);  // no reference area
  EXPECT_NE(q.drifts[1].correction, 0.9);
}

TEST(QuickDrift, AreasOfASpectrumWithoutLiveTimeAreNoReference) {
  // With a live time of 0 no rate can be formed. The area becomes 0, which SetDriftCorrs takes as
  // a missing reference and answers with a correction of 1.0.
  QuickDriftStruct q;
  q.SetDriftAreas(FittedSpectrum(0.0, 1.0));
  ASSERT_EQ(q.drifts.size(), 2u);
  EXPECT_EQ(q.drifts[0].area, 0.0);
  EXPECT_EQ(q.drifts[1].area, 0.0);
}

TEST(QuickDrift, AssignDriftMarksOnePeakPerEntry) {
  velrixeds::Spectrum s = FittedSpectrum(10.0, 1.0);
  velrixeds::MarkedPk extra;
  extra.energy = 3.3;
  s.markedPks.AddPk(extra);
  const QuickDriftStruct q = Table({{1.74, 0.0, 1.0}, {6.4, 0.0, 1.0}, {17.48, 0.0, 1.0}});
  // The three marks present before are replaced by the table's three energies, so the count alone
  // proves nothing and the energies are checked one by one.
  q.AssignDrift(s);
  ASSERT_EQ(s.markedPks.GetNumPks(), 3u);
  EXPECT_DOUBLE_EQ(s.markedPks.GetPk(0).energy, 1.74);
  EXPECT_DOUBLE_EQ(s.markedPks.GetPk(1).energy, 6.4);  // not moved to a maximum
  EXPECT_DOUBLE_EQ(s.markedPks.GetPk(2).energy, 17.48);
}

TEST(QuickDrift, ArchiveLayoutAndRoundTrip) {
  QuickDriftStruct q = Table({{5.9, 120.5, 1.01}, {8.05, 88.25, 0.97}});
  q.date = 1709640000;
  // Version, date and count take 4 bytes each and an entry 24, so two entries make 60 bytes.
  const std::vector<uint8_t> expected =
      Bytes().i32(1).u32(1709640000).i32(2).f64(5.9).f64(120.5).f64(1.01).f64(8.05).f64(88.25).f64(0.97).bytes;
  EXPECT_EQ(StoreBytes(q), expected);

  QuickDriftStruct loaded = Table({{1, 1, 1}});
  platform::Archive in(expected);
  loaded.Serialize(in);
  EXPECT_EQ(loaded, q);
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(QuickDrift, DamagedArchivesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    platform::ArchiveError::Cause cause;
  } cases[] = {
      {"version 2", Bytes().i32(2).u32(0).i32(0).bytes, platform::ArchiveError::badSchema},
      {"count beyond the data", Bytes().i32(1).u32(0).i32(1000000).f64(1).bytes, platform::ArchiveError::endOfFile},
      {"negative count", Bytes().i32(1).u32(0).i32(-1).bytes, platform::ArchiveError::endOfFile},
      {"entry cut short", Bytes().i32(1).u32(0).i32(1).f64(1).f64(2).bytes, platform::ArchiveError::endOfFile},
  };
  for (const Case& c : cases) {
    // The table starts with an entry because a refused archive must leave it empty, not with old
    // or half-read entries. A negative count and one too large for the data both end as endOfFile.
    QuickDriftStruct q = Table({{5, 1, 1}});
    platform::Archive in(c.bytes);
    try {
      q.Serialize(in);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), c.cause) << c.what;
      if (c.cause == platform::ArchiveError::badSchema) {
        EXPECT_EQ(e.name(), "QuickDriftStructSerialize");
      }
    }
    EXPECT_TRUE(q.drifts.empty()) << c.what;
  }
}

using QuickDriftRegistry = HarvestTest;

TEST_F(QuickDriftRegistry, RoundTripAndDamagedValues) {
  platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser, appKey_ + "\\Drift");
  QuickDriftStruct q = Table({{5.9, 120.5, 1.01}, {8.05, 88.25, 0.97}});
  q.date = 1709640000;
  q.WriteRegistry(key);
  auto stored = key.GetBinary("Drift Corrections");
  ASSERT_TRUE(stored);
  // The registry value holds bare entries of 24 bytes, without version or count, so its length
  // alone tells how many there are.
  EXPECT_EQ(*stored, Bytes().f64(5.9).f64(120.5).f64(1.01).f64(8.05).f64(88.25).f64(0.97).bytes);
  EXPECT_EQ(key.GetDWord("Drift Date"), 1709640000u);

  QuickDriftStruct back;
  back.ReadRegistry(key);
  EXPECT_EQ(back, q);

  // 50 bytes are two entries and 2 bytes over: the whole value is dropped rather than its first 48
  // bytes used, while the date is still read.
  std::vector<uint8_t> odd(50, 1);
  key.SetBinary("Drift Corrections", odd);
  back = q;
  back.ReadRegistry(key);
  EXPECT_TRUE(back.drifts.empty());
  EXPECT_EQ(back.date, 1709640000);

  key.DeleteValue("Drift Corrections");
  key.DeleteValue("Drift Date");
  back = q;
  back.ReadRegistry(key);
  EXPECT_TRUE(back.drifts.empty());
  EXPECT_EQ(back.date, 0);

  QuickDriftStruct empty;
  empty.WriteRegistry(key);
  back = q;
  back.ReadRegistry(key);
  EXPECT_TRUE(back.drifts.empty());
}

}  // namespace
