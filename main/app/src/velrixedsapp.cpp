/*
 * Starts, runs and ends the spectrum program as a wx application, and supplies the resources,
 * settings and services that its documents and plug-in modules draw on. OnInit makes the document
 * manager, then InitInstance registers templates, builds the main window, reads the user's
 * settings and carries out the command line. A failed start is remembered in started_ and
 * exitCode_, so OnRun can return a status without entering the event loop and ExitInstance can
 * still tidy up. User settings reach spectra as a shared context object, which is rebuilt whenever
 * settings are read or written.
 */
#include "velrixeds/ui/velrixedsapp.h"

#include <wx/docmdi.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kolmmfc/doctypes.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/mainframe.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/appcommands.h"
#include "velrixeds/ui/edsappcontexts.h"
#include "velrixeds/ui/createsourcedlg.h"
#include "velrixeds/ui/ecaldlg.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/elementchooser.h"
#include "velrixeds/ui/qualcommands.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edstemplate.h"
#if __has_include("velrix/pages/descpage.h")
#include "velrixeds/ui/spectrumsheet.h"
// Defined when the base program's description page header can be found. It switches on the
// EditSpectrumProperties override below and the Import Settings item of the File menus, so the two
// come and go together.
#define VELRIXEDS_HAS_SPECTRUM_SHEET 1
#endif
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/toolbarart.h"

#if __has_include("velrix/scienceui/appcommands.h")
#include "velrix/scienceui/appcommands.h"
// Defined when the science user interface header can be found; InitInstance then registers the
// source document template as well.
#define VELRIXEDS_HAS_SOURCE_DOCUMENTS 1
#endif

