/*
 * Prints a spectrum view on a single page: the graph in the standard page frame, then a list of
 * test and sample properties, then the operator's notes. PrintEDSView turns a menu command into a
 * print job or a preview, and both draw through OnPrintPage. That method lets PrintStandardPage
 * lay out the page and call back into PrintGraph, then continues downwards in the body rectangle
 * it gets back, with one running y position. Code that draws on the DC puts back the font, text
 * colour and origin it changed.
 */
#include "velrixeds/ui/edsprint.h"

#include <wx/dc.h>
#include <wx/datetime.h>
#include <wx/printdlg.h>
#include <wx/richtext/richtextctrl.h>

#include <cstdio>
#include <memory>

#include "kolmmfc/rtf.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/printing.h"
#include "kolmmfc/ui/richtext.h"
#include "velrix/pages/optionpages.h"
#include "velrix/scienceui/graphprops.h"
#include "velrixeds/ui/edsview.h"

namespace velrixeds {

namespace {

// The format must take exactly one double. Output beyond 127 characters is cut off, not written
// past the buffer.
std::string Format(const char* format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Red is in the lowest byte, then green, then blue: 0x0000FF is pure red.
wxColour ToColour(velrix::ColourRef c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

PrintedLine Heading(const char* text, double gap) { return {true, false, text, gap}; }
PrintedLine Item(std::string text) { return {false, false, std::move(text), 1.0}; }

}  // namespace

std::vector<PrintedLine> SpectrumPropertyLines(const Spectrum& s) {
  std::vector<PrintedLine> lines;
  lines.push_back(Heading("Test Properties", 0.5));
  lines.push_back(Item("Serial Number: " + s.test.serialNumber));
  const wxDateTime created(static_cast<time_t>(s.test.creationDate));
  lines.push_back(Item("Date Created: " + created.Format("%A, %B %d, %Y").utf8_string()));
  // The degree sign is written as its UTF-8 bytes. The literal is split before the C because C is
  // a hex digit and would be read as part of the escape.
  lines.push_back(Item(Format("Temperature: %0.6g \xC2\xB0" "C", s.test.temperature)));
  lines.push_back(Item(Format("Pressure: %0.6g Pa", s.test.pressure)));
  std::string atmosphere;
  ConvertToMyRich(s.test.atmosphere, atmosphere);
  // OnPrintPage cuts this prefix off by its length and draws it as plain text, so the same words
  // must stand in both places.
  lines.push_back({false, true, "Atmosphere: " + atmosphere, 1.0});
  lines.push_back(Item("Sample Position: " + std::to_string(s.test.samplePosition)));
  lines.push_back(Heading("Sample Properties", 1.5));
  // The sample record holds g/cm3; the printed unit is kg/m3.
  lines.push_back(Item(Format("Density: %0.6g kg/m\xC2\xB3", s.sample.density * 1000.0)));
  lines.push_back(Item("Shape: " + s.sample.GetShapeName()));
  for (unsigned i = 0; i < s.sample.dimensions.size(); ++i)
    lines.push_back(Item(s.sample.GetDimName(i) + Format(": %0.6g", s.sample.dimensions[i])));
  // This heading comes last because the notes themselves are not among the lines; OnPrintPage
  // draws them below it.
  lines.push_back(Heading("Notes", 1.5));
  return lines;
}

bool PrintGraph(BaseEDSView& view, wxDC& dc, const wxRect& rect, int ppiY) {
  plotix::PlotixWindow* control = view.GetControl();
  if (!control || !view.GetEDS() || rect.IsEmpty()) return false;
  const velrix::DisplayProps props = GetEDSViewContext().GetDisplayProps(true, ppiY);
  plotix::RenderStruct render;
  render.width = rect.width;
  render.height = rect.height;
  render.renderType = plotix::renderPrinter;
  render.axisProps = plotix::AxisProps::Defaults();
  velrix::GetAxisProps(props, render.axisProps);
  velrix::GetGraphFonts(props, render.fonts);
  // The graph's fonts are heights in the page's dots.
  render.fonts.gradFont = PrintedFontOfHeight(dc, render.fonts.gradFont, props.gradFont.lfHeight, ppiY);
  render.fonts.labelFont = PrintedFontOfHeight(dc, render.fonts.labelFont, props.labelFont.lfHeight, ppiY);
  render.fonts.vertLabelFont = PrintedFontOfHeight(dc, render.fonts.vertLabelFont, props.turnedLabelFont.lfHeight, ppiY);
  render.attribDC = &dc;

  // The clip is set while rect still matches the DC's coordinates, before the origin moves. It is
  // lifted when the function returns.
  wxDCClipper clip(dc, rect);
  wxCoord ox = 0, oy = 0;
  dc.GetLogicalOrigin(&ox, &oy);
  // The control draws from (0, 0): the graph rectangle becomes the origin.
  dc.SetLogicalOrigin(ox - rect.x, oy - rect.y);
  const bool ok = view.GetGraph().RenderGraph(&dc, &render);
  // The origin is put back whether or not the drawing succeeded, since the rest of the page is
  // drawn on the same DC.
  dc.SetLogicalOrigin(ox, oy);
  return ok;
}

EDSViewPrintout::EDSViewPrintout(BaseEDSView& view, const wxString& title) : wxPrintout(title), view_(view) {}

void EDSViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *maxPage = *from = *to = 1;
}

bool EDSViewPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || page != 1) return false;
  Spectrum* s = view_.GetEDS();
  // True lets the job go on with an empty page; false would make wxWidgets stop it.
  if (!s) return true;
  // The page in the units of the DC's resolution: the printer's pixels, or
  // a preview's screen pixels.
  const wxSize paper = FitPageAtDCResolution(*this);
  const int w = paper.x, h = paper.y;
  if (w <= 0 || h <= 0) return false;
  int ppiY = dc->GetPPI().y;
  // A DC that reports no resolution is treated as 96 dots per inch, so the font sizes never rest
  // on zero.
  if (ppiY <= 0) ppiY = 96;

