// The multi-layer result window in its frame: the tree's layout per
// sample, the form of each selection, deleting samples and spectra, the
// sample's data kept in step with its calibration copy, sample names, the
// drift correction and the save after a queue of analyses.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/menu.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "assayui/assaywindows.h"
#include "velrixeds/ui/edsdoc.h"
#include "layersui/layerswindows.h"
#include "assayui/resultforms.h"
#include "assayui/assigncal.h"
#include "assayui/formfactory.h"
#include "layers/layerstore.h"
#include "layersui/layersframes.h"
#include "layersui/layersresources.h"
#include "layersui/qntlayersframe.h"
#include "layersui/qntlayerstree.h"
#include "material/ui/formpanes.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "kolmmfc/ui/printing.h"
#include "qntlayerstest.h"
#include "velrix/ui/wxbridge.h"
#include "velrix/helpers.h"
#include "velrix/users.h"
#include "velrixeds/ui/edstemplate.h"

namespace {

using layers::QntLayersSample;
using layersui::QntLayersDoc;
using layersui::QntLayersTreeView;
using qntlayerstest::MakeSample;

// Events handled in one round may queue further events or ask for more idle time, so several
// rounds are run. Idle processing also deletes top-level windows whose Destroy() has only
// scheduled them.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

// Opens one new multi-layer result document in an MDI parent of its own for each test. The tests
// drive it through the document, the tree view and the tree control. Message boxes never appear:
// their texts gather in boxes, which a test reads or clears.
class QntLayersTreeTest : public assaytest::CalTest {
protected:
  // The order matters: resources and form classes are registered before a window is made, the
  // template before it is looked up, and the parent frame exists before the template creates the
  // document's child window. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    CalTest::SetUp();
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = true;
    ASSERT_TRUE(record.WriteINI());
    assayui::InstallWindowResources();
    platform::ResourceChain::Instance().Add(&layersui::GetLayersResources());
    layersui::RegisterLayerResultForms(layersui::FormClasses());
    // Answers OK to every question, so no modal box can block the run. The lambda holds this
    // fixture's pointer and is therefore taken out again in TearDown.
    assayui::CalTreeView::SetMessageAsker([this](const wxString& text, const wxString& caption, long) {
      boxes.push_back(caption.utf8_string() + ": " + text.utf8_string());
      return wxOK;
    });
    manager = new MyDocManager();
    layersui::RegisterLayersResultTemplate(*manager);
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxPoint(0, 0), wxSize(1280, 900));
    previousTop = wxTheApp->GetTopWindow();
    // The top window is global to the application, so the earlier one is kept for TearDown to put
    // back.
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    Settle();
    wxDocTemplate* t = FindDocTemplate("VelrixEDS.mlq.4");
    ASSERT_NE(t, nullptr);
    doc = dynamic_cast<QntLayersDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    // A template's CreateDocument only builds the document and its view. The manager normally
    // calls OnNewDocument afterwards, and as the manager's own path is bypassed here, the test
    // makes that call.
    doc->OnNewDocument();
    view = dynamic_cast<QntLayersTreeView*>(doc->GetTreeView());
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    // A running analysis has to end before its document closes. The abort is asked for in every
    // pass, because more analyses may be waiting in the queue. The limit of 20000 passes of at
    // least 1 ms keeps a stuck one from hanging the run. The view is null when SetUp stopped
    // early.
    for (int i = 0; view && view->IsAnalysing() && i < 20000; ++i) {
      view->SetAbort();
      view->HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The form is taken out of the frame first, so that none is left showing a sample while the
    // document closes.
    if (view && view->GetMatlFrame()) view->GetMatlFrame()->SetForm(material::ui::GetNoMatlViewClass());
    // Clearing the modified flags keeps the closing from asking whether to save.
    for (wxDocument* d : manager->GetDocumentsVector()) d->Modify(false);
    manager->CloseDocuments(true);
    Settle();
    wxTheApp->SetTopWindow(previousTop);
    // Destroy() only schedules the frame for deletion; the Settle() after it carries that out. The
    // manager is deleted last because the frame holds a pointer to it.
    parent->Destroy();
    Settle();
    delete manager;
    assayui::CalTreeView::SetMessageAsker({});
    CalTest::TearDown();
  }
  // Samples of the two-layer calibration with spectra of "T20", "T40" and
  // "T60" (a third analyte, Sn, in the Cu base).
  void AddSamples(const std::vector<std::string>& names) {
    // The names must not be empty, since the first one becomes the current sample. The Cu base
    // gets a calibration of three analytes, each with its own template, and T40 and T60 get
    // spectra here; T20 comes with the made sample.
    for (const std::string& name : names) {
      QntLayersSample s = MakeSample(name);
      layersui::SetSampleLayerCal(
          s, 1, layerstest::MakeCal("Brass", {{"Cu", "T20"}, {"Zn", "T40"}, {"Sn", "T60"}}));
      s.data.SetSpectrum("T40", layerstest::MakeSpectrum());
      s.data.SetSpectrum("T60", layerstest::MakeSpectrum());
      doc->samples.samples.push_back(s);
    }
    // The samples were put straight into the document's data, past its commands, so the tree knows
    // nothing of them until OnInitialUpdate fills it again.
    doc->currentSample = names.front();
    view->OnInitialUpdate();
    Settle();
  }
  wxTreeCtrl& Ctrl() { return *view->GetTreeCtrl(); }
  // Counts from 0: n = 0 gives the first child, n = 2 steps on twice. If there are too few
  // children the result is an item that is not Ok, which callers use as the end of the list.
  wxTreeItemId Child(const wxTreeItemId& parentItem, int n) {
    wxTreeItemIdValue cookie;
    wxTreeItemId c = Ctrl().GetFirstChild(parentItem, cookie);
    while (n-- > 0 && c.IsOk()) c = Ctrl().GetNextChild(parentItem, cookie);
    return c;
  }
  std::vector<std::string> Labels(const wxTreeItemId& parentItem) {
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = Ctrl().GetFirstChild(parentItem, cookie); c.IsOk(); c = Ctrl().GetNextChild(parentItem, cookie))
      out.push_back(Ctrl().GetItemText(c).utf8_string());
    return out;
  }
  // Searches the root's direct children only, by label. An unknown name runs past the last child
  // and returns an item that is not Ok, so a test can also ask whether a name is there.
  wxTreeItemId SampleItem(const std::string& name) {
    for (int i = 0;; ++i) {
      const wxTreeItemId c = Child(Ctrl().GetRootItem(), i);
      if (!c.IsOk() || Ctrl().GetItemText(c) == name) return c;
    }
  }
  // A selection may change the form through queued events, so the form is looked at only after
  // these have run.
  void Select(const wxTreeItemId& item) {
    Ctrl().SelectItem(item);
    Settle();
  }
  // The runtime class of the window shown in the frame, compared by pointer with the registered
  // form classes. Null when the frame, the form or its window is missing.
  wxClassInfo* FormClass() {
    material::ui::MatlForm* form = view->GetMatlFrame() ? view->GetMatlFrame()->GetForm() : nullptr;
    auto* object = form ? dynamic_cast<wxObject*>(form->GetFormWindow()) : nullptr;
    return object ? object->GetClassInfo() : nullptr;
  }
  // Stands in for the timer or idle calls that would pick up a finished analysis. True means one
  // analysis was handled, not that the queue is empty. After 60000 tries of at least 1 ms each it
  // gives up with false.
  bool PollUntilHandled() {
    for (int i = 0; i < 60000; ++i) {
      if (view->HandleThread()) return true;
      wxTheApp->ProcessPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  QntLayersDoc* doc = nullptr;
  QntLayersTreeView* view = nullptr;
  std::vector<std::string> boxes;
};

TEST_F(QntLayersTreeTest, ASampleShowsItsLayerResultsCalibrationAndSpectra) {
  AddSamples({"Unknown 1"});
  const wxTreeItemId sample = SampleItem("Unknown 1");
  Select(sample);
  EXPECT_EQ(FormClass(), layersui::FormClasses().sample);
  EXPECT_EQ(Labels(sample), (std::vector<std::string>{"Ni layer", "Cu base", "Ni on Cu", "T20", "T40", "T60"}));
  // Layers come first, then the calibration, then the spectra. With two layers a spectrum's index
  // is therefore the child's number less 3: child 5 is spectrum 2, "T60". The kind not selected
  // has to read -1.
  struct Case {
    int child;
    int layer, spectrum;
    wxClassInfo* form;
  } cases[] = {{0, 0, -1, layersui::FormClasses().layerResult},
               {1, 1, -1, layersui::FormClasses().layerResult},
               {3, -1, 0, layersui::FormClassOrEmpty(layersui::FormClasses().sampleSpectrum)},
               {5, -1, 2, layersui::FormClassOrEmpty(layersui::FormClasses().sampleSpectrum)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    Select(Child(sample, c.child));
    EXPECT_EQ(view->GetSelectedSampleLayer(), c.layer);
    EXPECT_EQ(view->GetSelectedSampleSpectrum(), c.spectrum);
    EXPECT_EQ(FormClass(), c.form);
  }
  // The calibration item is the calibration tree's root of the sample.
  Select(Child(sample, 2));
  // Neither a layer nor a spectrum of the sample may count as selected here, or commands meant for
  // the calibration would act on the sample's data.
  EXPECT_EQ(view->GetCurrentLayersRoot(), Child(sample, 2));
  EXPECT_EQ(view->GetSelectedSampleLayer(), -1);
  EXPECT_EQ(view->GetSelectedSampleSpectrum(), -1);
}

TEST_F(QntLayersTreeTest, DeletingSamplesSelectsTheNeighbourOrShowsTheEmptyForm) {
  AddSamples({"A", "B", "C"});
  // C is last and has no sample after it, so the selection has to fall back to B, and the
  // document's current sample has to move with it.
  Select(SampleItem("C"));
  ASSERT_TRUE(view->CanDelete());
  view->Delete();
  Settle();
  ASSERT_EQ(doc->samples.samples.size(), 2u);
  EXPECT_EQ(Ctrl().GetItemText(Ctrl().GetSelection()), "B");
  EXPECT_EQ(doc->currentSample, "B");
  EXPECT_TRUE(doc->IsModified());
  Select(SampleItem("A"));
  view->Delete();
  Settle();
  // B is now the only sample left; deleting it leaves nothing to select, which is the case the
  // noSample form is for.
  Select(SampleItem("B"));
  view->Delete();
  Settle();
  EXPECT_TRUE(doc->samples.samples.empty());
  EXPECT_EQ(FormClass(), layersui::FormClasses().noSample);
}

TEST_F(QntLayersTreeTest, ALayerResultCannotBeDeletedAndADeletedLayerTakesItsEntry) {
  AddSamples({"A"});
  const wxTreeItemId sample = SampleItem("A");
  Select(sample);
  Select(Child(sample, 0));
  // A layer result exists because the calibration has that layer. It goes only when the layer is
  // deleted from the calibration copy, as the next steps do.
  EXPECT_FALSE(view->CanDelete());
  // The Ni layer of the calibration copy.
  const wxTreeItemId calItem = Child(sample, 2);
  Select(calItem);
  Select(Child(calItem, 0));
  // Makes sure a layer is selected, as Delete() acts on the selection and would otherwise remove
  // something else.
  ASSERT_NE(view->GetSelectedLayer(), nullptr);
  view->Delete();
  Settle();
  QntLayersSample& s = doc->samples.samples[0];
  ASSERT_EQ(s.cal.GetNLayers(), 1u);
  EXPECT_TRUE(layersui::SampleDataFits(s));
  // 8000 is the Cu intensity of the Cu base, which stood at index 1. Finding it at index 0 shows
  // that the Ni entry was removed, not just the last one cut off.
  EXPECT_EQ(s.data.layers[0].GetI(0), 8000.0);
  EXPECT_EQ(Labels(sample), (std::vector<std::string>{"Cu base", "Ni on Cu", "T20", "T40", "T60"}));
}

TEST_F(QntLayersTreeTest, AnEditOfTheCalibrationCopyReshapesTheSamplesData) {
  AddSamples({"A"});
  Select(SampleItem("A"));
  QntLayersSample& s = doc->samples.samples[0];
  // A form gives the Cu base a new calibration with the analytes in
  // another order: the columns follow their analytes.
  s.cal.SetLayerCal(1, layerstest::MakeCal("Bronze", {{"Zn", "T40"}, {"Cu", "T20"}}));
  // The calibration was changed directly, so the view has to be told; this call is what brings the
  // sample's data back into the shape of the calibration.
  view->LayersChanged(nullptr, nullptr);
  Settle();
  ASSERT_TRUE(layersui::SampleDataFits(s));
  // Before the edit the columns were Cu, Zn, Sn with Cu at 8000 and Zn at 2500. The new order is
  // Zn, Cu, so column 0 must read 2500 and column 1 must read 8000; copying by position would give
  // them swapped.
  EXPECT_EQ(s.data.layers[1].GetI(0), 2500.0);
  EXPECT_EQ(s.data.layers[1].GetI(1), 8000.0);
  // Sn was the only analyte using T60. Once it is gone from the calibration, the sample must not
  // keep that spectrum.
  EXPECT_EQ(s.data.GetSpectrumNum("T60"), -1);
  EXPECT_TRUE(doc->IsModified());
  // A renamed layer keeps its entry.
  s.cal.layers[0].name = "Nickel";
  view->LayersChanged(nullptr, nullptr);
  // The Ni layer's intensity survives although the name no longer matches, so a changed name alone
  // must not be taken for a new layer with an empty entry.
  EXPECT_EQ(s.data.layers[0].GetI(0), 1520.0);
  // A whole calibration pasted over the copy.
  layers::QntLayerCal pasted;
  pasted.name = "Pasted";
  pasted.InsertLayer(0, layerstest::MakeLayer("Cu base", layerstest::MakeCal("Brass", {{"Cu", "T20"}})));
  material::MemoryClipboard clipboard;
  ASSERT_TRUE(pasted.CopyToClipboard(clipboard));
  // Pastes from memory instead of the system clipboard. The view refers to a local object from
  // here on, hence the reset to nullptr after the paste.
  view->UseClipboard(&clipboard);
  Select(Child(SampleItem("A"), 2));
  view->Paste();
  Settle();
  view->UseClipboard(nullptr);
  ASSERT_EQ(doc->samples.samples[0].cal.name, "Pasted");
  ASSERT_TRUE(layersui::SampleDataFits(doc->samples.samples[0]));
  // The pasted calibration has a single layer, the Cu base, now at index 0 instead of 1 and with
  // Cu alone. Its 8000 has to come along from the old place.
  EXPECT_EQ(doc->samples.samples[0].data.layers[0].GetI(0), 8000.0);
}

TEST_F(QntLayersTreeTest, AddedAndMovedLayersTakeTheirEntriesAlong) {
  AddSamples({"A"});
  const wxTreeItemId calItem = Child(SampleItem("A"), 2);
  Select(SampleItem("A"));
  Select(calItem);
  ASSERT_TRUE(doc->IsCommandEnabled(layersui::kIdCmdAddLayer));
  // The command acts on the selected calibration, which is why its item is selected first and the
  // command is checked to be enabled.
  doc->DoCommand(layersui::kIdCmdAddLayer);
  Settle();
  QntLayersSample& s = doc->samples.samples[0];
  ASSERT_EQ(s.cal.GetNLayers(), 3u);
  ASSERT_TRUE(layersui::SampleDataFits(s));
  // The two old entries keep their values at 0 and 1, so the new layer's entry is the third.
  EXPECT_EQ(s.data.layers[0].GetI(0), 1520.0);
  EXPECT_EQ(s.data.layers[1].GetI(0), 8000.0);
  Select(Child(calItem, 0));  // "Ni layer"
  ASSERT_TRUE(doc->IsCommandEnabled(layersui::kIdCmdMoveLayerDown));
  doc->DoCommand(layersui::kIdCmdMoveLayerDown);
  Settle();
  ASSERT_TRUE(layersui::SampleDataFits(s));
  EXPECT_EQ(s.cal.layers[1].name, "Ni layer");
  // After the move the order is Cu base, Ni layer. The intensities 1520 and 8000 must have changed
  // places too, otherwise each layer would be computed from the other's counts.
  EXPECT_EQ(s.data.layers[1].GetI(0), 1520.0);
  EXPECT_EQ(s.data.layers[0].GetI(0), 8000.0);
  EXPECT_EQ(Child(SampleItem("A"), 1).IsOk() ? Ctrl().GetItemText(Child(SampleItem("A"), 1)) : wxString(), "Ni layer");
}

TEST_F(QntLayersTreeTest, ASpectrumIsDeletedFromTheSample) {
  AddSamples({"A"});
  const wxTreeItemId sample = SampleItem("A");
  Select(sample);
  Select(Child(sample, 4));
  // Child 4 follows two layers, the calibration and T20, so it is spectrum 1, "T40".
  ASSERT_EQ(view->GetSelectedSampleSpectrum(), 1);
  ASSERT_TRUE(view->CanDelete());
  view->Delete();
  Settle();
  EXPECT_EQ(doc->samples.samples[0].data.GetSpectrumNum("T40"), -1);
  EXPECT_EQ(Labels(sample), (std::vector<std::string>{"Ni layer", "Cu base", "Ni on Cu", "T20", "T60"}));
}

TEST_F(QntLayersTreeTest, ASampleIsRenamedOnlyToAFreeName) {
  AddSamples({"A", "B"});
  const wxTreeItemId a = SampleItem("A");
  Select(a);
  EXPECT_TRUE(view->OnBeginResultLabelEdit(a));
  EXPECT_FALSE(view->OnBeginResultLabelEdit(SampleItem("B"))) << "only the current sample";
  EXPECT_FALSE(view->OnBeginResultLabelEdit(Child(a, 0))) << "a layer result";
  EXPECT_FALSE(view->OnBeginResultLabelEdit(Child(a, 3))) << "a spectrum";
  // An empty name and the name of another sample are refused, each with a message. Keeping the own
  // name "A" is no duplicate and passes silently.
  const std::pair<const char*, bool> cases[] = {{"", false}, {"B", false}, {"A", true}, {"Heat 12", true}};
  for (const auto& [name, accepted] : cases) {
    SCOPED_TRACE(name);
    boxes.clear();
    const std::string before = doc->currentSample;
    // The item is looked up by the current name each time, as an accepted case has changed it. The
    // last argument says that the edit was not cancelled.
    view->HandleEndLabelEdit(SampleItem(before), wxString::FromUTF8(name), false);
    Settle();
    EXPECT_EQ(boxes.empty(), accepted);
    EXPECT_EQ(doc->currentSample, accepted ? std::string(name) : before);
  }
  EXPECT_TRUE(SampleItem("Heat 12").IsOk());
  EXPECT_EQ(doc->samples.samples[0].name, "Heat 12");
}

TEST_F(QntLayersTreeTest, TheSampleMenuOffersAPasteItemPerTemplate) {
  AddSamples({"A"});
  Select(SampleItem("A"));
  std::unique_ptr<wxMenu> menu = view->ContextMenu(SampleItem("A"));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> pastes;
  for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
    // Menu ids are mapped to wx ids when the menu is built, so they are mapped back before the
    // comparison. The paste commands take consecutive ids, one per template, and 20 is ample for
    // the three here.
    const int id = velrix::FromWxId(menu->FindItemByPosition(i)->GetId());
    if (id >= layersui::kIdCmdFirstSamplePaste && id < layersui::kIdCmdFirstSamplePaste + 20)
      pastes.push_back(menu->FindItemByPosition(i)->GetItemLabelText().utf8_string());
  }
  EXPECT_EQ(pastes, (std::vector<std::string>{"Paste Spectrum into 'T20'", "Paste Spectrum into 'T40'",
                                              "Paste Spectrum into 'T60'"}));
}

TEST_F(QntLayersTreeTest, ADriftCorrectionCompletesWithoutACommandAndStoresTheFactors) {
  AddSamples({"SS1"});
  QntLayersSample& sample = doc->samples.samples[0];
  assay::MaterialCal& ni = sample.cal.layers[0].cal;
  const int s = ni.AddStandard();
  // The standard bears the sample's name, which links the measured sample to it as a drift
  // standard. The correction is the measured over the stored intensity: 1520 / 1000 = 1.52.
  ni.GetCalStandard(static_cast<unsigned>(s)).name = "SS1";
  ni.GetCalStandard(static_cast<unsigned>(s)).SetI(0, 1000.0, 0.0);
  // The calibration is written first so that a stored one exists; the test reads it back at the
  // end to see that the factor reached the store and not only the sample's copy.
  ASSERT_TRUE(layers::WriteQntLayerCal(sample.cal));
  Select(SampleItem("SS1"));
  doc->QueueDriftCorrection(true);
  ASSERT_TRUE(PollUntilHandled());
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_DOUBLE_EQ(sample.cal.layers[0].cal.GetBaseCalAnalyte(0).driftCorrection, 1.52);
  layers::QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal("Ni on Cu", stored));
  EXPECT_DOUBLE_EQ(stored.layers[0].cal.GetBaseCalAnalyte(0).driftCorrection, 1.52);
}

