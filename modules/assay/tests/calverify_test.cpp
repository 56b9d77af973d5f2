// Intensity assignment from marked and fitted spectra, template line
// updates and the calibration checks.
#include <cmath>
#include <functional>

#include "../../../main/spectrum/fit/tests/synthspectrum.h"
#include "caltest_support.h"
#include "material/fpreduction.h"

namespace {

using assaytest::CalTest;
using assaytest::MakeAnalyte;
using assay::MaterialCal;
using assay::QNTProfileFitSettings;
using assay::SpectrumStruct;

// A calibration with Fe and Ni measured with template "T" (30 keV source
// with a continuum, 4096 channels of 30 keV), one line per analyte.
MaterialCal TwoAnalyteCal() {
  MaterialCal cal;
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "T", 6.40, 0.3));
  cal.InsertAnalyte(1, MakeAnalyte("Ni", "T", 7.47, 0.3));
  // Both analytes name template "T", and inserting them has made it, so index 0 is valid here and
  // serves both.
  assay::TemplateStruct& t = cal.GetTemplate(0);
  t.settings.spectrum.source.voltage = 30.0;
  // The continuum falls to zero at the source's voltage. It must not be empty, since VerifyCal
  // reports a template without a source spectrum.
  t.settings.spectrum.source.continuum = {{1.0, 1.0}, {30.0, 0.0}};
  // 30 keV over 4096 channels is about 7.3 eV per channel, so the limit of three channels between
  // analyte peaks is about 22 eV.
  t.settings.mcaSettings.bins = 4096;
  t.settings.mcaSettings.energy = 30.0;
  // One line stands at each analyte's peak energy, so VerifyCal finds nothing here until a test
  // spoils the calibration.
  cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.47, "Ni", "Ka")});
  return cal;
}

// A synthetic spectrum of 10 eV channels with an Fe line of known area on
// a flat continuum of 20 counts per channel, whose background is known.
SpectrumStruct FeSpectrum(double areaCounts, double liveTimeS) {
  synth::SpectrumModel model;
  model.lines = {{6.40, areaCounts}};
  model.linearA = 20.0;
  // Rounded expected counts are used and not random draws, so the results are the same in each
  // run.
  const std::vector<uint32_t> counts = synth::Rounded(model.Expected());
  SpectrumStruct entry;
  // The entry's name ties it to the analytes of template "T"; AssignI leaves those of other
  // templates alone.
  entry.name = "T";
  entry.spectrum.SetData(static_cast<unsigned>(counts.size()), counts.data(), liveTimeS, liveTimeS);
  entry.spectrum.gain = model.gain;
  entry.spectrum.offset = model.offset;
  // The exact continuum serves as the background, so the area tests do not depend on a background
  // estimate.
  entry.spectrum.bck = synth::Rounded(model.Continuum());
  return entry;
}

// A fitted Gaussian marked peak.
velrixeds::MarkedPk FittedPk(double energyKeV, const char* symbol, double height, double width, double heightError,
                             double widthError) {
  velrixeds::MarkedPk pk;
  pk.energy = energyKeV;
  pk.elementSymbol = symbol;
  pk.height = height;
  pk.width = width;
  pk.heightError = heightError;
  pk.widthError = widthError;
  // The fit range is what makes the peak count as fitted. FittedPeakModes sets both ends to 0 to
  // get an unfitted peak with the same height, width and errors.
  pk.fitLow = energyKeV - 0.5;
  pk.fitHigh = energyKeV + 0.5;
  return pk;
}

TEST_F(CalTest, SpectrumAreaGivesNetCountRateWithPoissonError) {
  MaterialCal cal = TwoAnalyteCal();
  cal.fitSettings.extractionMode = QNTProfileFitSettings::SpectrumArea;
  const SpectrumStruct entry = FeSpectrum(10000.0, 10.0);
  material::BaseStandardCal target(2);
  // Both drift flags are off, so the intensities are plain rates that can be computed by hand.
  cal.AssignI(entry, target, false, false);
  // Counts times the channel width in keV: the window of ±0.15 keV holds
  // nearly all of the line (σ about 0.055 keV).
  const double netKeVCounts = 10000.0 * 0.010;
  // The expected rate is 100 keV counts over 10 s, so 10. The tolerance of 3 % leaves room for the
  // tails outside the window, which ends about 2.7 σ from the peak and loses well under 1 %.
  EXPECT_NEAR(target.GetI(0), netKeVCounts / 10.0, 0.03 * netKeVCounts / 10.0);
  // The Poisson error of the window's counts (the line's and 30 channels of
  // continuum), scaled as the area: 1 % of the line.
  const double windowCounts = 10000.0 + 20.0 * 30;
  // The square root of 10600 counts is about 103; times 0.010 keV and over 10 s this gives about
  // 0.103.
  EXPECT_NEAR(target.GetIError(0), std::sqrt(windowCounts) * 0.010 / 10.0, 0.002);
  // Ni sits on the continuum only: no net counts.
  EXPECT_EQ(target.GetI(1), 0.0);
  // The rounded spectrum and the rounded background agree around Ni, so the net is exactly 0. The
  // error must then be 0 too, and not the Poisson error of the continuum counts in the window.
  EXPECT_EQ(target.GetIError(1), 0.0);
}

