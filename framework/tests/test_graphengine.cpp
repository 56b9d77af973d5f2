#include <gtest/gtest.h>

#include <cmath>

#include "kolmmfc/graphengine.h"
#include "kolmmfc/tablelayout.h"

namespace {

TEST(AxisRangeTest, StepRules) {
  struct Case {
    bool log;
    double lo, hi, step;
  } cases[] = {
      {false, 0, 1, 0.1},     {false, 0, 3.5, 1},  {false, 0, 0.31, 0.01}, {false, 0, 0.32, 0.1},
      {true, 1, 1000, 1},     {true, 2, 15, 1},    {true, 155, 175, 10},   {true, 155, 165, 1},
      {false, 5, 5, 0.1},     {true, 7, 7, 1},  // a single value reads as a unit range
  };
  for (const Case& c : cases) {
    AxisRangeStruct r;
    r.SetRange(c.log, c.lo, c.hi);
    EXPECT_NEAR(r.step, c.step, c.step * 1e-9) << c.lo << " .. " << c.hi << (c.log ? " log" : "");
  }
  AxisRangeStruct r;
  r.SetRange(true, 0, 100);
  EXPECT_DOUBLE_EQ(r.min, -10);
  EXPECT_DOUBLE_EQ(r.max, 2);
}

TEST(AxisRangeTest, DegenerateRangesGiveBoundedGraduations) {
  AxisRangeStruct r;
  r.SetRange(false, 2, 2);
  GraduationSet set = LinearGraduations(r);
  EXPECT_LE(set.marks.size(), 2u);
  r.step = 0;
  EXPECT_TRUE(LinearGraduations(r).marks.empty());
  r.min = -INFINITY;
  r.step = 1;
  EXPECT_TRUE(LinearGraduations(r).marks.empty());
}

TEST(AxisRangeTest, LinearLabelsAndGroups) {
  AxisRangeStruct r;
  r.SetRange(false, 0, 1);
  GraduationSet set = LinearGraduations(r);
  ASSERT_EQ(set.marks.size(), 11u);
  EXPECT_EQ(set.marks[1].label, "0.1");
  EXPECT_EQ(set.group, 0);
  r.SetRange(false, 0, 0.001);
  set = LinearGraduations(r);
  EXPECT_EQ(set.group, -1);
  EXPECT_EQ(set.marks[1].label, "0.1");
  EXPECT_EQ(AxisTitle("Energy", set.group), "Energy (10^-3)");
}

TEST(AxisRangeTest, LogarithmicAxisLabelsDecadesOnly) {
  AxisRangeStruct r;
  r.SetRange(true, 1, 1000);
  GraduationSet set = LogGraduations(r);
  std::vector<std::string> labels;
  for (const auto& m : set.marks)
    if (!m.label.empty()) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "10", "100", "1000"}));
  EXPECT_GT(set.marks.size(), 20u);
}

