// The VISA library interface as this suite uses it: types, status values,
// attribute and event identifiers with the values of the VISA standard, and
// the entry points that the suite's own serial VISA library exports.
//
// This header is shared by the library itself and by the device library's
// wrapper, which binds the entry points by name at run time; a vendor VISA
// library that exports the same names with the same values can stand in.
#pragma once

#include <cstdint>

using ViStatus = int32_t;
using ViUInt32 = uint32_t;
using ViInt32 = int32_t;
using ViUInt16 = uint16_t;
using ViInt16 = int16_t;
using ViUInt8 = uint8_t;
using ViObject = uint32_t;
using ViSession = uint32_t;
using ViFindList = uint32_t;
using ViEvent = uint32_t;
using ViEventType = uint32_t;
using ViAttr = uint32_t;
using ViAccessMode = uint32_t;
using ViJobId = uint32_t;
using ViAttrState = uint64_t;
using ViBuf = unsigned char*;
using ViAddr = void*;
using ViHndlr = ViStatus (*)(ViSession, ViEventType, ViEvent, ViAddr);

// Codes with the top bit set do not fit a signed 32-bit constant without a cast. 0xBFFF0015
// becomes -1073807339, so errors are negative, while warnings and other completions are zero or
// positive.
constexpr ViStatus ViStatusOf(uint32_t v) { return static_cast<ViStatus>(v); }

// Completion and warning codes.
inline constexpr ViStatus VI_SUCCESS = 0;
// These codes are positive and still mean success. Test a status with "less than zero", because a
// comparison with VI_SUCCESS would take them for failures.
inline constexpr ViStatus VI_SUCCESS_EVENT_EN = ViStatusOf(0x3FFF0002);
// A read that ended at the termination character, so the message is complete.
inline constexpr ViStatus VI_SUCCESS_TERM_CHAR = ViStatusOf(0x3FFF0005);
// A read that ended because the buffer was full. The rest of the message may still be waiting and
// needs another read.
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = ViStatusOf(0x3FFF0006);
inline constexpr ViStatus VI_WARN_CONFIG_NLOADED = ViStatusOf(0x3FFF0077);
inline constexpr ViStatus VI_SUCCESS_DEV_NPRESENT = ViStatusOf(0x3FFF007D);
// An event was delivered and more are queued, so a caller that drains the queue goes on waiting.
inline constexpr ViStatus VI_SUCCESS_QUEUE_NEMPTY = ViStatusOf(0x3FFF0080);
inline constexpr ViStatus VI_WARN_NULL_OBJECT = ViStatusOf(0x3FFF0082);
inline constexpr ViStatus VI_WARN_UNKNOWN_STATUS = ViStatusOf(0x3FFF0085);
inline constexpr ViStatus VI_SUCCESS_NCHAIN = ViStatusOf(0x3FFF0098);
// Locks nest. This and the next code tell that the session still holds a lock of that kind after
// the call.
inline constexpr ViStatus VI_SUCCESS_NESTED_SHARED = ViStatusOf(0x3FFF0099);
inline constexpr ViStatus VI_SUCCESS_NESTED_EXCLUSIVE = ViStatusOf(0x3FFF009A);
// An asynchronous call that was carried out at once. It counts as a success.
inline constexpr ViStatus VI_SUCCESS_SYNC = ViStatusOf(0x3FFF009B);

