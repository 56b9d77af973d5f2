/*
 * Keeps a multi-layer calibration in cal and tells the views when it changes. LayersCalDoc reads
 * and writes it as an archive file, while LayersCalsDoc lists the stored calibrations and uses cal
 * as the working copy of the current one. Edits end in MatlChanged: the file document marks itself
 * modified, the list document writes to the store at once, and both then update their views.
 * InitialUpdateViews has the trees build themselves from cal, so cal must be filled first. Layer
 * calibrations taken again from the store can be passed on to open results.
 */
#include "layersui/layerscaldocs.h"

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/msgdlg.h>

#include <filesystem>

#include "assay/calstore.h"
#include "assayui/caltree.h"
#include "layersui/layerscaltree.h"
#include "layersui/qntlayersdoc.h"
#include "layers/layerstore.h"
#include "material/ui/materialframe.h"
#include "platform/archive.h"

namespace layersui {

wxIMPLEMENT_DYNAMIC_CLASS(LayersCalDoc, MyDoc);
wxIMPLEMENT_DYNAMIC_CLASS(LayersCalsDoc, LayersCalDoc);

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::filesystem::path PathOf(const wxString& file) { return std::filesystem::path(file.utf8_string()); }

// The views take what was read or made, as a frame's initial update.
void InitialUpdateViews(wxDocument& doc) {
  for (wxView* view : doc.GetViewsVector())
    if (auto* tree = dynamic_cast<material::ui::BaseTreeView*>(view)) tree->OnInitialUpdate();
}

}  // namespace

void ReportLayersError(const std::string& text, const std::string& caption) {
  assayui::CalTreeView::Ask(Wx(text), Wx(caption), wxOK | wxICON_ERROR,
                            wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

// --- LayersCalDoc -----------------------------------------------------------------------------

bool LayersCalDoc::OnNewDocument() {
  if (!MyDoc::OnNewDocument()) return false;
  InitialUpdateViews(*this);
  return true;
}

bool LayersCalDoc::DoOpenDocument(const wxString& file) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(PathOf(file), platform::Archive::load);
    // A calibration read only in part is not kept.
    layers::QntLayerCal read;
    read.Serialize(ar);
    cal = std::move(read);
  } catch (const std::exception& e) {
    ReportLayersError("The multi-layer calibration " + file.utf8_string() + " could not be opened.\n" + e.what(),
                      "Open");
    return false;
  }
  // Runs after cal has its new contents, because the trees build their items from it.
  InitialUpdateViews(*this);
  return true;
}

// A failure's reason goes up to the save, which shows it once with the
// file the user named (the file here is the hidden temporary one).
bool LayersCalDoc::DoSaveDocument(const wxString& file) {
  platform::Archive ar = platform::Archive::OpenFile(PathOf(file), platform::Archive::store);
  Serialize(ar);
  // Closed before success is returned, so the temporary file is complete when the save goes on.
  ar.Close();
  return true;
}

material::ui::MatlFrame* LayersCalDoc::GetMatlFrame() const {
  wxView* view = GetFirstView();
  return view ? dynamic_cast<material::ui::MatlFrame*>(view->GetFrame()) : nullptr;
}

LayersCalTreeView* LayersCalDoc::GetTreeView() const {
  for (wxView* view : GetViewsVector())
    if (auto* tree = dynamic_cast<LayersCalTreeView*>(view)) return tree;
  return nullptr;
}

bool LayersCalDoc::OnSaveModified() {
  // Entries still in the form go into the calibration first; otherwise the base's question about
  // saving could miss them. A form that refuses them stops the close.
  if (material::ui::MatlFrame* frame = GetMatlFrame())
    if (material::ui::MatlForm* form = frame->GetForm(); form && !form->UpdateData(true)) return false;
  return MyDoc::OnSaveModified();
}

void LayersCalDoc::UpdateViews(wxView* sender) {
  ViewHint object(4, nullptr);
  UpdateAllViews(sender, &object);
}

void LayersCalDoc::MatlChanged(const char* newName, wxView* sender) {
  // A null name means that something other than the name changed.
  if (newName) cal.name = newName;
  Modify(true);
  UpdateViews(sender);
}

bool LayersCalDoc::GetCalList1(std::vector<std::string>& list) const {
  list.clear();
  // A file holds one calibration, so the tree gets a list of one and builds itself the same way
  // for both documents.
  list.push_back(cal.name);
  return true;
}

