/*
 * Shows the samples of a result document as the top-level items of a tree and lets the user
 * rename, copy, paste, delete, print, verify, analyse and save them. Under a sample come its
 * calibration, as the first child, and then its spectra; work on items inside the calibration is
 * handed to the inherited CalTreeView. A selection makes its sample the current one by name,
 * brings that sample's items up to date, expands them and then picks the form. Edits alter the
 * sample and then report through SampleChanged. Items and samples find each other by label text,
 * so the labels have to match the sample names and those names have to be unique. The item in
 * sampleItem_ and the document's currentSample are meant to stand for the same sample.
 */
#include "assayui/qnttree.h"

#include <wx/arrstr.h>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

#include <cstdio>

#include "assayui/assayresources.h"
#include "assayui/caldocs.h"
#include "assayui/formfactory.h"
#include "material/ui/materialforms.h"
#include "material/ui/matlprintout.h"
#include "velrix/helpers.h"
#include "material/ui/materialframe.h"
#include "material/ui/wxclipboard.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"

namespace assayui {

wxIMPLEMENT_DYNAMIC_CLASS(QntTreeView, CalTreeView);

namespace {

using material::ui::AnalysisQueueItem;
using material::ui::MatlForm;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// The sample trees' own guard against filling the tree again from the
// notifications that filling it raises.
bool loadingSampleTree = false;

unsigned SpectrumFormat() { return material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat); }


// Gives an invalid id for an invalid parent, so ExpandSample can pass sampleItem_ on even when no
// sample is open. For a sample item the first child is its calibration.
wxTreeItemId FirstChild(const wxTreeCtrl& tree, const wxTreeItemId& parent) {
  if (!parent.IsOk()) return {};
  wxTreeItemIdValue cookie;
  return tree.GetFirstChild(parent, cookie);
}

// Empties the clipboard once, before any data is set. A sample is copied in two formats, so
// emptying between them would lose the first. The concrete type is looked up because the system
// clipboard and the in-memory one are emptied through their own classes; another kind is left as
// it is.
void PrepareCopy(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard))
    wx->Empty();
  else if (auto* memory = dynamic_cast<material::MemoryClipboard*>(&clipboard))
    memory->Empty();
}

// Belongs after the last SetData of a copy. The in-memory clipboard has no such step and is passed
// over.
void FinishCopy(material::Clipboard& clipboard) {
  if (auto* wx = dynamic_cast<material::ui::WxClipboard*>(&clipboard)) wx->Flush();
}

}  // namespace

// Returns 0 when the name may be used, otherwise the id of the message that says why not; the
// caller formats that message with the name. The sample must be the element held in samples and
// not a copy, because it is told from the others by its address.
int CheckSampleName(const assay::QntSamples& samples, const assay::QntSampleStruct& sample, const std::string& name) {
  if (name.empty()) return kIdsSampleNameEmpty;
  const int other = samples.FindSample(name);
  // A sample may keep its own name: if it sits at index 2 and its present name is checked,
  // FindSample gives 2, the addresses match and the name passes. The same name found at another
  // index is refused.
  if (other >= 0 && &samples.at(static_cast<unsigned>(other)) != &sample) return kIdsSampleNameUsed;
  // An unchanged name is not held against the standards, so a sample that already shares a name
  // with one can still be confirmed as it is.
  if (name != sample.name && sample.cal.GetStandardNum(name) >= 0) return kIdsSampleNameIsStandard;
  return 0;
}

QntTreeView::QntTreeView() { quant_ = true; }

// Null when the view has no document or one of another type; the methods below test for this
// before they touch the samples.
QntDoc* QntTreeView::GetQntDoc() const { return dynamic_cast<QntDoc*>(GetDocument()); }

assay::QntSampleStruct* QntTreeView::GetCurrentSample() const {
  QntDoc* doc = GetQntDoc();
  return doc ? doc->GetCurrentSample() : nullptr;
}

// Looks the sample up by name in the document's list, which is how a tree label is turned back
// into its sample. A null name or a missing document gives null.
assay::QntSampleStruct* QntTreeView::GetSample(const char* name) const {
  QntDoc* doc = GetQntDoc();
  return doc && name ? doc->samples.Find(name) : nullptr;
}

// The calibration is a part of the current sample, so the pointer is good only as long as that
// sample stays in the document.
assay::MaterialCal* QntTreeView::GetCalMatl() const {
  assay::QntSampleStruct* sample = GetCurrentSample();
  return sample ? &sample->cal : nullptr;
}

void QntTreeView::OnCreateTree() {
  CalTreeView::OnCreateTree();
  // The images are appended to those the inherited method put in the list, so their indices depend
  // on how many there were and on the order of these two calls.
  if (wxImageList* images = tree_->GetImageList()) {
    images->Add(wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_NEW_DIR, wxART_OTHER, wxSize(16, 16)));
  }
  // Bound after the material tree's handlers, so these run first and
  // decide for sample items.
  tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
    // Sample items follow the sample rule and all others the inherited one. The event is not
    // skipped, so the handlers bound earlier do not get to decide as well.
    const bool allowed = KindOf(*tree_, event.GetItem()) == ItemKind::Sample ? OnBeginSampleEdit(event.GetItem())
                                                                              : OnBeginlabeledit(event.GetItem());
    if (!allowed) event.Veto();
  });
  tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
    // The edit is refused in every case so that the control does not write the typed text itself.
    // The handler called next checks the text and sets the label if it accepts it.
    event.Veto();
    if (KindOf(*tree_, event.GetItem()) == ItemKind::Sample)
      OnEndSampleEdit(event.GetItem(), event.GetLabel(), event.IsEditCancelled());
    else
      HandleEndLabelEdit(event.GetItem(), event.GetLabel(), event.IsEditCancelled());
  });
}

