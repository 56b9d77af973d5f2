// The worker commands of the multi-layer module: the intensities of a
// multi-layer standard's or a sample's spectrum (a profile fit of its
// marked peaks, or taken directly from the spectrum), the responses of the
// layer standards plot, and the quantification of one sample.
//
// They are the quantification module's commands on the multi-layer
// records, and keep its rules: everything a worker reads is copied on the
// user-interface thread when the command is made (the spectrum, the
// calibration, the plot's layer, analyte and points, the sample and the
// stored calibrations its layers name), and the results are merged back on
// the user-interface thread, into the records found again by name, so the
// documents may add, remove or reorder records while a command runs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "assay/commands.h"
#include "layers/layerfp.h"
#include "layers/qntlayersample.h"

namespace layers {

// The FP physics calls of the multi-layer commands: the quantification
// module's, and strata's standard factor of a line in a buried layer.
class LayersFPEngine : public assay::FPEngine {
public:
  virtual bool CalcLayerStndFacts(const std::atomic<bool>& run, const physcore::FPCalcStruct* layers,
                                  unsigned layerCount, unsigned layer, unsigned analyte, double& factor,
                                  double& error, physcore::ResultStruct& result);
};
LayersFPEngine& DefaultLayersFPEngine();

// --- Intensities -----------------------------------------------------------------

// What the intensity commands need of the document that holds the spectrum:
// the multi-layer calibration and the record holding the spectrum (a
// multi-layer standard, or a sample's data), found again when the command
// completes, and the updates.
class LayersIntensityDocument {
public:
  virtual ~LayersIntensityDocument() = default;
  // Null when the record is gone.
  virtual QntLayerCal* FindCalibration() = 0;
  virtual LayerStandardCal* FindStandard() = 0;
  virtual void UpdateAllViews(long hint, int key) = 0;
  // The calibration or sample changed (the tree's LayersChanged).
  virtual void LayersChanged() = 0;
};

// The record of a spectrum as the quantification module's intensity
// commands see it: the spectrum of the template in the multi-layer record,
// the multi-layer calibration's fit settings, and the intensities given to
// every layer whose calibration holds the template (into that layer's entry
// of the record). Fitted peaks are extracted by each layer calibration's
// own settings; direct intensities by a copy of the layer calibration that
// takes the multi-layer calibration's settings.
class LayersIntensityTarget : public assay::IntensityTarget {
public:
  LayersIntensityTarget(LayersIntensityDocument& document, bool direct) : document_(document), direct_(direct) {}
  assay::SpectrumStruct* FindSpectrum(std::string_view templateName) override;
  const assay::QNTProfileFitSettings* FindFitSettings() override;
  // The hint is always 11 (intensities assigned), as the spectrum views of
  // the multi-layer windows expect.
  void AssignIntensities(const assay::SpectrumStruct& spectrum, bool standardFlag, bool driftFlag,
                         long hint) override;
  void ShowFitProgress(const assay::SpectrumStruct&, int viewKey) override {
    document_.UpdateAllViews(assay::kHintFitProgress, viewKey);
  }

private:
  LayersIntensityDocument& document_;
  bool direct_;
};

namespace detail {
// Holds the target so that it exists before the command base that uses it.
struct TargetHolder {
  LayersIntensityTarget target;
};
}  // namespace detail

// The profile fit of the spectrum's marked peaks with the multi-layer
// calibration's peak-fit settings, then the intensities. The creator has
// prepared the spectrum (QntLayerCal::PreConditionPkFit). For a
// multi-layer standard the flags are (true, false), for a sample (false,
// the sample's useDrift).
class LayersPkFitCommand : private detail::TargetHolder, public assay::CalPkFitCommand {
public:
  LayersPkFitCommand(int mode, LayersIntensityDocument& document, std::string templateName, bool standardFlag,
                     bool driftFlag);
};

// Intensities taken from the spectrum itself, its background fitted first
// when the multi-layer calibration asks for it ("Use Background").
class LayersDirectIntensityCommand : private detail::TargetHolder, public assay::DirectIntensityCommand {
public:
  LayersDirectIntensityCommand(int mode, LayersIntensityDocument& document, std::string templateName,
                               bool standardFlag, bool driftFlag);
};

// --- Layer standards responses ----------------------------------------------------

// What the response command uses of the layer standards plot: the
// quantification module's form part (GetCalMatl is the selected layer's
// calibration; the points are the plot's points of the selected analyte,
// each named by its multi-layer standard) and the multi-layer selection.
class LayerStdsForm : public assay::StndFactsForm {
public:
  virtual const QntLayerCal& GetQntLayerCal() const = 0;
  // The selected layer ("Layer:") and analyte of it ("Analyte:").
  virtual int GetLayer() const = 0;
  virtual int GetAnalyte() const = 0;
  // The source of the plot's calculation. The other layers' calculations
  // share it, so that their lines excite the selected layer's as they do
  // in the solve; without one (0) the other layers only absorb.
  virtual physcore::Handle GetSourceHandle() const { return 0; }
};

// The standard factor of the selected analyte of the selected layer in
// every point's multi-layer standard. A point already holding a response
// keeps it, with a response error of 0; points whose standard is gone, or
// every point when the plot holds no prepared calculation, are passed
// over. The other layers of a standard absorb and, on the plot's source,
// excite the layer's line by their own: each gets a calculation, freed
// after the point. A factor that cannot
// be computed ends the run (failed, the standard reported).
class LayerStdsFactsCommand : public assay::StndFactsCommand {
public:
  LayerStdsFactsCommand(int mode, LayerStdsForm& form, LayersFPEngine* engine = nullptr, TickClock clock = {});

protected:
  bool ExecuteRoutine() override;
  bool ComputePoint(unsigned k) override;

private:
  LayersFPEngine& layersEngine_;
  QntLayerCal qcal_;
  unsigned layer_ = 0, analyte_ = 0;
  std::string templ_;
  physcore::Handle source_ = 0;
  double incidence_ = 45.0, takeoff_ = 45.0;
  bool ready_ = false;
};

// --- Quantification ----------------------------------------------------------------

// What the quantification command needs of the multi-layer result document.
class QntLayersDocument {
public:
  virtual ~QntLayersDocument() = default;
  virtual QntLayersSamples& Samples() = 0;
  virtual void UpdateAllViews(long hint, int key) = 0;
  virtual void SetModified() = 0;
};

// The multi-layer computation on a copy of the document's sample, put back
// under the sample's name on completion, also after a failure or an abort,
// so that its result text shows what happened.
class QntLayersCommand : public velrix::BaseThreadedCommand {
public:
  // Copies the sample and reads the stored calibrations that its layers
  // of standard type 2 name (user-interface thread).
  QntLayersCommand(int mode, QntLayersDocument& document, const QntLayersSample& sample);
  const QntLayersSample& Sample() const { return sample_; }

protected:
  void UserRoutine() override {}
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;

private:
  QntLayersDocument& document_;
  std::string name_;
  QntLayersSample sample_;
  OtherCals others_;
};

}  // namespace layers
