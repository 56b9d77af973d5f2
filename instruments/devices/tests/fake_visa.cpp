// A VISA library for the tests of the binding's event handling: one
// instrument whose queue holds a trigger, a VXI signal and a VME interrupt
// once each event is enabled for queueing, and whose handlers are called
// with a service request as soon as that event is enabled for them. Its
// register space is 64 bytes that the move, map, peek and poke functions
// reach; a block past its end is refused.
#include "visa32/visa.h"

#include <cstring>
#include <deque>
#include <map>
#include <utility>

// C linkage keeps the plain names by which a loaded library's functions are looked up, and default
// visibility exports them even from a build that hides its symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Both handles lie below 100, where event contexts start, so viClose can tell a session from a
// context.
constexpr ViSession kRM = 1, kInstr = 2;
// Events in the order they were enabled, each with the context number that viWaitOnEvent hands
// out. No lock guards this or the state below.
std::deque<std::pair<ViEventType, ViEvent>> g_queue;
// One handler and user pointer for each event type; a second install for a type replaces the
// first.
std::map<ViEventType, std::pair<ViHndlr, ViAddr>> g_handlers;
// Nothing sets this back, so the count runs on for as long as the library stays loaded.
int g_closedContexts = 0;
}  // namespace

FAKE_EXPORT ViStatus viOpenDefaultRM(ViSession* s) {
  *s = kRM;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viOpen(ViSession, const char*, ViAccessMode, ViUInt32, ViSession* s) {
  *s = kInstr;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viClose(ViObject o) {
  // Contexts are numbered from 100 up, so closing the sessions 1 and 2 is not counted.
  if (o >= 100) ++g_closedContexts;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viStatusDesc(ViObject, ViStatus, char* text) {
  // The caller's buffer must hold 12 bytes, the text and its terminator.
  std::strcpy(text, "fake status");
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viReadSTB(ViSession, ViUInt16* stb) {
  *stb = 0x41;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viInstallHandler(ViSession, ViEventType type, ViHndlr handler, ViAddr user) {
  g_handlers[type] = {handler, user};
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viUninstallHandler(ViSession, ViEventType type, ViHndlr, ViAddr) {
  // The event type alone decides what goes; erasing a type that has no handler changes nothing and
  // still succeeds.
  g_handlers.erase(type);
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viEnableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, ViUInt32) {
  if (mechanism == VI_HNDLR) {
    auto it = g_handlers.find(type);
    // A handler must be installed before its event is enabled for handlers.
    if (it == g_handlers.end()) return VI_ERROR_INV_SETUP;
    // The handler runs on the caller's thread before this function returns, so the caller must not
    // hold a lock that the handler takes. It gets context 0, which would not count as a closed
    // context.
    it->second.first(s, type, 0, it->second.second);
  } else {
    // Any other mechanism queues the event. Three events enabled in a row get contexts 100, 101
    // and 102; the number comes from the queue's length, so it is distinct when all are enabled
    // before the first wait.
    g_queue.push_back({type, static_cast<ViEvent>(100 + g_queue.size())});
  }
  return VI_SUCCESS;
}
// Events already queued stay there and can still be waited for.
FAKE_EXPORT ViStatus viDisableEvent(ViSession, ViEventType, ViUInt16) { return VI_SUCCESS; }
FAKE_EXPORT ViStatus viWaitOnEvent(ViSession, ViEventType, ViUInt32, ViEventType* type, ViEvent* context) {
  // The event type and timeout asked for are ignored: an empty queue reports a timeout at once and
  // leaves both outputs untouched, otherwise the oldest event is returned.
  if (g_queue.empty()) return VI_ERROR_TMO;
  *type = g_queue.front().first;
  *context = g_queue.front().second;
  g_queue.pop_front();
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viGetAttribute(ViObject, ViAttr attribute, void* value) {
  // The attribute decides how many bytes are written through the untyped pointer, so the caller
  // must pass a variable of exactly that width: 16 bits for the trigger, signal and level, 32 for
  // the interrupt status.
  switch (attribute) {
    case VI_ATTR_RECV_TRIG_ID: *static_cast<ViInt16*>(value) = 3; return VI_SUCCESS;
    case VI_ATTR_SIGP_STATUS_ID: *static_cast<ViUInt16*>(value) = 0x1234; return VI_SUCCESS;
    case VI_ATTR_INTR_STATUS_ID: *static_cast<ViUInt32*>(value) = 0xABCD; return VI_SUCCESS;
    case VI_ATTR_RECV_INTR_LEVEL: *static_cast<ViInt16*>(value) = 5; return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
  }
}
// Not a VISA function: it lets a test see how many event contexts the binding has closed.
FAKE_EXPORT int FakeVisaClosedContexts() { return g_closedContexts; }

namespace {
// The cast is needed because the code has its top bit set and ViStatus is signed; it becomes a
// negative number, as VISA errors are.
constexpr ViStatus kBadOffset = static_cast<ViStatus>(0xBFFF0051);  // VI_ERROR_INV_OFFSET
// Starts as zeros and is shared by all address spaces, because the functions below ignore that
// argument.
unsigned char g_registers[64];
template <class T>
ViStatus MoveIn(ViUInt32 offset, ViUInt32 length, T* buffer) {
  // The length counts elements, not bytes. One 32-bit value at offset 60 ends at 64 and is
  // accepted; at offset 62 it would end at 66, and nothing is copied.
  if (offset + length * sizeof(T) > sizeof g_registers) return kBadOffset;
  std::memcpy(buffer, g_registers + offset, length * sizeof(T));
  return VI_SUCCESS;
}
template <class T>
ViStatus MoveOut(ViUInt32 offset, ViUInt32 length, const T* buffer) {
  if (offset + length * sizeof(T) > sizeof g_registers) return kBadOffset;
  std::memcpy(g_registers + offset, buffer, length * sizeof(T));
  return VI_SUCCESS;
}
}  // namespace

// The buffer's type picks the element width in the template, so the six move functions differ only
// in their signatures.
FAKE_EXPORT ViStatus viMoveIn8(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt8* b) { return MoveIn(o, n, b); }
FAKE_EXPORT ViStatus viMoveIn16(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt16* b) { return MoveIn(o, n, b); }
FAKE_EXPORT ViStatus viMoveIn32(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt32* b) { return MoveIn(o, n, b); }
FAKE_EXPORT ViStatus viMoveOut8(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt8* b) { return MoveOut(o, n, b); }
FAKE_EXPORT ViStatus viMoveOut16(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt16* b) { return MoveOut(o, n, b); }
FAKE_EXPORT ViStatus viMoveOut32(ViSession, ViUInt16, ViUInt32 o, ViUInt32 n, ViUInt32* b) { return MoveOut(o, n, b); }
FAKE_EXPORT ViStatus viMove(ViSession, ViUInt16, ViUInt32 from, ViUInt16 width, ViUInt16, ViUInt32 to, ViUInt16,
                            ViUInt32 length) {
  const ViUInt32 bytes = length * (width / 8);
  if (from + bytes > sizeof g_registers || to + bytes > sizeof g_registers) return kBadOffset;
  // Source and target lie in the same array and may overlap, which memcpy does not allow.
  std::memmove(g_registers + to, g_registers + from, bytes);
  return VI_SUCCESS;
}
// The mapped address points straight into the register array, so a poke through it is seen by the
// next move and the other way round.
FAKE_EXPORT ViStatus viMapAddress(ViSession, ViUInt16, ViUInt32 base, ViUInt32 size, ViUInt16, void*, void** address) {
  if (base + size > sizeof g_registers) return kBadOffset;
  *address = g_registers + base;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viUnmapAddress(ViSession) { return VI_SUCCESS; }
// Peeks and pokes have no status to return and check no range, so the address must lie inside a
// mapped window. Copying bytes also lets a 16 or 32-bit access start at an odd address.
FAKE_EXPORT void viPeek8(ViSession, ViAddr a, ViUInt8* v) { std::memcpy(v, a, sizeof *v); }
FAKE_EXPORT void viPeek16(ViSession, ViAddr a, ViUInt16* v) { std::memcpy(v, a, sizeof *v); }
FAKE_EXPORT void viPeek32(ViSession, ViAddr a, ViUInt32* v) { std::memcpy(v, a, sizeof *v); }
FAKE_EXPORT void viPoke8(ViSession, ViAddr a, ViUInt8 v) { std::memcpy(a, &v, sizeof v); }
FAKE_EXPORT void viPoke16(ViSession, ViAddr a, ViUInt16 v) { std::memcpy(a, &v, sizeof v); }
FAKE_EXPORT void viPoke32(ViSession, ViAddr a, ViUInt32 v) { std::memcpy(a, &v, sizeof v); }
