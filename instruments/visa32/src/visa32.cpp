// Entry points, object table, resource manager, resource search and status
// texts of the serial VISA library.
#include "visa_internal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>

#define VISA_EXPORT extern "C" __attribute__((visibility("default")))

namespace visa32 {
namespace {

// Handles are never reused, so a stale or foreign handle finds no object.
struct Table {
  ViUInt32 nextHandle = 1;
  bool anchored = false;                   // the object list exists
  std::list<ViUInt32> order;               // most recent first
  std::map<ViUInt32, std::unique_ptr<Object>> objects;
  std::map<ViUInt32, std::unique_ptr<Event>> events;
};

Table& table() {
  static Table t;
  return t;
}

// The locks of the resources. Sessions on one resource share its port, so a
// lock guards every session's traffic on that port. An exclusive lock has
// one holder; a shared lock has a key and any number of holders, each of
// which took it with that key. A session may hold both (it took the
// exclusive one while sharing). Each take counts and needs its own
// viUnlock. Kept under the library lock; every release wakes the waiters.
struct ResourceLock {
  ViSession owner = 0;  // of the exclusive lock; 0 for none
  ViUInt32 depth = 0;
  std::string key;      // of the shared lock
  std::map<ViSession, ViUInt32> sharers;
  bool Empty() const { return owner == 0 && sharers.empty(); }
  bool Shares(ViSession s) const { return sharers.count(s) != 0; }
  // Whether a session may use the resource: the exclusive holder alone
  // while there is one, else the sharers alone while there are any.
  bool Admits(ViSession s) const {
    if (owner != 0) return owner == s;
    return sharers.empty() || Shares(s);
  }
};

std::map<std::string, ResourceLock>& locks() {
  static std::map<std::string, ResourceLock> l;
  return l;
}

std::condition_variable_any& lockReleased() {
  static std::condition_variable_any c;
  return c;
}

void ReleaseLocksOf(ViSession session) {
  bool released = false;
  for (auto it = locks().begin(); it != locks().end();) {
    ResourceLock& lock = it->second;
    if (lock.owner == session) {
      lock.owner = 0;
      lock.depth = 0;
      released = true;
    }
    released |= lock.sharers.erase(session) != 0;
    it = lock.Empty() ? locks().erase(it) : std::next(it);
  }
  if (released) lockReleased().notify_all();
}

using Lock = std::unique_lock<std::recursive_mutex>;

// Waits, without holding the library lock, until the session's resource
// admits it (`admits`; by default: no lock of another session keeps it off),
// for at most timeoutMs (VI_TMO_INFINITE:
// without limit). The session is looked up again after each wait, since it
// may have been closed meanwhile. VI_SUCCESS with `session` set, the given
// status on time-out, or VI_ERROR_INV_OBJECT. A thread that holds the
// library lock more than once (a handler calling back) cannot let it go
// here, so its wait simply times out.
using Admits = bool (*)(const ResourceLock& lock, ViSession session, const char* key);
bool MayUse(const ResourceLock& lock, ViSession session, const char*) { return lock.Admits(session); }
ViStatus WaitForResource(Lock& held, ViSession handle, ViUInt32 timeoutMs, ViStatus onTimeout, Session*& session,
                         Admits admits = MayUse, const char* key = nullptr);

Object* Find(ViObject handle) {
  auto& t = table();
  if (auto it = t.objects.find(handle); it != t.objects.end()) return it->second.get();
  if (auto it = t.events.find(handle); it != t.events.end()) return it->second.get();
  return nullptr;
}

Session* FindSession(ViSession handle) {
  Object* o = Find(handle);
  return o && o->kind() == Kind::Session ? static_cast<Session*>(o) : nullptr;
}

bool HasResourceManager() {
  for (auto& [h, o] : table().objects)
    if (o->kind() == Kind::ResourceManager) return true;
  return false;
}

ViUInt32 Link(std::unique_ptr<Object> object) {
  auto& t = table();
  ViUInt32 h = t.nextHandle++;
  t.order.push_front(h);
  t.objects.emplace(h, std::move(object));
  return h;
}

void CloseAll() {
  auto& t = table();
  if (!locks().empty()) {
    locks().clear();
    lockReleased().notify_all();
  }
  // Close sessions before forgetting them; their ports go with the last one.
  for (ViUInt32 h : std::list<ViUInt32>(t.order)) {
    auto it = t.objects.find(h);
    if (it == t.objects.end()) continue;
    it->second->CloseObject();
  }
  t.objects.clear();
  t.order.clear();
  t.anchored = false;
}

std::string Upper(const char* text, size_t limit) {
  std::string s;
  for (size_t i = 0; text && text[i] && i < limit; ++i)
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Reads a decimal number right after the prefix, as "%d" would.
bool NumberAfter(const std::string& s, size_t pos, int& n) {
  return std::sscanf(s.c_str() + pos, "%d", &n) == 1;
}

void CopyName(char* out, const std::string& s) {
  if (!out) return;
  std::snprintf(out, 256, "%s", s.c_str());
}

struct StatusText {
  ViStatus status;
  const char* text;
};

const StatusText kStatusTexts[] = {
    {VI_ERROR_SYSTEM_ERROR, "System Error"},
    {VI_ERROR_INV_OBJECT, "Invalid session or object."},
    {VI_ERROR_RSRC_LOCKED,
     "The specified type of lock cannot be attained because the resource is already locked with a lock type "
     "incompatible with the type requested."},
    {VI_ERROR_RSRC_NFOUND, "Insufficient location information or resource not found on system"},
    {VI_ERROR_INV_RSRC_NAME, "Invalid resource name specified. Parsing error."},
    {VI_ERROR_INV_ACC_MODE, "Invalid access code"},
    {VI_ERROR_TMO, "Timeout condition."},
    {VI_ERROR_NSUP_ATTR, "Attribute is not defined by specified session, event, or find list"},
    {VI_ERROR_INV_SETUP, "Invalid setup file"},
    {VI_ERROR_ALLOC, "Insufficient system resources to allocate session"},
    {VI_ERROR_LIBRARY_NFOUND, "Library not found"},
    {VI_ERROR_NIMPL_OPER, "Feature not implemented"},
    {VI_ERROR_RSRC_BUSY, "The resource is busy and cannot currently be accessed."},
    {VI_ERROR_NSUP_OPER,
     "The given session does not support this operation. For VISA, this operation is only supported by the "
     "Default Resource Manager."},
    {VI_ERROR_INV_EXPR, "Invalid expression specified for search"},
    {VI_ERROR_INTF_NUM_NCONFIG, "The interface type is valid but the specified interface number is not configured"},
    {VI_ERROR_IO, "Input/Output Error"},
    {VI_WARN_CONFIG_NLOADED, "The specified configuration could not be loaded. Using VISA defaults"},
    {VI_WARN_NULL_OBJECT, "The specified object reference is uninitialized"},
    {VI_WARN_UNKNOWN_STATUS, "Unknown status code"},
    {VI_SUCCESS, "Operation Successful"},
    {VI_SUCCESS_DEV_NPRESENT, "Successfully opened session, but device not responding"},
};

}  // namespace

std::recursive_mutex& LibraryLock() {
  static std::recursive_mutex m;
  return m;
}

ViAccessMode ResourceLockState(const std::string& resource) {
  auto it = locks().find(resource);
  if (it == locks().end()) return VI_NO_LOCK;
  return it->second.owner != 0 ? VI_EXCLUSIVE_LOCK : VI_SHARED_LOCK;
}

namespace {

ViStatus WaitForResource(Lock& held, ViSession handle, ViUInt32 timeoutMs, ViStatus onTimeout, Session*& session,
                         Admits admits, const char* key) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    session = FindSession(handle);
    if (!session) return VI_ERROR_INV_OBJECT;
    auto it = locks().find(session->resourceName);
    if (it == locks().end() || admits(it->second, handle, key)) return VI_SUCCESS;
    if (timeoutMs == VI_TMO_INFINITE)
      lockReleased().wait(held);
    else if (std::chrono::steady_clock::now() >= deadline)
      return onTimeout;
    else
      lockReleased().wait_until(held, deadline);
  }
}

// The same for a session's own traffic and settings: up to the session's
// time-out, then VI_ERROR_RSRC_LOCKED.
ViStatus WaitForAccess(Lock& held, ViSession handle, Session*& session) {
  session = FindSession(handle);
  if (!session) return VI_ERROR_INV_OBJECT;
  return WaitForResource(held, handle, session->timeoutMs, VI_ERROR_RSRC_LOCKED, session);
}

}  // namespace

