// The real clock and the virtual one.
#include "devices/clock.h"

#include "platform/event.h"

#include <chrono>
#include <thread>

namespace {

class RealClock : public DeviceClock {
 public:
  double Seconds() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  uint32_t TickCount() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  std::time_t WallSeconds() override { return std::time(nullptr); }
  bool Delay(unsigned long ms, platform::Event* abort) override {
    if (abort) return abort->Wait(static_cast<int>(ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
};

RealClock g_real;
std::atomic<DeviceClock*> g_clock{&g_real};

}  // namespace

DeviceClock& GetDeviceClock() { return *g_clock.load(); }

void SetDeviceClock(DeviceClock* clock) { g_clock = clock ? clock : &g_real; }

bool ManualClock::Delay(unsigned long ms, platform::Event* abort) {
  if (abort && abort->IsSet()) return true;
  micros_ += static_cast<int64_t>(ms) * 1000;
  // Let the other threads (a simulator, the user interface) see the new
  // time before this one goes on.
  std::this_thread::sleep_for(std::chrono::microseconds(ms > 0 ? 50 : 0));
  return abort && abort->IsSet();
}
