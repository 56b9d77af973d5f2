// The run's event plan: which devices and properties every event carries
// for the roles present, the template loading before each event, and the
// preparation of a run from its positions through the owning modules.
#include "harvest/acqkeys.h"
#include "harvest_test_support.h"
#include "run_test_support.h"

namespace {

// A template whose settings tell it apart: voltage 20 + p kV, current
// 0.1 (p + 1) mA, sample position p + 3, time 5 (p + 1) s.
AcqSettings NumberedTemplate(int p) {
  AcqSettings t;
  t.name = "T" + std::to_string(p);
  t.spectrum.source.voltage = 20.0 + p;
  t.spectrum.source.current = 0.1 * (p + 1);
  t.spectrum.test.temperature = 30.0 + p;
  t.spectrum.test.pressure = 500.0 + p;
  t.spectrum.test.samplePosition = p + 3;
  t.mcaSettings.time = 5.0 * (p + 1);
  t.mcaSettings.bins = 2048;
  t.mcaSettings.energy = 40.0;
  // Even p counts real time and odd p live time, which is what tells the MCA events of two
  // templates apart in the plan texts.
  t.mcaSettings.timeType = p % 2 ? InstrumentCal::liveTime : InstrumentCal::realTime;
  return t;
}

// An event in short: "read" for read-back, then each device by role with
// its properties.
std::string Describe(const RunAcqStruct& run, const EventStruct& event) {
  // The role is found by comparing the device key with the run's role indices, so an unexpected
  // device shows as "?" and an unlisted property under its full name. Comparing such texts checks
  // the devices, their order and the order of their properties at once; a lone changer being read
  // gives "read C[pos]".
  std::string text = event.readBack ? "read" : "set";
  for (const IODeviceStruct& d : event.devices) {
    text += d.key == run.mcaIndex         ? " M["
            : d.key == run.sourceIndex    ? " S["
            : d.key == run.enclosureIndex ? " E["
            : d.key == run.changerIndex   ? " C["
                                          : " ?[";
    static const std::map<std::string, std::string> shortNames = {
        {kPropVoltage, "kV"},        {kPropCurrent, "mA"},      {kPropGeneratorOn, "gen"},
        {kPropShutterOpen, "shut"},  {kPropTemperature, "T"},   {kPropPressure, "P"},
        {kPropGasOn, "gas"},         {kPropSamplePosition, "pos"}, {kPropTime, "time"},
        {kPropBins, "bins"},         {kPropEnergy, "keV"},      {kPropLiveTimeType, "live"},
        {kPropRunTimeType, "run"}};
    for (size_t i = 0; i < d.properties.size(); ++i) {
      auto it = shortNames.find(d.properties[i].name);
      text += (i ? "," : "") + (it == shortNames.end() ? d.properties[i].name : it->second);
    }
    text += "]";
  }
  return text;
}

class RunPlanTest : public HarvestTest {};

TEST_F(RunPlanTest, PlansFollowTheRolesTemplatesAndShutDown) {
  // A plan has one status event, then configure, status and measure for each template, which puts
  // template p at events 3p + 1 to 3p + 3. Configure events leave the gas out; it is read in
  // status events and switched off in the final one.
  const std::string status = "read S[kV,mA,gen,shut] E[T,P,gas] C[pos]";
  const std::string configure = "set S[kV,mA,gen,shut] E[T,P] C[pos]";
  // The final step exists only if it has something to do: a source present with sourceOff set, or
  // an enclosure present with keepGas clear. Two templates with both make 1 + 3 x 2 + 1 = 8
  // events.
  struct Case {
    const char* name;
    Roles roles;
    int templates;
    bool sourceOff;
    bool keepGas;
    std::vector<std::string> plan;
  } cases[] = {
      {"every role, one template, gas kept", {true, true, true}, 1, false, true,
       {status, configure, status, "set M[time,bins,keV,run]"}},
      {"every role, two templates, source off and gas off", {true, true, true}, 2, true, false,
       {status, configure, status, "set M[time,bins,keV,run]", configure, status, "set M[time,bins,keV,live]",
        "set S[gen,shut] E[gas]"}},
      {"MCA alone: no final step whatever is asked", {}, 1, true, false, {"read", "set", "read", "set M[time,bins,keV,run]"}},
      {"source only, switched off", {true, false, false}, 1, true, true,
       {"read S[kV,mA,gen,shut]", "set S[kV,mA,gen,shut]", "read S[kV,mA,gen,shut]", "set M[time,bins,keV,run]",
        "set S[gen,shut]"}},
      {"enclosure only, gas off", {false, true, false}, 1, true, false,
       {"read E[T,P,gas]", "set E[T,P]", "read E[T,P,gas]", "set M[time,bins,keV,run]", "set E[gas]"}},
      {"changer only", {false, false, true}, 1, false, false,
       {"read C[pos]", "set C[pos]", "read C[pos]", "set M[time,bins,keV,run]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrometerStruct spectrometer;
    AssignRoles(spectrometer, c.roles);
    std::vector<AcqSettings> templates;
    for (int p = 0; p < c.templates; ++p) templates.push_back(NumberedTemplate(p));
    RunAcqStruct run;
    ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, c.sourceOff, c.keepGas)) << run.planError;
    std::vector<std::string> plan;
    for (const EventStruct& e : run.steps) plan.push_back(Describe(run, e));
    EXPECT_EQ(plan, c.plan);
    ASSERT_EQ(run.eventIndices.size(), run.steps.size());
    // The bools count as 0 or 1 on top of the MCA, which is in each of these runs and comes first
    // in the device list.
    EXPECT_EQ(run.devices.size(), 1u + c.roles.source + c.roles.enclosure + c.roles.changer);
    EXPECT_EQ(run.devices[0].capability, kMCACapability);
    EXPECT_EQ(run.devices[0].exponent, 14);
    // Every status event is a copy of event 0, index record included.
    for (size_t p = 0; p < templates.size(); ++p) EXPECT_EQ(run.eventIndices[3 * p + 2], run.eventIndices[0]);
  }
}

TEST_F(RunPlanTest, EventsCarryEachTemplatesValues) {
  SpectrometerStruct spectrometer;
  AssignRoles(spectrometer, {true, true, true});
  std::vector<AcqSettings> templates = {NumberedTemplate(0), NumberedTemplate(1)};
  RunAcqStruct run;
  ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, true, false));
  // Event 0 reads back from the default states and the first template's position.
  const EventIndexStruct& s = run.eventIndices[0];
  const EventStruct& status = run.steps[0];
  // The index record gives the place of a device in the event and of a property in that device, so
  // lookups do not depend on which roles are present.
  EXPECT_EQ(status.devices[s.source].properties[s.voltage].value.dbl, 0.0);
  EXPECT_EQ(status.devices[s.enclosure].properties[s.temperature].value.dbl, 25.0);
  EXPECT_EQ(status.devices[s.enclosure].properties[s.pressure].value.dbl, 101000.0);
  EXPECT_EQ(status.devices[s.changer].properties[s.samplePosition].value.i, 3);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const EventStruct& configure = run.steps[3 * p + 1];
    const EventIndexStruct& ci = run.eventIndices[3 * p + 1];
    EXPECT_DOUBLE_EQ(configure.devices[ci.source].properties[ci.voltage].value.dbl, 20.0 + p);
    EXPECT_DOUBLE_EQ(configure.devices[ci.source].properties[ci.current].value.dbl, 0.1 * (p + 1));
    EXPECT_TRUE(configure.devices[ci.source].properties[ci.generatorOn].value.b);
    EXPECT_TRUE(configure.devices[ci.source].properties[ci.shutterOpen].value.b);
    EXPECT_DOUBLE_EQ(configure.devices[ci.enclosure].properties[ci.temperature].value.dbl, 30.0 + p);
    EXPECT_DOUBLE_EQ(configure.devices[ci.enclosure].properties[ci.pressure].value.dbl, 500.0 + p);
    EXPECT_EQ(configure.devices[ci.changer].properties[ci.samplePosition].value.i, p + 3);
    for (const IODeviceStruct& d : configure.devices) {
      EXPECT_EQ(d.rate, 1000.0);
      EXPECT_EQ(d.points, 1u);
    }
    // The measure event has no index entries of its own, its record equals a default one, so its
    // properties are addressed by position: time, bins, energy, time type.
    const IODeviceStruct& mca = run.steps[3 * p + 3].devices.at(0);
    EXPECT_EQ(mca.key, run.mcaIndex);
    EXPECT_EQ(mca.rate, 10.0);
    EXPECT_EQ(mca.points, 1u);
    EXPECT_DOUBLE_EQ(mca.properties[0].value.dbl, 5.0 * (p + 1));
    EXPECT_EQ(mca.properties[1].value.i, 2048);
    EXPECT_DOUBLE_EQ(mca.properties[2].value.dbl, 40.0);
    // True for both templates, though one counts real and the other live time: the kind is told by
    // the property's name, not by its value.
    EXPECT_TRUE(mca.properties[3].value.b);
    EXPECT_EQ(run.eventIndices[3 * p + 3], EventIndexStruct());
  }
  // Switching off touches just the generator, the shutter and the gas. Voltage is not part of the
  // event, which its index of -1 says.
  const EventStruct& last = run.steps.back();
  const EventIndexStruct& li = run.eventIndices.back();
  EXPECT_FALSE(last.devices[li.source].properties[li.generatorOn].value.b);
  EXPECT_FALSE(last.devices[li.source].properties[li.shutterOpen].value.b);
  EXPECT_FALSE(last.devices[li.enclosure].properties[li.gasOn].value.b);
  EXPECT_EQ(li.voltage, -1);
}

