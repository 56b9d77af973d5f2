/*
 * Connects the menu commands of the calibration and result frames to the tree view, the document
 * or the spectrum pane that carries them out. Every command of one list is bound to the same two
 * handlers, one that runs it and one that refreshes its menu item. Both go by the same enabling
 * test, so a command that arrives while disabled does nothing. Commands not known here go on to
 * the base frame. The properties sheet and the file question are passed in as callables, so the
 * code around them does not depend on a particular dialog.
 */
#include "assayui/calframes.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <filesystem>

#include "assay/assaystrings.h"
#include "assayui/assayresources.h"
#include "assayui/caldocs.h"
#include "assayui/calspectrumview.h"
#include "assayui/caltree.h"
#include "assayui/qnttree.h"
#include "assayui/quickdrift.h"
#include "material/ui/materialtree.h"
#include "material/ui/wxclipboard.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/edsview.h"

namespace assayui {

wxIMPLEMENT_DYNAMIC_CLASS(EDSMatlFrame, material::ui::MatlFrame);
wxIMPLEMENT_DYNAMIC_CLASS(CalFrame, EDSMatlFrame);
wxIMPLEMENT_DYNAMIC_CLASS(QntFrame, EDSMatlFrame);

namespace {

using namespace material::ui;

// The range is half open: first itself belongs to it, first + kMaxPasteTemplates no longer does.
bool InRange(int command, int first) { return command >= first && command < first + kMaxPasteTemplates; }

bool ClipboardHoldsSpectrum(const CalTreeView& tree) { return tree.ClipboardHoldsSpectrum(); }

// One runner shared by all frames, made on first use.
velrixeds::SheetRunner& PropertiesRunner() {
  static velrixeds::SheetRunner run;
  return run;
}

// The standard whose spectrum "Properties..." edits: the calibration's
// standard holding the selected spectrum (that spectrum, page mask 383) or
// the selected standard (its first spectrum, page mask 7).
struct StandardTarget {
  assay::StandardCal* standard = nullptr;
  int spectrum = 0;
  int mask = 0;
};

StandardTarget SelectedStandard(CalTreeView& tree) {
  StandardTarget target;
  assay::MaterialCal* cal = tree.GetCalMatl();
  if (cal == nullptr) return target;
  unsigned s = 0, k = 0;
  // A selected spectrum takes precedence over a selected standard. The indices come from the tree,
  // so they are checked against the calibration before use; if neither fits, the target keeps its
  // null standard. The pointer leads into the calibration and must not outlive a change of its
  // standards.
  if (tree.GetStndSpectrum(*cal, s, k) && s < cal->GetNStandards()) {
    target = {&cal->GetCalStandard(s), static_cast<int>(k), 383};
  } else if (const int n = tree.GetStndNum(*cal); n >= 0 && static_cast<unsigned>(n) < cal->GetNStandards()) {
    target = {&cal->GetCalStandard(static_cast<unsigned>(n)), 0, 7};
  }
  return target;
}

}  // namespace

// The swap leaves the former runner in run, so the caller gets it back and can restore it later.
velrixeds::SheetRunner EDSMatlFrame::SetPropertiesRunner(velrixeds::SheetRunner run) {
  std::swap(PropertiesRunner(), run);
  return run;
}

assay::StandardCal::SpectrumEditor EDSMatlFrame::PropertiesEditor(wxWindow* parent) {
  return assay::ui::MakeSpectrumEditor(parent, PropertiesRunner());
}

// Null whenever the form beside the tree is something other than a spectrum pane, so callers have
// to check.
velrixeds::BaseEDSView* EDSMatlFrame::SpectrumView() const {
  auto* pane = dynamic_cast<assay::ui::CalSpectrumPane*>(GetForm());
  return pane ? pane->GetView() : nullptr;
}

// The asker gets a proposed folder and file name and fills in the path; when it returns false
// nothing is written. A successful write is announced through SourceFileWritten, a failed one is
// shown to the user.
void EDSMatlFrame::WriteSourceFile(const assay::TemplateStruct& t, const SourceFileAsker& ask) {
  velrix::SourceDistribution distribution;
  t.settings.spectrum.source.SetSourceDistribution(distribution);
  // The source spectrum's name (the template's when the source has none)
  // in the folder, with the extension once.
  std::string name = distribution.description.empty() ? t.GetName() : distribution.description;
  // "Tube.ssp" is cut to "Tube" here and gets its extension back below, so it does not become
  // "Tube.ssp.ssp". The length test keeps a name that is nothing but the extension from being cut
  // to an empty one.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ssp") == 0) name.resize(name.size() - 4);
  const std::filesystem::path proposed = velrix::EnsureSourceFolder() / (name + ".ssp");
  wxString path;
  if (!ask(wxString::FromUTF8(proposed.parent_path().string()), wxString::FromUTF8(proposed.filename().string()),
           path))
    return;
  std::string error;
  const std::filesystem::path written(path.utf8_string());
  if (!distribution.Write(written, &error))
    CalTreeView::Ask(wxString::FromUTF8(error), "Create Source Spectrum File", wxOK | wxICON_ERROR, this);
  else
    velrix::SourceFileWritten(written);
}

bool EDSMatlFrame::CanEditProperties() const {
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr) return false;
  const StandardTarget target = SelectedStandard(*tree);
  // A selected standard decides alone: if it has no spectra the answer is false, even when the
  // document's current sample has some.
  if (target.standard != nullptr) return target.standard->GetNSpectra() > 0;
  auto* qnt = dynamic_cast<QntDoc*>(GetDocument());
  const assay::QntSampleStruct* sample = qnt ? qnt->GetCurrentSample() : nullptr;
  return sample != nullptr && sample->data.GetNSpectra() > 0;
}

