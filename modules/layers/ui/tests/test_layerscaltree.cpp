// The multi-layer calibration tree in real windows: the layout of a
// calibration's layers, standards and templates, the form each item shows,
// renames, new layers, dragging layers, deleting, the clipboard, the
// standard-spectrum queue, verification, the shared templates, the context
// menus, the printed rows, and the frame's template commands.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <map>
#include <unistd.h>

#include "../../../assay/ui/tests/assaytreetest.h"
#include "../../tests/layertest_support.h"
#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "kolmmfc/ui/printing.h"
#include "layers/layerstore.h"
#include "material/ui/matlprintout.h"
#include "assayui/caldocs.h"
#include "velrix/ui/velrixapp.h"
#include "layersui/layerscaldocs.h"
#include "layersui/qntlayersdoc.h"
#include "material/ui/basetreeview.h"
#include "layersui/layerscaltree.h"
#include "layersui/layerforms.h"
#include "layersui/layersframes.h"
#include "layersui/layerplot.h"
#include "layersui/layersresources.h"
#include "material/reduction.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialforms.h"
#include "velrix/ui/wxbridge.h"
#include "velrix/users.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/edstemplate.h"
#include "velrixeds/ui/spectrumsheet.h"

using assaytreetest::Settle;
using layers::QntLayerCal;
using layersui::LayersCalDoc;
using layersui::LayersCalFrame;
using layersui::LayersCalsDoc;
using layersui::LayersCalTreeView;

namespace {

// Panes that stand for the multi-layer forms, one class per table entry.
class ProbeView : public material::ui::NoMatlView {
public:
  // Adds nothing to the empty form. The seven panes made from it differ only in their wxClassInfo,
  // and that is what FormClass returns and the tests compare.
  ProbeView(wxWindow* parent, layersui::LayersFormHost* host) : NoMatlView(parent, host) {}
};
// One class for each entry of the form table: if two entries shared a pane class, a test could not
// tell which entry the tree had used for the selected item.
LAYERS_FORM_PANE(ProbeNamePane, ProbeView)
LAYERS_FORM_PANE(ProbeLayerPane, ProbeView)
LAYERS_FORM_PANE(ProbeStandardPane, ProbeView)
LAYERS_FORM_PANE(ProbeLinesPane, ProbeView)
LAYERS_FORM_PANE(ProbeStdLayerPane, ProbeView)
LAYERS_FORM_PANE(ProbeSpectrumPane, ProbeView)
LAYERS_FORM_PANE(ProbePlotPane, ProbeView)
wxIMPLEMENT_DYNAMIC_CLASS(ProbeNamePane, layersui::LayersFormPane);
// The runtime class information is what lets InstallProbeForms put a pane into the form table as a
// bare wxClassInfo pointer, to be created later by default construction. Naming LayersFormPane as
// the base makes the pane count as one in runtime type checks.
wxIMPLEMENT_DYNAMIC_CLASS(ProbeLayerPane, layersui::LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(ProbeStandardPane, layersui::LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(ProbeLinesPane, layersui::LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(ProbeStdLayerPane, layersui::LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(ProbeSpectrumPane, layersui::LayersFormPane);
wxIMPLEMENT_DYNAMIC_CLASS(ProbePlotPane, layersui::LayersFormPane);

// The tree with the command factory open to the test.
class ProbeTree : public LayersCalTreeView {
public:
  using LayersCalTreeView::CreateThread;
  // Needed because the document template creates its view from class info: the tests hand
  // wxCLASSINFO(ProbeTree) to BuildEDSTemplate. The using-declaration above makes CreateThread
  // callable from outside without changing what it does.
  wxDECLARE_DYNAMIC_CLASS(ProbeTree);
};
wxIMPLEMENT_DYNAMIC_CLASS(ProbeTree, LayersCalTreeView);

// Three layers over two templates: "Top" (Ni, T1), "Middle" (Cu, T1) and
// "Base" (Zn, T2); "Std A" with spectra of T1 and T2, "Std B" with one of
// T1; a marked line in T1's line set.
QntLayerCal Plating(const std::string& name = "Plating") {
  // The order of the steps matters: the layers go in first, then the line sets are synchronised,
  // and only then are the standards built from the calibration.
  QntLayerCal cal;
  cal.name = name;
  cal.InsertLayer(0, layerstest::MakeLayer("Top", layerstest::MakeCal("Top cal", {{"Ni", "T1"}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Middle", layerstest::MakeCal("Middle cal", {{"Cu", "T1"}})));
  cal.InsertLayer(2, layerstest::MakeLayer("Base", layerstest::MakeCal("Base cal", {{"Zn", "T2"}})));
  cal.SyncLineSets();
  for (const char* s : {"Std A", "Std B"}) {
    // The standard is constructed from cal once its three layers are in, so it starts with an
    // entry for each of them. The tests rely on that when they index standard.layers[1] or expect
    // three layer items under a standard.
    layers::LayerStandardCal standard(cal);
    standard.name = s;
    cal.standards.push_back(standard);
  }
  // "Std A" gets spectra 0 (T1) and 1 (T2), "Std B" only spectrum 0 (T1). In the tree the spectra
  // come after the three layer entries, so T2 of "Std A" is child 4 of its standard and spectrum 4
  // - 3 = 1.
  cal.SetStandardSpectrum(cal.standards[0], "T1", layerstest::MakeSpectrum());
  cal.SetStandardSpectrum(cal.standards[0], "T2", layerstest::MakeSpectrum());
  cal.SetStandardSpectrum(cal.standards[1], "T1", layerstest::MakeSpectrum());
  // Gives T1's line set one Fe Ka1 line and leaves T2's without one. The copy test counts this one
  // line in the copied layer's template, and the marks test expects it on the T1 spectra of both
  // standards.
  cal.UpdateTemplatePks("T1", {assay::TemplateLineStruct(6.4, "Fe", "Ka1")});
  return cal;
}

// Fixture for the tree tests. It registers the multi-layer templates with the document manager,
// opens documents through them, and finds items by their position in the tree. Tests may replace
// entries of the global form table and install a file chooser; both are undone after each test.
class LayersTreeTest : public assaytreetest::TreeFixture {
protected:
  // The base fixture must be set up first, since it supplies the manager that the templates are
  // registered with. The operator record has useRegistry set, so the tests that store calibrations
  // work on the registry back end.
  void SetUp() override {
    TreeFixture::SetUp();
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = true;
    ASSERT_TRUE(record.WriteINI());
    // FormClasses() hands out a reference to one table shared by the whole program. This copy is
    // taken before a test can change it, so that TearDown can put the old entries back.
    savedForms_ = layersui::FormClasses();
    malTemplate = layersui::RegisterLayersCalTemplates(*manager);
    ASSERT_NE(malTemplate, nullptr);
  }
  // Hooks that tests install capture their local variables by reference. Restoring the form table
  // and emptying the file chooser here keeps a later test from calling into variables that no
  // longer exist. This happens before the base fixture is torn down.
  void TearDown() override {
    layersui::FormClasses() = savedForms_;
    layersui::SetLayersSaveFileChooser({});
    TreeFixture::TearDown();
  }

  // A new ".mal" window showing cal, its calibration item selected.
  LayersCalDoc* OpenMal(const QntLayerCal& cal, wxDocTemplate* t = nullptr) {
    // Going through a document template, and not constructing the document directly, is what gives
    // it a frame and a tree view. A caller may pass a template of its own, as the tests that need
    // ProbeTree do; otherwise the ".mal" template is used.
    auto* doc = dynamic_cast<LayersCalDoc*>((t ? t : malTemplate)->CreateDocument(wxString(), wxDOC_NEW));
    if (doc == nullptr) return nullptr;
    // The template's CreateDocument only makes the document and its views; in wxWidgets it is the
    // manager that calls OnNewDocument afterwards, so it is called here. The calibration is
    // assigned after it, because starting a new document clears the contents.
    doc->OnNewDocument();
    doc->cal = cal;
    LayersCalTreeView& tree = Tree(*doc);
    // The tree works on the fixture's in-memory clipboard, so tests neither read nor disturb the
    // desktop's. A window opened in another way, such as the stored calibrations window, needs
    // this call of its own.
    tree.UseClipboard(&clipboard);
    // Assigning doc->cal tells the view nothing. Without this refresh the tree would still show
    // the empty calibration that the document began with.
    tree.Refresh();
    Settle();
    return doc;
  }
  // Returns the first view that is a multi-layer tree. There is no null to return from a function
  // that yields a reference, so a document without such a view throws, and the test framework
  // reports that as a failure.
  static LayersCalTreeView& Tree(wxDocument& doc) {
    for (wxView* view : doc.GetViewsVector())
      if (auto* tree = dynamic_cast<LayersCalTreeView*>(view)) return *tree;
    throw std::runtime_error("no multi-layer tree");
  }
  // The calibration items are children of the control's own root item, so the calibration is child
  // 0 and not the root. In the stored calibrations window this is the first one listed.
  static wxTreeItemId Root(LayersCalTreeView& tree) {
    return Child(*tree.GetTreeCtrl(), tree.GetTreeCtrl()->GetRootItem(), 0);
  }
  // Each step is a zero-based child index, starting below the control's root. With three layers,
  // {0, 3, 0, 4} means the calibration, the standards folder behind the layers, "Std A", and the
  // item after its three layer entries and T1, which is T2. Adding or removing a layer shifts both
  // folders by one.
  static wxTreeItemId Path(LayersCalTreeView& tree, std::initializer_list<int> steps) {
    wxTreeItemId item = tree.GetTreeCtrl()->GetRootItem();
    for (int n : steps) item = Child(*tree.GetTreeCtrl(), item, n);
    return item;
  }
  // The second check catches a selection that was vetoed or moved elsewhere. A failed ASSERT
  // leaves only this helper, not the calling test, which goes on and may report further failures.
  static void Pick(LayersCalTreeView& tree, const wxTreeItemId& item) {
    ASSERT_TRUE(item.IsOk());
    Select(*tree.GetTreeCtrl(), item);
    ASSERT_EQ(tree.GetTreeCtrl()->GetSelection(), item);
  }
  // Asks the frame for the form it currently shows and returns the class of that form's window, or
  // null when there is no form. Comparing these pointers tells which table entry the selection
  // used.
  static wxClassInfo* FormClass(LayersCalTreeView& tree) {
    material::ui::MatlForm* form = tree.GetMatlFrame()->GetForm();
    return form ? form->GetFormWindow()->GetClassInfo() : nullptr;
  }
  static std::vector<std::string> LayerNames(const QntLayerCal& cal) {
    std::vector<std::string> names;
    for (const layers::LayerCal& l : cal.layers) names.push_back(l.name);
    return names;
  }
  // Fills the seven entries with distinct probe panes. The entries are looked up when an item is
  // selected, so a change to the table takes effect with the next selection; EachItemShowsItsForm
  // clears the table while its window is open and relies on that.
  void InstallProbeForms() {
    layersui::LayersFormClasses& forms = layersui::FormClasses();
    forms.calibrationName = wxCLASSINFO(ProbeNamePane);
    forms.layer = wxCLASSINFO(ProbeLayerPane);
    forms.standard = wxCLASSINFO(ProbeStandardPane);
    forms.standardLines = wxCLASSINFO(ProbeLinesPane);
    forms.standardLayer = wxCLASSINFO(ProbeStdLayerPane);
    forms.standardSpectrum = wxCLASSINFO(ProbeSpectrumPane);
    forms.standardsPlot = wxCLASSINFO(ProbePlotPane);
  }

  // Set in SetUp and used by OpenMal when a test passes no template of its own.
  wxDocTemplate* malTemplate = nullptr;
  // The trees are given this object's address, so it belongs to the fixture and not to OpenMal,
  // where it would be gone as soon as the window had been opened.
  material::MemoryClipboard clipboard;

private:
  layersui::LayersFormClasses savedForms_;
};

// Pins the layout that the index paths of the other tests depend on: the layers come first, then
// the standards folder, then the templates folder. Inside a standard, the layer entries come
// before the spectra.
TEST_F(LayersTreeTest, ThreeLayersAndTwoStandardsAreLaidOutUnderTheCalibration) {
  LayersCalDoc* doc = OpenMal(Plating());
  ASSERT_NE(doc, nullptr);
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  const wxTreeItemId root = Root(tree);
  Pick(tree, root);
  EXPECT_EQ(tree.GetCurrentLayersRoot(), root);
  EXPECT_EQ(Labels(ctrl, root),
            (std::vector<std::string>{"Top", "Middle", "Base", "Multi-Layer Standards", "Acquisition Templates"}));
  // Each layer holds its EDS calibration as the calibration tree shows it.
  EXPECT_EQ(Labels(ctrl, Child(ctrl, root, 1)), std::vector<std::string>{"Middle cal"});
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 1, 0})),
            (std::vector<std::string>{"Analytes", "Known Constituents", "Standards", "Acquisition Templates",
                                      "Reduction"}));
  EXPECT_EQ(Labels(ctrl, Child(ctrl, root, 3)), (std::vector<std::string>{"Std A", "Std B"}));
  // A standard lists only the spectra it has: "Std A" ends with T1 and T2, "Std B" with T1 alone,
  // although both folders know the same templates.
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3, 0})), (std::vector<std::string>{"Top", "Middle", "Base", "T1", "T2"}));
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3, 1})), (std::vector<std::string>{"Top", "Middle", "Base", "T1"}));
  // A template two layers use is listed once.
  EXPECT_EQ(Labels(ctrl, Child(ctrl, root, 4)), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 4, 0})), (std::vector<std::string>{"Source", "Optics", "Detector"}));
  EXPECT_EQ(ctrl.GetItemImage(root), layersui::kImageLayersCal);
  EXPECT_EQ(ctrl.GetItemImage(Child(ctrl, root, 0)), layersui::kImageLayer);
  EXPECT_EQ(ctrl.GetItemImage(Path(tree, {0, 3, 0, 3})), assayui::kImageStdSpectrum);

  // A spectrum pasted through the calibration shows up with the next update.
  doc->cal.SetStandardSpectrum(doc->cal.standards[1], "T2", layerstest::MakeSpectrum());
  // The spectrum was put straight into the calibration, behind the tree's back. This call makes
  // the tree compare its items with the data again and also marks the document as changed.
  tree.LayersChanged(nullptr, nullptr);
  Settle();
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3, 1})), (std::vector<std::string>{"Top", "Middle", "Base", "T1", "T2"}));
  EXPECT_TRUE(doc->IsModified());
}

