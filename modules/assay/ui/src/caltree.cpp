/*
 * Runs the tree window of a calibration document: it builds and tags the items, turns the
 * selection into records and forms, and carries out clipboard, delete, marking, fitting, checking
 * and printing commands. A tag gives an item's kind and position, while templates and spectra are
 * looked up by label in the document's calibration. Selecting an item reads its calibration if
 * needed, loads its branch, then picks the form. Edits change the document's record and go out
 * through MatlChanged, so positions, labels and records must stay in step. Fit commands work
 * through an adapter that finds its records by name.
 */
#include "assayui/caltree.h"

#include <wx/artprov.h>
#include <wx/datetime.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "kolmmfc/modutil.h"
#include "assay/calstore.h"
#include "assay/storenames.h"
#include "assayui/assayresources.h"
#include "assayui/caldocs.h"
#include "assayui/calframes.h"
#include "assayui/formfactory.h"
#include "assayui/fpanalyteview.h"
#include "assayui/markedlines.h"
#include "harvest/acqkeys.h"
#include "kolmmfc/ui/panelframe.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "material/ui/wxclipboard.h"
#include "material/reduction.h"
#include "velrix/detector.h"
#include "velrix/helpers.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"

namespace assayui {

wxIMPLEMENT_DYNAMIC_CLASS(CalTreeView, wxView);

namespace {

using material::ui::AnalysisQueueItem;
using material::ui::MatlForm;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

constexpr int kMinTreeWidth = 260;

// Keeps LoadMatlTree from running again from the notifications that filling
// the tree raises.
bool loadingCalTree = false;

// A function-local static, so it exists at first use whatever the order of static initialisation.
// While it is empty, Ask shows a real message box.
CalTreeView::MessageAsker& Asker() {
  static CalTreeView::MessageAsker asker;
  return asker;
}

// Counts from 0, so n = 2 gives the third child. A bad parent or too few children gives an invalid
// item, which callers such as Tag ignore.
wxTreeItemId NthChild(const wxTreeCtrl& tree, const wxTreeItemId& parent, int n) {
  if (!parent.IsOk()) return {};
  wxTreeItemIdValue cookie;
  wxTreeItemId child = tree.GetFirstChild(parent, cookie);
  while (n-- > 0 && child.IsOk()) child = tree.GetNextChild(parent, cookie);
  return child;
}


// True for a template and for its three parts, which stand one level below it. Code that needs the
// template's name must therefore step up to the parent for the parts.
bool IsTemplateKind(ItemKind kind) {
  return kind == ItemKind::Template || kind == ItemKind::Source || kind == ItemKind::Optics ||
         kind == ItemKind::Detector;
}

}  // namespace

// The intensity commands reach the calibration (or the sample) through
// this adapter, which finds the records again by name when they complete.
class CalTreeView::IntensityAdapter : public assay::IntensityDocument {
public:
  // Stores names by value, not record pointers: the lists of standards and samples may change
  // while a command runs, and a pointer into them could then be stale. The view is held by
  // reference and has to outlive the adapter.
  IntensityAdapter(CalTreeView& view, std::string owner, std::string calName, bool sample)
      : view_(view), owner_(std::move(owner)), calName_(std::move(calName)), sample_(sample) {}

  // A sample carries its own calibration, found through the QntDoc by owner name; otherwise the
  // view's current calibration is meant. Null tells the caller that the target is no longer there.
  assay::MaterialCal* FindCalibration() override {
    if (sample_) {
      auto* doc = dynamic_cast<QntDoc*>(view_.GetDocument());
      assay::QntSampleStruct* s = doc ? doc->samples.Find(owner_) : nullptr;
      return s ? &s->cal : nullptr;
    }
    assay::MaterialCal* cal = view_.GetCalMatl();
    // Another calibration shown meanwhile receives nothing.
    return cal && cal->name == calName_ ? cal : nullptr;
  }
  assay::StandardCal* FindStandard() override {
    if (sample_) {
      auto* doc = dynamic_cast<QntDoc*>(view_.GetDocument());
      assay::QntSampleStruct* s = doc ? doc->samples.Find(owner_) : nullptr;
      return s ? &s->data : nullptr;
    }
    // The position is looked up anew from the standard's name, so adding or removing other
    // standards in the meantime does no harm. A standard renamed or deleted since then gives null.
    assay::MaterialCal* cal = FindCalibration();
    const int n = cal ? cal->GetStandardNum(owner_) : -1;
    return n >= 0 ? &cal->GetCalStandard(static_cast<unsigned>(n)) : nullptr;
  }
  void UpdateAllViews(long hint, int key) override {
    if (wxDocument* doc = view_.GetDocument()) {
      ViewHint object(hint, nullptr);
      (void)key;
      doc->UpdateAllViews(nullptr, &object);
    }
  }
  // A sample's result marks the sample as changed in its QntDoc; a result for a standard takes the
  // view's usual MatlChanged path.
  void MatlChanged() override {
    if (auto* doc = dynamic_cast<QntDoc*>(view_.GetDocument()); doc && sample_)
      doc->SampleChanged(nullptr, nullptr);
    else
      view_.MatlChanged(nullptr, nullptr);
  }

private:
  CalTreeView& view_;
  std::string owner_, calName_;
  bool sample_;
};

// --- messages -----------------------------------------------------------------------

void CalTreeView::SetMessageAsker(MessageAsker asker) { Asker() = std::move(asker); }

// Three places may take a message, in this order: a waiting client request, the installed asker,
// then a message box. A request can take only a plain message, since yes/no and cancel questions
// need a choice; it counts as answered with wxOK.
int CalTreeView::Ask(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  // A message serving another program's request is its answer.
  if (!(style & (wxYES_NO | wxCANCEL)) && ClientRequest::Answer(text.utf8_string())) return wxOK;
  if (Asker()) return Asker()(text, caption, style);
  return wxMessageBox(text, caption, style, parent);
}

void CalTreeView::ShowMessage(const wxString& text, const wxString& caption) {
  Ask(text, caption, wxOK, tree_ ? wxGetTopLevelParent(tree_) : nullptr);
}

// --- creation -----------------------------------------------------------------------

CalTreeView::CalTreeView() = default;
CalTreeView::~CalTreeView() = default;

bool CalTreeView::OnCreate(wxDocument* doc, long flags) {
  if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
  return BuildFrame();
}

bool CalTreeView::BuildFrame() {
  auto* frame = dynamic_cast<material::ui::MatlFrame*>(GetFrame());
  // The frame must be a MatlFrame and must build its panes before the splitter can be used. Any
  // failure makes OnCreate fail too.
  if (frame == nullptr || !frame->BuildCalFrame(this, EmptyFormClass())) return false;
  // The frame is still at its first, small size here: the tree takes a
  // third of the main window's width.
  if (PaneSplitter* splitter = frame->GetSplitter()) {
    wxWindow* top = frame->GetParent() ? frame->GetParent() : frame;
    // A third of the client width, but no less than kMinTreeWidth: 1200 pixels give 400, while 600
    // would give 200 and so become 260.
    splitter->SetColumnInfo(0, std::max(top->GetClientSize().GetWidth() / 3, kMinTreeWidth), 0);
    splitter->RecalcLayout();
  }
  frame->SetForm(EmptyFormClass());
  return true;
}

void CalTreeView::OnCreateTree() {
  // The base class creates tree_, which the lines below use, so it has to run first.
  BaseMatlTreeView::OnCreateTree();
  if (wxImageList* images = tree_->GetImageList()) {
    // Add appends, so the order of this list fixes the image numbers that follow the base class's
    // own images. The kImage constants passed to AppendItem are such numbers: insert or reorder an
    // entry here and the constants must follow.
    const wxArtID art[] = {wxART_EXECUTABLE_FILE, wxART_NEW,        wxART_TIP,    wxART_FIND,
                           wxART_HARDDISK,        wxART_FILE_OPEN, wxART_FOLDER};
    for (const wxArtID& id : art) images->Add(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16)));
  }
  // Runs before the material tree's handler, which it replaces.
  tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
    // The veto stops the control from applying the typed text by itself; HandleEndLabelEdit
    // decides what becomes of it. The event is not skipped, so the handler bound earlier does not
    // see it.
    event.Veto();
    HandleEndLabelEdit(event.GetItem(), event.GetLabel(), event.IsEditCancelled());
  });
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) { OnSelchanged(event.GetItem()); });
  tree_->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& event) {
    OnItemExpanding(event.GetItem());
    // Skipping lets other handlers see the expansion as well; the selection handler above does not
    // skip.
    event.Skip();
  });
}

// --- the document ---------------------------------------------------------------------

assay::MaterialCal* CalTreeView::GetCalMatl() const {
  // Null when the document is not a CalDoc, which callers must expect. The pointer leads into the
  // document itself, so changes made through it are changes to the document.
  auto* doc = dynamic_cast<CalDoc*>(GetDocument());
  return doc ? &doc->cal : nullptr;
}

bool CalTreeView::IsCalsWindow() const { return dynamic_cast<CalsDoc*>(GetDocument()) != nullptr; }

bool CalTreeView::ReadMaterial(const char* name) {
  auto* doc = dynamic_cast<CalDoc*>(GetDocument());
  return doc != nullptr && doc->ReadMaterial(name, doc->cal);
}

// Names must be unique only in the window over the stored calibrations; elsewhere any name passes.
// HandleEndLabelEdit and the forms' host both ask here, so tree and forms apply one rule.
bool CalTreeView::CanUseMaterialName(const char* name) const {
  if (!IsCalsWindow()) return true;
  const assay::MaterialCal* cal = GetCalMatl();
  // The shown calibration may keep its own name (in another case too).
  if (cal && name && assay::FindStoreName({cal->name}, name) == 0) return true;
  return !assay::CalNameUsed(name);
}

