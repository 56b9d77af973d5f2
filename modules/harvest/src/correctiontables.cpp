/*
 * Presents the quick drift list and the calibration block as editable grids, and derives a
 * calibration entry from a spectrum. Grid rows count from 1, so row r shows entry r - 1. Both
 * tables work directly on the lists they refer to. Apply() parses the typed text, stores it if
 * acceptable and tells the grid whether one cell or everything must be redrawn; a new energy takes
 * the entry out and inserts it again, because it may belong in another row.
 */
#include "harvest/correctiontables.h"

#include <cmath>
#include <ctime>

#include "harvest/runstatus.h"
#include "platform/numbers.h"
#include "velrixeds/spectrum.h"

namespace {

constexpr int kIdsEnergyColumn = 4355;      // "Energy (keV)"
constexpr int kIdsCorrectionColumn = 4356;  // "Correction"
constexpr int kIdsOffsetColumn = 4357;      // "Offset (eV)"
constexpr int kIdsDateColumn = 4363;        // "Date"
constexpr int kIdsAreaColumn = 4372;        // "Area (cps-keV)"

// Row 0 and negative rows fail the first test, so the cast only sees positive numbers.
bool InRows(int row, size_t count) { return row >= 1 && static_cast<size_t>(row) <= count; }

}  // namespace

std::string QuickDriftTable::Title(int col) const {
  switch (col) {
    case 1: return LoadHarvestString(kIdsEnergyColumn);
    case 2: return LoadHarvestString(kIdsAreaColumn);
    case 3: return LoadHarvestString(kIdsCorrectionColumn);
    default: return {};
  }
}

// Column 0 has a width although Title() gives it no text.
int QuickDriftTable::WidthChars(int col) const {
  static const int widths[] = {5, 17, 18, 16};
  return col >= 0 && col < 4 ? widths[col] : 0;
}

std::string QuickDriftTable::CellText(int row, int col) const {
  if (!InRows(row, drift_.drifts.size())) return {};
  const DriftStruct& d = drift_.drifts[static_cast<size_t>(row - 1)];
  switch (col) {
    case 1: return platform::FormatG(d.energy);
    case 2: return platform::FormatG(d.area);
    case 3: return platform::FormatG(d.correction);
    default: return {};
  }
}

GridRedraw QuickDriftTable::Apply(int row, int col, const std::string& text) {
  if (!InRows(row, drift_.drifts.size())) return GridRedraw::cell;
  const size_t index = static_cast<size_t>(row - 1);
  // Edits go to a copy, which is still valid after the original has been erased for an energy
  // change.
  DriftStruct entry = drift_.drifts[index];
  const double value = platform::Atof(text);
  // A refused input still asks for the cell to be redrawn, which brings the stored value back.
  if (!std::isfinite(value)) return GridRedraw::cell;
  switch (col) {
    case 1: {
      const double energy = value < 0.0 ? 0.0 : value;
      if (energy == entry.energy) return GridRedraw::cell;
      entry.energy = energy;
      drift_.drifts.erase(drift_.drifts.begin() + static_cast<long>(index));
      const int at = drift_.SetCorrection(entry);
      // Going from row 1 to index 0 changes nothing for the other rows, but coming back at index 1
      // shifts them, so the whole grid is redrawn.
      return at == row - 1 ? GridRedraw::cell : GridRedraw::grid;
    }
    case 2: entry.area = value; break;
    case 3: entry.correction = value; break;
    default: return GridRedraw::cell;
  }
  drift_.drifts[index] = entry;
  return GridRedraw::cell;
}

// The new row starts one above the last energy: after 8 comes 9. An empty list uses the energy of
// a default entry.
int QuickDriftTable::Add() {
  DriftStruct entry;
  if (!drift_.drifts.empty()) entry.energy = drift_.drifts.back().energy + 1.0;
  return drift_.SetCorrection(entry);
}

bool QuickDriftTable::Remove(const std::function<bool(int row)>& selected) {
  bool any = false;
  // Runs from the last row up, so an erased entry does not shift the rows still to be tested.
  for (int row = static_cast<int>(drift_.drifts.size()); row >= 1; --row) {
    if (!selected(row)) continue;
    drift_.drifts.erase(drift_.drifts.begin() + (row - 1));
    any = true;
  }
  // The date belongs to the list as a whole, so it is reset once something has been removed.
  if (any) drift_.date = 0;
  return any;
}

