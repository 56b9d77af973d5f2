// The traditional NI-DAQ C interface as this system uses it ("nidaq32.dll"
// on Windows, libnidaq.so here): the types, the constants passed, and the
// entry points bound by name. Shared by the device library's wrapper and the
// simulator library, so that both speak the same calls.
//
// What the system relies on:
// - every status is a 16-bit int: 0 success, negative an error, positive a
//   warning; both an error and a warning fail the call;
// - Get_DAQ_Device_Info with ND_DEVICE_TYPE_CODE gives the board's type
//   code; a device number without a board fails and leaves it unwritten;
// - Get_NI_DAQ_Version gives the version as nibbles: bits 8-11 major,
//   4-7 minor, 0-3 update;
// - SCAN_Start fills its buffer channel-interleaved (one scan = one reading
//   per channel of the scan list);
// - DAQ_Check reports "stopped" (status not 0) and the readings so far;
// - DAQ_DB_Transfer moves one half of the double buffer.
#pragma once

#include <cstdint>

extern "C" {

using i16 = int16_t;
using u16 = uint16_t;
using i32 = int32_t;
using u32 = uint32_t;
using f64 = double;

// Get_DAQ_Device_Info information types.
inline constexpr u32 ND_DEVICE_TYPE_CODE = 15300;

// Clocks of SCAN_Start, DAQ_Start and DAQ_Rate: the tick of each timebase.
enum TimebaseTypes : int16_t {
  TimebaseExternal = 0,
  Timebase20MHz = -3,  // 50 ns
  Timebase5MHz = -1,   // 200 ns
  Timebase1MHz = 1,    // 1 us
  Timebase100kHz = 2,  // 10 us
  Timebase10kHz = 3,   // 100 us
  Timebase1kHz = 4,    // 1 ms
  Timebase100Hz = 5,   // 10 ms
};
// Ticks per second of a timebase; 0 for the external or an unknown one.
inline double TimebaseFrequency(int timebase) {
  switch (timebase) {
    case Timebase20MHz: return 20e6;
    case Timebase5MHz: return 5e6;
    case Timebase1MHz: return 1e6;
    case Timebase100kHz: return 1e5;
    case Timebase10kHz: return 1e4;
    case Timebase1kHz: return 1e3;
    case Timebase100Hz: return 1e2;
    default: return 0;
  }
}

// AI_Configure input modes.
enum AIChannelModes : int16_t { AIDifferential = 0, AIReferencedSingleEnded = 1, AINonReferencedSingleEnded = 2 };
// AI_Change_Parameter parameter ids.
enum AIParameterTypes : uint32_t { AICoupling = 1, AIInputImpedance = 2 };
// AO_Configure update modes.
enum AOUpdateModes : int16_t { AOUpdateImmediate = 0, AOUpdateLater = 2 };
// DAQ_Config external conversion.
enum ExtClockTypes : int16_t { ExtClockInternal = 0, ExtClockExternal = 1 };

// Status codes the simulator gives (error -n and warning +n share a text).
inline constexpr i16 NIDAQ_badInputValErr = -10003;
inline constexpr i16 NIDAQ_unknownDeviceErr = -10401;
inline constexpr i16 NIDAQ_noDeviceErr = -10402;
inline constexpr i16 NIDAQ_deviceSupportErr = -10403;
inline constexpr i16 NIDAQ_noTransferInProgErr = -10608;
inline constexpr i16 NIDAQ_overWriteErr = -10846;

// The entry points.
using Set_DAQ_Device_InfoFn = i16(i16 device, u32 infoType, u32 infoValue);
using Align_DMA_BufferFn = i16(i16 device, i16 channel, i16* buffer, u32 count, u32 bufferSize, u32* alignIndex);
using Timeout_ConfigFn = i16(i16 device, i32 timeout);
using AI_CheckFn = i16(i16 device, i16* status, i16* reading);
using DeviceOnlyFn = i16(i16 device);  // AI_Clear, DAQ_Clear, AO_Update
using AI_SetupFn = i16(i16 device, i16 channel, i16 gain);
using AI_Change_ParameterFn = i16(i16 device, i16 channel, u32 parameter, u32 value);
using AI_ConfigureFn = i16(i16 device, i16 channel, i16 inputMode, i16 inputRange, i16 polarity, i16 driveAIS);
using AI_ReadFn = i16(i16 device, i16 channel, i16 gain, i16* reading);
using AI_VReadFn = i16(i16 device, i16 channel, i16 gain, f64* volts);
using AI_VScaleFn = i16(i16 device, i16 channel, i16 gain, f64 gainAdjust, f64 offset, i16 reading, f64* volts);
using SCAN_SetupFn = i16(i16 device, i16 count, i16* channels, i16* gains);
using SCAN_StartFn = i16(i16 device, i16* buffer, u32 count, i16 sampleTimebase, u16 sampleInterval,
                         i16 scanTimebase, u16 scanInterval);
using AI_Read_ScanFn = i16(i16 device, i16* readings);
using AI_VRead_ScanFn = i16(i16 device, f64* volts);
using AI_Mux_ConfigFn = i16(i16 device, i16 boards);
using DAQ_CheckFn = i16(i16 device, i16* status, u32* retrieved);
using DAQ_StartFn = i16(i16 device, i16 channel, i16 gain, i16* buffer, u32 count, i16 timebase, u16 interval);
using DAQ_MonitorFn = i16(i16 device, i16 channel, i16 sequential, u32 count, i16* buffer, u32* newestIndex,
                          i16* status);
using DAQ_ConfigFn = i16(i16 device, i16 startTrigger, i16 externalConversion);
using DAQ_StopTrigger_ConfigFn = i16(i16 device, i16 startStop, u32 pointsAfterStop);
using DAQ_DB_ConfigFn = i16(i16 device, i16 doubleBuffer);
using DAQ_DB_HalfReadyFn = i16(i16 device, i16* halfReady, i16* status);
using DAQ_DB_TransferFn = i16(i16 device, i16* halfBuffer, u32* points, i16* status);
using DAQ_RateFn = i16(f64 rate, i16 units, i16* timebase, u16* interval);
using AO_ConfigureFn = i16(i16 device, i16 channel, i16 polarity, i16 reference, f64 referenceVolts, i16 updateMode);
using AO_VScaleFn = i16(i16 device, i16 channel, f64 volts, i16* value);
using AO_VWriteFn = i16(i16 device, i16 channel, f64 volts);
using AO_WriteFn = i16(i16 device, i16 channel, i16 value);
using Lab_ISCAN_StartFn = i16(i16 device, i16 channels, i16 gain, i16* buffer, u32 count, i16 timebase,
                              u16 sampleInterval, u16 scanInterval);
using Lab_ISCAN_CheckFn = i16(i16 device, i16* status, u32* retrieved, i16* order);
using Init_DA_BrdsFn = i16(i16 device, i16* deviceNumberCode);
using Get_DAQ_Device_InfoFn = i16(i16 device, u32 infoType, u32* value);
using Get_NI_DAQ_VersionFn = i16(u32* version);

}  // extern "C"