TEST_F(CalTest, SpectrumAreaWorkedExample) {
  // 1 keV channels: gross 400 counts over the window's channels (the end
  // channels count half), background 100.
  MaterialCal cal;
  // The window is 5.5 ± 1 keV, so from 4.5 to 6.5 keV, and its ends fall in channels 4 and 6.
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "T", 5.5, 2.0));
  cal.fitSettings.extractionMode = QNTProfileFitSettings::SpectrumArea;
  SpectrumStruct entry;
  entry.name = "T";
  const std::vector<uint32_t> counts = {0, 0, 0, 0, 100, 300, 100, 0, 0, 0};
  entry.spectrum.SetData(10, counts.data(), 10.0, 10.0);
  entry.spectrum.gain = 1000.0;
  entry.spectrum.bck = {0, 0, 0, 0, 50, 50, 50, 0, 0, 0};
  material::BaseStandardCal target(1);
  cal.AssignI(entry, target, false, false);
  // Gross 100/2 + 300 + 100/2 = 400, background 50/2 + 50 + 50/2 = 100, so net 300 counts times 1
  // keV over 10 s is 30.
  EXPECT_DOUBLE_EQ(target.GetI(0), 30.0);
  // The error comes from the gross counts and not the net: the square root of 400 is 20, times 1
  // keV over 10 s.
  EXPECT_DOUBLE_EQ(target.GetIError(0), 2.0);

  // Background above the gross area: nothing.
  entry.spectrum.bck = {0, 0, 0, 0, 500, 500, 500, 0, 0, 0};
  // The background is now 250 + 500 + 250 = 1000 against 400 gross. The target still holds 30 and
  // 2 from the first call, so this also shows that a result of nothing is written and not skipped.
  cal.AssignI(entry, target, false, false);
  EXPECT_EQ(target.GetI(0), 0.0);
  EXPECT_EQ(target.GetIError(0), 0.0);
}

TEST_F(CalTest, FittedPeakModes) {
  struct Case {
    const char* what;
    int mode;
    std::vector<velrixeds::MarkedPk> pks;
    double wantI, wantError;  // before the live time of 2 s
  };
  // The expected area comes from the peak's own GetArea, so the cases test which peaks are taken
  // and how errors combine, not the Gaussian formula.
  const double area = velrixeds::MarkedPk(FittedPk(6.4, "Fe", 1000, 0.1, 0, 0)).GetArea(velrixeds::Gaussian);
  // The relative errors of width and height, 0.1 and 0.05, add in squares to about 0.112.
  const double r = std::sqrt(0.1 * 0.1 + 0.05 * 0.05);  // width 0.01/0.1, height 50/1000
  velrixeds::MarkedPk unfitted = FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01);
  unfitted.fitLow = unfitted.fitHigh = 0.0;
  // The window of 0.3 keV runs from 6.25 to 6.55 keV, so an Fe peak at 6.5 adds and one at 7.06
  // does not. The areas sum while their errors add in squares, hence the factor of root 2. Height
  // mode takes the nearest Fe peak alone, 1000 and not 1800. If that nearest peak is unfitted the
  // result is nothing, even with a fitted one beside it.
  const Case cases[] = {
      {"area with its relative error", 0, {FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01)}, area, r * area},
      {"second Fe peak in the window adds", 0,
       {FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01), FittedPk(6.5, "Fe", 1000, 0.1, 50, 0.01)}, 2 * area,
       std::sqrt(2.0) * r * area},
      {"Fe peak outside the window does not add", 0,
       {FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01), FittedPk(7.06, "Fe", 1000, 0.1, 50, 0.01)}, area, r * area},
      {"nearest Fe peak not fitted", 0, {unfitted, FittedPk(6.5, "Fe", 1000, 0.1, 50, 0.01)}, 0, 0},
      {"no fit errors give nothing", 0, {FittedPk(6.4, "Fe", 1000, 0.1, 0, 0)}, 0, 0},
      {"peak of another element when Fe has none", 0, {FittedPk(6.42, "Co", 1000, 0.1, 50, 0.01)}, area, r * area},
      {"no peaks", 0, {}, 0, 0},
      {"height", 1, {FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01), FittedPk(6.5, "Fe", 800, 0.1, 50, 0.01)}, 1000, 50},
      {"unknown mode", 7, {FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01)}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialCal cal;
    cal.InsertAnalyte(0, MakeAnalyte("Fe", "T", 6.4, 0.3));
    cal.fitSettings.extractionMode = c.mode;
    SpectrumStruct entry;
    entry.name = "T";
    // The live time is set without any channel data, because the fitted modes work from the marked
    // peaks.
    entry.spectrum.liveTime = 2.0;
    for (const velrixeds::MarkedPk& pk : c.pks) entry.spectrum.markedPks.AddPk(pk);
    material::BaseStandardCal target(1);
    // The target starts with other values, so the cases that expect nothing prove that AssignI
    // writes zeros and does not leave an old intensity in place.
    target.SetI(0, 99.0, 9.0);
    cal.AssignI(entry, target, false, false);
    // Intensity and error are both divided by the live time of 2 s: a height of 1000 ± 50 must
    // give 500 ± 25.
    EXPECT_NEAR(target.GetI(0), c.wantI / 2.0, 1e-9);
    EXPECT_NEAR(target.GetIError(0), c.wantError / 2.0, 1e-9);
  }
}

