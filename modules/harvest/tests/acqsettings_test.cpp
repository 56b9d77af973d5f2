/*
 * Checks how acquisition templates are stored, loaded, compared and applied to a spectrum.
 * Expected files are put together byte by byte with Bytes and compared with what Serialize writes,
 * or fed to it as older schemas and damaged records. FilledTemplate supplies the common example,
 * and tests that need files or the registry run on the HarvestTest fixture. Many tests fill an
 * object with distinctive values first, so that a field left alone can be told from one that was
 * reset.
 */
#include "harvest/acqsettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "harvest/devblocks.h"
#include "harvest_test_support.h"
#include "platform/safefile.h"

namespace {

// Taken by value, so callers can pass temporaries and const spectra while StoreBytes works on a
// named copy.
std::vector<uint8_t> SpectrumBytes(velrixeds::Spectrum s) { return StoreBytes(s); }

// The gain of 19.5 is not what energy and channels would give, 20000 / 1024 = 19.53, so a test can
// tell a kept gain from a derived one.
velrixeds::Spectrum SampleSpectrum() {
  velrixeds::Spectrum s;
  s.SetNPts(1024);
  s.gain = 19.5;
  s.offset = -12.0;
  s.energy = 20.0;
  s.liveTime = 98.5;
  s.countTime = 100.0;
  s.source.voltage = 40.0;
  s.source.current = 0.5;
  s.oper.name = "Jo";
  return s;
}

// Lets a real device write the block, so the tests do not depend on the block's inner layout.
// Different class bytes, values or counts make blocks that can be told apart.
std::vector<uint8_t> DeviceBlockOf(uint8_t classByte, double value, int32_t count) {
  SettingsDevice device(classByte, value, count);
  std::vector<uint8_t> block;
  StoreDeviceToBlock(block, &device);
  return block;
}

// Only two of the four blocks are filled, so the layout test meets both filled and empty ones.
AcqSettings FilledTemplate() {
  AcqSettings t;
  t.name = "Brass 40 kV";
  t.spectrum = SampleSpectrum();
  t.mcaSettings = {InstrumentCal::liveTime, 120.0, 2048, 40.0};
  t.drift.date = 1709640000;
  t.drift.drifts = {{8.05, 310.5, 1.02}, {8.64, 120.25, 0.98}};
  t.mcaBlock = DeviceBlockOf(1, 2.5, 7);
  t.sourceBlock = DeviceBlockOf(2, 40.0, 1);
  return t;
}

// The current schema, 5: time type, time, bins, energy and a reserved integer, 32 bytes with the
// schema number.
std::vector<uint8_t> MCARecord(int timeType, double time, int bins, double energy) {
  return Bytes().i32(5).i32(timeType).f64(time).i32(bins).f64(energy).i32(0).bytes;
}

TEST(AcqSettings, DefaultTemplateFileLayout) {
  // Even an untouched template writes every part: the empty name, a drift record without entries
  // and four empty blocks.
  AcqSettings t;
  const std::vector<uint8_t> expected = Bytes()
                                            .i32(6)
                                            .str("")
                                            .i32(1).u32(0).i32(0)  // quick drift: no date, no entries
                                            .emptyBlock().emptyBlock().emptyBlock().emptyBlock()
                                            .add(SpectrumBytes(velrixeds::Spectrum()))
                                            .add(MCARecord(0, 10.0, 4096, 30.0))
                                            .bytes;
  EXPECT_EQ(StoreBytes(t), expected);
}

TEST(AcqSettings, FilledTemplateLayoutAndRoundTrip) {
  AcqSettings t = FilledTemplate();
  // The parts follow in the order schema, name, drift, four blocks, spectrum and MCA record. In
  // the drift record the version comes first, then the date in 32 bits, the number of entries and
  // three doubles for each.
  const std::vector<uint8_t> expected = Bytes()
                                            .i32(6)
                                            .str("Brass 40 kV")
                                            .i32(1).u32(1709640000).i32(2)
                                            .f64(8.05).f64(310.5).f64(1.02)
                                            .f64(8.64).f64(120.25).f64(0.98)
                                            .add(t.mcaBlock).add(t.sourceBlock).emptyBlock().emptyBlock()
                                            .add(SpectrumBytes(t.spectrum))
                                            .add(MCARecord(1, 120.0, 2048, 40.0))
                                            .bytes;
  const std::vector<uint8_t> stored = StoreBytes(t);
  EXPECT_EQ(stored, expected);

  AcqSettings back;
  platform::Archive in(stored);
  back.Serialize(in);
  // Nothing left over means the reader took exactly as many bytes as the writer produced.
  EXPECT_EQ(in.Remaining(), 0u);
  // This comparison does not look at the operator, as ComparisonsOfTemplates shows, so the name is
  // checked separately below.
  EXPECT_FALSE(back != AsLoaded(t)) << "differs after a round trip";
  EXPECT_EQ(back.spectrum.oper.name, "Jo");  // every part of the spectrum comes back
  // Storing the loaded template again covers the fields that the comparison skips.
  EXPECT_EQ(StoreBytes(back), stored);
}

// Stored templates of every schema, built from their layouts.
struct SchemaCase {
  // The flags tell what a file of the schema holds: the name from schema 2 on, drift entries from
  // 3, their date from 4 and device blocks from 5.
  int schema;
  bool hasName;
  bool hasDate;
  bool hasEntries;
  bool hasBlocks;
};

class OlderSchemas : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(OlderSchemas, LoadWithTheirDefaults) {
  const SchemaCase& c = GetParam();
  const velrixeds::Spectrum spectrum = SampleSpectrum();
  const std::vector<uint8_t> mcaBlock = DeviceBlockOf(9, 1.5, 3);
  Bytes file;
  // The parts must be added in the order in which the reader takes them; a flag that is off leaves
  // its part out entirely, with no placeholder.
  file.i32(c.schema);
  if (c.hasName) file.str("Old Fe");
  // Only schema 6 has a version number in front of the drift data.
  if (c.schema == 6) file.i32(1);
  if (c.hasDate) file.u32(1600000000);
  // The leading 1 is the number of entries.
  if (c.hasEntries) file.i32(1).f64(6.4).f64(55.0).f64(1.05);
  if (c.hasBlocks) file.add(mcaBlock).emptyBlock().emptyBlock().emptyBlock();
  file.add(SpectrumBytes(spectrum));
  // The MCA record of that time: schema 2 held a bin width and one more double.
  if (c.schema <= 3)
    file.i32(2).i32(1).f64(60.0).i32(2048).f64(10.0).f64(0.0);
  else
    file.add(MCARecord(1, 60.0, 2048, 20.48));

