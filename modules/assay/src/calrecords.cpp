/*
 * Keeps the records a calibration is made of (spectra with their drift, standards, templates with
 * their lines, fit settings) and moves them between memory, archive and registry. Names tie them
 * together: an analyte's instrumentName is the name of its template and of the spectrum measured
 * with it. An archive read fills a copy or a local and assigns it at the end, so a read that
 * throws leaves the object as it was; registry reads change the object in place. Old archive
 * versions are still read, while storing writes the newest one. Template lines of the oldest forms
 * hold energies only and get their elements from the calibration's analytes, which therefore must
 * be read before the templates.
 */
#include "assay/calrecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assay/materialcal.h"
#include "calio.h"
#include "kolmmfc/reghelpers.h"
#include "platform/text.h"

namespace assay {

using platform::Archive;
using platform::ArchiveError;

// --- SpectrumStruct ----------------------------------------------------------

bool SpectrumStruct::operator!=(const SpectrumStruct& other) const {
  return spectrum != other.spectrum || name != other.name || quickDrift != other.quickDrift;
}

void SpectrumStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << name;
    spectrum.Serialize(ar);
    quickDrift.Serialize(ar);
    return;
  }
  SpectrumStruct loaded(*this);
  // Version 1 holds no drift record. Without this the copy would carry the drift of the spectrum
  // it replaces into the one just read.
  loaded.quickDrift.Clear();
  const int32_t version = detail::ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex("SpectrumStructSerialize");
  ar >> loaded.name;
  loaded.spectrum.Serialize(ar);
  if (version == 2) loaded.quickDrift.Serialize(ar);
  *this = std::move(loaded);
}

// The name is not written here: it is the name of the key itself, which StandardCal chooses when
// writing and restores when reading.
void SpectrumStruct::WriteRegistry(platform::RegKey& key) const {
  spectrum.WriteINI(key, detail::kAllSpectrumParts);
  quickDrift.WriteRegistry(key);
}

void SpectrumStruct::ReadRegistry(const platform::RegKey& key) {
  spectrum.ReadINI(key, detail::kAllSpectrumParts);
  quickDrift.ReadRegistry(key);
}

// --- StandardCal -------------------------------------------------------------

uint16_t StandardCal::CalStandardFrmtID = 0;

StandardCal::StandardCal() { Default(); }

StandardCal::StandardCal(int nAnalytes) : BaseStandardCal(nAnalytes) { Default(); }

// The source has intensities but no spectra, so the spectra held until now are dropped; they would
// not belong to the new values.
StandardCal& StandardCal::operator=(const material::BaseStandardCal& other) {
  BaseStandardCal::operator=(other);
  spectra_.clear();
  return *this;
}

StandardCal& StandardCal::operator=(const material::Standard& other) {
  BaseStandardCal::operator=(other);
  spectra_.clear();
  return *this;
}

bool StandardCal::operator!=(const StandardCal& other) const {
  return BaseStandardCal::operator!=(other) || spectra_ != other.spectra_;
}

// The comparison is exact, case included. When two spectra share a name, the first one is found.
int StandardCal::GetSpectrumNum(std::string_view name) const {
  for (size_t i = 0; i < spectra_.size(); ++i)
    if (spectra_[i].name == name) return static_cast<int>(i);
  return -1;
}

// A known name keeps its index and its quickDrift and only the spectrum is replaced; a new name is
// appended with a default drift. ClearAnalysis works on the stored copy, so the caller's spectrum
// keeps its analysis.
int StandardCal::SetSpectrum(std::string_view name, const velrixeds::Spectrum& spectrum) {
  int i = GetSpectrumNum(name);
  if (i < 0) {
    SpectrumStruct entry;
    entry.name = std::string(name);
    entry.spectrum = spectrum;
    entry.spectrum.ClearAnalysis();
    spectra_.push_back(std::move(entry));
    return static_cast<int>(spectra_.size() - 1);
  }
  SpectrumStruct& entry = spectra_[static_cast<size_t>(i)];
  entry.spectrum = spectrum;
  entry.spectrum.ClearAnalysis();
  return i;
}

