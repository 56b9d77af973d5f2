// The arrangement of a panel child frame: the top row holds the main view
// and the column panels (left of it, newest first); the row panels lie below
// the top row, in the order they were opened. The ideal sizes follow the
// frame's rules: the main view two thirds of the client, each other pane of
// n panes client / (3n - 3).
#pragma once

#include <string>
#include <vector>

class PanelLayout {
public:
  enum class Shape { MainOnly, RowSplitter, ColumnSplitter };

  explicit PanelLayout(std::string mainClass);

  const std::string& MainClass() const { return main_; }
  const std::vector<std::string>& TopRow() const { return topRow_; }
  const std::vector<std::string>& Rows() const { return rows_; }
  Shape GetShape() const;
  bool Shows(const std::string& viewClass) const;

  // False (nothing changes) when the class is shown already.
  bool Open(const std::string& viewClass, bool asColumn);
  // False (nothing changes) when it is not shown, or for the main view, which
  // always stays.
  bool Close(const std::string& viewClass);

  static int PreferredSize(int client, int count);  // client / (3 count - 3)
  static int MainSize(int client);                  // 2 client / 3

private:
  std::string main_;
  std::vector<std::string> topRow_;
  std::vector<std::string> rows_;
};
