// The result forms of a multi-layer result window over a host standing in
// for the result tree, and the cells of the printed layer results.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>

#include "layers/layerfp.h"
#include "layersui/layersresources.h"
#include "qntlayerstest.h"
#include "velrix/helpers.h"

namespace {

using layers::QntLayersSample;
using layersui::NoQntLayerView;
using layersui::QntLayerResultView;
using layersui::QntLayerView;
using qntlayerstest::MakeSample;
using qntlayerstest::SetFP;

// One message a form wanted to show, caught by the sink so that no dialog waits for an answer
// during the run.
struct Message {
  wxString text, caption;
};

// Places real forms in a frame on the screen, over a host that serves two samples and records what
// the forms report to it. UpdateData(false) loads a form from the sample and UpdateData(true)
// writes it back.
class LayerResultFormsTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // One frame for the whole run: frames made after another was destroyed
    // do not reliably reach the screen under Xvfb.
    static wxFrame* shared = nullptr;
    // The frame is made by the first test and outlives every fixture. Each test must therefore
    // leave it without children and without a sizer.
    if (!shared) {
      shared = new wxFrame(nullptr, wxID_ANY, "results", wxPoint(0, 0), wxSize(640, 600));
      shared->Show();
    }
    frame = shared;
    // The sink captures this fixture, so the one in place before is kept and goes back in
    // TearDown.
    previousSink = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString& caption) { messages.push_back({text, caption}); });
    samples.samples = {MakeSample("Unknown 1"), MakeSample("Unknown 2")};
    host.samples = &samples;
    // Points into the vector, so a test may change the sample in place but must not let the vector
    // grow while the host uses it.
    host.sample = &samples.samples[0];
  }
  void TearDown() override {
    material::ui::SetFormMessageSink(previousSink);
    // The sizer goes before the windows it arranges, so that the shared frame is left with no
    // layout that refers to destroyed children.
    frame->SetSizer(nullptr);
    frame->DestroyChildren();
    CalTest::TearDown();
  }
  // Gives the view the whole frame and lets pending events run, so that sizes and focus are
  // settled when the test reads them. The new sizer replaces the old one, but a view placed
  // earlier stays a child of the frame until the children are destroyed.
  template <class View>
  View* Place(View* view) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer, true);
    frame->Layout();
    view->Show();
    wxYield();
    return view;
  }
  // Focus may rest on an inner window of a control, so the search climbs from the focused window
  // through its parents until it meets the control.
  static bool HasFocus(wxWindow* control) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
      if (w == control) return true;
    return false;
  }
  void Screenshot(const std::string& file) { qntlayerstest::SaveScreenshot(*frame, file); }

  wxFrame* frame = nullptr;
  qntlayerstest::TestResultHost host;
  layers::QntLayersSamples samples;
  std::vector<Message> messages;
  material::ui::FormMessageSink previousSink;
};

// Expected texts go through the library's own number format, so the tests fix the value, its error
// and the unit, and not the rounding.
std::string ErrorNum(double v, double e) { return velrix::GetErrorNumStr(v, e); }

TEST_F(LayerResultFormsTest, TheSampleViewShowsEveryLayersResult) {
  auto* view = Place(new QntLayerView(frame, &host));
  // Nothing shows in the controls until this load; making the view does not fill them.
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Sample Results");
  EXPECT_EQ(view->NameBox()->GetValue(), "Unknown 1");
  EXPECT_EQ(view->IterationsText()->GetLabel(), "7");
  EXPECT_EQ(view->ErrorText()->GetLabel(), "Success");
  EXPECT_EQ(view->WarningsText()->GetLabel(), "No Warnings");
  wxListCtrl* list = view->ResultList();
  ASSERT_EQ(list->GetColumnCount(), 3);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 0), "Ni layer");
  // 2.5e-5 cm shown in nm.
  EXPECT_EQ(list->GetItemText(0, 1), wxString::FromUTF8(ErrorNum(250.0, 10.0) + " nm"));
  EXPECT_EQ(list->GetItemText(0, 2), wxString::FromUTF8("Ni(" + ErrorNum(100.0, 0.0) + ")"));
  EXPECT_EQ(list->GetItemText(1, 1), "Bulk");
  // The analytes stand in the order of the calibration, joined by a comma without a space, each
  // with its concentration and error in brackets.
  EXPECT_EQ(list->GetItemText(1, 2),
            wxString::FromUTF8("Cu(" + ErrorNum(62.5, 0.5) + "),Zn(" + ErrorNum(37.5, 0.4) + ")"));
  Screenshot("layers_result_view.png");
}

