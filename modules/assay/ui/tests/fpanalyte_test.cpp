// The FP analyte calibration view: what it plots, averages, interpolates
// and fits, as tables; then the view in a calibration frame on three
// stainless-steel standards measured by the suite's physics, its standard
// factors computed through the tree's queue.
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/print.h>

#include <cmath>

#include "plots_support.h"

using assay::ui::CalAnalyteFPPane;
using assay::ui::CalAnalyteFPView;
using material::StndPt;
using namespace plotstest;

namespace plotstest {
// The test document and tree, defined once for the test program.
wxIMPLEMENT_DYNAMIC_CLASS(PlotsDoc, MyDoc);
wxIMPLEMENT_DYNAMIC_CLASS(PlotsTreeView, material::ui::BaseMatlTreeView);
}  // namespace plotstest

namespace {

StndPt Point(double C, double I, double response, double thickness = 1e-4, int z = 26, double energy = 6.4) {
  StndPt p;
  p.name = "S";
  p.C = C;
  p.I = I;
  p.value = response;
  p.thickness = thickness;
  p.elementNumber = z;
  p.energy = energy;
  return p;
}

TEST(FPPlotFilter, WhichPointsArePlotted) {
  struct Case {
    const char* what;
    StndPt point;
    int yAxis;
    bool plotted;
    bool wantsResponses;
  };
  const Case cases[] = {
      {"response plotted", Point(10, 100, 2.5), assay::ui::FPYResponse, true, false},
      {"zero concentration", Point(0, 100, 2.5), assay::ui::FPYResponse, false, false},
      {"negative intensity", Point(10, -5, 2.5), assay::ui::FPYIOverC, false, false},
      {"zero intensity for I/C", Point(10, 0, 2.5), assay::ui::FPYIOverC, false, false},
      {"zero response asks for the factors", Point(10, 100, 0.0), assay::ui::FPYResponse, false, true},
      {"zero response is no matter for I/C", Point(10, 100, 0.0), assay::ui::FPYIOverC, true, false},
      {"I/t without thickness", Point(10, 100, 2.5, 0.0), assay::ui::FPYIOverThickness, false, false},
      {"I/t with thickness", Point(10, 100, 2.5, 1e-4), assay::ui::FPYIOverThickness, true, false},
  };
  for (const Case& c : cases) {
    std::vector<StndPt> points{c.point};
    const assay::ui::FPPlotData plot = assay::ui::BuildFPPlot(points, assay::ui::FPXIntensity, c.yAxis, 1.0, {});
    EXPECT_EQ(plot.x.size(), c.plotted ? 1u : 0u) << c.what;
    EXPECT_EQ(points[0].use, c.plotted ? 1 : 0) << c.what;
    EXPECT_EQ(plot.wantsResponses, c.wantsResponses) << c.what;
  }
  // A refused standard (unchecked, failed factor) is not plotted either.
  std::vector<StndPt> points{Point(10, 100, 2.5)};
  EXPECT_TRUE(assay::ui::BuildFPPlot(points, 0, 0, 1.0, [](const StndPt&) { return false; }).x.empty());
}

TEST(FPPlotFilter, AxesAndValues) {
  std::vector<StndPt> points{Point(20, 400, 3.0, 2e-4, 26, 6.4)};
  struct Case {
    int x, y;
    double ex, ey;
  };
  // Thicknesses shown in µm: 1e4 per cm.
  const Case cases[] = {{0, 0, 400, 3.0}, {1, 1, 2.0, 20.0}, {2, 2, 20, 400 / 2.0}, {3, 0, 6.4, 3.0}};
  for (const Case& c : cases) {
    const auto plot = assay::ui::BuildFPPlot(points, c.x, c.y, 1e4, {});
    ASSERT_EQ(plot.x.size(), 1u);
    EXPECT_DOUBLE_EQ(plot.x[0], c.ex) << c.x;
    EXPECT_DOUBLE_EQ(plot.y[0], c.ey) << c.y;
  }
}

TEST(FPPlotFilter, AllResponsesZeroGiveTheDefaultAxes) {
  std::vector<StndPt> points{Point(10, 100, 0.0), Point(20, 200, 0.0)};
  const auto plot = assay::ui::BuildFPPlot(points, 0, 0, 1.0, {});
  EXPECT_TRUE(plot.x.empty());
  EXPECT_TRUE(plot.wantsResponses);
  const auto [x, y] = assay::ui::FPAxisRanges(plot.largestX, plot.largestY);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 1.1);
  const auto stats = assay::ui::ComputeFPStatistics(points);
  EXPECT_EQ(stats.n, 0u);
  EXPECT_EQ(stats.average, 0.0);
  EXPECT_EQ(stats.deviation, 0.0);
  const auto [x2, y2] = assay::ui::FPAxisRanges(500.0, 2.0);
  EXPECT_DOUBLE_EQ(x2, 550.0);
  EXPECT_DOUBLE_EQ(y2, 2.2);
}

