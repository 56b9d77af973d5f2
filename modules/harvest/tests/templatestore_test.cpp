/*
 * Checks how acquisition templates are stored, either as registry keys or as .acq files, and how
 * device settings travel with them. UseTemplateForm chooses the form, true for the registry and
 * false for the folder, and has to come before the store is used. StoreDevs copies device settings
 * into a template's blocks and LoadDevs copies them back. In the registry form the devices passed
 * to the read and write calls keep their settings in subkeys of their own, while in the file form
 * the blocks carry them and the devices stay untouched. The three suite names are aliases of one
 * fixture, which also collects the messages shown to the user.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "harvest/devblocks.h"
#include "harvest/runrecords.h"
#include "harvest_test_support.h"
#include "platform/safefile.h"
#include "platform/uuid.h"

namespace {

// A device's settings lie in a subkey named by the text form of its class ID, so a test can find
// them without asking the device.
std::string SubkeyOf(const BaseEventDevice& device) {
  return platform::Uuid::FromGuidBytes(device.GetClassID()).ToString();
}

// Equal names give equal templates, so a test can compare what it read with a fresh call instead
// of keeping the original.
AcqSettings Template(const std::string& name) {
  AcqSettings t;
  t.name = name;
  t.spectrum.source.voltage = 35.0;
  t.mcaSettings = {InstrumentCal::liveTime, 90.0, 2048, 20.0};
  t.drift.date = 1709640000;
  t.drift.drifts = {{6.4, 210.0, 1.01}};
  return t;
}

using DeviceBlocks = HarvestTest;

TEST_F(DeviceBlocks, BlocksMoveSettingsBetweenDevices) {
  // The first argument sets the device's class. The devices a and b share class 1 and can exchange
  // blocks, while foreign is of class 2.
  SettingsDevice a(1, 2.5, 7), b(1), foreign(2, 9.0, 9);
  std::vector<uint8_t> block;
  StoreDeviceToBlock(block, &a);
  EXPECT_EQ(block.size(), a.GetSize());
  EXPECT_TRUE(LoadDeviceFromBlock(block, &b));
  EXPECT_EQ(b.value, 2.5);
  EXPECT_EQ(b.count, 7);

  // Another class's block and an empty block change nothing.
  EXPECT_TRUE(LoadDeviceFromBlock(block, &foreign));
  // The load answered true although nothing was taken over. A block of another class is no error,
  // so the result alone does not tell a caller whether the device changed.
  EXPECT_EQ(foreign.value, 9.0);
  EXPECT_TRUE(LoadDeviceFromBlock({}, &foreign));
  EXPECT_EQ(foreign.count, 9);

  // A block whose size field promises more than it holds is damaged.
  std::vector<uint8_t> cut(block.begin(), block.end() - 4);
  std::string error;
  EXPECT_FALSE(LoadDeviceFromBlock(cut, &b, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(DeviceBlocks, StoreAndLoadDevsKeepRolesWithoutDevices) {
  AcqSettings t;
  // These bytes are there to show that a role without a device keeps its block, where clearing it
  // would lose settings for an instrument that is not assigned just now.
  t.enclosureBlock = {1, 2, 3};
  SettingsDevice mca(1, 1.5, 2), source(2, 40.0, 1);
  t.StoreDevs(&mca, &source, nullptr, nullptr);
  EXPECT_EQ(t.mcaBlock.size(), 32u);
  EXPECT_EQ(t.sourceBlock.size(), 32u);
  EXPECT_EQ(t.enclosureBlock, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(t.changerBlock.empty());

  SettingsDevice mca2(1), source2(2);
  // The three enclosure bytes do not make the load fail, since no enclosure device is passed to
  // take them.
  EXPECT_TRUE(t.LoadDevs(&mca2, &source2, nullptr, nullptr));
  EXPECT_EQ(mca2.value, 1.5);
  EXPECT_EQ(source2.value, 40.0);
}

// The list assigns only ASRL1 and the request is for ASRL9, so no driver is found and the library
// handle stays empty.
TEST_F(DeviceBlocks, RoleDeviceOfAnUnassignedInstrumentIsNone) {
  DriverHandle library;
  std::vector<DeviceDriverInfoStruct> drivers(1);
  drivers[0].resource = "ASRL1::INSTR";
  EXPECT_EQ(CreateRoleDevice(drivers, "ASRL9::INSTR", kMCACapability, 0, 1, library), nullptr);
  EXPECT_FALSE(library);
  UnloadDevice(nullptr, nullptr);  // nothing to free
}

using RegistryStore = HarvestTest;

TEST_F(RegistryStore, TemplateRoundTripThroughTheDevices) {
  UseTemplateForm(true);
  AcqSettings t = Template("Fe");
  SettingsDevice mca(1, 3.25, 4), source(2, 40.0, 1);
  // The blocks filled here serve as the expected values further down, where the template read back
  // has to arrive at the same bytes.
  t.StoreDevs(&mca, &source, nullptr, nullptr);
  ASSERT_TRUE(t.WriteINITemplate(&mca, &source, nullptr, nullptr));

  // The template name is the last part of the key path, which is why a name holding a backslash
  // matters in the registry form.
  const std::string key = appKey_ + "\\Users\\tester\\Acquisition\\Acquisition Templates\\Fe";
  platform::RegKey stored = platform::RegKey::Open(platform::Hive::CurrentUser, key);
  ASSERT_TRUE(stored.IsOpen());
  EXPECT_EQ(stored.GetDWord("Number of Bins"), 2048u);
  EXPECT_TRUE(stored.HasValue("Drift Corrections"));
  EXPECT_EQ(stored.EnumSubKeys().size(), 5u);  // source, detector, optics and two devices
  platform::RegKey mcaKey = stored.OpenSub(SubkeyOf(mca));
  ASSERT_TRUE(mcaKey.IsOpen());
  EXPECT_EQ(GetKeyDouble(mcaKey, "Value", 0), 3.25);

  // The first two devices start without these settings, so matching values can only come from the
  // store. The enclosure device had no part in the write, so there is no subkey for it and its 5.0
  // and 5 must survive the read.
  SettingsDevice mca2(1), source2(2), enclosure2(3, 5.0, 5);
  AcqSettings back;
  ASSERT_TRUE(back.ReadINITemplate("Fe", &mca2, &source2, &enclosure2, nullptr));
  EXPECT_EQ(back.name, "Fe");
  EXPECT_EQ(mca2.value, 3.25);
  EXPECT_EQ(source2.count, 1);
  // StoreDevs was not called on this template: the read itself refills the blocks from the devices
  // after they have loaded their subkeys.
  EXPECT_EQ(back.mcaBlock, t.mcaBlock);
  EXPECT_EQ(back.sourceBlock, t.sourceBlock);
  // A device without a subkey gives its own settings; no device, no block.
  StoreDeviceToBlock(t.enclosureBlock, &enclosure2);
  EXPECT_EQ(back.enclosureBlock, t.enclosureBlock);
  EXPECT_TRUE(back.changerBlock.empty());
  EXPECT_EQ(back.mcaSettings, t.mcaSettings);
  EXPECT_EQ(back.drift, t.drift);
  EXPECT_EQ(back.spectrum.source.voltage, 35.0);
}

// Reading without devices empties the blocks, unlike StoreDevs, which leaves the block of a
// missing device alone. Bytes held from an earlier template would otherwise pass for settings of
// the one just read.
TEST_F(RegistryStore, WithoutAssignedInstrumentsTheBlocksAreEmptied) {
  UseTemplateForm(true);
  AcqSettings t = Template("Cu");
  t.mcaBlock = {9, 9};
  ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  AcqSettings back;
  back.mcaBlock = {1};
  back.changerBlock = {2};
  ASSERT_TRUE(back.ReadINITemplate("Cu", nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(back.mcaBlock.empty());
  EXPECT_TRUE(back.changerBlock.empty());
  EXPECT_EQ(back.mcaSettings, t.mcaSettings);
}

// A template that does not exist, an empty or null name and an empty store all answer false
// without a message. Only a name that cannot be used is reported to the user.
TEST_F(RegistryStore, MissingEmptyAndUnusableNames) {
  UseTemplateForm(true);
  AcqSettings t;
  EXPECT_FALSE(t.ReadINITemplate("nothing", nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(t.ReadINITemplate("", nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(t.ReadINITemplate(nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));  // empty name
  std::vector<std::string> names;
  EXPECT_FALSE(GetTemplateList(names));
  EXPECT_TRUE(messages.empty());

  // A name that would reach another key is refused with a message.
  AcqSettings escaping = Template("..\\..\\Fe");
  // The refusal reaches both the caller's string and the message list. The list was still empty
  // before this call, so exactly one message is expected.
  std::string error;
  EXPECT_FALSE(escaping.WriteINITemplate(nullptr, nullptr, nullptr, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(platform::RegKey::Open(platform::Hive::CurrentUser, appKey_ + "\\Users\\Fe").IsOpen());
  // In the registry a "/" is an ordinary character.
  EXPECT_TRUE(Template("Fe/Ni").WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryStore, TemplateListNamesAndDeletion) {
  UseTemplateForm(true);
  for (const char* name : {"Fe", "Fe1", "Brass"}) ASSERT_TRUE(Template(name).WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  std::vector<std::string> names;
  EXPECT_TRUE(GetTemplateList(names));
  // The names are sorted first so that the comparison does not depend on the order in which the
  // store lists them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Fe", "Fe1"}));

  // A free name is kept, and a taken one gets the first free number: Fe1 exists, so Fe becomes
  // Fe2, while Brass becomes Brass1. The comparison minds case, so fe counts as free beside Fe.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {{"Fe", "Fe2"}, {"Brass", "Brass1"}, {"Cu", "Cu"}, {"", "New Template"}, {"fe", "fe"}};
  for (Case& c : cases) {
    std::string name = c.in;
    MakeUniqueTemplateName(name);
    EXPECT_EQ(name, c.out) << c.in;
  }

  DeleteTemplate("Fe1");
  DeleteTemplate("never stored");
  names.clear();
  GetTemplateList(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Fe"}));

  QuickDriftStruct drift;
  drift.LoadAcqTemplate("Fe");
  EXPECT_EQ(drift, Template("Fe").drift);
  // Fe1 was deleted above. Loading from a missing template has to clear the corrections still held
  // from Fe, or they would be applied under the wrong name.
  drift.LoadAcqTemplate("Fe1");
  EXPECT_TRUE(drift.drifts.empty());
  EXPECT_EQ(drift.date, 0);
}

TEST_F(RegistryStore, LastAcquisition) {
  UseTemplateForm(true);
  AcqSettings fresh;
  EXPECT_FALSE(fresh.ReadINILast());  // no last use and no template of the empty name

  // The operator name and the sample position belong to the last use, and they have to come back
  // together with the template's own settings.
  AcqSettings t = Template("Zn");
  t.spectrum.oper.name = "Jo";
  t.spectrum.test.samplePosition = 4;
  ASSERT_TRUE(t.WriteINILast());
  AcqSettings back;
  ASSERT_TRUE(back.ReadINILast());
  EXPECT_EQ(back.name, "Zn");
  EXPECT_EQ(back.spectrum.oper.name, "Jo");
  EXPECT_EQ(back.spectrum.test.samplePosition, 4);
  EXPECT_EQ(back.mcaSettings, t.mcaSettings);
}

using FileStore = HarvestTest;

TEST_F(FileStore, TemplatesAreAcqFilesThatLeaveDevicesAlone) {
  UseTemplateForm(false);
  AcqSettings t = Template("Fe");
  SettingsDevice mca(1, 3.25, 4);
  t.StoreDevs(&mca, nullptr, nullptr, nullptr);
  // Its 8.0 differs from the 3.25 in the block, so a write that took the device's settings, or a
  // read that changed them, would show. Only the LoadDevs call at the end moves the block into it.
  SettingsDevice untouched(1, 8.0, 8);
  ASSERT_TRUE(t.WriteINITemplate(&untouched, nullptr, nullptr, nullptr));
  EXPECT_EQ(untouched.value, 8.0);
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(platform::ReadWholeFile(folder_ / "Fe.acq", onDisk));
  AcqSettings copy = t;
  EXPECT_EQ(onDisk, StoreBytes(copy));

  AcqSettings back;
  ASSERT_TRUE(back.ReadINITemplate("Fe", &untouched, nullptr, nullptr, nullptr));
  EXPECT_EQ(untouched.value, 8.0);
  EXPECT_FALSE(back != AsLoaded(t));
  ASSERT_TRUE(back.LoadDevs(&untouched, nullptr, nullptr, nullptr));
  EXPECT_EQ(untouched.value, 3.25);
}

TEST_F(FileStore, DamagedFileIsReportedAndTheTemplateKept) {
  UseTemplateForm(false);
  // The length is given because the text contains zero bytes, at which a view made from the
  // pointer alone would end. The literal is split because B, a and d are hex digits and would
  // otherwise be read as part of the escape before them.
  ASSERT_TRUE(platform::ReplaceFileSafely(folder_ / "Bad.acq", std::string_view("\x06\x00\x00\x00\x03" "Bad", 8)));
  AcqSettings held = Template("Held");
  // The copy is compared after the failed read, which must leave the held template as it was
  // instead of half filled.
  const AcqSettings before = held;
  std::string error;
  EXPECT_FALSE(held.ReadINITemplate("Bad", nullptr, nullptr, nullptr, nullptr, &error));
  EXPECT_FALSE(held != before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Bad.acq"), std::string::npos) << messages[0];
  EXPECT_EQ(error, messages[0]);
  EXPECT_FALSE(held.ReadINITemplate("Absent", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(messages.size(), 1u);  // a missing file is no error
}

TEST_F(FileStore, NamesThatWouldLeaveTheFolderAreRefused) {
  UseTemplateForm(false);
  // This is where the first name would lead if it were simply joined to the folder: one level up,
  // beside the folder itself.
  const auto outside = folder_.parent_path() / (folder_.filename().string() + "-outside.acq");
  // The name a/b is refused here although the registry form accepts a slash, since in a file name
  // it separates folders. Reading is refused as well as writing.
  for (const std::string& name : {"../" + folder_.filename().string() + "-outside", std::string(".."), std::string("a/b")}) {
    AcqSettings t = Template(name);
    EXPECT_FALSE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr)) << name;
    EXPECT_FALSE(t.ReadINITemplate(name.c_str(), nullptr, nullptr, nullptr, nullptr)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "...acq"));
}

TEST_F(FileStore, TemplateListOfTheFolder) {
  UseTemplateForm(false);
  for (const char* name : {"Fe", "Brass"}) ASSERT_TRUE(Template(name).WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  // Neither a folder whose name ends in .acq nor a file with another ending may appear as a
  // template.
  std::filesystem::create_directory(folder_ / "folder.acq");
  ASSERT_TRUE(platform::ReplaceFileSafely(folder_ / "notes.txt", std::string_view("x")));
  std::vector<std::string> names;
  EXPECT_FALSE(GetTemplateList(names));  // the file form always answers false
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Fe"}));

  std::string name = "Fe";
  MakeUniqueTemplateName(name);
  EXPECT_EQ(name, "Fe1");
  DeleteTemplate("Fe");
  // Deleting a template that is not there does nothing, and Brass has to remain.
  DeleteTemplate("Absent");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Fe.acq"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Brass.acq"));
}

}  // namespace
