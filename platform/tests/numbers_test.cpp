/*
 * Checks that numbers are formatted, parsed and scanned as the C functions do in the C locale,
 * whatever locale the process has. The first tests fix the plain rules with tables. The
 * DecimalCommaLocale tests then switch the process to German, write text and registry files, and
 * compare them with the same output written under C.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>

#include "platform/archive.h"
#include "platform/registry.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "temp_folder.h"

using namespace platform;

TEST(Numbers, FormatsAsTheCFormatsDo) {
  struct Case {
    double v;
    int precision;
    const char* g;
  };
  // The %g rules apply: 1234567 has exponent 6, not below the precision of 6, so it is written
  // with an exponent, while 100000 has exponent 5 and stays plain. Precision 0 counts as 1.
  const Case cases[] = {{1.5, 6, "1.5"},          {0.0001234567, 6, "0.000123457"}, {1234567.0, 6, "1.23457e+06"},
                        {-0.0, 6, "-0"},          {100000.0, 6, "100000"},          {1e-5, 6, "1e-05"},
                        {3.14159265, 3, "3.14"},  {2.0, 0, "2"}};
  for (const auto& c : cases) EXPECT_EQ(FormatG(c.v, c.precision), c.g) << c.v;
  EXPECT_EQ(FormatFixed(2.5, 0), "2");  // round half to even, as printf
  // The nearest double to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(FormatFixed(1.005, 2), "1.00");
  EXPECT_EQ(FormatFixed(-12.3456, 3), "-12.346");
  EXPECT_EQ(FormatPrintf("%5.2lf|%-4d|%s|%X", 3.14159, 7, "keV", 255u), " 3.14|7   |keV|FF");
  // A result of 500 characters must come back whole, not cut to some fixed buffer.
  EXPECT_EQ(FormatPrintf("%s", std::string(500, 'x').c_str()).size(), 500u);
}

TEST(Numbers, AtofTakesTheLongestNumericPrefix) {
  struct Case {
    const char* text;
    double v;
  };
  // Reading stops at the first character that cannot continue the number: 1,5 gives 1, and 1e
  // gives 1 because the exponent has no digits. Text with no number at the start gives 0.
  const Case cases[] = {{"  12.5keV", 12.5}, {"-3e2,", -300.0}, {"keV 12", 0.0}, {"", 0.0},
                        {"+.5", 0.5},         {"1,5", 1.0},      {"\t7", 7.0},   {"1e", 1.0}};
  for (const auto& c : cases) EXPECT_EQ(Atof(c.text), c.v) << c.text;
  EXPECT_EQ(Atoi(" 42 units"), 42);
  EXPECT_EQ(Atoi("x"), 0);
  EXPECT_EQ(Atoi("-17.9"), -17);
  // A value beyond the range of int is held at the largest int instead of wrapping.
  EXPECT_EQ(Atoi("99999999999"), 2147483647);
}

TEST(Numbers, ParseDoubleWantsTheWholeText) {
  double v = -1;
  EXPECT_TRUE(ParseDouble(" 8.04 ", v));
  EXPECT_EQ(v, 8.04);
  for (const char* bad : {"", "  ", "8.04keV", "1,5", "abc"}) {
    // The marker is set again for each text, so the check below proves that a failed parse leaves
    // the caller's variable alone.
    v = -1;
    EXPECT_FALSE(ParseDouble(bad, v)) << bad;
    EXPECT_EQ(v, -1);
  }
}

TEST(Numbers, ScanHonoursFieldWidths) {
  int a = 0, b = 0;
  double d = 0;
  char name[8] = {};
  // The widths split digits that have no separator: %2d takes 12, %3d takes 345, %lf takes .25 and
  // stops at F, and %2s takes Fe. The result counts the four fields stored.
  EXPECT_EQ(ScanC("12345.25Fe", "%2d%3d%lf%2s", &a, &b, &d, name), 4);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 345);
  EXPECT_EQ(d, 0.25);
  EXPECT_STREQ(name, "Fe");
}

// A German desktop: the process locale uses a decimal comma. What the suite
// writes must not change.
class DecimalCommaLocale : public ::testing::Test {
protected:
  void SetUp() override {
    // The name is copied because a later setlocale call may overwrite the string it returned.
    old_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/setup.sh generates it)";
    char probe[16];
    // Proves that printf really writes a comma now; without that the tests below could pass while
    // checking nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not use a decimal comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, old_.c_str()); }

  // Sends values through every route, formatting, parsing and scanning, so a comma slipping in at
  // either end changes the text. A misread 2.75 would come out as 2 or as the failure text.
  static std::string WriteFiles(const TempFolder& dir) {
    std::vector<std::string> lines = {FormatG(12.345678), FormatG(0.5, 6), FormatFixed(8.04, 3),
                                      FormatPrintf("%lg\t%0.2lf", 1.25, 3.5)};
    double v = 0;
    lines.push_back(ParseDouble("2.75", v) ? FormatG(v) : "parse failed");
    lines.push_back(FormatG(Atof("6.4keV")));
    double scanned = 0;
    ScanC("9.5", "%lf", &scanned);
    lines.push_back(FormatG(scanned));
    std::string error;
    EXPECT_TRUE(WriteTextFileCRLF(dir / "numbers.txt", lines, &error)) << error;
    std::string text;
    EXPECT_TRUE(ReadWholeFile(dir / "numbers.txt", text));
    return text;
  }

  std::string old_;
};

TEST_F(DecimalCommaLocale, WrittenNumbersUseAPoint) {
  TempFolder dir;
  const std::string german = WriteFiles(dir);
  EXPECT_EQ(german.find(','), std::string::npos) << german;
  EXPECT_EQ(german, "12.3457\r\n0.5\r\n8.040\r\n1.25\t3.50\r\n2.75\r\n6.4\r\n9.5\r\n");

  std::setlocale(LC_ALL, "C");
  // The second run replaces the same file under the C locale, and the bytes must match the German
  // run.
  EXPECT_EQ(WriteFiles(dir), german);
}

TEST_F(DecimalCommaLocale, RegistryFileIsTheSame) {
  TempFolder dir;
  auto writeStore = [&](const char* sub) {
    const auto folder = dir / sub;
    // The folder is changed before the reset, so the store opened next belongs to this run's
    // folder and not to the one before.
    setenv("VELRIX_CONFIG_DIR", folder.c_str(), 1);
    Registry::ResetForTests();
    {
      // The inner scope closes the key before the flush and the read of the file.
      RegKey k = RegKey::Create(Hive::CurrentUser, "Software\\Halvex\\Test");
      k.SetString("Gain", FormatG(20.125));
      k.SetDWord("Channels", 2048);
    }
    Registry::Flush();
    std::string text;
    EXPECT_TRUE(ReadWholeFile(folder / "user.reg", text));
    return text;
  };
  const char* saved = std::getenv("VELRIX_CONFIG_DIR");
  // Copied now, because writeStore changes the variable and the pointer from getenv may go stale.
  const std::string savedDir = saved ? saved : "";
  const std::string german = writeStore("de");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(writeStore("c"), german);
  EXPECT_NE(german.find("\"20.125\""), std::string::npos);
  setenv("VELRIX_CONFIG_DIR", savedDir.c_str(), 1);
  Registry::ResetForTests();
}

TEST_F(DecimalCommaLocale, UseCNumericLocaleRestoresThePoint) {
  // Called with the German locale active, it must change what the C library itself does, as
  // snprintf and atof show. TearDown restores the whole locale afterwards.
  UseCNumericLocale();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
  EXPECT_EQ(std::atof("1.5"), 1.5);
}
