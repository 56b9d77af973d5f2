// The spectrum record: channel mapping, comparison, calibration, the ".eds"
// archive of every version and the clipboard block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "fixtures.h"
#include "velrixeds/spectrum.h"

using namespace velrixeds;
using fixtures::Bytes;

namespace {

// Builds a test spectrum whose counts follow a fixed sawtooth from 100 to 1099, so neighbouring
// channels differ and no count is zero. The pattern wraps: channel 27 holds 1099 and channel 28
// holds 136. The display range is reset last because it is derived from the calibration and
// channels set just before.
Spectrum Ramp(unsigned n, double gain = 10.0, double offset = 0.0) {
  Spectrum s;
  s.gain = gain;
  s.offset = offset;
  s.counts.resize(n);
  for (unsigned i = 0; i < n; ++i) s.counts[i] = 100 + (i * 37) % 1000;
  s.ResetDisplayRange();
  return s;
}

// A spectrum with something in every stored part.
Spectrum Filled() {
  // The 64 channels run from -15 to 1265 eV, so the 6.4 keV peak marked below lies outside them.
  // That does not matter here, since the record is filled for storing and comparing, not for
  // measuring.
  Spectrum s = Ramp(64, 20.0, -15.0);
  s.oper.name = "Jana";
  s.oper.notes = "{\\rtf1 notes}";
  s.sample.density = 7.9;
  s.test.serialNumber = "SN-42";
  s.test.userParams.push_back({"Batch", "B7", 0});
  s.source.voltage = 40.0;
  s.source.lines.push_back({17.48, 1.0});
  s.detector.name = "SDD";
  s.optics.sampleIncident = 45.0;
  // The background has as many channels as the counts.
  s.bck.assign(64, 50);
  s.logY = true;
  s.xChannels = true;
  // Equals 64 channels * 20 eV * 0.001, the energy in keV that the channels and gain would also
  // give.
  s.energy = 1.28;
  s.countTime = 100.0;
  s.liveTime = 90.0;
  MarkedPk pk;
  pk.energy = 6.4;
  pk.height = 1000;
  pk.matches.push_back(MatchedPk{"Fe", 0, 0, 1.0, 1, 6.4, true});
  s.markedPks.AddPk(pk);
  s.matchedEls.elements.push_back({"Fe", 3, 2, 1000.0});
  DirectSearchStruct d;
  d.symbol = "Fe";
  d.rs = 0.9;
  d.scale = 1.0;
  s.directSearch.push_back(d);
  velrix::ElementStruct p;
  p.symbol = "Zz";
  p.name = "Test";
  p.patternScale = 12.0;
  velrix::LineStruct line;
  line.energy = 0.8;
  line.intensity = 1.0;
  p.lines.push_back(line);
  s.patterns.push_back(p);
  return s;
}

// The clipboard block is the bare archive without a header of its own, which is why its bytes can
// be compared from position 0 with what Head builds.
std::vector<uint8_t> Store(const Spectrum& s) { return CopySpectrum(s); }

// Appends the archive form of one nested record. The record is taken by value so that members of a
// const spectrum can be passed, although Serialize also serves for loading and works on an object
// it may change.
template <class T>
void Put(Bytes& b, T record) {
  platform::Archive ar;
  record.Serialize(ar);
  b.raw(ar.Buffer().data(), ar.Buffer().size());
}

// Items 1 to 8 of every version, from the nested records' own forms.
Bytes Head(const Spectrum& s) {
  // The order of these writes is the file format. The version number follows this block, so a
  // reader has passed the head before it knows the version, and the head therefore has to be the
  // same for versions 1 to 7.
  Bytes b;
  Put(b, s.oper);
  Put(b, s.sample);
  Put(b, s.test);
  platform::Archive ar;
  // The channels go in as a count followed by one 32-bit value each. The count has a short form
  // and an escape for large sizes, which the 70000-channel test looks at byte by byte.
  ar.WriteCount(s.counts.size());
  for (uint32_t c : s.counts) ar << c;
  b.raw(ar.Buffer().data(), ar.Buffer().size());
  Put(b, s.source);
  Put(b, s.detector);
  Put(b, s.markedPks);
  Put(b, s.matchedEls);
  return b;
}

}  // namespace

