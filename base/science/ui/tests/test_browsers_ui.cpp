// The Browse Overlaps dialog and the element browser sheet driven on a
// hidden frame: defaults, the element and line lists, the search and its
// listing, the refused detector medium, the copied text, the shared element
// selection, the page texts and the cross-section graphs.
#include <gtest/gtest.h>

#include <cstring>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/button.h>

#include "fixture_db.h"
#include "kolmmfc/modutil.h"
#include "platform/numbers.h"
#include "velrix/scienceui/browsercommon.h"
#include "velrix/scienceui/browseoverlapsdlg.h"
#include "velrix/scienceui/elementbrowser.h"

using namespace velrix;
using namespace browsers_test;

namespace {

// The windows are built on a frame that is never shown, and the tests call their handlers
// directly. Messages are kept as pairs of text and caption.
class BrowserWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // One database object serves all these tests. The windows take their elements from it too,
    // which is why the tests can compare element pointers and not just symbols.
    db_ = ElamDBase();
    ASSERT_TRUE(db_);
    atomdata::SetDBase(db_);
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    messages_.clear();
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string& caption) {
      messages_.emplace_back(text, caption);
    });
  }
  void TearDown() override {
    SetMessageHandler(previous_);
    // Removes the picker a test may have installed, so that the next test does not inherit it.
    SetPeriodicTablePicker(nullptr);
    // Destroy only schedules a frame for deletion. The idle pass that follows carries it out, so
    // the windows do not pile up from test to test.
    frame_->Destroy();
    wxTheApp->ProcessIdle();
  }
  static std::string Text(wxWindow* w) { return w->GetLabel().utf8_string(); }

  std::shared_ptr<const atomdata::DBaseV500> db_;
  wxFrame* frame_ = nullptr;
  MessageHandler previous_;
  std::vector<std::pair<std::string, std::string>> messages_;
};

// --- Browse Overlaps ---------------------------------------------------------

TEST_F(BrowserWindows, OverlapsDialogStartsOnBerylliumAndItsFirstLine) {
  BrowseOverlapsDlg dlg(frame_);
  EXPECT_EQ(dlg.GetTitle(), "Browse Overlaps");
  EXPECT_EQ(dlg.ElementList()->GetCount(), db_->GetNumElements());
  EXPECT_EQ(dlg.ElementList()->GetStringSelection(), "Be");
  const atomdata::Element& be = *db_->GetElement("Be");
  ASSERT_EQ(dlg.LineList()->Items().size(), be.GetNumLines());
  EXPECT_EQ(dlg.LineList()->GetSelection(), 0);
  // The line list holds item data rather than energies, so the expected text is worked out from
  // the first item: its energy with six significant digits.
  double first = 0;
  ASSERT_TRUE(LineEnergyOfItem(be, dlg.LineList()->Items()[0].data, first));
  EXPECT_EQ(dlg.EnergyEdit()->GetValue().utf8_string(), platform::FormatG(first, 6));
  EXPECT_TRUE(dlg.OverlapEdit()->GetValue().empty());
  EXPECT_FALSE(dlg.IupacBox()->GetValue());
  EXPECT_TRUE(dlg.AlphaOnlyBox()->GetValue());
  EXPECT_TRUE(dlg.EscapeAlphaOnlyBox()->GetValue());
  EXPECT_TRUE(dlg.GenerateButton()->IsEnabled());
  EXPECT_FALSE(dlg.EscapeAlphaOnlyBox()->IsEnabled());  // no medium yet
  EXPECT_EQ(dlg.ListView()->GetColumnCount(), kOverlapColumns);
  // Showing the dialog initialises it as a window once more: it keeps its
  // five columns (a second set of five stood empty beside them).
  static_cast<wxWindow&>(dlg).InitDialog();
  EXPECT_EQ(dlg.ListView()->GetColumnCount(), kOverlapColumns);
  EXPECT_EQ(dlg.ListView()->GetItemCount(), 0);
  EXPECT_TRUE(dlg.FindWindow(BrowseOverlapsDlg::IDC_COPY));
  EXPECT_TRUE(dlg.FindWindow(BrowseOverlapsDlg::IDC_DONE));
}