  // Every field set here differs from what the file brings, so the checks below show which ones
  // are replaced, reset or kept.
  AcqSettings t;
  t.name = "before";
  t.drift.drifts = {{1.0, 1.0, 1.0}};
  t.drift.date = 5;
  t.enclosureBlock = DeviceBlockOf(3, 9.0, 9);
  const std::vector<uint8_t> heldBlock = t.enclosureBlock;
  platform::Archive in(file.bytes);
  t.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);

  EXPECT_EQ(t.name, c.hasName ? "Old Fe" : "before");
  // Drift data are reset when the schema has none: the date 5 set above must become 0 and the
  // entry must go. The name, in contrast, is kept.
  EXPECT_EQ(t.drift.date, c.hasDate ? 1600000000 : 0);
  if (c.hasEntries) {
    ASSERT_EQ(t.drift.drifts.size(), 1u);
    EXPECT_EQ(t.drift.drifts[0], (DriftStruct{6.4, 55.0, 1.05}));
  } else {
    EXPECT_TRUE(t.drift.drifts.empty());
  }
  if (c.hasBlocks) {
    EXPECT_EQ(t.mcaBlock, mcaBlock);
    // The held block was replaced by the file's empty one, which still takes 20 bytes.
    EXPECT_EQ(t.enclosureBlock.size(), 20u);
  } else {
    EXPECT_TRUE(t.mcaBlock.empty());
    EXPECT_EQ(t.enclosureBlock, heldBlock);  // schemas without blocks keep those held
  }
  EXPECT_EQ(t.mcaSettings.timeType, InstrumentCal::liveTime);
  EXPECT_EQ(t.mcaSettings.time, 60.0);
  EXPECT_EQ(t.mcaSettings.bins, 2048);
  // Up to schema 3 the energy comes from the bin width, 10 * 2048 / 1000 = 20.48; later records
  // hold it directly. The tolerance allows for rounding in that product.
  EXPECT_NEAR(t.mcaSettings.energy, 20.48, 1e-12);
  // Loading does not derive the gain anew. From the MCA settings it would be 20480 / 2048 = 10.
  EXPECT_EQ(t.spectrum.gain, 19.5);
}