void CalTreeView::HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  // The name is checked only for a finished edit of the current root whose text really changed. A
  // name in use is reported and the edit dropped, leaving the old label. Everything else,
  // cancelled edits included, goes on to OnEndlabeledit.
  if (!cancelled && item.IsOk() && item == rootItem_ && text != tree_->GetItemText(item) &&
      !CanUseMaterialName(Utf8(text).c_str())) {
    wxString message;
    message.Printf(AssayUiString(kIdsCalNameUsed), text);
    Ask(message, tree_->GetItemText(item), wxOK | wxICON_ERROR, wxGetTopLevelParent(tree_));
    return;
  }
  OnEndlabeledit(item, text, cancelled);
}

void CalTreeView::MatlChanged(const char* newName, MatlForm* sender) {
  // A CalDoc handles the change and a possible new name itself; a document of another type is
  // merely marked as modified.
  if (auto* doc = dynamic_cast<CalDoc*>(GetDocument())) {
    (void)sender;
    doc->MatlChanged(newName, nullptr);
  } else if (wxDocument* other = GetDocument()) {
    other->Modify(true);
  }
}

// Sends a hint to the views without itself marking the document as changed. MatlChanged is the
// call for a change that has to be recorded. The hint lives on the stack and ends with the call.
void CalTreeView::NotifyViews(long hint) {
  if (wxDocument* doc = GetDocument()) {
    ViewHint object(hint, nullptr);
    doc->UpdateAllViews(nullptr, &object);
  }
}

void CalTreeView::OnUpdate(wxView* sender, wxObject* hint) {
  if (!tree_) return;
  // A rename of the current calibration relabels its root first.
  if (rootItem_.IsOk())
    if (const assay::MaterialCal* cal = GetCalMatl()) {
      if (tree_->GetItemText(rootItem_) != Wx(cal->name)) tree_->SetItemText(rootItem_, Wx(cal->name));
    }
  BaseMatlTreeView::OnUpdate(sender, hint);
}

// --- items ------------------------------------------------------------------------------

void CalTreeView::Tag(const wxTreeItemId& item, ItemKind kind, int index) {
  // Changes the tag in place if the item has one, otherwise attaches a new one, which the tree
  // control then owns. Repeated tagging is therefore harmless, and LoadMatlTree relies on that
  // when it renumbers items.
  if (!item.IsOk()) return;
  if (auto* data = dynamic_cast<CalItemData*>(tree_->GetItemData(item))) {
    data->kind = kind;
    data->index = index;
  } else {
    tree_->SetItemData(item, new CalItemData(kind, index));
  }
}

ItemKind CalTreeView::KindOf(const wxTreeCtrl& tree, const wxTreeItemId& item) {
  // An invalid or untagged item counts as None, and IndexOf gives -1 for it, so callers need no
  // test of their own before asking.
  if (!item.IsOk()) return ItemKind::None;
  auto* data = dynamic_cast<CalItemData*>(tree.GetItemData(item));
  return data ? data->kind : ItemKind::None;
}

int CalTreeView::IndexOf(const wxTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return -1;
  auto* data = dynamic_cast<CalItemData*>(tree.GetItemData(item));
  return data ? data->index : -1;
}

ItemKind CalTreeView::SelectedKind() const {
  return tree_ ? KindOf(*tree_, tree_->GetSelection()) : ItemKind::None;
}

bool CalTreeView::IsInCurrentCal(const wxTreeItemId& item) const {
  // Other calibrations may have expanded branches too. Their tags look the same, so a position may
  // be applied to the current records only after this test has passed.
  return item.IsOk() && rootItem_.IsOk() && GetMaterialItem(item) == rootItem_;
}

wxTreeItemId CalTreeView::PopulateCalTree(const wxTreeItemId& parent, const wxString& name) {
  // The base class supplies the first three folders, and the two appended here become children 3
  // and 4. LoadMatlTree and ExpandCalTree find the folders by these numbers, so the order must not
  // change.
  const wxTreeItemId root = PopulateTree(parent, name);
  Tag(root, ItemKind::CalRoot, -1);
  Tag(NthChild(*tree_, root, 0), ItemKind::AnalytesFolder, -1);
  Tag(NthChild(*tree_, root, 1), ItemKind::KnownsFolder, -1);
  Tag(NthChild(*tree_, root, 2), ItemKind::StandardsFolder, -1);
  Tag(tree_->AppendItem(root, AssayUiString(kIdsTemplatesItem), kImageTemplates, kImageTemplates),
      ItemKind::TemplatesFolder, -1);
  Tag(tree_->AppendItem(root, AssayUiString(kIdsReductionItem), kImageReduction, kImageReduction),
      ItemKind::ReductionFolder, -1);
  return root;
}

void CalTreeView::BuildTree() {
  auto* doc = dynamic_cast<CalDoc*>(GetDocument());
  if (!tree_ || doc == nullptr) return;
  std::vector<std::string> names;
  doc->GetCalList1(names);
  // The old branch is collapsed and the remembered items are cleared before the children are
  // deleted, so that no member still refers to a deleted item.
  if (rootItem_.IsOk()) tree_->Collapse(rootItem_);
  ClearSelect();
  // The form shown may edit an item about to go.
  material::ui::MatlFrame* frame = GetMatlFrame();
  if (frame) frame->SetForm(EmptyFormClass());
  tree_->DeleteChildren(tree_->GetRootItem());
  // Each listed calibration gets its root and folders, but only the document's own is filled now.
  // The others are filled by OnItemExpanding or OnSelchanged, which spares reading them all at the
  // start.
  for (const std::string& name : names) {
    const wxTreeItemId root = PopulateCalTree(tree_->GetRootItem(), Wx(name));
    if (name == doc->cal.name) LoadMatlTree(root, doc->cal);
  }
  if (names.empty() && frame)
    if (MatlForm* form = frame->GetForm()) form->UpdateData(false);
}

bool CalTreeView::LoadMatlTree(const wxTreeItemId& root, const material::BaseMaterial& matl) {
  // A call that arrives while the tree is being filled returns true at once and does nothing. The
  // flag is global to all trees of this class and is cleared at the end of the function.
  if (loadingCalTree || !tree_ || !root.IsOk()) return true;
  loadingCalTree = true;
  BaseMatlTreeView::LoadMatlTree(root, matl);
  const int folderKinds[] = {static_cast<int>(ItemKind::Analyte), static_cast<int>(ItemKind::Known)};
  // Child 0 holds the analytes and child 1 the knowns. The base class has just filled both, so the
  // items are numbered here in tree order, which is taken to be the order of the records.
  for (int f = 0; f < 2; ++f) {
    int i = 0;
    for (const wxTreeItemId& item : material::ui::ChildItems(*tree_, NthChild(*tree_, root, f)))
      Tag(item, static_cast<ItemKind>(folderKinds[f]), i++);
  }
  const auto* cal = dynamic_cast<const assay::MaterialCal*>(&matl);
  const wxTreeItemId selected = tree_->GetSelection();
  // Surplus items go one by one; the selection leaves them for the folder.
  const auto syncFolder = [&](const wxTreeItemId& folder, unsigned count, ItemKind kind, int image,
                              const std::function<std::string(unsigned)>& label) {
    if (!folder.IsOk()) return;
    // Brings a folder in line with its records by reusing items, which keeps selection and
    // expansion where possible. With 5 items and 3 records, items 0 to 2 are relabelled and tagged
    // again, and items 3 and 4 are deleted. With 2 items and 3 records, one is appended.
    std::vector<wxTreeItemId> items = material::ui::ChildItems(*tree_, folder);
    for (unsigned i = 0; i < count; ++i) {
      wxTreeItemId item;
      if (i < items.size()) {
        item = items[i];
        tree_->SetItemText(item, Wx(label(i)));
      } else {
        item = tree_->AppendItem(folder, Wx(label(i)), image, image);
      }
      Tag(item, kind, static_cast<int>(i));
      if (kind == ItemKind::Template) AppendAcqTemplate(item, static_cast<int>(i));
    }
    for (size_t i = count; i < items.size(); ++i) {
      // The selection is read afresh for each surplus item, since deleting the one before may have
      // moved it. It goes to the folder if it is the item or one of its children and has not
      // changed since loading began.
      const wxTreeItemId sel = tree_->GetSelection();
      if (sel.IsOk() && (sel == items[i] || tree_->GetItemParent(sel) == items[i]) && sel == selected)
        tree_->SelectItem(folder);
      tree_->Delete(items[i]);
    }
  };
  // A material that is not a MaterialCal has no templates: the count of 0 empties the folder, and
  // the label function, which would use the null pointer, is not called.
  const unsigned nTemplates = cal ? cal->GetNTemplates() : 0;
  syncFolder(NthChild(*tree_, root, 3), nTemplates, ItemKind::Template, kImageTemplate,
             [cal](unsigned i) { return cal->GetTemplate(i).GetName(); });
  syncFolder(NthChild(*tree_, root, 4), matl.GetNAnalytes(), ItemKind::ReductionAnalyte,
             material::ui::kImageAnalyte, [&matl](unsigned i) { return matl.GetAnalyte(i).name; });
  loadingCalTree = false;
  return true;
}

void CalTreeView::AppendStandard(const material::BaseMaterial& matl, unsigned index, const wxTreeItemId& item) {
  // Fills one standard's branch with its spectra, reusing items as the folders do. An index beyond
  // the standards, or a material of another type, counts as no spectra and removes what the branch
  // held.
  Tag(item, ItemKind::Standard, static_cast<int>(index));
  const auto* cal = dynamic_cast<const assay::MaterialCal*>(&matl);
  const unsigned n = cal && index < cal->GetNStandards() ? cal->GetCalStandard(index).GetNSpectra() : 0;
  std::vector<wxTreeItemId> items = material::ui::ChildItems(*tree_, item);
  for (unsigned i = 0; i < n; ++i) {
    const wxString label = Wx(cal->GetCalStandard(index).GetSpecStruct(i).name);
    wxTreeItemId child;
    if (i < items.size()) {
      child = items[i];
      tree_->SetItemText(child, label);
    } else {
      child = tree_->AppendItem(item, label, kImageStdSpectrum, kImageStdSpectrum);
    }
    Tag(child, ItemKind::StandardSpectrum, static_cast<int>(i));
  }
  for (size_t i = n; i < items.size(); ++i) tree_->Delete(items[i]);
}