ViEvent RegisterEvent(std::unique_ptr<Event> event) {
  ViUInt32 h = table().nextHandle++;
  table().events.emplace(h, std::move(event));
  return h;
}

void DropEvent(ViEvent handle) { table().events.erase(handle); }

std::vector<Session*> OpenSessions() {
  std::vector<Session*> out;
  for (auto& [h, o] : table().objects)
    if (o->kind() == Kind::Session) out.push_back(static_cast<Session*>(o.get()));
  return out;
}

ViStatus Object::GetAttribute(ViAttr attribute, void* value) {
  if (!value) return VI_ERROR_NSUP_ATTR;
  auto u32 = [&](ViUInt32 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  auto str = [&](const std::string& s) { std::memcpy(value, s.c_str(), s.size() + 1); return VI_SUCCESS; };
  switch (attribute) {
    case VI_ATTR_RSRC_IMPL_VERSION: return u32(0x00100001);
    case VI_ATTR_RSRC_SPEC_VERSION: return u32(0x00200200);
    case VI_ATTR_RSRC_LOCK_STATE: return u32(0);
    case VI_ATTR_RM_SESSION: return u32(0);
    case VI_ATTR_RSRC_MANF_ID: { ViUInt16 v = 0; std::memcpy(value, &v, sizeof v); return VI_SUCCESS; }
    case VI_ATTR_RSRC_MANF_NAME: return str("Halvex Inc.");
    case VI_ATTR_RSRC_CLASS: return str(ResourceClass());
    case VI_ATTR_RSRC_NAME: return str(ResourceName());
    case VI_ATTR_USER_DATA: return u32(userData_);
    default: return VI_ERROR_NSUP_ATTR;
  }
}

ViStatus Object::SetAttribute(ViAttr attribute, ViAttrState value) {
  switch (attribute) {
    case VI_ATTR_USER_DATA: userData_ = static_cast<ViUInt32>(value); return VI_SUCCESS;
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_RM_SESSION:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_NAME: return VI_ERROR_ATTR_READONLY;
    default: return VI_ERROR_NSUP_ATTR;
  }
}

}  // namespace visa32

