/*
 * Turns line intensities into results through commands that work on copies. A constructor or
 * ExecuteRoutine never keeps pointers into the document across the run: the command holds copies
 * and names, and CompleteExecution looks the target up again before writing to it. The fit and
 * standard-factor commands also hand over partial results in UserRoutine while ExecuteRoutine
 * waits for it. Intensities assigned by the intensity commands are what the result commands read,
 * and the drift command compares them with a standard's stored ones. The helpers in the unnamed
 * namespaces explain missing intensities and poor fits in the texts shown to the user.
 */
#include "assay/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "velrixeds/processing.h"
#include "velrixeds/spectrumanalysis.h"

namespace assay {

// --- FPEngine ----------------------------------------------------------------------

physcore::Handle FPEngine::InitSource(const velrix::SourceStruct& source, std::string* error) {
  return material::InitSource(source, error);
}
physcore::Handle FPEngine::InitCalc(physcore::Handle source, const char* templ, const material::BaseMaterialCal& cal,
                                    double incidenceDeg, double takeoffDeg, std::string* error) {
  return material::InitCalc(source, templ, cal, incidenceDeg, takeoffDeg, error);
}
void FPEngine::FreeSource(physcore::Handle source) { physcore::FreeSource(source); }
void FPEngine::FreeCalculation(physcore::Handle calculation) { physcore::FreeCalculation(calculation); }
bool FPEngine::CalcThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int analyte,
                         material::BaseMaterialCal& cal, material::BaseQntSampleStruct& sample) {
  return material::CalcThick(run, record, analyte, cal, sample);
}
bool FPEngine::CalcCThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int thicknessAnalyte,
                          material::BaseMaterialCal& cal, material::BaseQntSampleStruct& sample) {
  return material::CalcCThick(run, record, thicknessAnalyte, cal, sample);
}
bool FPEngine::CalcStndFacts(const std::atomic<bool>& run, const physcore::FPCalcStruct& record, unsigned analyte,
                             double& factor, double& error, physcore::ResultStruct& result) {
  return physcore::CalcStndFacts(run, record, analyte, factor, error, result);
}

// Commands built with a null engine share this one instance. It is constructed on the first call,
// and the language makes that construction thread-safe.
FPEngine& DefaultFPEngine() {
  static FPEngine engine;
  return engine;
}

