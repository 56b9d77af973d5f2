/*
 * Wraps a Plotix control window in an object whose methods each send one message and turn the
 * reply into a result. InitPlotixModule must have registered the window class before Create, which
 * looks it up by name. The calls go to the window held in window_, which the object destroys with
 * itself. FastGraphAccess instead asks a window for a handle and keeps it.
 */
#include "plotix/ui/cmn_plotix.h"

#include "platform/ui/window_class.h"

using namespace plotix;
using platform::ui::Rect;
using platform::ui::ToParam;
using platform::ui::ToWParam;

bool InitPlotixModule()
{
    // The result comes from looking up the class afterwards, not from the registration call.
    RegisterPlotix();
    return platform::ui::IsWindowClassRegistered(kPlotixClassName);
}

void ExitPlotixModule()
{
    // The control stays registered while its library is loaded.
}

CmnPlotix::~CmnPlotix()
{
    DestroyWindow();
}

void CmnPlotix::DestroyWindow()
{
    if (wxWindow* w = window_.get()) {
        // Cleared before Destroy, so a call arriving during destruction, or a second
        // DestroyWindow, finds no window.
        window_ = nullptr;
        w->Destroy();
    }
}

bool CmnPlotix::Create(long style, const wxRect& rect, wxWindow* parent, unsigned id)
{
    wxWindow* w = platform::ui::CreateWindowOfClass(kPlotixClassName, parent, wxWindowID(id), style, rect);
    // Overwrites the pointer without destroying a previous window, so call DestroyWindow before
    // creating again.
    window_ = w;
    return w != nullptr;
}

std::intptr_t CmnPlotix::SendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) const
{
    return platform::ui::SendMessage(window_.get(), msg, wParam, lParam);
}

bool CmnPlotix::SetGradProps(const AxisProps* props, bool redraw)
{
    return SendMessage(PLOTIX_SETGRADPROPS, redraw, ToParam(props)) != 0;
}

bool CmnPlotix::GetGradProps(AxisProps* props) const
{
    return SendMessage(PLOTIX_GETGRADPROPS, 0, ToParam(props)) != 0;
}

bool CmnPlotix::SetGraphFonts(const GraphFonts* fonts, bool redraw)
{
    return SendMessage(PLOTIX_SETGRAPHFONTS, redraw, ToParam(fonts)) != 0;
}

bool CmnPlotix::GetGraphFonts(GraphFonts* fonts) const
{
    return SendMessage(PLOTIX_GETGRAPHFONTS, 0, ToParam(fonts)) != 0;
}

bool CmnPlotix::SetNumGraphs(unsigned graphs, unsigned depth)
{
    // Both numbers share one parameter, graphs in the low word and depth in the high word, so each
    // must fit in 16 bits.
    return SendMessage(PLOTIX_SETNUMGRAPHS, 0, std::intptr_t(platform::ui::MakeLong(graphs, depth))) != 0;
}

void CmnPlotix::GetNumGraphs(unsigned& graphs, unsigned& depth) const
{
    // The arguments are read to build the request before the reply replaces them, so callers must
    // initialise both.
    const auto reply = std::uintptr_t(
        SendMessage(PLOTIX_GETNUMGRAPHS, 0, std::intptr_t(platform::ui::MakeLong(graphs, depth))));
    graphs = platform::ui::LoWord(reply);
    depth = platform::ui::HiWord(reply);
}

bool CmnPlotix::SetAxisProps(unsigned axis, const AxisPropsStruct* props)
{
    return SendMessage(PLOTIX_SETAXISPROPS, axis, ToParam(props)) != 0;
}

bool CmnPlotix::GetAxisProps(unsigned axis, AxisPropsStruct* props) const
{
    return SendMessage(PLOTIX_GETAXISPROPS, axis, ToParam(props)) != 0;
}

bool CmnPlotix::SetAxisDisplayRange(unsigned axis, const AxisDisplayRangeStruct* range)
{
    return SendMessage(PLOTIX_SETAXISDISPLAYRANGE, axis, ToParam(range)) != 0;
}

bool CmnPlotix::GetAxisDisplayRange(unsigned axis, AxisDisplayRangeStruct* range) const
{
    return SendMessage(PLOTIX_GETAXISDISPLAYRANGE, axis, ToParam(range)) != 0;
}

bool CmnPlotix::SetGraphBounds(bool inPixels, const Rect* margins)
{
    return SendMessage(PLOTIX_SETGRAPHBOUNDS, inPixels, ToParam(margins)) != 0;
}

bool CmnPlotix::GetGraphBounds(bool* inPixels, Rect* margins) const
{
    return SendMessage(PLOTIX_GETGRAPHBOUNDS, ToWParam(inPixels), ToParam(margins)) != 0;
}

Rect CmnPlotix::GetGraphR(unsigned graph) const
{
    Rect r;
    // The reply is ignored; if the message leaves r untouched, the caller gets a default Rect with
    // no sign of failure.
    SendMessage(PLOTIX_GETGRAPHR, graph, ToParam(&r));
    return r;
}

bool CmnPlotix::DrawPlot(unsigned graph, const DrawPlotStruct* plot)
{
    return SendMessage(PLOTIX_DRAWPLOT, graph, ToParam(plot)) != 0;
}

bool CmnPlotix::InitDrawDC(unsigned graph, platform::ui::GraphDC* dc)
{
    return SendMessage(PLOTIX_INITDRAWDC, graph, ToParam(dc)) != 0;
}

bool CmnPlotix::RenderGraph(wxDC* target, const RenderStruct* render)
{
    return SendMessage(PLOTIX_RENDERGRAPH, ToWParam(target), ToParam(render)) != 0;
}

bool CmnPlotix::ShowScrollBars(int bar, bool show)
{
    // The flag travels first and the bar second, the reverse of the argument order.
    return SendMessage(PLOTIX_SHOWSCROLLBARS, show, bar) != 0;
}

bool CmnPlotix::Invalidate(const Rect* rect, bool now)
{
    return SendMessage(PLOTIX_INVALIDATE, now, ToParam(rect)) != 0;
}

void FastGraphAccess::Init(wxWindow* graph)
{
    // The reply is reinterpreted without a check, so the window must be a Plotix control. The
    // handle is not updated later; call Init again for another window.
    handle_ = reinterpret_cast<PlotixHandle>(platform::ui::SendMessage(graph, PLOTIX_GETFASTACCESS, 0, 0));
}
