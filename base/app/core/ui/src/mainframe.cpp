#include "velrix/ui/mainframe.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "kolmmfc/ui/printing.h"

#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/splashwnd.h"
#include "velrix/ui/toolbarcustomizedlg.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

namespace velrix {

namespace {

const char* const kToolbarValue = "Toolbar";

// The lock-key indicators as the status bar shows them when the key is on.
const char* const kIndicatorTexts[] = {"CAP", "NUM", "SCRL"};

wxBitmap BlankButton(const wxSize& size) {
  wxBitmap blank(size);
  wxMemoryDC dc(blank);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  return blank;
}

bool HoldsCommand(const std::vector<platform::MenuItemData>& items, int command) {
  for (const auto& item : items)
    if ((!item.separator && item.children.empty() && item.id == command) || HoldsCommand(item.children, command))
      return true;
  return false;
}

}  // namespace

wxBitmap ToolbarButtonBitmap(const ToolbarButton& button) {
  const wxSize size(16, 16);
  if (!button.imageName.empty()) {
    const wxString file = wxString::FromUTF8(button.imageName);
    if (wxFileName::FileExists(file)) {
      wxBitmap bitmap(file, wxBITMAP_TYPE_ANY);
      if (bitmap.IsOk()) return bitmap;
    }
    wxBitmap art = wxArtProvider::GetBitmap(file, wxART_TOOLBAR, size);
    if (art.IsOk()) return art;
  }
  return BlankButton(size);
}

MainFrame::MainFrame() = default;
MainFrame::~MainFrame() = default;

bool MainFrame::Create(VelrixApp& app, wxDocManager* manager, const wxString& title, const wxPoint& pos,
                       const wxSize& size) {
  app_ = &app;
  if (!wxDocMDIParentFrame::Create(manager, nullptr, wxID_ANY, title, pos, size)) return false;
#ifdef __WXGTK__
  // The toolkit port defers a frame's first showing, under a window manager,
  // until it knows the size of the decorations, and meanwhile lays the
  // frame out at a width of 2 pixels, too narrow for its menu bar, toolbar
  // and document tabs (the toolkit complains of each). The frame shows at
  // once instead; its size is kept when the decorations become known.
  m_deferShow = false;
#endif
  // Bound after the document frame's own close handler, so this one runs
  // first and decides the close before any document is touched.
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnCloseFrame, this);
  Bind(wxEVT_MENU, &MainFrame::OnModuleCommands, this, kWxFirstModuleId, kWxLastModuleId);
  Bind(wxEVT_UPDATE_UI, &MainFrame::OnModuleCommandsEnable, this, kWxFirstModuleId, kWxLastModuleId);
  Bind(wxEVT_MENU, &MainFrame::OnEditPaste, this, wxID_PASTE);
  Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateEditPaste, this, wxID_PASTE);
  Bind(wxEVT_MENU, &MainFrame::OnViewCustomize, this, ToWxId(kCmdViewCustomize));
  Bind(wxEVT_IDLE, &MainFrame::OnIdleIndicators, this);

  SetMenuBar(NewDefaultMenu());
  LoadToolbars();
  if (!CreateStatusPanes()) return false;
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
  // The toolbar is customised from the window without a document too: an
  // emptied toolbar must have a way back there. The View menu is added
  // after the modules' popups went in, so that none of them moves to it.
  if (!HoldsCommand(data, kCmdViewCustomize)) {
    platform::MenuItemData view{0, "&View", {{kCmdViewCustomize, "&Customize Toolbar...", {}, false}}, false};
    const auto help = std::find_if(data.begin(), data.end(), [](const auto& m) { return m.text == "&Help"; });
    data.insert(help, std::move(view));
  }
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
    const wxString tip = wxString::FromUTF8(CommandToolTipText(b->command));
    toolbar_->AddTool(ToWxId(b->command), tip, ToolbarButtonBitmap(*b), tip);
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

std::map<int, wxBitmap> MainFrame::ToolbarBitmaps() const {
  std::map<int, wxBitmap> bitmaps;
  if (toolbar_ == nullptr) return bitmaps;
  for (size_t i = 0; i < toolbar_->GetToolsCount(); ++i) {
    const wxToolBarToolBase* tool = toolbar_->GetToolByPos(static_cast<int>(i));
    if (!tool->IsSeparator()) bitmaps[FromWxId(tool->GetId())] = tool->GetNormalBitmap();
  }
  return bitmaps;
}

