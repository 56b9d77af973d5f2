/*
 * Holds a sample to be quantified, with its own copy of a calibration, the spectra in data and the
 * results, and the list of such samples. LoadCal comes first and replaces both calibration and
 * data; SetSpectrum then adds spectra, which are marked from that calibration's templates. As in a
 * calibration, template names link spectra to templates. Samples travel through Serialize, which
 * also serves the clipboard, and loading builds a separate object first so that damaged input
 * leaves the existing one intact.
 */
#include "assay/qntsample.h"

#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "calio.h"

namespace assay {

namespace {

constexpr const char* kSampleSchemaName = "QntSampleStructSerialize";
constexpr const char* kSamplesSchemaName = "QntSamplesSerialize";
constexpr int32_t kSampleVersion = 3;
constexpr int32_t kSamplesVersion = 1;
constexpr int kSpectrumDescriptionParts =
    velrixeds::SPECTRUM_SOURCE | velrixeds::SPECTRUM_DETECTOR | velrixeds::SPECTRUM_OPTICS;

// Zero until GetFormatId registers the format; later calls reuse the id.
unsigned sampleFormat = 0;

}  // namespace

unsigned QntSampleStruct::GetFormatId() {
  if (sampleFormat == 0) sampleFormat = material::RegisterClipboardFormat(kQntSampleClipboardFormat);
  return sampleFormat;
}

QntSampleStruct::QntSampleStruct() {
  ClearAnalysis();
  flag = true;
}

bool QntSampleStruct::operator!=(const QntSampleStruct& other) const {
  return BaseQntSampleStruct::operator!=(other) || cal != other.cal || data != other.data;
}

// Returns a copy in which values that were given, not calculated, come from the calibration. When
// concentrations are calculated the thickness is filled in, when thickness is calculated the
// composition is, and when nothing is calculated both are. The sample itself is not changed.
QntSampleStruct QntSampleStruct::Shown() const {
  QntSampleStruct shown(*this);
  const material::CalcTypes type = cal.GetCalcType();
  if (type == material::CalcConcentrations || type == material::CalcNothing) cal.AssignThickness(shown.data);
  if (type == material::CalcThickness || type == material::CalcNothing) cal.AssignComposition(shown.data);
  return shown;
}

// Sums over the Shown values, so a composition given by the calibration counts too. For example,
// analytes of 60 and 25, a difference of 10 and a known of 5 give 100.
double QntSampleStruct::TotalConcentration() const {
  const QntSampleStruct shown = Shown();
  double sum = 0.0;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) sum += shown.data.GetC(i);
  // The analyte found by difference is not among the numbered ones, so it is added separately.
  if (!cal.differenceAnalyte.empty()) sum += shown.data.GetDifference();
  // The known constituents are part of the sample's composition.
  for (unsigned k = 0; k < cal.GetNKnowns(); ++k) sum += cal.GetKnown(k).concentration;
  return sum;
}

// Splits at line feeds, trims trailing carriage returns and blanks, and drops empty lines and the
// "no warnings" text. "a\r\n\nb" gives "a" and "b".
std::vector<std::string> QntSampleStruct::WarningLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  // With <=, a start equal to the length still yields one last, empty piece, which is dropped. The
  // loop ends because start = end + 1 then exceeds the length.
  while (start <= warnings.size()) {
    size_t end = warnings.find('\n', start);
    if (end == std::string::npos) end = warnings.size();
    std::string line = warnings.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line != LoadAssayString(kIdsNoWarnings)) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Reads into a local, so on failure the sample keeps its calibration and data. A calibration
// without analytes is refused as well, and error may then stay empty. On success the former
// spectra are gone, as data starts from the calibration's own standard.
bool QntSampleStruct::LoadCal(const std::string& name, std::string* error) {
  MaterialCal read;
  if (!ReadCal(name.c_str(), read, error) || read.GetNAnalytes() == 0) return false;
  cal = std::move(read);
  // Taken from cal, because read has been moved from by now.
  data = cal.ownStandard;
  return true;
}

// Analytes sharing a template need just one spectrum between them. A calibration without analytes
// gives true.
bool QntSampleStruct::HasAllSpectra() const {
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i)
    if (data.GetSpectrumNum(cal.GetBaseCalAnalyte(i).instrumentName) < 0) return false;
  return true;
}

