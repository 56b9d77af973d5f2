// The instrument session base: status report, exception events, event
// slots and handlers, asynchronous I/O and the common instrument attributes.
#include "visa_internal.h"

#include <cstring>

namespace visa32 {

// The slot order is fixed: Report delivers through slots[0], the asynchronous calls through
// slots[1], and the loops over all enabled events start at index 1 to leave exceptions out. A new
// event type belongs after these two.
Session::Session(int n) : Object(Kind::Session), number(n) {
  slots.resize(2);
  slots[0].type = VI_EVENT_EXCEPTION;
  slots[1].type = VI_EVENT_IO_COMPLETION;
}

// A session kind without its own version of these operations answers with this error.
// SerialSession overrides all four.
ViStatus Session::Read(ViBuf, ViUInt32, ViUInt32*) { return VI_ERROR_INV_OBJECT; }
ViStatus Session::Write(const unsigned char*, ViUInt32, ViUInt32*) { return VI_ERROR_INV_OBJECT; }
ViStatus Session::ReadSTB(ViUInt16*) { return VI_ERROR_INV_OBJECT; }
ViStatus Session::AssertTrigger(ViUInt16) { return VI_ERROR_INV_OBJECT; }

// The value pointer is untyped, so each case must write exactly the width of its attribute; the
// u16 and u32 helpers convert first and then copy that many bytes. Unhandled attributes and a null
// pointer go to Object.
ViStatus Session::GetAttribute(ViAttr attribute, void* value) {
  if (!value) return Object::GetAttribute(attribute, value);
  auto u16 = [&](ViUInt16 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  auto u32 = [&](ViUInt32 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  switch (attribute) {
    case VI_ATTR_INTF_TYPE: return u16(VI_INTF_ASRL);
    case VI_ATTR_INTF_NUM: return u16(static_cast<ViUInt16>(number));
    // Copies the terminating zero too. No length is passed in, so the caller's buffer must hold
    // the whole description plus one byte.
    case VI_ATTR_INTF_INST_NAME: std::memcpy(value, description.c_str(), description.size() + 1); return VI_SUCCESS;
    case VI_ATTR_MAX_QUEUE_LENGTH: return u32(maxQueue);
    case VI_ATTR_IO_PROT: return u16(ioProtocol);
    case VI_ATTR_TERMCHAR: { ViUInt8 v = termChar; std::memcpy(value, &v, 1); return VI_SUCCESS; }
    case VI_ATTR_TMO_VALUE: return u32(timeoutMs);
    case VI_ATTR_SEND_END_EN: return u16(sendEnd);
    case VI_ATTR_SUPPRESS_END_EN: return u16(suppressEnd);
    case VI_ATTR_TERMCHAR_EN: return u16(termCharEnabled);
    case VI_ATTR_RD_BUF_OPER_MODE: return u16(readBufMode);
    case VI_ATTR_WR_BUF_OPER_MODE: return u16(writeBufMode);
    case VI_ATTR_TRIG_ID: { ViInt16 v = triggerId; std::memcpy(value, &v, sizeof v); return VI_SUCCESS; }
    case VI_ATTR_RSRC_LOCK_STATE: return u32(ResourceLockState(resourceName));
    default: return Object::GetAttribute(attribute, value);
  }
}

ViStatus Session::SetAttribute(ViAttr attribute, ViAttrState value) {
  switch (attribute) {
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_INTF_INST_NAME: return VI_ERROR_ATTR_READONLY;
    case VI_ATTR_MAX_QUEUE_LENGTH:
      // EnableEvent sets queueFixed on its first call, so the limit can be changed only before
      // that.
      if (queueFixed) return VI_ERROR_NSUP_ATTR;
      if (value == 0) return VI_ERROR_NSUP_ATTR_STATE;
      maxQueue = static_cast<ViUInt32>(value);
      return VI_SUCCESS;
    case VI_ATTR_IO_PROT:
      if (value != VI_PROT_NORMAL && value != VI_PROT_4882_STRS) return VI_ERROR_NSUP_ATTR_STATE;
      ioProtocol = static_cast<ViUInt16>(value);
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR: termChar = static_cast<ViUInt8>(value); return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE: timeoutMs = static_cast<ViUInt32>(value); return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN: sendEnd = value != 0; return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN: suppressEnd = value != 0; return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN: termCharEnabled = value != 0; return VI_SUCCESS;
    // Values other than the one alternative mode fall back to 1 instead of being refused; the
    // write buffer mode below works alike with 2.
    case VI_ATTR_RD_BUF_OPER_MODE: readBufMode = value == 3 ? 3 : 1; return VI_SUCCESS;
    case VI_ATTR_WR_BUF_OPER_MODE: writeBufMode = value == 2 ? 2 : 1; return VI_SUCCESS;
    case VI_ATTR_TRIG_ID: {
      // Narrowing to 16 bits first recovers the sign: 0xFFFF becomes -1 and is accepted, while 10
      // stays 10 and is refused.
      auto v = static_cast<int64_t>(static_cast<int16_t>(value));
      if (v < -1 || v > 9) return VI_ERROR_NSUP_ATTR_STATE;
      triggerId = static_cast<ViInt16>(v);
      return VI_SUCCESS;
    }
    default: return Object::SetAttribute(attribute, value);
  }
}

// Gives null for a type without a slot, which callers turn into an error. The pointer refers into
// the slots vector, so it holds only while that vector is not resized.
EventSlot* Session::FindSlot(ViEventType type) {
  for (auto& slot : slots)
    if (slot.type == type) return &slot;
  return nullptr;
}

// Runs the chain from the newest handler to the oldest, since InstallHandler adds at the front. A
// handler that returns VI_SUCCESS_NCHAIN or throws ends the chain. Because of the copy, a handler
// removed by an earlier one is still called in this pass.
void Session::CallHandlers(EventSlot& slot, const Event& event) {
  // The handlers may install or remove handlers; call along a copy.
  std::list<HandlerEntry> chain = slot.handlers;
  for (const auto& entry : chain) {
    // Each handler gets a copy of its own, alive for the call only.
    ViEvent copy = RegisterEvent(std::make_unique<Event>(event));
    ViStatus st = VI_SUCCESS;
    bool thrown = false;
    try {
      st = entry.handler(handle, slot.type, copy, entry.user);
    } catch (...) {
      // The exception is only noted here, so that the event copy below is dropped on this path as
      // well and nothing is thrown into the reporting operation.
      thrown = true;
    }
    DropEvent(copy);
    if (thrown || st == VI_SUCCESS_NCHAIN) break;
  }
}

// Handler and queue delivery are independent, so one event can go both ways. The count in held
// covers the suspended and queued events of all slots together, and a full session drops the new
// event, not an old one. With maxQueue 1 and both ways active, the suspended copy raises held to 1
// and the queue gets nothing.
void Session::Deliver(EventSlot& slot, const Event& event) {
  if (slot.handlerState == 1) {
    CallHandlers(slot, event);
  } else if (slot.handlerState == 2 && held < maxQueue) {
    slot.suspended.push_back(event);
    ++held;
  }
  if (slot.queueFlag && held < maxQueue) {
    slot.queue.push_back(event);
    ++held;
  }
}

// Passes the status through unchanged, so callers can return its result directly. A negative
// status first raises an exception event, whose handlers run before the failing operation returns.
ViStatus Session::Report(ViStatus status, const char* operation) {
  if (status < 0 && !slots.empty()) {
    Event e(VI_EVENT_EXCEPTION);
    e.status = status;
    e.operation = operation ? operation : "";
    Deliver(slots[0], e);
  }
  return status;
}

ViStatus Session::EnableEvent(ViEventType type, ViUInt16 mechanism, ViUInt32 context) {
  // Set before any check, so even a refused call freezes the queue length.
  queueFixed = true;
  auto result = [&](ViStatus st) { return Report(st, "viEnableEvent"); };
  if (context != 0) return result(VI_ERROR_INV_CONTEXT);
  if ((mechanism & VI_HNDLR) && (mechanism & VI_SUSPEND_HNDLR)) return result(VI_ERROR_INV_MECH);
  if (type == VI_EVENT_EXCEPTION && !(mechanism & VI_HNDLR)) return result(VI_ERROR_NSUP_MECH);
  // Hands over suspended events oldest first. Each is copied, removed and uncounted before its
  // handlers run, so a handler that calls back into the session finds the lists and held already
  // consistent.
  auto release = [&](EventSlot& slot) {
    while (!slot.suspended.empty()) {
      Event e = slot.suspended.front();
      slot.suspended.pop_front();
      --held;
      CallHandlers(slot, e);
    }
  };
  // This form only adds a second mechanism to slots already enabled through the other one:
  // queueing where handler delivery is on or suspended, handler delivery where queueing is on.
  // Other slots stay as they are, and the call still succeeds.
  if (type == VI_ALL_ENABLED_EVENTS) {
    for (size_t i = 1; i < slots.size(); ++i) {
      auto& slot = slots[i];
      if (mechanism & VI_QUEUE) {
        if (slot.handlerState != 0) slot.queueFlag = true;
      } else if (slot.queueFlag) {
        slot.handlerState = (mechanism & VI_SUSPEND_HNDLR) ? 2 : 1;
        if (slot.handlerState == 1) release(slot);
      }
    }
    return result(VI_SUCCESS);
  }
  EventSlot* slot = FindSlot(type);
  if (!slot) return result(VI_ERROR_INV_EVENT);
  if (mechanism & VI_QUEUE) {
    slot->queueFlag = true;
    return result(VI_SUCCESS);
  }
  // Handler delivery, suspended or not, needs an installed handler first; queueing above does not.
  if (slot->handlers.empty()) return result(VI_ERROR_HNDLR_NINSTALLED);
  if (mechanism & VI_SUSPEND_HNDLR) {
    slot->handlerState = 2;
  } else {
    // The state changes before the release, so events raised by the handlers meanwhile are
    // delivered at once and not suspended again.
    slot->handlerState = 1;
    release(*slot);
  }
  return result(VI_SUCCESS);
}

// Stops further delivery but keeps what is already queued or suspended, which goes on counting in
// held until it is fetched, released or discarded.
ViStatus Session::DisableEvent(ViEventType type, ViUInt16 mechanism) {
  if (type == VI_ALL_ENABLED_EVENTS) {
    for (auto& slot : slots) {
      slot.handlerState = 0;
      slot.queueFlag = false;
    }
    return Report(VI_SUCCESS, "viDisableEvent");
  }
  EventSlot* slot = FindSlot(type);
  if (!slot) return Report(VI_ERROR_INV_EVENT, "viDisableEvent");
  if (mechanism & VI_QUEUE) slot->queueFlag = false;
  if (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) slot->handlerState = 0;
  return Report(VI_SUCCESS, "viDisableEvent");
}

ViStatus Session::DiscardEvents(ViEventType type, ViUInt16 mechanism) {
  // The size must be subtracted before the list is cleared, or held would keep counting events
  // that are gone.
  auto dropQueue = [&](EventSlot& s) { held -= static_cast<ViUInt32>(s.queue.size()); s.queue.clear(); };
  auto dropSuspended = [&](EventSlot& s) {
    held -= static_cast<ViUInt32>(s.suspended.size());
    s.suspended.clear();
  };
  // Here the current state of each slot decides, not the mechanism argument: a queue whose flag is
  // off keeps its events.
  if (type == VI_ALL_ENABLED_EVENTS) {
    for (auto& slot : slots) {
      if (slot.handlerState == 2) dropSuspended(slot);
      if (slot.queueFlag) dropQueue(slot);
    }
    return Report(VI_SUCCESS, "viDiscardEvents");
  }
  EventSlot* slot = FindSlot(type);
  if (!slot) return Report(VI_ERROR_INV_EVENT, "viDiscardEvents");
  if (mechanism & VI_QUEUE) dropQueue(*slot);
  if (mechanism & VI_SUSPEND_HNDLR) dropSuspended(*slot);
  return Report(VI_SUCCESS, "viDiscardEvents");
}

// Takes the oldest event from a queue; suspended events are not looked at. The caller receives its
// own copy through outEvent, and the event is consumed even when that pointer is null.
ViStatus Session::WaitOnEvent(ViEventType type, ViEventType* outType, std::unique_ptr<Event>* outEvent) {
  auto result = [&](ViStatus st) { return Report(st, "viWaitOnEvent"); };
  if (type == VI_EVENT_EXCEPTION) return result(VI_ERROR_INV_EVENT);
  EventSlot* slot = nullptr;
  if (type == VI_ALL_ENABLED_EVENTS) {
    // The lowest slot with a waiting event wins, so order across types follows the slots, not the
    // time of arrival.
    for (size_t i = 1; i < slots.size(); ++i)
      if (slots[i].queueFlag && !slots[i].queue.empty()) { slot = &slots[i]; break; }
  } else {
    slot = FindSlot(type);
    if (!slot) return result(VI_ERROR_NENABLED);
  }
  // The call never waits: with nothing queued it times out at once.
  if (!slot || slot->queue.empty()) return result(VI_ERROR_TMO);
  Event e = slot->queue.front();
  slot->queue.pop_front();
  --held;
  if (outType) *outType = e.type;
  if (outEvent) *outEvent = std::make_unique<Event>(e);
  // Tells the caller whether to call again: with two events queued, the first call returns
  // VI_SUCCESS_QUEUE_NEMPTY and the second VI_SUCCESS.
  bool more = false;
  if (type == VI_ALL_ENABLED_EVENTS) {
    for (size_t i = 1; i < slots.size(); ++i)
      if (slots[i].queueFlag && !slots[i].queue.empty()) more = true;
  } else {
    more = !slot->queue.empty();
  }
  return result(more ? VI_SUCCESS_QUEUE_NEMPTY : VI_SUCCESS);
}

// Installing does not start delivery; EnableEvent does. The same pair of handler and user value
// may be installed more than once and is then called once per entry.
ViStatus Session::InstallHandler(ViEventType type, ViHndlr handler, ViAddr user) {
  if (!handler) return Report(VI_ERROR_INV_HNDLR_REF, "viInstallHandler");
  EventSlot* slot = FindSlot(type);
  if (!slot) return Report(VI_ERROR_INV_EVENT, "viInstallHandler");
  slot->handlers.push_front({handler, user});
  return Report(VI_SUCCESS, "viInstallHandler");
}

ViStatus Session::UninstallHandler(ViEventType type, ViHndlr handler, ViAddr user) {
  auto result = [&](ViStatus st) { return Report(st, "viUninstallHandler"); };
  if (handler) {
    EventSlot* slot = FindSlot(type);
    if (!slot) return result(VI_ERROR_INV_EVENT);
    if (slot->handlers.empty()) return result(VI_ERROR_HNDLR_NINSTALLED);
    size_t before = slot->handlers.size();
    // Both handler and user value must match, and duplicates go together. The size comparison
    // below detects that nothing matched.
    slot->handlers.remove_if([&](const HandlerEntry& e) { return e.handler == handler && e.user == user; });
    if (slot->handlers.size() == before) return result(VI_ERROR_INV_HNDLR_REF);
    // With no handler left, delivery is switched off, so EnableEvent is needed again after a new
    // installation.
    if (slot->handlers.empty()) slot->handlerState = 0;
    return result(VI_SUCCESS);
  }
  // A null handler means removal by user value alone, across all slots; the type argument is not
  // used.
  bool removed = false;
  for (auto& slot : slots) {
    size_t before = slot.handlers.size();
    slot.handlers.remove_if([&](const HandlerEntry& e) { return e.user == user; });
    removed |= slot.handlers.size() != before;
    if (slot.handlers.empty()) slot.handlerState = 0;
  }
  return result(removed ? VI_SUCCESS : VI_ERROR_INV_HNDLR_REF);
}

// The read runs to its end inside this call, and the completion event is delivered before it
// returns. Only a plain VI_SUCCESS becomes VI_SUCCESS_SYNC; other codes, such as
// VI_SUCCESS_MAX_CNT, pass unchanged. On failure the completion event comes first, then the
// exception event from Report.
ViStatus Session::ReadAsync(ViBuf buffer, ViUInt32 count, ViJobId* job) {
  ViUInt32 moved = 0;
  ViStatus st = Read(buffer, count, &moved);
  if (st == VI_SUCCESS) st = VI_SUCCESS_SYNC;
  Event e(VI_EVENT_IO_COMPLETION);
  e.status = st;
  e.job = job ? *job : 0;
  // Only the pointer is kept, so the caller's buffer must outlive any queued or suspended copy of
  // the event.
  e.buffer = buffer;
  e.count = moved;
  e.operation = "viReadAsync";
  Deliver(slots[1], e);
  return Report(st, "viReadAsync");
}

ViStatus Session::WriteAsync(const unsigned char* buffer, ViUInt32 count, ViJobId* job) {
  ViUInt32 moved = 0;
  ViStatus st = Write(buffer, count, &moved);
  if (st == VI_SUCCESS) st = VI_SUCCESS_SYNC;
  Event e(VI_EVENT_IO_COMPLETION);
  e.status = st;
  e.job = job ? *job : 0;
  e.buffer = const_cast<unsigned char*>(buffer);
  // A failed write can still carry a count: if a serial write times out after 4 of 10 bytes, the
  // event reports 4.
  e.count = moved;
  e.operation = "viWriteAsync";
  Deliver(slots[1], e);
  return Report(st, "viWriteAsync");
}

// Asynchronous calls finish before they return, so there is never a job to stop and both outcomes
// are errors.
ViStatus Session::Terminate(ViUInt16 degree, ViJobId) {
  return Report(degree != 0 ? VI_ERROR_INV_DEGREE : VI_ERROR_INV_JOB_ID, "viTerminate");
}

// Suspended events are dropped without calling their handlers. The slots themselves stay, because
// other methods index them directly.
void Session::ClearEvents() {
  for (auto& slot : slots) {
    slot.handlers.clear();
    held -= static_cast<ViUInt32>(slot.queue.size() + slot.suspended.size());
    slot.queue.clear();
    slot.suspended.clear();
    slot.handlerState = 0;
    slot.queueFlag = false;
  }
}

ViStatus Event::GetAttribute(ViAttr attribute, void* value) {
  if (!value) return Object::GetAttribute(attribute, value);
  auto u32 = [&](ViUInt32 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  switch (attribute) {
    case VI_ATTR_EVENT_TYPE: return u32(type);
    case VI_ATTR_STATUS: return u32(static_cast<ViUInt32>(status));
    case VI_ATTR_OPER_NAME: std::memcpy(value, operation.c_str(), operation.size() + 1); return VI_SUCCESS;
    default: break;
  }
  // These attributes exist only on completion events; for an exception event the request falls
  // through to Object.
  if (type == VI_EVENT_IO_COMPLETION) {
    switch (attribute) {
      case VI_ATTR_JOB_ID: return u32(job);
      // Copies the address of the I/O buffer, not its contents.
      case VI_ATTR_BUFFER: std::memcpy(value, &buffer, sizeof buffer); return VI_SUCCESS;
      case VI_ATTR_RET_COUNT: return u32(count);
      default: break;
    }
  }
  return Object::GetAttribute(attribute, value);
}

// The event type is not checked here, so the job attributes are refused as read-only on exception
// events too.
ViStatus Event::SetAttribute(ViAttr attribute, ViAttrState value) {
  switch (attribute) {
    case VI_ATTR_EVENT_TYPE:
    case VI_ATTR_STATUS:
    case VI_ATTR_OPER_NAME:
    case VI_ATTR_JOB_ID:
    case VI_ATTR_BUFFER:
    case VI_ATTR_RET_COUNT: return VI_ERROR_ATTR_READONLY;
    default: return Object::SetAttribute(attribute, value);
  }
}

}  // namespace visa32
