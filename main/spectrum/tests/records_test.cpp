// Identification records, fit and overlap settings and module status lists:
// archive forms from hand-built bytes, registry forms, round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "fixtures.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/identification.h"
#include "velrixeds/modulestatus.h"

using namespace velrixeds;
using platform::Archive;
using platform::ArchiveError;
using fixtures::Bytes;

namespace {

// Little-endian byte builder for archive fixtures.

template <class T>
T Load(const std::vector<uint8_t>& bytes) {
  Archive ar(bytes, "fixture");
  T t;
  t.Serialize(ar);
  // A record must consume its fixture to the last byte, so a version that reads too few fields
  // fails here even if the values look right.
  EXPECT_EQ(ar.Remaining(), 0u);
  return t;
}

// Takes the record by value, so Serialize, which serves both directions, works on a copy and not
// on the caller's object.
template <class T>
std::vector<uint8_t> Store(T t) {
  Archive ar;
  t.Serialize(ar);
  return ar.TakeBuffer();
}

// Checks the cause and the record name as well as the throw, since a fixture that merely runs out
// of bytes could also raise an ArchiveError. The short fixtures work because the version is
// refused before the fields after it are read.
void ExpectBadIndex(const std::function<void()>& load, const std::string& name) {
  try {
    load();
    ADD_FAILURE() << "no exception for " << name;
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.cause(), ArchiveError::badIndex);
    EXPECT_EQ(e.name(), name);
  }
}

using RegistryFixture = fixtures::RegistryTest;

TEST(MatchedPk, Version2RoundTripsAndVersion1MapsLevelToSeries) {
  MatchedPk m{"Fe", 0, 0, 1.25, 1, 6.40, true};
  EXPECT_EQ(Load<MatchedPk>(Store(m)), m);
  const std::vector<uint8_t> v2 = Bytes().i(2).s("Fe").i(0).i(0).d(1.25).i(1).d(6.40).i(1).b;
  // Comparing with hand-built bytes fixes the field order and widths. A round trip alone would
  // still pass if reading and writing changed together.
  EXPECT_EQ(Store(m), v2);

  // The rows sit on both sides of the steps: levels up to 1 give series 1, 2 to 4 give 2, 5 to 9
  // give 3, and 10 upwards gives 4.
  struct { int level; int series; } table[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {16, 4}};
  for (auto& row : table) {
    // The last int is 7 and not 1, to show that a nonzero flag reads as true.
    const MatchedPk r = Load<MatchedPk>(Bytes().i(1).s("Cu").i(row.level).i(1).d(0.5).i(2).d(8.0).i(7).b);
    EXPECT_EQ(r.series, row.series) << row.level;
    EXPECT_EQ(r.band, 1);
    EXPECT_TRUE(r.strongest);
  }
  ExpectBadIndex([] { Load<MatchedPk>(Bytes().i(3).s("X").b); }, "MatchedPkSerialize");
}

TEST(MatchedElementStruct, RoundTripsAndRefusesImpossibleCounts) {
  MatchedElementStruct m;
  m.elements = {{"Fe", 12, 3, 0.8}, {"CS", 2, 1, 0}, {"ES", 2, 2, 0}};
  EXPECT_EQ(Load<MatchedElementStruct>(Store(m)), m);
  EXPECT_EQ(m.FindElement("CS"), 1);
  EXPECT_EQ(m.FindElement("cs"), -1);

  // A count of two billion elements in a few bytes is refused before allocating,
  // and the record keeps what it held.
  Archive ar(Bytes().i(1).i(2000000000).s("Fe").b, "damaged");
  EXPECT_THROW(m.Serialize(ar), ArchiveError);
  EXPECT_EQ(m.elements.size(), 3u);
  ExpectBadIndex([] { Load<MatchedElementStruct>(Bytes().i(2).i(0).b); }, "MatchedElementStructSerialize");
  ExpectBadIndex([] { Load<MatchedElStruct>(Bytes().i(0).b); }, "MatchedElStructSerialize");
}

TEST(DirectSearchStruct, Version1ReadsScaleOne) {
  DirectSearchStruct d{"Pb", 0.9, 0.01, 0.95, 0.02, 0.7, 0.33};
  EXPECT_EQ(Load<DirectSearchStruct>(Store(d)), d);
  // Version 1 ends after five doubles, so the scale has to be filled in by the reader.
  const DirectSearchStruct v1 = Load<DirectSearchStruct>(Bytes().i(1).s("Pb").d(0.9).d(0.01).d(0.95).d(0.02).d(0.7).b);
  EXPECT_EQ(v1.scale, 1.0);
  EXPECT_EQ(v1.iFact, 0.7);
  ExpectBadIndex([] { Load<DirectSearchStruct>(Bytes().i(3).b); }, "DirectSearchStructSerialize");
}

TEST_F(RegistryFixture, SearchSettingsClampTheGridLineAndRoundTrip) {
  SearchSettings s;
  s.searchThreshold = 0.25;
  s.minimumI = 5;
  s.findAll = true;
  s.gridSeries = 2;
  s.gridNumber = 3;
  s.directSearchUseBackground = false;
  s.WriteINI(key);
  SearchSettings back;
  back.ReadINI(key);
  EXPECT_EQ(back, s);

  // Values out of range are pulled to the nearest limit on reading: 9 becomes 5 and -1 becomes 0.
  WriteKeyInt(key, "Grid Series", 9);
  WriteKeyInt(key, "Grid Band", -1);
  back.ReadINI(key);
  EXPECT_EQ(back.gridSeries, 5);
  EXPECT_EQ(back.gridBand, 0);
}

