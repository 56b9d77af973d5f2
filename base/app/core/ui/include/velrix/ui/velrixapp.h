// The application class of the base module. The main program derives from
// it and supplies its own resources, its module list and its title; the
// base runs its part of start-up (registry key, users, the current user's
// profile, base menus, modules, splash decision) and of shutdown (modules
// freed in reverse order), and keeps the main window's title in step with
// the current user.
#pragma once

#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "kolmmfc/ui/docframework.h"
#include "velrix/modules.h"
#include "velrix/users.h"

namespace velrix {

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
  virtual void StatusText(const wxString& text) = 0;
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
};

// The application object, taken as a VelrixApp.
VelrixApp& GetApp();

}  // namespace velrix
