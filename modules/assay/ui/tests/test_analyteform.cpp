/*
 * Drives the analyte form as a user would and checks both what it shows and what reaches the
 * calibration. Each test selects an analyte in the host, opens the form, edits its controls
 * directly and saves with UpdateData(true), while UpdateData(false) loads the form from the
 * selected analyte. The host and the tests share one calibration, so a save is checked there, and
 * host.changes tells whether it counted as an edit. Handlers are called by hand after a control is
 * set from code.
 */
#include "assayui/analyteform.h"
#include "formtest_support.h"
#include "material/ui/formstrings.h"

using namespace assay;
using namespace assay::ui;
using assayformtest::FormTest;

namespace {

class AnalyteFormTest : public FormTest {
protected:
  // The host gets the address of cal, not a copy, so the tests read the form's saves straight from
  // cal.
  void SetUp() override {
    FormTest::SetUp();
    cal = assayformtest::MakeSteel();
    host.cal = &cal;
    host.Select(1);  // Ni
  }
  // Select another analyte or alter cal before calling this, because the form is filled here. The
  // check is an EXPECT since ASSERT macros cannot be used in a function that returns a value.
  CalAnalyteView* Open() {
    auto* view = Place(new CalAnalyteView(frame, &host));
    EXPECT_TRUE(view->UpdateData(false));
    return view;
  }
  MaterialCal cal;
};

TEST_F(AnalyteFormTest, LoadsTheAnalyteWithItsLines) {
  CalAnalyteView* view = Open();
  EXPECT_EQ(view->GetTitle(), "Analyte Calibration");
  EXPECT_EQ(view->NameBox()->GetValue(), "Ni");
  EXPECT_EQ(view->ElementBox()->GetStringSelection(), "Ni");
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "Ni1");
  EXPECT_EQ(view->TemplateBox()->GetString(0), "Unchanged (Tube 20kV)");
  EXPECT_EQ(view->TemplateBox()->GetSelection(), 0);
  EXPECT_EQ(view->UnitsBox()->GetStringSelection(), "wt%");
  EXPECT_EQ(view->MinLabel()->GetLabel(), "Min. Concentration (wt%):");
  EXPECT_EQ(view->MaxLabel()->GetLabel(), "Max. Concentration (wt%):");
  EXPECT_EQ(view->PeakEnergyBox()->GetValue(), "7.4782");
  EXPECT_EQ(view->PeakWidthBox()->GetValue(), "0.3");
  // Ka2, Ka1, Kb1 of nickel; the nearest to the peak is selected, and the
  // window of 0.3 keV holds both Ka lines.
  ASSERT_EQ(view->LineBox()->GetCount(), 3u);
  // Index 1 is Ka1. Ka2 lies only about 0.02 keV below it and falls in the window, while Kb1 is
  // about 0.8 keV above and stays out.
  EXPECT_EQ(view->LineBox()->GetSelection(), 1);
  ASSERT_EQ(view->WindowLines()->Items().size(), 2u);
  // A width of 0 lists only the selected line.
  view->PeakWidthBox()->ChangeValue("0");
  // ChangeValue sends no event, so the list has to be refreshed explicitly.
  view->LoadLines();
  EXPECT_EQ(view->WindowLines()->Items().size(), 1u);
  EXPECT_EQ(host.changes, 0);
  Screenshot("assay_analyte_form.png");
}

