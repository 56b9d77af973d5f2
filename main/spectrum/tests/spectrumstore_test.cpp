// Registry form and database record of a spectrum, and the source spectrum
// built from one.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "kolmmfc/reghelpers.h"
#include "velrixeds/spectrum.h"

using namespace velrixeds;

namespace {

// Describes a small spectrum with every value checked below set away from its default. The energy
// of 7.5 keV deliberately disagrees with 4 channels * 15 eV = 0.06 keV, so a stored energy can be
// told from a derived one.
Spectrum Described() {
  Spectrum s;
  s.oper.name = "Jana";
  s.sample.density = 8.4;
  s.test.serialNumber = "SN-1";
  s.test.userParams.push_back({"Batch", "B7", 0});
  s.source.voltage = 45;
  s.detector.name = "SDD";
  s.optics.sampleTakeoff = 40;
  s.counts = {1, 2, 3, 4};
  s.gain = 15;
  s.offset = 3;
  s.countTime = 100;
  s.liveTime = 90;
  s.energy = 7.5;
  return s;
}

}  // namespace

// The base fixture supplies the registry key that the tests below write to and read from.
class SpectrumRegistry : public fixtures::RegistryTest {};

// The registry form of the test record holds no serial number.
Spectrum ForRegistry() {
  Spectrum s = Described();
  s.test.serialNumber.clear();
  return s;
}

TEST_F(SpectrumRegistry, PartsByFlags) {
  const Spectrum s = ForRegistry();
  s.WriteINI(key, 0xFF);
  Spectrum all;
  all.ReadINI(key, 0xFF);
  for (int flag : {1, 2, 4, 8, 0x10, 0x20, 0x40}) EXPECT_TRUE(all.IsEqual(flag, s)) << flag;
  // The counts are compared directly, because IsEqual with the data flag does not look at them.
  EXPECT_EQ(all.counts, s.counts);
  EXPECT_EQ(all.countTime, 100);
  EXPECT_EQ(all.liveTime, 90);
  EXPECT_EQ(all.energy, 7.5);
  // The display range is rebuilt from the channels that were read: offset 3 plus 4 channels of 15
  // eV gives 63.
  EXPECT_EQ(all.displayRange[1], 3 + 4 * 15.0);

  // Reading a single part is not a merge. The target starts filled, and afterwards the parts not
  // asked for are back at their defaults: no counts, gain 1 and count time 1. A caller that wants
  // to keep them has to save them first.
  Spectrum sampleOnly = Described();
  sampleOnly.ReadINI(key, SPECTRUM_SAMPLE);
  EXPECT_EQ(sampleOnly.sample, s.sample);
  EXPECT_TRUE(sampleOnly.counts.empty());
  EXPECT_EQ(sampleOnly.gain, 1.0);
  EXPECT_EQ(sampleOnly.countTime, 1.0);
  EXPECT_NE(sampleOnly.oper, s.oper);

  // Counts of a size that is no multiple of 4 are ignored; a missing
  // "Energy" follows the channels.
  key.SetBinary("Data", std::vector<uint8_t>(10, 1));
  // With the stored energy gone, the reader computes it from channels and gain. The ten bytes set
  // above yield no channels, so the result is 0.
  key.DeleteValue("Energy");
  Spectrum data;
  data.ReadINI(key, SPECTRUM_DATA);
  EXPECT_TRUE(data.counts.empty());
  EXPECT_EQ(data.energy, 0.0);
  // Eight bytes are two channels with the low byte first: 1, and 1 * 256. The gain of 15 is still
  // in the registry, so the derived energy is 2 * 15 * 0.001 = 0.03 keV.
  key.SetBinary("Data", std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 0, 0});
  data.ReadINI(key, SPECTRUM_DATA);
  EXPECT_EQ(data.counts, (std::vector<uint32_t>{1, 256}));
  EXPECT_DOUBLE_EQ(data.energy, 2 * 15 * 0.001);
}

TEST_F(SpectrumRegistry, ImportDefaults) {
  Spectrum s = ForRegistry();
  // The import defaults go into a subkey of their own and leave out the counts, since they
  // describe a measurement and do not hold one.
  s.WriteImport(key);
  ASSERT_TRUE(key.OpenSub("Import Spectrum").IsOpen());
  EXPECT_FALSE(key.OpenSub("Import Spectrum").HasValue("Data"));
  Spectrum r = Described();
  // Changed so that the density must really come from the registry for the comparison to succeed.
  // The counts of the target are dropped by the read as well.
  r.sample.density = 1;
  r.ReadImport(key);
  EXPECT_TRUE(r.IsEqual(SPECTRUM_DESCRIPTIONS, s));
  EXPECT_TRUE(r.counts.empty());
}

