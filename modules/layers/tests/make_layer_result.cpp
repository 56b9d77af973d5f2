// Writes a multi-layer result file for the acceptance suite: the gold on
// nickel on copper calibration of the module's end-to-end test with its two
// standards measured and fitted (Au 1/3 um on Ni 3/8 um), and one unknown
// whose spectrum is measured but not yet fitted or computed: Au 0.4 um on
// Ni 1.5 um, thinner than both standards. The spectra are made from the
// suite's physics as in the end-to-end test.
//
//   make_layer_result OUT.mlq
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../assay/tests/command_runner.h"
#include "layere2e_support.h"
#include "layers/commands.h"
#include "layers/qntlayersample.h"
#include "layertest_support.h"
#include "platform/archive.h"
#include "velrix/context.h"

namespace {

constexpr const char* kTemplate = "T";

class Target : public layers::LayersIntensityDocument {
public:
  Target(layers::QntLayerCal& cal, layers::LayerStandardCal& record) : cal_(cal), record_(record) {}
  layers::QntLayerCal* FindCalibration() override { return &cal_; }
  layers::LayerStandardCal* FindStandard() override { return &record_; }
  void UpdateAllViews(long, int) override {}
  void LayersChanged() override {}

private:
  layers::QntLayerCal& cal_;
  layers::LayerStandardCal& record_;
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "make_layer_result: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: make_layer_result OUT.mlq");
  velrix::SetElementDatabasePath(
      (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt").lexically_normal().string());
  setenv("VELRIX_PROGRAM_DIR", VELRIX_PROGRAM_FOLDER, 0);
  std::string why;
  if (!synth::LoadProgramDatabase(why)) return Fail(why);
  layerstest::StackInstrument instrument;
  if (!instrument.Open(kTemplate, why)) return Fail(why);
  const auto stack = layerstest::AuNiCuStack;
  const layerstest::Stack nominal = stack(1.0, 4.0);
  instrument.SetAnalytes(nominal);

  layers::QntLayerCal cal;
  cal.name = "Au on Ni on Cu";
  const material::CalcTypes types[] = {material::CalcThickness, material::CalcThickness, material::CalcConcentrations};
  const char* names[] = {"Gold", "Nickel", "Copper"};
  for (unsigned k = 0; k < 3; ++k) {
    const layerstest::StackLayer& l = nominal[k];
    cal.InsertLayer(k, layerstest::TubeLayer(names[k], l.elements, types[k], l.wt, l.density, l.thickness,
                                             l.thickness > 0.0, instrument.Tube()));
    cal.layers[k].fixed = k == 2;
    cal.layers[k].standardType = layers::MultiLayerStandards;
  }
  cal.SyncLineSets();
  cal.UpdateTemplatePks(kTemplate, instrument.MarkedLines());

  // Fits a record's spectrum into the intensities of its layers.
  const auto fit = [&](layers::QntLayerCal& owner, layers::LayerStandardCal& record, bool standard) {
    const int s = record.GetSpectrumNum(kTemplate);
    if (s < 0) return false;
    owner.PreConditionPkFit(record.spectra[static_cast<size_t>(s)].spectrum);
    Target target(owner, record);
    layers::LayersPkFitCommand command(-1, target, kTemplate, standard, false);
    return assaytest::RunToEnd(command) == 0 && command.Assigned();
  };
  for (const auto& [name, au, ni] : {std::tuple{"Au1 Ni3", 1.0, 3.0}, {"Au3 Ni8", 3.0, 8.0}}) {
    const layerstest::Stack s = stack(au, ni);
    layers::LayerStandardCal standard(cal);
    standard.name = name;
    for (size_t k = 0; k < s.size(); ++k) {
      standard.layers[k].SetC(0, s[k].wt[0], 0.0);
      standard.layers[k].thickness = s[k].thickness;
      standard.layers[k].density = s[k].density;
    }
    if (!cal.SetStandardSpectrum(standard, kTemplate, instrument.Measure(s)) || !fit(cal, standard, true))
      return Fail(std::string("the standard ") + name + " did not fit");
    cal.standards.push_back(standard);
  }

  layers::QntLayersSamples samples;
  layers::QntLayersSample sample;
  sample.name = "Unknown Au0.4 Ni1.5";
  sample.cal = cal;
  sample.data = layers::LayerStandardCal(sample.cal);
  if (!sample.SetSpectrum(kTemplate, instrument.Measure(stack(0.4, 1.5)))) return Fail("the unknown's spectrum");
  samples.samples.push_back(sample);
  try {
    platform::Archive ar = platform::Archive::OpenFile(argv[1], platform::Archive::store);
    samples.Serialize(ar);
    ar.Close();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
