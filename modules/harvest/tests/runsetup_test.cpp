// The rules of the run position dialogs: the kinds the loaded modules
// offer, the drift check boxes a choice allows, and the checks a position
// passes before it is kept.
#include <gtest/gtest.h>

#include "harvest/module.h"
#include "harvest/runsetup.h"
#include "velrix/modules.h"

namespace {

// A calibration module with three items: two with standards, one without,
// and one its template hook refuses.
velrix::ModuleStruct CalibrationRecord() {
  velrix::ModuleStruct record;
  record.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
    *kind = "Calibration";
    *names = {"Brass", "Steel", "Bare", "Refused"};
    return true;
  };
  // Brass and Steel fill the standards and answer true, Bare answers true with the vector
  // untouched, and Refused answers false. The kind list has to tell the last two apart: an item
  // without standards stays in it, a refused item does not.
  record.hooks.ListTemplatesAndStandards = [](const char* item, std::vector<std::string>*,
                                              std::vector<std::string>* standards) {
    const std::string name = item;
    if (name == "Brass") *standards = {"CuZn 1", "CuZn 2"};
    if (name == "Steel") *standards = {"SS 304"};
    return name != "Refused";
  };
  return record;
}

// The second hook is the harvest code's own ListTemplatesAndStandards instead of a lambda, so the
// item Quick is accepted by the real function. It brings no standards, which makes this kind the
// one that ends up empty under the standards filter.
velrix::ModuleStruct OwnKindRecord() {
  velrix::ModuleStruct record;
  record.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
    *kind = "Acquisition Template";
    *names = {"Quick"};
    return true;
  };
  record.hooks.ListTemplatesAndStandards = ListTemplatesAndStandards;
  return record;
}

class RunSetupTest : public testing::Test {
protected:
  // The module without a ListKind hook adds no entry and the others keep their Append order, so
  // kind 0 is Acquisition Template and kind 1 is Calibration. The cases below use these numbers as
  // indexes, and within kind 1 item 0 is Brass, 1 is Steel and 2 is Bare. Changing the order here
  // shifts all of them.
  void SetUp() override {
    modules_.Append(velrix::ModuleStruct());  // a module without a kind
    modules_.Append(OwnKindRecord());
    modules_.Append(CalibrationRecord());
    kinds_ = BuildKindList(modules_);
  }
  velrix::ModuleList modules_;
  std::vector<TemplateKindStruct> kinds_;
};

TEST_F(RunSetupTest, KindListFollowsTheModulesAndTheFilters) {
  // The size checks stop the test on failure, because the lines after them index into the list and
  // would read past its end.
  ASSERT_EQ(kinds_.size(), 2u);
  EXPECT_EQ(kinds_[0].name, "Acquisition Template");
  ASSERT_EQ(kinds_[1].items.size(), 3u) << "the refused item is left out";
  EXPECT_EQ(kinds_[1].items[0].name, "Brass");
  EXPECT_EQ(kinds_[1].items[0].standards, (std::vector<std::string>{"CuZn 1", "CuZn 2"}));
  EXPECT_TRUE(kinds_[1].items[2].standards.empty());

  // The name narrows the list to one kind, and true drops the items without standards. Calibration
  // shrinks from three items to two because Bare falls out, which moves nothing else: Steel keeps
  // index 1.
  const auto standards = BuildKindList(modules_, "Calibration", true);
  ASSERT_EQ(standards.size(), 1u);
  ASSERT_EQ(standards[0].items.size(), 2u);
  EXPECT_EQ(standards[0].items[1].name, "Steel");
  // A kind without standards is still offered, with no items.
  const auto own = BuildKindList(modules_, "Acquisition Template", true);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].items.empty());
  EXPECT_TRUE(BuildKindList(modules_, "Nothing").empty());
}

// For a kind other than the own one, the name decides: a standard of the chosen item allows
// updating the drift, any other name allows utilizing it. CuZn 2 under Brass gives update, but
// under Steel, which lists only SS 304, it gives utilize. An index of -1 means nothing is chosen
// and must not be used to look up an entry.
TEST_F(RunSetupTest, DriftBoxesFollowKindAndName) {
  struct Case {
    int kind, item;
    const char* name;
    bool utilize, update;
  } cases[] = {
      {0, 0, "anything", false, false},  // the own kind: neither
      {0, 0, "", false, false},
      {1, 0, "CuZn 2", false, true},     // a standard of the item
      {1, 0, "Unknown alloy", true, false},
      {1, 1, "CuZn 2", true, false},     // a standard of another item
      {1, -1, "CuZn 1", true, false},    // no item chosen
      {-1, -1, "CuZn 1", true, false},
  };
  for (const Case& c : cases) {
    const DriftEnabling e = GetDriftEnabling(kinds_, c.kind, c.item, c.name);
    EXPECT_EQ(e.utilize, c.utilize) << c.kind << " " << c.item << " " << c.name;
    EXPECT_EQ(e.update, c.update) << c.kind << " " << c.item << " " << c.name;
  }
}

