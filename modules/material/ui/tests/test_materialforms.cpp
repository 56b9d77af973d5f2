/*
 * Tests the forms for analytes, known constituents and standards on a bare frame, with a host that
 * hands them the material and records what they announce. UpdateData(false) loads the selected
 * record into the boxes; UpdateData(true) checks the boxes and either stores them or returns false
 * with a message and leaves the record alone. The host must have its folder and index selected
 * before a form is loaded, since the form takes its record from there. Table-driven tests that
 * store build the material again and zero the change count for each row. The last test checks the
 * number parsing and formatting without a window.
 */
#include <gtest/gtest.h>

#include "formtest.h"
#include "material/ui/formstrings.h"
#include "material/ui/materialforms.h"
#include "cellix/ui/cellix_window.h"
#include "platform/ui/notify.h"

using namespace material;
using namespace material::ui;

namespace {

// The expected values of the tests come from here. S1 adds up to 100 and has a density, so its
// thickness can be shown as a length; S2 is there so that its name can clash. Each Standard is
// made for two analytes to match the two inserted before it.
Material MakeMaterial() {
  Material m;
  m.name = "Steel";
  m.InsertAnalyte(0, Analyte("Iron", "Fe", "Fe1"));
  m.InsertAnalyte(1, Analyte("Copper", "Cu", "Cu1"));
  m.InsertKnown(0, KnownConstituent("Si1O2", 12.5));
  Standard s(2);
  s.name = "S1";
  s.thickness = 1e-5;  // 100 nm
  s.thicknessError = 2e-6;
  s.density = 7.8;
  s.SetC(0, 60.0, 0.5);
  s.SetC(1, 40.0, 0.25);
  m.InsertStandard(0, s);
  Standard t(2);
  t.name = "S2";
  m.InsertStandard(1, t);
  return m;
}

class MaterialForms : public formtest::FormFixture {
protected:
  void SetUp() override {
    FormFixture::SetUp();
    material = MakeMaterial();
    // The host keeps a pointer to this member. Tests renew the material by assigning to it, which
    // leaves the pointer valid.
    host.material = &material;
  }
  Material material;
};

TEST_F(MaterialForms, EmptyFormShowsBanner) {
  auto* view = new NoMatlView(frame, &host);
  EXPECT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Empty");
  EXPECT_TRUE(view->UpdateData(true));
  EXPECT_EQ(view->FindWindow(IDC_TITLE_BANNER), view->GetTitleButton());
}

TEST_F(MaterialForms, AnalyteViewLoadsTheSelectedAnalyte) {
  host.Select(MaterialFolder::Analytes, 1);
  auto* view = new AnalyteView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  EXPECT_EQ(view->GetTitle(), "Analyte");
  EXPECT_EQ(view->NameBox()->GetValue(), "Copper");
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "Cu1");
  EXPECT_EQ(view->ElementBox()->GetStringSelection(), "Cu");
  EXPECT_EQ(view->ElementBox()->GetCount(), 6u);
  // Without an analyte selected the form stays empty and accepts.
  host.Select(MaterialFolder::Knowns, 0);
  auto* other = new AnalyteView(frame, &host);
  EXPECT_TRUE(other->UpdateData(false));
  EXPECT_EQ(other->GetTitle(), "Empty");
  EXPECT_TRUE(other->UpdateData(true));
}

