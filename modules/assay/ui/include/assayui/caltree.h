// The calibration tree view: the left pane of the calibration frames. It
// shows one EDS calibration of a calibration document, or every stored
// calibration of the current user (the calibrations window), each as a
// root with five folders: "Analytes", "Known Constituents", "Standards"
// (each standard with one item per standard spectrum), "Acquisition
// Templates" (each template with its "Source", "Optics" and "Detector"
// items) and "Reduction" (one item per analyte).
//
// Every item carries its kind and its index in the calibration
// (CalItemData), so that what an item stands for never depends on its
// label: a template named "Detector" is a template, not a detector item.
//
// Selecting an item shows its form beside the tree (FormClassFor, in
// formfactory.cpp). The tree also carries the edit commands, the
// standard-spectrum commands (paste, mark, fit, clear, verify) and the
// analysis queue's requests of the calibration: type 1 fits a standard
// spectrum, type 3 computes the FP standard factors of the FP analyte form.
#pragma once

#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assay/calrecords.h"
#include "assay/commands.h"
#include "assay/materialcal.h"
#include "assayui/calspectrumview.h"
#include "assayui/resultforms.h"
#include "material/ui/materialtree.h"

namespace material {
class Clipboard;
}

namespace assayui {

class CalDoc;

// What a tree item stands for.
enum class ItemKind {
  None,
  CalRoot,
  AnalytesFolder,
  KnownsFolder,
  StandardsFolder,
  TemplatesFolder,
  ReductionFolder,
  Analyte,
  Known,
  Standard,
  StandardSpectrum,  // index: the spectrum's position under its standard
  Template,
  Source,            // index: the template's position
  Optics,
  Detector,
  ReductionAnalyte,
  Sample,
  SampleSpectrum,
};

class CalItemData : public wxTreeItemData {
public:
  CalItemData(ItemKind kind, int index) : kind(kind), index(index) {}
  ItemKind kind;
  int index;
};

// The kinds of an acquisition-template item: none (or the template item
// itself), its source, optics or detector.
enum AcqTemplateTypes { AcqTemplateNone = 0, AcqTemplateSource = 1, AcqTemplateOptics = 2, AcqTemplateDetector = 3 };

// Queue request types of the module.
inline constexpr int kRequestFitStandard = 1;
inline constexpr int kRequestFitSample = 2;
inline constexpr int kRequestStndFacts = 3;
inline constexpr int kRequestResults = 4;
inline constexpr int kRequestDrift = 5;

// The images the calibration tree adds to the material tree's list.
inline constexpr int kImageReduction = 6;
inline constexpr int kImageStdSpectrum = 7;
inline constexpr int kImageSource = 8;
inline constexpr int kImageOptics = 9;
inline constexpr int kImageDetector = 10;
inline constexpr int kImageTemplate = 11;
inline constexpr int kImageTemplates = 12;

class CalTreeView;

// The host of a form beside a calibration tree: the calibration, the
// selection (found from the items' tags) and the changes go through the
// tree.
class CalTreeFormHost : public assay::ui::CalFormHost {
public:
  CalTreeFormHost(CalTreeView* tree, material::ui::MatlForm* sender) : tree_(tree), sender_(sender) {}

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
  CalTreeView* tree_;
  material::ui::MatlForm* sender_;
};

class CalTreeView : public material::ui::BaseMatlTreeView,
                    public assay::ui::CalFormHostSource,
                    public assay::ui::CalSpectrumHost {
public:
  CalTreeView();
  ~CalTreeView() override;

  bool OnCreate(wxDocument* doc, long flags) override;

  // --- what the material tree asks ------------------------------------------
  bool CanUseMaterialName(const char* name) const override;
  material::BaseMaterialCal* GetBaseCalMatl() const override { return GetCalMatl(); }
  material::BaseMaterial* GetMatl() const override { return GetCalMatl(); }
  velrix::SourceStruct* GetSource() override;
  velrix::OpticsStruct* GetOptics() override;
  velrix::DetectorStruct* GetDetector() override;
  void SetSource(const velrix::SourceStruct& source) override;
  void SetOptics(const velrix::OpticsStruct& optics) override;
  void SetDetector(const velrix::DetectorStruct& detector) override;
  void MatlChanged(const char* newName, material::ui::MatlForm* sender) override;

  void Refresh() override;
  void Paste() override;
  bool CanPaste() const override;
  // The text of the Paste command for what the clipboard holds now; empty
  // when the application's paste decides.
  virtual wxString PasteText() const;
  bool Copy() override;
  bool CanDelete() const override;
  void Delete() override;
  bool EndSelect(const wxTreeItemId& item) override;

  // --- the calibration ---------------------------------------------------------
  // The calibration shown: the document's; null when there is none.
  virtual assay::MaterialCal* GetCalMatl() const;
  wxString IntensityLabel(const wxString& label) const override { return assay::ui::IntensityLabel(label, GetCalMatl()); }
  // Reads the calibration of that name into the document (the calibrations
  // window reads it from the store); false for another document.
  bool ReadMaterial(const char* name);
  bool IsQuant() const { return quant_; }
  bool IsCalsWindow() const;

  // --- the forms and spectrum views beside the tree ------------------------
  std::unique_ptr<assay::ui::CalFormHost> MakeCalFormHost(material::ui::MatlForm* sender) override;
  assay::MaterialCal* GetSpectrumCal() override { return GetCalMatl(); }
  // The selected standard spectrum of the current calibration.
  assay::SpectrumStruct* GetSelectedSpectrum() override;
  // The template's marked lines become the spectrum's marked peaks.
  void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templateName) override;
  void SpectrumChanged() override { MatlChanged(nullptr, nullptr); }
  // Marks the selected standard spectrum's peaks from the analytes' lines
  // (with the overlap the user enters); false when nothing was marked.
  virtual bool MarkStndPeaks();
  virtual bool CanMarkStndPeaks() const;

