// The run controller: turns the positions of a run into one acquisition
// template per template of every position, and those into the event plan
// of the device library's acquisition engine. During a run the acquisition
// thread asks the controller to load each template's device settings before
// its events; the user-interface side of every event is ServiceEvent.
//
// The plan of n run templates:
//   event 0          status: the instruments' values are read back
//   event 3p+1       configure template p: source, enclosure, changer set
//   event 3p+2       status again (a copy of event 0)
//   event 3p+3       acquire: the MCA alone
//   event 3n+1       (optional) shut-down: source off and/or gas off
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/engine.h"
#include "harvest/acqsettings.h"
#include "harvest/calblock.h"
#include "harvest/runrecords.h"

namespace velrix {
class ModuleList;
}
class AcqRunView;
class AcqStatusStruct;
class AcqControlStruct;

// The property names the run writes and reads.
inline constexpr const char* kPropTemperature = "Temperature (\xC2\xB0" "C)";
inline constexpr const char* kPropPressure = "Pressure (Pa)";
inline constexpr const char* kPropSamplePosition = "Sample Position";
inline constexpr const char* kPropVoltage = "Voltage (kV)";
inline constexpr const char* kPropCurrent = "Current (mA)";
inline constexpr const char* kPropGeneratorOn = "Generator On";
inline constexpr const char* kPropShutterOpen = "Shutter Open";
inline constexpr const char* kPropGasOn = "Gas On";
inline constexpr const char* kPropTime = "Time (seconds)";
inline constexpr const char* kPropBins = "Number of Bins";
inline constexpr const char* kPropEnergy = "Energy (keV)";
inline constexpr const char* kPropLiveTimeType = "Livetime Time Type";
inline constexpr const char* kPropRunTimeType = "Runtime Time Type";

// Where the roles and their properties stand in one event: positions in the
// event's device list, and positions in the owning device's property list.
// -1: not in this event.
struct EventIndexStruct {
  int source = -1;
  int enclosure = -1;
  int changer = -1;
  int temperature = -1;
  int pressure = -1;
  int samplePosition = -1;
  int voltage = -1;
  int current = -1;
  int generatorOn = -1;
  int shutterOpen = -1;
  int gasOn = -1;
  bool operator==(const EventIndexStruct&) const = default;
};

// The last values read from the X-ray source.
struct SourceStateStruct {
  double voltage = 0.0;  // kV
  double current = 0.0;  // mA
  bool generatorOn = false;
  bool shutterOpen = false;
};

// The last values read from the enclosure.
struct EnclosureStateStruct {
  double temperature = 25.0;  // degrees C
  double pressure = 101000.0;  // Pa
  bool gasOn = false;
};

// The acquisition of one run: the engine's run with the module's plan, the
// per-event template loading and the servicing of each finished event.
class RunAcqStruct : public DataAcqStruct {
public:
  explicit RunAcqStruct(AcqControlStruct* owner = nullptr) : owner_(owner) {}

  int mcaIndex = -1;
  int sourceIndex = -1;
  int enclosureIndex = -1;
  int changerIndex = -1;
  // InitEvent loads the templates' device blocks only when set; a run that
  // drives the instruments directly clears it.
  bool templateRun = true;
  bool sourceOffAtEnd = false;
  CalBlockArray calBlock;  // the MCA channel's energy calibration
  std::vector<EventIndexStruct> eventIndices;  // one per event
  SourceStateStruct sourceState;
  EnclosureStateStruct enclosureState;
  // The MCA data last handed to the view.
  double mcaLiveTime = 0.0;   // s
  double mcaCountTime = 0.0;  // s
  double mcaEnergy = 0.0;     // keV
  double mcaGain = 1.0;       // eV per channel
  double mcaOffset = 0.0;     // eV
  std::vector<uint32_t> counts;

  // Builds the plan for the run templates, which must stay unchanged until
  // the run has ended. False (reason in planError) when there are no
  // templates or the MCA instrument is not in the driver list.
  bool BuildRunEvents(const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& spectrometer,
                      const std::vector<AcqSettings>& runTemplates, bool sourceOffAtEnd, bool keepGasOn);

  // Each appends one entry for its role's device to the event (1000 points
  // per second, one point) with the chosen properties, records where they
  // stand, and answers true; false, and nothing added, when the run has no
  // device in that role.
  bool AddSourceDevice(EventIndexStruct& index, EventStruct& event, const SourceStateStruct& state,
                       bool withGenerator, bool withShutter, bool withVoltageAndCurrent);
  bool AddEnclosureDevice(EventIndexStruct& index, EventStruct& event, const EnclosureStateStruct& state,
                          bool withGas, bool withTemperatureAndPressure);
  bool AddChangerDevice(EventIndexStruct& index, EventStruct& event, const AcqSettings& settings);

