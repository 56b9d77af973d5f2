// The program's database: the version 600 file "atomdatav6.edb" holds the
// cubic fits only, and the ELAM tables it was made from ship beside it as
// "atomdatav6.elam"; loading the file attaches them, leaving its bytes as
// they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "atomdata/atomdata.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Companion : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("atomdata_companion_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(elam_.Load(ATOMDATA_ELAM_TEXT)) << elam_.GetLastError();
    ASSERT_EQ(elam_.GetVersion(), atomdata::kVersionElam);
    edb_ = dir_ / "atomdatav6.edb";
    ASSERT_TRUE(elam_.Commit(edb_.string())) << elam_.GetLastError();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every element carries the ELAM figures of the imported text.
  void ExpectTablesOf(const atomdata::DBaseV500& db) {
    ASSERT_EQ(db.GetNumElements(), elam_.GetNumElements());
    for (unsigned i = 0; i < db.GetNumElements(); ++i) {
      const atomdata::ElementV500& el = db.GetElementV500(i);
      const auto* ref = dynamic_cast<const atomdata::ElementV500*>(elam_.GetElement(el.symbol));
      ASSERT_NE(ref, nullptr) << el.symbol;
      EXPECT_TRUE(el.SameContents(*ref)) << el.symbol;
      for (double e : {1.5, 6.4, 17.4, 25.0})
        EXPECT_DOUBLE_EQ(el.ComputeMuElam(e), ref->ComputeMuElam(e)) << el.symbol << " at " << e;
    }
  }

  fs::path dir_, edb_;
  atomdata::DBaseV500 elam_;
};

TEST_F(Companion, TheElamTextBesideAVersion600FileGivesItsTablesAndTheFileStaysByteExact) {
  const auto bytes = ReadBytes(edb_);
  fs::copy_file(ATOMDATA_ELAM_TEXT, dir_ / "atomdatav6.elam");
  EXPECT_EQ(atomdata::ElamCompanionPath(edb_.string()), (dir_ / "atomdatav6.elam").string());
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(edb_.string())) << db.GetLastError();
  EXPECT_EQ(db.GetVersion(), atomdata::kVersionV600);
  EXPECT_EQ(db.GetFileName(), edb_.string());
  ExpectTablesOf(db);
  // The file is as it was, and the database writes the same bytes.
  EXPECT_EQ(ReadBytes(edb_), bytes);
  EXPECT_EQ(db.ToBytesV600(), bytes);
}

TEST_F(Companion, WithoutACompanionTheFileHasOnlyItsCubicFits) {
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(edb_.string())) << db.GetLastError();
  EXPECT_EQ(db.GetElementV500(25).CoherentTable().GetRows(), 0u);
  EXPECT_EQ(db.GetElementV500(25).GetEdgeV500(0).PhotoTable().GetRows(), 0u);
  EXPECT_EQ(db.GetElementV500(25).ComputeMuElam(10.0), 0.0);
}

TEST_F(Companion, TablesGoOnlyToElementsWhoseEdgesTheyMatch) {
  // An edited element (its K edge moved) keeps its fits; the others take
  // the tables.  A damaged companion attaches nothing and the load succeeds.
  atomdata::DBaseV500 edited;
  ASSERT_TRUE(edited.Load(edb_.string()));
  unsigned fe = 0;
  while (edited.GetElementV500(fe).symbol != "Fe") ++fe;
  atomdata::ElementV500 moved = edited.GetElementV500(fe);
  atomdata::EdgeV500 k = moved.GetEdgeV500(moved.GetNumEdges() - 1);
  k.energy += 0.01;
  moved.SetEdge(moved.GetNumEdges() - 1, k);
  edited.SetElement(fe, moved);
  EXPECT_EQ(edited.AttachElamTables(elam_), elam_.GetNumElements() - 1);
  EXPECT_EQ(edited.GetElementV500(fe).CoherentTable().GetRows(), 0u);
  EXPECT_GT(edited.GetElementV500(fe + 1).CoherentTable().GetRows(), 1u);

  std::ofstream(dir_ / "atomdatav6.elam") << "not an ELAM text";
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(edb_.string())) << db.GetLastError();
  EXPECT_EQ(db.GetElementV500(25).CoherentTable().GetRows(), 0u);
}

