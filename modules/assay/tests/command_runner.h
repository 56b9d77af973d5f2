// Runs a threaded command as a tree view runs it: started, then polled
// until it completes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "velrix/threadedcommand.h"

namespace assaytest {

class NoLock : public velrix::ViewLockTarget {
public:
  void SetLockView(const void*, bool) override {}
};

inline int RunToEnd(velrix::BaseThreadedCommand& command) {
  NoLock doc;
  static const int viewClass = 0;
  EXPECT_TRUE(command.RunThread(doc, &viewClass));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!command.HandleTimer(doc, &viewClass)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the command did not end";
      command.AbortAndJoin();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return command.ExitCode();
}

}  // namespace assaytest