// --- the tree ----------------------------------------------------------------------------

void QntTreeView::BuildTree() {
  // Rebuilds the whole tree from the document and leaves no sample open; callers that want a
  // selection afterwards make it with SelectItemByName.
  QntDoc* doc = GetQntDoc();
  if (!tree_ || doc == nullptr) return;
  if (sampleItem_.IsOk()) tree_->Collapse(sampleItem_);
  // Dropped before the items are deleted: the deletion would leave this id pointing at nothing,
  // and selection notices raised on the way would compare against it.
  sampleItem_ = wxTreeItemId();
  ClearSelect();
  material::ui::MatlFrame* frame = GetMatlFrame();
  // The form is replaced by the empty one before the items it belongs to go away.
  if (frame) frame->SetForm(EmptyFormClass());
  tree_->DeleteChildren(tree_->GetRootItem());
  for (unsigned i = 0; i < doc->samples.size(); ++i) {
    assay::QntSampleStruct& sample = doc->samples.at(i);
    const wxTreeItemId item = tree_->AppendItem(tree_->GetRootItem(), Wx(sample.name), kImageSample, kImageSample);
    Tag(item, ItemKind::Sample, static_cast<int>(i));
    // The calibration has to be added before the spectra, since LoadSampleTree takes the first
    // child as the calibration.
    PopulateCalTree(item, Wx(sample.cal.name));
    LoadSampleTree(item, sample);
  }
  // With no samples there is nothing to select that would bring up a form, so the form for this
  // case is set here.
  if (doc->samples.empty() && frame) {
    frame->SetForm(NoSampleFormClass());
    if (MatlForm* form = frame->GetForm()) form->UpdateData(false);
  }
}

// Brings the items of one sample in line with its data by reusing the children that exist, which
// keeps selection and expansion where they are. Child 0 is the calibration and child i + 1 is
// spectrum i. The result is true in every case, also when a nested call is turned away by the
// guard.
bool QntTreeView::LoadSampleTree(const wxTreeItemId& sampleItem, assay::QntSampleStruct& sample) {
  if (loadingSampleTree || !tree_ || !sampleItem.IsOk()) return true;
  loadingSampleTree = true;
  std::vector<wxTreeItemId> children = material::ui::ChildItems(*tree_, sampleItem);
  if (!children.empty()) {
    if (tree_->GetItemText(children.front()) != Wx(sample.cal.name))
      tree_->SetItemText(children.front(), Wx(sample.cal.name));
    LoadMatlTree(children.front(), sample.cal);
  }
  const unsigned n = sample.data.GetNSpectra();
  for (unsigned i = 0; i < n; ++i) {
    const wxString label = Wx(sample.data.GetSpecStruct(i).name);
    wxTreeItemId item;
    // With a calibration and two spectra there are three children. If the data now has three
    // spectra, i = 0 and 1 reuse children 1 and 2, while for i = 2 the test 3 < 3 fails and an
    // item is appended.
    if (i + 1 < children.size()) {
      item = children[i + 1];
      tree_->SetItemText(item, label);
    } else {
      item = tree_->AppendItem(sampleItem, label, kImageSampleSpectrum, kImageSampleSpectrum);
    }
    // The index is tagged anew on reused items too, since a spectrum removed from the middle
    // shifts those behind it.
    Tag(item, ItemKind::SampleSpectrum, static_cast<int>(i));
  }
  // Deletes the items left over when spectra have gone: with three children and one spectrum, the
  // loop starts at 2 and deletes the last. The list was taken before the appends, so new items are
  // not in it.
  for (size_t i = n + 1; i < children.size(); ++i) tree_->Delete(children[i]);
  loadingSampleTree = false;
  return true;
}

// Moves the open sample to the given item and closes the one before it, so that one sample is open
// at a time. The calibration below it is expanded or collapsed even when the sample stays the
// same.
void QntTreeView::ExpandSample(const wxTreeItemId& item, bool expand) {
  if (item != sampleItem_) {
    if (sampleItem_.IsOk()) tree_->Collapse(sampleItem_);
    sampleItem_ = item;
    // Expanded here only if the sample item itself is selected, not when the selection lies on
    // something below it.
    if (item.IsOk() && tree_->GetSelection() == item) tree_->Expand(item);
  }
  ExpandCalTree(FirstChild(*tree_, sampleItem_), expand);
}

wxTreeItemId QntTreeView::GetCurrentRootItem() {
  const assay::QntSampleStruct* sample = GetCurrentSample();
  return sample ? FindItem(Wx(sample->name)) : wxTreeItemId();
}

