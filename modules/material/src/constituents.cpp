/*
 * Holds the plain records of a material, namely known constituents, analytes and standards, and
 * moves them to and from archives, the registry and the clipboard. Serialize works in both
 * directions, and copying to the clipboard stores through it into a buffer filed under the
 * record's format id. A standard keeps concentrations and their errors in two arrays of equal
 * length, which have to be edited together at the same index. The unit helpers supply factors and
 * labels for display.
 */
#include "material/constituents.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "kolmmfc/reghelpers.h"
#include "material/clipboard.h"
#include "material/materials.h"
#include "material/module.h"

namespace material {

namespace {

// Reads a record version; the caller refuses those it does not know.
int32_t ReadVersion(platform::Archive& ar) {
  int32_t version = 0;
  ar >> version;
  return version;
}

// A concentration array as the registry stores it: n doubles, little-endian.
std::vector<uint8_t> DoublesToBytes(const std::vector<double>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(double));
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Moves entry from to position to in v, those between shifting by one.
template <class T>
void MoveEntry(std::vector<T>& v, unsigned from, unsigned to) {
  if (from >= v.size() || to >= v.size() || from == to) return;
  // The rotated range covers just the entries between the two positions. With a b c d, moving 0 to
  // 2 gives b c a d, and moving 3 to 1 gives a d b c.
  if (from < to)
    std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  else
    std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
}

template <class T>
void SwapEntries(std::vector<T>& v, unsigned i, unsigned j) {
  if (i >= v.size() || j >= v.size()) return;
  std::swap(v[i], v[j]);
}

}  // namespace

// A density of zero means the thickness is an areal mass in g/cm², shown unscaled. Otherwise the
// factors are those from centimetres: 0.00002 becomes 0.2 µm or 200 nm. GetThickUnitsStr tests the
// same condition, and the two must stay in step or a number gets the wrong label.
double GetThickUnitsMul(double density, ThicknessUnitTypes units) {
  if (density == 0.0) return 1.0;
  return units == ThicknessMicrometres ? 1e4 : 1e7;
}

const char* GetThickUnitsStr(double density, ThicknessUnitTypes units) {
  if (density == 0.0) return "g/cm\u00B2";
  return units == ThicknessMicrometres ? "\u00B5m" : "nm";
}

const char* GetConcTypeStr(ConcTypes type) {
  switch (type) {
    case ConcPpm: return "ppm";
    case ConcPpb: return "ppb";
    default: return "wt%";
  }
}

// Concentrations are kept in wt%: the factor turns wt% into the unit shown
// (1 wt% is 10^4 ppm and 10^7 ppb).
double GetConcTypeFact(ConcTypes type) {
  switch (type) {
    case ConcPpm: return 1e4;
    case ConcPpb: return 1e7;
    default: return 1.0;
  }
}

// --- KnownConstituent ------------------------------------------------------

bool KnownConstituent::operator!=(const KnownConstituent& other) const {
  return stoichiometry != other.stoichiometry || concentration != other.concentration;
}

void KnownConstituent::Default() {
  stoichiometry.clear();
  concentration = 0.0;
}

void KnownConstituent::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << stoichiometry << concentration;
    return;
  }
  if (ReadVersion(ar) != 1) platform::Archive::ThrowBadIndex("KnownConstituentSerialize");
  ar >> stoichiometry >> concentration;
}

bool KnownConstituent::CopyBin(Clipboard& clipboard) const {
  platform::Archive ar;
  // Serialize also loads and so is not const; a temporary copy is stored instead of casting.
  KnownConstituent(*this).Serialize(ar);
  return clipboard.SetData(KnownFrmtID, ar.TakeBuffer());
}

void KnownConstituent::WriteRegistry(platform::RegKey& key) const {
  WriteKeyString(key, "Stoichiometry", std::string_view(stoichiometry));
  WriteKeyDouble(key, "Concentration", concentration);
}

void KnownConstituent::ReadRegistry(const platform::RegKey& key) {
  Default();
  stoichiometry = GetKeyString(key, "Stoichiometry", stoichiometry);
  concentration = GetKeyDouble(key, "Concentration", concentration);
}

// --- Analyte ---------------------------------------------------------------

bool Analyte::operator!=(const Analyte& other) const {
  return name != other.name || element != other.element || stoichiometry != other.stoichiometry;
}

void Analyte::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << stoichiometry << name << element;
    return;
  }
  if (ReadVersion(ar) != 1) platform::Archive::ThrowBadIndex("AnalyteSerialize");
  ar >> stoichiometry >> name >> element;
}

