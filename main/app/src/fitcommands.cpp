/*
 * Fits the marked peaks of a spectrum in a worker command and brings the outcome back to the
 * document's views. A starter clears the old fits, builds a command and passes it to the view's
 * RunThread. ExecuteRoutine then fits the command's own peak list, and at each hand-back the
 * worker waits while UserRoutine writes the current group into the spectrum. CompleteExecution
 * follows up a successful fit with a calibration or a drift hand-over. Both go through a
 * replaceable FitHandOver object, whose default forwards them to the hooks of the application's
 * modules.
 */
#include "velrixeds/ui/fitcommands.h"

#include <wx/app.h>

#include <algorithm>
#include <new>

#include "kolmmfc/ui/docframework.h"
#include "velrix/ui/velrixapp.h"
#include "velrixeds/spectrumanalysis.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

namespace velrixeds {

namespace {

// A static inside the function is built on first use, so the slot does not depend on the
// initialisation order of other files.
std::shared_ptr<FitHandOver>& HandOverSlot() {
  static std::shared_ptr<FitHandOver> slot;
  return slot;
}

// Null when the running application is not a VelrixApp; the default hand-over then does nothing.
velrix::VelrixApp* SuiteApp() { return dynamic_cast<velrix::VelrixApp*>(wxTheApp); }

// The result of a fit in `to`, from `from`: values, errors and fit range;
// what the user or the identification attached to the peak stays.
void CopyFit(const MarkedPk& from, MarkedPk& to) {
  // The old peak is set aside first, because the assignment below overwrites every field,
  // including the three that have to survive.
  MarkedPk kept = std::move(to);
  to = from;
  to.matches = std::move(kept.matches);
  to.lineName = std::move(kept.lineName);
  to.elementSymbol = std::move(kept.elementSymbol);
}

}  // namespace

// --- Hand-over ---------------------------------------------------------------

void HandOverECal(const velrix::ModuleList& modules, Spectrum& spectrum) {
  for (const velrix::ModuleStruct& record : modules.Records())
    if (record.hooks.SetModuleECal) record.hooks.SetModuleECal(spectrum);
}

void HandOverDrift(const velrix::ModuleList& modules, const char* name, Spectrum& spectrum) {
  for (const velrix::ModuleStruct& record : modules.Records())
    if (record.hooks.SetModuleDrift) record.hooks.SetModuleDrift(name, spectrum);
}

void FitHandOver::SetECal(Spectrum& spectrum) {
  if (velrix::VelrixApp* app = SuiteApp()) HandOverECal(app->Modules(), spectrum);
}

void FitHandOver::SetDrift(const char* name, Spectrum& spectrum) {
  if (velrix::VelrixApp* app = SuiteApp()) HandOverDrift(app->Modules(), name, spectrum);
}

// Passing null brings back the built-in fallback of GetFitHandOver.
void SetFitHandOver(std::shared_ptr<FitHandOver> handOver) { HandOverSlot() = std::move(handOver); }

// The reference does not keep the object alive: a later SetFitHandOver may destroy it, so use it
// at once and do not store it.
FitHandOver& GetFitHandOver() {
  static FitHandOver fallback;
  return HandOverSlot() ? *HandOverSlot() : fallback;
}

// --- PkFitCommand --------------------------------------------------------------

PkFitCommand::PkFitCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc, Spectrum& spectrum)
    : doc_(doc),
      spectrum_(spectrum),
      settings_(settings),
      viewKey_(viewKey),
      counts_(spectrum.counts),
      bck_(spectrum.bck),
      gain_(spectrum.gain),
      offset_(spectrum.offset),
      work_(spectrum.markedPks) {}

PkFitCommand::~PkFitCommand() {
  // The worker uses this object's members: it has to end first.
  AbortAndJoin();
}

// Two conditions: the command ended normally, and the fit's own result may be applied.
bool PkFitCommand::Succeeded() const { return ExitCode() == kSuccess && run_.MayApply(); }

bool PkFitCommand::ExecuteRoutine() {
  // The input is put together from the members set in the constructor and the peaks come from
  // work_; the worker does not go through spectrum_ here.
  SpectrumCounts view;
  view.counts = counts_;
  view.bck = bck_;
  view.gain = gain_;
  view.offset = offset_;
  // Carries over an abort requested before the fit began; later ones reach the flag through
  // HandBack.
  stop_.store(IsAbort());
  run_ = FitMarkedPeaks(view, settings_, work_, &stop_,
                        [this](const PkFitModel& model, bool final) { HandBack(model, final); });
  return run_.MayApply();
}

// Runs on the worker. It publishes the model, blocks until the waiting event is complete and
// withdraws the pointer, so UserRoutine sees the model only while this call keeps it alive.
void PkFitCommand::HandBack(const PkFitModel& model, bool final) {
  currentFinal_.store(final);
  current_.store(&model);
  WaitForEventComplete();
  current_.store(nullptr);
  // The fitter tests its own stop flag: it follows the command's abort at
  // each hand-back (between groups, and during a fit at most a second late).
  if (IsAbort()) stop_.store(true);
}

