// The multi-layer result document: its analyses, the commands of the result
// window and their enabling, the INI export, and the sample operations that
// keep a sample's data in the shape of its calibration.
#include <gtest/gtest.h>

#include <wx/icon.h>

#include <filesystem>
#include <fstream>

#include "assay/calstore.h"
#include "layers/layerstore.h"
#include "assayui/calframes.h"
#include "layersui/layersresources.h"
#include "qntlayerstest.h"
#include "velrix/users.h"

namespace {

using layers::QntLayersSample;
using layersui::QntLayersDoc;
using qntlayerstest::MakeSample;
using qntlayerstest::TestResultTree;

// One message the document handed to the sink set in SetUp. Recording it lets a test check text,
// caption and style bits without a dialog opening.
struct Box {
  std::string text, caption;
  long style;
};

// The document under test holds two samples and talks to a tree that records requests instead of
// carrying them out. A test can therefore check which analyses were queued without any fit or
// computation having run.
class QntLayersDocTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // The process id and the test's name make the folder differ between tests and between
    // processes running at the same time, so one cannot delete the files of another. Anything left
    // under the same name is removed first.
    folder_ = std::filesystem::temp_directory_path() /
              ("qntlayersdoc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = true;
    // A fatal failure here ends SetUp at once, and the framework then skips the test body, so no
    // test runs against a half-prepared document.
    ASSERT_TRUE(record.WriteINI());
    // The sink belongs to the class, not to one document, and captures this fixture. It has to be
    // taken out again in TearDown.
    QntLayersDoc::SetMessageSink(
        [this](const std::string& text, const std::string& caption, long style) { boxes.push_back({text, caption, style}); });
    doc.samples.samples = {MakeSample("Unknown 1"), MakeSample("Unknown 2")};
    // The current sample is kept by name. A test makes another sample current, or none, just by
    // changing this string.
    doc.currentSample = "Unknown 1";
    doc.SetTreeView(&tree);
  }
  void TearDown() override {
    // Without this reset the class would still hold a function that refers to the destroyed
    // fixture.
    QntLayersDoc::SetMessageSink(nullptr);
    // With an error code the removal reports a failure instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    CalTest::TearDown();
  }
  // Looks the sample up again on each call and dereferences the result unchecked, so it may be
  // used only while currentSample names a sample that exists. The reference must not be kept
  // across a change to the samples vector.
  QntLayersSample& Current() { return *doc.GetCurrentSample(); }

  std::filesystem::path folder_;
  QntLayersDoc doc;
  TestResultTree tree;
  std::vector<Box> boxes;
};

TEST_F(QntLayersDocTest, DetermineIntensitiesQueuesOneFitPerSpectrum) {
  // A count other than 0 makes the reset checked below visible: new fits make the earlier
  // computation's iterations and status out of date.
  Current().iterations = 7;
  // "T40" has no line set: its spectrum keeps no marked peaks, and is
  // fitted all the same.
  Current().cal.lineSets.erase(Current().cal.lineSets.begin() + Current().cal.GetLineSetNum("T40"));
  ASSERT_TRUE(doc.IsCommandEnabled(layersui::kIdCmdDetermineIntensities));
  ASSERT_TRUE(doc.DoCommand(layersui::kIdCmdDetermineIntensities));
  ASSERT_EQ(tree.queued.size(), 2u);
  // The requests follow the order of the sample's spectra, so the same index serves both lists.
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(tree.queued[k].ownerName, "Unknown 1");
    EXPECT_EQ(tree.queued[k].itemName, Current().data.spectra[k].name);
    EXPECT_EQ(tree.queued[k].type, layersui::kRequestFitSampleSpectrum);
    // A fit started from a command leaves window and file alone. Saving and closing are asked for
    // by an unattended run.
    EXPECT_FALSE(tree.queued[k].saveOnComplete || tree.queued[k].exitWhenDone || tree.queued[k].closeFrame);
  }
  EXPECT_EQ(Current().data.spectra[0].spectrum.markedPks.GetNumPks(), 2u);
  EXPECT_EQ(Current().data.spectra[1].spectrum.markedPks.GetNumPks(), 0u);
  EXPECT_EQ(Current().iterations, 0);
  EXPECT_EQ(Current().error, layers::kNotAnalyzed);

  // With a spectrum selected, that one alone.
  tree.queued.clear();
  // The selection is an index into the sample's spectra, so 1 stands for "T40". The queue was
  // cleared first so that its size counts this call alone.
  tree.sampleSpectrum = 1;
  doc.DetermineIntensities(true);
  ASSERT_EQ(tree.queued.size(), 1u);
  EXPECT_EQ(tree.queued[0].itemName, "T40");
}

