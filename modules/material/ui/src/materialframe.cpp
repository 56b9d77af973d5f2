/*
 * Hosts one material document in an MDI child window split into a single row of two panes, with
 * the tree on the left and one form at a time on the right. Menu and update events arrive with wx
 * ids, are translated back to command ids and go to DoCommand or IsCommandEnabled, which both work
 * from the tree's current selection. BuildCalFrame has to succeed first: while splitter_ is null,
 * GetTreeView returns null, so commands are disabled and ignored. SetForm then swaps the right
 * pane and leaves the tree alone.
 */
#include "material/ui/materialframe.h"

#include <wx/menu.h>

#include "kolmmfc/ui/panelframe.h"
#include "material/materials.h"
#include "material/ui/materialforms.h"
#include "material/ui/materialtree.h"
#include "velrix/ui/wxbridge.h"

namespace material::ui {

wxIMPLEMENT_DYNAMIC_CLASS(MatlFrame, wxDocMDIChildFrame);

namespace {

// The constructor binds handlers for these ids alone, so a new case in DoCommand or
// IsCommandEnabled needs an entry here as well.
constexpr int kFrameCommands[] = {kIdCmdAbort,       kIdCmdMoveUp,     kIdCmdMoveDown,   kIdCmdAddAnalyte,
                                  kIdCmdAddKnown,    kIdCmdAddStandard, kIdCmdRefresh,   kIdCmdPenetration,
                                  kIdCmdEditDelete,  kIdCmdEditCopy,   kIdCmdEditCut,    kIdCmdEditPaste};

}  // namespace

// Edit and help commands map to the wx stock ids, the rest go through the bridge. MatlCommandOf
// must stay the exact inverse: kIdCmdEditCopy goes out as wxID_COPY and has to come back as
// kIdCmdEditCopy.
int MatlWxId(int command) {
  switch (command) {
    case kIdCmdEditDelete: return wxID_DELETE;
    case kIdCmdEditCopy: return wxID_COPY;
    case kIdCmdEditCut: return wxID_CUT;
    case kIdCmdEditPaste: return wxID_PASTE;
    case kIdCmdFormHelp: return wxID_HELP;
    default: return velrix::ToWxId(command);
  }
}

int MatlCommandOf(int wxId) {
  switch (wxId) {
    case wxID_DELETE: return kIdCmdEditDelete;
    case wxID_COPY: return kIdCmdEditCopy;
    case wxID_CUT: return kIdCmdEditCut;
    case wxID_PASTE: return kIdCmdEditPaste;
    case wxID_HELP: return kIdCmdFormHelp;
    default: return velrix::FromWxId(wxId);
  }
}

// Builds the children of popup, not popup itself, and recurses for nested menus. The caller owns
// the result; a submenu belongs to the menu it is appended to.
wxMenu* BuildMatlMenu(const platform::MenuItemData& popup) {
  auto* menu = new wxMenu;
  for (const platform::MenuItemData& item : popup.children) {
    if (item.separator)
      menu->AppendSeparator();
    else if (!item.children.empty())
      menu->AppendSubMenu(BuildMatlMenu(item), wxString::FromUTF8(item.text));
    else
      menu->Append(MatlWxId(item.id), wxString::FromUTF8(item.text));
  }
  return menu;
}

MatlFrame::MatlFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, wxWindowID id, const wxString& title,
                     const wxPoint& pos, const wxSize& size, long style)
    : wxDocMDIChildFrame(doc, view, parent, id, title, pos, size, style) {
  for (int command : kFrameCommands) {
    Bind(wxEVT_MENU, &MatlFrame::OnMenuCommand, this, MatlWxId(command));
    Bind(wxEVT_UPDATE_UI, &MatlFrame::OnUpdateCommand, this, MatlWxId(command));
  }
}

MatlFrame::~MatlFrame() = default;

// On failure the frame is left without a splitter, as if nothing had been built. splitter_ and
// treeView_ are set before the form is made because CreateFormIn reads both.
bool MatlFrame::BuildCalFrame(BaseMatlTreeView* treeView, wxClassInfo* formClass) {
  if (treeView == nullptr) return false;
  const wxSize client = GetClientSize();
  splitter_ = new PaneSplitter(this, wxID_ANY, 1, 2);
  // The tree column gets a third of the client width, so 900 pixels give 300.
  splitter_->SetColumnInfo(0, client.GetWidth() / 3, 0);
  treeView_ = treeView;
  wxTreeCtrl* tree = treeView->CreateTreeWindow(splitter_, PaneSplitter::IdFromRowCol(0, 0));
  MatlForm* form = tree ? CreateFormIn(formClass, wxSize(100, 100)) : nullptr;
  if (form == nullptr) {
    // Destroying the splitter also destroys its child windows, including a tree window already
    // created in it.
    splitter_->Destroy();
    splitter_ = nullptr;
    treeView_ = nullptr;
    return false;
  }
  splitter_->SetSize(client);
  splitter_->RecalcLayout();
  return true;
}

// Needs a class that wx can create at run time and that derives from MatlForm; otherwise the
// result is null. It does not set form_, which is left to SetForm.
MatlForm* MatlFrame::CreateFormIn(wxClassInfo* formClass, const wxSize& size) {
  if (formClass == nullptr || splitter_ == nullptr) return nullptr;
  wxObject* object = formClass->CreateObject();
  auto* form = dynamic_cast<MatlForm*>(object);
  if (form == nullptr) {
    delete object;
    return nullptr;
  }
  if (!form->CreateForm(splitter_, PaneSplitter::IdFromRowCol(0, 1), treeView_)) {
    // A window that already has a parent must go through Destroy so the parent forgets it. Without
    // one, nothing else owns the object and it is deleted directly.
    wxWindow* window = form->GetFormWindow();
    if (window && window->GetParent())
      window->Destroy();
    else
      delete object;
    return nullptr;
  }
  form->GetFormWindow()->SetSize(size);
  return form;
}

