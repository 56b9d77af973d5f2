// Object interface to the graph control: CmnPlotix creates a control window
// of the class "KOLMCLASS_PLOTIX" and turns each control message into a
// typed method (each exactly one SendMessage); FastGraphAccess calls the
// coordinate exports directly for drawing loops.
#pragma once

#include <cstdint>

#include <wx/weakref.h>

#include "plotix/ui/plotix.h"

// The graph control is linked into the program, so its class is registered
// with the library; these keep the start-up and exit calls of the framework.
// InitPlotixModule is true when the class "KOLMCLASS_PLOTIX" can be created.
bool InitPlotixModule();
void ExitPlotixModule();

class CmnPlotix {
public:
    CmnPlotix() = default;
    CmnPlotix(const CmnPlotix&) = delete;
    CmnPlotix& operator=(const CmnPlotix&) = delete;
    // Destroys the control window when it still exists.
    ~CmnPlotix();

    // Creates the window by class name; false when the class is not
    // registered or creation failed. `style` is a wx window style.
    bool Create(long style, const wxRect& rect, wxWindow* parent, unsigned id);
    void DestroyWindow();

    wxWindow* GetWindow() const { return window_.get(); }
    plotix::PlotixWindow* GetControl() const { return dynamic_cast<plotix::PlotixWindow*>(window_.get()); }
    explicit operator bool() const { return window_.get() != nullptr; }

    // One message to the control; 0 without a window.
    std::intptr_t SendMessage(unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const;

    bool SetGradProps(const plotix::AxisProps* props, bool redraw);
    bool GetGradProps(plotix::AxisProps* props) const;
    bool SetGraphFonts(const plotix::GraphFonts* fonts, bool redraw);
    bool GetGraphFonts(plotix::GraphFonts* fonts) const;
    bool SetNumGraphs(unsigned graphs, unsigned depth);
    void GetNumGraphs(unsigned& graphs, unsigned& depth) const;
    bool SetAxisProps(unsigned axis, const plotix::AxisPropsStruct* props);
    bool GetAxisProps(unsigned axis, plotix::AxisPropsStruct* props) const;
    bool SetAxisDisplayRange(unsigned axis, const plotix::AxisDisplayRangeStruct* range);
    bool GetAxisDisplayRange(unsigned axis, plotix::AxisDisplayRangeStruct* range) const;
    bool SetGraphBounds(bool inPixels, const platform::ui::Rect* margins);
    bool GetGraphBounds(bool* inPixels, platform::ui::Rect* margins) const;
    platform::ui::Rect GetGraphR(unsigned graph) const;
    bool DrawPlot(unsigned graph, const plotix::DrawPlotStruct* plot);
    bool InitDrawDC(unsigned graph, platform::ui::GraphDC* dc);
    bool RenderGraph(wxDC* target, const plotix::RenderStruct* render);
    bool ShowScrollBars(int bar, bool show);
    bool Invalidate(const platform::ui::Rect* rect, bool now);

private:
    wxWeakRef<wxWindow> window_;
};

// Coordinate transforms of one graph control without messages. The handle
// stays valid while the control window exists; call Init again for another.
class FastGraphAccess {
public:
    FastGraphAccess() = default;
    // Asks the control for its handle (message 1047).
    void Init(wxWindow* graph);
    void Init(const CmnPlotix& graph) { Init(graph.GetWindow()); }
    plotix::PlotixHandle Handle() const { return handle_; }

    int GetX(unsigned graph, double value) const { return plotix::GetX(handle_, graph, value); }
    int GetY(unsigned graph, double value) const { return plotix::GetY(handle_, graph, value); }
    double GetXData(unsigned graph, int pixel) const { return plotix::GetXData(handle_, graph, pixel); }
    double GetYData(unsigned graph, int pixel) const { return plotix::GetYData(handle_, graph, pixel); }
    double GetXMin(unsigned graph) const { return plotix::GetXMin(handle_, graph); }
    double GetXMax(unsigned graph) const { return plotix::GetXMax(handle_, graph); }
    double GetYMin(unsigned graph) const { return plotix::GetYMin(handle_, graph); }
    double GetYMax(unsigned graph) const { return plotix::GetYMax(handle_, graph); }

private:
    plotix::PlotixHandle handle_ = nullptr;
};
