// The version 600 and 500 database files, built byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"

using namespace atomdata;
namespace fs = std::filesystem;

namespace {

// Little-endian image builder for test files.
struct Bytes {
  // The image in file order. The helpers append to it and return the object, so a record is
  // written as one chain in the order of its fields.
  std::vector<uint8_t> b;
  // Low byte first, whatever the host order; the cast to unsigned makes a negative value shift as
  // its two's complement pattern. 500 is 0x1F4 and gives F4 01 00 00.
  Bytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  // A fixed field of n bytes: a shorter text is filled with zeros, a longer one is cut without a
  // terminator. chars(3, "Fe") gives 46 65 00.
  Bytes& chars(size_t n, const char* s) {
    const size_t len = std::strlen(s);
    for (size_t i = 0; i < n; ++i) b.push_back(i < len ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
};

// Gives each test its own directory. The process id in the name keeps test processes running at
// the same time apart, and the test name separates tests within one process.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("atomdata_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces a file of the same name, which the reload tests rely on. The stream is a temporary,
  // so it is closed at the end of the statement and the file is complete before the path is
  // returned.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  fs::path dir_;
};

// Each element has an L1 edge without lines and a K edge with two. The size and offset arithmetic
// in the tests below depends on this shape, so a change here must be carried over to them.
DBaseV500 SampleDatabase(unsigned elements = 2) {
  DBaseV500 db;
  db.SetDesc("Test database é");
  for (unsigned i = 0; i < elements; ++i) {
    ElementV500 el;
    el.symbol = i == 0 ? "Fe" : "Cu";
    el.name = i == 0 ? "Iron" : "Copper";
    el.Z = 26 + static_cast<int>(i) * 3;
    el.A = 55.847;
    el.density = 7.86;
    el.boilingPoint = 3135;
    el.meltingPoint = 1809;
    el.coherent = {1, -2, 0.1, -0.01};
    el.incoherent = {-3, 1, -0.2, 0.003};
    EdgeV500 k;
    k.energy = 7.112;
    k.jump = 7.9;
    k.shell = KShell;
    k.subshell = 1;
    k.yield = 0.35;
    // A value found nowhere else in the sample, so the round trip test can tell that this field
    // was really stored.
    k.spare = 42.0;
    k.photo = {9, -2.6, -0.1, 0.01};
    Line ka1;
    ka1.energy = 6.404;
    ka1.probability = 0.58;
    k.AddLine(ka1);
    Line kb1 = ka1;
    kb1.energy = 7.058;
    kb1.originShell = MShell;
    kb1.band = BandBeta;
    kb1.probability = 0.08;
    k.AddLine(kb1);
    EdgeV500 l1 = k;
    // Clear also drops the two lines copied from K; the expected file size counts only two lines
    // per element.
    l1.Clear();
    l1.energy = 0.8446;
    l1.shell = LShell;
    l1.subshell = 1;
    l1.CK = {0, 0, 0.3, 0.57, 0, 0};
    l1.CKtotal = {0, 0, 0.3, 0.696, 0, 0};
    // Edges are kept by ascending energy, so L1 at 0.8446 is edge 0 and K at 7.112 is edge 1.
    el.AddEdge(l1);
    el.AddEdge(k);
    db.AddElement(el);
  }
  return db;
}

}  // namespace

TEST(FileV600, RoundTripIsByteIdentical) {
  const DBaseV500 db = SampleDatabase();
  const std::vector<uint8_t> bytes = db.ToBytesV600();
  // Header 36, per element 136 + 4, per edge 168 + 4, per line 32.
  EXPECT_EQ(bytes.size(), 36u + 2 * (140 + 2 * 172 + 2 * 32));
  DBaseV500 back;
  ASSERT_TRUE(back.LoadFromBytes(bytes, "memory")) << back.GetLastError();
  EXPECT_EQ(back.GetVersion(), 600);
  EXPECT_EQ(back.GetDesc(), "Test database é");
  ASSERT_EQ(back.GetNumElements(), 2u);
  EXPECT_TRUE(back.GetElementV500(0).SameContents(db.GetElementV500(0)));
  EXPECT_EQ(back.GetElementV500(0).GetEdge(1).spare, 42.0);
  // Writing the loaded database again covers every stored byte, including fields that a comparison
  // of contents might not look at.
  EXPECT_EQ(back.ToBytesV600(), bytes);
  // Field offsets: Z at 36 of the element record, edge energy at 32 of the edge record.
  int32_t z;
  // Byte 72: the 36-byte header, then offset 36 in the first element. memcpy avoids an unaligned
  // read, but the value is taken in host order, so this check expects a little-endian host.
  std::memcpy(&z, &bytes[36 + 36], 4);
  EXPECT_EQ(z, 26);
  double energy;
  // Byte 208: header, the element record with its edge count, then offset 32 in the first edge
  // record, which is L1.
  std::memcpy(&energy, &bytes[36 + 140 + 32], 8);
  EXPECT_EQ(energy, 0.8446);
}

TEST_F(TempDir, CommitWritesAFileThatLoadsBack) {
  DBaseV500 db = SampleDatabase();
  const std::string path = (dir_ / "atomdatav6.edb").string();
  ASSERT_TRUE(db.Commit(path)) << db.GetLastError();
  DBaseV500 back;
  ASSERT_TRUE(back.Load(path)) << back.GetLastError();
  EXPECT_EQ(back.GetFileName(), path);
  EXPECT_EQ(back.ToBytesV600(), db.ToBytesV600());
  // The parent directory does not exist, so the file cannot be created. Commit must return false
  // and leave a message.
  EXPECT_FALSE(db.Commit((dir_ / "missing" / "x.edb").string()));
  EXPECT_FALSE(db.GetLastError().empty());
}

TEST(FileV600, ElementCountIsBounded) {
  for (unsigned count : {110u, 111u}) {
    DBaseV500 db;
    ElementV500 el;
    el.symbol = "H";
    // AddElement refuses element 111, so the image over the limit has to be made by hand from one
    // with 110.
    for (unsigned i = 0; i < std::min(count, kMaxElements); ++i) db.AddElement(el);
    std::vector<uint8_t> bytes = db.ToBytesV600();
    if (count == 111) {
      // The low byte of the element count in the header. The upper bytes are zero for 110 already,
      // so one byte is enough.
      bytes[32] = 111;
      bytes.insert(bytes.end(), bytes.begin() + 36, bytes.begin() + 36 + 140);
    }
    DBaseV500 back;
    EXPECT_EQ(back.LoadFromBytes(bytes, "x"), count == 110) << count;
  }
}

TEST(FileV600, TruncatedFilesAreRefusedAtEveryLength) {
  const std::vector<uint8_t> bytes = SampleDatabase().ToBytesV600();
  // Cuts between records count too: at n = 36 the header is whole, but it promises two elements
  // that do not follow.
  for (size_t n = 0; n < bytes.size(); ++n) {
    DBaseV500 db;
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(db.LoadFromBytes(cut, "cut")) << n;
    EXPECT_EQ(db.GetNumElements(), 0u);
  }
  std::vector<uint8_t> longer = bytes;
  // A surplus byte is refused as well: the records must use up the file exactly.
  longer.push_back(0);
  DBaseV500 db;
  EXPECT_FALSE(db.LoadFromBytes(longer, "long"));
}

TEST(FileV600, HostileFieldsAreRefused) {
  const std::vector<uint8_t> good = SampleDatabase(1).ToBytesV600();
  // Gives 36, 176 and 520. Lines directly follow their own edge record, so with none for L1 both
  // edge records lie side by side and the first K line comes after them.
  const size_t element = 36, edge = element + 140, line = edge + 2 * 172;  // L1 has no lines
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"edge count beyond the file", element + 136, 0x7fffffff},
      {"line count beyond the file", edge + 168, 0x40000000},
      {"edge shell code", edge + 48, 9},
      {"line origin shell", line + 8, 0xffffffff},
      {"line band", line + 16, 12},
      {"version", 0, 601},
  };
  // One field is damaged per case, on a fresh copy. The line count 0x40000000 times 32 bytes is
  // 2^35, which is 0 in 32 bits, so a size check in 32-bit arithmetic would let it pass.
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good;
    put32(b, c.offset, c.value);
    DBaseV500 db;
    EXPECT_FALSE(db.LoadFromBytes(b, "hostile")) << c.what;
    EXPECT_FALSE(db.GetLastError().empty()) << c.what;
  }
}

