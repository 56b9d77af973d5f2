/*
 * Keeps a tree control, the current material and the form beside the tree in step. Each material
 * is a root item with three folders in fixed order: analytes, knowns, standards; rootItem_ and the
 * three folder items mark the one that is open, and most operations depend on them. An edit first
 * lets the form accept or refuse, then changes the material, then calls MatlChanged, and an added
 * or moved entry is finally selected by its name. OnUpdate brings changes back by refilling the
 * folders and then updating the form. Mouse and label events enter through the handlers bound in
 * OnCreateTree.
 */
#include "material/ui/materialtree.h"

#include <wx/artprov.h>
#include <wx/menu.h>

#include "material/calibration.h"
#include "material/materials.h"
#include "material/calcommands.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "material/ui/penetrationdlg.h"
#include "material/ui/treeresources.h"
#include "material/ui/wxclipboard.h"
#include "velrix/ui/velrixapp.h"

namespace material::ui {

namespace {

// Stops LoadMatlTree from running again from the notifications that filling
// the tree raises.
bool loadingTree = false;

// Null when the running application is of another class or there is none, so callers have to test
// the result.
velrix::VelrixApp* GetVelrixApp() { return dynamic_cast<velrix::VelrixApp*>(wxTheApp); }

// Material text is UTF-8; OnEndlabeledit converts the other way with utf8_string. FromUTF8 gives
// an empty string for invalid input.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

BaseMatlTreeView::BaseMatlTreeView() = default;
BaseMatlTreeView::~BaseMatlTreeView() {
  // The image lists go before the tree that shows them.
  if (tree_ != nullptr) tree_->SetImageList(nullptr);
}

void BaseMatlTreeView::OnCreateTree() {
  // Images: 0 blank, then material, analyte, known, standard, drop target.
  imageList_ = std::make_unique<wxImageList>(16, 16, true, 6);
  // The order matters, because the kImage constants are used as indexes into this list.
  const wxArtID art[] = {wxART_NORMAL_FILE, wxART_HARDDISK, wxART_EXECUTABLE_FILE,
                         wxART_LIST_VIEW,   wxART_REPORT_VIEW, wxART_GO_FORWARD};
  for (const wxArtID& id : art) imageList_->Add(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16)));
  // SetImageList does not pass ownership; the list stays with imageList_, which is why the
  // destructor detaches it.
  tree_->SetImageList(imageList_.get());

  // Vetoing keeps the old item selected when the form refuses to let go of its input.
  tree_->Bind(wxEVT_TREE_SEL_CHANGING, [this](wxTreeEvent& event) {
    if (!OnSelchanging(event.GetItem())) event.Veto();
  });
  tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
    if (!OnBeginlabeledit(event.GetItem())) event.Veto();
  });
  tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
    // Labels change only through OnEndlabeledit.
    event.Veto();
    OnEndlabeledit(event.GetItem(), event.GetLabel(), event.IsEditCancelled());
  });
  // wx treats a tree drag as refused unless the handler calls Allow.
  tree_->Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& event) {
    if (OnBegindrag(event.GetItem())) event.Allow();
  });
  tree_->Bind(wxEVT_TREE_END_DRAG, [this](wxTreeEvent& event) { OnEndDrag(event.GetItem()); });
  // wx reports the start and end of a tree drag but not the items passed on the way, so the target
  // is tracked from mouse motion. Skip lets the control go on with its own handling of the same
  // event.
  tree_->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    if (IsDragging()) {
      int flags = 0;
      const wxTreeItemId hit = tree_->HitTest(event.GetPosition(), flags);
      // The flag limits hits to an item's icon or label; blank space beside it does not count.
      if (hit.IsOk() && (flags & wxTREE_HITTEST_ONITEM)) OnDragOver(hit);
    }
    event.Skip();
  });
}

// --- folders ------------------------------------------------------------------

int BaseMatlTreeView::FolderIndex(const wxTreeItemId& item) const {
  // Gives 0 for analytes, 1 for knowns, 2 for standards and -1 for anything else. Only the folders
  // of the open material are recognised, so the result is -1 after ClearSelect.
  if (!item.IsOk() || !rootItem_.IsOk()) return -1;
  if (item == analytesItem_) return 0;
  if (item == knownsItem_) return 1;
  if (item == standardsItem_) return 2;
  return -1;
}

