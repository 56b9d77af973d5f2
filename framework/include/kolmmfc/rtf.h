// A small RTF reader for what the rich-edit fields store, and MyRich markup.
//
// The reader walks an RTF text and hands every text character, with the
// character state in force, to a callback. It reads code page 1252 text
// (\'hh escapes included), the font table, \up and \dn offsets and the
// common document, section, paragraph and character properties. Input is
// not trusted: group nesting is limited to kRTFMaxDepth (deeper braces are
// matched but open no new state) and font numbers to 0..kRTFMaxFont.
//
// Texts in memory are UTF-8; the reader works on their Windows-1252 form.
// The callback receives a char32_t: a value below 0x100 is an 8-bit code of
// the font in force (Windows-1252, or the Symbol font's own code), a value
// from 0x100 on is a Unicode character given by a \uN escape. \uN is
// followed by \ucN fallback characters (1 unless set; \uc is kept per
// group) which are skipped; in a Symbol font the private-use characters
// U+F020..U+F0FF that Windows writes for Symbol codes give those codes.
// Underline is \ul (and its styles \uld, \uldb, \ulw, ...); \ul0 and
// \ulnone end it.
//
// MyRich markup: plain characters with two-character codes
//   \u superscript   \d subscript   \n baseline and regular font
//   \s Symbol font   \r regular font (position unchanged)   \\ a backslash
// Any other character after a backslash makes a code that is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kRTFMaxDepth = 256;
constexpr int kRTFMaxFont = 255;

struct RTFFontEntry {
  std::string name;  // at most 99 characters
  int family = 0;
  int pitch = 0;
  int charSet = 0;
  int codePage = 0;
};

// The tables read from the RTF header.
struct TextProps {
  std::vector<RTFFontEntry> fonts;
  std::vector<uint32_t> colours;  // the colour table is skipped: stays empty
};

enum RTFDestination { RTFText = 0, RTFSkip = 1, RTFFontTable = 2, RTFColourTable = 3 };

// The character and layout state in force; each group starts with a copy of
// its parent's.
struct CurrentState {
  int font = -1;
  int colour = -1;
  int backColour = -1;
  int size = 0;    // half-points
  int offset = 0;  // half-points, positive raised, negative lowered
  int destination = RTFText;
  // character properties
  uint8_t bold = 0, underline = 0, italic = 0;
  // paragraph properties
  int leftIndent = 0, rightIndent = 0, firstIndent = 0;
  uint8_t justification = 0;
  // section properties
  int columns = 0;
  uint8_t breakKind = 0;
  int pageNumberX = 0, pageNumberY = 0;
  uint8_t pageNumberFormat = 0;
  // document properties
  int paperWidth = 0, paperHeight = 0;
  int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  int firstPageNumber = 0;
  uint8_t facingPages = 0, landscape = 0;
  int viewKind = 0;
  int unicodeSkip = 1;  // fallback characters after \uN (\ucN)
};

using RTFCallback = void (*)(char32_t ch, const TextProps& props, const CurrentState& state, void* user);

// The reader over a source of 8-bit characters.
class RTFReader {
public:
  virtual ~RTFReader() = default;
  // Reads everything, calling callback for each text character.
  void Parse(RTFCallback callback, void* user);
  const TextProps& Props() const noexcept { return props_; }

protected:
  // The next character, 0 at the end.
  virtual char GetChar() = 0;
  // Steps back one character.
  virtual void UngetChar() = 0;

private:
  void ReadControl(CurrentState& state, RTFCallback callback, void* user);
  void Apply(CurrentState& state, int property, int value);
  void Deliver(char32_t ch, const CurrentState& state, RTFCallback callback, void* user);
  void UnicodeChar(CurrentState& state, long long n, RTFCallback callback, void* user);
  TextProps props_;
  bool skipPending_ = false;
  int fallbackLeft_ = 0;         // fallback characters still to skip after \uN
  char32_t highSurrogate_ = 0;   // first half of a UTF-16 pair waiting for its second
};

// Reads a Windows-1252 string (up to its first NUL).
class RTFStringReader : public RTFReader {
public:
  explicit RTFStringReader(std::string text) : text_(std::move(text)) {}

protected:
  char GetChar() override;
  void UngetChar() override;

private:
  std::string text_;
  size_t pos_ = 0;
};

// Reads rtf (UTF-8) with a fresh state; callback for every text character.
void ParseRichText(const std::string& rtf, RTFCallback callback, void* user);
// Appends the plain text (UTF-8) of rtf to text; Symbol-font characters
// become their Unicode letters (a gives α).
void RTFToText(const std::string& rtf, std::string& text);
// markup = the MyRich form of rtf.
void ConvertToMyRich(const std::string& rtf, std::string& markup);
// Replaces text by a one-paragraph RTF document holding it, written by
// AppendRTFText (with \uc1 before the text when it holds a \uN escape).
void SetRTFText(std::string& text);
// Empties text unless it starts with "{\rtf" and ends with "}".
void VerifyRTF(std::string& text);
// Callbacks: StrLnFunc counts characters into the int user points to;
// DBFunc appends to the std::string user points to 'U' before a raised
// character, 'D' before a lowered one, then the character.
void StrLnFunc(char32_t ch, const TextProps& props, const CurrentState& state, void* user);
void DBFunc(char32_t ch, const TextProps& props, const CurrentState& state, void* user);

// The UTF-8 of a character as the reader hands it in a regular font: below
// 0x100 a Windows-1252 code, else a Unicode character.
std::string RTFCharToUtf8(char32_t ch);
// Appends utf8 to out as RTF text for a code page 1252 document: '\\', '{'
// and '}' escaped, line breaks (LF, CR, CR LF) as \par, tabs as \tab, other
// control characters dropped, 1252 characters above 0x7F as \'hh and every
// other character as \uN? (N signed 16-bit, one UTF-16 unit each, so a
// character above U+FFFF takes two). Answers whether a \uN? was written.
bool AppendRTFText(std::string& out, std::string_view utf8);
// True when the font number names a Symbol font of props (its name holds
// "Symbol", or its character set is 2).
bool IsRTFSymbolFont(const TextProps& props, int font);

// The Unicode character a Symbol-font code draws (Greek letters and the
// common mathematical signs); 0 when the code has no mapping.
char32_t SymbolToUnicode(unsigned char code);
// The same as UTF-8 text; a code without mapping gives its Windows-1252
// character.
std::string SymbolToUtf8(unsigned char code);
// The Symbol-font code whose image is the Unicode character u; 0 when none.
unsigned char UnicodeToSymbol(char32_t u);

// One run of MyRich markup: text (UTF-8) drawn in one state.
struct MyRichRun {
  enum class Font { Regular, Small, Symbol };
  std::string text;
  Font font = Font::Regular;
  int shift = 0;  // -1 lowered (subscript), 0 baseline, +1 raised
};
// Splits markup into runs, as the renderer draws them. A direct switch
// between raised and lowered goes to the new position (the shifts do not
// stack).
std::vector<MyRichRun> ParseMyRich(std::string_view markup);

// The vertical shifts of raised and lowered text for a font of height h,
// ascent a, descent d and internal leading L (logical units), with the
// small font scale/10 of the regular one, by the context's vertical text
// alignment. Integer arithmetic truncating toward zero.
enum class MyRichVAlign { Top, Bottom, Baseline };
struct MyRichShifts {
  int raise = 0;
  int lower = 0;
};
MyRichShifts ComputeMyRichShifts(MyRichVAlign align, int h, int a, int d, int L, int scale);