void CalTreeView::AppendAcqTemplate(const wxTreeItemId& templateItem, int index) {
  // The three parts are added once, to a template item that has no children yet. All three are
  // tagged with the template's own index, not with their place below it, so a part's tag leads to
  // its template.
  if (!tree_->ItemHasChildren(templateItem)) {
    tree_->AppendItem(templateItem, AssayUiString(kIdsSourceItem), kImageSource, kImageSource);
    tree_->AppendItem(templateItem, AssayUiString(kIdsOpticsItem), kImageOptics, kImageOptics);
    tree_->AppendItem(templateItem, AssayUiString(kIdsDetectorItem), kImageDetector, kImageDetector);
  }
  const ItemKind kinds[] = {ItemKind::Source, ItemKind::Optics, ItemKind::Detector};
  int k = 0;
  for (const wxTreeItemId& child : material::ui::ChildItems(*tree_, templateItem))
    if (k < 3) Tag(child, kinds[k++], index);
}

// Forgets this class's two folders along with those of the base class. It must be called before
// items are deleted wholesale, as BuildTree does.
void CalTreeView::ClearSelect() {
  BaseMatlTreeView::ClearSelect();
  reductionItem_ = templatesItem_ = wxTreeItemId();
}

bool CalTreeView::ExpandCalTree(const wxTreeItemId& root, bool expand) {
  // If the base class changed the current branch, the two folders are looked up under the new
  // rootItem_. If nothing changed because root is already current, they stay. Otherwise no branch
  // of this root is current, and they are cleared.
  const bool changed = ExpandMatlTree(root, expand);
  if (changed) {
    templatesItem_ = NthChild(*tree_, rootItem_, 3);
    reductionItem_ = NthChild(*tree_, rootItem_, 4);
  } else if (!(rootItem_.IsOk() && rootItem_ == root)) {
    templatesItem_ = reductionItem_ = wxTreeItemId();
  }
  return changed;
}

// --- selection ------------------------------------------------------------------------------

void CalTreeView::OnSelchanged(const wxTreeItemId& item) {
  const wxTreeItemId top = FindItemRoot(item);
  // The hidden root is selected when the last item goes: no calibration.
  if (!top.IsOk() || top == tree_->GetRootItem()) return;
  // Moving to another calibration reads it into the document by its label. Only after a successful
  // read is the branch filled, from the document's record.
  if (top != rootItem_) {
    const std::string name = Utf8(tree_->GetItemText(top));
    if (ReadMaterial(name.c_str()))
      if (const assay::MaterialCal* cal = GetCalMatl()) LoadMatlTree(top, *cal);
  }
  // The branch is made current before the item is passed on, since SelectChanged and the lookups
  // below it accept only items under rootItem_.
  ExpandCalTree(top, true);
  if (rootItem_.IsOk()) SelectChanged(item);
}

void CalTreeView::OnItemExpanding(const wxTreeItemId& item) {
  // Only calibrations, the direct children of the hidden root, are loaded on expansion; folders
  // inside them are already filled.
  if (!tree_ || !item.IsOk() || tree_->GetItemParent(item) != tree_->GetRootItem()) return;
  auto* doc = dynamic_cast<CalDoc*>(GetDocument());
  if (doc == nullptr) return;
  // The branch is filled from a temporary copy, so looking into another calibration does not
  // replace the one in the document. For the current one the document's record is copied rather
  // than read, so that unsaved changes show.
  assay::MaterialCal temporary;
  const std::string name = Utf8(tree_->GetItemText(item));
  if (item == rootItem_ || name == doc->cal.name)
    temporary = doc->cal;
  else
    doc->ReadMaterial(name.c_str(), temporary);
  LoadMatlTree(item, temporary);
}

void CalTreeView::SelectChanged(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  const assay::MaterialCal* cal = GetCalMatl();
  if (frame == nullptr || cal == nullptr) return;
  FormRequest request;
  // The form follows from the item's kind, the reduction type and the template part. A template
  // item whose record cannot be found is treated as None, so no template form opens without its
  // record.
  request.kind = KindOf(*tree_, item);
  request.reduction = cal->GetReductionType();
  request.templateType = GetAcqTemplateType();
  if (IsTemplateKind(request.kind) && GetAcqTemplate() == nullptr) request.kind = ItemKind::None;
  MatlForm* before = frame->GetForm();
  frame->SetForm(FormClassFor(request));
  // When SetForm leaves the same form in place, as between two items of one kind, the form still
  // shows the earlier record and has to be loaded again.
  if (MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
}

bool CalTreeView::EndSelect(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  MatlForm* form = frame ? frame->GetForm() : nullptr;
  if (form == nullptr) return true;
  // The template's name is taken from the target item before the form is saved, because saving may
  // rename or remove records and change the tree. For a part of a template the name stands on its
  // parent.
  std::string templateName;
  const ItemKind kind = KindOf(*tree_, item);
  if (kind == ItemKind::Template || kind == ItemKind::StandardSpectrum)
    templateName = Utf8(tree_->GetItemText(item));
  else if (IsTemplateKind(kind))
    templateName = Utf8(tree_->GetItemText(tree_->GetItemParent(item)));
  const bool inCurrent = IsInCurrentCal(item);
  // A form that refuses to save keeps the selection where it is. After a successful save, a target
  // template that no longer exists in the current calibration is refused as well.
  if (!form->UpdateData(true)) return false;
  const assay::MaterialCal* cal = GetCalMatl();
  if (kind != ItemKind::StandardSpectrum && !templateName.empty() && inCurrent && cal &&
      cal->FindTemplate(templateName) < 0)
    return false;
  // Commands hold the current calibration's records: no other may become
  // current while they run or wait.
  if (IsAnalysing() && !inCurrent) return false;
  return true;
}

bool CalTreeView::GetStndSpectrum(const assay::MaterialCal& cal, unsigned& standard, unsigned& spectrum) const {
  // Finds the selected spectrum as two positions: the standard from the parent's tag, the spectrum
  // from its label. On failure the two outputs are left untouched, so callers must test the result
  // before using them.
  if (!tree_ || !rootItem_.IsOk() || !standardsItem_.IsOk()) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  if (KindOf(*tree_, selected) != ItemKind::StandardSpectrum || !IsInCurrentCal(selected)) return false;
  const int s = IndexOf(*tree_, tree_->GetItemParent(selected));
  if (s < 0 || static_cast<unsigned>(s) >= cal.GetNStandards()) return false;
  const int k = cal.GetCalStandard(static_cast<unsigned>(s)).GetSpectrumNum(Utf8(tree_->GetItemText(selected)));
  if (k < 0) return false;
  standard = static_cast<unsigned>(s);
  spectrum = static_cast<unsigned>(k);
  return true;
}

int CalTreeView::GetStndNum(const assay::MaterialCal& cal) const {
  if (!tree_ || !rootItem_.IsOk() || !standardsItem_.IsOk()) return -1;
  wxTreeItemId item = tree_->GetSelection();
  if (!IsInCurrentCal(item)) return -1;
  // A selected spectrum counts as its standard. The result is -1 for any other kind and for a tag
  // beyond the calibration's present number of standards.
  if (KindOf(*tree_, item) == ItemKind::StandardSpectrum) item = tree_->GetItemParent(item);
  if (KindOf(*tree_, item) != ItemKind::Standard) return -1;
  const int s = IndexOf(*tree_, item);
  return s >= 0 && static_cast<unsigned>(s) < cal.GetNStandards() ? s : -1;
}

assay::TemplateStruct* CalTreeView::GetAcqTemplate() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr || !tree_ || !templatesItem_.IsOk()) return nullptr;
  wxTreeItemId item = tree_->GetSelection();
  // Works for the template and for its parts, which lead to their parent. The record is then found
  // by the label's text, not by the tag, so a label that has fallen behind a rename gives null.
  const ItemKind kind = KindOf(*tree_, item);
  if (!IsTemplateKind(kind) || !IsInCurrentCal(item)) return nullptr;
  if (kind != ItemKind::Template) item = tree_->GetItemParent(item);
  const int i = cal->FindTemplate(Utf8(tree_->GetItemText(item)));
  return i >= 0 ? &cal->GetTemplate(static_cast<unsigned>(i)) : nullptr;
}

AcqTemplateTypes CalTreeView::GetAcqTemplateType() const {
  // The const_cast is needed because GetAcqTemplate returns a changeable record and so is not
  // const; nothing is changed here. Selecting the template itself gives AcqTemplateNone, as no
  // single part is meant.
  if (const_cast<CalTreeView*>(this)->GetAcqTemplate() == nullptr) return AcqTemplateNone;
  switch (SelectedKind()) {
    case ItemKind::Source: return AcqTemplateSource;
    case ItemKind::Optics: return AcqTemplateOptics;
    case ItemKind::Detector: return AcqTemplateDetector;
    default: return AcqTemplateNone;
  }
}

velrix::SourceStruct* CalTreeView::GetSource() {
  // Returns the record only while the matching part is the selected item, so at most one of the
  // three getters yields a pointer at a time. The pointer leads into the calibration's template.
  assay::TemplateStruct* t = GetAcqTemplateType() == AcqTemplateSource ? GetAcqTemplate() : nullptr;
  return t ? &t->settings.spectrum.source : nullptr;
}
velrix::OpticsStruct* CalTreeView::GetOptics() {
  assay::TemplateStruct* t = GetAcqTemplateType() == AcqTemplateOptics ? GetAcqTemplate() : nullptr;
  return t ? &t->settings.spectrum.optics : nullptr;
}
velrix::DetectorStruct* CalTreeView::GetDetector() {
  assay::TemplateStruct* t = GetAcqTemplateType() == AcqTemplateDetector ? GetAcqTemplate() : nullptr;
  return t ? &t->settings.spectrum.detector : nullptr;
}

