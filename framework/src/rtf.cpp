/*
 * Parses RTF into single characters with their formatting, and converts between RTF, plain text
 * and the MyRich markup. ParseRichText feeds RTFReader::Parse, which leaves control words to
 * ReadControl; Apply stores properties, and Deliver passes characters to the caller's callback.
 * Formatting and destination live in a stack of group states, while the font table, the skip mark,
 * the fallback count and a pending surrogate belong to the reader and are shared by all groups.
 * The callbacks collect their output through the user pointer. Tables translate Symbol font codes
 * to Unicode and back.
 */
#include "kolmmfc/rtf.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/text.h"

namespace {

// The kind decides what index means in a ControlWord: a character, a destination, a Property
// number or a Special number.
enum class Kind { Character, Destination, Property, Special };
enum Special { SkipMark = 0, HexChar = 1, UnicodeEscape = 2 };

// defaultValue applies when the text gives no number, so \b means 1 and \b0 means 0. With
// forceDefault a number in the text is ignored: \qc5 still sets 2.
struct ControlWord {
  const char* word;
  int defaultValue;
  bool forceDefault;
  Kind kind;
  int index;
};

// Property numbers of CurrentState and the current font entry.
enum Property {
  PBold = 0, PItalic, PUnderline, PLeftIndent, PRightIndent, PFirstIndent, PColumns, PPageNumberX,
  PPageNumberY, PPaperWidth, PPaperHeight, PMarginLeft, PMarginRight, PMarginTop, PMarginBottom,
  PFirstPageNumber, PBreakKind, PPageNumberFormat, PFacingPages, PLandscape, PJustification,
  PClearParagraph, PClearCharacter, PClearSection, PFont, PColour, PBackColour, PFontFamily,
  PFontCharSet, PFontPitch, PFontCodePage, PSize, POffset, POffsetNegated, PViewKind,
  PropertyCount,
  PUnicodeSkip = 100,  // the \uc count, outside the numbered property list
};

#define PROP(w, d, idx) {w, d, false, Kind::Property, idx}
#define FIXED(w, v, idx) {w, v, true, Kind::Property, idx}
#define DEST(w, d) {w, 0, false, Kind::Destination, d}
#define CHAR(w, c) {w, 0, false, Kind::Character, c}

// ReadControl searches this table from the top for an exact, case-sensitive match. A word without
// a row has no effect on text, except after \*.
constexpr ControlWord kTextWords[] = {
    PROP("b", 1, PBold), {"u", 0, false, Kind::Special, UnicodeEscape}, PROP("i", 1, PItalic),
    PROP("li", 0, PLeftIndent), PROP("ri", 0, PRightIndent), PROP("fi", 0, PFirstIndent),
    PROP("fs", 0, PSize), PROP("cols", 1, PColumns), PROP("cf", 0, PColour),
    PROP("cb", 0, PBackColour), PROP("deff", 0, PFont),
    FIXED("sbknone", 0, PBreakKind), FIXED("sbkcol", 1, PBreakKind), FIXED("sbkeven", 2, PBreakKind),
    FIXED("sbkodd", 3, PBreakKind), FIXED("sbkpage", 4, PBreakKind),
    PROP("pgnx", 0, PPageNumberX), PROP("pgny", 0, PPageNumberY),
    FIXED("pgndec", 0, PPageNumberFormat), FIXED("pgnucrm", 1, PPageNumberFormat),
    FIXED("pgnlcrm", 2, PPageNumberFormat), FIXED("pgnucltr", 3, PPageNumberFormat),
    FIXED("pgnlcltr", 4, PPageNumberFormat),
    FIXED("qc", 2, PJustification), FIXED("ql", 0, PJustification), FIXED("qr", 1, PJustification),
    FIXED("qj", 3, PJustification),
    PROP("paperw", 12240, PPaperWidth), PROP("paperh", 15480, PPaperHeight),
    PROP("margl", 1800, PMarginLeft), PROP("margr", 1800, PMarginRight),
    PROP("margt", 1440, PMarginTop), PROP("margb", 1440, PMarginBottom),
    FIXED("pgnstart", 1, PFirstPageNumber), FIXED("facingp", 1, PFacingPages),
    FIXED("landscape", 1, PLandscape), PROP("f", 0, PFont),
    CHAR("par", '\n'), CHAR("\n", '\n'), CHAR("\r", '\n'), CHAR("tab", '\t'),
    CHAR("ldblquote", '"'), CHAR("rdblquote", '"'),
    {"*", 0, false, Kind::Special, SkipMark}, {"'", 0, false, Kind::Special, HexChar},
    DEST("author", RTFSkip), DEST("buptim", RTFSkip), DEST("colortbl", RTFColourTable),
    DEST("comment", RTFSkip), DEST("creatim", RTFSkip), DEST("doccomm", RTFSkip),
    DEST("fonttbl", RTFFontTable), DEST("footer", RTFSkip), DEST("footerf", RTFSkip),
    DEST("footerl", RTFSkip), DEST("footerr", RTFSkip), DEST("footnote", RTFSkip),
    DEST("ftncn", RTFSkip), DEST("ftnsep", RTFSkip), DEST("ftnsepc", RTFSkip),
    DEST("header", RTFSkip), DEST("headerf", RTFSkip), DEST("headerl", RTFSkip),
    DEST("headerr", RTFSkip), DEST("info", RTFSkip), DEST("keywords", RTFSkip),
    DEST("operator", RTFSkip), DEST("pict", RTFSkip), DEST("printim", RTFSkip),
    DEST("private1", RTFSkip), DEST("revtim", RTFSkip), DEST("rxe", RTFSkip),
    DEST("stylesheet", RTFSkip), DEST("subject", RTFSkip), DEST("tc", RTFSkip),
    DEST("title", RTFSkip), DEST("txe", RTFSkip), DEST("xe", RTFSkip),
    CHAR("{", '{'), CHAR("}", '}'), CHAR("\\", '\\'),
    PROP("up", 0, POffset), PROP("dn", 0, POffsetNegated), PROP("viewkind", 0, PViewKind),
    // Underline and its styles; \ulc (the underline colour) is not one of them.
    PROP("ul", 1, PUnderline), FIXED("ulnone", 0, PUnderline),
    PROP("uld", 1, PUnderline), PROP("uldash", 1, PUnderline), PROP("uldashd", 1, PUnderline),
    PROP("uldashdd", 1, PUnderline), PROP("uldb", 1, PUnderline), PROP("ulhwave", 1, PUnderline),
    PROP("ulldash", 1, PUnderline), PROP("ulth", 1, PUnderline), PROP("ulthd", 1, PUnderline),
    PROP("ulthdash", 1, PUnderline), PROP("ulthdashd", 1, PUnderline), PROP("ulthdashdd", 1, PUnderline),
    PROP("ulthldash", 1, PUnderline), PROP("ululdbwave", 1, PUnderline), PROP("ulw", 1, PUnderline),
    PROP("ulwave", 1, PUnderline),
    PROP("uc", 1, PUnicodeSkip),
};

// Used in place of kTextWords inside the font table, so a text word such as \b does nothing there.
constexpr ControlWord kFontWords[] = {
    PROP("f", 0, PFont),
    FIXED("fnil", 0, PFontFamily), FIXED("froman", 1, PFontFamily), FIXED("fswiss", 2, PFontFamily),
    FIXED("fmodern", 3, PFontFamily), FIXED("fscript", 4, PFontFamily), FIXED("fdecor", 5, PFontFamily),
    FIXED("ftech", 6, PFontFamily), FIXED("fbidi", 7, PFontFamily),
    PROP("fcharset", 0, PFontCharSet), PROP("fprq", 0, PFontPitch), PROP("cpg", 0, PFontCodePage),
    {"*", 0, false, Kind::Special, SkipMark},
};
static_assert(std::size(kFontWords) == 13);

#undef PROP
#undef FIXED
#undef DEST
#undef CHAR

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything else, including the 0 that marks the end of the input.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// These limits bound what a single control word or font entry can take up. At the 30th letter or
// 20th digit ReadControl gives up, and what follows is read as ordinary input.
constexpr size_t kMaxLetters = 29;
constexpr size_t kMaxDigits = 19;
constexpr size_t kMaxFontName = 99;
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// --- Characters ------------------------------------------------------------

namespace {

using platform::AppendUtf8;

// The next character of utf8 from pos (advanced past it); a byte that does
// not start a well-formed sequence gives U+FFFD and moves one byte.
char32_t NextUtf8(std::string_view utf8, size_t& pos) {
  const long c = platform::DecodeUtf8(utf8, pos);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

// The code page 1252 byte of c; 0 when 1252 has none.
unsigned char Cp1252Byte(char32_t c) {
  // ASCII is the same in both encodings. Returning here also means that a question mark further
  // down can only stand for a character that could not be converted.
  if (c < 0x80) return static_cast<unsigned char>(c);
  std::string utf8;
  AppendUtf8(utf8, c);
  std::string bytes = platform::Utf8ToCp1252(utf8);
  if (bytes.size() != 1 || bytes[0] == '?') return 0;
  return static_cast<unsigned char>(bytes[0]);
}

}  // namespace

// Values below 0x100 are code page 1252 bytes, not Unicode: 0x80 gives the euro sign. From 0x100
// up the value is a Unicode character.
std::string RTFCharToUtf8(char32_t ch) {
  if (ch < 0x100) {
    char byte = static_cast<char>(ch);
    return platform::Cp1252ToUtf8(std::string_view(&byte, 1));
  }
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

bool AppendRTFText(std::string& out, std::string_view utf8) {
  static const char digits[] = "0123456789abcdef";
  bool unicode = false;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = NextUtf8(utf8, pos);
    if (c == '\r' || c == '\n') {
      // Carriage return plus line feed makes one paragraph, not two.
      if (c == '\r' && pos < utf8.size() && utf8[pos] == '\n') ++pos;
      // The space ends the control word and is swallowed by the reader; without it a following
      // letter would join the word.
      out += "\\par ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // other control characters are not text
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (unsigned char byte = Cp1252Byte(c)) {
      // For example U+00E9 becomes \'e9.
      out += "\\'";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      char32_t units[2] = {c, 0};
      if (c >= 0x10000) {
        units[0] = 0xD800 + ((c - 0x10000) >> 10);
        units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
      }
      for (char32_t unit : units) {
        if (!unit) break;
        // The number is signed: 0x03C0 is written as 960, but 0xD83D is 55357 - 65536 = -10179.
        int n = unit > 0x7FFF ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
        out += "\\u" + std::to_string(n) + "?";
      }
      unicode = true;
    }
  }
  return unicode;
}

// Either the name or character set 2 marks a Symbol font. A number outside the font table is no
// Symbol font.
bool IsRTFSymbolFont(const TextProps& props, int font) {
  if (font < 0 || static_cast<size_t>(font) >= props.fonts.size()) return false;
  const RTFFontEntry& entry = props.fonts[static_cast<size_t>(font)];
  return entry.name.find("Symbol") != std::string::npos || entry.charSet == 2;
}

// --- The reader ----------------------------------------------------------

char RTFStringReader::GetChar() {
  // A zero byte ends the input like the true end. The position does not move then, so callers test
  // for 0 before UngetChar; stepping back would repeat an earlier character.
  if (pos_ >= text_.size() || text_[pos_] == '\0') return 0;
  return text_[pos_++];
}

void RTFStringReader::UngetChar() {
  if (pos_ > 0) --pos_;
}

void RTFReader::Parse(RTFCallback callback, void* user) {
  // An explicit stack of group states: no recursion however deep the input.
  std::vector<CurrentState> stack;
  // The outermost state is never popped, so stack.back() stays valid throughout.
  stack.emplace_back();
  fallbackLeft_ = 0;
  highSurrogate_ = 0;
  int overflow = 0;  // braces opened beyond the depth limit, sharing their parent's state
  for (char c = GetChar(); c != 0; c = GetChar()) {
    // push_back and pop_back invalidate this reference, so no case uses it afterwards.
    CurrentState& state = stack.back();
    switch (c) {
      case '\n':
      case '\r': break;
      case '\\':
        if (state.destination != RTFSkip) {
          ReadControl(state, callback, user);
        } else {
          // Skipped text: an escaped brace or backslash must not count.
          char next = GetChar();
          // A letter is put back and then skipped as ordinary text; only the escaped braces and
          // backslash have to be consumed together with their backslash.
          if (next != '{' && next != '}' && next != '\\' && next != 0) UngetChar();
          if (next == 0) return;
        }
        break;
      case '{':
        fallbackLeft_ = 0;  // a group ends the fallback
        // At the depth limit braces are merely counted, and closing braces use up that count
        // before any state is popped. Nesting thus stays balanced while memory stays bounded.
        if (static_cast<int>(stack.size()) < kRTFMaxDepth) {
          CurrentState copy = state;
          stack.push_back(copy);
        }
        else
          ++overflow;
        break;
      case '}':
        fallbackLeft_ = 0;
        if (overflow > 0)
          --overflow;
        else if (stack.size() > 1)
          stack.pop_back();
        else
          return;  // an unmatched closing brace ends the reading
        break;
      default:
        if (state.destination == RTFText && fallbackLeft_ > 0) {
          --fallbackLeft_;  // a fallback character of a \uN
        } else if (state.destination == RTFText) {
          // Through unsigned char, so that byte 0xE9 becomes 0xE9 and not a huge value from sign
          // extension.
          Deliver(static_cast<unsigned char>(c), state, callback, user);
        } else if (state.destination == RTFFontTable && c != ';' && state.font >= 0 &&
                   state.font < static_cast<int>(props_.fonts.size())) {
          // Plain characters in the font table build the name of the entry chosen by the last \f.
          // Semicolons are left out, and the length limit stops endless names.
          std::string& name = props_.fonts[static_cast<size_t>(state.font)].name;
          if (name.size() < kMaxFontName) name += c;
        }
        break;
    }
  }
}

// Reads one control word or symbol after the backslash, then looks it up in the table of the
// current destination and carries it out.
void RTFReader::ReadControl(CurrentState& state, RTFCallback callback, void* user) {
  char c = GetChar();
  if (c == 0) return;
  std::string word;
  bool hasParameter = false;
  long long parameter = 0;
  if (IsLetter(c)) {
    while (IsLetter(c)) {
      if (word.size() == kMaxLetters) return;  // too long: the word is abandoned
      word += c;
      c = GetChar();
    }
    bool negative = false;
    if (c == '-') {
      negative = true;
      c = GetChar();
    }
    size_t digits = 0;
    while (IsDigit(c)) {
      if (digits == kMaxDigits) return;
      // 19 digits can exceed the 64-bit range: the value saturates there
      // (every use clamps it to a much smaller range anyway).
      const int d = c - '0';
      // The comparison comes before the multiplication, because signed overflow would be
      // undefined.
      parameter = parameter > (LLONG_MAX - d) / 10 ? LLONG_MAX : parameter * 10 + d;
      ++digits;
      c = GetChar();
    }
    hasParameter = digits > 0;
    if (negative) parameter = -parameter;
    // One space belongs to the control word and vanishes; any other character goes back to be read
    // as text or as the next control.
    if (c != ' ' && c != 0) UngetChar();
  } else {
    word = c;
  }

  if (state.destination == RTFText && fallbackLeft_ > 0) {
    // A control word or symbol in the fallback of a \uN counts as one
    // character; a \'hh escape takes its two digits with it.
    --fallbackLeft_;
    if (word == "'") {
      for (int i = 0; i < 2; ++i) {
        char h = GetChar();
        if (HexValue(h) < 0) {
          if (h) UngetChar();
          break;
        }
      }
    }
    return;
  }

  // The destination selects the table. Elsewhere, as in the colour table, control words have been
  // read past but do nothing.
  const ControlWord* table = nullptr;
  size_t count = 0;
  if (state.destination == RTFText) {
    table = kTextWords;
    count = std::size(kTextWords);
  } else if (state.destination == RTFFontTable) {
    table = kFontWords;
    count = std::size(kFontWords);
  } else {
    return;
  }
  const ControlWord* entry = nullptr;
  for (size_t i = 0; i < count && !entry; ++i)
    if (word == table[i].word) entry = &table[i];
  if (!entry) {
    // An unknown word after \* makes the rest of its group skipped text. In {\*\generator Foo;}
    // the word has no row, so "Foo;" is never delivered. A known word clears the mark and is
    // handled normally.
    if (skipPending_) {
      skipPending_ = false;
      state.destination = RTFSkip;
    }
    return;
  }
  skipPending_ = false;
  switch (entry->kind) {
    case Kind::Character:
      Deliver(static_cast<char32_t>(entry->index), state, callback, user);
      break;
    // Changes the state of the current group only; its closing brace brings the outer destination
    // back.
    case Kind::Destination: state.destination = entry->index; break;
    case Kind::Property: {
      long long value = (entry->forceDefault || !hasParameter) ? entry->defaultValue : parameter;
      // Clamped before the cast, as narrowing a larger value would change it to something
      // unrelated.
      if (value > INT32_MAX) value = INT32_MAX;
      if (value < INT32_MIN) value = INT32_MIN;
      int v = static_cast<int>(value);
      if (state.destination == RTFFontTable && entry->index == PFont) {
        // A font entry: numbers outside 0..kRTFMaxFont are refused, so that no
        // input makes a huge or negative index.
        if (v < 0 || v > kRTFMaxFont) {
          // With -1 the name and properties of the refused entry go nowhere, as Parse and Apply
          // both check the range.
          state.font = -1;
          break;
        }
        // Entries may come in any order: \f5 in an empty table makes six entries, the first five
        // blank. The chosen entry is then reset, so a repeated definition starts afresh.
        if (static_cast<size_t>(v) >= props_.fonts.size()) props_.fonts.resize(static_cast<size_t>(v) + 1);
        props_.fonts[static_cast<size_t>(v)] = RTFFontEntry{};
      }
      Apply(state, entry->index, v);
      break;
    }
    case Kind::Special:
      if (entry->index == SkipMark) {
        skipPending_ = true;
      } else if (entry->index == UnicodeEscape) {
        if (hasParameter) UnicodeChar(state, parameter, callback, user);
      } else {
        // Two hex digits make one byte: \'e9 is 14 * 16 + 9 = 233. A character that is no hex
        // digit is put back, and the escape delivers nothing.
        char h1 = GetChar();
        int d1 = HexValue(h1);
        if (d1 < 0) {
          if (h1) UngetChar();
          break;
        }
        char h2 = GetChar();
        int d2 = HexValue(h2);
        if (d2 < 0) {
          if (h2) UngetChar();
          break;
        }
        Deliver(static_cast<char32_t>(d1 * 16 + d2), state, callback, user);
      }
      break;
  }
}

void RTFReader::Deliver(char32_t ch, const CurrentState& state, RTFCallback callback, void* user) {
  // Cleared before the replacement goes out, so that it is reported once. The callback may be
  // null; parsing then still fills the font table.
  if (highSurrogate_) {
    // The first half of a pair with no second half.
    highSurrogate_ = 0;
    if (callback) callback(kReplacement, props_, state, user);
  }
  if (callback) callback(ch, props_, state, user);
}

void RTFReader::UnicodeChar(CurrentState& state, long long n, RTFCallback callback, void* user) {
  // Set before N is checked, because the fallback characters follow in the text even when N itself
  // is refused.
  fallbackLeft_ = state.unicodeSkip;
  // N is a signed 16-bit number: negative values stand for N + 65536.
  if (n < 0) n += 65536;
  if (n < 0 || n > 0xFFFF) return;
  auto unit = static_cast<char32_t>(n);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (highSurrogate_) Deliver(kReplacement, state, callback, user);
    highSurrogate_ = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!highSurrogate_) {
      Deliver(kReplacement, state, callback, user);
      return;
    }
    // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The first half is cleared before
    // Deliver, which would otherwise report it as unpaired.
    char32_t ch = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
    highSurrogate_ = 0;
    Deliver(ch, state, callback, user);
    return;
  }
  // No text: the C0 controls but tab and line feed, and the C1 controls.
  if ((unit < 0x20 && unit != '\t' && unit != '\n') || (unit >= 0x80 && unit < 0xA0)) return;
  // Symbol codes can arrive shifted into the private use area: 0xF061 becomes 0x61, the code for
  // alpha. In other fonts the value stays as it is.
  if (unit >= 0xF020 && unit <= 0xF0FF && IsRTFSymbolFont(props_, state.font)) unit -= 0xF000;
  Deliver(unit, state, callback, user);
}

void RTFReader::Apply(CurrentState& s, int property, int v) {
  // Null when the state's font has no entry, so the font table words below have nothing to change
  // and are dropped.
  RTFFontEntry* font = (s.font >= 0 && s.font < static_cast<int>(props_.fonts.size()))
                           ? &props_.fonts[static_cast<size_t>(s.font)]
                           : nullptr;
  auto byte = [](int x) { return static_cast<uint8_t>(x); };
  switch (property) {
    case PBold: s.bold = byte(v); break;
    case PItalic: s.italic = byte(v); break;
    case PUnderline: s.underline = byte(v); break;
    case PLeftIndent: s.leftIndent = v; break;
    case PRightIndent: s.rightIndent = v; break;
    case PFirstIndent: s.firstIndent = v; break;
    case PColumns: s.columns = v; break;
    case PPageNumberX: s.pageNumberX = v; break;
    case PPageNumberY: s.pageNumberY = v; break;
    case PPaperWidth: s.paperWidth = v; break;
    case PPaperHeight: s.paperHeight = v; break;
    case PMarginLeft: s.marginLeft = v; break;
    case PMarginRight: s.marginRight = v; break;
    case PMarginTop: s.marginTop = v; break;
    case PMarginBottom: s.marginBottom = v; break;
    case PFirstPageNumber: s.firstPageNumber = v; break;
    case PBreakKind: s.breakKind = byte(v); break;
    case PPageNumberFormat: s.pageNumberFormat = byte(v); break;
    case PFacingPages: s.facingPages = byte(v); break;
    case PLandscape: s.landscape = byte(v); break;
    case PJustification: s.justification = byte(v); break;
    case PClearParagraph: s.leftIndent = s.rightIndent = s.firstIndent = 0; s.justification = 0; break;
    case PClearCharacter: s.bold = s.underline = s.italic = 0; break;
    case PClearSection:
      s.columns = s.pageNumberX = s.pageNumberY = 0;
      s.breakKind = s.pageNumberFormat = 0;
      break;
    case PFont: s.font = v; break;
    case PColour: s.colour = v; break;
    case PBackColour: s.backColour = v; break;
    case PFontFamily: if (font) font->family = v; break;
    case PFontCharSet: if (font) font->charSet = v; break;
    case PFontPitch: if (font) font->pitch = v; break;
    case PFontCodePage: if (font) font->codePage = v; break;
    case PSize: s.size = v; break;
    case POffset: s.offset = v; break;
    case POffsetNegated: s.offset = -v; break;
    case PViewKind: s.viewKind = v; break;
    // A negative count means no fallback characters, the same as 0.
    case PUnicodeSkip: s.unicodeSkip = v < 0 ? 0 : v; break;
    default: break;  // 35 and above: no such property
  }
}

// --- Conversions -----------------------------------------------------------

void ParseRichText(const std::string& rtf, RTFCallback callback, void* user) {
  // The reader works byte by byte and takes each plain byte as code page 1252. Left in UTF-8, an
  // accented letter would be delivered as two characters.
  RTFStringReader reader(platform::Utf8ToCp1252(rtf));
  reader.Parse(callback, user);
}

namespace {

// Goes by the name alone; unlike in IsRTFSymbolFont, character set 2 is not enough.
bool IsSymbolFont(const TextProps& props, int font) {
  return font >= 0 && font < static_cast<int>(props.fonts.size()) &&
         props.fonts[static_cast<size_t>(font)].name.find("Symbol") != std::string::npos;
}

// A character in a Symbol font: its Symbol code, or 0 for a Unicode character
// the font has no code for (drawn in the regular font).
unsigned char SymbolCodeOf(char32_t ch) { return ch < 0x100 ? static_cast<unsigned char>(ch) : UnicodeToSymbol(ch); }

struct TextSink {
  std::string text;  // UTF-8
};

void TextFunc(char32_t ch, const TextProps& props, const CurrentState& state, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  // A code such as 0x61 in a Symbol font becomes a Greek alpha. Values from 0x100 up are Unicode
  // already and go through unchanged.
  if (IsSymbolFont(props, state.font) && ch < 0x100)
    sink->text += SymbolToUtf8(static_cast<unsigned char>(ch));
  else
    sink->text += RTFCharToUtf8(ch);
}

// lastOffset and lastFont describe the format the markup is in so far, so that MyRichFunc writes a
// code only on a change. A lastFont of -1 means the regular font.
struct MyRichSink {
  std::string markup;  // UTF-8
  int lastOffset = 0;
  int lastFont = -1;
};

void MyRichFunc(char32_t ch, const TextProps& props, const CurrentState& state, void* user) {
  auto* sink = static_cast<MyRichSink*>(user);
  // Markup has no code for line breaks and tabs, so they are dropped without touching the format.
  if (ch == '\n' || ch == '\t') return;
  bool symbol = IsSymbolFont(props, state.font);
  if (symbol && ch >= 0x100) {
    // A Unicode character in the Symbol font: its Symbol code when the font
    // has one, else the character itself in the regular font.
    if (unsigned char code = SymbolCodeOf(ch))
      ch = code;
    else
      symbol = false;
  }
  if (state.offset != sink->lastOffset) {
    if (state.offset == 0)
      sink->markup += "\\n";
    else if (static_cast<long long>(state.offset) * sink->lastOffset <= 0)
      sink->markup += state.offset > 0 ? "\\u" : "\\d";
    sink->lastOffset = state.offset;
  }
  int font = symbol ? state.font : -1;
  if (font != sink->lastFont) {
    if (symbol) {
      sink->markup += "\\s";
      sink->lastFont = state.font;
    } else if (sink->lastFont != -1) {
      sink->markup += "\\r";
      sink->lastFont = -1;
    }
  }
  // Doubled, as ParseMyRich takes a single backslash for the start of a code.
  if (ch == '\\') sink->markup += '\\';
  sink->markup += RTFCharToUtf8(ch);
}

}  // namespace

void RTFToText(const std::string& rtf, std::string& text) {
  TextSink sink;
  ParseRichText(rtf, TextFunc, &sink);
  // Appended to what text already holds, whereas ConvertToMyRich replaces its output.
  text += sink.text;
}

void ConvertToMyRich(const std::string& rtf, std::string& markup) {
  MyRichSink sink;
  ParseRichText(rtf, MyRichFunc, &sink);
  markup = std::move(sink.markup);
}

// Replaces plain UTF-8 text by a complete RTF document of one font in 8 points, with special
// characters escaped by AppendRTFText.
void SetRTFText(std::string& text) {
  std::string body;
  if (AppendRTFText(body, text)) body.insert(0, "\\uc1 ");
  text = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Shell Dlg;}}\\pard\\plain\\f0\\fs16 " +
         body + "\\par}";
}

