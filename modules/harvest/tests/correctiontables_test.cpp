// The edits of the quick-drift and energy calibration grids.
#include <gtest/gtest.h>

#include "harvest/correctiontables.h"
#include "velrixeds/spectrum.h"

namespace {

// The date is not zero, so that a test can see an edit clear it.
QuickDriftStruct Drift(std::initializer_list<double> energies) {
  QuickDriftStruct d;
  for (double e : energies) d.drifts.push_back({e, 10.0, 1.0});
  d.date = 1700000000;
  return d;
}

std::vector<double> Energies(const QuickDriftStruct& d) {
  std::vector<double> out;
  for (const DriftStruct& e : d.drifts) out.push_back(e.energy);
  return out;
}

// Rows and columns count from 1: column 1 is the energy, 2 the area and 3 the correction. An
// energy edit can move rows and asks for the whole grid to be redrawn; other edits redraw one
// cell.
TEST(CorrectionTables, DriftEditsKeepEnergyOrder) {
  QuickDriftStruct d = Drift({1.0, 5.0, 8.0});
  QuickDriftTable table(d);
  EXPECT_EQ(table.CellText(1, 1), "1");
  EXPECT_EQ(table.CellText(4, 1), "") << "below the entries";
  EXPECT_EQ(table.Title(2), "Area (cps-keV)");
  // The first entry goes from 1 to 10 keV and so moves behind 8; row 1 then shows the 5 keV entry.
  EXPECT_EQ(table.Apply(1, 1, "10.0"), GridRedraw::grid);
  EXPECT_EQ(Energies(d), (std::vector<double>{5.0, 8.0, 10.0}));
  EXPECT_EQ(d.date, 0) << "an energy edit clears the date";
  // Area and correction edits leave the order and the date.
  d.date = 5;
  EXPECT_EQ(table.Apply(1, 3, "1.05"), GridRedraw::cell);
  EXPECT_DOUBLE_EQ(d.drifts[0].correction, 1.05);
  EXPECT_EQ(table.Apply(1, 2, "abc"), GridRedraw::cell);
  EXPECT_DOUBLE_EQ(d.drifts[0].area, 0.0) << "read as atof reads it";
  EXPECT_EQ(d.date, 5);
  // A negative energy becomes 0 and moves to the front.
  EXPECT_EQ(table.Apply(3, 1, "-2"), GridRedraw::grid);
  EXPECT_EQ(Energies(d), (std::vector<double>{0.0, 5.0, 8.0}));
}

TEST(CorrectionTables, DriftAddAndRemove) {
  QuickDriftStruct d;
  QuickDriftTable table(d);
  EXPECT_EQ(table.Add(), 0);
  EXPECT_DOUBLE_EQ(d.drifts[0].energy, 0.0);
  EXPECT_DOUBLE_EQ(d.drifts[0].correction, 1.0);
  // The table works on `d` itself, so it sees the new entries without being rebuilt.
  d = Drift({2.0, 6.4});
  EXPECT_EQ(table.Add(), 2);
  // A new entry goes 1 keV above the last one, 6.4 + 1 = 7.4, which keeps the order; an empty list
  // starts at 0.
  EXPECT_DOUBLE_EQ(d.drifts[2].energy, 7.4);
  d.date = 9;
  EXPECT_FALSE(table.Remove([](int) { return false; }));
  EXPECT_EQ(d.date, 9);
  // The predicate gets row numbers from 1, so 2.0 and 7.4 go. The date is cleared only when
  // something was removed.
  EXPECT_TRUE(table.Remove([](int row) { return row == 1 || row == 3; }));
  EXPECT_EQ(Energies(d), (std::vector<double>{6.4}));
  EXPECT_EQ(d.date, 0);
}

TEST(CorrectionTables, CalibrationEditsMergeAndRefuseBadFactors) {
  CalBlockArray block;
  block.SetEntry(10.0, 1.01, 5.0);
  block.SetEntry(20.0, 0.99, -3.0);
  block.SetEntry(40.0, 1.0, 0.0);
  block.entries[0].date = 1234;
  CalBlockTable table(block);
  // A refused factor still redraws the cell, which brings the old value back into view.
  EXPECT_EQ(table.Apply(1, 2, "0"), GridRedraw::cell);
  EXPECT_EQ(table.Apply(1, 2, "-1"), GridRedraw::cell);
  EXPECT_DOUBLE_EQ(block.entries[0].factor, 1.01) << "a gain factor must be above 0";
  EXPECT_EQ(table.Apply(1, 3, "7.5"), GridRedraw::cell);
  EXPECT_DOUBLE_EQ(block.entries[0].offset, 7.5);
  EXPECT_EQ(block.entries[0].date, 1234) << "factor and offset edits keep the date";
  // Editing 10 keV to 20 keV merges it into the other entry.
  EXPECT_EQ(table.Apply(1, 1, "20"), GridRedraw::grid);
  ASSERT_EQ(block.entries.size(), 2u);
  EXPECT_DOUBLE_EQ(block.entries[0].energy, 20.0);
  // The edited entry wins the merge: its 1.01 and 7.5 replace the 0.99 and -3 stored at 20 keV.
  EXPECT_DOUBLE_EQ(block.entries[0].factor, 1.01);
  EXPECT_DOUBLE_EQ(block.entries[0].offset, 7.5);
  EXPECT_FALSE(table.Editable(4));
  EXPECT_EQ(table.Add(), 2);
  EXPECT_DOUBLE_EQ(block.entries[2].energy, 41.0);
  EXPECT_TRUE(table.Remove([](int row) { return row == 2; }));
  EXPECT_EQ(block.entries.size(), 2u);
}

TEST(CorrectionTables, ASpectrumsCalibrationEntry) {
  velrixeds::Spectrum s;
  s.SetNPts(4096);
  s.gain = 10.0;
  s.energy = 40.96;
  s.offset = 0.0;
  // The offset starts at -1 so that the 0.0 expected below must have been written by the call.
  double e = 0, f = 0, o = -1;
  ASSERT_TRUE(SpectrumCalEntry(s, e, f, o));
  EXPECT_DOUBLE_EQ(e, 40.96);
  // 4096 channels of 10 eV span 40.96 keV, which equals the nominal energy, so the factor is 1.
  EXPECT_NEAR(f, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(o, 0.0);
  s.gain = 0.0;
  // Zero gain would give a factor of 0, and zero energy would leave nothing to divide by, so
  // neither yields an entry.
  EXPECT_FALSE(SpectrumCalEntry(s, e, f, o));
  s.gain = 10.0;
  s.energy = 0.0;
  EXPECT_FALSE(SpectrumCalEntry(s, e, f, o));
}

}  // namespace
