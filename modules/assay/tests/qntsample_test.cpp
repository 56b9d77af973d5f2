// Quantified samples, the .qnt list and the result exports (results INI,
// error INI, results text) against files written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>


#include "assay/qntsample.h"
#include "assay/resultexport.h"
#include "caltest_support.h"
#include "../../../framework/tests/test_support.h"
#include "material/fpreduction.h"
#include "platform/numbers.h"

namespace {

using assay::QntSampleStruct;
using assay::QntSamples;
using assaytest::Bytes;
using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;

std::string ReadBytes(const std::filesystem::path& p) {
  // Binary mode keeps the \r\n line ends as they are in the file on each platform, and the
  // expected texts spell them out.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class QntSampleTest : public CalTest {
protected:

  // A brass sample: Cu and Zn on template "Brass 40kV", its spectrum and
  // results.
  static QntSampleStruct MakeBrass(material::CalcTypes type = material::CalcConcentrations) {
    QntSampleStruct s;
    s.name = "Unknown 7";
    s.cal.name = "Brass";
    s.cal.InsertAnalyte(0, MakeAnalyte("Cu", "Brass 40kV", 8.04));
    s.cal.InsertAnalyte(1, MakeAnalyte("Zn", "Brass 40kV", 8.63));
    s.cal.SetReduction(material::FundamentalParameters);
    // The cast relies on the line before, where choosing FundamentalParameters puts an FPReduction
    // in place. With another reduction it would be invalid.
    static_cast<material::FPReduction*>(s.cal.GetReduction())->SetCalcType(type);
    s.cal.thicknessAnalyte = "Zn";
    AcqSettings& t = s.cal.GetTemplate(0).settings;
    t.spectrum.source.voltage = 40.0;
    t.spectrum.source.current = 0.25;
    t.mcaSettings.energy = 40.96;
    t.mcaSettings.timeType = 1;
    t.mcaSettings.time = 100.0;
    // The data gets two columns, one per analyte, before any intensity or concentration is set by
    // index.
    s.data = material::BaseStandardCal(2);
    velrixeds::Spectrum spectrum = MakeSpectrum();
    spectrum.liveTime = 98.5;
    // The spectrum has to come before the results: SetSpectrum resets them and sets the status to
    // "Not Analyzed".
    s.SetSpectrum("Brass 40kV", spectrum);
    s.data.SetI(0, 1523.25, 3.5);
    s.data.SetI(1, 801.5, 2.25);
    s.data.SetC(0, 63.2, 0.41);
    s.data.SetC(1, 36.8, 0.3);
    // Kept in centimetres and exported in nanometres, a factor of 1e7: 2.5e-5 becomes 250, and the
    // error of 1e-7 becomes 1.
    s.data.thickness = 2.5e-5;
    s.data.thicknessError = 1e-7;
    s.data.density = 8.47;
    s.status = "Success";
    s.iterations = 4;
    return s;
  }

  TempFolder temp_;
  // The initializer reads temp_, so temp_ must stay declared above it; members are initialized in
  // the order of declaration.
  std::filesystem::path folder_ = temp_.Path();
};

TEST_F(QntSampleTest, ResultsIniOfAConcentrationSample) {
  const QntSampleStruct s = MakeBrass();
  const auto path = folder_ / "result.ini";
  ASSERT_TRUE(s.WriteINI(path.string()));
  // The whole file is compared, so the order of sections and keys counts as well as the number
  // format. "Time (s)" is the 100 of the template's settings, while "Actual Time (s)" is the 98.5
  // live time of the spectrum. The total is 63.2 + 36.8 = 100.
  const std::string expected =
      "[Quantitative Results]\r\n"
      "Template Name=Brass\r\n"
      "Template Type=Calibration\r\n"
      "Number of Acquisition Templates=1\r\n"
      "Error=Success\r\n"
      "Number of Layers=1\r\n"
      "Iterations=4\r\n"
      "Total Concentration (wt%)=100\r\n"
      "Number of Warnings=0\r\n"
      "[Acquisition Template 0]\r\n"
      "Template Name=Brass 40kV\r\n"
      "V (kV)=40\r\n"
      "I (mA)=0.25\r\n"
      "MaxE (keV)=40.96\r\n"
      "Time Type=Live Time\r\n"
      "Time (s)=100\r\n"
      "Actual Time (s)=98.5\r\n"
      "[Layer 0]\r\n"
      "Type=Concentration\r\n"
      "Thickness (nm)=250\r\n"
      "Thickness Error (nm)=1\r\n"
      "[Layer 0 Analyte 0]\r\n"
      "Analyte Name=Cu\r\n"
      "Analyte I (cps)=1523.25\r\n"
      "Analyte E (keV)=8.04\r\n"
      "Analyte Template=Brass 40kV\r\n"
      "Analyte C (wt%)=63.2\r\n"
      "Analyte C Error (wt%)=0.41\r\n"
      "[Layer 0 Analyte 1]\r\n"
      "Analyte Name=Zn\r\n"
      "Analyte I (cps)=801.5\r\n"
      "Analyte E (keV)=8.63\r\n"
      "Analyte Template=Brass 40kV\r\n"
      "Analyte C (wt%)=36.8\r\n"
      "Analyte C Error (wt%)=0.3\r\n";
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(QntSampleTest, ResultsIniKeysFollowTheCalculationType) {
  struct Case {
    material::CalcTypes type;
    const char* typeText;
    bool thicknessKeys;
  } cases[] = {
      {material::CalcConcentrations, "Concentration", false},
      {material::CalcThickness, "Thickness", true},
      {material::CalcConcentrationsAndThickness, "Thickness and Concentration", true},
      {material::CalcNothing, "None", false},
  };
  for (const Case& c : cases) {
    QntSampleStruct s = MakeBrass(c.type);
    // The sample now has one spectrum more than its calibration has templates, and the export must
    // still go through.
    s.data.SetSpectrum("Other", MakeSpectrum());  // no template: not exported
    const auto path = folder_ / "types.ini";
    ASSERT_TRUE(s.WriteINI(path.string()));
    assay::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // Section and key are written in another case than in the file, so this also checks that
    // IniFile looks them up regardless of case.
    EXPECT_EQ(*ini.Get("layer 0", "TYPE"), c.typeText);
    EXPECT_EQ(ini.Get("Layer 0", "Thickness Analyte") != nullptr, c.thicknessKeys) << c.typeText;
    if (c.thicknessKeys) {
      // The thickness analyte is Zn, so these are the intensity and energy of analyte 1.
      EXPECT_EQ(*ini.Get("Layer 0", "Thickness I (cps)"), "801.5");
      EXPECT_EQ(*ini.Get("Layer 0", "Thickness E (keV)"), "8.63");
      EXPECT_EQ(*ini.Get("Layer 0", "Thickness Template"), "Brass 40kV");
    }
    // The thickness itself is written for each of the four types. Only the keys about the
    // thickness analyte depend on the type.
    EXPECT_EQ(*ini.Get("Layer 0", "Thickness (nm)"), "250");
  }
}

TEST_F(QntSampleTest, ResultsIniReplacesAnEarlierExportWhole) {
  const auto path = folder_ / "stale.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Other Program]\r\nKeep=yes\r\n[Quantitative Results]\r\nError=old\r\nStale=1\r\n";
    // Five analyte sections against the two a brass sample has: sections 0 and 1 are overwritten,
    // and 2 to 4 must disappear, or a reader would find analytes that are not in the result.
    for (int i = 0; i < 5; ++i) out << "[Layer 0 Analyte " << i << "]\r\nAnalyte Name=Old" << i << "\r\n";
  }
  ASSERT_TRUE(MakeBrass().WriteINI(path.string()));
  assay::IniFile ini;
  ASSERT_TRUE(ini.Load(path));
  EXPECT_EQ(*ini.Get("Other Program", "Keep"), "yes");
  EXPECT_EQ(ini.Get("Quantitative Results", "Stale"), nullptr);
  EXPECT_EQ(*ini.Get("Layer 0 Analyte 1", "Analyte Name"), "Zn");
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(ini.HasSection("Layer 0 Analyte " + std::to_string(i))) << i;

  // A sample with nothing in it clears the numbered sections altogether, while the section of the
  // other program still stays.
  QntSampleStruct empty;  // no templates, no analytes
  empty.cal.name = "Empty";
  ASSERT_TRUE(empty.WriteINI(path.string()));
  ASSERT_TRUE(ini.Load(path));
  EXPECT_EQ(*ini.Get("Quantitative Results", "Number of Acquisition Templates"), "0");
  EXPECT_FALSE(ini.HasSection("Acquisition Template 0"));
  EXPECT_FALSE(ini.HasSection("Layer 0 Analyte 0"));
  EXPECT_EQ(*ini.Get("Other Program", "Keep"), "yes");
}

TEST_F(QntSampleTest, ErrorIniHoldsTheHeaderOnly) {
  const auto path = folder_ / "run.ini";
  // A full result is written first, so the comparison below also shows that the error result
  // removes the layers, analytes and templates of an earlier run.
  ASSERT_TRUE(MakeBrass().WriteINI(path.string()));
  // The line break in the message would otherwise start a second Error key. CR and LF each become
  // a blank, which is why two blanks stand before "Error=forged" in the expected text.
  ASSERT_TRUE(assay::WriteErrorINI("Brass", 2, "Source failed\r\nError=forged", path.string()));
  EXPECT_EQ(ReadBytes(path),
            "[Quantitative Results]\r\n"
            "Template Name=Brass\r\n"
            "Template Type=Calibration\r\n"
            "Number of Acquisition Templates=2\r\n"
            "Error=Source failed  Error=forged\r\n");
}

TEST_F(QntSampleTest, ExportFailuresAreReported) {
  std::string error;
  // The folder "missing" does not exist and is not created, so the write fails and the reason is
  // filled in.
  EXPECT_FALSE(MakeBrass().WriteINI((folder_ / "missing" / "r.ini").string(), &error));
  EXPECT_FALSE(error.empty());
  // An empty path is refused as well.
  EXPECT_FALSE(assay::WriteErrorINI("Brass", 1, "x", "", &error));
}

TEST_F(QntSampleTest, ResultsTextInTheWindowsCodePage) {
  QntSampleStruct s = MakeBrass();
  s.cal.GetBaseCalAnalyte(1).concType = material::ConcPpm;
  s.cal.differenceAnalyte = "Rest";
  // Concentrations are kept in wt% whatever unit is shown: 0.25 is wt%, and the expected ppm text
  // multiplies it by the unit's factor. The difference analyte takes what is left, 100 - 63.2 -
  // 0.25 = 36.55, so the total is 100 again.
  s.data.SetC(1, 0.25, 0.01);
  platform::Archive ar;
  ASSERT_TRUE(s.WriteResultsText(ar));
  const std::vector<uint8_t> bytes = ar.TakeBuffer();
  const std::string text(bytes.begin(), bytes.end());
  const std::string ppm = platform::FormatPrintf("%0.6lg", 0.25 * material::GetConcTypeFact(material::ConcPpm));
  const std::string ppmError = platform::FormatPrintf("%0.6lg", 0.01 * material::GetConcTypeFact(material::ConcPpm));
  // The bytes B3 and B7 are the single-byte forms of the superscript three and the middle dot. The
  // literal is split after \xB7 because a hex escape takes in as many hex digits as follow, and
  // the c of "cps" would be one of them.
  EXPECT_EQ(text,
            "Velrix EDS Quantitative Result\n"
            "Name:\tUnknown 7\n"
            "Density (g/cm\xB3):\t8.47\n"
            "Thickness (nm):\t250\n"
            "Thickness Error (nm):\t1\n"
            "Analyte\tConcentration\tConcentration Error\tIntensity (keV\xB7" "cps)\tIntensity Error (keV\xB7" "cps)\n"
            "Rest (wt%)\t36.55\n"
            "Cu (wt%)\t63.2\t0.41\t1523.25\t3.5\n"
            "Zn (ppm)\t" + ppm + "\t" + ppmError + "\t801.5\t2.25\n"
            "Total Concentration (wt%):\t100\n"
            "Iterations:\t4\n"
            "Status:\tSuccess\n"
            "Warnings:\tNo warnings\n");
  // An archive opened for reading cannot take the text, and the call says so with false.
  platform::Archive loading(std::vector<uint8_t>{}, "x");
  EXPECT_FALSE(s.WriteResultsText(loading));
}

// The outcome of the computation leaves with its results: the status and
// every warning whole (however long), one key of the INI and one line of
// the text each; "No warnings" is no warning.
TEST_F(QntSampleTest, StatusAndEveryWarningLeaveWithTheResults) {
  // A text of 300 characters makes the first warning long enough to show any shortening on the way
  // out.
  const std::string overlap(300, 'x');
  const struct {
    std::string status, warnings;
    std::vector<std::string> lines;
  } cases[] = {
      {"Success", "No warnings", {}},
      {"Success, with warnings on the analytes' intensities",
       "Mn: its line at 5.897 keV lies 51 eV from the Cr line " + overlap + "\nNi: its result 0.01 is smaller than its error 0.02\n",
       {"Mn: its line at 5.897 keV lies 51 eV from the Cr line " + overlap,
        "Ni: its result 0.01 is smaller than its error 0.02"}},
      {"The line intensities were never determined:\nCu: no peak is marked in its spectrum", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warnings);
    QntSampleStruct s = MakeBrass();
    s.status = c.status;
    s.warnings = c.warnings;
    const auto path = folder_ / "warnings.ini";
    ASSERT_TRUE(s.WriteINI(path.string()));
    assay::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // The expected status has blanks for line breaks, since one key of the INI and one line of the
    // text must hold it.
    std::string oneLine = c.status;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // The status goes out under the key "Error", even when it reports success.
    EXPECT_EQ(*ini.Get("Quantitative Results", "Error"), oneLine);
    EXPECT_EQ(*ini.Get("Quantitative Results", "Iterations"), "4");
    EXPECT_EQ(*ini.Get("Quantitative Results", "Number of Warnings"), std::to_string(c.lines.size()));
    const std::string text = s.ResultsText();
    EXPECT_NE(text.find("\nStatus:\t" + oneLine + "\n"), std::string::npos) << text;
    for (size_t w = 0; w < c.lines.size(); ++w) {
      EXPECT_EQ(*ini.Get("Quantitative Results", "Warning " + std::to_string(w)), c.lines[w]);
      EXPECT_NE(text.find("\nWarning:\t" + c.lines[w] + "\n"), std::string::npos) << text;
    }
    // The keys are numbered from 0, so with two warnings "Warning 2" is the first that must not
    // exist.
    EXPECT_EQ(ini.Get("Quantitative Results", "Warning " + std::to_string(c.lines.size())), nullptr);
    // The line "No warnings" has to appear exactly when there are none; beside real warnings it
    // would contradict them.
    EXPECT_EQ(text.find("\nWarnings:\tNo warnings\n") != std::string::npos, c.lines.empty()) << text;
  }
}

// The intensities' header names their unit: fitted or spectrum areas per
// second are keV·counts/s, heights counts per second.
TEST_F(QntSampleTest, ResultsTextNamesTheUnitOfTheExtraction) {
  const std::string area = "Intensity (keV\u00B7cps)\tIntensity Error (keV\u00B7cps)\n";
  const std::string height = "Intensity (cps)\tIntensity Error (cps)\n";
  const struct {
    int mode;
    std::string header;
  } cases[] = {{assay::QNTProfileFitSettings::FittedPeakArea, area},
               {assay::QNTProfileFitSettings::FittedPeakHeight, height},
               {assay::QNTProfileFitSettings::SpectrumArea, area},
               {assay::QNTProfileFitSettings::SpectrumHeight, height}};
  QntSampleStruct s = MakeBrass();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    s.cal.fitSettings.extractionMode = c.mode;
    EXPECT_NE(s.ResultsText().find("Analyte\tConcentration\tConcentration Error\t" + c.header), std::string::npos)
        << s.ResultsText();
    // IntensityLabel applies the same rule to other captions: for the area modes "counts/s"
    // becomes "keV·counts/s", and for the heights the text passes unchanged.
    EXPECT_EQ(assay::IntensityLabel("I/C (counts/s wt%)", c.mode),
              c.header == area ? "I/C (keV\u00B7counts/s wt%)" : "I/C (counts/s wt%)");
  }
}

