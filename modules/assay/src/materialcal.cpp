/*
 * Keeps the parts of one calibration in step while it is edited. Analytes name an acquisition
 * template, standards hold spectra under the same names, and templates_ holds settings and a line
 * list per name, so the name string is what ties the three lists together. EnsureTemplate adds a
 * template once an analyte needs it, and DropUnusedTemplate removes it when no analyte does. Both
 * look at the current analytes_, so change that list first and the templates afterwards.
 * SetStandardSpectrum1 stores a spectrum in a standard, marks its peaks from the template's lines,
 * then resets the values that depend on them.
 */
#include "assay/materialcal.h"

#include <algorithm>
#include <cmath>

#include "atomdata/atomdata.h"
#include "harvest/acqkeys.h"
#include "platform/resources.h"

namespace assay {

// Shared by all instances; 0 means the format is not registered yet, and GetFormatType fills it on
// first use.
uint16_t MaterialCal::PrivateClipboardType = 0;

// Returns 1 for different and 0 for equal. The cheap tests, template count and fit settings, come
// before the element-by-element comparison of the three lists.
int MaterialCal::operator!=(const MaterialCal& other) const {
  if (BaseMaterialCal::operator!=(other)) return 1;
  if (templates_.size() != other.templates_.size() || fitSettings != other.fitSettings) return 1;
  if (analytes_ != other.analytes_ || standards_ != other.standards_ || templates_ != other.templates_) return 1;
  return 0;
}

void MaterialCal::Default() {
  BaseMaterialCal::Default();
  fitSettings.Default();
  analytes_.clear();
  standards_.clear();
  templates_.clear();
}

unsigned MaterialCal::GetFormatType() const {
  if (PrivateClipboardType == 0)
    PrivateClipboardType = static_cast<uint16_t>(material::RegisterClipboardFormat(kCalibrationClipboardFormat));
  return PrivateClipboardType;
}

unsigned MaterialCal::GetStandardFormatType() const { return StandardCal().GetFormatType(); }

// --- Analytes ------------------------------------------------------------------

int MaterialCal::AddAnalyte() {
  material::BaseAnalyteCal analyte;
  InitAnalyte(analyte);
  AssignStrongestLine(analyte);
  return InsertAnalyte(GetNAnalytes(), analyte);
}

void MaterialCal::AssignStrongestLine(material::BaseAnalyteCal& analyte) const {
  const atomdata::Element* element = atomdata::GetDBase().GetElement(std::string_view(analyte.element));
  if (!element) return;
  int edge = -1, line = -1;
  element->GetStrongestLine(40.0, edge, line);
  if (edge < 0 || line < 0) return;
  analyte.peakEnergy = element->GetEdge(static_cast<unsigned>(edge)).GetLine(static_cast<unsigned>(line)).energy;
}

// Picks the most intense line the source can excite: both the edge and the line must lie strictly
// below sourceKV. With a 5 kV source, an edge at 7.1 keV is skipped with all its lines, while one
// at 0.7 keV is searched. If nothing qualifies, peakEnergy keeps its old value, though the
// template name is set already.
void MaterialCal::AssignAnalyteTemplate(material::BaseAnalyteCal& analyte, const std::string& templateName,
                                        double sourceKV, const atomdata::Element& element) {
  analyte.instrumentName = templateName;
  double strongest = 0.0;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    // A tube below the edge cannot make the vacancy its lines come from.
    if (!(edge.energy < sourceKV)) continue;
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const double strength = edge.GetLineI(l);
      if (strength > strongest && edge.GetLine(l).energy < sourceKV) {
        strongest = strength;
        analyte.peakEnergy = edge.GetLine(l).energy;
      }
    }
  }
}

// An index past the end grows the list instead of failing: with 2 analytes and i = 4, entries 2
// and 3 become default analytes and the new one lands at 4. The return value is the index that was
// asked for.
int MaterialCal::InsertAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) {
  BaseMaterialCal::InsertAnalyte(i);
  if (i >= analytes_.size()) {
    analytes_.resize(size_t{i} + 1);
    analytes_[i] = analyte;
  } else {
    analytes_.insert(analytes_.begin() + i, analyte);
  }
  // The default name has to be settled before EnsureTemplate, which ignores an empty name. The
  // analyte must also be in the list by now, because EnsureTemplate refuses a name that no analyte
  // uses.
  if (analytes_[i].instrumentName.empty()) SetDefaultAcqTemplate(i);
  EnsureTemplate(analytes_[i].instrumentName);
  return static_cast<int>(i);
}

