// The user-interface side of a run: the per-document run status, what the
// run asks of the acquisition panel and its EDS document (AcqRunView, which
// the window side implements), and the hand-over of every finished
// template's spectrum to the module that owns the position's kind.
//
// Run templates are numbered 0, 1, ... over all positions in order; event
// b >= 1 belongs to run template (b - 1) / 3, at step (b - 1) mod 3.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "harvest/acqsettings.h"
#include "harvest/runrecords.h"
#include "velrixeds/modulestatus.h"

class EventStruct;
class wxDocument;
class AcqControlStruct;

// Texts of the module's string table that the run shows.
enum RunStringIds {
  kIdsSourceVoltage = 4330,      // "Source Voltage (kV)"
  kIdsSourceCurrent = 4331,      // "Source Current (mA)"
  kIdsSampleTemperature = 4332,  // "Sample Temperature (°C)"
  kIdsAtmospherePressure = 4333, // "Atmosphere Pressure (Pa)"
  kIdsSamplePosition = 4334,     // "Sample Position"
  kIdsInitializing = 4336,
  kIdsConfiguring = 4337,
  kIdsGettingStatus = 4338,
  kIdsAcquiring = 4339,
  kIdsAborting = 4340,
  kIdsCompleting = 4341,
  kIdsAcquisitionComplete = 4342,
  kIdsShuttingDownSource = 4367,
  kIdsUnableToConfigure = 4393,
  kIdsSettingParameters = 4401,
};

// The run's state attached to the EDS document that receives the spectra.
class AcqStatusStruct : public velrixeds::ModuleStatusStruct {
public:
  int elapsed = 0;  // s since the start
  std::time_t startTime = std::time(nullptr);
  int timeType = 0;            // of the template being acquired: 0 run time, 1 live time
  double requestedTime = 0.0;  // s, of the template being acquired
  std::string statusText;
  std::vector<SamplePosStruct> positions;

  // Position and template index of a run template; false beyond the last.
  bool FindTemplate(int runTemplate, int& position, int& templ) const;
  // Time type and requested time from the MCA settings; elapsed back to 0.
  void SetRequestedTime(const InstrumentCal& mca);
};

// What a run needs of the acquisition panel and its document. Implemented
// by the panel of the EDS document window; every call comes on the
// user-interface thread.
class AcqRunView {
public:
  virtual ~AcqRunView() = default;
  // The document's run status; null when it has none.
  virtual AcqStatusStruct* GetAcqStatus() = 0;
  // The document's spectrum, into which the MCA data go.
  virtual velrixeds::Spectrum& GetSpectrum() = 0;
  virtual wxDocument* GetDocument() = 0;
  // The status row's text from the module's string table.
  virtual void SetStatusText(int stringId) = 0;
  // The status row while the instruments are being set (see
  // FormatSettingParameters).
  virtual void ShowSettingParameters(const EventStruct& event) = 0;
  // A status row's value (rows by their label's string id); repainted only
  // when it differs.
  virtual void SetRowInt(int labelId, int value) = 0;
  virtual void SetRowDouble(int labelId, double value) = 0;
  // The template now acquired has been copied into the document spectrum:
  // refresh the graph and the requested-time row.
  virtual void TemplateShown() = 0;
  // The state of a run template changed (its row in the positions list).
  virtual void TemplateStateChanged(int runTemplate, int state) = 0;
  // New MCA data for the EDS view.
  virtual void SetData(unsigned channels, const uint32_t* counts, double countTimeS, double liveTimeS,
                       double energyKeV, double gainEV, double offsetEV) = 0;
  // Brings the panel's frame window back to the top.
  virtual void RaiseFrame() = 0;
};

// The values the event's devices are set to, as the status row shows them:
// "Setting Parameters:" and, separated by ", ", "Voltage=%0.6lg kV",
// "Current=%0.6lg mA" and "Changer=%d" for the properties the event holds.
std::string FormatSettingParameters(const EventStruct& event);
// "%d:%02d:%02d" of hours, minutes and seconds.
std::string FormatElapsed(int seconds);

// Gives a finished run template's spectrum (the view's document spectrum)
// to the module that owns its position's kind.
void HandOverResult(AcqStatusStruct& status, int runTemplate, AcqRunView& view, const AcqControlStruct& control);

// The module's text of a string id ("" when it has none).
std::string LoadHarvestString(int id);
