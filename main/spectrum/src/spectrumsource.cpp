// An excitation source spectrum made from a measured spectrum: the fitted
// background as continuum, the marked peaks as characteristic lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "velrixeds/spectrum.h"

namespace velrixeds {

namespace {
constexpr double kHcKeVAngstrom = 12.3981;
}

SpectrumSourceSettings::SpectrumSourceSettings(const Spectrum& spectrum, double lineWidthKeV)
    : energy((spectrum.GetNPts() * spectrum.gain + spectrum.offset) / 1000.0), lineWidth(lineWidthKeV) {
  LoadLines(true, spectrum);
}

void SpectrumSourceSettings::LoadLines(bool combine, const Spectrum& spectrum) {
  const double dl = spectrum.optics.GetComptonWavelengthShift();
  lines.clear();
  // Lines that took in their elastic peak: each Compton line pairs once.
  std::vector<bool> paired;
  const MarkedPksStruct& pks = spectrum.markedPks;
  for (unsigned i = 0; i < pks.GetNumPks(); ++i) {
    const double e = pks.GetPk(i).energy;
    const double area = pks.GetPkArea(i);
    bool merged = false;
    if (combine) {
      for (size_t k = 0; k < lines.size(); ++k) {
        // Line k is the Compton peak of the source line at this peak's
        // (elastic) energy when this peak lies above it by the Compton shift
        // at that energy: within half the line width, and within half the
        // shift itself, so that neighbouring lines a few tens of eV from a
        // low-energy elastic position are not taken for its Compton peak.
        // The merged line keeps line k's energy.
        const double ek = lines[k].energy;
        if (paired[k] || !(ek > 0) || kHcKeVAngstrom / ek - dl <= 0) continue;
        const double elastic = kHcKeVAngstrom / (kHcKeVAngstrom / ek - dl);
        const double tolerance = std::min(lineWidth, elastic - ek) / 2;
        if (std::fabs(e - elastic) < tolerance) {
          lines[k].intensity += area;
          paired[k] = true;
          merged = true;
          break;
        }
      }
    }
    if (!merged) {
      const int at = InsertLine(SourceLine{e, area});
      paired.insert(paired.begin() + at, false);
    }
  }
}

int SpectrumSourceSettings::InsertLine(const SourceLine& line) {
  const auto at = std::upper_bound(lines.begin(), lines.end(), line.energy,
                                   [](double e, const SourceLine& l) { return e < l.energy; });
  const auto inserted = lines.insert(at, line);
  return static_cast<int>(inserted - lines.begin());
}

int SpectrumSourceSettings::SetLineEnergy(unsigned i, double energyKeV) {
  if (i >= lines.size() || !std::isfinite(energyKeV) || energyKeV < 0) return -1;
  SourceLine line = lines[i];
  line.energy = energyKeV;
  lines.erase(lines.begin() + i);
  return InsertLine(line);
}

bool SpectrumSourceSettings::FillSource(const Spectrum& spectrum, velrix::SourceDistribution& out) const {
  out.energy = energy;
  out.current = current;
  out.type = velrix::SourceXRays;
  out.continuum.clear();
  out.lines.clear();
  if (spectrum.HasBck() && numPoints > 1) {
    for (int i = 0; i < numPoints; ++i) {
      const double e = i * energy / (numPoints - 1);
      out.AddContinuum(velrix::SourceDataPt{spectrum.GetBck(1000.0 * e), e});
    }
  }
  for (const SourceLine& l : lines) {
    const double b = spectrum.GetBck(1000.0 * l.energy);
    velrix::CharLine line;
    line.energy = l.energy;
    line.intensity = b != 0 ? l.intensity / b : l.intensity;
    out.AddLine(line);
  }
  return !out.continuum.empty() || !out.lines.empty();
}

}  // namespace velrixeds
