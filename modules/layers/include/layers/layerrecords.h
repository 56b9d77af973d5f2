// The records a multi-layer calibration is built from: per-analyte
// coefficients of a layer, one layer (an EDS calibration and how the
// multi-layer computation treats it), one multi-layer standard (per-layer
// compositions, thicknesses and intensities, one spectrum per acquisition
// template) and the marked lines of one template used on the multi-layer
// standards.
//
// Archive records (little-endian ints and doubles, version first; an
// unknown version raises platform::ArchiveError badIndex):
//   LayerAnalyteStruct  version 2: count, doubles (version 1: nothing).
//   LayerCal            version 6: name, thickness analyte, fixed,
//                       by attenuation, standard type, MAL name, analyte
//                       entry count, the entries, the MaterialCal
//                       (versions 1-5 read, see LayerCal::Serialize).
//   LayerStandardCal    version 1: name, layer entry count, spectrum
//                       count, the spectra, the layer entries.
//   LayerStandardLines  version 2: count, line records, name (version 1:
//                       count, energies, name).
//
// Units: thicknesses in cm, concentrations in wt%, intensities in counts
// per second, energies in keV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assay/calrecords.h"
#include "assay/materialcal.h"
#include "material/calibration.h"
#include "material/clipboard.h"
#include "platform/archive.h"
#include "platform/registry.h"

namespace layers {

class QntLayerCal;

// The standard types of a layer: which standards give its standard factors.
enum LayerStandardTypes : int {
  CalibrationStandards = 0,   // the standards of the layer's own calibration
  MultiLayerStandards = 1,    // the multi-layer standards of this calibration
  StoredMultiLayerCal = 2,    // those of a layer of another stored multi-layer calibration
};

// Clamps a stored standard type into 0..2.
int ClampStandardType(int type);

// Coefficients of an analyte's calibration polynomial, set on the
// multi-layer standards' response plot; empty when none is defined.
class LayerAnalyteStruct {
public:
  bool operator!=(const LayerAnalyteStruct& other) const;
  bool operator==(const LayerAnalyteStruct& other) const { return !(*this != other); }

  // A failed load leaves the coefficients as they were.
  void Serialize(platform::Archive& ar);

  std::vector<double> coefficients;
};

// One layer of a multi-layer calibration. analytes holds one entry per
// analyte of cal, in the same order; every operation here keeps that.
class LayerCal {
public:
  bool operator!=(const LayerCal& other) const;
  bool operator==(const LayerCal& other) const { return !(*this != other); }

  // Replaces cal; analytes kept by index, new entries empty, surplus dropped.
  void SetCal(const assay::MaterialCal& newCal);
  // cal's AddAnalyte, and an empty entry at its index; a negative index
  // changes nothing and is answered.
  int AddAnalyte();
  void RemoveAnalyte(unsigned i);
  void MoveAnalyte(unsigned from, unsigned to);
  // Pastes an analyte into cal from the clipboard and inserts an empty
  // entry at its index; the analyte's name, or empty when refused.
  std::string PasteAnalyte(const material::Clipboard& clipboard);

  // A failed load leaves the layer as it was.
  void Serialize(platform::Archive& ar);
  // Into the layer's own key (named after the layer by the caller).
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const platform::RegKey& key);

  std::string name;
  assay::MaterialCal cal;
  std::string thicknessAnalyte;  // analyte of the layer below (by attenuation)
  bool byAttenuation = false;
  bool fixed = false;
  int standardType = MultiLayerStandards;
  std::string malName;  // the stored multi-layer calibration of type 2
  std::vector<LayerAnalyteStruct> analytes;

private:
  void Load(platform::Archive& ar);
  void FitAnalyteEntries();
};

// One multi-layer standard: one layer entry per layer of the owning
// calibration (entry i with one column per analyte of layer i's
// calibration) and at most one spectrum per template name.
class LayerStandardCal {
public:
  LayerStandardCal() = default;
  // One entry per layer, taken from the layer calibration's own standard
  // and named after the layer; no spectra, no name.
  explicit LayerStandardCal(const QntLayerCal& cal);
  LayerStandardCal(const LayerStandardCal&) = default;
  LayerStandardCal& operator=(const LayerStandardCal&) = default;
  virtual ~LayerStandardCal() = default;

