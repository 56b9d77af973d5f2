/*
 * Shows multi-layer calibrations as a tree: each holds its layers, then a folder of standards and
 * one of templates, and each layer holds a calibration tree run by CalTreeView. Four remembered
 * items (root, layer, two folders) say what is current, and records are found by label or
 * position, so items and data must stay in step. A selection loads its calibration, expands it and
 * picks a form. An edit commits or drops the form, changes the calibration and calls
 * LayersChanged; OnUpdate then brings the items into line. Forms work through LayersTreeFormHost,
 * which passes calls to the tree or a CalTreeFormHost.
 */
#include "layersui/layerscaltree.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

#include <algorithm>
#include <typeinfo>

#include "assay/calstore.h"
#include "assayui/assayresources.h"
#include "assayui/formfactory.h"
#include "layers/layerstore.h"
#include "layersui/layerscaldocs.h"
#include "layersui/layersframes.h"
#include "layersui/layersresources.h"
#include "material/ui/materialframe.h"
#include "material/ui/wxclipboard.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"

namespace layersui {

wxIMPLEMENT_DYNAMIC_CLASS(LayersCalTreeView, assayui::CalTreeView);

namespace {

using assayui::ItemKind;
using material::ui::MatlForm;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Keeps LoadLayersTree from running again from the notifications that
// relabelling raises.
bool loadingLayersTree = false;


// An index outside the children gives an invalid item, which callers test with IsOk. Index 0 under
// a layer item is the root of that layer's calibration.
wxTreeItemId NthChild(const wxTreeCtrl& tree, const wxTreeItemId& parent, int n) {
  const std::vector<wxTreeItemId> children = material::ui::ChildItems(tree, parent);
  return n >= 0 && static_cast<size_t>(n) < children.size() ? children[static_cast<size_t>(n)] : wxTreeItemId();
}

// Counts from 0 among the siblings; -1 stands for an invalid item.
int PositionOf(const wxTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return -1;
  const std::vector<wxTreeItemId> siblings = material::ui::ChildItems(tree, tree.GetItemParent(item));
  const auto it = std::find(siblings.begin(), siblings.end(), item);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

// Whether item is ancestor or lies below it.
bool IsWithin(const wxTreeCtrl& tree, wxTreeItemId item, const wxTreeItemId& ancestor) {
  // An unset ancestor contains nothing. The walk below ends when the parent of the hidden root
  // comes back invalid.
  if (!ancestor.IsOk()) return false;
  for (; item.IsOk(); item = tree.GetItemParent(item))
    if (item == ancestor) return true;
  return false;
}

unsigned SpectrumFormat() {
  // Registered on the first call and kept, so copy and paste use the same number.
  static const unsigned format = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  return format;
}

// Empties the clipboard before a copy and hands the copy over after it
// (the system's clipboard through its own calls).
void EmptyClipboard(material::Clipboard& clipboard) {
  // A clipboard of another kind is left as it is.
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard))
    wx->Empty();
  else if (auto* memory = dynamic_cast<material::MemoryClipboard*>(&clipboard))
    memory->Empty();
}
void FlushClipboard(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard)) wx->Flush();
}

}  // namespace

// The intensity commands of a multi-layer standard's spectrum reach the
// calibration through this adapter, which finds the calibration and the
// standard again by name when they complete.
class LayersCalTreeView::LayersIntensityAdapter : public layers::LayersIntensityDocument {
public:
  // Keeps names and no pointers: the calibration's vectors may move or lose their records while a
  // command runs.
  LayersIntensityAdapter(LayersCalTreeView& view, std::string standard, std::string calName)
      : view_(view), standard_(std::move(standard)), calName_(std::move(calName)) {}

  layers::QntLayerCal* FindCalibration() override {
    layers::QntLayerCal* cal = view_.GetLayersCal();
    // Another calibration shown meanwhile receives nothing.
    return cal && cal->name == calName_ ? cal : nullptr;
  }
  layers::LayerStandardCal* FindStandard() override {
    layers::QntLayerCal* cal = FindCalibration();
    // The pointer returned is for use at once, because adding or erasing a standard may move the
    // vector's elements.
    const int n = cal ? cal->GetStandardNum(standard_) : -1;
    return n >= 0 ? &cal->standards[static_cast<size_t>(n)] : nullptr;
  }
  void UpdateAllViews(long hint, int) override {
    if (wxDocument* doc = view_.GetDocument()) {
      // The hint object lives for the length of this call, which is enough as wxDocument calls the
      // views directly.
      ViewHint object(hint, nullptr);
      doc->UpdateAllViews(nullptr, &object);
    }
  }
  // Without a name or a sender, so this view is brought up to date as well.
  void LayersChanged() override { view_.LayersChanged(nullptr, nullptr); }

private:
  // A reference, so the adapter must not outlive the view; the view owns it through
  // layersIntensity_.
  LayersCalTreeView& view_;
  std::string standard_, calName_;
};

velrix::BaseThreadedCommand* LayersCalTreeView::MakeLayerFitCommand(const material::ui::AnalysisQueueItem& item) {
  layers::QntLayerCal* cal = GetLayersCal();
  // The queue item holds names. A standard or spectrum renamed or deleted since it was queued is
  // not found, and null tells the caller that there is nothing to run.
  const int s = cal ? cal->GetStandardNum(item.ownerName) : -1;
  if (s < 0) return nullptr;
  layers::LayerStandardCal& standard = cal->standards[static_cast<size_t>(s)];
  const int k = standard.GetSpectrumNum(item.itemName);
  if (k < 0) return nullptr;
  // Prepares the calibration's own spectrum, before either kind of command is made.
  cal->PreConditionPkFit(standard.spectra[static_cast<size_t>(k)].spectrum);
  // Kept in a member because the command is given a reference to it. Making the next command
  // destroys this adapter, so the earlier command must be done with it by then.
  layersIntensity_ = std::make_unique<LayersIntensityAdapter>(*this, item.ownerName, cal->name);
  // The two fitted modes need a peak fit; the remaining modes read the intensity directly from the
  // spectrum.
  const int mode = cal->fitSettings.extractionMode;
  if (mode == assay::QNTProfileFitSettings::FittedPeakArea || mode == assay::QNTProfileFitSettings::FittedPeakHeight)
    return new layers::LayersPkFitCommand(-1, *layersIntensity_, item.itemName, true, false);
  return new layers::LayersDirectIntensityCommand(-1, *layersIntensity_, item.itemName, true, false);
}

// --- creation ------------------------------------------------------------------------------

LayersCalTreeView::LayersCalTreeView() = default;
LayersCalTreeView::~LayersCalTreeView() = default;

void LayersCalTreeView::OnCreateTree() {
  assayui::CalTreeView::OnCreateTree();
  if (wxImageList* images = tree_->GetImageList()) {
    // Layer, multi-layer calibration, dragged layer, sample or layer
    // result, unknown spectrum.
    const wxArtID art[] = {wxART_GO_DOWN, wxART_HARDDISK, wxART_GO_FORWARD, wxART_REPORT_VIEW, wxART_NORMAL_FILE};
    // Appended after the base's images, and an image's index is its place in the list. The order
    // of the array therefore has to agree with the kImage constants used for the items.
    for (const wxArtID& id : art) images->Add(wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(16, 16)));
  }
  // Runs before the material tree's handler, which it replaces.
  tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
    // Handlers bound later run first in wxWidgets, and without a call to Skip the event ends here.
    // A veto keeps the label editor from opening.
    if (!OnBeginLayersLabelEdit(event.GetItem())) event.Veto();
  });
}

// --- the document ------------------------------------------------------------------------------

layers::QntLayerCal* LayersCalTreeView::GetLayersCal() const {
  auto* doc = dynamic_cast<LayersCalDoc*>(GetDocument());
  // Points into the document, so the address stays the same when another calibration is read into
  // cal. Null means that the document is of another type, and callers have to test for it.
  return doc ? &doc->cal : nullptr;
}

bool LayersCalTreeView::ReadLayersCal(const char* name) {
  auto* doc = dynamic_cast<LayersCalDoc*>(GetDocument());
  // Reads straight into the document's calibration, so pointers to its layers or standards are
  // stale afterwards. For a file document the source and the target are the same object and
  // nothing changes.
  return doc != nullptr && name != nullptr && doc->ReadMaterial(name, doc->cal);
}

void LayersCalTreeView::LayersChanged(const char* name, wxView* sender) {
  // The calibration documents take the name and update their views themselves. A document of
  // another type is merely marked modified.
  if (auto* doc = dynamic_cast<LayersCalDoc*>(GetDocument()))
    doc->MatlChanged(name, sender);
  else if (wxDocument* other = GetDocument())
    other->Modify(true);
}

