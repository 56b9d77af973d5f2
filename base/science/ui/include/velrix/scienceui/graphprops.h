// The display settings into the graph control's records: the axes and
// graduations (AxisProps) and the graduation and label fonts (GraphFonts).
#pragma once

#include "plotix/ui/plotix.h"
#include "velrix/displayprops.h"

namespace velrix {

// The grid lines' colour, RGB(215, 215, 215).
inline constexpr ColourRef kGraphGridColour = Rgb(215, 215, 215);

// Widths, colours, tick lengths and spacings as they stand; both grids
// follow the grid flag, in kGraphGridColour.
void GetAxisProps(const DisplayProps& props, plotix::AxisProps& axis);
// The graduation font and colour, the label font (also as the font of the
// vertical titles, which the control turns) and its colour; heights are in
// the settings' device units.
void GetGraphFonts(const DisplayProps& props, plotix::GraphFonts& fonts);

}  // namespace velrix