// Error codes.
inline constexpr ViStatus VI_ERROR_SYSTEM_ERROR = ViStatusOf(0xBFFF0000);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = ViStatusOf(0xBFFF000E);
// Another session holds a lock that forbids the operation. This differs from VI_ERROR_RSRC_BUSY,
// where the resource itself is in use.
inline constexpr ViStatus VI_ERROR_RSRC_LOCKED = ViStatusOf(0xBFFF000F);
inline constexpr ViStatus VI_ERROR_INV_EXPR = ViStatusOf(0xBFFF0010);
inline constexpr ViStatus VI_ERROR_RSRC_NFOUND = ViStatusOf(0xBFFF0011);
inline constexpr ViStatus VI_ERROR_INV_RSRC_NAME = ViStatusOf(0xBFFF0012);
inline constexpr ViStatus VI_ERROR_INV_ACC_MODE = ViStatusOf(0xBFFF0013);
// The time-out ran out. A read may have delivered some bytes before it, so the returned count
// still matters.
inline constexpr ViStatus VI_ERROR_TMO = ViStatusOf(0xBFFF0015);
inline constexpr ViStatus VI_ERROR_INV_DEGREE = ViStatusOf(0xBFFF001B);
inline constexpr ViStatus VI_ERROR_INV_JOB_ID = ViStatusOf(0xBFFF001C);
// The object does not know the attribute at all, whereas the next code means that the attribute
// exists but the given value is not supported.
inline constexpr ViStatus VI_ERROR_NSUP_ATTR = ViStatusOf(0xBFFF001D);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = ViStatusOf(0xBFFF001E);
inline constexpr ViStatus VI_ERROR_ATTR_READONLY = ViStatusOf(0xBFFF001F);
inline constexpr ViStatus VI_ERROR_INV_LOCK_TYPE = ViStatusOf(0xBFFF0020);
inline constexpr ViStatus VI_ERROR_INV_ACCESS_KEY = ViStatusOf(0xBFFF0021);
inline constexpr ViStatus VI_ERROR_INV_EVENT = ViStatusOf(0xBFFF0026);
inline constexpr ViStatus VI_ERROR_INV_MECH = ViStatusOf(0xBFFF0027);
inline constexpr ViStatus VI_ERROR_HNDLR_NINSTALLED = ViStatusOf(0xBFFF0028);
inline constexpr ViStatus VI_ERROR_INV_HNDLR_REF = ViStatusOf(0xBFFF0029);
inline constexpr ViStatus VI_ERROR_INV_CONTEXT = ViStatusOf(0xBFFF002A);
// Reported for waiting on an event type that was not enabled first with viEnableEvent.
inline constexpr ViStatus VI_ERROR_NENABLED = ViStatusOf(0xBFFF002F);
inline constexpr ViStatus VI_ERROR_INV_SETUP = ViStatusOf(0xBFFF003A);
inline constexpr ViStatus VI_ERROR_ALLOC = ViStatusOf(0xBFFF003C);
inline constexpr ViStatus VI_ERROR_IO = ViStatusOf(0xBFFF003E);
inline constexpr ViStatus VI_ERROR_NSUP_OPER = ViStatusOf(0xBFFF0067);
// This and the next two describe damage on the serial line. Parity and framing errors usually mean
// that the two ends use different line settings, an overrun that bytes came in faster than they
// were fetched.
inline constexpr ViStatus VI_ERROR_ASRL_PARITY = ViStatusOf(0xBFFF006A);
inline constexpr ViStatus VI_ERROR_ASRL_FRAMING = ViStatusOf(0xBFFF006B);
inline constexpr ViStatus VI_ERROR_ASRL_OVERRUN = ViStatusOf(0xBFFF006C);
inline constexpr ViStatus VI_ERROR_RSRC_BUSY = ViStatusOf(0xBFFF0072);
inline constexpr ViStatus VI_ERROR_INV_PROT = ViStatusOf(0xBFFF0079);
inline constexpr ViStatus VI_ERROR_NIMPL_OPER = ViStatusOf(0xBFFF0081);
inline constexpr ViStatus VI_ERROR_SESN_NLOCKED = ViStatusOf(0xBFFF009C);
inline constexpr ViStatus VI_ERROR_LIBRARY_NFOUND = ViStatusOf(0xBFFF009E);
inline constexpr ViStatus VI_ERROR_NSUP_MECH = ViStatusOf(0xBFFF00A4);
inline constexpr ViStatus VI_ERROR_INTF_NUM_NCONFIG = ViStatusOf(0xBFFF00A5);