// With no channels the lookups have fixed fallbacks: channel -1, intensity 0, and for the peak
// climb the energy that was passed in. Callers can rely on these instead of testing for an empty
// spectrum first.
TEST(SpectrumRecord, DefaultState) {
  Spectrum s;
  EXPECT_EQ(s.GetNPts(), 0u);
  EXPECT_EQ(s.gain, 1.0);
  EXPECT_EQ(s.offset, 0.0);
  EXPECT_EQ(s.countTime, 1.0);
  EXPECT_EQ(s.liveTime, 1.0);
  const double expected[4] = {500, 0, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.displayRange[i], expected[i]);
  EXPECT_FALSE(s.HasBck() || s.logY || s.showCPS || s.xChannels);
  EXPECT_EQ(s.GetBinNum(1000), -1);
  EXPECT_EQ(s.GetI(1000), 0);
  EXPECT_EQ(s.GetMaxIE(1234), 1234);
}

TEST(SpectrumRecord, ChannelMapping) {
  // The bin number is (e - offset) / gain - 0.5, limited to 0 and n - 1, so whole numbers fall on
  // channel centres. With gain 20 and offset 100, 130 eV gives 1.5 - 0.5 = 1. Without gain or
  // channels the result is -1.
  struct Case {
    double gain, offset;
    unsigned n;
    double e;
    double binNum;
    int nearest;
  } cases[] = {
      {10, 0, 100, 5, 0, 0},          // centre of channel 0
      {10, 0, 100, 20, 1.5, 2},       // tie rounds away from zero
      {10, 0, 100, 14.9, 0.99, 1},
      {10, 0, 100, -50, 0, 0},        // below the range
      {10, 0, 100, 5000, 99, 99},     // above the range
      {20, 100, 50, 130, 1, 1},
      {0, 0, 100, 50, -1, -1},        // no gain
      {10, 0, 0, 50, -1, -1},         // no channels
  };
  for (const Case& c : cases) {
    Spectrum s;
    s.gain = c.gain;
    s.offset = c.offset;
    s.SetNPts(c.n);
    EXPECT_NEAR(s.GetBinNum(c.e), c.binNum, 1e-12) << c.gain << " " << c.e;
    EXPECT_EQ(s.GetNearestPt(c.e), c.nearest) << c.gain << " " << c.e;
    // GetIndx takes keV where GetNearestPt takes eV. Both have to give the same channel for the
    // same energy.
    EXPECT_EQ(s.GetIndx(c.e / 1000.0), c.nearest) << c.gain << " " << c.e;
  }
}

