// The instrument actions' one-step runs as they are built, before any
// thread runs them: which device, which properties, and the refusals.
#include <cmath>
#include <limits>

#include "harvest/interfacerun.h"
#include "harvest_test_support.h"
#include "run_test_support.h"

namespace {

// `run_` is reused from one case to the next within a test, so configuring has to replace the
// devices, steps and errors of the case before.
class InterfaceRunTest : public HarvestTest {
protected:
  std::vector<DeviceDriverInfoStruct> drivers_ = RoleDrivers();
  SpectrometerStruct spectrometer_;
  RunAcqStruct run_;
};

// Flattens the properties of the step's first device to name and text, in their order, so a whole
// list can be compared at once. A step without devices throws from at(0).
std::vector<std::pair<std::string, std::string>> Properties(const EventStruct& step) {
  std::vector<std::pair<std::string, std::string>> out;
  // The set-points are doubles, the switches flags.
  for (const DevProperty& p : step.devices.at(0).properties) {
    // A bracket in the name means a unit and so a number: "Voltage (kV)" at 30 becomes
    // "30.000000". Names without one, such as "Gas On", are read as flags. A new property must
    // follow this naming or the wrong member is read.
    const bool number = p.name.find('(') != std::string::npos;
    out.emplace_back(p.name, number ? std::to_string(p.value.dbl) : (p.value.b ? "true" : "false"));
  }
  return out;
}

TEST_F(InterfaceRunTest, EachModeBuildsOneStepOnItsInstrument) {
  // The first flag assigns the source and the second the enclosure; both are present here.
  AssignRoles(spectrometer_, {true, true, false});
  using P = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    int mode;
    bool gas;
    const char* capability;
    bool readBack;
    P properties;
  } cases[] = {
      {kSourceOn, true, kSourceCapability, false,
       {{"Voltage (kV)", "30.000000"}, {"Current (mA)", "1.000000"}, {"Generator On", "true"}}},
      {kSourceOff, true, kSourceCapability, false, {{"Generator On", "false"}}},
      {kSetGas, false, kEnclosureCapability, false, {{"Gas On", "false"}}},
      {kSetGas, true, kEnclosureCapability, false, {{"Gas On", "true"}}},
      {kReadSource, true, kSourceCapability, true,
       {{"Voltage (kV)", "0.000000"}, {"Current (mA)", "0.000000"}, {"Generator On", "false"},
        {"Shutter Open", "false"}}},
  };
  // Voltage and current are filled in for each mode, yet only kSourceOn may pass them on:
  // kReadSource lists them as 0, as places for the values read back.
  for (const Case& c : cases) {
    InterfaceRequest request;
    request.mode = c.mode;
    request.voltage = 30.0;
    request.current = 1.0;
    request.gasOn = c.gas;
    ASSERT_TRUE(ConfigureInterfaceRun(run_, drivers_, spectrometer_, request)) << c.mode << run_.errorText;
    EXPECT_FALSE(run_.templateRun);
    // Stops before the indexing below if the run has no device.
    ASSERT_EQ(run_.devices.size(), 1u);
    EXPECT_EQ(run_.devices[0].capability, c.capability);
    ASSERT_EQ(run_.steps.size(), 1u);
    EXPECT_EQ(run_.steps[0].readBack, c.readBack);
    ASSERT_EQ(run_.steps[0].devices.size(), 1u);
    EXPECT_EQ(Properties(run_.steps[0]), c.properties) << c.mode;
    ASSERT_EQ(run_.eventIndices.size(), 1u);
    // The std::string makes this compare the text rather than two pointers. The index is 0 because
    // the step holds a single device.
    EXPECT_EQ(c.capability == std::string(kSourceCapability) ? run_.eventIndices[0].source
                                                              : run_.eventIndices[0].enclosure,
              0);
  }
  InterfaceRequest enclosure;
  enclosure.mode = kReadEnclosure;
  ASSERT_TRUE(ConfigureInterfaceRun(run_, drivers_, spectrometer_, enclosure));
  EXPECT_EQ(run_.steps[0].devices[0].properties.size(), 3u) << "gas, temperature and pressure";
}

// Each row has one reason for refusal: rows with a missing instrument carry valid set-points, and
// rows with wild set-points have both instruments.
TEST_F(InterfaceRunTest, AMissingInstrumentOrWildSetPointsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Roles roles;
    int mode;
    double kV, mA;
    const char* error;  // prefix
  } cases[] = {
      {{false, true, false}, kSourceOn, 30, 1, "No source instrument assigned"},
      {{false, true, false}, kReadSource, 30, 1, "No source instrument assigned"},
      {{true, false, false}, kSetGas, 30, 1, "No enclosure instrument assigned"},
      {{true, false, false}, kReadEnclosure, 30, 1, "No enclosure instrument assigned"},
      {{true, true, false}, kSourceOn, nan, 1, "The source settings are out of range"},
      {{true, true, false}, kSourceOn, 30, -1, "The source settings are out of range"},
      {{true, true, false}, kSourceOn, 30, 1001, "The source settings are out of range"},
      {{true, true, false}, kSourceOn, 1e9, 1, "The source settings are out of range"},
      {{true, true, false}, 3, 30, 1, "Unknown instrument action"},
  };
  for (const Case& c : cases) {
    // Assigned anew for each row, because the roles left by the row before would otherwise decide
    // the result.
    AssignRoles(spectrometer_, c.roles);
    InterfaceRequest request;
    request.mode = c.mode;
    request.voltage = c.kV;
    request.current = c.mA;
    EXPECT_FALSE(ConfigureInterfaceRun(run_, drivers_, spectrometer_, request)) << c.mode;
    // rfind with position 0 finds the text only at the very start, so this is a prefix test and
    // the message may go on after it.
    EXPECT_EQ(run_.errorText.rfind(c.error, 0), 0u) << run_.errorText;
    EXPECT_EQ(run_.GetDevErrorTitleStr(), "Configuration Error");
  }
  // The limits themselves pass.
  EXPECT_TRUE(CheckSourceSetPoints(0.0, 0.0, nullptr));
  EXPECT_TRUE(CheckSourceSetPoints(kMaxSourceVoltage, kMaxSourceCurrent, nullptr));
}

// Reading without a stored key leaves the members as they are: the 3.0 set here and the default
// energy of 20.
TEST_F(InterfaceRunTest, SourceOnSettingsKeepWhatIsMissing) {
  SourceOnSettings settings;
  settings.current = 3.0;
  settings.ReadRegistry();  // no key yet
  EXPECT_DOUBLE_EQ(settings.current, 3.0);
  EXPECT_DOUBLE_EQ(settings.energy, 20.0);
  settings.energy = 50.0;
  settings.current = 0.5;
  ASSERT_TRUE(settings.WriteRegistry());
  // A fresh object starts from the defaults, so the 50 can only come from the registry.
  SourceOnSettings back;
  back.ReadRegistry();
  EXPECT_DOUBLE_EQ(back.energy, 50.0);
  EXPECT_DOUBLE_EQ(back.current, 0.5);
}

}  // namespace
