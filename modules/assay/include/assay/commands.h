// The worker commands of quantification: intensities from a standard's or
// a sample's spectrum (profile fit of the marked peaks, or directly from
// the spectrum), FP standard factors for the FP analyte form, a sample's
// results by fundamental parameters, alpha coefficients or a thickness
// polynomial, and drift factors from a sample measured as a standard.
//
// Threads: every command works on copies taken on the user-interface thread
// when it is made (the spectrum to fit, the sample, the form's points), so
// the worker never touches a document or a view. The results are merged
// back on the user-interface thread, in UserRoutine or CompleteExecution,
// into the records found again by name: a sample, standard or point that
// was removed or renamed meanwhile receives nothing, and the document may
// add, remove or reorder records while a command runs.
//
// The documents and views are reached through the small interfaces below,
// which the windows implement (and tests implement with plain objects);
// the FP physics library through FPEngine, so that tests can count the
// handles made and freed on every path.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assay/qntsample.h"
#include "material/failurereport.h"
#include "material/fpbridge.h"
#include "physcore/physcore.h"
#include "material/failurereport.h"
#include "velrix/threadedcommand.h"
#include "velrixeds/profilefit.h"

namespace assay {

// Update hints of the quantification documents.
inline constexpr long kHintCalChanged = 4;
inline constexpr long kHintDirectIntensities = 7;
inline constexpr long kHintFitProgress = 11;
inline constexpr long kHintResultsComputed = 13;

// The FP physics calls of the commands.
class FPEngine {
public:
  virtual ~FPEngine() = default;
  virtual physcore::Handle InitSource(const velrix::SourceStruct& source, std::string* error);
  virtual physcore::Handle InitCalc(physcore::Handle source, const char* templ, const material::BaseMaterialCal& cal,
                                    double incidenceDeg, double takeoffDeg, std::string* error);
  virtual void FreeSource(physcore::Handle source);
  virtual void FreeCalculation(physcore::Handle calculation);
  virtual bool CalcThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int analyte,
                         material::BaseMaterialCal& cal, material::BaseQntSampleStruct& sample);
  virtual bool CalcCThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int thicknessAnalyte,
                          material::BaseMaterialCal& cal, material::BaseQntSampleStruct& sample);
  virtual bool CalcStndFacts(const std::atomic<bool>& run, const physcore::FPCalcStruct& record, unsigned analyte,
                             double& factor, double& error, physcore::ResultStruct& result);
};
// The engine on material's bridge and physcore.
FPEngine& DefaultFPEngine();

// --- Intensities -----------------------------------------------------------------

// What the intensity commands need of the record that holds the spectrum,
// found again when the command is made and when it completes: the spectrum
// record of the template, the settings the intensities are taken by, and
// the assignment of the intensities with the document's updates.
class IntensityTarget {
public:
  virtual ~IntensityTarget() = default;
  // Null when the record is gone.
  virtual SpectrumStruct* FindSpectrum(std::string_view templateName) = 0;
  virtual const QNTProfileFitSettings* FindFitSettings() = 0;
  // The intensities of the spectrum's analytes into the record; hint says
  // how they were taken (kHintFitProgress, kHintDirectIntensities).
  virtual void AssignIntensities(const SpectrumStruct& spectrum, bool standardFlag, bool driftFlag, long hint) = 0;
  // The spectrum's peaks fitted so far are in the record (a running fit
  // hands them over group by group): its views show them. Nothing by
  // default.
  virtual void ShowFitProgress(const SpectrumStruct& /*spectrum*/, int /*viewKey*/) {}
};

// The target of a calibration's document: the calibration and the standard
// (a calibration standard, or a sample's data), and the updates.
class IntensityDocument : public IntensityTarget {
public:
  // Null when the record is gone.
  virtual MaterialCal* FindCalibration() = 0;
  virtual StandardCal* FindStandard() = 0;
  virtual void UpdateAllViews(long hint, int key) = 0;
  // The calibration or sample changed (the tree's MatlChanged).
  virtual void MatlChanged() = 0;

