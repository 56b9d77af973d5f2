// The calibration text round trip, malformed texts, and the legacy
// "TXRF Group Data File" import.
#include <cmath>
#include <filesystem>

#include "caltest_support.h"
#include "harvest/acqsettings.h"
#include "kolmmfc/filecontrol.h"

namespace {

using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assay::MaterialCal;

// Checks the calibration's two ways in, text and legacy binary, by feeding known data through them
// and comparing what arrives. FeNiCal supplies the reference calibration, Export turns it into
// text, and Import drops the header line and reads the rest, so a test can edit the text between
// the two steps. The legacy tests build a version-306 body with WriteLegacy, which wraps it in a
// file that OpenV3Material then reads. LegacyTest adds a temporary directory and stored
// acquisition templates; the latter rest on the user key that CalTest must set up first.
MaterialCal FeNiCal() {
  MaterialCal cal;
  cal.name = "Steel";
  cal.totalWeight = 99.5;
  cal.differenceAnalyte = "Fe";
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "T", 6.4, 0.3));
  material::BaseAnalyteCal ni = MakeAnalyte("Ni", "U", 7.47, 0.25);
  // Ppm is written as units code 1 at the end of the Ni line, while Fe keeps the default, written
  // as 0.
  ni.concType = material::ConcPpm;
  cal.InsertAnalyte(1, ni);
  cal.InsertKnown(0, material::KnownConstituent("Cr1", 18.0));
  cal.AddStandard();
  cal.AddStandard();
  for (unsigned s = 0; s < 2; ++s) {
    assay::StandardCal& st = cal.GetCalStandard(s);
    st.name = s == 0 ? "SS 304" : "SS 316";
    // Thickness, concentration and intensity differ between the standards and between the
    // analytes, so swapped rows or columns show. Doubling 0.01 gives the same double as reading
    // "0.02", which lets the round trip compare with exact equality.
    st.thickness = 0.01 * (s + 1);
    // The errors are 0 because the text has no column for them.
    st.SetC(0, 70.0 + s, 0.0);
    st.SetI(0, 1234.5 + s, 0.0);
    st.SetC(1, 8.0 + s, 0.0);
    st.SetI(1, 321.25 + s, 0.0);
  }
  return cal;
}

std::string Export(const MaterialCal& cal) {
  platform::Archive ar;
  // ASSERT_TRUE needs a void function, so a failed export is recorded here and the test goes on
  // with whatever bytes were written.
  EXPECT_TRUE(cal.ExportText(ar));
  const std::vector<uint8_t>& b = ar.Buffer();
  return std::string(b.begin(), b.end());
}

// Imports what follows the header line.
bool Import(MaterialCal& cal, const std::string& text) {
  // ImportText expects the header line to be consumed already. Without any line end, find gives
  // npos, and adding 1 wraps to 0, so the whole text is passed on.
  const size_t start = text.find('\n') + 1;
  platform::Archive ar(std::vector<uint8_t>(text.begin() + static_cast<std::ptrdiff_t>(start), text.end()), "text");
  return cal.ImportText(ar);
}

// Pins the format byte by byte. A round trip alone would not notice a label, column order or
// number format changed in both the writer and the reader.
TEST_F(CalTest, TextLayout) {
  const std::string text = Export(FeNiCal());
  EXPECT_EQ(text,
            "Velrix EDS Calibration File\n"
            "Name:\tSteel\n"
            "Total Weight:\t99.5\n"
            "Difference Analyte:\tFe\n"
            "Analytes\tElement\tStoichiometry\tTemplate\tPeak E(keV)\tPeak Width(keV)\tUnits\n"
            "Fe\tFe\tFe1\tT\t6.4\t0.3\t0\n"
            "Ni\tNi\tNi1\tU\t7.47\t0.25\t1\n"
            "Known Constituents\tConcentration (wt%)\n"
            "Cr1\t18\n"
            "Standards\tThickness (cm)\tFe C(wt%)\tFe I(cnts)\tNi C(wt%)\tNi I(cnts)\n"
            "SS 304\t0.01\t70\t1234.5\t8\t321.25\n"
            "SS 316\t0.02\t71\t1235.5\t9\t322.25\n");
  MaterialCal cal;
  EXPECT_TRUE(cal.ValidImport("Velrix EDS Calibration File"));
  EXPECT_FALSE(cal.ValidImport("Velrix Material"));
  // An archive built from bytes loads, even when they are empty, and a default one stores. Each
  // call must refuse the wrong direction by returning false.
  platform::Archive loading(std::vector<uint8_t>{}, "x");
  EXPECT_FALSE(cal.ExportText(loading));
  platform::Archive storing;
  EXPECT_FALSE(cal.ImportText(storing));
}

