// The traditional NI-DAQ back end against its simulator library: the board
// wrapper, the capability table, the built-in driver's functions, and the
// channel device alone and through the acquisition engine.
#include "builtin_fixture.h"

#include "devices/visadev.h"
#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"

#include <gtest/gtest.h>

using namespace builtin_fixture;

namespace {

// Volts of a reading in counts at a gain code, as the simulator scales.
double SimVolts(double counts, int gain) { return counts * (5.0 / 2048) / NIDeviceCapabilityStruct::GetGain(gain); }

std::vector<DevProperty> DaqEvent(int points, double rate) {
  return {DevProperty("Number of Points", PropInt(points)), DevProperty("Sample Rate", PropDouble(rate))};
}

// Lists what an enumeration reports as "name=description". The callback is a plain function
// pointer and cannot capture, so the list travels through the user pointer. The enumeration's own
// result is dropped: one that fails early shows up as a short or empty list.
std::vector<std::string> Resources(bool (*enumerate)(bool (*)(const DeviceInfoStruct&, void*), void*)) {
  std::vector<std::string> out;
  enumerate(
      [](const DeviceInfoStruct& d, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(d.name + "=" + d.description);
        // Answering true asks for the next board.
        return true;
      },
      &out);
  return out;
}

// --- The board wrapper ----------------------------------------------------------

TEST_F(BuiltInTest, DaqBoardsEnumerateUpToTheFirstEmptyNumber) {
  // Board 1 is already there from the fixture, so the numbers in use are 1, 2 and 4.
  SimDaqSetBoard(2, 88);
  SimDaqSetBoard(4, 39);  // after the gap at 3: not reached
  EXPECT_EQ(Resources(EnumNIBoards),
            (std::vector<std::string>{"NIBOARD1=AT-MIO-16E-10", "NIBOARD2=DAQCard-6062E"}));

  // A board whose type query fails, warning or error, is skipped; the
  // enumeration goes on past it because the type was written.
  struct Case { int status; const char* prefix; } cases[] = {
      {-10401, "NI Code=-10401\n\nThe specified device"}, {10403, "NI Warning Code=10403\n\n"},
      {-12345, "Unknown error code -12345 from Get_DAQ_Device_Info"}};
  // The three cases cover a known error, the same kind of number as a warning, and a number
  // without a text, whose message names the call that returned it.
  for (const auto& c : cases) {
    // Armed for one call only: board 1 uses it up, so the query of board 2 succeeds and that board
    // is still listed.
    SimDaqFail("Get_DAQ_Device_Info", c.status, 1);
    EXPECT_EQ(Resources(EnumNIBoards), (std::vector<std::string>{"NIBOARD2=DAQCard-6062E"})) << c.status;
    // The enumeration has used up the failure, so it is armed again for the constructor's own
    // query.
    SimDaqFail("Get_DAQ_Device_Info", c.status, 1);
    NIBoardDev board(nullptr, 1);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(board.GetErrorStr().rfind(c.prefix, 0), 0u) << board.GetErrorStr();
    // Without a type the board falls back to a general name.
    EXPECT_EQ(board.GetResourceStr(), "National Instruments DAQ Board");
  }
}

TEST_F(BuiltInTest, DaqBoardKeepsItsFirstErrorUntilCleared) {
  NIBoardDev board(nullptr, 1);
  ASSERT_EQ(board.GetErrorStr(), "");
  EXPECT_EQ(board.GetResourceStr(), "AT-MIO-16E-10");
  EXPECT_FALSE(board.CheckStatus(-10003));
  const std::string first = board.GetErrorStr();
  EXPECT_EQ(first, "NI Code=-10003\n\nThe value of a numeric parameter is invalid.");
  // A second, different error must not replace the text of the first, which is the one that
  // explains the failure.
  EXPECT_FALSE(board.CheckStatus(-10401));
  EXPECT_FALSE(board.CheckStatus(0)) << "a held error fails every later call";
  EXPECT_EQ(board.GetErrorStr(), first);
  board.ClearError();
  EXPECT_TRUE(board.CheckStatus(0));
  EXPECT_FALSE(board.CheckStatus(-7));
  // The text names no call here, because CheckStatus is given only the number.
  EXPECT_EQ(board.GetErrorStr(), "Unknown error code -7");
  // One text serves the error and the warning of a number.
  for (int status : {-10127, 10127}) {
    board.ClearError();
    // A positive status is a warning, but it fails the check just as an error does.
    EXPECT_FALSE(board.CheckStatus(static_cast<short>(status)));
    EXPECT_EQ(board.GetErrorStr(), std::string(status < 0 ? "NI Code=-10127" : "NI Warning Code=10127") +
                                       "\n\nThe specified counter does not support the specified count direction.");
  }

  // Outputs stay untouched when the call is refused.
  board.ClearError();
  // Both start values differ from what the successful call below gives, so an output written by
  // the refused call would show.
  TimebaseTypes tb = Timebase100Hz;
  u16 interval = 77;
  SimDaqFail("DAQ_Rate", -10003, 1);
  EXPECT_FALSE(board.DAQ_Rate(1000, false, tb, interval));
  EXPECT_EQ(tb, Timebase100Hz);
  EXPECT_EQ(interval, 77);
  // Without this the held error would fail the next DAQ_Rate even though the simulator accepts it.
  board.ClearError();
  ASSERT_TRUE(board.DAQ_Rate(1000, false, tb, interval));
  EXPECT_EQ(tb, Timebase20MHz);
  // 20 MHz divided by 1000 scans a second gives 20000 ticks.
  EXPECT_EQ(interval, 20000);
}

TEST_F(BuiltInTest, DaqWithoutItsLibraryReportsNothing) {
  // The path leads nowhere, so loading fails and the board starts out with an error held.
  SetLibrary(kNIDAQLibrary, "/nonexistent/libnidaq.so");
  NIBoardDev board(nullptr, 1);
  EXPECT_FALSE(board.IsLoaded());
  EXPECT_EQ(board.GetErrorStr(), "No NI-DAQ library available. Ensure NIDAQ32.DLL is installed on your system.");
  EXPECT_EQ(board.GetDeviceType(), 0u);
  // The checked form reports the missing library, while the raw form below returns status 0 as if
  // it had worked. Code that calls the raw form must therefore look at IsLoaded itself.
  EXPECT_FALSE(board.AI_Clear_Checked());
  EXPECT_EQ(board.AI_Clear(), 0) << "raw calls do nothing";
  EXPECT_FALSE(IsNIAvailable());
  EXPECT_TRUE(Resources(EnumNIBoards).empty());
  DeviceDriverInfoStruct info = Builtin("NIBOARD1");
  EXPECT_FALSE(GetNIBoardInfo("NIBOARD1", info));
  int caps = 0;
  // Having no capabilities to list is not a failure: the enumeration answers true without calling
  // back. The callback counts first and then returns true through the comma operator.
  EXPECT_TRUE(EnumNIIn(info, [](const InCaps&, void* n) { return ++*static_cast<int*>(n), true; }, &caps));
  EXPECT_EQ(caps, 0);
  EXPECT_TRUE(IsNIMXAvailable()) << "only the NI-DAQ back end is disabled";
}

TEST_F(BuiltInTest, DaqEntriesALibraryLacksDoNothingAndSucceed) {
  // A library without any NI-DAQ entry point: it loads, and every call is
  // taken as status 0.
  SetLibrary(kNIDAQLibrary, NIDAQMX_SIM_PATH);
  // The DAQmx simulator serves as a library that loads but exports none of the names wanted here.
  NIBoardDev board(nullptr, 1);
  EXPECT_TRUE(board.IsLoaded());
  EXPECT_EQ(board.GetErrorStr(), "");
  EXPECT_EQ(board.GetDeviceType(), 0u);
  // The type stays 0, so the device is not valid even though no error is held.
  EXPECT_FALSE(board.ValidDevice());
  EXPECT_TRUE(board.AI_Clear_Checked());
  u32 version = 7;
  EXPECT_TRUE(board.Get_NI_DAQ_Version(version));
  EXPECT_TRUE(Resources(EnumNIBoards).empty()) << "a type code of 0 ends the enumeration";
  EXPECT_FALSE(NIBoardSupported("NIBOARD1"));
}

TEST_F(BuiltInTest, DaqNamesSlotsAndTheLibraryVersion) {
  // The type test looks at the prefix alone, so "NIBOARDX" is an NI board name without a slot.
  // "NIMXBOARD1" belongs to the other back end and is neither.
  struct Slot { const char* name; int slot; bool type; } slots[] = {
      {"NIBOARD12", 12, true}, {"NIMXBOARD1", -1, false}, {"NIBOARDX", -1, true}, {"NIBOARD1", 1, true}};
  for (const auto& s : slots) {
    EXPECT_EQ(GetNIBoardSlot(s.name), s.slot) << s.name;
    EXPECT_EQ(IsNIBoardType(s.name), s.type) << s.name;
  }
  // An unknown type code still gives a name to show, with the code in it.
  EXPECT_EQ(GetNIInstrName(5), "Unknown Device Number: 5");
  EXPECT_EQ(GetNIInstrName(65), "PC-DIO-24/PnP.");
  EXPECT_EQ(GetNIInstrName(367), "PCI-6014");

  // Each hexadecimal digit is one part of the version: 6, A and 3 read as 6.10.3. The interface
  // version below does not follow the library.
  SimDaqSetVersion(0x6A3);
  InterfaceStruct info;
  GetNIInfo(info);
  EXPECT_EQ(info.name, "NI-DAQ");
  EXPECT_EQ(info.interfaceVersion, "6.9.1");
  EXPECT_EQ(info.driverVersion, "6.10.3");

  // The per-channel settings flag by type code.
  const std::pair<uint32_t, bool> flags[] = {{36, true}, {366, false}, {367, false}, {88, true}};
  for (auto [type, perChannel] : flags) {
    // The type is set before the board object is built, and each case builds a new one.
    SimDaqSetBoard(1, type);
    NIBoardDev board(nullptr, 1);
    EXPECT_EQ(board.GetProps().perChannelSettings, perChannel) << type;
  }
  SimDaqSetBoard(1, 5);
  NIBoardDev unsupported(nullptr, 1);
  // Type 5 is not in the capability table, so the properties keep their zero defaults.
  EXPECT_EQ(unsupported.GetProps().maxSampleRate, 0);
  EXPECT_FALSE(NIBoardSupported("NIBOARD1"));
  // Board numbers start at 1.
  EXPECT_FALSE(NIBoardSupported("NIBOARD0"));
}

// --- The capability table ---------------------------------------------------------

TEST(NIDaqCapabilityTest, GainsRangesAndChannels) {
  // Gain code -1 stands for one half; the code 20 is the gain itself.
  EXPECT_EQ(NIDeviceCapabilityStruct::GetGain(-1), 0.5);
  EXPECT_EQ(NIDeviceCapabilityStruct::GetGain(20), 20);
  // The range is the full scale divided by the gain: 5 V at one half gives 10 V.
  EXPECT_EQ(NIDeviceCapabilityStruct::GetRange(-1, 5.0), 10.0);
  // Code 0 gives a range of 0 and does not divide by zero.
  EXPECT_EQ(NIDeviceCapabilityStruct::GetRange(0, 5.0), 0.0);
  NIDeviceCapabilityStruct cap;
  ASSERT_TRUE(GetNIDeviceCapability(36, cap));
  EXPECT_TRUE(cap.ValidGain(true, -1)) << "10 V within 11 V";
  EXPECT_FALSE(cap.ValidGain(false, -1)) << "not in the unipolar list";
  EXPECT_TRUE(cap.ValidGain(false, 1));
  // With 8 differential channels the last valid number is 7; single-ended the same board has 16,
  // so 15 is the last.
  EXPECT_FALSE(cap.ValidChannel(8, true));
  EXPECT_TRUE(cap.ValidChannel(15, false));
  EXPECT_FALSE(cap.ValidChannel(16, false));
  NIDeviceCapabilityStruct none;
  EXPECT_FALSE(GetNIDeviceCapability(5, none));
  // A type that is not found leaves the struct at its defaults.
  EXPECT_EQ(none.inputRate, 0);
  // The assignment inside the call empties the struct first, so that nothing of the board looked
  // up before can satisfy the checks.
  ASSERT_TRUE(GetNIDeviceCapability(220, cap = NIDeviceCapabilityStruct()));
  EXPECT_EQ(cap.singleEndedChannels, 32);
  EXPECT_EQ(cap.differentialChannels, 16);
  ASSERT_TRUE(GetNIDeviceCapability(91, cap = NIDeviceCapabilityStruct()));
  EXPECT_TRUE(cap.unipolarGains.empty());
  EXPECT_EQ(cap.outputRate, 1000);
}

TEST_F(BuiltInTest, DaqCapabilitiesReachTheDriverRecords) {
  // One board with unipolar outputs from 0 to 10 V, one with bipolar outputs of 10 V either way,
  // and one without analog outputs.
  struct Case { uint32_t type; size_t outputs; double maximum, minimum; } cases[] = {
      {39, 2, 10, 0}, {88, 2, 10, -10}, {52, 0, 0, 0}};
  for (const auto& c : cases) {
    SimDaqSetBoard(1, c.type);
    DeviceDriverInfoStruct info = Builtin("NIBOARD1");
    std::vector<OutCaps> outs;
    ASSERT_TRUE(info.EnumOuts(nullptr, [](const OutCaps& o, void* u) {
      static_cast<std::vector<OutCaps>*>(u)->push_back(o);
      return true;
    }, &outs));
    // A board without analog outputs still lists both records; only its voltage channel list is
    // empty. The channel loop below then checks nothing, so the size check before it carries that
    // case.
    ASSERT_EQ(outs.size(), 2u) << c.type;
    EXPECT_EQ(outs[0].name, "Voltage");
    ASSERT_EQ(outs[0].channels.size(), c.outputs) << c.type;
    for (const auto& ch : outs[0].channels) {
      EXPECT_EQ(ch.value1, c.maximum) << c.type;
      EXPECT_EQ(ch.value2, c.minimum) << c.type;
    }
    EXPECT_EQ(outs[1].name, "Digital");
  }

  SimDaqSetBoard(1, 36);
  DeviceDriverInfoStruct info = Builtin("NIBOARD1");
  info.description = "AT-MIO-16E-10";
  std::vector<InCaps> ins;
  ASSERT_TRUE(info.EnumIns(nullptr, [](const InCaps& c, void* u) {
    static_cast<std::vector<InCaps>*>(u)->push_back(c);
    return true;
  }, &ins));
  ASSERT_EQ(ins.size(), 3u);
  EXPECT_EQ(ins[0].name, "Strain");
  EXPECT_EQ(ins[0].unit, " ");
  EXPECT_EQ(ins[1].name, "Voltage");
  // The channels are counted single-ended, 16 on this board, not as the 8 differential pairs.
  EXPECT_EQ(ins[0].channels.size(), 16u);
  EXPECT_EQ(ins[1].channels[0].resolution, 12);
  EXPECT_EQ(ins[2].channels.size(), 8u);

  ASSERT_TRUE(info.LoadDriverInfo(nullptr));
  EXPECT_EQ(info.driverFile, "DEVICES.DLL");
  EXPECT_EQ(info.instrument, "AT-MIO-16E-10");
  EXPECT_EQ(info.instrumentMaker, "National Instruments");
  EXPECT_EQ(info.driverMaker, "Halvex");
  EXPECT_EQ(info.driverVersion, "1.0.0.0");
  std::vector<IdentifyStruct> ids;
  DeviceDriverInfoStruct identified = Builtin("NIBOARD1");
  EXPECT_TRUE(identified.IdentifyDevice("", ids));
  EXPECT_FALSE(Builtin("NIBOARD3").LoadDriverInfo(nullptr)) << "no board there";

  // The last argument asks for the data ring: 4 gives the input device one, and 0 leaves the other
  // without, as the checks below show.
  IODevInfoStruct in(info, "Voltage", 2, 4), out(info, "Voltage", 0, 0);
  // The caller owns what LoadDevice returns, hence the unique pointers.
  std::unique_ptr<BaseEventDevice> a(in.LoadDevice("Test", nullptr, nullptr)), b(out.LoadDevice("Test", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetRuntimeClass(), &NIBoardEventDev::Class());
  EXPECT_TRUE(a->Ring().IsAllocated());
  EXPECT_FALSE(b->Ring().IsAllocated());
  EXPECT_EQ(a->GetDeviceStr(), "AT-MIO-16E-10");
}

// --- The channel device ----------------------------------------------------------------

TEST_F(BuiltInTest, DaqChannelBlockAndRegistry) {
  // Only a strain channel stores the gauge settings, which add 44 bytes to the 52 of the others.
  struct Case { const char* capability; uint32_t size; } cases[] = {{"Voltage", 52}, {"Strain", 96}, {"Temperature", 52}};
  for (const auto& c : cases) {
    NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, c.capability, 3);
    // The values that are compared after reading differ from a new device's defaults, so a field
    // that was not restored shows up.
    dev.Settings().maxVoltage = 5;
    dev.Settings().bipolar = true;
    dev.Settings().gain = -1;
    dev.Settings().channelMode = AINonReferencedSingleEnded;
    dev.Settings().strain.gaugeFactor = 2.1;
    platform::Archive out;
    dev.Serialize(out);
    std::vector<uint8_t> bytes = out.TakeBuffer();
    ASSERT_EQ(bytes.size(), c.size) << c.capability;
    EXPECT_EQ(bytes[0], 0xB0);
    // The block's length sits behind the first 16 bytes; both sizes fit in its low byte.
    EXPECT_EQ(bytes[16], c.size);
    // The gain goes out widened with its sign, after the channel mode.
    EXPECT_EQ(bytes[20 + 4 + 4 + 8 + 4 + 4], 0xFF);
    NIBoardEventDev copy("Test", nullptr, "NIBOARD1", 2, 1, c.capability, 3);
    platform::Archive in(bytes);
    copy.Serialize(in);
    EXPECT_EQ(copy.Settings().gain, -1);
    EXPECT_TRUE(copy.Settings().bipolar);
    EXPECT_EQ(copy.Settings().channelMode, AINonReferencedSingleEnded);
    // The gauge factor was set on every device but is written only for strain; the other channels
    // read back the default of 1.
    EXPECT_EQ(copy.Settings().strain.gaugeFactor, std::string(c.capability) == "Strain" ? 2.1 : 1.0);

    // A block of another version leaves the settings alone.
    bytes[20] = 2;
    // The version just changed is the field at byte 20. A new device is needed, as the copy above
    // already holds the gain.
    NIBoardEventDev other("Test", nullptr, "NIBOARD1", 2, 1, c.capability, 3);
    platform::Archive v2(bytes);
    other.Serialize(v2);
    // The default 0, not the -1 in the block, shows that the settings were skipped.
    EXPECT_EQ(other.Settings().gain, 0);
  }

  // Per-channel boards keep the range on the channel key, the others on
  // the board key.
  const std::pair<uint32_t, bool> layouts[] = {{36, true}, {366, false}};
  for (auto [type, onChannel] : layouts) {
    SimDaqSetBoard(1, type);
    NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, "Strain", 3);
    dev.Settings().maxVoltage = 5;
    dev.Settings().strain.excitation = 3.3;
    dev.WriteINI();
    const std::string board = "National Instruments Boards\\" + GetNIInstrName(type);
    // Only the per-channel board has a "Channel 3" key below its own; the other shares one set of
    // settings among its channels.
    platform::RegKey key = GetDeviceKey("Test").OpenSub(board + (onChannel ? "\\Channel 3" : ""));
    ASSERT_TRUE(key.IsOpen()) << type;
    EXPECT_EQ(GetKeyDouble(key, "Maximum Voltage", 0), 5.0) << type;
    // A device loads its settings from the registry when it is built, so no read call is needed
    // here.
    NIBoardEventDev read("Test", nullptr, "NIBOARD1", 2, 1, "Strain", 3);
    EXPECT_EQ(read.Settings().maxVoltage, 5.0) << type;
    EXPECT_EQ(read.Settings().strain.excitation, 3.3) << type;
  }

  NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 0);
  EXPECT_EQ(dev.GetPropertyPos("Number of Points"), 1);
  // Property names are matched with their case, so this spelling of "Sample Rate" is not found.
  EXPECT_EQ(dev.GetPropertyPos("sample rate"), -1);
  EXPECT_EQ(dev.GetPropertyType(1), DevPropInt);
  // Positions count from 1 and there are two properties, so 3 is the first unknown one.
  EXPECT_FALSE(dev.SetProperty(3, PropInt(1)));
  EXPECT_EQ(dev.GetErrorStr(), "Unknown NI Board property");
  NIBoardEventDev sibling("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 5);
  // Two channels of one board count as one instrument.
  EXPECT_TRUE(dev.IsSameInstrument(sibling));
}

TEST_F(BuiltInTest, DaqChannelCheckConfig) {
  // The voltage is compared with the full range of the polarity, before the gain: the last case
  // passes with 10 V at gain 100, although that gain leaves a span of only 0.1 V.
  struct Case { int channel, mode; bool bipolar; double volts; int gain; bool ok; } cases[] = {
      {8, AIDifferential, true, 5.0, 1, false},          // only 8 differential channels
      {8, AINonReferencedSingleEnded, true, 5.0, 1, true},
      {8, AINonReferencedSingleEnded, true, 10.0, 1, false},  // not the bipolar range
      {0, AIReferencedSingleEnded, false, 10.0, -1, false},   // -1 is no unipolar gain
      {0, AIReferencedSingleEnded, false, 10.0, 100, true},
  };
  for (const auto& c : cases) {
    NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", c.channel);
    dev.Settings().channelMode = c.mode;
    dev.Settings().bipolar = c.bipolar;
    dev.Settings().maxVoltage = c.volts;
    dev.Settings().gain = static_cast<int16_t>(c.gain);
    EXPECT_EQ(dev.CheckConfig(), c.ok) << c.channel << " " << c.mode << " " << c.volts << " " << c.gain;
    // CheckConfig only answers yes or no; a refusal leaves no error on the device.
    EXPECT_EQ(dev.GetErrorStr(), "");
  }
}

