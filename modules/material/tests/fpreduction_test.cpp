// The fundamental-parameters reduction: defaults, the calibration
// polynomial, analyte bookkeeping, every archive version, comparison and
// the registry record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kolmmfc/reghelpers.h"
#include "material/fpreduction.h"
#include "reduction_fixtures.h"

using namespace material;
using platform::Archive;
using platform::ArchiveError;
using reduction_fixtures::ArchiveFailure;
using reduction_fixtures::Bytes;

namespace {

// Analyte i holds the single coefficient i + 1, so positions can be told apart.
FPReduction Numbered(unsigned n) {
  FPReduction r(n);
  for (unsigned i = 0; i < n; ++i) r.GetAnalyte(i).coeffs = {double(i + 1)};
  return r;
}

// An analyte without coefficients shows as 0.0, the same as one whose first coefficient is zero.
// Numbered starts at 1, so in these tables a 0 marks an analyte that was inserted or emptied.
std::vector<double> Firsts(const FPReduction& r) {
  std::vector<double> out;
  for (unsigned i = 0; i < r.GetNAnalytes(); ++i)
    out.push_back(r.GetAnalyte(i).coeffs.empty() ? 0.0 : r.GetAnalyte(i).coeffs[0]);
  return out;
}

// The default limit of 0.0005 belongs to a newly built reduction. Archives older than version 6
// hold no limit and load 0.0001 instead, so the two values must stay apart.
TEST(FPReduction, NewReductionHasTheDefaults) {
  FPReduction r(2);
  EXPECT_EQ(r.GetNAnalytes(), 2u);
  EXPECT_FALSE(r.IsThinFilm());
  EXPECT_EQ(r.GetCalcType(), CalcConcentrations);
  EXPECT_TRUE(r.GetSecondary());
  EXPECT_EQ(r.GetMaxSigma(), 0.0005);
  EXPECT_FALSE(r.GetAnalyte(0).HasCalibration());
}

// With no coefficients the sum is empty and gives 0. At x = 4 the three terms are 0.5, 2 * 4 = 8
// and 0.25 * 16 = 4, together 12.5.
TEST(FPAnalyte, ComputeIsThePolynomialInAscendingPowers) {
  FPAnalyte a;
  EXPECT_EQ(a.Compute(5.0), 0.0);
  a.coeffs = {0.5, 2.0, 0.25};
  EXPECT_DOUBLE_EQ(a.Compute(4.0), 0.5 + 8.0 + 4.0);
}

// Indexes past the end are part of the contract. Removing, moving or swapping with one changes
// nothing, while inserting at 4 into three analytes grows the list to five so that index 4 exists.
// A move takes the analyte out and shifts the others, so moving 0 to 2 turns 1, 2, 3 into 2, 3, 1,
// where a swap would give 3, 2, 1.
TEST(FPReduction, AnalyteOperationsKeepTheRecordsInStep) {
  const struct {
    const char* what;
    std::function<void(FPReduction&)> op;
    std::vector<double> expected;
  } table[] = {
      {"insert at 0", [](FPReduction& r) { r.InsertAnalyte(0); }, {0, 1, 2, 3}},
      {"insert at end", [](FPReduction& r) { r.InsertAnalyte(3); }, {1, 2, 3, 0}},
      {"insert beyond end", [](FPReduction& r) { r.InsertAnalyte(4); }, {1, 2, 3, 0, 0}},
      {"remove 1", [](FPReduction& r) { r.RemoveAnalyte(1); }, {1, 3}},
      {"remove beyond", [](FPReduction& r) { r.RemoveAnalyte(3); }, {1, 2, 3}},
      {"move 0 to 2", [](FPReduction& r) { r.MoveAnalyte(0, 2); }, {2, 3, 1}},
      {"move 2 to 0", [](FPReduction& r) { r.MoveAnalyte(2, 0); }, {3, 1, 2}},
      {"move beyond", [](FPReduction& r) { r.MoveAnalyte(0, 5); }, {1, 2, 3}},
      {"swap 0 and 2", [](FPReduction& r) { r.SwapAnalytes(0, 2); }, {3, 2, 1}},
      {"swap beyond", [](FPReduction& r) { r.SwapAnalytes(0, 3); }, {1, 2, 3}},
  };
  for (const auto& row : table) {
    // Each row starts from a fresh 1, 2, 3, so no operation sees the result of the one before.
    FPReduction r = Numbered(3);
    row.op(r);
    EXPECT_EQ(Firsts(r), row.expected) << row.what;
  }
}

TEST(FPReduction, ArchiveRoundTripKeepsEveryField) {
  FPReduction r(2);
  r.SetThinFilm(true);
  r.SetCalcType(CalcConcentrationsAndThickness);
  r.SetSecondary(false);
  r.SetMaxSigma(0.002);
  r.GetAnalyte(1).coeffs = {1.5, -2.0};
  Archive out;
  r.Serialize(out);
  // The expected layout is version 7, thin film, calculation type, secondary, the sigma limit, the
  // base block's version 2, then for each analyte its block version 2, a coefficient count and the
  // coefficients. The number of analytes is not written.
  EXPECT_EQ(out.Buffer(), Bytes()
                              .i(7).i(1).i(2).i(0).d(0.002)
                              .i(2)
                              .i(2).i(0)
                              .i(2).i(2).ds({1.5, -2.0})
                              .b);
  // The archive does not carry the analyte count, so the loading reduction must already have two
  // analytes or the blocks would not line up.
  FPReduction back(2);
  Archive in(out.Buffer());
  back.Serialize(in);
  EXPECT_FALSE(back != r);
  EXPECT_EQ(in.Remaining(), 0u);
}

// Each older version, followed by two analyte blocks: one of version 2 and
// one of version 1 (whose leading double is skipped).
TEST(FPReduction, LoadsEveryOlderVersionWithItsDefaults) {
  // In version 7 the calculation type is a number limited to the known range, so 9 reads as
  // CalcNothing. In version 6 and below it acts as a flag: 5 reads as CalcThickness and 0 as
  // CalcConcentrations. Version 4 carries a string that is read and dropped, and version 1 has no
  // fields of its own before the analyte blocks.
  const struct {
    int version;
    Bytes fields;  // after the version, up to the analyte blocks
    bool thinFilm;
    CalcTypes calc;
    bool secondary;
    double maxSigma;
  } table[] = {
      {7, Bytes().i(0).i(3).i(0).d(0.003).i(2), false, CalcNothing, false, 0.003},
      {7, Bytes().i(0).i(9).i(1).d(0.003).i(2), false, CalcNothing, true, 0.003},
      {6, Bytes().i(0).i(5).i(0).d(0.004).i(2), false, CalcThickness, false, 0.004},
      {6, Bytes().i(1).i(0).i(1).d(0.004).i(2), true, CalcConcentrations, true, 0.004},
      {5, Bytes().i(0).i(1).i(0).i(2), false, CalcThickness, false, 0.0001},
      {4, Bytes().i(0).i(1).i(0).s("dropped").i(2), false, CalcThickness, false, 0.0001},
      {3, [] { Bytes b; b.i(0).i(1).i(0).s("dropped"); return reduction_fixtures::OldStandard(b); }(),
       false, CalcThickness, false, 0.0001},
      // Versions 2 and 1 keep the thin-film flag the reduction had (true here).
      {2, [] { Bytes b; b.i(1).i(0); return reduction_fixtures::OldStandard(b); }(),
       true, CalcThickness, false, 0.0001},
      {1, Bytes(), true, CalcConcentrations, true, 0.0001},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.version);
    Bytes bytes;
    bytes.i(row.version).raw(row.fields.b.data(), row.fields.b.size());
    bytes.i(2).i(1).d(7.0);
    // The 99.0 must be skipped: taken as data, it would shift the count and the 3.5 after it.
    bytes.i(1).d(99.0).i(1).d(3.5);
    FPReduction r(2);
    // These three values differ from what most rows expect, so a field that loading fails to set
    // shows up. The version 1 row needs them to tell the thin-film flag, which is kept, from the
    // type and secondary flag, which are reset.
    r.SetThinFilm(true);
    r.SetCalcType(CalcConcentrationsAndThickness);
    r.SetSecondary(false);
    Archive in = bytes.Loading();
    r.Serialize(in);
    EXPECT_EQ(r.IsThinFilm(), row.thinFilm);
    EXPECT_EQ(r.GetCalcType(), row.calc);
    EXPECT_EQ(r.GetSecondary(), row.secondary);
    EXPECT_EQ(r.GetMaxSigma(), row.maxSigma);
    EXPECT_EQ(r.GetAnalyte(0).coeffs, std::vector<double>{7.0});
    EXPECT_EQ(r.GetAnalyte(1).coeffs, std::vector<double>{3.5});
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(FPReduction, RefusesUnknownVersionsAndKeepsItsValues) {
  // The name tells which reader refused. The base block row passes version 5 and its three fields
  // first, so the error comes from the base class's reader.
  const struct {
    const char* what;
    Bytes bytes;
    ArchiveError::Cause cause;
    const char* name;
  } table[] = {
      {"version 0", Bytes().i(0), ArchiveError::badIndex, "FPReductionSerialize"},
      {"version 8", Bytes().i(8), ArchiveError::badIndex, "FPReductionSerialize"},
      {"analyte version 3", Bytes().i(1).i(3), ArchiveError::badIndex, "FPReductionSerialize"},
      {"base block version 3", Bytes().i(5).i(0).i(0).i(1).i(3), ArchiveError::badIndex,
       "ReductionSerialize"},
      // A count larger than the archive is refused before anything is allocated.
      {"huge count", Bytes().i(1).i(2).i(0x7fffffff), ArchiveError::endOfFile, "FPReductionSerialize"},
      {"negative count", Bytes().i(1).i(2).i(-1), ArchiveError::endOfFile, "FPReductionSerialize"},
  };
  for (const auto& row : table) {
    FPReduction r = Numbered(1);
    r.SetMaxSigma(0.25);
    // The limit of 0.25 matches no default, so a load that stored its values before failing would
    // differ from this copy. Several rows fail only after the version has been accepted, so fields
    // must not be changed until the whole read has succeeded.
    const FPReduction before = r;
    Archive in = row.bytes.Loading();
    ArchiveError e = ArchiveFailure([&] { r.Serialize(in); });
    EXPECT_EQ(e.cause(), row.cause) << row.what;
    EXPECT_EQ(e.name(), row.name) << row.what;
    EXPECT_FALSE(r != before) << row.what;
  }
}

TEST(FPReduction, ComparisonSeesEveryField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(FPReduction&)> change;
  } table[] = {
      {"thin film", [](FPReduction& r) { r.SetThinFilm(true); }},
      {"calculation type", [](FPReduction& r) { r.SetCalcType(CalcThickness); }},
      {"secondary", [](FPReduction& r) { r.SetSecondary(false); }},
      {"max sigma", [](FPReduction& r) { r.SetMaxSigma(0.001); }},
      {"analyte count", [](FPReduction& r) { r.InsertAnalyte(0); }},
      {"coefficient", [](FPReduction& r) { r.GetAnalyte(1).coeffs[0] = 2.5; }},
      {"coefficient count", [](FPReduction& r) { r.GetAnalyte(1).coeffs.push_back(0.0); }},
  };
  const FPReduction base = Numbered(2);
  for (const auto& row : table) {
    FPReduction r = base;
    row.change(r);
    // Both directions are checked because a comparison that walks only one side's analytes or
    // coefficients could miss extra ones on the other side.
    EXPECT_TRUE(r != base) << row.what;
    EXPECT_TRUE(base != r) << row.what;
  }
  // Two separately built equal reductions must compare equal, otherwise an operator that always
  // reports a difference would pass the table.
  EXPECT_FALSE(Numbered(2) != base);

  // A coefficient that is not finite always differs, even from itself.
  for (double bad : {nan, std::numeric_limits<double>::infinity()}) {
    FPReduction r = base;
    r.GetAnalyte(0).coeffs[0] = bad;
    // A shortcut that treats an object as equal to itself by address would break this rule.
    EXPECT_TRUE(r.GetAnalyte(0) != r.GetAnalyte(0));
    EXPECT_TRUE(r != r);
  }
}

class FPReductionRegistry : public reduction_fixtures::RegistryTest {};

TEST_F(FPReductionRegistry, RoundTripsEveryValue) {
  Material m = reduction_fixtures::NamedMaterial({"Fe", "Ni"});
  FPReduction r(2);
  r.SetThinFilm(true);
  r.SetCalcType(CalcConcentrationsAndThickness);
  r.SetSecondary(false);
  r.SetMaxSigma(0.003);
  r.GetAnalyte(0).coeffs = {0.5, 1.5};
  r.WriteRegistry(m, key);
  // The type is stored as its number, 2 for CalcConcentrationsAndThickness, and each analyte's
  // calibration goes in a subkey named after the material's element.
  EXPECT_EQ(GetKeyInt(key, "Determine Thickness", -1), 2);
  platform::RegKey fe = OpenKeySubKey(key, "Fe");
  ASSERT_TRUE(fe.IsOpen());
  // Two coefficients of 8 bytes each make 16 bytes; the value holds no count, so its size alone
  // gives the number of coefficients.
  EXPECT_EQ(fe.GetBinary("Calibration")->size(), 16u);

  FPReduction back(2);
  back.ReadRegistry(m, key);
  EXPECT_FALSE(back != r);
}

TEST_F(FPReductionRegistry, ClampsTheTypeAndDropsBadCalibrations) {
  Material m = reduction_fixtures::NamedMaterial({"Fe", "Ni", "Cu"});
  // Stored types are held to the range 0 to 3: 7 comes back as CalcNothing, the highest, and -2 as
  // CalcConcentrations, the lowest.
  const struct { int stored; CalcTypes read; } types[] = {{7, CalcNothing}, {-2, CalcConcentrations}, {1, CalcThickness}};
  for (const auto& row : types) {
    WriteKeyInt(key, "Determine Thickness", row.stored);
    FPReduction r(0);
    r.ReadRegistry(m, key);
    EXPECT_EQ(r.GetCalcType(), row.read) << row.stored;
  }

  // Fe: 12 bytes, not whole doubles; Ni: a subkey without the value; Cu: no
  // subkey at all, which leaves the analyte as it was.
  platform::RegKey fe = GetKeySubKey(key, "Fe");
  const uint8_t twelve[12] = {};
  WriteKeyBinary(fe, "Calibration", twelve, sizeof twelve);
  // Only the subkey's existence matters here: it makes Ni read as an empty calibration, whereas Cu
  // keeps its coefficient 3.
  platform::RegKey ni = GetKeySubKey(key, "Ni");
  FPReduction r = Numbered(3);
  r.ReadRegistry(m, key);
  EXPECT_EQ(Firsts(r), (std::vector<double>{0, 0, 3}));
  // Firsts cannot settle this, since the twelve bytes are zeros and a reader that took the first 8
  // as one double would also show 0. The calibration must be dropped as a whole.
  EXPECT_TRUE(r.GetAnalyte(0).coeffs.empty());
  // Reading starts from the defaults.
  EXPECT_EQ(r.GetMaxSigma(), 0.0005);
  EXPECT_TRUE(r.GetSecondary());
}

}  // namespace
