// A user's whole path through the multi-layer windows, in real windows: a
// ".mal" calibration of gold on nickel on copper made from its template,
// its layers added with stored EDS calibrations, its marked lines, two
// multi-layer standards typed into the standard layer form, a layer
// dragged down and back, the standards' spectra (made from the suite's
// physics) pasted from the clipboard and fitted, the layer standards'
// response plot, the calibration stored and saved; then a result window
// whose sample's spectrum is pasted, fitted and computed, its thicknesses
// read in the result views and printed to PDF. And the bad inputs the
// windows report, with nothing stored lost.
#include <wx/docmdi.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "../../../assay/ui/tests/assaytreetest.h"
#include "../../../assay/ui/tests/plots_support.h"
#include "../../tests/layere2e_support.h"
#include "assayui/markedlines.h"
#include "assayui/resultforms.h"
#include "harvest/runrecords.h"
#include "kolmmfc/ui/printing.h"
#include "layers/layerstore.h"
#include "layersui/layerforms.h"
#include "layersui/layerplot.h"
#include "layersui/layerresults.h"
#include "layersui/layerscaldocs.h"
#include "layersui/layerscaltree.h"
#include "layersui/layersframes.h"
#include "layersui/layerswindows.h"
#include "layersui/qntlayersframe.h"
#include "layersui/qntlayerstree.h"
#include "material/constituents.h"
#include "material/ui/matlprintout.h"
#include "velrix/context.h"
#include "velrix/helpers.h"
#include "velrix/users.h"
#include "velrixeds/spectrum.h"

using assaytreetest::Settle;
using layers::QntLayerCal;
using layersui::LayersCalDoc;
using layersui::LayersCalFrame;
using layersui::LayersCalTreeView;
using layerstest::Stack;

