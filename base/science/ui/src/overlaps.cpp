/*
 * Finds the X-ray lines of all elements that fall near a chosen energy, escape peaks included, and
 * prepares them for display. FindOverlaps builds the rows, SortOverlapRows gives an order for them
 * without moving them, and OverlapCellText and FormatOverlapListing turn them into cell text and a
 * tab-separated listing. The target energy is not kept in a row, so functions that need the
 * difference must be given the same target as the search. The last two functions are a pair that
 * packs an edge and line index into one number and finds the energy again.
 */
#include "velrix/scienceui/overlaps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/numbers.h"

namespace velrix {

namespace {

// The MyRich markup returns to the baseline before the ending.
constexpr const char* kEscMarkup = "\\n (Esc)";
// For names shown as plain text, where the markup's return to the baseline would appear as stray
// characters.
constexpr const char* kEscPlain = " (Esc)";

// The weakest relative intensity over every line of the element.
double WeakestLine(const atomdata::Element& element) {
  // An element with no lines gives the largest double. FindOverlaps then has no line to compare
  // with it, so the value does no harm.
  double weakest = std::numeric_limits<double>::max();
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) weakest = std::min(weakest, edge.GetLineI(l));
  }
  return weakest;
}

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareBytes(const std::string& a, const std::string& b) {
  const int c = a.compare(b);  // char_traits<char>::compare is unsigned-byte order
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::vector<OverlapLineStruct> FindOverlaps(const atomdata::ElementDBase& dbase, double targetKeV,
                                            double windowKeV, bool alphaOnly,
                                            const std::vector<EscapePkStruct>& escapes) {
  std::vector<OverlapLineStruct> rows;
  dbase.EnumElements([&](const atomdata::Element& element) {
    // The threshold belongs to the element and covers all its lines, also those that alphaOnly
    // leaves out of the result.
    const double weakest = WeakestLine(element);
    for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
      const atomdata::Edge& edge = element.GetEdge(e);
      for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
        const atomdata::Line& line = edge.GetLine(l);
        if (alphaOnly && line.band != atomdata::BandAlpha) continue;
        const double intensity = edge.GetLineI(l);
        // Names are made only for lines that give a row.
        auto makeRow = [&](double energy, double rowIntensity, bool escape) {
          OverlapLineStruct row;
          row.symbol = element.symbol;
          row.siegbahnName = edge.GetSiegbahnName(l);
          row.simpleSiegbahnName = edge.GetSimpleSiegbahnName(l);
          row.iupacName = edge.GetIUPACName(l);
          if (escape) {
            row.siegbahnName += kEscMarkup;
            row.simpleSiegbahnName += kEscPlain;
            row.iupacName += kEscPlain;
          }
          row.energy = energy;
          // Relative intensities are scaled by 1000 for display, so 0.25 becomes 250. The
          // threshold test below uses the unscaled values.
          row.intensity = 1000.0 * rowIntensity;
          rows.push_back(std::move(row));
        };
        // The window reaches to both sides of the target: with 6.40 and 0.05, a line at 6.43 gives
        // a row and one at 6.50 does not. The same line can also give a row for each escape entry.
        if (std::fabs(targetKeV - line.energy) <= windowKeV) makeRow(line.energy, intensity, false);
        for (const EscapePkStruct& esc : escapes) {
          const double escIntensity = intensity * esc.intensity;
          // An escape peak lies below its parent line: 8.05 keV with an escape energy of 1.75 is
          // looked for at 6.30. It counts only if its intensity, the product of both, is above the
          // element's weakest line, so 0.5 * 0.01 = 0.005 passes a weakest line of 0.001.
          const double escEnergy = line.energy - esc.energy;
          if (escIntensity > weakest && std::fabs(targetKeV - escEnergy) <= windowKeV)
            makeRow(escEnergy, escIntensity, true);
        }
      }
    }
    return true;
  });
  return rows;
}

