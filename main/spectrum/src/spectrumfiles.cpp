// Exchange formats of a spectrum: the spectrum text, the XML ".dat" file,
// the Kepler ".spc" files (both revisions) and the Artax text.
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/numbers.h"
#include "platform/text.h"
#include "velrixeds/exchange.h"
#include "velrixeds/spectrum.h"

namespace velrixeds {

namespace {

// Returns false in every case, so a reader can report and leave in one statement. The caller may
// pass a null error, and the reason is then dropped.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The result is a view into the argument and must not outlive that text. A text of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A whole finite number in the C locale.
bool Number(std::string_view text, double& v) {
  const std::string_view t = Trim(text);
  if (t.empty()) return false;
  double x = 0;
  // from_chars ignores the locale but takes no leading plus sign, so "+1.5" is refused. It does
  // read "inf" and "nan", which is why finiteness is tested as well. v is written only once the
  // whole text has passed.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// The leading decimal integer of a text as a count (atoi reading: 0 without
// digits), negative counts as 0 and counts beyond 32 bits as the largest.
uint32_t LeadingCount(std::string_view text) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) negative = t[0] == '-', t.remove_prefix(1);
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Leaving as soon as the value passes 32 bits also keeps the 64-bit sum from overflowing on a
    // long run of digits. "12abc" gives 12, "-5" gives 0 and "4294967296" gives 4294967295.
    if (v > std::numeric_limits<uint32_t>::max()) return negative ? 0 : std::numeric_limits<uint32_t>::max();
  }
  return negative ? 0 : static_cast<uint32_t>(v);
}

// Whole integer line.
bool Integer(std::string_view text, long long& v) {
  const std::string_view t = Trim(text);
  if (t.empty()) return false;
  // from_chars reads a minus sign but not a plus sign, so a plus is stepped over first. A lone "+"
  // leaves no digits and fails.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size();
}

// Clamps instead of wrapping: -3 becomes 0 and 5000000000 becomes 4294967295.
uint32_t CountOfInteger(long long v) {
  if (v < 0) return 0;
  if (v > static_cast<long long>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

std::vector<std::string> Lines(std::string_view text) {
  platform::LineReader reader{std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

// The importers call this last, when the new channels are already in the spectrum.
void FinishImport(Spectrum& s) { s.ResetDisplayRange(); }

}  // namespace

// --- Spectrum text -------------------------------------------------------

std::string ExportText(const Spectrum& spectrum) {
  // Only the counts, the gain and the offset go into this text; names, times and geometry are not
  // handed over.
  ExchangeChannels data{spectrum.counts, spectrum.gain, spectrum.offset};
  return ExportSpectrumText(data);
}

bool ImportText(std::string_view text, Spectrum& spectrum, std::string* error) {
  // The text is parsed into a separate object, so a failed import leaves the spectrum as it was.
  // On success the fields not assigned below keep their former values.
  ExchangeChannels data;
  if (!ImportSpectrumText(text, data, error)) return false;
  spectrum.counts = std::move(data.counts);
  spectrum.gain = data.gain;
  spectrum.offset = data.offset;
  FinishImport(spectrum);
  return true;
}

bool ImportArtax(std::string_view text, Spectrum& spectrum, std::string* error) {
  ExchangeChannels data;
  if (!ImportArtaxText(text, data, error)) return false;
  spectrum.counts = std::move(data.counts);
  spectrum.gain = data.gain;
  spectrum.offset = data.offset;
  // The gain is in eV per channel and the energy in keV, hence the factor 0.001: 2048 channels of
  // 10 eV give 20.48 keV. Counts and gain must be assigned before this line.
  spectrum.energy = spectrum.GetNPts() * spectrum.gain * 0.001;
  FinishImport(spectrum);
  return true;
}

// --- XML -----------------------------------------------------------------

namespace {

// Takes an unsigned char because isalpha and isdigit are undefined for negative values. The
// underscore is refused here since the encoder decides on it from the characters that follow.
bool NameChar(unsigned char c, bool first) {
  if (std::isalpha(c)) return true;
  return !first && (std::isdigit(c) || c == '-' || c == '.');
}

bool IsEscapeAt(std::string_view s, size_t i) {
  // An escape is five characters, "_xHH_" with two hex digits. The length test comes first so that
  // the indexing stays inside the text.
  return i + 5 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
         std::isxdigit(static_cast<unsigned char>(s[i + 3])) && s[i + 4] == '_';
}

}  // namespace

// Turns a spectrum name into something usable as an element name. "Rh 40" becomes "Rh_x20_40", and
// "2nd" becomes "_x32_nd" because a digit may not come first. The empty name is written as "_", so
// a name that is really "_" needs its own spelling, "_x5F_".
std::string EncodeXmlName(std::string_view name) {
  if (name.empty()) return "_";
  if (name == "_") return "_x5F_";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // A plain underscore stays, but one that already begins an escape pattern is encoded: "_x41_"
    // is written "_x5F_x41_", which decodes to "_x41_" again and not to "A".
    if (NameChar(c, i == 0) || (c == '_' && !IsEscapeAt(name, i))) {
      out += static_cast<char>(c);
    } else {
      out += platform::FormatPrintf("_x%02X_", c);
    }
  }
  return out;
}

std::string DecodeXmlName(std::string_view name) {
  if (name == "_") return {};
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsEscapeAt(name, i)) {
      out += static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16));
      // Together with the loop's own increment this steps over the five characters of the escape.
      // stoi cannot throw above, as IsEscapeAt has checked both digits.
      i += 4;
    } else {
      out += name[i];
    }
  }
  return out;
}