namespace {

constexpr const char* kTemplate = "T";
constexpr const char* kCalName = "Au on Ni on Cu";

// A standard of the walk: its name and the stack it was made on (µm).
struct StandardStack {
  const char* name;
  double auUm, niUm;
};
const StandardStack kStandards[] = {{"Au1 Ni3", 1.0, 3.0}, {"Au3 Ni8", 3.0, 8.0}};

class LayersWalkTest : public assaytreetest::TreeFixture {
protected:
  void SetUp() override {
    TreeFixture::SetUp();
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = true;
    ASSERT_TRUE(record.WriteINI());
    // The module's physics and the stacks' model read the same database;
    // the forms' element lines come from the program's.
    velrix::SetElementDatabasePath(
        (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    std::string why;
    if (!synth::LoadProgramDatabase(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(instrument.Open(kTemplate, why)) << why;
    instrument.SetAnalytes(layerstest::AuNiCuStack(1.0, 4.0));
    savedForms = layersui::FormClasses();
    layersui::RegisterLayerCalForms(layersui::FormClasses());
    layersui::RegisterLayerPlotForm(layersui::FormClasses());
    layersui::RegisterLayerResultForms(layersui::FormClasses());
    malTemplate = layersui::RegisterLayersCalTemplates(*manager);
    ASSERT_NE(malTemplate, nullptr);
    layersui::RegisterLayersResultTemplate(*manager);
    previousSink = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString&) { refusals.push_back(text.utf8_string()); });
    layersui::QntLayersDoc::SetMessageSink(
        [this](const std::string& text, const std::string& caption, long style) {
          boxes.push_back({text, caption, style});
        });
  }
  void TearDown() override {
    for (wxDocument* doc : manager->GetDocumentsVector())
      for (wxView* view : doc->GetViewsVector())
        if (auto* tree = dynamic_cast<LayersCalTreeView*>(view)) {
          for (int i = 0; tree->IsAnalysing() && i < 20000; ++i) {
            tree->SetAbort();
            tree->HandleThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          if (tree->GetMatlFrame()) tree->GetMatlFrame()->SetForm(material::ui::GetNoMatlViewClass());
        }
    assay::ui::SetDialogRunner({});
    layersui::FormClasses() = savedForms;
    layersui::QntLayersDoc::SetMessageSink({});
    material::ui::SetFormMessageSink(previousSink);
    TreeFixture::TearDown();
  }

  static LayersCalTreeView& Tree(wxDocument& doc) {
    for (wxView* view : doc.GetViewsVector())
      if (auto* tree = dynamic_cast<LayersCalTreeView*>(view)) return *tree;
    throw std::runtime_error("no multi-layer tree");
  }
  static wxTreeItemId Find(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
      if (tree.GetItemText(c).utf8_string() == label) return c;
    return {};
  }
  // Polls the tree until its queue has run out; false on time-out.
  static bool RunQueue(LayersCalTreeView& tree) {
    for (int i = 0; i < 240000; ++i) {
      Settle();
      if (!tree.IsAnalysing()) return true;
      tree.HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static void Check(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->GetEventHandler()->ProcessEvent(event);
  }
  // The main window as the screen shows it, that frame on top.
  static bool SaveScreen(wxWindow& frame, const std::string& file) {
    return plotstest::SaveMainWindow(frame, file, true);
  }

  // The EDS calibrations of the three layers in the user's store: pure
  // gold and nickel films solved for their thickness, a copper base.
  void StoreLayerCalibrations() {
    constexpr double kAu = 19.32, kNi = 8.908, kCu = 8.96;
    const velrix::SourceStruct& tube = instrument.Tube();
    for (const layers::LayerCal& layer :
         {layerstest::TubeLayer("Au", {"Au"}, material::CalcThickness, {100}, kAu, 1e-4, true, tube),
          layerstest::TubeLayer("Ni", {"Ni"}, material::CalcThickness, {100}, kNi, 4e-4, true, tube),
          layerstest::TubeLayer("Cu", {"Cu"}, material::CalcConcentrations, {100}, kCu, 0, false, tube)}) {
      // The template carries the geometry the spectra are measured with.
      assay::MaterialCal cal = layer.cal;
      velrix::OpticsStruct& optics = cal.GetTemplate(0).settings.spectrum.optics;
      optics.sampleIncident = optics.sampleTakeoff = 45.0;
      ASSERT_TRUE(assay::WriteCal(cal));
    }
  }

  // A new ".mal" document from its template, its calibration item selected.
  LayersCalDoc* NewMal() {
    auto* doc = dynamic_cast<LayersCalDoc*>(malTemplate->CreateDocument(wxString(), wxDOC_NEW));
    if (doc == nullptr) return nullptr;
    doc->OnNewDocument();
    Settle();
    LayersCalTreeView& tree = Tree(*doc);
    tree.UseClipboard(&clipboard);
    Select(*tree.GetTreeCtrl(), Child(*tree.GetTreeCtrl(), tree.GetTreeCtrl()->GetRootItem(), 0));
    return doc;
  }
  // The calibration's name typed into the form of its item: a new
  // calibration has none, and the form refuses to be left without one.
  static void Rename(LayersCalTreeView& tree, const std::string& name) {
    Select(*tree.GetTreeCtrl(), tree.GetCurrentLayersRoot());
    layersui::LayerStdsCalView* lines = Form<layersui::LayerStdsCalPane>(tree);
    ASSERT_NE(lines, nullptr);
    lines->NameBox()->ChangeValue(wxString::FromUTF8(name));
    ASSERT_TRUE(lines->UpdateData(true));
    Settle();
  }

  // "Add Layer", then the layer form: its name, the stored calibration, its
  // standards and whether it is fixed.
  void AddLayer(LayersCalTreeView& tree, const std::string& name, const std::string& calibration, bool fixed) {
    auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdAddLayer));
    frame->DoLayersCommand(layersui::kIdCmdAddLayer);
    Settle();
    layersui::LayerCalView* form = Form<layersui::LayerCalPane>(tree);
    ASSERT_NE(form, nullptr) << name;
    form->NameBox()->ChangeValue(wxString::FromUTF8(name));
    Choose(form->CalibrationBox(), wxString::FromUTF8(calibration));
    Check(form->FixedBox(), fixed);
    if (!fixed) Choose(form->StandardsBox(), "Multi-Layer Standards");
    ASSERT_TRUE(form->UpdateData(true)) << name;
    Settle();
  }

  // The marked lines typed into the calibration's line form, each through
  // the line dialog: template, element and peak energy.
  void MarkLines(LayersCalTreeView& tree, const std::vector<assay::TemplateLineStruct>& lines) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    Select(ctrl, tree.GetCurrentLayersRoot());
    layersui::LayerStdsCalView* form = Form<layersui::LayerStdsCalPane>(tree);
    ASSERT_NE(form, nullptr);
    for (const assay::TemplateLineStruct& line : lines) {
      assay::ui::SetDialogRunner([&line](wxDialog& dialog) {
        auto* edit = dynamic_cast<assay::ui::EditPkDlg*>(&dialog);
        if (!edit) return assay::ui::EndDialogAs(dialog, wxID_CANCEL);
        edit->TransferDataToWindow();
        edit->TemplateBox()->SetStringSelection(kTemplate);
        EXPECT_TRUE(edit->ElementBox()->SetStringSelection(wxString::FromUTF8(line.GetElement())) ||
                    line.GetElement() == " ")
            << line.GetElement();
        edit->PeakBox()->ChangeValue(wxString::Format("%.4f", line.energy));
        edit->LoadLines();
        return assay::ui::EndDialogAs(dialog, wxID_OK);
      });
      ASSERT_TRUE(form->AddButton()->IsEnabled());
      form->OnAdd();
    }
    assay::ui::SetDialogRunner({});
    ASSERT_TRUE(form->UpdateData(true));
    Settle();
  }

  // "Add Standard" on the standards folder, its name, and per layer its
  // thickness (in the layer calibration's unit), density and composition.
  void AddStandard(LayersCalTreeView& tree, const std::string& name, const Stack& stack) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
    Select(ctrl, tree.GetLayerStandardsItem());
    ASSERT_TRUE(frame->IsLayersCommandEnabled(material::ui::kIdCmdAddStandard));
    frame->DoLayersCommand(material::ui::kIdCmdAddStandard);
    Settle();
    layersui::LayerStdCalView* named = Form<layersui::LayerStdCalPane>(tree);
    ASSERT_NE(named, nullptr);
    named->NameBox()->ChangeValue(wxString::FromUTF8(name));
    ASSERT_TRUE(named->UpdateData(true));
    Settle();
    const wxTreeItemId item = Find(ctrl, tree.GetLayerStandardsItem(), name);
    ASSERT_TRUE(item.IsOk()) << name;
    QntLayerCal& cal = *tree.GetLayersCal();
    for (size_t k = 0; k < stack.size(); ++k) {
      Select(ctrl, Child(ctrl, item, static_cast<int>(k)));
      layersui::LayerStdLayerCalView* form = Form<layersui::LayerStdLayerCalPane>(tree);
      ASSERT_NE(form, nullptr);
      const assay::MaterialCal& lc = cal.layers[k].cal;
      const double unit = material::GetThickUnitsMul(stack[k].density, lc.thicknessUnits);
      form->DensityBox()->ChangeValue(wxString::Format("%g", stack[k].density));
      form->ThicknessBox()->ChangeValue(wxString::Format("%.10g", stack[k].thickness * unit));
      for (unsigned a = 0; a < stack[k].wt.size(); ++a)
        ASSERT_TRUE(form->Grid().ApplyEdit(static_cast<int>(a) + 1, 1, wxString::Format("%g", stack[k].wt[a])));
      ASSERT_TRUE(form->UpdateData(true)) << name << " layer " << k;
      Settle();
    }
  }

  // A spectrum on the clipboard, as the spectrum program copies it.
  void CopySpectrum(const velrixeds::Spectrum& spectrum) {
    clipboard.Empty();
    clipboard.SetData(material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat),
                      velrixeds::CopySpectrum(spectrum));
  }