TEST(FPStatistics, PopulationDeviationOverPlottedResponses) {
  std::vector<StndPt> points;
  for (double r : {1.0, 2.0, 3.0, 4.0, 9.0, 0.0}) points.push_back(Point(10, 100, r));
  for (StndPt& p : points) p.use = 1;
  points[4].use = 0;  // not plotted: left out
  const auto stats = assay::ui::ComputeFPStatistics(points);
  EXPECT_EQ(stats.n, 4u);  // the zero response is left out too
  EXPECT_DOUBLE_EQ(stats.average, 2.5);
  EXPECT_DOUBLE_EQ(stats.deviation, std::sqrt(1.25));  // ÷ n, not n − 1
}

TEST(FPInterpolation, InEnergyFromTheNeighbours) {
  // Cr, Fe, Ni of one template, in decreasing atomic number, two standards
  // each; the responses average per element.
  std::vector<StndPt> all;
  auto add = [&all](int z, double e, double r1, double r2) {
    for (double r : {r1, r2}) {
      StndPt p = Point(10, 100, r, 1e-4, z, e);
      p.use = 1;
      all.push_back(p);
    }
  };
  add(28, 7.478, 1.9, 2.1);
  add(26, 6.404, 1.4, 1.6);
  add(24, 5.415, 0.9, 1.1);
  struct Case {
    const char* what;
    double energy, expected;
  };
  const Case cases[] = {
      {"between Cr and Ni", 6.404, 1.0 + (6.404 - 5.415) * (2.0 - 1.0) / (7.478 - 5.415)},
      {"below every energy: from Fe and Ni", 5.415, 1.5 + (5.415 - 6.404) * (2.0 - 1.5) / (7.478 - 6.404)},
      {"above every energy: from Fe and Cr", 7.478, 1.0 + (7.478 - 5.415) * (1.5 - 1.0) / (6.404 - 5.415)},
  };
  for (const Case& c : cases) {
    const auto a0 = assay::ui::InterpolateResponse(all, c.energy);
    ASSERT_TRUE(a0.has_value()) << c.what;
    EXPECT_NEAR(*a0, c.expected, 1e-12) << c.what;
  }
  // A neighbour without a plotted point refuses the fit (no division by 0).
  for (StndPt& p : all)
    if (p.elementNumber == 24) p.use = 0;
  EXPECT_FALSE(assay::ui::InterpolateResponse(all, 6.404).has_value());
  // One analyte alone has no neighbours.
  std::vector<StndPt> one(all.begin(), all.begin() + 2);
  EXPECT_FALSE(assay::ui::InterpolateResponse(one, 6.404).has_value());
}

