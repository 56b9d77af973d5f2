/*
 * Shows the samples of a results document as a tree and keeps a sample's data in step with its own
 * calibration copy, which the inherited calibration view edits. Below a sample's item stand its
 * layer results, one calibration item and its spectra, told apart by position. Selecting an item
 * makes its sample current, refills that sample's items and chooses the form. Edits of layers and
 * analytes change calibration and data together under a Mirroring guard; other edits are noticed
 * by comparing the calibration with the last snapshot. Queued requests look up their sample by
 * name and become commands.
 */
#include "layersui/qntlayerstree.h"

#include <wx/arrstr.h>
#include <wx/menu.h>

#include <cstdio>

#include "layers/layerstore.h"
#include "layersui/layersresources.h"
#include "layersui/qntlayersframe.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "material/ui/wxclipboard.h"
#include "velrix/helpers.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"

namespace layersui {

// Lets wx create the view from its class information, which is why its constructor takes no
// arguments.
wxIMPLEMENT_DYNAMIC_CLASS(QntLayersTreeView, LayersCalTreeView);

namespace {

using layers::QntLayerCal;
using layers::QntLayersSample;
using material::ui::AnalysisQueueItem;
using material::ui::MatlForm;

// The data's strings are UTF-8 and the controls' are wxString; text crosses between them through
// this pair. Bytes that are not valid UTF-8 give an empty wxString.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Set while a sample's items are filled: the notifications that filling
// raises do not fill them again.
bool loadingSampleTree = false;

// Copying, pasting and the test for a spectrum on an opened clipboard take the format number from
// here, so they agree on it.
unsigned SpectrumFormat() { return material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat); }


// Whether two calibrations have the same layers in the sense of the
// sample's data: as many layers, each with the same analytes in order.
bool SameShape(const QntLayerCal& a, const QntLayerCal& b) {
  // The counts are compared before the elements, so the loops below can index both sides with one
  // index. Names of layers and their other settings are not compared: renaming a layer leaves the
  // shape the same, while reordering its analytes from A, B to B, A changes it.
  if (a.layers.size() != b.layers.size()) return false;
  for (size_t i = 0; i < a.layers.size(); ++i) {
    const assay::MaterialCal& x = a.layers[i].cal;
    const assay::MaterialCal& y = b.layers[i].cal;
    // Without this test the inner loop, which runs to the first calibration's count, could read
    // past the second one's analytes.
    if (x.GetNAnalytes() != y.GetNAnalytes()) return false;
    for (unsigned j = 0; j < x.GetNAnalytes(); ++j)
      if (x.GetBaseCalAnalyte(j).name != y.GetBaseCalAnalyte(j).name) return false;
  }
  return true;
}

// A request that needs no worker: it completes at once, successfully.
class CompletedCommand : public velrix::BaseThreadedCommand {
protected:
  void UserRoutine() override {}
  bool CompleteExecution() override { return true; }
  bool ExecuteRoutine() override { return true; }
};

// Emptying is not reached through the common clipboard interface here, so the concrete kind is
// looked up. A clipboard of another kind is left as it is.
void EmptyClipboard(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard))
    wx->Empty();
  else if (auto* memory = dynamic_cast<material::MemoryClipboard*>(&clipboard))
    memory->Empty();
}

// Flushing concerns the wx clipboard alone; for a memory clipboard the call does nothing.
void FlushClipboard(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard)) wx->Flush();
}

// The printed results of a sample under the result window's own titles:
// its name and calibration, the table of its layers (name, what the layer
// does, the intensity that gives its thickness, the thickness with its
// unit), then the computation's status and its warnings, one a line, on
// the material printout's grid of lines.
struct SampleReportName {
  // Held in a base class of its own, listed before MaterialPrintout, because bases are constructed
  // in that order: the calibration must exist when it is handed to MaterialPrintout's constructor.
  // As an ordinary member of the printout it would be constructed too late.
  assay::MaterialCal named;
};

class SampleResultsPrintout : private SampleReportName, public material::ui::MaterialPrintout {
public:
  // The sample is copied, so edits or the removal of the sample in the document do not reach a
  // printout that already exists.
  explicit SampleResultsPrintout(const QntLayersSample& sample)
      : MaterialPrintout(named, LayersString(7112)), sample_(sample) {
    named.name = sample.name;
  }

protected:
  wxString PageHeading() const override { return LayersString(7112); }
  wxString PageTitle() const override { return LayersString(7113); }

  void PrintContents(Page& page) override {
    // A page may come without a device context; then nothing is drawn by hand, but the titles and
    // the table below are still passed on with their line numbers.
    if (page.dc && page.page == 1) {
      page.dc->SetFont(page.normal);
      DrawText(*page.dc, LayersString(7111, Wx(sample_.name)), wxPoint(page.body.x, page.body.y));
      DrawText(*page.dc, LayersString(7114, Wx(sample_.cal.name)),
               wxPoint(page.body.x, page.body.y + page.dc->GetCharHeight() + page.dc->GetFontMetrics().externalLeading));
    }
    page.lastLine = std::max(page.lastLine, 1u);
    PrintTitle(page, LayersString(7115), 2, true);
    PlotTableStruct table;
    // Widths in characters, one for each of the four columns named in the PrintMatlTable call.
    // Their sum is repeated as total below, so the two have to be changed together.
    table.widths = {40, 45, 25, 30};
    // The columns keep their proportions but fit across the page (widths
    // count average characters of the header font).
    if (page.dc) {
      page.dc->SetFont(page.bold);
      const int average = std::max(1, page.dc->GetFontMetrics().averageWidth);
      // The number of average characters that fit across the page. Both this and the average width
      // are kept at 1 or more, so neither division can be by zero and the room is not zero.
      const unsigned room = static_cast<unsigned>(std::max(1, page.body.width / average));
      const unsigned total = 40 + 45 + 25 + 30;
      // Integer scaling, rounded down: with room for 70 characters and a total of 140, the widths
      // 40, 45, 25 and 30 become 20, 22, 12 and 15. Rounding down keeps the sum within the room,
      // and the lower limit of 1 keeps a column from vanishing on a very narrow page.
      if (total > room)
        for (unsigned& w : table.widths) w = std::max(1u, w * room / total);
    }
    material::ui::TableDrawStruct draw;
    unsigned line = PrintMatlTable(
        page, table, draw, {LayersString(7103), LayersString(7104), LayersIntensityString(7116, &sample_.cal), LayersString(7117)},
        sample_.cal.GetNLayers(), 4, [this](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
          auto* d = static_cast<material::ui::TableDrawStruct*>(data);
          // The row counts from the first one of the part being drawn, so firstRow is added to get
          // the layer's number. With firstRow 10, row 2 is layer 12, counted from zero.
          const std::string text =
              LayerResultCell(sample_, d->firstRow + static_cast<unsigned>(row), static_cast<unsigned>(column));
          if (!text.empty()) DrawText(dc, Wx(text), wxPoint(cell.x + d->leftMargin, cell.y + cell.height / 4));
        });
    // What the computation said, as the result form shows it.
    line += 1;
    // An empty status prints as a dash, so the line is there even for a sample without one.
    PrintTitle(page, "Status: " + Wx(sample_.error.empty() ? std::string("-") : sample_.error), line, false);
    // The zero escape character switches off wxSplit's escaping, so a backslash in a warning, as
    // in a path, stays as it is.
    const wxArrayString warnings = wxSplit(Wx(sample_.warnings.empty() ? std::string(layers::kNoWarnings)
                                                                         : sample_.warnings),
                                           '\n', '\0');
    // The line number is raised before each warning, so the first one lands below the status.
    // Later warnings are indented in place of repeating the label.
    for (size_t w = 0; w < warnings.size(); ++w)
      PrintTitle(page, (w == 0 ? wxString("Warnings: ") : wxString("    ")) + warnings[w], ++line, false);
  }

private:
  const QntLayersSample sample_;
};

}  // namespace

