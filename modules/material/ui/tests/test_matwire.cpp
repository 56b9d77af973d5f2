// The material windows working together: the forms beside the tree as the
// selection moves, edits reaching the material, printing from the tree, a
// queued calibration request and the penetration-depth dialog.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../../tests/calfixtures.h"
#include "atomdata/atomdata.h"
#include "formtest.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "material/calcommands.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
#include "material/ui/matlprintout.h"
#include "material/ui/penetrationdlg.h"
#include "velrix/context.h"

using namespace material::ui;

namespace {

// Runs a one-document MDI application on stub document and view classes and drives it through tree
// selections, as a user would. The document template creates a WireDoc and a WireView; the view
// builds the frame and works on the material that the document holds by value. SetUp fills that
// material after the view exists, and OnInitialUpdate then brings it into the tree. Selecting an
// item swaps or reloads the form beside the tree, and edits come back through MatlChanged, which
// the view counts for the tests. The penetration-depth tests at the end use a fixture of their own
// and need no document.
class WireDoc : public MyDoc {
public:
  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  material::Material matl;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(WireDoc);
};
// Run-time class information lets the template in SetUp create the document from
// CLASSINFO(WireDoc), so the class must stay default constructible.
wxIMPLEMENT_DYNAMIC_CLASS(WireDoc, MyDoc);

// A thickness-polynomial analyte view as the queue's requests expect it.
class TPolyTestForm : public wxPanel, public MatlForm, public material::TPolyCalibrationView {
public:
  // The form is made in two steps: class information default-constructs the panel without a
  // window, and Create gives it one under the parent.
  bool CreateForm(wxWindow* parent, wxWindowID id, BaseMatlTreeView*) override { return Create(parent, id); }
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool) override { return true; }
  // The queue test relies on this name: a request for "Fe" starts nothing, one for "Ni" runs.
  std::string GetAnalyteName() const override { return "Ni"; }
  const material::BaseMaterialCal& GetCalMaterial() const override { return cal; }
  material::tPolyReduction& GetTPolyReduction() override { return poly; }
  std::vector<material::StndPt>& GetStndPts() override { return points; }
  bool IsCoeffBlank(int) const override { return true; }
  // Counting the calls, rather than setting a flag, lets the fit test demand exactly one reload
  // per finished calculation.
  void LoadNewCalc() override { ++reloads; }
  void FitFailed(const std::string& message) override { failures.push_back(message); }

  calfixtures::TestCal cal;
  material::tPolyReduction poly{1};
  std::vector<material::StndPt> points;
  int reloads = 0;
  std::vector<std::string> failures;
  wxDECLARE_DYNAMIC_CLASS(TPolyTestForm);
};
wxIMPLEMENT_DYNAMIC_CLASS(TPolyTestForm, wxPanel);