// An index past the end is ignored. Later spectra move down by one, so indices taken before the
// call must be looked up again.
void StandardCal::RemoveSpectrum(unsigned i) {
  if (i < spectra_.size()) spectra_.erase(spectra_.begin() + i);
}

// Appends without looking for the name: a second spectrum of the same name is stored, but lookups
// by name keep finding the first.
int StandardCal::AddSpecStruct(const SpectrumStruct& spectrum) {
  spectra_.push_back(spectrum);
  return static_cast<int>(spectra_.size() - 1);
}

// Without a spectrum for the analyte's template the factor is 1.0, which changes nothing when an
// intensity is divided by it. Otherwise the drift is taken at the analyte's own peak energy.
double StandardCal::GetDriftCorr(const material::BaseAnalyteCal& analyte) const {
  const int i = GetSpectrumNum(analyte.instrumentName);
  if (i < 0) return 1.0;
  return spectra_[static_cast<size_t>(i)].quickDrift.GetDrift(analyte.peakEnergy);
}

void StandardCal::Default() {
  BaseStandardCal::Default();
  spectra_.clear();
}

// The id is registered on first use and shared by all standards; 0 means not registered yet, so a
// registration that gave 0 is tried again at the next call.
unsigned StandardCal::GetFormatType() const {
  if (CalStandardFrmtID == 0)
    CalStandardFrmtID = static_cast<uint16_t>(material::RegisterClipboardFormat(kCalStandardClipboardFormat));
  return CalStandardFrmtID;
}

// cal must still hold analyte i, because its template name is read from there: call this before
// the calibration drops the analyte. The spectrum goes only when no other analyte uses that
// template. With analytes 0 and 1 both on template "A", removing 0 keeps the spectrum of "A".
void StandardCal::RemoveAnalyte(const material::BaseMaterial& cal, unsigned i) {
  BaseStandardCal::RemoveAnalyte(cal, i);
  const auto* calibration = dynamic_cast<const material::BaseMaterialCal*>(&cal);
  if (!calibration || i >= calibration->GetNAnalytes()) return;
  const std::string& name = calibration->GetBaseCalAnalyte(i).instrumentName;
  for (unsigned a = 0; a < calibration->GetNAnalytes(); ++a)
    if (a != i && calibration->GetBaseCalAnalyte(a).instrumentName == name) return;
  const int s = GetSpectrumNum(name);
  if (s >= 0) RemoveSpectrum(static_cast<unsigned>(s));
}

void StandardCal::WriteRegistry(platform::RegKey& key) const {
  BaseStandardCal::WriteRegistry(key);
  for (const SpectrumStruct& entry : spectra_) {
    // An empty name or one with a backslash cannot be a single key; such a spectrum is left out
    // and the others are still stored.
    if (!detail::IsRegistryKeyName(entry.name)) continue;
    platform::RegKey sub = GetKeySubKey(key, entry.name);
    if (!sub.IsOpen()) continue;
    entry.WriteRegistry(sub);
  }
}

void StandardCal::ReadRegistry(unsigned nAnalytes, const platform::RegKey& key) {
  BaseStandardCal::ReadRegistry(nAnalytes, key);
  spectra_.clear();
  // Every subkey that opens is taken as a spectrum named after the key. Their order is the order
  // of enumeration, which need not be the order in which they were written, so rely on names
  // rather than indices.
  for (const std::string& name : key.EnumSubKeys()) {
    platform::RegKey sub = OpenKeySubKey(key, name);
    if (!sub.IsOpen()) continue;
    SpectrumStruct entry;
    entry.name = name;
    entry.ReadRegistry(sub);
    spectra_.push_back(std::move(entry));
  }
}

void StandardCal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // The base record comes ahead of the version because it brings the number of analytes, which
    // the reader needs to know how many intensities follow.
    material::Standard::Serialize(ar);
    ar << int32_t{3};
    for (unsigned i = 0; i < GetNAnalytes(); ++i) ar << GetI(i) << GetIError(i);
    ar << static_cast<int32_t>(spectra_.size());
    for (SpectrumStruct& entry : spectra_) entry.Serialize(ar);
    return;
  }
  StandardCal loaded(*this);
  loaded.Load(ar);
  *this = std::move(loaded);
}