TEST_F(CalTest, AssignIOnlyTouchesTheSpectrumsTemplateAndNeedsLiveTime) {
  MaterialCal cal;
  cal.InsertAnalyte(0, MakeAnalyte("Fe", "T", 6.4, 0.3));
  cal.InsertAnalyte(1, MakeAnalyte("Ni", "Other", 7.47, 0.3));
  cal.fitSettings.extractionMode = QNTProfileFitSettings::FittedPeakHeight;
  SpectrumStruct entry;
  entry.name = "T";
  entry.spectrum.markedPks.AddPk(FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01));
  material::BaseStandardCal target(2);
  target.SetI(0, 5.0, 1.0);
  target.SetI(1, 7.0, 2.0);
  // Without a live time there is no rate, so the call must leave the target as it was and not
  // store zero or infinity.
  entry.spectrum.liveTime = 0.0;
  cal.AssignI(entry, target, false, false);
  EXPECT_EQ(target.GetI(0), 5.0);
  entry.spectrum.liveTime = 1.0;
  cal.AssignI(entry, target, false, false);
  EXPECT_EQ(target.GetI(0), 1000.0);
  // Ni belongs to template "Other", so a spectrum of "T" must not reset it. This allows a
  // standard's intensities to be gathered from several spectra in turn.
  EXPECT_EQ(target.GetI(1), 7.0);
  EXPECT_EQ(target.GetIError(1), 2.0);
}

TEST_F(CalTest, DriftFlags) {
  MaterialCal cal;
  material::BaseAnalyteCal fe = MakeAnalyte("Fe", "T", 6.4, 0.3);
  // The analyte's correction divides the intensity: 1000 / 2 gives the 500 expected with the
  // calibration flag alone.
  fe.driftCorrection = 2.0;
  cal.InsertAnalyte(0, fe);
  cal.fitSettings.extractionMode = QNTProfileFitSettings::FittedPeakHeight;
  SpectrumStruct entry;
  entry.name = "T";
  entry.spectrum.markedPks.AddPk(FittedPk(6.4, "Fe", 1000, 0.1, 50, 0.01));
  // The spectrum's own factor is read at the peak energy and multiplies the intensity.
  const double spectrumDrift = entry.quickDrift.GetDrift(6.4);
  struct Case {
    bool spectrumDrift, calibrationDrift;
    double want;
  } cases[] = {{false, false, 1000.0}, {false, true, 500.0}, {true, false, 1000.0 * spectrumDrift},
               {true, true, 1000.0 * spectrumDrift}};
  // With both flags set the spectrum's factor is used alone and the analyte's is not applied on
  // top, so the last two cases expect the same value.
  for (const Case& c : cases) {
    material::BaseStandardCal target(1);
    cal.AssignI(entry, target, c.spectrumDrift, c.calibrationDrift);
    EXPECT_DOUBLE_EQ(target.GetI(0), c.want) << c.spectrumDrift << c.calibrationDrift;
  }
}