namespace {

// A version 500 file with one iron element: lines before edges, level codes.
Bytes V500File(double A, int32_t edgeCodeOfSecondLine, int32_t edgeLevelCode = 3) {
  Bytes f;
  // 4 + 25 + 4 = 33 bytes of header; the first element starts at offset 33.
  f.i32(500).chars(25, "Old database").i32(1);
  f.chars(3, "Fe").chars(25, "Iron").i32(26).f64(A).f64(7.86).f64(3135).f64(1809);
  // Only the constant terms are nonzero, so the unit conversion shows up as one addition to a
  // known number.
  for (double c : {1.0, 0.0, 0.0, 0.0}) f.f64(c);   // coherent, barn/atom
  for (double c : {2.0, 0.0, 0.0, 0.0}) f.f64(c);   // incoherent
  // 128 bytes into the element: 64 of names and constants and 64 of scatter coefficients. The test
  // with the huge line count overwrites this field.
  f.i32(2);                                          // lines
  f.f64(0.7048).i32(edgeLevelCode).i32(8).i32(BandAlpha).i32(1).f64(0.8);  // L3-M5
  f.f64(6.404).i32(edgeCodeOfSecondLine).i32(3).i32(BandAlpha).i32(1).f64(0.58);  // K-L3
  f.i32(2);                                          // edges
  f.f64(7.112).f64(7.9).i32(0).f64(0.35);            // K
  for (double c : {3.0, 0.0, 0.0, 0.0}) f.f64(c);
  f.f64(0.0);
  // The same code as in the first line record, so that line finds its edge whatever code a test
  // passes in.
  f.f64(0.7068).f64(3.1).i32(edgeLevelCode).f64(0.006);  // L3
  for (double c : {4.0, 0.0, 0.0, 0.0}) f.f64(c);
  f.f64(0.0);
  return f;
}

}  // namespace