TEST_F(CalTest, TextRoundTripKeepsWhatTheTextCarries) {
  const MaterialCal original = FeNiCal();
  MaterialCal cal;
  // Reduction and fit mode have no line in the text, so they are set before the import to show
  // that it leaves them alone.
  cal.SetReduction(material::LachanceTraill);
  cal.fitSettings.extractionMode = assay::QNTProfileFitSettings::SpectrumHeight;
  // This analyte and its template "Old" must be gone afterwards: the import replaces the list and
  // does not add to it.
  cal.InsertAnalyte(0, MakeAnalyte("Zn", "Old", 8.6));
  ASSERT_TRUE(Import(cal, Export(original)));
  EXPECT_EQ(cal.name, "Steel");
  EXPECT_EQ(cal.totalWeight, 99.5);
  EXPECT_EQ(cal.differenceAnalyte, "Fe");
  ASSERT_EQ(cal.GetNAnalytes(), 2u);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).instrumentName, "U");
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).concType, material::ConcPpm);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).peakWidth, 0.25);
  EXPECT_EQ(cal.GetNTemplates(), 2u);
  EXPECT_EQ(cal.FindTemplate("Old"), -1);
  ASSERT_EQ(cal.GetNKnowns(), 1u);
  EXPECT_EQ(cal.GetKnown(0).concentration, 18.0);
  ASSERT_EQ(cal.GetNStandards(), 2u);
  for (unsigned s = 0; s < 2; ++s) {
    EXPECT_EQ(cal.GetCalStandard(s).name, original.GetCalStandard(s).name);
    EXPECT_EQ(cal.GetCalStandard(s).thickness, original.GetCalStandard(s).thickness);
    for (unsigned i = 0; i < 2; ++i) {
      EXPECT_EQ(cal.GetCalStandard(s).GetC(i), original.GetCalStandard(s).GetC(i));
      EXPECT_EQ(cal.GetCalStandard(s).GetI(i), original.GetCalStandard(s).GetI(i));
    }
  }
  // Kept: reduction (one entry per analyte) and fit settings.
  EXPECT_EQ(cal.GetReductionType(), material::LachanceTraill);
  EXPECT_EQ(cal.fitSettings.extractionMode, assay::QNTProfileFitSettings::SpectrumHeight);
  EXPECT_EQ(cal.ownStandard.GetNAnalytes(), 2u);
}

// Names read from an archive may hold tabs, line ends and NULs, which would
// split a field, end a line or end the text: each is written as a blank, so
// the text reads back and writes the same text again.
TEST_F(CalTest, NamesWithSeparatorsExportATextThatReadsBack) {
  MaterialCal cal = FeNiCal();
  // The length 9 is given because a plain C string would end at the NUL. The line end and the NUL
  // become one blank each, hence the two blanks in "St eel  x".
  cal.name = std::string("St\teel\n\0x", 9);
  cal.differenceAnalyte = "F\re";
  cal.GetBaseCalAnalyte(0).instrumentName = "T\t1";
  // Written as it is, the line end would leave a row "SS" without a tab, which ends the list of
  // standards, and one standard would come back instead of two.
  cal.GetCalStandard(1).name = "SS\n316";
  const std::string text = Export(cal);
  MaterialCal back;
  ASSERT_TRUE(Import(back, text));
  EXPECT_EQ(back.name, "St eel  x");
  EXPECT_EQ(back.differenceAnalyte, "F e");
  EXPECT_EQ(back.GetBaseCalAnalyte(0).instrumentName, "T 1");
  ASSERT_EQ(back.GetNStandards(), 2u);
  EXPECT_EQ(back.GetCalStandard(1).name, "SS 316");
  EXPECT_EQ(Export(back), text);
}