// Attributes.
inline constexpr ViAttr VI_ATTR_RSRC_IMPL_VERSION = 0x3FFF0003;
inline constexpr ViAttr VI_ATTR_RSRC_LOCK_STATE = 0x3FFF0004;
inline constexpr ViAttr VI_ATTR_MAX_QUEUE_LENGTH = 0x3FFF0005;
inline constexpr ViAttr VI_ATTR_USER_DATA = 0x3FFF0007;
inline constexpr ViAttr VI_ATTR_SEND_END_EN = 0x3FFF0016;
// The character alone has no effect on ordinary reads until VI_ATTR_TERMCHAR_EN is switched on.
inline constexpr ViAttr VI_ATTR_TERMCHAR = 0x3FFF0018;
// Time-out of reads and writes in milliseconds. The special values VI_TMO_IMMEDIATE and
// VI_TMO_INFINITE apply here too.
inline constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
inline constexpr ViAttr VI_ATTR_GPIB_READDR_EN = 0x3FFF001B;
inline constexpr ViAttr VI_ATTR_IO_PROT = 0x3FFF001C;
inline constexpr ViAttr VI_ATTR_DMA_ALLOW_EN = 0x3FFF001E;
inline constexpr ViAttr VI_ATTR_ASRL_BAUD = 0x3FFF0021;
inline constexpr ViAttr VI_ATTR_ASRL_DATA_BITS = 0x3FFF0022;
inline constexpr ViAttr VI_ATTR_ASRL_PARITY = 0x3FFF0023;
// Takes the VI_ASRL_STOP values, which are ten times the number of bits.
inline constexpr ViAttr VI_ATTR_ASRL_STOP_BITS = 0x3FFF0024;
inline constexpr ViAttr VI_ATTR_ASRL_FLOW_CNTRL = 0x3FFF0025;
inline constexpr ViAttr VI_ATTR_RD_BUF_OPER_MODE = 0x3FFF002A;
inline constexpr ViAttr VI_ATTR_WR_BUF_OPER_MODE = 0x3FFF002D;
inline constexpr ViAttr VI_ATTR_SUPPRESS_END_EN = 0x3FFF0036;
inline constexpr ViAttr VI_ATTR_TERMCHAR_EN = 0x3FFF0038;
// The serial break state, served under this number by the suite's own library.
inline constexpr ViAttr VI_ATTR_ASRL_BREAK_STATE = 0x3FFF00AB;
// The number of bytes already received and waiting, which lets a caller read without blocking.
inline constexpr ViAttr VI_ATTR_ASRL_AVAIL_NUM = 0x3FFF00AC;
inline constexpr ViAttr VI_ATTR_ASRL_CTS_STATE = 0x3FFF00AE;
inline constexpr ViAttr VI_ATTR_ASRL_DCD_STATE = 0x3FFF00AF;
inline constexpr ViAttr VI_ATTR_ASRL_DSR_STATE = 0x3FFF00B1;
inline constexpr ViAttr VI_ATTR_ASRL_DTR_STATE = 0x3FFF00B2;
// Chooses what ends a read, and the next attribute what marks the end of a write. Both take the
// VI_ASRL_END values.
inline constexpr ViAttr VI_ATTR_ASRL_END_IN = 0x3FFF00B3;
inline constexpr ViAttr VI_ATTR_ASRL_END_OUT = 0x3FFF00B4;
inline constexpr ViAttr VI_ATTR_ASRL_REPLACE_CHAR = 0x3FFF00BE;
inline constexpr ViAttr VI_ATTR_ASRL_RI_STATE = 0x3FFF00BF;
inline constexpr ViAttr VI_ATTR_ASRL_RTS_STATE = 0x3FFF00C0;
// The XON and XOFF characters matter only while software flow control is selected.
inline constexpr ViAttr VI_ATTR_ASRL_XON_CHAR = 0x3FFF00C1;
inline constexpr ViAttr VI_ATTR_ASRL_XOFF_CHAR = 0x3FFF00C2;
inline constexpr ViAttr VI_ATTR_RM_SESSION = 0x3FFF00C4;
inline constexpr ViAttr VI_ATTR_RSRC_SPEC_VERSION = 0x3FFF0170;
inline constexpr ViAttr VI_ATTR_INTF_TYPE = 0x3FFF0171;
inline constexpr ViAttr VI_ATTR_GPIB_PRIMARY_ADDR = 0x3FFF0172;
inline constexpr ViAttr VI_ATTR_GPIB_SECONDARY_ADDR = 0x3FFF0173;
inline constexpr ViAttr VI_ATTR_RSRC_MANF_ID = 0x3FFF0175;
inline constexpr ViAttr VI_ATTR_INTF_NUM = 0x3FFF0176;
inline constexpr ViAttr VI_ATTR_TRIG_ID = 0x3FFF0177;
inline constexpr ViAttr VI_ATTR_GPIB_REN_STATE = 0x3FFF0181;
inline constexpr ViAttr VI_ATTR_GPIB_UNADDR_EN = 0x3FFF0184;
// The attributes that begin with 0xBFFF are texts. For them viGetAttribute fills a character
// buffer, while the others store an integer of the attribute's own width.
inline constexpr ViAttr VI_ATTR_RSRC_CLASS = 0xBFFF0001;
inline constexpr ViAttr VI_ATTR_RSRC_NAME = 0xBFFF0002;
inline constexpr ViAttr VI_ATTR_RSRC_MANF_NAME = 0xBFFF0174;
inline constexpr ViAttr VI_ATTR_INTF_INST_NAME = 0xBFFF00E9;
// Event attributes.
inline constexpr ViAttr VI_ATTR_JOB_ID = 0x3FFF4006;
// These belong to an event, so the handle passed to viGetAttribute is the event's and not the
// session's.
inline constexpr ViAttr VI_ATTR_EVENT_TYPE = 0x3FFF4010;
inline constexpr ViAttr VI_ATTR_SIGP_STATUS_ID = 0x3FFF4011;
inline constexpr ViAttr VI_ATTR_RECV_TRIG_ID = 0x3FFF4012;
inline constexpr ViAttr VI_ATTR_INTR_STATUS_ID = 0x3FFF4023;
// Together with the job id and the returned count this gives the outcome of an asynchronous
// transfer. The call that started the transfer reports only that it was accepted.
inline constexpr ViAttr VI_ATTR_STATUS = 0x3FFF4025;
inline constexpr ViAttr VI_ATTR_RET_COUNT = 0x3FFF4026;
inline constexpr ViAttr VI_ATTR_BUFFER = 0x3FFF4027;
inline constexpr ViAttr VI_ATTR_RECV_INTR_LEVEL = 0x3FFF4041;
inline constexpr ViAttr VI_ATTR_OPER_NAME = 0xBFFF4042;