// Selects each kind of item and compares the class of the form shown with the table entry expected
// for it, then checks what the tree reports as the current layer, standard, spectrum and template.
TEST_F(LayersTreeTest, EachItemShowsItsForm) {
  InstallProbeForms();
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  struct Case {
    std::initializer_list<int> path;
    wxClassInfo* form;
    const char* what;
  };
  // The calibration item uses the standardLines entry, not calibrationName, and both folders share
  // the standardsPlot entry. The last case leaves the table altogether: a layer's own calibration
  // gets the form of the ordinary calibration tree.
  const Case cases[] = {
      {{0}, wxCLASSINFO(ProbeLinesPane), "the calibration"},
      {{0, 1}, wxCLASSINFO(ProbeLayerPane), "a layer"},
      {{0, 3}, wxCLASSINFO(ProbePlotPane), "the standards"},
      {{0, 3, 1}, wxCLASSINFO(ProbeStandardPane), "a standard"},
      {{0, 3, 0, 2}, wxCLASSINFO(ProbeStdLayerPane), "a standard's layer"},
      {{0, 3, 0, 4}, wxCLASSINFO(ProbeSpectrumPane), "a standard's spectrum"},
      {{0, 4}, wxCLASSINFO(ProbePlotPane), "the templates"},
      {{0, 1, 0}, wxCLASSINFO(material::ui::CalMaterialPane), "a layer's calibration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pick(tree, Path(tree, c.path));
    EXPECT_EQ(FormClass(tree), c.form);
  }
  // Inside a layer the selection works on that layer's calibration.
  Pick(tree, Path(tree, {0, 1, 0}));
  EXPECT_EQ(tree.GetSelectedLayerNum(), 1);
  // Compares addresses, not values: the tree must work on the document's own layer calibration,
  // since edits made to a copy would be lost.
  EXPECT_EQ(tree.GetCalMatl(), &doc->cal.layers[1].cal);
  Pick(tree, Path(tree, {0, 3, 0, 4}));
  // A multi-layer standard's spectrum lies outside the layers, so no layer calibration is current.
  // Item 4 under "Std A" is spectrum 1, and no layer entry is selected, which is reported as -1.
  EXPECT_EQ(tree.GetCalMatl(), nullptr);
  EXPECT_EQ(tree.GetSelectedStandardNum(), 0);
  EXPECT_EQ(tree.GetSelectedStandardLayer(), -1);
  EXPECT_EQ(tree.GetSelectedStandardSpectrum(), 1);
  // The shared template's source form edits every layer's copy.
  Pick(tree, Path(tree, {0, 4, 0, 0}));
  EXPECT_EQ(tree.GetSelectedLineSetNum(), doc->cal.GetLineSetNum("T1"));
  ASSERT_NE(tree.GetSource(), nullptr);
  // The change is made on a copy, so only SetSource can carry the 42 into the layers. "Top" and
  // "Middle" are checked because they are the two that hold T1; "Base" was built with T2 only.
  velrix::SourceStruct source = *tree.GetSource();
  source.voltage = 42.0;
  tree.SetSource(source);
  for (unsigned layer : {0u, 1u}) {
    const assay::MaterialCal& lc = doc->cal.layers[layer].cal;
    EXPECT_EQ(lc.GetTemplate(static_cast<unsigned>(lc.FindTemplate("T1"))).settings.spectrum.source.voltage, 42.0);
  }
  // Without the forms' classes every entry is the empty form.
  layersui::FormClasses() = layersui::LayersFormClasses();
  Pick(tree, Path(tree, {0, 3}));
  EXPECT_EQ(FormClass(tree), material::ui::GetNoMatlViewClass());
}

// Runs the edits one after another on the same document, so the order counts: the three refused
// edits come first and must leave "Middle" and "Std B" in place, and the three accepted ones then
// rename those same items and the calibration.
TEST_F(LayersTreeTest, RefusedRenamesKeepTheOldLabel) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  struct Case {
    std::initializer_list<int> path;
    const char* text;
    const char* label;  // after the edit
  };
  const Case cases[] = {
      {{0, 1}, "Top", "Middle"},             // another layer's name
      {{0, 1}, "", "Middle"},                // no name
      {{0, 3, 1}, "Std A", "Std B"},         // another standard's name
      {{0, 1}, "Nickel strike", "Nickel strike"},
      {{0, 3, 1}, "Std C", "Std C"},
      {{0}, "Gold plating", "Gold plating"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const wxTreeItemId item = Path(tree, c.path);
    Pick(tree, item);
    tree.HandleEndLabelEdit(item, c.text, false);
    Settle();
    // The item is looked up again by its path after the events have settled, so the check reads
    // the label now at that position, whatever an accepted rename did to the items.
    EXPECT_EQ(ctrl.GetItemText(Path(tree, c.path)).utf8_string(), c.label);
  }
  EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Top", "Nickel strike", "Base"}));
  EXPECT_EQ(doc->cal.standards[1].name, "Std C");
  EXPECT_EQ(doc->cal.name, "Gold plating");
  // The standard's layer items follow the rename.
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3, 0})),
            (std::vector<std::string>{"Top", "Nickel strike", "Base", "T1", "T2"}));
  // Refused names are turned down silently: the old label comes back and no message box is shown.
  EXPECT_TRUE(boxes.empty());
}

// Works on the window over the store, where the names must be unique among the stored calibrations
// and a deletion is final, so it has to be confirmed.
TEST_F(LayersTreeTest, TheCalibrationsWindowRefusesAStoredNameAndAsksBeforeDeleting) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Plating("Plating")));
  ASSERT_TRUE(layers::WriteQntLayerCal(Plating("Brass")));
  // The store is filled before the window is opened. "Brass" is listed first although it was
  // written second, so "Plating" is child 1 of the control's root below.
  LayersCalsDoc* doc = layersui::OpenLayersCalsWindow();
  ASSERT_NE(doc, nullptr);
  Settle();
  LayersCalTreeView& tree = Tree(*doc);
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  EXPECT_EQ(Labels(ctrl, ctrl.GetRootItem()), (std::vector<std::string>{"Brass", "Plating"}));
  // Whether an item is already selected when the window opens is not fixed here, so the disabled
  // state is checked only when there is none.
  if (!ctrl.GetSelection().IsOk()) {
    EXPECT_FALSE(frame->IsLayersCommandEnabled(material::ui::kIdCmdAddStandard))
        << "no calibration item was selected yet";
  }

  const wxTreeItemId plating = Child(ctrl, ctrl.GetRootItem(), 1);
  // Selecting an item makes its stored calibration the document's current one, which the next line
  // reads back. The commands for adding to a calibration depend on such a selection.
  Pick(tree, plating);
  EXPECT_EQ(doc->cal.name, "Plating");
  EXPECT_TRUE(frame->IsLayersCommandEnabled(material::ui::kIdCmdAddStandard));
  // Differs from the stored "Brass" only in case and is still refused, so names in the store are
  // compared without regard to case.
  tree.HandleEndLabelEdit(plating, "BRASS", false);
  EXPECT_EQ(ctrl.GetItemText(plating), "Plating");
  EXPECT_EQ(doc->cal.name, "Plating");
  boxes.clear();

  // Deleting asks first; No keeps the stored calibration.
  ASSERT_TRUE(tree.CanDelete());
  // The fixture's message hook answers the question with this flag. With No, the first Delete must
  // show one box naming the calibration and leave it stored; with Yes, the second Delete removes
  // it from the store and from the tree.
  answerYes = false;
  tree.Delete();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Plating"), std::string::npos);
  EXPECT_TRUE(layers::QntLayerCalNameUsed("Plating"));
  answerYes = true;
  tree.Delete();
  Settle();
  EXPECT_FALSE(layers::QntLayerCalNameUsed("Plating"));
  EXPECT_TRUE(layers::QntLayerCalNameUsed("Brass"));
  EXPECT_EQ(Labels(ctrl, ctrl.GetRootItem()), std::vector<std::string>{"Brass"});
}