// Marks an edit whose changes of the sample's data are made by hand; the
// snapshot of the calibration's shape follows at its end.
class QntLayersTreeView::Mirroring {
public:
  // While the flag is set, SyncSampleShape returns at once. A LayersChanged or MatlChanged raised
  // in the middle of the edit then does not reshape data that the edit is about to change itself.
  explicit Mirroring(QntLayersTreeView& tree) : tree_(tree) { tree_.mirroring_ = true; }
  ~Mirroring() {
    // The snapshot is taken after both calibration and data have changed, so the next
    // SyncSampleShape sees no difference and does not apply the same edit again. As this is a
    // destructor, it also happens on an early return.
    tree_.mirroring_ = false;
    tree_.SnapshotShape();
  }

private:
  QntLayersTreeView& tree_;
};

// --- the intensities of a sample's spectrum ------------------------------------------------

// The sample of the running fit, found again by name when it completes.
class QntLayersTreeView::SampleIntensityDocument : public layers::LayersIntensityDocument {
public:
  explicit SampleIntensityDocument(QntLayersTreeView& tree) : tree_(tree) {}
  std::string sampleName;

  // The pointer leads into the document's sample list, so it should be asked for again after
  // samples were added or removed. It is null once no sample has the name.
  layers::QntLayerCal* FindCalibration() override {
    QntLayersSample* sample = Find();
    return sample ? &sample->cal : nullptr;
  }
  layers::LayerStandardCal* FindStandard() override {
    QntLayersSample* sample = Find();
    return sample ? &sample->data : nullptr;
  }
  void UpdateAllViews(long hint, int key) override {
    if (QntLayersDoc* doc = tree_.GetQntLayersDoc()) doc->UpdateAllViews(hint, key);
  }
  void LayersChanged() override {
    if (QntLayersDoc* doc = tree_.GetQntLayersDoc()) doc->Modify(true);
  }

private:
  // Looks the sample up on each call instead of keeping a pointer: the list may have moved its
  // elements, or lost the sample, since the fit began. A sample renamed meanwhile is not found
  // under the old name, and the callers get null.
  QntLayersSample* Find() {
    QntLayersDoc* doc = tree_.GetQntLayersDoc();
    const int i = doc ? doc->samples.FindSample(sampleName) : -1;
    return i < 0 ? nullptr : &doc->samples.samples[static_cast<size_t>(i)];
  }
  QntLayersTreeView& tree_;
};

// --- the form host ---------------------------------------------------------------------------

QntLayersTreeFormHost::QntLayersTreeFormHost(QntLayersTreeView* tree, MatlForm* sender)
    : tree_(tree), base_(tree->LayersCalTreeView::MakeLayersFormHost(sender)) {}

QntLayersTreeFormHost::~QntLayersTreeFormHost() = default;

// Asks the view on each call, so a form that stays open while the selection moves gets the sample
// that is current now. Null without a current sample.
layers::QntLayersSample* QntLayersTreeFormHost::GetLayersSample() { return tree_->GetCurrentSample(); }

layers::QntLayersSamples* QntLayersTreeFormHost::GetLayersSamples() {
  QntLayersDoc* doc = tree_->GetQntLayersDoc();
  return doc ? &doc->samples : nullptr;
}

int QntLayersTreeFormHost::GetSelectedSampleLayer() const { return tree_->GetSelectedSampleLayer(); }
int QntLayersTreeFormHost::GetSelectedSampleSpectrum() const { return tree_->GetSelectedSampleSpectrum(); }

// A null name means the data changed but the name did not; it is passed on as null and not as an
// empty name.
void QntLayersTreeFormHost::SampleChanged(const std::string* newName, wxWindow*) {
  tree_->SampleChanged(newName ? newName->c_str() : nullptr, nullptr);
}

// With the current sample's own item selected, the label is the sample's. With another item
// selected it belongs to the calibration, and the calibration view's host sets it.
void QntLayersTreeFormHost::SetSelectedLabel(const std::string& label) {
  // The sample form renames the sample: its item is the current one.
  wxTreeCtrl* tree = tree_->GetTreeCtrl();
  const wxTreeItemId item = tree_->GetCurrentSampleItem();
  if (tree && item.IsOk() && tree->GetSelection() == item)
    tree->SetItemText(item, Wx(label));
  else
    base_->SetSelectedLabel(label);
}

// --- the view ----------------------------------------------------------------------------------

QntLayersTreeView::QntLayersTreeView() : intensityDocument_(std::make_unique<SampleIntensityDocument>(*this)) {
  quant_ = true;
}

QntLayersTreeView::~QntLayersTreeView() = default;

// Null when the view has no document or one of another type. Callers test for it, and several then
// fall back to the calibration view's behaviour.
QntLayersDoc* QntLayersTreeView::GetQntLayersDoc() const { return dynamic_cast<QntLayersDoc*>(GetDocument()); }

QntLayersSample* QntLayersTreeView::GetCurrentSample() const {
  QntLayersDoc* doc = GetQntLayersDoc();
  return doc ? doc->GetCurrentSample() : nullptr;
}

// Answers with the calibration held inside the current sample. The pointer is good for as long as
// that sample stays in its place in the document's list.
QntLayerCal* QntLayersTreeView::GetLayersCal() const {
  QntLayersSample* sample = GetCurrentSample();
  return sample ? &sample->cal : nullptr;
}

// The result is also the number of layer results before the calibration item: for the children
// layer, layer, calibration, spectrum it is 2. Callers use it as the border, with layers at
// smaller positions and spectra at larger ones. It is -1 while no child has children.
int QntLayersTreeView::SampleCalPos() const {
  // The calibration item is the one child of the sample with children (its
  // folders at least): it is found so also while the sample's data and the
  // items disagree in the middle of an edit.
  if (!tree_ || !sampleItem_.IsOk()) return -1;
  const std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, sampleItem_);
  for (size_t p = 0; p < children.size(); ++p)
    if (tree_->GetChildrenCount(children[p], false) > 0) return static_cast<int>(p);
  return -1;
}

