// The multi-layer result tree view: the left pane of a multi-layer result
// window. One top-level item per sample of the result document; under it
//   - one item per layer of the sample's data (its layer result), labelled
//     with the layer's name;
//   - the sample's own copy of the multi-layer calibration, shown as the
//     multi-layer calibration tree shows a calibration (for that tree's
//     logic it is the current calibration item);
//   - one item per spectrum of the sample, labelled with its template.
// Everything inside the calibration item acts on the current sample's
// copy; the edits that change its layers or their calibrations reshape the
// sample's per-layer data in the same step (qntlayersdoc.h).
//
// The view runs the sample's requests: 7 fits a sample spectrum, 4
// computes the sample, 5 applies the sample (measured as a standard) as a
// drift correction to its calibration and to the stored one. After a queue
// that asked for it, it saves the document and writes the results INI.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "layersui/layerresults.h"
#include "layersui/layerscaltree.h"
#include "layersui/qntlayersdoc.h"

namespace layersui {

class QntLayersTreeView;

inline constexpr int kIdrSampleContext = 7362;
inline constexpr int kIdrUnknownSpectrumContext = 7363;

// The form host of a result tree: the multi-layer calibration host of the
// tree, with the current sample and its selection.
class QntLayersTreeFormHost : public QntLayersFormHost {
public:
  QntLayersTreeFormHost(QntLayersTreeView* tree, material::ui::MatlForm* sender);
  ~QntLayersTreeFormHost() override;

  layers::QntLayersSample* GetLayersSample() override;
  layers::QntLayersSamples* GetLayersSamples() override;
  int GetSelectedSampleLayer() const override;
  int GetSelectedSampleSpectrum() const override;
  void SampleChanged(const std::string* newName, wxWindow* sender) override;

  layers::QntLayerCal* GetLayersCal() override { return base_->GetLayersCal(); }
  layers::LayerCal* GetSelectedLayer() override { return base_->GetSelectedLayer(); }
  int GetSelectedLayerNum() const override { return base_->GetSelectedLayerNum(); }
  layers::LayerStandardCal* GetSelectedStandard() override { return base_->GetSelectedStandard(); }
  int GetSelectedStandardNum() const override { return base_->GetSelectedStandardNum(); }
  int GetSelectedStandardLayer() const override { return base_->GetSelectedStandardLayer(); }
  int GetSelectedStandardSpectrum() const override { return base_->GetSelectedStandardSpectrum(); }
  bool CanUseLayersName(const std::string& name) override { return base_->CanUseLayersName(name); }
  bool CanUseStandardName(const std::string& name) override { return base_->CanUseStandardName(name); }
  void SetCurrentRootLabel(const std::string& label) override { base_->SetCurrentRootLabel(label); }
  void SetCurrentLayerLabel(const std::string& label) override { base_->SetCurrentLayerLabel(label); }
  void SetCurrentMaterialRootLabel(const std::string& label) override { base_->SetCurrentMaterialRootLabel(label); }
  void LayersChanged(const std::string* newName, wxWindow* sender) override { base_->LayersChanged(newName, sender); }
  void LoadCurrentLayersTree() override { base_->LoadCurrentLayersTree(); }
  assay::MaterialCal* GetCalMatl() override { return base_->GetCalMatl(); }
  material::ui::MaterialFolder GetSelectedFolder() const override { return base_->GetSelectedFolder(); }
  int GetSelectedPosition() const override { return base_->GetSelectedPosition(); }
  void SetSelectedLabel(const std::string& label) override;
  void SetRootLabel(const std::string& label) override { base_->SetRootLabel(label); }
  bool CanUseMaterialName(const std::string& name) override { return base_->CanUseMaterialName(name); }
  void MatlChanged(const std::string* newName, wxWindow* form) override { base_->MatlChanged(newName, form); }
  velrix::SourceStruct* GetSource() override { return base_->GetSource(); }
  velrix::OpticsStruct* GetOptics() override { return base_->GetOptics(); }
  velrix::DetectorStruct* GetDetector() override { return base_->GetDetector(); }
  void SetSource(const velrix::SourceStruct& source) override { base_->SetSource(source); }
  void SetOptics(const velrix::OpticsStruct& optics) override { base_->SetOptics(optics); }
  void SetDetector(const velrix::DetectorStruct& detector) override { base_->SetDetector(detector); }
  material::ui::BaseMatlTreeView* GetTreeView() const override { return base_->GetTreeView(); }
  bool IsQuant() const override { return true; }
  void SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) override { base_->SetAnalyte(i, analyte); }
  assay::TemplateStruct* GetAcqTemplate() override { return base_->GetAcqTemplate(); }
  void SetAcqTemplate(const assay::TemplateStruct& templ) override { base_->SetAcqTemplate(templ); }

private:
  QntLayersTreeView* tree_;
  std::unique_ptr<LayersFormHost> base_;
};

class QntLayersTreeView : public LayersCalTreeView, public QntLayersResultTree, public QntLayersSpectrumSource {
public:
  QntLayersTreeView();
  ~QntLayersTreeView() override;

