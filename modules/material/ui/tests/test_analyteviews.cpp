// The alpha and thickness-polynomial analyte views opened from a
// calibration's tree, with standards measured by the FP forward model: the
// views compute their points, fit their coefficients, plot, export and
// print.
#include <wx/dcmemory.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "caltreetest.h"
#include "material/fpbridge.h"
#include "physcore/physcore.h"
#include "velrix/context.h"

using namespace material;
using namespace material::ui;
using caltreetest::Settle;

namespace {

std::string ElamPath() {
  return (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").string();
}

std::filesystem::path ArtifactsDir() {
#ifdef VELRIX_TEST_ARTIFACTS_DIR
  const std::filesystem::path path = VELRIX_TEST_ARTIFACTS_DIR;
#else
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "velrix-artifacts";
#endif
  std::filesystem::create_directories(path);
  return path;
}

// Intensities (counts per second) of compositions by the forward model of
// a 30 kV tube (Kramers continuum), at 45 degrees in and out.
class ForwardModel {
public:
  ForwardModel() {
    velrix::SourceStruct tube;
    tube.voltage = 30.0;
    tube.lines.clear();
    tube.continuum.clear();
    for (double e = 1.0; e < 30.0; e += 0.25) tube.continuum.push_back({e, (30.0 - e) / e});
    source_ = InitSource(tube, &error);
  }
  ~ForwardModel() {
    if (calc_) physcore::FreeCalculation(calc_);
    if (source_) physcore::FreeSource(source_);
  }
  std::vector<double> Measure(const BaseMaterialCal& cal, const std::vector<double>& C, double massThickness) {
    if (!calc_) calc_ = InitCalc(source_, "EDS", cal, 45.0, 45.0, &error);
    std::vector<double> I;
    if (!calc_) return I;
    auto calc = physcore::GetCalculation(calc_);
    std::atomic<bool> run{true};
    for (unsigned i = 0; i < C.size(); ++i) {
      physcore::Intensity out;
      if (!calc->ComputeIntensity(run, i, C.data(), massThickness, true, nullptr, out)) return {};
      I.push_back(5.0e3 * out.Total());
    }
    return I;
  }
  std::string error;

private:
  physcore::Handle source_ = 0;
  physcore::Handle calc_ = 0;
};

using calfixtures::CalAnalyte;

class AnalyteViewsTest : public caltreetest::CalTreeFixture {
protected:
  void TearDown() override {
    caltreetest::CalTreeFixture::TearDown();
    velrix::SetElementDatabasePath("");
    formtest::LoadElements();
  }
  // Fe-Ni binaries from 10 to 90 wt% Fe (Lachance and Traill), or Ni films
  // of 0.1 to 1 µm (thickness polynomial).
  void FillCalibration(calfixtures::TestCal& cal) override {
    velrix::SetElementDatabasePath(ElamPath());
    ASSERT_TRUE(velrix::EnsureUserElementDatabase());
    ForwardModel model;
    if (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()).find("TPoly") == std::string::npos) {
      cal.Add(CalAnalyte("Fe", 6.404, 0.3));
      cal.Add(CalAnalyte("Ni", 7.478, 0.3));
      cal.SetReduction(LachanceTraill);
      for (double fe : {10.0, 30.0, 50.0, 70.0, 90.0}) {
        const std::vector<double> C{fe, 100.0 - fe};
        const std::vector<double> I = model.Measure(cal, C, 0.0);
        ASSERT_EQ(I.size(), 2u) << model.error;
        const unsigned k = static_cast<unsigned>(cal.AddStandard());
        cal.GetBaseCalStandard(k).name = "FeNi " + std::to_string(static_cast<int>(fe));
        for (unsigned i = 0; i < 2; ++i) {
          cal.GetBaseCalStandard(k).SetC(i, C[i], 0.0);
          cal.GetBaseCalStandard(k).SetI(i, I[i], 0.0);
        }
      }
      return;
    }
    cal.Add(CalAnalyte("Ni", 7.478, 0.3));
    cal.SetReduction(ThicknessPolynomial);
    cal.thicknessAnalyte = "Ni";
    cal.thicknessUnits = ThicknessMicrometres;
    for (double um : {0.1, 0.3, 0.5, 0.7, 1.0}) {
      const unsigned k = static_cast<unsigned>(cal.AddStandard());
      BaseStandardCal& s = cal.GetBaseCalStandard(k);
      s.name = "Ni " + std::to_string(um).substr(0, 3) + " um";
      s.SetC(0, 100.0, 0.0);
      s.thickness = um * 1e-4;
      s.density = 8.9;
      s.thicknessError = 0.01 * s.thickness;
      const std::vector<double> I = model.Measure(cal, {100.0}, s.density * s.thickness);
      ASSERT_EQ(I.size(), 1u) << model.error;
      s.SetI(0, I[0], 0.0);
    }
    // Thicknesses shown in µm of nickel.
    cal.ownStandard.density = 8.9;
  }
  AlphaAnalyte& Stored(unsigned i) { return dynamic_cast<AlphaReduction&>(*doc->cal.GetReduction()).GetAnalyte(i); }
};

TEST_F(AnalyteViewsTest, TheAlphaViewComputesFitsAndPlotsFiveStandards) {
  Select(Child(view->GetAnalytesItem(), 0));
  ASSERT_NE(FormAs<CalAnalyteAlphaPane>(), nullptr);
  CalAnalyteAlphaView* form = FormAs<CalAnalyteAlphaPane>()->GetForm();
  EXPECT_EQ(form->GetTitle(), "Alpha Analyte for Fe");
  EXPECT_EQ(form->GetNumRowsBeta(), 2);
  EXPECT_FALSE(form->ClearBetaButton()->IsEnabled());
  EXPECT_EQ(form->StandardsList()->GetItemCount(), 5);
  // Every coefficient has a value: nothing to fit.
  EXPECT_FALSE(form->FitButton()->IsEnabled());

  // "Check Calibration" needs the points' values: one request computes them
  // (it may have ended already while the window settled).
  if (view->IsTypeAnalysing(kRequestAlphaStndPts)) {
    ASSERT_TRUE(PollUntilHandled());
  }
  Settle();
  EXPECT_TRUE(view->messages.empty()) << view->messages.front();
  EXPECT_EQ(form->PlotX().size(), 5u);

  // Fit b, c and alpha(Ni) with a and alpha(Fe) held at 0.
  form->CoeffBox(0)->SetValue("0");
  form->CoeffBox(1)->SetValue("");
  form->CoeffBox(2)->SetValue("");
  ASSERT_TRUE(form->CoeffGrid().ApplyEdit(1, 1, "0"));
  ASSERT_TRUE(form->CoeffGrid().ApplyEdit(1, 2, " "));
  EXPECT_TRUE(form->FitButton()->IsEnabled());
  if (view->IsAnalysing()) {
    ASSERT_TRUE(PollUntilHandled());
  }
  // Plot type 1 (C vs. I) needs no values; the fit uses the plotted points.
  form->PlotTypeBox()->SetSelection(1);
  form->UpdateDisplay();
  ASSERT_EQ(form->PlotX().size(), 5u);
  form->OnFit();
  ASSERT_TRUE(view->IsTypeAnalysing(kRequestAlphaFit));
  ASSERT_TRUE(PollUntilHandled());
  Settle();
  EXPECT_TRUE(view->messages.empty()) << view->messages.front();
  const AlphaAnalyte& fitted = form->Working();
  // Nickel absorbs Fe K alpha a little more than iron does, and its K alpha
  // excites iron: alpha(Ni) is small, and with c free to share the
  // curvature the least-squares fit makes it slightly negative.
  EXPECT_LT(std::fabs(fitted.alphas[1]), 0.02);
  EXPECT_NE(fitted.alphas[1], 0.0);
  EXPECT_GT(fitted.instr[1], 0.0);
  EXPECT_EQ(form->CellText(1, 2), FormatNumber(fitted.alphas[1]));
  EXPECT_FALSE(form->FitButton()->IsEnabled());
  // The model gives back each standard's iron.
  for (unsigned k = 0; k < 5; ++k) {
    const BaseStandardCal& s = doc->cal.GetBaseCalStandard(k);
    const double C[] = {s.GetC(0), s.GetC(1)};
    EXPECT_NEAR(fitted.ComputeModel(LachanceTraill, 0, s.GetI(0), C, true), s.GetC(0), 0.5) << k;
  }

  // Plot type 2 plots C against C/I.
  form->PlotTypeBox()->SetSelection(2);
  form->UpdateDisplay();
  ASSERT_EQ(form->PlotX().size(), 5u);
  const BaseStandardCal& s0 = doc->cal.GetBaseCalStandard(0);
  EXPECT_DOUBLE_EQ(form->PlotX()[0], s0.GetC(0));
  EXPECT_DOUBLE_EQ(form->PlotY()[0], s0.GetC(0) / s0.GetI(0));
  // Unchecking a standard takes its point away and rescales the axes.
  form->StandardsList()->CheckItem(4, false);
  Settle();
  EXPECT_EQ(form->PlotX().size(), 4u);
  EXPECT_DOUBLE_EQ(form->GetXAxisMax(), 1.1 * doc->cal.GetBaseCalStandard(3).GetC(0));
  // The text lists the plotted standards under the plot's titles.
  const std::string text = form->ExportText();
  EXPECT_EQ(text.rfind("Coefficients for Method of Lachance and Traill\nAlpha Analyte for Fe\n\nInstrument Coefficients\n", 0), 0u);
  EXPECT_NE(text.find("Fe\tNi\n"), std::string::npos);
  EXPECT_NE(text.find("Standard\tConcentration (wt%)\tC/I\nFeNi 10\t10\t"), std::string::npos);
  EXPECT_EQ(text.find("FeNi 90"), std::string::npos);

  form->PlotTypeBox()->SetSelection(0);
  form->StandardsList()->CheckItem(4, true);
  form->PlotNamesBox()->SetValue(true);
  form->UpdateDisplay();
  if (view->IsAnalysing()) {
    ASSERT_TRUE(PollUntilHandled());
  }
  Settle();
  form->GetParent()->GetParent()->Refresh();
  form->GetParent()->GetParent()->Update();
  Settle();
  EXPECT_TRUE(form->SaveGraphPng((ArtifactsDir() / "alpha_analyte_plot.png").string()));
  // A pause with the window live, to look at it from outside the test.
  if (const char* pause = std::getenv("VELRIX_TEST_PAUSE_MS"))
    for (int ms = 0; ms < std::atoi(pause); ms += 10) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }

  // A text that is no number is refused; leaving stores the coefficients.
  form->CoeffBox(1)->ChangeValue("abc");
  EXPECT_FALSE(Leave());
  EXPECT_EQ(refusals.size(), 1u);
  form->CoeffBox(1)->ChangeValue(FormatNumber(fitted.instr[1]));
  EXPECT_FALSE(form->CoeffGrid().ApplyEdit(1, 1, "x"));
  const AlphaAnalyte expected = fitted;
  EXPECT_TRUE(Leave());
  EXPECT_EQ(Stored(0).alphas, expected.alphas);
  // The fitted values keep their precision through the boxes.
  EXPECT_EQ(Stored(0).instr, expected.instr);
  EXPECT_TRUE(doc->IsModified());

  // Printing draws a page without a printer.
  wxBitmap page(850, 1100);
  wxMemoryDC dc(page);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  Select(Child(view->GetAnalytesItem(), 0));
  // The reloaded form computes its points again before it is printed.
  if (view->IsAnalysing()) {
    ASSERT_TRUE(PollUntilHandled());
  }
  Settle();
  FormAs<CalAnalyteAlphaPane>()->GetForm()->PrintPage(dc, wxRect(0, 0, 850, 1100), wxSize(100, 100));
  dc.SelectObject(wxNullBitmap);
  EXPECT_TRUE(page.ConvertToImage().SaveFile((ArtifactsDir() / "alpha_analyte_page.png").string(), wxBITMAP_TYPE_PNG));
}