void LayersCalTreeView::MatlChanged(const char* newName, MatlForm*) {
  // A name that arrives here belongs to the selected layer's calibration and is put there. It is
  // not passed on below, where it would rename the whole multi-layer calibration.
  if (newName != nullptr && currentLayer_.IsOk())
    if (layers::LayerCal* layer = GetSelectedLayer()) layer->cal.name = newName;
  LayersChanged(nullptr, nullptr);
}

bool LayersCalTreeView::CanUseMaterialName(const char* name) const {
  // Names have to be free only in the list of stored calibrations; a calibration in a file may
  // take any name.
  if (dynamic_cast<LayersCalsDoc*>(GetDocument()) == nullptr || name == nullptr) return true;
  // The shown calibration may keep its own name (in another case too).
  if (const layers::QntLayerCal* cal = GetLayersCal(); cal && layers::SameQntLayerCalName(cal->name, name))
    return true;
  return !layers::QntLayerCalNameUsed(name);
}

bool LayersCalTreeView::CanUseStandardName(const char* name) const {
  const layers::QntLayerCal* cal = GetLayersCal();
  return cal != nullptr && name != nullptr && cal->CanUseStandardName(name);
}

// --- items -----------------------------------------------------------------------------------

wxTreeItemId LayersCalTreeView::GetRootItem(const wxTreeItemId& item) const {
  // The hidden root belongs to no calibration and gives an invalid item.
  if (!tree_ || !item.IsOk() || item == tree_->GetRootItem()) return {};
  return FindItemRoot(item);
}

wxTreeItemId LayersCalTreeView::GetMaterialItem(const wxTreeItemId& item) const {
  // The layer calibration's root lies three levels below the hidden root:
  // calibration, layer, layer calibration.
  if (!tree_ || !item.IsOk()) return {};
  std::vector<wxTreeItemId> path;
  for (wxTreeItemId i = item; i.IsOk() && i != tree_->GetRootItem(); i = tree_->GetItemParent(i)) path.push_back(i);
  // The path runs from the item up to the calibration, so the third entry from its end lies on the
  // third level. For a folder inside a layer's calibration the path is folder, layer calibration,
  // layer, calibration: size 4, index 1, the layer calibration. The calibration and layer items
  // have paths of 1 and 2 and give none.
  return path.size() >= 3 ? path[path.size() - 3] : wxTreeItemId();
}

bool LayersCalTreeView::IsLayerItem(const wxTreeItemId& item) const {
  // Layers of a calibration that is not current do not count, since the remembered folders and the
  // document's data belong to the current one.
  if (!tree_ || !item.IsOk() || !currentRoot_.IsOk() || tree_->GetItemParent(item) != currentRoot_) return false;
  return item != layerStandardsItem_ && item != layerTemplatesItem_;
}

wxTreeItemId LayersCalTreeView::GetSelectedLayerItem() const {
  if (!tree_ || !currentRoot_.IsOk()) return {};
  wxTreeItemId item = tree_->GetSelection();
  // Climbs to the direct child of the current root. From a selection outside it, or on the root
  // itself, the climb ends at the hidden root and the test below gives none.
  while (item.IsOk() && tree_->GetItemParent(item).IsOk() && tree_->GetItemParent(item) != currentRoot_)
    item = tree_->GetItemParent(item);
  if (!item.IsOk() || tree_->GetItemParent(item) != currentRoot_) return {};
  // A layer is followed by at least the two folders.
  const wxTreeItemId next = tree_->GetNextSibling(item);
  // With layers L1 and L2, L2 is followed by the standards and the templates and passes. The
  // standards folder has one sibling after it and the templates folder none, so both fail. This
  // works without the remembered folder items.
  return next.IsOk() && tree_->GetNextSibling(next).IsOk() ? item : wxTreeItemId();
}

int LayersCalTreeView::GetSelectedLayerNum() const {
  const wxTreeItemId item = GetSelectedLayerItem();
  const layers::QntLayerCal* cal = GetLayersCal();
  // Looks the layer up by its label. A renamed record must therefore get its new label before the
  // next lookup, and layer names must be unique within the calibration.
  return item.IsOk() && cal ? cal->GetLayerNum(Utf8(tree_->GetItemText(item))) : -1;
}

layers::LayerCal* LayersCalTreeView::GetSelectedLayer() const {
  const int n = GetSelectedLayerNum();
  // A number of 0 or more proves that there is a calibration, so it is not tested again. The
  // pointer is good until layers are added, moved or removed.
  return n >= 0 ? &GetLayersCal()->layers[static_cast<size_t>(n)] : nullptr;
}

assay::MaterialCal* LayersCalTreeView::GetCalMatl() const {
  // Null means that the selection lies outside the layers. Many methods below use this to decide
  // between the base's handling of a single calibration and their own. It is not null on the layer
  // item itself, so code that treats that item differently has to test for it first.
  layers::LayerCal* layer = GetSelectedLayer();
  return layer ? &layer->cal : nullptr;
}

wxTreeItemId LayersCalTreeView::StandardItemOf(const wxTreeItemId& item) const {
  if (!tree_ || !layerStandardsItem_.IsOk()) return {};
  // Gives the standard for itself and for anything below it. The folder has no such ancestor and
  // gives an invalid item.
  for (wxTreeItemId i = item; i.IsOk(); i = tree_->GetItemParent(i))
    if (tree_->GetItemParent(i) == layerStandardsItem_) return i;
  return {};
}

wxTreeItemId LayersCalTreeView::TemplateItemOf(const wxTreeItemId& item) const {
  if (!tree_ || !layerTemplatesItem_.IsOk()) return {};
  // Works as for the standards: a template's source, optics and detector items lead to the
  // template.
  for (wxTreeItemId i = item; i.IsOk(); i = tree_->GetItemParent(i))
    if (tree_->GetItemParent(i) == layerTemplatesItem_) return i;
  return {};
}

int LayersCalTreeView::GetSelectedStandardNum() const {
  const layers::QntLayerCal* cal = GetLayersCal();
  const wxTreeItemId item = tree_ ? StandardItemOf(tree_->GetSelection()) : wxTreeItemId();
  // The label is the key here too, which is why standard names must be unique.
  return cal && item.IsOk() ? cal->GetStandardNum(Utf8(tree_->GetItemText(item))) : -1;
}

layers::LayerStandardCal* LayersCalTreeView::GetSelectedStandard() const {
  const int n = GetSelectedStandardNum();
  return n >= 0 ? &GetLayersCal()->standards[static_cast<size_t>(n)] : nullptr;
}

int LayersCalTreeView::GetStandardChildPos() const {
  if (!tree_ || !layerStandardsItem_.IsOk()) return -1;
  const wxTreeItemId selected = tree_->GetSelection();
  // Accepts direct children of a standard and nothing else; the standard itself gives -1.
  if (!selected.IsOk() || tree_->GetItemParent(tree_->GetItemParent(selected)) != layerStandardsItem_) return -1;
  return PositionOf(*tree_, selected);
}

int LayersCalTreeView::GetSelectedStandardLayer() const {
  const layers::LayerStandardCal* standard = GetSelectedStandard();
  const int pos = GetStandardChildPos();
  // The layer entries are a standard's first children, so their position is the layer's number.
  return standard && pos >= 0 && static_cast<size_t>(pos) < standard->layers.size() ? pos : -1;
}

int LayersCalTreeView::GetSelectedStandardSpectrum() const {
  const layers::LayerStandardCal* standard = GetSelectedStandard();
  const int pos = GetStandardChildPos();
  if (standard == nullptr || pos < 0 || static_cast<size_t>(pos) < standard->layers.size()) return -1;
  // The spectra follow the layer entries. With 2 layers and 3 spectra, positions 0 and 1 are
  // layers and 2 to 4 spectra, so position 3 gives spectrum 1.
  const size_t k = static_cast<size_t>(pos) - standard->layers.size();
  return k < standard->spectra.size() ? static_cast<int>(k) : -1;
}

int LayersCalTreeView::GetSelectedLineSetNum() const {
  const layers::QntLayerCal* cal = GetLayersCal();
  const wxTreeItemId item = tree_ ? TemplateItemOf(tree_->GetSelection()) : wxTreeItemId();
  return cal && item.IsOk() ? cal->GetLineSetNum(Utf8(tree_->GetItemText(item))) : -1;
}

assay::SpectrumStruct* LayersCalTreeView::GetSelectedSpectrum() {
  // Spectra inside a layer belong to that layer's calibration, which the base handles; what
  // remains are those of the multi-layer standards.
  if (GetCalMatl() != nullptr) return CalTreeView::GetSelectedSpectrum();
  layers::LayerStandardCal* standard = GetSelectedStandard();
  const int k = GetSelectedStandardSpectrum();
  return standard && k >= 0 ? &standard->spectra[static_cast<size_t>(k)] : nullptr;
}

// --- building and loading the tree ------------------------------------------------------------

void LayersCalTreeView::ClearLayersSelect() {
  // The four go together: a layer or folder item means nothing without the root it was found
  // under.
  currentRoot_ = currentLayer_ = layerStandardsItem_ = layerTemplatesItem_ = wxTreeItemId();
}

