// The multi-layer calibration documents: the ".mal" document's archive, its
// edits and lists, and the window over the user's store, which writes every
// change straight back.
#include <gtest/gtest.h>

#include <wx/docview.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "../../tests/layertest_support.h"
#include "assay/calstore.h"
#include "assayui/caltree.h"
#include "layers/layerstore.h"
#include "layersui/layerscaldocs.h"
#include "layersui/qntlayersdoc.h"
#include "velrix/users.h"

namespace {

using layers::QntLayerCal;
using layersui::LayersCalDoc;
using layersui::LayersCalsDoc;

// Two layers, Ni over Cu, each with an EDS calibration of its own.
QntLayerCal Stack(const std::string& name) {
  QntLayerCal cal;
  cal.name = name;
  cal.InsertLayer(0, layerstest::MakeLayer("Ni layer", layerstest::MakeCal(name + " Ni", {{"Ni", "T"}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Cu base", layerstest::MakeCal(name + " Cu", {{"Cu", "T"}, {"Zn", "T"}})));
  return cal;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What both back ends keep of a calibration: its name, its layers and their
// calibrations with their analytes.
std::string Summary(const QntLayerCal& cal) {
  std::string text = cal.name + "|";
  for (const layers::LayerCal& l : cal.layers) {
    text += l.name + ":" + l.cal.name;
    for (unsigned i = 0; i < l.cal.GetNAnalytes(); ++i) text += "," + l.cal.GetAnalyte(i).name;
    text += ";";
  }
  return text;
}

// The test's own user, whose calibrations live in the registry (true) or in
// a folder of the test's own (false), and the boxes the documents show.
class DocTest : public assaytest::CalTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    CalTest::SetUp();
    std::string id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : id)
      if (c == '/') c = '_';
    folder_ = std::filesystem::temp_directory_path() / ("layersui-" + std::to_string(::getpid()) + "-" + id);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "ml");
    std::filesystem::create_directories(folder_ / "eds");
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = GetParam();
    record.multiLayerCalFolder = (folder_ / "ml").string();
    record.calibrationsFolder = (folder_ / "eds").string();
    ASSERT_TRUE(record.WriteINI());
    assayui::CalTreeView::SetMessageAsker([this](const wxString& text, const wxString& caption, long) {
      boxes.push_back(caption.utf8_string() + ": " + text.utf8_string());
      return wxOK;
    });
  }
  void TearDown() override {
    assayui::CalTreeView::SetMessageAsker(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    CalTest::TearDown();
  }
  // The stored names, in byte order.
  static std::vector<std::string> Stored() {
    std::vector<std::string> names;
    layers::GetQntLayerCalList(names);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string StoredSummary(const std::string& name) {
    QntLayerCal back;
    return layers::ReadQntLayerCal(name, back) ? Summary(back) : "(none)";
  }
  std::filesystem::path folder_;
  std::vector<std::string> boxes;
};

// --- the ".mal" document ---------------------------------------------------------------------

TEST_P(DocTest, MalDocumentRoundTripsByteForByte) {
  LayersCalDoc doc;
  doc.cal = Stack("Plating");
  const std::filesystem::path first = folder_ / "first.mal", second = folder_ / "second.mal";
  ASSERT_TRUE(doc.OnSaveDocument(wxString::FromUTF8(first.string())));
  EXPECT_FALSE(doc.IsModified());
  // The file is the calibration's own archive.
  EXPECT_EQ(FileBytes(first), assaytest::Store(doc.cal));

  LayersCalDoc back;
  ASSERT_TRUE(back.OnOpenDocument(wxString::FromUTF8(first.string())));
  EXPECT_EQ(Summary(back.cal), Summary(doc.cal));
  ASSERT_TRUE(back.OnSaveDocument(wxString::FromUTF8(second.string())));
  EXPECT_EQ(FileBytes(second), FileBytes(first));
  EXPECT_TRUE(boxes.empty());
}

TEST_P(DocTest, AnArchiveReadInPartIsNotKept) {
  const std::vector<uint8_t> bytes = assaytest::Store(Stack("Plating"));
  const std::filesystem::path cut = folder_ / "cut.mal";
  {
    std::ofstream out(cut, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
  }
  LayersCalDoc doc;
  doc.cal = Stack("Kept");
  const std::string before = Summary(doc.cal);
  EXPECT_FALSE(doc.OnOpenDocument(wxString::FromUTF8(cut.string())));
  EXPECT_EQ(Summary(doc.cal), before);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_P(DocTest, MatlChangedRenamesWhenGivenANameAndMarksModified) {
  struct Case {
    const char* newName;
    std::string expected;
  };
  for (const Case& c : {Case{nullptr, "Plating"}, Case{"Gold on nickel", "Gold on nickel"}}) {
    SCOPED_TRACE(c.expected);
    LayersCalDoc doc;
    doc.cal = Stack("Plating");
    ASSERT_FALSE(doc.IsModified());
    doc.MatlChanged(c.newName, nullptr);
    EXPECT_EQ(doc.cal.name, c.expected);
    EXPECT_TRUE(doc.IsModified());
    // The layers are not touched.
    EXPECT_EQ(doc.cal.GetNLayers(), 2u);
  }
}

TEST_P(DocTest, TheDocumentListsItsOwnCalibrationAndLayers) {
  LayersCalDoc doc;
  doc.cal = Stack("Plating");
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(doc.GetCalList1(names));
  EXPECT_EQ(names, std::vector<std::string>{"Plating"});

  std::vector<std::string> layerNames{"stale"}, calNames{"stale", "more"};
  // The name is not used: the document has one calibration.
  EXPECT_EQ(doc.GetLayerLists("anything", layerNames, calNames), 2);
  EXPECT_EQ(layerNames, (std::vector<std::string>{"Ni layer", "Cu base"}));
  EXPECT_EQ(calNames, (std::vector<std::string>{"Plating Ni", "Plating Cu"}));

  LayersCalDoc empty;
  EXPECT_EQ(empty.GetLayerLists(nullptr, layerNames, calNames), 0);
  EXPECT_TRUE(layerNames.empty());
  EXPECT_TRUE(calNames.empty());

  QntLayerCal copy;
  EXPECT_TRUE(doc.ReadMaterial("anything", copy));
  EXPECT_TRUE(copy == doc.cal);
  EXPECT_TRUE(doc.ReadMaterial(nullptr, doc.cal));  // its own: nothing to copy
  EXPECT_EQ(Summary(doc.cal), Summary(Stack("Plating")));
}

TEST_P(DocTest, UpdateLayerCalsTakesStoredEdsCalibrationsByName) {
  LayersCalDoc doc;
  doc.cal = Stack("Plating");
  // A stored EDS calibration named like the top layer's, with one more analyte.
  assay::MaterialCal stored = layerstest::MakeCal("Plating Ni", {{"Ni", "T"}, {"Fe", "T"}});
  std::string error;
  ASSERT_TRUE(assay::WriteCal(stored, &error)) << error;
  EXPECT_EQ(doc.UpdateLayerCals(), 1);
  EXPECT_EQ(doc.cal.layers[0].cal.GetNAnalytes(), 2u);
  EXPECT_EQ(doc.cal.layers[1].cal.GetNAnalytes(), 2u);  // not stored: kept
  EXPECT_EQ(doc.cal.layers[1].cal.name, "Plating Cu");
  EXPECT_TRUE(doc.IsModified());

  // An open result window: its sample quantified with this calibration
  // takes the layer's new calibration and is to be computed again; a
  // sample of another calibration keeps its own.
  std::unique_ptr<wxDocManager> ownManager;
  if (wxDocManager::GetDocumentManager() == nullptr) ownManager = std::make_unique<wxDocManager>();
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  auto results = std::make_unique<layersui::QntLayersDoc>();
  manager->AddDocument(results.get());
  layers::QntLayersSample same, other;
  same.name = "A";
  same.cal = Stack("Plating");
  same.error = "Success";
  other.name = "B";
  other.cal = Stack("Tin");
  other.error = "Success";
  results->samples.samples = {same, other};
  EXPECT_EQ(doc.UpdateOpenResults(), 1);
  const auto& samples = results->samples.samples;
  EXPECT_EQ(samples[0].cal.layers[0].cal.GetNAnalytes(), 2u);
  EXPECT_EQ(samples[0].error, layers::kNotAnalyzed);
  EXPECT_EQ(samples[1].cal.layers[0].cal.GetNAnalytes(), 1u);
  EXPECT_EQ(samples[1].error, "Success");
  EXPECT_TRUE(results->IsModified());
  // The command does both and says what it did.
  boxes.clear();
  doc.UpdateLayerCalsAndResults();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Plating: 1 of 2 layers took their calibration again"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("1 samples of open results took them too"), std::string::npos) << boxes[0];
  manager->RemoveDocument(results.get());
}

// --- the window over the store ---------------------------------------------------------------

TEST_P(DocTest, TheWindowHoldsTheFirstStoredCalibration) {
  {
    LayersCalsDoc none;
    EXPECT_EQ(none.GetTitle(), layersui::kLayersCalsTitle);
    EXPECT_TRUE(none.cal.name.empty());
  }
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Tin")));
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Brass")));
  LayersCalsDoc doc;
  EXPECT_EQ(Summary(doc.cal), Summary(Stack("Brass")));

  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(doc.GetCalList1(names));
  EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Tin"}));

  std::vector<std::string> layerNames, calNames;
  EXPECT_EQ(doc.GetLayerLists("tin", layerNames, calNames), 2);
  EXPECT_EQ(calNames, (std::vector<std::string>{"Tin Ni", "Tin Cu"}));
  EXPECT_EQ(doc.GetLayerLists("Missing", layerNames, calNames), 0);
  EXPECT_TRUE(layerNames.empty());
  EXPECT_TRUE(calNames.empty());

  // ReadMaterial swaps in a stored calibration, and keeps the target when
  // there is none of that name.
  EXPECT_TRUE(doc.ReadMaterial("Tin", doc.cal));
  EXPECT_EQ(Summary(doc.cal), Summary(Stack("Tin")));
  EXPECT_FALSE(doc.ReadMaterial("Missing", doc.cal));
  EXPECT_EQ(Summary(doc.cal), Summary(Stack("Tin")));
}

TEST_P(DocTest, CommitCalWritesBeforeItRemovesTheOldName) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("A")));
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Other")));
  LayersCalsDoc doc;
  ASSERT_EQ(doc.cal.name, "A");

  // An edit under the same name replaces the stored one.
  doc.cal.layers[0].name = "Au layer";
  ASSERT_TRUE(doc.CommitCal(nullptr));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"A", "Other"}));
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("A", back));
  EXPECT_EQ(back.layers[0].name, "Au layer");

  // A rename stores the new name and drops the old one.
  ASSERT_TRUE(doc.CommitCal("B"));
  EXPECT_EQ(doc.cal.name, "B");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"B", "Other"}));
  ASSERT_TRUE(layers::ReadQntLayerCal("B", back));
  EXPECT_EQ(back.layers[0].name, "Au layer");

  // A change of case only is the same entry.
  ASSERT_TRUE(doc.CommitCal("b"));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Other", "b"}));

  // Through MatlChanged: stored at once, never modified.
  doc.MatlChanged("C", nullptr);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"C", "Other"}));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(boxes.empty());
}

