#include "kolmmfc/ui/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/dcprint.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kolmmfc/tablelayout.h"

namespace {

struct FontMetrics {
  int height, leading, avgWidth;
};

FontMetrics Metrics(wxDC& dc, const wxFont& font) {
  wxFont old = dc.GetFont();
  dc.SetFont(font);
  wxFontMetrics m = dc.GetFontMetrics();
  dc.SetFont(old.IsOk() ? old : font);
  return {m.height, m.externalLeading, std::max(1, m.averageWidth)};
}

bool Meets(const wxRect& a, const wxRect& b) {
  return a.GetLeft() < b.GetRight() + 1 && b.GetLeft() < a.GetRight() + 1 && a.GetTop() < b.GetBottom() + 1 &&
         b.GetTop() < a.GetBottom() + 1 && a.width > 0 && a.height > 0;
}

void FillIfMeets(wxDC& dc, const wxRect& r, const wxRect& page, const wxColour& colour) {
  if (!Meets(r, page)) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(r);
}

}  // namespace

unsigned GetNumLines(wxDC& dc, const wxRect& rect, const wxFont& headerFont, const wxFont& bodyFont) {
  FontMetrics h = Metrics(dc, headerFont), b = Metrics(dc, bodyFont);
  return TableRowsThatFit(rect.GetTop(), rect.GetBottom() + 1, TableRowHeight(h.height, h.leading),
                          TableRowHeight(b.height, b.leading));
}

namespace {

// Keeps a DC's user scale for a scope and restores it.
class UserScaleSaver {
public:
  explicit UserScaleSaver(wxDC& dc) : dc_(dc) { dc.GetUserScale(&x_, &y_); }
  ~UserScaleSaver() { dc_.SetUserScale(x_, y_); }
  void Shrink(double f) { dc_.SetUserScale(x_ * f, y_ * f); }

private:
  wxDC& dc_;
  double x_ = 1.0, y_ = 1.0;
};

// The table at the DC's present scale, laid out with the fonts' metrics h
// and b as measured at full size (a font's metrics taken at a smaller scale
// are rounded in device pixels and would widen the table again); its rules
// are at least minRule wide.
void DrawTable(wxDC& dc, const wxFont& headerFont, const wxFont& bodyFont, const FontMetrics& h,
               const FontMetrics& b, const wxRect& rect, const PlotTableStruct& table,
               const std::vector<wxString>& titles, int minRule) {
  FillIfMeets(dc, rect, rect, table.backColour);
  int headerH = TableRowHeight(h.height, h.leading), rowH = TableRowHeight(b.height, b.leading);
  wxSize ppi = dc.GetPPI();
  int tx = std::max(minRule, TableLineThickness(table.lineWidth, ppi.x));
  int ty = std::max(minRule, TableLineThickness(table.lineWidth, ppi.y));
  std::vector<int> edges = TableColumnEdges(table.widths, h.avgWidth);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(headerFont);
  dc.SetTextForeground(table.headerColour);
  for (size_t i = 0; i < table.widths.size() && i < titles.size(); ++i) {
    wxSize extent = dc.GetTextExtent(titles[i]);
    int centre = edges[i] + static_cast<int>(table.widths[i]) * h.avgWidth / 2;
    dc.DrawText(titles[i], centre - extent.x / 2, headerH / 4);
  }
  FillIfMeets(dc, wxRect(wxPoint(0, headerH - ty), wxPoint(edges.back() - 1, headerH - 1)), rect, table.gridColour);
  dc.SetFont(bodyFont);
  dc.SetTextForeground(table.bodyColour);
  int bottom = headerH + static_cast<int>(table.rows) * rowH;
  FillIfMeets(dc, wxRect(0, 0, tx, bottom), rect, table.gridColour);
  for (size_t i = 0; i < table.widths.size(); ++i) {
    for (unsigned j = 0; j < table.rows; ++j) {
      wxRect cell(wxPoint(edges[i] + tx, headerH + static_cast<int>(j) * rowH),
                  wxPoint(edges[i + 1] - 1, headerH + static_cast<int>(j + 1) * rowH - 1));
      if (table.drawCell && Meets(cell, rect)) table.drawCell(dc, cell, j, static_cast<unsigned>(i));
    }
    FillIfMeets(dc, wxRect(edges[i + 1], 0, tx, bottom), rect, table.gridColour);
  }
}

}  // namespace