namespace velrixeds {

namespace {

using velrix::FromWxId;

// The Windows program's framework commands are wx's stock ids here; their
// suite numbers are chosen so that the toolkit bridge (ToWxId) gives the
// stock id back.
constexpr int kCmdFileNew = FromWxId(wxID_NEW);
constexpr int kCmdFileOpen = FromWxId(wxID_OPEN);
constexpr int kCmdFileSave = FromWxId(wxID_SAVE);
constexpr int kCmdFilePrint = FromWxId(wxID_PRINT);
constexpr int kCmdAppExit = FromWxId(wxID_EXIT);
constexpr int kCmdEditCut = FromWxId(wxID_CUT);
constexpr int kCmdEditCopy = FromWxId(wxID_COPY);
constexpr int kCmdEditPaste = FromWxId(wxID_PASTE);
constexpr int kCmdHelp = FromWxId(wxID_HELP);
constexpr int kCmdHelpFinder = FromWxId(wxID_HELP_CONTENTS);

// The EDS document's commands on the toolbar (database moves, properties,
// fits and searches of the spectrum).
constexpr int kToolbarCommands[] = {kCmdFileNew, kCmdFileOpen, kCmdFileSave, 3804, 3805, 3806, 3807,
                                    kCmdEditCut, kCmdEditCopy, kCmdEditPaste, 1904, kCmdHelp, kCmdFilePrint,
                                    3820, 3839, 3812, 3835, kCmdHelpFinder, 3819};

// Builds the toolbar once, on first use. The commands and images lists run in parallel, and
// command 0 with an empty image name marks a separator. There are 23 entries: 4 separators and the
// 19 commands of kToolbarCommands in the same order. A button added here belongs in that array
// too, because GetAppResource hands out both.
const velrix::ToolbarResource& AppToolbar() {
  static const velrix::ToolbarResource toolbar = [] {
    velrix::ToolbarResource t;
    auto add = [&](int command, const char* image) {
      t.commands.push_back(command);
      t.images.push_back(image);
    };
    add(kCmdFileNew, "wxART_NEW");
    add(kCmdFileOpen, "wxART_FILE_OPEN");
    add(kCmdFileSave, "wxART_FILE_SAVE");
    add(0, "");
    add(3804, "wxART_GOTO_FIRST");
    add(3805, "wxART_GO_BACK");
    add(3806, "wxART_GO_FORWARD");
    add(3807, "wxART_GOTO_LAST");
    add(0, "");
    add(kCmdEditCut, "wxART_CUT");
    add(kCmdEditCopy, "wxART_COPY");
    add(kCmdEditPaste, "wxART_PASTE");
    add(0, "");
    add(1904, "wxART_REPORT_VIEW");
    add(kCmdHelp, "wxART_HELP");
    add(kCmdFilePrint, "wxART_PRINT");
    add(0, "");
    add(3820, kArtPatternResults);
    add(3839, kArtChooseElements);
    add(3812, kArtSearchResults);
    add(3835, kArtFittedPeaks);
    add(kCmdHelpFinder, "wxART_HELP_BOOK");
    add(3819, kArtIdentifyPatterns);
    return t;
  }();
  return toolbar;
}

// Makes a plain menu entry without children. Popup menus also carry id 0, so what sets a separator
// apart is the last field, which is true only in Separator.
platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
platform::MenuItemData Separator() { return {0, "", {}, true}; }

// Builds the program's strings and its two menu bars. Command strings hold the status line text, a
// newline and the short tool tip: "Save the active document\nSave" gives both for Save. The
// document string has seven newline-separated fields, and its leading newline leaves the first one
// empty, so none may be dropped or moved. This runs while the static table in AppResources is
// being initialised, so it must not call AppResources or AppString.
platform::ResourceTable MakeAppResources() {
  platform::ResourceTable table(
      "velrixeds",
      {
          {kIdrMainFrame, "Velrix EDS"},
          {kIdsAppName, "Velrix EDS"},
          {static_cast<int>(kEDSDocResource),
           "\nVelrix EDS Spectrum\nNew Velrix EDS Spectrum\nEDS Spectrum Files (*.eds)\n.eds\nVelrixEDS.eds.4\n"
           "Velrix EDS Spectrum"},
          {kIdsKeplerFiles, "Kepler Spectrum Files (*.spc)"},
          {kIdsArtaxFiles, "Artax Spectrum Text Files (*.txt)"},
          {kIdsBackupFiles, "Velrix Backup Files (*.vbk)"},
          {kIdsMaterialFiles, "Version 3 Material Files (*.mtl)"},
          {kCmdFileNew, "Create a new document\nNew"},
          {kCmdFileOpen, "Open an existing document\nOpen"},
          {kCmdFileSave, "Save the active document\nSave"},
          {kCmdEditCut, "Cut the selection and put it on the Clipboard\nCut"},
          {kCmdEditCopy, "Copy the selection and put it on the Clipboard\nCopy"},
          {kCmdEditPaste, "Insert Clipboard contents\nPaste"},
          {kCmdFilePrint, "Print the active document\nPrint"},
          {kCmdHelp, "Display help for the current task or command\nHelp"},
          {kCmdHelpFinder, "List Help topics\nHelp Topics"},
          // The tool tips of the spectrum window's own toolbar buttons.
          {3804, "Show the first spectrum of the database\nFirst Spectrum"},
          {3805, "Show the spectrum before this one in the database\nPrevious Spectrum"},
          {3806, "Show the spectrum after this one in the database\nNext Spectrum"},
          {3807, "Show the last spectrum of the database\nLast Spectrum"},
          {1904, "Show and edit the description of the spectrum\nProperties"},
          {3820, "Show or hide the pattern search results\nPattern Search Results"},
          {3839, "Show or hide the element chooser\nChoose Elements"},
          {3812, "Show or hide the marked peak search results\nMarked Peak Search Results"},
          {3835, "Show or hide the fitted peak profiles\nFitted Peak Profiles"},
          {3819, "Identify the elements of the spectrum by their line patterns\nIdentify Patterns"},
      });
  // The settings, backup and exit items end the File menu of both bars; the
  // Tools menu (Tool Settings, the browsers and generators, updates) is the
  // base module's, merged in by the application.
  const std::vector<platform::MenuItemData> fileTail = {
      Separator(),
#ifdef VELRIXEDS_HAS_SPECTRUM_SHEET
      Item(kCmdImportSettings, "&Import Settings..."),
#endif
      Item(kCmdVelrixSettings, "&Velrix Settings..."),
      Item(kCmdPrintOptions, "Print &Options..."),
      Item(kCmdDisplayOptions, "&Display Options..."),
      Item(kCmdSaveBackup, "Save Velrix Backup..."),
      Separator(),
      Item(kCmdAppExit, "E&xit")};
  // Shared by both menu bars. The website item depends on the option pages header being found,
  // while the separators around it stay in either case.
  const platform::MenuItemData help{0,
                                    "&Help",
                                    {Item(kCmdHelpFinder, "&Help Topics"), Separator(),
                                     Item(kCmdCheckForUpdates, "Check for &Updates..."),
#if __has_include("velrix/pages/optionpages.h")
                                     Item(kCmdGoToWebsite, "&Go To Website..."),
#endif
                                     Separator(), Item(kCmdAppAbout, "&About Velrix EDS...")},
                                    false};
  // The toolbar's customisation, from the View menu of every window that
  // has one.
  const platform::MenuItemData customize = Item(velrix::kCmdViewCustomize, "&Customize Toolbar...");

  platform::MenuItemData file{0, "&File", {}, false};
  // The main window's own File menu, for when no spectrum window supplies its bar. It has three
  // commands before the common tail; with Import Settings built in the tail is eight entries long,
  // which makes eleven in all.
  file.children = {Item(kCmdFileNew, "&New\tCtrl+N"), Item(kCmdFileOpen, "&Open...\tCtrl+O"),
                   Item(kCmdOpenDatabase, "Open Data&base")};
  file.children.insert(file.children.end(), fileTail.begin(), fileTail.end());
  platform::MenuItemData edit{0, "&Edit", {Item(kCmdEditPaste, "&Paste\tCtrl+V")}, false};
  // No View menu here: the modules' popups, which the host places before
  // a View menu, stay in the windows they belong to.
  table.AddMenu(kIdrMainFrame, platform::MenuItemData{0, "", {file, edit, help}, false});

  // The menus of an EDS spectrum window: its document's File, Edit and
  // Qualitative commands and its frame's View commands.
  platform::MenuItemData docFile{0, "&File", {}, false};
  // The spectrum window's File menu adds saving, overlays, database membership and printing, then
  // ends with the same tail as the main window's. A change to fileTail therefore shows in both
  // bars.
  docFile.children = {Item(kCmdFileNew, "&New\tCtrl+N"),
                      Item(kCmdFileOpen, "&Open...\tCtrl+O"),
                      Item(FromWxId(wxID_CLOSE), "&Close"),
                      Item(kCmdFileSave, "&Save\tCtrl+S"),
                      Item(FromWxId(wxID_SAVEAS), "Save &As..."),
                      Separator(),
                      Item(ID_OPEN_OVERLAY, "Open O&verlay..."),
                      Item(ID_CLOSE_ALL_OVERLAYS, "Close All Overla&ys"),
                      Separator(),
                      Item(kCmdOpenDatabase, "Open Data&base"),
                      Item(ID_DBASE_ADD, "A&dd to Database"),
                      Item(3803, "Remo&ve from Database"),
                      Separator(),
                      Item(kCmdFilePrint, "&Print...\tCtrl+P"),
                      Item(FromWxId(wxID_PREVIEW), "Print Pre&view")};
  docFile.children.insert(docFile.children.end(), fileTail.begin(), fileTail.end());
  // The Shift and Control keys' marking modes of the graph.
  const platform::MenuItemData shiftKey{
      0, "&Shift Key", {Item(ID_MARK_OVERLAP, "Mark &Overlap"), Item(ID_MARK_AREA, "Mark &Area")}, false};
  const platform::MenuItemData controlKey{0, "C&ontrol Key", {Item(ID_MARK_PEAKS, "Mark &Peaks")}, false};
  // The two key popups are nested as children of Edit. They are copied into it here, so they have
  // to be complete before this point.
  const platform::MenuItemData docEdit{
      0,
      "&Edit",
      {Item(kCmdEditCopy, "&Copy\tCtrl+C"), Item(kCmdEditPaste, "&Paste\tCtrl+V"), Separator(), shiftKey,
       controlKey, Separator(), Item(ID_EDS_PROPERTIES, "P&roperties...")},
      false};
  const platform::MenuItemData qualitative{0, "&Qualitative",
                                           {Item(ID_FIT_BACKGROUND, "Fit &Background"),
                                            Item(ID_CLEAR_BACKGROUND, "&Clear Background Fit"),
                                            Item(ID_REMOVE_BACKGROUND, "&Remove Background"), Separator(),
                                            Item(ID_IDENTIFY_PEAKS, "&Identify Marked Peaks"),
                                            Item(ID_CLEAR_PEAK_SEARCH, "Clear Marked Peak &Search Results"),
                                            Item(ID_IDENTIFY_PATTERNS, "Identify &Patterns"),
                                            Item(ID_CLEAR_PATTERN_SEARCH, "Clear P&attern Search Results"),
                                            Separator(), Item(ID_LOCATE_PEAKS, "&Locate Peaks"),
                                            Item(ID_FIT_MARKED_PEAKS, "&Fit Marked Peaks"),
                                            Item(ID_STOP_ANALYSIS, "S&top Fit"),
                                            Item(ID_CLEAR_FITTED_PEAKS, "Clear Fitted Peaks"),
                                            Item(ID_CLEAR_MARKED_PEAKS, "Clear &Marked Peaks"), Separator(),
                                            Item(ID_CALIBRATE_ENERGY, "&Calibrate Energy..."),
                                            Item(ID_CHOOSE_ELEMENTS, "Choose Elements"),
                                            Item(ID_CLEAR_ELEMENTS, "Clear Displayed &Elements"), Separator(),
                                            Item(ID_CREATE_SOURCE_SPECTRUM, "Create Source Spectrum...")},
                                           false};
  const platform::MenuItemData view{0, "&View",
                                    {Item(1905, "&Join Graph Points"), Item(1906, "Pl&ot Graph Points"),
                                     Item(1928, "Plot Y-Axis as Log"), Item(1930, "Plot Y-Axis as cps"),
                                     Item(3844, "Plot X-Axis as Channels"), Item(3818, "Show &Line Grid"),
                                     Separator(), Item(ID_PANE_FITTED_PEAKS, "View Fitted Peak Profiles"),
                                     Item(ID_PANE_OVERLAP, "View Overlaps"),
                                     Item(ID_PANE_SEARCH, "View &Marked Peak Search Results"),
                                     Item(ID_PANE_DIRECT_SEARCH, "View Pattern Search &Results"), Separator(),
                                     customize},
                                    false};
  // The document type's number names both its string above and this menu bar. The root entry is
  // unnamed, and its children are the popups of the bar from left to right.
  table.AddMenu(static_cast<int>(kEDSDocResource),
                platform::MenuItemData{0, "", {docFile, docEdit, qualitative, view, help}, false});
  return table;
}

// Looks the text up in the chain of loaded resources first, then in the program's own table, and
// last takes the fallback. The own table makes the lookup work even when the chain has no entry
// for the id, and text from the chain wins where both have one.
std::string AppString(int id, const char* fallback) {
  if (std::optional<std::string> text = platform::ResourceChain::Instance().FindString(id)) return *text;
  if (const std::string* own = AppResources().FindString(id)) return *own;
  return fallback;
}

// What EDS documents take from this application.
class AppDocContext : public EDSDocContext {
public:
  // Keeps a reference to the application, so the context must not be used after the application is
  // gone. InitInstance installs it, and ExitInstance takes it out again before the base class
  // shuts down.
  explicit AppDocContext(CVelrixedsApp& app) : app_(app) {}
  std::shared_ptr<const SpectrumContext> GetSpectrumContext() const override { return app_.GetSpectrumContext(); }
  wxWindow* MainWindow() const override { return app_.GetTopWindow(); }
  // Gives the active child window only if it is an EDS spectrum frame. The result is null when the
  // top window is not an MDI parent, when no child is active, when the frame class is not
  // registered under that name, or when the active child is of another kind.
  wxWindow* ActiveEDSChildFrame() const override {
    auto* parent = dynamic_cast<wxMDIParentFrame*>(app_.GetTopWindow());
    wxMDIChildFrame* child = parent ? parent->GetActiveChild() : nullptr;
    const wxClassInfo* frameClass = wxClassInfo::FindClass("EDSChildFrame");
    return child && frameClass && child->IsKindOf(frameClass) ? child : nullptr;
  }
  // The document passed in plays no part: the menu rebuilt is that of the frame found from the top
  // window, and nothing happens when there is none.
  void RebuildCloseOverlayMenu(EDSDoc&) override {
    if (EDSChildFrame* frame = EDSChildFrame::GetEDSChildFrame(app_.GetTopWindow())) frame->RebuildCloseOverlayMenu();
  }
#ifdef VELRIXEDS_HAS_SPECTRUM_SHEET
  bool EditSpectrumProperties(wxWindow* parent, Spectrum& spectrum, int parts) override {
    return EditProperties(spectrum, parent, parts);
  }
#endif

private:
  CVelrixedsApp& app_;
};

}  // namespace

// The table lives until the program ends, so pointers to it, such as the one GetAppResource stores
// in a module record, stay valid.
const platform::ResourceTable& AppResources() {
  static const platform::ResourceTable table = MakeAppResources();
  return table;
}

// The modules are loaded in this order. One that fails to load is logged, and the next is still
// tried.
const std::vector<std::string>& ProgramModuleFiles() {
  static const std::vector<std::string> files = {"atomdata.dll", "harvest.dll", "material.dll", "assay.dll",
                                                 "layers.dll"};
  return files;
}

// Puts the program's file types in the order the document manager receives them: text, Kepler,
// Artax, source export, backup and then XML, which moves from fourth to sixth place. EDSOpenTypes
// must give at least four entries, since at() throws for a missing one.
std::vector<FileTypeFilter> StartupFileTypes() {
  const std::vector<FileTypeFilter> eds = EDSOpenTypes();  // text, Kepler, Artax, XML
  return {eds.at(0),
          eds.at(1),
          eds.at(2),
          {AppString(kIdsSourceExportFiles, "Source Spectrum Export Files (*.tsp)"), "*.tsp", "Velrix.ssp.4", {}},
          {AppString(kIdsBackupFiles, "Velrix Backup Files (*.vbk)"), "*.vbk", "", {}},
          eds.at(3)};
}

// --- Settings ----------------------------------------------------------------

void EDSUserSettings::Read(const platform::RegKey& userKey) {
  elementSet.ReadINI(userKey);
  // Values of earlier versions directly in the user's key, then the
  // record's own subkey.
  markedPeaks.ReadINI(userKey);
  // The subkey is read after the user's key so that its values have the last word. Swapping the
  // two reads would let values of earlier versions override what Write has stored since.
  if (platform::RegKey own = userKey.OpenSub(kMarkedPeakSettingsKey); own.IsOpen()) markedPeaks.ReadINI(own);
  search.ReadINI(userKey);
  fittedPeaks.ReadRegistry(userKey);
  overlap.ReadINI(userKey);
}

// Marked peak settings go to their own subkey, while the other groups are written to the user's
// key. If the subkey cannot be created, that group is skipped and the rest are still written. No
// result is returned, so callers do not learn of it.
void EDSUserSettings::Write(platform::RegKey& userKey) const {
  elementSet.WriteINI(userKey);
  if (platform::RegKey own = userKey.CreateSub(kMarkedPeakSettingsKey); own.IsOpen()) markedPeaks.WriteINI(own);
  search.WriteINI(userKey);
  fittedPeaks.WriteRegistry(userKey);
  overlap.WriteINI(userKey);
}

// --- Application -------------------------------------------------------------

CVelrixedsApp::CVelrixedsApp() {
  SetApplicationName("Velrix EDS");
  UpdateSpectrumContext();
}

CVelrixedsApp::~CVelrixedsApp() = default;

// The wx application object must be a CVelrixedsApp by the time this is called, because callers
// get a reference and have no null to test for.
CVelrixedsApp& GetEDSApp() {
  auto* app = dynamic_cast<CVelrixedsApp*>(wxTheApp);
  wxASSERT_MSG(app != nullptr, "the application object is not the spectrum program's");
  return *app;
}

platform::RegKey GetEDSAppKey() { return velrix::GetAppKey(); }

// Returns true even when InitInstance fails. wx would otherwise stop at once without calling OnRun
// and OnExit, and both are needed then: OnRun hands back exitCode_, and OnExit closes what
// start-up had already opened.
bool CVelrixedsApp::OnInit() {
  // The caption of the toolkit's and the framework's message boxes (the
  // toolkit would make "Velrixeds" of the program file's name).
  SetAppDisplayName(GetAppName());
  if (!MyApp::OnInit()) return false;
  wxInitAllImageHandlers();
  InitApplication();
  started_ = InitInstance();
  if (started_) {
    const char* quit = std::getenv(kQuitAfterStartVariable);
    // Only the exact value "1" asks for the check; an unset variable or another value leaves an
    // ordinary start.
    if (quit != nullptr && std::string(quit) == "1") {
      // The start-up check: the main window is up; report it and close it
      // the ordinary way once the event loop runs.
      CallAfter([this] {
        wxWindow* top = GetTopWindow();
        std::printf("velrixeds: main window \"%s\" %s\n", top ? top->GetLabel().utf8_string().c_str() : "",
                    top && top->IsShown() ? "shown" : "not shown");
        for (wxDocument* doc : docManager_->GetDocumentsVector())
          std::printf("velrixeds: document \"%s\" open\n", doc->GetFilename().utf8_string().c_str());
        std::fflush(stdout);
        if (top) top->Close();
        else ExitMainLoop();
      });
    }
  }
  return true;
}

// After a failed start the event loop is never entered. Otherwise a nonzero result of the loop
// wins, and a zero gives way to exitCode_: a loop result of 0 with exitCode_ 2 ends the program
// with 2.
int CVelrixedsApp::OnRun() {
  if (!started_) return exitCode_;
  const int result = VelrixApp::OnRun();
  return result != 0 ? result : exitCode_;
}

// wx takes the process's status from OnRun, not from this return value, so a status that callers
// should see has to be in exitCode_ before OnRun returns.
int CVelrixedsApp::OnExit() { return ExitInstance(); }

// wx allows one document manager at a time and registers it globally from its constructor. An
// existing one must therefore be deleted before the new one is made; deleting a null pointer does
// nothing.
bool CVelrixedsApp::InitApplication() {
  delete wxDocManager::GetDocumentManager();
  docManager_ = new MyDocManager(StartupFileTypes());
  return true;
}

// Each step leans on those before it: the document context and the templates are in place before
// the main window, and the window and settings before the command line opens documents. Returning
// false leaves the window unshown, and ExitInstance then removes it.
bool CVelrixedsApp::InitInstance() {
  if (docManager_ == nullptr) InitApplication();
  if (!VelrixApp::InitInstance()) return false;
  SetEDSDocContext(std::make_shared<AppDocContext>(*this));
  InstallEDSAppContexts(*this);

  std::string missing;
  // View or frame classes that are not found do not stop the start; what is missing only goes into
  // the start-up log.
  edsTemplate_ = RegisterEDSTemplate(docManager_, EDSViewClass(), EDSFrameClass(), &missing);
  if (!missing.empty()) LogStartup(missing);
  // The clipboard format "Velrix EDS Spectrum" is named where it is used
  // (wx registers private formats by name).
#ifdef VELRIXEDS_HAS_SOURCE_DOCUMENTS
  velrix::LoadSourceDoc(docManager_);
#endif
  for (const auto& record : Modules().Records())
    if (record.hooks.RegisterDocTemplates) record.hooks.RegisterDocTemplates(this);

  // Starts from a fresh record so that nothing of an earlier parse is left in it.
  commandLine_ = VelrixCommandLineInfo();
  commandLine_.Parse(CommandLineArguments());
  startedForOle_ = quiet_ = false;
  if (auto* manager = dynamic_cast<MyDocManager*>(docManager_))
    manager->AddFilter({AppString(kIdsMaterialFiles, "Version 3 Material Files (*.mtl)"), "*.mtl", "VelrixEDS.cal.4"});

  if (!CreateMainFrame()) return false;
  // Read before the command line is carried out, so that documents opened by it get the user's
  // context and not the defaults set up by the constructor.
  ReadUserSettings();

  // A plain start, with no request on the command line, opens no document and goes straight on.
  // For other starts a zero result means the program should end now, with the status in exitCode_.
  if (commandLine_.shellCommand != VelrixCommandLineInfo::kFileNew && ProcessShellCommand(commandLine_) == 0)
    return false;

  SetFrameTitle();
  if (wxWindow* top = GetTopWindow()) {
    // showMainWindow_ may have been changed by ProcessShellCommand, which is why the window is
    // shown only after that call.
    top->Show(showMainWindow_);
    top->Update();
    // Keys reach the frame's accelerators (F1) through the focused window:
    // with no document open that is the frame's client area.
    if (auto* mdi = dynamic_cast<wxMDIParentFrame*>(top); mdi && !mdi->GetActiveChild())
      if (wxWindow* client = mdi->GetClientWindow()) client->SetFocus();
  }
  // Comes last because it may ask questions, which then appear over a main window that is already
  // set up. Starts that end at the command line never get here.
  VerifyUserDatabase();
  return true;
}

// The window is made in two steps. Until SetTopWindow is called nothing else here refers to it, so
// a failed Create deletes it directly and leaves the application without a top window.
bool CVelrixedsApp::CreateMainFrame() {
  InstallToolbarArt();
  InstallTabIcons();
  auto* frame = new velrix::MainFrame;
  if (!frame->Create(*this, docManager_, FrameTitle(), wxDefaultPosition, wxSize(1100, 800))) {
    delete frame;
    return false;
  }
  SetTopWindow(frame);
  InstallAppCommands(*this, *frame);
  LoadAllMenuImages(*frame);
  frame->DragAcceptFiles(true);
  // Files dropped on the main window open one by one as if chosen in the File menu. The silent
  // flag uses each path as given, without a file dialog. The manager is tested because
  // ExitInstance sets it to null.
  frame->Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
      if (docManager_) docManager_->CreateDocument(event.GetFiles()[i], wxDOC_SILENT);
  });
  return true;
}

