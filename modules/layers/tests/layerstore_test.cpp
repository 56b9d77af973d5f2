// The store of multi-layer calibrations over both back ends, the registry
// form's order and line-set rules, names that cannot be keys or files, and
// the text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kolmmfc/reghelpers.h"
#include "layers/layerstore.h"
#include "layertest_support.h"
#include "velrix/context.h"
#include "velrix/users.h"

namespace {

using layers::LayerStandardCal;
using layers::QntLayerCal;
using layerstest::MakeCal;
using layerstest::MakeLayer;

QntLayerCal Stack(const std::string& name) {
  QntLayerCal cal;
  cal.name = name;
  cal.InsertLayer(0, MakeLayer("Top", MakeCal("TopCal", {{"Ni", "T"}, {"Cu", "T"}})));
  cal.InsertLayer(1, MakeLayer("Base", MakeCal("BaseCal", {{"Fe", "T"}, {"Zn", "U"}})));
  LayerStandardCal s(cal);
  s.name = "S1";
  s.layers[0].SetC(0, 60.0, 1.0);
  s.layers[1].thickness = 1e-4;
  cal.standards.push_back(s);
  cal.SetStandardSpectrum(cal.standards[0], "T", layerstest::MakeSpectrum());
  cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(7.47, "Ni", "Ka")});
  return cal;
}

// What the store must keep of a calibration: a file keeps its archive
// bytes; the registry form keeps the layers, standards and line sets with
// their names, analytes and lines, and the standards' entries (the spectra
// of the layer calibrations' registry form are not kept bit for bit).
std::string Kept(const QntLayerCal& cal, bool registry) {
  if (!registry) {
    const std::vector<uint8_t> bytes = assaytest::Store(cal);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string text = cal.name + "|";
  for (const layers::LayerCal& l : cal.layers) {
    text += l.name + ":" + l.cal.name + (l.fixed ? "F" : "") + std::to_string(l.standardType);
    for (unsigned i = 0; i < l.cal.GetNAnalytes(); ++i) text += "," + l.cal.GetAnalyte(i).name;
    text += ";";
  }
  for (const LayerStandardCal& s : cal.standards) {
    text += s.name + ":" + std::to_string(s.spectra.size());
    for (const material::BaseStandardCal& e : s.layers) {
      text += "/" + std::to_string(e.thickness);
      for (unsigned i = 0; i < e.GetNAnalytes(); ++i) text += "," + std::to_string(e.GetC(i));
    }
    text += ";";
  }
  for (const layers::LayerStandardLines& l : cal.lineSets) {
    text += l.name + ":";
    for (unsigned i = 0; i < l.GetNLines(); ++i) text += std::to_string(l.GetLine(i).energy) + ",";
  }
  return text;
}

// The current user keeps multi-layer calibrations in the registry (true) or
// in a folder of its own (false).
class StoreTest : public assaytest::CalTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // A parameterised case's name holds '/' ("Case/0"): one folder per
    // case, so that TearDown removes all of it.
    std::string id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(id.begin(), id.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() / ("layerstore-" + std::to_string(::getpid()) + "-" + id);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = GetParam();
    record.multiLayerCalFolder = folder_.string();
    ASSERT_TRUE(record.WriteINI());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    CalTest::TearDown();
  }
  std::vector<std::string> List() {
    std::vector<std::string> names;
    layers::GetQntLayerCalList(names);
    return names;
  }
  std::filesystem::path folder_;
};

