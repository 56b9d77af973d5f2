/*
 * Manages the list of marked peaks, evaluates their profiles and stores them in two formats. AddPk
 * inserts in ascending energy, while both loaders keep the stored order. Peaks with equal fit
 * limits form a group whose profiles GetPkTotalI adds up. The archive format is versioned per list
 * and per peak and carries the element matches; the registry format uses fixed-size binary
 * records, which carry the line name and element symbol but no matches. A round trip through
 * either one therefore does not preserve every member.
 */
#include "velrixeds/markedpeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "archivecheck.h"
#include "kolmmfc/reghelpers.h"
#include "platform/text.h"

namespace velrixeds {

using detail::ReadDouble;
using detail::ReadInt;
using platform::Archive;

// The tolerance is absolute: 1.0 and 1.0000004 are equal, 1.0 and 1.000001 are not.
bool IsEqual(double a, double b) { return std::fabs(a - b) < 0.5e-6; }

// Resets the errors and fit limits but leaves energy, height, width and background, so the peak
// can still be drawn. Cleared peaks all have limits of 0 and so fall into one group in
// GetPkTotalI.
void MarkedPk::ClearFit() {
  energyError = heightError = interceptError = slopeError = widthError = 0.0;
  fitLow = fitHigh = 0.0;
  shiftError = scaleError = 0.0;
}

int MarkedPk::GetMatch(const std::string& element) const {
  for (size_t i = 0; i < matches.size(); ++i)
    if (matches[i].symbol == element) return static_cast<int>(i);
  return -1;
}

double MarkedPk::ComputeI(int type, double energyKeV) const {
  // The requested energy is shifted and scaled before it is compared with the peak centre. With a
  // shift of 0.01 and a scale of 1, a peak at 6.41 has its centre at a requested 6.40. The width
  // must not be zero, as the next line divides by it.
  const double m = energyShift + energyKeV * energyScale;
  return height * ProfileShape(type, (energy - m) / width);
}

// The factor is the area of the profile at unit height and width. Height 100 and width 0.1 with
// type 1 give about 17.72. Types outside 0 to 3, NoProfile among them, give 0.
double MarkedPk::GetArea(int type) const {
  // Ten-digit factors as the stored results were computed with them.
  static constexpr double kFactor[] = {3.141592653589793, 1.772453851, 1.570796327, 2.0};
  return type >= 0 && type <= 3 ? height * width * kFactor[type] : 0.0;
}

// Converts the width parameter to the full width at half maximum: a width of 0.1 with type 1 gives
// about 0.1665.
double MarkedPk::GetFWHM(int type) const {
  static constexpr double kFactor[] = {2.0, 1.665109222, 1.287188505, 1.532841873};
  return type >= 0 && type <= 3 ? width * kFactor[type] : 0.0;
}

void MarkedPk::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // A peak is marked as version 6 only when it carries the background flag, which adds one int.
    // Other peaks keep the version 5 layout.
    ar << int32_t{onBackground ? 6 : 5} << int32_t(matches.size()) << energy << height << bckIntercept << bckSlope
       << width << energyError << heightError << interceptError << slopeError << widthError
       << fitLow << fitHigh << energyShift << energyScale << shiftError << scaleError
       << companionLabel << companionShift << companionRatio << companionNote;
    // Must precede the matches, because the reader takes the flag before it reads them.
    if (onBackground) ar << int32_t{1};
    for (auto& m : matches) m.Serialize(ar);
    return;
  }
  MarkedPk p;  // defaults for every field a version lacks; texts empty
  const int32_t version = ReadInt(ar);
  if (version < 1 || version > 6) Archive::ThrowBadIndex("MarkedPkSerialize");
  // The number of matches is stored near the front but the matches themselves come last, so it is
  // held until all other fields are read.
  const uint32_t n = detail::ReadIntCount(ar, MatchedPk::kMinArchiveBytes, "MarkedPkSerialize");
  switch (version) {
    case 1:
      // Version 1 stored the height before the energy, the reverse of later versions.
      ar >> p.height >> p.energy;
      break;
    case 2:
      ar >> p.energy >> p.height >> p.bckIntercept >> p.width >> p.energyError >> p.heightError >>
          p.interceptError >> p.widthError >> p.fitLow >> p.fitHigh;
      break;
    // Versions 3 to 6 share this base and each appends to the one before: 4 adds shift and scale,
    // 5 the companion fields and 6 the background flag.
    default:
      ar >> p.energy >> p.height >> p.bckIntercept >> p.bckSlope >> p.width >> p.energyError >>
          p.heightError >> p.interceptError >> p.slopeError >> p.widthError >> p.fitLow >> p.fitHigh;
      if (version >= 4)
        ar >> p.energyShift >> p.energyScale >> p.shiftError >> p.scaleError;
      if (version >= 5) {
        ar >> p.companionLabel >> p.companionShift >> p.companionRatio >> p.companionNote;
      }
      if (version == 6) p.onBackground = ReadInt(ar) != 0;
      break;
  }
  p.matches.resize(n);
  for (auto& m : p.matches) m.Serialize(ar);
  *this = std::move(p);
}

