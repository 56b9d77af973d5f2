// The reduction and acquisition-template forms of a calibration, opened
// from the calibration's tree in its frame as the user opens them.
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "caltreetest.h"
#include "material/alphareduction.h"
#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"

using namespace material;
using namespace material::ui;
using caltreetest::CalTreeFixture;

namespace {

// Opens the reduction item through the tree and compares the form with the reduction the
// calibration holds. Leaving a form stores its fields, so a test types into a box, calls Leave,
// and reads the model back; a value the form refuses makes Leave return false, adds to refusals
// and keeps the form open.
class ReductionFormsTest : public CalTreeFixture {
protected:
  // The reduction item's form after the calibration takes type.
  NoMatlView* OpenReduction(ReductionTypes type) {
    // The type is set in the model, behind the form in the frame. The root is selected and its
    // form reloaded next because a form stores its fields when it is left: a root form still
    // showing the old type could put that type back on the way to the reduction item.
    doc->cal.SetReduction(type);
    Select(view->GetRootItem());
    // The calibration's form shows the new type before it is left.
    view->frame->GetForm()->UpdateData(false);
    Select(view->Item(caltreetest::kReductionItem));
    // Zeroed after the selections above, so that the count covers only what the test itself does
    // with the reduction form.
    view->changes = 0;
    // A form that is no FormPane gives null here, which the tests catch with ASSERT_NE instead of
    // going on with a wrong form.
    auto* pane = dynamic_cast<FormPane*>(view->frame->GetForm());
    return pane ? pane->GetView() : nullptr;
  }
  // Needs a calibration whose reduction is an FPReduction, so set FundamentalParameters first. The
  // reduction is looked up again at each call, so no reference outlives a change of the reduction.
  FPReduction& FP() { return *dynamic_cast<FPReduction*>(doc->cal.GetReduction()); }
};

TEST_F(ReductionFormsTest, TheReductionItemShowsTheFormOfTheModel) {
  // Three types share the dialog IDD_ALPHA, so the dialog id alone cannot tell their forms apart;
  // the title does. The last column says whether the form shows an equation.
  const struct {
    ReductionTypes type;
    int dialog;
    const char* title;
    bool equation;
  } cases[] = {
      {NoReduction, IDD_NOMATL, "No Reduction", false},
      {FundamentalParameters, IDD_CALFP, "Fundamental Parameters", false},
      {LachanceTraill, IDD_ALPHA, "Lachance and Traill", true},
      {ClaisseQuintin, IDD_ALPHA, "Claisse and Quintin", true},
      {RasberryHeinrich, IDD_ALPHA, "Rasberry and Heinrich", true},
      {ThicknessPolynomial, IDD_TPOLY, "Thickness by Polynomial", true},
  };
  for (const auto& c : cases) {
    NoMatlView* form = OpenReduction(c.type);
    ASSERT_NE(form, nullptr) << c.title;
    EXPECT_EQ(form->GetDialogId(), c.dialog) << c.title;
    EXPECT_EQ(form->GetTitle(), c.title);
    // FindWindow gives null for a form without the control, and the cast keeps it null. A missing
    // picture and a picture with an empty equation therefore both count as no equation.
    auto* picture = dynamic_cast<EquationPicture*>(form->FindWindow(IDC_EQUATION));
    EXPECT_EQ(picture != nullptr && !picture->GetEquation().empty(), c.equation) << c.title;
  }
  // The pictures follow the model: Claisse and Quintin sums beta over k <= j.
  EXPECT_NE(ReductionEquation(ClaisseQuintin).find(wxString::FromUTF8("\xE2\x89\xA4")), wxString::npos);
  // The counterpart of the check above: the bytes are the UTF-8 form of the not-equal sign, which
  // must not occur in the Lachance and Traill equation.
  EXPECT_EQ(ReductionEquation(LachanceTraill).find(wxString::FromUTF8("\xE2\x89\xA0")), wxString::npos);
}

TEST_F(ReductionFormsTest, TheFPFormEditsTheSettingsAndRefusesABadSigma) {
  auto* form = dynamic_cast<CalFPView*>(OpenReduction(FundamentalParameters));
  ASSERT_NE(form, nullptr);
  // A reduction just set has a sigma limit of 0.0005 and secondary fluorescence switched on; the
  // steps below start from these values.
  EXPECT_EQ(form->MaxSigmaBox()->GetValue(), "0.0005");
  EXPECT_TRUE(form->SecondaryBox()->GetValue());

  // Unchanged: no change is announced.
  EXPECT_TRUE(Leave());
  EXPECT_EQ(view->changes, 0);

  // The rows mark the range: 0 and 1.5 are refused while 1e-10 and 1 are accepted, so the limit
  // must lie above 0 and may be 1 itself. Text that is no number is refused as well, and so is an
  // empty box.
  const struct {
    const char* text;
    bool accepted;
  } sigmas[] = {{"0", false}, {"abc", false}, {"", false}, {"1.5", false}, {"1e-10", true}, {"1", true}};
  for (const auto& s : sigmas) {
    Select(view->Item(caltreetest::kReductionItem));
    // Fetched anew in each pass, because an accepted value lets Leave go to another form and the
    // pointer from the pass before may then be stale.
    form = FormAs<CalFPPane>()->GetForm();
    // ChangeValue sets the text without sending a text event, so the value is first judged when
    // the form is left.
    form->MaxSigmaBox()->ChangeValue(s.text);
    refusals.clear();
    EXPECT_EQ(Leave(), s.accepted) << s.text;
    EXPECT_EQ(refusals.size(), s.accepted ? 0u : 1u) << s.text;
    if (s.accepted) {
      EXPECT_DOUBLE_EQ(FP().GetMaxSigma(), std::stod(s.text));
    }
  }
  // The last row was accepted, so its 1 is what the model holds when the loop ends.
  EXPECT_DOUBLE_EQ(FP().GetMaxSigma(), 1.0);

  // Thickness checks and disables "thin film"; Concentrations gives back the
  // user's choice.
  Select(view->Item(caltreetest::kReductionItem));
  form = FormAs<CalFPPane>()->GetForm();
  // The enum value is used as the list position, so the list must keep the order of the enum for
  // the types it offers. SetSelection sends no event; the handler is called by hand in the next
  // line, as a choice by the user would call it.
  form->CalcTypeBox()->SetSelection(CalcThickness);
  form->OnSelchangeCalctype();
  EXPECT_TRUE(form->ThinFilmBox()->GetValue());
  EXPECT_FALSE(form->ThinFilmBox()->IsEnabled());
  form->CalcTypeBox()->SetSelection(CalcConcentrations);
  form->OnSelchangeCalctype();
  // The box was unchecked before Thickness forced it on, so unchecked is the choice that has to
  // come back.
  EXPECT_FALSE(form->ThinFilmBox()->GetValue());
  EXPECT_TRUE(form->ThinFilmBox()->IsEnabled());
  // The change handler is not called for this choice and the thin film box is still unchecked, yet
  // the model is expected to be a thin film afterwards. The type therefore has to impose the flag
  // when the form is stored, not just in the box.
  form->CalcTypeBox()->SetSelection(CalcConcentrationsAndThickness);
  form->SecondaryBox()->SetValue(false);
  EXPECT_TRUE(Leave());
  EXPECT_EQ(FP().GetCalcType(), CalcConcentrationsAndThickness);
  EXPECT_TRUE(FP().IsThinFilm());
  EXPECT_FALSE(FP().GetSecondary());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ReductionFormsTest, TheFPFormKeepsATypeItsListDoesNotOffer) {
  doc->cal.SetReduction(FundamentalParameters);
  // CalcNothing has no entry in the list, so the form opens with no selection. Storing must not
  // turn that missing selection into a type.
  FP().SetCalcType(CalcNothing);
  FP().SetThinFilm(true);
  Select(view->Item(caltreetest::kReductionItem));
  CalFPView* form = FormAs<CalFPPane>()->GetForm();
  EXPECT_EQ(form->CalcTypeBox()->GetSelection(), wxNOT_FOUND);
  EXPECT_TRUE(form->ThinFilmBox()->GetValue());
  EXPECT_TRUE(form->ThinFilmBox()->IsEnabled());
  // Another field is changed so that the form really has something to store. Leaving it untouched
  // would not show that the type survives a store.
  form->MaxSigmaBox()->ChangeValue("0.001");
  EXPECT_TRUE(Leave());
  EXPECT_EQ(FP().GetCalcType(), CalcNothing);
  EXPECT_DOUBLE_EQ(FP().GetMaxSigma(), 0.001);
}

TEST_F(ReductionFormsTest, IncludingErrorEstimatesMarksTheCalibrationChanged) {
  auto* form = dynamic_cast<tPolyView*>(OpenReduction(ThicknessPolynomial));
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->IncludeErrorsBox()->GetValue());
  // Leaving the untouched form first shows that opening and storing alone announce nothing; the
  // single change counted at the end then belongs to the check box.
  EXPECT_TRUE(Leave());
  EXPECT_EQ(view->changes, 0);
  Select(view->Item(caltreetest::kReductionItem));
  FormAs<tPolyPane>()->GetForm()->IncludeErrorsBox()->SetValue(true);
  EXPECT_TRUE(Leave());
  EXPECT_TRUE(dynamic_cast<tPolyReduction*>(doc->cal.GetReduction())->GetIncludeErrors());
  EXPECT_EQ(view->changes, 1);
  EXPECT_TRUE(doc->IsModified());
}

