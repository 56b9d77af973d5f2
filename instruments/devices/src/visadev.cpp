// The VISA library binding, the VISA event device and resource enumeration.
#include "devices/visadev.h"

#include "devices/clock.h"
#include "devices/drivers.h"
#include "kolmmfc/logstruct.h"
#include "platform/dynlib.h"
#include "platform/folders.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The entry-point table, in its fixed order.
const char* const kEntryNames[50] = {
    "viLock",        "viUnlock",       "viEnableEvent",    "viDisableEvent",  "viDiscardEvents",
    "viWaitOnEvent", "viInstallHandler", "viUninstallHandler", "viSetAttribute", "viRead",
    "viWrite",       "viAssertTrigger", "viReadSTB",       "viClear",         "viSetBuf",
    "viFlush",       "viGpibControlREN", "viGpibControlATN", "viGpibSendIFC",  "viGpibCommand",
    "viGpibPassControl", "viIn8",      "viOut8",           "viIn16",          "viOut16",
    "viIn32",        "viOut32",        "viMoveIn8",        "viMoveOut8",      "viMoveIn16",
    "viMoveOut16",   "viMoveIn32",     "viMoveOut32",      "viMove",          "viMapAddress",
    "viUnmapAddress", "viPeek8",       "viPoke8",          "viPeek16",        "viPoke16",
    "viPeek32",      "viPoke32",       "viFindRsrc",       "viFindNext",      "viParseRsrc",
    "viOpenDefaultRM", "viOpen",       "viClose",          "viGetAttribute",  "viStatusDesc"};
enum Entry {
  eLock = 0, eUnlock = 1, eDiscardEvents = 4, eAssertTrigger = 11, eClear = 13, eSetBuf = 14, eFlush = 15,
  eGpibControlREN = 16, eGpibControlATN = 17, eGpibSendIFC = 18, eGpibCommand = 19, eGpibPassControl = 20,
  eIn8 = 21, eOut8 = 22, eIn16 = 23, eOut16 = 24, eIn32 = 25, eOut32 = 26, eUnmapAddress = 35,
  eMoveIn8 = 27, eMoveOut8 = 28, eMoveIn16 = 29, eMoveOut16 = 30, eMoveIn32 = 31, eMoveOut32 = 32, eMove = 33,
  ePeek8 = 36, ePoke8 = 37, ePeek16 = 38, ePoke16 = 39, ePeek32 = 40, ePoke32 = 41,
  eEnableEvent = 2, eDisableEvent = 3, eWaitOnEvent = 5, eInstallHandler = 6, eUninstallHandler = 7,
  eSetAttribute = 8, eRead = 9, eWrite = 10, eReadSTB = 12, eMapAddress = 34, eFindRsrc = 42, eFindNext = 43,
  eParseRsrc = 44, eOpenDefaultRM = 45, eOpen = 46, eClose = 47, eGetAttribute = 48, eStatusDesc = 49,
};
constexpr uint16_t kResolved = 3456;

// Argument forms of the call log.
struct Txt { const void* p; int n; };
struct P32 { const uint32_t* p; int n; };
struct P16 { const uint16_t* p; int n; };
struct Blk { const void* p; };
void Arg(LogStruct* l, ViUInt32 v) { l->SetArg(static_cast<unsigned>(v)); }
void Arg(LogStruct* l, ViUInt16 v) { l->SetArg(static_cast<unsigned short>(v)); }
void Arg(LogStruct* l, ViUInt8 v) { l->SetArg(static_cast<unsigned char>(v)); }
void Arg(LogStruct* l, ViStatus v) { l->SetArg(static_cast<int>(v)); }
void Arg(LogStruct* l, Txt t) { l->SetArg(static_cast<const char*>(t.p), t.n); }
void Arg(LogStruct* l, P32 p) { l->SetArg(p.p, p.n); }
void Arg(LogStruct* l, P16 p) { l->SetArg(p.p, p.n); }
void Arg(LogStruct* l, Blk b) { l->SetArg(b.p); }

// One logged call: the arguments before it, the same arguments after it
// (so returned counts show), then the status.
template <class Call, class... A>
ViStatus Logged(LogStruct* log, bool on, const char* name, Call&& call, A... args) {
  if (!log || !on) return call();
  log->SetBeginNewCall(name);
  (Arg(log, args), ...);
  ViStatus st = call();
  log->SetAfterNewCall(name);
  (Arg(log, args), ...);
  log->SetEndNewCall();
  log->SetArg(static_cast<int>(st));
  return st;
}

// The shared default sessions, counted so that the last holder closes it.
std::mutex g_rmLock;
std::map<ViSession, int> g_rmUsers;

}  // namespace

std::filesystem::path VisaLibraryPath() {
  auto key = platform::RegKey::Open(platform::Hive::LocalMachine, kVisaSettingsKey);
  if (key.IsOpen()) {
    if (auto p = key.GetString("Library Path"); p && std::filesystem::path(*p).is_absolute()) return *p;
  }
  return platform::ProgramFolder() / platform::LibraryFileName("visa32.dll");
}

