// The window side of the multi-layer module: what its menu commands do (the
// calibrations window, a result from a spectrum, the standards run), the
// result documents of acquisition runs and of other programs' updates, and
// the document templates.
#include "layersui/layerswindows.h"

#include <wx/app.h>
#include <wx/docmdi.h>

#include <cstdio>
#include <filesystem>

#include "assayui/assaywindows.h"
#include "assayui/assigncal.h"
#include "harvest/acqsettings.h"
#include "harvest/module.h"
#include "harvest/runrecords.h"
#include "layers/layerstore.h"
#include "layers/module.h"
#include "layersui/layerforms.h"
#include "layersui/layerplot.h"
#include "layersui/layerresults.h"
#include "layersui/layerscaldocs.h"
#include "layersui/layerscaltree.h"
#include "layersui/layersformhost.h"
#include "layersui/layersframes.h"
#include "layersui/layersresources.h"
#include "layersui/qntlayersdoc.h"
#include "layersui/qntlayersframe.h"
#include "layersui/qntlayerstree.h"
#include "platform/resources.h"
#include "velrix/ui/velrixapp.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace layersui {

namespace {

using velrixeds::EDSDoc;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// Tells whether failures may be shown in a dialog. A CVelrixedsApp decides for itself. Under
// another application, or with none, the cast gives null and the answer is true.
bool ShouldMessage() {
  auto* app = dynamic_cast<velrixeds::CVelrixedsApp*>(wxTheApp);
  return app == nullptr || app->ShouldMessage();
}

void LogFailure(const std::string& text) { std::fprintf(stderr, "layers: %s\n", text.c_str()); }

QntLayersTreeView* TreeOf(QntLayersDoc& doc) { return dynamic_cast<QntLayersTreeView*>(doc.GetTreeView()); }

// Closes the stored calibrations' window (asking to store a form's entries
// first unless forced); false when it stays open.
bool CloseLayersCalsWindow(bool force) {
  LayersCalsDoc* doc = FindLayersCalsWindow();
  if (doc == nullptr) return true;
  if (!force && !doc->OnSaveModified()) return false;
  // The modified flag is cleared before the views are deleted, so that closing them finds no
  // unsaved document to ask about. In the forced case this is also what drops the entries without
  // a question.
  doc->Modify(false);
  return doc->DeleteAllViews();
}

}  // namespace

// --- the result documents ------------------------------------------------------

QntLayersDoc* NewResultDoc(const SamplePosStruct& position, const char* templ) {
  // The template is looked up by the type name in the result document's resource string, so the
  // two texts must stay equal. With no such template registered, or if it makes another kind of
  // document, the caller gets null.
  wxDocTemplate* t = FindDocTemplate("VelrixEDS.mlq.4");
  if (t == nullptr) return nullptr;
  auto* doc = dynamic_cast<QntLayersDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
  if (doc == nullptr) return nullptr;
  // A template's CreateDocument only makes the document and its view, so the new document's set-up
  // is run here. The sample is not in the list yet, which is why the current sample is set and the
  // tree filled once more further down.
  doc->OnNewDocument();
  std::string error;
  // A negative index with a text is reported in a dialog or on stderr. Either way the function
  // goes on and returns the window, so a returned document is no proof that a sample was added.
  if (layers::AddRunSample(position, templ, doc->samples, &error) < 0 && !error.empty()) {
    if (ShouldMessage())
      LayersCalTreeView::Ask(Wx(error), Wx(position.sampleName), wxOK | wxICON_ERROR);
    else
      LogFailure(error);
  }
  // The current sample is kept by name. It must be set before the tree selects it and before an
  // analysis is started, since both use this name to find the sample.
  if (!doc->samples.samples.empty()) doc->currentSample = doc->samples.samples.front().name;
  if (auto* own = dynamic_cast<MyMultiDocTemplate*>(t)) own->IncNewDocTitle();
  if (QntLayersTreeView* tree = TreeOf(*doc)) {
    tree->OnInitialUpdate();
    tree->SelectSample(doc->currentSample.c_str());
  }
  doc->Modify(true);
  return doc;
}