// Prefers a template the calibration already has, so that a new analyte shares its spectrum; then
// the first stored template, then the built-in name. An index outside the list throws, since at()
// is used.
void MaterialCal::SetDefaultAcqTemplate(unsigned i) {
  std::string name;
  if (!templates_.empty()) {
    name = templates_.front().GetName();
  } else {
    std::vector<std::string> stored;
    GetTemplateList(stored);
    name = stored.empty() ? kDefaultTemplateName : stored.front();
  }
  analytes_.at(i).instrumentName = name;
}

void MaterialCal::RemoveAnalyte(unsigned i) {
  BaseMaterialCal::RemoveAnalyte(i);
  if (i >= analytes_.size()) return;
  // Copied, not referenced: the string is destroyed with the analyte, and the name is still needed
  // after the erase.
  const std::string name = analytes_[i].instrumentName;
  analytes_.erase(analytes_.begin() + i);
  // The standards dropped their spectra of the template already.
  DropUnusedTemplate(name, false);
}

// The index to is the final position, counted after the removal. Moving 0 to 2 in A, B, C first
// leaves B, C and then gives B, C, A.
void MaterialCal::MoveAnalyte(unsigned from, unsigned to) {
  if (from >= analytes_.size() || to >= analytes_.size()) return;
  BaseMaterialCal::MoveAnalyte(from, to);
  material::BaseAnalyteCal moved = analytes_[from];
  analytes_.erase(analytes_.begin() + from);
  analytes_.insert(analytes_.begin() + to, std::move(moved));
}

void MaterialCal::SwapAnalytes(unsigned i, unsigned j) {
  if (i >= analytes_.size() || j >= analytes_.size()) return;
  std::swap(analytes_[i], analytes_[j]);
}

// If the template name changes, the old template goes unless another analyte uses it, and the
// standards lose their spectra of it. The assignment comes first so that this analyte no longer
// counts as a user of the old name.
void MaterialCal::SetAnalyte(unsigned i, const material::BaseAnalyteCal& analyte) {
  if (i >= analytes_.size()) return;
  const std::string oldName = analytes_[i].instrumentName;
  analytes_[i] = analyte;
  if (analytes_[i].instrumentName == oldName) return;
  DropUnusedTemplate(oldName, true);
  EnsureTemplate(analytes_[i].instrumentName);
}

// Does nothing while an analyte still uses the name, so callers must remove or rename theirs
// beforehand. removeSpectra tells whether the standards' spectra of that name go as well.
void MaterialCal::DropUnusedTemplate(const std::string& name, bool removeSpectra) {
  if (name.empty() || FindFirstAnalyteAcqTemplate(name) >= 0) return;
  const int t = FindTemplate(name);
  if (t >= 0) templates_.erase(templates_.begin() + t);
  if (!removeSpectra) return;
  for (StandardCal& standard : standards_) {
    const int s = standard.GetSpectrumNum(name);
    if (s >= 0) standard.RemoveSpectrum(static_cast<unsigned>(s));
  }
}

bool MaterialCal::PasteAnalyte(const material::Clipboard& clipboard, material::Analyte& analyte) {
  if (!BaseMaterialCal::PasteAnalyte(clipboard, analyte)) return false;
  if (auto* calibrated = dynamic_cast<material::BaseAnalyteCal*>(&analyte))
    EnsureTemplate(calibrated->instrumentName);
  // Overwriting an analyte may leave its former template without a user, so the whole list is
  // reconciled after the paste.
  CleanTemplates();
  return true;
}

// --- Standards -----------------------------------------------------------------

int MaterialCal::AddStandard() {
  // Sized for the analytes the calibration has at this moment.
  StandardCal standard(static_cast<int>(GetNAnalytes()));
  std::string name = platform::ResourceChain::Instance().FindString(kIdsNewCalStandard).value_or("New Standard");
  // Settled before the standard joins the list, so that the new entry is not among the names it
  // could clash with.
  GetUniqueStandardName(name);
  standard.name = name;
  standards_.push_back(std::move(standard));
  return static_cast<int>(standards_.size() - 1);
}

