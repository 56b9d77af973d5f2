/*
 * Checks calibrated analytes, standards, calibrations and samples through their archive, registry
 * and clipboard forms, their column operations and their reset rules. Most tests build on
 * ThreeAnalytes, whose values encode their own column, so a column that went astray shows up as a
 * wrong number. TagFP and FPTags do the same for the reduction: tag the entries, run an operation,
 * then read the order back. Archive tests compose the expected bytes by hand, which fixes the
 * stored layout and not just the round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calfixtures.h"
#include "kolmmfc/reghelpers.h"
#include "material/alphareduction.h"
#include "material/clipboard.h"
#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "reduction_fixtures.h"
#include "testsupport.h"

using namespace material;
using calfixtures::CalAnalyte;
using calfixtures::TestCal;
using calfixtures::TestSample;
using platform::ArchiveError;
using reduction_fixtures::ArchiveFailure;
using reduction_fixtures::Bytes;

namespace {

// Values differ from the defaults, such as 55.5 against a maximum of 100 and 0.97 against a drift
// correction of 1, so a field lost while storing or loading makes the comparison fail.
BaseAnalyteCal FullAnalyte() {
  BaseAnalyteCal a = CalAnalyte("Fe", 6.40, 0.3, "Tube 40 kV");
  a.stoichiometry = "Fe2O3";
  a.maxConc = 55.5;
  a.minConc = 1.25;
  a.concType = ConcPpm;
  a.driftCorrection = 0.97;
  a.driftDate = 1700000000;
  return a;
}

// The Analyte block of FullAnalyte.
Bytes& AnalyteBlock(Bytes& b) { return b.i(1).s("Fe2O3").s("Fe").s("Fe"); }

// A calibration of three analytes Fe, Ni, Cu with two standards.
TestCal ThreeAnalytes() {
  TestCal cal;
  cal.name = "Steel";
  for (const char* s : {"Fe", "Ni", "Cu"}) cal.Add(CalAnalyte(s, 6.4, 0.3));
  for (int k = 0; k < 2; ++k) {
    // The analytes are already in place here, so AddStandard gives the standard three columns for
    // the loop to fill.
    const unsigned s = static_cast<unsigned>(cal.AddStandard());
    for (unsigned i = 0; i < 3; ++i) {
      // Tens or hundreds give the analyte and the last digit the standard: Ni has concentration 20
      // and intensity 200 in standard 0, but 21 and 201 in standard 1.
      cal.GetBaseCalStandard(s).SetC(i, 10.0 * (i + 1) + k, 0.1 * (i + 1));
      cal.GetBaseCalStandard(s).SetI(i, 100.0 * (i + 1) + k, 1.0 * (i + 1));
    }
  }
  return cal;
}

// Marks each FP analyte entry with its analyte's position, to follow it
// through column operations.
void TagFP(TestCal& cal) {
  // The calibration must already hold a fundamental parameters model: a null reduction can't be
  // dereferenced, and another model makes the cast throw std::bad_cast.
  auto& fp = dynamic_cast<FPReduction&>(*cal.GetReduction());
  // One coefficient counts as a calibration for HasCalibration, which is how FPTags tells a tagged
  // entry from a new one.
  for (unsigned i = 0; i < fp.GetNAnalytes(); ++i) fp.GetAnalyte(i).coeffs = {static_cast<double>(i + 1)};
}

// The tag of each FP entry in order (0 for an untagged one).
std::vector<double> FPTags(const TestCal& cal) {
  const auto& fp = dynamic_cast<const FPReduction&>(*cal.GetReduction());
  std::vector<double> tags;
  for (unsigned i = 0; i < fp.GetNAnalytes(); ++i)
    tags.push_back(fp.GetAnalyte(i).HasCalibration() ? fp.GetAnalyte(i).coeffs[0] : 0.0);
  return tags;
}

// --- Calibrated analytes ------------------------------------------------------

TEST(BaseAnalyteCal, DefaultsAndUnitMultipliers) {
  BaseAnalyteCal a = FullAnalyte();
  // Starting from changed values shows that Default overwrites them; a fresh object would pass
  // even if it did nothing.
  a.Default();
  EXPECT_EQ(a, BaseAnalyteCal());
  EXPECT_EQ(a.maxConc, 100.0);
  EXPECT_EQ(a.driftCorrection, 1.0);
  // The factors convert from weight percent: 1 % is 10,000 ppm or 10,000,000 ppb.
  const struct {
    ConcTypes type;
    double mult;
  } cases[] = {{ConcWtPercent, 1.0}, {ConcPpm, 1e4}, {ConcPpb, 1e7}};
  for (const auto& c : cases) {
    a.concType = c.type;
    EXPECT_EQ(a.GetUnitMult(), c.mult) << c.type;
  }
}

TEST(BaseAnalyteCal, ArchiveWritesTheAnalyteBlockThenVersionFive) {
  Bytes expected;
  // After the version come the instrument, the peak energy and width, the concentration type, then
  // maximum, minimum and drift correction, and the drift date last.
  AnalyteBlock(expected).i(5).s("Tube 40 kV").ds({6.40, 0.3}).i(ConcPpm).ds({55.5, 1.25, 0.97}).i(1700000000);
  EXPECT_EQ(materialtest::Store(FullAnalyte()), expected.b);
  BaseAnalyteCal back;
  materialtest::Load(expected.b, back);
  EXPECT_EQ(back, FullAnalyte());
}

// Version 1 ends after the concentration type, version 2 adds the limits, and version 3 adds drift
// correction and date, which version 4 keeps. A field the version lacks must get its default.
TEST(BaseAnalyteCal, ReadsOlderVersionsWithTheirDefaults) {
  const struct {
    int version;
    double maxConc, minConc, drift;
    int64_t date;
  } cases[] = {
      {1, 100.0, 0.0, 1.0, 0},
      {2, 55.5, 1.25, 1.0, 0},
      {3, 55.5, 1.25, 0.97, 1700000000},
      {4, 55.5, 1.25, 0.97, 1700000000},
  };
  for (const auto& c : cases) {
    Bytes b;
    // These versions hold two further numbers after the peak pair which the reader has to skip.
    // Left unread, they would shift the concentration type and whatever follows.
    AnalyteBlock(b).i(c.version).s("Tube 40 kV").ds({6.40, 0.3}).ds({-7.0, -8.0}).i(ConcPpb);
    if (c.version >= 2) b.ds({55.5, 1.25});
    if (c.version >= 3) b.d(0.97).i(1700000000);
    // The target starts with other values, such as a maximum of 55.5, so version 1 must actively
    // set 100. The date 99 likewise has to become 0 for versions 1 and 2.
    BaseAnalyteCal a = FullAnalyte();
    a.driftDate = 99;
    platform::Archive ar = b.Loading();
    a.Serialize(ar);
    EXPECT_EQ(a.instrumentName, "Tube 40 kV") << c.version;
    EXPECT_EQ(a.peakEnergy, 6.40) << c.version;
    EXPECT_EQ(a.concType, ConcPpb) << c.version;
    EXPECT_EQ(a.maxConc, c.maxConc) << c.version;
    EXPECT_EQ(a.minConc, c.minConc) << c.version;
    EXPECT_EQ(a.driftCorrection, c.drift) << c.version;
    EXPECT_EQ(a.driftDate, c.date) << c.version;
    // Nothing left over means the reader consumed exactly the fields of that version, so a
    // following object would start at the right place.
    EXPECT_EQ(ar.Remaining(), 0u) << c.version;
  }
}

TEST(BaseAnalyteCal, ArchiveClampsTheConcentrationTypeAndRefusesUnknownVersions) {
  // A type out of range goes to the nearest end: -1 becomes weight percent and 7 becomes ppb.
  for (int type : {-1, 7}) {
    Bytes b;
    AnalyteBlock(b).i(5).s("").ds({1, 1}).i(type).ds({1, 0, 1}).i(0);
    BaseAnalyteCal a;
    materialtest::Load(b.b, a);
    EXPECT_EQ(a.concType, type < 0 ? ConcWtPercent : ConcPpb);
  }
  // The neighbours of the readable versions 1 to 5 are refused with an error that names the
  // reader, instead of being read as the closest layout.
  for (int version : {0, 6}) {
    Bytes b;
    AnalyteBlock(b).i(version).s("").ds({1, 1, 1, 1}).i(0);
    platform::Archive ar = b.Loading();
    BaseAnalyteCal a;
    ArchiveError e = ArchiveFailure([&] { a.Serialize(ar); });
    EXPECT_EQ(e.cause(), ArchiveError::badIndex) << version;
    EXPECT_EQ(e.name(), "AnalyteCalSerialize") << version;
  }
}

TEST(BaseAnalyteCal, CopiesAndPastesUnderTheCalibrationAnalyteFormat) {
  BaseAnalyteCal a = FullAnalyte();
  EXPECT_EQ(GetClipboardFormatName(a.GetFormatType()), "Velrix Calibration Analyte");
  MemoryClipboard clipboard;
  ASSERT_TRUE(a.CopyBin(clipboard));
  TestCal cal;
  cal.Add(CalAnalyte("Ni"));
  // The model is made before pasting, so the paste has to extend it as well: one entry for Ni
  // becomes two once Fe is appended.
  cal.SetReduction(FundamentalParameters);
  ASSERT_TRUE(cal.CanPasteAnalyte(clipboard));
  auto pasted = cal.DoPasteAnalyte(clipboard);
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(*pasted, "Fe");
  ASSERT_EQ(cal.GetNAnalytes(), 2u);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1), a);
  EXPECT_EQ(cal.GetReduction()->GetNAnalytes(), 2u);
  // A plain analyte block is not a calibration analyte.
  MemoryClipboard plain;
  ASSERT_TRUE(Analyte("Cu", "Cu", "Cu1").CopyBin(plain));
  EXPECT_FALSE(cal.CanPasteAnalyte(plain));
}

// --- Calibrated standards -----------------------------------------------------

BaseStandardCal TwoAnalyteStandard() {
  BaseStandardCal s(2);
  s.name = "S1";
  s.thickness = 1e-4;
  s.density = 7.9;
  s.SetC(0, 70.0, 0.5);
  s.SetC(1, 30.0, 0.25);
  s.SetI(0, 1234.5, 12.0);
  s.SetI(1, 678.0, 6.5);
  return s;
}

// Version 2 stores an intensity and its error for each analyte in turn, while version 1 holds the
// intensities alone.
TEST(BaseStandardCal, ArchiveRoundTripAndVersionOne) {
  const BaseStandardCal s = TwoAnalyteStandard();
  std::vector<uint8_t> bytes = materialtest::Store(s);
  // The Standard block (4 + 3 + 4 + 24 + 32 bytes), then version 2 and two pairs.
  Bytes tail;
  tail.i(2).ds({1234.5, 12.0, 678.0, 6.5});
  // Without this check, a block shorter than the tail would put the iterator below before the
  // start of the vector.
  ASSERT_GE(bytes.size(), tail.b.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.b.size()), bytes.end()), tail.b);
  BaseStandardCal back;
  materialtest::Load(bytes, back);
  EXPECT_EQ(back, s);

  // Slicing to Standard stores the plain block alone, to which a version 1 tail is added by hand.
  std::vector<uint8_t> v1 = materialtest::Store(Standard(s));
  Bytes one;
  one.i(1).ds({1234.5, 678.0});
  v1.insert(v1.end(), one.b.begin(), one.b.end());
  // The target still holds the errors 12.0 and 6.5 from the load above, so the zeros expected
  // below show that reading version 1 clears them.
  materialtest::Load(v1, back);
  EXPECT_EQ(back.GetI(0), 1234.5);
  EXPECT_EQ(back.GetI(1), 678.0);
  EXPECT_EQ(back.GetIError(0), 0.0);
  EXPECT_EQ(back.GetIError(1), 0.0);
}

TEST(BaseStandardCal, ArchiveRefusesUnknownVersionsAndShortBlocks) {
  // The plain block is valid in both parts of the test, so the failure comes from the intensity
  // part behind it.
  const std::vector<uint8_t> standard = materialtest::Store(Standard(TwoAnalyteStandard()));
  for (int version : {0, 3}) {
    std::vector<uint8_t> bytes = standard;
    Bytes v;
    v.i(version).ds({1, 2, 3, 4});
    bytes.insert(bytes.end(), v.b.begin(), v.b.end());
    BaseStandardCal s;
    platform::Archive ar(bytes);
    ArchiveError e = ArchiveFailure([&] { s.Serialize(ar); });
    EXPECT_EQ(e.cause(), ArchiveError::badIndex) << version;
    EXPECT_EQ(e.name(), "BaseStandardCalSerialize") << version;
  }
  std::vector<uint8_t> bytes = standard;
  Bytes v;
  v.i(2).d(1.0);  // one value where two pairs belong
  bytes.insert(bytes.end(), v.b.begin(), v.b.end());
  BaseStandardCal s;
  platform::Archive ar(bytes);
  // Two analytes need four numbers in version 2. With one present, the load has to report the end
  // of the data and not fill in zeros.
  EXPECT_EQ(ArchiveFailure([&] { s.Serialize(ar); }).cause(), ArchiveError::endOfFile);
}

TEST(BaseStandardCal, ColumnOperationsMoveIntensitiesWithConcentrations) {
  Material m;
  BaseStandardCal s(3);
  // Column i gets concentration 10i, intensity 100i and error i, so one number identifies a column
  // in the expected orders below.
  for (unsigned i = 0; i < 3; ++i) s.SetC(i, 10.0 * i, 0.0), s.SetI(i, 100.0 * i, i);
  auto expectPairs = [&](std::vector<double> order, const char* step) {
    ASSERT_EQ(s.GetNAnalytes(), order.size()) << step;
    for (unsigned i = 0; i < order.size(); ++i) {
      EXPECT_EQ(s.GetC(i), 10.0 * order[i]) << step << " " << i;
      EXPECT_EQ(s.GetI(i), 100.0 * order[i]) << step << " " << i;
      EXPECT_EQ(s.GetIError(i), order[i]) << step << " " << i;
    }
  };
  // From 0, 1, 2 the move takes column 0 to the end, giving 1, 2, 0. Swapping the outer two gives
  // 0, 2, 1, and removing the middle one leaves 0, 1.
  s.MoveAnalyte(0, 2);
  expectPairs({1, 2, 0}, "move");
  s.SwapAnalytes(0, 2);
  expectPairs({0, 2, 1}, "swap");
  s.RemoveAnalyte(m, 1);
  expectPairs({0, 1}, "remove");
  s.InsertAnalyte(1);
  // The inserted column holds zeros and so looks like column 0; the former column 1 moves up to
  // position 2.
  expectPairs({0, 0, 1}, "insert");
  // Inserting beyond the end fills the gap: with three columns, position 4 makes five, where
  // columns 3 and 4 are both new.
  s.InsertAnalyte(4);
  EXPECT_EQ(s.GetNAnalytes(), 5u);
  EXPECT_EQ(s.GetI(4), 0.0);

  BaseStandardCal fromPlain;
  // A plain standard has no intensities, so the assignment takes the concentrations and leaves
  // zeros for the rest. That is also why CanCompute is false: concentrations alone are not enough.
  fromPlain = Standard(TwoAnalyteStandard());
  EXPECT_EQ(fromPlain.GetC(0), 70.0);
  EXPECT_EQ(fromPlain.GetI(0), 0.0);
  EXPECT_FALSE(fromPlain.CanCompute());
  EXPECT_TRUE(TwoAnalyteStandard().CanCompute());
  EXPECT_FALSE(BaseStandardCal().CanCompute());
}

// An array of the wrong length is dropped whole rather than cut to fit. Dropping the intensities
// drops their errors too, while bad errors leave the intensities in place.
TEST(BaseStandardCal, RegistryTakesIntensityArraysOnlyOfTheRightSize) {
  platform::RegKey key = materialtest::TestKey("StandardCal");
  const BaseStandardCal s = TwoAnalyteStandard();
  s.WriteRegistry(key);
  BaseStandardCal back;
  back.ReadRegistry(2, key);
  EXPECT_EQ(back, s);

  const double three[3] = {1, 2, 3};
  const struct {
    const char* value;
    bool intensitiesKept, errorsKept;
  } cases[] = {{"Standard Calibration Intensity Error", true, false},
               {"Standard Calibration Intensity", false, false}};
  for (const auto& c : cases) {
    // Writing the standard again repairs the value spoiled by the previous case, so just one array
    // is wrong at a time.
    s.WriteRegistry(key);
    // Three numbers are stored where two analytes need two.
    WriteKeyBinary(key, c.value, three, sizeof three);
    // The target is reused and may hold values from an earlier read, so a zero shows that the read
    // cleared them.
    back.ReadRegistry(2, key);
    EXPECT_EQ(back.GetC(0), 70.0) << c.value;
    EXPECT_EQ(back.GetI(0), c.intensitiesKept ? 1234.5 : 0.0) << c.value;
    EXPECT_EQ(back.GetIError(1), c.errorsKept ? 6.5 : 0.0) << c.value;
  }
}

// --- Calibrations ---------------------------------------------------------------

TEST(BaseMaterialCal, SetReductionMakesEachModelForTheAnalytes) {
  // Three types share the alpha model class, so the class name can't tell them apart and the type
  // is compared as well. The value 9 names no model and behaves like NoReduction.
  const struct {
    ReductionTypes type;
    const char* className;
    CalcTypes calc;
    bool thin;
  } cases[] = {
      {NoReduction, nullptr, CalcNothing, false},
      {FundamentalParameters, FPReduction::kClassName, CalcConcentrations, false},
      {LachanceTraill, AlphaReduction::kClassName, CalcConcentrations, false},
      {ClaisseQuintin, AlphaReduction::kClassName, CalcConcentrations, false},
      {RasberryHeinrich, AlphaReduction::kClassName, CalcConcentrations, false},
      {ThicknessPolynomial, tPolyReduction::kClassName, CalcThickness, true},
      {static_cast<ReductionTypes>(9), nullptr, CalcNothing, false},
  };
  // One calibration runs through the cases in order, so SetReduction also has to replace the model
  // left by the case before.
  TestCal cal = ThreeAnalytes();
  for (const auto& c : cases) {
    cal.SetReduction(c.type);
    if (c.className == nullptr) {
      EXPECT_EQ(cal.GetReduction(), nullptr) << c.type;
      EXPECT_EQ(cal.GetReductionType(), NoReduction) << c.type;
    } else {
      ASSERT_NE(cal.GetReduction(), nullptr) << c.type;
      EXPECT_STREQ(cal.GetReduction()->GetClassName(), c.className) << c.type;
      EXPECT_EQ(cal.GetReductionType(), c.type);
      EXPECT_EQ(cal.GetReduction()->GetNAnalytes(), 3u) << c.type;
    }
    EXPECT_EQ(cal.GetCalcType(), c.calc) << c.type;
    EXPECT_EQ(cal.IsThinFilm(), c.thin) << c.type;
  }
}

TEST(BaseMaterialCal, SetReductionKeepsAMatchingModelAndRenewsAStaleOne) {
  TestCal cal = ThreeAnalytes();
  cal.SetReduction(FundamentalParameters);
  TagFP(cal);
  // Same type and same analyte count: the existing model stays, and its coefficients with it.
  cal.SetReduction(FundamentalParameters);
  EXPECT_EQ(FPTags(cal), (std::vector<double>{1, 2, 3}));

  // The list now has four analytes and the model three entries. The same call must therefore build
  // a new model, whose four entries carry no tags.
  cal.AddUnforwarded(CalAnalyte("Zn"));
  cal.SetReduction(FundamentalParameters);
  EXPECT_EQ(FPTags(cal), (std::vector<double>{0, 0, 0, 0}));
}

TEST(BaseMaterialCal, ColumnOperationsKeepTheReductionInStep) {
  TestCal cal = ThreeAnalytes();
  cal.SetReduction(FundamentalParameters);
  TagFP(cal);
  cal.ownStandard = Standard(3);
  // The own standard's concentrations equal the tags, so one expected list checks both it and the
  // reduction.
  for (unsigned i = 0; i < 3; ++i) cal.ownStandard.SetC(i, i + 1.0, 0.0);
  auto expectOrder = [&](std::vector<double> tags, const char* step) {
    EXPECT_EQ(cal.GetReduction()->GetNAnalytes(), cal.GetNAnalytes()) << step;
    EXPECT_EQ(FPTags(cal), tags) << step;
    ASSERT_EQ(cal.ownStandard.GetNAnalytes(), tags.size()) << step;
    for (unsigned i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(cal.ownStandard.GetC(i), tags[i]) << step << " " << i;
      // Standard column k belongs to analyte k: its concentration was set from the tag.
      if (tags[i] != 0.0) {
        // Standard 0 was filled with 10, 20, 30, so the entry tagged 3 must sit in the column
        // holding 30.
        EXPECT_EQ(cal.GetBaseCalStandard(0).GetC(i), 10.0 * tags[i]) << step << " " << i;
      }
    }
  };
  // Positions after each step: 1, 2, 3 becomes 2, 3, 1 by the move and 3, 2, 1 by the swap;
  // removing the middle one leaves 3, 1.
  cal.MoveAnalyte(0, 2);
  expectOrder({2, 3, 1}, "move");
  EXPECT_EQ(cal.GetAnalyte(2).name, "Fe");
  cal.SwapAnalytes(0, 1);
  expectOrder({3, 2, 1}, "swap");
  cal.RemoveAnalyte(1);
  expectOrder({3, 1}, "remove");
  // Index 5 lies beyond the two remaining analytes, so the list, the columns and the reduction
  // must stay as they are.
  cal.RemoveAnalyte(5);
  expectOrder({3, 1}, "remove beyond");
  cal.Add(CalAnalyte("Zn"));
  expectOrder({3, 1, 0}, "add");
  EXPECT_EQ(cal.GetBaseCalStandard(1).GetI(2), 0.0);

  // The alpha models keep their alpha and beta columns in step too.
  cal.SetReduction(ClaisseQuintin);
  // The model was made for three analytes. Removing one must drop its entry and also shrink the
  // alphas and betas inside the remaining entries to two.
  cal.RemoveAnalyte(0);
  const auto& alpha = dynamic_cast<const AlphaReduction&>(*cal.GetReduction());
  ASSERT_EQ(alpha.GetNAnalytes(), 2u);
  EXPECT_EQ(alpha.GetAnalyte(0).alphas.size(), 2u);
  EXPECT_EQ(alpha.GetAnalyte(1).betas.Rows(), 2u);
}

TEST(BaseMaterialCal, CopyComparisonAndArchive) {
  TestCal cal = ThreeAnalytes();
  cal.auxText = "aux";
  cal.thicknessAnalyte = "Ni";
  cal.ownStandard = Standard(3);
  cal.ownStandard.thickness = 2e-5;
  cal.SetReduction(FundamentalParameters);
  TagFP(cal);

  TestCal copy = cal;
  EXPECT_FALSE(copy != cal);
  // The copy must own a separate model. With a shared one, the thin film change below would alter
  // both calibrations and they would still compare equal.
  ASSERT_NE(copy.GetReduction(), cal.GetReduction());
  dynamic_cast<FPReduction&>(*copy.GetReduction()).SetThinFilm(true);
  EXPECT_TRUE(copy != cal);
  EXPECT_TRUE(copy.IsThinFilm());

  TestCal none = cal;
  none.SetReduction(NoReduction);
  EXPECT_TRUE(none != cal);
  // CopyRed brings over just the reduction, which was the one difference, so the two compare equal
  // again.
  none.CopyRed(cal);
  EXPECT_FALSE(none != cal);

  const struct {
    const char* field;
    void (*change)(TestCal&);
  } changes[] = {
      {"aux", [](TestCal& c) { c.auxText = "other"; }},
      {"thickness analyte", [](TestCal& c) { c.thicknessAnalyte = "Fe"; }},
      {"own standard", [](TestCal& c) { c.ownStandard.density = 2.0; }},
      {"reduction type", [](TestCal& c) { c.SetReduction(LachanceTraill); }},
  };
  // Each case changes one field of a fresh copy, so a difference found can come from that field
  // alone.
  for (const auto& c : changes) {
    TestCal other = cal;
    c.change(other);
    EXPECT_TRUE(other != cal) << c.field;
  }

  TestCal back;
  materialtest::Load(materialtest::Store(cal), back);
  EXPECT_FALSE(back != cal);
  // The tags are checked apart from the comparison, which shows that the coefficients themselves
  // were stored and not just the type of the model.
  EXPECT_EQ(FPTags(back), (std::vector<double>{1, 2, 3}));
}

TEST(BaseMaterialCal, RegistryRoundTripWithReductionAndOwnStandard) {
  platform::RegKey key = materialtest::TestKey("Calibration");
  TestCal cal = ThreeAnalytes();
  cal.GetBaseCalAnalyte(1) = FullAnalyte();
  // Analyte records are subkeys such as "Fe", and position 0 already uses that one. The full
  // analyte is renamed so that the two records don't collide.
  cal.GetBaseCalAnalyte(1).name = "Ni";
  cal.GetBaseCalAnalyte(1).element = "Ni";
  cal.thicknessAnalyte = "Cu";
  cal.ownStandard = Standard(3);
  cal.ownStandard.name = "Own";
  cal.ownStandard.thickness = 3e-5;
  cal.ownStandard.SetC(2, 12.5, 0.5);
  cal.SetReduction(FundamentalParameters);
  TagFP(cal);
  dynamic_cast<FPReduction&>(*cal.GetReduction()).SetMaxSigma(1e-6);
  cal.WriteRegistry(key);

  TestCal back;
  back.name = cal.name;  // the caller's key names the calibration
  // The target starts without analytes, standards or a model, so the read has to create them from
  // the records.
  back.ReadRegistry(key);
  EXPECT_FALSE(back != cal);
  EXPECT_EQ(back.GetBaseCalAnalyte(1), cal.GetBaseCalAnalyte(1));
  EXPECT_EQ(back.GetBaseCalStandard(1), cal.GetBaseCalStandard(1));
  EXPECT_EQ(FPTags(back), (std::vector<double>{1, 2, 3}));

  // Without a reduction the stale record goes, and nothing is read into a new model.
  cal.SetReduction(NoReduction);
  cal.WriteRegistry(key);
  EXPECT_FALSE(OpenKeySubKey(key, "Reduction").IsOpen());
  // The target still holds the model from the first read, so a null result shows that reading
  // drops it.
  back.ReadRegistry(key);
  EXPECT_EQ(back.GetReduction(), nullptr);
}

TEST(BaseMaterialCal, RegistryClampsTheConcentrationType) {
  const struct {
    int stored;
    ConcTypes read;
  } cases[] = {{7, ConcPpb}, {-1, ConcWtPercent}, {1, ConcPpm}};
  platform::RegKey key = materialtest::TestKey("ConcType");
  TestCal cal;
  cal.Add(CalAnalyte("Fe"));
  // A valid record is written first; the cases then overwrite its concentration type alone, so the
  // other values can't cause a failure.
  cal.WriteRegistry(key);
  platform::RegKey item = GetKeySubKey(GetKeySubKey(key, "Analytes"), "Fe");
  for (const auto& c : cases) {
    WriteKeyInt(item, "Concentration Type", c.stored);
    TestCal back;
    back.ReadRegistry(key);
    ASSERT_EQ(back.GetNAnalytes(), 1u);
    EXPECT_EQ(back.GetBaseCalAnalyte(0).concType, c.read) << c.stored;
  }
}

TEST(BaseMaterialCal, CanComputeSumsOverTheStandards) {
  TestCal cal;
  cal.Add(CalAnalyte("Fe"));
  cal.Add(CalAnalyte("Ni"));
  EXPECT_FALSE(cal.CanCompute());
  cal.AddStandard();
  cal.AddStandard();
  // Standard 0 has just a concentration and standard 1 just an intensity, for another analyte.
  // Neither could compute alone, but together they supply both kinds of value.
  cal.GetBaseCalStandard(0).SetC(0, 50.0, 0.0);
  EXPECT_FALSE(cal.CanCompute());
  cal.GetBaseCalStandard(1).SetI(1, 10.0, 0.0);
  EXPECT_TRUE(cal.CanCompute());
}

TEST(BaseMaterialCal, AssignsOwnThicknessAndComposition) {
  TestCal cal = ThreeAnalytes();
  cal.ownStandard = Standard(3);
  cal.ownStandard.thickness = 1e-5;
  cal.ownStandard.thicknessError = 1e-7;
  cal.ownStandard.density = 8.9;
  cal.ownStandard.SetC(1, 42.0, 0.4);
  Standard s(3);
  // The two calls together carry over thickness, density and composition with their errors. The
  // target is made with three columns to match the own standard.
  cal.AssignThickness(s);
  cal.AssignComposition(s);
  EXPECT_EQ(s.thickness, 1e-5);
  EXPECT_EQ(s.thicknessError, 1e-7);
  EXPECT_EQ(s.density, 8.9);
  EXPECT_EQ(s.GetC(1), 42.0);
  EXPECT_EQ(s.GetCError(1), 0.4);
  EXPECT_EQ(s.GetC(0), 0.0);
}

TEST(BaseMaterialCal, ResetIAndDriftTouchOnlyThatInstrument) {
  TestCal cal = ThreeAnalytes();
  cal.GetBaseCalAnalyte(1).instrumentName = "Other";
  for (unsigned i = 0; i < 3; ++i) cal.GetBaseCalAnalyte(i).driftCorrection = 0.9, cal.GetBaseCalAnalyte(i).driftDate = 5;

  // This is a copy of a standard. ResetDrift changes the analytes of the calibration passed to it,
  // whereas ResetI changes the intensities in the copy.
  BaseStandardCal s = cal.GetBaseCalStandard(0);
  // No analyte has this instrument, so the call must change nothing.
  s.ResetDrift(cal, "Nobody");
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(cal.GetBaseCalAnalyte(i).driftCorrection, 0.9);
  s.ResetDrift(cal, "Other");
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).driftCorrection, 1.0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).driftDate, 0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).driftCorrection, 0.9);

  // Analytes 0 and 2 use "EDS": their intensities fall to 0, with an error of 1 rather than 0.
  // Analyte 1 belongs to "Other" and keeps 200.
  s.ResetI(cal, "EDS");
  EXPECT_EQ(s.GetI(0), 0.0);
  EXPECT_EQ(s.GetIError(0), 1.0);
  EXPECT_EQ(s.GetI(1), 200.0);
  EXPECT_EQ(s.GetI(2), 0.0);
}

// Clearing removes what the model calculates: concentrations for fundamental parameters, thickness
// for the thickness polynomial, neither without a model. Measured intensities stay, while the
// iteration count and status are reset in each case.
TEST(BaseQntSampleStruct, ClearAnalysisFollowsTheCalculationType) {
  const struct {
    ReductionTypes type;
    bool concentrationsCleared, thicknessCleared;
  } cases[] = {{NoReduction, false, false},
               {FundamentalParameters, true, false},
               {ThicknessPolynomial, false, true}};
  for (const auto& c : cases) {
    TestCal cal = ThreeAnalytes();
    cal.SetReduction(c.type);
    TestSample sample(cal);
    sample.iterations = 12;
    sample.status = "Success";
    BaseStandardCal& result = sample.GetBaseCalStandard();
    result.SetC(0, 5.0, 0.1);
    result.SetI(0, 50.0, 1.0);
    result.SetI(1, 60.0, 1.0);
    result.thickness = 2e-5;
    // This holds for NoReduction too, so the answer depends on the values present and not on
    // having a model.
    EXPECT_TRUE(sample.CanCompute()) << c.type;
    sample.ClearAnalysis();
    EXPECT_EQ(sample.iterations, 0) << c.type;
    EXPECT_EQ(sample.status, "Not Analyzed") << c.type;
    EXPECT_EQ(result.GetC(0), c.concentrationsCleared ? 0.0 : 5.0) << c.type;
    EXPECT_EQ(result.thickness, c.thicknessCleared ? 0.0 : 2e-5) << c.type;
    EXPECT_EQ(result.GetI(0), 50.0) << c.type;
  }
  TestCal cal = ThreeAnalytes();
  cal.GetBaseCalAnalyte(1).instrumentName = "Other";
  TestSample sample(cal);
  sample.GetBaseCalStandard().SetI(0, 50.0, 1.0);
  sample.GetBaseCalStandard().SetI(1, 60.0, 1.0);
  // With an instrument name, the intensities measured by it are cleared as well: analyte 1 falls
  // to 0, while analyte 0, measured by "EDS", keeps 50.
  sample.ClearAnalysis("Other");
  EXPECT_EQ(sample.GetBaseCalStandard().GetI(0), 50.0);
  EXPECT_EQ(sample.GetBaseCalStandard().GetI(1), 0.0);
  // A sample of an empty calibration has no columns, and so nothing to compute from.
  EXPECT_FALSE(TestSample(TestCal()).CanCompute());
}

}  // namespace
