// The overlap view: the lines listed for an overlap energy (a small database
// made here for the exact edges, the shipped database for a real energy),
// sorting, the check boxes and the spectrum's patterns, the copied text and
// the printed table.
#include <gtest/gtest.h>


#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "platform/numbers.h"

#include "../../../framework/tests/test_support.h"
#include "../../spectrum/fit/tests/synthspectrum.h"
#include "kolmmfc/ui/printing.h"
#include "velrix/elements.h"
#include "velrixeds/ui/overlapview.h"
#include "resultview_support.h"

namespace {

using namespace resultview_test;
using atomdata::Line;

// An element with one K edge holding the given lines (keV).
atomdata::ElementV500 MakeElement(const char* symbol, const char* name, int z, std::vector<Line> lines) {
  atomdata::ElementV500 el;
  el.symbol = symbol;
  el.name = name;
  el.Z = z;
  // The edge at 10 keV lies above all the lines used here, the highest being 9 keV. As there is
  // one edge, its index in the data words is 0.
  atomdata::EdgeV500 k;
  k.shell = atomdata::KShell;
  k.subshell = 1;
  k.energy = 10.0;
  k.jump = 8.0;
  k.yield = 0.3;
  for (const Line& l : lines) k.AddLine(l);
  el.AddEdge(k);
  return el;
}

Line MakeLine(double e, atomdata::BandTypes band, int index, atomdata::ShellTypes origin = atomdata::LShell) {
  Line l;
  l.energy = e;
  l.band = band;
  // Band and index together give the line's name: beta with 1 in the K edge is listed as Kb1.
  l.bandIndex = index;
  l.originShell = origin;
  l.probability = 0.5;
  return l;
}

// Lines around 6.4 keV: exactly 0.1 keV away on both sides, just inside,
// and far away.
std::shared_ptr<atomdata::DBaseV500> SmallDatabase() {
  auto db = std::make_shared<atomdata::DBaseV500>();
  using atomdata::BandAlpha;
  using atomdata::BandBeta;
  db->AddElement(MakeElement("Zz", "Zeta", 30, {MakeLine(6.3, BandAlpha, 2), MakeLine(6.41, BandAlpha, 1)}));
  db->AddElement(MakeElement("Aa", "Alpha", 31, {MakeLine(6.5, BandAlpha, 1), MakeLine(6.35, BandBeta, 1),
                                                 MakeLine(9.0, BandBeta, 3)}));
  db->AddElement(MakeElement("Mm", "Mu", 32, {MakeLine(6.45, BandAlpha, 1)}));
  db->AddElement(MakeElement("", "Nameless", 33, {MakeLine(6.39, BandAlpha, 1)}));
  return db;
}

class OverlapViewTest : public ResultViewTest {
 protected:
  void SetUp() override {
    ResultViewTest::SetUp();
    // A failed assertion in the base SetUp leaves only that function. Without this test the lines
    // below would go on with a document that may not exist.
    if (HasFatalFailure()) return;
    UseDatabase(SmallDatabase());
    context->overlap.tolerance = 0.1;
  }
  void UseDatabase(std::shared_ptr<const atomdata::ElementDBase> db) {
    database = db;
    auto sc = std::make_shared<SpectrumContext>();
    // The lambda holds the shared pointer, so the database lives as long as the spectrum's context
    // does and the raw pointer it returns stays valid.
    sc->elementDatabase = [db] { return db.get(); };
    doc->GetSpectrum().SetContext(sc);
  }
  OverlapView* Open(double overlapKeV) {
    // The energy comes before the view, which fills its list when it is made. Hints sent so far
    // are thrown away, so a test sees just those it causes.
    doc->SetOverlapEnergy(overlapKeV);
    view = MakeView<OverlapView>();
    TakeHints();
    return view;
  }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    wxListCtrl* list = view->GetList();
    for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItemText(i, col).utf8_string());
    return out;
  }
  long Row(const std::string& name) const {
    // The row belongs to the current order; after sorting or a rebuild it must be looked up again.
    // An unlisted name gives -1.
    wxListCtrl* list = view->GetList();
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (list->GetItemText(i, 0).utf8_string() == name) return i;
    return -1;
  }
  bool HasPattern(const std::string& name) const {
    return velrix::FindPkSetName(doc->GetSpectrum().patterns, name) >= 0;
  }
  std::shared_ptr<const atomdata::ElementDBase> database;
  OverlapView* view = nullptr;
};