void Analyte::Default() {
  name.clear();
  element.clear();
  stoichiometry.clear();
}

unsigned Analyte::GetFormatType() const { return GetAnalyteFormatId(); }

bool Analyte::CopyBin(Clipboard& clipboard) const {
  platform::Archive ar;
  // Storing reads the record and changes nothing; Serialize is virtual so
  // that a derived analyte writes its own blocks too.
  const_cast<Analyte*>(this)->Serialize(ar);
  return clipboard.SetData(GetFormatType(), ar.TakeBuffer());
}

void Analyte::WriteRegistry(platform::RegKey& key) const {
  WriteKeyString(key, "Stoichiometry", std::string_view(stoichiometry));
  WriteKeyString(key, "Name", std::string_view(name));
  WriteKeyString(key, "Element", std::string_view(element));
}

void Analyte::ReadRegistry(const platform::RegKey& key) {
  // Qualified so that reading the base part does not reset fields of a derived analyte.
  Analyte::Default();
  stoichiometry = GetKeyString(key, "Stoichiometry", stoichiometry);
  name = GetKeyString(key, "Name", name);
  element = GetKeyString(key, "Element", element);
}

// --- Standard --------------------------------------------------------------

Standard::Standard(int n) : C_(static_cast<size_t>(std::max(n, 0)), 0.0), CError_(C_.size(), 0.0) {
  // The arrays are already zero; this call gives the scalar fields their start values, among them
  // a density of 1.0.
  Standard::Default();
}

bool Standard::operator!=(const Standard& other) const {
  return name != other.name || thickness != other.thickness ||
         thicknessError != other.thicknessError || density != other.density || C_ != other.C_ ||
         CError_ != other.CError_;
}

double Standard::GetC(unsigned i) const { return i < C_.size() ? C_[i] : 0.0; }

double Standard::GetCError(unsigned i) const { return i < CError_.size() ? CError_[i] : 0.0; }

void Standard::SetC(unsigned i, double c, double cError) {
  if (i >= C_.size()) return;
  C_[i] = c;
  CError_[i] = cError;
}

// The part of 100 wt% not yet accounted for, never below zero: 60 and 25 leave 15, while 60 and 45
// leave 0.
double Standard::GetDifference() const {
  if (C_.empty()) return 100.0;
  double left = 100.0 - std::accumulate(C_.begin(), C_.end(), 0.0);
  return left > 0.0 ? left : 0.0;
}

// Wipes what the given calculation produces and keeps the rest, which is input to it. Other types
// change nothing.
void Standard::ResetAnalysis(CalcTypes type) {
  if (type == CalcConcentrations || type == CalcConcentrationsAndThickness) {
    std::fill(C_.begin(), C_.end(), 0.0);
    std::fill(CError_.begin(), CError_.end(), 0.0);
  }
  if (type == CalcThickness || type == CalcConcentrationsAndThickness) {
    thickness = 0.0;
    thicknessError = 0.0;
  }
}

void Standard::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{3} << name << static_cast<int32_t>(C_.size()) << thickness << thicknessError
       << density;
    for (size_t i = 0; i < C_.size(); ++i) ar << C_[i] << CError_[i];
    return;
  }
  int32_t version = ReadVersion(ar);
  if (version < 1 || version > 3) platform::Archive::ThrowBadIndex("StandardSerialize");
  int32_t n = 0;
  ar >> name >> n;
  // The stored count sizes the arrays: check it against what is left before
  // allocating (a damaged block must not ask for gigabytes).
  const size_t perAnalyte = version == 3 ? 16 : 8;
  // Bytes of the scalar fields after the count: thickness alone in version 1, density added in
  // version 2, the thickness error in version 3.
  const size_t fixed = version == 1 ? 8 : version == 2 ? 16 : 24;
  // The test against fixed comes first, so the unsigned subtraction cannot wrap. Dividing avoids
  // an overflowing product: in version 3 with 50 bytes left, (50 - 24) / 16 gives 1, so a count of
  // 2 is refused.
  if (n < 0 || ar.Remaining() < fixed ||
      static_cast<size_t>(n) > (ar.Remaining() - fixed) / perAnalyte)
    platform::Archive::Fail(platform::ArchiveError::endOfFile, "StandardSerialize");
  C_.assign(static_cast<size_t>(n), 0.0);
  CError_.assign(static_cast<size_t>(n), 0.0);
  ar >> thickness;
  // Older layouts lack some scalars; they get the values Default() would set.
  if (version == 1) {
    thicknessError = 0.0;
    density = 1.0;
  } else if (version == 2) {
    thicknessError = 0.0;
    ar >> density;
  } else {
    ar >> thicknessError >> density;
  }
  for (size_t i = 0; i < C_.size(); ++i) {
    ar >> C_[i];
    if (version == 3) ar >> CError_[i];
  }
}

