// Calibrations: materials whose analytes carry measurement settings, whose
// standards carry measured intensities, and which own a reduction model
// that turns intensities into concentrations and thicknesses.
//
// BaseAnalyteCal, BaseStandardCal and BaseMaterialCal are the abstract
// calibration; the quantification and multi-layer modules derive their
// calibrations, standards and samples from them. BaseQntSampleStruct is the
// abstract record of one quantified sample.
//
// Units: intensities in counts per second, peak energies and widths in keV,
// concentrations in wt% (an analyte reports them in its ConcTypes unit),
// thicknesses in cm (g/cm² when the density is 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "material/materials.h"
#include "material/reduction.h"

namespace material {

class BaseMaterialCal;

// String ids of the calibration texts.
inline constexpr int kIdsNotAnalyzed = 5477;

// A text of the calibration classes by id: the module's string table first,
// then the built-in text ("" for an id of neither).
std::string LoadCalString(int id);

// An analyte with its peak, concentration type and limits, drift correction
// and the acquisition set-up that measures it.
class BaseAnalyteCal : public Analyte {
public:
  BaseAnalyteCal() = default;
  BaseAnalyteCal(const BaseAnalyteCal&) = default;
  BaseAnalyteCal& operator=(const BaseAnalyteCal&) = default;

  bool operator!=(const BaseAnalyteCal& other) const;
  bool operator==(const BaseAnalyteCal& other) const { return !(*this != other); }

  // GetConcTypeFact of the concentration type.
  double GetUnitMult() const;

  // The Analyte block, then version 5: instrument name, peak energy, peak
  // width, concentration type, maximum, minimum, drift correction, drift
  // date (int32 seconds). Versions 1 to 4 are read; another version throws
  // badIndex "AnalyteCalSerialize". The concentration type read is clamped
  // to 0..2.
  void Serialize(platform::Archive& ar) override;
  void Default() override;
  // "Velrix Calibration Analyte"; CopyBin (inherited) writes both blocks
  // under it.
  unsigned GetFormatType() const override;

  double peakEnergy = 0.0;            // keV
  double peakWidth = 0.0;             // keV, full width of the window
  double maxConc = 100.0;             // upper limit, in the concentration type's unit
  double minConc = 0.0;               // lower limit
  ConcTypes concType = ConcWtPercent;
  double driftCorrection = 1.0;       // factor on the intensity; 1.0 = none
  int64_t driftDate = 0;              // seconds since 1970; 0 = never corrected
  std::string instrumentName;         // acquisition set-up whose spectra give the intensity

protected:
  // After the Analyte values: "Peak Energy", "Peak Width", "Concentration
  // Type", "Maximum Concentration", "Minimum Concentration", "Drift
  // Correction", "Drift Correction Date", "Instrument Name". The reader
  // resets to the defaults first; a missing value keeps its default.
  void WriteRegistry(platform::RegKey& key) const override;
  void ReadRegistry(const platform::RegKey& key) override;
};

// A standard with one measured net intensity and its error per analyte.
class BaseStandardCal : public Standard {
public:
  BaseStandardCal() = default;
  // Concentrations, intensities and their errors sized n, all 0.0.
  explicit BaseStandardCal(int n);
  BaseStandardCal(const BaseStandardCal&) = default;
  BaseStandardCal& operator=(const BaseStandardCal&) = default;
  // The Standard part; the intensities sized to its analyte count, all 0.0.
  BaseStandardCal& operator=(const Standard& other);

  bool operator!=(const BaseStandardCal& other) const;
  bool operator==(const BaseStandardCal& other) const { return !(*this != other); }

  // Index i below GetNAnalytes(); an index beyond reads 0.0 and SetI
  // ignores it.
  void SetI(unsigned i, double intensity, double intensityError);
  double GetI(unsigned i) const;
  double GetIError(unsigned i) const;
  // True when there are analytes and the intensities do not sum to 0.
  bool CanCompute() const;
  // Zeroes the intensity (not its error) of every analyte that the
  // calibration measures with that instrument.
  void ResetI(const BaseMaterialCal& cal, const char* instrument);
  // Clears the drift correction (1.0, no date) of every calibration analyte
  // measured with that instrument; the standard itself is not changed.
  void ResetDrift(BaseMaterialCal& cal, const char* instrument) const;

  // The Standard block, then version 2 and n pairs (I, I error). Version 1
  // holds n intensities (errors 0.0). Another version throws badIndex
  // "BaseStandardCalSerialize".
  void Serialize(platform::Archive& ar) override;
  // Standard defaults, all intensities and errors 0.0 (the size is kept).
  void Default() override;
  // Each applies the Standard operation, then the same to the intensities.
  void InsertAnalyte(unsigned i) override;
  void RemoveAnalyte(const BaseMaterial& material, unsigned i) override;
  void MoveAnalyte(unsigned from, unsigned to) override;
  void SwapAnalytes(unsigned i, unsigned j) override;
  // After the Standard values: "Standard Calibration Intensity" and
  // "Standard Calibration Intensity Error" (n doubles, binary). The reader
  // takes each only when it holds exactly n doubles: a bad intensity value
  // leaves both arrays 0.0, a bad error value the errors.
  void WriteRegistry(platform::RegKey& key) const override;
  void ReadRegistry(unsigned n, const platform::RegKey& key) override;

protected:
  std::vector<double> I_;       // counts per second, one per analyte
  std::vector<double> IError_;  // counts per second
};

// A material that owns a reduction, a standard of its own (the
// calibration's composition, thickness and density) and a thickness
// analyte, and whose analytes and standards are calibrated ones.
//
// The reduction always has one entry per analyte: inserting, removing,
// moving and swapping analytes is forwarded to it and to the own standard.
// A derived class supplies the analyte and standard lists; its
// RemoveAnalyte, MoveAnalyte and SwapAnalytes call these versions first and
// then change their own lists, and its analyte insertions go through
// InsertAnalyte (i) before the analyte is added.
class BaseMaterialCal : public BaseMaterial {
public:
  BaseMaterialCal() = default;
  // The reduction is copied through its GetCopy.
  BaseMaterialCal(const BaseMaterialCal& other);
  BaseMaterialCal& operator=(const BaseMaterialCal& other);
  ~BaseMaterialCal() override = default;

