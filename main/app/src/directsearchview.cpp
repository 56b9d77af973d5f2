/*
 * Shows the document's direct search results as a sortable list, reading them afresh from the
 * spectrum at each call instead of keeping a copy. An item's data is its index in directSearch,
 * which the comparison and the symbol lookup share. Without a document the queries give empty or
 * neutral answers.
 */
#include "velrixeds/ui/directsearchview.h"

namespace velrixeds::ui {

wxIMPLEMENT_DYNAMIC_CLASS(DirectSearchView, ResultListView);

void DirectSearchView::OnInitialUpdate() {
  // The last "Result" column, largest first.
  sortColumn_ = 8;
  sortDirection_ = true;
  // The default order is set first, so that RestoreSort can replace it, and the rows are built
  // last.
  RestoreSort();
  Rebuild();
}

std::vector<ResultRow> DirectSearchView::BuildRows() {
  EDSDoc* doc = GetEDSDoc();
  return doc ? PatternRows(doc->GetSpectrum().directSearch) : std::vector<ResultRow>();
}

int DirectSearchView::CompareItems(long a, long b) const {
  EDSDoc* doc = GetEDSDoc();
  return doc ? ComparePatterns(doc->GetSpectrum().directSearch, a, b, sortColumn_, sortDirection_) : 0;
}

std::string DirectSearchView::SymbolOfItem(long itemData) const {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return {};
  const auto& entries = doc->GetSpectrum().directSearch;
  // An index outside the current results gives an empty symbol.
  return itemData >= 0 && static_cast<size_t>(itemData) < entries.size() ? entries[static_cast<size_t>(itemData)].symbol
                                                                          : std::string();
}

bool DirectSearchView::HasPrintableResults() const {
  EDSDoc* doc = GetEDSDoc();
  return doc && !doc->GetSpectrum().directSearch.empty();
}

void DirectSearchView::DeleteSymbols(const std::set<std::string>& symbols) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return;
  RemovePatternEntries(symbols, doc->GetSpectrum().directSearch);
  // This hint is one that RebuildsOn accepts, so the list is rebuilt and its item indexes match
  // the shortened results again.
  doc->UpdateEDSViews(kEDSHintPatternSearch);
}

std::vector<int> DirectSearchView::MenuCommands() const {
  return {ID_RESULT_CUT,
          ID_RESULT_COPY,
          ID_RESULT_DELETE,
          0,
          ID_RESULT_PRINT,
          ID_RESULT_PRINT_PREVIEW,
          0,
          ID_CLEAR_DISPLAYED_ELEMENTS,
          ID_SHOW_ELEMENT_LINES,
          ID_HIDE_ELEMENT_LINES,
          0,
          ID_RESULT_HELP};
}

bool DirectSearchView::RebuildsOn(long hint) const {
  return hint == kEDSHintData || hint == kEDSHintBackground || hint == kEDSHintPatternSearch;
}

}  // namespace velrixeds::ui
