/*
 * Draws lines, shapes and aligned text on a wxDC, taking logical coordinates and mapping them
 * through ToDC just before drawing. A GraphDC may hold a second DC used for measuring text, and
 * SetFont, Save and Restore keep the fonts of both in step. The clip rectangle, the alignment and
 * the current point live in the GraphDC itself, because Save and Restore have to carry them along
 * with the pen, brush and font of the DC. The free functions work on a bare wxDC in its own
 * coordinates.
 */
#include "platform/ui/graph_dc.h"

#include <cmath>
#include <vector>

#include <wx/brush.h>
#include <wx/font.h>

namespace platform::ui {

// Measures with the given font, or with the DC's present one if that font is invalid, and puts the
// old font back.
TextMetrics GetTextMetrics(wxDC& dc, const wxFont& font)
{
    const wxFont previous = dc.GetFont();
    if (font.IsOk())
        dc.SetFont(font);
    wxCoord w = 0, h = 0, descent = 0, leading = 0;
    dc.GetTextExtent("Xg", &w, &h, &descent, &leading);
    TextMetrics m;
    m.height = h;
    m.descent = descent;
    m.ascent = h - descent;
    m.externalLeading = leading;
    m.aveCharWidth = dc.GetCharWidth();
    if (previous.IsOk())
        dc.SetFont(previous);
    return m;
}

wxPen MakeDottedPen(const wxColour& colour, int width)
{
    wxPen pen(colour, width < 1 ? 1 : width, wxPENSTYLE_USER_DASH);
    // Static because wxPen keeps a pointer to the dash array instead of a copy; a local array
    // would be gone when the pen is used.
    static const wxDash dots[] = {1, 1};
    pen.SetDashes(2, dots);
    // Other cap styles lengthen each dash and would close the one-unit gaps.
    pen.SetCap(wxCAP_BUTT);
    return pen;
}

wxPen MakeSolidPen(const wxColour& colour, int width)
{
    wxPen pen(colour, width < 1 ? 1 : width, wxPENSTYLE_SOLID);
    return pen;
}

// A measuring DC that is the drawing DC itself is stored as null, so that its font is not set and
// saved twice.
GraphDC::GraphDC(wxDC& dc, wxDC* attrib) : dc_(&dc), attrib_(attrib == &dc ? nullptr : attrib)
{
}

wxRect GraphDC::ToDCRect(int x1, int y1, int x2, int y2) const
{
    // Logical y grows upwards, so the larger y is the top edge that wxRect wants. Corners may come
    // in any order: (10, 50) and (30, 20) give a width of 20 and a height of 30.
    const wxPoint a = ToDC(std::min(x1, x2), std::max(y1, y2));
    return wxRect(a.x, a.y, std::abs(x2 - x1), std::abs(y2 - y1));
}

void GraphDC::ClipTo(int x1, int y1, int x2, int y2)
{
    ClipToDCRect(ToDCRect(x1, y1, x2, y2));
}

void GraphDC::ClipToDCRect(const wxRect& r)
{
    // SetClippingRegion intersects with the region in force, so the old one must go first or the
    // clip could only shrink. clip_ remembers the rectangle for Save.
    dc_->DestroyClippingRegion();
    dc_->SetClippingRegion(r);
    clip_ = r;
}

void GraphDC::ResetClip()
{
    dc_->DestroyClippingRegion();
    clip_.reset();
}

GraphDC::State GraphDC::Save() const
{
    State s;
    s.origin = origin_;
    s.clip = clip_;
    s.pen = dc_->GetPen();
    s.brush = dc_->GetBrush();
    s.font = dc_->GetFont();
    s.textColour = dc_->GetTextForeground();
    s.attribFont = attrib_ ? attrib_->GetFont() : wxFont();
    s.align = align_;
    s.current = current_;
    return s;
}

void GraphDC::Restore(const State& s)
{
    origin_ = s.origin;
    // Goes through the clip methods so that clip_ and the DC's region change together. The saved
    // rectangle is in DC coordinates, so it does not depend on the origin.
    if (s.clip)
        ClipToDCRect(*s.clip);
    else
        ResetClip();
    // Pens, brushes, fonts and colours that were invalid when saved are skipped, which leaves the
    // present ones in place.
    if (s.pen.IsOk())
        dc_->SetPen(s.pen);
    if (s.brush.IsOk())
        dc_->SetBrush(s.brush);
    if (s.font.IsOk())
        dc_->SetFont(s.font);
    if (s.textColour.IsOk())
        dc_->SetTextForeground(s.textColour);
    if (attrib_ && s.attribFont.IsOk())
        attrib_->SetFont(s.attribFont);
    align_ = s.align;
    current_ = s.current;
}

void GraphDC::SetFont(const wxFont& font)
{
    if (!font.IsOk())
        return;
    dc_->SetFont(font);
    if (attrib_)
        attrib_->SetFont(font);
}

void GraphDC::LineTo(int x, int y)
{
    const wxPoint a = ToDC(current_);
    const wxPoint b = ToDC(x, y);
    dc_->DrawLine(a, b);
    // The current point stays in logical coordinates and is mapped only when the next line starts
    // from it.
    current_ = wxPoint(x, y);
}

void GraphDC::Line(int x1, int y1, int x2, int y2)
{
    dc_->DrawLine(ToDC(x1, y1), ToDC(x2, y2));
    current_ = wxPoint(x2, y2);
}

void GraphDC::Polyline(const wxPoint* points, std::size_t count)
{
    if (!points || count == 0)
        return;
    std::vector<wxPoint> mapped(count);
    for (std::size_t i = 0; i < count; ++i)
        mapped[i] = ToDC(points[i]);
    PolylineDC(mapped.data(), count);
    current_ = points[count - 1];
}

// Takes points already mapped to DC coordinates and leaves current_ alone. A single point has no
// segment to draw, so it is set as a dot.
void GraphDC::PolylineDC(const wxPoint* points, std::size_t count)
{
    if (!points || count == 0)
        return;
    if (count == 1) {
        dc_->DrawPoint(points[0]);
        return;
    }
    dc_->DrawLines(int(count), points);
}

void GraphDC::Circle(int x, int y, int radius)
{
    const wxBrush previous = dc_->GetBrush();
    // The inside stays unpainted. The radius is in DC units, as only the centre is mapped.
    dc_->SetBrush(*wxTRANSPARENT_BRUSH);
    dc_->DrawCircle(ToDC(x, y), radius);
    dc_->SetBrush(previous);
}

void GraphDC::FillRect(int x1, int y1, int x2, int y2, const wxColour& colour)
{
    const wxPen pen = dc_->GetPen();
    const wxBrush brush = dc_->GetBrush();
    // Without this the current pen would draw a border around the filled area.
    dc_->SetPen(*wxTRANSPARENT_PEN);
    dc_->SetBrush(wxBrush(colour));
    dc_->DrawRectangle(ToDCRect(x1, y1, x2, y2));
    dc_->SetPen(pen);
    dc_->SetBrush(brush);
}

wxSize GraphDC::TextExtent(const wxString& text) const
{
    wxDC& m = AttribDC();
    // A measuring DC that has no font yet borrows the drawing DC's, so that the extent fits the
    // text to be drawn.
    if (attrib_ && !attrib_->GetFont().IsOk())
        attrib_->SetFont(dc_->GetFont());
    wxCoord w = 0, h = 0;
    m.GetTextExtent(text, &w, &h);
    return wxSize(w, h);
}

TextMetrics GraphDC::Metrics() const
{
    return GetTextMetrics(AttribDC(), AttribDC().GetFont());
}

void GraphDC::TextOut(int x, int y, const wxString& text, unsigned align, double angleDeg)
{
    if (text.empty())
        return;
    // Measure on the drawing DC so that placement matches the drawn glyphs.
    wxCoord w = 0, h = 0, descent = 0;
    dc_->GetTextExtent(text, &w, &h, &descent);

    double along = 0;  // offset of the text's top-left corner along the text
    double down = 0;   // and across it, towards the glyphs' bottoms
    // The mask 6 picks the horizontal choice and 24 the vertical one; with neither set, the
    // reference point is the text's top-left corner. For a text 40 wide and 12 high with descent
    // 3, centred on the baseline, along is -20 and down is -9.
    switch (align & 6) {
    case TA_CENTER: along = -w / 2.0; break;
    case TA_RIGHT: along = -w; break;
    default: break;
    }
    switch (align & 24) {
    case TA_BASELINE: down = -(h - descent); break;
    case TA_BOTTOM: down = -h; break;
    default: break;
    }
    const wxPoint ref = ToDC(x, y);
    if (angleDeg == 0.0) {
        dc_->DrawText(text, ref.x + int(std::lround(along)), ref.y + int(std::lround(down)));
        return;
    }
    // Turns the offset by the text's angle, since DrawRotatedText rotates about the top-left
    // corner. At 90 degrees, along -20 and down -9 put that corner 9 left of the reference point
    // and 20 below it, and the text runs upwards from there.
    const double a = angleDeg * M_PI / 180.0;
    const double ux = std::cos(a), uy = -std::sin(a);  // along the text (screen y down)
    const double vx = std::sin(a), vy = std::cos(a);   // towards the glyphs' bottoms
    const double px = ref.x + along * ux + down * vx;
    const double py = ref.y + along * uy + down * vy;
    dc_->DrawRotatedText(text, int(std::lround(px)), int(std::lround(py)), angleDeg);
}

void DrawFocusRect(wxDC& dc, const wxRect& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    const wxPen pen = dc.GetPen();
    const wxBrush brush = dc.GetBrush();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Light under dark dots: the rectangle shows on light and dark pictures.
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(rect);
    dc.SetPen(MakeDottedPen(*wxBLACK, 1));
    dc.DrawRectangle(rect);
    dc.SetPen(pen);
    dc.SetBrush(brush);
}

// Uses the same light and dark passes as DrawFocusRect. This is ordinary drawing, so a second call
// does not erase the line; the picture beneath has to be repainted.
void DrawTrackingLine(wxDC& dc, wxPoint from, wxPoint to)
{
    const wxPen pen = dc.GetPen();
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(from, to);
    dc.SetPen(MakeDottedPen(*wxBLACK, 1));
    dc.DrawLine(from, to);
    dc.SetPen(pen);
}

}  // namespace platform::ui