namespace {

// The spectrum record of the template in the standard; null when none.
SpectrumStruct* FindSpectrum(StandardCal* standard, const std::string& templ) {
  // A null standard is accepted, so callers can pass on the result of a lookup without testing it.
  if (!standard) return nullptr;
  const int s = standard->GetSpectrumNum(templ);
  return s < 0 ? nullptr : &standard->GetSpecStruct(static_cast<unsigned>(s));
}

// Why an analyte of a sample or standard has no intensity: the fit of its
// template's spectrum left its line unfitted, or never ran.
std::string WhyNoIntensity(const StandardCal& data, const material::BaseAnalyteCal& a) {
  // The tests run from the most basic cause to the most specific, and the first that applies is
  // reported. Moving a later test up would hide the real cause, for example blaming the fit when
  // no spectrum exists.
  const int sp = data.GetSpectrumNum(a.instrumentName);
  if (sp < 0) return "no spectrum of " + a.instrumentName;
  const velrixeds::Spectrum& spectrum = data.GetSpecStruct(static_cast<unsigned>(sp)).spectrum;
  const velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
  if (pks.GetNumPks() == 0) return "no peak is marked in its spectrum";
  // The fit refuses a spectrum it cannot place peaks on at all.
  if (spectrum.GetNPts() == 0) return "its spectrum holds no channels to fit";
  if (spectrum.gain == 0.0) return "its spectrum has no energy calibration, so the profile fit could not run";
  // Written as a negated comparison so that a NaN live time is caught along with zero and negative
  // ones.
  if (!(spectrum.liveTime > 0.0)) return "its spectrum has no live time to give intensities per second";
  if (!pks.IsFitted())
    return "none of the peaks of its spectrum is fitted (the profile fit has not run or was refused)";
  // A peak marked for the element is preferred; the nearest peak of whatever element is the
  // fallback. If p is still negative, the text below quotes the analyte's own energy instead of a
  // peak's.
  int p = pks.FindNearestPk(a.element.c_str(), a.peakEnergy);
  if (p < 0) p = pks.FindNearestPk(a.peakEnergy);
  char at[48];
  std::snprintf(at, sizeof at, "%.3f keV", p >= 0 ? pks.GetPk(static_cast<unsigned>(p)).energy : a.peakEnergy);
  if (p < 0 || !pks.GetPk(static_cast<unsigned>(p)).IsFitted())
    return std::string("the profile fit did not determine its line at ") + at;
  return std::string("its line at ") + at + " has no counts";
}

// The analytes whose intensities were never determined (0 with no error)
// and those whose intensity is smaller than its error, as warnings; the
// result false when no analyte has an intensity, with why in `status`.
bool CheckIntensities(const QntSampleStruct& s, std::string& status, std::string& warnings) {
  // Sorts the analytes into undetermined ones and ones with an error above their intensity. With
  // I/error pairs 0/0, 5/8 and 100/2, the first goes to `never`, the second gets a warning, and
  // determined ends at 2, so the result is true.
  const unsigned n = s.cal.GetNAnalytes();
  std::string never;
  unsigned determined = 0;
  for (unsigned i = 0; i < n; ++i) {
    const material::BaseAnalyteCal& a = s.cal.GetBaseCalAnalyte(i);
    const double I = s.data.GetI(i), e = s.data.GetIError(i);
    // Both must be zero: an intensity of 0 with an error of 3 was determined, and gets the
    // smaller-than-error warning below instead.
    if (I == 0.0 && e == 0.0) {
      never += "\n" + a.name + ": " + WhyNoIntensity(s.data, a);
      continue;
    }
    ++determined;
    if (e > I) {
      char text[160];
      std::snprintf(text, sizeof text, "%s: its intensity %.4g cps is smaller than its error %.4g cps", a.name.c_str(),
                    I, e);
      if (!warnings.empty()) warnings += '\n';
      warnings += text;
    }
  }
  // The undetermined analytes go ahead of the smaller-than-error lines. `never` starts with a
  // newline, so it can follow a heading directly.
  if (!never.empty()) {
    const std::string text = "The line intensities of these analytes were never determined:" + never;
    warnings = warnings.empty() ? text : text + "\n" + warnings;
  }
  // A calibration without analytes passes, since there is nothing whose intensity could be
  // missing.
  if (n > 0 && determined == 0) {
    status = "The line intensities were never determined:" + never;
    return false;
  }
  return true;
}

// The analytes that take their factor from a standard but have no
// standard with an intensity and a concentration of them (the standards'
// intensities never determined), each with why for the first standard
// that holds it; empty when every such analyte has one.
std::string AnalytesWithoutStandard(const MaterialCal& cal, const material::FPReduction& fp) {
  std::string text;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    // The bound on i comes first because the reduction may hold fewer analytes than the
    // calibration, and GetAnalyte must not be asked beyond them.
    if ((i < fp.GetNAnalytes() && fp.GetAnalyte(i).HasCalibration()) ||
        (!cal.differenceAnalyte.empty() && a.name == cal.differenceAnalyte))
      continue;
    // Remembers the first standard that holds the analyte, while the search goes on for one with
    // an intensity. With concentrations 0, 5, 3 and intensities 0, 0, 40, holder becomes 1 and the
    // third standard sets measured, so the analyte is not reported.
    int holder = -1;
    bool measured = false;
    for (unsigned k = 0; k < cal.GetNStandards() && !measured; ++k) {
      const StandardCal& standard = cal.GetCalStandard(k);
      if (i >= standard.GetNAnalytes() || !(standard.GetC(i) > 0.0)) continue;
      if (holder < 0) holder = static_cast<int>(k);
      measured = standard.GetI(i) != 0.0;
    }
    if (measured) continue;
    text += "\n" + a.name + ": ";
    if (holder < 0) {
      text += "no standard of the calibration holds it";
    } else {
      const StandardCal& standard = cal.GetCalStandard(static_cast<unsigned>(holder));
      text += "in standard " + standard.name + ", " + WhyNoIntensity(standard, a);
    }
  }
  return text;
}

// Compares the lists peak by peak in order. Exact equality is intended: a copied list has
// identical energies, so a difference means the list was changed.
bool SamePeakEnergies(const velrixeds::MarkedPksStruct& a, const velrixeds::MarkedPksStruct& b) {
  if (a.GetNumPks() != b.GetNumPks()) return false;
  for (unsigned i = 0; i < a.GetNumPks(); ++i)
    if (a.pks[i].energy != b.pks[i].energy) return false;
  return true;
}

}  // namespace

namespace {

// A fitted model that misses the counts around an analyte's line by far
// more than their statistics (chi-square per channel over the line's
// window, one resolution either side) while the miss is a share of the
// line's own counts that matters: the intensity is taken from a poor fit.
std::vector<std::string> PoorFitWarnings(const QntSampleStruct& s) {
  constexpr double kPoorChi2 = 5.0;       // per channel
  constexpr double kMissShare = 0.02;     // of the line's fitted counts
  constexpr int kLeastPoints = 5;
  std::vector<std::string> found;
  for (unsigned i = 0; i < s.cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = s.cal.GetBaseCalAnalyte(i);
    const int sp = s.data.GetSpectrumNum(a.instrumentName);
    if (sp < 0 || !(a.peakEnergy > 0.0)) continue;
    const velrixeds::Spectrum& spectrum = s.data.GetSpecStruct(static_cast<unsigned>(sp)).spectrum;
    const velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
    int at = pks.FindNearestPk(a.element.c_str(), a.peakEnergy);
    if (at < 0) at = pks.FindNearestPk(a.peakEnergy);
    if (at < 0 || spectrum.gain == 0.0) continue;
    const velrixeds::MarkedPk& pk = pks.GetPk(static_cast<unsigned>(at));
    // Serves twice: as half the width of the window for the residual, and as the greatest distance
    // at which a marked peak still counts as this analyte's line.
    const double half = velrixeds::DetectorFWHMKeV(a.peakEnergy, 120.0);
    if (!pk.IsFitted() || std::fabs(pk.energy - a.peakEnergy) > half) continue;
    const velrixeds::FitResidual r =
        velrixeds::FitResidualOver(velrixeds::CountsView(spectrum), pks, a.peakEnergy - half, a.peakEnergy + half);
    // Dividing the area by the channel width in keV gives counts; the gain is in eV per channel,
    // hence the 1000. An area of 2 at a gain of 10 is 2 * 1000 / 10 = 200 counts, so a miss must
    // exceed 4 counts to matter.
    const double counts = pk.GetArea(pks.profile) * 1000.0 / std::fabs(spectrum.gain);
    // Both limits must be exceeded, because a strong line reaches a high chi-square on a miss too
    // small to matter. For 10000 fitted counts at chi-square 8, a miss of 150 stays silent and one
    // of 300 is reported. The negated comparisons also drop NaN values.
    if (r.points < kLeastPoints || !(r.chi2PerPoint > kPoorChi2) || !(std::fabs(r.residual) > kMissShare * counts))
      continue;
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s: the fitted profile misses the counts around its line at %.3f keV by far more than their "
                  "statistics (chi-square %.3g per channel over %d channels, %.0f counts %s); its intensity may "
                  "be wrong",
                  a.name.c_str(), a.peakEnergy, r.chi2PerPoint, r.points, std::fabs(r.residual),
                  r.residual > 0.0 ? "under the model" : "over the counts");
    found.push_back(text);
  }
  return found;
}

}  // namespace

