/*
 * Checks single events and waits on lists of them. A manual-reset event stays set until Reset,
 * while an auto-reset one is cleared by the wait it satisfies. WaitForEvents keeps both rules and
 * answers an index, or -1 when the wait fails.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::Event;
using platform::WaitForEvents;

TEST(Event, ManualResetStaysSetAutoResetReleasesOne) {
  Event manual(true);
  EXPECT_FALSE(manual.Wait(0));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(10));

  Event autoReset(false, true);
  EXPECT_TRUE(autoReset.Wait(0));
  EXPECT_FALSE(autoReset.Wait(0));
  EXPECT_FALSE(autoReset.IsSet());
}

TEST(Event, SetFromAnotherThreadWakesAWaiter) {
  Event done;
  // Set may run before Wait begins; the event stays set until then, so either order passes.
  std::thread worker([&] { done.Set(); });
  EXPECT_TRUE(done.Wait(-1));
  worker.join();
}

TEST(Event, AutoResetReleasesExactlyOneOfManyWaiters) {
  Event ev;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // One waiter takes the signal and the others run into their 300 ms limit, so every join
      // returns.
      if (ev.Wait(300)) ++woken;
    });
  ev.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(WaitForEvents, AnyAnswersTheFirstSignalled) {
  Event a(true), b(false), c(true);
  Event* list[] = {&a, &b, &c};
  EXPECT_EQ(WaitForEvents(list, false, 0), -1);
  b.Set();
  c.Set();
  // Both b and c are set; the lower index wins and c is left for the next call.
  EXPECT_EQ(WaitForEvents(list, false, 0), 1);
  EXPECT_FALSE(b.IsSet());  // auto reset taken
  EXPECT_EQ(WaitForEvents(list, false, 0), 2);
  EXPECT_TRUE(c.IsSet());   // manual reset kept
  EXPECT_EQ(WaitForEvents(std::span<Event*>(), false, 0), -1);
}

TEST(WaitForEvents, AllTakesThemTogether) {
  Event stop(true), data(false);
  Event* list[] = {&stop, &data};
  stop.Set();
  // With data unset the wait fails and takes nothing, so stop is still set.
  EXPECT_EQ(WaitForEvents(list, true, 10), -1);
  EXPECT_TRUE(stop.IsSet());
  std::thread setter([&] { data.Set(); });
  EXPECT_EQ(WaitForEvents(list, true, -1), 0);
  setter.join();
  EXPECT_FALSE(data.IsSet());
  EXPECT_TRUE(stop.IsSet());
}
