/*
 * Checks the conversions between UTF-8 and Windows-1252, the splitting of text into lines, and
 * text files written and read back. Most tests walk a table of cases, with SCOPED_TRACE naming the
 * failing row. The file test joins the parts: UTF-8 lines go in, the raw bytes are compared, and
 * the text is decoded again.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/safefile.h"
#include "temp_folder.h"

using namespace platform;

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  // Runs from 1, so NUL is left out, but includes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which
  // Windows-1252 assigns no character.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(Cp1252, CharactersOfTheSuiteMapToTheirBytes) {
  struct Case {
    const char* utf8;
    unsigned char byte;
  };
  const Case cases[] = {{"\xC2\xB5", 0xB5}, {"\xC2\xB0", 0xB0}, {"\xC2\xB2", 0xB2}, {"\xC2\xB1", 0xB1},
                        {"\xC3\x97", 0xD7}, {"\xE2\x82\xAC", 0x80}, {"\xE2\x80\x93", 0x96},
                        {"\xC3\xA9", 0xE9}, {"\xC3\x85", 0xC5}, {"\xE2\x84\xA2", 0x99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
}

TEST(Cp1252, WhatCannotBeHeldBecomesAQuestionMarkNotACut) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp1252;
  };
  const Case cases[] = {
      {"Greek letter", "K\xCE\xB1-line", "K?-line"},
      {"CJK and emoji", "\xE4\xB8\xAD\xF0\x9F\x98\x80!", "?" "?!"},
      {"lone continuation byte", "a\x80" "b", "a?b"},
      {"truncated sequence at the end", "ab\xE2\x82", "ab??"},
      {"overlong encoding", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
  EXPECT_FALSE(IsValidUtf8("a\x80"));
  EXPECT_TRUE(IsValidUtf8("\xC3\x97"));
}

TEST(LineReader, AcceptsEveryLineEnding) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // The explicit lengths 7 and 9 keep the embedded NUL, where a plain literal would stop.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines kept", "a\r\n\r\nb", {"a", "", "b"}},
      {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
      {"trailing NUL", std::string("a\r\nb\r\n\0", 7), {"a", "b"}},
      {"NUL ends the text", std::string("a\nb\0junk\n", 9), {"a", "b"}},
      {"no final end of line", "last", {"last"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineReader r(c.text);
    std::vector<std::string> got;
    std::string line;
    while (r.Next(line)) got.push_back(line);
    EXPECT_EQ(got, c.lines);
    // The final failing Next must not advance the count.
    EXPECT_EQ(r.LineNumber(), c.lines.size());
  }
}

TEST(TextFiles, WrittenWithCrLfInWindows1252AndReadBack) {
  TempFolder dir;
  const auto path = dir / "export.txt";
  // The empty last entry still gets its own CR LF.
  const std::vector<std::string> lines = {"X-ray Fluorescence EDS Spectrum", "Gain\t20 eV \xC3\x97 1", ""};
  ASSERT_TRUE(WriteTextFileCRLF(path, lines));
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(path, raw));
  // The multiplication sign is C3 97 in memory but the single byte D7 on disk.
  EXPECT_EQ(raw, "X-ray Fluorescence EDS Spectrum\r\nGain\t20 eV \xD7 1\r\n\r\n");
  std::string text;
  ASSERT_TRUE(ReadTextFile(path, text));
  EXPECT_EQ(text, JoinLinesCRLF(lines));

  std::string error;
  EXPECT_FALSE(ReadTextFile(dir / "missing.txt", text, &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}
