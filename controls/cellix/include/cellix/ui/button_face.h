// Classic three-dimensional faces drawn with the system's button colours:
// the two-pixel raised or sunken edge of a button and a push-button face.
// Drawn by hand so that a grid looks the same under every GTK theme.
#pragma once

#include <wx/dc.h>
#include <wx/gdicmn.h>

namespace cellix {

// Draws a two-pixel edge on all four sides of rect (raised, or sunken when
// sunken is set) and returns the rectangle inside it.
wxRect DrawEdge3D(wxDC& dc, const wxRect& rect, bool sunken);

// A push button filling rect: the button face inside a raised edge, or
// inside a sunken one when pushed.
void DrawPushButtonFace(wxDC& dc, const wxRect& rect, bool pushed);

// Fills a rectangle with a colour, no outline.
void FillRect(wxDC& dc, const wxRect& rect, const wxColour& colour);

}  // namespace cellix
