// Printing the spectrum graph view: one page holding the standard page
// frame with the title "XRF EDS Spectrum", the graph as the control renders
// it for a printer, and the spectrum's test and sample properties and the
// operator's notes below it.
//
// A wxPrintout stands in for the view's print preparation and page
// printing; the graph is drawn by the control's render call into the
// page's graph rectangle (placed there through the context's logical
// origin, clipped to it). There is no OLE on Linux, so the view has no
// rendering into OLE metafiles.
#pragma once

#include <wx/print.h>

#include <string>
#include <vector>

#include "velrixeds/spectrum.h"

namespace velrixeds {

class BaseEDSView;

// The property lines printed under the graph: headings at the left, items
// indented (indent true). Texts as printed, the atmosphere as MyRich markup.
struct PrintedLine {
  bool heading = false;
  bool richText = false;  // "Atmosphere: " followed by markup
  std::string text;
  double gapBefore = 1.0;  // in line heights (0.5 and 1.5 before headings)
};
std::vector<PrintedLine> SpectrumPropertyLines(const Spectrum& spectrum);

// Draws the view's graph into rect of dc as the control renders it for a
// printer at the printer resolution ppiY; false when there is nothing to
// draw.
bool PrintGraph(BaseEDSView& view, wxDC& dc, const wxRect& rect, int ppiY);

class EDSViewPrintout : public wxPrintout {
public:
  explicit EDSViewPrintout(BaseEDSView& view, const wxString& title = "XRF EDS Spectrum");
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;

  // Where the last page put the graph and the properties (logical units).
  const wxRect& GraphArea() const { return graphArea_; }
  const wxRect& BodyArea() const { return bodyArea_; }

private:
  BaseEDSView& view_;
  wxRect graphArea_, bodyArea_;
};

// The print dialog's page range is one page only.
void PrepareEDSPrinting(wxPrintDialogData& data);

// The print commands of the view: 57607 prints through the print dialog,
// 57608 without it, 57609 opens the print preview. False for other
// commands, without a spectrum or when printing failed or was cancelled.
bool PrintEDSView(BaseEDSView& view, int command, wxWindow* parent);

}  // namespace velrixeds
