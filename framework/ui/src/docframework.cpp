/*
 * Carries the application around its documents: messages, help pages, the choice of file types,
 * and documents that live in a file or in a database record. Opening goes through MyDocManager,
 * which picks a template by path or an extra type by number. Saving goes from Save or SaveAs
 * through DoSave to OnSaveDocument, which changes the document's name and state after the file is
 * written. A bound document is opened by OpenDBase and moved by SeekDBase, which stores the shown
 * record before loading another. The flag recordLoaded_ guards that: without it nothing is written
 * back.
 */
#include "kolmmfc/ui/docframework.h"

#include <wx/busyinfo.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <filesystem>

#include "kolmmfc/modutil.h"
#include "kolmmfc/savebeside.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/ui/save_dialog.h"

namespace {

// A std::string holds UTF-8 here. Both helpers name the encoding, so a path or message does not
// depend on the user's locale.
std::string Str(const wxString& s) { return s.utf8_string(); }
wxString WxStr(const std::string& s) { return wxString::FromUTF8(s); }

// ".eds" for "eds"; empty for an empty extension. (Built by formatting:
// GCC 12 warns falsely about the concatenation "." + text once inlined.)
std::string DottedExtension(const wxString& ext) {
  return ext.empty() ? std::string() : Str(wxString::Format(".%s", ext));
}

const char* const kFailedCreate = "Failed to create empty document.";
const char* const kFailedOpen = "Failed to open document.";
const char* const kDatabaseErrorCaption = "Database Error";

}  // namespace

void FrameworkMessage(const wxString& text, const wxString& caption) {
  ShowMessage(MessageKind::Error, Str(text), Str(caption));
}

// --- Application ---------------------------------------------------------

bool MyApp::OnInit() {
  platform::UseCNumericLocale();
  // Just the running application object installs the message box; another MyApp object leaves the
  // handler alone.
  if (wxTheApp == this) {
    SetMessageHandler([](MessageKind, const std::string& text, const std::string& caption) {
      wxMessageBox(WxStr(text), WxStr(caption), wxOK | wxICON_EXCLAMATION);
    });
  }
  return true;
}

int MyApp::OnExit() {
  // Removed before the toolkit's own exit work, so that a late message does not try to open a box
  // through it.
  SetMessageHandler(nullptr);
  return wxApp::OnExit();
}

// The help keys of dialogs come first. Any answer but Event_Skip settles the event, and the
// default filter does not see it.
int MyApp::FilterEvent(wxEvent& event) {
  const int help = FilterDialogHelp(event);
  return help != wxEventFilter::Event_Skip ? help : wxApp::FilterEvent(event);
}

wxIMPLEMENT_DYNAMIC_CLASS(ViewHint, wxObject);

// Gives null for a null hint or an object of another class, so a view can tell these hints from
// others.
const ViewHint* ViewHint::From(const wxObject* hint) { return wxDynamicCast(hint, ViewHint); }

// Reaches the documents template by template. A caller may pass a finished ViewHint as the object;
// it is then sent as it is and the number in hint is not used.
void MyApp::NotifyAllViews(long hint, wxObject* object) {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (!manager) return;
  // This wrapper lives on the stack until the views have been told, so a view must not keep the
  // pointer.
  ViewHint wrapped(hint, object);
  if (auto* given = wxDynamicCast(object, ViewHint)) object = given;
  else object = &wrapped;
  for (wxObject* t : manager->GetTemplates()) {
    auto* tmpl = static_cast<wxDocTemplate*>(t);
    for (wxObject* d : manager->GetDocuments()) {
      auto* doc = static_cast<wxDocument*>(d);
      if (doc->GetDocumentTemplate() != tmpl) continue;
      doc->UpdateAllViews(nullptr, object);
    }
  }
}

// Does nothing by itself. MyDocManager::OpenOtherFile calls it for an extra file type that leads
// to no template.
void MyApp::OpenOther(const wxString&, int) {}

void MyApp::ExitApp() {
  // Close() asks the window, which can refuse, for example when a document is not to be closed.
  if (wxWindow* top = GetTopWindow()) top->Close();
}

wxString HelpFolder() { return WxStr((platform::ProgramFolder() / "help").string()); }

