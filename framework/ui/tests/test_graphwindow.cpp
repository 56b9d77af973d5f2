#include <gtest/gtest.h>

#include <chrono>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../tests/test_support.h"
#include "kolmmfc/ui/graphwindow.h"
#include "kolmmfc/ui/printing.h"

namespace {

const wxColour kAxis(255, 0, 0), kTicks(0, 160, 0), kCurve(0, 0, 255), kText(0, 0, 0);

// Plots y = x of every graph in blue, one point a unit of x, and one
// segment far above the frame that the clip must keep out.
class LinePainter : public GraphListPainter {
public:
  using GraphListPainter::GraphListPainter;
  int plots = 0;
  void DrawPlot(int graph, platform::ui::GraphDC& gdc, const GraphListProps&) override {
    ++plots;
    const GraphStruct& g = GetGraph(graph);
    gdc.SetPen(platform::ui::MakeSolidPen(kCurve, 1));
    const AxisRangeStruct& x = GetXAxis(graph);
    std::vector<wxPoint> points;
    for (double v = x.min; v <= x.max; v += 1) points.emplace_back(g.GetX(v, Display()), g.GetY(v, Display()));
    gdc.Polyline(points.data(), points.size());
    gdc.Line(0, g.rect.Height() + 20, g.rect.Width(), g.rect.Height() + 20);
  }
};

GraphListProps TestProps() {
  GraphListProps p = DefaultGraphListProps();
  p.axisColour = kAxis;
  p.graduationLineColour = kTicks;
  p.graduationTextColour = kText;
  p.labelColour = kText;
  p.axisWidth = 1;
  p.xTickLength = p.yTickLength = 8;
  p.xMinorSpacing = 10;
  p.yMinorSpacing = 100;
  return p;
}

bool Near(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) < 60 && std::abs(a.Green() - b.Green()) < 60 && std::abs(a.Blue() - b.Blue()) < 60;
}

// Whether a pixel within `slack` of (x, y) has the colour.
bool ColourNear(const wxImage& image, int x, int y, const wxColour& c, int slack = 1) {
  for (int dy = -slack; dy <= slack; ++dy)
    for (int dx = -slack; dx <= slack; ++dx) {
      int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight()) continue;
      if (Near(wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py)), c)) return true;
    }
  return false;
}

int CountColour(const wxImage& image, const wxRect& box, const wxColour& c) {
  int n = 0;
  for (int y = std::max(box.y, 0); y < std::min(box.GetBottom() + 1, image.GetHeight()); ++y)
    for (int x = std::max(box.x, 0); x < std::min(box.GetRight() + 1, image.GetWidth()); ++x)
      if (Near(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)), c)) ++n;
  return n;
}

wxImage Draw(GraphListPainter& list, const GraphListProps& props) {
  wxBitmap bitmap(list.WinWidth(), list.WinHeight(), 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    list.DrawGraph(dc, props);
  }
  return bitmap.ConvertToImage();
}

void SaveArtifact(const wxImage& image, const char* name) {
  if (const char* dir = std::getenv("VELRIX_ARTIFACTS")) image.SaveFile(std::string(dir) + "/" + name, wxBITMAP_TYPE_PNG);
}

// One graph, window 300 x 200 units, frame (50, 20) ... (280, 160).
struct OneGraph {
  LinePainter list{1, 5};
  OneGraph(double xLo, double xHi, double yLo, double yHi) {
    list.SetGraphSize(300, 200);
    list.SetBoundaries(50, 20, 20, 40);
    double mins[] = {xLo, yLo}, maxs[] = {xHi, yHi};
    list.SetDataRanges(mins, maxs);
  }
  const GERect& frame() const { return list.GetGraph(0).rect; }
  int PixelX(double v) const { return frame().left + list.GetGraph(0).GetX(v, list.Display()); }
  int PixelY(double v) const { return frame().bottom - list.GetGraph(0).GetY(v, list.Display()); }
};

