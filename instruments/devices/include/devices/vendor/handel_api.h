// The XIA Handel C interface as this system uses it ("handel.dll" on
// Windows, libhandel.so on Linux): the entry points bound by name and the
// names and values passed. Shared by the device library's wrapper and the
// simulator library.
//
// What the system relies on:
// - every status is an int; 0 is success, anything else fails;
// - a second xiaNew... of an existing alias fails with XIA_ALIAS_EXISTS;
// - run data "mca" fills one unsigned 32-bit count per bin, "livetime" and
//   "runtime" a double in seconds, "run_active" an unsigned 32-bit word
//   whose bit 0 is set while a run is active, "mca_length" an unsigned
//   32-bit count;
// - a run ends by itself when its preset real or live time has passed.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int XIA_SUCCESS = 0;
inline constexpr int XIA_OPEN_FILE = 1;
inline constexpr int XIA_NOSUPPORT_FIRM = 601;
inline constexpr int XIA_NO_ALIAS = 302;
inline constexpr int XIA_ALIAS_EXISTS = 303;
inline constexpr int XIA_BAD_NAME = 306;
inline constexpr int XIA_INVALID_DETCHAN = 316;
inline constexpr int XIA_NO_DETCHANS = 320;
inline constexpr int XIA_MISSING_POL = 353;
inline constexpr int XIA_MISSING_GAIN = 354;
inline constexpr int XIA_MISSING_INTERFACE = 355;
inline constexpr int XIA_MISSING_ADDRESS = 356;
inline constexpr int XIA_WRONG_NUM_CHANNELS = 357;
inline constexpr int XIA_BINS_OUT_OF_RANGE = 359;
inline constexpr int XIA_MISSING_TYPE = 360;
inline constexpr int XIA_UNKNOWN_VALUE = 604;
inline constexpr int XIA_PEAKINGTIME_OOR = 605;
inline constexpr int XIA_TIMEOUT = 610;

using xiaTextFn = int(char* text);
using xiaTwoTextFn = int(char* type, char* file);
using xiaVoidFn = int();
using xiaValueFn = int(int detChan, char* name, void* value);
using xiaStartRunFn = int(int detChan, unsigned short resume);
using xiaChanFn = int(int detChan);
using xiaItemFn = int(char* alias, char* name, void* value);
using xiaCountFn = int(unsigned int* count);
using xiaListFn = int(char* aliases[]);
using xiaLevelFn = int(int level);
using xiaGetVersionInfoFn = void(int* rel, int* minor, int* major, char* pretty);

}  // extern "C"
