/*
 * Shows a spectrum as an interactive graph and runs the commands that change or analyse it. A host
 * window passes the graph control's notifications to the view, which draws through its layers
 * object and stores the zoomed range in the spectrum. Changes to the data go out through the
 * document as hints, and OnUpdate turns hints into new ranges, titles or redraws. Long analyses
 * run one at a time: RunThread starts the worker, a one-shot timer polls it, and OnTimer reports
 * the end. Settings, messages and completion go through a replaceable context object.
 */
#include "velrixeds/ui/edsview.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/docmdi.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "kolmmfc/modutil.h"
#include "kolmmfc/rtf.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "velrix/scienceui/graphprops.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/processing.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsprint.h"
#include "velrixeds/ui/elementchooser.h"
#include "velrixeds/ui/fitcommands.h"

namespace velrixeds {

using platform::ui::GraphDC;
using platform::ui::Rect;
using ui::CountDivisor;
using ui::CountToAxis;
using ui::LogFloor;
using ui::GraphLayerSettings;
using ui::GraphScene;

namespace {

velrix::VelrixApp* SuiteApp() { return dynamic_cast<velrix::VelrixApp*>(wxTheApp); }

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// The slot is made at first use, so it does not depend on the order in which static objects are
// built. It stays null until SetEDSViewContext fills it.
std::shared_ptr<EDSViewContext>& ContextSlot() {
  static std::shared_ptr<EDSViewContext> slot;
  return slot;
}

// The window the view lives in: it holds the graph control, sized to fill
// it, and hands the control's notifications to the view. During a drag the
// control's paint is taken over to draw the drag's overlays on its finished
// picture.
}  // namespace

// Host and view can end in either order: the view's destructor clears view_ through Detach, and
// the weak reference control_ turns null by itself when the control is destroyed. Handlers
// therefore test both before use.
class EDSGraphHost : public wxWindow {
public:
  EDSGraphHost(wxWindow* parent, wxWindowID id, BaseEDSView* view)
      : wxWindow(parent, id, wxDefaultPosition, parent->GetClientSize()), view_(view) {
    Bind(wxEVT_SIZE, &EDSGraphHost::OnSize, this);
    Bind(platform::ui::EVT_CONTROL_NOTIFY, &EDSGraphHost::OnNotify, this);
  }
  void AttachControl(wxWindow* control) {
    control_ = control;
    control->SetSize(GraphSize());
    // Handlers bound at run time are tried before the control's own event table, so this one sees
    // each paint first and lets the normal painting go on by skipping the event.
    control->Bind(wxEVT_PAINT, &EDSGraphHost::OnControlPaint, this);
  }
  void Detach() { view_ = nullptr; }
  // The graph fills the host, but is never smaller than its scroll bars
  // need: the pane is made before its frame is laid out, when the host has
  // no area yet, and a scrolled window smaller than its scroll bars is a
  // misuse of the toolkit's (it complains at the frame's first showing).
  // The host's size events give the graph its real size.
  wxSize GraphSize() const {
    wxSize size = GetClientSize();
    // Raises each side on its own: 0 by 0 becomes 100 by 100, and 640 by 50 becomes 640 by 100.
    size.IncTo(wxSize(100, 100));
    return size;
  }

private:
  void OnSize(wxSizeEvent& event) {
    // Size events can arrive before AttachControl, when there is no control to resize yet.
    if (control_) control_->SetSize(GraphSize());
    event.Skip();
  }
  void OnNotify(platform::ui::ControlNotifyEvent& event) {
    if (!view_) {
      event.Skip();
      return;
    }
    event.SetReply(view_->HandleNotify(event));
  }
  void OnControlPaint(wxPaintEvent& event) {
    auto* control = dynamic_cast<plotix::PlotixWindow*>(control_.get());
    // A negative tracking position means that no line is shown; without a line or a drag the
    // control paints itself.
    if (!view_ || !control || !view_->IsDragging() || view_->TrackingLineX() < 0) {
      event.Skip();
      return;
    }
    wxPaintDC dc(control);
    // The finished picture goes down first, since it would cover overlays drawn before it. A step
    // of the drag thus needs no new drawing of the graph.
    control->PrintClient(&dc);
    view_->PaintOverlay(dc);
  }