// --- VISADev ----------------------------------------------------------------

const DeviceClass& VISADev::Class() {
  static const DeviceClass record{"VISADev", &BaseDevice::Class()};
  return record;
}

VISADev::VISADev(LogStruct* log) : log_(log) {
  resource_ = "VISA Device";
  auto lib = std::make_unique<platform::DynamicLibrary>();
  if (!lib->Load(VisaLibraryPath())) {
    error_ = "No VISA library available. Ensure VISA32.DLL is installed on your system.";
    return;
  }
  library_ = std::move(lib);
  // Take over the default session of another binding with a resource open.
  for (BaseDevice* d = GetNextDevice(nullptr); d; d = GetNextDevice(d)) {
    if (d == this || !d->GetRuntimeClass()->IsDerivedFrom(&Class())) continue;
    auto* other = static_cast<VISADev*>(d);
    if (other->IsOpen() && other->rm_ != 0) {
      rm_ = other->rm_;
      std::lock_guard<std::mutex> g(g_rmLock);
      ++g_rmUsers[rm_];
      return;
    }
  }
  if (!Bind(eOpenDefaultRM)) {
    error_ = "No VISA library available. Ensure VISA32.DLL is installed on your system.";
    return;
  }
  ViStatus st = viOpenDefaultRM(&rm_);
  switch (st) {
    case VI_SUCCESS: {
      std::lock_guard<std::mutex> g(g_rmLock);
      g_rmUsers[rm_] = 1;
      break;
    }
    case VI_ERROR_SYSTEM_ERROR: error_ = "VISA system failed to initialise"; break;
    case VI_ERROR_ALLOC:
      error_ = "Inssuficient system resources to create a session to the Default Resource Manager.";
      break;
    case VI_ERROR_INV_SETUP:
      error_ = "Some implementation-specific configuration file is currupt or does not exist.";
      break;
    case VI_ERROR_LIBRARY_NFOUND: error_ = "A code library required by VISA could not be located or loaded."; break;
    default: error_ = "Unknown error when opening Default Resource Manager."; break;
  }
  if (st != VI_SUCCESS) rm_ = 0;
}

VISADev::~VISADev() {
  if (session_ != 0) Close();
  if (rm_ != 0) {
    bool last = false;
    {
      std::lock_guard<std::mutex> g(g_rmLock);
      last = --g_rmUsers[rm_] <= 0;
      if (last) g_rmUsers.erase(rm_);
    }
    if (last) viClose(rm_);
  }
}

void* VISADev::Bind(int index) {
  if (!library_) return nullptr;
  if (resolved_[index] != kResolved) {
    entries_[index] = library_->Symbol(kEntryNames[index]);
    resolved_[index] = kResolved;
  }
  return entries_[index];
}

bool VISADev::CheckStatus(ViStatus status) {
  if (status >= 0) return true;
  ViSession s = session_ ? session_ : rm_;
  if (s == 0) {
    error_ = "No session has been opened.";
    return false;
  }
  char text[256] = {};
  ViStatus st = viStatusDesc(s, status, text);
  if (st != VI_SUCCESS) {
    std::snprintf(text, sizeof text, "Unknown Error Code %d", static_cast<int>(status));
  }
  error_ = text;
  return false;
}

#define CALL(entry, type, ...)                          \
  auto* fn = Fn<type>(entry);                           \
  if (!fn) return VI_SUCCESS;                           \
  return Logged(log_, logOn, kEntryNames[entry], [&] { return fn(__VA_ARGS__); }

ViStatus VISADev::viOpenDefaultRM(ViSession* session) {
  bool logOn = true;
  CALL(eOpenDefaultRM, decltype(::viOpenDefaultRM), session), P32{session, 0});
}

ViStatus VISADev::viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* session) {
  bool logOn = true;
  CALL(eOpen, decltype(::viOpen), rm, name, mode, timeout, session), rm, Txt{name, 0}, mode, timeout,
       P32{session, 0});
}

ViStatus VISADev::viClose(ViObject object) {
  bool logOn = true;
  CALL(eClose, decltype(::viClose), object), object);
}

ViStatus VISADev::viGetAttribute(ViObject object, ViAttr attribute, void* value) {
  bool logOn = false;
  CALL(eGetAttribute, decltype(::viGetAttribute), object, attribute, value), object, attribute, Blk{value});
}

ViStatus VISADev::viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value, bool logOn) {
  CALL(eSetAttribute, decltype(::viSetAttribute), object, attribute, value), object, attribute,
       static_cast<ViUInt32>(value));
}

ViStatus VISADev::viStatusDesc(ViObject object, ViStatus status, char* text, bool logOn) {
  CALL(eStatusDesc, decltype(::viStatusDesc), object, status, text), object, status, Txt{text, 0});
}