TEST(FileV500, ConvertsBarnPerAtomAndMapsLevelCodes) {
  DBaseV500 db;
  ASSERT_TRUE(db.LoadFromBytes(V500File(55.847, 0).b, "old")) << db.GetLastError();
  EXPECT_EQ(db.GetVersion(), 500);
  EXPECT_EQ(db.GetDesc(), "Old database");
  const ElementV500& fe = db.GetElementV500(0);
  // Barn per atom becomes cm^2/g by a factor of 0.602252 / A. The coefficients describe ln sigma,
  // so the factor is added to the constant term alone: about -4.53 here, turning 1.0 into about
  // -3.53.
  const double shift = std::log(0.602252 / 55.847);
  EXPECT_DOUBLE_EQ(fe.coherent[0], 1.0 + shift);
  EXPECT_DOUBLE_EQ(fe.incoherent[0], 2.0 + shift);
  ASSERT_EQ(fe.GetNumEdges(), 2u);
  const Edge& l3 = fe.GetEdge(0);  // ascending energy
  const Edge& k = fe.GetEdge(1);
  EXPECT_DOUBLE_EQ(k.photo[0], 3.0 + shift);
  EXPECT_DOUBLE_EQ(l3.photo[0], 4.0 + shift);
  EXPECT_EQ(k.shell, KShell);
  EXPECT_EQ(k.subshell, 1);
  EXPECT_EQ(l3.shell, LShell);
  EXPECT_EQ(l3.subshell, 3);
  // The lines come before the edges in the file, so they can be given to their edges only once
  // those are known.
  ASSERT_EQ(k.GetNumLines(), 1u);
  EXPECT_EQ(k.GetLine(0).originShell, LShell);
  EXPECT_EQ(k.GetLine(0).originSubshell, 3);
  ASSERT_EQ(l3.GetNumLines(), 1u);
  EXPECT_EQ(l3.GetLine(0).originShell, MShell);
  EXPECT_EQ(l3.GetLine(0).originSubshell, 5);
}

// Shell number s, counted from K = 0, starts at code s * s, and the subshell is code - s * s + 1:
// code 24 is O (s = 4), 24 - 16 + 1 = 9. The cases take the first and last code of each shell.
TEST(FileV500, LevelCodeTable) {
  struct {
    int32_t code;
    ShellTypes shell;
    int subshell;
  } cases[] = {{0, KShell, 1},  {1, LShell, 1},  {3, LShell, 3},  {4, MShell, 1},
               {8, MShell, 5},  {9, NShell, 1},  {15, NShell, 7}, {16, OShell, 1},
               {24, OShell, 9}, {25, PShell, 1}, {35, PShell, 11}};
  for (const auto& c : cases) {
    DBaseV500 db;
    ASSERT_TRUE(db.LoadFromBytes(V500File(55.847, 0, c.code).b, "old")) << c.code;
    // The edge under test has 0.7068 keV against 7.112 for the other, so it is edge 0 whatever
    // shell its code names.
    const Edge& edge = db.GetElementV500(0).GetEdge(0);
    EXPECT_EQ(edge.shell, c.shell) << c.code;
    EXPECT_EQ(edge.subshell, c.subshell) << c.code;
  }
}

