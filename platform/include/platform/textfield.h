// A text as one field of a tab-separated line of a text export: a tab, a line
// end or a NUL in it would split the field, end the line or end the text for
// its reader, so each becomes a blank.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline std::string OneTextField(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  return out;
}

}  // namespace platform
