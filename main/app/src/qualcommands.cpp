/*
 * Menu commands for qualitative analysis of a spectrum: energy calibration, background fitting,
 * pattern and peak identification, and the clearing of their results. One command table decides
 * which ids belong here and which are bound to the document. Menu events go through the document's
 * RunCommand and IsCommandEnabled. Running a command first repeats the enabled test, then changes
 * the document's spectrum in place, and for most commands ends with a view update whose hint tells
 * the panes what changed. Commands that change the spectrum are refused while the graph view's
 * thread is running.
 */
#include "velrixeds/ui/qualcommands.h"

#include <wx/docview.h>

#include <string>

#include "velrix/ui/wxbridge.h"
#include "velrixeds/processing.h"
#include "velrixeds/ui/createsourcedlg.h"
#include "velrixeds/ui/ecaldlg.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/elementchooser.h"
#include "velrixeds/ui/fitcommands.h"

namespace velrixeds {

namespace {

// An id must be listed here to be accepted by IsQualitativeCommand and to get its handlers in
// BindQualitativeCommands; a new case in the switches below has no effect without it.
constexpr int kCommands[] = {
    ID_CLEAR_MARKED_PEAKS, ID_CLEAR_ELEMENTS,    ID_IDENTIFY_PEAKS,       ID_IDENTIFY_PATTERNS,
    ID_CALIBRATE_ENERGY,   ID_FIT_BACKGROUND,    ID_CLEAR_PATTERN_SEARCH, ID_CLEAR_BACKGROUND,
    ID_CLEAR_PEAK_SEARCH,  ID_FIT_MARKED_PEAKS,  ID_CLEAR_FITTED_PEAKS,   ID_CREATE_SOURCE_SPECTRUM,
    ID_CHOOSE_ELEMENTS,
};

// Callables handed to the calibration and source dialogs' functions in place of a direct call;
// both start as empty std::function objects.
struct DialogRunners {
  std::function<int(ECalDlg&)> ecal;
  std::function<int(CreateSourceDlg&)> source;
};

// A function-local static is built on first use, so the setter may be called without depending on
// the order in which other files' globals are initialised.
DialogRunners& Runners() {
  static DialogRunners runners;
  return runners;
}

// The cast gives null both for a missing graph view and for a view of another type, and either
// counts as no thread running.
bool ThreadRunning(const EDSDoc& doc) {
  auto* view = dynamic_cast<BaseEDSView*>(doc.GetGraphView());
  return view && view->IsThreadRunning();
}

// The commands that only read the spectrum or touch no part a running fit
// writes back.
bool ReadsOnly(int command) { return command == ID_CREATE_SOURCE_SPECTRUM || command == ID_CHOOSE_ELEMENTS; }

// The window the result panes open in: the active EDS child frame, else the
// frame of the document's graph view.
EDSChildFrame* PaneFrame(EDSDoc& doc) {
  if (auto* active = dynamic_cast<EDSChildFrame*>(GetEDSDocContext().ActiveEDSChildFrame())) return active;
  wxView* view = doc.GetGraphView();
  return view ? dynamic_cast<EDSChildFrame*>(view->GetFrame()) : nullptr;
}

// The view class is found at run time by its registered name. An unknown pane command, an
// unregistered class or the lack of a child frame leaves the windows as they are.
void OpenPane(EDSDoc& doc, int paneCommand) {
  EDSChildFrame* frame = PaneFrame(doc);
  const char* name = EDSChildFrame::PaneViewClassName(paneCommand);
  wxClassInfo* viewClass = name ? wxClassInfo::FindClass(name) : nullptr;
  if (frame && viewClass) frame->ShowView(viewClass, true);
}

// Prefers the graph's own pane window, and falls back to the main window when there is no graph
// view or its window does not exist.
wxWindow* DialogParent(EDSDoc& doc) {
  if (auto* view = dynamic_cast<BaseEDSView*>(doc.GetGraphView()))
    if (wxWindow* w = view->GetPaneWindow()) return w;
  return GetEDSDocContext().MainWindow();
}

// An empty reason is replaced by the general failure text, which also serves as the caption, so
// the message box is not blank.
void ReportFailure(const std::string& reason) {
  GetEDSDocContext().ShowError(wxString::FromUTF8(reason.empty() ? EDSViewString(kIdsAnalysisFailed) : reason),
                               wxString::FromUTF8(EDSViewString(kIdsAnalysisFailed)));
}

}  // namespace

// Replaces the stored background with a new fit over the counts. GetBinMin is passed along as the
// fit's lower bin.
void FitSpectrumBackground(Spectrum& spectrum) {
  spectrum.bck = FitBackground(spectrum.counts, spectrum.GetBinMin());
}

void SetQualitativeDialogRunners(std::function<int(ECalDlg&)> ecal, std::function<int(CreateSourceDlg&)> source) {
  Runners() = {std::move(ecal), std::move(source)};
}

bool IsQualitativeCommand(int command) {
  for (int c : kCommands)
    if (c == command) return true;
  return false;
}

// Tests run from general to specific: membership, then the thread, then the data each command
// needs. A clear command is enabled only when it has something to clear.
bool IsQualitativeEnabled(const EDSDoc& doc, int command) {
  if (!IsQualitativeCommand(command)) return false;
  if (!ReadsOnly(command) && ThreadRunning(doc)) return false;
  const Spectrum& s = doc.GetSpectrum();
  const unsigned peaks = s.markedPks.GetNumPks();
  switch (command) {
    case ID_CALIBRATE_ENERGY: return CanCalibrateEnergy(doc);
    case ID_CLEAR_ELEMENTS: return !s.patterns.empty();
    case ID_CLEAR_PATTERN_SEARCH: return !s.directSearch.empty();
    case ID_CLEAR_MARKED_PEAKS: return peaks > 0;
    case ID_CLEAR_PEAK_SEARCH: return !s.matchedEls.elements.empty();
    case ID_CLEAR_FITTED_PEAKS: return s.markedPks.IsFitted();
    case ID_CLEAR_BACKGROUND: return s.HasBck();
    case ID_IDENTIFY_PEAKS: return peaks > 0;
    // The fit runs on the graph view.
    case ID_FIT_MARKED_PEAKS: return peaks > 0 && doc.GetGraphView() != nullptr;
    case ID_CREATE_SOURCE_SPECTRUM: return doc.GetGraphView() != nullptr;
    default: return true;  // Fit Background, Identify Patterns, Choose Elements
  }
}

bool IsQualitativeChecked(int command) {
  return command == ID_CHOOSE_ELEMENTS && ChoosePeriodicTableDlg::Get() != nullptr;
}

bool RunQualitativeCommand(EDSDoc& doc, int command) {
  // The state is tested again here because a caller can reach this without a menu, and the cases
  // below rely on it, for example on marked peaks being present.
  if (!IsQualitativeEnabled(doc, command)) return false;
  Spectrum& s = doc.GetSpectrum();
  switch (command) {
    case ID_CALIBRATE_ENERGY:
      return CalibrateEnergy(doc, DialogParent(doc), Runners().ecal);
    case ID_CLEAR_ELEMENTS:
      s.patterns.clear();
      doc.UpdateEDSViews(kEDSHintPatterns);
      return true;
    case ID_CLEAR_PATTERN_SEARCH:
      s.directSearch.clear();
      doc.UpdateEDSViews(kEDSHintPatternSearch);
      return true;
    case ID_CLEAR_MARKED_PEAKS:
      s.markedPks.ClearPks();
      doc.UpdateEDSViews(kEDSHintMarkedPeaks);
      return true;
    case ID_CLEAR_PEAK_SEARCH:
      s.matchedEls.elements.clear();
      // The element labels on the marked peaks came from the search results, so both are removed
      // together; the peaks themselves stay.
      s.markedPks.RemoveAllElements();
      doc.UpdateEDSViews(kEDSHintBackground);
      return true;
    case ID_CLEAR_FITTED_PEAKS:
      if (!doc.GetGraphView()) return false;
      s.markedPks.ClearFits();
      doc.UpdateEDSViews(kEDSHintProfiles);
      return true;
    case ID_FIT_BACKGROUND:
      FitSpectrumBackground(s);
      doc.UpdateEDSViews(kEDSHintBackground);
      return true;
    case ID_CLEAR_BACKGROUND:
      s.bck.clear();
      doc.UpdateEDSViews(kEDSHintBackground);
      return true;
    case ID_IDENTIFY_PATTERNS: {
      // When the settings ask for a search with background and none is stored, one is fitted
      // first. It stays in the spectrum afterwards, while an existing background is used
      // unchanged.
      if (GetEDSViewContext().GetSearchSettings().directSearchUseBackground && !s.HasBck())
        FitSpectrumBackground(s);
      std::string error;
      const bool done = s.DirectIdentifyElements(&error);
      // The update comes before the result is tested, so the views also follow whatever a failed
      // search left in the spectrum.
      doc.UpdateEDSViews(kEDSHintPatternSearch);
      if (!done) {
        ReportFailure(error);
        return false;
      }
      OpenPane(doc, ID_PANE_DIRECT_SEARCH);
      return true;
    }
    case ID_IDENTIFY_PEAKS: {
      std::string error;
      // Unlike the pattern search, a failure here returns before any view is updated or the result
      // pane opened.
      if (!s.IdentifyElements(&error)) {
        ReportFailure(error);
        return false;
      }
      doc.UpdateEDSViews(kEDSHintMarkedPeaks);
      OpenPane(doc, ID_PANE_SEARCH);
      return true;
    }
    case ID_FIT_MARKED_PEAKS: {
      auto* view = dynamic_cast<BaseEDSView*>(doc.GetGraphView());
      return view && FitPeaks(*view, false, false, false, GetEDSViewContext().GetFittedPksSettings());
    }
    case ID_CREATE_SOURCE_SPECTRUM: {
      const double width = GetEDSViewContext().GetFittedPksSettings().peakFitWidth;
      return CreateSSP(DialogParent(doc), s, width, Runners().source) != nullptr;
    }
    case ID_CHOOSE_ELEMENTS:
      ChoosePeriodicTableDlg::Toggle(GetEDSDocContext().MainWindow());
      return true;
    default:
      return false;
  }
}

void BindQualitativeCommands(EDSDoc& doc) {
  for (int command : kCommands) {
    const int id = velrix::ToWxId(command);
    // The command is captured by value because the loop variable changes. The document is captured
    // by reference, which holds because the handlers are stored in that same document.
    doc.Bind(wxEVT_MENU, [&doc, command](wxCommandEvent&) { doc.RunCommand(command); }, id);
    doc.Bind(
        wxEVT_UPDATE_UI,
        [&doc, command](wxUpdateUIEvent& event) {
          event.Enable(doc.IsCommandEnabled(command));
          // Only the element chooser is a toggle, so a check state is set for that command alone.
          if (command == ID_CHOOSE_ELEMENTS) event.Check(IsQualitativeChecked(command));
        },
        id);
  }
}

}  // namespace velrixeds