void StandardCal::Load(Archive& ar) {
  static const char* kName = "StandardCalSerialize";
  material::Standard::Serialize(ar);
  const size_t n = GetNAnalytes();
  // Zeroed for all columns first, so that version 2, which stores intensities without errors,
  // leaves each error at 0.
  I_.assign(n, 0.0);
  IError_.assign(n, 0.0);
  const int32_t version = detail::ReadInt(ar);
  switch (version) {
    case 3:
      // An intensity and its error take 16 bytes. For 3 analytes with 47 bytes left, 47 / 16 gives
      // 2, and 3 > 2 refuses the record before any value is read.
      detail::NeedBytes(ar, n, 16, kName);
      for (size_t i = 0; i < n; ++i) ar >> I_[i] >> IError_[i];
      break;
    case 2:
      detail::NeedBytes(ar, n, 8, kName);
      for (size_t i = 0; i < n; ++i) ar >> I_[i];
      break;
    case 1: {
      // A column count of its own, then (intensity, unused) pairs. A count
      // other than the standard's would put intensities in the wrong
      // columns: the record is refused.
      const int32_t pairs = detail::ReadInt(ar);
      if (pairs < 0 || static_cast<size_t>(pairs) != n)
        throw ArchiveError(ArchiveError::generic, kName,
                           "The standard's intensities do not match its number of analytes.");
      detail::NeedBytes(ar, n, 16, kName);
      for (size_t i = 0; i < n; ++i) {
        double unused = 0.0;
        ar >> I_[i] >> unused;
      }
      break;
    }
    default:
      Archive::ThrowBadIndex(kName);
  }
  // A spectrum record takes at least its version and a name length.
  const size_t count = detail::ReadCount(ar, 5, kName);
  // ReadGrowing reads into elements that already exist, so without this the first records would be
  // read over the spectra held before.
  spectra_.clear();
  detail::ReadGrowing(spectra_, count, [&](SpectrumStruct& entry) { entry.Serialize(ar); });
}

// --- TemplateLineStruct --------------------------------------------------------

namespace {

// Copies UTF-8 text as Windows-1252 into a fixed field, cut so that the
// terminating zero always fits; the rest of the field is zeroed.
void SetField(char* field, size_t size, std::string_view utf8) {
  const std::string bytes = platform::Utf8ToCp1252(utf8);
  // Zeroing the whole field also removes the rest of a longer earlier text, which would otherwise
  // end up in archives and registry images. A field of 3 bytes keeps at most 2 characters; size
  // must be at least 1.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// The search for the zero stops at the field's size, since a field filled from an archive or image
// may have no terminating zero.
std::string_view FieldBytes(const char* field, size_t size) { return {field, strnlen(field, size)}; }

}  // namespace

TemplateLineStruct::TemplateLineStruct(double energyKeV, std::string_view element, std::string_view line)
    : energy(energyKeV) {
  SetElement(element);
  SetLine(line);
}

// Texts are compared up to their zero, so leftover bytes behind it do not make two lines differ.
// Energies must be exactly equal.
bool TemplateLineStruct::operator!=(const TemplateLineStruct& other) const {
  return energy != other.energy ||
         FieldBytes(element_, kElementBytes) != FieldBytes(other.element_, kElementBytes) ||
         FieldBytes(line_, kLineBytes) != FieldBytes(other.line_, kLineBytes);
}

std::string TemplateLineStruct::GetElement() const {
  return platform::Cp1252ToUtf8(FieldBytes(element_, kElementBytes));
}

std::string TemplateLineStruct::GetLine() const { return platform::Cp1252ToUtf8(FieldBytes(line_, kLineBytes)); }

void TemplateLineStruct::SetElement(std::string_view utf8) { SetField(element_, kElementBytes, utf8); }

void TemplateLineStruct::SetLine(std::string_view utf8) { SetField(line_, kLineBytes, utf8); }

// The image is the energy as 8 little-endian bytes, then the element field, then the line field,
// without a version. FromImage uses the same offsets, so both must change together or stored
// registry values are misread.
void TemplateLineStruct::ToImage(uint8_t* out) const {
  std::memset(out, 0, kImageBytes);
  detail::PutDouble(out, energy);
  std::memcpy(out + 8, element_, kElementBytes);
  std::memcpy(out + 8 + kElementBytes, line_, kLineBytes);
}

void TemplateLineStruct::FromImage(const uint8_t* in) {
  energy = detail::GetDouble(in);
  std::memcpy(element_, in + 8, kElementBytes);
  std::memcpy(line_, in + 8 + kElementBytes, kLineBytes);
}

void TemplateLineStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << energy;
    // The fields are written at full width whatever their text, so each line record has the same
    // size and a count of lines can be checked against the bytes left.
    ar.WriteBytes(element_, kElementBytes);
    ar.WriteBytes(line_, kLineBytes);
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version != 1) Archive::ThrowBadIndex("TemplateLineStructSerialize");
  TemplateLineStruct loaded;
  ar >> loaded.energy;
  ar.ReadBytes(loaded.element_, kElementBytes);
  ar.ReadBytes(loaded.line_, kLineBytes);
  *this = loaded;
}