// Like InsertAnalyte, an index past the end fills the gap with default standards.
int MaterialCal::InsertStandard(unsigned i, const StandardCal& standard) {
  if (i >= standards_.size()) {
    standards_.resize(size_t{i} + 1);
    standards_[i] = standard;
  } else {
    standards_.insert(standards_.begin() + i, standard);
  }
  return static_cast<int>(i);
}

void MaterialCal::RemoveStandard(unsigned i) {
  if (i < standards_.size()) standards_.erase(standards_.begin() + i);
}

void MaterialCal::SwapStandards(unsigned i, unsigned j) {
  if (i < standards_.size() && j < standards_.size()) std::swap(standards_[i], standards_[j]);
}

bool MaterialCal::HasSpectra() const {
  return std::any_of(standards_.begin(), standards_.end(),
                     [](const StandardCal& s) { return s.GetNSpectra() > 0; });
}

// Fits a pasted standard to this calibration: spectra whose template no analyte uses are dropped,
// and the rest are marked again with this calibration's lines, since the marks they arrive with
// may follow another line list. A standard that is not a StandardCal has no spectra to adapt and
// is accepted as it is.
bool MaterialCal::PasteStandard(const material::Clipboard& clipboard, material::Standard& standard) const {
  if (!BaseMaterialCal::PasteStandard(clipboard, standard)) return false;
  auto* pasted = dynamic_cast<StandardCal*>(&standard);
  if (!pasted) return true;
  std::vector<std::string> used;
  LoadTemplateStrs1(used);
  // Runs from the last spectrum down, because each removal shifts the indexes above it.
  for (unsigned s = pasted->GetNSpectra(); s-- > 0;)
    if (std::find(used.begin(), used.end(), pasted->GetSpecStruct(s).name) == used.end()) pasted->RemoveSpectrum(s);
  for (unsigned s = 0; s < pasted->GetNSpectra(); ++s) {
    SpectrumStruct& entry = pasted->GetSpecStruct(s);
    entry.spectrum.markedPks.ClearPks();
    const int t = FindTemplate(entry.name);
    if (t >= 0) templates_[static_cast<size_t>(t)].lines.MarkPeaks(entry.spectrum);
  }
  return true;
}

// --- Templates -----------------------------------------------------------------

int MaterialCal::FindTemplate(std::string_view name) const {
  for (size_t i = 0; i < templates_.size(); ++i)
    if (templates_[i].GetName() == name) return static_cast<int>(i);
  return -1;
}

// Returns the index of the template, creating it if needed, or -1 for an empty name or one no
// analyte uses. Creation reads the stored template of that name and falls back to default settings
// if this fails.
int MaterialCal::EnsureTemplate(std::string_view name) {
  if (name.empty()) return -1;
  const int found = FindTemplate(name);
  if (found >= 0) return found;
  if (FindFirstAnalyteAcqTemplate(name) < 0) return -1;
  TemplateStruct made;
  const std::string wanted(name);
  if (!made.settings.ReadINITemplate(wanted.c_str(), nullptr, nullptr, nullptr, nullptr)) made.settings = AcqSettings();
  // Set after the read or the fallback, so that lookups by name find the template in either case.
  made.settings.name = wanted;
  templates_.push_back(std::move(made));
  return static_cast<int>(templates_.size() - 1);
}

int MaterialCal::FindFirstAnalyteAcqTemplate(std::string_view name) const {
  for (size_t i = 0; i < analytes_.size(); ++i)
    if (analytes_[i].instrumentName == name) return static_cast<int>(i);
  return -1;
}

// The energy must lie within half the peak width on either side, limits included. For a peak at
// 6.40 keV with a width of 0.20, 6.45 matches and 6.55 does not. Where ranges overlap, the first
// analyte in the list wins.
int MaterialCal::FindFirstAnalyteInRange(std::string_view name, double energyKeV) const {
  for (size_t i = 0; i < analytes_.size(); ++i) {
    const material::BaseAnalyteCal& a = analytes_[i];
    if (a.instrumentName == name && std::fabs(a.peakEnergy - energyKeV) <= a.peakWidth / 2.0)
      return static_cast<int>(i);
  }
  return -1;
}

// Appends without clearing, so names already in the caller's list stay and are not added twice.
// Analytes using T1, T2, T1 give T1, T2.
void MaterialCal::LoadTemplateStrs1(std::vector<std::string>& names) const {
  for (const material::BaseAnalyteCal& a : analytes_) {
    if (a.instrumentName.empty()) continue;
    if (std::find(names.begin(), names.end(), a.instrumentName) == names.end()) names.push_back(a.instrumentName);
  }
}

