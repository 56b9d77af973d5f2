// Events as the system's threads use them: manual reset (stays signalled
// until Reset) or auto reset (one waiter is released and the event clears).
#pragma once

#include <span>

namespace platform {

class Event {
public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until the event is signalled; timeout_ms < 0 waits forever. True
  // when signalled (an auto-reset event is then cleared), false on timeout.
  bool Wait(int timeout_ms = -1);
  bool IsSet() const;
  bool IsManualReset() const noexcept { return manual_; }

private:
  friend int WaitForEvents(std::span<Event*> events, bool waitAll, int timeout_ms);
  bool manual_;
  bool set_;
};

// Waits on several events. waitAll false: the index of the first signalled
// event (an auto-reset one is cleared). waitAll true: 0 once all are
// signalled at the same time (auto-reset ones are cleared together). -1 on
// timeout or for an empty list; timeout_ms < 0 waits forever.
int WaitForEvents(std::span<Event*> events, bool waitAll, int timeout_ms);

}  // namespace platform
