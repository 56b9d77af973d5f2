/*
 * Lists the search results of the document's spectrum, arranged either by line or by element. The
 * flag byLine_ selects the arrangement, and columns, rows, sorting, editing and the print title
 * all follow it. In element mode BuildRows also fills elementRows_, which CompareItems reads, so
 * the rows must be built before they are sorted. The menu command flips the flag through
 * SetByLine, which rebuilds the list, while DeleteSymbols changes the spectrum itself and sends a
 * hint that RebuildsOn accepts.
 */
#include "velrixeds/ui/searchview.h"

namespace velrixeds::ui {

wxIMPLEMENT_DYNAMIC_CLASS(SearchView, ResultListView);

void SearchView::SetByLine(bool byLine) {
  byLine_ = byLine;
  Rebuild();
}

ResultColumns SearchView::Columns() const { return byLine_ ? SearchByLineColumns() : SearchByElementColumns(); }

std::vector<ResultRow> SearchView::BuildRows() {
  // Cleared before the early returns, so neither a missing document nor line mode leaves the rows
  // of an earlier element listing behind.
  elementRows_.clear();
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return {};
  const Spectrum& s = doc->GetSpectrum();
  if (byLine_) return SearchRowsByLine(s.markedPks, s.matchedEls);
  return SearchRowsByElement(s.markedPks, s.matchedEls, s.Context().searchSettings.searchThreshold, elementRows_);
}

int SearchView::CompareItems(long a, long b) const {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return 0;
  const Spectrum& s = doc->GetSpectrum();
  if (byLine_) return CompareSearchByLine(s.markedPks, a, b, sortColumn_, sortDirection_);
  return CompareSearchByElement(s.matchedEls, elementRows_, a, b, sortColumn_, sortDirection_);
}

// In element mode the item data is an index into matchedEls.elements. With three elements, 0 to 2
// give a symbol, while -1 or 3 gives an empty string, as does line mode.
std::string SearchView::SymbolOfItem(long itemData) const {
  EDSDoc* doc = GetEDSDoc();
  if (!doc || byLine_) return {};
  const auto& elements = doc->GetSpectrum().matchedEls.elements;
  return itemData >= 0 && static_cast<size_t>(itemData) < elements.size() ? elements[static_cast<size_t>(itemData)].symbol
                                                                           : std::string();
}

std::string SearchView::CopyTitle() const { return SearchResultString(kIdsSearchCopyTitle); }

// Matches DeleteSymbols, which ignores requests in line mode.
bool SearchView::CanEditSelection() const { return !byLine_ && ResultListView::CanEditSelection(); }

bool SearchView::HasPrintableResults() const {
  EDSDoc* doc = GetEDSDoc();
  return doc && !doc->GetSpectrum().matchedEls.elements.empty();
}

void SearchView::DeleteSymbols(const std::set<std::string>& symbols) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc || byLine_) return;
  Spectrum& s = doc->GetSpectrum();
  RemoveIdentifiedElements(symbols, s.matchedEls, s.markedPks);
  doc->UpdateEDSViews(kEDSHintMarkedPeaks);
}

wxString SearchView::PrintTitle() const { return byLine_ ? "Search Results By Line" : "Search Results By Element"; }

std::vector<int> SearchView::MenuCommands() const {
  return {ID_RESULT_CUT,
          ID_RESULT_COPY,
          ID_RESULT_DELETE,
          0,
          ID_RESULT_PRINT,
          ID_RESULT_PRINT_PREVIEW,
          0,
          ID_SHOW_RESULTS_BY_PEAK,
          ID_CLEAR_DISPLAYED_ELEMENTS,
          ID_SHOW_ELEMENT_LINES,
          ID_HIDE_ELEMENT_LINES,
          0,
          ID_RESULT_HELP};
}

wxString SearchView::MenuText(int command) const {
  if (command == ID_RESULT_COPY) return "Copy";
  if (command == ID_SHOW_RESULTS_BY_PEAK) return "Show Results by Peak";
  return ResultListView::MenuText(command);
}

bool SearchView::RebuildsOn(long hint) const {
  return hint == kEDSHintData || hint == kEDSHintBackground || hint == kEDSHintMarkedPeaks ||
         hint == kEDSHintProfiles;
}

bool SearchView::RunOwnCommand(int command) {
  if (command != ID_SHOW_RESULTS_BY_PEAK) return false;
  SetByLine(!byLine_);
  return true;
}

// For other commands it returns false and leaves enabled and checked untouched, so the caller must
// not read them as answers from here.
bool SearchView::OwnCommandState(int command, bool& enabled, bool& checked) const {
  if (command != ID_SHOW_RESULTS_BY_PEAK) return false;
  enabled = true;
  checked = byLine_;
  return true;
}

}  // namespace velrixeds::ui
