// The frame of the multi-layer calibration documents (a ".mal" file and the
// window over the stored multi-layer calibrations): the quantification
// module's calibration frame (tree left, form right) with the commands of
// the templates the layers share, of the layers and of the multi-layer
// documents; and the window side that registers the two document templates
// with their menus.
#pragma once

#include <functional>

#include <wx/string.h>

#include "assayui/calframes.h"
#include "platform/resources.h"

class wxDocManager;

namespace layers {
class QntLayerCal;
}

namespace layersui {

class LayersCalTreeView;
class LayersCalsDoc;

// The save-file dialog of "Create Source Spectrum File...": the parent,
// the folder and file name proposed and the filter; true with the chosen
// path, false on Cancel. Tests install their own; empty restores the
// toolkit's dialog. Answers the previous one.
using SaveFileChooser = std::function<bool(wxWindow* parent, const wxString& folder, const wxString& file,
                                           const wxString& filter, wxString& path)>;
SaveFileChooser SetLayersSaveFileChooser(SaveFileChooser chooser);

// The help page of a multi-layer form, by its class name; empty for a form
// that is not one of the multi-layer module's.
wxString LayersHelpPage(const wxString& formClass);
// What opens a help page (RunHelp unless set); answers the previous one.
using LayersHelpRunner = std::function<bool(const wxString& page)>;
LayersHelpRunner SetLayersHelpRunner(LayersHelpRunner runner);

class LayersCalFrame : public assayui::EDSMatlFrame {
public:
  LayersCalFrame();

  // Help (F1): opens the page of the multi-layer form shown, the window's
  // own page (the calibration's, the result's) while nothing is chosen;
  // false (nothing done) for another form, whose own help then answers.
  bool ShowLayersHelp();

  LayersCalTreeView* GetLayersTreeView() const;

  // A command of the frame by suite number, and whether it is enabled now;
  // false for a command the frame does not handle itself.
  bool IsLayersCommand(int command) const;
  void DoLayersCommand(int command);
  bool IsLayersCommandEnabled(int command) const;

  // "Create Source Spectrum File..." (7466): the source of the selected
  // template as a ".ssp" file where the user chooses.
  void OnCreateLayerSrc();

private:
  void OnCommand(wxCommandEvent& event);
  void OnUpdate(wxUpdateUIEvent& event);
  // "Add to Registry" (7420) and "Add Calibration to Registry" (7421): a
  // copy stored under a free name and selected in its stored window.
  bool AddLayersCopyToRegistry(const layers::QntLayerCal& cal);
  // "Properties..." (1904) of a standard's spectrum.
  bool CanEditLayersProperties() const;
  void EditLayersProperties();
  wxDECLARE_DYNAMIC_CLASS(LayersCalFrame);
};

// Menus and document strings of the multi-layer calibration windows: the
// frames' menu bars (7352, 7353), the tree's context menus and the status
// texts of the frame's commands.
const platform::ResourceTable& GetLayersMenus();
// The windows' tables join the application's resource chain (once).
void InstallLayersCalResources();

// Registers the ".mal" document template (7353) with manager, and the
// stored multi-layer calibrations' window (7352) as a template that no Open
// or New dialog offers. Answers the ".mal" template (null when a string is
// missing).
wxDocTemplate* RegisterLayersCalTemplates(wxDocManager& manager);
// Opens the window over the stored multi-layer calibrations, or activates
// it when it is open; null without its template.
LayersCalsDoc* OpenLayersCalsWindow();
LayersCalsDoc* FindLayersCalsWindow();

}  // namespace layersui
