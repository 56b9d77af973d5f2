/*
 * Converts channel counts and their energy calibration to and from text. Export writes a five-line
 * header followed by one count per line, and the matching import checks that header line by line.
 * The Artax import takes bare "energy,count" lines instead and derives gain and offset from the
 * first two energies. Both imports fill a local result and move it to the caller at the very end,
 * so a failed import leaves the output as it was.
 */
#include "velrixeds/exchange.h"

#include <cmath>
#include <limits>

#include "platform/numbers.h"
#include "platform/text.h"

namespace velrixeds {

namespace {

constexpr const char* kTitle = "X-ray Fluorescence EDS Spectrum";

// The error pointer may be null. The result is false in every case, so a caller can report and
// leave in one return statement.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// One leading number of a line (as "%lg" reads it); infinities, NaN and
// hexadecimal forms are not numbers here.
bool LeadingNumber(const std::string& text, double& v, int* used = nullptr) {
  // Receives the number of characters scanned, leading blanks included, so it also serves as an
  // index into the text just past the number.
  int n = 0;
  if (platform::ScanC(text.c_str(), " %lg%n", &v, &n) != 1 || !std::isfinite(v)) return false;
  const std::string_view s(text);
  const size_t first = s.find_first_not_of(" \t");
  // An x rejects the text only if it lies inside the scanned characters: in "12 x" it sits at
  // index 3 while the number ends at 2, so 12 is accepted.
  if (first != std::string_view::npos && s.substr(first).find_first_of("xX") < static_cast<size_t>(n) - first)
    return false;
  if (used) *used = n;
  return true;
}

uint32_t CountOf(double v) {
  // Written as a negation so that NaN ends here too, along with zero and negative values.
  if (!(v > 0)) return 0;
  constexpr double kMax = std::numeric_limits<uint32_t>::max();
  // Rounds halves up, so 2.5 gives 3, and saturates at the top because converting a double beyond
  // the range of uint32_t is undefined.
  return v + 0.5 >= kMax ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v + 0.5);
}

bool ValueAfter(const std::string& line, std::string_view prefix, double& v) {
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  return LeadingNumber(line.substr(prefix.size()), v);
}

}  // namespace

bool IsSpectrumText(std::string_view text) { return text.find(kTitle) != std::string_view::npos; }

std::string ExportSpectrumText(const ExchangeChannels& data) {
  std::vector<std::string> lines = {kTitle, "Gain (eV/channel)\t" + platform::FormatG(data.gain),
                                    "Offset E (eV)\t" + platform::FormatG(data.offset), "", "Counts"};
  lines.reserve(lines.size() + data.counts.size());
  for (uint32_t c : data.counts) lines.push_back(std::to_string(c));
  return platform::JoinLinesCRLF(lines);
}

bool ImportSpectrumText(std::string_view text, ExchangeChannels& out, std::string* error) {
  platform::LineReader reader{std::string(text)};
  std::string line;
  ExchangeChannels read;
  if (!reader.Next(line) || !IsSpectrumText(line)) return Fail(error, "line 1 is not \"" + std::string(kTitle) + "\"");
  if (!reader.Next(line) || !ValueAfter(line, "Gain (eV/channel)\t", read.gain))
    return Fail(error, "line 2 holds no gain");
  if (!reader.Next(line) || !ValueAfter(line, "Offset E (eV)\t", read.offset))
    return Fail(error, "line 3 holds no offset");
  // The fourth line is consumed whatever it holds.
  if (!reader.Next(line)) return Fail(error, "the text ends after line 3");
  if (!reader.Next(line) || line.find("Counts") == std::string::npos) return Fail(error, "line 5 is not \"Counts\"");
  // The counts end at the first line that does not start with a number. What follows is ignored
  // and is not an error.
  double v = 0;
  while (reader.Next(line) && LeadingNumber(line, v)) read.counts.push_back(CountOf(v));
  out = std::move(read);
  return true;
}

namespace {
// "energy,count" with nothing but white space after the count.
bool ArtaxChannel(const std::string& line, double& energy, double& count) {
  int used = 0;
  // The comma must follow the energy directly, and the bound is tested before the line is indexed.
  if (!LeadingNumber(line, energy, &used) || static_cast<size_t>(used) >= line.size() ||
      line[static_cast<size_t>(used)] != ',')
    return false;
  return LeadingNumber(line.substr(static_cast<size_t>(used) + 1), count);
}
}  // namespace

bool IsArtaxLine(std::string_view line) {
  double energy = 0, count = 0;
  return ArtaxChannel(std::string(line), energy, count);
}

bool ImportArtaxText(std::string_view text, ExchangeChannels& out, std::string* error) {
  platform::LineReader reader{std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();  // a final line end
  // The gain is the difference of two energies, so a single channel cannot be calibrated.
  if (lines.size() <= 1) return Fail(error, "fewer than two channels");
  ExchangeChannels read;
  read.counts.reserve(lines.size());
  double e[2] = {0, 0};
  for (size_t i = 0; i < lines.size(); ++i) {
    double energy = 0, count = 0;
    if (!ArtaxChannel(lines[i], energy, count))
      return Fail(error, "line " + std::to_string(i + 1) + " is not \"energy,count\"");
    // A count of 1.7 becomes 1 in these two lines but 2 from the third line on, where CountOf
    // alone rounds it.
    if (i < 2) {
      e[i] = energy;
      count = std::trunc(count);  // the first two counts are integers
    }
    read.counts.push_back(CountOf(count));
  }
  // Energies are scaled by 1000 to eV: first lines at 0.01 and 0.02 give a gain of 10 and an
  // offset of 10. Later energies are checked for form but do not affect the calibration.
  read.gain = (e[1] - e[0]) * 1000.0;
  read.offset = e[0] * 1000.0;
  // Two finite energies can still overflow in the subtraction or the scaling.
  if (!std::isfinite(read.gain) || !std::isfinite(read.offset))
    return Fail(error, "the energies of lines 1 and 2 give no finite energy calibration");
  out = std::move(read);
  return true;
}

}  // namespace velrixeds
