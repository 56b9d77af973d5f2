#include "assayui/calframes.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <filesystem>

#include "assay/assaystrings.h"
#include "assayui/assayresources.h"
#include "assayui/caldocs.h"
#include "assayui/caltree.h"
#include "assayui/qnttree.h"
#include "material/ui/materialtree.h"
#include "material/ui/wxclipboard.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"

namespace assayui {

wxIMPLEMENT_DYNAMIC_CLASS(EDSMatlFrame, material::ui::MatlFrame);
wxIMPLEMENT_DYNAMIC_CLASS(CalFrame, EDSMatlFrame);
wxIMPLEMENT_DYNAMIC_CLASS(QntFrame, EDSMatlFrame);

namespace {

using namespace material::ui;

bool InRange(int command, int first) { return command >= first && command < first + kMaxPasteTemplates; }

bool ClipboardHoldsSpectrum(const CalTreeView& tree) { return tree.ClipboardHoldsSpectrum(); }

}  // namespace

const std::vector<int>& EDSFrameCommands() {
  static const std::vector<int> commands = [] {
    std::vector<int> c = {kIdCmdAbort,       kIdCmdMoveUp,      kIdCmdMoveDown,         kIdCmdAddAnalyte,
                          kIdCmdAddKnown,    kIdCmdAddStandard, kIdCmdRefresh,          kIdCmdPenetration,
                          kIdCmdEditDelete,  kIdCmdEditCopy,    kIdCmdEditCut,          kIdCmdEditPaste,
                          kIdCmdUpdateAcq,   kIdCmdSaveAcqTemplates, kIdCmdMarkStndPeaks, kIdCmdFitStndPeaks,
                          kIdCmdClearStndMarks, kIdCmdClearStndFits, kIdCmdVerifyCal,   kIdCmdCreateSourceFile,
                          kIdCmdAddToRegistry, kIdCmdAddCalibration, kIdCmdAddCalToRegistry,
                          kIdCmdComputeResults, kIdCmdDetermineIntensities};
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
    Bind(wxEVT_MENU, &EDSMatlFrame::OnCommand, this, MatlWxId(command));
    Bind(wxEVT_UPDATE_UI, &EDSMatlFrame::OnUpdate, this, MatlWxId(command));
  }
}

CalTreeView* EDSMatlFrame::GetCalTreeView() const { return dynamic_cast<CalTreeView*>(GetTreeView()); }

void EDSMatlFrame::OnCommand(wxCommandEvent& event) { DoEDSCommand(MatlCommandOf(event.GetId())); }

void EDSMatlFrame::OnUpdate(wxUpdateUIEvent& event) {
  const int command = MatlCommandOf(event.GetId());
  event.Enable(IsEDSCommandEnabled(command));
  const wxString text = EDSCommandText(command);
  if (!text.empty()) event.SetText(text);
}

wxString EDSMatlFrame::EDSCommandText(int command) const {
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr) return {};
  if (command == kIdCmdEditPaste) return tree->PasteText();
  if (command == kIdCmdVerifyCal) {
    wxString text;
    tree->CanVerify(text);
    return text;
  }
  return {};
}

bool EDSMatlFrame::IsEDSCommandEnabled(int command) const {
  CalTreeView* tree = GetCalTreeView();
  if (tree == nullptr) return false;
  wxDocument* doc = GetDocument();
  auto* qnt = dynamic_cast<QntDoc*>(doc);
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
    case kIdCmdAddToRegistry: return dynamic_cast<CalDoc*>(doc) != nullptr && dynamic_cast<CalsDoc*>(doc) == nullptr;
    case kIdCmdAddCalibration: return dynamic_cast<CalsDoc*>(doc) != nullptr;
    case kIdCmdAddCalToRegistry:
    case kIdCmdComputeResults:
    case kIdCmdDetermineIntensities: return qnt != nullptr && qnt->GetCurrentSample() != nullptr;
    default: return IsCommandEnabled(command);
  }
}

void EDSMatlFrame::DoEDSCommand(int command) {
  CalTreeView* tree = GetCalTreeView();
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
      velrix::SourceDistribution distribution;
      t->settings.spectrum.source.SetSourceDistribution(distribution);
      // The folder and the source's name, with a separator between them.
      const std::filesystem::path proposed =
          std::filesystem::path(velrix::GetSourceFolder()) / (distribution.description + ".ssp");
      wxFileDialog dialog(this, wxFileSelectorPromptStr, wxString::FromUTF8(proposed.parent_path().string()),
                          wxString::FromUTF8(proposed.filename().string()), "Source Spectrum Files (*.ssp)|*.ssp",
                          wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dialog.ShowModal() != wxID_OK) break;
      std::string error;
      if (!distribution.Write(std::filesystem::path(dialog.GetPath().utf8_string()), &error))
        CalTreeView::Ask(wxString::FromUTF8(error), "Create Source Spectrum File", wxOK | wxICON_ERROR, this);
      break;
    }
    case kIdCmdAddToRegistry:
      if (auto* cal = dynamic_cast<CalDoc*>(doc)) cal->AddToRegistry();
      break;
    case kIdCmdAddCalibration:
      if (auto* cals = dynamic_cast<CalsDoc*>(doc)) cals->AddCalibration();
      break;
    case kIdCmdAddCalToRegistry: qnt->AddCalToRegistry(); break;
    case kIdCmdComputeResults: qnt->ComputeResults(false, false, false, false, true); break;
    case kIdCmdDetermineIntensities:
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
