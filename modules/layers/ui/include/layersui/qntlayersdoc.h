// The multi-layer result document (".mlq"): a list of multi-layer samples,
// each with its own copy of the multi-layer calibration, of which one is
// current. It saves the list as its archive, exports the current sample's
// results as an INI file, runs the commands of the result window's menus
// and queues the current sample's analyses on its tree view.
//
// The document reaches its tree through QntLayersResultTree, which the
// result tree view implements; tests give the document a tree of their own.
//
// Each edit of a sample's calibration copy that changes its layers or their
// calibrations goes through one of the sample operations below, which also
// reshape the sample's per-layer data: the computation and the views index
// that data by layer and analyte, and refuse a sample whose data do not fit
// its calibration (SampleDataFits).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assay/calrecords.h"
#include "kolmmfc/ui/docframework.h"
#include "layers/commands.h"
#include "layers/qntlayersample.h"
#include "layersui/layerscaltree.h"

class wxWindow;

namespace material::ui {
struct AnalysisQueueItem;
}

namespace layersui {

// --- Commands of the result window (suite numbers) -------------------------------
inline constexpr int kIdCmdProperties = 1904;
// (7405 "Add Layer", 7423 and 7424 "Move Up" / "Move Down": layerscaltree.h)
inline constexpr int kIdCmdDetermineIntensities = 7427;
inline constexpr int kIdCmdComputeResults = 7428;
// "Paste spectrum as the spectrum of template n": 7439 + n, n below 20.
inline constexpr int kIdCmdFirstSamplePaste = 7439;
inline constexpr int kMaxSamplePasteTemplates = 20;
inline constexpr int kIdCmdAddLayersCalToRegistry = 7460;
inline constexpr int kIdCmdAddCalToRegistry = 7461;

// The requests of a result tree's queue (first text: the sample's name).
inline constexpr int kRequestComputeSample = 4;
inline constexpr int kRequestDriftCorrection = 5;
inline constexpr int kRequestFitSampleSpectrum = 7;

// The view update hint of a changed sample or calibration.
inline constexpr long kHintSampleChanged = 4;

// Page masks of the spectrum property sheet: every part with the quick
// drift page, every part, the description records only.
inline constexpr int kPagesSpectrumAndDrift = 383;
inline constexpr int kPagesSampleSpectrum = 127;
inline constexpr int kPagesDescriptions = 7;

// --- The sample's data in the shape of its calibration ---------------------------

// One entry per layer of the calibration, entry i with one column per
// analyte of layer i's calibration.
bool SampleDataFits(const layers::QntLayersSample& sample);
// Entry layer exists and has one column per analyte of layer's calibration.
bool SampleDataFitsAt(const layers::QntLayersSample& sample, unsigned layer);
// Brings the sample's data into the shape of its calibration after the
// calibration changed from before: entries follow their layers by name and
// columns their analytes by name (values kept, new ones empty); spectra of
// templates that no layer holds any more are dropped.
void ReshapeSampleData(layers::QntLayersSample& sample, const layers::QntLayerCal& before);
// The sample operations that change the calibration copy's layers.
void RemoveSampleLayer(layers::QntLayersSample& sample, unsigned index);
void SetSampleLayerCal(layers::QntLayersSample& sample, unsigned index, const assay::MaterialCal& cal);
// A whole calibration (pasted) in place of the sample's copy.
void SetSampleCal(layers::QntLayersSample& sample, const layers::QntLayerCal& cal);

// The drift correction of a sample measured as a standard, applied to cal:
// every analyte of a layer (matched by name) whose standard of the
// sample's name (a multi-layer standard of cal before one of the layer's
// calibration) has an intensity, and whose intensity in the sample is not
// 0, takes the factor sample / standard and the date now. The number of
// analytes corrected.
int ApplySampleDrift(const layers::QntLayersSample& sample, layers::QntLayerCal& cal, std::int64_t now);

// --- What the document needs of its tree view --------------------------------------

class QntLayersResultTree {
public:
  virtual ~QntLayersResultTree() = default;
  // The selected spectrum of the current sample (-1: none is selected).
  virtual int GetSelectedSampleSpectrum() const = 0;
  // Queues a request on the tree's analysis queue.
  virtual void QueueAnalysis(const material::ui::AnalysisQueueItem& item, bool showMessages) = 0;
  // "Add Layer" to the current sample's calibration.
  virtual void AddSampleLayer() = 0;
  // The layer whose item holds the selection (null: none) and the move of
  // a layer by index.
  virtual layers::LayerCal* SelectedLayer() = 0;
  virtual void MoveSampleLayer(unsigned from, unsigned to) = 0;
  // The EDS calibration of the selected layer (null when the selection is
  // not inside one), and there the selected standard and spectrum (-1).
  virtual assay::MaterialCal* SelectedLayerCal() = 0;
  virtual int SelectedCalStandard() const = 0;
  virtual int SelectedCalStandardSpectrum() const = 0;
  // The selected multi-layer standard (null: none) and its selected
  // spectrum (-1).
  virtual layers::LayerStandardCal* SelectedStandard() = 0;
  virtual int SelectedStandardSpectrum() const = 0;
  // Commands 7439-7458.
  virtual void PasteSampleSpectrum(unsigned n) = 0;
  virtual bool HoldsSpectrumToPaste() const = 0;
};

// --- The document ----------------------------------------------------------------------

class QntLayersDoc : public MyDoc, public layers::QntLayersDocument {
public:
  // Adds the "*.ini" export to the save types (kind 1 of SaveOther).
  QntLayersDoc();

