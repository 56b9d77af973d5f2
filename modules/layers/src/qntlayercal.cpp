// The multi-layer calibration: lookups, the editing operations that keep
// layers, standards and line sets in step, and the ".mal" archive.
#include "layers/qntlayercal.h"

#include <algorithm>

#include "layerio.h"

namespace layers {

using platform::Archive;
using platform::ArchiveError;

namespace {

// Keeps the parts of a multi-layer calibration in step and moves it to and from archives, files
// and the clipboard. Entry i of each standard belongs to layer i, and its columns follow that
// layer's analytes, so an edit changes the layer first and then repeats the change in the
// standards. Line sets are matched to templates by name: SyncLineSets adds missing ones, and
// DropUnusedLineSet removes one no layer needs. Whenever lines or spectra change, peaks are marked
// anew and the intensities and drift derived from them are reset. Loading works on a separate
// object that replaces the target only on success.
constexpr const char* kQntLayerCalName = "QntLayerCalSerialize";
// The least size assumed for one stored layer, standard or line set, given to ReadCount with each
// count read from an archive.
constexpr size_t kMinRecordBytes = 4;

bool Contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Compares member by member, so a new member of the class takes part in the comparison only once
// it is added here.
bool QntLayerCal::operator!=(const QntLayerCal& other) const {
  return name != other.name || fitSettings != other.fitSettings || layers != other.layers ||
         standards != other.standards || lineSets != other.lineSets;
}

// --- Lookups -----------------------------------------------------------------

int QntLayerCal::GetLayerNum(std::string_view layerName) const {
  // The comparison is exact, including case, and the first match wins. The other lookups by name
  // below work the same way and also return -1 for an unknown name.
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == layerName) return static_cast<int>(i);
  return -1;
}

// Looks for the name of the material calibration inside a layer, which is separate from the
// layer's own name.
int QntLayerCal::GetCalLayerNum(std::string_view calName) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].cal.name == calName) return static_cast<int>(i);
  return -1;
}

int QntLayerCal::GetStandardNum(std::string_view standardName) const {
  for (size_t i = 0; i < standards.size(); ++i)
    if (standards[i].name == standardName) return static_cast<int>(i);
  return -1;
}

int QntLayerCal::GetLineSetNum(std::string_view templateName) const {
  for (size_t i = 0; i < lineSets.size(); ++i)
    if (lineSets[i].name == templateName) return static_cast<int>(i);
  return -1;
}

// Decides whether a template's line set and spectra may go. Ask it after the layer has been
// changed; before that, the outgoing calibration still counts as a user.
bool QntLayerCal::IsTemplateUsed(std::string_view templateName) const {
  return std::any_of(layers.begin(), layers.end(),
                     [&](const LayerCal& l) { return l.cal.FindTemplate(templateName) >= 0; });
}

// Appends to the caller's list without clearing it and skips names already there. Templates
// therefore come out in layer order, each once, even if several layers share them.
void QntLayerCal::GetTemplateNames(std::vector<std::string>& names) const {
  for (const LayerCal& layer : layers)
    for (unsigned t = 0; t < layer.cal.GetNTemplates(); ++t) {
      const std::string& n = layer.cal.GetTemplate(t).GetName();
      if (!Contains(names, n)) names.push_back(n);
    }
}

void QntLayerCal::GetAnalyteElements(std::vector<std::string>& symbols) const {
  for (const LayerCal& layer : layers)
    for (unsigned a = 0; a < layer.cal.GetNAnalytes(); ++a) {
      const std::string& s = layer.cal.GetAnalyte(a).element;
      if (!Contains(symbols, s)) symbols.push_back(s);
    }
}

// A standard's name must be free both among the standards of the whole calibration and among those
// inside each layer, because a run finds its standard by name in both places.
bool QntLayerCal::CanUseStandardName(std::string_view standardName) const {
  if (GetStandardNum(standardName) >= 0) return false;
  return std::none_of(layers.begin(), layers.end(),
                      [&](const LayerCal& l) { return l.cal.GetStandardNum(standardName) >= 0; });
}

