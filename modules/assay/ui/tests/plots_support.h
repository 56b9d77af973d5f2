// What the response plot and spectrum view tests share: a document in a
// material frame beside its tree (FrameFixture); for the FP analyte and
// spectrum views, a calibration document whose tree stands in for the
// calibration tree (analytes, standards with their spectra, and a
// "Reduction" folder holding one item per analyte), placing the views as
// the calibration tree does and making the standard-factor command of a
// type-3 request; and a stainless-steel calibration of three standards
// whose spectra come from the suite's physics, their peaks fitted into
// intensities.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/docmdi.h>
#include <wx/evtloop.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/caltest_support.h"
#include "../../tests/command_runner.h"
#include "../../tests/e2e_support.h"
#include "assayui/calspectrumview.h"
#include "assayui/caltree.h"
#include "assayui/fpanalyteview.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "material/ui/materialtree.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/source.h"

namespace plotstest {

inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

inline std::filesystem::path ArtifactsDir() {
  const std::filesystem::path path = VELRIX_TEST_ARTIFACTS_DIR;
  std::filesystem::create_directories(path);
  return path;
}

// A tree's report printed to the PDF file `file` of the artifacts folder, as
// printing to a PDF printer does; printed receives each text it drew, in
// the order drawn. False with *error when it is no report or did not print.
inline bool PrintReportToPDF(wxPrintout& printout, const std::string& file, std::vector<std::string>& printed,
                             std::string* error) {
  auto* report = dynamic_cast<material::ui::MaterialPrintout*>(&printout);
  if (report == nullptr) {
    *error = "the tree's printout is no report";
    return false;
  }
  report->SetTextSink([&printed](int, const wxString& text) { printed.push_back(text.utf8_string()); });
  const std::filesystem::path pdf = ArtifactsDir() / file;
  std::filesystem::remove(pdf);
  const bool ok = PrintToPDF(printout, pdf.string(), 96, error);
  report->SetTextSink({});
  return ok;
}

// Every window in window asked to paint again.
inline void RefreshAll(wxWindow& window) {
  window.Refresh();
  for (wxWindow* child : window.GetChildren()) RefreshAll(*child);
}

// The toolkit's own loop runs for a moment, so that the windows paint.
inline void LetWindowsPaint() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
      while (loop->Pending()) loop->Dispatch();
      loop->ProcessIdle();
    } else {
      wxYield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The screen's picture of window, painted first, into the artifacts folder.
// fromServer: the X server's pixels as they are now (the toolkit's screen
// context keeps its first picture of the screen within one process), with
// the toolkit's picture when that cannot be had.
inline bool SaveScreenOf(wxWindow& window, const std::string& file, bool fromServer) {
  RefreshAll(window);
  window.Update();
  LetWindowsPaint();
  const wxRect r = window.GetScreenRect();
  const std::filesystem::path path = ArtifactsDir() / file;
  if (fromServer) {
    std::filesystem::remove(path);
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                " '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0 && std::filesystem::exists(path)) return true;
  }
  wxBitmap shot(r.width, r.height);
  {
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  return shot.SaveFile(wxString(path.string()), wxBITMAP_TYPE_PNG);
}

// The main window as the screen shows it, with frame (a document's frame in
// it, or a window of its own) on top, maximized in it when asked. The other
// top-level windows are hidden: windows of earlier cases would cover it.
inline bool SaveMainWindow(wxWindow& frame, const std::string& file, bool maximize) {
  wxWindow* top = wxGetTopLevelParent(&frame);
  for (wxWindow* other : wxTopLevelWindows)
    if (other != top) other->Hide();
  top->Show();
  top->Raise();
  // Each document's frame in the main window is a page of it.
  for (wxWindow* w = &frame; w; w = w->GetParent())
    if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) {
      child->Activate();
      if (maximize) child->Maximize();
      break;
    }
  if (!maximize) frame.Raise();
  return SaveScreenOf(*top, file, true);
}

class PlotsDoc : public MyDoc {
public:
  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  assay::MaterialCal cal;
  velrix::SourceStruct source;
  velrix::OpticsStruct optics;
  velrix::DetectorStruct detector;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(PlotsDoc);
};

inline const char* const kReductionItem = "Reduction";

class PlotsTreeView : public material::ui::BaseMatlTreeView, public assay::ui::CalSpectrumHost {
public:
  bool OnCreate(wxDocument* doc, long flags) override {
    if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
    auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
    frame = new material::ui::MatlFrame(doc, this, parent, wxID_ANY, "Calibration", wxDefaultPosition,
                                        wxSize(1400, 860));
    if (!frame->BuildCalFrame(this, material::ui::GetNoMatlViewClass())) return false;
    frame->SetForm(material::ui::GetNoMatlViewClass());
    GetTreeCtrl()->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { ShowForm(); });
    frame->Show();
    return true;
  }
  material::BaseMaterial* GetMatl() const override { return &Doc()->cal; }
  material::BaseMaterialCal* GetBaseCalMatl() const override { return &Doc()->cal; }
  bool CanUseMaterialName(const char*) const override { return true; }
  velrix::SourceStruct* GetSource() override { return &Doc()->source; }
  velrix::OpticsStruct* GetOptics() override { return &Doc()->optics; }
  velrix::DetectorStruct* GetDetector() override { return &Doc()->detector; }
  void SetSource(const velrix::SourceStruct& s) override { Doc()->source = s; }
  void SetOptics(const velrix::OpticsStruct& o) override { Doc()->optics = o; }
  void SetDetector(const velrix::DetectorStruct& d) override { Doc()->detector = d; }
  void MatlChanged(const char*, material::ui::MatlForm*) override {
    ++changes;
    Doc()->Modify(true);
  }
  void BuildTree() override {
    tree_->DeleteChildren(tree_->GetRootItem());
    ClearSelect();
    const wxTreeItemId root = PopulateTree(tree_->GetRootItem(), wxString::FromUTF8(Doc()->cal.name));
    LoadMatlTree(root, Doc()->cal);
    const wxTreeItemId reduction = tree_->AppendItem(root, kReductionItem);
    // Tagged as the calibration tree tags its reduction analytes.
    for (unsigned i = 0; i < Doc()->cal.GetNAnalytes(); ++i)
      tree_->AppendItem(reduction, wxString::FromUTF8(Doc()->cal.GetBaseCalAnalyte(i).name), -1, -1,
                        new assayui::CalItemData(assayui::ItemKind::ReductionAnalyte, static_cast<int>(i)));
    ExpandMatlTree(root, true);
  }
  // Each standard's spectra below it, named by their templates.
  void AppendStandard(const material::BaseMaterial&, unsigned index, const wxTreeItemId& item) override {
    const assay::StandardCal& s = Doc()->cal.GetCalStandard(index);
    // Every update passes here: items kept while the count stays.
    if (tree_->GetChildrenCount(item, false) != s.GetNSpectra()) {
      tree_->DeleteChildren(item);
      for (unsigned k = 0; k < s.GetNSpectra(); ++k) tree_->AppendItem(item, "");
    }
    wxTreeItemIdValue cookie;
    wxTreeItemId child = tree_->GetFirstChild(item, cookie);
    for (unsigned k = 0; k < s.GetNSpectra() && child.IsOk(); ++k, child = tree_->GetNextChild(item, cookie))
      tree_->SetItemText(child, wxString::FromUTF8(s.GetSpecStruct(k).name));
  }
  void ShowMessage(const wxString& text, const wxString&) override { messages.push_back(text.utf8_string()); }
  void SetComplete(bool, bool, const char*) override {}

  // The form of the selected item, as the calibration tree places it.
  void ShowForm() {
    const wxTreeItemId selected = tree_->GetSelection();
    wxClassInfo* formClass = nullptr;
    if (selected.IsOk() && tree_->GetItemParent(selected) == Item(kReductionItem))
      formClass = assay::ui::GetCalAnalyteFPViewClass();
    else if (SpectrumPos(selected).first >= 0)
      formClass = assay::ui::GetCalEDSView();
    if (!formClass) {
      material::ui::ShowSelectionForm(*this);
      return;
    }
    material::ui::MatlForm* before = frame->GetForm();
    frame->SetForm(formClass);
    if (material::ui::MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
  }
  wxTreeItemId Item(const char* label) const { return FindSubItem(GetRootItem(), label); }
  PlotsDoc* Doc() const { return static_cast<PlotsDoc*>(GetDocument()); }

  // CalSpectrumHost
  assay::MaterialCal* GetSpectrumCal() override { return &Doc()->cal; }
  assay::SpectrumStruct* GetSelectedSpectrum() override {
    const auto [s, k] = SpectrumPos(tree_ ? tree_->GetSelection() : wxTreeItemId());
    if (s < 0) return nullptr;
    return &Doc()->cal.GetCalStandard(static_cast<unsigned>(s)).GetSpecStruct(static_cast<unsigned>(k));
  }
  void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& spectrum, const std::string& templ) override {
    assay::TemplateLinesStruct lines;
    lines.SetMarkedLines(spectrum);
    Doc()->cal.UpdateTemplatePks(templ, lines.Lines());
    ++lineUpdates;
  }
  void SpectrumChanged() override { ++spectrumChanges; }

  material::ui::MatlFrame* frame = nullptr;
  // The physics of the standard-factor commands (null: the view's).
  assay::FPEngine* engine = nullptr;
  int changes = 0, lineUpdates = 0, spectrumChanges = 0;
  std::vector<std::string> messages;

protected:
  velrix::BaseThreadedCommand* CreateThread(const material::ui::AnalysisQueueItem& item) override {
    if (velrix::BaseThreadedCommand* c = BaseMatlTreeView::CreateThread(item)) return c;
    return assay::ui::CreateStndFactsThread(*this, item, engine);
  }

private:
  // The standard and spectrum index of a spectrum item; -1, -1 else.
  std::pair<int, int> SpectrumPos(const wxTreeItemId& item) const {
    if (!item.IsOk() || !tree_) return {-1, -1};
    const wxTreeItemId standard = tree_->GetItemParent(item);
    if (!standard.IsOk() || tree_->GetItemParent(standard) != GetStandardsItem()) return {-1, -1};
    int s = 0, k = 0;
    if (!GetCountPos(standard, s) || !GetCountPos(item, k)) return {-1, -1};
    return {s, k};
  }
  wxDECLARE_DYNAMIC_CLASS(PlotsTreeView);
};

