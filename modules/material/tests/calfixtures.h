// Helpers of the calibration and FP bridge tests: a concrete calibration
// with calibrated analytes and standards (what the quantification module
// derives), and a quantified sample of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "material/calibration.h"

namespace calfixtures {

// Keeps the analytes and standards in two vectors and answers the base class's accessors from
// them. A column operation first calls the base class, which changes the standards and the
// reduction, and then changes the analyte list in the same way. The position in analytes_ is
// therefore also the column number in the standards and the reduction, until AddUnforwarded breaks
// that link. The element accessors use at(), so a bad index throws std::out_of_range.
class TestCal : public material::BaseMaterialCal {
public:
  unsigned GetFormatType() const override { return material::Material::PrivateClipboardType; }
  unsigned GetStandardFormatType() const override { return standards_.empty() ? 0 : standards_[0].GetFormatType(); }

  const material::Analyte& GetAnalyte(unsigned i) const override { return analytes_.at(i); }
  material::Analyte& GetAnalyte(unsigned i) override { return analytes_.at(i); }
  unsigned GetNAnalytes() const override { return static_cast<unsigned>(analytes_.size()); }
  int AddAnalyte() override {
    material::BaseAnalyteCal a;
    // The number is the count before the addition, so the first analyte of an empty calibration
    // becomes X0 and gets index 0.
    a.name = std::to_string(analytes_.size());
    a.name.insert(a.name.begin(), 'X');
    a.element = a.name;
    return Add(a);
  }
  // The calibrated analyte at the end, with every column and the reduction.
  int Add(const material::BaseAnalyteCal& analyte) {
    const unsigned i = GetNAnalytes();
    // The new column number is the old analyte count, taken before push_back changes it. With
    // three analytes, column 3 is inserted and the analyte then lands at index 3.
    InsertAnalyte(i);
    analytes_.push_back(analyte);
    return static_cast<int>(i);
  }
  // An analyte added behind the column operations' back (an outside change).
  void AddUnforwarded(const material::BaseAnalyteCal& analyte) { analytes_.push_back(analyte); }
  void RemoveAnalyte(unsigned i) override {
    // The check comes before the base call, so an index beyond the end leaves the columns and the
    // list alike untouched.
    if (i >= analytes_.size()) return;
    BaseMaterialCal::RemoveAnalyte(i);
    analytes_.erase(analytes_.begin() + i);
  }
  void MoveAnalyte(unsigned from, unsigned to) override {
    if (from >= analytes_.size() || to >= analytes_.size()) return;
    BaseMaterialCal::MoveAnalyte(from, to);
    // The copy is needed because erase destroys the element. The target is the final position:
    // moving 0 to 2 in Fe, Ni, Cu erases Fe, leaving Ni, Cu, and inserts it at the end, giving Ni,
    // Cu, Fe.
    material::BaseAnalyteCal moved = analytes_[from];
    analytes_.erase(analytes_.begin() + from);
    analytes_.insert(analytes_.begin() + to, moved);
  }
  void SwapAnalytes(unsigned i, unsigned j) override {
    if (i >= analytes_.size() || j >= analytes_.size()) return;
    BaseMaterialCal::SwapAnalytes(i, j);
    std::swap(analytes_[i], analytes_[j]);
  }

  const material::Standard& GetStandard(unsigned i) const override { return standards_.at(i); }
  material::Standard& GetStandard(unsigned i) override { return standards_.at(i); }
  unsigned GetNStandards() const override { return static_cast<unsigned>(standards_.size()); }
  int AddStandard() override {
    // The standard starts with one column per analyte present now; analytes added later reach it
    // through Add.
    standards_.emplace_back(static_cast<int>(GetNAnalytes()));
    // The size already includes the new standard, so names count from 1 while the returned index
    // counts from 0: the first is "Standard 1" at index 0.
    standards_.back().name = "Standard " + std::to_string(standards_.size());
    return static_cast<int>(standards_.size() - 1);
  }
  void RemoveStandard(unsigned i) override {
    if (i < standards_.size()) standards_.erase(standards_.begin() + i);
  }
  void SwapStandards(unsigned i, unsigned j) override { std::swap(standards_.at(i), standards_.at(j)); }