// Builds the layout ImportXML expects: Sources before Detectors, and the spectrum name as the tag
// of the source element. The source Phi is written as 0, so the detector Phi can carry the
// rotation unchanged; the reader subtracts the one from the other.
std::string ExportXML(const Spectrum& s) {
  using platform::FormatG;
  const std::string name = EncodeXmlName(s.source.spectrumName);
  std::string data;
  for (size_t i = 0; i < s.counts.size(); ++i) {
    if (i) data += ';';
    data += std::to_string(s.counts[i]);
  }
  const std::vector<std::string> lines = {
      "<?xml version=\"1.0\"?>", "<Data>", "<Items>", "<qwe0>", "<Sources>", "<" + name + ">",
      "<Type>35000</Type>", "<Phi>" + FormatG(0) + "</Phi>", "<Tilt>" + FormatG(s.optics.sampleIncident) + "</Tilt>",
      "<ActualVoltage>" + FormatG(s.source.voltage) + "</ActualVoltage>",
      "<ActualCurrent>" + FormatG(s.source.current) + "</ActualCurrent>", "</" + name + ">", "</Sources>",
      "<Detectors>", "<XFlash0>", "<Type>XFlashDetector</Type>", "<Phi>" + FormatG(s.optics.detectorRotation) + "</Phi>",
      "<Tilt>" + FormatG(s.optics.sampleTakeoff) + "</Tilt>",
      "<AcquisitionTime>" + FormatG(s.countTime) + "</AcquisitionTime>",
      "<LiveTime>" + FormatG(s.liveTime) + "</LiveTime>", "<Gain>" + FormatG(s.gain) + "</Gain>",
      "<Offset>" + FormatG(s.offset) + "</Offset>", "<DetectorData>" + data + "</DetectorData>", "</XFlash0>",
      "</Detectors>", "<Valves>", "<Valve0>", "</Valve0>", "</Valves>", "</qwe0>", "</Items>", "</Data>"};
  return platform::JoinLinesCRLF(lines);
}

namespace {

// The tag scanner of the XML reader: tags are the text between "<" and
// ">", content the text up to the next "<".
class TagScanner {
 public:
  // Only a view is kept, so the text must outlive the scanner and every content view taken from
  // it.
  explicit TagScanner(std::string_view text) : s_(text) {}

