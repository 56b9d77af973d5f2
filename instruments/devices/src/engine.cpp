// The acquisition engine.
#include "devices/engine.h"

#include "devices/clock.h"
#include "kolmmfc/logstruct.h"
#include "platform/dynlib.h"

#include <cmath>

namespace {
// A pass of the scheduling loop that made no progress waits this long, so
// that a device that is not ready yet does not keep the thread spinning.
constexpr unsigned long kIdlePassMs = 5;
// Tolerance in seconds when a due time is compared with the elapsed time: a device due within 10
// microseconds counts as due now.
constexpr double kMargin = 0.00001;

// The cast cuts towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3.
long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? v - 0.5 : v + 0.5); }

// Progress of one device within a step. Times are seconds since the step began; taken counts
// finished points, and running holds from a successful BeginRun to its EndRun.
struct DeviceSchedule {
  unsigned taken = 0;
  double due = kNotScheduled;
  double runStart = 0;
  bool running = false;
};
}  // namespace

AcqThread::AcqThread(const char* logPath, bool logAppend) {
  if (logPath) log_ = std::make_unique<LogStruct>(logPath, logAppend);
}

AcqThread::~AcqThread() {
  // The thread works on these devices, so it must have ended before any is deleted. They go in
  // reverse order of loading, each before its driver handle.
  if (thread.joinable()) thread.join();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    delete it->device;  // the device's code lives in its library
    it->device = nullptr;
    it->driver.reset();
  }
  devices.clear();
}

DataAcqStruct::DataAcqStruct() = default;

DataAcqStruct::~DataAcqStruct() {
  if (thread_) {
    // Both events are set so that a thread waiting for either one wakes; otherwise the join inside
    // the reset below could block forever.
    abort_.Set();
    stepComplete_.Set();
  }
  thread_.reset();
}

// resume_ is set because set means not paused.
void DataAcqStruct::Reset() {
  abort_.Reset();
  endChannel_.Reset();
  stepComplete_.Set();
  resume_.Set();
  std::lock_guard<std::mutex> g(lock_);
  current_ = 0;
}

void DataAcqStruct::SetDev(int key, BaseEventDevice* device) {
  for (auto& step : steps) step.SetDev(key, device);
}

int DataAcqStruct::GetCurrentEvent() const {
  std::lock_guard<std::mutex> g(lock_);
  return current_;
}

void DataAcqStruct::IncEvent() {
  std::lock_guard<std::mutex> g(lock_);
  ++current_;
}

void DataAcqStruct::SetAbort() {
  // The event comes first, so the loops see the abort as soon as a device call returns; the
  // devices are then told to break off.
  abort_.Set();
  if (thread_)
    for (auto& d : thread_->devices) d.device->Abort();
}

void DataAcqStruct::SetPause(bool pause) {
  if (pause) resume_.Reset();
  else resume_.Set();
}

void DataAcqStruct::WaitForEventComplete() {
  // Clearing the event first means that only a signal given from here on ends the wait. An abort
  // ends it as well.
  stepComplete_.Reset();
  platform::Event* events[] = {&stepComplete_, &abort_};
  platform::WaitForEvents(events, false, -1);
}

void DataAcqStruct::WaitOnPause() {
  // The acquisition thread calls this between passes, so a pause does not cut into a pass. If an
  // abort ends the wait, the devices are not told to continue.
  if (!IsPaused()) return;
  for (auto& d : thread_->devices) d.device->Pause(true);
  platform::Event* events[] = {&resume_, &abort_};
  platform::WaitForEvents(events, false, -1);
  if (!IsAbort())
    for (auto& d : thread_->devices) d.device->Pause(false);
}

void DataAcqStruct::Delay(unsigned long ms) { GetDeviceClock().Delay(ms, &abort_); }

