// The layers of a spectrum graph drawn by a real graph control into a
// bitmap: each layer must land on the pixels the control's own transforms
// give, in the colour the user chose, and only when it is switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <stdexcept>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "platform/ui/message_window.h"
#include "plotix/ui/cmn_plotix.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrixeds/ui/graphlayers.h"

namespace {

using namespace velrixeds;
using namespace velrixeds::ui;
using velrix::ColourRef;
using velrix::Rgb;

// These colours all differ, so an exact match on a pixel tells which layer painted it. SetUp
// writes them into the settings except kFill, which goes into no setting: the fill layer is
// expected to paint in this red by itself.
constexpr ColourRef kWhite = Rgb(255, 255, 255);
constexpr ColourRef kCurve = Rgb(0, 0, 200);
constexpr ColourRef kCircle = Rgb(0, 160, 0);
constexpr ColourRef kMarked = Rgb(200, 0, 200);
constexpr ColourRef kFit = Rgb(230, 120, 0);
constexpr ColourRef kOverlap = Rgb(0, 180, 180);
constexpr ColourRef kOverlay0 = Rgb(120, 60, 0);
constexpr ColourRef kPattern0 = Rgb(90, 90, 255);
constexpr ColourRef kPattern2 = Rgb(255, 200, 0);
constexpr ColourRef kFill = Rgb(255, 0, 0);

// The panel the control reports to; it lets the layers answer.
class Host : public wxPanel {
 public:
  explicit Host(wxWindow* parent) : wxPanel(parent) {
    Bind(platform::ui::EVT_CONTROL_NOTIFY, &Host::OnNotify, this);
  }
  // All three stay null until the end of SetUp. OnNotify tests layers alone before it dereferences
  // the other two, so scene and settings must be set before the next event is handled once layers
  // is.
  GraphLayers* layers = nullptr;
  GraphScene* scene = nullptr;
  GraphLayerSettings* settings = nullptr;

 private:
  void OnNotify(platform::ui::ControlNotifyEvent& event) {
    // A notification that comes while layers is null, or that the layers decline, is skipped so
    // that wx looks for another handler. The callback ignores the render type and returns the
    // fixture's settings by reference.
    if (!layers || !layers->HandlePaintNotify(event, *scene, [this](plotix::RenderTypes) -> const GraphLayerSettings& {
          return *settings;
        }))
      event.Skip();
  }
};

// A spectrum of 1000 channels of 10 eV: a flat continuum of 100 counts with
// a Gaussian peak of 1000 counts at 6.4 keV.
Spectrum MakeSpectrum() {
  Spectrum s;
  std::vector<uint32_t> c(1000);
  for (unsigned i = 0; i < c.size(); ++i) {
    // The energy is taken at the middle of the channel. Channel 640 stands at 6.405 keV and gets
    // lround(100 + 997.45) = 1097 counts, the largest value here; channel 630 at 6.305 keV gets
    // 498.
    const double e = (i + 0.5) * 0.01;
    c[i] = static_cast<uint32_t>(std::lround(100.0 + 1000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.07, 2))));
  }
  s.gain = 10.0;
  s.offset = 0.0;
  s.SetData(static_cast<unsigned>(c.size()), c.data(), 10.0, 10.0);
  s.ResetDisplayRange();
  return s;
}