TEST_F(RunPlanTest, APlanNeedsTemplatesAndAnAssignedMCA) {
  SpectrometerStruct spectrometer;
  AssignRoles(spectrometer, {true, true, true});
  // One object is built several times here: the failed attempts must not keep the last call from
  // succeeding.
  RunAcqStruct run;
  std::vector<AcqSettings> none;
  EXPECT_FALSE(run.BuildRunEvents(RoleDrivers(), spectrometer, none, false, false));
  std::vector<AcqSettings> one = {NumberedTemplate(0)};
  // The MCA is indispensable: an instrument without a driver record fails the plan and is named in
  // planError, and an empty name fails too. For the source, the same lack further down just leaves
  // the role out.
  spectrometer.mcaName = "ELSEWHERE::INSTR";
  EXPECT_FALSE(run.BuildRunEvents(RoleDrivers(), spectrometer, one, false, false));
  EXPECT_NE(run.planError.find("ELSEWHERE::INSTR"), std::string::npos) << run.planError;
  spectrometer.mcaName.clear();
  EXPECT_FALSE(run.BuildRunEvents(RoleDrivers(), spectrometer, one, false, false));
  // A role whose instrument has no driver record is left out of the run.
  AssignRoles(spectrometer, {true, true, true});
  spectrometer.sourceName = "GONE::INSTR";
  ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, one, true, true));
  EXPECT_EQ(run.sourceIndex, -1);
  EXPECT_EQ(run.steps.size(), 4u) << "no source to switch off, gas kept: no final step";
}

