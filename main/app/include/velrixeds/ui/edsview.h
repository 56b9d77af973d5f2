// The spectrum graph view: one Spectrum shown as an X-Y graph on the graph
// control "KOLMCLASS_PLOTIX" (energy or channel across, counts or counts per
// second, linear or logarithmic, up), the data layers drawn through
// GraphLayers. The view also marks peaks, the overlap energy and fill areas
// with the mouse, scales element patterns by dragging them, and runs one
// threaded computation at a time, polled every 250 ms.
//
// What stands in place of the Windows pieces:
//  - the view is a pane view: its window is a host panel holding the graph
//    control (wx views have no window of their own); the control's
//    notifications reach the host, which hands them to the view;
//  - XOR drawing does not exist with Cairo: the tracking line and the
//    columns filled during an area drag are drawn over the control's
//    finished picture in its paint pass (the drag "drawing context" is the
//    drag state kept between the mouse notifications);
//  - message boxes, the status bar and the end of an automated run go
//    through an EDSViewContext (below), which stands in for the program's
//    application object;
//  - there is no OLE on Linux: the OLE rendering and container
//    notifications are left out.
#pragma once

#include <wx/docview.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "kolmmfc/ui/panelframe.h"
#include "platform/resources.h"
#include "plotix/ui/cmn_plotix.h"
#include "velrix/displayprops.h"
#include "velrix/threadedcommand.h"
#include "velrixeds/identification.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/graphlayers.h"
#include "velrixeds/ui/graphpicture.h"
#include "velrixeds/ui/graphprops.h"

namespace velrixeds {

class BaseEDSView;

// --- Commands and strings ----------------------------------------------------

enum EDSViewCommand : int {
  ID_REMOVE_BACKGROUND = 3841,
  ID_BAYES_DECONVOLUTION = 3843,
  ID_MARK_OVERLAP = 3865,  // Shift marks the overlap energy
  ID_MARK_AREA = 3866,     // Shift marks a fill area
  ID_MARK_PEAKS = 3867,    // Control marks peaks
  ID_STOP_ANALYSIS = 3868, // stops the running fit or analysis
  ID_LOCATE_PEAKS = 3869,  // replaces the marked peaks by the peaks found
  ID_VIEW_HELP = 57670,
  ID_VIEW_PRINT = 57607,
  ID_VIEW_PRINT_DIRECT = 57608,
  ID_VIEW_PRINT_PREVIEW = 57609,
};

inline constexpr int kIdsEnergyAxis = 3201;     // "Energy (keV)"
inline constexpr int kIdsCountsAxis = 3202;     // "Counts"
inline constexpr int kIdsChannelsAxis = 3250;   // "Channels"
inline constexpr int kIdsThreadStart = 3281;    // "Unable to begin fitting thread"
inline constexpr int kIdsBlankStatus = 3298;    // " "
inline constexpr int kIdsCpsAxis = 3312;        // "Count Rate (cps)"
inline constexpr int kIdsAnalysisFailed = 3318; // "Analysis failed"
const platform::ResourceTable& EDSViewResources();
std::string EDSViewString(int id);

// The poll interval of a running command, and its timer.
inline constexpr int kThreadPollMs = 250;
inline constexpr int kThreadTimerId = 1;

// --- What the view takes from its application ----------------------------------

class EDSViewContext {
public:
  virtual ~EDSViewContext() = default;
  // The look of the graph on the screen (print false) or on a printer. Default:
  // the VelrixApp's display set, else the current user's stored settings.
  virtual velrix::DisplayProps GetDisplayProps(bool print, int ppiY) const;
  // The user's settings the layers and the marking read. Defaults: the
  // records' defaults.
  virtual velrix::ElementSetSettings GetElementSetSettings() const { return {}; }
  virtual MarkedPkSettings GetMarkedPkSettings() const { return {}; }
  virtual FittedPksSettings GetFittedPksSettings() const { return {}; }
  virtual OverlapSettings GetOverlapSettings() const { return {}; }
  virtual SearchSettings GetSearchSettings() const { return {}; }
  // Pane 1 of the status bar. Default: VelrixApp::StatusText.
  virtual void StatusText(const wxString& text);
  // A message box; answers the button (wxOK, wxYES, ...). Default: wxMessageBox.
  virtual int ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent);
  // The application's idle processing, once.
  virtual void RunIdle();
  // The end of an automated run: the loaded modules hear the status text
  // (null: success); with closeFrame the view's MDI child frame closes, with
  // exitApp the application ends. Default: as said, on the VelrixApp.
  virtual void SetComplete(bool exitApp, bool closeFrame, const wxString* status, BaseEDSView* view);
  // Help topics. Default: RunHelp.
  virtual void ShowHelp(const wxString& topic);
};

