// physcore: the fundamental-parameters (FP) engine.
//
// Handles: sources and calculations live in process-wide tables guarded by a
// mutex; a handle is a 32-bit integer, 0 for none.  Every call is re-entrant:
// several analyses may run at once on different threads; a calculation in
// use stays alive until the last user is done even when it is freed
// meanwhile.  Freeing 0 or an unknown handle does nothing.
//
// The run flag ("continue flag") is read at every iteration and between the
// line computations; clearing it from another thread ends the call with
// kStopped.
//
// Effects: every solver and layer operation computes with the record's
// secondary flag and its FPEffects (cascade, tertiary, excitation by the
// coherently and incoherently scattered beam), all on unless the caller
// turns them off (records.h).
//
// Errors: standard-factor errors and thickness errors are relative; the
// factor error holds what the standard's composition and thickness errors
// bring (through d ln I / d ln C_j and d ln I / d ln t), not the standard's
// own counting error, which callers add when they want it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "physcore/calculation.h"
#include "physcore/records.h"

namespace atomdata {
class ElementDBase;
}

namespace physcore {

// Source types accepted by AllocateSource; only X-ray excitation is modelled.
enum SourceType : int { kXRaySource = 0, kElectronSource = 1, kProtonSource = 2 };

// Handles -----------------------------------------------------------------

// A source handle, 0 when the spectrum is not usable or the source is not
// an X-ray source (error receives why).  The continuum may hold steps (two
// or more points at one energy).  lineScale says what the line points'
// numbers mean: photons (the default), or the height over the continuum as
// the source records hold it (records.h; what InitSource passes).
Handle AllocateSource(double tubeVoltageKV, std::span<const FPSourcePt> continuum, std::span<const FPSourcePt> lines,
                      int sourceType = kXRaySource, std::string* error = nullptr,
                      SourceLines lineScale = kLinePhotons);

// A calculation handle, 0 on bad input (error receives why).  Source 0 is
// accepted (a calculation for composition questions and for copies bound to
// another source).  The element data come from dbase, or from the process's
// element database (atomdata::GetDBaseSnapshot) when dbase is null.
Handle AllocateCalculation(double incidenceDeg, double takeoffDeg, Handle source,
                           std::span<const FPAnalyteStruct> analytes, std::span<const FPKnownStruct> knowns,
                           const std::string& differenceAnalyte, double totalWeight,
                           std::shared_ptr<const atomdata::ElementDBase> dbase = nullptr,
                           std::string* error = nullptr);

void FreeSource(Handle source);
void FreeCalculation(Handle calculation);

bool IsCalcAllocated(Handle calculation);
// True when handles[i] == handle already occurs in handles[0 .. i-1].
bool IsCalcUsed(const Handle* handles, unsigned i, Handle handle);
// The objects behind handles; null for 0 or unknown handles.
std::shared_ptr<const CalcStruct> GetCalculation(Handle calculation);
std::shared_ptr<const Source> GetSource(Handle source);

// Standard factors and solvers --------------------------------------------

// Factors of every analyte of a sample, called by ComputeCThick at each
// iteration with the same arrays (what the callback left in them stays
// there).  Returns false to stop the solve.
using FactorsCallback =
    std::function<bool(const std::atomic<bool>& run, const FPCalcStruct& record, double* factors, double* errors)>;
// Factor of one analyte, called once by ComputeThick.
using FactorCallback = std::function<bool(const std::atomic<bool>& run, const FPCalcStruct& record, unsigned analyte,
                                          double& factor, double& error)>;

// Standard factor (measured over theoretical intensity) of one analyte of a
// described standard, and its relative error.  Reads the record's C, C
// errors, I, mass thickness, thickness error, secondary flag and effects (not max
// sigma).  False with code 1 (no calculation), 3 (I = 0), 6 (theoretical 0),
// 8 (bad record) or 10 (stopped).
bool CalcStndFacts(const std::atomic<bool>& run, const FPCalcStruct& record, unsigned analyte, double& factor,
                   double& error, ResultStruct& result);

// Concentrations (and, with thicknessAnalyte >= 0, the mass thickness) of a
// sample from its measured intensities.  Each measured analyte obeys
// I_i = f_i * I_theo,i(C, t) with its own calculation.  Closure: the known
// constituents are fixed; the budget D = total - knowns; the thickness
// analyte, else the difference analyte, takes the balance of D; without
// either the analytes solved from their intensities are normalised to what
// the others leave of D (a bulk sample's intensities do not fix the scale of
// its composition; code 9 when nothing is left).  Analytes without a line
// group, without a factor or with handle 0 keep their concentration and only
// take part in the matrix.  C holds the starting values (when they sum to
// zero the start is D * I_i / sum I).  Convergence: the largest relative
// change of C (and t) below max sigma; at most 100 iterations.  Writes C, C
// errors, mass thickness and its relative error, result (the theoretical
// intensities) and the iteration count.  Codes: 0, 1, 3, 5, 6, 7, 8, 9, 10.
bool ComputeCThick(const std::atomic<bool>& run, const FactorsCallback& factors, FPCalcStruct& record,
                   int thicknessAnalyte, ResultStruct& result);

// Mass thickness of a sample of known composition from one analyte's
// intensity: the root of I = f * I_theo(t), which rises from 0 and saturates
// at the bulk value; an intensity at or above f times the bulk value has no
// solution (code 7).  Writes the mass thickness and its relative error
// sqrt((sI/I)^2 + (sf/f)^2) / (d ln I / d ln t).  Codes: 0, 1, 3, 6, 7, 8, 10.
bool ComputeThick(const std::atomic<bool>& run, const FactorCallback& factor, FPCalcStruct& record,
                  unsigned analyte, ResultStruct& result);

// Penetration (information) depth, in g/cm^2, of radiation of energy E in the
// material made of the given constituents: PenetrationDepth99 of the
// material's mass attenuation coefficient, at normal incidence.  The named
// difference constituent (matched by stoichiometry) takes totalWeight minus
// the others; the composition is then normalised to its sum.  False for a
// non-positive energy, an unknown formula or a zero composition.
bool ComputePenetration(double energyKeV, std::span<const FPKnownStruct> constituents,
                        const std::string& differenceConstituent, double totalWeight, double& depth,
                        std::shared_ptr<const atomdata::ElementDBase> dbase = nullptr);

// Layer operations (the multi-layer solver) ------------------------------

// An attenuation table for the calculation behind the handle (null for an
// unknown handle); free it with FreeAttenuationStruct.  edges: the
// absorption edges of the layers above, where the transmission steps.
AttenuationStruct* BuildAttenuationStruct(Handle calculation, AttenuationStruct::TransmissionFunction transmission,
                                          std::vector<double> edges = {});
AttenuationStruct* BuildAttenuationStruct(const CalcStruct& calculation,
                                          AttenuationStruct::TransmissionFunction transmission,
                                          std::vector<double> edges = {});
void FreeAttenuationStruct(AttenuationStruct* table);

// CalcStndFacts with the incident beam attenuated by the table (null: none).
bool CalcStndFactsLayers(const std::atomic<bool>& run, const FPCalcStruct& record, unsigned analyte, double& factor,
                         double& error, ResultStruct& result, const AttenuationStruct* attenuation);

// Copies n = record.n concentrations into the record.
void CopyC(const double* C, FPCalcStruct& record);
// Closure of a layer's concentrations: the difference analyte of the first
// analyte's calculation takes the balance of the budget; without one the
// concentrations stay as they are.  False when a concentration is not
// finite, the record has no calculation, or the analytes sum to zero.
bool NormalizeC(const FPCalcStruct& record);

// Residuals of a list of analytes that share one calculation (that of
// analytes[0]): out[k] = (factors[k] * I_theo(analytes[k]) - I) / I for the
// measured intensity I of analytes[k] (the modelled value itself when I is
// 0).  out is indexed by position in the list.  work is not needed (may be
// null).  False when stopped or when an intensity cannot be computed.
bool CalcFPI(const std::atomic<bool>& run, const unsigned* analytes, const double* factors, unsigned count,
             const FPCalcStruct& record, const AttenuationStruct* attenuation, double* out, double* work);
// The theoretical intensity of analyte of the given layer computed with calc
// (a copy bound to another layer's source): the primary, and in secondary
// everything else (secondary, tertiary and scattered excitation, as the
// layer's flags and effects say).
bool CalcFPI(const std::atomic<bool>& run, unsigned analyte, const FPCalcStruct& layer, const CalcStruct& calc,
             const AttenuationStruct* attenuation, double& primary, double& secondary);

// Relative thickness error that the thickness analyte's factor error brings:
// fErr[analyte] / |d ln I / d ln t|; 0 for analyte < 0 or a bulk layer.
double CalcAbsorptionPCError(const FPCalcStruct& layer, const double* fErr, int analyte);
// Concentration errors: C_i * sqrt((sI_i/I_i)^2 + fErr_i^2) / |d ln I_i / d ln C_i|
// for every measured analyte; the balance analyte (the given analyte, else
// the difference analyte) gets the root sum of squares of the others.
void CalcCErrors(FPCalcStruct& layer, const double* fErr, int analyte);

}  // namespace physcore