  // Text standing before the next "<" is passed over. The tag comes back with its attributes and
  // any slash. Without a complete tag the position does not move and tag keeps its old value.
  bool Next(std::string& tag) {
    const size_t open = s_.find('<', pos_);
    if (open == std::string_view::npos) return false;
    const size_t close = s_.find('>', open + 1);
    if (close == std::string_view::npos) return false;
    tag = std::string(s_.substr(open + 1, close - open - 1));
    pos_ = close + 1;
    return true;
  }
  std::string_view Content() {
    size_t open = s_.find('<', pos_);
    if (open == std::string_view::npos) open = s_.size();
    const std::string_view c = s_.substr(pos_, open - pos_);
    // Stops on the "<" itself, so the following Next reads the tag that ends this content.
    pos_ = open;
    return c;
  }
  // Reads the content of element name and its closing tag.
  bool Value(const std::string& name, std::string_view& content) {
    // The closing tag must follow the text directly, so a child element inside makes this fail.
    // The content is returned raw, with no entities replaced.
    content = Content();
    std::string tag;
    return Next(tag) && tag == "/" + name;
  }
  // Skips an element whose opening tag was just read, with everything in it.
  bool Skip(const std::string& tag) {
    // Self-closing elements, declarations and comments have no body, so nothing more is read for
    // them.
    if (!tag.empty() && (tag.back() == '/' || tag[0] == '?' || tag[0] == '!')) return true;
    const std::string name = ElementName(tag);
    std::string t;
    // Counts open elements of the same name. In <a><a></a></a> the inner opening raises it to 2,
    // the first </a> lowers it to 1 and the second ends the skip. Tags with other names do not
    // change it.
    int depth = 1;
    while (Next(t)) {
      if (t.empty() || t.back() == '/' || t[0] == '?' || t[0] == '!') continue;
      if (t[0] == '/') {
        if (t.substr(1) == name && --depth == 0) return true;
      } else if (ElementName(t) == name) {
        ++depth;
      }
    }
    return false;
  }