TEST_F(QntLayersDocTest, CommandsNeedASampleAndTheirConditions) {
  // A calibration without layers: nothing to measure.
  QntLayersSample empty;
  // The name is needed for the lookup to find this sample. The command is then refused for its
  // missing layers and not for a missing sample.
  empty.name = "Empty";
  doc.samples.samples.push_back(empty);
  doc.currentSample = "Empty";
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdDetermineIntensities));
  // No sample bears this name, so the lookup finds nothing and even the commands that need no
  // measured data are disabled.
  doc.currentSample = "none";
  for (int command : {layersui::kIdCmdDetermineIntensities, layersui::kIdCmdComputeResults,
                      layersui::kIdCmdAddLayersCalToRegistry, layersui::kIdCmdProperties, layersui::kIdCmdAddLayer})
    EXPECT_FALSE(doc.IsCommandEnabled(command)) << command;
  // Called directly, the methods bypass the enabling of the commands, so each must cope with a
  // missing sample by itself and queue nothing.
  doc.DetermineIntensities(true);
  doc.ComputeResults(false, false, false, false, true);
  doc.QueueDriftCorrection(true);
  EXPECT_TRUE(tree.queued.empty());
  // Without a tree no command is enabled.
  doc.currentSample = "Unknown 1";
  // The current sample is valid again at this point, which leaves the missing tree as the one
  // reason for the command to be disabled.
  doc.SetTreeView(nullptr);
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdComputeResults));
}

TEST_F(QntLayersDocTest, ComputeResultsOnlyForASampleThatCanBeComputed) {
  ASSERT_TRUE(doc.IsCommandEnabled(layersui::kIdCmdComputeResults));
  doc.DoCommand(layersui::kIdCmdComputeResults);
  ASSERT_EQ(tree.queued.size(), 1u);
  EXPECT_EQ(tree.queued[0].type, layersui::kRequestComputeSample);
  // A computation covers the whole sample, so the request names no item, whereas a fit request
  // carries the name of its spectrum.
  EXPECT_EQ(tree.queued[0].itemName, "");
  EXPECT_FALSE(tree.queued[0].saveOnComplete);

  // The Cu base measures its composition: without its intensities nothing
  // can be computed.
  Current().data.layers[1].SetI(0, 0.0, 0.0);
  // Both analytes of the Cu base are now at 0, Cu as well as Zn.
  Current().data.layers[1].SetI(1, 0.0, 0.0);
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdComputeResults));
  // Data out of the calibration's shape are never computed.
  Current() = MakeSample("Unknown 1");
  // The fresh sample has its intensities back, so the shape alone decides here: two layers in the
  // calibration against one entry in the data.
  Current().data.layers.pop_back();
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdComputeResults));
  tree.queued.clear();
  // The command is issued although it is disabled. It must check the condition itself, because
  // enabling only governs what the window offers.
  doc.DoCommand(layersui::kIdCmdComputeResults);
  EXPECT_TRUE(tree.queued.empty());

  // A run's request asks for saving and the INI.
  doc.ComputeResults(true, true, true, true, false);
  // The sample still lacks its second entry here, yet the request is queued: with false as the
  // last argument the shape that stopped the command above does not stop this call.
  ASSERT_EQ(tree.queued.size(), 1u);
  EXPECT_TRUE(tree.queued[0].exitWhenDone && tree.queued[0].closeFrame && tree.queued[0].saveOnComplete &&
              tree.queued[0].saveOption);
  doc.QueueDriftCorrection(false);
  // The drift correction goes behind the computation already waiting; it does not replace it.
  ASSERT_EQ(tree.queued.size(), 2u);
  EXPECT_EQ(tree.queued[1].type, layersui::kRequestDriftCorrection);
}

