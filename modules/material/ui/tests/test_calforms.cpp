/*
 * Checks the calibration forms against a two-analyte calibration that is rebuilt for each test. A
 * test points the host at a tree position, builds a form on the hidden frame, fills it with
 * UpdateData(false), edits its boxes or grid and stores with UpdateData(true). It then compares
 * the calibration, the host's change count and labels, and the refusals collected by the message
 * sink. The host holds a pointer to the fixture's calibration, so a store shows there directly.
 * Several tests store a second time without an edit, because a form must announce a change only
 * when something differs.
 */
#include <gtest/gtest.h>
#include <wx/app.h>

#include "../../tests/calfixtures.h"
#include "cellix/ui/cellix_window.h"
#include "formtest.h"
#include "material/ui/calforms.h"
#include "material/ui/formstrings.h"

using namespace material;
using namespace material::ui;

namespace {

// The tests rely on these exact numbers. The own standard has both concentrations, while the first
// added standard has values for Cu alone, so its total is 70, and the second is left as added.
// AddStandard gives the names "Standard 1" and "Standard 2" that the tests expect.
calfixtures::TestCal MakeCal() {
  calfixtures::TestCal cal;
  cal.name = "Brass";
  cal.Add(calfixtures::CalAnalyte("Cu"));
  auto zinc = calfixtures::CalAnalyte("Zn");
  // The two analytes differ in unit so that a value scaled with the wrong analyte's factor shows
  // up in the grid tests.
  zinc.concType = ConcPpm;
  cal.Add(zinc);
  cal.ownStandard.density = 8.5;
  // Thickness is held in centimetres and density in g/cm³, whatever unit the form shows.
  cal.ownStandard.thickness = 1e-4;  // 1000 nm
  cal.ownStandard.SetC(0, 60.0, 1.0);
  cal.ownStandard.SetC(1, 0.004, 0.0001);
  // Zn is the second analyte, so finding it selected cannot be mistaken for the fallback to the
  // first entry.
  cal.thicknessAnalyte = "Zn";
  const int s = cal.AddStandard();
  cal.GetBaseCalStandard(s).SetC(0, 70.0, 0.5);
  cal.GetBaseCalStandard(s).SetI(0, 1200.0, 35.0);
  cal.AddStandard();
  return cal;
}

// The base SetUp comes first, as it makes the frame, the message sink and the element database.
// The host keeps the address of the member cal, so a test may assign a new calibration to cal and
// the host still sees it.
class CalForms : public formtest::FormFixture {
protected:
  void SetUp() override {
    FormFixture::SetUp();
    cal = MakeCal();
    host.material = &cal;
    host.Select(MaterialFolder::Material, -1);
  }
  calfixtures::TestCal cal;
};

// The view is a child of the fixture's frame and is deleted with it, so the test does not delete
// it.
TEST_F(CalForms, CalMaterialViewLoadsTheCalibration) {
  auto* view = new CalMaterialView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Calibration");
  EXPECT_EQ(view->NameBox()->GetValue(), "Brass");
  EXPECT_EQ(view->TotalWeightBox()->GetValue(), "100");
  EXPECT_EQ(view->ReductionBox()->GetCount(), 6u);
  EXPECT_EQ(view->ReductionBox()->GetSelection(), 0);
  EXPECT_EQ(view->ThicknessAnalyteBox()->GetStringSelection(), "Zn");
  EXPECT_EQ(view->ThicknessBox()->GetValue(), "1000");
  EXPECT_EQ(view->UnitsBox()->GetString(1), wxString::FromUTF8("\xC2\xB5m"));
  // Without a reduction the density and thickness error are editable and
  // the thickness analyte is not.
  EXPECT_TRUE(view->DensityBox()->IsEnabled());
  EXPECT_TRUE(view->ThicknessErrorBox()->IsEnabled());
  EXPECT_FALSE(view->ThicknessAnalyteBox()->IsEnabled());
  EXPECT_TRUE(view->UnitsBox()->IsEnabled());
  EXPECT_EQ(view->ThicknessGroup()->GetLabel(), "Concentrations");
}

// Without a density a length cannot be turned into mass per area, so both unit entries name the
// mass unit and there is nothing left to choose.
TEST_F(CalForms, ZeroDensityOffersMassThicknessOnly) {
  cal.ownStandard.density = 0.0;
  auto* view = new CalMaterialView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  const wxString massUnit = wxString::FromUTF8("g/cm\xC2\xB2");
  EXPECT_EQ(view->UnitsBox()->GetString(0), massUnit);
  EXPECT_EQ(view->UnitsBox()->GetString(1), massUnit);
  EXPECT_FALSE(view->UnitsBox()->IsEnabled());
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), "Thickness (" + massUnit + "):");
}

