// The bridge between the calibrations and the FP physics library
// (physcore): source and calculation handles from an acquisition set-up,
// FPCalcStruct records of standards and samples, the concentration and
// thickness solves with the callbacks that supply each analyte's reference
// factor from the nearest calibration standard (or from the analyte's
// calibration polynomial), and the sample solve by the alpha models.
//
// The functions hold no state between calls and run on worker threads; the
// run flag is the worker command's continue flag: clearing it stops a solve,
// which then reports "The computation was stopped" and leaves the sample's
// results as they were.
//
// Units: intensities in counts per second, concentrations in wt%, energies
// in keV, thicknesses in cm (g/cm² when the density is 0), mass thicknesses
// in g/cm², angles in degrees from the sample surface.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "material/calibration.h"
#include "physcore/records.h"

namespace velrix {
class SourceStruct;
}

namespace material {

// One standard's point in a calibration plot or fit.
struct StndPt {
  std::string name;           // standard name
  std::string label;          // calibration or material name
  int elementNumber = 0;      // atomic number of the analyte's element
  double energy = 0.0;        // analyte peak energy, keV
  double I = 0.0;             // analyte intensity, counts per second
  double C = 0.0;             // analyte concentration, wt%
  double CError = 0.0;
  double value = 0.0;         // computed ordinate
  double valueError = 0.0;
  int analyte = -1;           // analyte index; -1 = none
  int use = 0;                // non-zero: the point takes part in fits
  double thickness = 0.0;
  double thicknessError = 0.0;
  double IError = 0.0;        // counts per second
  double density = 0.0;       // g/cm³
};

// Owns the per-analyte arrays an FPCalcStruct points to.
class FPCalcHolder {
public:
  // Sizes every array to n (new entries 0) and points the record at them:
  // n, handles, I, I errors, C, C errors and results. Resizing moves the
  // arrays, so a record set up earlier must be set up again.
  void SetDims(unsigned n, physcore::FPCalcStruct& record);
  // The standard's C, C errors, I and I errors; results zeroed. False when
  // its analyte count is not the holder's size.
  bool InitStandard(const BaseStandardCal& standard);
  unsigned GetN() const { return static_cast<unsigned>(handles.size()); }

  std::vector<physcore::Handle> handles;
  std::vector<double> I, IError, C, CError, result;
};

// The standard factors chosen for one layer (or one bulk calibration)
// during a solve: per analyte the index of the standard that gave the
// factor (-1: none, the factor came from the analyte's polynomial), the
// factor and its error. A new set of n analytes holds -1, 0 and 0.
struct StndFactsSet {
  explicit StndFactsSet(unsigned n = 0) : standard(n, -1), factor(n, 0.0), factorError(n, 0.0) {}
  unsigned GetN() const { return static_cast<unsigned>(standard.size()); }

  // The first set of the list whose standard for that analyte is the given
  // one; -1 when none (or when the analyte lies beyond a set).
  static int FindStandard(const std::vector<StndFactsSet>& sets, unsigned analyte, int standardIndex);

  std::vector<int> standard;
  std::vector<double> factor;
  std::vector<double> factorError;
};

// What the standard-factor callbacks of a solve work from: the calibration
// being computed and the sets chosen so far in this run.
struct StndFactsContext {
  explicit StndFactsContext(const BaseMaterialCal& calibration) : cal(calibration) {}
  const BaseMaterialCal& cal;
  std::vector<StndFactsSet> sets;
};

// Mass thickness (g/cm²) of a standard when thin film: density × thickness,
// or the thickness itself when the density is 0; else 0 (bulk). The relative
// thickness error is thickness error / thickness when the mass thickness is
// not 0, else 0.
void SetThickness(physcore::FPCalcStruct& record, const BaseStandardCal& standard, bool thinFilm);

// A source handle for the set-up's excitation (continuum and line points
// as they stand: the continuum may step at edges, and each line is read as
// its height over the continuum, physcore::kLineHeightOverContinuum); the
// current user's element database is loaded first.
// 0 when the library refuses the source (error receives why).
physcore::Handle InitSource(const velrix::SourceStruct& source, std::string* error = nullptr);

// A calculation handle for the calibration under that source and geometry:
// one analyte record per analyte (its peak energy and width only when the
// analyte is measured with that instrument, else 0: it then takes part in
// the matrix only), one known record per known constituent, the difference
// analyte and the total weight. 0 on failure (error receives why).
physcore::Handle InitCalc(physcore::Handle source, const char* instrument, const BaseMaterialCal& cal,
                          double incidenceDeg, double takeoffDeg, std::string* error = nullptr);

// The calibration standard nearest in intensity x for analyte a among those
// with non-zero I and C of that analyte; the first on a tie; -1 when none.
int FindNearestStandard(const BaseMaterialCal& cal, unsigned analyte, double intensity);

// The text of a physcore result code ("Success", ...).
std::string GetFPResultStr(int code);

// Concentrations (and, with thicknessAnalyte >= 0, the thickness) of a
// sample by fundamental parameters. The caller has set up record for the
// sample: FPCalcHolder::SetDims with the analyte count, InitStandard with the
// sample's result standard, SetThickness with the reduction's thin-film
// flag, the secondary flag and max sigma of the FPReduction, and the
// calculation handle of each analyte. The starting composition comes from
// the nearest standards. The results go to the sample's result standard (C
// and C errors; the thickness when the calibration computes both), its
// iteration count and its status text. False, with the status saying why,
// when the solve fails, is stopped, or the calibration has no FP reduction
// or another analyte count.
bool CalcCThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int thicknessAnalyte,
                BaseMaterialCal& cal, BaseQntSampleStruct& sample);

// The thickness of a sample of known composition (record.C) from one
// analyte's intensity; set up as for CalcCThick.
bool CalcThick(const std::atomic<bool>& run, physcore::FPCalcStruct& record, int analyte, BaseMaterialCal& cal,
               BaseQntSampleStruct& sample);

// Concentrations of a sample by its calibration's alpha reduction: the
// roots of C_i = M_i(C) for the model terms with the instrument polynomial
// at the sample's intensities. Status "Success", "Total counts cannot be
// 0", "Unable to converge on solution" (or stopped); warnings "No warnings"
// when the solve left none.
bool CalcAlpha(const std::atomic<bool>& run, BaseQntSampleStruct& sample);

// Texts of the alpha solve.
inline constexpr const char* kAlphaSuccess = "Success";
inline constexpr const char* kAlphaZeroCounts = "Total counts cannot be 0";
inline constexpr const char* kAlphaNoConvergence = "Unable to converge on solution";
inline constexpr const char* kNoWarnings = "No warnings";

}  // namespace material