void VerifyRTF(std::string& text) {
  // Looks at the first five characters and the last one only; even a line feed after the closing
  // brace empties the text. An empty text fails the first test, so back() is not reached for it.
  if (text.rfind("{\\rtf", 0) != 0 || text.back() != '}') text.clear();
}

// Counts deliveries, so a surrogate pair is one character. user must point to an int that the
// caller has set to its starting value.
void StrLnFunc(char32_t, const TextProps&, const CurrentState&, void* user) { ++*static_cast<int*>(user); }

// Marks each shifted character by itself: x with a raised 2 gives "xU2".
void DBFunc(char32_t ch, const TextProps&, const CurrentState& state, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (state.offset > 0) *out += 'U';
  if (state.offset < 0) *out += 'D';
  *out += RTFCharToUtf8(ch);
}

// --- Symbol font -------------------------------------------------------------

char32_t SymbolToUnicode(unsigned char code) {
  // Upper case A..Z and lower case a..z of the Symbol font's Greek.
  static const char32_t upper[26] = {
      0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
      0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
  static const char32_t lower[26] = {
      0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
      0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
  // The code picks its letter by alphabet position: 'p' has index 15 and gives U+03C0. The Greek
  // order differs from the Latin one, so 'C' gives U+03A7.
  if (code >= 'A' && code <= 'Z') return upper[code - 'A'];
  if (code >= 'a' && code <= 'z') return lower[code - 'a'];
  switch (code) {
    case 0x22: return 0x2200;  // for all
    case 0x24: return 0x2203;  // there exists
    case 0x27: return 0x220B;
    case 0x2A: return 0x2217;
    case 0x2D: return 0x2212;  // minus
    case 0x40: return 0x2245;
    case 0x5C: return 0x2234;
    case 0x5E: return 0x22A5;
    case 0x7E: return 0x223C;
    case 0xA1: return 0x03D2;
    case 0xA2: return 0x2032;  // prime
    case 0xA3: return 0x2264;  // less or equal
    case 0xA5: return 0x221E;  // infinity
    case 0xAC: return 0x2190;
    case 0xAD: return 0x2191;
    case 0xAE: return 0x2192;
    case 0xAF: return 0x2193;
    case 0xB0: return 0x00B0;  // degree
    case 0xB1: return 0x00B1;  // plus-minus
    case 0xB2: return 0x2033;
    case 0xB3: return 0x2265;  // greater or equal
    case 0xB4: return 0x00D7;  // times
    case 0xB5: return 0x221D;
    case 0xB6: return 0x2202;  // partial
    case 0xB7: return 0x2022;
    case 0xB8: return 0x00F7;  // divide
    case 0xB9: return 0x2260;  // not equal
    case 0xBA: return 0x2261;
    case 0xBB: return 0x2248;  // almost equal
    case 0xC5: return 0x2295;
    case 0xD6: return 0x221A;  // square root
    // 0 means that the table has no image for the code, as for digits; SymbolToUtf8 then falls
    // back on code page 1252.
    default: return 0;
  }
}

unsigned char UnicodeToSymbol(char32_t u) {
  // Built once, on the first call, by running SymbolToUnicode over the codes, so the two
  // directions cannot drift apart. A character without a code gives 0.
  static const std::map<char32_t, unsigned char> inverse = [] {
    std::map<char32_t, unsigned char> m;
    // An int counter, since an unsigned char would wrap at 0xFF and the loop would never end.
    for (int code = 0x20; code < 0x100; ++code)
      if (char32_t image = SymbolToUnicode(static_cast<unsigned char>(code))) m.emplace(image, static_cast<unsigned char>(code));
    return m;
  }();
  auto it = inverse.find(u);
  return it == inverse.end() ? 0 : it->second;
}

// 0x61 gives alpha from the table, while '1' has no image there and stays '1'.
std::string SymbolToUtf8(unsigned char code) {
  std::string out;
  if (char32_t u = SymbolToUnicode(code))
    AppendUtf8(out, u);
  else
    out = platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&code), 1));
  return out;
}

