// The X-ray detector a spectrum was measured with: name, amplifier gain,
// bias, detector medium (for escape peaks) and an efficiency curve.
//
// Conventions shared by the description records (detector, optics, sample,
// source, test): value classes with Default, copy and exact comparison;
// ReadINI/WriteINI on one subkey of a key the caller passes (strings as
// String, doubles as 8-byte Binary, integers as DWord, arrays as one Binary);
// Serialize writes an int version first and reads every older version; an
// unknown version raises ArchiveError badIndex named after the record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

struct DetectorEfficiencyStruct {
  double energy = 0.0;      // keV
  double efficiency = 1.0;  // factor, 1.0 = fully efficient

  bool operator!=(const DetectorEfficiencyStruct& o) const {
    return energy != o.energy || efficiency != o.efficiency;
  }
  bool operator==(const DetectorEfficiencyStruct& o) const { return !(*this != o); }
};

class DetectorStruct {
public:
  // The name of the private clipboard format whose body is the archive.
  static constexpr const char* kClipboardFormat = "Velrix Detector Response";

  DetectorStruct() { Default(); }

  std::string name;
  double amplifierGain = 0.0;  // mV/keV
  double biasVoltage = 0.0;    // kV
  std::string medium;          // stoichiometry of the detector medium; may be empty
  std::vector<DetectorEfficiencyStruct> efficiency;

  void Default();
  bool operator!=(const DetectorStruct& o) const;
  bool operator==(const DetectorStruct& o) const { return !(*this != o); }

  // Inserts in energy order; -1 (nothing changed) when the energy exists.
  int AddEff(const DetectorEfficiencyStruct& point);
  // 1.0 without points, the one efficiency with one point, else linear
  // interpolation and extrapolation from the outermost points.
  double GetEfficiency(double energy) const;
  bool Exists(double energy) const;

  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
  // Version 4; reads 1 to 4.
  void Serialize(platform::Archive& ar);
};

// The clipboard block of a detector: its archive.
std::vector<uint8_t> CopyDetector(const DetectorStruct& detector);
// Loads a clipboard block into target; false (target unchanged) when the
// block does not read as a detector.
bool PasteDetector(std::span<const uint8_t> block, DetectorStruct& target);

}  // namespace velrix
