// The window side of the quantification module: what its menu commands do
// (the calibrations window, a calibration from a spectrum, a result from a
// spectrum), the result documents of acquisition runs and of other
// programs' updates, and the document templates.
#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "assay/assaystrings.h"
#include "atomdata/atomdata.h"
#include "assay/calstore.h"
#include "assay/module.h"
#include "assayui/assayresources.h"
#include "assayui/assigncal.h"
#include "assayui/assaywindows.h"
#include "assayui/caldocs.h"
#include "assayui/calframes.h"
#include "assayui/caltree.h"
#include "assayui/markedlines.h"
#include "assayui/qnttree.h"
#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "harvest/module.h"
#include "harvest/runrecords.h"
#include "velrix/ui/velrixapp.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace assayui {

namespace {

using velrixeds::EDSDoc;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

bool ShouldMessage() {
  auto* app = dynamic_cast<velrixeds::CVelrixedsApp*>(wxTheApp);
  return app == nullptr || app->ShouldMessage();
}

// A new document of the template of that type, its frame made and shown;
// null when there is no template or the document is of another class. A
// title given names it (it takes no untitled number); else it is the next
// untitled document.
template <class Doc>
Doc* NewDocument(const char* typeId, const std::string& title = {}) {
  wxDocTemplate* t = FindDocTemplate(typeId);
  if (t == nullptr) return nullptr;
  auto* doc = dynamic_cast<Doc*>(t->CreateDocument(wxString(), wxDOC_NEW));
  if (doc == nullptr) return nullptr;
  if (!title.empty()) {
    doc->SetTitle(Wx(title));
    for (wxView* view : doc->GetViewsVector()) view->OnChangeFilename();
  }
  doc->OnNewDocument();
  if (auto* own = dynamic_cast<MyMultiDocTemplate*>(t)) own->IncNewDocTitle();
  return doc;
}

}  // namespace

assay::MaterialCal BuildCalFromEDSDoc(const velrixeds::Spectrum& spectrum) {
  assay::MaterialCal cal;
  cal.name = assay::LoadAssayString(assay::kIdsUnnamed);
  std::vector<std::string> templates;
  GetTemplateList(templates);
  // The stored template whose tube voltage is nearest the spectrum's (the
  // first of equals); the first listed when none reads, which then names
  // no analyte's template (its settings are unknown).
  AcqSettings chosen;
  bool chosenReads = false;
  double best = -1.0;
  for (const std::string& name : templates) {
    AcqSettings settings;
    if (!settings.ReadINITemplate(name.c_str(), nullptr, nullptr, nullptr, nullptr)) continue;
    const double difference = std::fabs(settings.spectrum.source.voltage - spectrum.source.voltage);
    if (best < 0.0 || difference < best) {
      best = difference;
      chosen = settings;
      chosen.name = name;
      chosenReads = true;
    }
  }
  for (const velrix::ElementStruct& marker : spectrum.patterns) {
    const atomdata::Element* element =
        marker.symbol.empty() ? nullptr : atomdata::GetDBase().GetElement(std::string_view(marker.symbol));
    // A marker the database of the elements does not know makes no analyte.
    if (element == nullptr) continue;
    material::BaseAnalyteCal analyte;
    analyte.name = analyte.element = marker.symbol;
    analyte.stoichiometry = marker.symbol + "1";
    if (chosenReads)
      assay::MaterialCal::AssignAnalyteTemplate(analyte, chosen.name, chosen.spectrum.source.voltage, *element);
    else
      cal.AssignStrongestLine(analyte);
    cal.InsertAnalyte(cal.GetNAnalytes(), analyte);
  }
  return cal;
}