using namespace visa32;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

VISA_EXPORT ViStatus viOpenDefaultRM(ViSession* session) {
  Guard g(LibraryLock());
  table().anchored = true;
  auto rm = std::make_unique<Object>(Kind::ResourceManager);
  ViUInt32 h = Link(std::move(rm));
  if (session) *session = h;
  return VI_SUCCESS;
}

VISA_EXPORT ViStatus viGetDefaultRM(ViSession* session) { return viOpenDefaultRM(session); }

VISA_EXPORT ViStatus viFindRsrc(ViSession, const char* expr, ViFindList* list, ViUInt32* count, char* name) {
  Guard g(LibraryLock());
  if (!HasResourceManager()) return VI_ERROR_INV_OBJECT;
  std::string e = Upper(expr, 99);
  if (StartsWith(e, "GPIB")) {
    if (e == "GPIB?*INTFC") return VI_ERROR_NIMPL_OPER;
    if (e.size() > 4) {
      std::string form = std::string("GPIB") + e[4] + "?*INSTR";
      if (StartsWith(e, form.c_str())) return VI_ERROR_NIMPL_OPER;
    }
    return VI_ERROR_INV_EXPR;
  }
  if (e.substr(0, 11) != "ASRL?*INSTR") return VI_ERROR_INV_EXPR;
  int first = -1;
  ViUInt32 present = 0;
  for (int i = 0; i < 16; ++i) {
    if (ProbePort(i)) {
      ++present;
      if (first < 0) first = i;
    }
  }
  if (first < 0) return VI_ERROR_RSRC_NFOUND;
  char buf[32];
  std::snprintf(buf, sizeof buf, "ASRL%d", first + 1);
  CopyName(name, buf);
  if (count) *count = present;
  if (list) {
    auto f = std::make_unique<FindList>();
    f->mode = 1;
    f->lastIndex = first;
    *list = Link(std::move(f));
  }
  return VI_SUCCESS;
}

VISA_EXPORT ViStatus viFindNext(ViFindList list, char* name) {
  Guard g(LibraryLock());
  Object* o = HasResourceManager() ? Find(list) : nullptr;
  if (!o || o->kind() != Kind::FindList) return VI_ERROR_INV_OBJECT;
  auto* f = static_cast<FindList*>(o);
  if (f->mode != 1) return VI_ERROR_NIMPL_OPER;
  for (int i = f->lastIndex + 1; i < 16; ++i) {
    if (ProbePort(i)) {
      f->lastIndex = i;
      char buf[32];
      std::snprintf(buf, sizeof buf, "ASRL%d", i + 1);
      CopyName(name, buf);
      return VI_SUCCESS;
    }
  }
  f->lastIndex = -1;
  return VI_ERROR_RSRC_NFOUND;
}