TEST_F(AnalyteFormTest, StoresTheUsersEdit) {
  CalAnalyteView* view = Open();
  view->NameBox()->ChangeValue("Nickel");
  // The enum value serves as the list index, so the unit entries must keep the enum's order.
  view->UnitsBox()->SetSelection(material::ConcPpm);
  view->SetCLabels();
  EXPECT_EQ(view->MaxLabel()->GetLabel(), "Max. Concentration (ppm):");
  view->MaxBox()->ChangeValue("500000");  // 50 wt%
  view->MinBox()->ChangeValue("10");
  view->StoichiometryBox()->ChangeValue("Ni1");
  ASSERT_TRUE(view->UpdateData(true));
  const material::BaseAnalyteCal& ni = cal.GetBaseCalAnalyte(1);
  EXPECT_EQ(ni.name, "Nickel");
  EXPECT_EQ(ni.concType, material::ConcPpm);
  // Limits are stored in the chosen unit: 500000 stays 500000 and is not converted to 50 wt%.
  EXPECT_EQ(ni.maxConc, 500000.0);
  EXPECT_EQ(ni.minConc, 10.0);
  EXPECT_EQ(ni.instrumentName, "Tube 20kV");
  // Several fields were edited, but one save counts as one change.
  EXPECT_EQ(host.changes, 1);
  // Saving again without an edit changes nothing.
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
}

TEST_F(AnalyteFormTest, RefusesBadEntriesAndKeepsTheForm) {
  CalAnalyteView* view = Open();
  struct Case {
    const char* what;
    std::function<void()> edit;
    wxString message;
    wxWindow* focus;
  };
  wxString range100 = material::ui::FormString(material::ui::kIdsNumberRange);
  // With false, Replace fills only the first "%s" left, so the first call sets the lower bound and
  // the second the upper. Replacing all at once would give 0 for both.
  range100.Replace("%s", "0", false);
  range100.Replace("%s", "100", false);
  wxString rangePpm = material::ui::FormString(material::ui::kIdsNumberRange);
  rangePpm.Replace("%s", "0", false);
  // 100 wt% is 1000000 ppm, and the message is expected to show it in the short form 1e+06.
  rangePpm.Replace("%s", "1e+06", false);
  const Case cases[] = {
      {"no name", [&] { view->NameBox()->ChangeValue(""); }, AssayFormString(kIdsAnalyteNoName), view->NameBox()},
      {"used name", [&] { view->NameBox()->ChangeValue("Fe"); }, AssayFormString(kIdsAnalyteNameUsed), view->NameBox()},
      {"used element",
       [&] { view->ElementBox()->SetStringSelection("Cr"); },
       AssayFormString(kIdsElementUsed),
       view->ElementBox()},
      {"bad stoichiometry",
       [&] { view->StoichiometryBox()->ChangeValue("Qq2"); },
       AssayFormString(kIdsBadStoichiometry),
       view->StoichiometryBox()},
      {"above 100 wt%", [&] { view->MaxBox()->ChangeValue("120"); }, range100, view->MaxBox()},
      {"below 0", [&] { view->MinBox()->ChangeValue("-1"); }, range100, view->MinBox()},
      {"above 100 wt% in ppm",
       [&] {
         // The unit is switched first because the upper limit depends on it: 2000000 is checked
         // against 1000000, not 100.
         view->UnitsBox()->SetSelection(material::ConcPpm);
         view->MaxBox()->ChangeValue("2000000");
       },
       rangePpm,
       view->MaxBox()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reloading drops the previous case's bad entry, so each refusal has a single cause.
    ASSERT_TRUE(view->UpdateData(false));
    c.edit();
    EXPECT_FALSE(view->UpdateData(true));
    ExpectMessage(c.message, "Steel");
    EXPECT_TRUE(HasFocus(c.focus));
  }
  EXPECT_EQ(host.changes, 0);
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).name, "Ni");
  // 2000 ppm is a concentration far above 100 in the form's number, and fine.
  ASSERT_TRUE(view->UpdateData(false));
  view->UnitsBox()->SetSelection(material::ConcPpm);
  view->MaxBox()->ChangeValue("2000");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_TRUE(messages.empty());
}

