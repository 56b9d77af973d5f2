/*
 * Keeps a template's drift table: reference peaks with their count rate and a correction factor,
 * from which GetDrift works out the factor at any energy. SetDriftAreas takes the references from
 * a spectrum's marked peaks, and SetDriftCorrs later compares another spectrum with them, so the
 * areas must be set first. GetDrift counts on ascending energies, an order that SetCorrection
 * keeps. The table goes to archives field by field and to the registry as raw bytes.
 */
#include "harvest/quickdrift.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "harvest/acqsettings.h"
#include "kolmmfc/reghelpers.h"
#include "velrixeds/spectrum.h"

// The registry holds the entries as plain memory, so byte order and entry size are part of the
// stored format.
static_assert(std::endian::native == std::endian::little,
              "the stored drift tables are little-endian doubles");
static_assert(sizeof(DriftStruct) == kDriftEntryBytes);

namespace {
constexpr const char* kSchemaName = "QuickDriftStructSerialize";
}

// Interpolates on a straight line between neighbours and extends the end segments outward. With
// factors 1.0 at 2 keV and 1.2 at 6 keV, 4 keV gives 1.1 and 8 keV gives 1.3. An empty table gives
// 1, a single entry its own factor everywhere.
double QuickDriftStruct::GetDrift(double energyKeV) const {
  const size_t n = drifts.size();
  if (n == 0) return 1.0;
  if (n == 1) return drifts[0].correction;
  size_t i = 0;
  while (i < n && drifts[i].energy <= energyKeV) ++i;
  if (i == n) i = n - 1;
  if (i == 0) i = 1;
  const DriftStruct& a = drifts[i - 1];
  const DriftStruct& b = drifts[i];
  // Two entries of one energy give no line: the lower one's factor holds.
  const double span = b.energy - a.energy;
  const double value =
      span == 0.0 ? a.correction : a.correction + (b.correction - a.correction) * (energyKeV - a.energy) / span;
  // An extended line can fall below zero, which is cut to 0. The test is written so that NaN gives
  // 0 too.
  return value > 0.0 ? value : 0.0;
}

int QuickDriftStruct::SetCorrection(const DriftStruct& drift) {
  date = 0;
  // An entry of equal energy is not replaced: the new one goes in behind it, and its index is
  // returned.
  auto at = std::upper_bound(drifts.begin(), drifts.end(), drift.energy,
                             [](double e, const DriftStruct& d) { return e < d.energy; });
  at = drifts.insert(at, drift);
  return static_cast<int>(at - drifts.begin());
}

void QuickDriftStruct::SetDriftAreas(const velrixeds::Spectrum& spectrum) {
  drifts.clear();
  const velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
  for (unsigned i = 0; i < pks.GetNumPks(); ++i) {
    DriftStruct d;
    d.energy = pks.GetPk(i).energy;
    // A spectrum without live time has no count rate to refer to.
    d.area = spectrum.liveTime > 0.0 ? pks.GetPkArea(i) / spectrum.liveTime : 0.0;
    d.correction = 1.0;
    drifts.push_back(d);
  }
}

void QuickDriftStruct::SetDriftCorrs(const velrixeds::Spectrum& spectrum) {
  const velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
  for (DriftStruct& d : drifts) {
    const int k = pks.FindNearestPk(d.energy);
    if (k < 0) continue;
    const double reference = d.area * spectrum.liveTime;
    // The factor is the measured area over the expected one. A reference rate of 50 and a live
    // time of 100 s expect 5000; a peak area of 5500 gives 1.1.
    d.correction = reference == 0.0 ? 1.0 : pks.GetPkArea(static_cast<unsigned>(k)) / reference;
  }
}

void QuickDriftStruct::AssignDrift(velrixeds::Spectrum& spectrum) const {
  spectrum.markedPks.ClearPks();
  for (const DriftStruct& d : drifts)
    velrixeds::AddPkAt(spectrum.markedPks, false, spectrum, d.energy, nullptr, nullptr);
}

void QuickDriftStruct::LoadAcqTemplate(const char* name) {
  // Cleared first, so a template that cannot be read leaves an empty table and not the former one.
  Clear();
  AcqSettings stored;
  if (stored.ReadINITemplate(name, nullptr, nullptr, nullptr, nullptr)) *this = stored.drift;
}

void QuickDriftStruct::Clear() {
  drifts.clear();
  date = 0;
}

void QuickDriftStruct::SerializeEntries(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(drifts.size());
    for (const DriftStruct& d : drifts) ar << d.energy << d.area << d.correction;
    return;
  }
  int32_t count = 0;
  ar >> count;
  // The count is checked against what the archive still holds before
  // anything is allocated.
  if (count < 0 || static_cast<uint64_t>(count) * kDriftEntryBytes > ar.Remaining())
    platform::Archive::Fail(platform::ArchiveError::endOfFile, ar.Name());
  std::vector<DriftStruct> read(static_cast<size_t>(count));
  for (DriftStruct& d : read) ar >> d.energy >> d.area >> d.correction;
  // Taken over only when every entry has been read, since a read can throw midway.
  drifts = std::move(read);
}

void QuickDriftStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1};
    ar.WriteTime(date);
    SerializeEntries(ar);
    return;
  }
  drifts.clear();
  int32_t version = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadSchema(kSchemaName);
  date = ar.ReadTime();
  SerializeEntries(ar);
}

void QuickDriftStruct::ReadRegistry(const platform::RegKey& key) {
  drifts.clear();
  // The way through 32 unsigned bits keeps dates beyond the signed range from turning negative.
  date = static_cast<std::time_t>(static_cast<uint32_t>(GetKeyInt(key, "Drift Date", 0)));
  size_t size = 0;
  if (!GetKeyBinarySize(key, "Drift Corrections", size) || size % kDriftEntryBytes != 0) return;
  std::vector<DriftStruct> read(size / kDriftEntryBytes);
  if (size != 0 && !GetKeyBinary(key, "Drift Corrections", read.data(), size)) return;
  drifts = std::move(read);
}

void QuickDriftStruct::WriteRegistry(platform::RegKey& key) const {
  WriteKeyInt(key, "Drift Date", static_cast<int>(static_cast<uint32_t>(date)));
  static const uint8_t none = 0;
  // An empty vector may have a null data pointer, so an empty table is written with a valid
  // address and size 0.
  const void* data = drifts.empty() ? static_cast<const void*>(&none) : drifts.data();
  WriteKeyBinary(key, "Drift Corrections", data, drifts.size() * kDriftEntryBytes);
}

bool QuickDriftStruct::operator!=(const QuickDriftStruct& o) const {
  return date != o.date || drifts != o.drifts;
}
