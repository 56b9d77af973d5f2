/*
 * Checks the conversion between text runs and RTF in both directions, the normalising of runs, and
 * the arrangement of panels. A run carries UTF-8 text, a Symbol font flag, a baseline offset and a
 * height, both in twips (a twentieth of a point). Some tests pass runs through WriteRichRTF and
 * then ReadRichRuns and expect them back unchanged, others feed hand-written RTF to the reader
 * alone. PanelLayout is independent of the runs.
 */
#include <gtest/gtest.h>

#include "kolmmfc/panellayout.h"
#include "kolmmfc/richruns.h"

namespace {

// The samples contain braces, backslashes and a line break, which have a meaning of their own in
// RTF and must be escaped. The font name has braces too, so an unescaped name would upset the
// group nesting.
TEST(RichRunsTest, WriteThenReadGivesTheSameRuns) {
  std::vector<RichRun> runs = {
      {"H", false, 0, 200}, {"2", false, -40, 160}, {"O caf\xC3\xA9 {x} \\ 5\xE2\x82\xAC", false, 0, 200},
      {"a", true, 0, 200},  {"n", false, 60, 160},  {"line\nnext", false, 0, 200}};
  std::string rtf = WriteRichRTF(runs, "Sans {Dlg}", 200);
  // rfind with position 0 tests for a prefix: it can match at the very start only.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(rtf.find("\\'e9"), std::string::npos);
  EXPECT_NE(rtf.find("\\'80"), std::string::npos);  // the euro sign in code page 1252
  std::vector<RichRun> back = ReadRichRuns(rtf);
  // Has to be fatal, because the loop indexes both vectors by the same count.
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
  // A lower bound, because the closing \par may add a run of its own.
  ASSERT_GE(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "H");
  EXPECT_EQ(runs[1].text, "2");
  EXPECT_EQ(runs[1].offsetTwips, -40);
  // The space that ends a control word is dropped, while the one after the O is text and is kept.
  EXPECT_EQ(runs[2].text, "O ");
  // The font table declares \f1 with character set 2, which marks its text as Symbol although the
  // face is called "Symbol MT".
  EXPECT_TRUE(runs[3].symbol);
  EXPECT_EQ(runs[3].text, "m");
  EXPECT_EQ(runs[4].text, "g \xC3\xA9");
  EXPECT_EQ(runs[5].offsetTwips, 60);
}

TEST(RichRunsTest, CharactersOutsideTheCodePageRoundTrip) {
  // Polish, Hungarian, a mathematical sign, Greek in the regular font, an
  // emoji above U+FFFF, a Windows private-use bullet; beside Symbol codes.
  struct Case {
    const char* what;
    std::vector<RichRun> runs;
  } cases[] = {
      {"Latin letters", {{"\xC5\x81\xC3\xB3" "d\xC5\xBA, \xC5\x91r", false, 0, 200}}},
      {"sign and Greek", {{"x \xE2\x89\xA4 5 \xCE\xA9", false, 0, 200}, {"2", false, -40, 160}}},
      {"above U+FFFF", {{"ok \xF0\x9F\x98\x80!", false, 60, 160}}},
      {"private use beside Symbol", {{"\xEF\x82\xB7 ", false, 0, 200}, {"a\xC2\xB1", true, 0, 200}}},
  };
  for (const auto& c : cases) {
    std::string rtf = WriteRichRTF(c.runs, "Sans", 200);
    // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up
    // would then pass as negative numbers.
    for (unsigned char ch : rtf) EXPECT_LT(ch, 0x80) << c.what;
    std::vector<RichRun> back = ReadRichRuns(rtf);
    ASSERT_EQ(back.size(), c.runs.size()) << c.what;
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].text, c.runs[i].text) << c.what << " " << i;
      EXPECT_EQ(back[i].symbol, c.runs[i].symbol) << c.what << " " << i;
      EXPECT_EQ(back[i].offsetTwips, c.runs[i].offsetTwips) << c.what << " " << i;
    }
  }
}

