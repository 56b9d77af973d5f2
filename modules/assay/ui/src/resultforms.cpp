/*
 * Shows the quantitative result of one assay sample in a form, lets the user rename that sample,
 * and supplies the texts, questions and dialog calls that assay forms use. A pane made from its
 * class info gets a host from the tree, builds its view on that host and loads it with
 * UpdateData(false). The view's DoDataExchange then works both ways: false copies the current
 * sample into the controls, true checks the typed name and reports a change to the host. Questions
 * and modal dialogs go through two shared, replaceable functions that fall back to the normal wx
 * windows when empty.
 */
#include "assayui/resultforms.h"

#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>

#include "material/ui/materialtree.h"
#include "velrix/helpers.h"

namespace assay::ui {

// Without a calibration the label comes back unchanged. The inner call needs its assay::
// qualifier, because this function hides the one of the same name in the outer namespace.
wxString IntensityLabel(const wxString& label, const MaterialCal* cal) {
  if (!cal) return label;
  return wxString::FromUTF8(assay::IntensityLabel(label.utf8_string(), cal->fitSettings.extractionMode));
}

using material::ui::FormatNumber;

// --- Texts ---------------------------------------------------------------------

const platform::ResourceTable& GetAssayFormResources() {
  // Built on the first call and shared by all later ones. Entries holding %s are meant for the
  // two-argument AssayFormString, which fills in the unit or name.
  static const platform::ResourceTable table(
      "assayforms",
      {
          {kIdsAnalyteNoName, "An analyte name must be specified"},
          {kIdsAnalyteNameUsed, "The specified analyte name is already used"},
          {kIdsElementUsed, "The specified element is already used"},
          {kIdsColumnIntensity, "Intensity (cps)"},
          {kIdsMinConcLabel, "Min. Concentration (%s):"},
          {kIdsMaxConcLabel, "Max. Concentration (%s):"},
          {kIdsSampleNoName, "A sample name must be specified"},
          {kIdsSampleNameUsed, "The specified sample name is already used"},
          {kIdsTitleAnalyte, "Analyte Calibration"},
          {kIdsTitleSampleResults, "Sample Results"},
          {kIdsColumnAnalyte, "Analyte"},
          {kIdsColumnEnergy, "Energy (keV)"},
          {kIdsColumnConcentration, "Concentration"},
          {kIdsColumnCalName, "Name"},
          {kIdsColumnAcqTemplate, "Acq. Template"},
          {kIdsColumnAnalytes, "Analytes"},
          {kIdsSampleNameIsStandard,
           "The sample name cannot be the name of a calibration standard. This is reserved for drift corrections."},
          {kIdsTitleQntResults, "Quantitative Results"},
          {kIdsRunTimeLabel, "Run Time (sec.):"},
          {kIdsLiveTimeLabel, "Live Time (sec.):"},
          {kIdsRunTime, "Run Time"},
          {kIdsLiveTime, "Live Time"},
          {kIdsTitleAcqTemplate, "Acquisition Template"},
          {kIdsTitleMarkedPeaks, "Acquisition Templates Marked Peaks"},
          {kIdsBulk, "Bulk"},
          {kIdsUnchangedTemplate, "Unchanged (%s)"},
          {kIdsThicknessUnitLabel, "Thickness (%s):"},
          {kIdsColumnDriftEnergy, "Energy (keV)"},
          {kIdsColumnDriftArea, "Area (cps-keV)"},
          {kIdsColumnDriftCorrection, "Correction"},
          {kIdsNoDriftDate, "None"},
          {kIdsChangeTemplateQuestion,
           "Changing the acquisition template will cause this acquisition template to be removed from the "
           "calibration, along with any associated spectra.\n\nAre you sure you wish to do this?"},
          {kIdsInstrumentSettings, "Instrument-Dependent Settings"},
          {kIdsFittedPeakArea, "Extract from Fitted Peak Area"},
          {kIdsFittedPeakHeight, "Extract from Fitted Peak Height"},
          {kIdsSpectrumArea, "Extract from Spectrum Area"},
          {kIdsSpectrumHeight, "Extract from Spectrum Height"},
          {kIdsBadStoichiometry, "Bad stoichimetry defined for analyte"},
          {kIdsElementNone, "None"},
          {kIdsLineNone, "None"},
          {kIdsNoDevicePages, "The device pages come with the acquisition module's windows, which this program lacks."},
          {kIdsNoMcaAssigned, "No MCA is assigned to the spectrometer: assign one under Acquisition, Spectrometer."},
      });
  return table;
}

// An id that the table lacks gives an empty string, not an error.
wxString AssayFormString(int id) {
  const std::string* text = GetAssayFormResources().FindString(id);
  return text ? wxString::FromUTF8(*text) : wxString();
}

// Only the first %s is replaced, as plain text and not as a printf format, so a percent sign in
// the argument does no harm. With "nm", "Thickness (%s):" becomes "Thickness (nm):"; a text
// without %s stays as it is.
wxString AssayFormString(int id, const wxString& arg) {
  wxString text = AssayFormString(id);
  text.Replace("%s", arg, false);
  return text;
}

// --- Questions and dialogs ---------------------------------------------------------

namespace {

// A function-local static exists from its first use on, so a replacement can be installed even
// during the start-up of other static objects. An empty function means the default message box.
FormQuestion& Question() {
  static FormQuestion question;
  return question;
}

DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}

}  // namespace

