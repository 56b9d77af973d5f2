// The NI-DAQ channel device and its acquisition group.
#include "devices/nidaqdev.h"

#include "devices/devhelpers.h"
#include "kolmmfc/logstruct.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {
constexpr const char* kBoardsKey = "National Instruments Boards";
constexpr const char* kOverrun = "Intermediate buffer overrun error";
constexpr const char* kNoMemory = "Allocation of channel gain buffers failed";

std::string ChannelKeyName(int channel) { return "Channel " + std::to_string(channel); }
}  // namespace

// The channels of one board and one timing, served by one scan.
struct NIAcqGroup {
  // The group keeps a reference to the board of the device that allocated it, so it must not
  // outlive that device.
  explicit NIAcqGroup(NIBoardDev& b) : board(b) {}

  NIBoardDev& board;
  bool continuous = false;
  // Entry k here matches entry k of channels and gains, and the k-th reading within a scan.
  // DeliverScan relies on this order to route each reading.
  std::vector<int> members;  // indices in the event's device list, the leader first
  // Holds scans times members values: with two channels, scan 3 starts at element 6. The driver
  // fills it while an acquisition runs, so it must not be resized or freed before the acquisition
  // is over.
  std::vector<i16> samples;  // channel-interleaved readings
  // Sized only for continuous runs, where DAQ_DB_Transfer copies each finished half of samples
  // into it.
  std::vector<i16> half;     // one half of the double buffer
  std::vector<i16> channels, gains;
  TimebaseTypes timebase = Timebase20MHz;
  u16 interval = 0;
  int points = 0;
  double rate = 0;
  long current = 0;    // next scan to deliver
  long available = 0;  // scans in the sample buffer
  bool running = false;

  // True for one point, or for no point count and no rate. BeginRun then reads each channel
  // directly and starts no timed acquisition.
  bool SingleRead() const { return points == 1 || (points == 0 && rate == 0); }
};

const DeviceClass& NIBoardEventDev::Class() {
  static const DeviceClass record{"NIBoardEventDev", &BaseEventDevice::Class()};
  return record;
}

NIBoardEventDev::NIBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, int exponent,
                                 short device, const std::string& capability, int channel)
    : NIChannelDevice(registryKey, resource, capability, channel, exponent), board_(log, device) {
  // The kind has to be set before the settings are loaded, because ReadINI(key) reads the strain
  // values only for a strain channel.
  settings_.kind = NIKindOf(capability);
  BaseEventDevice::ReadINI();
}

NIBoardEventDev::NIBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource, short device,
                                 const std::string& capability, int channel)
    : NIChannelDevice(registryKey, resource, capability, channel), board_(log, device) {
  settings_.kind = NIKindOf(capability);
  BaseEventDevice::ReadINI();
}

// Defined here, where NIAcqGroup is a complete type, so that destroying group_ can delete it.
NIBoardEventDev::~NIBoardEventDev() = default;

std::array<uint8_t, 16> NIBoardEventDev::GetClassID() const {
  // The words 0x22D3A3B0, 0x43CB8739, 0x9A3122A6, 0xB813D223, little-endian.
  return {0xB0, 0xA3, 0xD3, 0x22, 0x39, 0x87, 0xCB, 0x43, 0xA6, 0x22, 0x31, 0x9A, 0x23, 0xD2, 0x13, 0xB8};
}

// The kind itself is not stored. The strain block follows only for strain channels, so the loading
// object must have been built with the same capability as the one that stored the data.
void NIBoardEventDev::SerializeSettings(platform::Archive& ar) {
  NIChannelSettings& s = settings_;
  const bool strain = s.kind == NIKindStrain;
  if (ar.IsStoring()) {
    ar << int32_t{1} << s.accessoryType << s.maxVoltage << int32_t{s.bipolar ? 1 : 0} << s.channelMode
       << int32_t{s.gain} << s.circularBufferSize;
    if (strain) SerializeStrainSettings(ar, s.strain);
    return;
  }
  int32_t version = 0;
  ar >> version;
  // With any other version nothing more is read and the current settings stay as they are.
  if (version != 1) return;
  int32_t bipolar = 0, gain = 0;
  ar >> s.accessoryType >> s.maxVoltage >> bipolar >> s.channelMode >> gain >> s.circularBufferSize;
  s.bipolar = bipolar != 0;
  s.gain = static_cast<int16_t>(gain);
  // Stored numbers are forced into range: a channel mode of 7 loads as 2, for example.
  s.accessoryType = std::clamp(s.accessoryType, 0, 1);
  s.channelMode = std::clamp(s.channelMode, 0, 2);
  if (strain) SerializeStrainSettings(ar, s.strain);
}