// Appends the folders empty. Their order must not change: ExpandMatlTree and LoadMatlTree identify
// them by position, not by text.
wxTreeItemId BaseMatlTreeView::PopulateTree(const wxTreeItemId& parent, const wxString& name) {
  const wxTreeItemId root = tree_->AppendItem(parent, name, kImageMaterial, kImageMaterial);
  tree_->AppendItem(root, LoadTreeString(kIdsAnalytesFolder), kImageAnalyte, kImageAnalyte);
  tree_->AppendItem(root, LoadTreeString(kIdsKnownsFolder), kImageKnown, kImageKnown);
  tree_->AppendItem(root, LoadTreeString(kIdsStandardsFolder), kImageStandard, kImageStandard);
  return root;
}

// Returns true only when a different, valid material has become the open one. For the material
// already open it merely expands the selected item, if asked to.
bool BaseMatlTreeView::ExpandMatlTree(const wxTreeItemId& root, bool expand) {
  if (root != rootItem_) {
    if (rootItem_.IsOk()) tree_->Collapse(rootItem_);
    ClearSelect();
    // An invalid root closes the current material: it has been collapsed and its items forgotten
    // by now.
    if (!root.IsOk()) return false;
    rootItem_ = root;
    wxTreeItemIdValue cookie;
    // Each folder is looked up only if the one before it exists, so a root with too few children
    // leaves the remaining folder items invalid.
    analytesItem_ = tree_->GetFirstChild(root, cookie);
    knownsItem_ = analytesItem_.IsOk() ? tree_->GetNextChild(root, cookie) : wxTreeItemId();
    standardsItem_ = knownsItem_.IsOk() ? tree_->GetNextChild(root, cookie) : wxTreeItemId();
    if (tree_->GetSelection() == root) tree_->Expand(root);
    return true;
  }
  if (expand) {
    const wxTreeItemId selected = tree_->GetSelection();
    if (selected.IsOk() && tree_->ItemHasChildren(selected)) tree_->Expand(selected);
  }
  return false;
}

// From here until ExpandMatlTree sets a new root, OnUpdate, deletion, label editing and context
// menus do nothing.
void BaseMatlTreeView::ClearSelect() {
  rootItem_ = analytesItem_ = standardsItem_ = knownsItem_ = wxTreeItemId();
}

bool BaseMatlTreeView::LoadMatlTree(const wxTreeItemId& root, const material::BaseMaterial& matl) {
  // The flag is shared by all trees, not kept per view. A nested call reports success without
  // touching any item.
  if (loadingTree) return true;
  loadingTree = true;
  wxTreeItemIdValue rootCookie;
  wxTreeItemId folder = tree_->GetFirstChild(root, rootCookie);
  // Existing items are given new text instead of being rebuilt, so they keep their selection and
  // expansion. With 5 items and 3 entries, three are relabelled and two deleted; with 3 items and
  // 5 entries, two are appended.
  for (int f = 0; f < 3 && folder.IsOk(); ++f, folder = tree_->GetNextChild(root, rootCookie)) {
    const unsigned n = f == 0 ? matl.GetNAnalytes() : f == 1 ? matl.GetNKnowns() : matl.GetNStandards();
    const int image = f == 0 ? kImageAnalyte : f == 1 ? kImageKnown : kImageStandard;
    wxTreeItemIdValue cookie;
    wxTreeItemId child = tree_->GetFirstChild(folder, cookie);
    for (unsigned i = 0; i < n; ++i) {
      const std::string& text = f == 0   ? matl.GetAnalyte(i).name
                                : f == 1 ? matl.GetKnown(i).stoichiometry
                                         : matl.GetStandard(i).name;
      wxTreeItemId item = child;
      if (item.IsOk()) {
        tree_->SetItemText(item, Wx(text));
        child = tree_->GetNextChild(folder, cookie);
      } else {
        item = tree_->AppendItem(folder, Wx(text), image, image);
      }
      // Runs for reused items as well as new ones, as a reused item may have shown a different
      // standard before.
      if (f == 2) AppendStandard(matl, i, item);
    }
    // Items left over after the last entry.
    std::vector<wxTreeItemId> extra;
    // The items are collected first because deleting one while walking the children would upset
    // the iteration.
    for (; child.IsOk(); child = tree_->GetNextChild(folder, cookie)) extra.push_back(child);
    for (const wxTreeItemId& item : extra) tree_->Delete(item);
  }
  loadingTree = false;
  return true;
}