TEST(GraphDrawingTest, AxesTicksLabelsAndCurve) {
  OneGraph g(0, 100, 0, 100);
  wxImage image = Draw(g.list, TestProps());
  SaveArtifact(image, "graphwindow_line.png");
  const GERect& f = g.frame();
  // The axes: up the left side and along the bottom.
  for (int y = f.top + 2; y < f.bottom - 2; y += 10) EXPECT_TRUE(ColourNear(image, f.left, y, kAxis)) << y;
  for (int x = f.left + 10; x < f.right - 2; x += 10) EXPECT_TRUE(ColourNear(image, x, f.bottom, kAxis)) << x;
  // The curve passes through its points.
  for (double v : {10.0, 37.0, 50.0, 90.0})
    EXPECT_TRUE(ColourNear(image, g.PixelX(v), g.PixelY(v), kCurve)) << v;
  // Nothing is plotted outside the frame.
  EXPECT_EQ(CountColour(image, wxRect(0, 0, 300, f.top - 1), kCurve), 0);
  // Ticks below the x axis and left of the y axis, at every step of 10.
  for (double v = 0; v <= 100; v += 10) {
    EXPECT_TRUE(ColourNear(image, g.PixelX(v), f.bottom + 5, kTicks, 0)) << "x tick " << v;
    EXPECT_TRUE(ColourNear(image, f.left - 5, g.PixelY(v), kTicks, 0)) << "y tick " << v;
  }
  // A short minor tick between two major ones along x (23 pixels a step
  // against a minor spacing of 10).
  EXPECT_TRUE(ColourNear(image, g.PixelX(55), f.bottom + 3, kTicks, 0));
  EXPECT_FALSE(ColourNear(image, g.PixelX(55), f.bottom + 7, kTicks, 0));
  // Label text under the x axis (the first label always fits) and left of
  // the y axis.
  EXPECT_GT(CountColour(image, wxRect(g.PixelX(0) - 8, f.bottom + 9, 16, 16), kText), 5);
  EXPECT_GT(CountColour(image, wxRect(0, g.PixelY(50) - 12, f.left - 9, 14), kText), 5);
  EXPECT_EQ(g.list.plots, 1);
}

TEST(GraphDrawingTest, AxisTitlesStayInsideTheWindow) {
  OneGraph g(0, 0.001, 0, 100);
  g.list.SetLabel(0, "Energy");
  g.list.SetLabel(1, "Counts");
  wxImage with = Draw(g.list, TestProps());
  SaveArtifact(with, "graphwindow_titles.png");
  g.list.SetLabel(0, "");
  g.list.SetLabel(1, "");
  wxImage without = Draw(g.list, TestProps());
  // The x title ("Energy (10^-3)") on the window's bottom edge below the
  // graph, the y title turned along the left edge.
  wxRect bottom(g.frame().left, 200 - 20, g.frame().Width(), 20), left(0, g.frame().top, 20, g.frame().Height());
  EXPECT_GT(CountColour(with, bottom, kText), CountColour(without, bottom, kText) + 20);
  EXPECT_GT(CountColour(with, left, kText), CountColour(without, left, kText) + 20);
}

TEST(GraphDrawingTest, DegenerateAndLogarithmicRangesDraw) {
  struct Case {
    const char* name;
    double xLo, xHi, yLo, yHi;
    bool yLog;
    std::vector<double> yTicks;  // linear values with a tick left of the y axis
  } cases[] = {
      {"single values", 5, 5, 3, 3, false, {3.0}},
      {"all zero", 0, 0, 0, 0, false, {0.0}},
      {"log decades", 0, 100, 1, 1000, true, {1, 10, 100, 1000}},
  };
  for (const Case& c : cases) {
    OneGraph g(c.xLo, c.xHi, c.yLo, c.yHi);
    if (c.yLog) g.list.SetLog(1, true);
    wxImage image = Draw(g.list, TestProps());
    const GERect& f = g.frame();
    EXPECT_TRUE(ColourNear(image, f.left, (f.top + f.bottom) / 2, kAxis)) << c.name;
    EXPECT_TRUE(ColourNear(image, (f.left + f.right) / 2, f.bottom, kAxis)) << c.name;
    for (double v : c.yTicks) {
      double axisValue = c.yLog ? std::log10(v) : v;
      EXPECT_TRUE(ColourNear(image, f.left - 5, g.PixelY(axisValue), kTicks, 0)) << c.name << " tick " << v;
    }
  }
}