  bool operator!=(const LayerStandardCal& other) const;
  bool operator==(const LayerStandardCal& other) const { return !(*this != other); }

  // -1 when none (exact compare).
  int GetSpectrumNum(std::string_view templateName) const;
  // Stores a copy with its analysis cleared: replaces the spectrum of that
  // template (its quick drift kept) or appends a new one. Answers its index.
  int SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum);
  void RemoveSpectrum(std::string_view templateName);

  // Zeroes I and I error of every analyte of every layer measured with the
  // template.
  void ResetI(const QntLayerCal& cal, std::string_view templateName);
  // Clears the drift correction of the same analytes in the layer
  // calibrations; the standard itself is not changed.
  void ResetDrift(QntLayerCal& cal, std::string_view templateName) const;
  // Clears the computed results of every layer that is not fixed.
  void ResetAnalysis(const QntLayerCal& cal);

  // An empty entry for nAnalytes at index; an index beyond the end grows
  // the list with empty entries first.
  void InsertLayer(unsigned index, int nAnalytes);
  // Removes entry index, then the spectra of the removed calibration's
  // templates that no layer of cal holds any more.
  void RemoveLayer(const QntLayerCal& cal, const assay::MaterialCal& removed, unsigned index);
  void MoveLayer(unsigned from, unsigned to);
  void InsertAnalyte(unsigned layer, unsigned i);
  void MoveAnalyte(unsigned layer, unsigned from, unsigned to);
  // Removes the column (layerCal still holds the analyte), then the
  // spectrum of the template when no layer of cal holds it any more.
  void RemoveAnalyte(const QntLayerCal& cal, const assay::MaterialCal& layerCal, unsigned layer, unsigned i,
                     std::string_view templateName);
  // Replaces entry layer by an empty one when its column count is not
  // nAnalytes.
  void ResetLayer(unsigned layer, int nAnalytes);

  // Edits spectrum index (0 when out of range) through the editor (the
  // windows show the spectrum's property sheet, with the quick-drift page
  // when pageMask has StandardCal::kQuickDriftPage). When the copy was
  // accepted and differs: the spectrum takes the copy's quick drift and the
  // selected parts, every other spectrum the copy's operator, sample and
  // test. False, nothing changed, without spectra, on cancel or when
  // nothing differs.
  bool EditProperties(const assay::StandardCal::SpectrumEditor& editor, int index, int pageMask);
  // "Copy Layer as Single Layer Standard": a calibration standard of layer
  // entry layer named after this standard, with this standard's spectra of
  // the templates the layer's calibration holds, on the clipboard as a
  // standard of that calibration ("Velrix Calibration Standard"). False for
  // a layer cal or this standard does not have, or when the clipboard
  // refused.
  bool CopyLayerAsStandard(const QntLayerCal& cal, unsigned layer, material::Clipboard& clipboard) const;

  // A failed load leaves the standard as it was.
  virtual void Serialize(platform::Archive& ar);
  virtual void WriteRegistry(const QntLayerCal& cal, platform::RegKey& key) const;
  virtual void ReadRegistry(const QntLayerCal& cal, const platform::RegKey& key);

  std::vector<material::BaseStandardCal> layers;
  std::vector<assay::SpectrumStruct> spectra;
  std::string name;

private:
  void Load(platform::Archive& ar);
};

// The marked lines of one acquisition template, named by the template.
class LayerStandardLines : public assay::TemplateLinesStruct {
public:
  bool operator!=(const LayerStandardLines& other) const;
  bool operator==(const LayerStandardLines& other) const { return !(*this != other); }

  // oldVersion is set when a version-1 record (energies only) was read;
  // the caller completes the lines. A failed load leaves the set as it was.
  void Serialize(platform::Archive& ar, bool& oldVersion);
  // "Marked Peaks"; the older "Multi-Layer Lines" (energies) is read when
  // present and completed against every layer of cal.
  void WriteRegistry(platform::RegKey& key) const;
  void ReadRegistry(const QntLayerCal& cal, const platform::RegKey& key);

  std::string name;
};

}  // namespace layers
