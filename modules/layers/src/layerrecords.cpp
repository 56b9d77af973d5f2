// The multi-layer records: archive records, registry forms and the
// bookkeeping that keeps per-layer and per-analyte entries in step.
#include "layers/layerrecords.h"

#include <algorithm>
#include <cstring>

#include "layerio.h"
#include "layers/qntlayercal.h"

namespace layers {

using platform::Archive;
using platform::ArchiveError;

namespace {

// Converts the layer, analyte, standard and line records to and from versioned archives and the
// registry, and keeps parallel lists aligned while they are edited. The analytes of a LayerCal run
// index for index with those of its cal, and the layers of a LayerStandardCal run index for index
// with those of the QntLayerCal passed in, so an insert, move or removal on one side must be
// repeated on the other. LayerCal and LayerStandardCal load into a copy that replaces the object
// once the whole record is read. Registry reads take counts and key names from the calibration, so
// its layers must be in place before its standards are read.
constexpr const char* kLayerAnalyteName = "LayerAnalyteStructSerialize";
// The name the layer record gives for a version it does not read.
constexpr const char* kLayerCalName = "QntLayersSerialize";
constexpr const char* kLayerStandardName = "LayerStandardCalSerialize";
constexpr const char* kLayerLinesName = "LayerStandardLinesSerialize";

// Smallest stored sizes, so that a damaged count is refused before the
// arrays are sized.
constexpr size_t kMinRecordBytes = 4;
// Comes to 65 bytes, the least a version 2 line is taken to occupy. With 650 bytes left in the
// archive, a count of 10 passes and 11 is refused.
constexpr size_t kLineRecordBytes = 4 + 8 + 3 + 50;

// Copies the raw memory of the doubles, 8 bytes each in the machine's own byte order, so three
// values give 24 bytes. The empty case skips memcpy, as data() may then be null.
std::vector<uint8_t> DoublesImage(const std::vector<double>& values) {
  std::vector<uint8_t> out(values.size() * 8);
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// The inverse of DoublesImage. The division drops a trailing remainder, so 20 bytes would give two
// doubles; both callers accept only sizes that are multiples of 8.
std::vector<double> ImageDoubles(const std::vector<uint8_t>& bytes) {
  std::vector<double> out(bytes.size() / 8);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
  return out;
}

// Falls back to def when the value cannot be read. A DWORD of 0xFFFFFFFF comes back as -1, so a
// value with a limited range needs clamping afterwards.
int ReadRegInt(const platform::RegKey& key, std::string_view value, int def) {
  const auto v = key.GetDWord(value);
  return v ? static_cast<int>(*v) : def;
}

std::string ReadRegString(const platform::RegKey& key, std::string_view value, const std::string& def) {
  const auto v = key.GetString(value);
  return v ? *v : def;
}

}  // namespace

// Forces a type read from an archive or the registry into 0 to 2: -1 becomes 0 and 7 becomes 2.
int ClampStandardType(int type) { return std::clamp(type, 0, 2); }

// --- LayerAnalyteStruct ------------------------------------------------------

bool LayerAnalyteStruct::operator!=(const LayerAnalyteStruct& other) const {
  // The sizes must agree before the bytes are compared, or memcmp would run past the shorter
  // vector.
  if (coefficients.size() != other.coefficients.size()) return true;
  // Compares bits, not numbers: 0.0 and -0.0 count as different, while two NaNs with the same bits
  // count as equal.
  return !coefficients.empty() &&
         std::memcmp(coefficients.data(), other.coefficients.data(), coefficients.size() * sizeof(double)) != 0;
}

// Writes version 2: the count, then the coefficients. A version 1 record carries no coefficients,
// so loading one leaves the vector empty.
void LayerAnalyteStruct::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << static_cast<int32_t>(coefficients.size());
    for (double c : coefficients) ar << c;
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version == 1) {
    coefficients.clear();
    return;
  }
  if (version != 2) Archive::ThrowBadIndex(kLayerAnalyteName);
  // Reads into a local vector, so an archive that ends early throws with the old coefficients
  // still in place. At 8 bytes a value, 40 remaining bytes allow at most five.
  std::vector<double> read(detail::ReadCount(ar, 8, kLayerAnalyteName));
  for (double& c : read) ar >> c;
  coefficients = std::move(read);
}

