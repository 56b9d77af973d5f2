/*
 * Checks the choice of a stored calibration for a spectrum at three levels: the match rule, the
 * hint for an empty list, and the dialog that uses both. The fixture holds a spectrum and three
 * candidates whose voltages and channel counts make the source box and the size box drop different
 * ones. A dialog test first hands its steps to Run, which keeps them in dialogAction, and then
 * calls RunAssignCalDlg, where they act on the controls and end the dialog. The name passed in
 * serves as preselection and result, so the tests read it again after the call.
 */
#include "assayui/assigncal.h"
#include "formtest_support.h"

using namespace assay::ui;
using assayformtest::FormTest;

namespace {

// The name given here is what the dialog returns, while the template's name fills the second
// column. The default of 200 bins passes the size box in the list test below; 4096 does not.
CalSelStruct Candidate(const std::string& name, double kV, std::vector<std::string> analytes, int bins = 200) {
  CalSelStruct c;
  c.name = name;
  c.settings.name = name + " template";
  c.settings.spectrum.source.voltage = kV;
  c.settings.mcaSettings.bins = bins;
  c.analytes = std::move(analytes);
  return c;
}

class AssignCalTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    spectrum = assaytest::MakeSpectrum();
    // To six decimals this is 20.000000, as are Steel's 20.0000002 and Empty's 20.0. Brass has
    // 20.000002, which still differs in the sixth decimal, so the source check drops it.
    spectrum.source.voltage = 20.0000001;
    candidates = {Candidate("Steel", 20.0000002, {"Fe", "Ni", "Cr"}), Candidate("Brass", 20.000002, {"Cu", "Zn"}),
                  Candidate("Empty", 20.0, {}, 4096)};
  }
  // Opens the dialog as the user sees it and hands it to act.
  void Run(std::function<int(AssignCalDlg&)> act) {
    // act is captured by value because the steps run after Run has returned, once RunAssignCalDlg
    // opens its dialog. A dialog of another class makes the reference cast throw.
    dialogAction = [act](wxDialog& dialog) {
      // The controls have to be filled before act, which reads the list and the boxes at once.
      dialog.TransferDataToWindow();
      return act(dynamic_cast<AssignCalDlg&>(dialog));
    };
  }
  static std::vector<wxString> Names(AssignCalDlg& dlg) {
    std::vector<wxString> names;
    for (long i = 0; i < dlg.List()->GetItemCount(); ++i) names.push_back(dlg.List()->GetItemText(i, 0));
    return names;
  }
  velrixeds::Spectrum spectrum;
  std::vector<CalSelStruct> candidates;
};

TEST(CalMatchesTest, SourceToSixDecimals) {
  velrixeds::Spectrum s;
  const struct {
    double spectrumKV, templateKV;
    // The first pair differs in the seventh decimal and the second in the sixth, so the two cases
    // lie on either side of the limit.
    bool match;
  } cases[] = {{20.0000001, 20.0000002, true}, {20.000001, 20.000002, false}, {20.0, 30.0, false}};
  for (const auto& c : cases) {
    s.source.voltage = c.spectrumKV;
    EXPECT_EQ(CalMatches(s, Candidate("x", c.templateKV, {}), CalMatchCriteria{}), c.match) << c.templateKV;
  }
  // Another source type fails, unless the source is not checked.
  s.source.voltage = 20.0;
  CalSelStruct electrons = Candidate("x", 20.0, {});
  // The voltages are equal here, which leaves the source type as the difference that can fail the
  // match.
  electrons.settings.spectrum.source.type = 1;
  EXPECT_FALSE(CalMatches(s, electrons, CalMatchCriteria{}));
  EXPECT_TRUE(CalMatches(s, electrons, CalMatchCriteria{false, false, false, false}));
}