// Pb is not an analyte of this calibration; the box then shows entry 0, Cu, instead of standing
// without a selection.
TEST_F(CalForms, MissingThicknessAnalyteSelectsTheFirst) {
  cal.thicknessAnalyte = "Pb";
  auto* view = new CalMaterialView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ThicknessAnalyteBox()->GetSelection(), 0);
}

// The list ends with NoReduction, so removing a reduction is covered as well as replacing one by
// another.
TEST_F(CalForms, ChangingTheReductionKeepsTheAnalyteCount) {
  const ReductionTypes types[] = {FundamentalParameters, LachanceTraill, RasberryHeinrich, ThicknessPolynomial,
                                  NoReduction};
  auto* view = new CalMaterialView(frame, &host);
  int expectedChanges = 0;
  for (ReductionTypes type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    ASSERT_TRUE(view->UpdateData(false));
    // The enum's value serves as the index in the box, so the box's order must match
    // ReductionTypes.
    view->ReductionBox()->SetSelection(type);
    ASSERT_TRUE(view->UpdateData(true));
    EXPECT_EQ(host.changes, ++expectedChanges);
    EXPECT_EQ(cal.GetReductionType(), type);
    if (type != NoReduction) {
      ASSERT_NE(cal.GetReduction(), nullptr);
      EXPECT_EQ(cal.GetReduction()->GetNAnalytes(), cal.GetNAnalytes());
    }
    EXPECT_EQ(cal.GetNAnalytes(), 2u);
    // The store passes the name along with the change even though the name was not edited.
    ASSERT_TRUE(host.renamedTo);
    EXPECT_EQ(*host.renamedTo, "Brass");
    // Storing again without an edit announces nothing.
    ASSERT_TRUE(view->UpdateData(true));
    EXPECT_EQ(host.changes, expectedChanges);
  }
}

TEST_F(CalForms, CalibrationEditsAreAppliedTogether) {
  auto* view = new CalMaterialView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  view->NameBox()->ChangeValue("Bronze");
  view->TotalWeightBox()->ChangeValue("99.5");
  view->DifferenceBox()->ChangeValue("Cu1");
  // SetSelection and ChangeValue send no events, so the store must read each box itself. With µm
  // selected, the typed 2 becomes 2e-4 cm and the error 0.05 becomes 5e-6 cm.
  view->UnitsBox()->SetSelection(1);
  view->ThicknessBox()->ChangeValue("2");  // read in the unit now selected (µm)
  view->ThicknessErrorBox()->ChangeValue("0.05");
  view->ThicknessAnalyteBox()->SetSelection(0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
  EXPECT_EQ(cal.name, "Bronze");
  ASSERT_EQ(host.rootLabels.size(), 1u);
  EXPECT_EQ(host.rootLabels[0], "Bronze");
  EXPECT_DOUBLE_EQ(cal.totalWeight, 99.5);
  EXPECT_EQ(cal.differenceAnalyte, "Cu1");
  EXPECT_EQ(cal.thicknessUnits, ThicknessMicrometres);
  EXPECT_EQ(cal.thicknessAnalyte, "Cu");
  EXPECT_NEAR(cal.ownStandard.thickness, 2e-4, 1e-15);
  EXPECT_NEAR(cal.ownStandard.thicknessError, 5e-6, 1e-17);
  // Shown again, the boxes hold what was typed, in the unit now stored.
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ThicknessBox()->GetValue(), "2");
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), wxString::FromUTF8("Thickness (\xC2\xB5m):"));
}