// Each value falls back to the current setting, and a missing key skips its whole section, so a
// partial registry leaves the rest unchanged.
void NIBoardEventDev::ReadINI(const platform::RegKey& key) {
  NIChannelSettings& s = settings_;
  if (key.IsOpen()) {
    platform::RegKey boards = OpenDevKeySubKey(key, kBoardsKey);
    platform::RegKey board = boards.IsOpen() ? OpenDevKeySubKey(boards, board_.GetResourceStr()) : platform::RegKey();
    if (board.IsOpen()) {
      // The range values live in one of two places. Boards with perChannelSettings keep them under
      // each channel key; the others keep one set under the board key. WriteINI makes the same
      // choice.
      auto readRange = [&](const platform::RegKey& k) {
        s.bipolar = GetDevKeyInt(k, "Bipolar", s.bipolar ? 1 : 0) != 0;
        s.maxVoltage = GetDevKeyDouble(k, "Maximum Voltage", s.maxVoltage);
        s.channelMode = std::clamp(GetDevKeyInt(k, "Channel Mode", s.channelMode), 0, 2);
      };
      s.accessoryType = std::clamp(GetDevKeyInt(board, "Accessory Type", s.accessoryType), 0, 1);
      if (!board_.GetProps().perChannelSettings) readRange(board);
      platform::RegKey channel = OpenDevKeySubKey(board, ChannelKeyName(channel_));
      if (channel.IsOpen()) {
        s.gain = static_cast<int16_t>(GetDevKeyInt(channel, "Gain", s.gain));
        s.circularBufferSize = GetDevKeyInt(channel, "Circular Buffer Size", s.circularBufferSize);
        if (s.kind == NIKindStrain) ReadStrainINI(channel, s.strain);
        if (board_.GetProps().perChannelSettings) readRange(channel);
      }
    }
  }
  ring_.SetPtsPerPt(1);
}

void NIBoardEventDev::WriteINI(platform::RegKey& key) const {
  if (!key.IsOpen()) return;
  const NIChannelSettings& s = settings_;
  platform::RegKey boards = GetDevKeySubKey(key, kBoardsKey);
  platform::RegKey board = GetDevKeySubKey(boards, board_.GetResourceStr());
  platform::RegKey channel = GetDevKeySubKey(board, ChannelKeyName(channel_));
  // Both keys are required before the first write, so a failure to get either one leaves no
  // half-written settings.
  if (!board.IsOpen() || !channel.IsOpen()) return;
  WriteDevKeyInt(board, "Accessory Type", s.accessoryType);
  // When the range belongs to the board, its channels share these values and the last channel
  // written decides them.
  platform::RegKey& rangeKey = board_.GetProps().perChannelSettings ? channel : board;
  WriteDevKeyInt(rangeKey, "Bipolar", s.bipolar ? 1 : 0);
  WriteDevKeyDouble(rangeKey, "Maximum Voltage", s.maxVoltage);
  WriteDevKeyInt(rangeKey, "Channel Mode", s.channelMode);
  WriteDevKeyInt(channel, "Gain", s.gain);
  WriteDevKeyInt(channel, "Circular Buffer Size", s.circularBufferSize);
  if (s.kind == NIKindStrain) WriteStrainINI(channel, s.strain);
}

bool NIBoardEventDev::CheckConfig() {
  NIDeviceCapabilityStruct cap;
  GetNIDeviceCapability(board_.GetDeviceType(), cap);
  const NIChannelSettings& s = settings_;
  if (!cap.ValidChannel(channel_, s.channelMode == AIDifferential)) return false;
  const double range = s.bipolar ? cap.bipolarRange : cap.unipolarRange;
  // In effect this asks for equality: neighbouring doubles near 10 differ by about 1.8e-15, far
  // above the tolerance. The voltage must therefore be exactly the range listed for the chosen
  // polarity.
  if (std::fabs(s.maxVoltage - range) >= 1e-300) return false;
  return cap.ValidGain(s.bipolar, s.gain);
}

bool NIBoardEventDev::IsError() { return !error_.empty() || board_.IsLastError(); }
bool NIBoardEventDev::IsLastError() { return IsError(); }
// The device's own error, such as an overrun, takes precedence over the text held by the board.
// ClearError has to empty both.
std::string NIBoardEventDev::GetErrorStr() { return !error_.empty() ? error_ : board_.GetErrorStr(); }

void NIBoardEventDev::ClearError() {
  error_.clear();
  board_.ClearError();
}

bool NIBoardEventDev::Open() {
  const double v = settings_.maxVoltage;
  // The driver takes whole volts, so the range is rounded half away from zero: 4.5 becomes 5 and
  // -4.5 becomes -5.
  const short range = static_cast<short>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
  // A board that keeps one range for all its channels is configured with -1 in place of a channel
  // number.
  const i16 channel = board_.GetProps().perChannelSettings ? static_cast<i16>(channel_) : i16{-1};
  if (!board_.AI_Configure(channel, static_cast<AIChannelModes>(settings_.channelMode), range, !settings_.bipolar,
                           false))
    return false;
  return board_.AI_Clear_Checked();
}

