/*
 * Runs one computation on a worker thread and lets the user-interface thread poll it, serve its
 * requests and collect the end. The exit code tells the poll whether to serve a request or finish;
 * two events and a mutex carry the requests.
 */
#include "velrix/threadedcommand.h"

#include <array>
#include <system_error>

namespace velrix {

BaseThreadedCommand::BaseThreadedCommand() : self_(std::make_shared<BaseThreadedCommand*>(this)) {}

BaseThreadedCommand::~BaseThreadedCommand() {
  *self_ = nullptr;
  AbortAndJoin();
}

void BaseThreadedCommand::SetAbort() {
  // The flag falls before the event is set, so a worker woken by the abort already sees
  // ShouldContinue as false.
  continue_.store(false);
  abort_.Set();
}

void BaseThreadedCommand::AbortAndJoin() {
  if (worker_.joinable()) {
    SetAbort();
    Join();
  }
}

void BaseThreadedCommand::Join() {
  // A thread cannot join itself, so a call from the worker returns without waiting.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool BaseThreadedCommand::RunThread(ViewLockTarget& document, const void* viewClass) {
  document.SetLockView(viewClass, true);
  if (Execute()) return true;
  document.SetLockView(viewClass, false);
  return false;
}

bool BaseThreadedCommand::Execute() {
  if (worker_.joinable() || exitCode_.load() != kNotStarted) return false;
  // Set before the thread starts; afterwards it could overwrite the result of a worker that had
  // already finished.
  exitCode_.store(kStillActive);
  try {
    worker_ = std::thread(&BaseThreadedCommand::ThreadProc, this);
  } catch (const std::system_error&) {
    exitCode_.store(kNotStarted);
    return false;
  }
  return true;
}

void BaseThreadedCommand::ThreadProc() {
  bool ok = false;
  try {
    ok = ExecuteRoutine();
  } catch (...) {
    ok = false;
  }
  // An abort outranks the result: a computation that returns true after SetAbort still ends as
  // kAborted.
  exitCode_.store(abort_.IsSet() ? kAborted : (ok ? kSuccess : kFailed));
}

bool BaseThreadedCommand::HandleTimer(ViewLockTarget& document, const void* viewClass) {
  if (IsRunning()) {
    HandleUserEvent();
    return false;
  }
  Join();
  // On false the view class stays locked and the next poll asks again.
  if (!CompleteExecution()) return false;
  document.SetLockView(viewClass, false);
  return true;
}

void BaseThreadedCommand::HandleUserEvent() {
  std::lock_guard<std::mutex> lock(userRoutineMutex_);
  // Timer and posted call may both arrive for one request; the second finds nobody waiting, so
  // UserRoutine runs once.
  if (!IsWaiting()) return;
  if (!abort_.IsSet()) UserRoutine();
  notWaiting_.Set();
}

void BaseThreadedCommand::WaitForEventComplete() {
  if (abort_.IsSet()) return;
  // Must precede the posting, or a quick call would see no waiting worker and do nothing.
  notWaiting_.Reset();
  if (poster_) {
    std::weak_ptr<BaseThreadedCommand*> weak = self_;
    poster_([weak] {
      if (auto self = weak.lock(); self && *self) (*self)->HandleUserEvent();
    });
  }
  std::array<platform::Event*, 2> events{&notWaiting_, &abort_};
  platform::WaitForEvents(events, false, -1);
  // A UserRoutine already started finishes before the worker goes on.
  std::lock_guard<std::mutex> lock(userRoutineMutex_);
  notWaiting_.Set();
}

}  // namespace velrix
