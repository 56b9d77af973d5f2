// Text conversions and line handling at the file boundary: Windows-1252 on
// disk, UTF-8 inside; CR LF written where a format asks for it; lines read
// accepting CR LF, LF, CR and a trailing NUL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every byte maps to a character (the five bytes Windows-1252 leaves unused,
// 0x81 0x8D 0x8F 0x90 0x9D, map to the C1 controls of the same value).
// Appends the UTF-8 form of c (a surrogate or a value above U+10FFFF as
// U+FFFD).
void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 sequence at text[i] and advances i past it; -1 for a
// malformed, overlong or surrogate sequence (i then moves one byte).
long DecodeUtf8(std::string_view text, size_t& i);

std::string Cp1252ToUtf8(std::string_view cp1252);
// Characters Windows-1252 cannot hold, and bytes that are not valid UTF-8,
// become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

enum class TextEncoding { Utf8, Cp1252 };

// Splits text into lines. Accepts CR LF, LF and CR; the text ends at the
// first NUL. A last line without an end of line is still a line; an end of
// line at the very end gives no extra empty line.
class LineReader {
public:
  explicit LineReader(std::string text);
  bool Next(std::string& line);
  // The number of the line last returned by Next (1 for the first).
  size_t LineNumber() const noexcept { return line_; }
  bool AtEnd() const noexcept { return pos_ >= end_; }

private:
  std::string text_;
  size_t pos_ = 0;
  size_t end_ = 0;
  size_t line_ = 0;
};

// Every line followed by CR LF.
std::string JoinLinesCRLF(const std::vector<std::string>& lines);
// Writes the lines with CR LF endings, converted from UTF-8 to encoding,
// replacing the file safely. False with a reason on failure.
bool WriteTextFileCRLF(const std::filesystem::path& path, const std::vector<std::string>& lines,
                       std::string* error = nullptr,
                       TextEncoding encoding = TextEncoding::Cp1252);
// Reads a whole text file and converts it to UTF-8 from encoding.
bool ReadTextFile(const std::filesystem::path& path, std::string& text,
                  std::string* error = nullptr, TextEncoding encoding = TextEncoding::Cp1252);

}  // namespace platform
