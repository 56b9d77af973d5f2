#include <gtest/gtest.h>

#include <cairo.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <fstream>
#include <map>

#include "../../tests/test_support.h"
#include "kolmmfc/ui/printing.h"

namespace {

TEST(TablePrintingTest, EveryRowAppearsInThePdf) {
  TempFolder folder;
  const unsigned kRows = 250;
  std::map<std::pair<unsigned, unsigned>, int> drawn;
  int lowestCell = 0;
  PlotTableStruct table;
  table.widths = {10, 5, 12};
  table.rows = kRows;
  table.drawCell = [&](wxDC& dc, const wxRect& cell, unsigned row, unsigned column) {
    ++drawn[{row, column}];
    lowestCell = std::max(lowestCell, cell.GetBottom());
    dc.DrawText(wxString::Format("%u.%u", row, column), cell.GetTopLeft());
  };
  wxFont header(wxFontInfo(11).Bold()), body(wxFontInfo(9));
  (void)header;
  TablePrintout printout(table, {"Element", "Line", "Concentration"}, header, body);
  std::string path = folder.File("table.pdf"), error;
  ASSERT_TRUE(PrintToPDF(printout, path, 96, &error)) << error;
  EXPECT_GT(printout.PageCount(), 1);
  for (unsigned row = 0; row < kRows; ++row)
    for (unsigned column = 0; column < 3; ++column) EXPECT_EQ((drawn[{row, column}]), 1) << row << "," << column;
  EXPECT_LT(lowestCell, printout.TableArea().GetBottom() + 1);
  std::ifstream in(path, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
}

// Drawing that follows a reset of the clipping region (as graph and table
// printouts do between their parts) reaches the page.
class ClipResetPrintout : public wxPrintout {
public:
  bool OnPrintPage(int) override {
    wxDC* dc = GetDC();
    dc->SetClippingRegion(wxRect(0, 0, 10, 10));
    dc->DestroyClippingRegion();
    dc->SetPen(*wxBLACK_PEN);
    dc->SetBrush(*wxBLACK_BRUSH);
    dc->DrawRectangle(100, 100, 200, 200);
    return true;
  }
};

TEST(PdfPrintingTest, DrawingAfterAClipResetReachesThePage) {
  const int width = 300, height = 400;  // points, one pixel each
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  ClipResetPrintout printout;
  std::string error;
  ASSERT_TRUE(PrintToCairoSurface(printout, surface, width, height, 144, &error)) << error;
  // Device (100..300) at 144 dpi is (50..150) points.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto pixel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF; };
  EXPECT_EQ(pixel(100, 100), 0x000000u);
  EXPECT_EQ(pixel(20, 20), 0xFFFFFFu);
  cairo_surface_destroy(surface);
}

TEST(TablePrintingTest, CellsOutsideTheRectangleAreNotOffered) {
  wxBitmap bitmap(400, 300);
  wxMemoryDC dc(bitmap);
  PlotTableStruct table;
  table.widths = {10, 5};
  table.rows = 100;
  unsigned maxRow = 0, count = 0;
  table.drawCell = [&](wxDC&, const wxRect&, unsigned row, unsigned) {
    maxRow = std::max(maxRow, row);
    ++count;
  };
  wxFont font(wxFontInfo(9));
  wxRect rect(0, 0, 400, 300);
  unsigned fit = GetNumLines(dc, rect, font, font);
  PlotTable(dc, font, font, rect, table, {"A", "B"});
  EXPECT_GE(maxRow + 1, fit);
  EXPECT_LT(maxRow, fit + 2);  // at most one row cut by the edge
  EXPECT_EQ(count, 2 * (maxRow + 1));
}

// A table wider than its page is drawn smaller so that its last column
// reaches the paper, not cut at the page's edge; the DC's scale is left as
// it was.
TEST(TablePrintingTest, ATableWiderThanThePageIsDrawnSmallerToFitIt) {
  wxBitmap bitmap(640, 300);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetUserScale(1.0, 1.0);
  wxFont font(wxFontInfo(9));
  dc.SetFont(font);
  const int avg = dc.GetFontMetrics().averageWidth;
  PlotTableStruct table;
  table.widths = {30, 30, 30};
  table.rows = 3;
  std::map<unsigned, int> columns;
  table.drawCell = [&](wxDC& d, const wxRect& cell, unsigned, unsigned column) {
    ++columns[column];
    d.SetTextForeground(*wxBLACK);
    d.DrawText("0.000319388", cell.x + 2, cell.y);
  };
  const wxRect page(0, 0, 400, 300);
  ASSERT_GT(90 * avg, page.width);  // wider than the page at full size
  PlotTable(dc, font, font, page, table, {"r", "Error r", "Scale"});
  double sx = 0, sy = 0;
  dc.GetUserScale(&sx, &sy);
  EXPECT_EQ(sx, 1.0);
  EXPECT_EQ(sy, 1.0);
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  int rightmost = -1;
  for (int x = 0; x < image.GetWidth(); ++x)
    for (int y = 0; y < 100; ++y)
      if (image.GetRed(x, y) < 128) rightmost = std::max(rightmost, x);
  EXPECT_LT(rightmost, page.width);             // nothing past the page
  // The rule closing the last column stands at the page's edge.
  bool closed = false;
  for (int x = page.width - 3; x < page.width; ++x) closed = closed || image.GetRed(x, 30) < 128;
  EXPECT_TRUE(closed);
  EXPECT_EQ(columns, (std::map<unsigned, int>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST(StatusBarTest, PaneBitmapsAreKeptWhileTheirSizeStays) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "status", wxDefaultPosition, wxSize(600, 200));
  auto* bar = new MyStatusBar(frame);
  frame->SetStatusBar(bar);
  int widths[] = {-1, 120};
  bar->SetFieldsCount(2, widths);
  bar->SetOwnerDrawn(0, true);
  bar->SetOwnerDrawn(1, true);
  bar->SetStatusText("Ready", 0);
  bar->SetStatusText("12.3 keV", 1);
  frame->Show();
  wxBitmap target(600, 40);
  wxMemoryDC dc(target);
  bar->DrawPane(dc, 0);
  bar->DrawPane(dc, 1);
  wxObjectRefData* first0 = bar->PaneBitmap(0).GetRefData();
  wxObjectRefData* first1 = bar->PaneBitmap(1).GetRefData();
  bar->DrawPane(dc, 0);
  EXPECT_EQ(bar->PaneBitmap(0).GetRefData(), first0);
  bar->SetSize(wxSize(500, bar->GetSize().y));
  bar->DrawPane(dc, 0);
  bar->DrawPane(dc, 1);
  EXPECT_NE(bar->PaneBitmap(0).GetRefData(), first0);  // the stretching pane changed size
  EXPECT_EQ(bar->PaneBitmap(1).GetRefData(), first1);
  int three[] = {-1, 120, 80};
  bar->SetFieldsCount(3, three);
  bar->DrawPane(dc, 2);
  EXPECT_FALSE(bar->PaneBitmap(1).IsOk());  // a new pane count drops the cache
  frame->Destroy();
}

TEST(MyRichTest, SuperscriptIsDrawnSmallerAndHigher) {
  wxBitmap bitmap(200, 80);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetFont(wxFontInfo(20));
  dc.SetTextForeground(*wxBLACK);
  wxSize x = dc.GetTextExtent("x");
  int width = RenderMyRich(dc, wxPoint(10, 20), "x\\u2", 8);
  wxFont small = dc.GetFont();
  small.SetFractionalPointSize(small.GetFractionalPointSize() * 0.8);
  dc.SetFont(small);
  EXPECT_EQ(width, x.x + dc.GetTextExtent("2").x);
  EXPECT_EQ(RenderMyRich(dc, wxPoint(0, 0), "", 8), 0);
  dc.SelectObject(wxNullBitmap);
  wxImage image = bitmap.ConvertToImage();
  // The topmost ink of the "2" lies above the topmost ink of the "x".
  auto topInk = [&](int from, int to) {
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int px = from; px < to; ++px)
        if (image.GetRed(px, y) < 128) return y;
    return image.GetHeight();
  };
  EXPECT_LT(topInk(10 + x.x, 10 + width), topInk(10, 10 + x.x));
}

// Symbol runs draw as their Greek letters in the line's font: "\\sa" is as
// wide as the letter alpha itself, whether or not a Symbol face exists.
TEST(MyRichRenderTest, SymbolRunsDrawAsTheirUnicodeLetters) {
  wxBitmap bitmap(200, 60);
  wxMemoryDC dc(bitmap);
  dc.SetFont(wxFontInfo(12));
  const int alpha = dc.GetTextExtent(wxString::FromUTF8("\u03b1")).x;
  EXPECT_EQ(RenderMyRich(dc, wxPoint(0, 0), "K\\sa\\r1", 8),
            dc.GetTextExtent("K").x + alpha + dc.GetTextExtent("1").x);
  EXPECT_EQ(RenderMyRich(dc, wxPoint(0, 0), "\\sa", 8), alpha);
}

}  // namespace