// Does nothing when the user has no database switched on or no path set. A current database passes
// silently; a missing or foreign one is reported; only an older one leads on to the question and
// the upgrade below.
void CVelrixedsApp::VerifyUserDatabase() {
  const velrix::OperatorRecord user = GetOperator();
  if (!user.enableDatabase || user.database.empty()) return;
  // The database is only read here: a file that is not this program's
  // spectrum database is left as it is, and the program's own gets the
  // fields and tables of this version only when the user agrees, after a
  // copy of it as it was is kept.
  const std::string& path = user.database;
  const wxString name = wxString::FromUTF8(path);
  std::error_code ec;
  // This form of exists returns false on an error too, so a path that cannot be examined is also
  // reported as not found.
  if (!std::filesystem::exists(path, ec)) {
    ShowMessage(MessageKind::Error, "The spectrum database " + path + " was not found.", "Spectrum Database");
    return;
  }
  const DBaseDataStruct::SchemaReport report = Spectrum().InspectTables(path);
  switch (report.schema) {
    case DBaseDataStruct::Schema::Current: return;
    case DBaseDataStruct::Schema::Foreign:
      ShowMessage(MessageKind::Error,
                  "The spectrum database " + path + " is not a Velrix EDS spectrum database (" + report.reason +
                      "). It is left as it is; spectra are not kept in it.",
                  "Spectrum Database");
      return;
    case DBaseDataStruct::Schema::Older: break;
  }
  std::string backup = path + ".backup";
  // Finds a name that is not taken, so an earlier copy is never overwritten. For spectra.mdb the
  // first copy is spectra.mdb.backup; if that exists the next tries are spectra.mdb.backup2 and
  // spectra.mdb.backup3.
  for (int n = 2; std::filesystem::exists(backup); ++n) backup = path + ".backup" + std::to_string(n);
  const wxString question = wxString::Format(
      "The spectrum database %s was made by an earlier version of Velrix EDS: it lacks %zu of this version's "
      "fields and tables. Add them now? A copy of the database as it is now is kept as %s.",
      name, report.missing.size(), wxString::FromUTF8(backup));
  // wxMessageBox answers with wxYES, unlike a dialog's ShowModal, which returns wxID_YES as used
  // further below. The two constants differ and cannot be exchanged.
  if (wxMessageBox(question, "Spectrum Database", wxYES_NO | wxICON_QUESTION) != wxYES) return;
  std::string error;
  // The copy has to succeed before VerifyDatabase may touch the file; without it the user would
  // have no way back to the database as it was.
  if (!BackupDatabase(path, backup, &error)) {
    ShowMessage(MessageKind::Error,
                "The copy of the spectrum database could not be made (" + error + "); the database is left as it is.",
                "Spectrum Database");
    return;
  }
  (void)VerifyDatabase(path);  // a failure is shown by the check itself
}