// The last argument names each case after its schema, such as "Schema3", so a failure shows which
// layout broke. Such names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Schemas, OlderSchemas,
                         ::testing::Values(SchemaCase{1, false, false, false, false},
                                           SchemaCase{2, true, false, false, false},
                                           SchemaCase{3, true, false, true, false},
                                           SchemaCase{4, true, true, true, false},
                                           SchemaCase{5, true, true, true, true},
                                           SchemaCase{6, true, true, true, true}),
                         [](const auto& info) { return "Schema" + std::to_string(info.param.schema); });

// Where a record holds a bin width, the expected energy is width * bins / 1000: 20 * 1024 / 1000 =
// 20.48 and 10 * 4096 / 1000 = 40.96. Time types outside the two known values are pulled to the
// nearer one, 7 to 1 and -3 to 0.
TEST(InstrumentCal, EverySchemaOfTheMCARecord) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    InstrumentCal expected;
  } cases[] = {
      {"1: bin width and three doubles", Bytes().i32(1).i32(0).f64(5).i32(1024).f64(20).f64(1).f64(2).f64(3).bytes,
       {0, 5.0, 1024, 20.48}},
      {"2: bin width and one double", Bytes().i32(2).i32(1).f64(5).i32(2048).f64(10).f64(1).bytes,
       {1, 5.0, 2048, 20.48}},
      {"3: bin width", Bytes().i32(3).i32(1).f64(5).i32(4096).f64(10).bytes, {1, 5.0, 4096, 40.96}},
      {"4: energy", Bytes().i32(4).i32(0).f64(7.5).i32(512).f64(12.0).bytes, {0, 7.5, 512, 12.0}},
      {"5: energy and reserved", Bytes().i32(5).i32(1).f64(7.5).i32(512).f64(12.0).i32(99).bytes,
       {1, 7.5, 512, 12.0}},
      {"time type 7 reads as live time", MCARecord(7, 1, 16, 2), {1, 1.0, 16, 2.0}},
      {"time type -3 reads as real time", MCARecord(-3, 1, 16, 2), {0, 1.0, 16, 2.0}},
  };
  for (const Case& c : cases) {
    InstrumentCal cal;
    platform::Archive in(c.bytes);
    cal.Serialize(in);
    // Shows that values without a field of their own, such as the three doubles of schema 1 or the
    // reserved 99 of schema 5, are still read past. Otherwise the next record in a file would
    // start at the wrong place.
    EXPECT_EQ(in.Remaining(), 0u) << c.what;
    EXPECT_EQ(cal.timeType, c.expected.timeType) << c.what;
    EXPECT_EQ(cal.time, c.expected.time) << c.what;
    EXPECT_EQ(cal.bins, c.expected.bins) << c.what;
    EXPECT_NEAR(cal.energy, c.expected.energy, 1e-12) << c.what;
  }
}

// The bad MCA records are wrapped in template schema 1, where only the spectrum stands between the
// schema number and the MCA record. Both energies of 1e306 run into the limit of a double, about
// 1.8e308: times 1000 gives 1e309, and times 4096 gives even more. Cutting 5 bytes off the end
// removes the reserved integer and the last byte of the energy.
TEST(AcqSettings, UnknownAndDamagedRecordsAreRefused) {
  // The dereferenced pointer gives StoreBytes an lvalue that lives until the end of the statement.
  const std::vector<uint8_t> good = StoreBytes(*std::make_unique<AcqSettings>(FilledTemplate()));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    platform::ArchiveError::Cause cause;
    const char* name;  // expected archive name, or null
  } cases[] = {
      {"template schema 7", Bytes().i32(7).str("x").bytes, platform::ArchiveError::badSchema, "AcqSettingsSerialize"},
      {"template schema 0", Bytes().i32(0).bytes, platform::ArchiveError::badSchema, "AcqSettingsSerialize"},
      {"MCA schema 6",
       Bytes().i32(1).add(SpectrumBytes(velrixeds::Spectrum())).i32(6).i32(0).f64(1).i32(8).f64(1).bytes,
       platform::ArchiveError::badSchema, "InstrumentCalSerialize"},
      {"negative number of bins",
       Bytes().i32(1).add(SpectrumBytes(velrixeds::Spectrum())).add(MCARecord(0, 1, -5, 1)).bytes,
       platform::ArchiveError::badIndex, nullptr},
      {"MCA energy NaN",
       Bytes().i32(1).add(SpectrumBytes(velrixeds::Spectrum())).add(MCARecord(0, 1, 16, std::nan(""))).bytes,
       platform::ArchiveError::badIndex, nullptr},
      {"MCA energy whose gain overflows",
       Bytes().i32(1).add(SpectrumBytes(velrixeds::Spectrum())).add(MCARecord(0, 1, 16, 1e306)).bytes,
       platform::ArchiveError::badIndex, nullptr},
      {"MCA bin width overflowing the range",
       Bytes().i32(1).add(SpectrumBytes(velrixeds::Spectrum())).i32(3).i32(1).f64(5).i32(4096).f64(1e306).bytes,
       platform::ArchiveError::badIndex, nullptr},
      {"drift version 2", Bytes().i32(6).str("x").i32(2).bytes, platform::ArchiveError::badSchema,
       "QuickDriftStructSerialize"},
      {"cut inside the MCA record", std::vector<uint8_t>(good.begin(), good.end() - 5),
       platform::ArchiveError::endOfFile, nullptr},
      {"cut inside the spectrum", std::vector<uint8_t>(good.begin(), good.begin() + 200),
       platform::ArchiveError::endOfFile, nullptr},
  };
  for (const Case& c : cases) {
    // A new template for each case, since a failed load may leave the target partly filled.
    AcqSettings t;
    platform::Archive in(c.bytes);
    try {
      t.Serialize(in);
      // Reached only when the damaged record was accepted.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), c.cause) << c.what << ": " << e.what();
      // Cases with a null name check the cause alone.
      if (c.name) {
        EXPECT_EQ(e.name(), c.name) << c.what;
      }
    }
  }
}

