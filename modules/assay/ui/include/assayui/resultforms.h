// The form views of the quantification module's calibration and result
// frames, and what they need of the tree view beside them.
//
// The forms follow the material forms' scheme (material/ui/materialforms.h):
// each is a wxPanel built in code whose controls keep the system's ids;
// UpdateData(false) loads the controls from the record, UpdateData(true)
// validates them and stores only what changed, announcing it through the
// host's MatlChanged. A refused entry shows its message, focuses the
// control and answers false, which the tree takes as "keep the selection".
//
// The tree reaches a form through a CalFormHost. A tree view of this module
// (CalTreeView, QntTreeView) implements CalFormHostSource; the form panes
// below (dynamically creatable, for MatlFrame::SetForm) ask the tree for a
// host when the frame creates them, exactly as the material module's
// FormPane does with its TreeFormHost.
//
// Concentrations are stored in wt%; a result shown in ppm or ppb is scaled
// by ConcDisplayFactor (1 wt% = 10^4 ppm = 10^7 ppb).
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "assay/materialcal.h"
#include "assay/qntsample.h"
#include "platform/resources.h"
#include "material/ui/materialforms.h"
#include "material/ui/matlform.h"

namespace assay::ui {

// --- Texts ---------------------------------------------------------------------

enum AssayFormStringIds : int {
  kIdsAnalyteNoName = 6505,
  kIdsAnalyteNameUsed = 6506,
  kIdsElementUsed = 6507,
  kIdsColumnIntensity = 6512,
  kIdsMinConcLabel = 6517,
  kIdsMaxConcLabel = 6518,
  kIdsSampleNoName = 6520,
  kIdsSampleNameUsed = 6521,
  kIdsTitleAnalyte = 6522,
  kIdsTitleSampleResults = 6526,
  kIdsColumnAnalyte = 6547,
  kIdsColumnEnergy = 6550,
  kIdsColumnConcentration = 6561,
  kIdsColumnCalName = 6562,
  kIdsColumnAcqTemplate = 6563,
  kIdsColumnAnalytes = 6564,
  kIdsSampleNameIsStandard = 6582,
  kIdsTitleQntResults = 6684,
  kIdsRunTimeLabel = 6716,
  kIdsLiveTimeLabel = 6717,
  kIdsRunTime = 6718,
  kIdsLiveTime = 6719,
  kIdsTitleAcqTemplate = 6720,
  kIdsTitleMarkedPeaks = 6721,
  kIdsBulk = 6722,
  kIdsUnchangedTemplate = 6730,
  kIdsThicknessUnitLabel = 6754,
  kIdsColumnDriftEnergy = 6761,
  kIdsColumnDriftArea = 6762,
  kIdsColumnDriftCorrection = 6763,
  kIdsNoDriftDate = 6764,
  kIdsChangeTemplateQuestion = 6765,
  kIdsInstrumentSettings = 6766,
  kIdsFittedPeakArea = 6769,
  kIdsFittedPeakHeight = 6770,
  kIdsSpectrumArea = 6771,
  kIdsSpectrumHeight = 6772,
  kIdsBadStoichiometry = 6790,
  kIdsElementNone = 6792,
  kIdsLineNone = 6793,
  // Texts of this program.
  kIdsNoMcaAssigned = 6950,
  kIdsNoDevicePages = 6951,
};

// The forms' string table; "" for an id it does not have.
const platform::ResourceTable& GetAssayFormResources();
wxString AssayFormString(int id);
// The text with its "%s" replaced by arg.
wxString AssayFormString(int id, const wxString& arg);

// --- Questions and modal dialogs, replaceable for hosts without a user ------

// A Yes/No question (question icon); true for Yes. Tests install their own
// answer; empty restores the message box. Answers the previous one.
using FormQuestion = std::function<bool(const wxString& text, const wxString& caption)>;
FormQuestion SetFormQuestion(FormQuestion question);
bool AskFormQuestion(const wxString& text, const wxString& caption);

// How the forms run their modal dialogs: ShowModal by default. A test
// installs a runner that works the dialog's controls and ends it (with
// EndDialogAs). Answers the previous runner.
using DialogRunner = std::function<int(wxDialog& dialog)>;
DialogRunner SetDialogRunner(DialogRunner runner);
int RunFormDialog(wxDialog& dialog);
// What the dialog's OK or Cancel button does: OK validates and transfers
// the data (a refusal keeps the dialog and answers 0); answers the id.
int EndDialogAs(wxDialog& dialog, int id);

// --- What the forms need of the tree view ------------------------------------

// A label of intensities written for counts per second ("I (cps)",
// "I/C (counts/s wt%)") in the unit of the calibration's intensities: a
// fitted or spectrum area is counts times keV per channel, so its rate is
// keV·counts/s; a height is counts per second (in its channel). Without a
// calibration the label stays.
wxString IntensityLabel(const wxString& label, const MaterialCal* cal);

class CalFormHost : public material::ui::MaterialFormHost {
public:
  // The EDS calibration shown: the calibration tree's, or the current
  // sample's in a result tree (CalTreeView::GetCalMatl). Null when none.
  virtual MaterialCal* GetCalMatl() = 0;
  material::BaseMaterial* GetMatl() override { return GetCalMatl(); }
  material::BaseMaterialCal* GetBaseCalMatl() override { return GetCalMatl(); }
  wxString IntensityLabel(const wxString& label) override { return assay::ui::IntensityLabel(label, GetCalMatl()); }