// The two controls depend on different fields: the energy text enables Generate, and the medium
// text enables the box for escape lines. The four cases cover the combinations of empty and
// filled.
TEST_F(BrowserWindows, OverlapsDialogEnablesFollowTheTexts) {
  BrowseOverlapsDlg dlg(frame_);
  struct Case {
    const char* energy;
    const char* medium;
    bool generate, escapeBox;
  };
  const Case cases[] = {{"", "", false, false}, {"6.4", "", true, false}, {"", "Si1", false, true}, {"1", "Ge1", true, true}};
  for (const Case& c : cases) {
    // ChangeValue sends no text event, so the enabling is brought up to date by the explicit call
    // below.
    dlg.EnergyEdit()->ChangeValue(c.energy);
    dlg.MediumEdit()->ChangeValue(c.medium);
    dlg.UpdateEnables();
    EXPECT_EQ(dlg.GenerateButton()->IsEnabled(), c.generate) << c.energy << "|" << c.medium;
    EXPECT_EQ(dlg.EscapeAlphaOnlyBox()->IsEnabled(), c.escapeBox) << c.energy << "|" << c.medium;
  }
}

TEST_F(BrowserWindows, OverlapsDialogChoosesElementsAndLines) {
  BrowseOverlapsDlg dlg(frame_);
  ASSERT_TRUE(dlg.SelectElement("fe"));  // the table's pick is not case-sensitive
  EXPECT_EQ(dlg.ElementList()->GetStringSelection(), "Fe");
  const atomdata::Element& fe = *db_->GetElement("Fe");
  const auto items = ElementLineItems(fe);
  ASSERT_EQ(dlg.LineList()->Items().size(), items.size());
  // The last line is chosen because the dialog already starts on the first, where a handler that
  // did nothing could go unnoticed.
  const int last = static_cast<int>(items.size()) - 1;
  dlg.LineList()->SetSelection(last);
  // Setting the selection from code is followed by the handler itself, which puts the line's
  // energy into the edit field.
  dlg.OnSelchangeLine();
  double energy = 0;
  ASSERT_TRUE(LineEnergyOfItem(fe, items.back().data, energy));
  EXPECT_EQ(dlg.EnergyEdit()->GetValue().utf8_string(), platform::FormatG(energy, 6));
  // An unknown symbol is refused and leaves the selection as it was.
  EXPECT_FALSE(dlg.SelectElement("Qq"));
  EXPECT_EQ(dlg.ElementList()->GetStringSelection(), "Fe");

  // The periodic-table button takes the picked symbol.
  SetPeriodicTablePicker([](wxWindow*, wxString& symbol) {
    // The upper-case symbol shows that the picked text is matched without regard to case, as in
    // SelectElement.
    symbol = "CU";
    return true;
  });
  dlg.OnPeriodicTable();
  EXPECT_EQ(dlg.ElementList()->GetStringSelection(), "Cu");
  // A picker that returns false stands for a cancelled table, so copper must stay selected.
  SetPeriodicTablePicker([](wxWindow*, wxString&) { return false; });
  dlg.OnPeriodicTable();
  EXPECT_EQ(dlg.ElementList()->GetStringSelection(), "Cu");
}