  BaseEDSView* view_;
  wxWeakRef<wxWindow> control_;
};

// --- Strings -----------------------------------------------------------------

const platform::ResourceTable& EDSViewResources() {
  static const platform::ResourceTable table("velrixeds.edsview", {
                                                                      {kIdsEnergyAxis, "Energy (keV)"},
                                                                      {kIdsCountsAxis, "Counts"},
                                                                      {kIdsChannelsAxis, "Channels"},
                                                                      {kIdsThreadStart, "Unable to begin fitting thread"},
                                                                      {kIdsBlankStatus, " "},
                                                                      {kIdsCpsAxis, "Count Rate (cps)"},
                                                                      {kIdsAnalysisFailed, "Analysis failed"},
                                                                  });
  return table;
}

std::string EDSViewString(int id) { return platform::ResourceChain::LoadModString(&EDSViewResources(), id); }

// --- Context -----------------------------------------------------------------

velrix::DisplayProps EDSViewContext::GetDisplayProps(bool print, int ppiY) const {
  // On the screen the running application's settings win and ppiY is ignored. Printing, or a
  // program without that application, loads them for ppiY in both directions.
  if (!print)
    if (velrix::VelrixApp* app = SuiteApp()) return app->GetSysProps(true);
  velrix::DisplayProps props;
  props.Load(velrix::DeviceResolution{ppiY, ppiY}, print ? velrix::RenderPrint : velrix::RenderScreen);
  return props;
}

void EDSViewContext::StatusText(const wxString& text) {
  if (velrix::VelrixApp* app = SuiteApp()) app->StatusText(text);
}

// Only a message without a choice can be answered this way, and then wxOK comes back with no box
// shown. With Yes/No or Cancel in the style the user has to decide, so the box appears.
int EDSViewContext::ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  // A message serving another program's request is its answer.
  if (!(style & (wxYES_NO | wxCANCEL)) && ClientRequest::Answer(text.utf8_string())) return wxOK;
  return wxMessageBox(text, caption, style, parent);
}

void EDSViewContext::RunIdle() {
  if (wxTheApp) wxTheApp->ProcessIdle();
}

// Works from the inside out: the result is reported to the modules first, then the frame is
// closed, then the application is left. A null status is passed on as null, which keeps "no text"
// apart from an empty text.
void EDSViewContext::SetComplete(bool exitApp, bool closeFrame, const wxString* status, BaseEDSView* view) {
  velrix::VelrixApp* app = SuiteApp();
  if (app) {
    const std::string text = status ? status->utf8_string() : std::string();
    app->Modules().SetModuleComplete(status ? text.c_str() : nullptr);
  }
  if (closeFrame && view && view->GetPaneWindow()) {
    for (wxWindow* w = view->GetPaneWindow(); w; w = w->GetParent())
      if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) {
        // Close(true) tells the frame's handlers that they cannot veto. The walk ends here because
        // the windows it follows may be going away.
        child->Close(true);
        break;
      }
  }
  if (exitApp)
    if (auto* my = dynamic_cast<MyApp*>(wxTheApp)) my->ExitApp();
}

void EDSViewContext::ShowHelp(const wxString& topic) { RunHelp(topic); }

// Passing null brings back the built-in fallback context. References from GetEDSViewContext should
// not be kept across this call, as the old context may be freed by it.
void SetEDSViewContext(std::shared_ptr<EDSViewContext> context) { ContextSlot() = std::move(context); }

EDSViewContext& GetEDSViewContext() {
  static EDSViewContext fallback;
  return ContextSlot() ? *ContextSlot() : fallback;
}

// --- View --------------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(BaseEDSView, MyPaneView);

// The range entries include every number between their two ends, so ID_MARK_AREA has to lie
// between the overlap and peaks commands, and ToWxId has to keep that order.
wxBEGIN_EVENT_TABLE(BaseEDSView, MyPaneView)
  EVT_MENU(velrix::ToWxId(ID_REMOVE_BACKGROUND), BaseEDSView::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_BAYES_DECONVOLUTION), BaseEDSView::OnMenu)
  EVT_MENU_RANGE(velrix::ToWxId(ID_MARK_OVERLAP), velrix::ToWxId(ID_MARK_PEAKS), BaseEDSView::OnMenu)
  EVT_MENU_RANGE(velrix::ToWxId(ID_STOP_ANALYSIS), velrix::ToWxId(ID_LOCATE_PEAKS), BaseEDSView::OnMenu)
  EVT_UPDATE_UI_RANGE(velrix::ToWxId(ID_STOP_ANALYSIS), velrix::ToWxId(ID_LOCATE_PEAKS), BaseEDSView::OnMenuUpdate)
  EVT_MENU(wxID_HELP, BaseEDSView::OnMenu)
  EVT_MENU(wxID_COPY, BaseEDSView::OnEditCopy)
  EVT_UPDATE_UI(wxID_COPY, BaseEDSView::OnUpdateEditCopy)
  EVT_MENU(wxID_PRINT, BaseEDSView::OnMenu)
  EVT_MENU(wxID_PREVIEW, BaseEDSView::OnMenu)
  EVT_UPDATE_UI(wxID_PRINT, BaseEDSView::OnMenuUpdate)
  EVT_UPDATE_UI(wxID_PREVIEW, BaseEDSView::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_REMOVE_BACKGROUND), BaseEDSView::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_BAYES_DECONVOLUTION), BaseEDSView::OnMenuUpdate)
  EVT_UPDATE_UI_RANGE(velrix::ToWxId(ID_MARK_OVERLAP), velrix::ToWxId(ID_MARK_PEAKS), BaseEDSView::OnMenuUpdate)
wxEND_EVENT_TABLE()

BaseEDSView::BaseEDSView() {
  // The view itself is the timer's owner, so ticks arrive at the handler bound on the next line.
  timer_ = std::make_unique<wxTimer>(this, kThreadTimerId);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { OnTimer(e.GetId()); });
}