// The calibration has two layers, so the top one can only go down and the bottom one only up. With
// no layer selected, or one whose name the calibration lacks, neither move is possible.
TEST_F(QntLayersDocTest, MovesTheSelectedLayerWithinTheCalibration) {
  struct Case {
    const char* layer;  // selected layer's name; null: none
    bool up, down;
  } cases[] = {{nullptr, false, false}, {"Ni layer", false, true}, {"Cu base", true, false}, {"Other", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer ? c.layer : "none");
    // The selection is a separate object that shares only its name with a layer of the
    // calibration, so the position has to be found by name. "Cu base" is found at index 1.
    layers::LayerCal selected;
    selected.name = c.layer ? c.layer : "";
    tree.layer = c.layer ? &selected : nullptr;
    EXPECT_EQ(doc.IsCommandEnabled(layersui::kIdCmdMoveLayerUp), c.up);
    EXPECT_EQ(doc.IsCommandEnabled(layersui::kIdCmdMoveLayerDown), c.down);
    tree.moves.clear();
    // Both commands are issued in every case, including those where they are disabled. A disabled
    // one must leave no move behind.
    doc.DoCommand(layersui::kIdCmdMoveLayerUp);
    doc.DoCommand(layersui::kIdCmdMoveLayerDown);
    std::vector<std::pair<unsigned, unsigned>> expected;
    // A move is a pair of old and new index: "Cu base" moved up gives (1, 0), and "Ni layer" moved
    // down gives (0, 1).
    if (c.up) expected.emplace_back(1u, 0u);
    if (c.down) expected.emplace_back(0u, 1u);
    EXPECT_EQ(tree.moves, expected);
  }
  // The last selection pointed to a variable of the loop that no longer exists. Adding a layer
  // needs no selection.
  tree.layer = nullptr;
  doc.DoCommand(layersui::kIdCmdAddLayer);
  EXPECT_EQ(tree.layersAdded, 1);
}

TEST_F(QntLayersDocTest, PastesASpectrumIntoATemplateWhenTheClipboardHoldsOne) {
  // The paste commands form a range of ids in which the distance from the first is the index of
  // the template. This one therefore arrives at the tree as paste 1.
  const int command = layersui::kIdCmdFirstSamplePaste + 1;
  EXPECT_FALSE(doc.IsCommandEnabled(command));
  tree.clipboardSpectrum = true;
  EXPECT_TRUE(doc.IsCommandEnabled(command));
  EXPECT_TRUE(doc.DoCommand(command));
  EXPECT_EQ(tree.pastes, std::vector<unsigned>{1});
  // The range ends before this id, so the document reports the command as not handled.
  EXPECT_FALSE(doc.DoCommand(layersui::kIdCmdFirstSamplePaste + layersui::kMaxSamplePasteTemplates));
}

TEST_F(QntLayersDocTest, AddingTheCalibrationToTheStoreNeverReplacesAStoredOne) {
  ASSERT_TRUE(doc.IsCommandEnabled(layersui::kIdCmdAddLayersCalToRegistry));
  EXPECT_TRUE(doc.AddLayersCalToRegistry());
  ASSERT_EQ(boxes.size(), 1u);
  // Text 7133 goes with a calibration that was stored, text 7132 with one that was refused. Both
  // boxes carry a caption or style the window can show as it stands.
  EXPECT_EQ(boxes[0].text, layersui::LayersString(7133).utf8_string());
  EXPECT_EQ(boxes[0].caption, "Ni on Cu");
  layers::QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal("Ni on Cu", stored));
  EXPECT_EQ(stored.GetNLayers(), 2u);

  // The sample's copy changed: the stored one stays, whatever the case.
  boxes.clear();
  // The name now differs from the stored one in case only, and the copy is about to lose a layer.
  // Had it been written over the stored calibration, reading that back would give one layer
  // instead of two.
  Current().cal.name = "NI ON CU";
  layersui::RemoveSampleLayer(Current(), 1);
  EXPECT_FALSE(doc.AddLayersCalToRegistry());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, layersui::LayersString(7132).utf8_string());
  EXPECT_NE(boxes[0].style & wxICON_ERROR, 0);
  ASSERT_TRUE(layers::ReadQntLayerCal("Ni on Cu", stored));
  EXPECT_EQ(stored.GetNLayers(), 2u);
}