TEST(GraphDrawingTest, StackedGraphsShareTheXAxis) {
  LinePainter list(3, 5);
  list.SetGraphSize(300, 300);
  list.SetBoundaries(50, 10, 10, 40);
  double mins[] = {0, 0, 0, 0}, maxs[] = {100, 100, 100, 100};
  list.SetDataRanges(mins, maxs);
  wxImage image = Draw(list, TestProps());
  EXPECT_EQ(list.plots, 3);
  for (int i = 0; i < 3; ++i) {
    const GraphStruct& g = list.GetGraph(i);
    EXPECT_TRUE(ColourNear(image, g.rect.left, (g.rect.top + g.rect.bottom) / 2, kAxis)) << i;
    // Each graph has its own y ticks; only the last one the x ticks (the
    // rows below the upper graphs' axes are the next graph's inside).
    EXPECT_TRUE(ColourNear(image, g.rect.left - 5, g.rect.bottom, kTicks, 0)) << i;
    int xTickX = g.rect.left + g.GetX(20, list.Display());
    EXPECT_EQ(ColourNear(image, xTickX, g.rect.bottom + 5, kTicks, 0), i == 2) << i;
    int curveX = g.rect.left + g.GetX(50, list.Display()), curveY = g.rect.bottom - g.GetY(50, list.Display());
    EXPECT_TRUE(ColourNear(image, curveX, curveY, kCurve)) << i;
  }
}

TEST(GraphDrawingTest, PlotsThroughInitDrawDCStayInTheFrame) {
  OneGraph g(0, 100, 0, 100);
  wxBitmap bitmap(300, 200, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    platform::ui::GraphDC gdc(dc);
    auto saved = g.list.InitDrawDC(0, gdc);
    dc.SetPen(wxPen(kCurve, 3));
    gdc.Line(-100, 50, 1000, 50);  // far past both sides of the frame
    GraphListPainter::EndDrawDC(gdc, saved);
    EXPECT_FALSE(gdc.Clip().has_value());
    EXPECT_EQ(gdc.Origin(), wxPoint(0, 0));
  }
  wxImage image = bitmap.ConvertToImage();
  const GERect& f = g.frame();
  EXPECT_TRUE(ColourNear(image, f.left + 5, f.bottom - 50, kCurve));
  EXPECT_EQ(CountColour(image, wxRect(0, 0, f.left - 1, 200), kCurve), 0);
  EXPECT_EQ(CountColour(image, wxRect(f.right + 1, 0, 300 - f.right - 1, 200), kCurve), 0);
}

TEST(GraphDrawingTest, MarginsFollowTheResolution) {
  GraphListPainter list(1, 5);
  list.SetGraphSize(1000, 800);
  list.SetBoundaries(50, 20, 30, 40);
  list.ScaleToLP(wxSize(96, 96), wxSize(192, 288));
  EXPECT_EQ(list.MarginLeft(), 100);
  EXPECT_EQ(list.MarginTop(), 60);
  EXPECT_EQ(list.MarginRight(), 60);
  EXPECT_EQ(list.MarginBottom(), 120);
  EXPECT_EQ(list.GetGraphR().right, 940);
  EXPECT_EQ(list.GetGraphR().bottom, 680);
}

