// The application's MDI main window: the program's menu with the modules'
// contributions merged in, one toolbar assembled from the program's and
// every module's toolbar, the status bar, the routing of the module
// command range to the modules, and a close that every module agrees to.
#pragma once

#include <wx/docmdi.h>
#include <wx/toolbar.h>

#include <vector>

#include "velrix/toolbarlayout.h"

namespace velrix {

class VelrixApp;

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

  // Every button of every loaded toolbar, in load order.
  const std::vector<ToolbarButton>& Buttons() const { return assembly_.buttons; }
  // The commands shown on the toolbar now, 0 for a separator.
  std::vector<int> ShownCommands() const;
  // Shows exactly these buttons of the button list, in this order; commands
  // not in the list are left out.
  void ApplyToolbarLayout(const std::vector<int>& commands);

private:
  void LoadToolbars();
  void FillToolbar(const std::vector<const ToolbarButton*>& shown);
  void OnModuleCommands(wxCommandEvent& event);
  void OnModuleCommandsEnable(wxUpdateUIEvent& event);
  void OnEditPaste(wxCommandEvent& event);
  void OnUpdateEditPaste(wxUpdateUIEvent& event);
  void OnCloseFrame(wxCloseEvent& event);

  VelrixApp* app_ = nullptr;
  ToolbarAssembly assembly_;
  wxToolBar* toolbar_ = nullptr;
};

}  // namespace velrix
