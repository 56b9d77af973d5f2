// Reductions: the quantification model of a calibrated material, the rule
// that turns net intensities (counts per second) into concentrations (wt%)
// and thicknesses (cm, or g/cm² for a mass thickness).
//
// Reduction is the abstract base; FPReduction (fpreduction.h), AlphaReduction
// (alphareduction.h) and tPolyReduction (tpolyreduction.h) implement it. A
// calibration owns one reduction or none. The reduction keeps per-analyte
// data parallel to its material's analyte list: the material forwards every
// analyte insertion, removal, move and swap, so the two counts stay equal.
//
// Run-time class information: each class answers its stored class name
// through GetClassName() ("Reduction", "FPReduction", "AlphaReduction",
// "tPolyReduction"); IsKindOf(name) is true for the class's own name and for
// "Reduction". Kind tests in C++ code use dynamic_cast, for example
// dynamic_cast<const FPReduction*>(reduction).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "material/constituents.h"

namespace material {

class BaseMaterial;

// ReductionTypes (0 none, 1 fundamental parameters, 2 Lachance and Traill,
// 3 Claisse and Quintin, 4 Rasberry and Heinrich, 5 thickness polynomial)
// and CalcTypes (0 concentrations, 1 thickness, 2 both, 3 nothing) are
// declared with the material records in constituents.h.

// The display text of a model ("Fundamental Parameters", ...), from the
// string table; any value other than 1-5 gives "No Reduction".
std::string GetReductionStr(ReductionTypes type);

// String ids of the display texts.
inline constexpr int kIdsNoReduction = 5446;
inline constexpr int kIdsFundamentalParameters = 5437;
inline constexpr int kIdsLachanceTraill = 5474;
inline constexpr int kIdsClaisseQuintin = 5475;
inline constexpr int kIdsRasberryHeinrich = 5476;
inline constexpr int kIdsThicknessPolynomial = 5520;

class Reduction {
public:
  static constexpr const char* kClassName = "Reduction";

  virtual ~Reduction() = default;

  // Run-time class information (see the comment at the top).
  virtual const char* GetClassName() const { return kClassName; }
  bool IsKindOf(std::string_view className) const;

  // The base block that every subclass writes after its own fields: the
  // version 2. Loading reads version 2, or version 1 followed by an old
  // standard record that is read and dropped; any other version throws
  // platform::ArchiveError (badIndex, "ReductionSerialize").
  virtual void Serialize(platform::Archive& ar);

  // Non-zero when different. Base: the two GetType values differ.
  virtual int operator!=(const Reduction& other) const;
  virtual unsigned GetNAnalytes() const = 0;
  virtual ReductionTypes GetType() const = 0;
  // A new copy of the same class with every field.
  virtual std::unique_ptr<Reduction> GetCopy() const = 0;
  // The analyte's data moves to position to; those between shift by one.
  virtual void MoveAnalyte(unsigned from, unsigned to) = 0;
  virtual void SwapAnalytes(unsigned a, unsigned b) = 0;
  // A default analyte entry at position.
  virtual void InsertAnalyte(unsigned position) = 0;
  virtual void RemoveAnalyte(unsigned position) = 0;
  // Writes the model's values into key; per-analyte values go into a
  // subkey named by the material's analyte name, created as needed.
  virtual void WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const = 0;
  // Reads them back; per-analyte subkeys are only opened, and a missing
  // one leaves that analyte's data unchanged.
  virtual void ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) = 0;
  virtual CalcTypes GetCalcType() const = 0;
  // Whether standards and samples are thin films (mass thickness used).
  virtual bool IsThinFilm() const = 0;

protected:
  Reduction() = default;
  Reduction(const Reduction&) = default;
  Reduction& operator=(const Reduction&) = default;
};

// A new reduction of a type for n analytes: 1 an FPReduction, 2-4 an
// AlphaReduction of that type, 5 a tPolyReduction; null for 0 and any
// other value.
std::unique_ptr<Reduction> MakeReduction(ReductionTypes type, unsigned nAnalytes);

}  // namespace material
