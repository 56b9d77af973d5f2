// The module loaded from the built library as the host loads it, its
// record and its window-free hooks.
#include <cstdlib>

#include "harvest/acqkeys.h"
#include "harvest_test_support.h"
#include "run_test_support.h"

namespace {

// The directory comes from VELRIX_PROGRAM_DIR, with the working directory as the fallback when it
// is unset. The path is made absolute so that the loader gets a full path and not a bare library
// name to search for.
std::filesystem::path LibraryPath() {
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  return std::filesystem::absolute(std::filesystem::path(dir ? dir : ".") / "libharvest.so");
}

// Plays the menu or toolbar item that ModuleCommandUI decides about. Enable's bool lands in an int
// as 0 or 1, which keeps a disabled command apart from one the hook left alone. Check marks and
// text are dropped because no test here looks at them.
class FakeCmdUI : public velrix::CmdUI {
public:
  explicit FakeCmdUI(unsigned id) : id_(id) {}
  unsigned GetId() const override { return id_; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int) override {}
  void SetText(const std::string&) override {}
  int enabled = -1;  // -1: not touched

private:
  unsigned id_;
};

// The base SetUp runs first, then the library is loaded into a record that belongs to one test,
// since GoogleTest builds a new fixture object per test. The fatal assertion in SetUp keeps a test
// body from running on hooks that were not filled in.
class HarvestModuleTest : public HarvestTest {
protected:
  void SetUp() override {
    HarvestTest::SetUp();
    std::string error;
    ASSERT_TRUE(record.LoadModule(LibraryPath(), &error)) << error;
  }
  velrix::ModuleStruct record;
};

TEST_F(HarvestModuleTest, EntryFillsTheRecord) {
  EXPECT_TRUE(record.IsMod());
  EXPECT_EQ(record.ModuleId(), "81421864-51C3-4dc5-81BD-11DE2D83CF35");
  EXPECT_EQ(record.resourceId, 4001u);
  ASSERT_EQ(record.commandCount, 1);
  EXPECT_EQ(record.commandIds[0], 4502);
  ASSERT_NE(record.menus, nullptr);
  EXPECT_EQ(record.menus->titleId, 4300);
  EXPECT_EQ(record.menus->position, 0);
  EXPECT_EQ(record.menus->menuId, 4000);
  EXPECT_EQ(record.menus->docClass, nullptr);
  ASSERT_NE(record.resources, nullptr);
  // The ids found in the menu record must also resolve in the library's own resources: 4000 to a
  // menu, 4300 to the string "&Tools".
  const platform::MenuItemData* menu = record.resources->FindMenu(4000);
  // A menu bar whose first popup the host inserts.
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->children.empty());
  EXPECT_EQ(menu->children.front().text, "&Acquisition");
  ASSERT_NE(record.resources->FindString(4300), nullptr);
  EXPECT_EQ(*record.resources->FindString(4300), "&Tools");
  ASSERT_NE(record.toolbar, nullptr);
  EXPECT_EQ(record.toolbar->commands, (std::vector<int>{4500, 4501, 4502}));

  const velrix::ModuleHooks& h = record.hooks;
  for (bool set : {h.ModuleCommand != nullptr, h.ModuleCommandUI != nullptr, h.RegisterDocTemplates != nullptr,
                   h.ListKind != nullptr, h.GetTemplateSettings != nullptr, h.ListTemplatesAndStandards != nullptr,
                   h.OnRunResult != nullptr, h.AbortModule != nullptr, h.IsModuleRunning != nullptr,
                   h.BackupModule != nullptr, h.SetModuleComplete != nullptr, h.RunModuleTemplate != nullptr,
                   h.SetModuleECal != nullptr, h.SetModuleDrift != nullptr, h.CloseModule != nullptr})
    EXPECT_TRUE(set);
  EXPECT_EQ(h.WriteErrorResult, nullptr);
  EXPECT_EQ(h.CanCloseModule, nullptr);
  EXPECT_EQ(h.AmendModuleMenu, nullptr);
  EXPECT_EQ(h.ImportKindFile, nullptr);
  EXPECT_EQ(h.UpdateResultFile, nullptr);
}