// The two comparisons answer different questions. Operator != notices any change of the MCA
// settings, the drift data and the blocks, while IsDifferent passes over time, time type, drift
// and blocks. Neither reacts to the operator or the counts.
TEST(AcqSettings, ComparisonsOfTemplates) {
  const AcqSettings base = FilledTemplate();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(AcqSettings&);
    bool differs;
    bool isDifferent;
  } cases[] = {
      {"nothing", [](AcqSettings&) {}, false, false},
      {"MCA time", [](AcqSettings& t) { t.mcaSettings.time += 1; }, true, false},
      {"time type", [](AcqSettings& t) { t.mcaSettings.timeType = 0; }, true, false},
      {"bins", [](AcqSettings& t) { t.mcaSettings.bins = 4096; }, true, true},
      {"energy", [](AcqSettings& t) { t.mcaSettings.energy = 20; }, true, true},
      {"name", [](AcqSettings& t) { t.name += "x"; }, true, true},
      {"source voltage", [](AcqSettings& t) { t.spectrum.source.voltage = 50; }, true, true},
      {"operator only", [](AcqSettings& t) { t.spectrum.oper.name = "Other"; }, false, false},
      {"counts only", [](AcqSettings& t) { t.spectrum.counts[5] = 9; }, false, false},
      {"drift factor", [](AcqSettings& t) { t.drift.drifts[0].correction = 2; }, true, false},
      {"drift date", [](AcqSettings& t) { t.drift.date = 0; }, true, false},
      {"one block byte", [](AcqSettings& t) { t.mcaBlock.back() ^= 1; }, true, false},
      {"block removed", [](AcqSettings& t) { t.sourceBlock.clear(); }, true, false},
  };
  for (const Case& c : cases) {
    // Starts again from the base, so each case differs from it by one change only.
    AcqSettings t = base;
    c.change(t);
    EXPECT_EQ(t != base, c.differs ? 1 : 0) << c.what;
    EXPECT_EQ(t.IsDifferent(base), c.isDifferent) << c.what;
  }
}

TEST(AcqSettings, ApplyingTheMCASettingsToTheSpectrum) {
  AcqSettings t;
  t.spectrum = SampleSpectrum();
  // Filled with 17 so that a maximum of 0 after InitSpec proves the counts were cleared.
  t.spectrum.counts.assign(1024, 17);
  t.mcaSettings = {1, 60.0, 2048, 40.0};
  // Taken before the call as a lower bound for the creation date, which InitSpec sets to the
  // current time.
  const std::time_t before = std::time(nullptr);
  t.InitSpec();
  EXPECT_EQ(t.spectrum.GetNPts(), 2048u);
  EXPECT_EQ(t.spectrum.GetMaxCounts(), 0u);
  EXPECT_EQ(t.spectrum.countTime, 0.0);
  EXPECT_EQ(t.spectrum.liveTime, 0.0);
  EXPECT_EQ(t.spectrum.energy, 40.0);
  // Derived from the MCA settings, 40000 / 2048 = 19.53, in place of the 19.5 the spectrum had.
  // The offset has no counterpart there and stays at -12.
  EXPECT_DOUBLE_EQ(t.spectrum.gain, 40000.0 / 2048);
  EXPECT_EQ(t.spectrum.offset, -12.0);
  EXPECT_GE(t.spectrum.test.creationDate, before);

  // No channels: no gain can be derived, the spectrum keeps its own.
  t.mcaSettings.bins = 0;
  // A value unlike the earlier gain, so the check below cannot pass on a leftover.
  t.spectrum.gain = 10.0;
  t.InitSpec();
  EXPECT_EQ(t.spectrum.GetNPts(), 0u);
  EXPECT_EQ(t.spectrum.gain, 10.0);
}

