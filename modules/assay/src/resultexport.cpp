/*
 * Exports a sample's quantitative result as INI sections and as tab-separated text for an archive
 * or the clipboard. Both INI exports go through RewriteResults, which loads the file, drops the
 * result sections, lets a callback fill in new ones and saves. IniFile keeps the sections and keys
 * in their order and compares names without regard to case, so foreign sections survive a rewrite.
 * Comments and lines outside a section are not kept.
 */
#include "assay/resultexport.h"

#include <cctype>
#include <regex>

#include "assay/assaystrings.h"
#include "assay/qntsample.h"
#include "material/constituents.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace assay {

namespace {

// IsResultSection lists the same words in its pattern. If the two drift apart, a rewrite keeps the
// old section and its outdated warning keys.
constexpr const char* kResultsSection = "Quantitative Results";
constexpr const char* kItemKind = "Calibration";

// Gives six significant digits without trailing zeros and turns to an exponent for very large or
// small values: 1234567 becomes 1.23457e+06.
std::string G(double v) { return platform::FormatPrintf("%0.6lg", v); }

// The sizes are compared first, so that one index is valid in both texts. The casts are needed
// because tolower is undefined for negative char values, which bytes of UTF-8 text can be.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A text of several lines on one: its line ends become blanks.
std::string OneLine(std::string text) {
  // Tabs go as well, since a tab separates the columns of the text export. The length is kept, so
  // a CR LF pair becomes two blanks.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

std::string Trim(std::string_view s) {
  // The text kept is [b, e). For a text of blanks alone b reaches e, the second loop does not run
  // and the result is empty.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

// Uses Set, so the keys are created or replaced. The item kind is written as it stands, without
// IniValue, so it must not hold line ends.
void WriteResultsHeader(IniFile& ini, const char* itemKind, const std::string& calibrationName, int templateCount,
                        const std::string& error) {
  ini.Set(kResultsSection, "Template Name", IniValue(calibrationName));
  ini.Set(kResultsSection, "Template Type", itemKind);
  ini.Set(kResultsSection, "Number of Acquisition Templates", std::to_string(templateCount));
  ini.Set(kResultsSection, "Error", IniValue(error));
}

// A file that does not exist yet loads as an empty one, so the first export creates it. When
// loading fails, nothing is saved and the file stays as it was.
bool RewriteResults(const std::string& path, const std::function<void(IniFile&)>& fill, std::string* error) {
  if (path.empty()) {
    if (error) *error = "No results file was named.";
    return false;
  }
  IniFile ini;
  if (!ini.Load(path, error)) return false;
  // Must come before fill, because Set only replaces keys it is given. With two warnings written
  // over five, "Warning 2" to "Warning 4" would otherwise remain.
  ini.RemoveSections(IsResultSection);
  fill(ini);
  return ini.Save(path, error);
}

// --- IniFile -------------------------------------------------------------------

bool IniFile::Load(const std::filesystem::path& path, std::string* error) {
  // Cleared before anything can fail, so an object that is loaded again never mixes two files.
  sections_.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text;
  if (!platform::ReadTextFile(path, text, error)) return false;
  platform::LineReader lines(std::move(text));
  std::string line;
  // Points into sections_ and is set anew after each push_back, which may move the elements.
  Section* current = nullptr;
  while (lines.Next(line)) {
    const std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[') {
      // In "[Layer 0]" the bracket closes at 8, so 7 characters from position 1 are the name.
      // Without a closing bracket the rest of the line is taken.
      const size_t close = t.find(']');
      const std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A header that occurs again continues the earlier section, so names stay unique.
      current = FindSection(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    const size_t eq = t.find('=');
    // The order of the tests matters: an empty line has no '=' and leaves here before front() is
    // called on it. Lines skipped here are lost on the next Save.
    if (!current || eq == std::string::npos || t.front() == ';') continue;
    // Split at the first '=', so a value may hold more of them: "A=b=c" gives key "A" and value
    // "b=c". A repeated key is stored twice, and Get and Set then work on the first.
    current->keys.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return true;
}

// The pointer leads into sections_, so use it before a section is added or removed.
IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  // The cast only shares the search, which changes nothing. The result becomes const again on
  // return.
  return const_cast<IniFile*>(this)->FindSection(name);
}

// Creates the section on first use, so the order of the calls is the order in the file. A replaced
// value keeps its place and the key's spelling already stored.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  for (auto& [k, v] : s->keys)
    if (SameName(k, key)) {
      v = std::string(value);
      return;
    }
  s->keys.emplace_back(std::string(key), std::string(value));
}

// Null means that the section or key is missing, while a key without a value gives an empty
// string. The pointer leads into the object and must not outlive a change to it.
const std::string* IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const auto& [k, v] : s->keys)
    if (SameName(k, key)) return &v;
  return nullptr;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

void IniFile::RemoveSections(const std::function<bool(const std::string&)>& test) {
  std::erase_if(sections_, [&](const Section& s) { return test(s.name); });
}

// Rebuilds the lines from the stored parts, so blanks around '=' in a loaded file are gone: "A =
// 1" comes out as "A=1".
std::vector<std::string> IniFile::Lines() const {
  std::vector<std::string> lines;
  for (const Section& s : sections_) {
    lines.push_back("[" + s.name + "]");
    for (const auto& [k, v] : s.keys) lines.push_back(k + "=" + v);
  }
  return lines;
}

std::string IniFile::Text() const { return platform::JoinLinesCRLF(Lines()); }

bool IniFile::Save(const std::filesystem::path& path, std::string* error) const {
  return platform::WriteTextFileCRLF(path, Lines(), error);
}

// regex_match demands the whole name: "Layer 0 Analyte 12" is a result section, "Layer 0 Notes" is
// not. Any new kind of section that WriteINI writes must be added here, or old ones stay behind.
bool IsResultSection(const std::string& name) {
  static const std::regex pattern(
      R"(quantitative results|acquisition template \d+|layer \d+|layer \d+ analyte \d+)", std::regex::icase);
  return std::regex_match(name, pattern);
}

// Keeps a value on its one line, since a line end inside it would be read back as another key or
// section. The cast keeps bytes from 0x80 up, and so UTF-8 text, from counting as below 0x20.
std::string IniValue(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// --- Exports -------------------------------------------------------------------

bool WriteErrorINI(const std::string& calibrationName, int templateCount, const std::string& error,
                   const std::string& path, std::string* writeError) {
  // Only the header is written, so the layers, templates and warnings of an earlier result
  // disappear from the file.
  return RewriteResults(
      path, [&](IniFile& ini) { WriteResultsHeader(ini, kItemKind, calibrationName, templateCount, error); }, writeError);
}

bool QntSampleStruct::WriteINI(const std::string& path, std::string* error) const {
  return RewriteResults(
      path,
      [&](IniFile& ini) {
        WriteResultsHeader(ini, kItemKind, cal.name, static_cast<int>(cal.GetNTemplates()), status);
        ini.Set(kResultsSection, "Number of Layers", "1");
        // The outcome of the computation in full: its iterations, the total
        // and every warning, one key each.
        ini.Set(kResultsSection, "Iterations", std::to_string(iterations));
        ini.Set(kResultsSection, "Total Concentration (wt%)", G(TotalConcentration()));
        const std::vector<std::string> warningLines = WarningLines();
        ini.Set(kResultsSection, "Number of Warnings", std::to_string(warningLines.size()));
        // Keys count from 0: two warnings give "Warning 0" and "Warning 1".
        for (size_t w = 0; w < warningLines.size(); ++w)
          ini.Set(kResultsSection, "Warning " + std::to_string(w), IniValue(warningLines[w]));
        for (unsigned t = 0; t < cal.GetNTemplates(); ++t) {
          const AcqSettings& settings = cal.GetTemplate(t).settings;
          const std::string section = "Acquisition Template " + std::to_string(t);
          ini.Set(section, "Template Name", IniValue(settings.name));
          ini.Set(section, "V (kV)", G(settings.spectrum.source.voltage));
          ini.Set(section, "I (mA)", G(settings.spectrum.source.current));
          ini.Set(section, "MaxE (keV)", G(settings.mcaSettings.energy));
          ini.Set(section, "Time Type", settings.mcaSettings.timeType != 0 ? "Live Time" : "Run Time");
          ini.Set(section, "Time (s)", G(settings.mcaSettings.time));
          // Empty when the sample has no spectrum of the template.
          const int s = data.GetSpectrumNum(settings.name);
          ini.Set(section, "Actual Time (s)",
                  s < 0 ? std::string() : G(data.GetSpecStruct(static_cast<unsigned>(s)).spectrum.liveTime));
        }
        const char* layer = "Layer 0";
        const int type = cal.GetCalcType();
        const char* typeText = type == material::CalcConcentrations          ? "Concentration"
                               : type == material::CalcThickness               ? "Thickness"
                               : type == material::CalcConcentrationsAndThickness ? "Thickness and Concentration"
                                                                                 : "None";
        ini.Set(layer, "Type", typeText);
        if (type == material::CalcThickness || type == material::CalcConcentrationsAndThickness) {
          ini.Set(layer, "Thickness Analyte", IniValue(cal.thicknessAnalyte));
          const int a = cal.GetAnalyteNum(cal.thicknessAnalyte.c_str());
          // A negative number means that the calibration has no analyte of that name. The name is
          // still written, but its three figures are left out.
          if (a >= 0) {
            const material::BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(static_cast<unsigned>(a));
            ini.Set(layer, "Thickness I (cps)", G(data.GetI(static_cast<unsigned>(a))));
            ini.Set(layer, "Thickness E (keV)", G(analyte.peakEnergy));
            ini.Set(layer, "Thickness Template", IniValue(analyte.instrumentName));
          }
        }
        // The factor 1e7 turns centimetres into nanometres: 5e-5 is written as 500.
        ini.Set(layer, "Thickness (nm)", G(data.thickness * 1e7));
        ini.Set(layer, "Thickness Error (nm)", G(data.thicknessError * 1e7));
        // One index serves the calibration's analytes and the sample's figures, so both must keep
        // the same order.
        for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
          const material::BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(i);
          const std::string section = "Layer 0 Analyte " + std::to_string(i);
          ini.Set(section, "Analyte Name", IniValue(analyte.name));
          ini.Set(section, "Analyte I (cps)", G(data.GetI(i)));
          ini.Set(section, "Analyte E (keV)", G(analyte.peakEnergy));
          ini.Set(section, "Analyte Template", IniValue(analyte.instrumentName));
          ini.Set(section, "Analyte C (wt%)", G(data.GetC(i)));
          ini.Set(section, "Analyte C Error (wt%)", G(data.GetCError(i)));
        }
      },
      error);
}

// Unlike the INI form, this uses the calibration's thickness unit and each analyte's own
// concentration type. Columns are parted by tabs and lines end in LF.
std::string QntSampleStruct::ResultsText() const {
  const auto units = cal.thicknessUnits;
  // Factor and label come from the same density and unit, so the number always fits the unit
  // printed beside it.
  const double mul = material::GetThickUnitsMul(data.density, units);
  const std::string unit = material::GetThickUnitsStr(data.density, units);
  std::string text = "Velrix EDS Quantitative Result\n";
  text += "Name:\t" + name + "\n";
  text += "Density (g/cm\u00B3):\t" + G(data.density) + "\n";
  text += "Thickness (" + unit + "):\t" + G(data.thickness * mul) + "\n";
  text += "Thickness Error (" + unit + "):\t" + G(data.thicknessError * mul) + "\n";
  text += IntensityLabel("Analyte\tConcentration\tConcentration Error\tIntensity (cps)\tIntensity Error (cps)\n",
                         cal.fitSettings.extractionMode);
  if (!cal.differenceAnalyte.empty()) text += cal.differenceAnalyte + " (wt%)\t" + G(data.GetDifference()) + "\n";
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    // Scales the concentration and its error alike; the intensities stay in counts per second.
    const double f = material::GetConcTypeFact(a.concType);
    text += a.name + " (" + material::GetConcTypeStr(a.concType) + ")\t" + G(data.GetC(i) * f) + "\t" +
            G(data.GetCError(i) * f) + "\t" + G(data.GetI(i)) + "\t" + G(data.GetIError(i)) + "\n";
  }
  text += "Total Concentration (wt%):\t" + G(TotalConcentration()) + "\n";
  text += "Iterations:\t" + std::to_string(iterations) + "\n";
  // A line end inside the status would look like a further row.
  text += "Status:\t" + OneLine(status) + "\n";
  const std::vector<std::string> warningLines = WarningLines();
  if (warningLines.empty()) text += "Warnings:\t" + LoadAssayString(kIdsNoWarnings) + "\n";
  for (const std::string& line : warningLines) text += "Warning:\t" + line + "\n";
  return text;
}

// Writes the bare bytes in Windows-1252, without a length before them or a terminator after them.
// An archive opened for reading is refused.
bool QntSampleStruct::WriteResultsText(platform::Archive& ar) const {
  if (!ar.IsStoring()) return false;
  const std::string bytes = platform::Utf8ToCp1252(ResultsText());
  ar.WriteBytes(bytes.data(), bytes.size());
  return true;
}

bool QntSampleStruct::CopyResultsText(material::Clipboard& clipboard) const {
  return clipboard.SetText(ResultsText());
}

}  // namespace assay
