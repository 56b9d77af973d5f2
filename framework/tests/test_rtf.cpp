/*
 * Checks reading RTF into characters with their state, turning it into plain text or MyRich
 * markup, and writing text back as RTF. Many tests are tables: a row holds a body and its expected
 * result, and a helper wraps the body in a full document with font 0 as Arial and font 1 as
 * Symbol. The reader itself is observed through a callback that records the state of each
 * character it hands over. Writers are checked by their exact output and by reading that output
 * back.
 */
#include <gtest/gtest.h>

#include "kolmmfc/rtf.h"

namespace {

const std::string kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset2 Symbol;}}";

// The space after \\fs16 ends that control word and is not text, so the body starts clean even
// when it begins with a digit. The closing \\par comes out as a newline in plain text but leaves
// nothing in MyRich markup.
std::string Doc(const std::string& body) { return kHead + "\\pard\\plain\\f0\\fs16 " + body + "\\par}"; }

TEST(ConvertToMyRich, WritesMarkupCodes) {
  struct Case {
    const char* what;
    std::string rtf;
    std::string markup;
  } cases[] = {
      {"subscript then baseline", Doc("H\\dn4 2\\up0 O"), "H\\d2\\nO"},
      {"symbol font and back", Doc("a\\f1 b\\f0 c"), "a\\sb\\rc"},
      {"raised straight to lowered", Doc("x\\up6 2\\dn6 3\\up0 y"), "x\\u2\\d3\\ny"},
      {"change within one sign writes nothing", Doc("x\\up6 2\\up4 3"), "x\\u23"},
      {"backslash doubled, tab dropped", Doc("a\\\\b\\tab c"), "a\\\\bc"},
      {"hex characters", Doc("\\'e9\\'4A\\'4a"), "\xC3\xA9JJ"},
      {"braces and quotes", Doc("\\{\\ldblquote x\\rdblquote\\}"), "{\"x\"}"},
      {"skipped destinations", Doc("a{\\*\\unknownword hidden}{\\info{\\title t}}b"), "ab"},
      {"text after the closing brace", Doc("a") + "tail", "atail"},
      {"unmatched brace ends reading", "a}b", "a"},
  };
  for (const auto& c : cases) {
    // The old content must be gone afterwards: ConvertToMyRich replaces its output, whereas
    // RTFToText appends to it.
    std::string markup = "old";
    ConvertToMyRich(c.rtf, markup);
    EXPECT_EQ(markup, c.markup) << c.what;
  }
}

// Holds one state for each character, while text holds UTF-8 bytes. An index therefore fits both
// just as long as the characters are ASCII.
struct Captured {
  std::vector<CurrentState> states;
  std::string text;
};

void Capture(char32_t ch, const TextProps&, const CurrentState& state, void* user) {
  auto* c = static_cast<Captured*>(user);
  c->states.push_back(state);
  c->text += RTFCharToUtf8(ch);
}

