// The calibration store over both back ends, and the name helpers every
// store of named items shares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>


#include "assay/calstore.h"
#include "assay/storenames.h"
#include "caltest_support.h"
#include "../../../framework/tests/test_support.h"
#include "kolmmfc/modutil.h"
#include "velrix/users.h"

namespace {

using assay::MaterialCal;
using assaytest::CalTest;
using assaytest::MakeAnalyte;

// Upper case has to come from the code page's own table. In Windows-1252, é and É are 32 apart,
// but ž and Ž are 16 apart and ÿ and Ÿ 96, so shifting letters by a fixed distance would miss some
// pairs.
TEST(StoreNames, CompareByWindowsCodePageUpperCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Alloy", "ALLOY", true},    {"alloy", "Alloy", true},   {"Stahl é", "STAHL É", true},
      {"ž", "Ž", true},            {"ÿ", "Ÿ", true},           {"Alloy", "Alloy1", false},
      {"straße", "STRASSE", false},  // no folding beyond the code page
  };
  for (const Case& c : cases) EXPECT_EQ(assay::SameStoreName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The file rules are stricter than the registry's. A slash or a dot name would lead to another
// folder, but only the backslash separates registry keys, so "Cu/Zn" and ".." pass there.
TEST(StoreNames, RefusesNamesThatLeadElsewhere) {
  struct Case {
    std::string name;
    bool file;
    bool registry;
  } cases[] = {
      {"Brass 2024", true, true},     {"Cu/Zn", false, true},        {"..", false, true},
      {".", false, true},             {"a\\b", false, false},        {"", false, false},
      {"line\nbreak", false, false},  {std::string(251, 'x'), false, false},
      {"../../etc/passwd", false, true},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(assay::IsValidStoreName(c.name, true, &why), c.file) << c.name;
    // The reason argument is optional, and it must be filled whenever a name is refused.
    EXPECT_EQ(assay::IsValidStoreName(c.name, false), c.registry) << c.name;
    if (!c.file) {
      EXPECT_FALSE(why.empty());
    }
  }
}

// A free name is kept, an empty one becomes "Calibration", and a taken one gets the first free
// number appended. The number goes behind the whole name: "Alloy1" tries "Alloy11", which is
// taken, then "Alloy12", and does not count on to "Alloy2".
TEST(StoreNames, UniqueNameAppendsToTheFirstBase) {
  struct Case {
    const char* name;
    std::vector<std::string> list;
    const char* result;
  } cases[] = {
      {"", {}, "Calibration"},
      {"Calibration", {"CALIBRATION", "Calibration1"}, "Calibration2"},
      {"cal", {"CAL"}, "cal1"},
      {"Alloy1", {"ALLOY1", "alloy11"}, "Alloy12"},
      {"Free", {"Other"}, "Free"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    assay::GetUniqueCalName(c.list, name);
    EXPECT_EQ(name, c.result);
  }
}

// The same tests over the registry (param true) and the file back end.
class CalStoreTest : public CalTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    CalTest::SetUp();
    folder_ = temp_.Path() / "Calibration Files";
    std::filesystem::create_directories(folder_);
    // The stored operator record decides the back end: the test parameter sets useRegistry, and
    // the file back end works in calibrationsFolder.
    velrix::OperatorRecord user;
    user.name = "tester";
    user.useRegistry = GetParam();
    user.calibrationsFolder = folder_.string();
    ASSERT_TRUE(user.WriteINI());
    // Collects messages so that tests can check which failures are shown to the user and which
    // stay silent.
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string&) {
      messages_.push_back(text);
    });
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so the former one must be back before the
    // fixture is destroyed.
    SetMessageHandler(previous_);
    CalTest::TearDown();
  }

  // Two analytes are the baseline that tests compare against when they check what was read or left
  // alone.
  static MaterialCal MakeCal(const std::string& name) {
    MaterialCal cal;
    cal.name = name;
    cal.InsertAnalyte(0, MakeAnalyte("Fe", "T1", 6.40));
    cal.InsertAnalyte(1, MakeAnalyte("Ni", "T1", 7.47));
    cal.AddStandard();
    return cal;
  }

  TempFolder temp_;
  std::filesystem::path folder_;
  std::vector<std::string> messages_;
  MessageHandler previous_;
};

