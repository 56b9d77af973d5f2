// Description records: every archive version read from bytes laid out as
// the stored files hold them, the current version written byte for byte,
// registry round trips and their removal rules, and the record arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/sample.h"
#include "velrix/source.h"
#include "velrix/sourcedist.h"
#include "velrix/test.h"

using namespace velrix;
using platform::Archive;
using platform::ArchiveError;
using platform::RegKey;

namespace {

// Bytes written field by field, as the tables of the stored forms list them.
template <class... T>
std::vector<uint8_t> Bytes(const T&... fields) {
  // A default-constructed archive collects what is written to it. The fold streams the arguments
  // from left to right with their own types, so a count or version must be spelt int32_t and a
  // text std::string, or the layout changes.
  Archive ar;
  (ar << ... << fields);
  return ar.TakeBuffer();
}

template <class R>
R Load(const std::vector<uint8_t>& bytes) {
  Archive ar(bytes);
  R r;
  r.Serialize(ar);
  // Leftover bytes mean that the reader skipped a field, which the values alone might not reveal.
  EXPECT_EQ(ar.Remaining(), 0u);
  return r;
}

// Serialize serves both directions and the archive decides which, so an empty archive makes it
// write. The record is taken by value and the caller's stays as it was.
template <class R>
std::vector<uint8_t> Store(R r) {
  Archive ar;
  r.Serialize(ar);
  return ar.TakeBuffer();
}

template <class R>
void ExpectBadVersion(const char* name) {
  // Nothing follows the version number, so the cause and the name checked below show that the
  // version itself was refused, not that the data ran out.
  Archive ar(Bytes(int32_t{99}));
  R r;
  try {
    r.Serialize(ar);
    FAIL() << "version 99 accepted";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.cause(), ArchiveError::badIndex);
    EXPECT_EQ(e.name(), name);
  }
}

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The store is shared by the whole process. It is reset first, and the key is then named after
    // the running test, so no values carry over from an earlier one.
    platform::Registry::ResetForTests();
    key = RegKey::Create(platform::Hive::CurrentUser, std::string("Software\\Tests\\") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  RegKey key;
};

}  // namespace

// The expected names are not uniform: the source and user parameter records report theirs without
// "Struct", so they cannot be derived from the type names.
TEST(RecordVersions, UnknownVersionsNameTheRecord) {
  ExpectBadVersion<DetectorStruct>("DetectorStructSerialize");
  ExpectBadVersion<OpticsStruct>("OpticsStructSerialize");
  ExpectBadVersion<SampleStruct>("SampleStructSerialize");
  ExpectBadVersion<SourceStruct>("SourceSerialize");
  ExpectBadVersion<TestStruct>("TestStructSerialize");
  ExpectBadVersion<UserParamStruct>("UserParamSerialize");
}

// Version 1 holds one number that is read and dropped, leaving a default record. Version 2 holds
// name, gain and bias voltage, version 3 inserts the medium before the bias voltage, and version 4
// appends a count with energy and efficiency pairs. Fields that a version lacks stay empty.
TEST(Detector, EveryArchiveVersion) {
  const std::string name = "Si(Li)";
  auto v1 = Load<DetectorStruct>(Bytes(int32_t{1}, 5.0));
  EXPECT_EQ(v1, DetectorStruct());
  auto v2 = Load<DetectorStruct>(Bytes(int32_t{2}, name, 1.5, 500.0));
  EXPECT_EQ(v2.name, name);
  EXPECT_EQ(v2.amplifierGain, 1.5);
  EXPECT_EQ(v2.biasVoltage, 500.0);
  EXPECT_TRUE(v2.medium.empty());
  EXPECT_TRUE(v2.efficiency.empty());
  auto v3 = Load<DetectorStruct>(Bytes(int32_t{3}, name, 1.5, std::string("Si1"), 500.0));
  EXPECT_EQ(v3.medium, "Si1");
  const auto v4bytes = Bytes(int32_t{4}, name, 1.5, std::string("Si1"), 500.0, int32_t{2}, 1.0, 0.5, 3.0, 0.9);
  auto v4 = Load<DetectorStruct>(v4bytes);
  ASSERT_EQ(v4.efficiency.size(), 2u);
  EXPECT_EQ(v4.efficiency[1].efficiency, 0.9);
  EXPECT_EQ(Store(v4), v4bytes);
}

