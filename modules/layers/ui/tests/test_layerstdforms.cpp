// The form of a multi-layer standard's layer entry (thickness in the layer
// calibration's unit, the analyte grid) and the view of a standard's
// spectrum with the labels of every layer's analytes.
#include "layerforms_support.h"
#include "platform/ui/notify.h"
#include "cellix/ui/cellix_window.h"
#include "kolmmfc/ui/docframework.h"

using namespace layersui;
using layerformstest::kTube20;
using layerformstest::kTube40;
using layerformstest::LayerFormTest;

namespace {

// --- LayerStdLayerCalView ------------------------------------------------------------------------

class StdLayerViewTest : public LayerFormTest {
protected:
  void SetUp() override {
    LayerFormTest::SetUp();
    // Std A's nickel layer: 2 µm of pure nickel at 8.9 g/cm³, 3 % error.
    material::BaseStandardCal& nickel = cal.standards[0].layers[1];
    nickel.thickness = 2e-4;
    nickel.thicknessError = 6e-6;
    nickel.density = 8.9;
    nickel.SetC(0, 95.0, 0.5);
    nickel.SetC(1, 5.0, 0.25);
    nickel.SetI(0, 1200.0, 12.0);
    layersHost.standard = 0;
    layersHost.standardLayer = 1;
  }
  LayerStdLayerCalView* OpenLayer() { return Open<LayerStdLayerCalView>(); }
  material::BaseStandardCal& Stored() { return cal.standards[0].layers[1]; }
};

TEST_F(StdLayerViewTest, ShowsTheLayerInTheCalibrationsUnit) {
  LayerStdLayerCalView* view = OpenLayer();
  EXPECT_EQ(view->GetTitle(), "Multi-Layer Standard Layer");
  EXPECT_EQ(view->ThicknessBox()->GetValue(), "2000");
  EXPECT_EQ(view->ThicknessErrorBox()->GetValue(), "60");
  EXPECT_EQ(view->DensityBox()->GetValue(), "8.9");
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), "Thickness (nm):");
  EXPECT_EQ(view->ThicknessErrorLabel()->GetLabel(), "Thickness Error (nm):");
  EXPECT_EQ(view->TotalText()->GetLabel(), "100");
  material::ui::FormGrid& grid = view->Grid();
  EXPECT_EQ(grid.Grid().GetNumRows(), 3u);
  // The calibration's intensities are fitted peak areas per second.
  const std::vector<wxString> header{"Analyte", "C (wt%)", "C Error (wt%)",
                                     wxString::FromUTF8("I (keV\xC2\xB7" "cps)"),
                                     wxString::FromUTF8("I Error (keV\xC2\xB7" "cps)")};
  const std::vector<wxString> nickel{"Ni", "95", "0.5", "1200", "12"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(grid.CellText(0, c), header[static_cast<size_t>(c)]);
    EXPECT_EQ(grid.CellText(1, c), nickel[static_cast<size_t>(c)]);
  }
  EXPECT_EQ(grid.CellText(2, 0), "Fe");
  Screenshot("layers_standard_layer_form.png");
  // A visit changes nothing.
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 0);
}