// --- TemplateLinesStruct -------------------------------------------------------

void TemplateLinesStruct::RemoveLine(unsigned i) {
  if (i < lines_.size()) lines_.erase(lines_.begin() + i);
}

// Inserts before the first line of greater energy, so an ascending list stays ascending and an
// equal energy goes behind the ones present. Adding 2.0 to 1.0, 2.0, 3.0 answers index 2.
unsigned TemplateLinesStruct::AddLine(const TemplateLineStruct& line) {
  auto at = std::find_if(lines_.begin(), lines_.end(),
                         [&](const TemplateLineStruct& l) { return l.energy > line.energy; });
  const auto index = static_cast<unsigned>(at - lines_.begin());
  lines_.insert(at, line);
  return index;
}

unsigned TemplateLinesStruct::AddLine(double energyKeV, const char* element, const char* line) {
  return AddLine(TemplateLineStruct(energyKeV, element ? element : "", line ? line : ""));
}

// Answers -1 only when there are no lines; there is no limit on the distance. On a tie the earlier
// line wins: for lines at 1.0 and 2.0, an energy of 1.5 gives index 0.
int TemplateLinesStruct::FindNearestLine(double energyKeV) const {
  int best = -1;
  double bestDistance = 0.0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const double d = std::fabs(lines_[i].energy - energyKeV);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

// Peaks are added to those the spectrum already has; clearing the old ones first is up to the
// caller. The texts are held in locals so that their pointers stay valid during the call.
void TemplateLinesStruct::MarkPeaks(velrixeds::Spectrum& spectrum) const {
  for (const TemplateLineStruct& line : lines_) {
    const std::string element = line.GetElement();
    const std::string name = line.GetLine();
    velrixeds::AddPkAt(spectrum.markedPks, false, spectrum, line.energy, element.c_str(), name.c_str());
  }
}

// Replaces the lines by the spectrum's marked peaks in the order they have there; unlike AddLine
// it does not sort them by energy.
void TemplateLinesStruct::SetMarkedLines(const velrixeds::Spectrum& spectrum) {
  lines_.clear();
  for (const velrixeds::MarkedPk& pk : spectrum.markedPks.pks)
    lines_.emplace_back(pk.energy, pk.elementSymbol, pk.lineName);
}

// Each analyte of the template claims its nearest line, and a line can be claimed once. With lines
// at 6.4 and 7.1 and analytes at 6.4 and 6.5, both claim the first line and the answer is false.
// It is also false when an analyte finds no line at all, but true for a template no analyte uses.
bool TemplateLinesStruct::AllLinesUnique(std::string_view templateName, const MaterialCal& cal) const {
  std::vector<bool> taken(lines_.size(), false);
  for (unsigned a = 0; a < cal.GetNAnalytes(); ++a) {
    const material::BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(a);
    if (analyte.instrumentName != templateName) continue;
    const int k = FindNearestLine(analyte.peakEnergy);
    if (k < 0 || taken[static_cast<size_t>(k)]) return false;
    taken[static_cast<size_t>(k)] = true;
  }
  return true;
}

// Names lines that came from energies alone. The first pass gives each analyte's element to its
// nearest line, the second lets an analyte in range of a line decide. The lines keep their
// energies and their number.
void TemplateLinesStruct::UpdateOldLineSet(std::string_view templateName, const MaterialCal& cal) {
  for (unsigned a = 0; a < cal.GetNAnalytes(); ++a) {
    const material::BaseAnalyteCal& analyte = cal.GetBaseCalAnalyte(a);
    if (analyte.instrumentName != templateName) continue;
    const int k = FindNearestLine(analyte.peakEnergy);
    if (k < 0) continue;
    TemplateLineStruct& line = lines_[static_cast<size_t>(k)];
    const std::string symbol = line.GetElement();
    if (symbol.empty() || symbol[0] == ' ') {
      line.SetElement(analyte.element);
      continue;
    }
    // The line already has an element. It changes hands when that element is not in the
    // calibration or when this analyte is at least as near. For a line at 6.40 first named by an
    // analyte at 6.50, one at 6.42 takes it, as 0.02 <= 0.10.
    const int b = material::FindAnalyteSymbol(cal, symbol);
    if (b < 0 || std::fabs(analyte.peakEnergy - line.energy) <=
                     std::fabs(cal.GetBaseCalAnalyte(static_cast<unsigned>(b)).peakEnergy - line.energy))
      line.SetElement(analyte.element);
  }
  // An analyte in range overrides the name from the first pass. A line still without an element
  // gets one blank, which the first pass treats like an empty symbol.
  for (TemplateLineStruct& line : lines_) {
    const int a = cal.FindFirstAnalyteInRange(templateName, line.energy);
    if (a >= 0)
      line.SetElement(cal.GetBaseCalAnalyte(static_cast<unsigned>(a)).element);
    else if (line.GetElement().empty())
      line.SetElement(" ");
  }
}

void TemplateLinesStruct::WriteRegistry(std::string_view valueName, platform::RegKey& key) const {
  std::vector<uint8_t> image(lines_.size() * TemplateLineStruct::kImageBytes);
  for (size_t i = 0; i < lines_.size(); ++i) lines_[i].ToImage(image.data() + i * TemplateLineStruct::kImageBytes);
  key.SetBinary(valueName, image);
}

// A missing value, or one whose size is not a whole number of images, leaves the template without
// lines instead of reading shifted fields.
void TemplateLinesStruct::ReadRegistry(std::string_view valueName, const platform::RegKey& key) {
  lines_.clear();
  std::optional<std::vector<uint8_t>> image = key.GetBinary(valueName);
  if (!image || image->size() % TemplateLineStruct::kImageBytes != 0) return;
  lines_.resize(image->size() / TemplateLineStruct::kImageBytes);
  for (size_t i = 0; i < lines_.size(); ++i)
    lines_[i].FromImage(image->data() + i * TemplateLineStruct::kImageBytes);
}

void TemplateLinesStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << static_cast<int32_t>(lines_.size());
    for (TemplateLineStruct& line : lines_) line.Serialize(ar);
    return;
  }
  static const char* kName = "TemplateLinesStructSerialize";
  const int32_t version = detail::ReadInt(ar);
  if (version != 1) Archive::ThrowBadIndex(kName);
  // A line record takes 4 + 8 + 3 + 50 = 65 bytes, so with 130 bytes left a count above 2 is
  // refused before the vector is allocated.
  std::vector<TemplateLineStruct> loaded(detail::ReadCount(ar, detail::kLineRecordBytes, kName));
  for (TemplateLineStruct& line : loaded) line.Serialize(ar);
  lines_ = std::move(loaded);
}

