#include <wx/app.h>

#include "assayui/analyteform.h"
#include "assayui/markedlines.h"
#include "assayui/templateview.h"
#include "material/ui/calforms.h"
#include "formtest_support.h"
#include "velrix/helpers.h"

using namespace assay;
using namespace assay::ui;
using assayformtest::FormTest;

namespace {

// A result document of two samples of the steel calibration, computed: the
// first with results, the second named like a standard.
class ResultFormsTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    QntSampleStruct a;
    a.name = "Unknown 1";
    a.cal = assayformtest::MakeSteel();
    // FP computes the concentrations: the results show as computed.
    a.cal.SetReduction(material::FundamentalParameters);
    a.data = StandardCal(3);
    a.data.SetC(0, 70.25, 0.5);
    a.data.SetC(1, 10.5, 0.25);
    a.data.SetC(2, 18.0, 0.2);
    a.data.SetI(0, 1520.0, 12.0);
    a.iterations = 6;
    a.status = "Success";
    a.warnings = "No warnings";
    samples.Add(a);
    QntSampleStruct b = a;
    b.name = "SS304";
    samples.Add(b);
    host.samples = &samples;
    host.sample = &samples.at(0);
  }
  QntSamples samples;
};

TEST_F(ResultFormsTest, ShowsTheSampleAndItsResults) {
  auto* view = Place(new QntView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Sample Results");
  EXPECT_EQ(view->NameBox()->GetValue(), "Unknown 1");
  EXPECT_TRUE(view->NameBox()->IsEnabled());
  EXPECT_EQ(view->IterationsText()->GetLabel(), "6");
  EXPECT_EQ(view->StatusText()->GetValue(), "Success");
  EXPECT_EQ(view->WarningsText()->GetValue(), "No warnings");
  EXPECT_EQ(view->TotalText()->GetLabel(), "98.75");
  // Without a reduction the calibration computes nothing: bulk, thickness
  // line disabled.
  EXPECT_EQ(view->ThicknessText()->GetLabel(), "Bulk");
  EXPECT_FALSE(view->ThicknessText()->IsEnabled());
  wxListCtrl* list = view->ResultList();
  ASSERT_EQ(list->GetColumnCount(), 3);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 0), "Fe (wt%)");
  EXPECT_EQ(list->GetItemText(0, 2), wxString::FromUTF8(velrix::GetErrorNumStr(1520.0, 12.0)));
  Screenshot("assay_result_view.png");
}

// The form shows the status and every warning whole, however long (the
// text wraps and scrolls, and its tooltip holds it too), and each column
// of the list is as wide as its longest text.
TEST_F(ResultFormsTest, StatusWarningsAndValuesShowInFull) {
  QntSampleStruct& sample = samples.at(0);
  sample.status = "Success, with warnings on the analytes' intensities";
  std::string warnings;
  for (int i = 0; i < 6; ++i)
    warnings += "Mn: its line at 5.897 keV lies 51 eV from the Cr line, whose counts it shares (" +
                std::to_string(i) + ")\n";
  ASSERT_GT(warnings.size(), 255u);
  sample.warnings = warnings;
  sample.data.SetI(0, 1234567.891, 0.0012);
  auto* view = Place(new QntView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->WarningsText()->GetValue().utf8_string(), warnings);
  EXPECT_EQ(view->WarningsText()->GetToolTipText().utf8_string(), warnings);
  EXPECT_EQ(view->StatusText()->GetValue().utf8_string(), sample.status);
  wxListCtrl* list = view->ResultList();
  for (long row = 0; row < list->GetItemCount(); ++row)
    for (int c = 0; c < list->GetColumnCount(); ++c) {
      const wxString text = list->GetItemText(row, c);
      EXPECT_LE(list->GetTextExtent(text).x, list->GetColumnWidth(c)) << text;
    }
}

// The intensities are labelled with their unit: an area (fitted or from
// the spectrum) per second is keV·counts/s, a height counts per second.
TEST_F(ResultFormsTest, IntensityColumnsNameTheUnitOfTheExtraction) {
  const wxString area = wxString::FromUTF8("keV\xC2\xB7" "cps");
  const struct {
    int mode;
    wxString unit;
  } cases[] = {{QNTProfileFitSettings::FittedPeakArea, area},
               {QNTProfileFitSettings::FittedPeakHeight, "cps"},
               {QNTProfileFitSettings::SpectrumArea, area},
               {QNTProfileFitSettings::SpectrumHeight, "cps"}};
  auto* results = Place(new QntView(frame, &host));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    samples.at(0).cal.fitSettings.extractionMode = c.mode;
    ASSERT_TRUE(results->UpdateData(false));
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(results->ResultList()->GetColumn(2, column));
    EXPECT_EQ(column.GetText(), "Intensity (" + c.unit + ")");
    // The standard's form in the calibration's window.
    host.cal = &samples.at(0).cal;
    material::ui::CalStandardView standard(frame, &host);
    EXPECT_EQ(standard.Grid().CellText(0, 3), "I (" + c.unit + ")");
    EXPECT_EQ(standard.Grid().CellText(0, 4), "I Error (" + c.unit + ")");
    EXPECT_EQ(IntensityLabel("I/C (counts/s wt%)", host.cal),
              c.unit == area ? wxString::FromUTF8("I/C (keV\xC2\xB7" "counts/s wt%)") : wxString("I/C (counts/s wt%)"));
    host.cal = nullptr;
  }
}

