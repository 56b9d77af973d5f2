// Which emission lines of the database of the elements, and which escape
// lines of the detector medium, lie within a window around an energy: the
// search behind the Browse Overlaps dialog, its listing order and the text
// it copies. Window-free.
//
// Units: energies and windows in keV; a row's intensity is 1000 times the
// line's relative intensity (1 - 1/jump) x probability x yield (arbitrary
// units; an escape row also carries the medium line's escape probability).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrix/elements.h"

namespace velrix {

// One line found near the target energy.
struct OverlapLineStruct {
  std::string symbol;
  std::string siegbahnName;        // MyRich markup; escape rows end with "\n (Esc)"
  std::string simpleSiegbahnName;  // plain text; escape rows end with " (Esc)"
  std::string iupacName;           // escape rows end with " (Esc)"
  double energy = 0.0;             // keV; an escape row may lie below 0
  double intensity = 0.0;          // 1000 x relative intensity

  bool operator==(const OverlapLineStruct&) const = default;
};

// The rows, in the order found (elements in database order, then edges and
// their lines in order, each line followed by its escape rows), of every
// line with |target - E| <= window and every escape line (E - e.energy) of
// a line with |target - (E - e.energy)| <= window whose intensity
// I x e.intensity is above the weakest line of its element. With alphaOnly,
// lines outside the alpha band are neither listed nor escape parents.
std::vector<OverlapLineStruct> FindOverlaps(const atomdata::ElementDBase& dbase, double targetKeV,
                                            double windowKeV, bool alphaOnly,
                                            const std::vector<EscapePkStruct>& escapes);

// Columns of the listing.
enum OverlapColumn : int {
  kOverlapEnergy = 0,
  kOverlapElement = 1,
  kOverlapLine = 2,
  kOverlapIntensity = 3,
  kOverlapDifference = 4,
};
inline constexpr int kOverlapColumns = 5;

// Order of two rows by a column: energy, symbol, the plain Siegbahn name
// (whichever names are shown), intensity or |target - E|. Numbers compare by
// the sign of their difference, texts byte by byte (case-sensitive);
// descending negates. Answers <0, 0 or >0.
int CompareOverlapRows(const OverlapLineStruct& a, const OverlapLineStruct& b, int column,
                       bool ascending, double targetKeV);
// Row indices in listing order (rows that compare equal keep their order).
std::vector<std::size_t> SortOverlapRows(const std::vector<OverlapLineStruct>& rows, int column,
                                         bool ascending, double targetKeV);

// The text of one cell of the listing: energy "%0.6lg", symbol, the IUPAC
// name or the Siegbahn name (markup), intensity "%0.4lf", |E - target|
// "%0.5lf".
std::string OverlapCellText(const OverlapLineStruct& row, int column, bool iupacNames,
                            double targetKeV);

// The listing as the clipboard text: a title, the energy and window, a
// header and one tab-separated line per row in the order found, the names
// being IUPAC names or plain Siegbahn names. Empty without rows.
std::string FormatOverlapListing(const std::vector<OverlapLineStruct>& rows, double targetKeV,
                                 double windowKeV, bool iupacNames);

// One entry of an element's line list: the Siegbahn name (markup) and the
// item data edge index + 256 x line index.
struct ElementLineItem {
  std::string siegbahnName;
  unsigned data = 0;
};
std::vector<ElementLineItem> ElementLineItems(const atomdata::Element& element);
// The energy of the line that item data names; false when the element has
// no such edge or line.
bool LineEnergyOfItem(const atomdata::Element& element, unsigned data, double& energyKeV);

}  // namespace velrix