bool NIBoardEventDev::Close() {
  group_.reset();
  return true;
}

bool NIBoardEventDev::IsSameInstrument(const BaseEventDevice& other) const {
  // The class test makes the cast below valid; a device of an unrelated class counts as another
  // instrument.
  if (!other.GetRuntimeClass()->IsDerivedFrom(&Class())) return false;
  return static_cast<const NIBoardEventDev&>(other).board_.GetDeviceNum() == board_.GetDeviceNum();
}

bool NIBoardEventDev::Allocate(int index, EventStruct& step, double span) {
  group_.reset();
  auto& devs = step.devices;
  // Channels share a scan when they are of this class, on the same board,
  // and timed alike; channels of another board get a group of their own.
  std::vector<int> members = NIGroupMembers(step, index, Class(), [](const BaseEventDevice& a, const BaseEventDevice& b) {
    return static_cast<const NIBoardEventDev&>(a).board_.GetDeviceNum() ==
           static_cast<const NIBoardEventDev&>(b).board_.GetDeviceNum();
  });
  // Success without a group: this device is served by the leader's group. Its own IsDone then
  // reports true and its EndRun does nothing.
  if (members.empty()) return true;

  std::unique_ptr<NIAcqGroup> group;
  long n = 1;
  try {
    group = std::make_unique<NIAcqGroup>(board_);
    NIAcqGroup& g = *group;
    g.members = members;
    g.points = props_.points;
    g.rate = props_.rate;
    // No point count but a rate means an open-ended run with a double buffer. At 100 scans per
    // second, a span of 1 and two channels, n is 100, samples holds 200 values and half holds 100,
    // which is 50 scans.
    g.continuous = g.points == 0 && g.rate != 0;
    n = g.continuous ? ContinuousBufferSize(span, g.rate) : std::max(g.points, 1);
    const size_t m = members.size();
    g.samples.assign(static_cast<size_t>(n) * m, 0);
    if (g.continuous) g.half.assign(static_cast<size_t>(n) * m / 2, 0);
    for (int j : members) {
      auto* member = static_cast<NIBoardEventDev*>(devs[j].device);
      // Each member contributes its own channel and gain, while points and rate come from the
      // leader.
      g.channels.push_back(static_cast<i16>(member->channel_));
      g.gains.push_back(member->settings_.gain);
    }
  } catch (const std::bad_alloc&) {
    error_ = kNoMemory;
    return false;
  }
  NIAcqGroup& g = *group;
  bool ok = board_.DAQ_DB_Config(g.continuous);
  if (g.rate == 0) {
    g.timebase = board_.GetProps().defaultTimebase;
    g.interval = 0;
  } else {
    // The call stands before "&& ok" so that the timebase and interval are computed even when the
    // buffer configuration failed.
    ok = board_.DAQ_Rate(g.rate, false, g.timebase, g.interval) && ok;
  }
  group_ = std::move(group);
  return ok;
}

bool NIBoardEventDev::BeginRun(int, EventStruct&) {
  if (!group_) return false;
  NIAcqGroup& g = *group_;
  g.current = g.available = 0;
  const size_t m = g.members.size();
  if (g.SingleRead()) {
    for (size_t k = 0; k < m; ++k) {
      g.samples[k] = 0;
      if (!board_.CheckStatus(board_.AI_Read(g.channels[k], g.gains[k], &g.samples[k], true), "AI_Read"))
        return false;
    }
    g.available = 1;
    return true;
  }
  // The driver counts single readings, not scans, so this is scans times channels.
  const u32 length = static_cast<u32>(g.samples.size());
  if (m == 1) {
    // The cast to short keeps the bits, and the wrapper casts back to u16: an interval of 50000
    // travels as -15536 and arrives as 50000.
    if (!board_.DAQ_Start(g.channels[0], g.gains[0], length, g.timebase, static_cast<short>(g.interval),
                          g.samples.data()))
      return false;
    g.running = true;
    return true;
  }
  // The channel clock at the board's highest rate, the scan clock at the
  // group's rate.
  TimebaseTypes sampleTimebase = Timebase20MHz;
  u16 sampleInterval = 0;
  if (!board_.DAQ_Rate(board_.GetProps().maxSampleRate, false, sampleTimebase, sampleInterval)) return false;
  // The channel list must be set up before SCAN_Start, which names only the buffer and the two
  // clocks.
  if (!board_.SCAN_Setup(static_cast<i16>(m), g.channels.data(), g.gains.data())) return false;
  if (!board_.SCAN_Start(length, sampleTimebase, sampleInterval, g.timebase, g.interval, g.samples.data()))
    return false;
  g.running = true;
  return true;
}