// Climbs to the ancestor just below a sample. From an analyte, the first step finds the
// calibration as parent, whose own parent is the sample and not the hidden root, so it moves up;
// the next step finds the sample, whose parent is the hidden root, and returns the calibration. A
// sample item gives an invalid id. A sample's spectrum gives itself, as it lies beside the
// calibration.
wxTreeItemId QntTreeView::GetMaterialItem(const wxTreeItemId& item) const {
  if (!tree_ || !item.IsOk()) return {};
  const wxTreeItemId hidden = tree_->GetRootItem();
  wxTreeItemId at = item;
  for (wxTreeItemId parent = tree_->GetItemParent(at); parent.IsOk(); parent = tree_->GetItemParent(at)) {
    if (tree_->GetItemParent(parent) == hidden) return at;
    if (parent == hidden) return {};
    at = parent;
  }
  return {};
}

void QntTreeView::OnItemExpanding(const wxTreeItemId& item) {
  // Only sample items, which sit directly under the hidden root, are refilled here; the expansion
  // of deeper items needs nothing from this method.
  if (!tree_ || !item.IsOk() || tree_->GetItemParent(item) != tree_->GetRootItem()) return;
  if (assay::QntSampleStruct* sample = GetSample(Utf8(tree_->GetItemText(item)).c_str()))
    LoadSampleTree(item, *sample);
}

// Makes the sample above the selected item current, then shows the form for the item. The order
// matters: the document's current sample is set first, because GetCurrentSample and all that
// builds on it read it from there.
void QntTreeView::OnSelchanged(const wxTreeItemId& item) {
  const wxTreeItemId top = FindItemRoot(item);
  // The hidden root is selected when the last item goes: no calibration.
  if (!top.IsOk() || top == tree_->GetRootItem()) return;
  if (top != sampleItem_) {
    if (assay::QntSampleStruct* sample = GetSample(Utf8(tree_->GetItemText(top)).c_str())) {
      GetQntDoc()->currentSample = sample->name;
      LoadSampleTree(top, *sample);
    }
  }
  // Has to run before the form is chosen: it sets sampleItem_, against which SampleSelectChanged
  // compares the item.
  ExpandSample(top, true);
  if (sampleItem_.IsOk()) SampleSelectChanged(item);
}

// Handles the sample item and the sample's own spectra; any other item lies in the calibration and
// goes to the inherited SelectChanged.
void QntTreeView::SampleSelectChanged(const wxTreeItemId& item) {
  material::ui::MatlFrame* frame = GetMatlFrame();
  if (frame == nullptr) return;
  FormRequest request;
  if (item == sampleItem_)
    request.kind = ItemKind::Sample;
  else if (tree_->GetItemParent(item) == sampleItem_ && KindOf(*tree_, item) == ItemKind::SampleSpectrum)
    request.kind = ItemKind::SampleSpectrum;
  else {
    SelectChanged(item);
    return;
  }
  MatlForm* before = frame->GetForm();
  frame->SetForm(FormClassFor(request));
  // Going from one spectrum to another can ask for the same kind of form. If SetForm then leaves
  // the same form standing, it still shows the previous item and has to be told to update.
  if (MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
}

// --- the forms' and spectrum views' host ------------------------------------------------------

assay::QntSampleStruct* QntTreeFormHost::GetCurrentSample() {
  auto* tree = dynamic_cast<QntTreeView*>(tree_);
  return tree ? tree->GetCurrentSample() : nullptr;
}

assay::QntSamples* QntTreeFormHost::GetSamples() {
  auto* tree = dynamic_cast<QntTreeView*>(tree_);
  QntDoc* doc = tree ? tree->GetQntDoc() : nullptr;
  return doc ? &doc->samples : nullptr;
}

// The window that reports the change is not passed on, so the document gets no sender.
void QntTreeFormHost::SampleChanged(const std::string& newName, wxWindow*) {
  if (auto* tree = dynamic_cast<QntTreeView*>(tree_)) tree->SampleChanged(newName.c_str(), nullptr);
}

std::unique_ptr<assay::ui::CalFormHost> QntTreeView::MakeCalFormHost(MatlForm* sender) {
  return std::make_unique<QntTreeFormHost>(this, sender);
}

// A selected spectrum of the sample comes first; with none selected, the inherited method answers
// for the calibration's own spectra. The pointer leads into the sample's data, so it must not be
// kept across adding or removing spectra.
assay::SpectrumStruct* QntTreeView::GetSelectedSpectrum() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  const int k = GetSelectedSpectrumNum();
  if (sample == nullptr || k < 0) return CalTreeView::GetSelectedSpectrum();
  return &sample->data.GetSpecStruct(static_cast<unsigned>(k));
}

// Gives -1 unless a spectrum of the open sample is selected, and the copy, paste, delete and print
// methods use that as their test. The kind has to be checked along with the parent, because the
// calibration is a child of the sample too. The number is looked up by the label text, not read
// from the item's tag.
int QntTreeView::GetSelectedSpectrumNum() const {
  const assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr || !tree_) return -1;
  const wxTreeItemId selected = tree_->GetSelection();
  if (!selected.IsOk() || tree_->GetItemParent(selected) != sampleItem_ ||
      KindOf(*tree_, selected) != ItemKind::SampleSpectrum)
    return -1;
  return sample->data.GetSpectrumNum(Utf8(tree_->GetItemText(selected)));
}

