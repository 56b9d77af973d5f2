// The NI-DAQmx channel device and its acquisition group.
#include "devices/nidaqmxdev.h"

#include "devices/devhelpers.h"
#include "kolmmfc/logstruct.h"
#include "platform/archive.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {
constexpr const char* kBoardsKey = "National Instruments MX Boards";
constexpr const char* kOverrun = "Intermediate buffer overrun error";
constexpr const char* kNoMemory = "Allocation of channel gain buffers failed";

std::string ChannelKeyName(int channel) { return "Channel " + std::to_string(channel); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// Maps a terminal mode to its bit in a mask of accepted modes. An unknown mode, the default value
// -1 included, gives 0, which matches no mask.
int32_t TermBit(int32_t mode) {
  switch (mode) {
    case DAQmx_Val_RSE: return DAQmx_Val_Bit_TermCfg_RSE;
    case DAQmx_Val_NRSE: return DAQmx_Val_Bit_TermCfg_NRSE;
    case DAQmx_Val_Diff: return DAQmx_Val_Bit_TermCfg_Diff;
    case DAQmx_Val_PseudoDiff: return DAQmx_Val_Bit_TermCfg_PseudoDIFF;
    default: return 0;
  }
}
}  // namespace

// Keeps the stored mode when its bit is in the accepted mask, otherwise tries differential and
// then RSE. NRSE is the fallback and is returned without testing its bit. With RSE stored and only
// Diff and NRSE accepted, the result is Diff. Pseudo-differential is returned only when it was the
// stored mode.
int32_t ChooseNIMXTermConfig(int32_t stored, int32_t accepted) {
  if (accepted & TermBit(stored)) return stored;
  if (accepted & DAQmx_Val_Bit_TermCfg_Diff) return DAQmx_Val_Diff;
  if (accepted & DAQmx_Val_Bit_TermCfg_RSE) return DAQmx_Val_RSE;
  return DAQmx_Val_NRSE;
}

struct NIMXAcqGroup {
  // Refers to the leader's own board object, so the group must be destroyed before that device's
  // members are.
  NIBoardMXDev& board;
  TaskHandle task = nullptr;
  bool continuous = false;
  bool singlePoint = false;
  std::vector<int> members;  // indices in the event's device list, the leader first
  // Interleaved by scan: one value per member, in members order, then the next scan. With 3
  // members, the second scan of a read starts at index 3.
  std::vector<double> samples;
  long perChannel = 0;  // n: samples per channel the buffer holds
  int points = 0;
  double rate = 0;
  // Scans handed to every member since BeginRun. Scans from here up to acquired are still to be
  // delivered, and samples[0] belongs to scan number delivered.
  long delivered = 0;
  long acquired = 0;

  explicit NIMXAcqGroup(NIBoardMXDev& b) : board(b) {}
  // The task is null when allocation failed before CreateTask, and then there is nothing to stop
  // or clear.
  ~NIMXAcqGroup() {
    if (!task) return;
    board.StopTask(task);
    board.ClearTask(task);
  }
  // One sample period in seconds: a rate of 500 gives 0.002. The zero test avoids a division by
  // zero for untimed reads.
  double Timeout() const { return rate != 0 ? 1.0 / rate : 0.0; }
};

const DeviceClass& NIMXBoardEventDev::Class() {
  // Class checks are handed the address of this record, so there must be exactly one; the local
  // static is built on the first call.
  static const DeviceClass record{"NIMXBoardEventDev", &BaseEventDevice::Class()};
  return record;
}

NIMXBoardEventDev::NIMXBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource,
                                     int exponent, short device, const std::string& capability, int channel)
    : NIChannelDevice(registryKey, resource, capability, channel, exponent), board_(log, device) {
  // The kind must be set before the settings are read, because it decides whether the strain
  // values are read as well.
  settings_.kind = NIKindOf(capability);
  BaseEventDevice::ReadINI();
}

NIMXBoardEventDev::NIMXBoardEventDev(const char* registryKey, LogStruct* log, const std::string& resource,
                                     short device, const std::string& capability, int channel)
    : NIChannelDevice(registryKey, resource, capability, channel), board_(log, device) {
  settings_.kind = NIKindOf(capability);
  BaseEventDevice::ReadINI();
}

// The group's destructor calls into board_, so it has to run while board_ still exists.
NIMXBoardEventDev::~NIMXBoardEventDev() { DeleteGroup(); }

std::array<uint8_t, 16> NIMXBoardEventDev::GetClassID() const {
  return {0x96, 0xA1, 0xF3, 0xEF, 0x30, 0x94, 0x4C, 0x49, 0x96, 0xF1, 0xC7, 0x41, 0x85, 0xDD, 0x1E, 0x08};
}