wxTreeItemId BaseMatlTreeView::GetCurrentRootItem() {
  const material::BaseMaterial* matl = GetMatl();
  return matl ? FindItem(Wx(matl->name)) : wxTreeItemId();
}

void BaseMatlTreeView::OnUpdate(wxView*, wxObject* hint) {
  // With no open material the form is not updated either.
  if (!tree_ || !rootItem_.IsOk()) return;
  if (const material::BaseMaterial* matl = GetMatl()) LoadMatlTree(rootItem_, *matl);
  tree_->Refresh();
  // The form beside the tree reloads with every document update.
  if (MatlForm* form = GetForm()) form->OnFormUpdate(hint);
}

// Does nothing here. Edits call it after changing the material, with the new name when the
// material itself is renamed and with null otherwise. Code that selects an entry by name
// afterwards finds a new one only if the tree has been refilled during this call.
void BaseMatlTreeView::MatlChanged(const char*, MatlForm*) {}

// --- selection ---------------------------------------------------------------

bool BaseMatlTreeView::EndSelect(const wxTreeItemId&) {
  // Without a form nothing can object. With one, a false result from UpdateData blocks the
  // selection change or the addition that asked.
  MatlForm* form = GetForm();
  return form == nullptr || form->UpdateData(true);
}

bool BaseMatlTreeView::OnSelchanging(const wxTreeItemId& newItem) { return EndSelect(newItem); }

wxTreeItemId BaseMatlTreeView::GetMaterialItem(const wxTreeItemId& item) const { return FindItemRoot(item); }

// With no selection, parent and pos are left as they were. Once an item is selected parent is
// written, even if finding its position then fails.
bool BaseMatlTreeView::GetSelectedType(wxTreeItemId& parent, int& pos) const {
  if (!tree_) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  if (!selected.IsOk()) return false;
  parent = tree_->GetItemParent(selected);
  return GetCountPos(selected, pos);
}

void BaseMatlTreeView::RemoveItem(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return;
  // A neighbour is selected before the item goes, so the choice is not left to the control. In A,
  // B, C, deleting B selects C and deleting C selects B; deleting a lone A selects its folder.
  wxTreeItemId next = tree_->GetNextSibling(item);
  if (!next.IsOk()) next = tree_->GetPrevSibling(item);
  if (!next.IsOk()) next = tree_->GetItemParent(item);
  // The tree's top item is not a material, so it is not selected.
  if (next.IsOk() && next != tree_->GetRootItem()) tree_->SelectItem(next);
  tree_->Delete(item);
}

void BaseMatlTreeView::Select(const wxString& text, const wxTreeItemId& parent) {
  const wxTreeItemId item = FindSubItem(parent, text);
  if (item.IsOk()) tree_->SelectItem(item);
}

// --- label editing -------------------------------------------------------------

bool BaseMatlTreeView::OnBeginlabeledit(const wxTreeItemId& item) {
  // The open material and the direct children of its analytes and standards folders can be
  // renamed. Folders, knowns and items below a standard cannot.
  if (!rootItem_.IsOk() || !item.IsOk()) return false;
  if (item == rootItem_) return true;
  const wxTreeItemId parent = tree_->GetItemParent(item);
  return parent.IsOk() && (parent == analytesItem_ || parent == standardsItem_);
}