TEST(Detector, UnsortedPointsAreSortedOnReading) {
  // The energies arrive as 3, 1, 3 and are ordered 1, 3, 3; reading keeps both points at 3, unlike
  // AddEff, which refuses a second one.
  auto d = Load<DetectorStruct>(
      Bytes(int32_t{4}, std::string(), 0.0, std::string(), 0.0, int32_t{3}, 3.0, 0.9, 1.0, 0.5, 3.0, 0.8));
  ASSERT_EQ(d.efficiency.size(), 3u);
  EXPECT_EQ(d.efficiency[0].energy, 1.0);
  // Duplicates at the end give the end value instead of a division by zero.
  EXPECT_TRUE(std::isfinite(d.GetEfficiency(5.0)));
}

// The count claims 2147483647 points of 16 bytes each, about 34 GB, with no data behind it. The
// failure has to be an ArchiveError, which callers can handle like other bad input, and not a
// failed allocation.
TEST(Detector, HugeCountIsRefusedBeforeAllocating) {
  Archive ar(Bytes(int32_t{4}, std::string(), 0.0, std::string(), 0.0, int32_t{0x7FFFFFFF}));
  DetectorStruct d;
  EXPECT_THROW(d.Serialize(ar), ArchiveError);
}

TEST(Detector, Efficiency) {
  DetectorStruct d;
  // Without points the efficiency is 1, and with a single point it is that point's value at every
  // energy, even a negative one.
  EXPECT_EQ(d.GetEfficiency(7.0), 1.0);
  EXPECT_EQ(d.AddEff({1.0, 0.5}), 0);
  EXPECT_EQ(d.GetEfficiency(-3.0), 0.5);
  // AddEff returns the index at which the point was sorted in, or -1 when the energy is already
  // present, in which case the stored value stays.
  EXPECT_EQ(d.AddEff({3.0, 0.9}), 1);
  EXPECT_EQ(d.AddEff({3.0, 0.1}), -1);
  EXPECT_EQ(d.efficiency.size(), 2u);
  EXPECT_EQ(d.AddEff({0.5, 0.2}), 0);
  d.efficiency.erase(d.efficiency.begin());
  // The points left are (1, 0.5) and (3, 0.9), a slope of 0.2. The end segments are extended, not
  // clamped: energy 0 gives 0.5 - 0.2 = 0.3 and energy 4 gives 0.9 + 0.2 = 1.1, above 1.
  const struct { double e, eff; } cases[] = {{2.0, 0.7}, {0.0, 0.3}, {4.0, 1.1}, {1.0, 0.5}, {3.0, 0.9}};
  for (auto c : cases) EXPECT_NEAR(d.GetEfficiency(c.e), c.eff, 1e-12) << c.e;
  // Exists asks for a stored point, not for an energy within the curve's range.
  EXPECT_TRUE(d.Exists(3.0));
  EXPECT_FALSE(d.Exists(2.0));
}

TEST(Detector, ClipboardBlock) {
  DetectorStruct d;
  d.name = "SDD";
  d.AddEff({2.0, 0.8});
  DetectorStruct target;
  ASSERT_TRUE(PasteDetector(CopyDetector(d), target));
  EXPECT_EQ(target, d);
  // A broken block leaves the target as it was.
  auto block = CopyDetector(d);
  block.resize(block.size() - 4);
  DetectorStruct kept = target;
  EXPECT_FALSE(PasteDetector(block, target));
  EXPECT_EQ(target, kept);
}

