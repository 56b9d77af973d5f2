// Materials: the composition model of a kind of sample. BaseMaterial holds
// the name, the known constituents, the total weight, the difference
// analyte and the thickness unit, and does everything that can be said in
// terms of an abstract list of analytes and standards: the archive block,
// the registry record, lookups by name, new analytes and known constituents
// from the element database, keeping every standard's concentration
// columns in step with the analytes, and the clipboard with its paste
// checks. Material holds plain Analyte and Standard lists; the calibrations
// derive from BaseMaterial with calibrated ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "material/constituents.h"

namespace material {

class BaseMaterial {
public:
  BaseMaterial() = default;
  BaseMaterial(const BaseMaterial&) = default;
  BaseMaterial& operator=(const BaseMaterial&) = default;
  virtual ~BaseMaterial() = default;

  // Name, total weight, difference analyte, thickness units, analyte and
  // standard counts, and every known constituent.
  bool operator!=(const BaseMaterial& other) const;

  // Version 2: name, total weight, difference analyte, known count,
  // thickness units, the known blocks. Version 1 lacks the units.
  virtual void Serialize(platform::Archive& ar);
  // Defaults for everything but the name.
  virtual void Default();

  // Clipboard formats of the whole material, its analytes, its standards.
  virtual unsigned GetFormatType() const = 0;
  virtual unsigned GetAnalyteFormatType() const = 0;
  virtual unsigned GetStandardFormatType() const = 0;

  virtual const Analyte& GetAnalyte(unsigned i) const = 0;
  virtual Analyte& GetAnalyte(unsigned i) = 0;
  virtual unsigned GetNAnalytes() const { return 0; }
  // Each moves the standards' columns; a derived class calls the base
  // version first and then changes its own analyte list.
  virtual void MoveAnalyte(unsigned from, unsigned to);
  virtual void SwapAnalytes(unsigned i, unsigned j);
  // The index of a new analyte; negative on failure.
  virtual int AddAnalyte() = 0;
  // Nothing when i is not below GetNAnalytes().
  virtual void RemoveAnalyte(unsigned i);

  virtual const Standard& GetStandard(unsigned i) const = 0;
  virtual Standard& GetStandard(unsigned i) = 0;
  virtual unsigned GetNStandards() const { return 0; }
  virtual int AddStandard() = 0;
  virtual void RemoveStandard(unsigned i) = 0;
  virtual void SwapStandards(unsigned i, unsigned j) = 0;

  // The material's text form. ImportText reads what follows the header
  // line; both answer false for an archive of the wrong direction.
  virtual bool ImportText(platform::Archive& ar) = 0;
  virtual bool ExportText(platform::Archive& ar) const = 0;

  // Known constituents.
  unsigned GetNKnowns() const { return static_cast<unsigned>(knowns_.size()); }
  const KnownConstituent& GetKnown(unsigned i) const { return knowns_.at(i); }
  KnownConstituent& GetKnown(unsigned i) { return knowns_.at(i); }
  // Inserts at i; at or beyond the end the list grows to i + 1 (new entries
  // default) and entry i is set.
  void InsertKnown(unsigned i, const KnownConstituent& known);
  void RemoveKnown(unsigned i);
  int GetKnownNum(std::string_view stoichiometry) const;

  // Lookups by exact compare: the first match, -1 when none.
  int GetAnalyteNum(std::string_view name) const;
  int FindElement(std::string_view symbol) const;
  int GetStandardNum(std::string_view name) const;
  // Appends the element symbol of every analyte, in analyte order.
  void LoadElementStrs(std::vector<std::string>& symbols) const;
  // Appends 1, 2, ... to the name until no standard has it.
  void GetUniqueStandardName(std::string& name) const;
  // A new known constituent: the first element in database order whose
  // symbol occurs in no known constituent's formula, as "<symbol>1".
  void InitKnown(KnownConstituent& known) const;

  double GetThickUnitsMul(double density) const;
  const char* GetThickUnitsStr(double density) const;

