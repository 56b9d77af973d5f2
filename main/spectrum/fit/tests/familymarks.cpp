#include "familymarks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "specsim/specsim.h"
#include "velrixeds/processing.h"
#include "velrixeds/spectrumcounts.h"

namespace familyfit {

FamilySpectrum Load(const std::string& name) {
  FamilySpectrum f;
  try {
    const specsim::Spectrum s = name == "thin" ? specsim::LoadThinMultielement(specsim::ThinMultielementPath())
                                               : specsim::Simulate(specsim::FamilyRecipe(name));
    f.counts = s.counts;
    f.gain = s.gainEV;
    f.offset = s.offsetEV;
    velrixeds::SpectrumCounts view;
    view.counts = f.counts;
    view.gain = f.gain;
    view.offset = f.offset;
    std::vector<specsim::Peak> peaks = s.peaks;
    std::stable_sort(peaks.begin(), peaks.end(), [](const auto& x, const auto& y) { return x.counts > y.counts; });
    std::vector<specsim::Peak> kept;
    for (const specsim::Peak& p : peaks) {
      if (p.kind == specsim::PeakKind::Zero || p.energyKeV < 0.6 || p.energyKeV > view.GetMaxEnergy() / 1000.0)
        continue;
      const double under = view.GetI(p.energyKeV * 1000.0) * 1000.0 * p.fwhmKeV / f.gain;
      if (p.counts < 3.0 * std::sqrt(std::max(under, 1.0))) continue;
      if (std::any_of(kept.begin(), kept.end(),
                      [&](const specsim::Peak& k) { return std::fabs(k.energyKeV - p.energyKeV) < 0.5 * p.fwhmKeV; }))
        continue;
      kept.push_back(p);
      velrixeds::MarkedPk pk;
      pk.energy = p.energyKeV;
      pk.height = view.GetI(p.energyKeV * 1000.0);
      f.lines.AddPk(pk);
    }
  } catch (const std::exception& e) {
    f.why = e.what();
    f.counts.clear();
  }
  return f;
}

velrixeds::Spectrum WithBackground(const FamilySpectrum& f) {
  velrixeds::Spectrum s;
  s.counts = f.counts;
  s.gain = f.gain;
  s.offset = f.offset;
  s.bck = velrixeds::FitBackground(s.counts, s.GetBinMin());
  return s;
}

}  // namespace familyfit