// The incoming value is overwritten, not used as a base. The plain name is tried first, then the
// name followed by 1, 2 and so on.
void QntLayerCal::GetUniqueLayerName(std::string& layerName) const {
  layerName = kNewLayerName;
  for (int n = 1; GetLayerNum(layerName) >= 0; ++n) layerName = kNewLayerName + std::to_string(n);
}

void QntLayerCal::GetUniqueStandardName(std::string& standardName) const {
  for (const LayerCal& layer : layers) layer.cal.GetUniqueStandardName(standardName);
  const std::string base = standardName;
  for (int n = 0; GetStandardNum(standardName) >= 0; ++n) standardName = base + std::to_string(n);
}

// --- Layers ------------------------------------------------------------------

void QntLayerCal::InsertLayer(unsigned index, const LayerCal& layer) {
  if (index > layers.size()) {
    // Default layers fill the gap, and every standard gets their (empty)
    // entries, so that entry i still belongs to layer i.
    for (LayerStandardCal& s : standards)
      while (s.layers.size() < layers.size()) s.layers.emplace_back();
    layers.resize(index);
  }
  layers.insert(layers.begin() + index, layer);
  LayerCal& added = layers[index];
  // The layer's own analyte list must have one entry per analyte of its calibration, and the layer
  // passed in may not have that yet.
  added.analytes.resize(added.cal.GetNAnalytes());
  for (LayerStandardCal& s : standards) s.InsertLayer(index, static_cast<int>(added.cal.GetNAnalytes()));
  // The new layer can bring templates the calibration did not know; each of them gets an empty
  // line set.
  SyncLineSets();
}

void QntLayerCal::RemoveLayer(unsigned index) {
  if (index >= layers.size()) return;
  // A copy, because the erase below destroys the layer while the standards and the line set check
  // still need its analytes and templates.
  const assay::MaterialCal removed = layers[index].cal;
  layers.erase(layers.begin() + index);
  for (LayerStandardCal& s : standards) s.RemoveLayer(*this, removed, index);
  // The layer is already gone at this point, so a template it shared with a remaining layer still
  // counts as used and keeps its line set.
  for (unsigned t = 0; t < removed.GetNTemplates(); ++t) DropUnusedLineSet(removed.GetTemplate(t).GetName());
}

// Only the order changes. The set of templates in use stays the same, so the line sets need no
// attention.
void QntLayerCal::MoveLayer(unsigned from, unsigned to) {
  if (from >= layers.size() || to >= layers.size()) return;
  detail::MoveElement(layers, from, to);
  for (LayerStandardCal& s : standards) s.MoveLayer(from, to);
}

void QntLayerCal::SetLayerCal(unsigned index, const assay::MaterialCal& cal) {
  if (index >= layers.size()) return;
  // The old calibration is kept until the end, since its template names are needed after it has
  // been replaced.
  const assay::MaterialCal old = layers[index].cal;
  layers[index].SetCal(cal);
  const int n = static_cast<int>(cal.GetNAnalytes());
  // The new analytes need not correspond to the old ones, so each standard's entry for this layer
  // starts over with the new number of columns.
  for (LayerStandardCal& s : standards) s.ResetLayer(index, n);
  for (unsigned t = 0; t < old.GetNTemplates(); ++t) {
    const std::string& name = old.GetTemplate(t).GetName();
    if (!IsTemplateUsed(name)) RemoveStandardSpectra(name);
  }
}

// --- Analytes ----------------------------------------------------------------

int QntLayerCal::AddAnalyte(unsigned layer) {
  if (layer >= layers.size()) return -1;
  const int i = layers[layer].AddAnalyte();
  // Nothing has been changed in the standards yet, so a layer that refuses the analyte leaves the
  // calibration in step.
  if (i < 0) return -1;
  for (LayerStandardCal& s : standards) s.InsertAnalyte(layer, static_cast<unsigned>(i));
  SyncLineSets();
  return i;
}

std::string QntLayerCal::PasteAnalyte(unsigned layer, const material::Clipboard& clipboard) {
  if (layer >= layers.size()) return {};
  const std::string pasted = layers[layer].PasteAnalyte(clipboard);
  if (pasted.empty()) return {};
  // The paste reports only the name, so the position is looked up again; the standards need it to
  // insert their column at the same place.
  const int i = layers[layer].cal.GetAnalyteNum(pasted);
  if (i < 0) return {};
  for (LayerStandardCal& s : standards) s.InsertAnalyte(layer, static_cast<unsigned>(i));
  SyncLineSets();
  return pasted;
}