namespace {

// The result report of a sample: its name and calibration, the thickness
// analyte and the thickness where the calibration determines a thickness,
// then one row per analyte with its intensity and concentration (each with
// its error). Every row is printed: the pages follow from where the last
// line falls, however many analytes the calibration has.
class SamplePrintout : public material::ui::MaterialPrintout {
public:
  explicit SamplePrintout(const assay::QntSampleStruct& sample)
      : MaterialPrintout(sample.cal, AssayUiString(kIdsReportHeading)), sample_(sample) {}

protected:
  wxString PageHeading() const override { return AssayUiString(kIdsReportHeading); }
  wxString PageTitle() const override { return AssayUiString(kIdsReportTitle); }
  void PrintContents(Page& page) override {
    const assay::MaterialCal& cal = sample_.cal;
    const assay::StandardCal& data = sample_.data;
    std::vector<wxString> header = {wxString::Format(AssayUiString(kIdsReportSample), Wx(sample_.name)),
                                    wxString::Format(AssayUiString(kIdsReportCalibration), Wx(cal.name))};
    const int type = cal.GetCalcType();
    if (type == material::CalcThickness || type == material::CalcConcentrationsAndThickness) {
      header.push_back(wxString::Format(AssayUiString(kIdsReportThicknessAnalyte), Wx(cal.thicknessAnalyte)));
      const int a = cal.GetAnalyteNum(cal.thicknessAnalyte.c_str());
      // If the thickness analyte is not among the calibration's analytes, the line is still
      // printed, with an empty value.
      const std::string intensity =
          a >= 0 ? velrix::GetErrorNumStr(data.GetI(static_cast<unsigned>(a)), data.GetIError(static_cast<unsigned>(a)))
                 : std::string();
      header.push_back(wxString::Format(assay::ui::IntensityLabel(AssayUiString(kIdsReportThicknessIntensity), &cal), Wx(intensity)));
      // A thickness of exactly zero prints the bulk line in place of a value.
      if (data.thickness != 0.0) {
        // Value and error are scaled by the same factor, so the error stays in the unit of the
        // value it stands beside.
        const double mul = material::GetThickUnitsMul(data.density, cal.thicknessUnits);
        header.push_back(wxString::Format(
            AssayUiString(kIdsReportThickness), Wx(material::GetThickUnitsStr(data.density, cal.thicknessUnits)),
            Wx(velrix::GetErrorNumStr(data.thickness * mul, data.thicknessError * mul))));
      } else {
        header.push_back(AssayUiString(kIdsReportBulk));
      }
    }
    // The first two lines, sample and calibration, are in normal type; the thickness lines from
    // index 2 on are bold.
    for (size_t i = 0; i < header.size(); ++i) PrintTitle(page, header[i], static_cast<unsigned>(i), i >= 2);
    const unsigned first = static_cast<unsigned>(header.size()) + 1;
    PrintTitle(page, AssayUiString(kIdsReportConcentration), first, true);
    PlotTableStruct table;
    table.lineWidth = 20;
    table.gridColour = table.headerColour = table.bodyColour = *wxBLACK;
    table.backColour = *wxWHITE;
    // The texts of each column; the widths (average character widths) hold
    // the longest, digits and signs being wider than the average.
    const std::vector<wxString> headers = {AssayUiString(kIdsReportName),
                                           assay::ui::IntensityLabel(AssayUiString(kIdsReportIntensity), &cal),
                                           AssayUiString(kIdsReportConcentration)};
    // All the texts are made before drawing, since the column widths depend on the longest of them
    // and the painter fetches them by row and column.
    std::vector<std::vector<wxString>> texts(cal.GetNAnalytes());
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
      const material::BaseAnalyteCal& a = sample_.cal.GetBaseCalAnalyte(i);
      // Brings concentration and error from the stored unit to the one the analyte is shown in;
      // the unit's text is appended to match.
      const double f = material::GetConcTypeFact(a.concType);
      texts[i] = {Wx(a.name), Wx(velrix::GetErrorNumStr(data.GetI(i), data.GetIError(i))),
                  Wx(velrix::GetErrorNumStr(data.GetC(i) * f, data.GetCError(i) * f) + " " +
                     material::GetConcTypeStr(a.concType))};
    }
    table.widths.clear();
    for (size_t c = 0; c < headers.size(); ++c) {
      size_t longest = headers[c].length();
      for (const std::vector<wxString>& row : texts) longest = std::max(longest, row[c].length());
      // Three tenths are added for wide characters and 4 for the margins, in whole numbers, with
      // 20 as the least. A longest text of 10 gives 13 + 4 = 17 and so 20, while one of 20 gives
      // 26 + 4 = 30.
      table.widths.push_back(std::max(20u, static_cast<unsigned>(longest * 13 / 10 + 4)));
    }
    material::ui::TableDrawStruct draw;
    draw.printout = this;
    const auto painter = [this, &texts](wxDC& dc, const wxRect& cell, int row, int column, void* extra) {
      auto* d = static_cast<material::ui::TableDrawStruct*>(extra);
      // The row counts within the part of the table being drawn; firstRow turns it into the
      // analyte's index in texts.
      const unsigned i = d->firstRow + static_cast<unsigned>(row);
      DrawText(dc, texts.at(i).at(static_cast<size_t>(column)), wxPoint(cell.x + d->leftMargin, cell.y + cell.height / 4));
    };
    // The text below the table goes on from the line the table ended on. The paragraph lambda
    // holds this counter by reference and moves it on for each printed line, so the calls must
    // stay in reading order.
    unsigned line = PrintMatlTable(page, table, draw, headers, cal.GetNAnalytes(), first + 2, painter) + 1;
    // The outcome below the table: the total, the iterations, the status and
    // every warning, each wrapped at the body's width.
    const auto paragraph = [&](const wxString& text, bool bold) {
      for (const wxString& part : WrapToBody(page, text, bold)) PrintTitle(page, part, line++, bold);
    };
    paragraph(wxString::Format(AssayUiString(kIdsReportTotal), material::ui::FormatNumber(sample_.TotalConcentration())), false);
    paragraph(wxString::Format(AssayUiString(kIdsReportIterations), sample_.iterations), false);
    paragraph(wxString::Format(AssayUiString(kIdsReportStatus), Wx(sample_.status)), false);
    const std::vector<std::string> warnings = sample_.WarningLines();
    if (warnings.empty()) {
      paragraph(AssayUiString(kIdsReportNoWarnings), true);
    } else {
      paragraph(AssayUiString(kIdsReportWarnings), true);
      for (const std::string& warning : warnings) paragraph(Wx(warning), false);
    }
  }

private:
  // The text's lines as printed: broken at its own line ends and between
  // words where a line would pass the body's right edge (a word longer than
  // the body stands alone on its line).
  static std::vector<wxString> WrapToBody(Page& page, const wxString& text, bool bold) {
    std::vector<wxString> lines;
    wxDC* dc = page.dc;
    // The font is set before measuring, because the width of a text depends on it, and put back to
    // normal at the end. Without a device context nothing can be measured, so all text counts as
    // fitting and breaks only at its own line ends.
    if (dc) dc->SetFont(bold ? page.bold : page.normal);
    const auto fits = [&](const wxString& t) { return !dc || dc->GetTextExtent(t).x <= page.body.width; };
    // The zero escape character switches off wxSplit's default, under which a backslash before a
    // separator would join the two parts.
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
      wxString current;
      for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
        const wxString joined = current.empty() ? word : current + " " + word;
        // If "a bb" fits and "a bb ccc" does not, "a bb" is stored and "ccc" starts the next line.
        // The test for an empty line lets an overlong word through, as otherwise an empty line
        // would be stored ahead of it.
        if (current.empty() || fits(joined)) {
          current = joined;
        } else {
          lines.push_back(current);
          current = word;
        }
      }
      // Stores the last line of the paragraph. For a blank line in the text this is an empty
      // string, which keeps the gap in print.
      lines.push_back(current);
    }
    if (dc) dc->SetFont(page.normal);
    return lines;
  }

  // Held by reference, so the sample must stay in the document until the printout is done with.
  const assay::QntSampleStruct& sample_;
};

}  // namespace