// The stainless-steel family of the end-to-end test: three standards, their
// spectra from the suite's physics, the peaks fitted into intensities.
struct SteelCalibration {
  assay::MaterialCal cal;
  std::string why;
};

inline const e2e::Family& SteelFamily() {
  static const e2e::Family family{{"Fe", "Cr", "Ni"}, "SS 40kV"};
  return family;
}

inline SteelCalibration MakeSteelCalibration() {
  SteelCalibration out;
  setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(out.why);
  if (!db) return out;
  const e2e::Family& family = SteelFamily();
  const velrix::SourceStruct source = e2e::TubeSource(family, out.why);
  if (!source.IsDefined()) return out;
  assay::MaterialCal cal = e2e::MakeCalibration(family, *db, source);
  cal.name = "Stainless";
  // The reference spectrum of the template carries the geometry of the
  // measurement.
  cal.GetTemplate(0).settings.spectrum.optics.sampleIncident = 30.0;
  cal.GetTemplate(0).settings.spectrum.optics.sampleTakeoff = 30.0;
  const std::vector<std::pair<const char*, std::vector<double>>> standards = {
      {"SS304", {72.1, 18.6, 9.3}}, {"SS316", {69.2, 17.2, 13.6}}, {"SS2205", {72.0, 22.5, 5.5}}};
  const std::vector<double> ref = e2e::TheoreticalI(cal, source, standards[0].second, out.why);
  if (ref.size() != 3) return out;
  const double factor = 5e5 / e2e::kLiveTimeS / ref[0];
  unsigned seed = 11;
  for (const auto& [name, C] : standards) {
    std::vector<double> I = e2e::TheoreticalI(cal, source, C, out.why);
    for (double& x : I) x *= factor;
    const unsigned k = static_cast<unsigned>(cal.AddStandard());
    assay::StandardCal& standard = cal.GetCalStandard(k);
    standard.name = name;
    for (unsigned i = 0; i < C.size(); ++i) standard.SetC(i, C[i], 0.0);
    if (!cal.SetStandardSpectrum1(standard, family.templ, e2e::MakeSpectrum(cal, *db, source, I, seed++, family.tubeKV),
                                  assay::QDriftClear)) {
      out.why = "the spectrum was not stored";
      return out;
    }
    cal.PreConditionPkFit(standard.GetSpecStruct(0).spectrum);
    e2e::Target target(cal, standard);
    assay::CalPkFitCommand fit(-1, target, family.templ, true, false);
    if (assaytest::RunToEnd(fit) != 0 || !fit.Assigned()) {
      out.why = "peak fit of " + standard.name + ": " + fit.RunResult().error;
      return out;
    }
  }
  out.cal = std::move(cal);
  return out;
}