namespace {

// A static inside a function is built at the first call, so it is ready even when used during the
// start of the program.
HelpPageViewer& Viewer() {
  static HelpPageViewer viewer;
  return viewer;
}

wxString& BrowserCommand() {
  static wxString command = "xdg-open";
  return command;
}

wxWeakRef<wxFrame>& OpenHelpWindow() {
  // The reference turns null when the user closes the window and the frame is destroyed; the next
  // help page then gets a new frame.
  static wxWeakRef<wxFrame> window;
  return window;
}

// The page the help window shows, where its links lead from.
wxString& ShownHelpPage() {
  static wxString page;
  return page;
}

// The page's own window when the desktop could not show it: the opener's
// end is awaited without blocking (a browser opened from it may run on).
class BrowserRun : public wxProcess {
public:
  explicit BrowserRun(const wxString& page) : page_(page) {}
  // Runs when the opener ends. A status other than 0 means that it showed nothing, so the page
  // appears here. The object has to delete itself, as nobody else holds it any more.
  void OnTerminate(int, int status) override {
    if (status != 0) ShowHelpWindow(page_, NoBrowserNote(page_));
    delete this;
  }
  static wxString NoBrowserNote(const wxString& page) {
    return wxString::Format("No web browser could show the help page, so it is shown here.\nThe page: %s", page);
  }

private:
  wxString page_;
};

bool ShowInBrowser(const wxString& page) {
  // The path becomes a file URL, in which spaces and special characters are escaped.
  const wxString url = wxFileName::FileNameToURL(wxFileName(page));
  // The opener is looked up in the program's PATH (a name) or taken as it
  // is (a path); one that is nowhere shows the page here at once.
  wxString command = BrowserCommand(), path;
  if (!command.Contains("/") && wxGetEnv("PATH", &path)) {
    wxString found;
    command = wxFindFileInPath(&found, path, command) ? found : wxString();
  }
  // On the heap, because it must outlive this call: the opener ends at some later time.
  auto* run = new BrowserRun(page);
  // An argument array hands the URL over as one argument, with no command line to quote.
  const wchar_t* argv[] = {command.wc_str(), url.wc_str(), nullptr};
  if (command.empty() || wxExecute(argv, wxEXEC_ASYNC, run) == 0) {
    // The opener could not be started: OnTerminate will not come.
    delete run;
    ShowHelpWindow(page, BrowserRun::NoBrowserNote(page));
  }
  return true;
}

}  // namespace

// Returns the former viewer so that the caller can put it back later. An empty viewer makes
// RunHelp use the browser again.
HelpPageViewer SetHelpPageViewer(HelpPageViewer viewer) {
  HelpPageViewer previous = std::move(Viewer());
  Viewer() = std::move(viewer);
  return previous;
}

void SetHelpBrowserCommand(const wxString& command) { BrowserCommand() = command; }

wxFrame* HelpWindow() { return OpenHelpWindow().get(); }

// One window serves all pages: it is built at the first call, and later calls exchange the page
// and the note. An empty note hides its line. Null is returned when the page could not be read or
// shown.
wxFrame* ShowHelpWindow(const wxString& page, const wxString& note) {
  wxFrame* frame = OpenHelpWindow().get();
  if (frame == nullptr) {
    frame = new wxFrame(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, "Velrix EDS Help",
                        wxDefaultPosition, wxSize(760, 640));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* noteText = new wxStaticText(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE);
    // The names given to the two children are how later calls find them again with FindWindow.
    noteText->SetName("note");
    sizer->Add(noteText, 0, wxEXPAND | wxALL, 6);
    auto* html = new wxHtmlWindow(frame, wxID_ANY);
    html->SetName("page");
    // Links between the pages open in the same window; a link out of the
    // help (a web address) goes to the desktop.
    html->Bind(wxEVT_HTML_LINK_CLICKED, [](wxHtmlLinkEvent& event) {
      // What follows the # is cut off, since the rest is used as a file name: \"a.htm#x\" opens
      // a.htm.
      const wxString href = event.GetLinkInfo().GetHref().BeforeFirst('#');
      if (href.empty()) return;
      // A colon means that the link has a scheme, such as https:, and so is not the name of a
      // neighbouring page.
      if (href.Contains(":")) {
        wxLaunchDefaultBrowser(href);
        return;
      }
      // Links are relative to the folder of the page now shown.
      ShowHelpWindow(wxFileName(ShownHelpPage()).GetPath() + wxFileName::GetPathSeparator() + href);
    });
    sizer->Add(html, 1, wxEXPAND);
    frame->SetSizer(sizer);
    OpenHelpWindow() = frame;
  }
  auto* html = dynamic_cast<wxHtmlWindow*>(frame->FindWindow("page"));
  auto* noteText = dynamic_cast<wxStaticText*>(frame->FindWindow("note"));
  // Read as HTML whatever the desktop's file types say of ".htm" (without a
  // type database the toolkit would show the page's source as text).
  wxString text;
  wxFFile file(page, "rb");
  if (html == nullptr || !file.IsOpened() || !file.ReadAll(&text, wxConvUTF8) || !html->SetPage(text)) {
    FrameworkMessage(wxString::Format("The help page \"%s\" cannot be read.", page), "Help");
    return nullptr;
  }
  // Set after the page has loaded. When a link fails, the old page stays visible and its links
  // still start from the right folder.
  ShownHelpPage() = page;
  if (noteText) {
    noteText->SetLabel(note);
    noteText->Show(!note.empty());
  }
  frame->Layout();
  frame->Show();
  frame->Raise();
  return frame;
}