// Adds two layers in a row, so that the second one finds the default name taken and gets the
// suffix "1". Both go behind the existing layers and in front of the two folders.
TEST_F(LayersTreeTest, NewLayersTakeFreeNamesBeforeTheFolders) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  Pick(tree, Root(tree));
  tree.AddNewLayer();
  Settle();
  tree.AddNewLayer();
  Settle();
  EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Top", "Middle", "Base", "New Layer", "New Layer1"}));
  // Without stored EDS calibrations the new layer's calibration is empty.
  EXPECT_EQ(doc->cal.layers[3].cal.GetNAnalytes(), 0u);
  EXPECT_EQ(Labels(ctrl, Root(tree)), (std::vector<std::string>{"Top", "Middle", "Base", "New Layer", "New Layer1",
                                                                 "Multi-Layer Standards", "Acquisition Templates"}));
  EXPECT_EQ(ctrl.GetItemText(ctrl.GetSelection()), "New Layer1");
  // Every standard has an entry for the new layers.
  EXPECT_EQ(doc->cal.standards[0].layers.size(), 5u);
  // The two new layers push the standards folder from child 3 to child 5. "Std B" also lists them,
  // before its one spectrum.
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 5, 1})),
            (std::vector<std::string>{"Top", "Middle", "Base", "New Layer", "New Layer1", "T1"}));
}

// Drives a drag as the control would: begin on the source item, move over the target, drop on it.
// Both the order of the layers and the data that hangs on them are checked.
TEST_F(LayersTreeTest, ALayerIsDraggedOntoAnotherLayerButNotOntoTheFolders) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  Pick(tree, Root(tree));
  for (int folder : {3, 4}) {
    SCOPED_TRACE(folder);
    // Starting to drag a layer is allowed; it is the drop on a folder that must change nothing.
    // Children 3 and 4 are the standards and the templates folder.
    ASSERT_TRUE(tree.OnBegindrag(Path(tree, {0, 0})));
    tree.OnDragOver(Path(tree, {0, folder}));
    tree.OnEndDrag(Path(tree, {0, folder}));
    Settle();
    EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Top", "Middle", "Base"}));
  }
  EXPECT_FALSE(tree.OnBegindrag(Path(tree, {0, 3}))) << "a folder is never dragged";

  // The expected result is computed on a copy with the model's own MoveLayer. Moving 0 to 2 turns
  // Top, Middle, Base into Middle, Base, Top, and comparing the whole calibrations also covers
  // what the standards hold for each layer.
  QntLayerCal expected = doc->cal;
  expected.MoveLayer(0, 2);
  ASSERT_TRUE(tree.OnBegindrag(Path(tree, {0, 0})));
  tree.OnDragOver(Path(tree, {0, 2}));
  tree.OnEndDrag(Path(tree, {0, 2}));
  Settle();
  EXPECT_EQ(LayerNames(doc->cal), LayerNames(expected));
  EXPECT_TRUE(doc->cal == expected);
  EXPECT_EQ(Labels(ctrl, Root(tree)),
            (std::vector<std::string>{"Middle", "Base", "Top", "Multi-Layer Standards", "Acquisition Templates"}));
  EXPECT_EQ(ctrl.GetItemText(ctrl.GetSelection()), "Top");
  // Each layer item holds its own calibration again.
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 2})), std::vector<std::string>{"Top cal"});

  // Move Up and Move Down through the frame.
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // "Top" is still selected and is now the last layer, so it cannot go further down. Moving it up
  // once swaps it with "Base", which gives Middle, Top, Base.
  EXPECT_FALSE(frame->IsLayersCommandEnabled(layersui::kIdCmdMoveLayerDown));
  ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdMoveLayerUp));
  frame->DoLayersCommand(layersui::kIdCmdMoveLayerUp);
  Settle();
  EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Middle", "Top", "Base"}));
}

// The deletions run from the inside out. Standards and spectra go first, while the three layers
// still keep the standards folder at child 3; the layer goes last, because its removal moves the
// folders.
TEST_F(LayersTreeTest, DeleteRemovesStandardsSpectraAndLayersButNotAStandardsLayerEntry) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();

  Pick(tree, Path(tree, {0, 3, 0, 1}));
  EXPECT_FALSE(tree.CanDelete()) << "a standard's layer entry belongs to the layer";
  // Delete is called although CanDelete refused, to show that the operation itself does nothing
  // here and does not rely on the menu being disabled.
  tree.Delete();
  EXPECT_EQ(doc->cal.standards.size(), 2u);

  Pick(tree, Path(tree, {0, 3, 1}));
  ASSERT_TRUE(tree.CanDelete());
  tree.Delete();
  Settle();
  ASSERT_EQ(doc->cal.standards.size(), 1u);
  EXPECT_EQ(doc->cal.standards[0].name, "Std A");
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3})), std::vector<std::string>{"Std A"});

  // Child 4 of "Std A" is its T2 spectrum, behind three layer entries and T1. Deleting it leaves
  // the T1 spectrum and the standard itself.
  Pick(tree, Path(tree, {0, 3, 0, 4}));
  ASSERT_TRUE(tree.CanDelete());
  tree.Delete();
  Settle();
  EXPECT_EQ(doc->cal.standards[0].spectra.size(), 1u);
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 3, 0})), (std::vector<std::string>{"Top", "Middle", "Base", "T1"}));

  Pick(tree, Path(tree, {0, 1}));
  ASSERT_TRUE(tree.CanDelete());
  tree.Delete();
  Settle();
  EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Top", "Base"}));
  // Deleting the layer "Middle" also takes its entry out of the remaining standard: three entries
  // become two, so the standards still match the layers by index.
  EXPECT_EQ(doc->cal.standards[0].layers.size(), 2u);
  EXPECT_EQ(Labels(ctrl, Root(tree)),
            (std::vector<std::string>{"Top", "Base", "Multi-Layer Standards", "Acquisition Templates"}));
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 1})), std::vector<std::string>{"Base cal"});

  // The calibration item of a ".mal" document is not deleted.
  Pick(tree, Root(tree));
  EXPECT_FALSE(tree.CanDelete());
  EXPECT_TRUE(doc->IsModified());
}

// Checks what Copy puts on the clipboard for a calibration, for a standard's layer entry and for a
// standard's spectrum, one after another on the same clipboard.
TEST_F(LayersTreeTest, CopyPutsTheCalibrationWithItsLinesAndLeavesTheShownOneAlone) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  // A full copy to compare with afterwards: the copied calibration gets the line sets written into
  // its layers' templates, and that must not happen to the one on show.
  const QntLayerCal before = doc->cal;
  Pick(tree, Root(tree));
  ASSERT_TRUE(tree.CanCopy());
  ASSERT_TRUE(tree.Copy());
  EXPECT_TRUE(clipboard.IsFormatAvailable(QntLayerCal::GetFormatId()));
  EXPECT_TRUE(clipboard.IsTextAvailable());
  EXPECT_TRUE(doc->cal == before) << "the shown calibration is not changed by the copy";
  QntLayerCal back;
  ASSERT_TRUE(back.PasteFromClipboard(clipboard));
  const assay::MaterialCal& top = back.layers[0].cal;
  EXPECT_EQ(top.GetTemplate(static_cast<unsigned>(top.FindTemplate("T1"))).lines.Lines().size(), 1u)
      << "the copy carries the standards' lines in the layers' templates";

  // A standard's layer goes as a single-layer standard of that layer.
  Pick(tree, Path(tree, {0, 3, 0, 1}));
  ASSERT_TRUE(tree.Copy());
  // The format comes from the layer's own calibration, so the entry can be pasted there as a
  // standard. The calibration format of the previous copy must be gone, which means the tree
  // clears the clipboard before it puts new data on it.
  EXPECT_TRUE(clipboard.IsFormatAvailable(doc->cal.layers[1].cal.GetStandardFormatType()));
  EXPECT_FALSE(clipboard.IsFormatAvailable(QntLayerCal::GetFormatId()));
  // A standard's spectrum goes as a spectrum.
  Pick(tree, Path(tree, {0, 3, 0, 3}));
  ASSERT_TRUE(tree.Copy());
  EXPECT_TRUE(clipboard.IsFormatAvailable(material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat)));
}

// The text and the enabled state of Paste depend on two things together: which formats are present
// and which item is selected.
TEST_F(LayersTreeTest, PasteTextFollowsWhatTheClipboardHoldsAndTheSelection) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  const unsigned spectrumFormat = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  struct Case {
    bool spectrum, calibration;
    std::initializer_list<int> path;
    const char* text;
  };
  // A spectrum is pasted only onto a selected spectrum item, and there it wins over a calibration
  // that is also present. On the standards folder a spectrum alone offers nothing, while a
  // calibration can be pasted there.
  const Case cases[] = {
      {true, false, {0, 3}, ""},
      {true, true, {0, 3}, "Paste Multi-Layer Calibration"},
      {true, false, {0, 3, 0, 3}, "Paste Into Current Spectrum"},
      {true, true, {0, 3, 0, 3}, "Paste Into Current Spectrum"},
      {false, true, {0}, "Paste Multi-Layer Calibration"},
      {false, false, {0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spectrum << c.calibration << " " << c.text);
    // Formats add up on the clipboard, so it has to be emptied for each case. The spectrum goes on
    // first, and CopyToClipboard leaves it there; the fourth case, with both formats, depends on
    // that.
    clipboard.Empty();
    if (c.spectrum) clipboard.SetData(spectrumFormat, velrixeds::CopySpectrum(layerstest::MakeSpectrum()));
    if (c.calibration) {
      ASSERT_TRUE(Plating("Other").CopyToClipboard(clipboard));
    }
    Pick(tree, Path(tree, c.path));
    EXPECT_EQ(tree.PasteText().utf8_string(), c.text);
    // An empty text and a disabled command must go together: Paste is possible exactly when there
    // is a text for it.
    EXPECT_EQ(tree.CanPaste(), *c.text != '\0');
  }
}

