/*
 * Keeps the continuum and lines of a spectrum in ascending energy, evaluates them and converts
 * them to and from the binary and text forms. For text, ReadAll picks a reader by the first line,
 * and the reader drives a TextBody over one shared LineReader, so its calls must follow the order
 * of the lines in the text. The text readers append rows and sort at the end without emptying the
 * lists first; they expect an empty record, and a failed read can leave rows behind. GetI is the
 * base of the other evaluations.
 */
#include "velrix/sourcedist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "../../app/src/recordutil.h"
#include "platform/numbers.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "platform/textfield.h"

namespace velrix {
namespace {

// Kept as a factor so that conversions multiply by E * E * kInvHc; it must stay the reciprocal of
// kHc.
constexpr double kInvHc = 0.0806575201038869;  // 1 / 12.3981 keV*angstrom
constexpr double kHc = 12.3981;

double PtEnergy(const SourceDataPt& p) { return p.energy; }
double LineEnergy(const CharLine& l) { return l.energy; }

// Needed after every bulk load, because rows are appended in stored order while AddContinuum and
// AddLine search the lists by bisection.
void SortLists(SourceDistribution& s) {
  detail::SortByEnergy(s.continuum, PtEnergy);
  detail::SortByEnergy(s.lines, LineEnergy);
}

// Text fields come from Windows-1252 bytes.
std::string FromCp(const char* bytes) { return platform::Cp1252ToUtf8(bytes); }

// Reads "key=value" lines and the two tables after a header line.
struct TextBody {
  // Both members refer to objects of the caller, so a TextBody must not outlive them. Each read
  // moves this shared position forward, also when the line is then rejected.
  platform::LineReader& in;
  SourceDistribution& s;
  // The ".tsp" text is what this program writes: a point or line at energy 0
  // is data there and must read back. The older texts keep their rule that
  // energy 0 is no row.
  bool zeroEnergyIsData = false;

  bool Line(std::string& line) { return in.Next(line); }

  // "Description=..." (never rejected; no match gives an empty text).
  bool Description(const char* fmt, std::string& out) {
    std::string line;
    if (!Line(line)) return false;
    // One byte more than the width 80 in the formats passed in, for the terminator.
    char buf[81] = {};
    if (platform::ScanC(line.c_str(), fmt, buf) < 1) buf[0] = '\0';
    out = FromCp(buf);
    return true;
  }

  // The type of out must be the one the format writes to, such as double for "%lg" or int for
  // "%d"; the compiler does not check this pairing.
  template <class T>
  bool Value(const char* fmt, T& out) {
    std::string line;
    return Line(line) && platform::ScanC(line.c_str(), fmt, &out) >= 1;
  }

  // Continuum rows until a line holding "Lines"; each row two numbers with a
  // nonzero energy.
  bool ContinuumUntilLines(const char* fmt) {
    std::string line;
    for (;;) {
      // Running out of text here is a failure, since the "Lines" heading has to follow even when
      // there are no lines.
      if (!Line(line)) return false;
      if (line.find("Lines") != std::string::npos) return true;
      SourceDataPt p;
      if (platform::ScanC(line.c_str(), fmt, &p.energy, &p.intensity) != 2 ||
          (p.energy == 0.0 && !zeroEnergyIsData) || !std::isfinite(p.energy))
        return false;
      // Rows go straight into the record, so those before a bad row remain in it after a failure.
      s.continuum.push_back(p);
    }
  }