TEST_F(QntSampleTest, ArchiveRoundTripsByteForByte) {
  QntSamples list;
  list.Add(MakeBrass());
  QntSampleStruct second = MakeBrass();
  second.name = "a";
  // The second sample differs in name and flag, so a mix-up of the two records, or a flag that is
  // not stored, would show.
  second.flag = false;
  list.Add(second);
  platform::Archive ar;
  list.Serialize(ar);
  const std::vector<uint8_t> first = ar.TakeBuffer();
  QntSamples back;
  platform::Archive in(first, "qnt");
  back.Serialize(in);
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(0).name, "Unknown 7");
  // Compared exactly, without a tolerance, because the archive has to give back the very same
  // double.
  EXPECT_EQ(back.at(0).data.GetC(1), 36.8);
  EXPECT_EQ(back.at(0).status, "Success");
  EXPECT_FALSE(back.at(1).flag);
  // The device blocks of the templates take their stored form on the first
  // write; from then on the bytes and the records stay the same.
  platform::Archive again;
  back.Serialize(again);
  const std::vector<uint8_t> stored = again.TakeBuffer();
  QntSamples third;
  platform::Archive in2(stored, "qnt");
  third.Serialize(in2);
  EXPECT_TRUE(third == back);
  platform::Archive last;
  third.Serialize(last);
  EXPECT_EQ(last.TakeBuffer(), stored);
}

