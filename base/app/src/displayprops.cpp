#include "velrix/displayprops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/numbers.h"
#include "velrix/context.h"

namespace velrix {

namespace {

const std::array<ColourRef, 16> kOverlayDefaults = {
    Rgb(182, 182, 182), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(0, 0, 255),
    Rgb(255, 255, 0),   Rgb(0, 255, 255), Rgb(255, 0, 255), Rgb(128, 0, 0),
    Rgb(0, 128, 0),     Rgb(0, 0, 128),   Rgb(128, 128, 0), Rgb(0, 128, 128),
    Rgb(128, 0, 128),   Rgb(255, 255, 255), Rgb(128, 128, 128), Rgb(128, 128, 128)};

LogFont Arial(int height) {
  LogFont f;
  f.lfHeight = height;
  f.lfFaceName = "Arial";
  return f;
}

// Colours are DWord values: read and written through the int helpers.
ColourRef GetColour(const platform::RegKey& key, std::string_view name, ColourRef def) {
  return static_cast<ColourRef>(GetKeyInt(key, name, static_cast<int>(def)));
}
void WriteColour(platform::RegKey& key, std::string_view name, ColourRef c) {
  WriteKeyInt(key, name, static_cast<int>(c));
}

std::string OverlayName(int i) { return platform::FormatPrintf("Overlay Colour %d", i); }

const char* GraphKey(bool print) { return print ? "Graph Print Settings" : "Graph Settings"; }
const char* FontKey(bool print) { return print ? "Print Fonts" : "Display Fonts"; }

int Twips(int v, int ppi, int minimum) { return std::max(minimum, MulDiv(v, ppi, 1440)); }

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long q = std::llabs(c);
  long long r = (std::llabs(p) + q / 2) / q;
  if ((p < 0) != (c < 0)) r = -r;
  return static_cast<int>(r);
}

int PointsToTwips(double points) { return static_cast<int>(std::round(points * 20.0)); }

void GraphProps::Default() {
  axisThickness = 15;
  axisColour = Rgb(255, 0, 0);
  gradThickness = 15;
  gradLineColour = Rgb(0, 0, 0);
  windowBackground = Rgb(255, 255, 255);
  graphBackground = Rgb(255, 255, 255);
  plotLineThickness = 15;
  plotLineColour = Rgb(0, 0, 0);
  circleRadius = 40;
  circleThickness = 15;
  circleColour = Rgb(255, 0, 0);
  fillColour = Rgb(200, 0, 0);
  overlayColours = kOverlayDefaults;
}

void GraphProps::ReadINI(const platform::RegKey& userKey, bool print) {
  Default();
  platform::RegKey key = OpenKeySubKey(userKey, GraphKey(print));
  if (!key.IsOpen()) return;
  fillColour = GetColour(key, "Fill Colour", fillColour);
  for (int i = 0; i < 16; ++i) overlayColours[i] = GetColour(key, OverlayName(i), overlayColours[i]);
  plotLineThickness = GetKeyInt(key, "Plotted Line Thickness", plotLineThickness);
  axisThickness = GetKeyInt(key, "Graph Axis Thickness", axisThickness);
  gradThickness = GetKeyInt(key, "Graph Graduation Thickness", gradThickness);
  plotLineColour = GetColour(key, "Graph Plot Line Colour", plotLineColour);
  circleColour = GetColour(key, "Graph Circle Colour", circleColour);
  gradLineColour = GetColour(key, "Graph Graduation Line Colour", gradLineColour);
  axisColour = GetColour(key, "Graph Axis Colour", axisColour);
  windowBackground = GetColour(key, "Graph Window Background Colour", windowBackground);
  graphBackground = GetColour(key, "Graph Background Colour", graphBackground);
  circleRadius = GetKeyInt(key, "Graph Circle Radius", circleRadius);
  circleThickness = GetKeyInt(key, "Graph Circle Thickness", circleThickness);
}

void GraphProps::WriteINI(platform::RegKey& userKey, bool print) const {
  platform::RegKey key = GetKeySubKey(userKey, GraphKey(print));
  if (!key.IsOpen()) return;
  WriteColour(key, "Fill Colour", fillColour);
  for (int i = 0; i < 16; ++i) WriteColour(key, OverlayName(i), overlayColours[i]);
  WriteKeyInt(key, "Plotted Line Thickness", plotLineThickness);
  WriteKeyInt(key, "Graph Axis Thickness", axisThickness);
  WriteKeyInt(key, "Graph Graduation Thickness", gradThickness);
  WriteColour(key, "Graph Plot Line Colour", plotLineColour);
  WriteColour(key, "Graph Circle Colour", circleColour);
  WriteColour(key, "Graph Graduation Line Colour", gradLineColour);
  WriteColour(key, "Graph Axis Colour", axisColour);
  WriteColour(key, "Graph Window Background Colour", windowBackground);
  WriteColour(key, "Graph Background Colour", graphBackground);
  WriteKeyInt(key, "Graph Circle Radius", circleRadius);
  WriteKeyInt(key, "Graph Circle Thickness", circleThickness);
}

void GraphProps::ReadINI(bool print) { ReadINI(GetOperatorKey(), print); }
void GraphProps::WriteINI(bool print) const {
  platform::RegKey key = GetOperatorKey();
  if (key.IsOpen()) WriteINI(key, print);
}

void FontProps::Default() {
  gradFont = Arial(-10);
  labelFont = Arial(-11);
  largeCaptionFont = Arial(-9);
  smallCaptionFont = Arial(-7);
  titleFont = Arial(-11);
  textFont = Arial(-9);
  gradColour = labelColour = largeCaptionColour = smallCaptionColour = titleColour = textColour = 0;
}

void FontProps::ReadINI(const platform::RegKey& userKey, bool print) {
  Default();
  platform::RegKey key = OpenKeySubKey(userKey, FontKey(print));
  if (!key.IsOpen()) return;
  GetKeyFont(key, "Graduation Font", gradFont);
  GetKeyFont(key, "Label Font", labelFont);
  GetKeyFont(key, "Large Caption Font", largeCaptionFont);
  GetKeyFont(key, "Small Caption Font", smallCaptionFont);
  gradColour = GetColour(key, "Graph Graduation Colour", gradColour);
  labelColour = GetColour(key, "Graph Label Colour", labelColour);
  largeCaptionColour = GetColour(key, "Large Caption Colour", largeCaptionColour);
  smallCaptionColour = GetColour(key, "Small Caption Colour", smallCaptionColour);
  GetKeyFont(key, "Title Font", titleFont);
  GetKeyFont(key, "Text Font", textFont);
  titleColour = GetColour(key, "Title Colour", titleColour);
  textColour = GetColour(key, "Text Colour", textColour);
}

void FontProps::WriteINI(platform::RegKey& userKey, bool print) const {
  platform::RegKey key = GetKeySubKey(userKey, FontKey(print));
  if (!key.IsOpen()) return;
  WriteKeyFont(key, "Graduation Font", gradFont);
  WriteKeyFont(key, "Label Font", labelFont);
  WriteKeyFont(key, "Large Caption Font", largeCaptionFont);
  WriteKeyFont(key, "Small Caption Font", smallCaptionFont);
  WriteColour(key, "Graph Graduation Colour", gradColour);
  WriteColour(key, "Graph Label Colour", labelColour);
  WriteColour(key, "Large Caption Colour", largeCaptionColour);
  WriteColour(key, "Small Caption Colour", smallCaptionColour);
  WriteKeyFont(key, "Title Font", titleFont);
  WriteKeyFont(key, "Text Font", textFont);
  WriteColour(key, "Title Colour", titleColour);
  WriteColour(key, "Text Colour", textColour);
}

void FontProps::ReadINI(bool print) { ReadINI(GetOperatorKey(), print); }
void FontProps::WriteINI(bool print) const {
  platform::RegKey key = GetOperatorKey();
  if (key.IsOpen()) WriteINI(key, print);
}

void DisplayProps::ScaleToDisplay(const DeviceResolution& d, FontProps& f, GraphProps& g) {
  for (LogFont* font : {&f.gradFont, &f.labelFont, &f.largeCaptionFont, &f.smallCaptionFont,
                        &f.titleFont, &f.textFont})
    font->lfHeight = MulDiv(font->lfHeight, d.ppiY, 72);
  g.yTickLength = Twips(40, d.ppiX, 1);
  g.xTickLength = Twips(50, d.ppiY, 1);
  g.xMinorSpacing = std::max(21, MulDiv(360, d.ppiX, 1440));
  g.yMinorSpacing = std::max(21, MulDiv(360, d.ppiY, 1440));
  g.axisThickness = Twips(g.axisThickness, d.ppiX, 1);
  g.gradThickness = Twips(g.gradThickness, d.ppiX, 1);
  g.plotLineThickness = Twips(g.plotLineThickness, d.ppiX, 1);
  g.circleThickness = Twips(g.circleThickness, d.ppiX, 1);
  g.circleRadius = Twips(g.circleRadius, d.ppiX, 1);
}

void DisplayProps::Assign(const FontProps& f, const GraphProps& g) {
  plotLineThickness = g.plotLineThickness;
  plotLineColour = g.plotLineColour;
  circleRadius = g.circleRadius;
  circleThickness = g.circleThickness;
  circleColour = g.circleColour;
  labelFont = f.labelFont;
  turnedLabelFont = f.labelFont;
  turnedLabelFont.lfEscapement = -900;
  labelColour = f.labelColour;
  gradFont = f.gradFont;
  gradColour = f.gradColour;
  axisThickness = g.axisThickness;
  axisColour = g.axisColour;
  gradThickness = g.gradThickness;
  gradLineColour = g.gradLineColour;
  yTickLength = g.yTickLength;
  xTickLength = g.xTickLength;
  xMinorSpacing = g.xMinorSpacing;
  yMinorSpacing = g.yMinorSpacing;
  windowBackground = g.windowBackground;
  graphBackground = g.graphBackground;
  textFont = f.textFont;
  textColour = f.textColour;
  titleFont = f.titleFont;
  titleColour = f.titleColour;
  smallCaptionFont = f.smallCaptionFont;
  smallCaptionColour = f.smallCaptionColour;
  largeCaptionFont = f.largeCaptionFont;
  largeCaptionColour = f.largeCaptionColour;
  fillColour = g.fillColour;
  overlayColours = g.overlayColours;
  titleHeight = std::abs(f.titleFont.lfHeight) + f.titleFont.lfEscapement;
  textHeight = std::abs(f.textFont.lfHeight) + f.textFont.lfEscapement;
  titleWidth = f.titleFont.lfWidth;
  textWidth = f.textFont.lfWidth;
}

void DisplayProps::Load(const platform::RegKey& userKey, const DeviceResolution& device,
                        RenderTypes type) {
  FontProps fonts;
  GraphProps graph;
  const bool print = type == RenderPrint;
  fonts.ReadINI(userKey, print);
  graph.ReadINI(userKey, print);
  ScaleToDisplay(device, fonts, graph);
  Assign(fonts, graph);
}

void DisplayProps::Load(const DeviceResolution& device, RenderTypes type) {
  Load(GetOperatorKey(), device, type);
}

void LastUseSettings::ReadINI(const platform::RegKey& key) {
  density = GetKeyDouble(key, "Density", density);
  energy = GetKeyDouble(key, "Energy", energy);
}

void LastUseSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyDouble(key, "Density", density);
  WriteKeyDouble(key, "Energy", energy);
}

}  // namespace velrix
