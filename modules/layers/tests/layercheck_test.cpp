// Verification of multi-layer calibrations: which analytes are measured and
// the five checks across layers, on a table of stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "layers/layerfp.h"
#include "layers/qntlayercal.h"
#include "layertest_support.h"
#include "material/fpreduction.h"

namespace {

using layers::LayerCal;
using layers::LayerCheckStruct;
using layers::QntLayerCal;
using layerstest::MakeCal;

// A layer of FP calculation type type over (element, template, keV).
LayerCal Layer(const std::string& name, material::CalcTypes type,
               const std::vector<std::tuple<std::string, std::string, double>>& analytes) {
  // The first analyte becomes the thickness analyte, and an empty list leaves that name unset,
  // which the case of a layer without analytes relies on. The reduction must be set to fundamental
  // parameters before the cast, since only then is the object an FPReduction.
  assay::MaterialCal cal;
  cal.name = name + "Cal";
  for (const auto& [element, templ, keV] : analytes)
    cal.InsertAnalyte(cal.GetNAnalytes(), assaytest::MakeAnalyte(element, templ, keV));
  cal.SetReduction(material::FundamentalParameters);
  static_cast<material::FPReduction*>(cal.GetReduction())->SetCalcType(type);
  if (cal.GetNAnalytes() > 0) cal.thicknessAnalyte = cal.GetAnalyte(0).name;
  LayerCal layer = layerstest::MakeLayer(name, cal);
  // Calibration standards are the default here; the cases about line sets switch to multi-layer
  // standards themselves.
  layer.standardType = layers::CalibrationStandards;
  return layer;
}

// The cross-layer findings only (the layer calibrations' own checks are
// theirs).
std::vector<LayerCheckStruct> CrossFindings(const QntLayerCal& cal) {
  // Findings are picked by their text and keep the order VerifyCal gave them. The table of cases
  // compares them by position, so that order is part of what is tested.
  std::vector<LayerCheckStruct> all;
  cal.VerifyCal(all);
  std::vector<LayerCheckStruct> cross;
  for (const LayerCheckStruct& f : all)
    for (const char* t : {layers::kCheckElementTwice, layers::kCheckPeakSeparation, layers::kCheckAttenuationBelow,
                          layers::kCheckTemplateVersions, layers::kCheckNoStandardLines, layers::kMsgNoAnalytes})
      if (f.text == t) cross.push_back(f);
  return cross;
}

class CheckTest : public assaytest::CalTest {};

TEST_F(CheckTest, MeasuredAnalytes) {
  QntLayerCal cal;
  // The three calculation modes are set out so that each rule has its own layer: thickness alone
  // on top, composition alone in the middle, and a base whose second analyte, Cr, is not its own
  // thickness analyte.
  cal.InsertLayer(0, Layer("Top", material::CalcThickness, {{"Cu", "T", 8.0}, {"Zn", "T", 8.6}}));
  cal.InsertLayer(1, Layer("Mid", material::CalcConcentrations, {{"Ni", "T", 7.5}, {"Fe", "T", 6.4}}));
  cal.InsertLayer(2, Layer("Base", material::CalcThickness, {{"Fe", "T", 6.4}, {"Cr", "T", 5.4}}));
  // Thickness alone: only its own thickness analyte.
  EXPECT_TRUE(layers::IsAnalyteMeasured(cal, 0, 0));
  EXPECT_FALSE(layers::IsAnalyteMeasured(cal, 0, 1));
  // Composition: every analyte.
  EXPECT_TRUE(layers::IsAnalyteMeasured(cal, 1, 0));
  EXPECT_TRUE(layers::IsAnalyteMeasured(cal, 1, 1));
  // By attenuation: the analyte of the layer below, even in a fixed layer.
  cal.layers[1].byAttenuation = true;
  // Layer 1 now gets its thickness from the Cr line of layer 2. Cr is analyte 1 there, so it
  // counts as measured although the layer is fixed, while Fe, the base's own thickness analyte,
  // does not.
  cal.layers[1].thicknessAnalyte = "Cr";
  cal.layers[2].fixed = true;
  EXPECT_FALSE(layers::IsAnalyteMeasured(cal, 2, 0));
  EXPECT_TRUE(layers::IsAnalyteMeasured(cal, 2, 1));
  // A layer solved by attenuation reads a line from the layer below, so its own Cu line drops out
  // even though Cu is its thickness analyte.
  cal.layers[0].byAttenuation = true;
  EXPECT_FALSE(layers::IsAnalyteMeasured(cal, 0, 0));
  // A layer index past the end gives false.
  EXPECT_FALSE(layers::IsAnalyteMeasured(cal, 5, 0));
}

TEST_F(CheckTest, CrossLayerChecks) {
  using material::CalcConcentrations;
  using material::CalcConcentrationsAndThickness;
  using material::CalcThickness;
  // An index of -1 means that the finding does not point at an analyte or a template.
  struct Expected {
    const char* text;
    int layer, analyte, templ;
  };
  struct Case {
    const char* name;
    std::function<QntLayerCal()> make;
    std::vector<Expected> findings;
  };
  // Appends the layers in the order given, so the first is the top of the stack and has index 0.
  const auto stack = [](std::vector<LayerCal> ls) {
    QntLayerCal c;
    for (LayerCal& l : ls) c.InsertLayer(c.GetNLayers(), l);
    return c;
  };
  const std::vector<Case> cases{
      {"distinct elements", [&] { return stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}}),
                                                Layer("B", CalcConcentrations, {{"Cu", "T", 8.0}})}); },
       {}},
      {"Fe in three layers: one finding on the upper",
       [&] {
         // Fe is analyte 1 of the top layer, hence the expected indices 0 and 1. The three Fe
         // lines sit on different templates and still clash, and the two lower layers add no
         // findings of their own. Lines at the same energy are 0 keV apart, so the separation
         // check reports them as well.
         return stack({Layer("A", CalcConcentrations, {{"Cr", "T", 5.4}, {"Fe", "T", 6.4}}),
                       Layer("B", CalcConcentrations, {{"Fe", "U", 6.4}}),
                       Layer("C", CalcConcentrations, {{"Fe", "V", 6.4}})});
       },
       {{layers::kCheckElementTwice, 0, 1, -1}, {layers::kCheckPeakSeparation, 0, 1, -1}}},
      // 20 keV over 1024 channels: three channels are 0.0586 keV.
      {"peaks 0.06 keV apart", [&] { return stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.50}}),
                                                   Layer("B", CalcConcentrations, {{"Cu", "U", 7.56}})}); },
       {}},
      {"peaks 0.05 keV apart", [&] { return stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.50}}),
                                                   Layer("B", CalcConcentrations, {{"Cu", "U", 7.55}})}); },
       {{layers::kCheckPeakSeparation, 0, 0, -1}}},
      {"last layer by attenuation, thickness and composition",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}}),
                                Layer("B", CalcConcentrationsAndThickness, {{"Cu", "T", 8.0}})});
         // There is no layer below to supply a line, and this layer's thickness is to be solved,
         // so the setting cannot work. The next case solves composition only, and there the same
         // flag has no effect.
         c.layers[1].byAttenuation = true;
         return c;
       },
       {{layers::kCheckAttenuationBelow, 1, -1, -1}}},
      {"last layer by attenuation, composition only",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}}),
                                Layer("B", CalcConcentrations, {{"Cu", "T", 8.0}})});
         c.layers[1].byAttenuation = true;
         return c;
       },
       {}},
      {"attenuation over a fixed layer; its analyte is then measured",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcThickness, {{"Ni", "T", 7.5}}),
                                Layer("B", CalcConcentrations, {{"Fe", "T", 6.4}}),
                                Layer("C", CalcConcentrations, {{"Fe", "T", 6.4}})});
         // B is fixed, so its Fe would normally not be measured and could not clash with C.
         // Reading A's thickness from that Fe line makes it measured, and both findings fall on
         // layer 1 rather than on A.
         c.layers[0].byAttenuation = true;
         c.layers[0].thicknessAnalyte = "Fe";
         c.layers[1].fixed = true;
         return c;
       },
       {{layers::kCheckElementTwice, 1, 0, -1}, {layers::kCheckPeakSeparation, 1, 0, -1}}},
      {"attenuation over a layer that is solved",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcThickness, {{"Ni", "T", 7.5}}),
                                Layer("B", CalcConcentrations, {{"Fe", "T", 6.4}})});
         // The layer below supplies the line but is itself being solved, so the finding goes to
         // the layer that uses attenuation, index 0.
         c.layers[0].byAttenuation = true;
         c.layers[0].thicknessAnalyte = "Fe";
         return c;
       },
       {{layers::kCheckAttenuationBelow, 0, -1, -1}}},
      {"a layer without analytes",
       [&] {
         // The empty layer sits in the middle, so the expected index 1 shows that the finding
         // names that layer and not the first or the last.
         return stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}}), Layer("Strike", CalcThickness, {}),
                       Layer("C", CalcConcentrations, {{"Cu", "T", 8.0}})});
       },
       {{layers::kMsgNoAnalytes, 1, -1, -1}}},
      {"template versions differ",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}}),
                                Layer("B", CalcConcentrations, {{"Cu", "T", 8.0}})});
         // Both layers measure on "T", and changing the voltage in one copy makes the two copies
         // disagree. The finding names the upper layer and its template index, with no analyte.
         c.layers[1].cal.GetTemplate(0).settings.spectrum.source.voltage = 30.0;
         return c;
       },
       {{layers::kCheckTemplateVersions, 0, -1, 0}}},
      {"multi-layer standards with an empty line set",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}})});
         c.layers[0].standardType = layers::MultiLayerStandards;
         // The standard type is changed before the sync, which leaves a line set for the template
         // with no lines in it. An empty set is an error, whereas the last case shows that having
         // no set at all gives no finding.
         c.SyncLineSets();
         return c;
       },
       {{layers::kCheckNoStandardLines, 0, 0, -1}}},
      {"multi-layer standards with the analyte's line",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}})});
         c.layers[0].standardType = layers::MultiLayerStandards;
         // The marked line is 0.02 keV from the analyte's 7.5 keV peak, and with it in the set the
         // finding of the previous case goes away.
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(7.52, "Ni", "Ka")});
         return c;
       },
       {}},
      {"multi-layer standards without a line set",
       [&] {
         QntLayerCal c = stack({Layer("A", CalcConcentrations, {{"Ni", "T", 7.5}})});
         c.layers[0].standardType = layers::MultiLayerStandards;
         c.lineSets.clear();
         return c;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QntLayerCal cal = c.make();
    // The same energy range and channel count go into every template after the stack is built. One
    // channel is then 20 / 1024 = 0.0195 keV, which fixes the limit of the separation cases, and
    // equal settings add no template difference of their own.
    for (LayerCal& l : cal.layers)
      for (unsigned t = 0; t < l.cal.GetNTemplates(); ++t) {
        auto& mca = l.cal.GetTemplate(t).settings.mcaSettings;
        mca.energy = 20.0;
        mca.bins = 1024;
      }
    const std::vector<LayerCheckStruct> found = CrossFindings(cal);
    // The sizes must match before the loop, because it indexes both lists with the same i.
    ASSERT_EQ(found.size(), c.findings.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].text, c.findings[i].text);
      EXPECT_TRUE(found[i].error);
      EXPECT_EQ(found[i].layer, c.findings[i].layer);
      EXPECT_EQ(found[i].analyte, c.findings[i].analyte);
      EXPECT_EQ(found[i].templ, c.findings[i].templ);
    }
  }
}

TEST_F(CheckTest, LayerCalibrationFindingsKeepTheirIndices) {
  QntLayerCal cal;
  cal.InsertLayer(0, Layer("A", material::CalcConcentrations, {{"Ni", "T", 7.5}}));
  cal.InsertLayer(1, Layer("B", material::CalcConcentrations, {{"Cu", "T", 8.0}}));
  // The second layer's calibration is verified on its own first, and its findings serve as the
  // expected values. The assertion after it guards own[0].
  std::vector<assay::CheckStruct> own;
  cal.layers[1].cal.VerifyCal(own, false, true);
  ASSERT_FALSE(own.empty());
  std::vector<LayerCheckStruct> all;
  cal.VerifyCal(all);
  // Takes the first finding marked with layer 1. It must be the calibration's own first finding
  // with analyte and standard unchanged, so only the layer index is added on the way up.
  const auto it = std::find_if(all.begin(), all.end(), [](const LayerCheckStruct& f) { return f.layer == 1; });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->text, own[0].text);
  EXPECT_EQ(it->analyte, own[0].analyte);
  EXPECT_EQ(it->standard, own[0].standard);
}

}  // namespace
