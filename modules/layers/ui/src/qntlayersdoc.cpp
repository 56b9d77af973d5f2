/*
 * Keeps the samples of a multi-layer result, fits their data to changed calibrations, and turns
 * commands into edits or queued analyses. Nearly all work is done on the current sample, which is
 * remembered by name and looked up again for each operation. Nothing is fitted or computed here:
 * the document marks peaks, then hands items to the result tree's queue, intensities before
 * results. A menu command is first checked for belonging to the document, then for being enabled,
 * and only then carried out, which is why the later steps use the selection without testing it
 * again. Calibrations of a sample must be replaced through the functions below, since its data are
 * indexed by the calibration's layers and analytes.
 */
#include "layersui/qntlayersdoc.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <filesystem>

#include "kolmmfc/modutil.h"
#include "assay/calstore.h"
#include "assayui/calframes.h"
#include "layers/layerstore.h"
#include "layersui/layersresources.h"
#include "material/ui/basetreeview.h"
#include "platform/archive.h"
#include "velrixeds/ui/spectrumsheet.h"

namespace layersui {

// The result template creates the document from this class information, which is why the
// constructor takes no arguments.
wxIMPLEMENT_DYNAMIC_CLASS(QntLayersDoc, MyDoc);

namespace {

using layers::QntLayerCal;
using layers::QntLayersSample;
using material::ui::AnalysisQueueItem;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Text(int id) { return LayersString(id).utf8_string(); }

// One sink serves all documents. While it is empty, messages go to a message box.
QntLayersDoc::MessageSink& Sink() {
  static QntLayersDoc::MessageSink sink;
  return sink;
}

// The views take what was read or made, as a frame's initial update.
void InitialUpdateViews(wxDocument& doc) {
  for (wxView* view : doc.GetViewsVector())
    if (auto* tree = dynamic_cast<material::ui::BaseTreeView*>(view)) tree->OnInitialUpdate();
}

// The entry of a layer of after, made from the entry of the layer of the
// same name in before (columns by analyte name); empty when there is none.
material::BaseStandardCal ReshapedEntry(const layers::LayerCal& layer, const QntLayerCal& before,
                                        const layers::LayerStandardCal& data) {
  const unsigned n = layer.cal.GetNAnalytes();
  material::BaseStandardCal entry(static_cast<int>(n));
  // The entry starts with the analyte count of the new calibration and the new layer's name, so a
  // layer that did not exist before still gets an entry of the right shape.
  entry.name = layer.name;
  const int old = before.GetLayerNum(layer.name);
  // The layer's place in the old calibration is also checked against the data, which may hold
  // fewer entries than that calibration has layers.
  if (old < 0 || static_cast<size_t>(old) >= data.layers.size()) return entry;
  const material::BaseStandardCal& was = data.layers[static_cast<size_t>(old)];
  const assay::MaterialCal& oldCal = before.layers[static_cast<size_t>(old)].cal;
  entry.name = was.name;
  entry.thickness = was.thickness;
  entry.thicknessError = was.thicknessError;
  entry.density = was.density;
  for (unsigned j = 0; j < n; ++j) {
    // Columns are moved by name, not by position. If the old analytes were Ni, P and the new ones
    // are P, Cu, then P is copied from column 1 to column 0, and Cu is left as constructed. Ni has
    // no column any more, so its values are dropped.
    const int k = oldCal.GetAnalyteNum(layer.cal.GetBaseCalAnalyte(j).name);
    if (k < 0) continue;
    const auto oldJ = static_cast<unsigned>(k);
    entry.SetC(j, was.GetC(oldJ), was.GetCError(oldJ));
    entry.SetI(j, was.GetI(oldJ), was.GetIError(oldJ));
  }
  return entry;
}

}  // namespace

// --- the sample's data ---------------------------------------------------------------

bool SampleDataFitsAt(const QntLayersSample& sample, unsigned layer) {
  // The bounds are tested first, so any layer index may be passed. Only the numbers of analytes
  // are compared, not their names.
  return layer < sample.data.layers.size() && layer < sample.cal.layers.size() &&
         sample.data.layers[layer].GetNAnalytes() == sample.cal.layers[layer].cal.GetNAnalytes();
}

bool SampleDataFits(const QntLayersSample& sample) {
  // Without this test, surplus data entries beyond the last layer would go unnoticed, as the loop
  // runs over the calibration's layers only.
  if (sample.data.layers.size() != sample.cal.layers.size()) return false;
  for (unsigned i = 0; i < sample.cal.GetNLayers(); ++i)
    if (!SampleDataFitsAt(sample, i)) return false;
  return true;
}

// Gives the sample's data the shape of its calibration. When this is called, sample.cal must
// already be the new calibration while sample.data still has the shape of before; the entries are
// carried over from the one to the other by layer name.
void ReshapeSampleData(QntLayersSample& sample, const QntLayerCal& before) {
  std::vector<material::BaseStandardCal> entries;
  entries.reserve(sample.cal.layers.size());
  // The new entries are built in a separate list because each one reads the old entries, which are
  // replaced only when all are done.
  for (const layers::LayerCal& layer : sample.cal.layers) entries.push_back(ReshapedEntry(layer, before, sample.data));
  sample.data.layers = std::move(entries);
  // Spectra of templates that the new calibration does not use are removed. Their names are
  // collected first, since removing one changes the list that is being walked.
  std::vector<std::string> gone;
  for (const assay::SpectrumStruct& s : sample.data.spectra)
    if (!sample.cal.IsTemplateUsed(s.name)) gone.push_back(s.name);
  for (const std::string& name : gone) sample.data.RemoveSpectrum(name);
}

void RemoveSampleLayer(QntLayersSample& sample, unsigned index) {
  if (index >= sample.cal.GetNLayers()) return;
  // The copy is taken before the calibration changes, because the reshaping needs the old layer
  // order to find the data. With layers A, B, C and index 1 removed, C's entry is looked up at its
  // old place 2 and ends up at 1.
  const QntLayerCal before = sample.cal;
  sample.cal.RemoveLayer(index);
  ReshapeSampleData(sample, before);
}

// Replaces one layer's calibration and keeps the measured values of the analytes that the old and
// new calibrations share. An index past the last layer changes nothing.
void SetSampleLayerCal(QntLayersSample& sample, unsigned index, const assay::MaterialCal& cal) {
  if (index >= sample.cal.GetNLayers()) return;
  const QntLayerCal before = sample.cal;
  sample.cal.SetLayerCal(index, cal);
  ReshapeSampleData(sample, before);
}

// Replaces the whole calibration. Layers whose names occur in both keep their values even when
// their order differs; a renamed layer counts as new and starts with an empty entry.
void SetSampleCal(QntLayersSample& sample, const QntLayerCal& cal) {
  const QntLayerCal before = sample.cal;
  sample.cal = cal;
  ReshapeSampleData(sample, before);
}

// --- the drift correction --------------------------------------------------------------

int ApplySampleDrift(const QntLayersSample& sample, QntLayerCal& cal, std::int64_t now) {
  // Each analyte's factor is the intensity measured now divided by the one stored for the
  // standard: 190 measured against 200 stored gives 0.95. The standard is looked for by the
  // sample's name, here among the multi-layer standards and below in each layer's own calibration,
  // and a negative number means that it is not there.
  const int multi = cal.GetStandardNum(sample.name);
  int corrected = 0;
  for (size_t i = 0; i < cal.layers.size(); ++i) {
    assay::MaterialCal& layerCal = cal.layers[i].cal;
    // The sample's layer and analytes of the same names.
    const int si = sample.cal.GetLayerNum(cal.layers[i].name);
    // The intensities are read by analyte index below, so a layer whose data do not match its
    // calibration is skipped as a whole.
    if (si < 0 || !SampleDataFitsAt(sample, static_cast<unsigned>(si))) continue;
    const assay::MaterialCal& sampleCal = sample.cal.layers[static_cast<size_t>(si)].cal;
    const material::BaseStandardCal& measured = sample.data.layers[static_cast<size_t>(si)];
    const int own = layerCal.GetStandardNum(sample.name);
    for (unsigned j = 0; j < layerCal.GetNAnalytes(); ++j) {
      material::BaseAnalyteCal& analyte = layerCal.GetBaseCalAnalyte(j);
      const int sj = sampleCal.GetAnalyteNum(analyte.name);
      if (sj < 0) continue;
      // A template the sample was not measured with gives no factor.
      const double intensity = measured.GetI(static_cast<unsigned>(sj));
      if (intensity == 0.0) continue;
      // The multi-layer standard's intensity is preferred, and the layer's own standard is used
      // when that is missing or zero. If both are zero the analyte keeps its former factor and
      // date, which also avoids a division by zero.
      double standardI = 0.0;
      if (multi >= 0 && i < cal.standards[static_cast<size_t>(multi)].layers.size())
        standardI = cal.standards[static_cast<size_t>(multi)].layers[i].GetI(j);
      if (standardI == 0.0 && own >= 0) standardI = layerCal.GetBaseCalStandard(static_cast<unsigned>(own)).GetI(j);
      if (standardI == 0.0) continue;
      analyte.driftCorrection = intensity / standardI;
      analyte.driftDate = now;
      ++corrected;
    }
  }
  // The number of analytes corrected. Zero tells the caller that the calibration was left
  // unchanged.
  return corrected;
}

// --- messages --------------------------------------------------------------------------

void QntLayersDoc::SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

void ShowLayersMessage(const std::string& text, const std::string& caption, long style) {
  // A message goes to the first taker: a client request that accepts it as its answer, then an
  // installed sink, and only then a message box. The box is thus not opened when one of the others
  // has taken the text.
  if (ClientRequest::Answer(text)) return;
  if (Sink()) {
    Sink()(text, caption, style);
    return;
  }
  wxMessageBox(Wx(text), Wx(caption), style, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

// --- the document ------------------------------------------------------------------------

QntLayersDoc::QntLayersDoc() {
  // Adds the INI file to the types offered when saving. SaveOther writes that format.
  FileTypeFilter ini;
  ini.description = Text(7088);
  ini.pattern = "*.ini";
  SaveTypes().push_back(ini);
}

// The current sample is set before the views are updated, so that they find it by name. With an
// empty list the name is empty too.
bool QntLayersDoc::OnNewDocument() {
  if (!MyDoc::OnNewDocument()) return false;
  currentSample = samples.samples.empty() ? std::string() : samples.samples.front().name;
  InitialUpdateViews(*this);
  return true;
}

bool QntLayersDoc::OnOpenDocument(const wxString& file) {
  if (!MyDoc::OnOpenDocument(file)) return false;
  // By now the base class has read the file through DoOpenDocument, so the views fill themselves
  // from the new samples.
  InitialUpdateViews(*this);
  return true;
}

bool QntLayersDoc::DoOpenDocument(const wxString& file) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(std::filesystem::path(file.utf8_string()), platform::Archive::load);
    // A list read only in part is not kept.
    layers::QntLayersSamples read;
    read.Serialize(ar);
    samples = std::move(read);
  } catch (const std::exception& e) {
    ShowLayersMessage("The multi-layer result " + file.utf8_string() + " could not be opened.\n" + e.what(), "Open",
                      wxOK | wxICON_ERROR);
    return false;
  }
  // The name from the former content may not exist in the new list, so the first sample becomes
  // the current one.
  currentSample = samples.samples.empty() ? std::string() : samples.samples.front().name;
  return true;
}

// A failure's reason goes up to the save, which shows it once with the
// file the user named (the file here is the hidden temporary one).
bool QntLayersDoc::DoSaveDocument(const wxString& file) {
  platform::Archive ar =
      platform::Archive::OpenFile(std::filesystem::path(file.utf8_string()), platform::Archive::store);
  samples.Serialize(ar);
  // The archive is closed before success is returned, so the file is complete when the caller goes
  // on with it.
  ar.Close();
  return true;
}

bool QntLayersDoc::SaveOther(const wxString& path, int format) {
  // Only format 1, the INI file, is written here, and only while the document has a result tree.
  if (format != 1 || GetTreeView() == nullptr) return false;
  const QntLayersSample* sample = CurrentSample();
  // Nothing to export is no failure of the save.
  if (sample == nullptr) return true;
  std::string error;
  if (!sample->WriteINI(path.utf8_string(), &error)) {
    ShowLayersMessage("The results INI file could not be written: " + error, sample->name, wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

void QntLayersDoc::UpdateAllViews(long hint, int) {
  // The hint number is wrapped in an object because wx passes a pointer to the views. No sender is
  // given, so no view is left out.
  ViewHint object(hint, nullptr);
  wxDocument::UpdateAllViews(nullptr, &object);
}

// Looks the current sample up by name and gives null when there is none. The pointer leads into
// the samples vector, so it must not be kept across adding or removing samples.
const QntLayersSample* QntLayersDoc::CurrentSample() const {
  const int i = samples.FindSample(currentSample);
  return i < 0 ? nullptr : &samples.samples[static_cast<size_t>(i)];
}

QntLayersSample* QntLayersDoc::GetCurrentSample() { return const_cast<QntLayersSample*>(CurrentSample()); }

// A tree set for tests comes first, otherwise the first view of the right kind is taken. Null is a
// normal answer, and callers must check for it.
QntLayersResultTree* QntLayersDoc::GetTreeView() const {
  if (testTree_) return testTree_;
  for (wxView* view : GetViewsVector())
    if (auto* tree = dynamic_cast<QntLayersResultTree*>(view)) return tree;
  return nullptr;
}

// Tells the views that the sample changed, except the sender, which has made the change itself. A
// null sender updates them all.
void QntLayersDoc::Notify(wxView* sender) {
  ViewHint object(kHintSampleChanged, nullptr);
  wxDocument::UpdateAllViews(sender, &object);
}

// Records a change to the current sample, and a new name if one is given. The sample and
// currentSample must be renamed together: with only one of them changed, the next lookup would
// find no sample. A null name means that just the data changed.
void QntLayersDoc::SampleChanged(const char* newName, wxView* sender) {
  if (newName)
    if (QntLayersSample* sample = GetCurrentSample()) {
      sample->name = newName;
      currentSample = newName;
    }
  Modify(true);
  Notify(sender);
}

// --- analyses ------------------------------------------------------------------------------

void QntLayersDoc::DetermineIntensities(bool showMessages) {
  QntLayersSample* sample = GetCurrentSample();
  QntLayersResultTree* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  // The results are cleared for the whole sample, even if only one spectrum is going to be fitted
  // again.
  sample->ClearResults();
  // A selected spectrum limits the work to itself, and a negative value means all of them. With
  // three spectra and 1 selected, only the second is marked and queued.
  const int selected = tree->GetSelectedSampleSpectrum();
  std::vector<std::string> queue;
  for (size_t k = 0; k < sample->data.spectra.size(); ++k) {
    if (selected >= 0 && static_cast<int>(k) != selected) continue;
    assay::SpectrumStruct& entry = sample->data.spectra[k];
    entry.spectrum.markedPks.ClearPks();
    // A template without a line set keeps no marked peaks but is fitted
    // all the same (its intensities come out empty).
    if (const int set = sample->cal.GetLineSetNum(entry.name); set >= 0)
      sample->cal.lineSets[static_cast<size_t>(set)].MarkPeaks(entry.spectrum);
    queue.push_back(entry.name);
  }
  // The views are updated after the marks are set and before anything is queued, so they show the
  // new marks ahead of the fits.
  ViewHint object(0, nullptr);
  wxDocument::UpdateAllViews(nullptr, &object);
  AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestFitSampleSpectrum;
  // One item is queued for each spectrum. Sample and spectrum are given by name, not by pointer,
  // so an item holds no reference into lists that may change while it waits.
  for (const std::string& name : queue) {
    item.itemName = name;
    tree->QueueAnalysis(item, showMessages);
  }
}

void QntLayersDoc::ComputeResults(bool exitWhenDone, bool closeFrame, bool saveOnComplete, bool writeIni,
                                  bool showMessages) {
  // Queues one computation for the whole sample. The flags for exit, closing, saving and the INI
  // file go along with the item because they apply on completion, after this method has returned.
  QntLayersSample* sample = GetCurrentSample();
  QntLayersResultTree* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestComputeSample;
  item.exitWhenDone = exitWhenDone;
  item.closeFrame = closeFrame;
  item.saveOnComplete = saveOnComplete;
  item.saveOption = writeIni;
  tree->QueueAnalysis(item, showMessages);
}

void QntLayersDoc::QueueDriftCorrection(bool showMessages) {
  // Queues the correction behind any fits requested before, so that it meets the intensities they
  // yield.
  QntLayersSample* sample = GetCurrentSample();
  QntLayersResultTree* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestDriftCorrection;
  tree->QueueAnalysis(item, showMessages);
}

// --- commands ----------------------------------------------------------------------------------

bool QntLayersDoc::IsDocumentCommand(int command) {
  switch (command) {
    case kIdCmdProperties:
    case kIdCmdAddLayer:
    case kIdCmdMoveLayerUp:
    case kIdCmdMoveLayerDown:
    case kIdCmdDetermineIntensities:
    case kIdCmdComputeResults:
    case kIdCmdAddLayersCalToRegistry:
    case kIdCmdAddCalToRegistry: return true;
    // The paste commands form a block of consecutive ids, one for each template position; the
    // upper end is not part of it.
    default: return command >= kIdCmdFirstSamplePaste && command < kIdCmdFirstSamplePaste + kMaxSamplePasteTemplates;
  }
}

bool QntLayersDoc::IsCommandEnabled(int command) const {
  QntLayersResultTree* tree = GetTreeView();
  const QntLayersSample* sample = CurrentSample();
  // Every command needs the tree, as the selection or the analysis queue is there.
  if (tree == nullptr) return false;
  if (command >= kIdCmdFirstSamplePaste && command < kIdCmdFirstSamplePaste + kMaxSamplePasteTemplates)
    return sample != nullptr && tree->HoldsSpectrumToPaste();
  // Gives the selected layer's place in the current sample, or -1 without a selection or a sample.
  const auto layerIndex = [&]() -> int {
    const layers::LayerCal* layer = tree->SelectedLayer();
    return layer && sample ? sample->cal.GetLayerNum(layer->name) : -1;
  };
  switch (command) {
    case kIdCmdDetermineIntensities: return sample != nullptr && sample->cal.GetNLayers() > 0;
    // A sample whose data lost the shape of its calibration cannot be
    // computed: the computation indexes them by layer and analyte.
    case kIdCmdComputeResults: return sample != nullptr && SampleDataFits(*sample) && sample->CanCompute();
    case kIdCmdAddLayer: return sample != nullptr;
    case kIdCmdMoveLayerUp: return layerIndex() > 0;
    case kIdCmdMoveLayerDown: {
      const int i = layerIndex();
      // A result of -1 fails the first test, so the sample is not touched when it is null. With
      // three layers, index 1 can move down (2 < 3) and index 2 cannot (3 < 3).
      return i >= 0 && i + 1 < static_cast<int>(sample->cal.GetNLayers());
    }
    case kIdCmdAddLayersCalToRegistry: return sample != nullptr;
    case kIdCmdAddCalToRegistry: return sample != nullptr && tree->SelectedLayer() != nullptr;
    case kIdCmdProperties: {
      if (sample == nullptr) return false;
      // The selection is tried from the most specific kind: a standard in a layer's calibration,
      // then a multi-layer standard, then the sample. EditProperties goes in the same order, and
      // the two must agree, or the command would be enabled for something else than it edits.
      if (const assay::MaterialCal* cal = tree->SelectedLayerCal()) {
        const int s = tree->SelectedCalStandard();
        return s >= 0 && static_cast<unsigned>(s) < cal->GetNStandards() &&
               cal->GetCalStandard(static_cast<unsigned>(s)).GetNSpectra() > 0;
      }
      if (const layers::LayerStandardCal* standard = tree->SelectedStandard()) return !standard->spectra.empty();
      return !sample->data.spectra.empty();
    }
    default: return false;
  }
}

// Returns whether the command belongs to the document, not whether it did anything: a disabled
// command gives true as well. Only ids of others give false, leaving them to another handler.
bool QntLayersDoc::DoCommand(int command) {
  if (!IsDocumentCommand(command)) return false;
  // This test also guards the rest of the method. A command that passes it has a tree and a
  // sample, and moving a layer has a selected one.
  if (!IsCommandEnabled(command)) return true;
  QntLayersResultTree* tree = GetTreeView();
  QntLayersSample* sample = GetCurrentSample();
  if (command >= kIdCmdFirstSamplePaste) {
    // The upper bound is tested again because another document command may have an id above the
    // paste block; it then falls through to the switch.
    if (command < kIdCmdFirstSamplePaste + kMaxSamplePasteTemplates) {
      tree->PasteSampleSpectrum(static_cast<unsigned>(command - kIdCmdFirstSamplePaste));
      return true;
    }
  }
  switch (command) {
    case kIdCmdDetermineIntensities: DetermineIntensities(true); break;
    case kIdCmdComputeResults: ComputeResults(false, false, false, false, true); break;
    case kIdCmdAddLayer: tree->AddSampleLayer(); break;
    case kIdCmdMoveLayerUp:
    case kIdCmdMoveLayerDown: {
      const auto i = static_cast<unsigned>(sample->cal.GetLayerNum(tree->SelectedLayer()->name));
      // The index is unsigned, and i - 1 cannot wrap because moving up is enabled only for an
      // index above 0.
      tree->MoveSampleLayer(i, command == kIdCmdMoveLayerUp ? i - 1 : i + 1);
      break;
    }
    case kIdCmdAddLayersCalToRegistry: AddLayersCalToRegistry(); break;
    case kIdCmdAddCalToRegistry: AddCalToRegistry(); break;
    case kIdCmdProperties: EditProperties(); break;
    default: break;
  }
  return true;
}

bool QntLayersDoc::AddLayersCalToRegistry() {
  const QntLayersSample* sample = CurrentSample();
  if (sample == nullptr) return false;
  const std::string& caption = sample->cal.name;
  // A stored calibration of that name is never replaced from a result.
  if (layers::QntLayerCalNameUsed(sample->cal.name)) {
    ShowLayersMessage(Text(7132), caption, wxOK | wxICON_ERROR);
    return false;
  }
  std::string error;
  if (!layers::WriteQntLayerCal(sample->cal, &error)) {
    ShowLayersMessage("The multi-layer calibration was not stored.\n" + error, caption, wxOK | wxICON_ERROR);
    return false;
  }
  ShowLayersMessage(Text(7133), caption, wxOK | wxICON_INFORMATION);
  return true;
}

// Stores only the selected layer's own calibration, which goes to the single-material store. As
// with the whole multi-layer calibration, a name already in use is refused, and true means that it
// was stored.
bool QntLayersDoc::AddCalToRegistry() {
  QntLayersResultTree* tree = GetTreeView();
  const layers::LayerCal* layer = tree ? tree->SelectedLayer() : nullptr;
  if (layer == nullptr || CurrentSample() == nullptr) return false;
  const std::string& caption = layer->cal.name;
  if (assay::CalNameUsed(layer->cal.name.c_str())) {
    ShowLayersMessage(Text(7134), caption, wxOK | wxICON_ERROR);
    return false;
  }
  std::string error;
  if (!assay::WriteCal(layer->cal, &error)) {
    ShowLayersMessage("The calibration was not stored.\n" + error, caption, wxOK | wxICON_ERROR);
    return false;
  }
  ShowLayersMessage(Text(7135), caption, wxOK | wxICON_INFORMATION);
  return true;
}

// A set editor_ takes precedence, so the dialogs can be replaced without a change to
// EditProperties.
QntLayersDoc::SpectrumEditor QntLayersDoc::Editor() const {
  if (editor_) return editor_;
  // The spectrum's pages and, for a standard's spectrum, its quick-drift
  // corrections, as the calibration windows edit them.
  return assayui::EDSMatlFrame::PropertiesEditor(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

bool QntLayersDoc::EditProperties() {
  QntLayersResultTree* tree = GetTreeView();
  QntLayersSample* sample = GetCurrentSample();
  if (tree == nullptr || sample == nullptr) return false;
  const SpectrumEditor editor = Editor();
  bool changed = false;
  if (assay::MaterialCal* cal = tree->SelectedLayerCal()) {
    const int s = tree->SelectedCalStandard();
    if (s < 0 || static_cast<unsigned>(s) >= cal->GetNStandards()) return false;
    // With no spectrum selected, the editor starts at spectrum 0 and shows only the description
    // pages. A selected one also gets its drift page.
    const int k = tree->SelectedCalStandardSpectrum();
    changed = cal->GetCalStandard(static_cast<unsigned>(s))
                  .EditProperties(editor, k >= 0 ? k : 0, k >= 0 ? kPagesSpectrumAndDrift : kPagesDescriptions);
  } else if (layers::LayerStandardCal* standard = tree->SelectedStandard()) {
    const int k = tree->SelectedStandardSpectrum();
    // An index beyond the standard's spectra is treated like no selection.
    const bool spectrum = k >= 0 && static_cast<size_t>(k) < standard->spectra.size();
    changed = standard->EditProperties(editor, spectrum ? k : 0, spectrum ? kPagesSpectrumAndDrift : kPagesDescriptions);
  } else {
    if (sample->data.spectra.empty()) return false;
    const int k = tree->GetSelectedSampleSpectrum();
    changed = sample->data.EditProperties(editor, k >= 0 ? k : 0, k >= 0 ? kPagesSampleSpectrum : kPagesDescriptions);
  }
  // Only a real change marks the document as modified. The views are then all notified, since the
  // edit came from none of them.
  if (changed) {
    Modify(true);
    Notify(nullptr);
  }
  return changed;
}

}  // namespace layersui