TEST_F(QntLayersDocTest, AddsTheSelectedLayersCalibrationToTheStore) {
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdAddCalToRegistry));
  // The selection points at the sample's own second layer. What gets stored is that layer's
  // material calibration, under its own name "Brass" and not under the layer's name "Cu base".
  tree.layer = &Current().cal.layers[1];
  ASSERT_TRUE(doc.IsCommandEnabled(layersui::kIdCmdAddCalToRegistry));
  EXPECT_TRUE(doc.AddCalToRegistry());
  EXPECT_TRUE(assay::CalNameUsed("Brass"));
  // The second attempt meets the name stored a moment ago and is refused with text 7134, where the
  // first ended with 7135.
  EXPECT_FALSE(doc.AddCalToRegistry());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, layersui::LayersString(7135).utf8_string());
  EXPECT_EQ(boxes[1].text, layersui::LayersString(7134).utf8_string());
  EXPECT_EQ(boxes[1].caption, "Brass");
}

TEST_F(QntLayersDocTest, ExportsTheCurrentSamplesResultsAsIni) {
  const std::filesystem::path ini = folder_ / "result.ini";
  // The kinds of file are counted from 1 and the document offers a single one, so 2 is beyond the
  // list and is refused without a message.
  EXPECT_FALSE(doc.SaveOther(wxString::FromUTF8(ini.string()), 2));
  // Without a current sample nothing is written, and the save is done.
  doc.currentSample = "gone";
  EXPECT_TRUE(doc.SaveOther(wxString::FromUTF8(ini.string()), 1));
  EXPECT_FALSE(std::filesystem::exists(ini));
  doc.currentSample = "Unknown 1";
  ASSERT_TRUE(doc.SaveOther(wxString::FromUTF8(ini.string()), 1));
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Multi-Layer Calibration"), std::string::npos);
  // No message has appeared so far, neither for the refused kind nor for the missing sample. The
  // one counted below therefore comes from the failed write.
  EXPECT_TRUE(boxes.empty());
  // A file that cannot be written fails, with the reason shown.
  EXPECT_FALSE(doc.SaveOther(wxString::FromUTF8((folder_ / "missing" / "x.ini").string()), 1));
  EXPECT_EQ(boxes.size(), 1u);
  // Without a tree the export is not the document's to make.
  doc.SetTreeView(nullptr);
  EXPECT_FALSE(doc.SaveOther(wxString::FromUTF8(ini.string()), 1));
  // The list of kinds does not depend on the tree: the INI entry is offered even while exporting
  // it fails.
  ASSERT_EQ(doc.SaveTypes().size(), 1u);
  EXPECT_EQ(doc.SaveTypes()[0].pattern, "*.ini");
}

TEST_F(QntLayersDocTest, TheMlqFileRoundTripsAndADamagedOneIsRefused) {
  const std::filesystem::path file = folder_ / "result.mlq";
  ASSERT_TRUE(doc.OnSaveDocument(wxString::FromUTF8(file.string())));
  QntLayersDoc opened;
  ASSERT_TRUE(opened.OnOpenDocument(wxString::FromUTF8(file.string())));
  // What the document keeps of its samples (the records' own round trips
  // are the model's tests).
  ASSERT_EQ(opened.samples.samples.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const QntLayersSample& a = doc.samples.samples[i];
    const QntLayersSample& b = opened.samples.samples[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.cal.name, a.cal.name);
    EXPECT_EQ(b.cal.GetNLayers(), a.cal.GetNLayers());
    // The layer entries are compared whole, so a field lost in the file shows up here even though
    // it is not named.
    EXPECT_TRUE(b.data.layers == a.data.layers);
    EXPECT_EQ(b.data.spectra.size(), a.data.spectra.size());
    EXPECT_EQ(b.iterations, a.iterations);
    EXPECT_EQ(b.error, a.error);
  }
  EXPECT_EQ(opened.currentSample, "Unknown 1");
  // Cut short: nothing of it is kept, and the reason is shown.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  QntLayersDoc damaged;
  // The sample put in beforehand shows whether a failed load touches the document. Reading
  // straight into the samples would have lost "Kept" before the damage was noticed.
  damaged.samples.samples = {MakeSample("Kept")};
  EXPECT_FALSE(damaged.OnOpenDocument(wxString::FromUTF8(file.string())));
  ASSERT_EQ(damaged.samples.samples.size(), 1u);
  EXPECT_EQ(damaged.samples.samples[0].name, "Kept");
  EXPECT_FALSE(boxes.empty());
}