// Each test changes spectrum, props, scene or settings and then calls Render, which paints the
// control into image and refreshes rect and handle. The pixel helpers read those three, so they
// mean nothing before the first Render and are out of date after a change until the next one.
class GraphLayersTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "graph layers", wxDefaultPosition, wxSize(700, 560));
    host = new Host(frame);
    // The id 77 is the one the hand-made notifications of the drawing-failure test carry too.
    ASSERT_TRUE(graph.Create(0, wxRect(0, 0, 600, 450), host, 77));
    control = graph.GetControl();
    ASSERT_NE(control, nullptr);
    graph.ShowScrollBars(platform::ui::SB_BOTH, false);
    ASSERT_TRUE(graph.SetNumGraphs(1, 5));
    // Fixed margins keep room around the plot for what is checked outside it, such as the title
    // above and the pixel just right of the edge.
    const platform::ui::Rect margins{60, 20, 10, 30};
    graph.SetGraphBounds(true, &margins);
    frame->Show();
    // Pending events run while the host's layers pointer is still null, so whatever the new
    // control reports at this stage passes by the layers.
    Settle();

    velrix::DisplayProps& d = settings.display;
    d.windowBackground = d.graphBackground = kWhite;
    d.plotLineColour = kCurve;
    d.plotLineThickness = 1;
    d.circleColour = kCircle;
    d.circleRadius = 4;
    d.circleThickness = 1;
    d.labelColour = 0;
    // Slots other than the expected one get a colour no test looks for. A layer that picks the
    // wrong index therefore fails the pixel check.
    d.overlayColours.fill(Rgb(1, 1, 1));
    d.overlayColours[0] = kOverlay0;
    // The axis properties are derived from d, so this must follow the assignments above; the
    // colour and grid overrides come after it, or they would be lost.
    plotix::AxisProps axes = velrix::GraphAxisProps(d);
    axes.axisColour = kWhite;  // keeps the axis lines out of the pixel checks
    axes.gridX = axes.gridY = false;
    graph.SetGradProps(&axes, false);
    settings.markedPks.lineColour = static_cast<int>(kMarked);
    // The same ratio, 15 units to a pixel, makes the fit line below one pixel wide. Bars three
    // pixels wide cover the pixel beside their centre as well, which lets the tests probe their
    // exact column with At instead of Near.
    settings.markedPks.lineThickness = 45;  // 3 px at 96 ppi
    settings.fittedPks.fitLineColour = static_cast<int>(kFit);
    settings.fittedPks.fitLineThickness = 15;
    settings.overlap.markerLineColour = static_cast<int>(kOverlap);
    settings.overlap.markerLineThickness = 45;
    settings.elementSet.colours.fill(Rgb(2, 2, 2));
    settings.elementSet.colours[0] = kPattern0;
    settings.elementSet.colours[2] = kPattern2;
    settings.elementSet.lineThickness = 45;
    settings.elementSet.displayType = 5;  // no labels unless a test asks
    settings.elementSet.includeEdges = false;

    spectrum = MakeSpectrum();
    scene.spectrum = &spectrum;
    scene.props = &props;
    layers.SetGraph(control);
    // The host gets its pointers last, when the scene, the settings and the layers' control are
    // complete, so no notification can meet a half-filled scene.
    host->layers = &layers;
    host->scene = &scene;
    host->settings = &settings;
  }
  void TearDown() override {
    // Cleared first, because destroying the control may still send notifications; with a null
    // pointer the host skips them.
    host->layers = nullptr;
    graph.DestroyWindow();
    // Destroy on a frame only queues the deletion, and the host goes with it as its child. Settle
    // then gives wx the chance to carry it out before the next test starts.
    frame->Destroy();
    Settle();
  }
  static void Settle() {
    // Handling one event may post others, hence several rounds. The argument true makes a nested
    // Yield return quietly instead of raising an assertion.
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  }

  // Ranges for the spectrum, then the picture.
  void Render() {
    // The ranges come first, since the picture and the transforms used by XOf and YOf both depend
    // on them.
    layers.SetGraphRanges(&spectrum, false);
    const wxSize size = control->GetClientSize();
    wxBitmap bitmap(size);
    {
      // The inner block ends the life of the memory DC, which releases the bitmap. ConvertToImage
      // must not read a bitmap that is still selected into a DC.
      wxMemoryDC mem(bitmap);
      control->RenderInto(mem);
    }
    image = bitmap.ConvertToImage();
    // Rectangle and transform handle are fetched after painting, so they belong to the layout and
    // the ranges of this picture.
    rect = graph.GetGraphR(0);
    handle = control->GetFastAccess();
  }
  // The colour at a pixel in graph coordinates (from the lower-left corner, y up).
  ColourRef At(int gx, int gy) const {
    // Graph coordinates count upwards from the plot's lower edge, image rows downwards from the
    // top. With the plot's bottom at row 420, gy = 20 is row 400.
    const int x = rect.left + gx, y = rect.bottom - gy;
    // This value matches none of the test colours. A probe outside the picture therefore fails an
    // equality check, while a check for inequality holds there.
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return 0xFFFFFFFF;
    return Rgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  }
  // Searches a square of 2 * radius + 1 pixels a side, 9 pixels by default and 25 for radius 2.
  // That absorbs rounding to whole pixels where a thin or slanted line is drawn.
  bool Near(int gx, int gy, ColourRef c, int radius = 1) const {
    for (int dx = -radius; dx <= radius; ++dx)
      for (int dy = -radius; dy <= radius; ++dy)
        if (At(gx + dx, gy + dy) == c) return true;
    return false;
  }
  // Scans the whole picture including the margins, so a result of 0 shows that a layer painted
  // nowhere at all.
  int CountColour(ColourRef c) const {
    int n = 0;
    for (int x = 0; x < image.GetWidth(); ++x)
      for (int y = 0; y < image.GetHeight(); ++y)
        if (Rgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == c) ++n;
    return n;
  }
  // GetX of the spectrum turns keV into the unit of the x axis, then the control's transform turns
  // that into a pixel.
  int XOf(double keV) const { return plotix::GetX(handle, 0, spectrum.GetX(keV)); }
  int YOf(double counts) const {
    // The argument is always a raw count. The divisor brings it to counts per second when the
    // spectrum is shown that way, and CountToAxis takes the logarithm on a log axis: 100 counts
    // over 10 s become 10, and then 1.
    return plotix::GetY(handle, 0, CountToAxis(counts, CountDivisor(spectrum), spectrum.logY, LogFloor::Peak));
  }
  int Height() const { return rect.Height(); }
  int Width() const { return rect.Width(); }

  wxFrame* frame = nullptr;
  Host* host = nullptr;
  CmnPlotix graph;
  plotix::PlotixWindow* control = nullptr;
  GraphLayers layers;
  GraphLayerSettings settings;
  EDSGraphProps props;
  Spectrum spectrum;
  GraphScene scene;
  wxImage image;
  platform::ui::Rect rect;
  plotix::PlotixHandle handle = nullptr;
};

struct AxisCase {
  const char* name;
  bool logY;
  bool cps;
};

class CurveTest : public GraphLayersTest, public testing::WithParamInterface<AxisCase> {};

