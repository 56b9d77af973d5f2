// Single instrument actions outside template runs: the X-ray source on or
// off, the enclosure's gas on or off, and reading back the state of the
// source or the enclosure. Each is a run of one step with one device on
// the module's run controller, which the Instrument Interface dialog
// starts, polls and ends; the Port Holder keeps the source instrument open
// in a private run of its own. These classes need no windows.
#pragma once

#include <string>
#include <vector>

#include "devices/engine.h"
#include "harvest/runcontrol.h"

enum InterfaceMode { kSourceOn = 0, kSourceOff = 1, kSetGas = 2, kReadSource = 4, kReadEnclosure = 5 };

// Texts of the instrument actions.
enum InterfaceStringIds {
  kIdsPoweringUp = 4358,             // "Powering up x-ray source..."
  kIdsTurningOffSource = 4359,       // "Turning off x-ray source..."
  kIdsCurrentEnergy = 4360,          // "Current Energy=%0.6lg keV and Current=%0.6lg mA"
  kIdsPoweringOn = 4361,             // "Powering On X-ray Source"
  kIdsPoweringOff = 4362,            // "Powering Off X-ray Source"
  kIdsSettingGas = 4368,             // "Setting Gas"
  kIdsTurningOnGas = 4370,           // "Turning on gas..."
  kIdsTurningOffGas = 4371,          // "Turning off gas..."
  kIdsNoSource = 4381,               // "No source instrument assigned"
  kIdsNoEnclosure = 4382,            // "No enclosure instrument assigned"
  kIdsConfiguration = 4383,          // "Configuration"
  kIdsGettingSource = 4396,          // "Getting source information..."
  kIdsGettingSourceTitle = 4397,     // "Getting Source Information"
  kIdsGettingEnclosure = 4398,       // "Getting enclosure information..."
  kIdsGettingEnclosureTitle = 4399,  // "Getting Enclosure Information"
};

// The highest set-points the program sends to a source; the instruments
// refuse what they cannot do within these.
inline constexpr double kMaxSourceVoltage = 1000000.0;  // kV
inline constexpr double kMaxSourceCurrent = 1000.0;     // mA

// The X-ray Source On dialog's values, kept in the user's "Acquisition"
// key ("Source Current", "Source Energy").
struct SourceOnSettings {
  double current = 20.0;  // mA
  double energy = 20.0;   // keV, the tube voltage
  // A missing key or value keeps the field.
  void ReadRegistry();
  bool WriteRegistry() const;
};

struct InterfaceRequest {
  int mode = kSourceOff;
  double current = 20.0;  // mA
  double voltage = 20.0;  // kV
  bool gasOn = true;
};

// Set-points a source may be sent: finite, 0 to the maxima; false with the
// reason otherwise.
bool CheckSourceSetPoints(double voltage, double current, std::string* error);

// Builds the one step of the action on the controller's run. False, with
// the error text and the error device "Configuration", when the action's
// instrument is not assigned or the set-points are refused.
bool ConfigureInterfaceRun(RunAcqStruct& run, const std::vector<DeviceDriverInfoStruct>& drivers,
                           const SpectrometerStruct& spectrometer, const InterfaceRequest& request);

// One action from its start to its end, on the module's controller.
class InterfaceRun {
public:
  explicit InterfaceRun(RunAcqStruct& run) : run_(run) {}
  // Reads the spectrometer and the drivers, builds the step and starts the
  // thread. False with the controller's error text and device.
  bool Start(const InterfaceRequest& request);
  // One poll: releases the finished step (taking the read-back values into
  // the controller's states) and updates the status text. False once the
  // run's thread has ended: then call Finish.
  bool Poll();
  // Ends the thread (only after Poll answered false) and answers how the
  // run went; the error text stays with the controller.
  AcqStatusType Finish();
  void Abort();

  const InterfaceRequest& Request() const { return request_; }
  // The status line: the mode's text, then the source's newest values.
  const std::string& Status() const { return status_; }
  // The title line of the mode.
  static int TitleId(int mode);
  static int StatusId(const InterfaceRequest& request);

private:
  RunAcqStruct& run_;
  InterfaceRequest request_;
  std::string status_;
};

// The Port Holder's private run: it opens the X-ray source instrument and
// holds it open until Release, which returns only once the thread has
// ended and the instrument is closed.
class PortHolderRun {
public:
  PortHolderRun() = default;
  PortHolderRun(const PortHolderRun&) = delete;
  PortHolderRun& operator=(const PortHolderRun&) = delete;
  ~PortHolderRun() { Release(); }
  // False (nothing held) when no source is assigned or the thread cannot
  // start.
  bool Start();
  void Release();
  bool IsHolding() const { return acquisition_.IsRunning(); }
  DataAcqStruct& Acquisition() { return acquisition_; }

private:
  DataAcqStruct acquisition_;
};