int LayersCalDoc::FillLayerLists(const layers::QntLayerCal& c, std::vector<std::string>& layerNames,
                                 std::vector<std::string>& calNames) {
  layerNames.clear();
  calNames.clear();
  for (const layers::LayerCal& layer : c.layers) {
    layerNames.push_back(layer.name);
    calNames.push_back(layer.cal.name);
  }
  return static_cast<int>(c.layers.size());
}

int LayersCalDoc::GetLayerLists(const char*, std::vector<std::string>& layerNames,
                                std::vector<std::string>& calNames) const {
  return FillLayerLists(cal, layerNames, calNames);
}

bool LayersCalDoc::ReadMaterial(const char*, layers::QntLayerCal& out) const {
  // The tree passes cal itself when an item is selected; the file's calibration is already there.
  if (&out != &cal) out = cal;
  return true;
}

int LayersCalDoc::UpdateLayerCals() {
  int updated = 0;
  for (unsigned i = 0; i < cal.GetNLayers(); ++i) {
    assay::MaterialCal stored;
    // A layer whose calibration name is not in the store keeps its copy and is not counted.
    if (!assay::ReadCal(cal.layers[i].cal.name.c_str(), stored)) continue;
    cal.SetLayerCal(i, stored);
    ++updated;
  }
  // One notification follows the whole loop, and none when nothing was found.
  if (updated > 0) MatlChanged(nullptr, nullptr);
  return updated;
}

int LayersCalDoc::UpdateOpenResults() const {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr || cal.name.empty()) return 0;
  int samples = 0;
  for (wxDocument* document : manager->GetDocumentsVector()) {
    auto* results = dynamic_cast<QntLayersDoc*>(document);
    if (results == nullptr) continue;
    bool changed = false;
    for (layers::QntLayersSample& sample : results->samples.samples) {
      // Layers are matched by position, so name and layer count must agree before they are
      // compared. With three layers whose calibration names agree at 0 and 2, those two are
      // replaced and the sample counts once.
      if (sample.cal.name != cal.name || sample.cal.GetNLayers() != cal.GetNLayers()) continue;
      bool took = false;
      for (unsigned i = 0; i < cal.GetNLayers(); ++i) {
        if (sample.cal.layers[i].cal.name != cal.layers[i].cal.name) continue;
        sample.cal.SetLayerCal(i, cal.layers[i].cal);
        took = true;
      }
      if (!took) continue;
      // Its results came from the calibration before: computed again, they
      // come from this one.
      sample.error = layers::kNotAnalyzed;
      ++samples;
      changed = true;
    }
    if (changed) {
      results->Modify(true);
      results->UpdateAllViews();
    }
  }
  return samples;
}