// A menu command that arrives while a field still holds what was typed into
// it (the field was never left) runs on the typed value; a value the form
// refuses stops the command with the form's message, except for the
// commands that touch no data (help, close, abort).
TEST_F(ReductionFormsTest, AMenuCommandRunsOnTheValueStillBeingTyped) {
  // An id above wxID_HIGHEST cannot collide with a stock command. It stands for an ordinary
  // command that works on the data, while wxID_HELP_CONTENTS stands for those that do not.
  constexpr int kProbe = wxID_HIGHEST + 417;
  // In the last row the text is refused with one message but the command still runs, and it sees
  // the stored 0.0005. In the middle row the command does not run, so its sigmaSeen is not
  // compared.
  const struct {
    const char* typed;
    int command;
    bool runs;
    double sigmaSeen;
    size_t refusalsShown;
  } cases[] = {
      {"0.002", kProbe, true, 0.002, 0},
      {"abc", kProbe, false, 0.0, 1},
      {"abc", wxID_HELP_CONTENTS, true, 0.0005, 1},
  };
  for (const auto& c : cases) {
    auto* form = dynamic_cast<CalFPView*>(OpenReduction(FundamentalParameters));
    ASSERT_NE(form, nullptr);
    // The first row stores 0.002, so the limit is set back in the model and the form reloaded;
    // each row then starts from 0.0005.
    FP().SetMaxSigma(0.0005);
    form->UpdateData(false);
    std::vector<double> seen;
    // The probe reads the model at the moment the command runs. This shows whether the typed value
    // was stored before the command and not merely some time later.
    auto probe = [&](wxCommandEvent&) { seen.push_back(FP().GetMaxSigma()); };
    view->frame->Bind(wxEVT_MENU, probe, c.command);
    // The field gets the focus and is never left, so no loss of focus can store the value ahead of
    // the command.
    form->MaxSigmaBox()->SetFocus();
    form->MaxSigmaBox()->ChangeValue(c.typed);
    refusals.clear();
    wxCommandEvent command(wxEVT_MENU, c.command);
    command.SetEventObject(view->frame);
    // ProcessEvent handles the command before it returns, so seen and refusals are complete in the
    // lines below.
    view->frame->GetEventHandler()->ProcessEvent(command);
    // wxWidgets finds a bound functor again by its address, so the same named lambda must be
    // passed here as to Bind. It refers to locals of this pass and must be gone before they are.
    view->frame->Unbind(wxEVT_MENU, probe, c.command);
    EXPECT_EQ(refusals.size(), c.refusalsShown) << c.typed << " " << c.command;
    ASSERT_EQ(seen.size(), c.runs ? 1u : 0u) << c.typed << " " << c.command;
    if (c.runs) {
      EXPECT_DOUBLE_EQ(seen.front(), c.sigmaSeen) << c.typed;
    }
    // What was refused stays in the field for the user to mend.
    form = FormAs<CalFPPane>()->GetForm();
    if (c.refusalsShown > 0) {
      EXPECT_EQ(form->MaxSigmaBox()->GetValue(), c.typed);
      // Without an acceptable value the form would refuse to be left, and the next OpenReduction
      // could not get to the root item.
      form->MaxSigmaBox()->ChangeValue("0.0005");
    }
  }
}

