// The EDS calibration: calibrated analytes, standards that carry their
// measured spectra, the acquisition templates under which analytes and
// standards are measured (with their marked lines), and the settings that
// say how analyte intensities are taken from spectra.
//
// The editing operations keep these in step:
// - every non-empty template name an analyte uses has a template of that
//   name (EnsureTemplate);
// - after CleanTemplates no template has an empty name or one no analyte
//   uses;
// - after StripPhantomStandardSpectra every standard spectrum is named by a
//   template;
// - every standard has one concentration, intensity and error column per
//   analyte, in analyte order (except SwapAnalytes, which exchanges the
//   analyte records alone, as the registry reader needs).
//
// Archive (".cal" body), version 5: the material block, version, auxiliary
// text, analyte, standard and template counts, reduction type, thickness
// analyte, own standard, fit settings, the analytes, the standards, the
// templates, and the reduction's block when there is a reduction. Versions
// 1 to 4 are read. A load that fails leaves the calibration unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assay/calrecords.h"
#include "material/calibration.h"

class IFileControl;  // kolmmfc/filecontrol.h

namespace atomdata {
class Element;
}

namespace assay {

// The text a new standard is named from (made unique among the standards).
inline constexpr int kIdsNewCalStandard = 6734;
// The template name given when neither the calibration nor the user's store
// has a template.
inline constexpr const char* kDefaultTemplateName = "Default";

// What happens to a standard spectrum's quick drift when a spectrum is
// stored: emptied, loaded from the user's template of that name, or kept.
enum QDriftCorrTypes : int { QDriftClear = 0, QDriftFromTemplate = 1, QDriftKeep = 2 };

class MaterialCal : public material::BaseMaterialCal {
public:
  // The id registered for "Velrix Calibration".
  static uint16_t PrivateClipboardType;

  MaterialCal() = default;
  MaterialCal(const MaterialCal&) = default;
  MaterialCal& operator=(const MaterialCal&) = default;
  ~MaterialCal() override = default;

  // 1 when anything differs (material and calibration parts, counts, fit
  // settings, any analyte, standard or template at the same index).
  int operator!=(const MaterialCal& other) const;
  bool operator==(const MaterialCal& other) const { return !(*this != other); }

  void Default() override;
  unsigned GetFormatType() const override;
  unsigned GetStandardFormatType() const override;

  // --- Analytes ----------------------------------------------------------
  const material::Analyte& GetAnalyte(unsigned i) const override { return analytes_.at(i); }
  material::Analyte& GetAnalyte(unsigned i) override { return analytes_.at(i); }
  const material::BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) const override { return analytes_.at(i); }
  material::BaseAnalyteCal& GetBaseCalAnalyte(unsigned i) override { return analytes_.at(i); }
  unsigned GetNAnalytes() const override { return static_cast<unsigned>(analytes_.size()); }