// False means that the page is not installed or that a viewer set by SetHelpPageViewer said so.
// The way through the browser reports true, as it falls back to the help window.
bool RunHelp(const wxString& topic) {
  wxString name = topic.empty() ? wxString("index.htm") : topic;
  // Topic names are page names only: no folders, so a name cannot reach
  // outside the help folder (checked before the name becomes a path).
  bool plainName = name.find('/') == wxString::npos;
  wxFileName page(HelpFolder(), plainName ? name : wxString());
  if (!plainName || !page.FileExists()) {
    FrameworkMessage(wxString::Format("The help page \"%s\" is not installed.", name), "Help");
    return false;
  }
  const HelpPageViewer& viewer = Viewer();
  return viewer ? viewer(page.GetFullPath()) : ShowInBrowser(page.GetFullPath());
}

wxString GetDefaultFolder() { return WxStr(platform::DocumentsFolder().string()); }

wxString GetStartupPath() {
  std::string folder = platform::ProgramFolder().string();
  // The result ends in a slash, so a file name can be appended directly: /opt/app becomes
  // /opt/app/.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return WxStr(folder);
}

// --- Document manager ----------------------------------------------------

wxBEGIN_EVENT_TABLE(MyDocManager, wxDocManager)
  EVT_MENU(wxID_OPEN, MyDocManager::OnFileOpenCommand)
wxEND_EVENT_TABLE()

MyDocManager::MyDocManager(std::vector<FileTypeFilter> extra) : extra_(std::move(extra)) {}

// Entry i describes template i of GetTemplates(). DoOpenPromptFileName relies on this order when
// it passes on a template's index.
std::vector<TemplateTypeInfo> MyDocManager::TemplateInfos() const {
  std::vector<TemplateTypeInfo> infos;
  for (wxObject* t : const_cast<MyDocManager*>(this)->GetTemplates()) {
    auto* tmpl = static_cast<wxDocTemplate*>(t);
    wxString ext = tmpl->GetDefaultExtension();
    infos.push_back({Str(tmpl->GetDescription()), DottedExtension(ext),
                     Str(tmpl->GetDocumentName())});
  }
  return infos;
}

