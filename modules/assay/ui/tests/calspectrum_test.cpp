// The calibration spectrum view: the analyte labels and their drawing
// rules as tables, then a standard's spectrum made by the suite's physics
// in the calibration frame, its marked peaks reassigned through the Shift +
// right click menu.
#include <wx/frame.h>
#include <wx/menu.h>

#include "platform/ui/message_window.h"
#include "plots_support.h"
#include "velrix/ui/wxbridge.h"

using assay::ui::AnalyteLabel;
using assay::ui::BaseCalEDSView;
using assay::ui::CalEDSPane;
using namespace plotstest;

namespace {

material::BaseAnalyteCal Analyte(const char* element, const char* templ, double keV) {
  return assaytest::MakeAnalyte(element, templ, keV, 0.2);
}

TEST(CalSpectrumLabels, SortedByEnergyWithTiesInCalibrationOrder) {
  assay::MaterialCal cal;
  const std::tuple<const char*, const char*, double> analytes[] = {
      {"Fe", "A", 6.404}, {"Cr", "A", 5.415}, {"Mn", "B", 5.899}, {"Co", "A", 6.404}, {"Ni", "A", 7.478}};
  unsigned i = 0;
  for (const auto& [el, templ, keV] : analytes) cal.InsertAnalyte(i++, Analyte(el, templ, keV));
  const std::vector<AnalyteLabel> labels = assay::ui::BuildAnalyteLabels(cal, "A");
  std::vector<std::string> symbols;
  for (const AnalyteLabel& l : labels) symbols.push_back(l.symbol);
  EXPECT_EQ(symbols, (std::vector<std::string>{"Cr", "Fe", "Co", "Ni"}));
  EXPECT_DOUBLE_EQ(labels[0].widthKeV, 0.2);
  EXPECT_TRUE(assay::ui::BuildAnalyteLabels(cal, "C").empty());
}

TEST(CalSpectrumLabels, ColoursBarsAndChannels) {
  EXPECT_EQ(assay::ui::LabelColourIndex(0), 0);
  EXPECT_EQ(assay::ui::LabelColourIndex(15), 15);
  EXPECT_EQ(assay::ui::LabelColourIndex(16), 0);  // the seventeenth label reuses the first colour
  struct Bar {
    int twips, ppi;
    plotix::RenderTypes type;
    int expected;
  };
  const Bar bars[] = {
      {15, 96, plotix::renderScreen, 1},     // 1.0 pixel
      {45, 96, plotix::renderScreen, 3},     // 3.0
      {15, 600, plotix::renderPrinter, 6},   // 6.25
      {15, 96, plotix::renderMetafile, 26},  // 26.5 hundredths of a millimetre, whatever the DC
      {0, 600, plotix::renderPrinter, 1},    // never thinner than 1
  };
  for (const Bar& b : bars)
    EXPECT_EQ(assay::ui::LabelBarThickness(b.twips, b.ppi, b.type), b.expected) << b.twips << " " << b.ppi;
  EXPECT_DOUBLE_EQ(assay::ui::ChannelToKeV(100.0, 10.0, 0.0), 1.005);
  EXPECT_DOUBLE_EQ(assay::ui::ChannelToKeV(0.0, 20.0, -50.0), -0.04);
}

class CalSpectrumViewTest : public PlotsFixture {
protected:
  // The view of the first spectrum of standard s.
  BaseCalEDSView* OpenSpectrum(int s) {
    Select(Child(Child(view->GetStandardsItem(), s), 0));
    auto* pane = FormAs<CalEDSPane>();
    return pane ? pane->GetView() : nullptr;
  }
  // A Shift + right click at energyKeV, the menu answered by choose.
  void ShiftRightClick(BaseCalEDSView& spec, double energyKeV, const std::function<int(wxMenu&)>& choose) {
    spec.SetMenuChooser([&choose](wxMenu& menu, const wxPoint&) { return choose(menu); });
    velrixeds::Spectrum* s = spec.GetEDS();
    const platform::ui::Rect plot = spec.GetGraph().GetGraphR(0);
    const double x = s->xChannels ? s->GetBinNum(energyKeV * 1000.0) : energyKeV;
    const int px = plot.left + plotix::GetX(spec.GetControl(), 0, x);
    const int py = (plot.top + plot.bottom) / 2;
    plotix::PLOTIX_MOUSE mouse;
    mouse.point = (px & 0xFFFF) | ((py & 0xFFFF) << 16);
    mouse.keys = platform::ui::MK_RBUTTON | platform::ui::MK_SHIFT;
    mouse.graph = 0;
    spec.RMouseDown(mouse);
    Settle();
  }
  static int IdOf(wxMenu& menu, const wxString& text) {
    for (wxMenuItem* item : menu.GetMenuItems())
      if (item->GetItemLabelText() == text) return item->GetId();
    return wxID_NONE;
  }
  static int PeakNear(const velrixeds::Spectrum& s, double keV) { return s.markedPks.FindNearestPk(keV); }
};

TEST_F(CalSpectrumViewTest, LabelsAndAPeakAssignedThroughTheMenu) {
  const SteelCalibration steel = MakeSteelCalibration();
  if (steel.cal.GetNStandards() != 3) GTEST_SKIP() << steel.why;
  Show(steel.cal);
  BaseCalEDSView* spec = OpenSpectrum(0);
  ASSERT_NE(spec, nullptr);
  ASSERT_NE(spec->GetEDS(), nullptr);
  EXPECT_STREQ(spec->GetAcqTmpl(), "SS 40kV");
  std::vector<std::string> symbols;
  for (const AnalyteLabel& l : spec->Labels()) symbols.push_back(l.symbol);
  EXPECT_EQ(symbols, (std::vector<std::string>{"Cr", "Fe", "Ni"}));
  EXPECT_EQ(spec->FindEl("Fe"), 1);
  EXPECT_EQ(spec->FindEl(" "), -1);
  ASSERT_TRUE(SaveFrame("calspec_view.png"));
  // The graph alone as the view paints it (the screen is shared with the
  // tests that run beside this one).
  {
    const wxSize size = spec->GetGraph().GetWindow()->GetClientSize();
    wxBitmap graph(size);
    {
      wxMemoryDC dc(graph);
      spec->Render(dc);
    }
    ASSERT_TRUE(graph.SaveFile(wxString((ArtifactsDir() / "calspec_graph.png").string()), wxBITMAP_TYPE_PNG));
  }

  const double feKeV = doc->cal.GetBaseCalAnalyte(0).peakEnergy;
  velrixeds::Spectrum& s = *spec->GetEDS();
  const int fe = PeakNear(s, feKeV);
  ASSERT_GE(fe, 0);
  ASSERT_EQ(s.markedPks.GetPk(static_cast<unsigned>(fe)).elementSymbol, "Fe");
  // The menu of the Fe peak: the fixed items, then one per label, the
  // peak's analyte checked; the peak goes to nickel.
  std::vector<wxString> items;
  bool noneChecked = true, feChecked = false, editEnabled = true;
  ShiftRightClick(*spec, feKeV, [&](wxMenu& menu) {
    for (wxMenuItem* item : menu.GetMenuItems())
      if (!item->IsSeparator()) items.push_back(item->GetItemLabelText());
    noneChecked = menu.IsChecked(IdOf(menu, "Set to None"));
    feChecked = menu.IsChecked(IdOf(menu, "Set to Fe"));
    editEnabled = menu.IsEnabled(IdOf(menu, "Edit Line"));
    return IdOf(menu, "Set to Ni");
  });
  EXPECT_EQ(spec->GetSelectedPk(), fe);
  EXPECT_EQ(items, (std::vector<wxString>{"Edit Line", "Remove Line", "Set to None", "Set to Cr", "Set to Fe",
                                          "Set to Ni"}));
  EXPECT_FALSE(noneChecked);
  EXPECT_TRUE(feChecked);
  EXPECT_FALSE(editEnabled);  // no line dialog in this program
  // The hint made the template's marked line follow the peak.
  EXPECT_EQ(view->lineUpdates, 1);
  const assay::TemplateLinesStruct& lines = doc->cal.GetTemplate(0).lines;
  const int line = lines.FindNearestLine(feKeV);
  ASSERT_GE(line, 0);
  EXPECT_EQ(lines.GetLine(static_cast<unsigned>(line)).GetElement(), "Ni");
  EXPECT_EQ(spec->GetEDS()->markedPks.GetPk(static_cast<unsigned>(PeakNear(*spec->GetEDS(), feKeV))).elementSymbol,
            "Ni");

  // Shown in channels, the click picks the peak of the clicked channel's
  // energy; "Set to None" clears the assignment.
  spec->ToggleBins();
  spec->SetGraphRanges(true);
  Settle();
  ASSERT_TRUE(spec->GetEDS()->xChannels);
  ShiftRightClick(*spec, feKeV, [&](wxMenu& menu) { return IdOf(menu, "Set to None"); });
  EXPECT_EQ(spec->GetSelectedPk(), PeakNear(*spec->GetEDS(), feKeV));
  EXPECT_EQ(spec->GetEDS()->markedPks.GetPk(static_cast<unsigned>(spec->GetSelectedPk())).elementSymbol, " ");
  ShiftRightClick(*spec, feKeV, [&](wxMenu& menu) {
    noneChecked = menu.IsChecked(IdOf(menu, "Set to None"));
    return IdOf(menu, "Set to Fe");
  });
  EXPECT_TRUE(noneChecked);
  EXPECT_EQ(lines.GetLine(static_cast<unsigned>(lines.FindNearestLine(feKeV))).GetElement(), "Fe");

  // With the line dialog of the marked lines, "Edit Line" edits the peak's
  // line; "Remove Line" removes the peak and its line.
  assay::ui::SetEditLineDialog([](const std::vector<std::string>& templates, const std::vector<std::string>& elements,
                                  assay::ui::EditedLine& edited, wxWindow*) {
    EXPECT_EQ(templates, std::vector<std::string>{"SS 40kV"});
    EXPECT_EQ(elements, (std::vector<std::string>{"Cr", "Fe", "Ni"}));
    edited.line.SetLine("Ka1");
    return true;
  });
  ShiftRightClick(*spec, feKeV, [&](wxMenu& menu) { return IdOf(menu, "Edit Line"); });
  EXPECT_EQ(lines.GetLine(static_cast<unsigned>(lines.FindNearestLine(feKeV))).GetLine(), "Ka1");
  assay::ui::SetEditLineDialog({});
  const unsigned before = lines.GetNLines();
  ShiftRightClick(*spec, feKeV, [&](wxMenu& menu) { return IdOf(menu, "Remove Line"); });
  EXPECT_EQ(lines.GetNLines(), before - 1);
  EXPECT_EQ(spec->GetEDS()->markedPks.GetNumPks(), before - 1);

  // Leaving the spectrum tells the tree that it was changed.
  Select(view->GetRootItem());
  EXPECT_EQ(view->spectrumChanges, 1);
}

TEST_F(CalSpectrumViewTest, TheMenuHoldsTwentyAnalytes) {
  assay::MaterialCal cal;
  cal.name = "Many";
  for (unsigned i = 0; i < 22; ++i) {
    const std::string el = "E" + std::to_string(i);
    cal.InsertAnalyte(i, Analyte(el.c_str(), "T", 1.0 + 0.25 * i));
  }
  cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.4, " ", "a")});
  const unsigned k = static_cast<unsigned>(cal.AddStandard());
  ASSERT_TRUE(cal.SetStandardSpectrum1(cal.GetCalStandard(k), "T", assaytest::MakeSpectrum(), assay::QDriftClear));
  Show(cal);
  BaseCalEDSView* spec = OpenSpectrum(0);
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->Labels().size(), 22u);
  EXPECT_EQ(spec->FindEl("E16"), 16);  // drawn in the first label's colour
  spec->SetSelectedPk(0);
  const std::unique_ptr<wxMenu> menu = spec->BuildPeakMenu();
  int setItems = 0;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    const int command = item->GetId() - velrix::ToWxId(0);
    if (command >= assay::ui::ID_CALEDS_SET_FIRST && command <= assay::ui::ID_CALEDS_SET_LAST) ++setItems;
    // No item reaches a command beyond the menu's own.
    EXPECT_TRUE(item->IsSeparator() || (command >= assay::ui::ID_CALEDS_EDIT && command <= assay::ui::ID_CALEDS_SET_NONE))
        << command;
  }
  EXPECT_EQ(setItems, assay::ui::kMaxMenuAnalytes);
  // A blank element text counts as none.
  EXPECT_TRUE(menu->IsChecked(velrix::ToWxId(assay::ui::ID_CALEDS_SET_NONE)));
  ASSERT_TRUE(SaveFrame("calspec_many_labels.png"));
}

