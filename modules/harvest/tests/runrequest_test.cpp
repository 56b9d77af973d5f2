// Template runs asked for by other programs: the request's 17 texts, the
// decision whether the run starts, and where a client's file names may
// lead.
#include <fstream>

#include "harvest/runrequest.h"
#include "harvest_test_support.h"
#include "platform/folders.h"
#include "run_test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Arguments(const std::string& kind, const std::string& item, const std::string& sample,
                                   bool deleteFirst = false) {
  return {kind, item, "1", "0", sample, deleteFirst ? "1" : "0", "0", "-1", "-1", "1", "0", "0", "0", "", "", "1", "0"};
}

// A second module whose error-result hook records what it was given.
struct ErrorModule {
  static inline std::vector<std::string> errors;
  static inline std::vector<std::string> items;
  static inline std::vector<std::string> resultNames;
  static velrix::ModuleStruct Record() {
    velrix::ModuleStruct record = CalibrationModule::Record();
    record.hooks.WriteErrorResult = [](const char* error, SamplePosStruct* position) {
      errors.push_back(error);
      items.push_back(position->item);
      resultNames.push_back(position->resultName);
    };
    return record;
  }
};

class RunRequestTest : public HarvestTest {
protected:
  void SetUp() override {
    HarvestTest::SetUp();
    home_ = folder_ / "home";
    fs::create_directories(home_ / "Documents");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home_ / "Documents").c_str(), 1);
    modules_.Append(HarvestRecord());
    modules_.Append(ErrorModule::Record());
    ErrorModule::errors.clear();
    ErrorModule::items.clear();
    ErrorModule::resultNames.clear();
    spectrometer_.mcaName = "MCA::INSTR";
    UseTemplateForm(false);
    AcqSettings t;
    t.name = "Steel";
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }

  // Runs the request; the start is recorded and answers startResult.
  bool Run(const std::vector<std::string>& arguments, bool busy = false) {
    RunTemplateRequest request;
    std::string parseError;
    EXPECT_TRUE(RunTemplateRequest::Parse(arguments, request, &parseError)) << parseError;
    error_.clear();
    title_.clear();
    return RunTemplate(request, modules_, spectrometer_, busy,
                       [this](SpectrometerStruct&, std::vector<SamplePosStruct>& positions, bool standards,
                              bool sourceOff, bool keepGas, std::string& error, bool automated,
                              const std::string& text) {
                         started_ = positions;
                         startFlags_ = {standards, sourceOff, keepGas, automated};
                         startText_ = text;
                         if (!startResult_) error = "cannot start";
                         return startResult_;
                       },
                       error_, title_);
  }

  fs::path home_;
  velrix::ModuleList modules_;
  SpectrometerStruct spectrometer_;
  std::vector<SamplePosStruct> started_;
  std::vector<bool> startFlags_;
  std::string startText_, error_, title_;
  bool startResult_ = true;
};

