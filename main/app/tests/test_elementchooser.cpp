// The element chooser: one at most, clicks adding and removing patterns on
// the spectrum of the active EDS window, the fill colours of shown patterns
// and the refresh when another window becomes active.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "dialogs_fixture.h"
#include "platform/ui/graph_dc.h"
#include "velrixeds/ui/elementchooser.h"

using namespace velrixeds;
using namespace dialogs_test;

namespace {

std::vector<std::string> PatternSymbols(const Spectrum& s) {
  std::vector<std::string> symbols;
  for (const auto& p : s.patterns) symbols.push_back(p.symbol);
  return symbols;
}

Spectrum Measured() {
  Spectrum s(DatabaseContext());
  std::vector<uint32_t> counts(2048, 50);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = 10.0;
  s.ResetDisplayRange();
  return s;
}

class ElementChooser : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Sixteen distinct pattern colours.
    for (uint32_t i = 0; i < 16; ++i) context->spectrumContext->elementSettings.colours[i] = 0x010203u * (i + 1);
  }
  void TearDown() override {
    if (ChoosePeriodicTableDlg::Get()) ChoosePeriodicTableDlg::Toggle(host, false);
    wxTheApp->ProcessIdle();
    DialogTest::TearDown();
  }
  ChoosePeriodicTableDlg& Open() {
    EXPECT_TRUE(ChoosePeriodicTableDlg::Toggle(host, false));
    return *ChoosePeriodicTableDlg::Get();
  }
};

TEST_F(ElementChooser, OneChooserAtMostAndClosingLetsItGo) {
  EXPECT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
  ChoosePeriodicTableDlg& chooser = Open();
  EXPECT_EQ(chooser.GetParent(), host);
  EXPECT_EQ(chooser.GetTitle(), "Periodic Table of the Elements");
  // The command again destroys it; the check mark goes at once.
  EXPECT_FALSE(ChoosePeriodicTableDlg::Toggle(host, false));
  EXPECT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
  wxTheApp->ProcessIdle();

  // Esc or the close box end it the same way.
  ChoosePeriodicTableDlg& again = Open();
  again.OnCancel();
  EXPECT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
  wxTheApp->ProcessIdle();
  Open();
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, ChoosePeriodicTableDlg::Get()->GetId());
  close.SetEventObject(ChoosePeriodicTableDlg::Get());
  ChoosePeriodicTableDlg::Get()->GetEventHandler()->ProcessEvent(close);
  EXPECT_EQ(ChoosePeriodicTableDlg::Get(), nullptr);
  // The refresh of the graph views finds no chooser and does nothing.
  RefreshElementChooser();
}

TEST_F(ElementChooser, WithoutAnActiveEDSWindowClicksDoNothing) {
  EDSDoc* doc = NewDoc(Measured());
  ChoosePeriodicTableDlg& chooser = Open();
  context->activeFrame = nullptr;
  chooser.ClickBox("Fe");
  chooser.UpdateButtons();
  EXPECT_TRUE(doc->GetSpectrum().patterns.empty());
  EXPECT_TRUE(chooser.Symbols().empty());
  EXPECT_EQ(chooser.GetSpecial("Fe"), -1);
  EXPECT_TRUE(ViewOf(doc)->hints.empty());
  // A window that is no document frame is no EDS window either.
  context->activeFrame = host;
  chooser.ClickBox("Fe");
  EXPECT_TRUE(doc->GetSpectrum().patterns.empty());
}

TEST_F(ElementChooser, ClicksAddAndRemovePatternsEachSendingHint9) {
  EDSDoc* doc = NewDoc(Measured());
  context->activeFrame = FrameOf(doc);
  ChoosePeriodicTableDlg& chooser = Open();
  HintView* view = ViewOf(doc);

  chooser.ClickBox("Fe");
  chooser.ClickBox("Cu");
  chooser.ClickBox("Zn");
  EXPECT_EQ(PatternSymbols(doc->GetSpectrum()), (std::vector<std::string>{"Fe", "Cu", "Zn"}));
  EXPECT_EQ(chooser.Symbols(), PatternSymbols(doc->GetSpectrum()));
  EXPECT_EQ(chooser.GetSpecial("Cu"), 1);
  EXPECT_FALSE(doc->GetSpectrum().patterns[0].lines.empty());

  // The second click on Cu removes its pattern, the others keep their order.
  chooser.ClickBox("Cu");
  EXPECT_EQ(PatternSymbols(doc->GetSpectrum()), (std::vector<std::string>{"Fe", "Zn"}));
  EXPECT_EQ(chooser.GetSpecial("Cu"), -1);
  EXPECT_EQ(chooser.GetSpecial("Zn"), 1);
  EXPECT_EQ(view->hints, (std::vector<long>(4, kEDSHintPatterns)));
  EXPECT_EQ(view->keys, (std::vector<int>(4, view->GetKey())));

  // A symbol the database does not know adds nothing.
  chooser.ClickBox("Xx");
  EXPECT_EQ(PatternSymbols(doc->GetSpectrum()), (std::vector<std::string>{"Fe", "Zn"}));
  EXPECT_EQ(view->hints.size(), 4u);
}

