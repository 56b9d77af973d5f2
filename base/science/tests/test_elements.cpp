// Element markers on a small database fixture: lines and escape lines,
// the sort, escape peaks of a medium, lookups and the archive versions.
#include <gtest/gtest.h>

#include <memory>

#include "platform/archive.h"
#include "velrix/elements.h"

using namespace velrix;
using platform::Archive;

namespace {

atomdata::EdgeV500 MakeEdge(double energy, double jump, double yield, atomdata::ShellTypes shell,
                            int subshell, std::vector<atomdata::Line> lines) {
  atomdata::EdgeV500 e;
  e.energy = energy;
  e.jump = jump;
  e.yield = yield;
  e.shell = shell;
  e.subshell = subshell;
  for (const auto& l : lines) e.AddLine(l);
  return e;
}

atomdata::Line MakeLine(double energy, atomdata::BandTypes band, int index, double p) {
  atomdata::Line l;
  l.energy = energy;
  l.originShell = atomdata::LShell;
  l.originSubshell = 3;
  l.band = band;
  l.bandIndex = index;
  l.probability = p;
  return l;
}

// "Fe": a K edge (jump 8, yield 0.35) with Ka1 at 6.4 (0.6) and Kb1 at 7.06
// (0.2); "Si": a K edge (jump 10, yield 0.05) with Ka1 at 1.74 (1.0);
// "Zz": a K edge of jump ratio 0.
class ElementsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto db = std::make_shared<atomdata::DBaseV500>();
    atomdata::ElementV500 fe;
    fe.symbol = "Fe";
    fe.name = "Iron";
    fe.Z = 26;
    fe.AddEdge(MakeEdge(7.112, 8.0, 0.35, atomdata::KShell, 1,
                        {MakeLine(6.4, atomdata::BandAlpha, 1, 0.6), MakeLine(7.06, atomdata::BandBeta, 1, 0.2)}));
    atomdata::ElementV500 si;
    si.symbol = "Si";
    si.name = "Silicon";
    si.Z = 14;
    si.AddEdge(MakeEdge(1.839, 10.0, 0.05, atomdata::KShell, 1, {MakeLine(1.74, atomdata::BandAlpha, 1, 1.0)}));
    atomdata::ElementV500 zz;
    zz.symbol = "Zz";
    zz.Z = 99;
    zz.AddEdge(MakeEdge(5.0, 0.0, 0.5, atomdata::KShell, 1, {MakeLine(4.0, atomdata::BandAlpha, 1, 1.0)}));
    db->AddElement(fe);
    db->AddElement(si);
    db->AddElement(zz);
    atomdata::SetDBase(db);
  }
  const atomdata::Element& El(const char* s) { return *atomdata::GetDBase().GetElement(s); }
};

}  // namespace

TEST_F(ElementsTest, LinesAndEscapes) {
  ElementStruct m;
  m.SetElement(El("Fe"), {}, true);
  ASSERT_EQ(m.GetNumPks(), 2);
  EXPECT_NEAR(m.GetPk(0).intensity, (1 - 1 / 8.0) * 0.6 * 0.35, 1e-12);
  EXPECT_EQ(m.GetNumEdges(), 1u);
  EXPECT_EQ(m.name, "Iron");

  // One escape of Si Ka: below Fe Ka only with alpha-only escapes.
  const std::vector<EscapePkStruct> esc = {{"Si", "", "", 1.74, 1.0}};
  m.SetElement(El("Fe"), esc, true);
  ASSERT_EQ(m.GetNumPks(), 3);
  EXPECT_NEAR(m.GetPk(0).energy, 6.4 - 1.74, 1e-12);
  EXPECT_EQ(m.GetPk(0).iupacName.substr(m.GetPk(0).iupacName.size() - 5), "(esc)");
  EXPECT_EQ(m.GetPk(0).band, 11);
  // Without the flag Kb gets one too, unless it is not above the weakest
  // line (Kb itself): so still three.
  m.SetElement(El("Fe"), esc, false);
  EXPECT_EQ(m.GetNumPks(), 3);
  // Escapes no stronger than the weakest line are left out.
  m.SetElement(El("Fe"), {{"Si", "", "", 1.74, 0.3}}, false);
  EXPECT_EQ(m.GetNumPks(), 2);
  // Nor any at or above the line's energy.
  m.SetElement(El("Fe"), {{"X", "", "", 7.5, 1.0}}, false);
  EXPECT_EQ(m.GetNumPks(), 2);
  m.SetElement(El("Zz"), {}, false);
  EXPECT_EQ(m.GetPk(0).intensity, 0.0);
}

TEST(ElementStruct, ExchangeSortAndLookups) {
  ElementStruct m;
  m.lines = {{"2a", "", 2.0, 1.0}, {"2b", "", 2.0, 3.0}, {"1", "", 1.0, 0.0}};
  m.SortPks();
  EXPECT_EQ(m.GetPk(0).iupacName, "1");
  EXPECT_EQ(m.GetPk(1).iupacName, "2b");
  EXPECT_EQ(m.GetPk(2).iupacName, "2a");
  m.lines = {{"a", "", 1.0, 1.0}, {"b", "", 3.0, 2.0}, {"c", "", 5.0, 2.0}};
  EXPECT_EQ(m.GetNearestPk(2.0), 0);
  EXPECT_EQ(m.GetNearestPk(4.9), 2);
  EXPECT_EQ(m.GetMaxPkPos(0.0, 10.0), 1);
  m.lines[1].intensity = 0.0;
  m.lines[2].intensity = -1.0;
  EXPECT_EQ(m.GetMaxPkPos(2.0, 6.0), -1);
  EXPECT_EQ(ElementStruct().GetNearestPk(1.0), -1);
  std::vector<ElementStruct> set(2);
  set[1].symbol = "Fe";
  set[1].name = "Iron";
  EXPECT_EQ(FindPkSetSymbol(set, "Fe"), 1);
  EXPECT_EQ(FindPkSetSymbol(set, "fe"), -1);
  EXPECT_EQ(FindPkSetName(set, "Iron"), 1);
}