// Changes the part inside the selected template, then passes a copy to SetAcqTemplate. The copy
// matters: that method assigns to the record of the same name, which is the very record t points
// to. SetOptics and SetDetector work the same way.
void CalTreeView::SetSource(const velrix::SourceStruct& source) {
  if (assay::TemplateStruct* t = GetAcqTemplate()) {
    t->settings.spectrum.source = source;
    SetAcqTemplate(assay::TemplateStruct(*t));
  }
}
void CalTreeView::SetOptics(const velrix::OpticsStruct& optics) {
  if (assay::TemplateStruct* t = GetAcqTemplate()) {
    t->settings.spectrum.optics = optics;
    SetAcqTemplate(assay::TemplateStruct(*t));
  }
}
void CalTreeView::SetDetector(const velrix::DetectorStruct& detector) {
  if (assay::TemplateStruct* t = GetAcqTemplate()) {
    t->settings.spectrum.detector = detector;
    SetAcqTemplate(assay::TemplateStruct(*t));
  }
}

void CalTreeView::SetAcqTemplate(const assay::TemplateStruct& t) {
  // Replaces the template with the same name and does nothing if there is none, so it can neither
  // add nor rename a template. It sends no notice; the caller has to report the change.
  assay::MaterialCal* cal = GetCalMatl();
  const int i = cal ? cal->FindTemplate(t.GetName()) : -1;
  if (i >= 0) cal->GetTemplate(static_cast<unsigned>(i)) = t;
}

// --- the forms' host ------------------------------------------------------------------------

assay::MaterialCal* CalTreeFormHost::GetCalMatl() { return tree_ ? tree_->GetCalMatl() : nullptr; }

material::ui::MaterialFolder CalTreeFormHost::GetSelectedFolder() const {
  using material::ui::MaterialFolder;
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  // An item of a calibration that is expanded but not current counts as no folder, so a form does
  // not apply its position to the wrong records. Templates, reduction items and spectra also give
  // None.
  if (ctrl == nullptr || !tree_->IsInCurrentCal(ctrl->GetSelection())) return MaterialFolder::None;
  switch (CalTreeView::KindOf(*ctrl, ctrl->GetSelection())) {
    case ItemKind::CalRoot: return MaterialFolder::Material;
    case ItemKind::AnalytesFolder:
    case ItemKind::Analyte: return MaterialFolder::Analytes;
    case ItemKind::KnownsFolder:
    case ItemKind::Known: return MaterialFolder::Knowns;
    case ItemKind::StandardsFolder:
    case ItemKind::Standard: return MaterialFolder::Standards;
    default: return MaterialFolder::None;
  }
}

int CalTreeFormHost::GetSelectedPosition() const {
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  // A position is given for single analytes, knowns and standards only. Folders and other kinds
  // give -1, which must not be used as an index.
  if (ctrl == nullptr || !tree_->IsInCurrentCal(ctrl->GetSelection())) return -1;
  switch (CalTreeView::KindOf(*ctrl, ctrl->GetSelection())) {
    case ItemKind::Analyte:
    case ItemKind::Known:
    case ItemKind::Standard: return CalTreeView::IndexOf(*ctrl, ctrl->GetSelection());
    default: return -1;
  }
}

void CalTreeFormHost::SetSelectedLabel(const std::string& label) {
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  if (ctrl && ctrl->GetSelection().IsOk()) ctrl->SetItemText(ctrl->GetSelection(), Wx(label));
}

void CalTreeFormHost::SetRootLabel(const std::string& label) {
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  if (ctrl && tree_->GetRootItem().IsOk()) ctrl->SetItemText(tree_->GetRootItem(), Wx(label));
}

bool CalTreeFormHost::CanUseMaterialName(const std::string& name) {
  return tree_ != nullptr && tree_->CanUseMaterialName(name.c_str());
}

void CalTreeFormHost::MatlChanged(const std::string* newName, wxWindow*) {
  // The form that made the change is passed along as the sender.
  if (tree_) tree_->MatlChanged(newName ? newName->c_str() : nullptr, sender_);
}

velrix::SourceStruct* CalTreeFormHost::GetSource() { return tree_ ? tree_->GetSource() : nullptr; }
velrix::OpticsStruct* CalTreeFormHost::GetOptics() { return tree_ ? tree_->GetOptics() : nullptr; }
velrix::DetectorStruct* CalTreeFormHost::GetDetector() { return tree_ ? tree_->GetDetector() : nullptr; }

void CalTreeFormHost::SetSource(const velrix::SourceStruct& source) {
  if (tree_) tree_->SetSource(source);
}
void CalTreeFormHost::SetOptics(const velrix::OpticsStruct& optics) {
  if (tree_) tree_->SetOptics(optics);
}
void CalTreeFormHost::SetDetector(const velrix::DetectorStruct& detector) {
  if (tree_) tree_->SetDetector(detector);
}

material::ui::BaseMatlTreeView* CalTreeFormHost::GetTreeView() const { return tree_; }

bool CalTreeFormHost::IsQuant() const { return tree_ && tree_->IsQuant(); }

void CalTreeFormHost::SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) {
  assay::MaterialCal* cal = GetCalMatl();
  if (tree_ == nullptr || cal == nullptr || i >= cal->GetNAnalytes()) return;
  // The old record is copied because the tree's SetAnalyte compares against it and then overwrites
  // the original. A second copy is needed since that method takes the changed record by non-const
  // reference.
  const material::BaseAnalyteCal old = cal->GetBaseCalAnalyte(i);
  material::BaseAnalyteCal changed = analyte;
  tree_->SetAnalyte(old, changed);
}

assay::TemplateStruct* CalTreeFormHost::GetAcqTemplate() { return tree_ ? tree_->GetAcqTemplate() : nullptr; }

void CalTreeFormHost::SetAcqTemplate(const assay::TemplateStruct& templ) {
  if (tree_) tree_->SetAcqTemplate(templ);
}

std::unique_ptr<assay::ui::CalFormHost> CalTreeView::MakeCalFormHost(MatlForm* sender) {
  return std::make_unique<CalTreeFormHost>(this, sender);
}

// --- the spectrum views' host -----------------------------------------------------------------

assay::SpectrumStruct* CalTreeView::GetSelectedSpectrum() {
  assay::MaterialCal* cal = GetCalMatl();
  // The pointer leads into the calibration's own list, so it should be fetched again after a
  // change to the standards or their spectra rather than kept.
  unsigned s = 0, k = 0;
  if (cal == nullptr || !GetStndSpectrum(*cal, s, k)) return nullptr;
  return &cal->GetCalStandard(s).GetSpecStruct(k);
}

void CalTreeView::UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templateName) {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  // A peak without an element takes that of the first analyte of the
  // template whose window holds it; one that none holds is marked " " (no
  // analyte), which later calls keep.
  for (velrixeds::MarkedPk& pk : spectrum.markedPks.pks) {
    // A peak whose energy lies in two analytes' windows gets the one FindFirstAnalyteInRange
    // reports. Symbols already set, the single space included, are left alone, so a choice made by
    // hand survives.
    if (!pk.elementSymbol.empty()) continue;
    const int a = cal->FindFirstAnalyteInRange(templateName, pk.energy);
    pk.elementSymbol = a >= 0 ? cal->GetBaseCalAnalyte(static_cast<unsigned>(a)).element : std::string(" ");
  }
  // The template's lines are built from the completed peaks and then handed to the calibration.
  // The symbols must be filled in before this step, or the lines would be taken from peaks without
  // an element.
  assay::TemplateLinesStruct lines;
  lines.SetMarkedLines(spectrum);
  UpdateTemplatePks(templateName.c_str(), lines.Lines());
  MatlChanged(nullptr, nullptr);
}

bool CalTreeView::CanMarkStndPeaks() const {
  return const_cast<CalTreeView*>(this)->GetSelectedSpectrum() != nullptr;
}

bool CalTreeView::MarkStndPeaks() {
  assay::MaterialCal* cal = GetCalMatl();
  assay::SpectrumStruct* entry = GetSelectedSpectrum();
  if (cal == nullptr || entry == nullptr) return false;
  double overlap = 1.0;
  // Nothing has been changed when the dialog is cancelled: the overlap starts at 1.0 and is local,
  // and the marking below works on a copy of the spectrum.
  if (!assay::ui::RunOverlapDlg(overlap, GetFrame())) return false;
  velrixeds::Spectrum marked = entry->spectrum;
  marked.markedPks.ClearPks();
  cal->MarkPksFromAnalytes1(entry->name, overlap, marked);
  // The template's lines follow the marks; they mark every standard
  // spectrum of the template again, this one included.
  UpdateTemplatePksWithSpectrum(marked, entry->name);
  return true;
}

// --- clipboard ------------------------------------------------------------------------------

void CalTreeView::UseClipboard(material::Clipboard* clipboard) {
  // A clipboard passed in here is borrowed, not owned, and has to outlive its use. Null returns
  // this class to the system clipboard. The base class is told too, so that both work on the same
  // one.
  clipboard_ = clipboard;
  SetClipboard(clipboard);
}

// Returns the borrowed clipboard or opens the system's. In the second case the caller's unique_ptr
// owns it, and the returned pointer is valid only while that owner lives. Null means it could not
// be opened, and system then stays empty.
material::Clipboard* CalTreeView::OpenClipboard(std::unique_ptr<material::Clipboard>& system) const {
  if (clipboard_ != nullptr) return clipboard_;
  auto wx = std::make_unique<material::ui::WxClipboard>();
  if (!wx->IsOpened()) return nullptr;
  system = std::move(wx);
  return system.get();
}

namespace {

// The format is registered at the first call and its number is kept for later ones, so copying and
// pasting use the same value.
unsigned SpectrumFormat() {
  static const unsigned format = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  return format;
}

// A template's detector record alone ("Velrix Detector Response"), as the
// detector dialogs copy and paste it.
unsigned DetectorFormat() {
  static const unsigned format = material::RegisterClipboardFormat(velrix::DetectorStruct::kClipboardFormat);
  return format;
}

}  // namespace