TEST_F(BuiltInTest, DaqOpenConfiguresTheBoardOrEveryChannel) {
  // The second number is the channel: a board with per-channel settings is configured for channel
  // 3, the other with -1 for all channels at once.
  const std::pair<uint32_t, const char*> configs[] = {{36, "AI_Configure(1,3,1,5,0,0)\nAI_Clear(1)"},
                                                      {366, "AI_Configure(1,-1,1,5,0,0)\nAI_Clear(1)"}};
  for (auto [type, expected] : configs) {
    // The reset has to come before the board is set, and it empties the call log so that a match
    // cannot come from the previous case.
    SimDaqReset();
    SimDaqSetBoard(1, type);
    NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 3);
    dev.Settings().bipolar = true;
    // 4.5 becomes the 5 in the expected call; rounding half to even would send 4.
    dev.Settings().maxVoltage = 4.5;  // rounds half away from zero
    ASSERT_TRUE(dev.Open()) << dev.GetErrorStr();
    EXPECT_NE(Calls(SimDaqCallLog).find(expected), std::string::npos) << Calls(SimDaqCallLog);
  }
  // A refused configuration fails Open with the board's text, and the
  // engine's ClearError recovers the device.
  NIBoardEventDev dev("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 3);
  SimDaqFail("AI_Configure", -10003, 1);
  EXPECT_FALSE(dev.Open());
  EXPECT_TRUE(dev.IsError());
  EXPECT_EQ(dev.GetErrorStr().rfind("NI Code=-10003", 0), 0u);
  // Without this the held error would fail the second Open as well, though the simulator refuses
  // only one call.
  dev.ClearError();
  EXPECT_FALSE(dev.IsError());
  EXPECT_TRUE(dev.Open());
}

