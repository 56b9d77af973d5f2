/*
 * Pins down the byte layouts, registry layouts and comparison rules of the calibration records,
 * from single template lines up to whole standards. The archive tests build records by hand with
 * Bytes, read them with Load and check the fields, or compare the output of Store with the
 * expected bytes. Older versions must still load, while unknown versions, bad counts and truncated
 * records must raise ArchiveError and leave the target as it was. That last rule is checked
 * through operator!=, so the comparison tests support the archive tests. Tests that need a
 * registry key run on the CalTest fixture, which supplies it through TestKey.
 */
#include <gtest/gtest.h>

#include "assay/calrecords.h"
#include "caltest_support.h"

using namespace assay;
using assaytest::Bytes;
using assaytest::CalTest;

namespace {

// Goes through AddLine, so the result is in energy order whatever order the caller lists. A list
// that is out of order cannot be made this way.
TemplateLinesStruct LinesOf(std::initializer_list<TemplateLineStruct> lines) {
  TemplateLinesStruct out;
  for (const TemplateLineStruct& l : lines) out.AddLine(l);
  return out;
}

// Runs the load and checks both the cause and the record name carried by the error. Only
// ArchiveError is caught, so an exception of another type leaves this helper and fails the test by
// itself.
void ExpectArchiveError(const std::function<void()>& load, platform::ArchiveError::Cause cause,
                        const std::string& name) {
  try {
    load();
    ADD_FAILURE() << "no error for " << name;
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.cause(), cause) << name;
    EXPECT_EQ(e.name(), name);
  }
}

}  // namespace

// --- Template lines ------------------------------------------------------------

TEST(TemplateLinesTest, AddLineKeepsEnergyOrderAndAnswersTheIndex) {
  struct Case {
    std::vector<double> before;
    double added;
    unsigned index;
  } cases[] = {
      {{}, 5.0, 0},
      {{2.0, 4.0}, 1.0, 0},          // below every line: first
      {{2.0, 4.0}, 3.0, 1},
      {{2.0, 4.0}, 9.0, 2},
      {{2.0, 4.0, 4.0, 6.0}, 4.0, 3},  // after every line of equal energy
  };
  // The texts "old" and "new" tell the inserted line from its equals. Adding 4.0 to 2, 4, 4, 6
  // must answer 3, and "new" at index 3 proves it went behind both older lines of 4.0.
  for (const Case& c : cases) {
    TemplateLinesStruct lines;
    for (double e : c.before) lines.AddLine(e, "X", "old");
    EXPECT_EQ(lines.AddLine(c.added, "Y", "new"), c.index);
    EXPECT_EQ(lines.GetLine(c.index).GetLine(), "new");
    // Starts at 1 because each step looks back at i - 1; a list of one line has nothing to
    // compare.
    for (unsigned i = 1; i < lines.GetNLines(); ++i) EXPECT_LE(lines.GetLine(i - 1).energy, lines.GetLine(i).energy);
  }
}

TEST(TemplateLinesTest, FindNearestLine) {
  TemplateLinesStruct empty;
  // An empty list answers -1, which is why the result is signed while AddLine answers an unsigned
  // index.
  EXPECT_EQ(empty.FindNearestLine(3.0), -1);
  TemplateLinesStruct lines = LinesOf({{2.0, "A", ""}, {4.0, "B", ""}, {8.0, "C", ""}});
  struct Case {
    double energy;
    int index;
  } cases[] = {{0.0, 0}, {2.9, 0}, {3.0, 0} /* tie: lower index */, {3.1, 1}, {6.0, 1}, {6.1, 2}, {99.0, 2}};
  // 3.0 lies 1.0 from both 2.0 and 4.0, and 6.0 lies 2.0 from both 4.0 and 8.0, so each takes the
  // lower index. Energies outside the list go to the end lines: 0.0 gives 0 and 99.0 gives 2.
  for (const Case& c : cases) EXPECT_EQ(lines.FindNearestLine(c.energy), c.index) << c.energy;
}