  // Line rows to the end; a row with fewer than two numbers or energy 0 ends
  // the table, a row whose energy is not a finite number fails the read.
  bool LinesToEnd(const char* fmt) {
    std::string line;
    while (Line(line)) {
      CharLine l;
      // Holds the 30 characters of the callers' formats and the terminator. It starts empty, so a
      // row with only two numbers gives a line without a name.
      char name[31] = {};
      if (platform::ScanC(line.c_str(), fmt, &l.energy, &l.intensity, name) < 2 ||
          (l.energy == 0.0 && !zeroEnergyIsData))
        return true;
      if (!std::isfinite(l.energy)) return false;
      // Blanks before a name are dropped: the ".tsp" reader skips them (its
      // tab separator matches any white space), so a name kept with them
      // would not read back as written.
      const char* first = name;
      while (*first && std::isspace(static_cast<unsigned char>(*first))) ++first;
      l.name = FromCp(first);
      s.lines.push_back(std::move(l));
    }
    return true;
  }
};

// Reads the lines in the order in which ExportText writes them after its header; a change to one
// needs the same change in the other.
bool ImportBody(platform::LineReader& in, SourceDistribution& s) {
  TextBody body{in, s, true};
  std::string description;
  int type = 0;
  std::string line;
  if (!body.Description("Description=%80[^\t\n]", description)) return false;
  if (!body.Value("Source Type=%d", type)) return false;
  if (!body.Value("Energy (keV)=%lg", s.energy)) return false;
  if (!body.Value("Current (mA)=%lg", s.current)) return false;
  if (!body.Line(line) || line.find("Continuum") == std::string::npos) return false;
  // The description and type are held in locals and stored late, while energy and current are
  // written into the record as soon as they are read.
  s.description = description;
  if (!body.ContinuumUntilLines("%lg\t%lg")) return false;
  if (!body.LinesToEnd("%lg\t%lg\t%30[^\n\t]")) return false;
  // Forces the type into the known range: 7 becomes 2 and -1 becomes 0.
  s.type = std::clamp(type, 0, 2);
  SortLists(s);
  return true;
}

// Has the same sequence as ImportBody, but with commas between the columns and shorter keys.
// Energy 0 is not data here: it fails a continuum row and ends the line table.
bool ReadV300(platform::LineReader& in, SourceDistribution& s) {
  TextBody body{in, s};
  std::string description;
  int type = 0;
  std::string line;
  if (!body.Description("Description=%80[^\n\t]", description)) return false;
  if (!body.Value("Source Type=%d", type)) return false;
  if (!body.Value("Energy=%lg", s.energy)) return false;
  if (!body.Value("Current=%lg", s.current)) return false;
  if (!body.Line(line) || line.find("Continuum") == std::string::npos) return false;
  s.description = description;
  if (!body.ContinuumUntilLines("%lg,%lg")) return false;
  if (!body.LinesToEnd("%lg,%lg,%30[^\n\t]")) return false;
  s.type = std::clamp(type, 0, 2);
  SortLists(s);
  return true;
}

// Tube spectrum files of versions 2.10 and 2.50.
bool ReadTube(platform::LineReader& in, SourceDistribution& s, bool v250) {
  TextBody body{in, s};
  std::string description;
  if (!body.Description("Description=%80[^\n\t]", description)) return false;
  if (!body.Value(v250 ? "Voltage=%lg" : "Voltage=%lf", s.energy)) return false;
  if (!body.Value(v250 ? "Current=%lg" : "Current=%lf", s.current)) return false;
  std::string line;
  char symbol[3] = {}, unit[11] = {};
  unsigned points = 0;
  // Receives values the record has no field for. Their lines must still be read and match, or the
  // lines after them would be taken out of step.
  float ignored = 0;
  if (!body.Line(line) || platform::ScanC(line.c_str(), "Symbol=%2s", symbol) < 1) return false;
  if (!body.Line(line) || platform::ScanC(line.c_str(), "Energy=%10[^\n\t]", unit) < 1) return false;
  if (!body.Value("Number of Points=%u", points)) return false;
  if (!body.Value("Window Thickness=%f", ignored)) return false;
  if (!body.Value("Electron Angle=%f", ignored)) return false;
  if (!body.Value("X-Ray Angle=%f", ignored)) return false;
  if (v250) {
    char filter[26] = {};
    if (!body.Line(line) || platform::ScanC(line.c_str(), "Filter Stoichiometry=%25[^\n\t]", filter) < 1)
      return false;
    if (!body.Value("Filter Thickness=%f", ignored)) return false;
  }
  s.description = description;
  // The number of rows comes from the header, so a missing row fails the read, and the "Lines"
  // heading must come directly after the last one.
  for (unsigned i = 0; i < points; ++i) {
    SourceDataPt p;
    if (!body.Line(line) || platform::ScanC(line.c_str(), "%lg,%lg", &p.energy, &p.intensity) != 2 ||
        p.energy == 0.0 || !std::isfinite(p.energy))
      return false;
    s.continuum.push_back(p);
  }
  if (!body.Line(line) || line.compare(0, 5, "Lines") != 0) return false;
  if (!body.LinesToEnd("%lg,%lg,%30s")) return false;

  // Only "YES", in any letter case, means that the x column is already in keV.
  std::string flag = unit;
  for (char& c : flag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (flag != "YES") {
    // The x values are wavelengths in angstrom: per unit wavelength to per
    // keV for the continuum, and the lines' heights relative to the
    // converted continuum (GetWaveCont(E)/GetI(E) = E^2/12.3981).
    for (SourceDataPt& p : s.continuum) {
      // The old x is saved because both new values depend on it. A wavelength of 2 with intensity
      // 100 becomes 6.19905 keV with 2 * 2 * 100 / 12.3981, about 32.26, and GetWaveCont at that
      // energy gives 100 again.
      const double x = p.energy;
      p.intensity = x * x * p.intensity * kInvHc;
      p.energy = kHc / x;
    }
    for (CharLine& l : s.lines) {
      // The energy is replaced first and the next line uses the new value: wavelength 2 and height
      // 5 give 6.19905 keV and about 15.5.
      l.energy = kHc / l.energy;
      l.intensity = l.intensity * l.energy * l.energy * kInvHc;
    }
  }
  // A wavelength close to 0 gives no finite energy.
  for (const SourceDataPt& p : s.continuum)
    if (!std::isfinite(p.energy)) return false;
  for (const CharLine& l : s.lines)
    if (!std::isfinite(l.energy)) return false;
  s.type = SourceXRays;
  // Larger wavelengths mean smaller energies, so a table in ascending wavelength is in descending
  // energy at this point.
  SortLists(s);
  return true;
}

// round(v * 100), halves away from zero, with the float precision of "%f".
long VersionNumber(float v) { return std::lround(static_cast<double>(v) * 100.0); }

// Tries the two versioned headers before the looser search for the ".tsp" header. An unknown
// version is refused at once.
bool ReadAll(platform::LineReader& in, SourceDistribution& s) {
  std::string line;
  if (!in.Next(line)) return false;
  float v = 0;
  if (platform::ScanC(line.c_str(), "VELRIX Tube Spectrum File Version %f", &v) == 1) {
    // Comparing rounded hundredths avoids float trouble: 2.10 is held as about 2.0999999, which
    // still gives 210 where cutting off would give 209.
    const long n = VersionNumber(v);
    if (n == 210) return ReadTube(in, s, false);
    if (n == 250) return ReadTube(in, s, true);
    return false;
  }
  if (platform::ScanC(line.c_str(), "VELRIX Source Spectrum File Version %f", &v) == 1)
    return VersionNumber(v) == 300 && ReadV300(in, s);
  if (ValidSourceImport(line)) return ImportBody(in, s);
  return false;
}

}  // namespace

std::string GetSourceTypeStr(int type) {
  switch (type) {
    case SourceXRays: return "X-rays";
    case SourceElectrons: return "Electrons";
    case SourceProtons: return "Protons";
    default: return {};
  }
}

// Steps over a lead byte and then over its continuation bytes, which have the form 10xxxxxx, so a
// character is never split. A cut to 2 characters of a text with a one-byte and a two-byte
// character keeps 3 bytes.
std::string CutToChars(std::string_view text, size_t n) {
  size_t i = 0, chars = 0;
  while (i < text.size() && chars < n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return std::string(text.substr(0, i));
}

bool ValidSourceImport(std::string_view line) {
  return line.find(SourceDistribution::kTextHeader) != std::string_view::npos;
}

// The search relies on the list being in order already. Adding energy 2 to 1, 2, 2, 3 gives index
// 3.
int SourceDistribution::AddContinuum(const SourceDataPt& point) {
  auto it = std::upper_bound(continuum.begin(), continuum.end(), point.energy,
                             [](double e, const SourceDataPt& p) { return e < p.energy; });
  // Taken before the insertion, which may invalidate the iterator.
  const auto index = it - continuum.begin();
  continuum.insert(it, point);
  return static_cast<int>(index);
}

int SourceDistribution::AddLine(const CharLine& line) {
  auto it = std::upper_bound(lines.begin(), lines.end(), line.energy,
                             [](double e, const CharLine& l) { return e < l.energy; });
  CharLine l = line;
  l.name = CutToChars(l.name, CharLine::kMaxName);
  const auto index = it - lines.begin();
  lines.insert(it, std::move(l));
  return static_cast<int>(index);
}

// The list must be in ascending order for the interpolation. The value 1.0 for an empty list lets
// GetWaveCont and GetLineI work without a continuum.
double SourceDistribution::GetI(double e) const {
  if (continuum.empty()) return 1.0;
  if (continuum.size() == 1) return continuum[0].intensity;
  return detail::Interpolate(continuum, e, PtEnergy, [](const SourceDataPt& p) { return p.intensity; });
}

// At 10 keV the factor is 100 / 12.3981, about 8.07.
double SourceDistribution::GetWaveCont(double e) const { return GetI(e) * e * e * kInvHc; }

// The index is not checked and must be below lines.size(). Height 0 gives the continuum itself; a
// continuum of 200 and height 4 give 1000.
double SourceDistribution::GetLineI(unsigned i) const {
  return GetI(lines[i].energy) * (lines[i].intensity + 1.0);
}

// Starting at 0 means that negative intensities do not show. Without a continuum GetLineI would
// add 1 to each height, hence the raw values.
double SourceDistribution::GetMaxI() const {
  double m = 0.0;
  for (const SourceDataPt& p : continuum) m = std::max(m, p.intensity);
  for (unsigned i = 0; i < lines.size(); ++i)
    m = std::max(m, continuum.empty() ? lines[i].intensity : GetLineI(i));
  return m;
}

// One method serves both directions, so a change of fields has to be made in both halves and needs
// a new version number.
void SourceDistribution::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << description << type << energy << current
       << static_cast<int32_t>(continuum.size());
    for (const SourceDataPt& p : continuum) ar << p.energy << p.intensity;
    ar << static_cast<int32_t>(lines.size());
    for (const CharLine& l : lines) ar << l.energy << l.intensity << l.name;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadIndex("SourceDistributionSerialize");
  int32_t t = 0;
  ar >> description >> t >> energy >> current;
  type = std::clamp(t, 0, 2);
  // A point takes two doubles, 16 bytes; the 17 for lines below allows at least one more byte for
  // the name.
  continuum.resize(detail::ReadInt32Count(ar, 16));
  for (SourceDataPt& p : continuum) {
    p.energy = detail::ReadEnergy(ar);
    ar >> p.intensity;
  }
  lines.resize(detail::ReadInt32Count(ar, 17));
  for (CharLine& l : lines) {
    l.energy = detail::ReadEnergy(ar);
    ar >> l.intensity >> l.name;
    // Applies the same limit as AddLine, which this direct filling bypasses.
    l.name = CutToChars(l.name, CharLine::kMaxName);
  }
  SortLists(*this);
}

// The archive reports failures by exceptions; they end here as false with their text.
bool SourceDistribution::Read(const std::filesystem::path& path, std::string* error) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::load);
    Serialize(ar);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool SourceDistribution::Write(const std::filesystem::path& path, std::string* error) const {
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::store);
    // Serialize is not const because it also loads, so a copy is stored.
    SourceDistribution copy = *this;
    copy.Serialize(ar);
    // Closing inside the try block turns an exception from it into a false result as well.
    ar.Close();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Numbers in the tables keep six significant digits, so 12.345678 is written as 12.3457 and a text
// copy is not bit-exact.
std::string SourceDistribution::ExportText(bool crlf) const {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string t;
  t += kTextHeader;
  t += eol;
  t += "Description=" + platform::OneTextField(description) + eol;
  t += platform::FormatPrintf("Source Type=%d", type) + eol;
  t += platform::FormatPrintf("Energy (keV)=%0.5lf", energy) + eol;
  t += platform::FormatPrintf("Current (mA)=%0.5lf", current) + eol;
  t += std::string("Continuum") + eol;
  for (const SourceDataPt& p : continuum)
    t += platform::FormatPrintf("%0.6lg\t%0.6lg", p.energy, p.intensity) + eol;
  t += std::string("Lines") + eol;
  for (const CharLine& l : lines)
    t += platform::FormatPrintf("%0.6lg\t%0.6lg\t", l.energy, l.intensity) + platform::OneTextField(l.name) + eol;
  // Conversion comes last, on the whole text, so everything before works in UTF-8.
  std::string bytes = platform::Utf8ToCp1252(t);
  bytes.push_back('\0');
  return bytes;
}

bool SourceDistribution::ReadAllText(std::string_view bytes) {
  platform::LineReader in{std::string(bytes)};
  return ReadAll(in, *this);
}

bool SourceDistribution::ImportText(std::string_view bytes) {
  platform::LineReader in{std::string(bytes)};
  return ImportBody(in, *this);
}

// An error text comes from the file reader when the bytes cannot be had, and from here when no
// reader accepts them.
bool SourceDistribution::ReadTextFile(const std::filesystem::path& path, std::string* error) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes, error)) return false;
  if (ReadAllText(bytes)) return true;
  if (error) *error = "The file " + path.string() + " is not a source spectrum text this program reads.";
  return false;
}

bool SourceDistribution::WriteTextFile(const std::filesystem::path& path, std::string* error) const {
  // The view takes in the final zero byte, and the temporary string lives until the call has
  // returned.
  return platform::ReplaceFileSafely(path, std::string_view(ExportText(true)), error);
}

}  // namespace velrix
