// The module's entry and host callbacks: the record it fills, its menus in
// an EDS window's menu bar, the commands' enabling with and without the
// window side, the acquisition-run callbacks, calibration file import and
// the backup section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>


#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "assay/module.h"
#include "assay/resultexport.h"
#include "caltest_support.h"
#include "../../../framework/tests/test_support.h"
#include "harvest/acqsettings.h"
#include "harvest/runrecords.h"
#include "kolmmfc/modutil.h"
#include "velrix/modules.h"

namespace {

using assay::MaterialCal;
using assaytest::Bytes;
using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;

// Stands in for a menu item and keeps what the module sets on it. The check state starts at -1,
// which is neither on nor off, so a test can tell that SetCheck was called.
class RecordingUI : public velrix::CmdUI {
public:
  explicit RecordingUI(unsigned id) : id_(id) {}
  unsigned GetId() const override { return id_; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetText(const std::string&) override {}
  bool enabled = false;
  int checked = -1;

private:
  unsigned id_;
};

// Plays the window side of the module. Any non-null document counts as an EDS document and the
// pointer is never dereferenced, so tests may pass an arbitrary address. Commands are recorded in
// the order they arrive, and a test sets markers and open directly to choose the answers.
class FakeWindows : public assay::AssayWindowHooks {
public:
  void Command(unsigned id, wxDocument*) override { commands.push_back(id); }
  bool IsEDSDocument(wxDocument* d) override { return d != nullptr; }
  bool HasElementMarkers(wxDocument*) override { return markers; }
  bool IsCalibrationsWindowOpen() override { return open; }
  bool CanRunStandards() override { return true; }
  void RegisterDocTemplates(wxApp*) override {}
  wxDocument* RunResultUnknown(const char*, wxDocument* previous, SamplePosStruct*) override { return previous; }
  bool CanCloseModule() override { return true; }
  void CloseModule() override {}
  bool UpdateResultFile(const char*, bool) override { return true; }
  std::vector<unsigned> commands;
  bool markers = false;
  bool open = false;
};

class ModuleTest : public CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    folder_ = temp_.Path();
    // The handler captures the fixture, so it must not outlive it. TearDown puts the previous
    // handler back for that reason.
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string&) {
      messages_.push_back(text);
    });
  }
  void TearDown() override {
    // Tests register a FakeWindows that is local to the test body and already destroyed at this
    // point, so the module's pointer to it has to be cleared.
    assay::SetAssayWindowHooks(nullptr);
    SetMessageHandler(previous_);
    CalTest::TearDown();
  }

  // Three analytes on two templates: Fe and Ni share "Steel 40kV", and Cr alone uses "Steel 20kV".
  // The templates are therefore listed in the order 40kV, 20kV. The two standards have names but
  // no spectra.
  static MaterialCal MakeCal(const std::string& name) {
    MaterialCal cal;
    cal.name = name;
    cal.InsertAnalyte(0, MakeAnalyte("Fe", "Steel 40kV", 6.40));
    cal.InsertAnalyte(1, MakeAnalyte("Cr", "Steel 20kV", 5.41));
    cal.InsertAnalyte(2, MakeAnalyte("Ni", "Steel 40kV", 7.47));
    cal.GetStandard(static_cast<unsigned>(cal.AddStandard())).name = "SS304";
    cal.GetStandard(static_cast<unsigned>(cal.AddStandard())).name = "SS316";
    return cal;
  }

  TempFolder temp_;
  std::filesystem::path folder_;
  std::vector<std::string> messages_;
  MessageHandler previous_;
};

velrix::ModuleStruct LoadedRecord() {
  velrix::ModuleStruct record;
  std::string error;
  // EXPECT is used because the function returns a value; gtest's ASSERT macros work only in
  // functions returning void. If loading fails, the caller goes on with the record as it is.
  EXPECT_TRUE(record.LoadModule(ASSAY_MODULE_PATH, &error)) << error;
  return record;
}