// A valid level without an edge costs only its line and the file still loads. A code outside 0 to
// 35 refuses the whole file, as the next test shows.
TEST(FileV500, LinesOfLevelsWithoutAnEdgeAreDropped) {
  DBaseV500 db;
  ASSERT_TRUE(db.LoadFromBytes(V500File(55.847, 1).b, "old"));  // L1: no such edge
  EXPECT_EQ(db.GetElementV500(0).GetNumLines(), 1u);
}

// The atomic weight is a divisor inside a logarithm: 0 would make the coefficients infinite and a
// negative value would make them NaN, so both must be refused before the conversion.
TEST(FileV500, HostileFilesAreRefused) {
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"atomic weight 0", V500File(0.0, 0).b},
      {"negative atomic weight", V500File(-1.0, 0).b},
      {"line level code 36", V500File(55.847, 36).b},
      {"edge level code -1", V500File(55.847, 0, -1).b},
  };
  for (auto& c : cases) {
    DBaseV500 db;
    EXPECT_FALSE(db.LoadFromBytes(c.bytes, "old")) << c.what;
  }
  std::vector<uint8_t> good = V500File(55.847, 0).b;
  std::vector<uint8_t> hugeLines = good;
  const int32_t big = 0x7ffffff0;
  std::memcpy(&hugeLines[33 + 128], &big, 4);
  DBaseV500 db;
  EXPECT_FALSE(db.LoadFromBytes(hugeLines, "old"));
  for (size_t n = 0; n < good.size(); n += 7) {
    EXPECT_FALSE(db.LoadFromBytes({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, "cut"))
        << n;
  }
}

TEST_F(TempDir, LoadReadsOnceAndAFailureKeepsThePreviousDatabase) {
  const std::string path = Write("a.edb", SampleDatabase(2).ToBytesV600());
  DBaseV500 db;
  ASSERT_TRUE(db.Load(path));
  // The same name again does not read the file.
  Write("a.edb", SampleDatabase(1).ToBytesV600());
  // The file now holds one element, but the name equals the loaded one, so Load succeeds with the
  // two elements already in memory.
  ASSERT_TRUE(db.Load(path));
  EXPECT_EQ(db.GetNumElements(), 2u);

  // Three bytes are too few even for the four-byte version number.
  const std::string bad = Write("bad.edb", {1, 2, 3});
  EXPECT_FALSE(db.Load(bad));
  EXPECT_NE(db.GetLastError().find("bad.edb"), std::string::npos);
  EXPECT_EQ(db.GetNumElements(), 2u);  // the previous database stays
  EXPECT_EQ(db.GetFileName(), path);
  EXPECT_FALSE(db.Load((dir_ / "missing.edb").string()));
  // A failed name is read again once the file is mended.
  Write("bad.edb", SampleDatabase(1).ToBytesV600());
  // This works only if a failed load does not record its name as the loaded one; otherwise the
  // mended file would be skipped.
  ASSERT_TRUE(db.Load(bad));
  EXPECT_EQ(db.GetNumElements(), 1u);
}

TEST_F(TempDir, ProcessDatabaseReportsAFailedLoadAndKeepsItsData) {
  const std::string good = Write("good.edb", SampleDatabase(2).ToBytesV600());
  ASSERT_TRUE(GetDBase().Load(good)) << GetDBase().GetLastError();
  const Element* fe = GetDBase().GetElement("Fe");
  ASSERT_NE(fe, nullptr);
  // The first four bytes are 0x258 = 600, a valid version, so the load fails later, on the
  // incomplete header.
  EXPECT_FALSE(GetDBase().Load(Write("bad.edb", {0x58, 2, 0, 0, 9})));
  EXPECT_FALSE(GetDBase().GetLastError().empty());
  EXPECT_EQ(GetDBase().GetNumElements(), 2u);
  // The same address, not just an equal element: pointers handed out earlier must survive a failed
  // load.
  EXPECT_EQ(GetDBase().GetElement("Fe"), fe);
  EXPECT_EQ(GetDBase().GetFileName(), good);
}
