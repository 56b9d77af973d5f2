/*
 * Translates a material calibration and a sample into physcore records, and drives the solves for
 * composition and thickness. A record is sized with SetDims, given intensities and the handles
 * from InitSource and InitCalc, and passed to CalcCThick or CalcThick. Those two lend the library
 * a callback that supplies reference factors, either from a calibration polynomial or from the
 * nearest standard. CalcAlpha works without physcore records and iterates the alpha model through
 * kolmmath. Results go into the sample's own standard record, with status text and iteration count
 * beside them, and a cleared run flag keeps them from being written.
 */
#include "material/fpbridge.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "kolmmath/solvers.h"
#include "material/alphareduction.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
#include "velrix/context.h"
#include "velrix/source.h"

namespace material {

namespace {

using physcore::FPCalcStruct;
using physcore::ResultStruct;

// The composition budget of the analytes: total weight less the knowns.
double AnalyteBudget(const BaseMaterialCal& cal) {
  // With a total weight of 100 and knowns of 5 and 15, the analytes share 80.
  double knowns = 0.0;
  for (unsigned k = 0; k < cal.GetNKnowns(); ++k) knowns += cal.GetKnown(k).concentration;
  return cal.totalWeight - knowns;
}

double SumI(const double* I, unsigned n) { return std::accumulate(I, I + n, 0.0); }

// Ends a computation that could not start: nothing is written but the
// status and a zero iteration count.
bool Refuse(BaseQntSampleStruct& sample, int code) {
  sample.iterations = 0;
  sample.status = GetFPResultStr(code);
  return false;
}

// Whether a solve's results may be written: a stopped solve has none.
bool WasStopped(const std::atomic<bool>& run, const ResultStruct& result) {
  // True means the results must not be used. Either sign is enough: the flag can be cleared after
  // the library last looked at it, or the library can report the stop itself.
  return !run.load() || result.code == physcore::kStopped;
}

// The record of a sample set up for the calibration, with its FP reduction.
const FPReduction* CheckedFP(const FPCalcStruct& record, const BaseMaterialCal& cal) {
  const auto* fp = dynamic_cast<const FPReduction*>(cal.GetReduction());
  const unsigned n = cal.GetNAnalytes();
  // The solves index the record, the reduction and the calibration with the same analyte number,
  // so the three counts must agree and be non-zero.
  if (!fp || fp->GetNAnalytes() != n || record.n != n || n == 0) return nullptr;
  if (!record.calcs || !record.I || !record.IErr || !record.C || !record.CErr || !record.result) return nullptr;
  return fp;
}

// Thickness of a mass thickness for a standard's density (the mass
// thickness itself when the density is 0), with its error from the
// relative error.
void WriteThickness(const FPCalcStruct& record, BaseStandardCal& standard) {
  // Undoes SetThickness: a mass thickness of 100 at density 2 gives a thickness of 50, and a
  // relative error of 0.1 becomes an absolute error of 5.
  const double t = standard.density != 0.0 ? record.massThickness / standard.density : record.massThickness;
  standard.thickness = t;
  standard.thicknessError = t * record.thicknessError;
}

// Whether analyte i gets a reference factor at all: an analyte without a
// calculation, without a measured line group in it, or that takes the
// balance as the difference analyte contributes no intensity to the solve,
// so no standard is needed for it.
bool NeedsFactor(const FPCalcStruct& record, const BaseMaterialCal& cal, unsigned i, int thicknessAnalyte) {
  if (record.calcs[i] == 0) return false;
  // The difference analyte is exempt unless it is also the thickness analyte.
  if (static_cast<int>(i) != thicknessAnalyte && !cal.differenceAnalyte.empty() &&
      cal.GetAnalyte(i).name == cal.differenceAnalyte)
    return false;
  auto calc = physcore::GetCalculation(record.calcs[i]);
  return calc && i < calc->GetNumAnalytes() && calc->GetAnalyte(i).measured;
}

// The reference factor of analyte i from calibration standard s, computed
// with the sample's calculation handles. Its relative error holds the
// standard's counting error besides what the library gives (the error of
// the standard's composition): the factor is the standard's measured
// intensity over its theoretical one.
bool StandardFactor(const std::atomic<bool>& run, const FPCalcStruct& sampleRecord, const BaseMaterialCal& cal,
                    const FPReduction& fp, unsigned s, unsigned n, unsigned i, double& factor, double& error) {
  // The standard is handled like a sample of its own: a temporary record takes its composition,
  // intensities and thickness, while handles and maximum sigma come from the running solve. n must
  // equal the standard's analyte count, otherwise InitStandard refuses and there is no factor.
  const BaseStandardCal& standard = cal.GetBaseCalStandard(s);
  FPCalcHolder holder;
  FPCalcStruct record;
  holder.SetDims(n, record);
  if (!holder.InitStandard(standard)) return false;
  std::copy_n(sampleRecord.calcs, std::min(n, sampleRecord.n), holder.handles.begin());
  record.secondary = fp.GetSecondary();
  record.maxSigma = sampleRecord.maxSigma;
  SetThickness(record, standard, fp.IsThinFilm());
  ResultStruct result;
  if (!physcore::CalcStndFacts(run, record, i, factor, error, result)) return false;
  // The two relative errors add in quadrature: 0.03 from the library and 0.04 from counting give
  // 0.05. With zero intensity the quotient is undefined, so the library's error stands alone.
  if (i < n && record.I[i] != 0.0) error = std::hypot(error, record.IErr[i] / record.I[i]);
  return true;
}

}  // namespace

// --- FPCalcHolder ------------------------------------------------------------

void FPCalcHolder::SetDims(unsigned n, FPCalcStruct& record) {
  // The record only borrows these vectors. Its pointers hold while the holder lives and the
  // vectors keep their size, so a change of size must go through SetDims again. Entries already
  // there keep their values, and added ones start at 0.
  handles.resize(n, 0);
  I.resize(n, 0.0);
  IError.resize(n, 0.0);
  C.resize(n, 0.0);
  CError.resize(n, 0.0);
  result.resize(n, 0.0);
  record.n = n;
  record.calcs = handles.data();
  record.I = I.data();
  record.IErr = IError.data();
  record.C = C.data();
  record.CErr = CError.data();
  record.result = result.data();
}

bool FPCalcHolder::InitStandard(const BaseStandardCal& standard) {
  // A standard with another analyte count is refused before anything is written, since its columns
  // would not line up with the record.
  if (standard.GetNAnalytes() != GetN()) return false;
  for (unsigned i = 0; i < GetN(); ++i) {
    C[i] = standard.GetC(i);
    CError[i] = standard.GetCError(i);
    I[i] = standard.GetI(i);
    IError[i] = standard.GetIError(i);
    result[i] = 0.0;
  }
  return true;
}

// --- Set-up ------------------------------------------------------------------

void SetThickness(FPCalcStruct& record, const BaseStandardCal& standard, bool thinFilm) {
  double mass = 0.0;
  // A thickness of 50 at density 2 gives a mass thickness of 100. With density 0 the thickness
  // field is taken as a mass thickness already, and a sample that is not a thin film gets 0.
  if (thinFilm) mass = standard.density != 0.0 ? standard.density * standard.thickness : standard.thickness;
  record.massThickness = mass;
  // A non-zero mass implies a non-zero thickness, so the division is defined. The record wants a
  // relative error: 5 on a thickness of 50 is 0.1.
  record.thicknessError = mass != 0.0 ? standard.thicknessError / standard.thickness : 0.0;
}

physcore::Handle InitSource(const velrix::SourceStruct& source, std::string* error) {
  velrix::EnsureUserElementDatabase();
  std::vector<physcore::FPSourcePt> continuum, lines;
  continuum.reserve(source.continuum.size());
  lines.reserve(source.lines.size());
  for (const velrix::SourcePoint& p : source.continuum) continuum.push_back({p.energy, p.intensity});
  for (const velrix::SourcePoint& p : source.lines) lines.push_back({p.energy, p.intensity});
  // The record's lines are heights over its continuum:
  // the engine reads them so.
  return physcore::AllocateSource(source.voltage, continuum, lines, source.type, error,
                                  physcore::kLineHeightOverContinuum);
}

physcore::Handle InitCalc(physcore::Handle source, const char* instrument, const BaseMaterialCal& cal,
                          double incidenceDeg, double takeoffDeg, std::string* error) {
  velrix::EnsureUserElementDatabase();
  // A null instrument counts as the empty name.
  const std::string_view set = instrument ? instrument : "";
  std::vector<physcore::FPAnalyteStruct> analytes(cal.GetNAnalytes());
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    physcore::FPAnalyteStruct& r = analytes[i];
    // Peak energy and width apply only to the instrument named in the analyte; for another one the
    // record keeps its default values.
    if (a.instrumentName == set) {
      r.peakEnergy = a.peakEnergy;
      r.peakWidth = a.peakWidth;
    }
    r.symbol = a.element.substr(0, 2);
    r.stoichiometry = a.stoichiometry.substr(0, 255);
    r.name = a.name;
  }
  std::vector<physcore::FPKnownStruct> knowns(cal.GetNKnowns());
  for (unsigned k = 0; k < cal.GetNKnowns(); ++k)
    knowns[k] = {cal.GetKnown(k).stoichiometry.substr(0, 255), cal.GetKnown(k).concentration};
  return physcore::AllocateCalculation(incidenceDeg, takeoffDeg, source, analytes, knowns, cal.differenceAnalyte,
                                       cal.totalWeight, nullptr, error);
}