TEST_F(ModuleTest, LoadsFromTheProgramFolderByItsWindowsName) {
  velrix::ModuleList modules;
  // Only the folder is taken from the build's module path. The list has to find the library in it
  // under the name "assay.dll".
  modules.SetModuleFolder(std::filesystem::path(ASSAY_MODULE_PATH).parent_path());
  std::string error;
  ASSERT_TRUE(modules.LoadModule("assay.dll", &error)) << error;
  EXPECT_EQ(modules.Records().back().ModuleId(), assay::kAssayModuleId);
}

TEST_F(ModuleTest, EntryFillsTheRecordAndItsMenusJoinAnEDSWindow) {
  velrix::ModuleStruct record = LoadedRecord();
  EXPECT_EQ(record.ModuleId(), assay::kAssayModuleId);
  const velrix::ModuleHooks& h = record.hooks;
  EXPECT_NE(h.OnRunResult, nullptr);
  EXPECT_NE(h.BackupModule, nullptr);
  EXPECT_NE(h.ListKind, nullptr);
  // The module fills only some of the hooks. The ones checked here stay null, so the host has to
  // test a hook before calling it.
  EXPECT_EQ(h.AbortModule, nullptr);
  EXPECT_EQ(h.IsModuleRunning, nullptr);
  EXPECT_EQ(h.SetModuleDrift, nullptr);

  velrix::ModuleList modules;
  // The record is moved into the list, so the checks on its hooks stand before this line and later
  // ones go through modules.Records().
  modules.Append(std::move(record));
  velrix::MenuBarData bar;
  for (const char* title : {"&File", "&Edit", "&Qualitative", "&View", "&Tools", "&Help"}) {
    platform::MenuItemData m;
    m.text = title;
    bar.push_back(m);
  }
  // The two menus are expected between Qualitative and View, which puts Quantitative at index 3
  // and Calibrations at index 4 of the bar. The checks below use these positions.
  modules.AppendMenus(nullptr, bar);
  std::vector<std::string> titles;
  for (const auto& m : bar) titles.push_back(m.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Qualitative", "Quantitative", "Calibrations",
                                              "&View", "&Tools", "&Help"}));
  const auto& quantitative = bar[3].children;
  ASSERT_EQ(quantitative.size(), 2u);
  EXPECT_EQ(quantitative[0].id, assay::kIdCreateCalibration);
  EXPECT_EQ(quantitative[1].id, assay::kIdCreateQntResult);
  EXPECT_EQ(quantitative[1].text, "Create Quantitative Result...");
  ASSERT_EQ(bar[4].children.size(), 2u);
  EXPECT_EQ(bar[4].children[1].id, assay::kIdRunStandards);

  std::vector<std::string> names;
  std::string kind;
  EXPECT_TRUE(modules.Records()[0].hooks.ListKind(&names, &kind));
  EXPECT_EQ(kind, "Calibration");
}

TEST_F(ModuleTest, CommandsNeedTheirWindows) {
  // A stored calibration is needed before the enabled states are checked, because creating a
  // result depends on one. The end of the test removes it to show this.
  ASSERT_TRUE(assay::WriteCal(MakeCal("Steel")));
  auto* document = reinterpret_cast<wxDocument*>(this);  // only passed through
  const unsigned ids[] = {assay::kIdViewCalibrations, assay::kIdCreateCalibration, assay::kIdRunStandards,
                          assay::kIdCreateQntResult};
  for (unsigned id : ids) {
    RecordingUI ui(id);
    // Starting from enabled makes the check meaningful: the command must be switched off actively,
    // not just left alone.
    ui.enabled = true;
    assay::ModuleCommandUI(&ui, document);
    EXPECT_FALSE(ui.enabled) << id;  // no window side: disabled
  }
  FakeWindows windows;
  assay::SetAssayWindowHooks(&windows);
  // Viewing calibrations and running standards work without a document, while the two create
  // commands need one. Markers make no difference: creating a calibration is enabled for a
  // document without them and disabled for no document with them.
  struct Case {
    unsigned id;
    wxDocument* doc;
    bool markers;
    bool enabled;
  } cases[] = {
      {assay::kIdViewCalibrations, nullptr, false, true}, {assay::kIdCreateCalibration, document, false, true},
      {assay::kIdCreateCalibration, document, true, true}, {assay::kIdCreateCalibration, nullptr, true, false},
      {assay::kIdRunStandards, nullptr, false, true},      {assay::kIdCreateQntResult, document, false, true},
      {assay::kIdCreateQntResult, nullptr, false, false},
  };
  for (const Case& c : cases) {
    windows.markers = c.markers;
    // The item starts disabled here, so an expected true can only come from a call to Enable.
    RecordingUI ui(c.id);
    EXPECT_FALSE(assay::ModuleCommandUI(&ui, c.doc));
    EXPECT_EQ(ui.enabled, c.enabled) << c.id;
  }
  windows.open = true;
  RecordingUI view(assay::kIdViewCalibrations);
  assay::ModuleCommandUI(&view, nullptr);
  EXPECT_EQ(view.checked, 1);
  // The same command with the same document was enabled in the table above, so the removed
  // calibration is what disables it.
  assay::RemoveCal("Steel");
  RecordingUI result(assay::kIdCreateQntResult);
  assay::ModuleCommandUI(&result, document);
  EXPECT_FALSE(result.enabled);  // nothing stored
  assay::ModuleCommand(assay::kIdCreateCalibration, document);
  assay::ModuleCommand(1234, document);
  // One entry after two calls: the module's own id was passed to the window side and 1234 was not.
  EXPECT_EQ(windows.commands, std::vector<unsigned>{assay::kIdCreateCalibration});
}

