// Rich text as the notes editor holds it: runs of text in the base font or
// the Symbol font, on the baseline, raised or lowered. Read from RTF with the
// framework's reader, written back as RTF that the reader (and word
// processors) read; ForceFormatRuns is the normalisation the editor applies
// whenever a text is set.
//
// Heights and offsets are in twips (1/1440 inch); RTF carries half-points.
#pragma once

#include <string>
#include <vector>

struct RichRun {
  std::string text;      // UTF-8; Symbol runs hold the Symbol font's character codes
  bool symbol = false;   // drawn in the Symbol font
  int offsetTwips = 0;   // > 0 raised, < 0 lowered
  int heightTwips = 0;   // 0: the base height

  bool SameFormat(const RichRun& o) const {
    return symbol == o.symbol && offsetTwips == o.offsetTwips && heightTwips == o.heightTwips;
  }
};

// The runs of an RTF text (line breaks become '\n'); adjacent runs of the
// same format are merged.
std::vector<RichRun> ReadRichRuns(const std::string& rtf);

// An RTF document of the runs in code page 1252: characters above 0x7F as
// \'hh, '\\', '{' and '}' escaped, line breaks as \par, each run in a group
// of its own. Characters that code page 1252 lacks are written as \uN?
// (\uc1), a character above U+FFFF as its two UTF-16 halves.
std::string WriteRichRTF(const std::vector<RichRun>& runs, const std::string& baseFace, int baseHeightTwips);

// The editor's normalisation at base height: lowered runs get offset
// -2/10 and height 4/5 of the base, raised runs +3/10 and 4/5, the others
// the base height; same-format neighbours merge.
void ForceFormatRuns(std::vector<RichRun>& runs, int baseHeightTwips);

// The offset the subscript (superscript) button gives a selection whose
// offset is uniform: back to 0 when it is already lowered (raised), else
// -3/10 (+3/10) of the base height.
int ToggledOffset(int uniformOffset, int baseHeightTwips, bool superscript);

// The plain text of the runs.
std::string RunsText(const std::vector<RichRun>& runs);
