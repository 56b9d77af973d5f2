/*
 * Checks how a MaterialCal keeps its analytes, templates, standards and spectra consistent while
 * each of them is edited, moved, loaded or pasted. Most tests build a small calibration with
 * CalOn, change it through one call and then compare the lists of template and spectrum names, and
 * often the concentration columns, with what should be left. The link between the parts is the
 * template name: an analyte carries it, a template is made for it, and a standard files its
 * spectra under it. Column i of a standard belongs to analyte i, so operations on analytes are
 * checked on the standards too.
 */
#include <gtest/gtest.h>

#include "assay/materialcal.h"
#include "caltest_support.h"
#include "material/fpreduction.h"

using namespace assay;
using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assaytest::MakeSpectrum;

namespace {

// Names come in index order, so comparing the result with a literal list checks the order of the
// templates as well as which ones exist.
std::vector<std::string> TemplateNames(const MaterialCal& cal) {
  std::vector<std::string> names;
  for (unsigned t = 0; t < cal.GetNTemplates(); ++t) names.push_back(cal.GetTemplate(t).GetName());
  return names;
}

std::vector<std::string> SpectrumNames(const StandardCal& standard) {
  std::vector<std::string> names;
  for (unsigned s = 0; s < standard.GetNSpectra(); ++s) names.push_back(standard.GetSpecStruct(s).name);
  return names;
}

// A calibration of analytes on the given templates, one standard holding a
// spectrum of every template, concentrations 10, 20, ... per column.
MaterialCal CalOn(const std::vector<std::string>& templates) {
  MaterialCal cal;
  // One symbol per analyte, taken by position, so a caller may pass at most seven template names.
  const char* elements[] = {"Ca", "Ti", "Cr", "Fe", "Ni", "Cu", "Zn"};
  // The peak energy is 3.0 keV plus the index, so analyte 0 lies at 3.0, analyte 1 at 4.0 and
  // analyte 2 at 5.0. Later tests count on these values. Inserting an analyte also makes its
  // template when the name is new.
  for (size_t i = 0; i < templates.size(); ++i)
    cal.InsertAnalyte(static_cast<unsigned>(i), MakeAnalyte(elements[i], templates[i], 3.0 + static_cast<double>(i)));
  cal.AddStandard();
  StandardCal& standard = cal.GetCalStandard(0);
  // The loops run over the analyte and template counts, so the analytes have to be in place before
  // this point.
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) standard.SetC(i, 10.0 * (i + 1), 0.0);
  // The loop goes over templates, not analytes: two analytes on "A" give the standard a single
  // spectrum named "A".
  for (unsigned t = 0; t < cal.GetNTemplates(); ++t) standard.SetSpectrum(cal.GetTemplate(t).GetName(), MakeSpectrum());
  return cal;
}

}  // namespace

TEST_F(CalTest, AddAnalyteToAnEmptyCalibrationMakesTheDefaultTemplate) {
  MaterialCal cal;
  EXPECT_EQ(cal.AddAnalyte(), 0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).instrumentName, "Default");
  EXPECT_FALSE(cal.GetBaseCalAnalyte(0).element.empty());
  ASSERT_EQ(TemplateNames(cal), std::vector<std::string>{"Default"});
  // Equality with a default-constructed InstrumentCal shows that the template got its name and no
  // stored settings.
  EXPECT_EQ(cal.GetTemplate(0).settings.mcaSettings, InstrumentCal());
  // A second analyte takes the calibration's first template and another element.
  EXPECT_EQ(cal.AddAnalyte(), 1);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).instrumentName, "Default");
  EXPECT_NE(cal.GetBaseCalAnalyte(1).element, cal.GetBaseCalAnalyte(0).element);
  EXPECT_EQ(cal.GetNTemplates(), 1u);
}

