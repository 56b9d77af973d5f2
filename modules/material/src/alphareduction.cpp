// The alpha-coefficient models: coefficient arrays, the model terms, the
// bookkeeping that keeps every analyte's alphas and betas parallel to the
// material's analytes, archives and the registry record.
#include "material/alphareduction.h"

#include <algorithm>
#include <cmath>

#include "material/materials.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "reductionio.h"

namespace material {

namespace {
constexpr const char* kSerializeName = "LTReductionSerialize";
// The model reads a, b and c.
constexpr size_t kInstrCount = 3;

// A record read with fewer than three instrument coefficients gets the
// missing ones as 0, so that every reader finds a, b and c.
void PadInstr(std::vector<double>& instr) {
  if (instr.size() < kInstrCount) instr.resize(kInstrCount, 0.0);
}

// True for an empty span, so an analyte without alphas passes the check.
bool AllFinite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}
}  // namespace

// --- CoeffVector, CoeffMatrix --------------------------------------------------

void CoeffVector::Insert(size_t position, double value) { detail::InsertEntry(values_, position, value); }
void CoeffVector::Remove(size_t position) { detail::RemoveEntry(values_, position); }
void CoeffVector::Move(size_t from, size_t to) { detail::MoveEntry(values_, from, to); }
void CoeffVector::Swap(size_t a, size_t b) { detail::SwapEntries(values_, a, b); }

// Replaces every row, so no old coefficient survives even when the size grows; a caller that wants
// to keep values has to copy them first.
void CoeffMatrix::Resize(size_t rows, size_t cols) { rows_.assign(rows, CoeffVector(cols)); }

// Widens the existing rows first, then adds a row of the new width, which keeps the matrix square:
// a 2 x 2 matrix with an insertion at 1 gets two rows of 3 and then a third row of 3.
void CoeffMatrix::InsertRowCol(size_t position) {
  const size_t cols = Cols();
  for (CoeffVector& row : rows_) row.Insert(position, 0.0);
  detail::InsertEntry(rows_, position, CoeffVector(std::max(cols + 1, position + 1)));
}

void CoeffMatrix::RemoveRowCol(size_t position) {
  detail::RemoveEntry(rows_, position);
  for (CoeffVector& row : rows_) row.Remove(position);
}

void CoeffMatrix::MoveRowCol(size_t from, size_t to) {
  detail::MoveEntry(rows_, from, to);
  for (CoeffVector& row : rows_) row.Move(from, to);
}

void CoeffMatrix::SwapRowCol(size_t a, size_t b) {
  detail::SwapEntries(rows_, a, b);
  for (CoeffVector& row : rows_) row.Swap(a, b);
}

// Claisse-Quintin uses the upper triangle with its diagonal, so each pair of analytes counts once:
// for n = 2 these are (0,0), (0,1) and (1,1). Rasberry-Heinrich uses row 0 alone. The fit builds
// its parameter list from this rule, so it must agree with the terms summed in ComputeModel.
bool IsBetaUsed(ReductionTypes type, unsigned n, unsigned k, unsigned j) {
  switch (type) {
    case ClaisseQuintin: return j >= k && j < n;
    case RasberryHeinrich: return k == 0 && j < n;
    default: return false;
  }
}

// --- AlphaAnalyte ----------------------------------------------------------------

void AlphaAnalyte::Default() {
  // With these values the instrument polynomial is 1 at every intensity. The alphas and betas
  // shrink to size 0, so SetNAns has to run again before coefficients can be stored.
  instr = {1.0, 0.0, 0.0};
  alphas = CoeffVector();
  betas.Resize(0, 0);
}

// Evaluates a + b I + c I² with a running power of I; for a = 1, b = 2, c = 3 and I = 2 this is 1
// + 4 + 12 = 17. Coefficients after the third are ignored.
double AlphaAnalyte::ComputeInstr(double intensity) const {
  double result = 0.0, power = 1.0;
  for (size_t k = 0; k < std::min(instr.size(), kInstrCount); ++k) {
    result += instr[k] * power;
    power *= intensity;
  }
  return result;
}

