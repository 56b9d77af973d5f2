#include "velrixeds/ui/toolbarart.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "kolmmfc/ui/ownerdrawn.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace velrixeds {

namespace {

// The pictures are drawn on a 16 x 16 grid and scaled to the size asked.
using Painter = std::function<void(wxGraphicsContext&)>;

const wxColour kCurve(0, 70, 160);
const wxColour kMark(200, 30, 30);
const wxColour kInk(40, 40, 40);

void Axes(wxGraphicsContext& gc) {
  gc.SetPen(wxPen(kInk, 1));
  gc.StrokeLine(1.5, 1, 1.5, 14.5);
  gc.StrokeLine(1.5, 14.5, 15, 14.5);
}

// A spectrum-like curve: a continuum with two peaks.
void Peaks(wxGraphicsContext& gc, const wxColour& colour) {
  wxGraphicsPath path = gc.CreatePath();
  for (int i = 0; i <= 26; ++i) {
    const double x = 2.5 + i * 0.5;
    const double y = 13.5 - 9.5 * std::exp(-std::pow((x - 6.0) / 1.1, 2)) - 5.5 * std::exp(-std::pow((x - 11.5) / 1.0, 2));
    if (i == 0)
      path.MoveToPoint(x, y);
    else
      path.AddLineToPoint(x, y);
  }
  gc.SetPen(wxPen(colour, 1));
  gc.StrokePath(path);
}

void Table(wxGraphicsContext& gc, int columns) {
  gc.SetPen(wxPen(kInk, 1));
  gc.SetBrush(*wxWHITE_BRUSH);
  gc.DrawRectangle(1.5, 2.5, 13, 11);
  gc.SetBrush(wxBrush(wxColour(190, 200, 220)));
  gc.DrawRectangle(1.5, 2.5, 13, 3);
  for (double y : {8.5, 11.0}) gc.StrokeLine(1.5, y, 14.5, y);
  for (int c = 1; c < columns; ++c) {
    const double x = 1.5 + 13.0 * c / columns;
    gc.StrokeLine(x, 2.5, x, 13.5);
  }
}

const std::map<wxString, Painter>& Painters() {
  static const std::map<wxString, Painter> painters = {
      // Fitted peak profiles: the table of fitted peaks over a fitted curve.
      {kArtFittedPeaks,
       [](wxGraphicsContext& gc) {
         Axes(gc);
         Peaks(gc, kCurve);
         gc.SetPen(wxPen(kMark, 1));
         gc.StrokeLine(6.0, 3.0, 6.0, 14.0);
         gc.StrokeLine(11.5, 7.0, 11.5, 14.0);
       }},
      // Marked peak search results: a table with a marked line.
      {kArtSearchResults,
       [](wxGraphicsContext& gc) {
         Table(gc, 2);
         gc.SetBrush(wxBrush(kMark));
         gc.SetPen(*wxTRANSPARENT_PEN);
         gc.DrawRectangle(2.5, 6.5, 4, 1.5);
       }},
      // Pattern search results: a table of three columns.
      {kArtPatternResults,
       [](wxGraphicsContext& gc) {
         Table(gc, 3);
         gc.SetBrush(wxBrush(kCurve));
         gc.SetPen(*wxTRANSPARENT_PEN);
         gc.DrawRectangle(2.5, 9.0, 3, 1.5);
       }},
      // Choose Elements: a small periodic table.
      {kArtChooseElements,
       [](wxGraphicsContext& gc) {
         gc.SetPen(wxPen(kInk, 1));
         auto cell = [&](int row, int col, const wxColour& fill) {
           gc.SetBrush(wxBrush(fill));
           gc.DrawRectangle(0.5 + col * 2.5, 2.5 + row * 3.0, 2.5, 3.0);
         };
         const wxColour metal(255, 230, 150), gas(180, 220, 255);
         cell(0, 0, metal);
         cell(0, 5, gas);
         for (int c : {0, 1}) cell(1, c, metal);
         for (int c : {3, 4, 5}) cell(1, c, gas);
         for (int c = 0; c < 6; ++c) cell(2, c, c == 2 ? wxColour(kMark) : metal);
       }},
      // The acquisition module's buttons (it names its pictures so).
      // Acquire Spectrum: a spectrum with a start mark.
      {"harvest_acquire_spectrum",
       [](wxGraphicsContext& gc) {
         Axes(gc);
         Peaks(gc, kCurve);
         wxGraphicsPath start = gc.CreatePath();
         start.MoveToPoint(9.5, 1.5);
         start.AddLineToPoint(15.0, 4.5);
         start.AddLineToPoint(9.5, 7.5);
         start.CloseSubpath();
         gc.SetPen(*wxTRANSPARENT_PEN);
         gc.SetBrush(wxBrush(wxColour(20, 150, 50)));
         gc.FillPath(start);
       }},
      // Setup Spectrometer: a detector facing a sample.
      {"harvest_setup_spectrometer",
       [](wxGraphicsContext& gc) {
         gc.SetPen(wxPen(kInk, 1));
         gc.SetBrush(wxBrush(wxColour(170, 180, 195)));
         gc.DrawRectangle(1.5, 5.5, 8, 5);
         gc.SetBrush(wxBrush(kCurve));
         gc.DrawRectangle(9.5, 6.5, 2, 3);
         gc.SetBrush(wxBrush(wxColour(230, 200, 120)));
         gc.DrawRectangle(12.5, 3.5, 2.5, 9);
       }},
      // Assign Drivers: a plug.
      {"harvest_assign_drivers",
       [](wxGraphicsContext& gc) {
         gc.SetPen(wxPen(kInk, 1));
         gc.SetBrush(wxBrush(wxColour(220, 220, 225)));
         gc.DrawRoundedRectangle(3.5, 5.5, 7, 6, 1.5);
         gc.StrokeLine(5.5, 1.5, 5.5, 5.5);
         gc.StrokeLine(8.5, 1.5, 8.5, 5.5);
         gc.SetPen(wxPen(kCurve, 2));
         gc.StrokeLine(7.0, 11.5, 7.0, 14.5);
         gc.StrokeLine(7.0, 14.5, 15.0, 14.5);
       }},
      // Identify Patterns: a spectrum with the lines of an element over it.
      {kArtIdentifyPatterns,
       [](wxGraphicsContext& gc) {
         Axes(gc);
         Peaks(gc, kCurve);
         gc.SetPen(wxPen(kMark, 2));
         gc.StrokeLine(6.0, 2.0, 6.0, 14.0);
         gc.StrokeLine(11.5, 6.0, 11.5, 14.0);
         gc.SetPen(wxPen(kMark, 1));
         gc.StrokeLine(9.0, 10.0, 9.0, 14.0);
       }},
  };
  return painters;
}

class ToolbarArtProvider : public wxArtProvider {
protected:
  wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient&, const wxSize& size) override {
    auto found = Painters().find(id);
    if (found == Painters().end()) return wxNullBitmap;
    return PaintToolbarArt(found->second, size);
  }

private:
  static wxBitmap PaintToolbarArt(const Painter& paint, const wxSize& asked) {
    const wxSize size = asked.IsFullySpecified() && asked.x > 0 ? asked : wxSize(16, 16);
    wxImage image(size);
    image.InitAlpha();
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) image.SetAlpha(x, y, 0);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (!gc) return wxNullBitmap;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->Scale(size.x / 16.0, size.y / 16.0);
    paint(*gc);
    gc.reset();  // the picture reaches the image when the context ends
    return wxBitmap(image);
  }
};

}  // namespace