TEST(TemplateLinesTest, TextsAreCutToTheirFields) {
  // The fields hold 3 and 50 bytes including the closing zero, so 2 and 49 characters survive.
  TemplateLineStruct line(1.0, "Abc", std::string(60, 'x'));
  EXPECT_EQ(line.GetElement(), "Ab");
  EXPECT_EQ(line.GetLine(), std::string(49, 'x'));
  // Non-ASCII text is kept in the field's code page and comes back whole.
  line.SetLine("K\u00b3");
  EXPECT_EQ(line.GetLine(), "K\u00b3");
  // The image is the fixed 64-byte form: 8 bytes of energy, 3 of element and 50 of line text make
  // 61, and 3 bytes of padding follow. The line text therefore starts at 8 + 3 = 11.
  uint8_t image[64];
  line.ToImage(image);
  EXPECT_EQ(image[11], 'K');
  // The superscript three takes one byte in the code page, though it is two bytes in UTF-8, so the
  // closing zero follows at 13.
  EXPECT_EQ(image[12], 0xB3);
  EXPECT_EQ(image[13], 0);
}

TEST(TemplateLinesTest, ComparisonSeesEveryField) {
  const TemplateLineStruct base(6.4, "Fe", "Ka");
  TemplateLineStruct same(base);
  EXPECT_FALSE(same != base);
  // Each entry differs from the base in one field only. The energy differs by 0.0000001, so the
  // comparison must not round small differences away.
  TemplateLineStruct changed[] = {{6.4000001, "Fe", "Ka"}, {6.4, "Fa", "Ka"}, {6.4, "Fe", "Kb"}};
  for (const TemplateLineStruct& c : changed) EXPECT_TRUE(c != base);
  // The lists share their first line and differ only in count; removing the extra line must make
  // them equal again.
  TemplateLinesStruct a = LinesOf({base}), b = LinesOf({base, base});
  EXPECT_TRUE(a != b);
  b.RemoveLine(1);
  EXPECT_FALSE(a != b);
}

TEST(TemplateLinesTest, LineRecordIsItsSixtyFiveBytes) {
  TemplateLineStruct line(6.4, "Fe", "Ka1");
  // The archive form has a version number and no padding: 4 + 8 + 3 + 50 = 65 bytes. It is not the
  // 64-byte image used for the registry, so the two layouts cannot stand in for each other.
  const std::vector<uint8_t> expected = Bytes().I32(1).F64(6.4).Field("Fe", 3).Field("Ka1", 50).bytes;
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(assaytest::Store(line), expected);

  // Starts with other values in every field, so a field that the load skipped would show up in the
  // comparison.
  TemplateLineStruct read(1.0, "Zz", "old");
  assaytest::Load(expected, read);
  EXPECT_FALSE(read != line);

  std::vector<uint8_t> wrong = expected;
  // The first byte belongs to the version number, so the record no longer claims version 1.
  wrong[0] = 2;
  ExpectArchiveError([&] { assaytest::Load(wrong, read); }, platform::ArchiveError::badIndex,
                     "TemplateLineStructSerialize");
  // The refused load must leave the values of the earlier good one in place.
  EXPECT_FALSE(read != line);
}

TEST(TemplateLinesTest, LinesRecordKeepsItsStoredOrder) {
  // Written out of energy order by hand: the record is read as it stands.
  const std::vector<uint8_t> bytes = Bytes()
                                         .I32(1)
                                         .I32(2)
                                         .I32(1).F64(8.0).Field("Cu", 3).Field("Ka", 50)
                                         .I32(1).F64(6.4).Field("Fe", 3).Field("Ka", 50)
                                         .bytes;
  // The record is a version, a line count, and then the lines, each with its own version. AddLine
  // would have put Fe at 6.4 before Cu at 8.0, so finding Cu first shows that loading does not
  // sort.
  TemplateLinesStruct lines;
  assaytest::Load(bytes, lines);
  ASSERT_EQ(lines.GetNLines(), 2u);
  EXPECT_EQ(lines.GetLine(0).GetElement(), "Cu");
  // Storing must not sort either, or an archive would change merely by being read and written
  // back.
  EXPECT_EQ(assaytest::Store(lines), bytes);

  std::vector<uint8_t> wrongVersion = bytes;
  wrongVersion[0] = 7;
  ExpectArchiveError([&] { assaytest::Load(wrongVersion, lines); }, platform::ArchiveError::badIndex,
                     "TemplateLinesStructSerialize");
  // A count beyond what the archive holds is refused before reading.
  std::vector<uint8_t> bigCount = Bytes().I32(1).I32(1000000).bytes;
  EXPECT_THROW(assaytest::Load(bigCount, lines), platform::ArchiveError);
  // Dropping 10 bytes cuts into the 50-byte text of the second line, so the first line can still
  // be read in full before the error comes.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 10);
  EXPECT_THROW(assaytest::Load(truncated, lines), platform::ArchiveError);
  // After three failed loads the list still holds the first good record; no partly read list may
  // replace it.
  EXPECT_EQ(assaytest::Store(lines), bytes);
}

