// Multi-layer samples: results state, spectra and their marking, what can
// be computed, the ".mlq" archive, and the result text and INI files
// against hand-written expected files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "layers/layerstore.h"
#include "layers/qntlayersample.h"
#include "layertest_support.h"
#include "material/fpreduction.h"
#include "platform/text.h"
#include "velrix/users.h"

namespace {

using layers::LayerCal;
using layers::QntLayerCal;
using layers::QntLayersSample;
using layers::QntLayersSamples;
using platform::ArchiveError;

// Builds a one-layer fixture whose calibration is named after the layer with "Cal" appended. The
// reduction has to be set to FundamentalParameters before the cast, because static_cast checks
// nothing and SetCalcType needs an FPReduction behind the pointer. The first analyte passed
// becomes the thickness analyte, so the list must not be empty and its order matters: {"Ni", "Cu"}
// measures thickness by Ni.
LayerCal Layer(const std::string& name, material::CalcTypes type,
               const std::vector<std::pair<std::string, std::string>>& analytes) {
  assay::MaterialCal cal = layerstest::MakeCal(name + "Cal", analytes);
  cal.SetReduction(material::FundamentalParameters);
  static_cast<material::FPReduction*>(cal.GetReduction())->SetCalcType(type);
  cal.thicknessAnalyte = cal.GetAnalyte(0).name;
  return layerstest::MakeLayer(name, cal);
}

// Ni (thickness) on a fixed Fe-Cr layer, measured with "T" and "U".
QntLayerCal Stack() {
  QntLayerCal cal;
  cal.name = "Plating";
  cal.InsertLayer(0, Layer("Film", material::CalcThickness, {{"Ni", "T"}, {"Cu", "T"}}));
  cal.InsertLayer(1, Layer("Steel", material::CalcConcentrations, {{"Fe", "T"}, {"Cr", "U"}}));
  cal.layers[1].fixed = true;
  // With Cu as difference analyte, the film's result text gains a row for the remainder to 100
  // wt%. ResultTextAsWritten depends on it.
  cal.layers[0].cal.differenceAnalyte = "Cu";
  // Every template of both layers gets the same settings, since "T" belongs to both. These values
  // return in the INI test as V=40, I=0.5, MaxE=20, Live Time and 100 s, so a change here must be
  // carried into that expected text.
  for (LayerCal& l : cal.layers)
    for (unsigned t = 0; t < l.cal.GetNTemplates(); ++t) {
      AcqSettings& s = l.cal.GetTemplate(t).settings;
      s.spectrum.source.voltage = 40.0;
      s.spectrum.source.current = 0.5;
      s.mcaSettings.energy = 20.0;
      s.mcaSettings.timeType = 1;
      s.mcaSettings.time = 100.0;
    }
  return cal;
}

class SampleTest : public assaytest::CalTest {
protected:
  // A fresh sample whose data is built from its own calibration. The calibration must be assigned
  // first, so that the data has one entry per layer and the tests can index data.layers[0] and
  // [1].
  QntLayersSample Sample() {
    QntLayersSample s;
    s.cal = Stack();
    s.data = layers::LayerStandardCal(s.cal);
    s.name = "P1";
    return s;
  }
};

TEST_F(SampleTest, DefaultReadsBackAsNotAnalyzed) {
  QntLayersSample s;
  EXPECT_EQ(s.error, "Not Analyzed");
  EXPECT_TRUE(s.useDrift);
  // False is the opposite of the default, so a load that skipped the flag would leave true in the
  // target and fail below.
  s.useDrift = false;
  QntLayersSample back;
  assaytest::Load(assaytest::Store(s), back);
  EXPECT_EQ(back.iterations, 0);
  EXPECT_EQ(back.error, "Not Analyzed");
  EXPECT_TRUE(back.name.empty());
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_FALSE(back.useDrift);  // kept by the archive now
}

TEST_F(SampleTest, ListArchiveAndVersions) {
  QntLayersSamples list;
  list.samples.push_back(Sample());
  list.samples[0].iterations = 7;
  list.samples[0].error = "Success";
  list.samples[0].SetSpectrum("T", layerstest::MakeSpectrum());
  list.samples.push_back(Sample());
  list.samples[1].name = "P2";
  QntLayersSamples back;
  assaytest::Load(assaytest::Store(list), back);
  ASSERT_EQ(back.samples.size(), 2u);
  // Comparing the stored bytes covers every archived field at once, including those of the
  // spectrum, without naming them one by one.
  EXPECT_EQ(assaytest::Store(back), assaytest::Store(list));
  // The lookup answers the position in the list and respects case: "P2" is found at 1, "p2" gives
  // -1.
  EXPECT_EQ(back.FindSample("P2"), 1);
  EXPECT_EQ(back.FindSample("p2"), -1);

  // A version-1 sample record (no drift flag) reads with drift on.
  QntLayersSample one = Sample();
  layerstest::Bytes v1;
  // The record is laid out by hand: version, name, two texts, iteration count, then the
  // calibration and the data in their own archive form. The order is part of the format, so it
  // must stay as it is even when newer records change.
  v1.I32(1).Str("Old").Str("Success").Str("No Warnings").I32(3);
  v1.Add(assaytest::Store(one.cal)).Add(assaytest::Store(one.data));
  QntLayersSample read;
  // Cleared beforehand so that the true expected below must come from the load, not from the
  // constructor.
  read.useDrift = false;
  assaytest::Load(v1.bytes, read);
  EXPECT_EQ(read.name, "Old");
  EXPECT_EQ(read.iterations, 3);
  EXPECT_TRUE(read.useDrift);

  // Unknown versions, and a count beyond the data, leave the target.
  for (const std::vector<uint8_t>& bad :
       {layerstest::Bytes().I32(2).I32(0).bytes, layerstest::Bytes().I32(1).I32(1000000).bytes}) {
    // Each case starts from a filled copy, so the comparison after the throw would reveal a target
    // that was emptied or partly overwritten. The first case has list version 2, the second has
    // version 1 with a count of 1000000 and no bytes after it.
    QntLayersSamples kept = list;
    EXPECT_THROW(assaytest::Load(bad, kept), ArchiveError);
    EXPECT_TRUE(kept == list);
  }
  QntLayersSample kept = Sample();
  EXPECT_THROW(assaytest::Load(layerstest::Bytes().I32(3).bytes, kept), ArchiveError);

  // A count the bytes that follow could not hold as samples (each takes
  // far more than four bytes) is refused before any sample is read.
  layerstest::Bytes many;
  many.I32(1).I32(100);
  // This leaves 400 bytes for 100 samples. A check of the count against the bytes left alone would
  // pass, as 100 is below 400, and so would one that allows four bytes a sample.
  for (int i = 0; i < 100; ++i) many.I32(2);
  // A try block instead of EXPECT_THROW, because the cause carried by the exception is checked as
  // well as its type.
  try {
    QntLayersSamples crafted;
    assaytest::Load(many.bytes, crafted);
    ADD_FAILURE() << "a list of 100 samples in 400 bytes was read";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.cause(), ArchiveError::endOfFile) << e.what();
  }
}