// The role devices of a plan, attached as the engine attaches the loaded
// ones: each its own class, so that a block reaches only its role.
struct AttachedDevices {
  SettingsDevice mca{1}, source{2}, enclosure{3}, changer{4};
  // Has to follow BuildRunEvents, which sets the role indices. An absent role has index -1 and
  // gets no device, so its value stays at 0.
  void Attach(RunAcqStruct& run) {
    run.SetDev(run.mcaIndex, &mca);
    if (run.sourceIndex >= 0) run.SetDev(run.sourceIndex, &source);
    if (run.enclosureIndex >= 0) run.SetDev(run.enclosureIndex, &enclosure);
    if (run.changerIndex >= 0) run.SetDev(run.changerIndex, &changer);
  }
  std::vector<double> Values() const { return {mca.value, source.value, enclosure.value, changer.value}; }
};

// Template p's blocks set every role's value to 100 (p + 1) + role.
std::vector<AcqSettings> TemplatesWithBlocks(int n) {
  std::vector<AcqSettings> templates;
  for (int p = 0; p < n; ++p) {
    AcqSettings t = NumberedTemplate(p);
    // These devices exist only to be stored: StoreDevs puts their state into the template's
    // blocks, which is what a run later loads. For p = 1 the values are 200, 201, 202 and 203.
    SettingsDevice mca(1, 100.0 * (p + 1) + 0), source(2, 100.0 * (p + 1) + 1), enclosure(3, 100.0 * (p + 1) + 2),
        changer(4, 100.0 * (p + 1) + 3);
    t.StoreDevs(&mca, &source, &enclosure, &changer);
    templates.push_back(t);
  }
  return templates;
}