// Event types and mechanisms.
inline constexpr ViEventType VI_EVENT_IO_COMPLETION = 0x3FFF2009;
inline constexpr ViEventType VI_EVENT_TRIG = 0xBFFF200A;
inline constexpr ViEventType VI_EVENT_SERVICE_REQ = 0x3FFF200B;
inline constexpr ViEventType VI_EVENT_EXCEPTION = 0xBFFF200E;
inline constexpr ViEventType VI_EVENT_VXI_SIGP = 0x3FFF2020;
inline constexpr ViEventType VI_EVENT_VXI_VME_INTR = 0xBFFF2021;
// A wildcard for the calls that disable, discard or wait for events.
inline constexpr ViEventType VI_ALL_ENABLED_EVENTS = 0x3FFF7FFF;
// The mechanisms are separate bits, 1, 2 and 4, so queue and handler can be given together as 3.
inline constexpr ViUInt16 VI_QUEUE = 1;
inline constexpr ViUInt16 VI_HNDLR = 2;
// Holds events for the handler back until the handler mechanism is enabled.
inline constexpr ViUInt16 VI_SUSPEND_HNDLR = 4;

// Lock types and the special time-outs of viLock.
inline constexpr ViAccessMode VI_NO_LOCK = 0;
// An exclusive lock shuts out other sessions. A shared one lets in sessions that present the same
// access key.
inline constexpr ViAccessMode VI_EXCLUSIVE_LOCK = 1;
inline constexpr ViAccessMode VI_SHARED_LOCK = 2;
inline constexpr ViUInt32 VI_TMO_IMMEDIATE = 0;
// All bits set means wait without end and is not a duration, so it must not be used in arithmetic
// on times.
inline constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFF;

// Serial values.
inline constexpr ViUInt16 VI_ASRL_PAR_NONE = 0;
// Stop bits are given times ten so that one and a half fits an integer: 15 stands for 1.5.
inline constexpr ViUInt16 VI_ASRL_STOP_ONE = 10;
inline constexpr ViUInt16 VI_ASRL_STOP_ONE5 = 15;
inline constexpr ViUInt16 VI_ASRL_STOP_TWO = 20;
inline constexpr ViUInt16 VI_ASRL_FLOW_NONE = 0;
// The non-zero flow values are separate bits, 1, 2 and 4.
inline constexpr ViUInt16 VI_ASRL_FLOW_XON_XOFF = 1;
inline constexpr ViUInt16 VI_ASRL_FLOW_RTS_CTS = 2;
inline constexpr ViUInt16 VI_ASRL_FLOW_DTR_DSR = 4;
inline constexpr ViUInt16 VI_ASRL_END_NONE = 0;
inline constexpr ViUInt16 VI_ASRL_END_LAST_BIT = 1;
// Ends at the character held in VI_ATTR_TERMCHAR.
inline constexpr ViUInt16 VI_ASRL_END_TERMCHAR = 2;
inline constexpr ViUInt16 VI_ASRL_END_BREAK = 3;
inline constexpr ViUInt16 VI_INTF_GPIB = 1;
inline constexpr ViUInt16 VI_INTF_VXI = 2;
inline constexpr ViUInt16 VI_INTF_GPIB_VXI = 3;
// The interface type of names that start with ASRL. Parsing "ASRL1::INSTR" gives this type and
// interface number 1.
inline constexpr ViUInt16 VI_INTF_ASRL = 4;
inline constexpr ViUInt16 VI_PROT_NORMAL = 1;
inline constexpr ViUInt16 VI_PROT_4882_STRS = 4;