namespace {

// The text of a PDF as pdftotext reads it.
std::string PdfText(const std::string& pdf) {
  // Error output is dropped, so if pdftotext is not installed the text is simply empty and the
  // searches for the titles fail.
  const std::string command = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
  // Closes the pipe with pclose on every way out; a null pipe is not passed to it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  return text;
}

}  // namespace

TEST_F(QntLayersTreeTest, TheSampleAndItsLayersAndSpectraPrintTheSamplesResultsToPDF) {
  AddSamples({"A"});
  QntLayersSample& sample = doc->samples.samples[0];
  sample.error = "Success";
  // The line break is deliberate: the first warning is printed after "Warnings: " and the second
  // on a line of its own, indented by four spaces.
  sample.warnings = "Layer Ni layer: outside\nSecond warning";
  // Peak areas per second: the intensity column says keV·cps, as the
  // standards' forms do.
  sample.cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::FittedPeakArea;
  struct Case {
    const char* name;
    // A function rather than an item, so each case finds its item in the tree as it stands when
    // the case runs.
    std::function<wxTreeItemId()> item;
  };
  const Case cases[] = {{"the sample", [&] { return SampleItem("A"); }},
                        {"a layer's result", [&] { return Child(SampleItem("A"), 0); }},
                        {"a spectrum", [&] { return Child(SampleItem("A"), 3); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.item());
    // With no form in the frame, the printout has to come from the selection and the document, not
    // from what a form shows.
    view->GetMatlFrame()->SetForm(material::ui::GetNoMatlViewClass());
    std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
    auto* report = dynamic_cast<material::ui::MaterialPrintout*>(printout.get());
    ASSERT_NE(report, nullptr);
    std::multimap<std::string, int> texts;
    // Collects every text drawn with its page. A multimap keeps repeats, so the count of 1 below
    // finds both a missing text and one printed twice.
    report->SetTextSink([&texts](int page, const wxString& text) { texts.emplace(text.utf8_string(), page); });
    const std::string pdf = std::string(std::getenv("VELRIX_CONFIG_DIR")) + "/sample-results.pdf";
    std::string error;
    ASSERT_TRUE(PrintToPDF(*printout, pdf, 96, &error)) << error;
    EXPECT_EQ(report->PageCount(), 1);
    for (const std::string& text :
         {std::string("Sample Name: A"), std::string("Multi-Layer Calibration: Ni on Cu"), std::string("Layer Results"),
          std::string("Ni layer"), std::string("Concentration and Thickness by Volume"), std::string("Cu base"),
          velrix::GetErrorNumStr(1520.0, 12.0), velrix::GetErrorNumStr(250.0, 10.0) + " nm",
          std::string("Intensity (keV\u00B7cps)"), std::string("Status: Success"),
          std::string("Warnings: Layer Ni layer: outside"),
          std::string("    Second warning")})
      EXPECT_EQ(texts.count(text), 1u) << text;
    // The page frame carries the result window's titles.
    const std::string read = PdfText(pdf);
    // The frame's titles are looked for in the finished PDF, since the checks above only cover
    // what the report passes to its sink. The material window's own title must not appear.
    EXPECT_NE(read.find("Velrix EDS Multi-Layer Quantitative Results"), std::string::npos) << read;
    EXPECT_NE(read.find("Multi-Layer Quantitative Results"), std::string::npos);
    EXPECT_EQ(read.find("Velrix Material"), std::string::npos) << read;
  }
  // The calibration item prints the calibration.
  Select(Child(SampleItem("A"), 2));
  std::unique_ptr<wxPrintout> calibration(view->OnCreatePrintout());
  ASSERT_NE(calibration, nullptr);
  EXPECT_EQ(calibration->GetTitle(), layersui::LayersString(7090));
}

// Help (F1) in the result window opens the page of the sample's form or of
// the layer's result form.
TEST_F(QntLayersTreeTest, HelpOpensThePageOfTheResultFormShown) {
  AddSamples({"A"});
  auto* frame = dynamic_cast<layersui::QntLayersFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  std::vector<std::string> opened;
  // The runner records the page instead of opening a browser. It refers to a local list, so the
  // previous runner is put back before the test ends.
  const layersui::LayersHelpRunner previous = layersui::SetLayersHelpRunner([&opened](const wxString& page) {
    opened.push_back(page.utf8_string());
    return true;
  });
  const std::pair<wxTreeItemId, const char*> cases[] = {{SampleItem("A"), "Multi_Layer_Result.htm"},
                                                        {Child(SampleItem("A"), 1), "Multi_Layer_Layer_Result.htm"}};
  const auto pressHelp = [frame, &opened] {
    opened.clear();
    // Sends the menu event that F1 would cause, straight to the frame.
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    help.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(help);
  };
  for (const auto& [item, page] : cases) {
    Select(item);
    pressHelp();
    EXPECT_EQ(opened, std::vector<std::string>{page});
    // The name alone is not enough: the page has to exist among the help files in the source tree.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / page)) << page;
  }
  // With nothing chosen the result's own page answers.
  frame->SetForm(assayui::EmptyFormClass());
  pressHelp();
  EXPECT_EQ(opened, std::vector<std::string>{"Multi_Layer_Result.htm"});
  layersui::SetLayersHelpRunner(previous);
}

TEST_F(QntLayersTreeTest, TheFrameRoutesTheResultCommandsToTheDocument) {
  AddSamples({"A"});
  Select(SampleItem("A"));
  auto* frame = dynamic_cast<layersui::QntLayersFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // Asks the frame as wx does when it updates a menu. A new update event reads as not enabled, so
  // true means that a handler was reached and enabled the command.
  const auto enabled = [frame](int command) {
    wxUpdateUIEvent event(material::ui::MatlWxId(command));
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    return event.GetEnabled();
  };
  EXPECT_TRUE(enabled(layersui::kIdCmdComputeResults));
  EXPECT_TRUE(enabled(layersui::kIdCmdDetermineIntensities));
  EXPECT_FALSE(enabled(layersui::kIdCmdAddCalToRegistry)) << "no layer selected";
  // A fresh entry for one analyte fits the layer's shape but holds no measured intensity, and the
  // computation must then be unavailable.
  doc->samples.samples[0].data.layers[0] = material::BaseStandardCal(1);
  EXPECT_FALSE(enabled(layersui::kIdCmdComputeResults)) << "the Ni layer has no intensities";
  // The menu bar of the window has the result commands.
  const platform::MenuItemData* bar = layersui::GetLayersResultResources().FindMenu(layersui::kIdrQntLayersDocument);
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> titles;
  for (const platform::MenuItemData& popup : bar->children) titles.push_back(popup.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "Calibration", "Quantitative", "&View", "&Help"}));
  // Puts back a complete sample in place of the emptied one, so the screenshot shows real results.
  doc->samples.samples[0] = MakeSample("A");
  view->OnUpdate(nullptr, nullptr);
  Settle();
  qntlayerstest::SaveScreenshot(*parent, "layers_result_window.png");
}