TEST(FPPolynomial, SizeIsClampedAndFitNeedsEnoughPoints) {
  const std::pair<int, int> sizes[] = {{-3, 0}, {0, 0}, {4, 4}, {10, 10}, {11, 10}, {1000000, 10}};
  for (const auto& [in, out] : sizes) EXPECT_EQ(assay::ui::ClampPolySize(in), out) << in;
  const std::vector<double> x{1, 2, 3}, y{3, 5, 7};
  const auto line = assay::ui::FitResponsePolynomial(x, y, 2);
  ASSERT_TRUE(line.has_value());
  EXPECT_NEAR((*line)[0], 1.0, 1e-9);
  EXPECT_NEAR((*line)[1], 2.0, 1e-9);
  EXPECT_FALSE(assay::ui::FitResponsePolynomial(x, y, 4).has_value());  // fewer points than coefficients
  EXPECT_FALSE(assay::ui::FitResponsePolynomial({2, 2, 2}, {1, 2, 3}, 2).has_value());  // singular
}

// --- the view in its frame ----------------------------------------------------------------

class FPAnalyteViewTest : public PlotsFixture {
protected:
  static void SetUpTestSuite() { steel_ = new SteelCalibration(MakeSteelCalibration()); }
  static void TearDownTestSuite() {
    delete steel_;
    steel_ = nullptr;
  }
  void SetUp() override {
    PlotsFixture::SetUp();
    if (steel_->cal.GetNStandards() != 3) GTEST_SKIP() << steel_->why;
    Show(steel_->cal);
  }
  // Selects the analyte's item in the Reduction folder; the view.
  CalAnalyteFPView* Open(const char* analyte) {
    const wxTreeItemId reduction = view->Item(kReductionItem);
    for (int i = 0;; ++i) {
      const wxTreeItemId item = Child(reduction, i);
      if (!item.IsOk()) break;
      if (Tree().GetItemText(item) == analyte) Select(item);
    }
    auto* pane = FormAs<CalAnalyteFPPane>();
    return pane ? pane->GetForm() : nullptr;
  }
  static SteelCalibration* steel_;
};

SteelCalibration* FPAnalyteViewTest::steel_ = nullptr;

