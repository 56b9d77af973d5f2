// Small helpers the user and options pages share.
#pragma once

#include <wx/app.h>
#include <wx/colour.h>

#include "velrix/displayprops.h"
#include "velrix/ui/velrixapp.h"

namespace velrix::pages::detail {

// The running application as a Velrix application (null in a plain host).
inline VelrixApp* TheVelrixApp() { return dynamic_cast<VelrixApp*>(wxTheApp); }

inline wxColour ToColour(ColourRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline ColourRef FromColour(const wxColour& c) { return Rgb(c.Red(), c.Green(), c.Blue()); }

}  // namespace velrix::pages::detail
