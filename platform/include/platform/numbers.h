// Numbers in text, always in the C locale whatever the process locale: the
// files a German desktop writes are the files any desktop writes.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "%0.*lg": precision significant digits (the system's "%0.6lg" and "%lg").
std::string FormatG(double v, int precision = 6);
// "%0.*lf": decimals digits after the point.
std::string FormatFixed(double v, int decimals);
// printf in the C locale.
std::string FormatPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// sscanf in the C locale (field widths and all); answers what sscanf answers.
int ScanC(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// The whole text (blanks around it allowed) is one number; false otherwise
// and v is left as it was.
bool ParseDouble(std::string_view text, double& v);
// C atof: leading blanks, the longest numeric prefix, 0 when there is none.
double Atof(std::string_view text);
// C atoi: leading blanks, optional sign, digits; 0 when none; clamped to
// the int range.
int Atoi(std::string_view text);

// Sets LC_NUMERIC to "C" for the process; the program calls it after the
// toolkit has set the user's locale.
void UseCNumericLocale();

}  // namespace platform
