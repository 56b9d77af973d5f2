// The picture of an EDS document's graph on the first page of a printout:
// the document's graph view implements this, and every printout that shows
// the graph (the result tables and lists) asks the graph view for it.
#pragma once

#include <wx/dc.h>
#include <wx/gdicmn.h>

namespace velrixeds::ui {

class EDSGraphPicture {
 public:
  virtual ~EDSGraphPicture() = default;
  // Draws the graph as printed into rect of dc (a device of ppiY pixels
  // per inch).
  virtual void RenderGraphPicture(wxDC& dc, const wxRect& rect, int ppiY) = 0;
};

}  // namespace velrixeds::ui
