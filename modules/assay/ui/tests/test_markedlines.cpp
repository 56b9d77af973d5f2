/*
 * Drives the marked-peaks form, its line-edit dialog and the overlap dialog without a user, and
 * checks what each leaves in the calibration. A form test opens the view on a steel calibration,
 * picks a line by template and line index, and stores a dialogAction that plays the user before it
 * calls the button handler that opens the dialog. Edits land first in the view's working copy.
 * UpdateData(true) then carries them to cal, and host.changes shows whether that save counted as a
 * change.
 */
#include "assayui/markedlines.h"
#include "formtest_support.h"
#include "material/ui/formstrings.h"

using namespace assay;
using namespace assay::ui;
using assayformtest::FormTest;

namespace {

class MarkedLinesTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    // host keeps a pointer to this member, so a test can alter cal after SetUp, as long as it does
    // so before Open loads the form.
    cal = assayformtest::MakeSteel();
    host.cal = &cal;
  }
  CalMarkedPksView* Open() {
    auto* view = Place(new CalMarkedPksView(frame, &host));
    EXPECT_TRUE(view->UpdateData(false));
    return view;
  }
  static wxString Row(CalMarkedPksView* view, long item) {
    return view->LineList()->GetItemText(item, 0) + " " + view->LineList()->GetItemText(item, 1);
  }
  // Selects the item of (template, line).
  static void Pick(CalMarkedPksView* view, unsigned t, unsigned j) {
    view->SelectItem(t, j);
    view->EnableButtons();
  }
  // The selected item's (template, line).
  static std::pair<unsigned, unsigned> Selected(CalMarkedPksView* view) {
    const long item = view->GetLineSel();
    // With nothing selected the result is a pair that equals no index pair a test expects, so a
    // lost selection fails the comparison.
    if (item < 0) return {~0u, ~0u};
    const unsigned data = static_cast<unsigned>(view->LineList()->GetItemData(item));
    return {CalMarkedPksView::GetTmplNum(data), CalMarkedPksView::GetLineNum(data)};
  }
  // The dialog answers OK after edit.
  void AnswerEditPk(std::function<void(EditPkDlg&)> edit) {
    // edit is captured by value because the action runs later, after AnswerEditPk has returned.
    // The reference cast throws if a different dialog opens.
    dialogAction = [edit](wxDialog& dialog) {
      auto& pk = dynamic_cast<EditPkDlg&>(dialog);
      // The controls are filled before edit runs, so edit sees the loaded values and what it types
      // is not overwritten.
      pk.TransferDataToWindow();
      edit(pk);
      return EndDialogAs(pk, wxID_OK);
    };
  }
  MaterialCal cal;
};

TEST_F(MarkedLinesTest, ListsLaterTemplatesFirstInEnergyOrder) {
  CalMarkedPksView* view = Open();
  EXPECT_EQ(view->GetTitle(), "Acquisition Templates Marked Peaks");
  ASSERT_EQ(view->LineList()->GetItemCount(), 3);
  // The 10 kV line belongs to template 1 and still comes first; the two lines of template 0
  // follow, in rising energy.
  EXPECT_EQ(Row(view, 0), "5.4147 Tube 10kV");
  EXPECT_EQ(Row(view, 1), "6.4039 Tube 20kV");
  EXPECT_EQ(Row(view, 2), "7.4782 Tube 20kV");
  EXPECT_EQ(CalMarkedPksView::GetItemData(1, 0), 0x10000u);
  EXPECT_FALSE(view->EditButton()->IsEnabled());
  EXPECT_TRUE(view->AddButton()->IsEnabled());
  Pick(view, 0, 1);
  EXPECT_TRUE(view->EditButton()->IsEnabled());
  EXPECT_TRUE(view->RemoveButton()->IsEnabled());
  Screenshot("assay_marked_lines_view.png");
}

TEST_F(MarkedLinesTest, AnEditedEnergyMovesTheLineAndSavesIt) {
  CalMarkedPksView* view = Open();
  Pick(view, 0, 0);  // Fe at 6.4039
  AnswerEditPk([](EditPkDlg& pk) {
    EXPECT_EQ(pk.TemplateBox()->GetStringSelection(), "Tube 20kV");
    EXPECT_EQ(pk.ElementBox()->GetStringSelection(), "Fe");
    EXPECT_EQ(pk.LineBox()->SelectedText().utf8_string(),
              atomdata::GetDBase().GetElement("Fe")->GetEdge(0).GetSiegbahnName(1));
    pk.PeakBox()->ChangeValue("8.1");
  });
  view->OnEditstndline();
  EXPECT_EQ(Selected(view), std::make_pair(0u, 1u));
  EXPECT_EQ(view->Working().GetTemplate(0).lines.GetLine(1).energy, 8.1);
  // Nothing reaches the calibration before the form is saved.
  EXPECT_EQ(cal.GetTemplate(0).lines.GetLine(1).energy, 7.4782);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetTemplate(0).lines.GetLine(0).GetElement(), "Ni");
  EXPECT_EQ(cal.GetTemplate(0).lines.GetLine(1).energy, 8.1);
  EXPECT_EQ(host.changes, 1);
}

