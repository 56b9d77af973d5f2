// The clock and sleep service of the acquisition engine and the drivers.
//
// Three time bases are in use: the high-resolution counter (step times),
// the 32-bit millisecond tick count (poll intervals, with wrap) and whole
// wall-clock seconds (read-out and ramp intervals). All come from one
// process-wide DeviceClock, so that tests can run a 100-second acquisition
// on a virtual clock in a fraction of a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace platform {
class Event;
}

class DeviceClock {
 public:
  virtual ~DeviceClock() = default;
  // Seconds of a monotonic high-resolution counter.
  virtual double Seconds() = 0;
  // The millisecond tick count; wraps after 2^32 ms.
  virtual uint32_t TickCount() = 0;
  // Whole seconds of the wall clock.
  virtual std::time_t WallSeconds() = 0;
  // Waits up to ms milliseconds, returning early (true) when abort is
  // given and becomes signalled.
  virtual bool Delay(unsigned long ms, platform::Event* abort) = 0;
};

// The clock everybody uses; the real one unless a test installed another.
DeviceClock& GetDeviceClock();
// Installs a clock (nullptr: the real clock again). The clock must outlive
// every use; install it before any acquisition starts.
void SetDeviceClock(DeviceClock* clock);

// A virtual clock: time stands still except when someone waits, and then it
// jumps by the wait. Thread-safe.
class ManualClock : public DeviceClock {
 public:
  explicit ManualClock(double startSeconds = 1000.0, std::time_t wallStart = 1700000000)
      : micros_(static_cast<int64_t>(startSeconds * 1e6)), wallStart_(wallStart) {}
  double Seconds() override { return micros_.load() / 1e6; }
  uint32_t TickCount() override { return static_cast<uint32_t>(micros_.load() / 1000); }
  std::time_t WallSeconds() override { return wallStart_ + static_cast<std::time_t>(micros_.load() / 1000000); }
  bool Delay(unsigned long ms, platform::Event* abort) override;
  void Advance(double seconds) { micros_ += static_cast<int64_t>(seconds * 1e6); }

 private:
  std::atomic<int64_t> micros_;
  std::time_t wallStart_;
};

// RAII installation of a clock for one test.
class ScopedDeviceClock {
 public:
  explicit ScopedDeviceClock(DeviceClock& clock) { SetDeviceClock(&clock); }
  ~ScopedDeviceClock() { SetDeviceClock(nullptr); }
  ScopedDeviceClock(const ScopedDeviceClock&) = delete;
  ScopedDeviceClock& operator=(const ScopedDeviceClock&) = delete;
};
