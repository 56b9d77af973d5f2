/*
 * Converts RTF to runs of equally formatted text and back. ReadRichRuns has the parser call
 * CollectRun for each character, and Append joins it to the last run when the format is the same.
 * Runs measure in twips and RTF in half points, hence the factor 10 in both directions.
 */
#include "kolmmfc/richruns.h"

#include "kolmmfc/rtf.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace {

void Append(std::vector<RichRun>& runs, RichRun run) {
  // Keeps empty runs out of the list.
  if (run.text.empty()) return;
  if (!runs.empty() && runs.back().SameFormat(run)) {
    runs.back().text += run.text;
    return;
  }
  runs.push_back(std::move(run));
}

void CollectRun(char32_t ch, const TextProps& props, const CurrentState& state, void* user) {
  auto& runs = *static_cast<std::vector<RichRun>*>(user);
  RichRun run;
  run.symbol = IsRTFSymbolFont(props, state.font);
  if (run.symbol && ch >= 0x100) {
    // A Unicode character in the Symbol font: its Symbol code when the font
    // has one, else the character itself in the regular font.
    if (unsigned char code = UnicodeToSymbol(ch))
      ch = code;
    else
      run.symbol = false;
  }
  // Half points to twips: \fs24 is 12 points, or 240 twips.
  run.offsetTwips = state.offset * 10;
  run.heightTwips = state.size * 10;
  run.text = RTFCharToUtf8(ch);
  Append(runs, std::move(run));
}

}  // namespace

std::vector<RichRun> ReadRichRuns(const std::string& rtf) {
  std::vector<RichRun> runs;
  ParseRichText(rtf, CollectRun, &runs);
  return runs;
}

std::string WriteRichRTF(const std::vector<RichRun>& runs, const std::string& baseFace, int baseHeightTwips) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss ";
  AppendRTFText(out, baseFace);
  out += ";}{\\f1\\froman\\fcharset2 Symbol;}}\n";
  out += platform::FormatPrintf("\\uc1\\pard\\plain\\f0\\fs%d", baseHeightTwips / 10);
  for (const RichRun& run : runs) {
    int height = run.heightTwips > 0 ? run.heightTwips : baseHeightTwips;
    // Each run has its own group, so its font, size and offset end with the closing brace.
    out += platform::FormatPrintf("{\\f%d\\fs%d", run.symbol ? 1 : 0, height / 10);
    if (run.offsetTwips > 0) out += platform::FormatPrintf("\\up%d", run.offsetTwips / 10);
    if (run.offsetTwips < 0) out += platform::FormatPrintf("\\dn%d", -run.offsetTwips / 10);
    out += ' ';
    AppendRTFText(out, run.text);
    out += '}';
  }
  out += "}";
  return out;
}

// With base 200 a lowered run gets offset -40 and height 160, a raised one 60 and 160. Append
// merges again, since runs that differed may now be alike.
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

// Text already shifted the asked way returns to 0. With base 200 the new offsets are 60 and -60;
// ForceFormatRuns goes by the sign alone and turns -60 into -40.
int ToggledOffset(int uniformOffset, int base, bool superscript) {
  if (superscript) return uniformOffset > 0 ? 0 : (3 * base) / 10;
  return uniformOffset < 0 ? 0 : (-3 * base) / 10;
}

// A symbol run adds its font codes, so an alpha appears as "a".
std::string RunsText(const std::vector<RichRun>& runs) {
  std::string text;
  for (const RichRun& run : runs) text += run.text;
  return text;
}