// A row names the checked field by a pointer to member, in intField or byteField with the other
// null, as the fields of CurrentState have two types. The x in the input carries the state that
// the control words before it have built up.
TEST(RTFReader, ControlWordsSetTheirProperties) {
  struct Case {
    const char* rtf;
    int CurrentState::*intField;
    uint8_t CurrentState::*byteField;
    int expected;
  } cases[] = {
      {"{\\b0 x}", nullptr, &CurrentState::bold, 0},
      {"{\\b x}", nullptr, &CurrentState::bold, 1},
      {"{\\sbkpage12 x}", nullptr, &CurrentState::breakKind, 4},  // fixed value wins
      {"{\\qc x}", nullptr, &CurrentState::justification, 2},
      {"{\\fs24 x}", &CurrentState::size, nullptr, 24},
      {"{\\margl x}", &CurrentState::marginLeft, nullptr, 1800},
      {"{\\li-360 x}", &CurrentState::leftIndent, nullptr, -360},
      {"{\\dn6 x}", &CurrentState::offset, nullptr, -6},
      {"{\\abcdefghijklmnopqrstuvwxyzabc\\b x}", nullptr, &CurrentState::bold, 1},
      {"{\\fs12345678901234567890 x}", &CurrentState::size, nullptr, 0},  // 20 digits: abandoned
      {"{\\fs99999999999 x}", &CurrentState::size, nullptr, INT32_MAX},
      // 19 digits beyond the 64-bit range saturate instead of wrapping.
      {"{\\fs9999999999999999999 x}", &CurrentState::size, nullptr, INT32_MAX},
      {"{\\li-9999999999999999999 x}", &CurrentState::leftIndent, nullptr, INT32_MIN},
      {"{\\uc9999999999999999999 x}", &CurrentState::unicodeSkip, nullptr, INT32_MAX},
      // Underline and its styles; \\u is the Unicode escape, \\ulc a colour.
      {"{\\ul x}", nullptr, &CurrentState::underline, 1},
      {"{\\ul\\ul0 x}", nullptr, &CurrentState::underline, 0},
      {"{\\ul\\ulnone x}", nullptr, &CurrentState::underline, 0},
      {"{\\uldb x}", nullptr, &CurrentState::underline, 1},
      {"{\\ulw x}", nullptr, &CurrentState::underline, 1},
      {"{\\ulwave x}", nullptr, &CurrentState::underline, 1},
      {"{\\ulthdashdd x}", nullptr, &CurrentState::underline, 1},
      {"{\\ulc2 x}", nullptr, &CurrentState::underline, 0},
      {"{\\u321?x}", nullptr, &CurrentState::underline, 0},
      {"{\\u1 ?x}", nullptr, &CurrentState::underline, 0},
      {"{x}", &CurrentState::unicodeSkip, nullptr, 1},
      {"{\\uc2 x}", &CurrentState::unicodeSkip, nullptr, 2},
      {"{\\uc0 x}", &CurrentState::unicodeSkip, nullptr, 0},
      {"{\\uc-3 x}", &CurrentState::unicodeSkip, nullptr, 0},
  };
  for (const auto& c : cases) {
    Captured captured;
    ParseRichText(c.rtf, Capture, &captured);
    // back() on an empty vector is undefined, so a row that yields no character has to stop the
    // test here.
    ASSERT_FALSE(captured.states.empty()) << c.rtf;
    const CurrentState& s = captured.states.back();
    int actual = c.intField ? s.*c.intField : s.*c.byteField;
    EXPECT_EQ(actual, c.expected) << c.rtf;
    // The last character must still be x: a control word that took too much or too little of its
    // number or delimiter would show up here.
    EXPECT_EQ(captured.text.back(), 'x') << c.rtf;
  }
  // Groups restore their parent's state.
  Captured captured;
  // The states are indexed by character: 0 is a, 1 is b inside the inner group, 2 is c after it.
  // Bold and the offset of 3 set for b must be gone at c.
  ParseRichText("{a{\\b\\up3 b}c}", Capture, &captured);
  ASSERT_EQ(captured.text, "abc");
  EXPECT_EQ(captured.states[1].bold, 1);
  EXPECT_EQ(captured.states[2].bold, 0);
  EXPECT_EQ(captured.states[2].offset, 0);
}

// Numbers 0 and 2 are given, so the table has three entries and the gap at 1 keeps an empty name.
// Parsing without a callback still fills the properties.
TEST(RTFReader, FontTableGrowsToTheNumberedEntry) {
  RTFStringReader reader("{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f2\\froman\\fprq2 Symbol;}}x}");
  reader.Parse(nullptr, nullptr);
  const auto& fonts = reader.Props().fonts;
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0].name, "Arial");
  EXPECT_EQ(fonts[1].name, "");
  EXPECT_EQ(fonts[2].name, "Symbol");
  EXPECT_EQ(fonts[2].family, 1);
  EXPECT_EQ(fonts[2].pitch, 2);

  // The \\* mark lets a reader skip destinations it does not know; a font table marked this way is
  // known and must still be read.
  RTFStringReader starred("{\\rtf1{\\*\\fonttbl{\\f0 Courier;}}x}");
  starred.Parse(nullptr, nullptr);
  ASSERT_EQ(starred.Props().fonts.size(), 1u);
  EXPECT_EQ(starred.Props().fonts[0].name, "Courier");
}

