// Calls into an outside instrument library with the call log: the arguments
// before the call, the same arguments after it (so that outputs show their
// new values), then the status. Shared by the NI-DAQ, NI-DAQmx and Handel wrappers.
#pragma once

#include "kolmmfc/logstruct.h"
#include "platform/dynlib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace vendorcall {

inline void Arg(LogStruct* l, const char* v) { l->SetArg(v); }
inline void Arg(LogStruct* l, char* v) { l->SetArg(static_cast<const char*>(v)); }
inline void Arg(LogStruct* l, int32_t v) { l->SetArg(static_cast<int>(v)); }
inline void Arg(LogStruct* l, uint32_t v) { l->SetArg(static_cast<unsigned>(v)); }
inline void Arg(LogStruct* l, uint16_t v) { l->SetArg(static_cast<unsigned short>(v)); }
inline void Arg(LogStruct* l, int16_t v) { l->SetArg(static_cast<short>(v)); }
inline void Arg(LogStruct* l, int16_t* v) { l->SetArg(static_cast<const int16_t*>(v), v ? 1 : 0); }
inline void Arg(LogStruct* l, uint16_t* v) { l->SetArg(static_cast<const uint16_t*>(v), v ? 1 : 0); }
inline void Arg(LogStruct* l, uint64_t v) { l->SetArg(static_cast<unsigned long long>(v)); }
inline void Arg(LogStruct* l, double v) { l->SetArg(v); }
inline void Arg(LogStruct* l, int32_t* v) { l->SetArg(static_cast<const int32_t*>(v), v ? 1 : 0); }
inline void Arg(LogStruct* l, uint32_t* v) { l->SetArg(static_cast<const uint32_t*>(v), v ? 1 : 0); }
inline void Arg(LogStruct* l, double* v) {
  if (v) l->SetArg(*v);
  else l->SetArg(static_cast<const void*>(nullptr));
}
inline void Arg(LogStruct* l, const void* v) { l->SetArg(v); }
inline void Arg(LogStruct* l, void* v) { l->SetArg(static_cast<const void*>(v)); }
inline void Arg(LogStruct* l, void** v) { l->SetArg(static_cast<const void*>(v)); }
inline void Arg(LogStruct* l, char** v) { l->SetArg(static_cast<const void*>(v)); }
inline void Arg(LogStruct* l, uint64_t* v) { l->SetArg(static_cast<const void*>(v)); }

// One call; without a log it is only made.
template <class Call, class... A>
int32_t Logged(LogStruct* log, const char* name, Call&& call, A... args) {
  if (!log) return call();
  log->SetBeginNewCall(name);
  (Arg(log, args), ...);
  int32_t st = call();
  log->SetAfterNewCall(name);
  (Arg(log, args), ...);
  log->SetEndNewCall();
  log->SetArg(static_cast<int>(st));
  return st;
}

// A call without arguments: made first, then logged with its status.
template <class Call>
int32_t LoggedNoArgs(LogStruct* log, const char* name, Call&& call) {
  int32_t st = call();
  if (log) {
    log->SetBeginNewCall(name);
    log->SetEndNewCall();
    log->SetArg(static_cast<int>(st));
  }
  return st;
}

// The entry points of one library wrapper, looked up by name on first use
// and marked bound with 3456; a name the library lacks stays null and is not
// looked up again.
template <size_t N>
class EntryTable {
 public:
  explicit EntryTable(const char* const (&names)[N]) : names_(names) {}
  void* Bind(platform::DynamicLibrary* library, int index) {
    if (!library) return nullptr;
    if (resolved_[index] != kResolved) {
      entries_[index] = library->Symbol(names_[index]);
      resolved_[index] = kResolved;
    }
    return entries_[index];
  }
  const char* Name(int index) const { return names_[index]; }

 private:
  static constexpr uint16_t kResolved = 3456;
  const char* const* names_;
  std::array<void*, N> entries_{};
  std::array<uint16_t, N> resolved_{};
};

// The call of entry `index` with its arguments, logged; status 0 when the
// library or the entry is missing.
template <class F, class Table, class... A>
int32_t CallEntry(Table& table, platform::DynamicLibrary* library, LogStruct* log, int index, A... args) {
  F* fn = reinterpret_cast<F*>(table.Bind(library, index));
  if (!fn) return 0;
  return Logged(log, table.Name(index), [&] { return fn(args...); }, args...);
}

// Midnight local time of a calendar date (the built-in drivers' dates).
inline std::time_t LocalMidnight(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace vendorcall