TEST_F(RunPlanTest, EachEventLoadsItsTemplatesBlocks) {
  // Values carry over from step to step, since the devices are attached once per case. Event 0
  // already loads the first template's source, enclosure and changer, while the MCA's block waits
  // for the measure event. Event 4 takes the other three to 201, 202 and 203, and the MCA keeps
  // 100 until event 6.
  struct Step {
    unsigned event;
    std::vector<double> values;  // MCA, source, enclosure, changer after InitEvent
  };
  struct Case {
    const char* name;
    Roles roles;
    bool templateRun;
    std::vector<Step> steps;
  } cases[] = {
      {"every role",
       {true, true, true},
       true,
       {{0, {0, 101, 102, 103}},
        {1, {0, 101, 102, 103}},
        {2, {0, 101, 102, 103}},
        {3, {100, 101, 102, 103}},
        {4, {100, 201, 202, 203}},
        {5, {100, 201, 202, 203}},
        {6, {200, 201, 202, 203}},
        {7, {200, 201, 202, 203}}}},
      {"MCA alone", {}, true, {{0, {0, 0, 0, 0}}, {1, {0, 0, 0, 0}}, {3, {100, 0, 0, 0}}, {6, {200, 0, 0, 0}}}},
      {"instrument run", {true, true, true}, false, {{0, {0, 0, 0, 0}}, {1, {0, 0, 0, 0}}, {3, {0, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrometerStruct spectrometer;
    AssignRoles(spectrometer, c.roles);
    std::vector<AcqSettings> templates = TemplatesWithBlocks(2);
    RunAcqStruct run;
    ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, true, false));
    // With templateRun off, InitEvent leaves the devices alone and their values stay at 0.
    run.templateRun = c.templateRun;
    AttachedDevices devices;
    devices.Attach(run);
    for (const Step& s : c.steps) {
      bool proceed = true;
      EXPECT_TRUE(run.InitEvent(s.event, proceed));
      EXPECT_TRUE(proceed);
      EXPECT_EQ(devices.Values(), s.values) << "after event " << s.event;
    }
  }
}

TEST_F(RunPlanTest, ADamagedBlockEndsTheRunWithAnError) {
  SpectrometerStruct spectrometer;
  AssignRoles(spectrometer, {true, false, false});
  std::vector<AcqSettings> templates = TemplatesWithBlocks(1);
  templates[0].sourceBlock.resize(24);  // the header claims more than the block holds
  RunAcqStruct run;
  ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, false, true));
  AttachedDevices devices;
  devices.Attach(run);
  bool proceed = true;
  // Event 1 is a configure event and loads the source block, so the damage shows here. InitEvent
  // still returns true; the failure is carried by the cleared proceed and by errorText, which
  // names the template and the role.
  EXPECT_TRUE(run.InitEvent(1, proceed));
  EXPECT_FALSE(proceed);
  EXPECT_NE(run.errorText.find("\"T0\""), std::string::npos) << run.errorText;
  EXPECT_NE(run.errorText.find("X-ray source"), std::string::npos) << run.errorText;
}

class PrepareRunTest : public HarvestTest {
protected:
  void SetUp() override {
    HarvestTest::SetUp();
    // The list holds the library's own kind and the calibration kind, so that one preparation can
    // go through two modules. It is handed over by pointer and may still grow: the changer test
    // appends a third module after SetUp.
    modules.Append(HarvestRecord());
    modules.Append(CalibrationModule::Record());
    control.SetModules(&modules);
    AssignRoles(spectrometer, {true, true, false});
  }

  // Temperature 41 and place 7 differ from the stored template's 19 and 2, so the number in a
  // prepared template tells which side it came from.
  SamplePosStruct Position(const std::string& kind, const std::string& item, double factor, bool absolute) {
    SamplePosStruct p;
    p.kind = kind;
    p.item = item;
    p.timeFactor = factor;
    p.absoluteTime = absolute;
    p.spectrum.test.temperature = 41.0;
    p.spectrum.test.samplePosition = 7;
    return p;
  }

