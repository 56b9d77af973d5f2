#include "velrix/ui/velrixapp.h"

#include <wx/cmdline.h>

#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/splashwnd.h"

namespace velrix {

namespace {
const char* const kRecentFileKey = "Recent File List";
}

VelrixApp::VelrixApp() = default;
VelrixApp::~VelrixApp() = default;

VelrixApp& GetApp() { return *static_cast<VelrixApp*>(wxTheApp); }

bool VelrixApp::OnInit() {
  if (!MyApp::OnInit()) return false;
  return InitInstance();
}

int VelrixApp::OnExit() {
  SaveRecentFiles();
  modules_.UnloadAll();
  return MyApp::OnExit();
}

bool VelrixApp::InitInstance() {
  const std::string maker = *CoreResources().FindString(kIdsMaker);
  SetAppKeyPath("Software\\" + maker + "\\" + applicationName_);
  SetAppProductKey(GetAppProductKey());
  SystemStruct users;
  users.ReadINI();
  AssignSystem(true, users);
  modules_.UnloadAll();
  modules_.LoadBaseMenus(nullptr);
  LoadModules();
  // The splash shows only for a plain start: no file to open or print, no
  // automation or embedding switch.
  splashEnabled_ = true;
  for (int i = 1; i < argc; ++i) {
    wxString arg = argv[i];
    if (!arg.empty()) splashEnabled_ = false;
  }
  SplashWnd::EnableSplashScreen(splashEnabled_);
  return true;
}

void VelrixApp::AssignSystem(bool initial, const SystemStruct& users) {
  OperatorRecord next = users.GetCurrentOperator();
  if (!initial && !profileName_.empty()) SaveRecentFiles();
  currentUser_ = next;
  const std::string name = next.name.empty() ? std::string("anonymous") : next.name;
  profileName_ = applicationName_ + "\\Users\\" + name;
  SetCurrentUserName(name);
  SetElementDatabasePath(next.elementDatabase);
  recentFiles_.clear();
  LoadRecentFiles();
  if (GetTopWindow()) SetFrameTitle();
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
  for (int i = 1; i <= kRecentFileCount; ++i)
    if (auto file = list.GetString("File" + std::to_string(i)); file && !file->empty())
      recentFiles_.push_back(*file);
}

void VelrixApp::SaveRecentFiles() const {
  if (profileName_.empty()) return;
  platform::RegKey user = GetOperatorKey();
  if (!user.IsOpen()) return;
  user.DeleteTree(kRecentFileKey);
  platform::RegKey list = user.CreateSub(kRecentFileKey);
  if (!list.IsOpen()) return;
  for (size_t i = 0; i < recentFiles_.size(); ++i) list.SetString("File" + std::to_string(i + 1), recentFiles_[i]);
}

int VelrixApp::FilterEvent(wxEvent& event) {
  const int splash = SplashWnd::FilterAppEvent(event);
  return splash != -1 ? splash : MyApp::FilterEvent(event);
}

bool VelrixApp::LoadModule(const std::string& fileName) {
  std::string error;
  return modules_.LoadModule(fileName, &error);
}

bool VelrixApp::SaveAllModified() {
  return modules_.SaveAllModified([] {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return true;
    for (wxObject* d : manager->GetDocuments())
      if (!static_cast<wxDocument*>(d)->OnSaveModified()) return false;
    return true;
  });
}

}  // namespace velrix
