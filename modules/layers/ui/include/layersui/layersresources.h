// The texts of the multi-layer module's windows by id (7000-7299): tree
// labels, form titles and captions, refusals, column headers, plot axes and
// print headings. The table joins the application's resource chain when the
// windows are installed; windows and tests read it through LayersString.
#pragma once

#include <wx/string.h>

#include "platform/resources.h"

namespace layers {
class QntLayerCal;
}

namespace layersui {

const platform::ResourceTable& GetLayersResources();
// The text of id; "" for an id the table does not have.
wxString LayersString(int id);
// The text with its first "%s" replaced by arg.
wxString LayersString(int id, const wxString& arg);
// An intensity label ("I (cps)"), or the text of one by id, in the unit of
// the intensities the multi-layer calibration extracts (keV·cps for
// areas); the text as it stands without a calibration.
wxString LayersIntensityLabel(const wxString& label, const layers::QntLayerCal* cal);
wxString LayersIntensityString(int id, const layers::QntLayerCal* cal);

}  // namespace layersui
