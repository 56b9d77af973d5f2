/*
 * Converts text between UTF-8 and Windows-1252, splits it into lines, and reads and writes text
 * files in either encoding. Callers hold UTF-8; the conversion happens only as a file is read or
 * written. Validation and the conversion to Windows-1252 both rest on DecodeUtf8, which accepts
 * strictly well-formed sequences.
 */
#include "platform/text.h"

#include <cstdint>

#include "platform/safefile.h"

namespace platform {
namespace {

// Windows-1252 bytes 0x80..0x9F; the unused ones map to the C1 control of
// the same value so that every byte survives a round trip.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Surrogates and values above 0x10FFFF become U+FFFD, so what is appended is well-formed. For
// example 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Needs i < text.size(). On success i moves past the whole sequence; on a malformed one the result
// is -1 and i moves by a single byte, so a loop always advances and can pick up again at the next
// valid character.
long DecodeUtf8(std::string_view text, size_t& i) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t c;
  char32_t min;
  // The lead byte gives the length and the first bits. min is the smallest value that needs that
  // length: C0 80 decodes to 0, below 0x80, and is refused as overlong.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + len > text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += len;
  return static_cast<long>(c);
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char ch : cp1252) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      AppendUtf8(out, kHigh[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    long c = DecodeUtf8(utf8, i);
    char mapped = '?';
    if (c >= 0xA0 && c <= 0xFF) {
      mapped = static_cast<char>(c);
    } else if (c >= 0x80) {
      // Searches kHigh backwards, from character to byte: U+20AC is found at k = 0 and gives 0x80.
      for (int k = 0; k < 32; ++k) {
        if (kHigh[k] == static_cast<char32_t>(c)) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out += mapped;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size())
    if (DecodeUtf8(text, i) < 0) return false;
  return true;
}

// The text ends at its first NUL, and anything after that is not read.
LineReader::LineReader(std::string text) : text_(std::move(text)) {
  end_ = text_.find('\0');
  if (end_ == std::string::npos) end_ = text_.size();
}

bool LineReader::Next(std::string& line) {
  // A line end at the very end of the text starts no further line: "a\r\n" gives just "a".
  if (pos_ >= end_) return false;
  size_t stop = pos_;
  while (stop < end_ && text_[stop] != '\r' && text_[stop] != '\n') ++stop;
  line.assign(text_, pos_, stop - pos_);
  pos_ = stop;
  if (pos_ < end_ && text_[pos_] == '\r') ++pos_;
  // Takes an LF that ends the line by itself or completes a CRLF, but not a second one: "a\r\n\nb"
  // gives "a", "" and "b".
  if (pos_ < end_ && text_[pos_] == '\n' && (pos_ == stop || text_[pos_ - 1] == '\r')) ++pos_;
  ++line_;
  return true;
}

std::string JoinLinesCRLF(const std::vector<std::string>& lines) {
  std::string out;
  size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

bool WriteTextFileCRLF(const std::filesystem::path& path, const std::vector<std::string>& lines,
                       std::string* error, TextEncoding encoding) {
  std::string text = JoinLinesCRLF(lines);
  if (encoding == TextEncoding::Cp1252) text = Utf8ToCp1252(text);
  return ReplaceFileSafely(path, std::string_view(text), error);
}

bool ReadTextFile(const std::filesystem::path& path, std::string& text, std::string* error,
                  TextEncoding encoding) {
  std::string raw;
  if (!ReadWholeFile(path, raw, error)) return false;
  // Reached only after a successful read, so the caller's text is untouched on failure. UTF-8 is
  // passed on as read, without a validity check.
  text = encoding == TextEncoding::Cp1252 ? Cp1252ToUtf8(raw) : std::move(raw);
  return true;
}

}  // namespace platform