TEST(ProgramDatabase, TheShippedDefaultDatabaseGivesTheElamTablesFigures) {
  const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
  ASSERT_NE(dir, nullptr);
  const fs::path edb = fs::path(dir) / "atomdatav6.edb";
  ASSERT_TRUE(fs::exists(edb)) << edb;
  ASSERT_TRUE(fs::exists(fs::path(dir) / "atomdatav6.elam"));
  atomdata::DBaseV500 db, elam;
  ASSERT_TRUE(db.Load(edb.string())) << db.GetLastError();
  ASSERT_TRUE(elam.Load(ATOMDATA_ELAM_TEXT));
  EXPECT_EQ(db.GetVersion(), atomdata::kVersionV600);
  EXPECT_EQ(db.ToBytesV600(), ReadBytes(edb));
  for (unsigned i = 0; i < db.GetNumElements(); ++i) {
    const atomdata::ElementV500& el = db.GetElementV500(i);
    const auto* ref = dynamic_cast<const atomdata::ElementV500*>(elam.GetElement(el.symbol));
    ASSERT_NE(ref, nullptr);
    ASSERT_GT(el.CoherentTable().GetRows(), 1u) << el.symbol;
    for (double e : {2.0, 8.0, 20.0}) EXPECT_DOUBLE_EQ(el.ComputeMuElam(e), ref->ComputeMuElam(e)) << el.symbol;
  }
  // The subshell shares ship beside it.
  EXPECT_EQ(db.GetTableWarning(), "");
  const atomdata::Element* pb = db.GetElement("Pb");
  ASSERT_NE(pb, nullptr);
  EXPECT_FALSE(pb->GetEdge(static_cast<unsigned>(pb->GetEdgePosition(atomdata::MShell, 5))).PhotoShares().empty());
}

}  // namespace

namespace {

TEST(Auger, TheEadlTableBesideTheDatabaseGivesTheEdgesTheirOuterShellVacancies) {
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(ATOMDATA_ELAM_TEXT)) << db.GetLastError();
  const atomdata::Element* mo = db.GetElement("Mo");
  ASSERT_NE(mo, nullptr);
  const atomdata::Edge& k = mo->GetEdge(static_cast<unsigned>(mo->GetEdgePosition(atomdata::KShell, 1)));
  ASSERT_FALSE(k.Auger().empty());
  // A KLL decay leaves two L vacancies: about 1.7 per decay in L for Mo.
  double l = 0.0;
  for (const atomdata::AugerVacancies& a : k.Auger())
    if (a.shell == atomdata::LShell) l += a.vacancies;
  EXPECT_GT(l, 1.5);
  EXPECT_LT(l, 2.0);
  const atomdata::Edge& l3 = mo->GetEdge(static_cast<unsigned>(mo->GetEdgePosition(atomdata::LShell, 3)));
  EXPECT_FALSE(l3.Auger().empty());
  // Bad lines are skipped; good ones attach.
  atomdata::DBaseV500 other;
  ASSERT_TRUE(other.Load(ATOMDATA_ELAM_TEXT));
  EXPECT_EQ(other.AttachAuger("# c\n42 K L1:x\n42 Q L1:0.1\n26 K L1:0.5 L3:0.9\n"), 1u);
  const atomdata::Element* fe = other.GetElement("Fe");
  const auto& feK = fe->GetEdge(static_cast<unsigned>(fe->GetEdgePosition(atomdata::KShell, 1))).Auger();
  ASSERT_EQ(feK.size(), 2u);
  EXPECT_EQ(feK[1].subshell, 3);
  EXPECT_DOUBLE_EQ(feK[1].vacancies, 0.9);
}


// The subshells' shares of the photo-absorption (PhotoSharesRTAB.txt).
const atomdata::Edge& EdgeOf(const atomdata::ElementDBase& db, const char* symbol, atomdata::ShellTypes shell, int n) {
  const atomdata::Element* el = db.GetElement(symbol);
  return el->GetEdge(static_cast<unsigned>(el->GetEdgePosition(shell, n)));
}

TEST(PhotoShares, TheTableBesideTheDatabaseGivesEachSubshellItsShareAgainstEnergy) {
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(ATOMDATA_ELAM_TEXT)) << db.GetLastError();
  EXPECT_EQ(db.GetTableWarning(), "");
  const atomdata::Edge& m5 = EdgeOf(db, "Pb", atomdata::MShell, 5);
  const auto& t = m5.PhotoShares();
  ASSERT_GT(t.size(), 10u);
  EXPECT_DOUBLE_EQ(t.front().energy, m5.energy);
  // Kissel's Pb M5: 0.63 just above the edge, 0.30 at 4 keV, 0.17 at 10 keV;
  // at the M4 edge a point below and one above, the share falling.
  EXPECT_NEAR(t.front().share, 0.63, 0.01);
  const double m4 = EdgeOf(db, "Pb", atomdata::MShell, 4).energy;
  int steps = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    EXPECT_LE(t[i].energy, t[i + 1].energy);
    if (t[i].energy == m4 && t[i + 1].energy == m4) {
      ++steps;
      EXPECT_GT(t[i].share, t[i + 1].share + 0.1);
    }
    if (t[i].energy == 10.0) {
      EXPECT_NEAR(t[i].share, 0.17, 0.005);
    }
  }
  EXPECT_EQ(steps, 1);
  // Just above its edge a subshell's share is close to the jump ratio's.
  const atomdata::Edge& feK = EdgeOf(db, "Fe", atomdata::KShell, 1);
  EXPECT_NEAR(feK.PhotoShares().front().share, 1.0 - 1.0 / feK.jump, 0.01);
}

