/*
 * Carries the application through start, change of user and exit, and holds what is shared between
 * windows: the current user, recent files, modules, private templates and menu pictures.
 * InitInstance sets the registry path, assigns the user and then loads the modules; AssignSystem
 * later swaps the user and everything read for that user. Private templates are kept apart from
 * the document manager, so notifications reach their documents in a second pass. Listeners for
 * written source files sit in a map of their own, outside the application object.
 */
#include "velrix/ui/velrixapp.h"

#include <wx/cmdline.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "kolmmfc/modutil.h"
#include "platform/registry.h"
#include "velrix/backup.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/mainframe.h"
#include "velrix/ui/splashwnd.h"
#include "velrix/ui/wxbridge.h"


namespace velrix {

namespace {
const char* const kRecentFileKey = "Recent File List";

// Gives a menu item a picture (or none). GTK builds an item's picture only
// when the item is put into its menu, so the item is taken out and put back
// at its place.
void SetItemBitmap(wxMenuItem& item, const wxBitmap& bitmap) {
  // With no picture before or after, the item need not leave its menu.
  if (!bitmap.IsOk() && !item.GetBitmap().IsOk()) return;
  wxMenu* menu = item.GetMenu();
  if (menu == nullptr) {
    item.SetBitmap(bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle());
    return;
  }
  const wxMenuItemList& items = menu->GetMenuItems();
  // The place is counted before Remove, since the item can no longer be found in the list
  // afterwards. The third item has position 2 and goes back there.
  size_t position = 0;
  for (auto node = items.GetFirst(); node && node->GetData() != &item; node = node->GetNext()) ++position;
  menu->Remove(&item);
  item.SetBitmap(bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle());
  menu->Insert(position, &item);
}

void ApplyImages(wxMenu& menu, const std::map<int, wxBitmap>& images) {
  // A copy of the list: setting a picture takes an item out and back in.
  std::vector<wxMenuItem*> items;
  for (auto node = menu.GetMenuItems().GetFirst(); node; node = node->GetNext()) items.push_back(node->GetData());
  for (wxMenuItem* item : items) {
    // An item that opens a submenu gets no picture itself; only the items inside are visited.
    if (wxMenu* sub = item->GetSubMenu()) {
      ApplyImages(*sub, images);
      continue;
    }
    if (item->IsSeparator() || item->GetKind() != wxITEM_NORMAL) continue;
    auto found = images.find(FromWxId(item->GetId()));
    // A command missing from the map loses its old picture, so a button taken off the toolbar also
    // clears its menu item.
    SetItemBitmap(*item, found == images.end() ? wxNullBitmap : found->second);
  }
}

}  // namespace

VelrixApp::VelrixApp() = default;
VelrixApp::~VelrixApp() = default;

// The cast is unchecked: call this only when the running application is a VelrixApp.
VelrixApp& GetApp() { return *static_cast<VelrixApp*>(wxTheApp); }

bool VelrixApp::OnInit() {
  if (!MyApp::OnInit()) return false;
  return InitInstance();
}

int VelrixApp::OnExit() {
  SaveRecentFiles();
  modules_.UnloadAll();
  // Forgets the pointers without deleting the templates.
  privateTemplates_.clear();
  return MyApp::OnExit();
}

// May run more than once in a process, as the tests do. UnloadAll therefore empties the module
// list before the base menus and modules are loaded.
bool VelrixApp::InitInstance() {
  const std::string maker = *CoreResources().FindString(kIdsMaker);
  SetAppKeyPath("Software\\" + maker + "\\" + applicationName_);
  SetAppProductKey(GetAppProductKey());
  // The program's own strings come first along the resource chain, before
  // the base module's and the modules' (a second Add is ignored).
  {
    ModuleStruct program;
    GetAppResource(program);
    if (program.resources) platform::ResourceChain::Instance().Add(program.resources);
  }
  SystemStruct users;
  users.ReadINI();
  AssignSystem(true, users);
  SetDefaultProps();
  modules_.UnloadAll();
  modules_.LoadBaseMenus(nullptr);
  LoadModules();
  // The splash shows only for a plain start: no file to open or print, no
  // automation or embedding switch.
  splashEnabled_ = true;
  // Arguments are not interpreted here: one non-empty word of any kind turns the splash off. Index
  // 0 is the program itself.
  for (int i = 1; i < argc; ++i) {
    wxString arg = argv[i];
    if (!arg.empty()) splashEnabled_ = false;
  }
  SplashWnd::EnableSplashScreen(splashEnabled_);
  return true;
}

void VelrixApp::AssignSystem(bool initial, const SystemStruct& users) {
  OperatorRecord next = users.GetCurrentOperator();
  // Must come before the name and profile change, so that the old user's list is saved while that
  // user is still the current one. At the first call there is no earlier user to save for.
  if (!initial && !profileName_.empty()) SaveRecentFiles();
  currentUser_ = next;
  const std::string name = next.name.empty() ? std::string("anonymous") : next.name;
  profileName_ = applicationName_ + "\\Users\\" + name;
  SetCurrentUserName(name);
  SetElementDatabasePath(next.elementDatabase);
  // LoadRecentFiles only appends, so without this the new user would inherit the old list.
  recentFiles_.clear();
  LoadRecentFiles();
  if (GetTopWindow()) SetFrameTitle();
  // The new user's toolbar layout (and with it the menu pictures).
  if (MainFrame* frame = GetMainWindow()) frame->LoadToolbarStates();
}

// Without a display, or when it reports no resolution, the values that DeviceResolution starts
// with are used.
void VelrixApp::SetDefaultProps() {
  DeviceResolution screen;
  if (wxDisplay::GetCount() > 0) {
    const wxSize ppi = wxDisplay(0u).GetPPI();
    if (ppi.x > 0 && ppi.y > 0) screen = {ppi.x, ppi.y};
  }
  displayProps_.Load(screen, RenderScreen);
}

// Null when there is no top window or it is of another class, so callers test the result.
MainFrame* VelrixApp::GetMainWindow() const { return dynamic_cast<MainFrame*>(GetTopWindow()); }

void VelrixApp::StatusText(const wxString& text) {
  if (MainFrame* frame = GetMainWindow()) frame->StatusText(text);
}

void VelrixApp::NotifyAllViews(long hint, wxObject* object) {
  // Lives only for this call: a view that needs the hint later must copy what it holds, not keep
  // the address.
  ViewHint update(hint, object);
  MyApp::NotifyAllViews(hint, &update);
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr) return;
  for (wxDocTemplate* docTemplate : privateTemplates_) {
    if (docTemplate == nullptr) continue;
    for (wxObject* d : manager->GetDocuments()) {
      auto* doc = static_cast<wxDocument*>(d);
      if (doc->GetDocumentTemplate() == docTemplate) doc->UpdateAllViews(nullptr, &update);
    }
  }
}

