// The optics of a stack of layers: transmissions of the layers above a
// layer, the absorption of analyte lines on their way out, incident-beam
// attenuation tables and the measured-intensity correction of buried layers.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "strata/strata.h"

namespace strata::detail {

struct TableDeleter {
  void operator()(AttenuationStruct* table) const { physcore::FreeAttenuationStruct(table); }
};
using TablePtr = std::unique_ptr<AttenuationStruct, TableDeleter>;

// Binds the calculations of every analyte of every layer once; reads the
// layers' concentrations and mass thicknesses live, so that a solve that
// rewrites them sees the new transmissions at once.
class Stack {
 public:
  Stack(const FPCalcStruct* layers, unsigned count);

  unsigned Count() const { return count_; }
  const FPCalcStruct& Layer(unsigned k) const { return layers_[k]; }
  // Calculation of analyte a of layer k; null when there is none.
  const physcore::CalcStruct* Calc(unsigned k, unsigned a) const;
  // The layer's first calculation (its composition for the attenuation).
  const physcore::CalcStruct* FirstCalc(unsigned k) const { return first_[k].get(); }

  // sum_{i<k} mu_i(E) t_i, each term weighted by the layer's relative
  // thickness error when withErrors is set.
  double MuT(unsigned k, double energyKeV, bool withErrors = false) const;
  double Transmission(unsigned k, double energyKeV) const;
  // A = T_k(E)^(1/g) of a line at E leaving through the layers above k.
  double LineAttenuation(unsigned k, double energyKeV, double g) const;
  // A of analyte a of layer k with the line and g of its own calculation.
  double Attenuation(unsigned k, unsigned a) const;
  // Relative error of that attenuation from the thickness errors above:
  // 1 - exp(sum mu_i t_i delta_i / g); only its square is meaningful.
  double AttenuationError(unsigned k, unsigned a) const;

  // Secondary fluorescence of analyte a of layer k (computed with calc, its
  // calculation or a copy of it) excited by the lines of the other layers,
  // on the scale of the layer's own theoretical intensity; 0 when the
  // layer's secondary flag is off.  False when stopped.
  bool StackSecondary(const std::atomic<bool>& run, unsigned k, unsigned a, const physcore::CalcStruct& calc,
                      double& out) const;

  // The absorption edges of the layers above k (where their transmission
  // steps).
  std::vector<double> EdgesAbove(unsigned k) const;
  // Incident-beam table of calc under the layers above k; null for k = 0.
  // Throws std::runtime_error when physcore cannot build it.
  TablePtr Table(unsigned k, const physcore::CalcStruct& calc) const;

  // I := I / A and I_err := sqrt(e^2 + r^2) I in the given arrays for
  // analyte a of layer k (I := 1e38 when A = 0).
  void CorrectIntensity(unsigned k, unsigned a, double& I, double& IErr) const;

 private:
  const FPCalcStruct* layers_;
  unsigned count_;
  std::vector<std::shared_ptr<const physcore::CalcStruct>> first_;
  std::vector<std::vector<std::shared_ptr<const physcore::CalcStruct>>> calcs_;
};

// Where else a line of layer k comes from: analyte index of the same line in
// layer m, with m's calculation bound to layer k's source.
struct OtherLayerLine {
  unsigned m;
  unsigned analyte;
  std::shared_ptr<const physcore::CalcStruct> calc;
};
// Every other layer of the stack whose calculation measures the line of
// analyte a of layer k.
std::vector<OtherLayerLine> OtherLayerLines(const Stack& stack, unsigned k, unsigned a);
// What such a layer emits of the line at the surface: its primary and
// secondary (with the further effects its flags say), the excitation by the
// other layers' lines, through the layers above it; on the scale of the
// theoretical intensities.  False when stopped or not computable.
bool OtherLayerEmission(const std::atomic<bool>& run, const Stack& stack, const OtherLayerLine& line, double& out);

// A layer record over its own copies of the intensity arrays.
struct CorrectedLayer {
  FPCalcStruct rec;
  std::vector<double> I, IErr;
};
// A copy of layer k whose intensities of the listed analytes (all when
// analyte < 0) are corrected for the layers above; k = 0 copies unchanged.
CorrectedLayer CorrectLayer(const Stack& stack, unsigned k, int analyte);

}  // namespace strata::detail