void LayersCalTreeView::ClearSelect() { CalTreeView::ClearSelect(); }

void LayersCalTreeView::BuildTree() {
  auto* doc = dynamic_cast<LayersCalDoc*>(GetDocument());
  if (!tree_ || doc == nullptr) return;
  if (currentRoot_.IsOk()) tree_->Collapse(currentRoot_);
  // Forgotten before the items are deleted, so that selection events raised by the deletion do not
  // meet items that are gone.
  ClearLayersSelect();
  ClearSelect();
  // The form shown may edit an item about to go.
  material::ui::MatlFrame* frame = GetMatlFrame();
  if (frame) frame->SetForm(assayui::EmptyFormClass());
  tree_->DeleteChildren(tree_->GetRootItem());
  std::vector<std::string> names;
  doc->GetCalList1(names);
  for (const std::string& name : names) {
    const wxTreeItemId root = tree_->AppendItem(tree_->GetRootItem(), Wx(name), kImageLayersCal, kImageLayersCal);
    std::vector<std::string> layerNames, calNames;
    // For the list document this reads each calibration from the store, but keeps only the names.
    doc->GetLayerLists(name.c_str(), layerNames, calNames);
    for (size_t i = 0; i < layerNames.size(); ++i) {
      const wxTreeItemId layer = tree_->AppendItem(root, Wx(layerNames[i]), kImageLayer, kImageLayer);
      // Builds the layer's subtree from the name alone; LoadLayersTree puts in the contents.
      PopulateCalTree(layer, Wx(i < calNames.size() ? calNames[i] : std::string()));
    }
    // The two folders must be the last children, standards before templates. Other methods find
    // them by that place and take whatever stands before them as layers.
    tree_->AppendItem(root, LayersString(kIdsLayerStandardsFolder), material::ui::kImageStandard,
                      material::ui::kImageStandard);
    tree_->AppendItem(root, LayersString(kIdsLayerTemplatesFolder), assayui::kImageTemplates,
                      assayui::kImageTemplates);
    // Loads the current calibration at once. The others get their contents when they are expanded
    // or selected.
    if (name == doc->cal.name) LoadLayersTree(root, doc->cal);
  }
  // With no calibration there is no item to select, so no selection will refresh the form; it is
  // done here.
  if (names.empty() && frame)
    if (MatlForm* form = frame->GetForm()) form->UpdateData(false);
}

bool LayersCalTreeView::LoadLayersTree(const wxTreeItemId& root, const layers::QntLayerCal& cal) {
  // A call made while loading is under way reports success and does nothing, as the outer call
  // finishes the work.
  if (loadingLayersTree || !tree_ || !root.IsOk()) return true;
  // Stays set until the end of this method. A return added in between would have to clear it, or
  // no tree would load again.
  loadingLayersTree = true;
  // Remembered so that drop moves the selection only while it is still where it was at the start.
  const wxTreeItemId selected = tree_->GetSelection();
  // Deletes an item, moving the selection off it to parent first.
  const auto drop = [&](const wxTreeItemId& item, const wxTreeItemId& parent) {
    if (IsWithin(*tree_, tree_->GetSelection(), item) && tree_->GetSelection() == selected) tree_->SelectItem(parent);
    // The remembered layer and the base's items below it must not outlive the deleted item.
    if (item == currentLayer_) {
      currentLayer_ = wxTreeItemId();
      ClearSelect();
    }
    tree_->Delete(item);
  };
  std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, root);
  // The last two children are the folders; the layer items before them
  // follow the calibration's layers (a calibration replaced as a whole may
  // have another count).
  const size_t nItems = children.size() >= 2 ? children.size() - 2 : 0;
  // A root with 5 children has 3 layer items. A calibration of 2 layers drops the item at index 2;
  // one of 4 layers inserts an item at index 3, ahead of the folders.
  for (size_t i = cal.layers.size(); i < nItems; ++i) drop(children[i], root);
  for (size_t i = nItems; i < cal.layers.size(); ++i) {
    const wxTreeItemId layer = tree_->InsertItem(root, i, Wx(cal.layers[i].name), kImageLayer, kImageLayer);
    PopulateCalTree(layer, Wx(cal.layers[i].cal.name));
  }
  // Read again, because the drops and inserts have shifted the positions.
  children = material::ui::ChildItems(*tree_, root);
  for (size_t i = 0; i < cal.layers.size() && i < children.size(); ++i) {
    const layers::LayerCal& layer = cal.layers[i];
    tree_->SetItemText(children[i], Wx(layer.name));
    // A layer item has one child of interest, the root of its calibration. If it is missing the
    // subtree is built first, so that there is something to load into.
    wxTreeItemId matRoot = NthChild(*tree_, children[i], 0);
    if (!matRoot.IsOk()) matRoot = PopulateCalTree(children[i], Wx(layer.cal.name));
    tree_->SetItemText(matRoot, Wx(layer.cal.name));
    LoadMatlTree(matRoot, layer.cal);
  }
  // Taken from the end of the new list; with fewer than two children both stay invalid and their
  // parts are skipped.
  const wxTreeItemId standards = children.size() >= 2 ? children[children.size() - 2] : wxTreeItemId();
  const wxTreeItemId templates = children.size() >= 2 ? children.back() : wxTreeItemId();
  if (standards.IsOk()) {
    std::vector<wxTreeItemId> items = material::ui::ChildItems(*tree_, standards);
    for (size_t s = 0; s < cal.standards.size(); ++s) {
      wxTreeItemId item;
      // Existing items are relabelled in order and new ones appended, so items, selection and open
      // branches survive an update.
      if (s < items.size()) {
        item = items[s];
        tree_->SetItemText(item, Wx(cal.standards[s].name));
      } else {
        item = tree_->AppendItem(standards, Wx(cal.standards[s].name), material::ui::kImageStandard,
                                 material::ui::kImageStandard);
      }
      LoadStandardItems(item, cal, cal.standards[s]);
    }
    // Surplus items go last, when the ones kept have their new labels.
    for (size_t s = cal.standards.size(); s < items.size(); ++s) drop(items[s], standards);
  }
  if (templates.IsOk()) {
    std::vector<std::string> names;
    cal.GetTemplateNames(names);
    std::vector<wxTreeItemId> items = material::ui::ChildItems(*tree_, templates);
    for (size_t t = 0; t < names.size(); ++t) {
      wxTreeItemId item;
      if (t < items.size()) {
        item = items[t];
        tree_->SetItemText(item, Wx(names[t]));
      } else {
        item = tree_->AppendItem(templates, Wx(names[t]), assayui::kImageTemplate, assayui::kImageTemplate);
      }
      // Records the kind and number of the item. The form for a template is later chosen by that
      // kind.
      Tag(item, ItemKind::Template, static_cast<int>(t));
      AppendAcqTemplate(item, static_cast<int>(t));
    }
    for (size_t t = names.size(); t < items.size(); ++t) drop(items[t], templates);
  }
  // From here on notifications may load the tree again.
  loadingLayersTree = false;
  return true;
}

void LayersCalTreeView::LoadCurrentLayersTree() {
  if (const layers::QntLayerCal* cal = GetLayersCal(); cal && currentRoot_.IsOk()) LoadLayersTree(currentRoot_, *cal);
}

void LayersCalTreeView::LoadStandardItems(const wxTreeItemId& standardItem, const layers::QntLayerCal& cal,
                                          const layers::LayerStandardCal& standard) {
  if (!tree_ || !standardItem.IsOk()) return;
  std::vector<std::pair<wxString, int>> wanted;
  // Layer entries come first and spectra second: the position is what tells them apart later. The
  // label is the name of the calibration's layer, and the standard's own name is used where the
  // calibration has no such layer.
  for (size_t i = 0; i < standard.layers.size(); ++i)
    wanted.emplace_back(Wx(i < cal.layers.size() ? cal.layers[i].name : standard.layers[i].name), kImageLayer);
  for (const assay::SpectrumStruct& spectrum : standard.spectra)
    wanted.emplace_back(Wx(spectrum.name), assayui::kImageStdSpectrum);
  std::vector<wxTreeItemId> items = material::ui::ChildItems(*tree_, standardItem);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (i < items.size()) {
      tree_->SetItemText(items[i], wanted[i].first);
      // The image is set along with the label because an item can change its role. Going from 2
      // layers and 1 spectrum to 3 layers turns the item at position 2 from a spectrum into a
      // layer.
      tree_->SetItemImage(items[i], wanted[i].second);
      tree_->SetItemImage(items[i], wanted[i].second, wxTreeItemIcon_Selected);
    } else {
      tree_->AppendItem(standardItem, wanted[i].first, wanted[i].second, wanted[i].second);
    }
  }
  for (size_t i = wanted.size(); i < items.size(); ++i) {
    // The selection moves to the standard first, so the deletion does not leave it to the control
    // to pick another item.
    if (IsWithin(*tree_, tree_->GetSelection(), items[i])) tree_->SelectItem(standardItem);
    tree_->Delete(items[i]);
  }
}