void QntLayerCal::RemoveAnalyte(unsigned layer, unsigned i) {
  if (layer >= layers.size() || i >= layers[layer].cal.GetNAnalytes()) return;
  // Copied as a string because the analyte that holds it is about to be removed.
  const std::string templ = layers[layer].cal.GetBaseCalAnalyte(i).instrumentName;
  // The standards' columns go while the layer's calibration still holds
  // the analyte, as the standards' column removal expects.
  const assay::MaterialCal before = layers[layer].cal;
  layers[layer].RemoveAnalyte(i);
  for (LayerStandardCal& s : standards) s.RemoveAnalyte(*this, before, layer, i, templ);
  // Runs last, when the layer no longer has the analyte. If another analyte or layer still uses
  // the template, the lines stay.
  DropUnusedLineSet(templ);
}

void QntLayerCal::MoveAnalyte(unsigned layer, unsigned from, unsigned to) {
  if (layer >= layers.size()) return;
  const unsigned n = layers[layer].cal.GetNAnalytes();
  // Both positions are checked before anything moves, so the layer and the standards either all
  // move or all stay.
  if (from >= n || to >= n) return;
  layers[layer].MoveAnalyte(from, to);
  for (LayerStandardCal& s : standards) s.MoveAnalyte(layer, from, to);
}

// Replaces an analyte in place; the number of columns is unchanged, so the standards keep theirs.
// If the only analyte on template A is switched to template B, the spectra and line set of A go
// and B gets an empty line set.
void QntLayerCal::SetAnalyte(unsigned layer, unsigned i, const material::BaseAnalyteCal& analyte) {
  if (layer >= layers.size() || i >= layers[layer].cal.GetNAnalytes()) return;
  const std::string templ = layers[layer].cal.GetBaseCalAnalyte(i).instrumentName;
  layers[layer].cal.SetAnalyte(i, analyte);
  if (!IsTemplateUsed(templ)) {
    RemoveStandardSpectra(templ);
    DropUnusedLineSet(templ);
  }
  SyncLineSets();
}

// --- Line sets and standard spectra ------------------------------------------

void QntLayerCal::DropUnusedLineSet(const std::string& templateName) {
  if (IsTemplateUsed(templateName)) return;
  std::erase_if(lineSets, [&](const LayerStandardLines& l) { return l.name == templateName; });
}

// Only adds. Existing sets keep their lines and their positions, and new ones are appended without
// lines.
void QntLayerCal::SyncLineSets() {
  std::vector<std::string> names;
  GetTemplateNames(names);
  for (const std::string& n : names)
    if (GetLineSetNum(n) < 0) {
      LayerStandardLines set;
      set.name = n;
      lineSets.push_back(std::move(set));
    }
}

void QntLayerCal::UpdateTemplatePks(std::string_view templateName,
                                    const std::vector<assay::TemplateLineStruct>& lines) {
  int k = GetLineSetNum(templateName);
  if (k < 0) {
    LayerStandardLines set;
    set.name = std::string(templateName);
    lineSets.push_back(std::move(set));
    k = static_cast<int>(lineSets.size()) - 1;
  }
  // The reference is taken only after the possible push_back above, which can move the vector's
  // elements and would leave an earlier reference dangling.
  LayerStandardLines& set = lineSets[static_cast<size_t>(k)];
  set.RemoveAllLines();
  for (const assay::TemplateLineStruct& line : lines) set.AddLine(line);
  for (LayerStandardCal& s : standards) {
    const int sp = s.GetSpectrumNum(templateName);
    if (sp >= 0) {
      velrixeds::Spectrum& spectrum = s.spectra[static_cast<size_t>(sp)].spectrum;
      spectrum.markedPks.ClearPks();
      set.MarkPeaks(spectrum);
    }
    // Reset for every standard, including those without a spectrum of this template, because
    // values obtained with the old lines no longer apply.
    s.ResetI(*this, templateName);
    s.ResetDrift(*this, templateName);
  }
}

