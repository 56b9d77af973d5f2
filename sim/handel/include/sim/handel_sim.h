// The simulated XIA Handel library: the Handel entry points the device
// library binds (devices/vendor/handel_api.h), behaving like one Saturn or
// DXP-2X module with one detector channel, plus the functions below with
// which a test sets it up, makes calls fail and reads what was called.
//
// A run accumulates the spectrum of a sample (an iron-copper alloy unless
// a test names another) as the suite's physics gives it under a 40 kV Rh
// tube, Poisson counts at the set input count rate growing with the live
// time, with real and live time on the device library's clock, and ends by
// itself at its preset real or live time. Its run data also count the
// triggers (input rate times live time) and the events binned (output rate
// times real time), and give a baseline histogram of 1024 bins; the system's
// lists name the detectors, firmware sets and modules described so far.
#pragma once

#include <cstdint>

extern "C" {

// Forgets the system, the runs, failures and recorded calls; input count
// rate 10000 cps, dead time 10 %, version 1.2.3.
void SimHandelReset();
void SimHandelSetCountRate(double cps, double deadFraction);
// The sample in front of the detector, as specsim::ParseSample reads it
// ("leaded-brass", "Fe:70,Cr:18,Ni:12"); 0, or -1 for a text that does not
// read (the sample stays).  SimHandelReset returns to iron-copper.
int SimHandelSetSample(const char* sample);
void SimHandelSetVersion(int release, int minor, int major);
// The next `times` calls of the entry point return status (times -1: every
// call from now on; status 0 clears it).
void SimHandelFail(const char* function, int status, int times);
// How often xiaInitHandel and xiaExit were called, and whether the library
// is initialised now.
int SimHandelInitCount();
int SimHandelExitCount();
int SimHandelIsInitialized();
// The level and file of the last xiaSetLogLevel / xiaSetLogOutput (-1 and ""
// when never called).
int SimHandelLogLevel();
const char* SimHandelLogFile();
// One acquisition value as last set, or -1 when never set.
double SimHandelAcqValue(const char* name);
// The recorded configuration and run calls, one a line, such as
// "xiaAddDetectorItem(detector0,type,reset)". The text is cut to size - 1
// characters; returns the full length.
int SimHandelCallLog(char* buffer, int size);

}  // extern "C"