TEST(FittedPksSettings, ArchiveVersionsAndThicknessConversion) {
  FittedPksSettings s;
  s.fitLineColour = 0x00FF00;
  s.peakFitWidth = 2.5;
  s.profile = Lorentzian;
  s.fitSlope = false;
  s.holdConstantPeakWidth = true;
  EXPECT_EQ(Load<FittedPksSettings>(Store(s)), s);
  // Version 1 carries one more int after the peak fit width.
  const auto v1 = Bytes().i(1).i(0x00FF00).i(15).d(1e-5).d(2.5).i(77).i(1).i(0).i(1).i(1).i(1).i(1).i(0).i(1).b;
  EXPECT_EQ(Load<FittedPksSettings>(v1), s);
  ExpectBadIndex([] { Load<FittedPksSettings>(Bytes().i(3).b); }, "FittedPksSettingsSerialize");

  EXPECT_DOUBLE_EQ(ThicknessToPoints(15), 0.75);
  EXPECT_EQ(PointsToThickness(0.75), 15);
  EXPECT_EQ(PointsToThickness(1.0), 20);
  EXPECT_EQ(PointsToThickness(0.025), 1);  // half a twentieth rounds away from zero
}

TEST_F(RegistryFixture, FittedPksSettingsClampProfileOnRead) {
  FittedPksSettings s;
  s.maxChiSquared = 1e-4;
  s.holdConstantPeakWidth = false;
  s.WriteRegistry(key);
  FittedPksSettings back;
  back.ReadRegistry(key);
  EXPECT_EQ(back, s);
  // Profile 7 has no shape, so reading brings it down to 3, the highest value accepted.
  WriteKeyInt(key, "Peak Profile", 7);
  back.ReadRegistry(key);
  EXPECT_EQ(back.profile, 3);
}

TEST_F(RegistryFixture, OverlapSettingsKeepTheCrosswiseNames) {
  OverlapSettings s;
  s.markerLineColour = 0x123456;
  s.markerLineThickness = 30;
  s.tolerance = 0.05;
  s.WriteINI(key);
  // The thickness of 30 is stored under the colour's name. Reader and writer share this swap, so
  // correcting one side alone would exchange the two values in settings already stored.
  EXPECT_EQ(GetKeyInt(key, "Overlap Line Colour", -1), 30);
  OverlapSettings back;
  back.ReadINI(key);
  EXPECT_EQ(back, s);

  WriteKeyInt(key, "Overlap Line Colour", 255);
  back.ReadINI(key);
  EXPECT_EQ(back.markerLineThickness, 255);
  EXPECT_EQ(Load<OverlapSettings>(Store(s)), s);
  ExpectBadIndex([] { Load<OverlapSettings>(Bytes().i(2).b); }, "OverlapSettingsSerialize");
}

// Module status objects.
int g_deleted = 0;
struct StatusA : ModuleStatusStruct {
  ~StatusA() override { ++g_deleted; }
};
struct StatusB : ModuleStatusStruct {
  ~StatusB() override { ++g_deleted; }
};
// Has no destructor body of its own, so deleting one runs ~StatusA and raises the count by one.
struct StatusA2 : StatusA {};

TEST(ModuleStatusList, LookupByKindAddsOnceAndRemovesNearestHead) {
  g_deleted = 0;
  {
    // The inner scope destroys the list before the final count is checked.
    ModuleStatusList list;
    StatusA* a = list.AddModule<StatusA>();
    EXPECT_EQ(list.AddModule<StatusA>(), a);  // one object per class
    StatusB* b = list.AddModule<StatusB>();
    // New objects go in at the head, which decides what a lookup by a base class finds first.
    EXPECT_EQ(list.Head(), b);
    EXPECT_EQ(list.GetModule<StatusA>(), a);
    EXPECT_EQ(list.GetModule<ModuleStatusStruct>(), b);  // the base finds the head

    list.RemoveModule<StatusA>();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(list.GetModule<StatusB>(), b);
    EXPECT_EQ(list.GetModule<StatusA>(), nullptr);

    StatusA2* derived = list.AddModule<StatusA2>();
    EXPECT_EQ(list.GetModule<StatusA>(), derived);  // kind-of matching
    list.AddModule<StatusA>();                      // already there as a kind of StatusA
    // Every object is a kind of the base, so the match is the head, here the StatusA2. Its
    // deletion takes the count from 1 to 2 and leaves b at the head.
    list.RemoveModule<ModuleStatusStruct>();        // only the head goes
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(list.Head(), b);
    list.AddModule<StatusA>();
    // Matching works in one direction: a plain StatusA is no StatusA2, so this adds a second
    // object. The list now holds StatusA2, StatusA and StatusB, and 2 + 3 gives the 5 expected
    // below.
    list.AddModule<StatusA2>();
  }
  EXPECT_EQ(g_deleted, 5);  // the list deleted its three remaining objects once each
}

}  // namespace
