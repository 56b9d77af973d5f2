/*
 * Paints raised or sunken button faces from the system's 3D colours: two nested one-pixel frames,
 * then a fill of the rectangle left inside them.
 */
#include "cellix/ui/button_face.h"

#include <wx/settings.h>

namespace cellix {

void FillRect(wxDC& dc, const wxRect& rect, const wxColour& colour) {
  if (rect.width <= 0 || rect.height <= 0) return;
  // With no pen the rectangle is brush only, so it covers exactly rect.width by rect.height
  // pixels.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(rect);
}

namespace {

// One-pixel frame: top and left in one colour, bottom and right in another.
void Frame(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
  if (r.width <= 0 || r.height <= 0) return;
  FillRect(dc, wxRect(r.x, r.y, r.width, 1), topLeft);
  FillRect(dc, wxRect(r.x, r.y, 1, r.height), topLeft);
  // Drawn last, so the bottom-left and top-right corner pixels take bottomRight.
  FillRect(dc, wxRect(r.x, r.GetBottom(), r.width, 1), bottomRight);
  FillRect(dc, wxRect(r.GetRight(), r.y, 1, r.height), bottomRight);
}

}  // namespace

wxRect DrawEdge3D(wxDC& dc, const wxRect& rect, bool sunken) {
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
  wxRect r = rect;
  if (sunken) {
    Frame(dc, r, shadow, highlight);
    r.Deflate(1);
    Frame(dc, r, dark, light);
  } else {
    Frame(dc, r, light, dark);
    r.Deflate(1);
    Frame(dc, r, highlight, shadow);
  }
  // Two pixels are gone from each side by now: a 20 by 10 rectangle returns 16 by 6, and a tiny
  // one an empty interior.
  r.Deflate(1);
  if (r.width < 0) r.width = 0;
  if (r.height < 0) r.height = 0;
  return r;
}

void DrawPushButtonFace(wxDC& dc, const wxRect& rect, bool pushed) {
  const wxRect inner = DrawEdge3D(dc, rect, pushed);
  FillRect(dc, inner, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

}  // namespace cellix