TEST_F(SampleTest, SpectrumMarksTheTemplateLinesOrTheLineSet) {
  QntLayersSample s = Sample();
  // Both layers measure Fe with "T", and their lines differ by only 0.01 keV. They still count as
  // two marks below, so near energies are not merged.
  s.cal.layers[0].cal.GetTemplate(0).lines.SetNLines(1);
  s.cal.layers[0].cal.GetTemplate(0).lines.GetLine(0) = assay::TemplateLineStruct(6.4, "Fe", "Ka");
  s.cal.layers[1].cal.GetTemplate(0).lines.SetNLines(1);
  s.cal.layers[1].cal.GetTemplate(0).lines.GetLine(0) = assay::TemplateLineStruct(6.41, "Fe", "Ka");
  // An intensity and an iteration count stand in for an earlier result. A new spectrum makes them
  // stale, and SetSpectrum must reset both along with the error text.
  s.data.layers[0].SetI(0, 50.0, 1.0);
  s.iterations = 4;
  ASSERT_TRUE(s.SetSpectrum("T", layerstest::MakeSpectrum()));
  EXPECT_EQ(s.error, "Not Analyzed");
  EXPECT_EQ(s.iterations, 0);
  EXPECT_EQ(s.data.layers[0].GetI(0), 0.0);
  // No multi-layer standards: both layers' template lines.
  EXPECT_EQ(s.data.spectra[0].spectrum.markedPks.GetNumPks(), 2u);

  // With a standard, the line set (none here: nothing marked).
  s.cal.standards.push_back(layers::LayerStandardCal(s.cal));
  s.cal.lineSets.clear();
  ASSERT_TRUE(s.SetSpectrum("T", layerstest::MakeSpectrum()));
  EXPECT_EQ(s.data.spectra[0].spectrum.markedPks.GetNumPks(), 0u);
  // Rebuilds the sets just cleared from the templates the layers hold. Set 0 is then the one for
  // "T", so a single line in it gives a single mark, although the layers' own templates still hold
  // two.
  s.cal.SyncLineSets();
  s.cal.lineSets[0].SetNLines(1);
  s.cal.lineSets[0].GetLine(0) = assay::TemplateLineStruct(6.4, "Fe", "Ka");
  ASSERT_TRUE(s.SetSpectrum("T", layerstest::MakeSpectrum()));
  EXPECT_EQ(s.data.spectra[0].spectrum.markedPks.GetNumPks(), 1u);

  // "T" alone is not enough, because the steel's Cr is measured with "U".
  EXPECT_FALSE(s.HasAllSpectra());
  ASSERT_TRUE(s.SetSpectrum("U", layerstest::MakeSpectrum()));
  EXPECT_TRUE(s.HasAllSpectra());
}