TEST_F(MarkedLinesTest, ALineMovedIntoATemplateTheCalibrationLacksCreatesIt) {
  // An analyte of a template that has no template record yet.
  cal.GetBaseCalAnalyte(2).instrumentName = "Tube 30kV";
  ASSERT_LT(cal.FindTemplate("Tube 30kV"), 0);
  CalMarkedPksView* view = Open();
  Pick(view, 1, 0);  // Cr
  AnswerEditPk([](EditPkDlg& pk) { pk.TemplateBox()->SetStringSelection("Tube 30kV"); });
  view->OnEditstndline();
  const int t = view->Working().FindTemplate("Tube 30kV");
  ASSERT_GE(t, 0);
  EXPECT_EQ(Selected(view), std::make_pair(static_cast<unsigned>(t), 0u));
  ASSERT_TRUE(view->UpdateData(true));
  const int made = cal.FindTemplate("Tube 30kV");
  ASSERT_GE(made, 0);
  ASSERT_EQ(cal.GetTemplate(static_cast<unsigned>(made)).lines.GetNLines(), 1u);
  EXPECT_EQ(cal.GetTemplate(static_cast<unsigned>(made)).lines.GetLine(0).GetElement(), "Cr");
  // The template that lost its only line stays in the calibration, empty.
  EXPECT_EQ(cal.GetTemplate(static_cast<unsigned>(cal.FindTemplate("Tube 10kV"))).lines.GetNLines(), 0u);
  EXPECT_EQ(host.changes, 1);
}

TEST_F(MarkedLinesTest, AddAndRemove) {
  CalMarkedPksView* view = Open();
  AnswerEditPk([](EditPkDlg& pk) {
    EXPECT_EQ(pk.TemplateBox()->GetCount(), 2u);
    EXPECT_EQ(pk.ElementBox()->GetString(0), "None");
    pk.ElementBox()->SetStringSelection("Ni");
    // Setting a selection from code sends no event in wxWidgets, so LoadLines, and EnableSetEnergy
    // below, are called by hand as their handlers would be.
    pk.LoadLines();
    pk.LineBox()->SetSelection(3);  // Kb1
    pk.EnableSetEnergy();
    ASSERT_TRUE(pk.SetEnergyButton()->IsEnabled());
    pk.OnSetEnergy();
  });
  view->OnAddstndline();
  // 8.2647 lies above 6.4039 and 7.4782, so the new line is the third of template 0.
  EXPECT_EQ(Selected(view), std::make_pair(0u, 2u));
  EXPECT_EQ(view->Working().GetTemplate(0).lines.GetLine(2).energy, 8.2647);

  // Removing the last line of a template selects nothing in it.
  Pick(view, 1, 0);
  view->OnRemovestndline();
  EXPECT_EQ(view->GetLineSel(), -1);
  EXPECT_EQ(view->LineList()->GetItemCount(), 3);
  // Removing the middle of three selects the one that took its place.
  Pick(view, 0, 1);
  view->OnRemovestndline();
  // With 7.4782 gone, the added line at 8.2647 moves down from index 2 to index 1 and is selected.
  EXPECT_EQ(Selected(view), std::make_pair(0u, 1u));
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetTemplate(0).lines.GetNLines(), 2u);
  EXPECT_EQ(cal.GetTemplate(1).lines.GetNLines(), 0u);
}

TEST_F(MarkedLinesTest, AnEditIntoNoUsableTemplateKeepsTheLine) {
  // No analyte names a template: the dialog offers none.
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) cal.GetBaseCalAnalyte(i).instrumentName.clear();
  CalMarkedPksView* view = Open();
  Pick(view, 0, 0);
  AnswerEditPk([](EditPkDlg& pk) {
    EXPECT_TRUE(pk.TemplateBox()->IsEmpty());
    pk.PeakBox()->ChangeValue("6.5");
  });
  view->OnEditstndline();
  // OK without a template drops the whole edit: the line is neither removed nor changed to 6.5.
  EXPECT_EQ(view->LineList()->GetItemCount(), 3);
  EXPECT_EQ(view->Working().GetTemplate(0).lines.GetLine(0).energy, 6.4039);
}

TEST_F(MarkedLinesTest, CancelChangesNothing) {
  CalMarkedPksView* view = Open();
  Pick(view, 0, 0);
  dialogAction = [](wxDialog& dialog) {
    auto& pk = dynamic_cast<EditPkDlg&>(dialog);
    pk.TransferDataToWindow();
    pk.PeakBox()->ChangeValue("9");
    return EndDialogAs(pk, wxID_CANCEL);
  };
  view->OnEditstndline();
  ASSERT_TRUE(view->UpdateData(true));
  // A save that finds nothing altered succeeds without counting as a change.
  EXPECT_EQ(host.changes, 0);
}