TEST(SpectrumDatabase, PropertiesAndRows) {
  Spectrum s = Described();
  DBasePropertyInfo info;
  unsigned count = 0;
  ASSERT_TRUE(s.GetProperty(5, count, nullptr, info));
  EXPECT_EQ(info.name, "Count Time (seconds)");
  EXPECT_EQ(info.dblValue, 100.0);  // the count time, in its namesake field
  ASSERT_TRUE(s.GetProperty(6, count, nullptr, info));
  EXPECT_EQ(info.dblValue, 90.0);

  // Values outside the range of shapes are brought to its nearest end instead of being refused: 5
  // becomes 2 and -1 becomes 0, while the call still returns true.
  for (auto [written, shape] : {std::pair{5, 2}, {-1, 0}, {1, 1}}) {
    info.longValue = written;
    ASSERT_TRUE(s.SetProperty(13, nullptr, info));
    EXPECT_EQ(s.sample.shape, shape) << written;
  }

  unsigned item = 0;
  int param = 0;
  // User parameters share one item number, 25, and are told apart by their position in the list,
  // returned in the second output. For a fixed property such as the energy that output is -1.
  ASSERT_TRUE(s.GetPropertyIndex("Batch", item, param));
  EXPECT_EQ(item, 25u);
  EXPECT_EQ(param, 0);
  ASSERT_TRUE(s.GetPropertyIndex("Energy (keV)", item, param));
  EXPECT_EQ(item, 7u);
  EXPECT_EQ(param, -1);
  EXPECT_FALSE(s.GetPropertyIndex("Nothing", item, param));

  // The indices name the fourth marked peak of a spectrum that has none. Reading and writing both
  // have to refuse it before they touch the list.
  const unsigned beyond[2] = {3, 0};
  EXPECT_FALSE(s.GetProperty(58, count, beyond, info));
  EXPECT_FALSE(s.SetProperty(58, beyond, info));
  EXPECT_FALSE(s.GetPropertyProps(88, count, info));
  ASSERT_TRUE(s.GetPropertyProps(57, count, info));
  EXPECT_EQ(count, 10u);
  // Items kept once per spectrum, such as item 5, belong to the main table. Marked peaks and
  // patterns have tables with index fields of their own.
  EXPECT_EQ(s.GetTableName(57), "Marked Peaks");
  EXPECT_EQ(s.GetIndexFieldName(68), "ElementPatternID");
  EXPECT_EQ(s.GetTableName(5), "Spectra");
}

TEST(SpectrumDatabase, RecordRoundTripsThroughSQLite) {
  const auto dir = std::filesystem::temp_directory_path() / ("spdb_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Database.db").string();

  Spectrum s = Described();
  s.bck = {1, 1, 1, 1};
  s.logY = true;
  s.sample.SetShape(velrix::ShapeOrthorhombic);
  s.sample.SetDim(2, 0.25);
  s.source.lines = {{20.2, 3.0}};
  s.test.creationDate = 1000000000;
  s.test.userParams.push_back({"Lot", "77", 1});
  MarkedPk pk;
  pk.energy = 6.4;
  pk.height = 120;
  // The first peak has two matches and the second has none, so the reader must attach the rows to
  // the right peak and cope with a peak without rows.
  pk.matches = {MatchedPk{"Fe", 0, 0, 1.5, 1, 6.39, true}, MatchedPk{"Mn", 0, 1, 0.2, 1, 6.49, false}};
  s.markedPks.AddPk(pk);
  pk.energy = 8.0;
  pk.matches.clear();
  s.markedPks.AddPk(pk);
  velrix::ElementStruct p;
  p.symbol = "Fe";
  p.name = "Iron";
  velrix::LineStruct line;
  line.iupacName = "K-L3";
  line.siegbahnName = "Ka1";
  line.energy = 6.404;
  line.intensity = 1;
  // Two identical lines are stored on purpose: both must come back, so equal rows may not be
  // merged.
  p.lines = {line, line};
  s.patterns.push_back(p);
  s.matchedEls.elements.push_back({"Fe", 4, 2, 120.0});
  DirectSearchStruct d;
  d.symbol = "Cu";
  d.rs = 0.5;
  d.iFact = 2;
  s.directSearch.push_back(d);

  // The tables have to exist before the file is opened for writing. AddNew then makes the record
  // that WriteDB fills, and the child rows are tied to that record.
  ASSERT_TRUE(s.BuildTables(path));
  DatabaseStruct binding(s.GetTableName(kDBaseMainTable), s.GetIndexName(kDBaseMainTable),
                         s.GetIndexFieldName(kDBaseMainTable));
  binding.Open(path);
  binding.AddNew();
  s.WriteDB(binding);

  // A second binding on the same file is used, with its names written out. The data therefore come
  // from the database, and the names the spectrum reports are checked against fixed ones.
  DatabaseStruct reading("Spectra", "SpectrumIDIndex", "SpectrumID");
  reading.Open(path);
  Spectrum r;
  r.ReadDB(reading);
  // This comparison leaves out the patterns, so they and the other lists are checked one by one
  // below.
  EXPECT_EQ(r != s, 0);
  EXPECT_EQ(r.sample, s.sample);
  EXPECT_EQ(r.test, s.test);
  EXPECT_EQ(r.source, s.source);
  ASSERT_EQ(r.markedPks.GetNumPks(), 2u);
  // The number of matches is asserted before the second one is indexed, as a missing row would
  // otherwise lead to a read past the end.
  ASSERT_EQ(r.markedPks.GetPk(0).matches.size(), 2u);
  EXPECT_EQ(r.markedPks.GetPk(0).matches[1].symbol, "Mn");
  EXPECT_TRUE(r.markedPks.GetPk(0).matches[0].strongest);
  ASSERT_EQ(r.patterns.size(), 1u);
  EXPECT_EQ(r.patterns[0].lines, s.patterns[0].lines);
  EXPECT_EQ(r.matchedEls.elements, s.matchedEls.elements);
  ASSERT_EQ(r.directSearch.size(), 1u);
  EXPECT_EQ(r.directSearch[0].symbol, "Cu");
  EXPECT_EQ(r.directSearch[0].iFact, 2);
  std::filesystem::remove_all(dir);
}