// The standards keep their spectra of this template and lose just the peak marks, which came from
// its line list.
void MaterialCal::RemoveTemplate(unsigned i) {
  if (i >= templates_.size()) return;
  // This refers into the template itself, so the standards must be handled before the erase below.
  const std::string& name = templates_[i].GetName();
  for (StandardCal& standard : standards_) {
    const int s = standard.GetSpectrumNum(name);
    if (s >= 0) standard.GetSpecStruct(static_cast<unsigned>(s)).spectrum.markedPks.ClearPks();
  }
  templates_.erase(templates_.begin() + i);
}

// Brings templates_ in line with the analytes in two passes: the first removes templates without a
// user, from the end so that the remaining indexes hold, and the second creates those still
// lacking.
void MaterialCal::CleanTemplates() {
  for (unsigned t = GetNTemplates(); t-- > 0;) {
    const std::string& name = templates_[t].GetName();
    if (name.empty() || FindFirstAnalyteAcqTemplate(name) < 0) RemoveTemplate(t);
  }
  for (unsigned a = 0; a < analytes_.size(); ++a) EnsureTemplate(analytes_[a].instrumentName);
}

// Removes spectra whose template is gone. Run it when templates_ is complete, or spectra still
// wanted are lost.
void MaterialCal::StripPhantomStandardSpectra() {
  for (StandardCal& standard : standards_)
    for (unsigned s = standard.GetNSpectra(); s-- > 0;)
      if (FindTemplate(standard.GetSpecStruct(s).name) < 0) standard.RemoveSpectrum(s);
}

// --- Standard spectra ------------------------------------------------------------

void MaterialCal::MarkSpectrum(velrixeds::Spectrum& spectrum, std::string_view templateName) const {
  spectrum.ClearAnalysis();
  spectrum.markedPks.ClearPks();
  const int t = FindTemplate(templateName);
  if (t >= 0) templates_[static_cast<size_t>(t)].lines.MarkPeaks(spectrum);
}

bool MaterialCal::MarkStandard(StandardCal& standard, std::string_view templateName) {
  const int s = standard.GetSpectrumNum(templateName);
  if (s < 0) return false;
  MarkSpectrum(standard.GetSpecStruct(static_cast<unsigned>(s)).spectrum, templateName);
  // The reset calls take a C string, and a string_view need not end in a null character.
  const std::string name(templateName);
  standard.ResetI(*this, name.c_str());
  standard.ResetDrift(*this, name.c_str());
  return true;
}

// Returns false if the standard does not take the spectrum. Marking precedes the resets so that
// they work on the new peaks. The drift mode is applied last: clear, load from the template, or
// leave the entry's quick drift alone.
bool MaterialCal::SetStandardSpectrum1(StandardCal& standard, std::string_view templateName,
                                       const velrixeds::Spectrum& spectrum, QDriftCorrTypes driftMode) {
  const int s = standard.SetSpectrum(templateName, spectrum);
  if (s < 0) return false;
  SpectrumStruct& entry = standard.GetSpecStruct(static_cast<unsigned>(s));
  MarkSpectrum(entry.spectrum, templateName);
  const std::string name(templateName);
  standard.ResetI(*this, name.c_str());
  standard.ResetDrift(*this, name.c_str());
  if (driftMode == QDriftClear)
    entry.quickDrift.Clear();
  else if (driftMode == QDriftFromTemplate)
    entry.quickDrift.LoadAcqTemplate(name.c_str());
  return true;
}

// Repairs standards whose marks do not fit the templates. The test is by count: a spectrum with 3
// marks for a template of 4 lines is stored and marked again, one with 4 is left alone.
void MaterialCal::EnsureStandardPks(StandardCal& standard) {
  for (const TemplateStruct& t : templates_) {
    const int s = standard.GetSpectrumNum(t.GetName());
    if (s < 0) continue;
    const velrixeds::Spectrum& stored = standard.GetSpecStruct(static_cast<unsigned>(s)).spectrum;
    if (stored.markedPks.GetNumPks() == t.lines.GetNLines()) continue;
    // A copy, because the source would otherwise be a reference into the very entry that
    // SetSpectrum is about to write.
    const velrixeds::Spectrum copy = stored;
    SetStandardSpectrum1(standard, t.GetName(), copy, QDriftKeep);
  }
}

}  // namespace assay
