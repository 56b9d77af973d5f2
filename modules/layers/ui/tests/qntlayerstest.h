// What the multi-layer result tests share: a sample of a two-layer
// calibration (Ni over Cu) with its spectra, a host standing in for the
// result tree beside a form, and a tree standing in for the result tree of
// the document.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include "../../tests/layertest_support.h"
#include "layers/qntlayersample.h"
#include "layersui/layerresults.h"
#include "layersui/qntlayersdoc.h"
#include "material/fpreduction.h"
#include "material/ui/basetreeview.h"

namespace qntlayerstest {

// An FP reduction of that calculation type (thin film or bulk).
inline void SetFP(assay::MaterialCal& cal, material::CalcTypes type, bool thinFilm) {
  cal.SetReduction(material::FundamentalParameters);
  auto* fp = dynamic_cast<material::FPReduction*>(cal.GetReduction());
  ASSERT_NE(fp, nullptr);
  fp->SetCalcType(type);
  fp->SetThinFilm(thinFilm);
}

// "Unknown 1" of the calibration "Ni on Cu": the layer "Ni layer" (Ni,
// template "T20"), thickness and composition computed, thin film, over
// "Cu base" (Cu on "T20", Zn on "T40"), concentrations computed, bulk.
// It holds spectra of "T20" and "T40", intensities in every column and a
// result.
inline layers::QntLayersSample MakeSample(const std::string& name = "Unknown 1") {
  layers::QntLayersSample sample;
  sample.name = name;
  sample.cal.name = "Ni on Cu";
  sample.cal.InsertLayer(0, layerstest::MakeLayer("Ni layer", layerstest::MakeCal("Ni film", {{"Ni", "T20"}})));
  sample.cal.InsertLayer(1, layerstest::MakeLayer("Cu base", layerstest::MakeCal("Brass", {{"Cu", "T20"}, {"Zn", "T40"}})));
  SetFP(sample.cal.layers[0].cal, material::CalcConcentrationsAndThickness, true);
  SetFP(sample.cal.layers[1].cal, material::CalcConcentrations, false);
  sample.cal.layers[0].cal.thicknessAnalyte = "Ni";
  sample.cal.SyncLineSets();
  sample.cal.UpdateTemplatePks("T20", {{7.4782, "Ni", "Ka1"}, {8.0478, "Cu", "Ka1"}});
  sample.data = layers::LayerStandardCal(sample.cal);
  sample.data.SetSpectrum("T20", layerstest::MakeSpectrum());
  sample.data.SetSpectrum("T40", layerstest::MakeSpectrum());
  for (assay::SpectrumStruct& s : sample.data.spectra) sample.cal.MarkSpectrum(s.spectrum, s.name);
  material::BaseStandardCal& ni = sample.data.layers[0];
  ni.SetC(0, 100.0, 0.0);
  ni.SetI(0, 1520.0, 12.0);
  ni.thickness = 2.5e-5;  // 250 nm
  ni.thicknessError = 1e-6;
  ni.density = 8.9;
  material::BaseStandardCal& cu = sample.data.layers[1];
  cu.SetC(0, 62.5, 0.5);
  cu.SetC(1, 37.5, 0.4);
  cu.SetI(0, 8000.0, 30.0);
  cu.SetI(1, 2500.0, 20.0);
  sample.iterations = 7;
  sample.error = "Success";
  sample.warnings = "No Warnings";
  return sample;
}

// A screenshot of the window under artifacts/ of the source folder, after
// the paints settle: the X server's pixels (the toolkit's screen context
// keeps its first picture within one process), else a blit.
inline void SaveScreenshot(wxWindow& window, const std::string& file) {
  window.Raise();
  window.Refresh();
  window.Update();
  for (int i = 0; i < 50; ++i) {
    wxTheApp->Yield(true);
    wxMilliSleep(10);
  }
  const wxRect r = window.GetScreenRect();
  const std::filesystem::path dir = std::filesystem::path(VELRIX_TEST_ARTIFACTS_DIR);
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / file;
  std::filesystem::remove(path);
  const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                              "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " '" + path.string() + "'";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
    wxBitmap shot(r.width, r.height);
    {
      wxMemoryDC memory(shot);
      wxScreenDC screen;
      memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
  }
}

// The result tree beside a form: the sample and selection the test sets.
class TestResultHost : public layersui::QntLayersFormHost {
public:
  layers::QntLayersSample* sample = nullptr;
  layers::QntLayersSamples* samples = nullptr;
  int sampleLayer = -1;
  int sampleSpectrum = -1;
  std::vector<std::string> selectedLabels;
  std::vector<std::string> renames;
  int changes = 0;