// A record's "Number Points" is taken only as far as its stored counts
// hold channels: a record stating more is refused with the reason (before
// anything is made for the stated number), one stating fewer keeps the
// channels it holds.
TEST(SpectrumDatabase, NumberPointsIsBoundByTheStoredCounts) {
  const auto dir = std::filesystem::temp_directory_path() / ("spdbn_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Database.db").string();
  Spectrum s = Described();  // four channels
  ASSERT_TRUE(s.BuildTables(path));
  DatabaseStruct binding(s.GetTableName(kDBaseMainTable), s.GetIndexName(kDBaseMainTable),
                         s.GetIndexFieldName(kDBaseMainTable));
  binding.Open(path);
  binding.AddNew();
  s.WriteDB(binding);
  // The record holds four channels. The last case states the largest signed 32-bit number, which
  // at 4 bytes a channel would need about 8.6 GB if space were made before the check.
  const struct {
    int64_t stated;
    bool refused;
  } cases[] = {{4, false}, {2, false}, {5, true}, {2147483647, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stated);
    // The same record is altered again in each round, so the binding goes back to it first. Only
    // the stated number changes, while the stored counts stay at four.
    binding.PositionDBase(DBaseFirst);
    binding.MainTable().Edit();
    binding.MainTable().SetValue("Number Points", DBValue(c.stated));
    binding.MainTable().Update();
    Spectrum r;
    if (c.refused) {
      try {
        r.ReadDB(binding);
        ADD_FAILURE() << "read";
      } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        EXPECT_NE(why.find("states " + std::to_string(c.stated) + " channels"), std::string::npos) << why;
        EXPECT_NE(why.find("hold 4"), std::string::npos) << why;
      }
      // Even after the exception the spectrum may not have grown to the stated size.
      EXPECT_LE(r.counts.size(), 4u);
    } else {
      r.ReadDB(binding);
      // A stated 2 does not cut the spectrum down: the four stored channels are kept.
      EXPECT_EQ(r.counts, s.counts);
    }
  }
  std::filesystem::remove_all(dir);
}

// --- Source spectrum from a spectrum --------------------------------------

