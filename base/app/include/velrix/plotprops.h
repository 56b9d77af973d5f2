// What a graph view takes from the display settings besides the axes and
// fonts: the plotted line and data-point circle (PlotProps), and the
// settings scaled for a picture in HIMETRIC units (hundredths of a
// millimetre), as an embedded picture is drawn.
#pragma once

#include "velrix/displayprops.h"

namespace velrix {

// The plotted line and the data-point circle, in the device units of the
// settings they came from.
struct PlotProps {
  int plotLineThickness = 1;
  ColourRef plotLineColour = 0;
  int circleRadius = 1;
  int circleThickness = 1;
  ColourRef circleColour = 0;
  bool operator==(const PlotProps&) const = default;
};

void GetPlotProps(const DisplayProps& props, PlotProps& plot);

// HIMETRIC units per inch.
inline constexpr int kHimetricPerInch = 2540;

// After DisplayProps::ScaleToDisplay on the same device: device units of
// the device become HIMETRIC. Font heights become -max(1, |h| in HIMETRIC);
// tick lengths, minor spacings and thicknesses at least 1.
void ScaleToHIMETRIC(const DeviceResolution& device, FontProps& fonts, GraphProps& graph);

// The display set of the user's key scaled to the device and then to
// HIMETRIC (defaults when the key cannot be read).
void LoadHimetric(DisplayProps& props, const platform::RegKey& userKey, const DeviceResolution& device);

}  // namespace velrix
