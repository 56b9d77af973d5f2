// Source spectra: interpolation, the ".ssp" body, the ".tsp" text and the
// older text versions, read from texts laid out as those files are.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/archive.h"
#include "platform/safefile.h"
#include "velrix/sourcedist.h"

using namespace velrix;
using platform::Archive;

namespace {

// Continuum points are given as intensity, then energy, so the two lie on the straight line I = 10
// * E: 10 at energy 1 and 30 at energy 3. The energy and current fields keep their defaults, which
// the expected bytes in the body test rely on.
SourceDistribution TwoPoints() {
  SourceDistribution s;
  s.AddContinuum({10.0, 1.0});
  s.AddContinuum({30.0, 3.0});
  return s;
}

// The process id keeps test processes running at the same time out of each other's files. Calls
// within one process get the same path, and create_directories accepts a directory that already
// exists.
std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("velrix_sourcedist_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(SourceDistribution, Interpolation) {
  SourceDistribution s;
  // With no continuum the curve counts as 1.0 everywhere, so a source made of lines alone still
  // gives usable line heights.
  EXPECT_EQ(s.GetI(4.0), 1.0);
  s.lines.push_back({2.0, 3.0, "x"});
  // A line's stored intensity is relative to the continuum under it: the height is GetI(energy) *
  // (1 + intensity), here 1 * (1 + 3) = 4. The same line gives 20 * 4 = 80 once the continuum
  // reaches 20 at energy 2.
  EXPECT_EQ(s.GetLineI(0), 4.0);
  EXPECT_EQ(s.GetMaxI(), 3.0);  // lines only: raw intensity
  s.AddContinuum({10.0, 1.0});
  // A single point gives no slope, so its intensity holds at energies away from it too.
  EXPECT_EQ(s.GetI(9.0), 10.0);
  s.AddContinuum({30.0, 3.0});
  // Energies 0 and 4 lie outside the points at 1 and 3: the end segment is extended at its slope
  // of 10 per unit, not held at the end value. Energy 3 checks that the last point itself is met
  // exactly.
  const struct { double e, i; } cases[] = {{2, 20}, {0, 0}, {4, 40}, {3, 30}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(s.GetI(c.e), c.i);
  EXPECT_DOUBLE_EQ(s.GetLineI(0), 80.0);
  // With a continuum present the maximum takes in the full line heights, so the line's 80 beats
  // the highest continuum point, 30.
  EXPECT_DOUBLE_EQ(s.GetMaxI(), 80.0);
  EXPECT_DOUBLE_EQ(s.GetWaveCont(12.3981), s.GetI(12.3981) * 12.3981);
  EXPECT_EQ(SourceDistribution().GetMaxI(), 0.0);
}

TEST(SourceDistribution, InsertAfterEqualEnergies) {
  SourceDistribution s;
  // Points are (intensity, energy).
  s.AddContinuum({1.0, 1.0});
  s.AddContinuum({2.0, 1.0});
  s.AddContinuum({3.0, 2.0});
  // The return value is the index where the point landed. Two points at energy 1 are already
  // there, so the new one goes behind both, at 2, and ahead of the point at energy 2.
  EXPECT_EQ(s.AddContinuum({9.0, 1.0}), 2);
  EXPECT_EQ(s.continuum[2].intensity, 9.0);
  EXPECT_EQ(s.AddLine({5.0, 1.0, "a"}), 0);
  EXPECT_EQ(s.AddLine({5.0, 2.0, "b"}), 1);
  // Unlike continuum points, lines give energy first, and they are ordered by it: 4.0 goes ahead
  // of both lines at 5.0. The 40-character name is cut to kMaxName on insertion.
  EXPECT_EQ(s.AddLine({4.0, 2.0, std::string(40, 'n')}), 0);
  EXPECT_EQ(s.lines[0].name.size(), CharLine::kMaxName);
}

TEST(SourceDistribution, SspBody) {
  SourceDistribution s = TwoPoints();
  s.description = "Rh tube";
  s.type = 0;
  s.AddLine({20.2, 5.0, "Rh Ka"});
  Archive expected;
  // The body is version, description, type, the two defaults of 10.0, then each list behind its
  // count. Points are written energy first, the reverse of their order in the struct, so 1.0
  // precedes 10.0.
  expected << int32_t{1} << std::string("Rh tube") << int32_t{0} << 10.0 << 10.0 << int32_t{2} << 1.0
           << 10.0 << 3.0 << 30.0 << int32_t{1} << 20.2 << 5.0 << std::string("Rh Ka");
  Archive out;
  SourceDistribution copy = s;
  copy.Serialize(out);
  EXPECT_EQ(out.Buffer(), expected.Buffer());
  // TakeBuffer hands over the bytes, so this has to follow the comparison with expected.Buffer()
  // above.
  Archive in(expected.TakeBuffer());
  SourceDistribution r;
  r.Serialize(in);
  EXPECT_EQ(r, s);

  Archive v2;
  v2 << int32_t{2};
  Archive v2in(v2.TakeBuffer());
  try {
    r.Serialize(v2in);
    FAIL();
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
    EXPECT_EQ(e.name(), "SourceDistributionSerialize");
  }
}

TEST(SourceDistribution, FilesAndBadFiles) {
  const auto dir = TempDir();
  SourceDistribution s = TwoPoints();
  s.AddLine({20.2, 5.0, "Rh Ka"});
  ASSERT_TRUE(s.Write(dir / "a.ssp"));
  SourceDistribution r;
  ASSERT_TRUE(r.Read(dir / "a.ssp"));
  EXPECT_EQ(r, s);
  std::string error;
  EXPECT_FALSE(r.Read(dir / "missing.ssp", &error));
  EXPECT_FALSE(error.empty());
  // These bytes are the little-endian int32 2, an unknown version. Serialize throws for it, while
  // Read has to report it as a plain false.
  const uint8_t v2[] = {2, 0, 0, 0};
  ASSERT_TRUE(platform::ReplaceFileSafely(dir / "v2.ssp", std::span<const uint8_t>(v2)));
  EXPECT_FALSE(r.Read(dir / "v2.ssp"));
  // A count far beyond the file is refused without allocating.
  Archive huge;
  huge << int32_t{1} << std::string() << int32_t{0} << 1.0 << 1.0 << int32_t{0x7FFFFFFF};
  ASSERT_TRUE(platform::ReplaceFileSafely(dir / "huge.ssp", std::span<const uint8_t>(huge.Buffer())));
  EXPECT_FALSE(r.Read(dir / "huge.ssp"));

  ASSERT_TRUE(s.WriteTextFile(dir / "a.tsp"));
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(dir / "a.tsp", text));
  EXPECT_EQ(text.substr(0, 24), "Velrix Source Spectrum\r\n");
  EXPECT_EQ(text.back(), '\0');
  SourceDistribution t;
  ASSERT_TRUE(t.ReadTextFile(dir / "a.tsp"));
  EXPECT_EQ(t.lines.size(), 1u);
  ASSERT_TRUE(platform::ReplaceFileSafely(dir / "junk.tsp", std::string_view("hello\nworld\n")));
  EXPECT_FALSE(t.ReadTextFile(dir / "junk.tsp", &error));
  EXPECT_NE(error.find("junk.tsp"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(SourceDistribution, ExportImport) {
  SourceDistribution s;
  // The tab separates columns in the text format, so one inside the description must come back as
  // a blank. The last two bytes are a UTF-8 micro sign, which must return as UTF-8 although the
  // file holds it as one byte.
  s.description = "W tube\twith tab \xC2\xB5";
  s.type = 1;
  s.energy = 45.1234567;
  s.current = 0.123456789;
  s.AddContinuum({2.0, 1.23456789});
  s.AddContinuum({3.0, 0.5});
  s.AddLine({8.39761, 1.5, "W La1"});
  for (bool crlf : {true, false}) {
    const std::string text = s.ExportText(crlf);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_NE(text.find("\xB5"), std::string::npos);  // Windows-1252 on the way out
    SourceDistribution r;
    ASSERT_TRUE(r.ReadAllText(text)) << crlf;
    EXPECT_EQ(r.description, "W tube with tab \xC2\xB5");
    EXPECT_EQ(r.type, 1);
    // Numbers are written with five decimals, so 45.1234567 comes back as 45.12346. Only the
    // rounded value can be expected here.
    EXPECT_DOUBLE_EQ(r.energy, 45.12346);
    EXPECT_DOUBLE_EQ(r.current, 0.12346);
    ASSERT_EQ(r.continuum.size(), 2u);
    // The point at 0.5 was added second but sorts first, which puts the rounded 1.23456789 at
    // index 1.
    EXPECT_DOUBLE_EQ(r.continuum[1].energy, 1.23457);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].name, "W La1");
  }
}

// What ExportText writes reads back to a record that writes the same text:
// NULs in the texts and points at energy 0 included.
TEST(SourceDistribution, ExportedTextReadsBack) {
  SourceDistribution s;
  // The explicit length is needed because a plain literal would end at the NUL. On export a NUL
  // turns into a blank, as it does in the first line's name.
  s.description = std::string("Rh\0tube", 7);
  s.AddContinuum({1.0, 0.0});
  s.AddContinuum({2.0, 5.0});
  s.AddLine({0.0, 1.0, std::string("low\0", 4)});
  s.AddLine({20.2, 3.0, "Rh Ka"});
  const std::string text = s.ExportText(true);
  SourceDistribution r;
  ASSERT_TRUE(r.ReadAllText(text));
  EXPECT_EQ(r.description, "Rh tube");
  ASSERT_EQ(r.continuum.size(), 2u);
  EXPECT_EQ(r.continuum[0].energy, 0.0);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].name, "low ");
  EXPECT_EQ(r.lines[1].name, "Rh Ka");
  EXPECT_EQ(r.ExportText(true), text);
}

