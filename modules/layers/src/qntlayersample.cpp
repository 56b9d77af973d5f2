// Multi-layer samples, the ".mlq" list and the sample's exports.
#include "layers/qntlayersample.h"

#include <algorithm>
#include <functional>

#include "assay/resultexport.h"
#include "layerio.h"
#include "layers/layerstore.h"
#include "material/constituents.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace layers {

using platform::Archive;

namespace {

// Holds what a measured sample needs, from its calibration and spectra to its results, and stores
// and exports it. LoadCal copies a calibration into the sample and builds matching empty data, so
// the sample no longer depends on the store. SetSpectrum then adds spectra, marking their peaks
// from the calibration and clearing earlier results; HasAllSpectra and CanCompute tell whether a
// computation can start. Samples are archived singly or as a list, with loading done on
// temporaries. The text and INI exports walk the calibration's layers and pair each with the data
// entry of the same index, using an empty entry if there is none.
constexpr const char* kSampleName = "QntLayersSerialize";
constexpr const char* kSamplesName = "QntLayersSamplesSerialize";
constexpr const char* kResultsSection = "Quantitative Results";
// The smallest stored sample: its version, three empty texts, the
// iteration count, and its calibration's and standard's heads (a version,
// an empty name and their counts). A sample is a few hundred bytes in
// memory: the list grows as samples are read, never by the stored count.
constexpr size_t kMinSampleBytes = 4 + 3 + 4 + (4 + 1 + 12) + (4 + 1 + 8);

// Six significant digits, with an exponent for large or very small values: 1234567 becomes
// 1.23457e+06 and 0.5 stays 0.5.
std::string G(double v) { return platform::FormatPrintf("%0.6lg", v); }

const char* CalcTypeText(int type) {
  switch (type) {
    case material::CalcConcentrations: return "Concentration";
    case material::CalcThickness: return "Thickness";
    case material::CalcConcentrationsAndThickness: return "Thickness and Concentration";
    default: return "None";
  }
}

}  // namespace

// A new sample starts in the same state as one whose results were cleared, so its error text says
// it was not analyzed.
QntLayersSample::QntLayersSample() { ClearResults(); }

bool QntLayersSample::operator!=(const QntLayersSample& o) const {
  return cal != o.cal || data != o.data || name != o.name || useDrift != o.useDrift || iterations != o.iterations ||
         error != o.error || warnings != o.warnings;
}

bool QntLayersSample::LoadCal(const std::string& calName, std::string* why) {
  QntLayerCal read;
  // Read into a local first: if the calibration is missing or has no layers, the sample keeps what
  // it had.
  if (!ReadQntLayerCal(calName, read, why)) return false;
  if (read.layers.empty()) {
    if (why) *why = "The multi-layer calibration \"" + calName + "\" has no layers.";
    return false;
  }
  cal = std::move(read);
  // Has to follow the line above, as the data takes its shape from the calibration. Spectra and
  // results held for the previous calibration are gone after this.
  data = LayerStandardCal(cal);
  return true;
}

void QntLayersSample::ClearResults() {
  iterations = 0;
  // The error text doubles as the sample's state, so a sample without results carries this text
  // rather than an empty one.
  error = kNotAnalyzed;
  data.ResetAnalysis(cal);
}

// Beyond the results, the intensities of one template are reset, since they came from the spectrum
// being replaced. Other templates are not named in the reset.
void QntLayersSample::ClearTemplateResults(std::string_view templateName) {
  ClearResults();
  data.ResetI(cal, templateName);
}

