// Off-screen rendering: a client-sized bitmap that holds a control's picture
// between paints, and rendering of a picture into an image (PNG) or an SVG file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

namespace platform::ui {

class OffscreenBitmap {
public:
    // Makes the bitmap `size` (kept when it already has that size); true
    // when it was (re)made. A zero size frees it.
    bool Resize(wxSize size);
    bool IsOk() const { return bitmap_.IsOk(); }
    wxSize Size() const { return IsOk() ? bitmap_.GetSize() : wxSize(0, 0); }
    wxBitmap& Bitmap() { return bitmap_; }
    // Copies the part `rect` (client coordinates) to the same place of `target`.
    void CopyTo(wxDC& target, const wxRect& rect);

private:
    wxBitmap bitmap_;
};

using RenderFunction = std::function<void(wxDC& dc)>;

// Renders into a fresh bitmap of `size`, cleared to `background` first.
wxImage RenderToImage(wxSize size, const RenderFunction& render, const wxColour& background = *wxWHITE);
// Renders into an SVG file; false (with a reason) when the file cannot be written.
bool RenderToSvg(const std::filesystem::path& file, wxSize size, const RenderFunction& render,
                 std::string* error = nullptr);
// Number of distinct colours in an image (stops counting at `limit`).
int CountColours(const wxImage& image, int limit = 256);

}  // namespace platform::ui
