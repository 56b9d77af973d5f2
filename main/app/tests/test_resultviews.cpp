// The two identification result lists on a document whose synthetic
// stainless-steel spectrum was identified and pattern-searched, each in a
// plain frame: the rows and columns of both modes, sorting by every column,
// check boxes that show and hide patterns, copied text, delete, the hints
// they follow and printing to PDF.
#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "../../../framework/tests/test_support.h"
#include "../../spectrum/fit/tests/synthspectrum.h"
#include "kolmmfc/ui/printing.h"
#include "velrix/elements.h"
#include "velrixeds/processing.h"
#include "velrixeds/spectrumanalysis.h"
#include "velrixeds/ui/directsearchview.h"
#include "velrixeds/ui/resultrows.h"
#include "velrixeds/ui/searchview.h"

using namespace velrixeds;
using namespace velrixeds::ui;

namespace {

// The document's graph view: keyed, it records the hints it gets and the
// graphs it is asked to print.
class GraphStandIn : public wxView, public EDSKeyedView, public EDSGraphPicture {
public:
  void OnDraw(wxDC*) override {}
  // Each update leaves one pair in hints, the hint number and the view key. An object that carries
  // no hint or no key gives -100 in that place, so a missing part cannot pass for the real key 7
  // or for the key -1 that some tests send.
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* h = ViewHint::From(hint);
    const EDSViewKey* k = EDSViewKey::From(hint);
    hints.push_back({h ? h->Hint() : -100, k ? k->key : -100});
  }
  int GetKey() const override { return key_; }
  void SetKey(int key) override { key_ = key; }
  // Draws nothing and keeps the rectangle instead, so the print tests can count how often the
  // graph was asked for and compare where it was placed.
  void RenderGraphPicture(wxDC&, const wxRect& area, int) override { printedAreas.push_back(area); }

  std::vector<std::pair<long, int>> hints;
  std::vector<wxRect> printedAreas;

private:
  // HintsOf counts hints with this key, and the hint tests use 7 as the matching key and 99 as a
  // foreign one. Change the number in those places together.
  int key_ = 7;
  wxDECLARE_DYNAMIC_CLASS(GraphStandIn);
};
// The fixture hands CLASSINFO(GraphStandIn) to the document template, which creates the view
// through this run-time class information.
wxIMPLEMENT_DYNAMIC_CLASS(GraphStandIn, wxView);

constexpr double kRhKa = 20.216;  // keV, the tube line scattered elastically

// The stainless steel, marked, identified and pattern-searched once.
const Spectrum* Identified(std::string& why) {
  // Both statics outlive the tests, so the costly identification runs once per program. A failure
  // is remembered too: a non-empty reason keeps later calls out of the block below, and they
  // return null with the same text.
  static std::optional<Spectrum> spectrum;
  static std::string reason;
  if (!spectrum && reason.empty()) {
    const atomdata::ElementDBase* db = synth::LoadProgramDatabase(reason);
    if (!db) return nullptr;
    auto context = std::make_shared<SpectrumContext>();
    // The lambda holds the bare pointer, so the database has to live as long as the context, which
    // the static spectrum may keep until the program ends.
    context->elementDatabase = [db] { return db; };
    synth::SpectrumModel m = synth::StainlessSteel(*db);
    // The scattered tube line has to appear in three places with the same energy: here in the
    // simulated counts, below as a line of the source, and in the list of marked peaks. The tests
    // then expect a row named ES for it.
    m.lines.push_back({kRhKa, 2e4});
    const std::vector<uint32_t> counts = synth::PoissonCounts(m.Expected(), 3);
    Spectrum s(context);
    s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
    s.gain = m.gain;
    s.offset = m.offset;
    s.source.type = 0;
    s.source.lines.push_back({kRhKa, 1.0});
    // The energies are in keV and belong to the steel's own lines, for example 6.40 for the main
    // iron line and 7.48 for the main nickel line, with the scattered line last. They are marked
    // before the identification, which matches elements to marked peaks.
    for (double e : {2.29, 2.39, 5.41, 5.92, 6.40, 6.49, 7.06, 7.48, 8.26, 17.48, 19.61, kRhKa})
      if (!AddPkAt(s.markedPks, false, s, e, "", "")) reason = "a peak could not be marked";
    std::string error;
    // A failing step does not stop the ones after it, and a later failure replaces the earlier
    // text in reason. What the tests report is therefore the last failure.
    if (!s.IdentifyElements(&error)) reason = "identification failed: " + error;
    s.bck = FitBackground(s.counts, s.GetBinMin());
    if (!s.DirectIdentifyElements(&error)) reason = "pattern search failed: " + error;
    // The result is stored only when no step left a reason, so the cache holds either a fully
    // processed spectrum or nothing.
    if (reason.empty()) spectrum = std::move(s);
  }
  why = reason;
  // The pointer refers to the static above and stays valid between tests. It is const because the
  // fixture copies from it for each test.
  return spectrum ? &*spectrum : nullptr;
}

std::string Text(wxListCtrl* list, long row, int column) { return list->GetItemText(row, column).utf8_string(); }

std::vector<std::string> ColumnTexts(wxListCtrl* list, int column) {
  std::vector<std::string> texts;
  for (long r = 0; r < list->GetItemCount(); ++r) texts.push_back(Text(list, r, column));
  return texts;
}

std::vector<std::string> Titles(wxListCtrl* list) {
  std::vector<std::string> titles;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    wxListItem item;
    // GetColumn fills in the fields named by the mask, so without this line the title would not be
    // fetched.
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(c, item);
    titles.push_back(item.GetText().utf8_string());
  }
  return titles;
}

