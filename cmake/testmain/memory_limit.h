// Runs a piece of a test in a child process whose address space is limited,
// so that a reader that takes memory out of proportion to its input fails
// there (std::bad_alloc) instead of slowly filling the machine. Used by the
// tests of readers that must refuse a damaged count before allocating for it.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <new>

namespace velrixtest {

// Whether the address space can be limited: AddressSanitizer reserves far
// more address space than any limit would allow.
inline bool CanLimitMemory() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// The child's outcome of RunWithMemoryLimit.
enum class LimitedRun { finished, threw, outOfMemory, crashed };

// Runs body in a child whose address space may grow by extraBytes beyond
// what it holds now. finished: body returned; threw: body threw something
// other than std::bad_alloc; outOfMemory: body ran out of memory.
inline LimitedRun RunWithMemoryLimit(size_t extraBytes, const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    int code = 0;
    try {
      body();
    } catch (const std::bad_alloc&) {
      code = 2;
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return LimitedRun::crashed;
  switch (WEXITSTATUS(status)) {
    case 0: return LimitedRun::finished;
    case 1: return LimitedRun::threw;
    case 2: return LimitedRun::outOfMemory;
    default: return LimitedRun::crashed;
  }
}

}  // namespace velrixtest