// A document of class Doc in its frame, the tree of class TreeView beside the
// form (TreeView has the MatlFrame as `frame`).
template <class Doc, class TreeView>
class FrameFixture : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    previousSink = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString&) { refusals.push_back(text.utf8_string()); });
    manager = new MyDocManager();
    new wxDocTemplate(manager, "Calibration", "*.ptx", "", "ptx", CLASSINFO(Doc)->GetClassName(),
                      CLASSINFO(TreeView)->GetClassName(), CLASSINFO(Doc), CLASSINFO(TreeView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxDefaultPosition, wxSize(1440, 920));
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    doc = dynamic_cast<Doc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<TreeView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    for (int i = 0; view && view->IsAnalysing() && i < 10000; ++i) {
      view->SetAbort();
      view->HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (doc) doc->Modify(false);
    if (manager) manager->CloseDocuments(true);
    Settle();
    if (parent) {
      wxTheApp->SetTopWindow(previousTop);
      parent->Destroy();
      Settle();
    }
    delete manager;
    material::ui::SetFormMessageSink(previousSink);
    CalTest::TearDown();
  }
  wxTreeCtrl& Tree() { return *view->GetTreeCtrl(); }
  wxTreeItemId Child(const wxTreeItemId& folder, int n) {
    wxTreeItemIdValue cookie;
    wxTreeItemId c = Tree().GetFirstChild(folder, cookie);
    while (n-- > 0 && c.IsOk()) c = Tree().GetNextChild(folder, cookie);
    return c;
  }
  void Select(const wxTreeItemId& item) {
    Tree().SelectItem(item);
    Settle();
  }
  // Polls the tree until its queue has run out; false on time-out.
  bool RunQueue() {
    for (int i = 0; i < 120000; ++i) {
      Settle();
      if (!view->IsAnalysing()) return true;
      view->HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  template <class Pane>
  Pane* FormAs() {
    return dynamic_cast<Pane*>(view->frame->GetForm());
  }
  // The frame's picture as the screen shows it: the whole MDI window, with
  // the calibration frame in it.
  bool SaveFrame(const std::string& file) {
    for (wxWindow* other : wxTopLevelWindows)
      if (other != parent) other->Hide();
    parent->Raise();
    view->frame->Raise();
    return SaveScreenOf(*parent, file, false);
  }

  material::ui::FormMessageSink previousSink;
  std::vector<std::string> refusals;
  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  Doc* doc = nullptr;
  TreeView* view = nullptr;
};

// A calibration document in its frame, on the program's database of the
// elements in place of the record tests' small one: the views' physics
// needs its lines and edges.
class PlotsFixture : public FrameFixture<PlotsDoc, PlotsTreeView> {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    std::string why;
    synth::LoadProgramDatabase(why);
  }
  // The tree shows cal.
  void Show(const assay::MaterialCal& cal) {
    doc->cal = cal;
    view->OnInitialUpdate();
    Settle();
  }
};

}  // namespace plotstest
