// The acquisition engine with scripted devices on a virtual clock.
#include "devices/engine.h"
#include "fake_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A run whose devices are the test's scripted ones.
class TestRun : public DataAcqStruct {
 public:
  explicit TestRun(std::vector<FakeDevice*> made) : made_(std::move(made)) { devices.resize(made_.size()); }
  bool InitEvent(unsigned, bool&) override {
    ++initCalls;
    for (auto* f : made_) f->stepStart = GetDeviceClock().Seconds();
    return initCalls > refuseInits;
  }
  bool Start() { return BeginAcqThread(nullptr, false, "Test", nullptr); }
  int initCalls = 0;
  int refuseInits = 0;

 protected:
  bool LoadDriverOf(const IODevInfoStruct&, DriverHandle& driver) override {
    driver = nullptr;
    return true;
  }
  BaseEventDevice* MakeDevice(const IODevInfoStruct& info, const char*, const DriverHandle&, LogStruct*) override {
    return made_[&info - devices.data()];
  }

 private:
  std::vector<FakeDevice*> made_;
};

// A run that makes a new scripted device for every run it starts, so that
// one engine can run again after its devices were deleted.
class RepeatedRun : public DataAcqStruct {
 public:
  explicit RepeatedRun(std::vector<std::string>* calls) : calls_(calls) { devices.resize(1); }
  bool Start() { return BeginAcqThread(nullptr, false, "Test", nullptr); }
  FakeDevice* last = nullptr;

 protected:
  bool LoadDriverOf(const IODevInfoStruct&, DriverHandle& driver) override {
    driver = nullptr;
    return true;
  }
  BaseEventDevice* MakeDevice(const IODevInfoStruct&, const char*, const DriverHandle&, LogStruct*) override {
    last = new FakeDevice("A", calls_);
    return last;
  }

 private:
  std::vector<std::string>* calls_;
};

IODeviceStruct Scheduled(int key, double rate, unsigned points, double start = 0) {
  IODeviceStruct d;
  d.key = key;
  d.startTime = start;
  d.SetAcqProps(rate, points);
  return d;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDeviceClock(&clock); }
  void TearDown() override { SetDeviceClock(nullptr); }

  AcqStatusType RunToEnd(DataAcqStruct& run) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.IsAcqRunning() && std::chrono::steady_clock::now() < deadline) {
      if (run.IsWaiting()) run.SetEndEvent();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_FALSE(run.IsAcqRunning());
    if (run.IsAcqRunning()) run.SetAbort();
    return run.EndThread();
  }

  ManualClock clock{100.0};
  std::vector<std::string> calls;
};

TEST_F(EngineTest, PointsAreDueAtOneOverTheRateFromTheLastDueTime) {
  struct Case { double rate; unsigned points; std::vector<double> starts; } cases[] = {
      {2.0, 3, {0.0, 0.5, 1.0}},
      {0.0, 1, {0.0}},
      {0.0, 3, {0.0}},  // rate 0: not rescheduled after its first point
      {4.0, 2, {0.0, 0.25}},
  };
  for (const auto& c : cases) {
    auto* dev = new FakeDevice("A", nullptr);
    TestRun run({dev});
    EventStruct step;
    step.devices = {Scheduled(0, c.rate, c.points)};
    run.steps = {step};
    ASSERT_TRUE(run.Start()) << run.errorText;
    // Wait for the step to finish, then read the device before it goes.
    while (!run.IsWaiting() && run.IsAcqRunning()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_EQ(dev->starts.size(), c.starts.size()) << "rate " << c.rate;
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_NEAR(dev->starts[i], c.starts[i], 0.002);
    EXPECT_EQ(RunToEnd(run), AcqComplete);
  }
}

TEST_F(EngineTest, OpenFailureClosesTheOpenedInReverseWithoutFailSafe) {
  auto* d1 = new FakeDevice("D1", &calls);
  auto* d2 = new FakeDevice("D2", &calls);
  auto* d3 = new FakeDevice("D3", &calls);
  auto* d4 = new FakeDevice("D4", &calls);
  d3->failOpen = true;
  TestRun run({d1, d2, d3, d4});
  run.steps = {EventStruct{}};
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(RunToEnd(run), AcqError) << "an Open that fails without a text still fails the run";
  EXPECT_EQ(calls, (std::vector<std::string>{"D1.Open", "D2.Open", "D3.Open", "D2.Close", "D1.Close"}));
  EXPECT_EQ(run.errorText, "Device D3 failed in Open");
}

TEST_F(EngineTest, RunWithoutStepsOpensFailSafesAndCloses) {
  auto* a = new FakeDevice("A", &calls);
  auto* b = new FakeDevice("B", &calls);
  TestRun run({a, b});
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(RunToEnd(run), AcqComplete);
  EXPECT_EQ(calls, (std::vector<std::string>{"A.Open", "B.Open", "A.FailSafe", "B.FailSafe", "B.Close", "A.Close"}));
}

TEST_F(EngineTest, RefusedInitRepeatsTheStepWithANewStartTime) {
  // The run deletes its devices when it ends: the calls are counted in the
  // fixture's record, which outlives them.
  TestRun run({new FakeDevice("A", &calls)});
  run.refuseInits = 2;
  EventStruct step;
  step.devices = {Scheduled(0, 0, 1)};
  run.steps = {step};
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(RunToEnd(run), AcqComplete);
  EXPECT_EQ(run.initCalls, 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "A.BeginRun"), 1) << "the step ran once";
}