// The Line column compares the simple Siegbahn names even when IUPAC names are on display. An
// unknown column makes all rows equal.
int CompareOverlapRows(const OverlapLineStruct& a, const OverlapLineStruct& b, int column,
                       bool ascending, double targetKeV) {
  int c = 0;
  switch (column) {
    case kOverlapEnergy: c = Sign(a.energy, b.energy); break;
    case kOverlapElement: c = CompareBytes(a.symbol, b.symbol); break;
    case kOverlapLine: c = CompareBytes(a.simpleSiegbahnName, b.simpleSiegbahnName); break;
    case kOverlapIntensity: c = Sign(a.intensity, b.intensity); break;
    case kOverlapDifference:
      c = Sign(std::fabs(targetKeV - a.energy), std::fabs(targetKeV - b.energy));
      break;
    default: break;
  }
  // Negating the result leaves ties at 0, so the stable sort keeps tied rows in their found order
  // in both directions.
  return ascending ? c : -c;
}

std::vector<std::size_t> SortOverlapRows(const std::vector<OverlapLineStruct>& rows, int column,
                                         bool ascending, double targetKeV) {
  std::vector<std::size_t> order(rows.size());
  // Indices are sorted instead of rows: energies 6.4, 5.9 and 7.1 in ascending order give 1, 0, 2.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareOverlapRows(rows[a], rows[b], column, ascending, targetKeV) < 0;
  });
  return order;
}

std::string OverlapCellText(const OverlapLineStruct& row, int column, bool iupacNames,
                            double targetKeV) {
  switch (column) {
    case kOverlapEnergy: return platform::FormatG(row.energy, 6);
    case kOverlapElement: return row.symbol;
    // The Siegbahn name here is the one with markup, so the cell must be drawn by code that
    // understands it.
    case kOverlapLine: return iupacNames ? row.iupacName : row.siegbahnName;
    case kOverlapIntensity: return platform::FormatFixed(row.intensity, 4);
    case kOverlapDifference: return platform::FormatFixed(std::fabs(row.energy - targetKeV), 5);
    default: return {};
  }
}

std::string FormatOverlapListing(const std::vector<OverlapLineStruct>& rows, double targetKeV,
                                 double windowKeV, bool iupacNames) {
  // No rows means no text at all, not even the headings.
  if (rows.empty()) return {};
  std::string text = "Velrix Overlap Listing\n";
  text += "Energy\t" + platform::FormatG(targetKeV, 6) + " keV\n";
  text += "Overlap\t" + platform::FormatG(windowKeV, 6) + " keV\n";
  text += "Energy (keV)\tSymbol\tLine\tIntensity (arb.)\tDifference (keV)\n";
  for (const OverlapLineStruct& row : rows) {
    text += platform::FormatG(row.energy, 6);
    text += '\t';
    text += row.symbol;
    text += '\t';
    // The listing is plain text and takes the simple name, which carries no markup.
    text += iupacNames ? row.iupacName : row.simpleSiegbahnName;
    text += '\t';
    text += platform::FormatFixed(row.intensity, 4);
    text += '\t';
    text += platform::FormatFixed(std::fabs(row.energy - targetKeV), 5);
    text += '\n';
  }
  return text;
}

std::vector<ElementLineItem> ElementLineItems(const atomdata::Element& element) {
  std::vector<ElementLineItem> items;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      items.push_back({edge.GetSiegbahnName(l), e + 256u * l});
  }
  return items;
}

bool LineEnergyOfItem(const atomdata::Element& element, unsigned data, double& energyKeV) {
  const unsigned e = data % 256u, l = data / 256u;
  // The edge is tested first because GetEdge is called with it in the second test. A number that
  // does not fit this element returns false and leaves energyKeV alone.
  if (e >= element.GetNumEdges() || l >= element.GetEdge(e).GetNumLines()) return false;
  energyKeV = element.GetEdge(e).GetLine(l).energy;
  return true;
}

}  // namespace velrix
