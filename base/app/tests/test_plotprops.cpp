// The plotted-line record and the settings scaled to HIMETRIC pictures,
// against values worked out by hand from the stored twips and points.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "velrix/plotprops.h"

using namespace velrix;

TEST(PlotProps, TakesTheFivePlotMembers) {
  DisplayProps d;
  d.plotLineThickness = 4;
  d.plotLineColour = Rgb(1, 2, 3);
  d.circleRadius = 7;
  d.circleThickness = 2;
  d.circleColour = Rgb(9, 8, 7);
  d.axisThickness = 99;  // not a plot member
  PlotProps p;
  GetPlotProps(d, p);
  EXPECT_EQ(p, (PlotProps{4, Rgb(1, 2, 3), 7, 2, Rgb(9, 8, 7)}));
}

TEST(PlotProps, HimetricScaling) {
  // Defaults scaled to the device first, then to hundredths of a millimetre:
  // e.g. 15 twips at 96 dpi is 1 pixel, 1 pixel is 2540/96 = 26.46 -> 26.
  const struct {
    DeviceResolution device;
    int thickness, radius, yTick, xTick, xMinor, yMinor, gradFont, labelFont;
  } cases[] = {
      // 96 dpi: radius 40 twips -> 3 px -> 79; ticks 3, 3 px; spacing 24 px;
      // graduation font -10 pt -> -13 px -> -344; label -11 pt -> -15 px -> -397.
      {{96, 96}, 26, 79, 79, 79, 635, 635, -344, -397},
      // Different x and y resolutions: the y tick goes with x, the x tick
      // with y (7 px at 192 dpi -> 92.6 -> 93); fonts go with y
      // (-10 pt -> -27 px -> -357, -11 pt -> -29 px -> -384).
      {{96, 192}, 26, 79, 79, 93, 635, 635, -357, -384},
      // 300 dpi: 15 twips -> 3 px -> 25; radius 8 px -> 68; ticks 8 and 10
      // px -> 68 and 85; spacing 75 px -> 635; -10 pt -> -42 px -> -356.
      {{300, 300}, 25, 68, 68, 85, 635, 635, -356, -389},
  };
  for (const auto& c : cases) {
    FontProps f;
    GraphProps g;
    DisplayProps::ScaleToDisplay(c.device, f, g);
    ScaleToHIMETRIC(c.device, f, g);
    const std::string at = std::to_string(c.device.ppiX) + "x" + std::to_string(c.device.ppiY);
    EXPECT_EQ(g.axisThickness, c.thickness) << at;
    EXPECT_EQ(g.gradThickness, c.thickness) << at;
    EXPECT_EQ(g.plotLineThickness, c.thickness) << at;
    EXPECT_EQ(g.circleThickness, c.thickness) << at;
    EXPECT_EQ(g.circleRadius, c.radius) << at;
    EXPECT_EQ(g.yTickLength, c.yTick) << at;
    EXPECT_EQ(g.xTickLength, c.xTick) << at;
    EXPECT_EQ(g.xMinorSpacing, c.xMinor) << at;
    EXPECT_EQ(g.yMinorSpacing, c.yMinor) << at;
    EXPECT_EQ(f.gradFont.lfHeight, c.gradFont) << at;
    EXPECT_EQ(f.labelFont.lfHeight, c.labelFont) << at;
  }
}

TEST(PlotProps, HimetricKeepsEverySizeAtLeastOne) {
  // A font of height 0 and a zero thickness on a device finer than HIMETRIC.
  FontProps f;
  f.textFont.lfHeight = 0;
  GraphProps g;
  g.axisThickness = 0;
  g.yTickLength = 0;
  ScaleToHIMETRIC({10000, 10000}, f, g);
  EXPECT_EQ(f.textFont.lfHeight, -1);
  EXPECT_EQ(g.axisThickness, 1);
  EXPECT_EQ(g.yTickLength, 1);
}

TEST(PlotProps, HimetricLoadReadsTheDisplaySet) {
  auto user = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\PlotPropsTest");
  ASSERT_TRUE(user.IsOpen());
  GraphProps display;
  display.axisThickness = 30;  // 2 px at 96 dpi -> 53
  display.WriteINI(user, false);
  GraphProps print;
  print.axisThickness = 300;
  print.WriteINI(user, true);
  DisplayProps d;
  LoadHimetric(d, user, {96, 96});
  EXPECT_EQ(d.axisThickness, 53);
  EXPECT_EQ(d.titleHeight, 397);  // |-397| + escapement 0
  EXPECT_TRUE(d.grid);
}