BaseEDSView::~BaseEDSView() {
  // Stopped first, so that no tick can reach a view that is half taken down.
  if (timer_) timer_->Stop();
  if (command_) {
    // The run started, so the document holds this view class locked until
    // the run's completion is handled; with the view gone nobody would poll
    // again, so the worker is stopped here and the lock given back.
    command_->AbortAndJoin();
    // Freed only after the join, because until then the worker still runs on this object.
    command_.reset();
    if (auto* doc = dynamic_cast<MyDoc*>(GetDocument())) doc->SetLockView(GetClassInfo(), false);
  }
  if (wxWindow* host = GetPaneWindow())
    if (auto* h = dynamic_cast<EDSGraphHost*>(host)) h->Detach();
}

EDSDoc* BaseEDSView::GetEDSDoc() const { return dynamic_cast<EDSDoc*>(GetDocument()); }

// Gives the first graph view in the document's list, or null if there is none.
BaseEDSView* GetEDSView(wxDocument& doc) {
  for (wxView* view : doc.GetViewsVector())
    if (auto* graph = dynamic_cast<BaseEDSView*>(view)) return graph;
  return nullptr;
}

// The host comes first because the control needs it as parent; if the control fails, the host is
// destroyed and null returned. Labels, fonts and margins follow only once the control exists,
// since they are set on it.
wxWindow* BaseEDSView::CreatePaneWindow(wxWindow* parent, wxWindowID id) {
  auto* host = new EDSGraphHost(parent, id, this);
  if (!graph_.Create(wxHSCROLL | wxVSCROLL, wxRect(host->GraphSize()), host, 1)) {
    host->Destroy();
    return nullptr;
  }
  host->AttachControl(graph_.GetWindow());
  graph_.SetNumGraphs(1, 5);
  layers_.SetGraph(graph_.GetControl());
  AssignLabels();
  AssignParams(GetEDSViewContext().GetDisplayProps(false, 96));
  // In tenths of the label font's character width (left, right) and height
  // (top, bottom), so that the graduation numbers and the axis titles below
  // and beside the plot have room in any font.
  const Rect margins{90, 15, 10, 20};
  graph_.SetGraphBounds(false, &margins);
  return host;
}

// Neither call asks for a redraw; the ranges and the title are only made ready for the next paint.
void BaseEDSView::OnInitialUpdate() {
  SetGraphRanges(false);
  AssignProps(false);
}

// --- Drawing -------------------------------------------------------------------

const GraphLayerSettings& BaseEDSView::LayerSettings(plotix::RenderTypes type) {
  // The settings are gathered once and reused until the render type changes or AssignParams marks
  // them stale. The reference returned is to a member, so a later call for another type overwrites
  // what it shows.
  if (!settingsValid_ || settingsType_ != type) {
    EDSViewContext& c = GetEDSViewContext();
    // The screen uses 96 throughout. For other targets the device's resolution counts but never
    // less than 96: 600 stays 600, while 0 or 72 becomes 96.
    const int ppi = type == plotix::renderScreen ? 96 : std::max(settingsPpi_, 96);
    settings_.display = c.GetDisplayProps(type != plotix::renderScreen, ppi);
    settings_.elementSet = c.GetElementSetSettings();
    settings_.markedPks = c.GetMarkedPkSettings();
    settings_.fittedPks = c.GetFittedPksSettings();
    settings_.overlap = c.GetOverlapSettings();
    settings_.ppiY = ppi;
    settingsType_ = type;
    settingsValid_ = true;
  }
  return settings_;
}

// The scene points to the live spectrum and graph properties, and its element lookup calls back
// into this view, so it is built anew for each drawing and not kept.
GraphScene BaseEDSView::MakeScene() {
  GraphScene scene;
  scene.spectrum = GetEDS();
  scene.props = &GetGraphProps();
  if (EDSDoc* doc = GetEDSDoc(); doc && doc->HasOverlapEnergy()) scene.overlapKeV = doc->GetOverlapEnergy();
  scene.findEl = [this](const std::string& symbol) { return FindEl(symbol.c_str()); };
  scene.title = graphTitle_;
  return scene;
}

void BaseEDSView::DrawGraph(GraphDC& dc, const Rect& plotArea, const plotix::AxisProps&, plotix::RenderTypes type) {
  GraphScene scene = MakeScene();
  Spectrum* s = scene.spectrum;
  if (s && mouseDC_ && dragMarksArea_ && trackX_ >= 0) {
    // While an area is dragged its columns are the drag's overlay; the fill
    // record's line belongs to the previous area until the release.
    const FillFitStruct kept = s->fillFit;
    // Equal first and last channels mean "no area", the same test HasFillArea makes, so the old
    // area is not drawn under the drag.
    s->fillFit.lastChannel = s->fillFit.firstChannel;
    try {
      layers_.DrawGraph(dc, plotArea, type, scene, LayerSettings(type));
    } catch (...) {
      // HandleNotify swallows exceptions from drawing, so without this step the spectrum would
      // silently lose its fill area.
      s->fillFit = kept;
      throw;
    }
    s->fillFit = kept;
    return;
  }
  layers_.DrawGraph(dc, plotArea, type, scene, LayerSettings(type));
}

int BaseEDSView::FindEl(const char*) { return -1; }