TEST(GraphDrawingTest, PrintsToPdfAndKeepsTheScreenLayout) {
  TempFolder folder;
  OneGraph g(0, 100, 0, 100);
  g.list.SetLabel(0, "Energy");
  const GERect before = g.frame();
  const double scaleBefore = g.list.GetGraph(0).xScale;
  GraphListPrintout printout(g.list, TestProps());
  std::string path = folder.File("graph.pdf"), error;
  ASSERT_TRUE(PrintToPDF(printout, path, 300, &error)) << error;
  EXPECT_GT(g.list.plots, 0);
  const GERect& after = g.frame();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(g.list.WinWidth(), 300);
  EXPECT_DOUBLE_EQ(g.list.GetGraph(0).xScale, scaleBefore);
  std::ifstream in(path, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  if (const char* dir = std::getenv("VELRIX_ARTIFACTS"))
    std::filesystem::copy_file(path, std::string(dir) + "/graphwindow_print.pdf",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(GraphDrawingTest, PrintedPageHoldsTheGraphAtTheDCsResolution) {
  // The memory DC has 96 dpi: as a printer's DC of that resolution, and as
  // a preview's picture of a 192 dpi printer's page, which is scaled to show
  // that page whole. Both give the same picture.
  OneGraph g(0, 100, 0, 100);  // margins 50, 20, 20, 40 at 96 dpi
  const int pageW = 1200, pageH = 1000, pageMargin = 96 / 2;
  struct Case {
    const char* what;
    int printerPpi, scale;
  };
  for (const Case& c : {Case{"printer", 96, 1}, Case{"preview of a 192 dpi printer", 192, 2}}) {
    SCOPED_TRACE(c.what);
    wxBitmap bitmap(pageW, pageH, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    GraphListPrintout printout(g.list, TestProps());
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(c.printerPpi, c.printerPpi);
    printout.SetPageSizePixels(pageW * c.scale, pageH * c.scale);
    printout.SetDC(&dc);
    ASSERT_TRUE(printout.OnPrintPage(1));
    EXPECT_FALSE(printout.OnPrintPage(2));
    printout.SetDC(nullptr);
    dc.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    SaveArtifact(image, c.scale == 1 ? "graphwindow_printed.png" : "graphwindow_previewed.png");
    // The frame on the page, inside the page margin.
    const int left = pageMargin + 50, right = pageW - pageMargin - 20, top = pageMargin + 20,
              bottom = pageH - pageMargin - 40;
    EXPECT_TRUE(ColourNear(image, left, (top + bottom) / 2, kAxis, 2));
    EXPECT_TRUE(ColourNear(image, (left + right) / 2, bottom, kAxis, 2));
    for (double f : {0.1, 0.5, 0.9})
      EXPECT_TRUE(ColourNear(image, left + int(f * (right - left)), bottom - int(f * (bottom - top)), kCurve, 2))
          << f;
    EXPECT_EQ(CountColour(image, wxRect(0, 0, pageW, pageMargin), kCurve), 0);
  }
}

// --- The window ----------------------------------------------------------

class GraphWindowTest : public testing::Test {
protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "graph", wxDefaultPosition, wxSize(500, 400));
    auto list = std::make_unique<LinePainter>(1, 3);
    window_ = new GraphWindow(frame_, std::move(list));
    frame_->Show();
    // Under a window manager the toolkit shows a frame only once the manager
    // has said how large its decorations are, and lays it out then: until
    // the window has its share of the frame (polled, for up to 20 s).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      wxYield();
      wxMilliSleep(10);
    } while ((window_->GetClientSize().x <= 300 || !frame_->IsShownOnScreen()) &&
             std::chrono::steady_clock::now() < deadline);
    const wxSize client = window_->GetClientSize();
    ASSERT_GT(client.x, 300);
    ASSERT_GT(client.y, 200);
    // A frame of 201 x 101 pixels, so that pixel offsets are exact
    // quarters and tenths of the view.
    Graphs().SetBoundaries(40, 20, client.x - 40 - 201, client.y - 20 - 101);
    double mins[] = {0, 0}, maxs[] = {100, 100};
    Graphs().SetDataRanges(mins, maxs);
    window_->RangesChanged();
  }
  void TearDown() override { frame_->Destroy(); wxYield(); }

  GraphListPainter& Graphs() { return window_->Graphs(); }
  const GERect& Frame() { return Graphs().GetGraph(0).rect; }
  void Mouse(wxEventType type, int x, int y) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(window_);
    window_->ProcessWindowEvent(event);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(wxEVT_LEFT_DOWN, x0, y0);
    Mouse(wxEVT_MOTION, x1, y1);
    Mouse(wxEVT_LEFT_UP, x1, y1);
  }
  void Scroll(wxEventType type, int orient, int pos = 0) {
    wxScrollWinEvent event(type, pos, orient);
    event.SetEventObject(window_);
    window_->ProcessWindowEvent(event);
  }
  const AxisRangeStruct& X() { return Graphs().GetXAxis(0); }
  const AxisRangeStruct& Y() { return Graphs().GetYAxis(0); }

  wxFrame* frame_ = nullptr;
  GraphWindow* window_ = nullptr;
};

