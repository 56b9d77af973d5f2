#include "assayui/formfactory.h"

#include "material/ui/formpanes.h"

namespace assayui {

namespace {

using namespace material::ui;

// The forms of the calibration's alpha-model and thickness-polynomial
// analytes; no analyte calibration view for the other reductions.
wxClassInfo* ReductionAnalyteForm(material::ReductionTypes reduction) {
  switch (reduction) {
    case material::LachanceTraill:
    case material::ClaisseQuintin:
    case material::RasberryHeinrich: return GetCalAlphaAnalyteViewClass();
    case material::ThicknessPolynomial: return GetCaltPolyAnalyteViewClass();
    case material::FundamentalParameters: return GetNoMatlViewClass();  // FP analyte calibration view
    default: return GetNoCalView();
  }
}

wxClassInfo* TemplateForm(AcqTemplateTypes type) {
  switch (type) {
    case AcqTemplateSource: return GetCalSourceViewClass();
    case AcqTemplateOptics: return GetCalOpticsViewClass();
    case AcqTemplateDetector: return GetCalDetectorViewClass();
    default: return GetNoMatlViewClass();  // acquisition template view
  }
}

}  // namespace

wxClassInfo* FormClassFor(const FormRequest& request) {
  switch (request.kind) {
    case ItemKind::Analyte: return GetAnalyteViewClass();  // the calibration's analyte form
    case ItemKind::Known: return GetKnownViewClass();
    case ItemKind::Standard: return GetCalStdViewClass();
    case ItemKind::ReductionAnalyte: return ReductionAnalyteForm(request.reduction);
    case ItemKind::StandardsFolder: return GetCalMatlStandardsViewClass();
    case ItemKind::TemplatesFolder: return GetNoMatlViewClass();  // marked lines view
    case ItemKind::ReductionFolder: return ReductionFormClass(request.reduction);
    case ItemKind::StandardSpectrum: return GetNoMatlViewClass();  // calibration spectrum view
    case ItemKind::Template:
    case ItemKind::Source:
    case ItemKind::Optics:
    case ItemKind::Detector: return TemplateForm(request.templateType);
    case ItemKind::Sample: return GetNoMatlViewClass();          // sample result view
    case ItemKind::SampleSpectrum: return GetNoMatlViewClass();  // sample spectrum view
    case ItemKind::None: return EmptyFormClass();
    default: return GetCalMatlViewClass();
  }
}

wxClassInfo* NoSampleFormClass() { return GetNoMatlViewClass(); }
wxClassInfo* EmptyFormClass() { return GetNoMatlViewClass(); }

}  // namespace assayui
