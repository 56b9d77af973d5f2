// The spectrum text and the measured thin-sample spectrum.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "atomdata/atomdata.h"
#include "specsim/specsim.h"

namespace specsim {

namespace {

std::string G(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The Ka energy of an element: its Ka lines' mean weighted by probability.
double KAlphaKeV(const char* symbol) {
  // Simulate loads the database; the loader may run first.
  if (atomdata::GetDBase().GetNumElements() == 0) atomdata::GetDBase().Load(SPECSIM_ELAM_TEXT);
  const atomdata::Element* el = atomdata::GetDBaseSnapshot()->GetElement(symbol);
  if (!el) throw std::runtime_error(std::string("no ") + symbol + " in the database of the elements");
  const atomdata::Edge& k = el->GetEdge(static_cast<unsigned>(el->GetEdgePosition(atomdata::KShell, 1)));
  double sum = 0.0, weight = 0.0;
  for (const atomdata::Line& l : k.Lines())
    if (l.band == atomdata::BandAlpha) {
      sum += l.energy * l.probability;
      weight += l.probability;
    }
  return sum / weight;
}

// The centroid (channel, fractional) of the peak whose maximum (of the
// counts averaged over 9 channels) lies within `reach` channels of `near`:
// over `half` channels either side of it, above the straight line between
// the window's two ends.
double PeakCentroid(const std::vector<uint32_t>& counts, long near, long reach, long half) {
  const long n = static_cast<long>(counts.size());
  const auto mean = [&](long i, long w) {
    double s = 0.0;
    for (long k = i - w; k <= i + w; ++k) s += counts[static_cast<size_t>(std::clamp(k, 0L, n - 1))];
    return s / static_cast<double>(2 * w + 1);
  };
  long top = near;
  for (long i = near - reach; i <= near + reach; ++i)
    if (mean(i, 4) > mean(top, 4)) top = i;
  const long lo = top - half, hi = top + half;
  if (lo < 1 || hi + 1 >= n) throw std::runtime_error("a calibration peak lies at the spectrum's end");
  const double bl = mean(lo, 1), bh = mean(hi, 1);
  double s = 0.0, w = 0.0;
  for (long i = lo; i <= hi; ++i) {
    const double v = counts[static_cast<size_t>(i)] - (bl + (bh - bl) * static_cast<double>(i - lo) / (hi - lo));
    if (v <= 0.0) continue;
    s += v * static_cast<double>(i);
    w += v;
  }
  return w > 0.0 ? s / w : static_cast<double>(top);
}

}  // namespace

std::string ToSpectrumText(const Spectrum& s) {
  std::string text = "X-ray Fluorescence EDS Spectrum\r\nGain (eV/channel)\t" + G(s.gainEV) +
                     "\r\nOffset E (eV)\t" + G(s.offsetEV) + "\r\n\r\nCounts\r\n";
  text.reserve(text.size() + s.counts.size() * 8);
  for (uint32_t c : s.counts) {
    text += std::to_string(c);
    text += "\r\n";
  }
  return text;
}

void WriteSpectrumText(const std::filesystem::path& path, const Spectrum& s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = ToSpectrumText(s);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path ThinMultielementPath() {
  if (const char* env = std::getenv("SPECSIM_REAL_SPECTRA")) return std::filesystem::path(env) / "thin-multielement.counts";
  const std::filesystem::path source = SPECSIM_SOURCE_DIR;
  for (const std::filesystem::path& p :
       {source / ".." / "shared", source / ".." / ".." / "shared", std::filesystem::path("/work/shared")}) {
    const auto f = p / "data" / "real-spectra" / "thin-multielement.counts";
    std::error_code ec;
    if (std::filesystem::exists(f, ec)) return f;
  }
  return "/work/shared/data/real-spectra/thin-multielement.counts";
}

Spectrum LoadThinMultielement(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Spectrum s;
  s.name = "thin-multielement";
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || !std::isfinite(v) || v < 0.0)
      throw std::runtime_error(file.string() + " holds \"" + word + "\" where a count belongs");
    s.counts.push_back(static_cast<uint32_t>(std::lround(v)));
  }
  if (s.counts.size() < 2048) throw std::runtime_error(file.string() + " holds too few channels");
  // Co Ka lies near channel 1474 (the detector has a large offset), Zn Ka
  // about 340 channels above it.
  const double co = PeakCentroid(s.counts, 1474, 12, 15), zn = PeakCentroid(s.counts, 1813, 12, 15);
  const double eCo = KAlphaKeV("Co") * 1000.0, eZn = KAlphaKeV("Zn") * 1000.0;
  s.gainEV = (eZn - eCo) / (zn - co);
  s.offsetEV = eCo - (co + 0.5) * s.gainEV;
  s.expected.assign(s.counts.begin(), s.counts.end());
  return s;
}

}  // namespace specsim
