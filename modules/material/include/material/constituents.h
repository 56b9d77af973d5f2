// The records a material is made of: known constituents (compounds of fixed
// concentration), analytes (elements whose concentration is determined) and
// standards (reference samples with one concentration per analyte).
//
// Units: concentrations in wt%, thicknesses in cm (a mass thickness in g/cm²
// when the density is 0), densities in g/cm³.
//
// Each record has its archive block (version first; an unknown version
// raises platform::ArchiveError badIndex named "<Class>Serialize"), its
// registry form (every reader resets to the defaults first, so a missing
// value reads as its default) and its private clipboard block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace material {

class BaseMaterial;
class Clipboard;

// How a concentration is shown; stored as an int.
enum ConcTypes : int { ConcWtPercent = 0, ConcPpm = 1, ConcPpb = 2 };
// What a reduction computes; stored as an int.
enum CalcTypes : int {
  CalcConcentrations = 0,
  CalcThickness = 1,
  CalcConcentrationsAndThickness = 2,
  CalcNothing = 3
};
// The reduction model of a calibration; stored as an int.
enum ReductionTypes : int {
  NoReduction = 0,
  FundamentalParameters = 1,
  LachanceTraill = 2,
  ClaisseQuintin = 3,
  RasberryHeinrich = 4,
  ThicknessPolynomial = 5
};
// The unit in which a material shows thicknesses; stored as an int.
enum ThicknessUnitTypes : int { ThicknessNanometres = 0, ThicknessMicrometres = 1 };

// Displayed units per stored unit: 1e7 (nm per cm) or 1e4 (µm per cm); 1.0
// when the density is 0 (the thickness is then a mass thickness in g/cm²).
double GetThickUnitsMul(double density, ThicknessUnitTypes units);
// "nm", "µm", or "g/cm²" when the density is 0 (UTF-8).
const char* GetThickUnitsStr(double density, ThicknessUnitTypes units);
// "wt%", "ppm", "ppb"; a type outside 0..2 is taken as wt%.
const char* GetConcTypeStr(ConcTypes type);
// The scale factor of each type: 1.0, 1e6, 1e9 (the calibrations scale by
// these; a type outside 0..2 gives 1.0).
double GetConcTypeFact(ConcTypes type);

// A compound of known, fixed concentration (a matrix oxide, say).
class KnownConstituent {
public:
  KnownConstituent() = default;
  KnownConstituent(std::string stoichiometry, double concentration)
      : stoichiometry(std::move(stoichiometry)), concentration(concentration) {}

  bool operator!=(const KnownConstituent& other) const;
  bool operator==(const KnownConstituent& other) const { return !(*this != other); }

  void Default();
  // Version 1: stoichiometry, concentration.
  void Serialize(platform::Archive& ar);
  // The known-constituent block under "Velrix Known"; false when the
  // clipboard refuses it.
  bool CopyBin(Clipboard& clipboard) const;
  // "Stoichiometry" (text), "Concentration" (double).
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const platform::RegKey& key);

  std::string stoichiometry;   // formula as the element database parses it
  double concentration = 0.0;  // wt%
};

// An element whose concentration is to be determined.
class Analyte {
public:
  Analyte() = default;
  Analyte(std::string name, std::string element, std::string stoichiometry)
      : name(std::move(name)), element(std::move(element)), stoichiometry(std::move(stoichiometry)) {}
  Analyte(const Analyte&) = default;
  Analyte& operator=(const Analyte&) = default;
  virtual ~Analyte() = default;

  bool operator!=(const Analyte& other) const;
  bool operator==(const Analyte& other) const { return !(*this != other); }

  // Version 1: stoichiometry, name, element. A derived analyte appends its
  // own blocks.
  virtual void Serialize(platform::Archive& ar);
  virtual void Default();
  // The clipboard format of this record's block ("Velrix Analyte").
  virtual unsigned GetFormatType() const;
  // The archive block under GetFormatType(); false when the clipboard
  // refuses it.
  virtual bool CopyBin(Clipboard& clipboard) const;

  std::string name;           // unique within the material
  std::string element;        // symbol as the element database spells it
  std::string stoichiometry;  // formula the analyte is reported as ("Fe2O3", "Fe1")

protected:
  friend class BaseMaterial;
  // "Stoichiometry", "Name", "Element" (texts).
  virtual void WriteRegistry(platform::RegKey& key) const;
  virtual void ReadRegistry(const platform::RegKey& key);
};

// A reference sample: one concentration and error per analyte of its
// material, in the material's analyte order, and a thickness and density.
class Standard {
public:
  Standard() = default;
  // Both arrays sized n and zeroed.
  explicit Standard(int n);
  Standard(const Standard&) = default;
  Standard& operator=(const Standard&) = default;
  virtual ~Standard() = default;

  bool operator!=(const Standard& other) const;
  bool operator==(const Standard& other) const { return !(*this != other); }

  unsigned GetNAnalytes() const { return static_cast<unsigned>(C_.size()); }
  // Index i below GetNAnalytes(); an index beyond reads 0.0 and SetC ignores it.
  double GetC(unsigned i) const;
  double GetCError(unsigned i) const;
  void SetC(unsigned i, double c, double cError);
  // The concentration left for a difference analyte: 100 minus the sum of
  // the concentrations, 0.0 when that is not positive; 100.0 without
  // analytes.
  double GetDifference() const;
  // Clears computed results: concentrations and errors for
  // CalcConcentrations and CalcConcentrationsAndThickness, thickness and
  // its error for CalcThickness and CalcConcentrationsAndThickness. The
  // density is kept.
  void ResetAnalysis(CalcTypes type);

  // Version 3: name, n, thickness, thickness error, density, n pairs
  // (C, C error). Versions 1 and 2 are read.
  virtual void Serialize(platform::Archive& ar);
  // Defaults for every field; the arrays keep their size, all 0.0.
  virtual void Default();
  virtual unsigned GetFormatType() const;  // "Velrix Standard"
  // Column operations, the same on both arrays. InsertAnalyte at or beyond
  // the end grows the arrays to i + 1; the others ignore indexes beyond.
  virtual void InsertAnalyte(unsigned i);
  virtual void RemoveAnalyte(const BaseMaterial& material, unsigned i);
  virtual void MoveAnalyte(unsigned from, unsigned to);
  virtual void SwapAnalytes(unsigned i, unsigned j);
  // The standard block, then the names of the material's analytes in its
  // order, so that a paste into another material matches columns by name.
  virtual bool CopyBin(const BaseMaterial& material, Clipboard& clipboard) const;
  // "Name" (text), "Thickness", "Thickness Error", "Density" (doubles),
  // "Concentration" and "Concentration Error" (n doubles, binary).
  virtual void WriteRegistry(platform::RegKey& key) const;
  // Reads a standard of n analytes; arrays of another stored size read as
  // zeros.
  virtual void ReadRegistry(unsigned n, const platform::RegKey& key);

  // The trailing analyte names of a standard's clipboard block.
  static void WriteAnalyteNames(platform::Archive& ar, const BaseMaterial& material);

  std::string name;             // unique within the material
  double thickness = 0.0;       // cm; g/cm² when the density is 0
  double thicknessError = 0.0;  // same unit as the thickness
  double density = 1.0;         // g/cm³

protected:
  std::vector<double> C_;       // wt%, one per analyte
  std::vector<double> CError_;  // wt%, same size
};

}  // namespace material
