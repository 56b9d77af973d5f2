/*
 * Converts display settings into the sizes used for plotting in HIMETRIC units, hundredths of a
 * millimetre. Loading runs from the registry through display scaling to HIMETRIC, and the result
 * is assigned to the display properties, from which the plot's own line and circle settings can be
 * copied.
 */
#include "velrix/plotprops.h"

#include <algorithm>
#include <cstdlib>

namespace velrix {

namespace {

// Device units to HIMETRIC along an axis of ppi pixels per inch, at least 1.
int Himetric(int v, int ppi) { return std::max(1, std::abs(MulDiv(v, kHimetricPerInch, ppi))); }

}  // namespace

void GetPlotProps(const DisplayProps& p, PlotProps& plot) {
  plot.plotLineThickness = p.plotLineThickness;
  plot.plotLineColour = p.plotLineColour;
  plot.circleRadius = p.circleRadius;
  plot.circleThickness = p.circleThickness;
  plot.circleColour = p.circleColour;
}

// Overwrites both structures, so a second call would scale them again. A font height of 96 at 96
// pixels per inch becomes -2540; the minus sign makes GDI match the character height rather than
// the cell height.
void ScaleToHIMETRIC(const DeviceResolution& d, FontProps& f, GraphProps& g) {
  for (LogFont* font : {&f.gradFont, &f.labelFont, &f.largeCaptionFont, &f.smallCaptionFont,
                        &f.titleFont, &f.textFont})
    font->lfHeight = -Himetric(std::abs(font->lfHeight), d.ppiY);
  // The tick pair and the spacing pair are (x, y) sizes.
  g.yTickLength = Himetric(g.yTickLength, d.ppiX);
  g.xTickLength = Himetric(g.xTickLength, d.ppiY);
  g.xMinorSpacing = Himetric(g.xMinorSpacing, d.ppiX);
  g.yMinorSpacing = Himetric(g.yMinorSpacing, d.ppiY);
  for (int* v : {&g.axisThickness, &g.gradThickness, &g.plotLineThickness, &g.circleThickness, &g.circleRadius})
    *v = Himetric(*v, d.ppiX);
}

void LoadHimetric(DisplayProps& props, const platform::RegKey& userKey, const DeviceResolution& device) {
  FontProps fonts;
  GraphProps graph;
  fonts.ReadINI(userKey, false);
  graph.ReadINI(userKey, false);
  // This must come first, because the HIMETRIC step takes sizes in device units.
  DisplayProps::ScaleToDisplay(device, fonts, graph);
  ScaleToHIMETRIC(device, fonts, graph);
  props.Assign(fonts, graph);
}

}  // namespace velrix