// A line name read with blanks before it (the version 3.00 text keeps
// everything after the comma) loses them, so that the ".tsp" text written
// from it reads back to the same text.
TEST(SourceDistribution, LineNameBlanksDoNotSurviveOneReadOnly) {
  SourceDistribution s;
  // Leading white space goes, the vertical tab included, but the blank after "Lb" is part of the
  // name and stays.
  ASSERT_TRUE(s.ReadAllText("VELRIX Source Spectrum File Version 3.0\nDescription=x\nSource Type=2\n"
                            "Energy=10\nCurrent=1\nContinuum\n1,2\nLines\n3,4, Ka\n5,6,\v Lb \n"));
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].name, "Ka");
  EXPECT_EQ(s.lines[1].name, "Lb ");
  const std::string text = s.ExportText(true);
  SourceDistribution r;
  ASSERT_TRUE(r.ReadAllText(text));
  EXPECT_EQ(r.ExportText(true), text);
}

TEST(SourceDistribution, TextCases) {
  const std::string head =
      "Velrix Source Spectrum\nDescription=d\nSource Type=%T\nEnergy (keV)=40\nCurrent (mA)=1\nContinuum\n";
  // Only the type value and the rows after the Continuum heading vary, so a case built here fails
  // or passes on those alone.
  auto make = [&](const std::string& type, const std::string& body) {
    std::string t = head;
    t.replace(t.find("%T"), 2, type);
    return t + body;
  };
  const struct {
    const char* name;
    std::string text;
    bool ok;
    size_t points, lines;
    int type;
  } cases[] = {
      {"plain", make("0", "1\t2\n3\t4\nLines\n5\t6\tRh Ka\n"), true, 2, 1, 0},
      {"lines empty, final NUL", make("0", "1\t2\nLines\n") + std::string(1, '\0'), true, 1, 0, 0},
      // Energy 0 is data in the text this program writes (the older
      // versions below take it as no row).
      {"continuum energy 0", make("0", "0\t2\nLines\n"), true, 1, 0, 0},
      {"lines energy 0", make("0", "1\t2\nLines\n5\t6\ta\n0\t1\tb\n7\t1\tc\n"), true, 1, 3, 0},
      {"lines end at a row without two numbers", make("0", "1\t2\nLines\n5\t6\ta\nx\n7\t1\tc\n"), true, 1, 1, 0},
      {"v3.0 continuum energy 0", "VELRIX Source Spectrum File Version 3.0\nDescription=x\nSource Type=2\n"
                                  "Energy=10\nCurrent=1\nContinuum\n0,2\nLines\n", false, 0, 0, 0},
      {"type 7", make("7", "Lines\n"), true, 0, 0, 2},
      {"type -1", make("-1", "Lines\n"), true, 0, 0, 0},
      {"CR LF", "Velrix Source Spectrum\r\nDescription=\r\nSource Type=1\r\nEnergy (keV)=4\r\n"
                "Current (mA)=1\r\nContinuum\r\n1\t2\r\nLines\r\n", true, 1, 0, 1},
      {"no Lines heading", make("0", "1\t2\n"), false, 0, 0, 0},
      {"bad type", "Velrix Source Spectrum\nDescription=\nSource Type=x\n", false, 0, 0, 0},
      {"v3.0", "VELRIX Source Spectrum File Version 3.0\nDescription=x\nSource Type=2\nEnergy=10\n"
               "Current=1\nContinuum\n1,2\nLines\n3,4,K a\n", true, 1, 1, 2},
      {"v2.999", "VELRIX Source Spectrum File Version 2.999\nDescription=x\nSource Type=0\nEnergy=10\n"
                 "Current=1\nContinuum\nLines\n", true, 0, 0, 0},
      {"v3.1", "VELRIX Source Spectrum File Version 3.1\nDescription=x\nSource Type=0\nEnergy=10\n"
               "Current=1\nContinuum\nLines\n", false, 0, 0, 0},
      {"nothing known", "hello\n", false, 0, 0, 0},
  };
  // Types are clamped to the range 0 to 2, so 7 reads as 2 and -1 as 0. A line row without two
  // numbers ends the list without failing the read: after "x" the row at energy 7 is not taken,
  // which leaves one line.
  for (const auto& c : cases) {
    SourceDistribution s;
    EXPECT_EQ(s.ReadAllText(c.text), c.ok) << c.name;
    // For refused texts the counts and type in the table are only fillers, so they are not
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(s.continuum.size(), c.points) << c.name;
    EXPECT_EQ(s.lines.size(), c.lines) << c.name;
    EXPECT_EQ(s.type, c.type) << c.name;
  }
}

