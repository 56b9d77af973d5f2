// The application class of the base module. The main program derives from
// it and supplies its own resources, its module list and its title; the
// base runs its part of start-up (registry key, users, the current user's
// profile, base menus, modules, splash decision) and of shutdown (modules
// freed in reverse order), and keeps the main window's title in step with
// the current user.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "kolmmfc/ui/docframework.h"
#include "velrix/displayprops.h"
#include "velrix/modules.h"
#include "velrix/users.h"

class wxMenuBar;

namespace velrix {

class MainFrame;

// The update hint NotifyAllViews hands every view (the framework's).
using ::ViewHint;

class VelrixApp : public MyApp {
public:
  VelrixApp();
  ~VelrixApp() override;

  // Start-up: MyApp's, then the base module's part (InitInstance).
  bool OnInit() override;
  int OnExit() override;

  // The name of the application's key below the maker's key; the derived
  // class sets it in its constructor ("Velrix EDS").
  void SetApplicationName(const std::string& name) { applicationName_ = name; }
  const std::string& ApplicationName() const { return applicationName_; }

  // The base module's start-up, in order: maker's key, users, current user,
  // base menus, modules, splash decision. False when it cannot go on.
  bool InitInstance();

  // Makes the current user of users the application's user and profile.
  // When not initial, the recent-file list is first saved to the old
  // profile.
  void AssignSystem(bool initial, const SystemStruct& users);
  const OperatorRecord& GetOperator() const { return currentUser_; }
  // "Users\<name>" below the application key ("anonymous" for no name).
  const std::string& ProfileName() const { return profileName_; }

  // The title: the program's title string, with " (<user>)" unless the
  // current user is anonymous.
  wxString FrameTitle() const;
  // Puts FrameTitle on the top window.
  void SetFrameTitle();

  // The recent-file list of the current profile (at most 10 entries,
  // newest first).
  void AddRecentFile(const std::string& path);
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }

  // Whether the main frame may show the splash (no file on the command line).
  bool SplashEnabled() const { return splashEnabled_; }

  // The graph look on the screen (display true) or for printing.
  DisplayProps& GetSysProps(bool display) { return display ? displayProps_ : printProps_; }
  const DisplayProps& GetSysProps(bool display) const { return display ? displayProps_ : printProps_; }
  // Loads the current user's display settings for the screen.
  void SetDefaultProps();
  // The user's last density and energy (read by the main program).
  LastUseSettings& LastUse() { return lastUse_; }

  // Every view of every document gets UpdateAllViews with a ViewHint of
  // hint and object: the framework's templates' documents first, then each
  // private template's documents, template by template in list order.
  void NotifyAllViews(long hint, wxObject* object) override;
  // A file opened under an extra type that names no template: kind 1 is a
  // backup, restored into the loaded modules (a failure is shown to the
  // user); any other kind does nothing.
  void OpenOther(const wxString& path, int kind) override;
  static constexpr int kOpenBackup = 1;

  // Templates that modules keep out of the framework's list (their
  // documents are still the manager's). The application does not own
  // them; a template the manager offers is taken out of its list.
  void AppendPrivateTemplate(wxDocTemplate* docTemplate);
  // Takes a template out of the list (before its owner deletes it).
  void RemovePrivateTemplate(wxDocTemplate* docTemplate);
  // The first private template whose own class is exactly templateClass;
  // null when none (a document class never matches).
  wxDocTemplate* GetPrivateTemplate(const wxClassInfo* templateClass) const;
  const std::vector<wxDocTemplate*>& PrivateTemplates() const { return privateTemplates_; }

  // The main window as the main frame (null before it exists).
  MainFrame* GetMainWindow() const;

  ModuleList& Modules() { return modules_; }
  const ModuleList& Modules() const { return modules_; }
  // Loads one module from the program's module folder.
  bool LoadModule(const std::string& fileName);
  // The framework's save-all (each modified document is asked), refused
  // while a module runs.
  virtual bool SaveAllModified();

  // What the main program supplies.
  virtual void LoadModules() = 0;
  virtual const char* GetAppProductKey() const = 0;
  virtual wxString GetAppName() const = 0;
  // Fills a record with the program's own resource id (menu, toolbar and
  // title string), resources and toolbar commands.
  virtual void GetAppResource(ModuleStruct& record) const = 0;
  // Creates an empty spectrum database at path; checks and repairs the
  // tables of an existing one. True when the database is usable.
  virtual bool BuildDatabase(const std::string& path) = 0;
  virtual bool VerifyDatabase(const std::string& path) = 0;
  // A new document template of the program's own template class on a
  // resource id and the document, frame and view classes; the caller adds
  // it (to the manager or as a private template). Null on failure.
  virtual wxDocTemplate* BuildDocTemplate(unsigned resourceId, wxClassInfo* document, wxClassInfo* frame,
                                          wxClassInfo* view) = 0;
  // Shows the text in pane 1 of the main frame's status bar at once.
  virtual void StatusText(const wxString& text);
  // Puts the pictures of the main frame's toolbar buttons on the menu items
  // of the same commands, in the frame's menus and in the menus of every
  // document frame open now; items whose command has no button lose their
  // picture. The pictures are kept for menus built later (ApplyMenuImages).
  // The frame calls it whenever its toolbar was loaded or customised.
  virtual void LoadAllMenuImages(MainFrame& frame);
  // Gives a menu bar the kept pictures (a document frame's new menu).
  void ApplyMenuImages(wxMenuBar& menuBar) const;
  const std::map<int, wxBitmap>& MenuImages() const { return menuImages_; }
  // Edit Paste at application level: whether the clipboard holds something
  // the program can open, and the paste itself (false: nothing pasted).
  virtual bool CanPaste() const { return false; }
  virtual bool Paste1() { return false; }
  // The program's splash picture (none: no splash).
  virtual wxBitmap GetSplashBitmap() const { return wxNullBitmap; }
  // Hands key and mouse presses to the splash first.
  int FilterEvent(wxEvent& event) override;

  static constexpr int kRecentFileCount = 10;

private:
  void LoadRecentFiles();
  void SaveRecentFiles() const;

  std::string applicationName_;
  std::string profileName_;
  OperatorRecord currentUser_;
  std::vector<std::string> recentFiles_;
  ModuleList modules_;
  bool splashEnabled_ = false;
  DisplayProps displayProps_;
  DisplayProps printProps_;
  LastUseSettings lastUse_;
  std::vector<wxDocTemplate*> privateTemplates_;
  std::map<int, wxBitmap> menuImages_;  // suite command -> picture
};

// The application object, taken as a VelrixApp.
VelrixApp& GetApp();
// The application object's NotifyAllViews.
void NotifyAllViews(long hint, wxObject* object);
// The current user's file of the database of the elements and folder of
// source spectra.
std::string GetElementDatabase();
std::string GetSourceFolder();
// The current user's folder of source spectra, made when it does not exist
// yet; empty when there is no suite application or the folder cannot be
// made.
std::filesystem::path EnsureSourceFolder();

// Windows that list source spectrum files (the templates' Source forms)
// hear of every source spectrum file the program writes, so that a new
// file shows in their lists at once. Listen answers the id that Unlisten
// takes.
using SourceFileListener = std::function<void(const std::filesystem::path& file)>;
int ListenForSourceFiles(SourceFileListener listener);
void UnlistenForSourceFiles(int id);
void SourceFileWritten(const std::filesystem::path& file);

}  // namespace velrix