void LayersCalDoc::UpdateLayerCalsAndResults() {
  const int layersUpdated = UpdateLayerCals();
  // cal has to be updated first, as the samples copy from it.
  const int samples = layersUpdated > 0 ? UpdateOpenResults() : 0;
  wxString text;
  if (layersUpdated == 0) {
    text = "No layer's calibration is among the stored calibrations: nothing was updated.";
  } else {
    text = wxString::Format("%d of %u layers took their calibration again from the stored calibrations.",
                            layersUpdated, cal.GetNLayers());
    if (samples > 0)
      text += wxString::Format("\n\n%d samples of open results took them too: compute them again for results "
                               "of the updated calibrations.",
                               samples);
  }
  assayui::CalTreeView::Ask(text, Wx(cal.name), wxOK | wxICON_INFORMATION,
                            wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

// --- LayersCalsDoc ----------------------------------------------------------------------------

LayersCalsDoc::LayersCalsDoc() {
  SetTitle(kLayersCalsTitle);
  std::vector<std::string> names;
  // The first stored calibration becomes current, so cal matches an item of the tree; an empty
  // store leaves cal as constructed.
  if (GetCalList1(names) && !names.empty()) ReadMaterial(names.front().c_str(), cal);
}

bool LayersCalsDoc::OnNewDocument() {
  // Calls MyDoc directly, so the views are initialised once, after the title is back: wxDocument
  // names a new document itself.
  if (!MyDoc::OnNewDocument()) return false;
  SetTitle(kLayersCalsTitle);
  for (wxView* view : GetViewsVector())
    if (wxWindow* frame = view->GetFrame()) frame->SetLabel(GetTitle());
  InitialUpdateViews(*this);
  return true;
}

bool LayersCalsDoc::GetCalList1(std::vector<std::string>& list) const {
  list.clear();
  return layers::GetQntLayerCalList(list);
}

int LayersCalsDoc::GetLayerLists(const char* name, std::vector<std::string>& layerNames,
                                 std::vector<std::string>& calNames) const {
  layers::QntLayerCal stored;
  // A failed read may leave something behind, so the result is reset: an unknown or null name
  // gives empty lists and 0.
  if (name == nullptr || !layers::ReadQntLayerCal(name, stored)) stored = layers::QntLayerCal();
  return FillLayerLists(stored, layerNames, calNames);
}

bool LayersCalsDoc::ReadMaterial(const char* name, layers::QntLayerCal& out) const {
  return name != nullptr && layers::ReadQntLayerCal(name, out);
}

bool LayersCalsDoc::CommitCal(const char* name) {
  const std::string oldName = cal.name;
  layers::QntLayerCal renamed(cal);
  // A null or empty name stores the calibration under the name it has.
  if (name != nullptr && *name != '\0') renamed.name = name;
  // The new entry is written first: a rename that cannot be stored loses
  // nothing.
  std::string error;
  if (!layers::WriteQntLayerCal(renamed, &error)) {
    ReportLayersError("The multi-layer calibration was not stored.\n" + error, renamed.name);
    return false;
  }
  // A change of case only names the same entry, already replaced.
  if (!oldName.empty() && !layers::SameQntLayerCalName(oldName, renamed.name) &&
      !layers::RemoveQntLayerCal(oldName, &error))
    ReportLayersError("The multi-layer calibration " + oldName + " was stored as " + renamed.name +
                          " but could not be removed under its old name.\n" + error,
                      renamed.name);
  // cal takes the new name after the write has succeeded, so a refused rename leaves the old one
  // for the label. A failed removal leaves both entries, and the rename still stands.
  cal.name = renamed.name;
  return true;
}

void LayersCalsDoc::MatlChanged(const char* newName, wxView* sender) {
  // A failed write has been reported already; the views are updated anyway and show what cal
  // holds.
  CommitCal(newName ? newName : cal.name.c_str());
  UpdateViews(sender);
}

bool LayersCalsDoc::Save() {
  // Changes reach the store as they are made, so saving here opens the current calibration in a
  // window of its own, as a document that can go to a file.
  OpenCalWindow(cal);
  return true;
}

bool LayersCalsDoc::AddCalibration(std::string* storedName) {
  // A store that cannot be listed yet (no multi-layer calibration was ever
  // stored in the registry) holds none: the first write makes it.
  std::vector<std::string> names;
  layers::GetQntLayerCalList(names);
  layers::QntLayerCal fresh;
  fresh.name = kNewLayersCalName;
  // Changes the name in place when it is taken.
  layers::GetUniqueQntLayerCalName(names, fresh.name);
  std::string error;
  if (!layers::WriteQntLayerCal(fresh, &error)) {
    ReportLayersError("The multi-layer calibration was not stored.\n" + error, fresh.name);
    return false;
  }
  if (storedName) *storedName = fresh.name;
  // The rebuilt tree selects the shown calibration again, so a caller that wants the new one needs
  // storedName.
  if (assayui::CalTreeView* tree = GetTreeView()) tree->Refresh();
  return true;
}

// --- the ".mal" documents --------------------------------------------------------------------

LayersCalDoc* OpenCalWindow(const layers::QntLayerCal& cal) {
  wxDocTemplate* t = FindDocTemplate("VelrixEDS.mal.4");
  if (t == nullptr) return nullptr;
  auto* doc = dynamic_cast<LayersCalDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
  if (doc == nullptr) return nullptr;
  doc->OnNewDocument();
  // Assigned after OnNewDocument, whose views were built from the calibration as constructed; they
  // are built again below.
  doc->cal = cal;
  if (auto* eds = dynamic_cast<MyMultiDocTemplate*>(t)) eds->IncNewDocTitle();
  InitialUpdateViews(*doc);
  // Marks the document modified, so closing it asks about saving.
  doc->MatlChanged(nullptr, nullptr);
  return doc;
}

}  // namespace layersui
