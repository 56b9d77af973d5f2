// Standard factors of buried layers and the attenuation of analyte lines.
#include <cmath>

#include "stack.h"
#include "strata/strata.h"

namespace strata {

double LayerTransmission(const FPCalcStruct* layers, unsigned layer, double energyKeV) {
  if (!layers || layer == 0) return 1.0;
  return detail::Stack(layers, layer).Transmission(layer, energyKeV);
}

double GetAttenuation(const FPCalcStruct* layers, unsigned layer, unsigned analyte) {
  if (!layers || layer == 0) return 1.0;
  // Only the layers above and the analyte's own layer are bound.
  return detail::Stack(layers, layer + 1).Attenuation(layer, analyte);
}

bool CalcLayerStndFacts(const std::atomic<bool>& run, const FPCalcStruct* layers, unsigned layerCount,
                        unsigned layer, unsigned analyte, double& f, double& fErr, ResultStruct& result) {
  result.code = kStndFactsRunning;
  result.iterations = 0;
  const auto fail = [&](int code) {
    result.code = code;
    return false;
  };
  try {
    if (!layers || layer >= layerCount || !layers[layer].calcs || analyte >= layers[layer].n)
      return fail(kStndFactsFailed);
    const FPCalcStruct& l = layers[layer];
    if (!l.I || !l.IErr || !physcore::IsCalcAllocated(l.calcs[analyte]) || l.I[analyte] == 0.0)
      return fail(kStndFactsFailed);
    const detail::Stack stack(layers, layerCount);
    ResultStruct inner;
    bool ok = false;
    double I = l.I[analyte], IErr = l.IErr[analyte];
    if (layer == 0) {
      ok = physcore::CalcStndFactsLayers(run, l, analyte, f, fErr, inner, nullptr);
    } else {
      const physcore::CalcStruct* calc = stack.Calc(layer, analyte);
      if (!calc) return fail(kStndFactsFailed);
      auto copy = detail::CorrectLayer(stack, layer, static_cast<int>(analyte));
      const detail::TablePtr table = stack.Table(layer, *calc);
      ok = physcore::CalcStndFactsLayers(run, copy.rec, analyte, f, fErr, inner, table.get());
      I = copy.I[analyte];
      IErr = copy.IErr[analyte];
    }
    if (!ok) return fail(kStndFactsFailed);
    // The standard's intensity also holds the excitation by the other
    // layers' lines and the same line emitted by the other layers (a film
    // on a substrate of its own element): the factor refers to the whole
    // modelled intensity, as the solve models it.
    const std::vector<detail::OtherLayerLine> others = detail::OtherLayerLines(stack, layer, analyte);
    if ((l.secondary && layerCount > 1) || !others.empty()) {
      const physcore::CalcStruct* calc = stack.Calc(layer, analyte);
      if (!calc) return fail(kStndFactsFailed);
      const detail::TablePtr table = layer > 0 ? stack.Table(layer, *calc) : nullptr;
      physcore::Intensity it;
      double between = 0.0;
      if (!calc->ComputeIntensity(run, analyte, l.C, l.massThickness, l.secondary, l.effects, table.get(), it) ||
          !stack.StackSecondary(run, layer, analyte, *calc, between))
        return fail(kStndFactsFailed);
      // The other layers' emission on the scale of this layer's, whose
      // line the measured intensity was divided by the attenuation A of.
      const double A = stack.Attenuation(layer, analyte);
      double elsewhere = 0.0;
      for (const detail::OtherLayerLine& o : others) {
        double emitted = 0.0;
        if (!detail::OtherLayerEmission(run, stack, o, emitted)) return fail(kStndFactsFailed);
        elsewhere += A > 0.0 ? emitted / A : 0.0;
      }
      const double whole = it.Total() + between + elsewhere;
      if (whole > 0.0) f *= it.Total() / whole;
    }
    const double r = I != 0.0 ? IErr / I : 0.0;
    fErr = std::sqrt(fErr * fErr + r * r);
    result.code = kStndFactsOk;
    result.iterations = inner.iterations;
    return true;
  } catch (...) {
    // The table, when built, is freed by its owner on the way out.
    return fail(kStndFactsException);
  }
}

}  // namespace strata
