// The NI-DAQmx C interface as this system uses it ("nicaiu.dll" on Windows,
// libnidaqmx.so on Linux): the types, the constants passed, and the entry
// points bound by name. Shared by the device library's wrapper and the
// simulator library, so that both speak the same calls.
//
// What the system relies on:
// - every status is a 32-bit int; 0 is success, negative an error, positive
//   a warning, and every non-zero status counts as a failure;
// - DAQmxGetSysDevNames gives the device names separated by ", ";
// - DAQmxGetPhysicalChanAITermCfgs gives a bit set: 1 RSE, 2 NRSE, 4 Diff,
//   8 PseudoDiff;
// - range queries fill (minimum, maximum) pairs, the unused rest zeroed;
// - DAQmxReadAnalogF64 with fill mode 1 interleaves the values by scan.
#pragma once

#include <cstdint>

extern "C" {

using int32 = int32_t;
using uInt32 = uint32_t;
using uInt64 = uint64_t;
using float64 = double;
using bool32 = uint32_t;
using TaskHandle = void*;

// Terminal configurations.
inline constexpr int32 DAQmx_Val_Cfg_Default = -1;
inline constexpr int32 DAQmx_Val_RSE = 10083;
inline constexpr int32 DAQmx_Val_NRSE = 10078;
inline constexpr int32 DAQmx_Val_Diff = 10106;
inline constexpr int32 DAQmx_Val_PseudoDiff = 12529;
// The bits of DAQmxGetPhysicalChanAITermCfgs.
inline constexpr int32 DAQmx_Val_Bit_TermCfg_RSE = 1;
inline constexpr int32 DAQmx_Val_Bit_TermCfg_NRSE = 2;
inline constexpr int32 DAQmx_Val_Bit_TermCfg_Diff = 4;
inline constexpr int32 DAQmx_Val_Bit_TermCfg_PseudoDIFF = 8;
// Units, edges, sample modes, fill modes.
inline constexpr int32 DAQmx_Val_Volts = 10348;
inline constexpr int32 DAQmx_Val_Rising = 10280;
inline constexpr int32 DAQmx_Val_Falling = 10171;
inline constexpr int32 DAQmx_Val_FiniteSamps = 10178;
inline constexpr int32 DAQmx_Val_ContSamps = 10123;
inline constexpr int32 DAQmx_Val_HWTimedSinglePoint = 12522;
inline constexpr bool32 DAQmx_Val_GroupByChannel = 0;
inline constexpr bool32 DAQmx_Val_GroupByScanNumber = 1;
// Product categories.
inline constexpr int32 DAQmx_Val_MSeriesDAQ = 14643;
inline constexpr int32 DAQmx_Val_XSeriesDAQ = 15858;
inline constexpr int32 DAQmx_Val_USBDAQ = 14646;

// Status codes the simulator gives (the vendor's numbers).
inline constexpr int32 DAQmxErrorInvalidDeviceID = -200220;
inline constexpr int32 DAQmxErrorDeviceNotPresent = -88705;
inline constexpr int32 DAQmxErrorInvalidTask = -200088;
inline constexpr int32 DAQmxErrorPhysicalChanDoesNotExist = -200170;
inline constexpr int32 DAQmxErrorReadBufferTooSmall = -200229;
inline constexpr int32 DAQmxErrorSamplesNotYetAvailable = -200284;
inline constexpr int32 DAQmxErrorInvalidAttributeValue = -200077;
inline constexpr int32 DAQmxErrorBufferTooSmallForString = -200228;
inline constexpr int32 DAQmxErrorSamplesNoLongerAvailable = -200279;
inline constexpr int32 DAQmxErrorTaskNotRunning = -200474;

// The entry points.
using DAQmxGetSysDevNamesFn = int32(char* data, uInt32 bufferSize);
using DAQmxDevTextFn = int32(const char* device, char* data, uInt32 bufferSize);
using DAQmxGetErrorStringFn = int32(int32 errorCode, char* errorString, uInt32 bufferSize);
using DAQmxSysU32Fn = int32(uInt32* data);
using DAQmxDevI32Fn = int32(const char* device, int32* data);
using DAQmxDevBool32Fn = int32(const char* device, bool32* data);
using DAQmxDevF64Fn = int32(const char* device, float64* data);
using DAQmxDevF64ArrayFn = int32(const char* device, float64* data, uInt32 arraySizeInElements);
using DAQmxDevI32ArrayFn = int32(const char* device, int32* data, uInt32 arraySizeInElements);
using DAQmxDeviceFn = int32(const char* device);
using DAQmxCreateTaskFn = int32(const char* taskName, TaskHandle* task);
using DAQmxTaskFn = int32(TaskHandle task);
using DAQmxTaskBool32OutFn = int32(TaskHandle task, bool32* data);
using DAQmxTaskU32OutFn = int32(TaskHandle task, uInt32* data);
using DAQmxTaskI32OutFn = int32(TaskHandle task, int32* data);
using DAQmxTaskI32Fn = int32(TaskHandle task, int32 data);
using DAQmxTaskBool32Fn = int32(TaskHandle task, bool32 data);
using DAQmxTaskU64OutFn = int32(TaskHandle task, uInt64* data);
using DAQmxCreateAIVoltageChanFn = int32(TaskHandle task, const char* physicalChannel, const char* nameToAssign,
                                         int32 terminalConfig, float64 minVal, float64 maxVal, int32 units,
                                         const char* customScaleName);
using DAQmxChanI32Fn = int32(TaskHandle task, const char* channel, int32 data);
using DAQmxChanI32OutFn = int32(TaskHandle task, const char* channel, int32* data);
using DAQmxReadAnalogF64Fn = int32(TaskHandle task, int32 numSampsPerChan, float64 timeout, bool32 fillMode,
                                   float64* readArray, uInt32 arraySizeInSamps, int32* sampsPerChanRead,
                                   bool32* reserved);
using DAQmxCfgSampClkTimingFn = int32(TaskHandle task, const char* source, float64 rate, int32 activeEdge,
                                      int32 sampleMode, uInt64 sampsPerChan);
using DAQmxCfgImplicitTimingFn = int32(TaskHandle task, int32 sampleMode, uInt64 sampsPerChan);
using DAQmxPhysChanI32Fn = int32(const char* physicalChannel, int32* data);

}  // extern "C"