TEST_F(FPAnalyteViewTest, StandardFactorsArePlottedAveragedAndFitted) {
  CalAnalyteFPView* fp = Open("Cr");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->GetTitle(), "FP Analyte for Cr");
  ASSERT_NE(fp->GetCalcHandle(), 0u);
  // The list shows the last standard first, all checked.
  ASSERT_EQ(fp->StandardsList()->GetItemCount(), 3);
  EXPECT_EQ(fp->StandardsList()->GetItemText(0), "SS2205");
  // The responses are requested once the view is current and computed in
  // the background.
  ASSERT_TRUE(view->IsTypeAnalysing(assay::ui::kRequestStndFacts));
  ASSERT_TRUE(RunQueue());
  EXPECT_TRUE(view->messages.empty()) << view->messages.front();
  for (const StndPt& p : fp->GetPoints(0)) EXPECT_GT(p.value, 0.0) << p.name;
  ASSERT_EQ(fp->Plot().x.size(), 3u);
  const auto& stats = fp->Statistics();
  EXPECT_EQ(stats.n, 3u);
  // The standards measured by the same physics share one instrument
  // response within their counting errors.
  EXPECT_LT(stats.deviation, 0.05 * stats.average);
  EXPECT_EQ(fp->AverageText()->GetLabel(), wxString::Format("%0.6lg", stats.average));
  EXPECT_EQ(fp->DeviationText()->GetLabel(), wxString::Format("%0.6lg", stats.deviation));
  // The form says that the results do not take this average, and what they
  // take instead.
  const auto rule = [fp] {
    wxString text = fp->ResponseRuleText()->GetLabel();
    text.Replace("\n", " ");  // wrapped at the graph's width
    return text;
  };
  EXPECT_NE(rule().Find("the Cr response of the standard whose intensity is nearest"), wxNOT_FOUND) << rule();
  const auto [xMax, yMax] = fp->AxisMax();
  EXPECT_NEAR(yMax, 1.1 * *std::max_element(fp->Plot().y.begin(), fp->Plot().y.end()), 1e-9);
  EXPECT_NEAR(xMax, 1.1 * *std::max_element(fp->Plot().x.begin(), fp->Plot().x.end()), 1e-9);

  // A straight line through the three responses, stored when the view is
  // left.
  fp->PolySizeBox()->SetValue("2");
  ASSERT_EQ(fp->Working().coeffs.size(), 2u);
  EXPECT_TRUE(fp->FitButton()->IsEnabled());
  ASSERT_TRUE(fp->OnFit());
  const std::vector<double> coeffs = fp->Working().coeffs;
  EXPECT_NEAR(kolmmath::poly(fp->Plot().x[0], 1, coeffs.data()), fp->Plot().y[0], 0.05 * stats.average);
  EXPECT_EQ(fp->CoeffGrid().CellText(1, 0), "a0");
  EXPECT_EQ(fp->CoeffGrid().CellText(2, 1), material::ui::FormatNumber(coeffs[1]));
  fp->UpdatePlot();
  EXPECT_NE(rule().Find("from the calibration polynomial"), wxNOT_FOUND) << rule();
  ASSERT_TRUE(SaveFrame("fpanalyte_view.png"));
  ASSERT_TRUE(fp->SaveGraphPng(wxString((ArtifactsDir() / "fpanalyte_graph.png").string())));

  // The page: graph, statistics and polynomial.
  std::unique_ptr<wxPrintout> printout(fp->CreatePrintout());
  ASSERT_NE(printout, nullptr);
  wxBitmap page(850, 1100);
  {
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    fp->PrintPage(dc, wxRect(0, 0, 850, 1100));
  }
  ASSERT_TRUE(page.SaveFile(wxString((ArtifactsDir() / "fpanalyte_page.png").string()), wxBITMAP_TYPE_PNG));

  const int changesBefore = view->changes;
  Select(view->GetRootItem());
  const auto* red = dynamic_cast<const material::FPReduction*>(doc->cal.GetReduction());
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->GetAnalyte(static_cast<unsigned>(doc->cal.GetAnalyteNum("Cr"))).coeffs, coeffs);
  EXPECT_EQ(view->changes, changesBefore + 1);
}

