// The multi-layer calibration: a named stack of layers (top layer first),
// the multi-layer standards measured on whole stacks, one set of marked
// lines per acquisition template for the standards' intensities, and the
// intensity-extraction settings.
//
// The editing operations keep these in step:
// 1. every standard has one layer entry per layer, in layer order, entry i
//    with one column per analyte of layer i's calibration;
// 2. every layer has one coefficient entry per analyte of its calibration;
// 3. a standard holds at most one spectrum per template name, and the
//    spectra of a template no layer holds any more are removed by the
//    operation that removed it;
// 4. after SyncLineSets there is a line set for every template any layer
//    holds.
//
// The ".mal" archive, version 2: name, layer count, standard count, line
// set count, the line sets, the fit settings, the layers, the standards.
// Version 1 (no line sets, no fit settings) is read. A load that fails
// leaves the calibration unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "layers/layercheck.h"
#include "layers/layerrecords.h"

namespace layers {

inline constexpr const char* kMultiLayerCalClipboardFormat = "Velrix Multi-Layer Calibration";
inline constexpr const char* kNewLayerName = "New Layer";
inline constexpr const char* kNewMultiLayerStandardName = "New Multi-Layer Standard";

class QntLayerCal {
public:
  QntLayerCal() = default;
  QntLayerCal(const QntLayerCal&) = default;
  QntLayerCal& operator=(const QntLayerCal&) = default;
  virtual ~QntLayerCal() = default;

  bool operator!=(const QntLayerCal& other) const;
  bool operator==(const QntLayerCal& other) const { return !(*this != other); }

  unsigned GetNLayers() const { return static_cast<unsigned>(layers.size()); }

  // --- Lookups (exact compare; -1 when not found) --------------------------
  int GetLayerNum(std::string_view layerName) const;
  // The first layer whose calibration has that name.
  int GetCalLayerNum(std::string_view calName) const;
  int GetStandardNum(std::string_view standardName) const;
  int GetLineSetNum(std::string_view templateName) const;
  bool IsTemplateUsed(std::string_view templateName) const;
  // Appends, layer by layer and template by template, each template name
  // not yet in the list.
  void GetTemplateNames(std::vector<std::string>& names) const;
  // Appends, layer by layer and analyte by analyte, each element symbol not
  // yet in the list.
  void GetAnalyteElements(std::vector<std::string>& symbols) const;
  // False when a multi-layer standard or a standard of any layer's
  // calibration has that name.
  bool CanUseStandardName(std::string_view standardName) const;
  // "New Layer", then "New Layer1", "New Layer2", ... until no layer has it.
  void GetUniqueLayerName(std::string& layerName) const;
  // Unique among every layer calibration's standards, then, with that as
  // base, base0, base1, ... until no multi-layer standard has it.
  void GetUniqueStandardName(std::string& standardName) const;

  // --- Layers --------------------------------------------------------------
  // At index; beyond the end the list grows with default layers between.
  void InsertLayer(unsigned index, const LayerCal& layer);
  void RemoveLayer(unsigned index);
  void MoveLayer(unsigned from, unsigned to);
  // Replaces the layer's calibration; standards reset that layer's entry
  // when the analyte count changed, and drop spectra of templates no layer
  // holds any more. Line sets are left as they are.
  void SetLayerCal(unsigned index, const assay::MaterialCal& cal);

  // --- Analytes of a layer -------------------------------------------------
  // -1 (nothing changed) when the layer's calibration refused.
  int AddAnalyte(unsigned layer);
  // The pasted analyte's name, or empty when refused.
  std::string PasteAnalyte(unsigned layer, const material::Clipboard& clipboard);
  void RemoveAnalyte(unsigned layer, unsigned i);
  void MoveAnalyte(unsigned layer, unsigned from, unsigned to);
  void SetAnalyte(unsigned layer, unsigned i, const material::BaseAnalyteCal& analyte);

