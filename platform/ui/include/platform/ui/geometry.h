// Small value types shared by the suite's own controls: rectangles with the
// left/top/right/bottom edges that the control records use, colour values in
// the 0x00BBGGRR form that stored settings keep, word packing of message
// arguments, and screen-resolution conversions.
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace platform::ui {

// A rectangle by its edges; right and bottom lie just outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // The same rectangle with left <= right and top <= bottom.
    Rect Normalized() const;
    wxRect ToWx() const { return wxRect(left, top, right - left, bottom - top); }
    static Rect FromWx(const wxRect& r) { return Rect{r.x, r.y, r.x + r.width, r.y + r.height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Colour as stored by settings records: red in the low byte, then green and blue.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(unsigned r, unsigned g, unsigned b)
{
    return ColorRef((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned RedOf(ColorRef c) { return c & 0xFF; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

wxColour ToWxColour(ColorRef c);
ColorRef FromWxColour(const wxColour& c);

// System colour indexes that the controls use for their defaults.
enum class SysColour { Window, WindowText, ButtonFace, ButtonText, Highlight, HighlightText, GrayText };
ColorRef GetSysColour(SysColour which);

// Packing of two 16-bit words into a message argument.
constexpr std::uint32_t MakeLong(unsigned low, unsigned high)
{
    return std::uint32_t((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr unsigned LoWord(std::uintmax_t v) { return unsigned(v & 0xFFFF); }
constexpr unsigned HiWord(std::uintmax_t v) { return unsigned((v >> 16) & 0xFFFF); }
// A point packed as in a mouse message: x in the low, y in the high signed 16 bits.
constexpr std::intptr_t MakePointParam(int x, int y) { return std::intptr_t(MakeLong(unsigned(x), unsigned(y))); }
constexpr int PointParamX(std::intptr_t p) { return int(std::int16_t(p & 0xFFFF)); }
constexpr int PointParamY(std::intptr_t p) { return int(std::int16_t((p >> 16) & 0xFFFF)); }

// Screen resolution in pixels per inch (horizontal, vertical).
wxSize ScreenPixelsPerInch();
// twips * ppi / 1440, rounded as MulDiv rounds; results below 2 become 1.
int TwipsToPixels(int twips, bool horizontal);
// a * b / c rounded half away from zero, computed in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace platform::ui