TEST_F(ModuleTest, RunCallbacksReadTheStoredCalibration) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Steel")));
  std::vector<std::string> templates, standards;
  // The calibration is found although its name is written in lower case. Template names, by
  // contrast, must match exactly, as checked further down.
  EXPECT_TRUE(assay::ListTemplatesAndStandards("steel", &templates, &standards));
  EXPECT_EQ(templates, (std::vector<std::string>{"Steel 40kV", "Steel 20kV"}));
  EXPECT_EQ(standards, (std::vector<std::string>{"SS304", "SS316"}));
  EXPECT_FALSE(assay::ListTemplatesAndStandards("None", &templates, &standards));
  // The list was filled by the successful call before, so the failing one must have emptied it.
  EXPECT_TRUE(templates.empty());

  AcqSettings settings;
  EXPECT_TRUE(assay::GetTemplateSettings("Steel", "Steel 20kV", &settings));
  EXPECT_EQ(settings.name, "Steel 20kV");
  EXPECT_FALSE(assay::GetTemplateSettings("Steel", "steel 20kV", &settings));  // exact template name
  EXPECT_FALSE(assay::GetTemplateSettings("Other", "Steel 20kV", &settings));
}

TEST_F(ModuleTest, StandardOfARunGoesIntoItsCalibration) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Steel")));
  SamplePosStruct position;
  // The item names the calibration and the sample name picks the standard in it. The template name
  // passed to OnRunResult becomes the name of the stored spectrum.
  position.item = "Steel";
  position.sampleName = "SS316";
  position.spectrum = MakeSpectrum();
  EXPECT_EQ(assay::OnRunResult("Steel 40kV", true, nullptr, &position), nullptr);
  MaterialCal back;
  // The calibration is read back from the store, so the check covers the saving as well as the
  // change in memory.
  ASSERT_TRUE(assay::ReadCal("Steel", back));
  const assay::StandardCal& s316 = back.GetCalStandard(1);
  ASSERT_EQ(s316.GetNSpectra(), 1u);
  EXPECT_EQ(s316.GetSpecStruct(0).name, "Steel 40kV");
  EXPECT_EQ(back.GetCalStandard(0).GetNSpectra(), 0u);

  // A standard the calibration does not hold stores nothing, and the run's
  // error result says why.
  position.sampleName = "SS999";
  // The error result goes beside this name with the extension changed: run.qnt leads to run.ini.
  position.resultName = (folder_ / "run.qnt").string();
  position.writeResults = true;
  std::string error;
  EXPECT_FALSE(assay::StoreRunStandard("Steel 40kV", position, &error));
  EXPECT_NE(error.find("SS999"), std::string::npos);
  assay::OnRunResult("Steel 40kV", true, nullptr, &position);
  assay::IniFile ini;
  ASSERT_TRUE(ini.Load(folder_ / "run.ini"));
  // Get returns null for an absent key, so this is asserted before the next line dereferences it.
  ASSERT_NE(ini.Get("Quantitative Results", "Error"), nullptr);
  EXPECT_NE(ini.Get("Quantitative Results", "Error")->find("SS999"), std::string::npos);
  // Without the result window an unknown is not lost silently either.
  position.sampleName = "Unknown";
  // The file from the failed standard is deleted first. Otherwise the check below would pass
  // without the second call writing anything.
  std::filesystem::remove(folder_ / "run.ini");
  EXPECT_EQ(assay::OnRunResult("Steel 40kV", false, nullptr, &position), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "run.ini"));
}

