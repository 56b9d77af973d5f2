// The multi-layer calibration tree view: the left pane of the multi-layer
// calibration frames. It shows one multi-layer calibration of a ".mal"
// document, or every stored multi-layer calibration of the current user
// (the calibrations window), each as a top-level item with
//   - one item per layer, top layer first; under each the layer's EDS
//     calibration as the calibration tree shows it (its root with
//     "Analytes", "Known Constituents", "Standards", "Acquisition
//     Templates" and "Reduction");
//   - "Multi-Layer Standards": one item per multi-layer standard, under
//     each one item per layer, then one item per stored spectrum;
//   - "Acquisition Templates": one item per template name any layer holds,
//     each with its "Source", "Optics" and "Detector" items.
//
// Everything inside a layer is the EDS calibration tree's (CalTreeView),
// working on that layer's calibration (GetCalMatl); the multi-layer
// behaviour applies when the selection lies outside every layer, on the
// calibration shown (GetLayersCal). The result tree (QntLayersTreeView)
// derives from this view and shows the current sample's copy instead.
//
// Selecting an item puts its form beside the tree through the table of the
// multi-layer forms (FormClasses); the forms reach the calibration and the
// selection through a LayersFormHost made by the tree.
#pragma once

#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assayui/caltree.h"
#include "layers/commands.h"
#include "layers/layercheck.h"
#include "layers/qntlayercal.h"
#include "layersui/layersformhost.h"

namespace layersui {

// Images the multi-layer trees add after the calibration tree's thirteen.
inline constexpr int kImageLayer = 13;
inline constexpr int kImageLayersCal = 14;
inline constexpr int kImageLayerDrag = 15;
inline constexpr int kImageLayerResult = 16;  // sample and layer result (result tree)
inline constexpr int kImageUnknownSpectrum = 17;

// Texts of the tree (layersresources).
inline constexpr int kIdsNewLayer = 7003;
inline constexpr int kIdsLayersNoProblems = 7017;
inline constexpr int kIdsLayerVerifyError = 7018;
inline constexpr int kIdsLayerVerifyWarning = 7019;
inline constexpr int kIdsLayerLabelKnown = 7020;
inline constexpr int kIdsLayerLabelStandard = 7021;
inline constexpr int kIdsLayerLabelAnalyte = 7022;
inline constexpr int kIdsLayerLabelTemplate = 7023;
inline constexpr int kIdsLayerVerifyObjectError = 7025;
inline constexpr int kIdsLayerVerifyObjectWarning = 7026;
inline constexpr int kIdsLayerStandardsFolder = 7031;
inline constexpr int kIdsNewMultiLayerStandard = 7043;
inline constexpr int kIdsLayerPasteIntoSpectrum = 7048;
inline constexpr int kIdsLayerPasteSpectrumInto = 7050;
inline constexpr int kIdsLayerTemplatesFolder = 7156;
inline constexpr int kIdsPasteMultiLayerCal = 7157;
inline constexpr int kIdsVerifyMultiLayerCal = 7158;
inline constexpr int kIdsCopyLayerAsStandard = 7161;
inline constexpr int kIdsSourceSpectrumFilter = 7162;
inline constexpr int kIdsConfirmDeleteLayersCal = 7163;
inline constexpr int kIdsDeleteLayersCalCaption = 7164;

// Menus: the frames' bars and the tree's context menus.
inline constexpr int kIdrLayersCalsWindow = 7352;
inline constexpr int kIdrLayersCalDocument = 7353;
inline constexpr int kIdrLayerContext = 7354;
inline constexpr int kIdrLayersCalContext = 7355;
inline constexpr int kIdrLayersCalsContext = 7357;
inline constexpr int kIdrLayerStandardContext = 7360;
inline constexpr int kIdrLayerStdSpectrumContext = 7361;
inline constexpr int kIdrLayerTemplateContext = 7007;

// Commands of the documents and frames (suite numbers).
inline constexpr int kIdCmdAddLayer = 7405;
inline constexpr int kIdCmdUpdateLayerCals = 7417;
inline constexpr int kIdCmdLayersAddToRegistry = 7420;
inline constexpr int kIdCmdLayersAddCalToRegistry = 7421;
inline constexpr int kIdCmdMoveLayerUp = 7423;
inline constexpr int kIdCmdMoveLayerDown = 7424;
inline constexpr int kIdCmdAddLayersCal = 7426;
inline constexpr int kIdCmdSaveLayerAcqTmpl = 7464;
inline constexpr int kIdCmdUpdateLayerAcqTmpl = 7465;
inline constexpr int kIdCmdCreateLayerSrc = 7466;

// Queue request type of the multi-layer calibration tree: a multi-layer
// standard's spectrum fitted (owner: the standard, item: the template).
// Type 8 (material::ui::kRequestFit) is also the response plot's: the
// standards' responses (owner: "0" or "1", the plot's point set; item: the
// analyte), which FormClasses().standardsPlotThread makes.
inline constexpr int kRequestLayerFitStandard = 6;

class LayersCalTreeView;

// The host of a multi-layer form beside a multi-layer tree: everything goes
// through the tree. Inside a layer the EDS calibration forms reach that
// layer's calibration through the calibration tree's host (calHost_).
class LayersTreeFormHost : public LayersFormHost {
public:
  LayersTreeFormHost(LayersCalTreeView* tree, material::ui::MatlForm* sender);
  ~LayersTreeFormHost() override;

