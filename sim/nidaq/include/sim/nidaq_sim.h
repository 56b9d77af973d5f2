// The simulated traditional NI-DAQ library: the NI-DAQ entry points the
// device library binds (devices/vendor/nidaq_api.h), behaving like a set of
// boards addressed by device number, plus the functions below with which a
// test sets the boards up, makes calls fail, and reads what was called.
//
// Time is the device library's injectable clock: a buffered acquisition
// converts scans at its scan clock's rate of that clock from its start, and
// the readings appear in the caller's buffer when DAQ_Check or
// DAQ_DB_HalfReady looks.
#pragma once

#include <cstdint>

extern "C" {

// Back to one board: device 1, an AT-MIO-16E-10 (type code 36); readings of
// channel c are 100 x (c + 1) counts; 1 count is 5/2048 V at gain 1;
// version 6.9.1. Forgets every acquisition, failure and recorded call.
void SimDaqReset();
// Removes every board.
void SimDaqClearBoards();
// Sets the board at device number n (1..16) with its type code (0 removes
// it).
void SimDaqSetBoard(int device, uint32_t typeCode);
// The readings of one channel in counts: offset + slope x sample number.
void SimDaqSetSignal(int device, int channel, double offset, double slope);
// Volts per count at gain 1 of AI_VScale.
void SimDaqSetScale(int device, double voltsPerCount);
// The board goes away: every later call about it fails with
// NIDAQ_unknownDeviceErr, and a running acquisition stops.
void SimDaqRemoveBoard(int device);
void SimDaqSetVersion(uint32_t version);
// The next `times` calls of the entry point return status (times -1: every
// call from now on; status 0 clears it). Get_DAQ_Device_Info still writes
// the type code, so that a failing query shows the caller ignoring it.
void SimDaqFail(const char* function, int status, int times);
// The recorded calls, one a line: "AI_Configure(1,-1,0,5,0,0)" and so on;
// the text is cut to size - 1 characters. Returns the full length.
int SimDaqCallLog(char* buffer, int size);

}  // extern "C"