wxTreeItemId QntLayersTreeView::GetSampleCalItem() const {
  const int at = SampleCalPos();
  if (at < 0) return {};
  return material::ui::ChildItems(*tree_, sampleItem_)[static_cast<size_t>(at)];
}

// Counts direct children of the current sample alone. The sample's own item, an item deeper inside
// the calibration and an item of another sample give -1.
int QntLayersTreeView::SelectedSampleChild() const {
  if (!tree_ || !sampleItem_.IsOk()) return -1;
  const wxTreeItemId selected = tree_->GetSelection();
  if (!selected.IsOk() || tree_->GetItemParent(selected) != sampleItem_) return -1;
  const std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, sampleItem_);
  for (size_t p = 0; p < children.size(); ++p)
    if (children[p] == selected) return static_cast<int>(p);
  return -1;
}

// The position is checked against the tree and against the calibration, which may disagree during
// an edit. Passing both, it can be used as a layer index.
int QntLayersTreeView::GetSelectedSampleLayer() const {
  const QntLayersSample* sample = GetCurrentSample();
  const int p = SelectedSampleChild();
  return sample && p >= 0 && p < SampleCalPos() && static_cast<unsigned>(p) < sample->cal.GetNLayers() ? p : -1;
}

int QntLayersTreeView::GetSelectedSampleSpectrum() const {
  const QntLayersSample* sample = GetCurrentSample();
  const int p = SelectedSampleChild();
  const int calAt = SampleCalPos();
  if (sample == nullptr || p < 0 || calAt < 0) return -1;
  // Skips the layer results and the calibration item: with the calibration at position 3, the
  // child at position 5 is spectrum 5 - 3 - 1 = 1. The calibration item itself gives -1 and a
  // layer result gives less, so both are refused below.
  const int k = p - calAt - 1;
  return k >= 0 && static_cast<size_t>(k) < sample->data.spectra.size() ? k : -1;
}

// A spectrum of the sample goes first; with another selection the calibration view looks among its
// own. The pointer leads into the sample's vector and does not survive adding or erasing spectra.
assay::SpectrumStruct* QntLayersTreeView::GetSelectedSpectrum() {
  QntLayersSample* sample = GetCurrentSample();
  const int k = GetSelectedSampleSpectrum();
  if (sample == nullptr || k < 0) return LayersCalTreeView::GetSelectedSpectrum();
  return &sample->data.spectra[static_cast<size_t>(k)];
}

assay::MaterialCal* QntLayersTreeView::SelectedLayerCal() {
  return LayersCalTreeView::GetSelectedLayer() ? GetCalMatl() : nullptr;
}

int QntLayersTreeView::SelectedCalStandard() const {
  const layers::LayerCal* layer = LayersCalTreeView::GetSelectedLayer();
  return layer ? GetStndNum(layer->cal) : -1;
}

// The lookup reports both the standard and the spectrum within it; the standard's number is needed
// for the call but not for the answer.
int QntLayersTreeView::SelectedCalStandardSpectrum() const {
  const layers::LayerCal* layer = LayersCalTreeView::GetSelectedLayer();
  unsigned standard = 0, spectrum = 0;
  return layer && GetStndSpectrum(layer->cal, standard, spectrum) ? static_cast<int>(spectrum) : -1;
}

// --- building and filling the tree ---------------------------------------------------------

void QntLayersTreeView::OnCreateTree() {
  // Has to come first: the Bind below needs the tree control.
  LayersCalTreeView::OnCreateTree();
  // Bound after the calibration trees' handlers, so this one decides first:
  // the current sample item may always be renamed.
  tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
    // The event is not skipped, so the handlers bound earlier do not get it. Items of the
    // calibration are still decided by the calibration view's rule, because OnBeginResultLabelEdit
    // asks OnBeginLayersLabelEdit for them.
    if (!OnBeginResultLabelEdit(event.GetItem())) event.Veto();
  });
}

// Builds the whole tree anew from the document, for when the list of samples itself changed.
// Changes inside one sample go through LoadSampleTree, which keeps the items.
void QntLayersTreeView::BuildTree() {
  QntLayersDoc* doc = GetQntLayersDoc();
  if (!tree_ || doc == nullptr) return;
  if (sampleItem_.IsOk()) tree_->Collapse(sampleItem_);
  sampleItem_ = wxTreeItemId();
  // Every item goes: none of the remembered ones may outlive it, and no
  // form stores into the sample shown next.
  ClearSelect();
  ClearLayersSelect();
  if (material::ui::MatlFrame* frame = GetMatlFrame()) frame->SetForm(FormClassOrEmpty(nullptr));
  tree_->DeleteChildren(tree_->GetRootItem());
  for (QntLayersSample& sample : doc->samples.samples) {
    const wxTreeItemId item = tree_->AppendItem(tree_->GetRootItem(), Wx(sample.name), kImageLayerResult, kImageLayerResult);
    LoadSampleTree(item, sample);
  }
  material::ui::MatlFrame* frame = GetMatlFrame();
  // Without samples there is nothing to select, so no selection event would choose a form; it is
  // set here.
  if (doc->samples.samples.empty()) {
    if (frame == nullptr) return;
    frame->SetForm(FormClassOrEmpty(FormClasses().noSample));
    if (MatlForm* form = frame->GetForm()) form->UpdateData(false);
    return;
  }
  // The current sample (else the first) is selected: its results show.
  if (doc->GetCurrentSample() == nullptr) doc->currentSample = doc->samples.samples.front().name;
  // Selecting normally raises the selection event, whose handler sets sampleItem_. If it is still
  // another item after SelectItem, no such event arrived, and the handler is called directly so
  // that form and current sample are set either way.
  if (const wxTreeItemId item = FindItem(Wx(doc->currentSample)); item.IsOk()) {
    tree_->SelectItem(item);
    if (item != sampleItem_) OnSelchanged(item);
  }
}

