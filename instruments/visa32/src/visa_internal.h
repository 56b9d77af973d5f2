// Objects behind the handles of the serial VISA library.
#pragma once

#include "visa32/visa.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace visa32 {

enum class Kind { ResourceManager = 0, Session = 1, FindList = 2, Event = 3 };

// Base of every object a handle names: its kind and its user data, and the
// attributes common to every object.
class Object {
 public:
  explicit Object(Kind kind) : kind_(kind) {}
  virtual ~Object() = default;
  Kind kind() const { return kind_; }
  virtual ViStatus GetAttribute(ViAttr attribute, void* value);
  virtual ViStatus SetAttribute(ViAttr attribute, ViAttrState value);
  // Run when the handle is closed; sessions release their port here.
  virtual ViStatus CloseObject() { return VI_SUCCESS; }

 protected:
  virtual std::string ResourceClass() const { return ""; }
  virtual std::string ResourceName() const { return ""; }

 private:
  Kind kind_;
  ViUInt32 userData_ = 0;
};

class FindList : public Object {
 public:
  FindList() : Object(Kind::FindList) {}
  int mode = 0;       // 1: serial instruments
  int lastIndex = -1; // index of the last port reported
};

// An event: an exception or an I/O completion.
class Event : public Object {
 public:
  explicit Event(ViEventType type) : Object(Kind::Event), type(type) {}
  ViStatus GetAttribute(ViAttr attribute, void* value) override;
  ViStatus SetAttribute(ViAttr attribute, ViAttrState value) override;
  ViEventType type;
  ViStatus status = VI_SUCCESS;
  std::string operation;
  ViJobId job = 0;
  void* buffer = nullptr;
  ViUInt32 count = 0;
};

struct HandlerEntry {
  ViHndlr handler;
  ViAddr user;
};

// One event type of a session: handlers (newest first), the queue and the
// list of events held while the handlers are suspended.
struct EventSlot {
  ViEventType type = 0;
  std::list<HandlerEntry> handlers;
  std::deque<Event> queue;
  std::deque<Event> suspended;
  int handlerState = 0;  // 0 off, 1 handlers called, 2 suspended
  bool queueFlag = false;
};

// The bus-independent part of an instrument session: status report,
// exception events, event slots, asynchronous I/O and the instrument
// attributes shared by all sessions.
class Session : public Object {
 public:
  Session(int number);
  ~Session() override = default;

  ViStatus GetAttribute(ViAttr attribute, void* value) override;
  ViStatus SetAttribute(ViAttr attribute, ViAttrState value) override;

  // Bus operations; a session kind that lacks one answers as the base does.
  virtual ViStatus Open() { return VI_ERROR_SYSTEM_ERROR; }
  virtual ViStatus Read(ViBuf buffer, ViUInt32 count, ViUInt32* returned);
  virtual ViStatus Write(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
  virtual ViStatus ReadSTB(ViUInt16* status);
  virtual ViStatus Clear() { return VI_SUCCESS; }
  virtual ViStatus AssertTrigger(ViUInt16 protocol);

  // Raises an exception event for a negative status; returns the status.
  ViStatus Report(ViStatus status, const char* operation);

  ViStatus EnableEvent(ViEventType type, ViUInt16 mechanism, ViUInt32 context);
  ViStatus DisableEvent(ViEventType type, ViUInt16 mechanism);
  ViStatus DiscardEvents(ViEventType type, ViUInt16 mechanism);
  ViStatus WaitOnEvent(ViEventType type, ViEventType* outType, std::unique_ptr<Event>* outEvent);
  ViStatus InstallHandler(ViEventType type, ViHndlr handler, ViAddr user);
  ViStatus UninstallHandler(ViEventType type, ViHndlr handler, ViAddr user);
  ViStatus ReadAsync(ViBuf buffer, ViUInt32 count, ViJobId* job);
  ViStatus WriteAsync(const unsigned char* buffer, ViUInt32 count, ViJobId* job);
  ViStatus Terminate(ViUInt16 degree, ViJobId job);

  // Empties every slot (handlers, queue, suspended events).
  void ClearEvents();

  ViSession handle = 0;
  int number;
  std::string resourceName;
  std::string description;
  ViUInt16 ioProtocol = VI_PROT_NORMAL;
  ViUInt8 termChar = 10;
  ViUInt32 timeoutMs = 10000;
  bool sendEnd = true;
  bool suppressEnd = false;
  bool termCharEnabled = false;
  ViUInt16 readBufMode = 3;
  ViUInt16 writeBufMode = 2;
  ViInt16 triggerId = -1;
  ViUInt32 maxQueue = 50;
  bool queueFixed = false;
  ViUInt32 held = 0;
  std::vector<EventSlot> slots;

 protected:
  std::string ResourceClass() const override { return "INSTR"; }
  std::string ResourceName() const override { return resourceName; }

 private:
  EventSlot* FindSlot(ViEventType type);
  void Deliver(EventSlot& slot, const Event& event);
  void CallHandlers(EventSlot& slot, const Event& event);
};

// The library-wide lock and the object table.
std::recursive_mutex& LibraryLock();

// The lock state of a resource (VI_NO_LOCK or VI_EXCLUSIVE_LOCK), as every
// session on it reports it; under the library lock.
ViAccessMode ResourceLockState(const std::string& resource);

// Creates the serial session for port number n (1 to 9 serial ports,
// 10 and above parallel ports).
std::unique_ptr<Session> MakeSerialSession(int n);
// True when the port with index i (resource number i + 1) is present.
bool ProbePort(int index);
// Gives an event a handle of its own (handlers and viWaitOnEvent hand it
// out) and drops it again.
ViEvent RegisterEvent(std::unique_ptr<Event> event);
void DropEvent(ViEvent handle);
// All open sessions, for port sharing.
std::vector<Session*> OpenSessions();

}  // namespace visa32
