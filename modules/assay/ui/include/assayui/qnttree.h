// The result tree view: the left pane of a result frame. One top-level item
// per sample of the result document; below it the sample's own copy of the
// calibration, shown as the calibration tree shows a calibration, and the
// sample's spectra. Everything inside the calibration acts on the current
// sample's copy. The view copies, pastes, deletes (after asking) and
// renames samples, and runs the sample's requests: intensities (type 2),
// results (type 4) and drift factors (type 5); after a queue that asked for
// it, it saves the document and writes the results INI.
#pragma once

#include <string>

#include "assayui/caltree.h"

namespace assayui {

class QntDoc;

inline constexpr int kImageSample = 13;
inline constexpr int kImageSampleSpectrum = 14;

// Why a sample may not take a name: empty, used by another sample of the
// list, or the name of a standard of its calibration (a standard measured
// as a check keeps its name only when it is one already). 0 when it may.
int CheckSampleName(const assay::QntSamples& samples, const assay::QntSampleStruct& sample, const std::string& name);

// The host of a form beside a result tree: the current sample's calibration
// and the samples of the document.
class QntTreeFormHost : public CalTreeFormHost {
public:
  using CalTreeFormHost::CalTreeFormHost;
  assay::QntSampleStruct* GetCurrentSample() override;
  assay::QntSamples* GetSamples() override;
  void SampleChanged(const std::string& newName, wxWindow* form) override;
};

class QntTreeView : public CalTreeView {
public:
  QntTreeView();

  std::unique_ptr<assay::ui::CalFormHost> MakeCalFormHost(material::ui::MatlForm* sender) override;
  // The selected spectrum of the current sample.
  assay::SpectrumStruct* GetSelectedSpectrum() override;
  void SpectrumChanged() override { SampleChanged(nullptr, nullptr); }

  assay::MaterialCal* GetCalMatl() const override;
  assay::QntSampleStruct* GetCurrentSample() const;
  assay::QntSampleStruct* GetSample(const char* name) const;
  QntDoc* GetQntDoc() const;
  // The selected sample spectrum's index in the current sample; -1.
  int GetSelectedSpectrumNum() const;
  wxTreeItemId GetCurrentSampleItem() const { return sampleItem_; }
  // With the current sample or one of its spectra selected, the sample's
  // result report; otherwise the report of the sample's calibration (or
  // the form's own page).
  wxPrintout* OnCreatePrintout() override;


  bool LoadSampleTree(const wxTreeItemId& sampleItem, assay::QntSampleStruct& sample);
  void ExpandSample(const wxTreeItemId& sampleItem, bool expand);
  void SampleSelectChanged(const wxTreeItemId& item);
  void SampleChanged(const char* newName, wxView* sender);
  void PasteSampleSpectrum(unsigned n);
  bool SelectItemByName(const char* name);

  wxTreeItemId GetMaterialItem(const wxTreeItemId& item) const override;
  void MatlChanged(const char* newName, material::ui::MatlForm* sender) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnSelchanged(const wxTreeItemId& item) override;
  void OnItemExpanding(const wxTreeItemId& item) override;

  void Paste() override;
  wxString PasteText() const override;
  bool Copy() override;
  bool CanDelete() const override;
  void Delete() override;
  void Verify(bool checkMarkedLines) override;
  const char* PasteAnalyte() override;
  void UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) override;
  void SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) override;
  void RemoveAnalyte(int index) override;

  // Label editing of a sample item (the calibration's items as the
  // calibration tree): false refuses.
  bool OnBeginSampleEdit(const wxTreeItemId& item);
  // Renames the sample when the name is acceptable; a refusal is shown and
  // the label stays.
  void OnEndSampleEdit(const wxTreeItemId& item, const wxString& text, bool cancelled);

  // Saves the document and, with writeIni, the current sample's results
  // INI beside it; false (reported unless quiet) when either failed or the
  // document was never saved.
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
  wxTreeItemId sampleItem_;
  wxDECLARE_DYNAMIC_CLASS(QntTreeView);
};

}  // namespace assayui
