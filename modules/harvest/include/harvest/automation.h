// The automation service other programs drive the spectrometer through:
// its sixteen operations with their 1/0 results and status texts, the kind
// words, and a status text per client. The bus adaptor (the module's
// window library) checks the caller and calls these on the user-interface
// thread; what needs the program's windows and instruments it reaches
// through AutomationBackend, so that the logic is tested without a bus.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"

namespace velrix {
class ModuleList;
}

// "eds", "cal", "mal" (any case) name the kinds; "" for any other word.
std::string KindOfWord(const std::string& word);

// The spectrum last handed to the acquisition window.
struct AutomationSpectrum {
  double countTime = 0.0;  // s
  double liveTime = 0.0;   // s
  double energy = 0.0;     // keV
  double gain = 0.0;       // eV per channel
  double offset = 0.0;     // eV
  std::vector<uint32_t> counts;
  int32_t channels = 0;  // all the read-out had
};

// What the service needs of the program.
class AutomationBackend {
public:
  virtual ~AutomationBackend() = default;
  // An open document window holds a run, or a module has work running.
  virtual bool IsBusy() = 0;
  virtual bool SourceOn(double energy, double current, std::string& error) = 0;
  virtual bool SourceOff(std::string& error) = 0;
  virtual bool SetGas(bool on, std::string& error) = 0;
  // The template run hook's decision with the run's start.
  virtual bool RunTemplate(const RunTemplateRequest& request, std::string& error) = 0;
  // Starts the read-back of the source (which 1) or the enclosure.
  virtual bool ReadInstrumentState(int which, std::string& error) = 0;
  // Polls the started read; true while it goes on.
  virtual bool PollRead() { return IsAcqRunning(); }
  // Whether an acquisition thread runs now.
  virtual bool IsAcqRunning() = 0;
  virtual SourceStateStruct SourceState() = 0;
  virtual EnclosureStateStruct EnclosureState() = 0;
  virtual AutomationSpectrum Spectrum() = 0;
  // Opens a document the client names; false when it is refused or fails.
  virtual bool Open(const std::string& path, std::string& error) = 0;
  // Stops every analysis and every module's work.
  virtual void AbortAll() = 0;
  // Closes the unmodified document windows; answers the titles of the
  // modified ones, which stay open.
  virtual std::vector<std::string> CloseWindows() = 0;
  virtual const velrix::ModuleList& Modules() = 0;
};

// A read of the instruments' state that answers once its run has ended.
struct PendingRead {
  std::string client;
  int which = 1;  // 1 source, else enclosure
};

class AutomationService {
public:
  explicit AutomationService(AutomationBackend& backend) : backend_(backend) {}

  // Each client's status text, kept by the caller's bus name.
  const std::string& GetErrorStr(const std::string& client) const;
  void SetStatus(const std::string& client, const std::string& text) { status_[client] = text; }
  // A client that left the bus.
  void Forget(const std::string& client);
  // The completion of a run or instrument action started by a client.
  void Completed(const std::string& text);

  int SetSourceOn(const std::string& client, double energy, double current);
  int SetSourceOff(const std::string& client);
  int SetGas(const std::string& client, bool on);
  int Open(const std::string& client, const std::string& path);
  int GetRunning();
  int SetAbort();
  int RunTemplate(const std::string& client, const std::string& kindWord, const std::string& item,
                  double timeFactor, bool absolute, const std::string& sampleName, bool deleteResult,
                  bool sourceOff, bool keepGasOn);
  int RunStandard(const std::string& client, const std::string& kindWord, const std::string& item,
                  const std::string& standard, bool sourceOff, bool keepGasOn, bool drift);
  int RunEnergyCal(const std::string& client, const std::string& templ, double timeFactor, bool absolute,
                   const std::string& sampleName, bool sourceOff, bool keepGasOn, double energy1, double energy2);
  int GetNumTemplates(const std::string& kindWord);
  std::string GetTemplateName(const std::string& kindWord, int index);
  // At most maxCount counts (never more than the read-out has).
  AutomationSpectrum GetSpectrum(int32_t maxCount);
  int CloseWindows(const std::string& client);

  // "GetGas" and "GetSource": answered at once (true, values set) while a
  // run goes on; else the read starts and the answer waits for its end
  // (pending true), or it fails (false). Finish gives the late answer.
  bool BeginRead(const std::string& client, int which, bool& pending);
  bool FinishRead(const PendingRead& read);
  // Whether a started read has ended.
  bool ReadEnded() { return !backend_.PollRead(); }

  // The values a read delivers.
  SourceStateStruct SourceState() { return backend_.SourceState(); }
  EnclosureStateStruct EnclosureState() { return backend_.EnclosureState(); }

private:
  // The action methods: refused (0, status text unchanged) while busy.
  bool Refused() { return backend_.IsBusy(); }
  int Action(const std::string& client, bool ok, const std::string& error);

  AutomationBackend& backend_;
  std::map<std::string, std::string> status_;
  // The client whose action is running and hears its completion.
  std::string lastActor_;
};