TEST(SourceDistribution, TubeFiles) {
  const std::string common =
      "Description=old tube\nVoltage=40\nCurrent=1\nSymbol=Rh\nEnergy=%U\nNumber of Points=2\n"
      "Window Thickness=0.01\nElectron Angle=45\nX-Ray Angle=45\n";
  // The extra header lines go between the common header and the rows, where the 2.50 text has its
  // filter entries. The unit answers whether the first column is an energy ("yes") or a wavelength
  // ("NO").
  auto tube = [&](const char* version, const char* unit, const std::string& extra, const std::string& rows) {
    std::string t = std::string("VELRIX Tube Spectrum File Version ") + version + "\n" + common;
    t.replace(t.find("%U"), 2, unit);
    return t + extra + rows;
  };
  // Energies as they stand.
  SourceDistribution e;
  ASSERT_TRUE(e.ReadAllText(tube("2.50", "yes", "Filter Stoichiometry=Al1\nFilter Thickness=0\n",
                                 "10,5\n20,3\nLines\n20.2,7,RhKa\n")));
  EXPECT_EQ(e.continuum[0].energy, 10.0);
  EXPECT_EQ(e.lines[0].name, "RhKa");
  EXPECT_EQ(e.description, "old tube");
  // Wavelengths in ascending order come out in ascending energy.
  SourceDistribution w;
  ASSERT_TRUE(w.ReadAllText(tube("2.10", "NO", "", "0.5,2\n1.0,4\nLines\n0.6,3,L\n")));
  ASSERT_EQ(w.continuum.size(), 2u);
  // The row at wavelength 1.0 comes second in the text but has the lower energy, 12.3981 against
  // 24.7962, so it must end up first.
  EXPECT_DOUBLE_EQ(w.continuum[0].energy, 12.3981);
  // Going from per wavelength to per energy multiplies the continuum by wavelength squared /
  // 12.3981. At wavelength 1.0 that is 1 / 12.3981, the constant here, and 4 becomes about 0.3226.
  EXPECT_DOUBLE_EQ(w.continuum[0].intensity, 1.0 * 4 * 0.0806575201038869);
  EXPECT_DOUBLE_EQ(w.continuum[1].energy, 12.3981 / 0.5);
  const double el = 12.3981 / 0.6;
  EXPECT_DOUBLE_EQ(w.lines[0].energy, el);
  // Line intensities are relative to the continuum, so they take the inverse factor, energy
  // squared / 12.3981, and the line's absolute strength is kept. At wavelength 0.6 the energy is
  // 20.6635, the factor about 34.44 and the result about 103.3.
  EXPECT_NEAR(w.lines[0].intensity, 3 * el * el / 12.3981, 1e-9);
  // A missing row, or version 2.50 lines in a 2.10 file, fail.
  SourceDistribution bad;
  // The header announces two points, so the Lines heading arrives where the second row is due.
  EXPECT_FALSE(bad.ReadAllText(tube("2.10", "yes", "", "10,5\nLines\n")));
  EXPECT_FALSE(bad.ReadAllText(tube("2.40", "yes", "", "10,5\n20,3\nLines\n")));
}