void NotifyAllViews(long hint, wxObject* object) { GetApp().NotifyAllViews(hint, object); }
std::string GetElementDatabase() { return GetApp().GetOperator().elementDatabase; }
std::string GetSourceFolder() { return GetApp().GetOperator().sourceFolder; }

// Gives an empty path when no folder is set or it cannot be created. The application type is
// tested first because GetSourceFolder goes through GetApp, which does not check it.
std::filesystem::path EnsureSourceFolder() {
  if (!dynamic_cast<VelrixApp*>(wxTheApp)) return {};
  const std::filesystem::path folder = std::filesystem::u8path(GetSourceFolder());
  if (folder.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
  // Looks again instead of using the result of create_directories, which is also false for a
  // folder that already exists.
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

namespace {
std::map<int, SourceFileListener>& SourceFileListeners() {
  static std::map<int, SourceFileListener> listeners;
  return listeners;
}
}  // namespace

// Ids count up from 1 and are not reused, so an old id cannot remove a later listener. Listeners
// are told in the order they were added.
int ListenForSourceFiles(SourceFileListener listener) {
  static int next = 0;
  SourceFileListeners().emplace(++next, std::move(listener));
  return next;
}

void UnlistenForSourceFiles(int id) { SourceFileListeners().erase(id); }

void SourceFileWritten(const std::filesystem::path& file) {
  // The ids first: a listener may stop listening (or another start)
  // while it is told; one that stopped is not told.
  std::vector<int> ids;
  for (const auto& entry : SourceFileListeners()) ids.push_back(entry.first);
  for (int id : ids) {
    const auto found = SourceFileListeners().find(id);
    if (found == SourceFileListeners().end() || !found->second) continue;
    // The copy keeps the function alive if the listener removes its own entry while it runs.
    const SourceFileListener listener = found->second;
    listener(file);
  }
}

void VelrixApp::OpenOther(const wxString& path, int kind) {
  if (kind != kOpenBackup) return;
  wxBusyCursor wait;
  const BackupResult result = RestoreSystem(std::filesystem::path(path.utf8_string()), modules_.Records());
  if (!result.ok)
    ShowMessage(MessageKind::Error, result.message, GetAppName().utf8_string());
}

void VelrixApp::AppendPrivateTemplate(wxDocTemplate* docTemplate) {
  if (docTemplate == nullptr) return;
  // A private template is not offered by the manager (New, Open and the
  // framework's notification list): its documents are reached through the
  // private list only.
  if (wxDocManager* manager = docTemplate->GetDocumentManager())
    if (manager->GetTemplates().Member(docTemplate)) manager->DisassociateTemplate(docTemplate);
  privateTemplates_.push_back(docTemplate);
}

// Drops every entry equal to docTemplate. The template is neither deleted nor given back to the
// document manager.
void VelrixApp::RemovePrivateTemplate(wxDocTemplate* docTemplate) { std::erase(privateTemplates_, docTemplate); }

// Matches the exact class; a template of a derived class is not found.
wxDocTemplate* VelrixApp::GetPrivateTemplate(const wxClassInfo* templateClass) const {
  if (templateClass == nullptr) return nullptr;
  for (wxDocTemplate* docTemplate : privateTemplates_)
    if (docTemplate != nullptr && docTemplate->GetClassInfo() == templateClass) return docTemplate;
  return nullptr;
}

void VelrixApp::LoadAllMenuImages(MainFrame& frame) {
  // Kept so that menus made later can get the same pictures through ApplyMenuImages.
  menuImages_ = frame.ToolbarBitmaps();
  if (wxMenuBar* bar = frame.GetMenuBar()) ApplyMenuImages(*bar);
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr) return;
  std::vector<wxMenuBar*> done;
  for (wxObject* d : manager->GetDocuments())
    for (wxObject* v : static_cast<wxDocument*>(d)->GetViews()) {
      auto* docFrame = dynamic_cast<wxFrame*>(static_cast<wxView*>(v)->GetFrame());
      if (docFrame == nullptr || docFrame == &frame) continue;
      wxMenuBar* bar = docFrame->GetMenuBar();
      // Several views can share one frame, so bars already handled are skipped.
      if (bar == nullptr || std::find(done.begin(), done.end(), bar) != done.end()) continue;
      ApplyMenuImages(*bar);
      done.push_back(bar);
    }
}

void VelrixApp::ApplyMenuImages(wxMenuBar& menuBar) const {
  for (size_t i = 0; i < menuBar.GetMenuCount(); ++i) ApplyImages(*menuBar.GetMenu(i), menuImages_);
}

wxString VelrixApp::FrameTitle() const {
  ModuleStruct record;
  GetAppResource(record);
  wxString title;
  if (record.resources)
    if (const std::string* s = record.resources->FindString(static_cast<int>(record.resourceId)))
      title = wxString::FromUTF8(*s);
  if (currentUser_.IsAnonymous() || currentUser_.name.empty()) return title;
  return wxString::Format("%s (%s)", title, wxString::FromUTF8(currentUser_.name));
}

void VelrixApp::SetFrameTitle() {
  if (wxWindow* top = GetTopWindow()) top->SetLabel(FrameTitle());
}

// Moves a known path to the front instead of listing it twice: adding b to {a, b, c} gives {b, a,
// c}. Past kRecentFileCount the oldest drops out.
void VelrixApp::AddRecentFile(const std::string& path) {
  std::erase(recentFiles_, path);
  recentFiles_.insert(recentFiles_.begin(), path);
  if (recentFiles_.size() > kRecentFileCount) recentFiles_.resize(kRecentFileCount);
}

void VelrixApp::LoadRecentFiles() {
  platform::RegKey user = GetOperatorKey();
  if (!user.IsOpen()) return;
  platform::RegKey list = user.OpenSub(kRecentFileKey);
  if (!list.IsOpen()) return;
  // Missing or empty values are skipped, so File1 and File3 alone load as two neighbouring
  // entries.
  for (int i = 1; i <= kRecentFileCount; ++i)
    if (auto file = list.GetString("File" + std::to_string(i)); file && !file->empty())
      recentFiles_.push_back(*file);
}

void VelrixApp::SaveRecentFiles() const {
  if (profileName_.empty()) return;
  platform::RegKey user = GetOperatorKey();
  if (!user.IsOpen()) return;
  // The whole key goes first. If four files were stored and two remain, File3 and File4 would
  // otherwise come back at the next load.
  user.DeleteTree(kRecentFileKey);
  platform::RegKey list = user.CreateSub(kRecentFileKey);
  if (!list.IsOpen()) return;
  for (size_t i = 0; i < recentFiles_.size(); ++i) list.SetString("File" + std::to_string(i + 1), recentFiles_[i]);
}

// The splash sees each event first. Its -1 means not handled, and only then does the base class
// decide.
int VelrixApp::FilterEvent(wxEvent& event) {
  const int splash = SplashWnd::FilterAppEvent(event);
  return splash != -1 ? splash : MyApp::FilterEvent(event);
}

bool VelrixApp::LoadModule(const std::string& fileName) {
  std::string error;
  return modules_.LoadModule(fileName, &error);
}

bool VelrixApp::SaveAllModified() {
  // Documents are asked one by one, and the first refusal ends the round with false. Without a
  // manager there is nothing to ask, which counts as agreement.
  return modules_.SaveAllModified([] {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return true;
    for (wxObject* d : manager->GetDocuments())
      if (!static_cast<wxDocument*>(d)->OnSaveModified()) return false;
    return true;
  });
}

}  // namespace velrix