// In the stored window a pasted calibration becomes a new entry. It carries the name "Plating",
// which is taken, so it is stored as "Plating1" and becomes the selected one, while the original
// stays.
TEST_F(LayersTreeTest, APastedCalibrationInTheWindowIsStoredBesideTheShownOne) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Plating("Plating")));
  LayersCalsDoc* doc = layersui::OpenLayersCalsWindow();
  ASSERT_NE(doc, nullptr);
  LayersCalTreeView& tree = Tree(*doc);
  // This window was not opened by OpenMal, so the test's clipboard has to be set here, before
  // anything is pasted.
  tree.UseClipboard(&clipboard);
  Pick(tree, Root(tree));
  // The clipboard's calibration bears the shown one's name.
  ASSERT_TRUE(Plating("Plating").CopyToClipboard(clipboard));
  tree.Paste();
  Settle();
  std::vector<std::string> names;
  layers::GetQntLayerCalList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Plating", "Plating1"}));
  EXPECT_EQ(doc->cal.name, "Plating1");
  EXPECT_EQ(tree.GetTreeCtrl()->GetItemText(tree.GetTreeCtrl()->GetSelection()), "Plating1");
}

// First checks which command CreateThread makes for a request, then that fitting from the
// calibration item queues one request for each spectrum of the standards.
TEST_F(LayersTreeTest, FitStndPksQueuesEverySpectrumInStandardThenSpectrumOrder) {
  // A second ".mal" template whose view is ProbeTree, so that the test can call CreateThread
  // directly.
  auto* probe = velrixeds::BuildEDSTemplate(manager, layersui::kIdrLayersCalDocument, wxCLASSINFO(LayersCalDoc),
                                            wxCLASSINFO(LayersCalFrame), wxCLASSINFO(ProbeTree));
  ASSERT_NE(probe, nullptr);
  QntLayerCal cal = Plating();
  cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
  LayersCalDoc* doc = OpenMal(cal, probe);
  // If the template had created another view class, this cast to a reference would throw and end
  // the test at once.
  auto& tree = dynamic_cast<ProbeTree&>(Tree(*doc));

  // The command of each extraction mode.
  material::ui::AnalysisQueueItem request;
  // A request names its standard and its spectrum by name, not by index, so it can be recognised
  // as outdated when either has gone in the meantime.
  request.type = layersui::kRequestLayerFitStandard;
  request.ownerName = "Std B";
  request.itemName = "T1";
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    doc->cal.fitSettings.extractionMode = mode;
    // The caller owns the command that CreateThread returns. Modes 0 and 1 must give the peak fit
    // command, modes 2 and 3 the direct intensity command, and never the other one.
    std::unique_ptr<velrix::BaseThreadedCommand> command(tree.CreateThread(request));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(dynamic_cast<layers::LayersDirectIntensityCommand*>(command.get()) != nullptr, mode >= 2);
    EXPECT_EQ(dynamic_cast<layers::LayersPkFitCommand*>(command.get()) != nullptr, mode < 2);
  }
  // A request whose standard or spectrum is gone makes no command.
  request.itemName = "T2";
  // "Std B" has a T1 spectrum but none of T2, so this request has no target. The unique_ptr would
  // free a command that was returned by mistake.
  EXPECT_EQ(std::unique_ptr<velrix::BaseThreadedCommand>(tree.CreateThread(request)), nullptr);

  // The loop above left the mode at 3; the queue is tested with the peak fit mode that the
  // document was opened with.
  doc->cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
  Pick(tree, Root(tree));
  tree.FitStndPks();
  // The first request has already been taken off the queue and is being worked on, so it is read
  // from GetCurrent and the rest from GetQueue. Together they must give Std A/T1, Std A/T2 and Std
  // B/T1.
  std::vector<std::pair<std::string, std::string>> started = {{tree.GetCurrent().ownerName, tree.GetCurrent().itemName}};
  for (const material::ui::AnalysisQueueItem& item : tree.GetQueue()) {
    EXPECT_EQ(item.type, layersui::kRequestLayerFitStandard);
    started.emplace_back(item.ownerName, item.itemName);
  }
  EXPECT_EQ(tree.GetCurrent().type, layersui::kRequestLayerFitStandard);
  EXPECT_EQ(started, (std::vector<std::pair<std::string, std::string>>{{"Std A", "T1"}, {"Std A", "T2"}, {"Std B", "T1"}}));
  EXPECT_TRUE(tree.IsAnalysing());
}

// Feeds made-up findings straight to the report, so the order, the wording and the skipping can be
// checked without a calibration that really has these problems.
TEST_F(LayersTreeTest, VerificationShowsErrorsFirstAndSkipsFindingsOfNoLayer) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  // The analyte is left at -1 for a finding about the layer as a whole; the message then has no
  // "Analyte" line. A layer of -1 stands for a finding that belongs to no layer.
  const auto finding = [](const char* text, bool error, int layer, int analyte = -1) {
    assay::CheckStruct check;
    check.text = text;
    check.error = error;
    check.analyte = analyte;
    return layers::LayerCheckStruct(check, layer);
  };
  // Four findings give three boxes. The error comes second in the list but is shown first, the two
  // warnings follow in their own order, and the last one is dropped because it has no layer, even
  // though it is an error.
  const std::vector<layers::LayerCheckStruct> findings = {finding("first warning", false, 1),
                                                          finding("the error", true, 0, 0),
                                                          finding("second warning", false, 1), finding("none", true, -1)};
  tree.ReportLayerMessages("Plating", findings);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Error!\n\nLayer: Top\nAnalyte: Ni\n\nthe error");
  EXPECT_EQ(boxes[1].text, "Warning!\n\nLayer: Middle\n\nfirst warning");
  EXPECT_EQ(boxes[2].text, "Warning!\n\nLayer: Middle\n\nsecond warning");
  EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
  EXPECT_EQ(boxes[0].caption, "Plating");

  boxes.clear();
  // The fixture's hook now answers Cancel, so the report must stop after the first box and leave
  // the two warnings out.
  answerCancel = true;
  tree.ReportLayerMessages("Plating", findings);
  EXPECT_EQ(boxes.size(), 1u) << "Cancel ends the report";

  wxString text;
  Pick(tree, Root(tree));
  EXPECT_TRUE(tree.CanVerify(text));
  EXPECT_EQ(text, "Verify Multi-Layer Calibration");
  // Without layers there is nothing to verify, so the command is disabled, but its text is still
  // filled in.
  doc->cal.layers.clear();
  EXPECT_FALSE(tree.CanVerify(text));
  EXPECT_EQ(text, "Verify Multi-Layer Calibration");
}

// Exercises both directions for a template shared by two layers: saving must not replace a stored
// one whose name differs only in case, and updating must reach both layers that hold it.
TEST_F(LayersTreeTest, SharedTemplatesAreUpdatedInEveryLayerAndNeverOverwriteAStoredOne) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  // Looks the template up by name, because its index may differ from layer to layer.
  const auto voltage = [&](unsigned layer) {
    const assay::MaterialCal& lc = doc->cal.layers[layer].cal;
    return lc.GetTemplate(static_cast<unsigned>(lc.FindTemplate("T1"))).settings.spectrum.source.voltage;
  };
  // The store holds "t1" (another case) at 20 kV; the layers' T1 is at 40.
  for (unsigned layer : {0u, 1u}) {
    // Both layers' copies are changed by hand, since writing to the settings directly does not
    // pass through the tree and so spreads to no other layer.
    assay::MaterialCal& lc = doc->cal.layers[layer].cal;
    lc.GetTemplate(static_cast<unsigned>(lc.FindTemplate("T1"))).settings.spectrum.source.voltage = 40.0;
  }
  AcqSettings stored = doc->cal.layers[0].cal.GetTemplate(0).settings;
  stored.name = "t1";
  stored.spectrum.source.voltage = 20.0;
  // Stored under "t1" with 20 while the layers' T1 has 40. The two values make it visible
  // afterwards which side was copied to the other.
  ASSERT_TRUE(stored.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));

  Pick(tree, Path(tree, {0, 4, 0}));
  // The layers' T1 is offered to a store that already has "t1". The stored voltage must still be
  // 20; a 40 would mean that it had been overwritten.
  tree.SaveAcqTmplToReg();
  AcqSettings back;
  ASSERT_TRUE(back.ReadINITemplate("t1", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(back.spectrum.source.voltage, 20.0) << "a stored template of the name in another case stays";

  // Goes the other way: T1 is matched with the stored "t1" regardless of case, and the 40 in both
  // layers becomes 20.
  tree.UpdateAcqTmpl();
  EXPECT_EQ(voltage(0), 20.0);
  EXPECT_EQ(voltage(1), 20.0) << "every layer holding the template takes the stored one";
  EXPECT_TRUE(doc->IsModified());
}

// Compares the commands of the context menus for a template, a layer and a standard's layer entry,
// the last with more templates than the menu offers as paste targets.
TEST_F(LayersTreeTest, ContextMenusByItemAndAtMostTwentyPasteTargets) {
  QntLayerCal cal = Plating();
  std::vector<std::pair<std::string, std::string>> analytes;
  // Twenty-four analytes, each with a template of its own, make 24 + 2 = 26 shared templates
  // together with T1 and T2. The fourth layer moves the standards folder to child 4 and the
  // templates folder to child 5.
  for (int i = 0; i < 24; ++i) analytes.emplace_back("Fe", "Many " + std::to_string(i));
  cal.InsertLayer(3, layerstest::MakeLayer("Wide", layerstest::MakeCal("Wide cal", analytes)));
  LayersCalDoc* doc = OpenMal(cal);
  LayersCalTreeView& tree = Tree(*doc);
  // Menu items carry wxWidgets ids, so they are translated back to command ids before they are
  // compared. Separators are left out.
  const auto ids = [](const wxMenu& menu) {
    std::vector<int> out;
    for (const wxMenuItem* item : menu.GetMenuItems())
      if (!item->IsSeparator()) out.push_back(material::ui::MatlCommandOf(item->GetId()));
    return out;
  };
  // Counts the ids in the range from first up to, but not including, first + n.
  const auto count = [](const std::vector<int>& v, int first, int n) {
    return std::count_if(v.begin(), v.end(), [&](int id) { return id >= first && id < first + n; });
  };
  const wxTreeItemId templ = Path(tree, {0, 5, 0});
  Pick(tree, templ);
  std::unique_ptr<wxMenu> menu = tree.ContextMenu(templ);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ids(*menu), (std::vector<int>{layersui::kIdCmdSaveLayerAcqTmpl, layersui::kIdCmdUpdateLayerAcqTmpl,
                                         layersui::kIdCmdCreateLayerSrc}));
  Pick(tree, Path(tree, {0, 1}));
  menu = tree.ContextMenu(Path(tree, {0, 1}));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(count(ids(*menu), layersui::kIdCmdAddLayer, 1), 1);
  EXPECT_EQ(count(ids(*menu), layersui::kIdCmdMoveLayerUp, 2), 2);

  const wxTreeItemId standardLayer = Path(tree, {0, 4, 0, 1});
  Pick(tree, standardLayer);
  menu = tree.ContextMenu(standardLayer);
  ASSERT_NE(menu, nullptr);
  const std::vector<int> standardIds = ids(*menu);
  // A range of 100 ids is counted although only 20 are expected, so that paste commands beyond the
  // limit would be noticed.
  EXPECT_EQ(count(standardIds, assayui::kIdCmdFirstStndPaste, 100), 20) << "26 templates, 20 paste commands";
  EXPECT_EQ(count(standardIds, material::ui::kIdCmdEditCopy, 1), 1) << "Copy Layer as Single Layer Standard";
}