TEST(RichRunsTest, ReadsUnicodeAsTheWindowsControlStoresIt) {
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
      "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  struct Case {
    std::string body;
    std::vector<RichRun> runs;
  } cases[] = {
      {"A\\u321?B\\u-3913?", {{"A\xC5\x81" "B\xEF\x82\xB7", false, 0, 200}}},
      // The private-use form of a Symbol code in the Symbol font is that code.
      {"x\\f1\\u-3999?\\u-3919?\\f0 y", {{"x", false, 0, 200}, {"a\xC2\xB1", true, 0, 200}, {"y", false, 0, 200}}},
      // A Unicode character that the Symbol font lacks stays a regular one.
      {"\\f1 a\\u321?", {{"a", true, 0, 200}, {"\xC5\x81", false, 0, 200}}},
      {"\\dn4\\fs16\\uc2\\u937??\\up0\\fs20 !", {{"\xCE\xA9", false, -40, 160}, {"!", false, 0, 200}}},
      {"\\ul u\\ulnone v", {{"uv", false, 0, 200}}},
  };
  for (const auto& c : cases) {
    // The added brace closes the group that head opens.
    std::vector<RichRun> runs = ReadRichRuns(head + c.body + "}");
    ASSERT_EQ(runs.size(), c.runs.size()) << c.body;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].text) << c.body << " " << i;
      EXPECT_EQ(runs[i].symbol, c.runs[i].symbol) << c.body << " " << i;
      EXPECT_EQ(runs[i].offsetTwips, c.runs[i].offsetTwips) << c.body << " " << i;
      EXPECT_EQ(runs[i].heightTwips, c.runs[i].heightTwips) << c.body << " " << i;
    }
  }
}

TEST(RichRunsTest, ForceFormatAndToggles) {
  // Runs that differ only in height become one run of the base height.
  std::vector<RichRun> runs = {{"H", false, 0, 240}, {"e", false, 0, 100}, {"2", false, -30, 200}, {"x", false, 20, 0}};
  // Only the sign of an offset counts here. With base 200 a lowered run becomes -40 and a raised
  // one 60, both at height 160, whatever they held before: -30 turns into -40, and 20 with height
  // 0 into 60.
  ForceFormatRuns(runs, 200);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "He");
  EXPECT_EQ(runs[0].heightTwips, 200);
  EXPECT_EQ(runs[1].heightTwips, 160);
  EXPECT_EQ(runs[1].offsetTwips, -40);
  EXPECT_EQ(runs[2].text, "x");
  EXPECT_EQ(runs[2].offsetTwips, 60);
  // Toggling the same direction again returns to the baseline, while the opposite direction
  // switches straight over. The step is 60 for base 200 both ways, unlike the -40 of
  // ForceFormatRuns.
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
  // The main panel takes two thirds and the others share the rest: 900 splits into 600 and 300.
  // For three panels in 600 the remaining 200 is halved, giving the 100 expected below.
  EXPECT_EQ(PanelLayout::PreferredSize(900, 2), 300);
  EXPECT_EQ(PanelLayout::MainSize(900), 600);
  // A name that is already open is refused, even for the other position.
  EXPECT_FALSE(layout.Open("X", false));
  EXPECT_TRUE(layout.Open("R1", false));
  EXPECT_TRUE(layout.Open("R2", false));
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::ColumnSplitter);
  EXPECT_EQ(PanelLayout::PreferredSize(600, 3), 100);
  EXPECT_TRUE(layout.Open("Y", true));
  EXPECT_EQ(layout.TopRow().front(), "Y");
  EXPECT_FALSE(layout.Close("Main"));
  EXPECT_FALSE(layout.Close("Nope"));
  // Closes the panels in another order than they were opened, and the shape must still return to
  // the main panel alone.
  for (const char* name : {"X", "R1", "Y", "R2"}) EXPECT_TRUE(layout.Close(name)) << name;
  EXPECT_EQ(layout.GetShape(), PanelLayout::Shape::MainOnly);
}

}  // namespace
