// Plain-text spectrum exchange on counts and energy calibration: the
// program's own spectrum text (export and import; also the clipboard text of
// a spectrum) and the comma-separated text of Artax spectrometers (import).
// Numbers are read and written in the C locale whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velrixeds {

struct ExchangeChannels {
  std::vector<uint32_t> counts;
  double gain = 1.0;    // eV per channel
  double offset = 0.0;  // eV
};

// True when the text holds "X-ray Fluorescence EDS Spectrum" anywhere.
bool IsSpectrumText(std::string_view text);

// The spectrum text with CR LF line ends: title, "Gain (eV/channel)\t%0.6lg",
// "Offset E (eV)\t%0.6lg", an empty line, "Counts", one count per line.
std::string ExportSpectrumText(const ExchangeChannels& data);

// Reads a spectrum text from its title line on (CR LF, LF or CR line ends;
// a trailing NUL ends the counts). Counts are rounded, negative ones read as
// 0 and ones beyond 32 bits as the largest count. False, with out unchanged
// and the reason in error, on a missing or malformed header.
bool ImportSpectrumText(std::string_view text, ExchangeChannels& out, std::string* error = nullptr);

// Reads an Artax text: one "energy keV,count" line per channel; gain and
// offset come from the first two energies. False, with out unchanged, when
// there are fewer than two lines or any line is malformed.
bool ImportArtaxText(std::string_view text, ExchangeChannels& out, std::string* error = nullptr);

// True when a line reads as an Artax channel line, "energy,count": how a
// file that shares the ".txt" extension with the spectrum text is told.
bool IsArtaxLine(std::string_view line);

}  // namespace velrixeds