wxTreeItemId LayersCalTreeView::GetCurrentRootItem() {
  const layers::QntLayerCal* cal = GetLayersCal();
  return cal ? FindItem(Wx(cal->name)) : wxTreeItemId();
}

void LayersCalTreeView::OnUpdate(wxView*, wxObject* hint) {
  // With no calibration expanded there is nothing to bring up to date, and the form is left alone
  // too.
  if (!tree_ || !currentRoot_.IsOk()) return;
  if (const layers::QntLayerCal* cal = GetLayersCal()) {
    // A rename of the calibration relabels its item first.
    if (tree_->GetItemText(currentRoot_) != Wx(cal->name)) tree_->SetItemText(currentRoot_, Wx(cal->name));
    // Adjusts the items that are there and does not rebuild the tree, so the user's selection
    // stays through an update.
    LoadLayersTree(currentRoot_, *cal);
  }
  tree_->Refresh();
  // The form beside the tree reloads with every document update.
  if (MatlForm* form = GetForm()) form->OnFormUpdate(hint);
}

// --- selection ---------------------------------------------------------------------------------

void LayersCalTreeView::OnSelchanged(const wxTreeItemId& item) {
  const wxTreeItemId top = GetRootItem(item);
  // Selecting the calibration itself finds no layer: the climb passes the root and ends at an
  // invalid item.
  if (!top.IsOk()) return;
  // The layer item on the way up, under the calibration now selected.
  wxTreeItemId layer = item;
  while (layer.IsOk() && tree_->GetItemParent(layer) != top) layer = tree_->GetItemParent(layer);
  const std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, top);
  const auto pos = std::find(children.begin(), children.end(), layer);
  // Rejects the two folders by position. With 2 layers and 2 folders, position 1 gives 1 + 2 = 3,
  // below 4, and is a layer; position 2 gives 4 and is not.
  if (pos == children.end() || static_cast<size_t>(pos - children.begin()) + 2 >= children.size()) layer = {};
  // A newly selected calibration is read before it is marked as current. If it cannot be read its
  // items are not loaded, while the steps below still run.
  if (top != currentRoot_ && ReadLayersCal(Utf8(tree_->GetItemText(top)).c_str()))
    if (const layers::QntLayerCal* cal = GetLayersCal()) LoadLayersTree(top, *cal);
  // Comes before the form is chosen, because the choice depends on the remembered root, layer and
  // folders.
  ExpandLayersTree(top, layer, true);
  SelectLayersForm(item);
}

void LayersCalTreeView::OnItemExpanding(const wxTreeItemId& item) {
  // Only the calibrations themselves load on expansion; deeper items came with them.
  if (!tree_ || !item.IsOk() || tree_->GetItemParent(item) != tree_->GetRootItem()) return;
  auto* doc = dynamic_cast<LayersCalDoc*>(GetDocument());
  if (doc == nullptr) return;
  const std::string name = Utf8(tree_->GetItemText(item));
  // The current calibration is shown from memory, the copy that edits go into.
  if (item == currentRoot_ || name == doc->cal.name) {
    LoadLayersTree(item, doc->cal);
    return;
  }
  // Expanding is not selecting, so another calibration is read into a local and the document's own
  // stays as it is.
  layers::QntLayerCal temporary;
  if (doc->ReadMaterial(name.c_str(), temporary)) LoadLayersTree(item, temporary);
}

bool LayersCalTreeView::ExpandLayersTree(const wxTreeItemId& root, const wxTreeItemId& layer, bool expand) {
  const wxTreeItemId selected = tree_->GetSelection();
  if (root.IsOk() && root == currentRoot_) {
    // Nothing changes place here: a selected item with children is opened, and false says that the
    // current layer is the same.
    if (layer == currentLayer_) {
      if (expand && selected.IsOk() && tree_->ItemHasChildren(selected)) tree_->Expand(selected);
      return false;
    }
    // One layer is open at a time, as the base's remembered items can follow a single calibration.
    if (currentLayer_.IsOk()) tree_->Collapse(currentLayer_);
    currentLayer_ = layer;
    if (layer.IsOk()) {
      ExpandCalTree(NthChild(*tree_, layer, 0), expand);
      if (selected == layer) tree_->Expand(layer);
    } else {
      // Outside the layers the base has no calibration to work on.
      ClearSelect();
    }
    return true;
  }
  // Another calibration: the old one is closed and everything remembered about it is dropped
  // before the new root is set.
  if (currentRoot_.IsOk()) tree_->Collapse(currentRoot_);
  ClearLayersSelect();
  ClearSelect();
  if (!root.IsOk()) return false;
  currentRoot_ = root;
  const std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, root);
  // Relies on the folders being the last two children, as BuildTree leaves them.
  if (children.size() >= 2) {
    layerStandardsItem_ = children[children.size() - 2];
    layerTemplatesItem_ = children.back();
  }
  currentLayer_ = layer;
  // Opened when it was itself selected; if the selection is deeper, its ancestors are open already
  // or opened by the control.
  if (selected == root) tree_->Expand(root);
  if (layer.IsOk()) {
    ExpandCalTree(NthChild(*tree_, layer, 0), expand);
    if (selected == layer) tree_->Expand(layer);
  }
  return true;
}

// Three kinds of answer are possible: a form of the multi-layer calibration, the empty form when
// there is nothing to edit, and null, which leaves the choice to the base calibration tree.
wxClassInfo* LayersCalTreeView::LayersFormClassFor(const wxTreeItemId& item) {
  const LayersFormClasses& forms = FormClasses();
  if (GetLayersCal() == nullptr || !currentRoot_.IsOk() || !item.IsOk()) return assayui::EmptyFormClass();
  if (item == currentRoot_) return FormClassOrEmpty(forms.standardLines);
  if (item == currentLayer_) return FormClassOrEmpty(forms.layer);
  if (item == layerStandardsItem_ || item == layerTemplatesItem_) return FormClassOrEmpty(forms.standardsPlot);
  const wxTreeItemId parent = tree_->GetItemParent(item);
  if (parent == layerStandardsItem_) return FormClassOrEmpty(forms.standard);
  if (parent.IsOk() && tree_->GetItemParent(parent) == layerStandardsItem_) {
    const layers::LayerStandardCal* standard = GetSelectedStandard();
    const int pos = PositionOf(*tree_, item);
    if (standard == nullptr) return assayui::EmptyFormClass();
    // Positions below the number of layers are layer entries, the later ones spectra.
    return FormClassOrEmpty(static_cast<size_t>(pos) < standard->layers.size() ? forms.standardLayer
                                                                                : forms.standardSpectrum);
  }
  // A template the layers share, and its source, optics and detector: the
  // calibration tree's template forms, which reach every layer's copy
  // through GetAcqTemplate and SetAcqTemplate.
  if (TemplateItemOf(item).IsOk()) {
    assayui::FormRequest request;
    request.kind = KindOf(*tree_, item);
    request.templateType = GetAcqTemplateType();
    // If the template cannot be found, asks for no kind, so that no template form opens without
    // data.
    if (GetAcqTemplate() == nullptr) request.kind = ItemKind::None;
    return assayui::FormClassFor(request);
  }
  // What is left lies inside a layer's calibration.
  return nullptr;
}