  // A stored template of the module's own kind: 12 s at 35 kV, with a test
  // part of its own.
  void StoreOwnTemplate(bool registry) {
    // The form is chosen before writing, as it decides how WriteINITemplate stores the template
    // and how a later preparation reads it.
    UseTemplateForm(registry);
    AcqSettings t;
    t.name = "Own";
    t.mcaSettings.time = 12.0;
    t.spectrum.source.voltage = 35.0;
    t.spectrum.test.temperature = 19.0;
    t.spectrum.test.samplePosition = 2;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }

  // Declared before control, which is given a pointer to it, so that the list is destroyed after
  // its user.
  velrix::ModuleList modules;
  AcqControlStruct control;
  SpectrometerStruct spectrometer;
};

TEST_F(PrepareRunTest, PositionsBecomeRunTemplatesInOrder) {
  StoreOwnTemplate(true);
  // The factor has two meanings. Relative, 2.0 doubles the calibration's 10 s to 20 s; absolute,
  // it is the time itself, so "Own" measures for 2 s and its stored 12 s do not count.
  std::vector<SamplePosStruct> positions = {Position(CalibrationModule::kKind, "Cal A", 2.0, false),
                                            Position(kAcqTemplateKind, "Own", 2.0, true)};
  // Three templates make 1 + 3 x 3 = 10 events, and switching the source off adds the eleventh.
  // Gas is kept in both passes, so the enclosure contributes no final step.
  for (bool finalStep : {false, true}) {
    SCOPED_TRACE(finalStep);
    // PrepareRun writes the templates it found into the positions. They are emptied so that the
    // second pass cannot succeed on the first one's entries.
    for (auto& p : positions) p.templates.clear();
    std::string error;
    ASSERT_TRUE(control.PrepareRun(RoleDrivers(), spectrometer, positions, true, finalStep, true, false, &error))
        << error;
    ASSERT_EQ(control.runTemplates.size(), 3u);
    EXPECT_EQ(control.acquisition.steps.size(), finalStep ? 11u : 10u);
    EXPECT_TRUE(control.standards);
    EXPECT_EQ(positions[0].templates,
              (std::vector<AcqTemplatePosStruct>{{"Cal A 1", 0}, {"Cal A 2", 0}}));
    EXPECT_EQ(positions[1].templates, (std::vector<AcqTemplatePosStruct>{{"Own", 0}}));
    // Multiplied by the factor, or the factor itself in seconds.
    EXPECT_DOUBLE_EQ(control.runTemplates[0].mcaSettings.time, 20.0);
    EXPECT_DOUBLE_EQ(control.runTemplates[1].mcaSettings.time, 20.0);
    EXPECT_DOUBLE_EQ(control.runTemplates[2].mcaSettings.time, 2.0);
    EXPECT_EQ(control.runTemplates[2].name, "Own");
    EXPECT_DOUBLE_EQ(control.runTemplates[2].spectrum.source.voltage, 35.0);
  }
}

