// The main window's one toolbar as data: every loaded toolbar's buttons in
// load order, with their image indexes and whether each is shown at first.
// The window side turns it into toolbar tools; the customisation keeps
// the full button list and changes only which buttons are shown.
#pragma once

#include <string>
#include <vector>

#include "velrix/modules.h"

namespace velrix {

struct ToolbarButton {
  int command = 0;  // 0 for a separator
  int image = -1;   // index in the combined image list; -1 for a separator
  bool separator = false;
  bool shown = false;  // on the toolbar at first; the rest only in customisation
  std::string imageName;  // the picture of the button ("" for a separator)
};

struct ToolbarAssembly {
  std::vector<ToolbarButton> buttons;  // group separators included
  int imageCount = 0;                  // images of the toolbars appended so far
};

// Appends one record's toolbar. Every toolbar but the first gets one leading
// group separator as soon as it shows a button or holds a separator. Image
// indexes are moved by the images of the toolbars before it; a record
// without a toolbar adds nothing and shifts nothing.
void AppendToolbar(ToolbarAssembly& toolbar, const ModuleStruct& record);

// The program's own toolbar first, then every module record with a
// resource id, in list order.
ToolbarAssembly AssembleToolbar(const ModuleStruct& program, const ModuleList& modules);

// The tool tip of a command string: the text after its first newline, or
// the whole text when it has none.
std::string ToolTipOf(const std::string& text);

// The toolbar layout stored per user: the shown commands in order, 0 for a
// separator ("4501,0,6402"; the program's own commands are negative,
// "-14998,0,4501"). A text that is not such a list parses to nothing.
std::string FormatToolbarLayout(const std::vector<int>& commands);
std::vector<int> ParseToolbarLayout(const std::string& text);

}  // namespace velrix