TEST_F(CalTest, UpdateTemplatePksRemarksStandardsAndResetsTheirIntensities) {
  MaterialCal cal = TwoAnalyteCal();
  cal.AddStandard();
  assay::StandardCal& standard = cal.GetCalStandard(0);
  ASSERT_TRUE(cal.SetStandardSpectrum1(standard, "T", assaytest::MakeSpectrum(), assay::QDriftKeep));
  // The intensities and the drift correction get values other than their reset values, so that the
  // reset can be seen.
  standard.SetI(0, 10.0, 1.0);
  standard.SetI(1, 20.0, 1.0);
  cal.GetBaseCalAnalyte(0).driftCorrection = 1.5;
  // The lines are passed out of order, Ni before Fe, and must end up sorted by energy: 6.4, 7.47,
  // 8.26.
  cal.UpdateTemplatePks("T", {assay::TemplateLineStruct(7.47, "Ni", "Ka"), assay::TemplateLineStruct(6.4, "Fe", "Ka"),
                              assay::TemplateLineStruct(8.26, "Ni", "Kb")});
  const assay::TemplateStruct& t = cal.GetTemplate(0);
  ASSERT_EQ(t.lines.GetNLines(), 3u);
  EXPECT_DOUBLE_EQ(t.lines.GetLine(0).energy, 6.4);
  EXPECT_DOUBLE_EQ(t.lines.GetLine(2).energy, 8.26);
  // The new lines must also reach the spectra already stored in the standards, as marked peaks in
  // the same order.
  const velrixeds::Spectrum& marked = cal.GetCalStandard(0).GetSpecStruct(0).spectrum;
  ASSERT_EQ(marked.markedPks.GetNumPks(), 3u);
  EXPECT_DOUBLE_EQ(marked.markedPks.GetPk(1).energy, 7.47);
  // Intensities taken with the former marks no longer apply, so they go back to 0, and the drift
  // correction goes back to the neutral 1.
  EXPECT_EQ(cal.GetCalStandard(0).GetI(0), 0.0);
  EXPECT_EQ(cal.GetCalStandard(0).GetI(1), 0.0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).driftCorrection, 1.0);

  // A template not yet kept is made with the name and default settings.
  cal.UpdateTemplatePks("New", {assay::TemplateLineStruct(1.0, "Fe", "La")});
  // FindTemplate gives -1 for an unknown name, which the cast on the next line would turn into a
  // huge index, so the test must stop here on failure.
  ASSERT_GE(cal.FindTemplate("New"), 0);
  EXPECT_EQ(cal.GetTemplate(static_cast<unsigned>(cal.FindTemplate("New"))).lines.GetNLines(), 1u);
}

TEST_F(CalTest, UpdateTemplateSpecAndPreConditionPkFit) {
  MaterialCal cal = TwoAnalyteCal();
  cal.AddStandard();
  velrixeds::Spectrum measured = assaytest::MakeSpectrum();
  ASSERT_TRUE(cal.SetStandardSpectrum1(cal.GetCalStandard(0), "T", measured, assay::QDriftKeep));
  velrixeds::Spectrum update;
  update.source.voltage = 45.3;
  update.detector = measured.detector;
  // The update carries measuring conditions and no counts. These must reach the template and the
  // standard's stored spectrum, which still has to keep its own channels.
  cal.UpdateTemplateSpec("T", update);
  EXPECT_EQ(cal.GetTemplate(0).settings.spectrum.source.voltage, 45.3);
  const velrixeds::Spectrum& stored = cal.GetCalStandard(0).GetSpecStruct(0).spectrum;
  EXPECT_EQ(stored.source.voltage, 45.3);
  EXPECT_EQ(stored.counts, cal.GetCalStandard(0).GetSpecStruct(0).spectrum.counts);
  EXPECT_EQ(stored.GetNPts(), measured.GetNPts());
  // A name without a template must be ignored: nothing may land in template "T" instead.
  cal.UpdateTemplateSpec("Missing", velrixeds::Spectrum());
  EXPECT_EQ(cal.GetTemplate(0).settings.spectrum.source.voltage, 45.3);

  velrixeds::Spectrum s;
  velrixeds::MarkedPk pk = FittedPk(6.4, "Fe", 1000, 0.12, 5, 0.01);
  // The background, shift and scale terms get values off neutral, so that their reset to 0, or 1
  // for the scale, can be seen.
  pk.bckIntercept = 3;
  pk.bckSlope = 2;
  pk.energyShift = 0.02;
  pk.energyScale = 1.01;
  pk.scaleError = 0.001;
  s.markedPks.AddPk(pk);
  // Switched off beforehand, because PreConditionPkFit has to turn the energy fit on by itself.
  cal.fitSettings.fitEnergy = false;
  cal.PreConditionPkFit(s);
  const velrixeds::MarkedPk& ready = s.markedPks.GetPk(0);
  EXPECT_TRUE(cal.fitSettings.fitEnergy);
  EXPECT_EQ(ready.bckIntercept, 0.0);
  EXPECT_EQ(ready.bckSlope, 0.0);
  EXPECT_EQ(ready.energyShift, 0.0);
  EXPECT_EQ(ready.energyScale, 1.0);
  EXPECT_EQ(ready.scaleError, 0.0);
  // Height, width and the fitted state of the peak must survive, while the terms of the former
  // background and energy fit are cleared.
  EXPECT_EQ(ready.height, 1000.0);
  EXPECT_EQ(ready.width, 0.12);
  EXPECT_TRUE(ready.IsFitted());
}