// Clear takes the given spectrum and puts the MCA settings back to their defaults; everything else
// in the template survives.
TEST(AcqSettings, ClearKeepsNameDriftAndBlocks) {
  AcqSettings t = FilledTemplate();
  velrixeds::Spectrum other;
  other.source.voltage = 15.0;
  t.Clear(other);
  EXPECT_EQ(t.mcaSettings, InstrumentCal());
  EXPECT_EQ(t.spectrum.source.voltage, 15.0);
  EXPECT_EQ(t.name, "Brass 40 kV");
  EXPECT_EQ(t.drift, FilledTemplate().drift);
  EXPECT_EQ(t.mcaBlock, FilledTemplate().mcaBlock);
}

using AcqSettingsFile = HarvestTest;

TEST_F(AcqSettingsFile, FileHoldsExactlyTheArchive) {
  const AcqSettings t = FilledTemplate();
  const auto path = folder_ / "Brass.acq";
  std::string error;
  ASSERT_TRUE(t.WriteFile(path, &error)) << error;
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(platform::ReadWholeFile(path, onDisk));
  // StoreBytes gets a modifiable copy because the template itself is const.
  AcqSettings copy = t;
  EXPECT_EQ(onDisk, StoreBytes(copy));

  AcqSettings back;
  ASSERT_TRUE(back.ReadFile(path, &error)) << error;
  EXPECT_FALSE(back != AsLoaded(t));
}

TEST_F(AcqSettingsFile, DamagedFilesAreRefusedAndChangeNothing) {
  AcqSettings t = FilledTemplate();
  const std::vector<uint8_t> good = StoreBytes(t);
  const auto path = folder_ / "damaged.acq";
  // The cuts leave an empty file, one that ends inside the 4-byte schema number, two that end
  // further on, and one that lacks just its last byte.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, good.size() / 2, good.size() - 1}) {
    ASSERT_TRUE(platform::ReplaceFileSafely(path, std::span(good.data(), cut)));
    AcqSettings held;
    // Name and block are set so that a partial load would show up in the comparison with the copy
    // taken next.
    held.name = "held";
    held.mcaBlock = DeviceBlockOf(4, 1, 1);
    const AcqSettings before = held;
    std::string error;
    EXPECT_FALSE(held.ReadFile(path, &error)) << cut;
    // The message has to name the file, as the user sees it without further context.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_FALSE(held != before) << "changed by a file cut at " << cut;
  }
  AcqSettings t2;
  std::string error;
  EXPECT_FALSE(t2.ReadFile(folder_ / "missing.acq", &error));
  EXPECT_NE(error.find("missing.acq"), std::string::npos);
}

TEST_F(AcqSettingsFile, FailedWriteKeepsTheOldFile) {
  const auto path = folder_ / "kept.acq";
  ASSERT_TRUE(FilledTemplate().WriteFile(path));
  std::vector<uint8_t> before;
  ASSERT_TRUE(platform::ReadWholeFile(path, before));

  // A date beyond what the file can hold fails the write half-way.
  AcqSettings bad = FilledTemplate();
  // The file holds the date in 32 unsigned bits, at most 4294967295, and 2 to the power of 40 is
  // about 1.1e12. The error arises while the template is being written, after the name.
  bad.drift.date = std::time_t{1} << 40;
  std::string error;
  EXPECT_FALSE(bad.WriteFile(path, &error));
  EXPECT_NE(error.find("kept.acq"), std::string::npos) << error;
  std::vector<uint8_t> after;
  ASSERT_TRUE(platform::ReadWholeFile(path, after));
  // The earlier file must survive byte for byte, so the new content may not go into it directly.
  EXPECT_EQ(after, before);

  // Here the folder is missing, so the failure comes from the file system and not from the
  // template's content.
  EXPECT_FALSE(FilledTemplate().WriteFile(folder_ / "no such folder" / "x.acq", &error));
  EXPECT_FALSE(error.empty());
}

