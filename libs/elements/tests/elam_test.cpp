// The ELAM text import, on short synthetic texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"

using namespace atomdata;

namespace {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::vector<uint8_t> ElamText(const std::vector<std::string>& lines, const std::string& eol = "\r") {
  std::string header = "//ElamDB12.txt";
  header += '\0';
  header += "// test";
  header.resize(127, ' ');
  header += '\r';
  std::string text = header;
  for (const std::string& l : lines) text += l + eol;
  return {text.begin(), text.end()};
}

// Photo rows (ln E in eV) with ln sigma linear in ln E: sigma = 1e6 (E/1 keV)^-3
// (cm^2/g), split at the edges given in eV by repeated rows.
std::vector<std::string> PhotoRows(const std::vector<double>& energiesEv,
                                   const std::vector<double>& edgesEv) {
  std::vector<std::string> rows;
  auto row = [&](double eV, double scale) {
    const double lnE = std::log(eV);
    const double lnSigma = std::log(1e6 * scale) - 3.0 * (lnE - std::log(1000.0));
    rows.push_back("  " + Num(lnE) + " " + Num(lnSigma) + " 0");
  };
  size_t edge = 0;
  double scale = 1.0;
  for (double eV : energiesEv) {
    while (edge < edgesEv.size() && edgesEv[edge] <= eV) {
      row(edgesEv[edge], scale);
      scale *= 5.0;
      row(edgesEv[edge], scale);
      ++edge;
    }
    row(eV, scale);
  }
  return rows;
}

std::vector<std::string> ScatterRows() {
  std::vector<std::string> rows;
  for (double eV : {100.0, 1000.0, 10000.0, 100000.0, 1000000.0}) {
    const double lnE = std::log(eV);
    rows.push_back("  " + Num(lnE) + " " + Num(2.0 - 0.5 * lnE) + " 0 " + Num(-1.0 + 0.1 * lnE) +
                   " 0");
  }
  return rows;
}

// An iron-like element: the L edges listed after K to check the sorting, and
// an M1 edge below the first table row, as in the real tables.  After the
// import the edges are M1, L3, L2, K.
std::vector<std::string> ElementText(const std::string& head, const std::vector<std::string>& kLines,
                                 const std::vector<std::string>& l3Extra = {}) {
  std::vector<std::string> t = {head, "Edge K 7112 0.35 7.9", "  Lines"};
  t.insert(t.end(), kLines.begin(), kLines.end());
  t.push_back("Edge L3 706.8 0.0063 3.1");
  t.insert(t.end(), l3Extra.begin(), l3Extra.end());
  t.push_back("Edge L2 706.8 0.0036 1.4");
  t.push_back("Edge M1 50 0.00001 1.1");
  t.push_back("Photo");
  auto photo = PhotoRows({100, 200, 500, 1000, 5000, 10000, 50000}, {706.8, 7112});
  t.insert(t.end(), photo.begin(), photo.end());
  t.push_back("Scatter");
  auto scatter = ScatterRows();
  t.insert(t.end(), scatter.begin(), scatter.end());
  t.push_back("EndElement");
  return t;
}

const std::vector<std::string> kKLines = {"    K-L2 Ka2 6391.0 0.29", "    K-M3 Kb1 7058.0 0.08",
                                          "    K-L3 Ka1 6404.0 0.58"};

DBaseV500 Import(const std::vector<uint8_t>& bytes) {
  DBaseV500 db;
  EXPECT_TRUE(db.LoadFromBytes(bytes, "elam")) << db.GetLastError();
  return db;
}

}  // namespace