  SpectrumStruct* FindSpectrum(std::string_view templateName) override;
  const QNTProfileFitSettings* FindFitSettings() override;
  // MaterialCal::AssignI into the standard, the views told, MatlChanged.
  void AssignIntensities(const SpectrumStruct& spectrum, bool standardFlag, bool driftFlag, long hint) override;
  // The views told with the fit's progress hint.
  void ShowFitProgress(const SpectrumStruct&, int viewKey) override { UpdateAllViews(kHintFitProgress, viewKey); }
};

// The common part of the intensity commands: the standard's spectrum of
// one template, found again on completion, and the intensities of that
// template's analytes assigned from it. standardFlag applies the spectrum's
// own quick drift, driftFlag divides by the calibration's drift factors
// (MaterialCal::AssignI).
class IntensityCommand : public velrix::BaseThreadedCommand {
public:
  // Whether the result reached the document.
  bool Assigned() const { return assigned_; }

protected:
  IntensityCommand(int viewKey, IntensityTarget& document, std::string templateName, bool standardFlag,
                   bool driftFlag);
  void UserRoutine() override {}

  struct Found {
    const QNTProfileFitSettings* settings = nullptr;
    SpectrumStruct* entry = nullptr;
    explicit operator bool() const { return settings && entry; }
  };
  Found Find();
  // Assigns the intensities from the found spectrum and sends the hint.
  void Assign(const Found& found, long hint);

  IntensityTarget& document_;
  std::string templ_;
  int viewKey_;

private:
  bool standardFlag_, driftFlag_;
  bool assigned_ = false;
};

// The profile fit of the marked peaks, then the intensities. The marked
// peaks carry the calibration's lines: each keeps its line energy (the
// group's energy shift moves them within the energy calibration's
// uncertainty) and a line absent from the spectrum is fitted at height 0.
// A group that could not be fitted leaves its analytes without intensity
// (0, error 0) and does not block the analytes whose groups fitted: the
// fitted peaks and the intensities are written when the fit was neither
// stopped nor broken and fitted at least one group, and the stored
// spectrum still has the peaks that were fitted. The run fails, with the
// groups and why, only when nothing could be fitted.
class CalPkFitCommand : public IntensityCommand, public material::FailureReport {
public:
  // The energy calibration's uncertainty that a known line may move by.
  static constexpr double kLineToleranceKeV = 0.010;

  CalPkFitCommand(int viewKey, IntensityTarget& document, std::string templateName, bool standardFlag,
                  bool driftFlag);
  const velrixeds::PkFitRunResult& RunResult() const { return run_; }
  std::string FailureText() const override;
  // At least one group fitted and the run was not stopped or broken.
  bool Usable() const;

protected:
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;
  // After each group's fit: the peaks fitted so far into the record, while
  // it still has the peaks that are fitted, and the views told.
  void UserRoutine() override;

private:
  bool ready_ = false;
  velrixeds::FittedPksSettings settings_;
  velrixeds::Spectrum spectrum_;       // the worker's copy
  velrixeds::MarkedPksStruct marked_;  // the peaks as they were when the fit began
  velrixeds::MarkedPksStruct shown_;   // the peaks last handed over to the record
  bool handed_ = false;
  velrixeds::PkFitRunResult run_;
};

// Intensities taken from the spectrum itself (extraction modes 2 and 3):
// the background is fitted first when the calibration asks for it ("Use
// Background"), else the spectrum keeps no background.
class DirectIntensityCommand : public IntensityCommand {
public:
  DirectIntensityCommand(int viewKey, IntensityTarget& document, std::string templateName, bool standardFlag,
                         bool driftFlag);

protected:
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;

private:
  bool ready_ = false;
  bool useBackground_ = true;
  std::vector<uint32_t> counts_;
  unsigned firstChannel_ = 0;
  std::vector<uint32_t> bck_;
};

// --- FP standard factors --------------------------------------------------------

// What the standard-factor command uses of the FP analyte form. A point's
// response is its value, the response's error its valueError.
class StndFactsForm {
public:
  virtual ~StndFactsForm() = default;
  virtual const MaterialCal& GetCalMatl() const = 0;
  // The form's prepared FP calculation; 0 when it has none.
  virtual physcore::Handle GetCalcHandle() const = 0;
  virtual bool GetSecondaryEnhancement() const = 0;
  virtual std::vector<material::StndPt>& GetStndPts() = 0;
  // Redraws the response plot after new responses.
  virtual void UpdatePlot() = 0;
  // The standards whose factor could not be computed (responses left 0).
  virtual void StandardFactorsFailed(const std::vector<std::string>& standards) = 0;
};

