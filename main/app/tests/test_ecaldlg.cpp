// The energy calibration: the proposed reference energies of real lines,
// the dialog's set-up from the spectrum and the saved settings, the overlap,
// calibrating a spectrum of known calibration, refused entries and the
// command with its registry settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "dialogs_fixture.h"
#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "velrix/context.h"
#include "velrixeds/ui/ecaldlg.h"

using namespace velrixeds;
using namespace dialogs_test;

namespace {

using Side = ECalDlg::Side;

int FindLine(const std::vector<CalLineStruct>& lines, int series, int band, int index) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].series == series && lines[i].band == band && lines[i].bandIndex == index) return static_cast<int>(i);
  return -1;
}

// Chooses an element and its K alpha 1 line on one side, as the user does.
void ChooseKAlpha1(ECalDlg& dlg, Side side, const char* symbol) {
  wxChoice* list = dlg.ElementList(side);
  const int item = list->FindString(symbol, true);
  ASSERT_NE(item, wxNOT_FOUND) << symbol;
  list->SetSelection(item);
  dlg.LineList(side)->SetSelection(wxNOT_FOUND);
  dlg.ElementChosen(side);
  const int line = FindLine(dlg.Lines(side), atomdata::KShell, atomdata::BandAlpha, 1);
  ASSERT_GE(line, 0) << symbol;
  dlg.LineList(side)->SetSelection(line);
  dlg.LineChosen(side, line);
}

// --- Proposed reference energies ---------------------------------------------

struct DoubletCase {
  const char* symbol;
  double lowKeV, highKeV;  // where the K alpha centroid must lie
};

TEST(ECalLines, KAlphaProposalIsTheIntensityWeightedDoubletCentroid) {
  // K alpha 1 is about twice as intense as K alpha 2: the centroid lies
  // between them, nearer to K alpha 1.
  for (const DoubletCase& c : {DoubletCase{"Fe", 6.396, 6.401}, DoubletCase{"Cu", 8.036, 8.044},
                               DoubletCase{"Ni", 7.466, 7.478}}) {
    SCOPED_TRACE(c.symbol);
    const atomdata::Element* element = Database().GetElement(c.symbol);
    ASSERT_NE(element, nullptr);
    const auto lines = CalibrationLines(*element, 0.5, 40.0, 0.1);
    const int a1 = FindLine(lines, atomdata::KShell, atomdata::BandAlpha, 1);
    const int a2 = FindLine(lines, atomdata::KShell, atomdata::BandAlpha, 2);
    ASSERT_GE(a1, 0);
    ASSERT_GE(a2, 0);
    const double proposed = ProposedEnergy(lines, a1, 0.1);
    EXPECT_GT(proposed, lines[a2].energy);
    EXPECT_LT(proposed, lines[a1].energy);
    EXPECT_GT(proposed, (lines[a1].energy + lines[a2].energy) / 2);
    EXPECT_GE(proposed, c.lowKeV);
    EXPECT_LE(proposed, c.highKeV);
    // The doublet is the whole average: K beta lies far outside 0.1 keV.
    const std::vector<int> averaged = LinesWithin(lines, lines[a1].energy, 0.1);
    EXPECT_EQ(averaged, (std::vector<int>{std::min(a1, a2), std::max(a1, a2)}));
    // Without overlap the line stands alone.
    EXPECT_DOUBLE_EQ(ProposedEnergy(lines, a1, 0.0), lines[a1].energy);
  }
}

TEST(ECalLines, LinesAreThoseOfTheWidenedRangeWithIntensity) {
  const atomdata::Element* cu = Database().GetElement("Cu");
  ASSERT_NE(cu, nullptr);
  const double ka1 = LineEnergy("Cu", atomdata::KShell, atomdata::BandAlpha, 1);
  // A range ending 0.05 keV below K alpha 1 still shows it with an overlap
  // of 0.1 keV, and not without one.
  EXPECT_GE(FindLine(CalibrationLines(*cu, 0.5, ka1 - 0.05, 0.1), 0, 0, 1), 0);
  EXPECT_LT(FindLine(CalibrationLines(*cu, 0.5, ka1 - 0.05, 0.0), 0, 0, 1), 0);
  for (const CalLineStruct& line : CalibrationLines(*cu, 0.0, 100.0, 0.0)) EXPECT_NE(line.intensity, 0.0);
  // Nothing in a range below every line.
  EXPECT_TRUE(CalibrationLines(*cu, 0.0, 0.01, 0.0).empty());
}