// --- Intensity commands ---------------------------------------------------------

SpectrumStruct* IntensityDocument::FindSpectrum(std::string_view templateName) {
  // Without a calibration the spectrum counts as not found, even if the standard has it. The
  // assay:: qualifier below is needed because this member hides the free function of the same
  // name.
  if (!FindCalibration()) return nullptr;
  return assay::FindSpectrum(FindStandard(), std::string(templateName));
}

const QNTProfileFitSettings* IntensityDocument::FindFitSettings() {
  const MaterialCal* cal = FindCalibration();
  return cal ? &cal->fitSettings : nullptr;
}

void IntensityDocument::AssignIntensities(const SpectrumStruct& spectrum, bool standardFlag, bool driftFlag,
                                          long hint) {
  MaterialCal* cal = FindCalibration();
  StandardCal* standard = FindStandard();
  if (!cal || !standard) return;
  // The intensities are assigned before the views are told, so that the refresh already shows the
  // new values.
  cal->AssignI(spectrum, *standard, standardFlag, driftFlag);
  UpdateAllViews(hint, -1);
  MatlChanged();
}

// Keeps a reference to the document, which must outlive the command, but only the name of the
// template, so that the spectrum can be looked up anew at every step.
IntensityCommand::IntensityCommand(int viewKey, IntensityTarget& document, std::string templateName,
                                   bool standardFlag, bool driftFlag)
    : document_(document), templ_(std::move(templateName)), viewKey_(viewKey), standardFlag_(standardFlag),
      driftFlag_(driftFlag) {}

// Looks both pointers up afresh at each call, because the document may change while the command
// runs. Callers must test the result before using it and must not keep it.
IntensityCommand::Found IntensityCommand::Find() {
  Found f;
  f.settings = document_.FindFitSettings();
  f.entry = document_.FindSpectrum(templ_);
  return f;
}

// The caller must have tested `found`, as the entry is dereferenced here unchecked. Peaks or
// background belonging to the new intensities must already be in the entry, since the document
// assigns from it.
void IntensityCommand::Assign(const Found& found, long hint) {
  document_.AssignIntensities(*found.entry, standardFlag_, driftFlag_, hint);
  assigned_ = true;
}

CalPkFitCommand::CalPkFitCommand(int viewKey, IntensityTarget& document, std::string templateName,
                                 bool standardFlag, bool driftFlag)
    : IntensityCommand(viewKey, document, std::move(templateName), standardFlag, driftFlag) {
  const Found f = Find();
  if (!f) return;
  // The old fits are cleared in the document before the copies are taken, so spectrum_ and marked_
  // both start unfitted. marked_ then stays as it is and serves to restore the peaks if the fit
  // fails.
  f.entry->spectrum.markedPks.ClearFits();
  settings_ = *f.settings;
  // The tolerance is at least two channels wide: a gain of 20 eV per channel gives 2 * 20 / 1000 =
  // 0.04 keV, used if it exceeds the constant. The absolute value keeps a negative gain from
  // switching this off.
  settings_.knownLineTolerance = std::max(kLineToleranceKeV, 2.0 * std::fabs(f.entry->spectrum.gain) / 1000.0);
  spectrum_ = f.entry->spectrum;
  marked_ = f.entry->spectrum.markedPks;
  ready_ = true;
}

bool CalPkFitCommand::ExecuteRoutine() {
  if (!ready_) return false;
  // The fit tests a stop flag; the command's run flag is its inverse.
  std::atomic<bool> stop{false};
  // Fits the command's own copy, so the document's peaks stay untouched until a hand-over. The
  // callback refers to the local `stop`, which lives until the call returns.
  run_ = velrixeds::FitMarkedPeaks(velrixeds::CountsView(spectrum_), settings_, spectrum_.markedPks, &stop,
                                   [this, &stop](const velrixeds::PkFitModel&, bool final) {
                                     // A group's outcome is in the worker's list: the
                                     // user-interface thread shows it.
                                     if (final) WaitForEventComplete();
                                     // Tested after the wait, since a request to stop may arrive
                                     // during it. The request therefore takes effect at the next
                                     // callback, not in the middle of the fitter's work between
                                     // two of them.
                                     if (!ShouldContinue()) stop = true;
                                   });
  // A cancelled run is reported as failed even if the fit had just finished.
  if (!ShouldContinue()) return false;
  return Usable();
}

