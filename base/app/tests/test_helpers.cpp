// Shared helpers: value-with-uncertainty texts, INI names, package version.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/text.h"
#include "velrix/context.h"
#include "velrix/helpers.h"

using namespace velrix;

// The uncertainty keeps two significant digits and the value takes the same number of decimals:
// 0.5 becomes 0.50, so 123.456 becomes 123.46. A large value moves its power of ten out of both
// parts, and a zero uncertainty drops the second part. The literals are split because a hex escape
// would swallow the digits after it.
TEST(Helpers, ErrorNumStr) {
  const struct { double v, e; const char* text; } cases[] = {
      {123.456, 0.5, "123.46\xC2\xB1" "0.50"},
      {1.5e6, 2e4, "1.500\xC2\xB1" "0.020\xC3\x97" "10^6"},
      {0, 0.05, "0.000\xC2\xB1" "0.050"},
      {0.00123, 4e-5, "0.001230\xC2\xB1" "0.000040"},
      {3.14159, 0, "3.14159"},
  };
  for (auto c : cases) EXPECT_EQ(GetErrorNumStr(c.v, c.e), c.text) << c.v;
  EXPECT_EQ(platform::Utf8ToCp1252(GetErrorNumStr(1.5e6, 2e4)), "1.500\xB1" "0.020\xD7" "10^6");
}

TEST(Helpers, IniName) {
  EXPECT_EQ(GetININame("/data/run1.qnt"), "/data/run1.ini");
  EXPECT_EQ(GetININame("/data/run1"), "/data/run1.ini");
  // An empty path stays empty instead of becoming a bare ".ini".
  EXPECT_EQ(GetININame(""), "");
}

TEST(Helpers, PackageVersionPrefersTheSystemStore) {
  platform::Registry::ResetForTests();
  SetAppProductKey("Velrix Test Product");
  EXPECT_EQ(GetVelrixVersion(), "");
  platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix Test Product")
      .SetString("PackageVersion", "4.0.1");
  EXPECT_EQ(GetVelrixVersion(), "4.0.1");
  // The per-user value is still present here, so this shows precedence.
  platform::RegKey::Create(platform::Hive::LocalMachine, "Software\\Halvex\\Velrix Test Product")
      .SetString("PackageVersion", "4.1.0");
  EXPECT_EQ(GetVelrixVersion(), "4.1.0");
}