  layers::QntLayersSample* GetLayersSample() override { return sample; }
  layers::QntLayersSamples* GetLayersSamples() override { return samples; }
  int GetSelectedSampleLayer() const override { return sampleLayer; }
  int GetSelectedSampleSpectrum() const override { return sampleSpectrum; }
  void SampleChanged(const std::string* newName, wxWindow*) override {
    ++changes;
    if (newName) {
      renames.push_back(*newName);
      if (sample) sample->name = *newName;
    }
  }

  layers::QntLayerCal* GetLayersCal() override { return sample ? &sample->cal : nullptr; }
  layers::LayerCal* GetSelectedLayer() override { return nullptr; }
  int GetSelectedLayerNum() const override { return -1; }
  layers::LayerStandardCal* GetSelectedStandard() override { return nullptr; }
  int GetSelectedStandardNum() const override { return -1; }
  int GetSelectedStandardLayer() const override { return -1; }
  int GetSelectedStandardSpectrum() const override { return -1; }
  bool CanUseLayersName(const std::string&) override { return true; }
  bool CanUseStandardName(const std::string&) override { return true; }
  void SetCurrentRootLabel(const std::string&) override {}
  void SetCurrentLayerLabel(const std::string&) override {}
  void SetCurrentMaterialRootLabel(const std::string&) override {}
  void LayersChanged(const std::string*, wxWindow*) override { ++changes; }
  void LoadCurrentLayersTree() override {}
  assay::MaterialCal* GetCalMatl() override { return nullptr; }
  material::ui::MaterialFolder GetSelectedFolder() const override { return material::ui::MaterialFolder::None; }
  int GetSelectedPosition() const override { return -1; }
  void SetSelectedLabel(const std::string& label) override { selectedLabels.push_back(label); }
  void SetRootLabel(const std::string&) override {}
  bool CanUseMaterialName(const std::string&) override { return true; }
  void MatlChanged(const std::string*, wxWindow*) override { ++changes; }
};

// The result tree of a document: the selection the test sets, and what the
// document asked of it.
class TestResultTree : public layersui::QntLayersResultTree {
public:
  int sampleSpectrum = -1;
  layers::LayerCal* layer = nullptr;
  assay::MaterialCal* layerCal = nullptr;
  int calStandard = -1, calStandardSpectrum = -1;
  layers::LayerStandardCal* standard = nullptr;
  int standardSpectrum = -1;
  bool clipboardSpectrum = false;
  std::vector<material::ui::AnalysisQueueItem> queued;
  int layersAdded = 0;
  std::vector<std::pair<unsigned, unsigned>> moves;
  std::vector<unsigned> pastes;

  int GetSelectedSampleSpectrum() const override { return sampleSpectrum; }
  void QueueAnalysis(const material::ui::AnalysisQueueItem& item, bool) override { queued.push_back(item); }
  void AddSampleLayer() override { ++layersAdded; }
  layers::LayerCal* SelectedLayer() override { return layer; }
  void MoveSampleLayer(unsigned from, unsigned to) override { moves.emplace_back(from, to); }
  assay::MaterialCal* SelectedLayerCal() override { return layerCal; }
  int SelectedCalStandard() const override { return calStandard; }
  int SelectedCalStandardSpectrum() const override { return calStandardSpectrum; }
  layers::LayerStandardCal* SelectedStandard() override { return standard; }
  int SelectedStandardSpectrum() const override { return standardSpectrum; }
  void PasteSampleSpectrum(unsigned n) override { pastes.push_back(n); }
  bool HoldsSpectrumToPaste() const override { return clipboardSpectrum; }
};

}  // namespace qntlayerstest
