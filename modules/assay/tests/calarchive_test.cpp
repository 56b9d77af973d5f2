/*
 * Tests how calibrations and their templates are stored in archives and in the registry. Expected
 * archives are put together field by field with the Bytes builder, compared with what the code
 * stores, and read back. The same layouts are then cut or altered to check that a read is refused
 * and leaves its target unchanged. The registry tests write a calibration to a test key, change
 * the key or the user's template store, and check what a new reading makes of it.
 */
#include <gtest/gtest.h>

#include "assay/materialcal.h"
#include "caltest_support.h"
#include "material/fpreduction.h"
#include "memory_limit.h"

using namespace assay;
using assaytest::Bytes;
using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;
using assaytest::Store;
using assaytest::StoreTemplate;

namespace {

// The material block of a calibration without known constituents.
Bytes MaterialHead(const std::string& name) {
  // Comes before the version number in each calibration archive built here, so its size is also
  // the offset of the version.
  return std::move(Bytes().I32(2).Str(name).F64(100.0).Str("").I32(0).I32(0));
}

// Stores a newly made reduction. SmallCalLayout fits only while the calibration's own reduction is
// still in that first state.
std::vector<uint8_t> ReductionBytes(material::ReductionTypes type, unsigned n) {
  std::unique_ptr<material::Reduction> r = material::MakeReduction(type, n);
  platform::Archive ar;
  r->Serialize(ar);
  return ar.TakeBuffer();
}

// One analyte (Fe on template "A"), one standard with a spectrum of A marked
// with the template's one line, template A, an FP reduction.
MaterialCal SmallCal() {
  MaterialCal cal;
  cal.name = "Steel";
  cal.auxText = "notes";
  cal.thicknessAnalyte = "Fe";
  // This also creates template "A", which GetTemplate(0) below depends on.
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "A", 6.4));
  cal.SetReduction(material::FundamentalParameters);
  cal.ownStandard.density = 7.8;
  cal.fitSettings.extractionMode = 1;
  cal.GetTemplate(0).lines.AddLine(6.4, "Fe", "Ka");
  cal.GetTemplate(0).settings.mcaSettings.bins = 2048;
  // A role without instrument is stored, and read back, as the empty
  // 20-byte device block.
  AcqSettings& settings = cal.GetTemplate(0).settings;
  for (DeviceBlock* block : {&settings.mcaBlock, &settings.sourceBlock, &settings.enclosureBlock, &settings.changerBlock}) {
    block->assign(20, 0);
    (*block)[16] = 20;
  }
  // Added after the analyte, so that index 0 in SetC and SetI refers to Fe.
  cal.AddStandard();
  StandardCal& standard = cal.GetCalStandard(0);
  standard.SetC(0, 70.0, 0.5);
  standard.SetI(0, 1234.0, 12.0);
  standard.SetSpectrum("A", MakeSpectrum());
  velrixeds::MarkedPk pk;
  pk.energy = 6.4;
  standard.GetSpecStruct(0).spectrum.markedPks.AddPk(pk);
  standard.GetSpecStruct(0).quickDrift.SetCorrection({6.4, 100.0, 0.95});
  return cal;
}

// After the head come version 5, the text and four numbers: the counts of analytes, standards and
// templates, then the reduction type. The parts are stored by their own code, so this fixes the
// order of the records and not the inner form of each part. The damage tests compute their offsets
// from this order.
std::vector<uint8_t> SmallCalLayout(const MaterialCal& cal) {
  return MaterialHead("Steel")
      .I32(5)
      .Str("notes")
      .I32(1)
      .I32(1)
      .I32(1)
      .I32(1)
      .Str("Fe")
      .Add(Store(cal.ownStandard))
      .Add(Store(cal.fitSettings))
      .Add(Store(cal.GetBaseCalAnalyte(0)))
      .Add(Store(cal.GetCalStandard(0)))
      .Add(StoreTemplate(cal.GetTemplate(0), cal))
      .Add(ReductionBytes(material::FundamentalParameters, 1))
      .bytes;
}