// Prints the sample's report when the sample or one of its spectra is selected, otherwise whatever
// the inherited view prints. The new printout is not kept here; it belongs to the caller.
wxPrintout* QntTreeView::OnCreatePrintout() {
  const assay::QntSampleStruct* sample = GetCurrentSample();
  const wxTreeItemId selected = tree_ ? tree_->GetSelection() : wxTreeItemId();
  const bool onSample = selected.IsOk() && (selected == sampleItem_ || GetSelectedSpectrumNum() >= 0);
  if (sample != nullptr && onSample) return new SamplePrintout(*sample);
  return CalTreeView::OnCreatePrintout();
}

// Does nothing if the named item is already the open sample, and clears the selection if there is
// no such item. After BuildTree no sample is open, so the item is selected and OnSelchanged sets
// up the rest. The result is true in either case.
bool QntTreeView::SelectItemByName(const char* name) {
  const wxTreeItemId item = FindItem(Wx(name ? name : ""));
  if (item != sampleItem_ || !item.IsOk()) {
    if (item.IsOk())
      tree_->SelectItem(item);
    else
      tree_->UnselectAll();
  }
  return true;
}

void QntTreeView::OnUpdate(wxView*, wxObject* hint) {
  if (!tree_) return;
  if (assay::QntSampleStruct* sample = GetCurrentSample(); sample && sampleItem_.IsOk()) {
    // After a rename the document already knows the new name while the item still shows the old
    // one. The label is put right because later lookups go from label to sample.
    if (tree_->GetItemText(sampleItem_) != Wx(sample->name)) tree_->SetItemText(sampleItem_, Wx(sample->name));
    LoadSampleTree(sampleItem_, *sample);
  }
  tree_->Refresh();
  if (MatlForm* form = GetForm()) form->OnFormUpdate(hint);
}

// --- changes ---------------------------------------------------------------------------------

void QntTreeView::SampleChanged(const char* newName, wxView* sender) {
  if (QntDoc* doc = GetQntDoc())
    doc->SampleChanged(newName, sender);
  else if (wxDocument* other = GetDocument())
    other->Modify(true);
}

// The name here is the calibration's, not the sample's, which is why SampleChanged gets null. The
// calibration's label follows when LoadSampleTree next runs.
void QntTreeView::MatlChanged(const char* newName, MatlForm*) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (newName && sample) sample->cal.name = newName;
  SampleChanged(nullptr, nullptr);
}

// Only the open sample may be renamed, because OnEndSampleEdit applies the text to the current
// sample.
bool QntTreeView::OnBeginSampleEdit(const wxTreeItemId& item) { return item.IsOk() && item == sampleItem_; }