void PlotTable(wxDC& dc, const wxFont& headerFont, const wxFont& bodyFont, const wxRect& rect,
               const PlotTableStruct& table, const std::vector<wxString>& titles) {
  if (table.widths.empty()) return;
  // A table wider than the page is drawn smaller, text and all, so that
  // every column reaches the paper; the origin stays at the table's corner.
  const FontMetrics h = Metrics(dc, headerFont), b = Metrics(dc, bodyFont);
  UserScaleSaver scale(dc);
  wxRect page = rect;
  const int wide = TableColumnEdges(table.widths, h.avgWidth).back();
  // The rules at full size; drawn smaller, at least a device pixel.
  int rule = TableLineThickness(table.lineWidth, dc.GetPPI().x);
  const int room = rect.GetRight() + 1;
  if (rect.width > 0 && wide + rule > room) {
    double f = 1.0;
    for (int pass = 0; pass < 3; ++pass) {  // the rule widens as the table shrinks
      f = static_cast<double>(room) / (wide + rule);
      rule = std::max(rule, static_cast<int>(std::ceil(1.0 / f)));
    }
    f = static_cast<double>(room) / (wide + rule);
    scale.Shrink(f);
    page = wxRect(wxPoint(static_cast<int>(std::floor(rect.x / f)), static_cast<int>(std::floor(rect.y / f))),
                  wxPoint(wide + rule - 1, static_cast<int>(std::floor((rect.GetBottom() + 1) / f)) - 1));
  }
  DrawTable(dc, headerFont, bodyFont, h, b, page, table, titles, rule);
}

// --- Printout ------------------------------------------------------------

wxSize FitPageAtDCResolution(wxPrintout& printout) {
  int w = 0, h = 0, ppiX = 0, ppiY = 0;
  printout.GetPageSizePixels(&w, &h);
  printout.GetPPIPrinter(&ppiX, &ppiY);
  wxDC* dc = printout.GetDC();
  if (!dc || w <= 0 || h <= 0) return wxSize(w, h);
  const wxSize ppi = dc->GetPPI();
  if (ppiX > 0 && ppiY > 0 && ppi.x > 0 && ppi.y > 0) {
    w = static_cast<int>(static_cast<long long>(w) * ppi.x / ppiX);
    h = static_cast<int>(static_cast<long long>(h) * ppi.y / ppiY);
  }
  if (w > 0 && h > 0) printout.FitThisSizeToPage(wxSize(w, h));
  return wxSize(w, h);
}

wxFont PrintedFont(wxDC& dc, const wxFont& font) {
  if (!font.IsOk() || font.IsUsingSizeInPixels()) return font;
  int ppi = dc.GetPPI().y;
  if (ppi <= 0) ppi = 96;
  wxFont sized(font);
  if (wxDynamicCast(&dc, wxPrinterDC)) {
    // A printer's DC draws a point font as many of its dots high as the
    // font has pixels on a screen at the toolkit's standard resolution (96
    // to the inch), so P points on paper take P x ppi / 96 "points"; a
    // pixel size would go through the screen's own resolution there.
    sized.SetFractionalPointSize(font.GetFractionalPointSize() * ppi / wxDisplay::GetStdPPIValue());
    return sized;
  }
  sized.SetPixelSize(wxSize(0, std::max(1, static_cast<int>(std::lround(font.GetFractionalPointSize() * ppi / 72.0)))));
  return sized;
}

wxFont PrintedFontOfHeight(wxDC& dc, const wxFont& font, int dots, int ppi) {
  if (!font.IsOk() || dots == 0 || ppi <= 0) return font;
  wxFont points(font);
  points.SetFractionalPointSize(std::abs(dots) * 72.0 / ppi);
  return PrintedFont(dc, points);
}

TablePrintout::TablePrintout(PlotTableStruct table, std::vector<wxString> titles, wxFont headerFont, wxFont bodyFont)
    : wxPrintout("Table"), table_(std::move(table)), titles_(std::move(titles)), headerFont_(headerFont),
      bodyFont_(bodyFont) {}

// The page less half an inch of margin all round, at the logical origin,
// at the DC's resolution (a preview's DC is scaled to show the page whole).
wxRect TablePrintout::PageArea(wxDC& dc) {
  const wxSize paper = FitPageAtDCResolution(*this);
  margin_ = dc.GetPPI().y / 2;
  return wxRect(0, 0, paper.x - 2 * margin_, paper.y - 2 * margin_);
}

void TablePrintout::OnPreparePrinting() {
  wxDC* dc = GetDC();
  if (!dc) return;
  area_ = PageArea(*dc);
  rowsPerPage_ = std::max(1u, GetNumLines(*dc, area_, PrintedFont(*dc, headerFont_), PrintedFont(*dc, bodyFont_)));
  pages_ = std::max(1, static_cast<int>((table_.rows + rowsPerPage_ - 1) / rowsPerPage_));
}

