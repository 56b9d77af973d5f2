// The fitted peaks view on a document whose marked peaks were fitted to a
// synthetic spectrum: the rows and their values, in-place editing with
// refused entries, the copied text, deleting rows, the update hints and
// the printed table.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/numbers.h"

#include "../../../framework/tests/test_support.h"
#include "../../spectrum/fit/tests/synthspectrum.h"
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "kolmmfc/ui/printing.h"
#include "velrix/helpers.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"
#include "velrixeds/ui/fittedpkview.h"
#include "resultview_support.h"

namespace resultview_test {
// Defines the run-time class data that wxWidgets uses to name and create GraphStub. The macro
// defines static members, so it may stand in only one source file of the program and must sit in
// the namespace of its class.
wxIMPLEMENT_DYNAMIC_CLASS(GraphStub, wxView);
}

namespace {

using namespace resultview_test;

// Four lines on a sloping continuum, 2048 channels of 10 eV.
Spectrum FittedSpectrum() {
  synth::SpectrumModel m;
  m.channels = 2048;
  m.linearA = 40.0;
  m.linearB = -1.0;
  m.lines = {{3.69, 4.0e4}, {4.51, 6.0e4}, {6.40, 2.0e5}, {8.05, 8.0e4}};
  // Poisson scatter gives the counts the noise that the chi-square weighs. Without it the fit
  // would match almost exactly and the chi-square per channel would fall towards 0 instead of
  // lying near 1.
  const std::vector<uint32_t> counts = synth::PoissonCounts(m.Expected(), 21);
  Spectrum s;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = m.gain;
  s.offset = m.offset;
  s.ResetDisplayRange();
  const SpectrumCounts view = CountsView(s);
  for (const auto& line : m.lines) {
    MarkedPk pk;
    // Each peak starts 10 eV, one channel, above its true line, so the fit has to move it. The
    // line at 3.69 keV is marked at 3.70 keV.
    pk.energy = line.energyKeV + 0.01;
    // Peak energies are in keV, while GetI is asked in eV: 3.70 keV becomes 3700.
    pk.height = view.GetI(pk.energy * 1000.0);
    s.markedPks.AddPk(pk);
  }
  FittedPksSettings settings;
  settings.holdConstantPeakWidth = false;
  settings.peakFitWidth = 1.0;
  const PkFitRunResult run = FitMarkedPeaks(view, settings, s.markedPks);
  // ASSERT_TRUE cannot be used in a function that returns a value. A failed fit is therefore
  // recorded here and the spectrum is still returned.
  EXPECT_TRUE(run.success) << run.error;
  return s;
}

// Gives each test a document with four fitted peaks and a fitted peaks view on it. Tests either
// edit through the view's cells or change the document's list directly. In the second case the
// view learns of the change only through an update hint.
class FittedPkViewTest : public ResultViewTest {
 protected:
  void SetUp() override {
    ResultViewTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so it has to be checked here
    // before the document is used.
    if (HasFatalFailure()) return;
    // The spectrum goes in before the view is made. No hint follows, so the view has to count its
    // rows from the document while it is being created.
    doc->GetSpectrum() = FittedSpectrum();
    view = MakeView<FittedPkView>();
    // Drops the hints collected during the set-up, so that a test sees only those it causes
    // itself.
    TakeHints();
  }
  // Refers to the live list of the document. A test that compares before and after must take a
  // copy first.
  const MarkedPksStruct& Pks() const { return doc->GetSpectrum().markedPks; }
  // Opens the in-place edit on a cell as a double click there does.
  wxTextCtrl* OpenEdit(int row, int col) {
    // Clicks the middle of the cell. The result is null when the cell does not open an edit, which
    // the tests use to find out which cells can be edited.
    const platform::ui::Rect r = view->Cells().GetCellRect(row, col);
    view->GetGrid()->MouseDoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return view->Cells().GetEdit();
  }
  // Types text into the open edit and presses Enter (ends without cancel).
  bool Enter(const std::string& text) {
    wxTextCtrl* edit = view->Cells().GetEdit();
    if (!edit) return false;
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    edit->ChangeValue(wxString::FromUTF8(text));
    // True means the edit has closed, false that the entry was refused and the edit is still open.
    // False also comes back above when no edit was open.
    return view->Cells().EndEdit(false);
  }
  FittedPkView* view = nullptr;
};

TEST_F(FittedPkViewTest, OneRowPerPeakWithFittedValuesAndErrors) {
  ASSERT_EQ(Pks().GetNumPks(), 4u);
  // Four peaks and the header row make five rows. The eleven columns are the row header and ten
  // values.
  EXPECT_EQ(view->Cells().GetNumRows(), 5u);
  EXPECT_EQ(view->Cells().GetNumCols(), 11u);
  const char* headers[] = {"",           "Bckgnd (Cnts)",   "Slope (cnts/keV)", "Energy (keV)",      "I (cnts)",
                           "Width (keV)", "Area (keV-cnts)", "FWHM (keV)",       "Min. Energy (keV)", "Max. Energy (keV)",
                           "Group Chi Sq./Channel"};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(FittedPkHeader(c), headers[c]) << c;
  const SpectrumCounts counts = CountsView(doc->GetSpectrum());

  for (unsigned i = 0; i < Pks().GetNumPks(); ++i) {
    SCOPED_TRACE(i);
    const MarkedPk& pk = Pks().GetPk(i);
    // Row 0 is the header, so the peak at index i stands in row i + 1. The row numbers in the
    // tests below are all one above the peak index.
    const int row = static_cast<int>(i) + 1;
    ASSERT_TRUE(pk.IsFitted());
    EXPECT_GT(pk.energyError, 0.0);
    struct Cell {
      int col;
      double value, error;
    };
    // Columns 1 to 5 show fitted parameters with their errors. Area and FWHM are worked out from
    // the peak and the profile of the whole list, and like the range limits they are given an
    // error of 0.
    const Cell cells[] = {{1, pk.bckIntercept, pk.interceptError},
                          {2, pk.bckSlope, pk.slopeError},
                          {3, pk.energy, pk.energyError},
                          {4, pk.height, pk.heightError},
                          {5, pk.width, pk.widthError},
                          {6, pk.GetArea(Pks().profile), 0.0},
                          {7, pk.GetFWHM(Pks().profile), 0.0},
                          {8, pk.fitLow, 0.0},
                          {9, pk.fitHigh, 0.0}};
    for (const Cell& c : cells)
      EXPECT_EQ(FittedPkCellText(Pks(), row, c.col), velrix::GetErrorNumStr(c.value, c.error)) << c.col;
    // The fitted range lies around the peak.
    EXPECT_LT(pk.fitLow, pk.energy);
    EXPECT_GT(pk.fitHigh, pk.energy);
    EXPECT_NE(FittedPkCellText(Pks(), row, 3).find("\xC2\xB1"), std::string::npos);
    // The chi-square per channel of the peak's group, over its range: about
    // 1 for the synthetic spectrum's Gaussian peaks; nothing without counts.
    const std::string chi = FittedPkCellText(Pks(), row, 10, &counts);
    // The cell text is rounded, hence the tolerance. std::stod throws on text that is not a
    // number, so a missing chi-square fails the test here too.
    EXPECT_NEAR(std::stod(chi), FitChiSquarePerPoint(counts, Pks(), pk.fitLow, pk.fitHigh), 0.01) << chi;
    EXPECT_LT(std::stod(chi), 3.0) << chi;
    EXPECT_EQ(FittedPkCellText(Pks(), row, 10), "");
  }
  // Outside the list and the columns: empty.
  for (auto [row, col] : {std::pair{0, 3}, {5, 3}, {1, 0}, {1, 11}})
    EXPECT_EQ(FittedPkCellText(Pks(), row, col), "") << row << "," << col;
}

TEST_F(FittedPkViewTest, BeforeAnyFitTheRangeColumnsShowZero) {
  doc->GetSpectrum().markedPks.ClearFits();
  EXPECT_EQ(FittedPkCellText(Pks(), 2, 8), "0");
  EXPECT_EQ(FittedPkCellText(Pks(), 2, 9), "0");
  const SpectrumCounts counts = CountsView(doc->GetSpectrum());
  // Counts are passed, yet the cell is empty because no peak in the list has a fit. The "not
  // fitted" text is expected in the next test, where other peaks still have one.
  EXPECT_EQ(FittedPkCellText(Pks(), 2, 10, &counts), "");
}

// A peak the fit left out keeps its starting values: its row says it was
// not fitted, while the rows of the fitted peaks keep their chi-square.
TEST_F(FittedPkViewTest, APeakLeftOutOfTheFitIsMarkedNotFitted) {
  // Clears the fit of index 1 only, which is row 2. Its neighbours in rows 1 and 3 must not be
  // affected.
  doc->GetSpectrum().markedPks.GetPk(1).ClearFit();
  const SpectrumCounts counts = CountsView(doc->GetSpectrum());
  EXPECT_EQ(FittedPkCellText(Pks(), 2, 10, &counts), kNotFittedText);
  for (const int row : {1, 3}) {
    const std::string chi = FittedPkCellText(Pks(), row, 10, &counts);
    EXPECT_NE(chi, kNotFittedText) << row;
    EXPECT_FALSE(chi.empty()) << row;
  }
}

TEST_F(FittedPkViewTest, EditingStartsOnlyOnTheFiveValuesOfARow) {
  for (int col = 0; col < 10; ++col) {
    SCOPED_TRACE(col);
    wxTextCtrl* edit = OpenEdit(2, col);
    // Columns 1 to 5 are stored fields of the peak and can take a new value. Column 0 is the row
    // header, and 6 to 9 hold derived values and the fit's range.
    EXPECT_EQ(edit != nullptr, col >= 1 && col <= 5);
    // Cancelled so that nothing is written and no edit is left open when the next column is
    // clicked.
    if (edit) view->Cells().EndEdit(true);
  }
  EXPECT_EQ(OpenEdit(0, 3), nullptr);  // the header row
}

TEST_F(FittedPkViewTest, AnEditedValueReachesThePeak) {
  struct Case {
    int col;
    const char* text;
    // The member pointer names the field that the column must change. One loop can then read,
    // compare and patch any of the five.
    double MarkedPk::*field;
    double expected;
  };
  // The entries also cover the accepted spellings: a leading sign and blanks around the number.
  const Case cases[] = {{1, "12.5", &MarkedPk::bckIntercept, 12.5},
                        {2, "-0.75", &MarkedPk::bckSlope, -0.75},
                        {3, "6.41", &MarkedPk::energy, 6.41},
                        {4, " 1500 ", &MarkedPk::height, 1500.0},
                        {5, "+0.08", &MarkedPk::width, 0.08}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    // Cleared for each case, so that the modified flag checked below comes from this edit and not
    // from the one before.
    doc->Modify(false);
    const MarkedPk before = Pks().GetPk(2);
    wxTextCtrl* edit = OpenEdit(3, c.col);
    ASSERT_NE(edit, nullptr);
    // The edit opens on the value in the "%0.6lg" form.
    EXPECT_EQ(edit->GetValue().utf8_string(), platform::FormatG(before.*c.field, 6));
    EXPECT_EQ(view->EditRow(), 3);
    ASSERT_TRUE(Enter(c.text));
    // An exact comparison works because the typed text and the literal in the table convert to the
    // same double.
    EXPECT_EQ(Pks().GetPk(2).*c.field, c.expected);
    EXPECT_EQ(view->EditRow(), -1);
    EXPECT_TRUE(doc->IsModified());
    // Exactly one hint per edit: a second one, or one of another kind, would fail here.
    EXPECT_EQ(TakeHints(), (std::vector<long>{kEDSHintMarkedPeaks}));
    // Nothing else of the peak changed.
    MarkedPk expected = before;
    expected.*c.field = c.expected;
    EXPECT_TRUE(Pks().GetPk(2) == expected);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(FittedPkViewTest, ABadValueIsRefusedWithAMessageAndTheEditStaysOpen) {
  struct Case {
    int col;
    const char* text;
  };
  // Trailing letters and an empty entry are refused, and so are "nan" and "inf", which common
  // number parsers accept. The width in column 5 must also be above zero.
  const Case cases[] = {{3, "abc"}, {3, "6.4abc"}, {4, ""}, {1, "nan"}, {2, "inf"}, {5, "0"}, {5, "-0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    doc->Modify(false);
    const MarkedPk before = Pks().GetPk(1);
    ASSERT_NE(OpenEdit(2, c.col), nullptr);
    EXPECT_FALSE(Enter(c.text));
    EXPECT_NE(view->Cells().GetEdit(), nullptr);
    // One message per refused entry, not one for each check it fails.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Pks().GetPk(1) == before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(TakeHints().empty());
    // Escape leaves the value as it was.
    EXPECT_TRUE(view->Cells().EndEdit(true));
    EXPECT_EQ(view->Cells().GetEdit(), nullptr);
    EXPECT_TRUE(Pks().GetPk(1) == before);
  }
}

TEST(FittedPkValue, ParsesNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    int col;
    bool ok;
    double value;
  };
  // Blanks around a number are skipped, but a decimal comma is refused and 1e999 overflows a
  // double. Zero is valid as an energy in column 3 and refused as a width in column 5, and -5 is
  // valid in column 1, so the sign rule belongs to the width.
  const Case cases[] = {{"6.4", 3, true, 6.4},     {"  2e3\t", 4, true, 2000.0}, {"-5", 1, true, -5.0},
                        {"+0.1", 5, true, 0.1},    {"abc", 3, false, 0},        {"1,5", 3, false, 0},
                        {"", 1, false, 0},         {"   ", 1, false, 0},        {"1e999", 4, false, 0},
                        {"0", 5, false, 0},        {"-1", 5, false, 0},         {"0", 3, true, 0.0}};
  for (const Case& c : cases) {
    double v = -99.0;
    std::string reason;
    EXPECT_EQ(ParseFittedPkValue(c.text, c.col, v, reason), c.ok) << c.text;
    // The value counts only on success. A refusal must give a reason instead.
    if (c.ok)
      EXPECT_EQ(v, c.value) << c.text;
    else
      EXPECT_FALSE(reason.empty()) << c.text;
  }
}

TEST_F(FittedPkViewTest, AnEditOfARowThatWentAwayIsDropped) {
  ASSERT_NE(OpenEdit(4, 3), nullptr);
  // Removes the peak behind row 4 without sending a hint, so the edit stays open on a row that no
  // longer has a peak.
  doc->GetSpectrum().markedPks.RemovePk(3);
  const MarkedPksStruct before = Pks();
  // "1.0" would be a valid energy, so it is dropped only because the row is gone. The edit closes
  // with true and no message, unlike a refused value, which keeps it open.
  EXPECT_TRUE(Enter("1.0"));
  EXPECT_EQ(view->Cells().GetEdit(), nullptr);
  EXPECT_TRUE(Pks() == before);
  EXPECT_TRUE(messages.empty());
}

TEST_F(FittedPkViewTest, CopiedTextHoldsTheSelectedColumnsAndRows) {
  const SpectrumCounts counts = CountsView(doc->GetSpectrum());
  // Passes the counts, so the expected text of column 10 includes the chi-square just as the
  // view's own copy does.
  auto cell = [&](int row, int col) { return FittedPkCellText(Pks(), row, col, &counts); };
  const std::string title = "Velrix EDS Marked and Fitted Peak Results\n";
  std::string headers, row3;
  // Starts at 1 because the row header column is never copied. Tabs separate the cells and a line
  // feed ends each row.
  for (int c = 1; c <= 10; ++c) {
    headers += FittedPkHeader(c) + (c < 10 ? "\t" : "\n");
    row3 += cell(3, c) + (c < 10 ? "\t" : "\n");
  }
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> selected;
    std::string expected;
  };
  const Case cases[] = {
      {"energy and height of rows 2 and 4",
       {{2, 3}, {2, 4}, {4, 3}, {4, 4}},
       title + "Energy (keV)\tI (cnts)\n" + cell(2, 3) + "\t" + cell(2, 4) + "\n" + cell(4, 3) + "\t" + cell(4, 4) +
           "\n"},
      // The columns run from the first to the last selected one.
      {"columns between selected cells",
       {{1, 2}, {3, 4}},
       title + "Slope (cnts/keV)\tEnergy (keV)\tI (cnts)\n" + cell(1, 2) + "\t" + cell(1, 3) + "\t" + cell(1, 4) +
           "\n" + cell(3, 2) + "\t" + cell(3, 3) + "\t" + cell(3, 4) + "\n"},
      // A row header selects the whole row.
      {"whole row", {{3, 0}}, title + headers + row3},
      {"nothing selected", {}, ""},
  };
  for (const Case& c : cases) {
    view->Cells().ClearSelect(false);
    for (auto [row, col] : c.selected) view->Cells().SetSelect(row, col, true, false);
    EXPECT_EQ(view->CopyText(), c.expected) << c.name;
    EXPECT_EQ(view->CanCopy(), !c.selected.empty()) << c.name;
  }
  // A selection held in column 0 alone copies column 1.
  CellSelection headerOnly;
  headerOnly.rows = 5;
  headerOnly.cols = 10;
  // The selection is only a function of row and column, so the copy can be tested without
  // selecting anything in the grid.
  headerOnly.selected = [](int row, int col) { return row == 2 && col == 0; };
  EXPECT_EQ(FittedPkCopyText(Pks(), headerOnly), title + "Bckgnd (Cnts)\n" + cell(2, 1) + "\n");
}

TEST_F(FittedPkViewTest, CopyPutsTheSelectionOnTheClipboard) {
  view->Cells().SetSelect(2, 3, true, false);
  view->Cells().SetSelect(2, 4, true, false);
  ASSERT_TRUE(view->Copy());
  // CopyText is built again after the copy. If copying had cleared the selection it would be empty
  // and the comparison would fail.
  EXPECT_EQ(ClipboardText(), view->CopyText());
}

TEST_F(FittedPkViewTest, DeleteRemovesThePeaksOfTheSelectedRows) {
  EXPECT_FALSE(view->CanDelete());  // no whole row selected
  // Copies, because the indices shift once peaks are removed. Rows 1 and 3 are indices 0 and 2;
  // taking out index 0 first and then index 2 would remove the fourth peak instead of the third.
  const MarkedPk second = Pks().GetPk(1), fourth = Pks().GetPk(3);
  view->Cells().SetSelect(1, 0, true, false);
  view->Cells().SetSelect(3, 0, true, false);
  // A further selected cell in a row already selected must not cause a second removal.
  view->Cells().SetSelect(3, 5, true, false);
  ASSERT_TRUE(view->CanDelete());
  doc->Modify(false);
  view->Delete();
  ASSERT_EQ(Pks().GetNumPks(), 2u);
  EXPECT_TRUE(Pks().GetPk(0) == second);
  EXPECT_TRUE(Pks().GetPk(1) == fourth);
  EXPECT_EQ(view->Cells().GetNumRows(), 3u);
  EXPECT_TRUE(doc->IsModified());
  // One hint for the whole deletion, not one per peak.
  EXPECT_EQ(TakeHints(), (std::vector<long>{kEDSHintMarkedPeaks}));
  // The selection went with the rows: a second Delete takes nothing.
  EXPECT_FALSE(view->CanDelete());
  view->Delete();
  EXPECT_EQ(Pks().GetNumPks(), 2u);
}

TEST_F(FittedPkViewTest, AnEmptyListShowsOnlyTheHeaderRow) {
  doc->GetSpectrum().markedPks.ClearPks();
  // The list was emptied directly, so the view needs the hint to count its rows again.
  doc->UpdateEDSViews(kEDSHintMarkedPeaks);
  EXPECT_EQ(view->Cells().GetNumRows(), 1u);
  // Selecting the header row as a whole must not enable Delete, since no peak belongs to it.
  view->Cells().SetSelect(0, 0, true, false);
  EXPECT_FALSE(view->CanDelete());
  EXPECT_FALSE(view->CanPrint());
}

TEST_F(FittedPkViewTest, RowCountFollowsTheDataPeakAndFitHints) {
  struct Case {
    long hint;
    bool rowsFollow;
  };
  const Case cases[] = {{kEDSHintData, true},     {kEDSHintMarkedPeaks, true}, {kEDSHintProfiles, true},
                        {kEDSHintRedraw, false},  {kEDSHintPatterns, false},   {kEDSHintOverlap, false},
                        {kEDSHintDisplay, false}, {kEDSHintBackground, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    MarkedPk pk;
    pk.energy = 10.0 + static_cast<double>(Pks().GetNumPks());
    // Added behind the view's back, so its row count lags by one until a hint makes it count
    // again.
    doc->GetSpectrum().markedPks.AddPk(pk);
    const unsigned rowsBefore = view->Cells().GetNumRows();
    doc->UpdateEDSViews(c.hint);
    // In the first case four peaks become five and the rows go from 5 to 6. A hint that does not
    // concern the list leaves the old count.
    EXPECT_EQ(view->Cells().GetNumRows(), c.rowsFollow ? Pks().GetNumPks() + 1 : rowsBefore);
    // Brings the rows level with the list again, so that the next case also starts exactly one
    // peak behind.
    doc->UpdateEDSViews(kEDSHintMarkedPeaks);
  }
}

TEST_F(FittedPkViewTest, MenuCommandsAreEnabledByTheSelectionAndRun) {
  // Asks the view as the menus do, by sending an update event and reading back the state its
  // handler set.
  auto enabled = [&](int wxId) {
    wxUpdateUIEvent update(wxId);
    update.SetEventObject(view->GetGrid());
    view->ProcessEvent(update);
    return update.GetEnabled();
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> selected;
    bool copy, del;
  };
  const Case cases[] = {{"nothing", {}, false, false},
                        {"a cell", {{2, 3}}, true, false},
                        {"a whole row", {{2, 0}}, true, true}};
  for (const Case& c : cases) {
    view->Cells().ClearSelect(false);
    for (auto [row, col] : c.selected) view->Cells().SetSelect(row, col, true, false);
    // The stock ids of the main menus and the mapped ids of the pop-up menu.
    EXPECT_EQ(enabled(wxID_COPY), c.copy) << c.name;
    // Cut needs a whole row, as Delete does, because it removes peaks. A single selected cell is
    // enough for Copy only.
    for (int id : {wxID_DELETE, wxID_CUT}) EXPECT_EQ(enabled(id), c.del) << c.name << " " << id;
    for (int id : {wxID_PRINT, wxID_PREVIEW, wxID_HELP}) EXPECT_TRUE(enabled(id)) << c.name << " " << id;
  }
  // Delete on the selected row.
  wxCommandEvent command(wxEVT_MENU, wxID_DELETE);
  // Relies on the last case above, which left row 2 selected: one of the four peaks goes.
  view->ProcessEvent(command);
  EXPECT_EQ(Pks().GetNumPks(), 3u);
  // The pop-up menu holds the commands in their order.
  std::unique_ptr<wxMenu> menu(ResultViewMenu(3109));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (wxMenuItem* item : menu->GetMenuItems())
    texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  EXPECT_EQ(texts, (std::vector<std::string>{"Cu&t", "Copy", "&Delete", "P&rint...", "Print Preview...", "-", "Help"}));
  // All but 3822 lie above 32767, the highest id allowed here. They have to be mapped down, and
  // the mapping must be reversible so that the handler gets the original command back.
  for (int command : {57634, 57632, 57635, 57607, 57608, 57609, 57670, 3822}) {
    EXPECT_LE(ResultWxId(command), 32767) << command;
    EXPECT_EQ(ResultCommandOf(ResultWxId(command)), command);
  }
}

// A graph view that draws its own picture.
class PictureGraph : public GraphStub, public EDSGraphPicture {
 public:
  // Draws nothing and only records what it was handed, so the test can check that the call arrived
  // unchanged.
  void RenderGraphPicture(wxDC&, const wxRect& rect, int ppiY) override {
    rects.push_back(rect);
    ppis.push_back(ppiY);
  }
  std::vector<wxRect> rects;
  std::vector<int> ppis;
};

TEST_F(FittedPkViewTest, TheGraphPictureShowsTheSpectrum) {
  // Without a graph view that draws itself, the graph layers draw the
  // spectrum: its curve shows in the line colour.
  GraphLayerSettings settings;
  // White backgrounds and a blue line used for nothing else let the curve be recognised by its
  // pixels.
  settings.display.windowBackground = settings.display.graphBackground = velrix::Rgb(255, 255, 255);
  settings.display.plotLineColour = velrix::Rgb(0, 0, 200);
  settings.display.plotLineThickness = 1;
  wxBitmap bitmap(600, 400);
  {
    // The inner block ends the device context before the bitmap is converted, which releases the
    // bitmap and completes the drawing.
    wxMemoryDC dc(bitmap);
    // A new bitmap has undefined contents, so it is cleared before its pixels are counted.
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DrawSpectrumPicture(*doc, view->GetPaneWindow(), dc, wxRect(20, 10, 560, 380), settings);
  }
  const wxImage image = bitmap.ConvertToImage();
  int curve = 0, outside = 0;
  for (int x = 0; x < image.GetWidth(); ++x)
    for (int y = 0; y < image.GetHeight(); ++y) {
      const bool blue = image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 200;
      // The same rectangle as passed above: 20 + 560 gives 580 and 10 + 380 gives 390. A line
      // pixel beyond it counts as drawn outside.
      const bool inside = x >= 20 && x < 580 && y >= 10 && y < 390;
      (inside ? curve : outside) += blue ? 1 : 0;
    }
  EXPECT_GT(curve, 100);
  EXPECT_EQ(outside, 0);

  // A graph view that is an EDSGraphPicture draws it itself.
  auto* own = new PictureGraph;
  own->SetDocument(doc);
  doc->RemoveView(graph);
  delete graph;
  // The old graph view is deleted, so the pointer is cleared to keep later code from using it.
  graph = nullptr;
  ASSERT_EQ(doc->GetGraphView(), own);
  wxBitmap small(100, 100);
  {
    wxMemoryDC dc(small);
    ResultViewContext().DrawGraphPicture(*doc, view->GetPaneWindow(), dc, wxRect(1, 2, 30, 40), 300);
  }
  ASSERT_EQ(own->rects.size(), 1u);
  EXPECT_EQ(own->rects[0], wxRect(1, 2, 30, 40));
  EXPECT_EQ(own->ppis[0], 300);
}

TEST(ResultPages, PagesForTheRowsLeftAfterTheFirstPage) {
  struct Case {
    unsigned rows, first, later;
    int pages;
  };
  // The first page takes its rows and the rest is divided by the later page size, rounded up: 51
  // rows leave 41 after the first 10, which need two more pages. No rows still make one page. With
  // a later size of 0, one row per page is assumed, so 3 rows give 1 + 3 pages.
  const Case cases[] = {{0, 10, 40, 1}, {10, 10, 40, 1}, {11, 10, 40, 2}, {50, 10, 40, 2},
                        {51, 10, 40, 3}, {5, 0, 40, 2},  {3, 0, 0, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(ResultPageCount(c.rows, c.first, c.later), c.pages) << c.rows << " " << c.first << " " << c.later;
}

TEST_F(FittedPkViewTest, PrintsTheTableUnderTheGraphToPDF) {
  TempFolder folder;
  struct Case {
    unsigned extraPeaks;
    bool morePages;
  };
  for (const Case c : {Case{0, false}, Case{150, true}}) {
    SCOPED_TRACE(c.extraPeaks);
    for (unsigned i = 0; i < c.extraPeaks; ++i) {
      MarkedPk pk;
      pk.energy = 10.0 + 0.05 * i;
      // No hint is sent, so the printout must take its rows from the document: 4 + 150 make 154,
      // more than the first page holds.
      doc->GetSpectrum().markedPks.AddPk(pk);
    }
    std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
    ASSERT_NE(printout, nullptr);
    const std::string path = folder.File("peaks" + std::to_string(c.extraPeaks) + ".pdf");
    std::string error;
    ASSERT_TRUE(PrintToPDF(*printout, path, 96, &error)) << error;
    auto* table = dynamic_cast<ResultTablePrintout*>(printout.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->PageCount() > 1, c.morePages);
    EXPECT_GT(table->FirstPageRows(), 0u);
    // The first page shares its height with the graph and so holds fewer rows than the later ones.
    EXPECT_LT(table->FirstPageRows(), table->LaterPageRows());
    // Every peak is printed once: the pages' rows follow each other.
    unsigned next = 0;
    for (int page = 1; page <= table->PageCount(); ++page) {
      unsigned first = 0, count = 0;
      table->PageRows(page, first, count);
      // Each page must begin where the one before ended. A gap or an overlap fails here, and a
      // missing end fails at the total below.
      EXPECT_EQ(first, next);
      next += count;
    }
    EXPECT_EQ(next, Pks().GetNumPks());
    std::ifstream in(path, std::ios::binary);
    // Filled with zero bytes, so a file shorter than four bytes cannot pass for the PDF signature.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
}

}  // namespace