// Reading and writing both take the board's subkey from here, so they agree on its name as long as
// the validity of the device doesn't change in between.
std::string NIMXBoardEventDev::BoardKeyName() const {
  return board_.ValidDevice() ? board_.GetDeviceName() : board_.GetResourceStr();
}

// Loading must read the fields in the order they were stored. The strain block has no marker of
// its own: it is present only for the strain kind, so kind must be the same on both sides. A
// version other than 1 leaves the settings as they were.
void NIMXBoardEventDev::SerializeSettings(platform::Archive& ar) {
  NIMXChannelSettings& s = settings_;
  const bool strain = s.kind == NIKindStrain;
  if (ar.IsStoring()) {
    ar << int32_t{1} << s.accessoryType << s.channelMode << s.minRange << s.maxRange << s.circularBufferSize;
    if (strain) SerializeStrainSettings(ar, s.strain);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) return;
  ar >> s.accessoryType >> s.channelMode >> s.minRange >> s.maxRange >> s.circularBufferSize;
  s.accessoryType = Clamp(s.accessoryType, 0, 1);
  // This bounds the number but does not prove it is a real mode; values between the DAQmx
  // constants pass.
  s.channelMode = Clamp(s.channelMode, -1, DAQmx_Val_PseudoDiff);
  if (strain) SerializeStrainSettings(ar, s.strain);
}

// Current settings are passed as defaults for the values looked up. Range and mode come from the
// channel's key or the board's key, depending on PerChannelSettings, and WriteINI must make the
// same choice. Board-wide ranges are read even when the channel has no key yet.
void NIMXBoardEventDev::ReadINI(const platform::RegKey& key) {
  NIMXChannelSettings& s = settings_;
  if (key.IsOpen()) {
    platform::RegKey boards = OpenDevKeySubKey(key, kBoardsKey);
    platform::RegKey board = boards.IsOpen() ? OpenDevKeySubKey(boards, BoardKeyName()) : platform::RegKey();
    if (board.IsOpen()) {
      platform::RegKey channel = OpenDevKeySubKey(board, ChannelKeyName(channel_));
      s.accessoryType = Clamp(GetDevKeyInt(board, "Accessory Type", s.accessoryType), 0, 1);
      auto readRange = [&](const platform::RegKey& k) {
        s.minRange = GetDevKeyDouble(k, "Min Range", s.minRange);
        s.maxRange = GetDevKeyDouble(k, "Max Range", s.maxRange);
        s.channelMode = Clamp(GetDevKeyInt(k, "Channel Mode", s.channelMode), -1, DAQmx_Val_PseudoDiff);
      };
      if (!board_.PerChannelSettings()) readRange(board);
      if (channel.IsOpen()) {
        s.circularBufferSize = GetDevKeyInt(channel, "Circular Buffer Size", s.circularBufferSize);
        if (s.kind == NIKindStrain) ReadStrainINI(channel, s.strain);
        if (board_.PerChannelSettings()) readRange(channel);
      }
    }
  }
  ring_.SetPtsPerPt(1);
}

void NIMXBoardEventDev::WriteINI(platform::RegKey& key) const {
  if (!key.IsOpen()) return;
  const NIMXChannelSettings& s = settings_;
  platform::RegKey boards = GetDevKeySubKey(key, kBoardsKey);
  platform::RegKey board = GetDevKeySubKey(boards, BoardKeyName());
  platform::RegKey channel = GetDevKeySubKey(board, ChannelKeyName(channel_));
  if (!board.IsOpen() || !channel.IsOpen()) return;
  // The accessory type is stored per board, so channels of one board share it and the last one
  // written wins.
  WriteDevKeyInt(board, "Accessory Type", s.accessoryType);
  platform::RegKey& rangeKey = board_.PerChannelSettings() ? channel : board;
  WriteDevKeyDouble(rangeKey, "Min Range", s.minRange);
  WriteDevKeyDouble(rangeKey, "Max Range", s.maxRange);
  WriteDevKeyInt(rangeKey, "Channel Mode", s.channelMode);
  WriteDevKeyInt(channel, "Circular Buffer Size", s.circularBufferSize);
  if (s.kind == NIKindStrain) WriteStrainINI(channel, s.strain);
}

bool NIMXBoardEventDev::IsError() { return !error_.empty() || board_.IsLastError(); }
bool NIMXBoardEventDev::IsLastError() { return IsError(); }
// The device's own error takes precedence over the board's, and ClearError drops both.
std::string NIMXBoardEventDev::GetErrorStr() { return !error_.empty() ? error_ : board_.GetErrorStr(); }