// Keeps the calibration's order, so comparing the result checks the order as well as the names.
std::vector<std::string> TemplateNames(const MaterialCal& cal) {
  std::vector<std::string> names;
  for (unsigned t = 0; t < cal.GetNTemplates(); ++t) names.push_back(cal.GetTemplate(t).GetName());
  return names;
}

}  // namespace

TEST_F(CalTest, CalibrationArchiveIsItsLayoutByteForByte) {
  const MaterialCal cal = SmallCal();
  const std::vector<uint8_t> layout = SmallCalLayout(cal);
  EXPECT_EQ(Store(cal), layout);

  MaterialCal read;
  assaytest::Load(layout, read);
  EXPECT_EQ(read != cal, 0);
  // Storing the copy again also finds a difference in any stored field that the comparison above
  // might not look at.
  EXPECT_EQ(Store(read), layout);
  ASSERT_NE(read.GetReduction(), nullptr);
  EXPECT_EQ(read.GetReductionType(), material::FundamentalParameters);
}

// Builds archives of versions 4 to 1 by hand. What a version does not hold must come out as the
// default: width 3.0, mode 0, background on, density 1.0 and no thickness analyte.
TEST_F(CalTest, OlderCalibrationVersionsReadWithTheirDefaults) {
  MaterialCal model;
  model.InsertAnalyte(0, MakeAnalyte("Fe", "A", 6.4));
  const std::vector<uint8_t> analyte = Store(model.GetBaseCalAnalyte(0));
  material::Standard own(1);
  own.density = 3.0;
  // All three values differ from the defaults, so it shows whether they were read or merely left
  // alone.
  QNTProfileFitSettings fit;
  fit.peakFitWidth = 2.5;
  fit.extractionMode = 3;
  fit.useBackground = false;
  // Storing through the base writes only the base's fields. That is the version 4 form, where the
  // width 2.5 comes back but mode and background take their defaults, while version 3 holds the
  // whole record.
  const velrixeds::FittedPksSettings& fitBase = fit;

  // One archive version with the values expected from it. Version 4 has five numbers after the
  // text, the others four.
  struct Case {
    int version;
    std::vector<uint8_t> fields;  // after the version
    std::string thicknessAnalyte;
    double density;
    double fitWidth;
    int mode;
    bool background;
  } cases[] = {
      {4, Bytes().Str("t").I32(1).I32(0).I32(0).I32(99).I32(0).Str("Fe").Add(Store(own)).Add(Store(fitBase)).bytes,
       "Fe", 3.0, 2.5, 0, true},
      {3, Bytes().Str("t").I32(1).I32(0).I32(0).I32(0).Str("Fe").Add(Store(own)).Add(Store(fit)).bytes, "Fe", 3.0,
       2.5, 3, false},
      {2, Bytes().Str("t").I32(1).I32(0).I32(0).I32(0).Str("Fe").Add(Store(own)).bytes, "Fe", 3.0, 3.0, 0, true},
      {1, Bytes().Str("t").I32(1).I32(0).I32(0).I32(0).bytes, "", 1.0, 3.0, 0, true},
  };
  for (const Case& c : cases) {
    // The counts announce one analyte and nothing else, so its record ends the archive.
    const std::vector<uint8_t> bytes = MaterialHead("Old").I32(c.version).Add(c.fields).Add(analyte).bytes;
    MaterialCal read;
    assaytest::Load(bytes, read);
    EXPECT_EQ(read.name, "Old") << c.version;
    EXPECT_EQ(read.auxText, "t");
    EXPECT_EQ(read.thicknessAnalyte, c.thicknessAnalyte) << c.version;
    // Holds for version 1 too, which stores no such standard: reading must still size it to the
    // one analyte.
    EXPECT_EQ(read.ownStandard.GetNAnalytes(), 1u) << c.version;
    EXPECT_DOUBLE_EQ(read.ownStandard.density, c.density) << c.version;
    EXPECT_DOUBLE_EQ(read.fitSettings.peakFitWidth, c.fitWidth) << c.version;
    EXPECT_EQ(read.fitSettings.extractionMode, c.mode) << c.version;
    EXPECT_EQ(read.fitSettings.useBackground, c.background) << c.version;
    EXPECT_EQ(read.GetBaseCalAnalyte(0).element, "Fe");
    // The analyte's template is made on reading.
    EXPECT_EQ(TemplateNames(read), std::vector<std::string>{"A"}) << c.version;
  }
}

