// The graph properties' defaults and the characteristic-line grid built
// from the element database the program ships.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "atomdata/atomdata.h"
#include "velrix/context.h"
#include "velrixeds/ui/graphprops.h"

namespace {

using velrixeds::EDSGraphProps;
using velrixeds::SearchSettings;

std::string DatabasePath() {
  // Without the environment variable the database is looked for in the current directory.
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  return std::string(dir ? dir : ".") + "/atomdatav6.edb";
}

const atomdata::DBaseV500& Database() {
  // Loaded once, at the first call, and shared by the tests. A failed load is reported in the test
  // that came first; later calls return the same object and do not try again.
  static atomdata::DBaseV500 db = [] {
    atomdata::DBaseV500 d;
    EXPECT_TRUE(d.Load(DatabasePath())) << d.GetLastError();
    return d;
  }();
  return db;
}

const velrixeds::GridLineStruct* Find(const EDSGraphProps& p, const std::string& symbol) {
  // Gives the first match as a pointer into the grid, or null. The pointer is no longer valid once
  // the grid changes.
  for (const auto& g : p.grid)
    if (g.symbol == symbol) return &g;
  return nullptr;
}

TEST(EDSGraphPropsTest, DefaultJoinsPointsWithoutMarkersOrGrid) {
  EDSGraphProps p;
  EXPECT_TRUE(p.joinPoints);
  EXPECT_FALSE(p.plotPoints);
  EXPECT_TRUE(p.grid.empty());
  // All three members are moved away from their defaults first, so Default() has to restore each
  // of them and also empty the grid.
  p.joinPoints = false;
  p.plotPoints = true;
  p.grid.push_back({"Fe", 6.4});
  p.Default();
  EXPECT_TRUE(p.joinPoints);
  EXPECT_FALSE(p.plotPoints);
  EXPECT_TRUE(p.grid.empty());
}

struct GridCase {
  const char* name;
  // Series and band count from 0 (K and L, alpha and beta), the number from 1: 1, 0, 1 is L alpha
  // 1.
  int series, band, number;
  const char* symbol;
  double energyKeV;   // tabulated line energy
  const char* absent;  // an element without that line
};

class LoadGridTest : public testing::TestWithParam<GridCase> {};

// K alpha 1, K beta 1 and L alpha 1 (found on the L3 subshell after the L1
// and L2 subshells offer no such line).
TEST_P(LoadGridTest, OneEntryPerElementWithTheChosenLine) {
  const GridCase& c = GetParam();
  SearchSettings s;
  s.gridSeries = c.series;
  s.gridBand = c.band;
  s.gridNumber = c.number;
  EDSGraphProps p;
  p.LoadGrid(Database(), s);
  const auto* entry = Find(p, c.symbol);
  ASSERT_NE(entry, nullptr) << c.symbol;
  EXPECT_NEAR(entry->energy, c.energyKeV, 0.01);
  EXPECT_EQ(Find(p, c.absent), nullptr);
  // Each element at most once, in database order.
  unsigned last = 0;
  for (const auto& g : p.grid) {
    // The element count serves as "not found", since it is no valid index.
    unsigned index = Database().GetNumElements();
    for (unsigned i = 0; i < Database().GetNumElements(); ++i)
      if (Database().GetElement(i)->symbol == g.symbol) index = i;
    ASSERT_LT(index, Database().GetNumElements());
    // The first entry has no predecessor, and its index may be 0. From then on a strictly growing
    // index proves both the order and that no element appears twice.
    if (&g != &p.grid.front()) {
      EXPECT_GT(index, last) << g.symbol;
    }
    last = index;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LoadGridTest,
                         testing::Values(GridCase{"FeKa1", 0, 0, 1, "Fe", 6.404, "H"},
                                         GridCase{"CuKb1", 0, 1, 1, "Cu", 8.905, "Li"},
                                         GridCase{"PbLa1", 1, 0, 1, "Pb", 10.551, "H"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadGridTest, AppendsSoReloadingStartsFromAnEmptyGrid) {
  SearchSettings s;
  EDSGraphProps p;
  p.LoadGrid(Database(), s);
  const size_t n = p.grid.size();
  EXPECT_GT(n, 50u);
  p.grid.clear();
  p.LoadGrid(Database(), s);
  EXPECT_EQ(p.grid.size(), n);
}

TEST(LoadGridTest, CurrentUserDatabaseOrNothing) {
  SearchSettings s;
  EDSGraphProps p;
  p.grid.push_back({"X", 1.0});
  // The failing path can be tried only while no database is loaded, so this part is skipped if
  // another test has loaded one. A failed load returns false and leaves the existing entry alone.
  if (atomdata::GetDBase().GetNumElements() == 0) {
    velrix::SetElementDatabasePath("/nonexistent/atomdata.edb");
    EXPECT_FALSE(p.LoadGrid(s));
    ASSERT_EQ(p.grid.size(), 1u);
  }
  // The real path is set after the wrong one, so a failed attempt must not prevent a later load.
  velrix::SetElementDatabasePath(DatabasePath());
  ASSERT_TRUE(p.LoadGrid(s));
  ASSERT_NE(Find(p, "Fe"), nullptr);
  EXPECT_NEAR(Find(p, "Fe")->energy, 6.404, 0.01);
}

}  // namespace