// Decides whether a fit may be kept when not every group succeeded. One fitted group is enough,
// unless some group ended in an error: fitted plus error gives false, and no fitted group at all
// gives false too.
bool CalPkFitCommand::Usable() const {
  if (run_.aborted) return false;
  if (run_.success) return true;
  // A broken fitter ends the run early: its error names no group.
  bool anyFitted = false;
  for (const velrixeds::PkFitGroupReport& g : run_.groups) {
    if (g.outcome == velrixeds::GroupOutcome::Error) return false;
    anyFitted = anyFitted || g.outcome == velrixeds::GroupOutcome::Fitted;
  }
  return anyFitted;
}

std::string CalPkFitCommand::FailureText() const {
  if (!ready_) return "The standard's spectrum or the calibration's fit settings were not found.";
  // The summary of the groups is preferred; the run's own error is used when the summary is empty.
  const std::string text = run_.Summary();
  return text.empty() ? run_.error : text;
}

void CalPkFitCommand::UserRoutine() {
  // spectrum_ belongs to the running fit and may be read here only while the worker waits. Without
  // the IsWaiting test a half-updated peak list could be copied.
  if (!ready_ || !IsWaiting()) return;
  const Found f = Find();
  // Peaks marked or removed meanwhile are left as the user made them.
  if (!f || !SamePeakEnergies(f.entry->spectrum.markedPks, handed_ ? shown_ : marked_)) return;
  f.entry->spectrum.markedPks = spectrum_.markedPks;
  // From now on the document holds this list, so later checks for changes by the user must compare
  // with it and not with marked_.
  shown_ = spectrum_.markedPks;
  handed_ = true;
  document_.ShowFitProgress(*f.entry, viewKey_);
}

// Puts the fitted peaks into the document and assigns intensities from them. It returns true on
// every path, including those that write nothing, so its result does not tell whether intensities
// were assigned.
bool CalPkFitCommand::CompleteExecution() {
  if (!ready_) return true;
  const Found f = Find();
  // Peaks marked or removed meanwhile: the fit is not theirs.
  if (!f || !SamePeakEnergies(f.entry->spectrum.markedPks, handed_ ? shown_ : marked_)) return true;
  if (!Usable()) {
    // A fit that did not go through leaves the peaks as they were before
    // it, without the groups it showed on the way.
    if (handed_) {
      f.entry->spectrum.markedPks = marked_;
      document_.ShowFitProgress(*f.entry, viewKey_);
    }
    return true;
  }
  // The peaks must be stored before Assign, because the intensities are taken from the document's
  // spectrum and not from the command's copy.
  f.entry->spectrum.markedPks = spectrum_.markedPks;
  Assign(f, kHintFitProgress);
  return true;
}

DirectIntensityCommand::DirectIntensityCommand(int viewKey, IntensityTarget& document, std::string templateName,
                                               bool standardFlag, bool driftFlag)
    : IntensityCommand(viewKey, document, std::move(templateName), standardFlag, driftFlag) {
  const Found f = Find();
  if (!f) return;
  // The old background is dropped at once. The counts are copied so that the background can be
  // fitted without touching the document, and so that a later change of the counts can be noticed.
  f.entry->spectrum.bck.clear();
  useBackground_ = f.settings->useBackground;
  counts_ = f.entry->spectrum.counts;
  firstChannel_ = f.entry->spectrum.GetBinMin();
  ready_ = true;
}

bool DirectIntensityCommand::ExecuteRoutine() {
  if (!ready_) return false;
  // With the setting off, bck_ is left untouched and CompleteExecution stores it as it is.
  if (useBackground_) bck_ = velrixeds::FitBackground(counts_, firstChannel_);
  return true;
}

bool DirectIntensityCommand::CompleteExecution() {
  if (!ready_) return true;
  const Found f = Find();
  // Counts replaced meanwhile: the background is not theirs.
  if (!f || f.entry->spectrum.counts != counts_) return true;
  f.entry->spectrum.bck = bck_;
  Assign(f, kHintDirectIntensities);
  return true;
}

// --- StndFactsCommand ----------------------------------------------------------

StndFactsCommand::StndFactsCommand(int, StndFactsForm& form, FPEngine* engine, TickClock clock)
    : engine_(engine ? *engine : DefaultFPEngine()), cal_(form.GetCalMatl()), handle_(form.GetCalcHandle()),
      secondary_(form.GetSecondaryEnhancement()), points_(form.GetStndPts()), form_(form), clock_(std::move(clock)) {
  // A clock passed in by the caller is used instead of this one. The monotonic clock ignores
  // changes of the system time; its milliseconds are cut to 32 bits and so wrap after about 49.7
  // days, which ExecuteRoutine allows for.
  if (!clock_)
    clock_ = [] {
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    };
  // These lists run parallel to points_: index k means the same point in each of them.
  factors_.assign(points_.size(), 0.0);
  errors_.assign(points_.size(), 0.0);
  failed_.assign(points_.size(), 0);
  why_.assign(points_.size(), std::string());
}

