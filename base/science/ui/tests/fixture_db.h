// A small database of the elements for the browsers' tests, and the
// committed ELAM database for checks against real data.
#pragma once

#include <memory>
#include <vector>

#include "atomdata/atomdata.h"

namespace browsers_test {

inline atomdata::Line MakeLine(double energy, atomdata::ShellTypes origin, int originSub,
                               atomdata::BandTypes band, int index, double p) {
  atomdata::Line l;
  l.energy = energy;
  l.originShell = origin;
  l.originSubshell = originSub;
  l.band = band;
  l.bandIndex = index;
  l.probability = p;
  return l;
}

inline atomdata::EdgeV500 MakeEdge(double energy, double jump, double yield, atomdata::ShellTypes shell,
                                   int subshell, const std::vector<atomdata::Line>& lines) {
  atomdata::EdgeV500 e;
  e.energy = energy;
  e.jump = jump;
  e.yield = yield;
  e.shell = shell;
  e.subshell = subshell;
  for (const auto& l : lines) e.AddLine(l);
  return e;
}

// Relative intensities (1 - 1/J) P W of the fixture's lines.
inline constexpr double kFeKa1 = (1 - 1 / 8.0) * 0.6 * 0.35;  // 0.18375
inline constexpr double kFeKb1 = (1 - 1 / 8.0) * 0.2 * 0.35;  // 0.06125
inline constexpr double kFeLa1 = (1 - 1 / 3.0) * 1.0 * 0.005; // the weakest Fe line
inline constexpr double kMnKa1 = (1 - 1 / 8.0) * 0.6 * 0.3;
inline constexpr double kMnKb1 = (1 - 1 / 8.0) * 0.2 * 0.3;
inline constexpr double kSiKa1 = (1 - 1 / 10.0) * 1.0 * 0.05;

// "Fe": L3 edge 0.708 with La1 0.705; K edge 7.112 with Ka1 6.40 and Kb1
// 7.06. "Mn": K edge 6.539 with Ka1 5.90 and Kb1 6.49. "Si": K edge 1.839
// with Ka1 1.74. Database order Fe, Mn, Si.
inline std::shared_ptr<atomdata::DBaseV500> MakeFixtureDBase() {
  using namespace atomdata;
  auto db = std::make_shared<DBaseV500>();
  ElementV500 fe;
  fe.symbol = "Fe";
  fe.name = "Iron";
  fe.Z = 26;
  fe.A = 55.845;
  fe.density = 7.874;
  fe.boilingPoint = 3134;
  fe.meltingPoint = 1811;
  fe.AddEdge(MakeEdge(7.112, 8.0, 0.35, KShell, 1,
                      {MakeLine(6.40, LShell, 3, BandAlpha, 1, 0.6), MakeLine(7.06, MShell, 3, BandBeta, 1, 0.2)}));
  fe.AddEdge(MakeEdge(0.708, 3.0, 0.005, LShell, 3, {MakeLine(0.705, MShell, 5, BandAlpha, 1, 1.0)}));
  ElementV500 mn;
  mn.symbol = "Mn";
  mn.name = "Manganese";
  mn.Z = 25;
  mn.AddEdge(MakeEdge(6.539, 8.0, 0.3, KShell, 1,
                      {MakeLine(5.90, LShell, 3, BandAlpha, 1, 0.6), MakeLine(6.49, MShell, 3, BandBeta, 1, 0.2)}));
  ElementV500 si;
  si.symbol = "Si";
  si.name = "Silicon";
  si.Z = 14;
  si.AddEdge(MakeEdge(1.839, 10.0, 0.05, KShell, 1, {MakeLine(1.74, LShell, 3, BandAlpha, 1, 1.0)}));
  db->AddElement(fe);
  db->AddElement(mn);
  db->AddElement(si);
  return db;
}

// The committed ELAM database, imported once per test program.
inline std::shared_ptr<const atomdata::DBaseV500> ElamDBase() {
  static std::shared_ptr<const atomdata::DBaseV500> db = [] {
    auto loaded = std::make_shared<atomdata::DBaseV500>();
    return loaded->Load(VELRIX_ELAM_TEXT) ? std::shared_ptr<const atomdata::DBaseV500>(loaded) : nullptr;
  }();
  return db;
}

}  // namespace browsers_test
