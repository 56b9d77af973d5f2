/*
 * Carries out single instrument actions outside a template run, each as a plan of one step with
 * one device on an acquisition thread. Start builds the plan through ConfigureInterfaceRun and
 * launches the thread. Poll must then be called repeatedly, because it fetches the values and lets
 * a waiting step end; Finish collects the result once the thread has stopped. PortHolderRun works
 * on an acquisition of its own and keeps the source's device open until Release.
 */
#include "harvest/interfacerun.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "harvest/acqkeys.h"
#include "harvest/devblocks.h"
#include "kolmmfc/reghelpers.h"
#include "harvest/module.h"
#include "harvest/runrequest.h"
#include "harvest/runstatus.h"
#include "platform/folders.h"
#include "platform/numbers.h"

namespace {

bool SourceMode(int mode) { return mode == kSourceOn || mode == kSourceOff || mode == kReadSource; }

// Records the error and returns false, so a caller can fail in one return statement. The device
// text is the general configuration label, since no instrument has reported anything at this
// point.
bool Fail(RunAcqStruct& run, std::string text) {
  run.errorText = std::move(text);
  run.errorDevice = LoadHarvestString(kIdsConfiguration);
  return false;
}

}  // namespace

void SourceOnSettings::ReadRegistry() {
  platform::RegKey key = OpenAcqKey();
  if (!key.IsOpen()) return;
  // The present member is handed in as the default, so an entry that is not stored leaves the
  // value as it was.
  current = GetKeyDouble(key, "Source Current", current);
  energy = GetKeyDouble(key, "Source Energy", energy);
}

bool SourceOnSettings::WriteRegistry() const {
  platform::RegKey key = GetAcqKey();
  if (!key.IsWritable()) return false;
  WriteKeyDouble(key, "Source Current", current);
  WriteKeyDouble(key, "Source Energy", energy);
  return true;
}

// Zero and both maxima belong to the range, while NaN and infinity are refused. The error text is
// written only on failure, so a caller's earlier text survives a good check.
bool CheckSourceSetPoints(double voltage, double current, std::string* error) {
  const bool ok = std::isfinite(voltage) && std::isfinite(current) && voltage >= 0.0 && current >= 0.0 &&
                  voltage <= kMaxSourceVoltage && current <= kMaxSourceCurrent;
  if (!ok && error)
    *error = "The source settings are out of range: the energy must lie between 0 and " +
             platform::FormatG(kMaxSourceVoltage) + " keV and the current between 0 and " +
             platform::FormatG(kMaxSourceCurrent) + " mA.";
  return ok;
}

// Builds the one-step plan for the request. On false the reason stands in the run's errorText, and
// the run has already been reset, so an earlier plan is gone.
bool ConfigureInterfaceRun(RunAcqStruct& run, const std::vector<DeviceDriverInfoStruct>& drivers,
                           const SpectrometerStruct& spectrometer, const InterfaceRequest& request) {
  // With this flag off, RunAcqStruct::InitEvent returns at once and looks for no template settings
  // blocks.
  run.templateRun = false;
  run.InitAcq();
  run.eventIndices.clear();
  // A role index of -1 makes the matching Add method do nothing, so only the role set below can
  // enter the step.
  run.mcaIndex = run.sourceIndex = run.enclosureIndex = run.changerIndex = -1;
  const int source = spectrometer.sourceName.empty() ? -1 : FindDevice(spectrometer.sourceName, drivers);
  const int enclosure = spectrometer.enclosureName.empty() ? -1 : FindDevice(spectrometer.enclosureName, drivers);

  EventStruct step;
  EventIndexStruct index;
  if (SourceMode(request.mode)) {
    if (source < 0) return Fail(run, LoadHarvestString(kIdsNoSource));
    run.devices.emplace_back(drivers[static_cast<size_t>(source)], kSourceCapability, spectrometer.sourceChannel, 0);
    run.sourceIndex = 0;
  } else if (request.mode == kSetGas || request.mode == kReadEnclosure) {
    if (enclosure < 0) return Fail(run, LoadHarvestString(kIdsNoEnclosure));
    run.devices.emplace_back(drivers[static_cast<size_t>(enclosure)], kEnclosureCapability,
                             spectrometer.enclosureChannel, 0);
    run.enclosureIndex = 0;
  } else {
    return Fail(run, "Unknown instrument action " + std::to_string(request.mode) + ".");
  }

  switch (request.mode) {
    case kSourceOn: {
      std::string why;
      if (!CheckSourceSetPoints(request.voltage, request.current, &why)) return Fail(run, why);
      SourceStateStruct state;
      state.voltage = request.voltage;
      state.current = request.current;
      state.generatorOn = true;
      // Voltage, current and the generator flag are sent. The shutter is left out of the entry, so
      // switching the source on gives it no command.
      run.AddSourceDevice(index, step, state, true, false, true);
      break;
    }
    case kSourceOff:
      // Only the generator flag of a default state is sent; voltage and current are not part of
      // the entry.
      run.AddSourceDevice(index, step, SourceStateStruct(), true, false, false);
      break;
    case kSetGas: {
      EnclosureStateStruct state;
      state.gasOn = request.gasOn;
      run.AddEnclosureDevice(index, step, state, true, false);
      break;
    }
    case kReadSource:
      // A read step lists the properties it wants with the run's present values and is marked for
      // read-back; Poll fetches the results into the run's state.
      step.readBack = true;
      run.AddSourceDevice(index, step, run.sourceState, true, true, true);
      break;
    case kReadEnclosure:
      step.readBack = true;
      run.AddEnclosureDevice(index, step, run.enclosureState, true, true);
      break;
  }
  // Within the step the action's device stands first.
  if (SourceMode(request.mode))
    index.source = 0;
  else
    index.enclosure = 0;
  run.eventIndices.push_back(index);
  run.AddEvent(step);
  return true;
}

