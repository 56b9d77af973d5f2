// The pictures of the driver dialogs, drawn at 16 x 16 on white (the
// transparent colour).
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include <functional>

#include "devices/ui/driverdlgs.h"

namespace {

// Runs paint on a fresh 16 x 16 white bitmap and then makes each pure white pixel transparent. A
// painter that wants a light area to stay visible has to use some other colour than 255, 255, 255.
wxBitmap Draw(const std::function<void(wxDC&)>& paint) {
  wxBitmap bitmap(16, 16);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    paint(dc);
  }
  // The inner block has ended, so the memory DC is destroyed and the bitmap no longer selected
  // into it; wxWidgets needs that before the bitmap is read for the mask.
  bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
  return bitmap;
}

wxBitmap Box(bool ticked) {
  return Draw([ticked](wxDC& dc) {
    dc.SetPen(wxPen(wxColour(64, 64, 64)));
    // Slightly off white: with 255 the inside of the box would fall under the mask and show the
    // background.
    dc.SetBrush(wxBrush(wxColour(250, 250, 250)));
    dc.DrawRectangle(2, 2, 12, 12);
    if (ticked) {
      dc.SetPen(wxPen(wxColour(0, 0, 0), 2));
      dc.DrawLine(4, 8, 7, 11);
      dc.DrawLine(7, 11, 12, 4);
    }
  });
}

wxBitmap Emblem(const wxColour& colour, const wxString& letters) {
  return Draw([&](wxDC& dc) {
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawRoundedRectangle(0, 1, 16, 14, 3);
    dc.SetTextForeground(*wxBLACK);
    wxFont font(wxFontInfo(6).Bold());
    dc.SetFont(font);
    wxSize extent = dc.GetTextExtent(letters);
    // Centres the text by its measured size: a text 10 pixels wide starts at x = 3, and one 20
    // wide at x = -2, so it is cut on both sides.
    dc.DrawText(letters, (16 - extent.x) / 2, (16 - extent.y) / 2);
  });
}

wxBitmap Connector(bool gpib) {
  return Draw([gpib](wxDC& dc) {
    dc.SetPen(wxPen(wxColour(40, 40, 40)));
    dc.SetBrush(wxBrush(gpib ? wxColour(90, 120, 200) : wxColour(150, 150, 150)));
    if (gpib) {
      dc.DrawRectangle(1, 5, 14, 6);
    } else {
      wxPoint shape[] = {{1, 4}, {14, 4}, {12, 11}, {3, 11}};
      dc.DrawPolygon(4, shape);
    }
    dc.SetBrush(*wxBLACK_BRUSH);
    // Five dots, at x = 3, 5, 7, 9 and 11.
    for (int x = 3; x <= 11; x += 2) dc.DrawRectangle(x, 6, 1, 1);
  });
}

wxBitmap Board(bool detector) {
  return Draw([detector](wxDC& dc) {
    dc.SetPen(wxPen(wxColour(0, 80, 0)));
    dc.SetBrush(wxBrush(detector ? wxColour(120, 120, 180) : wxColour(60, 150, 60)));
    dc.DrawRectangle(1, 3, 14, 10);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(5, 6, 6, 4);
  });
}

}  // namespace

// The position in the order of the Add calls is the image index, 0 to 6, so a new picture belongs
// at the end. The list comes from new, and the caller takes it over.
wxImageList* MakeDriverTreeImages() {
  auto* list = new wxImageList(16, 16, true, 7);
  list->Add(Emblem(wxColour(255, 200, 60), "VI"));
  list->Add(Connector(false));
  list->Add(Connector(true));
  list->Add(Emblem(wxColour(120, 200, 255), "NI"));
  list->Add(Board(false));
  list->Add(Emblem(wxColour(255, 140, 140), "XIA"));
  list->Add(Board(true));
  return list;
}

wxImageList* MakeDriverStateImages() {
  auto* list = new wxImageList(16, 16, true, 3);
  list->Add(Box(true));
  list->Add(Box(false));
  list->Add(Box(true));
  return list;
}
