// The value records an EDS calibration is built from: the named spectrum of
// a standard, the calibration standard with its spectra, the marked lines
// of an acquisition template, a template kept inside a calibration, the
// settings that say how analyte intensities are taken from spectra, and one
// finding of a calibration check.
//
// Within a calibration an acquisition template is known by its name alone:
// an analyte's instrument name, a standard spectrum's name and a kept
// template's name match exactly (case-sensitive).
//
// Archive records (all little-endian, version first unless said otherwise;
// an unknown version raises platform::ArchiveError badIndex named
// "<Class>Serialize"):
//   SpectrumStruct       version 2: name, Spectrum, QuickDriftStruct
//                        (version 1 lacks the quick drift).
//   StandardCal          Standard block, version 3, per analyte column
//                        (I, I error), spectrum count, the spectra
//                        (version 2: I only; version 1: a column count and
//                        pairs whose second value is ignored).
//   TemplateLinesStruct  version 1, count, the lines.
//   TemplateLineStruct   version 1, energy, 3 bytes symbol, 50 bytes line
//                        name: 65 bytes.
//   TemplateStruct       version 4: AcqSettings, TemplateLinesStruct
//                        (versions 1-3: see TemplateStruct::Serialize).
//   QNTProfileFitSettings  FittedPksSettings block, version 3, mode, flag.
//
// Units: energies in keV, intensities in counts per second of live time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/acqsettings.h"
#include "harvest/quickdrift.h"
#include "material/calibration.h"
#include "material/clipboard.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/spectrum.h"

namespace assay {

class MaterialCal;

// The clipboard format names of the calibration records.
inline constexpr const char* kCalibrationClipboardFormat = "Velrix Calibration";
inline constexpr const char* kCalStandardClipboardFormat = "Velrix Calibration Standard";

// One measured spectrum of a standard (or of a sample), named by the
// acquisition template it was measured with.
class SpectrumStruct {
public:
  SpectrumStruct() = default;
  SpectrumStruct(const SpectrumStruct&) = default;
  SpectrumStruct& operator=(const SpectrumStruct&) = default;
  virtual ~SpectrumStruct() = default;

  // Name, spectrum or quick drift differ.
  bool operator!=(const SpectrumStruct& other) const;
  bool operator==(const SpectrumStruct& other) const { return !(*this != other); }

  // Reading empties the quick drift first; a version-1 record leaves it
  // empty.
  virtual void Serialize(platform::Archive& ar);
  // Every part of the spectrum (counts and marked peaks included), then the
  // quick drift, into the key. The name is the key's name, not a value.
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const platform::RegKey& key);

  std::string name;  // the acquisition template's name
  velrixeds::Spectrum spectrum;
  QuickDriftStruct quickDrift;
};

// A calibration standard: concentrations, intensities and their errors per
// analyte (the BaseStandardCal part) and one spectrum per template name.
class StandardCal : public material::BaseStandardCal {
public:
  // The id registered for "Velrix Calibration Standard" (set at first use
  // of GetFormatType, or by the module when it registers its formats).
  static uint16_t CalStandardFrmtID;

  StandardCal();
  explicit StandardCal(int nAnalytes);
  StandardCal(const StandardCal&) = default;
  StandardCal& operator=(const StandardCal&) = default;
  // The base part only; the spectra are emptied.
  StandardCal& operator=(const material::BaseStandardCal& other);
  StandardCal& operator=(const material::Standard& other);

  bool operator!=(const StandardCal& other) const;
  bool operator==(const StandardCal& other) const { return !(*this != other); }

  unsigned GetNSpectra() const { return static_cast<unsigned>(spectra_.size()); }
  SpectrumStruct& GetSpecStruct(unsigned i) { return spectra_.at(i); }
  const SpectrumStruct& GetSpecStruct(unsigned i) const { return spectra_.at(i); }
  // The first spectrum of that name; -1 when none.
  int GetSpectrumNum(std::string_view name) const;
  // Stores a copy (analysis cleared) under the name: a new entry with empty
  // quick drift, or the existing entry's spectrum replaced (its quick drift
  // kept). Answers the index.
  int SetSpectrum(std::string_view name, const velrixeds::Spectrum& spectrum);
  // Later spectra move down; an index beyond the end is ignored.
  void RemoveSpectrum(unsigned i);
  // Appends a spectrum record as it stands.
  int AddSpecStruct(const SpectrumStruct& spectrum);

  // The drift factor of the analyte in this standard's spectrum of the
  // analyte's template: 1.0 without one.
  double GetDriftCorr(const material::BaseAnalyteCal& analyte) const;