void BaseEDSView::AssignLabels() {
  Spectrum* s = GetEDS();
  const bool channels = s && s->xChannels;
  // A rate needs a live time to divide by. With a live time of zero the axis keeps the title for
  // counts even if the rate display is switched on.
  const bool cps = s && s->showCPS && s->liveTime != 0.0;
  axisTitle0_ = Wx(EDSViewString(channels ? kIdsChannelsAxis : kIdsEnergyAxis));
  axisTitle1_ = Wx(EDSViewString(cps ? kIdsCpsAxis : kIdsCountsAxis));
  for (int axis = 0; axis < 2; ++axis) {
    // The local string has to live until SetAxisProps returns, because props holds only a pointer
    // into it. The mask limits the change to the axis name.
    std::string name = (axis == 0 ? axisTitle0_ : axisTitle1_).utf8_string();
    plotix::AxisPropsStruct props;
    props.mask = plotix::PLOTIX_AXIS_NAME;
    props.name = name.data();
    graph_.SetAxisProps(static_cast<unsigned>(axis), &props);
  }
}

void BaseEDSView::AssignParams(const velrix::DisplayProps& props) {
  axisProps_ = plotix::AxisProps::Defaults();
  velrix::GetAxisProps(props, axisProps_);
  plotix::GraphFonts fonts;
  velrix::GetGraphFonts(props, fonts);
  graph_.SetGradProps(&axisProps_, false);
  graph_.SetGraphFonts(&fonts, false);
  // Makes LayerSettings gather its values again, or the layers would go on drawing with the old
  // fonts and colours.
  settingsValid_ = false;
}

void BaseEDSView::AssignProps(bool redraw) {
  // Cleared before the test, so a view without a spectrum does not keep the title of an earlier
  // one.
  graphTitle_.clear();
  if (Spectrum* s = GetEDS()) ConvertToMyRich(s->sample.description, graphTitle_);
  if (redraw) RedrawGraph(nullptr, false);
}

void BaseEDSView::SetGraphRanges(bool redraw) {
  // Done before the spectrum is tested, so that an empty view still gets axis titles.
  AssignLabels();
  Spectrum* s = GetEDS();
  if (!s) return;
  layers_.SetGraphRanges(s, redraw);
}

void BaseEDSView::RedrawGraph(const Rect* area, bool now) { graph_.Invalidate(area, now); }

// Outside a drag the graph is rendered afresh. During one the kept picture is used, with a fresh
// rendering as the fallback when the control has none.
void BaseEDSView::Render(wxDC& dc) {
  plotix::PlotixWindow* control = GetControl();
  if (!control) return;
  if (mouseDC_ && trackX_ >= 0) {
    // As the paint pass shows it: the kept picture and the drag's overlays.
    if (!control->PrintClient(&dc)) control->RenderInto(dc);
    PaintOverlay(dc);
    return;
  }
  control->RenderInto(dc);
}

Rect BaseEDSView::PlotArea() const { return graph_.GetGraphR(0); }

// The dragged area is drawn first and the tracking line last, so the line stays visible on top of
// it. Equal start and end positions mean that no area has been dragged yet.
void BaseEDSView::PaintOverlay(wxDC& dc) {
  plotix::PlotixWindow* control = GetControl();
  Spectrum* s = GetEDS();
  if (!control) return;
  const Rect plot = PlotArea();
  if (dragMarksArea_ && s && fillStartX_ != fillEndX_) {
    GraphDC gdc(dc);
    control->InitDrawDC(0, &gdc);
    // The inverted fill (brush = background XOR red) shows pure red on the
    // graph background; drawn solid, that is its colour.
    layers_.FillSpectrum(gdc, *s, plot.Width(), fillStartX_, fillEndX_, false, wxColour(255, 0, 0));
  }
  if (trackX_ >= 0) {
    // Keeps the line from running over the axes and titles around the plot.
    wxDCClipper clip(dc, plot.ToWx());
    platform::ui::DrawTrackingLine(dc, wxPoint(trackX_, plot.top), wxPoint(trackX_, plot.bottom));
  }
}

void BaseEDSView::RefreshOverlay() {
  // Refresh(false) leaves the background unerased, which avoids flicker; the paint that follows
  // comes to the host's handler and draws the overlays again.
  if (wxWindow* w = graph_.GetWindow()) w->Refresh(false);
}

// --- Hints and data ------------------------------------------------------------

void BaseEDSView::OnUpdate(wxView*, wxObject* hint) {
  const ViewHint* wrapped = ViewHint::From(hint);
  const long number = wrapped ? wrapped->Hint() : 0;
  const EDSViewKey* key = EDSViewKey::From(hint);
  // A key of -1 speaks to every view and any other key to the view that carries it. A hint without
  // a key is for none, so the cases that test forThis ignore it.
  const bool forThis = key && (key->key == -1 || key->key == viewKey_);
  switch (number) {
    case kEDSHintRedraw:
      RedrawGraph(nullptr, false);
      break;
    case 2:
    case 3: {
      AssignParams(GetEDSViewContext().GetDisplayProps(false, 96));
      AssignProps(true);
      if (Spectrum* s = GetEDS()) s->ReloadElements();
      ReloadGrid();
      break;
    }
    case kEDSHintData:
      if (forThis) {
        // The ranges are set without a redraw because AssignProps asks for one right after, with
        // the new title included.
        SetGraphRanges(false);
        AssignProps(true);
      }
      break;
    case kEDSHintBackground:
    case kEDSHintMarkedPeaks:
    case kEDSHintPatterns:
      // The chooser shows the patterns of the active spectrum.
      RefreshElementChooser();
      if (forThis) RedrawGraph(nullptr, false);
      break;
    case kEDSHintProfiles:
    case kEDSHintOverlap:
      if (forThis) RedrawGraph(nullptr, false);
      break;
    default:
      break;
  }
}