using AcqSettingsStore = HarvestTest;

// The MCA settings are taken over from the spectrum, with its live time as the requested time,
// while drift and blocks stay as they were.
TEST_F(AcqSettingsStore, AssignTemplateFromASpectrum) {
  UseTemplateForm(true);
  velrixeds::Spectrum s;
  s.SetNPts(2048);
  s.liveTime = 120.4;
  s.energy = 20.0;
  AcqSettings t = FilledTemplate();
  t.AssignTemplate(s);
  EXPECT_EQ(t.name, "New Template");
  EXPECT_EQ(t.mcaSettings, (InstrumentCal{InstrumentCal::liveTime, 120.4, 2048, 20.0}));
  EXPECT_EQ(t.drift, FilledTemplate().drift);
  EXPECT_EQ(t.mcaBlock, FilledTemplate().mcaBlock);

  // Once the first template is stored its name is taken, so the next one must get a number
  // appended.
  ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  AcqSettings next;
  next.AssignTemplate(s);
  EXPECT_EQ(next.name, "New Template1");
}

}  // namespace

namespace {

using InstrumentCalRegistry = HarvestTest;

// The first part writes and reads back a full set of values; the table then removes or damages
// single ones. A default InstrumentCal has time type 0, time 10, 4096 bins and an energy of 30,
// which tells kept fields from those that were read.
TEST_F(InstrumentCalRegistry, ValuesDefaultsAndTheOldBinWidth) {
  platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser, appKey_ + "\\MCA");
  const InstrumentCal stored{InstrumentCal::liveTime, 45.5, 2048, 20.0};
  stored.WriteRegistry(key);
  InstrumentCal back;
  back.ReadRegistry(key);
  EXPECT_EQ(back, stored);

  struct Case {
    const char* what;
    void (*prepare)(platform::RegKey&);
    InstrumentCal expected;
  } cases[] = {
      {"no values: the current fields, energy from no bin width",
       [](platform::RegKey& k) {
         // Time type, time and bins keep their defaults, but the energy does not stay at 30: it is
         // derived from the bin width, and with none stored it becomes 0.
         for (const char* v : {"Time Type", "Time", "Number of Bins", "Energy"}) k.DeleteValue(v);
       },
       {0, 10.0, 4096, 0.0}},
      {"bin width in place of the energy",
       [](platform::RegKey& k) {
         // Energy from the width and the stored bins: 10 * 2048 / 1000 = 20.48.
         k.DeleteValue("Energy");
         WriteKeyDouble(k, "Bin Width", 10.0);
       },
       {1, 45.5, 2048, 20.48}},
      {"an energy of exactly 0 also takes the bin width",
       [](platform::RegKey& k) {
         // A stored 0 counts like a missing energy, so the width gives 20 * 2048 / 1000 = 40.96.
         WriteKeyDouble(k, "Energy", 0.0);
         WriteKeyDouble(k, "Bin Width", 20.0);
       },
       {1, 45.5, 2048, 40.96}},
      {"time type 7", [](platform::RegKey& k) { WriteKeyInt(k, "Time Type", 7); }, {1, 45.5, 2048, 20.0}},
      {"time type -3", [](platform::RegKey& k) { WriteKeyInt(k, "Time Type", -3); }, {0, 45.5, 2048, 20.0}},
      {"negative bins keep the field", [](platform::RegKey& k) { WriteKeyInt(k, "Number of Bins", -1); },
       {1, 45.5, 4096, 20.0}},
  };
  for (const Case& c : cases) {
    // Puts back all the values an earlier case removed or changed, so the cases do not depend on
    // their order.
    stored.WriteRegistry(key);
    // An earlier case may have left a bin width behind, which has to go as well before the next
    // one is prepared.
    key.DeleteValue("Bin Width");
    c.prepare(key);
    InstrumentCal cal;
    cal.ReadRegistry(key);
    EXPECT_EQ(cal.timeType, c.expected.timeType) << c.what;
    EXPECT_EQ(cal.time, c.expected.time) << c.what;
    EXPECT_EQ(cal.bins, c.expected.bins) << c.what;
    EXPECT_NEAR(cal.energy, c.expected.energy, 1e-12) << c.what;
  }
}

}  // namespace