  // The tree is a result tree (QntTreeView): the template's quick-drift
  // corrections are the sample's own and can be edited.
  virtual bool IsQuant() const { return false; }
  // Analyte i replaced in the calibration (CalTreeView::SetAnalyte): the
  // calibration drops and ensures templates as the analyte's template
  // changes.
  virtual void SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) {
    if (MaterialCal* cal = GetCalMatl()) cal->SetAnalyte(i, analyte);
  }
  // The template of the selected template item (or of its Source, Optics
  // or Detector child); null when none is selected.
  virtual TemplateStruct* GetAcqTemplate() { return nullptr; }
  // A changed copy of that template back into the tree's calibration.
  virtual void SetAcqTemplate(const TemplateStruct& templ) {
    if (TemplateStruct* t = GetAcqTemplate()) *t = templ;
  }
  // The result tree's current sample and the document's samples; null in
  // a calibration tree.
  virtual QntSampleStruct* GetCurrentSample() { return nullptr; }
  virtual QntSamples* GetSamples() { return nullptr; }
  // The current sample was renamed through form (QntTreeView::
  // SampleChanged): the document renames it and is marked modified.
  virtual void SampleChanged(const std::string& /*newName*/, wxWindow* /*form*/) {}
};

// Implemented by the tree views of this module: a host over the tree for a
// form it shows (sender is the form, for MatlChanged).
class CalFormHostSource {
public:
  virtual ~CalFormHostSource() = default;
  virtual std::unique_ptr<CalFormHost> MakeCalFormHost(material::ui::MatlForm* sender) = 0;
};

// --- The bases ---------------------------------------------------------------

// The base of the calibration forms (analyte, marked lines, template and
// quick-drift forms).
class CalView : public material::ui::BaseMaterialFormView {
public:
  CalFormHost* GetCalHost() const { return calHost_; }
  // The calibration of the host; null without one.
  MaterialCal* GetCalMatl() const { return calHost_ ? calHost_->GetCalMatl() : nullptr; }
  // The caption of the form's messages: the calibration's name.
  wxString Caption() const;

protected:
  CalView(wxWindow* parent, CalFormHost* host, int dialogId)
      : BaseMaterialFormView(parent, host, dialogId), calHost_(host) {}

private:
  CalFormHost* calHost_;
};

// The base of the result forms.
class BaseQntView : public material::ui::NoMatlView {
public:
  CalFormHost* GetCalHost() const { return calHost_; }
  QntSampleStruct* GetCurrentSample() const { return calHost_ ? calHost_->GetCurrentSample() : nullptr; }
  QntSamples* GetSamples() const { return calHost_ ? calHost_->GetSamples() : nullptr; }

protected:
  BaseQntView(wxWindow* parent, CalFormHost* host, int dialogId)
      : NoMatlView(parent, host, dialogId), calHost_(host) {}

private:
  CalFormHost* calHost_;
};