std::vector<int> MainFrame::StoredToolbarLayout() const {
  platform::RegKey user = GetOperatorKey();
  if (!user.IsOpen()) return {};
  auto stored = user.GetString(kToolbarValue);
  return stored ? ParseToolbarLayout(*stored) : std::vector<int>{};
}

void MainFrame::LoadToolbarStates() {
  // A user without a stored layout (or with a damaged one) gets the
  // assembled toolbar, never the layout of the user before.
  std::vector<int> layout;
  bool stored = false;
  if (platform::RegKey user = GetOperatorKey(); user.IsOpen())
    if (auto text = user.GetString(kToolbarValue)) {
      layout = ParseToolbarLayout(*text);
      stored = text->empty() || !layout.empty();  // "" is a toolbar emptied on purpose
    }
  if (!stored) {
    layout.clear();
    for (const auto& b : assembly_.buttons)
      if (b.shown) layout.push_back(b.separator ? 0 : b.command);
  }
  ApplyToolbarLayout(layout);
  if (app_) app_->LoadAllMenuImages(*this);
}

void MainFrame::SaveToolbarState() const {
  platform::RegKey user = GetOperatorKey();
  if (user.IsOpen()) user.SetString(kToolbarValue, FormatToolbarLayout(ShownCommands()));
}

std::vector<int> MainFrame::BeginCustomize() {
  SaveToolbarState();
  return StoredToolbarLayout();
}

void MainFrame::EndCustomize(const std::vector<int>& layout) {
  ApplyToolbarLayout(layout);
  SaveToolbarState();
  if (app_) app_->LoadAllMenuImages(*this);
}

void MainFrame::OnViewCustomize(wxCommandEvent&) {
  // The layout saved here is also what Reset goes back to.
  ToolbarCustomizer customizer(assembly_.buttons, BeginCustomize());
  ToolbarCustomizeDlg dialog(this, std::move(customizer), ToolbarButtonBitmap);
  if (dialog.ShowModal() == wxID_OK) EndCustomize(dialog.Layout());
}

wxStatusBar* MainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
  auto* bar = new MyStatusBar(this, id);
  bar->SetWindowStyleFlag(style);
  bar->SetName(name);
  bar->SetFieldsCount(number);
  return bar;
}

bool MainFrame::CreateStatusPanes() {
  status_ = dynamic_cast<MyStatusBar*>(CreateStatusBar(kPaneCount, wxSTB_DEFAULT_STYLE, wxID_ANY));
  if (status_ == nullptr) return false;
  int widths[kPaneCount] = {-1, kStatusPaneWidth, 0, 0, 0};
  int styles[kPaneCount] = {wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
  for (int i = 0; i < 3; ++i) widths[kPaneCaps + i] = status_->GetTextExtent(kIndicatorTexts[i]).x + 12;
  status_->SetStatusWidths(kPaneCount, widths);
  status_->SetStatusStyles(kPaneCount, styles);
  status_->SetOwnerDrawn(kPaneMessage, true);
  status_->SetOwnerDrawn(kPaneStatus, true);
  SetStatusBarPane(kPaneMessage);
  return true;
}

void MainFrame::StatusText(const wxString& text) {
  if (status_ == nullptr) return;
  status_->SetStatusText(text, kPaneStatus);
  status_->Update();
}

void MainFrame::UpdateIndicators(bool caps, bool num, bool scroll) {
  if (status_ == nullptr) return;
  const bool on[] = {caps, num, scroll};
  for (int i = 0; i < 3; ++i) {
    const wxString text = on[i] ? wxString(kIndicatorTexts[i]) : wxString();
    if (status_->GetStatusText(kPaneCaps + i) != text) status_->SetStatusText(text, kPaneCaps + i);
  }
}

void MainFrame::OnIdleIndicators(wxIdleEvent& event) {
  event.Skip();
  UpdateIndicators(wxGetKeyState(WXK_CAPITAL), wxGetKeyState(WXK_NUMLOCK), wxGetKeyState(WXK_SCROLL));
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
