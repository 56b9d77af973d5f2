// The graph control "KOLMCLASS_PLOTIX": a window that stacks graphs over
// shared axes, paints axes, graduations and titles, zooms with a rubber band
// and scroll bars, and asks its parent to draw the data. It keeps no data.
//
// Callers drive it with SendMessage (message numbers below) or the typed
// methods; it reports to its parent with platform::ui::EVT_CONTROL_NOTIFY
// events whose record is a PLOTIX_PAINT, a PLOTIX_MOUSE or a bare header.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/cursor.h>
#include <wx/font.h>

#include "platform/ui/graph_dc.h"
#include "platform/ui/message_window.h"
#include "platform/ui/offscreen.h"
#include "plotix/graph_model.h"

namespace plotix {

using platform::ui::ColorRef;
using platform::ui::GraphDC;
using platform::ui::NotifyHeader;
using platform::ui::Rect;

constexpr const char* kPlotixClassName = "KOLMCLASS_PLOTIX";

// Control messages (WM_USER + 10 ... WM_USER + 28).
enum PlotixMessage : unsigned {
    PLOTIX_SETGRADPROPS = platform::ui::WM_USER + 10,   // 1034 wParam redraw, lParam const AxisProps* (copied) or null
    PLOTIX_GETGRADPROPS = platform::ui::WM_USER + 11,   // 1035 lParam AxisProps*
    PLOTIX_SETGRAPHFONTS = platform::ui::WM_USER + 12,  // 1036 wParam redraw, lParam const GraphFonts*
    PLOTIX_GETGRAPHFONTS = platform::ui::WM_USER + 13,  // 1037 lParam GraphFonts*
    PLOTIX_SETNUMGRAPHS = platform::ui::WM_USER + 14,   // 1038 lParam MakeLong(graphs, depth)
    PLOTIX_GETNUMGRAPHS = platform::ui::WM_USER + 15,   // 1039 result MakeLong(graphs, depth)
    PLOTIX_SETAXISPROPS = platform::ui::WM_USER + 16,   // 1040 wParam axis, lParam const AxisPropsStruct*
    PLOTIX_GETAXISPROPS = platform::ui::WM_USER + 17,   // 1041 wParam axis, lParam AxisPropsStruct*
    PLOTIX_SETAXISDISPLAYRANGE = platform::ui::WM_USER + 18,  // 1042 wParam axis, lParam const AxisDisplayRangeStruct*
    PLOTIX_GETAXISDISPLAYRANGE = platform::ui::WM_USER + 19,  // 1043 wParam axis, lParam AxisDisplayRangeStruct*
    PLOTIX_SETGRAPHBOUNDS = platform::ui::WM_USER + 20,  // 1044 wParam in pixels, lParam const Rect* margins
    PLOTIX_GETGRAPHBOUNDS = platform::ui::WM_USER + 21,  // 1045 wParam bool*, lParam Rect*
    PLOTIX_GETGRAPHR = platform::ui::WM_USER + 22,       // 1046 wParam graph, lParam Rect*
    PLOTIX_GETFASTACCESS = platform::ui::WM_USER + 23,   // 1047 result PlotixHandle
    PLOTIX_DRAWPLOT = platform::ui::WM_USER + 24,        // 1048 wParam graph, lParam const DrawPlotStruct*
    PLOTIX_INITDRAWDC = platform::ui::WM_USER + 25,      // 1049 wParam graph, lParam GraphDC*
    PLOTIX_RENDERGRAPH = platform::ui::WM_USER + 26,     // 1050 wParam wxDC* target, lParam const RenderStruct*
    PLOTIX_SHOWSCROLLBARS = platform::ui::WM_USER + 27,  // 1051 wParam show, lParam SB_HORZ/SB_VERT/SB_BOTH
    PLOTIX_INVALIDATE = platform::ui::WM_USER + 28,      // 1052 wParam now, lParam const Rect* or null
};

// Notification codes.
enum PlotixNotify : unsigned {
    PLOTIX_N_XGRADS = 1,       // before a graph's x graduations (reply nonzero: parent drew them)
    PLOTIX_N_YGRADS = 2,       // before a graph's y graduations
    PLOTIX_N_XTITLE = 3,       // before the x-axis title
    PLOTIX_N_YTITLE = 4,       // before the y-axis title
    PLOTIX_N_DRAWGRAPH = 5,    // the data of a graph are to be drawn
    PLOTIX_N_BEGINPAINT = 6,   // painting begins, after the backgrounds
    PLOTIX_N_SCALES = 7,       // the scales were recomputed (bare header)
    PLOTIX_N_RANGE = 8,        // a displayed range changed (bare header)
    PLOTIX_N_LBUTTONDOWN = 9,  // left press with Shift/Control or outside the graphs (nonzero: parent tracks)
    PLOTIX_N_LBUTTONUP = 10,   // left release while the parent tracks
    PLOTIX_N_RBUTTONDOWN = 11, // right press with Shift/Control or outside the graphs (nonzero: parent tracks)
    PLOTIX_N_RBUTTONUP = 12,   // right release while the parent tracks
    PLOTIX_N_TRACK = 13,       // pointer moves while the parent tracks
    PLOTIX_N_MOUSEMOVE = 14,   // pointer moves over the control
};

// Masks of AxisPropsStruct.
constexpr std::uint32_t PLOTIX_AXIS_RANGE = 1;
constexpr std::uint32_t PLOTIX_AXIS_LOG = 2;
constexpr std::uint32_t PLOTIX_AXIS_NAME = 4;
constexpr std::uint32_t PLOTIX_AXIS_ZOOM = 8;

// The kind of device a picture is drawn on; parents pick their settings by it.
enum RenderTypes : int { renderScreen = 0, renderPrinter = 1, renderMetafile = 2 };

// Axis and graduation settings.
struct AxisProps {
    int axisWidth = 1;                 // axis pen width; also the grid pens and the gap between graphs
    ColorRef axisColour = 255;         // red
    int gradWidth = 1;
    ColorRef gradColour = 0;
    int yTickLength = 0;               // pixels
    int xTickLength = 0;
    int xMinorSpacing = 0;             // minor x ticks when major ones lie further apart (pixels)
    int yMinorSpacing = 0;
    ColorRef windowBackground = 0xFFFFFF;
    ColorRef graphBackground = 0xFFFFFF;
    bool gridX = false;
    bool gridY = false;
    ColorRef gridXColour = platform::ui::MakeColorRef(128, 128, 128);
    ColorRef gridYColour = platform::ui::MakeColorRef(128, 128, 128);

