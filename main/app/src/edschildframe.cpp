/*
 * Runs the menu commands of a spectrum window: how the graph is drawn, which panes are open, and
 * the submenu that closes overlays. A menu click goes through RunCommand, and the matching update
 * event through GetCommandState, which reads the same state the click changes. Point and grid
 * options belong to the frame, while the axis options belong to the spectrum. Most commands need a
 * graph view, which GetGraphView looks up afresh each time because a pane change makes the views
 * anew.
 */
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/elementchooser.h"

#include <wx/app.h>
#include <wx/docmdi.h>

#include <algorithm>

#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

namespace velrixeds {

// Divides the extent by 3 * count - 3: of 900 pixels, two panes give 900 / 3 = 300 and three give
// 900 / 6 = 150. With one pane the divisor is 0, so the whole extent is returned.
int PreferredPaneSize(int extent, int count) {
  const int parts = 3 * count - 3;
  return parts > 0 ? extent / parts : extent;
}

wxIMPLEMENT_DYNAMIC_CLASS(EDSChildFrame, MyPanelChildFrame);

wxBEGIN_EVENT_TABLE(EDSChildFrame, MyPanelChildFrame)
  EVT_MENU(velrix::ToWxId(ID_JOIN_POINTS), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_PLOT_POINTS), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_LOG_Y), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_CPS_Y), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_CHANNELS_X), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_LINE_GRID), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_PANE_FITTED_PEAKS), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_PANE_OVERLAP), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_PANE_SEARCH), EDSChildFrame::OnMenu)
  EVT_MENU(velrix::ToWxId(ID_PANE_DIRECT_SEARCH), EDSChildFrame::OnMenu)
  EVT_UPDATE_UI(velrix::ToWxId(ID_JOIN_POINTS), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_PLOT_POINTS), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_LOG_Y), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_CPS_Y), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_CHANNELS_X), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_LINE_GRID), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_PANE_FITTED_PEAKS), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_PANE_OVERLAP), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_PANE_SEARCH), EDSChildFrame::OnMenuUpdate)
  EVT_UPDATE_UI(velrix::ToWxId(ID_PANE_DIRECT_SEARCH), EDSChildFrame::OnMenuUpdate)
  EVT_ACTIVATE(EDSChildFrame::OnActivate)
wxEND_EVENT_TABLE()

int EDSChildFrame::GetPreferredWidth(wxClassInfo*, const wxRect& client, int count) {
  return PreferredPaneSize(client.width, count);
}

int EDSChildFrame::GetPreferredHeight(wxClassInfo*, const wxRect& client, int count) {
  return PreferredPaneSize(client.height, count);
}

wxClassInfo* EDSChildFrame::GetMainViewClass() const { return CLASSINFO(EDSView); }

// True for an update event that a window inside the frame, or the frame itself, sends about
// itself. A pane control whose id equals a command number would otherwise be enabled or checked
// like that menu item. Updates for menu items and tools differ: their sender is no window, or has
// an id other than the event's.
bool IsPaneWindowUpdate(const wxEvent& event, const wxWindow& frame) {
  if (event.GetEventType() != wxEVT_UPDATE_UI) return false;
  const auto* window = dynamic_cast<const wxWindow*>(event.GetEventObject());
  if (!window || window->GetId() != event.GetId()) return false;
  for (const wxWindow* w = window; w; w = w->GetParent())
    if (w == &frame) return true;
  return false;
}

// This runs ahead of the event table, so OnMenuUpdate does not see the updates that are caught
// here.
bool EDSChildFrame::TryBefore(wxEvent& event) {
  // Taken as handled without setting anything: the window stays as it is.
  if (IsPaneWindowUpdate(event, *this)) return true;
  return MyPanelChildFrame::TryBefore(event);
}

// The active view wins if it is a graph; otherwise the first graph among the panes is taken. The
// result is null when there is none.
BaseEDSView* EDSChildFrame::GetGraphView() const {
  if (auto* active = dynamic_cast<BaseEDSView*>(GetView())) return active;
  for (MyPaneView* view : PaneViews())
    if (auto* graph = dynamic_cast<BaseEDSView*>(view)) return graph;
  return nullptr;
}

// These texts are looked up in the wxWidgets class registry by PaneClass, so they must match the
// registered class names exactly.
const char* EDSChildFrame::PaneViewClassName(int command) {
  switch (command) {
    case ID_PANE_FITTED_PEAKS: return "FittedPkView";
    case ID_PANE_OVERLAP: return "OverlapView";
    case ID_PANE_SEARCH: return "SearchView";
    case ID_PANE_DIRECT_SEARCH: return "DirectSearchView";
    default: return nullptr;
  }
}