void EDSMatlFrame::EditProperties() {
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr || !CanEditProperties()) return;
  const assay::StandardCal::SpectrumEditor editor = PropertiesEditor(this);
  const StandardTarget target = SelectedStandard(*tree);
  auto* qnt = dynamic_cast<QntDoc*>(GetDocument());
  if (target.standard != nullptr) {
    // A false result means there is no change to announce, so neither the document nor the views
    // are touched.
    if (!target.standard->EditProperties(editor, target.spectrum, target.mask)) return;
    if (qnt == nullptr) {
      // In a calibration document the change takes the tree's usual route; in a result document it
      // goes on to the common end below.
      tree->MatlChanged(nullptr, nullptr);
      return;
    }
  } else {
    assay::QntSampleStruct* sample = qnt ? qnt->GetCurrentSample() : nullptr;
    if (sample == nullptr) return;
    auto* results = dynamic_cast<QntTreeView*>(tree);
    const int k = results ? results->GetSelectedSpectrumNum() : -1;
    // With spectrum 2 selected this edits spectrum 2 with page mask 127; with none selected, k is
    // -1 and the first spectrum is edited with mask 7.
    if (!sample->data.EditProperties(editor, k >= 0 ? k : 0, k >= 0 ? 127 : 7)) return;
  }
  // Here qnt cannot be null: the standard branch has returned without it, and the other branch
  // needs a sample from it.
  qnt->Modify(true);
  qnt->UpdateAllViews(assay::kHintCalChanged, -1);
}

// The commands the frame binds. A new command handled below must also be listed here, or its menu
// event never reaches these handlers. The list is built once, on first use.
const std::vector<int>& EDSFrameCommands() {
  static const std::vector<int> commands = [] {
    std::vector<int> c = {kIdCmdAbort,       kIdCmdMoveUp,      kIdCmdMoveDown,         kIdCmdAddAnalyte,
                          kIdCmdAddKnown,    kIdCmdAddStandard, kIdCmdRefresh,          kIdCmdPenetration,
                          kIdCmdEditDelete,  kIdCmdEditCopy,    kIdCmdEditCut,          kIdCmdEditPaste,
                          kIdCmdUpdateAcq,   kIdCmdSaveAcqTemplates, kIdCmdMarkStndPeaks, kIdCmdFitStndPeaks,
                          kIdCmdClearStndMarks, kIdCmdClearStndFits, kIdCmdVerifyCal,   kIdCmdCreateSourceFile,
                          kIdCmdAddToRegistry, kIdCmdAddCalibration, kIdCmdAddCalToRegistry,
                          kIdCmdComputeResults, kIdCmdDetermineIntensities, kIdCmdProperties,
                          kIdCmdPlotLogY,    kIdCmdPlotCPS};
    // Each paste command is a run of ids, one per template, so every id of the run is added.
    for (int i = 0; i < kMaxPasteTemplates; ++i) {
      c.push_back(kIdCmdFirstStndPaste + i);
      c.push_back(kIdCmdFirstSamplePaste + i);
    }
    return c;
  }();
  return commands;
}