std::string CalBlockTable::Title(int col) const {
  switch (col) {
    case 1: return LoadHarvestString(kIdsEnergyColumn);
    case 2: return LoadHarvestString(kIdsCorrectionColumn);
    case 3: return LoadHarvestString(kIdsOffsetColumn);
    case 4: return LoadHarvestString(kIdsDateColumn);
    default: return {};
  }
}

int CalBlockTable::WidthChars(int col) const {
  static const int widths[] = {5, 17, 16, 16, 14};
  return col >= 0 && col < 5 ? widths[col] : 0;
}

std::string CalBlockTable::CellText(int row, int col) const {
  if (!InRows(row, block_.entries.size())) return {};
  const CalBlockStruct& e = block_.entries[static_cast<size_t>(row - 1)];
  switch (col) {
    case 1: return platform::FormatG(e.energy);
    case 2: return platform::FormatG(e.factor);
    case 3: return platform::FormatG(e.offset);
    case 4: {
      const std::time_t t = e.date;
      std::tm local{};
      localtime_r(&t, &local);
      char text[64];
      // "%x" prints the date in the form of the current locale.
      std::strftime(text, sizeof text, "%x", &local);
      return text;
    }
    default: return {};
  }
}

GridRedraw CalBlockTable::Apply(int row, int col, const std::string& text) {
  if (!InRows(row, block_.entries.size())) return GridRedraw::cell;
  const size_t index = static_cast<size_t>(row - 1);
  CalBlockStruct& entry = block_.entries[index];
  double value = 0.0;
  // Atof() takes over when ParseDouble() fails or gives a number that is not finite; its result is
  // tested again below.
  if (!platform::ParseDouble(text, value) || !std::isfinite(value)) value = platform::Atof(text);
  if (!std::isfinite(value)) return GridRedraw::cell;
  switch (col) {
    case 1: {
      const double energy = value < 0.0 ? 0.0 : value;
      if (energy == entry.energy) return GridRedraw::cell;
      // A copy is needed because entry refers into the vector and is no longer valid after the
      // erase.
      const CalBlockStruct moved = entry;
      block_.entries.erase(block_.entries.begin() + static_cast<long>(index));
      block_.SetEntry(energy, moved.factor, moved.offset);
      // The whole grid is redrawn, since the entry may have moved or merged with one of equal
      // energy, which leaves a row less. SetEntry() also gives it the current date, which edits of
      // factor or offset do not.
      return GridRedraw::grid;
    }
    case 2:
      // The factor must be above zero, the same rule SpectrumCalEntry() applies to measured ones.
      if (!(value > 0.0)) return GridRedraw::cell;
      entry.factor = value;
      return GridRedraw::cell;
    case 3: entry.offset = value; return GridRedraw::cell;
    default: return GridRedraw::cell;
  }
}

// The list is sorted, so one above its last energy lands at the end. Factor 1 and offset 0 are
// also what GetNearest() returns without entries.
int CalBlockTable::Add() {
  const double energy = block_.entries.empty() ? 0.0 : block_.entries.back().energy + 1.0;
  return block_.SetEntry(energy, 1.0, 0.0);
}

bool CalBlockTable::Remove(const std::function<bool(int row)>& selected) {
  bool any = false;
  // Backwards for the same reason as in the drift table: row numbers below the erased one stay
  // valid.
  for (int row = static_cast<int>(block_.entries.size()); row >= 1; --row) {
    if (!selected(row)) continue;
    block_.entries.erase(block_.entries.begin() + (row - 1));
    any = true;
  }
  return any;
}

// The outputs are written only on success, so the caller's values survive a false result. The
// negated comparison also turns away NaN.
bool SpectrumCalEntry(const velrixeds::Spectrum& spectrum, double& energy, double& factor, double& offset) {
  if (!(spectrum.energy > 0.0) || spectrum.GetNPts() == 0) return false;
  // The factor is the measured range over the nominal one: 2000 channels at 10.1 eV make 20.2 keV,
  // and against 20 keV that gives 1.01.
  const double f = spectrum.GetNPts() * spectrum.gain * 0.001 / spectrum.energy;
  if (!std::isfinite(f) || !(f > 0.0)) return false;
  energy = spectrum.energy;
  factor = f;
  offset = spectrum.offset;
  return true;
}
