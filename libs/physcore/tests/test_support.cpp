/*
 * Supplies the physics tests with an element database, X-ray sources, K line windows and records
 * over owned arrays. The tube beam's fixture is read again on each call and becomes either a
 * continuum with lines or a list of discrete lines. Peak energies come from one database shared by
 * the whole program, loaded at its first use. Missing data ends in an exception rather than a
 * default value, and the source builders hand back handles that the caller must free, for instance
 * through HandleGuard.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace physcore::testing {

std::shared_ptr<const atomdata::ElementDBase> Database() {
  static std::once_flag once;
  static std::shared_ptr<atomdata::DBaseV500> db;
  // An exception leaves the flag unset, so a later call tries the load again with a fresh object.
  std::call_once(once, [] {
    db = std::make_shared<atomdata::DBaseV500>();
    if (!db->Load(PHYSCORE_ELAM_TEXT)) throw std::runtime_error("cannot load the ELAM database: " + db->GetLastError());
    // The tests compute on the subshell shares of the table beside it.
    if (!db->GetTableWarning().empty()) throw std::runtime_error(db->GetTableWarning());
  });
  return db;
}

double DirectShare(const atomdata::Element& el, atomdata::ShellTypes shell, int subshell, double e) {
  const atomdata::Edge& edge = el.GetEdge(static_cast<unsigned>(el.GetEdgePosition(shell, subshell)));
  if (!(e > edge.energy)) return 0.0;
  const auto& t = edge.PhotoShares();
  if (!t.empty() && e >= t.front().energy && e <= t.back().energy) {
    // The strict comparison keeps an energy that occurs twice on its lower side: with points at 5,
    // 7, 7 and 9, E = 7 stays in the first interval and takes the first 7's share.
    size_t i = 0;
    while (i + 1 < t.size() && t[i + 1].energy < e) ++i;
    if (i + 1 == t.size()) return t[i].share;
    // ln share linear in ln E between the points around E.
    const double x = (std::log(e) - std::log(t[i].energy)) / (std::log(t[i + 1].energy) - std::log(t[i].energy));
    return std::exp((1 - x) * std::log(t[i].share) + x * std::log(t[i + 1].share));
  }
  // With a jump of 4 the share is 0.75; a higher edge of jump 1.5 that E has also passed lowers it
  // to 0.5.
  double share = 1.0 - 1.0 / edge.jump;
  for (unsigned k = 0; k < el.GetNumEdges(); ++k) {
    const atomdata::Edge& other = el.GetEdge(k);
    if (other.energy > edge.energy && other.energy < e) share /= other.jump;
  }
  return share;
}

Handle MonoSource(double energyKeV) {
  const FPSourcePt line{energyKeV, 1.0};
  return AllocateSource(0.0, {}, std::span<const FPSourcePt>(&line, 1));
}

std::string DataFile(const std::string& name) {
  const char* dir = std::getenv("VELRIX_TEST_DATA");
  return std::string(dir && *dir ? dir : PHYSCORE_TEST_DATA) + "/" + name;
}

namespace {
struct TubeBeam {
  double kv = 0.0;
  std::vector<FPSourcePt> continuum, lines;
};
TubeBeam ReadTubeBeam() {
  std::ifstream in(DataFile("tube_beam.txt"));
  if (!in) throw std::runtime_error("tube_beam.txt not found");
  TubeBeam beam;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream s(text);
    std::string kind;
    s >> kind;
    if (kind == "voltage") {
      s >> beam.kv;
    } else if (kind == "continuum" || kind == "line") {
      FPSourcePt p;
      s >> p.energy >> p.intensity;
      (kind == "line" ? beam.lines : beam.continuum).push_back(p);
    }
  }
  return beam;
}
}  // namespace

Handle TubeSource() {
  const TubeBeam beam = ReadTubeBeam();
  return AllocateSource(beam.kv, beam.continuum, beam.lines);
}

Handle TubeSourceAsPoints(double step) {
  const TubeBeam beam = ReadTubeBeam();
  const std::vector<FPSourcePt>& c = beam.continuum;
  std::vector<FPSourcePt> points;
  if (step > 0.0) {
    // The continuum is linear between its points (no steps in this one).
    for (size_t i = 0; i + 1 < c.size(); ++i) {
      // An interval wholly above the tube voltage gets hi below lo, hence no cells.
      const double lo = c[i].energy, hi = std::min(c[i + 1].energy, beam.kv);
      // The small subtraction stops rounding from adding a cell: 1.1 - 1.0 over 0.1 comes out just
      // above 1 and must still give one cell.
      const int cells = static_cast<int>(std::ceil((hi - lo) / step - 1e-9));
      for (int k = 0; k < cells; ++k) {
        const double a = lo + (hi - lo) * k / cells, b = lo + (hi - lo) * (k + 1) / cells, m = 0.5 * (a + b);
        // The slope runs to the uncut end point, so cutting at the voltage doesn't change the
        // density. For a linear density, middle times width is exact: from 10 at 1 keV to 30 at 3
        // keV, the cell 1 to 2 carries 15.
        const double density =
            c[i].intensity + (c[i + 1].intensity - c[i].intensity) * (m - lo) / (c[i + 1].energy - lo);
        if (density > 0.0) points.push_back({m, density * (b - a)});
      }
    }
  } else {
    for (size_t i = 0; i < c.size(); ++i) {
      const double left = i > 0 ? c[i].energy - c[i - 1].energy : 0.0;
      const double right = i + 1 < c.size() ? c[i + 1].energy - c[i].energy : 0.0;
      // End points have one neighbour and get half of one interval: a flat 10 at 1, 2 and 4 keV
      // gives 5, 15 and 10, together the area 30.
      const double w = c[i].intensity * 0.5 * (left + right);
      if (w > 0.0) points.push_back({c[i].energy, w});
    }
  }
  points.insert(points.end(), beam.lines.begin(), beam.lines.end());
  return AllocateSource(0.0, {}, points);
}

std::vector<std::pair<std::string, double>> ParseComposition(const std::string& text) {
  std::vector<std::pair<std::string, double>> out;
  std::istringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    // Each item needs its colon; a bare "Fe" would reach stod whole and throw.
    const auto colon = item.find(':');
    out.push_back({item.substr(0, colon), std::stod(item.substr(colon + 1))});
  }
  return out;
}

namespace {
double KLineEnergy(const std::string& symbol, atomdata::ShellTypes origin, int subshell) {
  const atomdata::Element* el = Database()->GetElement(symbol);
  if (!el) throw std::runtime_error("no element " + symbol);
  const int k = el->GetEdgePosition(atomdata::KShell, 1);
  const atomdata::Edge& edge = el->GetEdge(static_cast<unsigned>(k));
  const int l = edge.GetLinePosition(origin, subshell);
  if (l < 0) throw std::runtime_error("no K line for " + symbol);
  return edge.GetLine(static_cast<unsigned>(l)).energy;
}
}  // namespace

Peak KAlpha(const std::string& symbol) {
  const double ka = KLineEnergy(symbol, atomdata::LShell, 3);
  const double kb = KLineEnergy(symbol, atomdata::MShell, 3);
  // The window spans half the width to either side, so at most 0.4 of the gap, which keeps K beta
  // out. A gap of 0.2 keV gives 0.16; from 0.375 keV on the cap of 0.3 holds.
  return {ka, std::min(0.3, 0.8 * (kb - ka))};
}

Peak KBeta(const std::string& symbol) { return {KLineEnergy(symbol, atomdata::MShell, 3), 0.05}; }

// The record points into the vectors, so they must not be resized afterwards.
Record::Record(unsigned n) : calcs(n, 0), I(n, 0.0), IErr(n, 0.0), C(n, 0.0), CErr(n, 0.0), result(n, 0.0) {
  rec.n = n;
  rec.calcs = calcs.data();
  rec.I = I.data();
  rec.IErr = IErr.data();
  rec.C = C.data();
  rec.CErr = CErr.data();
  rec.result = result.data();
}

HandleGuard::~HandleGuard() {
  // Calculations go before the sources they were allocated on.
  for (Handle h : calcs) FreeCalculation(h);
  for (Handle h : sources) FreeSource(h);
}

}  // namespace physcore::testing