bool DataAcqStruct::LoadDevices(const char* listKey) {
  errorText.clear();
  if (!thread_) return false;
  // Stops at the first failure, because errorText is part of the loop condition. Devices loaded
  // before it stay in thread_ and are freed when BeginAcqThread drops it. The index doubles as the
  // key by which the steps find their device.
  for (size_t i = 0; i < devices.size() && errorText.empty(); ++i) {
    const IODevInfoStruct& info = devices[i];
    DriverHandle driver;
    if (!LoadDriverOf(info, driver)) {
      errorText = "Unable to load device driver " + info.driver.driverFile;
      errorDevice = info.driver.instrument;
      continue;
    }
    BaseEventDevice* device = MakeDevice(info, listKey, driver, thread_->Log());
    if (device) {
      thread_->devices.push_back({driver, device});
      SetDev(static_cast<int>(i), device);
    } else {
      errorText = "Unable to load device " + info.driver.resource + " (" + info.capability + ")";
      errorDevice = info.driver.instrument;
      driver.reset();
    }
  }
  return errorText.empty();
}

// A finished run still occupies thread_, so EndThread must be called before another run can begin.
// The thread is started last, after the log and all devices are in place.
bool DataAcqStruct::BeginAcqThread(const char* logPath, bool logFlag, const char* listKey, const char* startText) {
  if (thread_) return false;
  // Every run starts at its first step, neither aborted nor paused: an
  // earlier run's end (its step count, its abort) is no part of this one.
  Reset();
  try {
    thread_ = std::make_unique<AcqThread>(logPath, logFlag);
  } catch (const LogFileError& e) {
    // The log file could not be opened: say so, not "out of memory".
    errorDevice = "Log File";
    errorText = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    errorDevice = "Memory Error";
    errorText = "Insufficient memory to allocate thread";
    return false;
  }
  if (thread_->Log() && startText) thread_->Log()->WriteString(startText);
  if (LoadDevices(listKey)) {
    try {
      thread_->thread = std::thread([this] { ThreadProc(); });
      return true;
    } catch (const std::system_error&) {
      errorText = "Unable to start the acquisition thread";
    }
  }
  thread_.reset();
  return false;
}

AcqStatusType DataAcqStruct::EndThread() {
  if (!thread_) return AcqError;
  if (thread_->thread.joinable()) thread_->thread.join();
  // The exit code is read before the reset destroys the object that holds it. ThreadProc sets 2
  // for an error, 1 for an abort and 0 for completion.
  int code = thread_->exitCode.load();
  thread_.reset();
  if (code == 2) return AcqError;
  if (code == 1) return AcqAborted;
  return AcqComplete;
}

void DataAcqStruct::SetErrorFrom(BaseEventDevice* device, const char* operation) {
  if (device->IsLastError()) {
    errorText = device->GetErrorStr();
  } else if (errorText.empty()) {
    // An operation that failed without saying why still fails the run.
    errorText = "Device " + device->GetDeviceStr() + " failed in " + operation;
  }
  errorDevice = device->GetDeviceStr();
}

void DataAcqStruct::TakeDeviceError() {
  // The first device in load order that reports an error supplies the text. A non-empty errorText
  // makes the run end with code 2 unless it was aborted.
  for (auto& d : thread_->devices) {
    if (d.device->IsLastError()) {
      errorText = d.device->GetErrorStr();
      errorDevice = d.device->GetDeviceStr();
      return;
    }
  }
}