TEST_F(FPAnalyteViewTest, UncheckedStandardsLeaveThePlotStatisticsFitAndCopy) {
  CalAnalyteFPView* fp = Open("Fe");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(RunQueue());
  ASSERT_EQ(fp->Plot().x.size(), 3u);
  // SS2205 stands first in the list.
  fp->StandardsList()->CheckItem(0, false);
  Settle();
  ASSERT_EQ(fp->Plot().x.size(), 2u);
  for (int k : fp->Plot().index) EXPECT_NE(fp->GetPoints(0)[static_cast<size_t>(k)].name, "SS2205");
  EXPECT_EQ(fp->Statistics().n, 2u);
  const std::string text = fp->ExportText();
  EXPECT_EQ(text.find("SS2205"), std::string::npos) << text;
  EXPECT_NE(text.find("SS304\t"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("FP Analyte for Fe\n\nInstrument Response\nAverage\t", 0), 0u) << text;
  EXPECT_NE(text.find("Calibration Polynomial\nNone Defined\n"), std::string::npos) << text;
  // Fitted peak areas per second: keV·counts/s.
  EXPECT_NE(text.find("Standard\tIntensity (keV\xC2\xB7" "cps)\tCorrected Response\n"), std::string::npos) << text;
  // Three coefficients need three points: with two checked the fit is
  // refused and the coefficients stay.
  fp->SetPolySize(3);
  EXPECT_FALSE(fp->OnFit());
  EXPECT_EQ(fp->Working().coeffs, std::vector<double>(3, 0.0));
  fp->CheckAll(true);
  EXPECT_EQ(fp->Plot().x.size(), 3u);
  EXPECT_TRUE(fp->OnFit());
  // With energy on the x axis no statistics are shown or copied.
  fp->XAxisBox()->SetSelection(assay::ui::FPXEnergy);
  fp->UpdatePlot();
  EXPECT_TRUE(fp->AverageText()->GetLabel().empty());
  EXPECT_NE(fp->ExportText().find("Instrument Response\nNone Defined\n"), std::string::npos);
}

TEST_F(FPAnalyteViewTest, AllAnalytesInterpolateInEnergy) {
  CalAnalyteFPView* fp = Open("Fe");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(RunQueue());
  ASSERT_EQ(fp->GetPoints(1).size(), 9u);
  // Decreasing atomic number: Ni, Fe, Cr.
  EXPECT_EQ(fp->GetPoints(1).front().elementNumber, 28);
  EXPECT_EQ(fp->GetPoints(1).back().elementNumber, 24);
  fp->PlotAllBox()->SetValue(true);
  fp->UpdatePlot();
  fp->EnableButtons();
  EXPECT_TRUE(fp->FitButton()->IsEnabled());
  Settle();
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(fp->Plot().x.size(), 9u);
  ASSERT_TRUE(fp->OnFit());
  ASSERT_EQ(fp->Working().coeffs.size(), 1u);
  EXPECT_EQ(fp->PolySizeBox()->GetValue(), "1");
  const auto expected = assay::ui::InterpolateResponse(fp->GetPoints(1), fp->GetAnalyte()->peakEnergy);
  ASSERT_TRUE(expected.has_value());
  EXPECT_DOUBLE_EQ(fp->Working().coeffs[0], *expected);
  EXPECT_TRUE(std::isfinite(fp->Working().coeffs[0]));
  // Unchecking every standard leaves the neighbours without points: the
  // interpolation is refused and a0 stays.
  fp->CheckAll(false);
  EXPECT_FALSE(fp->OnFit());
  EXPECT_DOUBLE_EQ(fp->Working().coeffs[0], *expected);
}

TEST_F(FPAnalyteViewTest, ReloadAndSecondaryEnhancementStopTheRunningCommand) {
  CalAnalyteFPView* fp = Open("Ni");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(view->IsTypeAnalysing(assay::ui::kRequestStndFacts));
  // Another analyte while the factors of the first are computed: the form
  // reloads only once the command has ended.
  fp = Open("Cr");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->GetTitle(), "FP Analyte for Cr");
  ASSERT_TRUE(RunQueue());
  for (const StndPt& p : fp->GetPoints(0)) EXPECT_GT(p.value, 0.0);
  const double before = fp->GetPoints(0)[0].value;
  // Secondary enhancement off: every response goes and comes back smaller.
  ASSERT_TRUE(fp->SecondaryBox()->GetValue());
  fp->SecondaryBox()->SetValue(false);
  fp->OnSecondaryEnhancement();
  EXPECT_EQ(fp->GetPoints(0)[0].value, 0.0);
  EXPECT_TRUE(fp->Plot().x.empty());
  Settle();
  ASSERT_TRUE(view->IsTypeAnalysing(assay::ui::kRequestStndFacts));
  // A reload while it runs (the tree refreshes the form) waits for it.
  ASSERT_TRUE(fp->UpdateData(false));
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_TRUE(fp->SecondaryBox()->GetValue());
  // The reload takes the calibration's choice again; off once more, and
  // computed to the end: chromium, excited by iron and nickel too, needs a
  // larger instrument response without the secondary excitation.
  fp->SecondaryBox()->SetValue(false);
  fp->OnSecondaryEnhancement();
  Settle();
  ASSERT_TRUE(RunQueue());
  EXPECT_TRUE(view->messages.empty());
  ASSERT_GT(fp->GetPoints(0)[0].value, 0.0);
  EXPECT_GT(fp->GetPoints(0)[0].value, before);
}