TEST_F(QntLayersTreeTest, TheSamplesRequestsBecomeItsCommands) {
  AddSamples({"A"});
  Select(SampleItem("A"));
  // One fit per spectrum, run one after the other.
  doc->DetermineIntensities(true);
  EXPECT_TRUE(view->IsAnalysing());
  // The sample has three spectra: one fit is running and the other two wait.
  EXPECT_EQ(view->GetQueue().size(), 2u);
  // Each pass aborts one fit and waits until it is handled, after which the next one starts. Three
  // passes are therefore enough for the whole queue.
  for (int i = 0; i < 3 && view->IsAnalysing(); ++i) {
    view->SetAbort();
    ASSERT_TRUE(PollUntilHandled());
  }
  EXPECT_FALSE(view->IsAnalysing());
  // The computation of a sample whose data lost their shape is refused
  // with the reason in its result.
  boxes.clear();
  // The calibration still has two layers but the data now only one, so the request must end with
  // an error and without starting a thread.
  doc->samples.samples[0].data.layers.pop_back();
  doc->ComputeResults(false, false, false, false, true);
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_NE(doc->samples.samples[0].error.find("do not match"), std::string::npos);
  // A sample of the right shape computes (aborted here).
  doc->samples.samples[0] = MakeSample("A");
  doc->ComputeResults(false, false, false, false, true);
  EXPECT_TRUE(view->IsAnalysing());
  view->SetAbort();
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_FALSE(view->IsAnalysing());
}