void SetEDSViewContext(std::shared_ptr<EDSViewContext> context);
EDSViewContext& GetEDSViewContext();

// --- The view --------------------------------------------------------------------

class BaseEDSView : public MyPaneView, public EDSKeyedView, public ui::EDSGraphPicture {
public:
  ~BaseEDSView() override;

  // What is shown (null: every operation does nothing) and the frame's
  // graph properties.
  virtual Spectrum* GetEDS() = 0;
  virtual EDSGraphProps& GetGraphProps() = 0;
  // The EDS document when the view's document is one.
  EDSDoc* GetEDSDoc() const;

  // --- Drawing -----------------------------------------------------------
  // The data layers into the control's drawing context; derived views call
  // it from their override.
  virtual void DrawGraph(platform::ui::GraphDC& dc, const platform::ui::Rect& plotArea,
                         const plotix::AxisProps& axis, plotix::RenderTypes type);
  // The index of a displayed element (selects a marked peak's label colour);
  // -1 here.
  virtual int FindEl(const char* symbol);
  // The full rebuild of what the control shows (plotted values, ranges, a
  // zoom kept from the spectrum's display range).
  void SetGraphRanges(bool redraw);
  void AssignLabels();
  void AssignParams(const velrix::DisplayProps& props);
  void AssignProps(bool redraw);
  // Invalidates the area (null: all), painting at once when now.
  void RedrawGraph(const platform::ui::Rect* area, bool now);
  // The picture as the screen shows it, overlays of a drag included.
  void Render(wxDC& dc);
  // The graph as printed (PrintGraph), for the printouts of the result
  // views.
  void RenderGraphPicture(wxDC& dc, const wxRect& rect, int ppiY) override;

  // --- Hints and data ----------------------------------------------------
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnInitialUpdate() override;
  // New data for the shown spectrum while acquiring.
  void SetData(unsigned n, const uint32_t* counts, double countTime, double liveTime, double energy, double gain,
               double offset);
  void ToggleLogY();
  void ToggleCPS();
  void ToggleBins();
  // The fill record's line and area from its end channels.
  static bool RecomputeFill(Spectrum& spectrum);
  // The control's displayed range changed (zoom): kept in the spectrum.
  void OnNewGraphDisplayRange();

  // --- Commands ----------------------------------------------------------
  // Runs a command of the view (EDSViewCommand); false when it is not one
  // or is disabled. The print commands (57607 with the print dialog, 57608
  // without, 57609 the preview) print the graph page; in menus they are
  // the stock print and preview ids (print direct has no stock id).
  bool RunCommand(int command);
  bool IsCommandEnabled(int command) const;
  bool IsCommandChecked(int command) const;
  void RemoveBackground();
  // One deconvolution step shown as a new overlay; its index, -1 when
  // nothing was done.
  int BayesDeconvolution();
  int GetShiftKeyMode() const { return shiftKeyMode_; }
  int GetControlKeyMode() const { return controlKeyMode_; }

  // --- Panes ---------------------------------------------------------------
  // When the view is in an EDSChildFrame: that frame's ShowView; else null.
  wxView* ShowModuleView(wxClassInfo* viewClass, bool asColumn);

  // --- Threads -----------------------------------------------------------
  // Starts the command; the view owns it from this call on, whatever the
  // answer.
  bool RunThread(velrix::BaseThreadedCommand* command, bool showMessages);
  // One poll of the running command (timer 1).
  void OnTimer(int id);
  // Locate Peaks: the marked peaks become the peaks found in the counts.
  void OnEditCopy(wxCommandEvent& event);
  void OnUpdateEditCopy(wxUpdateUIEvent& event);
  void LocatePeaks();
  void OnStopanalysis();
  bool IsThreadRunning() const { return command_ != nullptr; }
  bool IsThreadAbort() const { return command_ && command_->IsAbort(); }
  bool IsPolling() const;
  // A message box captioned with the enclosing MDI child frame's title.
  int DisplayMessage(const wxString& text, long style);

  // --- Key ---------------------------------------------------------------
  int GetKey() const override { return viewKey_; }
  void SetKey(int key) override { viewKey_ = key; }

  // --- Graph ---------------------------------------------------------------
  CmnPlotix& GetGraph() { return graph_; }
  plotix::PlotixWindow* GetControl() const { return graph_.GetControl(); }
  ui::GraphLayers& Layers() { return layers_; }
  const wxString& AxisTitle(int axis) const { return axis == 0 ? axisTitle0_ : axisTitle1_; }
  const std::string& GraphTitle() const { return graphTitle_; }