// --- LayerCal ----------------------------------------------------------------

bool LayerCal::operator!=(const LayerCal& other) const {
  return name != other.name || (cal != other.cal) || thicknessAnalyte != other.thicknessAnalyte ||
         byAttenuation != other.byAttenuation || fixed != other.fixed || standardType != other.standardType ||
         malName != other.malName || analytes != other.analytes;
}

// Restores the number of entries, not their pairing: resize appends blanks or cuts the tail.
// Callers that add or remove in the middle must first do so at the right index.
void LayerCal::FitAnalyteEntries() { analytes.resize(cal.GetNAnalytes()); }

// Coefficients already held stay at their index, whatever analyte newCal has there; only the
// length is adjusted.
void LayerCal::SetCal(const assay::MaterialCal& newCal) {
  cal = newCal;
  FitAnalyteEntries();
}

// Puts a blank entry at the index cal chose, so later coefficients shift along with their
// analytes. With three entries and index 1, entries 1 and 2 become 2 and 3. A negative result is
// passed on without touching the entries.
int LayerCal::AddAnalyte() {
  const int i = cal.AddAnalyte();
  if (i < 0) return i;
  // Keeps the insert position within the vector even if it was shorter than the analyte list.
  const size_t at = std::min(static_cast<size_t>(i), analytes.size());
  analytes.insert(analytes.begin() + static_cast<std::ptrdiff_t>(at), LayerAnalyteStruct{});
  FitAnalyteEntries();
  return i;
}

// The bound is checked against cal before either list changes, so an index out of range has no
// effect on either.
void LayerCal::RemoveAnalyte(unsigned i) {
  if (i >= cal.GetNAnalytes()) return;
  cal.RemoveAnalyte(i);
  if (i < analytes.size()) analytes.erase(analytes.begin() + i);
  FitAnalyteEntries();
}

// Both lists get the same from and to. Moving 0 to 2 turns entries A, B, C into B, C, A, because
// the target index applies after the element has been taken out.
void LayerCal::MoveAnalyte(unsigned from, unsigned to) {
  cal.MoveAnalyte(from, to);
  detail::MoveElement(analytes, from, to);
}

std::string LayerCal::PasteAnalyte(const material::Clipboard& clipboard) {
  // The paste reports only a name, so the position is looked up by that name and a blank entry
  // inserted there. The pasted analyte therefore starts without coefficients, and its neighbours
  // keep theirs.
  const std::optional<std::string> pasted = cal.DoPasteAnalyte(clipboard);
  if (!pasted) return {};
  const int i = cal.GetAnalyteNum(*pasted);
  if (i >= 0 && static_cast<size_t>(i) <= analytes.size())
    analytes.insert(analytes.begin() + i, LayerAnalyteStruct{});
  FitAnalyteEntries();
  return *pasted;
}

void LayerCal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Must match the version 5 and 6 branch of Load field by field, with fixed ahead of
    // byAttenuation. The entries come before cal, so their count is stored explicitly.
    ar << int32_t{6} << name << thicknessAnalyte << fixed << byAttenuation << static_cast<int32_t>(standardType)
       << malName << static_cast<int32_t>(analytes.size());
    for (LayerAnalyteStruct& a : analytes) a.Serialize(ar);
    cal.Serialize(ar);
    return;
  }
  // Starting from a copy means that fields an older version lacks keep their present values, such
  // as malName for versions 1 to 3. If Load throws, this object is unchanged.
  LayerCal loaded(*this);
  loaded.Load(ar);
  *this = std::move(loaded);
}

