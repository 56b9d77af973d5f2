#include "velrix/ui/mainframe.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/splashwnd.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

namespace velrix {

namespace {

const char* const kToolbarValue = "Toolbar";

// A button's picture: an image file when one is named, otherwise a stock
// art id, otherwise an empty square of toolbar size.
wxBitmap ButtonBitmap(const std::string& name) {
  const wxSize size(16, 16);
  if (!name.empty()) {
    const wxString file = wxString::FromUTF8(name);
    if (wxFileName::FileExists(file)) {
      wxBitmap bitmap(file, wxBITMAP_TYPE_ANY);
      if (bitmap.IsOk()) return bitmap;
    }
    wxBitmap art = wxArtProvider::GetBitmap(file, wxART_TOOLBAR, size);
    if (art.IsOk()) return art;
  }
  wxBitmap blank(size);
  return blank;
}

wxString CommandToolTip(int command) {
  auto text = platform::ResourceChain::Instance().FindString(command);
  return text ? wxString::FromUTF8(ToolTipOf(*text)) : wxString();
}

}  // namespace

MainFrame::MainFrame() = default;
MainFrame::~MainFrame() = default;

bool MainFrame::Create(VelrixApp& app, wxDocManager* manager, const wxString& title, const wxPoint& pos,
                       const wxSize& size) {
  app_ = &app;
  if (!wxDocMDIParentFrame::Create(manager, nullptr, wxID_ANY, title, pos, size)) return false;
  // Bound after the document frame's own close handler, so this one runs
  // first and decides the close before any document is touched.
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnCloseFrame, this);
  Bind(wxEVT_MENU, &MainFrame::OnModuleCommands, this, kWxFirstModuleId, kWxLastModuleId);
  Bind(wxEVT_UPDATE_UI, &MainFrame::OnModuleCommandsEnable, this, kWxFirstModuleId, kWxLastModuleId);
  Bind(wxEVT_MENU, &MainFrame::OnEditPaste, this, wxID_PASTE);
  Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateEditPaste, this, wxID_PASTE);

  SetMenuBar(NewDefaultMenu());
  LoadToolbars();
  wxStatusBar* status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY);
  if (status == nullptr) return false;
  const int widths[] = {-1, 260};
  status->SetStatusWidths(2, widths);
  LoadToolbarStates();
  SplashWnd::ShowSplashScreen(app_->GetSplashBitmap(), this);
  return true;
}

wxMenuBar* MainFrame::NewDefaultMenu() const {
  ModuleStruct record;
  app_->GetAppResource(record);
  MenuBarData data;
  if (record.resources)
    if (const platform::MenuItemData* menu = record.resources->FindMenu(static_cast<int>(record.resourceId)))
      data = menu->children;
  app_->Modules().AppendMenus(nullptr, data);
  return BuildMenuBar(data);
}

void MainFrame::LoadToolbars() {
  ModuleStruct program;
  app_->GetAppResource(program);
  assembly_ = AssembleToolbar(program, app_->Modules());
  toolbar_ = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP, wxID_ANY);
  std::vector<const ToolbarButton*> shown;
  for (const auto& b : assembly_.buttons)
    if (b.shown) shown.push_back(&b);
  FillToolbar(shown);
}

void MainFrame::FillToolbar(const std::vector<const ToolbarButton*>& shown) {
  if (toolbar_ == nullptr) return;
  toolbar_->ClearTools();
  for (const ToolbarButton* b : shown) {
    if (b->separator) {
      toolbar_->AddSeparator();
      continue;
    }
    const wxString tip = CommandToolTip(b->command);
    toolbar_->AddTool(ToWxId(b->command), tip, ButtonBitmap(b->imageName), tip);
  }
  toolbar_->Realize();
}

std::vector<int> MainFrame::ShownCommands() const {
  std::vector<int> commands;
  if (toolbar_ == nullptr) return commands;
  for (size_t i = 0; i < toolbar_->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = toolbar_->GetToolByPos(static_cast<int>(i));
    commands.push_back(tool->IsSeparator() ? 0 : FromWxId(tool->GetId()));
  }
  return commands;
}

void MainFrame::ApplyToolbarLayout(const std::vector<int>& commands) {
  static const ToolbarButton separator{0, -1, true, true, {}};
  std::vector<const ToolbarButton*> shown;
  for (int command : commands) {
    if (command == 0) {
      shown.push_back(&separator);
      continue;
    }
    for (const auto& b : assembly_.buttons)
      if (!b.separator && b.command == command) {
        shown.push_back(&b);
        break;
      }
  }
  FillToolbar(shown);
}

void MainFrame::LoadToolbarStates() {
  platform::RegKey user = GetOperatorKey();
  if (!user.IsOpen()) return;
  auto stored = user.GetString(kToolbarValue);
  if (!stored) return;
  std::vector<int> layout = ParseToolbarLayout(*stored);
  if (!layout.empty()) ApplyToolbarLayout(layout);
}

void MainFrame::SaveToolbarState() const {
  platform::RegKey user = GetOperatorKey();
  if (user.IsOpen()) user.SetString(kToolbarValue, FormatToolbarLayout(ShownCommands()));
}

void MainFrame::OnModuleCommands(wxCommandEvent& event) {
  app_->Modules().OnModuleCommands(static_cast<unsigned>(FromWxId(event.GetId())), nullptr);
}

void MainFrame::OnModuleCommandsEnable(wxUpdateUIEvent& event) {
  WxCmdUI ui(event);
  app_->Modules().OnModuleCommandsEnable(ui, nullptr);
}

void MainFrame::OnEditPaste(wxCommandEvent&) {
  if (!app_->Paste1()) {
    const std::string text = platform::ResourceChain::LoadModString(&CoreResources(), kIdsPasteFailed);
    wxMessageBox(wxString::FromUTF8(text), GetTitle(), wxOK | wxICON_ERROR, this);
  }
}

void MainFrame::OnUpdateEditPaste(wxUpdateUIEvent& event) { event.Enable(app_->CanPaste()); }

void MainFrame::OnCloseFrame(wxCloseEvent& event) {
  // The modules and the user decide first; only then are the modules'
  // windows closed and the documents let go without asking again.
  const bool agreed = app_->Modules().PrepareClose([this] { return app_->SaveAllModified(); });
  if (!agreed && event.CanVeto()) {
    event.Veto();
    return;
  }
  if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocuments(true);
  event.Skip();
}

}  // namespace velrix