TEST_F(QntLayersDocTest, RenamesTheCurrentSampleAndKeepsItCurrent) {
  // The flag is cleared first, so that finding it set afterwards can only be the work of
  // SampleChanged.
  doc.Modify(false);
  // The sample and currentSample must take the new name together. If one of them kept "Unknown 1",
  // the lookup by name would no longer find the current sample.
  doc.SampleChanged("Heat 12", nullptr);
  EXPECT_EQ(doc.currentSample, "Heat 12");
  ASSERT_NE(doc.GetCurrentSample(), nullptr);
  EXPECT_EQ(doc.GetCurrentSample()->name, "Heat 12");
  EXPECT_TRUE(doc.IsModified());
  doc.Modify(false);
  // A null name means that something other than the name changed: the document is marked modified
  // and the name stays.
  doc.SampleChanged(nullptr, nullptr);
  EXPECT_EQ(doc.currentSample, "Heat 12");
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(QntLayersDocTest, PropertiesEditWhatIsSelected) {
  std::vector<int> masks;
  // The editor works on a copy and answers whether to keep it. The mask tells which pages the
  // document asked for, and the masks are collected to be compared in one go below.
  doc.SetSpectrumEditor([&masks](assay::SpectrumStruct& copy, int mask) {
    masks.push_back(mask);
    copy.spectrum.sample.description = "edited";
    return true;
  });
  // The sample's own spectra: the selected one, else the first with the
  // description pages.
  ASSERT_TRUE(doc.IsCommandEnabled(layersui::kIdCmdProperties));
  doc.Modify(false);
  EXPECT_TRUE(doc.EditProperties());
  EXPECT_TRUE(doc.IsModified());
  tree.sampleSpectrum = 1;
  doc.DoCommand(layersui::kIdCmdProperties);
  // A multi-layer standard selected.
  layers::LayerStandardCal standard(Current().cal);
  tree.standard = &standard;
  // A selected standard without spectra has nothing to edit. The sample's spectra do not step in
  // for it, although one of them is still selected.
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdProperties));
  standard.SetSpectrum("T20", layerstest::MakeSpectrum());
  tree.standardSpectrum = 0;
  EXPECT_TRUE(doc.EditProperties());
  // With -1 the standard itself is selected and none of its spectra, so its first spectrum is
  // edited through the description pages.
  tree.standardSpectrum = -1;
  standard.spectra[0].spectrum.sample.description = "";
  EXPECT_TRUE(doc.EditProperties());
  // A standard of a layer's calibration wins over both.
  assay::MaterialCal& cal = Current().cal.layers[0].cal;
  const int s = cal.AddStandard();
  cal.SetStandardSpectrum1(cal.GetCalStandard(static_cast<unsigned>(s)), "T20", layerstest::MakeSpectrum(),
                           assay::QDriftKeep);
  tree.layerCal = &cal;
  // The multi-layer standard is still selected in the tree, but the layer's calibration takes
  // precedence. As no standard of that calibration is selected yet, there is nothing to edit.
  EXPECT_FALSE(doc.IsCommandEnabled(layersui::kIdCmdProperties));
  tree.calStandard = s;
  tree.calStandardSpectrum = 0;
  EXPECT_TRUE(doc.EditProperties());
  // One mask for each accepted edit, in call order: the sample without a selected spectrum, its
  // spectrum 1, the standard's spectrum, the standard itself, and the spectrum of the layer
  // calibration's standard.
  EXPECT_EQ(masks, (std::vector<int>{layersui::kPagesDescriptions, layersui::kPagesSampleSpectrum,
                                     layersui::kPagesSpectrumAndDrift, layersui::kPagesDescriptions,
                                     layersui::kPagesSpectrumAndDrift}));
  // The accepted copy was written back into the layer's calibration inside the sample, not just
  // into the editor's argument.
  EXPECT_EQ(cal.GetCalStandard(static_cast<unsigned>(s)).GetSpecStruct(0).spectrum.sample.description, "edited");
  // Cancel changes nothing.
  doc.SetSpectrumEditor([](assay::SpectrumStruct&, int) { return false; });
  doc.Modify(false);
  EXPECT_FALSE(doc.EditProperties());
  EXPECT_FALSE(doc.IsModified());
}

