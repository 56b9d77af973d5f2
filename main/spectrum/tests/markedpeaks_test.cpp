// Marked peaks: list order, areas and widths, the archive versions from
// hand-built bytes and the registry records.
#include <gtest/gtest.h>

#include <cstring>

#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "fixtures.h"
#include "velrixeds/markedpeaks.h"

using namespace velrixeds;
using platform::Archive;
using platform::ArchiveError;
using fixtures::Bytes;

namespace {


// Builds marked peaks by hand and checks the list, its archive form and its registry form. Peak
// gives a minimal peak, FullPeak one with many distinct values for the round trips. The archive
// tests compare written bytes with FullPeakBytes or read older layouts put together with Bytes.
// The registry tests work on a key of their own and also store raw records, to reach layouts that
// WriteINI does not produce. Several reading tests start from a filled list, which shows whether a
// read replaces it or leaves it alone.
MarkedPk Peak(double e, double h = 100.0) {
  MarkedPk p;
  p.energy = e;
  p.height = h;
  return p;
}

TEST(MarkedPk, AreasAndWidthsUseTheStoredFactors) {
  MarkedPk p = Peak(6.4, 100.0);
  p.width = 0.05;
  // Height times width is 5 here, so each area is 5 times the factor of its shape: pi for the
  // Lorentzian gives 15.708, and 2 for the intermediate one gives 10. The type 9 does not exist
  // and must behave like NoProfile.
  struct { int type; double area, fwhm; } table[] = {
      {Lorentzian, 15.707963267948966, 0.1},
      {Gaussian, 8.862269255, 0.0832554611},
      {ModifiedLorentzian, 7.853981635, 0.06435942525},
      {IntermediateLorentzian, 10.0, 0.07664209365},
      {NoProfile, 0.0, 0.0},
      {9, 0.0, 0.0},
  };
  for (auto& row : table) {
    // The tolerance is narrower than the rounding of the stored factors. The exact Gaussian area
    // differs from the expected 8.862269255 by about 5e-10, so replacing a factor by a more
    // precise one fails here.
    EXPECT_NEAR(p.GetArea(row.type), row.area, 1e-12) << row.type;
    EXPECT_NEAR(p.GetFWHM(row.type), row.fwhm, 1e-12) << row.type;
    // At the mapped peak energy every shape gives the height.
    EXPECT_DOUBLE_EQ(p.ComputeI(row.type, 6.4), row.type <= 3 ? 100.0 : 0.0);
  }
  // The energy mapping: shift + E * scale is what meets E0.
  p.energyShift = 0.1;
  p.energyScale = 2.0;
  // The mapping gives 0.1 + 3.15 * 2 = 6.4, the energy of the peak, so the full height is
  // expected.
  EXPECT_DOUBLE_EQ(p.ComputeI(Gaussian, 3.15), 100.0);
}

// Values 2e-7 apart are equal and values 6e-7 apart are not. The pair 1.9999999999 and 2.0 lies on
// both sides of a whole number and must still be equal, which cutting off digits would not give.
TEST(IsEqual, ComparesToHalfAMillionthWithoutABoundary) {
  struct Case {
    double a, b;
    bool equal;
  } cases[] = {
      {0.1234567, 0.1234569, true},  {-0.0000001, 0.0, true},     {1.9999999999, 2.0, true},
      {0.123457, 0.123456, false},   {2.0000001, 2.0000009, false}, {45.3, 45.3000006, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(MarkedPksStruct, KeepsEnergyOrderAndRefusesEqualEnergies) {
  MarkedPksStruct list;
  // Added out of order on purpose; the list has to end up as 1.74, 6.40, 8.04, 17.48, and the
  // indexes used below refer to that order.
  for (double e : {8.04, 1.74, 6.40, 17.48}) EXPECT_TRUE(list.AddPk(Peak(e)));
  EXPECT_FALSE(list.AddPk(Peak(6.40, 5.0)));
  ASSERT_EQ(list.GetNumPks(), 4u);
  // The height is still 100, so the refused peak of height 5 did not overwrite the one already
  // there.
  EXPECT_EQ(list.GetPk(1).height, 100.0);
  for (unsigned i = 1; i < list.GetNumPks(); ++i) EXPECT_LT(list.GetPk(i - 1).energy, list.GetPk(i).energy);

  EXPECT_EQ(list.FindNearestPk(7.22), 1);  // 6.40 and 8.04 are 0.82 away: the lower index
  // An energy beyond the last peak gives the last index; there is no limit on the distance.
  EXPECT_EQ(list.FindNearestPk(100.0), 3);
  list.GetPk(2).elementSymbol = "Cu";
  // The search by symbol looks only at peaks of that element. The peak at 1.74 is nearer to 1.0,
  // but index 2 is the only one marked Cu. If no peak has the symbol, the result is -1.
  EXPECT_EQ(list.FindNearestPk("Cu", 1.0), 2);
  EXPECT_EQ(list.FindNearestPk("Zn", 1.0), -1);
  EXPECT_EQ(MarkedPksStruct().FindNearestPk(1.0), -1);

  EXPECT_FALSE(list.IsFitted());
  // A fit range on a single peak is enough for the whole list to count as fitted.
  list.GetPk(0).fitLow = 1.0;
  list.GetPk(0).fitHigh = 2.0;
  EXPECT_TRUE(list.IsFitted());
  list.ClearFits();
  EXPECT_FALSE(list.IsFitted());
}

TEST(MarkedPksStruct, TotalIntensitySumsThePeaksFittedTogether) {
  MarkedPksStruct list;
  list.profile = Gaussian;
  for (double e : {6.40, 7.06, 8.04, 8.9}) list.AddPk(Peak(e));
  for (unsigned i : {0u, 1u}) {
    list.GetPk(i).fitLow = 5.0;
    list.GetPk(i).fitHigh = 8.0000001;  // equal to 8.0000004 after truncation
  }
  // The upper limits of the two peaks differ by 3e-7, which is below the half millionth that
  // IsEqual allows, so both still belong to one fit.
  list.GetPk(1).fitHigh = 8.0000004;
  const double e = 6.7;
  // Only peaks with the same fit range are added up, so peaks 2 and 3 stay out of this sum
  // although they are in the same list.
  EXPECT_DOUBLE_EQ(list.GetPkTotalI(0, e), list.GetPkI(0, e) + list.GetPkI(1, e));
  // Never-fitted peaks (fit range 0/0) form one group.
  EXPECT_DOUBLE_EQ(list.GetPkTotalI(2, e), list.GetPkI(2, e) + list.GetPkI(3, e));
}

TEST(MarkedPksStruct, MatchesAreRemovedPerElement) {
  MarkedPksStruct list;
  MarkedPk p = Peak(6.4);
  p.matches = {MatchedPk{"Fe"}, MatchedPk{"Mn"}, MatchedPk{"Fe"}};
  list.AddPk(p);
  EXPECT_EQ(list.GetPk(0).GetMatch("Mn"), 1);
  list.RemoveElement("Fe");
  ASSERT_EQ(list.GetPk(0).matches.size(), 2u);  // only the first Fe match goes
  // The list is now Mn, Fe: the second Fe match moved up and is still there. A caller who wants
  // every match of an element gone has to allow for that.
  EXPECT_EQ(list.GetPk(0).matches[0].symbol, "Mn");
  list.RemoveAllElements();
  EXPECT_TRUE(list.GetPk(0).matches.empty());
}

// --- Archive ---------------------------------------------------------------

MarkedPk FullPeak() {
  MarkedPk p;
  // Each double gets its own value, from 1.5 for the energy up to 10.0 for the companion ratio in
  // steps of 0.5. Two fields exchanged in a layout would therefore show up in the comparison.
  double v = 1.0;
  for (double* f : {&p.energy, &p.height, &p.bckIntercept, &p.bckSlope, &p.width, &p.energyError,
                    &p.heightError, &p.interceptError, &p.slopeError, &p.widthError, &p.fitLow, &p.fitHigh,
                    &p.energyShift, &p.energyScale, &p.shiftError, &p.scaleError, &p.companionShift,
                    &p.companionRatio})
    *f = (v += 0.5);
  p.companionLabel = "Kb";
  p.companionNote = "escape";
  p.matches = {MatchedPk{"Fe", 0, 0, 1.0, 1, 6.4, true}};
  return p;
}

// The bytes of a list of one FullPeak with the profile: version 5, or 6
// with the int of the background it stands on after the version 5 fields.
std::vector<uint8_t> FullPeakBytes(const MarkedPk& p, int profile) {
  Bytes expect;
  // The list begins with its version 2, the number of peaks and the profile. The peak follows with
  // its own version and its number of matches, which stands before the doubles although the
  // matches themselves come last.
  expect.i(2).i(1).i(profile).i(p.onBackground ? 6 : 5).i(1);
  expect.ds({p.energy, p.height, p.bckIntercept, p.bckSlope, p.width, p.energyError, p.heightError,
             p.interceptError, p.slopeError, p.widthError, p.fitLow, p.fitHigh, p.energyShift, p.energyScale,
             p.shiftError, p.scaleError});
  expect.s("Kb").d(p.companionShift).d(p.companionRatio).s("escape");
  if (p.onBackground) expect.i(1);
  expect.i(2).s("Fe").i(0).i(0).d(1.0).i(1).d(6.4).i(1);
  return expect.b;
}

TEST(MarkedPkArchive, Version5LayoutAndRoundTrip) {
  MarkedPksStruct list;
  list.profile = IntermediateLorentzian;
  list.AddPk(FullPeak());
  Archive out;
  list.Serialize(out);
  // The bytes are compared as well as the round trip, because a writer and a reader with the same
  // mistake would still agree with each other.
  EXPECT_EQ(out.Buffer(), FullPeakBytes(list.GetPk(0), IntermediateLorentzian));

  Archive in(out.Buffer(), "peaks");
  MarkedPksStruct back;
  back.Serialize(in);
  EXPECT_EQ(back, list);
}

// A peak fitted on the spectrum's background is written as version 6: the
// version 5 fields, then 1 for the background it stands on.
TEST(MarkedPkArchive, PeakOnTheBackgroundIsVersion6) {
  MarkedPksStruct list;
  list.profile = Gaussian;
  MarkedPk full = FullPeak();
  full.onBackground = true;
  list.AddPk(full);
  Archive out;
  list.Serialize(out);
  // The version depends on the peak: one with onBackground set is written as 6, one without it
  // stays at 5, as the test above shows.
  EXPECT_EQ(out.Buffer(), FullPeakBytes(list.GetPk(0), Gaussian));

  Archive in(out.Buffer(), "peaks");
  MarkedPksStruct back;
  back.Serialize(in);
  EXPECT_EQ(back, list);
  EXPECT_TRUE(back.GetPk(0).onBackground);
}

TEST(MarkedPkArchive, OlderVersionsFillDefaults) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    double energy, height, slope, width, scale, shift;
  };
  // Each row holds the fields of its version in file order. Version 1 has the height first and no
  // width, so the default of 0.1 is expected; version 2 has no slope and also no error for it,
  // hence ten doubles against twelve in version 3.
  const Row rows[] = {
      {"v1 height before energy", Bytes().i(1).i(0).d(250.0).d(6.4).b, 6.4, 250.0, 0.0, 0.1, 1.0, 0.0},
      {"v2 without slope", Bytes().i(2).i(0).ds({6.4, 250, 3, 0.07, 0, 0, 0, 0, 5, 8}).b, 6.4, 250.0, 0.0, 0.07, 1.0, 0.0},
      {"v3 with slope", Bytes().i(3).i(0).ds({6.4, 250, 3, -0.5, 0.07, 0, 0, 0, 0, 0, 5, 8}).b, 6.4, 250.0, -0.5, 0.07, 1.0, 0.0},
      {"v4 with mapping", Bytes().i(4).i(0).ds({6.4, 250, 3, -0.5, 0.07, 0, 0, 0, 0, 0, 5, 8, 0.01, 1.001, 0, 0}).b,
       6.4, 250.0, -0.5, 0.07, 1.001, 0.01},
  };
  for (const Row& row : rows) {
    Archive ar(row.bytes, "peak");
    MarkedPk p;
    p.lineName = "Ka1";  // never archived: reading clears it
    p.Serialize(ar);
    // Nothing may be left over: a reader that took too few fields for a version would misplace
    // whatever follows the peak in a longer archive.
    EXPECT_EQ(ar.Remaining(), 0u) << row.what;
    EXPECT_EQ(p.energy, row.energy) << row.what;
    EXPECT_EQ(p.height, row.height) << row.what;
    EXPECT_EQ(p.bckSlope, row.slope) << row.what;
    EXPECT_EQ(p.width, row.width) << row.what;
    EXPECT_EQ(p.energyScale, row.scale) << row.what;
    EXPECT_EQ(p.energyShift, row.shift) << row.what;
    EXPECT_EQ(p.companionShift, 0.0) << row.what;
    EXPECT_TRUE(p.lineName.empty()) << row.what;
  }
  // A version-1 list has no profile: it reads as Gaussian.
  Archive v1(Bytes().i(1).i(1).i(1).i(0).d(10).d(2).b, "list");
  MarkedPksStruct list;
  // Set to another profile first, so that Gaussian afterwards must come from the reading and not
  // from the state before it.
  list.profile = Lorentzian;
  list.Serialize(v1);
  EXPECT_EQ(list.profile, Gaussian);
  ASSERT_EQ(list.GetNumPks(), 1u);
  EXPECT_EQ(list.GetPk(0).energy, 2.0);
}

TEST(MarkedPkArchive, BadVersionsAndDamagedCountsFailWithoutChangingTheList) {
  // The rows damage the list version, the peak version, the number of peaks and the number of
  // matches. A count of 0x7FFFFFFF or -4 has to end as endOfFile, and the name in the error tells
  // whether the list or a peak was being read.
  struct Row {
    std::vector<uint8_t> bytes;
    ArchiveError::Cause cause;
    const char* name;
  } rows[] = {
      {Bytes().i(3).i(0).i(1).b, ArchiveError::badIndex, "MarkedPkStructSerialize"},
      {Bytes().i(2).i(1).i(1).i(7).i(0).ds({0, 0, 0}).b, ArchiveError::badIndex, "MarkedPkSerialize"},
      {Bytes().i(2).i(0x7FFFFFFF).i(1).b, ArchiveError::endOfFile, "MarkedPkStructSerialize"},
      {Bytes().i(2).i(1).i(1).i(5).i(-4).ds({0, 0, 0}).b, ArchiveError::endOfFile, "MarkedPkSerialize"},
  };
  for (auto& row : rows) {
    MarkedPksStruct list;
    list.AddPk(Peak(1.0));
    Archive ar(row.bytes, "damaged");
    try {
      list.Serialize(ar);
      ADD_FAILURE() << row.name;
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.cause(), row.cause) << row.name;
      EXPECT_EQ(e.name(), row.name);
    }
    // The peak put in beforehand is still the only one, so a failed read does not leave a partly
    // filled list behind.
    EXPECT_EQ(list.GetNumPks(), 1u);
  }
  // A truncated archive also leaves the list alone.
  MarkedPksStruct list;
  list.AddPk(Peak(1.0));
  Archive out;
  MarkedPksStruct two;
  two.AddPk(FullPeak());
  two.AddPk(Peak(20.0));
  two.Serialize(out);
  std::vector<uint8_t> cut = out.Buffer();
  // Cutting three bytes damages only the end of the second peak. The first one is still complete
  // in the archive, yet it must not reach the list either.
  cut.resize(cut.size() - 3);
  Archive in(cut, "cut");
  EXPECT_THROW(list.Serialize(in), ArchiveError);
  EXPECT_EQ(list.GetNumPks(), 1u);
}

// --- Registry --------------------------------------------------------------

class MarkedPkRegistry : public fixtures::RegistryTest {
 protected:
  // Makes a raw record with its own size in the first four bytes, the energy at offset 8 and the
  // width at offset 40, the fifth double. All other bytes are zero, including the energy scale
  // where the record is long enough to have one. The size must be at least 48 for these writes.
  std::vector<uint8_t> Record(int32_t size, double energy) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    std::memcpy(r.data(), &size, 4);
    std::memcpy(r.data() + 8, &energy, 8);
    const double width = 0.2;
    std::memcpy(r.data() + 8 + 4 * 8, &width, 8);
    return r;
  }
};

