// The spectrum program's application object: start-up (file types, the
// base module's start-up with the run-time modules, the EDS template and
// the modules' templates, the command line, the main frame, the user's
// settings), shutdown, the current user's five settings records that every
// view reads, and the services the modules call (energy calibration and
// drift hand-over, template runs, imports, result updates).
//
// Start-up in order (OnInit):
//  1. the document manager with the extra open types (spectrum text,
//     Kepler, Artax, source spectrum text, backup, XML);
//  2. the base module's start-up (registry key, users, the current user,
//     display settings, base menus, then LoadModules);
//  3. the EDS template on the classes "EDSView" and "EDSChildFrame", found
//     by name at run time; when either is missing no EDS template is
//     registered and the start-up log says so;
//  4. the source spectrum template, then each module's RegisterDocTemplates
//     hook in load order;
//  5. the command line; then "Version 3 Material Files (*.mtl)" for the
//     calibration documents;
//  6. the main frame with the modules' menus, toolbar state and menu
//     pictures, accepting dropped files;
//  7. the current user's element-set, marked-peak, search, fitted-peak and
//     overlap settings and the last-used values, in this order;
//  8. the command line's request (a switch or a file to open); a plain
//     start opens no document;
//  9. the title, the main window shown (or hidden for a run without v),
//     and the tables of the user's spectrum database checked.
// When start-up ends early (an invalid command line, a request the modules
// refused, a frame that cannot be made) the program leaves with the exit
// code: 1 invalid command line, 2 an import no module took, else 0.
// Shutdown: documents and templates first, then the modules in reverse
// load order.
//
// There is no OLE on Linux: the server registration, the class factory,
// embedding and automation starts are left out, so ShouldMessage is always
// true in the program (the flags stay for modules that ask).
//
// The marked-peak settings are kept in the subkey "Marked Peak Settings" of
// the user's key: their value names ("Line Thickness") are those of the
// element-set settings, which sit directly in the user's key, so that one
// overwrote the other. Values written directly in the user's key by
// earlier versions are still read first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/resources.h"
#include "velrix/elements.h"
#include "velrix/ui/velrixapp.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/commandline.h"

class wxDocManager;
class wxView;

namespace velrixeds {

class VelrixEDSTemplate;

// Ids of the program's own strings and menu.
inline constexpr int kIdrMainFrame = 3100;          // the main menu and the title string
inline constexpr int kIdsAppName = 3313;            // "Velrix EDS"
inline constexpr int kIdsArtaxFiles = 3103;         // "Artax Spectrum Text Files (*.txt)"
inline constexpr int kIdsKeplerFiles = 3102;        // "Kepler Spectrum Files (*.spc)"
inline constexpr int kIdsBackupFiles = 3319;        // "Velrix Backup Files (*.vbk)"
inline constexpr int kIdsMaterialFiles = 3297;      // "Version 3 Material Files (*.mtl)"
inline constexpr int kIdsSourceExportFiles = 1917;  // the base module's "Source Spectrum Export Files (*.tsp)"
inline constexpr const char* kMarkedPeakSettingsKey = "Marked Peak Settings";
// The environment variable of the program's start-up check: when it is set
// to 1 the program quits as soon as its main window is up, with the exit
// code of a normal run (see program/velrixeds.cpp).
inline constexpr const char* kQuitAfterStartVariable = "VELRIXEDS_QUIT_AFTER_START";

// The program's strings and menus.
const platform::ResourceTable& AppResources();
// The program's modules, in load order.
const std::vector<std::string>& ProgramModuleFiles();
// The extra open types of the document manager before the command line.
std::vector<FileTypeFilter> StartupFileTypes();

// The five settings records of the current user, with the last-used values.
struct EDSUserSettings {
  velrix::ElementSetSettings elementSet;
  MarkedPkSettings markedPeaks;
  SearchSettings search;
  FittedPksSettings fittedPeaks;
  OverlapSettings overlap;

  // Reads, in order, the element-set, marked-peak, search, fitted-peak and
  // overlap settings from the user's key; a missing value keeps the
  // current one.
  void Read(const platform::RegKey& userKey);
  // Writes the five records in the same order.
  void Write(platform::RegKey& userKey) const;
};

class CVelrixedsApp : public velrix::VelrixApp {
public:
  CVelrixedsApp();
  ~CVelrixedsApp() override;

  // wx's start, run and end: OnInit runs InitApplication and InitInstance
  // and always lets the run go on; OnRun leaves at once with the exit code
  // when start-up ended early; OnExit runs ExitInstance.
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  // The document manager with the extra open types.
  bool InitApplication();
  // Start-up after InitApplication (see above); false when it ended early.
  bool InitInstance();
  // Closes the documents, deletes the document manager and its templates,
  // then the base's shutdown. Answers the exit code.
  int ExitInstance();
  bool Started() const { return started_; }

