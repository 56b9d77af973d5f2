/*
 * Exercises the typed registry helpers, the key-opening families, tree copy and delete, and the
 * version record reader. Registry tests work in a key of their own, named after the test and
 * recreated before it runs. Readers take a default that comes back when the value is missing or
 * has the wrong type or size, while writers report a bool. The helpers with "Key" in their name
 * leave the given key open, whereas OpenSubKey and GetSubKey consume it, which allows nested
 * calls. The version test needs no registry key.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "kolmmfc/reghelpers.h"

// C linkage makes the name match the unmangled symbol. The version test compares its text with
// what ProjectRCVersion reports.
extern "C" const char* velrix_version_kolmmfc();

using platform::Hive;
using platform::RegKey;
using platform::ValueType;

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::Registry::ResetForTests();
    RegKey root = RegKey::Create(Hive::CurrentUser, "Software\\Halvex\\Tests");
    // Removes values that an earlier run may have left. Without this, the checks for missing
    // values and keys could meet old data.
    root.DeleteTree(name_);
    key_ = root.CreateSub(name_);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a closed
    // key.
    ASSERT_TRUE(key_.IsOpen());
  }
  // The fixture is constructed when its test is already current, so the name is available to this
  // initializer.
  std::string name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  RegKey key_;
};

TEST_F(RegistryTest, DoublesReadBackBitIdentical) {
  // Includes a negative zero, a subnormal number and a NaN with a payload, which a conversion
  // through text could easily lose.
  const double values[] = {0.1, -0.0, 1e-310, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(), std::nan("0x5a5")};
  for (double v : values) {
    ASSERT_TRUE(WriteKeyDouble(key_, "Gain", v));
    // Compares bit patterns because == treats -0.0 and 0.0 as equal and a NaN as unequal to
    // itself. The default 1.0 is not among the values, so falling back to it cannot pass.
    EXPECT_EQ(std::bit_cast<uint64_t>(GetKeyDouble(key_, "Gain", 1.0)), std::bit_cast<uint64_t>(v));
  }
  size_t size = 0;
  ASSERT_TRUE(GetKeyBinarySize(key_, "Gain", size));
  EXPECT_EQ(size, 8u);
}

TEST_F(RegistryTest, ValuesOfAnotherTypeOrSizeGiveTheDefault) {
  WriteKeyInt(key_, "Int", -5);
  WriteKeyString(key_, "Text", "abc");
  uint8_t nine[9] = {};
  WriteKeyBinary(key_, "Nine", nine, sizeof nine);

  EXPECT_EQ(GetKeyInt(key_, "Int", 1), -5);
  EXPECT_EQ(GetKeyDouble(key_, "Int", 2.5), 2.5);   // a DWORD is no double
  EXPECT_EQ(GetKeyDouble(key_, "Nine", 2.5), 2.5);  // nor is a 9-byte block
  EXPECT_EQ(GetKeyInt(key_, "Text", 3), 3);
  EXPECT_EQ(GetKeyString(key_, "Int", "dflt"), "dflt");
  EXPECT_EQ(GetKeyString(key_, "Missing", "dflt"), "dflt");
  // A plain string is not accepted as a list with one entry.
  EXPECT_EQ(GetKeyMultiString(key_, "Text", {"x"}), std::vector<std::string>{"x"});

  // A key that was never opened acts like one without the value: reading gives the default and
  // writing returns false.
  RegKey closed;
  EXPECT_EQ(GetKeyInt(closed, "Int", 4), 4);
  EXPECT_FALSE(WriteKeyInt(closed, "Int", 4));
}

TEST_F(RegistryTest, BinaryBlocksMustMatchInSize) {
  const uint8_t block[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WriteKeyBinary(key_, "Block", block, sizeof block));
  // One byte too few and one too many are both refused, so a larger buffer is not filled in part.
  for (size_t size : {size_t{3}, size_t{5}}) {
    uint8_t buffer[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(GetKeyBinary(key_, "Block", buffer, size));
    EXPECT_EQ(buffer[0], 9);  // untouched
  }
  uint8_t buffer[4] = {};
  EXPECT_TRUE(GetKeyBinary(key_, "Block", buffer, sizeof buffer));
  EXPECT_EQ(std::memcmp(buffer, block, 4), 0);
  EXPECT_TRUE(WriteKeyBinary(key_, "Block", nullptr, 0));  // null data deletes
  EXPECT_FALSE(GetKeyBinary(key_, "Block", buffer, sizeof buffer));
}

TEST_F(RegistryTest, StringsAndMultiStrings) {
  ASSERT_TRUE(WriteKeyString(key_, "Name", "Größe"));
  EXPECT_EQ(GetKeyString(key_, "Name", ""), "Größe");
  // Queries the raw value because GetKeyString alone would not show under which type the text was
  // stored.
  ValueType type;
  std::vector<uint8_t> data;
  ASSERT_TRUE(key_.QueryValue("Name", type, data));
  EXPECT_EQ(type, ValueType::String);
  // A null pointer deletes the value, so the next read falls back to its default.
  ASSERT_TRUE(WriteKeyString(key_, "Name", static_cast<const char*>(nullptr)));
  EXPECT_EQ(GetKeyString(key_, "Name", "gone"), "gone");

  ASSERT_TRUE(WriteKeyMultiString(key_, "Ports", {"COM1", "COM3"}));
  EXPECT_EQ(GetKeyMultiString(key_, "Ports", {}), (std::vector<std::string>{"COM1", "COM3"}));
}

TEST_F(RegistryTest, FontsRoundTripAndReadingCreatesNothing) {
  LogFont font;
  font.lfFaceName = "A face name well beyond thirty-two characters long";
  font.lfHeight = -240;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfCharSet = 238;
  font.lfPitchAndFamily = 34;
  ASSERT_TRUE(WriteKeyFont(key_, "Title Font", font));
  RegKey sub = OpenKeySubKey(key_, "Title Font");
  // A font is stored as a subkey with one value for each of the 14 fields of a LOGFONT.
  EXPECT_EQ(sub.EnumValues().size(), 14u);
  EXPECT_EQ(GetKeyInt(sub, "Character Set", 0), 238);

  LogFont read;
  // The different case is deliberate: key names are matched without regard to it.
  GetKeyFont(key_, "title font", read);
  EXPECT_EQ(read, font);

  // A missing font leaves the caller's structure as it was, so it can be filled with defaults
  // before the call. The attempt must not create the subkey either.
  LogFont untouched = font;
  GetKeyFont(key_, "Missing Font", untouched);
  EXPECT_EQ(untouched, font);
  EXPECT_FALSE(OpenKeySubKey(key_, "Missing Font").IsOpen());
}

TEST_F(RegistryTest, SubKeysOpenCreateAndCloseTheirParents) {
  EXPECT_FALSE(OpenKeySubKey(key_, "A").IsOpen());
  // Creates both levels of the path in one call.
  RegKey created = GetKeySubKey(key_, "A\\B");
  ASSERT_TRUE(created.IsOpen());
  EXPECT_TRUE(key_.IsOpen());

  RegKey parent = RegKey::Open(Hive::CurrentUser, key_.Path());
  RegKey missing = OpenSubKey(std::move(parent), "Missing");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(parent.IsOpen());  // NOLINT: closed by the call even on failure

  // Each outer call takes over and closes the key that the inner one returned, so the walk leaves
  // just the last key open.
  RegKey walk = OpenSubKey(OpenSubKey(RegKey::Open(Hive::CurrentUser, key_.Path()), "A"), "B");
  EXPECT_TRUE(walk.IsOpen());
  EXPECT_FALSE(walk.IsWritable());  // the Open family reads only
  EXPECT_FALSE(WriteKeyInt(walk, "X", 1));
  // GetSubKey closes the key it is given, so it gets a duplicate and key_ stays usable.
  RegKey writable = GetSubKey(GetSubKey(key_.Duplicate(), "A"), "B");
  EXPECT_TRUE(WriteKeyInt(writable, "X", 1));
}

TEST_F(RegistryTest, CopyAndDeleteWholeTrees) {
  RegKey from = GetKeySubKey(key_, "From");
  WriteKeyString(from, "Text", "t");
  WriteKeyInt(from, "Int", 7);
  WriteKeyDouble(from, "Double", 1.5);
  WriteKeyMultiString(from, "Multi", {"a", "b"});
  RegKey deep = GetKeySubKey(from, "Level1\\Level2");
  WriteKeyInt(deep, "Deep", 42);

  RegKey to = GetKeySubKey(key_, "To");
  WriteKeyInt(to, "Own", 1);
  ASSERT_TRUE(CopyKey(from, to));
  // Compares stored types and raw bytes, since the typed readers would hide a value copied under
  // another type behind their defaults.
  for (const char* name : {"Text", "Int", "Double", "Multi"}) {
    ValueType a, b;
    std::vector<uint8_t> da, dbytes;
    ASSERT_TRUE(from.QueryValue(name, a, da));
    ASSERT_TRUE(to.QueryValue(name, b, dbytes)) << name;
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(da, dbytes) << name;
  }
  EXPECT_EQ(GetKeyInt(to, "Own", 0), 1);  // values only in the target stay
  EXPECT_EQ(GetKeyInt(OpenKeySubKey(to, "Level1\\Level2"), "Deep", 0), 42);

  // Removes the subkeys too, although from and deep still hold open keys inside the tree.
  EXPECT_TRUE(DeleteKey(key_, "From"));
  EXPECT_FALSE(OpenKeySubKey(key_, "From").IsOpen());
  EXPECT_FALSE(OpenKeySubKey(key_, "From\\Level1").IsOpen());
  EXPECT_FALSE(DeleteKey(key_, "From"));  // missing: the real answer
}

TEST(ProjectRCVersion, ComesFromTheBuildsVersionRecord) {
  ProjectRCVersion version = ProjectRCVersion::ForModule("kolmmfc");
  ASSERT_TRUE(version);
  std::string name, text;
  EXPECT_TRUE(version.GetProductName(name));
  EXPECT_EQ(name, "kolmmfc");
  EXPECT_TRUE(version.GetProductVersion(text));
  // Position 8 skips "kolmmfc" and one separator, following the name|version form of the record
  // used further down.
  EXPECT_EQ(text, std::string(velrix_version_kolmmfc()).substr(8, text.size()));
  EXPECT_FALSE(version.GetHelpFileName(text));  // the framework has no help pages
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(version.GetCopyright(text));
  EXPECT_NE(text.find("Copyright"), std::string::npos);

  // The further strings, each read by its own key; an empty one is none.
  ProjectRCVersion full("eds|4.1.2|4|1|2", "LegalCopyright=(C) Us\nSpecialBuild=\nHelpFileName=help/index.htm");
  struct Item {
    bool (ProjectRCVersion::*get)(std::string&) const;
    const char* expected;  // null: absent
  };
  for (Item item : {Item{&ProjectRCVersion::GetCopyright, "(C) Us"}, Item{&ProjectRCVersion::GetDebug, nullptr},
                    Item{&ProjectRCVersion::GetHelpFileName, "help/index.htm"},
                    Item{&ProjectRCVersion::GetVersion, "4.1.2"}}) {
    // Preset so that a getter which returns false without clearing the text is caught.
    text = "x";
    EXPECT_EQ((full.*item.get)(text), item.expected != nullptr);
    EXPECT_EQ(text, item.expected ? item.expected : "");
  }

  ProjectRCVersion none = ProjectRCVersion::ForModule("no_such_module");
  EXPECT_FALSE(none);
  text = "x";
  EXPECT_FALSE(none.GetProductName(text));
  EXPECT_TRUE(text.empty());
}

}  // namespace