TEST_F(HarvestModuleTest, TemplateHooksServeTheOwnKind) {
  const velrix::ModuleHooks& h = record.hooks;
  UseTemplateForm(true);
  AcqSettings stored;
  stored.name = "Steel";
  stored.mcaSettings.time = 33.0;
  ASSERT_TRUE(stored.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));

  // The leftover entry shows that ListKind replaces the caller's list; appending would give
  // "stale" and "Steel".
  std::vector<std::string> names = {"stale"};
  std::string kind;
  EXPECT_TRUE(h.ListKind(&names, &kind));
  EXPECT_EQ(kind, "Acquisition Template");
  EXPECT_EQ(names, (std::vector<std::string>{"Steel"}));

  // For this module an item is itself the template: "Steel" yields the one template "Steel" and no
  // standards, and the "x" put in beforehand has to be gone.
  std::vector<std::string> templates, standards = {"x"};
  EXPECT_TRUE(h.ListTemplatesAndStandards("Steel", &templates, &standards));
  EXPECT_EQ(templates, (std::vector<std::string>{"Steel"}));
  EXPECT_TRUE(standards.empty());

  AcqSettings read;
  // The first argument has no influence on the lookup; the second names the template. An unknown
  // name or a null target gives false.
  EXPECT_TRUE(h.GetTemplateSettings("ignored", "Steel", &read));
  EXPECT_DOUBLE_EQ(read.mcaSettings.time, 33.0);
  EXPECT_FALSE(h.GetTemplateSettings("ignored", "Missing", &read));
  EXPECT_FALSE(h.GetTemplateSettings("ignored", "Steel", nullptr));

  // Without a document there is no result; with one it comes back.
  SamplePosStruct position;
  EXPECT_EQ(h.OnRunResult("Steel", false, nullptr, &position), nullptr);
  // A made-up address that serves as an identity: the hook has to hand the pointer back without
  // reading through it.
  auto* doc = reinterpret_cast<wxDocument*>(0x3000);
  EXPECT_EQ(h.OnRunResult("Steel", false, doc, &position), doc);

  EXPECT_FALSE(h.IsModuleRunning());
  h.AbortModule();  // nothing runs: harmless
  EXPECT_TRUE(h.RunModuleTemplate({"/a", "eds"})) << "handled whether or not a run starts";
}

// A window side that carries out every command but Acquire Results.
class FakeWindows : public HarvestWindowHooks {
public:
  void Command(unsigned, wxDocument*) override {}
  bool HasCommand(unsigned id) const override { return id != 4505; }
  bool IsEDSDocument(wxDocument*) override { return false; }
  bool InstrumentInterfaceOpen() override { return false; }
  void RegisterDocTemplates(wxApp*) override {}
  void RunResult(const char*, bool, wxDocument*, SamplePosStruct*) override {}
  void SetAutomationStatus(const char*) override {}
  void RunTemplate(const std::vector<std::string>&) override {}
  void CloseWindows() override {}
  bool RunStandards(wxWindow&, const char*) override { return false; }
};

TEST_F(HarvestModuleTest, WithoutTheWindowSideEveryCommandIsDisabled) {
  SetHarvestWindowHooks(nullptr);
  // The hook still returns true for these ids. It claims its commands and disables them, which
  // differs from not handling them, where enabled would stay at -1.
  for (unsigned id : {4500u, 4501u, 4502u, 4503u, 4504u, 4505u, 4506u, 4508u, 4510u}) {
    FakeCmdUI ui(id);
    EXPECT_TRUE(record.hooks.ModuleCommandUI(&ui, nullptr)) << id;
    EXPECT_EQ(ui.enabled, 0) << id;
  }
}

TEST_F(HarvestModuleTest, CommandEnablingFollowsRunAndRoles) {
  FakeWindows windows;
  SetHarvestWindowHooks(&windows);
  // The enabling hook finds the roles in the stored spectrometer settings, so the assignment is
  // written before the first query. The source name enables 4506 and 4507, and the enclosure left
  // unassigned disables 4510 and 4511.
  SpectrometerStruct spectrometer;
  spectrometer.sourceName = "SOURCE::INSTR";
  ASSERT_TRUE(spectrometer.WriteINI());
  // An id that is not the module's gives false and leaves enabled at -1: 4499 and 4514 lie just
  // outside its range and 4509 is a gap within it.
  struct Case {
    unsigned id;
    bool handled;
    int enabled;
  } cases[] = {
      {4499, false, -1}, {4514, false, -1}, {4509, false, -1},
      {4500, true, 1},   {4502, true, 1},   {4512, true, 1},   {4513, true, 1},
      {4504, true, 0},  // no EDS document
      {4506, true, 1},   {4507, true, 1},  // a source is assigned
      {4510, true, 0},   {4511, true, 0},  // no enclosure
      {4505, true, 0},   // the window side lacks it
  };
  for (const Case& c : cases) {
    FakeCmdUI ui(c.id);
    EXPECT_EQ(record.hooks.ModuleCommandUI(&ui, nullptr), c.handled) << c.id;
    EXPECT_EQ(ui.enabled, c.enabled) << c.id;
  }
  // The hooks object lives on this test's stack, so its pointer is withdrawn before the object
  // goes away.
  SetHarvestWindowHooks(nullptr);
}