// Hands back the replaced function so that the caller can restore it later; passing an empty one
// brings back the message box.
FormQuestion SetFormQuestion(FormQuestion question) {
  FormQuestion previous = std::move(Question());
  Question() = std::move(question);
  return previous;
}

// The installed function decides alone when there is one, and no window is opened here. Otherwise
// only a Yes counts as true.
bool AskFormQuestion(const wxString& text, const wxString& caption) {
  if (Question()) return Question()(text, caption);
  return wxMessageBox(text, caption, wxYES_NO | wxICON_QUESTION) == wxYES;
}

// Works like SetFormQuestion, for modal dialogs: keep the returned runner to put it back
// afterwards.
DialogRunner SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

// An installed runner's return value stands in for the modal result, so it has to be an id that
// the caller would expect from ShowModal.
int RunFormDialog(wxDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.ShowModal();
}

// Works out the id to end with, but does not close the dialog. For wxID_OK the validators run
// first and the data is transferred only if they pass; a failure of either gives 0. Other ids,
// such as cancel, skip both steps.
int EndDialogAs(wxDialog& dialog, int id) {
  if (id == wxID_OK && !(dialog.Validate() && dialog.TransferDataFromWindow())) return 0;
  return id;
}

// --- Bases -----------------------------------------------------------------------------

wxString CalView::Caption() const {
  const MaterialCal* cal = GetCalMatl();
  return cal ? wxString::FromUTF8(cal->name) : wxString();
}

// --- NoQntView ---------------------------------------------------------------------------

NoQntView::NoQntView(wxWindow* parent, CalFormHost* host) : BaseQntView(parent, host, IDD_NOQNTVIEW) {
  FinishLayout();
}

// There is nothing to edit, so saving always succeeds and loading only sets the title.
bool NoQntView::DoDataExchange(bool save) {
  if (!save) SetTitle(AssayFormString(kIdsTitleQntResults));
  return true;
}

// --- QntView -------------------------------------------------------------------------------

