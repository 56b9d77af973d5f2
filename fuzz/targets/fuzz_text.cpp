// Text and line readers: the code-page conversions at every file boundary,
// the line reader of every text format and the C-locale numbers. Lines read
// and written with CR LF read back as the same lines; Windows-1252 text
// converted to UTF-8 and back is the same bytes; a number read, written with
// 17 digits and read again is the same number.
#include "harness.h"
#include "platform/numbers.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  const std::string text = fuzz::Text(data, size);

  // Lines.
  std::vector<std::string> lines;
  platform::LineReader reader{text};
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // a last empty line ends with its line end
  const std::string joined = platform::JoinLinesCRLF(lines);
  std::vector<std::string> back;
  platform::LineReader again{joined};
  while (again.Next(line)) back.push_back(line);
  fuzz::Check(back == lines, "lines written with CR LF read back as other lines");

  // Code pages.
  const std::string utf8 = platform::Cp1252ToUtf8(text.substr(0, text.find('\0')));
  fuzz::Check(platform::IsValidUtf8(utf8), "Windows-1252 text converts to malformed UTF-8");
  fuzz::Check(platform::Utf8ToCp1252(utf8) == text.substr(0, text.find('\0')),
              "Windows-1252 text converted to UTF-8 and back changes");
  const std::string narrowed = platform::Utf8ToCp1252(text);
  fuzz::Check(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(narrowed)) == narrowed,
              "UTF-8 text narrowed to Windows-1252 does not convert back to itself");

  // Numbers.
  for (const std::string& l : lines) {
    (void)platform::Atof(l);
    (void)platform::Atoi(l);
    double v = 0;
    if (platform::ParseDouble(l, v)) {
      double w = 0;
      const std::string written = platform::FormatG(v, 17);
      fuzz::Check(platform::ParseDouble(written, w), "a number written does not read", written);
      fuzz::Check(w == v || (w != w && v != v), "a number written reads as another number", written);
      (void)platform::FormatFixed(v, 5);
    }
  }
  return 0;
}