TEST_F(OverlapViewTest, ListsTheLinesStrictlyWithinTheTolerance) {
  Open(6.4);
  // Database order; 6.3 and 6.5 keV lie exactly 0.1 keV away.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "Mu", "Nameless", "Zeta"}));  // sorted by name
  // The function returns the lines in database order, while the view shows them by name, so both
  // orders are checked separately.
  const auto lines = FindOverlapLines(*database, 6.4, 0.1);
  std::vector<double> energies;
  for (const auto& l : lines) energies.push_back(l.energyKeV);
  EXPECT_EQ(energies, (std::vector<double>{6.41, 6.35, 6.45, 6.39}));
  // Data words: element position, edge, line.
  EXPECT_EQ(lines[0].data, OverlapDataWord(0, 0, 1));
  EXPECT_EQ(lines[1].data, OverlapDataWord(1, 0, 1));
  EXPECT_EQ(lines[2].data, OverlapDataWord(2, 0, 0));

  const long alpha = Row("Alpha");
  ASSERT_GE(alpha, 0);
  wxListCtrl* list = view->GetList();
  EXPECT_EQ(list->GetItemText(alpha, 1), "Aa");
  // The literal is split because a hex escape takes all hex digits that follow, and the 1 would
  // become part of it.
  EXPECT_EQ(list->GetItemText(alpha, 2).utf8_string(), "K\xCE\xB2" "1");  // Kβ1
  EXPECT_EQ(list->GetItemText(alpha, 3), "6.35");
  // The difference of 6.4 and 6.35 is not exactly 0.05 in binary, so the expected text is made by
  // the same subtraction and the same six digits.
  EXPECT_EQ(list->GetItemText(alpha, 4).utf8_string(), platform::FormatG(std::fabs(6.4 - 6.35), 6));
}

TEST_F(OverlapViewTest, NoOverlapEnergyListsNothing) {
  Open(EDSDoc::kNoOverlapEnergy);
  EXPECT_EQ(view->GetList()->GetItemCount(), 0);
  // An empty list gives no heading either, and copying is disabled.
  EXPECT_EQ(view->CopyText(), "");
  EXPECT_FALSE(view->CanCopy());
}

TEST_F(OverlapViewTest, TheListFollowsTheOverlapEnergyFromTheGraphView) {
  Open(6.4);
  EXPECT_EQ(view->GetList()->GetItemCount(), 4);
  doc->SetOverlapEnergy(9.0);
  // A hint from some other view does not rebuild.
  doc->UpdateEDSViews(kEDSHintOverlap, 3);
  EXPECT_EQ(view->GetList()->GetItemCount(), 4);
  doc->UpdateEDSViews(kEDSHintOverlap);
  // At 9.0 keV only the third line of Aa lies within the tolerance. Setting the energy does not
  // rebuild by itself; the hint does.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha"}));
  doc->SetOverlapEnergy(EDSDoc::kNoOverlapEnergy);
  doc->UpdateEDSViews(kEDSHintData);
  EXPECT_EQ(view->GetList()->GetItemCount(), 0);
}