// Finds the first row whose cell is the symbol itself or the symbol followed by the tentative
// mark. "Mo" thus finds "Mo" and "Mo (tentative...", while "M" finds neither. The result is -1
// when no row fits, so callers check it before using it as a row number.
long RowOf(wxListCtrl* list, const std::string& symbol, int column = 0) {
  for (long r = 0; r < list->GetItemCount(); ++r)
    if (Text(list, r, column) == symbol || Text(list, r, column).starts_with(symbol + " (tentative")) return r;
  return -1;
}

// Clears the selection of the whole list first, so afterwards exactly the given rows are selected.
// An empty list of rows leaves nothing selected, which one test uses to see a command disabled.
void Select(wxListCtrl* list, std::initializer_list<long> rows) {
  for (long r = 0; r < list->GetItemCount(); ++r) list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
  for (long r : rows) list->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Whether a column's texts run in order: numbers descending or ascending
// (down), symbols byte by byte.
::testing::AssertionResult Ordered(const std::vector<std::string>& texts, bool numeric, bool descending) {
  // Neighbours are compared in pairs, and equal texts pass in either direction. A list of no rows
  // or one row is in order by definition, so callers that need rows must check for them
  // separately.
  for (size_t i = 1; i < texts.size(); ++i) {
    bool ok;
    if (numeric) {
      // strtod reads the leading number of a cell and gives 0 for a blank one or one that starts
      // with a word. Such cells would be sorted as zeros here, which is why rows without a
      // correlation are checked apart.
      const double a = std::strtod(texts[i - 1].c_str(), nullptr), b = std::strtod(texts[i].c_str(), nullptr);
      ok = descending ? a >= b : a <= b;
    } else {
      ok = descending ? texts[i - 1] >= texts[i] : texts[i - 1] <= texts[i];
    }
    if (!ok) return ::testing::AssertionFailure() << "rows " << i - 1 << " and " << i << ": " << texts[i - 1] << ", " << texts[i];
  }
  return ::testing::AssertionSuccess();
}

// Ordered, over the pattern rows that have a correlation (their "r" is a
// number) and then over those that have none, which must all follow: on a
// column read from the correlations they come last in either direction.
::testing::AssertionResult JudgedFirstAndOrdered(wxListCtrl* list, int column, bool descending) {
  // Column 1 shows this text in place of a number when a row has no correlation, so it decides the
  // kind of row whichever column is being checked.
  const std::string notJudged = SearchResultString(kIdsPatternNotJudged);
  std::vector<std::string> judged, rest;
  for (long r = 0; r < list->GetItemCount(); ++r) {
    const bool hasCorrelation = Text(list, r, 1) != notJudged;
    // Once a row without a correlation has been seen, one with a correlation means the two groups
    // are mixed, whatever the order inside them.
    if (hasCorrelation && !rest.empty())
      return ::testing::AssertionFailure() << "row " << r << " has a correlation after one without";
    (hasCorrelation ? judged : rest).push_back(Text(list, r, column));
  }
  // With one group empty the check that the other follows it would prove nothing, so that counts
  // as a failure and not as a pass.
  if (judged.empty() || rest.empty()) return ::testing::AssertionFailure() << "the list lacks either kind of row";
  const ::testing::AssertionResult first = Ordered(judged, true, descending);
  if (!first) return first;
  // Rows without a correlation have nothing to compare in columns 1 and 3, where they show words,
  // nor in the error columns, where the cell is blank. In the remaining columns they show numbers,
  // and these must follow the same direction among themselves.
  return column == 1 || column == 3 || rest[0].empty() ? ::testing::AssertionSuccess()
                                                         : Ordered(rest, true, descending);
}

// Gives each test its own manager, document, recording graph view and frame, with the cached
// spectrum copied into the document. A test opens the lists it needs with Open, acts on them, and
// reads the effect from the list, from S() and from graph->hints.
class ResultViewTest : public testing::Test {
protected:
  void SetUp() override {
    std::string why;
    source_ = Identified(why);
    // A skip here keeps the test body from running, but TearDown still runs. That is why it tests
    // manager and frame for null before using them.
    if (!source_) GTEST_SKIP() << why;
    manager = new MyDocManager(EDSOpenTypes());
    // The template registers itself with the manager, which deletes it, so no pointer is kept. It
    // ties the document type to GraphStandIn, so creating the document also creates the graph view
    // fetched below.
    new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", kEDSDocTypeName, "EDS View", CLASSINFO(EDSDoc),
                      CLASSINFO(GraphStandIn));
    doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    // The tests delete entries, add patterns and shorten lists in this copy, while the cached
    // spectrum stays as it was for the next test.
    doc->GetSpectrum() = *source_;
    graph = dynamic_cast<GraphStandIn*>(doc->GetFirstView());
    ASSERT_NE(graph, nullptr);
    frame = new wxFrame(nullptr, wxID_ANY, "result views", wxDefaultPosition, wxSize(1000, 600));
  }
  void TearDown() override {
    if (manager) {
      // A modified document asks about saving when it closes, and a dialog would stop an
      // unattended run, so the flag is cleared on each one first. The documents close while the
      // frame holding the panes still exists.
      for (wxDocument* d : manager->GetDocumentsVector()) d->Modify(false);
      manager->CloseDocuments(true);
      delete manager;
    }
    // Destroy on a frame only schedules its deletion. The call after it handles the pending events
    // and frees the frame before the next test begins.
    if (frame) frame->Destroy();
    wxTheApp->ProcessPendingEvents();
  }

  // Makes a result list the way the program would: attached to the document first, so hints reach
  // it, then given its window, then filled by the initial update. The window has to exist before
  // the update, which writes the rows into it. Tests do not delete the returned view.
  template <class V>
  V* Open() {
    auto* view = new V;
    view->SetDocument(doc);
    EXPECT_TRUE(view->CreatePane(frame, wxID_ANY));
    view->OnInitialUpdate();
    return view;
  }
  Spectrum& S() { return doc->GetSpectrum(); }
  // Counts the hints of one kind that carried the graph's key. A hint sent without a key or to
  // another view is left out, so the tests that expect 1 also check that the list addressed its
  // own graph view.
  size_t HintsOf(long hint) const {
    return static_cast<size_t>(std::count_if(graph->hints.begin(), graph->hints.end(),
                                             [hint](const auto& h) { return h.first == hint && h.second == 7; }));
  }
  bool Displayed(const std::string& symbol) { return velrix::FindPkSetSymbol(S().patterns, symbol) >= 0; }

  const Spectrum* source_ = nullptr;
  MyDocManager* manager = nullptr;
  EDSDoc* doc = nullptr;
  GraphStandIn* graph = nullptr;
  wxFrame* frame = nullptr;
};