namespace {

// Settings that cannot be saved now (a full disk) stay in memory while the
// user makes room and tries again; only the choice to end without them
// loses them. Asked last, once nothing else writes settings.
void SaveSettingsBeforeExit() {
  platform::Registry::FlushBeforeExit([](const std::string& reason) {
    wxMessageDialog ask(nullptr,
                        wxString::FromUTF8("Your settings could not be saved:\n" + reason +
                                           "\n\nMake room on the disk and choose Retry, or end without saving "
                                           "the changes to your settings."),
                        "Velrix EDS", wxYES_NO | wxICON_ERROR);
    // The Yes button is relabelled Retry, so the true returned below asks for another attempt and
    // false gives up. The dialog has no parent because the main window may already be gone.
    ask.SetYesNoLabels("&Retry", "&End Without Saving");
    return ask.ShowModal() == wxID_YES;
  });
}

}  // namespace

// Takes things down in the reverse of their dependence: documents, main window, document manager,
// contexts and then the base class. Clearing docManager_ makes a second call skip all this and
// only save settings.
int CVelrixedsApp::ExitInstance() {
  if (docManager_ != nullptr) {
    // The main window's close asked about every modified document; what is
    // still open now (start-up ended early) closes without asking.
    for (wxDocument* doc : docManager_->GetDocumentsVector()) doc->Modify(false);
    docManager_->CloseDocuments(true);
    // A main window still up (start-up ended early) goes before the manager
    // it shows.
    if (wxWindow* top = GetTopWindow()) {
      top->Destroy();
      // Destroy only queues a top-level window for deletion, and the event loop that would empty
      // the queue is no longer running. Emptying it here makes sure the window is gone before the
      // manager is deleted.
      DeletePendingObjects();
    }
    // The manager owns its templates and deletes them with itself, so this pointer would dangle
    // after the next line.
    edsTemplate_ = nullptr;
    delete docManager_;
    docManager_ = nullptr;
    SetEDSDocContext(nullptr);
    RemoveEDSAppContexts();
    const int base = VelrixApp::OnExit();
    if (base != 0) {
      SaveSettingsBeforeExit();
      return base;
    }
  }
  SaveSettingsBeforeExit();
  return exitCode_;
}