void BaseEDSView::ReloadGrid() {
  EDSGraphProps& props = GetGraphProps();
  // An empty grid is left empty, so a change of settings does not load a grid that is not in use.
  if (props.grid.empty()) return;
  props.grid.clear();
  props.LoadGrid(GetEDSViewContext().GetSearchSettings());
  // The redraw hint does not lead back to ReloadGrid, so sending it from inside OnUpdate cannot
  // loop.
  if (EDSDoc* doc = GetEDSDoc())
    doc->UpdateEDSViews(kEDSHintRedraw, -1);
  else if (wxDocument* d = GetDocument())
    d->UpdateAllViews();
}

void BaseEDSView::SetData(unsigned n, const uint32_t* counts, double countTime, double liveTime, double energy,
                          double gain, double offset) {
  Spectrum* s = GetEDS();
  if (!s) return;
  // Has to be read before the new counts replace the old ones. The ranges are set again only if
  // the calibration changes or a count rises above this maximum: with 500, a count of 501 does it,
  // while 500 keeps the present zoom.
  const double oldMax = ui::GetMaxCounts(*s);
  bool exceeded = false;
  for (unsigned i = 0; counts && i < n; ++i)
    if (counts[i] > oldMax) {
      exceeded = true;
      break;
    }
  s->SetData(n, counts, countTime, liveTime);
  if (energy != s->energy || gain != s->gain || offset != s->offset) {
    s->energy = energy;
    s->gain = gain;
    s->offset = offset;
    SetGraphRanges(true);
  } else if (exceeded) {
    SetGraphRanges(true);
  }
  // The sender is left out, so this hint reaches only the other views. Record and wrapper may live
  // on the stack because UpdateAllViews calls the views before it returns.
  if (wxDocument* doc = GetDocument()) {
    EDSViewKey record(viewKey_);
    ViewHint wrapped(kEDSHintData, &record);
    doc->UpdateAllViews(this, &wrapped);
  }
}

namespace {

bool HasFillArea(const Spectrum& s) { return s.fillFit.firstChannel != s.fillFit.lastChannel; }

}  // namespace

// The fit depends on the rate and log switches, which is why ToggleAxisFlag calls this after
// flipping one of them.
bool BaseEDSView::RecomputeFill(Spectrum& s) {
  FillFitInput in{s.counts, s.Map(), s.liveTime, s.showCPS, s.logY};
  return ComputeFillFit(s.fillFit, in);
}

// One routine serves all three switches through a pointer to the flag. The channel switch concerns
// axis 0, the log and rate switches axis 1, and only that axis loses its zoom.
void BaseEDSView::ToggleAxisFlag(bool Spectrum::*flag) {
  Spectrum* s = GetEDS();
  if (!s) return;
  s->*flag = !(s->*flag);
  const bool energyAxis = flag == &Spectrum::xChannels;
  plotix::AxisPropsStruct zoom;
  zoom.mask = plotix::PLOTIX_AXIS_ZOOM;
  zoom.fullView = true;
  graph_.SetAxisProps(energyAxis ? 0 : 1, &zoom);
  // The stored range of that axis was on the other scale: the full range now.
  const ui::GraphRanges r = ui::ComputeGraphRanges(*s);
  if (energyAxis) {
    // Slots 0 and 1 hold the horizontal range times 1000, slots 2 and 3 the vertical one, as
    // logarithms when the log scale is on. Limits of 1 and 1000 are stored as 0 and 3 on the log
    // scale and unchanged on the linear one.
    s->displayRange[0] = r.xMin * 1000.0;
    s->displayRange[1] = r.xMax * 1000.0;
  } else {
    s->displayRange[2] = s->logY ? std::log10(r.yMin) : r.yMin;
    s->displayRange[3] = s->logY ? std::log10(r.yMax) : r.yMax;
  }
  if (HasFillArea(*s)) RecomputeFill(*s);
  // Views that take this hint also get their new axis titles, since SetGraphRanges calls
  // AssignLabels.
  if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintData, viewKey_);
}

void BaseEDSView::ToggleLogY() { ToggleAxisFlag(&Spectrum::logY); }
void BaseEDSView::ToggleCPS() { ToggleAxisFlag(&Spectrum::showCPS); }
void BaseEDSView::ToggleBins() { ToggleAxisFlag(&Spectrum::xChannels); }

void BaseEDSView::OnNewGraphDisplayRange() {
  // Reached when the control reports a new range, so the zoom is kept with the spectrum and not
  // just in the window.
  if (Spectrum* s = GetEDS()) layers_.StoreDisplayRange(*s);
}

// --- Commands ------------------------------------------------------------------

