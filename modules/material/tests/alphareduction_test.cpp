// The alpha-coefficient reductions: which betas each model uses, the model
// terms computed by hand, coefficient bookkeeping under insert, remove,
// move and swap, archives, comparison and the registry record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kolmmfc/reghelpers.h"
#include "material/alphareduction.h"
#include "reduction_fixtures.h"

using namespace material;
using platform::Archive;
using platform::ArchiveError;
using reduction_fixtures::ArchiveFailure;
using reduction_fixtures::Bytes;

namespace {

// Each pattern string is rebuilt from the function itself: one group for each row k and one
// character for each column j. "xxx .xx ..x" therefore means that Claisse and Quintin use beta_kj
// where k <= j, while Rasberry and Heinrich use row 0 alone.
TEST(IsBetaUsed, EachModelUsesItsOwnBetas) {
  const struct {
    ReductionTypes type;
    const char* used;  // row by row for n = 3, 'x' = used
  } table[] = {
      {LachanceTraill, "... ... ..."},
      {ClaisseQuintin, "xxx .xx ..x"},
      {RasberryHeinrich, "xxx ... ..."},
      {FundamentalParameters, "... ... ..."},
  };
  for (const auto& row : table) {
    std::string got;
    for (unsigned k = 0; k < 3; ++k) {
      if (k) got += ' ';
      for (unsigned j = 0; j < 3; ++j) got += IsBetaUsed(row.type, 3, k, j) ? 'x' : '.';
    }
    // Comparing whole strings makes a failure print the full grid of a model instead of a single
    // cell.
    EXPECT_EQ(got, row.used) << row.type;
    // Column 3 does not exist for three analytes, so it must count as unused even in row 0, where
    // two of the models use each valid column.
    EXPECT_FALSE(IsBetaUsed(row.type, 3, 0, 3)) << row.type;
  }
}

// Two analytes, C = (10, 20) wt%. beta_10 = 1000 is used by no model, and
// beta_11 only by Claisse and Quintin.
AlphaAnalyte HandAnalyte() {
  AlphaAnalyte a;
  // The count has to come first: it sizes the alphas to 2 and the betas to 2 by 2, and a later
  // change of count would reset both to zero.
  a.SetNAns(2);
  a.instr = {1.0, 0.5, 0.01};
  a.alphas[0] = 0.1;
  a.alphas[1] = 0.2;
  a.betas.At(0, 0) = 0.01;
  a.betas.At(0, 1) = 0.02;
  // The value is large so that a model reading it by mistake misses by far: in the sum of Claisse
  // and Quintin it would add 1000 * 20 * 10 = 200000 to an expected 27.
  a.betas.At(1, 0) = 1000.0;
  a.betas.At(1, 1) = 0.04;
  return a;
}

// Each row goes through the bare model, the model times the instrument polynomial, and the
// standard correction in both its forms, from a plain vector and from a Standard. The correction
// must give the bare model value, without the instrument factor.
TEST(AlphaAnalyte, ModelTermsMatchTheHandValues) {
  const std::vector<double> C = {10.0, 20.0};
  // 1 + 0.1*10 + 0.2*20 = 6
  const struct {
    ReductionTypes type;
    unsigned i;
    double model;
  } table[] = {
      {LachanceTraill, 0, 6.0},
      {LachanceTraill, 1, 6.0},
      // + 0.01*10*10 + 0.02*20*10 + 0.04*20*20 = 1 + 4 + 16
      {ClaisseQuintin, 0, 27.0},
      // + (0.01*10 + 0.02*20) / (1 + C_i)
      {RasberryHeinrich, 0, 6.0 + 0.5 / 11.0},
      {RasberryHeinrich, 1, 6.0 + 0.5 / 21.0},
  };
  const AlphaAnalyte a = HandAnalyte();
  // The polynomial at I = 2 is 1 + 1 + 0.04 = 2.04, so the first row with the instrument factor
  // has to give 6 * 2.04 = 12.24.
  const double instrAt2 = 1.0 + 0.5 * 2.0 + 0.01 * 4.0;
  EXPECT_DOUBLE_EQ(a.ComputeInstr(2.0), instrAt2);
  for (const auto& row : table) {
    SCOPED_TRACE(row.type);
    EXPECT_NEAR(a.ComputeModel(row.type, row.i, 2.0, C, false), row.model, 1e-12);
    EXPECT_NEAR(a.ComputeModel(row.type, row.i, 2.0, C, true), row.model * instrAt2, 1e-12);
    // Starting from -1 shows that the call really writes its error result; a 0 here could not be
    // told from an untouched variable.
    double error = -1.0;
    const std::vector<double> longer = {10.0, 20.0, 55.0};  // only the first n count
    EXPECT_NEAR(a.ComputeStandardCorrection(row.type, row.i, longer, 2.0, error), row.model, 1e-12);
    EXPECT_EQ(error, 0.0);
    // This standard has one analyte more than the coefficients cover, like the longer vector
    // above. The third argument of 0.5 given with each concentration must not show up in the
    // returned error, which stays 0.
    Standard standard(3);
    standard.SetC(0, 10.0, 0.5);
    standard.SetC(1, 20.0, 0.5);
    standard.SetC(2, 55.0, 0.5);
    error = -1.0;
    EXPECT_NEAR(a.ComputeStandardCorrection(row.type, row.i, standard, 2.0, error), row.model, 1e-12);
    EXPECT_EQ(error, 0.0);
  }
}

TEST(AlphaAnalyte, InstrumentPolynomialWithFewerCoefficientsTreatsTheRestAsZero) {
  AlphaAnalyte a;
  a.instr = {2.0};
  EXPECT_EQ(a.ComputeInstr(3.0), 2.0);
  a.instr.clear();
  EXPECT_EQ(a.ComputeInstr(3.0), 0.0);
  // At I = 2 the first three terms give 1 + 2 + 4 = 7; a cubic term would add another 5 * 8 = 40.
  a.instr = {1.0, 1.0, 1.0, 5.0};  // the model reads a, b and c only
  EXPECT_EQ(a.ComputeInstr(2.0), 7.0);
}

// A 3-analyte reduction whose values name their place: in analyte i,
// alpha_j = 10 i + j + 1 and beta_kj = 100 (i + 1) + 10 k + j; the instrument
// constant is i + 1.
AlphaReduction Numbered(unsigned n) {
  // With n = 3, analyte 1 gets the alphas 11, 12 and 13, and its beta_12 is 212. No two alphas or
  // betas of the three analytes are equal, so a coefficient that lands in the wrong place is
  // always noticed.
  AlphaReduction r(RasberryHeinrich, n);
  for (unsigned i = 0; i < n; ++i) {
    AlphaAnalyte& a = r.GetAnalyte(i);
    // Only the constant is set. The other instrument coefficients keep their initial 0.
    a.instr[0] = i + 1;
    for (unsigned j = 0; j < n; ++j) {
      a.alphas[j] = 10.0 * i + j + 1;
      for (unsigned k = 0; k < n; ++k) a.betas.At(k, j) = 100.0 * (i + 1) + 10.0 * k + j;
    }
  }
  return r;
}

// Checks r against Numbered(3) rearranged: new place p holds old place
// from[p] (-1 a new analyte, whose coefficients are all 0).
void ExpectRearranged(const AlphaReduction& r, const std::vector<int>& from) {
  // Two things have to move together: the list of analytes, and within each analyte the alpha
  // places and the beta rows and columns. After "remove 0", from is {1, 2}: new analyte 0 is old
  // analyte 1, and its beta_01 must be the old beta_12 = 212.
  const AlphaReduction old = Numbered(3);
  const size_t n = from.size();
  ASSERT_EQ(r.GetNAnalytes(), n);
  for (size_t p = 0; p < n; ++p) {
    const AlphaAnalyte& a = r.GetAnalyte(p);
    SCOPED_TRACE(p);
    // The sizes are asserted before the loops index into the arrays; a wrong size ends this helper
    // instead of reading out of range.
    ASSERT_EQ(a.alphas.size(), n);
    ASSERT_EQ(a.betas.Rows(), n);
    ASSERT_EQ(a.betas.Cols(), n);
    if (from[p] < 0) {
      // The instrument polynomial is the exception to the zeros: a new analyte starts with the
      // constant 1, which leaves the model value unchanged.
      EXPECT_EQ(a.instr, (std::vector<double>{1, 0, 0}));
      for (size_t j = 0; j < n; ++j) EXPECT_EQ(a.alphas[j], 0.0);
      continue;
    }
    const AlphaAnalyte& o = old.GetAnalyte(from[p]);
    EXPECT_EQ(a.instr, o.instr);
    for (size_t q = 0; q < n; ++q) {
      EXPECT_EQ(a.alphas[q], from[q] < 0 ? 0.0 : o.alphas[from[q]]) << q;
      for (size_t k = 0; k < n; ++k)
        EXPECT_EQ(a.betas.At(k, q), from[k] < 0 || from[q] < 0 ? 0.0 : o.betas.At(from[k], from[q]))
            << k << "," << q;
    }
  }
}

TEST(AlphaReduction, BookkeepingKeepsEveryCoefficientWithItsAnalytes) {
  // The from lists give old places in new order. A move takes the entry out first and then inserts
  // it, so "move 0 to 2" yields {1, 2, 0}. Inserting at 4 in a list of three fills places 3 and 4
  // with new analytes, while remove, move and swap with a place beyond the end change nothing.
  const struct {
    const char* what;
    std::function<void(AlphaReduction&)> op;
    std::vector<int> from;
  } table[] = {
      {"insert at end", [](AlphaReduction& r) { r.InsertAnalyte(3); }, {0, 1, 2, -1}},
      {"insert at 0", [](AlphaReduction& r) { r.InsertAnalyte(0); }, {-1, 0, 1, 2}},
      {"insert at 1", [](AlphaReduction& r) { r.InsertAnalyte(1); }, {0, -1, 1, 2}},
      {"insert beyond end", [](AlphaReduction& r) { r.InsertAnalyte(4); }, {0, 1, 2, -1, -1}},
      {"remove 0", [](AlphaReduction& r) { r.RemoveAnalyte(0); }, {1, 2}},
      {"remove 2", [](AlphaReduction& r) { r.RemoveAnalyte(2); }, {0, 1}},
      {"remove beyond", [](AlphaReduction& r) { r.RemoveAnalyte(3); }, {0, 1, 2}},
      {"move 0 to 2", [](AlphaReduction& r) { r.MoveAnalyte(0, 2); }, {1, 2, 0}},
      {"move 2 to 0", [](AlphaReduction& r) { r.MoveAnalyte(2, 0); }, {2, 0, 1}},
      {"move beyond", [](AlphaReduction& r) { r.MoveAnalyte(1, 3); }, {0, 1, 2}},
      {"swap 0 and 2", [](AlphaReduction& r) { r.SwapAnalytes(0, 2); }, {2, 1, 0}},
      {"swap beyond", [](AlphaReduction& r) { r.SwapAnalytes(3, 0); }, {0, 1, 2}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // A fresh reduction for each row keeps one operation from building on the result of another.
    AlphaReduction r = Numbered(3);
    row.op(r);
    ExpectRearranged(r, row.from);
  }
}

// Position 2 is the first place past the end of two analytes. The two old analytes must grow along
// with the new one, or their alphas and betas would no longer match the analyte list.
TEST(AlphaReduction, InsertAtTheEndOfTwoGivesThreeByThree) {
  AlphaReduction r(LachanceTraill, 2);
  r.InsertAnalyte(2);
  ASSERT_EQ(r.GetNAnalytes(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(r.GetAnalyte(i).alphas.size(), 3u);
    EXPECT_EQ(r.GetAnalyte(i).betas.Rows(), 3u);
    EXPECT_EQ(r.GetAnalyte(i).betas.Cols(), 3u);
  }
}

TEST(AlphaAnalyte, SetNAnsResetsOnlyWhenTheCountChanges) {
  AlphaAnalyte a = HandAnalyte();
  a.SetNAns(2);
  EXPECT_EQ(a.alphas[0], 0.1);
  a.SetNAns(3);
  // A changed count also clears the places that exist in both sizes: beta_10 was 1000 and is now
  // 0. The instrument coefficients do not depend on the count and survive.
  EXPECT_EQ(a.alphas, CoeffVector(3));
  EXPECT_EQ(a.betas.At(1, 0), 0.0);
  EXPECT_EQ(a.instr, (std::vector<double>{1.0, 0.5, 0.01}));
}

TEST(AlphaReduction, ArchiveWritesEachColumnAlphaThenItsBetas) {
  AlphaReduction r(ClaisseQuintin, 2);
  r.SetMaxSigma(0.001);
  r.GetAnalyte(0) = HandAnalyte();
  Archive out;
  r.Serialize(out);
  // The stream holds version 1, the max sigma and the base block's version 2, then for each
  // analyte its own version 1, the number of instrument coefficients, those coefficients and the
  // columns. Unused betas such as the 1000 are stored too. The number of analytes is not in the
  // stream.
  const Bytes expected = Bytes()
                             .i(1).d(0.001).i(2)
                             // analyte 0: column 0 then column 1
                             .i(1).i(3).ds({1.0, 0.5, 0.01}).ds({0.1, 0.01, 1000.0}).ds({0.2, 0.02, 0.04})
                             // analyte 1: defaults
                             .i(1).i(3).ds({1.0, 0, 0}).ds({0, 0, 0}).ds({0, 0, 0});
  EXPECT_EQ(out.Buffer(), expected.b);

  // The receiving reduction is built with two analytes because the archive does not say how many
  // follow.
  AlphaReduction back(ClaisseQuintin, 2);
  Archive in(out.Buffer());
  back.Serialize(in);
  EXPECT_FALSE(back != r);
  // Nothing may be left over: whatever is stored after this record would otherwise be read from
  // the wrong place.
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(AlphaReduction, ArchiveWithFewerInstrumentCoefficientsReadsTheRestAsZero) {
  Bytes bytes;
  // The analyte declares one instrument coefficient, 2.5. The next two doubles are alpha_0 and
  // beta_00, so the reader must take the stored count and not assume three.
  bytes.i(1).d(0.001).i(2).i(1).i(1).d(2.5).ds({0.3, 0.4});
  AlphaReduction r(LachanceTraill, 1);
  Archive in = bytes.Loading();
  r.Serialize(in);
  EXPECT_EQ(r.GetAnalyte(0).instr, (std::vector<double>{2.5, 0, 0}));
  EXPECT_EQ(r.GetAnalyte(0).alphas[0], 0.3);
  EXPECT_EQ(r.GetAnalyte(0).betas.At(0, 0), 0.4);
}

TEST(AlphaReduction, RefusesUnknownVersionsAndKeepsItsValues) {
  const struct {
    const char* what;
    Bytes bytes;
    ArchiveError::Cause cause;
    const char* name;
  } table[] = {
      {"reduction version 2", Bytes().i(2), ArchiveError::badIndex, "LTReductionSerialize"},
      {"analyte version 0", Bytes().i(1).d(0.1).i(2).i(0), ArchiveError::badIndex, "LTReductionSerialize"},
      {"base block version 3", Bytes().i(1).d(0.1).i(3), ArchiveError::badIndex, "ReductionSerialize"},
      {"huge count", Bytes().i(1).d(0.1).i(2).i(1).i(1 << 30), ArchiveError::endOfFile, "LTReductionSerialize"},
      {"cut short", Bytes().i(1).d(0.1).i(2).i(1).i(3).ds({1, 0, 0}).d(0.5), ArchiveError::endOfFile, ""},
  };
  for (const auto& row : table) {
    AlphaReduction r = Numbered(1);
    const AlphaReduction before = r;
    Archive in = row.bytes.Loading();
    ArchiveError e = ArchiveFailure([&] { r.Serialize(in); });
    EXPECT_EQ(e.cause(), row.cause) << row.what;
    // An empty name in the table means that the name carried by the error is not checked.
    if (*row.name) {
      EXPECT_EQ(e.name(), row.name) << row.what;
    }
    // A failed load must leave the reduction as it was, including the max sigma that had already
    // been read from the stream before the failure.
    EXPECT_FALSE(r != before) << row.what;
  }
}

TEST(AlphaReduction, ComparisonSeesEveryCoefficient) {
  const struct {
    const char* what;
    std::function<void(AlphaReduction&)> change;
  } table[] = {
      {"max sigma", [](AlphaReduction& r) { r.SetMaxSigma(0.01); }},
      {"instrument coefficient", [](AlphaReduction& r) { r.GetAnalyte(1).instr[2] = 0.5; }},
      {"instrument count", [](AlphaReduction& r) { r.GetAnalyte(1).instr.push_back(0.0); }},
      {"alpha", [](AlphaReduction& r) { r.GetAnalyte(0).alphas[1] = -1.0; }},
      {"beta", [](AlphaReduction& r) { r.GetAnalyte(0).betas.At(1, 0) = -1.0; }},
      {"beta size", [](AlphaReduction& r) { r.GetAnalyte(0).betas.Resize(2, 3); }},
      {"analyte count", [](AlphaReduction& r) { r.InsertAnalyte(0); }},
  };
  const AlphaReduction base = Numbered(2);
  for (const auto& row : table) {
    AlphaReduction r = base;
    row.change(r);
    // Both directions are checked, so the result cannot depend on which side holds the changed
    // value.
    EXPECT_TRUE(r != base) << row.what;
    EXPECT_TRUE(base != r) << row.what;
  }
  EXPECT_FALSE(Numbered(2) != base);

  AlphaReduction other(LachanceTraill, 2);
  // Assignment carries the model type along with the coefficients: this reduction starts as
  // another type and must end equal to base.
  other = base;
  EXPECT_FALSE(other != base);
  EXPECT_TRUE(AlphaReduction(LachanceTraill, 2) != AlphaReduction(ClaisseQuintin, 2));

  AlphaAnalyte a = HandAnalyte();
  a.alphas[0] = std::numeric_limits<double>::quiet_NaN();
  // A NaN is unequal to itself, so an analyte holding one differs even from itself.
  EXPECT_TRUE(a != a);
  a = HandAnalyte();
  a.betas.At(1, 1) = std::numeric_limits<double>::infinity();
  // Infinity equals itself in plain floating-point comparison, so this result needs a comparison
  // that treats values that are not finite as different.
  EXPECT_TRUE(a != a);
}

class AlphaReductionRegistry : public reduction_fixtures::RegistryTest {};

TEST_F(AlphaReductionRegistry, RoundTripsEveryCoefficient) {
  Material m = reduction_fixtures::NamedMaterial({"Fe", "Ni", "Cu"});
  AlphaReduction r = Numbered(3);
  r.SetMaxSigma(0.02);
  r.WriteRegistry(m, key);
  platform::RegKey ni = OpenKeySubKey(key, "Ni");
  // beta_kj at k * columns + j, row by row.
  double betas[9];
  ASSERT_TRUE(GetKeyBinary(ni, "Betas", betas, sizeof betas));
  // Ni is analyte 1, whose betas start at 200; row 1, column 2 is element 5 of the nine and holds
  // 212.
  EXPECT_EQ(betas[1 * 3 + 2], 200.0 + 10.0 + 2.0);

  AlphaReduction back(RasberryHeinrich, 3);
  back.ReadRegistry(m, key);
  EXPECT_FALSE(back != r);
}

// Fe gets three records of unusable size: 24 bytes where 16 are expected, 24 where 32 are
// expected, and 12 bytes, which is one and a half doubles. Ni gets a valid but short instrument
// record, whose missing third coefficient becomes 0.
TEST_F(AlphaReductionRegistry, IgnoresValuesOfTheWrongSize) {
  Material m = reduction_fixtures::NamedMaterial({"Fe", "Ni"});
  platform::RegKey fe = GetKeySubKey(key, "Fe");
  const double three[3] = {5, 6, 7};
  WriteKeyBinary(fe, "Alphas", three, sizeof three);      // 2 expected
  WriteKeyBinary(fe, "Betas", three, sizeof three);       // 4 expected
  WriteKeyBinary(fe, "Instrument Calibration", three, 12);  // not whole doubles
  platform::RegKey ni = GetKeySubKey(key, "Ni");
  WriteKeyBinary(ni, "Instrument Calibration", three, 16);  // two doubles

  AlphaReduction r(LachanceTraill, 2);
  r.ReadRegistry(m, key);
  const AlphaAnalyte& a = r.GetAnalyte(0);
  EXPECT_EQ(a.alphas, CoeffVector(2));
  EXPECT_EQ(a.betas.At(0, 1), 0.0);
  // The instrument coefficients are emptied and then read as zeros.
  EXPECT_EQ(a.instr, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(r.GetAnalyte(1).instr, (std::vector<double>{5, 6, 0}));
}

// The two kinds of value behave differently when the key is empty: the max sigma goes back to its
// default 0.0005 and loses the 0.3 set here, while analytes without a subkey keep their
// coefficients.
TEST_F(AlphaReductionRegistry, ResizesToTheMaterialAndKeepsAnalytesWithoutSubkeys) {
  Material m = reduction_fixtures::NamedMaterial({"Fe", "Ni", "Cu"});
  AlphaReduction r = Numbered(3);
  r.SetMaxSigma(0.3);
  r.ReadRegistry(m, key);  // an empty key
  EXPECT_EQ(r.GetMaxSigma(), 0.0005);
  EXPECT_FALSE(r != Numbered(3));
}

}  // namespace
