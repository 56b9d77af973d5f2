/*
 * Lets threads signal and await events through one process-wide mutex and condition variable. Set
 * raises a flag and wakes all waiters; each then rechecks its own flags under the lock. A
 * successful wait lowers the flags of the events that are not manual, so one Set of such an event
 * releases one waiter.
 */
#include "platform/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {
// One lock and one condition for all events, so that a wait on several
// events sees every Set and can take all of them at once.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::condition_variable& Changed() {
  static std::condition_variable cv;
  return cv;
}

template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, int timeout_ms, Ready ready) {
  // A negative timeout waits without end; zero tests the condition once.
  if (timeout_ms < 0) {
    Changed().wait(lock, ready);
    return true;
  }
  return Changed().wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}
}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

void Event::Set() {
  {
    std::lock_guard lock(Lock());
    set_ = true;
  }
  Changed().notify_all();
}

void Event::Reset() {
  std::lock_guard lock(Lock());
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(Lock());
  return set_;
}

bool Event::Wait(int timeout_ms) {
  std::unique_lock lock(Lock());
  if (!WaitUntil(lock, timeout_ms, [this] { return set_; })) return false;
  if (!manual_) set_ = false;
  return true;
}

int WaitForEvents(std::span<Event*> events, bool waitAll, int timeout_ms) {
  if (events.empty()) return -1;
  std::unique_lock lock(Lock());
  int found = -1;
  auto ready = [&] {
    if (waitAll) {
      for (Event* e : events)
        if (!e->set_) return false;
      // A successful wait for all answers 0; -1 means timeout or an empty list.
      found = 0;
      return true;
    }
    // With several events set, the lowest index wins.
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i]->set_) {
        found = static_cast<int>(i);
        return true;
      }
    }
    return false;
  };
  if (!WaitUntil(lock, timeout_ms, ready)) return -1;
  // The lock is still held, so no other waiter can take the same flags first.
  if (waitAll) {
    for (Event* e : events)
      if (!e->manual_) e->set_ = false;
  } else if (!events[static_cast<size_t>(found)]->manual_) {
    events[static_cast<size_t>(found)]->set_ = false;
  }
  return found;
}

}  // namespace platform