std::string StndFactsCommand::FailureText() const {
  std::string text;
  for (size_t k = 0; k < failed_.size(); ++k)
    if (failed_[k]) {
      const material::StndPt& p = points_[k];
      // The index comes from the form's list and is checked before use; one out of range is shown
      // as a question mark.
      const std::string analyte = p.analyte >= 0 && static_cast<unsigned>(p.analyte) < cal_.GetNAnalytes()
                                      ? cal_.GetBaseCalAnalyte(static_cast<unsigned>(p.analyte)).name
                                      : std::string("?");
      text += "\n" + p.name + " (" + analyte + "): " + why_[k];
    }
  return text.empty() ? text : "The standard factors could not be computed for these standards:" + text;
}

// Fills the slots of point k. Failures are recorded in failed_ and why_ while the result stays
// true, so that one bad standard does not keep the remaining points from being computed.
bool StndFactsCommand::ComputePoint(unsigned k) {
  const material::StndPt& point = points_[k];
  const int s = cal_.GetStandardNum(point.name.c_str());
  const bool valid = s >= 0 && point.analyte >= 0 && static_cast<unsigned>(point.analyte) < cal_.GetNAnalytes();
  // A missing calculation or an unknown standard or analyte leaves the factor at 0 and is not
  // marked as a failure.
  if (handle_ == 0 || !valid) return true;
  // A point that already has a value keeps it: 1.25 with error 0.03 is copied over and no
  // calculation is run. A value of 0 is what requests one.
  if (point.value != 0.0) {
    factors_[k] = point.value;
    errors_[k] = point.valueError;
    return true;
  }
  const auto a = static_cast<unsigned>(point.analyte);
  const material::BaseStandardCal& standard = cal_.GetBaseCalStandard(static_cast<unsigned>(s));
  factors_[k] = errors_[k] = 0.0;
  // A standard without the analyte (a pure element's standard for another
  // element) has no response for it: nothing to compute, nothing failed.
  if (a >= standard.GetNAnalytes() || !(standard.GetC(a) > 0.0)) return true;
  material::FPCalcHolder holder;
  physcore::FPCalcStruct record;
  holder.SetDims(cal_.GetNAnalytes(), record);
  if (!holder.InitStandard(standard)) {
    failed_[k] = 1;
    why_[k] = "its composition could not be set up for the calculation";
    return true;
  }
  holder.handles[0] = handle_;
  holder.handles[a] = handle_;
  record.secondary = secondary_;
  material::SetThickness(record, standard, cal_.IsThinFilm());
  physcore::ResultStruct result;
  double factor = 0.0, error = 0.0;
  // On failure the library may leave anything in the slots: the point is
  // marked failed and keeps no response.
  if (engine_.CalcStndFacts(RunFlag(), record, a, factor, error, result)) {
    factors_[k] = factor;
    errors_[k] = error;
  } else if (ShouldContinue()) {
    // Reached only if the run was not cancelled, so a calculation cut short by the user is not
    // blamed on the standard.
    failed_[k] = 1;
    why_[k] = physcore::ResultText(result.code);
  }
  return true;
}

bool StndFactsCommand::ExecuteRoutine() {
  uint32_t last = clock_();
  uint32_t interval = 1;  // the first point is shown at once
  while (ShouldContinue() && next_.load() < points_.size()) {
    const unsigned k = next_.load();
    const bool goOn = ComputePoint(k);
    // Advanced only after the slots of point k are written. UserRoutine reads up to next_, so
    // raising it earlier would hand over an unfinished point.
    next_.store(k + 1);
    const uint32_t now = clock_();
    // Limits the refreshes. If the first point takes 5 ms, 5 > 1 shows it and the interval becomes
    // 500; a point 200 ms later waits, one 510 ms later is shown. A `now` below `last` means the
    // clock wrapped, and counts as due.
    if (now < last || now - last > interval) {
      WaitForEventComplete();
      last = now;
      interval = 500;
    }
    if (!goOn) break;
  }
  // Hands over the points finished since the last refresh, also after a stop, so none that was
  // computed is lost.
  WaitForEventComplete();
  if (next_.load() < points_.size()) return false;
  for (char f : failed_)
    if (f) return false;
  return true;
}

void StndFactsCommand::UserRoutine() {
  std::vector<material::StndPt>& points = form_.GetStndPts();
  // Read once, so that the loop and handed_ agree on the same end; points finished after this are
  // left to the next call.
  const unsigned upTo = next_.load();
  for (unsigned k = handed_; k < upTo; ++k) {
    // The form's list may have changed: a point is written only where the
    // same standard and analyte still stand.
    if (k < points.size() && points[k].name == points_[k].name && points[k].analyte == points_[k].analyte) {
      points[k].value = factors_[k];
      points[k].valueError = errors_[k];
    }
    // Recorded even if the form no longer holds the point and nothing was written.
    handOvers_.push_back(k);
  }
  handed_ = upTo;
  form_.UpdatePlot();
}