  // --- LayersFormHost ------------------------------------------------------
  layers::QntLayerCal* GetLayersCal() override;
  layers::LayerCal* GetSelectedLayer() override;
  int GetSelectedLayerNum() const override;
  layers::LayerStandardCal* GetSelectedStandard() override;
  int GetSelectedStandardNum() const override;
  int GetSelectedStandardLayer() const override;
  int GetSelectedStandardSpectrum() const override;
  bool CanUseLayersName(const std::string& name) override;
  bool CanUseStandardName(const std::string& name) override;
  void SetCurrentRootLabel(const std::string& label) override;
  void SetCurrentLayerLabel(const std::string& label) override;
  void SetCurrentMaterialRootLabel(const std::string& label) override;
  void LayersChanged(const std::string* newName, wxWindow* sender) override;
  void LoadCurrentLayersTree() override;

  // --- CalFormHost (the selected layer's EDS calibration) ---------------------
  assay::MaterialCal* GetCalMatl() override;
  material::ui::MaterialFolder GetSelectedFolder() const override;
  int GetSelectedPosition() const override;
  void SetSelectedLabel(const std::string& label) override;
  void SetRootLabel(const std::string& label) override;
  bool CanUseMaterialName(const std::string& name) override;
  void MatlChanged(const std::string* newName, wxWindow* form) override;
  velrix::SourceStruct* GetSource() override;
  velrix::OpticsStruct* GetOptics() override;
  velrix::DetectorStruct* GetDetector() override;
  void SetSource(const velrix::SourceStruct& source) override;
  void SetOptics(const velrix::OpticsStruct& optics) override;
  void SetDetector(const velrix::DetectorStruct& detector) override;
  material::ui::BaseMatlTreeView* GetTreeView() const override;
  bool IsQuant() const override;
  void SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) override;
  assay::TemplateStruct* GetAcqTemplate() override;
  void SetAcqTemplate(const assay::TemplateStruct& templ) override;

protected:
  LayersCalTreeView* tree_;
  material::ui::MatlForm* sender_;
  std::unique_ptr<assayui::CalTreeFormHost> calHost_;
};

class LayersCalTreeView : public assayui::CalTreeView, public LayersFormHostSource {
public:
  LayersCalTreeView();
  ~LayersCalTreeView() override;

  // --- what the multi-layer tree adds ------------------------------------------
  // Appends the layer to the calibration shown and its item after the last
  // layer item; its index, -1 without a calibration or a current root.
  virtual int AddLayer(const layers::LayerCal& layer);
  // QntLayerCal::MoveLayer on the calibration shown.
  virtual void MoveLayer(int from, int to);
  // QntLayerCal::RemoveLayer on the calibration shown (the result tree also
  // reshapes the sample's per-layer data).
  virtual void RemoveLayer(int index);
  // The calibration shown changed (renamed to name when one is given): the
  // document marks itself modified or stores it, and updates its views
  // except sender.
  virtual void LayersChanged(const char* name, wxView* sender);
  // The top-level ancestor of item (item itself at the top; null for null
  // or the hidden root).
  using assayui::CalTreeView::GetRootItem;
  virtual wxTreeItemId GetRootItem(const wxTreeItemId& item) const;
  // The multi-layer calibration shown: the document's (the result tree: the
  // current sample's copy); null when there is none.
  virtual layers::QntLayerCal* GetLayersCal() const;