void BaseMatlTreeView::OnEndlabeledit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr || cancelled || text.empty() || !item.IsOk()) return;
  // The event was vetoed, so the control still shows the old label. That label is the key for
  // finding the entry in the material, so labels and names have to match.
  const wxString old = tree_->GetItemText(item);
  if (text == old) return;
  const std::string newName = text.utf8_string();
  const std::string oldName = old.utf8_string();
  if (item == rootItem_) {
    tree_->SetItemText(item, text);
    // The material's own name is not written here; the new one is only passed on to MatlChanged.
    MatlChanged(newName.c_str(), nullptr);
    return;
  }
  const wxTreeItemId parent = tree_->GetItemParent(item);
  if (parent == analytesItem_) {
    const int index = matl->GetAnalyteNum(oldName);
    // Names must stay unique, since entries are looked up by them. Renaming "Fe" to "Ni" while
    // "Ni" exists leaves both the label and the material unchanged.
    if (matl->GetAnalyteNum(newName) >= 0 || index < 0) return;
    matl->GetAnalyte(static_cast<unsigned>(index)).name = newName;
    // The difference analyte is kept by name: it follows the rename.
    if (matl->differenceAnalyte == oldName) matl->differenceAnalyte = newName;
    // Calibration materials also refer to their thickness analyte by name, and that reference
    // would dangle after the rename.
    if (auto* cal = dynamic_cast<material::BaseMaterialCal*>(matl); cal && cal->thicknessAnalyte == oldName)
      cal->thicknessAnalyte = newName;
    tree_->SetItemText(item, text);
    MatlChanged(nullptr, nullptr);
  } else if (parent == standardsItem_) {
    const int index = matl->GetStandardNum(oldName);
    if (matl->GetStandardNum(newName) >= 0 || index < 0) return;
    matl->GetStandard(static_cast<unsigned>(index)).name = newName;
    tree_->SetItemText(item, text);
    MatlChanged(nullptr, nullptr);
  }
}

// --- adding, moving, deleting -------------------------------------------------------

int BaseMatlTreeView::AddAnalyte() {
  material::BaseMaterial* matl = GetMatl();
  return matl ? matl->AddAnalyte() : -1;
}

// Makes the change alone, with no range check and no notification. DoMoveAnalyte tests both
// indexes before they are cast to unsigned.
void BaseMatlTreeView::MoveAnalyte(int from, int to) {
  if (material::BaseMaterial* matl = GetMatl())
    matl->MoveAnalyte(static_cast<unsigned>(from), static_cast<unsigned>(to));
}

// Delete has already compared the index with the analyte count.
void BaseMatlTreeView::RemoveAnalyte(int index) {
  if (material::BaseMaterial* matl = GetMatl()) matl->RemoveAnalyte(static_cast<unsigned>(index));
}

void BaseMatlTreeView::DoAddAnalyte() {
  material::BaseMaterial* matl = GetMatl();
  // The form gets to store or refuse its pending input before the list changes under it.
  if (matl == nullptr || !EndSelect(tree_->GetSelection())) return;
  const int index = AddAnalyte();
  if (index < 0) return;
  // Copied rather than referenced, because MatlChanged may lead to changes in the analyte list
  // before the name is used.
  const std::string name = matl->GetAnalyte(static_cast<unsigned>(index)).name;
  MatlChanged(nullptr, nullptr);
  Select(Wx(name), analytesItem_);
}

void BaseMatlTreeView::AddKnown() {
  material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr || !EndSelect(tree_->GetSelection())) return;
  material::KnownConstituent known;
  matl->InitKnown(known);
  // Inserting at the current count appends the entry at the end.
  matl->InsertKnown(matl->GetNKnowns(), known);
  MatlChanged(nullptr, nullptr);
  Select(Wx(known.stoichiometry), knownsItem_);
}

void BaseMatlTreeView::AddStandard() {
  material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr || !EndSelect(tree_->GetSelection())) return;
  const int index = matl->AddStandard();
  // A negative index means no standard was added, so there is nothing to announce or select.
  if (index < 0) return;
  const std::string name = matl->GetStandard(static_cast<unsigned>(index)).name;
  MatlChanged(nullptr, nullptr);
  Select(Wx(name), standardsItem_);
}

void BaseMatlTreeView::DoMoveAnalyte(int from, int to) {
  material::BaseMaterial* matl = GetMatl();
  // Negative values are ruled out before the casts, which would turn -1 into a huge index. With
  // three analytes, 0 to 2 are accepted.
  if (matl == nullptr || from < 0 || to < 0 || static_cast<unsigned>(from) >= matl->GetNAnalytes() ||
      static_cast<unsigned>(to) >= matl->GetNAnalytes())
    return;
  // Read before the move, after which the index from refers to another analyte.
  const std::string name = matl->GetAnalyte(static_cast<unsigned>(from)).name;
  MoveAnalyte(from, to);
  MatlChanged(nullptr, nullptr);
  Select(Wx(name), analytesItem_);
}