ViStatus VISADev::viFindRsrc(ViSession rm, const char* expr, ViFindList* list, ViUInt32* count, char* name) {
  bool logOn = true;
  CALL(eFindRsrc, decltype(::viFindRsrc), rm, expr, list, count, name), rm, Txt{expr, 0}, P32{list, 0},
       P32{count, 0}, Txt{name, 0});
}

ViStatus VISADev::viFindNext(ViFindList list, char* name) {
  bool logOn = true;
  CALL(eFindNext, decltype(::viFindNext), list, name), list, Txt{name, 0});
}

ViStatus VISADev::viParseRsrc(ViSession rm, const char* name, ViUInt16* type, ViUInt16* number, bool logOn) {
  CALL(eParseRsrc, decltype(::viParseRsrc), rm, name, type, number), rm, Txt{name, 0}, P16{type, 1},
       P16{number, 1});
}

ViStatus VISADev::viRead(ViSession s, ViBuf buffer, ViUInt32 count, ViUInt32* returned, bool logOn) {
  CALL(eRead, decltype(::viRead), s, buffer, count, returned), s, Txt{buffer, 1}, count, P32{returned, 1});
}

ViStatus VISADev::viWrite(ViSession s, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned,
                          bool logOn) {
  CALL(eWrite, decltype(::viWrite), s, buffer, count, returned), s, Txt{buffer, static_cast<int>(count)}, count,
       P32{returned, 1});
}

ViStatus VISADev::viWaitOnEvent(ViSession s, ViEventType type, ViUInt32 timeout, ViEventType* outType,
                                ViEvent* outEvent) {
  bool logOn = true;
  CALL(eWaitOnEvent, decltype(::viWaitOnEvent), s, type, timeout, outType, outEvent), s, type, timeout,
       P32{outType, 0}, P32{outEvent, 0});
}

ViStatus VISADev::viEnableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, ViUInt32 context, bool logOn) {
  CALL(eEnableEvent, decltype(::viEnableEvent), s, type, mechanism, context), s, type, mechanism, context);
}

ViStatus VISADev::viDisableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, bool logOn) {
  CALL(eDisableEvent, decltype(::viDisableEvent), s, type, mechanism), s, type, mechanism);
}

ViStatus VISADev::viInstallHandler(ViSession s, ViEventType type, ViHndlr handler, ViAddr user, bool logOn) {
  CALL(eInstallHandler, decltype(::viInstallHandler), s, type, handler, user), s, type,
       Blk{reinterpret_cast<const void*>(handler)}, Blk{user});
}

ViStatus VISADev::viUninstallHandler(ViSession s, ViEventType type, ViHndlr handler, ViAddr user, bool logOn) {
  CALL(eUninstallHandler, decltype(::viUninstallHandler), s, type, handler, user), s, type,
       Blk{reinterpret_cast<const void*>(handler)}, Blk{user});
}

ViStatus VISADev::viReadSTB(ViSession s, ViUInt16* status) {
  bool logOn = true;
  CALL(eReadSTB, decltype(::viReadSTB), s, status), s, P16{status, 0});
}

using MapAddressFn = ViStatus(ViSession, ViUInt16, ViUInt32, ViUInt32, ViUInt16, void*, void**);
ViStatus VISADev::viMapAddress(ViSession s, ViUInt16 space, ViUInt32 base, ViUInt32 size, ViUInt16 access,
                               void* suggested, void** address) {
  bool logOn = true;
  CALL(eMapAddress, MapAddressFn, s, space, base, size, access, suggested, address), s, space, base, size, access,
       Blk{suggested}, Blk{address});
}
namespace {
// The VISA functions that visa.h does not declare.
using LockFn = ViStatus(ViSession, ViAccessMode, ViUInt32, const char*, char*);
using SessionFn = ViStatus(ViSession);
using Mode16Fn = ViStatus(ViSession, ViUInt16);
using SetBufFn = ViStatus(ViSession, ViUInt16, ViUInt32);
using GpibCommandFn = ViStatus(ViSession, const unsigned char*, ViUInt32, ViUInt32*);
using PassControlFn = ViStatus(ViSession, ViUInt16, ViUInt16);
template <class T>
using InFn = ViStatus(ViSession, ViUInt16, ViUInt32, T*);
template <class T>
using OutFn = ViStatus(ViSession, ViUInt16, ViUInt32, T);
template <class T>
using MoveFn = ViStatus(ViSession, ViUInt16, ViUInt32, ViUInt32, T*);
using MoveSpacesFn = ViStatus(ViSession, ViUInt16, ViUInt32, ViUInt16, ViUInt16, ViUInt32, ViUInt16, ViUInt32);
template <class T>
using PeekFn = void(ViSession, ViAddr, T*);
template <class T>
using PokeFn = void(ViSession, ViAddr, T);

// How a moved buffer shows in the call log: bytes as text of at most
// their count, wider elements as a pointer only.
Txt MovedArg(const ViUInt8* b, ViUInt32 length) { return Txt{b, static_cast<int>(length)}; }
P16 MovedArg(const ViUInt16* b, ViUInt32) { return P16{b, 0}; }
P32 MovedArg(const ViUInt32* b, ViUInt32) { return P32{b, 0}; }
Txt PeekedArg(const ViUInt8* v) { return Txt{v, 1}; }
P16 PeekedArg(const ViUInt16* v) { return P16{v, 0}; }
P32 PeekedArg(const ViUInt32* v) { return P32{v, 0}; }

// A call of a function that returns nothing: logged with the no-result
// form.
template <class Call, class... A>
void LoggedVoid(LogStruct* log, const char* name, Call&& call, A... args) {
  if (!log) return call();
  log->SetBeginNewCall(name);
  (Arg(log, args), ...);
  call();
  log->SetAfterNewCall(name);
  (Arg(log, args), ...);
  log->SetEndNewCall();
  log->SetArg();
}
}  // namespace