// Relies on the list being in ascending order: the walk stops at the first higher energy and
// inserts there, so 6.4 goes between 5.9 and 7.06. Only an exactly equal energy counts as a
// duplicate and returns false; the tolerance of IsEqual is not used.
bool MarkedPksStruct::AddPk(const MarkedPk& pk) {
  auto it = pks.begin();
  for (; it != pks.end(); ++it) {
    if (it->energy == pk.energy) return false;
    if (it->energy > pk.energy) break;
  }
  pks.insert(it, pk);
  return true;
}

int MarkedPksStruct::FindNearestPk(double energyKeV) const {
  int best = -1;
  double bestDist = 0.0;
  for (size_t i = 0; i < pks.size(); ++i) {
    const double d = std::fabs(pks[i].energy - energyKeV);
    if (best < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

int MarkedPksStruct::FindNearestPk(const char* elementSymbol, double energyKeV) const {
  // Constructing a std::string from a null pointer is undefined, so null is replaced first.
  const std::string symbol = elementSymbol ? elementSymbol : "";
  int best = -1;
  double bestDist = 0.0;
  for (size_t i = 0; i < pks.size(); ++i) {
    if (pks[i].elementSymbol != symbol) continue;
    const double d = std::fabs(pks[i].energy - energyKeV);
    if (best < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

// Erases at most one match per peak, the first that GetMatch finds. The peaks themselves stay in
// the list.
void MarkedPksStruct::RemoveElement(const std::string& symbol) {
  for (auto& p : pks) {
    const int k = p.GetMatch(symbol);
    if (k >= 0) p.matches.erase(p.matches.begin() + k);
  }
}

void MarkedPksStruct::RemoveAllElements() {
  for (auto& p : pks) p.matches.clear();
}

void MarkedPksStruct::ClearFits() {
  for (auto& p : pks) p.ClearFit();
}

bool MarkedPksStruct::IsFitted() const {
  return std::any_of(pks.begin(), pks.end(), [](const MarkedPk& p) { return p.IsFitted(); });
}

// Adds the profiles of all peaks whose two fit limits equal those of peak i, within the tolerance
// of IsEqual. Peak i is part of its own group. The index must be valid.
double MarkedPksStruct::GetPkTotalI(unsigned i, double energyKeV) const {
  const MarkedPk& ref = GetPk(i);
  double sum = 0.0;
  for (const auto& p : pks)
    if (IsEqual(p.fitLow, ref.fitLow) && IsEqual(p.fitHigh, ref.fitHigh))
      sum += p.ComputeI(profile, energyKeV);
  return sum;
}

void MarkedPksStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << int32_t(pks.size()) << int32_t(profile);
    for (auto& p : pks) p.Serialize(ar);
    return;
  }
  const int32_t version = ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex("MarkedPkStructSerialize");
  const uint32_t n = detail::ReadIntCount(ar, MarkedPk::kMinArchiveBytes, "MarkedPkStructSerialize");
  // Version 1 lists carry no profile and are taken as Gaussian.
  int read = Gaussian;
  if (version == 2) read = ReadInt(ar);
  std::vector<MarkedPk> list(n);
  for (auto& p : list) p.Serialize(ar);
  // List and profile are replaced together after the last peak has been read, so an exception
  // earlier leaves both untouched.
  pks = std::move(list);
  profile = read;
}

// --- Registry records ------------------------------------------------------

namespace {

// Record sizes in bytes. 104 is an 8-byte head plus twelve doubles, 664 adds shift, scale and
// companion fields, and 768 adds the line name and symbol. The legacy record is the twelve doubles
// alone, 12 * 8 = 96.
constexpr size_t kRecord104 = 104, kRecord664 = 664, kRecord768 = 768, kLegacy = 96;
constexpr size_t kCompanionField = 256, kLineNameField = 100, kSymbolField = 4;

double GetDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);  // little-endian IEEE 754 on every supported target
  return v;
}
void PutDouble(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// A NUL-terminated 8-bit text in a fixed field, read no further than the field.
std::string GetText(const uint8_t* p, size_t field) {
  const void* nul = std::memchr(p, 0, field);
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : field;
  return platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), len));
}
// Writes the text cut to field - 1 bytes so that its NUL fits.
void PutText(uint8_t* p, size_t field, const std::string& utf8) {
  // Cutting after the conversion is exact, since this encoding uses one byte per character. The
  // 4-byte symbol field thus holds up to three characters. The NUL itself is not written here but
  // comes from the zeroed record.
  std::string bytes = platform::Utf8ToCp1252(utf8);
  if (bytes.size() > field - 1) bytes.resize(field - 1);
  std::memcpy(p, bytes.data(), bytes.size());
}

// The twelve doubles of every record kind, in stored order.
constexpr double MarkedPk::* kTwelve[12] = {
    &MarkedPk::energy,      &MarkedPk::height,         &MarkedPk::bckIntercept, &MarkedPk::bckSlope,
    &MarkedPk::width,       &MarkedPk::energyError,    &MarkedPk::heightError,  &MarkedPk::interceptError,
    &MarkedPk::slopeError,  &MarkedPk::widthError,     &MarkedPk::fitLow,       &MarkedPk::fitHigh};

void ReadRecord(const uint8_t* r, size_t kind, MarkedPk& p) {
  // The doubles start after the 8-byte head and fill bytes 8 to 103.
  for (int i = 0; i < 12; ++i) p.*kTwelve[i] = GetDouble(r + 8 + 8 * i);
  // Shorter kinds end here, and the remaining members keep the values the caller's peak already
  // had.
  if (kind < kRecord664) return;
  p.energyShift = GetDouble(r + 104);
  p.shiftError = GetDouble(r + 112);
  p.energyScale = GetDouble(r + 120);
  p.scaleError = GetDouble(r + 128);
  p.companionLabel = GetText(r + 136, kCompanionField);
  p.companionShift = GetDouble(r + 392);
  p.companionRatio = GetDouble(r + 400);
  p.companionNote = GetText(r + 408, kCompanionField);
  if (kind < kRecord768) return;
  p.lineName = GetText(r + 664, kLineNameField);
  p.elementSymbol = GetText(r + 764, kSymbolField);
}

void WriteRecord(uint8_t* r, const MarkedPk& p) {
  std::memset(r, 0, kRecord768);  // the reserved word and the text tails are 0
  const int32_t size = static_cast<int32_t>(kRecord768);
  // ReadINI recognises the kind of record by this leading size.
  std::memcpy(r, &size, 4);
  for (int i = 0; i < 12; ++i) PutDouble(r + 8 + 8 * i, p.*kTwelve[i]);
  PutDouble(r + 104, p.energyShift);
  PutDouble(r + 112, p.shiftError);
  PutDouble(r + 120, p.energyScale);
  PutDouble(r + 128, p.scaleError);
  PutText(r + 136, kCompanionField, p.companionLabel);
  PutDouble(r + 392, p.companionShift);
  PutDouble(r + 400, p.companionRatio);
  PutText(r + 408, kCompanionField, p.companionNote);
  PutText(r + 664, kLineNameField, p.lineName);
  PutText(r + 764, kSymbolField, p.elementSymbol);
}

}  // namespace

