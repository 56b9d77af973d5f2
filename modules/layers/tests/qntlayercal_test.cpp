/*
 * Checks that a multi-layer calibration stays consistent while it is edited, stored and read back.
 * The tests share a stack of two layers with one standard, change it through the calibration's own
 * methods and see whether the standard's entries and spectra and the stack's line sets follow.
 * Template names tie these parts together: a spectrum or line set is expected to go once the last
 * analyte of its template is removed. The archive tests write bytes by hand in the stored order
 * and compare them with the calibration's output or feed them to its reader. Where a read is
 * refused, a copy of the stack has to come out unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "layertest_support.h"
#include "memory_limit.h"

namespace {

using assaytest::CalTest;
using assaytest::Load;
using assaytest::Store;
using layers::LayerCal;
using layers::LayerStandardCal;
using layers::LayerStandardLines;
using layers::QntLayerCal;
using layerstest::Bytes;
using layerstest::MakeCal;
using layerstest::MakeLayer;
using platform::ArchiveError;

// Two layers: Top (Ni and Cu on "T") and Base (Fe on "T", Zn on "U"), and
// one standard with a spectrum of each template.
class StackTest : public CalTest {
protected:
  void SetUp() override {
    CalTest::SetUp();
    stack.name = "Stack";
    // "T" is shared by both layers and "U" is held by Base alone, so removing Base must drop "U"
    // but keep "T".
    stack.InsertLayer(0, MakeLayer("Top", MakeCal("TopCal", {{"Ni", "T"}, {"Cu", "T"}})));
    stack.InsertLayer(1, MakeLayer("Base", MakeCal("BaseCal", {{"Fe", "T"}, {"Zn", "U"}})));
    // The standard takes its number of layers and columns from the stack, so it is built only
    // after both layers are in.
    LayerStandardCal s(stack);
    s.name = "S1";
    // The values set on this standard differ from one another, so the tests can follow them when
    // things move: concentration 60 in the first column of Top, intensity 33 in its second,
    // thickness 1e-4 on Base.
    s.layers[0].SetC(0, 60.0, 1.0);
    s.layers[1].thickness = 1e-4;
    stack.standards.push_back(s);
    // The spectra go to the copy held by the stack; the local standard was copied in above and no
    // longer matters. "T" becomes spectrum 0 and "U" spectrum 1.
    stack.SetStandardSpectrum(stack.standards[0], "T", layerstest::MakeSpectrum());
    stack.SetStandardSpectrum(stack.standards[0], "U", layerstest::MakeSpectrum(20));
    stack.standards[0].layers[0].SetI(1, 33.0, 3.0);
  }
  // Every standard has one entry per layer with one column per analyte.
  void ExpectInStep() const {
    for (const LayerStandardCal& s : stack.standards) {
      // This check has to be fatal, because the loop below indexes the stack's layers by the
      // standard's count. It leaves only this helper, and the calling test goes on.
      ASSERT_EQ(s.layers.size(), stack.layers.size()) << s.name;
      for (size_t i = 0; i < s.layers.size(); ++i)
        EXPECT_EQ(s.layers[i].GetNAnalytes(), stack.layers[i].cal.GetNAnalytes()) << s.name << " layer " << i;
    }
    // Each layer also keeps a list of its own beside its calibration's analytes, and the two must
    // have equal length.
    for (const LayerCal& l : stack.layers) EXPECT_EQ(l.analytes.size(), l.cal.GetNAnalytes()) << l.name;
  }
  std::vector<std::string> LineSetNames() const {
    std::vector<std::string> names;
    for (const LayerStandardLines& l : stack.lineSets) names.push_back(l.name);
    return names;
  }
  QntLayerCal stack;
};

TEST_F(StackTest, MalArchiveLayoutRoundTrip) {
  // Gives "T" a line, so the compared bytes include a line set that is not empty. It comes before
  // the intensity of Fe is set, since updating a template's peaks resets the intensities measured
  // on it.
  stack.UpdateTemplatePks("T", {assay::TemplateLineStruct(7.47, "Ni", "Ka")});
  stack.standards[0].layers[1].SetI(0, 5.0, 0.5);
  const std::vector<uint8_t> bytes = Store(stack);
  Bytes layout;
  // The header holds version 2, the name, then 2 layers, 1 standard and 2 line sets. The records
  // follow in another order: line sets, fit settings, layers, standards.
  layout.I32(2).Str("Stack").I32(2).I32(1).I32(2);
  for (const LayerStandardLines& l : stack.lineSets) layout.Add(layerstest::StoreLines(l));
  layout.Add(Store(stack.fitSettings));
  for (const LayerCal& l : stack.layers) layout.Add(Store(l));
  layout.Add(Store(stack.standards[0]));
  EXPECT_EQ(bytes, layout.bytes);

  QntLayerCal back;
  Load(bytes, back);
  EXPECT_EQ(Store(back), bytes);
}

TEST_F(StackTest, FileSaveLoadAndDamagedFilesRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("layers_mal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "Stack.mal";
  std::string error;
  ASSERT_TRUE(layers::SaveQntLayerCalFile(path, stack, &error)) << error;
  QntLayerCal back;
  ASSERT_TRUE(layers::LoadQntLayerCalFile(path, back, &error)) << error;
  EXPECT_EQ(Store(back), Store(stack));

  const std::vector<uint8_t> good = Store(stack);
  const auto damaged = dir / "Damaged.mal";
  // The cuts run from an empty file, through one that ends inside the 4-byte version, to one that
  // lacks just its last byte.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, good.size() / 3, good.size() - 1}) {
    SCOPED_TRACE(cut);
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // load below opens it.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(cut));
    QntLayerCal kept = stack;
    error.clear();
    EXPECT_FALSE(layers::LoadQntLayerCalFile(damaged, kept, &error));
    EXPECT_NE(error.find("Damaged.mal"), std::string::npos) << error;
    // A load that fails part way must not leave some of its fields in the caller's calibration.
    EXPECT_EQ(kept, stack);
  }
  // A failed save (no such folder) leaves nothing and says why.
  error.clear();
  EXPECT_FALSE(layers::SaveQntLayerCalFile(dir / "missing" / "X.mal", stack, &error));
  EXPECT_FALSE(error.empty());
  // The saved file is still whole after the refused loads.
  ASSERT_TRUE(layers::LoadQntLayerCalFile(path, back, &error)) << error;
  std::filesystem::remove_all(dir);
}

TEST_F(StackTest, UnknownMalVersionsRefused) {
  // These lie just outside the readable versions 1 and 2, with a negative number besides.
  for (int version : {0, 3, -1}) {
    QntLayerCal kept = stack;
    platform::Archive ar(Bytes().I32(version).Str("X").I32(0).I32(0).I32(0).bytes, "test");
    // Caught by hand because the cause and the name inside the error are checked too; the failure
    // after the call reports a read that went through.
    try {
      kept.Serialize(ar);
      ADD_FAILURE() << version;
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.cause(), ArchiveError::badIndex);
      EXPECT_EQ(e.name(), "QntLayerCalSerialize");
    }
    EXPECT_EQ(kept, stack);
  }
  // Damaged counts are refused before anything is sized.
  for (Bytes b : {Bytes().I32(2).Str("X").I32(-1).I32(0).I32(0), Bytes().I32(2).Str("X").I32(1 << 30).I32(0).I32(0)}) {
    QntLayerCal kept = stack;
    EXPECT_THROW(Load(b.bytes, kept), ArchiveError);
    EXPECT_EQ(kept, stack);
  }
}

// Counts that the file's bytes could hold at 4 bytes each, but whose records
// are missing: the read is refused within the memory of the file's size, not
// after constructing millions of layers, standards or line sets.
TEST_F(StackTest, CountsBeyondTheirRecordsAreRefusedWithinTheFilesMemory) {
  if (!velrixtest::CanLimitMemory()) GTEST_SKIP() << "the address space cannot be limited here";
  constexpr int32_t kCount = (12 << 20) / 4;  // as many as 12 MB of zeros hold at 4 bytes
  // Each case puts 3145728 into one count and leaves the others zero. Version 1 has no line set
  // case, because no line sets follow its header.
  const struct {
    int32_t version, layers, standards, lineSets;
  } cases[] = {{2, kCount, 0, 0}, {2, 0, kCount, 0}, {2, 0, 0, kCount}, {1, kCount, 0, 0}, {1, 0, kCount, 0}};
  for (const auto& c : cases) {
    Bytes b = Bytes().I32(c.version).Str("X").I32(c.layers).I32(c.standards).I32(c.lineSets);
    // The added zeros make each count look possible to a check that allows 4 bytes a record, so
    // the read has to stop at the records themselves.
    b.bytes.resize(b.bytes.size() + (size_t{12} << 20), 0);
    // 256 MB shared by 3145728 records is about 85 bytes each, so building them all in advance
    // would run out of memory.
    const auto run = velrixtest::RunWithMemoryLimit(size_t{256} << 20, [&] {
      QntLayerCal read;
      // Only an ArchiveError counts as a refusal. Running out of memory passes through this
      // handler, and a read that completes throws below, so neither is mistaken for one.
      try {
        Load(b.bytes, read);
      } catch (const ArchiveError&) {
        return;
      }
      throw std::runtime_error("loaded");
    });
    EXPECT_EQ(run, velrixtest::LimitedRun::finished)
        << "version " << c.version << ": " << c.layers << " " << c.standards << " " << c.lineSets;
  }
}

TEST_F(StackTest, ClipboardHoldsTheMalBytes) {
  material::MemoryClipboard clipboard;
  ASSERT_TRUE(stack.CopyToClipboard(clipboard));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(clipboard.GetData(QntLayerCal::GetFormatId(), bytes));
  EXPECT_EQ(bytes, Store(stack));
  EXPECT_EQ(material::GetClipboardFormatName(QntLayerCal::GetFormatId()), "Velrix Multi-Layer Calibration");
  QntLayerCal pasted;
  ASSERT_TRUE(pasted.PasteFromClipboard(clipboard));
  EXPECT_EQ(Store(pasted), bytes);
  // A block that does not read leaves the calibration as it was.
  bytes.resize(bytes.size() / 2);
  clipboard.SetData(QntLayerCal::GetFormatId(), bytes);
  QntLayerCal kept = stack;
  EXPECT_FALSE(kept.PasteFromClipboard(clipboard));
  EXPECT_EQ(Store(kept), Store(stack));
  material::MemoryClipboard empty;
  EXPECT_FALSE(kept.PasteFromClipboard(empty));
}

// The spectra of a multi-layer standard edit as a calibration standard's:
// the edited one takes the sheet's parts and quick drift, the others the
// description parts.
TEST_F(StackTest, EditPropertiesOfAStandardSpectrum) {
  LayerStandardCal& standard = stack.standards[0];
  // The function is given a copy of the spectrum, and its return value says whether to keep the
  // changes. It alters a description, a live time and a drift date, so the test can see which of
  // them reach the other spectrum.
  const auto edit = [](assay::SpectrumStruct& copy, int) {
    copy.spectrum.sample.description = "Coupon";
    copy.spectrum.liveTime = 42.0;
    copy.quickDrift.date = 1234;
    return true;
  };
  // Index 1 is the "U" spectrum, so "T" at index 0 is the one that may take over the description
  // only.
  ASSERT_TRUE(standard.EditProperties(edit, 1, 383));
  EXPECT_EQ(standard.spectra[1].spectrum.liveTime, 42.0);
  EXPECT_EQ(standard.spectra[1].quickDrift.date, 1234);
  EXPECT_EQ(standard.spectra[0].spectrum.sample.description, "Coupon");
  EXPECT_NE(standard.spectra[0].spectrum.liveTime, 42.0);
  EXPECT_EQ(standard.spectra[0].quickDrift.date, 0);
  // A false from the function cancels the edit, and the call reports that.
  EXPECT_FALSE(standard.EditProperties([](assay::SpectrumStruct&, int) { return false; }, 0, 383));
  EXPECT_FALSE(LayerStandardCal(stack).EditProperties(edit, 0, 383));  // no spectra
}

// One layer of a multi-layer standard as a standard of that layer's
// calibration, with the spectra of the templates the calibration holds.
TEST_F(StackTest, CopyLayerAsSingleLayerStandard) {
  // Top uses only "T", so the spectrum of "U" must not come along with it; Base uses both.
  struct Case {
    unsigned layer;
    std::vector<std::string> spectra;
  } cases[] = {{0, {"T"}}, {1, {"T", "U"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    material::MemoryClipboard clipboard;
    ASSERT_TRUE(stack.standards[0].CopyLayerAsStandard(stack, c.layer, clipboard));
    // A copy of the layer's own calibration has matching analytes and no standards yet, so exactly
    // one is expected after the paste.
    assay::MaterialCal target = stack.layers[c.layer].cal;
    ASSERT_TRUE(target.DoPasteStandard(clipboard));
    ASSERT_EQ(target.GetNStandards(), 1u);
    const assay::StandardCal& pasted = target.GetCalStandard(0);
    EXPECT_EQ(pasted.name, "S1");
    const material::BaseStandardCal& entry = stack.standards[0].layers[c.layer];
    EXPECT_EQ(pasted.thickness, entry.thickness);
    for (unsigned a = 0; a < entry.GetNAnalytes(); ++a) {
      EXPECT_EQ(pasted.GetC(a), entry.GetC(a));
      EXPECT_EQ(pasted.GetI(a), entry.GetI(a));
    }
    std::vector<std::string> names;
    for (unsigned i = 0; i < pasted.GetNSpectra(); ++i) names.push_back(pasted.GetSpecStruct(i).name);
    EXPECT_EQ(names, c.spectra);
  }
  material::MemoryClipboard clipboard;
  // The stack has layers 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(stack.standards[0].CopyLayerAsStandard(stack, 2, clipboard));
}

TEST_F(StackTest, VersionOneGetsALineSetPerTemplateAndDefaultFitSettings) {
  Bytes v1;
  // The last number is 99, yet no line sets follow: a reader that took it for a count would run
  // into the layer records.
  v1.I32(1).Str("Old").I32(2).I32(1).I32(99);
  for (const LayerCal& l : stack.layers) v1.Add(Store(l));
  LayerStandardCal s = stack.standards[0];
  s.spectra.clear();
  v1.Add(Store(s));
  QntLayerCal back;
  // A value other than the default, so the comparison at the end shows that reading version 1
  // resets the fit settings and does not just leave them.
  back.fitSettings.extractionMode = 3;
  Load(v1.bytes, back);
  EXPECT_EQ(back.name, "Old");
  ASSERT_EQ(back.layers.size(), 2u);
  EXPECT_EQ(back.layers[1].cal.name, "BaseCal");
  ASSERT_EQ(back.standards.size(), 1u);
  // Stored without line sets: one empty set per template of the layers
  // read, so that the standards' intensities can be taken again.
  ASSERT_EQ(back.lineSets.size(), 2u);
  EXPECT_EQ(back.lineSets[0].name, "T");
  EXPECT_EQ(back.lineSets[1].name, "U");
  EXPECT_EQ(back.lineSets[0].GetNLines(), 0u);
  EXPECT_EQ(back.fitSettings, assay::QNTProfileFitSettings());
}

TEST_F(StackTest, OldLineSetsCompletedAndSpectraRemarked) {
  // Line sets of energies only, as the older record held them: "U" gains a
  // line at Zn's peak, so the standard's spectrum of "U" no longer matches.
  stack.standards[0].layers[1].SetI(1, 80.0, 1.0);
  Bytes b;
  b.I32(2).Str("Stack").I32(2).I32(1).I32(2);
  const double zn = stack.layers[1].cal.GetBaseCalAnalyte(1).peakEnergy;
  // Each old set is written as the number 1, its count of energies, the energies and the name; "T"
  // has none and "U" has one.
  b.I32(1).I32(0).Str("T");
  b.I32(1).I32(1).F64(zn).Str("U");
  b.Add(Store(stack.fitSettings));
  for (const LayerCal& l : stack.layers) b.Add(Store(l));
  b.Add(Store(stack.standards[0]));
  QntLayerCal back;
  Load(b.bytes, back);
  ASSERT_EQ(back.GetLineSetNum("U"), 1);
  ASSERT_EQ(back.lineSets[1].GetNLines(), 1u);
  // Only the energy was stored. The element was found by matching it with the peak of the stack's
  // Zn analyte.
  EXPECT_EQ(back.lineSets[1].GetLine(0).GetElement(), "Zn");
  const LayerStandardCal& s = back.standards[0];
  const int sp = s.GetSpectrumNum("U");
  ASSERT_GE(sp, 0);
  EXPECT_EQ(s.spectra[static_cast<size_t>(sp)].spectrum.markedPks.GetNumPks(), 1u);
  EXPECT_EQ(s.layers[1].GetI(1), 0.0);  // intensities of "U" reset
}

TEST_F(StackTest, InsertLayerBeyondTheEndKeepsStandardsInStep) {
  // Index 5 in a stack of two: places 2, 3 and 4 are filled with empty layers and the new one
  // becomes the sixth. The standard has to gain the same four entries.
  stack.InsertLayer(5, MakeLayer("Far", MakeCal("FarCal", {{"Ca", "V"}})));
  ASSERT_EQ(stack.layers.size(), 6u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(stack.layers[i], LayerCal()) << i;
  ExpectInStep();
  EXPECT_EQ(stack.standards[0].layers[5].GetNAnalytes(), 1u);
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[0].GetC(0), 60.0);
  EXPECT_EQ(LineSetNames(), (std::vector<std::string>{"T", "U", "V"}));
}

TEST_F(StackTest, RemoveLayerDropsSpectraAndLineSetsOfUnheldTemplates) {
  // Base alone holds "U"; both hold "T".
  stack.RemoveLayer(1);
  ExpectInStep();
  EXPECT_GE(stack.standards[0].GetSpectrumNum("T"), 0);
  EXPECT_LT(stack.standards[0].GetSpectrumNum("U"), 0);
  EXPECT_EQ(LineSetNames(), std::vector<std::string>{"T"});
  // With Top gone too, no layer holds "T" any more, so the last spectrum and line set go as well.
  stack.RemoveLayer(0);
  EXPECT_TRUE(stack.standards[0].spectra.empty());
  EXPECT_TRUE(stack.lineSets.empty());
  ExpectInStep();
}

TEST_F(StackTest, MoveLayerMovesEveryStandardsEntry) {
  stack.MoveLayer(0, 1);
  EXPECT_EQ(stack.layers[0].name, "Base");
  ExpectInStep();
  // The concentration set on layer 0 is now found on layer 1, so the entry went with its layer.
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[1].GetC(0), 60.0);
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[0].thickness, 1e-4);
}

TEST_F(StackTest, SetLayerCalResetsEntryOnlyWhenTheCountChanges) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> analytes;
    bool entryKept;
    bool spectrumUKept;
  };
  const Case cases[] = {
      {"same count", {{"Ca", "U"}, {"Ti", "U"}}, true, true},
      {"other count", {{"Ca", "T"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QntLayerCal cal = stack;
    cal.standards[0].layers[1].SetC(0, 5.0, 0.0);
    cal.SetLayerCal(1, MakeCal("New", c.analytes));
    // ExpectInStep looks only at the fixture's stack, so the edited layers and standards are lent
    // to it for the check and swapped back afterwards.
    stack.layers.swap(cal.layers);
    stack.standards.swap(cal.standards);
    ExpectInStep();
    stack.layers.swap(cal.layers);
    stack.standards.swap(cal.standards);
    EXPECT_EQ(cal.standards[0].layers[1].GetC(0) == 5.0, c.entryKept);
    EXPECT_EQ(cal.standards[0].GetSpectrumNum("U") >= 0, c.spectrumUKept);
    EXPECT_GE(cal.GetLineSetNum("U"), 0);  // line sets are left as they are
  }
}

TEST_F(StackTest, AnalyteEditingKeepsColumnsInStep) {
  const int added = stack.AddAnalyte(0);
  ASSERT_GE(added, 0);
  ExpectInStep();
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[0].GetC(0), 60.0);

  // Ni and Cu change places: the 60 of Ni moves to column 1 and the 33 of Cu to column 0.
  stack.MoveAnalyte(0, 0, 1);  // Cu Ni ...
  ExpectInStep();
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[0].GetC(1), 60.0);
  EXPECT_DOUBLE_EQ(stack.standards[0].layers[0].GetI(0), 33.0);

  // Zn is the last analyte of "U": its spectrum and line set go with it.
  stack.RemoveAnalyte(1, 1);
  ExpectInStep();
  EXPECT_LT(stack.standards[0].GetSpectrumNum("U"), 0);
  EXPECT_LT(stack.GetLineSetNum("U"), 0);
  // Fe is not the last analyte of "T" in the stack: the spectrum stays.
  stack.RemoveAnalyte(1, 0);
  ExpectInStep();
  EXPECT_GE(stack.standards[0].GetSpectrumNum("T"), 0);
  EXPECT_GE(stack.GetLineSetNum("T"), 0);
}

TEST_F(StackTest, SetAnalyteToAnotherTemplateDropsTheOldOne) {
  material::BaseAnalyteCal zn = stack.layers[1].cal.GetBaseCalAnalyte(1);
  // The instrument name is what links an analyte to its template. Zn was the only analyte on "U",
  // so the change empties "U" and brings in "W".
  zn.instrumentName = "W";
  stack.SetAnalyte(1, 1, zn);
  EXPECT_LT(stack.standards[0].GetSpectrumNum("U"), 0);
  EXPECT_EQ(LineSetNames(), (std::vector<std::string>{"T", "W"}));
}

TEST_F(StackTest, UpdateTemplatePksResetsEveryStandard) {
  LayerStandardCal bare(stack);  // no spectra
  bare.name = "Bare";
  // Two intensities on different templates: the one of Ni on "T" must be cleared and the one of Zn
  // on "U" must stay, even though this standard has no spectra.
  bare.layers[0].SetI(0, 9.0, 1.0);
  bare.layers[1].SetI(1, 4.0, 1.0);  // Zn on "U"
  stack.standards.push_back(bare);
  stack.layers[0].cal.GetBaseCalAnalyte(0).driftCorrection = 1.2;
  // The lines are given with the higher energy first, so the check below shows that the set sorts
  // them: 7.5 before 8.0.
  stack.UpdateTemplatePks("T", {assay::TemplateLineStruct(8.0, "Cu", "Ka"), assay::TemplateLineStruct(7.5, "Ni", "Ka")});
  const LayerStandardLines& t = stack.lineSets[static_cast<size_t>(stack.GetLineSetNum("T"))];
  ASSERT_EQ(t.GetNLines(), 2u);
  EXPECT_LT(t.GetLine(0).energy, t.GetLine(1).energy);
  EXPECT_EQ(stack.standards[1].layers[0].GetI(0), 0.0);
  EXPECT_EQ(stack.standards[1].layers[1].GetI(1), 4.0);
  EXPECT_EQ(stack.layers[0].cal.GetBaseCalAnalyte(0).driftCorrection, 1.0);
  const auto& spectrum = stack.standards[0].spectra[static_cast<size_t>(stack.standards[0].GetSpectrumNum("T"))];
  EXPECT_EQ(spectrum.spectrum.markedPks.GetNumPks(), 2u);
}

TEST_F(StackTest, UniqueNames) {
  std::string layer;
  stack.layers[0].name = "New Layer";
  stack.layers[1].name = "New Layer1";
  // An empty name asks for the default one. "New Layer" and "New Layer1" are taken, so the result
  // ends in 2.
  stack.GetUniqueLayerName(layer);
  EXPECT_EQ(layer, "New Layer2");

  stack.standards[0].name = "New Multi-Layer Standard";
  std::string standard = "New Multi-Layer Standard";
  // A name that is taken gets a number at its end. For standards the numbers start at 0, where
  // those of layers start at 1.
  stack.GetUniqueStandardName(standard);
  EXPECT_EQ(standard, "New Multi-Layer Standard0");
  EXPECT_FALSE(stack.CanUseStandardName("New Multi-Layer Standard"));
  EXPECT_TRUE(stack.CanUseStandardName(standard));
}

}  // namespace