VISA_EXPORT ViStatus viParseRsrc(ViSession, const char* name, ViUInt16* type, ViUInt16* number) {
  Guard g(LibraryLock());
  std::string s = Upper(name, 255);
  struct Prefix { const char* text; ViUInt16 type; };
  static const Prefix prefixes[] = {
      {"ASRL", VI_INTF_ASRL}, {"GPIB-VXI", VI_INTF_GPIB_VXI}, {"GPIB", VI_INTF_GPIB}, {"VXI", VI_INTF_VXI}};
  for (const auto& p : prefixes) {
    if (!StartsWith(s, p.text)) continue;
    int n = 0;
    if (!NumberAfter(s, std::strlen(p.text), n)) return VI_ERROR_INTF_NUM_NCONFIG;
    if (type) *type = p.type;
    if (number) *number = static_cast<ViUInt16>(n);
    return VI_SUCCESS;
  }
  return VI_ERROR_INV_RSRC_NAME;
}

VISA_EXPORT ViStatus viOpen(ViSession, const char* name, ViAccessMode, ViUInt32, ViSession* session) {
  Guard g(LibraryLock());
  if (!HasResourceManager()) return VI_ERROR_INV_OBJECT;
  if (!name || std::strlen(name) > 99) return VI_ERROR_INV_RSRC_NAME;
  std::string s = Upper(name, 99);
  int n = 0;
  if (!StartsWith(s, "ASRL") || !NumberAfter(s, 4, n) || n < 1) {
    if (StartsWith(s, "GPIB") && NumberAfter(s, 4, n)) return VI_ERROR_NIMPL_OPER;
    return VI_ERROR_INV_RSRC_NAME;
  }
  std::unique_ptr<Session> sess = MakeSerialSession(n);
  if (!sess) return VI_ERROR_ALLOC;
  ViStatus st = sess->Open();
  if (st < 0) return st;
  Session* raw = sess.get();
  raw->handle = Link(std::move(sess));
  if (session) *session = raw->handle;
  return st;
}

VISA_EXPORT ViStatus viClose(ViObject object) {
  Guard g(LibraryLock());
  auto& t = table();
  if (!HasResourceManager()) return VI_ERROR_INV_OBJECT;
  if (object == 0) return VI_WARN_NULL_OBJECT;
  if (auto it = t.events.find(object); it != t.events.end()) {
    t.events.erase(it);
    return VI_SUCCESS;
  }
  auto it = t.objects.find(object);
  if (it == t.objects.end()) return VI_ERROR_INV_OBJECT;
  std::unique_ptr<Object> o = std::move(it->second);
  t.objects.erase(it);
  t.order.remove(object);
  // A closed session gives up its locks.
  if (o->kind() == Kind::Session) ReleaseLocksOf(object);
  ViStatus st = o->CloseObject();
  o.reset();
  if (!HasResourceManager()) CloseAll();
  return st;
}

VISA_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value) {
  Guard g(LibraryLock());
  Object* o = Find(object);
  if (!o) return VI_ERROR_INV_OBJECT;
  ViStatus st = o->GetAttribute(attribute, value);
  if (o->kind() == Kind::Session) return static_cast<Session*>(o)->Report(st, "viGetAttribute");
  return st;
}

VISA_EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
  Lock g(LibraryLock());
  Object* o = Find(object);
  if (!o) return VI_ERROR_INV_OBJECT;
  if (o->kind() != Kind::Session) return o->SetAttribute(attribute, value);
  // A session's settings (the port's line among them) change only while no
  // other session holds the resource's lock.
  Session* s = nullptr;
  ViStatus st = WaitForAccess(g, object, s);
  if (!s) return st;
  if (st == VI_SUCCESS) st = s->SetAttribute(attribute, value);
  return s->Report(st, "viSetAttribute");
}

VISA_EXPORT ViStatus viStatusDesc(ViObject, ViStatus status, char* text) {
  for (const auto& row : kStatusTexts) {
    if (row.status == status) {
      if (text) std::snprintf(text, 255, "%s", row.text);
      return VI_SUCCESS;
    }
  }
  if (text) std::snprintf(text, 255, "%s", "Unknown status code");
  return VI_WARN_UNKNOWN_STATUS;
}