// A new calibration saved under a name takes the file's name in its window
// (its tab) and is no longer marked as changed there.
TEST_F(LayersTreeTest, SavingANewCalibrationNamesItsWindowAfterTheFile) {
  LayersCalDoc* doc = OpenMal(Plating());
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<wxTopLevelWindow*>(Tree(*doc).GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  const wxString untitled = doc->GetUserReadableName();
  EXPECT_TRUE(untitled.StartsWith("unnamed")) << untitled;
  // Marks the document as changed, so that the check after saving shows the save has cleared the
  // mark, and not that it was never set.
  doc->Modify(true);
  // VELRIX_CONFIG_DIR must be set in the environment of the test program. The process id in the
  // name keeps runs that happen side by side from writing the same file.
  const std::filesystem::path file =
      std::filesystem::path(std::getenv("VELRIX_CONFIG_DIR")) / ("plating-" + std::to_string(::getpid()) + ".mal");
  ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(file.string())));
  EXPECT_FALSE(doc->IsModified());
  // Only the file name is used, without its folder, both for the document's name and for the
  // frame's title.
  EXPECT_EQ(doc->GetUserReadableName(), wxString::FromUTF8(file.filename().string()));
  EXPECT_EQ(frame->GetTitle(), wxString::FromUTF8(file.filename().string()));
  std::filesystem::remove(file);
}

// Checks the cells of the two printed tables: the kind of each layer, then each standard's
// thicknesses in different combinations of units.
TEST_F(LayersTreeTest, PrintedRowsNameEachLayersKindAndTheStandardsThicknesses) {
  QntLayerCal cal = Plating();
  // The three layers cover the three kinds: fixed, thickness by attenuation of an analyte, and
  // concentration. Only the second row prints an analyte.
  cal.layers[0].fixed = true;
  cal.layers[1].cal.SetReduction(material::ThicknessPolynomial);
  cal.layers[1].byAttenuation = true;
  cal.layers[1].thicknessAnalyte = "Zn";
  cal.layers[2].cal.SetReduction(material::LachanceTraill);
  // The stored thickness is in centimetres: 2e-5 is printed below as 200 in nanometres and as 0.2
  // in micrometres.
  cal.standards[0].layers[1].thickness = 2e-5;
  cal.standards[0].layers[1].density = 8.9;
  LayersCalDoc* doc = OpenMal(cal);
  LayersCalTreeView& tree = Tree(*doc);
  using Row = std::vector<wxString>;
  EXPECT_EQ(tree.PrintLayerRow(0), (Row{"Top", "Top cal", "Fixed", ""}));
  EXPECT_EQ(tree.PrintLayerRow(1), (Row{"Middle", "Middle cal", "Thickness by Attenuation", "Zn"}));
  EXPECT_EQ(tree.PrintLayerRow(2), (Row{"Base", "Base cal", "Concentration", ""}));
  // An index beyond the last layer gives a row of empty cells with the usual four columns.
  EXPECT_EQ(tree.PrintLayerRow(7), (Row{"", "", "", ""}));
  // Per layer, the thickness in the layer calibration's unit for the
  // entry's density, joined by " | ", and "Bulk" for the bulk base (no
  // thickness "0"); the heading names the unit when the table prints one
  // only, else every value carries its own.
  struct UnitCase {
    const char* name;
    std::vector<material::ThicknessUnitTypes> units;  // per layer
    wxString heading, thicknesses;
  };
  const UnitCase unitCases[] = {
      {"all in nm", {material::ThicknessNanometres, material::ThicknessNanometres, material::ThicknessNanometres},
       "Thicknesses (nm)", "1000 | 200 | Bulk"},
      {"all in um", {material::ThicknessMicrometres, material::ThicknessMicrometres, material::ThicknessMicrometres},
       wxString::FromUTF8("Thicknesses (\xC2\xB5m)"), "1 | 0.2 | Bulk"},
      {"mixed", {material::ThicknessMicrometres, material::ThicknessNanometres, material::ThicknessMicrometres},
       "Thicknesses", wxString::FromUTF8("1 \xC2\xB5m | 200 nm | Bulk")},
  };
  for (const UnitCase& c : unitCases) {
    SCOPED_TRACE(c.name);
    for (unsigned i = 0; i < 3; ++i) {
      doc->cal.layers[i].cal.thicknessUnits = c.units[i];
      // The density is set in both standards, so no entry lacks one when its thickness is printed.
      for (layers::LayerStandardCal& st : doc->cal.standards) st.layers[i].density = 8.9;
    }
    // Gives the values in the expected texts: 1e-4 cm is 1000 nm or 1 µm, and the 0 of the base
    // layer is printed as "Bulk". The 2e-5 of the middle layer stays from above.
    doc->cal.standards[0].layers[0].thickness = 1e-4;
    doc->cal.standards[0].layers[2].thickness = 0.0;
    const Row standard = tree.PrintLayerThicknessRow(0);
    ASSERT_EQ(standard.size(), 3u);
    EXPECT_EQ(standard[0], "Std A");
    EXPECT_EQ(standard[1], c.thicknesses);
    EXPECT_EQ(tree.PrintThicknessesHeading(), c.heading);
    // The third cell holds the densities, one for each layer, so three values are parted by two
    // bars.
    EXPECT_NE(standard[2].Find("8.9"), wxNOT_FOUND);
    EXPECT_EQ(standard[2].Freq('|'), 2u);
  }

  // The report's printout draws the calibration, not a layer's.
  Pick(tree, Root(tree));
  // The caller owns the printout. It is created with the calibration item selected, which decides
  // that the multi-layer report is made.
  std::unique_ptr<wxPrintout> printout(tree.OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  EXPECT_EQ(printout->GetTitle(), "Velrix EDS Multi-Layer Calibration");
}

// Follows the template commands through the frame: when they are enabled, which file name and
// filter the chooser is offered, and who is told about a file that was written or could not be
// written.
TEST_F(LayersTreeTest, TheFrameEnablesTheTemplateCommandsOnTemplatesAndWritesTheSourceFile) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  int asked = 0;
  std::string filter, file;
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("layers-src-" + std::to_string(::getpid()) + ".ssp");
  // Takes the place of the file dialog, notes what it was offered and answers with the target
  // path. It captures local variables by reference; TearDown removes it.
  layersui::SetLayersSaveFileChooser(
      [&](wxWindow*, const wxString&, const wxString& name, const wxString& f, wxString& path) {
        ++asked;
        filter = f.utf8_string();
        file = name.utf8_string();
        path = wxString::FromUTF8(target.string());
        return true;
      });
  struct Case {
    std::initializer_list<int> path;
    bool enabled;
  };
  // The commands need a template or an item below one: T2 itself and the "Source" item of T1
  // enable them, the calibration and the standards folder do not.
  for (const Case& c : {Case{{0}, false}, Case{{0, 3}, false}, Case{{0, 4, 1}, true}, Case{{0, 4, 0, 0}, true}}) {
    Pick(tree, Path(tree, c.path));
    EXPECT_EQ(frame->IsLayersCommandEnabled(layersui::kIdCmdSaveLayerAcqTmpl), c.enabled);
    EXPECT_EQ(frame->IsLayersCommandEnabled(layersui::kIdCmdUpdateLayerAcqTmpl), c.enabled);
    EXPECT_EQ(frame->IsLayersCommandEnabled(layersui::kIdCmdCreateLayerSrc), c.enabled);
  }
  // Without a template selected the command has no source to write.
  Pick(tree, Root(tree));
  // The command is run even though nothing suitable is selected. The count staying at 0 shows that
  // it stops before asking for a file name.
  frame->DoLayersCommand(layersui::kIdCmdCreateLayerSrc);
  EXPECT_EQ(asked, 0);
  // Inside a layer, the layer calibration's own template.
  Pick(tree, Path(tree, {0, 0, 0, 3, 0}));
  // Inside the layer "Top", at its calibration's templates folder and T1, a source file can be
  // written, but saving the shared template is not offered.
  EXPECT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdCreateLayerSrc));
  EXPECT_FALSE(frame->IsLayersCommandEnabled(layersui::kIdCmdSaveLayerAcqTmpl));

  // The open templates' Source lists hear of the file written (and of no
  // file that could not be written).
  std::vector<std::filesystem::path> heard;
  // Listens from before the first file is written until after the attempt that fails, so that both
  // outcomes are seen. The returned number is needed to stop listening.
  const int listening =
      velrix::ListenForSourceFiles([&heard](const std::filesystem::path& written) { heard.push_back(written); });
  Pick(tree, Path(tree, {0, 4, 0}));
  frame->DoLayersCommand(layersui::kIdCmdCreateLayerSrc);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(filter, "Source Spectrum Files (*.ssp)|*.ssp");
  // A source without a spectrum name is offered under the template's name.
  EXPECT_EQ(file, "T1.ssp");
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_GT(std::filesystem::file_size(target), 0u);
  EXPECT_EQ(heard, std::vector<std::filesystem::path>{target});
  std::filesystem::remove(target);
  // No box so far, so the single box checked at the end must come from the write that fails.
  EXPECT_TRUE(boxes.empty());
  // A source with a spectrum name is offered under it, the extension once.
  std::string& spectrumName = tree.GetAcqTemplate()->settings.spectrum.source.spectrumName;
  spectrumName = "W tube.ssp";
  frame->DoLayersCommand(layersui::kIdCmdCreateLayerSrc);
  EXPECT_EQ(file, "W tube.ssp");
  spectrumName.clear();  // as the open form holds it
  std::filesystem::remove(target);
  // The second write was reported too; the list is emptied so that the failed write starts from
  // nothing.
  heard.clear();

  // Answers with a path in a folder that does not exist, so the file cannot be created.
  layersui::SetLayersSaveFileChooser([&](wxWindow*, const wxString&, const wxString&, const wxString&, wxString& path) {
    path = wxString::FromUTF8((target.parent_path() / "no-such-folder" / "x" / "tube.ssp").string());
    return true;
  });
  frame->DoLayersCommand(layersui::kIdCmdCreateLayerSrc);
  // The listener writes to heard, a local variable, so it has to be removed before the test ends.
  velrix::UnlistenForSourceFiles(listening);
  EXPECT_TRUE(heard.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Create Source Spectrum File");
}