TEST(SpectrumRecord, MinimumEnergyAndValuesAtEnergy) {
  Spectrum s = Ramp(100, 10.0, 600.0);
  EXPECT_EQ(s.GetMinEnergy(), 600.0);
  s.offset = -20;
  // The minimum energy is the offset, but not less than 500 eV: an offset of 600 is returned as it
  // is, while -20 gives 500.
  EXPECT_EQ(s.GetMinEnergy(), 500.0);

  Spectrum d;
  d.gain = 10;
  // The centres lie at 5, 15, 25 and 35 eV. At 10 eV the bin number is 0.5, giving 1000 + 0.5 *
  // (400 - 1000) = 700. The counts are unsigned, so an unsigned difference would wrap to a huge
  // value. At 0 eV the unlimited position -0.5 is used, giving 1300, whereas GetBinNum would stop
  // at 0.
  d.counts = {1000, 400, 100, 50};
  // Decreasing counts: the difference is taken signed.
  EXPECT_DOUBLE_EQ(d.GetI(10.0), 700.0);
  // Below the first centre it extrapolates.
  EXPECT_DOUBLE_EQ(d.GetI(0.0), 1300.0);
  EXPECT_DOUBLE_EQ(d.GetI(35.0), 50.0);
  // Areas are sums over channels with the two end channels counted half: 5 to 15 eV gives 1000/2 +
  // 400/2 = 700. When both limits fall on one channel, its full count is returned instead of zero.
  EXPECT_DOUBLE_EQ(d.GetArea(15, 15), 400.0);
  EXPECT_DOUBLE_EQ(d.GetArea(5, 15), 700.0);
  EXPECT_DOUBLE_EQ(d.GetArea(5, 35), 500 + 400 + 100 + 25.0);

  // Without gain no channel is near an energy: the areas are 0.
  Spectrum uncalibrated;
  // A gain of 0 makes the nearest channel -1. The area methods have to catch that before they
  // index the counts or the background.
  uncalibrated.gain = 0;
  uncalibrated.counts = {7, 7, 7};
  uncalibrated.bck = {3, 3, 3};
  EXPECT_EQ(uncalibrated.GetArea(5, 15), 0.0);
  EXPECT_EQ(uncalibrated.GetBckArea(5, 15), 0.0);

  Spectrum peak;
  peak.gain = 10;
  // From 15 eV the climb starts at channel 1 and must pass the equal count in channel 2 to reach
  // the 9 in channel 3, centre 35 eV. From the last channel there is no right neighbour, so it
  // goes left through 3 to 9.
  peak.counts = {1, 5, 5, 9, 3, 2};
  EXPECT_DOUBLE_EQ(peak.GetMaxIE(15.0), 35.0);  // climbs through the tie
  EXPECT_DOUBLE_EQ(peak.GetMaxIE(55.0), 35.0);  // last channel climbs down

  Spectrum y;
  y.counts = {0, 100};
  y.showCPS = true;
  // With a live time of 0 the rate cannot be formed, so the raw count is returned even though
  // counts per second are switched on.
  y.liveTime = 0;
  EXPECT_EQ(y.GetSpecY(1), 100.0);
  y.logY = true;
  // On the log scale a count of 0 has no logarithm and is drawn at -5. A count of 100 gives
  // log10(100) = 2.
  EXPECT_EQ(y.GetSpecY(0), -5.0);
  EXPECT_EQ(y.GetSpecY(1), 2.0);
}

TEST(SpectrumRecord, CopyAssignmentAndComparison) {
  Spectrum a = Filled();
  Spectrum b = a;
  EXPECT_EQ(b.directSearch.size(), 1u);
  Spectrum c;
  // The target starts with a search result of its own, so the assignment has to replace the list
  // and not merely leave it or add to it.
  c.directSearch.push_back(DirectSearchStruct{});
  c = a;
  EXPECT_EQ(c.directSearch, a.directSearch);  // never results of other data
  EXPECT_FALSE(a != c);

  c.patterns.clear();
  c.overlays.push_back(SimpleSpectrum{});
  // The != operator returns a number, 0 for no difference. It ignores patterns and overlays, which
  // is why other tests compare the patterns separately after a round trip.
  EXPECT_EQ(a != c, 0);
  c.counts[3] += 1;
  EXPECT_NE(a != c, 0);
  // IsEqual with the data flag still reports equality after a count has changed. Use != where a
  // change in the counts has to be noticed.
  EXPECT_TRUE(a.IsEqual(SPECTRUM_DATA, c));
  c = a;
  c.markedPks.pks[0].height += 1;
  EXPECT_NE(a != c, 0);
}

TEST(SpectrumRecord, CalibrationFromMarkedPeaks) {
  Spectrum s = Ramp(1024, 10.0, 0.0);
  MarkedPk p1, p2;
  p1.energy = 1.005;  // channel 100
  p2.energy = 6.405;  // channel 640
  s.markedPks.AddPk(p1);
  s.markedPks.AddPk(p2);
  ASSERT_TRUE(s.Calibrate(1000.0, 6500.0));
  // Two peaks fix both values. The gain is the energy difference over the channel difference,
  // (6500 - 1000) / (640 - 100) = 10.185 eV. The offset then puts the centre of channel 100,
  // position 100.5, at 1000 eV, which gives about -23.6 eV.
  EXPECT_NEAR(s.gain, 5500.0 / 540.0, 1e-9);
  EXPECT_NEAR(s.offset, 1000.0 - s.gain * 100.5, 1e-9);

  // Refusals keep the calibration.
  // Both peaks below the first channel map to channel 0.
  Spectrum same = Ramp(1024, 10.0, 50.0);
  // At 1 and 2 eV both peaks lie below the 50 eV offset. Their channel difference is 0, so a gain
  // computed from them would divide by zero.
  MarkedPk low1, low2;
  low1.energy = 0.001;
  low2.energy = 0.002;
  same.markedPks.AddPk(low1);
  same.markedPks.AddPk(low2);
  std::string why;
  EXPECT_FALSE(same.Calibrate(1000.0, 6500.0, &why));
  EXPECT_EQ(same.gain, 10.0);
  EXPECT_FALSE(why.empty());

  Spectrum one = Ramp(1024, 10.0, 50.0);
  one.markedPks.AddPk(p1);
  // With one peak the offset is kept and only the gain is solved for. The peak at 1005 eV is
  // channel 95, so 40 eV would give (40 - 50) / 95.5, a negative gain.
  EXPECT_FALSE(one.Calibrate(40.0, 0, &why));  // below the offset: gain would be negative
  EXPECT_FALSE(one.Calibrate(0.0, 0, &why));
  EXPECT_EQ(one.gain, 10.0);
  // The failed calls above left the gain at 10, so the peak still maps to channel 95 and the new
  // gain is 2010 / 95.5, about 21.05 eV.
  ASSERT_TRUE(one.Calibrate(2060.0, 0));
  EXPECT_NEAR(one.gain, (2060.0 - 50.0) / 95.5, 1e-9);
}