  // The property bit of the quick-drift page; the bits below it select the
  // parts of a spectrum (velrixeds::SpectrumParts).
  static constexpr int kQuickDriftPage = 0x100;
  // Shows the property sheet of a spectrum record (the pages the mask
  // selects) on a copy; true when the user accepted it. The windows supply
  // it; tests edit the copy directly.
  using SpectrumEditor = std::function<bool(SpectrumStruct& copy, int pageMask)>;
  // Edits spectrum index (0 when out of range) through the editor. When the
  // copy was accepted and differs: the spectrum takes the copy's quick
  // drift and the selected parts, every other spectrum the copy's operator,
  // sample and test. False, nothing changed, without spectra, on cancel or
  // when nothing differs.
  bool EditProperties(const SpectrumEditor& editor, int index, int pageMask);

  // The base defaults and no spectra.
  void Default() override;
  unsigned GetFormatType() const override;
  // Removes column i; then, when no other analyte of the calibration uses
  // analyte i's template, the spectrum of that template (cal still holds
  // analyte i).
  void RemoveAnalyte(const material::BaseMaterial& cal, unsigned i) override;
  // CopyBin (inherited) writes the StandardCal record, then every analyte
  // name of the calibration, under CalStandardFrmtID.
  // The base values, then one subkey per spectrum named by the spectrum.
  void WriteRegistry(platform::RegKey& key) const override;
  // The base values; every subkey becomes a spectrum of the subkey's name.
  void ReadRegistry(unsigned nAnalytes, const platform::RegKey& key) override;

  // A failed load leaves the standard as it was.
  void Serialize(platform::Archive& ar) override;

private:
  void Load(platform::Archive& ar);
  std::vector<SpectrumStruct> spectra_;
};

// StandardCal::EditProperties on a list of spectrum records held elsewhere
// (a multi-layer standard's).
bool EditSpectrumProperties(std::vector<SpectrumStruct>& spectra, const StandardCal::SpectrumEditor& editor,
                            int index, int pageMask);

// One marked line of an acquisition template. Its stored image is 64
// bytes: energy (double), symbol (3 bytes, zero-terminated), line name (50
// bytes, zero-terminated), 3 bytes of padding. Texts are UTF-8 here and
// Windows-1252 in the image; a longer text is cut to 2 and 49 bytes.
class TemplateLineStruct {
public:
  static constexpr size_t kImageBytes = 64;
  static constexpr size_t kElementBytes = 3;
  static constexpr size_t kLineBytes = 50;

  TemplateLineStruct() = default;
  TemplateLineStruct(double energyKeV, std::string_view element, std::string_view line);

  // Exact energy compare, or either text differs.
  bool operator!=(const TemplateLineStruct& other) const;
  bool operator==(const TemplateLineStruct& other) const { return !(*this != other); }

  void Default() { *this = TemplateLineStruct(); }
  std::string GetElement() const;
  std::string GetLine() const;
  void SetElement(std::string_view utf8);
  void SetLine(std::string_view utf8);

  // The 64-byte image; padding written as zeros.
  void ToImage(uint8_t* out) const;
  // Reads an image; the padding is not interpreted.
  void FromImage(const uint8_t* in);

  void Serialize(platform::Archive& ar);

  double energy = 0.0;  // keV

private:
  char element_[kElementBytes] = {};
  char line_[kLineBytes] = {};
};

// The marked lines of one template; AddLine keeps them in ascending energy.
class TemplateLinesStruct {
public:
  bool operator!=(const TemplateLinesStruct& other) const { return lines_ != other.lines_; }
  bool operator==(const TemplateLinesStruct& other) const { return lines_ == other.lines_; }

  unsigned GetNLines() const { return static_cast<unsigned>(lines_.size()); }
  const TemplateLineStruct& GetLine(unsigned i) const { return lines_.at(i); }
  TemplateLineStruct& GetLine(unsigned i) { return lines_.at(i); }
  // New lines are default lines.
  void SetNLines(unsigned n) { lines_.resize(n); }
  void RemoveLine(unsigned i);
  void RemoveAllLines() { lines_.clear(); }
  void CopyLines(std::vector<TemplateLineStruct>& out) const { out = lines_; }
  const std::vector<TemplateLineStruct>& Lines() const { return lines_; }

  // Inserted before the first line of higher energy; answers its index.
  unsigned AddLine(const TemplateLineStruct& line);
  unsigned AddLine(double energyKeV, const char* element, const char* line);
  // The line of smallest energy difference (first on ties); -1 when empty.
  int FindNearestLine(double energyKeV) const;

