// What the multi-layer form tests share: a host standing in for the
// calibration tree, and a calibration of gold on nickel on copper with two
// standards whose spectra are marked by the calibration's line sets.
#pragma once

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../../assay/ui/tests/formtest_support.h"
#include "../../tests/layertest_support.h"
#include "assayui/markedlines.h"
#include "layersui/layerforms.h"
#include "layersui/layersresources.h"
#include "material/fpreduction.h"

namespace layerformstest {

class TestLayersHost : public layersui::LayersFormHost {
public:
  layers::QntLayerCal* cal = nullptr;
  int layer = -1;
  int standard = -1;
  int standardLayer = -1;
  int standardSpectrum = -1;
  std::set<std::string> takenLayersNames;  // what the calibrations window would refuse
  std::vector<std::string> rootLabels, layerLabels, materialRootLabels, selectedLabels, renames;
  int changes = 0;
  int treeReloads = 0;

  layers::QntLayerCal* GetLayersCal() override { return cal; }
  layers::LayerCal* GetSelectedLayer() override {
    return cal && layer >= 0 && static_cast<unsigned>(layer) < cal->GetNLayers() ? &cal->layers[layer] : nullptr;
  }
  int GetSelectedLayerNum() const override { return layer; }
  layers::LayerStandardCal* GetSelectedStandard() override {
    return cal && standard >= 0 && static_cast<size_t>(standard) < cal->standards.size() ? &cal->standards[standard]
                                                                                         : nullptr;
  }
  int GetSelectedStandardNum() const override { return standard; }
  int GetSelectedStandardLayer() const override { return standardLayer; }
  int GetSelectedStandardSpectrum() const override { return standardSpectrum; }
  bool CanUseLayersName(const std::string& name) override { return takenLayersNames.count(name) == 0; }
  bool CanUseStandardName(const std::string& name) override { return cal && cal->CanUseStandardName(name); }
  void SetCurrentRootLabel(const std::string& label) override { rootLabels.push_back(label); }
  void SetCurrentLayerLabel(const std::string& label) override { layerLabels.push_back(label); }
  void SetCurrentMaterialRootLabel(const std::string& label) override { materialRootLabels.push_back(label); }
  void LayersChanged(const std::string* newName, wxWindow*) override {
    ++changes;
    if (newName) {
      renames.push_back(*newName);
      cal->name = *newName;
    }
  }
  void LoadCurrentLayersTree() override { ++treeReloads; }

  // The EDS calibration of the selected layer, as the tree answers it.
  assay::MaterialCal* GetCalMatl() override {
    layers::LayerCal* l = GetSelectedLayer();
    return l ? &l->cal : nullptr;
  }
  material::ui::MaterialFolder GetSelectedFolder() const override { return material::ui::MaterialFolder::None; }
  int GetSelectedPosition() const override { return -1; }
  void SetSelectedLabel(const std::string& label) override { selectedLabels.push_back(label); }
  void SetRootLabel(const std::string&) override {}
  bool CanUseMaterialName(const std::string&) override { return true; }
  void MatlChanged(const std::string*, wxWindow*) override { ++changes; }
};

// An EDS calibration of an FP reduction computing type over (element,
// template, keV) analytes.
inline assay::MaterialCal LayerCalibration(const std::string& name, material::CalcTypes type,
                                           const std::vector<std::tuple<std::string, std::string, double>>& analytes) {
  assay::MaterialCal cal;
  cal.name = name;
  for (const auto& [element, templ, keV] : analytes)
    cal.InsertAnalyte(cal.GetNAnalytes(), assaytest::MakeAnalyte(element, templ, keV));
  cal.SetReduction(material::FundamentalParameters);
  static_cast<material::FPReduction*>(cal.GetReduction())->SetCalcType(type);
  return cal;
}

inline constexpr const char* kTube40 = "Tube 40kV";
inline constexpr const char* kTube20 = "Tube 20kV";

// "Plating": Gold (Au, thickness) on Nickel (Ni and Fe, thickness) on
// Copper (Cu on the 40 kV template, Zn on the 20 kV one, composition); the
// 40 kV line set marks Ni, Cu and Au, the 20 kV one Zn; standards "Std A"
// and "Std B" with a spectrum of each template.
inline layers::QntLayerCal MakePlating() {
  layers::QntLayerCal cal;
  cal.name = "Plating";
  cal.InsertLayer(0, layerstest::MakeLayer("Gold", LayerCalibration("Au cal", material::CalcThickness,
                                                                    {{"Au", kTube40, 9.713}})));
  cal.InsertLayer(1, layerstest::MakeLayer("Nickel", LayerCalibration("Ni cal", material::CalcThickness,
                                                                      {{"Ni", kTube40, 7.478}, {"Fe", kTube40, 6.404}})));
  cal.InsertLayer(2, layerstest::MakeLayer("Copper", LayerCalibration("Cu cal", material::CalcConcentrations,
                                                                      {{"Cu", kTube40, 8.048}, {"Zn", kTube20, 8.639}})));
  cal.SyncLineSets();
  for (const char* name : {"Std A", "Std B"}) {
    layers::LayerStandardCal standard(cal);
    standard.name = name;
    cal.standards.push_back(standard);
  }
  for (layers::LayerStandardCal& s : cal.standards)
    for (const char* t : {kTube40, kTube20}) cal.SetStandardSpectrum(s, t, assaytest::MakeSpectrum());
  cal.UpdateTemplatePks(kTube40, {{7.478, "Ni", "Ka1"}, {8.048, "Cu", "Ka1"}, {9.713, "Au", "La1"}});
  cal.UpdateTemplatePks(kTube20, {{8.639, "Zn", "Ka1"}});
  return cal;
}

class LayerFormTest : public assayformtest::FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    cal = MakePlating();
    layersHost.cal = &cal;
  }
  // The form in the frame, loaded.
  template <class View>
  View* Open() {
    auto* view = Place(new View(frame, &layersHost));
    EXPECT_TRUE(view->UpdateData(false));
    return view;
  }
  void ExpectRefusal(int id, const std::string& caption) { ExpectMessage(layersui::LayersString(id), wxString::FromUTF8(caption)); }

  layers::QntLayerCal cal;
  TestLayersHost layersHost;
};

}  // namespace layerformstest