TEST_F(ElementChooser, ShownPatternsAreFilledWithTheirPatternColour) {
  EDSDoc* doc = NewDoc(Measured());
  context->activeFrame = FrameOf(doc);
  ChoosePeriodicTableDlg& chooser = Open();
  const auto& colours = context->spectrumContext->elementSettings.colours;
  // Seventeen patterns: the seventeenth takes the first colour again.
  const char* symbols[] = {"Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "K",  "Ca",
                           "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu"};
  for (const char* s : symbols) chooser.ClickBox(s);
  ASSERT_EQ(chooser.Symbols().size(), 17u);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(chooser.GetFill(chooser.GetSpecial(symbols[i])), colours[i % 16]) << i;
  EXPECT_EQ(chooser.GetFill(chooser.GetSpecial("Cu")), chooser.GetFill(chooser.GetSpecial("Na")));

  // Drawn: Mn (pattern 12) filled with colour 12, Zn plain.
  velrix::TableButton& table = chooser.Table();
  const wxSize size(720, 320);
  table.LayoutTable(size);
  wxBitmap bitmap(size);
  {
    wxMemoryDC dc(bitmap);
    dc.SetFont(table.GetFont());
    table.DrawItem(dc, wxRect(size));
  }
  const wxImage image = bitmap.ConvertToImage();
  const auto pixel = [&](const char* symbol) {
    const wxRect r = table.FindCell(symbol)->rect;
    const int x = r.x + 1, y = r.y + r.height / 2;
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  };
  EXPECT_EQ(pixel("Mn"), platform::ui::ToWxColour(colours[12]));
  EXPECT_EQ(pixel("Cu"), platform::ui::ToWxColour(colours[0]));
  EXPECT_NE(pixel("Zn"), platform::ui::ToWxColour(colours[0]));
}

TEST_F(ElementChooser, ActivationShowsThePatternsOfTheActiveWindow) {
  Spectrum first = Measured(), second = Measured();
  ASSERT_TRUE(first.LoadElement("Fe"));
  ASSERT_TRUE(second.LoadElement("Pb"));
  ASSERT_TRUE(second.LoadElement("Sn"));
  EDSDoc* a = NewDoc(first);
  EDSDoc* b = NewDoc(second);
  context->activeFrame = FrameOf(a);
  ChoosePeriodicTableDlg& chooser = Open();
  EXPECT_EQ(chooser.Symbols(), (std::vector<std::string>{"Fe"}));

  // Another window becomes active, then the chooser.
  context->activeFrame = FrameOf(b);
  wxActivateEvent activate(wxEVT_ACTIVATE, true, chooser.GetId());
  activate.SetEventObject(&chooser);
  chooser.GetEventHandler()->ProcessEvent(activate);
  EXPECT_EQ(chooser.Symbols(), (std::vector<std::string>{"Pb", "Sn"}));
  // What the graph views call on hint 9 and activation does the same.
  context->activeFrame = FrameOf(a);
  RefreshElementChooser();
  EXPECT_EQ(chooser.Symbols(), (std::vector<std::string>{"Fe"}));
}

TEST_F(ElementChooser, AClickBeforeARefreshActsOnTheActiveSpectrum) {
  Spectrum first = Measured(), second = Measured();
  ASSERT_TRUE(first.LoadElement("Fe"));
  ASSERT_TRUE(first.LoadElement("Cu"));
  ASSERT_TRUE(second.LoadElement("Cu"));
  EDSDoc* a = NewDoc(first);
  EDSDoc* b = NewDoc(second);
  context->activeFrame = FrameOf(a);
  ChoosePeriodicTableDlg& chooser = Open();
  ASSERT_EQ(chooser.Symbols(), (std::vector<std::string>{"Fe", "Cu"}));
  // The other window is active but the chooser was not refreshed: Cu is
  // pattern 0 there, not 1, and its removal must not touch anything else.
  context->activeFrame = FrameOf(b);
  chooser.ClickBox("Cu");
  EXPECT_TRUE(b->GetSpectrum().patterns.empty());
  EXPECT_EQ(PatternSymbols(a->GetSpectrum()), (std::vector<std::string>{"Fe", "Cu"}));
  EXPECT_TRUE(chooser.Symbols().empty());
}

}  // namespace
