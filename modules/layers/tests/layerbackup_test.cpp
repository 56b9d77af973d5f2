// The backup section of the multi-layer calibrations: a section as the
// format lays it out, restored into a store; damaged sections; round trip.
#include <gtest/gtest.h>

#include <filesystem>

#include "layers/layerbackup.h"
#include "layers/layerstore.h"
#include "layertest_support.h"
#include "velrix/users.h"

namespace {

using layers::QntLayerCal;

// Builds a calibration of one layer. The layer name is the marker that tells stored copies apart:
// "Kept" as layerName gives a layer "Kept" whose own calibration is "KeptCal".
QntLayerCal Cal(const std::string& name, const std::string& layerName) {
  QntLayerCal cal;
  cal.name = name;
  cal.InsertLayer(0, layerstest::MakeLayer(layerName, layerstest::MakeCal(layerName + "Cal", {{"Ni", "T"}})));
  return cal;
}

// Each test runs once per value of useRegistry, so both back ends must give the same results.
class BackupTest : public assaytest::CalTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // The process id and the parameter keep parallel processes and the two variants out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("layerbackup-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = GetParam();
    record.multiLayerCalFolder = folder_.string();
    ASSERT_TRUE(record.WriteINI());
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    CalTest::TearDown();
  }
  std::vector<std::string> List() {
    std::vector<std::string> names;
    layers::GetQntLayerCalList(names);
    return names;
  }
  std::filesystem::path folder_;
};

TEST_P(BackupTest, SectionRestoresNewNamesOnly) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Cal("METAL", "Kept")));
  // int 1, int n, n ".mal" archives.
  layerstest::Bytes section;
  // Of the four items, "Al" is new, "Metal" matches the stored "METAL" apart from case, and "" and
  // "a/b" are refused. The list therefore grows by one name, and only the two refusals count as
  // problems.
  section.I32(1).I32(4);
  for (const QntLayerCal& c : {Cal("Metal", "Other"), Cal("Al", "Film"), Cal("", "Nameless"), Cal("a/b", "Path")})
    section.Add(assaytest::Store(c));
  platform::Archive ar(section.bytes, "backup");
  std::vector<std::string> problems;
  layers::BackupQntLayerCals(ar, &problems);
  EXPECT_EQ(List(), (std::vector<std::string>{"Al", "METAL"}));
  EXPECT_EQ(problems.size(), 2u);  // the empty name and the path
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("metal", back));
  EXPECT_EQ(back.layers[0].name, "Kept");  // an item already present is not replaced
  ASSERT_TRUE(layers::ReadQntLayerCal("Al", back));
  EXPECT_EQ(back.layers[0].name, "Film");
}

TEST_P(BackupTest, DamagedSectionsThrowAndStoreNothing) {
  // In turn: a leading 2 where the good section has 1, a count of 1000 with no items after it, and
  // one item whose four bytes are no calibration archive.
  for (const std::vector<uint8_t>& bytes :
       {layerstest::Bytes().I32(2).I32(0).bytes, layerstest::Bytes().I32(1).I32(1000).bytes,
        layerstest::Bytes().I32(1).I32(1).I32(9).bytes}) {
    platform::Archive ar(bytes, "backup");
    EXPECT_THROW(layers::BackupQntLayerCals(ar), platform::ArchiveError);
    EXPECT_TRUE(List().empty());
  }
}

TEST_P(BackupTest, RoundTrip) {
  ASSERT_TRUE(layers::WriteQntLayerCal(Cal("Metal", "Top")));
  ASSERT_TRUE(layers::WriteQntLayerCal(Cal("Al", "Film")));
  // One function serves both directions: the default-constructed archive is written to, the one
  // made from a buffer is read.
  platform::Archive out;
  layers::BackupQntLayerCals(out);
  // Names already present are not replaced, so without these removals the final list would match
  // even if nothing were restored.
  ASSERT_TRUE(layers::RemoveQntLayerCal("Metal"));
  ASSERT_TRUE(layers::RemoveQntLayerCal("Al"));
  platform::Archive in(out.TakeBuffer(), "backup");
  layers::BackupQntLayerCals(in);
  EXPECT_EQ(List(), (std::vector<std::string>{"Al", "Metal"}));
  // Nothing left over means that the restore reads exactly what the backup wrote.
  EXPECT_EQ(in.Remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, BackupTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Registry" : "Files"; });

}  // namespace