// Brings the items below a sample in line with its data. Items are reused by position, relabelled,
// and added or deleted just at the ends of the two groups, so selection and open branches survive
// where possible. It can be called repeatedly, and a call made while another is filling returns at
// once.
bool QntLayersTreeView::LoadSampleTree(const wxTreeItemId& sampleItem, const QntLayersSample& sample) {
  if (loadingSampleTree || !tree_ || !sampleItem.IsOk()) return true;
  loadingSampleTree = true;
  // The layer results, then the calibration item (the one child with
  // children: its folders at least), then the spectra.
  std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, sampleItem);
  // Counts the leaves before the calibration item, which is the number of layer results shown so
  // far. For a new sample item there are no children: the count is 0 and the calibration item is
  // appended.
  size_t calAt = 0;
  while (calAt < children.size() && tree_->GetChildrenCount(children[calAt], false) == 0) ++calAt;
  if (calAt == children.size())
    children.push_back(tree_->AppendItem(sampleItem, Wx(sample.cal.name), kImageLayersCal, kImageLayersCal));
  // The data, not the calibration, decide how many layer results there are; the calibration
  // supplies their names.
  const size_t nLayers = sample.data.layers.size();
  // With two items shown and three layers, items 0 and 1 are relabelled and a third is inserted at
  // position 2, which pushes the calibration item to 3. Inserting by position keeps the layers in
  // front of it.
  for (size_t i = 0; i < nLayers; ++i) {
    // During an edit the data may have more layers than the calibration; such a layer gets an
    // empty label instead of an index past the end.
    const wxString label = i < sample.cal.layers.size() ? Wx(sample.cal.layers[i].name) : wxString();
    if (i < calAt)
      tree_->SetItemText(children[i], label);
    else
      tree_->InsertItem(sampleItem, i, label, kImageLayerResult, kImageLayerResult);
  }
  // With three items shown and one layer, items 1 and 2 go. The list holds item ids read before
  // the changes, so deleting one does not shift the others.
  for (size_t i = nLayers; i < calAt; ++i) tree_->Delete(children[i]);
  // Read again, since insertions and deletions have shifted the positions. There are now exactly
  // nLayers layer results, so the calibration item is at that index.
  children = material::ui::ChildItems(*tree_, sampleItem);
  const wxTreeItemId calItem = children[nLayers];
  if (tree_->GetItemText(calItem) != Wx(sample.cal.name)) tree_->SetItemText(calItem, Wx(sample.cal.name));
  LoadLayersTree(calItem, sample.cal);
  for (size_t k = 0; k < sample.data.spectra.size(); ++k) {
    // The first spectrum follows the layers and the calibration item: with two layers it is child
    // 3.
    const size_t at = nLayers + 1 + k;
    const wxString label = Wx(sample.data.spectra[k].name);
    if (at < children.size())
      tree_->SetItemText(children[at], label);
    else
      tree_->AppendItem(sampleItem, label, kImageUnknownSpectrum, kImageUnknownSpectrum);
  }
  // Items beyond the last spectrum are left over from a sample that had more of them.
  for (size_t at = nLayers + 1 + sample.data.spectra.size(); at < children.size(); ++at) tree_->Delete(children[at]);
  loadingSampleTree = false;
  return true;
}

// Makes the given item the current sample's and then opens or closes the branch of its
// calibration. The former sample is collapsed; the new one is expanded here just when its own item
// is selected. Returns false if there is no sample item.
bool QntLayersTreeView::ExpandSampleTree(const wxTreeItemId& sampleItem, const wxTreeItemId& layerItem, bool expand) {
  if (sampleItem != sampleItem_) {
    if (sampleItem_.IsOk()) tree_->Collapse(sampleItem_);
    sampleItem_ = sampleItem;
    if (sampleItem.IsOk() && tree_->GetSelection() == sampleItem) tree_->Expand(sampleItem);
  }
  if (!sampleItem_.IsOk()) return false;
  return ExpandLayersTree(GetSampleCalItem(), layerItem, expand);
}

// Chooses the form by the item's place: the sample itself, a child before the calibration item, or
// a child after it. The calibration item and what lies below it leave the form unset and go to
// SelectLayersForm.
void QntLayersTreeView::SelectSampleForm(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  const QntLayersSample* sample = GetCurrentSample();
  if (frame == nullptr) return;
  wxClassInfo* form = nullptr;
  if (sample != nullptr && item.IsOk() && item == sampleItem_) {
    form = FormClassOrEmpty(FormClasses().sample);
  } else if (sample != nullptr && item.IsOk() && tree_->GetItemParent(item) == sampleItem_) {
    const int p = SelectedSampleChild();
    const int layers = SampleCalPos();
    // Tree and data disagree for the moment, so the form shown is left alone.
    if (p < 0 || layers < 0) return;
    if (p < layers) form = FormClassOrEmpty(FormClasses().layerResult);
    if (p > layers) form = FormClassOrEmpty(FormClasses().sampleSpectrum);
  }
  if (form == nullptr) {
    SelectLayersForm(item);
    return;
  }
  // Two layer results share one form class, so moving between them can leave the same form object
  // in place. It then still shows the former layer and is told to load the new one; a newly made
  // form does not need this.
  MatlForm* before = frame->GetForm();
  frame->SetForm(form);
  if (MatlForm* now = frame->GetForm(); now != nullptr && now == before) now->UpdateData(false);
}

// Selecting the item raises the selection handler, which does the actual change of sample. True is
// returned even if no sample has the name, and a null name is looked up as an empty one.
bool QntLayersTreeView::SelectSample(const char* name) {
  const wxTreeItemId item = FindItem(Wx(name ? name : ""));
  if (item.IsOk() && item != sampleItem_) tree_->SelectItem(item);
  return true;
}

wxTreeItemId QntLayersTreeView::GetCurrentRootItem() {
  const QntLayersSample* sample = GetCurrentSample();
  return sample ? FindItem(Wx(sample->name)) : wxTreeItemId();
}

// Climbs to the ancestor that is a direct child of a sample, two levels below the hidden root. For
// an item deep inside the calibration that is the calibration item; a layer result or spectrum
// gives itself. A sample's own item has no such ancestor and gives an invalid id.
wxTreeItemId QntLayersTreeView::GetRootItem(const wxTreeItemId& item) const {
  if (!tree_ || !item.IsOk()) return {};
  const wxTreeItemId hidden = tree_->GetRootItem();
  for (wxTreeItemId at = item; at.IsOk() && at != hidden; at = tree_->GetItemParent(at)) {
    const wxTreeItemId parent = tree_->GetItemParent(at);
    if (parent.IsOk() && parent != hidden && tree_->GetItemParent(parent) == hidden) return at;
  }
  return {};
}

wxTreeItemId QntLayersTreeView::GetMaterialItem(const wxTreeItemId& item) const {
  // The root of a layer's EDS calibration: below the sample, its
  // calibration item and the layer.
  if (!tree_ || !item.IsOk()) return {};
  const wxTreeItemId hidden = tree_->GetRootItem();
  for (wxTreeItemId at = item; at.IsOk() && at != hidden; at = tree_->GetItemParent(at)) {
    // Counts the ancestors below the hidden root: a sample has 0, its direct children 1. The climb
    // stops at the item with 3; starting from an item with fewer gives an invalid id.
    int depth = 0;
    for (wxTreeItemId up = tree_->GetItemParent(at); up.IsOk() && up != hidden; up = tree_->GetItemParent(up)) ++depth;
    if (depth == 3) return at;
  }
  return {};
}

