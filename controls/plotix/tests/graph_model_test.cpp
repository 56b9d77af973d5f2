// The graph control's model: graduation rule, numbers, ticks and labels,
// layout, pixel transforms, zoom stack and scroll state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotix/graph_model.h"

using namespace plotix;

namespace {

struct GradCase {
    double lower, upper;
    bool isLog;
    double step;
    int stepExp;
    int n;          // display exponent
    int precision;  // decimals of linear numbers
    const char* title;  // title of an axis named "E"
};

class Graduations : public testing::TestWithParam<GradCase> {};

// The expected linear values fit one rule: round log10 of the range and go one decade lower. For 0
// to 50000, log10 is 4.70, rounded 5, so the exponent is 4 and the step 10000. Display exponents
// count in thousands, so 1 stands for 10^3, and the decimals are 3n minus the step exponent, but
// not below 0.
TEST_P(Graduations, StepExponentAndNumbers)
{
    const GradCase& c = GetParam();
    const double up = c.isLog ? std::log10(c.upper) : c.upper;
    const double low = c.isLog ? std::log10(c.lower) : c.lower;
    const Graduation g = ComputeGraduation(up, low, c.isLog);
    EXPECT_NEAR(g.step, c.step, c.step * 1e-12);
    EXPECT_EQ(g.stepExp, c.stepExp);
    const int n = DisplayExponent(g.stepExp, up, low);
    EXPECT_EQ(n, c.n);
    if (!c.isLog) {
        EXPECT_EQ(LinearPrecision(n, g.stepExp), c.precision);
    }
    EXPECT_EQ(AxisTitle("E", n), c.title);
}

// The ranges 3.1 and 3.2 lie on either side of the square root of 10, about 3.162, where the step
// jumps from 0.1 to 1. The titles hold the UTF-8 bytes of the multiplication sign; the literal is
// split after them because a hex escape takes in all hex digits that follow, and the 10 would
// become part of it.
INSTANTIATE_TEST_SUITE_P(
    Table, Graduations,
    testing::Values(GradCase{0, 1, false, 0.1, -1, 0, 1, "E"}, GradCase{0, 3.2, false, 1, 0, 0, 0, "E"},
                    GradCase{0, 3.1, false, 0.1, -1, 0, 1, "E"},
                    GradCase{0, 50000, false, 10000, 4, 1, 0, "E (\xC3\x97" "10^3)"},
                    GradCase{0, 0.005, false, 0.001, -3, -1, 0, "E (\xC3\x97" "10^-3)"},
                    GradCase{-2e6, 3e6, false, 1e6, 6, 2, 0, "E (\xC3\x97" "10^6)"},
                    GradCase{1, 1e6, true, 1, 0, 0, 0, "E"}, GradCase{2, 8, true, 1, 0, 0, 0, "E"},
                    GradCase{0.01, 0.05, true, 0.01, 0, 0, 0, "E"}));

TEST(GraduationGuards, DegenerateRangesGiveUsableSteps)
{
    // A single value is graduated as a unit range (linear) or a decade (log).
    const Graduation flat = ComputeGraduation(5.0, 5.0, false);
    EXPECT_DOUBLE_EQ(flat.step, 0.1);
    EXPECT_EQ(flat.stepExp, -1);
    const Graduation flatLog = ComputeGraduation(0.5, 0.5, true);
    EXPECT_TRUE(std::isfinite(flatLog.step));
    EXPECT_GT(flatLog.step, 0.0);

    // An infinite range has no finite step and exponent 0; nothing is ticked.
    const double inf = std::numeric_limits<double>::infinity();
    const Graduation wide = ComputeGraduation(inf, 0.0, false);
    EXPECT_FALSE(std::isfinite(wide.step));
    EXPECT_EQ(wide.stepExp, 0);
    EXPECT_EQ(DisplayExponent(0, inf, 0.0), 0);
    ZoomLevel z{inf, 0.0, wide.step, wide.stepExp};
    EXPECT_TRUE(LinearTicks(z, 1.0, 100, 10, 0, LabelSpacing{}).empty());

    // A range whose step vanishes against the values ends the tick loop.
    ZoomLevel far{1e20 + 1e6, 1e20, 1e5, 5};
    // Doubles near 1e20 are 16384 apart, so a step of 1e5 cannot be added exactly. The test just
    // bounds the count, as the point is that the loop comes to an end.
    EXPECT_LE(LinearTicks(far, 1e-4, 100, 1000, 0, LabelSpacing{}).size(), 100u);
}

TEST(Numbers, FormatInTheCLocale)
{
    // The value is divided by 10^(3n) before it is printed: 50000 with n = 1 gives 50, and 0.004
    // with n = -1 gives 4. The precision is a fixed number of decimals, so trailing zeros are
    // kept.
    struct {
        double v;
        int n, precision;
        const char* text;
    } cases[] = {{0.3, 0, 1, "0.3"}, {50000, 1, 0, "50"}, {0.004, -1, 0, "4"}, {-1.25, 0, 2, "-1.25"},
                 {1234.5678, 0, 6, "1234.567800"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatGradNumber(c.v, c.n, c.precision), c.text) << c.v;
    EXPECT_EQ(LogPrecision(0, 1), 0);
    EXPECT_EQ(LogPrecision(0, -2), 2);
    EXPECT_EQ(LogPrecision(0, -9), 6);
}

std::vector<std::string> Labels(const std::vector<Tick>& ticks)
{
    std::vector<std::string> out;
    for (const Tick& t : ticks)
        if (!t.label.empty())
            out.push_back(t.label);
    return out;
}

int Majors(const std::vector<Tick>& ticks)
{
    int n = 0;
    for (const Tick& t : ticks)
        n += t.major;
    return n;
}

TEST(Ticks, CrowdedLabelsAreDroppedButTicksStay)
{
    const Graduation g = ComputeGraduation(1.0, 0.0, false);
    const ZoomLevel z{1.0, 0.0, g.step, g.stepExp};
    // 100 pixels: majors 10 apart, "0.0" needs (3 + 1) * 6 = 24 pixels.
    const auto ticks = LinearTicks(z, 100.0, 100, 5, 0, LabelSpacing{true, 6, 12, true, 50});
    EXPECT_EQ(Majors(ticks), 11);
    // The label at pixel 0 needs 24 pixels, so those at 10 and 20 are dropped and the next stands
    // at 30, and so on up to 90. The tick at 100 stays without a label.
    EXPECT_EQ(Labels(ticks), (std::vector<std::string>{"0.0", "0.3", "0.6", "0.9"}));
    EXPECT_EQ(int(ticks.size()) - 11, 90);  // nine minor ticks below each major above 0
    // Wide apart there is room for all, and no minor ticks below the spacing.
    const auto wide = LinearTicks(z, 1000.0, 1000, 200, 0, LabelSpacing{true, 6, 12, true, 50});
    EXPECT_EQ(Labels(wide).size(), 11u);
    // Majors are 100 pixels apart here, under the 200 passed as the spacing, so no minors appear.
    // In the first call they were 10 apart against a spacing of 5.
    EXPECT_EQ(wide.size(), 11u);
}

TEST(Ticks, RoundingDoesNotLoseTheLastTick)
{
    // 0.1 + 0.1 + 0.1 passes 0.3 by a rounding error.
    const ZoomLevel z{0.3, 0.0, 0.1, -1};
    const auto ticks = LinearTicks(z, 300.0, 90, 1000, 0, LabelSpacing{true, 1, 12, true, 50});
    // In doubles the sum is 0.30000000000000004, so a plain comparison with the upper bound would
    // lose the fourth tick. The size is asserted first because back() on an empty vector is
    // undefined.
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks.back().pixel, 90);
    EXPECT_EQ(ticks.back().label, "0.3");
}

TEST(Ticks, YLabelsKeepClearOfTheGraphAbove)
{
    const ZoomLevel z{1.0, 0.0, 0.1, -1};
    // The two records differ in the fourth field alone, so the missing "1.0" at the top edge comes
    // from that flag and not from crowding.
    const LabelSpacing first{false, 6, 12, true, 200};
    const LabelSpacing lower{false, 6, 12, false, 200};
    EXPECT_EQ(Labels(LinearTicks(z, 200.0, 200, 500, 0, first)).back(), "1.0");
    EXPECT_EQ(Labels(LinearTicks(z, 200.0, 200, 500, 0, lower)).back(), "0.9");
}

TEST(Ticks, LogAxisLabelsDecadesOrEveryTickWithinOne)
{
    const LabelSpacing spacing{true, 6, 12, true, 100};
    const Graduation g6 = ComputeGraduation(6.0, 0.0, true);
    const auto decades = LogTicks(ZoomLevel{6.0, 0.0, g6.step, g6.stepExp}, 100.0, 600, 0, spacing);
    EXPECT_EQ(Majors(decades), 55);  // 1..9, 10..90, ..., 100000..900000, 1000000
    EXPECT_EQ(Labels(decades), (std::vector<std::string>{"1", "10", "100", "1000", "10000", "100000", "1000000"}));

    const double up = std::log10(8.0), low = std::log10(2.0);
    const Graduation g = ComputeGraduation(up, low, true);
    // The scale is in pixels per decade; 600 divided by the 0.602 decades from 2 to 8 makes the
    // range fill the whole length. No power of ten lies inside it, so labelling decades alone
    // would leave the axis without text.
    const auto within = LogTicks(ZoomLevel{up, low, g.step, g.stepExp}, 600 / (up - low), 600, 0, spacing);
    EXPECT_EQ(Labels(within), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8"}));
}

TEST(LogBounds, NonPositiveBoundsStartTheAxisAtOne)
{
    // The result is the exponent to store, so 100 becomes 2. A bound without a logarithm gets a
    // tiny exponent instead, and the upper one is slightly larger, so two such bounds still leave
    // a range that is not empty.
    EXPECT_DOUBLE_EQ(StoreLogBound(100.0, true), 2.0);
    EXPECT_DOUBLE_EQ(StoreLogBound(0.0, false), 1e-10);
    EXPECT_DOUBLE_EQ(StoreLogBound(-5.0, true), 1.1e-10);
    Axis a;
    a.isLog = true;
    a.lower = 0.0;
    a.upper = 1000.0;
    a.RecomputeLevel0();
    EXPECT_NEAR(std::pow(10.0, a.levels[0].lower), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(a.levels[0].upper, 3.0);
}

class ModelTest : public testing::Test {
protected:
    // Axis 0 is the shared x axis and axis g + 1 the y axis of graph g. The margins leave a plot
    // of 300 by 275 pixels, so x has 3 pixels per unit. Scales depend on both the layout and the
    // ranges, so they are computed last.
    void SetUp() override
    {
        m.SetNumGraphs(3, 3);
        m.SetClientSize(400, 300);
        m.SetMargins(Box{90, 5, 10, 20}, true);
        m.Layout(12, 6);
        m.SetFullRange(0, 0.0, 100.0, false);
        for (int a = 1; a < 4; ++a)
            m.SetFullRange(a, 0.0, 10.0, false);
        m.RecomputeScales();
    }
    GraphModel m;
};

TEST_F(ModelTest, GraphsAndAxes)
{
    EXPECT_EQ(m.NumGraphs(), 3u);
    EXPECT_EQ(m.ZoomDepth(), 3);
    EXPECT_EQ(m.NumAxes(), 4);
    EXPECT_FALSE(m.SetNumGraphs(3, 7));  // same count: nothing changes, not even the depth
    EXPECT_EQ(m.ZoomDepth(), 3);
    ASSERT_TRUE(m.SetNumGraphs(0, 0));
    ASSERT_EQ(m.NumAxes(), 2);
    EXPECT_EQ(m.AxisAt(0).name, "Axis 0");
    EXPECT_EQ(m.AxisAt(1).name, "Axis 1");
    EXPECT_EQ(m.ZoomDepth(), 1);
}

TEST_F(ModelTest, LayoutStacksGraphsWithAnAxisWidthGap)
{
    // Plot height 275, each graph round(275 / 3) = 92 high, then a 1-pixel gap.
    const Box expected[] = {{90, 5, 390, 97}, {90, 98, 390, 190}, {90, 191, 390, 283}};
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(m.Graph(g).rect, expected[g]) << g;
    EXPECT_TRUE(m.Graph(2).showXGrads);
    EXPECT_FALSE(m.Graph(0).showXGrads);
    EXPECT_EQ(m.GraphAt(100, 97), -1);
    EXPECT_EQ(m.GraphAt(100, 98), 1);

    // Margins in tenths of character units.
    m.SetMargins(Box{90, 5, 10, 20}, false);
    m.Layout(13, 7);
    // Layout takes the character height first. With 13 by 7 the left margin is 90 * 7 / 10 = 63,
    // and the top one is 5 * 13 / 10 = 6.5, which comes out as 6.
    EXPECT_EQ(m.MarginPixels(), (Box{63, 6, 7, 26}));
}

TEST_F(ModelTest, PixelTransformsClampRoundAndInvert)
{
    EXPECT_EQ(m.GetX(0, 50.0), 150);
    EXPECT_EQ(m.GetX(0, 1e9), 32000);
    EXPECT_EQ(m.GetX(0, -1e9), -32000);
    EXPECT_EQ(ToPixel(0.5, 0.0, 1.0), 1);   // half away from zero
    EXPECT_EQ(ToPixel(-0.5, 0.0, 1.0), -1);
    for (double x : {0.0, 13.37, 50.0, 99.9}) {
        const double back = m.GetXData(0, m.GetX(0, x));
        EXPECT_LE(std::fabs(back - x), 0.5 / m.Graph(0).xScale + 1e-12) << x;
    }
    // A graph index outside the graphs answers 0 rather than reading past them.
    EXPECT_EQ(m.GetX(7, 50.0), 0);
    EXPECT_EQ(m.GetYData(-1, 5), 0.0);
}

TEST_F(ModelTest, ZoomStackPushesPopsAndRefusesBeyondItsDepth)
{
    // Band over the middle half of graph 1 in both directions.
    ASSERT_TRUE(m.Push(1, 0.25, 0.75, 0.75, 0.25));
    EXPECT_EQ(m.ZoomIndex(), 1);
    EXPECT_DOUBLE_EQ(m.Current(0).lower, 25.0);
    EXPECT_DOUBLE_EQ(m.Current(0).upper, 75.0);
    EXPECT_DOUBLE_EQ(m.Current(2).lower, 2.5);
    EXPECT_DOUBLE_EQ(m.Current(2).upper, 7.5);
    EXPECT_DOUBLE_EQ(m.Current(1).upper, 10.0);  // other axes keep their view
    EXPECT_DOUBLE_EQ(m.Current(0).step, 10.0);

    ASSERT_TRUE(m.Push(1, 0.0, 0.5, 1.0, 0.0));
    EXPECT_EQ(m.ZoomIndex(), 2);
    // The full view takes up one of the three levels, which leaves room for two zooms.
    EXPECT_FALSE(m.Push(1, 0.0, 0.5, 1.0, 0.0));  // depth 3: index stays 2
    EXPECT_EQ(m.ZoomIndex(), 2);

    EXPECT_FALSE(m.Push(0, 0.3, 0.3, 0.9, 0.1));  // empty band
    EXPECT_TRUE(m.Pop());
    EXPECT_TRUE(m.Pop());
    EXPECT_FALSE(m.Pop());
    EXPECT_DOUBLE_EQ(m.Current(0).upper, 100.0);
}

TEST_F(ModelTest, DisplayRangeAndStretch)
{
    EXPECT_FALSE(m.SetDisplayRange(0, 5.0, 5.0));
    EXPECT_FALSE(m.SetDisplayRange(9, 1.0, 5.0));
    ASSERT_TRUE(m.SetDisplayRange(0, 20.0, 100.0));
    EXPECT_EQ(m.ZoomIndex(), 1);
    EXPECT_DOUBLE_EQ(m.Current(0).lower, 20.0);
    // The level touching the old upper bound follows the new one.
    m.SetFullRange(0, 0.0, 200.0, true);
    EXPECT_DOUBLE_EQ(m.Current(0).upper, 200.0);
    EXPECT_DOUBLE_EQ(m.Current(0).lower, 20.0);
    EXPECT_DOUBLE_EQ(m.Current(0).step, 10.0);

    GraphModel one;
    one.SetNumGraphs(1, 1);
    EXPECT_FALSE(one.SetDisplayRange(0, 0.2, 0.4));
    EXPECT_FALSE(one.MoveView(100, 100));
}

TEST_F(ModelTest, StretchOnALogAxisComparesStoredBounds)
{
    m.SetLog(1, true);
    m.SetFullRange(1, 1.0, 1000.0, false);
    ASSERT_TRUE(m.SetDisplayRange(1, 10.0, 1000.0));
    m.SetFullRange(1, 1.0, 1e4, true);
    // The view holds the exponents 1 and 3, and the old full upper bound is stored as 3, so they
    // match and the view follows to 4. Comparing the raw 1000 with the stored 3 would miss the
    // match.
    EXPECT_DOUBLE_EQ(m.Current(1).upper, 4.0);
    EXPECT_DOUBLE_EQ(m.Current(1).lower, 1.0);
}

TEST_F(ModelTest, ScrollStateFollowsTheView)
{
    // The first number is the page and the second the position, which is 1 at the start of the
    // range. A full view has a page of 499.
    EXPECT_EQ(m.HorzScroll(), (ScrollState{499, 1}));
    ASSERT_TRUE(m.SetDisplayRange(0, 25.0, 75.0));
    ASSERT_TRUE(m.SetDisplayRange(1, 2.0, 4.0));
    EXPECT_EQ(m.HorzScroll(), (ScrollState{250, 126}));  // round(249.5), round(124.75) + 1
    // The vertical position is measured from the top: (10 - 4) / 10 * 499 = 299.4 lies above the
    // view.
    EXPECT_EQ(m.VertScroll(), (ScrollState{100, 300}));  // round(99.8), round(299.4) + 1

    struct {
        int request, pos, page, thumb, expected;
    } moves[] = {{0, 0, 10, 0, 0},     {0, 5, 10, 0, 4},      {1, 501, 10, 0, 501}, {2, 5, 10, 0, 0},
                 {3, 495, 10, 0, 501}, {5, 7, 10, 42, 42},   {6, 300, 10, 0, 0},   {7, 3, 250, 0, 251}};
    // The results stay within 0 and 501: a line up from 0 stays there, and a page of 10 down from
    // 495 stops at 501. Request 7 goes to 501 - 250 = 251, which leaves room for the page.
    for (const auto& c : moves)
        EXPECT_EQ(GraphModel::ScrollTo(c.request, c.pos, c.page, c.thumb), c.expected) << c.request;

    // One line right moves the x view by a 499th of the scrolled range.
    ASSERT_TRUE(m.MoveView(127, 300));
    // The position less its starting 1 is divided by 499, which gives a lower bound of about
    // 25.25. The width of 50 must survive the move, or scrolling would change the zoom.
    EXPECT_NEAR(m.Current(0).lower, 100.0 * 126 / 499, 1e-9);
    EXPECT_NEAR(m.Current(0).upper - m.Current(0).lower, 50.0, 1e-9);
    EXPECT_EQ(m.HorzScroll().pos, 127);
}

}  // namespace