// Plotted() already holds axis values, scaled and logarithmic where needed, so they go straight
// into GetX and GetY. YOf starts from raw counts instead and checks the conversion independently.
TEST_P(CurveTest, CurvePassesThroughTheChannelsPixels) {
  spectrum.logY = GetParam().logY;
  spectrum.showCPS = GetParam().cps;
  spectrum.ResetDisplayRange();
  Render();
  const PlottedValues& p = layers.Plotted();
  ASSERT_EQ(p.x.size(), spectrum.counts.size());
  // These channels cover the flat continuum, the flank and the top of the peak. All lie above 0.5
  // keV, where the x axis begins; channel 100 is at 1.005 keV.
  for (unsigned i : {100u, 250u, 600u, 630u, 640u, 645u, 900u}) {
    const int gx = plotix::GetX(handle, 0, p.x[i]);
    const int gy = plotix::GetY(handle, 0, p.y[i]);
    EXPECT_TRUE(Near(gx, gy, kCurve)) << "channel " << i << " at " << gx << "," << gy;
  }
  // The peak's top stands where its count (per second) puts it on this axis.
  const int top = YOf(spectrum.counts[640]);
  EXPECT_TRUE(Near(XOf(6.405), top, kCurve, 2));
  // With radius 2 this looks 6 to 10 pixels above the expected top, so a curve drawn too high is
  // caught as well.
  EXPECT_FALSE(Near(XOf(6.405), top + 8, kCurve, 2));
}