void MarkedPksStruct::ReadINI(const platform::RegKey& key) {
  pks.clear();
  size_t size = 0;
  // The older value is tried only if this one is absent or no longer than 4 bytes. A longer value
  // that proves unusable leaves the list empty without trying the older one.
  if (GetKeyBinarySize(key, "Marked Peaks 2", size) && size > 4) {
    std::vector<uint8_t> data(size);
    if (GetKeyBinary(key, "Marked Peaks 2", data.data(), size)) {
      int32_t first = 0;
      std::memcpy(&first, data.data(), 4);
      // A negative size becomes 0 and matches no kind, rather than wrapping to a huge unsigned
      // number.
      const size_t kind = first > 0 ? static_cast<size_t>(first) : 0;
      // The first record's size is applied to all of them, and the remainder test keeps the last
      // read inside the buffer. 1536 bytes of kind 768 give two peaks.
      if ((kind == kRecord104 || kind == kRecord664 || kind == kRecord768) && size % kind == 0) {
        for (size_t off = 0; off < size; off += kind) {
          MarkedPk p;
          ReadRecord(data.data() + off, kind, p);
          pks.push_back(std::move(p));
        }
      }
    }
  } else if (GetKeyBinarySize(key, "Marked Peaks", size) && size % kLegacy == 0 && size > 0) {
    std::vector<uint8_t> data(size);
    if (GetKeyBinary(key, "Marked Peaks", data.data(), size)) {
      // Legacy records have no head, so their doubles start at offset 0.
      for (size_t off = 0; off < size; off += kLegacy) {
        MarkedPk p;
        for (int i = 0; i < 12; ++i) p.*kTwelve[i] = GetDouble(data.data() + off + 8 * i);
        pks.push_back(std::move(p));
      }
    }
  }
  // NoProfile (4) is a valid list profile, so it is kept.
  profile = std::clamp(GetKeyInt(key, "Profile", profile), 0, 4);
}

void MarkedPksStruct::WriteINI(platform::RegKey& key) const {
  // Records are written in the largest kind, whatever kind they were read from.
  std::vector<uint8_t> data(pks.size() * kRecord768);
  for (size_t i = 0; i < pks.size(); ++i) WriteRecord(data.data() + i * kRecord768, pks[i]);
  // data() of an empty vector may be null, so an empty list passes the address of this byte with a
  // length of 0.
  static const uint8_t empty = 0;
  WriteKeyBinary(key, "Marked Peaks 2", data.empty() ? &empty : data.data(), data.size());
  WriteKeyInt(key, "Profile", profile);
}

void MarkedPkSettings::ReadINI(const platform::RegKey& key) {
  lineThickness = GetKeyInt(key, "Line Thickness", lineThickness);
  lineColour = GetKeyInt(key, "Line Colour", lineColour);
  findNearest = GetKeyInt(key, "Find Nearest", findNearest) != 0;
}

void MarkedPkSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyInt(key, "Line Thickness", lineThickness);
  WriteKeyInt(key, "Line Colour", lineColour);
  WriteKeyInt(key, "Find Nearest", findNearest);
}

}  // namespace velrixeds
