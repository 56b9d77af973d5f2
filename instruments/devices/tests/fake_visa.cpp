// A VISA library for the tests of the binding's event handling: one
// instrument whose queue holds a trigger, a VXI signal and a VME interrupt
// once each event is enabled for queueing, and whose handlers are called
// with a service request as soon as that event is enabled for them.
#include "visa32/visa.h"

#include <cstring>
#include <deque>
#include <map>
#include <utility>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr ViSession kRM = 1, kInstr = 2;
std::deque<std::pair<ViEventType, ViEvent>> g_queue;
std::map<ViEventType, std::pair<ViHndlr, ViAddr>> g_handlers;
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
  if (o >= 100) ++g_closedContexts;
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viStatusDesc(ViObject, ViStatus, char* text) {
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
  g_handlers.erase(type);
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viEnableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, ViUInt32) {
  if (mechanism == VI_HNDLR) {
    auto it = g_handlers.find(type);
    if (it == g_handlers.end()) return VI_ERROR_INV_SETUP;
    it->second.first(s, type, 0, it->second.second);
  } else {
    g_queue.push_back({type, static_cast<ViEvent>(100 + g_queue.size())});
  }
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viDisableEvent(ViSession, ViEventType, ViUInt16) { return VI_SUCCESS; }
FAKE_EXPORT ViStatus viWaitOnEvent(ViSession, ViEventType, ViUInt32, ViEventType* type, ViEvent* context) {
  if (g_queue.empty()) return VI_ERROR_TMO;
  *type = g_queue.front().first;
  *context = g_queue.front().second;
  g_queue.pop_front();
  return VI_SUCCESS;
}
FAKE_EXPORT ViStatus viGetAttribute(ViObject, ViAttr attribute, void* value) {
  switch (attribute) {
    case VI_ATTR_RECV_TRIG_ID: *static_cast<ViInt16*>(value) = 3; return VI_SUCCESS;
    case VI_ATTR_SIGP_STATUS_ID: *static_cast<ViUInt16*>(value) = 0x1234; return VI_SUCCESS;
    case VI_ATTR_INTR_STATUS_ID: *static_cast<ViUInt32*>(value) = 0xABCD; return VI_SUCCESS;
    case VI_ATTR_RECV_INTR_LEVEL: *static_cast<ViInt16*>(value) = 5; return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
  }
}
FAKE_EXPORT int FakeVisaClosedContexts() { return g_closedContexts; }
