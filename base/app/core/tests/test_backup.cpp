/*
 * Runs backup and restore of module stores through real files in a temporary folder. Records made
 * by Installation carry BackupHook, which writes or reads one entry of the global g_stores, so a
 * test changes the stores between BackupSystem and RestoreSystem and then compares them. SetUp
 * refills the stores and clears g_failWriting before each test, since both outlive a single test.
 * Some tests look at raw bytes, which ties them to the file layout: version, block count, then
 * identifier and data per block.
 */
#include "velrix/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using velrix::BackupSystem;
using velrix::ModuleStruct;
using velrix::RestoreSystem;

namespace {

const char* const kHarvestId = "81421864-51C3-4dc5-81BD-11DE2D83CF35";
const char* const kAssayId = "072EA690-83E9-4f4b-9D14-77A24A4A29D6";
const char* const kLayersId = "A623859B-BC74-400f-9B7D-2E198E2D258B";

// Each module's store: named items, written as int32 1, int32 count, then
// name and value per item; reading adds the names not yet present.
std::map<std::string, std::map<std::string, double>> g_stores;
// When set, BackupHook throws at the first item it would write, after version and count have
// already gone out.
bool g_failWriting = false;

// N picks the store, and each value of N gives a separate plain function, as the hook pointer
// carries no context. The archive's mode decides whether the function writes or reads.
template <int N>
void BackupHook(platform::Archive& ar) {
  static const char* const names[] = {"harvest", "assay", "layers"};
  auto& store = g_stores[names[N]];
  if (ar.IsStoring()) {
    ar << int32_t{1} << static_cast<int32_t>(store.size());
    for (const auto& [name, value] : store) {
      if (g_failWriting) throw std::runtime_error("store not readable");
      ar << name << value;
    }
    return;
  }
  int32_t version = 0, count = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadSchema("TemplateSerialize");
  ar >> count;
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    double value = 0;
    ar >> name >> value;
    // emplace leaves an existing name alone, so a value present before the restore wins over the
    // stored one.
    store.emplace(name, value);
  }
}

ModuleStruct Module(const char* id, void (*hook)(platform::Archive&)) {
  ModuleStruct m;
  m.SetModuleId(id);
  m.hooks.BackupModule = hook;
  return m;
}

// The order is harvest, assay, layers whichever are chosen, and the tests count on the blocks
// following it. Records without a hook must yield no block: with all three modules there are five
// records but three blocks.
std::vector<ModuleStruct> Installation(bool harvest, bool assay, bool layers) {
  std::vector<ModuleStruct> modules;
  modules.push_back(ModuleStruct());  // the base record: no hook
  if (harvest) modules.push_back(Module(kHarvestId, BackupHook<0>));
  modules.push_back(ModuleStruct());  // a module without identity or hook
  if (assay) modules.push_back(Module(kAssayId, BackupHook<1>));
  if (layers) modules.push_back(Module(kLayersId, BackupHook<2>));
  return modules;
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A parameterised case's name holds '/' ("Case/0"): one folder per
    // case, so that TearDown removes all of it.
    std::string id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(id.begin(), id.end(), '/', '_');
    // The process id keeps test processes running at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("velrix-backup-" + std::to_string(::getpid()) + "-" + id);
    fs::create_directories(dir);
    g_failWriting = false;
    g_stores = {{"harvest", {{"Steel 30kV", 30.0}, {"Brass", 25.5}}},
                {"assay", {{"Alloys", 1.25}}},
                {"layers", {{"Au on Ni", 0.5}, {"Zn coat", 2.0}, {"Sn", 7.0}}}};
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(BackupTest, WithoutBackupHooksTheFileIsVersionAndZero) {
  std::vector<ModuleStruct> none = Installation(false, false, false);
  auto r = BackupSystem(dir / "empty.vbk", none);
  ASSERT_TRUE(r.ok) << r.message;
  // Two int32 values with the low byte first: version 1 and block count 0.
  EXPECT_EQ(ReadBytes(dir / "empty.vbk"), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BackupTest, RestoresEveryBlockAndWritesTheSameBytesAgain) {
  auto modules = Installation(true, true, true);
  auto first = BackupSystem(dir / "a.vbk", modules);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.blocksDone, 3);
  auto bytes = ReadBytes(dir / "a.vbk");
  // Version 1, three blocks, then the first identifier as a CString.
  ASSERT_GT(bytes.size(), 45u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0}));
  // 0x24 is 36, the length of the identifier's text, which thus fills bytes 9 to 44.
  EXPECT_EQ(bytes[8], 0x24);
  EXPECT_EQ(std::string(bytes.begin() + 9, bytes.begin() + 45), kHarvestId);

  auto saved = g_stores;
  for (auto& [module, store] : g_stores) store.clear();
  auto restored = RestoreSystem(dir / "a.vbk", modules);
  ASSERT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(restored.blocksDone, 3);
  EXPECT_EQ(g_stores, saved);
  ASSERT_TRUE(BackupSystem(dir / "b.vbk", modules).ok);
  // The maps keep their items sorted by name, so equal stores are written in the same order and
  // the bytes can be compared.
  EXPECT_EQ(ReadBytes(dir / "b.vbk"), bytes);
}