// The marked peaks stay on their channels through a calibration: each moves
// to the energy the new calibration gives its channel (the reference
// energies for the peaks calibrated with), with its width and background
// line on the new scale; a profile fitted on the old scale is cleared.
TEST(SpectrumRecord, MarkedPeaksFollowTheCalibration) {
  struct Case {
    const char* name;
    std::vector<double> marked;  // keV, channels 100 and 640 at 10 eV
    double e1, e2;               // eV
    std::vector<double> after;   // keV
  };
  // An e2 of 0 goes with the single peak. There the offset stays 0 and the gain becomes 1100 /
  // 100.5, about 10.945 eV.
  const Case cases[] = {{"two peaks", {1.005, 6.405}, 1000.0, 6500.0, {1.0, 6.5}},
                        {"one peak", {1.005}, 1100.0, 0.0, {1.1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = Ramp(1024, 10.0, 0.0);
    for (double e : c.marked) {
      MarkedPk p;
      p.energy = e;
      p.width = 0.05;
      p.bckSlope = 2.0;
      p.bckIntercept = 10.0;
      // The fit limits mark the peak as fitted, so the IsFitted check after the calibration has
      // something to clear.
      p.fitLow = e - 0.2;
      p.fitHigh = e + 0.2;
      p.energyShift = 0.01;
      s.markedPks.AddPk(p);
    }
    // The background under each peak is saved before Calibrate, which rewrites the peaks in place.
    std::vector<double> bck;
    for (unsigned i = 0; i < s.markedPks.GetNumPks(); ++i) bck.push_back(s.markedPks.GetPk(i).GetPkBck());
    ASSERT_TRUE(s.Calibrate(c.e1, c.e2));
    // Widths in keV grow with the gain, while the slope in counts per keV shrinks by the same
    // factor. For two peaks the factor is 1.0185. The background value under the peak is a number
    // of counts and has to stay, so the intercept must move along with the slope and energy.
    const double scale = s.gain / 10.0;
    for (unsigned i = 0; i < c.after.size(); ++i) {
      SCOPED_TRACE(i);
      const MarkedPk& pk = s.markedPks.GetPk(i);
      EXPECT_NEAR(pk.energy, c.after[i], 1e-9);
      EXPECT_NEAR(pk.width, 0.05 * scale, 1e-12);
      EXPECT_FALSE(pk.IsFitted());
      EXPECT_EQ(pk.energyShift, 0.0);
      EXPECT_NEAR(pk.bckSlope, 2.0 / scale, 1e-12);
      EXPECT_NEAR(pk.GetPkBck(), bck[i], 1e-9);
    }
  }
}

TEST(SpectrumRecord, ScatteredSourcePatterns) {
  Spectrum s;
  // The second line has energy 0, which would divide by zero when converted to a wavelength. It
  // must come through as 0 and keep its place, so that the scattered lines still match the source
  // lines by index.
  s.source.lines = {{20.0, 1.0}, {0.0, 1.0}};
  s.optics.sampleIncident = 45;
  s.optics.sampleTakeoff = 45;
  s.optics.detectorRotation = 0;  // 90 degree scattering: 0.0243 angstrom
  ASSERT_NEAR(s.optics.GetComptonWavelengthShift(), 0.0243, 1e-12);
  velrix::ElementStruct cs;
  s.GetCSSet(cs);
  ASSERT_EQ(cs.lines.size(), 2u);
  // The shift is added in wavelength: 12.3981 / (0.0243 + 12.3981 / 20) = 19.24558 keV. The
  // elastic set below keeps the source energies.
  EXPECT_NEAR(cs.lines[0].energy, 19.24558, 1e-5);
  EXPECT_EQ(cs.lines[1].energy, 0.0);
  EXPECT_EQ(cs.symbol, "CS");
  velrix::ElementStruct es;
  s.GetESSet(es);
  EXPECT_EQ(es.lines[0].energy, 20.0);
}

// --- Archive -------------------------------------------------------------

TEST(SpectrumArchive, Version7RoundTripsByteForByte) {
  const Spectrum s = Filled();
  const std::vector<uint8_t> bytes = Store(s);
  Spectrum loaded;
  ASSERT_TRUE(PasteSpectrum(bytes, loaded));
  EXPECT_EQ(loaded != s, 0);
  // Search results and patterns are compared on their own, because a result of 0 from != does not
  // cover the patterns. Storing the loaded record again then catches a field that is read into the
  // wrong place or lost.
  EXPECT_EQ(loaded.directSearch, s.directSearch);
  EXPECT_EQ(loaded.patterns, s.patterns);
  EXPECT_EQ(Store(loaded), bytes);

  // The tail after the nested records is laid out as documented.
  Bytes tail;
  // Live time comes before count time in the file, followed by gain, offset and energy. The two
  // ones at the end are the numbers of search results and patterns, whose records come after this
  // tail.
  tail.i(7).ds({90.0, 100.0, 20.0, -15.0, 1.28});
  for (double d : s.displayRange) tail.d(d);
  tail.i(1).i(1);
  const Bytes head = Head(s);
  // The length is asserted first because std::equal would otherwise read past the end of a block
  // that is too short.
  ASSERT_GT(bytes.size(), head.b.size() + tail.b.size());
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(tail.b.begin(), tail.b.end(), bytes.begin() + head.b.size()));
}

TEST(SpectrumArchive, EdsFileWriteAndRead) {
  // The process id in the directory name keeps test runs that happen at the same time from sharing
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("eds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "a.eds";
  const Spectrum s = Filled();
  ASSERT_TRUE(WriteEDSFile(path, s));
  Spectrum r;
  std::string error;
  ASSERT_TRUE(ReadEDSFile(path, r, &error)) << error;
  EXPECT_EQ(r != s, 0);

  // A truncated file is refused with its name, and the target stays.
  const std::vector<uint8_t> bytes = Store(s);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read. The 100 bytes are a cut-off start of a valid archive.
  std::ofstream(dir / "cut.eds", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
  Spectrum kept = Ramp(10);
  const Spectrum before = kept;
  EXPECT_FALSE(ReadEDSFile(dir / "cut.eds", kept, &error));
  EXPECT_NE(error.find("cut.eds"), std::string::npos) << error;
  EXPECT_EQ(kept != before, 0);
  EXPECT_FALSE(ReadEDSFile(dir / "missing.eds", kept, &error));
  std::filesystem::remove_all(dir);
}

// Versions 1 to 6, built from the version table.
TEST(SpectrumArchive, OlderVersionsRead) {
  Spectrum base = Ramp(16, 20.0, 10.0);
  base.oper.name = "Old";
  velrix::OpticsStruct optics;
  optics.sampleIncident = 60.0;
  Bytes opticsBytes;
  Put(opticsBytes, optics);

  for (int version = 1; version <= 6; ++version) {
    SCOPED_TRACE(version);
    Bytes b = Head(base);
    // After the shared head, each version adds or drops fields at fixed places, so the order of
    // the conditional writes below matters as much as their conditions.
    b.i(version).ds({9.0, 10.0, 20.0, 10.0});
    if (version >= 4) b.d(2.5);
    b.ds({500, 330, 0, 900});
    b.i(0).i(0);  // no search results, no patterns
    if (version <= 5) b.i(2).ds({1.5, 2.5});  // dropped doubles
    if (version >= 2) b.raw(opticsBytes.b.data(), opticsBytes.b.size());
    // The two bytes are the count 16, low byte first, and 16 channels of 4 bytes make the 64 that
    // follow. The length 2 is passed explicitly because the second byte is zero and would end a
    // plain string.
    if (version == 6) b.raw("\x10\x00", 2).raw(base.counts.data(), 64);  // background
    if (version >= 3) b.i(1);  // log y
    if (version == 6) b.i(1);  // counts per second
    if (version >= 5) b.i(77);  // dropped int

    Spectrum s;
    std::string error;
    ASSERT_TRUE(PasteSpectrum(b.b, s, &error)) << error;
    EXPECT_EQ(s.oper.name, "Old");
    EXPECT_EQ(s.counts, base.counts);
    EXPECT_EQ(s.liveTime, 9.0);
    EXPECT_EQ(s.countTime, 10.0);
    EXPECT_EQ(s.gain, 20.0);
    // Versions 1 to 3 store no energy, so the reader derives it: 16 * 20 * 0.001 = 0.32 keV. Later
    // versions keep the stored 2.5, a value chosen to differ from the derived one.
    EXPECT_DOUBLE_EQ(s.energy, version <= 3 ? 16 * 20.0 * 0.001 : 2.5);
    EXPECT_EQ(s.displayRange[1], 330);
    EXPECT_EQ(s.HasBck(), version == 6);
    EXPECT_EQ(s.logY, version >= 3);
    EXPECT_EQ(s.showCPS, version == 6);
    // The channel-axis setting is absent from versions 1 to 6, and version 1 has no geometry
    // either. Such fields have to end up at their defaults.
    EXPECT_FALSE(s.xChannels);
    EXPECT_EQ(s.optics.sampleIncident, version == 1 ? velrix::OpticsStruct().sampleIncident : 60.0);
  }
}

TEST(SpectrumArchive, DamagedArchivesAreRefusedAndLeaveTheTarget) {
  const Spectrum s = Filled();
  const Bytes head = Head(s);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int cause;
  };
  std::vector<Case> cases;
  {
    Bytes b = head;
    b.i(8);
    cases.push_back({"unknown version", b.b, platform::ArchiveError::badIndex});
  }
  {
    Bytes b = head;
    // Nine doubles complete the fixed part of version 7, so the next number is read as the count
    // of search results. A count far beyond the remaining bytes has to end as a normal end-of-file
    // error.
    b.i(7).ds({1, 1, 1, 0, 0, 500, 0, 0, 0}).i(0x7FFFFFFF).i(0);
    cases.push_back({"search count beyond the data", b.b, platform::ArchiveError::endOfFile});
  }
  {
    Bytes b = head;
    // Version 3 is used because it has no energy field, hence eight doubles here, and still
    // carries the list of dropped doubles, whose count is -5.
    b.i(3).ds({1, 1, 1, 0, 500, 0, 0, 0}).i(0).i(0).i(-5);
    cases.push_back({"negative double count", b.b, platform::ArchiveError::endOfFile});
  }
  {
    std::vector<uint8_t> full = Store(s);
    // The cut falls in the last bytes of the archive, after nearly the whole record has been read.
    // The target therefore has to stay untouched until loading is complete.
    full.resize(full.size() - 3);
    cases.push_back({"truncated", full, platform::ArchiveError::endOfFile});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spectrum target = Ramp(8);
    const Spectrum before = target;
    platform::Archive ar(c.bytes, "test");
    try {
      // Serialize is called directly, since PasteSpectrum reports failure as a bool and a message
      // and would hide the cause of the exception.
      target.Serialize(ar);
      ADD_FAILURE() << "loaded";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), c.cause);
      if (c.cause == platform::ArchiveError::badIndex) {
        EXPECT_EQ(e.name(), "SpectrumSerialize");
      }
    }
    EXPECT_EQ(target != before, 0);
    EXPECT_EQ(target.bck, before.bck);
  }
}