TEST(AxisLayoutTest, LabelsTicksAndMinorTicks) {
  using Labels = std::vector<std::pair<int, std::string>>;
  struct Case {
    const char* name;
    bool log;
    double lo, hi;  // linear units
    double scale;
    int length, textHeight;
    bool horizontal;
    int minorSpacing;
    size_t ticks, minorTicks;
    Labels labels;
  } cases[] = {
      // Along x a label needs (3 + 1) x 10 pixels of room: every fifth one.
      {"x 0..1", false, 0, 1, 100, 100, 10, true, 5, 11, 90, {{0, "0.0"}, {50, "0.5"}, {100, "1.0"}}},
      // Along y only the text height: every other one. A step of exactly
      // the minor spacing gets no minor ticks.
      {"y 0..1", false, 0, 1, 100, 100, 10, false, 10, 11, 0,
       {{0, "0.0"}, {20, "0.2"}, {40, "0.4"}, {60, "0.6"}, {80, "0.8"}, {100, "1.0"}}},
      // A large font leaves only the first label; the ticks stay.
      {"crowded", false, 0, 1, 100, 100, 60, true, 50, 11, 0, {{0, "0.0"}}},
      // A zoomed view: graduations outside it are left out, minor ticks run
      // to both ends (5 below 0.3, 9 in each full step, 5 above 0.7).
      {"zoomed", false, 0.25, 0.75, 200, 100, 1, true, 5, 5, 46,
       {{10, "0.3"}, {30, "0.4"}, {50, "0.5"}, {70, "0.6"}, {90, "0.7"}}},
      // The top graduation of a range that ends on a multiple of the step
      // is kept although the multiples are inexact in binary.
      {"2..3", false, 2, 3, 100, 100, 45, false, 50, 11, 0, {{0, "2.0"}, {50, "2.5"}, {100, "3.0"}}},
      // A single value is laid out as the unit range from it.
      {"single value", false, 2, 2, 100, 100, 45, false, 50, 11, 0, {{0, "2.0"}, {50, "2.5"}, {100, "3.0"}}},
      // Decades labelled, the values between them ticked only.
      {"log 1..1000", true, 1, 1000, 100, 300, 10, true, 5, 28, 0,
       {{0, "1"}, {100, "10"}, {200, "100"}, {300, "1000"}}},
  };
  for (const Case& c : cases) {
    AxisRangeStruct r;
    r.SetRange(c.log, c.lo, c.hi);
    AxisLayout layout = LayoutAxis(r, c.log, c.scale, c.length, c.textHeight, c.horizontal, c.minorSpacing);
    EXPECT_EQ(layout.ticks.size(), c.ticks) << c.name;
    EXPECT_EQ(layout.minorTicks.size(), c.minorTicks) << c.name;
    Labels labels;
    for (const auto& t : layout.ticks) {
      EXPECT_GE(t.pos, 0) << c.name;
      EXPECT_LE(t.pos, c.length) << c.name;
      if (!t.label.empty()) labels.emplace_back(t.pos, t.label);
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    for (int m : layout.minorTicks) {
      EXPECT_GE(m, 0) << c.name;
      EXPECT_LE(m, c.length) << c.name;
      for (const auto& t : layout.ticks) EXPECT_NE(m, t.pos) << c.name << ": a minor tick on a major one";
    }
  }
}

TEST(GraphDisplayTest, ZoomFramesAndStack) {
  GraphDisplayStruct d(2, 3);
  double mins[] = {0, 0}, maxs[] = {100, 10};
  d.SetDataRanges(mins, maxs);
  EXPECT_TRUE(d.NewFrame(0, 0.25, 0.75, 1, 0.5, 0.0));
  EXPECT_DOUBLE_EQ(d.GetAxisRange(0).min, 25);
  EXPECT_DOUBLE_EQ(d.GetAxisRange(0).max, 75);
  EXPECT_DOUBLE_EQ(d.GetAxisRange(1).min, 5);
  EXPECT_DOUBLE_EQ(d.GetAxisRange(1).max, 10);
  EXPECT_FALSE(d.NewFrame(0, 0.3, 0.3, 1, 0, 1));  // empty frame
  EXPECT_TRUE(d.NewFrame(0, 0, 0.5, 1, 1, 0));
  EXPECT_FALSE(d.NewFrame(0, 0, 0.5, 1, 1, 0));  // stack full
  EXPECT_TRUE(d.GoUp());
  EXPECT_TRUE(d.GoUp());
  EXPECT_FALSE(d.GoUp());
  GraphDisplayStruct single(2, 1);
  single.SetAxisRange(0, 1, 2);  // no level to zoom into
  EXPECT_EQ(single.Zoom(), 0);
}

TEST(GraphListTest, LayoutOfStackedGraphs) {
  GraphListStruct list(3, 5);
  list.SetBoundaries(20, 10, 10, 10);
  struct Frame {
    int top, bottom;
  } frames[] = {{10, 36}, {36, 63}, {63, 90}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetGraph(i).rect.top, frames[i].top);
    EXPECT_EQ(list.GetGraph(i).rect.bottom, frames[i].bottom);
    EXPECT_EQ(list.GetGraph(i).yAxis, i + 1);
    EXPECT_EQ(list.GetGraph(i).showX, i == 2);
  }
  EXPECT_FALSE(list.SetNumGraphs(4));
  EXPECT_EQ(list.GetNumGraphs(), 3);
  EXPECT_EQ(list.GetGraphNum(50, 40), 1);
  EXPECT_EQ(list.GetGraphNum(5, 40), -1);
  list.SetGraphSize(200, 100);
  EXPECT_EQ(list.GetGraph(0).rect.right, 190);
  EXPECT_DOUBLE_EQ(list.GetGraph(0).xScale, 170);
}

TEST(GraphListTest, ScrollingAndMapping) {
  GraphListStruct list(1, 5);
  double mins[] = {0, 0}, maxs[] = {1000, 10};
  list.SetDataRanges(mins, maxs);
  list.SetAxisRange(0, 100, 300);
  ScrollState h = list.HorizontalScroll();
  EXPECT_EQ(h.page, 100);
  EXPECT_EQ(h.pos, 51);
  EXPECT_EQ(list.ScrollTarget(ScrollCode::Bottom, 0, {100, 0}, 499), 401);
  EXPECT_EQ(list.ScrollTarget(ScrollCode::LineUp, 0, {100, 0}, 499), 0);
  list.SetScrollPos(1, list.VerticalScroll().pos);
  EXPECT_DOUBLE_EQ(list.GetXAxis(0).min, 0);
  EXPECT_DOUBLE_EQ(list.GetXAxis(0).max, 200);
  const GraphStruct& g = list.GetGraph(0);
  EXPECT_EQ(g.GetX(1e9, list.Display()), 32000);
  EXPECT_EQ(GraphRange(NAN), 0);
  EXPECT_EQ(PixelsFromPoints(10, 96), 13);
}

TEST(TableLayoutTest, GeometryAtScreenAndPrinterResolution) {
  auto edges = TableColumnEdges({10, 5}, 8);
  EXPECT_EQ(edges, (std::vector<int>{0, 80, 120}));
  EXPECT_EQ(TableLineThickness(20, 600), 8);
  EXPECT_EQ(TableLineThickness(20, 96), 1);
  int row = TableRowHeight(13, 0);
  EXPECT_EQ(row, 19);
  // Every counted row lies inside the page.
  for (int bottom = 0; bottom < 400; ++bottom) {
    unsigned n = TableRowsThatFit(0, bottom, row, row);
    EXPECT_LE(row + static_cast<int>(n) * row, std::max(bottom, row)) << bottom;
    EXPECT_GT(row + static_cast<int>(n + 1) * row, bottom) << bottom;
  }
  EXPECT_EQ(TableRowsThatFit(0, row, row, row), 0u);
  EXPECT_EQ(MulDiv(-7, 1, 2), -4);
}

}  // namespace
