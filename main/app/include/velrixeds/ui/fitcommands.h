// The profile fit of a spectrum's marked peaks as a threaded command of the
// graph view: the fit runs on the command's worker thread while the user
// interface stays live and shows each group's progress.
//
// The worker fits a private copy of the marked peaks over a private copy of
// the counts; the spectrum's own marked peaks are written only on the
// user-interface thread, in UserRoutine, while the worker waits in
// WaitForEventComplete:
//  - during a group's fit (at once, then at most once a second) the current
//    values are shown, with the group still marked as not fitted;
//  - after the group's fit its final state is copied: fitted values when it
//    converged, its values from before the fit and no fit when it did not.
// So a group that failed, or whose fit was stopped, never shows as fitted.
//
// An energy calibration or a drift result is handed over only from a run in
// which every marked peak was fitted; a failed or aborted run leaves the
// calibration as it was and hands nothing to the modules.
//
// The hand-over goes through a FitHandOver (below); its default calls the
// energy-calibration and drift hooks of the application's loaded modules.
// The starters are free functions taking the view (the view's header stays
// as it is); they start the command through BaseEDSView::RunThread.
#pragma once

#include <wx/docview.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "velrix/modules.h"
#include "velrix/threadedcommand.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrum.h"

namespace velrixeds {

class BaseEDSView;

// --- Hand-over to the modules ----------------------------------------------

class FitHandOver {
public:
  virtual ~FitHandOver() = default;
  // The calibrated spectrum to every module with an energy-calibration
  // hook. Default: the loaded modules of the running VelrixApp.
  virtual void SetECal(Spectrum& spectrum);
  // The fitted spectrum and the item name to every module with a drift
  // hook. Default: as SetECal.
  virtual void SetDrift(const char* name, Spectrum& spectrum);
};

void SetFitHandOver(std::shared_ptr<FitHandOver> handOver);
FitHandOver& GetFitHandOver();

// The hooks of every record of the list (null hooks skipped).
void HandOverECal(const velrix::ModuleList& modules, Spectrum& spectrum);
void HandOverDrift(const velrix::ModuleList& modules, const char* name, Spectrum& spectrum);

// --- Commands ----------------------------------------------------------------

class PkFitCommand : public velrix::BaseThreadedCommand {
public:
  // viewKey: the key of the view that starts the fit, sent with the update
  // hints (EDSViewKey) so that views can tell whose fit it is.
  PkFitCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc, Spectrum& spectrum);
  ~PkFitCommand() override;

  const FittedPksSettings& Settings() const { return settings_; }
  int ViewKey() const { return viewKey_; }
  // The run's report; read it once the worker has ended.
  const PkFitRunResult& RunResult() const { return run_; }
  // The worker ended and every marked peak was fitted.
  bool Succeeded() const;

protected:
  void UserRoutine() override;
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;

  // The update hint to every view of the document, with the view key.
  void Notify(long hint);
  // Every marked peak of the spectrum is fitted and the list is the one
  // that was fitted (the user did not add or remove peaks meanwhile).
  bool SpectrumPeaksFitted() const;

  wxDocument& doc_;
  Spectrum& spectrum_;

private:
  // Worker thread: shows the model on the user-interface thread and waits.
  void HandBack(const PkFitModel& model, bool final);

  FittedPksSettings settings_;
  int viewKey_;
  std::vector<uint32_t> counts_, bck_;
  double gain_, offset_;
  MarkedPksStruct work_;  // the worker's copy
  std::atomic<bool> stop_{false};
  std::atomic<const PkFitModel*> current_{nullptr};
  std::atomic<bool> currentFinal_{false};
  PkFitRunResult run_;
};

class PkFitECalCommand : public PkFitCommand {
public:
  // energy1, energy2: the reference energies (eV) of the first and second
  // marked peak.
  PkFitECalCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc, Spectrum& spectrum,
                   double energy1, double energy2);
  double Energy1() const { return energy1_; }
  double Energy2() const { return energy2_; }
  // Whether the calibration was applied, and why not.
  bool Calibrated() const { return calibrated_; }
  const std::string& CalibrationError() const { return error_; }

protected:
  bool CompleteExecution() override;

private:
  double energy1_, energy2_;
  bool calibrated_ = false;
  std::string error_;
};

class PkFitDriftCommand : public PkFitCommand {
public:
  PkFitDriftCommand(const FittedPksSettings& settings, int viewKey, wxDocument& doc, Spectrum& spectrum,
                    const char* name);
  const std::string& Name() const { return name_; }
  bool HandedOver() const { return handedOver_; }

protected:
  bool CompleteExecution() override;

private:
  std::string name_;
  bool handedOver_ = false;
};

// --- Starters ------------------------------------------------------------------

// Each refuses (false, nothing changed) when the view already runs a command
// or shows no spectrum of a document; otherwise clears the fits of the
// marked peaks and runs the command on the view, which reports a failure
// unless quiet. exitWhenDone and closeWhenDone end an automated run.
bool FitPeaks(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
              const FittedPksSettings& settings);
// energy1, energy2 in keV.
bool FitECal(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
             const FittedPksSettings& settings, double energy1, double energy2);
bool FitDrift(BaseEDSView& view, bool quiet, bool exitWhenDone, bool closeWhenDone,
              const FittedPksSettings& settings, const char* name);

}  // namespace velrixeds
