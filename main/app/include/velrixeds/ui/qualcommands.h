// The Qualitative menu of the EDS document: background fits, identification
// of the marked peaks, the pattern search, the profile fit of the marked
// peaks, the energy calibration, the element chooser and the source
// spectrum made from the spectrum, with their clear commands and their
// enabling. Each runs on the document's spectrum and tells the views with
// the update hint of what it changed (the key of the document's graph
// view).
//
// While the graph view runs a threaded command (a profile fit) every command
// that changes the spectrum is disabled: the fit writes the marked peaks
// back on the user-interface thread while it runs.
//
// The two dialogs are modal; a test or a host replaces how they run through
// SetQualitativeDialogRunners.
#pragma once

#include <functional>

namespace velrixeds {

class CreateSourceDlg;
class ECalDlg;
class EDSDoc;
class Spectrum;

// The commands of the Qualitative menu.
inline constexpr int ID_CLEAR_MARKED_PEAKS = 3813;  // "Clear &Marked Peaks"
inline constexpr int ID_CLEAR_ELEMENTS = 3814;  // "Clear Displayed &Elements"
inline constexpr int ID_IDENTIFY_PEAKS = 3815;  // "&Identify Marked Peaks"
inline constexpr int ID_IDENTIFY_PATTERNS = 3819;  // "Identify &Patterns"
inline constexpr int ID_FIT_BACKGROUND = 3824;  // "Fit &Background"
inline constexpr int ID_CLEAR_PATTERN_SEARCH = 3825;  // "Clear P&attern Search Results"
inline constexpr int ID_CLEAR_BACKGROUND = 3826;  // "&Clear Background Fit"
inline constexpr int ID_CLEAR_PEAK_SEARCH = 3827;  // "Clear Marked Peak &Search Results"
inline constexpr int ID_FIT_MARKED_PEAKS = 3834;  // "Fit Marked Peaks"
inline constexpr int ID_CLEAR_FITTED_PEAKS = 3836;  // "Clear Fitted Peaks"
// "&Calibrate Energy..." is ID_CALIBRATE_ENERGY (3821) of ecaldlg.h,
// "Create Source Spectrum..." ID_CREATE_SOURCE_SPECTRUM (3838) of
// createsourcedlg.h and "Choose Elements" ID_CHOOSE_ELEMENTS (3839) of
// elementchooser.h.

// Whether the number is one of the commands above.
bool IsQualitativeCommand(int command);
// Whether the command is enabled on the document now.
bool IsQualitativeEnabled(const EDSDoc& doc, int command);
// The check mark: "Choose Elements" while the chooser exists.
bool IsQualitativeChecked(int command);
// Runs the command when it is enabled; false when it is disabled, is none
// of these or failed (the failure shown).
bool RunQualitativeCommand(EDSDoc& doc, int command);
// The menu and menu-update handlers of the commands on the document.
void BindQualitativeCommands(EDSDoc& doc);

// Fits the spectrum's background (one value per channel from the first
// processed channel on).
void FitSpectrumBackground(Spectrum& spectrum);

// How the two dialogs run (empty: ShowModal).
void SetQualitativeDialogRunners(std::function<int(ECalDlg&)> ecal, std::function<int(CreateSourceDlg&)> source);

}  // namespace velrixeds
