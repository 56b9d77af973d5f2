/*
 * Builds noise-free model spectra and turns them into integer counts. AddElement fills a
 * SpectrumModel with lines from the database, Expected sums the continuum and the peaks into mean
 * counts, and PoissonCounts or Rounded converts those means. Energies are in keV, while gain,
 * offset and the peak arithmetic on channels are in eV.
 */
#include "synthspectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace synth {

namespace {
constexpr double kSiKEdge = 1.839;    // keV
constexpr double kSiKa = 1.740;       // keV
double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
}  // namespace

double DetectorFWHM(double e) {
  // FWHM^2 = noise^2 + 2.355^2 F eps E, with F = 0.115 and eps = 3.85 eV.
  const double k = 2.3548 * 2.3548 * 0.115 * 3.85e-3;  // keV
  // Solved so that the width at 5.895 keV is exactly 0.130 keV; the noise part alone comes to
  // about 0.049 keV.
  const double noise2 = 0.130 * 0.130 - k * 5.895;
  return std::sqrt(noise2 + k * e);
}

std::vector<double> SpectrumModel::Continuum() const {
  std::vector<double> c(channels, 0.0);
  for (unsigned i = 0; i < channels; ++i) {
    const double e = ((i + 0.5) * gain + offset) / 1000.0;
    double v = linearA + linearB * e;
    // The e > 0 test keeps a negative offset from dividing by zero or flipping the sign; the
    // exponential damps low energies, to 0.37 at 1.2 keV.
    if (kramers != 0.0 && e > 0.0 && e < tubeKeV) v += kramers * (tubeKeV - e) / e * std::exp(-std::pow(1.2 / e, 3));
    c[i] = std::max(v, 0.0);
  }
  return c;
}

std::vector<double> SpectrumModel::Expected() const {
  std::vector<double> m = Continuum();
  auto addGaussian = [&](double e0, double area) {
    const double sigma = DetectorFWHM(e0) / 2.3548 * 1000.0;  // eV
    const double centre = e0 * 1000.0;
    // Clamped to the channel range, so a peak far outside gives c0 > c1 and adds nothing. At 5.895
    // keV with 10 eV channels, sigma is about 55 eV and the loop runs from 545 to 633.
    const int c0 = std::max(0, static_cast<int>((centre - 8 * sigma - offset) / gain));
    const int c1 = std::min(static_cast<int>(channels) - 1, static_cast<int>((centre + 8 * sigma - offset) / gain));
    for (int i = c0; i <= c1; ++i) {
      const double lo = i * gain + offset, hi = lo + gain;
      // Integrating over the channel, not sampling its centre, keeps the summed counts equal to
      // area at any gain.
      m[i] += area * (Phi((hi - centre) / sigma) - Phi((lo - centre) / sigma));
    }
  };
  for (const Line& l : lines) {
    addGaussian(l.energyKeV, l.area);
    if (escapeFraction > 0.0 && l.energyKeV > kSiKEdge) addGaussian(l.energyKeV - kSiKa, l.area * escapeFraction);
  }
  return m;
}

std::vector<uint32_t> PoissonCounts(const std::vector<double>& means, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> out(means.size());
  for (size_t i = 0; i < means.size(); ++i) {
    // The distribution needs a positive mean; skipped channels stay 0 and draw nothing from the
    // generator.
    if (means[i] <= 0.0) continue;
    std::poisson_distribution<uint32_t> draw(means[i]);
    out[i] = draw(rng);
  }
  return out;
}

std::vector<uint32_t> Rounded(const std::vector<double>& means) {
  std::vector<uint32_t> out(means.size());
  for (size_t i = 0; i < means.size(); ++i) out[i] = static_cast<uint32_t>(std::lround(std::max(means[i], 0.0)));
  return out;
}

void AddElement(SpectrumModel& model, const atomdata::ElementDBase& db, const std::string& symbol, double totalArea,
                double maxKeV) {
  const atomdata::Element* el = db.GetElement(symbol);
  if (!el) return;
  std::vector<Line> lines;
  double maxG = 0.0;
  for (unsigned e = 0; e < el->GetNumEdges(); ++e) {
    const atomdata::Edge& edge = el->GetEdge(e);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const double en = edge.GetLine(l).energy;
      if (en < 0.5 || en > maxKeV) continue;
      // Until the scaling below, area holds the relative intensity.
      lines.push_back({en, edge.GetLineI(l)});
      maxG = std::max(maxG, edge.GetLineI(l));
    }
  }
  // Summing only the kept lines makes their areas add up to totalArea: intensities 100, 50 and 0.1
  // with 300 counts give 200, 100 and no third line.
  double sum = 0.0;
  for (const Line& l : lines)
    if (l.area >= 0.002 * maxG) sum += l.area;
  for (const Line& l : lines)
    if (l.area >= 0.002 * maxG) model.lines.push_back({l.energyKeV, totalArea * l.area / sum});
}

const atomdata::ElementDBase* LoadProgramDatabase(std::string& why) {
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  const std::filesystem::path path = std::filesystem::path(dir ? dir : ".") / "atomdatav6.edb";
  atomdata::ElementDBase& db = atomdata::GetDBase();
  if (!db.Load(path.string())) {
    why = "no element database at " + path.string() + ": " + db.GetLastError();
    return nullptr;
  }
  return &db;
}

SpectrumModel StainlessSteel(const atomdata::ElementDBase& db) {
  SpectrumModel m;
  m.escapeFraction = 0.004;
  m.kramers = 6.0;
  m.linearA = 2.0;
  AddElement(m, db, "Fe", 1.2e6);
  AddElement(m, db, "Cr", 3.5e5);
  AddElement(m, db, "Ni", 1.6e5);
  AddElement(m, db, "Mn", 3.0e4);
  AddElement(m, db, "Mo", 6.0e4);
  return m;
}

}  // namespace synth