TEST_P(CalStoreTest, StoresListsReadsAndRemoves) {
  std::vector<std::string> names;
  EXPECT_FALSE(assay::AnyCalStored());
  const MaterialCal metal = MakeCal("Metal");
  ASSERT_TRUE(assay::WriteCal(metal));
  ASSERT_TRUE(assay::GetCalList(names));
  EXPECT_EQ(names, std::vector<std::string>{"Metal"});
  EXPECT_TRUE(assay::AnyCalStored());
  MaterialCal back;
  ASSERT_TRUE(assay::ReadCal("Metal", back));
  EXPECT_EQ(back.name, "Metal");
  EXPECT_EQ(back.GetNAnalytes(), 2u);
  EXPECT_EQ(back.GetAnalyte(1).name, "Ni");
  EXPECT_TRUE(assay::RemoveCal("Metal"));
  EXPECT_FALSE(assay::CalNameUsed("Metal"));
  // Removing what is no longer there answers false but shows no message.
  EXPECT_FALSE(assay::RemoveCal("Metal"));
  EXPECT_TRUE(messages_.empty());
}

TEST_P(CalStoreTest, NamesDifferingInCaseAreOneCalibration) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Alloy")));
  MaterialCal upper = MakeCal("ALLOY");
  // The third analyte marks the later write, so the count after reading tells which version
  // survived.
  upper.InsertAnalyte(2, MakeAnalyte("Cu", "T1", 8.05));
  ASSERT_TRUE(assay::WriteCal(upper));
  std::vector<std::string> names;
  assay::GetCalList(names);
  ASSERT_EQ(names.size(), 1u);
  // The spelling in the list may be either one, so the test asks only that it is the same store
  // name.
  EXPECT_TRUE(assay::SameStoreName(names[0], "alloy"));
  EXPECT_TRUE(assay::CalNameUsed("aLLoy"));
  MaterialCal back;
  ASSERT_TRUE(assay::ReadCal("alloy", back));
  EXPECT_EQ(back.GetNAnalytes(), 3u);  // the later write replaced the first
  EXPECT_TRUE(assay::RemoveCal("Alloy"));
  names.clear();
  assay::GetCalList(names);
  EXPECT_TRUE(names.empty());
}