bool BaseEDSView::IsCommandEnabled(int command) const {
  // GetEDS is not const, hence the cast; the spectrum is only read here.
  Spectrum* s = const_cast<BaseEDSView*>(this)->GetEDS();
  switch (command) {
    case ID_REMOVE_BACKGROUND:
      // The background is taken off count by count, so it must have exactly one entry for each
      // count.
      return s && s->HasBck() && s->bck.size() == s->counts.size();
    case ID_BAYES_DECONVOLUTION:
      return s != nullptr;
    case ID_STOP_ANALYSIS:
      return IsThreadRunning();
    case ID_LOCATE_PEAKS:
      // Needs at least three points and no running analysis, as the search changes the spectrum.
      return s && s->GetNPts() >= 3 && !IsThreadRunning();
    case ID_MARK_OVERLAP:
    case ID_MARK_AREA:
    case ID_MARK_PEAKS:
    case ID_VIEW_HELP:
      return true;
    case ID_VIEW_PRINT:
    case ID_VIEW_PRINT_DIRECT:
    case ID_VIEW_PRINT_PREVIEW:
      return s != nullptr;
    default:
      return false;
  }
}

bool BaseEDSView::IsCommandChecked(int command) const {
  switch (command) {
    // Overlap and area marking share shiftKeyMode_, with values 0 and 1, so checking one unchecks
    // the other. Peak marking has its own mode variable and does not affect them.
    case ID_MARK_OVERLAP: return shiftKeyMode_ == 0;
    case ID_MARK_AREA: return shiftKeyMode_ == 1;
    case ID_MARK_PEAKS: return controlKeyMode_ == 0;
    default: return false;
  }
}

// True means that the command was taken, not that it achieved anything; only printing passes on
// its own result. False, for a disabled or unknown command, makes OnMenu hand the event on.
bool BaseEDSView::RunCommand(int command) {
  if (!IsCommandEnabled(command)) return false;
  switch (command) {
    case ID_REMOVE_BACKGROUND: RemoveBackground(); return true;
    case ID_BAYES_DECONVOLUTION: BayesDeconvolution(); return true;
    case ID_STOP_ANALYSIS: OnStopanalysis(); return true;
    case ID_LOCATE_PEAKS: LocatePeaks(); return true;
    case ID_MARK_OVERLAP: shiftKeyMode_ = 0; return true;
    case ID_MARK_AREA: shiftKeyMode_ = 1; return true;
    case ID_MARK_PEAKS: controlKeyMode_ = 0; return true;
    case ID_VIEW_HELP: GetEDSViewContext().ShowHelp("Spectrum_Graph.htm"); return true;
    case ID_VIEW_PRINT:
    case ID_VIEW_PRINT_DIRECT:
    case ID_VIEW_PRINT_PREVIEW: {
      // The dialogs' parent is the view's frame, or the main window if the view has none.
      auto* frame = dynamic_cast<wxWindow*>(GetFrame());
      return PrintEDSView(*this, command, frame ? frame : GetEDSDocContext().MainWindow());
    }
    default: return false;
  }
}

namespace {
// Help, print and preview arrive under the toolkit's stock numbers and are mapped by hand; other
// numbers are converted back by FromWxId.
int ViewCommandOf(int wxId) {
  switch (wxId) {
    case wxID_HELP: return ID_VIEW_HELP;
    case wxID_PRINT: return ID_VIEW_PRINT;
    case wxID_PREVIEW: return ID_VIEW_PRINT_PREVIEW;
    default: return velrix::FromWxId(wxId);
  }
}
}  // namespace

void BaseEDSView::OnMenu(wxCommandEvent& event) {
  const int command = ViewCommandOf(event.GetId());
  if (!RunCommand(command)) event.Skip();
}

void BaseEDSView::OnMenuUpdate(wxUpdateUIEvent& event) {
  const int command = ViewCommandOf(event.GetId());
  event.Enable(IsCommandEnabled(command));
  // Only the marking commands carry a check mark. Their menu items have to be check items for it
  // to show, which MakeCheckItems in the template sees to.
  if (command >= ID_MARK_OVERLAP && command <= ID_MARK_PEAKS) event.Check(IsCommandChecked(command));
}

void BaseEDSView::RemoveBackground() {
  Spectrum* s = GetEDS();
  if (!s || s->bck.size() != s->counts.size() || s->counts.empty()) return;
  for (unsigned i = 0; i < s->counts.size(); ++i) {
    // With a background of 45.4, a count of 120 gives 74.6 and is stored as 75. A count of 40
    // gives a negative result and is stored as 1, so no count ends up below 1.
    const int v = RoundHalfAway(static_cast<double>(s->counts[i]) - s->GetBck(s->GetEnergy(i)));
    s->counts[i] = v > 0 ? static_cast<uint32_t>(v) : 1u;
  }
  // The background is now in the counts: kept, a second removal would
  // take it away again.
  s->bck.clear();
  SetGraphRanges(true);
  if (wxDocument* doc = GetDocument()) {
    // The counts changed: the document has to be saved to keep them.
    doc->Modify(true);
    EDSViewKey record(viewKey_);
    ViewHint wrapped(kEDSHintData, &record);
    doc->UpdateAllViews(this, &wrapped);
  }
}

