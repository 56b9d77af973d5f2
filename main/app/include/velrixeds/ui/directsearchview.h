// The pattern-search results of an EDS document's spectrum (directSearch),
// one row per entry, as a pane of any parent window (the EDS child frame
// opens it by its class name with "View Pattern Search &Results", 3820).
// A check box per row shows the element's pattern on the graph; the list
// starts sorted by the last "Result" column, largest first.
#pragma once

#include "velrixeds/ui/resultlistview.h"

namespace velrixeds::ui {

class DirectSearchView : public ResultListView {
public:
  DirectSearchView() = default;
  void OnInitialUpdate() override;

protected:
  ResultColumns Columns() const override { return PatternColumns(); }
  std::vector<ResultRow> BuildRows() override;
  int CompareItems(long a, long b) const override;
  bool HasCheckBoxes() const override { return true; }
  std::string SymbolOfItem(long itemData) const override;
  std::string CopyTitle() const override { return SearchResultString(kIdsPatternCopyTitle); }
  bool HasPrintableResults() const override;
  void DeleteSymbols(const std::set<std::string>& symbols) override;
  wxString PrintTitle() const override { return "Pattern Match Results"; }
  wxString HelpTopic() const override { return "Pattern_Search_Results_View.htm"; }
  std::vector<int> MenuCommands() const override;
  bool RebuildsOn(long hint) const override;

private:
  wxDECLARE_DYNAMIC_CLASS(DirectSearchView);
};

}  // namespace velrixeds::ui
