// What the Customize Toolbar dialog edits, without a window: the full
// button list of the main frame, the layout being edited (the shown
// commands in order, 0 for a separator) and the layout to go back to on
// reset (the one stored when the customisation began).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "velrix/toolbarlayout.h"

namespace velrix {

class ToolbarCustomizer {
public:
  // buttons: every button of every loaded toolbar; start: the layout when
  // the customisation began. Commands of start that are not in the button
  // list are dropped.
  ToolbarCustomizer(std::vector<ToolbarButton> buttons, const std::vector<int>& start);

  // What may be added: a separator (0) first, then every button of the list
  // that is not on the toolbar, in list order.
  std::vector<int> Available() const;
  // The layout as edited so far.
  const std::vector<int>& Current() const { return current_; }

  // Inserts an available command (0: a separator) before position before of
  // the layout (at the end when before is past it). False when the command
  // is not available (unknown, or a button already shown).
  bool Add(int command, size_t before);
  // Takes the button at position off the toolbar; it becomes available.
  bool Remove(size_t position);
  // Swap the button at position with its neighbour; false at the ends.
  bool MoveUp(size_t position);
  bool MoveDown(size_t position);
  // Back to the layout of the start.
  void Reset() { current_ = start_; }
  // The toolbar as the program and its modules assemble it (the buttons
  // shown at first, in list order): the way back from any layout, an
  // emptied one too.
  std::vector<int> DefaultLayout() const;
  void UseDefault() { current_ = DefaultLayout(); }
  bool IsDefault() const { return current_ == DefaultLayout(); }
  bool Changed() const { return current_ != start_; }

  // The customisation list's entry i (the button list, separators
  // included): its button and text, the command string's tool tip part
  // (empty for a separator). False past the end of the list.
  bool ButtonInfo(size_t i, ToolbarButton& button, std::string& text) const;
  const std::vector<ToolbarButton>& Buttons() const { return buttons_; }
  // The button of a command (null for a separator or an unknown command).
  const ToolbarButton* Find(int command) const;

private:
  bool IsShown(int command) const;
  std::vector<int> Filter(const std::vector<int>& layout) const;

  std::vector<ToolbarButton> buttons_;
  std::vector<int> start_;
  std::vector<int> current_;
};

// The tool tip of a command from the resource chain ("" when it has no
// string or is a separator).
std::string CommandToolTipText(int command);

}  // namespace velrix