// A complete version-3 archive whose energy calibration, times, source or
// geometry holds a value that is not a finite number: the reader refuses it
// with a message instead of keeping a spectrum whose channel rounding has no
// defined result and whose other formats could not hold it.
TEST(SpectrumArchive, ValuesThatAreNotFiniteAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double live, real, gain, offset, voltage, takeoff;
    const char* what;
  } cases[] = {
      {9.0, 10.0, nan, 0.0, 30.0, 45.0, "energy calibration"},
      {9.0, 10.0, inf, 0.0, 30.0, 45.0, "energy calibration"},
      {9.0, 10.0, 20.0, nan, 30.0, 45.0, "energy calibration"},
      {9.0, 10.0, 20.0, -inf, 30.0, 45.0, "energy calibration"},
      {nan, 10.0, 20.0, 0.0, 30.0, 45.0, "live time"},
      {9.0, inf, 20.0, 0.0, 30.0, 45.0, "real time"},
      {9.0, 10.0, 20.0, 0.0, nan, 45.0, "source voltage"},
      {9.0, 10.0, 20.0, 0.0, 30.0, -inf, "take-off angle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spectrum base = Ramp(16, 20.0, 10.0);
    // The voltage is stored within the head and the take-off angle in the geometry block. The
    // other four values go into the fixed doubles after the version, in the order of the struct.
    base.source.voltage = c.voltage;
    velrix::OpticsStruct optics;
    optics.sampleTakeoff = c.takeoff;
    Bytes opticsBytes;
    Put(opticsBytes, optics);
    Bytes b = Head(base);
    b.i(3).ds({c.live, c.real, c.gain, c.offset}).ds({500, 330, 0, 900}).i(0).i(0).i(0);
    b.raw(opticsBytes.b.data(), opticsBytes.b.size()).i(0);
    Spectrum target = Ramp(8);
    std::string error;
    EXPECT_FALSE(PasteSpectrum(b.b, target, &error));
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    EXPECT_NE(error.find("not a finite number"), std::string::npos) << error;
    // The archive holds 16 channels and the target 8, so the channel count shows whether anything
    // was taken over.
    EXPECT_EQ(target.GetNPts(), 8u);
  }
}

