// Instrument energy calibrations: for each MCA instrument channel a block of
// entries, one per nominal energy range of the MCA, each correcting the full
// scale by a gain factor and the zero by an offset. Every spectrum handed to
// the EDS view takes the entry nearest to the range it was acquired with.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace velrixeds {
class Spectrum;
}

// One entry; stored as its 32 bytes (little-endian, 4 bytes of padding).
struct CalBlockStruct {
  CalBlockStruct();
  CalBlockStruct(double energyKeV, double factor, double offsetEV);

  double energy = 0.0;  // nominal energy range of the MCA, keV (the entry's key)
  double factor = 1.0;  // actual full-scale energy / nominal energy
  double offset = 0.0;  // zero offset, eV
  int32_t date = 0;     // time of the last change (32-bit seconds)
  int32_t padding = 0;  // written 0, ignored when read

  bool operator==(const CalBlockStruct& o) const {
    return energy == o.energy && factor == o.factor && offset == o.offset && date == o.date;
  }
};

inline constexpr size_t kCalBlockEntryBytes = 32;

// The entries of one MCA channel in ascending energy.
class CalBlockArray {
public:
  std::vector<CalBlockStruct> entries;

  // "EDS Spectrum Acquisition\<instrument> Channel <channel>" under the
  // application key, binary "Calibration Block". A missing key or value,
  // or one whose size is no multiple of 32, leaves the array unchanged.
  void ReadRegistry(const char* instrument, int channel);
  // False when the key cannot be created or written.
  bool WriteRegistry(const char* instrument, int channel) const;

  // Updates the entry of that energy (equal to six decimals) or inserts a
  // new one before the first of greater energy; either way with the current
  // date. Answers the entry's index.
  int SetEntry(double energyKeV, double factor, double offsetEV);
  // The entry of the nearest energy (the first of equal distances); factor
  // 1 and offset 0 when the array is empty.
  void GetNearest(double energyKeV, double& factor, double& offsetEV) const;

  // The stored value: the entries one after another.
  std::vector<uint8_t> ToBytes() const;
  // False (array unchanged) when the size is no multiple of 32.
  bool FromBytes(const std::vector<uint8_t>& bytes);

  bool operator==(const CalBlockArray& o) const { return entries == o.entries; }
};

// The key name of one channel's block: "<instrument> Channel <channel>".
std::string CalBlockKeyName(const char* instrument, int channel);

// Sets the calibration of the assigned MCA channel from an energy-calibrated
// spectrum: the entry of the spectrum's energy range gets the factor
// channels x gain x 0.001 / range and the spectrum's zero offset. False when
// the spectrum has no energy range or channels, or the block cannot be
// written.
bool AssignInstrumentCal(const velrixeds::Spectrum& spectrum);