void LayersCalTreeView::SelectLayersForm(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  if (frame == nullptr || !tree_) return;
  wxClassInfo* cls = LayersFormClassFor(item);
  if (cls == nullptr) {
    // The base picks the form for an item of a single calibration.
    SelectChanged(item);
    return;
  }
  MatlForm* before = frame->GetForm();
  frame->SetForm(cls);
  // Going from one item to another of the same kind can leave the same form in place. It is then
  // filled again, or it would go on showing the item before.
  if (MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
}

bool LayersCalTreeView::EndSelect(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  MatlForm* form = frame ? frame->GetForm() : nullptr;
  if (form == nullptr) return true;
  // Stores the form's entries, and a refused entry keeps the selection where it is. The checks
  // below come after this because storing may have changed or renamed the very records they look
  // for.
  if (!form->UpdateData(true)) return false;
  const layers::QntLayerCal* cal = GetLayersCal();
  if (tree_ && item.IsOk() && cal) {
    const wxTreeItemId parent = tree_->GetItemParent(item);
    // An item under a multi-layer standard must still stand for a layer
    // entry or a spectrum.
    if (layerStandardsItem_.IsOk() && parent.IsOk() && tree_->GetItemParent(parent) == layerStandardsItem_) {
      const int s = cal->GetStandardNum(Utf8(tree_->GetItemText(parent)));
      const int pos = PositionOf(*tree_, item);
      if (s < 0) return false;
      const layers::LayerStandardCal& standard = cal->standards[static_cast<size_t>(s)];
      // With 2 layers and 3 spectra, positions 0 to 4 are accepted and 5 is refused.
      if (pos < 0 || static_cast<size_t>(pos) >= standard.layers.size() + standard.spectra.size()) return false;
    }
    // A template or analyte of the expanded layer calibration must still
    // exist by its name.
    if (const assay::MaterialCal* layerCal = GetCalMatl(); layerCal && IsInCurrentCal(item)) {
      const ItemKind kind = KindOf(*tree_, item);
      // Templates and analytes are looked up by label, so an item whose record is gone cannot be
      // selected.
      if (kind == ItemKind::Template && layerCal->FindTemplate(Utf8(tree_->GetItemText(item))) < 0) return false;
      if (kind == ItemKind::Analyte && layerCal->GetAnalyteNum(Utf8(tree_->GetItemText(item))) < 0) return false;
    }
  }
  // Commands hold the current calibration's records by name: no other may
  // become current while they run or wait.
  if (IsAnalysing() && GetRootItem(item) != currentRoot_) return false;
  return true;
}

// --- label editing ---------------------------------------------------------------------------------

bool LayersCalTreeView::OnBeginLayersLabelEdit(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return false;
  if (currentRoot_.IsOk() && (item == currentRoot_ || item == currentLayer_)) return true;
  // Allows renaming of any multi-layer standard, while a layer must be the current one. Items not
  // covered here follow the base's rule.
  if (layerStandardsItem_.IsOk() && tree_->GetItemParent(item) == layerStandardsItem_) return true;
  return OnBeginlabeledit(item);
}

void LayersCalTreeView::HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  layers::QntLayerCal* cal = GetLayersCal();
  const bool ours = item.IsOk() && currentRoot_.IsOk() &&
                    (item == currentRoot_ || item == currentLayer_ || tree_->GetItemParent(item) == layerStandardsItem_);
  if (!ours || cal == nullptr) {
    // An analyte of a layer that the layer above measures its thickness
    // through keeps being named there.
    const int n = GetSelectedLayerNum();
    const bool analyte = item.IsOk() && GetAnalytesItem().IsOk() && tree_->GetItemParent(item) == GetAnalytesItem();
    const std::string old = item.IsOk() ? Utf8(tree_->GetItemText(item)) : std::string();
    OnEndlabeledit(item, text, cancelled);
    // The base may refuse the name, and a changed label shows that it did not. The top layer,
    // number 0, has no layer above it, so n must be positive for n - 1 to be an index.
    if (cal != nullptr && analyte && n > 0 && Utf8(tree_->GetItemText(item)) != old) {
      layers::LayerCal& above = cal->layers[static_cast<size_t>(n - 1)];
      // Renaming an analyte of layer 1 changes layer 0 when its thickness is measured through that
      // analyte. Without this the upper layer would refer to a name that is gone.
      if (above.thicknessAnalyte == old) {
        above.thicknessAnalyte = Utf8(tree_->GetItemText(item));
        LayersChanged(nullptr, nullptr);
      }
    }
    return;
  }
  // A refused name is dropped without a message: the label stays.
  if (cancelled || text.empty() || text == tree_->GetItemText(item)) return;
  const std::string name = Utf8(text);
  if (item == currentRoot_) {
    if (!CanUseMaterialName(name.c_str())) return;
    // This view is passed as the sender and is left out of the update that follows, so it sets its
    // own label.
    tree_->SetItemText(item, text);
    LayersChanged(name.c_str(), this);
    // The store may refuse the name: the label shows what the calibration
    // is called now.
    tree_->SetItemText(item, Wx(cal->name));
  } else if (item == currentLayer_) {
    const int n = GetSelectedLayerNum();
    // The layer is found by its old label, so this comes before the label changes. A name that a
    // layer already has is refused, as layers are looked up by name.
    if (n < 0 || cal->GetLayerNum(name) >= 0) return;
    cal->layers[static_cast<size_t>(n)].name = name;
    tree_->SetItemText(item, text);
    LayersChanged(nullptr, this);
    // The layer's name also labels an entry under each standard, and as the sender this view got
    // no update to change those.
    LoadCurrentLayersTree();
  } else {
    // Found by the old label, as for layers, before record and label change together.
    const int s = cal->GetStandardNum(Utf8(tree_->GetItemText(item)));
    if (s < 0 || !cal->CanUseStandardName(name)) return;
    cal->standards[static_cast<size_t>(s)].name = name;
    tree_->SetItemText(item, text);
    LayersChanged(nullptr, this);
  }
}

// --- layers --------------------------------------------------------------------------------------

int LayersCalTreeView::AddLayer(const layers::LayerCal& layer) {
  layers::QntLayerCal* cal = GetLayersCal();
  // Falls back to the calibration's item when nothing is expanded yet.
  const wxTreeItemId root = currentRoot_.IsOk() ? currentRoot_ : GetCurrentRootItem();
  if (cal == nullptr || !tree_ || !root.IsOk()) return -1;
  // The count before the insertion is the index of the new layer, which goes to the end.
  const unsigned index = cal->GetNLayers();
  cal->InsertLayer(index, layer);
  const size_t children = tree_->GetChildrenCount(root, false);
  // With 3 layers and 2 folders there are 5 children, and the new item goes in at 3, between the
  // last layer and the standards. Placed after the folders it would break the rule that they come
  // last.
  const size_t at = std::min<size_t>(index, children >= 2 ? children - 2 : 0);
  const wxTreeItemId item = tree_->InsertItem(root, at, Wx(layer.name), kImageLayer, kImageLayer);
  const wxTreeItemId matRoot = PopulateCalTree(item, Wx(layer.cal.name));
  // Loads from the layer as it now stands in the calibration. Views are not told here; the caller
  // calls LayersChanged.
  LoadMatlTree(matRoot, cal->layers[index].cal);
  return static_cast<int>(index);
}

void LayersCalTreeView::MoveLayer(int from, int to) {
  layers::QntLayerCal* cal = GetLayersCal();
  // Both numbers are checked for a negative value before the cast, which would turn -1 into a huge
  // index. Only the data moves here; MoveLayerItem takes care of the tree and the form.
  if (cal == nullptr || from < 0 || to < 0 || static_cast<unsigned>(from) >= cal->GetNLayers() ||
      static_cast<unsigned>(to) >= cal->GetNLayers())
    return;
  cal->MoveLayer(static_cast<unsigned>(from), static_cast<unsigned>(to));
}

void LayersCalTreeView::RemoveLayer(int index) {
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal != nullptr && index >= 0 && static_cast<unsigned>(index) < cal->GetNLayers())
    cal->RemoveLayer(static_cast<unsigned>(index));
}

void LayersCalTreeView::AddNewLayer() {
  std::vector<std::string> stored;
  assay::GetCalList(stored);
  assay::MaterialCal first;
  // A new layer starts from the first stored calibration, or from a default one when none is
  // stored.
  if (!stored.empty()) assay::ReadCal(stored.front().c_str(), first);
  layers::QntLayerCal* cal = GetLayersCal();
  // Open entries are stored before the layer is added; if the form refuses them, nothing is added.
  if (cal == nullptr || !tree_ || !EndSelect(tree_->GetSelection())) return;
  layers::LayerCal layer;
  layer.SetCal(first);
  std::string name = Utf8(LayersString(kIdsNewLayer));
  // Made unique in place, because layers are later found by name.
  cal->GetUniqueLayerName(name);
  layer.name = name;
  if (AddLayer(layer) < 0) return;
  LayersChanged(nullptr, nullptr);
  // Selects the new layer by the name just made unique.
  Select(Wx(name), currentRoot_.IsOk() ? currentRoot_ : GetCurrentRootItem());
}

bool LayersCalTreeView::DropForm() {
  material::ui::MatlFrame* frame = GetMatlFrame();
  MatlForm* form = frame ? frame->GetForm() : nullptr;
  // Fills the form from the record again, which drops entries not yet stored. A caller that wants
  // to keep them has to call EndSelect first.
  if (form != nullptr && !form->UpdateData(false)) return false;
  // The form edits by the selection, which the edit is about to move.
  if (frame) frame->SetForm(assayui::EmptyFormClass());
  return true;
}

void LayersCalTreeView::MoveLayerItem(int from, int to) {
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !tree_ || from == to || from < 0 || to < 0 ||
      static_cast<unsigned>(from) >= cal->GetNLayers() || static_cast<unsigned>(to) >= cal->GetNLayers())
    return;
  // The form stores its entries into the layer it shows before the layers'
  // items take other layers.
  if (!EndSelect(tree_->GetSelection()) || !DropForm()) return;
  // The name is the key to finding the layer again, since its number changes with the move.
  const std::string name = cal->layers[static_cast<size_t>(from)].name;
  MoveLayer(from, to);
  LayersChanged(nullptr, nullptr);
  // The items stay where they are and take the labels and contents of the layers now at their
  // positions.
  LoadCurrentLayersTree();
  // Finds the item that now carries the moved layer's name, so the selection follows the layer.
  const wxTreeItemId item = FindSubItem(currentRoot_, Wx(name));
  if (item.IsOk()) {
    tree_->SelectItem(item);
    // The selection may already have been there: its form is shown again.
    SelectLayersForm(item);
  }
}