class StndFactsCommand : public velrix::BaseThreadedCommand, public material::FailureReport {
public:
  // Milliseconds of a tick counter that wraps at 2^32.
  using TickClock = std::function<uint32_t()>;

  // Copies the points, the calibration, the handle and the check box state.
  StndFactsCommand(int arg, StndFactsForm& form, FPEngine* engine = nullptr, TickClock clock = {});
  const std::vector<double>& Factors() const { return factors_; }
  // Indices of the points handed to the form at each hand-over.
  const std::vector<unsigned>& HandOvers() const { return handOvers_; }
  // The standards whose factors could not be computed, each with why.
  std::string FailureText() const override;

protected:
  void UserRoutine() override;
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;
  // Worker: the factor and error of point k into its slots, failed_[k] set
  // when it could not be computed; false ends the run there.
  virtual bool ComputePoint(unsigned k);

  FPEngine& engine_;
  MaterialCal cal_;
  physcore::Handle handle_;
  bool secondary_;
  std::vector<material::StndPt> points_;
  std::vector<double> factors_, errors_;
  std::vector<char> failed_;
  std::vector<std::string> why_;  // per failed point

private:
  StndFactsForm& form_;
  TickClock clock_;
  std::atomic<unsigned> next_{0};
  unsigned handed_ = 0;
  std::vector<unsigned> handOvers_;
};

// --- Sample results ----------------------------------------------------------

// What the result commands need of the result document.
class QntResultDocument {
public:
  virtual ~QntResultDocument() = default;
  virtual QntSamples& Samples() = 0;
  virtual void UpdateAllViews(long hint, int key) = 0;
  virtual void SetModified() = 0;
};

// The common part of the result commands: a copy of the document's sample,
// computed on by the worker and put back, under the sample's name, on
// completion (also after a failure, so that its message shows why).
class QntResultCommand : public velrix::BaseThreadedCommand {
public:
  QntResultCommand(int arg, QntResultDocument& document, const QntSampleStruct& sample);
  const QntSampleStruct& Sample() const { return sample_; }

protected:
  void UserRoutine() override {}
  bool CompleteExecution() override;

  QntResultDocument& document_;
  std::string name_;
  QntSampleStruct sample_;
};

// Concentrations and thickness by fundamental parameters; every source and
// calculation handle made is freed on every path.
class QntFPCommand : public QntResultCommand {
public:
  QntFPCommand(int arg, QntResultDocument& document, const QntSampleStruct& sample, FPEngine* engine = nullptr);

protected:
  bool ExecuteRoutine() override;

private:
  bool ComputeThickness(physcore::FPCalcStruct& record);
  bool ComputeConcentrations(physcore::FPCalcStruct& record, int type);
  FPEngine& engine_;
};

class QntAlphaCommand : public QntResultCommand {
public:
  using QntResultCommand::QntResultCommand;

protected:
  bool ExecuteRoutine() override;
};

// Thickness = c0 + c1 I + c2 I² of the thickness analyte's intensity.
class QntTPolyCommand : public QntResultCommand {
public:
  using QntResultCommand::QntResultCommand;

protected:
  bool ExecuteRoutine() override;
};

// Drift factors from a sample measured as one of its calibration's
// standards (the sample carries the standard's name): each analyte's factor
// becomes I(sample) / I(standard) where the standard's intensity is not 0,
// in the sample's calibration and in the stored calibration of that name
// when it still has the same analytes and standard.
class DriftCorrCommand : public velrix::BaseThreadedCommand {
public:
  DriftCorrCommand(int arg, QntResultDocument& document, std::string sampleName);
  // Whether the stored calibration was updated.
  bool StoreUpdated() const { return storeUpdated_; }

protected:
  void UserRoutine() override {}
  bool CompleteExecution() override;
  bool ExecuteRoutine() override { return true; }

private:
  QntResultDocument& document_;
  std::string name_;
  bool storeUpdated_ = false;
};

// Applies the drift factors of a sample measured as the standard of its
// name to cal (dividends: the sample's intensities; divisors: cal's
// standard's); false when cal has no standard of that name.
bool ApplyDriftFactors(const QntSampleStruct& sample, MaterialCal& cal, long long now);

}  // namespace assay