TEST(RunTemplateRequestTest, ReadsTheSeventeenTextsAndRefusesWhatDoesNotRead) {
  RunTemplateRequest r;
  std::string error;
  ASSERT_TRUE(RunTemplateRequest::Parse({"Calibration", "Cal A", "2.5", "1", "s1", "1", "1", "6.4", "-1", "1", "1",
                                         "1", "1", "", "", "0", "1"},
                                        r, &error))
      << error;
  EXPECT_EQ(r.kind, "Calibration");
  EXPECT_DOUBLE_EQ(r.timeFactor, 2.5);
  EXPECT_TRUE(r.absoluteTime && r.deleteResultFirst && r.energyCalRun && r.sourceOffAtEnd && r.keepGasOn);
  EXPECT_TRUE(r.updateDrift && r.standards && r.closeWhenComplete);
  EXPECT_FALSE(r.exitWhenComplete);
  SamplePosStruct p = r.MakePosition();
  EXPECT_EQ(p.samplePos, 1);
  EXPECT_EQ(p.resultName, "s1");
  // The client names its result and reads the results INI written for it.
  EXPECT_TRUE(p.writeResults);
  EXPECT_FALSE(SamplePosStruct{}.writeResults);
  EXPECT_DOUBLE_EQ(p.calEnergy1, 6.4);
  EXPECT_DOUBLE_EQ(p.calEnergy2, -1.0);

  const struct {
    size_t index;
    const char* text;
  } bad[] = {{2, "0"}, {2, "-1"}, {2, "nan"}, {2, "x"}, {3, "yes"}, {7, "inf"}, {16, "2"}};
  for (const auto& b : bad) {
    std::vector<std::string> a = {"k", "i", "1", "0", "", "0", "0", "0", "0", "0", "0", "0", "0", "", "", "0", "0"};
    a[b.index] = b.text;
    EXPECT_FALSE(RunTemplateRequest::Parse(a, r, &error)) << b.index << " " << b.text;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(RunTemplateRequest::Parse({"k", "i"}, r, &error));
  // Names the records cannot hold, or with a line break, are refused.
  const struct {
    size_t index;
    std::string text;
  } names[] = {{0, std::string(10 * 1024 * 1024, 'k')}, {1, "Steel\nx"}, {4, std::string(256, 's')}, {4, "a\rb"}};
  for (const auto& n : names) {
    std::vector<std::string> a = {"k", "i", "1", "0", "", "0", "0", "0", "0", "0", "0", "0", "0", "", "", "0", "0"};
    a[n.index] = n.text;
    EXPECT_FALSE(RunTemplateRequest::Parse(a, r, &error)) << n.index << " " << n.text.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(RunRequestTest, DecisionTable) {
  // Busy.
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Steel", ""), true));
  EXPECT_EQ(error_, "Interrface is running");
  EXPECT_EQ(title_, "Interface Error");
  // Unknown kind.
  EXPECT_FALSE(Run(Arguments("Nothing", "Steel", "")));
  EXPECT_EQ(error_, "Requested template type not found");
  EXPECT_EQ(title_, "Sample Acquisition Settings");
  // Unknown item: the owning module's error hook hears of it.
  EXPECT_FALSE(Run(Arguments(CalibrationModule::kKind, "Cal B", "")));
  EXPECT_EQ(error_, "Requested template not found");
  EXPECT_EQ(ErrorModule::errors, std::vector<std::string>{"Requested template not found"});
  EXPECT_EQ(ErrorModule::items, std::vector<std::string>{"Cal B"});
  EXPECT_TRUE(started_.empty());
  // Listed: the run starts with the request's flags, automated.
  EXPECT_TRUE(Run(Arguments(kAcqTemplateKind, "Steel", "result")));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].item, "Steel");
  EXPECT_EQ(started_[0].resultName, "result");
  EXPECT_EQ(startFlags_, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(startText_, "Using Acquisition Template named Steel to create result from RunTemplate");
  // A result of the own kind that could not be saved in the user's
  // folders: refused before anything runs.
  started_.clear();
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Steel", "/tmp/elsewhere")));
  EXPECT_NE(error_.find("outside your home folder"), std::string::npos) << error_;
  EXPECT_TRUE(started_.empty());
  // A result whose folder is missing, of the own kind or another module's:
  // no run could write it, so none starts.
  const struct {
    std::string kind;
    const char* item;
  } missing[] = {{kAcqTemplateKind, "Steel"}, {CalibrationModule::kKind, "Cal A"}};
  for (const auto& m : missing) {
    EXPECT_FALSE(Run(Arguments(m.kind, m.item, "no such folder/result"))) << m.kind;
    EXPECT_NE(error_.find("does not exist"), std::string::npos) << error_;
    EXPECT_TRUE(started_.empty()) << m.kind;
  }
  // No MCA.
  spectrometer_.mcaName.clear();
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Steel", "")));
  EXPECT_EQ(error_, LoadHarvestString(kIdsMcaNotAssigned));
}

TEST_F(RunRequestTest, TheOldResultIsDeletedOnlyOnceTheRunStarts) {
  const fs::path ini = home_ / "Documents" / "sample.ini";
  std::ofstream(ini) << "old";
  startResult_ = false;
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Steel", "sample.eds", true)));
  EXPECT_EQ(error_, "cannot start");
  EXPECT_TRUE(fs::exists(ini)) << "a failed start keeps the previous result";
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Missing", "sample.eds", true)));
  EXPECT_TRUE(fs::exists(ini));
  startResult_ = true;
  EXPECT_TRUE(Run(Arguments(kAcqTemplateKind, "Steel", "sample.eds", true)));
  EXPECT_FALSE(fs::exists(ini));
  // No such file: the run goes on.
  EXPECT_TRUE(Run(Arguments(kAcqTemplateKind, "Steel", "sample.eds", true)));
  // A file outside the user's folders is never deleted.
  EXPECT_FALSE(Run(Arguments(kAcqTemplateKind, "Steel", "/etc/passwd", true)));
  EXPECT_FALSE(error_.empty());
}

// Another module saves the result (with its own extension) and its results
// file under the position's name, or writes its error result there: the
// name reaches it in the user's folders, as the own kind's files lie, and
// where the old results file is deleted. A name outside them starts nothing.
TEST_F(RunRequestTest, AnotherModulesResultNameLiesInTheUsersFolders) {
  const fs::path docs = home_ / "Documents";
  EXPECT_TRUE(Run(Arguments(CalibrationModule::kKind, "Cal A", "Bolt 7")));
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].resultName, (docs / "Bolt 7").string());
  EXPECT_EQ(started_[0].sampleName, "Bolt 7");
  EXPECT_FALSE(Run(Arguments(CalibrationModule::kKind, "Cal B", "sub/Bolt 8.qnt")));
  EXPECT_EQ(ErrorModule::resultNames, std::vector<std::string>{(docs / "sub" / "Bolt 8.qnt").string()});
  started_.clear();
  EXPECT_FALSE(Run(Arguments(CalibrationModule::kKind, "Cal A", "../../outside")));
  EXPECT_NE(error_.find("outside your home folder"), std::string::npos) << error_;
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(ErrorModule::errors.size(), 1u) << "no error result is written outside the user's folders";
}