  // --- the selection ----------------------------------------------------------------
  // The child of the current root that holds the selection when it is a
  // layer item (not one of the two folders); null otherwise.
  wxTreeItemId GetSelectedLayerItem() const;
  // The layer of that item (by its label) and its index; null / -1.
  layers::LayerCal* GetSelectedLayer() const;
  int GetSelectedLayerNum() const;
  // The multi-layer standard whose item holds the selection; -1 / null.
  int GetSelectedStandardNum() const;
  layers::LayerStandardCal* GetSelectedStandard() const;
  // Under a multi-layer standard: the selection's position among the
  // standard's children (-1 when it is none), the layer entry selected and
  // the spectrum selected (-1 when none).
  int GetStandardChildPos() const;
  int GetSelectedStandardLayer() const;
  int GetSelectedStandardSpectrum() const;
  // The line set named like the template item (under "Acquisition
  // Templates") that holds the selection; -1 otherwise.
  int GetSelectedLineSetNum() const;

  wxTreeItemId GetCurrentLayersRoot() const { return currentRoot_; }
  wxTreeItemId GetCurrentLayerItem() const { return currentLayer_; }
  wxTreeItemId GetLayerStandardsItem() const { return layerStandardsItem_; }
  wxTreeItemId GetLayerTemplatesItem() const { return layerTemplatesItem_; }

  // --- the tree -----------------------------------------------------------------------
  // Loads the calibration of that name into the document (the calibrations
  // window reads it from the store); false in another document.
  bool ReadLayersCal(const char* name);
  // Brings the items under a calibration item in line with cal (labels of
  // the layers and their calibrations, the standards, the templates).
  bool LoadLayersTree(const wxTreeItemId& root, const layers::QntLayerCal& cal);
  void LoadCurrentLayersTree();
  void LoadStandardItems(const wxTreeItemId& standardItem, const layers::QntLayerCal& cal,
                         const layers::LayerStandardCal& standard);
  // Makes root the current calibration item and layer its current layer;
  // false when nothing changed (or no root).
  bool ExpandLayersTree(const wxTreeItemId& root, const wxTreeItemId& layer, bool expand);
  // Puts the form of item beside the tree.
  void SelectLayersForm(const wxTreeItemId& item);
  // What kind of multi-layer item this is (for the form table); see the
  // source.
  wxClassInfo* LayersFormClassFor(const wxTreeItemId& item);

  // --- edits -------------------------------------------------------------------------
  // "Add Layer": a layer with the first stored EDS calibration (an empty
  // one when none is stored), named "New Layer", "New Layer1", ...
  void AddNewLayer();
  // "Move Up" / "Move Down" and the drop of a dragged layer.
  void MoveLayerItem(int from, int to);
  // No multi-layer standard and no standard of a layer's calibration has
  // the name (and a calibration is shown).
  bool CanUseStandardName(const char* name) const;
  // Whether "Move Up" / "Move Down" apply to the selected layer.
  bool CanMoveLayerUp() const;
  bool CanMoveLayerDown() const;

  // --- what the material and calibration trees ask ---------------------------------
  bool CanUseMaterialName(const char* name) const override;
  void MatlChanged(const char* newName, material::ui::MatlForm* sender) override;
  assay::MaterialCal* GetCalMatl() const override;
  wxTreeItemId GetMaterialItem(const wxTreeItemId& item) const override;

  void AddStandard() override;
  void Refresh() override;
  void Paste() override;
  bool CanPaste() const override;
  wxString PasteText() const override;
  bool CanCopy() const override;
  bool Copy() override;
  bool CanDelete() const override;
  void Delete() override;
  bool EndSelect(const wxTreeItemId& item) override;
  void RemoveAnalyte(int index) override;

