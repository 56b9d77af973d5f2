// The reduction base: display texts, the factory and the kinds it makes,
// comparison across models and the base archive block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "material/alphareduction.h"
#include "material/fpreduction.h"
#include "material/reduction.h"
#include "material/tpolyreduction.h"
#include "reduction_fixtures.h"

using namespace material;
using platform::Archive;
using platform::ArchiveError;
using reduction_fixtures::ArchiveFailure;
using reduction_fixtures::Bytes;

namespace {

TEST(GetReductionStr, NamesEveryModelAndNoReductionOtherwise) {
  // The types are plain ints so the table can also hold values outside the models 1 to 5: 0, 6 and
  // -1 must all give the "No Reduction" text.
  const struct { int type; const char* text; } table[] = {
      {0, "No Reduction"},          {1, "Fundamental Parameters"}, {2, "Lachance and Traill"},
      {3, "Claisse and Quintin"},   {4, "Rasberry and Heinrich"},  {5, "Thickness by Polynomial"},
      {6, "No Reduction"},          {-1, "No Reduction"},
  };
  for (const auto& row : table)
    EXPECT_EQ(GetReductionStr(static_cast<ReductionTypes>(row.type)), row.text) << row.type;
}

TEST(MakeReduction, MakesEachModelSizedToTheMaterial) {
  const struct {
    int type;
    const char* className;
    CalcTypes calc;
    bool thinFilm;
  } table[] = {
      {1, "FPReduction", CalcConcentrations, false},
      {2, "AlphaReduction", CalcConcentrations, false},
      {3, "AlphaReduction", CalcConcentrations, false},
      {4, "AlphaReduction", CalcConcentrations, false},
      {5, "tPolyReduction", CalcThickness, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.type);
    auto r = MakeReduction(static_cast<ReductionTypes>(row.type), 3);
    // Stops the test here on a null result, since the lines below dereference r.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), row.type);
    EXPECT_EQ(r->GetNAnalytes(), 3u);
    EXPECT_STREQ(r->GetClassName(), row.className);
    EXPECT_TRUE(r->IsKindOf("Reduction"));
    EXPECT_TRUE(r->IsKindOf(row.className));
    // The lookup by class name must agree with the real C++ type: both sides are true for type 1
    // and false for types 2 to 5.
    EXPECT_EQ(r->IsKindOf("FPReduction"), dynamic_cast<FPReduction*>(r.get()) != nullptr);
    EXPECT_EQ(r->GetCalcType(), row.calc);
    EXPECT_EQ(r->IsThinFilm(), row.thinFilm);
    auto copy = r->GetCopy();
    EXPECT_STREQ(copy->GetClassName(), row.className);
    EXPECT_FALSE(*copy != *r);
  }
  // No model means a null pointer, both for NoReduction and for 6, the first number past the last
  // model.
  EXPECT_FALSE(MakeReduction(NoReduction, 3));
  EXPECT_FALSE(MakeReduction(static_cast<ReductionTypes>(6), 3));
}

// Runs all 25 ordered pairs. Types 2 and 3 are both AlphaReduction objects, yet must differ, so
// comparing classes is not enough; on the diagonal, two separately made reductions of one type
// must compare equal.
TEST(Reduction, ReductionsOfDifferentTypesAlwaysDiffer) {
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= 5; ++b) {
      auto ra = MakeReduction(static_cast<ReductionTypes>(a), 2);
      auto rb = MakeReduction(static_cast<ReductionTypes>(b), 2);
      EXPECT_EQ(*ra != *rb, a != b) << a << " " << b;
    }
}

// The base block alone, through a subclass that writes nothing else.
class BareReduction : public tPolyReduction {
public:
  // The qualified call bypasses tPolyReduction's own Serialize, so its coefficients never enter
  // the archive.
  void Serialize(Archive& ar) override { Reduction::Serialize(ar); }
};

// The whole block is one 32-bit integer, the bytes 02 00 00 00.
TEST(Reduction, BaseBlockWritesVersionTwo) {
  BareReduction r;
  Archive ar;
  r.Serialize(ar);
  EXPECT_EQ(ar.Buffer(), Bytes().i(2).b);
}

TEST(Reduction, BaseBlockVersionOneDropsTheOldStandard) {
  Bytes bytes;
  bytes.i(1);
  // The version and the old standard take 4 + 68 = 72 bytes; 12345 follows as a marker, which
  // reads back correctly only if the block consumed exactly those 72.
  reduction_fixtures::OldStandard(bytes).i(12345);
  Archive ar = bytes.Loading();
  BareReduction r;
  r.Serialize(ar);
  int32_t after = 0;
  ar >> after;  // what follows the block is read where it stands
  EXPECT_EQ(after, 12345);
}

TEST(Reduction, BaseBlockOfAnotherVersionIsRefused) {
  // 0 and 3 lie just outside the accepted versions 1 and 2.
  for (int version : {0, 3, -1}) {
    Archive ar = Bytes().i(version).Loading();
    BareReduction r;
    ArchiveError e = ArchiveFailure([&] { r.Serialize(ar); });
    EXPECT_EQ(e.cause(), ArchiveError::badIndex) << version;
    EXPECT_EQ(e.name(), "ReductionSerialize") << version;
  }
}

}  // namespace