TEST_F(AssignCalTest, ListsTheMatchingCandidatesAndReturnsTheChoice) {
  std::string name = "Steel";
  Run([this](AssignCalDlg& dlg) {
    EXPECT_TRUE(dlg.Box(IDC_AC_SOURCE)->GetValue());
    EXPECT_EQ(Names(dlg), (std::vector<wxString>{"Steel", "Empty"}));
    EXPECT_EQ(dlg.List()->GetItemText(0, 1), "Steel template");
    EXPECT_EQ(dlg.List()->GetItemText(0, 2), "Fe,Ni,Cr");
    EXPECT_EQ(dlg.List()->GetItemText(1, 2), "");
    // The caller's name is preselected.
    EXPECT_EQ(dlg.List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_TRUE(dlg.SelectButton()->IsEnabled());
    // Unchecking every box lists every candidate.
    dlg.Box(IDC_AC_SOURCE)->SetValue(false);
    // SetValue on a wxCheckBox sends no event, so the list has to be refilled by hand after a box
    // is changed.
    dlg.FillList();
    EXPECT_EQ(Names(dlg).size(), 3u);
    // The spectrum size leaves the 200-channel ones.
    dlg.Box(IDC_AC_SIZE)->SetValue(true);
    dlg.FillList();
    // Empty, with 4096 bins, drops out; Brass comes back because the source box is still cleared.
    EXPECT_EQ(Names(dlg), (std::vector<wxString>{"Steel", "Brass"}));
    dlg.List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return EndDialogAs(dlg, wxID_OK);
  });
  EXPECT_TRUE(RunAssignCalDlg(spectrum, candidates, name, frame));
  EXPECT_EQ(name, "Brass");
}

// "Bronze" names no candidate, so no row is preselected and the button stays disabled. On Cancel
// the caller's string has to come back as it was.
TEST_F(AssignCalTest, WithoutAPresetNothingIsSelectedAndCancelKeepsTheName) {
  std::string name = "Bronze";
  Run([](AssignCalDlg& dlg) {
    EXPECT_EQ(dlg.List()->GetSelectedItemCount(), 0);
    EXPECT_FALSE(dlg.SelectButton()->IsEnabled());
    return EndDialogAs(dlg, wxID_CANCEL);
  });
  EXPECT_FALSE(RunAssignCalDlg(spectrum, candidates, name, frame));
  EXPECT_EQ(name, "Bronze");
  // No candidate at all: an empty list, "Select" disabled.
  Run([](AssignCalDlg& dlg) {
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    EXPECT_FALSE(dlg.SelectButton()->IsEnabled());
    return EndDialogAs(dlg, wxID_CANCEL);
  });
  EXPECT_FALSE(RunAssignCalDlg(spectrum, {}, name, frame));
}

// An empty list says which checked boxes hid the candidates, and names a
// spectrum imported without a source spectrum as the reason.
TEST_F(AssignCalTest, AnEmptyListSaysWhichBoxesHidTheCalibrations) {
  velrixeds::Spectrum imported = assaytest::MakeSpectrum();
  imported.source.Default();
  imported.source.continuum.clear();
  // In the second row two flags are set, but the third row shows that the fourth flag alone hides
  // no candidate, so the hint must name the source box and leave out the size box.
  const struct {
    CalMatchCriteria criteria;
    bool sourceDefined;
    const char* names;  // the boxes named in the hint; null: no hint
    bool namesImport;
  } cases[] = {
      {{true, false, false, false}, false, "\"Match source settings\"", true},
      {{true, false, false, true}, false, "\"Match source settings\"", true},
      {{false, false, false, true}, false, nullptr, false},
      {{true, false, false, false}, true, "\"Match source settings\"", false},
      {{false, false, false, false}, false, nullptr, false},
  };
  std::vector<CalSelStruct> steel = {Candidate("Steel", 40.0, {"Fe"}), Candidate("Brass", 30.0, {"Cu"})};
  for (const auto& c : cases) {
    velrixeds::Spectrum s = imported;
    // One continuum point is enough for the source to count as defined. The candidates are still
    // hidden, now by their settings, so the hint must not blame the import.
    if (c.sourceDefined) s.source.continuum = {{1.0, 1.0}};
    const wxString hint = EmptyListHint(s, steel, c.criteria);
    if (c.names == nullptr) {
      EXPECT_TRUE(hint.empty()) << hint;
      continue;
    }
    EXPECT_NE(hint.Find("None of the 2 stored calibrations"), wxNOT_FOUND) << hint;
    EXPECT_NE(hint.Find(c.names), wxNOT_FOUND) << hint;
    EXPECT_EQ(hint.Find("Match spectrum size") != wxNOT_FOUND, false) << hint;
    EXPECT_EQ(hint.Find("no source spectrum") != wxNOT_FOUND, c.namesImport) << hint;
  }
  // No candidates at all: the caller says so itself.
  EXPECT_TRUE(EmptyListHint(imported, {}, CalMatchCriteria{}).empty());

  // The dialog shows it under its list, and drops it once a box is cleared.
  std::string name;
  Run([](AssignCalDlg& dlg) {
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    EXPECT_NE(dlg.GetHint().Find("Match source settings"), wxNOT_FOUND);
    dlg.Box(IDC_AC_SOURCE)->SetValue(false);
    dlg.FillList();
    EXPECT_EQ(dlg.List()->GetItemCount(), 2);
    EXPECT_TRUE(dlg.GetHint().empty());
    return EndDialogAs(dlg, wxID_CANCEL);
  });
  EXPECT_FALSE(RunAssignCalDlg(imported, steel, name, frame));
}

}  // namespace