TEST_F(CalTest, DamagedCalibrationArchivesAreRefusedAndChangeNothing) {
  const MaterialCal cal = SmallCal();
  const std::vector<uint8_t> layout = SmallCalLayout(cal);
  // Differs from the archive in name, analyte and template, so that even a partly applied read
  // would show.
  MaterialCal before;
  before.InsertAnalyte(0, MakeAnalyte("Cu", "Z", 8.0));
  before.name = "Kept";

  auto expectRefused = [&](const std::vector<uint8_t>& bytes, const char* what) {
    // Each try starts from a new copy, so one failure cannot affect the next.
    MaterialCal read(before);
    EXPECT_THROW(assaytest::Load(bytes, read), platform::ArchiveError) << what;
    EXPECT_EQ(read != before, 0) << what;
  };
  // Every cut of the archive.
  for (size_t n = 0; n < layout.size(); ++n)
    expectRefused(std::vector<uint8_t>(layout.begin(), layout.begin() + static_cast<long>(n)), "cut");

  // The version takes 4 bytes and the text "notes" 6, five characters and its length. The analyte
  // count is thus at versionAt + 10, the standards at + 14, the templates at + 18 and the
  // reduction type at + 22.
  const size_t versionAt = MaterialHead("Steel").bytes.size();
  struct Bad {
    size_t at;  // where a 4-byte value is replaced
    int32_t value;
    const char* what;
  } bad[] = {
      {versionAt, 6, "version 6"},
      {versionAt, 0, "version 0"},
      {versionAt + 4 + 6, -1, "negative analyte count"},
      {versionAt + 4 + 6 + 4, 100000000, "standard count beyond the archive"},
      {versionAt + 4 + 6 + 12, 9, "reduction type without a reduction"},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> bytes = layout;
    // Copied as bytes because the offset need not be aligned for a 4-byte integer.
    std::memcpy(bytes.data() + b.at, &b.value, 4);
    expectRefused(bytes, b.what);
  }
  std::vector<uint8_t> v6 = layout;
  // Changes the lowest byte of the version, from 5 to 6. The loop above only checks that something
  // is thrown; here the cause and the name in the error are checked too.
  v6[versionAt] = 6;
  MaterialCal read;
  try {
    assaytest::Load(v6, read);
    ADD_FAILURE();
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
    EXPECT_EQ(e.name(), "MaterialCalSerialize");
  }
}

