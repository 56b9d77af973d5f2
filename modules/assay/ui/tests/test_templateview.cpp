/*
 * Checks how the acquisition template form loads, edits and stores a calibration's template. The
 * fixture points the host at one template; a test opens the form, which loads it with
 * UpdateData(false), works the controls, stores with UpdateData(true) and compares the template
 * and the host's change count. For a calibration the form shows the corrections of the user's
 * stored template, locked; with host.quant set it edits the template's own. The last test drives
 * the standards' drift page instead, which hands its edits back on TransferDataFromWindow.
 */
#include "assayui/templateview.h"
#include "formtest_support.h"
#include "material/ui/formstrings.h"

using namespace assay;
using namespace assay::ui;
using assayformtest::FormTest;

namespace {

class TemplateViewTest : public FormTest {
protected:
  // host.templ points into the member cal, so cal must keep its templates while the host is in
  // use. The template gets one correction against the two of StoreTemplate, so the count alone
  // tells the sets apart.
  void SetUp() override {
    FormTest::SetUp();
    cal = assayformtest::MakeSteel();
    host.cal = &cal;
    host.templ = &cal.GetTemplate(0);  // "Tube 20kV"
    host.templ->settings.mcaSettings.timeType = InstrumentCal::liveTime;
    host.templ->settings.mcaSettings.time = 100.0;
    host.templ->settings.drift.drifts = {{6.4, 500.0, 0.98}};
  }
  // The user's stored template of that name with two corrections.
  static void StoreTemplate(const std::string& name) {
    AcqSettings stored;
    stored.name = name;
    stored.drift.drifts = {{5.0, 100.0, 1.02}, {8.0, 300.0, 0.97}};
    stored.drift.date = 1700000000;
    std::string error;
    ASSERT_TRUE(stored.WriteINITemplate(nullptr, nullptr, nullptr, nullptr, &error)) << error;
  }
  // Loads the form at once, so the host and any stored template must be ready before the call.
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  CalAcqTemplateView* Open() {
    auto* view = Place(new CalAcqTemplateView(frame, &host));
    EXPECT_TRUE(view->UpdateData(false));
    return view;
  }
  MaterialCal cal;
};

TEST_F(TemplateViewTest, ACalibrationShowsTheStoresCorrectionsWithoutTakingThem) {
  StoreTemplate("Tube 20kV");
  CalAcqTemplateView* view = Open();
  EXPECT_EQ(view->GetTitle(), "Acquisition Template");
  EXPECT_EQ(view->TimeTypeBox()->GetStringSelection(), "Live Time");
  EXPECT_EQ(view->TimeLabel()->GetLabel(), "Live Time (sec.):");
  EXPECT_EQ(view->TimeBox()->GetValue(), "100");
  EXPECT_EQ(view->ChannelsBox()->GetValue(), "4096");
  EXPECT_EQ(view->EnergyBox()->GetValue(), "30");
  ASSERT_EQ(view->ShownDrift().drifts.size(), 2u);
  // Row 0 is the header, so row 2 is the second stored correction, and column 1 holds its energy,
  // 8.0.
  EXPECT_EQ(view->Drift().Grid().CellText(2, 1), "8");
  EXPECT_EQ(view->Drift().DateLabel()->GetLabel(), QuickDriftGrid::DateText(1700000000));
  EXPECT_FALSE(view->Drift().Grid().GetWindow()->IsEnabled());
  EXPECT_FALSE(view->Drift().AddButton()->IsEnabled());
  EXPECT_FALSE(view->Drift().RemoveButton()->IsEnabled());
  Screenshot("assay_template_view.png");
  // Leaving without an edit writes nothing, the store's corrections
  // included.
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 0);
  EXPECT_EQ(cal.GetTemplate(0).settings.drift.drifts.size(), 1u);

  // Only the time type: the template takes it and the calibration changes.
  view->TimeTypeBox()->SetSelection(InstrumentCal::realTime);
  // Setting the selection from code raises no event, so the handler is called by hand.
  view->OnTimeTypeChange();
  EXPECT_EQ(view->TimeLabel()->GetLabel(), "Run Time (sec.):");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetTemplate(0).settings.mcaSettings.timeType, InstrumentCal::realTime);
  EXPECT_EQ(cal.GetTemplate(0).settings.drift.drifts.size(), 1u);
  EXPECT_EQ(host.changes, 1);

  // A selection that is neither leaves the label empty.
  view->TimeTypeBox()->SetSelection(wxNOT_FOUND);
  view->OnTimeTypeChange();
  EXPECT_EQ(view->TimeLabel()->GetLabel(), "");
}

TEST_F(TemplateViewTest, WithoutAStoredTemplateTheDateIsNone) {
  CalAcqTemplateView* view = Open();
  // The template's own correction at 6.4 is not shown in place of the missing stored ones.
  EXPECT_TRUE(view->ShownDrift().drifts.empty());
  EXPECT_EQ(view->Drift().DateLabel()->GetLabel(), "None");
}

