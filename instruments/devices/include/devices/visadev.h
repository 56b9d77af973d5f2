// The device library's binding to a VISA library, the VISA event device,
// and resource enumeration.
#pragma once

#include "devices/device.h"
#include "visa32/visa.h"

#include <array>
#include <filesystem>
#include <string>

class LogStruct;
struct DeviceInfoStruct;

enum VISAInstrumentTypes { VISAAny = 0, VISAGPIB = 1, VISAVXI = 2, VISAGPIBVXI = 3, VISASerial = 4, VISANone = 5,
                           VISATCPIP = 6 };
enum COMStateTypes { COMUndetermined = -1, COMUnasserted = 0, COMAsserted = 1 };

// The absolute path of the VISA library: the "Library Path" string of the
// VISA settings key under the machine hive when it is absolute, else the
// suite's own library in the program folder.
std::filesystem::path VisaLibraryPath();

// One VISA library binding with one instrument session and a default
// resource-manager session. Entry points are looked up by name on first
// use; one missing from the library makes its call do nothing (status 0).
class VISADev : public BaseDevice {
 public:
  explicit VISADev(LogStruct* log);
  ~VISADev() override;

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  bool IsLoaded() const { return library_ != nullptr; }
  bool IsLog() const { return log_ != nullptr; }
  bool IsOpen() const { return session_ != 0; }
  ViSession GetSession() const { return session_; }
  ViSession GetRMSession() const { return rm_; }

  bool Open(const char* resource);
  bool Close();
  // Closes a VISA object other than the instrument session (a find list,
  // an event context).
  bool Close(ViObject object) { return CheckStatus(viClose(object)); }
  bool IsError();
  void WriteLog(const char* text);
  void AddOutStr(const char* text) { out_ += text; }

  bool FindRsrc(const char* expression, ViFindList* list, ViUInt32* count, std::string& first);
  bool FindNext(ViFindList list, std::string& next);
  bool ParseRsrc(const char* name, ViUInt16* type, ViUInt16* number);