TEST_F(MarkedLinesTest, SettingsAreSavedAndTheOnesNotOnTheFormKept) {
  cal.fitSettings.profile = 2;
  cal.fitSettings.holdConstantPeakWidth = true;
  CalMarkedPksView* view = Open();
  // Saving an untouched form must leave the settings equal to those loaded, including the two set
  // above that have no control here.
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 0);
  EXPECT_EQ(cal.fitSettings.profile, 2);

  // Fitted modes enable the profile group, spectrum modes the direct one.
  EXPECT_TRUE(view->FitWidthBox()->IsEnabled());
  EXPECT_FALSE(view->BackgroundBox()->IsEnabled());
  view->ModeBox()->SetSelection(QNTProfileFitSettings::SpectrumHeight);
  view->EnableButtons();
  EXPECT_FALSE(view->FitWidthBox()->IsEnabled());
  EXPECT_FALSE(view->ChiSquaredBox()->IsEnabled());
  EXPECT_TRUE(view->BackgroundBox()->IsEnabled());
  view->BackgroundBox()->SetValue(false);

  // The width is checked even while its box is disabled by the spectrum mode.
  view->FitWidthBox()->ChangeValue("wide");
  EXPECT_FALSE(view->UpdateData(true));
  ExpectMessage(material::ui::FormString(material::ui::kIdsBadNumber), "Steel");
  EXPECT_TRUE(HasFocus(view->FitWidthBox()));
  // The mode and background were already altered on the form, yet the refused save reports no
  // change.
  EXPECT_EQ(host.changes, 0);

  view->FitWidthBox()->ChangeValue("2.5");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.fitSettings.peakFitWidth, 2.5);
  EXPECT_EQ(cal.fitSettings.extractionMode, QNTProfileFitSettings::SpectrumHeight);
  EXPECT_FALSE(cal.fitSettings.useBackground);
  EXPECT_EQ(cal.fitSettings.profile, 2);
  EXPECT_TRUE(cal.fitSettings.holdConstantPeakWidth);
  // Width, mode and background changed together count as one change.
  EXPECT_EQ(host.changes, 1);
}

TEST_F(MarkedLinesTest, EditPkWithoutElementOffersNoLine) {
  CalMarkedPkStruct record;
  record.line.energy = 3.0;
  std::vector<std::string> templates{"Tube 20kV"}, elements{"Fe", "Ni"};
  // The result is read back from record after the transfer, so record is declared first and
  // outlives the dialog.
  EditPkDlg pk(frame, templates, elements, record);
  pk.TransferDataToWindow();
  EXPECT_EQ(pk.ElementBox()->GetStringSelection(), "None");
  EXPECT_EQ(pk.LineBox()->GetCount(), 1u);
  EXPECT_EQ(pk.LineBox()->SelectedText(), "None");
  EXPECT_FALSE(pk.SetEnergyButton()->IsEnabled());
  // OK stores " " as the element, no line, the typed energy.
  pk.PeakBox()->ChangeValue("3.25");
  ASSERT_TRUE(pk.TransferDataFromWindow());
  EXPECT_EQ(record.line.GetElement(), " ");
  EXPECT_EQ(record.line.GetLine(), "");
  EXPECT_EQ(record.line.energy, 3.25);
  // The record named no template, so the only one offered is stored.
  EXPECT_EQ(record.templateName, "Tube 20kV");
}

TEST_F(MarkedLinesTest, OverlapDialog) {
  double overlap = 1.0;
  // Cancel keeps the caller's value.
  dialogAction = [](wxDialog& dialog) {
    dialog.TransferDataToWindow();
    dynamic_cast<OverlapDlg&>(dialog).OverlapBox()->ChangeValue("3");
    return EndDialogAs(dialog, wxID_CANCEL);
  };
  EXPECT_FALSE(RunOverlapDlg(overlap, frame));
  EXPECT_EQ(overlap, 1.0);
  // An overlap out of range is refused and the dialog stays.
  OverlapDlg dialog(frame, 1.0);
  dialog.TransferDataToWindow();
  EXPECT_EQ(dialog.OverlapBox()->GetValue(), "1");
  dialog.OverlapBox()->ChangeValue("2000000");
  // Zero means the dialog did not end; the refusal shows up as one message.
  EXPECT_EQ(EndDialogAs(dialog, wxID_OK), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Mark Peaks in Standard Spectrum");
  messages.clear();
  // The typed value comes back.
  dialogAction = [](wxDialog& d) {
    d.TransferDataToWindow();
    dynamic_cast<OverlapDlg&>(d).OverlapBox()->ChangeValue("0.25");
    return EndDialogAs(d, wxID_OK);
  };
  EXPECT_TRUE(RunOverlapDlg(overlap, frame));
  EXPECT_EQ(overlap, 0.25);
}

}  // namespace
