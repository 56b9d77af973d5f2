/*
 * Checks the stored forms of the layer records against byte sequences built by hand, so a changed
 * field order or width shows even when writing and reading still agree with each other. Records
 * are filled, stored, compared with the expected bytes and loaded back. Older versions are fed in
 * as hand-made bytes, and unknown versions or cut data must throw and leave the target alone. The
 * last tests cover the per-analyte entries, which must stay in step with the calibration's
 * analytes, and the registry form.
 */
#include <gtest/gtest.h>

#include "layertest_support.h"

namespace {

using assaytest::CalTest;
using assaytest::Load;
using assaytest::Store;
using layers::LayerAnalyteStruct;
using layers::LayerCal;
using layers::LayerStandardCal;
using layers::LayerStandardLines;
using layerstest::Bytes;
using layerstest::MakeCal;
using layerstest::MakeLayer;
using platform::ArchiveError;

// The current layout is version 2, a count, then the doubles. A version 1 record is just its
// version number; loading it into a record that already holds two coefficients shows that reading
// clears them.
TEST(LayerAnalyteStruct, ArchiveLayoutAndVersionOne) {
  LayerAnalyteStruct a;
  a.coefficients = {1.5, -2.0};
  EXPECT_EQ(Store(a), Bytes().I32(2).I32(2).F64(1.5).F64(-2.0).bytes);
  LayerAnalyteStruct back;
  Load(Store(a), back);
  EXPECT_EQ(back, a);
  Load(Bytes().I32(1).bytes, back);
  EXPECT_TRUE(back.coefficients.empty());
}

TEST_F(CalTest, LayerCalArchiveLayoutRoundTrip) {
  LayerCal layer = MakeLayer("Top", MakeCal("NiCal", {{"Ni", "T"}, {"Cu", "T"}}));
  layer.thicknessAnalyte = "Fe";
  layer.fixed = true;
  layer.standardType = 2;
  layer.malName = "Other";
  layer.analytes[1].coefficients = {0.25};
  Bytes layout;
  // Version, name, thickness analyte, fixed, byAttenuation, standard type, malName, then the count
  // of analyte records.
  layout.I32(6).Str("Top").Str("Fe").I32(1).I32(0).I32(2).Str("Other").I32(2);
  // Each analyte entry is a whole record with its own version: the first has count 0, the second
  // one coefficient. The calibration comes last.
  layout.I32(2).I32(0).I32(2).I32(1).F64(0.25).Add(Store(layer.cal));
  EXPECT_EQ(Store(layer), layout.bytes);
  LayerCal back;
  Load(layout.bytes, back);
  EXPECT_EQ(back.name, "Top");
  EXPECT_EQ(back.analytes, layer.analytes);
  EXPECT_EQ(Store(back), layout.bytes);
}

// Older layer records: what follows name and thickness analyte, and the
// flags and standard type they yield.
TEST_F(CalTest, LayerCalOlderVersions) {
  const assay::MaterialCal cal = MakeCal("C", {{"Fe", "T"}, {"Ni", "T"}, {"Cu", "U"}});
  struct Case {
    int version;
    Bytes middle;
    bool fixed, byAttenuation;
    int standardType;
    std::string malName;
  };
  // In versions 2 to 4 a single int yields both flags: 1 gives byAttenuation, 2 gives fixed.
  // Version 5 stores them as two ints, where 3 also reads as true. Standard type is 1 where the
  // record has none, otherwise it is held to 0..2: 7 reads as 2 and -1 as 0.
  const Case cases[] = {
      {1, Bytes(), false, false, 1, ""},
      {2, Bytes().I32(1).F64(9.0), false, true, 1, ""},
      {3, Bytes().I32(2), true, false, 1, ""},
      {4, Bytes().I32(1).I32(0).Str("M"), false, true, 0, "M"},
      {4, Bytes().I32(0).I32(7).Str("M"), false, false, 2, "M"},
      {5, Bytes().I32(1).I32(1).I32(-1).Str("N"), true, true, 0, "N"},
      {5, Bytes().I32(0).I32(3).I32(7).Str(""), false, true, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.standardType);
    Bytes b;
    b.I32(c.version).Str("L").Str("Fe").Add(c.middle.bytes).Add(Store(cal));
    LayerCal layer;
    Load(b.bytes, layer);
    EXPECT_EQ(layer.name, "L");
    EXPECT_EQ(layer.fixed, c.fixed);
    EXPECT_EQ(layer.byAttenuation, c.byAttenuation);
    EXPECT_EQ(layer.standardType, c.standardType);
    EXPECT_EQ(layer.malName, c.malName);
    // These versions hold no analyte records, so the three empty entries come from the
    // calibration's own analyte count.
    ASSERT_EQ(layer.analytes.size(), 3u);
    for (const LayerAnalyteStruct& a : layer.analytes) EXPECT_TRUE(a.coefficients.empty());
  }
}

// Unknown versions of each record are refused with the record's name and
// leave the record as it was.
TEST_F(CalTest, RecordsRefuseUnknownVersions) {
  struct Case {
    const char* name;
    int version;
    std::function<void(platform::Archive&)> read;
  };
  LayerAnalyteStruct analyte;
  LayerCal layer;
  layer.name = "kept";
  LayerStandardCal standard;
  standard.name = "kept";
  LayerStandardLines lines;
  lines.name = "kept";
  bool old = false;
  // The layer record is tried on both sides of its range, 0 and 7, as versions 1 to 6 are
  // readable.
  const Case cases[] = {
      {"LayerAnalyteStructSerialize", 3, [&](platform::Archive& ar) { analyte.Serialize(ar); }},
      {"QntLayersSerialize", 7, [&](platform::Archive& ar) { layer.Serialize(ar); }},
      {"QntLayersSerialize", 0, [&](platform::Archive& ar) { layer.Serialize(ar); }},
      {"LayerStandardCalSerialize", 2, [&](platform::Archive& ar) { standard.Serialize(ar); }},
      {"LayerStandardLinesSerialize", 3, [&](platform::Archive& ar) { lines.Serialize(ar, old); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The string after the version would land in the layer's name if reading went on, so the
    // "kept" checks below would notice it.
    platform::Archive ar(Bytes().I32(c.version).Str("x").I32(0).I32(0).bytes, "test");
    try {
      c.read(ar);
      ADD_FAILURE() << "version " << c.version << " was read";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.cause(), ArchiveError::badIndex);
      EXPECT_EQ(e.name(), c.name);
    }
  }
  EXPECT_EQ(layer.name, "kept");
  EXPECT_EQ(standard.name, "kept");
  EXPECT_EQ(lines.name, "kept");
}

// The name is stored after the lines, and each line carries its own version. Version 1 has bare
// energies instead of line records: it sets the old flag and leaves the element empty.
TEST(LayerStandardLines, ArchiveLayoutAndVersionOne) {
  LayerStandardLines lines;
  lines.name = "T";
  lines.AddLine(6.4, "Fe", "Ka");
  Bytes line;
  line.I32(1).F64(6.4).Field("Fe", 3).Field("Ka", 50);
  EXPECT_EQ(layerstest::StoreLines(lines), Bytes().I32(2).I32(1).Add(line.bytes).Str("T").bytes);

  LayerStandardLines back;
  bool old = false;
  platform::Archive v1(Bytes().I32(1).I32(2).F64(7.5).F64(6.4).Str("U").bytes, "test");
  back.Serialize(v1, old);
  EXPECT_TRUE(old);
  EXPECT_EQ(back.name, "U");
  ASSERT_EQ(back.GetNLines(), 2u);
  EXPECT_EQ(back.GetLine(0).energy, 7.5);  // kept in stored order
  EXPECT_EQ(back.GetLine(1).GetElement(), "");
}

TEST_F(CalTest, LayerStandardArchiveRoundTripAndTruncation) {
  LayerStandardCal s;
  s.name = "Std";
  s.layers = {material::BaseStandardCal(2), material::BaseStandardCal(1)};
  s.layers[0].SetC(1, 12.5, 0.5);
  s.layers[1].thickness = 2e-5;
  s.layers[1].SetI(0, 40.0, 2.0);
  s.SetSpectrum("T", layerstest::MakeSpectrum());
  const std::vector<uint8_t> bytes = Store(s);
  Bytes head;
  head.I32(1).Str("Std").I32(2).I32(1);
  // std::equal below reads as many bytes as the head has, so the stored data must be at least that
  // long.
  ASSERT_GT(bytes.size(), head.bytes.size());
  EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));
  LayerStandardCal back;
  Load(bytes, back);
  EXPECT_EQ(back, s);
  // Cuts off the last byte, cuts in the middle, and cuts inside the last int of the head.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, head.bytes.size() - 2}) {
    LayerStandardCal kept = s;
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(Load(part, kept), ArchiveError) << cut;
    EXPECT_EQ(kept, s) << cut;
  }
}