wxBitmap ProgramPicture(const wxString& version) {
  const wxSize size(420, 260);
  wxImage image(size);
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
  if (!gc) return wxNullBitmap;
  gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
  gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, size.y, wxColour(18, 40, 78), wxColour(8, 16, 34)));
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->DrawRectangle(0, 0, size.x, size.y);

  // A fluorescence spectrum: a continuum with K-alpha and K-beta pairs.
  struct Line {
    double at, height, width;
  };
  const Line lines[] = {{70, 60, 5}, {128, 150, 6}, {146, 28, 6}, {196, 95, 6}, {218, 18, 6},
                        {262, 120, 7}, {288, 24, 7}, {340, 40, 9}, {360, 70, 10}};
  wxGraphicsPath curve = gc->CreatePath();
  curve.MoveToPoint(20, 235);
  for (int x = 20; x <= 400; ++x) {
    double y = 14.0 + 22.0 * std::exp(-std::pow((x - 300.0) / 120.0, 2));
    for (const Line& l : lines) y += l.height * std::exp(-std::pow((x - l.at) / l.width, 2) / 2);
    curve.AddLineToPoint(x, 235 - y);
  }
  curve.AddLineToPoint(400, 235);
  curve.CloseSubpath();
  gc->SetBrush(gc->CreateLinearGradientBrush(0, 60, 0, 235, wxColour(90, 190, 255, 220), wxColour(40, 90, 160, 120)));
  gc->SetPen(wxPen(wxColour(160, 220, 255), 1));
  gc->DrawPath(curve);
  gc->SetPen(wxPen(wxColour(200, 210, 230), 1));
  gc->StrokeLine(20, 235.5, 400, 235.5);

  gc->SetFont(wxFontInfo(26).Bold().Family(wxFONTFAMILY_SWISS), *wxWHITE);
  gc->DrawText("Velrix EDS", 24, 18);
  gc->SetFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS), wxColour(200, 215, 235));
  // Two lines: in one the subtitle ran past the picture's right edge.
  gc->DrawText("X-ray fluorescence analysis", 26, 60);
  gc->DrawText("with energy-dispersive spectrometers", 26, 76);
  if (!version.empty()) gc->DrawText("Version " + version, 26, 94);
  gc.reset();
  return wxBitmap(image);
}

void InstallTabIcons() {
  // The tab pictures (bitmap resources) of the property pages of the
  // program, of the base module and of the quick-drift page of the
  // calibrations' standards, as the pages name them.
  static const std::map<int, wxArtID> art = {
      {3500, kArtFittedPeaks},     // Spectrum
      {3503, kArtSearchResults},   // Marked Peaks settings
      {3506, kArtPatternResults},  // Search settings
      {3507, kArtFittedPeaks},     // Fitted Peaks settings
      {3509, kArtChooseElements},  // Overlap settings
      {2504, wxART_NORMAL_FILE},   // Sample
      {2505, wxART_FIND},          // Optics
      {2506, wxART_HARDDISK},      // Detector
      {2507, wxART_REPORT_VIEW},   // Test
      {2510, wxART_TIP},           // Source
      {6534, wxART_REFRESH},       // Standard Quick Drift
  };
  BitmapResources::Instance().Add("velrixeds", [](int id) {
    const auto found = art.find(id);
    return found == art.end() ? wxBitmap() : wxArtProvider::GetBitmap(found->second, wxART_OTHER, wxSize(16, 16));
  });
}

void InstallToolbarArt() {
  static bool installed = false;
  if (installed) return;
  wxArtProvider::Push(new ToolbarArtProvider);
  installed = true;
}

}  // namespace velrixeds
