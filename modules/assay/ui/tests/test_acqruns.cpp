// The quantification module's runs on the simulated spectrometer, in the
// running program with the acquisition and quantification modules loaded
// from the program folder: a stored FP calibration's standards acquired
// through "Run Standards...", each spectrum stored in its standard; then an
// unknown acquired for that calibration, handed to the quantification
// module, analysed into a result document and its composition computed.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../../tests/command_runner.h"
#include "../../tests/e2e_support.h"
#include "../../../harvest/ui/tests/acqwindows_fixture.h"
#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "assay/commands.h"
#include "assay/module.h"
#include "assayui/caldocs.h"
#include "assayui/caltree.h"
#include "assayui/qnttree.h"
#include "kolmmfc/modutil.h"
#ifdef VELRIX_TEST_LAYERS
#include "layers/layerstore.h"
#include "layers/module.h"
#include "layers/qntlayercal.h"
#include "layers/qntlayersample.h"
#endif

namespace {

using namespace acqwintest;

constexpr const char* kCalName = "Simulated Brass";
constexpr const char* kTemplate = "Brass 30kV";
constexpr double kRunSeconds = 20.0;

// The elements the simulated spectrometer's sample shows, with their
// K alpha and K beta lines (keV).
struct AnalyteLine {
  const char* element;
  double alpha, beta;
};
constexpr AnalyteLine kAnalytes[] = {{"Fe", 6.404, 7.058}, {"Cu", 8.048, 8.905}, {"Zn", 8.639, 9.572}};

struct Standard {
  const char* name;
  std::vector<double> C;  // wt%, Fe, Cu, Zn
};
const Standard kStandards[] = {{"Brass A", {3.0, 60.0, 37.0}}, {"Brass B", {5.0, 57.0, 38.0}}};

class AssayRunsTest : public AcquisitionWindowsTest {
protected:
  void SetUp() override {
    HostApp::moduleFiles = ModuleFiles();
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    std::string why;
    db_ = synth::LoadProgramDatabase(why);
    if (!db_) GTEST_SKIP() << why;
    AcquisitionWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    velrix::SetCurrentUserName("tester");
    StoreTubeDefaults();
    AssignTheDriver(false);
    ChooseTheSpectrometer();
  }
  // The program loads the quantification module too, which brings its
  // windows.
  virtual std::vector<std::string> ModuleFiles() const { return {"harvest.dll", "assay.dll"}; }

  void TearDown() override {
    HostApp::moduleFiles = {"harvest.dll"};
    if (!db_) return;
    for (wxDocument* doc : wxDocManager::GetDocumentManager()->GetDocumentsVector())
      if (auto* qnt = dynamic_cast<assayui::QntDoc*>(doc))
        if (assayui::QntTreeView* tree = qnt->GetTreeView())
          PumpUntil([&] { return !tree->IsAnalysing(); }, 60);
    AcquisitionWindowsTest::TearDown();
  }