TEST_F(MarkedPkRegistry, WritesSizedRecordsAndReadsThemBack) {
  MarkedPksStruct list;
  list.profile = NoProfile;
  MarkedPk a = FullPeak();
  a.lineName = "K\xc3\xa9";  // UTF-8 in memory, one byte on disk
  a.elementSymbol = "Fe";
  a.matches.clear();  // not stored in the registry
  list.AddPk(a);
  list.AddPk(Peak(20.0));
  list.WriteINI(key);

  size_t size = 0;
  ASSERT_TRUE(GetKeyBinarySize(key, "Marked Peaks 2", size));
  // Two peaks at 768 bytes each. The number of peaks is not stored and follows from the length of
  // the value.
  EXPECT_EQ(size, 1536u);
  std::vector<uint8_t> raw(size);
  ASSERT_TRUE(GetKeyBinary(key, "Marked Peaks 2", raw.data(), size));
  // The second number starts at -1, so that the expected 0 must really come from the record.
  int32_t first = 0, reserved = -1;
  std::memcpy(&first, raw.data(), 4);
  std::memcpy(&reserved, raw.data() + 4, 4);
  EXPECT_EQ(first, 768);
  EXPECT_EQ(reserved, 0);
  // The line name begins at offset 664. Building the string stops at the first zero byte, so this
  // also checks that the text is terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + 664)), "K\xe9");

  MarkedPksStruct back;
  back.ReadINI(key);
  EXPECT_EQ(back, list);  // profile 4 is kept
}

