/*
 * Tracks which view classes are open and derives the splitter shape from two lists, topRow_ and
 * rows_. Open refuses a class that either list already holds, so Close needs to remove one entry
 * at most.
 */
#include "kolmmfc/panellayout.h"

#include <algorithm>

PanelLayout::PanelLayout(std::string mainClass) : main_(std::move(mainClass)), topRow_{main_} {}

PanelLayout::Shape PanelLayout::GetShape() const {
  // Any entry in rows_ decides the shape, however long topRow_ is.
  if (!rows_.empty()) return Shape::ColumnSplitter;
  return topRow_.size() > 1 ? Shape::RowSplitter : Shape::MainOnly;
}

bool PanelLayout::Shows(const std::string& viewClass) const {
  return std::find(topRow_.begin(), topRow_.end(), viewClass) != topRow_.end() ||
         std::find(rows_.begin(), rows_.end(), viewClass) != rows_.end();
}

bool PanelLayout::Open(const std::string& viewClass, bool asColumn) {
  if (Shows(viewClass)) return false;
  if (asColumn)
    topRow_.insert(topRow_.begin(), viewClass);
  else
    rows_.push_back(viewClass);
  return true;
}

bool PanelLayout::Close(const std::string& viewClass) {
  // Keeps main_ in topRow_, which thus never becomes empty.
  if (viewClass == main_) return false;
  auto top = std::find(topRow_.begin(), topRow_.end(), viewClass);
  if (top != topRow_.end()) {
    topRow_.erase(top);
    return true;
  }
  auto row = std::find(rows_.begin(), rows_.end(), viewClass);
  if (row == rows_.end()) return false;
  rows_.erase(row);
  return true;
}

// The panels beside the main one share a third: with 900, a count of 2 gives 300 and 3 gives 150,
// while MainSize gives 600.
int PanelLayout::PreferredSize(int client, int count) { return count > 1 ? client / (3 * count - 3) : client; }

int PanelLayout::MainSize(int client) { return 2 * client / 3; }
