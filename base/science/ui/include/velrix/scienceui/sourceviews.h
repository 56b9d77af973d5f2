// The two views of a source spectrum document, each in a document child
// frame of its own: SourceView shows the spectrum in the graph control (the
// continuum as a curve, the lines as red bars standing on it, the
// description as title), prints it with its properties and draws the
// picture an embedded object showed; SourceTextView shows the same data in
// the grid control and edits it. "View As Table" and "View As Graph"
// switch between them.
#pragma once

#include <wx/docview.h>
#include <wx/print.h>

#include <string>
#include <vector>

#include "cellix/ui/cellix_window.h"
#include "cellix/ui/cmn_cellix.h"
#include "platform/ui/notify.h"
#include "plotix/ui/plotix.h"
#include "velrix/displayprops.h"
#include "velrix/scienceui/sourcedoc.h"

namespace velrix {

// The graph look of a display settings set.
plotix::AxisProps GraphAxisProps(const DisplayProps& props);
plotix::GraphFonts GraphFontsOf(const DisplayProps& props, int ppiY);
// A font of the settings (height in device units of a device of ppiY).
wxFont DisplayFont(const LogFont& font, int ppiY);
// The application's display settings for the screen (its own set when the
// application is the suite's; else the current user's, read now) or loaded
// now for printing at a resolution.
DisplayProps SourceDisplayProps(bool screen, const DeviceResolution& device = {});

// One bar of a characteristic line, in the graph's coordinates (pixels
// from its lower-left corner, y up).
struct LineBar {
  int x = 0;       // centre
  int width = 1;
  int bottom = 0;
  int top = 0;
  bool operator==(const LineBar&) const = default;
};

class SourceView : public wxView {
public:
  SourceView();
  ~SourceView() override;

  bool OnCreate(wxDocument* doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView* sender, wxObject* hint) override;
  wxPrintout* OnCreatePrintout() override;

  SourceDoc* GetDocument() const;
  plotix::PlotixWindow* GetGraph() const { return graph_; }

  void AssignLabels();
  void AssignParams(const DisplayProps& props);
  // Rebuilds the curve from the continuum and sets the full ranges; a
  // zoomed view keeps its ranges unless they equal the new full ones.
  void SetGraphRanges(bool redraw);
  const std::vector<double>& XValues() const { return x_; }
  const std::vector<double>& YValues() const { return y_; }

  bool JoinPoints() const { return joinPoints_; }
  bool PlotPoints() const { return plotPoints_; }
  void ToggleJoinPoints();
  void TogglePlotPoints();

  // The painting callbacks of the graph control.
  void DrawGraph(platform::ui::GraphDC& dc, const platform::ui::Rect& graphRect, plotix::RenderTypes type);
  void DrawGraphExtras(platform::ui::GraphDC& dc, const platform::ui::Rect& areaRect, plotix::RenderTypes type);
  // The line bars DrawGraph draws, for a graph of that height.
  std::vector<LineBar> LineBars(int graphHeight, int barWidth) const;
  // The status read-out for a pointer position (" " outside the graphs);
  // also handed to the application's status text.
  wxString TrackMouseMove(const plotix::PLOTIX_MOUSE& mouse);

  // Switches to the table view (a new frame, or the existing one shown).
  wxView* ViewAsTable();
  // The print page: header, graph in the upper half, properties below.
  // page and ppi in the DC's logical units.
  void PrintPage(wxDC& dc, const wxRect& page, const wxSize& ppi, int pageNumber, int pageCount);
  // Renders the graph into rect of dc with the settings being printed.
  void PrintGraph(wxDC& dc, const wxRect& rect, int ppiY);
  // The embedded object's picture: size in hundredths of a millimetre,
  // drawn in dc's logical units (the caller's mapping places it).
  void RenderOLE(wxDC& dc, const wxSize& size);
  // The texts of the properties block of the print page.
  static std::vector<wxString> PrintedProperties(const SourceDistribution& source);

private:
  void OnChildNotify(platform::ui::ControlNotifyEvent& event);
  void OnMenu(wxCommandEvent& event);
  void OnMenuUpdate(wxUpdateUIEvent& event);
  void Redraw();

  plotix::AxisProps axisProps_;
  bool joinPoints_ = true;
  bool plotPoints_ = false;
  plotix::PlotixHandle handle_ = nullptr;
  std::string xTitle_, yTitle_;
  std::vector<double> x_, y_;
  plotix::PlotixWindow* graph_ = nullptr;
  DisplayProps screenProps_;
  bool rendering_ = false;  // printing or picture: the print settings draw
  DisplayProps renderProps_;
  wxDECLARE_DYNAMIC_CLASS(SourceView);
};

class SourceTextView : public wxView {
public:
  SourceTextView() = default;

  bool OnCreate(wxDocument* doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView* sender, wxObject* hint) override;

  SourceDoc* GetDocument() const;
  cellix::CellixWindow* GetGrid() const { return grid_; }
  cellix::CmnCellix& Cells() { return cells_; }

  void SetColumnWidths();
  void SetRowCount();
  // The context menu's commands on a row (as a click in column 0 left
  // them): Insert and Delete, each marking the document modified and
  // updating the views.
  void SetContextRow(int row) { menuRow_ = row; menuCol_ = 0; }
  void InsertRow();
  void DeleteRow();
  // Whether a right click at a cell opens the context menu (column 0 of a
  // row from 7) and whether Delete is enabled on it.
  bool ContextMenuAt(int row, int col) const;
  bool CanDeleteContextRow() const;
  // Switches to the graph view.
  wxView* ViewAsGraph();

private:
  void OnChildNotify(platform::ui::ControlNotifyEvent& event);
  void DrawCell(const cellix::CellixDrawItem& item);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnMenu(wxCommandEvent& event);

  cellix::CmnCellix cells_;
  cellix::CellixWindow* grid_ = nullptr;
  int editRow_ = -1;
  int menuRow_ = -1;
  int menuCol_ = -1;
  wxDECLARE_DYNAMIC_CLASS(SourceTextView);
};

// The table view's template, built on first use and kept out of the
// manager's list; ReleaseSourceTemplates deletes it (module unload).
wxDocTemplate* SourceTableTemplate();
void ReleaseSourceTemplates();
// The graph view's template: the application's template with the extension
// ".ssp" (or, failing that, the one named "Velrix.ssp.4").
wxDocTemplate* SourceGraphTemplate();

// The one-page printout of a source document's graph view.
class SourcePrintout : public wxPrintout {
public:
  explicit SourcePrintout(SourceView& view) : wxPrintout("XRF Source Spectrum"), view_(view) {}
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;

private:
  SourceView& view_;
};

}  // namespace velrix
