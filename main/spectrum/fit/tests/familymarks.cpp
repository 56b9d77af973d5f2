/*
 * Turns a named spectrum, simulated or measured, into counts, calibration and a list of peak
 * marks. Load gathers the generator's peaks, optionally adds escape peaks, then keeps those that
 * stand out of the counts, strongest first. WithBackground takes that result on to a spectrum
 * record, while FromSimulated builds one straight from a simulation. LabelledNear checks the
 * element matches on a record's marks.
 */
#include "familymarks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "specsim/specsim.h"
#include "velrixeds/processing.h"
#include "velrixeds/spectrumcounts.h"

namespace familyfit {

FamilySpectrum Load(const std::string& name, bool scatterEscapes) {
  FamilySpectrum f;
  try {
    const bool thin = name == "thin";
    const specsim::Recipe recipe = thin ? specsim::Recipe{} : specsim::FamilyRecipe(name);
    const specsim::Spectrum s =
        thin ? specsim::LoadThinMultielement(specsim::ThinMultielementPath()) : specsim::Simulate(recipe);
    f.counts = s.counts;
    f.gain = s.gainEV;
    f.offset = s.offsetEV;
    velrixeds::SpectrumCounts view;
    view.counts = f.counts;
    view.gain = f.gain;
    view.offset = f.offset;
    std::vector<specsim::Peak> peaks = s.peaks;
    if (scatterEscapes && !thin) {
      // The counts hold the escape peaks of the scatter peaks too; the
      // generator lists those of the fluorescence lines alone.
      const specsim::Detector& det = recipe.detector;
      // Dividing a peak's counts by this share restores the events in its tail and shelf. With
      // fractions 0.02 and 0.03, 9500 counts become 10000 events; an escape probability of 0.01
      // then gives 10000 * 0.01 / 0.99, about 101 escape counts.
      const double core = 1.0 - det.tailFraction - det.shelfFraction;
      for (const specsim::Peak& p : s.peaks) {
        if (p.kind != specsim::PeakKind::Rayleigh && p.kind != specsim::PeakKind::Compton) continue;
        const double esc = det.escape ? specsim::EscapeProbability(p.energyKeV) : 0.0;
        const double e = p.energyKeV - specsim::SiKaKeV();
        if (!(esc > 0.0 && esc < 1.0) || e <= 0.0) continue;
        peaks.push_back({specsim::PeakKind::Escape, p.label + " escape", p.element, e, specsim::FwhmKeV(det, e),
                         p.counts / core * esc / (1.0 - esc)});
      }
    }
    // Strongest first, so that among close peaks the strongest claims the mark.
    std::stable_sort(peaks.begin(), peaks.end(), [](const auto& x, const auto& y) { return x.counts > y.counts; });
    std::vector<specsim::Peak> kept;
    for (const specsim::Peak& p : peaks) {
      if (p.kind == specsim::PeakKind::Zero || p.energyKeV < 0.6 || p.energyKeV > view.GetMaxEnergy() / 1000.0)
        continue;
      // Counts per channel times the FWHM in channels: 100 counts at 0.15 keV and 10 eV per
      // channel give 1500, so a peak needs about 116 counts.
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
    // Empty counts are how callers recognise a failed load.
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

// The background stays unset here.
velrixeds::Spectrum FromSimulated(const specsim::Spectrum& sim) {
  velrixeds::Spectrum s;
  s.counts = sim.counts;
  s.gain = sim.gainEV;
  s.offset = sim.offsetEV;
  s.liveTime = sim.liveTimeS;
  s.countTime = sim.realTimeS;
  return s;
}

bool LabelledNear(const velrixeds::Spectrum& s, const char* symbol, double keV, double toleranceKeV) {
  for (const velrixeds::MarkedPk& pk : s.markedPks.pks)
    if (std::fabs(pk.energy - keV) < toleranceKeV && pk.GetMatch(symbol) >= 0) return true;
  return false;
}

}  // namespace familyfit