// Texts that are too long are shortened without an error: a label of 400 characters keeps 255 and
// a symbol of six keeps three.
TEST_F(MarkedPkRegistry, LongTextsAreCutToTheirFields) {
  MarkedPksStruct list;
  MarkedPk p = Peak(3.0);
  p.companionLabel = std::string(400, 'a');
  p.elementSymbol = "Abcdef";
  list.AddPk(p);
  list.WriteINI(key);
  MarkedPksStruct back;
  back.ReadINI(key);
  ASSERT_EQ(back.GetNumPks(), 1u);
  EXPECT_EQ(back.GetPk(0).companionLabel, std::string(255, 'a'));
  EXPECT_EQ(back.GetPk(0).elementSymbol, "Abc");
}

TEST_F(MarkedPkRegistry, RecordKindsAndMalformedValues) {
  struct Row {
    const char* what;
    std::vector<uint8_t> value;
    size_t peaks;
    double firstEnergy, firstScale;  // the fixtures store a scale of 0 where the kind has one
  };
  auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The first record in this value is complete, but 1000 is not a multiple of 768. The value has
  // to be refused as a whole, with no peak taken from it.
  std::vector<uint8_t> thousand = Record(768, 1.0);
  thousand.resize(1000);
  const Row rows[] = {
      {"two 768-byte records", concat(Record(768, 1.0), Record(768, 2.0)), 2, 1.0, 0.0},
      {"1000 bytes starting with 768", thousand, 0, 0, 0},
      {"104-byte records", concat(Record(104, 1.0), Record(104, 2.0)), 2, 1.0, 1.0},
      {"664-byte record", Record(664, 2.0), 1, 2.0, 0.0},
      {"unknown kind", Record(200, 1.0), 0, 0, 0},
  };
  // A legacy value is present throughout: a malformed new value must not fall back to it.
  std::vector<uint8_t> legacy(96, 0);
  WriteKeyBinary(key, "Marked Peaks", legacy.data(), legacy.size());
  for (const Row& row : rows) {
    WriteKeyBinary(key, "Marked Peaks 2", row.value.data(), row.value.size());
    MarkedPksStruct list;
    // The peak at 9.0 must disappear in every row: a malformed value empties the list, unlike a
    // damaged archive, which leaves it alone.
    list.AddPk(Peak(9.0));
    list.ReadINI(key);
    ASSERT_EQ(list.GetNumPks(), row.peaks) << row.what;
    if (!row.peaks) continue;
    EXPECT_EQ(list.GetPk(0).energy, row.firstEnergy) << row.what;
    // The width sits at the same offset in each accepted kind of record, so one check serves them
    // all.
    EXPECT_EQ(list.GetPk(0).width, 0.2) << row.what;
    EXPECT_EQ(list.GetPk(0).energyScale, row.firstScale) << row.what;
  }
}