template <class T>
bool VISADev::MoveBlock(int entry, ViUInt16 space, ViUInt32 offset, ViUInt32 length, T* buffer) {
  auto* fn = Fn<MoveFn<T>>(entry);
  if (!fn) return CheckStatus(VI_SUCCESS);
  return CheckStatus(Logged(log_, true, kEntryNames[entry], [&] { return fn(session_, space, offset, length, buffer); },
                            session_, space, offset, length, MovedArg(buffer, length)));
}
bool VISADev::MoveIn8(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt8* buffer) {
  return MoveBlock(eMoveIn8, space, offset, length, buffer);
}
bool VISADev::MoveOut8(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt8* buffer) {
  return MoveBlock(eMoveOut8, space, offset, length, buffer);
}
bool VISADev::MoveIn16(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt16* buffer) {
  return MoveBlock(eMoveIn16, space, offset, length, buffer);
}
bool VISADev::MoveOut16(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt16* buffer) {
  return MoveBlock(eMoveOut16, space, offset, length, buffer);
}
bool VISADev::MoveIn32(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt32* buffer) {
  return MoveBlock(eMoveIn32, space, offset, length, buffer);
}
bool VISADev::MoveOut32(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt32* buffer) {
  return MoveBlock(eMoveOut32, space, offset, length, buffer);
}
bool VISADev::Move(ViUInt16 sourceSpace, ViUInt32 sourceOffset, ViUInt16 sourceWidth, ViUInt16 destinationSpace,
                   ViUInt32 destinationOffset, ViUInt16 destinationWidth, ViUInt32 length) {
  auto* fn = Fn<MoveSpacesFn>(eMove);
  if (!fn) return CheckStatus(VI_SUCCESS);
  return CheckStatus(Logged(
      log_, true, kEntryNames[eMove],
      [&] { return fn(session_, sourceSpace, sourceOffset, sourceWidth, destinationSpace, destinationOffset,
                      destinationWidth, length); },
      session_, sourceSpace, sourceOffset, sourceWidth, destinationSpace, destinationOffset, destinationWidth, length));
}

template <class T>
void VISADev::Peek(int entry, void* address, T* value) {
  if (auto* fn = Fn<PeekFn<T>>(entry))
    LoggedVoid(log_, kEntryNames[entry], [&] { fn(session_, address, value); }, session_, Blk{address},
               PeekedArg(value));
}
template <class T>
void VISADev::Poke(int entry, void* address, T value) {
  if (auto* fn = Fn<PokeFn<T>>(entry))
    LoggedVoid(log_, kEntryNames[entry], [&] { fn(session_, address, value); }, session_, Blk{address}, value);
}
void VISADev::Peek8(void* address, ViUInt8* value) { Peek(ePeek8, address, value); }
void VISADev::Poke8(void* address, ViUInt8 value) { Poke(ePoke8, address, value); }
void VISADev::Peek16(void* address, ViUInt16* value) { Peek(ePeek16, address, value); }
void VISADev::Poke16(void* address, ViUInt16 value) { Poke(ePoke16, address, value); }
void VISADev::Peek32(void* address, ViUInt32* value) { Peek(ePeek32, address, value); }
void VISADev::Poke32(void* address, ViUInt32 value) { Poke(ePoke32, address, value); }

bool VISADev::Lock(ViAccessMode lockType, ViUInt32 timeout, const char* requestedKey, char* accessKey) {
  auto call = [&]() -> ViStatus {
    bool logOn = true;
    CALL(eLock, LockFn, session_, lockType, timeout, requestedKey, accessKey), session_, lockType, timeout,
         Txt{requestedKey, 0}, Txt{accessKey, 0});
  };
  return CheckStatus(call());
}

#define SESSION_OP(Name, entry, Type, ...)                                 \
  [&]() -> ViStatus {                                                       \
    bool logOn = true;                                                      \
    CALL(entry, Type, session_ __VA_OPT__(, ) __VA_ARGS__), session_ __VA_OPT__(, ) __VA_ARGS__); \
  }()