// A step of the channel devices given, driven by hand as the engine does.
struct ManualStep {
  // Holds plain pointers to the caller's devices, so a test declares those before the step and
  // they outlive it.
  EventStruct step;
  explicit ManualStep(std::vector<BaseEventDevice*> devices, double rate, unsigned points) {
    for (size_t i = 0; i < devices.size(); ++i) {
      IODeviceStruct d;
      // The key is the position in the list, the same index that the tests pass to Allocate.
      d.key = static_cast<int>(i);
      d.SetAcqProps(rate, points);
      d.device = devices[i];
      step.devices.push_back(d);
    }
  }
};

TEST_F(BuiltInTest, DaqContinuousBufferSizes) {
  // The expected buffer is one second of scans taken up to the next even number, so that double
  // buffering can split it into equal halves: 2.4 gives 4, 5.5 gives 6 and 6.6 gives 8.
  struct Case { double rate; unsigned perChannel; } cases[] = {{1000, 1000}, {2.4, 4}, {5.5, 6}, {6.6, 8}};
  for (const auto& c : cases) {
    SimDaqReset();
    NIBoardEventDev a("Test", nullptr, "NIBOARD1", 4, 1, "Voltage", 0);
    NIBoardEventDev b("Test", nullptr, "NIBOARD1", 4, 1, "Voltage", 1);
    // The points come first here and the rate second, the reverse of SetAcqProps. Zero points
    // means a continuous run.
    for (auto* d : {&a, &b}) d->AcqProps() = {0, c.rate};
    ManualStep m({&a, &b}, c.rate, 0);
    // The leader at index 0 is allocated first; it then samples for the whole group, so only its
    // BeginRun is called.
    ASSERT_TRUE(a.Allocate(0, m.step, 1.0)) << a.GetErrorStr();
    ASSERT_TRUE(b.Allocate(1, m.step, 1.0));
    EXPECT_TRUE(a.CanRun());
    EXPECT_FALSE(b.CanRun()) << "the leader serves it";
    ASSERT_TRUE(a.BeginRun(0, m.step)) << a.GetErrorStr();
    const std::string calls = Calls(SimDaqCallLog);
    EXPECT_NE(calls.find("DAQ_DB_Config(1,1)"), std::string::npos) << calls;
    char scan[64];
    // The count covers all channels of the scan, so at 1000 scans a second two channels need 2000
    // values.
    std::snprintf(scan, sizeof scan, "SCAN_Start(1,%u,", c.perChannel * 2);
    EXPECT_NE(calls.find(scan), std::string::npos) << c.rate << "\n" << calls;
    EXPECT_TRUE(a.EndRun(0, m.step));
  }
}