// The rows stay in the order of the search. Sorting rearranges just the list control, whose item
// data holds each row's index into Rows().
TEST_F(BrowserWindows, OverlapsDialogListsSortsAndRenamesTheRows) {
  BrowseOverlapsDlg dlg(frame_);
  dlg.EnergyEdit()->ChangeValue("2.307");
  dlg.OverlapEdit()->ChangeValue("0.06");
  dlg.OnGenerate();
  EXPECT_DOUBLE_EQ(dlg.TargetKeV(), 2.307);
  EXPECT_DOUBLE_EQ(dlg.WindowKeV(), 0.06);
  EXPECT_EQ(dlg.Rows(), FindOverlaps(*db_, 2.307, 0.06, true, {}));
  // With fewer rows the comparisons of order below would show little.
  ASSERT_GE(dlg.Rows().size(), 3u);
  wxListCtrl* list = dlg.ListView();
  ASSERT_EQ(list->GetItemCount(), static_cast<int>(dlg.Rows().size()));

  // Reads the displayed order back as row indices, the same form that SortOverlapRows returns.
  auto listOrder = [&] {
    std::vector<size_t> order;
    for (long i = 0; i < list->GetItemCount(); ++i) order.push_back(static_cast<size_t>(list->GetItemData(i)));
    return order;
  };
  EXPECT_EQ(listOrder(), SortOverlapRows(dlg.Rows(), kOverlapEnergy, true, 2.307));
  // Rows show their cells; the line column its name with the Greek letter.
  const long top = 0;
  // The row is found through the item data, since the position in the list differs from the
  // position in Rows() once it is sorted.
  const OverlapLineStruct& row = dlg.Rows()[static_cast<size_t>(list->GetItemData(top))];
  EXPECT_EQ(list->GetItemText(top, kOverlapEnergy).utf8_string(), OverlapCellText(row, kOverlapEnergy, false, 2.307));
  EXPECT_EQ(list->GetItemText(top, kOverlapLine), MyRichPlainText(row.siegbahnName));
  EXPECT_NE(list->GetItemText(top, kOverlapLine).Find(wxString::FromUTF8("α")), wxNOT_FOUND);

  // Header clicks: another column keeps the direction, the same one turns it.
  struct Click {
    int column;
    int sortColumn;
    bool ascending;
  };
  // The list starts on energy, ascending. The clicks then give energy descending, element
  // descending, element ascending, difference ascending and line ascending.
  const Click clicks[] = {{kOverlapEnergy, kOverlapEnergy, false},
                          {kOverlapElement, kOverlapElement, false},
                          {kOverlapElement, kOverlapElement, true},
                          {kOverlapDifference, kOverlapDifference, true},
                          {kOverlapLine, kOverlapLine, true}};
  for (const Click& c : clicks) {
    dlg.OnColumnClick(c.column);
    EXPECT_EQ(dlg.SortColumn(), c.sortColumn);
    EXPECT_EQ(dlg.SortAscending(), c.ascending);
    EXPECT_EQ(listOrder(), SortOverlapRows(dlg.Rows(), c.sortColumn, c.ascending, 2.307)) << c.column;
  }

  // IUPAC names replace the Siegbahn names without a new search.
  const auto rowsBefore = dlg.Rows();
  // The energy is changed without a new search. If OnIupac searched again, the rows would be those
  // around 9.9 and no longer equal the copy taken above.
  dlg.EnergyEdit()->ChangeValue("9.9");
  dlg.IupacBox()->SetValue(true);
  dlg.OnIupac();
  EXPECT_EQ(dlg.Rows(), rowsBefore);
  for (long i = 0; i < list->GetItemCount(); ++i)
    EXPECT_EQ(list->GetItemText(i, kOverlapLine).utf8_string(),
              dlg.Rows()[static_cast<size_t>(list->GetItemData(i))].iupacName);
  // Still sorted by the plain Siegbahn names.
  EXPECT_EQ(listOrder(), SortOverlapRows(dlg.Rows(), kOverlapLine, true, 2.307));
}

TEST_F(BrowserWindows, OverlapsDialogRefusesABadMediumAndSearchesWithoutEscapes) {
  BrowseOverlapsDlg dlg(frame_);
  // An escape peak lies below its line by the energy of the detector's own line: Fe Ka at 6.40
  // less Si Ka at 1.74 gives 4.66 keV.
  dlg.EnergyEdit()->ChangeValue("4.66");
  dlg.OverlapEdit()->ChangeValue("0.02");
  dlg.MediumEdit()->ChangeValue("Si1");
  dlg.OnGenerate();
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(dlg.Escapes().empty());
  bool escapeRow = false;
  // Escape rows are recognised by the suffix of their plain name.
  for (const auto& r : dlg.Rows()) escapeRow |= r.simpleSiegbahnName.ends_with(" (Esc)");
  EXPECT_TRUE(escapeRow) << "Fe Ka escape of silicon near 4.66 keV";

  // The first text lacks a number after Si, the second names no element, and the third has its
  // symbol in lower case.
  for (const char* bad : {"Si O2", "Qq1", "si1"}) {
    // Emptied for each text, so the count of one below belongs to this search alone.
    messages_.clear();
    dlg.MediumEdit()->ChangeValue(bad);
    dlg.OnGenerate();
    ASSERT_EQ(messages_.size(), 1u) << bad;
    EXPECT_EQ(messages_[0].first, BrowserString(kIdsBadMedium).utf8_string());
    EXPECT_EQ(messages_[0].second, "Browse Overlaps");
    // The escape lines of the earlier Si1 search must be gone. The search still runs, and its rows
    // equal those of a search given no escapes.
    EXPECT_TRUE(dlg.Escapes().empty());
    EXPECT_EQ(dlg.Rows(), FindOverlaps(*db_, 4.66, 0.02, true, {})) << bad;
  }
  EXPECT_NE(BrowserString(kIdsBadMedium).Find("Symbol1 Num1 Symbol2 Num2..."), wxNOT_FOUND);
}