#define SESSION_OR_FAIL(handle)            \
  Guard g(LibraryLock());                  \
  Session* s = FindSession(handle);        \
  if (!s) return VI_ERROR_INV_OBJECT

// For the operations that move data or change the instrument: while another
// session holds the resource's lock they wait for it up to the session's
// time-out, then fail with VI_ERROR_RSRC_LOCKED.
#define SESSION_ACCESS_OR_FAIL(handle, operation)                                    \
  Lock g(LibraryLock());                                                             \
  Session* s = nullptr;                                                              \
  if (ViStatus access = WaitForAccess(g, handle, s); access != VI_SUCCESS) \
  return s ? s->Report(access, operation) : access

VISA_EXPORT ViStatus viEnableEvent(ViSession session, ViEventType type, ViUInt16 mechanism, ViUInt32 context) {
  SESSION_OR_FAIL(session);
  return s->EnableEvent(type, mechanism, context);
}

VISA_EXPORT ViStatus viDisableEvent(ViSession session, ViEventType type, ViUInt16 mechanism) {
  SESSION_OR_FAIL(session);
  return s->DisableEvent(type, mechanism);
}

VISA_EXPORT ViStatus viDiscardEvents(ViSession session, ViEventType type, ViUInt16 mechanism) {
  SESSION_OR_FAIL(session);
  return s->DiscardEvents(type, mechanism);
}

VISA_EXPORT ViStatus viWaitOnEvent(ViSession session, ViEventType type, ViUInt32, ViEventType* outType,
                                   ViEvent* outEvent) {
  SESSION_OR_FAIL(session);
  std::unique_ptr<Event> event;
  ViStatus st = s->WaitOnEvent(type, outType, outEvent ? &event : nullptr);
  if (outEvent && event) *outEvent = RegisterEvent(std::move(event));
  return st;
}

VISA_EXPORT ViStatus viInstallHandler(ViSession session, ViEventType type, ViHndlr handler, ViAddr user) {
  SESSION_OR_FAIL(session);
  return s->InstallHandler(type, handler, user);
}

VISA_EXPORT ViStatus viUninstallHandler(ViSession session, ViEventType type, ViHndlr handler, ViAddr user) {
  SESSION_OR_FAIL(session);
  return s->UninstallHandler(type, handler, user);
}

VISA_EXPORT ViStatus viRead(ViSession session, ViBuf buffer, ViUInt32 count, ViUInt32* returned) {
  SESSION_ACCESS_OR_FAIL(session, "viRead");
  return s->Report(s->Read(buffer, count, returned), "viRead");
}

VISA_EXPORT ViStatus viWrite(ViSession session, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned) {
  SESSION_ACCESS_OR_FAIL(session, "viWrite");
  return s->Report(s->Write(buffer, count, returned), "viWrite");
}

VISA_EXPORT ViStatus viAssertTrigger(ViSession session, ViUInt16 protocol) {
  SESSION_ACCESS_OR_FAIL(session, "viAssertTrigger");
  return s->Report(s->AssertTrigger(protocol), "viAssertTrigger");
}

VISA_EXPORT ViStatus viReadSTB(ViSession session, ViUInt16* status) {
  SESSION_ACCESS_OR_FAIL(session, "viReadSTB");
  return s->Report(s->ReadSTB(status), "viReadSTB");
}

VISA_EXPORT ViStatus viClear(ViSession session) {
  SESSION_ACCESS_OR_FAIL(session, "viClear");
  return s->Report(s->Clear(), "viClear");
}

VISA_EXPORT ViStatus viReadAsync(ViSession session, ViBuf buffer, ViUInt32 count, ViJobId* job) {
  SESSION_ACCESS_OR_FAIL(session, "viReadAsync");
  return s->ReadAsync(buffer, count, job);
}

VISA_EXPORT ViStatus viWriteAsync(ViSession session, const unsigned char* buffer, ViUInt32 count, ViJobId* job) {
  SESSION_ACCESS_OR_FAIL(session, "viWriteAsync");
  return s->WriteAsync(buffer, count, job);
}

VISA_EXPORT ViStatus viTerminate(ViSession session, ViUInt16 degree, ViJobId job) {
  SESSION_OR_FAIL(session);
  return s->Terminate(degree, job);
}