TEST_F(AnalyteViewsTest, AnotherModelShowsItsBetaCells) {
  const struct {
    ReductionTypes type;
    int rows;
    bool clearBeta;
  } cases[] = {{ClaisseQuintin, 4, true}, {RasberryHeinrich, 3, true}, {LachanceTraill, 2, false}};
  for (const auto& c : cases) {
    Select(view->GetRootItem());
    doc->cal.SetReduction(c.type);
    view->frame->GetForm()->UpdateData(false);
    Select(Child(view->GetAnalytesItem(), 1));
    CalAnalyteAlphaView* form = FormAs<CalAnalyteAlphaPane>()->GetForm();
    EXPECT_EQ(form->GetNumRowsBeta(), c.rows) << c.type;
    EXPECT_EQ(form->ClearBetaButton()->IsEnabled(), c.clearBeta) << c.type;
    if (c.type == ClaisseQuintin) {
      EXPECT_EQ(form->CellText(2, 0), "beta (Fe)");
      EXPECT_FALSE(form->CoeffGrid().ApplyEdit(3, 1, "1"));  // beta(Ni, Fe) is not in the model
      EXPECT_TRUE(form->CoeffGrid().ApplyEdit(3, 2, "0.25"));
      EXPECT_DOUBLE_EQ(form->Working().betas.At(1, 1), 0.25);
    }
    if (c.type == RasberryHeinrich) {
      EXPECT_EQ(form->CellText(2, 0), "beta");
    }
    form->OnZeroalpha();
    EXPECT_EQ(form->CellText(1, 1), "0");
    form->OnClearalpha();
    EXPECT_EQ(form->CellText(1, 1), "");
    EXPECT_TRUE(form->FitButton()->IsEnabled());
    while (view->IsAnalysing()) ASSERT_TRUE(PollUntilHandled());
  }
}