TEST_F(MaterialForms, AnalyteEditsAreCheckedAndStoredOnlyWhenChanged) {
  // The refused rows each break one rule. The last two take the name or the element of Copper, the
  // other analyte, as neither may occur twice.
  struct Case {
    const char* label;
    const char* name;
    const char* element;
    const char* stoich;
    int refusal;  // 0: accepted
    bool changes;
  } cases[] = {
      {"unchanged", "Iron", "Fe", "Fe1", 0, false},
      {"new stoichiometry", "Iron", "Fe", "Fe2O3", 0, true},
      {"renamed", "Ferrum", "Fe", "Fe1", 0, true},
      {"other element", "Iron", "Zn", "Zn1", 0, true},
      {"no name", "", "Fe", "Fe1", kIdsAnalyteNoName, false},
      {"other analyte's name", "Copper", "Fe", "Fe1", kIdsAnalyteNameUsed, false},
      {"other analyte's element", "Iron", "Cu", "Cu1", kIdsElementUsed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    material = MakeMaterial();
    host.changes = 0;
    host.Select(MaterialFolder::Analytes, 0);
    auto* view = new AnalyteView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    view->NameBox()->ChangeValue(c.name);
    view->ElementBox()->SetStringSelection(c.element);
    view->StoichiometryBox()->ChangeValue(c.stoich);
    // A full copy, so that a refusal can be shown to have left the whole material unchanged and
    // not just this analyte.
    const Material before = material;
    EXPECT_EQ(view->UpdateData(true), c.refusal == 0);
    if (c.refusal != 0) {
      ExpectRefusal(c.refusal, view->GetLabel());
      EXPECT_TRUE(material == before);
    } else {
      EXPECT_TRUE(messages.empty());
      const Analyte& a = material.GetAnalyte(0);
      EXPECT_EQ(a.name, c.name);
      EXPECT_EQ(a.element, c.element);
      EXPECT_EQ(a.stoichiometry, c.stoich);
    }
    EXPECT_EQ(host.changes, c.changes ? 1 : 0);
    // A second store of the same values announces nothing more.
    if (c.refusal == 0) {
      // The second store must compare the boxes with the record as it now is. Comparing with the
      // values first loaded would announce the same edit again.
      EXPECT_TRUE(view->UpdateData(true));
      EXPECT_EQ(host.changes, c.changes ? 1 : 0);
    }
    view->Destroy();
  }
}

TEST_F(MaterialForms, NewAnalyteTakesTheElementAsNameAndTheTreeLabelFollows) {
  // An analyte with all fields empty is what the form treats as new.
  material.InsertAnalyte(2, Analyte("", "", ""));
  host.Select(MaterialFolder::Analytes, 2);
  auto* view = new AnalyteView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  // The first element of the database, with its stoichiometry.
  EXPECT_EQ(view->ElementBox()->GetStringSelection(), "O");
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "O1");
  EXPECT_EQ(view->NameBox()->GetValue(), "O");
  // The name is already in the material although nothing was stored by the test: loading a new
  // analyte writes it, and the host is told the label once.
  EXPECT_EQ(material.GetAnalyte(2).name, "O");
  ASSERT_EQ(host.selectedLabels.size(), 1u);
  EXPECT_EQ(host.selectedLabels[0], "O");
  // Choosing another element rewrites the stoichiometry from it.
  view->ElementBox()->SetStringSelection("Zn");
  // Selecting in code sends no event, so the step that follows a user's choice is called directly.
  view->UpdateStoichiometry();
  EXPECT_EQ(view->StoichiometryBox()->GetValue(), "Zn1");
}

