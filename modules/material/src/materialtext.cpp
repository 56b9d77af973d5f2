// The tab-separated text form of a Material, for spreadsheets and text
// editors through the clipboard. Windows-1252 text with LF line ends (CR LF
// is read too); numbers with six significant digits in the C locale.
#include <cstring>
#include <string>
#include <vector>

#include "material/materials.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace material {

namespace {

constexpr const char* kHeader = "Velrix Material";
constexpr const char* kAnalytesHeader = "Analytes\tElement\tStoichiometry";
constexpr const char* kKnownsHeader = "Known Constituents\tConcentration (wt%)";
constexpr const char* kStandardsHeader = "Standards";

bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// The cells of a line are scanned in the code page the text is stored in
// (so the field limits count its bytes); what is kept is turned into UTF-8.
std::string FromText(const char* cell) { return platform::Cp1252ToUtf8(cell); }

}  // namespace

bool Material::ExportText(platform::Archive& ar) const {
  if (!ar.IsStoring()) return false;
  std::string text;
  text += kHeader;
  text += "\n";
  text += "Name\t" + name + "\n";
  text += "Total Weight\t" + platform::FormatG(totalWeight, 6) + "\n";
  text += "Difference Analyte\t" + differenceAnalyte + "\n";
  text += kAnalytesHeader;
  text += "\n";
  for (const Analyte& analyte : analytes_)
    text += analyte.name + "\t" + analyte.element + "\t" + analyte.stoichiometry + "\n";
  text += kKnownsHeader;
  text += "\n";
  for (const KnownConstituent& known : knowns_)
    text += known.stoichiometry + "\t" + platform::FormatG(known.concentration, 6) + " wt%\n";
  text += kStandardsHeader;
  for (const Analyte& analyte : analytes_) text += "\t" + analyte.name;
  text += "\n";
  for (size_t i = 0; i < analytes_.size(); ++i) text += "\tConc.(wt%)";
  text += "\n";
  for (const Standard& standard : standards_) {
    text += standard.name;
    for (unsigned i = 0; i < GetNAnalytes(); ++i) {
      text += '\t';
      text += platform::FormatG(standard.GetC(i), 6);
    }
    text += "\n";
  }
  const std::string stored = platform::Utf8ToCp1252(text);
  ar.WriteBytes(stored.data(), stored.size());
  return true;
}

bool Material::ImportText(platform::Archive& ar) {
  if (!ar.IsLoading()) return false;
  Default();
  std::vector<uint8_t> bytes = ar.ReadBytes(ar.Remaining());
  platform::LineReader lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  char cell[256];

  if (!lines.Next(line) || platform::ScanC(line.c_str(), "Name\t%255[^\n\t]", cell) != 1) return false;
  name = FromText(cell);
  double weight = 0.0;
  if (!lines.Next(line) || platform::ScanC(line.c_str(), "Total Weight\t%lg", &weight) != 1) return false;
  totalWeight = weight;
  std::string differenceLine;
  if (!lines.Next(differenceLine) || !lines.Next(line) || !Contains(line, kAnalytesHeader)) return false;
  if (platform::ScanC(differenceLine.c_str(), "Difference Analyte\t%255[^\n\t]", cell) == 1)
    differenceAnalyte = FromText(cell);

  // Analyte rows up to the known-constituents header.
  bool more = false;
  while ((more = lines.Next(line)) && !Contains(line, kKnownsHeader)) {
    // A symbol has at most 3 characters: a longer element cell refuses the
    // row rather than being cut into another symbol.
    char element[5];
    char stoichiometry[256];
    if (platform::ScanC(line.c_str(), "%255[^\t]\t%4s\t%255s", cell, element, stoichiometry) != 3 ||
        std::strlen(element) > 3)
      break;
    InsertAnalyte(GetNAnalytes(), Analyte(FromText(cell), FromText(element), FromText(stoichiometry)));
  }
  if (!more || !Contains(line, kKnownsHeader)) return false;

  // Known-constituent rows up to the standards header.
  while ((more = lines.Next(line)) && !Contains(line, kStandardsHeader)) {
    double concentration = 0.0;
    if (platform::ScanC(line.c_str(), "%255s\t%lg", cell, &concentration) != 2) break;
    knowns_.emplace_back(FromText(cell), concentration);
  }
  if (!more || !Contains(line, kStandardsHeader)) return false;
  if (!lines.Next(line)) return false;  // the unit row

  // Standard rows up to the end or an empty line. A row with fewer cells
  // than analytes repeats its last value; one with only a name reads 0.0.
  while (lines.Next(line) && !line.empty()) {
    if (platform::ScanC(line.c_str(), "%255[^\t]", cell) != 1) break;
    Standard standard(static_cast<int>(GetNAnalytes()));
    standard.name = FromText(cell);
    size_t pos = 0;
    double value = 0.0;
    for (unsigned i = 0; i < GetNAnalytes(); ++i) {
      size_t tab = line.find('\t', pos);
      if (tab != std::string::npos) {
        pos = tab + 1;
        size_t next = line.find('\t', pos);
        value = platform::Atof(std::string_view(line).substr(pos, next == std::string::npos ? std::string::npos : next - pos));
      }
      standard.SetC(i, value, 0.0);
    }
    standards_.push_back(standard);
  }
  return true;
}

}  // namespace material