TEST_F(CalTest, TextLinesReadLeniently) {
  struct Case {
    const char* what;
    std::string from, to;
    std::function<void(const MaterialCal&)> check;
  };
  // Each case changes one thing in a sound export, which must still be accepted. Units code 7 is
  // out of range and reads as ConcPpb.
  const Case cases[] = {
      {"units clamped", "\t0.25\t1\n", "\t0.25\t7\n",
       [](const MaterialCal& c) { EXPECT_EQ(c.GetBaseCalAnalyte(1).concType, material::ConcPpb); }},
      {"standard line without a tab ends the list", "SS 316\t0.02\t71\t1235.5\t9\t322.25\n", "SS 316\n",
       [](const MaterialCal& c) { EXPECT_EQ(c.GetNStandards(), 1u); }},
      {"short standard line reads zeros", "SS 316\t0.02\t71\t1235.5\t9\t322.25\n", "SS 316\t0.02\t71\n",
       [](const MaterialCal& c) {
         // A failed ASSERT leaves this lambda and not the test, so the remaining cases still run.
         ASSERT_EQ(c.GetNStandards(), 2u);
         EXPECT_EQ(c.GetCalStandard(1).GetC(0), 71.0);
         // The shortened row stops after 71, the Fe concentration, so the Fe intensity and both Ni
         // values are absent and read as 0.
         EXPECT_EQ(c.GetCalStandard(1).GetI(0), 0.0);
         EXPECT_EQ(c.GetCalStandard(1).GetI(1), 0.0);
       }},
      {"empty name and difference analyte", "Name:\tSteel\n", "Name:\t\n",
       [](const MaterialCal& c) { EXPECT_EQ(c.name, ""); }},
      {"CR LF line ends", "\n", "\r\n", [](const MaterialCal& c) { EXPECT_EQ(c.GetNStandards(), 2u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = Export(FeNiCal());
    // A lone line end as "from" selects the conversion of the whole text. A plain replace would
    // change the first line end, which Import strips with the header.
    if (c.from == "\n") {
      std::string crlf;
      for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      text = crlf;
    } else {
      // replace throws std::out_of_range on npos, so a case that no longer matches the export has
      // to stop here.
      ASSERT_NE(text.find(c.from), std::string::npos);
      text.replace(text.find(c.from), c.from.size(), c.to);
    }
    MaterialCal cal;
    ASSERT_TRUE(Import(cal, text));
    c.check(cal);
  }
}

// The import must be all or nothing, even when the fault comes late, as with a missing standards
// header after good analyte and known lines.
TEST_F(CalTest, MalformedTextLeavesTheCalibrationUnchanged) {
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"no name line", "Name:\tSteel\n", "Title:\tSteel\n"},
      {"bad total weight", "Total Weight:\t99.5", "Total Weight:\tmuch"},
      {"no analyte header", "Analytes\tElement", "Analyte\tElement"},
      {"analyte line short", "Ni\tNi\tNi1\tU\t7.47\t0.25\t1\n", "Ni\tNi\tNi1\tU\t7.47\n"},
      {"overlong element", "Ni\tNi\tNi1", "Ni\tNickelium\tNi1"},
      {"overlong stoichiometry", "Ni\tNi\tNi1", "Ni\tNi\t" + std::string(300, 'N')},
      {"bad known line", "Cr1\t18\n", "Cr1 eighteen\n"},
      {"no standards header", "Standards\tThickness (cm)", "Standard list"},
      {"text ends in the analytes", "Known Constituents", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = Export(FeNiCal());
    ASSERT_NE(text.find(c.from), std::string::npos);
    // A lone line end as "to" means truncation: the text is cut where "from" begins, so it ends
    // right after the Ni line.
    if (c.to == "\n")
      text.erase(text.find(c.from));
    else
      text.replace(text.find(c.from), c.from.size(), c.to);
    MaterialCal cal = FeNiCal();
    // The name and one intensity are made to differ from the text. Otherwise a partly applied
    // import could write back equal values and pass unnoticed.
    cal.name = "Before";
    cal.GetCalStandard(0).SetI(0, 5.0, 0.5);
    const MaterialCal before = cal;
    EXPECT_FALSE(Import(cal, text));
    EXPECT_TRUE(cal == before);
  }
}

// --- Legacy files ---------------------------------------------------------------

struct LegacyAnalyte {
  // Selects the closing block of the analyte's record in WriteLegacy: 0, 1 and 2 each have their
  // own, another value gets none.
  int32_t kind = 0;
  std::string name, element, stoichiometry;
  float angle = 0.0f, energy = 0.0f;
  double spacing = 0.0;
};

// A version-306 file as the older program wrote it.
std::string WriteLegacy(const std::filesystem::path& path, float kV, float mA, const std::vector<LegacyAnalyte>& analytes,
                        int32_t reduction, uint16_t version = 306) {
  assaytest::Bytes b;
  // A fixed record filled by offset: name at 0, voltage at 80, current at 84, difference analyte
  // at 91 and total weight at 116. The zeros in between end the texts.
  std::vector<uint8_t> record(122, 0);
  std::memcpy(record.data(), "Old Cal", 7);
  std::memcpy(record.data() + 80, &kV, 4);
  std::memcpy(record.data() + 84, &mA, 4);
  std::memcpy(record.data() + 91, "Fe", 2);
  const float weight = 98.0f;
  std::memcpy(record.data() + 116, &weight, 4);
  b.Add(record);
  b.I32(1).Field("SiO2", 25).F64(12.5);
  const int32_t m = static_cast<int32_t>(analytes.size());
  b.I32(1).Field("Std A", 80).I32(m);
  // All intensities come first, then all concentrations: 100, 200, 300 and 10, 20, 30 for three
  // analytes.
  for (int32_t i = 0; i < m; ++i) b.F64(100.0 * (i + 1));
  for (int32_t i = 0; i < m; ++i) b.F64(10.0 * (i + 1));
  b.Add(std::vector<uint8_t>(static_cast<size_t>(m), 0));
  b.I32(m);
  for (const LegacyAnalyte& a : analytes) {
    b.I32(a.kind).Add(std::vector<uint8_t>(40, 0));
    std::vector<uint8_t> rec(81, 0);
    // The name has 33 bytes, the element 15 and the stoichiometry the last 25. The copies go by
    // string length, so test strings must fit their fields.
    std::memcpy(rec.data(), a.name.data(), a.name.size());
    std::memcpy(rec.data() + 33, a.element.data(), a.element.size());
    std::memcpy(rec.data() + 48, &a.angle, 4);
    std::memcpy(rec.data() + 52, &a.energy, 4);
    std::memcpy(rec.data() + 56, a.stoichiometry.data(), a.stoichiometry.size());
    b.Add(rec).I32(2);
    std::vector<uint8_t> line(53, 0);
    std::memcpy(line.data() + 20, &a.spacing, 8);
    b.Add(line).Add(std::vector<uint8_t>(32, 0));
    // With its leading integer the block takes 24, 7 or 38 bytes by kind, so a reader that takes
    // the wrong branch loses its place for what follows.
    if (a.kind == 0) b.I32(0).Add(std::vector<uint8_t>(20, 0));
    if (a.kind == 1) b.I32(3).Add(std::vector<uint8_t>(3, 0));
    if (a.kind == 2) b.I32(0).Add(std::vector<uint8_t>(34, 0));
  }
  b.I32(reduction);
  {
    // The inner scope ends the writer's life before the path is returned, so the file is complete
    // when a test opens it.
    OFileControl out(path.string(), "TXRF Group Data File", version);
    out.Write(b.bytes.data(), static_cast<unsigned>(b.bytes.size()));
  }
  return path.string();
}

class LegacyTest : public CalTest {
protected:
  void SetUp() override {
    // The base goes first, since StoreTemplate writes under the application key and user it sets.
    CalTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("assay_legacy_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    CalTest::TearDown();
  }
  // Stores an X-ray template of the user at the voltage and current.
  void StoreTemplate(const std::string& name, double kV, double mA) {
    AcqSettings t;
    t.name = name;
    t.spectrum.source.type = 0;
    t.spectrum.source.voltage = kV;
    t.spectrum.source.current = mA;
    ASSERT_TRUE(t.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));
  }
  std::filesystem::path dir_;
};

// The stoichiometry is empty, so the import has to build "Cu1" from the element.
const LegacyAnalyte kCu{0, "Cu", "Cu", "", 0.2f, 8.04f, 2.0};

TEST_F(LegacyTest, ImportsRecordsAndMatchesTheTemplateAtFloatPrecision) {
  StoreTemplate("A 45.0", 45.0, 0.7);  // listed first, other voltage
  StoreTemplate("Mo 45.3", 45.3, 0.7);
  StoreTemplate("Zr 45.3", 45.3, 0.7);  // listed later
  // The file holds 45.3 as a float, about 45.2999992, while the stored templates hold the double
  // 45.3. An exact comparison would match neither, so it must be made as floats; of the two
  // matches the first listed wins.
  const std::string path = WriteLegacy(dir_ / "a.cal", 45.3f, 0.7f,
                                       {kCu, {1, "Zn", "Zn", "ZnO", 0.2f, 8.63f, 2.0}, {2, "Ni", "Ni", "", 0.0f, 1.0f, 2.0}}, 5);
  MaterialCal cal;
  ASSERT_TRUE(cal.OpenV3Material(path.c_str()));
  EXPECT_EQ(cal.name, "Old Cal");
  EXPECT_EQ(cal.differenceAnalyte, "Fe");
  EXPECT_EQ(cal.totalWeight, 98.0);
  ASSERT_EQ(cal.GetNKnowns(), 1u);
  EXPECT_EQ(cal.GetKnown(0).stoichiometry, "SiO2");
  EXPECT_EQ(cal.GetKnown(0).concentration, 12.5);
  ASSERT_EQ(cal.GetNStandards(), 1u);
  EXPECT_EQ(cal.GetCalStandard(0).name, "Std A");
  EXPECT_EQ(cal.GetCalStandard(0).GetI(1), 200.0);
  EXPECT_EQ(cal.GetCalStandard(0).GetC(2), 30.0);
  ASSERT_EQ(cal.GetNAnalytes(), 3u);
  const material::BaseAnalyteCal& cu = cal.GetBaseCalAnalyte(0);
  EXPECT_EQ(cu.stoichiometry, "Cu1");
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).stoichiometry, "ZnO");
  EXPECT_FLOAT_EQ(static_cast<float>(cu.peakEnergy), 8.04f);
  // Bragg's law gives the expected width: 12.3981 / (2 * 2 * 8.04) is about 0.386, an angle of
  // 22.7 degrees. Adding half of 0.2 degrees lowers the energy by about 0.033 keV. The float
  // values are widened, since the decimal ones would miss the tolerance of 1e-12.
  const double x = static_cast<double>(8.04f), d = 2.0, a = static_cast<double>(0.2f);
  const double want = x - 12.3981 / (2 * d * std::sin(std::asin(12.3981 / (2 * d * x)) + a * M_PI / 360.0));
  EXPECT_NEAR(cu.peakWidth, want, 1e-12);
  EXPECT_GT(cu.peakWidth, 0.0);
  // 1 keV is below 12.3981 / (2 d): no reflection, no width.
  EXPECT_EQ(cal.GetBaseCalAnalyte(2).peakWidth, 0.0);
  EXPECT_EQ(cu.instrumentName, "Mo 45.3");
  EXPECT_GE(cal.FindTemplate("Mo 45.3"), 0);
  EXPECT_EQ(cal.GetReductionType(), material::FundamentalParameters);
  EXPECT_EQ(cal.ownStandard.GetNAnalytes(), 3u);
}

