// The spectrum of an excitation source (X-ray tube, electron or proton
// beam): a continuum sampled at points and characteristic lines, with the
// description, source type, energy (tube voltage, keV) and current (mA).
//
// Stored forms: the binary ".ssp" (Serialize; also the body of the private
// clipboard format "Velrix Source Spectrum"), the text ".tsp" (ExportText /
// ImportText; also the clipboard text) and the older text versions 2.10,
// 2.50 and 3.00 (read only, through ReadAllText). Text is Windows-1252 in
// every stored form and UTF-8 in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

namespace velrix {

enum SourceTypes : int32_t { SourceXRays = 0, SourceElectrons = 1, SourceProtons = 2 };

// "X-rays", "Electrons", "Protons"; empty for any other value.
std::string GetSourceTypeStr(int type);

struct SourceDataPt {
  double intensity = 0.0;  // per keV, arbitrary units
  double energy = 0.0;     // keV
  bool operator==(const SourceDataPt&) const = default;
};

struct CharLine {
  // Names hold at most 31 characters (the stored field is 32 bytes with its
  // terminator); longer names are cut.
  static constexpr size_t kMaxName = 31;
  double energy = 0.0;     // keV
  double intensity = 0.0;  // height above the continuum as a multiple of it
  std::string name;
  bool operator==(const CharLine&) const = default;
};

// Cuts a UTF-8 text to at most n characters (each one byte in Windows-1252).
std::string CutToChars(std::string_view text, size_t n);

class SourceDistribution {
public:
  static constexpr const char* kClipboardFormat = "Velrix Source Spectrum";
  static constexpr const char* kTextHeader = "Velrix Source Spectrum";

  std::string description;
  double energy = 10.0;   // keV
  double current = 10.0;  // mA
  int32_t type = SourceXRays;
  std::vector<SourceDataPt> continuum;  // ascending energy
  std::vector<CharLine> lines;          // ascending energy

  bool operator==(const SourceDistribution&) const = default;

  std::string GetSourceTypeStr() const { return velrix::GetSourceTypeStr(type); }

  // Insert after equal energies; answer the index.
  int AddContinuum(const SourceDataPt& point);
  int AddLine(const CharLine& line);

  // 1.0 without points; the one intensity with one point; else linear
  // interpolation, extrapolated from the two outermost points.
  double GetI(double energyKeV) const;
  // GetI(E) * E^2 / 12.3981: the continuum per unit wavelength.
  double GetWaveCont(double energyKeV) const;
  // GetI(line energy) * (line intensity + 1).
  double GetLineI(unsigned i) const;
  // The largest value to plot: continuum intensities, then the lines by
  // GetLineI (by raw intensity when there is no continuum); 0 without data.
  double GetMaxI() const;

  // The ".ssp" body, version 1. Loading replaces both lists.
  void Serialize(platform::Archive& ar);
  // ".ssp" files. False (record possibly partly filled on a bad file) when
  // the file cannot be read or written or does not hold a source spectrum.
  bool Read(const std::filesystem::path& path, std::string* error = nullptr);
  bool Write(const std::filesystem::path& path, std::string* error = nullptr) const;

  // The ".tsp" text in Windows-1252, with CR LF line ends (crlf) or LF (the
  // clipboard), and the final zero byte. Tabs and line ends inside the
  // description and names are written as blanks so that the text reads back.
  std::string ExportText(bool crlf = true) const;
  // Reads any text form from its bytes, choosing by the first line; the text
  // ends at the first zero byte. Lines may end in CR LF, LF or CR.
  bool ReadAllText(std::string_view bytes);
  // The ".tsp" body after the header line.
  bool ImportText(std::string_view bytesAfterHeader);
  bool ReadTextFile(const std::filesystem::path& path, std::string* error = nullptr);
  bool WriteTextFile(const std::filesystem::path& path, std::string* error = nullptr) const;
};

// Whether a text line holds the ".tsp" header anywhere.
bool ValidSourceImport(std::string_view line);

}  // namespace velrix
