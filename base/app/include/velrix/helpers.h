// Helpers the whole suite uses: a value with its uncertainty as text, the
// INI file beside a data file, the installed package version.
#pragma once

#include <string>

namespace velrix {

// "123.46±0.50", "1.500±0.020×10^6"; the "%0.6lg" form when the uncertainty
// is 0. UTF-8; the signs become the Windows-1252 bytes 0xB1 and 0xD7 at the
// export boundary (platform::Utf8ToCp1252).
std::string GetErrorNumStr(double value, double uncertainty);
// The absolute path of path with the extension "ini"; empty for an empty path.
std::string GetININame(const std::string& path);
// "PackageVersion" of Software\Halvex\<product key>, from the system-wide
// store when the key is there, else from the user's; empty when neither has
// it. For display only: a user can set the user-side value.
std::string GetVelrixVersion();

}  // namespace velrix