// Each case spoils one box and also picks another reduction. A store that applied the good boxes
// before it met the bad one would leave that reduction behind, so all the input has to be checked
// before anything is written.
TEST_F(CalForms, CalibrationRefusalsKeepTheCalibration) {
  struct Case {
    const char* label;
    const char* name;
    const char* weight;
    const char* difference;
    const char* density;
    int refusal;  // string id, or 0 for the range message
  } cases[] = {
      {"no name", "", "100", "", "8.5", kIdsMaterialNoName},
      {"name in use", "Taken", "100", "", "8.5", kIdsCalibrationNameUsed},
      {"bad difference analyte", "Brass", "100", "Qq3", "8.5", kIdsBadDifferenceStoich},
      {"density not a number", "Brass", "100", "", "dense", kIdsBadNumber},
      {"weight not a number", "Brass", "lots", "", "8.5", kIdsBadNumber},
      {"weight above range", "Brass", "2e9", "", "8.5", 0},
      {"negative weight", "Brass", "-1", "", "8.5", 0},
  };
  host.usedNames = {"Taken"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cal = MakeCal();
    host.changes = 0;
    auto* view = new CalMaterialView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    view->NameBox()->ChangeValue(c.name);
    view->TotalWeightBox()->ChangeValue(c.weight);
    view->DifferenceBox()->ChangeValue(c.difference);
    view->DensityBox()->ChangeValue(c.density);
    view->ReductionBox()->SetSelection(FundamentalParameters);
    const calfixtures::TestCal before = cal;
    EXPECT_FALSE(view->UpdateData(true));
    if (c.refusal != 0) {
      // The caption is the stored name, not the typed one: in the "name in use" case the box says
      // "Taken" but the caption is still "Brass".
      ExpectRefusal(c.refusal, "Brass");
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // The range message carries its limits in the text, so it is recognised by a word instead of
      // by a string id.
      EXPECT_TRUE(messages[0].text.Contains("between")) << messages[0].text;
      messages.clear();
    }
    EXPECT_FALSE(cal != before);
    EXPECT_EQ(cal.GetReductionType(), NoReduction);
    EXPECT_EQ(host.changes, 0);
    view->Destroy();
  }
}

// The grid shows each analyte's concentration in its own unit, and what is
// typed there is read in that unit too.
TEST_F(CalForms, CalibrationGridUsesEachAnalytesUnit) {
  // Row 0 holds the headings and column 0 the names, so analyte i is in row i + 1; column 1 is the
  // concentration and column 2 its error.
  auto* view = new CalMaterialView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  // Zinc's 0.004 shown scaled by its unit's factor, with the unit named.
  EXPECT_EQ(view->Grid().CellText(2, 1), FormatNumber(0.004 * GetConcTypeFact(ConcPpm)));
  EXPECT_EQ(view->Grid().CellText(2, 0), "Zn (ppm)");
  EXPECT_TRUE(view->Grid().ApplyEdit(2, 1, "50"));  // ppm
  EXPECT_TRUE(view->Grid().ApplyEdit(1, 2, "2"));   // wt%
  EXPECT_FALSE(view->Grid().ApplyEdit(2, 1, "-1"));
  // 50 ppm is divided by the unit's factor before it is kept, and the refused -1 has left it
  // alone. The edits stand in the view's working standard until the store.
  EXPECT_NEAR(view->WorkingStandard().GetC(1), 50.0 / GetConcTypeFact(ConcPpm), 1e-15);
  EXPECT_DOUBLE_EQ(view->WorkingStandard().GetCError(0), 2.0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_NEAR(cal.ownStandard.GetC(1), 50.0 / GetConcTypeFact(ConcPpm), 1e-15);
  EXPECT_EQ(host.changes, 1);
}

// Columns 1, 3 and 4 are edited here as concentration, intensity and intensity error. The heading
// row and the name column refuse edits, as does a negative number.
TEST_F(CalForms, CalStandardViewEditsConcentrationsAndIntensities) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new CalStandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Standard Calibration");
  EXPECT_EQ(view->NameBox()->GetValue(), "Standard 1");
  EXPECT_EQ(view->TotalText()->GetLabel(), "70");
  EXPECT_EQ(view->Grid().Grid().GetNumRows(), 3u);
  struct Edit {
    int row, column;
    const char* text;
    bool accepted;
  } edits[] = {{1, 1, "65", true}, {1, 3, "1500", true}, {2, 4, "12", true}, {2, 2, "-1", false},
               {0, 3, "1", false}, {1, 0, "1", false}};
  for (const Edit& e : edits) EXPECT_EQ(view->Grid().ApplyEdit(e.row, e.column, e.text), e.accepted) << e.text;
  // The total follows the grid before anything is stored: 65 for Cu, and Zn adds nothing.
  EXPECT_EQ(view->TotalText()->GetLabel(), "65");
  view->NameBox()->ChangeValue("Reference");
  ASSERT_TRUE(view->UpdateData(true));
  // This reference is read again after two more stores, so a store has to change the standard in
  // place.
  const BaseStandardCal& stored = cal.GetBaseCalStandard(0);
  EXPECT_EQ(stored.name, "Reference");
  EXPECT_DOUBLE_EQ(stored.GetC(0), 65.0);
  EXPECT_DOUBLE_EQ(stored.GetI(0), 1500.0);
  EXPECT_DOUBLE_EQ(stored.GetIError(1), 12.0);
  EXPECT_EQ(host.changes, 1);
  ASSERT_EQ(host.selectedLabels.size(), 1u);
  EXPECT_EQ(host.selectedLabels[0], "Reference");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
  // A name another standard has is refused with the calibration's name as caption.
  view->NameBox()->ChangeValue("Standard 2");
  EXPECT_FALSE(view->UpdateData(true));
  ExpectRefusal(kIdsStandardNameUsed, "Brass");
  EXPECT_EQ(stored.name, "Reference");
}