bool CalTreeView::ClipboardHoldsSpectrum() const {
  std::unique_ptr<material::Clipboard> system;
  const material::Clipboard* clipboard = OpenClipboard(system);
  return clipboard != nullptr && clipboard->IsFormatAvailable(SpectrumFormat());
}

namespace {

// Both steps must succeed: the block has to be there and has to parse as a spectrum. Callers act
// on the result only when this returns true.
bool ReadClipboardSpectrum(const material::Clipboard& clipboard, velrixeds::Spectrum& spectrum) {
  std::vector<uint8_t> block;
  return clipboard.GetData(SpectrumFormat(), block) && velrixeds::PasteSpectrum(block, spectrum);
}

// Empties the clipboard before a copy (the system's through its own call).
void EmptyClipboard(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard))
    wx->Empty();
  else if (auto* memory = dynamic_cast<material::MemoryClipboard*>(&clipboard))
    memory->Empty();
}

void FlushClipboard(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard)) wx->Flush();
}

}  // namespace

bool CalTreeView::Copy() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr || !tree_) return false;
  unsigned s = 0, k = 0;
  const bool spectrum = GetStndSpectrum(*cal, s, k);
  // A selected spectrum comes first, then a detector; everything else is left to the base class
  // before any clipboard is opened here. Emptying comes before SetData, so the old contents do not
  // remain beside the new.
  const bool detector = !spectrum && GetAcqTemplateType() == AcqTemplateDetector;
  if (!spectrum && !detector) return BaseMatlTreeView::Copy();
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return false;
  EmptyClipboard(*clipboard);
  bool copied = false;
  if (spectrum) {
    copied = clipboard->SetData(SpectrumFormat(),
                                velrixeds::CopySpectrum(cal->GetCalStandard(s).GetSpecStruct(k).spectrum));
  } else if (assay::TemplateStruct* t = GetAcqTemplate()) {
    copied = clipboard->SetData(DetectorFormat(), velrix::CopyDetector(t->settings.spectrum.detector));
  }
  FlushClipboard(*clipboard);
  return copied;
}

wxString CalTreeView::PasteText() const {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return {};
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return {};
  // The order of these tests settles what a clipboard with several formats is called, and Paste
  // makes its choices in the same order. A whole calibration can be pasted without a current
  // branch; the single records below need one.
  if (clipboard->IsFormatAvailable(cal->GetFormatType())) return AssayUiString(kIdsPasteCalibration);
  if (clipboard->IsTextAvailable() && cal->CanPasteText(*clipboard)) return AssayUiString(kIdsPasteImportCalibration);
  if (!rootItem_.IsOk()) return {};
  if (cal->CanPasteAnalyte(*clipboard)) return AssayUiString(kIdsPasteAnalyte);
  if (cal->CanPasteKnown(*clipboard)) return AssayUiString(kIdsPasteKnown);
  if (cal->CanPasteStandard(*clipboard)) return AssayUiString(kIdsPasteStandard);
  unsigned s = 0, k = 0;
  if (clipboard->IsFormatAvailable(SpectrumFormat()) && GetStndSpectrum(*cal, s, k))
    return AssayUiString(kIdsPasteIntoSpectrum);
  // A detector needs only some selected template or part of one, not the detector item itself,
  // since Paste writes to the template's record.
  if (clipboard->IsFormatAvailable(DetectorFormat()) && const_cast<CalTreeView*>(this)->GetAcqTemplate() != nullptr)
    return AssayUiString(kIdsPasteDetector);
  return {};
}

// PasteText doubles as the test: an empty text means that this class has nothing to paste, and the
// base class is asked.
bool CalTreeView::CanPaste() const { return !PasteText().empty() || BaseMatlTreeView::CanPaste(); }

void CalTreeView::Paste() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) {
    BaseMatlTreeView::Paste();
    return;
  }
  MatlForm* form = GetForm();
  // The form is brought in step with the records before they change; if it refuses, nothing is
  // pasted.
  if (form != nullptr && !form->UpdateData(false)) return;
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return;
  if (clipboard->IsFormatAvailable(cal->GetFormatType()) ||
      (clipboard->IsTextAvailable() && cal->CanPasteText(*clipboard))) {
    // Pasting goes into a copy, so data that fails halfway leaves the current calibration as it
    // was. The calibration's own format is preferred over text when both are there.
    assay::MaterialCal pasted = *cal;
    const bool ok = clipboard->IsFormatAvailable(cal->GetFormatType()) ? pasted.PasteMatl(*clipboard)
                                                                         : pasted.PasteText(*clipboard);
    if (!ok) return;
    if (IsCalsWindow()) {
      // A pasted calibration never replaces a stored one of its name: it
      // is stored as a new calibration.
      std::vector<std::string> names;
      assay::GetCalList(names);
      // The name is made unique against the stored list, and the document takes the calibration
      // only after it has been written. A failed write therefore leaves the document and the tree
      // unchanged.
      assay::GetUniqueCalName(names, pasted.name);
      if (!assay::WriteCal(pasted)) return;
      *cal = pasted;
    } else {
      *cal = pasted;
      if (rootItem_.IsOk()) tree_->SetItemText(rootItem_, Wx(cal->name));
      MatlChanged(cal->name.c_str(), nullptr);
    }
    // The name is copied because BuildTree deletes the old items and rebuilds the list. The pasted
    // calibration is then found again by that name and selected.
    const std::string name = cal->name;
    BuildTree();
    if (const wxTreeItemId item = FindItem(Wx(name)); item.IsOk()) tree_->SelectItem(item);
    return;
  }
  if (rootItem_.IsOk()) {
    std::optional<std::string> name;
    wxTreeItemId folder;
    if (cal->CanPasteAnalyte(*clipboard)) {
      // The name is copied into the optional at once, since PasteAnalyte returns a pointer to
      // storage that its next call overwrites.
      const char* pasted = PasteAnalyte();
      if (pasted) name = pasted;
      folder = analytesItem_;
    } else if (cal->CanPasteKnown(*clipboard)) {
      name = cal->DoPasteKnown(*clipboard);
      folder = knownsItem_;
    } else if (cal->CanPasteStandard(*clipboard)) {
      name = cal->DoPasteStandard(*clipboard);
      folder = standardsItem_;
    }
    // A valid folder means the clipboard held one of the three records. The method then ends here
    // even if pasting failed, so the same data is not tried again as something else. Without a
    // name nothing was added, and no change is reported.
    if (folder.IsOk()) {
      if (name && !name->empty()) {
        MatlChanged(nullptr, nullptr);
        Select(Wx(*name), folder);
      }
      return;
    }
    unsigned s = 0, k = 0;
    if (clipboard->IsFormatAvailable(SpectrumFormat()) && GetStndSpectrum(*cal, s, k)) {
      velrixeds::Spectrum spectrum;
      if (ReadClipboardSpectrum(*clipboard, spectrum)) {
        // The template's name is copied before the call because the call replaces the entry it is
        // read from.
        const std::string templ = cal->GetCalStandard(s).GetSpecStruct(k).name;
        cal->SetStandardSpectrum1(cal->GetCalStandard(s), templ, spectrum, assay::QDriftFromTemplate);
        MatlChanged(nullptr, nullptr);
      }
      return;
    }
    if (clipboard->IsFormatAvailable(DetectorFormat())) {
      if (assay::TemplateStruct* t = GetAcqTemplate()) {
        // The template's spectrum takes the detector record; its other
        // descriptions stay.
        velrixeds::Spectrum spectrum = t->settings.spectrum;
        std::vector<uint8_t> block;
        // UpdateTemplateSpec runs only after the block has been read and parsed into the local
        // copy, so bad data does not touch the template.
        if (clipboard->GetData(DetectorFormat(), block) && velrix::PasteDetector(block, spectrum.detector)) {
          cal->UpdateTemplateSpec(t->GetName(), spectrum);
          MatlChanged(nullptr, nullptr);
        }
        return;
      }
    }
  }
  // Releases the system clipboard before the base class opens it for itself; a borrowed one is not
  // affected, as system is then empty.
  system.reset();
  BaseMatlTreeView::Paste();
}

const char* CalTreeView::PasteAnalyte() {
  // Keeps the name alive after the return, because the result is a plain pointer. It is shared by
  // all views and valid until the next successful paste. Null means that nothing was pasted.
  static std::string last;
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return nullptr;
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return nullptr;
  std::optional<std::string> name = cal->DoPasteAnalyte(*clipboard);
  if (!name) return nullptr;
  last = *name;
  return last.c_str();
}

// --- deleting ---------------------------------------------------------------------------------

bool CalTreeView::CanDelete() const {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr || !tree_ || !tree_->GetSelection().IsOk()) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  // A whole calibration can be deleted only where the stored ones are listed. A spectrum of a
  // standard is handled by this class, and the rest by the base class; Delete follows the same
  // division.
  if (tree_->GetItemParent(selected) == tree_->GetRootItem()) return IsCalsWindow();
  unsigned s = 0, k = 0;
  if (GetStndSpectrum(*cal, s, k)) return true;
  return BaseMatlTreeView::CanDelete();
}

void CalTreeView::Delete() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr || !tree_ || !tree_->GetSelection().IsOk()) return;
  const wxTreeItemId selected = tree_->GetSelection();
  MatlForm* form = GetForm();
  if (tree_->GetItemParent(selected) == tree_->GetRootItem()) {
    if (!IsCalsWindow()) return;
    if (form != nullptr && !form->UpdateData(false)) return;
    const std::string name = Utf8(tree_->GetItemText(selected));
    wxString text;
    text.Printf(AssayUiString(kIdsConfirmDeleteCal), Wx(name));
    // "No" is the default button, and any answer but yes leaves everything as it is. The stored
    // calibration is removed before the tree item, so a failed removal does not hide one that
    // still exists.
    if (Ask(text, AssayUiString(kIdsDeleteCaption), wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT) != wxYES) return;
    if (!assay::RemoveCal(name)) return;
    if (selected == rootItem_) ClearSelect();
    RemoveItem(selected);
    std::vector<std::string> left;
    assay::GetCalList(left);
    // After the last calibration has gone the document still holds its record, so it is reset, and
    // BuildTree then shows the empty state.
    if (left.empty()) {
      *cal = assay::MaterialCal();
      BuildTree();
    }
    return;
  }
  unsigned s = 0, k = 0;
  if (GetStndSpectrum(*cal, s, k)) {
    if (form != nullptr && !form->UpdateData(false)) return;
    // The positions s and k come from the selection and its label, so they are read before the
    // item is removed. Both the item and the record go, which keeps tree and calibration in step.
    RemoveItem(selected);
    cal->GetCalStandard(s).RemoveSpectrum(k);
    MatlChanged(nullptr, nullptr);
    return;
  }
  BaseMatlTreeView::Delete();
}