// Sample items are the children of the hidden root; they are refilled when opened, so a sample
// that is not current also shows its present data. Other items belong to the calibration view.
void QntLayersTreeView::OnItemExpanding(const wxTreeItemId& item) {
  QntLayersDoc* doc = GetQntLayersDoc();
  if (!tree_ || doc == nullptr || !item.IsOk() || tree_->GetItemParent(item) != tree_->GetRootItem()) {
    LayersCalTreeView::OnItemExpanding(item);
    return;
  }
  const int i = doc->samples.FindSample(Utf8(tree_->GetItemText(item)));
  if (i >= 0) LoadSampleTree(item, doc->samples.samples[static_cast<size_t>(i)]);
}

void QntLayersTreeView::OnSelchanged(const wxTreeItemId& item) {
  QntLayersDoc* doc = GetQntLayersDoc();
  const wxTreeItemId top = FindItemRoot(item);
  if (doc == nullptr || !top.IsOk() || top == tree_->GetRootItem()) return;
  // Moving within the same sample skips the lookup and the refill.
  if (top != sampleItem_) {
    const int i = doc->samples.FindSample(Utf8(tree_->GetItemText(top)));
    if (i >= 0) {
      // Has to precede SnapshotShape, which reads the current sample. The snapshot must be of the
      // new sample before an edit can compare against it.
      doc->currentSample = doc->samples.samples[static_cast<size_t>(i)].name;
      SnapshotShape();
      LoadSampleTree(top, doc->samples.samples[static_cast<size_t>(i)]);
    }
  }
  // This sets sampleItem_, against which SelectSampleForm compares the item, so the order of these
  // two calls matters.
  ExpandSampleTree(top, GetSelectedLayerItem(), true);
  SelectSampleForm(item);
}

bool QntLayersTreeView::EndSelect(const wxTreeItemId& item) {
  const QntLayersSample* sample = GetCurrentSample();
  if (sample && item.IsOk() && tree_ && tree_->GetItemParent(item) == sampleItem_) {
    // A sample's children take positions 0 to layers + spectra, the calibration item being the
    // extra one. With three layers and two spectra the last valid position is 5; an item at 6 has
    // no data behind it, and selecting it is refused.
    int p = -1;
    if (GetCountPos(item, p) && static_cast<size_t>(p) > sample->data.layers.size() + sample->data.spectra.size())
      return false;
  }
  return LayersCalTreeView::EndSelect(item);
}

void QntLayersTreeView::OnUpdate(wxView* sender, wxObject* hint) {
  if (!tree_) return;
  // The data follow the calibration first, since the items below are filled from both and the form
  // then reads them.
  SyncSampleShape();
  QntLayersSample* sample = GetCurrentSample();
  if (sampleItem_.IsOk() && sample) {
    // The label is set just when it differs, which spares the control a needless change on each
    // update.
    if (tree_->GetItemText(sampleItem_) != Wx(sample->name)) tree_->SetItemText(sampleItem_, Wx(sample->name));
    LoadSampleTree(sampleItem_, *sample);
  }
  tree_->Refresh();
  // The form comes last, when data and tree already agree.
  if (MatlForm* form = GetForm()) form->OnFormUpdate(hint);
  (void)sender;
}

// --- keeping the sample's data in step ----------------------------------------------------------

void QntLayersTreeView::SampleChanged(const char* name, wxView* sender) {
  // A results document handles the change itself, name included. With another document type the
  // change is recorded as a modification and the name is not used.
  if (QntLayersDoc* doc = GetQntLayersDoc())
    doc->SampleChanged(name, sender);
  else if (wxDocument* other = GetDocument())
    other->Modify(true);
}

// Keeps the sample's name beside a full copy of its calibration, so that a snapshot of one sample
// is not compared with another. Without a current sample both become empty.
void QntLayersTreeView::SnapshotShape() {
  const QntLayersSample* sample = GetCurrentSample();
  shapeSample_ = sample ? sample->name : std::string();
  shape_ = sample ? sample->cal : QntLayerCal();
}

void QntLayersTreeView::SyncSampleShape() {
  QntLayersSample* sample = GetCurrentSample();
  if (mirroring_ || sample == nullptr) return;
  // An edit of the calibration copy that changed its layers or their
  // analytes (a form's new layer calibration, say): the data follow by
  // name from the shape seen last.
  if (shapeSample_ == sample->name && !SameShape(shape_, sample->cal)) ReshapeSampleData(*sample, shape_);
  // Taken whether or not the data were reshaped. A snapshot under another sample name is just
  // replaced, since it says nothing about what was edited in this one.
  SnapshotShape();
}

// A name here renames the sample's calibration copy, not the sample, so SampleChanged gets null.
// The data are brought in step before the change is announced.
void QntLayersTreeView::LayersChanged(const char* name, wxView* sender) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample && name) sample->cal.name = name;
  SyncSampleShape();
  SampleChanged(nullptr, sender);
}

void QntLayersTreeView::MatlChanged(const char* newName, MatlForm*) {
  // The name belongs to the calibration of the selected layer; without a selected layer it is
  // dropped, but the change is still announced.
  if (newName)
    if (layers::LayerCal* layer = LayersCalTreeView::GetSelectedLayer()) layer->cal.name = newName;
  SyncSampleShape();
  SampleChanged(nullptr, nullptr);
}

int QntLayersTreeView::AddLayer(const layers::LayerCal& layer) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr) return -1;
  // From here until the function returns, the calibration changes first and the data follow by
  // hand, at the same index. The other edits of layers and analytes below work the same way.
  Mirroring mirror(*this);
  const int index = LayersCalTreeView::AddLayer(layer);
  // A negative index means that no layer was added, and the data stay as they are. The analyte
  // count is read from the layer as stored, so the new data entry has one place for each of its
  // analytes.
  if (index >= 0)
    sample->data.InsertLayer(static_cast<unsigned>(index),
                             static_cast<int>(sample->cal.layers[static_cast<size_t>(index)].cal.GetNAnalytes()));
  return index;
}

// Does not go through the calibration view's own removal: RemoveSampleLayer gets the whole sample,
// so calibration and data are handled in one call.
void QntLayersTreeView::RemoveLayer(int index) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr || index < 0) return;
  // The layer goes with its entry in the sample's data.
  Mirroring mirror(*this);
  RemoveSampleLayer(*sample, static_cast<unsigned>(index));
}

void QntLayersTreeView::MoveLayer(int from, int to) {
  QntLayersSample* sample = GetCurrentSample();
  // Negative numbers are refused before the casts below, where -1 would turn into a very large
  // unsigned index.
  if (sample == nullptr || from < 0 || to < 0) return;
  Mirroring mirror(*this);
  LayersCalTreeView::MoveLayer(from, to);
  sample->data.MoveLayer(static_cast<unsigned>(from), static_cast<unsigned>(to));
}