  // An FP calibration of the simulated sample's iron, copper and zinc,
  // measured with one template the spectrometer runs (30 kV, 0.5 mA, its
  // 4096 channels over 20 keV), taking each analyte's intensity from the
  // spectrum's area under its peak; the standards given, without spectra.
  static void MakeCalibration(const std::vector<Standard>& standards, assay::MaterialCal& cal) {
    e2e::Family family{{"Fe", "Cu", "Zn"}, kTemplate, 30.0, "Rh"};
    std::string why;
    velrix::SourceStruct source = e2e::TubeSource(family, why);
    ASSERT_TRUE(source.IsDefined()) << why;
    cal.name = kCalName;
    std::vector<assay::TemplateLineStruct> marked;
    for (const AnalyteLine& a : kAnalytes) {
      material::BaseAnalyteCal analyte;
      analyte.name = analyte.element = a.element;
      analyte.stoichiometry = std::string(a.element) + "1";
      analyte.instrumentName = kTemplate;
      analyte.peakEnergy = a.alpha;
      analyte.peakWidth = 0.2;
      cal.InsertAnalyte(cal.GetNAnalytes(), analyte);
      marked.emplace_back(a.alpha, a.element, "a");
      marked.emplace_back(a.beta, a.element, "b");
    }
    cal.SetReduction(material::FundamentalParameters);
    cal.UpdateTemplatePks(kTemplate, marked);
    cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumArea;
    AcqSettings& settings = cal.GetTemplate(0).settings;
    settings.name = kTemplate;
    settings.mcaSettings.time = kRunSeconds;
    settings.mcaSettings.bins = 4096;
    settings.mcaSettings.energy = 20.0;
    settings.spectrum.source = source;
    settings.spectrum.source.voltage = 30.0;
    settings.spectrum.source.current = 0.5;
    settings.spectrum.optics.sampleIncident = 30.0;
    settings.spectrum.optics.sampleTakeoff = 30.0;
    for (const Standard& s : standards) {
      assay::StandardCal& standard = cal.GetCalStandard(static_cast<unsigned>(cal.AddStandard()));
      standard.name = s.name;
      for (unsigned i = 0; i < s.C.size(); ++i) standard.SetC(i, s.C[i], 0.0);
    }
  }
  void StoreCalibration(const std::vector<Standard>& standards) {
    assay::MaterialCal cal;
    MakeCalibration(standards, cal);
    ASSERT_FALSE(HasFatalFailure());
    std::string why;
    ASSERT_TRUE(assay::WriteCal(cal, &why)) << why;
  }

  // A module's "Run Standards..." command: its kind, its enabling and the
  // item the standards belong to.
  struct StandardsCommand {
    const char* kind;
    unsigned id;
    bool (*commandUI)(velrix::CmdUI*, wxDocument*);
    const char* item;
  };
  static constexpr StandardsCommand kCalibrationStandards{assay::kCalibrationKind, assay::kIdRunStandards,
                                                          assay::ModuleCommandUI, kCalName};

  // "Run Standards..." in the module's menu with the standard chosen in
  // the Standard Configuration sheet; the run's end. The counts the
  // spectrometer read out.
  std::vector<uint32_t> RunStandard(const std::string& name,
                                    const StandardsCommand& command = kCalibrationStandards) {
    WhenShown<velrixeds::SpectrumSheet>([name, command](velrixeds::SpectrumSheet& sheet) {
      auto* page = FindPage<StandardRunSettingsDlg>(sheet);
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page->Kinds()->GetStringSelection(), command.kind);
      const int item = page->Items()->FindString(command.item);
      ASSERT_GE(item, 0);
      page->Items()->SetSelection(item);
      page->ItemChosen();
      const int standard = page->Standards()->FindString(wxString::FromUTF8(name));
      ASSERT_GE(standard, 0) << name;
      page->Standards()->SetSelection(standard);
      Press(sheet, wxID_OK);
    });
    RecordingCmdUI ui(command.id);
    command.commandUI(&ui, nullptr);
    EXPECT_EQ(ui.enabled, 1) << "Run Standards... is offered";
    Menu(static_cast<int>(command.id));
    AwaitRunEnd();
    return sim_.LastBlock();
  }

  // The window of another module's run closes once the run has ended; its
  // spectrum went to that module (the user does not save it).
  void AwaitRunEnd() {
    ASSERT_NE(RunView(), nullptr) << (context_->messages.empty() ? "" : context_->messages.back());
    ASSERT_TRUE(PumpUntil([&] { return !GetAcqControl().acquisition.IsRunning() && RunView() == nullptr; }, 120));
    ASSERT_FALSE(context_->messages.empty());
    EXPECT_NE(context_->messages.back().find("Operation complete!"), std::string::npos) << context_->messages.back();
  }

  assay::MaterialCal StoredCal() {
    assay::MaterialCal cal;
    std::string why;
    EXPECT_TRUE(assay::ReadCal(kCalName, cal, &why)) << why;
    return cal;
  }

  static assayui::QntDoc* FindResult() {
    for (wxDocument* doc : wxDocManager::GetDocumentManager()->GetDocumentsVector())
      if (auto* qnt = dynamic_cast<assayui::QntDoc*>(doc)) return qnt;
    return nullptr;
  }