// A count of standards or templates that the file's bytes could hold at 4
// bytes each, but whose records are missing: the read is refused within the
// memory of the file's size, not after constructing millions of records.
TEST_F(CalTest, CountsBeyondTheirRecordsAreRefusedWithinTheFilesMemory) {
  if (!velrixtest::CanLimitMemory()) GTEST_SKIP() << "the address space cannot be limited here";
  const std::vector<uint8_t> layout = SmallCalLayout(SmallCal());
  // Skips the version (4 bytes) and "notes" (6 bytes) to the analyte count; the standards follow 4
  // bytes later and the templates 8.
  const size_t countsAt = MaterialHead("Steel").bytes.size() + 4 + 6;
  constexpr size_t kPadding = 6u << 20;  // 6 MB of zeros after the records
  const struct {
    size_t at;
    const char* what;
  } cases[] = {{countsAt + 4, "standards"}, {countsAt + 8, "templates"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = layout;
    bytes.resize(bytes.size() + kPadding, 0);
    // 6291456 / 4 = 1572864 records, a number the padding could just hold at 4 bytes each.
    const int32_t count = static_cast<int32_t>(kPadding / 4);
    std::memcpy(bytes.data() + c.at, &count, 4);
    // Only a refusal with ArchiveError returns normally. A failed allocation is not caught inside,
    // and a load that succeeds throws at the end, so neither passes for the expected outcome.
    const auto run = velrixtest::RunWithMemoryLimit(size_t{256} << 20, [&] {
      MaterialCal read;
      try {
        assaytest::Load(bytes, read);
      } catch (const platform::ArchiveError&) {
        return;
      }
      throw std::runtime_error("loaded");
    });
    EXPECT_EQ(run, velrixtest::LimitedRun::finished) << c.what;
  }
}

TEST_F(CalTest, OlderTemplateVersions) {
  // The owner supplies the analytes by which version 2 finds the symbols for its bare energies:
  // 8.0 lies near Cu at 8.05, and nothing lies near 15.0.
  MaterialCal owner;
  owner.InsertAnalyte(0, MakeAnalyte("Fe", "T", 6.4));
  owner.InsertAnalyte(1, MakeAnalyte("Cu", "T", 8.05));
  AcqSettings settings;
  settings.name = "T";
  settings.mcaSettings.bins = 512;
  const std::vector<uint8_t> settingsBytes = Store(settings);
  // One line as a record of its own: a number, the energy and two text fields of fixed width, 3
  // and 50 bytes.
  const std::vector<uint8_t> cuLine = Bytes().I32(1).F64(8.05).Field("Cu", 3).Field("Ka", 50).bytes;
  const std::vector<uint8_t> feLine = Bytes().I32(1).F64(6.4).Field("Fe", 3).Field("Ka", 50).bytes;

  struct Case {
    std::vector<uint8_t> bytes;
    std::vector<double> energies;
    std::vector<std::string> elements;
  } cases[] = {
      // The lines record keeps its order.
      {Bytes().I32(4).Add(settingsBytes).I32(1).I32(2).Add(cuLine).Add(feLine).bytes, {8.05, 6.4}, {"Cu", "Fe"}},
      // Separate lines are put in energy order.
      {Bytes().I32(3).Add(settingsBytes).I32(2).Add(cuLine).Add(feLine).bytes, {6.4, 8.05}, {"Fe", "Cu"}},
      // Energies alone: symbols from the analytes, " " outside their windows.
      {Bytes().I32(2).Add(settingsBytes).I32(3).F64(8.0).F64(6.4).F64(15.0).bytes,
       {6.4, 8.0, 15.0},
       {"Fe", "Cu", " "}},
  };
  for (const Case& c : cases) {
    TemplateStruct t;
    platform::Archive ar(c.bytes, "test");
    t.Serialize(ar, owner);
    // The record must be used up exactly, since in a calibration the next one follows directly.
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_EQ(t.GetName(), "T");
    EXPECT_EQ(t.settings.mcaSettings.bins, 512);
    ASSERT_EQ(t.lines.GetNLines(), c.energies.size());
    for (unsigned i = 0; i < t.lines.GetNLines(); ++i) {
      EXPECT_DOUBLE_EQ(t.lines.GetLine(i).energy, c.energies[i]);
      EXPECT_EQ(t.lines.GetLine(i).GetElement(), c.elements[i]);
    }
  }

  // Version 1 named the template and took its settings from the user's store.
  const std::vector<uint8_t> v1 = Bytes().I32(1).Str("T").I32(1).F64(6.4).bytes;
  // Read before "T" is in the user's store, so the settings must be the defaults. The same bytes
  // are read again after it has been stored, and then give its 512 bins.
  TemplateStruct missing;
  platform::Archive ar1(v1, "test");
  missing.Serialize(ar1, owner);
  EXPECT_EQ(missing.GetName(), "T");
  EXPECT_EQ(missing.settings.mcaSettings.bins, InstrumentCal().bins);
  ASSERT_TRUE(settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  TemplateStruct stored;
  platform::Archive ar2(v1, "test");
  stored.Serialize(ar2, owner);
  EXPECT_EQ(stored.settings.mcaSettings.bins, 512);
  EXPECT_EQ(stored.lines.GetLine(0).GetElement(), "Fe");

  TemplateStruct refused;
  // Set beforehand to show that the refused version 5 leaves the template as it was.
  refused.settings.name = "Kept";
  platform::Archive ar5(Bytes().I32(5).Add(settingsBytes).bytes, "test");
  try {
    refused.Serialize(ar5, owner);
    ADD_FAILURE();
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
    EXPECT_EQ(e.name(), "TemplateStructSerialize");
  }
  EXPECT_EQ(refused.GetName(), "Kept");
}

TEST_F(CalTest, CalibrationRegistryRoundTrip) {
  const MaterialCal cal = SmallCal();
  platform::RegKey key = TestKey("Cal");
  cal.WriteRegistry(key);
  platform::RegKey templates = OpenKeySubKey(key, "Templates");
  ASSERT_TRUE(templates.IsOpen());
  EXPECT_EQ(templates.EnumSubKeys(), std::vector<std::string>{"A"});
  EXPECT_TRUE(OpenKeySubKey(key, "Profile Fit Settings").IsOpen());

  // The target starts with one analyte and one template too many. Reading must replace its
  // content, not add to it, so "Cu" and "Stale" have to vanish.
  MaterialCal read = SmallCal();
  read.InsertAnalyte(1, MakeAnalyte("Cu", "Stale", 8.0));
  read.ReadRegistry(key);
  EXPECT_EQ(read.name, cal.name);
  EXPECT_EQ(read.GetNAnalytes(), 1u);
  EXPECT_EQ(read.GetBaseCalAnalyte(0), cal.GetBaseCalAnalyte(0));
  EXPECT_FALSE(read.fitSettings != cal.fitSettings);
  ASSERT_EQ(TemplateNames(read), std::vector<std::string>{"A"});
  // The registry form keeps the lines and the settings; device blocks live
  // with the devices, not in the calibration's key.
  EXPECT_EQ(read.GetTemplate(0).lines, cal.GetTemplate(0).lines);
  EXPECT_EQ(read.GetTemplate(0).settings.mcaSettings, cal.GetTemplate(0).settings.mcaSettings);
  EXPECT_TRUE(read.GetTemplate(0).settings.spectrum.IsEqual(kTemplateSpectrumParts, cal.GetTemplate(0).settings.spectrum));
  ASSERT_EQ(read.GetNStandards(), 1u);
  const StandardCal& standard = read.GetCalStandard(0);
  EXPECT_DOUBLE_EQ(standard.GetI(0), 1234.0);
  ASSERT_EQ(standard.GetNSpectra(), 1u);
  EXPECT_EQ(standard.GetSpecStruct(0).spectrum.counts, cal.GetCalStandard(0).GetSpecStruct(0).spectrum.counts);
  EXPECT_EQ(standard.GetSpecStruct(0).quickDrift, cal.GetCalStandard(0).GetSpecStruct(0).quickDrift);
  EXPECT_EQ(read.GetReductionType(), material::FundamentalParameters);

  // Writing again leaves no template of an earlier form behind.
  MaterialCal fewer = cal;
  fewer.GetTemplate(0).lines.RemoveAllLines();
  // Plants a template key that the calibration does not have. The next write must delete it, or a
  // later reading would bring it back.
  platform::RegKey old = GetKeySubKey(OpenKeySubKey(key, "Templates"), "Gone");
  // Closed first, so that the test holds no open handle when WriteRegistry removes the key.
  old.Close();
  fewer.WriteRegistry(key);
  EXPECT_EQ(OpenKeySubKey(key, "Templates").EnumSubKeys(), std::vector<std::string>{"A"});
}

// The calibration is written once, and then only the "Order" values are changed. The reading must
// follow these and not the order in which the registry lists the keys.
TEST_F(CalTest, RegistryTemplatesComeBackInTheirOrder) {
  MaterialCal cal;
  const char* names[] = {"A", "B", "C"};
  for (unsigned i = 0; i < 3; ++i) cal.InsertAnalyte(i, MakeAnalyte(i == 0 ? "Fe" : i == 1 ? "Cu" : "Zn", names[i], 6.0 + i));
  platform::RegKey key = TestKey("Ordered");
  cal.WriteRegistry(key);

  // The numbers belong to the names and are not positions in a list: {2, 0, 1} gives A 2, B 0 and
  // C 1, so B comes first, then C, then A.
  struct Case {
    std::vector<int> orders;  // of A, B, C
    std::vector<std::string> read;
  } cases[] = {
      {{0, 1, 2}, {"A", "B", "C"}},
      {{2, 0, 1}, {"B", "C", "A"}},
      {{0, 0, 0}, {"C", "B", "A"}},  // equal orders: the reverse of enumeration
  };
  for (const Case& c : cases) {
    platform::RegKey list = OpenKeySubKey(key, "Templates");
    for (unsigned i = 0; i < 3; ++i) {
      platform::RegKey sub = list.OpenSub(names[i]);
      // The handle from OpenSub only supplies the path; the value is written through this one.
      platform::RegKey writable = platform::RegKey::Create(platform::Hive::CurrentUser, sub.Path());
      WriteKeyInt(writable, "Order", c.orders[i]);
    }
    MaterialCal read;
    read.ReadRegistry(key);
    EXPECT_EQ(TemplateNames(read), c.read);
  }
}

TEST_F(CalTest, RegistryTemplatesKeepTheCalibrationsOwnCopy) {
  // The calibration's template as its form edited it (60 s live time)
  // while the user's stored template of that name still says 10 s: a
  // reading of the calibration, as a run of its standards makes, keeps 60.
  MaterialCal cal = SmallCal();
  cal.GetTemplate(0).settings.mcaSettings.timeType = 1;
  cal.GetTemplate(0).settings.mcaSettings.time = 60.0;
  // The drift date is checked on its own below, since it is not part of mcaSettings.
  cal.GetTemplate(0).settings.drift.date = 1234;
  platform::RegKey key = TestKey("OwnCopy");
  cal.WriteRegistry(key);

  // Differs from the calibration's template in time, bins and drift date, so a value taken from
  // the store by mistake would be noticed.
  AcqSettings stored;
  stored.name = "A";
  stored.mcaSettings.time = 10.0;
  stored.mcaSettings.bins = 1024;
  stored.drift.date = 999;
  ASSERT_TRUE(stored.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  // Starts empty, so what is checked can only come from the key or from the store.
  MaterialCal read;
  read.ReadRegistry(key);
  ASSERT_EQ(read.GetNTemplates(), 1u);
  EXPECT_EQ(read.GetTemplate(0).settings.mcaSettings, cal.GetTemplate(0).settings.mcaSettings);
  EXPECT_EQ(read.GetTemplate(0).settings.drift.date, 1234);
  EXPECT_EQ(read.GetTemplate(0).lines.GetNLines(), 1u);
}

// A backslash separates keys in a registry path, so "A\B" cannot name a single key. That template
// is left out, while the one beside it is still written.
TEST_F(CalTest, RegistryNamesThatAreNoKeyNamesAreNotWritten) {
  MaterialCal cal;
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "A\\B", 6.4));
  cal.InsertAnalyte(1, MakeAnalyte("Cu", "C", 8.0));
  platform::RegKey key = TestKey("Names");
  cal.WriteRegistry(key);
  EXPECT_EQ(OpenKeySubKey(key, "Templates").EnumSubKeys(), std::vector<std::string>{"C"});
}
