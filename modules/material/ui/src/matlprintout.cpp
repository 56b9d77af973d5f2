/*
 * Prints a material's name, total weight and difference analyte, then tables of its analytes,
 * known constituents and standards. The layout is counted in lines numbered from 0 through the
 * whole document, and PrintContents serves two passes over it. OnPreparePrinting runs it as page 0
 * to find the last line needed, hence the page count; OnPrintPage runs it again for each page,
 * drawing what that page holds. Both passes must step through the same lines, or the count and the
 * printed pages disagree.
 */
#include "material/ui/matlprintout.h"

#include <algorithm>
#include <cstdlib>

#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/formstrings.h"
#include "material/ui/materialforms.h"

#if __has_include("velrix/pages/optionpages.h")
#include "velrix/pages/optionpages.h"
// Also decides the margins: with this macro the body rectangle comes from the standard page
// layout, without it from a one-inch border, and then no heading or title is printed.
#define MATLPRINTOUT_HAVE_STANDARD_PAGE 1
#endif

namespace material::ui {

namespace {

// Column widths in average character widths.
constexpr unsigned kWideColumn = 40;
constexpr unsigned kElementColumn = 11;
// Stored densities are g/cm³; the printed line names kg/m³.
constexpr double kKgPerM3PerGPerCm3 = 1000.0;

wxString Utf8(const std::string& s) { return wxString::FromUTF8(s); }

// "%s" and "%0.6lg" of a string-table format, filled in order.
wxString FillFormat(int id, const std::vector<wxString>& values) {
  wxString format = FormString(id);
  format.Replace("%%", "%");
  // Each value takes the first placeholder still left, so values must be listed in the string's
  // order: {"um", "5"} turns "T (%s) = %0.6lg" into "T (um) = 5". Numbers arrive already
  // formatted, so the precision in the placeholder has no effect.
  for (const wxString& value : values) {
    const int s = format.Find("%s"), g = format.Find("%0.6lg");
    if (s != wxNOT_FOUND && (g == wxNOT_FOUND || s < g))
      format.replace(static_cast<size_t>(s), 2, value);
    else if (g != wxNOT_FOUND)
      format.replace(static_cast<size_t>(g), 6, value);
  }
  return format;
}

// Goes through the printout's DrawText rather than the DC's, so that cell texts reach the sink as
// well.
struct CellPainter {
  MaterialPrintout* printout;
  TableDrawStruct* draw;
  void Text(wxDC& dc, const wxRect& cell, const wxString& text) const {
    printout->DrawText(dc, text, wxPoint(cell.x + draw->leftMargin, cell.y + cell.height / 4));
  }
};

}  // namespace

// Cell callback for the table of known constituents. The row counts from the top of the part being
// drawn, so firstRow is added to get the material's index; an index past the end leaves the cell
// blank.
void DrawKnCell(wxDC& dc, const wxRect& cell, int row, int column, void* data) {
  auto* draw = static_cast<TableDrawStruct*>(data);
  if (!draw || !draw->printout) return;
  const BaseMaterial& material = draw->printout->GetMatl();
  const unsigned i = draw->firstRow + static_cast<unsigned>(row);
  if (i >= material.GetNKnowns()) return;
  const KnownConstituent& known = material.GetKnown(i);
  CellPainter{draw->printout, draw}.Text(dc, cell,
                                         column == 0 ? Utf8(known.stoichiometry) : FormatNumber(known.concentration));
}

MaterialPrintout::MaterialPrintout(const BaseMaterial& material, const wxString& title)
    : wxPrintout(title), material_(material) {}

// Page texts other than table headers pass through here. The 0 is a placeholder page number, which
// OnPrintPage replaces by wrapping the sink.
void MaterialPrintout::DrawText(wxDC& dc, const wxString& text, const wxPoint& pos) {
  dc.DrawText(text, pos);
  if (sink_) sink_(0, text);
}

// Both passes build their page here, so fonts, line height and lines per page follow from the DC
// by the same steps each time.
MaterialPrintout::Page MaterialPrintout::MakePage(wxDC& dc, int page) {
  Page p;
  p.dc = &dc;
  p.page = page;
  // At the DC's resolution: a preview's DC is scaled to show the page whole.
  const wxRect paper(wxPoint(0, 0), FitPageAtDCResolution(*this));
#ifdef MATLPRINTOUT_HAVE_STANDARD_PAGE
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(dc);
  p.normal = PrintedFont(dc, MakeFontFromLogFont(style.textFont));
  p.body = velrix::pages::GetStandardPagePrintRect(dc, paper, false, style);
#else
  p.normal = PrintedFont(dc, wxFont(wxFontInfo(10).FaceName("Arial")));
  const int inch = dc.GetPPI().y;
  p.body = paper.Deflate(inch, inch);
#endif
  if (!p.normal.IsOk()) p.normal = PrintedFont(dc, wxFont(wxFontInfo(10).FaceName("Arial")));
  p.bold = p.normal;
  p.bold.SetNumericWeight(700);
  dc.SetFont(p.normal);
  const wxFontMetrics metrics = dc.GetFontMetrics();
  // One line is one and a half text heights: a text height of 16 gives 24. The drawing code gets
  // the text height back as lineHeight * 2 / 3.
  p.lineHeight = std::max(1, 3 * (metrics.height + metrics.externalLeading) / 2);
  // At least 1, because the page arithmetic divides by this number.
  p.linesPerPage = std::max(1u, GetNumLines(dc, p.body, p.bold, p.normal));
  return p;
}

void MaterialPrintout::OnPreparePrinting() {
  // Without a DC nothing can be measured, and one page is reported.
  printPages_ = 1;
  wxDC* dc = GetDC();
  if (!dc) return;
  // A dry run of the layout: the pages are those its lines need.
  Page layout = MakePage(*dc, 0);
  PrintContents(layout);
  // Lines count from 0, so with 30 lines a page a last line of 29 needs one page and a last line
  // of 30 needs two.
  printPages_ = static_cast<int>(layout.lastLine / layout.linesPerPage) + 1;
}

bool MaterialPrintout::HasPage(int page) { return page >= 1 && page <= printPages_; }

void MaterialPrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *from = 1;
  *maxPage = *to = printPages_;
}