bool StndFactsCommand::CompleteExecution() {
  std::vector<std::string> failed;
  // Names are listed once per failed point, so a standard that failed for two analytes appears
  // twice.
  for (size_t k = 0; k < failed_.size(); ++k)
    if (failed_[k]) failed.push_back(points_[k].name);
  if (!failed.empty()) form_.StandardFactorsFailed(failed);
  return true;
}

// --- Result commands ----------------------------------------------------------

QntResultCommand::QntResultCommand(int, QntResultDocument& document, const QntSampleStruct& sample)
    : document_(document), name_(sample.name), sample_(sample) {}

bool QntResultCommand::CompleteExecution() {
  // The sample may have been removed or renamed during the run; then the result is dropped and
  // only the views are refreshed.
  if (QntSampleStruct* target = document_.Samples().Find(name_)) {
    *target = sample_;
    document_.SetModified();
  }
  document_.UpdateAllViews(kHintResultsComputed, -1);
  return true;
}

QntFPCommand::QntFPCommand(int arg, QntResultDocument& document, const QntSampleStruct& sample, FPEngine* engine)
    : QntResultCommand(arg, document, sample), engine_(engine ? *engine : DefaultFPEngine()) {}

bool QntFPCommand::ExecuteRoutine() {
  QntSampleStruct& s = sample_;
  s.warnings.clear();
  // The cast gives null both when there is no reduction and when it is of another kind, so one
  // test covers the two cases.
  const auto* fp = dynamic_cast<const material::FPReduction*>(s.cal.GetReduction());
  if (!fp) {
    s.status = LoadAssayString(kIdsNoCalculationType);
    return false;
  }
  material::FPCalcHolder holder;
  physcore::FPCalcStruct record;
  holder.SetDims(s.cal.GetNAnalytes(), record);
  // The order matters: the composition is put into s.data before InitStandard reads it, and the
  // thickness before SetThickness does.
  s.cal.AssignComposition(s.data);
  holder.InitStandard(s.data);
  s.cal.AssignThickness(s.data);
  material::SetThickness(record, s.data, fp->IsThinFilm());
  record.secondary = fp->GetSecondary();
  record.maxSigma = fp->GetMaxSigma();

  std::string intensityWarnings, undetermined;
  // Checked before the solve but not a reason to skip it: the texts are used afterwards to explain
  // a failure or to qualify a success.
  const bool anyIntensity = CheckIntensities(s, undetermined, intensityWarnings);
  const int type = fp->GetCalcType();
  bool ok = false;
  if (type == material::CalcThickness)
    ok = ComputeThickness(record);
  else if (type == material::CalcConcentrations || type == material::CalcConcentrationsAndThickness)
    ok = ComputeConcentrations(record, type);
  else
    s.status = LoadAssayString(kIdsNoCalculationType);
  // A sample without one intensity fails for want of counts: say which
  // intensities are missing and why, not only that the count rate is 0.
  if (!ok && !anyIntensity && s.status == physcore::ResultText(physcore::kZeroIntensity)) s.status = undetermined;
  // A solve that found no standard intensity for an analyte: say which
  // analytes, and why their standards have none.
  if (!ok && s.status == physcore::ResultText(physcore::kStandardIntensityError)) {
    // The status is a string, so the cause is recognised by comparing texts. If no analyte can be
    // named, the library's own text stays.
    const std::string missing = AnalytesWithoutStandard(s.cal, *fp);
    if (!missing.empty())
      s.status = "The standards' line intensities were never determined for these analytes:" + missing;
  }
  std::string analyteWarnings = intensityWarnings;
  auto add = [&analyteWarnings](const std::string& text) {
    if (!analyteWarnings.empty()) analyteWarnings += '\n';
    analyteWarnings += text;
  };
  for (const MaterialCal::LineOverlap& o : s.cal.UnresolvedOverlaps()) add(s.cal.DescribeOverlap(o));
  for (const std::string& text : PoorFitWarnings(s)) add(text);
  if (ok && (type == material::CalcConcentrations || type == material::CalcConcentrationsAndThickness))
    for (unsigned i = 0; i < s.cal.GetNAnalytes(); ++i) {
      const double c = s.data.GetC(i), e = s.data.GetCError(i);
      // The absolute value matters for negative results: -0.2 with error 0.3 is reported, -0.5
      // with error 0.3 is not.
      if (!(e > std::fabs(c))) continue;
      char text[200];
      std::snprintf(text, sizeof text, "%s: its result %.4g is smaller than its error %.4g",
                    s.cal.GetBaseCalAnalyte(i).name.c_str(), c, e);
      add(text);
    }
  // A computation that went through on intensities the fit could not
  // determine is no plain success.
  if (ok && !analyteWarnings.empty() && s.status == physcore::ResultText(physcore::kSuccess))
    s.status += LoadAssayString(kIdsWithWarnings);
  // The analytes' warnings go ahead of those the calibration check left in s.warnings.
  if (!analyteWarnings.empty())
    s.warnings = s.warnings.empty() ? analyteWarnings : analyteWarnings + "\n" + s.warnings;
  // This must stay the last step: the tests above take any text in s.warnings for a real warning.
  if (s.warnings.empty()) s.warnings = LoadAssayString(kIdsNoWarnings);
  return ok;
}

