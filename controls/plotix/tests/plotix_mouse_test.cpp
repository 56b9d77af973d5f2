// Zoom stack, parent-tracked drags and scroll bars driven by synthetic
// mouse and scroll events.
#include "plotix_fixture.h"

using namespace plotix;
using namespace plotix_test;

namespace {

using MouseZoom = PlotixFixture;

TEST_F(MouseZoom, RubberBandZoomsAndRightClickZoomsOut)
{
    MakeGraphs(2, 3);
    const platform::ui::Rect r = GraphRect(0);
    // The last pixel column and row stand for the axis ends, so a size of n pixels spans n - 1
    // steps. Ten pixels in from the left of a 0 to 100 axis is therefore 100 * 10 / w.
    const double w = r.Width() - 1, h = r.Height() - 1;
    const wxPoint a(r.left + 10, r.top + 5), b(r.left + 110, r.top + 60);
    Band(a, b);
    EXPECT_FALSE(control->BandShown());
    EXPECT_EQ(control->Model().ZoomIndex(), 1);
    const ZoomLevel& x = control->Model().Current(0);
    EXPECT_NEAR(x.lower, 100.0 * 10 / w, 1e-9);
    EXPECT_NEAR(x.upper, 100.0 * 110 / w, 1e-9);
    // Pixel rows grow downwards while values grow upwards, so the band's top edge, 5 pixels down,
    // gives the upper limit and its bottom edge, 60 pixels down, the lower one.
    const ZoomLevel& y = control->Model().Current(1);
    EXPECT_NEAR(y.upper, 10.0 - 10.0 * 5 / h, 1e-9);
    EXPECT_NEAR(y.lower, 10.0 - 10.0 * 60 / h, 1e-9);
    const auto codes = parent->Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), PLOTIX_N_RANGE), codes.end());

    // A second band, then a third one that the depth of 3 refuses.
    Band(a, b);
    // Depth 3 allows the indices 0, 1 and 2, with 0 as the full range, so this band takes the last
    // free level.
    EXPECT_EQ(control->Model().ZoomIndex(), 2);
    Band(a, b);
    EXPECT_EQ(control->Model().ZoomIndex(), 2);

    Mouse(wxEVT_RIGHT_DOWN, a.x, a.y);
    Mouse(wxEVT_RIGHT_UP, a.x, a.y);
    EXPECT_EQ(control->Model().ZoomIndex(), 1);
    // From index 1 the first press returns to the full range and the second finds nothing left to
    // undo.
    Mouse(wxEVT_RIGHT_DOWN, a.x, a.y);
    Mouse(wxEVT_RIGHT_DOWN, a.x, a.y);
    EXPECT_EQ(control->Model().ZoomIndex(), 0);  // at level 0 a right click changes nothing
    EXPECT_DOUBLE_EQ(control->Model().Current(0).upper, 100.0);
}

TEST_F(MouseZoom, BandsThatCannotZoom)
{
    struct {
        unsigned depth;
        bool move;
    } cases[] = {{3, false}, {1, true}};
    // The first case has room to zoom but presses and releases at one point, giving a band without
    // area. The second draws a real 50 by 30 band, but depth 1 has no level beyond the full range.
    for (const auto& c : cases) {
        MakeGraphs(c.depth == 1 ? 1 : 2, c.depth);
        const platform::ui::Rect r = GraphRect(0);
        const wxPoint a(r.left + 20, r.top + 20);
        Band(a, c.move ? wxPoint(a.x + 50, a.y + 30) : a);
        EXPECT_EQ(control->Model().ZoomIndex(), 0) << c.depth;
        EXPECT_DOUBLE_EQ(control->Model().Current(0).upper, 100.0);
        graph.SetNumGraphs(0, 1);
    }
}