class WireView : public BaseMatlTreeView {
public:
  bool OnCreate(wxDocument* doc, long flags) override {
    if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
    // SetUp has to make the MDI parent the top window before it creates the document, since
    // OnCreate runs inside that call and takes its parent frame from here.
    auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
    frame = new MatlFrame(doc, this, parent, wxID_ANY, "Material", wxDefaultPosition, wxSize(900, 600));
    if (!frame->BuildCalFrame(this, GetNoMatlViewClass())) return false;
    frame->SetForm(GetNoMatlViewClass());
    // The handler does not call Skip, so the selection event ends here and does not travel on to
    // other handlers or parent windows. The branch is expanded before the form for the new
    // selection is shown.
    GetTreeCtrl()->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
      ExpandMatlTree(GetMaterialItem(event.GetItem()), false);
      ShowSelectionForm(*this);
    });
    frame->Show();
    return true;
  }
  material::BaseMaterial* GetMatl() const override { return &Doc()->matl; }
  material::BaseMaterialCal* GetBaseCalMatl() const override { return nullptr; }
  bool CanUseMaterialName(const char*) const override { return true; }
  velrix::SourceStruct* GetSource() override { return nullptr; }
  velrix::OpticsStruct* GetOptics() override { return nullptr; }
  velrix::DetectorStruct* GetDetector() override { return nullptr; }
  void SetSource(const velrix::SourceStruct&) override {}
  void SetOptics(const velrix::OpticsStruct&) override {}
  void SetDetector(const velrix::DetectorStruct&) override {}
  // A null newName means the name is unchanged. UpdateAllViews is called without a sender, so this
  // view is refreshed too. The counter lets a test prove that a refused edit never got this far.
  void MatlChanged(const char* newName, MatlForm* sender) override {
    ++changes;
    lastSender = sender;
    if (newName) Doc()->matl.name = newName;
    Doc()->Modify(true);
    Doc()->UpdateAllViews();
  }
  // Deleting the children invalidates every item id handed out below the root, so ids must be
  // fetched again after a rebuild. PopulateTree returns the material's own item, and the material
  // is loaded under that one.
  void BuildTree() override {
    tree_->DeleteChildren(tree_->GetRootItem());
    ClearSelect();
    const wxTreeItemId root = PopulateTree(tree_->GetRootItem(), wxString::FromUTF8(Doc()->matl.name));
    ExpandMatlTree(root, false);
    LoadMatlTree(root, Doc()->matl);
  }
  void AppendStandard(const material::BaseMaterial&, unsigned, const wxTreeItemId&) override {}
  void ShowMessage(const wxString& text, const wxString&) override { messages.push_back(text.utf8_string()); }
  // A null text is stored as an empty string, because a std::string must not be built from a null
  // pointer.
  void SetComplete(bool, bool, const char* text) override { completions.push_back(text ? text : ""); }

  // The static cast holds because the template pairs WireView with WireDoc alone.
  WireDoc* Doc() const { return static_cast<WireDoc*>(GetDocument()); }
  MatlFrame* frame = nullptr;
  int changes = 0;
  // Kept for comparing addresses only; the form may already have been replaced when a test looks
  // at it, so it must not be dereferenced.
  MatlForm* lastSender = nullptr;
  std::vector<std::string> messages, completions;
  wxDECLARE_DYNAMIC_CLASS(WireView);
};
wxIMPLEMENT_DYNAMIC_CLASS(WireView, BaseMatlTreeView);

// Handling an event or an idle pass can queue further work, so one round may not be enough. The
// fixed five rounds keep the wait bounded even if something asks for idle time without end.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

class MaterialWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    formtest::LoadElements();
    // The sink captures this fixture, so TearDown has to put the previous one back before the
    // fixture is destroyed.
    previousSink = SetFormMessageSink([this](const wxString& text, const wxString&) {
      refusals.push_back(text.utf8_string());
    });
    manager = new MyDocManager();
    // The template registers itself with the manager, which owns it and deletes it, so no pointer
    // is kept.
    new wxDocTemplate(manager, "Material", "*.mtx", "", "mtx", "WireDoc", "WireView", CLASSINFO(WireDoc),
                      CLASSINFO(WireView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxDefaultPosition, wxSize(1000, 700));
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    // wxDOC_NEW creates an untitled document without a file dialog. The view is created within the
    // same call.
    doc = dynamic_cast<WireDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<WireView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    material::Material& m = doc->matl;
    m.name = "Brass";
    // Inserting at the current count appends, so Cu gets index 0 and Zn index 1; the tests depend
    // on this order.
    for (const char* el : {"Cu", "Zn"}) m.InsertAnalyte(m.GetNAnalytes(), material::Analyte(el, el, std::string(el) + "1"));
    m.InsertKnown(0, material::KnownConstituent("Si1O2", 0.5));
    m.GetStandard(static_cast<unsigned>(m.AddStandard())).name = "CDA 360";
    view->OnInitialUpdate();
    Settle();
  }
  void TearDown() override {
    // A calculation still running must end before its view is closed. Each round asks for the
    // abort and lets HandleThread process the outcome, for 10000 rounds of at least 1 ms, about
    // ten seconds. The view is null when SetUp failed early, as TearDown runs even then.
    for (int i = 0; view && view->IsAnalysing() && i < 10000; ++i) {
      view->SetAbort();
      view->HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Clearing the modified flag keeps closing from asking whether to save, which would block an
    // unattended run.
    if (doc) doc->Modify(false);
    manager->CloseDocuments(true);
    Settle();
    wxTheApp->SetTopWindow(previousTop);
    // Destroy only schedules the frame for deletion; the Settle after it lets that happen while
    // the manager the frame refers to still exists.
    parent->Destroy();
    Settle();
    delete manager;
    SetFormMessageSink(previousSink);
  }

  wxTreeCtrl& Tree() { return *view->GetTreeCtrl(); }
  // Walks the siblings from the first child: n = 1 takes one GetNextChild step and gives the
  // second child. An n past the end gives an invalid id.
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
  // Asks the frame for its current form on each call, since a selection may replace it; null when
  // another kind of form is showing.
  template <class Pane>
  Pane* FormAs() {
    return dynamic_cast<Pane*>(view->frame->GetForm());
  }
  // Calls HandleThread on the test's own thread until it reports a result, at most 60000 times
  // with 1 ms pauses, so a stuck calculation fails the test after about a minute instead of
  // hanging it.
  bool PollUntilHandled() {
    for (int i = 0; i < 60000; ++i) {
      if (view->HandleThread()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  FormMessageSink previousSink;
  std::vector<std::string> refusals;
  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  WireDoc* doc = nullptr;
  WireView* view = nullptr;
};

TEST_F(MaterialWindowsTest, TheFrameShowsTheFormOfEachSelectedItem) {
  const struct {
    const char* what;
    // A function instead of an id, so that the item is looked up at the moment it is selected.
    std::function<wxTreeItemId()> item;
    wxClassInfo* form;
    int dialog;
  } cases[] = {
      {"analyte", [&] { return Child(view->GetAnalytesItem(), 1); }, GetAnalyteViewClass(), IDD_ANALYTE},
      {"known", [&] { return Child(view->GetKnownsItem(), 0); }, GetKnownViewClass(), IDD_KNOWN},
      {"standard", [&] { return Child(view->GetStandardsItem(), 0); }, GetStandardViewClass(), IDD_STANDARD},
      {"folder", [&] { return view->GetAnalytesItem(); }, GetNoMatlViewClass(), IDD_NOMATL},
      {"another analyte", [&] { return Child(view->GetAnalytesItem(), 0); }, GetAnalyteViewClass(), IDD_ANALYTE},
      {"root", [&] { return view->GetRootItem(); }, GetNoMatlViewClass(), IDD_NOMATL},
  };
  for (const auto& c : cases) {
    Select(c.item());
    MatlForm* form = view->frame->GetForm();
    ASSERT_NE(form, nullptr) << c.what;
    EXPECT_EQ(form->GetFormWindow()->GetClassInfo(), c.form) << c.what << (refusals.empty() ? "" : " refused: " + refusals.back());
    auto* pane = dynamic_cast<FormPane*>(form);
    ASSERT_NE(pane, nullptr) << c.what;
    EXPECT_EQ(pane->GetView()->GetDialogId(), c.dialog) << c.what;
  }
  // The analyte form reloaded for the analyte now selected.
  Select(Child(view->GetAnalytesItem(), 1));
  ASSERT_NE(FormAs<AnalytePane>(), nullptr);
  EXPECT_EQ(FormAs<AnalytePane>()->GetForm()->NameBox()->GetValue(), "Zn");
  // Going from one analyte to another keeps the same form class, so only the contents can show
  // that the form followed the selection.
  Select(Child(view->GetAnalytesItem(), 0));
  EXPECT_EQ(FormAs<AnalytePane>()->GetForm()->NameBox()->GetValue(), "Cu");
}

TEST_F(MaterialWindowsTest, AFormRefusingBadDataKeepsTheSelection) {
  const wxTreeItemId cu = Child(view->GetAnalytesItem(), 0);
  Select(cu);
  ASSERT_NE(FormAs<AnalytePane>(), nullptr);
  // ChangeValue sends no text event, so the empty name is first noticed when the selection tries
  // to leave the item.
  FormAs<AnalytePane>()->GetForm()->NameBox()->ChangeValue("");
  Select(Child(view->GetKnownsItem(), 0));
  EXPECT_EQ(Tree().GetSelection(), cu);
  // Exactly one message: moving the selection back to Cu must not validate the form and complain a
  // second time.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0], FormString(kIdsAnalyteNoName).utf8_string());
  EXPECT_NE(FormAs<AnalytePane>(), nullptr);
  EXPECT_EQ(doc->matl.GetAnalyte(0).name, "Cu");
  EXPECT_EQ(view->changes, 0);
}

TEST_F(MaterialWindowsTest, AnEditInAFormReachesTheMaterialAndTheTree) {
  Select(Child(view->GetAnalytesItem(), 0));
  FormAs<AnalytePane>()->GetForm()->NameBox()->ChangeValue("Copper");
  // Taken before the selection moves, because afterwards the frame shows the form for the known.
  MatlForm* sender = view->frame->GetForm();
  Select(Child(view->GetKnownsItem(), 0));
  EXPECT_EQ(doc->matl.GetAnalyte(0).name, "Copper");
  EXPECT_EQ(Tree().GetItemText(Child(view->GetAnalytesItem(), 0)), "Copper");
  EXPECT_EQ(view->lastSender, sender);
  EXPECT_TRUE(doc->IsModified());

  ASSERT_NE(FormAs<KnownPane>(), nullptr);
  FormAs<KnownPane>()->GetForm()->ConcentrationBox()->ChangeValue("2.5");
  Select(view->GetRootItem());
  EXPECT_DOUBLE_EQ(doc->matl.GetKnown(0).concentration, 2.5);
  // Selecting the known again loads the stored value.
  Select(Child(view->GetKnownsItem(), 0));
  EXPECT_EQ(FormAs<KnownPane>()->GetForm()->ConcentrationBox()->GetValue(), "2.5");
}

TEST_F(MaterialWindowsTest, PrintingFromTheTreeWritesThePdf) {
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  auto* material = dynamic_cast<MaterialPrintout*>(printout.get());
  ASSERT_NE(material, nullptr);
  std::vector<std::string> texts;
  // Collects the text as it is drawn, so the test can search the words without parsing the PDF.
  material->SetTextSink([&](int, const wxString& text) { texts.push_back(text.utf8_string()); });
  // The process id keeps test runs going on at the same time out of each other's folders.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("matwire-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string pdf = (folder / "brass.pdf").string();
  std::string error;
  ASSERT_TRUE(PrintToPDF(*printout, pdf, 96, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  for (const char* expected : {"Brass", "Cu", "Zn", "CDA 360"})
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(expected) != std::string::npos; }))
        << expected;
  std::filesystem::remove_all(folder);
}

TEST_F(MaterialWindowsTest, AQueuedThicknessFitRunsAndWritesBack) {
  view->frame->SetForm(CLASSINFO(TPolyTestForm));
  auto* form = dynamic_cast<TPolyTestForm*>(view->frame->GetForm());
  ASSERT_NE(form, nullptr);
  // Films whose thickness follows t = 1e-6 + 2e-7 I + 3e-10 I² exactly.
  const int a = form->cal.AddAnalyte();
  form->cal.GetAnalyte(static_cast<unsigned>(a)).name = "Ni";
  for (double I : {10.0, 40.0, 90.0, 160.0, 250.0}) {
    const unsigned k = static_cast<unsigned>(form->cal.AddStandard());
    material::BaseStandardCal& s = form->cal.GetBaseCalStandard(k);
    s.SetC(0, 100.0, 0.0);
    s.SetI(0, I, 0.0);
    // For I = 10 this gives 1e-6 + 2e-6 + 3e-8 = 3.03e-6, and for I = 250 it gives 6.975e-5. Five
    // exact points determine the three coefficients with two to spare.
    s.thickness = 1e-6 + 2e-7 * I + 3e-10 * I * I;
    s.thicknessError = 0.01 * s.thickness;
    s.density = 8.9;
    // Each point repeats the values of the standard just added, in the same order, so the form's
    // points and its calibration material agree.
    material::StndPt p;
    p.name = s.name;
    p.analyte = 0;
    p.I = I;
    p.C = 100.0;
    p.thickness = s.thickness;
    p.thicknessError = s.thicknessError;
    p.density = s.density;
    p.use = 1;
    form->points.push_back(p);
  }
  // A request for another analyte has no command; the right one runs.
  AnalysisQueueItem other;
  other.itemName = "Fe";
  other.type = kRequestFPFactors;
  view->StartAnalysis(other, true);
  EXPECT_FALSE(view->IsAnalysing());
  AnalysisQueueItem item;
  item.itemName = "Ni";
  item.type = kRequestFPFactors;
  view->StartAnalysis(item, true);
  ASSERT_TRUE(view->IsAnalysing());
  ASSERT_TRUE(PollUntilHandled());
  // The streamed front() is evaluated only when the expectation fails, that is, when the list has
  // an entry.
  EXPECT_TRUE(form->failures.empty()) << form->failures.front();
  EXPECT_EQ(form->reloads, 1);
  // The tolerances are relative to each coefficient: 0.1 % of the constant, 0.05 % of the linear
  // and about 0.3 % of the quadratic term.
  EXPECT_NEAR(form->poly.GetCoeff(0), 1e-6, 1e-9);
  EXPECT_NEAR(form->poly.GetCoeff(1), 2e-7, 1e-10);
  EXPECT_NEAR(form->poly.GetCoeff(2), 3e-10, 1e-12);
}

// --- the penetration-depth dialog ----------------------------------------------

std::string ElamPath() {
  return (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt")
      .lexically_normal()
      .string();
}

class PenetrationDialogTest : public formtest::FormFixture {
protected:
  void SetUp() override {
    FormFixture::SetUp();
    // The element database with the attenuation data the depth needs.
    velrix::SetElementDatabasePath(ElamPath());
    iron.name = "Iron";
    iron.InsertAnalyte(0, material::Analyte("Fe", "Fe", "Fe1"));
  }
  void TearDown() override {
    velrix::SetElementDatabasePath("");
    FormFixture::TearDown();
  }
  material::Material iron;
  // Gives the dialog its starting values and receives the energy and density of a successful
  // calculation.
  velrix::LastUseSettings settings;
};

TEST_F(PenetrationDialogTest, FeKAlphaInPureIronReachesAbout83Microns) {
  PenetrationDlg dialog(frame, iron, settings);
  EXPECT_EQ(dialog.EnergyBox()->GetValue(), "15");
  EXPECT_EQ(dialog.DensityBox()->GetValue(), "1");
  EXPECT_TRUE(dialog.CalculateButton()->IsEnabled());
  // Row 1, column 1 is the concentration of the first analyte, the value GetC(0) returns below.
  ASSERT_TRUE(dialog.Grid().ApplyEdit(1, 1, "100"));
  EXPECT_EQ(dialog.TotalText()->GetLabel(), "100");
  // A negative concentration leaves the old one.
  EXPECT_FALSE(dialog.Grid().ApplyEdit(1, 1, "-1"));
  EXPECT_DOUBLE_EQ(dialog.Concentrations().GetC(0), 100.0);
  dialog.EnergyBox()->ChangeValue("6.404");
  dialog.DensityBox()->ChangeValue("7.874");
  ASSERT_TRUE(dialog.Calculate());
  double depth = 0.0;
  ASSERT_TRUE(dialog.ResultText()->GetLabel().ToCDouble(&depth));
  // Accepts 80 to 86, so small changes in the attenuation data do not fail the test.
  EXPECT_NEAR(depth, 83.0, 3.0);
  EXPECT_DOUBLE_EQ(settings.energy, 6.404);
  EXPECT_DOUBLE_EQ(settings.density, 7.874);
}

TEST_F(PenetrationDialogTest, BadEnergyOrDensityIsRefusedAndKeepsTheResult) {
  PenetrationDlg dialog(frame, iron, settings);
  dialog.Grid().ApplyEdit(1, 1, "100");
  ASSERT_TRUE(dialog.Calculate());
  const wxString shown = dialog.ResultText()->GetLabel();
  // The button depends on the density alone: a bad density disables it, while an energy of 0 or
  // "x" leaves it enabled and is caught only by Calculate.
  const struct {
    const char* energy;
    const char* density;
    bool enabled;
  } cases[] = {{"15", "0", false}, {"15", "-2", false}, {"15", "dense", false}, {"0", "7.9", true}, {"x", "7.9", true}};
  for (const auto& c : cases) {
    dialog.EnergyBox()->ChangeValue(c.energy);
    dialog.DensityBox()->ChangeValue(c.density);
    // Called by hand because ChangeValue raises no event that would update the button.
    dialog.EnableCalculate();
    EXPECT_EQ(dialog.CalculateButton()->IsEnabled(), c.enabled) << c.energy << " " << c.density;
    // Called directly even where the button is disabled, so the calculation's own check is tested
    // as well.
    EXPECT_FALSE(dialog.Calculate()) << c.energy << " " << c.density;
    EXPECT_EQ(dialog.ResultText()->GetLabel(), shown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FormString(kIdsBadNumber));
    EXPECT_EQ(messages[0].caption, "Penetration Depth");
    // Emptied for the next case, so that each one has to produce exactly one message of its own.
    messages.clear();
  }
  // A material without analytes never calculates.
  material::Material empty;
  PenetrationDlg none(frame, empty, settings);
  EXPECT_FALSE(none.CalculateButton()->IsEnabled());
}

}  // namespace
