// The marked-line search results of an EDS document's spectrum, as a pane of
// any parent window (the EDS child frame opens it by its class name with
// "View &Marked Peak Search Results", 3812).
//
// Two modes: by element (the initial one), one row per identified element
// with its match counts, deviation scores and reliabilities, and a check
// box that shows the element's pattern on the graph; and by line ("Show
// Results by Peak", 3817), one row per element match of each marked peak.
// Copy, Cut and Delete work by element only. The energy score takes the
// identification window (searchThreshold) of the spectrum's context, the
// search settings the document's EDSDocContext hands every spectrum.
#pragma once

#include <array>
#include <vector>

#include "velrixeds/ui/resultlistview.h"

namespace velrixeds::ui {

class SearchView : public ResultListView {
public:
  SearchView() = default;

  bool ByLine() const { return byLine_; }
  // The mode; the list is rebuilt.
  void SetByLine(bool byLine);
  // By element: the seven numbers of each element, by item data.
  const std::vector<std::array<double, 7>>& ElementRows() const { return elementRows_; }

protected:
  ResultColumns Columns() const override;
  std::vector<ResultRow> BuildRows() override;
  int CompareItems(long a, long b) const override;
  bool HasCheckBoxes() const override { return !byLine_; }
  bool ColumnSorts(int column) const override { return !byLine_ || column < 3; }
  std::string SymbolOfItem(long itemData) const override;
  std::string CopyTitle() const override;
  bool CanEditSelection() const override;
  bool HasPrintableResults() const override;
  void DeleteSymbols(const std::set<std::string>& symbols) override;
  wxString PrintTitle() const override;
  wxString HelpTopic() const override { return "Search_Results_View.htm"; }
  std::vector<int> MenuCommands() const override;
  wxString MenuText(int command) const override;
  bool RebuildsOn(long hint) const override;
  bool RunOwnCommand(int command) override;
  bool OwnCommandState(int command, bool& enabled, bool& checked) const override;

private:
  bool byLine_ = false;
  std::vector<std::array<double, 7>> elementRows_;
  wxDECLARE_DYNAMIC_CLASS(SearchView);
};

}  // namespace velrixeds::ui