TEST_F(SampleTest, CanCompute) {
  QntLayersSample s = Sample();
  EXPECT_FALSE(s.CanCompute());  // the film has no intensity yet
  s.data.layers[0].SetI(0, 10.0, 1.0);
  EXPECT_TRUE(s.CanCompute());  // the fixed layer needs none
  s.cal.layers[0].byAttenuation = true;
  EXPECT_FALSE(s.CanCompute());  // now the layer below's intensities
  // Index 1 is Cr, the steel's second analyte. Its intensity alone is enough here, while Fe stays
  // at 0.
  s.data.layers[1].SetI(1, 5.0, 1.0);
  EXPECT_TRUE(s.CanCompute());
  // A lone fixed layer has nothing to solve for, so it can be computed without any intensity.
  QntLayersSample alone;
  alone.cal.InsertLayer(0, Layer("Only", material::CalcConcentrations, {{"Fe", "T"}}));
  alone.cal.layers[0].fixed = true;
  alone.data = layers::LayerStandardCal(alone.cal);
  EXPECT_TRUE(alone.CanCompute());
}

// A solved sample: 2.5e-5 cm of Ni-Cu on the steel.
QntLayersSample Solved(QntLayersSample s) {
  // The spectrum goes in before the results, because SetSpectrum resets the error, the iterations
  // and the intensities. Called last, it would wipe the solved state. "U" gets no spectrum, which
  // is why its actual time is empty in the INI test.
  s.SetSpectrum("T", layerstest::MakeSpectrum());
  s.error = "Success";
  s.iterations = 5;
  material::BaseStandardCal& film = s.data.layers[0];
  film.density = 8.9;
  // Stored in cm and written in nm, a factor of 1e7: 2.5e-5 becomes 250, and the error of 5e-7
  // becomes 5.
  film.thickness = 2.5e-5;
  film.thicknessError = 5e-7;
  film.SetC(0, 90.0, 0.5);
  film.SetC(1, 8.0, 0.25);
  film.SetI(0, 1234.5, 12.0);
  film.SetI(1, 98.0, 3.0);
  material::BaseStandardCal& steel = s.data.layers[1];
  steel.density = 7.9;
  steel.SetC(0, 82.0, 0.0);
  steel.SetC(1, 18.0, 0.0);
  // Only Fe gets an intensity. Cr keeps 0, so its text row ends in two zeros.
  steel.SetI(0, 500.0, 5.0);
  return s;
}

// Binary mode keeps each "\r\n" as written, so the comparisons also check the line endings.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(SampleTest, ResultTextAsWritten) {
  const QntLayersSample s = Solved(Sample());
  platform::Archive ar;
  ASSERT_TRUE(s.ExportResultsText(ar));
  // The text is Windows-1252, with \xB3 and \xB7 as single bytes. The literal is split before
  // "cps" because c is a hex digit and would be read into the escape. The first Cu row is the
  // difference, 100 - 90 - 8 = 2; the second is Cu as measured.
  const std::string expected =
      "Velrix EDS Multi-Layer Quantitative Result\n"
      "Name:\tP1\n"
      "\nLayer 0:\tFilm\n"
      "Density (g/cm\xB3):\t8.9\n"
      "Thickness (nm):\t250\n"
      "Thickness Error (nm):\t5\n"
      "Analyte\tConcentration\tConcentration Error\tIntensity (keV\xB7" "cps)\tIntensity Error (keV\xB7" "cps)\n"
      "Cu (wt%)\t2\n"
      "Ni (wt%)\t90\t0.5\t1234.5\t12\n"
      "Cu (wt%)\t8\t0.25\t98\t3\n"
      "\nLayer 1:\tSteel\n"
      "Density (g/cm\xB3):\t7.9\n"
      "Thickness (nm):\t0\n"
      "Thickness Error (nm):\t0\n"
      "Analyte\tConcentration\tConcentration Error\tIntensity (keV\xB7" "cps)\tIntensity Error (keV\xB7" "cps)\n"
      "Fe (wt%)\t82\t0\t500\t5\n"
      "Cr (wt%)\t18\t0\t0\t0\n";
  EXPECT_EQ(std::string(ar.Buffer().begin(), ar.Buffer().end()), expected);
  // An archive built over bytes is open for reading, so the export must answer false instead of
  // writing to it.
  platform::Archive loading(std::vector<uint8_t>{}, "x");
  EXPECT_FALSE(s.ExportResultsText(loading));
  material::MemoryClipboard clipboard;
  ASSERT_TRUE(s.CopyResultsText(clipboard));
  std::string text;
  clipboard.GetText(text);
  EXPECT_EQ(text, platform::Cp1252ToUtf8(expected));
}