TEST_F(MaterialForms, KnownViewLoadsValidatesAndStores) {
  // A refused row expects the old 12.5 in stored. The comma in 1,5 is not taken as a decimal sign,
  // and 15abc is refused as a whole instead of being read as 15.
  struct Case {
    const char* label;
    const char* stoich;
    const char* conc;
    int refusal;
    double stored;
    bool changes;
  } cases[] = {
      {"unchanged", "Si1O2", "12.5", 0, 12.5, false},
      {"new concentration", "Si1O2", "20", 0, 20.0, true},
      {"blank concentration reads 0", "Si1O2", "", 0, 0.0, true},
      {"bad stoichiometry", "Xx2", "12.5", kIdsBadKnownStoich, 12.5, false},
      {"not a number", "Si1O2", "1,5", kIdsBadNumber, 12.5, false},
      {"trailing text", "Si1O2", "15abc", kIdsBadNumber, 12.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    material = MakeMaterial();
    host.changes = 0;
    host.Select(MaterialFolder::Knowns, 0);
    auto* view = new KnownView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    EXPECT_EQ(view->GetTitle(), "Known Constituent");
    EXPECT_EQ(view->ConcentrationBox()->GetValue(), "12.5");
    view->StoichiometryBox()->ChangeValue(c.stoich);
    view->ConcentrationBox()->ChangeValue(c.conc);
    EXPECT_EQ(view->UpdateData(true), c.refusal == 0);
    if (c.refusal != 0) ExpectRefusal(c.refusal, "Steel");
    EXPECT_DOUBLE_EQ(material.GetKnown(0).concentration, c.stored);
    EXPECT_EQ(host.changes, c.changes ? 1 : 0);
    view->Destroy();
  }
}

TEST_F(MaterialForms, StandardViewShowsThicknessInTheMaterialsUnit) {
  // The stored thickness is 1e-5 cm in all rows. Times 1e7 it is 100 nm, times 1e4 it is 0.1
  // micrometres. With a density of 0 it cannot be shown as a length, so the stored number appears
  // unconverted, in mass per area.
  struct Case {
    double density;
    ThicknessUnitTypes units;
    const char* thickness;
    const char* label;
  } cases[] = {
      {7.8, ThicknessNanometres, "100", "Thickness (nm):"},
      {7.8, ThicknessMicrometres, "0.1", "Thickness (\xC2\xB5m):"},
      {0.0, ThicknessNanometres, "1e-05", "Thickness (g/cm\xC2\xB2):"},
  };
  for (const Case& c : cases) {
    material.GetStandard(0).density = c.density;
    material.thicknessUnits = c.units;
    host.Select(MaterialFolder::Standards, 0);
    auto* view = new StandardView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    EXPECT_EQ(view->GetTitle(), "Standard");
    EXPECT_EQ(view->ThicknessBox()->GetValue(), c.thickness);
    EXPECT_EQ(view->ThicknessLabel()->GetLabel(), wxString::FromUTF8(c.label));
    EXPECT_EQ(view->TotalText()->GetLabel(), "100");
    // A header row and one row for each of the two analytes.
    EXPECT_EQ(view->Grid().Grid().GetNumRows(), 3u);
    view->Destroy();
  }
}

TEST_F(MaterialForms, StandardGridEditsReachTheRecordOnlyWhenStored) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new StandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  // Row 0 is the header and column 0 the names, so neither takes a value; column 1 is the
  // concentration and column 2 its error. Analyte i is in row i + 1, so the edit at row 2, column
  // 2 reaches GetCError(1).
  struct Edit {
    int row, column;
    const char* text;
    bool accepted;
  } edits[] = {
      {1, 1, "55", true}, {2, 2, "0.5", true},  {1, 1, "-3", false}, {1, 1, "abc", false},
      {0, 1, "5", false}, {1, 0, "5", false},   {1, 2, "nan", false}, {2, 1, "", false},
  };
  for (const Edit& e : edits) EXPECT_EQ(view->Grid().ApplyEdit(e.row, e.column, e.text), e.accepted) << e.text;
  EXPECT_DOUBLE_EQ(view->WorkingStandard().GetC(0), 55.0);
  EXPECT_DOUBLE_EQ(view->WorkingStandard().GetCError(1), 0.5);
  // The total follows the working copy at once: 55 + 40 = 95.
  EXPECT_EQ(view->TotalText()->GetLabel(), "95");
  // The stored standard changes only with the storing exchange.
  EXPECT_DOUBLE_EQ(material.GetStandard(0).GetC(0), 60.0);
  EXPECT_EQ(host.changes, 0);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_DOUBLE_EQ(material.GetStandard(0).GetC(0), 55.0);
  // The thickness was not edited and must come back unchanged from its way through the box: 1e-5
  // cm is shown as 100 nm and read back as 1e-5.
  EXPECT_DOUBLE_EQ(material.GetStandard(0).thickness, 1e-5);
  EXPECT_EQ(host.changes, 1);
  ASSERT_TRUE(view->UpdateData(true));
  EXPECT_EQ(host.changes, 1);
}

TEST_F(MaterialForms, StandardRefusalsKeepTheRecord) {
  // One field is wrong in each row and the others keep acceptable values, so the message can only
  // come from that field.
  struct Case {
    const char* name;
    const char* thickness;
    const char* density;
    int refusal;
  } cases[] = {
      {"", "100", "7.8", kIdsStandardNoName},
      {"S2", "100", "7.8", kIdsStandardNameUsed},
      {"S1", "thick", "7.8", kIdsBadNumber},
      {"S1", "100", "inf", kIdsBadNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    material = MakeMaterial();
    host.changes = 0;
    host.Select(MaterialFolder::Standards, 0);
    auto* view = new StandardView(frame, &host);
    ASSERT_TRUE(view->UpdateData(false));
    view->NameBox()->ChangeValue(c.name);
    view->ThicknessBox()->ChangeValue(c.thickness);
    view->DensityBox()->ChangeValue(c.density);
    const Material before = material;
    EXPECT_FALSE(view->UpdateData(true));
    ExpectRefusal(c.refusal, view->GetLabel());
    EXPECT_TRUE(material == before);
    EXPECT_TRUE(material.GetStandard(0) == before.GetStandard(0));
    EXPECT_EQ(host.changes, 0);
    view->Destroy();
  }
}

TEST_F(MaterialForms, StandardThicknessIsStoredInCentimetres) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new StandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  view->ThicknessBox()->ChangeValue("250");
  view->ThicknessErrorBox()->ChangeValue("5");
  view->DensityBox()->ChangeValue("8.9");
  ASSERT_TRUE(view->UpdateData(true));
  // 250 nm divided by 1e7 gives 2.5e-5 cm, and the error of 5 nm gives 5e-7. The conversion may
  // round, hence the small tolerance.
  EXPECT_NEAR(material.GetStandard(0).thickness, 2.5e-5, 1e-15);
  EXPECT_NEAR(material.GetStandard(0).thicknessError, 5e-7, 1e-15);
  EXPECT_DOUBLE_EQ(material.GetStandard(0).density, 8.9);
  EXPECT_EQ(host.changes, 1);
}