TEST_F(RegistryTest, DetectorRoundTripAndBadEfficiency) {
  DetectorStruct d;
  d.name = "SDD";
  d.amplifierGain = 2.5;
  d.medium = "Si1";
  d.AddEff({1.0, 0.5});
  d.AddEff({3.0, 0.9});
  d.WriteINI(key);
  DetectorStruct r;
  r.ReadINI(key);
  EXPECT_FALSE(r != d);
  RegKey sub = key.OpenSub("Detector");
  // Two points of two doubles each make 32 bytes.
  EXPECT_EQ(sub.GetBinary("Efficiency")->size(), 32u);

  // 24 bytes are one and a half points. The whole value is ignored and the curve in r is emptied,
  // while the other fields are still read.
  std::vector<uint8_t> bytes(24, 0);
  RegKey w = key.CreateSub("Detector");
  w.SetBinary("Efficiency", bytes);
  r.ReadINI(key);
  EXPECT_TRUE(r.efficiency.empty());
  EXPECT_EQ(r.name, "SDD");

  // Writing an empty curve must remove the value, or the next read would bring earlier points
  // back.
  d.efficiency.clear();
  d.WriteINI(key);
  EXPECT_FALSE(key.OpenSub("Detector").HasValue("Efficiency"));
}

// The shift is 0.0243 * (1 - cos t), where t is the scattering angle. Without rotation t is 180
// degrees less both angles: 30 and 30 give t = 120, cos t = -0.5 and 0.0243 * 1.5 = 0.03645. With
// both angles at 90, turning the detector by 180 degrees changes t from 0 to 180 and the shift
// from 0 to 0.0486.
TEST(Optics, ComptonShift) {
  const struct { double inc, take, rot, shift; } cases[] = {
      {30, 30, 0, 0.03645}, {45, 45, 0, 0.0243}, {90, 90, 0, 0.0}, {90, 90, 180, 0.0486}};
  for (auto c : cases) {
    OpticsStruct o;
    o.sampleIncident = c.inc;
    o.sampleTakeoff = c.take;
    o.detectorRotation = c.rot;
    EXPECT_NEAR(o.GetComptonWavelengthShift(), c.shift, 1e-12);
  }
}

TEST(Optics, EveryArchiveVersion) {
  const std::string sf = "Al", sm = "none", df = "Be";
  OpticsStruct before;
  // These values differ from what the old versions must produce, so a reader that leaves a missing
  // field untouched is caught: version 1 has to set the spot size to 0.001 and the rotation to 0,
  // and version 2 has to set the rotation to 0.
  before.sampleSpotSize = 5.0;
  before.detectorRotation = 7.0;
  auto load = [&](const std::vector<uint8_t>& b) {
    Archive ar(b);
    OpticsStruct o = before;
    o.Serialize(ar);
    return o;
  };
  auto v1 = load(Bytes(int32_t{1}, sf, sm, 0.5, df, 40.0, 41.0));
  EXPECT_EQ(v1.sampleSpotSize, 0.001);
  EXPECT_EQ(v1.detectorRotation, 0.0);
  EXPECT_EQ(v1.sampleTakeoff, 41.0);
  auto v2 = load(Bytes(int32_t{2}, sf, sm, 0.5, df, 40.0, 41.0, 0.2));
  EXPECT_EQ(v2.sampleSpotSize, 0.2);
  EXPECT_EQ(v2.detectorRotation, 0.0);
  const auto v3b = Bytes(int32_t{3}, sf, sm, 0.5, df, 40.0, 41.0, 0.2, 90.0);
  auto v3 = load(v3b);
  EXPECT_EQ(v3.detectorRotation, 90.0);
  EXPECT_EQ(v3.detectorFilter, df);
  EXPECT_EQ(Store(v3), v3b);
}

TEST_F(RegistryTest, OpticsRoundTrip) {
  OpticsStruct o;
  o.sourceFilter = "Ti";
  o.sampleIncident = 62.5;
  o.sampleSpotSize = 0.25;
  o.WriteINI(key);
  OpticsStruct r;
  r.ReadINI(key);
  EXPECT_FALSE(r != o);
}