// --- Rows and columns ------------------------------------------------------------

TEST_F(ResultViewTest, ViewsAreMadeByTheirClassNames) {
  for (const char* name : {"SearchView", "DirectSearchView"}) {
    SCOPED_TRACE(name);
    // Creation by name returns null for a class that is not registered, so this fails if a view
    // loses its run-time class entry. The pointer frees the bare view, which has neither document
    // nor window here.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject(name));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<ResultListView*>(made.get()), nullptr);
  }
}

TEST_F(ResultViewTest, ByElementListsEveryIdentifiedElementWithItsCountsAndScores) {
  SearchView* view = Open<SearchView>();
  wxListCtrl* list = view->List();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(view->ByLine());
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"Element", "Lines", "Matches", "% Match", "Energy Dev. (keV)",
                                                    "% Reliability", "I Dev. (counts)", "% Reliability"}));
  const auto& elements = S().matchedEls.elements;
  // This one is an assertion that stops the test, because the loop below uses the item data of
  // each row as an index into elements.
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(elements.size()));
  for (const char* el : {"Cr", "Mn", "Fe", "Ni", "Mo", "ES"}) EXPECT_GE(RowOf(list, el), 0) << el;
  EXPECT_TRUE(list->HasCheckBoxes());
  EXPECT_TRUE(Ordered(ColumnTexts(list, 0), false, false));  // initially by symbol
  for (long r = 0; r < list->GetItemCount(); ++r) {
    // The item data holds the element's index in matchedEls, so a row finds its element again
    // after sorting has moved it.
    const MatchedElStruct& e = elements.at(static_cast<size_t>(list->GetItemData(r)));
    SCOPED_TRACE(e.symbol);
    EXPECT_EQ(Text(list, r, 0), TentativeName(e));
    EXPECT_EQ(Text(list, r, 1), std::to_string(e.numLines));
    EXPECT_EQ(Text(list, r, 2), std::to_string(e.numMatches));
    // In this mode columns 3 to 7 hold scores from 0 to 100, including the two whose titles name a
    // deviation. By line, the energy deviation is a small number in keV instead.
    for (int c = 3; c < 8; ++c) {
      const double v = std::strtod(Text(list, r, c).c_str(), nullptr);
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 100.0);
    }
  }
  // The main iron line sits within a few eV of its peak: a high energy score.
  EXPECT_GT(std::strtod(Text(list, RowOf(list, "Fe"), 4).c_str(), nullptr), 50.0);
}

TEST_F(ResultViewTest, ByLineListsEveryMatchOfEveryPeak) {
  SearchView* view = Open<SearchView>();
  ASSERT_TRUE(view->RunCommand(ID_SHOW_RESULTS_BY_PEAK));
  EXPECT_TRUE(view->ByLine());
  EXPECT_TRUE(view->IsCommandChecked(ID_SHOW_RESULTS_BY_PEAK));
  wxListCtrl* list = view->List();
  EXPECT_FALSE(list->HasCheckBoxes());
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"Energy (keV)", "I (counts)", "I (relative)", "Element", "Line",
                                                    "Line I (relative)", "Line Energy (keV)", "Energy Dev. (keV)"}));
  // A peak takes one row per match, and one row even when it has none. Peaks with 0, 2 and 3
  // matches, for example, need 1 + 2 + 3 = 6 rows.
  size_t expected = 0;
  for (const MarkedPk& pk : S().markedPks.pks) expected += std::max<size_t>(1, pk.matches.size());
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(expected));
  // Each peak's first row names it, the further rows leave it blank.
  long feKa = -1;
  for (long r = 0; r < list->GetItemCount(); ++r) {
    // By line, the item data packs two indexes, the peak and the match within it, which PeakOfItem
    // and MatchOfItem take apart again.
    const long data = static_cast<long>(list->GetItemData(r));
    const MarkedPk& pk = S().markedPks.pks.at(static_cast<size_t>(PeakOfItem(data)));
    const bool first = MatchOfItem(data) == 0;
    EXPECT_EQ(Text(list, r, 0).empty(), !first) << r;
    if (first) {
      EXPECT_EQ(Text(list, r, 0), wxString::Format("%0.3f", pk.energy).utf8_string());
    }
    // A peak without matches still has its row, but no symbol to compare with, and at() on its
    // empty list would throw.
    if (!pk.matches.empty()) {
      EXPECT_EQ(Text(list, r, 3), pk.matches.at(static_cast<size_t>(MatchOfItem(data))).symbol);
    }
    // The tolerance of 0.05 keeps to the peak marked at 6.40: the nearest other one, at 6.49, is
    // 0.09 away, and the second iron peak is at 7.06.
    if (Text(list, r, 3) == "Fe" && std::abs(pk.energy - 6.40) < 0.05) feKa = r;
  }
  ASSERT_GE(feKa, 0);
  // The escape takes exactly four hexadecimal digits, so it ends before the last 1. The text is K,
  // alpha, 1.
  EXPECT_EQ(Text(list, feKa, 4), "K\u03b11");
  const std::string dev = Text(list, feKa, 7);
  EXPECT_LT(std::strtod(dev.c_str(), nullptr), 0.05) << dev;

  // Copy and Delete work by element only; "Element" does not sort.
  Select(list, {0});
  // A row is selected at this point, so it is the mode that disables the two commands and not an
  // empty selection.
  EXPECT_FALSE(view->IsCommandEnabled(ID_RESULT_COPY));
  EXPECT_FALSE(view->IsCommandEnabled(ID_RESULT_DELETE));
  const std::vector<std::string> before = ColumnTexts(list, 0);
  view->ColumnClicked(3);
  EXPECT_EQ(view->SortColumn(), 0);
  EXPECT_EQ(ColumnTexts(list, 0), before);

  // Back by element.
  ASSERT_TRUE(view->RunCommand(ID_SHOW_RESULTS_BY_PEAK));
  // The command is a toggle, so running it a second time returns to one row per element.
  EXPECT_EQ(list->GetItemCount(), static_cast<int>(S().matchedEls.elements.size()));
}