  // Raw members, as drivers use them.
  ViStatus viOpenDefaultRM(ViSession* session);
  ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* session);
  ViStatus viClose(ViObject object);
  ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value);
  ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value, bool log = true);
  ViStatus viStatusDesc(ViObject object, ViStatus status, char* text, bool log = true);
  ViStatus viFindRsrc(ViSession rm, const char* expr, ViFindList* list, ViUInt32* count, char* name);
  ViStatus viFindNext(ViFindList list, char* name);
  ViStatus viParseRsrc(ViSession rm, const char* name, ViUInt16* type, ViUInt16* number, bool log = true);
  ViStatus viRead(ViSession s, ViBuf buffer, ViUInt32 count, ViUInt32* returned, bool log = true);
  ViStatus viWrite(ViSession s, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned, bool log = true);
  ViStatus viWaitOnEvent(ViSession s, ViEventType type, ViUInt32 timeout, ViEventType* outType, ViEvent* outEvent);
  ViStatus viEnableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, ViUInt32 context, bool log = true);
  ViStatus viDisableEvent(ViSession s, ViEventType type, ViUInt16 mechanism, bool log = true);
  ViStatus viInstallHandler(ViSession s, ViEventType type, ViHndlr handler, ViAddr user, bool log = true);
  ViStatus viUninstallHandler(ViSession s, ViEventType type, ViHndlr handler, ViAddr user, bool log = true);
  ViStatus viReadSTB(ViSession s, ViUInt16* status);
  ViStatus viMapAddress(ViSession s, ViUInt16 space, ViUInt32 base, ViUInt32 size, ViUInt16 access, void* suggested,
                        void** address);

  // Session operations: the function on the instrument session, its status
  // through CheckStatus.
  bool Read(unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
  bool Write(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
  bool MapAddress(ViUInt16 space, ViUInt32 base, ViUInt32 size, ViUInt16 access, void* suggested, void** address);
  bool WaitOnEvent(ViEventType type, ViUInt32 timeout, ViEventType* outType, ViEvent* context);
  bool SetAttribute(ViObject object, ViAttr attribute, ViAttrState value);
  bool GetAttribute(ViObject object, ViAttr attribute, void* value);

  bool GetTimeout(unsigned& ms);
  bool SetTimeout(unsigned ms);
  bool GetCOMBaud(unsigned& baud);
  bool SetCOMBaud(unsigned baud);
  bool SetCOMDataBits(unsigned bits);
  bool SetCOMParity(unsigned parity);
  bool SetCOMStopBits(unsigned stopBits);
  bool SetCOMFlowControl(unsigned flow);
  bool SetCOMBreakState(COMStateTypes state);
  bool GetCOMNumReadBytes(unsigned& count);
  bool GetInstrType(VISAInstrumentTypes& type);
  bool GetInstrNum(unsigned& number);

  // Event handling on the instrument session: with queue false a handler
  // reacts to each event as it comes; with queue true IsError polls the
  // queue.
  bool SetSRQHandling(bool enable, bool queue);
  bool SetTRIGHandling(bool enable, bool queue);
  bool SetVXISIGPHandling(bool enable, bool queue);
  bool SetVXIVMEHandling(bool enable, bool queue);

  // Further session operations, each the VISA function on the instrument
  // session and its status through CheckStatus.
  bool Lock(ViAccessMode lockType, ViUInt32 timeout, const char* requestedKey, char* accessKey);
  bool Unlock();
  bool DiscardEvents(ViEventType type, ViUInt16 mechanism);
  bool AssertTrigger(ViUInt16 protocol);
  bool Clear();
  bool SetBuf(ViUInt16 mask, ViUInt32 size);
  bool Flush(ViUInt16 mask);
  bool GpibControlREN(ViUInt16 mode);
  bool GpibControlATN(ViUInt16 mode);
  bool GpibSendIFC();
  bool GpibCommand(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
  bool GpibPassControl(ViUInt16 primary, ViUInt16 secondary);
  bool In8(ViUInt16 space, ViUInt32 offset, ViUInt8* value);
  bool In16(ViUInt16 space, ViUInt32 offset, ViUInt16* value);
  bool In32(ViUInt16 space, ViUInt32 offset, ViUInt32* value);
  bool Out8(ViUInt16 space, ViUInt32 offset, ViUInt8 value);
  bool Out16(ViUInt16 space, ViUInt32 offset, ViUInt16 value);
  bool Out32(ViUInt16 space, ViUInt32 offset, ViUInt32 value);
  bool UnmapAddress();
  // Block moves between the caller's buffer and a bus address space, and
  // between two address spaces (widths 8, 16 or 32 bits; length in
  // elements).
  bool MoveIn8(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt8* buffer);
  bool MoveOut8(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt8* buffer);
  bool MoveIn16(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt16* buffer);
  bool MoveOut16(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt16* buffer);
  bool MoveIn32(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt32* buffer);
  bool MoveOut32(ViUInt16 space, ViUInt32 offset, ViUInt32 length, ViUInt32* buffer);
  bool Move(ViUInt16 sourceSpace, ViUInt32 sourceOffset, ViUInt16 sourceWidth, ViUInt16 destinationSpace,
            ViUInt32 destinationOffset, ViUInt16 destinationWidth, ViUInt32 length);
  // Reads and writes at an address MapAddress gave; the VISA functions
  // report nothing, so neither do these.
  void Peek8(void* address, ViUInt8* value);
  void Poke8(void* address, ViUInt8 value);
  void Peek16(void* address, ViUInt16* value);
  void Poke16(void* address, ViUInt16 value);
  void Peek32(void* address, ViUInt32* value);
  void Poke32(void* address, ViUInt32 value);

  // Attribute accessors of the instrument session. Values the standard
  // gives as 16-bit are read as such.
  bool GetIOProtocol(unsigned& v) { return GetEnumAttribute(VI_ATTR_IO_PROT, v); }
  bool SetIOProtocol(unsigned v) { return SetEnumAttribute(VI_ATTR_IO_PROT, v); }
  bool GetReadBufMode(unsigned& v) { return GetEnumAttribute(VI_ATTR_RD_BUF_OPER_MODE, v); }
  bool SetReadBufMode(unsigned v) { return SetEnumAttribute(VI_ATTR_RD_BUF_OPER_MODE, v); }
  bool GetWriteBufMode(unsigned& v) { return GetEnumAttribute(VI_ATTR_WR_BUF_OPER_MODE, v); }
  bool SetWriteBufMode(unsigned v) { return SetEnumAttribute(VI_ATTR_WR_BUF_OPER_MODE, v); }
  bool GetEnableSetEnd(bool& v) { return GetFlag(VI_ATTR_SEND_END_EN, v); }
  bool SetEnableSetEnd(bool v) { return SetEnumAttribute(VI_ATTR_SEND_END_EN, v ? 1 : 0); }
  bool GetEnableGetEnd(bool& v) { return GetFlag(VI_ATTR_SUPPRESS_END_EN, v); }
  bool SetEnableGetEnd(bool v) { return SetEnumAttribute(VI_ATTR_SUPPRESS_END_EN, v ? 1 : 0); }
  bool GetEnableTermChar(bool& v) { return GetFlag(VI_ATTR_TERMCHAR_EN, v); }
  bool SetEnableTermChar(bool v) { return SetEnumAttribute(VI_ATTR_TERMCHAR_EN, v ? 1 : 0); }
  bool GetTermChar(unsigned& v) { return GetEnumAttribute(VI_ATTR_TERMCHAR, v); }
  bool SetTermChar(unsigned v) { return SetEnumAttribute(VI_ATTR_TERMCHAR, v); }
  bool GetEnableDMA(bool& v) { return GetFlag(VI_ATTR_DMA_ALLOW_EN, v); }
  bool SetEnableDMA(bool v) { return SetEnumAttribute(VI_ATTR_DMA_ALLOW_EN, v ? 1 : 0); }
  bool GetGPIBPAddress(unsigned& v) { return GetEnumAttribute(VI_ATTR_GPIB_PRIMARY_ADDR, v); }
  bool GetGPIBSAddress(unsigned& v) { return GetEnumAttribute(VI_ATTR_GPIB_SECONDARY_ADDR, v); }
  bool GetGPIBEnableRepeatAddressing(bool& v) { return GetFlag(VI_ATTR_GPIB_READDR_EN, v); }
  bool SetGPIBEnableRepeatAddressing(bool v) { return SetEnumAttribute(VI_ATTR_GPIB_READDR_EN, v ? 1 : 0); }
  bool GetGPIBEnableRepeatUnaddressing(bool& v) { return GetFlag(VI_ATTR_GPIB_UNADDR_EN, v); }
  bool SetGPIBEnableRepeatUnaddressing(bool v) { return SetEnumAttribute(VI_ATTR_GPIB_UNADDR_EN, v ? 1 : 0); }
  bool GetGPIBRENState(bool& v) { return GetFlag(VI_ATTR_GPIB_REN_STATE, v); }
  bool GetCOMDataBits(unsigned& v) { return GetDirect(VI_ATTR_ASRL_DATA_BITS, v); }
  bool GetCOMParity(unsigned& v) { return GetDirect(VI_ATTR_ASRL_PARITY, v); }
  bool GetCOMStopBits(unsigned& v) { return GetDirect(VI_ATTR_ASRL_STOP_BITS, v); }
  bool GetCOMFlowControl(unsigned& v) { return GetDirect(VI_ATTR_ASRL_FLOW_CNTRL, v); }
  bool GetCOMEndWrite(unsigned& v) { return GetDirect(VI_ATTR_ASRL_END_OUT, v); }
  bool SetCOMEndWrite(unsigned v) { return SetEnumAttribute(VI_ATTR_ASRL_END_OUT, v); }
  bool GetCOMEndRead(unsigned& v) { return GetDirect(VI_ATTR_ASRL_END_IN, v); }
  bool SetCOMEndRead(unsigned v) { return SetEnumAttribute(VI_ATTR_ASRL_END_IN, v); }
  bool GetCOMCTSState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_CTS_STATE, v); }
  bool GetCOMDCDState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_DCD_STATE, v); }
  bool GetCOMDSRState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_DSR_STATE, v); }
  bool GetCOMRIState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_RI_STATE, v); }
  bool GetCOMDTRState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_DTR_STATE, v); }
  bool SetCOMDTRState(COMStateTypes v) { return SetState(VI_ATTR_ASRL_DTR_STATE, v); }
  bool GetCOMRTSState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_RTS_STATE, v); }
  bool SetCOMRTSState(COMStateTypes v) { return SetState(VI_ATTR_ASRL_RTS_STATE, v); }
  bool GetCOMBreakState(COMStateTypes& v) { return GetState(VI_ATTR_ASRL_BREAK_STATE, v); }
  bool GetCOMErrorChar(unsigned& v) { return GetDirect(VI_ATTR_ASRL_REPLACE_CHAR, v); }
  bool SetCOMErrorChar(unsigned v) { return SetEnumAttribute(VI_ATTR_ASRL_REPLACE_CHAR, v); }
  bool GetCOMXONChar(unsigned& v) { return GetDirect(VI_ATTR_ASRL_XON_CHAR, v); }
  bool SetCOMXONChar(unsigned v) { return SetEnumAttribute(VI_ATTR_ASRL_XON_CHAR, v); }
  bool GetCOMXOFFChar(unsigned& v) { return GetDirect(VI_ATTR_ASRL_XOFF_CHAR, v); }
  bool SetCOMXOFFChar(unsigned v) { return SetEnumAttribute(VI_ATTR_ASRL_XOFF_CHAR, v); }

  // Event hooks for derived drivers.
  virtual void ProcessSRQ(unsigned short) {}
  virtual void ProcessTRIG(short) {}
  virtual void ProcessVXISIGP(unsigned short) {}
  virtual void ProcessVXIVME(unsigned long, short) {}

  // Failing statuses become the error text; true for success and warnings.
  bool CheckStatus(ViStatus status);

 protected:
  // Event set-up on the instrument session, for derived drivers.
  bool EnableEvent(ViEventType type, ViUInt16 mechanism, ViUInt32 context) {
    return CheckStatus(viEnableEvent(session_, type, mechanism, context));
  }
  bool DisableEvent(ViEventType type, ViUInt16 mechanism) {
    return CheckStatus(viDisableEvent(session_, type, mechanism));
  }
  bool InstallHandler(ViEventType type, ViHndlr handler, ViAddr user) {
    return CheckStatus(viInstallHandler(session_, type, handler, user));
  }
  bool UninstallHandler(ViEventType type, ViHndlr handler, ViAddr user) {
    return CheckStatus(viUninstallHandler(session_, type, handler, user));
  }
  bool GetEnumAttribute(ViAttr attribute, unsigned& value);
  bool SetEnumAttribute(ViAttr attribute, ViAttrState value);
  bool GetDirect(ViAttr attribute, unsigned& value);
  bool GetFlag(ViAttr attribute, bool& value);
  bool GetState(ViAttr attribute, COMStateTypes& value);
  bool SetState(ViAttr attribute, COMStateTypes value) {
    return SetEnumAttribute(attribute, static_cast<ViAttrState>(static_cast<int64_t>(value)));
  }
  // The reactions to one event, from the handlers and from IsError.
  void SRQEvent();
  void TRIGEvent(ViEvent context);
  void VXISIGPEvent(ViEvent context);
  void VXIVMEEvent(ViEvent context);
  friend struct VISAEventReactions;

  LogStruct* log_;

 private:
  void* Bind(int index);
  bool SetEventHandling(ViEventType type, uint32_t flag, ViHndlr handler, bool enable, bool queue);
  template <class F>
  F* Fn(int index) {
    return reinterpret_cast<F*>(Bind(index));
  }
  template <class T>
  bool MoveBlock(int entry, ViUInt16 space, ViUInt32 offset, ViUInt32 length, T* buffer);
  template <class T>
  void Peek(int entry, void* address, T* value);
  template <class T>
  void Poke(int entry, void* address, T value);

  std::unique_ptr<platform::DynamicLibrary> library_;
  std::string out_;
  ViSession rm_ = 0;
  ViSession session_ = 0;
  std::array<void*, 50> entries_{};
  std::array<uint16_t, 50> resolved_{};
  uint32_t eventFlags_ = 0;
};