bool TablePrintout::HasPage(int page) { return page >= 1 && page <= pages_; }

void TablePrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *from = 1;
  *maxPage = *to = pages_;
}

bool TablePrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || !HasPage(page)) return false;
  unsigned first = static_cast<unsigned>(page - 1) * rowsPerPage_;
  PlotTableStruct part = table_;
  part.rows = std::min(rowsPerPage_, table_.rows - std::min(first, table_.rows));
  auto draw = table_.drawCell;
  part.drawCell = [draw, first](wxDC& d, const wxRect& cell, unsigned row, unsigned column) {
    if (draw) draw(d, cell, row + first, column);
  };
  area_ = PageArea(*dc);
  // The margin in the DC's own pixels (a preview's scale applies).
  dc->SetDeviceOrigin(dc->LogicalToDeviceXRel(margin_), dc->LogicalToDeviceYRel(margin_));
  PlotTable(*dc, PrintedFont(*dc, headerFont_), PrintedFont(*dc, bodyFont_), area_, part, titles_);
  dc->SetDeviceOrigin(0, 0);
  return true;
}

namespace {

// Lets the graphics context of a bare cairo context know the page size.
// wx takes the size of a context made from a native one as 0 x 0, and its
// DC then clips everything away at the first reset of the clipping region:
// a page would come out with whatever was drawn before the reset only.
struct ContextSize : wxGraphicsContext {
  static void Set(wxGraphicsContext& gc, double width, double height) {
    gc.*(&ContextSize::m_width) = width;
    gc.*(&ContextSize::m_height) = height;
  }
};

// A DC over a graphics context that answers the page's resolution as its
// own, as a printer's DC does (a bare context answers 72 whatever its
// scale).
class PageDCImpl : public wxGCDCImpl {
public:
  PageDCImpl(wxDC* owner, wxGraphicsContext* gc, int dpi) : wxGCDCImpl(owner, gc), dpi_(dpi) {}
  wxSize GetPPI() const override { return wxSize(dpi_, dpi_); }

private:
  int dpi_;
};

class PageDC : public wxDC {
public:
  PageDC(wxGraphicsContext* gc, int dpi) : wxDC(new PageDCImpl(this, gc, dpi)) {}
};

}  // namespace

bool PrintToCairoSurface(wxPrintout& printout, cairo_surface_t* surface, double widthPt, double heightPt,
                         int dpi, std::string* error) {
  cairo_t* cr = cairo_create(surface);
  double scale = 72.0 / dpi;
  cairo_scale(cr, scale, scale);
  wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
  bool ok = gc != nullptr;
  if (ok) {
    wxSize pixels(static_cast<int>(widthPt / scale), static_cast<int>(heightPt / scale));
    ContextSize::Set(*gc, pixels.x, pixels.y);
    PageDC dc(gc, dpi);
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(dpi, dpi);
    printout.SetPageSizePixels(pixels.x, pixels.y);
    printout.SetPageSizeMM(static_cast<int>(std::lround(widthPt * 25.4 / 72.0)),
                           static_cast<int>(std::lround(heightPt * 25.4 / 72.0)));
    printout.SetDC(&dc);
    printout.OnPreparePrinting();
    int minPage = 1, maxPage = 1, from = 1, to = 1;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    printout.OnBeginPrinting();
    ok = printout.OnBeginDocument(from, to);
    for (int page = from; ok && page <= to && printout.HasPage(page); ++page) {
      ok = printout.OnPrintPage(page);
      cairo_show_page(cr);
    }
    printout.OnEndDocument();
    printout.OnEndPrinting();
    printout.SetDC(nullptr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) ok = false;
  if (!ok && error && error->empty()) *error = "The pages could not be rendered.";
  return ok;
}

bool PrintToPDF(wxPrintout& printout, const std::string& path, int dpi, std::string* error) {
  const double widthPt = 595.276, heightPt = 841.89;  // A4
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), widthPt, heightPt);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return false;
  }
  std::string reason;
  bool ok = PrintToCairoSurface(printout, surface, widthPt, heightPt, dpi, &reason);
  cairo_surface_finish(surface);
  if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) ok = false;
  if (!ok && error) *error = "The pages could not be rendered to " + path;
  cairo_surface_destroy(surface);
  return ok;
}

// --- Status bar ----------------------------------------------------------

MyStatusBar::MyStatusBar(wxWindow* parent, wxWindowID id) : wxStatusBar(parent, id) {}