// The matrix correction 1 + sum of alpha_j C_j plus the beta terms of the type, times the
// instrument polynomial when withInstr is set. One alpha of 0.01 at 50 wt% gives 1.5, and a
// polynomial value of 10 turns that into 15. Sums stop at the shorter of coefficients and
// concentrations, so missing entries add nothing.
double AlphaAnalyte::ComputeModel(ReductionTypes type, unsigned i, double intensity,
                                  std::span<const double> C, bool withInstr) const {
  double m = 1.0;
  for (size_t j = 0; j < std::min(alphas.size(), C.size()); ++j) m += alphas[j] * C[j];
  if (type == ClaisseQuintin) {
    for (size_t k = 0; k < std::min(betas.Rows(), C.size()); ++k)
      for (size_t j = k; j < std::min(betas.Cols(), C.size()); ++j) m += betas.At(k, j) * C[j] * C[k];
  } else if (type == RasberryHeinrich && betas.Rows() > 0) {
    // An index i outside C counts as concentration 0, which leaves the divisor at 1.
    const double ci = i < C.size() ? C[i] : 0.0;
    for (size_t j = 0; j < std::min(betas.Cols(), C.size()); ++j) m += betas.At(0, j) * C[j] / (1.0 + ci);
  }
  return withInstr ? m * ComputeInstr(intensity) : m;
}

// The correction without the instrument polynomial, so the intensity does not affect the result,
// and the error is set to 0. The standard-points command divides a standard's concentration by
// this value.
double AlphaAnalyte::ComputeStandardCorrection(ReductionTypes type, unsigned i,
                                               std::span<const double> concentrations,
                                               double intensity, double& error) const {
  error = 0.0;
  const auto first = concentrations.first(std::min(concentrations.size(), alphas.size()));
  return ComputeModel(type, i, intensity, first, false);
}

// Copies no more concentrations than there are alphas, then leaves the work to the overload above.
double AlphaAnalyte::ComputeStandardCorrection(ReductionTypes type, unsigned i, const Standard& standard,
                                               double intensity, double& error) const {
  std::vector<double> C(std::min<size_t>(standard.GetNAnalytes(), alphas.size()));
  for (unsigned j = 0; j < C.size(); ++j) C[j] = standard.GetC(j);
  return ComputeStandardCorrection(type, i, C, intensity, error);
}

// An equal count keeps the coefficients; any other count sets them all to 0, including those that
// would still fit. Only the alphas are compared, so the betas must have been kept at the same
// size.
void AlphaAnalyte::SetNAns(unsigned n) {
  if (n == alphas.size()) return;
  alphas.Assign(n, 0.0);
  betas.Resize(n, n);
}

// A position equal to the size appends; one beyond it is ignored. AlphaReduction fills such gaps
// before it calls this.
void AlphaAnalyte::InsertAnalyte(unsigned position) {
  if (position > alphas.size()) return;
  alphas.Insert(position, 0.0);
  betas.InsertRowCol(position);
}

void AlphaAnalyte::RemoveAnalyte(unsigned position) {
  if (alphas.empty() || position >= alphas.size()) return;
  alphas.Remove(position);
  betas.RemoveRowCol(position);
}

// Does no range check of its own: AlphaReduction::MoveAnalyte rejects bad positions before it gets
// here, and SwapAnalytes works the same way.
void AlphaAnalyte::MoveAnalyte(unsigned from, unsigned to) {
  alphas.Move(from, to);
  betas.MoveRowCol(from, to);
}

void AlphaAnalyte::SwapAnalytes(unsigned a, unsigned b) {
  alphas.Swap(a, b);
  betas.SwapRowCol(a, b);
}

