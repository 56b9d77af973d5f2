/*
 * Integer arithmetic for laying out a table: scaling, row height, line thickness, rows that fit
 * and column edges.
 */
#include "kolmmfc/tablelayout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Adds half the divisor to the magnitude before dividing, so halves round away from zero: 5 * 1 /
// 2 gives 3 and -5 * 1 / 2 gives -3.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t d = std::llabs(static_cast<int64_t>(c));
  int64_t q = (std::llabs(p) + d / 2) / d;
  return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

int TableRowHeight(int height, int externalLeading) { return 3 * (height + externalLeading) / 2; }

int TableLineThickness(int lineWidthTwips, int dpi) { return std::max(1, MulDiv(lineWidthTwips, dpi, 1440)); }

unsigned TableRowsThatFit(int top, int bottom, int headerHeight, int rowHeight) {
  int first = top + headerHeight;
  if (first >= bottom || rowHeight <= 0) return 0;
  return static_cast<unsigned>((bottom - first) / rowHeight);
}

std::vector<int> TableColumnEdges(const std::vector<unsigned>& widths, int avgCharWidth) {
  std::vector<int> edges{0};
  for (unsigned w : widths) edges.push_back(edges.back() + static_cast<int>(w) * avgCharWidth);
  return edges;
}