// The intensity columns name the unit of the multi-layer calibration's
// extraction, which every layer's intensities come from: heights are
// counts per second.
TEST_F(StdLayerViewTest, IntensityColumnsNameTheUnitOfTheCalibrationsExtraction) {
  const wxString area = wxString::FromUTF8("keV\xC2\xB7" "cps");
  const struct {
    int mode;
    wxString unit;
  } cases[] = {{assay::QNTProfileFitSettings::FittedPeakHeight, "cps"},
               {assay::QNTProfileFitSettings::SpectrumArea, area},
               {assay::QNTProfileFitSettings::SpectrumHeight, "cps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    cal.fitSettings.extractionMode = c.mode;
    cal.layers[1].cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
    LayerStdLayerCalView* view = OpenLayer();
    EXPECT_EQ(view->Grid().CellText(0, 3), "I (" + c.unit + ")");
    EXPECT_EQ(view->Grid().CellText(0, 4), "I Error (" + c.unit + ")");
  }
}

TEST_F(StdLayerViewTest, ThicknessUnitsFollowTheDensityAndTheCalibration) {
  struct Case {
    double density;
    material::ThicknessUnitTypes units;
    const char* shown;  // 2e-4 (cm, or g/cm² at density 0)
    const char* unit;
  } cases[] = {
      {8.9, material::ThicknessNanometres, "2000", "nm"},
      {8.9, material::ThicknessMicrometres, "2", "\xC2\xB5m"},
      {0.0, material::ThicknessNanometres, "0.0002", "g/cm\xC2\xB2"},
      {0.0, material::ThicknessMicrometres, "0.0002", "g/cm\xC2\xB2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    Stored().density = c.density;
    cal.layers[1].cal.thicknessUnits = c.units;
    LayerStdLayerCalView* view = OpenLayer();
    EXPECT_EQ(view->ThicknessBox()->GetValue(), c.shown);
    EXPECT_EQ(view->ThicknessLabel()->GetLabel(), wxString::FromUTF8("Thickness (") + wxString::FromUTF8(c.unit) + "):");
    // A thickness typed in that unit is stored in cm.
    view->ThicknessBox()->ChangeValue("5");
    ASSERT_TRUE(view->UpdateData(true));
    EXPECT_DOUBLE_EQ(Stored().thickness, 5.0 / material::GetThickUnitsMul(c.density, c.units));
    Stored().thickness = 2e-4;
  }
  // A density typed without leaving the box relabels once it loses the
  // focus; saved, it turns the typed thickness into a mass thickness.
  cal.layers[1].cal.thicknessUnits = material::ThicknessNanometres;
  Stored().density = 8.9;
  LayerStdLayerCalView* view = OpenLayer();
  view->DensityBox()->SetFocus();
  view->DensityBox()->ChangeValue("0");
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), "Thickness (nm):");
  view->ThicknessBox()->SetFocus();
  for (int i = 0; i < 20 && view->ThicknessLabel()->GetLabel() == "Thickness (nm):"; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
  // The display hands the focus on only while this program's window is the
  // active one; with other programs' windows on the same display it may not
  // be, and the box then hears of the loss as the toolkit would tell it.
  if (view->ThicknessLabel()->GetLabel() == "Thickness (nm):") {
    wxFocusEvent lost(wxEVT_KILL_FOCUS, view->DensityBox()->GetId());
    lost.SetEventObject(view->DensityBox());
    view->DensityBox()->GetEventHandler()->ProcessEvent(lost);
  }
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), wxString::FromUTF8("Thickness (g/cm\xC2\xB2):"));
  EXPECT_EQ(view->ThicknessErrorLabel()->GetLabel(), wxString::FromUTF8("Thickness Error (g/cm\xC2\xB2):"));
  view->ThicknessBox()->ChangeValue("0.0178");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_DOUBLE_EQ(Stored().thickness, 0.0178);
  EXPECT_DOUBLE_EQ(Stored().thicknessError, 60.0);  // the unchanged "60" read again in g/cm²
  EXPECT_EQ(Stored().density, 0.0);
}