// Betas follow their alpha by column, unlike the row order of the registry: for two analytes the
// order is alpha 0, beta (0,0), (1,0), alpha 1, beta (0,1), (1,1). The analyte count is not
// stored, so the object must already have its size when it is loaded.
void AlphaAnalyte::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << static_cast<int32_t>(instr.size());
    for (double c : instr) ar << c;
    for (size_t j = 0; j < alphas.size(); ++j) {
      ar << alphas[j];
      for (size_t k = 0; k < betas.Rows(); ++k) ar << (j < betas[k].size() ? betas.At(k, j) : 0.0);
    }
    return;
  }
  // Loading fills a copy, so an exception part-way leaves this analyte as it was.
  AlphaAnalyte a(*this);
  if (detail::ReadInt(ar) != 1) platform::Archive::ThrowBadIndex(kSerializeName);
  const uint32_t n = detail::ReadIntCount(ar, sizeof(double), kSerializeName);
  a.instr.assign(n, 0.0);
  for (double& c : a.instr) ar >> c;
  PadInstr(a.instr);
  for (size_t j = 0; j < a.alphas.size(); ++j) {
    ar >> a.alphas[j];
    for (size_t k = 0; k < a.betas.Rows(); ++k) {
      // The value is read even when the row has no place for it, otherwise all later reads would
      // be shifted.
      const double beta = detail::ReadDouble(ar);
      if (j < a.betas[k].size()) a.betas.At(k, j) = beta;
    }
  }
  *this = std::move(a);
}

// A value that is not finite, or a beta width unlike the alpha count, makes the analytes
// different, even when an object is compared with itself.
bool AlphaAnalyte::operator!=(const AlphaAnalyte& other) const {
  if (instr.size() != other.instr.size() || alphas.size() != other.alphas.size() ||
      betas.Rows() != other.betas.Rows() || betas.Cols() != other.betas.Cols() ||
      betas.Cols() != alphas.size())
    return true;
  if (!AllFinite(instr) || !AllFinite(alphas.values())) return true;
  for (size_t k = 0; k < betas.Rows(); ++k)
    if (!AllFinite(betas[k].values())) return true;
  return instr != other.instr || alphas != other.alphas || betas != other.betas;
}

// --- AlphaReduction ----------------------------------------------------------------

AlphaReduction::AlphaReduction(ReductionTypes type, unsigned nAnalytes)
    : type_(type), analytes_(nAnalytes) {
  // Each of the n analytes carries n alphas and n x n betas, the shape that the insertions and
  // removals below preserve.
  for (AlphaAnalyte& a : analytes_) a.SetNAns(nAnalytes);
  Default();
}

std::unique_ptr<Reduction> AlphaReduction::GetCopy() const {
  return std::make_unique<AlphaReduction>(*this);
}

int AlphaReduction::operator!=(const Reduction& other) const {
  if (Reduction::operator!=(other)) return 1;
  const auto* alpha = dynamic_cast<const AlphaReduction*>(&other);
  if (!alpha || maxSigma_ != alpha->maxSigma_ || type_ != alpha->type_ ||
      analytes_.size() != alpha->analytes_.size())
    return 1;
  for (size_t i = 0; i < analytes_.size(); ++i)
    if (analytes_[i] != alpha->analytes_[i]) return 1;
  return 0;
}

void AlphaReduction::InsertAnalyte(unsigned position) {
  // An insertion beyond the end grows the material's list to position + 1:
  // every place up to it gets an analyte of its own.
  while (analytes_.size() < position) InsertAnalyte(static_cast<unsigned>(analytes_.size()));
  // The existing analytes gain a row and column before the new one joins, since the new one is
  // created at full size. With 2 analytes and position 4, the loop first adds 2 and 3, and this
  // call ends with 5.
  for (AlphaAnalyte& a : analytes_) a.InsertAnalyte(position);
  AlphaAnalyte added;
  // The added 1 counts the analyte itself, which is not in the list yet.
  added.SetNAns(static_cast<unsigned>(analytes_.size() + 1));
  analytes_.insert(analytes_.begin() + position, std::move(added));
}

void AlphaReduction::RemoveAnalyte(unsigned position) {
  if (position >= analytes_.size()) return;
  // The entry goes first, so only the remaining analytes have to drop their coefficients for it.
  detail::RemoveEntry(analytes_, position);
  for (AlphaAnalyte& a : analytes_) a.RemoveAnalyte(position);
}

