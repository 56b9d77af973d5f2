/*
 * Converts between this library's plain rectangle and colour types and those of wxWidgets, and
 * scales lengths from twips to screen pixels. The functions keep no state; TwipsToPixels builds on
 * ScreenPixelsPerInch and MulDiv.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/settings.h>

namespace platform::ui {

// Swaps edges given in the wrong order: left 30, right 10 becomes left 10, right 30.
Rect Rect::Normalized() const
{
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

wxColour ToWxColour(ColorRef c)
{
    return wxColour(RedOf(c), GreenOf(c), BlueOf(c));
}

// Alpha is dropped, and an invalid colour becomes 0.
ColorRef FromWxColour(const wxColour& c)
{
    if (!c.IsOk())
        return 0;
    return MakeColorRef(c.Red(), c.Green(), c.Blue());
}

ColorRef GetSysColour(SysColour which)
{
    wxSystemColour id = wxSYS_COLOUR_WINDOW;
    switch (which) {
    case SysColour::Window: id = wxSYS_COLOUR_WINDOW; break;
    case SysColour::WindowText: id = wxSYS_COLOUR_WINDOWTEXT; break;
    case SysColour::ButtonFace: id = wxSYS_COLOUR_BTNFACE; break;
    case SysColour::ButtonText: id = wxSYS_COLOUR_BTNTEXT; break;
    case SysColour::Highlight: id = wxSYS_COLOUR_HIGHLIGHT; break;
    case SysColour::HighlightText: id = wxSYS_COLOUR_HIGHLIGHTTEXT; break;
    case SysColour::GrayText: id = wxSYS_COLOUR_GRAYTEXT; break;
    }
    return FromWxColour(wxSystemSettings::GetColour(id));
}

wxSize ScreenPixelsPerInch()
{
    // A display that reports no resolution counts as 96 per inch, so that scaling never multiplies
    // by zero.
    wxSize ppi = wxGetDisplayPPI();
    if (ppi.x <= 0)
        ppi.x = 96;
    if (ppi.y <= 0)
        ppi.y = 96;
    return ppi;
}

// Computes a * b / c in 64 bits, so the product cannot overflow, and rounds halves away from zero:
// 3 * 1 / 2 gives 2 and -3 * 1 / 2 gives -2. A zero divisor gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t(a) * b;
    std::int64_t q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                          : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
    return int(q);
}

int TwipsToPixels(int twips, bool horizontal)
{
    const wxSize ppi = ScreenPixelsPerInch();
    const int px = MulDiv(twips, horizontal ? ppi.x : ppi.y, 1440);
    // At least one pixel, so a thin line or gap does not vanish. At 96 per inch, 1440 twips give
    // 96, 30 give 2, and 0 gives 1.
    return px < 2 ? 1 : px;
}

}  // namespace platform::ui