void QntTreeView::OnEndSampleEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  QntDoc* doc = GetQntDoc();
  if (cancelled || sample == nullptr || doc == nullptr || item != sampleItem_) return;
  const std::string name = Utf8(text);
  // Confirming the old name is no change and leaves the document unmodified.
  if (name == sample->name) return;
  // Requests and the current sample go by name: a name must be one
  // sample's only.
  if (const int refusal = CheckSampleName(doc->samples, *sample, name)) {
    wxString message;
    message.Printf(AssayUiString(refusal), text);
    Ask(message, Wx(sample->name), wxOK | wxICON_ERROR, wxGetTopLevelParent(tree_));
    return;
  }
  // The control was refused the edit, so the accepted text is set here; the sample itself gets its
  // name by way of SampleChanged.
  tree_->SetItemText(item, text);
  SampleChanged(name.c_str(), nullptr);
}

// The sample's data holds its intensities and concentrations under the same analyte indices as the
// calibration. The calibration is changed first to learn the index, then a place is opened in the
// data at that index; a negative index means nothing was added and leaves the data alone.
int QntTreeView::AddAnalyte() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return -1;
  const int index = CalTreeView::AddAnalyte();
  if (index >= 0) sample->data.InsertAnalyte(static_cast<unsigned>(index));
  return index;
}

// Makes the same move in the calibration and in the data, so the results stay with their analytes.
// Both positions must be valid indices, as they are converted to unsigned here.
void QntTreeView::MoveAnalyte(int from, int to) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return;
  CalTreeView::MoveAnalyte(from, to);
  sample->data.MoveAnalyte(static_cast<unsigned>(from), static_cast<unsigned>(to));
}

void QntTreeView::RemoveAnalyte(int index) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr || index < 0) return;
  // The data goes first, the reverse of adding: it is given the calibration, which must still hold
  // the analyte at this index.
  sample->data.RemoveAnalyte(sample->cal, static_cast<unsigned>(index));
  CalTreeView::RemoveAnalyte(index);
}

// The inherited method reports the pasted analyte by name, so its index has to be looked up before
// the data can be given a matching place. Null means nothing was pasted.
const char* QntTreeView::PasteAnalyte() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return nullptr;
  const char* name = CalTreeView::PasteAnalyte();
  if (name)
    if (const int i = sample->cal.GetAnalyteNum(name); i >= 0) sample->data.InsertAnalyte(static_cast<unsigned>(i));
  return name;
}

void QntTreeView::SetAnalyte(const material::BaseAnalyteCal& old, material::BaseAnalyteCal& changed) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return;
  // Copied before the change, since old may refer to the very analyte that is about to be
  // overwritten.
  const std::string templ = old.instrumentName;
  CalTreeView::SetAnalyte(old, changed);
  // When the calibration no longer has the former template, the sample's spectrum of that name has
  // nothing to belong to and is removed. If another analyte keeps the template in use, the
  // spectrum stays.
  if (sample->cal.FindTemplate(templ) < 0)
    if (const int k = sample->data.GetSpectrumNum(templ); k >= 0) sample->data.RemoveSpectrum(static_cast<unsigned>(k));
}

// Changes the template's lines in the calibration first, then clears the peak marks on the
// sample's spectrum of the same name and sets them again from the new lines. A sample without that
// spectrum needs no more.
void QntTreeView::UpdateTemplatePks(const char* templateName, const std::vector<assay::TemplateLineStruct>& lines) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr || templateName == nullptr) return;
  CalTreeView::UpdateTemplatePks(templateName, lines);
  const int k = sample->data.GetSpectrumNum(templateName);
  const int t = sample->cal.FindTemplate(templateName);
  if (k < 0 || t < 0) return;
  velrixeds::Spectrum& spectrum = sample->data.GetSpecStruct(static_cast<unsigned>(k)).spectrum;
  spectrum.markedPks.ClearPks();
  sample->cal.GetTemplate(static_cast<unsigned>(t)).lines.MarkPeaks(spectrum);
}

// --- clipboard and deleting --------------------------------------------------------------------

bool QntTreeView::Copy() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr || !tree_) return false;
  const bool sampleSelected = tree_->GetSelection() == sampleItem_ && sampleItem_.IsOk();
  const int spectrum = GetSelectedSpectrumNum();
  // Left to the inherited copy before the clipboard is opened here.
  if (!sampleSelected && spectrum < 0) return CalTreeView::Copy();
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return false;
  PrepareCopy(*clipboard);
  bool copied = false;
  if (sampleSelected) {
    // The two results are taken separately so that the text is written even if the first copy
    // fails; joined in one expression, a failure would skip it. The copy counts as done only if
    // both succeed.
    const bool bin = sample->CopyToClipboard(*clipboard);
    const bool text = sample->CopyResultsText(*clipboard);
    copied = bin && text;
  } else {
    copied = clipboard->SetData(
        SpectrumFormat(), velrixeds::CopySpectrum(sample->data.GetSpecStruct(static_cast<unsigned>(spectrum)).spectrum));
  }
  FinishCopy(*clipboard);
  return copied;
}

// Tests the formats in the same order as Paste, so that the menu text names what Paste would do. A
// sample can be pasted whatever is selected, a spectrum only onto a selected sample spectrum.
wxString QntTreeView::PasteText() const {
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard != nullptr) {
    if (clipboard->IsFormatAvailable(assay::QntSampleStruct::GetFormatId())) return AssayUiString(kIdsPasteSample);
    if (clipboard->IsFormatAvailable(SpectrumFormat()) && GetSelectedSpectrumNum() >= 0)
      return AssayUiString(kIdsPasteIntoSpectrum);
  }
  // Lets go of the clipboard first, as the inherited method may have to open it itself.
  system.reset();
  return CalTreeView::PasteText();
}

