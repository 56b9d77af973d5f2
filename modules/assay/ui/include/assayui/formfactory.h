// Which form the calibration and result trees put beside themselves for an
// item: the one place that maps item kinds to form views.
#pragma once

#include <wx/object.h>

#include "assayui/caltree.h"
#include "material/calibration.h"

namespace assayui {

struct FormRequest {
  ItemKind kind = ItemKind::None;
  material::ReductionTypes reduction = material::NoReduction;
  AcqTemplateTypes templateType = AcqTemplateNone;
};

// The form class (a MatlForm window class that MatlFrame::SetForm makes)
// for the item; never null.
wxClassInfo* FormClassFor(const FormRequest& request);
// The form of a result document without samples.
wxClassInfo* NoSampleFormClass();
// The form of a tree without anything selected.
wxClassInfo* EmptyFormClass();

}  // namespace assayui