void MatlFrame::SetForm(wxClassInfo* formClass) {
  if (splitter_ == nullptr) return;
  wxWindow* pane = splitter_->GetPane(0, 1);
  // A form of exactly this class stays as it is and keeps its state. form_ may still be null here,
  // since BuildCalFrame does not record the form it creates.
  if (pane != nullptr && pane->GetClassInfo() == formClass) {
    if (form_ == nullptr) form_ = dynamic_cast<MatlForm*>(pane);
    return;
  }
  const wxSize size = splitter_->GetClientSize();
  // Cleared before the pane is destroyed, so that form_ does not point at a dying window. If
  // creation fails, it stays null.
  form_ = nullptr;
  if (pane != nullptr) pane->Destroy();
  MatlForm* form = CreateFormIn(formClass, size);
  splitter_->RecalcLayout();
  form_ = form;
}

MatlForm* MatlFrame::GetView(wxClassInfo* formClass) const {
  if (splitter_ == nullptr || splitter_->GetRowCount() < 1 || splitter_->GetColumnCount() < 2) return nullptr;
  wxWindow* pane = splitter_->GetPane(0, 1);
  // IsKindOf also accepts derived classes, unlike the exact match in SetForm.
  return pane && formClass && pane->IsKindOf(formClass) ? dynamic_cast<MatlForm*>(pane) : nullptr;
}

BaseMatlTreeView* MatlFrame::GetTreeView() const {
  return splitter_ != nullptr && splitter_->GetColumnCount() > 0 ? treeView_ : nullptr;
}

bool MatlFrame::IsCommandEnabled(int command) const {
  const BaseMatlTreeView* tree = GetTreeView();
  if (tree == nullptr) return false;
  wxTreeItemId parent;
  int pos = 0;
  const bool selected = tree->GetSelectedType(parent, pos);
  const bool onAnalyte = selected && parent.IsOk() && parent == tree->GetAnalytesItem();
  const material::BaseMaterial* matl = tree->GetMatl();
  switch (command) {
    case kIdCmdAbort: return tree->IsAnalysing();
    case kIdCmdEditPaste: return tree->CanPaste();
    case kIdCmdEditCopy: return tree->CanCopy();
    case kIdCmdEditCut:
    case kIdCmdEditDelete: return tree->CanDelete();
    case kIdCmdAddAnalyte:
    case kIdCmdAddKnown:
    case kIdCmdAddStandard: return tree->IsCalSelected();
    case kIdCmdPenetration: return matl != nullptr && matl->GetNAnalytes() > 0;
    case kIdCmdMoveUp: return onAnalyte && pos > 0;
    case kIdCmdMoveDown:
      // The count is unsigned, so it is tested for zero and cast before 1 is subtracted. With
      // three analytes, positions 0 and 1 can move down and 2 cannot.
      return onAnalyte && matl != nullptr && matl->GetNAnalytes() > 0 &&
             pos < static_cast<int>(matl->GetNAnalytes()) - 1;
    case kIdCmdRefresh: return true;
    default: return false;
  }
}

void MatlFrame::DoCommand(int command) {
  BaseMatlTreeView* tree = GetTreeView();
  if (tree == nullptr) return;
  wxTreeItemId parent;
  int pos = 0;
  // The move limits are tested again in this method, as the selection can change after the menu
  // state was last updated.
  const bool onAnalyte = tree->GetSelectedType(parent, pos) && parent.IsOk() && parent == tree->GetAnalytesItem();
  switch (command) {
    case kIdCmdAbort: tree->SetAbort(); break;
    case kIdCmdEditPaste: tree->Paste(); break;
    case kIdCmdEditCopy: tree->Copy(); break;
    case kIdCmdEditCut:
      // What could not be copied is not deleted.
      if (tree->Copy()) tree->Delete();
      break;
    case kIdCmdEditDelete: tree->Delete(); break;
    case kIdCmdAddAnalyte: tree->DoAddAnalyte(); break;
    case kIdCmdAddKnown: tree->AddKnown(); break;
    case kIdCmdAddStandard: tree->AddStandard(); break;
    case kIdCmdPenetration: tree->CalcPenetration(); break;
    case kIdCmdMoveUp:
      if (onAnalyte && pos > 0) tree->DoMoveAnalyte(pos, pos - 1);
      break;
    case kIdCmdMoveDown: {
      const material::BaseMaterial* matl = tree->GetMatl();
      if (onAnalyte && matl != nullptr && matl->GetNAnalytes() > 0 &&
          pos < static_cast<int>(matl->GetNAnalytes()) - 1)
        tree->DoMoveAnalyte(pos, pos + 1);
      break;
    }
    case kIdCmdRefresh: tree->Refresh(); break;
    default: break;
  }
}

void MatlFrame::OnMenuCommand(wxCommandEvent& event) { DoCommand(MatlCommandOf(event.GetId())); }

void MatlFrame::OnUpdateCommand(wxUpdateUIEvent& event) { event.Enable(IsCommandEnabled(MatlCommandOf(event.GetId()))); }

}  // namespace material::ui