bool EDSChildFrame::TogglePane(wxClassInfo* viewClass) {
  if (!viewClass) return false;
  // Every pane change makes the views anew, the graph view too; its running
  // command would go with the old view.
  if (BaseEDSView* graph = GetGraphView(); graph && graph->IsThreadRunning()) return false;
  // An open pane is closed and a missing one opened. The result true means that the toggle was
  // carried out, not that the pane is now open.
  if (FindView(GetSplitter(), viewClass))
    CloseView(viewClass);
  else
    OpenView(viewClass, false);
  return true;
}

namespace {

// Finds a pane's class by name at run time. A class that is not registered, cannot be created
// dynamically or is no pane view gives null, which disables the menu item and makes TogglePane
// refuse.
wxClassInfo* PaneClass(int command) {
  const char* name = EDSChildFrame::PaneViewClassName(command);
  if (!name) return nullptr;
  wxClassInfo* info = wxClassInfo::FindClass(name);
  return info && info->IsDynamic() && info->IsKindOf(CLASSINFO(MyPaneView)) ? info : nullptr;
}

// An EDSDoc gets the redraw hint, with -1 for no particular view key; another kind of document
// gets a plain update.
void UpdateDocViews(BaseEDSView& view) {
  if (EDSDoc* doc = view.GetEDSDoc())
    doc->UpdateEDSViews(kEDSHintRedraw, -1);
  else if (wxDocument* d = view.GetDocument())
    d->UpdateAllViews();
}

}  // namespace

// The result tells whether the command belongs to this frame, not whether it is enabled. The
// outputs may be left untouched, so the caller must set them beforehand.
bool EDSChildFrame::GetCommandState(int command, bool& enabled, bool& checked) const {
  BaseEDSView* graph = GetGraphView();
  Spectrum* s = graph ? graph->GetEDS() : nullptr;
  switch (command) {
    case ID_JOIN_POINTS:
      enabled = graph != nullptr;
      checked = graphProps_.joinPoints;
      return true;
    case ID_PLOT_POINTS:
      enabled = graph != nullptr;
      checked = graphProps_.plotPoints;
      return true;
    case ID_LINE_GRID:
      enabled = graph != nullptr;
      // The grid has no flag of its own: it counts as on when it holds anything. RunCommand
      // switches it off by clearing it and on by loading it.
      checked = !graphProps_.grid.empty();
      return true;
    case ID_LOG_Y:
    case ID_CPS_Y:
    case ID_CHANNELS_X:
      if (!graph) return true;  // the item is left as it is
      enabled = s != nullptr;
      // The axis flags are kept in the spectrum, so without one there is nothing to read and the
      // check mark keeps the caller's value.
      if (s) checked = command == ID_LOG_Y ? s->logY : command == ID_CPS_Y ? s->showCPS : s->xChannels;
      return true;
    case ID_PANE_FITTED_PEAKS:
    case ID_PANE_OVERLAP:
    case ID_PANE_SEARCH:
    case ID_PANE_DIRECT_SEARCH: {
      wxClassInfo* info = PaneClass(command);
      enabled = info && !(graph && graph->IsThreadRunning());
      checked = info && FindView(GetSplitter(), info);
      return true;
    }
    default:
      return false;
  }
}

// False means that nothing was done, and OnMenu then lets the event travel on.
bool EDSChildFrame::RunCommand(int command) {
  BaseEDSView* graph = GetGraphView();
  switch (command) {
    case ID_JOIN_POINTS:
    case ID_PLOT_POINTS:
    case ID_LINE_GRID:
      if (!graph) return false;
      if (command == ID_JOIN_POINTS) {
        graphProps_.joinPoints = !graphProps_.joinPoints;
      } else if (command == ID_PLOT_POINTS) {
        graphProps_.plotPoints = !graphProps_.plotPoints;
      } else if (!graphProps_.grid.empty()) {
        graphProps_.grid.clear();
      } else {
        graphProps_.LoadGrid(GetEDSViewContext().GetSearchSettings());
      }
      UpdateDocViews(*graph);
      return true;
    case ID_LOG_Y:
    case ID_CPS_Y:
    case ID_CHANNELS_X:
      // Unlike the point and grid options, the axis commands also need a spectrum, since that is
      // where their flags are.
      if (!graph || !graph->GetEDS()) return false;
      if (command == ID_LOG_Y)
        graph->ToggleLogY();
      else if (command == ID_CPS_Y)
        graph->ToggleCPS();
      else
        graph->ToggleBins();
      return true;
    case ID_PANE_FITTED_PEAKS:
    case ID_PANE_OVERLAP:
    case ID_PANE_SEARCH:
    case ID_PANE_DIRECT_SEARCH:
      return TogglePane(PaneClass(command));
    default:
      return false;
  }
}