TEST(PhotoShares, ADamagedTableAttachesNothingAndSaysWhereAndWhy) {
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(ATOMDATA_ELAM_TEXT)) << db.GetLastError();
  const auto before = EdgeOf(db, "Fe", atomdata::KShell, 1).PhotoShares();
  ASSERT_GT(before.size(), 2u);
  // A good Fe row first: a damaged table attaches none of its rows.
  const std::string good = "# Fe\n26 E 7.112 8\n26 K 0.5 0.5\n";
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"82 M5 0.5 0.4\n", "line 4: shares of Z 82 before its energies"},
      {"82 E 2.484 3 2\n", "line 4: the energies must be positive and ascend"},
      {"82 E 2.484 3 3 3\n", "line 4: the energies must be positive and ascend"},
      {"82 E -1 3\n", "line 4: the energies must be positive and ascend"},
      {"82 E 2.484 nan\n", "line 4: \"nan\" is not a number"},
      {"82 E 2.484 3\n82 M5 0.5 x\n", "line 5: \"x\" is not a number"},
      {"82 E 2.484 3\n\n82 M5 0.5 1.5\n", "line 6: a share must lie in 0..1"},
      {"82 E 2.484 3\n82 M5 0.5 0.4 0.3\n", "line 5: more shares than energies"},
      {"82 E 2.484 3\n82 M5 0.6 0.6\n82 M4 0.6 0.6\n", "line 6: the shares of Z 82 add up to more than 1"},
      {"82 E 2.484 3\n82 M5 0.5 0.4\n82 M5 0.5 0.4\n", "line 6: subshell M5 of Z 82 is given twice"},
      {"82 E 2.484 3\n82 E 2.484 3\n", "line 5: the energies of Z 82 are given twice"},
      {"82 E 2.484 3\n82 Q1 0.5 0.5\n", "line 5: \"Q1\" is neither E nor a subshell"},
      {"999 E 1 2\n", "line 4: \"999\" is not an atomic number"},
      {"82 E 2.484\n", "line 4: a row needs at least two numbers"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(db.AttachPhotoShares(good + c.text, &error), 0u) << c.text;
    EXPECT_EQ(error.rfind(c.why, 0), 0u) << error;
    EXPECT_EQ(EdgeOf(db, "Fe", atomdata::KShell, 1).PhotoShares(), before) << c.text;
  }
  // The good rows alone attach, each to the edge whose energy it starts at
  // (an L3 row starting at 7.112 keV is not Fe L3's: it is skipped).
  const auto l3 = EdgeOf(db, "Fe", atomdata::LShell, 3).PhotoShares();
  std::string error = "x";
  EXPECT_EQ(db.AttachPhotoShares(good + "26 L3 0.1 0.1\n", &error), 1u);
  EXPECT_EQ(error, "");
  EXPECT_EQ(EdgeOf(db, "Fe", atomdata::KShell, 1).PhotoShares(),
            (std::vector<atomdata::PhotoShare>{{7.112, 0.5}, {8.0, 0.5}}));
  EXPECT_EQ(EdgeOf(db, "Fe", atomdata::LShell, 3).PhotoShares(), l3);
}

TEST_F(Companion, ADamagedShareTableBesideTheDatabaseIsLeftOutAndTheDatabaseLoads) {
  std::ofstream(dir_ / atomdata::kPhotoSharesFileName) << "# shares\n82 E 2.484 3.0\n82 M5 0.6 1.4\n";
  atomdata::DBaseV500 db;
  ASSERT_TRUE(db.Load(edb_.string())) << db.GetLastError();
  EXPECT_EQ(db.GetLastError(), "");
  EXPECT_NE(db.GetTableWarning().find("PhotoSharesRTAB.txt: line 3: a share must lie in 0..1"), std::string::npos)
      << db.GetTableWarning();
  EXPECT_TRUE(EdgeOf(db, "Pb", atomdata::MShell, 5).PhotoShares().empty());
  // The shipped table beside the same file attaches.
  fs::copy_file(fs::path(ATOMDATA_ELAM_TEXT).parent_path() / atomdata::kPhotoSharesFileName,
                dir_ / atomdata::kPhotoSharesFileName, fs::copy_options::overwrite_existing);
  atomdata::DBaseV500 shipped;
  ASSERT_TRUE(shipped.Load(edb_.string()));
  EXPECT_EQ(shipped.GetTableWarning(), "");
  EXPECT_FALSE(EdgeOf(shipped, "Pb", atomdata::MShell, 5).PhotoShares().empty());
}

}  // namespace
