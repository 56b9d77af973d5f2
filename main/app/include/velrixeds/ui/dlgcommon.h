// What the calibration and source spectrum dialogs of the spectrum program
// share: their strings, their row of buttons and the end of an accepted
// dialog.
#pragma once

#include <string>

#include "platform/resources.h"

class wxDialog;
class wxSizer;

namespace velrixeds {

inline constexpr int kIdsUpperBinNumber = 3212;  // "Upper Bin Number: %d"
inline constexpr int kIdsLowerBinNumber = 3213;  // "Lower Bin Number: %d"
inline constexpr int kIdsNoElement = 3214;       // "None"
inline constexpr int kIdsUpperNotAbove = 3215;   // "The upper energy must be greater than the lower energy"
inline constexpr int kIdsLineIntensity = 3268;   // "I (keV-counts)"
inline constexpr int kIdsLineEnergy = 3275;      // "Energy (keV)"

const platform::ResourceTable& DialogResources();
std::string DialogString(int id);

// The row of the accepting button (wxID_OK, labelled okLabel), "Cancel"
// and "Help", right-aligned.
wxSizer* DialogButtons(wxDialog& dialog, const char* okLabel);
// Ends an accepted dialog with wxID_OK: the modal loop when it runs one,
// else only the return code (a dialog driven without a modal loop).
void AcceptDialog(wxDialog& dialog);

}  // namespace velrixeds