  // The calibration of one standard measured on the simulator, its
  // intensities taken from its spectrum by the user, as the calibrations
  // window's command does.
  void CalibrateOnTheSimulator(const Standard& standard) {
    StoreCalibration({standard});
    ASSERT_FALSE(HasFatalFailure());
    RunStandard(standard.name);
    ASSERT_FALSE(HasFatalFailure());
    assay::MaterialCal cal = StoredCal();
    assay::StandardCal& stored = cal.GetCalStandard(0);
    ASSERT_EQ(stored.GetNSpectra(), 1u);
    e2e::Target target(cal, stored);
    assay::DirectIntensityCommand direct(-1, target, kTemplate, true, false);
    ASSERT_EQ(assaytest::RunToEnd(direct), 0);
    ASSERT_TRUE(direct.Assigned());
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) ASSERT_GT(stored.GetI(i), 0.0) << i;
    std::string why;
    ASSERT_TRUE(assay::WriteCal(cal, &why)) << why;
  }

  // The result document of the run's unknown once its analyses have run:
  // its spectrum the spectrometer's last read-out, its composition that of
  // the standard measured on the same simulated sample, within its
  // counting statistics.
  assayui::QntDoc* CheckResult(const char* sampleName, const Standard& standard) {
    assayui::QntDoc* result = FindResult();
    EXPECT_NE(result, nullptr);
    if (result == nullptr) return nullptr;
    assayui::QntTreeView* tree = result->GetTreeView();
    EXPECT_NE(tree, nullptr);
    if (tree == nullptr) return nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !tree->IsAnalysing(); }, 120));
    assay::QntSampleStruct* sample = result->samples.Find(sampleName);
    EXPECT_NE(sample, nullptr);
    if (sample == nullptr) return result;
    EXPECT_EQ(sample->cal.name, kCalName);
    EXPECT_EQ(sample->data.GetNSpectra(), 1u);
    if (sample->data.GetNSpectra() != 1u) return result;
    EXPECT_EQ(sample->data.GetSpecStruct(0).spectrum.counts, sim_.LastBlock());
    EXPECT_EQ(sample->status, "Success");
    for (unsigned i = 0; i < standard.C.size(); ++i) {
      EXPECT_GT(sample->data.GetI(i), 0.0) << kAnalytes[i].element;
      EXPECT_NEAR(sample->data.GetC(i), standard.C[i],
                  std::max(0.05 * standard.C[i], 3.0 * sample->data.GetCError(i)))
          << kAnalytes[i].element;
    }
    return result;
  }

  const atomdata::ElementDBase* db_ = nullptr;
};

TEST_F(AssayRunsTest, RunStandardsStoresEachStandardsAcquiredSpectrumInItsCalibration) {
  StoreCalibration({std::begin(kStandards), std::end(kStandards)});
  ASSERT_FALSE(HasFatalFailure());
  for (const Standard& s : kStandards) {
    SCOPED_TRACE(s.name);
    const std::vector<uint32_t> counts = RunStandard(s.name);
    ASSERT_FALSE(HasFatalFailure());
    const assay::MaterialCal cal = StoredCal();
    const int k = cal.GetStandardNum(s.name);
    ASSERT_GE(k, 0);
    const assay::StandardCal& standard = cal.GetCalStandard(static_cast<unsigned>(k));
    ASSERT_EQ(standard.GetNSpectra(), 1u);
    EXPECT_EQ(standard.GetSpecStruct(0).name, kTemplate);
    const velrixeds::Spectrum& stored = standard.GetSpecStruct(0).spectrum;
    EXPECT_EQ(stored.counts, counts) << "the counts as the spectrometer read them out";
    EXPECT_DOUBLE_EQ(stored.countTime, sim_.LastRealMs() / 1000.0);
    EXPECT_NEAR(stored.countTime, kRunSeconds, 1.0);
  }
  // Each standard kept its own run's spectrum.
  const assay::MaterialCal cal = StoredCal();
  EXPECT_NE(cal.GetCalStandard(0).GetSpecStruct(0).spectrum.counts,
            cal.GetCalStandard(1).GetSpecStruct(0).spectrum.counts);
}