TEST_F(LegacyTest, ReductionCodes) {
  const std::pair<int32_t, material::ReductionTypes> codes[] = {
      {1, material::NoReduction}, {2, material::LachanceTraill}, {3, material::ClaisseQuintin},
      {4, material::RasberryHeinrich}, {5, material::FundamentalParameters}, {9, material::NoReduction}};
  // Codes 1 to 5 select a reduction, and an unlisted code such as 9 must give NoReduction without
  // refusing the file.
  for (const auto& [code, type] : codes) {
    const std::string path = WriteLegacy(dir_ / "r.cal", 40.0f, 1.0f, {kCu}, code);
    MaterialCal cal;
    ASSERT_TRUE(cal.OpenV3Material(path.c_str())) << code;
    EXPECT_EQ(cal.GetReductionType(), type) << code;
    EXPECT_EQ(cal.GetBaseCalAnalyte(0).instrumentName, "") << "no stored template at 40 kV";
  }
}

TEST_F(LegacyTest, RefusedFiles) {
  MaterialCal cal;
  EXPECT_FALSE(cal.OpenV3Material(nullptr));
  EXPECT_FALSE(cal.OpenV3Material(""));
  EXPECT_FALSE(cal.OpenV3Material((dir_ / "missing.cal").c_str()));
  {
    // The version is the accepted one, so the type name alone is the reason for the refusal.
    OFileControl other((dir_ / "other.cal").string(), "Some Other File", 306);
  }
  EXPECT_FALSE(cal.OpenV3Material((dir_ / "other.cal").c_str()));
  EXPECT_FALSE(cal.OpenV3Material(WriteLegacy(dir_ / "v305.cal", 40.0f, 1.0f, {kCu}, 0, 305).c_str()));

  // An unknown analyte kind ends the import after the analytes before it.
  LegacyAnalyte bad = kCu;
  bad.kind = 3;
  bad.name = "Bad";
  EXPECT_FALSE(cal.OpenV3Material(WriteLegacy(dir_ / "kind.cal", 40.0f, 1.0f, {kCu, bad}, 0).c_str()));
  // Unlike the text import, a failed legacy import keeps what it read before the fault, here the
  // Cu analyte.
  ASSERT_EQ(cal.GetNAnalytes(), 1u);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).name, "Cu");

  // Every truncation of a sound file is refused without a crash.
  const std::string sound = WriteLegacy(dir_ / "sound.cal", 40.0f, 1.0f, {kCu}, 0);
  const auto size = std::filesystem::file_size(sound);
  // Starting at the header size keeps the header whole, so the cuts fall in the body. The
  // reduction code is its last field, so any shorter file lacks something.
  for (uintmax_t keep = FileHeader::kSize; keep < size; keep += 7) {
    // The cut file is made afresh from the sound one in each round, which needs overwriting from
    // the second round on.
    std::filesystem::copy_file(sound, dir_ / "cut.cal", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(dir_ / "cut.cal", keep);
    EXPECT_FALSE(cal.OpenV3Material((dir_ / "cut.cal").c_str())) << keep;
  }
}

}  // namespace
