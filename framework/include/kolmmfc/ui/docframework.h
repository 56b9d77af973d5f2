// The application, document manager, templates and document base of the
// suite on wx's document/view classes.
//
// Documents read and write side formats through extra file types: the Open
// dialog lists the templates' types, then the extra types, then All Files;
// a file chosen under an extra type goes to the document's OpenOther (or the
// application's when the type names no template) with its format number,
// its position among the extra types of the same template. Saving writes
// beside the file and renames over it: a failed save keeps the old file and
// tells the user.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolmmfc/database.h"
#include "kolmmfc/doctypes.h"

class wxButton;
class wxFrame;

// Shows a message of the framework (errors of documents and databases).
void FrameworkMessage(const wxString& text, const wxString& caption);

// --- Application ---------------------------------------------------------

// What NotifyAllViews hands every view as its update hint: wx views take
// one object only, so the hint number (2 the current user changed, 3 the
// display settings or the graph grid changed) travels with the object that
// goes with it. A view reads it with ViewHint::From(hint).
class ViewHint : public wxObject {
public:
  ViewHint() = default;
  ViewHint(long hint, wxObject* object) : hint_(hint), object_(object) {}
  long Hint() const { return hint_; }
  wxObject* Object() const { return object_; }
  // The hint a view's OnUpdate received, when it came from NotifyAllViews.
  static const ViewHint* From(const wxObject* hint);

private:
  long hint_ = 0;
  wxObject* object_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(ViewHint);
};

class MyApp : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;
  // Every event passes here first: the help keys of dialogs
  // (FilterDialogHelp).
  int FilterEvent(wxEvent& event) override;
  // UpdateAllViews(nullptr, ViewHint(hint, object)) on every document of
  // every template (an object that is a ViewHint already is passed as is).
  virtual void NotifyAllViews(long hint, wxObject* object);
  // A file chosen under an extra type that names no template.
  virtual void OpenOther(const wxString& path, int format);
  void ExitApp();
};

// The help folder: "help" in the program folder.
wxString HelpFolder();
// Opens a topic page ("SampleDlg.htm"; empty: "index.htm") of the help
// folder: the page's file is handed to the help page viewer (the desktop's
// browser by default); a missing page shows a message. Answers whether the
// page was handed on.
bool RunHelp(const wxString& topic);
// What an installed help page (its full path) is handed to; answers
// whether it took the page. The default hands the page's file URL to the
// desktop (xdg-open) and, when no program there can show it, shows the
// page in the program's own help window, saying why and where the page
// is. SetHelpPageViewer replaces it (null: the default) and answers the
// one before.
using HelpPageViewer = std::function<bool(const wxString& page)>;
HelpPageViewer SetHelpPageViewer(HelpPageViewer viewer);
// The desktop's program that opens a file URL (default "xdg-open"):
// tests lead it to a program of their own.
void SetHelpBrowserCommand(const wxString& command);
// Shows a page file in the program's own help window (made once, then
// brought to the front with the new page). note, when not empty, is shown
// above the page. Answers the window (null when the page cannot be read).
wxFrame* ShowHelpWindow(const wxString& page, const wxString& note = wxString());
// The help window shown now (null when none is open).
wxFrame* HelpWindow();
// The help keys inside dialogs, which the main frame's accelerators never
// reach (a dialog is a window of its own, a modal one runs its own loop):
// F1 shows the help of the dialog, Shift+F1 turns the pointer into a
// question mark and the next click shows the help of what it lands on.
// A dialog's help is what its Help button shows: the button nearest the
// window (a panel's own before the dialog's), pressed as the user would;
// a dialog without one shows the contents page. Answers as an event
// filter does: Event_Processed for a key or help request it took, else
// Event_Skip.
int FilterDialogHelp(wxEvent& event);
// The shown, enabled Help button (wxID_HELP) nearest `window` inside its
// dialog: the window itself, a child of the window, then a child of each
// of its parents in turn up to the dialog. Null outside a dialog or when
// none serves it.
wxButton* DialogHelpButton(wxWindow* window);
// The user's documents folder.
wxString GetDefaultFolder();
// The program folder with a trailing separator.
wxString GetStartupPath();

// --- Document manager ----------------------------------------------------

class MyDocManager : public wxDocManager {
public:
  explicit MyDocManager(std::vector<FileTypeFilter> extra = {});
  void AddFilter(const FileTypeFilter& filter) { extra_.push_back(filter); }
  const std::vector<FileTypeFilter>& ExtraTypes() const { return extra_; }

  // The Open dialog: paths chosen and the format (0 the ordinary open, k
  // the k-th extra type). False on Cancel.
  virtual bool DoOpenPromptFileName(std::vector<wxString>& paths, const wxString& title,
                                    wxDocTemplate* onlyTemplate, int& format);
  // The Save As dialog for a document of docTemplate: the name and the
  // save type chosen (0 the document's own type). False on Cancel.
  virtual bool DoSaveAsPromptFileName(wxString& name, const wxString& title, wxDocTemplate* docTemplate,
                                      const std::vector<FileTypeFilter>& saveTypes, int& format);

  // Opens each path in format (as the Open command does after its dialog).
  void OpenFiles(const std::vector<wxString>& paths, int format);
  // Opens a file given without a type (command line, All Files): by a
  // template's own extension, else as the extra type its name and content
  // say (ExtraTypeForPath). False, with a message, when it is of no type
  // the program reads or its reading failed.
  bool OpenPath(const wxString& path);
  // What the dialogs know of the templates, in template order.
  std::vector<TemplateTypeInfo> TemplateInfos() const;