void CalTreeView::Refresh() {
  MatlForm* form = GetForm();
  if (form != nullptr && !form->UpdateData(false)) return;
  // The name is kept as a copy because BuildTree removes the items. Selecting it again at the end
  // brings its branch and form back; if the calibration is no longer listed, nothing is selected.
  const assay::MaterialCal* cal = GetCalMatl();
  const wxString name = cal ? Wx(cal->name) : wxString();
  BuildTree();
  ClearSelect();
  if (const wxTreeItemId item = FindItem(name); item.IsOk()) tree_->SelectItem(item);
}

// --- context menus ------------------------------------------------------------------------

std::unique_ptr<wxMenu> CalTreeView::LoadContextMenu(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return nullptr;
  const bool cals = IsCalsWindow();
  const ItemKind kind = KindOf(*tree_, item);
  const bool current = IsInCurrentCal(item);
  // Zero means that no special menu fits. That is so for items of other calibrations and for kinds
  // without a case, such as the templates folder, which get the general menu. Source and optics
  // return early and have no menu at all.
  int menuId = 0;
  if (current && item == rootItem_) {
    menuId = cals ? kIdrCalsMaterialContext : kIdrMaterialContext;
  } else if (current) {
    switch (kind) {
      case ItemKind::AnalytesFolder: menuId = cals ? kIdrCalsAnalytesFolderContext : kIdrAnalytesFolderContext; break;
      case ItemKind::Analyte: menuId = kIdrAnalyteContext; break;
      case ItemKind::KnownsFolder: menuId = cals ? kIdrCalsKnownsFolderContext : kIdrKnownsFolderContext; break;
      case ItemKind::Known: menuId = kIdrKnownContext; break;
      case ItemKind::StandardsFolder: menuId = cals ? kIdrCalsStandardsFolderContext : kIdrStandardsFolderContext; break;
      case ItemKind::ReductionAnalyte: menuId = kIdrReductionContext; break;
      case ItemKind::Standard: menuId = kIdrStandardContext; break;
      case ItemKind::Template: menuId = kIdrTemplateContext; break;
      case ItemKind::StandardSpectrum: menuId = kIdrStandardSpectrumContext; break;
      case ItemKind::Detector: menuId = kIdrDetectorContext; break;
      case ItemKind::Source:
      case ItemKind::Optics: return nullptr;
      default: break;
    }
  }
  if (menuId == 0) menuId = cals ? kIdrCalsContext : kIdrCalContext;
  const platform::MenuItemData* bar = GetAssayUiResources().FindMenu(menuId);
  if (bar == nullptr || bar->children.empty()) return nullptr;
  // The popup is built from the first child of the resource's menu bar, which is why an empty bar
  // was ruled out above. The caller owns the result.
  std::unique_ptr<wxMenu> popup(material::ui::BuildMatlMenu(bar->children.front()));
  if (menuId == kIdrStandardContext) {
    if (const assay::MaterialCal* cal = GetCalMatl()) {
      // One paste item per template; only the first ones have a command.
      const unsigned n = std::min<unsigned>(cal->GetNTemplates(), kMaxPasteTemplates);
      if (n > 0) popup->AppendSeparator();
      for (unsigned i = 0; i < n; ++i) {
        wxString text;
        text.Printf(AssayUiString(kIdsPasteSpectrumInto), Wx(cal->GetTemplate(i).GetName()));
        // The template's number is the distance from the first paste command, so the count must
        // not exceed kMaxPasteTemplates, or the numbers would run past the range kept for them.
        popup->Append(velrix::ToWxId(kIdCmdFirstStndPaste + static_cast<int>(i)), text);
      }
    }
  }
  return popup;
}

// --- standard-spectrum commands ---------------------------------------------------------------

void CalTreeView::PasteStndSpectrum(unsigned n) {
  assay::MaterialCal* cal = GetCalMatl();
  // n is the position of a template in the name list. The command needs a standard of the current
  // calibration as the selection; an n beyond the list, or a standard's tag that is out of date,
  // ends it without a change.
  if (cal == nullptr || SelectedKind() != ItemKind::Standard || !IsInCurrentCal(tree_->GetSelection())) return;
  const int s = IndexOf(*tree_, tree_->GetSelection());
  std::vector<std::string> names;
  cal->LoadTemplateStrs1(names);
  if (s < 0 || static_cast<unsigned>(s) >= cal->GetNStandards() || n >= names.size()) return;
  MatlForm* form = GetForm();
  if (form != nullptr && !form->UpdateData(false)) return;
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return;
  velrixeds::Spectrum spectrum;
  if (!ReadClipboardSpectrum(*clipboard, spectrum)) return;
  const std::string standardName = cal->GetStandard(static_cast<unsigned>(s)).name;
  cal->SetStandardSpectrum1(cal->GetCalStandard(static_cast<unsigned>(s)), names[n], spectrum,
                            assay::QDriftFromTemplate);
  MatlChanged(nullptr, nullptr);
  // Both items are looked up by name after the change, as the notice may have rebuilt this part of
  // the tree. That is also why the standard's name was copied beforehand.
  const wxTreeItemId standard = FindSubItem(standardsItem_, Wx(standardName));
  if (const wxTreeItemId item = FindSubItem(standard, Wx(names[n])); item.IsOk()) tree_->SelectItem(item);
}

namespace {

// Stops at the first spectrum that passes the test. A calibration without standards or spectra
// gives false.
template <class Test>
bool AnyStandardSpectrum(const assay::MaterialCal& cal, Test test) {
  for (unsigned s = 0; s < cal.GetNStandards(); ++s)
    for (unsigned k = 0; k < cal.GetCalStandard(s).GetNSpectra(); ++k)
      if (test(cal.GetCalStandard(s).GetSpecStruct(k).spectrum)) return true;
  return false;
}

bool SpectrumMarked(const velrixeds::Spectrum& spectrum) { return spectrum.markedPks.GetNumPks() > 0; }
// Requires at least one marked peak as well as IsFitted, so a spectrum without marks does not
// count as fitted.
bool SpectrumFitted(const velrixeds::Spectrum& spectrum) {
  return spectrum.markedPks.GetNumPks() > 0 && spectrum.markedPks.IsFitted();
}

}  // namespace

bool CalTreeView::HasMarked() const {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return false;
  // A selected spectrum is judged alone, even if others are marked; without one, a single marked
  // spectrum anywhere is enough. HasFitted follows the same rule.
  unsigned s = 0, k = 0;
  if (GetStndSpectrum(*cal, s, k)) return SpectrumMarked(cal->GetCalStandard(s).GetSpecStruct(k).spectrum);
  return AnyStandardSpectrum(*cal, SpectrumMarked);
}

bool CalTreeView::HasFitted() const {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return false;
  unsigned s = 0, k = 0;
  if (GetStndSpectrum(*cal, s, k)) return SpectrumFitted(cal->GetCalStandard(s).GetSpecStruct(k).spectrum);
  return AnyStandardSpectrum(*cal, SpectrumFitted);
}

void CalTreeView::ClearStndMarks(bool notify) {
  // With one standard's spectrum shown, only its peaks go; the template's
  // lines follow them through the view's hint.
  if (auto* pane = dynamic_cast<assay::ui::CalSpectrumPane*>(GetForm())) {
    // ClearMarkedPeaks sends the peaks hint itself, so this branch neither changes the templates
    // directly nor looks at notify.
    if (assay::ui::BaseCalEDSView* spectrumView = pane->GetView()) spectrumView->ClearMarkedPeaks();
    return;
  }
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  // An empty list of lines clears each template. With notify false the caller has to report the
  // change.
  for (unsigned i = 0; i < cal->GetNTemplates(); ++i) cal->UpdateTemplatePks(cal->GetTemplate(i).GetName(), {});
  if (notify) MatlChanged(nullptr, nullptr);
}

void CalTreeView::ClearStndFits() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  // With one standard's spectrum shown, only that spectrum is marked again
  // from its template's lines, and only its standard's intensities and
  // drift for that template are reset.
  if (dynamic_cast<assay::ui::CalSpectrumPane*>(GetForm()) != nullptr) {
    unsigned s = 0, k = 0;
    if (GetStndSpectrum(*cal, s, k)) {
      assay::StandardCal& standard = cal->GetCalStandard(s);
      // The name is copied because MarkStandard works on the standard that holds it, and a
      // reference into that entry could change during the call.
      const std::string name = standard.GetSpecStruct(k).name;
      cal->MarkStandard(standard, name);
      NotifyViews(assay::kHintFitProgress);
    }
    return;
  }
  for (unsigned s = 0; s < cal->GetNStandards(); ++s) {
    assay::StandardCal& standard = cal->GetCalStandard(s);
    for (unsigned k = 0; k < standard.GetNSpectra(); ++k) {
      const std::string name = standard.GetSpecStruct(k).name;
      cal->MarkStandard(standard, name);
    }
  }
  MatlChanged(nullptr, nullptr);
}