enum ResultFormIds : int {
  IDD_QNTVIEW = 6105,
  IDD_NOQNTVIEW = 6111,
  IDC_QNT_LIST = 6206,
  IDC_QNT_THICKNESS = 6210,
  IDC_QNT_TOTAL = 6213,
  IDC_QNT_NAME = 6255,
  IDC_QNT_STATUS = 6256,
  IDC_QNT_ITERATIONS = 6257,
  IDC_QNT_THICKNESS_LABEL = 6258,
  IDC_QNT_WARNINGS = 6259,
};

// The result form of a document without samples.
class NoQntView : public BaseQntView {
public:
  NoQntView(wxWindow* parent, CalFormHost* host);

protected:
  bool DoDataExchange(bool save) override;
};

// One sample's name and results.
class QntView : public BaseQntView {
public:
  const char* GetHelpTopic() const override { return "Quantitative_Result_View.htm"; }
  QntView(wxWindow* parent, CalFormHost* host);

  // The sample as shown: the stored results, with the calibration's fixed
  // thickness (concentration and no calculation) and composition
  // (thickness and no calculation) in place of the computed ones. The
  // sample itself is not changed.
  static QntSampleStruct DisplaySample(const QntSampleStruct& sample);
  // The sum of the shown concentrations, the difference analyte's share
  // and the calibration's known constituents included (wt%).
  static double TotalConcentration(const QntSampleStruct& shown);

  wxTextCtrl* NameBox() const { return name_; }
  wxStaticText* ThicknessText() const { return thickness_; }
  wxStaticText* ThicknessLabel() const { return thicknessLabel_; }
  wxListCtrl* ResultList() const { return list_; }
  wxStaticText* TotalText() const { return total_; }
  wxStaticText* IterationsText() const { return iterations_; }
  wxTextCtrl* StatusText() const { return status_; }
  wxTextCtrl* WarningsText() const { return warnings_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  void FillList(const QntSampleStruct& shown);

  QntSampleStruct copy_;
  wxTextCtrl* name_ = nullptr;
  wxStaticText* thicknessLabel_ = nullptr;
  wxStaticText* thickness_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxStaticText* total_ = nullptr;
  wxStaticText* iterations_ = nullptr;
  wxTextCtrl* status_ = nullptr;
  wxTextCtrl* warnings_ = nullptr;
};

// --- The panes the frames place -----------------------------------------------

// The pane of one form of this module: a dynamically creatable wxPanel
// (MatlFrame::SetForm creates it from its class) that makes its form inside
// itself with a host from the tree (CalFormHostSource). A tree that is no
// CalFormHostSource gives the form no host: it then loads and stores
// nothing.
class AssayFormPane : public wxPanel, public material::ui::MatlForm {
public:
  bool CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) override;
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool saveAndValidate) override;
  void OnFormUpdate(wxObject* hint) override;
  bool OnFormCommand(int command) override { return view_ && view_->OnCommand(command); }
  bool OnFormUpdateCommand(int command, wxUpdateUIEvent& event) override {
    return view_ && view_->OnUpdateCommand(command, event);
  }
  wxPrintout* CreateFormPrintout() override { return view_ ? view_->CreatePrintout() : nullptr; }

  material::ui::NoMatlView* GetView() const { return view_; }
  CalFormHost* GetHost() const { return host_.get(); }

protected:
  virtual material::ui::NoMatlView* MakeView(wxWindow* parent, CalFormHost* host) = 0;

private:
  std::unique_ptr<CalFormHost> host_;
  material::ui::NoMatlView* view_ = nullptr;
  wxDECLARE_ABSTRACT_CLASS(AssayFormPane);
};

#define ASSAY_FORM_PANE(Pane, View)                                                          \
  class Pane : public AssayFormPane {                                                        \
  public:                                                                                    \
    View* GetForm() const { return static_cast<View*>(GetView()); }                          \
                                                                                             \
  protected:                                                                                 \
    material::ui::NoMatlView* MakeView(wxWindow* parent, CalFormHost* host) override {       \
      return new View(parent, host);                                                         \
    }                                                                                        \
                                                                                             \
  private:                                                                                   \
    wxDECLARE_DYNAMIC_CLASS(Pane);                                                           \
  };

ASSAY_FORM_PANE(NoQntPane, NoQntView)
ASSAY_FORM_PANE(QntPane, QntView)

// The pane classes of the result forms.
wxClassInfo* GetNoQntViewClass();
wxClassInfo* GetQntViewClass();

}  // namespace assay::ui