TEST(ElamImport, ElementEdgesLinesAndUnits) {
  auto text = ElementText("Element Fe 26 55.85 7.874", kKLines,
                      {"  CK L3 0.2 N6 0.1 L-1 0.4", "  CKtotal L3 0.25"});
  text.insert(text.begin(), "// a comment");
  text.push_back("End");
  const DBaseV500 db = Import(ElamText(text));
  EXPECT_EQ(db.GetVersion(), 120);
  ASSERT_EQ(db.GetNumElements(), 1u);
  const ElementV500& fe = db.GetElementV500(0);
  // The built-in table supplies name, weight and density.
  EXPECT_EQ(fe.name, "Iron");
  EXPECT_EQ(fe.A, 55.847);
  EXPECT_EQ(fe.density, 7.86);
  EXPECT_EQ(fe.meltingPoint, 1809);
  ASSERT_EQ(fe.GetNumEdges(), 4u);
  EXPECT_EQ(fe.GetEdge(0).shell, MShell);
  EXPECT_EQ(fe.GetEdge(1).shell, LShell);
  EXPECT_EQ(fe.GetEdge(1).subshell, 3);
  EXPECT_EQ(fe.GetEdge(3).shell, KShell);
  EXPECT_EQ(fe.GetEdge(3).subshell, 1);
  EXPECT_DOUBLE_EQ(fe.GetEdge(3).energy, 7.112);
  EXPECT_DOUBLE_EQ(fe.GetEdge(0).energy, 0.05);
  // Coster-Kronig: L3 goes to entry 3; N6 (subshell 6) and a negative subshell are dropped.
  const Edge& l3 = fe.GetEdge(1);
  EXPECT_EQ(l3.CK, (std::array<double, 6>{0, 0, 0, 0.2, 0, 0}));
  EXPECT_EQ(l3.CKtotal[3], 0.25);
  // Lines sorted by energy; K-L3 Ka1 6404 eV -> 6.404 keV, origin L3, alpha 1.
  const Edge& k = fe.GetEdge(3);
  ASSERT_EQ(k.GetNumLines(), 3u);
  EXPECT_DOUBLE_EQ(k.GetLine(0).energy, 6.391);
  const Line& ka1 = k.GetLine(1);
  EXPECT_DOUBLE_EQ(ka1.energy, 6.404);
  EXPECT_EQ(ka1.originShell, LShell);
  EXPECT_EQ(ka1.originSubshell, 3);
  EXPECT_EQ(ka1.band, BandAlpha);
  EXPECT_EQ(ka1.bandIndex, 1);
  EXPECT_DOUBLE_EQ(ka1.probability, 0.58);
  EXPECT_EQ(k.GetLine(2).band, BandBeta);
}

TEST(ElamImport, PhotoTablesSplitAtEdgesAndFitCubics) {
  const DBaseV500 db = Import(ElamText(ElementText("Element Fe 26 55.85 7.874", kKLines)));
  const ElementV500& fe = db.GetElementV500(0);
  // Rows 100..706.8 eV for the M1 table (ln E converted to keV); the
  // repeated row at 706.8 eV ends it and begins the next table.
  const ElamTable& low = fe.GetEdgeV500(0).PhotoTable();
  ASSERT_EQ(low.GetRows(), 4u);
  EXPECT_NEAR(low.FirstLnE(), std::log(0.1), 1e-12);
  EXPECT_NEAR(low.LastLnE(), std::log(0.7068), 1e-12);
  // L3 and L2 share an energy: one table, copied.
  const ElamTable& l = fe.GetEdgeV500(1).PhotoTable();
  EXPECT_TRUE(l == fe.GetEdgeV500(2).PhotoTable());
  EXPECT_EQ(fe.GetEdgeV500(1).photo, fe.GetEdgeV500(2).photo);
  ASSERT_EQ(l.GetRows(), 4u);  // 706.8, 1000, 5000, 7112 eV
  EXPECT_NEAR(l.FirstLnE(), std::log(0.7068), 1e-12);
  EXPECT_NEAR(l.LastLnE(), std::log(7.112), 1e-12);
  const ElamTable& kTable = fe.GetEdgeV500(3).PhotoTable();
  EXPECT_NEAR(kTable.FirstLnE(), std::log(7.112), 1e-12);
  EXPECT_NEAR(kTable.LastLnE(), std::log(50.0), 1e-6);
  // The tables are straight lines in ln-ln: the cubic recovers them.
  const std::array<double, 4> photo = fe.GetEdge(3).photo;
  EXPECT_NEAR(photo[1], -3.0, 1e-6);
  EXPECT_NEAR(photo[2], 0.0, 1e-6);
  EXPECT_NEAR(photo[3], 0.0, 1e-6);
  for (double E : {8.0, 20.0, 40.0}) {
    const double expected = 1e6 * 25.0 * std::pow(E, -3.0);
    EXPECT_NEAR(fe.ComputePhotoMu(E), expected, 1e-5 * expected) << E;
    EXPECT_NEAR(fe.ComputePhotoMuElam(E), expected, 1e-5 * expected) << E;
  }
  EXPECT_NEAR(fe.ComputePhotoMu(2.0), 5e6 / 8.0, 1e-5 * 5e6 / 8.0);
  // Scatter fits over 0.1..800 keV: ln sigma = 2 - 0.5 ln(E/eV).
  const double E = 30.0;
  const double coherent = std::exp(2.0 - 0.5 * std::log(E * 1000.0));
  EXPECT_NEAR(fe.ComputeCoherentMu(E), coherent, 1e-5 * coherent);
  EXPECT_NEAR(fe.ComputeCoherentMuElam(E), coherent, 1e-12 * coherent);
  // The ELAM tables are not stored in the binary file.
  DBaseV500 back;
  ASSERT_TRUE(back.LoadFromBytes(db.ToBytesV600(), "v600"));
  EXPECT_EQ(back.GetElementV500(0).GetEdgeV500(3).PhotoTable().GetRows(), 0u);
  EXPECT_EQ(back.GetElementV500(0).GetEdge(3).photo, photo);
}