void CVelrixedsApp::LoadModules() { LoadModuleFiles(ProgramModuleFiles()); }

void CVelrixedsApp::LoadModuleFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::string error;
    if (!Modules().LoadModule(file, &error)) LogStartup("module " + file + " not loaded: " + error);
  }
}

// Problems at start-up are kept in the log and also printed at once, since there may not yet be a
// window to show them in.
void CVelrixedsApp::LogStartup(const std::string& text) {
  startupLog_.push_back(text);
  std::fprintf(stderr, "velrixeds: %s\n", text.c_str());
}

// Skips the program's own name at index 0 and converts the rest to UTF-8, so a start with one file
// name gives a list of one.
std::vector<std::string> CVelrixedsApp::CommandLineArguments() const {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].utf8_string());
  return arguments;
}

// Both classes are looked up by name at run time. A null result means no class of that name is
// registered with wx.
wxClassInfo* CVelrixedsApp::EDSViewClass() const { return wxClassInfo::FindClass("EDSView"); }
wxClassInfo* CVelrixedsApp::EDSFrameClass() const { return wxClassInfo::FindClass("EDSChildFrame"); }

wxString CVelrixedsApp::GetAppName() const { return wxString::FromUTF8(AppString(kIdsAppName, "Velrix EDS")); }