  // The material part, the auxiliary text, the reductions (different when
  // only one exists or they differ), the thickness analyte and the own
  // standard.
  bool operator!=(const BaseMaterialCal& other) const;

  // The BaseMaterial defaults and no reduction; the own standard and the
  // thickness analyte are kept.
  void Default() override;
  unsigned GetAnalyteFormatType() const override;  // "Velrix Calibration Analyte"

  void MoveAnalyte(unsigned from, unsigned to) override;
  void SwapAnalytes(unsigned i, unsigned j) override;
  // Nothing reaches the reduction when i is not below GetNAnalytes().
  void RemoveAnalyte(unsigned i) override;

  // The calibrated standards and analytes: the same objects as GetStandard
  // and GetAnalyte.
  virtual BaseStandardCal& GetBaseCalStandard(unsigned i) = 0;
  virtual const BaseStandardCal& GetBaseCalStandard(unsigned i) const = 0;
  virtual BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) = 0;
  virtual const BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) const = 0;

  // Null without a reduction.
  Reduction* GetReduction() { return reduction_.get(); }
  const Reduction* GetReduction() const { return reduction_.get(); }
  // The reduction's type, calculation type and thin-film flag; without a
  // reduction NoReduction, CalcNothing and false.
  ReductionTypes GetReductionType() const;
  CalcTypes GetCalcType() const;
  bool IsThinFilm() const;
  // A fresh reduction of the type for GetNAnalytes() analytes (none for
  // NoReduction or an unknown type). The current one is kept when it has
  // that type and the analyte count. Never throws: a reduction that cannot
  // be made leaves the calibration without one.
  void SetReduction(ReductionTypes type);

  // True when, summed over the calibrated standards in order, both the
  // concentrations and the intensities become non-zero.
  bool CanCompute() const;
  // The own standard's thickness, thickness error and density into standard.
  void AssignThickness(Standard& standard) const;
  // The own standard's concentrations and errors, analyte by analyte.
  void AssignComposition(Standard& standard) const;

  // After the BaseMaterial record: "Reduction Type", the own standard's
  // values in the same key, "Thickness Analyte", and the reduction's record
  // in the subkey "Reduction" (removed when there is no reduction).
  void WriteRegistry(platform::RegKey& key) const;
  // Default, the BaseMaterial record, the own standard for GetNAnalytes(),
  // "Thickness Analyte", SetReduction ("Reduction Type"), then the
  // reduction's record from "Reduction" when that subkey exists.
  void ReadRegistry(const platform::RegKey& key);

  std::string auxText;              // given meaning by the derived classes
  Standard ownStandard;             // the calibration's composition, thickness, density
  std::string thicknessAnalyte;     // analyte name that determines the thickness

protected:
  // The other's reduction copied (none when it has none or the copy fails).
  void CopyRed(const BaseMaterialCal& other);
  // A zero column in every standard and the own standard, and a default
  // reduction entry, at i.
  void InsertAnalyte(unsigned i) override;
  // For a derived Serialize: the reduction type (int32), then the
  // reduction's block when there is one. Loading makes the reduction for
  // GetNAnalytes() analytes first, so the analytes must have been read.
  void SerializeReduction(platform::Archive& ar);

private:
  std::unique_ptr<Reduction> reduction_;
};

// The abstract record of one quantified sample: its calibration, the
// standard that holds its intensities and receives its results, and the
// outcome of the last computation.
class BaseQntSampleStruct {
public:
  BaseQntSampleStruct() = default;
  BaseQntSampleStruct(const BaseQntSampleStruct&) = default;
  BaseQntSampleStruct& operator=(const BaseQntSampleStruct&) = default;
  virtual ~BaseQntSampleStruct() = default;

  // Every field.
  bool operator!=(const BaseQntSampleStruct& other) const;

  virtual const BaseMaterialCal& GetBaseCalMatl() const = 0;
  virtual BaseMaterialCal& GetBaseCalMatl() = 0;
  virtual const BaseStandardCal& GetBaseCalStandard() const = 0;
  virtual BaseStandardCal& GetBaseCalStandard() = 0;

  // Both the calibration and the result standard can compute.
  bool CanCompute() const;
  // No iterations, status "Not Analyzed", and the results of the result
  // standard cleared for the calibration's calculation type.
  void ClearAnalysis();
  // As ClearAnalysis (), then the intensities measured with the instrument
  // zeroed.
  void ClearAnalysis(const char* instrument);

  std::string name;
  bool flag = true;        // given meaning by the derived classes
  int iterations = 0;      // of the last computation
  std::string status;      // outcome of the last computation
  std::string warnings;    // warnings of the last computation
};

}  // namespace material