// Dimension 0 is the thickness. For a cylinder dimension 1 is the diameter: 1 gives an area of pi
// / 4, and an area of pi sets it to 2.
TEST(Sample, Geometry) {
  SampleStruct s;
  EXPECT_EQ(s.GetThickness(), 1.0);
  EXPECT_DOUBLE_EQ(s.GetArea(), 0.7853981633974483);
  ASSERT_TRUE(s.SetArea(M_PI));
  EXPECT_NEAR(s.GetDim(1), 2.0, 1e-12);
  EXPECT_NEAR(s.GetArea(), M_PI, 1e-12);
  s.SetShape(ShapeOrthorhombic);
  EXPECT_EQ(s.dimensions, std::vector<double>(3, 1.0));
  EXPECT_EQ(s.GetArea(), 1.0);
  // An orthorhombic area is the product of two sides, so one number cannot fix both and SetArea
  // refuses. For ShapeOther the second dimension is the area itself.
  EXPECT_FALSE(s.SetArea(4.0));
  s.SetShape(ShapeOther);
  EXPECT_EQ(s.dimensions.size(), 2u);
  EXPECT_TRUE(s.SetArea(4.0));
  EXPECT_EQ(s.GetArea(), 4.0);
}

TEST(Sample, OldDescriptionIsEscaped) {
  SampleStruct s;
  s.SetOldDescription("abc");
  EXPECT_EQ(s.description, "{\\pard\\plain abc\\par}");
  // Backslash and braces are control characters in RTF, so each gets a backslash in front;
  // otherwise the text would be read as markup and could unbalance the group around it.
  s.SetOldDescription("a\\b{c}");
  EXPECT_EQ(s.description, "{\\pard\\plain a\\\\b\\{c\\}\\par}");
}

TEST(Sample, EveryArchiveVersion) {
  const std::string desc = "steel";
  auto v1 = Load<SampleStruct>(Bytes(int32_t{1}, 7.8, desc, int32_t{0}, int32_t{2}, 0.1, 2.0));
  EXPECT_EQ(v1.density, 7.8);
  EXPECT_EQ(v1.GetArea(), 2.0);
  // Version 2 alone has an extra number between density and description. It has to be consumed, or
  // the description and all that follows would be read from the wrong place.
  auto v2 = Load<SampleStruct>(Bytes(int32_t{2}, 7.8, 99.0, desc, int32_t{1}, int32_t{2}, 0.1, 2.0));
  EXPECT_EQ(v2.description, desc);
  EXPECT_EQ(v2.GetDim(1), 2.0);
  const auto v3b = Bytes(int32_t{3}, 7.8, desc, int32_t{2}, int32_t{3}, 0.1, 2.0, 3.0);
  auto v3 = Load<SampleStruct>(v3b);
  EXPECT_EQ(v3.GetArea(), 6.0);
  EXPECT_EQ(Store(v3), v3b);
  // A count that does not fit the shape is fitted, so the geometry never
  // reads past the dimensions.
  auto bad = Load<SampleStruct>(Bytes(int32_t{3}, 7.8, desc, int32_t{2}, int32_t{2}, 0.1, 2.0));
  // The shape needs three dimensions and two are stored; the third is filled with 0, so the area
  // is 2 * 0 = 0.
  EXPECT_EQ(bad.dimensions.size(), 3u);
  EXPECT_EQ(bad.GetArea(), 0.0);
}

TEST_F(RegistryTest, SampleDimensions) {
  SampleStruct s;
  s.SetShape(ShapeOrthorhombic);
  s.SetDim(2, 4.0);
  s.WriteINI(key);
  // Going from three dimensions to two must also delete the stored "Dimension 2", as the names
  // count from 0.
  s.SetShape(ShapeCylinder);
  s.WriteINI(key);
  RegKey sub = key.OpenSub("Sample");
  EXPECT_EQ(GetKeyInt(sub, "Number of Dimensions", -1), 2);
  EXPECT_FALSE(sub.HasValue("Dimension 2"));
  SampleStruct r;
  // Starting r with another shape and three dimensions shows that reading replaces both.
  r.SetShape(ShapeOrthorhombic);
  r.ReadINI(key);
  EXPECT_FALSE(r != s);

  // The stored shape now asks for three dimensions, but only two have values; the missing one
  // reads as 0.
  RegKey w = key.CreateSub("Sample");
  WriteKeyInt(w, "Geometry", 2);
  WriteKeyInt(w, "Number of Dimensions", 3);
  r.ReadINI(key);
  ASSERT_EQ(r.dimensions.size(), 3u);
  EXPECT_EQ(r.GetDim(2), 0.0);
  // Neither number is usable, yet the record ends up with a known shape and the three dimensions
  // that shape needs.
  WriteKeyInt(w, "Geometry", 9);
  WriteKeyInt(w, "Number of Dimensions", -4);
  r.ReadINI(key);
  EXPECT_EQ(r.GetShape(), ShapeOrthorhombic);
  EXPECT_EQ(r.dimensions.size(), 3u);
}