bool NIBoardEventDev::Ready() {
  if (!group_) return false;
  NIAcqGroup& g = *group_;
  if (g.continuous) {
    bool half = false, stopped = false;
    // Continuous data is handed over half a buffer at a time, so a partly filled half does not
    // count as ready.
    return board_.DAQ_DB_HalfReady(half, stopped) && half;
  }
  if (!g.running) return true;
  bool stopped = false;
  u32 retrieved = 0;
  if (!board_.DAQ_Check(stopped, retrieved)) return false;
  // Integer division keeps only complete scans: 7 readings from two channels make 3 scans, and the
  // odd reading waits for the next check.
  g.available = static_cast<long>(retrieved / g.members.size());
  if (stopped) g.running = false;
  // A stopped acquisition is ready even without new scans, so the caller is not left waiting for
  // data that will not come.
  return g.available > g.current || stopped;
}

double NIBoardEventDev::Volts(i16 channel, i16 gain, i16 reading) {
  double volts = 0;
  // A failed conversion yields 0.0. CheckStatus also refuses while an earlier error is pending, so
  // that error has to be cleared before readings convert again.
  if (!board_.CheckStatus(board_.AI_VScale(channel, gain, 1.0, 0.0, reading, &volts), "AI_VScale")) return 0.0;
  return volts;
}

double NIBoardEventDev::ValueOf(double volts) const {
  return settings_.kind == NIKindStrain ? StrainFromVolts(volts, settings_.strain) : volts;
}

bool NIBoardEventDev::DeliverScan(EventStruct& step, unsigned scan, double time, const i16* readings) {
  NIAcqGroup& g = *group_;
  for (size_t m = 0; m < g.members.size(); ++m) {
    IODeviceStruct& entry = step.devices[g.members[m]];
    auto* member = static_cast<NIBoardEventDev*>(entry.device);
    // Strain channels are converted in every mode.
    std::vector<double> values{member->ValueOf(Volts(g.channels[m], g.gains[m], readings[m]))};
    if (!member->DeliverPoint(scan, &entry, time, values)) return false;
  }
  return true;
}

bool NIBoardEventDev::DoRun(double start, double, int, EventStruct& step) {
  if (!group_) return false;
  NIAcqGroup& g = *group_;
  const size_t m = g.members.size();
  if (g.continuous) {
    u32 points = 0;
    bool stopped = false;
    if (!board_.DAQ_DB_Transfer(g.half.data(), points, stopped)) return true;
    const u32 scans = static_cast<u32>(points / m);
    for (u32 k = 0; k < scans; ++k) {
      // Time follows from the running scan number, not from the clock: with start 2.0 and rate
      // 100, scan 50 is stamped 2.5. The number keeps growing from one half buffer to the next.
      const double time = g.current / g.rate + start;
      if (!DeliverScan(step, static_cast<unsigned>(g.current), time, &g.half[k * m])) {
        error_ = kOverrun;
        return false;
      }
      ++g.current;
    }
    return true;
  }
  for (long scan = g.current; scan < g.available; ++scan) {
    // Without a rate there is no spacing to compute, so every scan carries the start time.
    const double time = g.rate != 0 ? start + scan / g.rate : start;
    if (!DeliverScan(step, static_cast<unsigned>(scan), time, &g.samples[static_cast<size_t>(scan) * m])) {
      error_ = kOverrun;
      // Remembers the scan that was refused, so scans delivered before it are not sent again.
      g.current = scan;
      return false;
    }
  }
  g.current = g.available;
  return true;
}

bool NIBoardEventDev::IsDone(int, const EventStruct&) {
  if (!group_) return true;
  // Without a point count the run has no end of its own; the caller decides when to stop.
  if (group_->points == 0) return false;
  return group_->current >= group_->points;
}

bool NIBoardEventDev::EndRun(int, EventStruct&) {
  if (!group_) return true;
  NIAcqGroup& g = *group_;
  g.current = 0;
  // A direct read or a finished finite run leaves nothing to clear. A continuous run is cleared in
  // every case.
  if (!g.running && !g.continuous) return true;
  g.running = false;
  return board_.DAQ_Clear_Checked();
}

bool NIBoardEventDev::Self_Test(bool& passed, std::string& text) {
  passed = true;
  text = board_.GetResourceStr();
  return true;
}

bool NIBoardEventDev::Revision_Query(std::string& driver, std::string& library) {
  driver = "1.0.0";
  u32 v = 0;
  if (!board_.Get_NI_DAQ_Version(v)) return false;
  char text[32];
  // The version is packed as one hexadecimal digit per part: 0x691 prints as "6.9.1".
  std::snprintf(text, sizeof text, "%u.%u.%u", (v >> 8) & 0xF, (v >> 4) & 0xF, v & 0xF);
  library = text;
  return true;
}
