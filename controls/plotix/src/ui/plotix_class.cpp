// The window class "KOLMCLASS_PLOTIX" and the coordinate exports.
#include "platform/ui/window_class.h"
#include "plotix/ui/plotix.h"

namespace plotix {

bool RegisterPlotix()
{
    return platform::ui::RegisterWindowClass(
        kPlotixClassName, [](wxWindow* parent, wxWindowID id, long style, const wxRect& rect) -> wxWindow* {
            // The registry passes the style before the rectangle, while the constructor wants
            // position, size and then style, so the lambda reorders the arguments.
            return new PlotixWindow(parent, id, rect.GetPosition(), rect.GetSize(), style);
        });
}

bool UnregisterPlotix()
{
    return platform::ui::UnregisterWindowClass(kPlotixClassName);
}

namespace {

// The class is registered while the library is loaded.
struct ClassRegistration {
    ClassRegistration() { RegisterPlotix(); }
    ~ClassRegistration() { UnregisterPlotix(); }
} registration;

}  // namespace

// A null handle gives 0, which is also an ordinary pixel position, so callers must check the
// handle themselves if they need to tell the two apart.
int GetX(PlotixHandle h, unsigned graph, double x)
{
    return h ? h->Model().GetX(int(graph), x) : 0;
}

int GetY(PlotixHandle h, unsigned graph, double y)
{
    return h ? h->Model().GetY(int(graph), y) : 0;
}

double GetXData(PlotixHandle h, unsigned graph, int px)
{
    return h ? h->Model().GetXData(int(graph), px) : 0.0;
}

double GetYData(PlotixHandle h, unsigned graph, int py)
{
    return h ? h->Model().GetYData(int(graph), py) : 0.0;
}

namespace {

// Finds the current zoom level of the x or y axis that a graph uses, or null for a null handle or
// an unknown graph number. The pointer leads into the model's own data, so the getters below read
// one value from it at once and do not keep it.
const ZoomLevel* LevelOf(PlotixHandle h, unsigned graph, bool xAxis)
{
    // The handle is tested first because the graph number is checked through it.
    if (!h || !h->Model().ValidGraph(long(graph)))
        return nullptr;
    const GraphRecord& g = h->Model().Graph(int(graph));
    return &h->Model().Current(xAxis ? g.xAxis : g.yAxis);
}

}  // namespace

// The limits are those of the current zoom level, not the full range of the axis.
double GetXMin(PlotixHandle h, unsigned graph)
{
    const ZoomLevel* z = LevelOf(h, graph, true);
    return z ? z->lower : 0.0;
}

double GetXMax(PlotixHandle h, unsigned graph)
{
    const ZoomLevel* z = LevelOf(h, graph, true);
    return z ? z->upper : 0.0;
}

double GetYMin(PlotixHandle h, unsigned graph)
{
    const ZoomLevel* z = LevelOf(h, graph, false);
    return z ? z->lower : 0.0;
}

double GetYMax(PlotixHandle h, unsigned graph)
{
    const ZoomLevel* z = LevelOf(h, graph, false);
    return z ? z->upper : 0.0;
}

}  // namespace plotix