int QntLayersTreeView::AddAnalyte() {
  QntLayersSample* sample = GetCurrentSample();
  // Read before the edit, so that the data change in the layer the edit began with, even if the
  // selection moves meanwhile.
  const int layer = GetSelectedLayerNum();
  if (sample == nullptr || layer < 0) return -1;
  Mirroring mirror(*this);
  const int index = LayersCalTreeView::AddAnalyte();
  if (index >= 0) sample->data.InsertAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(index));
  return index;
}

const char* QntLayersTreeView::PasteAnalyte() {
  QntLayersSample* sample = GetCurrentSample();
  const int layer = GetSelectedLayerNum();
  if (sample == nullptr || layer < 0) return nullptr;
  Mirroring mirror(*this);
  // The pasted analyte is known by name alone, so its index is looked up in the calibration after
  // the paste. Null means nothing was pasted, and the data are left unchanged.
  const char* name = LayersCalTreeView::PasteAnalyte();
  if (name)
    if (const int i = sample->cal.layers[static_cast<size_t>(layer)].cal.GetAnalyteNum(name); i >= 0)
      sample->data.InsertAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(i));
  return name;
}

void QntLayersTreeView::MoveAnalyte(int from, int to) {
  QntLayersSample* sample = GetCurrentSample();
  const int layer = GetSelectedLayerNum();
  if (sample == nullptr || layer < 0) return;
  Mirroring mirror(*this);
  LayersCalTreeView::MoveAnalyte(from, to);
  sample->data.MoveAnalyte(static_cast<unsigned>(layer), static_cast<unsigned>(from), static_cast<unsigned>(to));
}

void QntLayersTreeView::RemoveAnalyte(int index) {
  QntLayersSample* sample = GetCurrentSample();
  const int layer = GetSelectedLayerNum();
  if (sample == nullptr || layer < 0 || index < 0) return;
  const assay::MaterialCal& cal = sample->cal.layers[static_cast<size_t>(layer)].cal;
  // The index is checked before the analyte is read two lines up from the removal; one past the
  // last changes nothing.
  if (static_cast<unsigned>(index) >= cal.GetNAnalytes()) return;
  // Copied now, because the analyte that holds the name is gone after the removal.
  const std::string templ = cal.GetBaseCalAnalyte(static_cast<unsigned>(index)).instrumentName;
  // A real copy, since cal is a reference to the calibration that is about to change. The data's
  // RemoveAnalyte gets the calibration as it was and as it is, and can compare the two.
  const assay::MaterialCal before = cal;
  Mirroring mirror(*this);
  LayersCalTreeView::RemoveAnalyte(index);
  sample->data.RemoveAnalyte(sample->cal, before, static_cast<unsigned>(layer), static_cast<unsigned>(index), templ);
}

void QntLayersTreeView::SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr) return;
  // Taken by value: old may refer to the very analyte that the call below overwrites.
  const std::string templ = old.instrumentName;
  Mirroring mirror(*this);
  LayersCalTreeView::SetAnalyte(old, changed);
  // Asked after the change, so it counts the analytes as they are now. If another analyte still
  // uses the old template, or the changed one kept it, the sample's spectrum for it stays;
  // otherwise it is removed.
  if (!sample->cal.IsTemplateUsed(templ)) sample->data.RemoveSpectrum(templ);
}

// Sample spectra carry the names of templates. After the template's lines change, the spectrum
// with that name is marked again so that its marks match them; a sample without such a spectrum
// needs nothing more.
void QntLayersTreeView::UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr || templateName == nullptr) return;
  LayersCalTreeView::UpdateTemplatePks(templateName, lines);
  if (const int k = sample->data.GetSpectrumNum(templateName); k >= 0)
    sample->cal.MarkSpectrum(sample->data.spectra[static_cast<size_t>(k)].spectrum, templateName);
}

// --- clipboard and deleting ----------------------------------------------------------------------

bool QntLayersTreeView::CanCopy() const { return LayersCalTreeView::CanCopy() || GetCurrentSample() != nullptr; }

// The sample's item copies its results as text, one of its spectra copies a spectrum block, and
// other selections are left to the calibration view.
bool QntLayersTreeView::Copy() {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr || !tree_) return LayersCalTreeView::Copy();
  const bool sampleSelected = sampleItem_.IsOk() && tree_->GetSelection() == sampleItem_;
  const int spectrum = GetSelectedSampleSpectrum();
  if (!sampleSelected && spectrum < 0) return LayersCalTreeView::Copy();
  // Declared here so that a clipboard placed in it stays open until the data are set and flushed.
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return false;
  // The old contents go before new data are set, so a paste elsewhere cannot pick up another
  // format left from an earlier copy.
  EmptyClipboard(*clipboard);
  const bool copied =
      sampleSelected ? sample->CopyResultsText(*clipboard)
                     : clipboard->SetData(SpectrumFormat(),
                                          velrixeds::CopySpectrum(sample->data.spectra[static_cast<size_t>(spectrum)].spectrum));
  FlushClipboard(*clipboard);
  return copied;
}

// Answers by the same order of cases as Delete, so the two have to be changed together.
bool QntLayersTreeView::CanDelete() const {
  if (GetCurrentSample() != nullptr && tree_ && sampleItem_.IsOk()) {
    if (tree_->GetSelection() == sampleItem_ || GetSelectedSampleSpectrum() >= 0) return true;
    // A layer result is part of the sample, not of its calibration.
    if (GetSelectedSampleLayer() >= 0) return false;
  }
  return LayersCalTreeView::CanDelete();
}

void QntLayersTreeView::Delete() {
  QntLayersDoc* doc = GetQntLayersDoc();
  QntLayersSample* sample = GetCurrentSample();
  if (doc == nullptr || sample == nullptr || !tree_) return;
  MatlForm* form = GetForm();
  if (const int k = GetSelectedSampleSpectrum(); k >= 0) {
    // The form may refuse; then the deletion stops before anything has changed. The same holds for
    // deleting a sample below.
    if (form != nullptr && !form->UpdateData(false)) return;
    sample->data.spectra.erase(sample->data.spectra.begin() + k);
    SampleChanged(nullptr, nullptr);
    return;
  }
  if (sampleItem_.IsOk() && tree_->GetSelection() == sampleItem_) {
    if (form != nullptr && !form->UpdateData(false)) return;
    // The position is kept for choosing the next sample. After the erase the sample pointer no
    // longer refers to the deleted sample and is not used again.
    const int index = doc->samples.FindSample(sample->name);
    if (index < 0) return;
    doc->samples.samples.erase(doc->samples.samples.begin() + index);
    // The name refers to a sample that is gone. Left empty, it makes BuildTree choose the first
    // sample unless the update in between has set another.
    doc->currentSample.clear();
    SampleChanged(nullptr, nullptr);
    BuildTree();
    if (!doc->samples.samples.empty()) {
      // Selects the sample that moved into the freed place, or the new last one: deleting index 2
      // of three leaves two, and min(2, 1) selects index 1. Deleting index 0 selects the new index
      // 0.
      const size_t next = std::min<size_t>(static_cast<size_t>(index), doc->samples.samples.size() - 1);
      SelectSample(doc->samples.samples[next].name.c_str());
    }
    return;
  }
  // A layer result is part of the sample, not of its calibration.
  if (GetSelectedSampleLayer() >= 0) return;
  LayersCalTreeView::Delete();
}

