// Geometry of printed result tables: one header row of column titles and
// body rows whose cells the caller draws. Counting and drawing use the same
// row heights, so every counted row lies wholly inside the page.
//
// Units are the logical units of the device; h and e are a font's height and
// external leading; divisions truncate toward zero.
#pragma once

#include <vector>

// The height of a header or body row: 3 (h + e) / 2.
int TableRowHeight(int height, int externalLeading);
// A grid line of lineWidthTwips at dpi: MulDiv(lineWidth, dpi, 1440), at least 1.
int TableLineThickness(int lineWidthTwips, int dpi);
// Body rows of rowHeight that fit below a header of headerHeight in a page
// from top to bottom; 0 when not even the header fits.
unsigned TableRowsThatFit(int top, int bottom, int headerHeight, int rowHeight);
// The left edge of each column and, last, the right edge of the table, for
// widths in average character widths of avgCharWidth.
std::vector<int> TableColumnEdges(const std::vector<unsigned>& widths, int avgCharWidth);
// MulDiv as the system rounds it: a x b / c to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);