TEST_F(AnalyteViewsTest, TheTPolyViewFitsNiFilmThicknesses) {
  Select(Child(view->GetAnalytesItem(), 0));
  ASSERT_NE(FormAs<CalAnalyteTPolyPane>(), nullptr);
  CalAnalyteTPolyView* form = FormAs<CalAnalyteTPolyPane>()->GetForm();
  EXPECT_EQ(form->GetTitle(), "Thickness Polynomial Analyte for Ni");
  EXPECT_FALSE(form->ErrorBox(0)->IsEnabled());
  ASSERT_EQ(form->StandardsList()->GetItemCount(), 5);
  EXPECT_TRUE(form->StandardsList()->IsItemChecked(0));
  EXPECT_GT(doc->cal.GetBaseCalStandard(0).GetI(0), 0.0);
  ASSERT_EQ(form->PlotX().size(), 5u);
  EXPECT_EQ(form->GetYLabel(0), wxString::FromUTF8("Thickness (\xC2\xB5m)"));
  // The points in µm.
  EXPECT_NEAR(form->PlotY().back(), 1.0, 1e-9);
  for (int i = 0; i < 3; ++i) form->CoeffBox(i)->SetValue("");
  EXPECT_TRUE(form->FitButton()->IsEnabled());
  form->OnFit();
  ASSERT_TRUE(PollUntilHandled());
  Settle();
  EXPECT_TRUE(view->messages.empty()) << view->messages.front();
  const tPolyReduction poly = form->Working();
  for (unsigned k = 0; k < 5; ++k) {
    const BaseStandardCal& s = doc->cal.GetBaseCalStandard(k);
    EXPECT_NEAR(poly.ComputeCoeffs(s.GetI(0)), s.thickness, 0.03 * s.thickness) << k;
  }
  EXPECT_GT(poly.GetCoeffError(1), 0.0);
  EXPECT_FALSE(form->FitButton()->IsEnabled());
  const std::string text = form->ExportText();
  EXPECT_NE(text.find(std::string("b (\xC2\xB5m/cps)\t")), std::string::npos);
  EXPECT_NE(text.find("Standard\tIntensity (cps)\tThickness (\xC2\xB5m)\n"), std::string::npos);

  form->CoeffBox(2)->ChangeValue("1e");
  EXPECT_FALSE(Leave());
  form->CoeffBox(2)->ChangeValue(FormatNumber(poly.GetCoeff(2)));
  EXPECT_TRUE(Leave());
  const auto& stored = dynamic_cast<const tPolyReduction&>(*doc->cal.GetReduction());
  EXPECT_DOUBLE_EQ(stored.GetCoeff(1), poly.GetCoeff(1));
  EXPECT_DOUBLE_EQ(stored.GetCoeff(2), poly.GetCoeff(2));
  EXPECT_EQ(view->changes, 1);
  // Saving again without a change announces nothing.
  Select(Child(view->GetAnalytesItem(), 0));
  EXPECT_TRUE(Leave());
  EXPECT_EQ(view->changes, 1);
}

}  // namespace