// The test is the one PasteText uses, so the menu's wording matches what is offered.
bool QntLayersTreeView::CanPaste() const {
  if (GetSelectedSampleSpectrum() >= 0 && ClipboardHoldsSpectrum()) return true;
  return LayersCalTreeView::CanPaste();
}

wxString QntLayersTreeView::PasteText() const {
  if (GetSelectedSampleSpectrum() >= 0 && ClipboardHoldsSpectrum()) return LayersString(7048);
  return LayersCalTreeView::PasteText();
}

void QntLayersTreeView::Paste() {
  QntLayersSample* sample = GetCurrentSample();
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = sample ? OpenClipboard(system) : nullptr;
  if (clipboard != nullptr) {
    MatlForm* form = GetForm();
    const int k = GetSelectedSampleSpectrum();
    // Once a sample spectrum is selected and the clipboard holds a spectrum, the case is settled
    // here: a refusing form or an unreadable block ends the paste without trying the calibration
    // view's.
    if (k >= 0 && clipboard->IsFormatAvailable(SpectrumFormat())) {
      if (form != nullptr && !form->UpdateData(false)) return;
      std::vector<uint8_t> block;
      velrixeds::Spectrum read;
      // Stops at the first step that fails, so the sample changes just when the block was fetched
      // and decoded. The spectrum read is stored under the name of the selected one, not under a
      // name of its own.
      if (clipboard->GetData(SpectrumFormat(), block) && velrixeds::PasteSpectrum(block, read) &&
          sample->SetSpectrum(sample->data.spectra[static_cast<size_t>(k)].name, read))
        MatlChanged(nullptr, nullptr);
      return;
    }
  }
  // Lets go of the clipboard before the calibration view's paste, which would otherwise find it
  // still held from here.
  system.reset();
  LayersCalTreeView::Paste();
}

// Stores the clipboard's spectrum under the name of template n, counted in the order of
// GetTemplateNames. LoadContextMenu numbers its paste items in that order too. No spectrum of the
// sample has to be selected.
void QntLayersTreeView::PasteSampleSpectrum(unsigned n) {
  QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr) return;
  std::vector<std::string> names;
  sample->cal.GetTemplateNames(names);
  if (n >= names.size()) return;
  if (MatlForm* form = GetForm(); form != nullptr && !form->UpdateData(false)) return;
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return;
  std::vector<uint8_t> block;
  velrixeds::Spectrum read;
  // Fetching, decoding and storing must all succeed; otherwise nothing is announced and the
  // selection stays.
  if (!clipboard->GetData(SpectrumFormat(), block) || !velrixeds::PasteSpectrum(block, read) ||
      !sample->SetSpectrum(names[n], read))
    return;
  SampleChanged(nullptr, nullptr);
  // Looked up after SampleChanged, so that an item added by the resulting update can be found.
  if (const wxTreeItemId item = FindSubItem(sampleItem_, Wx(names[n])); item.IsOk()) tree_->SelectItem(item);
}

// --- labels ----------------------------------------------------------------------------------------

bool QntLayersTreeView::OnBeginResultLabelEdit(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return false;
  if (item == sampleItem_) return true;
  // Other samples are renamed once current; a sample's layer results and
  // spectra take their labels from its data.
  const wxTreeItemId parent = tree_->GetItemParent(item);
  if (parent == tree_->GetRootItem()) return false;
  // A child of a sample without children of its own is a layer result or a spectrum. The
  // calibration item has children and goes on to the calibration view's rule, as do the items
  // below it.
  if (parent.IsOk() && tree_->GetItemParent(parent) == tree_->GetRootItem() && tree_->GetChildrenCount(item, false) == 0)
    return false;
  return OnBeginLayersLabelEdit(item);
}

void QntLayersTreeView::HandleEndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  QntLayersDoc* doc = GetQntLayersDoc();
  QntLayersSample* sample = GetCurrentSample();
  if (!item.IsOk() || item != sampleItem_ || doc == nullptr || sample == nullptr) {
    LayersCalTreeView::HandleEndLabelEdit(item, text, cancelled);
    return;
  }
  const std::string name = Utf8(text);
  // An unchanged name has to leave here: the duplicate test below would find the sample itself and
  // refuse its own name.
  if (cancelled || name == sample->name) return;
  // Samples are found by name: the sample form's two rules apply.
  const int refusal = name.empty() ? 7001 : doc->samples.FindSample(name) >= 0 ? 7002 : 0;
  // An empty name is tested first and gives 7001, a name already taken gives 7002. Both leave
  // label and data as they were.
  if (refusal != 0) {
    Ask(LayersString(refusal), Wx(sample->name), wxOK | wxICON_ERROR, wxGetTopLevelParent(tree_));
    return;
  }
  // The item takes its new label before the change is announced, because items are found by their
  // text and the update may look for this one.
  tree_->SetItemText(item, text);
  SampleChanged(name.c_str(), nullptr);
}

// --- menus ---------------------------------------------------------------------------------------------

std::unique_ptr<wxMenu> QntLayersTreeView::LoadContextMenu(const wxTreeItemId& item) {
  const QntLayersSample* sample = GetCurrentSample();
  if (!tree_ || !item.IsOk() || sample == nullptr) return LayersCalTreeView::LoadContextMenu(item);
  const bool child = tree_->GetItemParent(item) == sampleItem_;
  const bool spectrum = child && GetSelectedSampleSpectrum() >= 0;
  const bool layerResult = child && GetSelectedSampleLayer() >= 0;
  // Besides the current sample's item, just its layer results and spectra have menus here; the
  // rest, the calibration item included, have the calibration view's.
  if (item != sampleItem_ && !spectrum && !layerResult) return LayersCalTreeView::LoadContextMenu(item);
  const platform::MenuItemData* bar =
      GetLayersResultResources().FindMenu(spectrum ? kIdrUnknownSpectrumContext : kIdrSampleContext);
  // Without a menu in the resources there is no popup, and the caller gets null.
  if (bar == nullptr || bar->children.empty()) return nullptr;
  std::unique_ptr<wxMenu> popup(material::ui::BuildMatlMenu(bar->children.front()));
  if (!spectrum) {
    // One paste item per template, as many as have a command of their own.
    std::vector<std::string> names;
    sample->cal.GetTemplateNames(names);
    // More templates than reserved commands would run into the numbers that follow, so the surplus
    // gets no menu item.
    const size_t n = std::min<size_t>(names.size(), kMaxSamplePasteTemplates);
    // Inserted at position i, the paste items stand in template order above those from the
    // resource. The offset added to the first command is the template's number as
    // PasteSampleSpectrum counts it.
    for (size_t i = 0; i < n; ++i)
      popup->Insert(i, velrix::ToWxId(kIdCmdFirstSamplePaste + static_cast<int>(i)), LayersString(7050, Wx(names[i])));
  }
  return popup;
}