  int GetKey(const wxView&) const override { return -1; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& file) override;
  // Kind 1: the results INI of the current sample. Without a current sample
  // nothing is written and the save counts as done; a file that cannot be
  // written is reported and fails. Without a tree view, and for any other
  // kind, false.
  bool SaveOther(const wxString& path, int format) override;

  // --- QntLayersDocument (the quantification command) ------------------------------
  layers::QntLayersSamples& Samples() override { return samples; }
  using wxDocument::UpdateAllViews;
  void UpdateAllViews(long hint, int key) override;
  void SetModified() override { Modify(true); }

  // The first sample named exactly like the current-sample name; null.
  layers::QntLayersSample* GetCurrentSample();
  // The first view that is a result tree; null. Tests set one of their own.
  QntLayersResultTree* GetTreeView() const;
  void SetTreeView(QntLayersResultTree* tree) { testTree_ = tree; }

  // With a new name, the current sample takes it (and the current-sample
  // name follows); the document is marked modified and its views updated.
  void SampleChanged(const char* newName, wxView* sender);

  // The analyses of the current sample on the tree's queue.
  void DetermineIntensities(bool showMessages);
  void ComputeResults(bool exitWhenDone, bool closeFrame, bool saveOnComplete, bool writeIni, bool showMessages);
  void QueueDriftCorrection(bool showMessages);

  // --- The commands of the result window's menus -----------------------------------
  bool IsCommandEnabled(int command) const;
  // Runs the command when it is enabled; true when it is the document's.
  bool DoCommand(int command);
  static bool IsDocumentCommand(int command);
  // The multi-layer calibration of the current sample into the store
  // (7460), or the EDS calibration of the selected layer (7461); a stored
  // calibration of that name is never replaced. True when stored.
  bool AddLayersCalToRegistry();
  bool AddCalToRegistry();
  // "&Properties..." of the selection; true when something changed.
  bool EditProperties();

  // How the spectrum property sheet is shown: by default the spectrum
  // program's sheet over the main window; tests edit the copy themselves.
  using SpectrumEditor = assay::StandardCal::SpectrumEditor;
  void SetSpectrumEditor(SpectrumEditor editor) { editor_ = std::move(editor); }
  // The document's boxes (text, caption, wx style); by default a message
  // box over the main window.
  using MessageSink = std::function<void(const std::string& text, const std::string& caption, long style)>;
  static void SetMessageSink(MessageSink sink);

  layers::QntLayersSamples samples;
  std::string currentSample;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;

private:
  const layers::QntLayersSample* CurrentSample() const;
  void Notify(wxView* sender);
  SpectrumEditor Editor() const;

  QntLayersResultTree* testTree_ = nullptr;
  SpectrumEditor editor_;
  wxDECLARE_DYNAMIC_CLASS(QntLayersDoc);
};

// Shows a box through the document's sink.
void ShowLayersMessage(const std::string& text, const std::string& caption, long style);

}  // namespace layersui