  // Marks each line on the spectrum at its energy (unmoved); a line whose
  // energy is already marked is skipped.
  void MarkPeaks(velrixeds::Spectrum& spectrum) const;
  // One line per marked peak of the spectrum, in the list's order.
  void SetMarkedLines(const velrixeds::Spectrum& spectrum);
  // Every analyte of the template has a nearest line and no two share one.
  bool AllLinesUnique(std::string_view templateName, const MaterialCal& cal) const;
  // Completes the element symbols of lines read from older records, which
  // held energies only.
  void UpdateOldLineSet(std::string_view templateName, const MaterialCal& cal);

  // One binary value: the 64-byte images one after another.
  void WriteRegistry(std::string_view valueName, platform::RegKey& key) const;
  // Empty when the value is missing or its size is no multiple of 64.
  void ReadRegistry(std::string_view valueName, const platform::RegKey& key);

  // A failed load leaves the lines as they were.
  void Serialize(platform::Archive& ar);

private:
  std::vector<TemplateLineStruct> lines_;
};

// An acquisition template kept inside a calibration, with its marked lines.
// The settings' name is the template's name.
class TemplateStruct {
public:
  TemplateStruct() = default;
  TemplateStruct(const TemplateStruct&) = default;
  TemplateStruct& operator=(const TemplateStruct&) = default;

  bool operator!=(const TemplateStruct& other) const;
  bool operator==(const TemplateStruct& other) const { return !(*this != other); }

  const std::string& GetName() const { return settings.name; }
  bool AllLinesUnique(const MaterialCal& cal) const { return lines.AllLinesUnique(settings.name, cal); }

  // "Marked Peaks" (binary lines), then the settings without devices.
  void WriteRegistry(platform::RegKey& key) const;
  // Lines from an older binary "Lines" of doubles when present (size not 0
  // and a multiple of 8; symbols completed against cal), else from "Marked
  // Peaks"; then the settings. The name is set by the caller beforehand.
  void ReadRegistry(const platform::RegKey& key, const MaterialCal& cal);

  // Version 4 written. Read: 4 settings and lines record; 3 settings, a
  // count and line records (sorted by energy); 2 settings, a count and
  // energies; 1 a name, the settings from the user's store by that name, a
  // count and energies. Versions 1 and 2 complete the symbols against
  // owner. A failed load leaves the template as it was.
  void Serialize(platform::Archive& ar, const MaterialCal& owner);

  TemplateLinesStruct lines;
  AcqSettings settings;

private:
  void Load(platform::Archive& ar, const MaterialCal& owner);
};

// How a calibration takes analyte intensities from spectra.
class QNTProfileFitSettings : public velrixeds::FittedPksSettings {
public:
  enum ExtractionMode : int {
    FittedPeakArea = 0,
    FittedPeakHeight = 1,
    SpectrumArea = 2,
    SpectrumHeight = 3,
  };

  QNTProfileFitSettings() { Default(); }
  QNTProfileFitSettings(const QNTProfileFitSettings&) = default;
  QNTProfileFitSettings& operator=(const QNTProfileFitSettings&) = default;

  bool operator!=(const QNTProfileFitSettings& other) const;
  bool operator==(const QNTProfileFitSettings& other) const { return !(*this != other); }

  // The fit defaults with "Hold Constant Peak Width" off and "Fit Energy"
  // on; mode 0, background used.
  void Default();

  // The FittedPksSettings block, then version 3, mode, flag. Version 2 has
  // an ignored int before mode and flag; version 1 only the ignored int
  // (mode 0, background on). A failed load leaves the settings unchanged.
  void Serialize(platform::Archive& ar);
  // The fit values, "I Extraction", "Use Background". The mode read is
  // clamped into 0..3.
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const platform::RegKey& key);

  int extractionMode = FittedPeakArea;
  bool useBackground = true;
};

// A label of intensities written for counts per second ("I (cps)",
// "I/C (counts/s wt%)") in the unit of the intensities the extraction mode
// gives: a fitted or spectrum area is counts times keV per channel, so its
// rate is keV·counts/s; a height is counts per second (in its channel).
std::string IntensityLabel(std::string_view label, int extractionMode);

// Prepares a spectrum for the peak fit by these settings: "Fit Energy" on;
// every marked peak loses its linear background and its energy-scale terms
// (offset 0, gain 1, errors 0).
void PreConditionPkFit(QNTProfileFitSettings& settings, velrixeds::Spectrum& spectrum);

// One finding of a calibration check: the indices name the analyte, known
// constituent, standard and template concerned, -1 for none.
struct CheckStruct {
  std::string text;
  bool error = false;  // false: a warning
  int analyte = -1;
  int known = -1;
  int standard = -1;
  int templ = -1;
};

}  // namespace assay