// Both values become 0 and the search finds nothing. An empty listing then copies as an empty
// text, without even a heading.
TEST_F(BrowserWindows, OverlapsDialogReadsNonNumbersAsZero) {
  BrowseOverlapsDlg dlg(frame_);
  dlg.EnergyEdit()->ChangeValue("abc");
  dlg.OverlapEdit()->ChangeValue("wide");
  dlg.OnGenerate();
  EXPECT_EQ(dlg.TargetKeV(), 0.0);
  EXPECT_EQ(dlg.WindowKeV(), 0.0);
  EXPECT_TRUE(dlg.Rows().empty());
  EXPECT_EQ(dlg.CopyText(), "");
}

TEST_F(BrowserWindows, OverlapsDialogCopiesTheListingAsText) {
  BrowseOverlapsDlg dlg(frame_);
  dlg.EnergyEdit()->ChangeValue("10.54");
  dlg.OverlapEdit()->ChangeValue("0.02");
  dlg.OnGenerate();
  ASSERT_FALSE(dlg.Rows().empty());
  // The heading values come from the search, 10.54 and 0.02, so the expected text is built from
  // the same numbers.
  EXPECT_EQ(dlg.CopyText(), FormatOverlapListing(dlg.Rows(), 10.54, 0.02, false));
  dlg.IupacBox()->SetValue(true);  // the copy follows the box at the time of copying
  EXPECT_EQ(dlg.CopyText(), FormatOverlapListing(dlg.Rows(), 10.54, 0.02, true));

  // The command has to open the clipboard itself, so the test takes its own lock only afterwards.
  dlg.OnCopy();
  wxClipboardLocker locker;
  ASSERT_TRUE(!!locker);
  wxTextDataObject data;
  // The contents are compared only where the clipboard offers text; otherwise this step passes
  // without a check.
  if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) {
    EXPECT_EQ(data.GetText().utf8_string(), dlg.CopyText());
  }
}

// --- Element browser ---------------------------------------------------------

TEST_F(BrowserWindows, BrowseElementsPageShowsTheSharedElement) {
  // The sheet receives the address of this variable. Choosing an element on a page writes through
  // it, so the test sees the choice here.
  ElementSelection selection = db_->GetElement(0u);
  ElementBrowserSheet sheet(frame_, &selection);
  BrowseElementsPage* page = sheet.ElementsPage();
  EXPECT_EQ(page->ElementList()->GetCount(), db_->GetNumElements());
  EXPECT_EQ(page->ElementList()->GetStringSelection().utf8_string(), db_->GetElement(0u)->symbol);
  EXPECT_EQ(page->Tile()->GetElement(), db_->GetElement(0u));

  for (const char* symbol : {"Fe", "Pb", "Hg", "He"}) {
    // One call has to update the shared selection, the tile, the name and property texts and the
    // sheet's title, and all of them are checked for each symbol.
    ASSERT_TRUE(page->SelectSymbol(symbol)) << symbol;
    const atomdata::Element* el = db_->GetElement(symbol);
    EXPECT_EQ(selection, el);
    EXPECT_EQ(page->Tile()->GetElement(), el);
    EXPECT_EQ(Text(page->NameText()), el->name);
    EXPECT_EQ(Text(page->DensityText()), "Density: " + platform::FormatG(el->density, 6) + " g/cm³");
    EXPECT_EQ(Text(page->BoilPointText()), "Boil Point: " + platform::FormatG(el->boilingPoint, 6) + " K");
    EXPECT_EQ(Text(page->MeltPointText()), "Melt Point: " + platform::FormatG(el->meltingPoint, 6) + " K");
    EXPECT_EQ(sheet.GetTitle().utf8_string(), "Browse Properties for " + el->name);
  }
  // Searching backwards from position 0 tests whether the text starts this way. A density this
  // small shows that the digits are significant ones, not decimal places.
  EXPECT_EQ(Text(page->DensityText()).rfind("Density: 0.000178", 0), 0u) << "helium, six digits";
  EXPECT_FALSE(page->SelectSymbol("fe"));  // the list takes exact symbols
  // A refused symbol changes nothing, so helium from the last round is still the shared element.
  EXPECT_EQ(selection, db_->GetElement("He"));

  // Leaving for a cross-section page and coming back keeps one entry each.
  sheet.ShowPage(2);
  sheet.ShowPage(0);
  EXPECT_EQ(page->ElementList()->GetCount(), db_->GetNumElements());
  EXPECT_EQ(page->ElementList()->GetStringSelection(), "He");
}

