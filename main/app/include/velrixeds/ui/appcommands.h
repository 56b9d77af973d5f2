// The spectrum program's application commands, available whether or not a
// document is open: the Tool Settings sheet, Open Database, Save Velrix
// Backup (a backup is restored by opening it), Check for Updates, Go To
// Website, the About box, the base module's settings sheets and Tools
// commands, and Edit Paste of a spectrum as a new EDS document.
//
// InstallAppCommands binds them on the main frame; the program's
// application object answers the base's CanPaste and Paste1 with
// CanPasteEDS and PasteEDS.
//
// What differs from the Windows program:
// - There is no updater program on Linux: Check for Updates says so in a
//   message and starts nothing (a program found by a name is never run).
// - The sheets edit working copies of the settings; the application's
//   records take them only when the whole sheet ends with OK, so that a
//   page refused after others stored and then cancelled leaves nothing
//   half changed.
// - A backup that cannot be written is reported to the user.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/propdlg.h>

#include <string>
#include <vector>

#include "platform/resources.h"
#include "velrix/backup.h"
#include "velrix/modules.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/velrixedsapp.h"

class wxListCtrl;

namespace velrixeds {

// Command numbers of the application commands (the framework's About is
// wx's stock item, as the program's other framework commands).
inline constexpr int kCmdAppAbout = velrix::FromWxId(wxID_ABOUT);
inline constexpr int kCmdImportSettings = 1900;
inline constexpr int kCmdVelrixSettings = 1901;
inline constexpr int kCmdPrintOptions = 1902;
inline constexpr int kCmdDisplayOptions = 1903;
inline constexpr int kCmdCheckForUpdates = 1910;
inline constexpr int kCmdGoToWebsite = 1924;
inline constexpr int kCmdToolSettings = 1926;
inline constexpr int kCmdSaveBackup = 1927;
inline constexpr int kCmdOpenDatabase = 3801;

// Strings of the commands.
inline constexpr int kIdsToolSettingsTitle = 3211;  // "Tool Settings"
inline constexpr int kIdsBackupFilter = 3320;       // "Velrix Backup Files (*.vbk)|*.vbk|All Files (*.*)|*.*||"
inline constexpr int kIdsPasteSpectrum = 3321;      // "&Paste Spectrum as EDS"
inline constexpr int kIdsAboutTitle = 3322;         // "About Velrix EDS"
inline constexpr int kIdsNoUpdater = 3323;          // the updater message
inline constexpr int kIdsBackupFailed = 3324;       // "The backup was not saved."
// The About box and its picture button.
inline constexpr int IDD_ABOUTBOX = 3000;
inline constexpr int IDC_ABOUT_PICTURE = 3644;
inline constexpr int IDC_ABOUT_VERSIONS = 3645;

const platform::ResourceTable& AppCommandResources();
std::string AppCommandString(int id);

// --- Tool Settings -------------------------------------------------------

// The sheet over a working copy of the five settings records: the element
// lines, "Marked Peaks", "Search", "Fitted Peaks" and "Overlap" pages in
// that order, without Apply. OK stores every page in order and stays on
// the first that refuses.
class ToolSettingsSheet : public wxPropertySheetDialog {
public:
  ToolSettingsSheet(wxWindow* parent, EDSUserSettings& working);
  // Every page's entries into the working copy; false (that page shown)
  // when one refuses.
  bool StorePages();
  wxWindow* Page(size_t i) const;
  size_t PageCount() const;

private:
  void OnOK(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
};

// After OK: the application takes the records, writes them to the current
// user's key (false, records still taken, when the key does not open) and
// every view reloads its display settings (hint 3).
bool ApplyToolSettings(CVelrixedsApp& app, const EDSUserSettings& edited);
// 1926: the sheet on the main window; true when it ended with OK.
bool OnToolSettings(wxWindow* parent);

// --- Database, backup, updater ------------------------------------------

// 3801 is enabled when the user keeps a database: "Enable Database" on and
// a database path.
bool CanOpenDatabase(const velrix::OperatorRecord& user);
// 3801: an EDS document bound to the user's database on its first record,
// its frame shown. Null, nothing left open, when the template is missing,
// the database does not open or has no first record.
wxDocument* OpenUserDatabase(CVelrixedsApp& app);

// The filter of the backup dialogs, as the toolkit takes it.
wxString BackupFileFilter();
// Writes the backup of the loaded modules to path.
velrix::BackupResult SaveBackup(CVelrixedsApp& app, const std::string& path);
// 1927: the save dialog (".vbk", asking before overwriting), then
// SaveBackup; a failure is shown.
bool OnSaveBackup(wxWindow* parent);
// Restores a backup into the loaded modules (what opening a ".vbk" does).
velrix::BackupResult RestoreBackup(CVelrixedsApp& app, const std::string& path);

// 1910: the message telling that updates are not looked for from within
// the program here. Nothing is started.
wxString UpdaterMessage();
void OnCheckForUpdates(wxWindow* parent);

// --- About box -------------------------------------------------------------

struct LibraryVersion {
  std::string name;
  std::string version;  // "major.minor.patch"
};
// The version records of the program's libraries that are loaded, in
// order from the toolkit layers up, then those of the loaded modules.
std::vector<LibraryVersion> ProgramVersions();

// Dialog 3000: the program's picture button, the libraries' versions and OK.
class AboutDlg : public wxDialog {
public:
  explicit AboutDlg(wxWindow* parent);
  wxListCtrl* Versions() const { return versions_; }

private:
  wxListCtrl* versions_ = nullptr;
};
// 57664: the About box, modally.
void OnAppAbout(wxWindow* parent);

// --- Paste -------------------------------------------------------------------

// Whether Edit Paste can open the clipboard's content: a source spectrum
// (the base module's), the private block "Velrix EDS Spectrum", or text
// whose first line is the spectrum text header. For the last two the
// item's text becomes "&Paste Spectrum as EDS" (ui may be null).
bool CanPasteEDS(velrix::CmdUI* ui);
// Opens the clipboard's content as a new, modified document: a source
// spectrum, else the private block, else the spectrum text read on the
// user's import defaults. False, nothing left open, when none pastes.
bool PasteEDS(CVelrixedsApp& app);
// The same from a block or a text (what the clipboard handed over).
wxDocument* PasteSpectrumBlock(CVelrixedsApp& app, const std::vector<uint8_t>& block);
wxDocument* PasteSpectrumText(CVelrixedsApp& app, const std::string& text);
// The first line of a text (without its line end).
std::string FirstLine(const std::string& text);

// --- Routing -------------------------------------------------------------------

// Binds the commands above, and the base module's Tools commands when the
// science windows are built, on the main frame; the active document's
// frame sees each command first.
void InstallAppCommands(CVelrixedsApp& app, wxWindow& mainFrame);

// The help's contents page, in the program's help folder.
inline constexpr const char* kHelpContentsPage = "index.htm";
// The main frame's help commands: Help Topics (the contents page), Help
// and F1 (the active window's page, else the contents page) and Shift+F1
// (help on the window clicked next). Part of InstallAppCommands.
void InstallHelpCommands(wxWindow& mainFrame);

// Whether command is enabled now (the commands above; true for those that
// always are).
bool IsAppCommandEnabled(CVelrixedsApp& app, int command);
// Runs command; false when it is not one of them.
bool RunAppCommand(CVelrixedsApp& app, int command, wxWindow* parent);

}  // namespace velrixeds