TEST_F(ResultViewTest, PatternResultsListEveryEntryLargestResultFirst) {
  DirectSearchView* view = Open<DirectSearchView>();
  wxListCtrl* list = view->List();
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"Element", "r", "Error r", "rs", "Error rs", "I Factor", "Result",
                                                    "Scale", "Result"}));
  const auto& entries = S().directSearch;
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(entries.size()));
  EXPECT_EQ(view->SortColumn(), 8);
  EXPECT_TRUE(JudgedFirstAndOrdered(list, 8, true));
  // The scatter entries have no correlation to judge by; they show 1 in
  // every factor column.
  const long es = RowOf(list, "ES");
  ASSERT_GE(es, 0);
  // For a scatter row, columns 1 and 3 show the words, the error columns 2 and 4 are blank, and
  // columns 5 to 8 show 1.
  for (int c = 1; c < 9; ++c)
    EXPECT_EQ(Text(list, es, c), c == 1 || c == 3 ? "not judged" : (c == 2 || c == 4 ? "" : "1")) << c;
  const long fe = RowOf(list, "Fe");
  ASSERT_GE(fe, 0);
  const DirectSearchStruct& e = entries.at(static_cast<size_t>(list->GetItemData(fe)));
  // The first Result column is the product of the intensity factor and rs, with six significant
  // digits. A factor of 2 and an rs of 0.5 would show as 1.
  EXPECT_EQ(Text(list, fe, 6), wxString::Format("%0.6g", e.iFact * e.rs).utf8_string());
}

// --- Sorting -----------------------------------------------------------------------

TEST_F(ResultViewTest, EveryColumnSortsByWhatItShows) {
  struct Case {
    const char* view;
    bool byLine;
    int column;
    bool numeric;
  };
  const Case cases[] = {
      {"element", false, 0, false}, {"element", false, 1, true}, {"element", false, 2, true},
      {"element", false, 3, true},  {"element", false, 4, true}, {"element", false, 5, true},
      {"element", false, 6, true},  {"element", false, 7, true}, {"pattern", false, 0, false},
      {"pattern", false, 1, true},  {"pattern", false, 2, true}, {"pattern", false, 3, true},
      {"pattern", false, 4, true},  {"pattern", false, 5, true}, {"pattern", false, 6, true},
      {"pattern", false, 7, true},  {"pattern", false, 8, true},
  };
  SearchView* search = Open<SearchView>();
  DirectSearchView* patterns = Open<DirectSearchView>();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view << " column " << c.column);
    ResultListView* view = std::string(c.view) == "element" ? static_cast<ResultListView*>(search) : patterns;
    // A click on another column keeps the direction; then one more flips it.
    if (view->SortColumn() == c.column) view->ColumnClicked(c.column == 0 ? 1 : 0);
    // Read after the list has been moved off the column under test, so the next click is a change
    // of column and must keep this direction. The element list starts on column 0, for example, so
    // for that case it is sent to column 1 first.
    const bool direction = view->SortDirection();
    view->ColumnClicked(c.column);
    EXPECT_EQ(view->SortColumn(), c.column);
    EXPECT_EQ(view->SortDirection(), direction);
    // The first pass checks the direction the click kept, the second the flipped one. With the
    // direction set, numbers run downwards and symbols upwards; with it cleared, the other way
    // round.
    for (int pass = 0; pass < 2; ++pass) {
      // Symbols ascend and numbers descend with the direction set.
      const bool descending = c.numeric == view->SortDirection();
      // These columns are read from the correlations, so rows without one come last in both
      // directions. Columns 5 and 7 hold a number for each row and are checked as one run.
      const bool correlation = view == patterns && (c.column == 1 || c.column == 2 || c.column == 3 ||
                                                    c.column == 4 || c.column == 6 || c.column == 8);
      if (correlation) {
        EXPECT_TRUE(JudgedFirstAndOrdered(view->List(), c.column, descending)) << "pass " << pass;
      } else {
        EXPECT_TRUE(Ordered(ColumnTexts(view->List(), c.column), c.numeric, descending)) << "pass " << pass;
      }
      // A second click on the current column flips the direction. After two passes it is back
      // where it began, so the next case starts from a known state.
      view->ColumnClicked(c.column);
      EXPECT_EQ(view->SortDirection(), pass == 0 ? !direction : direction);
    }
  }
}

