// The tab-separated text of a calibration (Windows-1252, LF line ends,
// numbers "%0.6lg" in the C locale) and the import of the older binary
// "TXRF Group Data File" calibrations of version 306.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assay/materialcal.h"
#include "harvest/acqkeys.h"
#include "kolmmfc/filecontrol.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/textfield.h"

namespace assay {

namespace {

constexpr const char* kTextHeader = "Velrix EDS Calibration File";
constexpr const char* kAnalytesHeader = "Analytes\tElement\tStoichiometry\tTemplate\tPeak E(keV)\tPeak Width(keV)\tUnits";
constexpr const char* kKnownsHeader = "Known Constituents\tConcentration (wt%)";
constexpr const char* kStandardsHeader = "Standards\tThickness (cm)";

constexpr const char* kLegacyType = "TXRF Group Data File";
constexpr uint16_t kLegacyVersion306 = 306;
// hc in keV·Å.
constexpr double kHcKeVAngstrom = 12.3981;

bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }
std::string FromText(const char* cell) { return platform::Cp1252ToUtf8(cell); }
std::string G6(double v) { return platform::FormatG(v, 6); }

// "<label>\t<value>" where the value may be empty (an empty name or
// difference analyte is exported as an empty field); the value is at most
// 255 bytes and holds no tab.
bool LabelledField(const std::string& line, const std::string& label, std::string& value) {
  if (line.compare(0, label.size(), label) != 0) return false;
  std::string rest = line.substr(label.size());
  rest = rest.substr(0, rest.find('\t'));
  if (rest.size() > 255) return false;
  value = FromText(rest.c_str());
  return true;
}

// The field after the n-th tab of a line (n from 1); empty when the line
// has fewer tabs.
std::string_view FieldAfterTab(std::string_view line, size_t n) {
  size_t pos = 0;
  for (size_t k = 0; k < n; ++k) {
    pos = line.find('\t', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  return line.substr(pos, line.find('\t', pos) - pos);
}

// Equal at the precision of the 4-byte floats the legacy file stores:
// 45.3 kV read as a float is 45.2999992 and must still match 45.3.
bool EqualAtFloatPrecision(double stored, double wanted) {
  const double scale = std::max({std::fabs(stored), std::fabs(wanted), 1.0});
  return std::fabs(stored - wanted) <= 4.0 * FLT_EPSILON * scale;
}

// The energy change (keV) of a Bragg reflection of energy xKeV at spacing
// d (Å) when its angle moves by a/2 degrees; 0 when there is no reflection
// at that spacing or the change is negative.
double LegacyPeakWidth(double xKeV, double dAngstrom, double aDegrees) {
  const double s = kHcKeVAngstrom / (2.0 * dAngstrom * xKeV);
  if (!std::isfinite(s) || s < -1.0 || s > 1.0) return 0.0;
  const double f = xKeV - kHcKeVAngstrom / (2.0 * dAngstrom * std::sin(std::asin(s) + aDegrees * M_PI / 360.0));
  return std::isfinite(f) && f >= 0.0 ? f : 0.0;
}

// Little-endian reads from a legacy file; each answers false when the file
// comes short.
class LegacyReader {
public:
  explicit LegacyReader(IFileControl& file) : file_(file) {}
  bool Bytes(void* out, unsigned n) { return file_.Read(out, n); }
  bool Skip(size_t n) {
    uint8_t chunk[256];
    while (n > 0) {
      const unsigned step = static_cast<unsigned>(std::min(n, sizeof chunk));
      if (!file_.Read(chunk, step)) return false;
      n -= step;
    }
    return true;
  }
  bool Int(int32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    return true;
  }
  bool Double(double& v) {
    uint8_t b[8];
    if (!Bytes(b, 8)) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{b[i]} << (8 * i);
    std::memcpy(&v, &bits, 8);
    return true;
  }
  bool Count(int32_t& n) { return Int(n) && n >= 0; }

private:
  IFileControl& file_;
};

float FloatAt(const uint8_t* p) {
  const uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  float v = 0.0f;
  std::memcpy(&v, &bits, 4);
  return v;
}

double DoubleAt(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{p[i]} << (8 * i);
  double v = 0.0;
  std::memcpy(&v, &bits, 8);
  return v;
}

// A zero-terminated text inside a fixed field (not terminated when it
// fills the field).
std::string TextAt(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

// --- Text ------------------------------------------------------------------------

bool MaterialCal::ValidImport(const std::string& firstLine) const {
  return firstLine.find(kTextHeader) != std::string::npos;
}

bool MaterialCal::ExportText(platform::Archive& ar) const {
  if (!ar.IsStoring()) return false;
  const std::string header = std::string(kTextHeader) + "\n";
  ar.WriteBytes(header.data(), header.size());
  return ExportCoreText(ar);
}

bool MaterialCal::ExportCoreText(platform::Archive& ar) const {
  if (!ar.IsStoring()) return false;
  std::string text;
  // Names come from archives too, which may hold tabs, line ends or NULs.
  const auto F = [](const std::string& t) { return platform::OneTextField(t); };
  text += "Name:\t" + F(name) + "\n";
  text += "Total Weight:\t" + G6(totalWeight) + "\n";
  text += "Difference Analyte:\t" + F(differenceAnalyte) + "\n";
  text += std::string(kAnalytesHeader) + "\n";
  for (const material::BaseAnalyteCal& a : analytes_)
    text += F(a.name) + "\t" + F(a.element) + "\t" + F(a.stoichiometry) + "\t" + F(a.instrumentName) + "\t" +
            G6(a.peakEnergy) + "\t" + G6(a.peakWidth) + "\t" + std::to_string(static_cast<int>(a.concType)) + "\n";
  text += std::string(kKnownsHeader) + "\n";
  for (const material::KnownConstituent& k : knowns_) text += F(k.stoichiometry) + "\t" + G6(k.concentration) + "\n";
  text += kStandardsHeader;
  for (const material::BaseAnalyteCal& a : analytes_) {
    text += '\t';
    text += F(a.name) + " C(wt%)\t";
    text += F(a.name) + " I(cnts)";
  }
  text += "\n";
  for (const StandardCal& s : standards_) {
    text += F(s.name) + "\t" + G6(s.thickness);
    for (unsigned i = 0; i < analytes_.size(); ++i) {
      text += '\t';
      text += G6(s.GetC(i));
      text += '\t';
      text += G6(s.GetI(i));
    }
    text += "\n";
  }
  const std::string stored = platform::Utf8ToCp1252(text);
  ar.WriteBytes(stored.data(), stored.size());
  return true;
}

bool MaterialCal::ImportText(platform::Archive& ar) {
  if (!ar.IsLoading()) return false;
  const std::vector<uint8_t> bytes = ar.ReadBytes(ar.Remaining());
  platform::LineReader lines(std::string(bytes.begin(), bytes.end()));

  // Everything is read into a copy that replaces this calibration only
  // when the whole text has been read.
  MaterialCal cal(*this);
  while (cal.GetNAnalytes() > 0) cal.RemoveAnalyte(cal.GetNAnalytes() - 1);
  cal.knowns_.clear();
  cal.standards_.clear();
  cal.templates_.clear();

  std::string line, newName;
  if (!lines.Next(line) || !LabelledField(line, "Name:\t", newName)) return false;
  double weight = 0.0;
  if (!lines.Next(line) || platform::ScanC(line.c_str(), "Total Weight:\t%lg", &weight) != 1) return false;
  cal.totalWeight = weight;
  if (!lines.Next(line) || !LabelledField(line, "Difference Analyte:\t", cal.differenceAnalyte)) return false;
  if (!lines.Next(line) || !Contains(line, kAnalytesHeader)) return false;
  cal.name = newName;

  char cell[256], templ[256], stoichiometry[256];
  // Room for a symbol of two characters and a little more, so that a longer
  // field refuses the line instead of being cut into another symbol.
  char element[8];
  bool more = false;
  while ((more = lines.Next(line)) && !Contains(line, kKnownsHeader)) {
    double energy = 0.0, width = 0.0;
    int units = 0;
    if (platform::ScanC(line.c_str(), "%255[^\t]\t%7s\t%255s\t%255[^\t]\t%lg\t%lg\t%d", cell, element, stoichiometry,
                        templ, &energy, &width, &units) != 7 ||
        std::strlen(element) > 2)
      return false;
    material::BaseAnalyteCal a;
    a.name = FromText(cell);
    a.element = FromText(element);
    a.stoichiometry = FromText(stoichiometry);
    a.instrumentName = FromText(templ);
    a.peakEnergy = energy;
    a.peakWidth = width;
    a.concType = static_cast<material::ConcTypes>(std::clamp(units, 0, 2));
    cal.InsertAnalyte(cal.GetNAnalytes(), a);
  }
  if (!more) return false;

  while ((more = lines.Next(line)) && !Contains(line, kStandardsHeader)) {
    double concentration = 0.0;
    if (platform::ScanC(line.c_str(), "%255s\t%lg", cell, &concentration) != 2) return false;
    cal.knowns_.emplace_back(FromText(cell), concentration);
  }
  if (!more) return false;

  // Standard lines up to the end, an empty line or a line that does not
  // begin with a name and a thickness. Missing values of a short line read
  // as 0.
  while (lines.Next(line) && !line.empty()) {
    double thickness = 0.0;
    if (platform::ScanC(line.c_str(), "%255[^\t]\t%lg\t", cell, &thickness) != 2) break;
    StandardCal standard(static_cast<int>(cal.GetNAnalytes()));
    standard.name = FromText(cell);
    standard.thickness = thickness;
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
      standard.SetC(i, platform::Atof(FieldAfterTab(line, 2 + 2 * size_t{i})), 0.0);
      standard.SetI(i, platform::Atof(FieldAfterTab(line, 3 + 2 * size_t{i})), 0.0);
    }
    cal.standards_.push_back(std::move(standard));
  }
  *this = std::move(cal);
  return true;
}

// --- Legacy files ---------------------------------------------------------------

bool MaterialCal::OpenV3Material(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  Default();
  IFileControl file(path, false, kLegacyType);
  if (!static_cast<int>(file)) return false;
  const bool read = file.GetVersion() == kLegacyVersion306 && ReadOldV306(file);
  ownStandard = material::Standard(static_cast<int>(GetNAnalytes()));
  file.Close();
  return read;
}

bool MaterialCal::ReadOldV306(IFileControl& file) {
  LegacyReader in(file);
  uint8_t record[122];
  if (!in.Bytes(record, sizeof record)) return false;
  name = TextAt(record, 80);
  differenceAnalyte = TextAt(record + 91, 25);
  totalWeight = FloatAt(record + 116);
  const double voltageKV = FloatAt(record + 80), currentMA = FloatAt(record + 84);

  int32_t count = 0;
  if (!in.Count(count)) return false;
  for (int32_t k = 0; k < count; ++k) {
    uint8_t known[33];
    if (!in.Bytes(known, sizeof known)) return false;
    knowns_.emplace_back(TextAt(known, 25), DoubleAt(known + 25));
  }

  // The acquisition template of the legacy conditions: the first stored
  // X-ray template at the file's voltage and current.
  std::string templateName;
  std::vector<std::string> stored;
  GetTemplateList(stored);
  for (const std::string& candidate : stored) {
    AcqSettings settings;
    if (!settings.ReadINITemplate(candidate.c_str(), nullptr, nullptr, nullptr, nullptr)) continue;
    const velrix::SourceStruct& source = settings.spectrum.source;
    if (source.type == 0 && EqualAtFloatPrecision(voltageKV, source.voltage) &&
        EqualAtFloatPrecision(currentMA, source.current)) {
      templateName = candidate;
      break;
    }
  }

  if (!in.Count(count)) return false;
  for (int32_t s = 0; s < count; ++s) {
    uint8_t nameField[80];
    int32_t m = 0;
    if (!in.Bytes(nameField, sizeof nameField) || !in.Count(m)) return false;
    // Values are read one by one, so that a damaged count cannot make a
    // large allocation before the file runs out.
    std::vector<double> intensities, concentrations;
    double v = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      if (!in.Double(v)) return false;
      intensities.push_back(v);
    }
    for (int32_t i = 0; i < m; ++i) {
      if (!in.Double(v)) return false;
      concentrations.push_back(v);
    }
    if (!in.Skip(static_cast<size_t>(m))) return false;
    StandardCal standard(m);
    standard.name = TextAt(nameField, 80);
    for (unsigned i = 0; i < static_cast<unsigned>(m); ++i) {
      standard.SetI(i, intensities[i], 0.0);
      standard.SetC(i, concentrations[i], 0.0);
    }
    standards_.push_back(std::move(standard));
  }

  if (!in.Count(count)) return false;
  for (int32_t k = 0; k < count; ++k) {
    int32_t kind = 0, n = 0;
    uint8_t analyte[81], lineRecord[53];
    if (!in.Int(kind) || !in.Skip(40) || !in.Bytes(analyte, sizeof analyte) || !in.Count(n) ||
        !in.Bytes(lineRecord, sizeof lineRecord) || !in.Skip(16 * static_cast<size_t>(n)))
      return false;
    if (kind < 0 || kind > 2) return false;
    int32_t extra = 0;
    if (!in.Int(extra)) return false;
    if (kind == 1 && extra < 0) return false;
    const size_t tail = kind == 0 ? 20 : kind == 1 ? static_cast<size_t>(extra) : 34;
    if (!in.Skip(tail)) return false;

    material::BaseAnalyteCal a;
    a.name = TextAt(analyte, 33);
    a.element = TextAt(analyte + 33, 11);
    a.stoichiometry = TextAt(analyte + 56, 25);
    if (a.stoichiometry.empty()) a.stoichiometry = a.element + "1";
    a.peakEnergy = FloatAt(analyte + 52);
    a.peakWidth = LegacyPeakWidth(a.peakEnergy, DoubleAt(lineRecord + 20), FloatAt(analyte + 48));
    a.instrumentName = templateName;
    analytes_.push_back(std::move(a));
  }

  int32_t reduction = 0;
  if (!in.Int(reduction)) return false;
  EnsureTemplate(templateName);
  switch (reduction) {
    case 2: SetReduction(material::LachanceTraill); break;
    case 3: SetReduction(material::ClaisseQuintin); break;
    case 4: SetReduction(material::RasberryHeinrich); break;
    case 5: SetReduction(material::FundamentalParameters); break;
    default: SetReduction(material::NoReduction); break;
  }
  return true;
}

}  // namespace assay