TEST_P(DocTest, ARefusedSaveKeepsTheStoredCalibration) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("A")));
  LayersCalsDoc doc;
  ASSERT_EQ(doc.cal.name, "A");
  const std::string stored = StoredSummary("A");
  for (const char* name : {"a/b", "..", "x\\y", "line\nbreak"}) {
    SCOPED_TRACE(name);
    boxes.clear();
    EXPECT_FALSE(doc.CommitCal(name));
    EXPECT_EQ(doc.cal.name, "A");
    EXPECT_EQ(Stored(), std::vector<std::string>{"A"});
    EXPECT_EQ(StoredSummary("A"), stored);
    EXPECT_EQ(boxes.size(), 1u);  // the refusal is reported
  }
  // In the registry, a layer named so that it cannot be a key refuses the
  // write as a whole.
  if (!GetParam()) return;
  doc.cal.layers[1].name = "bad\\layer";
  boxes.clear();
  doc.MatlChanged("Renamed", nullptr);
  EXPECT_EQ(doc.cal.name, "A");
  EXPECT_EQ(Stored(), std::vector<std::string>{"A"});
  EXPECT_EQ(StoredSummary("A"), stored);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_P(DocTest, AddCalibrationStoresUnderAFreeName) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("A")));
  LayersCalsDoc doc;
  std::string first, second;
  ASSERT_TRUE(doc.AddCalibration(&first));
  ASSERT_TRUE(doc.AddCalibration(&second));
  EXPECT_EQ(first, layersui::kNewLayersCalName);
  EXPECT_EQ(second, std::string(layersui::kNewLayersCalName) + "1");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"A", first, second}));
  EXPECT_EQ(StoredSummary(second), second + "|");
}

TEST_P(DocTest, AFreshUserAddsTheFirstCalibration) {
  // Nothing was ever stored: the registry has no key of the store yet.
  LayersCalsDoc doc;
  std::string first;
  ASSERT_TRUE(doc.AddCalibration(&first));
  EXPECT_EQ(Stored(), (std::vector<std::string>{first}));
}

TEST_P(DocTest, SaveInTheWindowWritesNoFile) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("A")));
  LayersCalsDoc doc;
  const std::string stored = StoredSummary("A");
  // Without a ".mal" template there is nothing to open; nothing is written.
  EXPECT_TRUE(doc.Save());
  EXPECT_TRUE(doc.GetFilename().empty());
  EXPECT_EQ(Stored(), std::vector<std::string>{"A"});
  EXPECT_EQ(StoredSummary("A"), stored);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, DocTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Registry" : "Files"; });

}  // namespace