  // The walk's calibration, made and fitted in the windows.
  LayersCalDoc* MakeCalibration() {
    StoreLayerCalibrations();
    LayersCalDoc* doc = NewMal();
    if (doc == nullptr) return nullptr;
    LayersCalTreeView& tree = Tree(*doc);
    Rename(tree, kCalName);
    AddLayer(tree, "Gold", "AuCal", false);
    AddLayer(tree, "Nickel", "NiCal", false);
    AddLayer(tree, "Copper", "CuCal", true);
    MarkLines(tree, instrument.MarkedLines());
    for (const StandardStack& s : kStandards) AddStandard(tree, s.name, layerstest::AuNiCuStack(s.auUm, s.niUm));
    return doc;
  }

  // Each standard's spectrum pasted from the clipboard into "T", then
  // "Set Standard Line Intensities" on the calibration.
  void PasteAndFitStandards(LayersCalTreeView& tree) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
    ASSERT_NE(frame, nullptr);
    QntLayerCal& cal = *tree.GetLayersCal();
    // Each standard's spectrum pasted from the clipboard into "T".
    for (const StandardStack& s : kStandards) {
      CopySpectrum(instrument.Measure(layerstest::AuNiCuStack(s.auUm, s.niUm)));
      Select(ctrl, Find(ctrl, tree.GetLayerStandardsItem(), s.name));
      ASSERT_TRUE(frame->IsEDSCommandEnabled(assayui::kIdCmdFirstStndPaste)) << s.name;
      frame->DoEDSCommand(assayui::kIdCmdFirstStndPaste);
      Settle();
      EXPECT_EQ(ctrl.GetItemText(ctrl.GetSelection()), kTemplate) << s.name;
      auto* spectrumPane = FormAs<layersui::LayerStandardEDSPane>(tree);
      ASSERT_NE(spectrumPane, nullptr) << s.name;
      const layers::LayerStandardCal& standard = cal.standards[static_cast<size_t>(cal.GetStandardNum(s.name))];
      ASSERT_EQ(standard.spectra.size(), 1u);
      EXPECT_EQ(spectrumPane->GetForm()->GetSpectrumEntry(), &standard.spectra[0]);
      EXPECT_EQ(standard.spectra[0].spectrum.markedPks.GetNumPks(), instrument.MarkedLines().size()) << s.name;
    }

