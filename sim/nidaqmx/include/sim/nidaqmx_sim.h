// The simulated NI-DAQmx library: the NI-DAQmx entry points the device
// library binds (devices/vendor/nidaqmx_api.h), behaving like a set of
// multifunction boards, plus the functions below with which a test sets the
// boards up, makes calls fail, and reads what was called.
//
// Time is the device library's injectable clock: a timed task acquires
// rate samples per second of that clock from its start.
#pragma once

#include <cstdint>

extern "C" {

// Back to one board: "Dev1", a "PCIe-6321" with 16 analogue inputs that
// accept RSE, NRSE and differential, 2 analogue outputs and 8 digital lines
// each way, 250 kS/s, ranges of +-10, +-5, +-1 and +-0.2 V; version 9.7.0.
// Forgets every task, failure and recorded call.
void SimMxReset();
// Removes every board.
void SimMxClearDevices();
// Adds a board; termConfigBits applies to each analogue input.
void SimMxAddDevice(const char* name, const char* productType, int analogInputs, int32_t termConfigBits,
                    int analogOutputs, int digitalLines);
// The device list exactly as DAQmxGetSysDevNames is to report it (null: the
// names of the boards, separated by ", ").
void SimMxSetDeviceList(const char* list);
void SimMxSetRates(const char* device, double maxMultiChan, double maxSingleChan, double minRate, int simultaneous);
// kind: "AIVoltage", "AICurrent", "AIBridge", "AIResistance", "AIFreq",
// "AOVoltage", "AOCurrent"; count values in (minimum, maximum) pairs.
void SimMxSetRanges(const char* device, const char* kind, const double* values, int count);
void SimMxSetTermConfigs(const char* physicalChannel, int32_t bits);
// The signal of one input in volts: offset + slope x sample number.
void SimMxSetSignal(const char* physicalChannel, double offset, double slope);
// The board goes away: every later call about it, or about a task of it,
// fails with the device-not-present status.
void SimMxRemoveDevice(const char* device);
void SimMxSetVersion(uint32_t major, uint32_t minor, uint32_t update);
// The next `times` calls of the entry point return status (times -1: every
// call from now on; status 0 clears it).
void SimMxFail(const char* function, int32_t status, int times);
// The number of tasks created and not cleared.
int SimMxTaskCount();
// The recorded calls of the run functions, one a line:
// "DAQmxCreateAIVoltageChan(Dev1/ai0,10078,-10,10)" and so on; the text is
// cut to size - 1 characters. Returns the full length.
int SimMxCallLog(char* buffer, int size);

}  // extern "C"