// Reads each stored calibration and keeps those that can serve a single spectrum. It skips one
// that cannot be read, has no layers, has no template in its first layer, or lists a number of
// template names other than one. With the names A and B in the list, for example, the size is 2
// and the calibration is left out.
std::vector<assay::ui::CalSelStruct> ResultCandidates() {
  std::vector<std::string> names;
  std::vector<assay::ui::CalSelStruct> candidates;
  layers::GetQntLayerCalList(names);
  for (const std::string& name : names) {
    layers::QntLayerCal cal;
    if (!layers::ReadQntLayerCal(name, cal) || cal.layers.empty()) continue;
    const assay::MaterialCal& first = cal.layers.front().cal;
    std::vector<std::string> templates;
    cal.GetTemplateNames(templates);
    if (first.GetNTemplates() == 0 || templates.size() != 1) continue;
    // The settings offered for comparison are those of the first layer's first template. The
    // analytes are then gathered from every layer in layer order without removing repeats, so
    // layers of Ni-P over Ni give Ni, P, Ni.
    assay::ui::CalSelStruct candidate{name, first.GetTemplate(0).settings, {}};
    for (const layers::LayerCal& layer : cal.layers)
      for (unsigned i = 0; i < layer.cal.GetNAnalytes(); ++i)
        candidate.analytes.push_back(layer.cal.GetBaseCalAnalyte(i).name);
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// "Create Multi-Layer Quantitative Result": the user assigns one of the
// candidates to the spectrum, which becomes a new result window's sample.
QntLayersDoc* CreateResultFromEDS(EDSDoc& eds, wxWindow* parent) {
  if (eds.GetFirstView() == nullptr) return nullptr;
  const std::vector<assay::ui::CalSelStruct> candidates = ResultCandidates();
  if (candidates.empty()) {
    LayersCalTreeView::Ask("No stored multi-layer calibration has layers measured with a single acquisition template.",
                           LayersString(7066), wxOK | wxICON_INFORMATION, parent);
    return nullptr;
  }
  std::string name;
  // Cancelling the dialog and leaving the name empty both end here, before a window is made.
  if (!assay::ui::RunAssignCalDlg(eds.GetSpectrum(), candidates, name, parent) || name.empty()) return nullptr;
  SamplePosStruct position;
  position.spectrum = eds.GetSpectrum();
  // A spectrum imported without its source is offered the template's, as
  // a result of the quantification module is.
  for (const assay::ui::CalSelStruct& candidate : candidates)
    if (candidate.name == name &&
        !assayui::OfferTemplateDescriptions(position.spectrum, candidate.settings, parent,
                                            LayersString(7066).utf8_string().c_str()))
      return nullptr;
  // The calibration's name travels as the item of the position, the same structure that an
  // acquisition run passes to NewResultDoc. From there on a result made by hand and one made by a
  // run take the same path.
  position.item = name;
  // The spectrum window's name: its title, or the file it was opened from.
  position.sampleName = eds.GetUserReadableName().utf8_string();
  position.utilizeDrift = true;
  position.updateDrift = false;
  position.samplePos = eds.GetSpectrum().test.samplePosition;
  return NewResultDoc(position, nullptr);
}

namespace {

class LayersWindows : public layers::LayersWindowHooks {
public:
  // Runs a menu command by its id. The document counts only for creating a result, which does
  // nothing unless it is a spectrum document; ids not listed are ignored.
  void Command(unsigned id, wxDocument* document) override {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* eds = dynamic_cast<EDSDoc*>(document);
    switch (id) {
      // This command is a toggle: an open window is closed, with the question about unsaved
      // entries, and otherwise one is opened. If the user declines, the window just stays.
      case layers::kIdViewCalibrations:
        if (FindLayersCalsWindow())
          CloseLayersCalsWindow(false);
        else
          OpenLayersCalsWindow();
        break;
      case layers::kIdCreateResult:
        if (eds) CreateResultFromEDS(*eds, parent);
        break;
      case layers::kIdRunStandards:
        if (parent) ::RunStandards(*parent, layers::kMultiLayerItemKind);
        break;
      default: break;
    }
  }

  bool IsEDSDocument(wxDocument* document) override { return dynamic_cast<EDSDoc*>(document) != nullptr; }
  bool IsCalibrationsWindowOpen() override { return FindLayersCalsWindow() != nullptr; }
  // The standards' runs are started by the acquisition module's run
  // dialogs, which come with its windows.
  bool CanRunStandards() override { return LoadHarvestWindows(); }

  // The ".mal" and ".mlq" templates, in that order, and the stored
  // calibrations' window.
  void RegisterDocTemplates(wxApp*) override {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (manager == nullptr) return;
    RegisterLayersCalTemplates(*manager);
    RegisterLayersResultTemplate(*manager);
  }

  // Takes one measured spectrum of a run into a result document and, once the sample has all its
  // spectra, queues the analyses. The returned document can be passed as previous with the next
  // spectrum, which then joins the same list instead of opening a window. Null comes back only
  // without a position or when no document could be made.
  wxDocument* RunResultUnknown(const char* templ, wxDocument* previous, SamplePosStruct* position) override {
    if (position == nullptr) return nullptr;
    const bool messages = ShouldMessage();
    auto* doc = dynamic_cast<QntLayersDoc*>(previous);
    if (doc != nullptr) {
      std::string error;
      const int index = layers::AddRunSample(*position, templ, doc->samples, &error);
      if (index < 0 && !error.empty()) LogFailure(error);
      if (index >= 0)
        if (QntLayersTreeView* tree = TreeOf(*doc)) {
          tree->Refresh();
          tree->SelectSample(position->sampleName.c_str());
        }
    } else {
      doc = NewResultDoc(*position, templ);
      if (doc != nullptr && !position->resultName.empty()) {
        // The full path is written back into the caller's position. With the working directory
        // /data, "run1" becomes "/data/run1.mlq", while a name that has an extension keeps it. The
        // file is saved at once, before any analysis.
        std::filesystem::path path = std::filesystem::absolute(position->resultName);
        if (!path.has_extension()) path += ".mlq";
        position->resultName = path.string();
        doc->DoSave(Wx(position->resultName), true);
      }
    }
    if (doc == nullptr) return nullptr;
    const int s = doc->samples.FindSample(position->sampleName);
    if (s < 0) return doc;
    layers::QntLayersSample& sample = doc->samples.samples[static_cast<size_t>(s)];
    // While spectra are still to come, the document is returned with nothing queued.
    if (!sample.HasAllSpectra()) return doc;
    // The analyses below work on the document's current sample, so it has to be this one before
    // they are called.
    doc->currentSample = sample.name;
    // A name that the calibration cannot give to a new standard marks the sample as one of its
    // standards. Such a sample is used for drift correction at most and is never computed as an
    // unknown.
    const bool isStandard = !sample.cal.CanUseStandardName(sample.name);
    if (isStandard) position->utilizeDrift = false;
    // The fits are queued first and the computation or drift correction after them, as both work
    // from the fitted intensities.
    doc->DetermineIntensities(messages);
    const bool save = !position->resultName.empty();
    if (!isStandard) {
      bool reduced = true;
      // One layer with NoReduction is enough to leave out the computation for the whole sample;
      // its intensities are still determined.
      for (const layers::LayerCal& layer : sample.cal.layers)
        if (layer.cal.GetReductionType() == material::NoReduction) reduced = false;
      if (reduced) doc->ComputeResults(position->exitWhenComplete, position->closeWhenComplete, save,
                                        save && position->writeResults, messages);
    } else if (position->updateDrift) {
      doc->QueueDriftCorrection(messages);
    }
    return doc;
  }

  // Asks about unsaved entries but closes nothing. CloseModule closes without asking, so this has
  // to be called, and its answer respected, before that.
  bool CanCloseModule() override {
    LayersCalsDoc* cals = FindLayersCalsWindow();
    return cals == nullptr || cals->OnSaveModified();
  }
  void CloseModule() override { CloseLayersCalsWindow(true); }

  // Opens a result file, replaces its samples' calibrations by the stored ones of the same names,
  // and queues a new evaluation. A sample whose calibration cannot be read from the store keeps
  // its own copy. True means that at least one was replaced and the analyses were requested, not
  // that they have finished.
  bool UpdateResultFile(const char* path, bool flag) override {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (manager == nullptr || path == nullptr) return false;
    auto* doc = dynamic_cast<QntLayersDoc*>(manager->CreateDocument(Wx(path), wxDOC_SILENT));
    if (doc == nullptr) return false;
    bool reloaded = false;
    for (layers::QntLayersSample& sample : doc->samples.samples) {
      layers::QntLayerCal read;
      if (layers::ReadQntLayerCal(sample.cal.name, read)) {
        // Through the sample: its data take the shape of the new copy.
        SetSampleCal(sample, read);
        reloaded = true;
      }
    }
    if (!reloaded) return false;
    if (QntLayersTreeView* tree = TreeOf(*doc)) tree->Refresh();
    doc->DetermineIntensities(ShouldMessage());
    // The arguments ask for the program to exit when done, the frame not to be closed on
    // completion, and the result to be saved; flag decides whether the INI file is written too.
    doc->ComputeResults(true, false, true, flag, ShouldMessage());
    return true;
  }
};

}  // namespace

// The one instance is static, so the pointer handed to SetLayersWindowHooks stays valid until the
// program ends.
layers::LayersWindowHooks& LayersWindowsHooks() {
  static LayersWindows windows;
  return windows;
}

void InstallLayersForms() {
  // Initialising a local static runs the lambda on the first call only, so later calls do not
  // register the forms again.
  static const bool installed = [] {
    RegisterLayerCalForms(FormClasses());
    RegisterLayerPlotForm(FormClasses());
    RegisterLayerResultForms(FormClasses());
    return true;
  }();
  (void)installed;
}

}  // namespace layersui

extern "C" __attribute__((visibility("default"))) bool InstallLayersWindows() {
  // Only a program that runs the toolkit has the windows.
  if (!wxTheApp || !dynamic_cast<velrixeds::CVelrixedsApp*>(wxTheApp)) return false;
  // Resources and forms are in place before the hooks are set, because from then on a menu command
  // can open windows that use them.
  layersui::InstallLayersCalResources();
  layersui::InstallLayersForms();
  layers::SetLayersWindowHooks(&layersui::LayersWindowsHooks());
  return true;
}
