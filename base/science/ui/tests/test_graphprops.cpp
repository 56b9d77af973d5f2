// The display settings in the graph control's records, against the values
// the default settings scale to on a 96 dpi screen (15 twips -> 1 pixel,
// tick lengths 40 and 50 twips -> 3 pixels, spacings 360 twips -> 24
// pixels, fonts -10 and -11 points -> 13 and 15 pixels).
#include "velrix/scienceui/graphprops.h"

#include <gtest/gtest.h>

using namespace velrix;

namespace {

DisplayProps ScreenDefaults() {
  FontProps fonts;
  GraphProps graph;
  DisplayProps::ScaleToDisplay({96, 96}, fonts, graph);
  DisplayProps props;
  props.Assign(fonts, graph);
  return props;
}

TEST(GraphProps, AxisPropsOfTheDefaultsOnA96DpiScreen) {
  for (bool grid : {true, false}) {
    DisplayProps props = ScreenDefaults();
    props.grid = grid;
    plotix::AxisProps axis;
    GetAxisProps(props, axis);
    plotix::AxisProps expected;
    expected.axisWidth = 1;
    expected.axisColour = Rgb(255, 0, 0);
    expected.gradWidth = 1;
    expected.gradColour = Rgb(0, 0, 0);
    expected.yTickLength = 3;
    expected.xTickLength = 3;
    expected.xMinorSpacing = 24;
    expected.yMinorSpacing = 24;
    expected.windowBackground = Rgb(255, 255, 255);
    expected.graphBackground = Rgb(255, 255, 255);
    expected.gridX = expected.gridY = grid;
    expected.gridXColour = expected.gridYColour = Rgb(215, 215, 215);
    EXPECT_EQ(axis, expected) << grid;
  }
}

TEST(GraphProps, EachAxisMemberComesFromItsOwnSetting) {
  // Distinct values, so that a member taken from the wrong setting shows.
  DisplayProps props;
  props.axisThickness = 2;
  props.gradThickness = 3;
  props.axisColour = Rgb(1, 0, 0);
  props.gradLineColour = Rgb(2, 0, 0);
  props.yTickLength = 4;
  props.xTickLength = 5;
  props.xMinorSpacing = 30;
  props.yMinorSpacing = 40;
  props.windowBackground = Rgb(3, 0, 0);
  props.graphBackground = Rgb(4, 0, 0);
  props.plotLineThickness = 9;  // not an axis setting
  plotix::AxisProps axis;
  GetAxisProps(props, axis);
  EXPECT_EQ(axis.axisWidth, 2);
  EXPECT_EQ(axis.gradWidth, 3);
  EXPECT_EQ(axis.axisColour, Rgb(1, 0, 0));
  EXPECT_EQ(axis.gradColour, Rgb(2, 0, 0));
  EXPECT_EQ(axis.yTickLength, 4);
  EXPECT_EQ(axis.xTickLength, 5);
  EXPECT_EQ(axis.xMinorSpacing, 30);
  EXPECT_EQ(axis.yMinorSpacing, 40);
  EXPECT_EQ(axis.windowBackground, Rgb(3, 0, 0));
  EXPECT_EQ(axis.graphBackground, Rgb(4, 0, 0));
}

TEST(GraphProps, GraphFontsTakeTheGraduationAndLabelFonts) {
  DisplayProps props = ScreenDefaults();
  props.gradColour = Rgb(10, 20, 30);
  props.labelColour = Rgb(40, 50, 60);
  props.labelFont.lfWeight = 700;
  props.turnedLabelFont.lfWeight = 700;
  plotix::GraphFonts fonts;
  GetGraphFonts(props, fonts);
  ASSERT_TRUE(fonts.gradFont.IsOk());
  ASSERT_TRUE(fonts.labelFont.IsOk());
  ASSERT_TRUE(fonts.vertLabelFont.IsOk());
  EXPECT_EQ(fonts.gradTextColour, Rgb(10, 20, 30));
  EXPECT_EQ(fonts.labelTextColour, Rgb(40, 50, 60));
  EXPECT_EQ(fonts.gradFont.GetFaceName(), "Arial");
  EXPECT_EQ(fonts.labelFont.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(fonts.gradFont.GetWeight(), wxFONTWEIGHT_NORMAL);
  EXPECT_EQ(fonts.vertLabelFont, fonts.labelFont);
  // Heights in pixels: 13 for the graduations, 15 for the labels.
  EXPECT_NEAR(fonts.gradFont.GetPixelSize().y, 13, 1);
  EXPECT_NEAR(fonts.labelFont.GetPixelSize().y, 15, 1);
}

}  // namespace