int InterfaceRun::TitleId(int mode) {
  switch (mode) {
    case kSourceOn: return kIdsPoweringOn;
    case kSourceOff: return kIdsPoweringOff;
    case kSetGas: return kIdsSettingGas;
    case kReadSource: return kIdsGettingSourceTitle;
    // The default stands for reading the enclosure; ConfigureInterfaceRun refuses an unknown mode
    // before any run starts.
    default: return kIdsGettingEnclosureTitle;
  }
}

int InterfaceRun::StatusId(const InterfaceRequest& request) {
  switch (request.mode) {
    case kSourceOn: return kIdsPoweringUp;
    case kSourceOff: return kIdsTurningOffSource;
    case kSetGas: return request.gasOn ? kIdsTurningOnGas : kIdsTurningOffGas;
    case kReadSource: return kIdsGettingSource;
    default: return kIdsGettingEnclosure;
  }
}

bool InterfaceRun::Start(const InterfaceRequest& request) {
  request_ = request;
  status_ = LoadHarvestString(kIdsInitializing);
  // IsRunning still holds for a run whose thread has stopped but which Finish has not collected,
  // so Finish has to come before the next Start.
  if (run_.IsRunning()) {
    run_.errorText = LoadHarvestString(kIdsInterfaceRunning);
    run_.errorDevice = LoadHarvestString(kIdsConfiguration);
    return false;
  }
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  run_.errorText.clear();
  run_.errorDevice.clear();
  if (!ConfigureInterfaceRun(run_, drivers, spectrometer, request)) return false;
  std::string log;
  if (!run_.BeginAcqThread(GetCommLogPath(log, spectrometer.logComm), true, kInstrumentList,
                           "Running instruments from InterfaceDlg"))
    return false;
  status_ = LoadHarvestString(StatusId(request));
  return true;
}

// Returns true as long as the thread is at work. The first false after a successful Start means
// that Finish can be called.
bool InterfaceRun::Poll() {
  if (!run_.IsRunning()) return false;
  // The thread goes on while this method works, so its state is taken once here and the rest of
  // the call decides on these values.
  const bool waiting = run_.IsWaiting();
  const bool running = run_.IsAcqRunning();
  const int event = run_.GetCurrentEvent();
  // The step is over once the thread has moved past it; the run still
  // goes on until the thread has closed its instruments.
  if (event < 0 || static_cast<size_t>(event) >= run_.steps.size() || run_.eventIndices.empty()) return running;
  EventStruct& step = run_.steps[static_cast<size_t>(event)];
  const EventIndexStruct& index = run_.eventIndices[0];
  // While the source is being switched the status text follows its voltage and current. When no
  // values can be had, the earlier text stays.
  if ((request_.mode == kSourceOn || request_.mode == kSourceOff) && run_.ReadSourceState(index, step, false))
    status_ = platform::FormatPrintf(LoadHarvestString(kIdsCurrentEnergy).c_str(), run_.sourceState.voltage,
                                     run_.sourceState.current);
  // The values are fetched before SetEndEvent, because that call lets the thread leave the step
  // they belong to.
  if (waiting) {
    if (request_.mode == kReadSource) run_.ReadSourceState(index, step, true);
    if (request_.mode == kReadEnclosure) run_.ReadEnclosureState(index, step, true);
    run_.SetEndEvent();
    return true;
  }
  return running;
}

AcqStatusType InterfaceRun::Finish() {
  // AcqError stands both for no run at all and for a thread still at work; in either case nothing
  // is ended.
  if (!run_.IsRunning() || run_.IsAcqRunning()) return AcqError;
  return run_.EndThread();
}

void InterfaceRun::Abort() {
  if (!run_.IsAcqRunning()) return;
  status_ = LoadHarvestString(kIdsAborting);
  // This only asks the thread to stop. The caller goes on polling and then calls Finish as after a
  // normal run.
  run_.SetAbort();
}

// A holder that is already running counts as success, so repeated calls open no second thread.
// Without an assigned and listed source instrument there is nothing to hold and the result is
// false.
bool PortHolderRun::Start() {
  if (acquisition_.IsRunning()) return true;
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  const int source = spectrometer.sourceName.empty() ? -1 : FindDevice(spectrometer.sourceName, drivers);
  if (source < 0) return false;
  acquisition_.InitAcq();
  acquisition_.devices.emplace_back(drivers[static_cast<size_t>(source)], kSourceCapability,
                                    spectrometer.sourceChannel, 0);
  // The step names no device and so sets no property. It is there to give the thread a step to
  // stay in while the source's device is open.
  EventStruct hold;
  hold.readBack = true;
  acquisition_.AddEvent(hold);
  const std::string log = (platform::DocumentsFolder() / "xrfportholder.log").string();
  return acquisition_.BeginAcqThread(spectrometer.logComm ? log.c_str() : nullptr, true, kInstrumentList,
                                     "Running Port Holder");
}

// Blocks the caller until the thread is done. Both signals are given: one ends the step being
// held, the other stops the run as a whole.
void PortHolderRun::Release() {
  if (!acquisition_.IsRunning()) return;
  acquisition_.SetEndEvent();
  acquisition_.SetAbort();
  // The thread closes the instrument on its way out; wait for it on a
  // short sleep rather than a busy loop.
  while (acquisition_.IsAcqRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  acquisition_.EndThread();
}