// A standard of the calibration holding analyte 1, with its spectrum of
// template T fitted and analyte 1's intensity and error as given (analyte
// 0's well determined).
void FittedStandard(MaterialCal& c, double I, double error) {
  c.AddStandard();
  // Index 0 is the standard just added only if the calibration had none before, as is the case
  // with TwoAnalyteCal.
  assay::StandardCal& standard = c.GetCalStandard(0);
  standard.SetC(0, 60.0, 0.0);
  standard.SetC(1, 40.0, 0.0);
  // The template's own spectrum is used so that the measuring conditions agree and no finding
  // about a mismatch joins the expected one.
  c.SetStandardSpectrum1(standard, "T", c.GetTemplate(0).settings.spectrum, assay::QDriftKeep);
  velrixeds::MarkedPksStruct& pks = standard.GetSpecStruct(0).spectrum.markedPks;
  // The check applies to a fitted spectrum, so there has to be at least one marked peak to carry
  // the fit range set below.
  if (pks.GetNumPks() == 0) pks.AddPk(velrixeds::MarkedPk{});
  pks.GetPk(0).fitLow = 1.0;
  pks.GetPk(0).fitHigh = 2.0;
  // Fe gets 100 ± 1, so a finding about a weak intensity can concern Ni alone.
  standard.SetI(0, 100.0, 1.0);
  standard.SetI(1, I, error);
}

// The calibration checks: each case spoils a sound calibration in one way
// and names the finding it must give.
TEST_F(CalTest, VerifyCalReportsEachFault) {
  struct Case {
    const char* what;
    std::function<void(MaterialCal&)> spoil;
    const char* textStart;  // "" for no finding
    bool error;
    // Index of what the finding points at, or -1 where it concerns nothing of that kind.
    int analyte, known, standard, templ;
  };
  // The values are chosen so that one check responds. A source of 7 kV lies between Fe at 6.40 and
  // Ni at 7.47 keV, so Ni alone is out of reach. A Ni peak moved to 6.41 is 10 eV from Fe, inside
  // the 22 eV that three channels span.
  const Case cases[] = {
      {"sound", [](MaterialCal&) {}, "", false, -1, -1, -1, -1},
      {"difference analyte with thickness", [](MaterialCal& c) {
         c.differenceAnalyte = "Fe";
         c.SetReduction(material::FundamentalParameters);
         // The cast holds only because the line above has made the reduction one of fundamental
         // parameters. The finding needs both this calculation type and a difference analyte.
         static_cast<material::FPReduction*>(c.GetReduction())->SetCalcType(material::CalcConcentrationsAndThickness);
       }, "The thickness of a sample", true, -1, -1, -1, -1},
      {"peak above the source", [](MaterialCal& c) { c.GetTemplate(0).settings.spectrum.source.voltage = 7.0; },
       "The analyte peak energy is greater", true, 1, -1, -1, -1},
      {"no line near the peak", [](MaterialCal& c) {
         // Replaces the whole line list of "T", so Ni loses its mark while Fe keeps one.
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.4, "Fe", "Ka")});
       }, "There are no lines marked", true, 1, -1, -1, -1},
      // A window of width 0, as Create Calibration sets it: the element's
      // own line a few eV off (a merged K-alpha pair) is the analyte's line;
      // another element's line there is not.
      {"width 0, the element's line 6 eV off", [](MaterialCal& c) {
         c.GetBaseCalAnalyte(1).peakWidth = 0.0;
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.464, "Ni", "Ka")});
       }, "", false, -1, -1, -1, -1},
      {"width 0, another element's line 6 eV off", [](MaterialCal& c) {
         c.GetBaseCalAnalyte(1).peakWidth = 0.0;
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka"), assay::TemplateLineStruct(7.464, "Yb", "Lb")});
       }, "There are no lines marked", true, 1, -1, -1, -1},
      {"peaks within three channels", [](MaterialCal& c) { c.GetBaseCalAnalyte(1).peakEnergy = 6.41; },
       "The analyte peak energy matches", true, 0, -1, -1, -1},
      {"bad analyte stoichiometry", [](MaterialCal& c) { c.GetBaseCalAnalyte(1).stoichiometry = "Xx2"; },
       "The analyte has an invalid stoichiometry", true, 1, -1, -1, -1},
      {"bad known", [](MaterialCal& c) {
         // Ca is in the test database and Qq is not, so the finding must carry index 1 and not
         // simply the first known.
         c.InsertKnown(0, material::KnownConstituent("Ca1", 1.0));
         c.InsertKnown(1, material::KnownConstituent("Qq1", 1.0));
       }, "The known constituent has an invalid", true, -1, 1, -1, -1},
      {"two bad elements: the first only", [](MaterialCal& c) {
         // An empty symbol and an unknown one are both invalid, but one finding with the lower
         // index is wanted, not one per analyte.
         c.GetBaseCalAnalyte(0).element = "";
         c.GetBaseCalAnalyte(1).element = "Qq";
       }, "The analyte has an invalid element", true, 0, -1, -1, -1},
      {"template without a source", [](MaterialCal& c) { c.GetTemplate(0).settings.spectrum.source.continuum.clear(); },
       "The acquisition template assigned", false, -1, -1, -1, 0},
      {"standard without its spectrum", [](MaterialCal& c) { c.AddStandard(); },
       "The standard is missing an EDS spectrum", false, -1, -1, -1, 0},
      {"standard spectrum of other conditions", [](MaterialCal& c) {
         c.AddStandard();
         // Starting from the template's spectrum leaves the voltage, 40 against 30 kV, as the sole
         // difference.
         velrixeds::Spectrum s = c.GetTemplate(0).settings.spectrum;
         s.source.voltage = 40.0;
         c.SetStandardSpectrum1(c.GetCalStandard(0), "T", s, assay::QDriftKeep);
       }, "The standard spectrum does not match", false, -1, -1, 0, -1},
      {"standard whose fit left an analyte it holds without intensity", [](MaterialCal& c) {
         FittedStandard(c, 0.0, 0.0);
       }, "The fit of the standard's spectrum did not determine", false, 1, -1, 0, -1},
      {"standard intensity smaller than its error", [](MaterialCal& c) { FittedStandard(c, 1.0, 2.0); },
       "The analyte's intensity in this standard is smaller than its error", false, 1, -1, 0, -1},
      {"standard with determined intensities", [](MaterialCal& c) { FittedStandard(c, 50.0, 1.0); }, "", false, -1,
       -1, -1, -1},
      // Half the resolution at 7.5 keV is about 80 eV.
      {"analyte line 40 eV from another element's", [](MaterialCal& c) {
         // 7.51 - 7.47 is 40 eV, less than half the resolution, so the lines overlap in the fit.
         // This is a warning and not an error.
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka"),
                                   assay::TemplateLineStruct(7.47, "Ni", "Ka"),
                                   assay::TemplateLineStruct(7.51, "Yb", "Lb")});
       }, "Ni: its line at 7.470 keV lies 40 eV from the Yb line at 7.510 keV", false, 1, -1, -1, -1},
      {"analyte line beside a mark of no element", [](MaterialCal& c) {
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.35, " ", "esc"),
                                   assay::TemplateLineStruct(6.40, "Fe", "Ka"),
                                   assay::TemplateLineStruct(7.47, "Ni", "Ka")});
       }, "Fe: its line at 6.400 keV lies 50 eV from the unnamed marked peak", false, 0, -1, -1, -1},
      {"another element's line 120 eV away is resolved", [](MaterialCal& c) {
         // 120 eV is more than the limit of about 80 eV, so this is the counterpart that must stay
         // silent.
         c.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.40, "Fe", "Ka"),
                                   assay::TemplateLineStruct(7.47, "Ni", "Ka"),
                                   assay::TemplateLineStruct(7.59, "Yb", "Lb")});
       }, "", false, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialCal cal = TwoAnalyteCal();
    c.spoil(cal);
    std::vector<assay::CheckStruct> findings;
    cal.VerifyCal(findings, false, true);
    if (*c.textStart == '\0') {
      // The streamed text is evaluated only when the check fails, and then there is a finding to
      // show.
      EXPECT_TRUE(findings.empty()) << findings.front().text;
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << findings.front().text;
    const assay::CheckStruct& f = findings.front();
    // rfind from position 0 matches at the start of the text alone, so this is a prefix test and
    // the rest of the wording stays free.
    EXPECT_EQ(f.text.rfind(c.textStart, 0), 0u) << f.text;
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(f.analyte, c.analyte);
    EXPECT_EQ(f.known, c.known);
    EXPECT_EQ(f.standard, c.standard);
    EXPECT_EQ(f.templ, c.templ);
  }
}