TEST_P(StoreTest, WriteReadListRemove) {
  const QntLayerCal metal = Stack("Metal");
  std::string error;
  ASSERT_TRUE(layers::WriteQntLayerCal(metal, &error)) << error;
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Al"), &error)) << error;
  EXPECT_EQ(List(), (std::vector<std::string>{"Al", "Metal"}));

  // Names compare without regard to case.
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("metal", back, &error)) << error;
  EXPECT_EQ(Kept(back, GetParam()), Kept(metal, GetParam()));
  EXPECT_TRUE(layers::QntLayerCalNameUsed("METAL"));
  EXPECT_FALSE(layers::QntLayerCalNameUsed("Steel"));

  // Writing another case replaces the stored one: no case twins.
  QntLayerCal upper = Stack("METAL");
  upper.layers[0].fixed = true;
  ASSERT_TRUE(layers::WriteQntLayerCal(upper, &error)) << error;
  EXPECT_EQ(List(), (std::vector<std::string>{"Al", "METAL"}));
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back, &error));
  EXPECT_EQ(Kept(back, GetParam()), Kept(upper, GetParam()));

  // A calibration that is not there reads as false and leaves the target.
  QntLayerCal kept = back;
  EXPECT_FALSE(layers::ReadQntLayerCal("Steel", back, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(Kept(back, false), Kept(kept, false));

  EXPECT_TRUE(layers::RemoveQntLayerCal("metal", &error)) << error;
  EXPECT_EQ(List(), (std::vector<std::string>{"Al"}));
  EXPECT_TRUE(layers::RemoveQntLayerCal("metal"));  // gone already: nothing to do
}

TEST_P(StoreTest, NamesThatWouldReachElsewhereAreRefused) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Metal")));
  for (const char* name : {"", "a\\b", "a/b", "..", ".", "../Metal", "line\nbreak"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(layers::WriteQntLayerCal(Stack(name), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(layers::RemoveQntLayerCal(name));
    QntLayerCal back;
    EXPECT_FALSE(layers::ReadQntLayerCal(name, back));
  }
  EXPECT_EQ(List(), (std::vector<std::string>{"Metal"}));
  EXPECT_FALSE(layers::IsValidQntLayerCalName(std::string(251, 'x')));
  EXPECT_TRUE(layers::IsValidQntLayerCalName(std::string(250, 'x')));
}

TEST_P(StoreTest, BothStoresListInTheRegistrysOrder) {
  for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) ASSERT_TRUE(layers::WriteQntLayerCal(Stack(name)));
  EXPECT_EQ(List(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, StoreTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Registry" : "Files"; });

class FileStoreTest : public StoreTest {};

TEST_P(FileStoreTest, ListsMalFilesOnly) {
  for (const char* f : {"Metal.mal", "Al.mal", "Old.MAL", "notes.txt", "mal"}) std::ofstream(folder_ / f) << "x";
  std::filesystem::create_directory(folder_ / "x.mal");
  EXPECT_EQ(List(), (std::vector<std::string>{"Al", "Metal", "Old"}));
  // A damaged file reads as false with a reason.
  QntLayerCal back = Stack("Kept");
  // Compared with a copy: a stack built anew may carry another second's
  // time stamp.
  const QntLayerCal before = back;
  std::string error;
  EXPECT_FALSE(layers::ReadQntLayerCal("metal", back, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Kept(back, false), Kept(before, false));
}

TEST_P(FileStoreTest, MissingFolderListsNothing) {
  std::filesystem::remove_all(folder_);
  std::vector<std::string> names;
  EXPECT_TRUE(layers::GetQntLayerCalList(names));
  EXPECT_TRUE(names.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, FileStoreTest, ::testing::Values(false));

class RegistryStoreTest : public StoreTest {};

TEST_P(RegistryStoreTest, WithoutTheKeyListingFailsAndRemoveCreatesIt) {
  std::vector<std::string> names;
  EXPECT_FALSE(layers::GetQntLayerCalList(names));
  EXPECT_FALSE(layers::OpenQntLayerCalsKey().IsOpen());
  EXPECT_TRUE(layers::RemoveQntLayerCal("Metal"));
  EXPECT_TRUE(layers::OpenQntLayerCalsKey().IsOpen());
  EXPECT_TRUE(layers::GetQntLayerCalList(names));
}

// Names the registry cannot keep apart are refused by the file store too: a
// calibration stores under the same rules whichever store the user has.
TEST_P(StoreTest, KeyNamesOfTheCalibrationAreChecked) {
  struct Case {
    const char* what;
    void (*spoil)(QntLayerCal&);
  };
  const Case cases[] = {
      {"layer with a backslash", [](QntLayerCal& c) { c.layers[0].name = "Top\\Sub"; }},
      {"empty layer name", [](QntLayerCal& c) { c.layers[1].name = ""; }},
      {"layers differing in case", [](QntLayerCal& c) { c.layers[1].name = "TOP"; }},
      {"standard with a backslash", [](QntLayerCal& c) { c.standards[0].name = "S\\1"; }},
      {"analyte with a backslash",
       [](QntLayerCal& c) {
         material::BaseAnalyteCal a = c.layers[0].cal.GetBaseCalAnalyte(0);
         a.name = "Ni\\Ka";
         c.SetAnalyte(0, 0, a);
       }},
  };
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Metal")));
  QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", stored));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QntLayerCal bad = Stack("Metal");
    c.spoil(bad);
    std::string error;
    EXPECT_FALSE(layers::WriteQntLayerCal(bad, &error));
    EXPECT_NE(error.find("cannot be stored"), std::string::npos) << error;
    QntLayerCal back;
    ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back));
    // The stored one is kept. Compared in the store's own form: the registry
    // holds no spectrum of an acquisition template, so each read makes the
    // template's empty spectrum anew, stamped with the time of the read.
    EXPECT_EQ(Kept(back, GetParam()), Kept(stored, GetParam()));
  }
}

TEST_P(RegistryStoreTest, RenamedLayerLeavesNoOldKey) {
  QntLayerCal cal = Stack("Metal");
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));
  cal.layers[0].name = "Film";
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));
  const platform::RegKey layersKey = layers::OpenQntLayerCalsKey().OpenSub("Metal\\Layers");
  EXPECT_EQ(layersKey.EnumSubKeys(), (std::vector<std::string>{"Base", "Film"}));
  // Nothing of the scratch copy is left.
  EXPECT_EQ(layers::OpenQntLayerCalsKey().EnumSubKeys(), (std::vector<std::string>{"Metal"}));
}