    // "Set Standard Line Intensities" on the standards folder, beside the
    // response plot: every standard's layers get their lines' intensities.
    Select(ctrl, tree.GetLayerStandardsItem());
    ASSERT_TRUE(frame->IsEDSCommandEnabled(assayui::kIdCmdFitStndPeaks));
    frame->DoEDSCommand(assayui::kIdCmdFitStndPeaks);
    ASSERT_TRUE(RunQueue(tree));
    for (const assaytreetest::Box& box : boxes) ADD_FAILURE() << box.caption << ": " << box.text;
    for (const layers::LayerStandardCal& s : cal.standards)
      for (unsigned k = 0; k < 3; ++k) EXPECT_GT(s.layers[k].GetI(0), 0.0) << s.name << " layer " << k;
  }

  // A result window over the stored calibration, its sample's spectrum of
  // "T" pasted: the unknown's, measured on the stack.
  layersui::QntLayersDoc* NewResult(const std::string& name, const Stack& stack) {
    SamplePosStruct position;
    position.item = kCalName;
    position.sampleName = name;
    position.spectrum = layerstest::TubeSpectrum(instrument.Tube());
    layersui::QntLayersDoc* result = layersui::NewResultDoc(position, kTemplate);
    if (result == nullptr) return nullptr;
    Settle();
    auto* results = dynamic_cast<layersui::QntLayersTreeView*>(result->GetTreeView());
    if (results == nullptr) return nullptr;
    results->UseClipboard(&clipboard);
    CopySpectrum(instrument.Measure(stack));
    Select(*results->GetTreeCtrl(), results->GetCurrentSampleItem());
    EXPECT_TRUE(result->IsCommandEnabled(layersui::kIdCmdFirstSamplePaste));
    result->DoCommand(layersui::kIdCmdFirstSamplePaste);
    Settle();
    return result;
  }

  // A command of the result window's menus, as its frame runs it, and the
  // queue it starts run to its end.
  static void RunResultCommand(layersui::QntLayersTreeView& results, int command) {
    auto* frame = dynamic_cast<layersui::QntLayersFrame*>(results.GetMatlFrame());
    ASSERT_NE(frame, nullptr);
    wxUpdateUIEvent update(material::ui::MatlWxId(command));
    update.SetEventObject(frame);
    frame->ProcessWindowEvent(update);
    ASSERT_TRUE(update.GetEnabled()) << command;
    wxCommandEvent event(wxEVT_MENU, material::ui::MatlWxId(command));
    frame->ProcessWindowEvent(event);
    ASSERT_TRUE(RunQueue(results)) << command;
  }

  // What a stored or saved calibration keeps: its layers, line sets and
  // fit settings, and its standards with their entries and spectra (the
  // counts and the marked lines; a fit's working curves are not kept).
  // The ".mal" file keeps the layers' calibrations and the fitted lines
  // less than exactly: there only their names and numbers are compared.
  static void ExpectSameStored(const QntLayerCal& back, const QntLayerCal& cal, bool exact) {
    EXPECT_EQ(back.name, cal.name);
    ASSERT_EQ(back.layers.size(), cal.layers.size());
    if (exact) {
      EXPECT_TRUE(back.layers == cal.layers);
    }
    for (size_t k = 0; k < cal.layers.size(); ++k) {
      EXPECT_EQ(back.layers[k].name, cal.layers[k].name);
      EXPECT_EQ(back.layers[k].cal.name, cal.layers[k].cal.name);
      EXPECT_EQ(back.layers[k].fixed, cal.layers[k].fixed);
      EXPECT_EQ(back.layers[k].standardType, cal.layers[k].standardType);
    }
    EXPECT_TRUE(back.lineSets == cal.lineSets);
    EXPECT_TRUE(back.fitSettings == cal.fitSettings);
    ASSERT_EQ(back.standards.size(), cal.standards.size());
    for (size_t s = 0; s < cal.standards.size(); ++s) {
      const layers::LayerStandardCal& a = back.standards[s];
      const layers::LayerStandardCal& b = cal.standards[s];
      EXPECT_EQ(a.name, b.name);
      EXPECT_TRUE(a.layers == b.layers) << b.name;
      ASSERT_EQ(a.spectra.size(), b.spectra.size()) << b.name;
      for (size_t k = 0; k < b.spectra.size(); ++k) {
        const velrixeds::Spectrum &x = a.spectra[k].spectrum, &y = b.spectra[k].spectrum;
        EXPECT_EQ(a.spectra[k].name, b.spectra[k].name);
        EXPECT_EQ(x.counts, y.counts) << b.name;
        EXPECT_EQ(x.markedPks.GetNumPks(), y.markedPks.GetNumPks()) << b.name;
        if (exact) {
          EXPECT_TRUE(x.markedPks == y.markedPks) << b.name;
        }
      }
    }
  }