// Excludes both the top layer, 0, and a selection outside the layers, -1.
bool LayersCalTreeView::CanMoveLayerUp() const { return GetSelectedLayerNum() > 0; }

bool LayersCalTreeView::CanMoveLayerDown() const {
  const int n = GetSelectedLayerNum();
  // With 3 layers, number 1 gives 2 < 3 and can move; number 2 gives 3 < 3 and cannot.
  return n >= 0 && static_cast<unsigned>(n) + 1 < GetLayersCal()->GetNLayers();
}

// --- drag and drop ----------------------------------------------------------------------------------

bool LayersCalTreeView::CanBeginDrag(const wxTreeItemId& item) const {
  // Cleared first, so a layer drag that was never dropped cannot make the next drag look like one.
  layerDragItem_ = wxTreeItemId();
  // The base is asked first. layerDragItem_ stays unset for its drags, and that is how the two
  // methods below tell them apart.
  if (CalTreeView::CanBeginDrag(item)) return true;
  if (!IsLayerItem(item)) return false;
  layerDragItem_ = item;
  return true;
}

bool LayersCalTreeView::CanDragMove(const wxTreeItemId& target, int& image) const {
  if (!layerDragItem_.IsOk()) return CalTreeView::CanDragMove(target, image);
  // A layer can be dropped on another layer of the current calibration, not on a folder or a
  // deeper item.
  if (!IsLayerItem(target)) return false;
  image = kImageLayerDrag;
  return true;
}

bool LayersCalTreeView::DoDragMove(const wxTreeItemId& target, int from, int to) {
  if (!layerDragItem_.IsOk()) return CalTreeView::DoDragMove(target, from, to);
  // The drag is over whatever happens next, so this is reset before the target is tested and the
  // selection moves.
  layerDragItem_ = wxTreeItemId();
  if (!IsLayerItem(target)) return false;
  // Positions among the siblings serve as layer numbers, because the layers come before the
  // folders.
  MoveLayerItem(from, to);
  return true;
}

// --- analytes of the selected layer ---------------------------------------------------------------

int LayersCalTreeView::AddAnalyte() {
  layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetSelectedLayerNum();
  // The multi-layer calibration makes the change itself and is told which layer it is for; -1
  // means that no layer is selected.
  return cal && layer >= 0 ? cal->AddAnalyte(static_cast<unsigned>(layer)) : -1;
}

void LayersCalTreeView::MoveAnalyte(int from, int to) {
  layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetSelectedLayerNum();
  // Negative positions are stopped here, ahead of the casts to unsigned.
  if (cal && layer >= 0 && from >= 0 && to >= 0)
    cal->MoveAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(from), static_cast<unsigned>(to));
}

void LayersCalTreeView::RemoveAnalyte(int index) {
  layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetSelectedLayerNum();
  if (cal && layer >= 0 && index >= 0) cal->RemoveAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(index));
}

const char* LayersCalTreeView::PasteAnalyte() {
  // Static so that the pointer returned stays usable after the call. The next paste overwrites the
  // text, so a caller that needs it longer must copy it.
  static std::string last;
  layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetSelectedLayerNum();
  if (cal == nullptr || layer < 0) return nullptr;
  // May own the clipboard that the pointer refers to, so it has to stay in scope until the paste
  // is done.
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return nullptr;
  last = cal->PasteAnalyte(static_cast<unsigned>(layer), *clipboard);
  // Null is also the answer when the clipboard held nothing to paste, not just when no layer is
  // selected.
  return last.empty() ? nullptr : last.c_str();
}

void LayersCalTreeView::SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) {
  layers::QntLayerCal* cal = GetLayersCal();
  const int layer = GetSelectedLayerNum();
  if (cal == nullptr || layer < 0 || old == changed) return;
  // Looked up by the old name, as the record has not been renamed yet.
  const int i = cal->layers[static_cast<size_t>(layer)].cal.GetAnalyteNum(old.name);
  if (i < 0) return;
  // Takes the selected item to be the analyte's and gives it the new name, so label and record
  // still match for lookups by name.
  if (old.name != changed.name && tree_->GetSelection().IsOk())
    tree_->SetItemText(tree_->GetSelection(), Wx(changed.name));
  cal->SetAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(i), changed);
}

// --- standards, deleting, refreshing -----------------------------------------------------------

void LayersCalTreeView::AddStandard() {
  // Inside a layer the new standard belongs to that layer's calibration; elsewhere it is a
  // multi-layer standard.
  if (GetCalMatl() != nullptr) {
    BaseMatlTreeView::AddStandard();
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !tree_ || !currentRoot_.IsOk() || !EndSelect(tree_->GetSelection())) return;
  layers::LayerStandardCal standard(*cal);
  std::string name = Utf8(LayersString(kIdsNewMultiLayerStandard));
  cal->GetUniqueStandardName(name);
  standard.name = name;
  // The vector may move its elements here, so pointers to standards taken earlier are no longer
  // valid.
  cal->standards.push_back(standard);
  // Makes the item for the new standard, which Select below looks for by name.
  LoadLayersTree(currentRoot_, *cal);
  LayersChanged(nullptr, nullptr);
  Select(Wx(name), layerStandardsItem_);
}

void LayersCalTreeView::Refresh() {
  // Refills the form from the data before the tree goes; if it refuses, the tree is left as it
  // was.
  if (MatlForm* form = GetForm(); form != nullptr && !form->UpdateData(false)) return;
  const layers::QntLayerCal* cal = GetLayersCal();
  const wxString name = cal ? Wx(cal->name) : wxString();
  BuildTree();
  // Cleared after the build as well, so that selecting the item below counts as a change of
  // calibration: it is read again, expanded and given its form.
  ClearLayersSelect();
  ClearSelect();
  if (const wxTreeItemId item = cal ? FindItem(name) : wxTreeItemId(); item.IsOk()) tree_->SelectItem(item);
}

bool LayersCalTreeView::CanDelete() const {
  if (!tree_ || GetLayersCal() == nullptr) return false;
  const wxTreeItemId selected = tree_->GetSelection();
  if (!selected.IsOk() || !currentRoot_.IsOk()) return false;
  // The exact type is compared. The one calibration of a file document cannot be deleted, since
  // the document would have nothing left to show.
  if (selected == currentRoot_) return typeid(*GetDocument()) == typeid(LayersCalsDoc);
  // Tested before the layer's own calibration, because GetCalMatl is not null on a layer item
  // either and the base would decide about it.
  if (IsLayerItem(selected)) return true;
  if (GetCalMatl() != nullptr) return CalTreeView::CanDelete();
  if (tree_->GetItemParent(selected) == layerStandardsItem_) return GetSelectedStandard() != nullptr;
  // A standard's spectrum may go; its layer entries belong to the layers.
  return GetSelectedStandardSpectrum() >= 0;
}

void LayersCalTreeView::Delete() {
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !CanDelete()) return;
  const wxTreeItemId selected = tree_->GetSelection();
  if (selected == currentRoot_) {
    auto* doc = dynamic_cast<LayersCalsDoc*>(GetDocument());
    // Copied, because the calibration it comes from is emptied further down.
    const std::string name = cal->name;
    wxString text = LayersString(kIdsConfirmDeleteLayersCal, Wx(name));
    if (Ask(text, LayersString(kIdsDeleteLayersCalCaption), wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT,
            wxGetTopLevelParent(tree_)) != wxYES)
      return;
    // Follows the question, so answering no leaves the form and its entries in place.
    if (!DropForm()) return;
    std::string error;
    // The store comes first: if the removal fails, calibration and tree stay as they are.
    if (!layers::RemoveQntLayerCal(name, &error)) {
      ReportLayersError(error, name);
      return;
    }
    // Nothing may write the deleted calibration back while the selection
    // moves to the next one.
    *cal = layers::QntLayerCal();
    ClearLayersSelect();
    ClearSelect();
    // The remembered items are already cleared, so the selection event for the next calibration
    // treats it as a new one.
    RemoveItem(selected);
    std::vector<std::string> left;
    // After the last calibration no selection follows, so the tree is built again to show the
    // empty state.
    if (doc && (!layers::GetQntLayerCalList(left) || left.empty())) BuildTree();
    return;
  }
  if (IsLayerItem(selected)) {
    int pos = -1;
    // The position serves as the layer's number. DropForm stands last in the condition because it
    // empties the form, which should not happen when the position is bad.
    if (!GetCountPos(selected, pos) || pos < 0 || static_cast<unsigned>(pos) >= cal->GetNLayers() || !DropForm())
      return;
    if (selected == currentLayer_) {
      currentLayer_ = wxTreeItemId();
      ClearSelect();
    }
    // The record goes before its item and the views hear of it last, when the numbers of layers
    // and of layer items agree again.
    RemoveLayer(pos);
    RemoveItem(selected);
    MatlChanged(nullptr, nullptr);
    return;
  }
  if (GetCalMatl() != nullptr) {
    CalTreeView::Delete();
    return;
  }
  layers::LayerStandardCal* standard = GetSelectedStandard();
  if (standard == nullptr || !DropForm()) return;
  if (tree_->GetItemParent(selected) == layerStandardsItem_) {
    // The number cannot be -1 here, as the selected standard was found just above.
    cal->standards.erase(cal->standards.begin() + GetSelectedStandardNum());
  } else {
    // Worked out from the position after the layer entries, so it has to be read while the item is
    // still in the tree.
    const int k = GetSelectedStandardSpectrum();
    if (k < 0) return;
    standard->spectra.erase(standard->spectra.begin() + k);
  }
  // Removed before the views are told, so that LoadLayersTree finds as many items as records and
  // has nothing to drop.
  RemoveItem(selected);
  LayersChanged(nullptr, nullptr);
}