void CalTreeView::FitStndPks() {
  // Earlier fits are reset first, so that each request starts from freshly marked peaks. After
  // that either the selected spectrum alone is queued or one request for each spectrum of each
  // standard: 3 standards with 2 spectra each make 6 requests.
  ClearStndFits();
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  AnalysisQueueItem item;
  item.type = kRequestFitStandard;
  unsigned s = 0, k = 0;
  if (GetStndSpectrum(*cal, s, k)) {
    item.ownerName = cal->GetStandard(s).name;
    item.itemName = cal->GetCalStandard(s).GetSpecStruct(k).name;
    StartAnalysis(item, true);
    return;
  }
  // Names first: a request that starts at once may change the lists.
  std::vector<std::pair<std::string, std::string>> requests;
  for (unsigned i = 0; i < cal->GetNStandards(); ++i)
    for (unsigned j = 0; j < cal->GetCalStandard(i).GetNSpectra(); ++j)
      requests.emplace_back(cal->GetStandard(i).name, cal->GetCalStandard(i).GetSpecStruct(j).name);
  for (const auto& [owner, spectrum] : requests) {
    item.ownerName = owner;
    item.itemName = spectrum;
    StartAnalysis(item, true);
  }
}

bool CalTreeView::CanVerify(wxString& text) const {
  // The menu text is set in any case, so a disabled command also has its label.
  text = AssayUiString(kIdsVerifyCalibration);
  const assay::MaterialCal* cal = GetCalMatl();
  return cal != nullptr && rootItem_.IsOk() && !cal->name.empty();
}

void CalTreeView::Verify(bool checkMarkedLines) {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  std::vector<assay::CheckStruct> findings;
  // An empty list of findings is reported as well, so the user can tell a passed check from one
  // that did not run.
  cal->VerifyCal(findings, false, checkMarkedLines);
  if (findings.empty()) {
    Ask(AssayUiString(kIdsNoCalProblems), Wx(cal->name), wxOK | wxICON_EXCLAMATION);
    return;
  }
  ReportMessages(Wx(cal->name), findings);
}

void CalTreeView::ReportMessages(const wxString& caption, const std::vector<assay::CheckStruct>& checks) {
  const assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  const auto show = [&](const assay::CheckStruct& check) {
    wxString label, name;
    // The first valid position names the item, tried in the order analyte, known, standard,
    // template. A finding with both an analyte and a standard is thus shown under the analyte.
    // With no valid position, label and name stay empty.
    if (check.analyte >= 0 && static_cast<unsigned>(check.analyte) < cal->GetNAnalytes()) {
      label = AssayUiString(kIdsLabelAnalyte);
      name = Wx(cal->GetAnalyte(static_cast<unsigned>(check.analyte)).name);
    } else if (check.known >= 0 && static_cast<unsigned>(check.known) < cal->GetNKnowns()) {
      label = AssayUiString(kIdsLabelKnown);
      name = Wx(cal->GetKnown(static_cast<unsigned>(check.known)).stoichiometry);
    } else if (check.standard >= 0 && static_cast<unsigned>(check.standard) < cal->GetNStandards()) {
      label = AssayUiString(kIdsLabelStandard);
      name = Wx(cal->GetStandard(static_cast<unsigned>(check.standard)).name);
    } else if (check.templ >= 0 && static_cast<unsigned>(check.templ) < cal->GetNTemplates()) {
      label = AssayUiString(kIdsLabelTemplate);
      name = Wx(cal->GetTemplate(static_cast<unsigned>(check.templ)).GetName());
    }
    wxString text;
    text.Printf(AssayUiString(check.error ? kIdsVerifyError : kIdsVerifyWarning), label, name, Wx(check.text));
    const long icon = check.error ? wxICON_ERROR : wxICON_EXCLAMATION;
    return Ask(text, caption, wxOK | wxCANCEL | icon) == wxOK;
  };
  // Goes through the list twice, errors first and then warnings, keeping the order within each
  // group: warning A, error B, warning C are shown as B, A, C. Cancelling any message ends the
  // whole report.
  for (bool errors : {true, false})
    for (const assay::CheckStruct& check : checks)
      if (check.error == errors && !show(check)) return;
}

void CalTreeView::UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) {
  if (assay::MaterialCal* cal = GetCalMatl(); cal && templateName) cal->UpdateTemplatePks(templateName, lines);
}

void CalTreeView::SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr || old == changed) return;
  // The label takes the new name before the record is written, whatever item is selected at that
  // moment.
  if (old.name != changed.name && tree_->GetSelection().IsOk())
    tree_->SetItemText(tree_->GetSelection(), Wx(changed.name));
  // The selected analyte's tag names it; its name only when the selection
  // is no analyte of that record.
  int i = -1;
  const ItemKind kind = SelectedKind();
  if (kind == ItemKind::Analyte || kind == ItemKind::ReductionAnalyte) {
    const int tagged = IndexOf(*tree_, tree_->GetSelection());
    // The tag is trusted only if the record at that position still equals the old one. This tells
    // apart analytes that share a name, where a search by name could hit the wrong one.
    if (tagged >= 0 && static_cast<unsigned>(tagged) < cal->GetNAnalytes() && cal->GetBaseCalAnalyte(tagged) == old)
      i = tagged;
  }
  if (i < 0) i = cal->GetAnalyteNum(old.name);
  if (i >= 0) cal->SetAnalyte(static_cast<unsigned>(i), changed);
}

bool CalTreeView::HasTemplates() const {
  const assay::MaterialCal* cal = GetCalMatl();
  return cal != nullptr && rootItem_.IsOk() && cal->GetNTemplates() > 0;
}

void CalTreeView::UpdateAcqTmpls() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  // Settings are read into a fresh object and assigned only if reading succeeded, so a template
  // that is not stored under its name keeps what it has. With a template selected only that one is
  // reloaded, otherwise all are.
  const auto reload = [](assay::TemplateStruct& t) {
    AcqSettings settings;
    if (settings.ReadINITemplate(t.GetName().c_str(), nullptr, nullptr, nullptr, nullptr)) t.settings = settings;
  };
  if (assay::TemplateStruct* t = GetAcqTemplate()) {
    reload(*t);
  } else {
    for (unsigned i = 0; i < cal->GetNTemplates(); ++i) reload(cal->GetTemplate(i));
  }
  MatlChanged(nullptr, nullptr);
}

void CalTreeView::SaveAcqTmplsToReg() {
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return;
  // The stored names are read once, and a template is written only if its name is not among them.
  // Existing stored templates are therefore not overwritten, even when their settings differ.
  std::vector<std::string> stored;
  GetTemplateList(stored);
  const auto save = [&stored](const assay::TemplateStruct& t) {
    if (std::find(stored.begin(), stored.end(), t.GetName()) == stored.end())
      t.settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
  };
  if (const assay::TemplateStruct* t = GetAcqTemplate()) {
    save(*t);
    return;
  }
  for (unsigned i = 0; i < cal->GetNTemplates(); ++i) save(cal->GetTemplate(i));
}

// --- analysis queue -------------------------------------------------------------------------

velrix::BaseThreadedCommand* CalTreeView::MakeFitCommand(assay::MaterialCal& cal, const std::string& owner,
                                                         const std::string& spectrumName, bool standardFlag,
                                                         bool sample) {
  // Finds the owner and the spectrum by name and returns null if either has gone, so a request
  // that waited too long starts nothing. Only samples can ask for drift; for standards it stays
  // false.
  assay::StandardCal* standard = nullptr;
  bool drift = false;
  if (sample) {
    auto* doc = dynamic_cast<QntDoc*>(GetDocument());
    assay::QntSampleStruct* s = doc ? doc->samples.Find(owner) : nullptr;
    if (s == nullptr) return nullptr;
    standard = &s->data;
    drift = s->UseDrift();
  } else {
    const int n = cal.GetStandardNum(owner);
    if (n < 0) return nullptr;
    standard = &cal.GetCalStandard(static_cast<unsigned>(n));
  }
  const int k = standard->GetSpectrumNum(spectrumName);
  if (k < 0) return nullptr;
  // The spectrum is prepared before the command is made, since the command is given names rather
  // than the spectrum itself.
  cal.PreConditionPkFit(standard->GetSpecStruct(static_cast<unsigned>(k)).spectrum);
  // The view owns the adapter and the command is handed a reference to it. Making the next adapter
  // destroys this one, so an earlier command must be finished with it by then.
  intensity_ = std::make_unique<IntensityAdapter>(*this, owner, cal.name, sample);
  const int mode = cal.fitSettings.extractionMode;
  // The two fitted modes need a peak fit; the remaining modes take the intensity directly.
  if (mode == assay::QNTProfileFitSettings::FittedPeakArea || mode == assay::QNTProfileFitSettings::FittedPeakHeight)
    return new assay::CalPkFitCommand(-1, *intensity_, spectrumName, standardFlag, drift);
  return new assay::DirectIntensityCommand(-1, *intensity_, spectrumName, standardFlag, drift);
}

velrix::BaseThreadedCommand* CalTreeView::CreateThread(const AnalysisQueueItem& item) {
  // The base class is asked first, and the kinds added here are tried only if it returns no
  // command. Null means that the request cannot be carried out.
  if (velrix::BaseThreadedCommand* command = BaseMatlTreeView::CreateThread(item)) return command;
  assay::MaterialCal* cal = GetCalMatl();
  if (cal == nullptr) return nullptr;
  switch (item.type) {
    case kRequestFitStandard: return MakeFitCommand(*cal, item.ownerName, item.itemName, true, false);
    case kRequestStndFacts: return assay::ui::CreateStndFactsThread(*this, item);
    default: return nullptr;
  }
}

// --- printing -------------------------------------------------------------------------------