TEST_F(BuiltInTest, DaqContinuousStrainIsConvertedAndTimedByScan) {
  // 41 counts of 5/2048 V each are 0.1001 V. The last argument is the rise for each reading, here
  // none.
  SimDaqSetSignal(1, 0, 41.0, 0.0);  // 0.1 V at gain 1
  NIBoardEventDev strain("Test", nullptr, "NIBOARD1", 10, 1, "Strain", 0);
  strain.Settings().strain.bridgeType = NIBridgeFull;
  strain.Settings().strain.gaugeFactor = 2;
  strain.Settings().strain.excitation = 2.5;
  strain.AcqProps() = {0, 100};
  ManualStep m({&strain}, 100, 0);
  ASSERT_TRUE(strain.Allocate(0, m.step, 1.0));
  ASSERT_TRUE(strain.BeginRun(0, m.step)) << strain.GetErrorStr();
  EXPECT_FALSE(strain.Ready()) << "nothing converted yet";
  // Half a second of simulated time at 100 scans a second gives the 50 points expected below.
  clock.Advance(0.5);
  ASSERT_TRUE(strain.Ready()) << strain.GetErrorStr();
  ASSERT_TRUE(strain.DoRun(100.0, 100.5, 0, m.step)) << strain.GetErrorStr();
  // A continuous run has no number of points to reach and ends only through EndRun.
  EXPECT_FALSE(strain.IsDone(0, m.step));
  std::vector<DataPt> points;
  DataPt p;
  while (strain.Ring().GetLastPt(p)) points.push_back(p);
  ASSERT_EQ(points.size(), 50u);
  const double volts = SimVolts(41, 1);  // gain code 0 scales as gain 1
  NIStrainSettings s = strain.Settings().strain;
  for (size_t k = 0; k < points.size(); ++k) {
    EXPECT_DOUBLE_EQ(points[k][0], StrainFromVolts(volts, s)) << "strain in continuous mode too";
    // The times follow the scan number, not the moment of the read: point 49 lies at 100.49
    // although all 50 were fetched at 100.5.
    EXPECT_NEAR(points[k].time, 100.0 + k / 100.0, 1e-9);
  }
  EXPECT_TRUE(strain.EndRun(0, m.step));
  // A continuous acquisition goes on in the board until it is cleared, so EndRun has to do that.
  EXPECT_NE(Calls(SimDaqCallLog).find("DAQ_Clear(1)"), std::string::npos);
}