// --- the acquisition template's forms ------------------------------------------

class TemplateFormsTest : public CalTreeFixture {
protected:
  // Each test gets a folder of its own, named after the process and the test, so that runs side by
  // side do not list each other's spectrum files.
  void SetUp() override {
    CalTreeFixture::SetUp();
    folder = std::filesystem::temp_directory_path() /
             ("calviews-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // With an error code remove_all reports a failure instead of throwing, so the base class is
    // torn down even if the folder cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    CalTreeFixture::TearDown();
  }
  // Opens the source item and points its form at the test's folder, or returns null if another
  // form came up. The folder has to be set before UpdateData(false), which fills the spectrum list
  // from it.
  CalSourceView* OpenSource() {
    Select(view->Item(caltreetest::kSourceItem));
    CalSourceView* form = FormAs<CalSourcePane>() ? FormAs<CalSourcePane>()->GetForm() : nullptr;
    if (form) {
      form->SetSourceFolder(folder);
      form->UpdateData(false);
    }
    return form;
  }
  std::filesystem::path folder;
};

TEST_F(TemplateFormsTest, TheSourceFormTypesOrPicksTheSource) {
  velrix::SourceDistribution tube;
  tube.energy = 40.0;
  tube.current = 0.5;
  tube.AddContinuum({1.0, 5.0});
  tube.AddContinuum({2.0, 20.0});
  tube.AddLine({8.04, 3.0, "Cu Ka"});
  ASSERT_TRUE(tube.Write(folder / "tube.ssp"));
  velrix::SourceDistribution electrons = tube;
  // The same spectrum under another type: the file is readable, but the list of X-ray files must
  // leave it out.
  electrons.type = 1;
  ASSERT_TRUE(electrons.Write(folder / "beam.ssp"));
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the form looks at the folder.
  std::ofstream(folder / "broken.ssp") << "not a source spectrum";

  CalSourceView* form = OpenSource();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetTitle(), "Acquisition Template Source");
  // Nothing assigned: energy and current are typed in.
  EXPECT_EQ(form->SpectrumBox()->GetSelection(), CalSourceView::kNotAssigned);
  EXPECT_EQ(form->SpectrumBox()->GetString(1), "-- Default --");
  ASSERT_EQ(form->SpectrumBox()->GetCount(), 3u);  // X-ray files only
  EXPECT_EQ(form->SpectrumBox()->GetString(2), "tube.ssp");
  EXPECT_TRUE(form->EnergyBox()->IsEnabled());
  form->EnergyBox()->ChangeValue("x");
  EXPECT_FALSE(Leave());
  EXPECT_EQ(refusals.size(), 1u);
  // The refused Leave kept this form open, so the same pointer is still good and the text can be
  // corrected in place.
  form->EnergyBox()->ChangeValue("35");
  form->CurrentBox()->ChangeValue("0.8");
  EXPECT_TRUE(Leave());
  EXPECT_DOUBLE_EQ(doc->source.voltage, 35.0);
  EXPECT_DOUBLE_EQ(doc->source.current, 0.8);