namespace {
// An exclusive lock can be had while no other session holds one and the
// resource is not shared, or shared by this session too (the others that
// share it are then kept off until it is given up).
bool ExclusiveFree(const ResourceLock& lock, ViSession session, const char*) {
  if (lock.owner != 0 && lock.owner != session) return false;
  return lock.sharers.empty() || lock.Shares(session);
}
// A shared lock can be had while no other session holds the exclusive one
// and the resource is not shared under another key.
bool SharedFree(const ResourceLock& lock, ViSession session, const char* key) {
  if (lock.owner != 0 && lock.owner != session) return false;
  return lock.sharers.empty() || (key && lock.key == key);
}

ViUInt32& SharedKeyCount() {
  static ViUInt32 n = 0;
  return n;
}
}  // namespace

// A lock on the session's resource, as VISA defines it. The exclusive lock
// keeps every other session off; the shared lock keeps off the sessions
// that do not share it. A session that shares may take the exclusive lock
// too. A lock already held is taken again
// (nested, each take undone by its own viUnlock). Another session's lock
// that stands in the way is waited for up to the time-out, then the lock
// fails with VI_ERROR_TMO. A shared lock is joined with its key: the first
// sharer names it (or has one made) and gets it back in accessKey; a key
// longer than VISA's 255 characters is refused. The keys play no part in
// an exclusive lock.
VISA_EXPORT ViStatus viLock(ViSession session, ViAccessMode lockType, ViUInt32 timeout, const char* requestedKey,
                            char* accessKey) {
  Lock g(LibraryLock());
  Session* s = FindSession(session);
  if (!s) return VI_ERROR_INV_OBJECT;
  if (lockType != VI_EXCLUSIVE_LOCK && lockType != VI_SHARED_LOCK)
    return s->Report(VI_ERROR_INV_LOCK_TYPE, "viLock");
  const bool shared = lockType == VI_SHARED_LOCK;
  const char* key = requestedKey && *requestedKey ? requestedKey : nullptr;
  if (shared && key && std::strlen(key) > 255) return s->Report(VI_ERROR_INV_ACCESS_KEY, "viLock");
  auto copyKey = [&](const std::string& k) {
    if (shared && accessKey) std::snprintf(accessKey, 256, "%s", k.c_str());
  };
  if (auto it = locks().find(s->resourceName); it != locks().end()) {
    ResourceLock& lock = it->second;
    if (!shared && lock.owner == session) {
      ++lock.depth;
      return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    if (shared && lock.Shares(session)) {
      ++lock.sharers[session];
      copyKey(lock.key);
      return VI_SUCCESS_NESTED_SHARED;
    }
  }
  ViStatus st = WaitForResource(g, session, timeout, VI_ERROR_TMO, s, shared ? SharedFree : ExclusiveFree, key);
  if (!s) return st;
  if (st != VI_SUCCESS) return s->Report(st, "viLock");
  ResourceLock& lock = locks()[s->resourceName];
  if (!shared) {
    lock.owner = session;
    lock.depth = 1;
    return VI_SUCCESS;
  }
  if (lock.sharers.empty()) lock.key = key ? key : "shared-" + std::to_string(++SharedKeyCount());
  lock.sharers[session] = 1;
  copyKey(lock.key);
  return VI_SUCCESS;
}

// Undoes one take: the exclusive lock's first, then the shared one's. The
// status says what the session still holds.
VISA_EXPORT ViStatus viUnlock(ViSession session) {
  SESSION_OR_FAIL(session);
  auto it = locks().find(s->resourceName);
  if (it == locks().end()) return s->Report(VI_ERROR_SESN_NLOCKED, "viUnlock");
  ResourceLock& lock = it->second;
  if (lock.owner == session) {
    if (--lock.depth > 0) return VI_SUCCESS_NESTED_EXCLUSIVE;
    lock.owner = 0;
  } else if (auto sharer = lock.sharers.find(session); sharer != lock.sharers.end()) {
    if (--sharer->second == 0) lock.sharers.erase(sharer);
  } else {
    return s->Report(VI_ERROR_SESN_NLOCKED, "viUnlock");
  }
  const bool stillShares = lock.Shares(session);
  if (lock.Empty()) locks().erase(it);
  lockReleased().notify_all();
  return stillShares ? VI_SUCCESS_NESTED_SHARED : VI_SUCCESS;
}

namespace {
// On unload every object still open is closed, so ports are released.
struct Unloader {
  Unloader() {
    table();
    LibraryLock();
  }
  ~Unloader() {
    Guard g(LibraryLock());
    CloseAll();
  }
} unloader;
}  // namespace
