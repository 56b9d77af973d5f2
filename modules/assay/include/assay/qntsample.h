// Quantified samples and the content of a quantitative result (".qnt").
//
// A QntSampleStruct is one unknown: its own copy of the calibration, its
// measured spectra (one per acquisition template, kept in the sample data
// as a standard keeps them), the net intensities taken from them, the
// computed composition and thickness, and the outcome of the last
// computation (BaseQntSampleStruct: iterations, status text, warnings; the
// base's flag is the drift-correction flag: divide by the calibration's
// drift factors when intensities are taken).
//
// Archive of a sample, version 3: int 3, name, int iterations, status,
// warnings, int drift flag, the calibration (".cal" body), the sample data
// (StandardCal). Version 2 had, after the warnings, a spectrum count, the
// flag and the spectra ahead of the calibration; version 1 the same without
// the flag (read as true). Another version throws badIndex
// "QntSampleStructSerialize".
//
// Archive of the list (the whole ".qnt" file): int 1, count, the samples;
// another version throws badIndex "QntSamplesSerialize".
//
// After a read, a spectrum whose marked-peak count differs from its
// template's lines is marked again with the template's lines (its
// intensities are kept); writing changes nothing.
//
// The list owns its samples through stable pointers: a sample's address
// does not change when others are added or removed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assay/calrecords.h"
#include "assay/materialcal.h"
#include "material/clipboard.h"

namespace assay {

inline constexpr const char* kQntSampleClipboardFormat = "Velrix Quantitative Sample";

class QntSampleStruct : public material::BaseQntSampleStruct {
public:
  // The id registered for "Velrix Quantitative Sample".
  static unsigned GetFormatId();

  // "Not Analyzed", drift correction on, empty calibration and data.
  QntSampleStruct();
  QntSampleStruct(const QntSampleStruct&) = default;
  QntSampleStruct& operator=(const QntSampleStruct&) = default;

  bool operator!=(const QntSampleStruct& other) const;
  bool operator==(const QntSampleStruct& other) const { return !(*this != other); }

  const material::BaseMaterialCal& GetBaseCalMatl() const override { return cal; }
  material::BaseMaterialCal& GetBaseCalMatl() override { return cal; }
  const material::BaseStandardCal& GetBaseCalStandard() const override { return data; }
  material::BaseStandardCal& GetBaseCalStandard() override { return data; }

  bool UseDrift() const { return flag; }

  // Reads the stored calibration of that name into the sample's copy and
  // resets the sample data from the calibration's own standard. False (the
  // sample unchanged) when it cannot be read or has no analyte.
  bool LoadCal(const std::string& name, std::string* error = nullptr);
  // Every analyte's template has a spectrum in the sample data.
  bool HasAllSpectra() const;
  // Stores the spectrum under the template name, resets the results of that
  // template and marks the calibration template's lines in the stored copy.
  bool SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum);
  // The calibration's findings, then a warning for the first template
  // without a spectrum and one per spectrum that does not match its
  // template.
  void Verify(std::vector<CheckStruct>& findings, bool skipCalcTypeCheck) const;

  void Serialize(platform::Archive& ar);
  // The sample's archive on the clipboard under its private format.
  bool CopyToClipboard(material::Clipboard& clipboard) const;
  // Reads a sample from the clipboard; false (the sample unchanged) when the
  // format is missing or its data cannot be read.
  bool PasteFromClipboard(const material::Clipboard& clipboard);

  // The sample as shown: the stored results, with the calibration's fixed
  // thickness (concentration and no calculation) and composition
  // (thickness and no calculation) in place of the computed ones. The
  // sample itself is not changed.
  QntSampleStruct Shown() const;
  // The sum of the shown concentrations, the difference analyte's share
  // and the calibration's known constituents included (wt%).
  double TotalConcentration() const;
  // The warnings of the last computation, one a line; none when it left
  // none ("No warnings" or nothing).
  std::vector<std::string> WarningLines() const;

  // --- Exports (resultexport.cpp) -----------------------------------------
  // The results INI at path; false with a reason when it cannot be written.
  bool WriteINI(const std::string& path, std::string* error = nullptr) const;
  // The results text (Windows-1252, LF line ends); false for a loading
  // archive.
  bool WriteResultsText(platform::Archive& ar) const;
  // The results text as UTF-8, for the clipboard's text.
  std::string ResultsText() const;
  bool CopyResultsText(material::Clipboard& clipboard) const;

  MaterialCal cal;   // the sample's own calibration
  StandardCal data;  // spectra, intensities and results of the unknown

private:
  void Load(platform::Archive& ar);
};

// Marks again, with its template's lines, every spectrum of the data whose
// marked-peak count differs from the template's line count; spectra without
// a template are left as they are.
void RemarkChangedSpectra(const MaterialCal& cal, StandardCal& data);

class QntSamples {
public:
  QntSamples() = default;
  QntSamples(const QntSamples& other);
  QntSamples& operator=(const QntSamples& other);
  QntSamples(QntSamples&&) = default;
  QntSamples& operator=(QntSamples&&) = default;

  bool operator==(const QntSamples& other) const;

  unsigned size() const { return static_cast<unsigned>(samples_.size()); }
  bool empty() const { return samples_.empty(); }
  QntSampleStruct& at(unsigned i) { return *samples_.at(i); }
  const QntSampleStruct& at(unsigned i) const { return *samples_.at(i); }
  // Index of the first sample of exactly that name; -1 when none.
  int FindSample(std::string_view name) const;
  // The sample of that name, null when none.
  QntSampleStruct* Find(std::string_view name);
  // Appends; answers the index.
  int Add(QntSampleStruct sample);
  void Remove(unsigned i);
  // The name made unique in the list: base, base1, base2, ...
  std::string UniqueName(const std::string& base) const;
  // Reads a sample from the clipboard and appends it under a unique name;
  // -1 when nothing could be read.
  int PasteSample(const material::Clipboard& clipboard);

  void Serialize(platform::Archive& ar);

private:
  std::vector<std::unique_ptr<QntSampleStruct>> samples_;
};

}  // namespace assay