namespace {

// Adds two cells, label and value, so in a two-column sizer each call fills one row and the order
// of calls is the order of rows. labelOut serves callers that must change the label later.
wxStaticText* AddValue(wxWindow* parent, wxFlexGridSizer* sizer, const wxString& label, int id,
                       wxStaticText** labelOut = nullptr) {
  auto* l = new wxStaticText(parent, wxID_ANY, label);
  if (labelOut) *labelOut = l;
  sizer->Add(l, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* value = new wxStaticText(parent, id, "");
  sizer->Add(value, 1, wxEXPAND);
  return value;
}

// A value that shows a text of any length in full: read-only, wrapped at
// the form's width, a few lines high and scrolled beyond them, with the
// whole text as its tooltip too.
wxTextCtrl* AddLongValue(wxWindow* parent, wxFlexGridSizer* sizer, const wxString& label, int id, int lines) {
  auto* l = new wxStaticText(parent, wxID_ANY, label);
  sizer->Add(l, 0, wxALIGN_RIGHT | wxALIGN_TOP | wxRIGHT | wxTOP, 6);
  auto* value = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_NONE);
  // With the parent's colour and no border, the read-only text control looks like the static
  // values around it.
  value->SetBackgroundColour(parent->GetBackgroundColour());
  // The width is left to the sizer; the height is the line count times the character height plus
  // 8, so 4 lines of 16 pixels give 72.
  value->SetMinSize(wxSize(-1, value->GetCharHeight() * lines + 8));
  sizer->Add(value, 1, wxEXPAND);
  return value;
}

// ChangeValue sets the text without sending a text-changed event, which SetValue would send.
void ShowLongValue(wxTextCtrl* value, const wxString& text) {
  value->ChangeValue(text);
  value->SetToolTip(text);
}

}  // namespace

QntView::QntView(wxWindow* parent, CalFormHost* host) : BaseQntView(parent, host, IDD_QNTVIEW) {
  auto* top = new wxFlexGridSizer(2, wxSize(6, 6));
  top->AddGrowableCol(1);
  top->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  name_ = new wxTextCtrl(this, IDC_QNT_NAME);
  top->Add(name_, 1, wxEXPAND);
  thickness_ = AddValue(this, top, "Thickness (nm):", IDC_QNT_THICKNESS, &thicknessLabel_);
  // AddValue creates labels with wxID_ANY, so this one gets its own id afterwards.
  thicknessLabel_->SetId(IDC_QNT_THICKNESS_LABEL);
  BodySizer()->Add(top, 0, wxEXPAND);
  // The list starts without columns; DoDataExchange adds them on the first load.
  list_ = new wxListCtrl(this, IDC_QNT_LIST, wxDefaultPosition, FromDIP(wxSize(420, 200)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  BodySizer()->Add(list_, 1, wxEXPAND | wxTOP | wxBOTTOM, 6);
  auto* bottom = new wxFlexGridSizer(2, wxSize(6, 4));
  bottom->AddGrowableCol(1);
  total_ = AddValue(this, bottom, "Total Concentration (wt%):", IDC_QNT_TOTAL);
  iterations_ = AddValue(this, bottom, "Iterations:", IDC_QNT_ITERATIONS);
  status_ = AddLongValue(this, bottom, "Error Message:", IDC_QNT_STATUS, 2);
  warnings_ = AddLongValue(this, bottom, "Warnings:", IDC_QNT_WARNINGS, 4);
  // Rows count from 0, so this is the Warnings row; the index must follow if rows are added or
  // moved above it.
  bottom->AddGrowableRow(3);
  BodySizer()->Add(bottom, 0, wxEXPAND);
  FinishLayout();
}

QntSampleStruct QntView::DisplaySample(const QntSampleStruct& sample) { return sample.Shown(); }

double QntView::TotalConcentration(const QntSampleStruct& sample) { return sample.TotalConcentration(); }

// Rebuilds all rows: the analytes first, then the difference analyte if one is named, then the
// known constituents. It relies on the three columns being there already.
void QntView::FillList(const QntSampleStruct& shown) {
  list_->DeleteAllItems();
  const MaterialCal& cal = shown.cal;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    // The factor converts to the unit named in brackets after the analyte. It must multiply the
    // value and its error alike, while intensities are shown without it.
    const double f = material::GetConcTypeFact(a.concType);
    const long row = list_->InsertItem(list_->GetItemCount(),
                                       wxString::FromUTF8(a.name + " (" + material::GetConcTypeStr(a.concType) + ")"));
    list_->SetItem(row, 1, wxString::FromUTF8(velrix::GetErrorNumStr(shown.data.GetC(i) * f, shown.data.GetCError(i) * f)));
    list_->SetItem(row, 2, wxString::FromUTF8(velrix::GetErrorNumStr(shown.data.GetI(i), shown.data.GetIError(i))));
  }
  // An empty name means that no analyte is determined by difference. The row has neither an error
  // nor an intensity, so its last cell stays blank.
  if (!cal.differenceAnalyte.empty()) {
    const long row = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(cal.differenceAnalyte));
    list_->SetItem(row, 1, FormatNumber(shown.data.GetDifference()));
    list_->SetItem(row, 2, "");
  }
  // The known constituents, which the total counts, are listed too.
  for (unsigned k = 0; k < cal.GetNKnowns(); ++k) {
    const material::KnownConstituent& known = cal.GetKnown(k);
    const long row = list_->InsertItem(list_->GetItemCount(), wxString::FromUTF8(known.stoichiometry + " (known)"));
    list_->SetItem(row, 1, FormatNumber(known.concentration));
    list_->SetItem(row, 2, "");
  }
  // Each column as wide as its longest text or its title, and never
  // narrower than its share of the list: no value is cut.
  const int share = (list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_)) / 3;
  // Each autosize call overwrites the width, so the content width is read before the title is
  // measured. With content 180, title 90 and share 133 the column becomes 180; with content 70 it
  // becomes 133.
  for (int c = 0; c < list_->GetColumnCount(); ++c) {
    list_->SetColumnWidth(c, wxLIST_AUTOSIZE);
    const int content = list_->GetColumnWidth(c);
    list_->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
    list_->SetColumnWidth(c, std::max({content, list_->GetColumnWidth(c), share, 60}));
  }
}

