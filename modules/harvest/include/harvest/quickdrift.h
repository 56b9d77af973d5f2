// Quick-drift corrections of an acquisition template: reference peaks, each
// with the count rate it had when the table was made and the factor by which
// the instrument's sensitivity at that energy has drifted since. The
// quantification modules multiply intensities by GetDrift at a line's energy.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrixeds {
class Spectrum;
}

// One reference peak; 24 bytes (three doubles) in the stored forms.
struct DriftStruct {
  double energy = 0.0;      // keV
  double area = 0.0;        // fitted area per live second when the table was made; 0 = no reference
  double correction = 1.0;  // current drift correction at this energy

  bool operator!=(const DriftStruct& o) const {
    return energy != o.energy || area != o.area || correction != o.correction;
  }
  bool operator==(const DriftStruct& o) const { return !(*this != o); }
};

inline constexpr size_t kDriftEntryBytes = 24;

class QuickDriftStruct {
public:
  // 0 = no date: the table was not brought up to date by a fit.
  std::time_t date = 0;
  // Ascending energy.
  std::vector<DriftStruct> drifts;

  // The correction at an energy (keV): 1 without entries, the one entry's
  // factor with one, else the straight line through the two entries around
  // the energy (the end pairs beyond the table), never below 0.
  double GetDrift(double energyKeV) const;
  // Clears the date and inserts a copy after every entry of lower or equal
  // energy; answers its index.
  int SetCorrection(const DriftStruct& drift);
  // The table anew from the spectrum's marked peaks: their energies, their
  // fitted areas per live second, factor 1. The date is the caller's.
  void SetDriftAreas(const velrixeds::Spectrum& spectrum);
  // Every factor from a fitted spectrum: today's count rate of the nearest
  // marked peak over the reference rate (1 for an entry without reference).
  // Entries are kept when the spectrum has no marked peak. The date is the
  // caller's.
  void SetDriftCorrs(const velrixeds::Spectrum& spectrum);
  // Replaces the spectrum's marked peaks by one at each entry's energy,
  // unmoved, ready for the drift fit.
  void AssignDrift(velrixeds::Spectrum& spectrum) const;
  // The table of the user's stored template of that name; empty with date 0
  // when there is none.
  void LoadAcqTemplate(const char* name);
  void Clear();

  // Version 1: date, int32 count, count x (energy, area, correction).
  // Another version throws "QuickDriftStructSerialize" with the list empty.
  void Serialize(platform::Archive& ar);
  // The entries without version or date, as older templates stored them.
  void SerializeEntries(platform::Archive& ar);

  // "Drift Date" (int) and "Drift Corrections" (binary, 24 bytes an entry).
  // A missing value, or one whose size is no multiple of 24, leaves the list
  // empty; a missing date gives 0.
  void ReadRegistry(const platform::RegKey& key);
  void WriteRegistry(platform::RegKey& key) const;

  bool operator!=(const QuickDriftStruct& o) const;
  bool operator==(const QuickDriftStruct& o) const { return !(*this != o); }
};
