// Printed tables and rendering to PDF without a printer, the owner-drawn
// status bar, and MyRich labels drawn into any device context.
#pragma once

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/statusbr.h>

#include <functional>
#include <string>
#include <vector>

#include "kolmmfc/rtf.h"

struct PlotTableStruct {
  std::vector<unsigned> widths;  // in average character widths of the header font
  unsigned rows = 0;
  int lineWidth = 20;  // twips
  wxColour gridColour = *wxBLACK;
  wxColour headerColour = *wxBLACK;
  wxColour bodyColour = *wxBLACK;
  wxColour backColour = *wxWHITE;
  std::function<void(wxDC& dc, const wxRect& cell, unsigned row, unsigned column)> drawCell;
};

// Body rows that fit into rect below the header; the same row heights as
// PlotTable draws.
unsigned GetNumLines(wxDC& dc, const wxRect& rect, const wxFont& headerFont, const wxFont& bodyFont);
// Draws the table at the device origin; rect is the visible page area in the
// same coordinates. Cells that meet rect are handed to drawCell. A table
// wider than rect is drawn smaller, at the scale that makes it as wide as
// rect, so that no column is cut at the paper's edge; drawCell then draws
// at that scale too (its cell is in the table's own units).
void PlotTable(wxDC& dc, const wxFont& headerFont, const wxFont& bodyFont, const wxRect& rect,
               const PlotTableStruct& table, const std::vector<wxString>& titles);

// Sets up the printout's DC for a page laid out at the DC's own resolution
// (GetPPI: the printer's when printing, the screen's in a preview) and
// answers that page's size. A preview's DC is the size of its picture, not
// of the printer's page: it is scaled so that the page shows whole, as it
// will print.
wxSize FitPageAtDCResolution(wxPrintout& printout);

// font as a page laid out at the DC's resolution must draw it: a size in
// points becomes a height in the DC's units (points x its pixels per inch
// / 72). The toolkit sizes a point font at 96 units to the inch whatever
// the context, so on a printer's page at its own resolution the text came
// out at a third of its size or less; a printer's DC takes a point size as
// one for the standard screen and is given the size that draws the points
// asked for. A font sized in pixels is the DC's already and stays as it is.
wxFont PrintedFont(wxDC& dc, const wxFont& font);

// font drawn `dots` of the DC's units high on a page at `ppi` (a height made
// for the page, as the display settings give it): as points, which a
// printer's DC draws at their size too.
wxFont PrintedFontOfHeight(wxDC& dc, const wxFont& font, int dots, int ppi);

// A printout of a table over as many pages as its rows need; drawCell
// receives the table's own row numbers.
class TablePrintout : public wxPrintout {
public:
  TablePrintout(PlotTableStruct table, std::vector<wxString> titles, wxFont headerFont, wxFont bodyFont);
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;
  void OnPreparePrinting() override;
  int PageCount() const { return pages_; }
  // The table's area on a page, in the logical units the cells get.
  const wxRect& TableArea() const { return area_; }

private:
  wxRect PageArea(wxDC& dc);
  wxRect area_;
  int margin_ = 0;
  PlotTableStruct table_;
  std::vector<wxString> titles_;
  wxFont headerFont_, bodyFont_;
  unsigned rowsPerPage_ = 0;
  int pages_ = 1;
};

// Renders every page of printout into a PDF file of A4 pages, dpi logical
// units to the inch, which the printout's DC reports as its resolution, as
// a printer's does (and, like a printer's, it draws a point font at 96
// units to the inch); false with a reason on failure.
bool PrintToPDF(wxPrintout& printout, const std::string& path, int dpi, std::string* error);

// Renders every page of printout onto a cairo surface (a PDF file's, or an
// image's for a look at the pages) of widthPt x heightPt points, one
// surface page per printed page.
typedef struct _cairo_surface cairo_surface_t;
bool PrintToCairoSurface(wxPrintout& printout, cairo_surface_t* surface, double widthPt, double heightPt,
                         int dpi, std::string* error);

// A status bar whose owner-drawn panes are drawn without flicker through a
// bitmap per pane, kept while the pane keeps its size.
class MyStatusBar : public wxStatusBar {
public:
  MyStatusBar(wxWindow* parent, wxWindowID id = wxID_ANY);
  // Panes drawn by the bar itself.
  void SetOwnerDrawn(int pane, bool ownerDrawn);
  // The cached bitmap of a pane (invalid before it was first drawn).
  const wxBitmap& PaneBitmap(int pane) const;
  bool IsOwnerDrawn(int pane) const;
  // Draws an owner-drawn pane over its whole field.
  void DrawPane(wxDC& dc, int pane);

protected:
  // The bar's paint: owner-drawn panes draw their picture, whole, inside
  // their frame; the others their text.
  void DrawFieldText(wxDC& dc, const wxRect& rect, int pane, int textHeight) override;

private:
  void DrawPaneIn(wxDC& dc, int pane, const wxRect& rect, int textHeight);
  std::vector<bool> ownerDrawn_;
  std::vector<wxBitmap> cache_;
};

// Draws MyRich markup at pos; scale is the small font's height in tenths of
// the current font's. align: wxALIGN_LEFT, wxALIGN_CENTRE_HORIZONTAL or
// wxALIGN_RIGHT about pos; valign the vertical reference of pos.
// Answers the width drawn.
int RenderMyRich(wxDC& dc, const wxPoint& pos, const std::string& markup, int scale, int align = wxALIGN_LEFT,
                 MyRichVAlign valign = MyRichVAlign::Top);