  // Clipboard. Copies write under the material's formats; pastes read and
  // check the block, and a refused paste leaves nothing behind.
  bool CopyBin(Clipboard& clipboard) const;
  bool CopyText(Clipboard& clipboard) const;
  // Replaces this material with the one on the clipboard; false (material
  // unchanged) when there is none or it does not read.
  bool PasteMatl(const Clipboard& clipboard);
  // Rebuilds the material from the clipboard text; false as ImportText.
  bool PasteText(const Clipboard& clipboard);
  bool CanPasteText(const Clipboard& clipboard) const;
  bool CanPasteKnown(const Clipboard& clipboard) const;
  bool CanPasteAnalyte(const Clipboard& clipboard) const;
  bool CanPasteStandard(const Clipboard& clipboard) const;
  // Each adds the item on the clipboard and answers its name (the
  // stoichiometry for a known constituent), or nothing when it was refused.
  std::optional<std::string> DoPasteAnalyte(const Clipboard& clipboard);
  std::optional<std::string> DoPasteKnown(const Clipboard& clipboard);
  std::optional<std::string> DoPasteStandard(const Clipboard& clipboard);

  // "Total Weight", "Difference Analyte", "Thickness Units", and the lists
  // "Analytes", "Knowns", "Standards": one subkey per item with "Order".
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const platform::RegKey& key);

  std::string name;                    // kept by Default
  double totalWeight = 100.0;          // wt%
  std::string differenceAnalyte;       // analyte name; empty for none
  ThicknessUnitTypes thicknessUnits = ThicknessNanometres;

protected:
  // Reads the analyte from the clipboard data of its own format; accepted
  // when neither its name nor its element belongs to another analyte.
  virtual bool PasteAnalyte(const Clipboard& clipboard, Analyte& analyte);
  // Reads the standard and matches its columns to this material's analytes
  // by the trailing names; refused when a name is missing, the counts
  // differ or another standard has its name.
  virtual bool PasteStandard(const Clipboard& clipboard, Standard& standard) const;
  virtual bool ValidImport(const std::string& firstLine) const = 0;

  // Inserts a zero column at i in every standard. Derived classes call it
  // before inserting their analyte (a calibration extends it to its
  // reduction).
  virtual void InsertAnalyte(unsigned i);
  // A new analyte: the first element above oxygen in database order that is
  // neither element nor name of an analyte.
  void InitAnalyte(Analyte& analyte) const;
  bool PasteKnown(const Clipboard& clipboard, KnownConstituent& known) const;

  std::vector<KnownConstituent> knowns_;
};

// The analyte whose element is symbol: -1 when none.
int FindAnalyteSymbol(const BaseMaterial& material, std::string_view symbol);

class Material : public BaseMaterial {
public:
  // The format id registered for "Velrix Material" when the library loads.
  static uint16_t PrivateClipboardType;

  Material() = default;
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;
  // The material part, then the Analyte and Standard parts of every
  // analyte and standard of the other.
  Material& operator=(const BaseMaterial& other);
  bool operator!=(const Material& other) const;
  bool operator==(const Material& other) const { return !(*this != other); }

  // The material block, then version 1: analyte count, standard count, the
  // analyte blocks, the standard blocks.
  void Serialize(platform::Archive& ar) override;
  void Default() override;

  unsigned GetFormatType() const override;
  unsigned GetAnalyteFormatType() const override;
  unsigned GetStandardFormatType() const override;

  const Analyte& GetAnalyte(unsigned i) const override { return analytes_.at(i); }
  Analyte& GetAnalyte(unsigned i) override { return analytes_.at(i); }
  unsigned GetNAnalytes() const override { return static_cast<unsigned>(analytes_.size()); }
  void MoveAnalyte(unsigned from, unsigned to) override;
  void SwapAnalytes(unsigned i, unsigned j) override;
  int AddAnalyte() override;
  void RemoveAnalyte(unsigned i) override;
  // The standards' columns first, then the analyte at i (the list grown
  // when i is at or beyond the end); answers i.
  int InsertAnalyte(unsigned i, const Analyte& analyte);

  const Standard& GetStandard(unsigned i) const override { return standards_.at(i); }
  Standard& GetStandard(unsigned i) override { return standards_.at(i); }
  unsigned GetNStandards() const override { return static_cast<unsigned>(standards_.size()); }
  // A standard sized to the analytes, named "New Standard" made unique.
  int AddStandard() override;
  void RemoveStandard(unsigned i) override;
  void SwapStandards(unsigned i, unsigned j) override;
  // At i, or the list grown and entry i set; answers i.
  int InsertStandard(unsigned i, const Standard& standard);

  bool ImportText(platform::Archive& ar) override;
  bool ExportText(platform::Archive& ar) const override;
  // True when the line contains "Velrix Material".
  bool ValidImport(const std::string& firstLine) const override;

protected:
  using BaseMaterial::InsertAnalyte;

private:
  std::vector<Analyte> analytes_;
  std::vector<Standard> standards_;
};

}  // namespace material
