// Multi-layer samples and the content of a multi-layer result (".mlq").
//
// A QntLayersSample is one unknown stack: its own copy of the multi-layer
// calibration, its spectra (one per acquisition template) and, per layer,
// the computed composition, thickness and intensities (data, one entry per
// layer), with the iteration count, result text and warnings of the last
// computation.
//
// Archive of a sample, version 2: int 2, name, error, warnings, int
// iterations, int drift flag, the ".mal" archive of cal, the
// LayerStandardCal record of data. Version 1 (no drift flag, read as true)
// is read. Another version throws badIndex "QntLayersSerialize".
// Archive of the list (the whole ".mlq" file): int 1, count, the samples;
// another version throws badIndex "QntLayersSamplesSerialize".
//
// Units: thicknesses in cm, densities in g/cm³, concentrations in wt%,
// intensities in counts per second, energies in keV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layers/layercheck.h"
#include "layers/qntlayercal.h"
#include "material/clipboard.h"

namespace layers {

inline constexpr const char* kNotAnalyzed = "Not Analyzed";
inline constexpr const char* kNoWarnings = "No Warnings";
// The item kind of a multi-layer calibration in results files and runs.
inline constexpr const char* kMultiLayerItemKind = "Multi-Layer Calibration";

class QntLayersSample {
public:
  QntLayersSample();

  bool operator!=(const QntLayersSample& other) const;
  bool operator==(const QntLayersSample& other) const { return !(*this != other); }

  // The stored calibration of that name into cal, and data fresh for it
  // (one entry per layer from its calibration's own standard, no spectra).
  // False (the sample unchanged) when it cannot be read or has no layers;
  // error then says why (empty when there is no such calibration).
  bool LoadCal(const std::string& calName, std::string* error = nullptr);
  // Iterations 0, "Not Analyzed", and the computed results of the layers
  // that are not fixed cleared.
  void ClearResults();
  // ClearResults, then the intensities measured with the template zeroed.
  void ClearTemplateResults(std::string_view templateName);
  // Stores the spectrum for the template (replacing one of that template),
  // clears the template's results and marks its lines in the stored copy:
  // the template's line set when cal has multi-layer standards (none when
  // there is no line set), else the template lines of every layer
  // calibration holding it.
  bool SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum);
  // A spectrum for every template of every layer's calibration.
  bool HasAllSpectra() const;
  // Every layer that is not fixed has the intensities its calculation
  // type needs.
  bool CanCompute() const;
  void Verify(std::vector<LayerCheckStruct>& findings) const { cal.VerifyCal(findings); }

  void Serialize(platform::Archive& ar);

  // --- Exports -------------------------------------------------------------
  // "Velrix EDS Multi-Layer Quantitative Result" (UTF-8 here; the archive
  // and file forms are Windows-1252, LF line ends, no terminator).
  std::string ResultsText() const;
  // False for a loading archive.
  bool ExportResultsText(platform::Archive& ar) const;
  bool CopyResultsText(material::Clipboard& clipboard) const;
  // The results INI at path (rewritten whole: the sections of an earlier
  // result are dropped, others kept); false with a reason on failure.
  bool WriteINI(const std::string& path, std::string* error = nullptr) const;

  QntLayerCal cal;
  LayerStandardCal data;
  std::string name;
  bool useDrift = true;
  int iterations = 0;
  std::string error;
  std::string warnings;

private:
  void Load(platform::Archive& ar);
};

class QntLayersSamples {
public:
  // Exact compare; -1 when none.
  int FindSample(std::string_view sampleName) const;
  void Serialize(platform::Archive& ar);
  bool operator==(const QntLayersSamples& other) const { return samples == other.samples; }

  std::vector<QntLayersSample> samples;
};

// The results INI of a run that gave no sample: "Quantitative Results" with
// the calibration name, "Multi-Layer Calibration", the template count and
// the error text. False with a reason when it cannot be written.
bool WriteErrorResultINI(const std::string& calName, int templateCount, const std::string& errorText,
                         const std::string& path, std::string* writeError = nullptr);

}  // namespace layers