EDSMatlFrame::EDSMatlFrame() {
  // The template makes the frame from its class record: the commands are
  // bound here rather than in the constructor that takes the document.
  for (int command : EDSFrameCommands()) {
    // Bound under the window id that MatlWxId gives; the handlers turn it back with MatlCommandOf.
    Bind(wxEVT_MENU, &EDSMatlFrame::OnCommand, this, MatlWxId(command));
    Bind(wxEVT_UPDATE_UI, &EDSMatlFrame::OnUpdate, this, MatlWxId(command));
  }
}

CalTreeView* EDSMatlFrame::GetCalTreeView() const { return dynamic_cast<CalTreeView*>(GetTreeView()); }

void EDSMatlFrame::OnCommand(wxCommandEvent& event) { DoEDSCommand(MatlCommandOf(event.GetId())); }

void EDSMatlFrame::OnUpdate(wxUpdateUIEvent& event) {
  const int command = MatlCommandOf(event.GetId());
  event.Enable(IsEDSCommandEnabled(command));
  // Check is called only for commands that have a state, and SetText only for a text that is not
  // empty, so the other items keep their plain look and label.
  if (const std::optional<bool> check = EDSCommandCheck(command)) event.Check(*check);
  const wxString text = EDSCommandText(command);
  if (!text.empty()) event.SetText(text);
}

wxString EDSMatlFrame::EDSCommandText(int command) const {
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr) return {};
  if (command == kIdCmdEditPaste) return tree->PasteText();
  if (command == kIdCmdVerifyCal) {
    wxString text;
    // Only the text is wanted here; whether the item is enabled is asked separately in
    // IsEDSCommandEnabled, which drops the text instead.
    tree->CanVerify(text);
    return text;
  }
  return {};
}

// No value means that the command has no check mark at all, while false means an unchecked one, as
// for an axis command without a spectrum.
std::optional<bool> EDSMatlFrame::EDSCommandCheck(int command) const {
  if (command != kIdCmdPlotLogY && command != kIdCmdPlotCPS) return std::nullopt;
  velrixeds::BaseEDSView* view = SpectrumView();
  const velrixeds::Spectrum* spectrum = view ? view->GetEDS() : nullptr;
  if (spectrum == nullptr) return false;
  return command == kIdCmdPlotLogY ? spectrum->logY : spectrum->showCPS;
}

bool EDSMatlFrame::IsEDSCommandEnabled(int command) const {
  // The axes of the spectrum shown beside the tree; without one there is
  // nothing to switch.
  if (command == kIdCmdPlotLogY || command == kIdCmdPlotCPS) {
    velrixeds::BaseEDSView* view = SpectrumView();
    return view != nullptr && view->GetEDS() != nullptr;
  }
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr) return false;
  wxDocument* doc = GetDocument();
  auto* qnt = dynamic_cast<QntDoc*>(doc);
  // The paste ids are ranges, so they are tested before the switch. Pasting into a sample also
  // needs a result document.
  if (InRange(command, kIdCmdFirstStndPaste)) return ClipboardHoldsSpectrum(*tree);
  if (InRange(command, kIdCmdFirstSamplePaste)) return qnt != nullptr && ClipboardHoldsSpectrum(*tree);
  switch (command) {
    case kIdCmdUpdateAcq:
    case kIdCmdSaveAcqTemplates: return tree->HasTemplates();
    case kIdCmdMarkStndPeaks: return tree->CanMarkStndPeaks();
    case kIdCmdFitStndPeaks: return tree->HasMarked();
    case kIdCmdClearStndMarks: return tree->HasMarked();
    case kIdCmdClearStndFits: return tree->HasFitted();
    case kIdCmdVerifyCal: {
      wxString text;
      return tree->CanVerify(text);
    }
    case kIdCmdCreateSourceFile: return const_cast<CalTreeView*>(tree)->GetAcqTemplate() != nullptr;
    // CalsDoc derives from CalDoc, so the first cast succeeds for the store's own window too; the
    // second test shuts it out, since its calibrations are already stored.
    case kIdCmdAddToRegistry: return dynamic_cast<CalDoc*>(doc) != nullptr && dynamic_cast<CalsDoc*>(doc) == nullptr;
    case kIdCmdAddCalibration: return dynamic_cast<CalsDoc*>(doc) != nullptr;
    case kIdCmdProperties: return CanEditProperties();
    case kIdCmdAddCalToRegistry:
    case kIdCmdComputeResults:
    case kIdCmdDetermineIntensities: return qnt != nullptr && qnt->GetCurrentSample() != nullptr;
    default: return IsCommandEnabled(command);
  }
}