// --- TemplateStruct --------------------------------------------------------------

bool TemplateStruct::operator!=(const TemplateStruct& other) const {
  return (settings != other.settings) != 0 || lines != other.lines;
}

void TemplateStruct::WriteRegistry(platform::RegKey& key) const {
  lines.WriteRegistry("Marked Peaks", key);
  settings.WriteRegistry(key, nullptr, nullptr, nullptr, nullptr);
}

// A "Lines" value, the older form with 8 bytes per energy, goes before "Marked Peaks"; 24 bytes
// give 3 lines. settings.name must be set and the analytes of cal read beforehand, because the
// elements are found through them while the settings are read only at the end.
void TemplateStruct::ReadRegistry(const platform::RegKey& key, const MaterialCal& cal) {
  std::optional<std::vector<uint8_t>> energies = key.GetBinary("Lines");
  if (energies && !energies->empty() && energies->size() % 8 == 0) {
    lines.RemoveAllLines();
    for (size_t i = 0; i < energies->size(); i += 8) lines.AddLine(detail::GetDouble(energies->data() + i), "", "");
    lines.UpdateOldLineSet(settings.name, cal);
  } else {
    lines.ReadRegistry("Marked Peaks", key);
  }
  settings.ReadRegistry(key, nullptr, nullptr, nullptr, nullptr);
}