TEST_F(RunRequestTest, ClientPathsStayInTheUsersFolders) {
  const fs::path docs = home_ / "Documents";
  // Links inside the folders that lead out of them.
  fs::create_directories(folder_ / "outside");
  fs::create_directory_symlink(folder_ / "outside", docs / "linked");
  fs::create_symlink(folder_ / "outside" / "r.ini", docs / "r.ini");
  const std::string longest(kMaxClientTextLength - 4, 'n');
  const std::string tooLong = longest + "12345";  // named: the table keeps its pointer
  const struct {
    const char* name;
    const char* ext;
    fs::path expected;  // empty: refused
  } cases[] = {{"sample", ".eds", docs / "sample.eds"},
               {"sub/sample.txt", ".eds", docs / "sub" / "sample.eds"},
               {"sample.eds", ".ini", docs / "sample.ini"},
               {"../Documents/x", ".eds", home_ / "Documents" / "x.eds"},
               {"../../outside", ".eds", {}},
               {"/home/u/.bashrc", ".eds", {}},
               {"sample.v2", nullptr, docs / "sample.v2"},
               {"linked/result", ".eds", {}},
               {"r", ".ini", {}},
               {"two\nlines", ".eds", {}},
               {"tab\there", ".eds", {}},
               {longest.c_str(), nullptr, docs / longest},
               {tooLong.c_str(), nullptr, {}},
               {"", ".eds", {}}};
  for (const auto& c : cases) {
    std::string error;
    fs::path p = ResolveClientPath(c.name, c.ext, &error);
    EXPECT_EQ(p, c.expected) << c.name;
    EXPECT_EQ(error.empty(), !c.expected.empty()) << c.name;
  }
  EXPECT_EQ(ResolveClientPath((home_ / "data" / "a").string(), ".eds"), home_ / "data" / "a.eds");
}

}  // namespace