// The grid's answers to its notifications: editing starts only on value
// cells, and the editor starts with the formatted value.
TEST_F(MaterialForms, GridNotificationsStartEditingOnValueCellsOnly) {
  host.Select(MaterialFolder::Standards, 0);
  auto* view = new StandardView(frame, &host);
  ASSERT_TRUE(view->UpdateData(false));
  wxWindow* grid = view->Grid().GetWindow();
  ASSERT_NE(grid, nullptr);
  struct Case {
    int row, column;
    bool starts;
  } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {2, 2, true}, {0, 0, false}};
  for (const Case& c : cases) {
    // The notification is filled in by hand as the grid would send it. The event carries a pointer
    // to its header, so the structure must live until OnNotify has returned.
    cellix::CellixMouseNotify click;
    click.hdr.window = grid;
    click.hdr.code = cellix::CELLIX_DBLCLICK;
    click.row = c.row;
    click.col = c.column;
    platform::ui::ControlNotifyEvent event(platform::ui::EVT_CONTROL_NOTIFY, IDC_STANDARD_GRID, &click.hdr);
    ASSERT_TRUE(view->Grid().OnNotify(event));
    // A reply other than 0 lets editing start. OnNotify itself returns true for header and name
    // cells too, so the return value does not tell them apart.
    EXPECT_EQ(event.GetReply() != 0, c.starts) << c.row << "," << c.column;

    auto* edit = new wxTextCtrl(view, wxID_ANY);
    cellix::CellixEditNotify start;
    start.hdr.window = grid;
    start.hdr.code = cellix::CELLIX_EDITSTART;
    start.row = c.row;
    start.col = c.column;
    start.edit = edit;
    platform::ui::ControlNotifyEvent startEvent(platform::ui::EVT_CONTROL_NOTIFY, IDC_STANDARD_GRID, &start.hdr);
    view->Grid().OnNotify(startEvent);
    EXPECT_EQ(startEvent.GetReply() != 0, c.starts);
    if (c.starts) {
      // Row 1 holds 60 and 0.5, row 2 holds 40 and 0.25. The text is formatted, so 60.0 appears as
      // 60.
      EXPECT_EQ(edit->GetValue(), c.column == 1 ? (c.row == 1 ? "60" : "40") : (c.row == 1 ? "0.5" : "0.25"));
    }
    edit->Destroy();
  }
}

TEST(FormNumbers, BoxesAndGridEntries) {
  // An empty optional means the text is refused. Boxes and grid differ in two cases: an empty box
  // reads as 0 and a box may be negative, while a grid cell refuses both.
  struct Case {
    const char* text;
    std::optional<double> box, grid;
  } cases[] = {
      {"12.5", 12.5, 12.5}, {"  3 ", 3.0, 3.0},      {"", 0.0, std::nullopt},   {"-2", -2.0, std::nullopt},
      {"1e3", 1000.0, 1000.0}, {"1,5", std::nullopt, std::nullopt}, {"abc", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt}, {"+4", 4.0, 4.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberBox(c.text), c.box) << c.text;
    EXPECT_EQ(ParseGridValue(c.text), c.grid) << c.text;
  }
  // Six significant digits are kept, so the last digit is rounded: 0.1234567 becomes 0.123457.
  EXPECT_EQ(FormatNumber(0.1234567), "0.123457");
  EXPECT_EQ(FormatNumber(1e-5), "1e-05");
}

}  // namespace