TEST_F(CalTest, NewTemplatesComeFromTheUsersStore) {
  AcqSettings stored;
  stored.name = "Stored";
  stored.mcaSettings.bins = 1024;
  stored.mcaSettings.energy = 20.0;
  // The store has to be written before the first analyte is added, because the settings are
  // fetched when the template is made.
  ASSERT_TRUE(stored.WriteINITemplate(nullptr, nullptr, nullptr, nullptr));

  MaterialCal cal;
  cal.AddAnalyte();
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).instrumentName, "Stored");  // the store's first template
  ASSERT_EQ(cal.GetNTemplates(), 1u);
  // The 1024 bins prove that the settings were taken over along with the name.
  EXPECT_EQ(cal.GetTemplate(0).settings.mcaSettings.bins, 1024);
  // A name the store lacks gets the name alone.
  cal.InsertAnalyte(1, MakeAnalyte("Fe", "Elsewhere", 6.4));
  EXPECT_EQ(cal.GetTemplate(1).GetName(), "Elsewhere");
  EXPECT_EQ(cal.GetTemplate(1).settings.mcaSettings, InstrumentCal());
  // Names no analyte uses make no template.
  EXPECT_EQ(cal.EnsureTemplate("Unused"), -1);
  EXPECT_EQ(cal.EnsureTemplate(""), -1);
  // For a name in use the call returns the index of the template that is already there and adds no
  // second one.
  EXPECT_EQ(cal.EnsureTemplate("Elsewhere"), 1);
}

TEST_F(CalTest, TemplateChangesKeepTemplatesAndSpectraInStep) {
  // The steps run on one calibration, so each starts from what the step before left behind. Their
  // order matters: A is given up only once both analytes have moved to B.
  struct Step {
    unsigned analyte;
    std::string newTemplate;
    std::vector<std::string> templates;  // afterwards
    std::vector<std::string> spectra;    // of the standard afterwards
  } steps[] = {
      // Analyte 1 still uses A: A and its spectrum stay, B is made.
      {0, "B", {"A", "B"}, {"A"}},
      // Now nobody uses A: template and spectrum go.
      {1, "B", {"B"}, {}},
      // Same name again: nothing changes.
      {1, "B", {"B"}, {}},
  };
  MaterialCal cal = CalOn({"A", "A"});
  ASSERT_EQ(SpectrumNames(cal.GetCalStandard(0)), std::vector<std::string>{"A"});
  for (const Step& step : steps) {
    // The edit is made on a copy, so the calibration still holds the old template name when
    // SetAnalyte is called and both names are known at that moment.
    material::BaseAnalyteCal a = cal.GetBaseCalAnalyte(step.analyte);
    a.instrumentName = step.newTemplate;
    cal.SetAnalyte(step.analyte, a);
    EXPECT_EQ(TemplateNames(cal), step.templates);
    // A template made for a new name brings no spectrum with it: after the first step B is among
    // the templates but not among the spectra.
    EXPECT_EQ(SpectrumNames(cal.GetCalStandard(0)), step.spectra);
  }
  cal.SetAnalyte(9, MakeAnalyte("Zn", "C", 8.6));  // beyond the end: ignored
  EXPECT_EQ(cal.GetNAnalytes(), 2u);
  // The ignored call must not leave a template C behind either.
  EXPECT_EQ(TemplateNames(cal), std::vector<std::string>{"B"});
}

TEST_F(CalTest, RemoveAnalyteKeepsColumnsTemplatesAndSpectraInStep) {
  struct Case {
    std::vector<std::string> templates;
    unsigned removed;
    std::vector<std::string> templatesAfter;
    std::vector<std::string> spectraAfter;
    std::vector<double> concentrationsAfter;
  } cases[] = {
      {{"A", "B"}, 0, {"B"}, {"B"}, {20.0}},          // the only analyte of A
      {{"A", "A", "B"}, 1, {"A", "B"}, {"A", "B"}, {10.0, 30.0}},
      {{"A", "B"}, 5, {"A", "B"}, {"A", "B"}, {10.0, 20.0}},  // beyond the end
  };
  for (const Case& c : cases) {
    MaterialCal cal = CalOn(c.templates);
    // A reduction is chosen before the removal because it keeps an analyte count of its own, which
    // is compared with the calibration's at the end of the loop.
    cal.SetReduction(material::FundamentalParameters);
    cal.RemoveAnalyte(c.removed);
    EXPECT_EQ(TemplateNames(cal), c.templatesAfter);
    const StandardCal& standard = cal.GetCalStandard(0);
    EXPECT_EQ(SpectrumNames(standard), c.spectraAfter);
    // The count must match before the loop below uses it to index the expected values. For A, A, B
    // with analyte 1 removed, the columns 10, 20, 30 become 10, 30.
    ASSERT_EQ(standard.GetNAnalytes(), c.concentrationsAfter.size());
    for (unsigned i = 0; i < standard.GetNAnalytes(); ++i) EXPECT_DOUBLE_EQ(standard.GetC(i), c.concentrationsAfter[i]);
    EXPECT_EQ(cal.ownStandard.GetNAnalytes(), cal.GetNAnalytes());
    EXPECT_EQ(cal.GetReduction()->GetNAnalytes(), cal.GetNAnalytes());
  }
}