// Edit Copy while the graph is the active pane (the result panes copy
// their own tables).
void BaseEDSView::OnEditCopy(wxCommandEvent&) {
  EDSDoc* doc = GetEDSDoc();
  if (doc && !doc->CopyToClipboard())
    DisplayMessage("The spectrum could not be put on the clipboard: the clipboard cannot be opened.",
                   wxOK | wxICON_ERROR);
}

void BaseEDSView::OnUpdateEditCopy(wxUpdateUIEvent& event) { event.Enable(GetEDSDoc() != nullptr); }

// The key -1 and the null sender together reach every view, this one included, which redraws
// through OnUpdate. If the search reports failure, the document is not marked as changed.
void BaseEDSView::LocatePeaks() {
  Spectrum* s = GetEDS();
  if (!s || !s->LocatePeaks()) return;
  if (wxDocument* doc = GetDocument()) {
    doc->Modify(true);
    EDSViewKey every(-1);
    ViewHint wrapped(kEDSHintMarkedPeaks, &every);
    doc->UpdateAllViews(nullptr, &wrapped);
  }
}

// Adds the result as a new overlay and leaves the counts themselves alone. Returns the overlay's
// index, or -1 without a spectrum.
int BaseEDSView::BayesDeconvolution() {
  Spectrum* s = GetEDS();
  if (!s) return -1;
  SimpleSpectrum overlay;
  overlay.AssignSpectrum("Bayes Iteration 0", *s);
  // A background whose length differs from the counts is passed as empty. The span only points
  // into the spectrum, so the background must not change during the call.
  const std::span<const uint32_t> bck =
      s->bck.size() == s->counts.size() ? std::span<const uint32_t>(s->bck) : std::span<const uint32_t>();
  overlay.counts = velrixeds::BayesDeconvolution(s->counts, bck, s->GetBinMin(), s->gain);
  s->overlays.push_back(std::move(overlay));
  const int index = static_cast<int>(s->overlays.size()) - 1;
  if (EDSDoc* doc = GetEDSDoc()) {
    doc->Modify(true);
    doc->UpdateEDSViews(kEDSHintData, viewKey_);
    // The frame found from the main window is tried first and the view's own frame only after it,
    // so one menu at most is rebuilt.
    if (EDSChildFrame* frame = EDSChildFrame::GetEDSChildFrame(GetEDSDocContext().MainWindow()))
      frame->RebuildCloseOverlayMenu();
    else if (auto* own = dynamic_cast<EDSChildFrame*>(GetFrame()))
      own->RebuildCloseOverlayMenu();
  }
  return index;
}

// Looks upward from the pane for the enclosing spectrum frame; a view placed in any other window
// gets null.
wxView* BaseEDSView::ShowModuleView(wxClassInfo* viewClass, bool asColumn) {
  for (wxWindow* w = GetPaneWindow(); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<EDSChildFrame*>(w)) return frame->ShowView(viewClass, asColumn);
  return nullptr;
}

// --- Threads -------------------------------------------------------------------

int BaseEDSView::DisplayMessage(const wxString& text, long style) {
  wxString caption;
  wxWindow* w = GetPaneWindow();
  // Looks at no more than four windows, starting with the pane; if no child frame is among them,
  // the caption stays empty.
  for (int i = 0; w && i < 4; ++i, w = w->GetParent())
    if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) {
      caption = child->GetTitle();
      break;
    }
  return GetEDSViewContext().ShowMessage(text, caption, style, GetPaneWindow());
}

// SetComplete may close the frame this view lives in or end the program, so it comes last and
// callers should not touch the view afterwards.
void BaseEDSView::Complete(bool exitApp, bool closeFrame, const wxString* status) {
  EDSViewContext& c = GetEDSViewContext();
  c.RunIdle();
  c.SetComplete(exitApp, closeFrame, status, this);
}

bool BaseEDSView::RunThread(velrix::BaseThreadedCommand* command, bool showMessages) {
  if (!command) return false;
  // Ownership is taken at once, so the command is freed on every path that does not start it.
  // After a false result the caller must not use its pointer.
  velrix::ThreadedCommandPtr owned(command);
  // Remembered because a refusal has two kinds: another analysis is already running, or this one
  // could not start.
  const bool wasRunning = command_ != nullptr;
  if (!wasRunning && GetDocument()) {
    command->SetPoster(velrix::UiThreadPoster());
    if (velrix::RunThread(*command, *GetDocument(), *this)) {
      // Moved only after a successful start; on failure the flags read further down still need the
      // command in owned.
      command_ = std::move(owned);
      showMessages_ = showMessages;
      timer_->StartOnce(kThreadPollMs);
      return true;
    }
  }
  const wxString text = Wx(EDSViewString(kIdsThreadStart));
  if (showMessages) DisplayMessage(text, wxOK);
  // Not done while another analysis runs, since completing here could close the frame or end the
  // program under it.
  if (!wasRunning) Complete(command->exitWhenComplete, command->closeWhenComplete, &text);
  return false;
}

bool BaseEDSView::IsPolling() const { return timer_ && timer_->IsRunning(); }

