#include "kolmmfc/richruns.h"

#include "kolmmfc/rtf.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace {

void Append(std::vector<RichRun>& runs, RichRun run) {
  if (run.text.empty()) return;
  if (!runs.empty() && runs.back().SameFormat(run)) {
    runs.back().text += run.text;
    return;
  }
  runs.push_back(std::move(run));
}

bool IsSymbolFont(const TextProps& props, int font) {
  if (font < 0 || static_cast<size_t>(font) >= props.fonts.size()) return false;
  const RTFFontEntry& entry = props.fonts[static_cast<size_t>(font)];
  return entry.name.find("Symbol") != std::string::npos || entry.charSet == 2;
}

void CollectRun(char ch, const TextProps& props, const CurrentState& state, void* user) {
  auto& runs = *static_cast<std::vector<RichRun>*>(user);
  RichRun run;
  run.symbol = IsSymbolFont(props, state.font);
  run.offsetTwips = state.offset * 10;
  run.heightTwips = state.size * 10;
  run.text = platform::Cp1252ToUtf8(std::string_view(&ch, 1));
  Append(runs, std::move(run));
}

void AppendEscaped(std::string& out, const std::string& utf8) {
  std::string bytes = platform::Utf8ToCp1252(utf8);
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\par ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      out += platform::FormatPrintf("\\'%02x", c);
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::vector<RichRun> ReadRichRuns(const std::string& rtf) {
  std::vector<RichRun> runs;
  ParseRichText(rtf, CollectRun, &runs);
  return runs;
}

std::string WriteRichRTF(const std::vector<RichRun>& runs, const std::string& baseFace, int baseHeightTwips) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss ";
  AppendEscaped(out, baseFace);
  out += ";}{\\f1\\froman\\fcharset2 Symbol;}}\n";
  out += platform::FormatPrintf("\\pard\\plain\\f0\\fs%d", baseHeightTwips / 10);
  for (const RichRun& run : runs) {
    int height = run.heightTwips > 0 ? run.heightTwips : baseHeightTwips;
    out += platform::FormatPrintf("{\\f%d\\fs%d", run.symbol ? 1 : 0, height / 10);
    if (run.offsetTwips > 0) out += platform::FormatPrintf("\\up%d", run.offsetTwips / 10);
    if (run.offsetTwips < 0) out += platform::FormatPrintf("\\dn%d", -run.offsetTwips / 10);
    out += ' ';
    AppendEscaped(out, run.text);
    out += '}';
  }
  out += "}";
  return out;
}

void ForceFormatRuns(std::vector<RichRun>& runs, int base) {
  std::vector<RichRun> result;
  for (RichRun run : runs) {
    if (run.offsetTwips < 0) {
      run.offsetTwips = (-2 * base) / 10;
      run.heightTwips = (4 * base) / 5;
    } else if (run.offsetTwips > 0) {
      run.offsetTwips = (3 * base) / 10;
      run.heightTwips = (4 * base) / 5;
    } else {
      run.heightTwips = base;
    }
    Append(result, std::move(run));
  }
  runs = std::move(result);
}

int ToggledOffset(int uniformOffset, int base, bool superscript) {
  if (superscript) return uniformOffset > 0 ? 0 : (3 * base) / 10;
  return uniformOffset < 0 ? 0 : (-3 * base) / 10;
}

std::string RunsText(const std::vector<RichRun>& runs) {
  std::string text;
  for (const RichRun& run : runs) text += run.text;
  return text;
}