TEST_P(RegistryStoreTest, LayersAndStandardsReadInTheirOrder) {
  QntLayerCal cal = Stack("Metal");
  cal.layers[0].name = "B";
  cal.layers[1].name = "A";
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back));
  ASSERT_EQ(back.GetNLayers(), 2u);
  EXPECT_EQ(back.layers[0].name, "B");  // Order 0, enumerated after A
  EXPECT_EQ(back.layers[1].name, "A");

  // Both at Order 0: the one enumerated later comes first.
  platform::RegKey a = layers::GetQntLayerCalsKey().CreateSub("Metal\\Layers\\A");
  WriteKeyInt(a, "Order", 0);
  a.Close();
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back));
  EXPECT_EQ(back.layers[0].name, "B");
  EXPECT_EQ(back.layers[1].name, "A");
  platform::RegKey b = layers::GetQntLayerCalsKey().CreateSub("Metal\\Layers\\B");
  WriteKeyInt(b, "Order", 1);
  b.Close();
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back));
  EXPECT_EQ(back.layers[0].name, "A");
  EXPECT_EQ(back.layers[1].name, "B");
}

TEST_P(RegistryStoreTest, LineSetsOfHeldTemplatesOnly) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack("Metal")));
  platform::RegKey lines = layers::GetQntLayerCalsKey().CreateSub("Metal\\Multi-Layer Standard Lines");
  lines.DeleteTree("U");
  platform::RegKey stray = lines.CreateSub("Stray");
  layers::LayerStandardLines extra;
  extra.SetNLines(1);
  extra.GetLine(0).energy = 5.0;
  extra.WriteRegistry(stray);
  stray.Close();
  lines.Close();
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("Metal", back));
  ASSERT_EQ(back.lineSets.size(), 2u);
  EXPECT_EQ(back.lineSets[0].name, "T");
  EXPECT_EQ(back.lineSets[0].GetNLines(), 1u);
  EXPECT_EQ(back.lineSets[1].name, "U");
  EXPECT_EQ(back.lineSets[1].GetNLines(), 0u);
  EXPECT_EQ(back.GetLineSetNum("Stray"), -1);
}

TEST_P(RegistryStoreTest, StandardSpectraReadIntoAnEmptyList) {
  const QntLayerCal cal = Stack("Metal");
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));
  const platform::RegKey key = layers::OpenQntLayerCalsKey().OpenSub("Metal\\Multi-Layer Standards\\S1");
  LayerStandardCal s = cal.standards[0];
  s.ReadRegistry(cal, key);
  EXPECT_EQ(s.spectra.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryStoreTest, ::testing::Values(true));

TEST(UniqueName, CountsUpFromTheBase) {
  std::string name;
  layers::GetUniqueQntLayerCalName({"MULTI-LAYER CALIBRATION"}, name);
  EXPECT_EQ(name, "Multi-Layer Calibration1");
  name = "Metal";
  layers::GetUniqueQntLayerCalName({"metal1", "Metal", "METAL2"}, name);
  EXPECT_EQ(name, "Metal3");
  name = "Free";
  layers::GetUniqueQntLayerCalName({"Metal"}, name);
  EXPECT_EQ(name, "Free");
}

TEST(TextForm, HeaderNameAndLayers) {
  QntLayerCal cal;
  cal.name = "Caf\xC3\xA9";  // UTF-8 inside, Windows-1252 in the text
  platform::Archive ar;
  ASSERT_TRUE(cal.ExportText(ar));
  const std::vector<uint8_t>& bytes = ar.Buffer();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Velrix EDS Multi-Layer Calibration File\nName:\tCaf\xE9\n");

  cal.InsertLayer(0, MakeLayer("Top", MakeCal("TopCal", {{"Ni", "T"}})));
  platform::Archive withLayer;
  ASSERT_TRUE(cal.ExportText(withLayer));
  platform::Archive core;
  ASSERT_TRUE(cal.layers[0].cal.ExportCoreText(core));
  const std::string text(withLayer.Buffer().begin(), withLayer.Buffer().end());
  EXPECT_EQ(text, "Velrix EDS Multi-Layer Calibration File\nName:\tCaf\xE9\nLayer:\tTop\n" +
                      std::string(core.Buffer().begin(), core.Buffer().end()));

  platform::Archive loading(std::vector<uint8_t>{}, "x");
  EXPECT_FALSE(cal.ExportText(loading));

  material::MemoryClipboard clipboard;
  ASSERT_TRUE(cal.CopyTextToClipboard(clipboard));
  std::string copied;
  ASSERT_TRUE(clipboard.GetText(copied));
  EXPECT_EQ(copied.rfind("Velrix EDS Multi-Layer Calibration File\nName:\tCaf\xC3\xA9\n", 0), 0u);
}

}  // namespace
