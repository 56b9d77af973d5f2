/*
 * Turns the requests of automation clients into backend calls and keeps one status text per
 * client. Commands that act on the instrument first test Refused(), then check their arguments,
 * call the backend and end in Action(), which stores the message and, on success, remembers the
 * client as lastActor_. When work finishes later, Completed() files its text under that client,
 * who fetches it with GetErrorStr(). Most calls return 1 for accepted and 0 for not.
 */
#include "harvest/automation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "harvest/interfacerun.h"
#include "harvest/module.h"
#include "harvest/runstatus.h"
#include "velrix/modules.h"

namespace {

// The items of the first module that names the kind; false when none does.
bool KindItems(const velrix::ModuleList& modules, const std::string& kind, std::vector<std::string>& items) {
  // KindOfWord() gives an empty kind for an unknown word; it must not match a module that reports
  // an empty name.
  if (kind.empty()) return false;
  for (const velrix::ModuleStruct& module : modules.Records()) {
    if (!module.hooks.ListKind) continue;
    // Fresh for each module, so names from one that does not match never reach the caller. The
    // caller's list changes only on a match.
    std::vector<std::string> names;
    std::string name;
    if (module.hooks.ListKind(&names, &name) && name == kind) {
      items = std::move(names);
      return true;
    }
  }
  return false;
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// Case does not matter: "EDS" and "eds" give the same kind. An unknown word gives an empty string,
// which the run methods refuse and the list methods treat as no items.
std::string KindOfWord(const std::string& word) {
  std::string lower = word;
  // The lambda takes unsigned char because tolower() is undefined for negative char values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "eds") return kAcqTemplateKind;
  if (lower == "cal") return "Calibration";
  if (lower == "mal") return "Multi-Layer Calibration";
  return {};
}

const std::string& AutomationService::GetErrorStr(const std::string& client) const {
  // The result is a reference, so an unknown client needs an empty string that outlives the call.
  // For a known client the reference follows later changes and ends with Forget().
  static const std::string empty;
  auto it = status_.find(client);
  return it == status_.end() ? empty : it->second;
}

void AutomationService::Forget(const std::string& client) {
  status_.erase(client);
  // Otherwise a later Completed() would create a status entry again for a client that has left.
  if (lastActor_ == client) lastActor_.clear();
}

// An empty text leaves the stored status alone, so it does not wipe an earlier message.
void AutomationService::Completed(const std::string& text) {
  if (!lastActor_.empty() && !text.empty()) status_[lastActor_] = text;
}

int AutomationService::Action(const std::string& client, bool ok, const std::string& error) {
  status_[client] = error;
  // A failed request does not take over lastActor_, so the result of a run already started still
  // reaches the client that started it.
  if (ok) lastActor_ = client;
  return ok ? 1 : 0;
}

int AutomationService::SetSourceOn(const std::string& client, double energy, double current) {
  // A refusal returns before this method touches the client's status text.
  if (Refused()) return 0;
  status_[client].clear();
  std::string error;
  // Set-points are checked before anything reaches the instrument.
  if (!CheckSourceSetPoints(energy, current, &error)) return Action(client, false, error);
  const bool ok = backend_.SourceOn(energy, current, error);
  return Action(client, ok, error);
}

int AutomationService::SetSourceOff(const std::string& client) {
  if (Refused()) return 0;
  std::string error;
  const bool ok = backend_.SourceOff(error);
  return Action(client, ok, error);
}

int AutomationService::SetGas(const std::string& client, bool on) {
  if (Refused()) return 0;
  std::string error;
  const bool ok = backend_.SetGas(on, error);
  return Action(client, ok, error);
}

// Unlike the instrument commands, this does not test Refused() and does not make the client the
// last actor, so completion texts still go to whoever started the run.
int AutomationService::Open(const std::string& client, const std::string& path) {
  std::string error;
  const bool ok = backend_.Open(path, error);
  status_[client] = error;
  return ok ? 1 : 0;
}

int AutomationService::GetRunning() { return backend_.IsBusy() ? 1 : 0; }

// Takes no client: it stops everything, whoever started it.
int AutomationService::SetAbort() {
  backend_.AbortAll();
  return 1;
}

int AutomationService::RunTemplate(const std::string& client, const std::string& kindWord, const std::string& item,
                                   double timeFactor, bool absolute, const std::string& sampleName,
                                   bool deleteResult, bool sourceOff, bool keepGasOn) {
  if (Refused()) return 0;
  status_[client].clear();
  const std::string kind = KindOfWord(kindWord);
  // An unknown word returns 0 with an empty status text, while a bad time factor below returns 0
  // with a message.
  if (kind.empty()) return 0;
  // The finite test is needed as well, because NaN compares false with everything and would pass
  // the test for zero or less.
  if (!Finite(timeFactor) || timeFactor <= 0.0)
    return Action(client, false, "The time factor or time must be a number above zero");
  RunTemplateRequest request;
  request.kind = kind;
  request.item = item;
  request.timeFactor = timeFactor;
  request.absoluteTime = absolute;
  request.sampleName = sampleName;
  request.deleteResultFirst = deleteResult;
  // RunEnergyCal() demands a first energy above zero, so -1 cannot be mistaken for a calibration
  // energy.
  request.energy1 = request.energy2 = -1.0;
  request.sourceOffAtEnd = sourceOff;
  request.keepGasOn = keepGasOn;
  std::string error;
  const bool ok = backend_.RunTemplate(request, error);
  return Action(client, ok, error);
}

int AutomationService::RunStandard(const std::string& client, const std::string& kindWord, const std::string& item,
                                   const std::string& standard, bool sourceOff, bool keepGasOn, bool drift) {
  if (Refused()) return 0;
  status_[client].clear();
  std::string kind = KindOfWord(kindWord);
  // The own templates have no standards: only their drift runs count.
  if (kind == kAcqTemplateKind && !drift) kind.clear();
  if (kind.empty()) return 0;
  RunTemplateRequest request;
  request.kind = kind;
  request.item = item;
  request.sampleName = standard;
  request.energy1 = request.energy2 = -1.0;
  request.sourceOffAtEnd = sourceOff;
  request.keepGasOn = keepGasOn;
  // Exactly one of the two flags is set: a run either updates the drift or measures standards.
  request.updateDrift = drift;
  request.standards = !drift;
  std::string error;
  const bool ok = backend_.RunTemplate(request, error);
  return Action(client, ok, error);
}

int AutomationService::RunEnergyCal(const std::string& client, const std::string& templ, double timeFactor,
                                    bool absolute, const std::string& sampleName, bool sourceOff, bool keepGasOn,
                                    double energy1, double energy2) {
  if (Refused()) return 0;
  status_[client].clear();
  if (!Finite(timeFactor) || timeFactor <= 0.0)
    return Action(client, false, "The time factor or time must be a number above zero");
  // Only the first energy must be above zero. The second needs to be finite, so the pair 5.9 and
  // -1 is accepted.
  if (!Finite(energy1) || energy1 <= 0.0 || !Finite(energy2))
    return Action(client, false, "The calibration energies must be numbers, the first above zero");
  RunTemplateRequest request;
  request.kind = kAcqTemplateKind;
  request.item = templ;
  request.timeFactor = timeFactor;
  request.absoluteTime = absolute;
  request.sampleName = sampleName;
  request.energyCalRun = true;
  request.energy1 = energy1;
  request.energy2 = energy2;
  request.sourceOffAtEnd = sourceOff;
  request.keepGasOn = keepGasOn;
  std::string error;
  const bool ok = backend_.RunTemplate(request, error);
  return Action(client, ok, error);
}

// The modules are asked anew on each call, so the count can change before GetTemplateName() is
// used. Zero means an unknown kind as well as an empty list.
int AutomationService::GetNumTemplates(const std::string& kindWord) {
  std::vector<std::string> items;
  return KindItems(backend_.Modules(), KindOfWord(kindWord), items) ? static_cast<int>(items.size()) : 0;
}

std::string AutomationService::GetTemplateName(const std::string& kindWord, int index) {
  std::vector<std::string> items;
  if (!KindItems(backend_.Modules(), KindOfWord(kindWord), items)) return {};
  // The index counts from 0. The negative test comes first because the cast would turn -1 into a
  // huge number.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return {};
  return items[static_cast<size_t>(index)];
}

AutomationSpectrum AutomationService::GetSpectrum(int32_t maxCount) {
  AutomationSpectrum s = backend_.Spectrum();
  // Set before the counts are cut, so the client can tell that some are missing: 2048 counts with
  // a maximum of 1000 give channels 2048 and 1000 counts. A maximum of zero or less returns no
  // counts.
  s.channels = static_cast<int32_t>(s.counts.size());
  const size_t keep = maxCount <= 0 ? 0 : std::min(s.counts.size(), static_cast<size_t>(maxCount));
  s.counts.resize(keep);
  return s;
}

int AutomationService::CloseWindows(const std::string& client) {
  // While the backend is busy no window is closed and the status text stays, yet the call still
  // returns 1.
  if (backend_.IsBusy()) return 1;
  const std::vector<std::string> kept = backend_.CloseWindows();
  std::string text;
  for (const std::string& title : kept) text += (text.empty() ? "" : ", ") + title;
  status_[client] = kept.empty() ? std::string() : "Modified documents were left open: " + text;
  return 1;
}

// During an acquisition nothing is started: the call succeeds with pending false. Otherwise
// pending becomes true once the backend has accepted the read, and FinishRead() judges the outcome
// later.
bool AutomationService::BeginRead(const std::string& client, int which, bool& pending) {
  pending = false;
  if (backend_.IsAcqRunning()) return true;
  // FinishRead() takes an empty text as success, so an old message must go before the read starts.
  status_[client].clear();
  std::string error;
  if (!backend_.ReadInstrumentState(which, error)) {
    status_[client] = error;
    return false;
  }
  lastActor_ = client;
  pending = true;
  return true;
}

bool AutomationService::FinishRead(const PendingRead& read) { return GetErrorStr(read.client).empty(); }