// Sizes and numbers taken from the input must not decide how much stack or memory is used. Text
// after the last closing brace still counts, hence \"after\" in the result.
TEST(RTFReader, HostileInputStaysBounded) {
  // Deep nesting: no recursion, no unbounded state.
  std::string deep = std::string(200000, '{') + "\\b deep" + std::string(200000, '}') + "after";
  std::string text;
  RTFToText(deep, text);
  EXPECT_EQ(text, "deepafter");

  // Huge and negative font numbers make no entries.
  RTFStringReader fonts("{\\rtf1{\\fonttbl{\\f2147483647 Huge;}{\\f-1 Negative;}{\\f256 Over;}{\\f255 Last;}}"
                        "\\f999999999 x\\f-5 y}");
  Captured captured;
  fonts.Parse(Capture, &captured);
  // Entries run from 0 to 255. Number 255 is the last one accepted and stretches the table to 256
  // entries, while 256, 2147483647 and -1 add none.
  ASSERT_EQ(fonts.Props().fonts.size(), 256u);
  EXPECT_EQ(fonts.Props().fonts[255].name, "Last");
  EXPECT_EQ(captured.text, "xy");

  std::string markup;
  // The font number has no entry, so a stays in the regular font and no \\s is written. The \\'zz
  // is no hex pair: its two letters come through as text.
  ConvertToMyRich("{\\f999999999 a\\'zz\\'4", markup);
  EXPECT_EQ(markup, "azz");  // a cut-off escape is dropped
}

// As the Windows rich-edit control writes a note: Arial and Symbol, \\uc1.
std::string WindowsDoc(const std::string& body) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}"
         "\\viewkind4\\uc1\\pard\\f0\\fs20 " + body + "\\par}";
}

// N is a signed 16-bit number, so codes above 32767 are written negative: -3913 + 65536 = 61623,
// which is U+F0B7. Characters beyond 16 bits take two escapes: -10179 and -8704 are 0xD83D and
// 0xDE00, together U+1F600. Half a pair becomes U+FFFD.
TEST(RTFText, UnicodeEscapes) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;  // without the closing \\par
  } cases[] = {
      {"outside the code page, private use", "A\\u321?B\\u-3913?", "A\xC5\x81" "B\xEF\x82\xB7"},
      {"Greek in a regular font", "\\u937?\\u948?", "\xCE\xA9\xCE\xB4"},
      {"Latin-1 range", "\\u233?t\\u233?", "\xC3\xA9t\xC3\xA9"},
      {"in code page 1252 but above 0xFF", "\\u8364?", "\xE2\x82\xAC"},
      {"negative N", "\\u-1280?", "\xEF\xAC\x80"},
      {"two fallback characters", "\\uc2 \\u8804??x", "\xE2\x89\xA4x"},
      {"no fallback", "\\uc0 \\u8804 x", "\xE2\x89\xA4x"},
      {"fallback as a hex escape", "\\u321\\'4cx", "\xC5\x81x"},
      {"fallback as a control symbol", "\\u321\\{x", "\xC5\x81x"},
      {"fallback as a control word", "\\uc1\\u321\\tab x", "\xC5\x81x"},
      {"line breaks are not fallback", "\\u321\r\n?x", "\xC5\x81x"},
      {"surrogate pair", "\\u-10179?\\u-8704?", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "\\u-10179?a", "\xEF\xBF\xBD" "a"},
      {"lone low surrogate", "\\u-8704?a", "\xEF\xBF\xBD" "a"},
      {"\\uc ends with its group", "{\\uc2\\u321??}\\u321?x", "\xC5\x81\xC5\x81x"},
      {"a group ends the fallback", "\\uc3\\u321?{b}c", "\xC5\x81" "bc"},
      {"out of range: dropped with its fallback", "\\u70000?x\\u-70000?y", "xy"},
      {"C1 control: dropped", "\\u150?x", "x"},
      {"Symbol font private use gives the code", "\\f1\\u-3999?\\f0 b", "\xCE\xB1" "b"},
      {"Symbol font Unicode letter", "\\f1\\u945?", "\xCE\xB1"},
      {"no parameter: ignored", "a\\u b", "ab"},
  };
  for (const auto& c : cases) {
    std::string text;
    RTFToText(WindowsDoc(c.body), text);
    // The newline comes from the \\par that WindowsDoc puts after the body.
    EXPECT_EQ(text, c.text + "\n") << c.what;
  }
}