// Returns the index of the standard whose intensity for this analyte lies closest, or -1 when none
// is usable. With standards at 100 and 220 and a measured 150, the distances are 50 and 70, so
// index 0 wins.
int FindNearestStandard(const BaseMaterialCal& cal, unsigned analyte, double intensity) {
  int best = -1;
  double bestDistance = 0.0;
  for (unsigned s = 0; s < cal.GetNStandards(); ++s) {
    const BaseStandardCal& standard = cal.GetBaseCalStandard(s);
    // A factor relates intensity to composition, so a standard with a zero in either is passed
    // over.
    if (standard.GetI(analyte) == 0.0 || standard.GetC(analyte) == 0.0) continue;
    const double distance = std::fabs(standard.GetI(analyte) - intensity);
    // The strict comparison keeps the earlier standard on a tie.
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(s);
      bestDistance = distance;
    }
  }
  return best;
}

std::string GetFPResultStr(int code) { return physcore::ResultText(code); }

// --- FP solves ---------------------------------------------------------------

bool CalcCThick(const std::atomic<bool>& run, FPCalcStruct& record, int thicknessAnalyte, BaseMaterialCal& cal,
                BaseQntSampleStruct& sample) {
  const FPReduction* fp = CheckedFP(record, cal);
  const unsigned n = cal.GetNAnalytes();
  if (!fp || thicknessAnalyte >= static_cast<int>(n)) return Refuse(sample, physcore::kInvalidInput);
  const bool thin = fp->IsThinFilm();

  // Starting composition: each analyte from its nearest standard, or its
  // share of the budget by intensity.
  const double sumI = SumI(record.I, n);
  const double budget = AnalyteBudget(cal);
  for (unsigned i = 0; i < n; ++i) {
    const int s = FindNearestStandard(cal, i, record.I[i]);
    if (s < 0) {
      // With intensities 30 and 10 and a budget of 80, the shares are 60 and 20.
      record.C[i] = sumI != 0.0 ? budget * record.I[i] / sumI : 0.0;
    } else if (static_cast<int>(i) != thicknessAnalyte) {
      record.C[i] = cal.GetBaseCalStandard(static_cast<unsigned>(s)).GetC(i);
    } else {
      // For the thickness analyte the nearest standard supplies the starting thickness instead of
      // a concentration, which follows below from the balance.
      SetThickness(record, cal.GetBaseCalStandard(static_cast<unsigned>(s)), thin);
    }
  }
  if (thicknessAnalyte >= 0) {
    double others = 0.0;
    for (unsigned i = 0; i < n; ++i)
      if (static_cast<int>(i) != thicknessAnalyte) others += record.C[i];
    // The thickness analyte takes what the others leave: a budget of 100 with 30 and 50 used
    // leaves 20. Others that exceed the budget would make it negative, so it stops at 0.
    record.C[thicknessAnalyte] = std::max(0.0, budget - others);
  }

  // Factors: the calibration polynomial of an analyte that has one (set on
  // the first call; the library keeps the array), else the factor of the
  // nearest standard, computed once per analyte and standard in this solve.
  struct Factors {
    // One object per callback call, indexed by analyte. A standard of -1 marks an analyte that
    // used no standard in that call, and it cannot match the lookup, which asks for an index of 0
    // or more.
    std::vector<int> standard;
    std::vector<double> factor, error;
  };
  std::vector<Factors> earlier;
  bool firstCall = true;
  auto callback = [&](const std::atomic<bool>& flag, const FPCalcStruct& rec, double* factors,
                      double* errors) -> bool {
    Factors now{std::vector<int>(n, -1), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    for (unsigned i = 0; i < n; ++i) {
      const FPAnalyte& analyte = fp->GetAnalyte(i);
      if (analyte.HasCalibration()) {
        if (firstCall) {
          factors[i] = analyte.Compute(rec.I[i]);
          errors[i] = 0.0;
        }
        continue;
      }
      if (!NeedsFactor(rec, cal, i, thicknessAnalyte)) {
        factors[i] = 0.0;
        errors[i] = 0.0;
        continue;
      }
      const int s = FindNearestStandard(cal, i, rec.I[i]);
      if (s < 0) return false;
      // All earlier calls are searched, not just the last one, so an analyte that swings between
      // two standards as the solve proceeds does not have their factors computed again.
      auto done = std::find_if(earlier.begin(), earlier.end(), [&](const Factors& f) { return f.standard[i] == s; });
      if (done != earlier.end()) {
        factors[i] = done->factor[i];
        errors[i] = done->error[i];
      } else if (!StandardFactor(flag, rec, cal, *fp, static_cast<unsigned>(s), fp->GetNAnalytes(), i, factors[i],
                                 errors[i])) {
        return false;
      }
      now.standard[i] = s;
      now.factor[i] = factors[i];
      now.error[i] = errors[i];
    }
    earlier.push_back(std::move(now));
    firstCall = false;
    return true;
  };

  ResultStruct result;
  const bool ok = physcore::ComputeCThick(run, callback, record, thicknessAnalyte, result);
  sample.iterations = static_cast<int>(result.iterations);
  // Refuse also resets the iteration count set just above, so a stopped sample shows 0.
  if (WasStopped(run, result)) return Refuse(sample, physcore::kStopped);
  BaseStandardCal& out = sample.GetBaseCalStandard();
  // A solve that was not stopped writes its composition even when it reports failure; the status
  // and the return value tell the difference.
  for (unsigned i = 0; i < n; ++i) out.SetC(i, record.C[i], record.CErr[i]);
  if (cal.GetCalcType() == CalcConcentrationsAndThickness) WriteThickness(record, out);
  sample.status = GetFPResultStr(result.code);
  return ok;
}

bool CalcThick(const std::atomic<bool>& run, FPCalcStruct& record, int analyte, BaseMaterialCal& cal,
               BaseQntSampleStruct& sample) {
  const FPReduction* fp = CheckedFP(record, cal);
  // Unlike in CalcCThick, an analyte is required here, so a negative index is refused too.
  if (!fp || analyte < 0 || analyte >= static_cast<int>(cal.GetNAnalytes()))
    return Refuse(sample, physcore::kInvalidInput);

  auto callback = [&](const std::atomic<bool>& flag, const FPCalcStruct& rec, unsigned a, double& factor,
                      double& error) -> bool {
    const FPAnalyte& calibrated = fp->GetAnalyte(a);
    if (calibrated.HasCalibration()) {
      factor = calibrated.Compute(rec.I[a]);
      error = 0.0;
      return true;
    }
    const int s = FindNearestStandard(cal, a, rec.I[a]);
    if (s < 0) return false;
    const unsigned size = cal.GetBaseCalStandard(static_cast<unsigned>(s)).GetNAnalytes();
    return StandardFactor(flag, rec, cal, *fp, static_cast<unsigned>(s), size, a, factor, error);
  };

  ResultStruct result;
  const bool ok = physcore::ComputeThick(run, callback, record, static_cast<unsigned>(analyte), result);
  sample.iterations = static_cast<int>(result.iterations);
  if (WasStopped(run, result)) return Refuse(sample, physcore::kStopped);
  WriteThickness(record, sample.GetBaseCalStandard());
  sample.status = GetFPResultStr(result.code);
  return ok;
}

// --- Alpha solve -------------------------------------------------------------

bool CalcAlpha(const std::atomic<bool>& run, BaseQntSampleStruct& sample) {
  sample.warnings.clear();
  // Every exit of the function goes through here, so the status is set each time and the warnings
  // text is not left empty.
  auto finish = [&](const std::string& status, bool ok) {
    sample.status = status;
    if (sample.warnings.empty()) sample.warnings = kNoWarnings;
    return ok;
  };
  const BaseMaterialCal& cal = sample.GetBaseCalMatl();
  BaseStandardCal& out = sample.GetBaseCalStandard();
  const auto* alpha = dynamic_cast<const AlphaReduction*>(cal.GetReduction());
  const unsigned n = cal.GetNAnalytes();
  if (!alpha || alpha->GetNAnalytes() != n || out.GetNAnalytes() != n || n == 0) {
    sample.iterations = 0;
    return finish(GetFPResultStr(physcore::kInvalidInput), false);
  }

  std::vector<double> I(n);
  for (unsigned i = 0; i < n; ++i) I[i] = out.GetI(i);
  const double sumI = SumI(I.data(), n);
  // Guards the division by the intensity sum that forms the starting composition.
  if (sumI == 0.0) return finish(kAlphaZeroCounts, false);
  const double budget = AnalyteBudget(cal);
  std::vector<double> C(n);
  for (unsigned i = 0; i < n; ++i) C[i] = I[i] * budget / sumI;

  const ReductionTypes type = alpha->GetType();
  // f_i = C_i - M_i(C), with negative or undefined concentrations taken as
  // 0; each term sees the entries before it already clamped.
  std::vector<double> clamped(n);
  auto residuals = [&](std::span<const double> x, std::span<double> f) {
    std::copy(x.begin(), x.end(), clamped.begin());
    for (unsigned i = 0; i < n; ++i) {
      // The negated test also catches NaN, which a plain less-than-zero test would let through.
      if (!(clamped[i] >= 0.0)) clamped[i] = 0.0;
      // A residual of 0 means that the concentration equals what the model computes from the
      // composition; the solver looks for the C at which this holds for each analyte.
      f[i] = clamped[i] - alpha->GetAnalyte(i).ComputeModel(type, i, I[i], clamped, true);
    }
  };
  unsigned iterations = 0;
  const int code = kolmmath::Broydn(run, C, residuals, iterations);
  sample.iterations = static_cast<int>(iterations);
  // Tested before the solver's code, so that a cancelled run is reported as stopped and not as one
  // that failed to converge.
  if (!run.load()) return finish(GetFPResultStr(physcore::kStopped), false);
  if (code != kolmmath::BroydnSolved) return finish(kAlphaNoConvergence, false);
  // The residuals clamp a copy, not the solver's own values, so the clamp is repeated on the way
  // out.
  for (unsigned i = 0; i < n; ++i) out.SetC(i, C[i] >= 0.0 ? C[i] : 0.0, 0.0);
  return finish(kAlphaSuccess, true);
}

int StndFactsSet::FindStandard(const std::vector<StndFactsSet>& sets, unsigned analyte, int standardIndex) {
  for (size_t i = 0; i < sets.size(); ++i) {
    // The analyte number is tested against the set's size before it is used as an index. The first
    // matching set wins.
    if (analyte < sets[i].GetN() && sets[i].standard[analyte] == standardIndex) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace material