// Each warning is a line of its own: the form shows every line whole,
// however many the last computation left.
TEST_F(LayerResultFormsTest, TheSampleViewShowsEveryWarningLine) {
  auto* view = Place(new QntLayerView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  // Measured while the form says "No Warnings", this is the height of a single line and the
  // yardstick for the longer text.
  const int oneLine = view->WarningsText()->GetSize().GetHeight();
  samples.samples[0].warnings =
      "Layer Ni layer: the thickness 2.5 um lies outside the range of its standards (0.5 to 1.5 um)\n"
      "Layer Cu base: the thickness 9 um lies outside the range of its standards (1 to 5 um)\nThird";
  ASSERT_TRUE(view->UpdateData(false));
  wxYield();
  const wxRect shown = view->WarningsText()->GetRect();
  // Broken to the form's width, each line of its own.
  const int lines = static_cast<int>(view->WarningsText()->GetLabel().Freq('\n')) + 1;
  // At least three, since a warning too long for the form is broken into further lines.
  EXPECT_GE(lines, 3);
  // Two pixels are allowed for the difference between a label's height and the sum of its lines.
  EXPECT_GE(shown.GetHeight(), lines * oneLine - 2) << lines << " lines high";
  EXPECT_LE(shown.GetRight(), view->GetClientSize().GetWidth()) << "inside the form";
  // Taller warnings must not push the text past the lower edge, so the rest of the form has to
  // give way.
  EXPECT_LE(shown.GetBottom(), view->GetClientSize().GetHeight()) << "inside the form";
  EXPECT_LE(view->GetRect().GetBottom(), frame->GetClientSize().GetHeight()) << "the form inside its window";
  Screenshot("layers_result_warnings.png");
}

TEST_F(LayerResultFormsTest, TheCompositionColumnSaysFixedForLayersThatComputeNone) {
  QntLayersSample& sample = samples.samples[0];
  // The fixed flag outweighs the kind of calculation: the second row asks for concentrations and
  // still shows "Fixed". Without the flag it is the calculation of thickness alone that leaves the
  // composition fixed.
  struct Case {
    bool fixed;
    material::CalcTypes type;
    bool showsFixed;
  } cases[] = {{false, material::CalcThickness, true},
               {true, material::CalcConcentrations, true},
               {false, material::CalcConcentrationsAndThickness, false},
               {false, material::CalcConcentrations, false}};
  auto* view = Place(new QntLayerView(frame, &host));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    sample.cal.layers[1].fixed = c.fixed;
    SetFP(sample.cal.layers[1].cal, c.type, false);
    // The view keeps no copy of the calibration's settings. Loading again is enough for the
    // changed flag and type to show.
    ASSERT_TRUE(view->UpdateData(false));
    EXPECT_EQ(view->ResultList()->GetItemText(1, 2) == "Fixed", c.showsFixed);
  }
}