  QntLayersDoc* GetQntLayersDoc() const;
  // The document's current sample; null when none.
  layers::QntLayersSample* GetCurrentSample() const;
  wxTreeItemId GetCurrentSampleItem() const { return sampleItem_; }
  // The calibration item of the current sample (its child after the layer
  // results); null when none.
  wxTreeItemId GetSampleCalItem() const;
  // The selection is a child of the current sample item before its
  // calibration item: that layer's index; -1 otherwise.
  int GetSelectedSampleLayer() const;
  // The selection is a child after the calibration item: that spectrum's
  // index in the sample's data; -1 otherwise.
  int GetSelectedSampleSpectrum() const override;
  // The spectrum views: the current sample, and its selected spectrum (a
  // standard's when none is selected).
  layers::QntLayersSample* GetSpectrumSample() const override { return GetCurrentSample(); }
  assay::SpectrumStruct* GetSelectedSpectrum() override;

  // The document's sample-changed operation (a rename with a name); in
  // another document the document is marked modified.
  void SampleChanged(const char* name, wxView* sender);
  bool LoadSampleTree(const wxTreeItemId& sampleItem, const layers::QntLayersSample& sample);
  bool ExpandSampleTree(const wxTreeItemId& sampleItem, const wxTreeItemId& layerItem, bool expand);
  void SelectSampleForm(const wxTreeItemId& item);
  // Selects the sample of that name unless it is the current one; true.
  bool SelectSample(const char* name);
  void PasteSampleSpectrum(unsigned n) override;

  // --- what the document asks (QntLayersResultTree) ------------------------------
  void QueueAnalysis(const material::ui::AnalysisQueueItem& item, bool showMessages) override {
    StartAnalysis(item, showMessages);
  }
  void AddSampleLayer() override { AddNewLayer(); }
  layers::LayerCal* SelectedLayer() override { return LayersCalTreeView::GetSelectedLayer(); }
  void MoveSampleLayer(unsigned from, unsigned to) override {
    MoveLayerItem(static_cast<int>(from), static_cast<int>(to));
  }
  assay::MaterialCal* SelectedLayerCal() override;
  int SelectedCalStandard() const override;
  int SelectedCalStandardSpectrum() const override;
  layers::LayerStandardCal* SelectedStandard() override { return LayersCalTreeView::GetSelectedStandard(); }
  int SelectedStandardSpectrum() const override { return LayersCalTreeView::GetSelectedStandardSpectrum(); }
  bool HoldsSpectrumToPaste() const override { return ClipboardHoldsSpectrum(); }

  // --- the multi-layer tree, on the current sample's copy -----------------------------
  layers::QntLayerCal* GetLayersCal() const override;
  int AddLayer(const layers::LayerCal& layer) override;
  void MoveLayer(int from, int to) override;
  void RemoveLayer(int index) override;
  void LayersChanged(const char* name, wxView* sender) override;
  using LayersCalTreeView::GetRootItem;
  wxTreeItemId GetRootItem(const wxTreeItemId& item) const override;
  wxTreeItemId GetMaterialItem(const wxTreeItemId& item) const override;
  void MatlChanged(const char* newName, material::ui::MatlForm* sender) override;

  void Paste() override;
  bool CanPaste() const override;
  wxString PasteText() const override;
  bool CanCopy() const override;
  bool Copy() override;
  bool CanDelete() const override;
  void Delete() override;
  bool EndSelect(const wxTreeItemId& item) override;
  void Verify(bool checkMarkedLines) override;
  const char* PasteAnalyte() override;
  void UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) override;
  void SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) override;
  void RemoveAnalyte(int index) override;

  std::unique_ptr<LayersFormHost> MakeLayersFormHost(material::ui::MatlForm* sender) override;

  void OnSelchanged(const wxTreeItemId& item) override;
  void OnItemExpanding(const wxTreeItemId& item) override;
  // Whether item may be renamed in place: the current sample, and the
  // items of its calibration as the calibration tree decides.
  bool OnBeginResultLabelEdit(const wxTreeItemId& item);
  void HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  // With the sample item or one of its spectra selected, the sample's
  // results; otherwise what the calibration tree prints.
  wxPrintout* OnCreatePrintout() override;

  // Saves the document and, with writeIni, the current sample's results
  // INI beside it; false with the reason when either failed or the
  // document has no file yet.
  bool SaveResults(bool writeIni, std::string* error = nullptr);

protected:
  void OnCreateTree() override;
  void BuildTree() override;
  wxTreeItemId GetCurrentRootItem() override;
  std::unique_ptr<wxMenu> LoadContextMenu(const wxTreeItemId& item) override;
  velrix::BaseThreadedCommand* CreateThread(const material::ui::AnalysisQueueItem& item) override;
  void SaveOnComplete(bool writeIni) override;
  int AddAnalyte() override;
  void MoveAnalyte(int from, int to) override;

private:
  // The child of the current sample item that holds the selection and its
  // position among the sample's children; -1 when the selection is no
  // child of it.
  int SelectedSampleChild() const;
  // The position of the calibration item among the current sample item's
  // children; -1 when there is none.
  int SampleCalPos() const;
  // Type 5: the drift correction of the sample into its copy and into the
  // stored calibration of its name.
  void DriftCorrection(layers::QntLayersSample& sample);
  // The shape of the current sample's calibration as last seen, and the
  // reshaping of its data after an edit that changed it unmirrored.
  void SnapshotShape();
  void SyncSampleShape();
  class Mirroring;
  bool mirroring_ = false;
  layers::QntLayerCal shape_;
  std::string shapeSample_;
  class SampleIntensityDocument;
  std::unique_ptr<SampleIntensityDocument> intensityDocument_;
  wxTreeItemId sampleItem_;
  wxDECLARE_DYNAMIC_CLASS(QntLayersTreeView);
};

}  // namespace layersui
