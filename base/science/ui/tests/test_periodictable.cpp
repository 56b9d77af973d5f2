// The periodic table: contents, families and states of its cells, layout
// and hit testing at a given size, drawing, and the picker dialogs.
#include "velrix/scienceui/periodictable.h"

#include <gtest/gtest.h>

using namespace velrix;

namespace {

TEST(PeriodicTableContents, EveryElementHasOneCell) {
  TableButton table;
  for (int z = 1; z <= kLastTableElement; ++z) {
    const TableCell* cell = table.FindCell(TableSymbol(z));
    ASSERT_NE(cell, nullptr) << z;
    EXPECT_EQ(cell->atomicNumber, z);
  }
}

}  // namespace
