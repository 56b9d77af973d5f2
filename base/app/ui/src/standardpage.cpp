/*
 * Lays out a printed page: header, footer, title, an optional framed graph in the upper half, and
 * a body area left for the caller. PrintPageStyle reads the operator's fonts and line thickness,
 * PrintStandardPage draws with them and returns the body rectangle, and GetStandardPagePrintRect
 * gives such a rectangle without drawing. Both take it from BodyRect, so measuring and printing
 * agree as long as they get the same paper, style and graph flag.
 */
#include <wx/dc.h>
#include <wx/font.h>

#include <algorithm>
#include <cstdlib>

#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/printing.h"
#include "velrix/context.h"
#include "velrix/pages/optionpages.h"
#include "velrix/pages/userpagesresources.h"
#include "pagehelpers.h"

namespace velrix::pages {

using namespace detail;

namespace {

// A device context that reports no resolution counts as 96 per inch, so the margins do not shrink
// to zero.
wxSize Ppi(wxDC& dc) {
  wxSize ppi = dc.GetPPI();
  if (ppi.x <= 0) ppi.x = 96;
  if (ppi.y <= 0) ppi.y = 96;
  return ppi;
}

// The body below the title (and the graph): left + px, right - 3px/4,
// bottom - 3py/4.
wxRect BodyRect(int left, int top, int right, int bottom, const wxSize& ppi, int h, bool graph) {
  // For a paper of 850 by 1100 at 100 per inch and h = 20, the body runs from x 100 to 775 and
  // from y 105 to 1025. With a graph it starts at y 560, which is h / 2 below the frame that ends
  // at 550.
  const int l = left + ppi.x, r = right - 3 * ppi.x / 4;
  const int t = graph ? (top + bottom + h) / 2 : top + 3 * ppi.y / 4 + 3 * h / 2;
  const int b = bottom - 3 * ppi.y / 4;
  return wxRect(l, t, r - l, b - t);
}

}  // namespace

StandardPageStyle PrintPageStyle(wxDC& dc) {
  GraphProps graph;
  FontProps fonts;
  platform::RegKey user = GetOperatorKey();
  graph.ReadINI(user, true);
  fonts.ReadINI(user, true);
  StandardPageStyle style;
  style.titleFont = fonts.titleFont;
  style.titleColour = fonts.titleColour;
  style.textFont = fonts.textFont;
  const wxSize ppi = Ppi(dc);
  // Scaling works on copies, and just the axis thickness is taken from them. The fonts in the
  // style stay unscaled because TitleHeight converts their height itself.
  FontProps scaledFonts = fonts;
  GraphProps scaled = graph;
  DisplayProps::ScaleToDisplay({ppi.x, ppi.y}, scaledFonts, scaled);
  style.axisThickness = scaled.axisThickness;
  return style;
}

// lfHeight is taken in points and may be negative, hence the absolute value: -12 at 600 per inch
// without escapement gives 100.
int TitleHeight(wxDC& dc, const StandardPageStyle& style) {
  return std::abs(MulDiv(style.titleFont.lfHeight, Ppi(dc).y, 72) + style.titleFont.lfEscapement);
}

std::string ProgramProductName() {
  std::string name;
  ProjectRCVersion::ForModule(GetAppProductKey()).GetProductName(name);
  // A program without a version record is still named: the page foot
  // would otherwise print its page number in the product name's place too.
  if (name.empty()) name = GetAppProductKey();
  return name;
}

// wxRect's right and bottom are inclusive, so 1 is added: a width of 850 from 0 has GetRight() 849
// and its edge at 850.
wxRect GetStandardPagePrintRect(wxDC& dc, const wxRect& rect, bool graph, const StandardPageStyle& style) {
  return BodyRect(rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1, Ppi(dc),
                  TitleHeight(dc, style), graph);
}

wxRect PrintStandardPage(wxDC& dc, const StandardPageInfo& info, const wxString& header, const wxString& title,
                         bool graph, const StandardPageStyle& style, const StandardPageGraph& drawGraph) {
  const wxSize ppi = Ppi(dc);
  const int paperLeft = info.paper.GetLeft(), paperTop = info.paper.GetTop();
  const int paperRight = info.paper.GetRight() + 1, paperBottom = info.paper.GetBottom() + 1;
  int left = paperLeft + ppi.x, right = paperRight - 3 * ppi.x / 4;
  int top = paperTop + 3 * ppi.y / 4;
  const int bottom = (paperTop + paperBottom) / 2;

  // Font and text colour are saved here and put back before the return, so the caller's settings
  // survive.
  const wxFont previous = dc.GetFont();
  const wxColour previousColour = dc.GetTextForeground();
  dc.SetFont(PrintedFont(dc, wxFont(wxFontInfo(8).FaceName("Arial"))));
  dc.SetTextForeground(*wxBLACK);

  DrawAlignedText(dc, header, wxPoint((left + right) / 2, paperTop + 3 * ppi.y / 8), TextAlign::Center | TextAlign::Top);
  const int footer = paperBottom - 3 * ppi.y / 8;
  const wxString pageText = wxString::Format("Page %d of %d", info.page, info.lastPage);
  DrawAlignedText(dc, pageText, wxPoint(right, footer), TextAlign::Right | TextAlign::Bottom);
  DrawAlignedText(dc, info.productName.empty() ? pageText : info.productName, wxPoint((left + right) / 2, footer),
                  TextAlign::Center | TextAlign::Bottom);
  const wxDateTime date = info.date.IsValid() ? info.date : wxDateTime::Now();
  DrawAlignedText(dc, date.Format("%A, %B %d, %Y"), wxPoint(left, footer), TextAlign::Left | TextAlign::Bottom);

  dc.SetFont(PrintedFont(dc, MakeFontFromLogFont(style.titleFont)));
  dc.SetTextForeground(ToColour(style.titleColour));
  const wxString fullTitle = info.page > 1 ? title + PageString(kIdsContinued) : title;
  DrawAlignedText(dc, fullTitle, wxPoint(left, top), TextAlign::Left | TextAlign::Top);
  const int h = TitleHeight(dc, style);

  if (graph) {
    // The frame starts 3h/2 below the top margin, the same gap BodyRect leaves under the title
    // when there is no graph.
    top += 3 * h / 2;
    dc.SetPen(wxPen(*wxBLACK, std::max(1, style.axisThickness), wxPENSTYLE_SOLID));
    dc.DrawRectangle(left, top, right - left, bottom - top);
    // The graph keeps one text height clear of the frame on each side. Without a callback the
    // frame stays empty.
    const int inset = std::abs(MulDiv(style.textFont.lfHeight, ppi.y, 72));
    wxRect area(left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset);
    if (drawGraph) drawGraph(dc, area);
  }

  dc.SetFont(previous);
  dc.SetTextForeground(previousColour);
  // The paper edges are passed, not left and top, because BodyRect applies the margins itself and
  // top may have moved.
  return BodyRect(paperLeft, paperTop, paperRight, paperBottom, ppi, h, graph);
}

}  // namespace velrix::pages