// An empty continuum gives 0 and a single point gives its intensity everywhere. Two points give a
// line that continues past both ends: here the intensity is 10 times the energy, so 0 gives 0 and
// 4 gives 40.
TEST(Source, Interpolation) {
  SourceStruct s;
  EXPECT_EQ(s.GetI(5.0), 0.0);
  s.continuum = {{1.0, 10.0}};
  EXPECT_EQ(s.GetI(7.0), 10.0);
  s.continuum.push_back({3.0, 30.0});
  const struct { double e, i; } cases[] = {{2, 20}, {0, 0}, {4, 40}, {1, 10}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(s.GetI(c.e), c.i);
  s.lines = {{2.0, 1.0}};
  EXPECT_DOUBLE_EQ(s.GetLineI(0), 40.0);
  EXPECT_NEAR(s.GetWaveCont(12.3981), s.GetI(12.3981) * 12.3981, 1e-9);
}

TEST(Source, EveryArchiveVersion) {
  SourceStruct before;
  // The name and voltage are preset to show what an old version does to a record in use: the name
  // is cleared where the version has none, while version 1 leaves the voltage at 45.
  before.spectrumName = "old.ssp";
  before.voltage = 45.0;
  auto load = [&](const std::vector<uint8_t>& b) {
    Archive ar(b);
    SourceStruct s = before;
    s.Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    return s;
  };
  auto v1 = load(Bytes(int32_t{1}, 1.0, 2.0));
  EXPECT_TRUE(v1.spectrumName.empty());
  EXPECT_EQ(v1.voltage, 45.0);
  // The stored type 7 is out of range and comes back as 2. Version 3 differs from this layout by
  // the spectrum name in front of the type.
  auto v2 = load(Bytes(int32_t{2}, int32_t{7}, 40.0, 1.0, int32_t{1}, 5.0, 6.0, int32_t{0}));
  EXPECT_TRUE(v2.spectrumName.empty());
  EXPECT_EQ(v2.type, 2);
  ASSERT_EQ(v2.continuum.size(), 1u);
  const auto v3b = Bytes(int32_t{3}, std::string("rh.ssp"), int32_t{1}, 40.0, 1.0, int32_t{1}, 5.0,
                         6.0, int32_t{1}, 20.2, 3.0);
  auto v3 = load(v3b);
  EXPECT_EQ(v3.spectrumName, "rh.ssp");
  EXPECT_EQ(v3.lines[0].energy, 20.2);
  EXPECT_EQ(Store(v3), v3b);
}

TEST_F(RegistryTest, SourceRoundTripAndRemovedLists) {
  SourceStruct s;
  s.spectrumName = "w.ssp";
  s.type = 1;
  s.continuum = {{1.0, 2.0}, {2.0, 3.0}};
  s.lines = {{8.4, 5.0}};
  s.WriteINI(key);
  SourceStruct r;
  r.ReadINI(key);
  EXPECT_FALSE(r != s);
  s.lines.clear();
  s.WriteINI(key);
  EXPECT_FALSE(key.OpenSub("Source").HasValue("Lines"));
  // r still holds the line from the first read, so an empty list shows that a missing value clears
  // it.
  r.ReadINI(key);
  EXPECT_TRUE(r.lines.empty());
}

// Curves are kept sorted by energy and interpolated: a point whose energy is
// NaN or infinite is refused where an archive holds it.
TEST(CurvePoints, EnergiesThatAreNotFiniteAreRefused) {
  // NaN compares false with everything, which breaks the ordering that sorting relies on, and an
  // infinite energy leaves no usable slope. Counts and field lengths in the records below are
  // right, so the energy is the only reason for a refusal.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string none;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<void(Archive&)> read;
  } cases[] = {
      {"detector efficiency", Bytes(int32_t{4}, none, 0.0, none, 0.0, int32_t{3}, 3.0, 0.9, nan, 0.5, 1.0, 0.8),
       [](Archive& ar) { DetectorStruct().Serialize(ar); }},
      {"source continuum", Bytes(int32_t{3}, none, int32_t{0}, 40.0, 1.0, int32_t{2}, 5.0, 1.0, nan, 2.0, int32_t{0}),
       [](Archive& ar) { SourceStruct().Serialize(ar); }},
      {"source lines", Bytes(int32_t{3}, none, int32_t{0}, 40.0, 1.0, int32_t{0}, int32_t{2}, 20.2, 3.0, -inf, 1.0),
       [](Archive& ar) { SourceStruct().Serialize(ar); }},
      {"source spectrum continuum",
       Bytes(int32_t{1}, none, int32_t{0}, 40.0, 1.0, int32_t{2}, 1.0, 2.0, inf, 3.0, int32_t{0}),
       [](Archive& ar) { SourceDistribution().Serialize(ar); }},
      {"source spectrum lines",
       Bytes(int32_t{1}, none, int32_t{0}, 40.0, 1.0, int32_t{0}, int32_t{1}, nan, 3.0, std::string("Rh Ka")),
       [](Archive& ar) { SourceDistribution().Serialize(ar); }},
  };
  for (const auto& c : cases) {
    Archive ar(c.bytes);
    EXPECT_THROW(c.read(ar), ArchiveError) << c.what;
  }
  // Text forms refuse them too.
  const std::string head =
      "Velrix Source Spectrum\nDescription=d\nSource Type=0\nEnergy (keV)=40\nCurrent (mA)=1\nContinuum\n";
  // The first text has the bad energy in the continuum, the second in a line row after a valid
  // continuum.
  for (const std::string body : {"nan\t2\nLines\n", "1\t2\nLines\ninf\t1\tRh Ka\n"}) {
    SourceDistribution d;
    EXPECT_FALSE(d.ReadAllText(head + body)) << body;
  }
}

