/*
 * Supplies what a font selection page offers and stores: fixed colour and size lists, a catalogue
 * of installed fonts, and the conversions between shown choices and font fields. The catalogue
 * asks fontconfig once, when it is constructed, and keeps a record for each usable face; later
 * questions about faces, styles and scripts are answered by filtering those records. The script
 * table ties a character set to a test language, and both the catalogue's loading and its script
 * list walk it. The nearest-match functions turn a wanted colour or style into a list index, and
 * StoreFontChoices goes the other way, from the chosen indexes and text to the font fields.
 */
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "kolmmfc/ui/fontchoice.h"

namespace {

// Red lies in the lowest byte, then green, then blue: Rgb(0, 192, 0) is 0x00C000 and Rgb(0, 0,
// 255) is 0xFF0000. The shifts 0, 8 and 16 in NearestColour rely on this order.
constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

constexpr std::array<std::uint32_t, 20> kColours = {
    Rgb(0, 0, 0),                                                   // black
    Rgb(128, 0, 0),     Rgb(192, 0, 0),     Rgb(255, 0, 0),         // red
    Rgb(0, 128, 0),     Rgb(0, 192, 0),     Rgb(0, 255, 0),         // green
    Rgb(128, 128, 0),   Rgb(192, 192, 0),   Rgb(255, 255, 0),       // yellow
    Rgb(0, 0, 128),     Rgb(0, 0, 192),     Rgb(0, 0, 255),         // blue
    Rgb(0, 128, 128),   Rgb(0, 192, 192),   Rgb(0, 255, 255),       // cyan
    Rgb(128, 0, 128),   Rgb(192, 0, 192),   Rgb(255, 0, 255),       // magenta
    Rgb(255, 255, 255),                                             // white
};

constexpr std::array<int, 16> kSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

int ChannelDistance(std::uint32_t a, std::uint32_t b, int shift) {
  // Both channels become int before the subtraction; as unsigned values, 10 - 20 would wrap to a
  // huge number instead of giving -10 and so 10.
  return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// The scripts in the order the script list shows them, each with a language
// whose letters a face must cover to show it (none for Symbol).
struct ScriptInfo {
  int charSet;
  const char* name;
  const char* language;
};
constexpr std::array<ScriptInfo, 10> kScripts = {{
    {CharSet::Ansi, "Western", "fr"},
    {CharSet::Symbol, "Symbol", nullptr},
    {CharSet::EastEurope, "Central European", "pl"},
    {CharSet::Russian, "Cyrillic", "ru"},
    {CharSet::Greek, "Greek", "el"},
    {CharSet::Turkish, "Turkish", "tr"},
    {CharSet::Hebrew, "Hebrew", "he"},
    {CharSet::Arabic, "Arabic", "ar"},
    {CharSet::Baltic, "Baltic", "lt"},
    {CharSet::Vietnamese, "Vietnamese", "vi"},
}};

// Lowers both strings byte by byte. An empty part is found in any text.
bool ContainsNoCase(const std::string& text, const std::string& part) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

bool IsSymbolFace(const std::string& family) { return ContainsNoCase(family, "Symbol"); }

// One scalable font file face as fontconfig lists it.
struct FaceRecord {
  std::string family;
  FontStyleEntry style;
  std::set<int> charSets;
};

class SystemFontCatalogue : public FontCatalogue {
public:
  SystemFontCatalogue() {
    // Without a configuration the catalogue stays empty, so its lists come out empty too and
    // callers must cope with that.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    // Add copies the strings it needs into its record, which is why the font set can be destroyed
    // right after the loop.
    for (int i = 0; set && i < set->nfont; ++i) Add(set->fonts[i]);
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
  }

  std::vector<std::string> Faces(int charSet) const override {
    // The set both sorts the names and merges the many faces of one family into a single entry.
    std::set<std::string> names;
    for (const FaceRecord& face : faces_)
      if (face.charSets.count(Normal(charSet))) names.insert(face.family);
    return {names.begin(), names.end()};
  }

  std::vector<FontStyleEntry> Styles(const std::string& family, int charSet) const override {
    // The key order decides the list order: upright before italic, then by rising weight, then by
    // name. Faces that agree in all three collapse into one entry.
    std::map<std::tuple<bool, int, std::string>, FontStyleEntry> styles;
    for (const FaceRecord& face : faces_)
      if (SameFamily(face.family, family) && face.charSets.count(Normal(charSet)))
        styles.emplace(std::make_tuple(face.style.italic, face.style.weight, face.style.name), face.style);
    std::vector<FontStyleEntry> list;
    // A name can still occur under several weights or slants. The first in key order wins, so of
    // two styles called "Regular" with weights 400 and 500, both upright, the 400 one is listed.
    std::set<std::string> seen;
    for (const auto& [key, style] : styles)
      if (seen.insert(style.name).second) list.push_back(style);
    return list;
  }

  std::vector<FontScriptEntry> Scripts(const std::string& family) const override {
    // Gathers the character sets of all faces of the family, then walks the table so that the
    // result has the table's order and not the order of the numbers.
    std::set<int> covered;
    for (const FaceRecord& face : faces_)
      if (SameFamily(face.family, family)) covered.insert(face.charSets.begin(), face.charSets.end());
    std::vector<FontScriptEntry> list;
    for (const ScriptInfo& script : kScripts)
      if (covered.count(script.charSet))
        list.push_back({script.name, script.charSet});
    return list;
  }

private:
  // No record ever carries the default character set, so a query for it is answered as one for
  // Western.
  static int Normal(int charSet) { return charSet == CharSet::Default ? CharSet::Ansi : charSet; }
  // With equal lengths, containing the other string can only mean being equal, apart from case.
  static bool SameFamily(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ContainsNoCase(a, b);
  }

  void Add(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family) return;
    FaceRecord face;
    face.family = reinterpret_cast<const char*>(family);
    FcChar8* style = nullptr;
    face.style.name = FcPatternGetString(font, FC_STYLE, 0, &style) == FcResultMatch && style
                          ? reinterpret_cast<const char*>(style)
                          : "Regular";
    // These values stand when the pattern has no weight or slant, because a failed lookup leaves
    // the variable as it was.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    face.style.weight = FcWeightToOpenType(weight);
    // The conversion gives a negative result for a weight it cannot map; such a face counts as
    // normal.
    if (face.style.weight <= 0) face.style.weight = kNormalWeight;
    // Oblique faces count as italic too.
    face.style.italic = slant != FC_SLANT_ROMAN;
    if (IsSymbolFace(face.family)) {
      face.charSets.insert(CharSet::Symbol);
    } else {
      // The language set belongs to the pattern, so it must not be freed here.
      FcLangSet* languages = nullptr;
      if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch && languages) {
        // A face can earn several character sets: one that covers French and Russian is listed
        // under both Western and Cyrillic. The Symbol entry has no language and is skipped.
        for (const ScriptInfo& script : kScripts)
          if (script.language &&
              FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(script.language)) == FcLangEqual)
            face.charSets.insert(script.charSet);
      }
    }
    // A face that covers none of the table's scripts could never be found by character set, so it
    // is dropped.
    if (!face.charSets.empty()) faces_.push_back(std::move(face));
  }

  std::vector<FaceRecord> faces_;
};

}  // namespace

