// The choices behind the Fonts page: the named items whose fonts the user
// edits, the colour swatches and sizes it offers, how it picks the swatch
// and the style nearest to an item's own, and the catalogue of installed
// scalable faces with their styles and scripts. Nothing here needs a window.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kolmmfc/reghelpers.h"

// Character sets of a LogFont (lfCharSet), as the stored records keep them.
namespace CharSet {
constexpr int Ansi = 0;
constexpr int Default = 1;
constexpr int Symbol = 2;
constexpr int Vietnamese = 163;
constexpr int Turkish = 162;
constexpr int Greek = 161;
constexpr int Hebrew = 177;
constexpr int Arabic = 178;
constexpr int Baltic = 186;
constexpr int Russian = 204;
constexpr int EastEurope = 238;
}  // namespace CharSet

constexpr int kNormalWeight = 400;  // FW_NORMAL
constexpr int kItalicStyleBit = 0x10000;

// One named font of the application (display and print fonts).
struct FontSelector {
  LogFont font;              // lfHeight holds minus the size in points
  std::string name;          // shown in the item list
  std::string description;   // shown under "Description of Item"
  std::uint32_t colour = 0;  // 0x00BBGGRR
};

// The twenty swatches of the colour list, in list order (0x00BBGGRR).
std::span<const std::uint32_t> FontsDlgColours();
// The sizes of the size box, in points.
std::span<const int> FontsDlgSizes();

// The index of the colour nearest to colour by the sum of the absolute
// differences of red, green and blue; the first of equal distances wins.
// -1 for an empty list.
int NearestColour(std::span<const std::uint32_t> colours, std::uint32_t colour);

// A style as the style list keeps it: (italic ? 0x10000 : 0) + weight.
constexpr int StyleData(int weight, bool italic) { return (italic ? kItalicStyleBit : 0) + (weight & 0xFFFF); }
constexpr int StyleData(const LogFont& font) { return StyleData(font.lfWeight, font.lfItalic != 0); }
constexpr bool StyleItalic(int data) { return (data & kItalicStyleBit) != 0; }
constexpr int StyleWeight(int data) { return data & 0xFFFF; }

// The style nearest to wanted among styles (in list order): a matching
// italic flag counts first, then a strictly closer weight; the first style
// is kept on a tie. -1 for an empty list.
int SelectNearestStyle(std::span<const int> styles, int wanted);

// The decimal value that a size text starts with ("12", " 9pt"); 0 when it
// starts with no number.
int ParseSizeText(const std::string& text);

// What the page shows for an item, stored back into it by StoreFontChoices.
struct FontChoices {
  std::string face;
  std::string sizeText;
  int styleData = -1;  // -1: no style selected
  bool strikeOut = false;
  bool underline = false;
  int colourIndex = -1;  // into FontsDlgColours(); -1: none selected
};
// Writes the choices into item: the face (at most 31 characters), the
// height as minus the size, weight and italic from the style (normal and
// upright without one), the effects, and the colour when one is chosen.
void StoreFontChoices(FontSelector& item, const FontChoices& choices);

struct FontStyleEntry {
  std::string name;  // "Bold Italic"
  int weight = kNormalWeight;
  bool italic = false;
};
struct FontScriptEntry {
  std::string name;  // "Western", "Cyrillic", ...
  int charSet = CharSet::Ansi;
};

// The installed faces that the Fonts page offers.
class FontCatalogue {
public:
  virtual ~FontCatalogue() = default;
  // The faces that can show charSet, sorted by name.
  virtual std::vector<std::string> Faces(int charSet) const = 0;
  // The styles of face in charSet, by italic flag, then weight.
  virtual std::vector<FontStyleEntry> Styles(const std::string& face, int charSet) const = 0;
  // The scripts that face can show, in a fixed order.
  virtual std::vector<FontScriptEntry> Scripts(const std::string& face) const = 0;
};

// The scalable fonts that fontconfig knows (those the toolkit draws with). A
// face shows a script when it covers the script's language; the Symbol
// script belongs to the faces named "...Symbol...".
std::unique_ptr<FontCatalogue> MakeSystemFontCatalogue();

// The name of a script (character set) as the script list shows it; "" for
// an unknown one.
std::string ScriptName(int charSet);