bool QntSampleStruct::SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum) {
  const int s = data.SetSpectrum(templateName, spectrum);
  if (s < 0) return false;
  const std::string name(templateName);
  // Results derived from the replaced spectrum no longer hold, so those of this template are
  // cleared.
  ClearAnalysis(name.c_str());
  // MarkSpectrum clears the copy's marks and marks no lines when the
  // calibration has no template of the name.
  cal.MarkSpectrum(data.GetSpecStruct(static_cast<unsigned>(s)).spectrum, templateName);
  return true;
}

// Appends to findings without clearing it: first the calibration's own, then spectra that are
// missing, then spectra that do not fit their template. A finding's templ is the template index,
// or -1 if the calibration has none of that name.
void QntSampleStruct::Verify(std::vector<CheckStruct>& findings, bool skipCalcTypeCheck) const {
  cal.VerifyCal(findings, skipCalcTypeCheck, true);
  std::vector<std::string> names;
  cal.LoadTemplateStrs1(names);
  for (const std::string& name : names)
    if (data.GetSpectrumNum(name) < 0) {
      CheckStruct c;
      c.text = LoadAssayString(kIdsMissingSpectrum);
      c.templ = cal.FindTemplate(name);
      findings.push_back(std::move(c));
      // One finding is enough for missing spectra; it points to the first template concerned.
      break;
    }
  for (unsigned k = 0; k < data.GetNSpectra(); ++k) {
    const SpectrumStruct& entry = data.GetSpecStruct(k);
    const int t = cal.FindTemplate(entry.name);
    // Compares just the source, detector and optics parts of the description, so differences
    // elsewhere are not reported.
    if (t >= 0 && entry.spectrum.IsEqual(kSpectrumDescriptionParts,
                                         cal.GetTemplate(static_cast<unsigned>(t)).settings.spectrum))
      continue;
    CheckStruct c;
    c.text = MaterialCal::WithDetails(
        LoadAssayString(kIdsSpectrumMismatch),
        {t < 0 ? "the calibration has no template \"" + entry.name + "\""
               : entry.name + ": " +
                     MaterialCal::DescriptionDifferences(entry.spectrum,
                                                         cal.GetTemplate(static_cast<unsigned>(t)).settings.spectrum)});
    c.templ = t;
    findings.push_back(std::move(c));
  }
}

void QntSampleStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSampleVersion << name << static_cast<int32_t>(iterations) << status << warnings
       << static_cast<int32_t>(flag ? 1 : 0);
    cal.Serialize(ar);
    data.Serialize(ar);
    return;
  }
  // Read into a copy: a damaged record leaves the sample as it was.
  QntSampleStruct read;
  read.Load(ar);
  *this = std::move(read);
}

// Reads the current layout and older ones. Older records keep spectra in a list of their own ahead
// of the calibration, with a count where the flag now stands. Version 2 has the flag after that
// count; version 1 has none and counts as true.
void QntSampleStruct::Load(platform::Archive& ar) {
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > kSampleVersion) platform::Archive::ThrowBadIndex(kSampleSchemaName);
  ar >> name;
  iterations = detail::ReadInt(ar);
  ar >> status >> warnings;
  std::vector<SpectrumStruct> spectra;
  if (version == kSampleVersion) {
    flag = detail::ReadInt(ar) != 0;
  } else {
    // A spectrum record holds at least its version, name length and the
    // spectrum's own version.
    const size_t n = detail::ReadCount(ar, 9, kSampleSchemaName);
    flag = version == 1 ? true : detail::ReadInt(ar) != 0;
    spectra.resize(n);
    for (SpectrumStruct& s : spectra) s.Serialize(ar);
  }
  cal.Serialize(ar);
  data.Serialize(ar);
  // Must follow data.Serialize, which would otherwise overwrite the spectra merged in from an
  // older record.
  for (const SpectrumStruct& s : spectra) data.SetSpectrum(s.name, s.spectrum);
  RemarkChangedSpectra(cal, data);
}

bool QntSampleStruct::CopyToClipboard(material::Clipboard& clipboard) const {
  // Serialize is not const, as it also loads, so a const sample is written through a copy.
  QntSampleStruct copy(*this);
  platform::Archive ar;
  copy.Serialize(ar);
  return clipboard.SetData(GetFormatId(), ar.TakeBuffer());
}