    // The control's defaults (tick lengths from twips at the screen's resolution).
    static AxisProps Defaults();
    friend bool operator==(const AxisProps&, const AxisProps&) = default;
};

struct GraphFonts {
    wxFont gradFont;            // graduation numbers
    ColorRef gradTextColour = 0;
    wxFont labelFont;           // axis titles; its metrics drive the layout
    wxFont vertLabelFont;       // the label font for vertical titles (drawn turned)
    ColorRef labelTextColour = 0;
};

struct AxisPropsStruct {
    double min = 0.0;
    double max = 1.0;
    bool isLog = false;
    char* name = nullptr;       // set: the name (UTF-8, NUL-terminated); get: buffer to fill
    int nameSize = 0;           // get: capacity in, name length + 1 out (0 when too small)
    std::uint32_t mask = 0;
    bool redraw = false;
    bool fullView = false;
    bool stretchZoom = false;
};

struct AxisDisplayRangeStruct {
    double min = 0.0;
    double max = 0.0;
    bool redraw = false;
};

struct DrawPlotStruct {
    int lineWidth = 1;
    ColorRef lineColour = 0;
    int circleRadius = 0;
    int circleWidth = 1;
    ColorRef circleColour = 0;
    GraphDC* hdc = nullptr;     // prepared for the graph (notification 5 or message 1049)
    wxDC* attribDC = nullptr;   // not read
    int reserved = 0;           // not read
    const double* x = nullptr;
    const double* y = nullptr;
    std::uint32_t count = 0;
    bool drawLines = true;
    bool drawCircles = false;
};

struct RenderStruct {
    int x = 0;                  // not read: the caller places the picture on the target
    int y = 0;
    int width = 0;              // size in the target DC's logical units
    int height = 0;
    RenderTypes renderType = renderPrinter;
    GraphFonts fonts;
    AxisProps axisProps;
    wxDC* attribDC = nullptr;   // its text metrics drive the layout (null: the target)
};

struct PLOTIX_MOUSE {
    NotifyHeader hdr;
    std::intptr_t point = 0;    // x in the low, y in the high signed 16 bits (client coordinates)
    std::uintptr_t keys = 0;    // MK_* flags
    int graph = -1;
};

struct PLOTIX_PAINT {
    NotifyHeader hdr;
    GraphDC* hdc = nullptr;
    wxDC* attribDC = nullptr;
    int graph = -1;
    RenderTypes renderType = renderScreen;
    Rect graphRect;
    Rect areaRect;
    const AxisProps* axisProps = nullptr;
    int* exponent = nullptr;
};

class PlotixWindow;
using PlotixHandle = const PlotixWindow*;

class PlotixWindow : public platform::ui::MessageWindow {
public:
    PlotixWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
    ~PlotixWindow() override;

    std::intptr_t SendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;

