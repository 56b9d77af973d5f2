/*
 * Keeps a toolbar layout as a list of command numbers, with 0 for a separator, and edits it by
 * position without touching a window. The layout holds only commands found in buttons_, each at
 * most once, while separators may repeat. Filter establishes this for the starting layout and Add
 * preserves it. An edit that cannot be done returns false and changes nothing.
 */
#include "velrix/ui/toolbarcustomizer.h"

#include <algorithm>
#include <utility>

#include "platform/resources.h"

namespace velrix {

ToolbarCustomizer::ToolbarCustomizer(std::vector<ToolbarButton> buttons, const std::vector<int>& start)
    : buttons_(std::move(buttons)) {
  start_ = Filter(start);
  current_ = start_;
}

// The first of several equal commands stays. If 9999 is not a known button, {6403, 0, 6403, 9999}
// becomes {6403, 0}.
std::vector<int> ToolbarCustomizer::Filter(const std::vector<int>& layout) const {
  std::vector<int> kept;
  for (int command : layout)
    if (command == 0 || (Find(command) != nullptr && std::find(kept.begin(), kept.end(), command) == kept.end()))
      kept.push_back(command);
  return kept;
}

const ToolbarButton* ToolbarCustomizer::Find(int command) const {
  if (command == 0) return nullptr;
  for (const auto& b : buttons_)
    if (!b.separator && b.command == command) return &b;
  return nullptr;
}

bool ToolbarCustomizer::IsShown(int command) const {
  return std::find(current_.begin(), current_.end(), command) != current_.end();
}

std::vector<int> ToolbarCustomizer::Available() const {
  // The leading 0 keeps a separator on offer however many the layout has.
  std::vector<int> available{0};
  for (const auto& b : buttons_)
    if (!b.separator && !IsShown(b.command) &&
        std::find(available.begin(), available.end(), b.command) == available.end())
      available.push_back(b.command);
  return available;
}

bool ToolbarCustomizer::Add(int command, size_t before) {
  if (command != 0 && (Find(command) == nullptr || IsShown(command))) return false;
  // A position past the end appends.
  before = std::min(before, current_.size());
  current_.insert(current_.begin() + static_cast<std::ptrdiff_t>(before), command);
  return true;
}

bool ToolbarCustomizer::Remove(size_t position) {
  if (position >= current_.size()) return false;
  current_.erase(current_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool ToolbarCustomizer::MoveUp(size_t position) {
  if (position == 0 || position >= current_.size()) return false;
  std::swap(current_[position - 1], current_[position]);
  return true;
}

bool ToolbarCustomizer::MoveDown(size_t position) {
  // Adding to position, not subtracting from size(), keeps the test right for an empty layout,
  // where size() - 1 would wrap.
  if (position + 1 >= current_.size()) return false;
  std::swap(current_[position], current_[position + 1]);
  return true;
}

// Hidden buttons are left out: 1001, a separator and 1002 shown with 4502 hidden give {1001, 0,
// 1002}.
std::vector<int> ToolbarCustomizer::DefaultLayout() const {
  std::vector<int> layout;
  for (const auto& b : buttons_)
    if (b.shown) layout.push_back(b.separator ? 0 : b.command);
  return layout;
}

// On false, button and text are left untouched.
bool ToolbarCustomizer::ButtonInfo(size_t i, ToolbarButton& button, std::string& text) const {
  if (i >= buttons_.size()) return false;
  button = buttons_[i];
  text = button.separator ? std::string() : CommandToolTipText(button.command);
  return true;
}

std::string CommandToolTipText(int command) {
  if (command == 0) return {};
  auto text = platform::ResourceChain::Instance().FindString(command);
  return text ? ToolTipOf(*text) : std::string();
}

}  // namespace velrix