TEST_F(QntLayersTreeTest, SavingAfterAnalysesNeedsADocumentFileAndReportsFailures) {
  AddSamples({"A"});
  std::string error;
  // The new document has no file name yet, and saving without asking must fail with a reason
  // instead of choosing a name.
  EXPECT_FALSE(view->SaveResults(true, &error));
  EXPECT_FALSE(error.empty());
  const std::filesystem::path dir = std::filesystem::path(std::getenv("VELRIX_CONFIG_DIR")) / "mlq";
  std::filesystem::create_directories(dir);
  doc->SetFilename(wxString::FromUTF8((dir / "run.mlq").string()), false);
  EXPECT_TRUE(view->SaveResults(true, &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "run.mlq"));
  EXPECT_TRUE(std::filesystem::exists(dir / "run.ini"));
  // The folder "missing" is never created, so the file cannot be written and the failure has to
  // come back to the caller.
  doc->SetFilename(wxString::FromUTF8((dir / "missing" / "run.mlq").string()), false);
  EXPECT_FALSE(view->SaveResults(false, &error));
}

// A view for a spectrum document made in the test.
class SpectrumView : public wxView {
public:
  // OnDraw is pure virtual in wxView, so it needs a body even though nothing is drawn.
  void OnDraw(wxDC*) override {}
};