void MyStatusBar::SetOwnerDrawn(int pane, bool ownerDrawn) {
  if (pane < 0) return;
  if (ownerDrawn_.size() <= static_cast<size_t>(pane)) ownerDrawn_.resize(static_cast<size_t>(pane) + 1, false);
  ownerDrawn_[static_cast<size_t>(pane)] = ownerDrawn;
  Refresh();
}

bool MyStatusBar::IsOwnerDrawn(int pane) const {
  return pane >= 0 && static_cast<size_t>(pane) < ownerDrawn_.size() && ownerDrawn_[static_cast<size_t>(pane)];
}

const wxBitmap& MyStatusBar::PaneBitmap(int pane) const {
  static const wxBitmap none;
  return pane >= 0 && static_cast<size_t>(pane) < cache_.size() ? cache_[static_cast<size_t>(pane)] : none;
}

void MyStatusBar::DrawPane(wxDC& dc, int pane) {
  wxRect rect;
  if (!GetFieldRect(pane, rect)) return;
  DrawPaneIn(dc, pane, rect, dc.GetCharHeight());
}

void MyStatusBar::DrawPaneIn(wxDC& dc, int pane, const wxRect& rect, int textHeight) {
  size_t count = static_cast<size_t>(GetFieldsCount());
  if (cache_.size() != count) cache_.assign(count, wxBitmap());
  if (pane < 0 || static_cast<size_t>(pane) >= count || rect.width <= 0 || rect.height <= 0) return;
  wxBitmap& bitmap = cache_[static_cast<size_t>(pane)];
  if (!bitmap.IsOk() || bitmap.GetWidth() != rect.width || bitmap.GetHeight() != rect.height)
    bitmap = wxBitmap(rect.width, rect.height);
  {
    // The whole pane is painted, background first: the text before it
    // never shows through the new one.
    wxMemoryDC memory(bitmap);
    memory.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    memory.Clear();
    memory.SetFont(GetFont());
    memory.SetTextForeground(*wxBLACK);
    memory.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    memory.DrawText(GetStatusText(pane), 2, std::max(0, (rect.height - textHeight) / 2));
  }
  dc.DrawBitmap(bitmap, rect.GetTopLeft());
}

void MyStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int pane, int textHeight) {
  // The bar's own paint asks for each pane's text inside its frame: an
  // owner-drawn pane gives its picture there, in the paint's context.
  if (IsOwnerDrawn(pane))
    DrawPaneIn(dc, pane, rect, textHeight);
  else
    wxStatusBar::DrawFieldText(dc, rect, pane, textHeight);
}

// --- MyRich --------------------------------------------------------------

int RenderMyRich(wxDC& dc, const wxPoint& pos, const std::string& markup, int scale, int align, MyRichVAlign valign) {
  wxFont regular = dc.GetFont();
  if (!regular.IsOk()) regular = *wxNORMAL_FONT;
  wxFontMetrics m = dc.GetFontMetrics();
  // Drawn from the top of the line, so the shifts are those of top alignment.
  MyRichShifts shifts = ComputeMyRichShifts(MyRichVAlign::Top, m.height, m.ascent, m.descent, m.internalLeading, scale);
  wxFont small = regular;
  small.SetFractionalPointSize(regular.GetFractionalPointSize() * scale / 10.0);
  const std::vector<MyRichRun> runs = ParseMyRich(markup);
  // ParseMyRich gives Symbol runs as the Unicode letters their codes stand
  // for (a as alpha). Desktop fonts here are Unicode fonts, and a "Symbol"
  // face is often not installed, so they are drawn in the line's own font.
  auto fontOf = [&](const MyRichRun& run) -> const wxFont& {
    return run.font == MyRichRun::Font::Small ? small : regular;
  };
  int total = 0;
  for (const MyRichRun& run : runs) {
    dc.SetFont(fontOf(run));
    total += dc.GetTextExtent(wxString::FromUTF8(run.text)).x;
  }
  int mode = align & wxALIGN_RIGHT ? 2 : align & wxALIGN_CENTRE_HORIZONTAL ? 1 : 0;
  int x = pos.x - static_cast<int>(std::lround(mode * total / 2.0));
  // wx draws text from its top; the reference line of pos moves it up.
  int baseY = pos.y - (valign == MyRichVAlign::Baseline ? m.ascent : valign == MyRichVAlign::Bottom ? m.height : 0);
  for (const MyRichRun& run : runs) {
    dc.SetFont(fontOf(run));
    int shift = run.shift > 0 ? shifts.raise : run.shift < 0 ? shifts.lower : 0;
    wxString text = wxString::FromUTF8(run.text);
    dc.DrawText(text, x, baseY + shift);
    x += dc.GetTextExtent(text).x;
  }
  dc.SetFont(regular);
  return total;
}
