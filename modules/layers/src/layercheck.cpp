// Verification of a multi-layer calibration.
#include "layers/layercheck.h"

#include <cmath>

#include "layers/layerfp.h"
#include "layers/qntlayercal.h"

namespace layers {

namespace {

int AnalyteByName(const LayerCal& layer, const std::string& name) { return layer.cal.GetAnalyteNum(name); }

// Builds an error finding; -1 for analyte or template means that the finding concerns the layer as
// a whole or has no such index.
LayerCheckStruct Finding(const char* text, int layer, int analyte = -1, int templ = -1) {
  LayerCheckStruct f;
  f.text = text;
  f.error = true;
  f.layer = layer;
  f.analyte = analyte;
  f.templ = templ;
  return f;
}

// Check 1: an element measured in two layers.
bool ElementTwice(const QntLayerCal& cal, std::vector<LayerCheckStruct>& findings) {
  const int n = static_cast<int>(cal.layers.size());
  for (int i = 0; i < n; ++i) {
    const LayerCal& li = cal.layers[static_cast<size_t>(i)];
    for (int j = 0; j < static_cast<int>(li.cal.GetNAnalytes()); ++j) {
      if (!IsAnalyteMeasured(cal, i, j)) continue;
      const std::string& element = li.cal.GetBaseCalAnalyte(static_cast<unsigned>(j)).element;
      // Starting below layer i compares each pair of layers once, and the finding names the upper
      // of the two. The same element twice within one layer is not looked at here.
      for (int k = i + 1; k < n; ++k) {
        const int other = cal.layers[static_cast<size_t>(k)].cal.FindElement(element);
        if (other >= 0 && IsAnalyteMeasured(cal, k, other)) {
          findings.push_back(Finding(kCheckElementTwice, i, j));
          return true;
        }
      }
    }
  }
  return false;
}

// Check 2: peaks of measured analytes of two layers closer than three
// channels of the upper analyte's template.
bool PeaksTooClose(const QntLayerCal& cal, std::vector<LayerCheckStruct>& findings) {
  const int n = static_cast<int>(cal.layers.size());
  for (int i = 0; i < n; ++i) {
    const assay::MaterialCal& ci = cal.layers[static_cast<size_t>(i)].cal;
    for (int j = 0; j < static_cast<int>(ci.GetNAnalytes()); ++j) {
      const material::BaseAnalyteCal& aj = ci.GetBaseCalAnalyte(static_cast<unsigned>(j));
      const int t = ci.FindTemplate(aj.instrumentName);
      if (t < 0 || !IsAnalyteMeasured(cal, i, j)) continue;
      const auto& mca = ci.GetTemplate(static_cast<unsigned>(t)).settings.mcaSettings;
      // Guards the division below; a template without channels gives no channel width to compare
      // with.
      if (mca.bins <= 0) continue;
      // Energy range over channel count is the width of one channel. A range of 20 keV over 2048
      // channels gives about 0.0098 keV each, so peaks less than about 0.029 keV apart are
      // reported.
      const double limit = 3.0 * mca.energy / mca.bins;
      for (int k = i + 1; k < n; ++k) {
        const assay::MaterialCal& ck = cal.layers[static_cast<size_t>(k)].cal;
        for (int l = 0; l < static_cast<int>(ck.GetNAnalytes()); ++l)
          if (IsAnalyteMeasured(cal, k, l) &&
              std::fabs(ck.GetBaseCalAnalyte(static_cast<unsigned>(l)).peakEnergy - aj.peakEnergy) < limit) {
            findings.push_back(Finding(kCheckPeakSeparation, i, j));
            return true;
          }
      }
    }
  }
  return false;
}

// Check 3: a thickness by attenuation needs a layer below of known
// thickness and composition.
bool AttenuationWithoutKnownLayer(const QntLayerCal& cal, std::vector<LayerCheckStruct>& findings) {
  const size_t n = cal.layers.size();
  for (size_t i = 0; i < n; ++i) {
    const LayerCal& l = cal.layers[i];
    const int type = l.cal.GetCalcType();
    // Passes over layers whose thickness is not being computed by attenuation: fixed ones, those
    // without the flag, and those whose calculation type yields no thickness.
    if (l.fixed || !l.byAttenuation || (type != material::CalcThickness && type != material::CalcConcentrationsAndThickness))
      continue;
    // Only the layer directly below counts, and it must be fixed. The bottom layer has none below
    // it, so it fails whenever it gets this far.
    if (i + 1 >= n || !cal.layers[i + 1].fixed) {
      findings.push_back(Finding(kCheckAttenuationBelow, static_cast<int>(i)));
      return true;
    }
  }
  return false;
}

// Check 4: one template name with different settings in two layers.
bool TemplateVersions(const QntLayerCal& cal, std::vector<LayerCheckStruct>& findings) {
  const size_t n = cal.layers.size();
  for (size_t a = 0; a < n; ++a) {
    const assay::MaterialCal& ca = cal.layers[a].cal;
    for (unsigned t = 0; t < ca.GetNTemplates(); ++t) {
      const assay::TemplateStruct& ta = ca.GetTemplate(t);
      for (size_t j = a + 1; j < n; ++j) {
        const assay::MaterialCal& cj = cal.layers[j].cal;
        const int other = cj.FindTemplate(ta.GetName());
        // The same name in two layers is normal and passes as long as the settings agree. On a
        // difference, the layer and template indices reported are those of the upper layer.
        if (other >= 0 && ta.settings.IsDifferent(cj.GetTemplate(static_cast<unsigned>(other)).settings)) {
          findings.push_back(Finding(kCheckTemplateVersions, static_cast<int>(a), -1, static_cast<int>(t)));
          return true;
        }
      }
    }
  }
  return false;
}

// Check 5: a layer taking its factors from the multi-layer standards needs
// a line of each analyte in its template's line set.
bool NoStandardLines(const QntLayerCal& cal, std::vector<LayerCheckStruct>& findings) {
  for (size_t i = 0; i < cal.layers.size(); ++i) {
    const LayerCal& l = cal.layers[i];
    if (l.standardType != MultiLayerStandards) continue;
    for (unsigned j = 0; j < l.cal.GetNAnalytes(); ++j) {
      const material::BaseAnalyteCal& a = l.cal.GetBaseCalAnalyte(j);
      const int s = cal.GetLineSetNum(a.instrumentName);
      // An analyte whose template has no line set is passed over, so a finding here means that the
      // set exists but lacks a matching line.
      if (s < 0) continue;
      const LayerStandardLines& set = cal.lineSets[static_cast<size_t>(s)];
      bool found = false;
      // A line matches when it lies within one peak width of the analyte's peak. For a peak at
      // 6.40 keV with width 0.15, a line at 6.30 matches and one at 6.60 does not. The search ends
      // at the first match.
      for (unsigned k = 0; k < set.GetNLines() && !found; ++k)
        found = std::fabs(set.GetLine(k).energy - a.peakEnergy) <= a.peakWidth;
      if (!found) {
        findings.push_back(Finding(kCheckNoStandardLines, static_cast<int>(i), static_cast<int>(j)));
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// An analyte counts as measured for one of two reasons: its own layer is computed from it, or the
// layer above takes its thickness from the attenuation of this analyte's line. The checks across
// layers use this to ignore analytes whose peaks are not needed.
bool IsAnalyteMeasured(const QntLayerCal& cal, int layer, int analyte) {
  // Refusing a negative analyte also means that a name lookup below that comes back negative
  // cannot compare equal to it.
  if (layer < 0 || static_cast<size_t>(layer) >= cal.layers.size() || analyte < 0) return false;
  const LayerCal& l = cal.layers[static_cast<size_t>(layer)];
  if (!l.fixed) {
    const int type = l.cal.GetCalcType();
    if (type == material::CalcConcentrationsAndThickness || type == material::CalcConcentrations) return true;
    // When only the thickness is computed, and not by attenuation, a single analyte matters: the
    // one named as the calibration's thickness analyte.
    if (type == material::CalcThickness && !l.byAttenuation && AnalyteByName(l, l.cal.thicknessAnalyte) == analyte)
      return true;
  }
  // Stands outside the test for fixed because a layer of known composition and thickness is just
  // what attenuation needs below it; its analyte is then measured although the layer itself is not
  // computed. The name is taken from the upper layer but looked up in this one.
  if (layer > 0) {
    const LayerCal& above = cal.layers[static_cast<size_t>(layer - 1)];
    if (above.byAttenuation && AnalyteByName(l, above.thicknessAnalyte) == analyte) return true;
  }
  return false;
}

void QntLayerCal::VerifyCal(std::vector<LayerCheckStruct>& findings) const {
  for (size_t i = 0; i < layers.size(); ++i) {
    const LayerCal& l = layers[i];
    // A layer without analytes cannot be computed, and its own checks,
    // all about analytes, find nothing to say.
    if (l.cal.GetNAnalytes() == 0) findings.push_back(Finding(kMsgNoAnalytes, static_cast<int>(i)));
    std::vector<assay::CheckStruct> own;
    // The two flags tell the layer's own checks whether its thickness comes from attenuation and
    // whether its factors come from its own calibration standards.
    l.cal.VerifyCal(own, l.byAttenuation, l.standardType == CalibrationStandards);
    for (const assay::CheckStruct& c : own) findings.emplace_back(c, static_cast<int>(i));
  }
  // The results of these calls are ignored on purpose of order alone: a failure in one check does
  // not keep the next from running, so up to five findings across layers can be added.
  ElementTwice(*this, findings);
  PeaksTooClose(*this, findings);
  AttenuationWithoutKnownLayer(*this, findings);
  TemplateVersions(*this, findings);
  NoStandardLines(*this, findings);
}

}  // namespace layers
