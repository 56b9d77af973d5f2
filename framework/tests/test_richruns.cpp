#include <gtest/gtest.h>

#include "kolmmfc/panellayout.h"
#include "kolmmfc/richruns.h"

namespace {

TEST(RichRunsTest, WriteThenReadGivesTheSameRuns) {
  std::vector<RichRun> runs = {
      {"H", false, 0, 200}, {"2", false, -40, 160}, {"O caf\xC3\xA9 {x} \\ 5\xE2\x82\xAC", false, 0, 200},
      {"a", true, 0, 200},  {"n", false, 60, 160},  {"line\nnext", false, 0, 200}};
  std::string rtf = WriteRichRTF(runs, "Sans {Dlg}", 200);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(rtf.find("\\'e9"), std::string::npos);
  EXPECT_NE(rtf.find("\\'80"), std::string::npos);  // the euro sign in code page 1252
  std::vector<RichRun> back = ReadRichRuns(rtf);
  ASSERT_EQ(back.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(back[i].text, runs[i].text) << i;
    EXPECT_EQ(back[i].symbol, runs[i].symbol) << i;
    EXPECT_EQ(back[i].offsetTwips, runs[i].offsetTwips) << i;
    EXPECT_EQ(back[i].heightTwips, runs[i].heightTwips) << i;
  }
}

TEST(RichRunsTest, ReadsWhatTheWindowsControlStores) {
  const char* stored =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\froman\\fprq2\\fcharset2 Symbol MT;}}\r\n"
      "{\\*\\generator Riched20 5.50.99.2014;}\\viewkind4\\uc1\\pard\\f0\\fs20 H\\dn4\\fs16 2\\up0\\fs20 O "
      "\\f1 m\\f0 g \\'e9\\up6\\fs16 3\\up0\\fs20\\par\r\n}\r\n";
  std::vector<RichRun> runs = ReadRichRuns(stored);
  ASSERT_GE(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "H");
  EXPECT_EQ(runs[1].text, "2");
  EXPECT_EQ(runs[1].offsetTwips, -40);
  EXPECT_EQ(runs[2].text, "O ");
  EXPECT_TRUE(runs[3].symbol);
  EXPECT_EQ(runs[3].text, "m");
  EXPECT_EQ(runs[4].text, "g \xC3\xA9");
  EXPECT_EQ(runs[5].offsetTwips, 60);
}

TEST(RichRunsTest, ForceFormatAndToggles) {
  // Runs that differ only in height become one run of the base height.
  std::vector<RichRun> runs = {{"H", false, 0, 240}, {"e", false, 0, 100}, {"2", false, -30, 200}, {"x", false, 20, 0}};
  ForceFormatRuns(runs, 200);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "He");
  EXPECT_EQ(runs[0].heightTwips, 200);
  EXPECT_EQ(runs[1].heightTwips, 160);
  EXPECT_EQ(runs[1].offsetTwips, -40);
  EXPECT_EQ(runs[2].text, "x");
  EXPECT_EQ(runs[2].offsetTwips, 60);
  int offset = ToggledOffset(0, 200, false);
  EXPECT_EQ(offset, -60);
  EXPECT_EQ(ToggledOffset(offset, 200, false), 0);
  EXPECT_EQ(ToggledOffset(-60, 200, true), 60);
}

TEST(PanelLayoutTest, ShapeTransitions) {
  PanelLayout layout("Main");
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::MainOnly);
  EXPECT_TRUE(layout.Open("X", true));
  EXPECT_EQ(layout.TopRow(), (std::vector<std::string>{"X", "Main"}));
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::RowSplitter);
  EXPECT_EQ(PanelLayout::PreferredSize(900, 2), 300);
  EXPECT_EQ(PanelLayout::MainSize(900), 600);
  EXPECT_FALSE(layout.Open("X", false));
  EXPECT_TRUE(layout.Open("R1", false));
  EXPECT_TRUE(layout.Open("R2", false));
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::ColumnSplitter);
  EXPECT_EQ(PanelLayout::PreferredSize(600, 3), 100);
  EXPECT_TRUE(layout.Open("Y", true));
  EXPECT_EQ(layout.TopRow().front(), "Y");
  EXPECT_FALSE(layout.Close("Main"));
  EXPECT_FALSE(layout.Close("Nope"));
  for (const char* name : {"X", "R1", "Y", "R2"}) EXPECT_TRUE(layout.Close(name)) << name;
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::MainOnly);
}

}  // namespace