bool MaterialPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || !HasPage(page)) return false;
  Page p = MakePage(*dc, page);
#ifdef MATLPRINTOUT_HAVE_STANDARD_PAGE
  velrix::pages::StandardPageInfo info;
  info.paper = wxRect(wxPoint(0, 0), FitPageAtDCResolution(*this));
  info.page = page;
  info.lastPage = printPages_;
  info.productName = Utf8(velrix::pages::ProgramProductName());
  // Replaces the body rectangle from MakePage, while linesPerPage stays as computed there, so page
  // breaks fall where the dry run counted them.
  p.body = velrix::pages::PrintStandardPage(*dc, info, PageHeading(), PageTitle(), false,
                                            velrix::pages::PrintPageStyle(*dc), {});
#endif
  const wxFont previous = dc->GetFont();
  dc->SetFont(p.normal);
  dc->SetTextForeground(*wxBLACK);
  // The copy is what the wrapper calls; calling sink_ from inside it would recurse without end.
  // The original goes back after drawing, so wrappers don't pile up from page to page.
  const TextSink sink = sink_;
  if (sink) sink_ = [sink, page](int, const wxString& text) { sink(page, text); };
  PrintContents(p);
  sink_ = sink;
  dc->SetFont(previous.IsOk() ? previous : p.normal);
  return true;
}

wxString MaterialPrintout::PageHeading() const { return FormString(kIdsPrintMaterialHeader); }
wxString MaterialPrintout::PageTitle() const { return FormString(kIdsPrintMaterialTitle); }