// A computation that failed leaves in the sample the values it started
// from (the calibration's starting thickness, say): the forms and the
// printed cells show no thicknesses or concentrations then, and the status
// says why; a sample not yet analysed or solved shows its values.
TEST_F(LayerResultFormsTest, AFailedComputationShowsNoResults) {
  QntLayersSample& sample = samples.samples[0];
  const std::string thickness = ErrorNum(250.0, 10.0) + " nm";
  // The error text alone decides. "Success" and the text for a sample not yet analysed let the
  // values show, while any other text in the table hides them.
  const struct {
    std::string error;
    bool shows;
  } cases[] = {{"Success", true},
               {layers::kNotAnalyzed, true},
               {"Error computing fp multi-layers", false},
               {layers::FixedZeroTotalText("Cu layer"), false}};
  auto* view = Place(new QntLayerView(frame, &host));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The thickness and concentrations in the sample stay as they are in every case, so an empty
    // cell is the form's decision and not a missing value.
    sample.error = c.error;
    ASSERT_TRUE(view->UpdateData(false));
    EXPECT_EQ(view->ErrorText()->GetLabel(), wxString::FromUTF8(c.error));
    wxListCtrl* list = view->ResultList();
    EXPECT_EQ(list->GetItemText(0, 1), c.shows ? wxString::FromUTF8(thickness) : wxString());
    EXPECT_EQ(list->GetItemText(0, 2).empty(), !c.shows);
    EXPECT_EQ(list->GetItemText(1, 1), "Bulk") << "a bulk layer has no thickness to compute";
    EXPECT_EQ(list->GetItemText(1, 2).empty(), !c.shows);
    // Column 3 of the printed table is the thickness. It must agree with the form, so both are
    // checked against the same case.
    EXPECT_EQ(layersui::LayerResultCell(sample, 0, 3), c.shows ? thickness : std::string());
    EXPECT_EQ(layersui::LayerResultCell(sample, 1, 3), "Bulk");
  }
  // Placing a second view would leave the first one as a child of the frame, so it is cleared away
  // before the other form is tried.
  frame->SetSizer(nullptr);
  frame->DestroyChildren();
  auto* layerView = Place(new QntLayerResultView(frame, &host));
  host.sampleLayer = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    sample.error = c.error;
    ASSERT_TRUE(layerView->UpdateData(false));
    EXPECT_EQ(layerView->ThicknessText()->GetLabel().empty(), !c.shows);
    // The total is hidden along with the concentrations it is summed from.
    EXPECT_EQ(layerView->TotalText()->GetLabel().empty(), !c.shows);
    EXPECT_EQ(layerView->ResultList()->GetItemText(0, 1).empty(), !c.shows);
  }
}

TEST_F(LayerResultFormsTest, LoadingShowsTheCalibrationsKnownValuesWithoutWritingThem) {
  // The Ni layer computes only its composition: the form shows the
  // calibration's own thickness, and the sample keeps its own.
  QntLayersSample& sample = samples.samples[0];
  SetFP(sample.cal.layers[0].cal, material::CalcConcentrations, true);
  // 1e-5 cm is 100 nm, clearly apart from the 250 nm held in the sample, so the list shows which
  // of the two was used.
  sample.cal.layers[0].cal.ownStandard.thickness = 1e-5;
  sample.cal.layers[0].cal.ownStandard.thicknessError = 0.0;
  sample.cal.layers[0].cal.ownStandard.density = 8.9;
  // Taken after the calibration is set up, so that any later difference comes from the forms.
  const QntLayersSample before = sample;
  auto* view = Place(new QntLayerView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ResultList()->GetItemText(0, 1), wxString::FromUTF8(ErrorNum(100.0, 0.0) + " nm"));
  EXPECT_TRUE(sample == before);
  EXPECT_EQ(host.changes, 0);
  host.sampleLayer = 0;
  auto* result = Place(new QntLayerResultView(frame, &host));
  ASSERT_TRUE(result->UpdateData(false));
  // Writing back a form nobody edited must leave the sample alone, even though the form may show a
  // value that is not the sample's own.
  EXPECT_TRUE(result->UpdateData(true));
  EXPECT_TRUE(sample == before);
  EXPECT_EQ(host.changes, 0);
}