void LayerCal::Load(Archive& ar) {
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > 6) Archive::ThrowBadIndex(kLayerCalName);
  ar >> name >> thicknessAnalyte;
  analytes.clear();
  // Versions 2 to 4 hold one number for both flags: 1 means by attenuation, 2 means fixed, and
  // other values clear both. From version 5 the flags are stored separately.
  auto fromKind = [this](int32_t kind) {
    fixed = kind == 2;
    byAttenuation = kind == 1;
  };
  switch (version) {
    case 1:
      fixed = byAttenuation = false;
      standardType = MultiLayerStandards;
      break;
    // The two versions differ only in 8 bytes present in version 2. They have to be consumed, or
    // cal would be read from the wrong offset.
    case 2:
    case 3: {
      fromKind(detail::ReadInt(ar));
      if (version == 2) ar.ReadBytes(8);  // a value no longer used
      standardType = MultiLayerStandards;
      break;
    }
    case 4:
      fromKind(detail::ReadInt(ar));
      standardType = ClampStandardType(detail::ReadInt(ar));
      ar >> malName;
      break;
    default: {
      ar >> fixed >> byAttenuation;
      standardType = ClampStandardType(detail::ReadInt(ar));
      ar >> malName;
      // Version 5 has the same fields but no entries; FitAnalyteEntries then creates blank ones
      // once cal is known.
      if (version == 6) {
        const size_t n = detail::ReadCount(ar, kMinRecordBytes, kLayerCalName);
        detail::ReadGrowing(analytes, n, [&](LayerAnalyteStruct& a) { a.Serialize(ar); });
      }
      break;
    }
  }
  cal.Serialize(ar);
  // Older records hold no entries; a damaged count must not break the
  // one-entry-per-analyte rule either.
  FitAnalyteEntries();
}

void LayerCal::WriteRegistry(platform::RegKey& key) const {
  // The key itself is named after the layer by QntLayerCal::WriteRegistry, so the name of cal
  // needs a value of its own.
  key.SetString("Calibration Name", cal.name);
  cal.WriteRegistry(key);
  key.SetString("Layer Thickness Analyte", thicknessAnalyte);
  key.SetDWord("Fixed", fixed ? 1 : 0);
  key.SetDWord("By Attenuation", byAttenuation ? 1 : 0);
  key.SetDWord("Standard Type", static_cast<uint32_t>(standardType));
  key.SetString("MAL Name", malName);
  platform::RegKey fp = key.CreateSub("FP Analytes");
  // Analyte names serve as key names here, so names that clash would overwrite each other.
  // QntLayerCal::CanWriteRegistry refuses such names beforehand.
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    platform::RegKey sub = fp.CreateSub(cal.GetAnalyte(i).name);
    const std::vector<double> none;
    sub.SetBinary("Calibration", DoublesImage(i < analytes.size() ? analytes[i].coefficients : none));
  }
}

void LayerCal::ReadRegistry(const platform::RegKey& key) {
  const std::string calName = ReadRegString(key, "Calibration Name", cal.name);
  // Set both before and after the read, so the name found here stands whatever cal.ReadRegistry
  // does to it.
  cal.name = calName;
  cal.ReadRegistry(key);
  cal.name = calName;
  // Has to follow cal.ReadRegistry, which settles the analyte count. It clears old coefficients
  // and makes analytes[i] valid in the loop below.
  analytes.assign(cal.GetNAnalytes(), LayerAnalyteStruct{});
  thicknessAnalyte = ReadRegString(key, "Layer Thickness Analyte", thicknessAnalyte);
  fixed = ReadRegInt(key, "Fixed", fixed ? 1 : 0) != 0;
  byAttenuation = ReadRegInt(key, "By Attenuation", byAttenuation ? 1 : 0) != 0;
  standardType = ClampStandardType(ReadRegInt(key, "Standard Type", standardType));
  malName = ReadRegString(key, "MAL Name", malName);
  const platform::RegKey fp = key.OpenSub("FP Analytes");
  if (!fp.IsOpen()) return;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const platform::RegKey sub = fp.OpenSub(cal.GetAnalyte(i).name);
    if (!sub.IsOpen()) continue;
    const auto bytes = sub.GetBinary("Calibration");
    // A value whose size is not a multiple of 8 is ignored and the coefficients stay empty: 24
    // bytes give three, 20 give none.
    if (bytes && bytes->size() % 8 == 0) analytes[i].coefficients = ImageDoubles(*bytes);
  }
}

// --- LayerStandardCal --------------------------------------------------------