// A frame remakes its panes when another one opens: the remade list of
// each kind sorts as its user left it, and the other kind keeps its own.
TEST_F(ResultViewTest, ARemadeListKeepsItsSort) {
  DirectSearchView* patterns = Open<DirectSearchView>();
  // The first click moves the sort from column 8 to column 5 and keeps the direction; the second
  // flips it. Both values then differ from the starting ones, so a list that merely started afresh
  // would be noticed.
  patterns->ColumnClicked(5);
  patterns->ColumnClicked(5);
  ASSERT_EQ(patterns->SortColumn(), 5);
  ASSERT_FALSE(patterns->SortDirection());
  SearchView* search = Open<SearchView>();
  EXPECT_EQ(search->SortColumn(), 0);
  DirectSearchView* remade = Open<DirectSearchView>();
  EXPECT_EQ(remade->SortColumn(), 5);
  EXPECT_FALSE(remade->SortDirection());
  EXPECT_TRUE(Ordered(ColumnTexts(remade->List(), 5), true, false));
}

TEST_F(ResultViewTest, ByLineSortsPeaksByEnergyOrHeightKeepingTheirMatchesTogether) {
  SearchView* view = Open<SearchView>();
  view->SetByLine(true);
  wxListCtrl* list = view->List();
  struct Case {
    int column;
    bool direction;
  };
  const Case cases[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
  for (const Case& c : cases) {
    // The loop below needs at most two clicks, one to reach the column and one to flip the
    // direction. It would not end if clicking the current column stopped flipping.
    SCOPED_TRACE(testing::Message() << "column " << c.column << " direction " << c.direction);
    while (view->SortColumn() != c.column || view->SortDirection() != c.direction) view->ColumnClicked(c.column);
    std::vector<long> peaks;
    for (long r = 0; r < list->GetItemCount(); ++r) {
      const long data = static_cast<long>(list->GetItemData(r));
      if (MatchOfItem(data) == 0) {
        peaks.push_back(PeakOfItem(data));
      } else {
        // A further match follows its own peak's rows, in match order.
        ASSERT_FALSE(peaks.empty());
        EXPECT_EQ(PeakOfItem(data), peaks.back());
        EXPECT_EQ(MatchOfItem(data), MatchOfItem(static_cast<long>(list->GetItemData(r - 1))) + 1);
      }
    }
    // Together with the checks above, the equal count shows that no peak was dropped when the rows
    // were rearranged.
    ASSERT_EQ(peaks.size(), S().markedPks.pks.size());
    for (size_t i = 1; i < peaks.size(); ++i) {
      const MarkedPk& a = S().markedPks.pks[static_cast<size_t>(peaks[i - 1])];
      const MarkedPk& b = S().markedPks.pks[static_cast<size_t>(peaks[i])];
      // The two kinds of column run opposite ways: with the direction set, energies descend but
      // heights ascend. Height differences are rounded first, so 100.4 and 100.0 count as equal
      // and may stand in either order.
      if (c.column == 0)
        EXPECT_EQ(a.energy > b.energy, c.direction) << i;  // descending with the direction set
      else
        EXPECT_TRUE(c.direction ? std::round(a.height - b.height) <= 0 : std::round(a.height - b.height) >= 0) << i;
    }
  }
}

// --- Check boxes -------------------------------------------------------------------

TEST_F(ResultViewTest, CheckBoxesShowAndHideTheElementsPatterns) {
  SearchView* search = Open<SearchView>();
  DirectSearchView* patterns = Open<DirectSearchView>();
  for (ResultListView* view : {static_cast<ResultListView*>(search), static_cast<ResultListView*>(patterns)}) {
    SCOPED_TRACE(view == search ? "search results" : "pattern results");
    // Both lists share the document's patterns, so the second round would begin with those left by
    // the first. Clearing them changes only the data; the hint after it makes the lists uncheck
    // their boxes.
    S().patterns.clear();
    doc->UpdateEDSViews(kEDSHintPatterns);
    wxListCtrl* list = view->List();
    const long fe = RowOf(list, "Fe"), cr = RowOf(list, "Cr"), ni = RowOf(list, "Ni");
    ASSERT_TRUE(fe >= 0 && cr >= 0 && ni >= 0);
    EXPECT_FALSE(list->IsItemChecked(fe));

    graph->hints.clear();
    EXPECT_TRUE(view->SetRowChecked(fe, true));
    EXPECT_TRUE(Displayed("Fe"));
    EXPECT_TRUE(list->IsItemChecked(fe));
    EXPECT_EQ(HintsOf(kEDSHintPatterns), 1u);
    // The other list follows the hint.
    ResultListView* other = view == search ? static_cast<ResultListView*>(patterns) : search;
    EXPECT_TRUE(other->List()->IsItemChecked(RowOf(other->List(), "Fe")));

    // Unchecking a row whose pattern is not shown changes nothing.
    graph->hints.clear();
    // False means that nothing was changed, and then no hint may go out, since a hint would make
    // the views update for nothing.
    EXPECT_FALSE(view->SetRowChecked(cr, false));
    EXPECT_TRUE(graph->hints.empty());

    // A click on the box reaches the view through the list's event.
    list->CheckItem(fe, false);
    EXPECT_FALSE(Displayed("Fe"));
    // The hints were cleared before the unchecking that changed nothing, so this one comes from
    // the click alone.
    EXPECT_EQ(HintsOf(kEDSHintPatterns), 1u);

    // Space toggles the first selected row.
    Select(list, {ni});
    wxListEvent space(wxEVT_LIST_KEY_DOWN, list->GetId());
    space.SetEventObject(list);
    space.m_code = WXK_SPACE;
    // The event is built by hand and handled before this call returns, so the pattern can be
    // checked on the next line without running an event loop.
    list->GetEventHandler()->ProcessEvent(space);
    EXPECT_TRUE(Displayed("Ni"));

    // Show and Hide Element Lines on the selection, one hint each.
    Select(list, {fe, cr, ni});
    graph->hints.clear();
    ASSERT_TRUE(view->RunCommand(ID_SHOW_ELEMENT_LINES));
    EXPECT_TRUE(Displayed("Fe") && Displayed("Cr") && Displayed("Ni"));
    // Nickel was already shown by the space key, so a total of 3 means that showing it again did
    // not add it twice.
    EXPECT_EQ(S().patterns.size(), 3u);
    ASSERT_TRUE(view->RunCommand(ID_HIDE_ELEMENT_LINES));
    EXPECT_TRUE(S().patterns.empty());
    // Two commands on three rows each give 2 hints and not 6: the patterns are changed first and
    // the views are told once per command.
    EXPECT_EQ(HintsOf(kEDSHintPatterns), 2u);

    // A pattern shown elsewhere checks the row on hint 9.
    ASSERT_TRUE(S().LoadElement("Cr"));
    doc->UpdateEDSViews(kEDSHintPatterns);
    EXPECT_TRUE(list->IsItemChecked(cr));
  }
}

TEST_F(ResultViewTest, AnEntryWithoutAPatternKeepsItsBoxUnchecked) {
  // Added before the view is opened, so the initial update lists it. No element has this symbol,
  // so there is no pattern to load for it.
  S().directSearch.push_back({"Qq", 1, 0, 1, 0, 1, 1});
  DirectSearchView* view = Open<DirectSearchView>();
  const long row = RowOf(view->List(), "Qq");
  ASSERT_GE(row, 0);
  graph->hints.clear();
  EXPECT_FALSE(view->SetRowChecked(row, true));
  EXPECT_FALSE(view->List()->IsItemChecked(row));
  EXPECT_FALSE(Displayed("Qq"));
  EXPECT_TRUE(graph->hints.empty());
}

// --- Copy, delete ------------------------------------------------------------------

TEST_F(ResultViewTest, CopiedTextHasTheTitleLineTheColumnsAndTheSelectedRows) {
  SearchView* search = Open<SearchView>();
  DirectSearchView* patterns = Open<DirectSearchView>();
  struct Case {
    ResultListView* view;
    std::string head;
  };
  const Case cases[] = {
      {search,
       "Velrix EDS Marked Line Search Results by Element\nElement\tLines\tMatches\t% Match\tEnergy Dev. (keV)\t% "
       "Reliability\tI Dev. (counts)\t% Reliability\n"},
      {patterns, "Velrix EDS Pattern Search Results\nElement\tr\tError r\trs\tError rs\tI Factor\tResult\tScale\tResult\n"},
  };
  for (const Case& c : cases) {
    wxListCtrl* list = c.view->List();
    const long fe = RowOf(list, "Fe"), cr = RowOf(list, "Cr");
    Select(list, {fe, cr});
    std::string expected = c.head;
    for (long r : {std::min(fe, cr), std::max(fe, cr)}) {  // in list order
      // A tab follows each cell but the last, which is followed by a line break. With 9 columns
      // that makes 8 tabs and one break per row.
      for (int col = 0; col < list->GetColumnCount(); ++col)
        expected += Text(list, r, col) + (col + 1 < list->GetColumnCount() ? "\t" : "\n");
    }
    EXPECT_EQ(c.view->CopyText(), expected);
  }
}

TEST_F(ResultViewTest, CopyPutsTheTextOnTheClipboard) {
  DirectSearchView* view = Open<DirectSearchView>();
  Select(view->List(), {0, 1});
  ASSERT_TRUE(view->RunCommand(ID_RESULT_COPY));
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject text;
  EXPECT_TRUE(wxTheClipboard->GetData(text));
  wxTheClipboard->Close();
  // The selection has not changed since the copy, so CopyText must give the same text again.
  EXPECT_EQ(text.GetText().utf8_string(), view->CopyText());
}

TEST_F(ResultViewTest, DeletingElementsRemovesTheirMatchesFromEveryPeak) {
  SearchView* view = Open<SearchView>();
  wxListCtrl* list = view->List();
  const size_t peaks = S().markedPks.pks.size();
  // The row numbers are looked up before the command runs. Deleting rebuilds the list, so they
  // must not be used afterwards.
  Select(list, {RowOf(list, "Fe"), RowOf(list, "Mo")});
  graph->hints.clear();
  ASSERT_TRUE(view->RunCommand(ID_RESULT_DELETE));
  EXPECT_EQ(HintsOf(kEDSHintMarkedPeaks), 1u);
  EXPECT_LT(S().matchedEls.FindElement("Fe"), 0);
  EXPECT_LT(S().matchedEls.FindElement("Mo"), 0);
  EXPECT_GE(S().matchedEls.FindElement("Cr"), 0);
  // Deleting an element takes its matches out of the peaks, but the marked peaks themselves stay,
  // even one left without a match.
  EXPECT_EQ(S().markedPks.pks.size(), peaks);
  for (const MarkedPk& pk : S().markedPks.pks) {
    EXPECT_LT(pk.GetMatch("Fe"), 0);
    EXPECT_LT(pk.GetMatch("Mo"), 0);
  }
  EXPECT_EQ(list->GetItemCount(), static_cast<int>(S().matchedEls.elements.size()));
  EXPECT_LT(RowOf(list, "Fe"), 0);
}

TEST_F(ResultViewTest, DeletingAllPatternEntriesDisablesPrinting) {
  DirectSearchView* view = Open<DirectSearchView>();
  wxListCtrl* list = view->List();
  // Checked beforehand so that the disabled state at the end is known to come from the empty list.
  EXPECT_TRUE(view->IsCommandEnabled(ID_RESULT_PRINT));
  Select(list, {});
  EXPECT_FALSE(view->IsCommandEnabled(ID_RESULT_CUT));
  for (long r = 0; r < list->GetItemCount(); ++r) list->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  graph->hints.clear();
  ASSERT_TRUE(view->RunCommand(ID_RESULT_DELETE));
  EXPECT_TRUE(S().directSearch.empty());
  EXPECT_EQ(HintsOf(kEDSHintPatternSearch), 1u);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(view->IsCommandEnabled(ID_RESULT_PRINT));
  EXPECT_FALSE(view->IsCommandEnabled(ID_RESULT_PRINT_PREVIEW));
  EXPECT_FALSE(S().matchedEls.elements.empty());  // the identification stays
}

// --- Hints, menu, font ------------------------------------------------------------------

TEST_F(ResultViewTest, ListsRebuildOnTheirHintsFromTheGraphView) {
  SearchView* search = Open<SearchView>();
  DirectSearchView* patterns = Open<DirectSearchView>();
  // A hint counts for a list when its key is that of the graph view, 7, or -1, which addresses no
  // single view. With the foreign key 99 even the right hint is ignored.
  struct Case {
    bool searchList;
    long hint;
    int key;
    bool rebuilds;
  };
  const Case cases[] = {
      {true, kEDSHintMarkedPeaks, 7, true},     {true, kEDSHintMarkedPeaks, 99, false},
      {true, kEDSHintData, -1, true},           {true, kEDSHintBackground, 7, true},
      {true, kEDSHintProfiles, 7, true},        {true, kEDSHintPatternSearch, 7, false},
      {false, kEDSHintPatternSearch, 7, true},  {false, kEDSHintPatternSearch, 99, false},
      {false, kEDSHintData, 7, true},           {false, kEDSHintMarkedPeaks, 7, false},
      {false, kEDSHintBackground, -1, true},    {false, kEDSHintRedraw, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.searchList ? "search" : "pattern") << " hint " << c.hint << " key " << c.key);
    // Each case shortens the data, so the full spectrum is put back and both lists are rebuilt
    // from it before the next one.
    S() = *source_;
    doc->UpdateEDSViews(kEDSHintData, -1);
    ResultListView* view = c.searchList ? static_cast<ResultListView*>(search) : patterns;
    const int before = view->List()->GetItemCount();
    // The case removes one entry, so there must be one to remove, and at least one row must
    // remain.
    ASSERT_GT(before, 1);
    if (c.searchList)
      S().matchedEls.elements.pop_back();
    else
      S().directSearch.pop_back();
    doc->UpdateEDSViews(c.hint, c.key);
    // The entry was removed without telling the list, so the row count reveals a rebuild. A list
    // of 7 rows shows 6 if it followed the hint and still 7 if it did not.
    EXPECT_EQ(view->List()->GetItemCount(), c.rebuilds ? before - 1 : before);
  }
}

