// A long computation run once on a worker thread of its own, polled from
// the user-interface thread.
//
// The view that starts a command keeps the document's view class locked for
// the run, polls HandleTimer (from its 250 ms timer) until it answers true,
// then deletes the command. The worker may ask the user-interface thread to
// run UserRoutine and waits until it did (or until the run is aborted).
//
// Hand-shake: UserRoutine runs on the user-interface thread while the worker
// is blocked in WaitForEventComplete. An abort releases the worker at once,
// but a UserRoutine already running finishes before WaitForEventComplete
// returns, so the data it touches is never used by both threads at a time.
// A request is answered promptly through the poster the view installs (a
// queued call on the user-interface thread); the timer poll is the fallback.
//
// Closing a command (for example when its view closes) aborts the worker and
// joins it: hold commands in a ThreadedCommandPtr, or call AbortAndJoin before
// deleting one. AbortAndJoin must not be called from inside UserRoutine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/event.h"

namespace velrix {

// What a command needs of its document: the counted lock of a view class,
// held for the duration of a run.
class ViewLockTarget {
public:
  virtual ~ViewLockTarget() = default;
  virtual void SetLockView(const void* viewClass, bool lock) = 0;
};

class BaseThreadedCommand {
public:
  // Worker exit codes; kStillActive while the worker runs.
  static constexpr int kSuccess = 0;
  static constexpr int kAborted = 1;
  static constexpr int kFailed = 2;
  static constexpr int kStillActive = 259;
  static constexpr int kNotStarted = -1;

  // Runs a function on the user-interface thread later (a queued call).
  using Poster = std::function<void(std::function<void()>)>;

  BaseThreadedCommand();
  virtual ~BaseThreadedCommand();
  BaseThreadedCommand(const BaseThreadedCommand&) = delete;
  BaseThreadedCommand& operator=(const BaseThreadedCommand&) = delete;

  // Set by the starter of an automated run; passed on by the polling view.
  bool exitWhenComplete = false;
  bool closeWhenComplete = false;

  // Installs the poster that wakes the user-interface thread when the
  // worker waits for UserRoutine; without one, only the poll answers.
  void SetPoster(Poster poster) { poster_ = std::move(poster); }

  // Locks the view class in the document and starts the worker; false (and
  // the class left unlocked) when the worker cannot be started or the
  // command already ran.
  bool RunThread(ViewLockTarget& document, const void* viewClass);
  // One poll step: true once the run has completed (the class is unlocked).
  bool HandleTimer(ViewLockTarget& document, const void* viewClass);

  bool IsRunning() const { return exitCode_.load() == kStillActive; }
  bool IsFail() const { return exitCode_.load() == kFailed; }
  bool IsAbort() const { return abort_.IsSet(); }
  int ExitCode() const { return exitCode_.load(); }
  // Any thread.
  void SetAbort();
  // Aborts and waits for the worker to end; safe to call more than once.
  void AbortAndJoin();

  // Worker thread: asks the user-interface thread to run UserRoutine and
  // waits until it ran or the run was aborted.
  void WaitForEventComplete();

protected:
  // User-interface thread, while the worker waits.
  virtual void UserRoutine() = 0;
  // User-interface thread, after the worker ended: true when the command
  // may be deleted.
  virtual bool CompleteExecution() = 0;
  // Worker thread: the computation; true on success. An exception counts
  // as a failure.
  virtual bool ExecuteRoutine() = 0;

  // True from construction until SetAbort; the computation may test it.
  bool ShouldContinue() const { return continue_.load(); }
  // The same flag, for library calls that test it while they run.
  const std::atomic<bool>& RunFlag() const { return continue_; }
  bool Execute();
  bool IsWaiting() const { return !notWaiting_.IsSet(); }
  // Runs UserRoutine when the worker waits and releases it.
  void HandleUserEvent();

private:
  void ThreadProc();
  void Join();

  std::atomic<bool> continue_{true};
  platform::Event abort_{true, false};
  platform::Event notWaiting_{true, true};
  std::atomic<int> exitCode_{kNotStarted};
  std::mutex userRoutineMutex_;
  std::thread worker_;
  Poster poster_;
  // Queued calls hold this weakly, so that a call arriving after the
  // command was deleted does nothing.
  std::shared_ptr<BaseThreadedCommand*> self_;
};

// Owning pointer for commands: aborts and joins the worker before the
// derived object goes away (the base destructor alone would run after the
// derived members the worker may still use are gone).
struct ThreadedCommandDeleter {
  void operator()(BaseThreadedCommand* command) const {
    if (command) {
      command->AbortAndJoin();
      delete command;
    }
  }
};
using ThreadedCommandPtr = std::unique_ptr<BaseThreadedCommand, ThreadedCommandDeleter>;

}  // namespace velrix
