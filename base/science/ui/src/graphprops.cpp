/*
 * Copies the user's display settings into the structures the plotix graph control takes, one
 * function for lines and backgrounds and one for fonts. Fields not assigned here keep what the
 * caller put in them.
 */
#include "velrix/scienceui/graphprops.h"

#include "velrix/scienceui/sourceviews.h"

namespace velrix {

void GetAxisProps(const DisplayProps& p, plotix::AxisProps& a) {
  a.axisWidth = p.axisThickness;
  a.axisColour = p.axisColour;
  a.gradWidth = p.gradThickness;
  a.gradColour = p.gradLineColour;
  a.yTickLength = p.yTickLength;
  a.xTickLength = p.xTickLength;
  a.xMinorSpacing = p.xMinorSpacing;
  a.yMinorSpacing = p.yMinorSpacing;
  a.windowBackground = p.windowBackground;
  a.graphBackground = p.graphBackground;
  // One switch governs both grid directions, and their colour is a constant, not a display
  // setting.
  a.gridX = a.gridY = p.grid;
  a.gridXColour = a.gridYColour = kGraphGridColour;
}

void GetGraphFonts(const DisplayProps& p, plotix::GraphFonts& f) {
  f.gradFont = DisplayFont(p.gradFont, 0);
  f.gradTextColour = p.gradColour;
  f.labelFont = DisplayFont(p.labelFont, 0);
  // wx fonts carry no escapement: the control turns this font for the
  // vertical titles.
  f.vertLabelFont = DisplayFont(p.turnedLabelFont, 0);
  f.labelTextColour = p.labelColour;
}

}  // namespace velrix