  layerstest::StackInstrument instrument;
  layersui::LayersFormClasses savedForms;
  wxDocTemplate* malTemplate = nullptr;
  material::MemoryClipboard clipboard;
  material::ui::FormMessageSink previousSink;
  std::vector<std::string> refusals;
};

TEST_F(LayersWalkTest, AGoldOnNickelOnCopperCalibrationMeasuresAnUnknownsThicknesses) {
  LayersCalDoc* doc = MakeCalibration();
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(HasFatalFailure());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  QntLayerCal& cal = doc->cal;

  Select(ctrl, tree.GetCurrentLayersRoot());
  EXPECT_EQ(cal.name, kCalName);
  const wxTreeItemId root = tree.GetCurrentLayersRoot();
  EXPECT_EQ(ctrl.GetItemText(root), kCalName);

  // Three layers, two standards, one template, the line set as typed.
  EXPECT_EQ(Labels(ctrl, root), (std::vector<std::string>{"Gold", "Nickel", "Copper", "Multi-Layer Standards",
                                                          "Acquisition Templates"}));
  EXPECT_EQ(Labels(ctrl, Child(ctrl, root, 1)), std::vector<std::string>{"NiCal"});
  EXPECT_EQ(Labels(ctrl, tree.GetLayerStandardsItem()), (std::vector<std::string>{"Au1 Ni3", "Au3 Ni8"}));
  EXPECT_EQ(Labels(ctrl, tree.GetLayerTemplatesItem()), std::vector<std::string>{kTemplate});
  ASSERT_EQ(cal.GetNLayers(), 3u);
  EXPECT_TRUE(cal.layers[2].fixed);
  for (unsigned k : {0u, 1u}) EXPECT_EQ(cal.layers[k].standardType, layers::MultiLayerStandards) << k;
  ASSERT_GE(cal.GetLineSetNum(kTemplate), 0);
  EXPECT_EQ(cal.lineSets[static_cast<size_t>(cal.GetLineSetNum(kTemplate))].GetNLines(),
            instrument.MarkedLines().size());
  ASSERT_EQ(cal.standards.size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    const Stack stack = layerstest::AuNiCuStack(kStandards[s].auUm, kStandards[s].niUm);
    for (size_t k = 0; k < 3; ++k) {
      const material::BaseStandardCal& entry = cal.standards[s].layers[k];
      EXPECT_NEAR(entry.thickness, stack[k].thickness, 1e-12) << kStandards[s].name << " " << k;
      EXPECT_DOUBLE_EQ(entry.density, stack[k].density) << kStandards[s].name << " " << k;
      EXPECT_DOUBLE_EQ(entry.GetC(0), 100.0) << kStandards[s].name << " " << k;
    }
  }

  // The gold layer dragged onto the copper, and back on top: the standards'
  // entries follow their layers.
  Select(ctrl, root);
  const QntLayerCal before = cal;
  ASSERT_TRUE(tree.OnBegindrag(Child(ctrl, root, 0)));
  tree.OnDragOver(Child(ctrl, root, 2));
  tree.OnEndDrag(Child(ctrl, root, 2));
  Settle();
  EXPECT_EQ(Labels(ctrl, Child(ctrl, tree.GetLayerStandardsItem(), 0)),
            (std::vector<std::string>{"Nickel", "Copper", "Gold"}));
  EXPECT_EQ(cal.layers[2].name, "Gold");
  EXPECT_DOUBLE_EQ(cal.standards[1].layers[2].thickness, before.standards[1].layers[0].thickness);
  ASSERT_TRUE(tree.OnBegindrag(Child(ctrl, root, 2)));
  tree.OnDragOver(Child(ctrl, root, 0));
  tree.OnEndDrag(Child(ctrl, root, 0));
  Settle();
  EXPECT_TRUE(cal == before) << "dragged back, the calibration is as it was";
  EXPECT_EQ(Labels(ctrl, tree.GetCurrentLayersRoot()),
            (std::vector<std::string>{"Gold", "Nickel", "Copper", "Multi-Layer Standards", "Acquisition Templates"}));

  PasteAndFitStandards(tree);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(tree.HasFitted());

  // The layer standards' response plot beside the standards folder: the
  // gold layer's two standards plotted, responses within a few per cent.
  Select(ctrl, tree.GetLayerStandardsItem());
  layersui::LayerStdsPlotView* plot = Form<layersui::LayerStdsPlotPane>(tree);
  ASSERT_NE(plot, nullptr);
  ASSERT_TRUE(RunQueue(tree));
  plot->UpdatePlot();
  EXPECT_EQ(plot->GetLayerNum(), 0);
  EXPECT_EQ(plot->LayerBox()->GetStringSelection(), "Gold");
  ASSERT_EQ(plot->Plot().x.size(), 2u);
  for (double y : plot->Plot().y) EXPECT_GT(y, 0.0);
  EXPECT_EQ(plot->Statistics().n, 2u);
  EXPECT_LT(plot->Statistics().deviation, 0.05 * plot->Statistics().average);
  for (const wxTreeItemId& folder : {tree.GetLayerStandardsItem(), tree.GetLayerTemplatesItem()}) ctrl.Expand(folder);
  ctrl.Expand(Child(ctrl, tree.GetLayerStandardsItem(), 0));
  ASSERT_TRUE(SaveScreen(*frame, "layers_walk_response_plot.png"));

  // "Add to Registry", and the ".mal" file saved and opened again.
  boxes.clear();
  Select(ctrl, tree.GetCurrentLayersRoot());
  ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdLayersAddToRegistry));
  frame->DoLayersCommand(layersui::kIdCmdLayersAddToRegistry);
  Settle();
  for (const assaytreetest::Box& box : boxes) ADD_FAILURE() << box.caption << ": " << box.text;
  boxes.clear();
  // The stored calibrations' window shows where it went.
  layersui::LayersCalsDoc* window = layersui::FindLayersCalsWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetTreeView(), nullptr);
  wxTreeCtrl& storedCtrl = *window->GetTreeView()->GetTreeCtrl();
  ASSERT_TRUE(storedCtrl.GetSelection().IsOk());
  EXPECT_EQ(storedCtrl.GetItemText(storedCtrl.GetSelection()), kCalName);
  window->DeleteAllViews();
  Settle();
  QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal(kCalName, stored));
  ExpectSameStored(stored, cal, true);
  const std::filesystem::path mal = plotstest::ArtifactsDir() / "layers_walk.mal";
  std::filesystem::remove(mal);
  ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(mal.string())));
  EXPECT_FALSE(doc->IsModified());
  {
    // The file as a ".mal" document reads it.
    platform::Archive ar = platform::Archive::OpenFile(mal, platform::Archive::load);
    QntLayerCal read;
    read.Serialize(ar);
    ExpectSameStored(read, cal, false);
  }

  const Stack truth = layerstest::AuNiCuStack(2.0, 5.0);
  layersui::QntLayersDoc* result = NewResult("Unknown Au2 Ni5", truth);
  ASSERT_NE(result, nullptr);
  auto* results = dynamic_cast<layersui::QntLayersTreeView*>(result->GetTreeView());
  ASSERT_NE(results, nullptr);
  wxTreeCtrl& rctrl = *results->GetTreeCtrl();
  layers::QntLayersSample* sample = result->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->cal.name, kCalName);
  ASSERT_EQ(sample->data.spectra.size(), 1u);
  EXPECT_EQ(sample->data.spectra[0].spectrum.counts.size(), 4096u) << "the pasted spectrum";
  EXPECT_EQ(sample->data.spectra[0].spectrum.markedPks.GetNumPks(), instrument.MarkedLines().size());

  // "Determine Unknown Line Intensities", then "Compute Results".
  Select(rctrl, results->GetCurrentSampleItem());
  RunResultCommand(*results, layersui::kIdCmdDetermineIntensities);
  RunResultCommand(*results, layersui::kIdCmdComputeResults);
  for (const assaytreetest::Box& box : boxes) ADD_FAILURE() << box.caption << ": " << box.text;
  sample = result->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->error, "Success");

  // The thicknesses of the stack that made the spectrum: within 2.5 % and
  // within three of their reported errors, as the result views show them
  // (Ni at 5 um under 2 um of Au is near saturation: the counting error of
  // a standard's Ni line alone is 1.6 % on it).
  Select(rctrl, results->GetCurrentSampleItem());
  layersui::QntLayerView* view = Form<layersui::QntLayerPane>(*results);
  ASSERT_NE(view, nullptr);
  wxListCtrl* list = view->ResultList();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(view->ErrorText()->GetLabel(), "Success");
  for (unsigned k : {0u, 1u})
    EXPECT_EQ(list->GetItemText(static_cast<long>(k), 1).utf8_string(),
              layersui::LayerThicknessText(sample->cal.layers[k], sample->data.layers[k]));
  EXPECT_EQ(list->GetItemText(2, 1), "Bulk");
  for (unsigned k : {0u, 1u}) {
    SCOPED_TRACE(sample->cal.layers[k].name);
    const material::BaseStandardCal& e = sample->data.layers[k];
    const double t = truth[k].thickness;
    EXPECT_NEAR(e.thickness, t, 0.025 * t);
    EXPECT_GT(e.thicknessError, 0.0);
    EXPECT_NEAR(e.thickness, t, 3.0 * e.thicknessError);
    // The layer's own result view.
    Select(rctrl, Child(rctrl, results->GetCurrentSampleItem(), static_cast<int>(k)));
    layersui::QntLayerResultView* layerView = Form<layersui::QntLayerResultPane>(*results);
    ASSERT_NE(layerView, nullptr);
    const assay::MaterialCal& lc = sample->cal.layers[k].cal;
    const double unit = lc.GetThickUnitsMul(e.density);
    EXPECT_NEAR(std::atof(layerView->ThicknessText()->GetLabel().utf8_string().c_str()), e.thickness * unit,
                0.01 * e.thickness * unit);
  }
  Select(rctrl, results->GetCurrentSampleItem());
  rctrl.Expand(results->GetCurrentSampleItem());
  frame->Hide();
  parent->SendSizeEvent();
  ASSERT_TRUE(SaveScreen(*results->GetMatlFrame(), "layers_walk_result.png"));
  frame->Show();

  // The sample's results printed to PDF, with both films' thicknesses.
  Select(rctrl, results->GetCurrentSampleItem());
  std::unique_ptr<wxPrintout> printout(results->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  std::vector<std::string> printed;
  std::string printError;
  ASSERT_TRUE(plotstest::PrintReportToPDF(*printout, "layers_walk_result.pdf", printed, &printError)) << printError;
  const std::filesystem::path pdf = plotstest::ArtifactsDir() / "layers_walk_result.pdf";
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
  const auto wasPrinted = [&printed](const std::string& text) {
    return std::find(printed.begin(), printed.end(), text) != printed.end();
  };
  EXPECT_TRUE(wasPrinted("Sample Name: " + sample->name));
  for (unsigned k : {0u, 1u}) {
    const std::string text = layersui::LayerThicknessText(sample->cal.layers[k], sample->data.layers[k]);
    EXPECT_TRUE(wasPrinted(text)) << text;
  }
  // Read back from the PDF as a reader sees it: the result window's title,
  // the status and the thicknesses' unit.
  {
    const std::string command = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string read;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) read.append(buffer, n);
    const std::string unit = material::GetThickUnitsStr(sample->data.layers[0].density,
                                                        sample->cal.layers[0].cal.thicknessUnits);
    for (const std::string& text : {std::string("Velrix EDS Multi-Layer Quantitative Results"),
                                    std::string("Status: Success"), std::string("No Warnings"), " " + unit})
      EXPECT_NE(read.find(text), std::string::npos) << text << " in\n" << read;
  }

  // An unknown thinner than both standards: computed, and warned that its
  // thicknesses lie outside the range the standards cover, in the result
  // form as in the printout.
  const Stack thin = layerstest::AuNiCuStack(0.4, 1.5);
  layersui::QntLayersDoc* outside = NewResult("Unknown Au0.4 Ni1.5", thin);
  ASSERT_NE(outside, nullptr);
  auto* outsideTree = dynamic_cast<layersui::QntLayersTreeView*>(outside->GetTreeView());
  ASSERT_NE(outsideTree, nullptr);
  Select(*outsideTree->GetTreeCtrl(), outsideTree->GetCurrentSampleItem());
  RunResultCommand(*outsideTree, layersui::kIdCmdDetermineIntensities);
  RunResultCommand(*outsideTree, layersui::kIdCmdComputeResults);
  const layers::QntLayersSample* thinSample = outside->GetCurrentSample();
  ASSERT_NE(thinSample, nullptr);
  EXPECT_EQ(thinSample->error, "Success");
  for (unsigned k : {0u, 1u}) {
    SCOPED_TRACE(thinSample->cal.layers[k].name);
    EXPECT_NE(thinSample->warnings.find("Layer " + thinSample->cal.layers[k].name + ": the thickness"),
              std::string::npos)
        << thinSample->warnings;
    EXPECT_NEAR(thinSample->data.layers[k].thickness, thin[k].thickness, 0.05 * thin[k].thickness);
  }
  Select(*outsideTree->GetTreeCtrl(), outsideTree->GetCurrentSampleItem());
  layersui::QntLayerView* thinView = Form<layersui::QntLayerPane>(*outsideTree);
  ASSERT_NE(thinView, nullptr);
  EXPECT_NE(thinView->WarningsText()->GetLabel().Find("outside the range of its standards"), wxNOT_FOUND);
  std::unique_ptr<wxPrintout> thinPrintout(outsideTree->OnCreatePrintout());
  ASSERT_NE(thinPrintout, nullptr);
  printed.clear();
  ASSERT_TRUE(plotstest::PrintReportToPDF(*thinPrintout, "layers_walk_outside.pdf", printed, &printError))
      << printError;
  EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](const std::string& t) {
    return t.rfind("Warnings: Layer ", 0) == 0 && t.find("outside the range of its standards") != std::string::npos;
  }));
  EXPECT_TRUE(refusals.empty()) << refusals.front();
}