TEST(ECalLines, ProposalGuardsAndNearestLine) {
  const std::vector<CalLineStruct> lines = {{5.0, 1.0, 0, 0, 1}, {5.05, -1.0, 0, 0, 2}, {6.0, 1.0, 0, 1, 1}};
  // Intensities that cancel give the line's own energy, not a division by 0.
  EXPECT_DOUBLE_EQ(ProposedEnergy(lines, 0, 0.1), 5.0);
  EXPECT_DOUBLE_EQ(ProposedEnergy(lines, 3, 0.1), 0.0);
  EXPECT_DOUBLE_EQ(ProposedEnergy(lines, -1, 0.1), 0.0);
  EXPECT_EQ(NearestLine(lines, 5.9), 2);
  const std::vector<CalLineStruct> pair = {{5.0, 1.0, 0, 0, 1}, {5.5, 1.0, 0, 0, 2}};
  EXPECT_EQ(NearestLine(pair, 5.25), 0);  // the first of two equally near
  EXPECT_EQ(NearestLine({}, 5.0), -1);
}

TEST(ECalLines, TypedEnergies) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  for (const Case& c : {Case{"6.39900", true, 6.399}, Case{" 8.04 ", true, 8.04}, Case{"abc", false, 0},
                        Case{"", false, 0}, Case{"6.4keV", false, 0}, Case{"inf", false, 0}, Case{"nan", false, 0}}) {
    double v = -1;
    EXPECT_EQ(ParseEnergy(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// --- Settings ------------------------------------------------------------------------

TEST(ECalSettingsRecord, RegistryRoundTripAndMissingValues) {
  velrix::SetCurrentUserName("ecal-test");
  platform::RegKey key = velrix::GetOperatorKey();
  ASSERT_TRUE(key.IsWritable());
  for (const char* name : {"Cal Element Upper", "Cal Element Lower", "Cal Energy Upper", "Cal Energy Lower",
                           "E Calibration Overlap"})
    key.DeleteValue(name);

  ECalSettings defaults;
  defaults.ReadINI();
  EXPECT_EQ(defaults, ECalSettings());
  EXPECT_DOUBLE_EQ(defaults.overlap, 0.1);

  ECalSettings saved;
  saved.upperElement = "Cu";
  saved.lowerElement = "Fe";
  saved.upperEnergy = 8.04;
  saved.lowerEnergy = 6.399;
  saved.overlap = 0.05;
  saved.WriteINI();
  ECalSettings read;
  read.ReadINI();
  EXPECT_EQ(read, saved);
  EXPECT_EQ(GetKeyString(velrix::GetOperatorKey(), "Cal Element Lower", ""), "Fe");
  EXPECT_DOUBLE_EQ(GetKeyDouble(velrix::GetOperatorKey(), "E Calibration Overlap", 0), 0.05);
}

// --- The dialog --------------------------------------------------------------------

class ECalDialog : public DialogTest {
protected:
  static constexpr double kGain = 9.8, kOffset = 12.0;         // what the spectrum believes
  static constexpr double kTrueGain = 10.0, kTrueOffset = -25.0;  // what the detector does
  double feKa1 = LineEnergy("Fe", atomdata::KShell, atomdata::BandAlpha, 1);
  double cuKa1 = LineEnergy("Cu", atomdata::KShell, atomdata::BandAlpha, 1);
};

TEST_F(ECalDialog, OnePeakSetsUpOnlyTheLowerSide) {
  Spectrum s = MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {6.4});
  ECalSettings settings;
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();

  EXPECT_EQ(dlg.GetTitle(), "Calibration");
  const double e0 = s.markedPks.GetPk(0).energy;
  EXPECT_EQ(dlg.EnergyEdit(Side::Lower)->GetValue(), wxString::FromUTF8(platform::FormatFixed(e0, 5)));
  const double bin = s.GetBinNum(1000 * e0);
  EXPECT_EQ(dlg.Group(Side::Lower)->GetLabel(), wxString::Format("Lower Bin Number: %d", RoundHalfAway(bin)));
  EXPECT_EQ(dlg.Group(Side::Upper)->GetLabel(), "Upper Line");
  EXPECT_EQ(dlg.OverlapEdit()->GetValue(), "0.10000");

  for (wxWindow* w : std::initializer_list<wxWindow*>{dlg.Group(Side::Lower), dlg.EnergyEdit(Side::Lower),
                                                      dlg.ElementList(Side::Lower), dlg.LineList(Side::Lower),
                                                      dlg.TableButton(Side::Lower)})
    EXPECT_TRUE(w->IsThisEnabled());
  for (wxWindow* w : std::initializer_list<wxWindow*>{dlg.Group(Side::Upper), dlg.EnergyEdit(Side::Upper),
                                                      dlg.ElementList(Side::Upper), dlg.LineList(Side::Upper),
                                                      dlg.TableButton(Side::Upper), dlg.OverlapList(Side::Upper)})
    EXPECT_FALSE(w->IsThisEnabled());
  // No line chosen yet: the lower overlap list waits.
  EXPECT_FALSE(dlg.OverlapList(Side::Lower)->IsThisEnabled());

  // "None", then every symbol in database order.
  for (Side side : {Side::Lower, Side::Upper}) {
    wxChoice* list = dlg.ElementList(side);
    ASSERT_EQ(list->GetCount(), 1 + Database().GetNumElements());
    EXPECT_EQ(list->GetString(0), "None");
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(list->GetString(1), wxString::FromUTF8(Database().GetElement(0u)->symbol));
  }
}

TEST_F(ECalDialog, ChoosingALineProposesItsCentroidAndOverlapChangesIt) {
  Spectrum s = MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {feKa1, cuKa1});
  ECalSettings settings;
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();
  ChooseKAlpha1(dlg, Side::Lower, "Fe");
  ChooseKAlpha1(dlg, Side::Upper, "Cu");

  const auto& cu = dlg.Lines(Side::Upper);
  const int cuLine = dlg.LineList(Side::Upper)->GetSelection();
  EXPECT_EQ(dlg.EnergyEdit(Side::Upper)->GetValue(),
            wxString::FromUTF8(platform::FormatFixed(ProposedEnergy(cu, cuLine, 0.1), 5)));
  EXPECT_EQ(dlg.OverlapList(Side::Upper)->Entries(), LinesWithin(cu, cu[cuLine].energy, 0.1));
  EXPECT_EQ(dlg.OverlapList(Side::Upper)->Entries().size(), 2u);
  EXPECT_TRUE(dlg.OverlapList(Side::Upper)->IsThisEnabled());

  // Overlap 0, the edit left: each side shows its line's own energy.
  dlg.OverlapEdit()->ChangeValue("0");
  dlg.OverlapEdited();
  EXPECT_DOUBLE_EQ(settings.overlap, 0.0);
  EXPECT_EQ(dlg.EnergyEdit(Side::Upper)->GetValue(), wxString::FromUTF8(platform::FormatFixed(cuKa1, 5)));
  EXPECT_EQ(dlg.EnergyEdit(Side::Lower)->GetValue(), wxString::FromUTF8(platform::FormatFixed(feKa1, 5)));
  EXPECT_EQ(dlg.OverlapList(Side::Upper)->Entries().size(), 1u);

  // Back to "None": no lines, no selection, the energy stays.
  const wxString before = dlg.EnergyEdit(Side::Lower)->GetValue();
  dlg.ElementList(Side::Lower)->SetSelection(0);
  dlg.ElementChosen(Side::Lower);
  EXPECT_TRUE(dlg.Lines(Side::Lower).empty());
  EXPECT_EQ(dlg.LineList(Side::Lower)->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(dlg.EnergyEdit(Side::Lower)->GetValue(), before);
  EXPECT_FALSE(dlg.OverlapList(Side::Lower)->IsThisEnabled());
}

TEST_F(ECalDialog, SavedElementsAndEnergiesAreRestored) {
  Spectrum s = MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {2.3, 8.0});
  const double sKa1 = LineEnergy("S", atomdata::KShell, atomdata::BandAlpha, 1);
  ECalSettings settings;
  settings.lowerElement = "S";  // never "Si"
  settings.lowerEnergy = sKa1 + 0.001;
  settings.upperElement = "Xx";  // no longer in the database
  settings.upperEnergy = 7.9;      // near the mark, 7.8765 keV
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();

  EXPECT_EQ(dlg.ElementList(Side::Lower)->GetStringSelection(), "S");
  const int line = dlg.LineList(Side::Lower)->GetSelection();
  ASSERT_GE(line, 0);
  EXPECT_DOUBLE_EQ(dlg.Lines(Side::Lower)[line].energy, sKa1);
  EXPECT_EQ(dlg.EnergyEdit(Side::Lower)->GetValue(), wxString::FromUTF8(platform::FormatFixed(sKa1 + 0.001, 5)));

  EXPECT_EQ(dlg.ElementList(Side::Upper)->GetStringSelection(), "None");
  EXPECT_TRUE(dlg.Lines(Side::Upper).empty());
  EXPECT_EQ(dlg.LineList(Side::Upper)->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(dlg.EnergyEdit(Side::Upper)->GetValue(), "7.90000");
}

// After one calibration other peaks are marked: the fields show the marks
// standing now, not the lines of the calibration before.
TEST_F(ECalDialog, MarksStandingElsewhereFillTheFieldsFromThemselves) {
  Spectrum s = MiscalibratedSpectrum(kTrueGain, kTrueOffset, kTrueGain, kTrueOffset, {feKa1, cuKa1});
  ECalSettings settings;
  settings.lowerElement = "Ti";
  settings.lowerEnergy = 4.51;
  settings.upperElement = "Sr";
  settings.upperEnergy = 14.16;
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();
  for (Side side : {Side::Lower, Side::Upper}) {
    const double mark = s.markedPks.GetPk(side == Side::Lower ? 0 : 1).energy;
    EXPECT_EQ(dlg.EnergyEdit(side)->GetValue(), wxString::FromUTF8(platform::FormatFixed(mark, 5)));
    EXPECT_EQ(dlg.ElementList(side)->GetStringSelection(), "None");
    EXPECT_TRUE(dlg.Lines(side).empty());
  }
}

TEST_F(ECalDialog, CalibratingRecoversTheTrueCalibration) {
  struct Case {
    const char* name;
    std::vector<double> peaks;
    double gainBefore, offset;  // the spectrum's calibration before
    double gain, offsetAfter;
    double markShift;  // channels between a mark and its peak's top
  };
  // One peak: the gain alone from the first peak, the offset kept (here
  // the true one); two peaks: gain and offset. The marked peaks are fitted
  // first: marks clicked beside the tops give the calibration of the tops.
  // A spectrum read at 1 eV a channel, ten times off, gives profiles too
  // narrow to fit: it is calibrated from the marks' channels, then fitted.
  const Case cases[] = {
      {"one peak", {feKa1}, kGain, kTrueOffset, kTrueGain, kTrueOffset, 0.0},
      {"two peaks", {feKa1, cuKa1}, kGain, kOffset, kTrueGain, kTrueOffset, 0.0},
      {"one peak marked beside its top", {feKa1}, kGain, kTrueOffset, kTrueGain, kTrueOffset, 2.6},
      {"two peaks marked beside their tops", {feKa1, cuKa1}, kGain, kOffset, kTrueGain, kTrueOffset, -3.4},
      {"two peaks at a gain ten times off", {feKa1, cuKa1}, 1.0, 0.0, kTrueGain, kTrueOffset, 0.0},
      {"two peaks ten times off marked beside their tops", {feKa1, cuKa1}, 1.0, 0.0, kTrueGain, kTrueOffset, 1.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = MiscalibratedSpectrum(c.gainBefore, c.offset, kTrueGain, kTrueOffset, c.peaks, c.markShift);
    ECalSettings settings;
    ECalDlg dlg(s, settings, host);
    dlg.InitDialog();
    // The true energies typed by hand win over the proposals.
    ChooseKAlpha1(dlg, Side::Lower, "Fe");
    dlg.EnergyEdit(Side::Lower)->ChangeValue(platform::FormatFixed(c.peaks[0], 6));
    if (c.peaks.size() > 1) {
      ChooseKAlpha1(dlg, Side::Upper, "Cu");
      dlg.EnergyEdit(Side::Upper)->ChangeValue(platform::FormatFixed(c.peaks[1], 6));
    }
    ASSERT_TRUE(dlg.Calibrate());
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_NEAR(s.gain, c.gain, 1e-4);
    EXPECT_NEAR(s.offset, c.offsetAfter, 1e-2);
    // The marked peaks now stand at their lines' energies.
    for (size_t i = 0; i < c.peaks.size(); ++i) EXPECT_NEAR(s.markedPks.GetPk(static_cast<unsigned>(i)).energy, c.peaks[i], 2e-5);
    EXPECT_EQ(settings.lowerElement, "Fe");
    EXPECT_NEAR(settings.lowerEnergy, c.peaks[0], 1e-6);
    EXPECT_EQ(settings.upperElement, c.peaks.size() > 1 ? "Cu" : "None");
    EXPECT_NEAR(settings.upperEnergy, c.peaks.size() > 1 ? c.peaks[1] : 0.0, 1e-6);
    EXPECT_TRUE(messages.empty());
  }
}

// The measured thin-sample spectrum read at 1 eV a channel (its true gain
// is about 5 eV): the profiles a fit would start from are five times too
// wide in channels. The calibration is taken from the marks' channels and
// the marks are then fitted on the new scale.
Spectrum ThinSampleAtOneEV() {
  // The counts lie with the spectrum library's tests.
  const std::filesystem::path data = std::filesystem::path(VELRIX_TEST_DATA_DIR).parent_path().parent_path().parent_path() /
                                     "spectrum" / "fit" / "tests" / "data" / "thin-standard.txt";
  std::ifstream in(data, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Spectrum s(DatabaseContext());
  std::string error;
  EXPECT_TRUE(ImportText(text, s, &error)) << data << ": " << error;
  s.gain = 1.0;
  s.offset = 0.0;
  return s;
}

TEST_F(ECalDialog, AFarOffGainIsCalibratedFromTheMarksChannelsThenFitted) {
  // Ti K alpha and Sr K alpha marked at their tops, and where a click beside
  // them left the marks (there the fit on the scale before settles on a
  // neighbour and gives a gain 4 % off).
  const struct {
    const char* name;
    double ti, sr;  // the marks' channels
  } cases[] = {{"at the tops", 994.5, 2912.5}, {"beside the tops", 1001.5, 2900.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum s = ThinSampleAtOneEV();
    ASSERT_EQ(s.counts.size(), 4096u);
    for (double channel : {c.ti, c.sr}) {
      velrixeds::MarkedPk pk;
      pk.energy = channel / 1000.0;
      pk.height = s.GetI(channel);
      ASSERT_TRUE(s.markedPks.AddPk(pk));
    }
    ECalSettings settings;
    ECalDlg dlg(s, settings, host);
    dlg.InitDialog();
    ChooseKAlpha1(dlg, Side::Lower, "Ti");
    ChooseKAlpha1(dlg, Side::Upper, "Sr");
    ASSERT_TRUE(dlg.Calibrate()) << testing::PrintToString(messages);
    EXPECT_TRUE(messages.empty());
    // Co K alpha (its top near channel 1476) then lies at its line.
    const double co = (s.offset + s.gain * 1476.5) / 1000.0;
    EXPECT_NEAR(co, 6.930, 0.005) << "gain " << s.gain << " offset " << s.offset;
    EXPECT_NEAR(s.gain, 5.03, 0.05);
    messages.clear();
  }
}

// A calibration far off shows a range that need not hold the element's
// lines: every line is offered all the same, its proposal the line's own.
TEST_F(ECalDialog, TheElementsLinesAreOfferedWhateverTheCurrentRange) {
  // 2048 channels of 1 eV: the spectrum believes it ends near 2 keV.
  Spectrum s = MiscalibratedSpectrum(1.0, 0.0, kTrueGain, kTrueOffset, {feKa1});
  ASSERT_LT(s.GetMaxEnergy() / 1000.0, 2.5);
  ECalSettings settings;
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();
  ChooseKAlpha1(dlg, Side::Lower, "Co");
  const int line = dlg.LineList(Side::Lower)->GetSelection();
  ASSERT_GE(line, 0);
  EXPECT_NEAR(dlg.Lines(Side::Lower)[static_cast<size_t>(line)].energy,
              LineEnergy("Co", atomdata::KShell, atomdata::BandAlpha, 1), 1e-9);
  EXPECT_GE(FindLine(dlg.Lines(Side::Lower), atomdata::KShell, atomdata::BandBeta, 1), 0);
}

TEST_F(ECalDialog, RefusedEntriesKeepTheSpectrumAndTheDialogOpen) {
  struct Case {
    const char* lower;
    const char* upper;
    const char* overlap;
    const char* message;
  };
  const Case cases[] = {
      {"abc", "8.04", "0.1", "Please enter a number."},
      {"6.4", "", "0.1", "Please enter a number."},
      {"8.04", "6.4", "0.1", "The upper energy must be greater than the lower energy"},
      {"6.4", "6.4", "0.1", "The upper energy must be greater than the lower energy"},
      {"-1", "6.4", "0.1", "The calibration energies must be positive."},
      {"6.4", "8.04", "x", "Please enter a number between 0 and 1000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " / " + c.upper + " / " + c.overlap);
    messages.clear();
    Spectrum s = MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {feKa1, cuKa1});
    const Spectrum before = s;
    ECalSettings settings;
    ECalDlg dlg(s, settings, host);
    dlg.InitDialog();
    dlg.SetReturnCode(0);
    dlg.EnergyEdit(Side::Lower)->ChangeValue(c.lower);
    dlg.EnergyEdit(Side::Upper)->ChangeValue(c.upper);
    dlg.OverlapEdit()->ChangeValue(c.overlap);
    EXPECT_FALSE(dlg.Calibrate());
    EXPECT_EQ(dlg.GetReturnCode(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(s == before);
    EXPECT_EQ(settings, ECalSettings());
  }
}

TEST_F(ECalDialog, PeriodicTableButtonsChooseTheElement) {
  Spectrum s = MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {feKa1, cuKa1});
  ECalSettings settings;
  ECalDlg dlg(s, settings, host);
  dlg.InitDialog();
  wxString answer = "Cu";
  bool picked = true;
  dlg.SetElementPicker([&](wxWindow* parent, wxString& symbol) {
    EXPECT_EQ(parent, &dlg);
    symbol = answer;
    return picked;
  });
  dlg.PickElement(Side::Upper);
  EXPECT_EQ(dlg.ElementList(Side::Upper)->GetStringSelection(), "Cu");
  EXPECT_FALSE(dlg.Lines(Side::Upper).empty());
  EXPECT_EQ(dlg.LineList(Side::Upper)->GetSelection(), 0);

  // A closed picker changes nothing.
  picked = false;
  answer = "Fe";
  dlg.PickElement(Side::Upper);
  EXPECT_EQ(dlg.ElementList(Side::Upper)->GetStringSelection(), "Cu");
}

TEST_F(ECalDialog, CommandWritesSettingsMarksTheDocumentAndSendsHint4) {
  velrix::SetCurrentUserName("ecal-command");
  ECalSettings stored;
  stored.lowerElement = "Fe";
  stored.lowerEnergy = feKa1;
  stored.overlap = 0.1;
  stored.WriteINI();

  EDSDoc* doc = NewDoc(MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, {feKa1, cuKa1}));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(CanCalibrateEnergy(*doc));
  HintView* view = ViewOf(doc);

  // Cancel: nothing changes, nothing is written.
  const Spectrum before = doc->GetSpectrum();
  EXPECT_FALSE(CalibrateEnergy(*doc, host, [](ECalDlg&) { return static_cast<int>(wxID_CANCEL); }));
  EXPECT_TRUE(doc->GetSpectrum() == before);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(view->hints.empty());

  const bool done = CalibrateEnergy(*doc, host, [&](ECalDlg& dlg) {
    dlg.InitDialog();
    // The saved side came back.
    EXPECT_EQ(dlg.ElementList(Side::Lower)->GetStringSelection(), "Fe");
    ChooseKAlpha1(dlg, Side::Upper, "Cu");
    dlg.EnergyEdit(Side::Upper)->ChangeValue(platform::FormatFixed(cuKa1, 6));
    return dlg.Calibrate() ? dlg.GetReturnCode() : static_cast<int>(wxID_CANCEL);
  });
  ASSERT_TRUE(done);
  EXPECT_NEAR(doc->GetSpectrum().gain, kTrueGain, 1e-4);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->hints, std::vector<long>{kEDSHintData});
  EXPECT_EQ(view->keys, std::vector<int>{view->GetKey()});
  ECalSettings read;
  read.ReadINI();
  EXPECT_EQ(read.upperElement, "Cu");
  EXPECT_NEAR(read.upperEnergy, cuKa1, 1e-6);
  EXPECT_EQ(read.lowerElement, "Fe");
}

TEST_F(ECalDialog, CommandNeedsOneOrTwoMarkedPeaks) {
  for (size_t n : {0u, 3u}) {
    std::vector<double> peaks = {4.0, 6.0, 8.0};
    peaks.resize(n);
    EDSDoc* doc = NewDoc(MiscalibratedSpectrum(kGain, kOffset, kTrueGain, kTrueOffset, peaks));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(CanCalibrateEnergy(*doc));
    bool ran = false;
    EXPECT_FALSE(CalibrateEnergy(*doc, host, [&](ECalDlg&) {
      ran = true;
      return static_cast<int>(wxID_OK);
    }));
    EXPECT_FALSE(ran);
  }
}

}  // namespace
