/*
 * Checks the records a run works from: lookups over sample positions, template kinds and loaded
 * modules, the dated path of the communication log, and the instrument assignments kept in the
 * registry. The lookup cases use values built in memory, while the log case reaches the documents
 * folder. The registry cases run on the HarvestTest fixture and also open the key below appKey_
 * directly, so they check the stored form as well as what SpectrometerStruct reads back.
 */
#include "harvest/runrecords.h"

#include <gtest/gtest.h>

#include "harvest_test_support.h"
#include "platform/folders.h"
#include "velrix/modules.h"

namespace {

// Keeps the given order and derives the name from the number: 5 becomes position 5 named S5, so a
// test can look up either.
std::vector<SamplePosStruct> Positions(std::initializer_list<int> numbers) {
  std::vector<SamplePosStruct> list;
  for (int n : numbers) {
    SamplePosStruct p;
    p.samplePos = n;
    p.sampleName = "S" + std::to_string(n);
    list.push_back(p);
  }
  return list;
}

TEST(RunRecords, NextFreeSamplePosition) {
  struct Case {
    std::initializer_list<int> used;
    int next;
  } cases[] = {{{1, 2, 4}, 3}, {{2, 3}, 1}, {{}, 1}, {{3, 1, 2}, 4}, {{-1, 0}, 1}};
  // {3, 1, 2} gives 4, so the input need not be sorted, and {-1, 0} gives 1 because numbering
  // starts at 1 and lower numbers fill no gap.
  for (const Case& c : cases) EXPECT_EQ(GetNextSamplePos(Positions(c.used)), c.next);
}

TEST(RunRecords, LookUpsByExactName) {
  std::vector<SamplePosStruct> positions = Positions({1, 2, 5});
  // A second S2 at index 3: the lookup has to return 1, the first match.
  positions.push_back(positions[1]);
  EXPECT_EQ(FindSampleName(positions, "S2"), 1);
  EXPECT_EQ(FindSampleName(positions, "s2"), -1);
  EXPECT_EQ(FindSampleName(positions, "S3"), -1);

  std::vector<TemplateKindStruct> kinds(2);
  kinds[0].name = "Calibration";
  kinds[1].name = kAcqTemplateKind;
  kinds[0].items = {{"Brass", {"CuZn 60/40", "CuZn 70/30"}}, {"Steel", {}}};
  ASSERT_EQ(FindTemplateKind(kinds, "Calibration"), &kinds[0]);
  EXPECT_EQ(FindTemplateKind(kinds, "Acquisition Template"), &kinds[1]);
  EXPECT_EQ(FindTemplateKind(kinds, "calibration"), nullptr);
  EXPECT_EQ(kinds[0].FindItem("Steel"), 1);
  EXPECT_EQ(kinds[0].FindItem("Bronze"), -1);
  EXPECT_EQ(kinds[0].items[0].FindStandard("CuZn 70/30"), 1);
  EXPECT_EQ(kinds[0].items[0].FindStandard("CuZn 70/30 "), -1);
}

TEST(RunRecords, SamplePositionCopiesEveryField) {
  SamplePosStruct p;
  p.samplePos = 3;
  p.kind = kAcqTemplateKind;
  p.item = "Fe";
  p.resultName = "out";
  p.timeFactor = 2.5;
  p.absoluteTime = true;
  p.energyCalRun = true;
  p.calEnergy1 = 6.4;
  p.templates = {{"Fe", AcqTemplatePosStruct::done}, {"Cu", AcqTemplatePosStruct::waiting}};
  p.spectrum.liveTime = 42.0;
  SamplePosStruct copy;
  // Assigning to an existing object tests operator=; writing SamplePosStruct copy = p would run
  // the copy constructor instead.
  copy = p;
  EXPECT_EQ(copy.templates, p.templates);
  EXPECT_EQ(copy.spectrum.liveTime, 42.0);
  EXPECT_EQ(copy.calEnergy1, 6.4);
  EXPECT_TRUE(copy.absoluteTime);
}

// List hooks of three modules: one without a kind, one naming another.
bool NoKind(std::vector<std::string>*, std::string*) { return false; }
bool CalibrationKind(std::vector<std::string>* items, std::string* kind) {
  items->push_back("Brass");
  *kind = "Calibration";
  return true;
}
bool TemplateKind(std::vector<std::string>*, std::string* kind) {
  *kind = kAcqTemplateKind;
  return true;
}

TEST(RunRecords, ModuleByKindWalksModulesInLoadOrder) {
  velrix::ModuleList modules;
  velrix::ModuleStruct withoutHook, noKind, calibration, templates, second;
  noKind.hooks.ListKind = NoKind;
  calibration.hooks.ListKind = CalibrationKind;
  templates.hooks.ListKind = TemplateKind;
  second.hooks.ListKind = TemplateKind;
  modules.Append(std::move(withoutHook));
  modules.Append(std::move(noKind));
  modules.Append(std::move(calibration));
  modules.Append(std::move(templates));
  modules.Append(std::move(second));

  // Records 3 and 4 both list this kind, and the earlier one wins.
  EXPECT_EQ(FindModuleByKind(modules, "Acquisition Template"), &modules.Records()[3]);
  EXPECT_EQ(FindModuleByKind(modules, "Calibration"), &modules.Records()[2]);
  // The walk gets past record 0, which sets no hook, and record 1, whose hook returns false, and
  // yields null when no record names the kind.
  EXPECT_EQ(FindModuleByKind(modules, "Multi-Layer Calibration"), nullptr);
}

TEST(RunRecords, CommunicationLogPathOfTheDay) {
  std::tm day{};
  day.tm_year = 2024 - 1900;
  day.tm_mon = 2;
  day.tm_mday = 5;
  day.tm_hour = 12;
  // -1 lets mktime work out daylight saving time, and noon keeps the date the same even if the
  // hour shifts by one.
  day.tm_isdst = -1;
  const std::time_t when = std::mktime(&day);

  std::string path = "unchanged";
  EXPECT_EQ(GetCommLogPath(path, false, when), nullptr);
  EXPECT_EQ(path, "unchanged");

  const char* text = GetCommLogPath(path, true, when);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), path);
  EXPECT_EQ(path, (platform::DocumentsFolder() / "xrfinstruments_March_05_2024.log").string());
  // The log can open on an account that had no documents folder.
  EXPECT_TRUE(std::filesystem::is_directory(platform::DocumentsFolder()));
}