void PkFitCommand::UserRoutine() {
  // Unless the worker is waiting, it may be changing work_ and there is no model to read.
  if (!IsWaiting()) return;
  const PkFitModel* model = current_.load();
  MarkedPksStruct& shown = spectrum_.markedPks;
  // Peaks added or removed while the fit runs no longer match the fitted
  // list by index: they are left as the user made them.
  if (model && shown.GetNumPks() == work_.GetNumPks()) {
    shown.profile = settings_.profile;
    const FitGroupSpan& group = model->Group();
    // With prevCut the group's first peak is passed over. For first 4 and count 3, peaks 5 and 6
    // are copied; without prevCut, 4, 5 and 6.
    const int first = group.first + (group.prevCut ? 1 : 0);
    const int end = std::min<int>(group.first + group.count, static_cast<int>(shown.GetNumPks()));
    if (currentFinal_.load()) {
      // The worker's list holds the group's outcome: fitted values, or the
      // values from before the fit with the fit cleared.
      for (int i = first; i < end; ++i) CopyFit(work_.GetPk(i), shown.GetPk(i));
    } else {
      // An intermediate step comes from the model itself, since work_ holds the group's outcome
      // only at the final hand-back.
      model->WriteBack(shown);
      model->ClearGroup(shown);
    }
  }
  Notify(kEDSHintProfiles);
}

// The key and the wrapped hint live on the stack, which is enough because UpdateAllViews calls the
// views before it returns.
void PkFitCommand::Notify(long hint) {
  EDSViewKey key(viewKey_);
  ViewHint wrapped(hint, &key);
  doc_.UpdateAllViews(nullptr, &wrapped);
}

// Checks the live list, not work_: the peaks may have been edited during the fit, and calibration
// and drift read the spectrum itself. A different count fails at once.
bool PkFitCommand::SpectrumPeaksFitted() const {
  const MarkedPksStruct& shown = spectrum_.markedPks;
  if (shown.GetNumPks() != work_.GetNumPks()) return false;
  for (unsigned i = 0; i < shown.GetNumPks(); ++i)
    if (!shown.GetPk(i).IsFitted()) return false;
  return true;
}

// Nothing is left to do for a plain fit, as UserRoutine has already written the groups.
bool PkFitCommand::CompleteExecution() { return true; }

// --- PkFitECalCommand ------------------------------------------------------------

PkFitECalCommand::PkFitECalCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc,
                                   Spectrum& spectrum, double energy1, double energy2)
    : PkFitCommand(settings, viewKey, doc, spectrum), energy1_(energy1), energy2_(energy2) {}

bool PkFitECalCommand::CompleteExecution() {
  // Reset first, so that the early returns below leave it false. The function returns true in
  // every case; callers learn of a failed calibration from this flag and error_.
  calibrated_ = false;
  if (!Succeeded() || !SpectrumPeaksFitted()) {
    // Peaks that did not fit give no energies to calibrate with.
    error_ = RunResult().error.empty() ? "The marked peaks were not all fitted." : RunResult().error;
    return true;
  }
  if (!spectrum_.Calibrate(energy1_, energy2_, &error_)) return true;
  calibrated_ = true;
  error_.clear();
  doc_.Modify(true);
  Notify(kEDSHintData);
  // Comes after Calibrate, so that the modules receive the spectrum with its new calibration.
  GetFitHandOver().SetECal(spectrum_);
  return true;
}

// --- PkFitDriftCommand --------------------------------------------------------------

PkFitDriftCommand::PkFitDriftCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc,
                                     Spectrum& spectrum, const char* name)
    : PkFitCommand(settings, viewKey, doc, spectrum), name_(name ? name : "") {}

bool PkFitDriftCommand::CompleteExecution() {
  // Stays false when the fit failed or a peak is unfitted; the return value is true either way.
  handedOver_ = false;
  // A drift correction computed from peaks that did not fit would be wrong.
  if (!Succeeded() || !SpectrumPeaksFitted()) return true;
  GetFitHandOver().SetDrift(name_.c_str(), spectrum_);
  handedOver_ = true;
  return true;
}

// --- Starters --------------------------------------------------------------------------

namespace {

// Common start of the three fits. False means that nothing was started here because a thread is
// already running, the view has no spectrum or document, or the command could not be built.
template <typename Make>
bool StartFit(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone, Make make) {
  if (view.IsThreadRunning()) return false;
  Spectrum* spectrum = view.GetEDS();
  wxDocument* doc = view.GetDocument();
  if (!spectrum || !doc) return false;
  // Has to come before make: the command takes its peaks from this list, and SpectrumPeaksFitted
  // must later count only peaks fitted by this run.
  spectrum->markedPks.ClearFits();
  PkFitCommand* command = nullptr;
  try {
    command = make(view.GetKey(), *doc, *spectrum);
  } catch (...) {
    return false;
  }
  // Both flags are set before RunThread, which may already start the command.
  command->exitWhenComplete = exitWhenDone;
  command->closeWhenComplete = closeWhenDone;
  return view.RunThread(command, !quiet);
}

}  // namespace

bool FitPeaks(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
              const FittedPksSettings& settings) {
  // Capturing by reference works because StartFit calls the lambda before it returns.
  return StartFit(view, quiet, exitWhenDone, closeWhenDone, [&](int key, wxDocument& doc, Spectrum& s) {
    return new PkFitCommand(settings, key, doc, s);
  });
}

bool FitECal(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
             const FittedPksSettings& settings, double energy1, double energy2) {
  return StartFit(view, quiet, exitWhenDone, closeWhenDone, [&](int key, wxDocument& doc, Spectrum& s) {
    // The energies are scaled by 1000 on the way to Calibrate: 6.4 passed in becomes 6400.
    return new PkFitECalCommand(settings, key, doc, s, energy1 * 1000.0, energy2 * 1000.0);
  });
}

bool FitDrift(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
              const FittedPksSettings& settings, const char* name) {
  return StartFit(view, quiet, exitWhenDone, closeWhenDone, [&](int key, wxDocument& doc, Spectrum& s) {
    return new PkFitDriftCommand(settings, key, doc, s, name);
  });
}

}  // namespace velrixeds