TEST_F(ModuleTest, ErrorResultsGoOnlyWhereAResultsFileMayBe) {
  SamplePosStruct position;
  position.item = "Steel";
  // The number of templates of the run is what the error result reports, hence the "2" expected
  // below.
  position.templates.resize(2);
  position.writeResults = true;
  assay::WriteErrorResult("no answer", &position);  // no result file: nothing
  position.resultName = (folder_ / "out.qnt").string();
  // A run that did not ask for its results file gets none.
  position.writeResults = false;
  assay::WriteErrorResult("no answer", &position);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.ini"));
  position.writeResults = true;
  assay::WriteErrorResult("no answer", &position);
  assay::IniFile ini;
  ASSERT_TRUE(ini.Load(folder_ / "out.ini"));
  EXPECT_EQ(*ini.Get("Quantitative Results", "Number of Acquisition Templates"), "2");
  EXPECT_EQ(*ini.Get("Quantitative Results", "Error"), "no answer");

  // An INI file with other content already sits where config.qnt would put its error result. It
  // must not get a result section.
  std::ofstream(folder_ / "config.ini") << "[Settings]\r\nImportant=1\r\n";
  position.resultName = (folder_ / "config.qnt").string();
  assay::WriteErrorResult("no answer", &position);
  ASSERT_TRUE(ini.Load(folder_ / "config.ini"));
  EXPECT_FALSE(ini.HasSection("Quantitative Results"));
  // A line break in the file name is enough to make the path unusable.
  EXPECT_FALSE(assay::IsResultsPathUsable((folder_ / "a\nb.ini").string()));
}

