/*
 * Drives a BaseThreadedCommand from start to end without a user interface. The test thread plays
 * that part: it calls RunThread, which locks the view class in FakeDoc, then polls HandleTimer
 * until it answers true and the lock is gone. FakeCommand's computation runs on the worker and can
 * stop in WaitForEventComplete until the test thread has run UserRoutine, through a poll or a
 * queued call, or the command is aborted. Settings on FakeCommand must be in place before
 * RunThread, because the worker reads them without a lock.
 */
#include "velrix/threadedcommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <thread>

using velrix::BaseThreadedCommand;

namespace {

// A document with counted view-class locks.
struct FakeDoc : velrix::ViewLockTarget {
  void SetLockView(const void* viewClass, bool lock) override {
    EXPECT_EQ(viewClass, kViewClass);
    // Counting instead of keeping a flag exposes a second lock or a missing unlock.
    locks += lock ? 1 : -1;
  }
  int locks = 0;
  // Only the address matters: it serves as a unique key for the view class.
  static inline const int viewClassTag = 0;
  static inline const void* const kViewClass = &viewClassTag;
};

enum class Outcome { Succeed, Fail, Throw };

class FakeCommand : public BaseThreadedCommand {
public:
  Outcome outcome = Outcome::Succeed;
  int waits = 0;                       // WaitForEventComplete calls of the computation
  platform::Event* gate = nullptr;     // the computation waits for it first
  int incompleteAnswers = 0;           // CompleteExecution answers false this often
  std::atomic<int> userRoutines{0};
  std::atomic<bool> finishedWork{false};
  std::thread::id userThread;
  int shared = 0;  // written by UserRoutine, read by the worker after each wait
  std::vector<int> seenByWorker;