bool QntLayersSample::SetSpectrum(std::string_view templateName, const velrixeds::Spectrum& spectrum) {
  const int index = data.SetSpectrum(templateName, spectrum);
  if (index < 0) return false;
  ClearTemplateResults(templateName);
  velrixeds::Spectrum& stored = data.spectra[static_cast<size_t>(index)].spectrum;
  // The spectrum may arrive with marks of its own; only lines from the calibration should remain.
  stored.markedPks.ClearPks();
  // There are two sources of lines. A calibration with standards of its own uses its line sets;
  // one without them relies on the templates inside the layers' calibrations.
  if (!cal.standards.empty()) {
    const int set = cal.GetLineSetNum(templateName);
    if (set >= 0) cal.lineSets[static_cast<size_t>(set)].MarkPeaks(stored);
  } else {
    // Every layer that has the template adds its marks to the same spectrum, which is why the loop
    // does not stop at the first match.
    for (const LayerCal& layer : cal.layers) {
      const int t = layer.cal.FindTemplate(templateName);
      if (t >= 0) layer.cal.GetTemplate(static_cast<unsigned>(t)).lines.MarkPeaks(stored);
    }
  }
  return true;
}

// Asks for the templates of the layers, not the line sets. A calibration whose layers have no
// templates passes without a spectrum.
bool QntLayersSample::HasAllSpectra() const {
  for (const LayerCal& layer : cal.layers)
    for (unsigned t = 0; t < layer.cal.GetNTemplates(); ++t)
      if (data.GetSpectrumNum(layer.cal.GetTemplate(t).GetName()) < 0) return false;
  return true;
}

// Tells whether each layer that is to be computed has the data its calculation type needs. One
// layer that falls short makes the whole sample uncomputable.
bool QntLayersSample::CanCompute() const {
  const size_t n = cal.layers.size();
  // The index is checked first, because the data may hold fewer entries than the calibration has
  // layers.
  const auto usable = [&](size_t i) { return i < data.layers.size() && data.layers[i].CanCompute(); };
  for (size_t i = 0; i < n; ++i) {
    const LayerCal& l = cal.layers[i];
    // A fixed layer is taken as given, so nothing measured is required for it.
    if (l.fixed) continue;
    switch (l.cal.GetCalcType()) {
      case material::CalcConcentrations:
        if (!usable(i)) return false;
        break;
      case material::CalcThickness:
        // A thickness found by attenuation is taken from the signal of the layer below, so entry i
        // + 1 must be usable. With two layers, layer 0 can work this way if layer 1 has data;
        // layer 1 cannot, having nothing beneath it.
        if (!l.byAttenuation ? !usable(i) : (i + 1 >= n || !usable(i + 1))) return false;
        break;
      case material::CalcConcentrationsAndThickness:
        if (!usable(i)) return false;
        // Here the layer's own data is needed for the concentrations and the next layer's data for
        // the thickness, so both are checked.
        if (l.byAttenuation && (i + 1 >= n || !usable(i + 1))) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// --- Archive -------------------------------------------------------------------

void QntLayersSample::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Load reads the fields in this same order. The calibration must come before the data, because
    // Load uses it to check the data's peak marks.
    ar << int32_t{2} << name << error << warnings << static_cast<int32_t>(iterations)
       << static_cast<int32_t>(useDrift ? 1 : 0);
    cal.Serialize(ar);
    data.Serialize(ar);
    return;
  }
  // If the archive turns out to be damaged, the exception leaves before the assignment and this
  // sample is unchanged.
  QntLayersSample read;
  read.Load(ar);
  *this = std::move(read);
}

void QntLayersSample::Load(Archive& ar) {
  const int32_t version = detail::ReadInt(ar);
  if (version != 1 && version != 2) Archive::ThrowBadIndex(kSampleName);
  ar >> name >> error >> warnings;
  iterations = detail::ReadInt(ar);
  // Version 1 did not keep the drift flag: such samples were fitted with
  // drift applied.
  useDrift = version == 1 || detail::ReadInt(ar) != 0;
  cal.Serialize(ar);
  data.Serialize(ar);
  // Needs the calibration's line sets and the data's spectra, so it can only run after both have
  // been read.
  cal.EnsureStandardPks(data);
}

// Exact comparison, first match. An empty name matches a sample without a name, so callers
// treating an empty name as "none" must test for that themselves.
int QntLayersSamples::FindSample(std::string_view sampleName) const {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].name == sampleName) return static_cast<int>(i);
  return -1;
}