TEST_F(LayerResultFormsTest, RenamesTheSampleOrRefusesTheName) {
  auto* view = Place(new QntLayerView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  // An empty name is refused with text 7001 and the name of another sample with text 7002. Each
  // refusal keeps the old name and puts the focus back in the box.
  struct Case {
    const char* name;
    int message;
  } refused[] = {{"", 7001}, {"Unknown 2", 7002}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // ChangeValue sends no text event, so the name is looked at by UpdateData(true) alone.
    view->NameBox()->ChangeValue(c.name);
    EXPECT_FALSE(view->UpdateData(true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, layersui::LayersString(c.message));
    // The caption is the name the sample still has, not the one refused.
    EXPECT_EQ(messages[0].caption, "Unknown 1");
    messages.clear();
    EXPECT_TRUE(HasFocus(view->NameBox()));
    EXPECT_EQ(samples.samples[0].name, "Unknown 1");
  }
  // The sample's own name is no duplicate. It is accepted, and the host hears of no change.
  view->NameBox()->ChangeValue("Unknown 1");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 0);
  view->NameBox()->ChangeValue("Heat 12");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(samples.samples[0].name, "Heat 12");
  // An accepted name is passed on twice: once for the label of the selected tree item and once as
  // the renaming itself.
  EXPECT_EQ(host.selectedLabels, std::vector<std::string>{"Heat 12"});
  EXPECT_EQ(host.renames, std::vector<std::string>{"Heat 12"});
}

TEST_F(LayerResultFormsTest, AFormLoadedForAnotherSampleRenamesNothing) {
  auto* view = Place(new QntLayerView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  // The tree made another sample current before the form loaded again.
  host.sample = &samples.samples[1];
  // The box still holds "Unknown 1", loaded from the first sample. The form must notice that it
  // was filled for a different one, or it would try to give that name to the second sample.
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(samples.samples[1].name, "Unknown 2");
  EXPECT_EQ(host.changes, 0);
}

TEST_F(LayerResultFormsTest, TheLayerResultViewShowsTheAnalytesInTheirUnits) {
  QntLayersSample& sample = samples.samples[0];
  host.sampleLayer = 1;
  // The analyte is handed back through SetAnalyte after the change. Only its unit differs: the
  // concentration in the sample stays in wt%.
  material::BaseAnalyteCal zn = sample.cal.layers[1].cal.GetBaseCalAnalyte(1);
  zn.concType = material::ConcPpm;
  sample.cal.layers[1].cal.SetAnalyte(1, zn);
  sample.data.layers[1].SetC(1, 0.5, 0.01);
  auto* view = Place(new QntLayerResultView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Sample Layer Results");
  wxListCtrl* list = view->ResultList();
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 0), "Cu (wt%)");
  EXPECT_EQ(list->GetItemText(1, 0), "Zn (ppm)");
  // One wt% is 10000 ppm, so 0.5 becomes 5000 and its error 0.01 becomes 100.
  EXPECT_EQ(list->GetItemText(1, 1), wxString::FromUTF8(ErrorNum(5000.0, 100.0)));  // 0.5 wt%
  EXPECT_EQ(list->GetItemText(0, 2), wxString::FromUTF8(ErrorNum(8000.0, 30.0)));
  // The sum is taken in wt% whatever unit a row shows: 62.5 + 0.5 = 63.
  EXPECT_EQ(view->TotalText()->GetLabel(), "63");
  // A bulk layer computing concentrations: "Bulk", thickness disabled.
  EXPECT_EQ(view->ThicknessText()->GetLabel(), "Bulk");
  EXPECT_FALSE(view->ThicknessText()->IsEnabled());
  EXPECT_FALSE(view->ThicknessLabel()->IsEnabled());

  // With a difference analyte the total is the real sum, the difference
  // in a row of its own.
  sample.cal.layers[1].cal.differenceAnalyte = "Sn";
  ASSERT_TRUE(view->UpdateData(false));
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(2, 0), "Sn");
  // The difference analyte takes what is missing to 100, here 100 - 63 = 37, and has no intensity
  // because it is not measured.
  EXPECT_EQ(list->GetItemText(2, 1), "37");
  EXPECT_EQ(list->GetItemText(2, 2), "");
  EXPECT_EQ(view->TotalText()->GetLabel(), "100");
  sample.data.layers[1].SetC(0, 120.0, 0.0);
  ASSERT_TRUE(view->UpdateData(false));
  // The measured sum is already 120 + 0.5, so the difference adds nothing. A negative share would
  // have brought the total back to 100 and hidden the excess.
  EXPECT_EQ(view->TotalText()->GetLabel(), "120.5");

  // The thin Ni layer computing its thickness.
  host.sampleLayer = 0;
  ASSERT_TRUE(view->UpdateData(false));
  // In this form the unit stands in the label beside the value, so the number comes without "nm".
  EXPECT_EQ(view->ThicknessText()->GetLabel(), wxString::FromUTF8(ErrorNum(250.0, 10.0)));
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), "Thickness (nm):");
  EXPECT_TRUE(view->ThicknessText()->IsEnabled());
}