// --- MyRich markup ---------------------------------------------------------------

std::vector<MyRichRun> ParseMyRich(std::string_view markup) {
  std::vector<MyRichRun> runs;
  MyRichRun current;
  bool symbol = false;
  std::string symbolText;  // UTF-8 of the current Symbol-font characters
  // Must run before the style variables change, since the text gathered so far still belongs to
  // the old style. Empty runs are not stored, so adjacent codes leave none behind.
  auto flush = [&] {
    if (symbol && !symbolText.empty()) {
      // Converted as a whole, because one code may take several UTF-8 bytes. A superscript three
      // in the markup is byte 0xB3 in code page 1252, which the Symbol table turns into U+2265.
      for (char c : platform::Utf8ToCp1252(symbolText)) current.text += SymbolToUtf8(static_cast<unsigned char>(c));
      symbolText.clear();
    }
    if (!current.text.empty()) runs.push_back(current);
    current.text.clear();
  };
  auto add = [&](char c) {
    if (symbol)
      symbolText += c;
    else
      current.text += c;
  };
  int shift = 0;
  bool small = false;
  auto restyle = [&] {
    current.shift = shift;
    current.font = symbol ? MyRichRun::Font::Symbol : small ? MyRichRun::Font::Small : MyRichRun::Font::Regular;
  };
  for (size_t i = 0; i < markup.size(); ++i) {
    char c = markup[i];
    if (c != '\\') {
      add(c);
      continue;
    }
    if (i + 1 >= markup.size()) break;  // a last lone backslash ends the text
    char code = markup[++i];
    if (code == '\\') {
      add('\\');
      continue;
    }
    // Any code ends the run, even one without a case: a\qb gives two runs, "a" and "b", in the
    // same style, and the code itself vanishes.
    flush();
    switch (code) {
      case 'u': small = true; symbol = false; shift = 1; break;
      case 'd': small = true; symbol = false; shift = -1; break;
      case 'n': small = false; symbol = false; shift = 0; break;
      case 's': symbol = true; break;
      // Ends the Symbol and the small font but leaves the shift; \n resets all three.
      case 'r': symbol = false; small = false; break;
      default: break;
    }
    restyle();
  }
  flush();
  return runs;
}

// Multiplies by scale before dividing, so that integer truncation costs less. For the examples in
// the cases below take h 20, a 16, d 4, L 5 and scale 10.
MyRichShifts ComputeMyRichShifts(MyRichVAlign align, int h, int a, int d, int L, int scale) {
  MyRichShifts s;
  switch (align) {
    case MyRichVAlign::Top: {
      // Here k is 10 * 15 / 10 = 15, so raise is -10 and lower is 6.
      int k = scale * (h / 2 + L) / 10;
      s.raise = L - k;
      s.lower = a + L - k;
      break;
    }
    case MyRichVAlign::Bottom: {
      // Here k is 150 / 20, cut to 7, so raise is -8 and lower is 3.
      int k = scale * (h - L) / 20;
      s.raise = k - h + L;
      s.lower = k - d;
      break;
    }
    case MyRichVAlign::Baseline: {
      // Here m is 7 - 4 = 3, so raise is 30 / 20 - 16 = -15 and lower is 3.
      int m = (h - L) / 2 - d;
      s.raise = scale * m / 20 - a;
      s.lower = scale * m / 10;
      break;
    }
  }
  return s;
}