TEST_F(AssayRunsTest, AnUnknownsRunResultIsAnalysedIntoAResultWithItsComposition) {
  const Standard& standard = kStandards[0];
  CalibrateOnTheSimulator(standard);
  ASSERT_FALSE(HasFatalFailure());
  // "Acquire Results..." of an unknown for the calibration: the same
  // simulated sample as the standard. The module makes a result document of
  // it and queues its intensities and its composition; nothing is saved
  // for the user.
  FillSamplePage("Unknown 1", 1, 0, "1", false);
  Menu(kIdAcquireResults);
  AwaitRunEnd();
  ASSERT_FALSE(HasFatalFailure());
  assayui::QntDoc* result = CheckResult("Unknown 1", standard);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsModified()) << "the user saves the new result";
}

// A template run of another program names its result: the result document
// is saved under that name in the user's documents folder, where the run's
// other files go, and the results file written beside it.
TEST_F(AssayRunsTest, AClientsTemplateRunSavesTheResultAndItsResultsFileInTheUsersDocuments) {
  const Standard& standard = kStandards[0];
  CalibrateOnTheSimulator(standard);
  ASSERT_FALSE(HasFatalFailure());
  // Kind, item, time factor, absolute time, sample (and result) name, delete
  // the result first, energy calibration run and its energies, source off,
  // keep gas, update drift, standards, two unused, exit and close when done.
  ASSERT_TRUE(RunTemplateHook({"Calibration", kCalName, "1", "0", "Bolt 7", "0", "0", "0", "0", "0", "0", "0",
                               "0", "0", "0", "0", "0"}));
  AwaitRunEnd();
  ASSERT_FALSE(HasFatalFailure());
  assayui::QntDoc* result = CheckResult("Bolt 7", standard);
  ASSERT_NE(result, nullptr);
  PumpUntil([] { return false; }, 0.5);
  const fs::path documents = folder_ / "Documents";
  EXPECT_TRUE(fs::exists(documents / "Bolt 7.qnt"));
  EXPECT_EQ(result->GetFilename().utf8_string(), (documents / "Bolt 7.qnt").string());
  EXPECT_FALSE(result->IsModified());
  std::ifstream ini(documents / "Bolt 7.ini");
  ASSERT_TRUE(ini.good()) << "the results file";
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("[Quantitative Results]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Analyte Name=Cu"), std::string::npos) << text.str();
}

// A document of each type the program opens, damaged, opened by another
// program: the client hears why, and nothing waits on a person.
class ClientDocumentsTest : public AssayRunsTest {
protected:
  std::vector<std::string> ModuleFiles() const override {
#ifdef VELRIX_TEST_LAYERS
    return {"harvest.dll", "assay.dll", "layers.dll"};
#else
    return {"harvest.dll", "assay.dll"};
#endif
  }
};