// The picture is drawn with the version text once and then reused; later calls share the same
// bitmap data.
wxBitmap CVelrixedsApp::GetSplashBitmap() const {
  static const wxBitmap picture = [] {
    std::string version;
    ProjectRCVersion::ForModule("velrixedsui").GetProductVersion(version);
    return ProgramPicture(wxString::FromUTF8(version));
  }();
  return picture;
}

// Fills the record with pointers to static data rather than copies, so the record owns nothing and
// must not free it. The count is taken from the array itself and follows it when commands are
// added.
void CVelrixedsApp::GetAppResource(velrix::ModuleStruct& record) const {
  record.resourceId = kIdrMainFrame;
  record.resources = &AppResources();
  record.commandIds = kToolbarCommands;
  record.commandCount = static_cast<int>(std::size(kToolbarCommands));
  record.toolbar = &AppToolbar();
}

bool CVelrixedsApp::CanPaste() const { return CanPasteEDS(nullptr); }
bool CVelrixedsApp::Paste1() { return PasteEDS(*this); }

// A temporary spectrum serves here because the table layout comes from its class and not from any
// loaded data. VerifyDatabase can change the file, so VerifyUserDatabase calls it only after the
// user has agreed and a copy exists.
bool CVelrixedsApp::BuildDatabase(const std::string& path) { return Spectrum().BuildTables(path); }
bool CVelrixedsApp::VerifyDatabase(const std::string& path) { return Spectrum().VerifyTables(path); }