// Standards measured otherwise than their templates give one finding,
// which names each standard and what differs; a matching standard is not
// named.
TEST_F(CalTest, VerifyCalNamesEachMismatchedStandardOnce) {
  MaterialCal cal = TwoAnalyteCal();
  const velrixeds::Spectrum matching = cal.GetTemplate(0).settings.spectrum;
  const struct {
    const char* name;
    std::function<void(velrixeds::Spectrum&)> change;
  } standards[] = {
      {"SS304", [](velrixeds::Spectrum& s) { s.source.voltage = 40.0; }},
      {"SS316", [](velrixeds::Spectrum&) {}},
      {"SS321", [](velrixeds::Spectrum& s) {
         s.optics.sampleTakeoff = 45.0;
         s.detector.name = "XFlash";
       }},
  };
  for (const auto& standard : standards) {
    const int n = cal.AddStandard();
    cal.GetCalStandard(static_cast<unsigned>(n)).name = standard.name;
    // A fresh copy for each standard keeps one standard's change out of the next.
    velrixeds::Spectrum s = matching;
    standard.change(s);
    cal.SetStandardSpectrum1(cal.GetCalStandard(static_cast<unsigned>(n)), "T", s, assay::QDriftKeep);
  }
  std::vector<assay::CheckStruct> findings;
  cal.VerifyCal(findings, false, true);
  // Two of the three standards differ, yet they must share one finding, so the user sees one
  // message with a list.
  ASSERT_EQ(findings.size(), 1u);
  const std::string& text = findings[0].text;
  EXPECT_EQ(text.rfind("The standard spectrum does not match", 0), 0u) << text;
  EXPECT_NE(text.find("SS304 (template \"T\"): the source's voltage: 40 kV here, 30 kV in the template"),
            std::string::npos) << text;
  EXPECT_NE(text.find("SS321 (template \"T\"): the detector: \"XFlash\" here"), std::string::npos) << text;
  // The 30 degrees are the default take-off angle, as TwoAnalyteCal sets none. SS321 differs in
  // two ways, and both must be listed.
  EXPECT_NE(text.find("the take-off angle: 45 degrees here, 30 degrees in the template"), std::string::npos) << text;
  EXPECT_EQ(text.find("SS316"), std::string::npos) << text;
  EXPECT_NE(text.find("You may need to re-run the standard"), std::string::npos) << text;
}