// The changer dialog of the next run starts from the last run's positions
// that the calibrations still offer.
TEST_F(RunSetupTest, TheLastRunsPositionsThatAreStillListedAreOfferedAgain) {
  auto position = [](const char* kind, const char* item, const char* name, int at) {
    SamplePosStruct p;
    p.kind = kind;
    p.item = item;
    p.sampleName = name;
    p.samplePos = at;
    return p;
  };
  // Positions 1 and 5 match in kind, item and standard. The others each break one link: 2 names an
  // unknown item, 3 an unlisted standard of a known item, and 4 an unknown kind.
  const std::vector<SamplePosStruct> last{position("Calibration", "Brass", "CuZn 2", 1),
                                          position("Calibration", "Gone", "CuZn 1", 2),
                                          position("Calibration", "Steel", "No longer listed", 3),
                                          position("Missing", "Brass", "CuZn 1", 4),
                                          position("Calibration", "Steel", "SS 304", 5)};
  // With standards asked for, the sample name must be listed under its item, so 3 is dropped.
  // Without them kind and item are enough and 3 stays. The comparison is of whole vectors, so the
  // order of the last run has to be kept too.
  const struct {
    bool standards;
    std::vector<int> kept;  // sample positions
  } cases[] = {{true, {1, 5}}, {false, {1, 3, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standards);
    std::vector<int> kept;
    for (const SamplePosStruct& p : StillListedPositions(last, kinds_, c.standards)) kept.push_back(p.samplePos);
    EXPECT_EQ(kept, c.kept);
  }
}

// The last argument is true for standards mode, where the suffix is left off even for a listed
// standard. In samples mode it appears when the name is a standard of the position's item. A kind
// that is not in the list is shown by its stored name.
TEST_F(RunSetupTest, TypeColumnMarksDriftSamplesInSamplesModeOnly) {
  SamplePosStruct p;
  p.kind = "Calibration";
  p.item = "Brass";
  p.sampleName = "CuZn 1";
  EXPECT_EQ(PositionTypeText(kinds_, p, false), "Calibration (Drift)");
  EXPECT_EQ(PositionTypeText(kinds_, p, true), "Calibration");
  p.sampleName = "Unknown";
  EXPECT_EQ(PositionTypeText(kinds_, p, false), "Calibration");
  p.kind = "Missing";
  p.sampleName = "CuZn 1";
  EXPECT_EQ(PositionTypeText(kinds_, p, false), "Missing");
}

TEST_F(RunSetupTest, SamplePageRefusesWhatWouldReachTheInstrumentsWrong) {
  // The names A and B are already taken. The page's name is checked against them except for the
  // name it was opened with, so a page opened on A may keep A but may not take B.
  std::vector<SamplePosStruct> positions(2);
  positions[0].sampleName = "A";
  positions[1].sampleName = "B";
  // The fields are texts as typed, and a refusal of 0 means the page was stored. Text that is no
  // number, such as abc or nan, shares the refusal of a negative factor. Spaces around a position
  // are accepted, while trailing letters as in 2x are not.
  struct Case {
    const char* pos;
    const char* name;
    const char* opened;
    const char* factor;
    int refusal;
    PositionField focus;
  } cases[] = {
      {"1", "", "A", "1", kIdsSampleNameMissing, PositionField::sampleName},
      {"1", "B", "A", "1", kIdsSampleNameUsed, PositionField::sampleName},
      {"1", "A", "A", "1", 0, PositionField::none},  // keeping its own name
      {"1", "C", "A", "0", kIdsTimeFactorZero, PositionField::timeFactor},
      {"1", "C", "A", "-2", kIdsTimeFactorNegative, PositionField::timeFactor},
      {"1", "C", "A", "abc", kIdsTimeFactorNegative, PositionField::timeFactor},
      {"1", "C", "A", "nan", kIdsTimeFactorNegative, PositionField::timeFactor},
      {"0", "C", "A", "1", kIdsSamplePosInvalid, PositionField::samplePosition},
      {"-3", "C", "A", "1", kIdsSamplePosInvalid, PositionField::samplePosition},
      {"2x", "C", "A", "1", kIdsSamplePosInvalid, PositionField::samplePosition},
      {" 7 ", "C", "A", "2.5", 0, PositionField::none},
  };
  for (const Case& c : cases) {
    SamplePageValues v;
    v.samplePosition = c.pos;
    v.kind = 1;
    v.item = 0;
    v.sampleName = c.name;
    v.timeFactor = c.factor;
    SamplePosStruct stored;
    // No case types 99, so a refused page that wrote its position anyway would show. The focus
    // likewise starts at a value other than none, which an accepted page has to reset.
    stored.samplePos = 99;
    PositionField focus = PositionField::timeFactor;
    EXPECT_EQ(StoreSamplePage(v, kinds_, positions, c.opened, stored, &focus), c.refusal) << c.pos << c.name << c.factor;
    EXPECT_EQ(focus, c.focus) << c.pos << c.name << c.factor;
    if (c.refusal) {
      EXPECT_EQ(stored.samplePos, 99) << "a refused page stores nothing";
    }
  }
}

TEST_F(RunSetupTest, SamplePageStoresDisabledDriftBoxesCleared) {
  SamplePageValues v;
  v.samplePosition = "3";
  v.sampleName = "Routine";
  v.timeFactor = "30";
  v.absolute = true;
  // Both boxes are ticked in each case, so what is stored shows which box the kind and name allow,
  // not what the user left ticked. For CuZn 1 under Brass only the update flag survives.
  v.utilizeDrift = v.updateDrift = true;
  struct Case {
    int kind, item;
    const char* name;
    bool utilize, update;
  } cases[] = {{0, 0, "Routine", false, false}, {1, 0, "CuZn 1", false, true}, {1, 0, "Routine", true, false}};
  for (const Case& c : cases) {
    v.kind = c.kind;
    v.item = c.item;
    v.sampleName = c.name;
    SamplePosStruct p;
    // With no other positions there is no name to clash with, and a caller that does not need the
    // focus may pass null for it.
    ASSERT_EQ(StoreSamplePage(v, kinds_, {}, "", p, nullptr), 0);
    EXPECT_EQ(p.samplePos, 3);
    EXPECT_EQ(p.kind, kinds_[static_cast<size_t>(c.kind)].name);
    EXPECT_EQ(p.item, kinds_[static_cast<size_t>(c.kind)].items[0].name);
    EXPECT_EQ(p.sampleName, c.name);
    EXPECT_DOUBLE_EQ(p.timeFactor, 30.0);
    EXPECT_TRUE(p.absoluteTime);
    EXPECT_EQ(p.utilizeDrift, c.utilize) << c.name;
    EXPECT_EQ(p.updateDrift, c.update) << c.name;
  }
}

// The numbers after the position text are the indexes of kind, item and standard. Index 0 fails
// for Bare because its list is empty, and -1 fails as no selection. Index 1 under Brass is CuZn 2,
// the name stored at the end.
TEST_F(RunSetupTest, StandardPageNeedsAStandardAndAPosition) {
  SamplePosStruct p;
  PositionField focus;
  EXPECT_EQ(StoreStandardPage("1", 1, 2, 0, kinds_, p, &focus), kIdsStandardNameMissing) << "Bare has none";
  EXPECT_EQ(focus, PositionField::sampleName);
  EXPECT_EQ(StoreStandardPage("1", 1, 0, -1, kinds_, p, &focus), kIdsStandardNameMissing);
  EXPECT_EQ(StoreStandardPage("0", 1, 0, 1, kinds_, p, &focus), kIdsSamplePosInvalid);
  EXPECT_EQ(focus, PositionField::samplePosition);
  ASSERT_EQ(StoreStandardPage("4", 1, 0, 1, kinds_, p, &focus), 0);
  EXPECT_EQ(p.samplePos, 4);
  EXPECT_EQ(p.kind, "Calibration");
  EXPECT_EQ(p.item, "Brass");
  EXPECT_EQ(p.sampleName, "CuZn 2");
}

// Leaving the field never reports an error: text that is no position of 1 or more falls back to
// the current number. With 2 current, 5 becomes 5, while 0 and -1 give 2 again.
TEST(RunSetup, SamplePositionFieldKeepsItsNumberOnBadText) {
  struct Case {
    const char* text;
    int current, result;
  } cases[] = {{"5", 2, 5}, {"2", 2, 2}, {"0", 2, 2}, {"-1", 2, 2}, {"", 3, 3}, {"x", 3, 3}};
  for (const Case& c : cases) EXPECT_EQ(SamplePositionOnFocusLoss(c.text, c.current), c.result) << c.text;
}

}  // namespace