bool VISADev::Unlock() { return CheckStatus(SESSION_OP(Unlock, eUnlock, SessionFn)); }
bool VISADev::DiscardEvents(ViEventType type, ViUInt16 mechanism) {
  return CheckStatus(SESSION_OP(DiscardEvents, eDiscardEvents, decltype(::viDiscardEvents), type, mechanism));
}
bool VISADev::AssertTrigger(ViUInt16 protocol) {
  return CheckStatus(SESSION_OP(AssertTrigger, eAssertTrigger, Mode16Fn, protocol));
}
bool VISADev::Clear() { return CheckStatus(SESSION_OP(Clear, eClear, SessionFn)); }
bool VISADev::SetBuf(ViUInt16 mask, ViUInt32 size) { return CheckStatus(SESSION_OP(SetBuf, eSetBuf, SetBufFn, mask, size)); }
bool VISADev::Flush(ViUInt16 mask) { return CheckStatus(SESSION_OP(Flush, eFlush, Mode16Fn, mask)); }
bool VISADev::GpibControlREN(ViUInt16 mode) {
  return CheckStatus(SESSION_OP(GpibControlREN, eGpibControlREN, Mode16Fn, mode));
}
bool VISADev::GpibControlATN(ViUInt16 mode) {
  return CheckStatus(SESSION_OP(GpibControlATN, eGpibControlATN, Mode16Fn, mode));
}
bool VISADev::GpibSendIFC() { return CheckStatus(SESSION_OP(GpibSendIFC, eGpibSendIFC, SessionFn)); }
bool VISADev::GpibCommand(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned) {
  auto call = [&]() -> ViStatus {
    bool logOn = true;
    CALL(eGpibCommand, GpibCommandFn, session_, buffer, count, returned), session_, Txt{buffer, 1}, count,
         P32{returned, 1});
  };
  return CheckStatus(call());
}
bool VISADev::GpibPassControl(ViUInt16 primary, ViUInt16 secondary) {
  return CheckStatus(SESSION_OP(GpibPassControl, eGpibPassControl, PassControlFn, primary, secondary));
}
bool VISADev::In8(ViUInt16 space, ViUInt32 offset, ViUInt8* value) {
  auto call = [&]() -> ViStatus {
    bool logOn = true;
    CALL(eIn8, InFn<ViUInt8>, session_, space, offset, value), session_, space, offset, Txt{value, 1});
  };
  return CheckStatus(call());
}
bool VISADev::In16(ViUInt16 space, ViUInt32 offset, ViUInt16* value) {
  auto call = [&]() -> ViStatus {
    bool logOn = true;
    CALL(eIn16, InFn<ViUInt16>, session_, space, offset, value), session_, space, offset, P16{value, 1});
  };
  return CheckStatus(call());
}
bool VISADev::In32(ViUInt16 space, ViUInt32 offset, ViUInt32* value) {
  auto call = [&]() -> ViStatus {
    bool logOn = true;
    CALL(eIn32, InFn<ViUInt32>, session_, space, offset, value), session_, space, offset, P32{value, 1});
  };
  return CheckStatus(call());
}
bool VISADev::Out8(ViUInt16 space, ViUInt32 offset, ViUInt8 value) {
  return CheckStatus(SESSION_OP(Out8, eOut8, OutFn<ViUInt8>, space, offset, value));
}
bool VISADev::Out16(ViUInt16 space, ViUInt32 offset, ViUInt16 value) {
  return CheckStatus(SESSION_OP(Out16, eOut16, OutFn<ViUInt16>, space, offset, value));
}
bool VISADev::Out32(ViUInt16 space, ViUInt32 offset, ViUInt32 value) {
  return CheckStatus(SESSION_OP(Out32, eOut32, OutFn<ViUInt32>, space, offset, value));
}
bool VISADev::UnmapAddress() { return CheckStatus(SESSION_OP(UnmapAddress, eUnmapAddress, SessionFn)); }
#undef SESSION_OP
#undef CALL

bool VISADev::Open(const char* resource) {
  // Without the library or its entry point nothing can be opened.
  if (!library_ || !Bind(eOpen)) {
    if (error_.empty()) error_ = "No VISA library available. Ensure VISA32.DLL is installed on your system.";
    return false;
  }
  ViSession s = 0;
  ViStatus st = viOpen(rm_, resource, 0, 0, &s);
  if (st < 0) return CheckStatus(st);
  session_ = s;
  resource_ = resource;
  return true;
}

bool VISADev::Close() {
  ViStatus st = viClose(session_);
  if (st < 0) return CheckStatus(st);
  resource_ = "VISA Device";
  session_ = 0;
  return true;
}

bool VISADev::IsError() {
  if (!error_.empty()) return true;
  if (eventFlags_ == 0) return false;
  ViEventType type = 0;
  ViEvent context = 0;
  ViStatus st = viWaitOnEvent(session_, VI_ALL_ENABLED_EVENTS, 0, &type, &context);
  if (st == VI_ERROR_TMO) return !error_.empty();
  if (st < 0) {
    CheckStatus(st);
    return true;
  }
  switch (type) {
    case VI_EVENT_SERVICE_REQ: SRQEvent(); break;
    case VI_EVENT_VXI_SIGP: VXISIGPEvent(context); break;
    case VI_EVENT_TRIG: TRIGEvent(context); break;
    case VI_EVENT_VXI_VME_INTR: VXIVMEEvent(context); break;
    default: break;
  }
  if (context != 0) CheckStatus(viClose(context));
  return !error_.empty();
}

