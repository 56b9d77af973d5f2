/*
 * Picks the form to show for a tree item. FormClassFor switches on the item's kind and, where one
 * kind covers several forms, lets a helper decide by reduction or template type. Only class
 * information is returned: no form is created and no state is kept, so the order of calls does not
 * matter.
 */
#include "assayui/formfactory.h"

#include "assayui/analyteform.h"
#include "assayui/calspectrumview.h"
#include "assayui/fpanalyteview.h"
#include "assayui/markedlines.h"
#include "assayui/resultforms.h"
#include "assayui/templateview.h"
#include "material/ui/formpanes.h"

namespace assayui {

namespace {

using namespace material::ui;

// The analyte calibration forms of the reductions: FP, alpha model and
// thickness polynomial; none for the others.
wxClassInfo* ReductionAnalyteForm(material::ReductionTypes reduction) {
  switch (reduction) {
    case material::LachanceTraill:
    case material::ClaisseQuintin:
    case material::RasberryHeinrich: return GetCalAlphaAnalyteViewClass();
    case material::ThicknessPolynomial: return GetCaltPolyAnalyteViewClass();
    case material::FundamentalParameters: return assay::ui::GetCalAnalyteFPViewClass();
    default: return GetNoCalView();
  }
}

wxClassInfo* TemplateForm(AcqTemplateTypes type) {
  switch (type) {
    case AcqTemplateSource: return GetCalSourceViewClass();
    case AcqTemplateOptics: return GetCalOpticsViewClass();
    case AcqTemplateDetector: return GetCalDetectorViewClass();
    default: return assay::ui::GetAcqTmplClass();
  }
}

}  // namespace

// The reduction is read only for ReductionAnalyte and ReductionFolder, the template type only for
// the four kinds handed to TemplateForm.
wxClassInfo* FormClassFor(const FormRequest& request) {
  switch (request.kind) {
    case ItemKind::Analyte: return assay::ui::GetCalAnalyteViewClass();
    case ItemKind::Known: return GetKnownViewClass();
    case ItemKind::Standard: return GetCalStdViewClass();
    case ItemKind::ReductionAnalyte: return ReductionAnalyteForm(request.reduction);
    case ItemKind::StandardsFolder: return GetCalMatlStandardsViewClass();
    case ItemKind::TemplatesFolder: return assay::ui::GetMarkedPksViewClass();
    case ItemKind::ReductionFolder: return ReductionFormClass(request.reduction);
    case ItemKind::StandardSpectrum: return assay::ui::GetCalEDSView();
    // These kinds share a case because templateType decides, not the kind: a Source item whose
    // templateType is AcqTemplateOptics gets the optics form.
    case ItemKind::Template:
    case ItemKind::Source:
    case ItemKind::Optics:
    case ItemKind::Detector: return TemplateForm(request.templateType);
    case ItemKind::Sample: return assay::ui::GetQntViewClass();
    case ItemKind::SampleSpectrum: return assay::ui::GetAssayViewClass();
    // None needs its own case, or it would fall to the default and get the material form.
    case ItemKind::None: return EmptyFormClass();
    default: return GetCalMatlViewClass();
  }
}

wxClassInfo* NoSampleFormClass() { return assay::ui::GetNoQntViewClass(); }
wxClassInfo* EmptyFormClass() { return GetNoMatlViewClass(); }

}  // namespace assayui