  // A file fills the lists and the boxes, which then are the file's.
  form = OpenSource();
  // Two fixed entries, not assigned and default, come first, so index 2 is the first file. Here
  // that is tube.ssp, as the other two files are not listed.
  form->SpectrumBox()->SetSelection(2);
  form->OnSelchangeSpectrum();
  EXPECT_EQ(form->ContinuumList()->GetItemCount(), 2);
  EXPECT_EQ(form->LineList()->GetItemCount(), 1);
  EXPECT_EQ(form->EnergyBox()->GetValue(), "40.000");
  EXPECT_FALSE(form->EnergyBox()->IsEnabled());
  EXPECT_TRUE(Leave());
  EXPECT_EQ(doc->source.spectrumName, "tube.ssp");
  EXPECT_EQ(doc->source.continuum.size(), 2u);
  // The energy in the file, 40, replaces the 35 typed earlier as the voltage of the stored source.
  EXPECT_DOUBLE_EQ(doc->source.voltage, 40.0);

  // The template's own entry names its file; an unreadable file is reported
  // and the source keeps what it had.
  form = OpenSource();
  EXPECT_EQ(form->SpectrumBox()->GetSelection(), CalSourceView::kTemplateSource);
  EXPECT_EQ(form->SpectrumBox()->GetString(1), "-- Default (tube.ssp) --");
  // The list left this file out, so it is appended by hand to reach the path where a chosen file
  // cannot be read.
  form->SpectrumBox()->Append("broken.ssp");
  refusals.clear();
  form->SpectrumBox()->SetSelection(form->SpectrumBox()->GetCount() - 1);
  form->OnSelchangeSpectrum();
  EXPECT_EQ(refusals.size(), 1u);
  // After the failure the selection goes back to the entry it had before, so the box and the
  // working source still agree.
  EXPECT_EQ(form->SpectrumBox()->GetSelection(), CalSourceView::kTemplateSource);
  EXPECT_EQ(form->Working().continuum.size(), 2u);
  // Not assigned empties the lists and keeps energy and current.
  form->SpectrumBox()->SetSelection(CalSourceView::kNotAssigned);
  form->OnSelchangeSpectrum();
  EXPECT_EQ(form->ContinuumList()->GetItemCount(), 0);
  EXPECT_EQ(form->EnergyBox()->GetValue(), "40.000");
  EXPECT_TRUE(Leave());
  EXPECT_TRUE(doc->source.continuum.empty());
  EXPECT_DOUBLE_EQ(doc->source.voltage, 40.0);
}