// Every layer's intensities are extracted by the multi-layer calibration's
// settings, whatever the layer's own calibration says: heights are counts
// per second, areas keV·counts/s.
TEST_F(SampleTest, ResultTextNamesTheUnitOfTheCalibrationsExtraction) {
  QntLayersSample s = Solved(Sample());
  const struct {
    int mode, layerMode;
    const char* unit;
  } cases[] = {{assay::QNTProfileFitSettings::SpectrumHeight, assay::QNTProfileFitSettings::FittedPeakArea, "cps"},
               {assay::QNTProfileFitSettings::FittedPeakHeight, assay::QNTProfileFitSettings::SpectrumArea, "cps"},
               {assay::QNTProfileFitSettings::SpectrumArea, assay::QNTProfileFitSettings::SpectrumHeight,
                "keV\u00B7cps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    s.cal.fitSettings.extractionMode = c.mode;
    // The layers get a mode whose unit differs from the calibration's in each case, so a header
    // taken from the layer's own settings would show the wrong unit.
    for (layers::LayerCal& layer : s.cal.layers) layer.cal.fitSettings.extractionMode = c.layerMode;
    const std::string header = std::string("Intensity (") + c.unit + ")\tIntensity Error (" + c.unit + ")\n";
    const std::string text = s.ResultsText();
    const size_t first = text.find(header);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one past the first match finds the second layer's header, which must name the
    // same unit.
    EXPECT_NE(text.find(header, first + 1), std::string::npos) << "the second layer's header\n" << text;
  }
}

class IniTest : public SampleTest {
protected:
  void SetUp() override {
    SampleTest::SetUp();
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() / ("layers-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    SampleTest::TearDown();
  }
  std::filesystem::path folder_;
};

TEST_F(IniTest, ResultsIniAsWritten) {
  QntLayersSample s = Solved(Sample());
  // The line break separates two warnings, which are written as numbered entries starting at 1.
  s.warnings = "Layer Ni: the thickness 9 um lies outside the range of its standards (1 to 5 um)\nSecond";
  // Two line sets, only the second held by a layer: no section for 0.
  s.cal.lineSets.insert(s.cal.lineSets.begin(), layers::LayerStandardLines());
  // The inserted set takes index 0 and moves the others up by one, so the sections of "T" and "U"
  // are numbered 1 and 2.
  s.cal.lineSets[0].name = "Gone";
  const std::filesystem::path path = folder_ / "result.ini";
  // An earlier result with more layers, and a section of someone else.
  std::ofstream(path) << "[Lab]\r\nBatch=7\r\n[Layer 5]\r\nType=Fixed\r\n";
  std::string error;
  // Writing into an existing file replaces the result sections only. [Layer 5] must go, since this
  // result ends at layer 1 and the old section would look like part of it, while [Lab] stays
  // untouched.
  ASSERT_TRUE(s.WriteINI(path.string(), &error)) << error;
  // The fixed layer has no intensity, energy or template entries, even though Fe was given an
  // intensity of 500. The film's thickness entries repeat the values of its thickness analyte Ni.
  const std::string expected =
      "[Lab]\r\nBatch=7\r\n"
      "[Quantitative Results]\r\n"
      "Template Name=Plating\r\nTemplate Type=Multi-Layer Calibration\r\n"
      "Number of Acquisition Templates=3\r\nError=Success\r\nNumber of Layers=2\r\n"
      "Number of Warnings=2\r\n"
      "Warning 1=Layer Ni: the thickness 9 um lies outside the range of its standards (1 to 5 um)\r\n"
      "Warning 2=Second\r\n"
      "[Acquisition Template 1]\r\n"
      "Template Name=T\r\nV (kV)=40\r\nI (mA)=0.5\r\nMaxE (keV)=20\r\nTime Type=Live Time\r\nTime (s)=100\r\n"
      "Actual Time (s)=95\r\n"
      "[Acquisition Template 2]\r\n"
      "Template Name=U\r\nV (kV)=40\r\nI (mA)=0.5\r\nMaxE (keV)=20\r\nTime Type=Live Time\r\nTime (s)=100\r\n"
      "Actual Time (s)=\r\n"
      "[Layer 0]\r\n"
      "Type=Thickness\r\nThickness Analyte=Ni\r\nThickness I (cps)=1234.5\r\nThickness E (keV)=3\r\n"
      "Thickness Template=T\r\nThickness (nm)=250\r\nThickness Error (nm)=5\r\n"
      "[Layer 0 Analyte 0]\r\n"
      "Analyte Name=Ni\r\nAnalyte I (cps)=1234.5\r\nAnalyte E (keV)=3\r\nAnalyte Template=T\r\n"
      "Analyte C (wt%)=90\r\nAnalyte C Error (wt%)=0.5\r\n"
      "[Layer 0 Analyte 1]\r\n"
      "Analyte Name=Cu\r\nAnalyte I (cps)=98\r\nAnalyte E (keV)=4.5\r\nAnalyte Template=T\r\n"
      "Analyte C (wt%)=8\r\nAnalyte C Error (wt%)=0.25\r\n"
      "[Layer 1]\r\n"
      "Type=Fixed\r\nThickness (nm)=0\r\nThickness Error (nm)=0\r\n"
      "[Layer 1 Analyte 0]\r\n"
      "Analyte Name=Fe\r\nAnalyte C (wt%)=82\r\nAnalyte C Error (wt%)=0\r\n"
      "[Layer 1 Analyte 1]\r\n"
      "Analyte Name=Cr\r\nAnalyte C (wt%)=18\r\nAnalyte C Error (wt%)=0\r\n";
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(IniTest, ErrorIniAndForgedValues) {
  const std::filesystem::path path = folder_ / "error.ini";
  // Line breaks inside values become spaces, one for each character: "\r\n" gives two, "\n" gives
  // one. The text after them therefore stays within its entry and cannot start a section or a
  // second Error entry.
  ASSERT_TRUE(layers::WriteErrorResultINI("Plating\r\n[Quantitative Results]", 2,
                                          "Error computing fp multi-layers\nError=Success", path.string()));
  EXPECT_EQ(ReadFile(path),
            "[Quantitative Results]\r\n"
            "Template Name=Plating  [Quantitative Results]\r\nTemplate Type=Multi-Layer Calibration\r\n"
            "Number of Acquisition Templates=2\r\nError=Error computing fp multi-layers Error=Success\r\n");
  std::string error;
  // With an empty path there is nowhere to write, so the call answers false and fills the error
  // text.
  EXPECT_FALSE(layers::WriteErrorResultINI("x", 1, "e", "", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(IniTest, LoadCalFromTheStore) {
  velrix::OperatorRecord record;
  record.name = "tester";
  record.useRegistry = false;
  record.multiLayerCalFolder = folder_.string();
  // The record makes the test folder the operator's calibration folder. It is saved before the
  // calibrations are, because WriteQntLayerCal is not told where to write.
  ASSERT_TRUE(record.WriteINI());
  ASSERT_TRUE(layers::WriteQntLayerCal(Stack()));
  QntLayerCal empty;
  empty.name = "Empty";
  ASSERT_TRUE(layers::WriteQntLayerCal(empty));

  QntLayersSample s;
  std::string error;
  EXPECT_FALSE(s.LoadCal("Missing", &error));
  // A stored calibration without layers is refused like a missing one, and the sample's
  // calibration still has no layers afterwards.
  EXPECT_FALSE(s.LoadCal("Empty", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s.cal.GetNLayers(), 0u);
  // Unlike FindSample, this lookup ignores case: "plating" loads "Plating". The data is set up
  // anew to match, with two layers and no spectra.
  ASSERT_TRUE(s.LoadCal("plating", &error)) << error;
  EXPECT_EQ(s.cal.GetNLayers(), 2u);
  ASSERT_EQ(s.data.layers.size(), 2u);
  EXPECT_TRUE(s.data.spectra.empty());
}

}  // namespace