TEST_F(CalTest, LinesRegistryValueSizes) {
  platform::RegKey key = TestKey("Lines");
  TemplateLinesStruct two = LinesOf({{6.4, "Fe", "Ka"}, {8.0, "Cu", "Ka"}});
  two.WriteRegistry("Marked Peaks", key);
  std::optional<std::vector<uint8_t>> stored = key.GetBinary("Marked Peaks");
  ASSERT_TRUE(stored);
  // The registry value is the bare 64-byte images one after another, with no version or count. The
  // second image starts at 64, so its line text is at 64 + 11.
  ASSERT_EQ(stored->size(), 128u);
  EXPECT_EQ((*stored)[8], 'F');
  EXPECT_EQ((*stored)[64 + 11], 'K');

  struct Case {
    size_t size;
    unsigned lines;
  } cases[] = {{0, 0}, {64, 1}, {100, 0}, {128, 2}, {130, 0}};
  // The line count comes from the size alone, as size / 64. A size that is not a multiple of 64
  // gives no lines at all: 130 bytes contain two whole images, yet the value is refused as a
  // whole.
  for (const Case& c : cases) {
    std::vector<uint8_t> value(c.size, 0);
    std::copy_n(stored->begin(), std::min(c.size, stored->size()), value.begin());
    // Padding bytes carry no meaning.
    if (c.size >= 64) value[63] = 0xEE;
    key.SetBinary("Value", value);
    // Begins with a line of its own, so a count of 0 proves that a refused or empty value clears
    // the list instead of leaving old lines behind.
    TemplateLinesStruct read = LinesOf({{1.0, "X", "x"}});
    read.ReadRegistry("Value", key);
    EXPECT_EQ(read.GetNLines(), c.lines) << c.size;
    if (c.lines > 0) {
      EXPECT_EQ(read.GetLine(0), two.GetLine(0));
    }
  }
  // A missing value clears the list just as a malformed one does.
  TemplateLinesStruct missing = LinesOf({{1.0, "X", "x"}});
  missing.ReadRegistry("No Such Value", key);
  EXPECT_EQ(missing.GetNLines(), 0u);

  TemplateLinesStruct empty;
  // An empty list is written as a value of zero length, so the value exists and reads back as no
  // lines.
  empty.WriteRegistry("Empty", key);
  stored = key.GetBinary("Empty");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

// --- Templates -------------------------------------------------------------------

TEST_F(CalTest, TemplateRegistryTakesOlderLinesWhenTheyAreWellFormed) {
  MaterialCal cal;
  // Both analytes carry "T", the name of the template below. The older value holds bare energies,
  // so the element symbols have to come from these analytes.
  cal.InsertAnalyte(0, assaytest::MakeAnalyte("Fe", "T", 6.4));
  cal.InsertAnalyte(1, assaytest::MakeAnalyte("Cu", "T", 8.05));
  TemplateLinesStruct marked = LinesOf({{1.0, "Ca", "Ka"}});

  struct Case {
    size_t energies;  // bytes of the older "Lines" value, 0 for none
    unsigned lines;
    std::string firstElement;
  } cases[] = {{0, 1, "Ca"}, {16, 2, "Fe"}, {12, 1, "Ca"}};
  // The older value is an array of doubles. 16 bytes hold two and replace the marked line; 12
  // bytes are one and a half, so the value is ignored and the marked Ca line stays.
  for (const Case& c : cases) {
    platform::RegKey key = TestKey("Template" + std::to_string(c.energies));
    TemplateStruct t;
    t.settings.name = "T";
    t.lines = marked;
    t.WriteRegistry(key);
    // Added after WriteRegistry so that the key holds the older and the newer form side by side
    // and the read has to choose.
    if (c.energies) {
      std::vector<uint8_t> value(c.energies, 0);
      const double energies[] = {8.0, 6.4};
      std::memcpy(value.data(), energies, std::min<size_t>(c.energies, sizeof energies));
      key.SetBinary("Lines", value);
    }
    TemplateStruct read;
    read.settings.name = "T";
    read.ReadRegistry(key, cal);
    ASSERT_EQ(read.lines.GetNLines(), c.lines) << c.energies;
    EXPECT_EQ(read.lines.GetLine(0).GetElement(), c.firstElement) << c.energies;
    if (c.lines == 2) {
      // In energy order, the symbols completed from the analytes.
      EXPECT_DOUBLE_EQ(read.lines.GetLine(0).energy, 6.4);
      // The stored 8.0 got its symbol from the analyte at 8.05, so the energies need not agree
      // exactly.
      EXPECT_EQ(read.lines.GetLine(1).GetElement(), "Cu");
    }
  }
}

TEST_F(CalTest, TemplateComparisonSeesSettingsAndLines) {
  TemplateStruct base;
  base.settings.name = "T";
  base.lines.AddLine(6.4, "Fe", "Ka");
  // Each change touches one part of the template, from the plain name to the energy of a single
  // line. A new member that matters to equality needs an entry here.
  std::vector<std::function<void(TemplateStruct&)>> changes = {
      [](TemplateStruct& t) { t.settings.name = "U"; },
      [](TemplateStruct& t) { t.settings.mcaSettings.bins = 2048; },
      [](TemplateStruct& t) { t.settings.mcaBlock.push_back(1); },
      [](TemplateStruct& t) { t.lines.AddLine(8.0, "Cu", "Ka"); },
      [](TemplateStruct& t) { t.lines.GetLine(0).energy = 6.5; },
  };
  TemplateStruct copy(base);
  // Equality of an untouched copy comes first; without it, a comparison that always reported a
  // difference would pass the loop.
  EXPECT_FALSE(copy != base);
  for (size_t i = 0; i < changes.size(); ++i) {
    TemplateStruct changed(base);
    changes[i](changed);
    EXPECT_TRUE(changed != base) << i;
  }
}

// --- Fit settings ----------------------------------------------------------------

TEST(FitSettingsTest, DefaultsCopiesAndComparison) {
  QNTProfileFitSettings s;
  EXPECT_EQ(s.extractionMode, 0);
  EXPECT_TRUE(s.useBackground);
  EXPECT_FALSE(s.holdConstantPeakWidth);
  EXPECT_TRUE(s.fitEnergy);
  // Moves two fields off their defaults before copying, so that a copy or assignment that left
  // them out would be noticed.
  s.useBackground = false;
  s.extractionMode = 2;
  QNTProfileFitSettings copy(s);
  EXPECT_FALSE(copy != s);
  QNTProfileFitSettings assigned;
  assigned = s;
  EXPECT_FALSE(assigned != s);
  // The first two entries change fields that the derived settings archive for themselves, while
  // peakFitWidth belongs to the base settings, so the comparison must cover both levels.
  std::vector<std::function<void(QNTProfileFitSettings&)>> changes = {
      [](QNTProfileFitSettings& f) { f.useBackground = true; },
      [](QNTProfileFitSettings& f) { f.extractionMode = 3; },
      [](QNTProfileFitSettings& f) { f.peakFitWidth = 2.0; },
      [](QNTProfileFitSettings& f) { f.fitSlope = false; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    QNTProfileFitSettings changed(s);
    changes[i](changed);
    EXPECT_TRUE(changed != s) << i;
  }
}

TEST(FitSettingsTest, ArchiveVersions) {
  velrixeds::FittedPksSettings base;
  base.peakFitWidth = 2.5;
  // The base settings come first in the record, ahead of the version number of the derived part,
  // so every case shares these leading bytes.
  const std::vector<uint8_t> baseBytes = assaytest::Store(base);
  struct Case {
    std::vector<uint8_t> tail;
    int mode;
    // Version 3 is version, mode, background flag. Version 2 has one more number before the mode,
    // here 77, which is passed over. Version 1 has only that number, so mode and background fall
    // back to 0 and on.
    bool background;
  } cases[] = {
      {Bytes().I32(3).I32(2).I32(0).bytes, 2, false},
      {Bytes().I32(3).I32(1).I32(5).bytes, 1, true},  // any non-zero flag is on
      {Bytes().I32(2).I32(77).I32(3).I32(0).bytes, 3, false},
      {Bytes().I32(1).I32(77).bytes, 0, true},
  };
  for (const Case& c : cases) {
    QNTProfileFitSettings read;
    // Both fields start away from their defaults, so the version 1 case shows that they are reset
    // and not merely left alone.
    read.extractionMode = 3;
    read.useBackground = false;
    assaytest::Load(Bytes().Add(baseBytes).Add(c.tail).bytes, read);
    EXPECT_EQ(read.extractionMode, c.mode);
    EXPECT_EQ(read.useBackground, c.background);
    EXPECT_DOUBLE_EQ(read.peakFitWidth, 2.5);
  }

  QNTProfileFitSettings written;
  written.peakFitWidth = 2.5;
  written.fitEnergy = true;
  written.holdConstantPeakWidth = false;
  written.extractionMode = 2;
  written.useBackground = false;
  // Copying into the base type keeps only the base part, so Store writes exactly the bytes that
  // must come before the version. New records are written as version 3.
  velrixeds::FittedPksSettings writtenBase = written;
  EXPECT_EQ(assaytest::Store(written), Bytes().Add(assaytest::Store(writtenBase)).I32(3).I32(2).I32(0).bytes);

  QNTProfileFitSettings unchanged;
  // The base part comes before the refused version number, so it has been passed by the time the
  // error is raised and still must not reach the target.
  ExpectArchiveError([&] { assaytest::Load(Bytes().Add(baseBytes).I32(4).I32(0).I32(0).bytes, unchanged); },
                     platform::ArchiveError::badIndex, "QNTProfileFitSettingsSerialize");
  EXPECT_FALSE(unchanged != QNTProfileFitSettings());
}

TEST_F(CalTest, FitSettingsRegistryClampsTheMode) {
  platform::RegKey key = TestKey("Fit");
  QNTProfileFitSettings s;
  s.extractionMode = 1;
  s.useBackground = false;
  s.peakFitWidth = 4.0;
  s.WriteRegistry(key);
  QNTProfileFitSettings read;
  read.ReadRegistry(key);
  // The round trip uses values inside the mode's range, so clamping plays no part in it.
  EXPECT_FALSE(read != s);

  struct Case {
    int stored;
    int mode;
  } cases[] = {{9, 3}, {-2, 0}, {2, 2}};
  // Modes run from 0 to 3: a stored 9 becomes 3, -2 becomes 0 and 2 stays. The flag is stored as a
  // number, and 7 counts as on, like any non-zero flag in the archive.
  for (const Case& c : cases) {
    WriteKeyInt(key, "I Extraction", c.stored);
    WriteKeyInt(key, "Use Background", 7);
    read.ReadRegistry(key);
    EXPECT_EQ(read.extractionMode, c.mode) << c.stored;
    EXPECT_TRUE(read.useBackground);
  }
}

// --- Spectra and standards --------------------------------------------------------

TEST(SpectrumStructTest, ArchiveVersions) {
  SpectrumStruct s;
  s.name = "Tmpl";
  s.spectrum = assaytest::MakeSpectrum();
  s.quickDrift.SetCorrection({6.4, 100.0, 0.97});
  const std::vector<uint8_t> spectrumBytes = assaytest::Store(s.spectrum);
  const std::vector<uint8_t> driftBytes = assaytest::Store(s.quickDrift);
  // Version 2 is the name, the spectrum and then the quick drift; version 1 ends after the
  // spectrum.
  EXPECT_EQ(assaytest::Store(s), Bytes().I32(2).Str("Tmpl").Add(spectrumBytes).Add(driftBytes).bytes);

  SpectrumStruct v2;
  assaytest::Load(Bytes().I32(2).Str("Tmpl").Add(spectrumBytes).Add(driftBytes).bytes, v2);
  EXPECT_FALSE(v2 != s);

  // Starts as a copy that has a drift correction, so the checks below prove that a version 1
  // record clears the drift instead of keeping one that belonged to another spectrum.
  SpectrumStruct v1(s);
  assaytest::Load(Bytes().I32(1).Str("Old").Add(spectrumBytes).bytes, v1);
  EXPECT_EQ(v1.name, "Old");
  EXPECT_TRUE(v1.quickDrift.drifts.empty());
  EXPECT_EQ(v1.quickDrift.date, 0);

  SpectrumStruct refused(s);
  ExpectArchiveError([&] { assaytest::Load(Bytes().I32(3).Str("X").Add(spectrumBytes).bytes, refused); },
                     platform::ArchiveError::badIndex, "SpectrumStructSerialize");
  // Neither the name "X" nor anything else of the refused record may show.
  EXPECT_FALSE(refused != s);
}

TEST(StandardCalTest, SetSpectrumKeepsOrStartsTheQuickDrift) {
  StandardCal standard(2);
  velrixeds::Spectrum spectrum = assaytest::MakeSpectrum();
  // A marked peak goes in so that there is analysis to clear when the spectrum is stored.
  spectrum.markedPks.AddPk(velrixeds::MarkedPk{});
  EXPECT_EQ(standard.SetSpectrum("A", spectrum), 0);
  EXPECT_EQ(standard.SetSpectrum("B", spectrum), 1);
  EXPECT_EQ(standard.GetSpecStruct(0).spectrum.markedPks.GetNumPks(), 0u);  // analysis cleared
  standard.GetSpecStruct(0).quickDrift.SetCorrection({6.4, 10.0, 0.9});

  velrixeds::Spectrum other = assaytest::MakeSpectrum(80);
  // A known name replaces the spectrum in place: the index stays 0, the count stays 2 and the new
  // counts arrive, but the quick drift set above survives. An unknown name is appended and starts
  // with an empty drift.
  EXPECT_EQ(standard.SetSpectrum("A", other), 0);
  EXPECT_EQ(standard.GetNSpectra(), 2u);
  EXPECT_EQ(standard.GetSpecStruct(0).spectrum.counts, other.counts);
  EXPECT_EQ(standard.GetSpecStruct(0).quickDrift.drifts.size(), 1u);
  EXPECT_EQ(standard.SetSpectrum("C", other), 2);
  EXPECT_TRUE(standard.GetSpecStruct(2).quickDrift.drifts.empty());

  EXPECT_EQ(standard.GetSpectrumNum("B"), 1);
  EXPECT_EQ(standard.GetSpectrumNum("b"), -1);  // names are case-sensitive
  // Removal moves the later spectra down, here B from 1 to 0, so an index held across a removal is
  // no longer valid.
  standard.RemoveSpectrum(0);
  EXPECT_EQ(standard.GetSpectrumNum("B"), 0);

  // The correction is looked up through the spectrum whose name equals the analyte's instrument
  // name. Without such a spectrum, or without corrections in it, the factor is the neutral 1.0.
  material::BaseAnalyteCal analyte = assaytest::MakeAnalyte("Fe", "B", 6.4);
  EXPECT_DOUBLE_EQ(standard.GetDriftCorr(analyte), 1.0);  // no corrections
  standard.GetSpecStruct(0).quickDrift.SetCorrection({6.4, 10.0, 0.8});
  EXPECT_DOUBLE_EQ(standard.GetDriftCorr(analyte), 0.8);
  analyte.instrumentName = "None";
  EXPECT_DOUBLE_EQ(standard.GetDriftCorr(analyte), 1.0);

  StandardCal assigned;
  // The cast picks assignment from the base type, which carries over the two analytes but no
  // spectra.
  assigned = static_cast<const material::Standard&>(standard);
  EXPECT_EQ(assigned.GetNSpectra(), 0u);
  EXPECT_EQ(assigned.GetNAnalytes(), 2u);
}

TEST(StandardCalTest, ArchiveVersions) {
  material::Standard part(2);
  part.name = "Std";
  part.SetC(0, 10.0, 0.1);
  part.SetC(1, 20.0, 0.2);
  const std::vector<uint8_t> partBytes = assaytest::Store(part);
  SpectrumStruct spectrum;
  spectrum.name = "T";
  spectrum.spectrum = assaytest::MakeSpectrum();
  const std::vector<uint8_t> spectrumBytes = assaytest::Store(spectrum);

  StandardCal standard(2);
  // Assigns only the base part, so the intensities and spectra still have to be set separately
  // below.
  static_cast<material::Standard&>(standard) = part;
  standard.SetI(0, 100.0, 1.0);
  standard.SetI(1, 200.0, 2.0);
  standard.AddSpecStruct(spectrum);
  // Version 3 follows the base record with an intensity and its error for each analyte, then the
  // spectrum count and the spectra.
  const std::vector<uint8_t> v3 =
      Bytes().Add(partBytes).I32(3).F64(100.0).F64(1.0).F64(200.0).F64(2.0).I32(1).Add(spectrumBytes).bytes;
  EXPECT_EQ(assaytest::Store(standard), v3);

  struct Case {
    std::vector<uint8_t> bytes;
    double error0;
    unsigned spectra;
  } cases[] = {
      {v3, 1.0, 1},
      {Bytes().Add(partBytes).I32(2).F64(100.0).F64(200.0).I32(0).bytes, 0.0, 0},
      {Bytes().Add(partBytes).I32(1).I32(2).F64(100.0).F64(9.0).F64(200.0).F64(9.0).I32(1).Add(spectrumBytes).bytes,
       0.0, 1},
  };
  for (const Case& c : cases) {
    StandardCal read;
    assaytest::Load(c.bytes, read);
    EXPECT_EQ(read.name, "Std");
    EXPECT_DOUBLE_EQ(read.GetI(0), 100.0);
    EXPECT_DOUBLE_EQ(read.GetI(1), 200.0);
    EXPECT_DOUBLE_EQ(read.GetIError(0), c.error0);
    EXPECT_DOUBLE_EQ(read.GetC(1), 20.0);
    EXPECT_EQ(read.GetNSpectra(), c.spectra);
  }

  // Refused records leave the standard as it was.
  struct Bad {
    std::vector<uint8_t> bytes;
    platform::ArchiveError::Cause cause;
  } bad[] = {
      {Bytes().Add(partBytes).I32(4).bytes, platform::ArchiveError::badIndex},
      // A version-1 record whose pair count is not the standard's.
      {Bytes().Add(partBytes).I32(1).I32(3).F64(1).F64(1).F64(1).F64(1).F64(1).F64(1).I32(0).bytes,
       platform::ArchiveError::generic},
      {Bytes().Add(partBytes).I32(3).F64(1).F64(1).F64(1).F64(1).I32(-1).bytes, platform::ArchiveError::generic},
      {std::vector<uint8_t>(v3.begin(), v3.end() - 7), platform::ArchiveError::endOfFile},
  };
  for (const Bad& b : bad) {
    // Starts as a full copy of the standard. The refused records carry intensities of 1 against
    // 100 and 200, so values taken over before the error would make the two differ.
    StandardCal read(standard);
    try {
      assaytest::Load(b.bytes, read);
      ADD_FAILURE() << "accepted";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), b.cause);
      // The record name is checked only where the content is refused; for a record that simply
      // ends too soon, the cause alone is checked.
      if (b.cause != platform::ArchiveError::endOfFile) {
        EXPECT_EQ(e.name(), "StandardCalSerialize");
      }
    }
    EXPECT_FALSE(read != standard);
  }
}

