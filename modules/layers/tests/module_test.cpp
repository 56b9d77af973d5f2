// The module's entry and host callbacks: the record it fills, the commands'
// enabling without the window side, the acquisition-run callbacks,
// calibration file import and the backup hook.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "harvest/acqsettings.h"
#include "harvest/runrecords.h"
#include "layers/layerbackup.h"
#include "layers/layerstore.h"
#include "layers/module.h"
#include "material/clipboard.h"
#include "layertest_support.h"
#include "velrix/modules.h"
#include "velrix/users.h"

// The tests call the entry function directly, so it is declared here by hand. C linkage usually
// leaves the parameter types out of the symbol, so a declaration that drifts from the definition
// would still link and must be kept equal by hand.
extern "C" bool InitModule(void* moduleStruct);

namespace {

using layers::QntLayerCal;

// Stands in for a menu item and keeps what a handler did to it. It starts enabled, so a false
// value proves that the handler called Enable(false) and did not merely leave the item alone.
class RecordingUI : public velrix::CmdUI {
public:
  explicit RecordingUI(unsigned id) : id_(id) {}
  unsigned GetId() const override { return id_; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int state) override { checked = state; }
  void SetText(const std::string&) override {}
  bool enabled = true;
  int checked = -1;

private:
  unsigned id_;
};

// The parts are chosen so that lists can be told apart. Template "T" is held by both layers and
// "U" by Film alone; "S1" is a standard of the whole stack and "Pure Fe" belongs to Base's own
// calibration. "S1" is built after the layers go in, because it takes its shape from them.
QntLayerCal Plating() {
  QntLayerCal cal;
  cal.name = "Plating";
  cal.InsertLayer(0, layerstest::MakeLayer("Film", layerstest::MakeCal("FilmCal", {{"Ni", "T"}, {"Cu", "U"}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Base", layerstest::MakeCal("BaseCal", {{"Fe", "T"}})));
  layers::LayerStandardCal s(cal);
  s.name = "S1";
  cal.standards.push_back(s);
  assay::StandardCal own(1);
  own.name = "Pure Fe";
  cal.layers[1].cal.InsertStandard(0, own);
  return cal;
}

class ModuleTest : public assaytest::CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("layers_module_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = false;
    record.multiLayerCalFolder = folder_.string();
    // The operator record names the calibration folder, so it is written before the calibration is
    // stored.
    ASSERT_TRUE(record.WriteINI());
    ASSERT_TRUE(layers::WriteQntLayerCal(Plating()));
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    CalTest::TearDown();
  }
  std::filesystem::path folder_;
};

TEST_F(ModuleTest, LoadsFromTheProgramFolderByItsWindowsName) {
  velrix::ModuleList modules;
  modules.SetModuleFolder(std::filesystem::path(LAYERS_MODULE_PATH).parent_path());
  std::string error;
  // Only the folder comes from the built module's path. The file name asked for is the Windows
  // one, and the loader has to find the module from it.
  ASSERT_TRUE(modules.LoadModule("layers.dll", &error)) << error;
  EXPECT_EQ(modules.Records().back().ModuleId(), layers::kLayersModuleId);
  // Comparing addresses also shows that the loaded module and the test program resolve this
  // function to one definition; a private copy inside the module would fail here.
  EXPECT_EQ(modules.Records().back().hooks.BackupModule, &layers::BackupCalibrations);
}

TEST_F(ModuleTest, EntryFillsTheRecord) {
  velrix::ModuleStruct record;
  ASSERT_TRUE(InitModule(&record));
  EXPECT_EQ(record.ModuleId(), "A623859B-BC74-400f-9B7D-2E198E2D258B");
  ASSERT_NE(record.menus, nullptr);
  EXPECT_EQ(record.menus->menuId, layers::kIdrLayersMenu);
  EXPECT_EQ(record.menus->titleId, layers::kIdsViewTitle);
  EXPECT_NE(record.hooks.BackupModule, nullptr);
  EXPECT_NE(record.hooks.OnRunResult, nullptr);
  EXPECT_NE(record.resources, nullptr);
  // The module's two private clipboard formats are known by name.
  EXPECT_EQ(layers::RegisterLayersClipboardFormats(), layers::MultiLayerStandardFormat());
  EXPECT_EQ(material::GetClipboardFormatName(layers::MultiLayerStandardFormat()), "Velrix Multi-Layer Standard");
  EXPECT_EQ(material::GetClipboardFormatName(layers::QntLayerCal::GetFormatId()), "Velrix Multi-Layer Calibration");
  EXPECT_NE(layers::MultiLayerStandardFormat(), layers::QntLayerCal::GetFormatId());
  // A record that announces version 99 is refused, while the default version above is accepted.
  velrix::ModuleStruct other;
  other.version = 99;
  EXPECT_FALSE(InitModule(&other));
}

TEST_F(ModuleTest, WindowCommandsDisabledWithoutTheirWindows) {
  for (unsigned id : {layers::kIdViewCalibrations, layers::kIdCreateResult, layers::kIdRunStandards}) {
    RecordingUI ui(id);
    layers::ModuleCommandUI(&ui, nullptr);
    EXPECT_FALSE(ui.enabled) << id;
  }
  velrix::ModuleMenuStruct quantitative(0, 0, layers::kIdrQuantitativeMenu), other(0, 0, 7351);
  platform::MenuItemData popup;
  // The menu with the unrelated id goes first into the same popup, so the single entry counted
  // afterwards can only come from the quantitative menu.
  layers::AmendModuleMenu(&other, &popup);
  EXPECT_TRUE(popup.children.empty());
  layers::AmendModuleMenu(&quantitative, &popup);
  ASSERT_EQ(popup.children.size(), 1u);
  EXPECT_EQ(popup.children[0].id, layers::kIdCreateResult);
}

TEST_F(ModuleTest, RunCallbacks) {
  std::vector<std::string> names;
  std::string kind;
  EXPECT_TRUE(layers::ListCalibrations(&names, &kind));
  EXPECT_EQ(kind, "Multi-Layer Calibration");
  EXPECT_EQ(names, (std::vector<std::string>{"Plating"}));

  std::vector<std::string> templates, standards;
  // "T" is used by both layers but listed once. The standards of the stack and those of the single
  // layers come back in one list.
  EXPECT_TRUE(layers::ListTemplatesAndStandards("Plating", &templates, &standards));
  EXPECT_EQ(templates, (std::vector<std::string>{"T", "U"}));
  EXPECT_EQ(standards, (std::vector<std::string>{"Pure Fe", "S1"}));
  EXPECT_FALSE(layers::ListTemplatesAndStandards("Missing", &templates, &standards));

  AcqSettings settings;
  EXPECT_TRUE(layers::GetTemplateSettings("Plating", "U", &settings));
  EXPECT_EQ(settings.name, "U");
  // No analyte of the calibration uses "V", so there are no settings to give.
  EXPECT_FALSE(layers::GetTemplateSettings("Plating", "V", &settings));

  // A multi-layer standard's spectrum goes into the stored calibration.
  SamplePosStruct position;
  position.item = "Plating";
  position.sampleName = "S1";
  position.spectrum = layerstest::MakeSpectrum();
  EXPECT_EQ(layers::OnRunResult("T", true, nullptr, &position), nullptr);
  // The null returned above proves nothing by itself, as the unknowns below return it too. The
  // calibration is therefore read back from its store to see the spectrum.
  QntLayerCal back;
  ASSERT_TRUE(layers::ReadQntLayerCal("Plating", back));
  EXPECT_EQ(back.standards[0].GetSpectrumNum("T"), 0);
  // A layer calibration's standard of that name.
  position.sampleName = "Pure Fe";
  std::string error;
  EXPECT_TRUE(layers::StoreRunStandard("T", position, &error)) << error;
  position.sampleName = "Nobody";
  EXPECT_FALSE(layers::StoreRunStandard("T", position, &error));
  EXPECT_FALSE(error.empty());

  // An unknown without the result window: an error result, no document.
  position.sampleName = "Unknown 1";
  position.resultName = (folder_ / "unknown1.mlq").string();
  // Only a run that asked for its results file gets the error INI.
  EXPECT_EQ(layers::OnRunResult("T", false, nullptr, &position), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "unknown1.ini"));
  position.writeResults = true;
  // The error file takes the result's path with another extension: unknown1.mlq gives
  // unknown1.ini.
  EXPECT_EQ(layers::OnRunResult("T", false, nullptr, &position), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "unknown1.ini"));
}

TEST_F(ModuleTest, RunSamplesGoIntoTheirSampleOrANewOne) {
  SamplePosStruct position;
  position.item = "Plating";
  position.sampleName = "Coupon";
  position.utilizeDrift = false;
  position.spectrum = layerstest::MakeSpectrum();
  layers::QntLayersSamples samples;
  std::string error;
  // Stores "Plating" again under the same name, now with a marked line for each template, before
  // any run sample looks it up.
  QntLayerCal cal = Plating();
  cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(7.47, "Ni", "Ka")});
  cal.UpdateTemplatePks("U", {assay::TemplateLineStruct(8.04, "Cu", "Ka")});
  ASSERT_TRUE(layers::WriteQntLayerCal(cal));
  ASSERT_EQ(layers::AddRunSample(position, nullptr, samples, &error), 0) << error;
  // This reference is used only until the next AddRunSample, which may grow the list and leave it
  // dangling; later checks index the list again.
  const layers::QntLayersSample& added = samples.samples[0];
  EXPECT_EQ(added.name, "Coupon");
  EXPECT_FALSE(added.useDrift);
  EXPECT_EQ(added.data.GetSpectrumNum(cal.lineSets.front().name), 0) << "the first line set's template by default";
  // The second template's spectrum joins the same sample.
  EXPECT_EQ(layers::AddRunSample(position, "U", samples, &error), 0) << error;
  EXPECT_EQ(samples.samples[0].data.GetSpectrumNum("U"), 1);
  // Positions without a name get the free "New Sample" names.
  position.sampleName.clear();
  // An empty name never joins an earlier unnamed sample: two equal calls give the indexes 1 and 2.
  EXPECT_EQ(layers::AddRunSample(position, "T", samples, &error), 1);
  EXPECT_EQ(layers::AddRunSample(position, "T", samples, &error), 2);
  EXPECT_EQ(samples.samples[1].name, "New Sample");
  EXPECT_EQ(samples.samples[2].name, "New Sample1");
  position.item = "Missing";
  position.sampleName = "Other";
  EXPECT_EQ(layers::AddRunSample(position, "T", samples, &error), -1);
  EXPECT_FALSE(error.empty());
}

TEST_F(ModuleTest, ImportCalFile) {
  QntLayerCal other = Plating();
  // A name other than the stored "Plating", so that the first import does not meet an existing
  // calibration.
  other.name = "Imported";
  const std::filesystem::path path = folder_ / "import.bin";
  ASSERT_TRUE(layers::SaveQntLayerCalFile(path, other));
  // The kind must be the one ListCalibrations reports. This refusal comes first, so the success
  // after it shows that nothing was stored here.
  EXPECT_FALSE(layers::ImportCalFile("Calibration", path.c_str()));
  EXPECT_TRUE(layers::ImportCalFile("Multi-Layer Calibration", path.c_str()));
  EXPECT_FALSE(layers::ImportCalFile("Multi-Layer Calibration", path.c_str()));  // stored already
  // The lookup ignores case: the calibration was stored as "Imported".
  EXPECT_TRUE(layers::QntLayerCalNameUsed("imported"));
  EXPECT_FALSE(layers::UpdateResultFile("Calibration", path.c_str(), false));
}

}  // namespace