void VISADev::SRQEvent() {
  ViUInt16 stb = 0;
  ViStatus st = viReadSTB(session_, &stb);
  if (st >= 0) ProcessSRQ(stb);
  else CheckStatus(st);
}

void VISADev::TRIGEvent(ViEvent context) {
  ViInt16 id = 0;
  if (viGetAttribute(context, VI_ATTR_RECV_TRIG_ID, &id) >= 0) ProcessTRIG(id);
}

void VISADev::VXISIGPEvent(ViEvent context) {
  ViUInt16 id = 0;
  if (viGetAttribute(context, VI_ATTR_SIGP_STATUS_ID, &id) >= 0) ProcessVXISIGP(id);
}

void VISADev::VXIVMEEvent(ViEvent context) {
  ViUInt32 id = 0;
  ViInt16 level = 0;
  if (viGetAttribute(context, VI_ATTR_INTR_STATUS_ID, &id) >= 0 &&
      viGetAttribute(context, VI_ATTR_RECV_INTR_LEVEL, &level) >= 0)
    ProcessVXIVME(id, level);
}

void VISADev::WriteLog(const char* text) {
  if (log_) log_->WriteString(text);
}

bool VISADev::FindRsrc(const char* expression, ViFindList* list, ViUInt32* count, std::string& first) {
  char name[256] = {};
  bool ok = CheckStatus(viFindRsrc(rm_, expression, list, count, name));
  first = name;
  return ok;
}

bool VISADev::FindNext(ViFindList list, std::string& next) {
  char name[256] = {};
  bool ok = CheckStatus(viFindNext(list, name));
  next = name;
  return ok;
}

bool VISADev::ParseRsrc(const char* name, ViUInt16* type, ViUInt16* number) {
  return CheckStatus(viParseRsrc(rm_, name, type, number));
}

bool VISADev::Read(unsigned char* buffer, ViUInt32 count, ViUInt32* returned) {
  return CheckStatus(viRead(session_, buffer, count, returned));
}
bool VISADev::Write(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned) {
  return CheckStatus(viWrite(session_, buffer, count, returned));
}
bool VISADev::MapAddress(ViUInt16 space, ViUInt32 base, ViUInt32 size, ViUInt16 access, void* suggested,
                         void** address) {
  return CheckStatus(viMapAddress(session_, space, base, size, access, suggested, address));
}
bool VISADev::WaitOnEvent(ViEventType type, ViUInt32 timeout, ViEventType* outType, ViEvent* context) {
  return CheckStatus(viWaitOnEvent(session_, type, timeout, outType, context));
}
bool VISADev::SetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
  return CheckStatus(viSetAttribute(object, attribute, value));
}
bool VISADev::GetAttribute(ViObject object, ViAttr attribute, void* value) {
  return CheckStatus(viGetAttribute(object, attribute, value));
}
bool VISADev::GetEnumAttribute(ViAttr attribute, unsigned& value) {
  ViUInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, attribute, &v));
  value = v & 0xFFFF;
  return ok;
}
bool VISADev::SetEnumAttribute(ViAttr attribute, ViAttrState value) {
  return CheckStatus(viSetAttribute(session_, attribute, value));
}
bool VISADev::GetDirect(ViAttr attribute, unsigned& value) {
  ViUInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, attribute, &v));
  value = v;
  return ok;
}
bool VISADev::GetFlag(ViAttr attribute, bool& value) {
  unsigned v = 0;
  bool ok = GetEnumAttribute(attribute, v);
  value = v != 0;
  return ok;
}
bool VISADev::GetState(ViAttr attribute, COMStateTypes& value) {
  ViInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, attribute, &v));
  value = static_cast<COMStateTypes>(v);
  return ok;
}