bool BaseMatlTreeView::CanDelete() const {
  if (!tree_ || !rootItem_.IsOk()) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  // Only direct children of the three folders qualify, so neither the material nor a folder can be
  // deleted this way.
  return selected.IsOk() && FolderIndex(tree_->GetItemParent(selected)) >= 0;
}

void BaseMatlTreeView::Delete() {
  material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr || !CanDelete()) return;
  MatlForm* form = GetForm();
  // The form can stop the deletion before the tree or the material has changed.
  if (form != nullptr && !form->UpdateData(false)) return;
  const wxTreeItemId selected = tree_->GetSelection();
  // Folder and position must be read before RemoveItem, which moves the selection and destroys the
  // item they are derived from.
  const int folder = FolderIndex(tree_->GetItemParent(selected));
  int pos = 0;
  GetCountPos(selected, pos);
  RemoveItem(selected);
  const unsigned index = static_cast<unsigned>(pos);
  // The position comes from the tree, so it is compared with the material's own count before it is
  // used as an index.
  if (folder == 0 && index < matl->GetNAnalytes()) {
    RemoveAnalyte(pos);
  } else if (folder == 1 && index < matl->GetNKnowns()) {
    matl->RemoveKnown(index);
  } else if (folder == 2 && index < matl->GetNStandards()) {
    matl->RemoveStandard(index);
  } else {
    return;
  }
  MatlChanged(nullptr, nullptr);
}

void BaseMatlTreeView::Refresh() {
  MatlForm* form = GetForm();
  if (form != nullptr && !form->UpdateData(false)) return;
  const material::BaseMaterial* matl = GetMatl();
  // The name is kept across BuildTree because item ids from before the rebuild cannot be used to
  // find the material again.
  const wxString name = matl ? Wx(matl->name) : wxString();
  BuildTree();
  ClearSelect();
  const wxTreeItemId item = matl ? FindItem(name) : wxTreeItemId();
  if (item.IsOk()) tree_->SelectItem(item);
}

// --- clipboard ------------------------------------------------------------------

bool BaseMatlTreeView::Copy() {
  // Returns true only when the data was written. Cut relies on this and deletes nothing after a
  // failed copy.
  const material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr || !tree_) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  if (!selected.IsOk()) return false;

  std::unique_ptr<WxClipboard> system;
  material::Clipboard* clipboard = clipboard_;
  // A clipboard set in clipboard_ takes the place of the system one. The local object is declared
  // outside this block so that it lives until the copy is finished.
  if (clipboard == nullptr) {
    system = std::make_unique<WxClipboard>();
    if (!system->IsOpened()) return false;
    system->Empty();
    clipboard = system.get();
  } else if (auto* memory = dynamic_cast<material::MemoryClipboard*>(clipboard)) {
    // Emptied like the system clipboard, so that older data does not remain beside the new.
    memory->Empty();
  }

  int pos = 0;
  GetCountPos(selected, pos);
  const unsigned index = static_cast<unsigned>(pos);
  switch (FolderIndex(tree_->GetItemParent(selected))) {
    case 0: return index < matl->GetNAnalytes() && matl->GetAnalyte(index).CopyBin(*clipboard);
    case 1: return index < matl->GetNKnowns() && matl->GetKnown(index).CopyBin(*clipboard);
    // A standard is written together with its material, unlike an analyte or a known.
    case 2: return index < matl->GetNStandards() && matl->GetStandard(index).CopyBin(*matl, *clipboard);
    // Any other selection, a folder included, copies the whole material. Both formats are
    // attempted before the results are combined, so text is still tried when the binary copy
    // fails.
    default: {
      const bool bin = matl->CopyBin(*clipboard);
      const bool text = matl->CopyText(*clipboard);
      return bin && text;
    }
  }
}

void BaseMatlTreeView::Paste() {
  // Pasting belongs to the application; under any other application class this does nothing and
  // CanPaste returns false.
  if (velrix::VelrixApp* app = GetVelrixApp()) app->Paste1();
}

bool BaseMatlTreeView::CanPaste() const {
  const velrix::VelrixApp* app = GetVelrixApp();
  return app != nullptr && app->CanPaste();
}

// --- context menus ------------------------------------------------------------------