  void OnFileOpenCommand(wxCommandEvent& event);

protected:
  void DoOpen(const wxString& path, int format);
  bool OpenOtherFile(const wxString& path, int k);

private:
  std::vector<FileTypeFilter> extra_;
  // The type the user last chose in the Open dialog: the next one shows it.
  std::string lastOpenFilter_;
  wxDECLARE_EVENT_TABLE();
};

// The first template whose document type name equals identifier.
wxDocTemplate* FindDocTemplate(const wxString& identifier);
// A multi-select Open dialog; appends the chosen paths. False on Cancel.
bool OpenFiles(std::vector<wxString>& paths, const wxString& defaultExt, const wxString& filter,
               const wxString& title, wxWindow* parent);

// --- Templates -----------------------------------------------------------

struct MenuCmds {
  int commandId;
  int bitmapId;
};

class MyMultiDocTemplate : public wxDocTemplate {
public:
  // bitmaps(bitmapId) gives the image of a command; an invalid bitmap gives
  // a blank one.
  using BitmapSource = wxBitmap (*)(int bitmapId);
  MyMultiDocTemplate(const MenuCmds* cmds, int nCmds, BitmapSource bitmaps, wxDocManager* manager,
                     const wxString& description, const wxString& filter, const wxString& dir,
                     const wxString& ext, const wxString& docTypeName, const wxString& viewTypeName,
                     wxClassInfo* docClassInfo, wxClassInfo* viewClassInfo);
  // Puts the scaled bitmaps on the commands of menu that exist in it.
  void AddMenuBitmaps(wxMenu& menu);
  // Kept for the modules that count a new document after naming it: the
  // number was taken when the document was named, so nothing is counted.
  void IncNewDocTitle();

private:
  const MenuCmds* cmds_;
  int nCmds_;
  BitmapSource source_;
  std::vector<wxBitmap> bitmaps_;
};

// --- Document base -------------------------------------------------------

class MyDoc : public wxDocument {
public:
  MyDoc();
  ~MyDoc() override;

  // Counted locks of view classes: while one is held the document refuses
  // to close.
  void SetLockView(wxClassInfo* viewClass, bool lock);
  bool IsViewLocked(wxClassInfo* viewClass) const { return locks_.IsLocked(viewClass); }
  bool HasLocked() const { return locks_.HasLocked(); }

  // Side formats: format is the 1-based position among the extra open types
  // of this template (OpenOther) or in the save types (SaveOther).
  virtual bool OpenOther(const wxString& path, int format);
  virtual bool SaveOther(const wxString& path, int format);
  std::vector<FileTypeFilter>& SaveTypes() { return saveTypes_; }

  // Saving: an empty path asks for the name and the type; replace makes the
  // saved file the document's file (for its own type).
  bool DoSave(const wxString& path, bool replace);
  // Saves the document as its own type to the file and makes it its file,
  // as DoSave(path, true) does, but shows no box: a failure's reason goes
  // to `error` (for a run that another program asked for, which tells its
  // client).
  bool SaveWithoutBox(const wxString& path, std::string& error);
  // A new document has no file: its first Save asks for a name (wx names
  // the file after the title, which would save "unnamed1" unasked).
  bool OnNewDocument() override;
  bool Save() override;
  bool SaveAs() override;
  // Gives a document without title or file the manager's next untitled
  // name ("unnamedN"), in its frames too; a named document keeps its name.
  void NameUntitled();
  bool OnSaveDocument(const wxString& file) override;
  bool OnSaveModified() override;
  bool OnCloseDocument() override;
  void Modify(bool modified) override;

  // Database binding.
  bool IsDBase() const { return binding_ != nullptr; }
  bool OpenDBase(wxWindow* parent, const wxString& name, const wxString& dbPath);
  bool SeekDBase(wxWindow* parent, DBasePositionTypes where);
  bool IsRecordLoaded() const { return recordLoaded_; }
  DatabaseStruct* Binding() { return binding_.get(); }

  virtual int GetKey(const wxView& view) const = 0;
  virtual void SetKey(wxView& view, int key) const = 0;
  virtual DBaseDataStruct* GetBaseData() = 0;

  // Writes changes of the current record back; false when that failed (the
  // error was shown).
  bool UpdateDBaseEntry(wxWindow* parent);
  bool RemoveDBaseRecord(wxWindow* parent);
  void WriteNewData(wxWindow* parent);
  bool LoadDB();
  void SetDBaseTitle();

protected:
  // The folder that a document without a file is first saved into (the
  // file dialog opens there); empty leaves the folder to the dialog.
  virtual std::filesystem::path NewFileFolder() { return {}; }
  // A save of any kind (the document's own file, a copy, another format)
  // wrote path.
  virtual void FileWritten(const wxString& /*path*/) {}
  virtual void NotifyNewData() {}
  virtual DatabaseStruct* BuildDBase() const { return nullptr; }
  virtual DBaseDataStruct* GetTempData() = 0;
  virtual int GetDBaseReadStart() const { return 0; }

private:
  void ShowDatabaseError(wxWindow* parent, const DatabaseError& e);
  bool SaveWithFormat(const wxString& name, int format);

  ViewLockCounts locks_;
  std::vector<FileTypeFilter> saveTypes_;
  std::unique_ptr<DatabaseStruct> binding_;
  // While SaveWithoutBox runs: where a failure's text goes instead of a box.
  std::string* quietError_ = nullptr;
  bool recordLoaded_ = false;
  wxDECLARE_ABSTRACT_CLASS(MyDoc);
};
