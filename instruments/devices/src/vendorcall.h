// Calls into an outside instrument library with the call log: the arguments
// before the call, the same arguments after it (so that outputs show their
// new values), then the status. Shared by the NI-DAQmx and Handel wrappers.
#pragma once

#include "kolmmfc/logstruct.h"

#include <cstdint>

namespace vendorcall {

inline void Arg(LogStruct* l, const char* v) { l->SetArg(v); }
inline void Arg(LogStruct* l, char* v) { l->SetArg(static_cast<const char*>(v)); }
inline void Arg(LogStruct* l, int32_t v) { l->SetArg(static_cast<int>(v)); }
inline void Arg(LogStruct* l, uint32_t v) { l->SetArg(static_cast<unsigned>(v)); }
inline void Arg(LogStruct* l, uint16_t v) { l->SetArg(static_cast<unsigned short>(v)); }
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

}  // namespace vendorcall