TEST_F(TemplateViewTest, RefusedEntriesKeepTheForm) {
  CalAcqTemplateView* view = Open();
  const struct {
    wxTextCtrl* box;
    const char* text;
  } cases[] = {{view->ChannelsBox(), "many"}, {view->ChannelsBox(), "0"}, {view->ChannelsBox(), "12.5"},
               {view->EnergyBox(), "high"}, {view->TimeBox(), "1s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Loading again replaces the previous bad text; otherwise "many" would still stand in the
    // channels box when the energy box is tried.
    ASSERT_TRUE(view->UpdateData(false));
    c.box->ChangeValue(c.text);
    EXPECT_FALSE(view->UpdateData(true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Steel");
    messages.clear();
    EXPECT_TRUE(HasFocus(c.box));
  }
  EXPECT_EQ(host.changes, 0);
  ASSERT_TRUE(view->UpdateData(false));
  view->ChannelsBox()->ChangeValue("2048");
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetTemplate(0).settings.mcaSettings.bins, 2048);
}

TEST_F(TemplateViewTest, DevicePagesNeedAnAssignedMca) {
  CalAcqTemplateView* view = Open();
  // The test's user has no spectrometer set up.
  EXPECT_FALSE(view->InstrumentButton()->IsEnabled());
  EXPECT_FALSE(view->InstrumentButton()->GetToolTipText().empty());
}

TEST_F(TemplateViewTest, AResultEditsItsCorrections) {
  host.quant = true;
  host.templ->settings.drift.drifts.clear();
  // The date stays on the emptied set so that the removal further down can show it being reset to
  // 0.
  host.templ->settings.drift.date = 1700000000;
  CalAcqTemplateView* view = Open();
  QuickDriftGrid& drift = view->Drift();
  EXPECT_TRUE(drift.AddButton()->IsEnabled());
  EXPECT_FALSE(drift.RemoveButton()->IsEnabled());
  drift.OnAddpt();
  const QuickDriftStruct& shown = view->ShownDrift();
  ASSERT_EQ(shown.drifts.size(), 1u);
  EXPECT_EQ(shown.drifts[0], (DriftStruct{0.0, 0.0, 1.0}));
  int row = 0, col = 0;
  EXPECT_TRUE(drift.Grid().Grid().GetEditPosition(row, col));
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(1, 1));
  drift.Grid().Grid().EndEdit(true);
  drift.OnAddpt();
  drift.Grid().Grid().EndEdit(true);
  ASSERT_EQ(shown.drifts.size(), 2u);
  EXPECT_EQ(shown.drifts[1].energy, 1.0);

  // A negative energy becomes 0; an edited energy moves its row.
  EXPECT_TRUE(drift.ApplyEdit(2, 1, "-3"));
  EXPECT_EQ(shown.drifts[0].energy, 0.0);
  EXPECT_EQ(shown.drifts[1].energy, 0.0);
  // The rows are kept in order of energy: both stand at 0, and giving the first 7.5 moves it
  // behind the other. The edits that follow therefore go to row 2.
  EXPECT_TRUE(drift.ApplyEdit(1, 1, "7.5"));
  EXPECT_EQ(shown.drifts[1].energy, 7.5);
  EXPECT_TRUE(drift.ApplyEdit(2, 3, "0.95"));
  EXPECT_TRUE(drift.ApplyEdit(2, 2, "abc"));  // no number reads 0
  EXPECT_EQ(shown.drifts[1], (DriftStruct{7.5, 0.0, 0.95}));
  // The header and the row numbers are not edited.
  EXPECT_FALSE(drift.ApplyEdit(0, 1, "3"));
  EXPECT_FALSE(drift.ApplyEdit(1, 0, "3"));

  // Remove over both rows.
  drift.Grid().Grid().SetSelect(1, 2, true, false);
  drift.Grid().Grid().SetSelect(2, 1, true, false);
  // One cell per row is selected, in different columns, which is enough as removal takes whole
  // rows. The buttons are then refreshed by hand before the state is read.
  drift.EnableButtons();
  EXPECT_TRUE(drift.RemoveButton()->IsEnabled());
  drift.OnRemovept();
  EXPECT_TRUE(shown.drifts.empty());
  EXPECT_EQ(shown.date, 0);

  drift.OnAddpt();
  drift.Grid().Grid().EndEdit(true);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(cal.GetTemplate(0).settings.drift.drifts.size(), 1u);
  // Adding a point does not date the set again after the removal cleared it. The whole series of
  // edits reaches the template in one store and counts as one change.
  EXPECT_EQ(cal.GetTemplate(0).settings.drift.date, 0);
  EXPECT_EQ(host.changes, 1);
}

TEST_F(TemplateViewTest, TheStandardsPageGivesBackAChangedSet) {
  QuickDriftStruct set;
  set.drifts = {{6.4, 500.0, 1.0}};
  set.date = 1700000000;
  StdQuickDriftPage* page = BuildDriftDlg(set, frame);
  ASSERT_TRUE(page->TransferDataToWindow());
  EXPECT_TRUE(page->Drift().AddButton()->IsEnabled());
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(set.date, 1700000000);
  EXPECT_TRUE(page->Drift().ApplyEdit(1, 3, "1.05"));
  // The edit so far lives only in the page; the caller's set keeps 1.0 until the next transfer.
  EXPECT_EQ(set.drifts[0].correction, 1.0);
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(set.drifts[0].correction, 1.05);
  page->Destroy();
}

}  // namespace