// Create Multi-Layer Quantitative Result on a spectrum imported without a
// source spectrum offers the chosen calibration's template source,
// detector and optics: Yes takes them into the result's sample, No keeps
// the spectrum's, Cancel makes no result; a measured spectrum is not asked.
// The sample is named after the spectrum's file.
TEST_F(QntLayersTreeTest, AnImportedSpectrumIsOfferedTheCalibrationTemplatesSource) {
  layers::QntLayerCal cal;
  cal.name = "Ni on Cu, one template";
  cal.InsertLayer(0, layerstest::MakeLayer("Ni layer", layerstest::MakeCal("Ni film", {{"Ni", "T20"}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Cu base", layerstest::MakeCal("Copper", {{"Cu", "T20"}})));
  cal.SyncLineSets();
  cal.UpdateTemplatePks("T20", {{7.4782, "Ni", "Ka1"}, {8.0478, "Cu", "Ka1"}});
  ASSERT_GT(cal.layers[0].cal.GetNTemplates(), 0u);
  // A reference into the local calibration. The changes are made before it is written to the
  // store, and the same object later serves as the expected value.
  velrixeds::Spectrum& templ = cal.layers[0].cal.GetTemplate(0).settings.spectrum;
  templ.source.voltage = 40.0;
  templ.source.current = 0.5;
  templ.source.continuum = {{1.0, 2.0}, {30.0, 1.0}};
  templ.optics.sampleTakeoff = 33.0;
  templ.detector.name = "Template SDD";
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));

  // Plays the user in the calibration dialog: picks the first row and confirms. Any other dialog,
  // or an empty list, is cancelled, so the test fails on its checks instead of waiting for input.
  assay::ui::SetDialogRunner([](wxDialog& dialog) {
    auto* assign = dynamic_cast<assay::ui::AssignCalDlg*>(&dialog);
    if (assign == nullptr) return assay::ui::EndDialogAs(dialog, wxID_CANCEL);
    assign->TransferDataToWindow();
    // The spectrum's source does not match the template's: the box that
    // hides such calibrations is cleared, as the user does.
    assign->Box(assay::ui::IDC_AC_SOURCE)->SetValue(false);
    // Setting a check box from code sends no event, so the list has to be filled again by hand to
    // apply the cleared filter.
    assign->FillList();
    if (assign->List()->GetItemCount() == 0) return assay::ui::EndDialogAs(dialog, wxID_CANCEL);
    assign->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return assay::ui::EndDialogAs(dialog, wxID_OK);
  });
  const struct {
    bool imported;
    int answer;  // wxYES, wxNO or wxCANCEL
    // The last case answers Yes for a measured spectrum yet expects no template values, because
    // the question must not be put at all.
    bool takesTemplate, makesResult;
  } cases[] = {{true, wxYES, true, true}, {true, wxNO, false, true}, {true, wxCANCEL, false, false},
               {false, wxYES, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "imported " << c.imported << ", answer " << c.answer);
    std::vector<std::string> asked;
    // Replaces the fixture's asker for this round, giving the round's answer and noting what was
    // asked.
    assayui::CalTreeView::SetMessageAsker([&](const wxString& text, const wxString& caption, long) {
      asked.push_back(caption.utf8_string() + ": " + text.utf8_string());
      return c.answer;
    });
    velrixeds::Spectrum spectrum = layerstest::MakeSpectrum();
    // An empty continuum is what marks the spectrum as having no source spectrum; the measured
    // case gets one point of its own.
    spectrum.source.continuum.clear();
    if (!c.imported) spectrum.source.continuum = {{1.0, 5.0}};
    auto* eds = new velrixeds::EDSDoc;
    eds->GetSpectrum() = spectrum;
    eds->SetFilename("imported.txt");  // opened from that file
    auto* edsView = new SpectrumView;
    edsView->SetDocument(eds);
    // Results of earlier rounds stay open until TearDown, so the number of documents is compared
    // with the count just before the call.
    const size_t before = manager->GetDocumentsVector().size();
    QntLayersDoc* result = layersui::CreateResultFromEDS(*eds, parent);
    EXPECT_EQ(result != nullptr, c.makesResult);
    EXPECT_EQ(manager->GetDocumentsVector().size(), before + (c.makesResult ? 1 : 0));
    ASSERT_EQ(asked.size(), c.imported ? 1u : 0u);
    if (c.imported) {
      EXPECT_EQ(asked[0].rfind("Create Multi-Layer Quantitative Result: ", 0), 0u) << asked[0];
      // The voltage of 40.0 set in the template shows that the question describes the template's
      // source.
      EXPECT_NE(asked[0].find("40 kV"), std::string::npos) << asked[0];
    }
    if (result != nullptr) {
      ASSERT_EQ(result->samples.samples.size(), 1u);
      EXPECT_EQ(result->samples.samples[0].name, "imported.txt");
      const std::vector<assay::SpectrumStruct>& spectra = result->samples.samples[0].data.spectra;
      ASSERT_EQ(spectra.size(), 1u);
      EXPECT_EQ(spectra[0].name, "T20");
      const velrixeds::Spectrum& got = spectra[0].spectrum;
      // The counts are the imported ones whatever the answer; only source, optics and detector may
      // come from the template.
      EXPECT_EQ(got.counts, spectrum.counts);
      const velrixeds::Spectrum& expected = c.takesTemplate ? templ : spectrum;
      EXPECT_TRUE(got.source == expected.source);
      EXPECT_FALSE(got.optics != expected.optics);
      EXPECT_FALSE(got.detector != expected.detector);
    }
    delete edsView;  // its document goes with its last view
  }
  // The dialog runner is global, so it is cleared for the tests that follow.
  assay::ui::SetDialogRunner({});
}

}  // namespace
