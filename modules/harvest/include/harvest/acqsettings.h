// The acquisition template: everything needed to acquire one spectrum the
// same way again. Its archive is the content of a ".acq" file, of the
// template's backup record and of the template records inside the
// calibration modules' files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harvest/quickdrift.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrixeds/spectrum.h"

class BaseEventDevice;

// The MCA settings of a template.
struct InstrumentCal {
  enum TimeType { realTime = 0, liveTime = 1 };
  // A number of bins outside this range is refused when read: no MCA has
  // it, and a spectrum of that size cannot be made.
  static constexpr int kMaxBins = 1 << 20;

  int timeType = realTime;  // clamped into 0..1 whenever read
  double time = 10.0;       // acquisition time, s
  int bins = 4096;          // MCA channels
  double energy = 30.0;     // energy range of the MCA, keV

  void Default() { *this = InstrumentCal(); }

  // Schema 5 written; schemas 1 to 5 read (1 to 3 held a bin width in eV
  // per channel instead of the range). Another schema throws
  // "InstrumentCalSerialize"; a number of bins out of range is refused as a
  // damaged archive.
  void Serialize(platform::Archive& ar);
  // "Time Type", "Time", "Number of Bins", "Energy" (else "Bin Width").
  void ReadRegistry(const platform::RegKey& key);
  void WriteRegistry(platform::RegKey& key) const;
  // Channels = bins (counts zeroed), times 0, range and nominal gain from
  // the energy, creation date now; the zero offset stays.
  void ApplyToSpectrum(velrixeds::Spectrum& spectrum) const;

  bool operator==(const InstrumentCal&) const = default;
};

// One device settings block (empty: no instrument in that role), kept
// exactly as the device library wrote it.
using DeviceBlock = std::vector<uint8_t>;

class AcqSettings {
public:
  static constexpr int32_t kArchiveVersion = 6;

  AcqSettings();
  AcqSettings(const AcqSettings&) = default;
  AcqSettings& operator=(const AcqSettings&) = default;
  ~AcqSettings();

  std::string name;
  velrixeds::Spectrum spectrum;
  InstrumentCal mcaSettings;
  QuickDriftStruct drift;
  DeviceBlock mcaBlock;
  DeviceBlock sourceBlock;
  DeviceBlock enclosureBlock;
  DeviceBlock changerBlock;

  // Schema 6 written; schemas 1 to 6 read. Another schema throws
  // "AcqSettingsSerialize". Schemas 1 to 4 carry no device blocks: those
  // held before stay. A load that throws leaves the object partly filled;
  // ReadFile commits only a whole template.
  void Serialize(platform::Archive& ar);

  // Nonzero when anything differs (spectra in their source, detector and
  // optics parts, blocks byte for byte).
  int operator!=(const AcqSettings& o) const;
  // The names, the spectra's source, detector or optics parts, the number
  // of bins or the energy differ; time, drift and blocks are not compared.
  bool IsDifferent(const AcqSettings& o) const;

  // MCA settings back to their defaults and the spectrum replaced; name,
  // drift and blocks stay.
  void Clear(const velrixeds::Spectrum& spectrum);
  // A new template from a spectrum: a unique new name among the user's
  // stored templates, the spectrum, live time of the spectrum's live time,
  // its channels and energy range. Drift and blocks stay.
  void AssignTemplate(const velrixeds::Spectrum& spectrum);
  // Applies the MCA settings to the template's own spectrum.
  void InitSpec();
  // The drift table of the user's stored template of the same name.
  void LoadAcqTemplate();

  // --- The ".acq" file ---------------------------------------------------
  // False with a message naming the file when it cannot be read or is
  // damaged; the object is then unchanged.
  bool ReadFile(const std::filesystem::path& path, std::string* error = nullptr);
  // Written beside the file and renamed over it: on failure (false, with a
  // message) the old file stays as it was.
  bool WriteFile(const std::filesystem::path& path, std::string* error = nullptr) const;

  // --- The user's template store -----------------------------------------
  // Devices are given in the order MCA, X-ray source, enclosure, sample
  // changer; null stands for none. The registry form reads and writes the
  // instruments' settings through devices: without an MCA device, the
  // devices of the current role assignment are built for the call.
  //
  // False for an empty or unusable name, a template that is not stored, or
  // a file that cannot be read (reported with a message; error receives it
  // when given). The file form does not touch the devices.
  bool ReadINITemplate(const char* name, BaseEventDevice* mca, BaseEventDevice* source,
                       BaseEventDevice* enclosure, BaseEventDevice* changer, std::string* error = nullptr);
  // Nothing (false) for an empty or unusable name; a failure to write is
  // reported with a message and answers false.
  bool WriteINITemplate(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                        BaseEventDevice* changer, std::string* error = nullptr) const;
  // The registry form of one template's key.
  void ReadRegistry(const platform::RegKey& key, BaseEventDevice* mca, BaseEventDevice* source,
                    BaseEventDevice* enclosure, BaseEventDevice* changer);
  void WriteRegistry(platform::RegKey& key, BaseEventDevice* mca, BaseEventDevice* source,
                     BaseEventDevice* enclosure, BaseEventDevice* changer) const;
  // The last template used, with the spectrum's operator, sample and test
  // parts of that acquisition.
  bool ReadINILast(std::string* error = nullptr);
  bool WriteINILast(std::string* error = nullptr) const;

  // Each given device's settings become its role's block; roles without a
  // device keep theirs.
  void StoreDevs(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                 BaseEventDevice* changer);
  // Each given device takes its role's block. False when a block was
  // damaged (that device may then be partly set).
  bool LoadDevs(BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                BaseEventDevice* changer) const;
};

// The parts of a spectrum a template compares and keeps in the registry:
// source, detector and optics.
inline constexpr int kTemplateSpectrumParts =
    velrixeds::SPECTRUM_SOURCE | velrixeds::SPECTRUM_DETECTOR | velrixeds::SPECTRUM_OPTICS;
// The parts kept with the last acquisition: operator, sample and test.
inline constexpr int kLastAcquisitionParts =
    velrixeds::SPECTRUM_OPERATOR | velrixeds::SPECTRUM_SAMPLE | velrixeds::SPECTRUM_TEST;
