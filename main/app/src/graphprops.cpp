/*
 * Keeps the point and line options of a spectrum graph and fills its line grid with at most one
 * entry per element.
 */
#include "velrixeds/ui/graphprops.h"

#include "velrix/context.h"

namespace velrixeds {

void EDSGraphProps::Default() {
  joinPoints = true;
  plotPoints = false;
  grid.clear();
}

// Appends to grid; call Default first to start from an empty one.
void EDSGraphProps::LoadGrid(const atomdata::ElementDBase& dbase, const SearchSettings& settings) {
  const int series = settings.gridSeries;
  const auto shell = static_cast<atomdata::ShellTypes>(series);
  const auto band = static_cast<atomdata::BandTypes>(settings.gridBand);
  dbase.EnumElements([&](const atomdata::Element& element) {
    // Series 1 tries up to three edges, series 0 one. The first edge having the wanted line ends
    // the search.
    for (int k = 1; k <= 2 * series + 1; ++k) {
      const int e = element.GetEdgePosition(shell, k);
      if (e < 0) continue;
      const atomdata::Edge& edge = element.GetEdge(static_cast<unsigned>(e));
      const int l = edge.GetLineNum(band, settings.gridNumber);
      if (l < 0) continue;
      grid.push_back(GridLineStruct{element.symbol, edge.GetLine(static_cast<unsigned>(l)).energy});
      break;
    }
    return true;
  });
}

bool EDSGraphProps::LoadGrid(const SearchSettings& settings) {
  if (!velrix::EnsureUserElementDatabase()) return false;
  LoadGrid(atomdata::GetDBase(), settings);
  return true;
}

}  // namespace velrixeds