void BaseEDSView::OnTimer(int id) {
  if (id != kThreadTimerId) return;
  timer_->Stop();
  if (!command_ || !GetDocument()) return;
  // False means that the worker has not finished. The timer fires once per start, so it is set
  // again here, and no tick can arrive while a result is being handled or a message box is open.
  if (!velrix::HandleTimer(*command_, *GetDocument(), *this)) {
    timer_->StartOnce(kThreadPollMs);
    return;
  }
  wxString text;
  const bool failed = command_->IsFail();
  if (failed) {
    text = Wx(EDSViewString(kIdsAnalysisFailed));
    // A profile fit says which groups of peaks, over which energies, were
    // not fitted and why.
    wxString shown = text;
    if (const auto* fit = dynamic_cast<const PkFitCommand*>(command_.get())) {
      const std::string why = fit->RunResult().Summary();
      if (!why.empty()) shown += "\n\n" + Wx(why);
    }
    if (showMessages_) DisplayMessage(shown, wxOK | wxICON_ERROR);
  }
  // Both flags are copied because the command that holds them is freed before they are used.
  const bool exitApp = command_->exitWhenComplete;
  const bool closeFrame = command_->closeWhenComplete;
  // Freed before Complete, which may close the frame: the view's destructor would otherwise take
  // the finished run for a live one, abort it and unlock the view a second time.
  command_.reset();
  Complete(exitApp, closeFrame, failed ? &text : nullptr);
}

void BaseEDSView::OnStopanalysis() {
  // This only asks the worker to stop. The command stays in place until OnTimer finds that it has
  // ended.
  if (command_) command_->SetAbort();
}

// --- Notifications -------------------------------------------------------------

std::intptr_t BaseEDSView::HandleNotify(platform::ui::ControlNotifyEvent& event) {
  const unsigned code = event.Code();
  switch (code) {
    case plotix::PLOTIX_N_DRAWGRAPH: {
      auto* paint = event.Record<plotix::PLOTIX_PAINT>();
      if (!paint || !paint->hdc) return 0;
      try {
        // Must be set before drawing, because LayerSettings reads it for output other than the
        // screen. The attribute device is preferred where there is one.
        settingsPpi_ = paint->attribDC ? paint->attribDC->GetPPI().y : paint->hdc->AttribDC().GetPPI().y;
        DrawGraph(*paint->hdc, paint->graphRect, paint->axisProps ? *paint->axisProps : axisProps_,
                  paint->renderType);
        return 1;
      } catch (...) {
        // An exception must not travel on into the toolkit's event loop, so a failed drawing ends
        // here with the reply 0.
        return 0;
      }
    }
    case plotix::PLOTIX_N_XTITLE:
    case plotix::PLOTIX_N_YTITLE:
    case plotix::PLOTIX_N_BEGINPAINT: {
      GraphScene scene = MakeScene();
      layers_.HandlePaintNotify(event, scene,
                                [this](plotix::RenderTypes type) -> const GraphLayerSettings& { return LayerSettings(type); });
      return event.HasReply() ? event.GetReply() : 0;
    }
    case plotix::PLOTIX_N_RANGE:
      OnNewGraphDisplayRange();
      return 1;
    case plotix::PLOTIX_N_LBUTTONDOWN: return LMouseDown(*event.Record<plotix::PLOTIX_MOUSE>());
    case plotix::PLOTIX_N_LBUTTONUP: return LMouseUp(*event.Record<plotix::PLOTIX_MOUSE>());
    case plotix::PLOTIX_N_RBUTTONDOWN: return RMouseDown(*event.Record<plotix::PLOTIX_MOUSE>());
    case plotix::PLOTIX_N_RBUTTONUP: return RMouseUp(*event.Record<plotix::PLOTIX_MOUSE>());
    case plotix::PLOTIX_N_TRACK: return MouseMove(*event.Record<plotix::PLOTIX_MOUSE>());
    case plotix::PLOTIX_N_MOUSEMOVE: return TrackMouseMove(*event.Record<plotix::PLOTIX_MOUSE>());
    default:
      // Unknown notifications are passed on, so other handlers can still answer them.
      event.Skip();
      return 0;
  }
}

// --- The document's graph view ---------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(EDSView, BaseEDSView);

bool EDSView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  // A view made by the document template already has its frame here. The rest serves views created
  // without one and builds the frame itself.
  if (GetFrame()) return true;
  auto* myDoc = dynamic_cast<MyDoc*>(doc);
  auto* parent = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  if (!myDoc || !parent) return false;
  auto* frame = new EDSChildFrame;
  if (!frame->Create(myDoc, this, parent, wxID_ANY, doc->GetUserReadableName())) {
    delete frame;
    return false;
  }
  frame->Show();
  return true;
}

// The pointer leads into the document, so it is valid only as long as the document lives.
Spectrum* EDSView::GetEDS() {
  EDSDoc* doc = GetEDSDoc();
  return doc ? &doc->GetSpectrum() : nullptr;
}

// The properties belong to the enclosing frame, so the views inside one frame share them. A view
// outside such a frame falls back to a single static set, so there is always something to refer
// to.
EDSGraphProps& EDSView::GetGraphProps() {
  for (wxWindow* w = GetPaneWindow(); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<EDSChildFrame*>(w)) return frame->GetGraphProps();
  static EDSGraphProps shared;
  return shared;
}

}  // namespace velrixeds
