// Records, the settings block, settings keys, the device list, drivers and
// the VISA binding.
#include "devices/drivers.h"
#include "devices/visadev.h"
#include "fake_device.h"
#include "kolmmfc/logstruct.h"
#include "platform/archive.h"
#include "platform/dynlib.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Tests the device layer through its public calls, with small scripted devices in place of real
// instruments. Settings travel from a device through an archive into a block of bytes and back,
// while driver assignments and the VISA library path travel through the registry. Registry, device
// list, driver folder and device clock are shared by the whole process, so a test that uses one
// resets it first or puts it back at its end. The VISA tests run the binding against a real or a
// fake shared library chosen before the VISADev is constructed, because the constructor already
// loads it.
void EnsureProgramDir() {
  // A value set from outside wins. Otherwise the directory is derived from the running binary:
  // /x/tests/devices_tests gives /x/bin.
  if (std::getenv("VELRIX_PROGRAM_DIR")) return;
  fs::path exe = fs::read_symlink("/proc/self/exe");
  ::setenv("VELRIX_PROGRAM_DIR", (exe.parent_path().parent_path() / "bin").c_str(), 1);
}

TEST(CircBufferTest, HoldsOneLessThanItsSlots) {
  // A ring has 2^exponent slots and keeps one free: exponent 2 gives 4 slots and 3 points,
  // exponent 0 gives a single slot that can hold nothing.
  struct Case { unsigned exponent; int accepted; } cases[] = {{0, 0}, {1, 1}, {2, 3}, {4, 15}};
  for (const auto& c : cases) {
    CircBuffer ring(c.exponent);
    DataPt p;
    p.SetPtsPerPt(2);
    int accepted = 0;
    // Twenty attempts exceed the largest capacity tested, 15, so every case also runs into
    // refusals, which must not overwrite stored points.
    for (int i = 0; i < 20; ++i) {
      p.time = i;
      if (ring.SetNextPt(p)) ++accepted;
    }
    EXPECT_EQ(accepted, c.accepted) << "exponent " << c.exponent;
    if (c.accepted > 0) {
      DataPt out;
      ASSERT_TRUE(ring.GetLastPt(out));
      // Despite its name, GetLastPt takes the oldest point: the one with time 0 was stored first
      // and survived all the refused writes.
      EXPECT_EQ(out.time, 0.0) << "oldest first";
      p.time = 99;
      EXPECT_TRUE(ring.SetNextPt(p)) << "room again after one is taken";
    }
  }
}

TEST(CircBufferTest, EmptyRingLeavesTheTargetAlone) {
  CircBuffer ring(3);
  DataPt target;
  target.time = 5;
  EXPECT_FALSE(ring.HasData());
  EXPECT_FALSE(ring.GetLastPt(target));
  EXPECT_EQ(target.time, 5);
  DataPt invalid;
  EXPECT_FALSE(invalid.IsValid());
  // Only the time differs from the default point, so validity hangs on the time alone, and a
  // negative time is not invalid as such.
  invalid.time = -1.0000001;
  EXPECT_TRUE(invalid.IsValid());
}

TEST(PropertyTest, StringsReadBackAtMost254Characters) {
  struct Record { char text[256]; double d; } record{};
  // The row carries the byte offset of its field. SetValue and GetValue take the start of the
  // record and find the field from that offset, so one pair of functions serves any plain record.
  DevPropertyProps row{"Text", DevPropString, offsetof(Record, text), 0};
  // The 300 characters are longer than the 256-byte field, so the write has to cut them; 254 of
  // them come back.
  SetValue(row, PropString(std::string(300, 'x')), &record);
  DevPropertyStruct out{};
  GetValue(&record, row, out);
  EXPECT_EQ(std::string(out.str), std::string(254, 'x'));
  DevPropertyProps drow{"D", DevPropDouble, offsetof(Record, d), 0};
  SetValue(drow, PropDouble(2.5), &record);
  EXPECT_EQ(record.d, 2.5);
}