TEST_F(EngineTest, FailingDoRunEndsTheRunAsFailed) {
  auto* a = new FakeDevice("A", &calls);
  a->failDoRun = true;
  TestRun run({a});
  EventStruct step;
  step.devices = {Scheduled(0, 1, 5)};
  run.steps = {step, step};
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(RunToEnd(run), AcqError);
  EXPECT_EQ(run.errorText, "Device A failed in DoRun");
  // The run stopped after the first step and still ended the running point.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "A.BeginRun"), 1);
  EXPECT_EQ(calls.back(), "A.Close");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "A.Abort"), calls.end());
}

TEST_F(EngineTest, AbortAndEndOfChannelEndUnlimitedDevices) {
  for (bool abort : {true, false}) {
    calls.clear();
    auto* a = new FakeDevice("A", &calls);
    TestRun run({a});
    EventStruct step;
    step.devices = {Scheduled(0, 10, 0)};  // no point limit
    run.steps = {step};
    ASSERT_TRUE(run.Start());
    while (a->StartCount() < 5) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (abort) run.SetAbort();
    else run.SetEndChAcq();
    EXPECT_EQ(RunToEnd(run), abort ? AcqAborted : AcqComplete);
    // The stopping thread's Abort may be recorded after the acquisition
    // thread's last calls; the acquisition thread itself ends with Close.
    std::vector<std::string> ownCalls;
    for (const auto& c : calls)
      if (c != "A.Abort") ownCalls.push_back(c);
    ASSERT_FALSE(ownCalls.empty());
    EXPECT_EQ(ownCalls.back(), "A.Close");
  }
}

// However the run before ended (complete, or aborted while paused), the
// next run on the same engine starts at its first step and runs them all.
TEST_F(EngineTest, EachRunOnTheSameEngineStartsAtItsFirstStep) {
  for (bool abortPaused : {false, true}) {
    SCOPED_TRACE(abortPaused);
    calls.clear();
    RepeatedRun run(&calls);
    EventStruct once;
    once.devices = {Scheduled(0, 0, 1)};
    EventStruct endless;
    endless.devices = {Scheduled(0, 10, 0)};
    run.steps = abortPaused ? std::vector<EventStruct>{endless} : std::vector<EventStruct>{once, once};
    ASSERT_TRUE(run.Start());
    if (abortPaused) {
      while (run.last->StartCount() < 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
      run.SetPause(true);
      run.SetAbort();
    }
    EXPECT_EQ(RunToEnd(run), abortPaused ? AcqAborted : AcqComplete);

    const size_t before = calls.size();
    run.steps = {once, once};
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(RunToEnd(run), AcqComplete);
    EXPECT_EQ(std::count(calls.begin() + static_cast<long>(before), calls.end(), "A.BeginRun"), 2)
        << "both steps of the second run";
  }
}

}  // namespace
