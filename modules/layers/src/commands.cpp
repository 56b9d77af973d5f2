// The worker commands of the multi-layer module.
#include "layers/commands.h"

#include "layerdescriptions.h"
#include "strata/strata.h"

namespace layers {

using physcore::Handle;

// --- LayersFPEngine ----------------------------------------------------------------

bool LayersFPEngine::CalcLayerStndFacts(const std::atomic<bool>& run, const physcore::FPCalcStruct* layers,
                                        unsigned layerCount, unsigned layer, unsigned analyte, double& factor,
                                        double& error, physcore::ResultStruct& result) {
  return strata::CalcLayerStndFacts(run, layers, layerCount, layer, analyte, factor, error, result);
}

// The engine is built on the first call and shared by every caller that passes no engine of its
// own. It lives until the program ends, so the returned reference must not be deleted and stays
// valid for a command on a worker thread.
LayersFPEngine& DefaultLayersFPEngine() {
  static LayersFPEngine engine;
  return engine;
}

// --- Intensities -----------------------------------------------------------------

assay::SpectrumStruct* LayersIntensityTarget::FindSpectrum(std::string_view templateName) {
  // Calibration and standard are looked up afresh on each call, so null means that one of them or
  // the template's spectrum is gone. The result points into the standard's spectra vector, so
  // adding or removing spectra can leave it dangling; fetch it again rather than keep it.
  if (!document_.FindCalibration()) return nullptr;
  LayerStandardCal* standard = document_.FindStandard();
  if (!standard) return nullptr;
  const int s = standard->GetSpectrumNum(templateName);
  return s < 0 ? nullptr : &standard->spectra[static_cast<size_t>(s)];
}

const assay::QNTProfileFitSettings* LayersIntensityTarget::FindFitSettings() {
  const QntLayerCal* cal = document_.FindCalibration();
  return cal ? &cal->fitSettings : nullptr;
}

void LayersIntensityTarget::AssignIntensities(const assay::SpectrumStruct& spectrum, bool standardFlag,
                                              bool driftFlag, long) {
  const QntLayerCal* cal = document_.FindCalibration();
  LayerStandardCal* standard = document_.FindStandard();
  if (!cal || !standard) return;
  // Entry i of the standard belongs to layer i of the calibration. Bounding by both sizes keeps
  // the loop inside a standard that has fewer entries than the calibration has layers.
  for (size_t i = 0; i < cal->layers.size() && i < standard->layers.size(); ++i) {
    const assay::MaterialCal& own = cal->layers[i].cal;
    // One spectrum can serve several layers, so the loop goes on after a match; layers that do not
    // hold its template keep their intensities.
    if (own.FindTemplate(spectrum.name) < 0) continue;
    if (direct_) {
      // The spectrum's own intensities are taken as the multi-layer
      // calibration says (its extraction mode and background).
      assay::MaterialCal copy = own;
      // The replacement is made on a copy, so the layer's own fit settings in the document stay as
      // they were.
      copy.fitSettings = cal->fitSettings;
      copy.AssignI(spectrum, standard->layers[i], standardFlag, driftFlag);
    } else {
      own.AssignI(spectrum, standard->layers[i], standardFlag, driftFlag);
    }
  }
  // The document is told once, after all layers have been assigned, and before the views are asked
  // to redraw.
  document_.LayersChanged();
  document_.UpdateAllViews(assay::kHintFitProgress, -1);
}

// The target comes from the TargetHolder base because the command base takes it as a constructor
// argument; it has to be constructed before CalPkFitCommand, which a plain member would not be.
LayersPkFitCommand::LayersPkFitCommand(int mode, LayersIntensityDocument& document, std::string templateName,
                                       bool standardFlag, bool driftFlag)
    : TargetHolder{LayersIntensityTarget(document, false)},
      CalPkFitCommand(mode, target, std::move(templateName), standardFlag, driftFlag) {}

LayersDirectIntensityCommand::LayersDirectIntensityCommand(int mode, LayersIntensityDocument& document,
                                                           std::string templateName, bool standardFlag,
                                                           bool driftFlag)
    : TargetHolder{LayersIntensityTarget(document, true)},
      DirectIntensityCommand(mode, target, std::move(templateName), standardFlag, driftFlag) {}

// --- LayerStdsFactsCommand -----------------------------------------------------------

namespace {
// The engine both parts of the command use.
LayersFPEngine& EngineOf(LayersFPEngine* engine) { return engine ? *engine : DefaultLayersFPEngine(); }
}  // namespace

// Copies what the calculation needs from the form: the layer and analyte indices, the template
// name and its two angles. Each lookup that fails returns early, and ready_ becomes true only
// after the last one, so ExecuteRoutine can refuse a selection that is out of range or has no
// template.
LayerStdsFactsCommand::LayerStdsFactsCommand(int mode, LayerStdsForm& form, LayersFPEngine* engine,
                                             TickClock clock)
    : StndFactsCommand(mode, form, &EngineOf(engine), std::move(clock)), layersEngine_(EngineOf(engine)),
      qcal_(form.GetQntLayerCal()), source_(form.GetSourceHandle()) {
  const int a = form.GetLayer(), b = form.GetAnalyte();
  if (a < 0 || static_cast<size_t>(a) >= qcal_.layers.size()) return;
  const assay::MaterialCal& own = qcal_.layers[static_cast<size_t>(a)].cal;
  if (b < 0 || static_cast<unsigned>(b) >= own.GetNAnalytes()) return;
  // An analyte refers to its template by name through instrumentName, so the index has to be
  // searched for in the same layer's calibration.
  const int t = own.FindTemplate(own.GetBaseCalAnalyte(static_cast<unsigned>(b)).instrumentName);
  if (t < 0) return;
  const assay::TemplateStruct& templ = own.GetTemplate(static_cast<unsigned>(t));
  layer_ = static_cast<unsigned>(a);
  analyte_ = static_cast<unsigned>(b);
  templ_ = templ.GetName();
  incidence_ = templ.settings.spectrum.optics.sampleIncident;
  takeoff_ = templ.settings.spectrum.optics.sampleTakeoff;
  ready_ = true;
}

bool LayerStdsFactsCommand::ExecuteRoutine() {
  // Without the analyte's template there is nothing to compute with.
  if (!ready_) return false;
  return StndFactsCommand::ExecuteRoutine();
}

// Computes the factor of one standard for the selected layer and analyte. The whole stack is
// described layer by layer, the engine is run on it, and factor and error go into slot k. False
// means that the engine gave no result or the stack could not be described.
bool LayerStdsFactsCommand::ComputePoint(unsigned k) {
  const material::StndPt& point = points_[k];
  const int s = qcal_.GetStandardNum(point.name);
  // Without a calculation handle, or for a name that is not a multi-layer standard, the point is
  // skipped: its slot is left alone and true is returned.
  if (handle_ == 0 || s < 0) return true;
  // A point that already has a value is not calculated. A value of 1.25, for example, gives factor
  // 1.25 with error 0; exactly zero means that it is still to be computed.
  if (point.value != 0.0) {
    factors_[k] = point.value;
    errors_[k] = 0.0;
    return true;
  }
  const LayerStandardCal& standard = qcal_.standards[static_cast<size_t>(s)];
  const size_t n = qcal_.layers.size();
  internal::Descriptions d(n);
  std::vector<Handle> made;
  for (size_t m = 0; m < n; ++m) {
    const assay::MaterialCal& mc = qcal_.layers[m].cal;
    // The selected layer uses the command's existing handle_; any other layer gets a handle made
    // for this point, with the selected template's name and angles.
    Handle h = handle_;
    if (m != layer_) {
      // The other layers absorb, and on the same source their lines
      // excite the selected layer's.
      h = layersEngine_.InitCalc(source_, templ_.c_str(), mc, incidence_, takeoff_, nullptr);
      // Only handles made here are collected. handle_ must stay out of the list, since it is used
      // again for the next point.
      if (h != 0) made.push_back(h);
    }
    const std::vector<Handle> handles(mc.GetNAnalytes(), h);
    d.Set(m, mc.GetNAnalytes(), secondary_, 1e-4, handles.data());
  }
  double f = 0.0, fe = 0.0;
  physcore::ResultStruct result;
  // When Fill refuses the standard, the && keeps the engine from running on incomplete records,
  // and the point counts as not computed.
  const bool ok = d.Fill(qcal_, standard) &&
                  layersEngine_.CalcLayerStndFacts(RunFlag(), d.records.data(), static_cast<unsigned>(n), layer_,
                                                   analyte_, f, fe, result);
  // Freed before the result is looked at, so that success, failure and abort all release them.
  for (Handle h : made) layersEngine_.FreeCalculation(h);
  if (ok) {
    factors_[k] = f;
    errors_[k] = fe;
    return true;
  }
  // An abort is no failure of the standard.
  if (ShouldContinue()) failed_[k] = 1;
  return false;
}

// --- QntLayersCommand ----------------------------------------------------------------

QntLayersCommand::QntLayersCommand(int, QntLayersDocument& document, const QntLayersSample& sample)
    : document_(document), name_(sample.name), sample_(sample), others_(ReadOtherCals(sample.cal)) {}

// Works on the command's own copy of the sample, so the document's list is not touched until
// CompleteExecution. The run flag is handed down so that the computation can be stopped.
bool QntLayersCommand::ExecuteRoutine() { return ComputeQntLayers(RunFlag(), sample_, others_); }

bool QntLayersCommand::CompleteExecution() {
  QntLayersSamples& samples = document_.Samples();
  // The sample is searched again by the name taken at construction, because an index could have
  // shifted in the meantime. If no sample has that name now, the result is dropped and the
  // document is not marked modified, but the views are still refreshed.
  const int i = samples.FindSample(name_);
  if (i >= 0) {
    samples.samples[static_cast<size_t>(i)] = sample_;
    document_.SetModified();
  }
  document_.UpdateAllViews(assay::kHintResultsComputed, -1);
  return true;
}

}  // namespace layers