TEST(PropertyTest, UnknownNamesStayUnresolvedAndHasDeviceIsExact) {
  FakeDevice device("A", nullptr);
  IODeviceStruct entry;
  entry.properties = {DevProperty("Key Name", PropString("")), DevProperty("Nope", PropInt(1))};
  // SetDev looks up each property name in the device's own table and stores its index, 0 for "Key
  // Name" and -1 for a name the device does not have. SetProperty then refuses the unresolved
  // entry.
  entry.SetDev(&device);
  EXPECT_EQ(entry.properties[0].index, 0);
  EXPECT_EQ(entry.properties[1].index, -1);
  EXPECT_FALSE(entry.SetProperty(1));
  EventStruct step;
  // The step gets a copy of the entry, so the device has to be set before this line for the step
  // to know it.
  step.devices = {entry};
  EXPECT_TRUE(step.HasDevice(&FakeDevice::Class()));
  EXPECT_FALSE(step.HasDevice(&BaseEventDevice::Class())) << "a base class does not count";
}

// A default-constructed archive stores, so this returns what the device writes: a 20-byte header,
// with the total size at offset 16, followed by the class data.
std::vector<uint8_t> BlockOf(BaseEventDevice& d) {
  platform::Archive out;
  d.Serialize(out);
  return out.TakeBuffer();
}

TEST(SettingsBlockTest, EmptyAndShortBlocksBecomeTwentyBytes) {
  std::vector<uint8_t> empty;
  platform::Archive out;
  // An empty array is still written as a full header, so a reader finds a block in the stream even
  // when there are no settings.
  SerializeDeviceBlock(out, empty);
  std::vector<uint8_t> bytes = out.TakeBuffer();
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes[16], 20);

  // A stored size of 8 loads as a bare header with its size corrected.
  std::vector<uint8_t> shortBlock(20, 0);
  // The size is a 32-bit little-endian field. The other three bytes are zero, so setting the
  // lowest one makes it 8, less than the header itself.
  shortBlock[16] = 8;
  platform::Archive in(shortBlock);
  std::vector<uint8_t> loaded;
  SerializeDeviceBlock(in, loaded);
  ASSERT_EQ(loaded.size(), 20u);
  EXPECT_EQ(loaded[16], 20);

  // Fewer than 20 bytes leave the array alone.
  platform::Archive tiny(std::vector<uint8_t>(10, 0));
  // The archive holds 10 bytes, too few for a header. The old content must survive, so a caller
  // cannot tell from the array alone that nothing was loaded.
  std::vector<uint8_t> kept{1, 2, 3};
  SerializeDeviceBlock(tiny, kept);
  EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));

  // Applying the empty block changes nothing.
  FakeDevice d("A", nullptr);
  d.value = 7;
  // The block is all header: its size of 20 leaves no class data from which the value could be
  // read.
  platform::Archive apply(bytes);
  d.Serialize(apply);
  EXPECT_EQ(d.value, 7);
}

TEST(SettingsBlockTest, ForeignBlocksAreSkippedWholeAndRoundTripsKeepBytes) {
  FakeDevice a("A", nullptr);
  a.value = 42;
  std::vector<uint8_t> block = BlockOf(a);
  // 20 header bytes plus the one int32_t that FakeDevice stores.
  ASSERT_EQ(block.size(), 24u);

  // OtherFake inherits the same serialization and differs only in its class ID, so the ID alone
  // decides that the block is not applied.
  OtherFake b("B", nullptr);
  b.value = 5;
  std::vector<uint8_t> two = block;
  two.push_back(0xEE);  // what follows the block stays in the stream
  platform::Archive in(two);
  // All 24 bytes are consumed although none are applied. If the reader stopped early, whatever
  // follows in the stream would be read from the wrong position.
  b.Serialize(in);
  EXPECT_EQ(b.value, 5);
  EXPECT_EQ(in.Remaining(), 1u);

  FakeDevice c("C", nullptr);
  platform::Archive own(block);
  c.Serialize(own);
  EXPECT_EQ(c.value, 42);

  // Here no device takes part: the block is carried as raw bytes and must come out identical, so
  // settings of a class that is not loaded survive a load and save.
  platform::Archive load(block);
  std::vector<uint8_t> copy;
  SerializeDeviceBlock(load, copy);
  platform::Archive store;
  SerializeDeviceBlock(store, copy);
  EXPECT_EQ(store.TakeBuffer(), block);
}