TEST_F(CalTest, StandardRegistryKeepsOneSubkeyPerSpectrum) {
  StandardCal standard(1);
  standard.name = "Std";
  standard.SetC(0, 12.5, 0.5);
  standard.SetI(0, 321.0, 3.0);
  standard.SetSpectrum("Mo tube", assaytest::MakeSpectrum());
  standard.SetSpectrum("Rh tube", assaytest::MakeSpectrum(70));
  standard.GetSpecStruct(1).quickDrift.SetCorrection({8.0, 50.0, 1.1});
  standard.GetSpecStruct(1).quickDrift.date = 1700000000;
  platform::RegKey key = TestKey("Standard");
  standard.WriteRegistry(key);
  // Each spectrum's name is itself the subkey name, so two spectra of one standard cannot share a
  // name in the registry.
  EXPECT_EQ(key.EnumSubKeys(), (std::vector<std::string>{"Mo tube", "Rh tube"}));

  StandardCal read;
  // A spectrum already in the target must not survive the read; the count of 2 below would be 3 if
  // it did.
  read.SetSpectrum("stale", assaytest::MakeSpectrum());
  read.ReadRegistry(1, key);
  EXPECT_EQ(read.GetNSpectra(), 2u);
  EXPECT_DOUBLE_EQ(read.GetI(0), 321.0);
  EXPECT_EQ(read.GetSpecStruct(1).name, "Rh tube");
  EXPECT_EQ(read.GetSpecStruct(1).spectrum.counts, standard.GetSpecStruct(1).spectrum.counts);
  EXPECT_EQ(read.GetSpecStruct(1).quickDrift, standard.GetSpecStruct(1).quickDrift);
}

