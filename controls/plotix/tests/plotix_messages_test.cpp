// The control's messages: results, effects and the notifications they send.
#include <cmath>
#include <cstring>

#include <wx/dcmemory.h>

#include "plotix_fixture.h"

using namespace plotix;
using namespace plotix_test;
using platform::ui::MakeLong;
using platform::ui::Rect;
using platform::ui::ToParam;

namespace {

using Messages = PlotixFixture;

TEST_F(Messages, ANewControlHasNoGraphsAndPaintsOnlyItsBackground)
{
    EXPECT_EQ(control->SendMessage(PLOTIX_GETNUMGRAPHS, 0, 0), 0);
    wxBitmap bitmap(600, 450);
    wxMemoryDC dc(bitmap);
    control->RenderInto(dc);
    // SetUp cleared the notices sent during creation, so the list holds just what RenderInto
    // sends. Without graphs nothing follows the opening notice.
    EXPECT_EQ(parent->Codes(), (std::vector<unsigned>{PLOTIX_N_BEGINPAINT}));
}

TEST_F(Messages, NumberOfGraphsAndZoomDepth)
{
    EXPECT_EQ(control->SendMessage(PLOTIX_SETNUMGRAPHS, 0, MakeLong(3, 5)), 1);
    EXPECT_EQ(control->SendMessage(PLOTIX_GETNUMGRAPHS, 0, 0), std::intptr_t(MakeLong(3, 5)));
    unsigned graphs = 0, depth = 0;
    graph.GetNumGraphs(graphs, depth);
    EXPECT_EQ(graphs, 3u);
    EXPECT_EQ(depth, 5u);
    // The same count changes nothing, not even the depth.
    EXPECT_TRUE(graph.SetNumGraphs(3, 2));
    // The call answered true although the depth of 2 was not taken, so a caller has to read the
    // depth back to know it.
    graph.GetNumGraphs(graphs, depth);
    EXPECT_EQ(depth, 5u);
    // Zero graphs still leave two named axes.
    EXPECT_TRUE(graph.SetNumGraphs(0, 1));
    char name[16] = {};
    AxisPropsStruct p;
    p.mask = PLOTIX_AXIS_NAME;
    p.name = name;
    p.nameSize = sizeof name;
    ASSERT_TRUE(graph.GetAxisProps(1, &p));
    EXPECT_STREQ(name, "Axis 1");
    // nameSize goes in as the room in the buffer and comes out as the bytes used: six characters
    // and the NUL.
    EXPECT_EQ(p.nameSize, 7);
    EXPECT_FALSE(graph.GetAxisProps(2, &p));
}

TEST_F(Messages, AxisNameIntoABufferOneByteShort)
{
    MakeGraphs(1, 2);
    AxisPropsStruct set;
    char newName[] = "Energy (keV)";
    set.mask = PLOTIX_AXIS_NAME;
    set.name = newName;
    ASSERT_TRUE(graph.SetAxisProps(0, &set));

    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    AxisPropsStruct get;
    get.mask = PLOTIX_AXIS_NAME;
    get.name = buffer;
    get.nameSize = int(std::strlen(newName));  // one short of the NUL
    ASSERT_TRUE(graph.GetAxisProps(0, &get));
    // Twelve bytes cannot hold the twelve characters and the NUL, and no shortened name is
    // written. The call still succeeds; the size of 0 is the sign that the name was not delivered.
    EXPECT_EQ(get.nameSize, 0);
    EXPECT_EQ(buffer[0], '#');
    // The first attempt overwrote nameSize with 0, so it has to be set again before the retry.
    get.nameSize = int(std::strlen(newName)) + 1;
    ASSERT_TRUE(graph.GetAxisProps(0, &get));
    EXPECT_STREQ(buffer, newName);
    EXPECT_EQ(get.nameSize, int(std::strlen(newName)) + 1);
}

TEST_F(Messages, SetAxisPropsRangeNotifiesScalesThenRange)
{
    MakeGraphs(2, 3);
    AxisPropsStruct p;
    p.mask = PLOTIX_AXIS_RANGE;
    p.min = 1.0;
    p.max = 20.0;
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISPROPS, 0, ToParam(&p)), 1);
    EXPECT_EQ(parent->Codes(), (std::vector<unsigned>{PLOTIX_N_SCALES, PLOTIX_N_RANGE}));
    AxisPropsStruct back;
    back.mask = PLOTIX_AXIS_RANGE | PLOTIX_AXIS_ZOOM;
    ASSERT_TRUE(graph.GetAxisProps(0, &back));
    EXPECT_EQ(back.min, 1.0);
    EXPECT_EQ(back.max, 20.0);
    EXPECT_TRUE(back.fullView);

    parent->received.clear();
    p.mask = PLOTIX_AXIS_NAME;
    p.name = nullptr;  // ignored, not read
    EXPECT_TRUE(graph.SetAxisProps(1, &p));
    EXPECT_TRUE(parent->received.empty());
    // Two graphs have axes 0 to 2, so 3 is the first index refused. A null record is refused as
    // well, whereas the null name above counts as success and sends no notice.
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISPROPS, 3, ToParam(&p)), 0);
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISPROPS, 0, 0), 0);
}