// --- clipboard -----------------------------------------------------------------------------------

bool LayersCalTreeView::CanCopy() const { return currentRoot_.IsOk(); }

bool LayersCalTreeView::Copy() {
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !tree_ || !currentRoot_.IsOk()) return false;
  // Inside a layer the copy is that layer's calibration or a part of it, which the base knows how
  // to write.
  if (GetCalMatl() != nullptr) return CalTreeView::Copy();
  // The copy carries the standards' marked lines in the layers' templates;
  // the calibration shown stays as it is.
  layers::QntLayerCal copy = *cal;
  copy.ApplyLineSets();
  const int s = GetSelectedStandardNum();
  const int spectrum = GetSelectedStandardSpectrum();
  const int layer = GetSelectedStandardLayer();
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return false;
  // Old contents go before anything is set, so formats from an earlier copy cannot be pasted
  // together with the new ones.
  EmptyClipboard(*clipboard);
  bool copied = false;
  // The selection decides what is copied: a standard's spectrum alone, one layer of a standard as
  // a standard of its own, or else the whole calibration.
  if (s >= 0 && spectrum >= 0) {
    copied = clipboard->SetData(
        SpectrumFormat(),
        velrixeds::CopySpectrum(cal->standards[static_cast<size_t>(s)].spectra[static_cast<size_t>(spectrum)].spectrum));
  } else if (s >= 0 && layer >= 0) {
    copied = copy.standards[static_cast<size_t>(s)].CopyLayerAsStandard(copy, static_cast<unsigned>(layer), *clipboard);
  } else if (GetStandardChildPos() < 0) {
    // The two results are held apart so that the text is written even if the binary form fails;
    // joined in one condition, the second call could be skipped.
    const bool bin = copy.CopyToClipboard(*clipboard);
    const bool text = copy.CopyTextToClipboard(*clipboard);
    copied = bin && text;
  }
  // Runs after a failed copy too, as the clipboard has been emptied by then.
  FlushClipboard(*clipboard);
  return copied;
}

wxString LayersCalTreeView::PasteText() const {
  if (GetCalMatl() != nullptr) return CalTreeView::PasteText();
  if (GetLayersCal() == nullptr || !currentRoot_.IsOk() || !tree_ || !tree_->GetSelection().IsOk()) return {};
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return {};
  // A spectrum can be pasted only where one is selected, and there it comes before a whole
  // calibration.
  if (clipboard->IsFormatAvailable(SpectrumFormat()) && GetSelectedStandardSpectrum() >= 0)
    return LayersString(kIdsLayerPasteIntoSpectrum);
  if (clipboard->IsFormatAvailable(layers::QntLayerCal::GetFormatId())) return LayersString(kIdsPasteMultiLayerCal);
  return {};
}

bool LayersCalTreeView::CanPaste() const {
  if (GetCalMatl() != nullptr) return CalTreeView::CanPaste();
  // An empty text means that there is nothing for this class to paste; the base may still accept
  // what is on the clipboard.
  return !PasteText().empty() || BaseMatlTreeView::CanPaste();
}

void LayersCalTreeView::Paste() {
  layers::QntLayerCal* cal = GetLayersCal();
  if (assay::MaterialCal* layerCal = GetCalMatl()) {
    // A whole calibration pasted into a layer replaces the layer's
    // calibration through the multi-layer calibration, so that the
    // standards' entries take the new analytes' shape.
    std::unique_ptr<material::Clipboard> system;
    material::Clipboard* clipboard = OpenClipboard(system);
    // The binary form is preferred, and text is used only if the layer's calibration says it can
    // read it.
    const bool binary = clipboard && clipboard->IsFormatAvailable(layerCal->GetFormatType());
    if (clipboard == nullptr || (!binary && !(clipboard->IsTextAvailable() && layerCal->CanPasteText(*clipboard)))) {
      // Lets go of the clipboard before the base does its own paste, so that it is not held twice.
      system.reset();
      CalTreeView::Paste();
      return;
    }
    if (MatlForm* form = GetForm(); form != nullptr && !form->UpdateData(false)) return;
    // Works on a copy, so a paste that fails halfway leaves the layer's calibration untouched.
    assay::MaterialCal pasted = *layerCal;
    if (!(binary ? pasted.PasteMatl(*clipboard) : pasted.PasteText(*clipboard))) return;
    if (!DropForm()) return;
    // The number is read after DropForm, which does not move the selection, and so it still
    // belongs to the layer pasted into.
    cal->SetLayerCal(static_cast<unsigned>(GetSelectedLayerNum()), pasted);
    // Done before the views are told, so they load the calibration with its line sets already in
    // step.
    cal->SyncLineSets();
    LayersChanged(nullptr, nullptr);
    LoadCurrentLayersTree();
    // The item selected before may stand for something else now, so the layer itself is selected
    // and its form shown anew.
    if (const wxTreeItemId layer = GetSelectedLayerItem(); layer.IsOk()) {
      tree_->SelectItem(layer);
      SelectLayersForm(layer);
    }
    return;
  }
  if (cal != nullptr && currentRoot_.IsOk() && tree_ && tree_->GetSelection().IsOk()) {
    // The entries in the form are replaced by the stored values, so they cannot overwrite what is
    // pasted.
    if (MatlForm* form = GetForm(); form != nullptr && !form->UpdateData(false)) return;
    std::unique_ptr<material::Clipboard> system;
    material::Clipboard* clipboard = OpenClipboard(system);
    if (clipboard == nullptr) return;
    layers::LayerStandardCal* standard = GetSelectedStandard();
    const int k = GetSelectedStandardSpectrum();
    if (clipboard->IsFormatAvailable(SpectrumFormat()) && standard && k >= 0) {
      std::vector<uint8_t> block;
      velrixeds::Spectrum spectrum;
      // Nothing changes unless the block can be both fetched and read.
      if (clipboard->GetData(SpectrumFormat(), block) && velrixeds::PasteSpectrum(block, spectrum)) {
        // A copy of the name: the call below is given the standard itself and may replace the
        // spectrum that the name belongs to.
        const std::string templ = standard->spectra[static_cast<size_t>(k)].name;
        cal->SetStandardSpectrum(*standard, templ, spectrum);
        LayersChanged(nullptr, nullptr);
      }
      // Ends here even if the spectrum could not be read, so the clipboard is not tried as a
      // calibration next.
      return;
    }
    if (clipboard->IsFormatAvailable(layers::QntLayerCal::GetFormatId())) {
      layers::QntLayerCal pasted = *cal;
      // Pasted into a copy as well, so the calibration shown survives a failed paste.
      if (!pasted.PasteFromClipboard(*clipboard)) return;
      if (dynamic_cast<LayersCalsDoc*>(GetDocument()) != nullptr) {
        // A pasted calibration never replaces a stored one: it is stored
        // under a free name of its own, and the one shown stays stored.
        std::vector<std::string> names;
        layers::GetQntLayerCalList(names);
        layers::GetUniqueQntLayerCalName(names, pasted.name);
        std::string error;
        // Stored before it becomes current; if the write fails the calibration shown stays.
        if (!layers::WriteQntLayerCal(pasted, &error)) {
          ReportLayersError(error, pasted.name);
          return;
        }
        *cal = pasted;
      } else {
        *cal = pasted;
        tree_->SetItemText(currentRoot_, Wx(cal->name));
        LayersChanged(cal->name.c_str(), nullptr);
      }
      const std::string name = cal->name;
      // A pasted calibration can differ in everything, so the tree is built anew and the item
      // found by name.
      BuildTree();
      if (const wxTreeItemId item = FindItem(Wx(name)); item.IsOk()) tree_->SelectItem(item);
      return;
    }
  }
  // Anything not handled above is left to the base.
  BaseMatlTreeView::Paste();
}

// --- forms ---------------------------------------------------------------------------------------