// The intensities column names their unit by the sample's multi-layer
// calibration's extraction (not the layer's own calibration's): areas per
// second are keV·counts/s, heights counts per second.
TEST_F(LayerResultFormsTest, TheLayerResultViewNamesTheUnitOfTheExtraction) {
  // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
  // follows. Written in one piece, the c of "cps" would become part of the escape.
  const wxString area = wxString::FromUTF8("I (keV\xC2\xB7" "cps)");
  // In each row the layers' own mode is of the other kind, a height against an area or the
  // reverse. Reading the unit from a layer would therefore give the wrong column title every time.
  const struct {
    int mode, layerMode;
    wxString column;
  } cases[] = {{assay::QNTProfileFitSettings::FittedPeakArea, assay::QNTProfileFitSettings::SpectrumHeight, area},
               {assay::QNTProfileFitSettings::FittedPeakHeight, assay::QNTProfileFitSettings::FittedPeakArea,
                "I (cps)"},
               {assay::QNTProfileFitSettings::SpectrumArea, assay::QNTProfileFitSettings::FittedPeakHeight, area},
               {assay::QNTProfileFitSettings::SpectrumHeight, assay::QNTProfileFitSettings::SpectrumArea,
                "I (cps)"}};
  QntLayersSample& sample = samples.samples[0];
  auto* view = Place(new QntLayerResultView(frame, &host));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    sample.cal.fitSettings.extractionMode = c.mode;
    for (layers::LayerCal& layer : sample.cal.layers) layer.cal.fitSettings.extractionMode = c.layerMode;
    ASSERT_TRUE(view->UpdateData(false));
    wxListItem column;
    // GetColumn fills in only what the mask asks for, so without this the text would stay empty.
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(view->ResultList()->GetColumn(2, column));
    EXPECT_EQ(column.GetText(), c.column);
  }
}

TEST_F(LayerResultFormsTest, FormsOfSamplesOutOfShapeOrWithoutASampleShowNothing) {
  host.sampleLayer = 1;
  // The calibration has two layers and the data now one entry, so the selected layer 1 has no data
  // to read. The forms must see this before they index into it.
  samples.samples[0].data.layers.pop_back();
  auto* result = Place(new QntLayerResultView(frame, &host));
  ASSERT_TRUE(result->UpdateData(false));
  EXPECT_EQ(result->ResultList()->GetItemCount(), 0);
  EXPECT_EQ(result->TotalText()->GetLabel(), "0");
  auto* view = Place(new QntLayerView(frame, &host));
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ResultList()->GetItemCount(), 0);
  host.sample = nullptr;
  auto* none = Place(new NoQntLayerView(frame, &host));
  ASSERT_TRUE(none->UpdateData(false));
  EXPECT_EQ(none->GetTitle(), "Multi-Layer Quantitative Results");
  // The sample view made above is still in the frame. Having lost its sample it must load and save
  // without complaint, because a failed save would hold up whatever asked for it.
  EXPECT_TRUE(view->UpdateData(false));
  EXPECT_TRUE(view->UpdateData(true));
}