void AlphaReduction::MoveAnalyte(unsigned from, unsigned to) {
  if (from >= analytes_.size() || to >= analytes_.size()) return;
  detail::MoveEntry(analytes_, from, to);
  for (AlphaAnalyte& a : analytes_) a.MoveAnalyte(from, to);
}

void AlphaReduction::SwapAnalytes(unsigned a, unsigned b) {
  if (a >= analytes_.size() || b >= analytes_.size()) return;
  detail::SwapEntries(analytes_, a, b);
  for (AlphaAnalyte& an : analytes_) an.SwapAnalytes(a, b);
}

// Neither the type nor the analyte count is part of this block, so both must be set before
// loading; the analytes are then read into the existing entries.
void AlphaReduction::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << maxSigma_;
    Reduction::Serialize(ar);
    for (AlphaAnalyte& a : analytes_) a.Serialize(ar);
    return;
  }
  AlphaReduction r(*this);
  if (detail::ReadInt(ar) != 1) platform::Archive::ThrowBadIndex(kSerializeName);
  ar >> r.maxSigma_;
  // The qualified call reaches the base block directly; a virtual call would come back to this
  // method.
  r.Reduction::Serialize(ar);
  for (AlphaAnalyte& a : r.analytes_) a.Serialize(ar);
  *this = std::move(r);
}

// Subkeys are named after the analytes, so a renamed analyte no longer finds its earlier values.
void AlphaReduction::WriteRegistry(const BaseMaterial& material, platform::RegKey& key) const {
  WriteKeyDouble(key, "Max Sigma", maxSigma_);
  const unsigned n = std::min(GetNAnalytes(), material.GetNAnalytes());
  for (unsigned i = 0; i < n; ++i) {
    const AlphaAnalyte& a = analytes_[i];
    platform::RegKey sub = GetKeySubKey(key, material.GetAnalyte(i).name);
    detail::WriteKeyDoubles(sub, "Instrument Calibration", a.instr);
    detail::WriteKeyDoubles(sub, "Alphas", std::vector<double>(a.alphas.values().begin(), a.alphas.values().end()));
    std::vector<double> betas;
    betas.reserve(a.betas.Rows() * a.betas.Cols());
    for (size_t k = 0; k < a.betas.Rows(); ++k)
      betas.insert(betas.end(), a.betas[k].values().begin(), a.betas[k].values().end());
    detail::WriteKeyDoubles(sub, "Betas", betas);
  }
}

void AlphaReduction::ReadRegistry(const BaseMaterial& material, const platform::RegKey& key) {
  Default();
  maxSigma_ = GetKeyDouble(key, "Max Sigma", maxSigma_);
  const unsigned nMaterial = material.GetNAnalytes();
  for (unsigned i = 0; i < analytes_.size(); ++i) {
    AlphaAnalyte& a = analytes_[i];
    // Sizing comes before reading because the stored lists are accepted only if their lengths
    // match these counts. Analytes beyond the material's list are sized too, but read nothing.
    a.SetNAns(nMaterial);
    if (i >= nMaterial) continue;
    platform::RegKey sub = OpenKeySubKey(key, material.GetAnalyte(i).name);
    if (!sub.IsOpen()) continue;
    // If the read leaves the list empty, padding makes it 0, 0, 0 and not the 1, 0, 0 of
    // AlphaAnalyte::Default.
    a.instr.clear();
    detail::GetKeyDoubles(sub, "Instrument Calibration", a.instr);
    PadInstr(a.instr);
    std::vector<double> values;
    // A list of another length is skipped whole, never applied in part.
    if (detail::GetKeyDoubles(sub, "Alphas", values) && values.size() == a.alphas.size())
      for (size_t j = 0; j < values.size(); ++j) a.alphas[j] = values[j];
    const size_t rows = a.betas.Rows(), cols = a.betas.Cols();
    // Rows follow one another as WriteRegistry wrote them: with 2 columns, value 2 belongs to row
    // 1, column 0.
    if (detail::GetKeyDoubles(sub, "Betas", values) && values.size() == rows * cols)
      for (size_t k = 0; k < rows; ++k)
        for (size_t j = 0; j < cols; ++j) a.betas.At(k, j) = values[k * cols + j];
  }
}

}  // namespace material