// Old analysis and marks are cleared first, so a template without a line set leaves the spectrum
// with no marks.
void QntLayerCal::MarkSpectrum(velrixeds::Spectrum& spectrum, std::string_view templateName) const {
  spectrum.ClearAnalysis();
  spectrum.markedPks.ClearPks();
  const int k = GetLineSetNum(templateName);
  if (k >= 0) lineSets[static_cast<size_t>(k)].MarkPeaks(spectrum);
}

// Returns false, with nothing changed, if the standard has no spectrum of the template. Otherwise
// the peaks are marked before the intensities and drift are reset.
bool QntLayerCal::MarkStandard(LayerStandardCal& standard, std::string_view templateName) {
  const int sp = standard.GetSpectrumNum(templateName);
  if (sp < 0) return false;
  MarkSpectrum(standard.spectra[static_cast<size_t>(sp)].spectrum, templateName);
  standard.ResetI(*this, templateName);
  standard.ResetDrift(*this, templateName);
  return true;
}

bool QntLayerCal::SetStandardSpectrum(LayerStandardCal& standard, std::string_view templateName,
                                      const velrixeds::Spectrum& spectrum) {
  standard.SetSpectrum(templateName, spectrum);
  return MarkStandard(standard, templateName);
}

// Brings spectra whose marks do not match their line set back into line. Only the counts are
// compared: a set of 3 lines and a spectrum with 3 marks is left alone, while one with 0 marks is
// stored again, marked, and has its intensities and drift reset.
void QntLayerCal::EnsureStandardPks(LayerStandardCal& standard) {
  for (const LayerStandardLines& set : lineSets) {
    const int sp = standard.GetSpectrumNum(set.name);
    if (sp < 0) continue;
    const velrixeds::Spectrum& spectrum = standard.spectra[static_cast<size_t>(sp)].spectrum;
    if (spectrum.markedPks.GetNumPks() == set.GetNLines()) continue;
    // SetStandardSpectrum writes to the very element this reference points at, so it is given a
    // separate copy to read from.
    const velrixeds::Spectrum copy = spectrum;
    SetStandardSpectrum(standard, set.name, copy);
  }
}

void QntLayerCal::RemoveStandardSpectra(std::string_view templateName) {
  for (LayerStandardCal& s : standards) s.RemoveSpectrum(templateName);
}

void QntLayerCal::ApplyLineSets() {
  std::vector<std::string> names;
  GetTemplateNames(names);
  for (const std::string& n : names) {
    const int k = GetLineSetNum(n);
    if (k < 0) continue;
    // Only the base part of the line set, the lines themselves, is copied into the templates. Each
    // layer using the template gets the same lines.
    const assay::TemplateLinesStruct& lines = lineSets[static_cast<size_t>(k)];
    for (LayerCal& layer : layers) {
      const int t = layer.cal.FindTemplate(n);
      if (t >= 0) layer.cal.GetTemplate(static_cast<unsigned>(t)).lines = lines;
    }
  }
}

// --- Archive -------------------------------------------------------------------

void QntLayerCal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // The order written here is the one Load reads: version, name, three counts, line sets, fit
    // settings, layers, standards. A change on one side needs the same change on the other, and a
    // new version number.
    ar << int32_t{2} << name << static_cast<int32_t>(layers.size()) << static_cast<int32_t>(standards.size())
       << static_cast<int32_t>(lineSets.size());
    // The flag has a meaning only when loading, but the shared Serialize call requires it.
    bool unused = false;
    for (LayerStandardLines& set : lineSets) set.Serialize(ar, unused);
    fitSettings.Serialize(ar);
    for (LayerCal& layer : layers) layer.Serialize(ar);
    for (LayerStandardCal& s : standards) s.Serialize(ar);
    return;
  }
  // Read into a copy, so that a damaged archive leaves this calibration as
  // it was.
  QntLayerCal loaded(*this);
  loaded.Load(ar);
  *this = std::move(loaded);
}