TEST_F(PrepareRunTest, TheStoresFormDecidesWhoseTestPartIsUsed) {
  // A template file brings its whole spectrum; the registry form only the
  // source, detector and optics, so that the position's test part stays.
  // The sample-changer place is the position's in both.
  struct Case {
    bool registry;
    double temperature;
  } cases[] = {{true, 41.0}, {false, 19.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    StoreOwnTemplate(c.registry);
    // A relative factor of 1.0 leaves the stored 12 s as they are, and the position's place 7 wins
    // over the stored 2 in both forms.
    std::vector<SamplePosStruct> positions = {Position(kAcqTemplateKind, "Own", 1.0, false)};
    ASSERT_TRUE(control.PrepareRun(RoleDrivers(), spectrometer, positions, false, false, true, true));
    EXPECT_DOUBLE_EQ(control.runTemplates[0].spectrum.test.temperature, c.temperature);
    EXPECT_EQ(control.runTemplates[0].spectrum.test.samplePosition, 7);
    EXPECT_DOUBLE_EQ(control.runTemplates[0].mcaSettings.time, 12.0);
    EXPECT_TRUE(control.automated);
  }
}

// The positions of one run, each at its own place in the sample changer,
// move the changer there before their templates, also when the owning
// module hands over a whole stored template (spectrum and its place
// included, as a calibration's template is). A position without a place
// (0) measures where the stored template says.
TEST_F(PrepareRunTest, EachPositionMovesTheChangerToItsOwnPlace) {
  constexpr const char* kWholeKind = "Stored Calibration";
  // ListTemplatesAndStandards is kept from the calibration module, so "Cal B" still expands to
  // "Cal B 1" and "Cal B 2".
  velrix::ModuleStruct whole = CalibrationModule::Record();
  whole.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
    // A position finds its module by the kind the module reports, so this text must equal
    // kWholeKind.
    if (kind) *kind = "Stored Calibration";
    if (names) *names = {"Cal B"};
    return true;
  };
  whole.hooks.GetTemplateSettings = [](const char*, const char* templ, AcqSettings* settings) {
    // Filling a new object and assigning it whole wipes whatever the settings held before, the
    // position's place included. PrepareRun therefore has to set the place after this call, or
    // places 5 and 2 would both become 9.
    AcqSettings stored;
    stored.name = templ;
    stored.mcaSettings.time = 10.0;
    stored.spectrum.test.samplePosition = 9;
    *settings = stored;
    return true;
  };
  modules.Append(std::move(whole));
  // Unlike in SetUp the changer is assigned, since without it the configure events have no changer
  // device to check.
  AssignRoles(spectrometer, {true, false, true});
  const struct {
    const char* kind;
    int place;
    int measuredAt;
  } cases[] = {{CalibrationModule::kKind, 3, 3}, {kWholeKind, 5, 5}, {kWholeKind, 2, 2}, {kWholeKind, 0, 9}};
  std::vector<SamplePosStruct> positions;
  for (const auto& c : cases) {
    SamplePosStruct p = Position(c.kind, c.kind == kWholeKind ? "Cal B" : "Cal A", 1.0, false);
    p.samplePos = c.place;
    p.spectrum.test.samplePosition = c.place;
    positions.push_back(p);
  }
  std::string error;
  ASSERT_TRUE(control.PrepareRun(RoleDrivers(), spectrometer, positions, true, false, true, false, &error)) << error;
  // Two templates per position, each moving the changer in its configure
  // event.
  const RunAcqStruct& run = control.acquisition;
  ASSERT_EQ(control.runTemplates.size(), 2 * std::size(cases));
  for (size_t t = 0; t < control.runTemplates.size(); ++t) {
    SCOPED_TRACE(t);
    // Dividing by 2 leads from a template back to its position: templates 4 and 5 belong to the
    // third row, place 2, and are configured in events 13 and 16.
    const int expected = cases[t / 2].measuredAt;
    EXPECT_EQ(control.runTemplates[t].spectrum.test.samplePosition, expected);
    const EventIndexStruct& index = run.eventIndices[3 * t + 1];
    ASSERT_GE(index.changer, 0);
    EXPECT_EQ(run.steps[3 * t + 1].devices[index.changer].properties[index.samplePosition].value.i, expected);
  }
}

TEST_F(PrepareRunTest, RefusedPreparations) {
  StoreOwnTemplate(true);
  struct Case {
    const char* name;
    std::vector<SamplePosStruct> positions;
    // Positions are expanded in order and a failure does not undo earlier ones: in the last row
    // the first position keeps its two templates although the second one ends the preparation.
    size_t templatesOfFirst;  // entries the first position keeps
  } cases[] = {
      {"no positions", {}, 0},
      {"a kind no module has", {Position("Unknown Kind", "x", 1, false)}, 0},
      {"the module refuses the item", {Position(CalibrationModule::kKind, "refused", 1, false)}, 0},
      {"a template that is not stored",
       {Position(CalibrationModule::kKind, "Cal A", 1, false), Position(kAcqTemplateKind, "Missing", 1, false)}, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(control.PrepareRun(RoleDrivers(), spectrometer, c.positions, false, false, true, false, &error));
    EXPECT_FALSE(error.empty());
    if (!c.positions.empty()) {
      EXPECT_EQ(c.positions[0].templates.size(), c.templatesOfFirst);
    }
  }
  // Without the loaded modules nothing can be prepared.
  AcqControlStruct alone;
  // The template "Own" is stored and its kind is known to control, so the missing module list is
  // the reason for this refusal.
  std::vector<SamplePosStruct> positions = {Position(kAcqTemplateKind, "Own", 1, false)};
  EXPECT_FALSE(alone.PrepareRun(RoleDrivers(), spectrometer, positions, false, false, true, false));
}

}  // namespace