// Without an editor of the test's, the sheet is the calibration windows':
// a standard's spectrum brings its quick-drift page, the sample's does not.
TEST_F(QntLayersDocTest, AStandardsSpectrumPropertiesShowItsQuickDriftPage) {
  std::vector<std::string> shown;
  // The runner takes the place of showing the sheet: it notes the names of the pages and answers
  // as if Cancel had been pressed. The one set before is kept so that it can be put back.
  auto previous = assayui::EDSMatlFrame::SetPropertiesRunner([&](velrixeds::SpectrumSheet& sheet) {
    shown.clear();
    for (wxWindow* page : sheet.Pages()) shown.push_back(page->GetName().utf8_string());
    return int(wxID_CANCEL);
  });
  layers::LayerStandardCal standard(Current().cal);
  standard.SetSpectrum("T20", layerstest::MakeSpectrum());
  struct Case {
    const char* what;
    bool standardSelected;
    int spectrum;
    bool drift;
  };
  for (const Case& c : {Case{"the sample's spectrum", false, 0, false},
                        Case{"the standard's spectrum", true, 0, true},
                        Case{"the standard itself", true, -1, false}}) {
    tree.standard = c.standardSelected ? &standard : nullptr;
    // Both selections get the same index, so the pointer to the standard alone decides which
    // spectrum is edited.
    tree.standardSpectrum = c.spectrum;
    tree.sampleSpectrum = c.spectrum;
    // Emptied before each call so that a case in which no sheet came up is noticed, instead of
    // passing on the pages of the case before.
    shown.clear();
    EXPECT_FALSE(doc.EditProperties()) << c.what << ": cancelled";
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back() == "Standard Quick Drift", c.drift) << c.what << ": " << shown.back();
  }
  tree.standard = nullptr;
  // The runner refers to a local list, so it must be gone before this function returns.
  assayui::EDSMatlFrame::SetPropertiesRunner(previous);
}

// --- the sample's data in the shape of its calibration ---------------------------------

TEST(SampleData, RemovingALayerRemovesItsEntryAndUnusedSpectra) {
  QntLayersSample sample = MakeSample();
  ASSERT_TRUE(layersui::SampleDataFits(sample));
  layersui::RemoveSampleLayer(sample, 0);
  ASSERT_TRUE(layersui::SampleDataFits(sample));
  ASSERT_EQ(sample.data.layers.size(), 1u);
  // The entry that was second is now first and still has its Zn intensity, so the right one was
  // removed.
  EXPECT_EQ(sample.data.layers[0].GetI(1), 2500.0);
  // "T20" and "T40" are both still measured by the Cu base.
  EXPECT_EQ(sample.data.spectra.size(), 2u);
  layersui::RemoveSampleLayer(sample, 0);
  EXPECT_TRUE(sample.data.layers.empty());
  EXPECT_TRUE(sample.data.spectra.empty());
  // An index past the end is ignored, here with no layer left at all, and data and calibration
  // still agree.
  layersui::RemoveSampleLayer(sample, 3);  // beyond: nothing
  EXPECT_TRUE(layersui::SampleDataFits(sample));
}

TEST(SampleData, ANewLayerCalibrationKeepsTheColumnsOfItsAnalytesByName) {
  QntLayersSample sample = MakeSample();
  // Zn and Cu change places and Sn comes in: the same count as before
  // would keep the old columns by index under other analytes.
  const assay::MaterialCal swapped = layerstest::MakeCal("Bronze", {{"Zn", "T40"}, {"Cu", "T20"}});
  // The layer had Cu in column 0 with 8000 and Zn in column 1 with 2500. Matched by name, the two
  // columns change places along with the analytes.
  layersui::SetSampleLayerCal(sample, 1, swapped);
  ASSERT_TRUE(layersui::SampleDataFits(sample));
  const material::BaseStandardCal& cu = sample.data.layers[1];
  EXPECT_EQ(cu.GetI(0), 2500.0);  // Zn
  EXPECT_EQ(cu.GetI(1), 8000.0);  // Cu
  EXPECT_EQ(cu.GetC(1), 62.5);
  layersui::SetSampleLayerCal(sample, 1, layerstest::MakeCal("Tin", {{"Sn", "T60"}, {"Cu", "T20"}, {"Zn", "T20"}}));
  ASSERT_TRUE(layersui::SampleDataFits(sample));
  // Sn was not in the layer before, so its column starts at 0 and does not inherit the 2500 that
  // stood at index 0. Cu moves to column 1 and Zn to column 2.
  EXPECT_EQ(sample.data.layers[1].GetI(0), 0.0);
  EXPECT_EQ(sample.data.layers[1].GetI(1), 8000.0);
  EXPECT_EQ(sample.data.layers[1].GetI(2), 2500.0);
  // Nobody measures with "T40" any more: its spectrum goes.
  EXPECT_EQ(sample.data.GetSpectrumNum("T40"), -1);
  EXPECT_EQ(sample.data.GetSpectrumNum("T20"), 0);
}