TEST_F(BrowserWindows, PeriodicTableButtonOfTheElementsPage) {
  ElementSelection selection = db_->GetElement(0u);
  ElementBrowserSheet sheet(frame_, &selection);
  SetPeriodicTablePicker([](wxWindow*, wxString& symbol) {
    symbol = "Au";
    return true;
  });
  // The picked symbol takes the same path as a choice in the list: it reaches the shared selection
  // and the sheet's title.
  sheet.ElementsPage()->OnPeriodicTable();
  EXPECT_EQ(selection, db_->GetElement("Au"));
  EXPECT_EQ(sheet.GetTitle(), "Browse Properties for Gold");
}

TEST_F(BrowserWindows, CrossSectionPagesPlotTheSharedElement) {
  ElementSelection selection = db_->GetElement(0u);
  ElementBrowserSheet sheet(frame_, &selection);
  ASSERT_TRUE(sheet.ElementsPage()->SelectSymbol("Fe"));
  // Kinds and titles are listed in the order of the cross-section pages, so one index serves both
  // arrays and CrossPage.
  const int kinds[] = {kScatterMu, kCoherentMu, kIncoherentMu, kPhotoMu, kTotalMu};
  const char* titles[] = {"Scatter-µ", "Coherent-µ", "Incoherent-µ", "Photo-µ", "Total-µ"};
  for (size_t i = 0; i < ElementBrowserSheet::kCrossPages; ++i) {
    CrossSectionPage* page = sheet.CrossPage(i);
    EXPECT_EQ(page->Kind(), kinds[i]);
    EXPECT_EQ(page->Title().utf8_string(), titles[i]);
    // Page 0 is the elements page, so cross-section page i is shown as page i + 1. Showing it is
    // what makes it plot the shared element.
    sheet.ShowPage(i + 1);
    const CrossSectionCurve expected = BuildCrossSectionCurve(*db_->GetElement("Fe"), kinds[i]);
    EXPECT_EQ(page->Curve().mu, expected.mu);
    unsigned graphs = 0, depth = 0;
    page->Graph().GetNumGraphs(graphs, depth);
    EXPECT_EQ(graphs, 1u);
    EXPECT_EQ(depth, 5u);
    char name[64] = {};
    plotix::AxisPropsStruct x;
    // The mask names the properties wanted: range, logarithmic scale and name. The name is written
    // into the caller's buffer, which is why its size goes along.
    x.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_LOG | plotix::PLOTIX_AXIS_NAME;
    x.name = name;
    x.nameSize = sizeof name;
    ASSERT_TRUE(page->Graph().GetAxisProps(0, &x));
    EXPECT_EQ(x.min, 1.0);
    EXPECT_EQ(x.max, 1000.0);
    EXPECT_TRUE(x.isLog);
    EXPECT_STREQ(name, "Energy (keV)");
    plotix::AxisPropsStruct y;
    y.mask = x.mask;
    // The buffer is used again for the second axis, which is possible because the first name has
    // already been checked.
    y.name = name;
    y.nameSize = sizeof name;
    ASSERT_TRUE(page->Graph().GetAxisProps(1, &y));
    // The energy axis is fixed at 1 to 1000 keV, while this axis takes its range from the
    // element's own curve.
    EXPECT_DOUBLE_EQ(y.min, expected.muMin);
    EXPECT_DOUBLE_EQ(y.max, expected.muMax);
    EXPECT_TRUE(y.isLog);
    EXPECT_STREQ(name, CrossSectionAxisName(kinds[i]));
  }
  // Another element on the first page is plotted when a page is next shown.
  sheet.ShowPage(0);
  ASSERT_TRUE(sheet.ElementsPage()->SelectSymbol("Pb"));
  // Page 5 is CrossPage(4), the total. Its curve was last built for Fe, so it has to be rebuilt
  // for Pb when shown.
  sheet.ShowPage(5);
  EXPECT_EQ(sheet.CrossPage(4)->Curve().mu, BuildCrossSectionCurve(*db_->GetElement("Pb"), kTotalMu).mu);
}