  // --- items -------------------------------------------------------------------
  static ItemKind KindOf(const wxTreeCtrl& tree, const wxTreeItemId& item);
  static int IndexOf(const wxTreeCtrl& tree, const wxTreeItemId& item);
  ItemKind SelectedKind() const;
  wxTreeItemId GetTemplatesItem() const { return templatesItem_; }
  wxTreeItemId GetReductionItem() const { return reductionItem_; }
  // The selection is a standard spectrum: its standard and spectrum.
  bool GetStndSpectrum(const assay::MaterialCal& cal, unsigned& standard, unsigned& spectrum) const;
  // The standard of the selection (a standard or one of its spectra); -1.
  int GetStndNum(const assay::MaterialCal& cal) const;
  AcqTemplateTypes GetAcqTemplateType() const;
  // The template of the selected template item or of one of its children.
  virtual assay::TemplateStruct* GetAcqTemplate();
  virtual void SetAcqTemplate(const assay::TemplateStruct& t);
  // Puts the form of the selection beside the tree.
  void SelectChanged(const wxTreeItemId& item);

  // --- standard-spectrum commands --------------------------------------------
  virtual void PasteStndSpectrum(unsigned n);
  virtual bool HasMarked() const;
  virtual void ClearStndMarks(bool notify);
  virtual void FitStndPks();
  virtual bool HasFitted() const;
  virtual void ClearStndFits();
  virtual void Verify(bool checkMarkedLines);
  virtual bool CanVerify(wxString& text) const;
  virtual const char* PasteAnalyte();
  virtual void UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines);
  virtual void SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed);
  // Writes each template of the calibration that the user's store lacks
  // into it (names compare exactly).
  virtual void SaveAcqTmplsToReg();
  // Refreshes the calibration's templates from the user's store.
  virtual void UpdateAcqTmpls();
  virtual bool HasTemplates() const;
  // Shows the findings of a verification, errors first; false when the
  // user stopped at one.
  void ReportMessages(const wxString& caption, const std::vector<assay::CheckStruct>& checks);

  // The clipboard the tree pastes from holds a spectrum.
  bool ClipboardHoldsSpectrum() const;
  // The clipboard of the copy and paste commands (the system's unless a
  // caller installs another; not owned).
  void UseClipboard(material::Clipboard* clipboard);

  // The end of a label edit: a calibration may not take the name of another
  // stored calibration (it would replace it); the rest as the material tree.
  virtual void HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled);

  // The context menu of an item (null: none).
  std::unique_ptr<wxMenu> ContextMenu(const wxTreeItemId& item) { return LoadContextMenu(item); }

  // The tree's notifications, also called by tests.
  virtual void OnSelchanged(const wxTreeItemId& item);
  virtual void OnItemExpanding(const wxTreeItemId& item);

  void OnUpdate(wxView* sender, wxObject* hint) override;
  // The calibration report (or the form's own page).
  wxPrintout* OnCreatePrintout() override;

  // Every box of the trees goes through the asker (a wx message box unless
  // a caller installs another): the text, caption and wx style; the answer
  // is wxOK, wxYES, wxNO or wxCANCEL.
  using MessageAsker = std::function<int(const wxString& text, const wxString& caption, long style)>;
  static void SetMessageAsker(MessageAsker asker);
  static int Ask(const wxString& text, const wxString& caption, long style, wxWindow* parent = nullptr);

protected:
  void OnCreateTree() override;
  std::unique_ptr<wxMenu> LoadContextMenu(const wxTreeItemId& item) override;
  void BuildTree() override;
  bool LoadMatlTree(const wxTreeItemId& root, const material::BaseMaterial& material) override;
  void AppendStandard(const material::BaseMaterial& material, unsigned index,
                      const wxTreeItemId& standardItem) override;
  void ClearSelect() override;
  velrix::BaseThreadedCommand* CreateThread(const material::ui::AnalysisQueueItem& item) override;
  void PrintContents(wxDC& dc, wxRect& body, const wxFont& bold, const wxFont& normal) override;
  void ShowMessage(const wxString& text, const wxString& caption) override;

  // Makes the frame's split with the tree and the empty form; false when
  // the view has no material frame.
  bool BuildFrame();
  // A calibration root with its five folders under parent.
  wxTreeItemId PopulateCalTree(const wxTreeItemId& parent, const wxString& name);
  bool ExpandCalTree(const wxTreeItemId& root, bool expand);
  void AppendAcqTemplate(const wxTreeItemId& templateItem, int index);
  // Tags item with kind and index.
  void Tag(const wxTreeItemId& item, ItemKind kind, int index);
  // The clipboard to use now: the installed one, or the system's opened
  // (held in system); null when it cannot be opened.
  material::Clipboard* OpenClipboard(std::unique_ptr<material::Clipboard>& system) const;
  // Makes a fit command for a spectrum of standard (a calibration standard
  // or a sample's data); null when either is missing.
  velrix::BaseThreadedCommand* MakeFitCommand(assay::MaterialCal& cal, const std::string& ownerName,
                                              const std::string& spectrumName, bool standardFlag, bool sample);
  // Whether the item is the current root or lies below it.
  bool IsInCurrentCal(const wxTreeItemId& item) const;
  // The hint of the document's views after a change.
  void NotifyViews(long hint);

  wxTreeItemId reductionItem_;
  wxTreeItemId templatesItem_;
  bool quant_ = false;

private:
  friend class CalTreeFormHost;
  class IntensityAdapter;
  std::unique_ptr<IntensityAdapter> intensity_;
  material::Clipboard* clipboard_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(CalTreeView);
};

}  // namespace assayui