// An unknown's spectrum of a result: the host is the result's current
// sample, here a plain object without a document, so the view hears its
// own hint.
struct SampleHost : assay::ui::CalSpectrumHost {
  assay::MaterialCal cal;
  assay::SpectrumStruct spectrum;
  std::vector<std::string> updates;
  int changes = 0;
  assay::MaterialCal* GetSpectrumCal() override { return &cal; }
  assay::SpectrumStruct* GetSelectedSpectrum() override { return &spectrum; }
  void UpdateTemplatePksWithSpectrum(velrixeds::Spectrum& s, const std::string& templ) override {
    updates.push_back(templ + ":" + s.markedPks.GetPk(0).elementSymbol);
  }
  void SpectrumChanged() override { ++changes; }
};

TEST_F(CalSpectrumViewTest, AnUnknownsSpectrumWithoutADocument) {
  SampleHost host;
  host.cal.InsertAnalyte(0, Analyte("Fe", "T", 6.404));
  host.cal.InsertAnalyte(1, Analyte("Cu", "Other", 8.048));
  host.spectrum.name = "T";
  host.spectrum.spectrum = assaytest::MakeSpectrum();
  velrixeds::MarkedPk pk;
  pk.energy = 6.4;
  pk.elementSymbol = "";
  host.spectrum.spectrum.markedPks.AddPk(pk);
  auto* frame = new wxFrame(parent, wxID_ANY, "Sample", wxPoint(0, 0), wxSize(800, 600));
  auto* pane = dynamic_cast<assay::ui::AssayPane*>(assay::ui::GetAssayViewClass()->CreateObject());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->Create(frame, wxID_ANY));
  ASSERT_TRUE(pane->Attach(nullptr, &host));
  frame->Show();
  Settle();
  BaseCalEDSView* spec = pane->GetView();
  ASSERT_NE(dynamic_cast<assay::ui::AssayView*>(spec), nullptr);
  ASSERT_EQ(spec->Labels().size(), 1u);  // Cu is measured with another template
  ShiftRightClick(*spec, 6.45, [](wxMenu& menu) {
    // An empty element text counts as none.
    EXPECT_TRUE(menu.IsChecked(IdOf(menu, "Set to None")));
    return IdOf(menu, "Set to Fe");
  });
  EXPECT_EQ(host.updates, std::vector<std::string>{"T:Fe"});
  EXPECT_TRUE(pane->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
  frame->Destroy();
  Settle();
}

}  // namespace
