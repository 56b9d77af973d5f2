/*
 * Formats and parses numbers with the C locale's decimal point, whatever locale the process has
 * set. Formatting and scanning run under a CLocaleScope, which switches the calling thread alone,
 * while the parsers hand the same shared locale object straight to strtod_l and strtoll_l.
 */
#include "platform/numbers.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

locale_t CLocale() {
  // Made once on first use and never freed, so guards and parsers can share it.
  static locale_t c = [] {
    locale_t l = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!l) throw std::runtime_error("cannot create the C locale");
    return l;
  }();
  return c;
}

// Switches the calling thread to the C locale for the lifetime of the guard.
class CLocaleScope {
public:
  CLocaleScope() : old_(::uselocale(CLocale())) {}
  ~CLocaleScope() { ::uselocale(old_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t old_;
};

std::string VFormat(const char* fmt, va_list args) {
  CLocaleScope scope;
  char small[128];
  va_list copy;
  // vsnprintf uses up the list it is given, so the first try reads a copy and args stays fresh for
  // the second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the final NUL: 127 characters fit in small, 128 need the heap buffer.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string FormatG(double v, int precision) { return Format("%0.*lg", precision, v); }

std::string FormatFixed(double v, int decimals) { return Format("%0.*lf", decimals, v); }

std::string FormatPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return s;
}

int ScanC(const char* text, const char* fmt, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, fmt);
  int n = std::vsscanf(text, fmt, args);
  va_end(args);
  return n;
}

bool ParseDouble(std::string_view text, double& v) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  if (b == e) return false;
  std::string s(text.substr(b, e - b));
  char* end = nullptr;
  double r = ::strtod_l(s.c_str(), &end, CLocale());
  // The whole trimmed text must be a number: "1.5x" fails and leaves v alone.
  if (end != s.c_str() + s.size()) return false;
  v = r;
  return true;
}

double Atof(std::string_view text) {
  // Text after an embedded NUL is ignored; a text without a number gives 0.
  std::string s(text.substr(0, text.find('\0')));
  return ::strtod_l(s.c_str(), nullptr, CLocale());
}

int Atoi(std::string_view text) {
  std::string s(text.substr(0, text.find('\0')));
  long long r = ::strtoll_l(s.c_str(), nullptr, 10, CLocale());
  // Values out of range are clamped: "3000000000" gives INT_MAX.
  if (r > INT_MAX) return INT_MAX;
  if (r < INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}

// Affects the whole process, unlike CLocaleScope.
void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace platform