std::unique_ptr<LayersFormHost> LayersCalTreeView::MakeLayersFormHost(MatlForm* sender) {
  return std::make_unique<LayersTreeFormHost>(this, sender);
}

// The forms of a single calibration get the same host, so they can be shown for a layer without
// knowing about the layers around it.
std::unique_ptr<assay::ui::CalFormHost> LayersCalTreeView::MakeCalFormHost(MatlForm* sender) {
  return std::make_unique<LayersTreeFormHost>(this, sender);
}

// --- context menus -------------------------------------------------------------------------------

std::unique_ptr<wxMenu> LayersCalTreeView::LoadContextMenu(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return nullptr;
  const layers::QntLayerCal* cal = GetLayersCal();
  const wxTreeItemId parent = tree_->GetItemParent(item);
  int menuId = 0;
  // Tested before the children of the root, because the current layer is one of them and would
  // otherwise get the calibration's menu.
  if (currentRoot_.IsOk() && item == currentLayer_) {
    menuId = kIdrLayerContext;
  } else if (currentRoot_.IsOk() && (item == currentRoot_ || parent == currentRoot_)) {
    // The folders and the layers that are not current share the calibration's menu, which differs
    // between stored calibrations and a file.
    menuId = dynamic_cast<LayersCalsDoc*>(GetDocument()) ? kIdrLayersCalsContext : kIdrLayersCalContext;
  } else if (StandardItemOf(item).IsOk()) {
    // A standard and its layer entries share one menu, and its spectra have another. The second
    // test reads the selection, so the item clicked should already be selected.
    menuId = parent == layerStandardsItem_ || GetSelectedStandardLayer() >= 0 ? kIdrLayerStandardContext
                                                                            : kIdrLayerStdSpectrumContext;
  } else if (TemplateItemOf(item).IsOk()) {
    menuId = kIdrLayerTemplateContext;
  } else {
    return CalTreeView::LoadContextMenu(item);
  }
  const platform::MenuItemData* bar = GetLayersMenus().FindMenu(menuId);
  if (bar == nullptr || bar->children.empty()) return nullptr;
  // The menu comes as a bar whose first entry is the popup.
  std::unique_ptr<wxMenu> popup(material::ui::BuildMatlMenu(bar->children.front()));
  if (menuId == kIdrLayerStandardContext && cal != nullptr) {
    // Copying a layer as a standard makes sense on a layer entry alone, so the item is left out
    // for the standard itself.
    if (GetSelectedStandardLayer() >= 0)
      popup->Append(material::ui::MatlWxId(material::ui::kIdCmdEditCopy), LayersString(kIdsCopyLayerAsStandard));
    // One paste item per template; only the first ones have a command.
    std::vector<std::string> names;
    cal->GetTemplateNames(names);
    const size_t n = std::min<size_t>(names.size(), assayui::kMaxPasteTemplates);
    if (n > 0) popup->AppendSeparator();
    // The command's offset is the template's index: the item for template 2 sends
    // kIdCmdFirstStndPaste + 2. The names must stay in the order of GetTemplateNames for the paste
    // to reach the right template.
    for (size_t i = 0; i < n; ++i)
      popup->Append(velrix::ToWxId(assayui::kIdCmdFirstStndPaste + static_cast<int>(i)),
                    LayersString(kIdsLayerPasteSpectrumInto, Wx(names[i])));
  }
  return popup;
}

void LayersCalTreeView::PrintContents(wxDC& dc, wxRect& body, const wxFont& bold, const wxFont& normal) {
  CalTreeView::PrintContents(dc, body, bold, normal);
}

// --- the forms' host -------------------------------------------------------------------------------

LayersTreeFormHost::LayersTreeFormHost(LayersCalTreeView* tree, MatlForm* sender)
    : tree_(tree), sender_(sender), calHost_(std::make_unique<assayui::CalTreeFormHost>(tree, sender)) {}
LayersTreeFormHost::~LayersTreeFormHost() = default;

// A host without a tree answers null, -1 or false, here and in the calls below that ask the tree
// directly, so forms can treat it like an empty selection.
layers::QntLayerCal* LayersTreeFormHost::GetLayersCal() { return tree_ ? tree_->GetLayersCal() : nullptr; }
layers::LayerCal* LayersTreeFormHost::GetSelectedLayer() { return tree_ ? tree_->GetSelectedLayer() : nullptr; }
int LayersTreeFormHost::GetSelectedLayerNum() const { return tree_ ? tree_->GetSelectedLayerNum() : -1; }
layers::LayerStandardCal* LayersTreeFormHost::GetSelectedStandard() {
  return tree_ ? tree_->GetSelectedStandard() : nullptr;
}
int LayersTreeFormHost::GetSelectedStandardNum() const { return tree_ ? tree_->GetSelectedStandardNum() : -1; }
int LayersTreeFormHost::GetSelectedStandardLayer() const { return tree_ ? tree_->GetSelectedStandardLayer() : -1; }
int LayersTreeFormHost::GetSelectedStandardSpectrum() const {
  return tree_ ? tree_->GetSelectedStandardSpectrum() : -1;
}
bool LayersTreeFormHost::CanUseLayersName(const std::string& name) {
  return tree_ != nullptr && tree_->CanUseMaterialName(name.c_str());
}
bool LayersTreeFormHost::CanUseStandardName(const std::string& name) {
  return tree_ != nullptr && tree_->CanUseStandardName(name.c_str());
}

namespace {

// Changes the label and not the record. Items are looked up by label, so the form has to change
// the record's name along with it.
void Relabel(LayersCalTreeView* tree, const wxTreeItemId& item, const std::string& label) {
  if (tree && tree->GetTreeCtrl() && item.IsOk()) tree->GetTreeCtrl()->SetItemText(item, Wx(label));
}

}  // namespace

void LayersTreeFormHost::SetCurrentRootLabel(const std::string& label) {
  if (tree_) Relabel(tree_, tree_->GetCurrentLayersRoot(), label);
}
void LayersTreeFormHost::SetCurrentLayerLabel(const std::string& label) {
  if (tree_) Relabel(tree_, tree_->GetCurrentLayerItem(), label);
}
void LayersTreeFormHost::SetCurrentMaterialRootLabel(const std::string& label) {
  if (tree_) Relabel(tree_, tree_->GetRootItem(), label);
}
void LayersTreeFormHost::LayersChanged(const std::string* newName, wxWindow*) {
  // No sender is passed on, so the tree the form belongs to is updated too and follows the edit.
  if (tree_) tree_->LayersChanged(newName ? newName->c_str() : nullptr, nullptr);
}
void LayersTreeFormHost::LoadCurrentLayersTree() {
  if (tree_) tree_->LoadCurrentLayersTree();
}

// From here on most calls go to the host of the single-calibration forms. It was made with the
// same tree, so what it works on follows the tree's selected layer.
assay::MaterialCal* LayersTreeFormHost::GetCalMatl() { return calHost_->GetCalMatl(); }
material::ui::MaterialFolder LayersTreeFormHost::GetSelectedFolder() const { return calHost_->GetSelectedFolder(); }
int LayersTreeFormHost::GetSelectedPosition() const { return calHost_->GetSelectedPosition(); }
void LayersTreeFormHost::SetSelectedLabel(const std::string& label) { calHost_->SetSelectedLabel(label); }
void LayersTreeFormHost::SetRootLabel(const std::string& label) { calHost_->SetRootLabel(label); }
bool LayersTreeFormHost::CanUseMaterialName(const std::string& name) { return calHost_->CanUseMaterialName(name); }
void LayersTreeFormHost::MatlChanged(const std::string* newName, wxWindow* form) {
  calHost_->MatlChanged(newName, form);
}
velrix::SourceStruct* LayersTreeFormHost::GetSource() { return calHost_->GetSource(); }
velrix::OpticsStruct* LayersTreeFormHost::GetOptics() { return calHost_->GetOptics(); }
velrix::DetectorStruct* LayersTreeFormHost::GetDetector() { return calHost_->GetDetector(); }
void LayersTreeFormHost::SetSource(const velrix::SourceStruct& source) { calHost_->SetSource(source); }
void LayersTreeFormHost::SetOptics(const velrix::OpticsStruct& optics) { calHost_->SetOptics(optics); }
void LayersTreeFormHost::SetDetector(const velrix::DetectorStruct& detector) { calHost_->SetDetector(detector); }
material::ui::BaseMatlTreeView* LayersTreeFormHost::GetTreeView() const { return tree_; }
bool LayersTreeFormHost::IsQuant() const { return calHost_->IsQuant(); }
void LayersTreeFormHost::SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) {
  calHost_->SetAnalyte(i, analyte);
}
assay::TemplateStruct* LayersTreeFormHost::GetAcqTemplate() { return calHost_->GetAcqTemplate(); }
void LayersTreeFormHost::SetAcqTemplate(const assay::TemplateStruct& templ) { calHost_->SetAcqTemplate(templ); }

}  // namespace layersui