TEST(StandardCalTest, ComparisonSeesBaseAndSpectra) {
  StandardCal base(1);
  base.SetSpectrum("A", assaytest::MakeSpectrum());
  // The changes reach every level: the base name and concentrations, the intensities, the list of
  // spectra, and single fields deep inside one spectrum.
  std::vector<std::function<void(StandardCal&)>> changes = {
      [](StandardCal& s) { s.name = "Other"; },
      [](StandardCal& s) { s.SetI(0, 5.0, 0.0); },
      [](StandardCal& s) { s.SetC(0, 5.0, 0.0); },
      [](StandardCal& s) { s.SetSpectrum("B", assaytest::MakeSpectrum()); },
      [](StandardCal& s) { s.GetSpecStruct(0).name = "Z"; },
      [](StandardCal& s) { s.GetSpecStruct(0).spectrum.liveTime = 3.0; },
      [](StandardCal& s) { s.GetSpecStruct(0).quickDrift.date = 5; },
  };
  StandardCal copy(base);
  EXPECT_FALSE(copy != base);
  for (size_t i = 0; i < changes.size(); ++i) {
    StandardCal changed(base);
    changes[i](changed);
    EXPECT_TRUE(changed != base) << i;
  }
}

namespace {

TEST(StandardCalTest, EditPropertiesOfOneSpectrum) {
  assay::StandardCal standard(1);
  int shownMask = 0;
  auto rename = [&](const char* name) {
    return [&, name](assay::SpectrumStruct& copy, int mask) {
      shownMask = mask;
      copy.spectrum.sample.description = name;
      copy.spectrum.liveTime = 42.0;
      copy.quickDrift.date = 1234;
      return true;
    };
  };
  EXPECT_FALSE(standard.EditProperties(rename("x"), 0, 383));  // no spectra
  standard.SetSpectrum("A", assaytest::MakeSpectrum());
  standard.SetSpectrum("B", assaytest::MakeSpectrum());
  // An index out of range edits spectrum 0; mask 7 takes the description
  // parts only, the others take operator, sample and test.
  ASSERT_TRUE(standard.EditProperties(rename("Coupon"), 7, 7));
  EXPECT_EQ(shownMask, 7);
  EXPECT_EQ(standard.GetSpecStruct(0).spectrum.sample.description, "Coupon");
  EXPECT_NE(standard.GetSpecStruct(0).spectrum.liveTime, 42.0);
  EXPECT_EQ(standard.GetSpecStruct(0).quickDrift.date, 1234);
  // The description spreads to the other spectrum as well, while the drift date stays with the
  // edited one.
  EXPECT_EQ(standard.GetSpecStruct(1).spectrum.sample.description, "Coupon");
  EXPECT_EQ(standard.GetSpecStruct(1).quickDrift.date, 0);
  // 383 is 256 + 127, so it includes the bits of mask 7 and more; now the live time is taken, for
  // the edited spectrum only.
  ASSERT_TRUE(standard.EditProperties(rename("Later"), 1, 383));
  EXPECT_EQ(standard.GetSpecStruct(1).spectrum.liveTime, 42.0);
  EXPECT_NE(standard.GetSpecStruct(0).spectrum.liveTime, 42.0);
  // Cancelled, or accepted unchanged: false.
  EXPECT_FALSE(standard.EditProperties([](assay::SpectrumStruct&, int) { return false; }, 0, 127));
  EXPECT_FALSE(standard.EditProperties([](assay::SpectrumStruct&, int) { return true; }, 0, 127));
}

}  // namespace