TEST(SettingsBlockTest, SizesBeyondTheArchiveAreRefused) {
  std::vector<uint8_t> header(20, 0);
  // The header claims almost 4 GB while the archive ends right after it. The size has to be
  // checked against what remains before it is used.
  const uint32_t huge = 0xFFFFFF00u;
  std::memcpy(header.data() + 16, &huge, 4);
  platform::Archive in(header);
  std::vector<uint8_t> block;
  EXPECT_THROW(SerializeDeviceBlock(in, block), platform::ArchiveError);
  // A block that says it is longer than its class data is read no further.
  FakeDevice d("A", nullptr);
  std::vector<uint8_t> own = BlockOf(d);
  // The size counts the header, so 22 leaves 22 - 20 = 2 data bytes.
  own[16] = 22;  // claims 2 data bytes, the class reads 4
  // The stream is cut to the claimed length, so a read of the full 4 bytes would run past its end.
  // Loading must neither throw nor leave any of the 22 bytes behind.
  own.resize(22);
  platform::Archive bounded(own);
  EXPECT_NO_THROW(d.Serialize(bounded));
  EXPECT_EQ(bounded.Remaining(), 0u);
}

TEST(SettingsKeyTest, AbsolutePathsAndTheDeviceSubtree) {
  platform::Registry::ResetForTests();
  platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Instrument Drivers\\X");
  // The two results are independent: a key can open and still lie outside the device subtree, as
  // the plain Software key does. The Instrument Drivers key itself counts as part of the subtree.
  struct Case { const char* text; bool opens; bool deviceSubtree; } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Halvex\\Velrix EDS\\Instrument Drivers\\X", true, true},
      {"HKEY_CURRENT_USER\\\\Software\\\\Halvex\\Velrix EDS\\Instrument Drivers", true, true},  // empty parts
      {"HKEY_CURRENT_USER\\Software", true, false},
      {"HKEY_CLASSES_ROOT\\Software", false, false},
      {"Velrix EDS", false, false},
      {"\\Software", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenAbsoluteKey(c.text, false).IsOpen(), c.opens) << c.text;
    EXPECT_EQ(IsDeviceSettingsPath(c.text), c.deviceSubtree) << c.text;
  }
  FakeDevice d("A", nullptr);
  // Property 0 is the key name. It takes a path below Instrument Drivers and refuses Users, a
  // neighbour under the same parent.
  EXPECT_FALSE(d.SetProperty(0, PropString("HKEY_CURRENT_USER\\Software\\Halvex\\Velrix EDS\\Users")));
  EXPECT_TRUE(d.SetProperty(0, PropString(cases[0].text)));
}

TEST(DeviceListTest, UnlinkKeepsOrderAndUnloadDeletesAll) {
  // Starts from an empty list, since the checks below expect exactly the devices made here.
  DeleteAllDevices();
  // The constructor links the device into the list and the destructor takes it out, so no call
  // registers it. New devices go to the front, which is why c comes before a.
  auto* a = new BaseDevice;
  auto* b = new BaseDevice;
  auto* c = new BaseDevice;
  delete b;
  EXPECT_EQ(GetNextDevice(nullptr), c);
  EXPECT_EQ(GetNextDevice(c), a);
  EXPECT_EQ(GetNextDevice(a), nullptr);
  // The pointer is dropped on purpose, because the list is enough to delete it. DeleteAllDevices
  // calls delete on what it finds, so a and c are dangling afterwards.
  new BaseDevice;
  DeleteAllDevices();
  EXPECT_EQ(GetNextDevice(nullptr), nullptr);
}