TEST(SampleData, APastedCalibrationTakesTheEntriesOfItsLayersByName) {
  QntLayersSample sample = MakeSample();
  layers::QntLayerCal pasted;
  pasted.name = "Pasted";
  pasted.InsertLayer(0, layerstest::MakeLayer("Cu base", layerstest::MakeCal("Brass", {{"Cu", "T20"}, {"Zn", "T40"}})));
  // The Cu base moves from index 1 to 0, and a layer the sample never had takes its old place.
  // Matched by index, Au would have received the 8000 measured for Cu.
  pasted.InsertLayer(1, layerstest::MakeLayer("Au top", layerstest::MakeCal("Gold", {{"Au", "T20"}})));
  layersui::SetSampleCal(sample, pasted);
  ASSERT_TRUE(layersui::SampleDataFits(sample));
  EXPECT_EQ(sample.cal.name, "Pasted");
  EXPECT_EQ(sample.data.layers[0].GetI(0), 8000.0);
  EXPECT_EQ(sample.data.layers[0].density, 1.0);
  EXPECT_EQ(sample.data.layers[1].GetI(0), 0.0);
  EXPECT_EQ(sample.data.layers[1].name, "Au top");
}

}  // namespace

namespace {

// --- drift corrections from a sample measured as a standard --------------------------------

// "SS1" measured as a sample: Ni 1520 cps in the Ni layer, Cu 8000 and Zn
// 2500 cps in the Cu base.
class SampleDrift : public ::testing::Test {
protected:
  // Gives each layer's calibration a standard named like the sample. Drift is worked out by
  // comparing a sample with the standard of the same name, so without these there would be nothing
  // to compare with.
  void SetUp() override {
    sample = MakeSample("SS1");
    for (size_t i = 0; i < sample.cal.layers.size(); ++i) {
      assay::MaterialCal& cal = sample.cal.layers[i].cal;
      const int s = cal.AddStandard();
      cal.GetCalStandard(static_cast<unsigned>(s)).name = "SS1";
    }
  }
  // Finds the standard by name in whichever calibration is passed, a copy as well as a stored one.
  // The result of the search is not checked, so the layer must have a standard "SS1".
  material::BaseStandardCal& LayerStandard(layers::QntLayerCal& cal, size_t layer) {
    assay::MaterialCal& c = cal.layers[layer].cal;
    return c.GetBaseCalStandard(static_cast<unsigned>(c.GetStandardNum("SS1")));
  }
  static const material::BaseAnalyteCal& Analyte(const layers::QntLayerCal& cal, size_t layer, const char* name) {
    const assay::MaterialCal& c = cal.layers[layer].cal;
    return c.GetBaseCalAnalyte(static_cast<unsigned>(c.GetAnalyteNum(name)));
  }
  QntLayersSample sample;
};

TEST_F(SampleDrift, FactorsFromTheLayerStandardsThenTheMultiLayerStandard) {
  // The factors are written into this copy, while the measured intensities are read from the
  // sample.
  layers::QntLayerCal cal = sample.cal;
  LayerStandard(cal, 0).SetI(0, 1000.0, 0.0);  // Ni
  LayerStandard(cal, 1).SetI(0, 0.0, 0.0);     // Cu: no standard intensity
  LayerStandard(cal, 1).SetI(1, 2000.0, 0.0);  // Zn
  // The factor is the measured intensity over the standard's: 1520 / 1000 = 1.52 for Ni and 2500 /
  // 2000 = 1.25 for Zn. The returned number counts the analytes corrected, so Cu is not in it.
  EXPECT_EQ(layersui::ApplySampleDrift(sample, cal, 1700000000), 2);
  EXPECT_DOUBLE_EQ(Analyte(cal, 0, "Ni").driftCorrection, 1.52);
  EXPECT_EQ(Analyte(cal, 0, "Ni").driftDate, 1700000000);
  EXPECT_DOUBLE_EQ(Analyte(cal, 1, "Zn").driftCorrection, 1.25);
  // A standard intensity of 0 leaves factor and date.
  EXPECT_EQ(Analyte(cal, 1, "Cu").driftCorrection, 1.0);
  EXPECT_EQ(Analyte(cal, 1, "Cu").driftDate, 0);

  // A multi-layer standard of the sample's name wins.
  layers::LayerStandardCal multi(cal);
  multi.name = "SS1";
  // With this intensity Ni comes to 1520 / 800 = 1.9. The layer's own standard would have given
  // 1.52 again, which tells the two sources apart.
  multi.layers[0].SetI(0, 800.0, 0.0);
  cal.standards.push_back(multi);
  EXPECT_EQ(layersui::ApplySampleDrift(sample, cal, 1700000100), 2);
  EXPECT_DOUBLE_EQ(Analyte(cal, 0, "Ni").driftCorrection, 1.9);
  // Only Ni was given an intensity in the multi-layer standard. Zn is still counted and comes to
  // 2500 / 2000 as before.
  EXPECT_DOUBLE_EQ(Analyte(cal, 1, "Zn").driftCorrection, 1.25);
}

TEST_F(SampleDrift, UnmeasuredIntensitiesAndOtherNamesChangeNothing) {
  layers::QntLayerCal cal = sample.cal;
  LayerStandard(cal, 1).SetI(1, 2000.0, 0.0);
  // Zn was not measured (template not fitted): no factor 0.
  sample.data.layers[1].SetI(1, 0.0, 0.0);
  // Taken after the standard's intensity is set, so the comparison covers just what
  // ApplySampleDrift might write, dates included.
  const layers::QntLayerCal before = cal;
  EXPECT_EQ(layersui::ApplySampleDrift(sample, cal, 1700000000), 0);
  EXPECT_TRUE(cal == before);
  sample.name = "Unknown";
  // Zn is measured again, so the changed name is now the sole reason for finding no standard.
  sample.data.layers[1].SetI(1, 2500.0, 0.0);
  EXPECT_EQ(layersui::ApplySampleDrift(sample, cal, 1700000000), 0);
  EXPECT_TRUE(cal == before);
}

TEST_F(SampleDrift, TheStoredCalibrationIsMatchedByLayerAndAnalyteName) {
  // Stored: the layers in the other order, the Cu base's analytes
  // reversed and a third layer the sample does not have.
  layers::QntLayerCal stored;
  stored.name = sample.cal.name;
  stored.InsertLayer(0, layerstest::MakeLayer("Cu base", layerstest::MakeCal("Brass", {{"Zn", "T40"}, {"Cu", "T20"}})));
  stored.InsertLayer(1, layerstest::MakeLayer("Ni layer", layerstest::MakeCal("Ni film", {{"Ni", "T20"}})));
  stored.InsertLayer(2, layerstest::MakeLayer("Fe", layerstest::MakeCal("Steel", {{"Fe", "T20"}})));
  for (size_t i = 0; i < 3; ++i) {
    const int s = stored.layers[i].cal.AddStandard();
    stored.layers[i].cal.GetCalStandard(static_cast<unsigned>(s)).name = "SS1";
  }
  // Index 0 is Zn in this calibration but Cu in the sample. Pairing by index would divide the 8000
  // of Cu by the 1000 meant for Zn.
  LayerStandard(stored, 0).SetI(0, 1000.0, 0.0);  // Zn
  LayerStandard(stored, 0).SetI(1, 4000.0, 0.0);  // Cu
  LayerStandard(stored, 2).SetI(0, 4000.0, 0.0);  // Fe
  // Zn comes to 2500 / 1000 = 2.5 and Cu to 8000 / 4000 = 2. Fe has a standard intensity but no
  // layer in the sample, so it is neither corrected nor counted.
  EXPECT_EQ(layersui::ApplySampleDrift(sample, stored, 1700000000), 2);
  EXPECT_DOUBLE_EQ(Analyte(stored, 0, "Zn").driftCorrection, 2.5);
  EXPECT_DOUBLE_EQ(Analyte(stored, 0, "Cu").driftCorrection, 2.0);
  EXPECT_EQ(Analyte(stored, 2, "Fe").driftCorrection, 1.0);
}

}  // namespace