LayerStandardCal::LayerStandardCal(const QntLayerCal& cal) {
  // Builds one entry per layer in the calibration's order, which is what lets the other methods
  // share an index between the two lists.
  layers.reserve(cal.layers.size());
  for (const LayerCal& layer : cal.layers) {
    material::BaseStandardCal entry;
    entry = layer.cal.ownStandard;
    // The assignment brings in the values of ownStandard; the entry is then labelled with the
    // layer's name.
    entry.name = layer.name;
    layers.push_back(std::move(entry));
  }
}

bool LayerStandardCal::operator!=(const LayerStandardCal& other) const {
  return name != other.name || layers != other.layers || spectra != other.spectra;
}

// Returns the first exact match, case included, or -1 when there is none.
int LayerStandardCal::GetSpectrumNum(std::string_view templateName) const {
  for (size_t i = 0; i < spectra.size(); ++i)
    if (spectra[i].name == templateName) return static_cast<int>(i);
  return -1;
}

// Replaces the spectrum of this template or appends a new one, so a template gets no second entry.
// Returns its index either way.
int LayerStandardCal::SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum) {
  int i = GetSpectrumNum(templateName);
  if (i < 0) {
    assay::SpectrumStruct s;
    s.name = std::string(templateName);
    spectra.push_back(std::move(s));
    i = static_cast<int>(spectra.size()) - 1;
  }
  velrixeds::Spectrum& stored = spectra[static_cast<size_t>(i)].spectrum;
  stored = spectrum;
  // Must follow the assignment, which would otherwise bring the analysis of the source spectrum
  // back in.
  stored.ClearAnalysis();
  return i;
}

// Erases every entry of that name and does nothing when there is none.
void LayerStandardCal::RemoveSpectrum(std::string_view templateName) {
  std::erase_if(spectra, [&](const assay::SpectrumStruct& s) { return s.name == templateName; });
}

// Zeroes the intensity of the analytes measured with this template in all layers the two lists
// share. Index j comes from the calibration but is applied to this standard, so the analyte order
// of both must agree.
void LayerStandardCal::ResetI(const QntLayerCal& cal, std::string_view templateName) {
  const size_t n = std::min(layers.size(), cal.layers.size());
  for (size_t i = 0; i < n; ++i) {
    const assay::MaterialCal& layerCal = cal.layers[i].cal;
    for (unsigned j = 0; j < layerCal.GetNAnalytes(); ++j)
      if (layerCal.GetBaseCalAnalyte(j).instrumentName == templateName) layers[i].SetI(j, 0.0, 0.0);
  }
}

// Changes the calibration passed in, not this standard: matching analytes go back to a drift
// factor of 1.0 and a date of 0.
void LayerStandardCal::ResetDrift(QntLayerCal& cal, std::string_view templateName) const {
  for (LayerCal& layer : cal.layers)
    for (unsigned j = 0; j < layer.cal.GetNAnalytes(); ++j) {
      material::BaseAnalyteCal& a = layer.cal.GetBaseCalAnalyte(j);
      if (a.instrumentName != templateName) continue;
      a.driftCorrection = 1.0;
      a.driftDate = 0;
    }
}

// Fixed layers are passed over and keep their results.
void LayerStandardCal::ResetAnalysis(const QntLayerCal& cal) {
  const size_t n = std::min(layers.size(), cal.layers.size());
  for (size_t i = 0; i < n; ++i)
    if (!cal.layers[i].fixed) layers[i].ResetAnalysis(cal.layers[i].cal.GetCalcType());
}

// Pads with default entries when index lies past the end, to keep the insert position valid. With
// one layer and index 3, the list grows to three and then to four.
void LayerStandardCal::InsertLayer(unsigned index, int nAnalytes) {
  if (index > layers.size()) layers.resize(index);
  layers.insert(layers.begin() + index, material::BaseStandardCal(nAnalytes));
}

// The removed layer's cal is passed separately, so its templates can still be listed when the
// calibration no longer holds it. A spectrum goes only if no template use remains in cal.
void LayerStandardCal::RemoveLayer(const QntLayerCal& cal, const assay::MaterialCal& removed, unsigned index) {
  if (index < layers.size()) layers.erase(layers.begin() + index);
  for (unsigned j = 0; j < removed.GetNAnalytes(); ++j) {
    const std::string& t = removed.GetBaseCalAnalyte(j).instrumentName;
    if (!cal.IsTemplateUsed(t)) RemoveSpectrum(t);
  }
}