void MaterialPrintout::PrintTitle(Page& page, const wxString& text, unsigned line, bool useBold) {
  // Counted before the test below, so the dry run learns of lines that are not drawn on the
  // current page.
  page.lastLine = std::max(page.lastLine, line);
  if (!page.dc || !page.Holds(line)) return;
  wxDC& dc = *page.dc;
  dc.SetFont(useBold ? page.bold : page.normal);
  const int h = page.lineHeight * 2 / 3;
  // The text starts three quarters of its height below the top of the line and so reaches a little
  // into the next one, which is why tables begin two lines below their title.
  DrawText(dc, text, wxPoint(page.body.x, page.body.y + page.Offset(line) + h * 3 / 4));
  dc.SetFont(page.normal);
}

unsigned MaterialPrintout::PrintMatlTable(Page& page, PlotTableStruct& table, TableDrawStruct& draw,
                                          const std::vector<wxString>& headers, unsigned rows, unsigned line,
                                          const std::function<void(wxDC&, const wxRect&, int, int, void*)>& painter) {
  const unsigned lines = page.linesPerPage;
  unsigned header = line, done = 0;
  if (page.dc) {
    page.dc->SetFont(page.normal);
    draw.leftMargin = std::max(1, page.dc->GetFontMetrics().averageWidth);
  }
  draw.printout = this;
  for (;;) {
    const unsigned fit = lines - header % lines - 1;
    // A header alone at the bottom of a page moves to the next page.
    if (fit == 0 && done < rows && lines > 1) {
      ++header;
      continue;
    }
    // With one line a page nothing ever fits below the header; taking one row anyway keeps the
    // loop moving to its end.
    const unsigned n = std::min(std::max(fit, lines == 1 ? 1u : 0u), rows - done);
    page.lastLine = std::max(page.lastLine, header + n);
    if (page.dc && page.page > 0 && page.Holds(header)) {
      wxDC& dc = *page.dc;
      draw.firstRow = done;
      table.rows = n;
      // Holds references to this call's painter and draw, so it must not be used after the call
      // returns; each part drawn sets it anew.
      table.drawCell = [&painter, &draw](wxDC& d, const wxRect& cell, unsigned row, unsigned column) {
        painter(d, cell, static_cast<int>(row), static_cast<int>(column), &draw);
      };
      const wxPoint origin(page.body.x, page.body.y + page.Offset(header));
      // The table is drawn from (0, 0), so the origin is moved to its corner. It must be converted
      // to device units first, as a preview's DC is scaled, and restored afterwards for the texts
      // that follow.
      const wxPoint device(dc.LogicalToDeviceX(origin.x), dc.LogicalToDeviceY(origin.y));
      const wxPoint previous = dc.GetDeviceOrigin();
      dc.SetDeviceOrigin(device.x, device.y);
      std::vector<wxString> titles(headers.begin(), headers.end());
      // The header row's texts reach the sink too.
      for (const wxString& title : titles)
        if (sink_) sink_(0, title);
      // The table's area runs from its header to the foot of the body: the
      // table fills it with its background, which must not cover what the
      // page holds above it (the header lines, earlier tables).
      PlotTable(dc, page.bold, page.normal,
                wxRect(0, 0, page.body.width, page.body.height - page.Offset(header)), table, titles);
      dc.SetDeviceOrigin(previous.x, previous.y);
      dc.SetFont(page.normal);
    }
    done += n;
    if (done >= rows) return header + n + 1;
    header = (header / lines + 1) * lines;
  }
}

