// A stand-in VISA library for the driver fuzz target: one serial session
// whose replies are the bytes the target hands it, read one at a time, and
// a time-out once they are used up. Writes are accepted whole. The driver
// finds it through the VISA settings key's "Library Path", as it finds any
// VISA library.
#include <cstring>
#include <vector>

#include "visa32/visa.h"

namespace {
std::vector<unsigned char> g_replies;
size_t g_next = 0;
constexpr ViSession kRM = 1, kSession = 2;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void velrix_fuzz_visa_set_replies(const unsigned char* data, size_t size) {
  g_replies.assign(data, data + size);
  g_next = 0;
}

ViStatus viOpenDefaultRM(ViSession* session) {
  *session = kRM;
  return VI_SUCCESS;
}
ViStatus viOpen(ViSession, const char*, ViAccessMode, ViUInt32, ViSession* session) {
  *session = kSession;
  return VI_SUCCESS;
}
ViStatus viClose(ViObject) { return VI_SUCCESS; }
ViStatus viGetAttribute(ViObject, ViAttr, void* value) {
  std::memset(value, 0, 4);
  return VI_SUCCESS;
}
ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState) { return VI_SUCCESS; }
ViStatus viStatusDesc(ViObject, ViStatus, char* text) {
  std::strcpy(text, "Stand-in VISA status.");
  return VI_SUCCESS;
}
ViStatus viEnableEvent(ViSession, ViEventType, ViUInt16, ViUInt32) { return VI_SUCCESS; }
ViStatus viDisableEvent(ViSession, ViEventType, ViUInt16) { return VI_SUCCESS; }
ViStatus viDiscardEvents(ViSession, ViEventType, ViUInt16) { return VI_SUCCESS; }
ViStatus viWaitOnEvent(ViSession, ViEventType, ViUInt32, ViEventType*, ViEvent*) { return VI_ERROR_TMO; }
ViStatus viClear(ViSession) { return VI_SUCCESS; }
ViStatus viFlush(ViSession, ViUInt16) { return VI_SUCCESS; }
ViStatus viRead(ViSession, ViBuf buffer, ViUInt32 count, ViUInt32* returned) {
  ViUInt32 n = 0;
  while (n < count && g_next < g_replies.size()) buffer[n++] = g_replies[g_next++];
  if (returned) *returned = n;
  return n == 0 && count > 0 ? VI_ERROR_TMO : VI_SUCCESS;
}
ViStatus viWrite(ViSession, const unsigned char*, ViUInt32 count, ViUInt32* returned) {
  if (returned) *returned = count;
  return VI_SUCCESS;
}

}  // extern "C"