  bool ImportText(platform::Archive&) override { return false; }
  bool ExportText(platform::Archive&) const override { return false; }
  bool ValidImport(const std::string&) const override { return false; }

  material::BaseStandardCal& GetBaseCalStandard(unsigned i) override { return standards_.at(i); }
  const material::BaseStandardCal& GetBaseCalStandard(unsigned i) const override { return standards_.at(i); }
  material::BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) override { return analytes_.at(i); }
  const material::BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) const override { return analytes_.at(i); }

  void Default() override {
    // The base part resets first, then both lists go, which leaves a calibration with no columns.
    BaseMaterialCal::Default();
    analytes_.clear();
    standards_.clear();
  }

  // The material block, then the lists, the auxiliary text, the reduction,
  // the thickness analyte and the own standard.
  void Serialize(platform::Archive& ar) override {
    // This goes to BaseMaterial rather than BaseMaterialCal; the calibration's own fields are
    // streamed one by one below. Both directions must keep the same order, since the stream holds
    // no field names.
    BaseMaterial::Serialize(ar);
    if (ar.IsStoring()) {
      ar << static_cast<int32_t>(analytes_.size()) << static_cast<int32_t>(standards_.size());
    } else {
      int32_t a = 0, s = 0;
      ar >> a >> s;
      // Loading replaces both lists with default elements in the stored numbers, so old contents
      // vanish and the two loops below serve storing and loading alike.
      analytes_.assign(static_cast<size_t>(a), material::BaseAnalyteCal());
      standards_.assign(static_cast<size_t>(s), material::BaseStandardCal());
    }
    for (auto& analyte : analytes_) analyte.Serialize(ar);
    for (auto& standard : standards_) standard.Serialize(ar);
    if (ar.IsStoring())
      ar << auxText;
    else
      ar >> auxText;
    SerializeReduction(ar);
    if (ar.IsStoring())
      ar << thicknessAnalyte;
    else
      ar >> thicknessAnalyte;
    ownStandard.Serialize(ar);
  }

  bool operator!=(const TestCal& other) const {
    // The loops below index the other object by this object's counts without a range check, so
    // both calibrations need lists of equal length once this comparison has passed.
    if (BaseMaterialCal::operator!=(other)) return true;
    for (unsigned i = 0; i < GetNAnalytes(); ++i)
      if (analytes_[i] != other.analytes_[i]) return true;
    for (unsigned i = 0; i < GetNStandards(); ++i)
      if (standards_[i] != other.standards_[i]) return true;
    return false;
  }

  using BaseMaterialCal::CopyRed;

private:
  std::vector<material::BaseAnalyteCal> analytes_;
  std::vector<material::BaseStandardCal> standards_;
};

// A sample of a calibration with its result standard.
class TestSample : public material::BaseQntSampleStruct {
public:
  // The members are initialized in declaration order, so cal_ must stay declared before standard_,
  // whose column count is read from it. The sample owns its calibration: later changes to the
  // caller's object don't reach it, and analytes added through Cal() don't widen standard_.
  explicit TestSample(TestCal cal) : cal_(std::move(cal)), standard_(static_cast<int>(cal_.GetNAnalytes())) {}

  const material::BaseMaterialCal& GetBaseCalMatl() const override { return cal_; }
  material::BaseMaterialCal& GetBaseCalMatl() override { return cal_; }
  const material::BaseStandardCal& GetBaseCalStandard() const override { return standard_; }
  material::BaseStandardCal& GetBaseCalStandard() override { return standard_; }

  TestCal& Cal() { return cal_; }

private:
  TestCal cal_;
  material::BaseStandardCal standard_;
};

// A calibrated analyte of an element, measured by the given instrument.
inline material::BaseAnalyteCal CalAnalyte(const std::string& symbol, double peakKeV = 0.0,
                                           double widthKeV = 0.0, const std::string& instrument = "EDS") {
  // The stoichiometry is the symbol with a 1, such as "Fe1". The default instrument "EDS" matters
  // to tests that reset intensities or drift by instrument name.
  material::BaseAnalyteCal a;
  a.name = symbol;
  a.element = symbol;
  a.stoichiometry = symbol + "1";
  a.peakEnergy = peakKeV;
  a.peakWidth = widthKeV;
  a.instrumentName = instrument;
  return a;
}

}  // namespace calfixtures