bool VISADev::GetTimeout(unsigned& ms) {
  ViUInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, VI_ATTR_TMO_VALUE, &v));
  ms = v;
  return ok;
}
bool VISADev::SetTimeout(unsigned ms) { return SetEnumAttribute(VI_ATTR_TMO_VALUE, ms); }
bool VISADev::GetCOMBaud(unsigned& baud) {
  ViUInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, VI_ATTR_ASRL_BAUD, &v));
  baud = v;
  return ok;
}
bool VISADev::SetCOMBaud(unsigned baud) { return SetEnumAttribute(VI_ATTR_ASRL_BAUD, baud); }
bool VISADev::SetCOMDataBits(unsigned bits) { return SetEnumAttribute(VI_ATTR_ASRL_DATA_BITS, bits); }
bool VISADev::SetCOMParity(unsigned parity) { return SetEnumAttribute(VI_ATTR_ASRL_PARITY, parity); }
bool VISADev::SetCOMStopBits(unsigned stopBits) { return SetEnumAttribute(VI_ATTR_ASRL_STOP_BITS, stopBits); }
bool VISADev::SetCOMFlowControl(unsigned flow) { return SetEnumAttribute(VI_ATTR_ASRL_FLOW_CNTRL, flow); }
bool VISADev::SetCOMBreakState(COMStateTypes state) {
  return SetEnumAttribute(VI_ATTR_ASRL_BREAK_STATE, static_cast<ViAttrState>(static_cast<int64_t>(state)));
}
bool VISADev::GetCOMNumReadBytes(unsigned& count) {
  ViUInt32 v = 0;
  bool ok = CheckStatus(viGetAttribute(session_, VI_ATTR_ASRL_AVAIL_NUM, &v));
  count = v;
  return ok;
}
bool VISADev::GetInstrType(VISAInstrumentTypes& type) {
  unsigned v = 0;
  bool ok = GetEnumAttribute(VI_ATTR_INTF_TYPE, v);
  type = static_cast<VISAInstrumentTypes>(v);
  return ok;
}
bool VISADev::GetInstrNum(unsigned& number) { return GetEnumAttribute(VI_ATTR_INTF_NUM, number); }

// The handlers VISA calls on its own thread, with the binding as the user
// handle; each runs the reaction to its event.
struct VISAEventReactions {
  static ViStatus SRQ(ViSession, ViEventType, ViEvent, ViAddr user) {
    static_cast<VISADev*>(user)->SRQEvent();
    return VI_SUCCESS;
  }
  static ViStatus TRIG(ViSession, ViEventType, ViEvent context, ViAddr user) {
    static_cast<VISADev*>(user)->TRIGEvent(context);
    return VI_SUCCESS;
  }
  static ViStatus VXISIGP(ViSession, ViEventType, ViEvent context, ViAddr user) {
    static_cast<VISADev*>(user)->VXISIGPEvent(context);
    return VI_SUCCESS;
  }
  static ViStatus VXIVME(ViSession, ViEventType, ViEvent context, ViAddr user) {
    static_cast<VISADev*>(user)->VXIVMEEvent(context);
    return VI_SUCCESS;
  }
};

bool VISADev::SetEventHandling(ViEventType type, uint32_t flag, ViHndlr handler, bool enable, bool queue) {
  if (enable) {
    if (!queue && !CheckStatus(viInstallHandler(session_, type, handler, this))) return false;
    eventFlags_ |= flag;
    return CheckStatus(viEnableEvent(session_, type, queue ? VI_QUEUE : VI_HNDLR, 0));
  }
  if (!CheckStatus(viDisableEvent(session_, type, VI_HNDLR))) return false;
  eventFlags_ &= ~flag;
  if (queue) return true;
  return CheckStatus(viUninstallHandler(session_, type, handler, this));
}

bool VISADev::SetSRQHandling(bool enable, bool queue) {
  return SetEventHandling(VI_EVENT_SERVICE_REQ, 1, VISAEventReactions::SRQ, enable, queue);
}
bool VISADev::SetTRIGHandling(bool enable, bool queue) {
  return SetEventHandling(VI_EVENT_TRIG, 2, VISAEventReactions::TRIG, enable, queue);
}
bool VISADev::SetVXISIGPHandling(bool enable, bool queue) {
  return SetEventHandling(VI_EVENT_VXI_SIGP, 4, VISAEventReactions::VXISIGP, enable, queue);
}
bool VISADev::SetVXIVMEHandling(bool enable, bool queue) {
  return SetEventHandling(VI_EVENT_VXI_VME_INTR, 8, VISAEventReactions::VXIVME, enable, queue);
}

// --- VISAEventDev -----------------------------------------------------------

const DeviceClass& VISAEventDev::Class() {
  static const DeviceClass record{"VISAEventDev", &BaseEventDevice::Class()};
  return record;
}

VISAEventDev::VISAEventDev(const char* registryKey, VISADev& session, const std::string& resource,
                           unsigned exponent, const std::string& capability, int channel)
    : BaseEventDevice(registryKey, resource, capability, channel, static_cast<int>(exponent)), visa_(session) {}

VISAEventDev::VISAEventDev(const char* registryKey, VISADev& session, const std::string& resource,
                           const std::string& capability, int channel)
    : BaseEventDevice(registryKey, resource, capability, channel), visa_(session) {}

bool VISAEventDev::IsError() {
  if (!error_.empty()) return true;
  const uint32_t now = GetDeviceClock().TickCount();
  if (static_cast<uint32_t>(now - lastPoll_) < 500) return false;
  lastPoll_ = now;
  return visa_.IsError();
}

bool VISAEventDev::IsLastError() { return !error_.empty() || visa_.IsLastError(); }

std::string VISAEventDev::GetErrorStr() { return !error_.empty() ? error_ : visa_.GetErrorStr(); }