  using BaseThreadedCommand::IsWaiting;

protected:
  void UserRoutine() override {
    userThread = std::this_thread::get_id();
    ++shared;
    ++userRoutines;
  }
  // Starting from 2, the calls see 2, 1 and 0 and answer false, false, true.
  bool CompleteExecution() override { return incompleteAnswers-- <= 0; }
  bool ExecuteRoutine() override {
    if (gate) gate->Wait();
    // ShouldContinue is asked before each wait, so an aborted computation does not begin another
    // one.
    for (int i = 0; i < waits && ShouldContinue(); ++i) {
      WaitForEventComplete();
      seenByWorker.push_back(shared);
    }
    // Set ahead of the throw, so it tells that the work ended, whatever the outcome.
    finishedWork = true;
    if (outcome == Outcome::Throw) throw std::runtime_error("model failed");
    return outcome == Outcome::Succeed;
  }
};

// Polls as a view's timer does, without a timer: answers the number of polls.
int PollUntilComplete(BaseThreadedCommand& command, FakeDoc& doc, const std::function<void()>& between = {}) {
  // Each round sleeps at least 1 ms, so a hung command fails the test after 100 seconds or more
  // instead of polling forever.
  for (int polls = 1; polls < 100000; ++polls) {
    if (command.HandleTimer(doc, FakeDoc::kViewClass)) return polls;
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the command never completed";
  return -1;
}

void WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 100000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A failed ASSERT ends only this helper, and the calling test goes on. The condition is
  // evaluated once more here, so it must bear another call after it was true.
  ASSERT_TRUE(condition());
}

// An exception in the computation must give the same exit code 2 as a plain false.
struct OutcomeCase {
  Outcome outcome;
  int exitCode;
  bool fail;
};

class WorkerOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(WorkerOutcomeTest, ExitCodeFollowsTheComputation) {
  FakeDoc doc;
  FakeCommand command;
  command.outcome = GetParam().outcome;
  EXPECT_EQ(command.ExitCode(), BaseThreadedCommand::kNotStarted);
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  EXPECT_EQ(doc.locks, 1);
  PollUntilComplete(command, doc);
  EXPECT_EQ(command.ExitCode(), GetParam().exitCode);
  EXPECT_EQ(command.IsFail(), GetParam().fail);
  EXPECT_FALSE(command.IsRunning());
  EXPECT_EQ(command.userRoutines, 0);
  EXPECT_EQ(doc.locks, 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WorkerOutcomeTest,
                         ::testing::Values(OutcomeCase{Outcome::Succeed, 0, false},
                                           OutcomeCase{Outcome::Fail, 2, true},
                                           OutcomeCase{Outcome::Throw, 2, true}));

TEST(BaseThreadedCommandTest, IsNotAFailureWhileRunning) {
  FakeDoc doc;
  platform::Event gate(true, false);
  FakeCommand command;
  command.outcome = Outcome::Fail;
  command.gate = &gate;
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  // The worker is held at the gate, so these checks cannot race with its end.
  EXPECT_TRUE(command.IsRunning());
  EXPECT_EQ(command.ExitCode(), BaseThreadedCommand::kStillActive);
  EXPECT_FALSE(command.IsFail());
  EXPECT_FALSE(command.HandleTimer(doc, FakeDoc::kViewClass));
  gate.Set();
  PollUntilComplete(command, doc);
  EXPECT_TRUE(command.IsFail());
}

TEST(BaseThreadedCommandTest, AbortBeforeTheStartEndsAsAborted) {
  FakeDoc doc;
  FakeCommand command;
  // The abort is asked for before there is a thread. RunThread still succeeds, so the command must
  // be polled to its end like any other.
  command.SetAbort();
  EXPECT_TRUE(command.IsAbort());
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  PollUntilComplete(command, doc);
  EXPECT_EQ(command.ExitCode(), BaseThreadedCommand::kAborted);
  EXPECT_FALSE(command.IsFail());
}

TEST(BaseThreadedCommandTest, PollRunsUserRoutineOnThePollingThread) {
  FakeDoc doc;
  FakeCommand command;
  command.waits = 3;
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  PollUntilComplete(command, doc);
  EXPECT_EQ(command.ExitCode(), 0);
  EXPECT_EQ(command.userRoutines, 3);
  EXPECT_EQ(command.userThread, std::this_thread::get_id());
  // The worker sees each UserRoutine's change once it is released.
  EXPECT_EQ(command.seenByWorker, (std::vector<int>{1, 2, 3}));
}

TEST(BaseThreadedCommandTest, QueuedCallAnswersTheWorkerWithoutAPoll) {
  // The mutex and the queue are declared before the command and so outlive it: the poster holds
  // references to both.
  std::mutex m;
  std::deque<std::function<void()>> queue;
  FakeDoc doc;
  FakeCommand command;
  command.waits = 2;
  command.SetPoster([&](std::function<void()> f) {
    std::lock_guard<std::mutex> lock(m);
    queue.push_back(std::move(f));
  });
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  // The "UI thread" only runs queued calls until the worker is done.
  WaitUntil([&] {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(m);
      // Taking the calls out under the lock and running them outside it lets the worker post its
      // next request while they run.
      now.swap(queue);
    }
    for (auto& f : now) f();
    return command.finishedWork.load();
  });
  EXPECT_EQ(command.userRoutines, 2);
  // The computation has finished, but completing the command still takes a poll.
  PollUntilComplete(command, doc);
  EXPECT_EQ(command.ExitCode(), 0);
}

TEST(BaseThreadedCommandTest, AbortWhileWaitingReleasesTheWorkerWithoutUserRoutine) {
  FakeDoc doc;
  FakeCommand command;
  command.waits = 1;
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  // An earlier abort could end the worker before it reaches the wait, and the release would go
  // untested.
  WaitUntil([&] { return command.IsWaiting(); });
  command.SetAbort();
  WaitUntil([&] { return !command.IsRunning(); });
  PollUntilComplete(command, doc);
  EXPECT_EQ(command.userRoutines, 0);
  EXPECT_EQ(command.ExitCode(), BaseThreadedCommand::kAborted);
}

TEST(BaseThreadedCommandTest, IncompleteExecutionKeepsTheViewClassLocked) {
  FakeDoc doc;
  FakeCommand command;
  command.incompleteAnswers = 2;
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  // Once the worker has ended, a false from HandleTimer comes from CompleteExecution and not from
  // a running thread.
  WaitUntil([&] { return !command.IsRunning(); });
  EXPECT_FALSE(command.HandleTimer(doc, FakeDoc::kViewClass));
  EXPECT_FALSE(command.HandleTimer(doc, FakeDoc::kViewClass));
  EXPECT_EQ(doc.locks, 1);
  EXPECT_TRUE(command.HandleTimer(doc, FakeDoc::kViewClass));
  EXPECT_EQ(doc.locks, 0);
}

TEST(BaseThreadedCommandTest, ACommandRunsOnlyOnce) {
  FakeDoc doc;
  FakeCommand command;
  ASSERT_TRUE(command.RunThread(doc, FakeDoc::kViewClass));
  // The refused second start must not lock again, or the single unlock at the end would leave
  // locks at 1.
  EXPECT_FALSE(command.RunThread(doc, FakeDoc::kViewClass));
  EXPECT_EQ(doc.locks, 1);
  PollUntilComplete(command, doc);
  EXPECT_EQ(doc.locks, 0);
}

TEST(BaseThreadedCommandTest, ClosingAWaitingCommandAbortsAndJoinsIt) {
  std::deque<std::function<void()>> queue;
  std::mutex m;
  FakeDoc doc;
  auto* raw = new FakeCommand;
  raw->waits = 1;
  raw->SetPoster([&](std::function<void()> f) {
    std::lock_guard<std::mutex> lock(m);
    queue.push_back(std::move(f));
  });
  velrix::ThreadedCommandPtr command(raw);
  ASSERT_TRUE(command->RunThread(doc, FakeDoc::kViewClass));
  WaitUntil([&] { return raw->IsWaiting(); });
  // raw must not be used past this point, as the command it points to is gone.
  command.reset();  // returns only once the worker has ended
  // The request queued before the close finds no command and does nothing.
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(queue.size(), 1u);
  queue.front()();
}

}  // namespace