TEST_F(OverlapViewTest, HeaderClicksSortAndASecondClickReverses) {
  Open(6.4);
  EXPECT_EQ(view->SortColumn(), 0);
  EXPECT_TRUE(view->SortAscending());
  struct Step {
    int click;
    int column;
    bool ascending;
    std::vector<std::string> names;
  };
  // Each step starts from the column and direction the one before left. Clicking the current
  // column reverses the direction, and clicking another one keeps it: after the second click on 4
  // the order is descending and stays so until the second click on 0.
  const Step steps[] = {
      {4, 4, true, {"Nameless", "Zeta", "Mu", "Alpha"}},   // 0.01, 0.01, 0.05, 0.05
      {4, 4, false, {"Mu", "Alpha", "Nameless", "Zeta"}},  // descending (ties keep no order)
      {3, 3, false, {"Mu", "Zeta", "Nameless", "Alpha"}},  // the direction stays
      {1, 1, false, {"Zeta", "Mu", "Alpha", "Nameless"}},  // "Zz", "Mm", "Aa", ""
      {2, 2, false, {"Alpha", "Zeta", "Mu", "Nameless"}},  // "Kb1", "Ka1" x3
      {0, 0, false, {"Zeta", "Nameless", "Mu", "Alpha"}},
      {0, 0, true, {"Alpha", "Mu", "Nameless", "Zeta"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.click);
    view->SortBy(s.click);
    EXPECT_EQ(view->SortColumn(), s.column);
    EXPECT_EQ(view->SortAscending(), s.ascending);
    std::vector<std::string> names = Column(0);
    if (s.click == 4 || s.click == 2) {
      // Equal keys may stand in any order: compare the keys instead.
      std::vector<double> keys;
      // For the line column the second character decides, 'b' against 'a', since all lines here
      // are K lines with index 1. Sorted reverse iterators mean descending keys.
      for (const auto& row : view->Rows()) keys.push_back(s.click == 4 ? row.differenceKeV : row.simpleSiegbahn[1]);
      EXPECT_TRUE(s.ascending ? std::is_sorted(keys.begin(), keys.end())
                              : std::is_sorted(keys.rbegin(), keys.rend()));
    } else {
      EXPECT_EQ(names, s.names);
    }
  }
}

TEST_F(OverlapViewTest, CheckBoxesSwitchTheElementsPattern) {
  Open(6.4);
  const long mu = Row("Mu");
  ASSERT_GE(mu, 0);
  EXPECT_FALSE(view->GetList()->IsItemChecked(mu));
  view->SetRowChecked(mu, true);
  EXPECT_TRUE(HasPattern("Mu"));
  EXPECT_TRUE(view->GetList()->IsItemChecked(mu));
  // Each switch sends exactly one pattern hint, so that other views redraw; TakeHints also empties
  // the record for the next check.
  EXPECT_EQ(TakeHints(), (std::vector<long>{kEDSHintPatterns}));
  view->SetRowChecked(mu, false);
  EXPECT_FALSE(HasPattern("Mu"));
  EXPECT_EQ(TakeHints(), (std::vector<long>{kEDSHintPatterns}));

  // An element without symbol has no pattern: its row goes back unchecked.
  const long nameless = Row("Nameless");
  view->SetRowChecked(nameless, true);
  EXPECT_FALSE(view->GetList()->IsItemChecked(nameless));
  EXPECT_TRUE(doc->GetSpectrum().patterns.empty());
  EXPECT_TRUE(TakeHints().empty());
}

TEST_F(OverlapViewTest, PatternsChangedElsewhereUpdateTheBoxes) {
  ASSERT_TRUE(doc->GetSpectrum().LoadElement("Zz"));
  Open(6.4);
  // Built with the patterns there.
  EXPECT_TRUE(view->GetList()->IsItemChecked(Row("Zeta")));
  ASSERT_TRUE(doc->GetSpectrum().LoadElement("Aa"));
  // Zz was loaded first, so erasing the first pattern leaves Aa alone. The view learns of both
  // changes through the hint that follows.
  doc->GetSpectrum().patterns.erase(doc->GetSpectrum().patterns.begin());
  doc->UpdateEDSViews(kEDSHintPatterns);
  EXPECT_TRUE(view->GetList()->IsItemChecked(Row("Alpha")));
  EXPECT_FALSE(view->GetList()->IsItemChecked(Row("Zeta")));
  // Re-synchronising changes no pattern and sends no hint.
  EXPECT_EQ(doc->GetSpectrum().patterns.size(), 1u);
  // The one hint is the test's own. If setting a box from the program were taken for a click by
  // the user, the view would change patterns and send further hints.
  EXPECT_EQ(TakeHints(), (std::vector<long>{kEDSHintPatterns}));
}

TEST_F(OverlapViewTest, ShowAndHideElementLinesActOnTheSelectedRows) {
  Open(6.4);
  wxListCtrl* list = view->GetList();
  for (const char* name : {"Alpha", "Mu"}) list->SetItemState(Row(name), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ASSERT_TRUE(view->HasSelection());
  // "Show Element Lines" as the pop-up menu sends it.
  wxCommandEvent show(wxEVT_MENU, ResultWxId(ID_SHOW_ELEMENT_LINES));
  // ProcessEvent runs the handler at once, so the patterns can be checked right after it.
  EXPECT_TRUE(view->ProcessEvent(show));
  EXPECT_TRUE(HasPattern("Alpha"));
  EXPECT_TRUE(HasPattern("Mu"));
  EXPECT_FALSE(HasPattern("Zeta"));
  view->ShowSelectedLines(false);
  EXPECT_TRUE(doc->GetSpectrum().patterns.empty());

  // A pop-up menu belongs to no menu bar, so the test owns it and must delete it.
  std::unique_ptr<wxMenu> menu(ResultViewMenu(3106));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (wxMenuItem* item : menu->GetMenuItems())
    texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  EXPECT_EQ(texts, (std::vector<std::string>{"Copy", "P&rint...", "Print Preview...", "-",
                                             "Clear All Displayed Elements", "Show Element Lines",
                                             "Hide Element Lines", "Help"}));
}

// A context whose display font the test sets.
class FontContext : public TestViewContext {
 public:
  wxFont font;
  wxFont DisplayFont() const override { return font; }
};

TEST_F(OverlapViewTest, AWiderDisplayFontWidensTheColumnsInProportion) {
  auto fonts = std::make_shared<FontContext>();
  // The new context replaces the one prepared in SetUp, so the tolerance has to be set again. This
  // must happen before Open, when the view sizes its columns.
  fonts->overlap.tolerance = 0.1;
  fonts->font = wxFont(wxFontInfo(8));
  SetResultViewContext(fonts);
  Open(6.4);
  wxListCtrl* list = view->GetList();
  // Measures with the font the list has at the time of the call, so the same lambda gives the
  // width before and after the change.
  auto charWidth = [&] {
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    return dc.GetCharWidth();
  };
  const int before = charWidth();
  std::vector<int> widths;
  for (int c = 0; c < kOverlapColumns; ++c) widths.push_back(list->GetColumnWidth(c));
  EXPECT_EQ(widths[0], 25 * before);
  EXPECT_EQ(widths[1], 15 * before);
  fonts->font = wxFont(wxFontInfo(20));
  doc->UpdateEDSViews(kEDSHintToolSettings);
  const int after = charWidth();
  ASSERT_GT(after, before);
  // Multiplying before dividing keeps whole numbers: a column of 150 at 6 pixels per character
  // becomes 150 * 12 / 6 = 300 at 12.
  for (int c = 0; c < kOverlapColumns; ++c) EXPECT_EQ(list->GetColumnWidth(c), widths[c] * after / before) << c;
}

TEST_F(OverlapViewTest, CopiedTextListsEveryRowInListOrder) {
  Open(6.4);
  view->SortBy(3);  // by energy
  // The text writes lines as Kb1, not with the Greek letter of the list, leaves an empty field for
  // a missing symbol and ends each row with a tab.
  const std::string expected =
      "Velrix EDS List of Overlaps of 6.4 keV within 0.1 keV\n"
      "Name\tSymbol\tLine\tEnergy (keV)\tDifference (keV)\n"
      "Alpha\tAa\tKb1\t6.35\t" + platform::FormatG(std::fabs(6.4 - 6.35), 6) + "\t\n"
      "Nameless\t\tKa1\t6.39\t" + platform::FormatG(std::fabs(6.4 - 6.39), 6) + "\t\n"
      "Zeta\tZz\tKa1\t6.41\t" + platform::FormatG(std::fabs(6.4 - 6.41), 6) + "\t\n"
      "Mu\tMm\tKa1\t6.45\t" + platform::FormatG(std::fabs(6.4 - 6.45), 6) + "\t\n";
  EXPECT_EQ(view->CopyText(), expected);
}

TEST_F(OverlapViewTest, CopyPutsTheListOnTheClipboard) {
  Open(6.4);
  ASSERT_TRUE(view->Copy());
  EXPECT_EQ(ClipboardText(), view->CopyText());
}

TEST_F(OverlapViewTest, LinesNearIronKAlphaInTheShippedDatabase) {
  std::string why;
  const atomdata::ElementDBase* shipped = synth::LoadProgramDatabase(why);
  // Without the shipped database the test is skipped with the reason, not failed.
  if (!shipped) GTEST_SKIP() << why;
  UseDatabase(atomdata::GetDBaseSnapshot());
  Open(6.40);
  const std::vector<OverlapLine> rows = view->Rows();
  ASSERT_FALSE(rows.empty());
  for (const OverlapLine& row : rows) {
    EXPECT_GT(row.energyKeV, 6.3) << row.symbol << " " << row.simpleSiegbahn;
    EXPECT_LT(row.energyKeV, 6.5) << row.symbol << " " << row.simpleSiegbahn;
  }
  auto listed = [&](const char* symbol, const char* line) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const OverlapLine& r) { return r.symbol == symbol && r.simpleSiegbahn == line; });
  };
  EXPECT_TRUE(listed("Fe", "Ka1"));
  EXPECT_TRUE(listed("Fe", "Ka2"));
  EXPECT_TRUE(listed("Mn", "Kb1"));
  // Checking iron draws the pattern the database gives.
  long iron = -1;
  // Iron has at least two rows here, K alpha 1 and 2; the loop stops at the first, which is enough
  // to switch the element's pattern.
  for (long i = 0; i < view->GetList()->GetItemCount() && iron < 0; ++i)
    if (view->GetList()->GetItemText(i, 1) == "Fe") iron = i;
  ASSERT_GE(iron, 0);
  view->SetRowChecked(iron, true);
  EXPECT_GE(velrix::FindPkSetSymbol(doc->GetSpectrum().patterns, "Fe"), 0);
  EXPECT_TRUE(view->GetList()->IsItemChecked(iron));
}

TEST_F(OverlapViewTest, PrintsTheListUnderTheGraphToPDF) {
  TempFolder folder;
  // The second pass prints an empty list, which must still give one page. The view is made in the
  // first pass only; afterwards the hint rebuilds its list.
  for (double energy : {6.4, EDSDoc::kNoOverlapEnergy}) {
    doc->SetOverlapEnergy(energy);
    if (!view) Open(energy);
    doc->UpdateEDSViews(kEDSHintOverlap);
    std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
    ASSERT_NE(printout, nullptr);
    const std::string path = folder.File("overlaps.pdf");
    std::string error;
    ASSERT_TRUE(PrintToPDF(*printout, path, 96, &error)) << error;
    EXPECT_EQ(dynamic_cast<ResultTablePrintout*>(printout.get())->PageCount(), 1);
    std::ifstream in(path, std::ios::binary);
    // Four bytes suffice to recognise a PDF file, which begins with "%PDF".
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
  }
  EXPECT_EQ(OverlapPrintTitle(6.4, 0.1), "Overlap with 6.4 keV within 0.1 keV");
}

}  // namespace