  // --- Line sets and standard spectra --------------------------------------
  void SyncLineSets();
  // Replaces the template's line set by the lines (kept in ascending
  // energy), re-marks every standard's spectrum of it and resets the
  // intensities and drift of its analytes in every standard.
  void UpdateTemplatePks(std::string_view templateName, const std::vector<assay::TemplateLineStruct>& lines);
  void MarkSpectrum(velrixeds::Spectrum& spectrum, std::string_view templateName) const;
  bool MarkStandard(LayerStandardCal& standard, std::string_view templateName);
  bool SetStandardSpectrum(LayerStandardCal& standard, std::string_view templateName,
                           const velrixeds::Spectrum& spectrum);
  // Re-marks every spectrum whose marked-peak count differs from its line
  // set's line count.
  void EnsureStandardPks(LayerStandardCal& standard);
  void RemoveStandardSpectra(std::string_view templateName);
  // Gives every layer calibration holding a template the line set's lines.
  void ApplyLineSets();
  void DefaultFitSettings() { fitSettings.Default(); }
  // Before a standard's spectrum is fitted: "Fit Energy" on in the fit
  // settings, and every marked peak of the spectrum without its linear
  // background and energy-scale terms.
  void PreConditionPkFit(velrixeds::Spectrum& spectrum) { assay::PreConditionPkFit(fitSettings, spectrum); }

  // --- Archive -------------------------------------------------------------
  virtual void Serialize(platform::Archive& ar);

  // --- Verification (layercheck.cpp) -------------------------------------------
  // Appends the findings of every layer's calibration, then of the checks
  // across layers (each stops at its first failure).
  void VerifyCal(std::vector<LayerCheckStruct>& findings) const;

  // --- Registry form (layerstore.cpp) ----------------------------------------
  // Whether every name that becomes a key (layers, standards, line sets,
  // analytes, standard spectra) can be one, no two side by side the same
  // key; why names the first that cannot.
  bool CanWriteRegistry(std::string* why = nullptr) const;
  // Into the calibration's key: "Profile Fit Settings", then "Layers",
  // "Multi-Layer Standards" and "Multi-Layer Standard Lines" rebuilt, each
  // layer and standard with its "Order". Nothing is written and false
  // answered when a name cannot be a key; false also when a write failed.
  bool WriteRegistry(platform::RegKey& key, std::string* error = nullptr) const;
  // Reads everything but the name (the store sets it from the key).
  void ReadRegistry(const platform::RegKey& key);

  // --- Text form ---------------------------------------------------------------
  // "Velrix EDS Multi-Layer Calibration File", the name line, then per
  // layer its name line and its calibration's core text (Windows-1252, LF
  // line ends, no terminator). False for a loading archive.
  bool ExportText(platform::Archive& ar) const;
  bool CopyTextToClipboard(material::Clipboard& clipboard) const;

  // --- Clipboard ---------------------------------------------------------------
  // The ".mal" bytes under the format "Velrix Multi-Layer Calibration".
  static unsigned GetFormatId();
  bool CopyToClipboard(material::Clipboard& clipboard) const;
  // False, the calibration unchanged, when the format is missing or its
  // bytes do not read as a whole calibration.
  bool PasteFromClipboard(const material::Clipboard& clipboard);

  std::vector<LayerStandardCal> standards;
  std::vector<LayerCal> layers;
  std::vector<LayerStandardLines> lineSets;
  std::string name;
  assay::QNTProfileFitSettings fitSettings;

private:
  void Load(platform::Archive& ar);
  // Drops the line set of the template when no layer holds it any more.
  void DropUnusedLineSet(const std::string& templateName);
};

// A ".mal" file. Saving writes a file beside the old one and renames it
// over, so a failure leaves the old file. Loading refuses a damaged or
// unknown file with a reason and leaves cal as it was.
bool SaveQntLayerCalFile(const std::filesystem::path& path, const QntLayerCal& cal, std::string* error = nullptr);
bool LoadQntLayerCalFile(const std::filesystem::path& path, QntLayerCal& cal, std::string* error = nullptr);

}  // namespace layers