TEST_F(FPAnalyteViewTest, NoTemplateMeansNoHandlesAndNoRequests) {
  doc->cal.GetTemplate(0).settings.name = "Elsewhere";
  CalAnalyteFPView* fp = Open("Fe");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->GetCalcHandle(), 0u);
  Settle();
  // The command could compute nothing: nothing is queued, nothing plotted.
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_TRUE(fp->Plot().x.empty());
  const auto [x, y] = fp->AxisMax();
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 1.1);
  EXPECT_EQ(fp->AverageText()->GetLabel(), "0");
  // Size 0: grid and Fit disabled, the size box refuses what is out of range.
  EXPECT_FALSE(fp->FitButton()->IsEnabled());
  fp->PolySizeBox()->SetValue("-4");
  EXPECT_TRUE(fp->Working().coeffs.empty());
  fp->PolySizeBox()->SetValue("99");
  EXPECT_EQ(fp->Working().coeffs.size(), 10u);
}

// Typing into the coefficient grid: a digit starts the edit with it, Esc
// keeps the value, Enter takes the number.
TEST_F(FPAnalyteViewTest, CoefficientGridEdits) {
  CalAnalyteFPView* fp = Open("Fe");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(RunQueue());
  fp->SetPolySize(2);
  material::ui::FormGrid& grid = fp->CoeffGrid();
  EXPECT_TRUE(grid.GetWindow()->IsEnabled());
  ASSERT_TRUE(grid.ApplyEdit(1, 1, "2.5e-3"));
  EXPECT_DOUBLE_EQ(fp->Working().coeffs[0], 2.5e-3);
  EXPECT_EQ(grid.CellText(1, 1), "0.0025");
  ASSERT_TRUE(grid.ApplyEdit(2, 1, "7abc"));
  EXPECT_DOUBLE_EQ(fp->Working().coeffs[1], 7.0);
  EXPECT_EQ(grid.CellText(0, 1), "Coefficient");
}

// A standard whose factor the physics cannot give keeps no response: it is
// named, not plotted, and not asked for again.
class FailingEngine : public assay::FPEngine {
public:
  bool CalcStndFacts(const std::atomic<bool>& run, const physcore::FPCalcStruct& record, unsigned analyte,
                     double& factor, double& error, physcore::ResultStruct& result) override {
    if (++calls == 2) {
      factor = error = 12345.0;  // what a failed call may leave behind
      return false;
    }
    return FPEngine::CalcStndFacts(run, record, analyte, factor, error, result);
  }
  int calls = 0;
};

TEST_F(FPAnalyteViewTest, FailedFactorsAreNotPlotted) {
  FailingEngine engine;
  view->engine = &engine;
  CalAnalyteFPView* fp = Open("Fe");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(RunQueue());
  // The point handed second is the second standard's.
  const std::string failed = fp->GetPoints(0)[1].name;
  ASSERT_EQ(fp->FailedFactors().size(), 1u);
  EXPECT_EQ(fp->FailedFactors().begin()->first, failed);
  EXPECT_EQ(fp->GetPoints(0)[1].value, 0.0);
  ASSERT_EQ(fp->Plot().x.size(), 2u);
  EXPECT_EQ(fp->Statistics().n, 2u);
  EXPECT_NE(fp->FailureText()->GetLabel().find(wxString::FromUTF8(failed)), wxString::npos);
  // The box says which standard failed.
  ASSERT_EQ(view->messages.size(), 1u);
  EXPECT_EQ(view->messages[0].rfind("Analysis Failed\n\n", 0), 0u) << view->messages[0];
  EXPECT_NE(view->messages[0].find(failed + " (Fe): "), std::string::npos) << view->messages[0];
  // No new request for the failed standard.
  fp->UpdatePlot();
  Settle();
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_EQ(engine.calls, 3);
  view->engine = nullptr;
}

}  // namespace