  // --- Mouse (the control's notification codes 9 to 14) ------------------
  // Each answers nonzero when the view takes the event.
  long LMouseDown(const plotix::PLOTIX_MOUSE& mouse);
  long LMouseUp(const plotix::PLOTIX_MOUSE& mouse);
  long RMouseDown(const plotix::PLOTIX_MOUSE& mouse);
  long RMouseUp(const plotix::PLOTIX_MOUSE& mouse);
  long MouseMove(const plotix::PLOTIX_MOUSE& mouse);
  long TrackMouseMove(const plotix::PLOTIX_MOUSE& mouse);
  // The status text a hover at the point shows (graph index as reported).
  wxString HoverText(int graph, int x, int y) const;
  bool IsDragging() const { return mouseDC_; }
  int TrackingLineX() const { return trackX_; }
  int FillEndX() const { return fillEndX_; }
  void DeleteMouseDC();
  // The graph's context menu at a point of the control (the right button
  // beside the plot).
  void ShowContextMenu(const wxPoint& p);

  // The whole notification of the control (also for tests); the reply.
  std::intptr_t HandleNotify(platform::ui::ControlNotifyEvent& event);

protected:
  BaseEDSView();
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override;

  // Hooks of the mouse marking (base behaviour documented in the source).
  virtual bool LShiftControlDown(const platform::ui::Rect& plot, const wxPoint& p);
  virtual bool LShiftControlUp(const platform::ui::Rect& plot, const wxPoint& p);
  virtual bool LShiftDown(const platform::ui::Rect& plot, const wxPoint& p);
  virtual bool LShiftUp(double energyKeV);
  virtual bool RShiftDown(const platform::ui::Rect& plot, const wxPoint& p);
  virtual bool RShiftUp(double energyKeV);

  // The layer settings for a render type, cached per drawing.
  const ui::GraphLayerSettings& LayerSettings(plotix::RenderTypes type);
  ui::GraphScene MakeScene();

private:
  friend class EDSGraphHost;
  // Pixel and energy conversions of the mouse marking (client pixels).
  platform::ui::Rect PlotArea() const;
  double EnergyAt(int x) const;
  int NearestChannelAt(int x) const;
  int ChannelPixel(int channel) const;
  bool StartDrag();
  void RefreshOverlay();
  void PaintOverlay(wxDC& dc);
  void ReloadGrid();
  void ToggleAxisFlag(bool Spectrum::*flag);
  void OnMenu(wxCommandEvent& event);
  void OnMenuUpdate(wxUpdateUIEvent& event);
  void Complete(bool exitApp, bool closeFrame, const wxString* status);

  CmnPlotix graph_;
  ui::GraphLayers layers_;
  plotix::AxisProps axisProps_;
  ui::GraphLayerSettings settings_;
  int settingsPpi_ = 0;
  bool settingsValid_ = false;
  plotix::RenderTypes settingsType_ = plotix::renderScreen;

  // Drag state ("mouse drawing context").
  bool mouseDC_ = false;
  int viewKey_ = -1;
  int trackX_ = -1;
  int dragOrigin_ = -1;
  int fillStartX_ = -1;
  int fillEndX_ = -1;
  double dragScale_ = 0.0;
  double dragRatio_ = 1.0;
  int dragPattern_ = -1;
  bool dragMarksPeaks_ = true;
  bool dragMarksOverlap_ = false;
  bool dragMarksArea_ = false;
  bool dragUnmarks_ = false;
  bool showMessages_ = true;
  int controlKeyMode_ = 0;
  int shiftKeyMode_ = 0;
  wxCursor previousCursor_;

  wxString axisTitle0_, axisTitle1_;
  std::string graphTitle_;
  velrix::ThreadedCommandPtr command_;
  std::unique_ptr<wxTimer> timer_;
  wxDECLARE_ABSTRACT_CLASS(BaseEDSView);
  wxDECLARE_EVENT_TABLE();
};

// The first view of the document that is a BaseEDSView; null when none.
BaseEDSView* GetEDSView(wxDocument& doc);

// The graph view of the EDS document.
class EDSView : public BaseEDSView {
public:
  EDSView() = default;
  // Made by the document template: the view makes its EDSChildFrame.
  bool OnCreate(wxDocument* doc, long flags) override;
  Spectrum* GetEDS() override;
  // The graph properties of the enclosing EDSChildFrame, else one shared
  // record.
  EDSGraphProps& GetGraphProps() override;

private:
  wxDECLARE_DYNAMIC_CLASS(EDSView);
};

}  // namespace velrixeds