TEST_F(ClientDocumentsTest, ADamagedDocumentOfEveryTypeAnswersTheClientWithNoBox) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  PrivateBus privateBus;
  ASSERT_FALSE(privateBus.address.empty()) << "dbus-daemon did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address.c_str(), 1);
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::setenv("HOME", folder_.c_str(), 1);
  SetRemoteControlAllowed(true);
  std::string why;
  ASSERT_TRUE(StartAutomationService(&why)) << why;
  BusClient client(privateBus.address);
  ASSERT_TRUE(client.Connected());
  // What the program would put on the screen: its boxes, its framework's
  // messages and the modules' own.
  std::vector<std::string> shown;
  struct CountBoxes : wxModalDialogHook {
    std::vector<std::string>& shown;
    explicit CountBoxes(std::vector<std::string>& s) : shown(s) {}
    int Enter(wxDialog* dialog) override {
      shown.push_back(dialog->GetTitle().utf8_string());
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
  } boxes(shown);
  boxes.Register();
  const MessageHandler previousHandler =
      SetMessageHandler([&](MessageKind, const std::string& text, const std::string&) { shown.push_back(text); });
  assayui::CalTreeView::SetMessageAsker([&](const wxString& text, const wxString&, long) {
    shown.push_back(text.utf8_string());
    return wxOK;
  });
  std::vector<std::string> extensions;
  for (wxObject* t : wxDocManager::GetDocumentManager()->GetTemplates()) {
    const std::string ext = static_cast<wxDocTemplate*>(t)->GetDefaultExtension().utf8_string();
    if (!ext.empty() && std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
      extensions.push_back(ext);
  }
  for (const char* expected : {"eds", "cal", "qnt"})
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), expected), extensions.end()) << expected;
  for (const std::string& ext : extensions) {
    SCOPED_TRACE(ext);
    const fs::path damaged = folder_ / "Documents" / ("damaged." + ext);
    std::ofstream(damaged) << "not a document\n" << std::string(64, '\x7f');
    EXPECT_EQ(client.CallInt("Open", g_variant_new("(s)", damaged.c_str())), 0);
    const std::string told = client.CallString("GetErrorStr");
    // The reader's own reason, not only that the file did not open.
    EXPECT_NE(told.find(damaged.filename().string()), std::string::npos) << told;
    EXPECT_NE(told, "The file \"" + damaged.string() + "\" could not be opened.");
    EXPECT_EQ(shown, std::vector<std::string>{});
    shown.clear();
  }
  assayui::CalTreeView::SetMessageAsker(nullptr);
  SetMessageHandler(previousHandler);
  boxes.Unregister();
  StopAutomationService();
  SetRemoteControlAllowed(false);
  ::setenv("HOME", oldHome.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

#ifdef VELRIX_TEST_LAYERS
// The multi-layer module's standards, where it is built: a layer
// calibration's standard and a multi-layer standard of a stored multi-layer
// calibration acquired through its "Run Standards", each spectrum stored in
// its standard.
class LayerRunsTest : public AssayRunsTest {
protected:
  std::vector<std::string> ModuleFiles() const override { return {"harvest.dll", "layers.dll"}; }
};

TEST_F(LayerRunsTest, RunStandardsStoresTheSpectraInTheMultiLayerCalibration) {
  constexpr const char* kLayerCalName = "Simulated Coating";
  assay::MaterialCal brass;
  MakeCalibration({kStandards[0]}, brass);
  ASSERT_FALSE(HasFatalFailure());
  layers::QntLayerCal cal;
  cal.name = kLayerCalName;
  layers::LayerCal layer;
  layer.name = "Coating";
  layer.SetCal(brass);
  cal.InsertLayer(0, layer);
  layers::LayerStandardCal film(cal);
  film.name = "Film 1";
  cal.standards.push_back(film);
  std::string why;
  ASSERT_TRUE(layers::WriteQntLayerCal(cal, &why)) << why;

  const StandardsCommand command{layers::kMultiLayerItemKind, layers::kIdRunStandards, layers::ModuleCommandUI,
                                 kLayerCalName};
  const std::vector<uint32_t> layerCounts = RunStandard(kStandards[0].name, command);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint32_t> filmCounts = RunStandard("Film 1", command);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(layerCounts, filmCounts);

  layers::QntLayerCal stored;
  ASSERT_TRUE(layers::ReadQntLayerCal(kLayerCalName, stored, &why)) << why;
  ASSERT_EQ(stored.GetNLayers(), 1u);
  const assay::StandardCal& standard = stored.layers[0].cal.GetCalStandard(0);
  ASSERT_EQ(standard.GetNSpectra(), 1u);
  EXPECT_EQ(standard.GetSpecStruct(0).name, kTemplate);
  EXPECT_EQ(standard.GetSpecStruct(0).spectrum.counts, layerCounts);
  const int f = stored.GetStandardNum("Film 1");
  ASSERT_GE(f, 0);
  const layers::LayerStandardCal& filmStored = stored.standards[static_cast<size_t>(f)];
  const int spectrum = filmStored.GetSpectrumNum(kTemplate);
  ASSERT_GE(spectrum, 0);
  EXPECT_EQ(filmStored.spectra[static_cast<size_t>(spectrum)].spectrum.counts, filmCounts);
}
#endif

}  // namespace
