/*
 * Ties a Spectrum to the free functions that fit its marked peaks, calibrate its energy scale and
 * search for elements. Counts, background and calibration go out through CountsView; fits come
 * back in markedPks, matches in matchedEls or, from the direct search, in directSearch. Both
 * calibrations fit the marks first and go on only if that fit may be applied. Steps that can fail
 * return false and put the reason in the optional error string.
 */
#include "velrixeds/spectrumanalysis.h"

#include <cmath>

#include "velrix/context.h"
#include "velrixeds/patternsearch.h"
#include "velrixeds/profilefit.h"

namespace velrixeds {

SpectrumCounts CountsView(const Spectrum& spectrum) {
  SpectrumCounts view;
  view.counts = spectrum.counts;
  view.bck = spectrum.bck;
  view.gain = spectrum.gain;
  view.offset = spectrum.offset;
  return view;
}

ScatterSource ScatterSourceOf(const Spectrum& spectrum) {
  ScatterSource source;
  source.type = spectrum.source.type;
  for (const velrix::SourcePoint& line : spectrum.source.lines) source.lineEnergiesKeV.push_back(line.energy);
  source.continuumPoints = static_cast<unsigned>(spectrum.source.continuum.size());
  source.comptonShiftAngstrom = spectrum.optics.GetComptonWavelengthShift();
  return source;
}

// The context's own database wins; without one, or when its callback returns null, the global one
// serves, loaded first if a path is set. An empty path is no failure by itself: whatever that
// database already holds is used, and having zero elements is the error.
const atomdata::ElementDBase* SearchDatabase(const Spectrum& spectrum, std::string& error) {
  const SpectrumContext& context = spectrum.Context();
  const atomdata::ElementDBase* db = context.elementDatabase ? context.elementDatabase() : nullptr;
  if (!db) {
    const std::string& path = velrix::GetElementDatabasePath();
    if (!path.empty() && !LoadElementDatabase(path, error)) return nullptr;
    db = &atomdata::GetDBase();
  }
  if (db->GetNumElements() == 0) {
    error = "No database of the elements is loaded: the elements cannot be searched.";
    return nullptr;
  }
  error.clear();
  return db;
}

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Fits the marked peaks of a spectrum; the run report in `run`.
bool FitPeaks(Spectrum& spectrum, const FittedPksSettings& settings, const std::atomic<bool>* stop,
              PkFitRunResult& run, std::string* error) {
  // Earlier fits are cleared before the run, so a stopped or failed run cannot pass off old
  // results as its own.
  spectrum.markedPks.ClearFits();
  run = FitMarkedPeaks(CountsView(spectrum), settings, spectrum.markedPks, stop);
  if (run.MayApply()) return true;
  return Fail(error, run.aborted ? "The profile fit was stopped." : run.error);
}

bool ApplyCalibration(Spectrum& spectrum, const EnergyCalibration& cal, std::string* error) {
  // The negated comparison also rejects NaN, which a test for gain <= 0 would let through. Gain
  // and offset are assigned only after both pass, so a rejected calibration leaves the old pair
  // whole.
  if (!(cal.gain > 0.0) || !std::isfinite(cal.gain) || !std::isfinite(cal.offset))
    return Fail(error, "The calibration would give a gain that is not positive.");
  spectrum.gain = cal.gain;
  spectrum.offset = cal.offset;
  return true;
}

}  // namespace

bool Spectrum::FitMarkedPeaks(const FittedPksSettings& settings, std::string* error, const std::atomic<bool>* stop,
                              PkFitRunResult* run) {
  PkFitRunResult local;
  // The report is filled even when the fit fails, so a caller passing run can read why.
  PkFitRunResult& report = run ? *run : local;
  return FitPeaks(*this, settings, stop, report, error);
}

bool Spectrum::FitECal(const FittedPksSettings& settings, double e1, double e2, std::string* error,
                       const std::atomic<bool>* stop) {
  if (markedPks.GetNumPks() == 0) return Fail(error, "No peak is marked to calibrate with.");
  PkFitRunResult run;
  if (!FitPeaks(*this, settings, stop, run, error)) return false;
  return Calibrate(e1, e2, error);
}

bool Spectrum::FitECal(const FittedPksSettings& settings, std::span<const double> referenceKeV, std::string* error,
                       const std::atomic<bool>* stop) {
  // Energies pair with marks by count, so two energies for three marks are refused here, before
  // FitPeaks clears the earlier fits.
  if (referenceKeV.size() != markedPks.GetNumPks())
    return Fail(error, "Every marked peak needs one reference energy to calibrate with.");
  PkFitRunResult run;
  if (!FitPeaks(*this, settings, stop, run, error)) return false;
  const std::optional<EnergyCalibration> cal =
      velrixeds::FitEnergyCalibration(run, CountsView(*this), markedPks, referenceKeV);
  if (!cal) return Fail(error, "The fitted peaks do not give a calibration: at least two distinct peaks are needed.");
  return ApplyCalibration(*this, *cal, error);
}

bool Spectrum::IdentifyElements(std::string* error) {
  std::string why;
  const atomdata::ElementDBase* db = SearchDatabase(*this, why);
  if (!db) return Fail(error, why);
  // The qualifier is needed: inside this method the plain name finds the member, which hides the
  // free function.
  velrixeds::IdentifyElements(*db, IdentifyInputOf(*this, *db), Context().searchSettings, markedPks, matchedEls);
  return true;
}

void Spectrum::SearchSourceMatches() {
  velrixeds::SearchSourceMatches(ScatterSourceOf(*this), Context().searchSettings, markedPks, matchedEls);
}

void Spectrum::SelectBestElements() { velrixeds::SelectBestElements(Context().searchSettings, markedPks, matchedEls); }

bool Spectrum::DirectIdentifyElements(std::string* error) {
  const SpectrumCounts view = CountsView(*this);
  // Tested before SearchDatabase, so an uncalibrated spectrum does not cause a database load.
  if (!view.IsCalibrated()) return Fail(error, "The spectrum has no channels or no energy calibration to search.");
  std::string why;
  const atomdata::ElementDBase* db = SearchDatabase(*this, why);
  if (!db) return Fail(error, why);
  velrixeds::DirectIdentifyElements(*db, view, ScatterSourceOf(*this), Context().searchSettings, directSearch);
  return true;
}

}  // namespace velrixeds