TEST_F(CalTest, VerifyCalSwitchesAndAppends) {
  MaterialCal cal = TwoAnalyteCal();
  // Removes the lines of both analytes, which gives a second fault beside the thickness one set up
  // below.
  cal.UpdateTemplatePks("T", {});
  cal.differenceAnalyte = "Fe";
  cal.SetReduction(material::FundamentalParameters);
  static_cast<material::FPReduction*>(cal.GetReduction())->SetCalcType(material::CalcConcentrationsAndThickness);
  // One blank entry is put in beforehand to show that VerifyCal appends and does not clear the
  // list.
  std::vector<assay::CheckStruct> findings(1);
  cal.VerifyCal(findings, true, false);
  EXPECT_EQ(findings.size(), 1u);  // the earlier entry kept, nothing added
  cal.VerifyCal(findings, false, true);
  // The blank entry, the thickness finding and one about missing lines. Fe and Ni both lack a
  // line, but that fault is reported once.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[1].text.rfind("The thickness", 0), 0u);
  EXPECT_EQ(findings[2].text.rfind("There are no lines", 0), 0u);
}

TEST_F(CalTest, CheckWarnings) {
  MaterialCal cal = TwoAnalyteCal();
  const velrixeds::Spectrum matching = cal.GetTemplate(0).settings.spectrum;
  velrixeds::Spectrum otherSource = matching;
  otherSource.source.voltage = 40.0;
  struct Case {
    const char* what;
    std::string name;
    const velrixeds::Spectrum* spectrum;
    bool checkLines, fp, sharedLine;
    const char* want;
  } cases[] = {
      {"no name", "", &matching, true, false, false, "No acquisition template"},
      {"unknown template", "X", &matching, true, false, false, "No acquisition template"},
      {"lines not unique", "T", &matching, true, false, true, "Calibration lines to be extracted"},
      {"lines not checked", "T", &matching, false, false, true, ""},
      {"other source", "T", &otherSource, true, false, false, "Spectrum and acquistion template source"},
      {"sound", "T", &matching, true, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a copy, because the shared-line case changes the template's lines.
    MaterialCal copy = cal;
    // Leaves Fe's line alone in "T", so Fe and Ni no longer have a line each to be extracted. With
    // the line check off the same state must give no warning.
    if (c.sharedLine) copy.UpdateTemplatePks("T", {assay::TemplateLineStruct(6.4, "Fe", "Ka")});
    const std::string text = copy.CheckWarnings(c.name, *c.spectrum, c.checkLines);
    if (*c.want == '\0')
      EXPECT_EQ(text, "");
    else
      EXPECT_EQ(text.rfind(c.want, 0), 0u) << text;
  }
  // Fundamental parameters need a source spectrum.
  MaterialCal fp = cal;
  fp.SetReduction(material::FundamentalParameters);
  fp.GetTemplate(0).settings.spectrum.source.continuum.clear();
  // Copied after the continuum is cleared, so the spectrum and the template agree and the warning
  // about differing sources does not come first.
  velrixeds::Spectrum bare = fp.GetTemplate(0).settings.spectrum;
  EXPECT_EQ(fp.CheckWarnings("T", bare, true), "No source spectrum is assigned");
}

// Mark Standard Peaks from Analytes: the lines of the analytes' elements in
// the window around each analyte line, and the lines the fit of those marks
// sees (up to half the fit width beyond them, whatever their band, and the
// source's lines scattered by the sample); lines under 1 % of their
// element's strongest there are left out.
TEST_F(CalTest, MarkPksFromAnalytesMarksTheLinesTheFitSees) {
  std::string why;
  // The fixture's database ends at seven elements from Ca to Zn and lacks Mn, Si, Mo and S, so the
  // program's own is loaded. Where that fails the test is skipped with the reason.
  const atomdata::ElementDBase* db = synth::LoadProgramDatabase(why);
  if (!db) GTEST_SKIP() << why;
  struct Mark {
    const char* element;
    // A range and not an exact energy, so a mark may stand at a single line or at the middle of a
    // merged pair.
    double lowKeV, highKeV;
  };
  struct Case {
    const char* what;
    std::vector<material::BaseAnalyteCal> analytes;
    std::vector<std::pair<const char*, double>> sample;  // element, area
    std::vector<double> sourceLines;                     // keV, scattered into the spectrum
    // Full width of the window around an analyte line; half of it lies on each side, so 0.8 around
    // 6.4 keV gives 6.0 to 6.8.
    double overlapKeV;
    std::vector<Mark> marked, notMarked;
  };
  // Mn belongs to template "Other", so its own peak opens no window in a spectrum of "T". Its
  // lines must still be marked where the Fe window or the fit of a marked line reaches them.
  const Case cases[] = {
      // The window of 0.8 keV around Fe Ka (6.0 .. 6.8 keV) holds Fe Ka and
      // Mn Kb; the fit of Fe Ka reaches Mn Ka and Fe Kb.
      {"Fe beside Mn",
       {MakeAnalyte("Fe", "T", 6.40, 0.1), MakeAnalyte("Mn", "Other", 5.90, 0.1)},
       {{"Fe", 2e5}, {"Mn", 2e5}},
       {},
       0.8,
       {{"Fe", 6.35, 6.45}, {"Mn", 6.45, 6.55}, {"Mn", 5.85, 5.95}, {"Fe", 7.0, 7.1}},
       {}},
      // Mo L lines (Ll at 2.02, L-alpha at 2.29 keV) stand in the fit of Si Ka
      // at 1.74 keV, outside its window of 1 keV.
      {"Si beside Mo L",
       {MakeAnalyte("Si", "T", 1.74, 0.2), MakeAnalyte("Mo", "T", 17.48, 0.2)},
       {{"Si", 2e4}, {"Mo", 2e5}},
       {},
       1.0,
       {{"Si", 1.70, 1.80}, {"Mo", 1.98, 2.10}, {"Mo", 2.25, 2.35}, {"Mo", 17.40, 17.50}},
       // Mo K-L1 (17.13 keV), a thousandth of Mo Ka.
       {{"Mo", 17.05, 17.20}}},
      // A tube's L-alpha scattered at 2.70 keV stands in the fit of S Ka
      // (2.31 keV); its K-alpha at 20.2 keV does not.
      {"S beside the tube's scattered line",
       {MakeAnalyte("S", "T", 2.31, 0.2)},
       {{"S", 5e4}},
       {2.697, 20.216},
       0.4,
       {{"S", 2.25, 2.36}, {"ES", 2.65, 2.75}},
       {{"ES", 20.0, 20.4}, {"CS", 19.0, 20.4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialCal cal;
    for (unsigned i = 0; i < c.analytes.size(); ++i) cal.InsertAnalyte(i, c.analytes[i]);
    synth::SpectrumModel model;
    for (const auto& [element, area] : c.sample) synth::AddElement(model, *db, element, area);
    // A source line is put into the counts here and into the source's line list below. The counts
    // give the peak its height, the list tells where scattered lines can stand.
    for (double e : c.sourceLines) model.lines.push_back({e, 5e4});
    model.linearA = 5.0;
    velrixeds::Spectrum s;
    const std::vector<uint32_t> counts = synth::Rounded(model.Expected());
    s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 10.0, 10.0);
    for (double e : c.sourceLines) s.source.lines.push_back({e, 1.0});
    s.gain = model.gain;
    s.bck = synth::Rounded(model.Continuum());
    cal.MarkPksFromAnalytes1("T", c.overlapKeV, s);
    // True if at least one mark of the element lies in the range, both ends included.
    auto has = [&](const Mark& m) {
      for (const velrixeds::MarkedPk& pk : s.markedPks.pks)
        if (pk.elementSymbol == m.element && pk.energy >= m.lowKeV && pk.energy <= m.highKeV) return true;
      return false;
    };
    for (const Mark& m : c.marked) EXPECT_TRUE(has(m)) << m.element << " " << m.lowKeV;
    for (const Mark& m : c.notMarked) EXPECT_FALSE(has(m)) << m.element << " " << m.lowKeV;
    // Nothing beyond the windows but what the fit of another mark reaches.
    const double reach = cal.fitSettings.peakFitWidth / 2.0 + 0.2;
    // Each mark needs a reason to be there: it lies in the window of an analyte of "T", or near
    // enough to another mark to be seen by that mark's fit. The 0.2 keV in the reach is slack for
    // the test.
    for (const velrixeds::MarkedPk& pk : s.markedPks.pks) {
      bool near = false;
      for (const material::BaseAnalyteCal& a : c.analytes)
        near |= a.instrumentName == "T" && std::fabs(pk.energy - a.peakEnergy) <= c.overlapKeV / 2.0;
      // A mark is not compared with itself, since its distance of 0 would make the check pass for
      // any mark.
      for (const velrixeds::MarkedPk& other : s.markedPks.pks)
        near |= &other != &pk && std::fabs(pk.energy - other.energy) <= reach;
      EXPECT_TRUE(near) << pk.elementSymbol << " " << pk.energy;
      // A mark must come with a height above 0, so one without a signal behind it does not pass.
      EXPECT_GT(pk.height, 0.0) << pk.elementSymbol << " " << pk.energy;
    }
  }
}

}  // namespace
