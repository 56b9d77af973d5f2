// Writes the files of the acceptance suite's multi-layer cases into a
// folder: the gold on nickel on copper calibration of the module's
// end-to-end test, "Au on Ni on Cu", with its two standards measured and
// fitted (Au 1/3 um on Ni 3/8 um), as standards.mal; an unknown of Au 0.4
// um on Ni 1.5 um, thinner than both standards, as unknown.eds, a spectrum
// without a source spectrum (as another instrument's file comes). The
// spectra are made from the suite's physics as in the end-to-end test.
//
//   make_layer_files FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../assay/tests/command_runner.h"
#include "layere2e_support.h"
#include "layers/commands.h"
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
  std::fprintf(stderr, "make_layer_files: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: make_layer_files FOLDER");
  const std::filesystem::path folder = argv[1];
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
    // The template describes the instrument the spectra are measured on,
    // as a spectrum without its own descriptions takes them from it.
    velrix::OpticsStruct& optics = cal.layers[k].cal.GetTemplate(0).settings.spectrum.optics;
    optics.sampleIncident = optics.sampleTakeoff = 45.0;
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

  velrixeds::Spectrum unknown = instrument.Measure(stack(0.4, 1.5));
  unknown.source.continuum.clear();
  unknown.source.lines.clear();
  try {
    platform::Archive mal = platform::Archive::OpenFile(folder / "standards.mal", platform::Archive::store);
    cal.Serialize(mal);
    mal.Close();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!velrixeds::WriteEDSFile(folder / "unknown.eds", unknown, &why)) return Fail(why);
  return 0;
}