TEST_F(ResultViewTest, ContextMenuOffersTheCommandsAsTheyStand) {
  SearchView* view = Open<SearchView>();
  // Cut, Copy, Delete and the element line commands act on selected rows, so one is selected
  // before the menu is built and records their state.
  Select(view->List(), {0});
  std::unique_ptr<wxMenu> menu(view->BuildContextMenu());
  struct Case {
    int command;
    const char* text;
    bool enabled;
  };
  const Case cases[] = {
      {ID_RESULT_CUT, "Cu&t", true},          {ID_RESULT_COPY, "Copy", true},
      {ID_RESULT_DELETE, "&Delete", true},    {ID_RESULT_PRINT, "P&rint...", true},
      {ID_RESULT_PRINT_PREVIEW, "Print Preview...", true},
      {ID_SHOW_RESULTS_BY_PEAK, "Show Results by Peak", true},
      {ID_SHOW_ELEMENT_LINES, "Show Element Lines", true},
      {ID_HIDE_ELEMENT_LINES, "Hide Element Lines", true},    {ID_RESULT_HELP, "Help", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Menu items carry toolkit ids and not the command numbers, so the command is translated
    // before the search.
    wxMenuItem* item = menu->FindItem(ResultCommandToWxId(c.command));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel().utf8_string(), c.text);
    EXPECT_EQ(item->IsEnabled(), c.enabled);
  }
  EXPECT_FALSE(menu->FindItem(ResultCommandToWxId(ID_SHOW_RESULTS_BY_PEAK))->IsChecked());
  // Toolkit ids stay within what wx takes.
  for (int command : {ID_RESULT_CUT, ID_RESULT_HELP, ID_SHOW_RESULTS_BY_PEAK, ID_CLEAR_DISPLAYED_ELEMENTS}) {
    EXPECT_LE(ResultCommandToWxId(command), 32767);
    // The translation has to be reversible, or a menu click would arrive as a different command.
    EXPECT_EQ(ResultCommandFromWxId(ResultCommandToWxId(command)), command);
  }
}