void LayerStandardCal::MoveLayer(unsigned from, unsigned to) { detail::MoveElement(layers, from, to); }

void LayerStandardCal::InsertAnalyte(unsigned layer, unsigned i) {
  if (layer < layers.size()) layers[layer].InsertAnalyte(i);
}

void LayerStandardCal::MoveAnalyte(unsigned layer, unsigned from, unsigned to) {
  if (layer < layers.size()) layers[layer].MoveAnalyte(from, to);
}

// The spectrum check runs even when the layer index is out of range. A spectrum shared with
// another analyte or layer stays as long as cal reports its template as used.
void LayerStandardCal::RemoveAnalyte(const QntLayerCal& cal, const assay::MaterialCal& layerCal, unsigned layer,
                                     unsigned i, std::string_view templateName) {
  if (layer < layers.size()) layers[layer].RemoveAnalyte(layerCal, i);
  if (!cal.IsTemplateUsed(templateName)) RemoveSpectrum(templateName);
}

// Replaces the entry only when its analyte count differs from nAnalytes; with an equal count the
// values are kept.
void LayerStandardCal::ResetLayer(unsigned layer, int nAnalytes) {
  if (layer >= layers.size()) return;
  if (static_cast<int>(layers[layer].GetNAnalytes()) != nAnalytes)
    layers[layer] = material::BaseStandardCal(nAnalytes);
}

bool LayerStandardCal::EditProperties(const assay::StandardCal::SpectrumEditor& editor, int index, int pageMask) {
  return assay::EditSpectrumProperties(spectra, editor, index, pageMask);
}

bool LayerStandardCal::CopyLayerAsStandard(const QntLayerCal& cal, unsigned layer,
                                           material::Clipboard& clipboard) const {
  if (layer >= cal.layers.size() || layer >= layers.size()) return false;
  const assay::MaterialCal& layerCal = cal.layers[layer].cal;
  assay::StandardCal standard;
  // Takes over the values of the layer's entry, then the name of the whole standard. Of the
  // spectra, only those whose template the layer knows are added.
  standard = layers[layer];
  standard.name = name;
  for (const assay::SpectrumStruct& s : spectra)
    if (layerCal.FindTemplate(s.name) >= 0) standard.SetSpectrum(s.name, s.spectrum);
  return standard.CopyBin(layerCal, clipboard);
}

void LayerStandardCal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Both counts precede the records, layers first, yet the spectra are written ahead of the
    // layers. Load depends on this order.
    ar << int32_t{1} << name << static_cast<int32_t>(layers.size()) << static_cast<int32_t>(spectra.size());
    for (assay::SpectrumStruct& s : spectra) s.Serialize(ar);
    for (material::BaseStandardCal& l : layers) l.Serialize(ar);
    return;
  }
  // Loading into a copy keeps this standard intact if the archive throws halfway.
  LayerStandardCal loaded(*this);
  loaded.Load(ar);
  *this = std::move(loaded);
}

void LayerStandardCal::Load(Archive& ar) {
  if (detail::ReadInt(ar) != 1) Archive::ThrowBadIndex(kLayerStandardName);
  ar >> name;
  const size_t nLayers = detail::ReadCount(ar, kMinRecordBytes, kLayerStandardName);
  // Both counts are checked against the same remaining bytes, at 4 bytes a record, before any
  // record is read.
  const size_t nSpectra = detail::ReadCount(ar, kMinRecordBytes, kLayerStandardName);
  detail::ReadGrowing(spectra, nSpectra, [&](assay::SpectrumStruct& s) { s.Serialize(ar); });
  detail::ReadGrowing(layers, nLayers, [&](material::BaseStandardCal& l) { l.Serialize(ar); });
}