  // Cuts the tag at the first blank or slash, which removes attributes. A closing tag would give
  // an empty name, so Skip sorts those out before calling this.
  static std::string ElementName(const std::string& tag) { return tag.substr(0, tag.find_first_of(" \t\r\n/")); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

bool XmlNumber(TagScanner& sc, const std::string& name, double& v) {
  std::string_view content;
  return sc.Value(name, content) && Number(content, v);
}

}  // namespace

bool ImportXML(std::string_view text, Spectrum& spectrum, std::string* error) {
  TagScanner sc(text);
  // All reading goes into a copy that replaces the caller's spectrum only at the very end. An
  // error on the way therefore changes nothing, and elements absent from the file keep the values
  // the spectrum had.
  Spectrum s(spectrum);
  std::string tag;
  // The declaration is compared as a whole, so one that also names an encoding is refused.
  if (!sc.Next(tag) || tag != "?xml version=\"1.0\"?") return Fail(error, "the file does not begin with <?xml version=\"1.0\"?>");
  for (const char* expected : {"Data", "Items", "qwe0"})
    if (!sc.Next(tag) || tag != expected) return Fail(error, std::string("element <") + expected + "> is missing");
  // From here on tag holds the next tag to be dealt with. Each optional block below ends by
  // reading the one after it, so Sources is recognised only ahead of Detectors; a block found
  // later goes to the skipping loop.
  if (!sc.Next(tag)) return Fail(error, "the file ends before </qwe0>");

  // Kept until the detector is read, because the rotation is the difference of the two angles. It
  // stays 0 when the file gives no source angle.
  double sourcePhi = 0.0;
  if (tag == "Sources") {
    std::string sourceTag;
    if (!sc.Next(sourceTag)) return Fail(error, "the source block is not closed");
    // An empty <Sources></Sources> is accepted and leaves the source fields alone.
    if (sourceTag != "/Sources") {
      s.source.spectrumName = DecodeXmlName(sourceTag);
      for (;;) {
        std::string t;
        if (!sc.Next(t)) return Fail(error, "the source block is not closed");
        // A closing tag at this level ends the element. It is compared with the tag as read, still
        // encoded, not with the decoded name.
        if (t.empty() || t[0] == '/') {
          if (t != "/" + sourceTag) return Fail(error, "the source block is not closed by </" + sourceTag + ">");
          break;
        }
        bool ok = true;
        if (t == "Phi") ok = XmlNumber(sc, t, sourcePhi);
        else if (t == "Tilt") ok = XmlNumber(sc, t, s.optics.sampleIncident);
        else if (t == "ActualCurrent") ok = XmlNumber(sc, t, s.source.current);
        else if (t == "ActualVoltage") ok = XmlNumber(sc, t, s.source.voltage);
        else ok = sc.Skip(t);
        if (!ok) return Fail(error, "element <" + t + "> of the source is malformed");
      }
      // Exactly one source element is accepted; a second one would stand where </Sources> is
      // required.
      if (!sc.Next(tag) || tag != "/Sources") return Fail(error, "</Sources> is missing");
    }
    if (!sc.Next(tag)) return Fail(error, "the file ends before </qwe0>");
  }

  if (tag == "Detectors") {
    std::string detectorTag;
    if (!sc.Next(detectorTag)) return Fail(error, "the detector block is not closed");
    if (detectorTag != "/Detectors") {
      for (;;) {
        std::string t;
        if (!sc.Next(t)) return Fail(error, "the detector block is not closed");
        if (t.empty() || t[0] == '/') {
          if (t != "/" + detectorTag) return Fail(error, "the detector block is not closed by </" + detectorTag + ">");
          break;
        }
        bool ok = true;
        double phi = 0;
        if (t == "Phi") {
          ok = XmlNumber(sc, t, phi);
          // The file holds absolute angles: a source at 45 and a detector at 225 give a rotation
          // of 180.
          s.optics.detectorRotation = phi - sourcePhi;
        } else if (t == "Tilt") ok = XmlNumber(sc, t, s.optics.sampleTakeoff);
        else if (t == "AcquisitionTime") ok = XmlNumber(sc, t, s.countTime);
        else if (t == "LiveTime") ok = XmlNumber(sc, t, s.liveTime);
        else if (t == "Gain") ok = XmlNumber(sc, t, s.gain);
        else if (t == "Offset") ok = XmlNumber(sc, t, s.offset);
        else if (t == "DetectorData") {
          std::string_view content;
          ok = sc.Value(t, content);
          s.counts.clear();
          size_t start = 0;
          for (;;) {
            const size_t semi = content.find(';', start);
            // For the last item semi is npos, and substr cuts the oversized length at the end of
            // the content. An empty item counts as 0 and keeps its place, so "5;;7" gives 5, 0, 7.
            s.counts.push_back(LeadingCount(content.substr(start, semi - start)));
            if (semi == std::string_view::npos) break;
            start = semi + 1;
          }
        } else ok = sc.Skip(t);
        if (!ok) return Fail(error, "element <" + t + "> of the detector is malformed");
      }
      if (!sc.Next(tag) || tag != "/Detectors") return Fail(error, "</Detectors> is missing");
    }
    if (!sc.Next(tag)) return Fail(error, "the file ends before </qwe0>");
  }

  // Other blocks (such as the valves) are skipped.
  while (tag != "/qwe0") {
    // Only opening tags may appear between blocks. A closing tag other than </qwe0> means the
    // nesting is broken.
    if (tag.empty() || tag[0] == '/') return Fail(error, "unexpected <" + tag + "> where </qwe0> belongs");
    if (!sc.Skip(tag) || !sc.Next(tag)) return Fail(error, "the file ends before </qwe0>");
  }
  for (const char* expected : {"/Items", "/Data"})
    if (!sc.Next(tag) || tag != expected) return Fail(error, std::string("<") + expected + "> is missing");
  FinishImport(s);
  spectrum = std::move(s);
  return true;
}

// --- Kepler --------------------------------------------------------------

namespace {

class LineCursor {
 public:
  explicit LineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool Next(std::string& line) {
    if (i_ >= lines_.size()) return false;
    line = lines_[i_++];
    return true;
  }
  size_t Left() const { return lines_.size() - i_; }
  // Next has already moved the index on, so this is the number, counted from 1, of the line last
  // read, as the error messages need it.
  size_t LineNumber() const { return i_; }