// The settings key of the suite's serial library under the machine hive:
// one sub-key per resource ("ASRL1::INSTR") with the DWORD line overrides
// "Baud Rate", "Parity", "Data Bits", "Stop Bits" and "Flow Control", the
// string "Device Path" (the device file the resource opens, for example
// /dev/ttyUSB0 or a pseudo-terminal) and the DWORD "Timeout" (the session's
// initial time-out in ms).
inline constexpr const char* kVisaSettingsKey = "Software\\Halvex\\VISA";

extern "C" {
// The first call to make: the session it returns is the "rm" argument of the calls that search,
// parse and open. C linkage keeps the exported names plain, so they can be looked up by name at
// run time.
ViStatus viOpenDefaultRM(ViSession* session);
// The older name for opening the default resource manager.
ViStatus viGetDefaultRM(ViSession* session);
// Returns the first match directly and the total in "count". With a count of 3, viFindNext is
// called twice for the rest, and the list is then closed with viClose.
ViStatus viFindRsrc(ViSession rm, const char* expr, ViFindList* list, ViUInt32* count, char* name);
// Ends with VI_ERROR_RSRC_NFOUND when the list is used up. The caller provides the buffer for the
// name.
ViStatus viFindNext(ViFindList list, char* name);
ViStatus viParseRsrc(ViSession rm, const char* name, ViUInt16* type, ViUInt16* number);
// The mode asks for a lock on opening, and the time-out limits the wait for that lock. Reads and
// writes use VI_ATTR_TMO_VALUE instead.
ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* session);
// Takes sessions, events and find lists alike. Closing the resource manager's session also closes
// the sessions opened through it.
ViStatus viClose(ViObject object);
// The untyped pointer must refer to a variable of the attribute's own width. The baud rate needs
// 32 bits and the data bits 16, and a wrong size overwrites memory or leaves part of the variable
// unset.
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value);
// The value is passed itself, widened to 64 bits, not through a pointer as in the call above.
ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value);
ViStatus viStatusDesc(ViObject object, ViStatus status, char* text);
ViStatus viEnableEvent(ViSession session, ViEventType type, ViUInt16 mechanism, ViUInt32 context);
ViStatus viDisableEvent(ViSession session, ViEventType type, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession session, ViEventType type, ViUInt16 mechanism);
// The event handed back belongs to the caller, who must close it with viClose once its attributes
// have been read.
ViStatus viWaitOnEvent(ViSession session, ViEventType type, ViUInt32 timeout, ViEventType* outType, ViEvent* outEvent);
// The handler and the user pointer form a pair. Uninstalling needs the same two values, and the
// pointer is passed to the handler on each call.
ViStatus viInstallHandler(ViSession session, ViEventType type, ViHndlr handler, ViAddr user);
ViStatus viUninstallHandler(ViSession session, ViEventType type, ViHndlr handler, ViAddr user);
// Adds no terminating zero. Only the first "returned" bytes of the buffer are valid, and there can
// be fewer than "count".
ViStatus viRead(ViSession session, ViBuf buffer, ViUInt32 count, ViUInt32* returned);
ViStatus viWrite(ViSession session, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
ViStatus viAssertTrigger(ViSession session, ViUInt16 protocol);
ViStatus viReadSTB(ViSession session, ViUInt16* status);
ViStatus viClear(ViSession session);
// Returns before the data has arrived, so the buffer must stay valid until the completion event
// for this job.
ViStatus viReadAsync(ViSession session, ViBuf buffer, ViUInt32 count, ViJobId* job);
ViStatus viWriteAsync(ViSession session, const unsigned char* buffer, ViUInt32 count, ViJobId* job);
ViStatus viTerminate(ViSession session, ViUInt16 degree, ViJobId job);
// The requested key and the returned key concern shared locks. Since locks nest, each successful
// viLock needs a viUnlock of its own.
ViStatus viLock(ViSession session, ViAccessMode lockType, ViUInt32 timeout, const char* requestedKey,
                char* accessKey);
ViStatus viUnlock(ViSession session);
}