// Falls back on wx's global manager when the application has none of its own yet.
wxDocTemplate* CVelrixedsApp::BuildDocTemplate(unsigned resourceId, wxClassInfo* document, wxClassInfo* frame,
                                               wxClassInfo* view) {
  return BuildEDSTemplate(docManager_ ? docManager_ : wxDocManager::GetDocumentManager(), resourceId, document, frame,
                          view);
}

// --- Settings ----------------------------------------------------------------

void CVelrixedsApp::ReadUserSettings() {
  // What the user has not stored takes the defaults, never the values of
  // the user before.
  settings_ = EDSUserSettings();
  platform::RegKey user = velrix::GetOperatorKey();
  if (user.IsOpen()) {
    settings_.Read(user);
    LastUse().ReadINI(user);
  }
  UpdateSpectrumContext();
}

// The context is renewed first, so changed settings take effect in memory even when the user's key
// cannot be opened and false is returned. True means the key was open; it does not vouch for each
// value.
bool CVelrixedsApp::WriteUserSettings() {
  UpdateSpectrumContext();
  platform::RegKey user = velrix::GetOperatorKey();
  if (!user.IsOpen()) return false;
  settings_.Write(user);
  return true;
}

// Makes a new context and swaps it in instead of altering the old one, so whoever still holds the
// earlier pointer keeps a valid object. Only the element and search settings enter it. Code that
// changes either in settings_ must call this before GetSpectrumContext shows the change.
void CVelrixedsApp::UpdateSpectrumContext() {
  auto context = std::make_shared<SpectrumContext>();
  context->elementSettings = settings_.elementSet;
  context->searchSettings = settings_.search;
  spectrumContext_ = std::move(context);
}

// --- Services to the modules -----------------------------------------------

void CVelrixedsApp::SetECal(Spectrum& spectrum) {
  for (const auto& record : Modules().Records())
    if (record.hooks.SetModuleECal) record.hooks.SetModuleECal(spectrum);
}

void CVelrixedsApp::SetDrift(const char* name, Spectrum& spectrum) {
  for (const auto& record : Modules().Records())
    if (record.hooks.SetModuleDrift) record.hooks.SetModuleDrift(name ? name : "", spectrum);
}

// Returns how the modules took the request; ProcessShellCommand treats zero as refused.
int CVelrixedsApp::RunTemplate(const std::vector<std::string>& arguments) {
  return RunModuleTemplates(Modules(), arguments);
}

int CVelrixedsApp::UpdateRegistry(const char* kind, const char* path) {
  return ImportModuleKindFile(Modules(), kind ? kind : "", path ? path : "");
}