TEST_P(CalStoreTest, RefusedNamesTouchNothing) {
  MaterialCal cal = MakeCal("x");
  EXPECT_FALSE(assay::ReadCal("", cal));
  // A null name is refused like an empty one, and the caller's calibration stays untouched.
  EXPECT_FALSE(assay::ReadCal(nullptr, cal));
  EXPECT_EQ(cal.name, "x");
  for (const char* bad : {"", "a\\b", "tab\there"}) {
    cal.name = bad;
    std::string error;
    EXPECT_FALSE(assay::WriteCal(cal, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(assay::AnyCalStored());
}

TEST_P(CalStoreTest, ReadOfAMissingCalibrationLeavesTheCallersCopy) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Kept")));
  MaterialCal cal = MakeCal("Mine");
  EXPECT_FALSE(assay::ReadCal("Absent", cal));
  EXPECT_EQ(cal.name, "Mine");
  // Absence is an ordinary answer: no message appears even though no error string was passed,
  // unlike for a damaged file.
  EXPECT_TRUE(messages_.empty());
}

TEST_P(CalStoreTest, RenameStoresTheNewNameBeforeRemovingTheOld) {
  std::vector<std::string> told;
  // The listener records the order of changes. The first write tells A, the rename tells B when
  // stored and then A when removed, and storing again under its own name tells B. The refused
  // rename tells nothing, which gives A, B, A, B.
  assay::SetCalStoreListener([&](const std::string& name) { told.push_back(name); });
  MaterialCal cal = MakeCal("A");
  ASSERT_TRUE(assay::WriteCal(cal));
  ASSERT_TRUE(assay::CommitCal(cal, "B"));
  EXPECT_EQ(cal.name, "B");
  EXPECT_FALSE(assay::CalNameUsed("A"));
  EXPECT_TRUE(assay::CalNameUsed("B"));
  ASSERT_TRUE(assay::CommitCal(cal, ""));  // its own name: stored again
  EXPECT_TRUE(assay::CalNameUsed("B"));
  // A name that cannot be stored keeps the calibration where it was.
  std::string error;
  EXPECT_FALSE(assay::CommitCal(cal, "a\\b", &error));
  EXPECT_EQ(cal.name, "B");
  EXPECT_TRUE(assay::CalNameUsed("B"));
  // The listener refers to a local vector, so it must be taken out before the test ends.
  assay::SetCalStoreListener(nullptr);
  EXPECT_EQ(told, (std::vector<std::string>{"A", "B", "A", "B"}));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CalStoreTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Registry" : "Files"; });

using RegistryStoreTest = CalStoreTest;

TEST_P(RegistryStoreTest, FirstWriteMakesTheCalibrationsKey) {
  std::vector<std::string> names;
  // Until something is written there is no key, and listing answers false. Neither listing nor
  // OpenCalsKey may create it.
  EXPECT_FALSE(assay::GetCalList(names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(assay::OpenCalsKey().IsOpen());
  ASSERT_TRUE(assay::WriteCal(MakeCal("First")));
  EXPECT_TRUE(assay::OpenCalsKey().IsOpen());
  EXPECT_TRUE(assay::GetCalList(names));
}

TEST_P(RegistryStoreTest, NamesWithASlashAreKeyNames) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Cu/Zn")));
  MaterialCal back;
  EXPECT_TRUE(assay::ReadCal("Cu/Zn", back));
}

// The alias gives these tests a suite name of their own, so they run only with the parameter given
// here and not over both back ends.
INSTANTIATE_TEST_SUITE_P(Registry, RegistryStoreTest, ::testing::Values(true));

using FileStoreTest = CalStoreTest;

TEST_P(FileStoreTest, MissingFolder) {
  std::filesystem::remove_all(folder_);
  std::vector<std::string> names;
  // A missing folder lists as empty with success, unlike a missing registry key. Reading fails
  // silently, but a failed write shows a message naming the calibration, because the user's data
  // was not stored.
  EXPECT_TRUE(assay::GetCalList(names));
  EXPECT_TRUE(names.empty());
  MaterialCal cal;
  EXPECT_FALSE(assay::ReadCal("Metal", cal));
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(assay::WriteCal(MakeCal("Metal")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Metal"), std::string::npos);
}

TEST_P(FileStoreTest, ListsOnlyCalibrationFiles) {
  // A folder with the right extension must not be listed as a calibration.
  std::filesystem::create_directory(folder_ / "x.cal");
  std::ofstream(folder_ / "notes.txt") << "x";
  ASSERT_TRUE(assay::WriteCal(MakeCal("Brass")));
  // The file is empty and still listed, so listing goes by the file name and not by the content.
  std::ofstream(folder_ / "Old.CAL") << "";  // the extension in any case
  std::vector<std::string> names;
  assay::GetCalList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Old"}));
}

TEST_P(FileStoreTest, DamagedFileIsReportedAndLeavesTheCaller) {
  std::ofstream(folder_ / "Broken.cal", std::ios::binary) << "not a calibration";
  MaterialCal cal = MakeCal("Mine");
  std::string error;
  // The name is given in lower case, yet the error names the file as it is spelled on disk.
  EXPECT_FALSE(assay::ReadCal("broken", cal, &error));
  EXPECT_NE(error.find("Broken.cal"), std::string::npos);
  EXPECT_EQ(cal.name, "Mine");
  EXPECT_EQ(cal.GetNAnalytes(), 2u);
  EXPECT_FALSE(assay::ReadCal("Broken", cal));
  EXPECT_EQ(messages_.size(), 1u);  // shown when no error string is given
}

TEST_P(FileStoreTest, NamesNeverLeaveTheFolder) {
  // The outside file sits next to the folder and its name begins with the folder's own name. A
  // check that merely compared the start of the path text would take it for a file inside.
  const std::filesystem::path outside = folder_.parent_path() / (folder_.filename().string() + "_evil.cal");
  MaterialCal cal = MakeCal("../" + outside.filename().replace_extension().string());
  std::string error;
  EXPECT_FALSE(assay::WriteCal(cal, &error));
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Creates the file for real, so that RemoveCal has something it could delete and the check after
  // it means something.
  std::ofstream(outside) << "x";
  EXPECT_FALSE(assay::RemoveCal(cal.name));
  EXPECT_TRUE(std::filesystem::exists(outside));
  std::filesystem::remove(outside);
}

TEST_P(FileStoreTest, ReplacingKeepsNoCaseTwin) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Alloy")));
  ASSERT_TRUE(assay::WriteCal(MakeCal("ALLOY")));
  // The second write must also remove the file in the old spelling; on a case-sensitive file
  // system both would otherwise remain, as two files for one calibration.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Alloy.cal"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "ALLOY.cal"));
}

INSTANTIATE_TEST_SUITE_P(Files, FileStoreTest, ::testing::Values(false));

}  // namespace