TEST(SpectrumSource, ComptonPeakMergesWithItsElasticLine) {
  Spectrum s;
  s.gain = 20;
  s.counts.assign(1024, 100);
  s.optics.sampleIncident = 45;
  s.optics.sampleTakeoff = 45;
  s.optics.detectorRotation = 0;  // 0.0243 angstrom
  const double elastic = 17.479;
  // The scattering adds 0.0243 angstrom to the wavelength, which moves 17.479 keV down to about
  // 16.900 keV. The pair is thus 0.58 keV apart and still merges with 0.3 passed in, so that
  // argument is not a plain limit in keV on their distance.
  const double compton = 12.3981 / (0.0243 + 12.3981 / elastic);
  MarkedPk c, e;
  c.energy = compton;
  c.height = 100;
  e.energy = elastic;
  e.height = 300;
  s.markedPks.AddPk(c);
  s.markedPks.AddPk(e);

  SpectrumSourceSettings merged(s, 0.3);
  ASSERT_EQ(merged.lines.size(), 1u);
  EXPECT_EQ(merged.lines[0].energy, compton);  // the line keeps its own energy
  // The merged line carries both areas, so no intensity is lost, while its position is that of the
  // Compton peak.
  EXPECT_DOUBLE_EQ(merged.lines[0].intensity, s.markedPks.GetPkArea(0) + s.markedPks.GetPkArea(1));
  // Loading again with false replaces the merged line by the two separate ones. The checks that
  // follow work on these.
  merged.LoadLines(false, s);
  EXPECT_EQ(merged.lines.size(), 2u);

  // Without a background: no continuum, the line intensity as it is.
  velrix::SourceDistribution out;
  ASSERT_TRUE(merged.FillSource(s, out));
  EXPECT_TRUE(out.continuum.empty());
  EXPECT_EQ(out.lines[0].intensity, merged.lines[0].intensity);

  // A flat background of 50 makes the expected divisor 50 for a line at any energy. Lines and
  // continuum then share one scale, with the intensities given relative to the background.
  s.bck.assign(1024, 50);
  merged.numPoints = 11;
  ASSERT_TRUE(merged.FillSource(s, out));
  ASSERT_EQ(out.continuum.size(), 11u);
  EXPECT_DOUBLE_EQ(out.continuum.back().energy, merged.energy);
  EXPECT_DOUBLE_EQ(out.lines[0].intensity, merged.lines[0].intensity / 50.0);
  // One point cannot span an energy range, so the continuum is left out although a background is
  // present.
  merged.numPoints = 1;
  ASSERT_TRUE(merged.FillSource(s, out));
  EXPECT_TRUE(out.continuum.empty());

  // Without channels there is nothing to build a source from, and FillSource reports this by
  // returning false.
  Spectrum empty;
  SpectrumSourceSettings none(empty, 0.3);
  EXPECT_FALSE(none.FillSource(empty, out));
}

// The peaks of a Rh-tube phosphate: the sample's K lines from P to Ca a few
// hundred eV apart (where the Compton shift is tens of eV), then Rh K alpha
// and K beta, each with its Compton peak below it. Only those two pairs
// merge, each into its Compton line, and every other peak stays a line at
// its own energy.
TEST(SpectrumSource, OnlyComptonPairsMerge) {
  Spectrum s;
  s.gain = 20;
  s.counts.assign(2048, 100);
  s.optics.sampleIncident = 45;
  s.optics.sampleTakeoff = 45;
  s.optics.detectorRotation = 0;
  const double dl = s.optics.GetComptonWavelengthShift();
  // Gives the energy in keV after Compton scattering. At 4.012 keV the shift is about 31 eV, far
  // less than the 322 eV to the peak at 3.690, so those two are no Compton pair although they are
  // closer than the 1.0 passed in below.
  auto compton = [dl](double e) { return 12.3981 / (dl + 12.3981 / e); };
  const double rhKa = 20.216, rhKb = 22.724;
  // The list is in energy order, as the index checks below need. The two Compton peaks are placed
  // 50 eV above and 40 eV below their computed positions, so the pairing has to allow for some
  // deviation.
  const double peaks[] = {2.013, 2.307, 2.957, 3.313, 3.690, 4.012, compton(rhKa) + 0.05, rhKa,
                          compton(rhKb) - 0.04, rhKb};
  for (double e : peaks) {
    MarkedPk p;
    p.energy = e;
    p.height = 100;
    s.markedPks.AddPk(p);
  }
  SpectrumSourceSettings set(s, 1.0);
  ASSERT_EQ(set.lines.size(), 8u);
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(set.lines[i].energy, peaks[i]) << i;
    EXPECT_DOUBLE_EQ(set.lines[i].intensity, s.markedPks.GetPkArea(i)) << i;
  }
  const struct { unsigned line, compton, elastic; } pairs[] = {{6, 6, 7}, {7, 8, 9}};
  for (const auto& p : pairs) {
    EXPECT_EQ(set.lines[p.line].energy, peaks[p.compton]) << p.line;
    EXPECT_DOUBLE_EQ(set.lines[p.line].intensity,
                     s.markedPks.GetPkArea(p.compton) + s.markedPks.GetPkArea(p.elastic)) << p.line;
  }
}

TEST(SpectrumSource, LinesStayInEnergyOrder) {
  Spectrum s;
  SpectrumSourceSettings set(s, 0.1);
  set.InsertLine({5.0, 1});
  set.InsertLine({3.0, 2});
  EXPECT_EQ(set.InsertLine({5.0, 3}), 2);  // after equal energies
  // Changing an energy can move the line, so the new index is returned and the old one must not be
  // used afterwards. Here the line at 3.0 goes from first to last and takes its intensity 2 along.
  EXPECT_EQ(set.SetLineEnergy(0, 9.0), 2);
  EXPECT_EQ(set.lines[2].intensity, 2);
  // A negative energy and an index past the end are both refused with -1.
  EXPECT_EQ(set.SetLineEnergy(0, -1.0), -1);
  EXPECT_EQ(set.SetLineEnergy(7, 1.0), -1);
}