TEST_F(QntSampleTest, OlderSamplesKeepTheirSpectraAndFlag) {
  // Version 1 and 2 records: spectra ahead of the calibration, built by
  // hand from a spectrum record and the calibration's own bytes.
  const QntSampleStruct model = MakeBrass();
  assay::SpectrumStruct spectrum = model.data.GetSpecStruct(0);
  const auto specBytes = assaytest::Store(spectrum);
  const auto calBytes = assaytest::Store(model.cal);
  // The spectrum is removed from the copied data. If the loaded sample has one, it must have come
  // from the separate record ahead of the calibration.
  assay::StandardCal emptyData = model.data;
  emptyData.RemoveSpectrum(0);
  const auto dataBytes = assaytest::Store(emptyData);
  for (int version : {1, 2}) {
    Bytes b;
    b.I32(version).Str("Old").I32(2).Str("Success").Str("").I32(1);
    // Version 2 has one more number, the flag, stored here as 0. Version 1 has none, and its
    // samples load with the flag on.
    if (version == 2) b.I32(0);
    b.Add(specBytes).Add(calBytes).Add(dataBytes);
    QntSampleStruct s;
    assaytest::Load(b.bytes, s);
    EXPECT_EQ(s.name, "Old");
    EXPECT_EQ(s.flag, version == 1);
    ASSERT_EQ(s.data.GetNSpectra(), 1u) << version;
    EXPECT_EQ(s.data.GetSpecStruct(0).name, "Brass 40kV");
  }
  Bytes bad;
  // A version that is not known is refused, and the sample being loaded into keeps its old
  // content, as the name checked below shows.
  bad.I32(4);
  QntSampleStruct kept = MakeBrass();
  EXPECT_THROW(assaytest::Load(bad.bytes, kept), platform::ArchiveError);
  EXPECT_EQ(kept.name, "Unknown 7");
  Bytes badList;
  badList.I32(2).I32(0);
  QntSamples list;
  EXPECT_THROW(assaytest::Load(badList.bytes, list), platform::ArchiveError);
  Bytes hugeList;
  // The count is over a billion with no data behind it. It must be refused as an ArchiveError, not
  // taken as a size to reserve.
  hugeList.I32(1).I32(1 << 30);
  EXPECT_THROW(assaytest::Load(hugeList.bytes, list), platform::ArchiveError);
}