TEST_F(GraphWindowTest, KeepsTheUnitsEqualToItsPixels) {
  const wxSize before = window_->GetClientSize();
  EXPECT_EQ(Graphs().WinWidth(), before.x);
  frame_->SetSize(wxSize(600, 450));
  wxYield();
  const wxSize client = window_->GetClientSize();
  ASSERT_NE(client, before);
  EXPECT_EQ(Graphs().WinWidth(), client.x);
  EXPECT_EQ(Graphs().WinHeight(), client.y);
  // The margins stay, the graph grows.
  EXPECT_EQ(Frame().left, 40);
  EXPECT_EQ(Frame().right, 40 + 201 + client.x - before.x);
  EXPECT_EQ(Frame().bottom, 20 + 101 + client.y - before.y);
}

TEST_F(GraphWindowTest, DraggingARectangleZoomsIntoIt) {
  const GERect f = Frame();
  Mouse(wxEVT_LEFT_DOWN, f.left + 50, f.top + 20);
  EXPECT_TRUE(window_->DragInProcess());
  Mouse(wxEVT_MOTION, f.left + 150, f.top + 60);
  EXPECT_EQ(window_->DragRect().left, f.left + 50);
  EXPECT_EQ(window_->DragRect().bottom, f.top + 60);
  // The drag rectangle is drawn over the picture.
  {
    wxBitmap bitmap(window_->GetClientSize().x, window_->GetClientSize().y, 24);
    wxMemoryDC dc(bitmap);
    window_->Render(dc);
    dc.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    SaveArtifact(image, "graphwindow_drag.png");
    // Its dots along the top edge.
    int dots = 0;
    for (int x = f.left + 60; x < f.left + 140; ++x)
      for (int y = f.top + 19; y <= f.top + 21; ++y)
        if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 600) {
          ++dots;
          break;
        }
    EXPECT_GT(dots, 20);
  }
  Mouse(wxEVT_LEFT_UP, f.left + 150, f.top + 60);
  EXPECT_FALSE(window_->DragInProcess());
  EXPECT_EQ(Graphs().Display().Zoom(), 1);
  EXPECT_DOUBLE_EQ(X().min, 25);
  EXPECT_DOUBLE_EQ(X().max, 75);
  EXPECT_DOUBLE_EQ(Y().min, 40);
  EXPECT_DOUBLE_EQ(Y().max, 80);
  // The scroll bars show the view within the data.
  EXPECT_EQ(window_->GetScrollThumb(wxHORIZONTAL), 250);
  EXPECT_EQ(window_->GetScrollPos(wxHORIZONTAL), 126);
  EXPECT_EQ(window_->GetScrollThumb(wxVERTICAL), 200);
  EXPECT_EQ(window_->GetScrollPos(wxVERTICAL), 101);
}

TEST_F(GraphWindowTest, ClicksThatDoNotZoom) {
  const GERect f = Frame();
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  } cases[] = {
      {"a click without a drag", f.left + 50, f.top + 20, f.left + 50, f.top + 20},
      {"a flat rectangle", f.left + 50, f.top + 20, f.left + 150, f.top + 20},
      {"a drag begun outside the graphs", f.left - 20, f.top + 20, f.left + 150, f.top + 60},
  };
  for (const Case& c : cases) {
    Drag(c.x0, c.y0, c.x1, c.y1);
    EXPECT_FALSE(window_->DragInProcess()) << c.name;
    EXPECT_EQ(Graphs().Display().Zoom(), 0) << c.name;
    EXPECT_DOUBLE_EQ(X().max, 100) << c.name;
  }
  // Right clicks outside the graphs or at the base level change nothing.
  Mouse(wxEVT_RIGHT_DOWN, f.left + 50, f.top + 50);
  EXPECT_EQ(Graphs().Display().Zoom(), 0);
  Drag(f.left + 50, f.top + 20, f.left + 150, f.top + 60);
  Mouse(wxEVT_RIGHT_DOWN, f.right + 10, f.top + 50);
  EXPECT_EQ(Graphs().Display().Zoom(), 1);
  Mouse(wxEVT_RIGHT_DOWN, f.left + 50, f.top + 50);
  EXPECT_EQ(Graphs().Display().Zoom(), 0);
  EXPECT_DOUBLE_EQ(X().max, 100);
  EXPECT_EQ(window_->GetScrollThumb(wxHORIZONTAL), 499);
}