void QntLayersSamples::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // This version belongs to the list alone; each sample writes its own, so the two can change
    // independently.
    ar << int32_t{1} << static_cast<int32_t>(samples.size());
    for (QntLayersSample& s : samples) s.Serialize(ar);
    return;
  }
  const int32_t version = detail::ReadInt(ar);
  if (version != 1) Archive::ThrowBadIndex(kSamplesName);
  // The samples are collected here and replace the current list only once all of them have been
  // read.
  std::vector<QntLayersSample> read;
  detail::ReadGrowing(read, detail::ReadCount(ar, kMinSampleBytes, kSamplesName),
                      [&](QntLayersSample& s) { s.Serialize(ar); });
  samples = std::move(read);
}

// --- Exports -------------------------------------------------------------------

std::string QntLayersSample::ResultsText() const {
  std::string text = "Velrix EDS Multi-Layer Quantitative Result\n";
  text += "Name:\t" + name + "\n";
  // Stands in for layers without a data entry, so they still appear in the text. It is static so
  // that the references below can safely refer to it.
  static const material::BaseStandardCal kNone;
  for (size_t i = 0; i < cal.layers.size(); ++i) {
    const LayerCal& l = cal.layers[i];
    const material::BaseStandardCal& e = i < data.layers.size() ? data.layers[i] : kNone;
    // The factor and the unit's name both depend on the density and the calibration's chosen unit,
    // so they must be obtained from the same two values.
    const double mul = material::GetThickUnitsMul(e.density, l.cal.thicknessUnits);
    const std::string unit = material::GetThickUnitsStr(e.density, l.cal.thicknessUnits);
    text += "\nLayer " + std::to_string(i) + ":\t" + l.name + "\n";
    text += "Density (g/cm\u00B3):\t" + G(e.density) + "\n";
    text += "Thickness (" + unit + "):\t" + G(e.thickness * mul) + "\n";
    text += "Thickness Error (" + unit + "):\t" + G(e.thicknessError * mul) + "\n";
    text += assay::IntensityLabel("Analyte\tConcentration\tConcentration Error\tIntensity (cps)\tIntensity Error (cps)\n",
                                  cal.fitSettings.extractionMode);
    // The analyte determined by difference has no measured intensity, so its row ends after the
    // concentration.
    if (!l.cal.differenceAnalyte.empty()) text += l.cal.differenceAnalyte + " (wt%)\t" + G(e.GetDifference()) + "\n";
    for (unsigned j = 0; j < l.cal.GetNAnalytes(); ++j) {
      const material::BaseAnalyteCal& a = l.cal.GetBaseCalAnalyte(j);
      // Turns the stored concentration into the unit the analyte is shown in; the same factor
      // applies to the error.
      const double f = material::GetConcTypeFact(a.concType);
      // The data may hold fewer analytes than the calibration. The missing ones are printed as
      // zeros, which keeps the rows aligned with the header.
      const bool has = j < e.GetNAnalytes();
      text += a.name + " (" + material::GetConcTypeStr(a.concType) + ")\t" + G(has ? e.GetC(j) * f : 0.0) + "\t" +
              G(has ? e.GetCError(j) * f : 0.0) + "\t" + G(has ? e.GetI(j) : 0.0) + "\t" +
              G(has ? e.GetIError(j) : 0.0) + "\n";
    }
  }
  return text;
}

bool QntLayersSample::ExportResultsText(Archive& ar) const {
  if (!ar.IsStoring()) return false;
  // The file is written in Windows-1252, so the superscript three of the density unit takes one
  // byte here instead of the two it has in UTF-8.
  const std::string bytes = platform::Utf8ToCp1252(ResultsText());
  ar.WriteBytes(bytes.data(), bytes.size());
  return true;
}