TEST(ConvertToMyRich, KeepsUnicodeCharacters) {
  struct Case {
    std::string body;
    std::string markup;
  } cases[] = {
      {"x\\u321?\\dn4 2\\up0 ", "x\xC5\x81\\d2"},
      {"\\f1\\u-3999?\\f0 b", "\\sa\\rb"},
      {"\\f1\\u945?", "\\sa"},
      // The Symbol font has no euro sign: it stays in the regular font.
      {"\\f1 a\\u8364?b", "\\sa\\r\xE2\x82\xAC\\sb"},
  };
  for (const auto& c : cases) {
    std::string markup;
    ConvertToMyRich(WindowsDoc(c.body), markup);
    EXPECT_EQ(markup, c.markup) << c.body;
  }
}

TEST(RTFText, WritesWhatCodePage1252Lacks) {
  struct Case {
    std::string utf8;
    std::string rtf;
    bool unicode;
  } cases[] = {
      {"plain {x} \\", "plain \\{x\\} \\\\", false},
      {"caf\xC3\xA9 5\xE2\x82\xAC", "caf\\'e9 5\\'80", false},
      {"a\r\nb\rc\nd\te", "a\\par b\\par c\\par d\\tab e", false},
      {"\xC5\x81\xC5\x91", "\\u321?\\u337?", true},
      {"\xE2\x89\xA4", "\\u8804?", true},
      {"\xEF\x82\xB7", "\\u-3913?", true},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?", true},
      {"bad \xFF byte", "bad \\u-3? byte", true},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(AppendRTFText(out, c.utf8), c.unicode) << c.rtf;
    EXPECT_EQ(out, c.rtf);
    std::string back;
    RTFToText("{\\rtf1 " + out + "}", back);
    // Two kinds of input cannot come back unchanged: a bad byte returns as U+FFFD, and \\r or
    // \\r\\n returns as \\n.
    if (c.utf8.find('\xFF') == std::string::npos && c.utf8.find('\r') == std::string::npos) {
      EXPECT_EQ(back, c.utf8) << c.rtf;
    }
  }
}

// The text starts filled to show that RTFToText appends. Letter a in the Symbol font reads as
// Greek alpha.
TEST(RTFText, PlainTextWithSymbolGreek) {
  std::string text = "kept:";
  RTFToText(Doc("K\\f1 a\\f0  line\\'e9"), text);
  EXPECT_EQ(text, "kept:K\xCE\xB1 line\xC3\xA9\n");
}