TEST_F(CalTest, LayerAnalyteEntriesFollowTheCalibration) {
  LayerCal layer = MakeLayer("L", MakeCal("C", {{"Fe", "T"}, {"Ni", "T"}, {"Cu", "T"}}));
  ASSERT_EQ(layer.analytes.size(), 3u);
  // Each entry's coefficient is its starting index, which identifies it after moves: 0 1 2 becomes
  // 1 2 0, then 2 0 once the first is removed.
  for (size_t i = 0; i < 3; ++i) layer.analytes[i].coefficients = {static_cast<double>(i)};
  layer.MoveAnalyte(0, 2);  // Ni Cu Fe
  EXPECT_EQ(layer.cal.GetAnalyte(2).element, "Fe");
  EXPECT_EQ(layer.analytes[2].coefficients, std::vector<double>{0.0});
  EXPECT_EQ(layer.analytes[0].coefficients, std::vector<double>{1.0});
  layer.RemoveAnalyte(0);  // Cu Fe
  ASSERT_EQ(layer.analytes.size(), 2u);
  EXPECT_EQ(layer.analytes[0].coefficients, std::vector<double>{2.0});
  const int added = layer.AddAnalyte();
  // The result is used as an index below, so a negative one must stop the test here.
  ASSERT_GE(added, 0);
  EXPECT_EQ(layer.analytes.size(), layer.cal.GetNAnalytes());
  EXPECT_TRUE(layer.analytes[static_cast<size_t>(added)].coefficients.empty());
  layer.SetCal(MakeCal("D", {{"Ca", "T"}}));
  EXPECT_EQ(layer.analytes.size(), 1u);
}

