#include "velrixeds/identify.h"

#include <cmath>

namespace velrixeds {

LineRange GetLineRange(const SpectrumCounts& spectrum) {
  return {spectrum.GetMinEnergy() / 1000.0, spectrum.GetMaxEnergy() / 1000.0};
}

double ComptonEnergy(double e, double dl) { return 12.3981 / (12.3981 / e + dl); }

namespace {
struct Candidate {
  double energy;
  double g;
  int shell;
  int band;
  int num;
};
}  // namespace

void IdentifyElement(const atomdata::Element& element, const LineRange& range, const SearchSettings& settings,
                     MarkedPksStruct& peaks, MatchedElementStruct& found) {
  double maxI = 0.0;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l)
      if (range.Contains(edge.GetLine(l).energy)) maxI = std::max(maxI, edge.GetLineI(l));
  }
  if (!(maxI > 0.0)) return;

  std::vector<Candidate> candidates;
  int strongest = -1;
  for (unsigned e = 0; e < element.GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element.GetEdge(e);
    for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
      const atomdata::Line& line = edge.GetLine(l);
      const double g = edge.GetLineI(l);
      if (!range.Contains(line.energy) || g == 0.0 || 100.0 * g / maxI < settings.minimumI) continue;
      if (strongest < 0 || g > candidates[strongest].g) strongest = static_cast<int>(candidates.size());
      candidates.push_back({line.energy, g, static_cast<int>(edge.shell), static_cast<int>(line.band),
                            static_cast<int>(line.bandIndex)});
    }
  }
  if (candidates.empty()) return;

  const double tol = settings.searchThreshold / 2.0;
  int total = 0;
  const unsigned np = peaks.GetNumPks();
  for (unsigned i = 0; i < np; ++i) {
    MarkedPk& pk = peaks.GetPk(i);
    const double ei = pk.energy;
    double low = i == 0 ? (range.lo + ei) / 2.0 : (peaks.GetPk(i - 1).energy + ei) / 2.0;
    double high = i + 1 == np ? (range.hi + ei) / 2.0 : (peaks.GetPk(i + 1).energy + ei) / 2.0;
    if (ei - low > tol) low = ei - tol;
    if (high - ei > tol) high = ei + tol;
    int c = 0, best = -1;
    double s = 0.0, w = 0.0;
    for (int j = 0; j < static_cast<int>(candidates.size()); ++j) {
      const Candidate& cand = candidates[j];
      if (cand.energy < low || cand.energy > high) continue;
      ++c;
      s += cand.g;
      w += cand.energy * cand.g;
      if (best < 0 || cand.g > candidates[best].g) best = j;
    }
    if (c == 0) continue;
    MatchedPk m;
    m.symbol = element.symbol;
    m.series = candidates[best].shell;
    m.band = candidates[best].band;
    m.num = candidates[best].num;
    m.totalRelI = s;
    m.weightedEnergy = w / s;
    m.strongest = best == strongest;
    pk.matches.push_back(m);
    total += c;
  }
  if (total > 0) found.elements.push_back({element.symbol, static_cast<int>(candidates.size()), total, maxI});
}

void SearchSourceMatches(const ScatterSource& source, const SearchSettings& settings, MarkedPksStruct& peaks,
                         MatchedElementStruct& found) {
  const double dl = source.comptonShiftAngstrom;
  const double tol = settings.searchThreshold / 2.0;
  int compton = 0, elastic = 0;
  for (MarkedPk& pk : peaks.pks) {
    for (double e : source.lineEnergiesKeV) {
      if (e == 0.0) continue;
      const double ec = ComptonEnergy(e, dl);
      MatchedPk m;
      m.series = 6;
      m.band = 11;
      m.totalRelI = 1.0;
      m.num = 0;
      m.strongest = true;
      if (std::fabs(ec - pk.energy) < tol) {
        m.symbol = "CS";
        m.weightedEnergy = ec;
        pk.matches.push_back(m);
        ++compton;
      } else if (std::fabs(e - pk.energy) < tol) {
        m.symbol = "ES";
        m.weightedEnergy = e;
        pk.matches.push_back(m);
        ++elastic;
      }
    }
  }
  const int lines = static_cast<int>(source.lineEnergiesKeV.size());
  if (compton > 0) found.elements.push_back({"CS", lines, compton, 0.0});
  if (elastic > 0) found.elements.push_back({"ES", lines, elastic, 0.0});
}

void SelectBestElements(const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found) {
  auto& els = found.elements;
  for (int e = static_cast<int>(els.size()) - 1; e >= 0; --e) {
    const std::string symbol = els[e].symbol;
    bool supported = false;
    for (const MarkedPk& pk : peaks.pks) {
      const int m = pk.GetMatch(symbol);
      if (m >= 0 && pk.matches[m].strongest) {
        supported = true;
        break;
      }
    }
    if (supported) continue;
    for (MarkedPk& pk : peaks.pks) {
      const int m = pk.GetMatch(symbol);
      if (m >= 0) pk.matches.erase(pk.matches.begin() + m);
    }
    els.erase(els.begin() + e);
  }

  for (MarkedPk& pk : peaks.pks) {
    for (int n = static_cast<int>(pk.matches.size()) - 1; n >= 0; --n) {
      const MatchedPk& mn = pk.matches[n];
      const int e = found.FindElement(mn.symbol);
      if (e < 0 || els[e].numMatches != 1 || (settings.singleStrongLines && mn.strongest)) continue;
      for (int j = 0; j < n; ++j) {
        const MatchedPk& mj = pk.matches[j];
        const int fj = found.FindElement(mj.symbol);
        if ((fj >= 0 && els[fj].numMatches > 1) || (mj.strongest && settings.singleStrongLines)) {
          pk.matches.erase(pk.matches.begin() + n);
          els.erase(els.begin() + e);
          break;
        }
      }
    }
  }
}

void IdentifyElements(const atomdata::ElementDBase& dbase, const LineRange& range, const ScatterSource& source,
                      const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found) {
  found.elements.clear();
  peaks.RemoveAllElements();
  dbase.EnumElements([&](const atomdata::Element& element) {
    IdentifyElement(element, range, settings, peaks, found);
    return true;
  });
  if (settings.includeSourceLines) SearchSourceMatches(source, settings, peaks, found);
  if (!settings.findAll) SelectBestElements(settings, peaks, found);
}

bool LoadElementDatabase(const std::string& path, std::string& error) {
  atomdata::ElementDBase& db = atomdata::GetDBase();
  if (!db.Load(path)) {
    error = "The database of the elements \"" + path + "\" could not be read: " + db.GetLastError();
    return false;
  }
  if (db.GetNumElements() == 0) {
    error = "The database of the elements \"" + path + "\" holds no elements.";
    return false;
  }
  error.clear();
  return true;
}

}  // namespace velrixeds