void NIMXBoardEventDev::ClearError() {
  error_.clear();
  board_.ClearError();
}

bool NIMXBoardEventDev::Open() { return !board_.IsLastError(); }

bool NIMXBoardEventDev::Close() {
  DeleteGroup();
  return true;
}

void NIMXBoardEventDev::DeleteGroup() { group_.reset(); }

bool NIMXBoardEventDev::IsSameInstrument(const BaseEventDevice& other) const {
  // The cast below relies on this check. Only the device number is compared, so two channels of
  // one board count as the same instrument.
  if (!other.GetRuntimeClass()->IsDerivedFrom(&Class())) return false;
  return static_cast<const NIMXBoardEventDev&>(other).board_.GetDeviceNumber() == board_.GetDeviceNumber();
}

// Builds the task for the whole group and keeps it in the leader, whose BeginRun, Ready and DoRun
// then serve every member. The old group goes first, so its task is cleared before a new one is
// created.
bool NIMXBoardEventDev::Allocate(int index, EventStruct& step, double span) {
  DeleteGroup();
  auto& devs = step.devices;
  // Channels share a task when they are of this class, on the same device,
  // and timed alike; channels of another device get a task of their own.
  std::vector<int> members = NIGroupMembers(step, index, Class(), [](const BaseEventDevice& a, const BaseEventDevice& b) {
    return static_cast<const NIMXBoardEventDev&>(a).board_.GetDeviceNumber() ==
           static_cast<const NIMXBoardEventDev&>(b).board_.GetDeviceNumber();
  });
  // A device without members holds no group; that is a success as long as the index is valid.
  if (members.empty()) return index >= 0 && index < static_cast<int>(devs.size());

  std::unique_ptr<NIMXAcqGroup> group;
  try {
    group = std::make_unique<NIMXAcqGroup>(board_);
    group->members = members;
    group->points = props_.points;
    group->rate = props_.rate;
    const int P = group->points;
    const double R = group->rate;
    // A point count, or no rate, means a finite run: 100 points give 100 per channel, and 0 points
    // at rate 0 give 1. Zero points with a rate, such as 1000, mean a continuous run with a buffer
    // sized from the span.
    if (P != 0 || R == 0) {
      group->perChannel = P > 1 ? P : 1;
      group->continuous = false;
    } else {
      group->perChannel = ContinuousBufferSize(span, R);
      group->continuous = true;
    }
    group->samples.assign(static_cast<size_t>(group->perChannel) * group->members.size(), 0.0);
  } catch (const std::bad_alloc&) {
    error_ = kNoMemory;
    return false;
  }
  NIMXAcqGroup& g = *group;
  g.singlePoint = g.points == 1;
  board_.CreateTask("RunTask", g.task);
  // Channels are added in members order, which fixes their order within each scan; DoRun's
  // indexing depends on it. Each keeps its own mode and range. Device "Dev1" and channel 3 give
  // "Dev1/ai3".
  for (int m : g.members) {
    auto* member = static_cast<NIMXBoardEventDev*>(devs[m].device);
    char name[300];
    std::snprintf(name, sizeof name, "%s/ai%d", board_.GetDeviceName().c_str(), member->channel_);
    board_.CreateAIVChan(g.task, name, member->settings_.channelMode, member->settings_.minRange,
                         member->settings_.maxRange);
  }
  if (g.singlePoint) {
    // The task is started once here and stays running, so each BeginRun only has to read.
    board_.SetReadAutoStart(g.task, false);
    board_.StartTask(g.task);
  } else {
    // A null source selects the onboard clock. The clock needs a nonzero rate, hence the 1.0.
    board_.ConfigurePtsAndClock(g.task, nullptr, g.rate != 0 ? g.rate : 1.0, DAQmx_Val_Rising,
                                g.continuous ? DAQmx_Val_ContSamps : DAQmx_Val_FiniteSamps,
                                static_cast<uint64_t>(g.perChannel));
    board_.TriggerWithStartTask(g.task);
  }
  group_ = std::move(group);
  return true;
}

// A single point is read right here, so Ready and DoRun find it waiting; other runs only start the
// task, and their samples are fetched in Deliver.
bool NIMXBoardEventDev::BeginRun(int, EventStruct&) {
  if (!group_) return false;
  NIMXAcqGroup& g = *group_;
  g.delivered = g.acquired = 0;
  if (g.singlePoint) {
    long read = 0;
    if (!board_.ReadAnalog(g.task, 1, g.Timeout(), DAQmx_Val_GroupByScanNumber, g.samples.data(), g.samples.size(),
                           &read))
      return false;
    if (LogStruct* log = board_.Log()) {
      char line[64];
      if (g.samples.empty()) std::snprintf(line, sizeof line, "No InValues");
      else std::snprintf(line, sizeof line, "Single Value Read: %0.6lg", g.samples[0]);
      log->WriteString(line);
    }
    g.acquired = read;
    return true;
  }
  if (LogStruct* log = board_.Log()) log->WriteString("Starting Task");
  return board_.StartTask(g.task);
}