// A source spectrum written while the form is open (generated and saved,
// say) shows in its list at once, without a change of the type; the file
// the form shows keeps its entry.
TEST_F(TemplateFormsTest, ASourceFileWrittenShowsInTheOpenSourceForm) {
  velrix::SourceDistribution tube;
  tube.energy = 40.0;
  tube.current = 0.5;
  tube.AddLine({8.04, 3.0, "Cu Ka"});
  ASSERT_TRUE(tube.Write(folder / "tube.ssp"));
  CalSourceView* form = OpenSource();
  ASSERT_NE(form, nullptr);
  form->TypeBox()->SetSelection(0);
  form->OnSelchangeType();
  // Choosing tube.ssp at index 2 gives the form a file to hold on to while the list changes below.
  form->SpectrumBox()->SetSelection(2);
  form->OnSelchangeSpectrum();
  ASSERT_EQ(form->SpectrumBox()->GetStringSelection(), "tube.ssp");

  velrix::SourceDistribution line;
  line.AddLine({59.54, 1.0, "Am-241"});
  ASSERT_TRUE(line.Write(folder / "am241.ssp"));
  velrix::SourceFileWritten(folder / "am241.ssp");
  ASSERT_EQ(form->SpectrumBox()->GetCount(), 4u);
  // The new name sorts before tube.ssp and moves it from index 2 to 3. The selection must
  // therefore be kept by name: an index kept as it was would now show am241.ssp.
  EXPECT_EQ(form->SpectrumBox()->GetString(2), "am241.ssp");
  EXPECT_EQ(form->SpectrumBox()->GetString(3), "tube.ssp");
  EXPECT_EQ(form->SpectrumBox()->GetStringSelection(), "tube.ssp");
  EXPECT_EQ(form->Working().spectrumName, "tube.ssp");
  EXPECT_TRUE(Leave());
  EXPECT_EQ(doc->source.spectrumName, "tube.ssp");
}