 private:
  std::vector<std::string> lines_;
  size_t i_ = 0;
};

// The quote must be the first character of the line. Text after the closing quote is ignored, and
// without a closing quote the rest of the line is the value. The line is used up even when this
// fails.
bool Quoted(LineCursor& in, std::string& value) {
  std::string line;
  if (!in.Next(line) || line.empty() || line[0] != '"') return false;
  const size_t close = line.find('"', 1);
  value = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  return true;
}

bool NumberLine(LineCursor& in, double& v) {
  std::string line;
  return in.Next(line) && Number(line, v);
}

bool IntegerLine(LineCursor& in, long long& v) {
  std::string line;
  return in.Next(line) && Integer(line, v);
}

// Local time of a date; false for a date that does not exist.
bool MakeTime(int year, int month, int day, int hour, int minute, int second, std::time_t& out) {
  if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets the library work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // The range test above lets day 31 pass in every month. mktime turns 31 April into 1 May, so a
  // changed day reveals a date that does not exist.
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day) return false;
  out = t;
  return true;
}

bool ReadCounts(LineCursor& in, Spectrum& s, std::string* error) {
  long long n = 0;
  if (!IntegerLine(in, n) || n < 0) return Fail(error, "line " + std::to_string(in.LineNumber()) + ": the number of channels is missing or negative");
  // Compared with the lines that remain before any memory is taken, so a wildly wrong channel
  // number ends in a message and not in a huge allocation. Lines beyond the announced number are
  // not read.
  if (static_cast<unsigned long long>(n) > in.Left())
    return Fail(error, "the file announces " + std::to_string(n) + " channels but holds " + std::to_string(in.Left()));
  s.counts.assign(static_cast<size_t>(n), 0);
  for (auto& c : s.counts) {
    long long v = 0;
    if (!IntegerLine(in, v)) return Fail(error, "line " + std::to_string(in.LineNumber()) + ": not a count");
    c = CountOfInteger(v);
  }
  return true;
}

// Continues after the version line, which ImportKepler has already taken. The format has no keys:
// a value is known only by its position, so each line must be read in order, including those whose
// value is not kept.
bool ImportKeplerOld(LineCursor& in, Spectrum& s, std::string* error, std::string* warning) {
  auto bad = [&](const char* what) { return Fail(error, "line " + std::to_string(in.LineNumber()) + ": " + what); };
  std::string text, line;
  if (!Quoted(in, text) || text != "Spectrum") return bad("\"Spectrum\" expected");
  if (!Quoted(in, text)) return bad("the sample description is missing");
  s.sample.SetOldDescription(text);
  // Two quoted lines are read only to move past them; text is overwritten by the operator name
  // next.
  if (!Quoted(in, text) || !Quoted(in, text)) return bad("a quoted item is missing");
  if (!Quoted(in, text)) return bad("the operator name is missing");
  s.oper.name = text;
  if (!Quoted(in, text)) return bad("the date is missing");
  int mo = 0, d = 0, y = 0, h = 0, mi = 0, se = 0;
  std::time_t t = 0;
  // The date is month, day, year, with doubled or single slashes. All six numbers are needed. A
  // date that cannot be read is not an error: the import goes on, the creation date stays, and
  // only the warning tells of it.
  if ((platform::ScanC(text.c_str(), "%d//%d//%d %d:%d:%d", &mo, &d, &y, &h, &mi, &se) == 6 ||
       platform::ScanC(text.c_str(), "%d/%d/%d %d:%d:%d", &mo, &d, &y, &h, &mi, &se) == 6) &&
      MakeTime(y, mo, d, h, mi, se, t))
    s.test.creationDate = t;
  else if (warning)
    *warning = "the date \"" + text + "\" does not read; the creation date is not set";
  double v = 0;
  long long iv = 0;
  // v and iv take values that are not stored. Reading them still checks that each line has the
  // expected kind of number, which catches a shifted file early.
  if (!NumberLine(in, v)) return bad("a number is missing");
  if (!NumberLine(in, s.gain)) return bad("the gain is missing");
  // No offset is read from this format, so the one copied from the caller's spectrum has to be
  // cleared.
  s.offset = 0.0;
  if (!IntegerLine(in, iv)) return bad("an integer is missing");
  for (int i = 0; i < 4; ++i)
    if (!NumberLine(in, v)) return bad("a number is missing");
  for (int i = 0; i < 2; ++i)
    if (!IntegerLine(in, iv)) return bad("an integer is missing");
  for (int i = 0; i < 2; ++i)
    if (!NumberLine(in, v)) return bad("a number is missing");
  if (!NumberLine(in, s.liveTime)) return bad("the live time is missing");
  if (!NumberLine(in, s.countTime)) return bad("the real time is missing");
  return ReadCounts(in, s, error);
}

bool KeyValue(LineCursor& in, const char* key, std::string& value) {
  std::string line;
  // The key must start the line and be followed by exactly one blank, the equals sign and one
  // blank. The value is the rest of the line, untrimmed, and may be empty.
  const std::string prefix = std::string(key) + " = ";
  if (!in.Next(line) || line.compare(0, prefix.size(), prefix) != 0) return false;
  value = line.substr(prefix.size());
  return true;
}

bool ImportKeplerNew(LineCursor& in, Spectrum& s, std::string* error, std::string* warning) {
  std::string value;
  auto bad = [&](const char* key) {
    return Fail(error, "line " + std::to_string(in.LineNumber()) + ": \"" + key + " = \" expected with a valid value");
  };
  if (!KeyValue(in, "Title", value)) return bad("Title");
  s.sample.SetOldDescription(value);
  if (!KeyValue(in, "Setup", value)) return bad("Setup");
  if (!KeyValue(in, "Sample", value)) return bad("Sample");
  if (!KeyValue(in, "User Name", value)) return bad("User Name");
  s.oper.name = value;
  if (!KeyValue(in, "Data Date", value)) return bad("Data Date");
  {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The widths 63 and 15 in the pattern below leave room for the terminating zero; change sizes
    // and pattern together.
    char weekday[64] = {}, month[16] = {};
    int day = 0, year = 0, mo = 0;
    std::time_t t = 0;
    // "Monday, Mar 15, 2004" yields the weekday, "Mar", 15 and 2004, four items. The month must
    // match a table entry exactly; otherwise mo stays 0 and the warning is given.
    if (platform::ScanC(value.c_str(), "%63[^,], %15s %d, %d", weekday, month, &day, &year) == 4)
      for (int i = 0; i < 12; ++i)
        if (std::string_view(month) == kMonths[i]) mo = i + 1;
    // The pattern reads no time of day, so noon is used.
    if (mo && MakeTime(year, mo, day, 12, 0, 0, t))
      s.test.creationDate = t;
    else if (warning)
      *warning = "the date \"" + value + "\" does not read; the creation date is not set";
  }
  if (!KeyValue(in, "Current Date", value)) return bad("Current Date");
  struct Item {
    const char* key;
    double* target;
    bool integer;
  };
  double ignored = 0;
  // The rows stand in the order of the lines in the file, and a missing or misplaced key ends the
  // import. Values that are not needed share one dummy target but are still checked.
  const Item items[] = {{"evPerBin", &s.gain, false},          {"Board Type", &ignored, true},
                        {"Peaking Time", &ignored, false},     {"Gap Time", &ignored, false},
                        {"Trigger Threshold", &ignored, false}, {"Energy Threshold", &ignored, false},
                        {"HistogramBins", &ignored, true},     {"Events", &ignored, true},
                        {"Input Count Rate", &ignored, false}, {"Output Count Rate", &ignored, false},
                        {"Live Time", &s.liveTime, false},     {"Real Time", &s.countTime, false},
                        {"Reset Interval", &ignored, false}};
  for (const Item& item : items) {
    double v = 0;
    long long iv = 0;
    if (!KeyValue(in, item.key, value)) return bad(item.key);
    // The flag picks the parser, so a fraction such as "1.5" is refused for an integer item.
    // Nothing is stored until the value has passed.
    if (item.integer ? !Integer(value, iv) : !Number(value, v)) return bad(item.key);
    *item.target = item.integer ? static_cast<double>(iv) : v;
  }
  s.offset = 0.0;
  return ReadCounts(in, s, error);
}

}  // namespace

bool ImportKepler(std::string_view text, Spectrum& spectrum, std::string* error, std::string* warning) {
  LineCursor in(Lines(text));
  std::string first;
  if (!in.Next(first)) return Fail(error, "the file is empty");
  Spectrum s(spectrum);
  // The copy brings along the background of the previous spectrum, which does not belong to the
  // channels about to be read.
  s.ClearBck();
  bool ok = false;
  // The prefix alone selects the keyed format, and the full comparison follows, so another
  // revision gets a message of its own and is not taken for a bad version number.
  if (first.rfind("Spectrum =", 0) == 0) {
    if (Trim(first) != "Spectrum = Rev 1") return Fail(error, "unknown revision \"" + first + "\"");
    ok = ImportKeplerNew(in, s, error, warning);
  } else {
    long long version = 0;
    if (!Integer(first, version) || version != 6) return Fail(error, "line 1 is neither 6 nor \"Spectrum = Rev 1\"");
    ok = ImportKeplerOld(in, s, error, warning);
  }
  // The reader has already filled in the error. The half-filled copy is dropped and the caller's
  // spectrum stays as it was, though a date warning may have been set.
  if (!ok) return false;
  // Computed here once for both revisions, since counts and gain are known only after the reader
  // has finished.
  s.energy = s.GetNPts() * s.gain * 0.001;
  FinishImport(s);
  spectrum = std::move(s);
  return true;
}

}  // namespace velrixeds