void TemplateStruct::Serialize(Archive& ar, const MaterialCal& owner) {
  if (ar.IsStoring()) {
    ar << int32_t{4};
    settings.Serialize(ar);
    lines.Serialize(ar);
    return;
  }
  TemplateStruct loaded(*this);
  loaded.Load(ar, owner);
  *this = std::move(loaded);
}

// Version 1 holds a name and energies, version 2 settings and energies, version 3 settings and
// full line records, version 4 settings and a line list with its own version. The owner's analytes
// are used for versions 1 and 2 only.
void TemplateStruct::Load(Archive& ar, const MaterialCal& owner) {
  static const char* kName = "TemplateStructSerialize";
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 4) Archive::ThrowBadIndex(kName);
  if (version == 1) {
    std::string name;
    ar >> name;
    // Templates of this age kept only their name: the settings come from
    // the user's store when it still has the template.
    AcqSettings stored(settings);
    if (stored.ReadINITemplate(name.c_str(), nullptr, nullptr, nullptr, nullptr))
      settings = std::move(stored);
    // Set whether or not the store had the template, since analytes and spectra refer to it by
    // this name.
    settings.name = name;
  } else {
    settings.Serialize(ar);
  }
  if (version == 4) {
    lines.Serialize(ar);
    return;
  }
  // This object starts as a copy of the old template, and AddLine below adds to what is there, so
  // the old lines must go first.
  lines.RemoveAllLines();
  if (version == 3) {
    const size_t n = detail::ReadCount(ar, detail::kLineRecordBytes, kName);
    for (size_t i = 0; i < n; ++i) {
      TemplateLineStruct line;
      line.Serialize(ar);
      lines.AddLine(line);
    }
    return;
  }
  const size_t n = detail::ReadCount(ar, 8, kName);
  for (size_t i = 0; i < n; ++i) {
    double energyKeV = 0.0;
    ar >> energyKeV;
    lines.AddLine(energyKeV, "", "");
  }
  // Comes after the last energy and after the settings: it needs the whole set to find nearest
  // lines, and the name to pick the analytes.
  lines.UpdateOldLineSet(settings.name, owner);
}

// --- QNTProfileFitSettings ---------------------------------------------------------

bool QNTProfileFitSettings::operator!=(const QNTProfileFitSettings& other) const {
  return FittedPksSettings::operator!=(other) || extractionMode != other.extractionMode ||
         useBackground != other.useBackground;
}