TEST_F(BrowserWindows, CrossSectionGraphDrawsTheCurveInGrey) {
  ElementSelection selection = db_->GetElement("Pb");
  ElementBrowserSheet sheet(frame_, &selection);
  sheet.ShowPage(5);
  plotix::PlotixWindow* control = sheet.CrossPage(4)->Graph().GetControl();
  ASSERT_TRUE(control);
  // The hidden frame does not lay out its pages, so the control is given the size of the bitmap it
  // is drawn into.
  control->SetSize(480, 360);
  wxBitmap bitmap(480, 360);
  {
    // The device context ends with its block, which releases the bitmap before it is converted to
    // an image.
    wxMemoryDC dc(bitmap);
    control->RenderInto(dc);
  }
  const wxImage image = bitmap.ConvertToImage();
  // Counts the pixels of exactly (128, 128, 128). The limit of 100 is far below the 480 columns of
  // the picture, so the test does not depend on the exact course of the curve.
  int grey = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      grey += image.GetRed(x, y) == 128 && image.GetGreen(x, y) == 128 && image.GetBlue(x, y) == 128;
  EXPECT_GT(grey, 100) << "the curve's pixels";
}

// A database without elements: nothing to list, plot or show.
TEST_F(BrowserWindows, SheetWithoutAnElementShowsNothing) {
  ElementSelection selection = nullptr;
  ElementBrowserSheet sheet(frame_, &selection);
  BrowseElementsPage* page = sheet.ElementsPage();
  EXPECT_EQ(page->ElementList()->GetCount(), 0u);
  EXPECT_EQ(page->Tile()->GetElement(), nullptr);
  // Without an element the label stands alone, with neither value nor unit.
  EXPECT_EQ(Text(page->DensityText()), "Density:");
  // The title keeps its pattern unfilled, because there is no name to put in place of the %s.
  EXPECT_EQ(sheet.GetTitle(), "Browse Properties for %s");
  sheet.ShowPage(3);
  EXPECT_TRUE(sheet.CrossPage(2)->Curve().mu.empty());
  // Drawing an empty curve draws nothing and does not fail.
  plotix::PlotixWindow* control = sheet.CrossPage(2)->Graph().GetControl();
  ASSERT_TRUE(control);
  control->SetSize(300, 200);
  wxBitmap bitmap(300, 200);
  wxMemoryDC dc(bitmap);
  // The picture is not read back; what counts is that drawing without points returns normally.
  control->RenderInto(dc);
  EXPECT_EQ(selection, nullptr);
}

TEST_F(BrowserWindows, ElementTileShowsNumberSymbolAndWeight) {
  // The small database fixes the values in the markup: number 26, symbol Fe and weight 55.845. It
  // is declared before the tile, so it outlives the element pointer the tile is given.
  const auto fixture = MakeFixtureDBase();
  const atomdata::Element& fe = *fixture->GetElement("Fe");
  EXPECT_EQ(ElementTileButton::TileMarkup(fe), "\\u26\\nFe\\u55.845\\n");
  ElementTileButton tile(frame_, BrowseElementsPage::IDC_TILE);
  tile.SetSize(110, 110);
  // Rendered before an element is set, as the picture to compare with. Both are drawn at the same
  // size, which the byte comparison needs.
  const wxImage empty = tile.Render().ConvertToImage();
  tile.SetElement(&fe);
  const wxImage drawn = tile.Render().ConvertToImage();
  ASSERT_EQ(empty.GetWidth(), drawn.GetWidth());
  // An image holds three bytes per pixel. One differing byte is enough, so fonts and layout may
  // vary between systems.
  EXPECT_NE(std::memcmp(empty.GetData(), drawn.GetData(), static_cast<size_t>(empty.GetWidth() * empty.GetHeight() * 3)), 0);
}

}  // namespace