TEST_F(LayerResultFormsTest, EveryPaneIsMadeFromItsClassInTheTable) {
  layersui::LayersFormClasses classes;
  // Fills the table with the classes of the forms, which are afterwards made through the table and
  // not named here.
  layersui::RegisterLayerResultForms(classes);
  for (wxClassInfo* info : {classes.sample, classes.noSample, classes.layerResult}) {
    ASSERT_NE(info, nullptr);
    SCOPED_TRACE(info->GetClassName());
    // Objects made from class information come from a default constructor, so the window itself is
    // created by the separate CreateForm call that follows.
    auto* pane = dynamic_cast<layersui::LayersFormPane*>(info->CreateObject());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->CreateForm(frame, wxID_ANY, nullptr));
    EXPECT_EQ(pane->GetHost(), nullptr);
    EXPECT_TRUE(pane->UpdateData(false));
    // Without a host there is nothing to write to, and saving still has to succeed and stay
    // silent.
    EXPECT_TRUE(pane->UpdateData(true));
    pane->Destroy();
  }
  EXPECT_TRUE(messages.empty());
}

// --- the printed layer results --------------------------------------------------------------

TEST(LayerResultCells, IntensityAndThicknessByHowTheLayerIsMeasured) {
  // The columns of LayerResultCell are 0 for the name, 1 for the way of measuring, 2 for the
  // intensity of the thickness analyte and 3 for the thickness.
  QntLayersSample sample = MakeSample();
  // The Ni layer measures its own thickness analyte Ni.
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 0), "Ni layer");
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 1), "Concentration and Thickness by Volume");
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 2), ErrorNum(1520.0, 12.0));
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 3), ErrorNum(250.0, 10.0) + " nm");
  // The Cu base computes concentrations only: no intensity, no thickness.
  EXPECT_EQ(layersui::LayerResultCell(sample, 1, 1), "Concentration");
  EXPECT_EQ(layersui::LayerResultCell(sample, 1, 2), "");
  EXPECT_EQ(layersui::LayerResultCell(sample, 1, 3), "Bulk");
  // The sample has layers 0 and 1. An index past them gives an empty cell.
  EXPECT_EQ(layersui::LayerResultCell(sample, 2, 0), "");

  // By attenuation: the Cu line of the layer below.
  sample.cal.layers[0].byAttenuation = true;
  // Attenuation is read from a line that comes from below, so the intensity is looked up in layer
  // 1: 8000 for Cu instead of the 1520 of the layer's own Ni.
  sample.cal.layers[0].thicknessAnalyte = "Cu";
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 1), "Concentration and Thickness by Attenuation");
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 2), ErrorNum(8000.0, 30.0));
  // The bottom layer by attenuation has no layer below: the cell is empty.
  SetFP(sample.cal.layers[1].cal, material::CalcThickness, true);
  sample.cal.layers[1].byAttenuation = true;
  sample.cal.layers[1].thicknessAnalyte = "Cu";
  EXPECT_EQ(layersui::LayerResultCell(sample, 1, 1), "Thickness by Attenuation");
  EXPECT_EQ(layersui::LayerResultCell(sample, 1, 2), "");
  // Fixed overrides attenuation: the way of measuring changes, and the 8000 shown before
  // disappears although it is still in the sample.
  sample.cal.layers[0].fixed = true;
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 1), "Fixed");
  EXPECT_EQ(layersui::LayerResultCell(sample, 0, 2), "");
}

}  // namespace

