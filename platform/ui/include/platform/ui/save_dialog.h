// A save dialog whose file name follows the file type the user picks. The
// toolkit's own dialog leaves the typed name as it stands when another type
// is chosen, so the name field (and the toolkit's question whether to
// replace an existing file) still shows the old type's extension although
// the program writes the chosen type's.
#pragma once

#include <functional>
#include <string>

class wxFileDialog;

namespace platform::ui {

// The name the field should show once the filter of that index (in the
// order of the dialog's wildcard) is chosen; the name unchanged to keep it.
using FilterNameChange = std::function<std::string(int filterIndex, const std::string& name)>;

// Makes the dialog's name field follow each filter the user picks from
// then on (call it before ShowModal). False where the dialog is not the
// toolkit's native file chooser.
bool FollowFilterInName(wxFileDialog& dialog, FilterNameChange change);

}  // namespace platform::ui