void DataAcqStruct::ThreadProc() {
  auto& loaded = thread_->devices;
  DeviceClock& clock = GetDeviceClock();
  // Counts the devices opened successfully, so it is also the index of the one that failed. If the
  // second of three fails, opened is 1 and only the first is closed below.
  size_t opened = 0;
  bool openFailed = false;
  for (; opened < loaded.size(); ++opened) {
    if (!loaded[opened].device->Open()) {
      openFailed = true;
      break;
    }
  }
  if (openFailed) {
    for (size_t i = 0; i <= opened && i < loaded.size(); ++i) {
      if (loaded[i].device->IsLastError()) {
        errorText = loaded[i].device->GetErrorStr();
        errorDevice = loaded[i].device->GetDeviceStr();
        break;
      }
    }
    if (errorText.empty()) SetErrorFrom(loaded[opened].device, "Open");
  } else {
    bool proceed = true;
    try {
      while (proceed && !IsAbort()) {
        int index = GetCurrentEvent();
        if (index >= static_cast<int>(steps.size())) break;
        EventStruct& step = steps[index];
        // Taken before InitEvent, so the time spent there already counts towards the devices'
        // start times.
        stepStart_ = clock.Seconds();
        // On false the step number does not advance: the same step is tried again while proceed is
        // true, and the loop ends when it is false.
        if (!InitEvent(static_cast<unsigned>(index), proceed)) continue;
        RunStep(step, proceed);
        TakeDeviceError();
        if (proceed) {
          WaitForEventComplete();
          IncEvent();
        }
      }
    } catch (const std::exception&) {
      errorText = "Acquisition Thread Exception";
    }
    // Runs after completion, error and abort alike, while the devices are still open. It is passed
    // over when opening failed.
    for (auto& d : loaded) d.device->FailSafe();
  }
  for (size_t i = opened; i-- > 0;) loaded[i].device->Close();
  // An abort outranks an error, so a run that had both reports as aborted.
  int code = IsAbort() ? 1 : !errorText.empty() ? 2 : 0;
  thread_->exitCode = code;
}

double DataAcqStruct::Elapsed(double start) const { return GetDeviceClock().Seconds() - start; }