// A count of 70000 does not fit into 16 bits. It is written as the marker FF FF followed by a
// 32-bit count, so the channel data begin six bytes after the position of the count.
TEST(SpectrumArchive, SeventyThousandChannelsUseTheCountEscape) {
  Spectrum s = Ramp(70000, 1.0, 0.0);
  const std::vector<uint8_t> bytes = Store(s);
  Bytes prefix;
  Put(prefix, s.oper);
  Put(prefix, s.sample);
  Put(prefix, s.test);
  const size_t at = prefix.b.size();
  ASSERT_GT(bytes.size(), at + 6);
  EXPECT_EQ(bytes[at], 0xFF);
  EXPECT_EQ(bytes[at + 1], 0xFF);
  uint32_t n = 0;
  // The count follows records of varying length and may be unaligned, so it is copied out instead
  // of being read through a cast pointer.
  std::memcpy(&n, &bytes[at + 2], 4);
  EXPECT_EQ(n, 70000u);
  Spectrum r;
  ASSERT_TRUE(PasteSpectrum(bytes, r));
  EXPECT_EQ(r.counts, s.counts);
}

TEST(SpectrumArchive, FirstDisplayedChannelIgnoredAndUnscaledPatternsScaled) {
  Spectrum s = Ramp(200, 10.0, 0.0);
  velrix::ElementStruct p;
  p.symbol = "Zz";
  velrix::LineStruct line;
  line.energy = 1.005;  // channel 100
  line.intensity = 0.7;
  p.lines.push_back(line);
  // A scale of -1 marks the pattern as not yet scaled. Loading then has to fill it in from the
  // settings of the receiving spectrum.
  p.patternScale = -1.0;
  s.patterns.push_back(p);
  std::vector<uint8_t> bytes = Store(s);
  // Item 26 sits just before the pattern; any value loads the same.
  Bytes patternBytes;
  Put(patternBytes, p);
  // The pattern is the last thing in the archive, so stepping back over its bytes and one 4-byte
  // integer finds the item.
  const size_t item26 = bytes.size() - patternBytes.b.size() - 4;
  bytes[item26] = 0x55;
  bytes[item26 + 1] = 0x44;

  auto ctx = std::make_shared<SpectrumContext>();
  // The context must be filled before the paste, because the scaling happens while loading. Type 1
  // takes the spectrum's intensity at the line: channel 100 holds 100 + 3700 % 1000 = 800.
  ctx->elementSettings.scaleType = 1;
  Spectrum r(ctx);
  ASSERT_TRUE(PasteSpectrum(bytes, r));
  ASSERT_EQ(r.patterns.size(), 1u);
  EXPECT_DOUBLE_EQ(r.patterns[0].patternScale, s.GetI(1005.0));
  EXPECT_DOUBLE_EQ(r.patterns[0].referenceIntensity, 0.7);

  auto fixed = std::make_shared<SpectrumContext>();
  // Type 2 ignores the counts and uses the fixed number from the settings.
  fixed->elementSettings.scaleType = 2;
  fixed->elementSettings.scaleNumber = 321.0;
  Spectrum f(fixed);
  ASSERT_TRUE(PasteSpectrum(bytes, f));
  EXPECT_EQ(f.patterns[0].patternScale, 321.0);
}