void QntLayerCal::Load(Archive& ar) {
  const int32_t version = detail::ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex(kQntLayerCalName);
  ar >> name;
  const size_t nL = detail::ReadCount(ar, kMinRecordBytes, kQntLayerCalName);
  const size_t nS = detail::ReadCount(ar, kMinRecordBytes, kQntLayerCalName);
  bool oldLineSets = false;
  if (version == 2) {
    const size_t nT = detail::ReadCount(ar, kMinRecordBytes, kQntLayerCalName);
    detail::ReadGrowing(lineSets, nT, [&](LayerStandardLines& set) { set.Serialize(ar, oldLineSets); });
    fitSettings.Serialize(ar);
  } else {
    detail::ReadInt(ar);  // a value no longer used
    // Layers and standards not read yet hold nothing for the line sets.
    layers.resize(std::min(layers.size(), nL));
    standards.resize(std::min(standards.size(), nS));
    lineSets.clear();
    fitSettings.Default();
  }
  detail::ReadGrowing(layers, nL, [&](LayerCal& layer) { layer.Serialize(ar); });
  // A version-1 calibration stored no line sets: one (empty) per template
  // of the layers just read.
  if (version == 1) SyncLineSets();
  detail::ReadGrowing(standards, nS, [&](LayerStandardCal& s) { s.Serialize(ar); });
  // Needs the layers, which supply what the old sets lack, and must come before the marks are
  // checked, since that check compares against the number of lines in each set.
  if (oldLineSets)
    for (LayerStandardLines& set : lineSets)
      for (const LayerCal& layer : layers) set.UpdateOldLineSet(set.name, layer.cal);
  for (LayerStandardCal& s : standards) EnsureStandardPks(s);
}

unsigned QntLayerCal::GetFormatId() {
  static const unsigned id = material::RegisterClipboardFormat(kMultiLayerCalClipboardFormat);
  return id;
}

bool QntLayerCal::CopyToClipboard(material::Clipboard& clipboard) const {
  Archive ar;
  // Serialize handles both directions and so is not const; the copy lets this const method use it.
  QntLayerCal copy(*this);
  copy.Serialize(ar);
  return clipboard.SetData(GetFormatId(), ar.TakeBuffer());
}

bool QntLayerCal::PasteFromClipboard(const material::Clipboard& clipboard) {
  std::vector<uint8_t> bytes;
  if (!clipboard.GetData(GetFormatId(), bytes)) return false;
  try {
    Archive ar(std::move(bytes), kMultiLayerCalClipboardFormat);
    // Read into a fresh object and moved over at the end, so unreadable clipboard data returns
    // false and leaves this calibration as it was.
    QntLayerCal read;
    read.Serialize(ar);
    *this = std::move(read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SaveQntLayerCalFile(const std::filesystem::path& path, const QntLayerCal& cal, std::string* error) {
  try {
    Archive ar = Archive::OpenFile(path, Archive::store);
    QntLayerCal copy(cal);
    try {
      copy.Serialize(ar);
    } catch (...) {
      // The half-written archive is aborted rather than closed, and the exception is passed on so
      // that the outer handler can report it.
      ar.Abort();
      throw;
    }
    // Closing stays inside the try, so a standard exception raised while finishing the file also
    // becomes an error text and a false return.
    ar.Close();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = path.string() + ": " + e.what();
    return false;
  }
}

bool LoadQntLayerCalFile(const std::filesystem::path& path, QntLayerCal& cal, std::string* error) {
  try {
    Archive ar = Archive::OpenFile(path, Archive::load);
    QntLayerCal loaded;
    loaded.Serialize(ar);
    // The caller's calibration is touched only here, after the whole file was read.
    cal = std::move(loaded);
    return true;
  } catch (const ArchiveError& e) {
    if (error) {
      *error = path.string() + ": " + (e.cause() == ArchiveError::endOfFile
                                           ? std::string("the file is damaged or incomplete")
                                           : std::string(e.what()));
      // The name carried by the exception is added only when it says more than the path already at
      // the front of the message.
      if (!e.name().empty() && e.name() != path.string()) *error += " (" + e.name() + ")";
    }
    return false;
  } catch (const std::exception& e) {
    if (error) *error = path.string() + ": " + e.what();
    return false;
  }
}

}  // namespace layers