// Follows one line mark and one pasted spectrum through the standards, first on a single spectrum
// and then for the whole calibration.
TEST_F(LayersTreeTest, StandardSpectraArePastedMarkedAndClearedFromTheTree) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  const unsigned spectrumFormat = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  clipboard.SetData(spectrumFormat, velrixeds::CopySpectrum(layerstest::MakeSpectrum(70)));

  // "Paste Spectrum into 'T2'" on "Std B": stored under T2, marked with the
  // template's line set, and selected.
  Pick(tree, Path(tree, {0, 3, 1, 1}));
  // The argument is the index among the shared templates, T1 and T2, so 1 means T2. The selected
  // item is a layer entry of "Std B", and the spectrum still goes to that standard.
  tree.PasteStndSpectrum(1);
  Settle();
  // "Std B" already had T1 as spectrum 0, so the new one gets number 1.
  ASSERT_EQ(doc->cal.standards[1].GetSpectrumNum("T2"), 1);
  EXPECT_EQ(ctrl.GetItemText(ctrl.GetSelection()), "T2");
  EXPECT_EQ(tree.GetSelectedStandardSpectrum(), 1);
  tree.PasteStndSpectrum(7);  // no eighth template: nothing
  EXPECT_EQ(doc->cal.standards[1].spectra.size(), 2u);

  // T1's line marks every T1 spectrum; clearing one spectrum's marks
  // leaves the others.
  Pick(tree, Path(tree, {0, 3, 0, 3}));
  ASSERT_TRUE(tree.HasMarked());
  tree.ClearStndMarks(true);
  EXPECT_FALSE(tree.HasMarked());
  // Only the T1 spectrum of "Std A" was cleared; the one of "Std B" keeps its single mark,
  // although both got it from the same line set.
  EXPECT_EQ(doc->cal.standards[1].spectra[0].spectrum.markedPks.GetNumPks(), 1u);
  Pick(tree, Root(tree));
  // With the calibration item selected the question covers the whole calibration, and the mark
  // left on "Std B" is enough for a yes. Nothing has been fitted in this test.
  EXPECT_TRUE(tree.HasMarked());
  EXPECT_FALSE(tree.HasFitted());
  // From the calibration item: every line set is emptied.
  tree.ClearStndMarks(true);
  EXPECT_FALSE(tree.HasMarked());
  for (const layers::LayerStandardLines& set : doc->cal.lineSets) EXPECT_TRUE(set.Lines().empty()) << set.name;
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(LayersTreeTest, TheResponsePlotsRequestsGoToThePlotFirst) {
  auto* probe = velrixeds::BuildEDSTemplate(manager, layersui::kIdrLayersCalDocument, wxCLASSINFO(LayersCalDoc),
                                            wxCLASSINFO(LayersCalFrame), wxCLASSINFO(ProbeTree));
  ASSERT_NE(probe, nullptr);
  LayersCalDoc* doc = OpenMal(Plating(), probe);
  auto& tree = dynamic_cast<ProbeTree&>(Tree(*doc));
  std::vector<std::string> asked;
  // Stands in for the plot's own command factory and records what it is asked for. Returning null
  // means that the plot does not handle the request. The lambda captures local variables, and
  // TearDown removes it with the rest of the table.
  layersui::FormClasses().standardsPlotThread = [&](material::ui::BaseMatlTreeView& view,
                                                    const material::ui::AnalysisQueueItem& item)
      -> velrix::BaseThreadedCommand* {
    EXPECT_EQ(&view, &tree);
    asked.push_back(item.ownerName + " " + item.itemName);
    return nullptr;
  };
  material::ui::AnalysisQueueItem request;
  request.type = material::ui::kRequestFit;
  request.ownerName = "2";
  request.itemName = "Ni";
  // The plot refuses: the material tree's meaning of type 8, which finds
  // no calibration form here.
  EXPECT_EQ(std::unique_ptr<velrix::BaseThreadedCommand>(tree.CreateThread(request)), nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"2 Ni"});
  request.type = 9;
  EXPECT_EQ(std::unique_ptr<velrix::BaseThreadedCommand>(tree.CreateThread(request)), nullptr);
  EXPECT_EQ(asked.size(), 1u) << "other types never reach the plot";
}

// Checks how the two document kinds are registered, the menus they share, and that there is at
// most one window over the store.
TEST_F(LayersTreeTest, TheTemplatesRegisterTheMalDocumentAndAPrivateCalibrationsWindow) {
  const wxDocTemplateVector templates = manager->GetTemplatesVector();
  const auto find = [&](wxClassInfo* doc) -> wxDocTemplate* {
    for (wxDocTemplate* t : templates)
      if (t->GetDocClassInfo() == doc) return t;
    return nullptr;
  };
  wxDocTemplate* mal = find(wxCLASSINFO(LayersCalDoc));
  wxDocTemplate* cals = find(wxCLASSINFO(LayersCalsDoc));
  ASSERT_EQ(mal, malTemplate);
  ASSERT_NE(cals, nullptr);
  EXPECT_EQ(mal->GetDefaultExtension(), "mal");
  EXPECT_EQ(mal->GetViewClassInfo(), wxCLASSINFO(LayersCalTreeView));
  EXPECT_EQ(cals->GetViewClassInfo(), wxCLASSINFO(LayersCalTreeView));
  EXPECT_FALSE(mal->IsVisible() == false);
  EXPECT_FALSE(cals->IsVisible()) << "no Open or New dialog offers the window";
  // Registering again adds no second window template.
  layersui::RegisterLayersCalTemplates(*manager);
  int windows = 0;
  for (wxDocTemplate* t : manager->GetTemplatesVector()) windows += t->GetDocClassInfo() == wxCLASSINFO(LayersCalsDoc);
  EXPECT_EQ(windows, 1);
  // The document and the stored window have separate menu bars, but both must show the same five
  // menus in the same order.
  for (int menu : {layersui::kIdrLayersCalDocument, layersui::kIdrLayersCalsWindow}) {
    const platform::MenuItemData* bar = layersui::GetLayersMenus().FindMenu(menu);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    for (const platform::MenuItemData& popup : bar->children) titles.push_back(popup.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "Calibration", "&View", "&Help"}));
  }
  // The window opens once over the store.
  LayersCalsDoc* window = layersui::OpenLayersCalsWindow();
  ASSERT_NE(window, nullptr);
  // Opening again must return the document that is already open, not a second view on the same
  // store.
  EXPECT_EQ(layersui::OpenLayersCalsWindow(), window);
  EXPECT_EQ(layersui::FindLayersCalsWindow(), window);
}

// "Add to Registry" and "Add Calibration to Registry" store a copy under a
// free name each time and show it selected in the stored window; the
// document keeps its own names.
TEST_F(LayersTreeTest, TheFrameStoresCopiesUnderFreeNamesAndShowsThemInTheStoredWindows) {
  LayersCalDoc* doc = OpenMal(Plating());
  // Leaves "Middle" without an analyte, which is the case where the command to store a layer's
  // calibration must stay disabled.
  doc->cal.layers[1].cal = layerstest::MakeCal("Middle cal", {});
  LayersCalTreeView& tree = Tree(*doc);
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  Pick(tree, Root(tree));
  EXPECT_FALSE(frame->IsLayersCommandEnabled(layersui::kIdCmdLayersAddCalToRegistry)) << "no layer selected";
  // Returns the label selected in a window's tree. A missing window or tree gives a text of its
  // own, so that a failed comparison says what was wrong.
  const auto selectedIn = [](wxDocument* window) -> std::string {
    if (window == nullptr) return "no window";
    for (wxView* view : window->GetViewsVector())
      if (auto* shown = dynamic_cast<material::ui::BaseTreeView*>(view)) {
        const wxTreeItemId item = shown->GetTreeCtrl()->GetSelection();
        return item.IsOk() ? shown->GetTreeCtrl()->GetItemText(item).utf8_string() : std::string();
      }
    return "no tree";
  };
  // The same command runs twice on an unchanged document: the first copy takes the name "Plating",
  // the second finds it taken and becomes "Plating1".
  for (const char* stored : {"Plating", "Plating1"}) {
    boxes.clear();
    Pick(tree, Root(tree));
    ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdLayersAddToRegistry));
    frame->DoLayersCommand(layersui::kIdCmdLayersAddToRegistry);
    Settle();
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list here.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_TRUE(layers::QntLayerCalNameUsed(stored)) << stored;
    EXPECT_EQ(selectedIn(layersui::FindLayersCalsWindow()), stored);
  }
  EXPECT_EQ(doc->cal.name, "Plating");

  // A layer whose calibration has no analyte has nothing to store.
  Pick(tree, Path(tree, {0, 1}));
  EXPECT_FALSE(frame->IsLayersCommandEnabled(layersui::kIdCmdLayersAddCalToRegistry));
  for (const char* stored : {"Base cal", "Base cal1"}) {
    boxes.clear();
    // The layer is selected anew for each round, and the second copy again gets the suffix "1".
    Pick(tree, Path(tree, {0, 2}));
    ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdLayersAddCalToRegistry));
    frame->DoLayersCommand(layersui::kIdCmdLayersAddCalToRegistry);
    Settle();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_TRUE(assay::CalNameUsed(stored)) << stored;
    EXPECT_EQ(selectedIn(assayui::FindCalsMatlDoc()), stored);
  }
  EXPECT_EQ(doc->cal.layers[2].cal.name, "Base cal");
  // Deleting the last view of a document also deletes the document, so each pointer is used only
  // inside its own statement.
  if (wxDocument* window = assayui::FindCalsMatlDoc()) window->DeleteAllViews();
  if (wxDocument* window = layersui::FindLayersCalsWindow()) window->DeleteAllViews();
  Settle();

  // "Add Layer" now takes the stored calibration.
  ASSERT_TRUE(frame->IsLayersCommandEnabled(layersui::kIdCmdAddLayer));
  // There are stored calibrations now, so the new layer arrives with "Base cal" and its one
  // analyte and not with an empty calibration.
  frame->DoLayersCommand(layersui::kIdCmdAddLayer);
  ASSERT_EQ(doc->cal.GetNLayers(), 4u);
  EXPECT_EQ(doc->cal.layers[3].cal.name, "Base cal");
  EXPECT_EQ(doc->cal.layers[3].cal.GetNAnalytes(), 1u);
}