  // A new analyte of an element the calibration does not use yet, at its
  // strongest line below 40 keV, appended; answers its index.
  int AddAnalyte() override;
  // Columns first, then the analyte at i (the list grown for an index
  // beyond the end); an empty template name gets the default template;
  // the template is ensured. Answers i.
  int InsertAnalyte(unsigned i, const material::BaseAnalyteCal& analyte);
  // Columns, the standards' spectra of a template no other analyte uses,
  // the analyte, and then its template when no analyte uses it any more.
  void RemoveAnalyte(unsigned i) override;
  void MoveAnalyte(unsigned from, unsigned to) override;
  // The two analyte records change places; columns stay where they are.
  void SwapAnalytes(unsigned i, unsigned j) override;
  // Replaces analyte i; a changed template name drops the old template and
  // its spectra when unused and ensures the new one. Ignored beyond the end.
  void SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte);
  // The peak energy of the element's strongest line below 40 keV; the
  // analyte is unchanged for an unknown element or none.
  void AssignStrongestLine(material::BaseAnalyteCal& analyte) const;
  // The analyte is measured with the template named templateName whose
  // tube runs at sourceKV: it takes that name, and its peak energy becomes
  // that of the element's strongest line, (1 - 1/jump) x relative line
  // intensity x fluorescence yield, over every edge the tube excites (edge
  // energy below sourceKV; a later line must be strictly stronger). No line
  // of positive strength leaves the peak energy as it was.
  static void AssignAnalyteTemplate(material::BaseAnalyteCal& analyte, const std::string& templateName,
                                    double sourceKV, const atomdata::Element& element);

  // --- Standards ---------------------------------------------------------
  const material::Standard& GetStandard(unsigned i) const override { return standards_.at(i); }
  material::Standard& GetStandard(unsigned i) override { return standards_.at(i); }
  const material::BaseStandardCal& GetBaseCalStandard(unsigned i) const override { return standards_.at(i); }
  material::BaseStandardCal& GetBaseCalStandard(unsigned i) override { return standards_.at(i); }
  const StandardCal& GetCalStandard(unsigned i) const { return standards_.at(i); }
  StandardCal& GetCalStandard(unsigned i) { return standards_.at(i); }
  unsigned GetNStandards() const override { return static_cast<unsigned>(standards_.size()); }

  // "New Standard" made unique, sized to the analytes; answers its index.
  int AddStandard() override;
  // At i; beyond the end the list grows (default standards between).
  int InsertStandard(unsigned i, const StandardCal& standard);
  void RemoveStandard(unsigned i) override;
  void SwapStandards(unsigned i, unsigned j) override;
  // At least one standard holds at least one spectrum.
  bool HasSpectra() const;

  // --- Templates ---------------------------------------------------------
  unsigned GetNTemplates() const { return static_cast<unsigned>(templates_.size()); }
  const TemplateStruct& GetTemplate(unsigned i) const { return templates_.at(i); }
  TemplateStruct& GetTemplate(unsigned i) { return templates_.at(i); }
  // -1 when none.
  int FindTemplate(std::string_view name) const;
  // The template of that name: found, or made (settings from the user's
  // store, else the name alone) when an analyte uses the name; -1 for an
  // empty name or one no analyte uses.
  int EnsureTemplate(std::string_view name);
  // The first analyte measured with the template; -1 when none.
  int FindFirstAnalyteAcqTemplate(std::string_view name) const;
  // The first analyte of the template whose peak energy is within half
  // its peak width of energyKeV; -1 when none.
  int FindFirstAnalyteInRange(std::string_view name, double energyKeV) const;
  // Appends, in analyte order, each non-empty template name not yet in the
  // list.
  void LoadTemplateStrs1(std::vector<std::string>& names) const;

  // --- Standard spectra and their marked peaks -----------------------------
  // Clears the spectrum's analysis and marks the lines of the template of
  // that name (none when there is no such template).
  void MarkSpectrum(velrixeds::Spectrum& spectrum, std::string_view templateName) const;
  // Marks the standard's spectrum of the template and zeroes its
  // intensities and the drift of the template's analytes; false (nothing
  // changed) when the standard has no spectrum of that name.
  bool MarkStandard(StandardCal& standard, std::string_view templateName);
  // Stores a copy of the spectrum in the standard under the template name,
  // marked with the template's lines; the intensities and drift of the
  // template's analytes are reset, the quick drift treated by driftMode.
  bool SetStandardSpectrum1(StandardCal& standard, std::string_view templateName,
                            const velrixeds::Spectrum& spectrum, QDriftCorrTypes driftMode);
  // Re-marks every spectrum of the standard whose marked-peak count differs
  // from its template's line count.
  void EnsureStandardPks(StandardCal& standard);
  // Replaces the template's lines (a new template with default settings
  // when there is none of that name), re-marks every standard's spectrum of
  // it and resets the intensities and drift of its analytes.
  void UpdateTemplatePks(std::string_view templateName, const std::vector<TemplateLineStruct>& lines);
  // The source, detector and optics of the template's spectrum and of every
  // standard spectrum of that name become the spectrum's; nothing happens
  // without such a template.
  void UpdateTemplateSpec(std::string_view templateName, const velrixeds::Spectrum& spectrum);
  // Prepares a spectrum for the peak fit: "Fit Energy" on in the fit
  // settings; every marked peak loses its linear background and its
  // energy-scale terms (offset 0, gain 1, errors 0).
  void PreConditionPkFit(velrixeds::Spectrum& spectrum);
  // Adds to the spectrum the lines of every analyte's element that fall in a
  // window of max(peak width, overlap) keV around each peak of the
  // template's analytes, and those whose peaks reach into the profile fit's
  // range around that window (half the fit width beyond it), scaled to the
  // spectrum's counts; lines that would not stand out of the background, or
  // under 1 % of their element's strongest line there, are dropped.
  void MarkPksFromAnalytes1(std::string_view templateName, double overlapKeV, velrixeds::Spectrum& spectrum) const;

  // --- Intensities and verification ------------------------------------------
  // The intensity (cps) and its error of every analyte of the spectrum's
  // template into target, by the fit settings' extraction mode; nothing
  // when the live time is 0. With spectrumDrift the spectrum's own quick
  // drift is applied, otherwise with calibrationDrift the analyte's drift
  // correction divides.
  void AssignI(const SpectrumStruct& spectrum, material::BaseStandardCal& target, bool spectrumDrift,
               bool calibrationDrift) const;
  // Appends the findings of the calibration checks (errors first, then
  // warnings).
  void VerifyCal(std::vector<CheckStruct>& findings, bool skipCalcTypeCheck, bool checkLines) const;
  // An analyte's own marked line (the template's line of its element
  // nearest its peak energy) with a line of another element, or a mark of
  // no element, closer than half the detector's resolution: the fit takes
  // their heights apart only by the small difference of their positions,
  // and the analyte's intensity trades against the other line's.
  struct LineOverlap {
    unsigned analyte = 0;
    double energyKeV = 0.0;   // the analyte's line
    std::string other;        // the other line's element, " " for none
    std::string otherLine;    // its line name
    double otherKeV = 0.0;
  };
  std::vector<LineOverlap> UnresolvedOverlaps(std::string_view templateName) const;
  // Every template's overlaps.
  std::vector<LineOverlap> UnresolvedOverlaps() const;
  // "Mn: its line at 5.897 keV lies 50 eV from the Cr line at 5.947 keV, ..."
  std::string DescribeOverlap(const LineOverlap& overlap) const;
  // What differs between a spectrum's source, detector and optics and
  // those of the template's spectrum, the parts joined by "; " ("the
  // source's voltage: 40 kV here, 30 kV in the template"); empty when
  // nothing does.
  static std::string DescriptionDifferences(const velrixeds::Spectrum& spectrum,
                                            const velrixeds::Spectrum& templateSpectrum);
  // A finding's text with its details: after its first paragraph, behind a
  // colon, one detail a line.
  static std::string WithDetails(const std::string& text, const std::vector<std::string>& details);
  // The warning for a spectrum measured with the template; empty when none.
  std::string CheckWarnings(std::string_view templateName, const velrixeds::Spectrum& spectrum,
                            bool checkLines) const;

  // --- Text --------------------------------------------------------------
  // True when the line contains "Velrix EDS Calibration File".
  bool ValidImport(const std::string& firstLine) const override;
  // Reads the tab-separated text that follows the header line into the
  // name, total weight, difference analyte, analytes, known constituents
  // and standards (templates made for the analytes; reduction, own standard
  // and fit settings kept). All or nothing: a malformed text answers false
  // and leaves the calibration as it was. False for a storing archive.
  bool ImportText(platform::Archive& ar) override;
  // The header line, then ExportCoreText. False for a loading archive.
  bool ExportText(platform::Archive& ar) const override;
  // The text without its header line (Windows-1252, LF line ends).
  bool ExportCoreText(platform::Archive& ar) const;

  // --- Legacy calibration files --------------------------------------------
  // Imports a "TXRF Group Data File" calibration of version 306: the
  // calibration is reset first; false for no path, a missing file, another
  // type or version, or a short or malformed file (the calibration then
  // holds what was read).
  bool OpenV3Material(const char* path);

  // --- Archive and registry -----------------------------------------------
  void Serialize(platform::Archive& ar) override;
  // The calibration part, "Profile Fit Settings", and "Templates" written
  // anew (one subkey per template with "Order").
  void WriteRegistry(platform::RegKey& key) const;
  // Reads into defaults, restores template order by "Order", cleans up, and
  // refreshes each template's settings from the user's store (keeping the
  // date of its quick drift).
  void ReadRegistry(const platform::RegKey& key);

  QNTProfileFitSettings fitSettings;