TEST_F(StdLayerViewTest, OnlyChangedBoxesAreWrittenAndNonNumbersRefused) {
  // Values that "%0.6lg" would round.
  Stored().thickness = 1.23456789e-5;
  Stored().density = 8.908765;
  LayerStdLayerCalView* view = OpenLayer();
  EXPECT_EQ(view->ThicknessBox()->GetValue(), "123.457");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(Stored().thickness, 1.23456789e-5);
  EXPECT_EQ(Stored().density, 8.908765);
  EXPECT_EQ(layersHost.changes, 0);
  // Another density of the same unit leaves the thickness as stored.
  view->DensityBox()->ChangeValue("9");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(Stored().density, 9.0);
  EXPECT_EQ(Stored().thickness, 1.23456789e-5);
  EXPECT_EQ(layersHost.changes, 1);

  struct Case {
    wxTextCtrl* box;
    const char* text;
  } cases[] = {{view->ThicknessBox(), "abc"}, {view->ThicknessErrorBox(), "1,5"}, {view->DensityBox(), "8.9 g"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    view = OpenLayer();
    wxTextCtrl* box = c.box == cases[0].box   ? view->ThicknessBox()
                      : c.box == cases[1].box ? view->ThicknessErrorBox()
                                              : view->DensityBox();
    box->ChangeValue(c.text);
    EXPECT_FALSE(view->UpdateData(true));
    ExpectMessage("Please enter a number.", "Std A");
    EXPECT_TRUE(HasFocus(box));
    EXPECT_EQ(Stored().thickness, 1.23456789e-5);
    EXPECT_EQ(Stored().density, 9.0);
  }
  EXPECT_EQ(layersHost.changes, 1);
}

TEST_F(StdLayerViewTest, TheGridEditsTheWorkingCopy) {
  LayerStdLayerCalView* view = OpenLayer();
  material::ui::FormGrid& grid = view->Grid();
  struct Edit {
    int row, column;
    const char* text;
    bool accepted;
  } edits[] = {
      {1, 1, "-1", false}, {1, 1, "x", false}, {1, 0, "1", false},  // the analyte's name is no value
      {0, 1, "1", false},  {1, 1, "90", true}, {2, 2, "0.1", true}, {2, 3, "340", true}, {2, 4, "3.4", true},
  };
  for (const Edit& e : edits)
    EXPECT_EQ(grid.ApplyEdit(e.row, e.column, e.text), e.accepted) << e.row << "," << e.column << " " << e.text;
  EXPECT_EQ(view->Working().GetC(0), 90.0);
  EXPECT_EQ(view->Working().GetCError(1), 0.1);
  EXPECT_EQ(view->Working().GetI(1), 340.0);
  EXPECT_EQ(view->Working().GetIError(1), 3.4);
  // A new concentration refreshes the total at once.
  EXPECT_EQ(view->TotalText()->GetLabel(), "95");

  // The grid's own edit: it starts with the value, and "-1" keeps it.
  wxWindow* window = grid.GetWindow();
  auto* edit = new wxTextCtrl(view, wxID_ANY);
  cellix::CellixEditNotify start;
  start.hdr.window = window;
  start.hdr.code = cellix::CELLIX_EDITSTART;
  start.row = 2;
  start.col = 1;
  start.edit = edit;
  platform::ui::ControlNotifyEvent startEvent(platform::ui::EVT_CONTROL_NOTIFY, IDC_SL_GRID, &start.hdr);
  ASSERT_TRUE(grid.OnNotify(startEvent));
  EXPECT_EQ(startEvent.GetReply(), 1);
  EXPECT_EQ(edit->GetValue(), "5");
  edit->ChangeValue("-1");
  cellix::CellixEditNotify end = start;
  end.hdr.code = cellix::CELLIX_EDITEND;
  platform::ui::ControlNotifyEvent endEvent(platform::ui::EVT_CONTROL_NOTIFY, IDC_SL_GRID, &end.hdr);
  ASSERT_TRUE(grid.OnNotify(endEvent));
  EXPECT_EQ(view->Working().GetC(1), 5.0);
  edit->Destroy();

  // Nothing reaches the standard before the save.
  EXPECT_EQ(Stored().GetC(0), 95.0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(Stored().GetC(0), 90.0);
  EXPECT_EQ(Stored().GetI(1), 340.0);
  EXPECT_EQ(layersHost.changes, 1);
}

TEST_F(StdLayerViewTest, WithoutASelectedLayerTheFormIsEmpty) {
  for (int layer : {-1, 3}) {
    SCOPED_TRACE(layer);
    layersHost.standardLayer = layer;
    LayerStdLayerCalView* view = OpenLayer();
    EXPECT_EQ(view->GetStandardLayer(), nullptr);
    EXPECT_EQ(view->Grid().Grid().GetNumRows(), 1u);
    EXPECT_EQ(view->ThicknessBox()->GetValue(), "");
    EXPECT_FALSE(view->ThicknessBox()->IsThisEnabled());
    EXPECT_EQ(view->ThicknessLabel()->GetLabel(), wxString::FromUTF8("Thickness (g/cm\xC2\xB2):"));
    EXPECT_TRUE(view->UpdateData(true));
  }
  EXPECT_EQ(layersHost.changes, 0);
}

// --- the spectrum view -----------------------------------------------------------------------------

std::vector<std::string> Symbols(const std::vector<assay::ui::AnalyteLabel>& labels) {
  std::vector<std::string> symbols;
  for (const assay::ui::AnalyteLabel& l : labels) symbols.push_back(l.symbol);
  return symbols;
}

TEST_F(LayerFormTest, LabelsKeepLayerAndAnalyteOrderAtEqualEnergies) {
  layers::QntLayerCal stack;
  stack.InsertLayer(0, layerstest::MakeLayer("Top", layerformstest::LayerCalibration(
                                                        "Top", material::CalcThickness,
                                                        {{"Zn", "A", 8.6}, {"Cu", "A", 8.0}, {"Ni", "B", 7.5}})));
  stack.InsertLayer(1, layerstest::MakeLayer("Base", layerformstest::LayerCalibration(
                                                         "Base", material::CalcConcentrations,
                                                         {{"Fe", "A", 8.0}, {"Cr", "A", 5.4}, {"Co", "A", 8.6}})));
  struct Case {
    const char* templ;
    std::vector<std::string> symbols;
  } cases[] = {{"A", {"Cr", "Cu", "Fe", "Zn", "Co"}}, {"B", {"Ni"}}, {"C", {}}};
  for (const Case& c : cases) EXPECT_EQ(Symbols(BuildLayerAnalyteLabels(stack, c.templ)), c.symbols) << c.templ;
}

class StdSpectrumViewTest : public LayerFormTest {
protected:
  LayerStandardEDSView* OpenSpectrum(int standard, int spectrum) {
    layersHost.standard = standard;
    layersHost.standardSpectrum = spectrum;
    auto* pane = new LayerStandardEDSPane();
    EXPECT_TRUE(pane->Create(frame, wxID_ANY));
    EXPECT_TRUE(pane->AttachLayers(nullptr, &layersHost));
    Place(pane);
    return pane->GetForm();
  }
};

TEST_F(StdSpectrumViewTest, ShowsTheSelectedSpectrumWithEveryLayersLabels) {
  LayerStandardEDSView* view = OpenSpectrum(1, cal.standards[1].GetSpectrumNum(kTube40));
  ASSERT_NE(view->GetEDS(), nullptr);
  EXPECT_EQ(view->GetEDS(), &cal.standards[1].spectra[static_cast<size_t>(cal.standards[1].GetSpectrumNum(kTube40))].spectrum);
  EXPECT_STREQ(view->GetAcqTmpl(), kTube40);
  EXPECT_EQ(view->GetLines(), &cal.lineSets[static_cast<size_t>(cal.GetLineSetNum(kTube40))]);
  EXPECT_EQ(Symbols(view->Labels()), (std::vector<std::string>{"Fe", "Ni", "Cu", "Au"}));
  Screenshot("layers_standard_spectrum.png");

  // A spectrum of a template no analyte uses shows no labels.
  assay::SpectrumStruct stray;
  stray.name = "Tube 10kV";
  stray.spectrum = assaytest::MakeSpectrum();
  cal.standards[0].spectra.push_back(stray);
  view = OpenSpectrum(0, cal.standards[0].GetSpectrumNum("Tube 10kV"));
  ASSERT_NE(view->GetEDS(), nullptr);
  EXPECT_TRUE(view->Labels().empty());
  EXPECT_EQ(view->GetLines(), nullptr);

  // Out of range: nothing.
  view = OpenSpectrum(0, 7);
  EXPECT_EQ(view->GetEDS(), nullptr);
  EXPECT_EQ(view->GetAcqTmpl(), nullptr);
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 0);
}

TEST_F(StdSpectrumViewTest, ChangedPeaksBecomeTheTemplatesLines) {
  LayerStandardEDSView* view = OpenSpectrum(0, cal.standards[0].GetSpectrumNum(kTube40));
  ASSERT_NE(view->GetEDS(), nullptr);
  velrixeds::Spectrum& s = *view->GetEDS();
  ASSERT_EQ(s.markedPks.GetNumPks(), 3u);
  // The Au peak is set to none, and a peak without element is taken by the
  // analyte whose window holds it (Fe of the nickel layer).
  const int au = s.markedPks.FindNearestPk(9.713);
  ASSERT_GE(au, 0);
  view->SetSelectedPk(au);
  view->RunPeakCommand(assay::ui::ID_CALEDS_SET_NONE);
  s.markedPks.GetPk(static_cast<unsigned>(s.markedPks.FindNearestPk(7.478))).elementSymbol.clear();
  s.markedPks.GetPk(static_cast<unsigned>(s.markedPks.FindNearestPk(7.478))).energy = 6.45;
  ViewHint hint(assay::ui::kHintMarkedPeaks, nullptr);
  view->OnUpdate(nullptr, &hint);
  const layers::LayerStandardLines& lines = cal.lineSets[static_cast<size_t>(cal.GetLineSetNum(kTube40))];
  ASSERT_EQ(lines.GetNLines(), 3u);
  EXPECT_EQ(lines.GetLine(0).energy, 6.45);
  EXPECT_EQ(lines.GetLine(0).GetElement(), "Fe");
  EXPECT_EQ(lines.GetLine(2).GetElement(), " ");
  EXPECT_EQ(layersHost.changes, 2);  // the menu's hint, then this one
  // The other standard's spectrum of the template is marked again.
  const layers::LayerStandardCal& other = cal.standards[1];
  const velrixeds::Spectrum& marked = other.spectra[static_cast<size_t>(other.GetSpectrumNum(kTube40))].spectrum;
  EXPECT_GE(marked.markedPks.FindNearestPk(6.45), 0);
  EXPECT_DOUBLE_EQ(marked.markedPks.GetPk(static_cast<unsigned>(marked.markedPks.FindNearestPk(6.45))).energy, 6.45);

  // Leaving a spectrum that was changed meanwhile tells the host.
  layersHost.changes = 0;
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 0);
  view->GetEDS()->markedPks.ClearPks();
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(layersHost.changes, 1);
}

}  // namespace