TEST_F(ResultViewTest, ColumnWidthsFollowTheListFontsCharacterWidth) {
  DirectSearchView* view = Open<DirectSearchView>();
  wxListCtrl* list = view->List();
  const int w0 = view->ListCharWidth();
  ASSERT_GT(w0, 0);
  // At least their width in characters; the first column also holds the
  // check box, and a column is widened to its widest text.
  const int first = list->GetColumnWidth(0), second = list->GetColumnWidth(1);
  EXPECT_GE(first, 14 * w0);
  EXPECT_GE(second, 16 * w0);
  view->AttachListFont(wxFont(wxFontInfo(wxSize(0, 40)).Family(wxFONTFAMILY_SWISS)));
  const int w1 = view->ListCharWidth();
  ASSERT_GT(w1, w0);
  // Widths grow in proportion to the character width. A column of 112 pixels at 8 per character
  // becomes 280 at 20, give or take one pixel for rounding.
  EXPECT_NEAR(list->GetColumnWidth(0), static_cast<double>(first) * w1 / w0, 1.0);
  EXPECT_NEAR(list->GetColumnWidth(1), static_cast<double>(second) * w1 / w0, 1.0);
}

// --- Printing ----------------------------------------------------------------------

TEST_F(ResultViewTest, PrintingPutsEveryRowOnSomePageOfThePdf) {
  TempFolder folder;
  SearchView* search = Open<SearchView>();
  DirectSearchView* patterns = Open<DirectSearchView>();
  struct Case {
    const char* name;
    ResultListView* view;
    bool byLine;
  };
  const Case cases[] = {{"pattern", patterns, false}, {"by element", search, false}, {"by line", search, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the search list has two modes. The printout is created after the switch, so it is made
    // from the rows now shown.
    if (c.view == search) search->SetByLine(c.byLine);
    graph->printedAreas.clear();
    std::unique_ptr<wxPrintout> printout(c.view->OnCreatePrintout());
    auto* result = dynamic_cast<ResultPrintout*>(printout.get());
    ASSERT_NE(result, nullptr);
    const std::string path = folder.File(std::string(c.name) + ".pdf");
    std::string error;
    ASSERT_TRUE(PrintToPDF(*printout, path, 96, &error)) << error;
    const int rows = c.view->List()->GetItemCount();
    // One counter per row of the list. A printed row number beyond the list makes at() throw, so
    // it cannot go unnoticed.
    std::vector<int> printed(static_cast<size_t>(rows), 0);
    for (const auto& page : result->DrawnRows())
      for (unsigned r : page) ++printed.at(r);
    // Counting the ones catches both errors at once: a row left out stays at 0 and a row repeated
    // on a second page reaches 2, and either lowers the count below the number of rows.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 1), rows);
    EXPECT_EQ(static_cast<int>(result->DrawnRows().size()), result->Pages().Count());
    EXPECT_EQ(graph->printedAreas.size(), 1u);  // the graph on page 1 only
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    // A PDF file begins with these four characters. If the file could not be read, head keeps its
    // zero bytes and the comparison fails.
    EXPECT_EQ(head, "%PDF");
  }
  // A pattern list with more rows than the first page holds goes on over
  // further pages (the search keeps only the elements it finds, so the list
  // is lengthened with repeats of its entries).
  const std::vector<DirectSearchStruct> found = S().directSearch;
  // With nothing found the loop below would add nothing and never end. The entries are inserted
  // from this separate copy because a vector must not be given a range of itself to insert.
  ASSERT_FALSE(found.empty());
  while (S().directSearch.size() < 120) S().directSearch.insert(S().directSearch.end(), found.begin(), found.end());
  // The entries were added directly to the data, so the list has to be told before its rows are
  // counted and printed.
  doc->UpdateEDSViews(kEDSHintPatternSearch);
  ASSERT_EQ(patterns->List()->GetItemCount(), static_cast<int>(S().directSearch.size()));
  std::unique_ptr<wxPrintout> printout(patterns->OnCreatePrintout());
  std::string error;
  ASSERT_TRUE(PrintToPDF(*printout, folder.File("again.pdf"), 96, &error)) << error;
  EXPECT_GT(dynamic_cast<ResultPrintout*>(printout.get())->Pages().Count(), 1);
}

TEST_F(ResultViewTest, APreviewShowsThePageAsAPrinterOfItsResolutionPrintsIt) {
  // A preview's DC is its picture at the screen's resolution, the page
  // reported in the printer's pixels (600 dpi): the page comes out as on a
  // printer of the picture's resolution, the graph inside the picture.
  DirectSearchView* patterns = Open<DirectSearchView>();
  const int w = 794, h = 1123;  // A4 at 96 dpi
  struct Case {
    const char* what;
    int printerPpi, pageW, pageH;
  };
  // Holds the page count and the graph's rectangle from each case, for comparison after the loop.
  std::vector<std::pair<int, wxRect>> seen;
  for (const Case& c : {Case{"printer", 96, w, h}, Case{"preview of a 600 dpi printer", 600, 4961, 7016}}) {
    SCOPED_TRACE(c.what);
    graph->printedAreas.clear();
    std::unique_ptr<wxPrintout> printout(patterns->OnCreatePrintout());
    // The picture has the same size in both cases. Only the reported page differs: A4 is 210 by
    // 297 mm, which at 600 dpi gives 4961 by 7016 pixels, far more than the picture holds.
    wxBitmap bitmap(w, h, 24);
    wxMemoryDC dc(bitmap);
    printout->SetDC(&dc);
    printout->SetPPIScreen(96, 96);
    printout->SetPPIPrinter(c.printerPpi, c.printerPpi);
    printout->SetPageSizePixels(c.pageW, c.pageH);
    // The resolutions, page size and DC are set before this call, as the framework would do, so
    // that the layout can use them. It comes before the page is printed.
    printout->OnPreparePrinting();
    ASSERT_TRUE(printout->OnPrintPage(1));
    // The DC is declared after the printout and is destroyed first, so the printout must not keep
    // a pointer to it.
    printout->SetDC(nullptr);
    ASSERT_EQ(graph->printedAreas.size(), 1u);
    const wxRect area = graph->printedAreas[0];
    // GetRight is the last pixel inside the rectangle, so the largest value that still fits is w -
    // 1, here 793.
    EXPECT_LT(area.GetRight(), w);
    EXPECT_LT(area.GetBottom(), h);
    seen.emplace_back(dynamic_cast<ResultPrintout*>(printout.get())->Pages().Count(), area);
  }
  // The same pages and graph, to the pixel the page's rounding takes.
  EXPECT_EQ(seen[0].first, seen[1].first);
  const wxRect a = seen[0].second, b = seen[1].second;
  // Position and size are compared one by one, with one pixel allowed because the 600 dpi page is
  // scaled down and rounded.
  for (const auto& [x, y] : {std::pair{a.x, b.x}, {a.y, b.y}, {a.width, b.width}, {a.height, b.height}})
    EXPECT_NEAR(x, y, 1);
}

}  // namespace
