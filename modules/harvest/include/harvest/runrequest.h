// The template runs that other programs ask for (the main program's
// command line, the automation service): the request's arguments, where
// its result may be written, and the decision whether and how the run
// starts. The start itself (the acquisition window) is given by the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harvest/runrecords.h"

namespace velrix {
class ModuleList;
}

// Texts of the run commands.
enum RunRequestStringIds {
  kIdsAcquireSpectrumTitle = 4308,   // "Acquire Spectrum"
  kIdsMcaNotAssigned = 4344,         // "The device for Detector Electronics and MCA must be assigned ..."
  kIdsSampleAcqSettings = 4345,      // "Sample Acquisition Settings"
  kIdsStandardAcqSettings = 4349,    // "Standard Acquisition Settings"
  kIdsTemplateNotFound = 4376,       // "Requested template not found"
  kIdsInterfaceRunning = 4384,       // "Interrface is running"
  kIdsInterfaceError = 4385,         // "Interface Error"
  kIdsUnableToBegin = 4391,          // "Unable to begin acquisition"
  kIdsUnableToLaunch = 4392,         // "Unable to launch acquisition thread"
  kIdsUnableToCreateView = 4394,     // "Unable to create acquisition view"
  kIdsTemplateTypeNotFound = 4395,   // "Requested template type not found"
};

// One template run as the main program's run hook passes it: 17 texts,
// numbers in the C locale and flags "1" or "0".
struct RunTemplateRequest {
  std::string kind;
  std::string item;
  double timeFactor = 1.0;
  bool absoluteTime = false;
  std::string sampleName;  // empty: none given
  bool deleteResultFirst = false;
  bool energyCalRun = false;
  double energy1 = 0.0;  // keV
  double energy2 = 0.0;  // keV
  bool sourceOffAtEnd = false;
  bool keepGasOn = false;
  bool updateDrift = false;
  bool standards = false;
  bool exitWhenComplete = false;
  bool closeWhenComplete = false;

  // False, with the reason, when there are not 17 texts or a number or a
  // flag does not read; a time factor must be a finite number above 0.
  static bool Parse(const std::vector<std::string>& arguments, RunTemplateRequest& request, std::string* error);
  // The run position the request describes (sample position 1).
  SamplePosStruct MakePosition() const;
};

// A file a client names (a run's result, the result's INI file): a
// relative name lies in the user's documents folder, an absolute one must
// lie inside the user's home or documents folder; the extension becomes
// extension (".eds", ".ini"), or stays as named when extension is null.
// Empty (with the reason) when the file may not be written or deleted.
// The real path (symbolic links resolved) is what must lie inside. A name
// longer than kMaxClientTextLength or with a control character (a line
// break) is refused.
std::filesystem::path ResolveClientPath(const std::string& name, const char* extension, std::string* error = nullptr);

// The longest name a client may give (a kind, template, sample or file
// name): what a file name and the run's records hold.
inline constexpr size_t kMaxClientTextLength = 255;
// Empty when a client's text may be used as a name, else the reason
// (`what` names the text in it).
std::string CheckClientText(const std::string& text, const std::string& what);

// Starts the run of the positions; answers whether it started, else sets
// the error text.
using StartRunFn = std::function<bool(SpectrometerStruct& spectrometer, std::vector<SamplePosStruct>& positions,
                                      bool standards, bool sourceOff, bool keepGas, std::string& error,
                                      bool automated, const std::string& startText)>;

// The run hook's decision: refused while a run goes on (4384, 4385),
// without an MCA (4344), for a kind no module lists (4395) or an item its
// module does not list (4376, also given to that module's error-result
// hook); otherwise the position is built and start runs it. The result's
// old INI file is deleted only once the run has started, so that a
// refused request costs the previous result nothing. Title: 4345 unless
// refused as busy.
bool RunTemplate(const RunTemplateRequest& request, const velrix::ModuleList& modules,
                 SpectrometerStruct& spectrometer, bool busy, const StartRunFn& start, std::string& error,
                 std::string& title);