TEST_F(CalTest, LayerRegistryFormRoundTripAndClamp) {
  LayerCal layer = MakeLayer("L", MakeCal("C", {{"Fe", "T"}, {"Ni", "T"}, {"Cu", "T"}}));
  layer.analytes[1].coefficients = {1.0, 2.0};
  layer.byAttenuation = true;
  layer.malName = "M";
  platform::RegKey key = TestKey("Layer");
  layer.WriteRegistry(key);
  const platform::RegKey fp = key.OpenSub("FP Analytes");
  ASSERT_EQ(fp.EnumSubKeys().size(), 3u);
  // An analyte without coefficients still gets its key, with a value of zero length.
  EXPECT_EQ(fp.OpenSub("Fe").GetBinary("Calibration")->size(), 0u);
  LayerCal back;
  back.ReadRegistry(key);
  EXPECT_EQ(back.cal.name, "C");
  EXPECT_TRUE(back.byAttenuation);
  EXPECT_EQ(back.malName, "M");
  ASSERT_EQ(back.analytes.size(), 3u);
  EXPECT_EQ(back.analytes[1].coefficients, (std::vector<double>{1.0, 2.0}));
  // The stored DWORD is taken as signed before it is clamped: 0xFFFFFFFF is -1 and reads as 0,
  // while 7 reads as 2.
  for (auto [stored, read] : {std::pair{7u, 2}, std::pair{0xFFFFFFFFu, 0}}) {
    key.SetDWord("Standard Type", stored);
    back.ReadRegistry(key);
    EXPECT_EQ(back.standardType, read);
  }
}

}  // namespace