// The spans point at constants of static lifetime, so callers may keep them.
std::span<const std::uint32_t> FontsDlgColours() { return kColours; }
std::span<const int> FontsDlgSizes() { return kSizes; }

// Adds up the three channel differences and returns the index of the smallest sum, or -1 for an
// empty list. For Rgb(200, 0, 0) the sum is 72 against Rgb(128, 0, 0), 8 against Rgb(192, 0, 0)
// and 55 against Rgb(255, 0, 0), so index 2 of the standard colours is returned. On a tie the
// earlier colour stays.
int NearestColour(std::span<const std::uint32_t> colours, std::uint32_t colour) {
  int best = -1, bestDistance = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    int distance = ChannelDistance(colours[i], colour, 0) + ChannelDistance(colours[i], colour, 8) +
                   ChannelDistance(colours[i], colour, 16);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

// The slant counts before the weight: if an upright 700 is wanted and the list has an upright 400
// and an italic 700, the upright 400 is chosen. Weight decides only between styles that both match
// or both miss the slant, and a tie keeps the earlier one. Returns -1 for an empty list.
int SelectNearestStyle(std::span<const int> styles, int wanted) {
  if (styles.empty()) return -1;
  const bool wantItalic = StyleItalic(wanted);
  const int wantWeight = StyleWeight(wanted);
  size_t best = 0;
  for (size_t i = 1; i < styles.size(); ++i) {
    const bool bestMatches = StyleItalic(styles[best]) == wantItalic;
    const bool matches = StyleItalic(styles[i]) == wantItalic;
    if (matches != bestMatches) {
      if (matches) best = i;
      continue;
    }
    if (std::abs(StyleWeight(styles[i]) - wantWeight) < std::abs(StyleWeight(styles[best]) - wantWeight)) best = i;
  }
  return static_cast<int>(best);
}

// Reads the leading whole number: " +12" and "12pt" both give 12. Empty text, text without a
// leading number and a number too large for int give 0. White space and the plus sign are skipped
// by hand because from_chars accepts neither.
int ParseSizeText(const std::string& text) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  if (begin < end && *begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() ? value : 0;
}

void StoreFontChoices(FontSelector& item, const FontChoices& choices) {
  item.font.lfFaceName = choices.face.substr(0, 31);
  // A negative height follows the LOGFONT convention for character height: the text "12" is stored
  // as -12.
  item.font.lfHeight = -ParseSizeText(choices.sizeText);
  // A negative styleData means that no style was chosen, which is stored as normal weight,
  // upright.
  if (choices.styleData >= 0) {
    item.font.lfWeight = StyleWeight(choices.styleData);
    item.font.lfItalic = StyleItalic(choices.styleData) ? 1 : 0;
  } else {
    item.font.lfWeight = kNormalWeight;
    item.font.lfItalic = 0;
  }
  item.font.lfStrikeOut = choices.strikeOut ? 1 : 0;
  item.font.lfUnderline = choices.underline ? 1 : 0;
  // An index outside the list leaves the item's colour as it was.
  auto colours = FontsDlgColours();
  if (choices.colourIndex >= 0 && static_cast<size_t>(choices.colourIndex) < colours.size())
    item.colour = colours[static_cast<size_t>(choices.colourIndex)];
}

std::unique_ptr<FontCatalogue> MakeSystemFontCatalogue() { return std::make_unique<SystemFontCatalogue>(); }

// Gives an empty string for a character set that the table does not hold.
std::string ScriptName(int charSet) {
  for (const ScriptInfo& script : kScripts)
    if (script.charSet == charSet) return script.name;
  return {};
}