// --- verification, analyses, saving ---------------------------------------------------------------------

void QntLayersTreeView::Verify(bool checkMarkedLines) {
  const QntLayersSample* sample = GetCurrentSample();
  if (sample == nullptr) {
    LayersCalTreeView::Verify(checkMarkedLines);
    return;
  }
  std::vector<layers::LayerCheckStruct> findings;
  sample->Verify(findings);
  if (findings.empty()) {
    // A check without findings is confirmed in a message, so the user can tell that it ran.
    Ask(LayersString(7160), Wx(sample->name), wxOK | wxICON_EXCLAMATION);
    return;
  }
  ReportLayerMessages(Wx(sample->name), findings);
}

// Corrects the sample's own calibration copy first, then the stored calibration of the same name,
// both with one time so that they agree. A failure to store the second leaves the correction of
// the sample in place.
void QntLayersTreeView::DriftCorrection(QntLayersSample& sample) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  if (ApplySampleDrift(sample, sample.cal, now) > 0) SampleChanged(nullptr, nullptr);
  layers::QntLayerCal stored;
  // The calibration may not be readable under that name; the sample's correction is then all there
  // is to do. If no correction applies to the stored one, it is not written either.
  if (!layers::ReadQntLayerCal(sample.cal.name, stored)) return;
  if (ApplySampleDrift(sample, stored, now) == 0) return;
  std::string error;
  if (layers::WriteQntLayerCal(stored, &error)) return;
  const wxString text = Wx("The drift correction could not be stored in " + stored.name + ".\n" + error);
  if (IsShowMessages())
    ShowMessage(text, Wx(sample.name));
  else
    std::fprintf(stderr, "layers: %s\n", Utf8(text).c_str());
}

velrix::BaseThreadedCommand* QntLayersTreeView::CreateThread(const AnalysisQueueItem& item) {
  QntLayersDoc* doc = GetQntLayersDoc();
  // An owner that is not a sample of this document leaves the request to the calibration view.
  const int i = doc ? doc->samples.FindSample(item.ownerName) : -1;
  if (i < 0) return LayersCalTreeView::CreateThread(item);
  QntLayersSample& sample = doc->samples.samples[static_cast<size_t>(i)];
  switch (item.type) {
    case kRequestComputeSample:
      // The computation indexes the data by layer and analyte.
      if (!SampleDataFits(sample)) {
        // The reason is kept with the sample, in the status that the printout shows, as the null
        // returned here carries none.
        sample.error = "The layer results of the sample do not match its multi-layer calibration.";
        return nullptr;
      }
      return new layers::QntLayersCommand(-1, *doc, sample);
    case kRequestFitSampleSpectrum: {
      const int k = sample.data.GetSpectrumNum(item.itemName);
      if (k < 0) return LayersCalTreeView::CreateThread(item);
      // Done before either command is made, on the spectrum in the sample itself.
      sample.cal.PreConditionPkFit(sample.data.spectra[static_cast<size_t>(k)].spectrum);
      // The command reaches calibration and data through this document, so the name must be set
      // before the command is made. It is one document for the whole view and holds one name at a
      // time.
      intensityDocument_->sampleName = sample.name;
      // Modes 0 and 1 fit the peaks, higher ones take the intensities directly. Both commands get
      // the same arguments.
      if (sample.cal.fitSettings.extractionMode <= 1)
        return new layers::LayersPkFitCommand(-1, *intensityDocument_, item.itemName, false, sample.useDrift);
      return new layers::LayersDirectIntensityCommand(-1, *intensityDocument_, item.itemName, false, sample.useDrift);
    }
    case kRequestDriftCorrection:
      // Applied at once: the request completes without a worker.
      DriftCorrection(sample);
      return new CompletedCommand();
    default: return LayersCalTreeView::CreateThread(item);
  }
}

// Saves the document, then on request the current sample's results to an INI file named after it.
// The steps are tried in order and the first failure gives the reason.
bool QntLayersTreeView::SaveResults(bool writeIni, std::string* error) {
  QntLayersDoc* doc = GetQntLayersDoc();
  std::string why;
  bool saved = false;
  if (doc == nullptr) {
    why = "There is no result document.";
  } else if (doc->GetFilename().empty()) {
    why = "The result document has no file yet; nothing was written.";
  } else if (!doc->OnSaveDocument(doc->GetFilename())) {
    why = "The result document could not be saved as " + Utf8(doc->GetFilename()) + ".";
  } else {
    saved = true;
    const QntLayersSample* sample = GetCurrentSample();
    if (writeIni && sample) {
      std::string iniError;
      if (!sample->WriteINI(velrix::GetININame(Utf8(doc->GetFilename())), &iniError)) {
        // The document has been written by now; a failing INI file still makes the whole save
        // count as failed, with its own reason.
        saved = false;
        why = "The results INI file could not be written: " + iniError;
      }
    }
  }
  // Set on success too, to an empty text, so a caller does not see an old reason.
  if (error) *error = why;
  return saved;
}

void QntLayersTreeView::SaveOnComplete(bool writeIni) {
  std::string error;
  // The reason for a failure is reported here, since the caller gets no result back.
  if (SaveResults(writeIni, &error)) return;
  // Unattended runs show no box: the reason goes to the program's output.
  if (IsShowMessages())
    ShowMessage(Wx(error), GetDocument() ? GetDocument()->GetUserReadableName() : wxString());
  else
    std::fprintf(stderr, "layers: %s\n", error.c_str());
}

wxPrintout* QntLayersTreeView::OnCreatePrintout() {
  const QntLayersSample* sample = GetCurrentSample();
  const bool sampleSelected =
      sample != nullptr && tree_ && sampleItem_.IsOk() &&
      (tree_->GetSelection() == sampleItem_ || GetSelectedSampleLayer() >= 0 || GetSelectedSampleSpectrum() >= 0);
  // Elsewhere the calibration copy (or the form shown) prints.
  if (!sampleSelected) return LayersCalTreeView::OnCreatePrintout();
  // The printout has its own copy of the sample; the caller receives the new object.
  return new SampleResultsPrintout(*sample);
}

// The new host wraps the calibration view's own host and adds the access to samples, so forms of
// both kinds can work with it.
std::unique_ptr<LayersFormHost> QntLayersTreeView::MakeLayersFormHost(MatlForm* sender) {
  return std::make_unique<QntLayersTreeFormHost>(this, sender);
}

}  // namespace layersui
