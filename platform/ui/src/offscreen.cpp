/*
 * Draws pictures away from the screen: into a bitmap kept between paints, into an image, or into
 * an SVG file. The drawing itself comes from a callback that gets a wxDC, so one routine can serve
 * the image and the SVG output alike.
 */
#include "platform/ui/offscreen.h"

#include <set>

#include <wx/dcmemory.h>
#include <wx/dcsvg.h>

namespace platform::ui {

bool OffscreenBitmap::Resize(wxSize size)
{
    // Reports a change only if there was a bitmap to free.
    if (size.x <= 0 || size.y <= 0) {
        const bool had = bitmap_.IsOk();
        bitmap_ = wxBitmap();
        return had;
    }
    if (bitmap_.IsOk() && bitmap_.GetSize() == size)
        return false;
    // A new bitmap does not take over the old picture, so after true the caller has to draw it
    // again.
    bitmap_ = wxBitmap(size.x, size.y, 24);
    return true;
}

void OffscreenBitmap::CopyTo(wxDC& target, const wxRect& rect)
{
    if (!bitmap_.IsOk())
        return;
    // Limits the copy to the bitmap: with a size of 100 by 80, a rectangle at (90, 70) of 30 by 30
    // shrinks to 10 by 10.
    wxRect r = rect.Intersect(wxRect(bitmap_.GetSize()));
    if (r.IsEmpty())
        return;
    // A bitmap can be selected into one memory DC at a time, so the caller must have finished
    // drawing into it.
    wxMemoryDC source(bitmap_);
    target.Blit(r.x, r.y, r.width, r.height, &source, r.x, r.y, wxCOPY);
}

wxImage RenderToImage(wxSize size, const RenderFunction& render, const wxColour& background)
{
    if (size.x <= 0 || size.y <= 0)
        return wxImage();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The block ends the DC's hold on the bitmap before the bitmap is converted.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        if (render)
            render(dc);
    }
    return bitmap.ConvertToImage();
}

bool RenderToSvg(const std::filesystem::path& file, wxSize size, const RenderFunction& render, std::string* error)
{
    if (size.x <= 0 || size.y <= 0) {
        if (error)
            *error = "The picture has no size.";
        return false;
    }
    {
        // The DC is destroyed at the end of this block, which closes the file before it is checked
        // below.
        wxSVGFileDC dc(wxString::FromUTF8(file.string()), size.x, size.y);
        if (!dc.IsOk()) {
            if (error)
                *error = "Cannot write " + file.string() + ".";
            return false;
        }
        if (render)
            render(dc);
    }
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0) {
        if (error)
            *error = "Cannot write " + file.string() + ".";
        return false;
    }
    return true;
}

int CountColours(const wxImage& image, int limit)
{
    if (!image.IsOk())
        return 0;
    std::set<unsigned> seen;
    const unsigned char* p = image.GetData();
    const long n = long(image.GetWidth()) * image.GetHeight();
    // Each pixel is three bytes, packed into one number: 255, 128, 0 becomes 0xFF8000. A result
    // equal to limit means at least that many colours.
    for (long i = 0; i < n && int(seen.size()) < limit; ++i, p += 3)
        seen.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
    return int(seen.size());
}

}  // namespace platform::ui