// "Properties..." of the View menu edits the spectrum record of the
// selected standard: a multi-layer standard's selected spectrum with its
// quick-drift page, the standard itself on its first spectrum's
// descriptions, and a standard inside a layer's calibration as the
// calibration window edits it.
TEST_F(LayersTreeTest, PropertiesEditTheSelectedStandardsSpectrum) {
  for (int menu : {layersui::kIdrLayersCalDocument, layersui::kIdrLayersCalsWindow}) {
    const platform::MenuItemData* bar = layersui::GetLayersMenus().FindMenu(menu);
    ASSERT_NE(bar, nullptr);
    std::map<std::string, std::vector<int>> ids;
    for (const platform::MenuItemData& popup : bar->children)
      for (const platform::MenuItemData& item : popup.children) ids[popup.text].push_back(item.id);
    for (int id : {1904, 1920}) EXPECT_NE(std::count(ids["&View"].begin(), ids["&View"].end(), id), 0) << menu << " " << id;
    for (int id : {1910, 1924}) EXPECT_NE(std::count(ids["&Help"].begin(), ids["&Help"].end(), id), 0) << menu << " " << id;
  }
  QntLayerCal cal = Plating();
  assay::MaterialCal& top = cal.layers[0].cal;
  // A standard inside the top layer's own calibration, next to the multi-layer ones. Its index is
  // kept because the last case reads its spectrum back.
  const int s = top.AddStandard();
  top.SetStandardSpectrum1(top.GetCalStandard(static_cast<unsigned>(s)), "T1", layerstest::MakeSpectrum(),
                           assay::QDriftKeep);
  // "Std C" gets no spectrum, so it has no record to edit and the command must be disabled for it.
  cal.standards.emplace_back(cal);
  cal.standards.back().name = "Std C";
  LayersCalDoc* doc = OpenMal(cal);
  LayersCalTreeView& tree = Tree(*doc);
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  std::vector<std::string> shown;
  // Closed at the end without the save question, also after a failure.
  struct Unmodified {
    LayersCalDoc* doc;
    ~Unmodified() {
      if (material::ui::MatlFrame* shown = doc->GetMatlFrame()) shown->SetForm(assayui::EmptyFormClass());
      doc->Modify(false);
    }
  } unmodified{doc};
  // Replaces the modal dialog: records the names of the pages, enters 12.5 as the live time where
  // there is a spectrum page, and answers OK only if the pages could be saved. The previous runner
  // is kept and put back at the end.
  auto previous = assayui::EDSMatlFrame::SetPropertiesRunner([&](velrixeds::SpectrumSheet& sheet) {
    shown.clear();
    for (wxWindow* page : sheet.Pages()) shown.push_back(page->GetName().utf8_string());
    if (auto* data = sheet.Find<velrixeds::SpectrumPage>())
      data->Edit(velrixeds::SpectrumPage::IDC_LIVE_TIME)->ChangeValue("12.5");
    return sheet.SavePages() ? int(wxID_OK) : int(wxID_CANCEL);
  });
  const auto liveTime = [&](const std::vector<assay::SpectrumStruct>& spectra, size_t k) {
    return spectra.at(k).spectrum.liveTime;
  };
  struct Case {
    const char* what;
    std::vector<int> path;
    bool enabled;
    bool drift;
    // A function, so that the value is read after the command has run. It is empty where only the
    // pages are checked.
    std::function<double()> edited;  // the live time the OK should have set
  };
  // Paths with five steps or more lead into the layer "Top": its calibration, the "Standards"
  // folder as child 2, the standard and, for the last case, its spectrum. The drift page is
  // expected only when a spectrum itself is selected.
  const std::vector<Case> cases = {
      {"the calibration", {0}, false, false, nullptr},
      {"a standard without spectra", {0, 3, 2}, false, false, nullptr},
      {"a multi-layer standard's second spectrum", {0, 3, 0, 4}, true, true,
       [&] { return liveTime(doc->cal.standards[0].spectra, 1); }},
      {"a multi-layer standard", {0, 3, 1}, true, false, nullptr},
      {"a standard of the top layer's calibration", {0, 0, 0, 2, 0}, true, false, nullptr},
      {"its spectrum", {0, 0, 0, 2, 0, 0}, true, true,
       [&] { return doc->cal.layers[0].cal.GetCalStandard(static_cast<unsigned>(s)).GetSpecStruct(0).spectrum.liveTime; }},
  };
  for (const Case& c : cases) {
    // The cases hold their paths as vectors, which Path does not take, so the steps are followed
    // here.
    wxTreeItemId item = tree.GetTreeCtrl()->GetRootItem();
    for (int n : c.path) item = Child(*tree.GetTreeCtrl(), item, n);
    Pick(tree, item);
    EXPECT_EQ(frame->IsLayersCommandEnabled(layersui::kIdCmdProperties), c.enabled) << c.what;
    if (!c.enabled) continue;
    shown.clear();
    // Cleared before each command, so that the check for a changed document speaks only of this
    // edit.
    doc->Modify(false);
    frame->DoLayersCommand(layersui::kIdCmdProperties);
    Settle();
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back() == "Standard Quick Drift", c.drift) << c.what << ": " << shown.back();
    if (c.edited) {
      EXPECT_DOUBLE_EQ(c.edited(), 12.5) << c.what;
      EXPECT_TRUE(doc->IsModified()) << c.what;
    }
  }
  // Only the second spectrum of "Std A" was edited; the first must not have received the 12.5 as
  // well.
  EXPECT_NE(liveTime(doc->cal.standards[0].spectra, 0), 12.5) << "the other spectrum keeps its own";
  assayui::EDSMatlFrame::SetPropertiesRunner(previous);
}

// The main window with a multi-layer calibration window in it, as the
// screen shows it.
void SaveScreenshot(wxWindow& window, const char* name) {
  window.Raise();
  window.Refresh();
  window.Update();
  // Without a window manager the windows paint only when the toolkit's
  // events are dispatched.
  for (int i = 0; i < 100; ++i) {
    wxTheApp->ProcessPendingEvents();
    // With an event loop running, its pending events are dispatched directly and idle work is
    // done; otherwise wxYield has to do it.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
      while (loop->Pending()) loop->Dispatch();
      loop->ProcessIdle();
    } else {
      wxYield();
    }
    wxMilliSleep(5);
  }
  // The window's own picture: a window of an earlier test of this program
  // may still cover the screen there.
  const wxSize size = window.GetClientSize();
  wxBitmap shot(size.x, size.y);
  {
    // The inner block ends the life of the memory DC before the bitmap is saved, since a bitmap
    // should not be used elsewhere while it is selected into a DC.
    wxMemoryDC memory(shot);
    wxClientDC own(&window);
    memory.Blit(0, 0, size.x, size.y, &own, 0, 0);
  }
  const char* dir = std::getenv("VELRIX_ARTIFACTS");
  ASSERT_NE(dir, nullptr);
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(std::string(dir) + "/" + name), wxBITMAP_TYPE_PNG));
}

// Shows a standard's spectrum, with the other standard and the templates folder opened, so that
// the picture covers the main parts of the tree.
TEST_F(LayersTreeTest, ScreenshotOfAThreeLayerCalibration) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  tree.GetMatlFrame()->Maximize();
  Pick(tree, Path(tree, {0, 3, 0, 3}));
  tree.GetTreeCtrl()->Expand(Path(tree, {0, 4}));
  tree.GetTreeCtrl()->Expand(Path(tree, {0, 3, 1}));
  SaveScreenshot(*parent, "layerscaltree.png");
}

// Pasting onto a layer replaces that layer's calibration. The new one has two analytes where the
// old one had one, and it brings a new template, so the layer's list, the standards and the line
// sets must all be brought into step.
TEST_F(LayersTreeTest, ACalibrationPastedIntoALayerKeepsTheStandardsInShape) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  // Cu keeps the template T1 that is already there; Zn comes with T3, which no layer had before.
  ASSERT_TRUE(layerstest::MakeCal("Bronze", {{"Cu", "T1"}, {"Zn", "T3"}}).CopyBin(clipboard));
  Pick(tree, Path(tree, {0, 1}));
  ASSERT_TRUE(tree.CanPaste());
  tree.Paste();
  Settle();
  const layers::LayerCal& middle = doc->cal.layers[1];
  EXPECT_EQ(middle.cal.name, "Bronze");
  EXPECT_EQ(middle.cal.GetNAnalytes(), 2u);
  // The layer keeps a list of its own beside the calibration's analytes, and it must have the same
  // length.
  EXPECT_EQ(middle.analytes.size(), 2u);
  for (const layers::LayerStandardCal& standard : doc->cal.standards)
    EXPECT_EQ(standard.layers[1].GetNAnalytes(), 2u) << standard.name;
  EXPECT_GE(doc->cal.GetLineSetNum("T3"), 0);
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 1})), std::vector<std::string>{"Bronze"});
  // The templates are listed in the order in which the layers, from the top down, first use them:
  // T1 from "Top", T3 from the pasted "Middle", then T2 from "Base".
  EXPECT_EQ(Labels(ctrl, Path(tree, {0, 4})), (std::vector<std::string>{"T1", "T3", "T2"}));
  EXPECT_TRUE(doc->IsModified());
}

// The layer "Middle" finds its thickness through the attenuation of "Zn", which is an analyte of
// "Base" below it. It refers to the analyte by name, so a rename in "Base" must be carried over or
// the reference would point to nothing.
TEST_F(LayersTreeTest, RenamingAnAnalyteMeasuredByTheLayerAboveRenamesItThere) {
  QntLayerCal cal = Plating();
  cal.layers[1].byAttenuation = true;
  cal.layers[1].thicknessAnalyte = "Zn";
  LayersCalDoc* doc = OpenMal(cal);
  LayersCalTreeView& tree = Tree(*doc);
  // Leads to the third layer, its calibration, the "Analytes" folder and its first analyte.
  const wxTreeItemId zinc = Path(tree, {0, 2, 0, 0, 0});
  Pick(tree, zinc);
  ASSERT_EQ(tree.GetTreeCtrl()->GetItemText(zinc), "Zn");
  tree.HandleEndLabelEdit(zinc, "Zn base", false);
  EXPECT_EQ(doc->cal.layers[2].cal.GetAnalyte(0).name, "Zn base");
  EXPECT_EQ(doc->cal.layers[1].thicknessAnalyte, "Zn base");
}