TEST_F(GraphWindowTest, ADragLeavingTheGraphZoomsToWhatWasShown) {
  const GERect f = Frame();
  Drag(f.left + 50, f.top + 20, f.right + 100, f.bottom + 100);
  EXPECT_EQ(Graphs().Display().Zoom(), 1);
  EXPECT_DOUBLE_EQ(X().min, 25);
  EXPECT_DOUBLE_EQ(X().max, 100);
  EXPECT_DOUBLE_EQ(Y().min, 0);
  EXPECT_DOUBLE_EQ(Y().max, 80);
  // The stack of 3 levels holds one more zoom, then refuses.
  Drag(f.left, f.top, f.left + 100, f.top + 50);
  EXPECT_EQ(Graphs().Display().Zoom(), 2);
  const double max = X().max;
  Drag(f.left, f.top, f.left + 100, f.top + 50);
  EXPECT_EQ(Graphs().Display().Zoom(), 2);
  EXPECT_DOUBLE_EQ(X().max, max);
}

TEST_F(GraphWindowTest, ScrollBarsPanTheZoomedView) {
  struct Case {
    const char* name;
    wxEventType type;
    int orient, thumb;
    double min;  // of the moved axis afterwards
  } cases[] = {
      // From x 25 ... 75 at position 126 with a page of 250 of 499.
      {"line right", wxEVT_SCROLLWIN_LINEDOWN, wxHORIZONTAL, 0, 100.0 * 126 / 499},
      {"line left", wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL, 0, 100.0 * 124 / 499},
      {"page right", wxEVT_SCROLLWIN_PAGEDOWN, wxHORIZONTAL, 0, 100.0 * 375 / 499},
      {"thumb", wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 200, 100.0 * 199 / 499},
      {"right end", wxEVT_SCROLLWIN_BOTTOM, wxHORIZONTAL, 0, 100.0 * 250 / 499},
      {"left end", wxEVT_SCROLLWIN_TOP, wxHORIZONTAL, 0, -100.0 / 499},
      // From y 40 ... 80 at position 101 (from the top) with a page of 200.
      {"line down", wxEVT_SCROLLWIN_LINEDOWN, wxVERTICAL, 0, 100 - 100.0 * 101 / 499 - 40},
      {"top", wxEVT_SCROLLWIN_TOP, wxVERTICAL, 0, 100 + 100.0 / 499 - 40},
  };
  for (const Case& c : cases) {
    Graphs().Display().ZoomBase();
    ASSERT_TRUE(Graphs().ZoomIn(0, 0.25, 0.75, 0.6, 0.2));
    window_->RangesChanged();
    Scroll(c.type, c.orient, c.thumb);
    const AxisRangeStruct& moved = c.orient == wxHORIZONTAL ? X() : Y();
    const AxisRangeStruct& kept = c.orient == wxHORIZONTAL ? Y() : X();
    EXPECT_NEAR(moved.min, c.min, 1e-9) << c.name;
    EXPECT_NEAR(moved.max - moved.min, c.orient == wxHORIZONTAL ? 50 : 40, 1e-9) << c.name;
    // The other axis keeps its place up to the rounding of its bar.
    EXPECT_NEAR(kept.min, c.orient == wxHORIZONTAL ? 40 : 25, 0.3) << c.name;
  }
}

}  // namespace