  using namespace velrix::pages;
  const StandardPageStyle style = PrintPageStyle(*dc);
  StandardPageInfo info;
  info.paper = wxRect(0, 0, w, h);
  info.productName = ProgramProductName();
  info.date = wxDateTime::Now();
  // Emptied first, because only the callback below fills it in.
  graphArea_ = wxRect();
  // The graph is captioned with the spectrum's name; "Spectrum Properties"
  // heads the properties themselves, below it (above the graph it stood
  // over nothing of its own).
  wxString name;
  if (wxDocument* doc = view_.GetDocument()) name = doc->GetUserReadableName();
  bodyArea_ = PrintStandardPage(*dc, info, GetTitle(), name, true, style,
                                [&](wxDC& d, const wxRect& area) {
                                  graphArea_ = area;
                                  PrintGraph(view_, d, area, ppiY);
                                });

  // The properties in the print set's text font, at the page's resolution
  // as the page's graph is.
  const velrix::DisplayProps props = GetEDSViewContext().GetDisplayProps(true, ppiY);
  const wxFont font = PrintedFont(*dc, MakeFontFromLogFont(style.textFont));
  const wxFont previousFont = dc->GetFont();
  const wxColour previousColour = dc->GetTextForeground();
  if (font.IsOk()) dc->SetFont(font);
  dc->SetTextForeground(ToColour(props.textColour));
  dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

