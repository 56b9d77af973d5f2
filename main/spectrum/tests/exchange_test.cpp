// Spectrum text and Artax text on small fixture texts.
#include <gtest/gtest.h>

#include <clocale>

#include "velrixeds/exchange.h"

using namespace velrixeds;

namespace {

// Checks the exchange functions for two text forms: the spectrum text, which is exported and
// imported, and the Artax text, lines of energy and count, which is only imported here. The import
// tests build a small text, read it into an ExchangeChannels and compare counts, gain and offset.
// Imports expected to fail start from a filled target, so that a change to it would show. The
// tests share no state but the process locale, which one of them changes and puts back.
TEST(SpectrumText, ExportLayoutAndRoundTrip) {
  // The gain has more digits than the text keeps, and the third count is the largest that 32 bits
  // can hold.
  ExchangeChannels d{{0, 17, 4294967295u, 3}, 10.0234567, -12.5};
  const std::string text = ExportSpectrumText(d);
  EXPECT_EQ(text,
            "X-ray Fluorescence EDS Spectrum\r\nGain (eV/channel)\t10.0235\r\nOffset E (eV)\t-12.5\r\n\r\nCounts\r\n"
            "0\r\n17\r\n4294967295\r\n3\r\n");
  EXPECT_TRUE(IsSpectrumText(text));
  ExchangeChannels back;
  ASSERT_TRUE(ImportSpectrumText(text, back));
  EXPECT_EQ(back.counts, d.counts);
  // The written text carries six significant digits, so the gain comes back as 10.0235 and not as
  // 10.0234567.
  EXPECT_EQ(back.gain, 10.0235);
  EXPECT_EQ(back.offset, -12.5);
}

TEST(SpectrumText, ImportVariants) {
  const std::string head = "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\t20\nOffset E (eV)\t5\n\nCounts\n";
  // The rows fix how counts are converted: negative ones become 0, fractions round to the nearest
  // so that 12.5 gives 13 and 12.49 gives 12, and 1e12 is held at the 32-bit maximum. A heading
  // with no counts after it is accepted.
  struct Row {
    const char* what;
    std::string text;
    std::vector<uint32_t> counts;
  } rows[] = {
      {"LF", head + "1\n2\n3\n", {1, 2, 3}},
      {"CR LF with the trailing NUL", "X-ray Fluorescence EDS Spectrum\r\nGain (eV/channel)\t20\r\nOffset E (eV)\t5\r\n\r\nCounts\r\n1\r\n2\r\n3\r\n" + std::string(1, '\0'), {1, 2, 3}},
      {"negative and fractional counts", head + "-4\n12.5\n12.49\n", {0, 13, 12}},
      {"beyond 32 bits", head + "1e12\n", {4294967295u}},
      {"stops at the first line without a number", head + "7\n\n8\n", {7}},
      {"no counts", head, {}},
  };
  for (const Row& row : rows) {
    ExchangeChannels d;
    ASSERT_TRUE(ImportSpectrumText(row.text, d)) << row.what;
    EXPECT_EQ(d.counts, row.counts) << row.what;
    EXPECT_EQ(d.gain, 20.0) << row.what;
    EXPECT_EQ(d.offset, 5.0) << row.what;
  }
}

TEST(SpectrumText, RefusesBrokenHeadersAndKeepsTheTarget) {
  // Each text breaks one part of the header, such as the title, a missing offset or an infinite
  // gain. The last one lacks the "Counts" line itself, which is refused although an empty list
  // below that line is not.
  const char* bad[] = {
      "",
      "Some other text\nGain (eV/channel)\t20\nOffset E (eV)\t5\n\nCounts\n1\n",
      "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\tabc\nOffset E (eV)\t5\n\nCounts\n1\n",
      "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\tinf\nOffset E (eV)\t5\n\nCounts\n1\n",
      "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\t20\nOffset E (eV)\n\nCounts\n1\n",
      "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\t20\nOffset E (eV)\t5\n\nData\n1\n",
      "X-ray Fluorescence EDS Spectrum\nGain (eV/channel)\t20\nOffset E (eV)\t5\n",
  };
  for (const char* text : bad) {
    ExchangeChannels d{{9}, 3.0, 1.0};
    std::string why;
    EXPECT_FALSE(ImportSpectrumText(text, d, &why)) << text;
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(d.counts, std::vector<uint32_t>{9});
  }
}

TEST(SpectrumText, NumbersIgnoreTheProcessLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  ExchangeChannels d{{5}, 10.5, 0.25};
  const std::string text = ExportSpectrumText(d);
  ExchangeChannels back;
  const bool ok = ImportSpectrumText(text, back);
  // Restored before the checks, since a failing ASSERT leaves the test at once and would leave the
  // locale changed for the tests after it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NE(text.find("10.5"), std::string::npos);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back.gain, 10.5);
}

// Counts follow (i * 7) % 100, so the expected value of any line is easy to work out: line index 3
// holds 21.
std::string ArtaxLines(unsigned n, double e0, double step) {
  std::string t;
  for (unsigned i = 0; i < n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6f,%u\r\n", e0 + i * step, (i * 7) % 100);
    t += line;
  }
  return t;
}

TEST(ArtaxText, CalibrationFromTheFirstTwoLines) {
  ExchangeChannels d;
  // The first two energies are -0.0095 and 0.0105 keV. Their difference gives a gain of 20 eV per
  // channel, and the first alone gives the offset of -9.5 eV.
  ASSERT_TRUE(ImportArtaxText(ArtaxLines(2048, -0.0095, 0.0200), d));
  EXPECT_EQ(d.counts.size(), 2048u);
  EXPECT_NEAR(d.gain, 20.0, 1e-9);
  EXPECT_NEAR(d.offset, -9.5, 1e-9);
  EXPECT_EQ(d.counts[3], 21u);

  // Reuses the filled target: four counts afterwards show that the 2048 earlier ones are replaced
  // and not added to.
  ASSERT_TRUE(ImportArtaxText("0.01,5\n0.02,6\n0.03,-3\n0.04,12.5\n", d));
  EXPECT_EQ(d.counts, (std::vector<uint32_t>{5, 6, 0, 13}));
}

TEST(ArtaxText, RefusesShortAndMalformedFiles) {
  std::string broken = ArtaxLines(2048, 0.0, 0.01);
  const size_t line100 = [&] {
    size_t pos = 0;
    for (int i = 0; i < 99; ++i) pos = broken.find('\n', pos) + 1;
    return pos;
  }();
  broken.replace(line100, 1, "x");
  // One line is too few for a gain, which needs two energies. In the last text both energies are
  // equal, so there it is the offset, 1e306 keV times 1000, that leaves the range of a double.
  const std::string bad[] = {"", "0.01,5\n", "0.01;5\n0.02;6\n", "0.01,5\nabc\n0.03,4\n", broken,
                             // gain and offset overflow to infinity
                             "-1e306,5\n1e306,6\n", "1e306,5\n1e306,6\n"};
  for (const auto& text : bad) {
    ExchangeChannels d{{1, 2}, 3.0, 4.0};
    EXPECT_FALSE(ImportArtaxText(text, d)) << text.substr(0, 40);
    EXPECT_EQ(d.counts.size(), 2u);
  }
}

// A line counts as Artax only with a number on both sides of a comma. Blanks around it and a
// negative energy are allowed.
TEST(ArtaxText, ItsFirstLineTellsItFromTheSpectrumText) {
  struct Case {
    const char* line;
    bool artax;
  } cases[] = {{"0.01,5", true},     {" -0.5449,12 ", true}, {"X-ray Fluorescence EDS Spectrum", false},
               {"0.01;5", false},    {"0.01,", false},       {"", false},
               {"Counts", false},    {"12", false}};
  for (const Case& c : cases) EXPECT_EQ(IsArtaxLine(c.line), c.artax) << c.line;
}

}  // namespace