TEST(ElamImport, LineEndsCrLfAndCrLfAreAllRead) {
  const auto text = ElementText("Element Fe 26 55.85 7.874", kKLines);
  for (const char* eol : {"\r", "\n", "\r\n"}) {
    DBaseV500 db;
    ASSERT_TRUE(db.LoadFromBytes(ElamText(text, eol), "elam")) << db.GetLastError();
    EXPECT_EQ(db.GetElementV500(0).GetNumLines(), 3u);
  }
}

TEST(ElamImport, DensityZeroBecomesOneMilligramUnlessTheTableHasOne) {
  auto text = ElementText("Element Xy 120 300 0", kKLines);
  auto fe = ElementText("Element Fe 26 55.85 0", kKLines);
  text.insert(text.end(), fe.begin(), fe.end());
  const DBaseV500 db = Import(ElamText(text));
  ASSERT_EQ(db.GetNumElements(), 2u);
  EXPECT_EQ(db.GetElementV500(0).density, 0.001);
  EXPECT_EQ(db.GetElementV500(0).name, "Xy");
  EXPECT_EQ(db.GetElementV500(0).A, 300);
  EXPECT_EQ(db.GetElementV500(1).density, 7.86);
}

TEST(ElamImport, DamagedTextsAreRefusedWithTheirLine) {
  const auto good = ElementText("Element Fe 26 55.85 7.874", kKLines);
  struct {
    const char* what;
    std::vector<std::string> text;
  } cases[] = {
      {"no element", {"// only comments", ""}},
      {"Ka1 under the L3 edge", ElementText("Element Fe 26 55.85 7.874", kKLines,
                                        {"  Lines", "    K-L3 Ka1 6404.0 0.58"})},
      {"unknown shell X1", [&] {
         auto t = good;
         t[6] = "Edge X1 706.8 0.0063 3.1";
         return t;
       }()},
      {"cut inside an element", {good.begin(), good.begin() + 8}},
      {"missing EndElement", {good.begin(), good.end() - 1}},
      {"text after the elements", [&] {
         auto t = good;
         t.push_back("garbage");
         return t;
       }()},
      {"bad element line", [&] {
         auto t = good;
         t[0] = "Element Fe x 55.85 7.874";
         return t;
       }()},
      {"line longer than 999 characters", [&] {
         auto t = good;
         t.insert(t.begin() + 3, "    K-L1 Ka3 6267.4 0.0003" + std::string(1000, ' '));
         return t;
       }()},
  };
  for (const auto& c : cases) {
    DBaseV500 db;
    EXPECT_FALSE(db.LoadFromBytes(ElamText(c.text), "elam")) << c.what;
    EXPECT_NE(db.GetLastError().find("elam"), std::string::npos) << c.what;
    EXPECT_EQ(db.GetNumElements(), 0u) << c.what;
  }
  // A header whose name is not the ELAM one is no ELAM text.
  auto bytes = ElamText(good);
  bytes[2] = 'X';
  DBaseV500 db;
  EXPECT_FALSE(db.LoadFromBytes(bytes, "elam"));
}