TEST_F(CalTest, MoveAndSwapAnalytes) {
  MaterialCal cal = CalOn({"A", "A", "A"});
  // Ca, Ti, Cr becomes Ti, Cr, Ca: the analytes in between move up by one, and the concentrations
  // 10, 20, 30 turn into 20, 30, 10.
  cal.MoveAnalyte(0, 2);
  EXPECT_EQ(cal.GetBaseCalAnalyte(2).element, "Ca");
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).element, "Ti");
  EXPECT_DOUBLE_EQ(cal.GetCalStandard(0).GetC(2), 10.0);  // the column moved with it
  EXPECT_DOUBLE_EQ(cal.GetCalStandard(0).GetC(0), 20.0);

  // Swapping exchanges the records alone: column 0 still holds what it held.
  cal.SwapAnalytes(0, 1);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).element, "Cr");
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).element, "Ti");
  // 20.0 was entered for Ti, which is now analyte 1, while Cr stands at index 0. A caller that
  // wants the columns to follow the analyte needs MoveAnalyte.
  EXPECT_DOUBLE_EQ(cal.GetCalStandard(0).GetC(0), 20.0);
}

TEST_F(CalTest, InsertAnalyteAndStandardBeyondTheEnd) {
  MaterialCal cal = CalOn({"A"});
  // One analyte exists, so inserting at 3 also fills positions 1 and 2. The index asked for is
  // returned, not one cut down to the old end.
  EXPECT_EQ(cal.InsertAnalyte(3, MakeAnalyte("Fe", "A", 6.4)), 3);
  EXPECT_EQ(cal.GetNAnalytes(), 4u);
  EXPECT_EQ(cal.GetBaseCalAnalyte(3).element, "Fe");
  EXPECT_EQ(cal.GetCalStandard(0).GetNAnalytes(), 4u);
  EXPECT_EQ(cal.ownStandard.GetNAnalytes(), 4u);

  cal.AddStandard();
  EXPECT_EQ(cal.GetCalStandard(1).name, "New Standard1");
  // Four columns, to match the four analytes the calibration has by now.
  StandardCal s(4);
  s.name = "Five";
  // With two standards present, inserting at 5 fills 2, 3 and 4 as well, which makes six.
  EXPECT_EQ(cal.InsertStandard(5, s), 5);
  EXPECT_EQ(cal.GetNStandards(), 6u);
  EXPECT_EQ(cal.GetCalStandard(5).name, "Five");
  cal.SwapStandards(0, 5);
  EXPECT_EQ(cal.GetCalStandard(0).name, "Five");
  EXPECT_EQ(cal.GetCalStandard(5).GetNSpectra(), 1u);  // spectra travel with their standard
  EXPECT_TRUE(cal.HasSpectra());
  // After the swap the standard at 5 is the one CalOn gave a spectrum, so with it the last
  // spectrum of the calibration goes.
  cal.RemoveStandard(5);
  EXPECT_FALSE(cal.HasSpectra());
}