// Prints a calibration with enough standards to fill more than one page, and records each printed
// text with its page to check where things end up.
TEST_F(LayersTreeTest, TheReportPrintsTheLayersAndStandardsTablesToPDF) {
  QntLayerCal cal = Plating();
  // Seventy more standards, "Extra 0" to "Extra 69", make 72 with the two that are there already.
  for (int i = 0; i < 70; ++i) {
    layers::LayerStandardCal standard(cal);
    standard.name = "Extra " + std::to_string(i);
    cal.standards.push_back(standard);
  }
  LayersCalDoc* doc = OpenMal(cal);
  LayersCalTreeView& tree = Tree(*doc);
  Pick(tree, Root(tree));
  tree.GetMatlFrame()->SetForm(assayui::EmptyFormClass());
  std::unique_ptr<wxPrintout> printout(tree.OnCreatePrintout());
  auto* report = dynamic_cast<material::ui::MaterialPrintout*>(printout.get());
  ASSERT_NE(report, nullptr);
  std::multimap<std::string, int> texts;
  // The sink receives each text with the number of its page, so the checks can do without reading
  // the PDF.
  report->SetTextSink([&texts](int page, const wxString& text) { texts.emplace(text.utf8_string(), page); });
  const char* artifacts = std::getenv("VELRIX_ARTIFACTS");
  ASSERT_NE(artifacts, nullptr);
  std::filesystem::create_directories(artifacts);
  const std::string pdf = std::string(artifacts) + "/layerscalreport.pdf";
  std::string error;
  ASSERT_TRUE(PrintToPDF(*printout, pdf, 96, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  ASSERT_GT(report->PageCount(), 1) << "72 standards run over a page";
  for (const char* text : {"Name: Plating", "Layers", "Top", "Middle cal", "Multi-Layer Standards", "Std A"}) {
    const auto found = texts.find(text);
    ASSERT_NE(found, texts.end()) << text;
    EXPECT_EQ(found->second, 1) << text;
  }
  const auto heading = texts.find(tree.PrintThicknessesHeading().utf8_string());
  ASSERT_NE(heading, texts.end()) << "the standards' thickness column";
  EXPECT_EQ(heading->second, 1);
  const auto last = texts.find("Extra 69");
  ASSERT_NE(last, texts.end());
  // The last standard being on the last page shows that the table was carried on to its end and
  // that no empty page follows it.
  EXPECT_EQ(last->second, report->PageCount()) << "the last standard is on the last page";
}

// Sends events made by hand through the frame and the tree control, so that their event tables are
// tested and not only the functions behind them.
TEST_F(LayersTreeTest, TheTreesAndFramesOwnHandlersAnswerTheToolkitsEvents) {
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  auto* frame = dynamic_cast<LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // "Add Standard" with the calibration item selected: the material
  // frame would disable it (no layer calibration is current).
  Pick(tree, Root(tree));
  // Menu events carry wxWidgets ids, so the command id is translated first.
  wxUpdateUIEvent update(material::ui::MatlWxId(material::ui::kIdCmdAddStandard));
  update.SetEventObject(frame);
  frame->ProcessWindowEvent(update);
  EXPECT_TRUE(update.GetEnabled());
  wxCommandEvent add(wxEVT_MENU, material::ui::MatlWxId(material::ui::kIdCmdAddStandard));
  frame->ProcessWindowEvent(add);
  Settle();
  ASSERT_EQ(doc->cal.standards.size(), 3u);
  EXPECT_EQ(doc->cal.standards[2].name, "New Multi-Layer Standard");
  EXPECT_EQ(ctrl.GetItemText(ctrl.GetSelection()), "New Multi-Layer Standard");

  // A multi-layer standard may be renamed in place, its folder may not.
  struct Case {
    std::initializer_list<int> path;
    bool editable;
  };
  // The first case is the standard that was just added, child 2 of its folder. A handler refuses
  // an edit by vetoing the event, which IsAllowed reports.
  for (const Case& c : {Case{{0, 3, 2}, true}, Case{{0, 3}, false}, Case{{0, 1}, true}, Case{{0, 4, 0}, false}}) {
    const wxTreeItemId item = Path(tree, c.path);
    Pick(tree, item);
    wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, &ctrl, item);
    ctrl.ProcessWindowEvent(begin);
    EXPECT_EQ(begin.IsAllowed(), c.editable) << ctrl.GetItemText(item);
  }
}

// Uses the real forms in place of the probes. It walks over the items and their help pages, then
// adds, drags and deletes while forms are open, where a form could otherwise store into a record
// that has moved.
TEST_F(LayersTreeTest, WithTheMultiLayerFormsEveryItemShowsItsOwnFormThroughAUsersEdits) {
  // Writes the real panes into the global form table; TearDown puts the old entries back.
  layersui::RegisterLayerCalForms(layersui::FormClasses());
  layersui::RegisterLayerPlotForm(layersui::FormClasses());
  LayersCalDoc* doc = OpenMal(Plating());
  LayersCalTreeView& tree = Tree(*doc);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  struct Case {
    std::initializer_list<int> path;
    wxClassInfo* form;
  };
  const Case cases[] = {
      {{0}, wxCLASSINFO(layersui::LayerStdsCalPane)},
      {{0, 2}, wxCLASSINFO(layersui::LayerCalPane)},
      {{0, 2, 0}, wxCLASSINFO(material::ui::CalMaterialPane)},
      {{0, 3}, wxCLASSINFO(layersui::LayerStdsPlotPane)},
      {{0, 3, 1}, wxCLASSINFO(layersui::LayerStdCalPane)},
      {{0, 3, 1, 0}, wxCLASSINFO(layersui::LayerStdLayerCalPane)},
      {{0, 3, 0, 4}, wxCLASSINFO(layersui::LayerStandardEDSPane)},
      {{0, 4}, wxCLASSINFO(layersui::LayerStdsPlotPane)},
  };
  // Help (F1) opens each multi-layer form's own page, an installed one; the
  // form of a layer's own calibration is left to its own help.
  std::vector<wxString> opened;
  // Records the requested page and reports it as shown, so no help window opens. The previous
  // runner is kept, because this one refers to a local list and must not outlive the test.
  const layersui::LayersHelpRunner previous =
      layersui::SetLayersHelpRunner([&opened](const wxString& page) { opened.push_back(page); return true; });
  // Each class used in the cases needs an entry, since at() throws for a missing one. An empty
  // page name stands for a form whose help is not the multi-layer window's business.
  const std::map<wxClassInfo*, std::string> pages = {
      {wxCLASSINFO(layersui::LayerStdsCalPane), "Multi_Layer_Calibration.htm"},
      {wxCLASSINFO(layersui::LayerCalPane), "Multi_Layer_Layer.htm"},
      {wxCLASSINFO(material::ui::CalMaterialPane), ""},
      {wxCLASSINFO(layersui::LayerStdsPlotPane), "Multi_Layer_Standards_Plot.htm"},
      {wxCLASSINFO(layersui::LayerStdCalPane), "Multi_Layer_Standard.htm"},
      {wxCLASSINFO(layersui::LayerStdLayerCalPane), "Multi_Layer_Standard_Layer.htm"},
      {wxCLASSINFO(layersui::LayerStandardEDSPane), "Multi_Layer_Standard_Spectrum.htm"}};
  auto* frame = dynamic_cast<layersui::LayersCalFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  const auto pressHelp = [frame, &opened] {
    opened.clear();
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    help.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(help);
  };
  for (const Case& c : cases) {
    const wxTreeItemId item = Path(tree, c.path);
    Pick(tree, item);
    EXPECT_EQ(FormClass(tree), c.form) << ctrl.GetItemText(item);
    pressHelp();
    const std::string page = pages.at(c.form);
    if (page.empty()) {
      EXPECT_TRUE(opened.empty()) << ctrl.GetItemText(item);
      continue;
    }
    ASSERT_EQ(opened.size(), 1u) << ctrl.GetItemText(item);
    EXPECT_EQ(opened[0].utf8_string(), page);
    // Checks that the page exists among the program's help files, so that a misspelt name would
    // not pass.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / page)) << page;
  }
  // With nothing chosen the window's own page answers.
  frame->SetForm(assayui::EmptyFormClass());
  pressHelp();
  EXPECT_EQ(opened, std::vector<wxString>{"Multi_Layer_Calibration.htm"});
  layersui::SetLayersHelpRunner(previous);
  // Adding, dragging and deleting with the forms in place: each form stores
  // into what it shows before the items take other records.
  Pick(tree, Path(tree, {0, 1}));
  // The new layer goes to the end although "Middle" is selected: Top, Middle, Base, New Layer.
  // Dropping "Top" on "Base" then gives Middle, Base, Top, New Layer.
  tree.AddNewLayer();
  Settle();
  ASSERT_TRUE(tree.OnBegindrag(Path(tree, {0, 0})));
  tree.OnDragOver(Path(tree, {0, 2}));
  tree.OnEndDrag(Path(tree, {0, 2}));
  Settle();
  EXPECT_EQ(FormClass(tree), wxCLASSINFO(layersui::LayerCalPane));
  // With four layers the standards folder is child 4, so this is "Std B". The path {0, 3} that
  // follows is the new layer, and deleting it brings the folders back to children 3 and 4.
  Pick(tree, Path(tree, {0, 4, 1}));
  tree.Delete();
  Settle();
  Pick(tree, Path(tree, {0, 3}));
  tree.Delete();
  Settle();
  EXPECT_EQ(LayerNames(doc->cal), (std::vector<std::string>{"Middle", "Base", "Top"}));
  ASSERT_EQ(doc->cal.standards.size(), 1u);
  EXPECT_EQ(doc->cal.standards[0].layers.size(), 3u);
  EXPECT_EQ(doc->cal.standards[0].layers[1].GetNAnalytes(), 1u) << "Base's entry moved with it";
  // An entry of the remaining standard is selected after all the edits, to see that the tree still
  // finds the right form for it.
  Pick(tree, Path(tree, {0, 3, 0, 1}));
  EXPECT_EQ(FormClass(tree), wxCLASSINFO(layersui::LayerStdLayerCalPane));
  tree.GetMatlFrame()->Maximize();
  tree.GetTreeCtrl()->Expand(Path(tree, {0, 4, 0}));
  tree.GetTreeCtrl()->Expand(Path(tree, {0, 4, 1}));
  SaveScreenshot(*parent, "layerscaltree_forms.png");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