TEST_F(Messages, GradPropsAreCopiedNotKept)
{
    auto props = std::make_unique<AxisProps>(AxisProps::Defaults());
    props->axisColour = platform::ui::MakeColorRef(0, 0, 255);
    props->gridX = true;
    ASSERT_TRUE(graph.SetGradProps(props.get(), false));
    // Changing the record before freeing it makes a kept pointer show up as a wrong colour,
    // instead of relying on what freed memory happens to hold.
    props->axisColour = 0x123456;
    props.reset();  // the caller's record is gone; the control keeps its copy
    AxisProps inUse;
    ASSERT_TRUE(graph.GetGradProps(&inUse));
    EXPECT_EQ(inUse.axisColour, platform::ui::MakeColorRef(0, 0, 255));
    EXPECT_TRUE(inUse.gridX);
    ASSERT_TRUE(graph.SetGradProps(nullptr, false));
    ASSERT_TRUE(graph.GetGradProps(&inUse));
    EXPECT_EQ(inUse, AxisProps::Defaults());
}

TEST_F(Messages, GraphRectanglesAndMargins)
{
    MakeGraphs(2, 1);
    const Rect margins{50, 10, 20, 30};
    ASSERT_TRUE(graph.SetGraphBounds(true, &margins));
    bool inPixels = false;
    Rect back;
    ASSERT_TRUE(graph.GetGraphBounds(&inPixels, &back));
    EXPECT_TRUE(inPixels);
    EXPECT_EQ(back, margins);
    const wxSize client = control->GetClientSize();
    Rect r;
    EXPECT_EQ(control->SendMessage(PLOTIX_GETGRAPHR, 0, ToParam(&r)), 1);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, client.x - 20);
    // A graph index outside the graphs gives the plot area and 0.
    EXPECT_EQ(control->SendMessage(PLOTIX_GETGRAPHR, 5, ToParam(&r)), 0);
    // The rectangle is filled in even though the answer is 0, so a caller that ignores the result
    // gets the whole plot area and not stale values.
    EXPECT_EQ(r, (Rect{50, 10, client.x - 20, client.y - 30}));
}

TEST_F(Messages, DisplayRangeIsCheckedAndIgnoredWhereItCannotApply)
{
    MakeGraphs(1, 1);
    AxisDisplayRangeStruct range{2.0, 5.0, false};
    // With depth 1 there is no level to hold a zoom. The request still answers 1, but the range
    // stays at 0 to 100 and no notice goes out.
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISDISPLAYRANGE, 0, ToParam(&range)), 1);  // depth 1: ignored
    AxisDisplayRangeStruct shown;
    ASSERT_TRUE(graph.GetAxisDisplayRange(0, &shown));
    EXPECT_EQ(shown.min, 0.0);
    EXPECT_EQ(shown.max, 100.0);
    EXPECT_TRUE(parent->received.empty());

    // The graph count has to change here: setting the same count would leave the depth at 1, and
    // the zoom below would be ignored again.
    MakeGraphs(2, 4);
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISDISPLAYRANGE, 9, ToParam(&range)), 0);
    EXPECT_EQ(control->SendMessage(PLOTIX_SETAXISDISPLAYRANGE, 0, 0), 0);
    EXPECT_EQ(control->SendMessage(PLOTIX_GETAXISDISPLAYRANGE, 9, ToParam(&shown)), 0);
    ASSERT_TRUE(graph.SetAxisDisplayRange(0, &range));
    EXPECT_EQ(parent->Codes(), (std::vector<unsigned>{PLOTIX_N_SCALES, PLOTIX_N_RANGE}));
    ASSERT_TRUE(graph.GetAxisDisplayRange(0, &shown));
    EXPECT_EQ(shown.min, 2.0);
    EXPECT_EQ(shown.max, 5.0);
    AxisPropsStruct zoom;
    zoom.mask = PLOTIX_AXIS_ZOOM;
    ASSERT_TRUE(graph.GetAxisProps(0, &zoom));
    EXPECT_FALSE(zoom.fullView);
    // Writing fullView back as true drops the zoom; the record still carries the zoom mask from
    // the read.
    zoom.fullView = true;
    ASSERT_TRUE(graph.SetAxisProps(0, &zoom));
    ASSERT_TRUE(graph.GetAxisDisplayRange(0, &shown));
    EXPECT_EQ(shown.max, 100.0);
}

