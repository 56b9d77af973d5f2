/*
 * Formats a value with its uncertainty, derives an INI path from another path, and looks up the
 * installed version in the registry. The three functions are independent of each other and keep no
 * state.
 */
#include "velrix/helpers.h"

#include <cmath>
#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "velrix/context.h"

namespace velrix {

// Picks the digits so that the error decides the precision. For v = 123.4 and e = 0.5, d = 2, E =
// 2 and m = 0.005; 0.01 exceeds m, so digits goes from 2 to 3, then 4, n = 2, and the text is
// 123.40±0.50.
std::string GetErrorNumStr(double v, double e) {
  if (e == 0.0) return platform::FormatG(v, 6);
  double x = v;
  double d = 0.0;
  // log10 of a zero value is not finite, so the error sets the scale instead.
  if (v == 0.0) {
    d = std::floor(std::log10(e));
    x = e;
  } else {
    d = std::floor(std::log10(std::fabs(v / e)));
  }
  if (!std::isfinite(d)) d = -1.0;  // counts as negative
  const int E = static_cast<int>(std::floor(std::log10(std::fabs(x))));
  const double P = std::pow(10.0, E);
  const double m = e / P;
  int digits = d < 0 ? 0 : static_cast<int>(d);
  if (std::pow(10.0, -digits) > m) ++digits;
  ++digits;
  if (std::abs(E) >= 4)
    return platform::FormatPrintf("%0.*lf\xC2\xB1%0.*lf\xC3\x97" "10^%d", digits, v / P, digits, m, E);
  const int n = std::max(0, digits - E);
  return platform::FormatPrintf("%0.*lf\xC2\xB1%0.*lf", n, v, n, e);
}

std::string GetININame(const std::string& path) {
  if (path.empty()) return {};
  std::filesystem::path p = std::filesystem::absolute(path).lexically_normal();
  p.replace_extension("ini");
  return p.string();
}

std::string GetVelrixVersion() {
  const std::string path = "Software\\Halvex\\" + GetAppProductKey();
  platform::RegKey key = platform::RegKey::Open(platform::Hive::LocalMachine, path);
  // The machine-wide key wins; the user's key is tried only when that one does not open.
  if (!key.IsOpen()) key = platform::RegKey::Open(platform::Hive::CurrentUser, path);
  if (!key.IsOpen()) return {};
  return GetKeyString(key, "PackageVersion", "");
}

}  // namespace velrix
