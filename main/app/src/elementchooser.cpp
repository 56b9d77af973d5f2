// The modeless element chooser.
#include "velrixeds/ui/elementchooser.h"

#include <wx/docview.h>

#include <algorithm>

#include "velrix/elements.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/edsdoc.h"

namespace velrixeds {

namespace {

// Points at the open chooser, or is null when there is none. Toggle sets it once Create has
// succeeded; Destroy and the destructor clear it, so Get does not hand out a window that is
// already closing.
ChoosePeriodicTableDlg* theChooser = nullptr;

// Entry i is the symbol of spectrum.patterns[i]. ClickBox erases by this shared index, so the
// order must stay that of the patterns.
std::vector<std::string> PatternSymbols(const Spectrum& spectrum) {
  std::vector<std::string> symbols;
  symbols.reserve(spectrum.patterns.size());
  for (const velrix::ElementStruct& pattern : spectrum.patterns) symbols.push_back(pattern.symbol);
  return symbols;
}

}  // namespace

ChoosePeriodicTableDlg::ChoosePeriodicTableDlg(wxWindow* parent) : BasePeriodicTableDlg(parent) {
  // Activation is the moment to reread the symbols, since another document may have become current
  // meanwhile. Skip lets the default activation handling run as well.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    if (event.GetActive()) UpdateButtons();
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  // Esc comes as the cancel command of the dialog.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

ChoosePeriodicTableDlg::~ChoosePeriodicTableDlg() {
  // A new chooser can be opened before the toolkit deletes the old one; the comparison keeps the
  // old destructor from clearing the pointer to the new window.
  if (theChooser == this) theChooser = nullptr;
}

ChoosePeriodicTableDlg* ChoosePeriodicTableDlg::Get() { return theChooser; }

// Returns whether a chooser is open afterwards. When one is open, the call closes it and ignores
// show.
bool ChoosePeriodicTableDlg::Toggle(wxWindow* mainWindow, bool show) {
  if (theChooser) {
    theChooser->Destroy();
    return false;
  }
  auto* chooser = new ChoosePeriodicTableDlg(mainWindow);
  if (!chooser->Create(mainWindow)) {
    delete chooser;
    return false;
  }
  theChooser = chooser;
  chooser->UpdateButtons();
  if (show) chooser->Show();
  return true;
}

// Null unless the active child frame shows an EDSDoc that has a graph view; callers treat null as
// nothing to work on.
EDSDoc* ChoosePeriodicTableDlg::GetCurrentDocument() {
  auto* frame = dynamic_cast<wxDocChildFrameAnyBase*>(GetEDSDocContext().ActiveEDSChildFrame());
  if (!frame) return nullptr;
  auto* doc = dynamic_cast<EDSDoc*>(frame->GetDocument());
  return doc && doc->GetGraphView() ? doc : nullptr;
}

void ChoosePeriodicTableDlg::UpdateButtons() {
  EDSDoc* doc = GetCurrentDocument();
  symbols_ = doc ? PatternSymbols(doc->GetSpectrum()) : std::vector<std::string>{};
  Redraw();
}

void ChoosePeriodicTableDlg::ClickBox(const char* symbol) {
  EDSDoc* doc = GetCurrentDocument();
  if (!doc || !symbol) return;
  Spectrum& spectrum = doc->GetSpectrum();
  // The symbols are those of the spectrum the click goes to: when another
  // window became active or its patterns changed since the last refresh,
  // an index taken from the old list would remove the wrong pattern.
  symbols_ = PatternSymbols(spectrum);
  const auto at = std::find(symbols_.begin(), symbols_.end(), symbol);
  if (at == symbols_.end()) {
    if (!spectrum.LoadElement(symbol)) return;
    symbols_.push_back(symbol);
  } else {
    const auto index = at - symbols_.begin();
    // Both lists lose the same position: with Fe, Cu, Zn, a click on Cu gives index 1 and leaves
    // Fe, Zn. The index is taken before the erase, which invalidates the iterator.
    spectrum.patterns.erase(spectrum.patterns.begin() + index);
    symbols_.erase(at);
  }
  doc->UpdateEDSViews(kEDSHintPatterns);
  Redraw();
}

int ChoosePeriodicTableDlg::GetSpecial(const char* symbol) {
  if (!symbol) return -1;
  const auto at = std::find(symbols_.begin(), symbols_.end(), symbol);
  return at == symbols_.end() ? -1 : static_cast<int>(at - symbols_.begin());
}

ColorRef ChoosePeriodicTableDlg::GetFill(int index) {
  const std::shared_ptr<const SpectrumContext> context = GetEDSDocContext().GetSpectrumContext();
  const velrix::ElementSetSettings settings = context ? context->elementSettings : velrix::ElementSetSettings();
  const size_t n = settings.colours.size();
  // Colours repeat when there are more patterns than colours: with 8 colours, index 9 takes colour
  // 1. A negative index counts as 0. The list must not be empty, as its size is the divisor.
  return settings.colours[(static_cast<size_t>(index < 0 ? 0 : index)) % n];
}

void ChoosePeriodicTableDlg::Redraw() {
  if (!GetHandle()) return;
  Refresh();
  Table().Refresh();
}

void ChoosePeriodicTableDlg::OnCancel() { Destroy(); }

bool ChoosePeriodicTableDlg::Destroy() {
  // The command's check mark goes at once; the window object follows when
  // the toolkit deletes it.
  if (theChooser == this) theChooser = nullptr;
  return BasePeriodicTableDlg::Destroy();
}

void RefreshElementChooser() {
  if (ChoosePeriodicTableDlg* chooser = ChoosePeriodicTableDlg::Get()) chooser->UpdateButtons();
}

}  // namespace velrixeds