namespace {

// --- the sample spectrum view ----------------------------------------------------------------

// The result tree as the spectrum view sees it.
class TestSpectrumHost : public assay::ui::CalSpectrumHost, public layersui::QntLayersSpectrumSource {
public:
  QntLayersSample* sample = nullptr;
  // An index into the sample's spectra, with -1 for no selection. Both interfaces answer from this
  // field and from sample, so they cannot disagree.
  int selected = -1;
  std::vector<std::string> peakUpdates;
  int changes = 0;
  // A sample's spectrum belongs to no single material calibration, so there is none to offer. The
  // labels must come from the layers of the sample.
  assay::MaterialCal* GetSpectrumCal() override { return nullptr; }
  assay::SpectrumStruct* GetSelectedSpectrum() override {
    // The address is worked out anew on each call, because adding a spectrum to the sample may
    // move the others in memory.
    return sample && selected >= 0 ? &sample->data.spectra[static_cast<size_t>(selected)] : nullptr;
  }
  void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum&, const std::string& templateName) override {
    peakUpdates.push_back(templateName);
  }
  void SpectrumChanged() override { ++changes; }
  QntLayersSample* GetSpectrumSample() const override { return sample; }
  int GetSelectedSampleSpectrum() const override { return selected; }
};

TEST_F(LayerResultFormsTest, TheSampleSpectrumViewLabelsEveryLayersAnalytes) {
  QntLayersSample& sample = samples.samples[0];
  TestSpectrumHost spectrumHost;
  spectrumHost.sample = &sample;
  spectrumHost.selected = 0;  // "T20"
  layersui::LayersFormClasses classes;
  layersui::RegisterLayerResultForms(classes);
  auto* pane = dynamic_cast<layersui::QntLayerEDSPane*>(classes.sampleSpectrum->CreateObject());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->Create(frame, wxID_ANY));
  // The view gets a host but no document, so all it shows has to come through the host.
  ASSERT_TRUE(pane->Attach(nullptr, &spectrumHost));
  Place(pane);
  auto* view = dynamic_cast<layersui::QntLayerEDSView*>(pane->GetView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pane->UpdateData(false));
  // The view works on the sample's own spectrum and not on a copy, which is why later edits to the
  // sample are visible to it.
  EXPECT_EQ(view->GetEDS(), &sample.data.spectra[0].spectrum);
  EXPECT_STREQ(view->GetAcqTmpl(), "T20");
  ASSERT_NE(view->GetLines(), nullptr);
  EXPECT_EQ(view->GetLines()->GetNLines(), 2u);
  // Ni of the top layer and Cu of the base at the same energy: layer order.
  ASSERT_EQ(view->Labels().size(), 2u);
  EXPECT_EQ(view->Labels()[0].symbol, "Ni");
  EXPECT_EQ(view->Labels()[1].symbol, "Cu");
  // A template no layer's analyte uses shows no labels.
  sample.data.SetSpectrum("T99", layerstest::MakeSpectrum());
  // "T20" and "T40" occupy 0 and 1, so the spectrum just added has index 2. It has to be loaded
  // again, as the view still shows the labels of "T20".
  spectrumHost.selected = 2;
  ASSERT_TRUE(pane->UpdateData(false));
  EXPECT_TRUE(view->Labels().empty());
  EXPECT_EQ(view->GetLines(), nullptr);
  // A spectrum changed while shown is reported; none selected shows nothing.
  sample.data.spectra[2].spectrum.sample.description = "changed";
  // The description was altered after loading. Saving finds the difference from what was loaded
  // and reports it to the host once.
  EXPECT_TRUE(pane->UpdateData(true));
  EXPECT_EQ(spectrumHost.changes, 1);
  spectrumHost.selected = -1;
  // No load came between the change of selection and this check, so the view asks the host for the
  // spectrum each time instead of keeping a pointer.
  EXPECT_EQ(view->GetEDS(), nullptr);
  EXPECT_TRUE(pane->UpdateData(false));
}

}  // namespace