TEST_F(Messages, CoordinateExportsAgreeWithTheGraph)
{
    MakeGraphs(2, 2);
    FastGraphAccess fast;
    fast.Init(graph);
    ASSERT_NE(fast.Handle(), nullptr);
    const Rect r = GraphRect(1);
    // Pixels are counted from the graph's lower left corner, so the upper bounds of the ranges
    // land on its width and height. Values far outside are clamped to 32000 in either direction.
    EXPECT_EQ(fast.GetX(1, 100.0), r.Width());
    EXPECT_EQ(fast.GetY(1, 10.0), r.Height());
    EXPECT_EQ(fast.GetX(1, 1e12), 32000);
    EXPECT_EQ(fast.GetY(1, -1e12), -32000);
    EXPECT_NEAR(fast.GetXData(1, fast.GetX(1, 37.0)), 37.0, 0.5 * 100.0 / r.Width());
    EXPECT_EQ(fast.GetXMax(0), 100.0);
    EXPECT_EQ(fast.GetYMin(1), 0.0);
    EXPECT_EQ(fast.GetX(2, 50.0), 0);  // no graph 2
    FastGraphAccess none;
    EXPECT_EQ(none.GetX(0, 50.0), 0);
    none.Init(parent);  // not a graph control
    EXPECT_EQ(none.Handle(), nullptr);
}

TEST_F(Messages, PaintNotificationsInOrderWithTheirRectangles)
{
    MakeGraphs(2, 1);
    std::vector<PLOTIX_PAINT> records;
    // wxWidgets asks the handler bound last first, so this one runs before the recording one and
    // has to skip the event for that to see it. The record is copied because the test looks at it
    // after the rendering has returned.
    parent->Bind(platform::ui::EVT_CONTROL_NOTIFY, [&](platform::ui::ControlNotifyEvent& e) {
        if (e.Code() <= 6)
            records.push_back(*e.Record<PLOTIX_PAINT>());
        e.Skip();
    });
    wxBitmap bitmap(600, 450);
    wxMemoryDC dc(bitmap);
    control->RenderInto(dc);
    std::vector<std::pair<unsigned, int>> order;
    for (const auto& r : records)
        order.emplace_back(r.hdr.code, r.graph);
    // The first notice concerns the whole control and has graph -1. Both graphs then get 4, 2 and
    // 5 in that order; graph 1 also gets 3 before them and 1 between 4 and 2.
    const std::vector<std::pair<unsigned, int>> expected{{6, -1}, {4, 0}, {2, 0}, {5, 0},
                                                         {3, 1},  {4, 1}, {1, 1}, {2, 1}, {5, 1}};
    EXPECT_EQ(order, expected);
    const Rect g0 = GraphRect(0);
    // Index 3 is notice 5 of graph 0, whose graphRect is in client coordinates. Index 6 is notice
    // 1 of graph 1; its areaRect counts from the graph's left edge, so the margin lies at negative
    // x.
    EXPECT_EQ(records[3].graphRect, g0);
    EXPECT_EQ(records[3].exponent, nullptr);
    EXPECT_EQ(records[0].graph, -1);
    EXPECT_EQ(records[6].areaRect.left, -control->Model().MarginPixels().left);
}

TEST_F(Messages, DrawPlotChecksItsArguments)
{
    MakeGraphs(1, 1);
    wxBitmap bitmap(600, 450);
    wxMemoryDC mem(bitmap);
    platform::ui::GraphDC dc(mem);
    ASSERT_TRUE(graph.InitDrawDC(0, &dc));
    const Rect r = GraphRect(0);
    EXPECT_EQ(dc.Origin(), wxPoint(r.left, r.bottom));
    const double x[] = {0, 50, 100}, y[] = {0, 10, 0};
    DrawPlotStruct plot;
    plot.hdc = &dc;
    plot.x = x;
    plot.y = y;
    plot.count = 3;
    EXPECT_TRUE(graph.DrawPlot(0, &plot));
    EXPECT_FALSE(graph.DrawPlot(1, &plot));
    plot.x = nullptr;
    EXPECT_FALSE(graph.DrawPlot(0, &plot));
    EXPECT_FALSE(graph.DrawPlot(0, nullptr));
    plot.count = 0;
    // x is still null here: with no points the arrays are not needed, and drawing nothing counts
    // as success.
    EXPECT_TRUE(graph.DrawPlot(0, &plot));
}