namespace {

// The calibration report, in landscape: a header with the calibration's
// name, total weight, difference analyte, calculation, density and
// thickness; for a film of known composition its composition; the
// analytes with their peaks, limits and drift; the known constituents; each
// standard with its thickness, density, concentrations and intensities; and
// the reduction. Every line has its place on the layout's grid, and the
// page count comes from where the last line fell, so nothing is cut off
// whatever the lists hold.
class CalPrintout : public material::ui::MaterialPrintout {
public:
  explicit CalPrintout(const assay::MaterialCal& cal)
      : MaterialPrintout(cal, AssayUiString(kIdsCalReportTitle)), cal_(cal) {
    // The report is wide: the print dialog offers landscape, and the
    // orientation before it comes back once the report is done.
    if (wxDocManager* manager = wxDocManager::GetDocumentManager()) {
      wxPrintData& data = manager->GetPageSetupDialogData().GetPrintData();
      previousOrientation_ = data.GetOrientation();
      data.SetOrientation(wxLANDSCAPE);
    }
  }
  // Puts back the orientation saved by the constructor. The setting belongs to the document
  // manager and is shared, so without this later printouts would come out in landscape too.
  ~CalPrintout() override {
    if (wxDocManager* manager = wxDocManager::GetDocumentManager())
      manager->GetPageSetupDialogData().GetPrintData().SetOrientation(previousOrientation_);
  }
  const assay::MaterialCal& Cal() const { return cal_; }

protected:
  wxString PageHeading() const override { return AssayUiString(kIdsCalReportTitle); }
  wxString PageTitle() const override { return "Calibration"; }

  void PrintContents(Page& page) override {
    const assay::MaterialCal& cal = cal_;
    const unsigned nA = cal.GetNAnalytes(), nK = cal.GetNKnowns(), nS = cal.GetNStandards();
    const material::CalcTypes type = cal.GetCalcType();
    // The method also runs without a device context, to find where the last line falls. Anything
    // that draws must test page.dc, while the line arithmetic below must run the same way on each
    // call.
    if (page.dc && page.page == 1) {
      std::vector<wxString> lines = {"Name: " + Wx(cal.name) + ":",
                                     "Total Weight (wt%): " + Number(cal.totalWeight),
                                     "Difference Analyte: " + Wx(cal.differenceAnalyte)};
      switch (type) {
        case material::CalcConcentrations: lines.push_back("Calculation Type: Concentration"); break;
        case material::CalcThickness: lines.push_back("Calculation Type: Thickness"); break;
        case material::CalcConcentrationsAndThickness:
          lines.push_back("Calculation: Thickness and Concentration");
          break;
        default: lines.push_back("Calculation Type: None"); break;
      }
      const material::Standard& own = cal.ownStandard;
      lines.push_back(wxString::FromUTF8("Density (g/cm\xC2\xB3): ") + Number(own.density));
      if (type == material::CalcThickness || type == material::CalcConcentrationsAndThickness)
        lines.push_back("Thickness Analyte: " + Wx(cal.thicknessAnalyte));
      const double f = cal.GetThickUnitsMul(own.density);
      if (own.thickness != 0.0)
        lines.push_back("Thickness (" + Wx(cal.GetThickUnitsStr(own.density)) +
                        "): " + Wx(velrix::GetErrorNumStr(own.thickness * f, own.thicknessError * f)));
      else
        lines.push_back("Thickness: Bulk");
      wxDC& dc = *page.dc;
      dc.SetFont(page.normal);
      const int h = page.lineHeight * 2 / 3;
      for (size_t i = 0; i < lines.size(); ++i)
        DrawText(dc, lines[i], wxPoint(page.body.x, page.body.y + static_cast<int>(i) * h));
    }
    page.lastLine = std::max(page.lastLine, 4u);
    PlotTableStruct table;
    table.lineWidth = 20;
    table.gridColour = table.headerColour = table.bodyColour = *wxBLACK;
    table.backColour = *wxWHITE;
    material::ui::TableDrawStruct draw;
    unsigned line = 5;
    if (type == material::CalcThickness && nA > 0) {
      // The header and the film's table are page 1's alone; later pages
      // count from the same line so that every position agrees.
      if (page.page <= 1) {
        PrintTitle(page, "Composition of Film", 5, true);
        table.widths = {20, 20};
        PrintMatlTable(page, table, draw, {"Name", "Conc. (wt%)"}, nA, 7, [](wxDC& dc, const wxRect& cell, int row,
                                                                           int column, void* data) {
          const auto& [printout, i] = Cell(data, row);
          const assay::MaterialCal& c = printout->Cal();
          Text(dc, cell, data,
               column == 0 ? Wx(c.GetAnalyte(i).name)
                           : Wx(velrix::GetErrorNumStr(c.ownStandard.GetC(i), c.ownStandard.GetCError(i))));
        });
      }
      line = nA + 8;
    }
    if (nA > 0) {
      PrintTitle(page, "Analytes", line, true);
      table.widths = {20, 10, 18, 13, 13, 11, 11, 11, 18};
      PrintMatlTable(page, table, draw,
                     {"Name", "Element", "Stoichiometry", "Peak E", "Peak W", "Max.C", "Min.C", "Drift",
                      "Correction Date"},
                     nA, line + 2, [](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
                       const auto& [printout, i] = Cell(data, row);
                       const material::BaseAnalyteCal& a = printout->Cal().GetBaseCalAnalyte(i);
                       wxString text;
                       switch (column) {
                         case 0: text = Wx(a.name); break;
                         case 1: text = Wx(a.element); break;
                         case 2: text = Wx(a.stoichiometry); break;
                         case 3: text = Number(a.peakEnergy); break;
                         case 4: text = Number(a.peakWidth); break;
                         case 5: text = Number(a.maxConc); break;
                         case 6: text = Number(a.minConc); break;
                         case 7: text = Number(a.driftCorrection); break;
                         default:
                           text = a.driftDate == 0 ? wxString("None")
                                                   : wxDateTime(static_cast<time_t>(a.driftDate)).Format("%b %d, %Y");
                       }
                       Text(dc, cell, data, text);
                     });
      line += nA + 4;
    }
    if (nK > 0) {
      PrintTitle(page, "Known Constituents", line, true);
      table.widths = {40, 40};
      PrintMatlTable(page, table, draw, {"Stoichiometry", "Conc. (wt%)"}, nK, line + 2, material::ui::DrawKnCell);
      line += nK + 4;
    }
    if (nS > 0) {
      PrintTitle(page, "Standards", line, true);
      line += 2;
      table.widths = {30, 30, 30};
      for (unsigned s = 0; s < nS; ++s) {
        const assay::StandardCal& standard = cal.GetCalStandard(s);
        // The three text lines begin half a step down and end 3.5 * 2/3, about 2.3, grid lines
        // below the start, so they stay clear of the table at line + 3. The block is drawn only on
        // the page that holds its first line.
        page.lastLine = std::max(page.lastLine, line + 2);
        if (page.dc && page.Holds(line)) {
          wxDC& dc = *page.dc;
          dc.SetFont(page.normal);
          const int h = page.lineHeight * 2 / 3;
          const int y = page.body.y + page.Offset(line) + h / 2;
          const double f = cal.GetThickUnitsMul(standard.density);
          const wxString lines[] = {
              "Name: " + Wx(standard.name),
              "Thickness (" + Wx(cal.GetThickUnitsStr(standard.density)) + "): " + Number(standard.thickness * f),
              wxString::FromUTF8("Density (g/cm\xC2\xB3): ") + Number(standard.density)};
          for (int i = 0; i < 3; ++i) DrawText(dc, lines[i], wxPoint(page.body.x, y + i * h));
        }
        // The cell function captures nothing, so the standard's number reaches it through the draw
        // record. It must be set before each table is printed.
        draw.index = static_cast<int>(s);
        PrintMatlTable(page, table, draw, {"Analytes", "Conc. (wt%)", assay::ui::IntensityLabel("Intensity (cps)", &cal)}, nA,
                       line + 3,
                       [](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
                         const auto& [printout, i] = Cell(data, row);
                         const assay::MaterialCal& c = printout->Cal();
                         const auto* d = static_cast<material::ui::TableDrawStruct*>(data);
                         const assay::StandardCal& st = c.GetCalStandard(static_cast<unsigned>(d->index));
                         const wxString text =
                             column == 0   ? Wx(c.GetAnalyte(i).name)
                             : column == 1 ? Wx(velrix::GetErrorNumStr(st.GetC(i), st.GetCError(i)))
                                           : Wx(velrix::GetErrorNumStr(st.GetI(i), st.GetIError(i)));
                         Text(dc, cell, data, text);
                       });
        // Each standard takes its analyte rows plus 5 lines; with 3 analytes the next one starts 8
        // lines further down.
        line += nA + 5;
      }
    }
    PrintTitle(page, Wx(material::GetReductionStr(cal.GetReductionType())), line, true);
    // The reduction's title is the last item, so its line decides how many pages the report needs
    // unless something has already reached further.
    page.lastLine = std::max(page.lastLine, line);
  }

private:
  static wxString Number(double value) { return wxString::Format("%.6g", value); }
  // The report and the calibration's row of a table cell.
  static std::pair<const CalPrintout*, unsigned> Cell(void* data, int row) {
    // The row counts from the top of the part being drawn, so firstRow is added: if a part begins
    // at record 10, its row 2 is record 12.
    const auto* d = static_cast<material::ui::TableDrawStruct*>(data);
    return {static_cast<const CalPrintout*>(d->printout), d->firstRow + static_cast<unsigned>(row)};
  }
  static void Text(wxDC& dc, const wxRect& cell, void* data, const wxString& text) {
    auto* d = static_cast<material::ui::TableDrawStruct*>(data);
    d->printout->DrawText(dc, text, wxPoint(cell.x + d->leftMargin, cell.y + cell.height / 4));
  }

  // A reference, not a copy: the calibration has to stay alive as long as the printout.
  const assay::MaterialCal& cal_;
  wxPrintOrientation previousOrientation_ = wxPORTRAIT;
};

}  // namespace

wxPrintout* CalTreeView::OnCreatePrintout() {
  // The form shown may supply its own printout, which then takes precedence. If it has none, the
  // whole calibration is printed, and without a calibration the result is null.
  if (MatlForm* form = GetForm())
    if (wxPrintout* own = form->CreateFormPrintout()) return own;
  const assay::MaterialCal* cal = GetCalMatl();
  return cal ? new CalPrintout(*cal) : nullptr;
}

// Draws nothing, as the calibration report is drawn by the printout that OnCreatePrintout returns.
void CalTreeView::PrintContents(wxDC&, wxRect&, const wxFont&, const wxFont&) {}

}  // namespace assayui
