// Display settings: scaling to a device, the stored twips and the two sets.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "velrix/displayprops.h"

using namespace velrix;

// Thickness is stored as 15 twips, so 96 dpi gives 15 * 96 / 1440 = 1 pixel and 300 dpi gives
// 3.125, rounded to 3. The -10 point graduation font becomes -10 * 300 / 72 = -41.67, rounded to
// -42.
TEST(DisplayProps, ScaledToDevices) {
  const struct { int dpi, thickness, yTick, xTick, spacing, font; } cases[] = {
      {96, 1, 3, 3, 24, -13}, {300, 3, 8, 10, 75, -42}, {72, 1, 2, 3, 21, -10}};
  for (auto c : cases) {
    FontProps f;
    GraphProps g;
    DisplayProps::ScaleToDisplay({c.dpi, c.dpi}, f, g);
    DisplayProps d;
    d.Assign(f, g);
    EXPECT_EQ(d.axisThickness, c.thickness) << c.dpi;
    EXPECT_EQ(d.yTickLength, c.yTick) << c.dpi;
    EXPECT_EQ(d.xTickLength, c.xTick) << c.dpi;
    EXPECT_EQ(d.xMinorSpacing, c.spacing) << c.dpi;
    EXPECT_EQ(d.gradFont.lfHeight, c.font) << c.dpi;
    EXPECT_EQ(d.turnedLabelFont.lfEscapement, -900);
  }
  GraphProps g;
  // Scaling keeps sizes at one pixel or more, so zero and negative stored values both come out as
  // 1.
  g.axisThickness = 0;
  g.circleRadius = -5;
  FontProps f;
  DisplayProps::ScaleToDisplay({96, 96}, f, g);
  EXPECT_EQ(g.axisThickness, 1);
  EXPECT_EQ(g.circleRadius, 1);
}

// Halves round away from zero on both sides: 0.5 gives 1 and -0.5 gives -1. A point is 20 twips,
// so -0.025 points is -0.5 twips and becomes -1.
TEST(DisplayProps, Rounding) {
  EXPECT_EQ(MulDiv(15, 96, 1440), 1);
  EXPECT_EQ(MulDiv(-10, 96, 72), -13);
  EXPECT_EQ(MulDiv(1, 1, 2), 1);
  EXPECT_EQ(MulDiv(-1, 1, 2), -1);
  EXPECT_EQ(PointsToTwips(0.75), 15);
  EXPECT_EQ(PointsToTwips(-0.025), -1);
}

TEST(DisplayProps, SetsAreIndependent) {
  platform::Registry::ResetForTests();
  platform::RegKey user = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\DisplayTests\\u");
  GraphProps g;
  g.axisThickness = 40;
  g.overlayColours[3] = Rgb(1, 2, 3);
  g.WriteINI(user, false);
  FontProps f;
  f.titleFont.lfHeight = -20;
  f.WriteINI(user, false);
  GraphProps r;
  r.ReadINI(user, false);
  EXPECT_EQ(r.axisThickness, 40);
  EXPECT_EQ(r.overlayColours[3], Rgb(1, 2, 3));
  // The true flag selects the print set, which was not written; reading it puts the default 15
  // over the 40 already in r, and does not create the key.
  r.ReadINI(user, true);
  EXPECT_EQ(r.axisThickness, 15);
  EXPECT_FALSE(user.OpenSub("Graph Print Settings").IsOpen());
  DisplayProps d;
  // At 72 dpi a point is one pixel, so the stored -20 passes through unscaled.
  d.Load(user, {72, 72}, RenderScreen);
  EXPECT_EQ(d.titleFont.lfHeight, -20);
  EXPECT_EQ(d.titleHeight, 20);
  d.Load(user, {72, 72}, RenderPrint);
  EXPECT_EQ(d.titleFont.lfHeight, -11);

  LastUseSettings last;
  last.density = 7.8;
  last.WriteINI(user);
  LastUseSettings back;
  back.ReadINI(user);
  EXPECT_EQ(back.density, 7.8);
  EXPECT_EQ(back.energy, 15.0);
}