int CVelrixedsApp::UpdateResult(const char* kind, const char* path, bool flag) {
  return UpdateModuleResultFile(Modules(), kind ? kind : "", path ? path : "", flag);
}

// --- Command line ----------------------------------------------------------

int CVelrixedsApp::ProcessShellCommand(VelrixCommandLineInfo& info) {
  using Info = VelrixCommandLineInfo;
  if (const std::string problem = info.Problem(); !problem.empty()) {
    std::fprintf(stderr, "velrixeds: invalid command line: %s\n", problem.c_str());
    exitCode_ = 1;
    return 0;
  }
  // A start by switch, apart from R, keeps the main window hidden unless the V letter was given. R
  // needs no choice here because it always ends the program before the window would be shown.
  if (info.switchKind != Info::kSwitchR && info.HasSwitch()) showMainWindow_ = info.letterV;
  // Passes the result through unchanged, so it can wrap the calls below, and only adds a message
  // when it is zero.
  auto refused = [](int taken) {
    if (!taken) std::fprintf(stderr, "velrixeds: no module took the command line's request\n");
    return taken;
  };
  switch (info.switchKind) {
    case Info::kSwitchA:
    case Info::kSwitchS:
      return refused(RunTemplate(info.TemplateArguments()));
    case Info::kSwitchC:
      // Has to come before TemplateArguments, which builds its list from the same record.
      info.OrderNumbers();
      return refused(RunTemplate(info.TemplateArguments()));
    // Zero is returned whether the import worked or not. The difference shows in the exit status:
    // a refused import sets 2, and an accepted one leaves exitCode_ as it was.
    case Info::kSwitchR:
      // The program ends after the import in every case.
      if (!refused(UpdateRegistry(info.KindName().c_str(), info.fileName.c_str()))) exitCode_ = 2;
      return 0;
    case Info::kSwitchU:
      return refused(UpdateResult(info.KindName().c_str(), info.fileName.c_str(), info.letterX));
    default:
      break;
  }
  if (info.shellCommand == Info::kFileOpen) {
    if (docManager_ == nullptr) return 0;
    auto* manager = dynamic_cast<MyDocManager*>(docManager_);
    // Each file named opens; the program ends only when none could.
    int opened = 0;
    // With three names of which one fails, that one is reported, opened ends at 2 and the start
    // goes on. An empty list leaves opened at 0 and counts as a failed start.
    for (const std::string& file : info.FilesToOpen()) {
      const wxString path = wxString::FromUTF8(file);
      if (manager ? manager->OpenPath(path) : docManager_->CreateDocument(path, wxDOC_SILENT) != nullptr)
        ++opened;
      else
        std::fprintf(stderr, "velrixeds: the file \"%s\" could not be opened\n", file.c_str());
    }
    // A start that opened none of its files failed: it ends with a status
    // that says so.
    if (opened == 0) {
      exitCode_ = 1;
      return 0;
    }
  }
  return 1;
}

// --- Documents -----------------------------------------------------------------

wxView* CVelrixedsApp::CreateDataView(const Spectrum& spectrum, const char* title) {
  wxDocTemplate* edsTemplate = FindDocTemplate(kEDSDocTypeName);
  if (edsTemplate == nullptr) return nullptr;
  auto* doc = dynamic_cast<EDSDoc*>(edsTemplate->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
  if (doc == nullptr) return nullptr;
  // CreateDocument made the frame and view; anything that fails from here
  // closes the document again.
  auto discard = [doc] {
    // Clearing the modified mark first keeps the close from asking the user to save. Deleting the
    // last view also deletes the document, so doc must not be used after this call.
    doc->Modify(false);
    doc->DeleteAllViews();
    return static_cast<wxView*>(nullptr);
  };
  const velrix::OperatorRecord user = GetOperator();
  wxWindow* parent = GetTopWindow();
  if (user.enableDatabase && !user.database.empty()) {
    const wxString path = wxString::FromUTF8(user.database);
    DatabaseStruct binding(spectrum.GetTableName(0), spectrum.GetIndexName(0), spectrum.GetIndexFieldName(0));
    // The order matters: the record is added first, and the document opens the database only if
    // that worked. The seek below then goes to the last record, where the one just added is
    // expected. The title argument is not used on this path.
    if (!AddDataToDBase(parent, path, binding, spectrum) || !doc->OpenDatabase(parent, path)) return discard();
    doc->SeekDBase(parent, DBaseLast);
  } else {
    doc->GetSpectrum() = spectrum;
    // The spectrum just copied in may carry another context, so it is given the current one before
    // the views draw it.
    doc->GetSpectrum().SetContext(GetSpectrumContext());
    if (title != nullptr) doc->SetTitle(wxString::FromUTF8(title));
    else if (doc->GetTitle().empty() && doc->GetDocumentManager())
      doc->SetTitle(doc->GetDocumentManager()->MakeNewDocumentName());
    // Nothing has been stored yet, so the mark makes closing the window ask about saving.
    doc->Modify(true);
  }
  doc->UpdateAllViews();
  // The graph is the preferred view; a document without one gives its first view, which can be
  // null if it has none.
  wxView* view = doc->GetGraphView();
  if (view == nullptr) view = doc->GetFirstView();
  return view;
}

}  // namespace velrixeds
