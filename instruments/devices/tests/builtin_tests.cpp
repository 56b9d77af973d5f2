// The built-in NI-DAQmx and XIA Handel back ends, the driver records and the
// factory for their resources, against the simulator libraries.
#include "devices/clock.h"
#include "devices/drivers.h"
#include "devices/engine.h"
#include "devices/handeldev.h"
#include "devices/nidaqmxdev.h"
#include "devices/vendorlib.h"
#include "devices/visadev.h"
#include "kolmmfc/logstruct.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "sim/handel_sim.h"
#include "sim/nidaqmx_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <algorithm>
#include <array>
#include <mutex>
#include <thread>

#include "builtin_fixture.h"

namespace fs = std::filesystem;
using namespace builtin_fixture;

namespace {

// --- Finding the libraries ------------------------------------------------------

TEST_F(BuiltInTest, AMissingLibraryDisablesOnlyItsBackEnd) {
  // The path is absolute, so it passes the rule that refuses relative settings further down; the
  // back end is missing here simply because no library loads from it.
  SetLibrary(kHandelLibrary, "/nonexistent/libhandel.so");
  EXPECT_FALSE(IsHandelAvailable());
  // Constructing the wrapper without its library is allowed. The object comes up holding an error
  // text, and callers learn of the failure from GetErrorStr rather than from the constructor.
  HandelDev handel(nullptr);
  EXPECT_EQ(handel.GetErrorStr(), "Handel Library not available");
  EXPECT_TRUE(IsNIMXAvailable()) << "NI-DAQmx is still there";
  // The enumerators take a plain function pointer and a void pointer, so the counter travels
  // through the second. The comma expression counts the device and then yields true, which asks
  // for the next one; with no library the callback must not run at all.
  int offered = 0;
  EnumHandelDevices([](const DeviceInfoStruct&, void* n) { return ++*static_cast<int*>(n), true; }, &offered);
  EXPECT_EQ(offered, 0);

  // A relative setting would go through the search path: refused.
  SetLibrary(kNIDAQmxLibrary, "libnidaqmxsim.so");
  NIBoardMXDev board(nullptr, 1);
  EXPECT_FALSE(board.HasLibrary());
  EXPECT_EQ(board.GetErrorStr(),
            "No NI-DAQmx library available. Ensure nicaiu.dll is installed on your system.");
}

// --- The driver records and the factory --------------------------------------------

TEST_F(BuiltInTest, BuiltInResourcesNeedNoLibraryAndDescribeThemselves) {
  // LoadDriver reports success yet leaves the handle null, because a built-in resource is served
  // from inside the program. Code that uses the handle has to accept a null one after a true
  // result.
  DriverHandle driver;
  EXPECT_TRUE(Builtin("NIBOARD2").LoadDriver(driver));
  EXPECT_EQ(driver, nullptr);

  // LoadDriverInfo fills in the rest of a record from its resource name. For HANDEL0 the
  // instrument name is fixed and differs from the description set here, while for the NI-DAQmx
  // board below the description "Dev1" itself becomes the instrument name.
  DeviceDriverInfoStruct handel = Builtin("HANDEL0");
  handel.description = "Handel Detector Electronics";
  ASSERT_TRUE(handel.LoadDriverInfo(nullptr));
  EXPECT_EQ(handel.resource, "HANDEL0");
  EXPECT_EQ(handel.instrument, "XIA Handel Interface");
  EXPECT_EQ(handel.driverFile, "DEVICES.DLL");
  EXPECT_EQ(handel.interfaces, InstrHandel);
  EXPECT_TRUE(handel.autoIdentify);
  std::vector<IdentifyStruct> ids;
  // A fresh record is used, so the maker checked below can only have been filled in by
  // IdentifyDevice and not by the LoadDriverInfo call on the other record.
  DeviceDriverInfoStruct identified = Builtin("HANDEL0");
  EXPECT_TRUE(identified.IdentifyDevice("", ids));
  EXPECT_EQ(identified.driverMaker, "Halvex");

  DeviceDriverInfoStruct mx = Builtin("NIMXBOARD1");
  mx.description = "Dev1";
  ASSERT_TRUE(mx.LoadDriverInfo(nullptr));
  EXPECT_EQ(mx.instrument, "Dev1");
  EXPECT_EQ(mx.instrumentMaker, "National Instruments");
  EXPECT_EQ(mx.driverVersion, "1.0.0.0");
  // Board numbers start at 1. The name NIMXBOARD0 still parses to slot 0, as the slot table
  // further down shows, but no device stands behind it, so loading its information fails.
  EXPECT_FALSE(Builtin("NIMXBOARD0").LoadDriverInfo(nullptr));

  int outs = 0;
  // Having nothing to list is not a failure: the enumeration returns true and simply never calls
  // back.
  EXPECT_TRUE(handel.EnumOuts(nullptr, [](const OutCaps&, void* n) { return ++*static_cast<int*>(n), true; }, &outs));
  EXPECT_EQ(outs, 0) << "a Handel module has no outputs";
}

TEST_F(BuiltInTest, TheFactoryBuildsTheBuiltInDevicesByResourcePrefix) {
  // The exponent is the last constructor argument of IODevInfoStruct and bears on the point ring.
  // With 0 the NI-DAQmx channel is built without a ring, while the Handel channel allocates one
  // even then. The last row has a null class, meaning that the factory must return no device for
  // that resource.
  struct Case { const char* resource; int exponent; const DeviceClass* cls; bool ring; } cases[] = {
      {"NIMXBOARD1", 3, &NIMXBoardEventDev::Class(), true},
      {"NIMXBOARD1", 0, &NIMXBoardEventDev::Class(), false},
      {"HANDEL0", 0, &HandelModuleEventDev::Class(), true},
      {"NIBOARD1", 3, &NIBoardEventDev::Class(), true},
      {"ASRL1::INSTR", 3, nullptr, false},
  };
  for (const auto& c : cases) {
    IODevInfoStruct info(Builtin(c.resource), "Voltage", 0, c.exponent);
    // LoadDevice hands over a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr and is released on each pass, including the one that leaves by continue.
    std::unique_ptr<BaseEventDevice> dev(info.LoadDevice("Test", nullptr, nullptr));
    if (!c.cls) {
      EXPECT_EQ(dev, nullptr) << c.resource;
      continue;
    }
    ASSERT_NE(dev, nullptr) << c.resource;
    // Class descriptors are compared by address, so this demands the exact class; a device of a
    // base or derived class would not pass.
    EXPECT_EQ(dev->GetRuntimeClass(), c.cls) << c.resource;
    EXPECT_EQ(dev->Ring().IsAllocated(), c.ring) << c.resource << " " << c.exponent;
  }
}

TEST_F(BuiltInTest, VerifyingADeviceAsksItsStoredSettings) {
  // A Handel channel's settings are complete once a firmware file is
  // stored for it; a resource no driver serves cannot be verified at all.
  IODevInfoStruct handel(Builtin("HANDEL0"), "MCA Counts", 0, 1);
  // The same info object is asked again after the settings are written and then answers true, so
  // the verdict comes from what is stored at the time of the call and is not kept from this first
  // one.
  EXPECT_FALSE(handel.VerifyDevice("Test", nullptr)) << "no firmware file stored";
  // This device shares the name "Test", the resource and channel 0 with the info object above,
  // which is what makes both refer to the same stored settings.
  HandelModuleEventDev stored("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  stored.Settings().firmwareFile = "/opt/xia/saturn.fdd";
  platform::RegKey key = GetDeviceKey("Test");
  stored.WriteINI(key);
  EXPECT_TRUE(handel.VerifyDevice("Test", nullptr));
  EXPECT_FALSE(IODevInfoStruct(Builtin("ASRL1::INSTR"), "Voltage", 0, 3).VerifyDevice("Test", nullptr));
}

// --- The Handel wrapper -----------------------------------------------------------------

TEST_F(BuiltInTest, HandelInitialisationIsSharedAndEndsWithItsLastUser) {
  {
    // The first wrapper lives on the heap so that it can be destroyed before the second.
    // HasInitialized is true only for the wrapper whose construction started the library; the
    // second one joins the running library, which leaves the init count at 1.
    auto first = std::make_unique<HandelDev>(nullptr);
    HandelDev second(nullptr);
    EXPECT_TRUE(first->HasInitialized());
    EXPECT_FALSE(second.HasInitialized());
    EXPECT_EQ(SimHandelInitCount(), 1);
    // Destroying the wrapper that did the initialising must not shut the library down. The exit is
    // tied to the last remaining user, so it comes only when the second wrapper leaves the block.
    first.reset();
    EXPECT_EQ(SimHandelExitCount(), 0) << "the second wrapper still uses the library";
    EXPECT_TRUE(SimHandelIsInitialized());
  }
  EXPECT_EQ(SimHandelExitCount(), 1);
  EXPECT_FALSE(SimHandelIsInitialized());
}

TEST_F(BuiltInTest, HandelLogsIntoItsOwnFileOnlyWithACallLog) {
  { HandelDev quiet(nullptr); }
  // With a null call log the wrapper sets no log level, so the simulator still reports -1.
  EXPECT_EQ(SimHandelLogLevel(), -1);
  // The fixture has to have set this variable, since building a path from a null pointer is
  // undefined.
  fs::path dir = std::getenv("VELRIX_CONFIG_DIR");
  // The log file name has to be in the registry before the next wrapper is created, because that
  // wrapper lives for one statement only and has set up its logging by the time it is gone.
  platform::RegKey::Create(platform::Hive::CurrentUser, InstrumentLibrariesKeyPath())
      .SetString(kHandelLogSetting, (dir / "xia.log").string());
  LogStruct log((dir / "calls.log").string(), false);
  { HandelDev logged(&log); }
  EXPECT_EQ(SimHandelLogLevel(), 4);
  EXPECT_EQ(std::string(SimHandelLogFile()), (dir / "xia.log").string());
}

TEST_F(BuiltInTest, HandelKeepsItsFirstErrorAndNamesUnlistedStatuses) {
  // CheckStatus both tests a status and reports the held error. After 357 has failed, even status
  // 0 returns false, and 305 cannot replace the text. Only ClearError makes the wrapper take up a
  // new error, which is why it precedes the check of 999.
  HandelDev handel(nullptr);
  EXPECT_FALSE(handel.CheckStatus(357));
  EXPECT_EQ(handel.GetErrorStr(), "The wrong number of channels are assigned to this module");
  EXPECT_FALSE(handel.CheckStatus(0));
  EXPECT_FALSE(handel.CheckStatus(305));
  EXPECT_EQ(handel.GetErrorStr(), "The wrong number of channels are assigned to this module");
  handel.ClearError();
  EXPECT_FALSE(handel.CheckStatus(999)) << "a status without a text still fails";
  EXPECT_EQ(handel.GetErrorStr(), "Handel error 999");
}

TEST_F(BuiltInTest, HandelItemsReadBackAsTheLibraryHoldsThem) {
  HandelDev handel(nullptr);
  ASSERT_TRUE(handel.NewModule("module0"));
  ASSERT_TRUE(handel.SetModuleChannelDetector("module0", 0, "detector0", 0));
  char alias[64] = {};
  // The start value -1 differs from the expected 0, so a getter that returned true without writing
  // the channel would be caught.
  int channel = -1;
  ASSERT_TRUE(handel.GetModuleChannelDetector("module0", 0, alias, channel));
  EXPECT_STREQ(alias, "detector0");
  EXPECT_EQ(channel, 0);

  // Each text is stored both as the interface and as the module type, so the rows also cover texts
  // that are unknown to one of the two getters. "epp" is no module type and reads back as
  // HandelDXP2X; "saturn" is no interface and reads back as HandelGenericEPP. Neither getter fails
  // on such a text.
  struct Case { const char* text; HandelModuleInterfaceTypes interface; HandelModuleTypes type; } cases[] = {
      {"epp", HandelEPP, HandelDXP2X}, {"j73a", HandelJ73A, HandelDXP2X}, {"usb", HandelGenericEPP, HandelDXP2X},
      {"saturn", HandelGenericEPP, HandelSaturn}};
  for (const auto& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.text);
    ASSERT_TRUE(handel.AddModuleItem("module0", "interface", text));
    ASSERT_TRUE(handel.AddModuleItem("module0", "module_type", text));
    HandelModuleInterfaceTypes i{};
    HandelModuleTypes t{};
    ASSERT_TRUE(handel.GetModuleInterface("module0", i));
    ASSERT_TRUE(handel.GetModuleType("module0", t));
    EXPECT_EQ(i, c.interface) << c.text;
    EXPECT_EQ(t, c.type) << c.text;
  }
  // A duplicate alias is refused by the library, and the earlier module keeps its place. This
  // comes last because the error then stays with the wrapper and would make later calls fail.
  EXPECT_FALSE(handel.NewModule("module0")) << "an alias that exists";
  EXPECT_EQ(handel.GetErrorStr(), "Alias already exists");
}

// The module's addressing items, the lists of the system, the run data
// beyond the spectrum and the version alias, on a system the wrapper
// describes and starts.
TEST_F(BuiltInTest, HandelSystemListsAddressesAndRunCounters) {
  HandelDev h(nullptr);
  // The string is kept in a named variable because its c_str() pointer is passed on below; a
  // temporary path string would be gone by then.
  const std::string fdd = FirmwareFile().string();
  // The && chains matter for order as well as brevity: an item can only be added to an alias that
  // exists, so the New call stands first and the setters are skipped if it fails.
  ASSERT_TRUE(h.NewFirmware("firmware0") && h.SetFirmwareFDD("firmware0", fdd.c_str()));
  // The second firmware set gets no file. It is there so that the firmware list below has two
  // names, and it does not keep StartSystem from succeeding.
  ASSERT_TRUE(h.NewFirmware("firmware1"));
  ASSERT_TRUE(h.NewDetector("detector0") && h.SetNumDetectorChannels("detector0", 1) &&
              h.SetDetectorType("detector0", HandelResetDetector) && h.SetDetectorGain("detector0", 0, 6.6) &&
              h.SetDetectorPolarity("detector0", 0, true));
  // The alias given to module channel 0 is 0, and that is the number by which the later calls
  // SetAcqParam, StartRun and the run data getters address the channel. The module is also tied to
  // detector0 and firmware0, so both must have been created before.
  ASSERT_TRUE(h.NewModule("module0") && h.SetModuleType("module0", HandelSaturn) &&
              h.SetModuleInterface("module0", HandelEPP) && h.SetEPPAddress("module0", 0x378) &&
              h.SetNumModuleChannels("module0", 1) && h.SetModuleChannelDetAlias("module0", 0, 0) &&
              h.SetModuleChannelDetector("module0", 0, "detector0", 0) &&
              h.SetModuleAllChannelFirmware("module0", "firmware0"))
      << h.GetErrorStr();

  using Set = bool (HandelDev::*)(const char*, unsigned);
  using Get = bool (HandelDev::*)(const char*, unsigned&);
  // Pointers to members pair each setter with its getter. The call column holds the log line
  // expected for the value, in decimal: the address 0x278 is 2 * 256 + 7 * 16 + 8 = 632.
  struct Item { Set set; Get get; unsigned value; const char* call; } items[] = {
      {&HandelDev::SetSCSIBusNum, &HandelDev::GetSCSIBusNum, 2, "xiaAddModuleItem(module0,scsibus_number,2)"},
      {&HandelDev::SetCrateNum, &HandelDev::GetCrateNum, 3, "xiaAddModuleItem(module0,crate_number,3)"},
      {&HandelDev::SetSlotNum, &HandelDev::GetSlotNum, 17, "xiaAddModuleItem(module0,slot,17)"},
      {&HandelDev::SetDaisyChainID, &HandelDev::GetDaisyChainID, 5, "xiaAddModuleItem(module0,daisy_chain_id,5)"},
      {&HandelDev::SetEPPAddress, &HandelDev::GetEPPAddress, 0x278, "xiaAddModuleItem(module0,epp_address,632)"},
  };
  for (const auto& c : items) {
    ASSERT_TRUE((h.*c.set)("module0", c.value)) << c.call << ": " << h.GetErrorStr();
    // None of the table's values is 0, so a getter that leaves its argument untouched shows up as
    // a mismatch.
    unsigned back = 0;
    ASSERT_TRUE((h.*c.get)("module0", back)) << c.call;
    EXPECT_EQ(back, c.value) << c.call;
    // The round trip alone would pass if setter and getter shared the same wrong item name.
    // Looking in the library's call log pins down the name and the value that really went out.
    EXPECT_NE(Calls(SimHandelCallLog).find(c.call), std::string::npos) << c.call;
  }
  char chanFirmware[96] = {};
  ASSERT_TRUE(h.GetModuleChannelFirmware("module0", 0, chanFirmware));
  EXPECT_STREQ(chanFirmware, "firmware0") << "the set named for all channels serves channel 0";

  using Count = bool (HandelDev::*)(unsigned&);
  using List = bool (HandelDev::*)(char*[]);
  // Each list is read in two steps: the count call tells how many name buffers to supply, and the
  // list call then fills them through an array of pointers.
  struct Listing { Count count; List list; std::vector<std::string> aliases; } lists[] = {
      {&HandelDev::GetNumDetectors, &HandelDev::GetDetectors, {"detector0"}},
      {&HandelDev::GetNumFirmware, &HandelDev::GetFirmware, {"firmware0", "firmware1"}},
      {&HandelDev::GetNumModules, &HandelDev::GetModules, {"module0"}},
  };
  for (const auto& l : lists) {
    unsigned n = 0;
    ASSERT_TRUE((h.*l.count)(n));
    ASSERT_EQ(n, l.aliases.size()) << l.aliases[0];
    // The buffers must all exist before their addresses are gathered. The vector is not resized
    // afterwards, so the pointers stay valid while the library writes the names.
    std::vector<std::array<char, 96>> buffers(n);
    std::vector<char*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    ASSERT_TRUE((h.*l.list)(pointers.data()));
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(std::string(pointers[i]), l.aliases[i]);
  }

  // 20 s of real time at 10000 cps with 10 % dead time.
  ASSERT_TRUE(h.StartSystem()) << h.GetErrorStr();
  // The preset of 60 s is longer than the 20 s that pass below, so the run is still going when its
  // counters are read and the preset does not cut them short.
  ASSERT_TRUE(h.SetAcqParam(0, HandelPresetRuntime, 60.0));
  ASSERT_TRUE(h.StartRun(0, false));
  // The delay is in milliseconds on the fixture's clock, so 20000 stands for the 20 s of run time.
  clock.Delay(20000, nullptr);
  unsigned long events = 0, triggers = 0, length = 0;
  ASSERT_TRUE(h.GetEventsInRun(0, events) && h.GetTriggers(0, triggers) && h.GetBaselineLength(0, length));
  // Triggers follow live time: 20 s less 10 % is 18 s, and 18 * 10000 gives 180000. The events
  // that reach the spectrum can be fewer than the triggers but not more.
  EXPECT_NEAR(static_cast<double>(triggers), 10000 * 18.0, 1.0);
  EXPECT_GT(events, 0u);
  EXPECT_LE(events, triggers);
  ASSERT_GT(length, 0u);
  // One element more than the reported length is allocated and filled with a marker. If the
  // library wrote past its own length, the marker would change.
  std::vector<uint32_t> baseline(length + 1, 0xDEADBEEF);
  ASSERT_TRUE(h.GetBaseline(0, baseline.data()));
  EXPECT_EQ(baseline[length], 0xDEADBEEF) << "no more than baseline_length bins";
  // The range stops one short of the end to leave the marker out; as a very large number it would
  // otherwise be found as the peak and swamp the sum.
  const auto peak = std::max_element(baseline.begin(), baseline.end() - 1);
  EXPECT_NEAR(static_cast<double>(peak - baseline.begin()), length / 2.0, 2.0);
  EXPECT_GT(std::accumulate(baseline.begin(), baseline.end() - 1, 0.0), 0.0);

  // Three different numbers show the order in which the parts come back: the raw call returns them
  // as they were set. GetHandelInfo, tested further down, puts them into its version string in
  // reverse, so 1, 2, 3 reads "3.2.1".
  SimHandelSetVersion(4, 5, 6);
  long first = 0, second = 0, third = 0;
  char text[64] = {};
  h.xiaGetVersionInfo(&first, &second, &third, text);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(third, 6);
}

// A Handel status becomes the wrapper's error text, and the first one stays.
TEST_F(BuiltInTest, HandelNewOperationsReportTheLibrarysStatus) {
  // A null fail entry means that the call fails by itself, because the alias or the running system
  // it needs is absent. The other rows arm the named library function with a status, and the
  // expected text is the one belonging to that status.
  struct Case { const char* what; std::function<bool(HandelDev&)> call; const char* fail; int status; const char* text; }
  cases[] = {
      {"slot of an unknown module", [](HandelDev& h) { unsigned n; return h.GetSlotNum("module9", n); }, nullptr, 0,
       "No Alias. Internal Handel error"},
      {"crate of an unknown module", [](HandelDev& h) { return h.SetCrateNum("module9", 1); }, nullptr, 0,
       "No Alias. Internal Handel error"},
      {"firmware of an unknown module",
       [](HandelDev& h) { return h.SetModuleAllChannelFirmware("module9", "firmware0"); }, nullptr, 0,
       "No Alias. Internal Handel error"},
      {"run data before the system starts", [](HandelDev& h) { unsigned long n; return h.GetTriggers(0, n); },
       nullptr, 0, "No detChans are currently defined"},
      {"module count failing", [](HandelDev& h) { unsigned n; return h.GetNumModules(n); }, "xiaGetNumModules", 401,
       "Internal Handel memory error. Unable to allocate memory"},
      {"detector list failing",
       [](HandelDev& h) { char b[96]; char* p[] = {b}; return h.GetDetectors(p); }, "xiaGetDetectors", 304,
       "Internal Handel error"},
  };
  for (const auto& c : cases) {
    // Each case needs its own wrapper, since the first error stays with the object and would
    // otherwise answer for all the cases after it.
    HandelDev h(nullptr);
    if (c.fail) SimHandelFail(c.fail, c.status, 1);
    EXPECT_FALSE(c.call(h)) << c.what;
    EXPECT_EQ(h.GetErrorStr(), c.text) << c.what;
    unsigned n = 0;
    // None of the rows arms the firmware count, so this failure can only come from the error
    // already held. The text compared afterwards must still be that of the first call.
    EXPECT_FALSE(h.GetNumFirmware(n)) << c.what << ": a later call reports the held error";
    EXPECT_EQ(h.GetErrorStr(), c.text) << c.what;
  }
}

TEST_F(BuiltInTest, HandelDriverFunctions) {
  // Parsing the number and counting the channels are separate matters: HANDEL12 is a well-formed
  // name with number 12, yet it has no channel. A foreign prefix, an empty name and a prefix
  // without digits all give -1 and no channels.
  struct Case { const char* name; int number; int channels; } cases[] = {
      {"HANDEL0", 0, 1}, {"HANDEL12", 12, 0}, {"NIBOARD1", -1, 0}, {"", -1, 0}, {"HANDEL", -1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetHandelNumber(c.name), c.number) << c.name;
    EXPECT_EQ(GetHandelChannelCount(c.name), c.channels) << c.name;
  }
  std::vector<InCaps> ins;
  // A lambda without captures converts to the plain function pointer the enumerator expects, so
  // the target vector has to come through the user pointer.
  auto collect = [](const InCaps& caps, void* user) {
    static_cast<std::vector<InCaps>*>(user)->push_back(caps);
    return true;
  };
  // HANDEL1 still offers its one capability although its channel list is empty. Callers therefore
  // can't take a true result, or an entry in the list, to mean that there is a channel to read.
  EXPECT_TRUE(EnumHandelIn(Builtin("HANDEL1"), collect, &ins));
  ASSERT_EQ(ins.size(), 1u);
  EXPECT_EQ(ins[0].name, "MCA Counts");
  EXPECT_TRUE(ins[0].channels.empty());
  EXPECT_FALSE(EnumHandelIn(Builtin("NIBOARD1"), collect, &ins));

  SimHandelSetVersion(1, 2, 3);
  InterfaceStruct info;
  GetHandelInfo(info);
  EXPECT_EQ(info.driverVersion, "3.2.1");
  EXPECT_EQ(info.manufacturer, "X-ray Instrumentation Associates");
}

// --- The Handel detector channel -------------------------------------------------------

TEST_F(BuiltInTest, HandelChannelDefaultsBlockAndRegistry) {
  HandelModuleEventDev dev("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  const HandelSettings defaults;
  EXPECT_EQ(dev.Settings(), defaults);
  EXPECT_EQ(dev.GetDeviceStr(), "XIA Handel MCA Counts (Handel Interface)");
  EventStruct step;
  // Without a firmware file the device refuses to take the step's settings. Since the error text
  // stays for the caller, the engine can show why the step could not be prepared.
  EXPECT_FALSE(dev.LatchProperties(0, step));
  EXPECT_EQ(dev.GetErrorStr(), "No Xia firmware file is assigned");

  // The settings block: 351 bytes, read back whole; another version leaves
  // the settings alone.
  dev.Settings().firmwareFile = "/opt/xia/saturn.fdd";
  dev.Settings().preampType = 1;
  dev.Settings().positivePolarity = false;
  dev.Settings().peakingTime = 16;
  // Serialize works both ways: a default-constructed archive collects the bytes, and one
  // constructed from bytes feeds them back into the object.
  platform::Archive out;
  dev.Serialize(out);
  std::vector<uint8_t> bytes = out.TakeBuffer();
  ASSERT_EQ(bytes.size(), 351u);
  // The block states its own size as a little-endian 16-bit number at offset 16. 351 is 0x015F, so
  // the bytes are 95 and 1, and 95 | 1 << 8 gives 351; the shift binds tighter than the bitwise
  // or.
  EXPECT_EQ(bytes[16] | bytes[17] << 8, 351);
  HandelModuleEventDev copy("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  platform::Archive in(bytes);
  copy.Serialize(in);
  EXPECT_EQ(copy.Settings(), dev.Settings());
  // Byte 20 belongs to the version field. Changing it makes the block one of another version,
  // which the reader has to pass over without touching its settings.
  bytes[20] = 2;
  HandelModuleEventDev other("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  platform::Archive in2(bytes);
  other.Serialize(in2);
  EXPECT_EQ(other.Settings(), defaults);

  // Registry: the types read back clamped.
  platform::RegKey key = GetDeviceKey("Test");
  // Nothing is written to the registry until here. A device loads its stored settings when it is
  // constructed, so an earlier write would have given the devices above stored values in place of
  // the defaults they are compared with.
  dev.WriteINI(key);
  platform::RegKey det = key.OpenSub("XIA Handel\\Detector 0");
  ASSERT_TRUE(det.IsOpen());
  // The registry holds unsigned 32-bit values, so -3 is stored as 4294967293. It must be taken as
  // signed before clamping to 0..1: as -3 it becomes 0, whereas as a large unsigned number it
  // would become 1.
  struct Clamp { uint32_t stored; int read; } clamps[] = {{5, 1}, {static_cast<uint32_t>(-3), 0}, {1, 1}};
  for (const auto& c : clamps) {
    platform::RegKey::Create(platform::Hive::CurrentUser, det.Path()).SetDWord("Preamp Type", c.stored);
    // A new device is built for each stored value because the settings are read in the
    // constructor; an existing object would not notice the change.
    HandelModuleEventDev read("Test", nullptr, "HANDEL0", "MCA Counts", 0);
    EXPECT_EQ(read.Settings().preampType, c.read) << static_cast<int>(c.stored);
    EXPECT_EQ(read.Settings().firmwareFile, "/opt/xia/saturn.fdd");
  }
}

TEST_F(BuiltInTest, HandelChoiceRowsIgnoreTheBoolAndNamesAreExact) {
  HandelModuleEventDev dev("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  // Properties are set by position, so the name is first turned into its index; an unknown name
  // gives -1.
  int live = dev.GetPropertyPos("Livetime Time Type"), real = dev.GetPropertyPos("Runtime Time Type");
  ASSERT_EQ(live, 17);
  ASSERT_EQ(real, 16);
  // The two time types behave as rows of one choice. Setting a row selects it whatever the bool
  // says, so false on the live time row still gives time type 1, and false on the real time row
  // brings back 0.
  EXPECT_TRUE(dev.SetProperty(live, PropBool(false)));
  EXPECT_EQ(dev.AcqSettings().timeType, 1);
  EXPECT_TRUE(dev.SetProperty(real, PropBool(false)));
  EXPECT_EQ(dev.AcqSettings().timeType, 0);
  EXPECT_EQ(dev.GetPropertyPos("Preamp Reset Type "), 2) << "with its trailing blank";
  EXPECT_EQ(dev.GetPropertyPos("Preamp Reset Type"), -1);
  EXPECT_EQ(dev.GetPropertyPos("number of bins"), -1);
  // Position 18 lies just past the live time row at 17 and names no property, so SetProperty fails
  // with a text of its own.
  EXPECT_FALSE(dev.SetProperty(18, PropInt(1)));
  EXPECT_EQ(dev.GetErrorStr(), "Property is unknown to Handel");
  // The width is the energy range in eV divided by the number of bins: 20000 / 2048 = 9.765625,
  // and 40000 / 4096 is the same. The value is an exact binary fraction, so rounding does not blur
  // the comparison.
  struct Width { double keV; int bins; } widths[] = {{20, 2048}, {40, 4096}};
  for (const auto& w : widths) EXPECT_DOUBLE_EQ(HandelBinWidth(w.keV, w.bins), 9.765625);
}

// A run of the acquisition engine on the real factory.

std::vector<DevProperty> HandelEvent(double seconds, bool liveTime) {
  // Only one of the two time type rows is included, since setting a row is what selects it. An
  // energy of 20.48 keV over 2048 bins makes each bin exactly 10 eV wide, which lets the tests
  // turn an energy into a bin index in the head.
  return {DevProperty("Time (seconds)", PropDouble(seconds)), DevProperty("Number of Bins", PropInt(2048)),
          DevProperty("Energy (keV)", PropDouble(20.48)),
          DevProperty(liveTime ? "Livetime Time Type" : "Runtime Time Type", PropBool(true))};
}

TEST_F(BuiltInTest, HandelDetectorAcquiresSpectraThroughTheEngine) {
  {
    // The engine has its devices built by the factory, so the test cannot set them directly. A
    // throwaway device with the same name, resource and channel stores the firmware file, and the
    // factory's device finds it on construction.
    HandelModuleEventDev setup("Test", nullptr, "HANDEL0", "MCA Counts", 0);
    setup.Settings().firmwareFile = FirmwareFile().string();
    setup.WriteINI();
  }
  FactoryRun run;
  // The first argument of Entry is an index into this list, so both steps use the same device.
  run.devices = {IODevInfoStruct(Builtin("HANDEL0"), "MCA Counts", 0, 1)};
  EventStruct first, second;
  first.devices = {Entry(0, HandelEvent(5.0, false))};
  second.devices = {Entry(0, HandelEvent(3.0, true))};
  run.steps = {first, second};
  ASSERT_TRUE(run.Start()) << run.errorText;
  std::vector<DataPt> finals;
  DataPt latest;
  std::mutex lock;
  auto drain = [&] {
    std::lock_guard<std::mutex> g(lock);
    int index = run.GetCurrentEvent();
    // Once the last step is over the current event can equal the number of steps, and indexing
    // with it would run off the end of the list.
    if (index >= static_cast<int>(run.steps.size())) return;
    BaseEventDevice* dev = run.steps[index].devices[0].device;
    // The ring is emptied on each visit and only the newest point is kept. A Handel point carries
    // the whole spectrum so far, so the last one of a step is its final result and the earlier
    // ones can be dropped.
    DataPt p;
    while (dev && dev->Ring().GetLastPt(p)) latest = p;
  };
  // The first callable runs at the end of each step and drains once more before saving, so a point
  // that arrived after the last periodic drain is not missed. The two saved points match the two
  // steps.
  AcqStatusType status = RunToEnd(run, [&](int) {
    drain();
    finals.push_back(latest);
  }, drain);
  EXPECT_EQ(status, AcqComplete) << run.errorText;
  ASSERT_EQ(finals.size(), 2u);
  // Real time preset: 5 s real; live time preset: 3 s live at 10 % dead time.
  ASSERT_EQ(finals[0].size(), 2048u + 3);
  // Each point starts with three values before the bins: real time, live time and the energy range
  // in keV. With 10 % dead time, 5 s real gives 5 * 0.9 = 4.5 s live, and 3 s live needs 3 / 0.9 =
  // 3.33 s real.
  EXPECT_NEAR(finals[0][0], 5.0, 1e-6);
  EXPECT_NEAR(finals[0][1], 4.5, 1e-6);
  EXPECT_DOUBLE_EQ(finals[0][2], 20.48);
  EXPECT_NEAR(finals[1][1], 3.0, 1e-6);
  EXPECT_NEAR(finals[1][0], 3.0 / 0.9, 1e-6);
  // Counts: Fe K-alpha at 6.40 keV (bin 640 at 10 eV) stands far above the
  // background; the total is about the input rate times the live time.
  double total = 0;
  // Summing starts at 3 to leave out the leading values. The expected total is 10000 * 4.5 = 45000
  // counts, with 5 % or 2250 counts allowed either way.
  for (size_t b = 3; b < finals[0].size(); ++b) total += finals[0][b];
  EXPECT_NEAR(total, 10000 * 4.5, 10000 * 4.5 * 0.05);
  // The offset 3 skips the leading values here too; bin 300, at 3.00 keV, serves as the background
  // sample.
  EXPECT_GT(finals[0][3 + 640], 50 * finals[0][3 + 300]);
  EXPECT_GE(finals[0].time, 5.0 - 1e-6) << "stamped with the step's elapsed time";
  EXPECT_LT(finals[0].time, 60.0);

  // The system was set up in Handel's order, and again for the second event
  // after the first one's aliases went.
  const std::string calls = Calls(SimHandelCallLog);
  // Several arguments follow from values seen elsewhere: 888 is the port 0x378 in decimal, and the
  // bin width 10 is 20480 eV over 2048 bins. The firmware entry stops after "filename," because
  // the path depends on the test directory. The tail covers the change of steps: stop, removal of
  // the aliases, a new setup and the live time preset of 3 s.
  const char* order[] = {
      "xiaNewFirmware(firmware0)", "xiaAddFirmwareItem(firmware0,filename,", "xiaNewDetector(detector0)",
      "xiaAddDetectorItem(detector0,number_of_channels,1)", "xiaAddDetectorItem(detector0,type,reset)",
      "xiaAddDetectorItem(detector0,type_value,50)", "xiaAddDetectorItem(detector0,channel0_gain,6.6)",
      "xiaAddDetectorItem(detector0,channel0_polarity,+)", "xiaNewModule(module0)",
      "xiaAddModuleItem(module0,module_type,saturn)", "xiaAddModuleItem(module0,interface,epp)",
      "xiaAddModuleItem(module0,epp_address,888)", "xiaAddModuleItem(module0,number_of_channels,1)",
      "xiaAddModuleItem(module0,channel0_alias,0)", "xiaAddModuleItem(module0,channel0_detector,detector0:0)",
      "xiaAddModuleItem(module0,firmware_set_chan0,firmware0)", "xiaAddModuleItem(module0,channel0_gain,1)",
      "xiaStartSystem", "xiaSetAcquisitionValues(0,peaking_time,50)",
      "xiaSetAcquisitionValues(0,energy_threshold,0)", "xiaSetAcquisitionValues(0,gap_time,0.4)",
      "xiaSetAcquisitionValues(0,trigger_threshold,10)", "xiaSetAcquisitionValues(0,mca_bin_width,10)",
      "xiaSetAcquisitionValues(0,number_mca_channels,2048)", "xiaSetAcquisitionValues(0,preset_runtime,5)",
      "xiaStartRun(0,0)", "xiaStopRun(0)", "xiaRemoveModule(module0)", "xiaRemoveDetector(detector0)",
      "xiaRemoveFirmware(firmware0)", "xiaNewFirmware(firmware0)", "xiaSetAcquisitionValues(0,preset_livetime,3)"};
  // Each search starts just behind the previous hit, so the calls must appear in this order
  // although others may lie between them. It also makes the second xiaNewFirmware entry match a
  // later call than the first.
  size_t at = 0;
  for (const char* call : order) {
    size_t found = calls.find(call, at);
    ASSERT_NE(found, std::string::npos) << call << " after position " << at << " in\n" << calls;
    at = found + 1;
  }
}

TEST_F(BuiltInTest, HandelFailuresReachTheEngine) {
  // The first row fails without any help because HANDEL1 has no channel. The other two rows make a
  // library call fail, one while data is read and one when the run is started.
  struct Case { const char* resource; const char* failing; int status; const char* text; } cases[] = {
      {"HANDEL1", nullptr, 0, "The wrong number of channels are assigned to this module"},
      {"HANDEL0", "xiaGetRunData", 402, "XerXes returned an error"},
      {"HANDEL0", "xiaStartRun", 610, "Timeout waiting for BUSY"},
  };
  for (const auto& c : cases) {
    // Failures armed for the previous row must be gone before this row's setup, or its outcome
    // would mix with theirs.
    SimHandelReset();
    {
      // The firmware file is stored under the row's own resource. Without it the step would fail
      // for want of a firmware file, and the error under test would not be reached.
      HandelModuleEventDev setup("Test", nullptr, c.resource, "MCA Counts", 0);
      setup.Settings().firmwareFile = FirmwareFile().string();
      setup.WriteINI();
    }
    if (c.failing) SimHandelFail(c.failing, c.status, -1);
    FactoryRun run;
    run.devices = {IODevInfoStruct(Builtin(c.resource), "MCA Counts", 0, 1)};
    EventStruct step;
    step.devices = {Entry(0, HandelEvent(5.0, false))};
    run.steps = {step};
    // Start succeeds in each case. The device's error turns up only while the run goes on, so a
    // caller has to look at the final status and error text as well as the result of Start.
    ASSERT_TRUE(run.Start()) << run.errorText;
    EXPECT_EQ(RunToEnd(run, [](int) {}), AcqError) << c.resource << " " << (c.failing ? c.failing : "");
    EXPECT_EQ(run.errorText, c.text);
    EXPECT_EQ(run.errorDevice, "XIA Handel MCA Counts (Handel Interface)");
  }
}

TEST_F(BuiltInTest, HandelPauseResumesOnlyARunItStopped) {
  HandelModuleEventDev dev("Test", nullptr, "HANDEL0", "MCA Counts", 0);
  dev.Settings().firmwareFile = FirmwareFile().string();
  EventStruct step;
  step.devices = {Entry(0, {})};
  // The calls keep the engine's order: Allocate, then LatchProperties with the step's settings,
  // then BeginRun. The firmware file is set on this very object, so the registry plays no part.
  ASSERT_TRUE(dev.Allocate(0, step, 1));
  ASSERT_TRUE(dev.LatchProperties(0, step)) << dev.GetErrorStr();
  // With nothing running, the pause has nothing to stop, and lifting it must not start a run. The
  // device therefore has to remember whether the pause itself stopped one.
  EXPECT_TRUE(dev.Pause(true));
  EXPECT_TRUE(dev.Pause(false));
  EXPECT_FALSE(dev.IsRunning()) << "nothing ran before the pause";
  ASSERT_TRUE(dev.BeginRun(0, step));
  dev.Pause(true);
  EXPECT_FALSE(dev.IsRunning());
  dev.Pause(false);
  EXPECT_TRUE(dev.IsRunning());
  // The second argument of xiaStartRun is the resume flag. A fresh run passes 0; after a pause it
  // has to be 1, so that the spectrum goes on from the counts it has and is not cleared.
  EXPECT_NE(Calls(SimHandelCallLog).find("xiaStartRun(0,1)"), std::string::npos);
}

// --- The NI-DAQmx wrapper ---------------------------------------------------------------

TEST_F(BuiltInTest, MxDeviceListPicksTheNthName) {
  // The device is added to the simulator before the list is changed to name it. The list separates
  // names by a comma and a blank, and the blank must not end up in the device name.
  SimMxAddDevice("Dev2", "USB-6009", 8, 3, 2, 12);
  SimMxSetDeviceList("Dev1, Dev2");
  NIBoardMXDev second(nullptr, 2);
  EXPECT_EQ(second.GetDeviceName(), "Dev2");
  EXPECT_EQ(second.GetResourceStr(), "USB-6009");
  EXPECT_TRUE(second.PerChannelSettings());
  // A number beyond the end of the list leaves the name empty and gives the same text as a missing
  // library, even though the library is loaded here. The text alone does not tell the two causes
  // apart.
  NIBoardMXDev third(nullptr, 3);
  EXPECT_EQ(third.GetDeviceName(), "");
  EXPECT_EQ(third.GetErrorStr(), "No NI-DAQmx library available. Ensure nicaiu.dll is installed on your system.");
  std::vector<DeviceInfoStruct> found;
  EnumNIMXBoards([](const DeviceInfoStruct& d, void* u) {
    static_cast<std::vector<DeviceInfoStruct>*>(u)->push_back(d);
    return true;
  }, &found);
  ASSERT_EQ(found.size(), 2u);
  // Resource names count from 1 while the vector counts from 0, so the second entry is NIMXBOARD2.
  EXPECT_EQ(found[1].name, "NIMXBOARD2");
  EXPECT_EQ(found[1].description, "Dev2");
  EXPECT_TRUE(NIMXBoardSupported("NIMXBOARD2"));
  EXPECT_FALSE(NIMXBoardSupported("NIMXBOARD3"));

  // The slot function only reads the name and does not ask whether a board exists: NIMXBOARD3
  // gives 3 with two devices listed. A missing number, another prefix or a shortened prefix gives
  // -1, whereas 0 is a parsed number.
  struct Slot { const char* name; int slot; } slots[] = {
      {"NIMXBOARD3", 3}, {"NIMXBOARD", -1}, {"NIBOARD3", -1}, {"NIMXBOARD0", 0}, {"NIMXBOA1", -1}};
  for (const auto& s : slots) EXPECT_EQ(GetNIMXBoardSlot(s.name), s.slot) << s.name;
}

TEST_F(BuiltInTest, MxStatusesWarningsIncludedFailAndStay) {
  NIBoardMXDev board(nullptr, 1);
  ASSERT_TRUE(board.GetErrorStr().empty()) << board.GetErrorStr();
  // NI-DAQmx reports warnings as positive numbers and errors as negative ones. This wrapper treats
  // both as failures, and the error then stays, so the following status 0 returns false as well.
  EXPECT_FALSE(board.CheckStatus(200));
  EXPECT_EQ(board.GetErrorStr(), "NI-DAQmx status 200.");
  EXPECT_FALSE(board.CheckStatus(0));
  board.ClearError();
  // The lookup of error texts is itself made to fail, so the wrapper has to fall back on a text of
  // its own that carries the number.
  SimMxFail("DAQmxGetErrorString", -1, -1);
  EXPECT_FALSE(board.CheckStatus(-200284));
  EXPECT_EQ(board.GetErrorStr(), "Unknown error code -200284");
}

TEST_F(BuiltInTest, MxReadRelativeToIsSetReadAndReset) {
  NIBoardMXDev board(nullptr, 1);
  TaskHandle task = nullptr;
  ASSERT_TRUE(board.CreateTask("", task)) << board.GetErrorStr();
  // The variable starts with a value other than the expected default, so the comparison shows that
  // the getter has written to it.
  NIBoardMXDev::ReadRelToTypes where = NIBoardMXDev::FirstSample;
  ASSERT_TRUE(board.GetReadRelativeTo(task, where));
  EXPECT_EQ(where, NIBoardMXDev::CurrReadPos) << "the library's default";
  // The loop ends on MostRecentSamp, which is not the default, so the reset that follows has
  // something to undo.
  for (auto wanted : {NIBoardMXDev::FirstSample, NIBoardMXDev::RefTrig, NIBoardMXDev::MostRecentSamp}) {
    ASSERT_TRUE(board.SetReadRelativeTo(task, wanted));
    ASSERT_TRUE(board.GetReadRelativeTo(task, where));
    EXPECT_EQ(where, wanted);
  }
  ASSERT_TRUE(board.ResetReadRelativeTo(task));
  ASSERT_TRUE(board.GetReadRelativeTo(task, where));
  EXPECT_EQ(where, NIBoardMXDev::CurrReadPos);
  EXPECT_TRUE(board.ClearTask(task));
}

TEST_F(BuiltInTest, MxCapabilitiesRangesAndRates) {
  std::vector<double> pairs;
  // This makes 25 pairs, from -1..1 up to -25..25. The simulator is given the number of doubles,
  // which is 50, and the capability must list all 25 ranges.
  for (int i = 0; i < 25; ++i) pairs.insert(pairs.end(), {-1.0 - i, 1.0 + i});
  SimMxSetRanges("Dev1", "AIVoltage", pairs.data(), static_cast<int>(pairs.size()));
  // The list opens with a 0..0 pair. The board must then report no current ranges at all, not even
  // the -1..1 that follows.
  const double zero[] = {0, 0, -1, 1};
  SimMxSetRanges("Dev1", "AICurrent", zero, 4);
  // The rate reported is the multi-channel one in each row. A board counts as simultaneous only if
  // the library says it supports this and both rates are equal: 250000 against 1250000 fails the
  // second condition, and a supported value of 0 fails the first.
  struct Rates { double multi, single; int supported; double rate; bool simultaneous; } rates[] = {
      {250000, 250000, 1, 250000, true}, {250000, 1250000, 1, 250000, false}, {250000, 250000, 0, 250000, false}};
  for (const auto& r : rates) {
    SimMxSetRates("Dev1", r.multi, r.single, 0.1, r.supported);
    NIBoardMXDev board(nullptr, 1);
    NIMXDeviceCapabilityStruct cap;
    ASSERT_TRUE(board.GetNIDeviceCapability(cap));
    EXPECT_EQ(cap.inputRate, r.rate);
    EXPECT_EQ(cap.simultaneous, r.simultaneous);
    EXPECT_EQ(cap.inputVoltageRanges.size(), 25u);
    EXPECT_TRUE(cap.inputCurrentRanges.empty());
    EXPECT_EQ(cap.inputTermConfigs.size(), 16u);
    EXPECT_EQ(cap.outputChannels, 2);
    EXPECT_EQ(cap.digitalInputLines, 8);
    // The second query starts from a structure that is already filled. If the lists were appended
    // to and not replaced, 25 ranges would become 50.
    NIMXDeviceCapabilityStruct again = cap;
    ASSERT_TRUE(board.GetNIDeviceCapability(again));
    EXPECT_EQ(again.inputVoltageRanges, cap.inputVoltageRanges) << "asking twice gives the same lists";
    EXPECT_EQ(again.inputTermConfigs, cap.inputTermConfigs);
  }
  std::vector<std::string> names;
  DeviceDriverInfoStruct info = Builtin("NIMXBOARD1");
  info.EnumIns(nullptr, [](const InCaps& c, void* u) {
    static_cast<std::vector<std::string>*>(u)->push_back(c.name + ":" + std::to_string(c.channels.size()));
    return true;
  }, &names);
  // The order of the capabilities is part of the check, and each number is the count of channels
  // or lines. No current input appears, in line with the empty list of current ranges.
  EXPECT_EQ(names, (std::vector<std::string>{"Strain:16", "Voltage:16", "Digital:8"}));
  names.clear();
  info.EnumOuts(nullptr, [](const OutCaps& c, void* u) {
    static_cast<std::vector<std::string>*>(u)->push_back(c.name + ":" + std::to_string(c.channels.size()));
    return true;
  }, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"Voltage:2", "Digital:8"}));
  InterfaceStruct mx;
  GetNIMXInfo(mx);
  EXPECT_EQ(mx.driverVersion, "9.7.0");
}

// --- The NI-DAQmx channel device ----------------------------------------------------------

TEST(NIStrainTest, BridgeConversionTable) {
  // The ratio Vr is volts over excitation, 0.0025 / 2.5 = 0.001. Type 4 gives -Vr / gauge factor =
  // -0.0005. Type 0 divides -4 Vr by 2 * (1 + 2 Vr) = 2 * 1.002. Lead resistance scales types 1
  // and 2 by 1 + 1.2 / 120 = 1.01. Types 3, 5 and 6 bring in the Poisson ratio as 1 + 0.3 = 1.3.
  // Inputs that would make a divisor zero, and unknown types, return the volts as they came.
  struct Case { int bridge; double v, excitation, gf, gaugeR, leadR, nu, strain; } cases[] = {
      {4, 0.0025, 2.5, 2, 120, 0, 0.3, -0.0005},
      {0, 0.0025, 2.5, 2, 120, 0, 0.3, -4 * 0.001 / (2 * 1.002)},
      {0, 0.0, 2.5, 2, 120, 1.2, 0.3, 0.0},  // Vr 0: the volts unchanged
      {1, 0.0025, 2.5, 2, 120, 1.2, 0.3, -4 * 0.001 * 1.01 / (2 * 1.002)},
      {2, 0.0025, 2.5, 2, 120, 1.2, 0.3, -2 * 0.001 * 1.01 / 2},
      {3, 0.0025, 2.5, 2, 120, 0, 0.3, -4 * 0.001 / (2 * (1.3 - 2 * 0.001 * -0.7))},
      {5, 0.0025, 2.5, 2, 120, 0, 0.3, -2 * 0.001 / (2 * (1.3 - 0.001 * -0.7))},
      {6, 0.0025, 2.5, 2, 120, 0, 0.3, -2 * 0.001 / (2 * 1.3)},
      {4, 0.0025, 2.5, 0, 120, 0, 0.3, 0.0025},  // gauge factor 0
      {4, 0.0025, 0, 2, 120, 0, 0.3, 0.0025},    // excitation 0
      {7, 0.0025, 2.5, 2, 120, 0, 0.3, 0.0025},  // unknown bridge
      {2, 0.0025, 2.5, 2, 0, 0, 0.3, 0.0025},    // no gauge resistance
  };
  for (const auto& c : cases) {
    NIStrainSettings s;
    s.bridgeType = c.bridge;
    s.excitation = c.excitation;
    s.gaugeFactor = c.gf;
    s.gaugeResistance = c.gaugeR;
    s.leadResistance = c.leadR;
    s.poissonRatio = c.nu;
    EXPECT_NEAR(StrainFromVolts(c.v, s), c.strain, 1e-12) << "bridge " << c.bridge;
  }
  // The size is the smallest even number that is not below 1.0 times the rate: 2.4 needs 3 and
  // becomes 4, 5.5 becomes 6, and 6.6 needs 7 and becomes 8.
  struct Size { double rate; long n; } sizes[] = {{1000, 1000}, {2.4, 4}, {5.5, 6}, {6.6, 8}};
  for (const auto& s : sizes) EXPECT_EQ(ContinuousBufferSize(1.0, s.rate), s.n) << s.rate;
  // The accepted value is a bit mask with 1 for RSE, 2 for NRSE and 4 for differential. A stored
  // mode is kept if its bit is set. Otherwise 7 leads to differential, 3 to RSE because the
  // differential bit is missing, and 2 to NRSE as the only one left.
  struct Mode { int32_t stored, accepted, chosen; } modes[] = {
      {DAQmx_Val_PseudoDiff, 7, DAQmx_Val_Diff}, {DAQmx_Val_RSE, 7, DAQmx_Val_RSE},
      {DAQmx_Val_Diff, 3, DAQmx_Val_RSE}, {DAQmx_Val_Diff, 2, DAQmx_Val_NRSE}};
  for (const auto& m : modes) EXPECT_EQ(ChooseNIMXTermConfig(m.stored, m.accepted), m.chosen);
}

TEST_F(BuiltInTest, MxChannelBlockRegistryAndProperties) {
  // The strain settings add 96 - 52 = 44 bytes and are written for the Strain capability only. The
  // gauge factor 2.1 therefore survives the copy just there, and the other capabilities keep 1.0
  // in the receiving device.
  struct Case { const char* capability; uint32_t size; } cases[] = {{"Voltage", 52}, {"Strain", 96}, {"Temperature", 52}};
  for (const auto& c : cases) {
    NIMXBoardEventDev dev("Test", nullptr, "NIMXBOARD1", 2, 1, c.capability, 3);
    dev.Settings().minRange = -5;
    dev.Settings().maxRange = 5;
    dev.Settings().channelMode = DAQmx_Val_Diff;
    dev.Settings().strain.gaugeFactor = 2.1;
    platform::Archive out;
    dev.Serialize(out);
    std::vector<uint8_t> bytes = out.TakeBuffer();
    EXPECT_EQ(bytes.size(), c.size) << c.capability;
    NIMXBoardEventDev copy("Test", nullptr, "NIMXBOARD1", 2, 1, c.capability, 3);
    platform::Archive in(bytes);
    copy.Serialize(in);
    EXPECT_EQ(copy.Settings().maxRange, 5);
    EXPECT_EQ(copy.Settings().channelMode, DAQmx_Val_Diff);
    EXPECT_EQ(copy.Settings().strain.gaugeFactor, std::string(c.capability) == "Strain" ? 2.1 : 1.0);
    dev.WriteINI();
    // A newly constructed device shows that the stored range is picked up by the constructor,
    // which is how the devices of a real run get their settings.
    NIMXBoardEventDev read("Test", nullptr, "NIMXBOARD1", 2, 1, c.capability, 3);
    EXPECT_EQ(read.Settings().minRange, -5) << c.capability;
  }
  // Settings are kept per device, so two boards of one type keep theirs.
  EXPECT_TRUE(GetDeviceKey("Test").OpenSub("National Instruments MX Boards\\Dev1\\Channel 3").IsOpen());

  NIMXBoardEventDev dev("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 0);
  EXPECT_EQ(dev.GetPropertyPos("Sample Rate"), 2);
  EXPECT_EQ(dev.GetPropertyPos("sample rate"), -1);
  EXPECT_FALSE(dev.SetProperty(3, PropInt(1)));
  EXPECT_EQ(dev.GetErrorStr(), "Unknown NI Board property");
  // The channel number does not count in this comparison: channels 0 and 5 of one board are the
  // same instrument.
  NIMXBoardEventDev other("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 5);
  EXPECT_TRUE(dev.IsSameInstrument(other));
}

std::vector<DevProperty> MxEvent(int points, double rate) {
  return {DevProperty("Number of Points", PropInt(points)), DevProperty("Sample Rate", PropDouble(rate))};
}

TEST_F(BuiltInTest, MxChannelsShareOneTaskPerTimingAndDeliverEveryScan) {
  SimMxSetSignal("Dev1/ai0", 1.0, 0.001);
  SimMxSetSignal("Dev1/ai1", -2.0, 0.0);
  // The first row reads one point without a sample clock, hence the rate 0 and no timing call. The
  // second takes 100 clocked scans, and each channel must receive all of them.
  struct Case { int points; double rate; size_t perChannel; const char* timing; } cases[] = {
      {1, 0, 1, nullptr},
      {100, 1000, 100, "DAQmxCfgSampClkTiming(1000,finite,100)"},
  };
  for (const auto& c : cases) {
    SimMxReset();
    // The reset at the top of the pass also clears the signals, so they have to be set again
    // before the run. A slope on one channel and a constant on the other make swapped or shifted
    // samples visible.
    SimMxSetSignal("Dev1/ai0", 1.0, 0.001);
    SimMxSetSignal("Dev1/ai1", -2.0, 0.0);
    for (int channel : {0, 1}) {
      NIMXBoardEventDev setup("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", channel);
      // The ranges must be stored before the run, as the untouched 0..0 is refused by the library.
      // Each channel keeps its own settings, so both are written.
      setup.Settings().minRange = -10;
      setup.Settings().maxRange = 10;
      setup.WriteINI();
    }
    FactoryRun run;
    DeviceDriverInfoStruct board = Builtin("NIMXBOARD1");
    run.devices = {IODevInfoStruct(board, "Voltage", 0, 8), IODevInfoStruct(board, "Voltage", 1, 8)};
    EventStruct step;
    step.devices = {Entry(0, MxEvent(c.points, c.rate)), Entry(1, MxEvent(c.points, c.rate))};
    run.steps = {step};
    ASSERT_TRUE(run.Start()) << run.errorText;
    std::vector<std::vector<DataPt>> points(2);
    // The rings are emptied at the end of the step, when each should hold all the points of its
    // channel; nothing reads them before.
    EXPECT_EQ(RunToEnd(run, [&](int) {
      for (int m = 0; m < 2; ++m) {
        DataPt p;
        while (run.steps[0].devices[m].device->Ring().GetLastPt(p)) points[m].push_back(p);
      }
    }), AcqComplete) << run.errorText;
    const std::string calls = Calls(SimMxCallLog);
    // The two create calls are searched as adjacent log lines. A second task would put its own
    // creation between them and break the match.
    EXPECT_NE(calls.find("DAQmxCreateAIVoltageChan(Dev1/ai0,10078,-10,10)\nDAQmxCreateAIVoltageChan(Dev1/ai1"),
              std::string::npos)
        << "one task for both channels:\n" << calls;
    // The untimed read has no clock call to look for. There the log must show automatic starting
    // switched off just before the task is started explicitly.
    const char* start = c.timing ? c.timing : "DAQmxSetReadAutoStart(0)\nDAQmxStartTask";
    EXPECT_NE(calls.find(start), std::string::npos) << calls;
    ASSERT_EQ(points[0].size(), c.perChannel);
    ASSERT_EQ(points[1].size(), c.perChannel);
    for (size_t s = 0; s < c.perChannel; ++s) {
      // Sample s of ai0 is 1.0 + 0.001 * s, so sample 50 reads 1.05. A lost or repeated scan
      // shifts all the values after it.
      EXPECT_NEAR(points[0][s][0], 1.0 + 0.001 * s, 1e-12) << s;
      EXPECT_EQ(points[1][s][0], -2.0);
      // Only the clocked case has a spacing to check, and the test also keeps s / rate from
      // dividing by zero. At 1000 scans per second, sample 50 lies 0.05 s after the first.
      if (c.rate != 0) {
        EXPECT_NEAR(points[0][s].time - points[0][0].time, s / c.rate, 1e-9);
      }
    }
    EXPECT_EQ(SimMxTaskCount(), 0) << "the task is cleared at the end";
  }
}

TEST_F(BuiltInTest, MxBoardThatGoesAwayStopsTheRunWithItsText) {
  FactoryRun run;
  run.devices = {IODevInfoStruct(Builtin("NIMXBOARD1"), "Voltage", 0, 12)};
  EventStruct step;
  // At 100 scans per second, 100000 points take 1000 s, so plenty of the step is still outstanding
  // when the board disappears.
  step.devices = {Entry(0, MxEvent(100000, 100))};
  run.steps = {step};
  {
    NIMXBoardEventDev setup("Test", nullptr, "NIMXBOARD1", 2, 1, "Voltage", 0);
    setup.Settings().minRange = -10;
    setup.Settings().maxRange = 10;
    setup.WriteINI();
  }
  ASSERT_TRUE(run.Start()) << run.errorText;
  // The board is removed from a second thread while the engine is reading. The loop watches the
  // fixture's clock but sleeps in real time, and it also ends when the acquisition stops, so the
  // join below cannot wait forever if the run fails early.
  std::thread unplug([&] {
    while (run.IsAcqRunning() && clock.Seconds() < 101.0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    SimMxRemoveDevice("Dev1");
  });
  EXPECT_EQ(RunToEnd(run, [](int) {}), AcqError);
  // The thread refers to the run and the clock by reference, so it has to finish before they go
  // out of scope.
  unplug.join();
  EXPECT_EQ(run.errorText, "Device is not present: it was removed or powered off.");
  // The error names the device by the board's product type and not by its resource or its name in
  // the device list.
  EXPECT_EQ(run.errorDevice, "PCIe-6321");
}

TEST_F(BuiltInTest, MxChannelWithABadSettingFailsItsStep) {
  // Ranges 0..0 are refused by the library: the run stops with its text.
  FactoryRun run;
  // Unlike the other acquisition tests, this one stores no settings first, so the channel runs
  // with its default ranges.
  run.devices = {IODevInfoStruct(Builtin("NIMXBOARD1"), "Voltage", 0, 8)};
  EventStruct step;
  step.devices = {Entry(0, MxEvent(1, 0))};
  run.steps = {step};
  // The bad range does not stop Start. The library refuses it once the step is under way, and the
  // run then ends with AcqError and the library's own text.
  ASSERT_TRUE(run.Start()) << run.errorText;
  EXPECT_EQ(RunToEnd(run, [](int) {}), AcqError);
  EXPECT_EQ(run.errorText, "Requested value is not a supported value for this property.");
}

}  // namespace