// In the two area modes the intensity is an integral over energy, so its unit gains keV:
// "Intensity (cps)" becomes "Intensity (keV·cps)". Other modes return the label unchanged.
std::string IntensityLabel(std::string_view label, int extractionMode) {
  std::string text(label);
  if (extractionMode != QNTProfileFitSettings::FittedPeakArea && extractionMode != QNTProfileFitSettings::SpectrumArea)
    return text;
  const auto replace = [&text](std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so every occurrence is replaced once.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace("(cps)", "(keV\u00B7cps)");
  replace("(counts/s ", "(keV\u00B7counts/s ");
  return text;
}

// The base's defaults come first so that the values set after them stand.
void QNTProfileFitSettings::Default() {
  FittedPksSettings::Default();
  extractionMode = FittedPeakArea;
  useBackground = true;
  holdConstantPeakWidth = false;
  fitEnergy = true;
}

void QNTProfileFitSettings::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    FittedPksSettings::Serialize(ar);
    ar << int32_t{3} << static_cast<int32_t>(extractionMode) << static_cast<int32_t>(useBackground ? 1 : 0);
    return;
  }
  QNTProfileFitSettings loaded(*this);
  loaded.FittedPksSettings::Serialize(ar);
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 3) Archive::ThrowBadIndex("QNTProfileFitSettingsSerialize");
  // Versions 1 and 2 have one more int here; it must be read, or the values after it would be
  // taken from the wrong place.
  if (version < 3) detail::ReadInt(ar);  // a value no longer used
  if (version == 1) {
    loaded.extractionMode = FittedPeakArea;
    loaded.useBackground = true;
  } else {
    loaded.extractionMode = detail::ReadInt(ar);
    loaded.useBackground = detail::ReadInt(ar) != 0;
  }
  *this = loaded;
}

void QNTProfileFitSettings::WriteRegistry(platform::RegKey& key) const {
  FittedPksSettings::WriteRegistry(key);
  WriteKeyInt(key, "I Extraction", extractionMode);
  WriteKeyInt(key, "Use Background", useBackground ? 1 : 0);
}

void QNTProfileFitSettings::ReadRegistry(const platform::RegKey& key) {
  FittedPksSettings::ReadRegistry(key);
  // A missing value keeps the current mode, and one outside 0 to 3 is moved to the nearer end: a
  // stored 7 becomes 3.
  extractionMode = std::clamp(GetKeyInt(key, "I Extraction", extractionMode), 0, 3);
  useBackground = GetKeyInt(key, "Use Background", useBackground ? 1 : 0) != 0;
}

bool StandardCal::EditProperties(const SpectrumEditor& editor, int index, int pageMask) {
  return EditSpectrumProperties(spectra_, editor, index, pageMask);
}

// The editor works on a copy, so a cancelled edit changes nothing; that, an unchanged copy, an
// empty list or a missing editor answers false. An index outside the list edits the first
// spectrum.
bool EditSpectrumProperties(std::vector<SpectrumStruct>& spectra, const StandardCal::SpectrumEditor& editor,
                            int index, int pageMask) {
  if (spectra.empty() || !editor) return false;
  if (index < 0 || static_cast<size_t>(index) >= spectra.size()) index = 0;
  SpectrumStruct& stored = spectra[static_cast<size_t>(index)];
  SpectrumStruct copy = stored;
  if (!editor(copy, pageMask) || copy == stored) return false;
  // The drift is no part of the spectrum and is copied by itself; the mask then leaves
  // AssignSpectrum only the page bits below kQuickDriftPage. The name is not copied back, so the
  // entry stays tied to its template.
  stored.quickDrift = copy.quickDrift;
  stored.spectrum.AssignSpectrum(copy.spectrum, pageMask & (StandardCal::kQuickDriftPage - 1));
  constexpr int kDescriptionParts =
      velrixeds::SPECTRUM_OPERATOR | velrixeds::SPECTRUM_SAMPLE | velrixeds::SPECTRUM_TEST;
  // Operator, sample and test describe the standard as a whole, so they go to the other spectra
  // too, whatever pages were shown; counts and drift stay each spectrum's own.
  for (size_t i = 0; i < spectra.size(); ++i)
    if (i != static_cast<size_t>(index)) spectra[i].spectrum.AssignSpectrum(copy.spectrum, kDescriptionParts);
  return true;
}

}  // namespace assay