  // What the base asks of the program.
  void LoadModules() override;
  const char* GetAppProductKey() const override { return "Velrix EDS"; }
  wxString GetAppName() const override;
  // The picture of the splash window and the About box (drawn, with the
  // program's name and version).
  wxBitmap GetSplashBitmap() const override;
  void GetAppResource(velrix::ModuleStruct& record) const override;
  // Edit Paste of a source spectrum or an EDS spectrum (appcommands.h).
  bool CanPaste() const override;
  bool Paste1() override;
  bool BuildDatabase(const std::string& path) override;
  bool VerifyDatabase(const std::string& path) override;
  // A VelrixEDSTemplate on the document string and menu of resourceId,
  // added to the document manager; null when the string or a class is
  // missing.
  wxDocTemplate* BuildDocTemplate(unsigned resourceId, wxClassInfo* document, wxClassInfo* frame,
                                  wxClassInfo* view) override;

  // The current user's settings.
  velrix::ElementSetSettings& GetElementSetSettings() { return settings_.elementSet; }
  MarkedPkSettings& GetMarkedPkSettings() { return settings_.markedPeaks; }
  SearchSettings& GetSearchSettings() { return settings_.search; }
  FittedPksSettings& GetFittedPksSettings() { return settings_.fittedPeaks; }
  OverlapSettings& GetOverlapSettings() { return settings_.overlap; }
  EDSUserSettings& Settings() { return settings_; }
  const EDSUserSettings& Settings() const { return settings_; }
  // Reads the five records (from their defaults) and the last-used values
  // from the current user's key (when it opens) and renews the spectrum
  // context.
  void ReadUserSettings();
  // Writes the five records to the current user's key; false when the key
  // does not open. Renews the spectrum context.
  bool WriteUserSettings();
  // What new spectra take from the application: the element-set and search
  // settings as they are now.
  std::shared_ptr<const SpectrumContext> GetSpectrumContext() const { return spectrumContext_; }
  void UpdateSpectrumContext();

  // Services to the modules.
  bool ShouldMessage() const { return !quiet_; }
  bool StartedForOle() const { return startedForOle_; }
  // Every loaded module's energy-calibration hook, in load order.
  void SetECal(Spectrum& spectrum);
  // Every loaded module's drift hook, in load order.
  void SetDrift(const char* name, Spectrum& spectrum);
  // The command-line requests, offered in load order until one module
  // accepts (1); 0 when none does.
  int RunTemplate(const std::vector<std::string>& arguments);
  int UpdateRegistry(const char* kind, const char* path);
  int UpdateResult(const char* kind, const char* path, bool flag);

  // The command line: checks it, then hands a switch to the modules or
  // opens the file. Nonzero lets start-up go on. Problems are written to
  // the standard error stream (no message box: scripts start these runs).
  int ProcessShellCommand(VelrixCommandLineInfo& info);
  const VelrixCommandLineInfo& CommandLine() const { return commandLine_; }
  int ExitCode() const { return exitCode_; }
  void SetExitCode(int code) { exitCode_ = code; }
  // Whether start-up shows the main window (a switch without v hides it).
  bool ShowMainWindow() const { return showMainWindow_; }

  // A new EDS document holding a copy of spectrum (in the user's spectrum
  // database when the user keeps one), titled title (null: the next
  // default title), with its frame shown; answers its first view. Null,
  // and no document left behind, on any failure.
  wxView* CreateDataView(const Spectrum& spectrum, const char* title);

  // The EDS template (null when it is not registered).
  VelrixEDSTemplate* EDSTemplate() const { return edsTemplate_; }
  // What start-up noted (modules that did not load, missing classes); each
  // note is also written to the standard error stream.
  const std::vector<std::string>& StartupLog() const { return startupLog_; }
  void LogStartup(const std::string& text);

protected:
  // The command line's arguments after the program's name (default: argv).
  virtual std::vector<std::string> CommandLineArguments() const;
  // The graph view and child frame classes of EDS documents (default: the
  // classes named "EDSView" and "EDSChildFrame", null when absent).
  virtual wxClassInfo* EDSViewClass() const;
  virtual wxClassInfo* EDSFrameClass() const;
  // Loads each file from the module folder; one that fails is noted in the
  // start-up log and skipped.
  void LoadModuleFiles(const std::vector<std::string>& files);

private:
  bool CreateMainFrame();
  void VerifyUserDatabase();

  EDSUserSettings settings_;
  std::shared_ptr<const SpectrumContext> spectrumContext_;
  VelrixCommandLineInfo commandLine_;
  wxDocManager* docManager_ = nullptr;
  VelrixEDSTemplate* edsTemplate_ = nullptr;
  std::vector<std::string> startupLog_;
  int exitCode_ = 0;
  bool startedForOle_ = false;
  bool quiet_ = false;
  bool showMainWindow_ = true;
  bool started_ = false;
};

// The one application object.
CVelrixedsApp& GetEDSApp();
// The application's registry key above the user profiles.
platform::RegKey GetEDSAppKey();

}  // namespace velrixeds
