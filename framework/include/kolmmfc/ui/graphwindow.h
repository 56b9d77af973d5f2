// The graph engine's drawing and window side: a list of stacked graphs drawn
// into any wxDC (screen, bitmap, printout) with axes, graduations, axis
// titles and whatever a derived class plots, and a window that shows one,
// zooms into a rectangle dragged with the left button, zooms out with the
// right button and pans the zoomed view with its scroll bars.
//
// Drawing is in window units: the graph list is WinWidth() x WinHeight()
// units, drawn in the DC's logical units (set a user scale on the DC to
// draw it at another size). The window keeps the units equal to its client
// pixels.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/print.h>
#include <wx/window.h>

#include <memory>

#include "kolmmfc/graphengine.h"
#include "platform/ui/graph_dc.h"

// The look of a graph list. Lengths are in window units.
struct GraphListProps {
  wxFont labelFont;       // axis titles
  wxFont graduationFont;  // graduation labels
  wxColour axisColour = *wxBLACK;
  wxColour graduationTextColour = *wxBLACK;
  wxColour labelColour = *wxBLACK;
  wxColour graduationLineColour = *wxBLACK;
  int axisWidth = 2;
  int graduationLineWidth = 1;
  int yTickLength = 6;
  int xTickLength = 6;
  int xMinorSpacing = 30;  // minor ticks when one step spans more than this
  int yMinorSpacing = 30;
};
// The toolkit's normal font for both texts, black lines.
GraphListProps DefaultGraphListProps();

class GraphListPainter : public GraphListStruct {
public:
  using GraphListStruct::GraphListStruct;

  // Draws every graph: axes and graduations, then the plot clipped to the
  // inside of the frame.
  void DrawGraph(wxDC& dc, const GraphListProps& props);

  // Moves the mapping of gdc to the graph's lower-left corner (y upwards)
  // and narrows its clip to the graph's frame; the answer restores it in
  // EndDrawDC. For plotting outside DrawGraph.
  platform::ui::GraphDC::State InitDrawDC(int graph, platform::ui::GraphDC& gdc) const;
  static void EndDrawDC(platform::ui::GraphDC& gdc, const platform::ui::GraphDC::State& saved) { gdc.Restore(saved); }

  // Both are called with gdc mapped to the graph's lower-left corner.
  virtual void DrawGraduations(int graph, platform::ui::GraphDC& gdc, const GraphListProps& props);
  // The data of a graph; this one writes "Hi" at the graph's centre.
  virtual void DrawPlot(int graph, platform::ui::GraphDC& gdc, const GraphListProps& props);

  // Sizes given in tenths of a character of font become window units.
  static void ScaleToFont(wxDC& dc, wxSize& a, wxSize& b, const wxFont& font);
  // The margins from units of screen pixels to a context of another
  // resolution (a printer), then SetBoundaries.
  virtual void ScaleToLP(const wxSize& screenPpi, const wxSize& contextPpi);
  void ScaleToLP(wxDC& dc);
  // The margins from logical units of dc to hundredths of a millimetre,
  // then SetBoundaries.
  virtual void ScaleToHIMETRIC(wxDC& dc);

  int MarginLeft() const { return marginLeft_; }
  int MarginTop() const { return marginTop_; }
  int MarginRight() const { return marginRight_; }
  int MarginBottom() const { return marginBottom_; }

  // The layout, to draw at another size and come back.
  struct Layout {
    std::vector<GraphStruct> graphs;
    GERect rect;
    int winWidth, winHeight;
    int margins[4];
  };
  Layout SaveLayout() const;
  void RestoreLayout(const Layout& layout);

protected:
  void DrawAxisGraduations(const GraphStruct& g, platform::ui::GraphDC& gdc, const GraphListProps& props,
                           bool horizontal, int textHeight, int* group);
};

// A window showing a graph list. It keeps the list's window size equal to
// its client size, so that mouse positions are window units.
class GraphWindow : public wxWindow {
public:
  GraphWindow(wxWindow* parent, std::unique_ptr<GraphListPainter> graphs, wxWindowID id = wxID_ANY,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~GraphWindow() override;

  GraphListPainter& Graphs() { return *graphs_; }
  const GraphListPainter& Graphs() const { return *graphs_; }
  GraphListProps& Props() { return props_; }

  bool DragInProcess() const { return dragging_; }
  // The drag rectangle in client pixels (normalised).
  const GERect& DragRect() const { return dragRect_; }

  // Shows both bars with the resolution of the graph list.
  void InitScrollBars();
  // The bars show the view of graph 0 within its data range.
  void SetScrollBars();
  // Moves the view to the bar positions h and v, keeping its size.
  void ScrollViewTo(int h, int v);
  // After the owner changed ranges or zoom: new bars and a repaint.
  void RangesChanged();

  // The picture of the client area as a paint draws it (drag rectangle
  // included).
  void Render(wxDC& dc);

private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLButtonDown(wxMouseEvent& event);
  void OnLButtonUp(wxMouseEvent& event);
  void OnRButtonDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnScroll(wxScrollWinEvent& event);
  void EndDrag();
  void SetDragRect(const wxPoint& to);

  std::unique_ptr<GraphListPainter> graphs_;
  GraphListProps props_;
  bool dragging_ = false;
  int dragGraph_ = -1;
  wxPoint dragAnchor_;
  GERect dragRect_;
};

// A printout of a graph list on one page, filling the page less half an
// inch of margin all round; the margins grow from screen to printer
// resolution, the layout is restored after printing.
class GraphListPrintout : public wxPrintout {
public:
  GraphListPrintout(GraphListPainter& graphs, GraphListProps props, const wxString& title = "Graph");
  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override;

private:
  GraphListPainter& graphs_;
  GraphListProps props_;
};