  wxCoord textH = 0, descent = 0, leading = 0;
  // Measured in the body font just set. Line height and heading gaps both derive from it, so they
  // follow the font and the resolution.
  dc->GetTextExtent("Xg", nullptr, &textH, &descent, &leading);
  const int lineH = textH + leading;
  const int indent = 2 * dc->GetCharWidth();
  int y = bodyArea_.y;
  {
    // The section title borrows the DC for its own font and colour. The body settings must return
    // afterwards, or the property lines would print in the title style.
    const wxFont textFont = dc->GetFont();
    const wxColour textColour = dc->GetTextForeground();
    dc->SetFont(PrintedFont(*dc, MakeFontFromLogFont(style.titleFont)));
    dc->SetTextForeground(ToColour(style.titleColour));
    y += TitleHeight(*dc, style) / 2;
    dc->DrawText("Spectrum Properties", bodyArea_.x, y);
    y += TitleHeight(*dc, style);
    dc->SetFont(textFont);
    dc->SetTextForeground(textColour);
  }
  for (const PrintedLine& line : SpectrumPropertyLines(*s)) {
    // With a text height of 40, a gap of 1.5 puts 60 units above a heading. Items add nothing here
    // and are indented instead.
    y += line.heading ? static_cast<int>(line.gapBefore * textH) : 0;
    const int x = bodyArea_.x + (line.heading ? 0 : indent);
    if (line.richText) {
      const std::string label = "Atmosphere: ";
      dc->DrawText(wxString::FromUTF8(label), x, y);
      RenderMyRich(*dc, wxPoint(x + dc->GetTextExtent(wxString::FromUTF8(label)).x, y), line.text.substr(label.size()),
                   7);
    } else {
      dc->DrawText(wxString::FromUTF8(line.text), x, y);
    }
    y += lineH;
  }

  // The operator's notes fill the rest of the body from one line below.
  const wxRect notes(bodyArea_.x, y + lineH, bodyArea_.width, bodyArea_.GetBottom() - (y + lineH));
  // Notes are left out when they are empty or the properties have used up the page; they do not
  // run on to another page.
  if (!s->oper.notes.empty() && notes.height > 0)
    if (wxWindow* parent = view_.GetPaneWindow()) {
      // A hidden control holds the notes just long enough to lay them out and render them to the
      // page. It needs a parent window, so a view without a pane prints no notes. Destroy removes
      // it again.
      auto* rich = new wxRichTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(1, 1),
                                      wxRE_MULTILINE | wxRE_READONLY | wxBORDER_NONE);
      rich->Hide();
      SetText(*rich, s->oper.notes);
      SetRTFFormat(*rich, *dc, *wxWHITE);
      RenderRTFRect(*rich, *dc, notes);
      rich->Destroy();
    }
  dc->SetFont(previousFont);
  dc->SetTextForeground(previousColour);
  return true;
}

void PrepareEDSPrinting(wxPrintDialogData& data) {
  // The same single page as in GetPageInfo, so the dialog offers no range that cannot be printed.
  data.SetMinPage(1);
  data.SetMaxPage(1);
  data.SetFromPage(1);
  data.SetToPage(1);
}

bool PrintEDSView(BaseEDSView& view, int command, wxWindow* parent) {
  if (!view.GetEDS()) return false;
  wxPrintDialogData data;
  PrepareEDSPrinting(data);
  switch (command) {
    case ID_VIEW_PRINT:
    case ID_VIEW_PRINT_DIRECT: {
      wxPrinter printer(&data);
      EDSViewPrintout printout(view);
      // The last argument shows the print dialog; the direct command skips it. The result is also
      // false when the user cancels.
      return printer.Print(parent, &printout, command == ID_VIEW_PRINT);
    }
    case ID_VIEW_PRINT_PREVIEW: {
      // One printout draws the preview and the other serves printing from it. The preview owns
      // both, so deleting it on failure frees them too.
      auto* preview = new wxPrintPreview(new EDSViewPrintout(view), new EDSViewPrintout(view), &data);
      if (!preview->IsOk()) {
        delete preview;
        return false;
      }
      auto* frame = new wxPreviewFrame(preview, parent, "Print Preview");
      // Initialize builds the frame's canvas and control bar and must come before Show. From here
      // on the frame owns the preview, so nothing is deleted in this function.
      frame->Initialize();
      frame->Show();
      return true;
    }
    default: return false;
  }
}

}  // namespace velrixeds