void LayerStandardCal::WriteRegistry(const QntLayerCal& cal, platform::RegKey& key) const {
  platform::RegKey spectraKey = key.CreateSub("Spectra");
  for (const assay::SpectrumStruct& s : spectra) {
    platform::RegKey sub = spectraKey.CreateSub(s.name);
    s.WriteRegistry(sub);
  }
  platform::RegKey layersKey = key.CreateSub("Layers");
  // Layer keys take their names from the calibration, so entries beyond its last layer have no
  // name and are not written.
  const size_t n = std::min(layers.size(), cal.layers.size());
  for (size_t i = 0; i < n; ++i) {
    platform::RegKey sub = layersKey.CreateSub(cal.layers[i].name);
    layers[i].WriteRegistry(sub);
  }
}

void LayerStandardCal::ReadRegistry(const QntLayerCal& cal, const platform::RegKey& key) {
  // What is read replaces the spectra held; it is not added to them.
  spectra.clear();
  const platform::RegKey spectraKey = key.OpenSub("Spectra");
  if (spectraKey.IsOpen())
    for (const std::string& sub : spectraKey.EnumSubKeys()) {
      assay::SpectrumStruct s;
      s.name = sub;
      s.ReadRegistry(spectraKey.OpenSub(sub));
      spectra.push_back(std::move(s));
    }
  const platform::RegKey layersKey = key.OpenSub("Layers");
  if (!layersKey.IsOpen()) return;
  // Only grows the list, so layers[i] is valid for each calibration layer. A layer without a
  // subkey keeps the values it had.
  if (layers.size() < cal.layers.size()) layers.resize(cal.layers.size());
  for (size_t i = 0; i < cal.layers.size(); ++i) {
    const platform::RegKey sub = layersKey.OpenSub(cal.layers[i].name);
    if (sub.IsOpen()) layers[i].ReadRegistry(cal.layers[i].cal.GetNAnalytes(), sub);
  }
}

// --- LayerStandardLines ------------------------------------------------------

bool LayerStandardLines::operator!=(const LayerStandardLines& other) const {
  return name != other.name || TemplateLinesStruct::operator!=(other);
}

// Sets oldVersion when a version 1 record is read and otherwise leaves it alone, so one flag can
// gather the result over several sets.
void LayerStandardLines::Serialize(Archive& ar, bool& oldVersion) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << static_cast<int32_t>(GetNLines());
    for (unsigned i = 0; i < GetNLines(); ++i) GetLine(i).Serialize(ar);
    ar << name;
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex(kLayerLinesName);
  // A version 1 line is a bare energy of 8 bytes. Lines and name are read into locals, so a failed
  // read leaves the set as it was.
  std::vector<assay::TemplateLineStruct> read(
      detail::ReadCount(ar, version == 1 ? 8 : kLineRecordBytes, kLayerLinesName));
  for (assay::TemplateLineStruct& line : read) {
    if (version == 1)
      ar >> line.energy;
    else
      line.Serialize(ar);
  }
  std::string readName;
  ar >> readName;
  // Stored as they stand: the records keep their order.
  RemoveAllLines();
  SetNLines(static_cast<unsigned>(read.size()));
  for (unsigned i = 0; i < read.size(); ++i) GetLine(i) = read[i];
  name = std::move(readName);
  if (version == 1) oldVersion = true;
}

// The name is not written: it is the name of the key, and QntLayerCal::ReadRegistry sets it from
// there.
void LayerStandardLines::WriteRegistry(platform::RegKey& key) const {
  TemplateLinesStruct::WriteRegistry("Marked Peaks", key);
}

void LayerStandardLines::ReadRegistry(const QntLayerCal& cal, const platform::RegKey& key) {
  RemoveAllLines();
  const auto older = key.GetBinary("Multi-Layer Lines");
  // The older value wins over "Marked Peaks" when it holds whole doubles. If it is missing, empty
  // or, say, 12 bytes long, the newer form is read instead.
  if (older && !older->empty() && older->size() % 8 == 0) {
    const std::vector<double> energies = ImageDoubles(*older);
    SetNLines(static_cast<unsigned>(energies.size()));
    for (unsigned i = 0; i < energies.size(); ++i) GetLine(i).energy = energies[i];
    // Uses name, so the caller must set it before calling ReadRegistry.
    for (const LayerCal& layer : cal.layers) UpdateOldLineSet(name, layer.cal);
    return;
  }
  TemplateLinesStruct::ReadRegistry("Marked Peaks", key);
}

}  // namespace layers