// Concentrations are typed as a list: Enter ends the cell's edit and goes on
// to the next row's cell of the column, where typing edits it; the last row
// keeps it.
TEST_F(CalForms, EnterInTheStandardsGridGoesToTheNextRow) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new CalStandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  cellix::CmnCellix& grid = view->Grid().Grid();
  auto* window = dynamic_cast<cellix::CellixWindow*>(view->Grid().GetWindow());
  ASSERT_NE(window, nullptr);
  // The key event goes straight to the edit control's handler, so the test needs no keyboard
  // focus. Pending events are run afterwards so that work queued by the handler is done before the
  // focus is checked. A failed ASSERT in here leaves only the lambda, not the test.
  const auto typeAndEnter = [&](const wxString& text) {
    ASSERT_TRUE(grid.StartEdit());
    wxTextCtrl* edit = window->GetEdit();
    ASSERT_NE(edit, nullptr);
    edit->ChangeValue(text);
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(enter);
    wxTheApp->ProcessPendingEvents();
  };
  // The result is ignored for that reason; the position is read back instead.
  grid.SetCellFocus(1, 1);  // false when the focus stands there already
  int row = 0, column = 0;
  ASSERT_TRUE(grid.GetCellFocus(row, column));
  ASSERT_EQ(row, 1);
  ASSERT_EQ(column, 1);
  typeAndEnter("61");
  ASSERT_TRUE(grid.GetCellFocus(row, column));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  typeAndEnter("39");
  ASSERT_TRUE(grid.GetCellFocus(row, column));
  EXPECT_EQ(row, 2) << "the last row keeps the focus";
  EXPECT_EQ(view->Grid().CellText(1, 1), "61");
  EXPECT_EQ(view->Grid().CellText(2, 1), "39");
}

// The calibration's known constituents are part of every standard: the
// standard's total counts them and warns above 100 wt%.
TEST_F(CalForms, AStandardsTotalCountsTheKnownsAndWarnsAbove100) {
  // Standard 1 has 70 of Cu. With 30 known the total is exactly 100, which does not warn yet; with
  // 35.5 it is 105.5, and the warning names the known constituents.
  const struct {
    double known;  // wt%; 0: no known constituent
    const char* total;
    bool warned;
    bool namesKnowns;
  } cases[] = {{0.0, "70", false, false}, {30.0, "100", false, false}, {35.5, "105.5", true, true}};
  for (const auto& c : cases) {
    while (cal.GetNKnowns() > 0) cal.RemoveKnown(0);
    // The rounds share one calibration, hence the removal of the previous round's constituent
    // first.
    if (c.known > 0.0) cal.InsertKnown(0, KnownConstituent("SiO2", c.known));
    host.Select(MaterialFolder::Standards, 0);
    auto* view = new CalStandardView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    EXPECT_EQ(view->TotalText()->GetLabel(), c.total);
    const wxString warning = view->TotalWarningText()->GetLabel();
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
    EXPECT_EQ(warning.Find("known constituents") != wxNOT_FOUND, c.namesKnowns) << warning;
    view->Destroy();
  }
}