INSTANTIATE_TEST_SUITE_P(Axes, CurveTest,
                         testing::Values(AxisCase{"Linear", false, false}, AxisCase{"Log", true, false},
                                         AxisCase{"LogCps", true, true}, AxisCase{"LinearCps", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphLayersTest, EmptySpectrumWritesNoDataInsteadOfLayers) {
  spectrum.counts.clear();
  // The overlay has data of its own, which shows that missing counts of the main spectrum suppress
  // the other curves too.
  spectrum.overlays.push_back(SimpleSpectrum{{50, 60, 70}, 10.0, 0.0, 1.0, "overlay"});
  Render();
  EXPECT_EQ(CountColour(kCurve), 0);
  EXPECT_EQ(CountColour(kOverlay0), 0);
  // The label-coloured text sits about the plot's centre.
  bool text = false;
  // The label colour is 0, black, on a white background. One black pixel in this window of 81 by
  // 17 is enough, as the glyphs' exact shapes depend on the font.
  for (int dx = -40; dx <= 40 && !text; ++dx)
    for (int dy = -2; dy <= 14 && !text; ++dy) text = At(Width() / 2 + dx, Height() / 2 + dy) == 0;
  EXPECT_TRUE(text);
}

TEST_F(GraphLayersTest, JoinAndPlotPointsSwitchLinesAndCircles) {
  // Twenty channels of 500 eV lie far apart on the plot.
  std::vector<uint32_t> c(20, 0);
  // A slope of 40 counts per channel, 420 at channel 8 and 460 at channel 9, puts the two
  // neighbours at different heights. The gain must be set before the display range is reset, so
  // that the axis spans 20 * 500 eV = 10 keV.
  for (unsigned i = 0; i < c.size(); ++i) c[i] = 100 + 40 * i;
  spectrum.gain = 500.0;
  spectrum.SetData(20, c.data(), 1.0, 1.0);
  spectrum.ResetDisplayRange();
  struct Case {
    bool join, plot;
  };
  for (Case k : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "join " << k.join << " plot " << k.plot);
    props.joinPoints = k.join;
    props.plotPoints = k.plot;
    Render();
    const PlottedValues& p = layers.Plotted();
    const int x1 = plotix::GetX(handle, 0, p.x[8]), y1 = plotix::GetY(handle, 0, p.y[8]);
    const int x2 = plotix::GetX(handle, 0, p.x[9]), y2 = plotix::GetY(handle, 0, p.y[9]);
    // The middle between two channels can have the curve's colour only if the points are joined,
    // as the circles have another colour and a radius of just 4 pixels.
    EXPECT_EQ(Near((x1 + x2) / 2, (y1 + y2) / 2, kCurve), k.join);
    // The circle is probed 4 pixels above and below its centre, at its radius. Either hit will do,
    // since the joined line or rounding may take one of them.
    EXPECT_EQ(Near(x1, y1 + 4, kCircle) || Near(x1, y1 - 4, kCircle), k.plot);
  }
}

TEST_F(GraphLayersTest, BackgroundIsACurveInTheMarkedPeakColour) {
  spectrum.bck.assign(spectrum.counts.size(), 300);
  Render();
  // A background of 300 stands clear of the continuum at 100, and the three energies avoid the
  // peak at 6.4 keV, so the spectrum's own curve cannot cover these pixels.
  for (double e : {2.0, 4.0, 8.0}) EXPECT_TRUE(Near(XOf(e), YOf(300), kMarked)) << e;
  // A background of another length is not drawn.
  spectrum.bck.assign(10, 300);
  Render();
  EXPECT_EQ(CountColour(kMarked), 0);
}

TEST_F(GraphLayersTest, MarkedPeaksStandOnTheBaselineInTheirElementsColour) {
  MarkedPk plain;
  plain.energy = 3.0;
  plain.height = 500.0;
  MarkedPk iron = plain;
  iron.energy = 4.0;
  iron.elementSymbol = "Fe";
  iron.lineName = "K\\sa\\r";
  MarkedPk unknown = plain;
  unknown.energy = 5.0;
  unknown.elementSymbol = "Zz";
  spectrum.markedPks.pks = {plain, iron, unknown};
  // The callback gives the index of the element in the pattern colours: iron takes slot 2,
  // kPattern2. The answer -1 for an unknown symbol falls back to the marked-peak colour, just as a
  // peak without a symbol does.
  scene.findEl = [](const std::string& symbol) { return symbol == "Fe" ? 2 : -1; };
  Render();
  // At 250 counts the probe is halfway up the bars of 500 and above the continuum of 100, so the
  // curve does not interfere.
  const int mid = YOf(250.0);
  EXPECT_EQ(At(XOf(3.0), mid), kMarked);
  EXPECT_EQ(At(XOf(4.0), mid), kPattern2);
  EXPECT_EQ(At(XOf(5.0), mid), kMarked);
  // The bar reaches the peak height and no further.
  EXPECT_EQ(At(XOf(3.0), YOf(500.0) - 1), kMarked);
  EXPECT_NE(At(XOf(3.0), YOf(500.0) + 3), kMarked);
  // Only the peak of a displayed element gets its label above the bar.
  bool label = false;
  // The search starts 2 pixels above the bar's height and spans 15 columns, mostly left of the
  // bar. It looks for iron's own colour, so a label in the marked-peak colour would not count.
  for (int dy = 0; dy < 40 && !label; ++dy)
    for (int dx = -12; dx <= 2 && !label; ++dx) label = At(XOf(4.0) + dx, YOf(500.0) + 2 + dy) == kPattern2;
  EXPECT_TRUE(label);
}

TEST_F(GraphLayersTest, FittedProfileFollowsPeakAndBackgroundLine) {
  MarkedPk pk;
  pk.energy = 6.4;
  pk.height = 900.0;
  pk.width = 0.07;
  pk.bckIntercept = 100.0;
  pk.fitLow = 6.0;
  pk.fitHigh = 6.8;
  spectrum.markedPks.profile = Gaussian;
  spectrum.markedPks.pks = {pk};
  Render();
  // At the peak the profile stands at height plus background.
  const double top = 900.0 * ProfileShape(Gaussian, 0.0) + 100.0;
  EXPECT_TRUE(Near(XOf(6.4), YOf(top), kFit, 2));
  // Beside the peak it follows the background line; outside its region nothing.
  EXPECT_TRUE(Near(XOf(6.7), YOf(spectrum.markedPks.GetPkI(0, 6.7) + 100.0), kFit, 1));
  // Both energies lie 0.2 keV outside the fit region of 6.0 to 6.8 keV. A profile drawn past its
  // limits would run at about 100 counts there, which is where the probe looks.
  EXPECT_FALSE(Near(XOf(5.8), YOf(100.0), kFit, 2));
  EXPECT_FALSE(Near(XOf(7.0), YOf(100.0), kFit, 2));
}

TEST_F(GraphLayersTest, FittedProfileBeyondTheRightEdgeStopsThere) {
  MarkedPk pk;
  pk.energy = 9.5;
  pk.height = 400.0;
  pk.width = 0.2;
  pk.fitLow = 9.0;
  pk.fitHigh = 12.0;  // past the spectrum's 10 keV
  spectrum.markedPks.pks = {pk};
  Render();
  EXPECT_TRUE(Near(XOf(9.5), YOf(400.0 * ProfileShape(Gaussian, 0.0)), kFit, 2));
  // Two pixels right of the plot and two above the baseline is where the profile's tail would
  // continue towards 12 keV. The axes are white, so any other colour means the drawing ran out of
  // the plot.
  EXPECT_EQ(At(Width() + 2, YOf(0.0) + 2), kWhite);
}

TEST_F(GraphLayersTest, LineGridMarksEachEntryBelowItsSymbol) {
  props.grid = {{"Fe", 6.404}, {"Cu", 8.048}};
  Render();
  // The bitmap serves only to measure text; nothing is drawn in it and its size does not matter.
  wxBitmap probe(10, 10);
  wxMemoryDC dc(probe);
  const int acw =
      platform::ui::GetTextMetrics(dc, velrix::DisplayFont(settings.display.smallCaptionFont, 96)).aveCharWidth;
  // Positions follow the average character width of the caption font at 96 ppi. With a width of 5
  // and a plot height of 400, text is 380; the mark is expected at 380 - 10 - 2 = 368 and no
  // longer at 380 - 15 - 2 = 363.
  const int text = Height() - 4 * acw;
  for (double e : {6.404, 8.048}) {
    EXPECT_EQ(At(XOf(e), text - 2 * acw - acw / 2), kMarked) << e;
    EXPECT_NE(At(XOf(e), text - 3 * acw - 2), kMarked) << e;
  }
  props.grid.clear();
  Render();
  EXPECT_EQ(CountColour(kMarked), 0);
}

TEST_F(GraphLayersTest, OverlapMarkerSpansThePlot) {
  Render();
  EXPECT_EQ(CountColour(kOverlap), 0);
  scene.overlapKeV = 3.3;
  Render();
  // The lowest and highest probes lie close to the plot's edges, so a marker that is too short at
  // either end fails. None is at the height where the curve crosses 3.3 keV.
  for (int gy : {5, Height() / 2, Height() - 3}) EXPECT_EQ(At(XOf(3.3), gy), kOverlap) << gy;
}

TEST_F(GraphLayersTest, OverlayInItsColourAndOwnCalibration) {
  // 400 channels of 20 eV: the same energy range in half as many channels.
  SimpleSpectrum o;
  o.counts.assign(400, 50);
  o.gain = 20.0;
  o.liveTime = 0.0;  // counts-per-second mode keeps the raw counts
  o.name = "reference";
  spectrum.overlays = {o};
  spectrum.showCPS = true;  // the spectrum itself is shown per second (live time 10 s)
  Render();
  // The 400 channels of 20 eV end at 8 keV. Drawn with the spectrum's gain of 10 eV they would end
  // at 4 keV, and the probes at 5 and 7.5 keV would find nothing.
  for (double e : {2.0, 5.0, 7.5}) EXPECT_TRUE(Near(XOf(e), plotix::GetY(handle, 0, 50.0), kOverlay0)) << e;
  // The spectrum's 100 counts over 10 s stand at 10, while the overlay keeps its raw 50 on the
  // same axis.
  EXPECT_TRUE(Near(XOf(2.0), plotix::GetY(handle, 0, 10.0), kCurve));
}

TEST_F(GraphLayersTest, OverlayCountsUpToOneLieAtOneOnALogAxis) {
  // Per second over 100 s the log axis reaches down to 0.01 cps; the
  // overlay without live time keeps raw counts, and 0 and 1 both sit at 1.
  SimpleSpectrum o;
  o.counts.assign(1000, 0);
  // Channels below 500, so 2 and 4 keV, hold 0 counts, and those at 6 and 8 keV hold 1. A single
  // expected height covers both.
  std::fill(o.counts.begin() + 500, o.counts.end(), 1u);
  o.gain = 10.0;
  o.liveTime = 0.0;
  spectrum.overlays = {o};
  spectrum.logY = true;
  spectrum.showCPS = true;
  spectrum.liveTime = 100.0;
  Render();
  const int one = plotix::GetY(handle, 0, 0.0);
  // The value 1 has to lie well above the lower edge. Otherwise an overlay clipped to the bottom
  // of the plot would pass the check too.
  ASSERT_GT(one, 5);
  for (double e : {2.0, 4.0, 6.0, 8.0}) EXPECT_TRUE(Near(XOf(e), one, kOverlay0)) << e;
}

struct PatternCase {
  const char* name;
  int scaleType;
  bool logY;
};

class PatternFixture : public GraphLayersTest {
 protected:
  velrix::ElementStruct Pattern() const {
    velrix::ElementStruct p;
    p.name = "Iron";
    p.symbol = "Fe";
    p.referenceIntensity = 1.0;
    p.patternScale = 800.0;
    // The intensities 1, 0.5 and 0 at a scale of 800 give bars of 800, 400 and no counts. The
    // energies keep away from the spectrum's peak at 6.4 keV.
    p.lines = {{"K-L3", "K\\sa\\r\\d1\\n", 2.5, 1.0, 0, 1},
               {"K-M3", "K\\sb\\r\\d1\\n", 4.5, 0.5, 1, 1},
               {"K-N", "K\\sz\\r", 7.5, 0.0, 10, 0}};
    p.edges = {{8.5, 0, 1}};
    return p;
  }
};

class PatternTest : public PatternFixture, public testing::WithParamInterface<PatternCase> {};

TEST_P(PatternTest, BarsScaleWithTheLineIntensity) {
  settings.elementSet.scaleType = GetParam().scaleType;
  spectrum.logY = GetParam().logY;
  spectrum.patterns = {Pattern()};
  Render();
  const int h = Height();
  auto top = [&](double intensity) {
    // Scale type 0 measures in pixels of the plot, even on a log axis: at a height of 400 the
    // intensities 1 and 0.5 reach 360 and 180. The other type goes through YOf, so its bars follow
    // the axis.
    if (GetParam().scaleType == 0) return static_cast<int>(std::lround(0.9 * h * intensity));
    return YOf(800.0 * intensity);
  };
  for (double keV : {2.5, 4.5}) {
    const double intensity = keV < 3.0 ? 1.0 : 0.5;
    // Bars cannot leave the plot, so an expected top beyond it is brought back to its edge.
    const int t = std::clamp(top(intensity), 0, h);
    SCOPED_TRACE(keV);
    EXPECT_EQ(At(XOf(keV), t - 1), kPattern0);
    EXPECT_NE(At(XOf(keV), t + 2), kPattern0);
  }
  if (GetParam().scaleType == 0) {
    // The scale becomes 0.9 of the count at the top of the plot.
    double topValue = plotix::GetYData(handle, 0, h);
    // GetYData returns an axis value, which is a logarithm on a log axis and must be raised to a
    // count first. Drawing writes the new scale into the spectrum's pattern, replacing 800; with
    // 1200 counts at the top it becomes 1080.
    if (spectrum.logY) topValue = std::pow(10.0, topValue);
    EXPECT_NEAR(spectrum.patterns[0].patternScale, 0.9 * topValue, 1e-6 * topValue);
  }
  // A line of intensity 0 gets no bar on a log axis (baseline to baseline).
  if (GetParam().logY && GetParam().scaleType != 0) {
    // The column is sampled at every fifth pixel over the full height, so a bar of any useful
    // length would be hit.
    for (int gy = 1; gy < h; gy += 5) EXPECT_NE(At(XOf(7.5), gy), kPattern0) << gy;
  }
  // The pattern's name opens the legend in its colour at the top left.
  bool legend = false;
  for (int x = 0; x < 80 && !legend; ++x)
    for (int y = h - 30; y <= h && !legend; ++y) legend = At(x, y) == kPattern0;
  EXPECT_TRUE(legend);
}

INSTANTIATE_TEST_SUITE_P(Scales, PatternTest,
                         testing::Values(PatternCase{"PatternLinear", 1, false}, PatternCase{"PatternLog", 1, true},
                                         PatternCase{"WindowLinear", 0, false}, PatternCase{"WindowLog", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatternFixture, EdgesOnlyWhenIncluded) {
  spectrum.patterns = {Pattern()};
  Render();
  EXPECT_NE(At(XOf(8.5), Height() / 2), kPattern0);
  settings.elementSet.includeEdges = true;
  Render();
  EXPECT_EQ(At(XOf(8.5), Height() / 2), kPattern0);
  // The edge mark covers half the plot's height but does not come down to a quarter of it, unlike
  // a line's bar that stands on the baseline.
  EXPECT_NE(At(XOf(8.5), Height() / 4), kPattern0);
}

TEST_F(PatternFixture, AlphaOnlyLabelsOnlyTheAlphaLines) {
  settings.elementSet.alphaOnly = true;
  settings.elementSet.displayType = 2;  // energies
  settings.elementSet.labelsOnSide = false;
  spectrum.patterns = {Pattern()};
  Render();
  // The search begins 3 pixels above the expected bar top, so that the bar, which has the same
  // colour, is not taken for a label. Its window is 61 columns wide and holds no other bar.
  auto labelled = [&](double keV, double intensity) {
    const int t = YOf(800.0 * intensity);
    for (int dy = 3; dy < 30; ++dy)
      for (int dx = -30; dx <= 30; ++dx)
        if (At(XOf(keV) + dx, t + dy) == kPattern0) return true;
    return false;
  };
  EXPECT_TRUE(labelled(2.5, 1.0));
  EXPECT_FALSE(labelled(4.5, 0.5));
}

TEST_F(GraphLayersTest, FillCoversTheMarkedChannelsAboveItsLine) {
  spectrum.fillFit.firstChannel = 200;
  spectrum.fillFit.lastChannel = 300;
  spectrum.fillFit.coefficients = {50.0, 0.0};  // a flat line at 50 counts
  Render();
  // On this linear axis the middle is at about 75 counts, between the fill's line at 50 and the
  // curve at 100. Channels 200 to 300 are 2 to 3 keV, so 2.5 keV is inside and 3.5 keV outside.
  const int mid = (YOf(50.0) + YOf(100.0)) / 2;
  EXPECT_EQ(At(XOf(2.5), mid), kFill);
  EXPECT_NE(At(XOf(2.5), YOf(50.0) - 3), kFill);
  EXPECT_NE(At(XOf(3.5), mid), kFill);
  // Equal end channels mark nothing.
  spectrum.fillFit.lastChannel = 200;
  Render();
  EXPECT_EQ(CountColour(kFill), 0);
}

TEST_F(GraphLayersTest, TitleIsCentredAboveThePlot) {
  scene.title = "Brass";
  settings.display.labelColour = kOverlap;
  Render();
  // Start values that no pixel can have: if nothing in the title's colour is found, left stays
  // greater than right and the assertion below stops the test.
  int left = image.GetWidth(), right = -1;
  for (int x = 0; x < image.GetWidth(); ++x)
    for (int y = 0; y < rect.top + 16; ++y)
      if (Rgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == kOverlap) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_LT(left, right);
  // The leftmost and rightmost painted pixels depend on the letters' side spacing, so the centre
  // may be off by up to 4 pixels.
  EXPECT_NEAR((left + right) / 2.0, (rect.left + rect.right) / 2.0, 4.0);
}

TEST_F(GraphLayersTest, DrawingFailureLetsTheControlWriteItsOwnText) {
  plotix::PLOTIX_PAINT record;
  wxBitmap bitmap(50, 50);
  wxMemoryDC mem(bitmap);
  platform::ui::GraphDC dc(mem);
  record.hdc = &dc;
  record.hdr.code = plotix::PLOTIX_N_DRAWGRAPH;
  // The event keeps a pointer to the header inside record. Record, DC and bitmap must therefore
  // outlive it, and the code must be set before it is handled.
  platform::ui::ControlNotifyEvent event(platform::ui::EVT_CONTROL_NOTIFY, 77, &record.hdr);
  // The exception rises from inside HandlePaintNotify, which has to catch it, still report the
  // event as handled and leave the reply at 0.
  EXPECT_TRUE(layers.HandlePaintNotify(event, scene, [](plotix::RenderTypes) -> const GraphLayerSettings& {
    throw std::runtime_error("no settings");
  }));
  EXPECT_EQ(event.GetReply(), 0);
  // A range notification is no request to paint, so the layers decline it and the caller may pass
  // it on.
  record.hdr.code = plotix::PLOTIX_N_RANGE;
  platform::ui::ControlNotifyEvent other(platform::ui::EVT_CONTROL_NOTIFY, 77, &record.hdr);
  EXPECT_FALSE(layers.HandlePaintNotify(other, scene, [this](plotix::RenderTypes) -> const GraphLayerSettings& {
    return settings;
  }));
}

TEST_F(PatternFixture, EveryLayerTogetherKeepsItsColour) {
  spectrum.patterns = {Pattern()};
  spectrum.bck.assign(spectrum.counts.size(), 80);
  MarkedPk pk;
  pk.energy = 6.4;
  pk.height = 900.0;
  pk.width = 0.07;
  pk.bckIntercept = 100.0;
  pk.fitLow = 6.0;
  pk.fitHigh = 6.8;
  spectrum.markedPks.pks = {pk};
  props.grid = {{"Fe", 6.404}, {"Cu", 8.048}};
  scene.overlapKeV = 3.3;
  SimpleSpectrum o;
  o.AssignSpectrum("copy", spectrum);
  // Halving separates the copy from the original: the continuum falls from 100 to 50 and the top
  // from 1097 to 548. It must happen before o is copied into the overlays.
  for (uint32_t& c : o.counts) c /= 2;
  spectrum.overlays = {o};
  spectrum.fillFit.firstChannel = 150;
  spectrum.fillFit.lastChannel = 200;
  spectrum.fillFit.coefficients = {0.0, 0.0};
  scene.title = "Brass \\u2\\n";
  settings.elementSet.displayType = 1;
  Render();
  // Layers may cover one another here, so the test asks just for some pixels of each colour, not
  // for positions.
  for (ColourRef c : {kCurve, kMarked, kFit, kOverlap, kOverlay0, kPattern0, kFill})
    EXPECT_GT(CountColour(c), 0) << std::hex << c;
  // The picture is saved for viewing only if the environment variable names a folder; the test
  // result does not depend on it.
  if (const char* dir = std::getenv("VELRIX_ARTIFACTS")) image.SaveFile(std::string(dir) + "/graphlayers.png", wxBITMAP_TYPE_PNG);
}

TEST(MyRichPlainTextTest, TurnedLabelsReadAsTheirLetters) {
  struct Case {
    const char* markup;
    const char* text;
  };
  for (Case c : {Case{"K\\sa\\r\\d1\\n", "K\u03b11"}, Case{"L\\sb\\r", "L\u03b2"}, Case{"Fe", "Fe"},
                 Case{"", ""}})
    EXPECT_EQ(MyRichPlainText(c.markup), c.text) << c.markup;
}

// --- Ranges ---------------------------------------------------------------------

struct RangeCase {
  const char* name;
  bool logY, cps, channels;
  double liveTime;
  // The limits are in the units of the axis, keV or channels, and in counts or counts per second.
  // They are no logarithms even when logY is set.
  double xMin, xMax, yMin, yMax;
};

class RangeTest : public testing::TestWithParam<RangeCase> {};

// 1000 channels of 10 eV from 0 eV with a largest count of 1100.
TEST_P(RangeTest, FullRangesOfTheAxes) {
  const RangeCase& c = GetParam();
  Spectrum s = MakeSpectrum();
  std::vector<uint32_t> counts = s.counts;
  // 1100 exceeds the spectrum's own maximum of 1097 and so gives round expected limits. Channel
  // 100 is at 1.005 keV, above the 0.5 keV below which counts set no scale.
  counts[100] = 1100;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 10.0, 10.0);
  // Set after SetData, which is given times of its own and would otherwise override the case's
  // live time.
  s.liveTime = c.liveTime;
  s.logY = c.logY;
  s.showCPS = c.cps;
  s.xChannels = c.channels;
  const GraphRanges r = ComputeGraphRanges(s);
  EXPECT_NEAR(r.xMin, c.xMin, 1e-9);
  EXPECT_NEAR(r.xMax, c.xMax, 1e-9);
  EXPECT_NEAR(r.yMin, c.yMin, 1e-12);
  EXPECT_NEAR(r.yMax, c.yMax, 1e-9);
  EXPECT_EQ(r.logY, c.logY);
}

// The upper limit is 1.1 times the largest value: 1210 for 1100 counts, 12.1 over 100 s. Over
// 10000 s it would be 0.121, so the floor of 1 applies on the log axis. The log minimum is one
// count over the live time, 0.01 for 100 s. In channels, 0.5 keV is 50 - 0.5 = 49.5.
INSTANTIATE_TEST_SUITE_P(
    Modes, RangeTest,
    testing::Values(RangeCase{"Linear", false, false, false, 10.0, 0.5, 10.0, 0.0, 1210.0},
                    RangeCase{"Log", true, false, false, 10.0, 0.5, 10.0, 1.0, 1210.0},
                    RangeCase{"LogCps100s", true, true, false, 100.0, 0.5, 10.0, 0.01, 12.1},
                    RangeCase{"CpsWithoutLiveTime", false, true, false, 0.0, 0.5, 10.0, 0.0, 1210.0},
                    RangeCase{"LogCpsTinyCountsFloorOne", true, true, false, 10000.0, 0.5, 10.0, 1e-4, 1.0},
                    RangeCase{"Channels", false, false, true, 10.0, 49.5, 999.0, 0.0, 1210.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeExtremesTest, OverlaysWidenTheRanges) {
  Spectrum s = MakeSpectrum();
  s.offset = 800.0;
  SimpleSpectrum o;
  o.counts.assign(100, 5000);
  o.gain = 200.0;
  o.offset = 300.0;  // below the spectrum's 800 eV
  s.overlays = {o};
  EXPECT_DOUBLE_EQ(GetMinE(s), 300.0);
  // Energies are in eV here. The overlay ends at 20300 eV against 10800 for the spectrum, so the
  // larger one wins; without overlays the spectrum's own values return.
  EXPECT_DOUBLE_EQ(GetMaxE(s), 100 * 200.0 + 300.0);
  EXPECT_DOUBLE_EQ(GetMaxCounts(s), 5000.0);
  s.overlays.clear();
  EXPECT_DOUBLE_EQ(GetMinE(s), 800.0);
  EXPECT_DOUBLE_EQ(GetMaxE(s), 1000 * 10.0 + 800.0);
}

TEST(RangeExtremesTest, AnOverlaysNoisePeakBelowTheLowestEnergySetsNoScale) {
  // The spectrum overlaid with its own measurement, whose noise peak at
  // zero energy (below 500 eV) is far above its lines: the scale stays the
  // spectrum's own.
  Spectrum s = MakeSpectrum();
  s.counts[10] = 3000000;  // 105 eV
  SimpleSpectrum o;
  o.AssignSpectrum("itself", s);
  s.overlays = {o};
  // The overlay holds the same 3000000 counts at 105 eV. They must be left out for it as well, or
  // the maximum would jump to the noise peak.
  EXPECT_DOUBLE_EQ(GetMaxCounts(s), static_cast<double>(s.GetMaxCounts()));
  // An overlay counts from its own lowest energy: with an offset of 600 eV,
  // from its first channel.
  o.offset = 600.0;
  o.counts.assign(100, 10);
  o.counts[0] = 9000;  // 605 eV
  s.overlays = {o};
  EXPECT_DOUBLE_EQ(GetMaxCounts(s), 9000.0);
}

TEST_F(GraphLayersTest, ZoomSurvivesARebuildThroughTheDisplayRange) {
  layers.SetGraphRanges(&spectrum, false);
  plotix::AxisDisplayRangeStruct r;
  graph.GetAxisDisplayRange(0, &r);
  EXPECT_DOUBLE_EQ(r.min, 0.5);
  EXPECT_DOUBLE_EQ(r.max, 10.0);
  // Zoom to 2 ... 8 keV and 0 ... 600 counts and keep it in the spectrum.
  plotix::AxisDisplayRangeStruct x{2.0, 8.0, false}, y{0.0, 600.0, false};
  // The control works in keV while the spectrum keeps its display range in eV, so 2 and 8 come
  // back as 2000 and 8000. Elements 0 and 1 are the x range, 2 and 3 the y range.
  graph.SetAxisDisplayRange(0, &x);
  graph.SetAxisDisplayRange(1, &y);
  layers.StoreDisplayRange(spectrum);
  EXPECT_DOUBLE_EQ(spectrum.displayRange[0], 2000.0);
  EXPECT_DOUBLE_EQ(spectrum.displayRange[1], 8000.0);
  EXPECT_DOUBLE_EQ(spectrum.displayRange[3], 600.0);
  // New data with the same calibration: the zoom stays.
  layers.SetGraphRanges(&spectrum, false);
  graph.GetAxisDisplayRange(0, &r);
  EXPECT_NEAR(r.min, 2.0, 1e-9);
  EXPECT_NEAR(r.max, 8.0, 1e-9);
  graph.GetAxisDisplayRange(1, &r);
  EXPECT_NEAR(r.max, 600.0, 1e-9);
  plotix::AxisPropsStruct full;
  // The mask chooses which properties are read. The full range must still reach 10 keV although 8
  // keV is displayed, or the user could not zoom out again.
  full.mask = plotix::PLOTIX_AXIS_RANGE;
  graph.GetAxisProps(0, &full);
  EXPECT_DOUBLE_EQ(full.max, 10.0);
  // Unzoomed, the rebuild shows the full ranges.
  plotix::AxisPropsStruct reset;
  // Only the x axis is set back. No StoreDisplayRange follows, so the 8 keV kept in the spectrum
  // earlier must not return with the rebuild.
  reset.mask = plotix::PLOTIX_AXIS_ZOOM;
  reset.fullView = true;
  graph.SetAxisProps(0, &reset);
  layers.SetGraphRanges(&spectrum, false);
  graph.GetAxisDisplayRange(0, &r);
  EXPECT_DOUBLE_EQ(r.max, 10.0);
}

TEST_F(GraphLayersTest, LogZoomIsStoredAsLogarithmsAndRestored) {
  spectrum.logY = true;
  layers.SetGraphRanges(&spectrum, false);
  plotix::AxisDisplayRangeStruct x{1.0, 9.0, false}, y{10.0, 1000.0, false};
  // The control takes the limits in counts but reports them as logarithms: 10 and 1000 are stored,
  // restored and read back as 1 and 3.
  graph.SetAxisDisplayRange(0, &x);
  graph.SetAxisDisplayRange(1, &y);
  layers.StoreDisplayRange(spectrum);
  EXPECT_NEAR(spectrum.displayRange[2], 1.0, 1e-9);
  EXPECT_NEAR(spectrum.displayRange[3], 3.0, 1e-9);
  layers.SetGraphRanges(&spectrum, false);
  plotix::AxisDisplayRangeStruct r;
  graph.GetAxisDisplayRange(1, &r);
  EXPECT_NEAR(r.min, 1.0, 1e-9);
  EXPECT_NEAR(r.max, 3.0, 1e-9);
}

}  // namespace