TEST_F(ResultFormsTest, ShowsTheCalibrationsFixedValuesWithoutStoringThem) {
  // No reduction: calculation type "none", so the calibration's own
  // composition is what the form shows; the sample keeps its results.
  QntSampleStruct& sample = samples.at(0);
  sample.cal.SetReduction(material::NoReduction);
  sample.cal.ownStandard.SetC(0, 68.0, 0.0);
  const QntSampleStruct before = sample;
  auto* view = Place(new QntView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ResultList()->GetItemText(0, 1), "68");
  EXPECT_TRUE(sample == before);
  EXPECT_EQ(host.changes, 0);
}

TEST_F(ResultFormsTest, TotalsAndUnitsOfTheList) {
  QntSampleStruct& sample = samples.at(0);
  material::BaseAnalyteCal ni = sample.cal.GetBaseCalAnalyte(1);
  ni.concType = material::ConcPpm;
  sample.cal.SetAnalyte(1, ni);
  sample.data.SetC(1, 0.5, 0.0);  // wt%
  sample.cal.differenceAnalyte = "Mn";
  auto* view = Place(new QntView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  wxListCtrl* list = view->ResultList();
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetItemText(1, 0), "Ni (ppm)");
  EXPECT_EQ(list->GetItemText(1, 1), "5000");  // 0.5 wt% = 5000 ppm
  EXPECT_EQ(list->GetItemText(3, 0), "Mn");
  EXPECT_EQ(list->GetItemText(3, 1), "11.25");
  EXPECT_EQ(list->GetItemText(3, 2), "");
  EXPECT_EQ(view->TotalText()->GetLabel(), "100");

  // Analytes above 100 wt% with a difference analyte show their real sum.
  sample.data.SetC(0, 95.0, 0.0);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->TotalText()->GetLabel(), "113.5");

  // Known constituents are part of the composition: listed, and counted in
  // the total.
  sample.data.SetC(0, 80.0, 0.0);
  sample.cal.differenceAnalyte.clear();
  sample.cal.InsertKnown(0, material::KnownConstituent("C", 1.5));
  ASSERT_TRUE(view->UpdateData(false));
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetItemText(3, 0), "C (known)");
  EXPECT_EQ(list->GetItemText(3, 1), "1.5");
  EXPECT_EQ(view->TotalText()->GetLabel(), "100");  // 80 + 0.5 + 18 + 1.5
}

TEST_F(ResultFormsTest, RenamesTheSampleOrRefusesTheName) {
  auto* view = Place(new QntView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  struct Case {
    const char* name;
    int message;
  } refused[] = {{"", kIdsSampleNoName}, {"SS304", kIdsSampleNameUsed}, {"SS316", kIdsSampleNameIsStandard}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    view->NameBox()->ChangeValue(c.name);
    EXPECT_FALSE(view->UpdateData(true));
    ExpectMessage(AssayFormString(c.message), "Unknown 1");
    EXPECT_TRUE(HasFocus(view->NameBox()));
    EXPECT_EQ(samples.at(0).name, "Unknown 1");
  }
  EXPECT_EQ(host.changes, 0);
  // The own name changes nothing.
  view->NameBox()->ChangeValue("Unknown 1");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 0);

  view->NameBox()->ChangeValue("Heat 4711");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(samples.at(0).name, "Heat 4711");
  EXPECT_EQ(host.selectedLabels, std::vector<std::string>{"Heat 4711"});
  EXPECT_EQ(host.renames, std::vector<std::string>{"Heat 4711"});
}

TEST_F(ResultFormsTest, ASampleNamedLikeAStandardCannotBeRenamed) {
  auto* view = Place(new QntView(frame, &host));
  host.sample = &samples.at(1);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_FALSE(view->NameBox()->IsEnabled());
  // The next sample shown gets the edit back.
  host.sample = &samples.at(0);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_TRUE(view->NameBox()->IsEnabled());
}

TEST_F(ResultFormsTest, WithoutSamplesTheEmptyFormShowsItsTitle) {
  host.sample = nullptr;
  auto* none = Place(new NoQntView(frame, &host));
  ASSERT_TRUE(none->UpdateData(false));
  EXPECT_EQ(none->GetTitle(), "Quantitative Results");
  auto* view = new QntView(frame, &host);
  EXPECT_TRUE(view->UpdateData(false));
  EXPECT_TRUE(view->UpdateData(true));
}

}  // namespace

namespace {

// The frames create every form of this module from its pane class; a tree
// that offers no host gives a form that loads and stores nothing.
TEST_F(ResultFormsTest, EveryPaneIsMadeFromItsClass) {
  wxClassInfo* classes[] = {GetNoQntViewClass(), GetQntViewClass(), GetCalAnalyteViewClass(), GetMarkedPksViewClass(),
                            GetAcqTmplClass()};
  for (wxClassInfo* info : classes) {
    SCOPED_TRACE(info->GetClassName());
    auto* pane = dynamic_cast<AssayFormPane*>(info->CreateObject());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->CreateForm(frame, wxID_ANY, nullptr));
    EXPECT_EQ(pane->GetHost(), nullptr);
    ASSERT_NE(pane->GetView(), nullptr);
    EXPECT_TRUE(pane->UpdateData(false));
    EXPECT_TRUE(pane->UpdateData(true));
    pane->Destroy();
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