// Every form of a calibration names a help page that the program ships,
// and F1 (the toolkit's Help) reaches the form as its Help command.
TEST_F(TemplateFormsTest, EachFormHasItsHelpPage) {
  const struct {
    wxClassInfo* form;
    const char* topic;
  } cases[] = {{GetCalSourceViewClass(), "CalSourceView.htm"},
               {GetCalOpticsViewClass(), "OpticsView.htm"},
               {GetCalDetectorViewClass(), "Detector_View.htm"},
               {GetCalMatlViewClass(), "Calibration_View.htm"},
               {GetCalStdViewClass(), "Calibration_Standard_View.htm"},
               {GetCalMatlStandardsViewClass(), "Drift_Corrections_View.htm"},
               {GetKnownViewClass(), "Known_Constituent_View.htm"},
               {GetCalFPView(), "FP_Reduction_View.htm"},
               {GetAlphaViewClass(), "Alpha_Reduction_View.htm"},
               {GettPolyViewClass(), "Thickness_Polynomial_View.htm"},
               {GetCalAlphaAnalyteViewClass(), "Alpha_Analyte_View.htm"},
               {GetCaltPolyAnalyteViewClass(), "Thickness_Polynomial_Analyte_View.htm"}};
  for (const auto& c : cases) {
    // The form is set by its class, without a selection in the tree, so each form is reached
    // whatever items this calibration has.
    view->frame->SetForm(c.form);
    auto* pane = dynamic_cast<FormPane*>(view->frame->GetForm());
    ASSERT_NE(pane, nullptr) << c.topic;
    ASSERT_NE(pane->GetView()->GetHelpTopic(), nullptr) << c.topic;
    EXPECT_STREQ(pane->GetView()->GetHelpTopic(), c.topic);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / c.topic))
        << c.topic;
  }
  // The mapping is checked both ways: from the toolkit's id to the form command and back.
  EXPECT_EQ(MatlCommandOf(wxID_HELP), kIdCmdFormHelp);
  EXPECT_EQ(MatlWxId(kIdCmdFormHelp), wxID_HELP);
  // The empty form has no page of its own: Help goes on to the window.
  view->frame->SetForm(GetNoMatlViewClass());
  // False means the form did not handle the command, which leaves it to whoever is asked next.
  EXPECT_FALSE(view->frame->GetForm()->OnFormCommand(kIdCmdFormHelp));
}

// The detector's help page describes the fields the form has, each by its
// label, and says what the computation takes of the record.
TEST_F(TemplateFormsTest, TheDetectorPageDescribesTheFieldsTheFormHas) {
  view->frame->SetForm(GetCalDetectorViewClass());
  auto* pane = dynamic_cast<FormPane*>(view->frame->GetForm());
  ASSERT_NE(pane, nullptr);
  std::ifstream in(std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help" / pane->GetView()->GetHelpTopic());
  std::stringstream read;
  // If the page cannot be opened the text stays empty, and the searches below fail rather than
  // pass.
  read << in.rdbuf();
  const wxString page = wxString::FromUTF8(read.str()).Lower();
  std::vector<wxString> labels;
  // A std::function, because the lambda calls itself to reach labels inside nested panels; a
  // lambda held in auto could not name itself.
  std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* label = dynamic_cast<wxStaticText*>(child)) {
        // "Amplifier Gain (mV/keV):" is described as "amplifier gain".
        wxString text = label->GetLabel().BeforeFirst('(').Strip(wxString::both);
        if (text.EndsWith(":")) text.RemoveLast();
        if (!text.empty()) labels.push_back(text.Lower());
      }
      collect(child);
    }
  };
  collect(pane->GetView());
  // Guards the loop below, which would pass without checking anything if no labels were collected.
  ASSERT_GE(labels.size(), 4u);
  for (const wxString& label : labels) EXPECT_NE(page.Find(label), wxNOT_FOUND) << label;
  EXPECT_NE(page.Find("escape peaks"), wxNOT_FOUND);
  EXPECT_NE(page.Find("what the computation takes into account"), wxNOT_FOUND);
}

