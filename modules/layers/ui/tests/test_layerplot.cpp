// The layer standards response plot in a calibration frame beside a tree
// that queues its responses: what it loads from the multi-layer calibration,
// how edits of the polynomial survive switching layer and analyte, and the
// responses of an Au-on-Ni stack computed through LayerStdsFactsCommand
// against the instrument factors the stack was measured with.
#include <gtest/gtest.h>

#include <wx/print.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "../../../../framework/tests/pdf_words.h"
#include "../../../../framework/tests/test_support.h"
#include "../../../assay/ui/tests/plots_support.h"
#include "../../tests/layerfp_support.h"
#include "../../tests/layertest_support.h"
#include "kolmmfc/ui/printing.h"
#include "layersui/layerplot.h"
#include "velrix/context.h"

namespace layerplottest {

using layers::QntLayerCal;
using layersui::LayerStdsPlotView;
using material::StndPt;

using plotstest::Settle;

class PlotDoc : public MyDoc {
public:
  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  QntLayerCal cal;
  bool hasCal = true;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(PlotDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(PlotDoc, MyDoc);

class PlotTree;

// What the plot reaches of the tree: the document's calibration, the
// analysis queue and the change notification.
class Host : public layersui::LayersFormHost {
public:
  explicit Host(PlotTree& tree) : tree_(tree) {}
  layers::QntLayerCal* GetLayersCal() override;
  assay::MaterialCal* GetCalMatl() override { return nullptr; }
  material::ui::MaterialFolder GetSelectedFolder() const override { return material::ui::MaterialFolder::None; }
  int GetSelectedPosition() const override { return -1; }
  void SetSelectedLabel(const std::string&) override {}
  void SetRootLabel(const std::string&) override {}
  bool CanUseMaterialName(const std::string&) override { return true; }
  void MatlChanged(const std::string*, wxWindow*) override {}
  material::ui::BaseMatlTreeView* GetTreeView() const override;
  layers::LayerCal* GetSelectedLayer() override { return nullptr; }
  int GetSelectedLayerNum() const override { return -1; }
  layers::LayerStandardCal* GetSelectedStandard() override { return nullptr; }
  int GetSelectedStandardNum() const override { return -1; }
  int GetSelectedStandardLayer() const override { return -1; }
  int GetSelectedStandardSpectrum() const override { return -1; }
  bool CanUseLayersName(const std::string&) override { return true; }
  bool CanUseStandardName(const std::string&) override { return true; }
  void SetCurrentRootLabel(const std::string&) override {}
  void SetCurrentLayerLabel(const std::string&) override {}
  void SetCurrentMaterialRootLabel(const std::string&) override {}
  void LayersChanged(const std::string* newName, wxWindow* sender) override;
  void LoadCurrentLayersTree() override {}

private:
  PlotTree& tree_;
};

// A tree with a "Multi-Layer Standards" item whose selection shows the plot
// from the form table, and whose queue makes the plot's commands as the
// multi-layer trees do.
class PlotTree : public material::ui::BaseMatlTreeView, public layersui::LayersFormHostSource {
public:
  bool OnCreate(wxDocument* doc, long flags) override {
    if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
    auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
    frame = new material::ui::MatlFrame(doc, this, parent, wxID_ANY, "Multi-Layer Calibration", wxDefaultPosition,
                                        wxSize(1400, 860));
    if (!frame->BuildCalFrame(this, material::ui::GetNoMatlViewClass())) return false;
    frame->SetForm(material::ui::GetNoMatlViewClass());
    frame->Show();
    return true;
  }
  material::BaseMaterial* GetMatl() const override { return GetBaseCalMatl(); }
  material::BaseMaterialCal* GetBaseCalMatl() const override {
    return Doc()->cal.layers.empty() ? nullptr : &Doc()->cal.layers[0].cal;
  }
  bool CanUseMaterialName(const char*) const override { return true; }
  velrix::SourceStruct* GetSource() override { return nullptr; }
  velrix::OpticsStruct* GetOptics() override { return nullptr; }
  velrix::DetectorStruct* GetDetector() override { return nullptr; }
  void SetSource(const velrix::SourceStruct&) override {}
  void SetOptics(const velrix::OpticsStruct&) override {}
  void SetDetector(const velrix::DetectorStruct&) override {}
  void BuildTree() override {
    tree_->DeleteChildren(tree_->GetRootItem());
    ClearSelect();
    const wxTreeItemId root = PopulateTree(tree_->GetRootItem(), wxString::FromUTF8(Doc()->cal.name));
    standards = tree_->AppendItem(root, "Multi-Layer Standards");
  }
  void AppendStandard(const material::BaseMaterial&, unsigned, const wxTreeItemId&) override {}
  void ShowMessage(const wxString& text, const wxString&) override { messages.push_back(text.utf8_string()); }
  void SetComplete(bool, bool, const char*) override {}
  std::unique_ptr<layersui::LayersFormHost> MakeLayersFormHost(material::ui::MatlForm*) override {
    return std::make_unique<Host>(*this);
  }
  // The plot, as the tree shows it for its standards folder.
  LayerStdsPlotView* ShowPlot() {
    frame->SetForm(layersui::FormClassOrEmpty(layersui::FormClasses().standardsPlot));
    auto* pane = dynamic_cast<layersui::LayerStdsPlotPane*>(frame->GetForm());
    return pane ? pane->GetForm() : nullptr;
  }
  PlotDoc* Doc() const { return static_cast<PlotDoc*>(GetDocument()); }

  material::ui::MatlFrame* frame = nullptr;
  wxTreeItemId standards;
  std::vector<std::string> messages;
  int changes = 0;

protected:
  velrix::BaseThreadedCommand* CreateThread(const material::ui::AnalysisQueueItem& item) override {
    if (const auto& make = layersui::FormClasses().standardsPlotThread)
      if (velrix::BaseThreadedCommand* c = make(*this, item)) return c;
    return BaseMatlTreeView::CreateThread(item);
  }

private:
  wxDECLARE_DYNAMIC_CLASS(PlotTree);
};
wxIMPLEMENT_DYNAMIC_CLASS(PlotTree, material::ui::BaseMatlTreeView);

layers::QntLayerCal* Host::GetLayersCal() { return tree_.Doc()->hasCal ? &tree_.Doc()->cal : nullptr; }
material::ui::BaseMatlTreeView* Host::GetTreeView() const { return &tree_; }
void Host::LayersChanged(const std::string*, wxWindow*) {
  ++tree_.changes;
  tree_.Doc()->Modify(true);
}

// Two layers, Au over a Ni base with Cu and Zn; standards S1 (no thickness
// given for the Au layer) and S2.
QntLayerCal Stack() {
  QntLayerCal cal;
  cal.name = "Plated";
  cal.InsertLayer(0, layerstest::MakeLayer("Au layer", layerstest::MakeCal("AuCal", {{"Au", "T"}, {"Ag", "T"}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Ni base", layerstest::MakeCal("NiCal", {{"Ni", "T"}, {"Cu", "T"}})));
  const double thickness[] = {0.0, 2e-4};
  for (int s = 0; s < 2; ++s) {
    layers::LayerStandardCal standard(cal);
    standard.name = "S" + std::to_string(s + 1);
    for (unsigned a = 0; a < 2; ++a) {
      standard.layers[0].SetC(a, 50.0, 0.0);
      standard.layers[0].SetI(a, 1000.0 * (s + 1) + a, 0.0);
      standard.layers[1].SetC(a, 50.0, 0.0);
      standard.layers[1].SetI(a, 500.0 * (s + 1) + a, 0.0);
    }
    standard.layers[0].thickness = thickness[s];
    cal.standards.push_back(standard);
  }
  return cal;
}

class LayerPlotTest : public plotstest::FrameFixture<PlotDoc, PlotTree> {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    velrix::SetElementDatabasePath(
        (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
    layersui::RegisterLayerPlotForm(layersui::FormClasses());
  }
  // The tree shows cal and the plot beside it.
  LayerStdsPlotView* Open(const QntLayerCal& cal) {
    doc->cal = cal;
    view->OnInitialUpdate();
    Settle();
    LayerStdsPlotView* plot = view->ShowPlot();
    Settle();
    return plot;
  }
  static void Choose(wxChoice* box, int n) {
    box->SetSelection(n);
    wxCommandEvent event(wxEVT_CHOICE, box->GetId());
    event.SetEventObject(box);
    event.SetInt(n);
    box->GetEventHandler()->ProcessEvent(event);
    Settle();
  }
};

TEST_F(LayerPlotTest, LoadsTheLayersAndPlotsMissingThicknessAsTen) {
  LayerStdsPlotView* plot = Open(Stack());
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->GetTitle(), "Multi-Layer Standards");
  ASSERT_EQ(plot->LayerBox()->GetCount(), 2u);
  EXPECT_EQ(plot->LayerBox()->GetString(0), "Au layer");
  EXPECT_EQ(plot->LayerBox()->GetSelection(), 0);
  ASSERT_EQ(plot->AnalyteBox()->GetCount(), 2u);
  EXPECT_EQ(plot->AnalyteBox()->GetString(1), "Ag");
  EXPECT_EQ(plot->LoadedLayer(), 0);
  EXPECT_EQ(plot->LoadedAnalyte(), 0);
  EXPECT_TRUE(plot->SecondaryBox()->GetValue());
  // The list names each standard with the layer's calibration, last first.
  ASSERT_EQ(plot->StandardsList()->GetItemCount(), 2);
  EXPECT_EQ(plot->StandardsList()->GetItemText(0), "S2");
  EXPECT_EQ(plot->StandardsList()->GetItemText(0, 1), "AuCal");

  const assay::MaterialCal& au = doc->cal.layers[0].cal;
  const double u = au.GetThickUnitsMul(au.ownStandard.density);
  struct Case {
    int x, y;
    double x1, y1;  // S1's plotted values
  };
  const Case cases[] = {
      {assay::ui::FPXThickness, assay::ui::FPYIOverThickness, u * 10.0, 1000.0 / (u * 10.0)},
      {assay::ui::FPXIntensity, assay::ui::FPYIOverC, 1000.0, 1000.0 / 50.0},
  };
  for (const Case& c : cases) {
    plot->XAxisBox()->SetSelection(c.x);
    plot->YAxisBox()->SetSelection(c.y);
    plot->UpdatePlot();
    ASSERT_EQ(plot->Plot().x.size(), 2u) << c.x;
    const size_t k = plot->GetPoints(0)[static_cast<size_t>(plot->Plot().index[0])].name == "S1" ? 0 : 1;
    EXPECT_DOUBLE_EQ(plot->Plot().x[k], c.x1) << c.x;
    EXPECT_DOUBLE_EQ(plot->Plot().y[k], c.y1) << c.x;
  }
  // The copy heads with the analyte; without responses on the y axis it has
  // no statistics.
  const std::string text = plot->ExportText();
  EXPECT_EQ(text.rfind("Multi-Layer Analyte for Au\n\nInstrument Response\nNone Defined\n", 0), 0u) << text;
  // The calibration's intensities are fitted peak areas per second:
  // keV·counts/s. Its extraction decides, not the layer's calibration's.
  EXPECT_NE(text.find("Standard\tI (keV\xC2\xB7" "cps)\tI/C (keV\xC2\xB7" "counts/s wt%)\nS"), std::string::npos) << text;
  doc->cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumHeight;
  plot->UpdatePlot();
  const std::string heights = plot->ExportText();
  EXPECT_NE(heights.find("Standard\tI (cps)\tI/C (counts/s wt%)\nS"), std::string::npos) << heights;
  doc->cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
  wxUpdateUIEvent copy(material::ui::MatlWxId(material::ui::kIdCmdEditCopy));
  EXPECT_TRUE(plot->OnUpdateCommand(material::ui::kIdCmdEditCopy, copy));
  EXPECT_TRUE(copy.GetEnabled());
}

// A printer lays the page out at its own resolution: the graph's titles
// and graduations keep their size in points there, as on a page at the
// screen's resolution.
TEST_F(LayerPlotTest, ThePrintedGraphKeepsItsTextsSizeAtAPrintersResolution) {
  LayerStdsPlotView* plot = Open(Stack());
  ASSERT_NE(plot, nullptr);
  TempFolder folder;
  const auto words = [&](int dpi) {
    std::unique_ptr<wxPrintout> printout(plot->CreatePrintout());
    const std::string pdf = (folder.Path() / ("plot" + std::to_string(dpi) + ".pdf")).string();
    std::string error;
    EXPECT_TRUE(PrintToPDF(*printout, pdf, dpi, &error)) << error;
    return PdfWords(pdf);
  };
  const auto height = [](const std::vector<PdfWord>& printed, const std::string& text) {
    for (const PdfWord& w : printed)
      if (w.text == text) return w.y1 - w.y0;
    return 0.0;
  };
  const std::vector<PdfWord> screen = words(96);
  // A graduation, the horizontal title and the turned one (its box runs
  // along the word).
  for (const char* text : {"1.0", "I", "Response"}) ASSERT_GT(height(screen, text), 0.0) << text;
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    const std::vector<PdfWord> printed = words(dpi);
    for (const char* text : {"1.0", "I", "Response"})
      EXPECT_NEAR(height(printed, text), height(screen, text), 0.15 * height(screen, text)) << text;
    EXPECT_NEAR(height(printed, "Average:"), height(screen, "Average:"), 0.15 * height(screen, "Average:"));
  }
}

TEST_F(LayerPlotTest, EditsSurviveSwitchingLayerAndAnalyte) {
  LayerStdsPlotView* plot = Open(Stack());
  ASSERT_NE(plot, nullptr);
  const std::vector<double> edited{1.5, 0.25};
  plot->SetPolySize(2);
  ASSERT_TRUE(plot->CoeffGrid().ApplyEdit(1, 1, "1.5"));
  ASSERT_TRUE(plot->CoeffGrid().ApplyEdit(2, 1, "0.25"));
  plot->SecondaryBox()->SetValue(false);
  plot->OnSecondaryEnhancement();
  EXPECT_EQ(view->changes, 0);

  // Another analyte: the edits go into the calibration, once.
  Choose(plot->AnalyteBox(), 1);
  EXPECT_EQ(doc->cal.layers[0].analytes[0].coefficients, edited);
  EXPECT_EQ(view->changes, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(plot->LoadedAnalyte(), 1);
  EXPECT_TRUE(plot->Working().coeffs.empty());
  EXPECT_TRUE(plot->SecondaryBox()->GetValue());  // checked at every load

  // Back: the edits are shown; nothing changed on the way.
  Choose(plot->AnalyteBox(), 0);
  EXPECT_EQ(plot->Working().coeffs, edited);
  EXPECT_EQ(plot->PolySizeBox()->GetValue(), "2");
  EXPECT_EQ(plot->CoeffGrid().CellText(2, 1), "0.25");
  EXPECT_EQ(view->changes, 1);

  // Another layer: the analytes follow, the edit of the first layer is kept.
  plot->CoeffGrid().ApplyEdit(1, 1, "3");
  Choose(plot->LayerBox(), 1);
  EXPECT_EQ(doc->cal.layers[0].analytes[0].coefficients, (std::vector<double>{3.0, 0.25}));
  EXPECT_EQ(view->changes, 2);
  ASSERT_EQ(plot->AnalyteBox()->GetCount(), 2u);
  EXPECT_EQ(plot->AnalyteBox()->GetString(0), "Ni");
  EXPECT_EQ(plot->StandardsList()->GetItemText(0, 1), "NiCal");

  // Storing writes the working polynomial of the shown layer and analyte.
  plot->SetPolySize(1);
  ASSERT_TRUE(plot->CoeffGrid().ApplyEdit(1, 1, "7"));
  ASSERT_TRUE(plot->UpdateData(true));
  EXPECT_EQ(doc->cal.layers[1].analytes[0].coefficients, std::vector<double>{7.0});
  EXPECT_EQ(view->changes, 3);
  // An unchanged polynomial is not written again.
  ASSERT_TRUE(plot->UpdateData(true));
  EXPECT_EQ(view->changes, 3);
}

TEST_F(LayerPlotTest, WithoutLayersOrCalibrationNothingIsPlotted) {
  struct Case {
    const char* what;
    bool hasCal;
  } cases[] = {{"no layers", true}, {"no calibration", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->hasCal = c.hasCal;
    QntLayerCal empty;
    empty.name = "Empty";
    LayerStdsPlotView* plot = Open(empty);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(plot->UpdateData(false));
    EXPECT_EQ(plot->LayerBox()->GetCount(), 0u);
    EXPECT_EQ(plot->AnalyteBox()->GetCount(), 0u);
    EXPECT_EQ(plot->StandardsList()->GetItemCount(), 0);
    EXPECT_TRUE(plot->Plot().x.empty());
    EXPECT_EQ(plot->GetCalcHandle(), 0u);
    EXPECT_FALSE(view->IsAnalysing());
    ASSERT_TRUE(plot->UpdateData(true));
    EXPECT_EQ(view->changes, 0);
  }
}

// The fit in energy averages a neighbour's responses over all its points
// that hold one, plotted or not; a neighbour without any refuses the fit.
TEST(LayerPlotEnergyFit, AveragesEveryPointWithAResponse) {
  auto point = [](int z, double e, double response, int use) {
    StndPt p;
    p.elementNumber = z;
    p.energy = e;
    p.value = response;
    p.use = use;
    return p;
  };
  // Ni 7.48 keV and Cr 5.41 keV around Fe at 6.40 keV; Ni's second point is
  // not plotted, Cr's second has no response yet.
  const std::vector<StndPt> all{point(28, 7.478, 2.0, 1), point(28, 7.478, 3.0, 0), point(24, 5.415, 1.0, 1),
                                point(24, 5.415, 0.0, 0)};
  struct Case {
    const char* what;
    bool plottedOnly;
    double ni;  // the Ni average the interpolation takes
  } cases[] = {{"plotted points only", true, 2.0}, {"every point with a response", false, 2.5}};
  for (const Case& c : cases) {
    const auto a0 = assay::ui::InterpolateResponse(all, 6.404, c.plottedOnly);
    ASSERT_TRUE(a0.has_value()) << c.what;
    EXPECT_NEAR(*a0, 1.0 + (6.404 - 5.415) * (c.ni - 1.0) / (7.478 - 5.415), 1e-12) << c.what;
  }
  std::vector<StndPt> noCr = all;
  noCr[2].value = 0.0;
  EXPECT_FALSE(assay::ui::InterpolateResponse(noCr, 6.404, false).has_value());
}

// The tree makes a type-8 command only for the plot it shows, for the plot's
// current analyte, over a set the request names.
TEST_F(LayerPlotTest, TypeEightCommandsOnlyForTheShownPlot) {
  LayerStdsPlotView* plot = Open(Stack());
  ASSERT_NE(plot, nullptr);
  struct Case {
    const char* what;
    int type;
    const char* item;
    const char* text;
    bool made;
  } cases[] = {
      {"own set", layersui::kRequestLayerStdsFacts, "Au", "0", true},
      {"all analytes", layersui::kRequestLayerStdsFacts, "Au", "1", true},
      {"the tree's own type 8", layersui::kRequestLayerStdsFacts, "Au", "2", false},
      {"another analyte", layersui::kRequestLayerStdsFacts, "Ag", "0", false},
      {"another type", assay::ui::kRequestStndFacts, "Au", "0", false},
  };
  for (const Case& c : cases) {
    material::ui::AnalysisQueueItem item;
    item.type = c.type;
    item.itemName = c.item;
    item.ownerName = c.text;
    std::unique_ptr<velrix::BaseThreadedCommand> command(layersui::FormClasses().standardsPlotThread(*view, item));
    EXPECT_EQ(command != nullptr, c.made) << c.what;
  }
  view->frame->SetForm(material::ui::GetNoMatlViewClass());
  material::ui::AnalysisQueueItem item;
  item.type = layersui::kRequestLayerStdsFacts;
  item.itemName = "Au";
  item.ownerName = "0";
  EXPECT_EQ(layersui::FormClasses().standardsPlotThread(*view, item), nullptr);
}

// --- the responses of a measured stack ------------------------------------------------

// Au (1 and 2.5 um) on bulk Ni, measured at 45/45 degrees with the tube of
// the solver's test stacks: each response is the instrument factor of its
// line, for the Ni under the Au too.
QntLayerCal AuOnNi(physcore::Handle source, const velrix::SourceStruct& tube) {
  constexpr double kAu = 19.32, kNi = 8.908;
  QntLayerCal cal;
  cal.name = "AuNi";
  cal.InsertLayer(0, layerstest::TubeLayer("Au", {"Au"}, material::CalcThickness, {100}, kAu, 1e-4, true, tube));
  cal.InsertLayer(1, layerstest::TubeLayer("Ni", {"Ni"}, material::CalcConcentrations, {100}, kNi, 0, false, tube));
  cal.layers[1].fixed = true;
  for (layers::LayerCal& l : cal.layers) {
    l.standardType = layers::MultiLayerStandards;
    velrix::OpticsStruct& optics = l.cal.GetTemplate(0).settings.spectrum.optics;
    optics.sampleIncident = optics.sampleTakeoff = 45.0;
  }
  cal.SyncLineSets();
  for (double au : {1e-4, 2.5e-4}) {
    layers::LayerStandardCal standard(cal);
    standard.name = "Au " + std::to_string(static_cast<int>(std::lround(au * 1e5))) + "0 nm";
    standard.layers[0].SetC(0, 100.0, 0.0);
    standard.layers[0].thickness = au;
    standard.layers[0].density = kAu;
    standard.layers[1].SetC(0, 100.0, 0.0);
    standard.layers[1].density = kNi;
    layerstest::Measure(source, {{{"Au"}, {100}, au * kAu}, {{"Ni"}, {100}, 0}}, 0.0, standard);
    cal.standards.push_back(standard);
  }
  return cal;
}

TEST_F(LayerPlotTest, ResponsesOfAuOnNiAreTheInstrumentFactors) {
  const velrix::SourceStruct tube = layerstest::Tube();
  const physcore::Handle source = layerstest::ModuleSource(tube);
  ASSERT_NE(source, 0u);
  const QntLayerCal cal = AuOnNi(source, tube);
  physcore::FreeSource(source);
  LayerStdsPlotView* plot = Open(cal);
  ASSERT_NE(plot, nullptr);
  ASSERT_NE(plot->GetCalcHandle(), 0u);
  ASSERT_TRUE(view->IsTypeAnalysing(layersui::kRequestLayerStdsFacts));
  // Leaving the plot while it computes ends the command with the view.
  view->frame->SetForm(material::ui::GetNoMatlViewClass());
  EXPECT_FALSE(view->IsAnalysing());
  plot = view->ShowPlot();
  Settle();
  ASSERT_TRUE(view->IsTypeAnalysing(layersui::kRequestLayerStdsFacts));
  // The Ni layer while the Au responses are computed: the command ends
  // first, and the Ni points get their own.
  Choose(plot->LayerBox(), 1);
  EXPECT_TRUE(!view->IsAnalysing() || view->GetCurrent().itemName == "Ni");
  ASSERT_TRUE(RunQueue());
  EXPECT_TRUE(view->messages.empty()) << view->messages.front();
  struct Case {
    int layer;
    const char* element;
  };
  for (const Case& c : {Case{1, "Ni"}, Case{0, "Au"}}) {
    SCOPED_TRACE(c.element);
    Choose(plot->LayerBox(), c.layer);
    ASSERT_TRUE(RunQueue());
    ASSERT_EQ(plot->GetAnalyte()->name, c.element);
    const double k = strata::testing::InstrumentFactor(c.element);
    for (const StndPt& p : plot->GetPoints(0)) EXPECT_NEAR(p.value, k, 0.01 * k) << p.name;
    ASSERT_EQ(plot->Plot().x.size(), 2u);
    EXPECT_NEAR(plot->Statistics().average, k, 0.01 * k);
    EXPECT_LT(plot->Statistics().deviation, 0.01 * k);
  }
  // A constant through both: stored when the view is left.
  plot->SetPolySize(1);
  ASSERT_TRUE(plot->OnFit());
  const double a0 = plot->Working().coeffs[0];
  EXPECT_NEAR(a0, plot->Statistics().average, 1e-6 * a0);
  plot->PlotNamesBox()->SetValue(true);
  plot->UpdatePlot();
  ASSERT_TRUE(plot->SaveGraphPng(wxString((plotstest::ArtifactsDir() / "layerplot_graph.png").string())));
  ASSERT_TRUE(SaveFrame("layerplot_view.png"));
  // The page: the graph, the statistics and the polynomial, under the
  // multi-layer headings.
  std::unique_ptr<wxPrintout> printout(plot->CreatePrintout());
  ASSERT_NE(printout, nullptr);
  EXPECT_EQ(printout->GetTitle(), "Multi-Layer Calibration");
  wxBitmap page(850, 1100);
  {
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    plot->PrintPage(dc, wxRect(0, 0, 850, 1100));
  }
  ASSERT_TRUE(page.SaveFile(wxString((plotstest::ArtifactsDir() / "layerplot_page.png").string()), wxBITMAP_TYPE_PNG));
  const std::string text = plot->ExportText();
  EXPECT_NE(text.find("Calibration Polynomial\na0\t"), std::string::npos) << text;
  // The tree stores the form before it leaves it.
  ASSERT_TRUE(plot->UpdateData(true));
  view->frame->SetForm(material::ui::GetNoMatlViewClass());
  EXPECT_EQ(doc->cal.layers[0].analytes[0].coefficients, std::vector<double>{a0});
  EXPECT_EQ(view->changes, 1);
}

}  // namespace layerplottest