TEST_F(Messages, RenderGraphUsesTheRecordAndRestoresTheScreenLayout)
{
    MakeGraphs(1, 1);
    const Rect before = GraphRect(0);
    RenderStruct render;
    render.width = 1200;
    render.height = 900;
    render.renderType = renderPrinter;
    render.axisProps = AxisProps::Defaults();
    // A width of 3 differs from the 1 in use, which lets the test tell the record's properties
    // from the control's own, both during the rendering and after it.
    render.axisProps.axisWidth = 3;
    render.fonts.labelFont = wxFont(wxFontInfo(14));
    std::vector<std::pair<unsigned, RenderTypes>> seen;
    parent->Bind(platform::ui::EVT_CONTROL_NOTIFY, [&](platform::ui::ControlNotifyEvent& e) {
        if (e.Code() == PLOTIX_N_DRAWGRAPH) {
            const auto* p = e.Record<PLOTIX_PAINT>();
            seen.emplace_back(p->graphRect.right, p->renderType);
            EXPECT_EQ(p->axisProps->axisWidth, 3);
        }
        e.Skip();
    });
    wxBitmap bitmap(1200, 900);
    wxMemoryDC dc(bitmap);
    ASSERT_TRUE(graph.RenderGraph(&dc, &render));
    ASSERT_EQ(seen.size(), 1u);
    // The bitmap is twice as wide as the control, so a graph that reaches further right shows that
    // the layout was redone for the render size.
    EXPECT_GT(int(seen[0].first), before.right);
    EXPECT_EQ(seen[0].second, renderPrinter);
    EXPECT_EQ(GraphRect(0), before);
    AxisProps inUse;
    graph.GetGradProps(&inUse);
    EXPECT_EQ(inUse.axisWidth, 1);
    EXPECT_FALSE(graph.RenderGraph(nullptr, &render));
}

TEST_F(Messages, WrappersWithoutAWindowAnswerZero)
{
    CmnPlotix none;
    EXPECT_FALSE(none.SetNumGraphs(2, 2));
    unsigned graphs = 4, depth = 4;
    none.GetNumGraphs(graphs, depth);
    EXPECT_EQ(graphs, 0u);
    EXPECT_EQ(platform::ui::SendMessage(nullptr, PLOTIX_GETNUMGRAPHS), 0);
    EXPECT_FALSE(none.Create(0, wxRect(0, 0, 10, 10), nullptr, 1));
    // A parent that destroys the control leaves the wrapper without a window.
    CmnPlotix child;
    ASSERT_TRUE(child.Create(0, wxRect(0, 0, 100, 80), parent, 78));
    // The window is deleted behind the wrapper's back; the wrapper has to notice, or later calls
    // through it would use a dangling pointer.
    delete child.GetWindow();
    EXPECT_FALSE(child);
}

}  // namespace

namespace {

TEST(DensePolyline, CompressedColumnsDrawTheSamePixels)
{
    std::vector<wxPoint> dense;
    // Up to 37 points share a pixel column, in 82 columns from 5 to 86, and the sine swings up and
    // down several times within a column. Fewer than 600 points may remain, about seven per
    // column.
    for (int i = 0; i < 3000; ++i)
        dense.push_back(wxPoint(5 + i / 37, 100 + int(60 * std::sin(i * 0.9)) + (i % 7)));
    std::vector<wxPoint> compressed;
    CompressColumns(dense, compressed);
    EXPECT_LT(compressed.size(), dense.size() / 5);
    EXPECT_EQ(compressed.front(), dense.front());
    EXPECT_EQ(compressed.back(), dense.back());
    auto draw = [](const std::vector<wxPoint>& pts) {
        return platform::ui::RenderToImage(wxSize(120, 220), [&](wxDC& dc) {
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLines(int(pts.size()), pts.data());
        });
    };
    const wxImage a = draw(dense), b = draw(compressed);
    // Red below 128 counts as drawn, so the images are compared as black against white and slight
    // differences in shade do not matter.
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            differing += (a.GetRed(x, y) < 128) != (b.GetRed(x, y) < 128);
    EXPECT_EQ(differing, 0);
}

}  // namespace