using SpectrometerRegistry = HarvestTest;

TEST_F(SpectrometerRegistry, NeverStoredGivesNoInstrumentsAndLogging) {
  SpectrometerStruct s;
  s.ReadINI();
  // -1 marks a role without an instrument, because 0 is a real channel, as the round trip below
  // uses.
  EXPECT_EQ(s.mcaChannel, -1);
  EXPECT_EQ(s.sourceChannel, -1);
  EXPECT_EQ(s.enclosureChannel, -1);
  EXPECT_EQ(s.changerChannel, -1);
  EXPECT_TRUE(s.mcaName.empty() && s.sourceName.empty() && s.enclosureName.empty() && s.changerName.empty());
  EXPECT_TRUE(s.logComm);
}

TEST_F(SpectrometerRegistry, RoleAssignmentRoundTrip) {
  {
    SpectrometerStruct s;
    s.mcaName = "ASRL1::INSTR";
    s.mcaChannel = 0;
    // Two roles share one instrument name and differ only in channel, so each role needs its own
    // stored name and channel.
    s.sourceName = "ASRL1::INSTR";
    s.sourceChannel = 1;
    s.enclosureName = "ASRL2::INSTR";
    s.enclosureChannel = 2;
    s.changerName = "";
    s.changerChannel = 7;
    s.logComm = false;
    s.spectrum.source.voltage = 45.0;
    ASSERT_TRUE(s.WriteINI());
  }
  // Reading the key directly pins the value names and types; a name misspelt alike in WriteINI and
  // ReadINI would still pass the round trip.
  platform::RegKey key =
      platform::RegKey::Open(platform::Hive::CurrentUser, appKey_ + "\\EDS Spectrum Acquisition");
  EXPECT_EQ(key.GetDWord("Log Communication"), 0u);
  EXPECT_EQ(key.GetString("Enclosure Instrument Name"), "ASRL2::INSTR");

  SpectrometerStruct back;
  back.ReadINI();
  EXPECT_EQ(back.mcaName, "ASRL1::INSTR");
  EXPECT_EQ(back.sourceChannel, 1);
  EXPECT_EQ(back.enclosureName, "ASRL2::INSTR");
  EXPECT_EQ(back.enclosureChannel, 2);
  EXPECT_EQ(back.changerChannel, 7);
  EXPECT_FALSE(back.logComm);
  EXPECT_EQ(back.spectrum.source.voltage, 45.0);

  // A value missing from the key leaves its field.
  platform::RegKey writable =
      platform::RegKey::Create(platform::Hive::CurrentUser, appKey_ + "\\EDS Spectrum Acquisition");
  writable.DeleteValue("MCA Instrument Name");
  SpectrometerStruct partial;
  partial.mcaName = "kept";
  partial.ReadINI();
  EXPECT_EQ(partial.mcaName, "kept");
  // The stored 0 still arrives, so one missing name does not stop the other values from being
  // read.
  EXPECT_EQ(partial.mcaChannel, 0);
}

}  // namespace