std::unique_ptr<wxMenu> BaseMatlTreeView::LoadContextMenu(const wxTreeItemId& item) {
  // The menu depends on where the item sits: the open material, one of its folders, or a direct
  // child of a folder. Other items, such as those of a closed material, get none.
  if (!tree_ || !item.IsOk() || !rootItem_.IsOk()) return nullptr;
  int menuId = 0;
  if (item == rootItem_) {
    menuId = kIdrMaterialContext;
  } else if (const int folder = FolderIndex(item); folder >= 0) {
    menuId = folder == 0 ? kIdrAnalytesFolderContext : folder == 1 ? kIdrKnownsFolderContext : kIdrStandardsFolderContext;
  } else if (const int parent = FolderIndex(tree_->GetItemParent(item)); parent >= 0) {
    menuId = parent == 0 ? kIdrAnalyteContext : parent == 1 ? kIdrKnownContext : kIdrStandardContext;
  } else {
    return nullptr;
  }
  const platform::MenuItemData* bar = GetTreeResources().FindMenu(menuId);
  if (bar == nullptr || bar->children.empty()) return nullptr;
  // The resource is a menu bar whose first entry holds the actual popup. BuildMatlMenu returns a
  // raw pointer, which is taken over here.
  return std::unique_ptr<wxMenu>(BuildMatlMenu(bar->children.front()));
}

// --- drag and drop --------------------------------------------------------------------

bool BaseMatlTreeView::CanBeginDrag(const wxTreeItemId& item) const {
  // Only analytes of the open material can be dragged.
  return item.IsOk() && analytesItem_.IsOk() && tree_->GetItemParent(item) == analytesItem_;
}

// The image is written only when the target is accepted.
bool BaseMatlTreeView::CanDragMove(const wxTreeItemId& target, int& image) const {
  if (!rootItem_.IsOk() || !target.IsOk() || tree_->GetItemParent(target) != analytesItem_) return false;
  image = kImageDropTarget;
  return true;
}

bool BaseMatlTreeView::DoDragMove(const wxTreeItemId& target, int from, int to) {
  if (!target.IsOk() || tree_->GetItemParent(target) != analytesItem_) return false;
  DoMoveAnalyte(from, to);
  return true;
}

bool BaseMatlTreeView::OnBegindrag(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return false;
  // The dragged item becomes the selection first, which gives the form its usual chance to store
  // its input.
  if (tree_->GetSelection() != item) tree_->SelectItem(item);
  if (!CanBeginDrag(item)) return false;
  dragItem_ = item;
  // This one image serves to restore every target passed later, because targets are analytes too
  // and share the same icon.
  dragItemImage_ = tree_->GetItemImage(item);
  // The highlight starts on the dragged item itself, so releasing it there counts as a drop on its
  // own place and moves nothing.
  dropHighlight_ = item;
  tree_->SetItemDropHighlight(item, true);
  return true;
}

void BaseMatlTreeView::OnDragOver(const wxTreeItemId& target) {
  if (!IsDragging() || !target.IsOk() || target == dropHighlight_) return;
  int image = -1;
  // A refused target leaves the last accepted one highlighted.
  if (!CanDragMove(target, image)) return;
  if (dropHighlight_.IsOk()) {
    tree_->SetItemDropHighlight(dropHighlight_, false);
    // Both the normal and the selected image are put back, as either may be showing.
    tree_->SetItemImage(dropHighlight_, dragItemImage_);
    tree_->SetItemImage(dropHighlight_, dragItemImage_, wxTreeItemIcon_Selected);
  }
  tree_->SetItemImage(target, image);
  tree_->SetItemDropHighlight(target, true);
  dropHighlight_ = target;
}

void BaseMatlTreeView::OnEndDrag(const wxTreeItemId& droppedOn) {
  if (!IsDragging()) return;
  // Only a drop on the highlighted (accepted) target counts.
  const wxTreeItemId target = droppedOn.IsOk() && droppedOn == dropHighlight_ ? droppedOn : wxTreeItemId();
  if (dropHighlight_.IsOk()) {
    tree_->SetItemDropHighlight(dropHighlight_, false);
    tree_->SetItemImage(dropHighlight_, dragItemImage_);
    tree_->SetItemImage(dropHighlight_, dragItemImage_, wxTreeItemIcon_Selected);
  }
  const wxTreeItemId dragged = dragItem_;
  // The drag state is cleared before anything is selected or moved, since both can lead to further
  // events and a refill of the tree.
  dragItem_ = dropHighlight_ = wxTreeItemId();
  if (target.IsOk()) tree_->SelectItem(target);
  int from = 0;
  int to = 0;
  // Positions are read before the move. Dropping the first analyte on the third gives from 0 and
  // to 2.
  if (target.IsOk() && target != dragged && GetCountPos(dragged, from) && GetCountPos(target, to))
    DoDragMove(target, from, to);
}