// The line numbers are worked out for the whole document on every pass, and the page only decides
// what is drawn.
void MaterialPrintout::PrintContents(Page& page) {
  const BaseMaterial& m = material_;
  const unsigned nA = m.GetNAnalytes(), nK = m.GetNKnowns(), nS = m.GetNStandards();
  if (page.dc && page.page == 1) {
    wxDC& dc = *page.dc;
    dc.SetFont(page.normal);
    const int h = page.lineHeight * 2 / 3;
    const wxString lines[] = {FillFormat(kIdsPrintName, {Utf8(m.name)}),
                              FillFormat(kIdsPrintTotalWeight, {FormatNumber(m.totalWeight)}),
                              FillFormat(kIdsPrintDifference, {Utf8(m.differenceAnalyte)})};
    for (int i = 0; i < 3; ++i) DrawText(dc, lines[i], wxPoint(page.body.x, page.body.y + i * h));
  }
  page.lastLine = std::max(page.lastLine, 1u);
  PlotTableStruct table;
  table.lineWidth = 20;
  table.gridColour = table.headerColour = table.bodyColour = *wxBLACK;
  table.backColour = *wxWHITE;
  TableDrawStruct draw;
  unsigned cursor = 4;
  if (nA > 0) {
    PrintTitle(page, FormString(kIdsPrintAnalytes), 2, true);
    table.widths = {kWideColumn, kElementColumn, kWideColumn};
    const auto painter = [](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
      auto* d = static_cast<TableDrawStruct*>(data);
      const Analyte& a = d->printout->GetMatl().GetAnalyte(d->firstRow + static_cast<unsigned>(row));
      const std::string& text = column == 0 ? a.name : column == 1 ? a.element : a.stoichiometry;
      CellPainter{d->printout, d}.Text(dc, cell, Utf8(text));
    };
    cursor = PrintMatlTable(page, table, draw,
                            {FormString(kIdsColumnName), FormString(kIdsColumnElement),
                             FormString(kIdsColumnStoichiometry)},
                            nA, 4, painter) + 1;
  }
  if (nK > 0) {
    PrintTitle(page, FormString(kIdsPrintKnowns), cursor, true);
    table.widths = {kWideColumn, kWideColumn};
    cursor = PrintMatlTable(page, table, draw, {FormString(kIdsColumnStoichiometry), FormString(kIdsColumnC)}, nK,
                            cursor + 2, DrawKnCell) + 1;
  }
  if (nS > 0) {
    PrintTitle(page, FormString(kIdsPrintStandards), cursor, true);
    unsigned n = cursor + 2;
    table.widths = {kWideColumn, kWideColumn};
    const auto painter = [](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
      auto* d = static_cast<TableDrawStruct*>(data);
      const BaseMaterial& material = d->printout->GetMatl();
      const unsigned i = d->firstRow + static_cast<unsigned>(row);
      const wxString text = column == 0 ? Utf8(material.GetAnalyte(i).name)
                                        : FormatNumber(material.GetStandard(static_cast<unsigned>(d->index)).GetC(i));
      CellPainter{d->printout, d}.Text(dc, cell, text);
    };
    // Each standard takes its name on line n, thickness and density within lines n + 1 and n + 2,
    // and its table from n + 3. The table has a row per analyte.
    for (unsigned s = 0; s < nS; ++s) {
      const Standard& standard = m.GetStandard(s);
      PrintTitle(page, Utf8(standard.name), n, false);
      page.lastLine = std::max(page.lastLine, n + 2);
      if (page.dc && page.Holds(n + 1)) {
        wxDC& dc = *page.dc;
        dc.SetFont(page.normal);
        const int h = page.lineHeight * 2 / 3;
        const int y = page.body.y + page.Offset(n + 1);
        // The unit's name and its multiplier are both chosen from the same density, so the printed
        // number matches the printed unit.
        const double f = m.GetThickUnitsMul(standard.density);
        DrawText(dc,
                 FillFormat(kIdsPrintThickness,
                            {Utf8(m.GetThickUnitsStr(standard.density)), FormatNumber(standard.thickness * f)}),
                 wxPoint(page.body.x, y + h / 2));
        DrawText(dc, FillFormat(kIdsPrintDensity, {FormatNumber(standard.density * kKgPerM3PerGPerCm3)}),
                 wxPoint(page.body.x, y + 3 * h / 2));
      }
      // Tells the shared painter which standard's concentrations to read; it must be set before
      // the table is drawn.
      draw.index = static_cast<int>(s);
      n = PrintMatlTable(page, table, draw, {FormString(kIdsColumnAnalytes), FormString(kIdsColumnC)}, nA, n + 3,
                         painter) + 1;
    }
  }
}

}  // namespace material::ui