TEST_F(TemplateFormsTest, TheOpticsFormChecksItsRanges) {
  // Each field has a refused value followed by an accepted one. 180 is still a valid rotation and
  // 181 is not; a spot size of 0 is refused while 1e-8 is taken.
  const struct {
    int id;
    const char* text;
    bool accepted;
  } cases[] = {
      {IDC_OPTICS_SPOT_SIZE, "0", false},     {IDC_OPTICS_SPOT_SIZE, "1e-8", true},
      {IDC_OPTICS_ROTATION, "181", false},    {IDC_OPTICS_ROTATION, "180", true},
      {IDC_OPTICS_INCIDENT, "forty", false},  {IDC_OPTICS_INCIDENT, "45", true},
  };
  for (const auto& c : cases) {
    Select(view->Item(caltreetest::kOpticsItem));
    CalOpticsView* form = FormAs<CalOpticsPane>()->GetForm();
    ASSERT_NE(form->Box(c.id), nullptr);
    form->Box(c.id)->ChangeValue(c.text);
    refusals.clear();
    EXPECT_EQ(Leave(), c.accepted) << c.text;
    EXPECT_EQ(refusals.size(), c.accepted ? 0u : 1u) << c.text;
    if (!c.accepted) {
      // 1 is acceptable in all three fields, so the form can be left and the next row can select
      // the item again. The accepted row that follows replaces it.
      form->Box(c.id)->ChangeValue("1");
      EXPECT_TRUE(Leave());
    }
  }
  EXPECT_DOUBLE_EQ(doc->optics.sampleSpotSize, 1e-8);
  EXPECT_DOUBLE_EQ(doc->optics.detectorRotation, 180.0);
  EXPECT_DOUBLE_EQ(doc->optics.sampleIncident, 45.0);
  Select(view->Item(caltreetest::kOpticsItem));
  FormAs<CalOpticsPane>()->GetForm()->Box(IDC_OPTICS_SOURCE_FILTER)->ChangeValue("Al 100 um");
  EXPECT_TRUE(Leave());
  EXPECT_EQ(doc->optics.sourceFilter, "Al 100 um");
}

TEST_F(TemplateFormsTest, TheDetectorFormEditsTheEfficiencyAndRefusesABadMedium) {
  Select(view->Item(caltreetest::kDetectorItem));
  CalDetectorView* form = FormAs<CalDetectorPane>()->GetForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetTitle(), "Acquisition Template Detector");
  EXPECT_FALSE(form->RemoveButton()->IsEnabled());
  form->OnAdd();
  // Ends the cell edit that adding a point may have begun, and keeps its value, so that the next
  // point is added to a settled grid.
  form->Grid().Grid().EndEdit(true);
  form->OnAdd();
  form->Grid().Grid().EndEdit(true);
  ASSERT_EQ(form->Working().efficiency.size(), 2u);
  // The first point starts at energy 0 and the second at 1, so two added points do not share an
  // energy.
  EXPECT_DOUBLE_EQ(form->Working().efficiency[0].energy, 0.0);
  EXPECT_DOUBLE_EQ(form->Working().efficiency[1].energy, 1.0);
  EXPECT_DOUBLE_EQ(form->Working().efficiency[1].efficiency, 1.0);
  // An energy another point has is refused; a new one re-sorts.
  EXPECT_TRUE(form->Grid().ApplyEdit(2, 1, "0"));
  // ApplyEdit returned true for the duplicate, so the refusal shows only here: the point still has
  // energy 1 and not the 0 of the first one. Grid row 2 is efficiency[1], since row 0 is the
  // header.
  EXPECT_DOUBLE_EQ(form->Working().efficiency[1].energy, 1.0);
  EXPECT_TRUE(form->Grid().ApplyEdit(2, 2, "0.5"));
  EXPECT_FALSE(form->Grid().ApplyEdit(2, 2, "-1"));
  EXPECT_DOUBLE_EQ(form->Working().efficiency[1].efficiency, 0.5);

  form->MediumBox()->ChangeValue("Qq2");
  EXPECT_FALSE(Leave());
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0], FormString(kIdsBadDetectorMedium).utf8_string());
  // A refused store writes nothing at all: the two valid points stay in the working copy and do
  // not reach the document.
  EXPECT_TRUE(doc->detector.efficiency.empty());
  form->MediumBox()->ChangeValue("Si1");
  form->GainBox()->ChangeValue("12.5");
  EXPECT_TRUE(Leave());
  EXPECT_EQ(doc->detector.medium, "Si1");
  EXPECT_DOUBLE_EQ(doc->detector.amplifierGain, 12.5);
  ASSERT_EQ(doc->detector.efficiency.size(), 2u);
  EXPECT_DOUBLE_EQ(doc->detector.efficiency[1].efficiency, 0.5);
  // Medium, gain and efficiency points all changed, but one store announces one change.
  EXPECT_EQ(view->changes, 1);

  // An empty medium saves too.
  Select(view->Item(caltreetest::kDetectorItem));
  FormAs<CalDetectorPane>()->GetForm()->MediumBox()->ChangeValue("");
  EXPECT_TRUE(Leave());
  EXPECT_EQ(doc->detector.medium, "");
}

}  // namespace