void VISAEventDev::ClearError() {
  error_.clear();
  visa_.ClearError();
}

bool VISAEventDev::Open() { return visa_.Open(resource_.c_str()); }

bool VISAEventDev::Close() { return visa_.Close(); }

bool VISAEventDev::IsSameInstrument(const BaseEventDevice& other) const {
  return other.GetRuntimeClass()->IsDerivedFrom(&Class()) && other.GetResourceName() == resource_;
}

// --- Enumeration and description --------------------------------------------

bool IsVISAAvailable() {
  VISADev v(nullptr);
  return v.IsLoaded();
}

bool EnumVISA(VISAInstrumentTypes type, bool interfaces, int board,
              bool (*callback)(const DeviceInfoStruct&, void*), void* user) {
  VISADev visa(nullptr);
  if (visa.IsLastError()) return true;
  const char* cls = interfaces ? "INTFC" : "INSTR";
  char expr[128] = {};
  const bool numbered = board >= 0;
  switch (type) {
    case VISAAny: std::snprintf(expr, sizeof expr, "?*%s", cls); break;
    case VISAGPIB:
      if (numbered) std::snprintf(expr, sizeof expr, "GPIB%d?*%s", board, cls);
      else std::snprintf(expr, sizeof expr, "GPIB?*%s", cls);
      break;
    case VISAVXI:
      if (numbered) std::snprintf(expr, sizeof expr, "VXI%d?*%s", board, cls);
      else std::snprintf(expr, sizeof expr, "VXI?*%s", cls);
      break;
    case VISAGPIBVXI:
      if (numbered) std::snprintf(expr, sizeof expr, "GPIB-VXI%d?*%s", board, cls);
      else std::snprintf(expr, sizeof expr, "GPIB-VXI?*%s", cls);
      break;
    case VISASerial: std::snprintf(expr, sizeof expr, "ASRL?*%s", cls); break;
    case VISATCPIP: std::snprintf(expr, sizeof expr, "TCPIP?*%s", cls); break;
    default: break;
  }
  ViFindList list = 0;
  ViUInt32 count = 0;
  std::string name;
  if (!visa.FindRsrc(expr, &list, &count, name)) return true;
  for (bool more = true; more;) {
    ViUInt16 itype = 0, inum = 0;
    if (visa.viParseRsrc(visa.GetRMSession(), name.c_str(), &itype, &inum) >= 0) {
      DeviceInfoStruct info{name, ""};
      if (interfaces || itype == VI_INTF_ASRL) {
        if (visa.Open(name.c_str())) {
          char desc[256] = {};
          visa.viGetAttribute(visa.GetSession(), VI_ATTR_INTF_INST_NAME, desc);
          info.description = desc;
          visa.Close();
        } else if (itype == VI_INTF_ASRL) {
          info.description = "Used Port " + std::to_string(inum);
          visa.ClearError();
        }
      } else if (itype == VI_INTF_GPIB) {
        int b = 0, address = 0;
        info.description = std::sscanf(name.c_str(), "GPIB%d::%d", &b, &address) == 2
                               ? "Address " + std::to_string(address)
                               : "Unknown Instrument";
      }
      if (!callback(info, user)) break;
    }
    more = visa.FindNext(list, name);
  }
  if (list != 0) visa.CheckStatus(visa.viClose(list));
  return true;
}

std::string FormatVISAVersion(uint32_t v) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(v >> 20), static_cast<int>((v >> 8) & 0xFFF),
                static_cast<int>(v & 0xFF));
  return text;
}

void GetVISAInfo(InterfaceStruct& out) {
  VISADev visa(nullptr);
  ViUInt32 impl = 0, spec = 0;
  // Without a library or a default session the versions stay empty.
  if (visa.GetRMSession() != 0 && visa.viGetAttribute(visa.GetRMSession(), VI_ATTR_RSRC_IMPL_VERSION, &impl) >= 0)
    out.driverVersion = FormatVISAVersion(impl);
  if (visa.GetRMSession() != 0 && visa.viGetAttribute(visa.GetRMSession(), VI_ATTR_RSRC_SPEC_VERSION, &spec) >= 0)
    out.interfaceVersion = FormatVISAVersion(spec);
  char manf[256] = {};
  if (visa.GetRMSession() != 0 && visa.viGetAttribute(visa.GetRMSession(), VI_ATTR_RSRC_MANF_NAME, manf) >= 0)
    out.manufacturer = manf;
  out.name = "VISA";
}

int GetVISAInstrType(const char* resource) {
  struct Prefix { const char* text; int type; };
  static const Prefix prefixes[] = {
      {"GPIB-VXI", InstrGPIBVXI}, {"VXI", InstrVXI}, {"GPIB", InstrGPIB}, {"ASRL", InstrSerial}, {"TCPIP", InstrTCPIP}};
  for (const auto& p : prefixes)
    if (resource && std::strncmp(resource, p.text, std::strlen(p.text)) == 0) return p.type;
  return InstrSerial;
}