// Loading sets up the headings even when there is no current sample; after that, a missing sample
// ends either direction with success.
bool QntView::DoDataExchange(bool save) {
  QntSampleStruct* sample = GetCurrentSample();
  // The column count guards this block, so that repeated loads do not append the columns again.
  if (!save && list_->GetColumnCount() == 0) {
    const int width = (list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_)) / 3;
    const int columns[] = {kIdsColumnAnalyte, kIdsColumnConcentration, kIdsColumnIntensity};
    for (int c = 0; c < 3; ++c) list_->AppendColumn(AssayFormString(columns[c]), wxLIST_FORMAT_LEFT, std::max(60, width));
    SetTitle(AssayFormString(kIdsTitleSampleResults));
  }
  if (!save) {
    // The intensities' unit is the shown calibration's.
    wxListItem column;
    // The mask limits the change to the heading's text, so the column keeps its width.
    column.SetMask(wxLIST_MASK_TEXT);
    column.SetText(IntensityLabel(AssayFormString(kIdsColumnIntensity), sample ? &sample->cal : nullptr));
    list_->SetColumn(2, column);
  }
  if (!sample) return true;
  if (save) {
    const std::string name = name_->GetValue().utf8_string();
    // An unchanged name must leave before the duplicate check, which could otherwise find this
    // very sample and reject its own name.
    if (name == sample->name) return true;
    const wxString caption = wxString::FromUTF8(sample->name);
    const QntSamples* samples = GetSamples();
    if (name.empty()) return FailText(AssayFormString(kIdsSampleNoName), caption, name_);
    // A result of 0 or more is the index of a sample that already has the name. Without a sample
    // list this check is skipped.
    if (samples && samples->FindSample(name) >= 0) return FailText(AssayFormString(kIdsSampleNameUsed), caption, name_);
    if (sample->cal.GetStandardNum(name) >= 0)
      return FailText(AssayFormString(kIdsSampleNameIsStandard), caption, name_);
    // The new name goes into the view's copy first; then the host, if there is one, is given the
    // new label and told of the change, with this view passed along.
    copy_.name = name;
    if (GetCalHost()) {
      GetCalHost()->SetSelectedLabel(name);
      GetCalHost()->SampleChanged(name, this);
    }
    return true;
  }
  // Refreshing the copy on each load makes a later rename start from the sample now on display.
  copy_ = *sample;
  const QntSampleStruct shown = sample->Shown();
  const MaterialCal& cal = sample->cal;
  iterations_->SetLabel(wxString::Format("%d", sample->iterations).Left(100));
  // The status and every warning in full, whatever their length.
  ShowLongValue(status_, wxString::FromUTF8(sample->status));
  ShowLongValue(warnings_, wxString::FromUTF8(sample->warnings));
  total_->SetLabel(FormatNumber(sample->TotalConcentration()).Left(100));
  name_->ChangeValue(wxString::FromUTF8(sample->name));
  // The conversion depends on the density, so the value, its error and the unit in the label all
  // use the density of the shown data.
  const double f = cal.GetThickUnitsMul(shown.data.density);
  if (cal.IsThinFilm())
    thickness_->SetLabel(
        wxString::FromUTF8(velrix::GetErrorNumStr(shown.data.thickness * f, shown.data.thicknessError * f)));
  else
    thickness_->SetLabel(AssayFormString(kIdsBulk));
  // The thickness is enabled only where the calculation solves for it. A thin film of given
  // thickness still shows its number, but greyed.
  const material::CalcTypes type = cal.GetCalcType();
  const bool thick = type == material::CalcThickness || type == material::CalcConcentrationsAndThickness;
  thickness_->Enable(thick);
  thicknessLabel_->Enable(thick);
  thicknessLabel_->SetLabel(
      AssayFormString(kIdsThicknessUnitLabel, wxString::FromUTF8(cal.GetThickUnitsStr(shown.data.density))));
  // A sample measured for a drift correction keeps the standard's name; the
  // edit comes back for the next sample shown.
  name_->Enable(cal.GetStandardNum(sample->name) < 0);
  FillList(shown);
  // The new label texts may need other sizes than the old ones, so the form is laid out again.
  Layout();
  return true;
}