TEST_F(BuiltInTest, DaqChannelsOfTwoBoardsGetAGroupEach) {
  // The second board must exist before a device is built on it.
  SimDaqSetBoard(2, 36);
  NIBoardEventDev a("Test", nullptr, "NIBOARD1", 4, 1, "Voltage", 0);
  NIBoardEventDev b("Test", nullptr, "NIBOARD2", 4, 2, "Voltage", 0);
  ManualStep m({&a, &b}, 0, 1);
  ASSERT_TRUE(a.Allocate(0, m.step, 1.0));
  ASSERT_TRUE(b.Allocate(1, m.step, 1.0));
  EXPECT_TRUE(a.CanRun());
  EXPECT_TRUE(b.CanRun()) << "a channel of another board is not sampled on the leader's";
}

TEST_F(BuiltInTest, DaqChannelsRunThroughTheEngine) {
  // Each case takes another path: single readings go channel by channel, several channels at a
  // rate are scanned, and one channel alone uses DAQ_Start. The scan asks for 100 points of 2
  // channels, 200 values. The intervals are 20 MHz over the rate, 20000 at 1000 and 40000 at 500.
  struct Case { int points; double rate; int members; size_t perChannel; const char* start; } cases[] = {
      {1, 0, 3, 1, "AI_Read(1,0,0)\nAI_Read(1,1,1)\nAI_Read(1,2,-1)"},
      {100, 1000, 2, 100, "SCAN_Setup(1,2,0:0,1:1)\nSCAN_Start(1,200,-3,200,-3,20000)"},
      {50, 500, 1, 50, "DAQ_Start(1,0,0,50,-3,40000)"},
  };
  // One gain code for each channel: 0 scales as gain 1, and -1 as one half.
  const int gains[] = {0, 1, -1};
  for (const auto& c : cases) {
    SimDaqReset();
    for (int ch = 0; ch < c.members; ++ch) {
      // Every channel has its own level and the first also climbs by one count a reading, so
      // swapped channels and lost or reordered samples change the values.
      SimDaqSetSignal(1, ch, 100.0 * (ch + 1), ch == 0 ? 1.0 : 0.0);
      NIBoardEventDev setup("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", ch);
      setup.Settings().gain = static_cast<int16_t>(gains[ch]);
      setup.Settings().maxVoltage = 10;
      // The engine builds its own devices, so the settings can reach them only through the
      // registry.
      setup.WriteINI();
    }
    FactoryRun run;
    DeviceDriverInfoStruct board = Builtin("NIBOARD1");
    EventStruct step;
    for (int ch = 0; ch < c.members; ++ch) {
      run.devices.push_back(IODevInfoStruct(board, "Voltage", ch, 8));
      step.devices.push_back(Entry(ch, DaqEvent(c.points, c.rate)));
    }
    run.steps = {step};
    ASSERT_TRUE(run.Start()) << run.errorText;
    std::vector<std::vector<DataPt>> points(c.members);
    // The rings are emptied while the run goes on, and the points are collected outside them.
    EXPECT_EQ(RunToEnd(run, [&](int) {
      for (int m = 0; m < c.members; ++m) {
        DataPt p;
        while (run.steps[0].devices[m].device->Ring().GetLastPt(p)) points[m].push_back(p);
      }
    }), AcqComplete) << run.errorText;
    const std::string calls = Calls(SimDaqCallLog);
    EXPECT_NE(calls.find(c.start), std::string::npos) << calls;
    for (int m = 0; m < c.members; ++m) {
      ASSERT_EQ(points[m].size(), c.perChannel) << m;
      for (size_t s = 0; s < c.perChannel; ++s) {
        // Reading 5 of the first channel is 105 counts; the second channel stays at 200.
        const double counts = 100.0 * (m + 1) + (m == 0 ? double(s) : 0.0);
        EXPECT_DOUBLE_EQ(points[m][s][0], SimVolts(counts, gains[m] == 0 ? 1 : gains[m])) << m << " " << s;
        // A single reading has a rate of 0, which has no spacing to check and cannot be divided
        // by.
        if (c.rate != 0) {
          EXPECT_NEAR(points[m][s].time - points[m][0].time, s / c.rate, 1e-9);
        }
      }
    }
  }
}