TEST_F(MouseZoom, ShiftDragIsTrackedByTheParentWhenItSaysSo)
{
    MakeGraphs(1, 3);
    const platform::ui::Rect r = GraphRect(0);
    const int x = r.left + 30, y = r.top + 30;

    // Unanswered: no drag, no band.
    Mouse(wxEVT_LEFT_DOWN, x, y, true);
    EXPECT_FALSE(control->LeftTracked());
    EXPECT_FALSE(control->BandShown());
    Mouse(wxEVT_LEFT_UP, x, y, true);

    // A nonzero reply to the press hands the drag to the parent, so the control tracks it instead
    // of drawing a band.
    parent->replies[PLOTIX_N_LBUTTONDOWN] = 1;
    // Drops what the unanswered press sent, because the whole sequence is compared below.
    parent->received.clear();
    Mouse(wxEVT_LEFT_DOWN, x, y, true);
    EXPECT_TRUE(control->LeftTracked());
    Mouse(wxEVT_MOTION, x + 5, y + 5, true);
    Mouse(wxEVT_LEFT_UP, x + 5, y + 5, true);
    EXPECT_FALSE(control->LeftTracked());
    const std::vector<unsigned> expected{PLOTIX_N_LBUTTONDOWN, PLOTIX_N_TRACK, PLOTIX_N_MOUSEMOVE, PLOTIX_N_LBUTTONUP};
    EXPECT_EQ(parent->Codes(), expected);
    for (const Received& rec : parent->received)
        EXPECT_EQ(rec.graph, 0);
    EXPECT_EQ(control->Model().ZoomIndex(), 0);

    // Outside every graph a right press is offered to the parent.
    parent->received.clear();
    Mouse(wxEVT_RIGHT_DOWN, 2, 2);
    // Stops the test here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(parent->received.size(), 1u);
    EXPECT_EQ(parent->received[0].code, PLOTIX_N_RBUTTONDOWN);
    EXPECT_EQ(parent->received[0].graph, -1);
}

TEST_F(MouseZoom, HoverReportsTheGraphUnderThePointer)
{
    MakeGraphs(2, 2);
    const platform::ui::Rect r1 = GraphRect(1);
    Mouse(wxEVT_MOTION, r1.left + 4, r1.top + 4);
    // A point outside both graphs is still reported, with graph -1.
    Mouse(wxEVT_MOTION, 2, 2);
    ASSERT_EQ(parent->received.size(), 2u);
    EXPECT_EQ(parent->received[0].code, PLOTIX_N_MOUSEMOVE);
    EXPECT_EQ(parent->received[0].graph, 1);
    EXPECT_EQ(parent->received[1].graph, -1);
}

TEST_F(MouseZoom, ScrollBarsFollowAndMoveTheZoomedView)
{
    MakeGraphs(1, 3);
    AxisDisplayRangeStruct range{25.0, 75.0, false};
    ASSERT_TRUE(graph.SetAxisDisplayRange(0, &range));
    // The view shows half of the 0 to 100 axis, hence a thumb of 250 out of 500. Position p stands
    // for a lower limit of 100 * (p - 1) / 499, so 25 gives 124.75, rounded to 125, plus 1.
    EXPECT_EQ(control->GetScrollThumb(wxHORIZONTAL), 250);
    EXPECT_EQ(control->GetScrollPos(wxHORIZONTAL), 126);

    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
    control->GetEventHandler()->ProcessEvent(line);
    EXPECT_EQ(control->GetScrollPos(wxHORIZONTAL), 127);
    // The limit is recomputed from the new position 127, about 25.25, not by adding a step to 25.
    // The width of 50 is kept.
    EXPECT_NEAR(control->Model().Current(0).lower, 100.0 * 126 / 499, 1e-9);
    EXPECT_NEAR(control->Model().Current(0).upper - control->Model().Current(0).lower, 50.0, 1e-9);

    wxScrollWinEvent home(wxEVT_SCROLLWIN_TOP, 0, wxHORIZONTAL);
    control->GetEventHandler()->ProcessEvent(home);
    // Position 0 lies one step before the axis start, hence the small negative limit.
    EXPECT_NEAR(control->Model().Current(0).lower, -100.0 / 499, 1e-9);

    // With depth 1 scrolling changes nothing.
    graph.SetNumGraphs(0, 1);
    MakeGraphs(1, 1);
    wxScrollWinEvent page(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxVERTICAL);
    control->GetEventHandler()->ProcessEvent(page);
    EXPECT_DOUBLE_EQ(control->Model().Current(1).upper, 10.0);
}

}  // namespace