// --- Panes -------------------------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(AssayFormPane, wxPanel);
// Run-time class information lets wx create a pane through its default constructor, which takes no
// parent; CreateForm does the rest.
wxIMPLEMENT_DYNAMIC_CLASS(NoQntPane, AssayFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(QntPane, AssayFormPane);

// Fails before a host or view is made if the window cannot be created. The host must come before
// the view, which receives it, and the first load comes last because it needs the view's controls.
bool AssayFormPane::CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) {
  if (!Create(parent, id)) return false;
  // A null tree, or one that is no CalFormHostSource, supplies no host. The pane holds the host
  // and the view gets only a plain pointer, so the host must outlive the view's use of it.
  if (auto* source = dynamic_cast<CalFormHostSource*>(tree)) host_ = source->MakeCalFormHost(this);
  view_ = MakeView(this, host_.get());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);
  view_->UpdateData(false);
  return true;
}

// Before CreateForm has made a view there is nothing to validate, so the answer is true.
bool AssayFormPane::UpdateData(bool saveAndValidate) { return view_ == nullptr || view_->UpdateData(saveAndValidate); }

void AssayFormPane::OnFormUpdate(wxObject*) {
  if (view_) view_->OnUpdate();
}

// These return the class of the pane, not of the view inside it, so an object created from it
// still needs CreateForm.
wxClassInfo* GetNoQntViewClass() { return CLASSINFO(NoQntPane); }
wxClassInfo* GetQntViewClass() { return CLASSINFO(QntPane); }

}  // namespace assay::ui