TEST_F(AnalyteFormTest, AnUnnamedAnalyteIsNamedAsAnEdit) {
  material::BaseAnalyteCal unnamed = cal.GetBaseCalAnalyte(1);
  unnamed.name.clear();
  // The nameless analyte must be in place before the form opens, since loading is what names it.
  cal.SetAnalyte(1, unnamed);
  CalAnalyteView* view = Open();
  EXPECT_EQ(view->NameBox()->GetValue(), "Ni");
  // No save was requested: loading alone wrote the name to the calibration and counted as one
  // change.
  EXPECT_EQ(cal.GetBaseCalAnalyte(1).name, "Ni");
  EXPECT_EQ(host.selectedLabels, std::vector<std::string>{"Ni"});
  EXPECT_EQ(host.changes, 1);
}

TEST_F(AnalyteFormTest, AnotherElementTakesItsStrongestLine) {
  host.Select(0);  // Fe
  CalAnalyteView* view = Open();
  view->StoichiometryBox()->ChangeValue("Fe2O3");
  // Reselecting the same element keeps a typed stoichiometry.
  view->OnSelchangeElementsym();
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "Fe2O3");
  view->ElementBox()->SetStringSelection("Cu");
  view->OnSelchangeElementsym();
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "Cu1");
  EXPECT_EQ(view->PeakEnergyBox()->GetValue(), "8.0478");
  EXPECT_EQ(view->LineBox()->GetSelection(), 1);
  // The name was the element's symbol: it follows the element.
  EXPECT_EQ(view->NameBox()->GetValue(), "Cu");
  ASSERT_TRUE(view->UpdateData(true));
  // The analyte at position 0 is changed in place from Fe to Cu.
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).element, "Cu");
  EXPECT_EQ(cal.GetBaseCalAnalyte(0).name, "Cu");
  EXPECT_DOUBLE_EQ(cal.GetBaseCalAnalyte(0).peakEnergy, 8.0478);
  // A name of the user's own stays whatever the element.
  view->NameBox()->ChangeValue("Copper");
  view->ElementBox()->SetStringSelection("Zn");
  view->OnSelchangeElementsym();
  EXPECT_EQ(view->NameBox()->GetValue(), "Copper");
}

TEST_F(AnalyteFormTest, LeavingAMeasuredTemplateAsksFirst) {
  host.Select(2);  // Cr, alone in "Tube 10kV", whose standards have spectra
  CalAnalyteView* view = Open();
  view->TemplateBox()->Append("Tube 30kV");
  const int entry = view->TemplateBox()->FindString("Tube 30kV");
  answer = false;
  view->TemplateBox()->SetSelection(entry);
  view->OnSelchangeAcqtemplate();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], AssayFormString(kIdsChangeTemplateQuestion));
  // A refused question puts the list back on entry 0, the unchanged template.
  EXPECT_EQ(view->TemplateBox()->GetSelection(), 0);
  answer = true;
  view->TemplateBox()->SetSelection(entry);
  view->OnSelchangeAcqtemplate();
  EXPECT_EQ(questions.size(), 2u);
  // The accepted template is held in the form's edited copy; the calibration gets it with the save
  // below.
  EXPECT_EQ(view->Edited().instrumentName, "Tube 30kV");
  // Within the same visit another change does not ask again.
  view->TemplateBox()->SetSelection(entry);
  view->OnSelchangeAcqtemplate();
  EXPECT_EQ(questions.size(), 2u);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetBaseCalAnalyte(2).instrumentName, "Tube 30kV");
  // Cr was the only analyte of this template, so moving it away removes the template; a negative
  // index means not found.
  EXPECT_LT(cal.FindTemplate("Tube 10kV"), 0);

  // Ni shares its template with Fe: no question.
  host.Select(1);
  // Selecting in the host does not refill the open form, so it is reloaded for Ni.
  ASSERT_TRUE(view->UpdateData(false));
  view->TemplateBox()->SetSelection(view->TemplateBox()->FindString("Tube 30kV"));
  view->OnSelchangeAcqtemplate();
  EXPECT_EQ(questions.size(), 2u);
}

}  // namespace
