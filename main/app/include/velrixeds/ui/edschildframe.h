// The MDI child frame of an EDS spectrum document: a panel child frame whose
// main pane holds the graph view (EDSView) and whose side panes show the
// result views, opened and closed by command. It owns the graph's display
// properties, carries the graph display commands and keeps the "Close
// Overlay" sub-menu of the first menu in step with the spectrum's overlays.
//
// The result views are found by their class names at run time
// (wxClassInfo::FindClass), so the frame builds without them; a pane command
// whose class is not linked in is disabled. The owner-drawn menus of the
// Windows program are plain wx menus here.
#pragma once

#include <wx/docmdi.h>
#include <wx/menu.h>

#include "kolmmfc/ui/panelframe.h"
#include "velrixeds/ui/graphprops.h"

namespace velrixeds {

class BaseEDSView;
class EDSDoc;

enum EDSFrameCommand : int {
  ID_JOIN_POINTS = 1905,       // "&Join Graph Points"
  ID_PLOT_POINTS = 1906,       // "Pl&ot Graph Points"
  ID_LOG_Y = 1928,             // "Plot Y-Axis as Log"
  ID_CPS_Y = 1930,             // "Plot Y-Axis as cps"
  ID_CHANNELS_X = 3844,        // "Plot X-Axis as Channels"
  ID_LINE_GRID = 3818,         // "Show &Line Grid"
  ID_PANE_FITTED_PEAKS = 3835, // FittedPkView
  ID_PANE_OVERLAP = 3842,      // OverlapView
  ID_PANE_SEARCH = 3812,       // SearchView
  ID_PANE_DIRECT_SEARCH = 3820,  // DirectSearchView
};

// The title of the overlay sub-menu.
inline constexpr const char* kCloseOverlayTitle = "Close Overlay";

class EDSChildFrame : public MyPanelChildFrame {
public:
  EDSChildFrame() = default;

  EDSGraphProps& GetGraphProps() { return graphProps_; }
  const EDSGraphProps& GetGraphProps() const { return graphProps_; }

  // The graph view in the frame's panes; null when none.
  BaseEDSView* GetGraphView() const;

  // The class name of the result view a pane command shows; null for other
  // commands.
  static const char* PaneViewClassName(int command);
  // Opens the pane of the class when it is not shown, else closes it.
  // Refused (false) while the graph view runs a threaded command: a pane
  // change rebuilds the views, the graph view included.
  bool TogglePane(wxClassInfo* viewClass);

  // Runs a frame command (EDSFrameCommand); false when it is none or is
  // disabled now.
  bool RunCommand(int command);
  // Enabled and checked state of a frame command; false when it is none.
  // checked is left as it was where the command shows no check now.
  bool GetCommandState(int command, bool& enabled, bool& checked) const;

  // Rebuilds the "Close Overlay" sub-menu in the first drop-down of bar
  // (null: this frame's menu bar, else the main window's).
  void RebuildCloseOverlayMenu(wxMenuBar* bar = nullptr);

  // The active EDS child frame of the main window; null when the active
  // child is none.
  static EDSChildFrame* GetEDSChildFrame(wxWindow* mainWindow);

protected:
  int GetPreferredWidth(wxClassInfo* viewClass, const wxRect& client, int count) override;
  int GetPreferredHeight(wxClassInfo* viewClass, const wxRect& client, int count) override;
  wxClassInfo* GetMainViewClass() const override;
  // A pane window's own user-interface update stops here (see
  // IsPaneWindowUpdate); everything else goes the usual way, to the active
  // view and its document first.
  bool TryBefore(wxEvent& event) override;

private:
  void OnMenu(wxCommandEvent& event);
  void OnMenuUpdate(wxUpdateUIEvent& event);
  void OnActivate(wxActivateEvent& event);

  EDSGraphProps graphProps_;
  wxDECLARE_DYNAMIC_CLASS(EDSChildFrame);
  wxDECLARE_EVENT_TABLE();
};

// Pixels of a new side pane: the extent / (3 count - 3), count >= 2.
int PreferredPaneSize(int extent, int count);

// Whether event is the idle-time user-interface update a window inside
// frame sends about itself (its own id, the window as the event's object),
// not the update of a command's menu item or toolbar button. The panes of
// a split window carry ids that also number commands of the module range;
// handed on, the document's command handlers would enable or disable the
// pane as if it were a command, and a disabled graph takes no mouse input.
bool IsPaneWindowUpdate(const wxEvent& event, const wxWindow& frame);

}  // namespace velrixeds