// The registry is more lenient than the archive: only the bad point is dropped, and the others are
// kept and sorted, so 2, NaN, 1 becomes 1, 2.
TEST_F(RegistryTest, CurvePointsWhoseEnergyIsNotFiniteAreLeftOut) {
  const double points[] = {2.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 0.7, 1.0, 0.9};
  RegKey sub = key.CreateSub("Detector");
  ASSERT_TRUE(WriteKeyBinary(sub, "Efficiency", points, sizeof points));
  DetectorStruct d;
  d.ReadINI(key);
  ASSERT_EQ(d.efficiency.size(), 2u);
  EXPECT_EQ(d.efficiency[0].energy, 1.0);
  EXPECT_EQ(d.efficiency[1].energy, 2.0);
}

TEST(Source, ToSourceDistribution) {
  SourceStruct s;
  s.spectrumName = "rh";
  s.continuum = {{1.0, 10.0}, {2.0, 20.0}};
  s.lines = {{20.2, 4.0}};
  SourceDistribution d;
  // The spectrum name becomes the description; lines have no names in this record, so theirs stay
  // empty.
  s.SetSourceDistribution(d);
  ASSERT_EQ(d.continuum.size(), 2u);
  EXPECT_EQ(d.continuum[1].intensity, 20.0);
  EXPECT_EQ(d.continuum[1].energy, 2.0);
  EXPECT_TRUE(d.lines[0].name.empty());
  EXPECT_EQ(d.description, "rh");
}