std::vector<uint8_t> Backup(const velrix::ModuleStruct& record) {
  // The archive is made without data, so BackupModule writes into it. Restore below calls the same
  // hook on an archive over existing bytes, and there it reads.
  platform::Archive ar;
  record.hooks.BackupModule(ar);
  return ar.TakeBuffer();
}

void Restore(const velrix::ModuleStruct& record, const std::vector<uint8_t>& bytes) {
  platform::Archive ar(bytes, "backup");
  record.hooks.BackupModule(ar);
}

TEST_F(HarvestModuleTest, BackupKeepsTheUsersTemplates) {
  UseTemplateForm(true);
  // The backup starts with a version, 1, followed by the number of templates, here 0.
  EXPECT_EQ(Backup(record), Bytes().i32(1).i32(0).bytes) << "no templates";
  Restore(record, Bytes().i32(1).i32(0).bytes);
  std::vector<std::string> names;
  GetTemplateList(names);
  EXPECT_TRUE(names.empty());

  for (const char* name : {"A", "B"}) {
    AcqSettings t;
    t.name = name;
    t.mcaSettings.time = 5.0;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }
  // Taken while both templates hold 5 s, so after the restore 99 s can only be the user's change
  // and 5 s only the backup's value.
  const std::vector<uint8_t> saved = Backup(record);
  // The user changes "A" and loses "B"; the restore brings "B" back and
  // keeps the user's "A".
  AcqSettings changed;
  ASSERT_TRUE(changed.ReadINITemplate("A", nullptr, nullptr, nullptr, nullptr));
  changed.mcaSettings.time = 99.0;
  ASSERT_TRUE(changed.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  DeleteTemplate("B");
  Restore(record, saved);
  AcqSettings a, b;
  ASSERT_TRUE(a.ReadINITemplate("A", nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(b.ReadINITemplate("B", nullptr, nullptr, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(a.mcaSettings.time, 99.0);
  EXPECT_DOUBLE_EQ(b.mcaSettings.time, 5.0);

  // A block of another version cannot be skipped: the restore stops.
  EXPECT_THROW(Restore(record, Bytes().i32(2).i32(0).bytes), platform::ArchiveError);
}

TEST_F(HarvestModuleTest, DriftAndEnergyCalibrationHooksStoreTheirResults) {
  UseTemplateForm(true);
  AcqSettings t;
  t.name = "Drift";
  ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  velrixeds::Spectrum spectrum;
  spectrum.SetNPts(1024);
  spectrum.gain = 20.0;
  spectrum.offset = -5.0;
  spectrum.energy = 20.0;
  record.hooks.SetModuleDrift("Drift", spectrum);
  AcqSettings read;
  ASSERT_TRUE(read.ReadINITemplate("Drift", nullptr, nullptr, nullptr, nullptr));
  EXPECT_NE(read.drift.date, 0) << "the corrections were brought up to date";
  record.hooks.SetModuleDrift("Missing", spectrum);  // no such template: nothing stored
  std::vector<std::string> names;
  GetTemplateList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Drift"}));

  SpectrometerStruct spectrometer;
  // SetModuleECal stores its result for the assigned MCA, so name and channel here must match the
  // ones ReadRegistry is given below.
  spectrometer.mcaName = "MCA::INSTR";
  spectrometer.mcaChannel = 0;
  ASSERT_TRUE(spectrometer.WriteINI());
  record.hooks.SetModuleECal(spectrum);
  CalBlockArray block;
  block.ReadRegistry("MCA::INSTR", 0);
  ASSERT_EQ(block.entries.size(), 1u);
  // The factor is the spectrum's span over its nominal range: 1024 channels of 20 eV are 20.48
  // keV, which divided by 20 keV gives 1.024. The offset is stored unchanged.
  EXPECT_DOUBLE_EQ(block.entries[0].factor, 1024 * 20.0 * 0.001 / 20.0);
  EXPECT_DOUBLE_EQ(block.entries[0].offset, -5.0);
}

}  // namespace
