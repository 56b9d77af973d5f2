// The two correction tables as their grid editors show and change them:
// the quick-drift corrections of a template and the energy calibration
// block of the MCA channel. Row 0 of a grid is its header and column 0 the
// row number; entry i stands in row i + 1.
#pragma once

#include <functional>
#include <string>

#include "harvest/calblock.h"
#include "harvest/quickdrift.h"

enum class GridRedraw { cell, grid };

class CorrectionTable {
public:
  virtual ~CorrectionTable() = default;
  virtual int Columns() const = 0;  // column 0 included
  virtual int Entries() const = 0;
  virtual std::string Title(int col) const = 0;
  virtual int WidthChars(int col) const = 0;
  // "%0.6lg" of the entry's value; empty outside the entries.
  virtual std::string CellText(int row, int col) const = 0;
  virtual bool Editable(int col) const = 0;
  // A typed text (read as atof reads it) into the entry; an energy edit
  // puts the entry back in energy order and asks for the whole grid.
  virtual GridRedraw Apply(int row, int col, const std::string& text) = 0;
  // A new entry after the last (its energy 1 keV above), answers its index.
  virtual int Add() = 0;
  // Removes every entry whose row selected() names; whether any went.
  virtual bool Remove(const std::function<bool(int row)>& selected) = 0;
};

// Energy (keV), area (cps-keV), correction.
class QuickDriftTable : public CorrectionTable {
public:
  explicit QuickDriftTable(QuickDriftStruct& drift) : drift_(drift) {}
  int Columns() const override { return 4; }
  int Entries() const override { return static_cast<int>(drift_.drifts.size()); }
  std::string Title(int col) const override;
  int WidthChars(int col) const override;
  std::string CellText(int row, int col) const override;
  bool Editable(int col) const override { return col >= 1 && col <= 3; }
  GridRedraw Apply(int row, int col, const std::string& text) override;
  int Add() override;
  bool Remove(const std::function<bool(int row)>& selected) override;

private:
  QuickDriftStruct& drift_;
};

// Energy (keV), correction (gain factor), offset (eV), date.
class CalBlockTable : public CorrectionTable {
public:
  explicit CalBlockTable(CalBlockArray& block) : block_(block) {}
  int Columns() const override { return 5; }
  int Entries() const override { return static_cast<int>(block_.entries.size()); }
  std::string Title(int col) const override;
  int WidthChars(int col) const override;
  std::string CellText(int row, int col) const override;
  bool Editable(int col) const override { return col >= 1 && col <= 3; }
  // A gain factor of 0 or less, or a text that is no number, is refused
  // (the entry stays): it would give spectra without an energy scale.
  GridRedraw Apply(int row, int col, const std::string& text) override;
  int Add() override;
  bool Remove(const std::function<bool(int row)>& selected) override;

private:
  CalBlockArray& block_;
};

// The calibration entry a spectrum gives: its energy range, channels x
// gain x 0.001 / range and its offset. False for a spectrum without range,
// channels or a positive finite factor.
bool SpectrumCalEntry(const velrixeds::Spectrum& spectrum, double& energy, double& factor, double& offset);