void EDSChildFrame::OnMenu(wxCommandEvent& event) {
  // A command not carried out here is skipped so that other handlers can still take it.
  if (!RunCommand(velrix::FromWxId(event.GetId()))) event.Skip();
}

void EDSChildFrame::OnMenuUpdate(wxUpdateUIEvent& event) {
  bool enabled = true, checked = false;
  const int command = velrix::FromWxId(event.GetId());
  BaseEDSView* graph = GetGraphView();
  // GetCommandState returns true for these three even without a graph view, so they are sorted out
  // first. Otherwise the starting values would be applied, enabling and unchecking the item.
  const bool display = command == ID_LOG_Y || command == ID_CPS_Y || command == ID_CHANNELS_X;
  if (display && !graph) return;  // left unchanged without a graph view
  if (!GetCommandState(command, enabled, checked)) return;
  event.Enable(enabled);
  event.Check(checked);
}

void EDSChildFrame::OnActivate(wxActivateEvent& event) {
  // Skipping comes first so that the default activation handling runs in every case, also when the
  // window is being deactivated.
  event.Skip();
  if (!event.GetActive()) return;
  RebuildCloseOverlayMenu();
  // The element chooser follows the spectrum of the active window.
  RefreshElementChooser();
}

// Null when the main window is no MDI parent, or when its active child is missing or of another
// class.
EDSChildFrame* EDSChildFrame::GetEDSChildFrame(wxWindow* mainWindow) {
  auto* parent = dynamic_cast<wxMDIParentFrame*>(mainWindow);
  if (!parent) return nullptr;
  return dynamic_cast<EDSChildFrame*>(parent->GetActiveChild());
}

// Brings the Close Overlay submenu in line with the spectrum's overlays. It is expected directly
// after Open Overlay in the first menu, and is inserted, updated in place or removed as the count
// requires.
void EDSChildFrame::RebuildCloseOverlayMenu(wxMenuBar* bar) {
  BaseEDSView* graph = GetGraphView();
  if (!graph) return;
  if (!bar) bar = GetMenuBar();
  if (!bar)
    if (auto* parent = dynamic_cast<wxFrame*>(GetParent())) bar = parent->GetMenuBar();
  if (!bar || bar->GetMenuCount() == 0) return;
  wxMenu* first = bar->GetMenu(0);
  size_t openPos = 0;
  if (!first || !first->FindChildItem(velrix::ToWxId(ID_OPEN_OVERLAY), &openPos)) return;
  const size_t p = openPos + 1;
  Spectrum* s = graph->GetEDS();
  const size_t count = s ? s->overlays.size() : 0;

  wxMenu* sub = nullptr;
  // When Open Overlay is the last item, p equals the item count: there is nothing to look at, and
  // the insertion below appends.
  if (p < first->GetMenuItemCount()) {
    wxMenuItem* item = first->FindItemByPosition(p);
    // Whatever submenu stands at this position is taken for the Close Overlay one, so no other may
    // be placed right after Open Overlay.
    if (item && item->IsSubMenu()) sub = item->GetSubMenu();
    if (sub && count == 0) {
      // Destroying the item deletes its submenu too, so sub must not be used afterwards.
      first->Destroy(item);
      return;
    }
  }
  if (count == 0) return;
  if (!sub) {
    sub = new wxMenu;
    first->Insert(p, wxID_ANY, kCloseOverlayTitle, sub);
  }
  // The commands 3846 + k stop at the last number the document handles.
  const size_t shown = std::min<size_t>(count, ID_CLOSE_OVERLAY_LAST - ID_CLOSE_OVERLAY_FIRST + 1);
  for (size_t k = 0; k < shown; ++k) {
    const int id = velrix::ToWxId(ID_CLOSE_OVERLAY_FIRST + static_cast<int>(k));
    const wxString text = wxString::FromUTF8(s->overlays[k].name);
    if (k < sub->GetMenuItemCount()) {
      wxMenuItem* old = sub->FindItemByPosition(k);
      // An entry with the right id just gets the new name. With five entries and three overlays,
      // the first three are relabelled and the last two are removed by the closing loop.
      if (old->GetId() == id) {
        old->SetItemLabel(text);
      } else {
        sub->Destroy(old);
        sub->Insert(k, id, text);
      }
    } else {
      sub->Append(id, text);
    }
  }
  while (sub->GetMenuItemCount() > shown) sub->Destroy(sub->FindItemByPosition(sub->GetMenuItemCount() - 1));
}

}  // namespace velrixeds