// --- Marking a peak ------------------------------------------------------

TEST(SpectrumRecord, MarkingAPeakClimbsAndSubtractsTheBackground) {
  Spectrum s;
  s.gain = 10;
  s.counts = {10, 20, 50, 90, 60, 30};
  s.bck.assign(6, 5);
  MarkedPksStruct pks;
  // The start at 15 eV is channel 1. The climb goes through 50 to 90 in channel 3, centre 35 eV or
  // 0.035 keV, and the height is 90 less the background of 5. A null line name is stored as an
  // empty string.
  ASSERT_TRUE(AddPkAt(pks, true, s, 0.015, "Fe", nullptr));
  ASSERT_EQ(pks.GetNumPks(), 1u);
  EXPECT_DOUBLE_EQ(pks.GetPk(0).energy, 0.035);
  EXPECT_DOUBLE_EQ(pks.GetPk(0).height, 85.0);
  EXPECT_EQ(pks.GetPk(0).elementSymbol, "Fe");
  EXPECT_EQ(pks.GetPk(0).lineName, "");
  EXPECT_FALSE(AddPkAt(pks, true, s, 0.025, nullptr, nullptr));  // climbs to the same peak
}

TEST(SpectrumRecord, LocatePeaksReplacesTheMarkedPeaks) {
  Spectrum s;
  s.gain = 10.0;
  s.offset = -20.0;
  s.counts.assign(300, 2);
  for (int i = -6; i <= 6; ++i) {
    // Adds two bell shapes with a standard deviation of 2 channels to a flat level of 2. At the
    // centre the exponential is 1, so the tops are 502 and 902. The energies expected below are
    // 0.985 and 2.185 keV.
    s.counts[static_cast<size_t>(100 + i)] += static_cast<uint32_t>(500 * std::exp(-i * i / 8.0));
    s.counts[static_cast<size_t>(220 + i)] += static_cast<uint32_t>(900 * std::exp(-i * i / 8.0));
  }
  MarkedPk old;
  old.energy = 0.5;
  ASSERT_TRUE(s.markedPks.AddPk(old));
  ASSERT_TRUE(s.LocatePeaks());
  ASSERT_EQ(s.markedPks.GetNumPks(), 2u);
  // In energy order, each at its channel's centre with that channel's count.
  EXPECT_DOUBLE_EQ(s.markedPks.GetPk(0).energy, (100.5 * 10.0 - 20.0) / 1000.0);
  EXPECT_EQ(s.markedPks.GetPk(0).height, 502.0);
  EXPECT_DOUBLE_EQ(s.markedPks.GetPk(1).energy, (220.5 * 10.0 - 20.0) / 1000.0);
  EXPECT_EQ(s.markedPks.GetPk(1).height, 902.0);

  Spectrum tiny;
  tiny.counts = {50, 60};
  ASSERT_TRUE(tiny.markedPks.AddPk(old));
  // Two channels are too few for the search. The call fails, yet the old marks are gone as well,
  // so a false result does not mean that the peaks were left alone.
  EXPECT_FALSE(tiny.LocatePeaks());
  EXPECT_EQ(tiny.markedPks.GetNumPks(), 0u);
}