void Standard::Default() {
  name.clear();
  thickness = 0.0;
  thicknessError = 0.0;
  density = 1.0;
  // Zeroes the entries but keeps their number, so a reset standard still matches its material's
  // analytes.
  std::fill(C_.begin(), C_.end(), 0.0);
  std::fill(CError_.begin(), CError_.end(), 0.0);
}

unsigned Standard::GetFormatType() const { return GetStandardFormatId(); }

void Standard::InsertAnalyte(unsigned i) {
  // Past the end the arrays grow until i exists, filling any gap with zeros: index 4 on 2 entries
  // gives 5. Otherwise the entries from i on shift up by one.
  if (i >= C_.size()) {
    C_.resize(size_t{i} + 1, 0.0);
    CError_.resize(size_t{i} + 1, 0.0);
    return;
  }
  C_.insert(C_.begin() + i, 0.0);
  CError_.insert(CError_.begin() + i, 0.0);
}

void Standard::RemoveAnalyte(const BaseMaterial&, unsigned i) {
  if (i >= C_.size()) return;
  C_.erase(C_.begin() + i);
  CError_.erase(CError_.begin() + i);
}

void Standard::MoveAnalyte(unsigned from, unsigned to) {
  MoveEntry(C_, from, to);
  MoveEntry(CError_, from, to);
}

void Standard::SwapAnalytes(unsigned i, unsigned j) {
  SwapEntries(C_, i, j);
  SwapEntries(CError_, i, j);
}

void Standard::WriteAnalyteNames(platform::Archive& ar, const BaseMaterial& material) {
  for (unsigned i = 0; i < material.GetNAnalytes(); ++i) ar << material.GetAnalyte(i).name;
}

bool Standard::CopyBin(const BaseMaterial& material, Clipboard& clipboard) const {
  platform::Archive ar;
  const_cast<Standard*>(this)->Serialize(ar);
  // The names follow the standard's own record, which holds concentrations by position and does
  // not say which analyte each belongs to.
  WriteAnalyteNames(ar, material);
  return clipboard.SetData(GetFormatType(), ar.TakeBuffer());
}

void Standard::WriteRegistry(platform::RegKey& key) const {
  WriteKeyString(key, "Name", std::string_view(name));
  WriteKeyDouble(key, "Thickness", thickness);
  WriteKeyDouble(key, "Thickness Error", thicknessError);
  WriteKeyDouble(key, "Density", density);
  std::vector<uint8_t> c = DoublesToBytes(C_), e = DoublesToBytes(CError_);
  WriteKeyBinary(key, "Concentration", c.data(), c.size());
  WriteKeyBinary(key, "Concentration Error", e.data(), e.size());
}

void Standard::ReadRegistry(unsigned n, const platform::RegKey& key) {
  // Qualified, so a derived standard has to reset its own arrays, as BaseStandardCal does after
  // this call.
  Standard::Default();
  name = GetKeyString(key, "Name", name);
  thickness = GetKeyDouble(key, "Thickness", thickness);
  thicknessError = GetKeyDouble(key, "Thickness Error", thicknessError);
  density = GetKeyDouble(key, "Density", density);
  // The caller's n sets the length, not the stored data, so the standard fits its material
  // whatever the registry holds.
  C_.assign(n, 0.0);
  CError_.assign(n, 0.0);
  const size_t bytes = size_t{n} * sizeof(double);
  size_t stored = 0;
  // The size must match exactly, for 3 analytes 24 bytes; otherwise the concentrations and errors
  // stay zero.
  if (!GetKeyBinarySize(key, "Concentration", stored) || stored != bytes) return;
  if (n == 0) return;
  if (!GetKeyBinary(key, "Concentration", C_.data(), bytes)) return;
  // Missing or unreadable errors do not spoil the concentrations already read. Refilling with
  // zeros also clears anything a failed read may have left.
  if (!GetKeyBinarySize(key, "Concentration Error", stored) || stored != bytes ||
      !GetKeyBinary(key, "Concentration Error", CError_.data(), bytes))
    std::fill(CError_.begin(), CError_.end(), 0.0);
}

}  // namespace material