bool MyDocManager::DoOpenPromptFileName(std::vector<wxString>& paths, const wxString& title,
                                        wxDocTemplate* onlyTemplate, int& format) {
  // -1 stands for no restriction to one template.
  int only = onlyTemplate ? GetTemplates().IndexOf(onlyTemplate) : -1;
  FilterList list = BuildOpenFilters(TemplateInfos(), only, extra_);
  wxFileDialog dialog(wxTheApp->GetTopWindow(), title, wxString(), wxString(), WxStr(list.WildcardText()),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  // The last filter is remembered by its description, because the position can differ from one
  // list of types to the next.
  dialog.SetFilterIndex(list.IndexOf(lastOpenFilter_));
  if (dialog.ShowModal() != wxID_OK) return false;
  wxArrayString chosen;
  dialog.GetPaths(chosen);
  for (const wxString& p : chosen) paths.push_back(p);
  const int index = dialog.GetFilterIndex();
  // The index comes from the dialog and is checked before it is used on the vector.
  if (index >= 0 && static_cast<size_t>(index) < list.descriptions.size())
    lastOpenFilter_ = list.descriptions[static_cast<size_t>(index)];
  FilterChoice choice = list.Choice(index);
  // Greater than 0 means an extra type, 0 the ordinary way by template. DoOpen and DoSave choose
  // their path by this number.
  format = choice.kind == FilterChoice::Kind::Extra ? choice.format : 0;
  return true;
}

bool MyDocManager::DoSaveAsPromptFileName(wxString& name, const wxString& title, wxDocTemplate* docTemplate,
                                          const std::vector<FileTypeFilter>& saveTypes, int& format) {
  // Stays empty when there is no template, and the save types then stand alone in the filter list.
  TemplateTypeInfo info;
  if (docTemplate) {
    wxString ext = docTemplate->GetDefaultExtension();
    info = {Str(docTemplate->GetDescription()), DottedExtension(ext),
            Str(docTemplate->GetDocumentName())};
  }
  FilterList list = BuildSaveFilters(info, saveTypes);
  wxFileName start(name);
  wxFileDialog dialog(wxTheApp->GetTopWindow(), title, start.GetPath(), start.GetFullName(),
                      WxStr(list.WildcardText()), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  dialog.SetFilterIndex(list.initialIndex);
  // The name field takes the extension of each type the user picks, as the
  // file is written under it.
  platform::ui::FollowFilterInName(dialog, [&](int index, const std::string& typed) {
    return SwitchExtension(typed, SaveChoiceExtension(list, index, info, saveTypes));
  });
  if (dialog.ShowModal() != wxID_OK) return false;
  FilterChoice choice = list.Choice(dialog.GetFilterIndex());
  name = dialog.GetPath();
  std::string ext = SaveChoiceExtension(list, dialog.GetFilterIndex(), info, saveTypes);
  // Applied again to what the dialog returned, and to the file name alone, so that dots in folder
  // names are left as they are. An empty extension keeps the name as typed.
  if (!ext.empty()) {
    wxFileName chosen(name);
    chosen.SetFullName(WxStr(SwitchExtension(Str(chosen.GetFullName()), ext)));
    name = chosen.GetFullPath();
  }
  format = choice.kind == FilterChoice::Kind::Extra ? choice.format : 0;
  return true;
}

void MyDocManager::OnFileOpenCommand(wxCommandEvent&) {
  std::vector<wxString> paths;
  int format = 0;
  if (!DoOpenPromptFileName(paths, "Open", nullptr, format)) return;
  OpenFiles(paths, format);
}

void MyDocManager::OpenFiles(const std::vector<wxString>& paths, int format) {
  for (const wxString& path : paths) DoOpen(path, format);
}

// A positive format is the user's explicit choice of an extra type and overrides what the name
// suggests. With 0 the path decides.
void MyDocManager::DoOpen(const wxString& path, int format) {
  if (format > 0)
    OpenOtherFile(path, format);
  else
    OpenPath(path);
}

bool MyDocManager::OpenPath(const wxString& path) {
  // A missing or unreadable file says so, before its type is chosen by its
  // name and content (which reading it would decide).
  if (const std::string problem = UnreadableFileProblem(Str(path)); !problem.empty()) {
    FrameworkMessage(WxStr(problem), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Open"));
    return false;
  }
  // Templates are tried before the extra types, so a file that fits both opens as an ordinary
  // document. The silent flag keeps the toolkit from asking for a path.
  if (FindTemplateForPath(path) != nullptr) return CreateDocument(path, wxDOC_SILENT) != nullptr;
  const int k = ExtraTypeForPath(extra_, Str(path));
  if (k > 0) return OpenOtherFile(path, k);
  FrameworkMessage(wxString::Format("The file %s is of no type that %s opens.", path,
                                    wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("the program")),
                   wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Open"));
  return false;
}

// Here k counts from 1, and both callers make sure that it is positive. A number beyond the list
// falls back to the ordinary choice by template.
bool MyDocManager::OpenOtherFile(const wxString& rawPath, int k) {
  if (k > static_cast<int>(extra_.size())) return CreateDocument(rawPath, wxDOC_SILENT) != nullptr;
  const FileTypeFilter& type = extra_[static_cast<size_t>(k - 1)];
  int format = ExtraFormatNumber(extra_, k);
  wxString path = rawPath;
  // A quoted path loses its quotes along with whatever follows the last one: \"/a b.txt\" -x
  // becomes /a b.txt.
  if (path.StartsWith("\"")) {
    path = path.Mid(1);
    int last = path.Find('"', true);
    if (last != wxNOT_FOUND) path = path.Left(static_cast<size_t>(last));
  }
  wxFileName absolute(path);
  absolute.MakeAbsolute();
  path = absolute.GetFullPath();
  // A type without a template name, or with one that no template carries, is left to the
  // application.
  wxDocTemplate* tmpl = type.templateId.empty() ? nullptr : FindDocTemplate(WxStr(type.templateId));
  if (!tmpl) {
    if (auto* app = dynamic_cast<MyApp*>(wxTheApp)) app->OpenOther(path, format);
    return true;
  }
  // The empty path and wxDOC_NEW create the document without reading a file; OpenOther fills it
  // below.
  wxDocument* doc = tmpl->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
  if (!doc) {
    FrameworkMessage(kFailedCreate, wxTheApp->GetAppDisplayName());
    return false;
  }
  wxBusyCursor wait;
  if (auto* mine = dynamic_cast<MyDoc*>(doc)) {
    if (!mine->OpenOther(path, format)) {
      doc->DeleteAllViews();
      // Deleting the last view can delete the document as well. Its address is therefore looked up
      // in the manager's list before the object is touched.
      if (GetDocuments().Member(doc)) {
        RemoveDocument(doc);
        delete doc;
      }
      FrameworkMessage(wxString(kFailedOpen) + "\n" + path, wxTheApp->GetAppDisplayName());
      return false;
    }
  }
  // What was read is a new, untitled document until it is saved.
  if (auto* mine = dynamic_cast<MyDoc*>(doc)) mine->NameUntitled();
  // Its content is in no file of its own yet, so closing it has to ask about saving.
  doc->Modify(true);
  doc->UpdateAllViews();
  return true;
}

// Compares with the document name given to the template and returns the first exact match, or null
// without a manager or a match.
wxDocTemplate* FindDocTemplate(const wxString& identifier) {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (!manager) return nullptr;
  for (wxObject* t : manager->GetTemplates()) {
    auto* tmpl = static_cast<wxDocTemplate*>(t);
    if (tmpl->GetDocumentName() == identifier) return tmpl;
  }
  return nullptr;
}

// Adds the chosen files to the end of paths. When the user cancels, paths stays as it was.
bool OpenFiles(std::vector<wxString>& paths, const wxString& defaultExt, const wxString& filter,
               const wxString& title, wxWindow* parent) {
  wxFileDialog dialog(parent, title, wxString(), wxString(), filter,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  (void)defaultExt;
  if (dialog.ShowModal() != wxID_OK) return false;
  wxArrayString chosen;
  dialog.GetPaths(chosen);
  for (const wxString& p : chosen) paths.push_back(p);
  return true;
}

// --- Templates -----------------------------------------------------------

MyMultiDocTemplate::MyMultiDocTemplate(const MenuCmds* cmds, int nCmds, BitmapSource bitmaps, wxDocManager* manager,
                                       const wxString& description, const wxString& filter, const wxString& dir,
                                       const wxString& ext, const wxString& docTypeName,
                                       const wxString& viewTypeName, wxClassInfo* docClassInfo,
                                       wxClassInfo* viewClassInfo)
    : wxDocTemplate(manager, description, filter, dir, ext, docTypeName, viewTypeName, docClassInfo,
                    viewClassInfo),
      cmds_(cmds),
      nCmds_(nCmds),
      source_(bitmaps) {}

// The pictures are made at the first call and kept. Entry i belongs to command i of cmds_, a table
// that is referred to and not copied, so it must live as long as the template.
void MyMultiDocTemplate::AddMenuBitmaps(wxMenu& menu) {
  if (bitmaps_.empty()) {
    wxSize size(16, 16);
    for (int i = 0; i < nCmds_; ++i) {
      wxBitmap source = source_ ? source_(cmds_[i].bitmapId & 0xFFFF) : wxBitmap();
      wxImage image = source.IsOk() ? source.ConvertToImage() : wxImage(size);
      // A command without a picture gets a white square. Skipping it would shift the entries after
      // it to the wrong commands.
      if (!source.IsOk()) image.SetRGB(wxRect(size), 255, 255, 255);
      bitmaps_.emplace_back(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
    }
  }
  for (int i = 0; i < nCmds_; ++i)
    if (wxMenuItem* item = menu.FindItem(cmds_[i].commandId)) item->SetBitmap(bitmaps_[static_cast<size_t>(i)]);
}

void MyMultiDocTemplate::IncNewDocTitle() {
  // A new document took its number when it was named (MyDoc::OnNewDocument):
  // counting it again here would leave a gap in the untitled documents'
  // numbers.
}

// --- Document base -------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(MyDoc, wxDocument);

MyDoc::MyDoc() = default;
MyDoc::~MyDoc() = default;

// A lock has to be released again: while HasLocked() reports one, OnSaveModified refuses to close
// the document.
void MyDoc::SetLockView(wxClassInfo* viewClass, bool lock) {
  if (lock)
    locks_.Lock(viewClass);
  else
    locks_.Unlock(viewClass);
}

bool MyDoc::OpenOther(const wxString&, int) { return true; }
bool MyDoc::SaveOther(const wxString&, int) { return true; }

// A bound document does not count as modified, since its changes are stored record by record in
// UpdateDBaseEntry. Otherwise closing would ask about saving a file.
void MyDoc::Modify(bool modified) { wxDocument::Modify(binding_ ? false : modified); }

// A title without a file name means that the document is already named; it is then marked as
// unsaved and keeps its title. In the other cases the toolkit gives it a new untitled name.
bool MyDoc::OnNewDocument() {
  // A document is named once: made new by the template and then reset by
  // its module, it keeps the number it was given.
  if (GetTitle().empty() || !GetFilename().empty()) {
    if (!wxDocument::OnNewDocument()) return false;
  } else {
    SetDocumentSaved(false);
  }
  // An empty file name is the mark of an untitled document, which makes DoSave ask where to write.
  SetFilename(wxString(), false);
  return true;
}

void MyDoc::NameUntitled() {
  // A document that has a title or a file is left alone, so no untitled number is used up for it.
  if (!GetTitle().empty() || !GetFilename().empty()) return;
  if (wxDocManager* manager = GetDocumentManager()) SetTitle(manager->MakeNewDocumentName());
  // The frames take the name.
  for (wxView* view : GetViewsVector()) view->OnChangeFilename();
}

// An empty path makes DoSave ask for a name. That happens for an untitled document and for a bound
// one, whose file name is not a file to write over.
bool MyDoc::Save() { return DoSave(IsDBase() ? wxString() : GetFilename(), true); }
bool MyDoc::SaveAs() { return DoSave(wxString(), true); }

// Writing an extra format is an export: the document keeps its name, file and modified state. With
// format 0 it is an ordinary save.
bool MyDoc::SaveWithFormat(const wxString& name, int format) {
  if (format <= 0) return OnSaveDocument(name);
  std::string error;
  bool ok = SaveBeside(std::filesystem::path(Str(name)),
                       [&](const std::filesystem::path& tmp) { return SaveOther(WxStr(tmp.string()), format); },
                       &error);
  if (!ok) FrameworkMessage(wxString::Format("The file %s was not saved.\n%s", name, WxStr(error)), "Save");
  if (ok) FileWritten(name);
  return ok;
}

bool MyDoc::SaveWithoutBox(const wxString& path, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "No file name was given.";
    return false;
  }
  // While this pointer is set, OnSaveDocument puts its message into the caller's string and opens
  // no box. It is cleared right after the call, as the string belongs to the caller.
  quietError_ = &error;
  const bool ok = OnSaveDocument(path);
  quietError_ = nullptr;
  // Covers a save that failed without leaving a text, so the caller gets a reason together with
  // false.
  if (!ok && error.empty()) error = "The file " + Str(path) + " was not saved.";
  return ok;
}

// With a path it saves at once; with an empty one it asks first. When replace is false a copy is
// written and the document stays tied to its old file.
bool MyDoc::DoSave(const wxString& path, bool replace) {
  wxString name = path;
  int format = 0;
  if (name.empty()) {
    name = GetFilename();
    wxDocTemplate* tmpl = GetDocumentTemplate();
    // Remembered now, because name is filled with a proposal before the folder is chosen.
    const bool newFile = name.empty();
    if (name.empty() && replace) {
      std::string ext = tmpl ? DottedExtension(tmpl->GetDefaultExtension()) : std::string();
      name = WxStr(DefaultSaveName(Str(GetTitle()), ext));
    }
    if (newFile) {
      const std::filesystem::path folder = NewFileFolder();
      if (!folder.empty()) name = WxStr((folder / std::filesystem::u8path(Str(name))).string());
    }
    auto* manager = dynamic_cast<MyDocManager*>(GetDocumentManager());
    // The save dialog belongs to MyDocManager, so without one there is no way to ask.
    if (!manager) return false;
    if (!manager->DoSaveAsPromptFileName(name, replace ? "Save As" : "Save Copy As", tmpl, saveTypes_, format))
      return false;
  }
  wxBusyCursor wait;
  // The format can be positive just after the dialog, when an extra type was picked. It is tested
  // before replace, so both Save As and a copy can export.
  if (format > 0) return SaveWithFormat(name, format);
  if (!replace) {
    // A copy: written beside, the document keeps its own file and state.
    std::string error;
    bool ok = SaveBeside(std::filesystem::path(Str(name)),
                         [&](const std::filesystem::path& tmp) { return DoSaveDocument(WxStr(tmp.string())); }, &error);
    if (!ok) FrameworkMessage(wxString::Format("The file %s was not saved.\n%s", name, WxStr(error)), "Save");
    if (ok) FileWritten(name);
    return ok;
  }
  return OnSaveDocument(name);
}

// The new content goes to a temporary file beside the target, and the document's state changes
// after that has succeeded. A failed save leaves name, title and modified flag as they were.
bool MyDoc::OnSaveDocument(const wxString& file) {
  if (file.empty()) return false;
  std::string error;
  bool ok = SaveBeside(std::filesystem::path(Str(file)),
                       [&](const std::filesystem::path& tmp) { return DoSaveDocument(WxStr(tmp.string())); }, &error);
  if (!ok) {
    const wxString text =
        wxString::Format("The file %s was not saved; the file on disk is unchanged.\n%s", file, WxStr(error));
    if (quietError_)
      *quietError_ = Str(text);
    else
      FrameworkMessage(text, "Save");
    return false;
  }
  // The document is now its file: it is named after it (not after the
  // untitled name it had) and no longer modified, in every frame.
  if (!IsDBase()) SetTitle(wxFileNameFromPath(file));
  // The title and the modified flag are set before SetFilename, whose second argument tells the
  // views: the frames then show the final state.
  Modify(false);
  SetFilename(file, true);
  SetDocumentSaved(true);
  if (wxDocManager* manager = GetDocumentManager()) manager->AddFileToHistory(file);
  FileWritten(file);
  return true;
}

// Returning false keeps the document open. A bound document stores its current record without
// asking, and a failed write also stops the closing.
bool MyDoc::OnSaveModified() {
  if (HasLocked()) {
    FrameworkMessage("The document cannot be closed while a command is running on it.", GetUserReadableName());
    return false;
  }
  if (IsDBase()) return UpdateDBaseEntry(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  return wxDocument::OnSaveModified();
}

bool MyDoc::OnCloseDocument() {
  if (binding_) {
    // Cleared together with the binding, so that a later call cannot take the document's data for
    // a loaded record.
    recordLoaded_ = false;
    binding_.reset();
  }
  return wxDocument::OnCloseDocument();
}

void MyDoc::ShowDatabaseError(wxWindow*, const DatabaseError& e) {
  FrameworkMessage(wxString::Format("(%d) %s", e.Code(), WxStr(e.what())), kDatabaseErrorCaption);
}

// Binds the document but loads no record: recordLoaded_ stays false until SeekDBase or
// WriteNewData. A failure leaves the document unbound.
bool MyDoc::OpenDBase(wxWindow* parent, const wxString& name, const wxString& dbPath) {
  if (binding_) {
    // Already bound: only to the same database counts as success.
    std::error_code ec;
    // Compares the files themselves and not the spelling of the paths, so a relative path or a
    // link to the same file matches. With the error code a missing file gives false and no
    // exception.
    bool same = std::filesystem::equivalent(binding_->GetDBaseName(), Str(dbPath), ec);
    return same;
  }
  recordLoaded_ = false;
  // Held locally until Open has succeeded; on failure it is destroyed here and binding_ stays
  // empty.
  std::unique_ptr<DatabaseStruct> binding(BuildDBase());
  if (!binding) return false;
  try {
    binding->Open(Str(dbPath));
  } catch (const DatabaseError& e) {
    ShowDatabaseError(parent, e);
    return false;
  } catch (const std::exception& e) {
    FrameworkMessage(WxStr(e.what()), kDatabaseErrorCaption);
    return false;
  }
  binding_ = std::move(binding);
  wxDocument::Modify(false);
  SetFilename(name, false);
  SetDBaseTitle();
  return true;
}

bool MyDoc::SeekDBase(wxWindow* parent, DBasePositionTypes where) {
  if (!binding_) return false;
  // The shown record is stored before the position moves. If that fails the move is called off,
  // and the user's changes stay on screen.
  if (!UpdateDBaseEntry(parent)) return false;
  try {
    if (binding_->HasNoRecords()) {
      SetDBaseTitle();
      return false;
    }
    binding_->PositionDBase(where);
    LoadDB();
    return true;
  } catch (const DatabaseError& e) {
    ShowDatabaseError(parent, e);
  } catch (const std::exception& e) {
    FrameworkMessage(WxStr(e.what()), kDatabaseErrorCaption);
  }
  return false;
}

// Reads the record at the current position into the document's data. Read errors are passed on, so
// the caller has to catch them and show the message.
bool MyDoc::LoadDB() {
  DBaseDataStruct* data = GetBaseData();
  if (!data || !binding_) {
    recordLoaded_ = false;
    return false;
  }
  if (binding_->IsValid()) {
    // A record that does not read leaves the document empty and unbound
    // from it: the next step writes nothing over the record, and the user
    // can step on past it.
    recordLoaded_ = false;
    try {
      data->ReadDB(*binding_, static_cast<unsigned>(GetDBaseReadStart()));
    } catch (...) {
      // A read that broke off may have filled part of the data. The defaults replace it and the
      // views are told before the error goes on.
      data->Default();
      SetDBaseTitle();
      NotifyNewData();
      throw;
    }
    recordLoaded_ = true;
    SetDBaseTitle();
    NotifyNewData();
    return true;
  }
  // There is no record at this position, for example after the last one was deleted: the document
  // shows defaults and reports false.
  data->Default();
  SetDBaseTitle();
  return false;
}

// True means that the caller may go on, which includes having nothing to store. False comes from a
// failed write and stops SeekDBase or the closing.
bool MyDoc::UpdateDBaseEntry(wxWindow* parent) {
  DBaseDataStruct* data = GetBaseData();
  if (!data || !recordLoaded_ || !binding_) return true;
  try {
    if (!binding_->IsValid() || !binding_->VerifyRecord()) return true;
    DBaseDataStruct* stored = GetTempData();
    // The record is read again into a second object and compared, so an unchanged one is not
    // written. Without such an object it is written in any case.
    if (stored) stored->ReadDB(*binding_, static_cast<unsigned>(GetDBaseReadStart()));
    if (!stored || (*data != *stored)) data->WriteDB(*binding_);
    return true;
  } catch (const DatabaseError& e) {
    ShowDatabaseError(parent, e);
  } catch (const std::exception& e) {
    FrameworkMessage(WxStr(e.what()), kDatabaseErrorCaption);
  }
  return false;
}

// Without a database the data is simply marked as modified, to be saved with the file. With one it
// becomes a new record.
void MyDoc::WriteNewData(wxWindow* parent) {
  DBaseDataStruct* data = GetBaseData();
  if (!binding_ || !data) {
    Modify(true);
    return;
  }
  try {
    // AddNew comes first, as WriteDB would otherwise go into the record that was current before.
    binding_->AddNew();
    data->WriteDB(*binding_);
    // The new record now matches the document, so later changes may be written back to it.
    recordLoaded_ = true;
    SetDBaseTitle();
  } catch (const DatabaseError& e) {
    ShowDatabaseError(parent, e);
  } catch (const std::exception& e) {
    FrameworkMessage(WxStr(e.what()), kDatabaseErrorCaption);
  }
}

bool MyDoc::RemoveDBaseRecord(wxWindow* parent) {
  if (!binding_) return false;
  try {
    if (!binding_->IsValid()) return false;
    // Cleared before the deletion: the data still in the document belongs to the deleted record
    // and must not be written over the one that takes its place. LoadDB sets the flag again when
    // it reads a record.
    recordLoaded_ = false;
    binding_->Delete();
    LoadDB();
    return true;
  } catch (const DatabaseError& e) {
    ShowDatabaseError(parent, e);
  }
  return false;
}

void MyDoc::SetDBaseTitle() {
  if (!binding_) return;
  std::string name = binding_->GetDBaseName();
  // A negative key or an invalid position counts as empty. Otherwise key 12 in parts.db gives
  // \"Database [12][parts.db]\".
  wxString title = binding_->CurrentKey() < 0 || !binding_->IsValid()
                       ? wxString::Format("Empty Database (%s)", WxStr(name))
                       : wxString::Format("Database [%ld][%s]", static_cast<long>(binding_->CurrentKey()), WxStr(name));
  SetTitle(title);
  // The frames show the document's name only when told: every step to
  // another record, or a deletion, names the record now shown.
  for (wxView* view : GetViewsVector()) view->OnChangeFilename();
}
