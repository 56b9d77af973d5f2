/*
 * Keeps one shared callback behind a mutex: setting replaces it, while running copies it under the
 * lock and calls the copy after release, so a handler may itself set another without deadlock.
 */
#include "material/abortall.h"

#include <mutex>

namespace material {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void SetAbortAllHandler(std::function<void()> handler) {
  std::lock_guard lock(HandlerMutex());
  Handler() = std::move(handler);
}

void RunAbortAllHandler() {
  std::function<void()> handler;
  {
    std::lock_guard lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) handler();
}

}  // namespace material