bool CreateCalFromEDSDoc(const velrixeds::Spectrum& spectrum) {
  if (spectrum.patterns.empty()) {
    CalTreeView::Ask("The spectrum has no element markers. A calibration takes one analyte from each marked "
                     "element: mark the spectrum's elements first (Identify, or the periodic table), then create "
                     "the calibration.",
                     "Create Calibration", wxOK | wxICON_INFORMATION);
    return false;
  }
  assay::MaterialCal cal = BuildCalFromEDSDoc(spectrum);
  std::vector<std::string> names;
  assay::GetCalList(names);
  assay::GetUniqueCalName(names, cal.name);
  std::string error;
  if (!assay::WriteCal(cal, &error)) {
    CalTreeView::Ask(Wx(assay::LoadAssayString(assay::kIdsCalNotStored) + "\n" + error), Wx(cal.name),
                     wxOK | wxICON_ERROR);
    return false;
  }
  if (CalsDoc* cals = OpenCalsMatlDoc())
    if (CalTreeView* tree = FindCalTreeView(cals)) {
      tree->Refresh();
      tree->Select(Wx(cal.name), tree->GetTreeCtrl()->GetRootItem());
    }
  return true;
}

std::vector<assay::ui::CalSelStruct> ResultCandidates() {
  std::vector<std::string> names;
  std::vector<assay::ui::CalSelStruct> candidates;
  assay::GetCalList(names);
  for (const std::string& name : names) {
    assay::MaterialCal cal;
    if (!assay::ReadCal(name.c_str(), cal, nullptr) || cal.GetNAnalytes() == 0 || cal.GetNTemplates() != 1) continue;
    assay::ui::CalSelStruct candidate{name, cal.GetTemplate(0).settings, {}};
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) candidate.analytes.push_back(cal.GetBaseCalAnalyte(i).name);
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

QntDoc* CreateQntDocFromRunPos(const SamplePosStruct& position, const char* templ, const std::string& title) {
  auto* doc = NewDocument<QntDoc>("VelrixEDS.qnt.4", title);
  if (doc == nullptr) return nullptr;
  std::string error;
  if (assay::AddSampleFromRunPos(position, templ, doc->samples, &error) < 0 && !error.empty() && ShouldMessage())
    CalTreeView::Ask(Wx(error), Wx(position.item), wxOK | wxICON_ERROR);
  if (!doc->samples.empty()) doc->currentSample = doc->samples.at(0).name;
  if (QntTreeView* tree = doc->GetTreeView()) {
    tree->OnInitialUpdate();
    tree->SelectItemByName(doc->currentSample.c_str());
  }
  doc->Modify(true);
  return doc;
}

bool OfferTemplateDescriptions(velrixeds::Spectrum& spectrum, const AcqSettings& settings, wxWindow* parent,
                               const char* caption) {
  const velrixeds::Spectrum& templ = settings.spectrum;
  // A spectrum with a source spectrum of its own (a measured one) keeps
  // its descriptions; so does one when the template has none to give.
  if (spectrum.source.IsDefined() || !templ.source.IsDefined()) return true;
  // A text spectrum gives no time: it reads as 1 s, which makes counts of
  // its intensities. The template's measuring time is offered with the
  // source, said as what it is (a run time includes the dead time).
  const InstrumentCal& mca = settings.mcaSettings;
  const bool offersTime = spectrum.liveTime == 1.0 && mca.time > 0.0 && mca.time != 1.0;
  wxString taken = "detector and optics";
  if (offersTime)
    taken = wxString::Format(mca.timeType == 1 ? "detector, optics and live time (%g s)"
                                               : "detector, optics and time (%g s, its run time)",
                             mca.time);
  wxString text = wxString::Format(
      "The spectrum has no source spectrum (it was imported without one), so its result cannot be computed.\n\n"
      "Take the source (%g kV, %g mA), %s of the calibration's acquisition template \"%s\"?",
      templ.source.voltage, templ.source.current, taken, Wx(settings.name));
  if (spectrum.liveTime == 1.0)
    text += offersTime ? wxString("\n\nIts live time is 1 s: without the template's time its intensities are "
                                  "taken as counts, not counts per second.")
                       : wxString("\n\nIts live time is 1 s: its intensities are taken as counts, not counts per "
                                  "second, unless the live time is set in the spectrum's Properties.");
  const int answer = CalTreeView::Ask(text, wxString::FromUTF8(caption), wxYES_NO | wxCANCEL | wxICON_QUESTION,
                                      parent);
  if (answer == wxCANCEL) return false;
  if (answer == wxYES) {
    spectrum.source = templ.source;
    spectrum.detector = templ.detector;
    spectrum.optics = templ.optics;
    if (offersTime) {
      spectrum.liveTime = mca.time;
      spectrum.countTime = std::max(spectrum.countTime, mca.time);
    }
  }
  return true;
}

QntDoc* CreateResultFromSpectrum(const velrixeds::Spectrum& spectrum, const std::string& sampleName,
                                 wxWindow* parent) {
  const std::vector<assay::ui::CalSelStruct> candidates = ResultCandidates();
  if (candidates.empty()) {
    CalTreeView::Ask("No stored calibration has analytes and a single acquisition template.",
                     "Assign Calibration to Spectrum", wxOK | wxICON_INFORMATION, parent);
    return nullptr;
  }
  std::string name;
  if (!assay::ui::RunAssignCalDlg(spectrum, candidates, name, parent) || name.empty()) return nullptr;
  SamplePosStruct position;
  position.spectrum = spectrum;
  for (const assay::ui::CalSelStruct& candidate : candidates)
    if (candidate.name == name && !OfferTemplateDescriptions(position.spectrum, candidate.settings, parent))
      return nullptr;
  position.item = name;
  position.sampleName = sampleName;
  position.utilizeDrift = true;
  position.updateDrift = false;
  // The result of one spectrum is named after its sample (and Save As
  // offers that name).
  return CreateQntDocFromRunPos(position, nullptr, sampleName);
}

QntDoc* CreateResultFromEDSDoc(EDSDoc& eds, wxWindow* parent) {
  if (eds.GetFirstView() == nullptr) return nullptr;
  // An opened spectrum has no title of its own: its window's name (the
  // title, else the file's name) names the sample.
  return CreateResultFromSpectrum(eds.GetSpectrum(), eds.GetUserReadableName().utf8_string(), parent);
}

namespace {

class AssayWindows : public assay::AssayWindowHooks {
public:
  void Command(unsigned id, wxDocument* document) override {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* eds = dynamic_cast<EDSDoc*>(document);
    switch (id) {
      case assay::kIdViewCalibrations:
        if (FindCalsMatlDoc())
          CloseCalsMatlDoc(false);
        else
          OpenCalsMatlDoc();
        break;
      case assay::kIdCreateCalibration:
        if (eds) CreateCalFromEDSDoc(eds->GetSpectrum());
        break;
      case assay::kIdCreateQntResult:
        if (eds) CreateResultFromEDSDoc(*eds, parent);
        break;
      case assay::kIdRunStandards:
        // The acquisition module's run dialogs: the user places the stored
        // calibrations' standards, and each measured spectrum goes into
        // its calibration when the run hands it over.
        if (parent) ::RunStandards(*parent, assay::kCalibrationKind);
        break;
      default: break;
    }
  }

  bool IsEDSDocument(wxDocument* document) override { return dynamic_cast<EDSDoc*>(document) != nullptr; }
  bool HasElementMarkers(wxDocument* document) override {
    auto* eds = dynamic_cast<EDSDoc*>(document);
    return eds && !eds->GetSpectrum().patterns.empty();
  }
  bool IsCalibrationsWindowOpen() override { return FindCalsMatlDoc() != nullptr; }
  // The standards' runs are started by the acquisition module's run
  // dialogs, which come with its windows.
  bool CanRunStandards() override { return LoadHarvestWindows(); }

  void RegisterDocTemplates(wxApp* application) override {
    auto* app = dynamic_cast<velrix::VelrixApp*>(application);
    if (app == nullptr) return;
    app->BuildDocTemplate(kIdrCalDocument, wxCLASSINFO(CalDoc), wxCLASSINFO(CalFrame), wxCLASSINFO(CalTreeView));
    app->BuildDocTemplate(kIdrQntDocument, wxCLASSINFO(QntDoc), wxCLASSINFO(QntFrame), wxCLASSINFO(QntTreeView));
  }

  wxDocument* RunResultUnknown(const char* templ, wxDocument* previous, SamplePosStruct* position) override {
    if (position == nullptr) return nullptr;
    const bool messages = ShouldMessage();
    QntDoc* doc = dynamic_cast<QntDoc*>(previous);
    if (doc != nullptr) {
      std::string error;
      const int index = assay::AddSampleFromRunPos(*position, templ, doc->samples, &error);
      if (!position->resultName.empty()) doc->Save();
      if (index >= 0)
        if (QntTreeView* tree = doc->GetTreeView()) {
          tree->Refresh();
          tree->SelectItemByName(position->sampleName.c_str());
        }
    } else {
      doc = CreateQntDocFromRunPos(*position, templ);
      if (doc != nullptr && !position->resultName.empty()) {
        std::filesystem::path path = std::filesystem::absolute(position->resultName);
        if (!path.has_extension()) path += ".qnt";
        position->resultName = path.string();
        doc->DoSave(Wx(position->resultName), true);
      }
    }
    if (doc == nullptr) return nullptr;
    assay::QntSampleStruct* sample = doc->samples.Find(position->sampleName);
    if (sample == nullptr || !sample->HasAllSpectra()) return doc;
    doc->currentSample = sample->name;
    const bool checkStandard = sample->cal.GetStandardNum(sample->name) >= 0;
    if (checkStandard) sample->flag = false;
    doc->DetermineIntensities(messages);
    const bool save = !position->resultName.empty();
    if (checkStandard) {
      if (position->updateDrift)
        doc->QueueDriftCorrection(messages, position->exitWhenComplete, position->closeWhenComplete, save);
    } else if (sample->cal.GetReductionType() != material::NoReduction) {
      doc->ComputeResults(position->exitWhenComplete, position->closeWhenComplete, save,
                          save && position->writeResults, messages);
    }
    return doc;
  }

  bool CanCloseModule() override {
    CalsDoc* cals = FindCalsMatlDoc();
    return cals == nullptr || cals->OnSaveModified();
  }
  void CloseModule() override { CloseCalsMatlDoc(true); }

  bool UpdateResultFile(const char* path, bool flag) override {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (manager == nullptr || path == nullptr) return false;
    auto* doc = dynamic_cast<QntDoc*>(manager->CreateDocument(Wx(path), wxDOC_SILENT));
    if (doc == nullptr) return false;
    bool reloaded = false;
    for (unsigned i = 0; i < doc->samples.size(); ++i) {
      assay::QntSampleStruct& sample = doc->samples.at(i);
      const std::string name = sample.cal.name;
      if (assay::ReadCal(name.c_str(), sample.cal, nullptr)) reloaded = true;
    }
    if (!reloaded) return false;
    if (QntTreeView* tree = doc->GetTreeView()) tree->Refresh();
    doc->DetermineIntensities(ShouldMessage());
    doc->ComputeResults(true, false, true, flag, ShouldMessage());
    return true;
  }
};

}  // namespace

assay::AssayWindowHooks& AssayWindowsHooks() {
  static AssayWindows windows;
  return windows;
}

void InstallWindowResources() { platform::ResourceChain::Instance().Add(&GetAssayUiResources()); }

}  // namespace assayui

extern "C" __attribute__((visibility("default"))) bool InstallAssayWindows() {
  // Only a program that runs the toolkit has the windows.
  if (!wxTheApp || !dynamic_cast<velrixeds::CVelrixedsApp*>(wxTheApp)) return false;
  assayui::InstallWindowResources();
  assay::ui::InstallEditLineDialog();
  assay::SetCalStoreListener([](const std::string& name) { assayui::ReloadStoredCalibration(name); });
  assay::SetAssayWindowHooks(&assayui::AssayWindowsHooks());
  return true;
}