void DataAcqStruct::RunStep(EventStruct& step, bool& proceed) {
  auto& devs = step.devices;
  // A read-back step only fetches properties and runs no device. A failed read ends the run,
  // unlike a failed SetProperty below, whose error is cleared.
  if (step.readBack) {
    for (auto& d : devs)
      for (unsigned p = 0; p < d.properties.size() && proceed; ++p)
        if (!d.GetProperty(p)) {
          proceed = false;
          if (d.device) SetErrorFrom(d.device, "GetProperty");
        }
    return;
  }
  for (auto& d : devs)
    for (unsigned p = 0; p < d.properties.size() && proceed; ++p)
      if (!d.SetProperty(p)) d.ClearError();
  // All devices finish allocating before any latches its properties, and all latch before the
  // first one starts.
  for (size_t j = 0; j < devs.size() && proceed; ++j)
    if (devs[j].device && !devs[j].device->Allocate(static_cast<int>(j), step, span)) {
      proceed = false;
      SetErrorFrom(devs[j].device, "Allocate");
    }
  for (size_t j = 0; j < devs.size() && proceed; ++j)
    if (devs[j].device && !devs[j].device->LatchProperties(static_cast<int>(j), step)) {
      proceed = false;
      SetErrorFrom(devs[j].device, "LatchProperties");
    }
  if (!proceed || devs.empty()) return;

  std::vector<DeviceSchedule> sched(devs.size());
  // A device that cannot run gets kNotScheduled. That value must be larger than any real due time,
  // since the minimum is taken over all entries.
  for (size_t j = 0; j < devs.size(); ++j)
    sched[j].due = devs[j].device && devs[j].device->CanRun() ? devs[j].GetStartTime() : kNotScheduled;
  auto minDueOf = [&] {
    double m = kNotScheduled;
    for (const auto& s : sched) m = std::min(m, s.due);
    return m;
  };
  auto anyError = [&] {
    for (auto& d : devs)
      if (d.device && d.device->IsError()) return true;
    return false;
  };
  auto fail = [&](size_t j, const char* op) {
    proceed = false;
    SetErrorFrom(devs[j].device, op);
  };

  double minDue = minDueOf();
  bool done = false;
  const double start = stepStart_;
  while (!done && proceed && !IsAbort() && !anyError() && minDue != kNotScheduled) {
    // Each pass assumes it is the last; any device with work left clears the flag.
    done = true;
    double elapsed = 0;
    for (;;) {
      elapsed = Elapsed(start);
      // Sleeps in one piece until half a second before the due time, then in 1 ms slices. With 2.0
      // due and 0.2 elapsed it waits 1800 - 500 = 1300 ms. A gap above 0.5 s rounds to at least
      // 500, so the difference cannot go negative.
      if (elapsed + 0.5 < minDue) Delay(static_cast<unsigned long>(RoundHalfAway((minDue - elapsed) * 1000) - 500));
      else if (elapsed < minDue) Delay(1);
      if (elapsed >= minDue || IsAbort()) break;
    }
    bool progress = false;
    for (size_t j = 0; j < devs.size() && proceed && !IsAbort(); ++j) {
      IODeviceStruct& d = devs[j];
      DeviceSchedule& s = sched[j];
      BaseEventDevice* dev = d.device;
      if (!dev) continue;
      // Zero points means running until the end-channel signal, at which taken >= 0 is true at
      // once. A run still in progress then is ended by the cleanup after the loop.
      if ((d.points != 0 || IsEndChAcq()) && s.taken >= d.points) continue;
      if (s.due == kNotScheduled) continue;
      if (s.due - kMargin > elapsed) {
        done = false;
        continue;
      }
      // A running device is polled, not waited for, so others get their turn. A failure leaves
      // running set, which makes the cleanup abort it.
      if (s.running) {
        if (!dev->Ready()) { done = false; continue; }
        if (!dev->DoRun(s.runStart, elapsed, static_cast<int>(j), step)) { fail(j, "DoRun"); continue; }
        if (!dev->IsDone(static_cast<int>(j), step)) { done = false; continue; }
        if (!dev->EndRun(static_cast<int>(j), step)) { fail(j, "EndRun"); continue; }
        s.running = false;
        ++s.taken;
        progress = true;
        if (d.rate != 0 && (d.points == 0 || s.taken < d.points)) {
          done = false;
          // The next time is counted from the planned one, not from now, so delays do not add up:
          // due at 1.0 with a rate of 4 is followed by 1.25 and 1.5.
          s.due = dev->CanRun() ? s.due + 1.0 / d.rate : kNotScheduled;
        } else {
          s.due = kNotScheduled;
        }
        continue;
      }
      bool mayStart = dev->CanRun();
      // A device waits while one it follows is running or due earlier. A finished one has
      // kNotScheduled and no longer holds it back; an index outside the step is ignored.
      for (unsigned f : d.follows)
        if (f < sched.size() && (sched[f].due < s.due || sched[f].running)) mayStart = false;
      // Two entries on the same instrument must not run at once, so this one waits for the other
      // to end.
      for (size_t k = 0; k < devs.size() && mayStart; ++k)
        if (k != j && sched[k].running && devs[k].device && devs[k].device->IsSameInstrument(*dev)) mayStart = false;
      if (!mayStart) {
        done = false;
        continue;
      }
      if (!dev->BeginRun(static_cast<int>(j), step)) { fail(j, "BeginRun"); continue; }
      // The due time stays as it was, so the next pass does not wait before polling this device.
      s.running = true;
      s.runStart = elapsed;
      done = false;
      progress = true;
    }
    minDue = minDueOf();
    if (!done && !progress && proceed && !IsAbort()) Delay(kIdlePassMs);
    WaitOnPause();
  }
  for (size_t j = 0; j < devs.size(); ++j) {
    // Reached with a run still open after an abort, an error or an end-channel signal. The device
    // is aborted before EndRun, whose result no longer counts.
    if (!sched[j].running) continue;
    devs[j].device->Abort();
    sched[j].running = false;
    devs[j].device->EndRun(static_cast<int>(j), step);
  }
}