bool NIMXBoardEventDev::Ready() {
  if (!group_) return false;
  NIMXAcqGroup& g = *group_;
  if (g.singlePoint) return true;
  board_.ParkLog();
  unsigned long available = 0;
  // The result is kept until the log is restored; returning early here would leave it parked.
  bool ok = board_.GetAvailableSamples(g.task, available);
  board_.RestoreLog();
  if (!ok || available == 0) return false;
  // What is available is what has not been read yet.
  g.acquired = g.delivered + static_cast<long>(available);
  return true;
}

double NIMXBoardEventDev::ValueOf(double volts) const {
  return settings_.kind == NIKindStrain ? StrainFromVolts(volts, settings_.strain) : volts;
}

// Fetches pending scans into the buffer and sets acquired to what was really read, so DoRun never
// indexes past it. With 250 pending and room for 100, it reads 100 and the rest waits for the next
// Ready. A failed read leaves nothing to deliver. The caller must have checked group_.
bool NIMXBoardEventDev::Deliver() {
  NIMXAcqGroup& g = *group_;
  if (!g.singlePoint && g.acquired > g.delivered) {
    std::fill(g.samples.begin(), g.samples.end(), 0.0);
    // At most what the buffer holds per channel.
    const long want = std::min(g.perChannel, g.acquired - g.delivered);
    long read = 0;
    if (board_.ReadAnalog(g.task, want, g.Timeout(), DAQmx_Val_GroupByScanNumber, g.samples.data(),
                          g.samples.size(), &read))
      g.acquired = g.delivered + read;
    else
      g.acquired = g.delivered;
  }
  return true;
}

bool NIMXBoardEventDev::DoRun(double start, double, int, EventStruct& step) {
  if (!group_) return false;
  Deliver();
  NIMXAcqGroup& g = *group_;
  const size_t members = g.members.size();
  for (long s = g.delivered; s < g.acquired; ++s) {
    // Scan numbers count from BeginRun, not from this read, so times run on across calls: start
    // 1.0, rate 100 and scan 250 give 3.5.
    const double time = g.rate != 0 ? start + s / g.rate : start;
    for (size_t m = 0; m < members; ++m) {
      IODeviceStruct& entry = step.devices[g.members[m]];
      auto* member = static_cast<NIMXBoardEventDev*>(entry.device);
      // The member converts with its own settings, since strain parameters can differ between
      // channels of one task.
      std::vector<double> values{member->ValueOf(g.samples[(s - g.delivered) * members + m])};
      if (!member->DeliverPoint(static_cast<unsigned>(s), &entry, time, values)) {
        error_ = kOverrun;
        // Scan s did not reach every member, so it is not counted, though earlier members may
        // already have it.
        g.delivered = s;
        return false;
      }
    }
  }
  g.delivered = g.acquired;
  return true;
}

// Zero points means no end of its own, so such a run never reports done here. Without a group
// there is nothing to wait for.
bool NIMXBoardEventDev::IsDone(int, const EventStruct&) {
  if (!group_) return true;
  if (group_->points == 0) return false;
  return group_->delivered >= group_->points;
}

bool NIMXBoardEventDev::EndRun(int, EventStruct&) {
  if (!group_) return true;
  group_->delivered = 0;
  // The single-point task was started in Allocate and must keep running for the next BeginRun.
  // Other tasks are stopped but not cleared, so BeginRun can start them again.
  if (group_->singlePoint) return true;
  return board_.StopTask(group_->task);
}

bool NIMXBoardEventDev::Reset() { return board_.Reset(); }

// The return value is always true; the outcome of the test is in passed.
bool NIMXBoardEventDev::Self_Test(bool& passed, std::string& text) {
  passed = board_.SelfTest();
  text = board_.GetResourceStr();
  return true;
}

// On failure driver is already set, but library is left untouched.
bool NIMXBoardEventDev::Revision_Query(std::string& driver, std::string& library) {
  driver = "1.0.0";
  unsigned long major = 0, minor = 0, update = 0;
  if (!board_.GetNIDAQMXVersion(major, minor, update)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu", major, minor, update);
  library = text;
  return true;
}