// --- the rest ----------------------------------------------------------------------

void BaseMatlTreeView::PrintContents(wxDC&, wxRect&, const wxFont&, const wxFont&) {}

namespace {

// The material printout of a tree; the tree's own PrintContents draws
// after the material on every page (the body it gets is the page's).
class TreePrintout : public MaterialPrintout {
public:
  TreePrintout(BaseMatlTreeView& tree, const material::BaseMaterial& matl, const wxString& title,
               void (*extra)(BaseMatlTreeView&, wxDC&, wxRect&, const wxFont&, const wxFont&))
      : MaterialPrintout(matl, title), tree_(tree), extra_(extra) {}

protected:
  void PrintContents(Page& page) override {
    // The material is drawn first; the addition then works on the same page and body rectangle,
    // starting from what the base has left of it.
    MaterialPrintout::PrintContents(page);
    if (page.dc != nullptr && page.page > 0) extra_(tree_, *page.dc, page.body, page.bold, page.normal);
  }

private:
  // Held by reference, so the tree view must outlive the printout.
  BaseMatlTreeView& tree_;
  void (*extra_)(BaseMatlTreeView&, wxDC&, wxRect&, const wxFont&, const wxFont&);
};

}  // namespace

wxPrintout* BaseMatlTreeView::OnCreatePrintout() {
  // A form with a page of its own (a calibration plot) prints that page.
  if (MatlForm* form = GetForm())
    if (wxPrintout* own = form->CreateFormPrintout()) return own;
  // Without a material there is nothing to print and the result is null; otherwise the caller owns
  // the new printout.
  const material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr) return nullptr;
  // Written inside a member function, so it may call PrintContents whatever its access level. It
  // captures nothing, which allows it to convert to the plain function pointer TreePrintout takes.
  auto extra = [](BaseMatlTreeView& tree, wxDC& dc, wxRect& body, const wxFont& bold, const wxFont& normal) {
    tree.PrintContents(dc, body, bold, normal);
  };
  auto* printout = new TreePrintout(*this, *matl, Wx(matl->name), extra);
  return printout;
}

void BaseMatlTreeView::CalcPenetration() {
  const material::BaseMaterial* matl = GetMatl();
  if (matl == nullptr) return;
  // Outside the suite's application the settings last for the session.
  static velrix::LastUseSettings sessionSettings;
  velrix::VelrixApp* app = GetVelrixApp();
  // The settings are passed by reference in both cases, either the application's or the static
  // ones shared by all trees.
  DeterminePenetration(GetTitleFrame(), *matl, app ? app->LastUse() : sessionSettings);
}

velrix::BaseThreadedCommand* BaseMatlTreeView::CreateThread(const AnalysisQueueItem& item) {
  MatlForm* form = GetForm();
  if (form == nullptr) return nullptr;
  // The calibration views implement the command interfaces on the form or
  // on its window.
  auto* alpha = dynamic_cast<material::AlphaCalibrationView*>(form);
  // The form object is tried first and its window second; the same order applies to the other
  // interface.
  if (alpha == nullptr) alpha = dynamic_cast<material::AlphaCalibrationView*>(form->GetFormWindow());
  auto* tpoly = dynamic_cast<material::TPolyCalibrationView*>(form);
  if (tpoly == nullptr) tpoly = dynamic_cast<material::TPolyCalibrationView*>(form->GetFormWindow());
  // The module's own views sit inside their form panes.
  if (auto* pane = dynamic_cast<FormPane*>(form)) {
    if (alpha == nullptr) alpha = dynamic_cast<material::AlphaCalibrationView*>(pane->GetView());
    if (tpoly == nullptr) tpoly = dynamic_cast<material::TPolyCalibrationView*>(pane->GetView());
  }
  // Either view pointer may still be null at this point. release hands the command to the caller,
  // who has to delete it.
  return material::CreateCalibrationCommand(item.type, item.itemName, alpha, tpoly).release();
}

}  // namespace material::ui
