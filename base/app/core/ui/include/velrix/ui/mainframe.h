// The application's MDI main window: the program's menu with the modules'
// contributions merged in, one toolbar assembled from the program's and
// every module's toolbar, the status bar, the routing of the module
// command range to the modules, and a close that every module agrees to.
#pragma once

#include <wx/docmdi.h>
#include <wx/toolbar.h>

#include <map>
#include <vector>

#include "velrix/toolbarlayout.h"

class MyStatusBar;

namespace velrix {

class VelrixApp;

// A button's picture: an image file when one is named, otherwise a stock
// art id, otherwise a blank square of toolbar size.
wxBitmap ToolbarButtonBitmap(const ToolbarButton& button);

class MainFrame : public wxDocMDIParentFrame {
public:
  MainFrame();
  ~MainFrame() override;

  // Creates the window for the application's modules: menu bar, toolbar and
  // status bar. False when the window cannot be made.
  bool Create(VelrixApp& app, wxDocManager* manager, const wxString& title,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The program's menu with every module's contributions for no document.
  wxMenuBar* NewDefaultMenu() const;
  // Restores the current user's toolbar layout (called again when the user
  // changes); without a stored layout the assembled one stays.
  void LoadToolbarStates();
  // Stores the shown buttons as the current user's layout.
  void SaveToolbarState() const;
  // The layout stored for the current user (empty when none or damaged).
  std::vector<int> StoredToolbarLayout() const;

  // Customize Toolbar, in its three steps, so that the dialog's outcome can
  // be applied without running it: the beginning stores the layout (reset
  // goes back to it) and answers it; the end shows the layout, stores it
  // and has the application reload the menu images.
  std::vector<int> BeginCustomize();
  void EndCustomize(const std::vector<int>& layout);

  // Every button of every loaded toolbar, in load order.
  const std::vector<ToolbarButton>& Buttons() const { return assembly_.buttons; }
  // The commands shown on the toolbar now, 0 for a separator.
  std::vector<int> ShownCommands() const;
  // Shows exactly these buttons of the button list, in this order; commands
  // not in the list are left out.
  void ApplyToolbarLayout(const std::vector<int>& commands);
  // The picture of each command shown on the toolbar now.
  std::map<int, wxBitmap> ToolbarBitmaps() const;

  // The status bar: the message pane, pane 1 (the application's status
  // text) and the caps-lock, num-lock and scroll-lock indicators.
  enum StatusPane { kPaneMessage = 0, kPaneStatus = 1, kPaneCaps = 2, kPaneNum = 3, kPaneScroll = 4, kPaneCount = 5 };
  // The message pane stretches over what the fixed panes leave.
  static constexpr int kStatusPaneWidth = 260;
  MyStatusBar* StatusBar() const { return status_; }
  // Shows text in pane 1 and redraws the pane at once.
  void StatusText(const wxString& text);
  // Shows the lock keys' states in their panes.
  void UpdateIndicators(bool caps, bool num, bool scroll);

private:
  void LoadToolbars();
  bool CreateStatusPanes();
  wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
  void OnViewCustomize(wxCommandEvent& event);
  void OnIdleIndicators(wxIdleEvent& event);
  void FillToolbar(const std::vector<const ToolbarButton*>& shown);
  void OnModuleCommands(wxCommandEvent& event);
  void OnModuleCommandsEnable(wxUpdateUIEvent& event);
  void OnEditPaste(wxCommandEvent& event);
  void OnUpdateEditPaste(wxUpdateUIEvent& event);
  void OnCloseFrame(wxCloseEvent& event);

  VelrixApp* app_ = nullptr;
  ToolbarAssembly assembly_;
  wxToolBar* toolbar_ = nullptr;
  MyStatusBar* status_ = nullptr;
};

}  // namespace velrix