bool QntFPCommand::ComputeThickness(physcore::FPCalcStruct& record) {
  QntSampleStruct& s = sample_;
  const int a = s.cal.GetAnalyteNum(s.cal.thicknessAnalyte.c_str());
  if (a < 0) {
    s.status = LoadAssayString(kIdsNoThicknessAnalyte);
    return false;
  }
  const std::string templ = s.cal.GetBaseCalAnalyte(static_cast<unsigned>(a)).instrumentName;
  const int sp = s.data.GetSpectrumNum(templ);
  if (sp < 0) {
    s.status = LoadAssayString(kIdsNoTemplateSpectrum);
    return false;
  }
  // The total need not be normalised; only a sum of exactly 0, meaning no composition at all, is
  // refused.
  double sum = 0.0;
  for (unsigned i = 0; i < record.n; ++i) sum += record.C[i];
  if (sum == 0.0) {
    s.status = LoadAssayString(kIdsZeroTotalConcentration);
    return false;
  }
  const velrixeds::Spectrum& spectrum = s.data.GetSpecStruct(static_cast<unsigned>(sp)).spectrum;
  s.warnings = s.cal.CheckWarnings(templ, spectrum, true);
  const physcore::Handle source = engine_.InitSource(spectrum.source, nullptr);
  if (source == 0) {
    s.status = LoadAssayString(kIdsNoSource);
    return false;
  }
  const physcore::Handle calc = engine_.InitCalc(source, templ.c_str(), s.cal, spectrum.optics.sampleIncident,
                                                 spectrum.optics.sampleTakeoff, nullptr);
  if (calc == 0) {
    s.status = LoadAssayString(kIdsNoCalculation);
    // The calculation failed after the source was made, so the source must be released on this
    // path too.
    engine_.FreeSource(source);
    return false;
  }
  record.calcs[a] = calc;
  const bool ok = engine_.CalcThick(RunFlag(), record, a, s.cal, s);
  // The result is held in `ok` first, so both handles are released whether or not the solve
  // succeeded.
  engine_.FreeCalculation(calc);
  engine_.FreeSource(source);
  return ok;
}

bool QntFPCommand::ComputeConcentrations(physcore::FPCalcStruct& record, int type) {
  QntSampleStruct& s = sample_;
  // Stays -1 when no thickness is asked for, and is passed to the engine as such.
  int thicknessAnalyte = -1;
  if (type == material::CalcConcentrationsAndThickness) {
    thicknessAnalyte = s.cal.GetAnalyteNum(s.cal.thicknessAnalyte.c_str());
    // The model asks for a thickness it cannot compute without its analyte.
    if (thicknessAnalyte < 0) {
      s.status = LoadAssayString(kIdsNoThicknessAnalyte);
      return false;
    }
  }
  const unsigned nt = s.cal.GetNTemplates();
  // One source and one calculation per template. Zero marks a handle that was never made, which
  // lets the cleanup run after a failure at any point of the loop.
  std::vector<physcore::Handle> sources(nt, 0), calcs(nt, 0);
  bool all = true;
  for (unsigned t = 0; t < nt && all; ++t) {
    const std::string& templ = s.cal.GetTemplate(t).GetName();
    const int sp = s.data.GetSpectrumNum(templ);
    if (sp < 0) {
      s.status = LoadAssayString(kIdsNoTemplateSpectrum);
      all = false;
      break;
    }
    const velrixeds::Spectrum& spectrum = s.data.GetSpecStruct(static_cast<unsigned>(sp)).spectrum;
    // Keeps the first template's warnings that are not empty; once there are some, later templates
    // are not checked.
    if (s.warnings.empty()) s.warnings = s.cal.CheckWarnings(templ, spectrum, true);
    sources[t] = engine_.InitSource(spectrum.source, nullptr);
    if (sources[t] == 0) {
      s.status = LoadAssayString(kIdsNoSource);
      all = false;
      break;
    }
    calcs[t] = engine_.InitCalc(sources[t], templ.c_str(), s.cal, spectrum.optics.sampleIncident,
                                spectrum.optics.sampleTakeoff, nullptr);
    if (calcs[t] == 0) {
      s.status = LoadAssayString(kIdsNoCalculation);
      all = false;
      break;
    }
    // Analytes measured with the same template share one handle. That is why the cleanup goes
    // through calcs and not record.calcs, where a shared handle would be freed twice.
    for (unsigned i = 0; i < s.cal.GetNAnalytes(); ++i)
      if (s.cal.GetBaseCalAnalyte(i).instrumentName == templ) record.calcs[i] = calcs[t];
  }
  // If the setup failed, the && skips the solve but not the cleanup below.
  const bool ok = all && engine_.CalcCThick(RunFlag(), record, thicknessAnalyte, s.cal, s);
  for (unsigned t = 0; t < nt; ++t) {
    if (calcs[t] != 0) engine_.FreeCalculation(calcs[t]);
    if (sources[t] != 0) engine_.FreeSource(sources[t]);
  }
  return ok;
}

bool QntAlphaCommand::ExecuteRoutine() { return material::CalcAlpha(RunFlag(), sample_); }

