// The window side of the multi-layer module (InstallLayersWindows, which the
// module calls when it loads the library): the hooks behind its menu
// commands, the result windows of acquisition runs and of other programs'
// updates, and the document templates.
#pragma once

#include <vector>

#include "assayui/assigncal.h"
#include "layers/module.h"

struct SamplePosStruct;

namespace velrixeds {
class EDSDoc;
}

class wxWindow;

namespace layersui {

class QntLayersDoc;

// The hooks the module calls.
layers::LayersWindowHooks& LayersWindowsHooks();
// The forms of the calibration and result windows into the trees' table
// (once).
void InstallLayersForms();
// A new result window holding the run position's sample; null without the
// ".mlq" template.
QntLayersDoc* NewResultDoc(const SamplePosStruct& position, const char* templ);
// The stored multi-layer calibrations a spectrum can be quantified with:
// those with layers, measured with one acquisition template in all.
std::vector<assay::ui::CalSelStruct> ResultCandidates();
// "Create Multi-Layer Quantitative Result" on an EDS document.
QntLayersDoc* CreateResultFromEDS(velrixeds::EDSDoc& eds, wxWindow* parent);

}  // namespace layersui