TEST(DriverStoreTest, KeepsUnloadableAssignmentsAndFindsExactNames) {
  platform::Registry::ResetForTests();
  // The process ID in the name keeps test processes running at the same time out of each other's
  // folder.
  fs::path folder = fs::temp_directory_path() / ("velrix-drivers-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  SetDriverFolder(folder);
  DeviceDriverInfoStruct d;
  d.resource = "ASRL1::INSTR";
  d.description = "RS-232 Port 1";
  d.driverFile = "missing.hvd";
  ASSERT_TRUE(WriteDevices("Velrix EDS", {d}));
  std::vector<DeviceDriverInfoStruct> list;
  // False means that at least one driver could not be loaded, not that the list is unusable: it is
  // filled all the same, with the entry marked unavailable. Dropping the entry would lose the
  // user's assignment at the next write.
  EXPECT_FALSE(ReadDevices("Velrix EDS", list)) << "its driver is not there";
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].available);
  EXPECT_EQ(list[0].driverFile, "missing.hvd") << "the assignment is kept";
  // The result is an index into the list, so 0 is a hit and -1 a miss. Names are compared with
  // case.
  EXPECT_EQ(FindDevice("ASRL1::INSTR", list), 0);
  EXPECT_EQ(FindDevice("asrl1::INSTR", list), -1);

  // Writing an empty list removes the old entries but leaves the key itself in place, and reading
  // it back counts as success.
  ASSERT_TRUE(WriteDevices("Velrix EDS", {}));
  EXPECT_TRUE(ReadDevices("Velrix EDS", list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(OpenDeviceKey("Velrix EDS").OpenSub("Assigned Drivers").IsOpen());
  // The driver folder is a process-wide setting and would otherwise go on naming a directory that
  // the next line deletes.
  SetDriverFolder({});
  fs::remove_all(folder);
}

TEST(DriverStoreTest, PluginsMustBePrivateAndInsideTheFolder) {
  fs::path folder = fs::temp_directory_path() / ("velrix-trust-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(folder / "good.hvd") << "x";
  std::ofstream(folder / "open.hvd") << "x";
  std::ofstream(folder / "other.so") << "x";
  // The replace option sets exactly these bits, so the outcome does not depend on the umask under
  // which the files were created.
  fs::permissions(folder / "good.hvd", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::permissions(folder / "open.hvd", fs::perms::all, fs::perm_options::replace);
  // The fourth path leaves the folder through ".." and comes back to good.hvd, so paths are judged
  // by where they lead, not by their text. The last is relative and does not lead into the folder.
  struct Case { fs::path file; bool trusted; } cases[] = {
      {folder / "good.hvd", true},
      {folder / "open.hvd", false},
      {folder / "other.so", false},
      {folder / ".." / fs::path(folder).filename() / "good.hvd", true},
      {"good.hvd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedPlugin(c.file, folder), c.trusted) << c.file;
  // The file keeps its own mode and was accepted a moment ago; only the folder changes. Whoever
  // can write to the folder can replace the file, so both modes count.
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  EXPECT_FALSE(IsTrustedPlugin(folder / "good.hvd", folder)) << "a folder others can write";
  fs::remove_all(folder);
}

TEST(BuiltInTest, ResourceKinds) {
  // Some names share a beginning, so the longer one must be tried first: GPIB-VXI0 would otherwise
  // pass for GPIB. A name of no known kind, such as PXI0, falls back to serial.
  struct Case { const char* name; int type; } cases[] = {
      {"NIBOARD2", InstrNIDAQ}, {"NIMXBOARD1", InstrNIDAQmx}, {"HANDEL0", InstrHandel},
      {"GPIB-VXI0::1::INSTR", InstrGPIBVXI}, {"VXI0::1::INSTR", InstrVXI}, {"GPIB0::5::INSTR", InstrGPIB},
      {"ASRL1::INSTR", InstrSerial}, {"TCPIP0::host::INSTR", InstrTCPIP}, {"PXI0", InstrSerial},
  };
  for (const auto& c : cases) EXPECT_EQ(GetInstrType(c.name), c.type) << c.name;
  DeviceDriverInfoStruct board;
  board.resource = "NIBOARD2";
  DriverHandle driver;
  // A board succeeds with a null handle, so callers must go by the return value and not take null
  // for a failure.
  EXPECT_TRUE(board.LoadDriver(driver));
  EXPECT_EQ(driver, nullptr);
}

TEST(VisaTest, VersionsAndStatusTexts) {
  // The major number sits above bit 20, the minor in bits 8 to 19 and the sub-minor in the low 8
  // bits: 0x00200200 splits into 2, 2 and 0.
  EXPECT_EQ(FormatVISAVersion(0x00200200), "2.2.0");
  EXPECT_EQ(FormatVISAVersion((5u << 20) + (1u << 8)), "5.1.0");
  // The reset registry names no library path, so the program directory has to be set before the
  // VISADev is constructed.
  EnsureProgramDir();
  platform::Registry::ResetForTests();
  VISADev visa(nullptr);
  ASSERT_TRUE(visa.IsLoaded()) << visa.GetErrorStr();
  // VISA reports errors as negative codes, while this one is positive and counts as success.
  EXPECT_TRUE(visa.CheckStatus(VI_SUCCESS_MAX_CNT));
  EXPECT_TRUE(visa.GetErrorStr().empty()) << "warnings are not recorded";
  EXPECT_FALSE(visa.CheckStatus(-5));
  // A code without a text of its own falls back to its number. The next failure then replaces this
  // text.
  EXPECT_EQ(visa.GetErrorStr(), "Unknown Error Code -5");
  EXPECT_FALSE(visa.CheckStatus(VI_ERROR_TMO));
  EXPECT_EQ(visa.GetErrorStr(), "Timeout condition.");
  void* address = nullptr;
  EXPECT_TRUE(visa.MapAddress(0, 0, 0, 0, nullptr, &address)) << "missing entry: nothing called, success";
  InterfaceStruct info;
  GetVISAInfo(info);
  EXPECT_EQ(info.driverVersion, "1.0.1");
  EXPECT_EQ(info.interfaceVersion, "2.2.0");
  EXPECT_EQ(info.manufacturer, "Halvex Inc.");
}

TEST(VisaTest, WithoutALibraryOpenFails) {
  platform::Registry::ResetForTests();
  // A configured path is binding: when it cannot be loaded, no other library is tried, and the
  // constructor already records the error.
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).SetString("Library Path", "/nonexistent/libvisa32.so");
  VISADev visa(nullptr);
  EXPECT_EQ(visa.GetErrorStr(), "No VISA library available. Ensure VISA32.DLL is installed on your system.");
  EXPECT_FALSE(visa.Open("ASRL1::INSTR"));
  EXPECT_FALSE(visa.IsOpen());
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).DeleteValue("Library Path");
}

// A VISA event device with an empty settings block.
class PlainVisaDevice : public VISAEventDev {
 public:
  using VISAEventDev::VISAEventDev;
  void SerializeSettings(platform::Archive&) override {}
  std::array<uint8_t, 16> GetClassID() const override { return {}; }
};

TEST(VisaTest, EventDevicePollsTheSessionAtMostEvery500ms) {
  EnsureProgramDir();
  platform::Registry::ResetForTests();
  ManualClock clock(1000.0);
  // Declared after the clock, so it is destroyed first and the manual clock is never in use after
  // its end.
  ScopedDeviceClock use(clock);
  VISADev session(nullptr);
  PlainVisaDevice device(nullptr, session, "ASRL1::INSTR", "Counts", 0);
  session.SetErrorStr("session failed");
  EXPECT_TRUE(device.IsError()) << "first call asks the session";
  session.ClearError();
  EXPECT_FALSE(device.IsError());
  session.SetErrorStr("again");
  clock.Advance(0.1);
  EXPECT_FALSE(device.IsError()) << "100 ms later the session is not asked";
  // Now 0.6 s have passed since the poll at 1000.0, more than the 0.5 s interval, so the session
  // is asked again and its text is taken over by the device.
  clock.Advance(0.5);
  EXPECT_TRUE(device.IsError());
  EXPECT_EQ(device.GetErrorStr(), "again");
  device.ClearError();
  EXPECT_FALSE(device.IsLastError());

  PlainVisaDevice same(nullptr, session, "ASRL1::INSTR", "Other", 0);
  PlainVisaDevice other(nullptr, session, "ASRL2::INSTR", "Other", 0);
  FakeDevice unrelated("F", nullptr);
  // The resource name decides, not the device's own name: "Counts" and "Other" share ASRL1. A
  // device that is not a VISA device never matches.
  EXPECT_TRUE(device.IsSameInstrument(same));
  EXPECT_FALSE(device.IsSameInstrument(other));
  EXPECT_FALSE(device.IsSameInstrument(unrelated));
}

}  // namespace

namespace {

// Records what the events bring.
class EventRecorder : public VISADev {
 public:
  EventRecorder() : VISADev(nullptr) {}
  void ProcessSRQ(unsigned short stb) override { seen.push_back("SRQ " + std::to_string(stb)); }
  void ProcessTRIG(short id) override { seen.push_back("TRIG " + std::to_string(id)); }
  void ProcessVXISIGP(unsigned short id) override { seen.push_back("SIGP " + std::to_string(id)); }
  void ProcessVXIVME(unsigned long id, short level) override {
    seen.push_back("VME " + std::to_string(id) + " " + std::to_string(level));
  }
  std::vector<std::string> seen;
};

TEST(VisaTest, EventsReachTheirReactionsByHandlerAndByQueue) {
  platform::Registry::ResetForTests();
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).SetString("Library Path", FAKE_VISA_PATH);
  EventRecorder visa;
  ASSERT_TRUE(visa.Open("GPIB0::5::INSTR")) << visa.GetErrorStr();
  EXPECT_FALSE(visa.IsError()) << "no event enabled: nothing polled";
  // A handler gets the status byte the instrument reports.
  ASSERT_TRUE(visa.SetSRQHandling(true, false));
  // The second argument chooses the way of delivery: false installs a handler, as for SRQ above,
  // and true queues the event until it is polled.
  ASSERT_TRUE(visa.SetTRIGHandling(true, true));
  ASSERT_TRUE(visa.SetVXISIGPHandling(true, true));
  ASSERT_TRUE(visa.SetVXIVMEHandling(true, true));
  // IsError is also what fetches queued events and passes them to the Process methods. Four calls
  // are more than the three queued events need, so the last also meets an empty queue.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(visa.IsError()) << visa.GetErrorStr();
  // The numbers are printed in decimal: 4660 is 0x1234 and 43981 is 0xABCD.
  EXPECT_EQ(visa.seen, (std::vector<std::string>{"SRQ 65", "TRIG 3", "SIGP 4660", "VME 43981 5"}));
  using ClosedFn = int();
  // Loading a library that is already loaded gives the same instance, so this handle sees the
  // counter that the calls of visa have changed.
  platform::DynamicLibrary fake;
  ASSERT_TRUE(fake.Load(FAKE_VISA_PATH));
  EXPECT_EQ(fake.Function<ClosedFn>("FakeVisaClosedContexts")(), 3) << "every queued event's context is closed";
  EXPECT_TRUE(visa.SetTRIGHandling(false, true));
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).DeleteValue("Library Path");
}

TEST(VisaTest, RegisterMovesMapsPeeksAndPokesReachTheLibrary) {
  platform::Registry::ResetForTests();
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).SetString("Library Path", FAKE_VISA_PATH);
  const std::string logPath = (std::filesystem::path(std::getenv("VELRIX_CONFIG_DIR")) / "visa_moves.log").string();
  {
    // The inner block ends the log before the file is read below. The log is declared before visa,
    // which holds a pointer to it, and so outlives it.
    LogStruct log(logPath, false);
    VISADev visa(&log);
    ASSERT_TRUE(visa.Open("VXI0::1::INSTR")) << visa.GetErrorStr();
    ViUInt8 bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(visa.MoveOut8(1, 0, 4, bytes));
    ViUInt16 words[2] = {};
    // The four bytes are read back as two little-endian words: 1, 2 becomes 0x0201 and 3, 4
    // becomes 0x0403.
    ASSERT_TRUE(visa.MoveIn16(1, 0, 2, words));
    EXPECT_EQ(words[0], 0x0201);
    EXPECT_EQ(words[1], 0x0403);
    // The length counts elements, not bytes: one 32-bit element carries all four bytes from offset
    // 0 to offset 8.
    ASSERT_TRUE(visa.Move(1, 0, 32, 1, 8, 32, 1));
    ViUInt32 moved = 0;
    ASSERT_TRUE(visa.MoveIn32(1, 8, 1, &moved));
    EXPECT_EQ(moved, 0x04030201u);

    void* address = nullptr;
    ASSERT_TRUE(visa.MapAddress(1, 16, 16, 0, nullptr, &address));
    ASSERT_NE(address, nullptr);
    // Pokes and peeks return no status, so their effect is checked by reading the same place with
    // narrower widths: the low half is 0xF00D and the low byte 0x0D.
    visa.Poke32(address, 0xCAFEF00Du);
    ViUInt16 half = 0;
    visa.Peek16(address, &half);
    EXPECT_EQ(half, 0xF00D);
    ViUInt8 low = 0;
    visa.Peek8(address, &low);
    EXPECT_EQ(low, 0x0D);
    ViUInt32 back = 0;
    // Offset 16 is the base of the mapped window, so this reads the poked value by the other
    // route.
    ASSERT_TRUE(visa.MoveIn32(1, 16, 1, &back));
    EXPECT_EQ(back, 0xCAFEF00Du) << "a poke lands in the mapped space";
    EXPECT_TRUE(visa.UnmapAddress());

    // Another VISA object than the instrument session closes on its own.
    using ClosedFn = int();
    platform::DynamicLibrary fake;
    ASSERT_TRUE(fake.Load(FAKE_VISA_PATH));
    // The counter belongs to the library and may already have counted other closes, so only the
    // difference is checked.
    const int before = fake.Function<ClosedFn>("FakeVisaClosedContexts")();
    EXPECT_TRUE(visa.Close(ViObject{200}));
    EXPECT_EQ(fake.Function<ClosedFn>("FakeVisaClosedContexts")(), before + 1);
    EXPECT_TRUE(visa.IsOpen()) << "the instrument session stays open";

    // A block past the end of the space is refused with the library's text.
    ViUInt32 far[4] = {};
    // Four 32-bit elements from offset 60 would cover bytes 60 to 75.
    EXPECT_FALSE(visa.MoveIn32(1, 60, 4, far));
    EXPECT_EQ(visa.GetErrorStr(), "fake status");
  }
  std::ifstream in(logPath);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("viMoveOut8"), std::string::npos) << text;
  EXPECT_NE(text.find("viPoke32"), std::string::npos) << text;
  // The bracket matters: without it the viMoveOut8 entry would satisfy this search too.
  EXPECT_NE(text.find("viMove("), std::string::npos) << text;
  platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey).DeleteValue("Library Path");
}

}  // namespace