protected:
  bool PasteAnalyte(const material::Clipboard& clipboard, material::Analyte& analyte) override;
  // Reads the standard (a StandardCal) into this calibration's analyte
  // order, drops spectra of templates the analytes do not use and re-marks
  // the rest. The calibration itself is not changed.
  bool PasteStandard(const material::Clipboard& clipboard, material::Standard& standard) const override;

  // The analyte's drift correction times its template's quick drift at
  // the analyte's peak energy.
  double GetDriftCorr(const material::BaseAnalyteCal& analyte) const;
  // Reads the records of a version-306 legacy file after its header.
  bool ReadOldV306(::IFileControl& file);

  void SetDefaultAcqTemplate(unsigned i);
  // Empties the standards' marked peaks of the template's spectra, then
  // removes the template.
  void RemoveTemplate(unsigned i);
  void CleanTemplates();
  void StripPhantomStandardSpectra();

private:
  using material::BaseMaterialCal::InsertAnalyte;
  void Load(platform::Archive& ar);
  // Drops the template of that name (and its spectra when asked) when the
  // name is not empty and no analyte uses it.
  void DropUnusedTemplate(const std::string& name, bool removeSpectra);
  void CleanUpAfterRead();

  std::vector<material::BaseAnalyteCal> analytes_;
  std::vector<StandardCal> standards_;
  std::vector<TemplateStruct> templates_;
};

}  // namespace assay