    // Typed methods, one per message (results as SendMessage answers them).
    bool SetGradProps(const AxisProps* props, bool redraw);
    bool GetGradProps(AxisProps* props) const;
    bool SetGraphFonts(const GraphFonts* fonts, bool redraw);
    bool GetGraphFonts(GraphFonts* fonts) const;
    bool SetNumGraphs(unsigned graphs, unsigned depth);
    std::uint32_t GetNumGraphs() const;
    bool SetAxisProps(long axis, const AxisPropsStruct* props);
    bool GetAxisProps(long axis, AxisPropsStruct* props) const;
    bool SetAxisDisplayRange(long axis, const AxisDisplayRangeStruct* range);
    bool GetAxisDisplayRange(long axis, AxisDisplayRangeStruct* range) const;
    bool SetGraphBounds(bool inPixels, const Rect* margins);
    bool GetGraphBounds(bool* inPixels, Rect* margins) const;
    bool GetGraphR(long graph, Rect* rect) const;
    PlotixHandle GetFastAccess() const { return this; }
    bool DrawPlot(long graph, const DrawPlotStruct* plot);
    bool InitDrawDC(long graph, GraphDC* dc) const;
    bool RenderGraph(wxDC* target, const RenderStruct* render);
    bool ShowScrollBars(bool show, int bar);
    bool InvalidateGraph(bool now, const Rect* rect);
    void SetControlFont(const wxFont& font, bool redraw);
    const wxFont& GetControlFont() const { return fonts_.labelFont; }
    // Copies the whole picture into `dc` (re-rendering first when dirty).
    bool PrintClient(wxDC* dc);

    // Renders the whole picture into `dc` as the screen painting does.
    void RenderInto(wxDC& dc);

    const GraphModel& Model() const { return model_; }
    bool IsDirty() const { return dirty_; }
    bool BandShown() const { return bandActive_; }
    Rect BandRect() const { return band_; }
    bool LeftTracked() const { return leftTracked_; }
    bool RightTracked() const { return rightTracked_; }
    platform::ui::ScrollRequest LastScrollRequest() const { return lastScroll_; }

    // Scroll handling with the request of a scroll message.
    void Scroll(int orient, int request, int thumb);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);

    void LeftDown(int x, int y, unsigned keys);
    void LeftUp(int x, int y, unsigned keys);
    void RightDown(int x, int y, unsigned keys);
    void RightUp(int x, int y, unsigned keys);
    void Move(int x, int y, unsigned keys);
    void EndCapture();
    void StartCapture();

    // Lays the graph out in the window (measure: the DC that measures text,
    // the window's own when null).
    void LayoutGraph(wxDC* measure);
    void Rescale();
    void UpdateScrollBars();
    void Redraw();
    void AfterViewChange();
    std::intptr_t NotifyMouse(unsigned code, int x, int y, unsigned keys, int graph);
    std::intptr_t NotifyBare(unsigned code);

    void Paint(GraphDC& dc, RenderTypes type);
    void PaintGraph(GraphDC& dc, int g, RenderTypes type);
    void PaintTicks(GraphDC& dc, int g, bool xAxis, int n);
    std::intptr_t NotifyPaint(unsigned code, GraphDC& dc, int graph, RenderTypes type, const Rect& graphRect,
                              const Rect& areaRect, int* exponent);

    GraphModel model_;
    AxisProps ownProps_;
    AxisProps props_;
    GraphFonts fonts_;
    platform::ui::TextMetrics metrics_;
    platform::ui::OffscreenBitmap bitmap_;
    bool dirty_ = true;
    bool bitmapNew_ = false;
    wxCursor zoomCursor_;
    bool bandActive_ = false;
    wxPoint anchor_;
    Rect band_;
    int trackedGraph_ = -1;
    bool leftTracked_ = false;
    bool rightTracked_ = false;
    bool showHorz_ = true;
    bool showVert_ = true;
    platform::ui::ScrollRequest lastScroll_ = platform::ui::SB_ENDSCROLL;
    std::vector<wxPoint> points_;      // distinct pixels of a polyline, kept between calls
    std::vector<wxPoint> linePoints_;  // the same with pixel columns compressed
};

// Reduces each run of points in one pixel column to its first, lowest,
// highest and last point (the same pixels drawn as a polyline).
void CompressColumns(const std::vector<wxPoint>& in, std::vector<wxPoint>& out);

// Registers and unregisters the window class "KOLMCLASS_PLOTIX".
bool RegisterPlotix();
bool UnregisterPlotix();

// Coordinate transforms without messages (handle from message 1047; values
// in the axis's units: decimal logarithms on a logarithmic axis). A null
// handle or a graph index outside the graphs answers 0.
int GetX(PlotixHandle handle, unsigned graph, double x);
int GetY(PlotixHandle handle, unsigned graph, double y);
double GetXData(PlotixHandle handle, unsigned graph, int px);
double GetYData(PlotixHandle handle, unsigned graph, int py);
double GetXMin(PlotixHandle handle, unsigned graph);
double GetXMax(PlotixHandle handle, unsigned graph);
double GetYMin(PlotixHandle handle, unsigned graph);
double GetYMax(PlotixHandle handle, unsigned graph);

}  // namespace plotix