void QntTreeView::Paste() {
  QntDoc* doc = GetQntDoc();
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = doc ? OpenClipboard(system) : nullptr;
  if (clipboard != nullptr && GetMatlFrame() != nullptr) {
    MatlForm* form = GetForm();
    if (clipboard->IsFormatAvailable(assay::QntSampleStruct::GetFormatId())) {
      // A form that returns false stops the paste before the document is touched.
      if (form != nullptr && !form->UpdateData(false)) return;
      const int index = doc->samples.PasteSample(*clipboard);
      if (index >= 0) {
        // Copied out of the list because the notice and the rebuild come before it is used to
        // select the new sample.
        const std::string name = doc->samples.at(static_cast<unsigned>(index)).name;
        SampleChanged(nullptr, nullptr);
        BuildTree();
        SelectItemByName(name.c_str());
      }
      return;
    }
    const int spectrum = GetSelectedSpectrumNum();
    if (clipboard->IsFormatAvailable(SpectrumFormat()) && spectrum >= 0) {
      if (form != nullptr && !form->UpdateData(false)) return;
      assay::QntSampleStruct* sample = GetCurrentSample();
      std::vector<uint8_t> block;
      velrixeds::Spectrum read;
      // Each step runs only if the one before it succeeded. The block is decoded into a separate
      // spectrum first, so unreadable data leaves the sample as it was and reports no change. The
      // new spectrum goes in under the name of the selected one.
      if (sample && clipboard->GetData(SpectrumFormat(), block) && velrixeds::PasteSpectrum(block, read) &&
          sample->SetSpectrum(sample->data.GetSpecStruct(static_cast<unsigned>(spectrum)).name, read))
        SampleChanged(nullptr, nullptr);
      return;
    }
  }
  system.reset();
  CalTreeView::Paste();
}

// Pastes into the template at index n, the number that LoadContextMenu adds to the first command
// id. The sample need not have a spectrum of that name yet; an index past the last template is
// ignored.
void QntTreeView::PasteSampleSpectrum(unsigned n) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return;
  std::vector<std::string> names;
  sample->cal.LoadTemplateStrs1(names);
  if (n >= names.size()) return;
  MatlForm* form = GetForm();
  if (form != nullptr && !form->UpdateData(false)) return;
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return;
  std::vector<uint8_t> block;
  velrixeds::Spectrum read;
  if (!clipboard->GetData(SpectrumFormat(), block) || !velrixeds::PasteSpectrum(block, read) ||
      !sample->SetSpectrum(names[n], read))
    return;
  SampleChanged(nullptr, nullptr);
  // Looked up after the notice, because a spectrum new to the sample has no item until
  // LoadSampleTree has run. If none is found, the selection stays.
  if (const wxTreeItemId item = FindSubItem(sampleItem_, Wx(names[n])); item.IsOk()) tree_->SelectItem(item);
}

bool QntTreeView::CanDelete() const {
  if (GetCurrentSample() == nullptr || !tree_) return false;
  if (sampleItem_.IsOk() && tree_->GetSelection() == sampleItem_) return true;
  if (GetSelectedSpectrumNum() >= 0) return true;
  return CalTreeView::CanDelete();
}

void QntTreeView::Delete() {
  QntDoc* doc = GetQntDoc();
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (doc == nullptr || sample == nullptr || !tree_) return;
  MatlForm* form = GetForm();
  if (sampleItem_.IsOk() && tree_->GetSelection() == sampleItem_) {
    if (form != nullptr && !form->UpdateData(false)) return;
    wxString text;
    text.Printf(AssayUiString(kIdsConfirmDeleteSample), Wx(sample->name));
    // Any answer but yes keeps the sample, and no is the default button.
    if (Ask(text, AssayUiString(kIdsDeleteCaption), wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT,
            wxGetTopLevelParent(tree_)) != wxYES)
      return;
    const int index = doc->samples.FindSample(sample->name);
    if (index < 0) return;
    // From here on the sample pointer must not be used; what follows reads the document's list
    // only.
    doc->samples.Remove(static_cast<unsigned>(index));
    SampleChanged(nullptr, nullptr);
    BuildTree();
    if (!doc->samples.empty()) {
      // Selects the sample that moved into the gap, or the new last one. Of three samples,
      // removing index 0 selects min(0, 1) = 0 and removing index 2 selects min(2, 1) = 1.
      const unsigned next = std::min<unsigned>(static_cast<unsigned>(index), doc->samples.size() - 1);
      SelectItemByName(doc->samples.at(next).name.c_str());
    }
    return;
  }
  if (const int spectrum = GetSelectedSpectrumNum(); spectrum >= 0) {
    if (form != nullptr && !form->UpdateData(false)) return;
    const wxTreeItemId selected = tree_->GetSelection();
    // The spectrum's number was read before this, as it comes from the label of the selected item,
    // which is now removed.
    RemoveItem(selected);
    sample->data.RemoveSpectrum(static_cast<unsigned>(spectrum));
    SampleChanged(nullptr, nullptr);
    return;
  }
  CalTreeView::Delete();
}