// An event device whose instrument is reached through a VISA session that
// its driver owns (and that outlives it).
class VISAEventDev : public BaseEventDevice {
 public:
  VISAEventDev(const char* registryKey, VISADev& session, const std::string& resource, unsigned exponent,
               const std::string& capability, int channel);
  VISAEventDev(const char* registryKey, VISADev& session, const std::string& resource,
               const std::string& capability, int channel);

  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  bool IsError() override;
  bool IsLastError() override;
  std::string GetErrorStr() override;
  void ClearError() override;
  bool Open() override;
  bool Close() override;
  bool IsSameInstrument(const BaseEventDevice& other) const override;

 protected:
  VISADev& visa_;
  uint32_t lastPoll_ = 0;
};

struct InterfaceStruct {
  std::string name;
  std::string manufacturer;
  std::string interfaceVersion;
  std::string driverVersion;
};

bool IsVISAAvailable();
bool EnumVISA(VISAInstrumentTypes type, bool interfaces, int board,
              bool (*callback)(const DeviceInfoStruct&, void*), void* user);
void GetVISAInfo(InterfaceStruct& out);
int GetVISAInstrType(const char* resource);
// "%d.%d.%d" of v >> 20, (v >> 8) & 0xFFF, v & 0xFF.
std::string FormatVISAVersion(uint32_t v);