  // On the acquisition thread before each event: loads the settings blocks
  // of the event's template into the devices. A damaged block ends the run
  // with an error naming the template (proceed cleared) rather than
  // acquiring with half-set instruments.
  bool InitEvent(unsigned event, bool& proceed) override;

  // --- On the user-interface thread (see runstatus.h) ---------------------
  // One step of the run for the view: false when the document has no run
  // status; else true when it released the thread this time, otherwise
  // whether the thread still runs.
  bool ServiceEvent(AcqRunView& view);
  void UpdateStatusValues(AcqRunView& view, const EventIndexStruct& index, const EventStruct& event, bool readBack);
  // True when the source's newest point (current, then voltage) was taken.
  bool ReadSourceState(const EventIndexStruct& index, const EventStruct& event, bool readBack);
  void ReadEnclosureState(const EventIndexStruct& index, const EventStruct& event, bool readBack);
  void UpdateSpectrum(AcqRunView& view, const EventStruct& event);

  // Why the last BuildRunEvents failed.
  std::string planError;
  const std::vector<AcqSettings>* RunTemplates() const { return runTemplates_; }

private:
  // Run template and step (0 configure, 1 status, 2 acquire) of event b >= 1.
  static int TemplateOf(int b) { return (b - 1) / 3; }
  static int StepOf(int b) { return (b - 1) % 3; }
  bool HasFinalStep() const;
  bool LoadBlock(const DeviceBlock& block, BaseEventDevice* device, size_t templ, const char* role);
  void MarkTemplate(AcqRunView& view, int runTemplate, int state);
  void ShowTemplate(AcqRunView& view, int runTemplate);

  AcqControlStruct* owner_;
  const std::vector<AcqSettings>* runTemplates_ = nullptr;
};

// The end of a run, told once. A run's result may start a fit (an energy
// calibration's or a drift's) whose end comes after the run's or before
// it; each end reports through the same completion path. The run's end is
// told when the run and every fit its results started are over, with the
// run's own failure, else the first failed fit's, else success (empty).
class RunOutcome {
public:
  // Forgets what an earlier run left.
  void Reset() { *this = RunOutcome(); }
  // Around the start of a fit by one of the run's results: `started` says
  // whether the fit goes on, to end later. A fit that fails at its start
  // completes within it.
  void BeginFit() { starting_ = true; }
  void EndBeginFit(bool started) {
    starting_ = false;
    if (started) ++fits_;
  }
  // Around the run's own completion.
  void SetRunEnding(bool ending) { runEnding_ = ending; }
  // A completion with its text (empty for success): true when it is told
  // now, with `text` the outcome to tell; false while it waits for the
  // run's other ends. A completion outside a run is told as it stands.
  bool Completed(std::string& text);

private:
  bool starting_ = false;
  bool runEnding_ = false;
  bool runEnded_ = false;
  int fits_ = 0;
  std::string run_;
  std::string fit_;
};

// The module's one acquisition controller. Only the user-interface thread
// changes it, and not while a run goes on.
class AcqControlStruct {
public:
  AcqControlStruct() : acquisition(this) {}
  AcqControlStruct(const AcqControlStruct&) = delete;
  AcqControlStruct& operator=(const AcqControlStruct&) = delete;

  bool standards = false;  // the run acquires standards
  RunAcqStruct acquisition;
  bool automated = false;  // started by automation or the command line
  // Why a result of this run could not be kept (its spectrum not saved):
  // told as the run's outcome when it ends, once.
  std::string resultError;
  // The run's end and its results' fits, told as one.
  RunOutcome outcome;
  // One per template of every position, positions in order.
  std::vector<AcqSettings> runTemplates;

  // The loaded modules, asked for each position's templates and given each
  // result. The application sets it when its modules are loaded.
  void SetModules(const velrix::ModuleList* modules) { modules_ = modules; }
  const velrix::ModuleList* Modules() const { return modules_; }

  // Appends each position's template names to it and builds the plan.
  // False when there are no positions or no modules, a position's module
  // is missing or refuses, no template results or the plan cannot be built
  // (reason in error when given). Positions given entries keep them.
  bool PrepareRun(const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& spectrometer,
                  std::vector<SamplePosStruct>& positions, bool standards, bool sourceOffAtEnd, bool keepGasOn,
                  bool automated, std::string* error = nullptr);

  // One timer step of the run for the view; false when the run is over.
  bool OnTimer(AcqRunView& view) { return acquisition.ServiceEvent(view); }

private:
  const velrix::ModuleList* modules_ = nullptr;
};

// The module's controller, built at load and destroyed at unload.
AcqControlStruct& GetAcqControl();
// Whether the controller's acquisition thread runs.
bool IsAcqRunning();
