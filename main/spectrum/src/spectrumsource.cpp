// An excitation source spectrum made from a measured spectrum: the fitted
// background as continuum, the marked peaks as characteristic lines.
#include <algorithm>
#include <cmath>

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
  const MarkedPksStruct& pks = spectrum.markedPks;
  for (unsigned i = 0; i < pks.GetNumPks(); ++i) {
    const double e = pks.GetPk(i).energy;
    const double area = pks.GetPkArea(i);
    bool merged = false;
    if (combine) {
      for (size_t k = 0; k < lines.size(); ++k) {
        // Line k is the Compton peak of the source line at this peak's
        // (elastic) energy: the merged line sits at the elastic energy.
        const double ek = lines[k].energy;
        if (ek > 0 && std::fabs(e - kHcKeVAngstrom / (kHcKeVAngstrom / ek - dl)) < lineWidth / 2) {
          SourceLine line{e, lines[k].intensity + area};
          lines.erase(lines.begin() + static_cast<long>(k));
          InsertLine(line);
          merged = true;
          break;
        }
      }
    }
    if (!merged) InsertLine(SourceLine{e, area});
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