TEST_F(BackupTest, RestoreKeepsItemsAlreadyPresent) {
  auto modules = Installation(true, true, true);
  ASSERT_TRUE(BackupSystem(dir / "a.vbk", modules).ok);
  // Brass was saved as 25.5 and is now 99.0, while Steel 30kV is gone: the restore must keep the
  // first and add back the second.
  g_stores["harvest"] = {{"Brass", 99.0}};
  ASSERT_TRUE(RestoreSystem(dir / "a.vbk", modules).ok);
  EXPECT_EQ(g_stores["harvest"], (std::map<std::string, double>{{"Brass", 99.0}, {"Steel 30kV", 30.0}}));
}

// Which modules are installed at the restore, and how many blocks get restored before the first
// one without a module.
struct PartialCase {
  const char* name;
  bool harvest, assay, layers;
  int blocksDone;
};

class PartialRestoreTest : public BackupTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialRestoreTest, StopsAtTheFirstBlockOfAMissingModuleAndSaysSo) {
  auto all = Installation(true, true, true);
  ASSERT_TRUE(BackupSystem(dir / "a.vbk", all).ok);
  for (auto& [module, store] : g_stores) store.clear();
  const auto& c = GetParam();
  auto partial = Installation(c.harvest, c.assay, c.layers);
  auto r = RestoreSystem(dir / "a.vbk", partial);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.blocksDone, c.blocksDone);
  EXPECT_NE(r.message.find("not installed"), std::string::npos) << r.message;
  // Blocks before the stop keep their effect. Without harvest the very first block stops the
  // restore, so assay and layers stay empty though both are installed.
  EXPECT_EQ(g_stores["harvest"].size(), c.blocksDone >= 1 ? 2u : 0u);
  EXPECT_EQ(g_stores["assay"].size(), c.blocksDone >= 2 ? 1u : 0u);
  EXPECT_TRUE(g_stores["layers"].empty());
}

INSTANTIATE_TEST_SUITE_P(Installations, PartialRestoreTest,
                         ::testing::Values(PartialCase{"WithoutLayers", true, true, false, 2},
                                           PartialCase{"WithoutHarvest", false, true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, IdentifiersDifferingInCaseDoNotMatch) {
  std::vector<ModuleStruct> lower;
  std::string id = kAssayId;
  for (auto& ch : id) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The same identifier and hook, with only the letters' case changed, must count as a missing
  // module.
  lower.push_back(Module(id.c_str(), BackupHook<1>));
  auto modules = Installation(false, true, false);
  ASSERT_TRUE(BackupSystem(dir / "a.vbk", modules).ok);
  g_stores["assay"].clear();
  auto r = RestoreSystem(dir / "a.vbk", lower);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(g_stores["assay"].empty());
}

TEST_F(BackupTest, DamagedFilesFailWithAMessage) {
  auto modules = Installation(true, true, true);
  ASSERT_TRUE(BackupSystem(dir / "a.vbk", modules).ok);
  auto bytes = ReadBytes(dir / "a.vbk");
  struct Damage {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> otherVersion = bytes;
  otherVersion[0] = 2;
  std::vector<uint8_t> hugeCount = bytes;
  // Byte 7 is the high byte of the block count, so 3 becomes 0x7F000003, far more blocks than the
  // file holds.
  hugeCount[7] = 0x7F;
  std::vector<uint8_t> badInnerVersion = bytes;
  // The offset is 8 bytes of header, 1 length byte and 36 characters.
  badInnerVersion[45] = 9;  // the harvest block's own version
  const Damage cases[] = {
      {"truncated in a block", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5)},
      {"truncated in an identifier", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)},
      {"other version", otherVersion},
      {"count beyond the file", hugeCount},
      {"unreadable block", badInnerVersion},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "bad.vbk", c.bytes);
    auto r = RestoreSystem(dir / "bad.vbk", modules);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.message.empty()) << c.name;
  }
  auto missing = RestoreSystem(dir / "none.vbk", modules);
  EXPECT_FALSE(missing.ok);
}

TEST_F(BackupTest, AFailedBackupLeavesThePreviousFileWhole) {
  auto modules = Installation(true, true, true);
  ASSERT_TRUE(BackupSystem(dir / "a.vbk", modules).ok);
  auto before = ReadBytes(dir / "a.vbk");
  // The new item makes the stores differ from the saved file, so a rewritten file would show in
  // the comparison.
  g_stores["assay"]["Another"] = 3.0;
  g_failWriting = true;
  auto r = BackupSystem(dir / "a.vbk", modules);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("store not readable"), std::string::npos) << r.message;
  EXPECT_EQ(ReadBytes(dir / "a.vbk"), before);

  g_failWriting = false;
  // The hooks work again here, so the failure comes from the path alone.
  auto unwritable = BackupSystem(dir / "no-such-folder" / "a.vbk", modules);
  EXPECT_FALSE(unwritable.ok);
  EXPECT_FALSE(unwritable.message.empty());
}

}  // namespace