TEST_F(ModuleTest, RunPositionsBecomeSamples) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Steel")));
  assay::QntSamples samples;
  SamplePosStruct position;
  position.item = "Steel";
  // A position that does not use drift yields a sample whose flag is off.
  position.utilizeDrift = false;
  position.spectrum = MakeSpectrum();
  EXPECT_EQ(assay::AddSampleFromRunPos(position, nullptr, samples), 0);
  EXPECT_EQ(samples.at(0).name, "New Sample");
  EXPECT_FALSE(samples.at(0).flag);
  EXPECT_EQ(samples.at(0).data.GetSpecStruct(0).name, "Steel 40kV");  // the first analyte's template
  // Without a sample name each position becomes a sample of its own, and the default name gets a
  // number when it is taken.
  EXPECT_EQ(assay::AddSampleFromRunPos(position, nullptr, samples), 1);
  EXPECT_EQ(samples.at(1).name, "New Sample1");
  position.sampleName = "Coupon";
  EXPECT_EQ(assay::AddSampleFromRunPos(position, "Steel 40kV", samples), 2);
  EXPECT_FALSE(samples.at(2).HasAllSpectra());
  // The same sample name joins the existing sample: index 2 is returned again. The calibration
  // uses two templates, so "Coupon" is complete only once the 20kV spectrum has followed the 40kV
  // one.
  EXPECT_EQ(assay::AddSampleFromRunPos(position, "Steel 20kV", samples), 2);
  EXPECT_TRUE(samples.at(2).HasAllSpectra());
  position.item = "Missing";
  position.sampleName = "Other";
  std::string error;
  // An unknown calibration gives -1 and a reason, in place of an index.
  EXPECT_EQ(assay::AddSampleFromRunPos(position, nullptr, samples, &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST_F(ModuleTest, ImportOfCalibrationFiles) {
  const auto path = folder_ / "import.cal";
  {
    // The inner block closes the archive and ends its life before the import opens the same file.
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::store);
    MaterialCal cal = MakeCal("Imported");
    cal.Serialize(ar);
    ar.Close();
  }
  // The kind is compared with its case. The next line makes sure that the refused import stored
  // nothing.
  EXPECT_FALSE(assay::ImportCalFile("calibration", path.c_str()));
  EXPECT_FALSE(assay::CalNameUsed("Imported"));
  EXPECT_TRUE(assay::ImportCalFile("Calibration", path.c_str()));
  EXPECT_TRUE(assay::CalNameUsed("Imported"));
  EXPECT_FALSE(assay::ImportCalFile("Calibration", path.c_str()));  // the name is stored
  std::ofstream(folder_ / "broken.cal") << "junk";
  // A file that is no calibration and a path without a file both give false; no exception reaches
  // the caller.
  EXPECT_FALSE(assay::ImportCalFile("Calibration", (folder_ / "broken.cal").c_str()));
  EXPECT_FALSE(assay::ImportCalFile("Calibration", (folder_ / "absent.cal").c_str()));
  EXPECT_FALSE(assay::UpdateResultFile("Calibration", "x.qnt", false));  // no result window
}

TEST_F(ModuleTest, BackupSectionRoundTripsAndRestoresWindowsBlocks) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Alloy")));
  ASSERT_TRUE(assay::WriteCal(MakeCal("Steel")));
  // The block as the Windows version wrote it: int 1, the count, then each
  // calibration's archive (built here from the records' own bytes). A
  // calibration read from the store carries the time of reading, to the
  // second, where the store keeps no date: the block is compared with the
  // calibrations read just before and just after it, one of which read
  // them in the block's second.
  const auto expected = [] {
    MaterialCal alloy, steel;
    EXPECT_TRUE(assay::ReadCal("Alloy", alloy));
    EXPECT_TRUE(assay::ReadCal("Steel", steel));
    // The order Alloy, Steel is part of the expected bytes, so the backup has to write the
    // calibrations in this order too.
    return Bytes().I32(1).I32(2).Add(assaytest::Store(alloy)).Add(assaytest::Store(steel)).bytes;
  };
  // A slow run (a sanitized build under load) can see the second turn
  // between the two calibrations of one read as well; it tries again.
  std::vector<uint8_t> block;
  bool same = false;
  // At most three attempts, ending at the first match. A real difference in the format fails each
  // of them, so the repetition hides only a turn of the clock.
  for (int attempt = 0; attempt < 3 && !same; ++attempt) {
    const std::vector<uint8_t> before = expected();
    platform::Archive out;
    assay::BackupCalibrations(out);
    block = out.TakeBuffer();
    const std::vector<uint8_t> after = expected();
    same = block == before || block == after;
  }
  EXPECT_TRUE(same) << testing::PrintToString(block);

  // Restoring over the same names (in another case) changes nothing.
  MaterialCal changed = MakeCal("alloy");
  changed.InsertAnalyte(3, MakeAnalyte("Cu", "Steel 40kV", 8.05));
  ASSERT_TRUE(assay::RemoveCal("Alloy"));
  ASSERT_TRUE(assay::WriteCal(changed));
  // Steel is taken out altogether, so the restore has something to add beside the name it must
  // leave alone.
  assay::RemoveCal("Steel");
  platform::Archive in(block, "backup");
  assay::BackupCalibrations(in);
  // Each byte has to be consumed even though Alloy is not stored, because Steel's record lies
  // behind it in the block.
  EXPECT_EQ(in.Remaining(), 0u);
  MaterialCal back;
  ASSERT_TRUE(assay::ReadCal("Alloy", back));
  EXPECT_EQ(back.GetNAnalytes(), 4u);
  ASSERT_TRUE(assay::ReadCal("Steel", back));
  EXPECT_EQ(back.GetNAnalytes(), 3u);
  EXPECT_TRUE(messages_.empty());

  // Another version, or a count the block cannot hold, refuses the block.
  for (const auto& bad : {Bytes().I32(2).I32(0).bytes, Bytes().I32(1).I32(1000).bytes}) {
    platform::Archive archive(bad, "backup");
    EXPECT_THROW(assay::BackupCalibrations(archive), platform::ArchiveError);
  }
}

}  // namespace