TEST(Test, EveryArchiveVersion) {
  TestStruct before;
  before.userParams = {{"kept", "1", 0}};
  auto load = [&](const std::vector<uint8_t>& b) {
    Archive ar(b);
    TestStruct t = before;
    t.Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    return t;
  };
  // The second string and the date's neighbours show the old layout: "gone" is read and dropped.
  // Version 1 has no user parameters, so those already in the record remain.
  auto v1 = load(Bytes(int32_t{1}, std::string("SN1"), std::string("gone"), uint32_t{1000}, int32_t{3},
                       20.0, 99.0, std::string("air")));
  EXPECT_EQ(v1.serialNumber, "SN1");
  EXPECT_EQ(v1.creationDate, 1000);
  EXPECT_EQ(v1.userParams, before.userParams);
  // A date after January 2038 reads as unsigned seconds.
  const auto v2b = Bytes(int32_t{2}, std::string("SN2"), uint32_t{3000000000u}, int32_t{3}, 20.0,
                         99.0, std::string("He"), int32_t{1}, int32_t{2}, std::string("p"),
                         std::string("v"), int32_t{1});
  // After the count, each user parameter carries its own version number, here 2, before name,
  // value and type. The list read replaces the earlier one, so "kept" is gone.
  auto v2 = load(v2b);
  EXPECT_EQ(v2.creationDate, static_cast<std::time_t>(3000000000u));
  ASSERT_EQ(v2.userParams.size(), 1u);
  EXPECT_EQ(v2.userParams[0].type, 1);
  EXPECT_EQ(Store(v2), v2b);
}

// Version 1 has no type and gets 0; an out-of-range type such as 5 also becomes 0, not the nearest
// allowed one.
TEST(Test, UserParamVersions) {
  auto v1 = Load<UserParamStruct>(Bytes(int32_t{1}, std::string("n"), std::string("v")));
  EXPECT_EQ(v1.type, 0);
  auto v2 = Load<UserParamStruct>(Bytes(int32_t{2}, std::string("n"), std::string("v"), int32_t{5}));
  EXPECT_EQ(v2.type, 0);
}

TEST(Test, DefaultsAndNames) {
  const std::time_t now = std::time(nullptr);
  TestStruct t;
  // The clock may pass a second between the two readings, hence the tolerance of 1.
  EXPECT_LE(std::abs(t.creationDate - now), 1);
  EXPECT_EQ(t.temperature, 25.0);
  t.userParams = {{"Lab", "1", 0}, {"Operator", "x", 0}};
  EXPECT_TRUE(t.HasUserParam("Lab"));
  EXPECT_FALSE(t.HasUserParam("lab"));
  // The last argument is the index of the parameter being named, whose own entry does not count as
  // a clash; -1 stands for none. An empty name is not free.
  EXPECT_TRUE(IsUserParamNameFree(t.userParams, "Lab", 0));
  EXPECT_FALSE(IsUserParamNameFree(t.userParams, "Lab", 1));
  EXPECT_FALSE(IsUserParamNameFree(t.userParams, "", -1));
}

TEST_F(RegistryTest, TestParametersShrink) {
  TestStruct t;
  t.userParams = {{"a", "1", 0}, {"b", "2", 1}, {"c", "3", 2}};
  t.WriteINI(key);
  // Two parameters fewer: their subkeys must go as well as the count, or they would linger in the
  // store.
  t.userParams.resize(1);
  t.WriteINI(key);
  RegKey sub = key.OpenSub("Test");
  EXPECT_EQ(GetKeyInt(sub, "Number of User Params", -1), 1);
  EXPECT_FALSE(sub.OpenSub("Parameter 1").IsOpen());
  EXPECT_FALSE(sub.OpenSub("Parameter 2").IsOpen());
  TestStruct r;
  r.ReadINI(key);
  // The serial number is made equal by hand, so this comparison says nothing about whether it is
  // stored.
  r.serialNumber = t.serialNumber;
  EXPECT_FALSE(r != t);

  RegKey w = key.CreateSub("Test");
  // The count now promises more parameters than there are subkeys; the missing one is read as a
  // blank entry.
  WriteKeyInt(w, "Number of User Params", 2);
  r.ReadINI(key);
  ASSERT_EQ(r.userParams.size(), 2u);
  EXPECT_TRUE(r.userParams[1].name.empty());
}
