// The frame of a multi-layer result document (".mlq"): the result tree on
// the left, the form of its selection on the right, and the menus of the
// result window. The document's commands (analyses, layers, storing the
// calibrations, pasting spectra, properties) go to QntLayersDoc; the
// templates' commands are the multi-layer calibration frame's, the rest the
// calibration frames' and the application's.
#pragma once

#include "layersui/layersframes.h"
#include "platform/resources.h"

class wxDocManager;

namespace layersui {

// The menu and document string of the result window.
inline constexpr int kIdrQntLayersDocument = 7358;

class QntLayersFrame : public LayersCalFrame {
public:
  QntLayersFrame();

private:
  void OnDocumentCommand(wxCommandEvent& event);
  void OnDocumentUpdate(wxUpdateUIEvent& event);
  wxDECLARE_DYNAMIC_CLASS(QntLayersFrame);
};

// The result window's resources: the document string and menu 7358, the
// context menus of the sample (7362) and of its spectra (7363), and the
// status texts of the document's commands.
const platform::ResourceTable& GetLayersResultResources();

// Registers the ".mlq" template (QntLayersDoc, QntLayersFrame,
// QntLayersTreeView) with the manager; the resources join the
// application's resource chain first.
void RegisterLayersResultTemplate(wxDocManager& manager);

}  // namespace layersui
