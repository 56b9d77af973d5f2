// The look of every graph: line thicknesses and colours, the data-point
// circle, overlay colours and six fonts. What the user sets is stored per
// user in device-independent units (GraphProps: twips; FontProps: font
// heights in points), a display set and a print set; DisplayProps holds one
// set scaled to a device. The window side makes its fonts from the scaled
// LogFont records.
#pragma once

#include <array>
#include <cstdint>

#include "kolmmfc/reghelpers.h"
#include "platform/registry.h"

namespace velrix {

// A colour as the Windows program stores it: 0x00BBGGRR.
using ColourRef = uint32_t;
constexpr ColourRef Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

struct GraphProps {
  GraphProps() { Default(); }
  void Default();

  int axisThickness;            // twips
  ColourRef axisColour;
  int gradThickness;
  ColourRef gradLineColour;
  int yTickLength = 40;         // not stored
  int xTickLength = 50;
  int xMinorSpacing = 360;
  int yMinorSpacing = 360;
  ColourRef windowBackground;
  ColourRef graphBackground;
  int plotLineThickness;
  ColourRef plotLineColour;
  int circleRadius;
  int circleThickness;
  ColourRef circleColour;
  ColourRef fillColour;
  std::array<ColourRef, 16> overlayColours;

  // Subkey "Graph Settings" (display) or "Graph Print Settings" (print) of
  // the user's key. Reading starts from the defaults.
  void ReadINI(const platform::RegKey& userKey, bool print);
  void WriteINI(platform::RegKey& userKey, bool print) const;
  void ReadINI(bool print);
  void WriteINI(bool print) const;
};

struct FontProps {
  FontProps() { Default(); }
  void Default();

  LogFont gradFont;   ColourRef gradColour;
  LogFont labelFont;  ColourRef labelColour;
  LogFont largeCaptionFont;
  LogFont smallCaptionFont;
  ColourRef largeCaptionColour;
  ColourRef smallCaptionColour;
  LogFont titleFont;
  LogFont textFont;
  ColourRef titleColour;
  ColourRef textColour;

  // Subkey "Display Fonts" or "Print Fonts" of the user's key.
  void ReadINI(const platform::RegKey& userKey, bool print);
  void WriteINI(platform::RegKey& userKey, bool print) const;
  void ReadINI(bool print);
  void WriteINI(bool print) const;
};

// Pixels per inch of the device a set is scaled to.
struct DeviceResolution {
  int ppiX = 96;
  int ppiY = 96;
};

enum RenderTypes { RenderScreen = 0, RenderPrint = 1 };

// Windows MulDiv: a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);
// A thickness typed in points as stored: round(points * 20), halves away from zero.
int PointsToTwips(double points);

// One set scaled to a device. Fonts are LogFont records in device units;
// copies are plain values.
struct DisplayProps {
  int plotLineThickness = 1;
  ColourRef plotLineColour = 0;
  int circleRadius = 1;
  int circleThickness = 1;
  ColourRef circleColour = 0;
  LogFont labelFont;
  LogFont turnedLabelFont;  // the label font at escapement -900
  ColourRef labelColour = 0;
  LogFont gradFont;
  ColourRef gradColour = 0;
  int axisThickness = 1;
  ColourRef axisColour = 0;
  int gradThickness = 1;
  ColourRef gradLineColour = 0;
  int yTickLength = 1, xTickLength = 1;
  int xMinorSpacing = 21, yMinorSpacing = 21;
  ColourRef windowBackground = 0;
  ColourRef graphBackground = 0;
  LogFont textFont;   ColourRef textColour = 0;
  LogFont titleFont;  ColourRef titleColour = 0;
  LogFont smallCaptionFont; ColourRef smallCaptionColour = 0;
  LogFont largeCaptionFont; ColourRef largeCaptionColour = 0;
  ColourRef fillColour = 0;
  std::array<ColourRef, 16> overlayColours{};
  int titleHeight = 0, textHeight = 0;
  int titleWidth = 0, textWidth = 0;
  bool grid = true;

  // Reads the print set (RenderPrint) or the display set of the user's key
  // (defaults when it cannot be read) and scales it to the device.
  void Load(const platform::RegKey& userKey, const DeviceResolution& device, RenderTypes type);
  void Load(const DeviceResolution& device, RenderTypes type);
  // Scales the sizes of the two records to the device.
  static void ScaleToDisplay(const DeviceResolution& device, FontProps& fonts, GraphProps& graph);
  // Takes the scaled records.
  void Assign(const FontProps& fonts, const GraphProps& graph);
};

// The last density and energy entered in a penetration calculation:
// "Density" and "Energy" directly in the key the caller passes.
struct LastUseSettings {
  double density = 1.0;  // g/cm^3
  double energy = 15.0;  // keV
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
};

}  // namespace velrix