  // --- standard spectra, queue, verification, templates ------------------------
  void PasteStndSpectrum(unsigned n) override;
  bool MarkStndPeaks() override;
  bool CanMarkStndPeaks() const override;
  bool HasMarked() const override;
  void ClearStndMarks(bool notify) override;
  void FitStndPks() override;
  bool HasFitted() const override;
  void ClearStndFits() override;
  void Verify(bool checkMarkedLines) override;
  bool CanVerify(wxString& text) const override;
  const char* PasteAnalyte() override;
  void UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) override;
  void SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) override;
  assay::TemplateStruct* GetAcqTemplate() override;
  void SetAcqTemplate(const assay::TemplateStruct& t) override;
  bool HasTemplates() const override;
  void SaveAcqTmplsToReg() override;
  void UpdateAcqTmpls() override;
  // "Add Acquisition Template to Registry" (7464): the selected template
  // when the user's store has none of its name (compared without case).
  void SaveAcqTmplToReg();
  // "Update Acquisition Templates in Multi-Layer Calibration" (7465): the
  // selected template read again from the user's store, into every layer
  // that holds it.
  void UpdateAcqTmpl();

  // The findings of a verification: errors first, then warnings, each in
  // list order; the first box answered with Cancel ends the report.
  void ReportLayerMessages(const wxString& caption, const std::vector<layers::LayerCheckStruct>& findings);
  // One finding's box (OK and Cancel); true for OK, also when nothing is
  // shown (no calibration, no layer).
  bool DisplayLayerVerifyMessage(const wxString& caption, const layers::LayerCheckStruct& finding);

  // --- the forms beside the tree ----------------------------------------------------
  std::unique_ptr<LayersFormHost> MakeLayersFormHost(material::ui::MatlForm* sender) override;
  std::unique_ptr<assay::ui::CalFormHost> MakeCalFormHost(material::ui::MatlForm* sender) override;
  assay::SpectrumStruct* GetSelectedSpectrum() override;

  // --- notifications -----------------------------------------------------------------
  void HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) override;
  void OnSelchanged(const wxTreeItemId& item) override;
  void OnItemExpanding(const wxTreeItemId& item) override;
  // Whether item may be renamed in place.
  bool OnBeginLayersLabelEdit(const wxTreeItemId& item);
  void OnUpdate(wxView* sender, wxObject* hint) override;
  wxPrintout* OnCreatePrintout() override;

  // The texts of one row of the printed tables (layers; multi-layer
  // standards), column by column.
  std::vector<wxString> PrintLayerRow(unsigned layer) const;
  std::vector<wxString> PrintLayerThicknessRow(unsigned standard) const;
  // The heading of the standards' thickness column: "Thicknesses (unit)"
  // when every printed thickness is in one unit, else "Thicknesses", each
  // value then followed by its own unit.
  wxString PrintThicknessesHeading() const;

protected:
  void OnCreateTree() override;
  std::unique_ptr<wxMenu> LoadContextMenu(const wxTreeItemId& item) override;
  void BuildTree() override;
  wxTreeItemId GetCurrentRootItem() override;
  void ClearSelect() override;
  velrix::BaseThreadedCommand* CreateThread(const material::ui::AnalysisQueueItem& item) override;
  void PrintContents(wxDC& dc, wxRect& body, const wxFont& bold, const wxFont& normal) override;
  int AddAnalyte() override;
  void MoveAnalyte(int from, int to) override;
  bool CanBeginDrag(const wxTreeItemId& item) const override;
  bool CanDragMove(const wxTreeItemId& target, int& image) const override;
  bool DoDragMove(const wxTreeItemId& target, int from, int to) override;

  // Whether item is a layer item of the current root (a child of it that is
  // neither folder).
  bool IsLayerItem(const wxTreeItemId& item) const;
  // The child of the standards folder that holds item; null when none.
  wxTreeItemId StandardItemOf(const wxTreeItemId& item) const;
  // The child of the templates folder that holds item; null when none.
  wxTreeItemId TemplateItemOf(const wxTreeItemId& item) const;
  // Forgets the four items of the current calibration.
  void ClearLayersSelect();
  // Before an edit that moves or removes items: the form loads its data
  // again (false when it refuses) and the empty form takes its place, so
  // that no form stores into an item that now stands for something else.
  bool DropForm();
  // The intensity command of a multi-layer standard's spectrum; null when
  // the standard or spectrum is gone.
  velrix::BaseThreadedCommand* MakeLayerFitCommand(const material::ui::AnalysisQueueItem& item);

  wxTreeItemId currentRoot_;
  wxTreeItemId currentLayer_;
  wxTreeItemId layerStandardsItem_;
  wxTreeItemId layerTemplatesItem_;

private:
  class LayersIntensityAdapter;
  std::unique_ptr<LayersIntensityAdapter> layersIntensity_;
  // The layer item being dragged (null while an analyte is dragged).
  mutable wxTreeItemId layerDragItem_;
  wxDECLARE_DYNAMIC_CLASS(LayersCalTreeView);
};

}  // namespace layersui