TEST_F(CalForms, CalStandardLabelsFollowTheTypedDensity) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new CalStandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->ThicknessLabel()->GetLabel(), "Thickness (nm):");
  view->DensityBox()->ChangeValue("0");
  // ChangeValue sends no event, so the labels are refreshed by hand. The typed density of 0 counts
  // although it is not stored.
  view->EnableButtons();
  EXPECT_EQ(view->ThicknessErrorLabel()->GetLabel(), wxString::FromUTF8("Thickness Error (g/cm\xC2\xB2):"));
}

TEST_F(CalForms, DriftCorrectionsAreDatedAndStoredTogether) {
  cal.GetBaseCalAnalyte(1).driftCorrection = 1.1;
  cal.GetBaseCalAnalyte(1).driftDate = 1000;
  auto* view = new CalStandardsView(frame, &host);
  // A fixed clock makes the date of a changed correction predictable.
  view->SetClock([] { return int64_t{1700000000}; });
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Drift Corrections");
  ASSERT_EQ(view->Drifts().size(), 2u);
  EXPECT_EQ(CalStandardsView::DateText(0), "None");
  // A changed correction is asked about once the edit has ended, naming the
  // analyte and both values; declined, nothing changes. An entry is
  // accepted at once only when it leaves the correction as it was.
  std::vector<std::string> questions;
  bool answer = true;
  // The sink captures locals by reference, so the previous one must be put back before this test
  // ends.
  const FormQuestionSink previous = SetFormQuestionSink([&](const wxString& text, const wxString&) {
    questions.push_back(text.utf8_string());
    return answer;
  });
  // The rows run in order on the same view, and the question count is cumulative. Analyte 2 starts
  // at 1.1 with date 1000; going back to 1 is asked about and clears the date to 0. The negative
  // value and the edit in column 2 are refused without a question, so the count stays at 3.
  struct Edit {
    int row, column;
    const char* text;
    bool answer, accepted;
    double correction;
    int64_t date;
    size_t questions;  // asked so far
  } edits[] = {
      {1, 1, "100", false, false, 1.0, 0, 1},  // a stray entry, declined
      {1, 1, "1.05", true, false, 1.05, 1700000000, 2},
      {1, 1, "1.05", true, true, 1.05, 1700000000, 2},  // unchanged: not asked
      {2, 1, "1", true, false, 1.0, 0, 3},  // no correction: no date
      {1, 1, "-0.5", true, false, 1.05, 1700000000, 3},
      {1, 2, "3", true, false, 1.05, 1700000000, 3},
  };
  for (const Edit& e : edits) {
    answer = e.answer;
    EXPECT_EQ(view->Grid().ApplyEdit(e.row, e.column, e.text), e.accepted) << e.text;
    // The question is asked from the pending events, not inside ApplyEdit. That is why a changed
    // value returns false there even when the answer then accepts it.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(questions.size(), e.questions) << e.text;
    EXPECT_DOUBLE_EQ(view->Drifts()[static_cast<size_t>(e.row - 1)].correction, e.correction);
    EXPECT_EQ(view->Drifts()[static_cast<size_t>(e.row - 1)].date, e.date);
  }
  SetFormQuestionSink(previous);
  ASSERT_FALSE(questions.empty());
  EXPECT_NE(questions[0].find("from 1 to 100"), std::string::npos) << questions[0];
  EXPECT_NE(questions[0].find(cal.GetAnalyte(0).name), std::string::npos) << questions[0];
  // The accepted 1.05 is so far only in the view's drift list; the calibration keeps 1.0 until the
  // store.
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).driftCorrection, 1.0);
  ASSERT_TRUE(view->UpdateData(true));
  // Both analytes' corrections and dates go in with one announcement.
  EXPECT_EQ(host.changes, 1);
  EXPECT_DOUBLE_EQ(cal.GetBaseCalAnalyte(0).driftCorrection, 1.05);
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).driftDate, 1700000000);
  EXPECT_DOUBLE_EQ(cal.GetBaseCalAnalyte(1).driftCorrection, 1.0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).driftDate, 0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
}

}  // namespace