// Bad inputs, each a calibration pasted over the sample's copy in a result
// window: verification of the copy and the computation report them, and
// the stored calibration, the sample's spectrum and its intensities stay.
TEST_F(LayersWalkTest, BadLayersAreReportedAndNothingStoredIsLost) {
  LayersCalDoc* doc = MakeCalibration();
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(HasFatalFailure());
  LayersCalTreeView& tree = Tree(*doc);
  PasteAndFitStandards(tree);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(layers::WriteQntLayerCal(doc->cal));
  QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal(kCalName, stored));
  // Another stored calibration whose nickel layer has the nickel
  // calibration's name but measures iron too.
  QntLayerCal other = stored;
  other.name = "Other";
  assay::MaterialCal nickelIron = layerstest::TubeLayer("Ni", {"Ni", "Fe"}, material::CalcThickness, {90, 10}, 8.9,
                                                        4e-4, true, instrument.Tube())
                                      .cal;
  other.SetLayerCal(1, nickelIron);
  ASSERT_TRUE(layers::WriteQntLayerCal(other));

  // The messages: verification's box (checked where it has one) and the
  // computation's result text.
  struct Case {
    const char* what;
    std::function<void(QntLayerCal&)> edit;
    const char* verified;
    const char* computed;
  };
  const Case cases[] = {
      {"a layer without analytes",
       [](QntLayerCal& c) {
         layers::LayerCal empty;
         empty.name = "Strike";
         c.InsertLayer(1, empty);
       },
       "Error!\n\nLayer: Strike\n\nEvery layer must have at least one analyte",
       "Every layer must have at least one analyte"},
      // The other calibration's nickel layer measures iron too: no factor
      // is found, and the solver fails.
      {"a standard whose layers do not match",
       [](QntLayerCal& c) {
         c.layers[1].standardType = layers::StoredMultiLayerCal;
         c.layers[1].malName = "Other";
       },
       nullptr, "Error computing fp multi-layers"},
      {"a thickness analyte in the top layer only",
       [](QntLayerCal& c) {
         c.layers[0].byAttenuation = true;
         c.layers[0].thicknessAnalyte = "Au";
         c.layers[1].fixed = true;
       },
       nullptr, "Unable to find analyte in underlying layer chosen for thickness by attenuation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layersui::QntLayersDoc* result = NewResult(c.what, layerstest::AuNiCuStack(2.0, 5.0));
    ASSERT_NE(result, nullptr);
    auto* results = dynamic_cast<layersui::QntLayersTreeView*>(result->GetTreeView());
    ASSERT_NE(results, nullptr);
    wxTreeCtrl& rctrl = *results->GetTreeCtrl();
    const std::vector<uint32_t> counts = result->GetCurrentSample()->data.spectra.at(0).spectrum.counts;
    // The bad calibration pasted over the sample's copy, verified there.
    QntLayerCal bad = stored;
    c.edit(bad);
    ASSERT_TRUE(bad.CopyToClipboard(clipboard));
    Select(rctrl, results->GetSampleCalItem());
    ASSERT_TRUE(results->CanPaste());
    results->Paste();
    Settle();
    boxes.clear();
    Select(rctrl, results->GetSampleCalItem());
    auto* frame = dynamic_cast<layersui::QntLayersFrame*>(results->GetMatlFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsEDSCommandEnabled(assayui::kIdCmdVerifyCal));
    frame->DoEDSCommand(assayui::kIdCmdVerifyCal);
    if (c.verified) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0].text, c.verified);
    }
    // The computation refuses with its reason, shown in the result view.
    boxes.clear();
    Select(rctrl, results->GetCurrentSampleItem());
    RunResultCommand(*results, layersui::kIdCmdDetermineIntensities);
    RunResultCommand(*results, layersui::kIdCmdComputeResults);
    EXPECT_FALSE(boxes.empty()) << "the failure is shown";
    const layers::QntLayersSample* sample = result->GetCurrentSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->error, c.computed);
    Select(rctrl, results->GetCurrentSampleItem());
    layersui::QntLayerView* view = Form<layersui::QntLayerPane>(*results);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ErrorText()->GetLabel().utf8_string(), c.computed);
    // Nothing is lost: the sample's spectrum and its gold intensity, and
    // the stored calibration.
    EXPECT_EQ(sample->data.spectra.at(0).spectrum.counts, counts);
    const int gold = sample->cal.GetLayerNum("Gold");
    ASSERT_GE(gold, 0);
    EXPECT_GT(sample->data.layers[static_cast<size_t>(gold)].GetI(0), 0.0);
    QntLayerCal after;
    ASSERT_TRUE(layers::ReadQntLayerCal(kCalName, after));
    ExpectSameStored(after, stored, true);
  }
}

}  // namespace