TEST_F(BuiltInTest, DaqBoardThatGoesAwayStopsTheRunWithItsText) {
  {
    // The inner scope destroys this device before the run builds its own on the same board.
    NIBoardEventDev setup("Test", nullptr, "NIBOARD1", 2, 1, "Voltage", 0);
    setup.Settings().maxVoltage = 10;
    setup.WriteINI();
  }
  FactoryRun run;
  run.devices = {IODevInfoStruct(Builtin("NIBOARD1"), "Voltage", 0, 12)};
  EventStruct step;
  // 60000 points at 100 a second last ten minutes of simulated time, so the run cannot complete
  // before the board is removed.
  step.devices = {Entry(0, DaqEvent(60000, 100))};
  run.steps = {step};
  ASSERT_TRUE(run.Start()) << run.errorText;
  // RunToEnd keeps this thread busy, so another one removes the board once the clock reaches 101
  // seconds. It also stops waiting when the run ends by itself, so the join below cannot hang.
  std::thread unplug([&] {
    while (run.IsAcqRunning() && clock.Seconds() < 101.0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    SimDaqRemoveBoard(1);
  });
  EXPECT_EQ(RunToEnd(run, [](int) {}), AcqError);
  // The thread uses the run and the clock by reference and must finish before they go away.
  unplug.join();
  EXPECT_EQ(run.errorText.rfind("NI Code=-10401", 0), 0u) << run.errorText;
  // The error names the instrument, not the resource "NIBOARD1".
  EXPECT_EQ(run.errorDevice, "AT-MIO-16E-10");
}

}  // namespace
