// Drawing in graph coordinates on a wxDC. A GraphDC maps points with the
// origin at a chosen point of the DC (normally a graph's lower-left corner)
// and y upwards, in the DC's logical units; it adds what the controls' and
// parents' drawing code needs beyond wxDC: clipping that can be saved and
// restored, text alignment (left/centre/right, top/bottom/baseline) also for
// turned text, a current position for MoveTo/LineTo, and an optional second
// DC whose text metrics drive measuring (as when printing).
#pragma once

#include <cstddef>
#include <optional>

#include <wx/dc.h>
#include <wx/pen.h>

#include "platform/ui/geometry.h"

namespace platform::ui {

// Text alignment flags (a horizontal and a vertical choice, or-ed).
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// Text metrics of a font on a DC, in the DC's logical units.
struct TextMetrics {
    int height = 0;           // ascent + descent
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
};
TextMetrics GetTextMetrics(wxDC& dc, const wxFont& font);

// A pen of dots (one on, one off) of the given width and colour.
wxPen MakeDottedPen(const wxColour& colour, int width);
wxPen MakeSolidPen(const wxColour& colour, int width);

class GraphDC {
public:
    // `attrib` measures text when given (else `dc` does).
    explicit GraphDC(wxDC& dc, wxDC* attrib = nullptr);

    wxDC& DC() const { return *dc_; }
    wxDC& AttribDC() const { return attrib_ ? *attrib_ : *dc_; }
    bool HasAttribDC() const { return attrib_ != nullptr; }

    // Graph coordinates: (0, 0) at `origin` of the DC's logical space, y up.
    void SetOrigin(wxPoint origin) { origin_ = origin; }
    wxPoint Origin() const { return origin_; }
    wxPoint ToDC(int x, int y) const { return wxPoint(origin_.x + x, origin_.y - y); }
    wxPoint ToDC(wxPoint p) const { return ToDC(p.x, p.y); }
    wxPoint FromDC(wxPoint p) const { return wxPoint(p.x - origin_.x, origin_.y - p.y); }
    // The DC rectangle covering graph x in [x1, x2), y in [y1, y2) (either order).
    wxRect ToDCRect(int x1, int y1, int x2, int y2) const;

    // Clipping to a rectangle in graph coordinates (replaces any earlier clip).
    void ClipTo(int x1, int y1, int x2, int y2);
    void ClipToDCRect(const wxRect& r);
    void ResetClip();
    std::optional<wxRect> Clip() const { return clip_; }

    // The state a caller saves around nested drawing: mapping, clip, pen,
    // brush, fonts and text colour of both DCs, alignment, current position.
    struct State {
        wxPoint origin;
        std::optional<wxRect> clip;
        wxPen pen;
        wxBrush brush;
        wxFont font;
        wxColour textColour;
        wxFont attribFont;
        unsigned align;
        wxPoint current;
    };
    State Save() const;
    void Restore(const State& s);

    // Pens, brushes, fonts and colours (the font is set on both DCs).
    void SetPen(const wxPen& pen) { dc_->SetPen(pen); }
    void SetBrush(const wxBrush& brush) { dc_->SetBrush(brush); }
    void SetFont(const wxFont& font);
    void SetTextColour(const wxColour& c) { dc_->SetTextForeground(c); }
    void SetTextAlign(unsigned align) { align_ = align; }
    unsigned TextAlign() const { return align_; }

    // Lines in graph coordinates.
    void MoveTo(int x, int y) { current_ = wxPoint(x, y); }
    void LineTo(int x, int y);
    void Line(int x1, int y1, int x2, int y2);
    // A polyline through `count` points in graph coordinates.
    void Polyline(const wxPoint* points, std::size_t count);
    // A polyline through points already mapped to DC coordinates.
    void PolylineDC(const wxPoint* points, std::size_t count);
    void Circle(int x, int y, int radius);
    void FillRect(int x1, int y1, int x2, int y2, const wxColour& colour);

    // Text at a reference point in graph coordinates, aligned by `align`
    // (TA_* flags); `angleDeg` turns the text counter-clockwise about the
    // reference point, alignment applying along the turned text.
    void TextOut(int x, int y, const wxString& text) { TextOut(x, y, text, align_, 0.0); }
    void TextOut(int x, int y, const wxString& text, unsigned align, double angleDeg = 0.0);
    // The text's extent measured on the attribute DC.
    wxSize TextExtent(const wxString& text) const;
    TextMetrics Metrics() const;

private:
    wxDC* dc_;
    wxDC* attrib_;
    wxPoint origin_{0, 0};
    std::optional<wxRect> clip_;
    unsigned align_ = TA_LEFT | TA_TOP;
    wxPoint current_{0, 0};
};

// Overlays drawn in the paint pass over the finished picture (the toolkit
// draws through Cairo, which has no XOR): a focus rectangle of alternating
// dark and light dots, visible on any background, and a tracking line.
void DrawFocusRect(wxDC& dc, const wxRect& rect);
void DrawTrackingLine(wxDC& dc, wxPoint from, wxPoint to);

}  // namespace platform::ui