bool QntSampleStruct::PasteFromClipboard(const material::Clipboard& clipboard) {
  std::vector<uint8_t> bytes;
  if (!clipboard.GetData(GetFormatId(), bytes)) return false;
  try {
    platform::Archive ar(std::move(bytes), kQntSampleClipboardFormat);
    // May throw on damaged bytes. As it assigns just at the end, a false result means the sample
    // is unchanged.
    Serialize(ar);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Marks again the spectra whose number of marks differs from their template's line count, and
// leaves those without a template alone. MarkSpectrum also clears a spectrum's analysis, which is
// why matching ones are skipped.
void RemarkChangedSpectra(const MaterialCal& cal, StandardCal& data) {
  for (unsigned k = 0; k < data.GetNSpectra(); ++k) {
    SpectrumStruct& entry = data.GetSpecStruct(k);
    const int t = cal.FindTemplate(entry.name);
    if (t < 0) continue;
    if (entry.spectrum.markedPks.GetNumPks() == cal.GetTemplate(static_cast<unsigned>(t)).lines.GetNLines()) continue;
    cal.MarkSpectrum(entry.spectrum, entry.name);
  }
}

// --- QntSamples ----------------------------------------------------------------

QntSamples::QntSamples(const QntSamples& other) { *this = other; }

// Copies the samples themselves, so the two lists share none. The copy is complete before samples_
// is replaced, so an exception on the way leaves this list as it was.
QntSamples& QntSamples::operator=(const QntSamples& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<QntSampleStruct>> copy;
  copy.reserve(other.samples_.size());
  for (const auto& s : other.samples_) copy.push_back(std::make_unique<QntSampleStruct>(*s));
  samples_ = std::move(copy);
  return *this;
}

// Order counts: the same samples in another sequence compare unequal.
bool QntSamples::operator==(const QntSamples& other) const {
  if (samples_.size() != other.samples_.size()) return false;
  for (size_t i = 0; i < samples_.size(); ++i)
    if (*samples_[i] != *other.samples_[i]) return false;
  return true;
}

int QntSamples::FindSample(std::string_view name) const {
  for (size_t i = 0; i < samples_.size(); ++i)
    if (samples_[i]->name == name) return static_cast<int>(i);
  return -1;
}

// The pointer belongs to the list. It survives later calls to Add, since samples are held by
// unique_ptr, but not the removal of the sample, an assignment to the list or a load.
QntSampleStruct* QntSamples::Find(std::string_view name) {
  const int i = FindSample(name);
  return i < 0 ? nullptr : samples_[static_cast<size_t>(i)].get();
}

int QntSamples::Add(QntSampleStruct sample) {
  samples_.push_back(std::make_unique<QntSampleStruct>(std::move(sample)));
  return static_cast<int>(samples_.size() - 1);
}

void QntSamples::Remove(unsigned i) {
  if (i < samples_.size()) samples_.erase(samples_.begin() + i);
}

// Tries the base itself first, then appends numbers from 1: with "Sample" and "Sample1" taken, the
// result is "Sample2".
std::string QntSamples::UniqueName(const std::string& base) const {
  std::string name = base;
  for (unsigned long i = 1; FindSample(name) >= 0; ++i) name = base + std::to_string(i);
  return name;
}

int QntSamples::PasteSample(const material::Clipboard& clipboard) {
  QntSampleStruct sample;
  if (!sample.PasteFromClipboard(clipboard)) return -1;
  // Renamed before Add; afterwards the sample would find its own name in the list and be numbered
  // needlessly.
  sample.name = UniqueName(sample.name);
  return Add(std::move(sample));
}

void QntSamples::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSamplesVersion << static_cast<int32_t>(samples_.size());
    for (auto& s : samples_) s->Serialize(ar);
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version != kSamplesVersion) platform::Archive::ThrowBadIndex(kSamplesSchemaName);
  // A sample record holds at least its version and four string lengths.
  const size_t n = detail::ReadCount(ar, 8, kSamplesSchemaName);
  std::vector<std::unique_ptr<QntSampleStruct>> read;
  read.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto sample = std::make_unique<QntSampleStruct>();
    sample->Serialize(ar);
    read.push_back(std::move(sample));
  }
  // Reached once all records have been read; an exception before this keeps the current samples.
  samples_ = std::move(read);
}

}  // namespace assay
