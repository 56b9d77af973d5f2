// The per-frame display properties of a spectrum graph: whether the
// spectrum's points are joined and marked, and the characteristic-line grid
// (one line energy per element of the database of the elements, drawn as a
// labelled tick along the top of the plot). No window code.
#pragma once

#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrixeds/identification.h"

namespace velrixeds {

struct EDSGraphProps {
  EDSGraphProps() { Default(); }

  bool joinPoints = true;   // "Join Graph Points"
  bool plotPoints = false;  // "Plot Graph Points"
  std::vector<GridLineStruct> grid;  // shown whenever it is not empty

  // Join points on, plot points off, grid emptied.
  void Default();

  // Fills the grid from the database: for every element, the first subshell
  // k = 1 ... 2s + 1 of the settings' grid series s whose edge exists and has
  // a line of the grid band and number gives one entry (symbol, line energy
  // in keV). Elements without such a line add nothing. Entries are appended
  // in database order; callers empty the grid first when they reload it.
  void LoadGrid(const atomdata::ElementDBase& dbase, const SearchSettings& settings);
  // The same on the current user's database of the elements (loaded first
  // when the user names one). False, grid unchanged, when no database is
  // loaded afterwards.
  bool LoadGrid(const SearchSettings& settings);
};

}  // namespace velrixeds