// Computes the thickness directly from one analyte's intensity by the calibration's polynomial.
// Nothing is iterated, so the iteration count is simply 1.
bool QntTPolyCommand::ExecuteRoutine() {
  QntSampleStruct& s = sample_;
  const int a = s.cal.GetAnalyteNum(s.cal.thicknessAnalyte.c_str());
  if (a < 0) {
    s.status = LoadAssayString(kIdsNoThicknessAnalyte);
    return false;
  }
  const auto* poly = dynamic_cast<const material::tPolyReduction*>(s.cal.GetReduction());
  if (!poly) {
    s.status = LoadAssayString(kIdsNoThicknessPolynomial);
    return false;
  }
  const double I = s.data.GetI(static_cast<unsigned>(a));
  s.data.thickness = poly->ComputeCoeffs(I);
  s.data.thicknessError = poly->ComputeCoeffError(I, s.data.GetIError(static_cast<unsigned>(a)));
  s.iterations = 1;
  s.status = LoadAssayString(kIdsSuccess);
  // Outside the standards' thicknesses the polynomial is extrapolated, and a
  // quadratic bends away fast there: say so when the thickness lies outside
  // their range by more than its own error.
  s.warnings.clear();
  double low = 0.0, high = 0.0;
  bool any = false;
  for (unsigned k = 0; k < s.cal.GetNStandards(); ++k) {
    const double t = s.cal.GetBaseCalStandard(k).thickness;
    // Standards without a usable thickness do not widen the range: thicknesses of 0, 2 and 10 give
    // low 2 and high 10.
    if (!(t > 0.0) || !std::isfinite(t)) continue;
    low = any ? std::min(low, t) : t;
    high = any ? std::max(high, t) : t;
    any = true;
  }
  const double t = s.data.thickness;
  // A NaN error would make both comparisons below false and an infinite one would hide any excess,
  // so either is taken as 0.
  const double err = std::isfinite(s.data.thicknessError) ? s.data.thicknessError : 0.0;
  // For a range of 2 to 10, a thickness of 10.5 with error 0.6 gives 9.9 and no warning; with
  // error 0.3 it gives 10.2, which is above 10, and warns.
  if (any && (t + err < low || t - err > high)) {
    // The conversion is for the message alone; the comparison above uses the stored units. The
    // sample's density converts the limits as well, so the three numbers can be compared.
    const double f = s.cal.GetThickUnitsMul(s.data.density);
    const char* unit = s.cal.GetThickUnitsStr(s.data.density);
    char text[200];
    std::snprintf(text, sizeof text, "The thickness %0.4g %s lies outside the range of the standards (%0.4g to %0.4g %s)",
                  f * t, unit, f * low, f * high, unit);
    s.warnings = text;
  }
  if (s.warnings.empty()) s.warnings = LoadAssayString(kIdsNoWarnings);
  return true;
}

// --- Drift correction ---------------------------------------------------------

bool ApplyDriftFactors(const QntSampleStruct& sample, MaterialCal& cal, long long now) {
  const int s = cal.GetStandardNum(sample.name.c_str());
  if (s < 0) return false;
  const material::BaseStandardCal& standard = cal.GetBaseCalStandard(static_cast<unsigned>(s));
  // Analytes are paired by index, so both calibrations must list them in the same order; the
  // shorter list ends the loop.
  for (unsigned i = 0; i < cal.GetNAnalytes() && i < sample.cal.GetNAnalytes(); ++i) {
    const double stored = standard.GetI(i);
    // Without a stored intensity there is no ratio to form, so the analyte keeps its earlier
    // factor and date.
    if (stored == 0.0) continue;
    material::BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(i);
    // The factor replaces the old one and does not multiply it: 190 cps measured against 200
    // stored gives 0.95, however often this is repeated.
    analyte.driftCorrection = sample.data.GetI(i) / stored;
    analyte.driftDate = now;
  }
  return true;
}

DriftCorrCommand::DriftCorrCommand(int, QntResultDocument& document, std::string sampleName)
    : document_(document), name_(std::move(sampleName)) {}

bool DriftCorrCommand::CompleteExecution() {
  QntSampleStruct* sample = document_.Samples().Find(name_);
  if (!sample) return true;
  // Taken once, so the sample's calibration and the stored one get the same date.
  const long long now = static_cast<long long>(std::time(nullptr));
  if (!ApplyDriftFactors(*sample, sample->cal, now)) return true;
  document_.SetModified();
  document_.UpdateAllViews(kHintCalChanged, -1);
  MaterialCal stored;
  std::string error;
  // The stored calibration is read and changed rather than overwritten with the sample's copy, so
  // other differences between the two are kept. If it cannot be read, the sample's own correction
  // still stands.
  if (!ReadCal(sample->cal.name.c_str(), stored, &error)) return true;
  const int s = stored.GetStandardNum(name_.c_str());
  // The factors are paired by index, so the stored calibration is updated only if its number of
  // analytes and the position of the standard agree with the sample's.
  if (stored.GetNAnalytes() != sample->cal.GetNAnalytes() || s != sample->cal.GetStandardNum(name_.c_str()))
    return true;
  // The ratios are formed again from the stored calibration's own intensities, so they may differ
  // from the factors in the sample.
  ApplyDriftFactors(*sample, stored, now);
  storeUpdated_ = WriteCal(stored, &error);
  return true;
}

}  // namespace assay