TEST_F(MarkedPkRegistry, LegacyRecordsAndProfileClamp) {
  // Two old records of 96 bytes. They have no size in front, so the energy is the first double of
  // each record, and the scale they lack is expected to read as 1.
  std::vector<uint8_t> legacy(192, 0);
  const double e1 = 1.5, e2 = 2.5;
  std::memcpy(legacy.data(), &e1, 8);
  std::memcpy(legacy.data() + 96, &e2, 8);
  WriteKeyBinary(key, "Marked Peaks", legacy.data(), legacy.size());
  // A profile number beyond the known ones is brought down to the last of them, NoProfile.
  WriteKeyInt(key, "Profile", 9);
  MarkedPksStruct list;
  list.ReadINI(key);
  ASSERT_EQ(list.GetNumPks(), 2u);
  EXPECT_EQ(list.GetPk(1).energy, 2.5);
  EXPECT_EQ(list.GetPk(1).energyScale, 1.0);
  EXPECT_EQ(list.profile, NoProfile);

  // An empty list writes a value of length 0.
  MarkedPksStruct().WriteINI(key);
  // Starts at 99 so that the 0 below must have been set by the call. The value has to exist with
  // no content, which is different from a value that is missing.
  size_t size = 99;
  ASSERT_TRUE(GetKeyBinarySize(key, "Marked Peaks 2", size));
  EXPECT_EQ(size, 0u);
}

// Only the colour is in the key at first, so after reading, the other settings must equal those of
// a new object. The second half writes the changed settings and reads them into a fresh object, so
// the result cannot come from memory.
TEST_F(MarkedPkRegistry, SettingsKeepValuesThatAreMissing) {
  MarkedPkSettings s;
  s.lineColour = 0x00FF00;
  WriteKeyInt(key, "Line Colour", 0x00FF00);
  MarkedPkSettings back;
  back.ReadINI(key);
  EXPECT_EQ(back, s);
  back.findNearest = false;
  back.WriteINI(key);
  MarkedPkSettings again;
  again.ReadINI(key);
  EXPECT_FALSE(again.findNearest);
}

}  // namespace