TEST(RTFText, SetRTFTextEscapesAndRoundTrips) {
  std::string text = "C:\\data {new} Größe\nline 2";
  const std::string original = text;
  SetRTFText(text);
  // Calling rfind with position 0 looks at the start alone, so a result of 0 means that the text
  // begins with this header.
  EXPECT_EQ(text.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Shell Dlg;}}\\pard\\plain\\f0\\fs16 ", 0), 0u);
  // RTF is written as plain ASCII: the ö and ß have to be escapes by now.
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  std::string back;
  RTFToText(text, back);
  EXPECT_EQ(back, original + "\n");

  // Characters outside code page 1252 come back instead of '?'.
  std::string unicode = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x89\xA4 \xCE\xA9";
  std::string stored = unicode;
  SetRTFText(stored);
  EXPECT_NE(stored.find("\\uc1 "), std::string::npos);
  // Needed because RTFToText adds to what the string already holds.
  back.clear();
  RTFToText(stored, back);
  EXPECT_EQ(back, unicode + "\n");

  // VerifyRTF empties a string it does not accept: one without the \\rtf opening, and one where a
  // space follows the last brace.
  std::string ok = "{\\rtf1 x}", bad1 = "{\\rt x}", bad2 = "{\\rtf1 x} ";
  VerifyRTF(ok);
  VerifyRTF(bad1);
  VerifyRTF(bad2);
  EXPECT_EQ(ok, "{\\rtf1 x}");
  EXPECT_TRUE(bad1.empty());
  EXPECT_TRUE(bad2.empty());
}

// The user pointer must have the type the callback expects: an int for StrLnFunc, a string for
// DBFunc. DBFunc puts U before a raised character and D before a lowered one.
TEST(RTFText, CountingAndTracingCallbacks) {
  int count = 0;
  ParseRichText(Doc("ab\\up2 c\\dn2 d"), StrLnFunc, &count);
  EXPECT_EQ(count, 5);  // a b c d and the closing \par
  std::string trace;
  ParseRichText("{ab\\up2 c\\dn2 d}", DBFunc, &trace);
  EXPECT_EQ(trace, "abUcDd");
}

TEST(MyRich, RunsAndSymbolLetters) {
  // The \\r directly followed by \\d makes no empty run, which is why there are four. In the last
  // run the doubled backslash is one character, and the single one at the end is dropped.
  auto runs = ParseMyRich("K\\sa\\r\\d1\\n \\\\x\\");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "K");
  EXPECT_EQ(runs[1].text, "\xCE\xB1");
  EXPECT_EQ(runs[1].font, MyRichRun::Font::Symbol);
  EXPECT_EQ(runs[2].text, "1");
  EXPECT_EQ(runs[2].shift, -1);
  EXPECT_EQ(runs[2].font, MyRichRun::Font::Small);
  EXPECT_EQ(runs[3].text, " \\x");
  EXPECT_EQ(runs[3].shift, 0);
  EXPECT_EQ(ParseMyRich("\\q").size(), 0u);  // unknown codes drop both characters
}

// Integer division is part of the expected result, so the order of operations matters. Top gives 3
// - 104 / 10 = -7 and 16 + 3 - 10 = 9, Bottom gives 6 - 20 + 3 = -11 and 6 - 4 = 2, Baseline gives
// 32 / 20 - 16 = -15 and 32 / 10 = 3.
TEST(MyRich, ShiftsPerAlignment) {
  // A font of height 20, ascent 16, descent 4, internal leading 3, scale 8.
  struct Case {
    MyRichVAlign align;
    int raise, lower;
  } cases[] = {
      {MyRichVAlign::Top, 3 - 8 * (10 + 3) / 10, 16 + 3 - 8 * (10 + 3) / 10},
      {MyRichVAlign::Bottom, 8 * 17 / 20 - 20 + 3, 8 * 17 / 20 - 4},
      {MyRichVAlign::Baseline, 8 * (17 / 2 - 4) / 20 - 16, 8 * (17 / 2 - 4) / 10},
  };
  for (const auto& c : cases) {
    MyRichShifts s = ComputeMyRichShifts(c.align, 20, 16, 4, 3, 8);
    EXPECT_EQ(s.raise, c.raise);
    EXPECT_EQ(s.lower, c.lower);
  }
  // A plain number, so that one result does not rest on a formula repeated in the table.
  EXPECT_EQ(ComputeMyRichShifts(MyRichVAlign::Top, 20, 16, 4, 3, 8).raise, -7);
}

}  // namespace