std::unique_ptr<wxMenu> QntTreeView::LoadContextMenu(const wxTreeItemId& item) {
  const assay::QntSampleStruct* sample = GetCurrentSample();
  if (!tree_ || !item.IsOk() || sample == nullptr) return CalTreeView::LoadContextMenu(item);
  const bool spectrum = tree_->GetItemParent(item) == sampleItem_ && KindOf(*tree_, item) == ItemKind::SampleSpectrum;
  if (item != sampleItem_ && !spectrum) return CalTreeView::LoadContextMenu(item);
  const platform::MenuItemData* bar =
      GetAssayUiResources().FindMenu(spectrum ? kIdrUnknownSpectrumContext : kIdrSampleContext);
  if (bar == nullptr || bar->children.empty()) return nullptr;
  std::unique_ptr<wxMenu> popup(material::ui::BuildMatlMenu(bar->children.front()));
  if (!spectrum) {
    // After "Paste Sample": one paste item per template, as many as have a
    // command of their own.
    size_t at = 0;
    // Finds the place just after the paste command, or the top of the menu if there is none. With
    // paste at position 2, the template items go in at 3, 4 and so on, in template order.
    for (size_t i = 0; i < popup->GetMenuItemCount(); ++i)
      if (popup->FindItemByPosition(i)->GetId() == wxID_PASTE) at = i + 1;
    const unsigned n = std::min<unsigned>(sample->cal.GetNTemplates(), kMaxPasteTemplates);
    for (unsigned i = 0; i < n; ++i) {
      wxString text;
      text.Printf(AssayUiString(kIdsPasteSpectrumInto), Wx(sample->cal.GetTemplate(i).GetName()));
      popup->Insert(at + i, velrix::ToWxId(kIdCmdFirstSamplePaste + static_cast<int>(i)), text);
    }
  }
  return popup;
}

// --- verification, analyses and saving ---------------------------------------------------------

void QntTreeView::Verify(bool) {
  const assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return;
  std::vector<assay::CheckStruct> findings;
  sample->Verify(findings, false);
  if (findings.empty()) {
    Ask(AssayUiString(kIdsNoProblems), Wx(sample->name), wxOK | wxICON_EXCLAMATION);
    return;
  }
  ReportMessages(Wx(sample->name), findings);
}

// Builds the command for a queued request. The sample is found by the request's owner name and not
// by the selection, which may have moved on since. An unknown sample, request or reduction type
// leaves the command null and passes the request to the inherited method. The caller receives the
// new command.
velrix::BaseThreadedCommand* QntTreeView::CreateThread(const AnalysisQueueItem& item) {
  QntDoc* doc = GetQntDoc();
  assay::QntSampleStruct* sample = doc ? doc->samples.Find(item.ownerName) : nullptr;
  velrix::BaseThreadedCommand* command = nullptr;
  if (sample != nullptr) {
    switch (item.type) {
      case kRequestFitSample: command = MakeFitCommand(sample->cal, sample->name, item.itemName, false, true); break;
      case kRequestResults:
        switch (sample->cal.GetReductionType()) {
          case material::FundamentalParameters: command = new assay::QntFPCommand(-1, *doc, *sample); break;
          case material::LachanceTraill:
          case material::ClaisseQuintin:
          case material::RasberryHeinrich: command = new assay::QntAlphaCommand(-1, *doc, *sample); break;
          case material::ThicknessPolynomial: command = new assay::QntTPolyCommand(-1, *doc, *sample); break;
          default: break;
        }
        break;
      case kRequestDrift: command = new assay::DriftCorrCommand(-1, *doc, sample->name); break;
      default: break;
    }
  }
  return command ? command : CalTreeView::CreateThread(item);
}

// Saves the document under its present file name and, if asked, writes the current sample's INI
// file beside it, with the same name and the extension ini. If only the INI file fails, the result
// is false although the document has been saved. On success the error text is set to empty.
bool QntTreeView::SaveResults(bool writeIni, std::string* error) {
  QntDoc* doc = GetQntDoc();
  std::string why;
  bool saved = false;
  if (doc == nullptr) {
    why = "There is no result document.";
  } else if (doc->GetFilename().empty()) {
    // Without a file name nothing is asked of the user; the save is turned down with a reason,
    // which suits a run with nobody at the screen.
    why = "The result document has no file yet; nothing was written.";
  } else if (!doc->OnSaveDocument(doc->GetFilename())) {
    why = wxString::Format(AssayUiString(kIdsSaveFailed), doc->GetFilename()).utf8_string();
  } else {
    saved = true;
    const assay::QntSampleStruct* sample = GetCurrentSample();
    if (writeIni && sample) {
      wxFileName ini(doc->GetFilename());
      ini.SetExt("ini");
      std::string iniError;
      if (!sample->WriteINI(ini.GetFullPath().utf8_string(), &iniError)) {
        saved = false;
        why = wxString::Format(AssayUiString(kIdsIniFailed), Wx(iniError)).utf8_string();
      }
    }
  }
  if (error) *error = why;
  return saved;
}

void QntTreeView::SaveOnComplete(bool writeIni) {
  std::string error;
  if (SaveResults(writeIni, &error)) return;
  // Unattended runs show no box: the reason goes to the program's output.
  if (IsShowMessages())
    ShowMessage(Wx(error), GetDocument() ? GetDocument()->GetUserReadableName() : wxString());
  else
    std::fprintf(stderr, "assay: %s\n", error.c_str());
}

}  // namespace assayui