TEST_F(QntSampleTest, SpectraAndNames) {
  QntSampleStruct s = MakeBrass();
  EXPECT_TRUE(s.HasAllSpectra());
  EXPECT_EQ(s.status, "Success");
  // Another template: kept, no lines marked; the results are reset.
  ASSERT_TRUE(s.SetSpectrum("Elsewhere", MakeSpectrum()));
  // The calibration has no template "Elsewhere", so there are no lines to mark in the spectrum.
  EXPECT_EQ(s.data.GetSpecStruct(1).spectrum.markedPks.GetNumPks(), 0u);
  EXPECT_EQ(s.status, "Not Analyzed");
  // The new analyte brings the template "Brass 20kV", for which the sample has no spectrum. The
  // extra spectrum "Elsewhere" does not make up for it.
  s.cal.InsertAnalyte(2, MakeAnalyte("Ni", "Brass 20kV", 7.47));
  EXPECT_FALSE(s.HasAllSpectra());
  std::vector<assay::CheckStruct> findings;
  s.Verify(findings, true);
  bool missing = false, mismatch = false;
  for (const auto& f : findings) {
    missing |= f.text == "The results are missing an EDS spectrum";
    // rfind with position 0 tests whether the text begins with the phrase, so its ending may vary.
    // The index -1 is expected because the spectrum belongs to no template.
    mismatch |= f.text.rfind("The results spectrum does not match", 0) == 0 && f.templ == -1;
  }
  EXPECT_TRUE(missing);
  EXPECT_TRUE(mismatch);

  QntSamples list;
  list.Add(MakeBrass());
  material::MemoryClipboard clipboard;
  QntSampleStruct a = MakeBrass();
  a.name = "A";
  ASSERT_TRUE(a.CopyToClipboard(clipboard));
  // "A" is still free in the list, so the first paste keeps the name.
  EXPECT_EQ(list.at(static_cast<unsigned>(list.PasteSample(clipboard))).name, "A");
  list.Add([] {
    QntSampleStruct x;
    x.name = "A1";
    return x;
  }());
  // "A" and "A1" are both taken by now, so the numbering goes on to "A2".
  EXPECT_EQ(list.at(static_cast<unsigned>(list.PasteSample(clipboard))).name, "A2");
  QntSampleStruct lower;
  lower.name = "a";
  list.Add(lower);
  // The list reads Unknown 7, A, A1, A2, a. The search tells the cases apart: "a" is found at 4
  // and "A" at 1.
  EXPECT_EQ(list.FindSample("a"), 4);
  EXPECT_EQ(list.FindSample("A"), 1);
  material::MemoryClipboard junk;
  // Data in the right format but too short for a sample gives -1, the same answer as a clipboard
  // with nothing on it.
  junk.SetData(QntSampleStruct::GetFormatId(), {1, 2, 3});
  EXPECT_EQ(list.PasteSample(junk), -1);
  EXPECT_EQ(list.PasteSample(material::MemoryClipboard()), -1);
}

}  // namespace