TEST_F(ElementsTest, EscapePeaksOfAMedium) {
  std::vector<EscapePkStruct> e;
  ASSERT_TRUE(LoadEscapePks("Si1", e, true));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NEAR(e[0].intensity, (1 - 0.1) * 1.0 * 0.05, 1e-12);
  // Fe1Si1: weights n/T, then the entries below 0.33 of the strongest go
  // (Si Ka at 0.0225 of Fe Ka's 0.0919; Fe Kb at 0.0306 stays).
  e.clear();
  ASSERT_TRUE(LoadEscapePks("Fe1Si1", e, false));
  const double fe = 0.875 * 0.6 * 0.35 / 2, kb = 0.875 * 0.2 * 0.35 / 2;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0].intensity, fe, 1e-12);
  EXPECT_NEAR(e[1].intensity, kb, 1e-12);
  EXPECT_EQ(e[1].symbol, "Fe");
  for (const char* bad : {"Si0", "Xx1", ""}) {
    e.clear();
    EXPECT_FALSE(LoadEscapePks(bad, e, true)) << bad;
    EXPECT_TRUE(e.empty()) << bad;
  }
  e.clear();
  EXPECT_FALSE(LoadEscapePks("Si1Xx1", e, true));
  EXPECT_TRUE(e.empty());
}

TEST_F(ElementsTest, ArchiveVersions) {
  auto line = [](Archive& ar, int version) {
    ar << int32_t{version} << std::string("K-L3") << std::string("K\\sa\\r") << 0.5 << 6.4;
    if (version == 2) ar << int32_t{1} << int32_t{0};
  };
  // Version 1: lines only, edges from the database, default pattern values.
  Archive v1;
  v1 << int32_t{1} << std::string("Iron") << std::string("Fe") << int32_t{1};
  line(v1, 1);
  Archive in1(v1.TakeBuffer());
  ElementStruct m;
  m.patternScale = 5.0;
  m.Serialize(in1);
  ASSERT_EQ(m.GetNumPks(), 1);
  EXPECT_EQ(m.GetPk(0).band, 11);
  EXPECT_EQ(m.GetPk(0).bandIndex, 0);
  ASSERT_EQ(m.GetNumEdges(), 1u);
  EXPECT_EQ(m.GetEdge(0).energy, 7.112);
  EXPECT_EQ(m.patternScale, -1.0);
  // Version 2 with an edge whose shell is out of range.
  Archive v2;
  v2 << int32_t{2} << std::string("Unknown") << std::string("Qq") << int32_t{1} << int32_t{2};
  line(v2, 2);
  v2 << int32_t{1} << 7.1 << int32_t{9} << int32_t{1} << int32_t{1} << 0.7 << int32_t{-1} << int32_t{1};
  Archive in2(v2.TakeBuffer());
  m.Serialize(in2);
  EXPECT_EQ(m.GetPk(0).band, 0);
  EXPECT_EQ(m.GetPk(0).bandIndex, 1);
  EXPECT_EQ(m.GetEdge(0).shell, 5);
  EXPECT_EQ(m.GetEdge(1).shell, 0);
  EXPECT_EQ(m.referenceIntensity, 1.0);
  // Version 3 written byte for byte.
  Archive v3;
  v3 << int32_t{3} << std::string("Iron") << std::string("Fe") << int32_t{1} << int32_t{1} << 120.0 << 0.4;
  line(v3, 2);
  v3 << int32_t{1} << 7.112 << int32_t{0} << int32_t{1};
  const auto bytes = v3.Buffer();
  Archive in3(v3.TakeBuffer());
  m.Serialize(in3);
  EXPECT_EQ(m.patternScale, 120.0);
  Archive out;
  m.Serialize(out);
  EXPECT_EQ(out.Buffer(), bytes);
  // A version-1 marker whose symbol the database lacks has no edges.
  Archive v1b;
  v1b << int32_t{1} << std::string("?") << std::string("Qq") << int32_t{0};
  Archive in4(v1b.TakeBuffer());
  m.Serialize(in4);
  EXPECT_EQ(m.GetNumEdges(), 0u);
  // Unknown versions.
  for (auto [bytes99, name] : {std::pair{0, "ElementStructSerialize"}}) {
    Archive bad;
    bad << int32_t{4};
    Archive b(bad.TakeBuffer());
    try {
      m.Serialize(b);
      FAIL();
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.name(), name) << bytes99;
    }
  }
  for (int which = 0; which < 2; ++which) {
    Archive bad;
    bad << int32_t{7};
    Archive b(bad.TakeBuffer());
    try {
      if (which == 0) LineStruct().Serialize(b); else LineEdgeStruct().Serialize(b);
      FAIL();
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
      EXPECT_EQ(e.name(), "LineStructSerialize");
    }
  }
}