TEST_F(CalTest, TemplateLookups) {
  MaterialCal cal = CalOn({"A", "", "B", "A"});
  // The list starts with an entry to show that names are appended, not replaced. The empty
  // template name is left out, and A is listed once although analytes 0 and 3 use it.
  std::vector<std::string> names{"Z"};
  cal.LoadTemplateStrs1(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Z", "A", "B"}));
  // The result is the index of an analyte, not of a template. The comparison is case-sensitive, as
  // the next line shows.
  EXPECT_EQ(cal.FindFirstAnalyteAcqTemplate("B"), 2);
  EXPECT_EQ(cal.FindFirstAnalyteAcqTemplate("b"), -1);

  // Analyte 2 (template B) has its peak at 5.0 keV and a 0.5 keV window.
  cal.GetBaseCalAnalyte(2).peakWidth = 0.5;
  struct Case {
    double energy;
    // The window reaches half its width to each side, 5.0 ± 0.25, with both ends included. 3.0 is
    // the peak of analyte 0, but that one is on template A, so it does not count for B.
    int analyte;
  } cases[] = {{5.0, 2}, {5.25, 2}, {4.75, 2}, {5.2500001, -1}, {3.0, -1}};
  for (const Case& c : cases) EXPECT_EQ(cal.FindFirstAnalyteInRange("B", c.energy), c.analyte) << c.energy;
}

TEST_F(CalTest, CleanTemplatesOnLoadingDropsUnusedTemplatesAndTheirSpectra) {
  // Templates A, C and one of empty name; the analytes use only A. The
  // archive read cleans up: C goes, the standards' spectra of C with it.
  MaterialCal writer = CalOn({"A"});
  writer.GetTemplate(0).lines.AddLine(3.0, "Ca", "Ka");
  TemplateStruct c;
  c.settings.name = "C";
  c.lines.AddLine(4.0, "Ti", "Ka");
  TemplateStruct unnamed;
  StandardCal& standard = writer.GetCalStandard(0);
  // The standard already has its spectrum of A at index 0, so this one lands at index 1, where the
  // MarkPeaks call below finds it.
  standard.SetSpectrum("C", MakeSpectrum());
  c.lines.MarkPeaks(standard.GetSpecStruct(1).spectrum);

  // Build the three-template archive through the template records.
  assaytest::Bytes layout;
  {
    platform::Archive head;
    material::BaseMaterial& base = writer;
    base.Serialize(head);
    layout.Add(head.TakeBuffer());
  }
  layout.I32(5).Str("").I32(1).I32(1).I32(3).I32(0).Str("");
  layout.Add(assaytest::Store(writer.ownStandard)).Add(assaytest::Store(writer.fitSettings));
  layout.Add(assaytest::Store(writer.GetBaseCalAnalyte(0))).Add(assaytest::Store(writer.GetCalStandard(0)));
  layout.Add(assaytest::StoreTemplate(writer.GetTemplate(0), writer));
  // The templates go in last, after the analyte and the standard. The order of these Add calls is
  // the order the read expects.
  layout.Add(assaytest::StoreTemplate(c, writer)).Add(assaytest::StoreTemplate(unnamed, writer));

  MaterialCal read;
  assaytest::Load(layout.bytes, read);
  EXPECT_EQ(TemplateNames(read), std::vector<std::string>{"A"});
  EXPECT_EQ(SpectrumNames(read.GetCalStandard(0)), std::vector<std::string>{"A"});
  // The spectrum of A had no marks for its template's line: marked now.
  EXPECT_EQ(read.GetCalStandard(0).GetSpecStruct(0).spectrum.markedPks.GetNumPks(), 1u);
}

TEST_F(CalTest, StandardRemoveAnalyteDropsASpectrumOnlyWhenItsTemplateIsFree) {
  MaterialCal cal = CalOn({"A", "A", "B"});
  // A copy, so the removal does not touch the calibration. The calibration still has all three
  // analytes during the call, and the standard consults it to see whether another one uses the
  // same template.
  StandardCal standard = cal.GetCalStandard(0);
  standard.RemoveAnalyte(cal, 0);  // analyte 1 still uses A
  EXPECT_EQ(SpectrumNames(standard), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(standard.GetNAnalytes(), 2u);
  standard = cal.GetCalStandard(0);
  standard.RemoveAnalyte(cal, 2);
  EXPECT_EQ(SpectrumNames(standard), std::vector<std::string>{"A"});
}

TEST_F(CalTest, StandardSpectraAreMarkedWithTheirTemplatesLines) {
  MaterialCal cal = CalOn({"A", "A"});
  // The lines are added with the higher energy first, while the marked peaks are expected in
  // ascending order: Ca at 3.7, then Fe at 6.4.
  cal.GetTemplate(0).lines.AddLine(6.4, "Fe", "Ka");
  cal.GetTemplate(0).lines.AddLine(3.7, "Ca", "Ka");
  StandardCal& standard = cal.GetCalStandard(0);
  // Intensity and drift get values other than the ones a reset leaves, 0.0 and 1.0, so that the
  // reset can be seen.
  standard.SetI(0, 50.0, 1.0);
  cal.GetBaseCalAnalyte(0).driftCorrection = 0.9;

  // One marked peak where the template has two: marked again, intensities
  // and drift of the template's analytes reset.
  standard.GetSpecStruct(0).spectrum.markedPks.AddPk(velrixeds::MarkedPk{});
  cal.EnsureStandardPks(standard);
  const velrixeds::MarkedPksStruct& pks = standard.GetSpecStruct(0).spectrum.markedPks;
  ASSERT_EQ(pks.GetNumPks(), 2u);
  EXPECT_DOUBLE_EQ(pks.GetPk(0).energy, 3.7);
  EXPECT_EQ(pks.GetPk(1).elementSymbol, "Fe");
  EXPECT_GT(pks.GetPk(1).height, 0.0);  // counts above background at the line
  EXPECT_DOUBLE_EQ(standard.GetI(0), 0.0);
  EXPECT_DOUBLE_EQ(cal.GetBaseCalAnalyte(0).driftCorrection, 1.0);

  // Matching counts are left alone, whatever the energies.
  standard.SetI(0, 50.0, 1.0);
  standard.GetSpecStruct(0).spectrum.markedPks.GetPk(0).energy = 2.0;
  cal.EnsureStandardPks(standard);
  EXPECT_DOUBLE_EQ(standard.GetI(0), 50.0);
  EXPECT_DOUBLE_EQ(standard.GetSpecStruct(0).spectrum.markedPks.GetPk(0).energy, 2.0);

  EXPECT_FALSE(cal.MarkStandard(standard, "Missing"));
  // Unlike EnsureStandardPks, this call marks again even when the counts agree: the peak set to
  // 2.0 returns to 3.7.
  EXPECT_TRUE(cal.MarkStandard(standard, "A"));
  EXPECT_DOUBLE_EQ(standard.GetSpecStruct(0).spectrum.markedPks.GetPk(0).energy, 3.7);
}

TEST_F(CalTest, PastedStandardKeepsOnlyTheCalibrationsTemplates) {
  MaterialCal source = CalOn({"A", "B"});
  source.GetCalStandard(0).name = "Pasted";
  source.GetCalStandard(0).SetI(1, 7.0, 0.5);
  material::MemoryClipboard clipboard;
  ASSERT_TRUE(source.GetCalStandard(0).CopyBin(source, clipboard));

  // The target has the analytes in the other order and no template B.
  MaterialCal target;
  target.InsertAnalyte(0, MakeAnalyte("Ti", "A", 4.0));
  target.InsertAnalyte(1, MakeAnalyte("Ca", "A", 3.0));
  // One line on the target's template, so the pasted spectrum of A must come out with one marked
  // peak.
  target.GetTemplate(0).lines.AddLine(4.0, "Ti", "Ka");
  ASSERT_TRUE(target.CanPasteStandard(clipboard));
  std::optional<std::string> name = target.DoPasteStandard(clipboard);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "Pasted");
  const StandardCal& pasted = target.GetCalStandard(0);
  EXPECT_EQ(SpectrumNames(pasted), std::vector<std::string>{"A"});
  EXPECT_EQ(pasted.GetSpecStruct(0).spectrum.markedPks.GetNumPks(), 1u);
  // Columns are matched by analyte, not by position: Ti was column 1 in the source, with 20.0 and
  // intensity 7.0, and is column 0 here.
  EXPECT_DOUBLE_EQ(pasted.GetC(0), 20.0);  // Ti's column
  EXPECT_DOUBLE_EQ(pasted.GetI(0), 7.0);
  EXPECT_DOUBLE_EQ(pasted.GetC(1), 10.0);
  EXPECT_EQ(TemplateNames(target), std::vector<std::string>{"A"});
}

TEST_F(CalTest, LineChecksAgainstTheAnalytes) {
  MaterialCal cal = CalOn({"A", "A"});  // peaks at 3.0 and 4.0 keV
  struct Case {
    std::vector<double> lines;
    bool unique;
  } cases[] = {
      {{}, false},
      {{3.0, 4.0}, true},
      {{3.4, 9.0, 12.0}, false},  // both nearest to 3.4 although other lines are free
      {{2.9, 4.1, 7.0}, true},
  };
  for (const Case& c : cases) {
    TemplateLinesStruct lines;
    for (double e : c.lines) lines.AddLine(e, "", "");
    EXPECT_EQ(lines.AllLinesUnique("A", cal), c.unique);
    // With no analyte on the template there is nothing to clash, so the answer is true even for an
    // empty set of lines.
    EXPECT_TRUE(lines.AllLinesUnique("Unused", cal));
  }

  // Lines of energies only get the analytes' symbols.
  TemplateLinesStruct old;
  for (double e : {3.05, 4.0, 6.0}) old.AddLine(e, "", "");
  old.UpdateOldLineSet("A", cal);
  EXPECT_EQ(old.GetLine(0).GetElement(), "Ca");
  EXPECT_EQ(old.GetLine(1).GetElement(), "Ti");
  EXPECT_EQ(old.GetLine(2).GetElement(), " ");  // in no analyte's window

  velrixeds::Spectrum spectrum = MakeSpectrum();
  old.MarkPeaks(spectrum);
  TemplateLinesStruct fromPeaks;
  fromPeaks.SetMarkedLines(spectrum);
  // The lines must survive the way into marked peaks and back unchanged, including the one whose
  // symbol is a blank.
  EXPECT_FALSE(fromPeaks != old);
}

TEST_F(CalTest, CalibrationComparisonSeesEveryPart) {
  MaterialCal base = CalOn({"A", "B"});
  // Each entry alters one part of the calibration. A new member that counts for equality needs an
  // entry here.
  std::vector<std::function<void(MaterialCal&)>> changes = {
      [](MaterialCal& c) { c.name = "Other"; },
      [](MaterialCal& c) { c.auxText = "x"; },
      [](MaterialCal& c) { c.thicknessAnalyte = "Ca"; },
      [](MaterialCal& c) { c.ownStandard.density = 2.0; },
      [](MaterialCal& c) { c.SetReduction(material::FundamentalParameters); },
      [](MaterialCal& c) { c.fitSettings.extractionMode = 2; },
      [](MaterialCal& c) { c.GetBaseCalAnalyte(1).peakWidth = 0.5; },
      [](MaterialCal& c) { c.GetCalStandard(0).SetI(0, 1.0, 0.0); },
      [](MaterialCal& c) { c.GetTemplate(1).lines.AddLine(1.0, "", ""); },
      [](MaterialCal& c) { c.InsertKnown(0, material::KnownConstituent("SiO2", 50.0)); },
  };
  MaterialCal copy(base);
  EXPECT_EQ(copy != base, 0);
  for (size_t i = 0; i < changes.size(); ++i) {
    MaterialCal changed(base);
    changes[i](changed);
    // Each change starts from a fresh copy. A difference also proves that the copy does not share
    // the altered part with the original, since otherwise both would have changed alike.
    EXPECT_EQ(changed != base, 1) << i;
  }
  MaterialCal reset(base);
  reset.Default();
  // The counts are unsigned, so a sum of zero means that each of the three is zero.
  EXPECT_EQ(reset.GetNAnalytes() + reset.GetNStandards() + reset.GetNTemplates(), 0u);
}