bool QntLayersSample::CopyResultsText(material::Clipboard& clipboard) const {
  // Unlike the file export, the clipboard receives the text without conversion.
  return clipboard.SetText(ResultsText());
}

bool QntLayersSample::WriteINI(const std::string& path, std::string* why) const {
  return assay::RewriteResults(
      path,
      [&](assay::IniFile& ini) {
        // The template count in the header is the number of line sets. The error text is written
        // even for a sample that was never analyzed, so a reader can tell it apart.
        assay::WriteResultsHeader(ini, kMultiLayerItemKind, cal.name, static_cast<int>(cal.lineSets.size()), error);
        ini.Set(kResultsSection, "Number of Layers", std::to_string(cal.layers.size()));
        // The computation's warnings (a thickness outside its standards' range,
        // say), one key each: a reader of the file learns what the form shows.
        std::vector<std::string> lines;
        // Splits the text at newlines and drops empty lines and the "no warnings" text. For "a\nb"
        // it takes "a" from 0 to 1 and "b" from 2 to 3, then from becomes 4, which is past the
        // size of 3, and the loop ends.
        for (size_t from = 0; from <= warnings.size();) {
          const size_t to = std::min(warnings.find('\n', from), warnings.size());
          if (std::string line = warnings.substr(from, to - from); !line.empty() && line != kNoWarnings)
            lines.push_back(std::move(line));
          from = to + 1;
        }
        ini.Set(kResultsSection, "Number of Warnings", std::to_string(lines.size()));
        for (size_t w = 0; w < lines.size(); ++w)
          ini.Set(kResultsSection, "Warning " + std::to_string(w + 1), assay::IniValue(lines[w]));
        for (size_t t = 0; t < cal.lineSets.size(); ++t) {
          const std::string& templ = cal.lineSets[t].name;
          // The settings come from the first layer that uses the template.
          const assay::TemplateStruct* found = nullptr;
          for (const LayerCal& l : cal.layers)
            if (const int k = l.cal.FindTemplate(templ); k >= 0) {
              found = &l.cal.GetTemplate(static_cast<unsigned>(k));
              break;
            }
          // The section number is the line set's index, so a set without a template is skipped and
          // leaves a gap in the numbering.
          if (!found) continue;
          const auto& settings = found->settings;
          const std::string section = "Acquisition Template " + std::to_string(t);
          ini.Set(section, "Template Name", assay::IniValue(templ));
          ini.Set(section, "V (kV)", G(settings.spectrum.source.voltage));
          ini.Set(section, "I (mA)", G(settings.spectrum.source.current));
          ini.Set(section, "MaxE (keV)", G(settings.mcaSettings.energy));
          ini.Set(section, "Time Type", settings.mcaSettings.timeType != 0 ? "Live Time" : "Run Time");
          ini.Set(section, "Time (s)", G(settings.mcaSettings.time));
          // Empty when the sample has no spectrum of the template.
          const int s = data.GetSpectrumNum(templ);
          ini.Set(section, "Actual Time (s)",
                  s < 0 ? std::string() : G(data.spectra[static_cast<size_t>(s)].spectrum.liveTime));
        }
        static const material::BaseStandardCal kNone;
        const auto entry = [&](size_t i) -> const material::BaseStandardCal& {
          return i < data.layers.size() ? data.layers[i] : kNone;
        };
        // Gives 0 for an analyte that was not found or has no entry in the data, so callers need
        // no check of their own.
        const auto intensity = [](const material::BaseStandardCal& e, int a) {
          return a >= 0 && static_cast<unsigned>(a) < e.GetNAnalytes() ? e.GetI(static_cast<unsigned>(a)) : 0.0;
        };
        for (size_t i = 0; i < cal.layers.size(); ++i) {
          const LayerCal& l = cal.layers[i];
          const material::BaseStandardCal& e = entry(i);
          const std::string section = "Layer " + std::to_string(i);
          const int type = l.cal.GetCalcType();
          ini.Set(section, "Type", l.fixed ? "Fixed" : CalcTypeText(type));
          // A thickness source is written only for layers whose thickness is computed; a fixed
          // layer shows its thickness further down without one.
          if (!l.fixed && (type == material::CalcThickness || type == material::CalcConcentrationsAndThickness)) {
            if (!l.byAttenuation) {
              ini.Set(section, "Thickness Analyte", assay::IniValue(l.cal.thicknessAnalyte));
              // Left out when the calibration has no such analyte.
              if (const int a = l.cal.GetAnalyteNum(l.cal.thicknessAnalyte); a >= 0) {
                const material::BaseAnalyteCal& an = l.cal.GetBaseCalAnalyte(static_cast<unsigned>(a));
                ini.Set(section, "Thickness I (cps)", G(intensity(e, a)));
                ini.Set(section, "Thickness E (keV)", G(an.peakEnergy));
                ini.Set(section, "Thickness Template", assay::IniValue(an.instrumentName));
              }
            } else if (i + 1 < cal.layers.size()) {
              // The analyte's name is stored in the upper layer, but its energy, template and
              // intensity belong to the layer below, so both the calibration and the data are
              // taken from index i + 1.
              const LayerCal& below = cal.layers[i + 1];
              ini.Set(section, "Thickness Analyte", assay::IniValue(l.thicknessAnalyte));
              if (const int a = below.cal.GetAnalyteNum(l.thicknessAnalyte); a >= 0) {
                const material::BaseAnalyteCal& an = below.cal.GetBaseCalAnalyte(static_cast<unsigned>(a));
                ini.Set(section, "Thickness E (keV)", G(an.peakEnergy));
                ini.Set(section, "Thickness I (cps)", G(intensity(entry(i + 1), a)));
                ini.Set(section, "Thickness Template", assay::IniValue(an.instrumentName));
              }
            }
          }
          // Thickness is held in centimetres: 0.00001 cm times 1e7 gives 100 nm. Unlike the text
          // export, the file does not follow the calibration's display unit.
          ini.Set(section, "Thickness (nm)", G(e.thickness * 1e7));
          ini.Set(section, "Thickness Error (nm)", G(e.thicknessError * 1e7));
          for (unsigned j = 0; j < l.cal.GetNAnalytes(); ++j) {
            const material::BaseAnalyteCal& a = l.cal.GetBaseCalAnalyte(j);
            const bool has = j < e.GetNAnalytes();
            const std::string as = section + " Analyte " + std::to_string(j);
            ini.Set(as, "Analyte Name", assay::IniValue(a.name));
            // Nothing is measured for a fixed layer, so its analytes carry only names and
            // concentrations.
            if (!l.fixed) {
              ini.Set(as, "Analyte I (cps)", G(has ? e.GetI(j) : 0.0));
              ini.Set(as, "Analyte E (keV)", G(a.peakEnergy));
              ini.Set(as, "Analyte Template", assay::IniValue(a.instrumentName));
            }
            // Written in the stored unit without the display factor used by the text export, so
            // the key's unit holds whatever the analyte's concentration type is.
            ini.Set(as, "Analyte C (wt%)", G(has ? e.GetC(j) : 0.0));
            ini.Set(as, "Analyte C Error (wt%)", G(has ? e.GetCError(j) : 0.0));
          }
        }
      },
      why);
}

// Writes only the header with the error text, without layer or analyte sections, for a run that
// produced no sample. What went wrong in the run is passed in errorText; a failure to write the
// file itself is returned through writeError.
bool WriteErrorResultINI(const std::string& calName, int templateCount, const std::string& errorText,
                         const std::string& path, std::string* writeError) {
  return assay::RewriteResults(
      path, [&](assay::IniFile& ini) { assay::WriteResultsHeader(ini, kMultiLayerItemKind, calName, templateCount, errorText); }, writeError);
}

}  // namespace layers