void EDSMatlFrame::DoEDSCommand(int command) {
  CalTreeView* tree = GetCalTreeView();
  // Later branches rely on this test: an enabled axis command has a spectrum view, and an enabled
  // result command has a result document, so both are used below without a null check.
  if (tree == nullptr || !IsEDSCommandEnabled(command)) return;
  wxDocument* doc = GetDocument();
  auto* qnt = dynamic_cast<QntDoc*>(doc);
  if (InRange(command, kIdCmdFirstStndPaste)) {
    tree->PasteStndSpectrum(static_cast<unsigned>(command - kIdCmdFirstStndPaste));
    return;
  }
  if (InRange(command, kIdCmdFirstSamplePaste)) {
    if (auto* results = dynamic_cast<QntTreeView*>(tree))
      results->PasteSampleSpectrum(static_cast<unsigned>(command - kIdCmdFirstSamplePaste));
    return;
  }
  switch (command) {
    case kIdCmdPlotLogY: SpectrumView()->ToggleLogY(); break;
    case kIdCmdPlotCPS: SpectrumView()->ToggleCPS(); break;
    case kIdCmdProperties: EditProperties(); break;
    case kIdCmdUpdateAcq: tree->UpdateAcqTmpls(); break;
    case kIdCmdSaveAcqTemplates: tree->SaveAcqTmplsToReg(); break;
    case kIdCmdMarkStndPeaks: tree->MarkStndPeaks(); break;
    case kIdCmdFitStndPeaks: tree->FitStndPks(); break;
    case kIdCmdClearStndMarks: tree->ClearStndMarks(true); break;
    case kIdCmdClearStndFits: tree->ClearStndFits(); break;
    case kIdCmdVerifyCal: tree->Verify(true); break;
    case kIdCmdCreateSourceFile: {
      const assay::TemplateStruct* t = tree->GetAcqTemplate();
      if (t == nullptr) break;
      // The question is put by a save dialog that also confirms overwriting; its cancel becomes
      // the false that ends WriteSourceFile.
      WriteSourceFile(*t, [this](const wxString& folder, const wxString& file, wxString& path) {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, folder, file, "Source Spectrum Files (*.ssp)|*.ssp",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return false;
        path = dialog.GetPath();
        return true;
      });
      break;
    }
    case kIdCmdAddToRegistry:
      if (auto* cal = dynamic_cast<CalDoc*>(doc)) cal->AddToRegistry();
      break;
    case kIdCmdAddCalibration:
      if (auto* cals = dynamic_cast<CalsDoc*>(doc)) cals->AddCalibration();
      break;
    case kIdCmdAddCalToRegistry: qnt->AddCalToRegistry(); break;
    // Started by hand, so the program and the frame stay open and nothing is saved or written as
    // INI; only messages are on.
    case kIdCmdComputeResults: qnt->ComputeResults(false, false, false, false, true); break;
    case kIdCmdDetermineIntensities:
      // Checked before the run because DetermineIntensities clears the former analysis at once.
      // With no lines to measure the user gets a message and keeps those results.
      if (qnt->CountLinesToMeasure() == 0) {
        const assay::QntSampleStruct* sample = qnt->GetCurrentSample();
        CalTreeView::Ask(wxString::FromUTF8(assay::LoadAssayString(assay::kIdsMarkedPeaksRequired)),
                         wxString::FromUTF8(sample ? sample->name : std::string()), wxOK | wxICON_ERROR, this);
      } else {
        qnt->DetermineIntensities(true);
      }
      break;
    default: DoCommand(command); break;
  }
}

}  // namespace assayui
