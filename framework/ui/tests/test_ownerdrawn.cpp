/*
 * Checks owner-drawn buttons, a colour combo box, a fonts page and a folder picker without user
 * interaction. Drawing tests call a control's DrawItem on a memory bitmap pre-filled with a marker
 * colour and then inspect pixels, so a pixel that still has the marker was not painted. Page tests
 * change a control's state, run the matching handler directly or through a synthetic event, and
 * read the result from the FontSelector records the page writes to. The fixtures build on one
 * another: a frame owns the controls, and the bitmap and fonts page fixtures add their own setup
 * after the frame exists.
 */
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <map>

#include "../../tests/test_support.h"
#include "kolmmfc/ui/fontchoice.h"
#include "kolmmfc/ui/fontsdlg.h"
#include "kolmmfc/ui/ownerdrawn.h"

using platform::ui::MakeColorRef;

// The PrintTo overloads give readable values in failure messages. They stay in the global
// namespace, where the wx types live, because googletest finds them by argument-dependent lookup,
// which would not see them inside the unnamed namespace. The casts to int matter because the
// channels are unsigned char and would print as characters.
void PrintTo(const wxColour& colour, std::ostream* os) {
  *os << "(" << int(colour.Red()) << ", " << int(colour.Green()) << ", " << int(colour.Blue()) << ")";
}
void PrintTo(const wxSize& size, std::ostream* os) { *os << size.x << "x" << size.y; }
void PrintTo(const wxRect& rect, std::ostream* os) {
  *os << "(" << rect.x << ", " << rect.y << ", " << rect.width << "x" << rect.height << ")";
}
void PrintTo(const wxString& text, std::ostream* os) { *os << '"' << text.utf8_string() << '"'; }

namespace {

// --- Helpers ---------------------------------------------------------------

const wxColour kUnpainted(10, 200, 30);

// Draws button into a bitmap of its client size filled with kUnpainted first.
wxImage Paint(OwnerDrawButton& button, int* ppiY = nullptr) {
  // The bitmap takes the client size as it is now, so a test that checks exact coordinates sets
  // the client size first.
  const wxSize size = button.GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  {
    // The inner scope destroys the DC before the conversion below. A bitmap still selected into a
    // memory DC must not be read or used elsewhere.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kUnpainted));
    dc.Clear();
    // The resolution comes from the same DC that the button draws on, so a test can turn points
    // into the pixels this drawing really used.
    if (ppiY) *ppiY = dc.GetPPI().y;
    // DrawItem is called directly, so neither a paint event nor a visible window is needed.
    button.DrawItem(dc, wxRect(wxPoint(0, 0), size));
  }
  return bitmap.ConvertToImage();
}

wxColour Pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The bounding box of the pixels that differ from background.
wxRect InkBox(const wxImage& image, const wxColour& background) {
  // The limits start inverted, so the first differing pixel sets all four. If none differs, right
  // stays -1, which marks an empty result.
  int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (Pixel(image, x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // This wxRect constructor takes both corners as inside the rectangle. Ink from (80, 40) to (99,
  // 49) therefore gives 20x10, not 19x9. Without ink the default rectangle is returned, and tests
  // compare against wxRect() to say that nothing was drawn.
  return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

wxBitmap SolidBitmap(int width, int height, const wxColour& colour) {
  wxBitmap bitmap(width, height, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(colour));
  dc.Clear();
  // Deselecting the bitmap releases it from the DC, so that the caller can select it into another
  // one.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// A 20 by 10 bitmap of colour with its left half white.
wxBitmap LeftHalfWhite(const wxColour& colour) {
  wxBitmap bitmap = SolidBitmap(20, 10, colour);
  wxMemoryDC dc(bitmap);
  dc.SetBrush(*wxWHITE_BRUSH);
  // Without a pen the rectangle is pure fill, covering exactly columns 0 to 9. A visible pen would
  // outline the white half in its own colour and spoil the pixel checks.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, 10, 10);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Gives every test a fresh frame to use as parent. A wx parent destroys its children, so tests
// create controls with new and do not delete them; destroying the frame in TearDown takes them
// along.
class ButtonTest : public testing::Test {
protected:
  void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(400, 300)); }
  void TearDown() override { frame_->Destroy(); }
  wxFrame* frame_ = nullptr;
};

// --- Colour and style choice -------------------------------------------------

TEST(FontChoiceTest, NearestColourTakesTheSmallestSumOfDifferencesAndTheFirstOnATie) {
  // The distance is the sum of the absolute channel differences. For (0, 200, 190) against (0,
  // 192, 192) it is 0 + 8 + 2 = 10, and for (250, 5, 250) against (255, 0, 255) it is 15. The tie
  // cases fix that a later swatch must be strictly closer to replace an earlier one.
  struct Case {
    unsigned r, g, b;
    int expected;
  } cases[] = {
      {130, 0, 0, 1},      // (128, 0, 0), distance 2
      {200, 200, 200, 19}, // white: 165 against 216 for (192, 192, 0)
      {0, 0, 0, 0},
      {64, 0, 0, 0},       // black and (128, 0, 0) both 64 away: the first wins
      {160, 0, 0, 1},      // (128, 0, 0) and (192, 0, 0) both 32 away
      {0, 200, 190, 14},   // (0, 192, 192)
      {250, 5, 250, 18},   // (255, 0, 255)
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestColour(FontsDlgColours(), MakeColorRef(c.r, c.g, c.b)), c.expected)
        << c.r << "," << c.g << "," << c.b;
  // An empty list has no valid index, so callers must be ready for -1.
  EXPECT_EQ(NearestColour({}, 0), -1);
}

// The order of the swatches matters as well as their values, because a selection index is turned
// into a colour by position. Tests below rely on index 1 being (128, 0, 0), 5 being (0, 192, 0)
// and 19 being white.
TEST(FontChoiceTest, TheColourListHasTwentySwatchesFromBlackToWhite) {
  auto colours = FontsDlgColours();
  ASSERT_EQ(colours.size(), 20u);
  EXPECT_EQ(colours.front(), MakeColorRef(0, 0, 0));
  EXPECT_EQ(colours[8], MakeColorRef(192, 192, 0));
  EXPECT_EQ(colours.back(), MakeColorRef(255, 255, 255));
}

TEST(FontChoiceTest, NearestStyleDecidesByItalicFlagThenByAStrictlyCloserWeight) {
  // StyleData packs a weight and the italic flag into one int, the form in which styles are passed
  // around and compared.
  const int regular = StyleData(400, false), bold = StyleData(700, false);
  const int italic = StyleData(400, true), boldItalic = StyleData(700, true);
  const int light = StyleData(300, false), black = StyleData(900, true);
  struct Case {
    std::vector<int> styles;
    int wanted;
    int expected;
  } cases[] = {
      {{regular, bold, italic, boldItalic}, boldItalic, 3},
      {{regular, bold, italic, boldItalic}, regular, 0},
      {{regular, bold, italic, boldItalic}, StyleData(600, false), 1},
      {{regular, bold}, StyleData(550, false), 0},           // equally close: the first stays
      {{regular, black}, StyleData(400, true), 1},           // the italic flag outweighs the weight
      {{black, regular}, StyleData(400, false), 1},          // a matching flag replaces a differing one
      {{italic, StyleData(500, true)}, StyleData(450, false), 0},  // both differ: closer weight only
      {{light, regular}, StyleData(700, false), 1},
      {{}, regular, -1},
  };
  // Traced: 600 upright is 100 from bold and 200 from regular, so index 1 wins. 550 is 150 from
  // both, so the first stays. For 400 italic, the 900 italic style wins although it is 500 away,
  // because the flag is compared before the weight. For 450 upright against two italic styles, 400
  // and 500 are both 50 away and index 0 stays.
  for (const Case& c : cases) EXPECT_EQ(SelectNearestStyle(c.styles, c.wanted), c.expected) << c.wanted;
}

TEST(FontChoiceTest, SizeTextGivesItsLeadingNumberOrZero) {
  // Leading blanks and a plus sign are skipped and trailing text is ignored. Text without a
  // leading number gives 0 rather than an error, so a caller cannot tell "abc" from a typed 0.
  const std::map<std::string, int> cases = {{"12", 12}, {" 9", 9}, {"14pt", 14}, {"+8", 8},
                                            {"abc", 0}, {"", 0},   {"  ", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseSizeText(text), value) << '"' << text << '"';
}

TEST(FontChoiceTest, StoringChoicesWritesTheFontAndKeepsTheColourWithoutASelection) {
  // The item starts bold, italic, Russian and with its own colour, so the checks can tell fields
  // that are overwritten from fields that are left alone.
  FontSelector item;
  item.colour = MakeColorRef(1, 2, 3);
  item.font.lfWeight = 700;
  item.font.lfItalic = 1;
  item.font.lfCharSet = CharSet::Russian;

  FontChoices choices;
  choices.face = std::string(40, 'F');
  choices.sizeText = "none";
  choices.underline = true;
  StoreFontChoices(item, choices);
  // The face name is cut to 31 characters, which is what a Windows LOGFONT name of 32 characters
  // holds beside its terminator.
  EXPECT_EQ(item.font.lfFaceName, std::string(31, 'F'));
  EXPECT_EQ(item.font.lfHeight, 0);
  // With no style chosen, the weight falls back to kNormalWeight and italic is cleared; the former
  // bold italic does not survive. The character set is not part of this step and stays Russian.
  EXPECT_EQ(item.font.lfWeight, kNormalWeight);
  EXPECT_EQ(item.font.lfItalic, 0);
  EXPECT_EQ(item.font.lfUnderline, 1);
  EXPECT_EQ(item.font.lfStrikeOut, 0);
  EXPECT_EQ(item.font.lfCharSet, CharSet::Russian);
  EXPECT_EQ(item.colour, MakeColorRef(1, 2, 3));

  // The same choices are stored again with more fields filled in. A size of 14 is written as
  // height -14, and the style value is unpacked into weight 600 and the italic flag.
  choices.sizeText = "14";
  choices.styleData = StyleData(600, true);
  choices.strikeOut = true;
  choices.colourIndex = 1;
  StoreFontChoices(item, choices);
  EXPECT_EQ(item.font.lfHeight, -14);
  EXPECT_EQ(item.font.lfWeight, 600);
  EXPECT_EQ(item.font.lfItalic, 1);
  EXPECT_EQ(item.font.lfStrikeOut, 1);
  EXPECT_EQ(item.colour, MakeColorRef(128, 0, 0));
}

TEST(FontChoiceTest, TheSystemCatalogueListsFacesWithTheirStylesAndScripts) {
  auto catalogue = MakeSystemFontCatalogue();
  std::vector<std::string> faces = catalogue->Faces(CharSet::Ansi);
  // The result depends on the fonts of the machine, so a system without any skips the test instead
  // of failing it. The checks below state only properties that must hold for whatever is
  // installed.
  if (faces.empty()) GTEST_SKIP() << "no scalable fonts installed";
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  // Asking for the default character set has to give the same list as asking for ANSI.
  EXPECT_EQ(catalogue->Faces(CharSet::Default), faces);
  for (const std::string& face : faces) {
    std::vector<FontStyleEntry> styles = catalogue->Styles(face, CharSet::Ansi);
    EXPECT_FALSE(styles.empty()) << face;
    for (const FontStyleEntry& style : styles) {
      EXPECT_GE(style.weight, 1) << face << " " << style.name;
      EXPECT_LE(style.weight, 1000) << face << " " << style.name;
    }
    std::vector<FontScriptEntry> scripts = catalogue->Scripts(face);
    // The faces were requested for ANSI, so each one must also offer the matching script entry;
    // otherwise a face could be listed without a script to select for it.
    EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(),
                            [](const FontScriptEntry& s) { return s.charSet == CharSet::Ansi && s.name == "Western"; }))
        << face;
  }
  // An unknown face gives an empty list, so callers must not take a first style for granted.
  EXPECT_TRUE(catalogue->Styles("No Such Face Anywhere", CharSet::Ansi).empty());
}

// --- Fonts and LogFont records ---------------------------------------------

TEST(LogFontTest, FontsCarryTheSizeInPointsWhateverTheSignOfTheHeight) {
  // The heights are points, and the sign is dropped on the way into the font: both -12 and 12 make
  // a 12 point font. On the way back the height is written as negative, so 12 returns as -12.
  struct Case {
    int height, weight;
    bool italic, underline, strike;
  } cases[] = {{-12, 400, false, false, false}, {12, 700, true, false, true}, {-9, 300, false, true, false}};
  for (const Case& c : cases) {
    LogFont font;
    font.lfHeight = c.height;
    font.lfWeight = c.weight;
    font.lfItalic = c.italic;
    font.lfUnderline = c.underline;
    font.lfStrikeOut = c.strike;
    font.lfFaceName = "DejaVu Sans";
    font.lfCharSet = CharSet::Greek;
    wxFont made = MakeFontFromLogFont(font);
    EXPECT_DOUBLE_EQ(made.GetFractionalPointSize(), std::abs(c.height));
    // The source record is handed over along with the font, and its character set has to come back
    // unchanged.
    LogFont back = LogFontFromFont(made, font);
    EXPECT_EQ(back.lfHeight, -std::abs(c.height));
    EXPECT_EQ(back.lfWeight, c.weight);
    EXPECT_EQ(back.lfItalic != 0, c.italic);
    EXPECT_EQ(back.lfUnderline != 0, c.underline);
    EXPECT_EQ(back.lfStrikeOut != 0, c.strike);
    EXPECT_EQ(back.lfCharSet, CharSet::Greek);
    EXPECT_EQ(back.lfFaceName, "DejaVu Sans");
  }
}

// --- Buttons -----------------------------------------------------------------

TEST_F(ButtonTest, FontButtonDefaultsToElevenPointArialInBlack) {
  auto* button = new FontButton(frame_, wxID_ANY, "Aa");
  // These defaults hold before SetLogFont is called. Colour 0 is black.
  EXPECT_EQ(button->GetLogFont().lfHeight, -11);
  EXPECT_EQ(button->GetLogFont().lfFaceName, "Arial");
  EXPECT_EQ(button->GetLogFont().lfWeight, 0);
  EXPECT_EQ(button->GetColour(), 0u);
  LogFont font;
  font.lfHeight = -20;
  button->SetLogFont(font, MakeColorRef(0, 0, 255));
  EXPECT_EQ(button->GetLogFont(), font);
  EXPECT_EQ(button->GetColour(), MakeColorRef(0, 0, 255));
}

TEST_F(ButtonTest, FontButtonDrawsItsCaptionAtItsPointSizeCentredOnTheBaseline) {
  auto* button = new FontButton(frame_, wxID_ANY, "HHHH", wxDefaultPosition, wxSize(200, 80));
  // The client area is fixed at 200x80 so that its centre is (100, 40), the point the position
  // checks below are computed from.
  button->SetClientSize(200, 80);
  // This button paints its own background in the button face colour, so ink is measured against
  // that colour and not against the marker.
  const wxColour face = platform::ui::ToWxColour(platform::ui::GetSysColour(platform::ui::SysColour::ButtonFace));
  std::map<int, wxRect> ink;
  // Two sizes are drawn so that the test can compare them with each other as well as with the
  // expected em.
  for (int height : {-12, -24}) {
    LogFont font;
    font.lfHeight = height;
    font.lfFaceName = "DejaVu Sans";
    button->SetLogFont(font, MakeColorRef(255, 0, 0));
    int ppiY = 0;
    wxImage image = Paint(*button, &ppiY);
    EXPECT_EQ(Pixel(image, 0, 0), face);
    EXPECT_EQ(Pixel(image, 199, 79), face);
    ink[height] = InkBox(image, face);
    ASSERT_FALSE(ink[height].IsEmpty());
    // Capitals stand on the baseline at the centre: their ink ends there.
    EXPECT_NEAR(ink[height].GetBottom(), 39, 1) << height;
    EXPECT_NEAR(ink[height].x + ink[height].width / 2.0, 100, 2) << height;
    // A capital is about 0.7 of the em, the em being the size in points at ppiY.
    const double em = std::abs(height) * ppiY / 72.0;
    // At 96 pixels per inch, for example, 24 points give an em of 32 pixels, so the capitals must
    // be between 19.2 and 27.2 pixels tall. The range leaves room for rounding and hinting, yet it
    // is narrow enough to catch a height taken as pixels instead of points at that resolution.
    EXPECT_GT(ink[height].height, 0.6 * em) << height;
    EXPECT_LT(ink[height].height, 0.85 * em) << height;
  }
  // Doubling the point size has to double the ink. The tolerance is needed because both heights
  // are whole pixels.
  EXPECT_NEAR(double(ink[-24].height) / ink[-12].height, 2.0, 0.25);
}

TEST_F(ButtonTest, ColourSwatchLeavesTheConvertedBorderUnpaintedInsideItsFrame) {
  // The inset is the border converted from twips, 1440 to the inch, plus one pixel for the frame.
  // At 96 dpi, 40 twips are 40 * 96 / 1440 = 2.67, rounded to 3, so the inset is 4 and a 40x20
  // client leaves 32x12. At 600 dpi it is 17 + 1 = 18, which leaves 64x24 of 100x60. A zero border
  // still keeps the frame's pixel.
  struct Case {
    wxRect client;
    int border;
    wxSize ppi;
    wxRect expected;
  } cases[] = {
      {{0, 0, 40, 20}, 40, {96, 96}, {4, 4, 32, 12}},       // 40 twips at 96 dpi: 2.67 rounds to 3
      {{0, 0, 100, 60}, 40, {600, 600}, {18, 18, 64, 24}},  // 16.67 rounds to 17
      {{0, 0, 100, 60}, 40, {96, 600}, {4, 18, 92, 24}},    // each direction by its own resolution
      {{0, 0, 40, 20}, 0, {96, 96}, {1, 1, 38, 18}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourButton::SwatchRect(c.client, c.border, c.ppi), c.expected) << c.border << " " << c.ppi.x;

  auto* button = new ColourButton(frame_, wxID_ANY);
  EXPECT_EQ(button->GetColour(), 0u);
  EXPECT_EQ(button->GetBorder(), 40);
  button->SetClientSize(40, 20);
  button->SetColour(MakeColorRef(255, 0, 0));
  // The border in pixels depends on the resolution, so it is taken from a memory DC like the one
  // Paint draws on. This keeps the expected swatch right on displays that are not 96 dpi.
  wxBitmap probe(1, 1);
  wxMemoryDC probeDc(probe);
  const wxRect swatch = ColourButton::SwatchRect(wxRect(0, 0, 40, 20), 40, probeDc.GetPPI());
  wxImage image = Paint(*button);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 20; ++y) {
      // Three zones are expected: a black outline on the outermost pixels, the colour inside the
      // swatch, and between them a gap that DrawItem must leave untouched.
      const bool frame = x == 0 || y == 0 || x == 39 || y == 19;
      const wxColour expected = frame ? *wxBLACK : swatch.Contains(x, y) ? *wxRED : kUnpainted;
      ASSERT_EQ(Pixel(image, x, y), expected) << x << "," << y;
    }
}

TEST_F(ButtonTest, StaticButtonWritesAtTheOriginByItsAlignmentAndPaintsNoBackground) {
  auto* button = new StaticButton(frame_, wxID_ANY, "HIH", wxDefaultPosition, wxSize(120, 40));
  button->SetClientSize(120, 40);
  button->SetColour(MakeColorRef(0, 0, 255));
  EXPECT_EQ(button->GetAlign(), TextAlign::Left | TextAlign::Top);
  // The alignment says which point of the text sits on (0, 0). Right, bottom and baseline
  // alignment therefore move the text left of or above the window, where nothing of it can be
  // seen.
  struct Case {
    int align;
    bool visible;  // text placed about (0, 0) lies inside the window
  } cases[] = {
      {TextAlign::Left | TextAlign::Top, true},
      {TextAlign::Center | TextAlign::Top, true},  // the right half shows
      {TextAlign::Right | TextAlign::Top, false},
      {TextAlign::Left | TextAlign::Bottom, false},
      {TextAlign::Left | TextAlign::Baseline, false},  // capitals stand above the baseline
  };
  for (const Case& c : cases) {
    button->SetAlign(c.align);
    EXPECT_EQ(button->GetAlign(), c.align);
    wxImage image = Paint(*button);
    wxRect ink = InkBox(image, kUnpainted);
    EXPECT_EQ(!ink.IsEmpty(), c.visible) << c.align;
    if (!ink.IsEmpty()) {
      EXPECT_LT(ink.x, 4) << c.align;
      EXPECT_LT(ink.y, 8) << c.align;
      // The far corner keeps the marker colour, which shows that the button draws text only and
      // fills no background.
      EXPECT_EQ(Pixel(image, 119, 39), kUnpainted);
    }
  }
}

TEST(BitmapAlignTest, TheFlagsPlaceTheBitmapIndependentlyInEachDirection) {
  // A 20x10 bitmap in a 100x50 window leaves 80 by 40 free. Without flags the whole free space
  // goes before the bitmap, giving (80, 40); centring takes half of it, giving (40, 20); left and
  // top take none.
  struct Case {
    int align;
    wxPoint expected;
  } cases[] = {
      {0, {80, 40}},  // bottom right
      {BitmapAlign::HCentre | BitmapAlign::VCentre, {40, 20}},
      {BitmapAlign::Left | BitmapAlign::Top, {0, 0}},
      {BitmapAlign::Left, {0, 40}},
      {BitmapAlign::HCentre | BitmapAlign::Top, {40, 0}},
      {BitmapAlign::Left | BitmapAlign::HCentre | BitmapAlign::VCentre, {0, 20}},  // left wins over centred
  };
  for (const Case& c : cases)
    EXPECT_EQ(BaseBitmap::AlignedPosition(wxSize(100, 50), wxSize(20, 10), c.align), c.expected) << c.align;
}

// Bitmap resources of two test modules.
class BitmapResourcesTest : public ButtonTest {
protected:
  void SetUp() override {
    ButtonTest::SetUp();
    // A loader answers an id it does not have with an invalid bitmap, which lets the search go on
    // to the next module. Id 7 exists in both modules at different sizes, so a test can tell from
    // the size which module answered.
    BitmapResources::Instance().Add("first", [](int id) {
      if (id == 7) return SolidBitmap(20, 10, *wxRED);
      if (id == 8) return LeftHalfWhite(*wxBLUE);   // a picture white in its left half
      if (id == 9) return LeftHalfWhite(*wxBLACK);  // its mask
      return wxBitmap();
    });
    BitmapResources::Instance().Add("second", [](int id) {
      if (id == 7 || id == 11) return SolidBitmap(6, 4, *wxGREEN);
      return wxBitmap();
    });
  }
  void TearDown() override {
    // The registry is a single shared instance that outlives the fixture, so modules left in it
    // would answer lookups in later tests. One test has already removed "first" by this point, so
    // Remove also runs for a name that is no longer registered.
    BitmapResources::Instance().Remove("first");
    BitmapResources::Instance().Remove("second");
    ButtonTest::TearDown();
  }
};

TEST_F(BitmapResourcesTest, BitmapsAreFoundAlongTheModulesInLoadOrder) {
  // Id 7 is taken from the module added first and 11 falls through to the second. Once "first" is
  // removed, id 7 resolves to the 6x4 bitmap of "second".
  EXPECT_EQ(BitmapResources::Instance().Load(7).GetSize(), wxSize(20, 10));
  EXPECT_EQ(BitmapResources::Instance().Load(11).GetSize(), wxSize(6, 4));
  EXPECT_FALSE(BitmapResources::Instance().Load(12).IsOk());
  BitmapResources::Instance().Remove("first");
  EXPECT_EQ(BitmapResources::Instance().Load(7).GetSize(), wxSize(6, 4));
}

TEST_F(BitmapResourcesTest, BaseBitmapCopiesItsBitmapToTheAlignedPlaceOnly) {
  auto* bitmap = new BaseBitmap(frame_, wxID_ANY, wxDefaultPosition, wxSize(100, 50));
  bitmap->SetClientSize(100, 50);
  // The control is painted before any bitmap is set, which must leave the whole area untouched.
  EXPECT_EQ(InkBox(Paint(*bitmap), kUnpainted), wxRect());  // nothing without a bitmap

  bitmap->SetBitmap(7);
  auto* sized = new BaseBitmap(frame_, wxID_ANY);  // a window that takes its bitmap's size
  sized->SetBitmap(7);
  EXPECT_EQ(sized->GetBestSize(), wxSize(20, 10));
  wxImage image = Paint(*bitmap);
  // The default alignment puts the 20x10 bitmap at the bottom right, 100 - 20 = 80 and 50 - 10 =
  // 40. The ink box equals the bitmap exactly, so nothing around it was painted.
  EXPECT_EQ(InkBox(image, kUnpainted), wxRect(80, 40, 20, 10));
  EXPECT_EQ(Pixel(image, 85, 45), *wxRED);

  bitmap->SetAlign(BitmapAlign::HCentre | BitmapAlign::VCentre);
  EXPECT_EQ(InkBox(Paint(*bitmap), kUnpainted), wxRect(40, 20, 20, 10));

  bitmap->SetBitmap(12);  // no module has it: the old bitmap is gone too
  EXPECT_FALSE(bitmap->GetBitmap().IsOk());
  EXPECT_EQ(InkBox(Paint(*bitmap), kUnpainted), wxRect());
}

TEST_F(BitmapResourcesTest, MaskedBitmapShowsTheFaceWhereTheMaskIsWhite) {
  auto* bitmap = new MaskedBitmap(frame_, wxID_ANY, wxDefaultPosition, wxSize(40, 20));
  bitmap->SetClientSize(40, 20);
  bitmap->SetAlign(BitmapAlign::Left | BitmapAlign::Top);
  bitmap->SetBitmap(8);
  EXPECT_EQ(InkBox(Paint(*bitmap), kUnpainted), wxRect());  // no mask: nothing at all
  bitmap->SetMask(9);
  // Picture and mask are both white in columns 0 to 9, so the face shows there. In columns 10 to
  // 19 the mask is black and the blue picture shows. The last two probes, at x = 30 and at y = 15,
  // lie outside the 20x10 bitmap and must keep the marker.
  wxImage image = Paint(*bitmap);
  const wxColour face = platform::ui::ToWxColour(platform::ui::GetSysColour(platform::ui::SysColour::ButtonFace));
  EXPECT_EQ(Pixel(image, 2, 5), face);
  EXPECT_EQ(Pixel(image, 15, 5), *wxBLUE);
  EXPECT_EQ(Pixel(image, 30, 5), kUnpainted);
  EXPECT_EQ(Pixel(image, 5, 15), kUnpainted);
}

TEST(MaskedBitmapTest, CombiningFollowsTheRasterOperationBitByBit) {
  // Where the mask is white the result is face | ~picture; where it is black the picture passes
  // unchanged. Picture 0x0F with face 0x80 gives 0xF0 | 0x80 = 0xF0, and 0xF0 with face 0x03 gives
  // 0x0F | 0x03 = 0x0F. So the plain face appears only where the picture is white as well.
  struct Case {
    unsigned char picture, mask, face, expected;
  } cases[] = {
      {0x00, 0x00, 0x80, 0x00},  // mask black: the picture
      {0x5A, 0x00, 0x80, 0x5A},
      {0xFF, 0xFF, 0x80, 0x80},  // mask and picture white: the face
      {0x0F, 0xFF, 0x80, 0xF0},  // mask white, picture not: face | ~picture
      {0xF0, 0xFF, 0x03, 0x0F},
  };
  for (const Case& c : cases) {
    wxImage picture(1, 1), mask(1, 1);
    picture.SetRGB(0, 0, c.picture, c.picture, c.picture);
    mask.SetRGB(0, 0, c.mask, c.mask, c.mask);
    wxImage work = MaskedBitmap::Combine(picture, mask, MakeColorRef(c.face, c.face, c.face));
    EXPECT_EQ(work.GetRed(0, 0), c.expected) << int(c.picture) << " " << int(c.mask);
    EXPECT_EQ(work.GetBlue(0, 0), c.expected) << int(c.picture) << " " << int(c.mask);
  }
  // A grey mask pixel is not white, and beyond a smaller mask counts as black.
  wxImage picture(2, 1), mask(1, 1);
  // The first pixel has a mask of 0xFE and the second lies past the one-pixel mask. Both must keep
  // the picture's 0x0F; if either counted as white, it would become 0xF0.
  picture.SetRGB(0, 0, 0x0F, 0x0F, 0x0F);
  picture.SetRGB(1, 0, 0x0F, 0x0F, 0x0F);
  mask.SetRGB(0, 0, 0xFE, 0xFE, 0xFE);
  wxImage work = MaskedBitmap::Combine(picture, mask, MakeColorRef(0x80, 0x80, 0x80));
  EXPECT_EQ(work.GetRed(0, 0), 0x0F);
  EXPECT_EQ(work.GetRed(1, 0), 0x0F);
}

TEST_F(ButtonTest, AClickOrTheSpaceKeySendsTheButtonCommand) {
  auto* button = new ColourButton(frame_, 4711, wxPoint(0, 0), wxSize(40, 20));
  button->SetClientSize(40, 20);
  frame_->Show();  // the mouse is captured only by a shown window
  // Lets wx process the pending events from showing the frame before the mouse events are sent.
  wxYield();
  int clicks = 0;
  // The handler sits on the frame, not on the button, so it also shows that the command event
  // travels up to the parent with the button's id.
  frame_->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
    EXPECT_EQ(event.GetId(), 4711);
    ++clicks;
  });
  // Builds a mouse event and hands it straight to the button's handler, so the test does not
  // depend on the real pointer. Positions are relative to the button, and a negative x is
  // therefore outside it.
  auto mouse = [&](wxEventType type, int x, int y) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  };
  mouse(wxEVT_LEFT_DOWN, 5, 5);
  mouse(wxEVT_LEFT_UP, 10, 10);
  // A click needs a press followed by a release inside the button, and the two positions may
  // differ. The count is cumulative, so the later checks for 1 show that nothing more was sent.
  EXPECT_EQ(clicks, 1);
  mouse(wxEVT_LEFT_DOWN, 5, 5);
  mouse(wxEVT_LEFT_UP, -5, 10);  // released outside: no click
  EXPECT_EQ(clicks, 1);
  mouse(wxEVT_LEFT_UP, 10, 10);  // a release without a press
  EXPECT_EQ(clicks, 1);
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_SPACE;
  key.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(key);
  EXPECT_EQ(clicks, 2);
}

// --- Colour combo box ----------------------------------------------------------

TEST_F(ButtonTest, ColourComboBoxKeepsAColourPerItemAndFramesTheSelectedSwatch) {
  auto* combo = new ChooseColourComboBox(frame_, wxID_ANY);
  combo->AddColour(MakeColorRef(255, 0, 0));
  combo->AddColour(MakeColorRef(0, 0, 128));
  ASSERT_EQ(combo->GetCount(), 2u);
  // The items carry no text; the colour kept for each index is their only content.
  EXPECT_EQ(combo->GetString(0), "");
  EXPECT_EQ(combo->GetColour(1), MakeColorRef(0, 0, 128));
  EXPECT_EQ(combo->OnMeasureItem(0), combo->GetClientSize().y);

  // FindClass knows only classes registered through wx's class macros, so this fails if the class
  // loses its declaration there or names another base.
  wxClassInfo* info = wxClassInfo::FindClass("ChooseColourComboBox");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxOwnerDrawnComboBox)));

  for (bool selected : {false, true}) {
    wxBitmap bitmap(30, 12, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(wxBrush(kUnpainted));
      dc.Clear();
      ChooseColourComboBox::DrawSwatch(dc, wxRect(0, 0, 30, 12), MakeColorRef(255, 0, 0), selected);
    }
    wxImage image = bitmap.ConvertToImage();
    int framePixels = 0;
    for (int x = 0; x < 30; ++x)
      for (int y = 0; y < 12; ++y) {
        // The frame lies one pixel inside the edge: in a 30x12 item it covers columns 1 and 28 and
        // rows 1 and 10, 72 pixels in all. Everything off the frame must be the plain colour,
        // selected or not.
        const bool onFrame = ((x == 1 || x == 28) && y >= 1 && y <= 10) || ((y == 1 || y == 10) && x >= 1 && x <= 28);
        if (onFrame) {
          if (Pixel(image, x, y) != *wxRED) ++framePixels;
        } else {
          ASSERT_EQ(Pixel(image, x, y), *wxRED) << x << "," << y << " selected " << selected;
        }
      }
    if (selected)
      EXPECT_GT(framePixels, 10);
    else
      EXPECT_EQ(framePixels, 0);
  }
}

// --- Fonts page ----------------------------------------------------------------

// Three Western faces and one Symbol face; only Alpha has Cyrillic.
class FakeCatalogue : public FontCatalogue {
public:
  // Every character set other than Symbol and Russian gets the three Western faces, the default
  // set included. The names are in fixed order, and tests rely on Alpha being the first.
  std::vector<std::string> Faces(int charSet) const override {
    if (charSet == CharSet::Symbol) return {"Symbol"};
    if (charSet == CharSet::Russian) return {"Alpha"};
    return {"Alpha", "Beta", "Gamma"};
  }
  // The character set is ignored. Beta has neither bold nor italic, which forces the page to fall
  // back to the nearest style, and any other face, Gamma for one, has the single style Book.
  std::vector<FontStyleEntry> Styles(const std::string& face, int) const override {
    if (face == "Alpha") return {{"Regular", 400, false}, {"Bold", 700, false}, {"Italic", 400, true}, {"Bold Italic", 700, true}};
    if (face == "Beta") return {{"Light", 300, false}, {"Regular", 400, false}};
    return {{"Book", 400, false}};
  }
  // The order fixes the indexes in the script list: for Alpha, index 1 is Cyrillic.
  std::vector<FontScriptEntry> Scripts(const std::string& face) const override {
    if (face == "Alpha") return {{"Western", CharSet::Ansi}, {"Cyrillic", CharSet::Russian}};
    if (face == "Symbol") return {{"Symbol", CharSet::Symbol}};
    return {{"Western", CharSet::Ansi}};
  }
};

FontSelector Item(const std::string& name, const std::string& face, int height, int weight, bool italic,
                  ColorRef colour, int charSet = CharSet::Ansi) {
  FontSelector item;
  item.name = name;
  item.description = name + " text";
  item.font.lfFaceName = face;
  item.font.lfHeight = height;
  item.font.lfWeight = weight;
  item.font.lfItalic = italic;
  item.font.lfCharSet = static_cast<uint8_t>(charSet);
  item.colour = colour;
  return item;
}

class FontsPageTest : public ButtonTest {
protected:
  void SetUp() override {
    ButtonTest::SetUp();
    // Each item sets up a different mismatch with the catalogue. Labels is bold in a face without
    // bold and has an unlisted colour; Titles has an unknown face, the default character set and a
    // size missing from the list; Axes has its face name in lower case.
    items_ = {Item("Labels", "Beta", -12, 700, false, MakeColorRef(130, 0, 0)),
              Item("Titles", "Missing Face", -13, 400, false, MakeColorRef(200, 200, 200), CharSet::Default),
              Item("Axes", "alpha", -10, 700, true, MakeColorRef(0, 0, 255))};
    items_[2].font.lfUnderline = 1;
    // The items must be complete before this line, because the page shows the first one during
    // construction and writes back to it at once.
    page_ = new FontsDlg(frame_, items_, "", std::make_shared<FakeCatalogue>());
  }
  void Select(int item) {
    // Setting the selection from code sends no event in wx, so the page's handler has to be called
    // as well.
    page_->ItemList()->SetSelection(item);
    page_->SetItemSelection();
  }
  std::vector<wxString> Strings(wxChoice* list) {
    std::vector<wxString> strings;
    for (unsigned i = 0; i < list->GetCount(); ++i) strings.push_back(list->GetString(i));
    return strings;
  }
  std::vector<FontSelector> items_;
  FontsDlg* page_ = nullptr;
};

TEST_F(FontsPageTest, StartsOnTheFirstItemWithItsFaceSizeNearestStyleAndSwatch) {
  ASSERT_EQ(page_->ItemList()->GetCount(), 3u);
  EXPECT_EQ(page_->ItemList()->GetString(2), "Axes");
  EXPECT_EQ(page_->ItemList()->GetSelection(), 0);
  EXPECT_EQ(page_->SizeBox()->GetCount(), 16u);
  EXPECT_EQ(page_->SizeBox()->GetString(15), "72");
  EXPECT_EQ(page_->ColourList()->GetCount(), 20u);
  EXPECT_EQ(page_->Description()->GetLabel(), "Labels text");

  EXPECT_EQ(page_->FaceList()->GetStringSelection(), "Beta");
  EXPECT_EQ(page_->SizeBox()->GetValue(), "12");
  EXPECT_EQ(page_->SizeBox()->GetSelection(), 4);
  EXPECT_EQ(page_->ColourList()->GetSelection(), 1);  // (130, 0, 0) shows (128, 0, 0)
  EXPECT_EQ(Strings(page_->StyleList()), (std::vector<wxString>{"Light", "Regular"}));
  // The item asks for 700: Light is 400 away and Regular 300, so Regular is selected.
  EXPECT_EQ(page_->StyleList()->GetStringSelection(), "Regular");  // nearest to bold
  EXPECT_EQ(Strings(page_->ScriptList()), (std::vector<wxString>{"Western"}));
  EXPECT_EQ(page_->ScriptList()->GetSelection(), 0);

  // The page works on the items: the shown choices are stored at once.
  EXPECT_EQ(items_[0].font.lfWeight, 400);
  EXPECT_EQ(items_[0].colour, MakeColorRef(128, 0, 0));
  EXPECT_EQ(page_->Sample()->GetLogFont(), items_[0].font);
  EXPECT_EQ(page_->Sample()->GetColour(), items_[0].colour);
  EXPECT_EQ(page_->Sample()->GetLabel(), "AaBbCcXxYyZz");
}

TEST_F(FontsPageTest, AMissingFaceShowsTheFirstFaceAndAnUnlistedSizeStaysInTheBox) {
  Select(1);
  EXPECT_EQ(items_[1].font.lfCharSet, CharSet::Ansi);  // the default character set becomes ANSI
  EXPECT_EQ(page_->FaceList()->GetStringSelection(), "Alpha");
  EXPECT_EQ(items_[1].font.lfFaceName, "Alpha");
  EXPECT_EQ(page_->SizeBox()->GetValue(), "13");
  // 13 is not in the list, so the box has text but no selection. The size must therefore be read
  // from the text, as CurrentSizeText does, and not from the selected entry.
  EXPECT_EQ(page_->SizeBox()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(page_->CurrentSizeText(), "13");
  EXPECT_EQ(items_[1].font.lfHeight, -13);
  EXPECT_EQ(page_->ColourList()->GetSelection(), 19);  // (200, 200, 200) shows white
  EXPECT_EQ(items_[1].colour, MakeColorRef(255, 255, 255));
  EXPECT_EQ(page_->Description()->GetLabel(), "Titles text");
}

TEST_F(FontsPageTest, TheItemsStyleAndEffectsAreShownAndAFaceChangeKeepsTheNearestStyle) {
  Select(2);
  EXPECT_EQ(page_->FaceList()->GetStringSelection(), "Alpha");  // faces match whatever their case
  EXPECT_EQ(page_->StyleList()->GetStringSelection(), "Bold Italic");
  EXPECT_TRUE(page_->UnderlineBox()->GetValue());
  EXPECT_FALSE(page_->StrikeOutBox()->GetValue());
  EXPECT_EQ(items_[2].font.lfFaceName, "Alpha");

  page_->FaceList()->SetStringSelection("Beta");
  // The handler refills the styles for Beta and looks for the former 700 italic. Neither style is
  // italic, so weight alone decides: Regular is 300 away and Light 400. The underline does not
  // depend on the face and stays set.
  page_->OnSelchangeFontlist();
  EXPECT_EQ(page_->StyleList()->GetStringSelection(), "Regular");  // no italic: the closer weight to 700
  EXPECT_EQ(items_[2].font.lfFaceName, "Beta");
  EXPECT_EQ(items_[2].font.lfWeight, 400);
  EXPECT_EQ(items_[2].font.lfItalic, 0);
  EXPECT_EQ(items_[2].font.lfUnderline, 1);
}

TEST_F(FontsPageTest, AScriptChangeRefillsTheFacesForTheNewCharacterSet) {
  Select(2);
  // ScriptData runs parallel to the script list: the entry at the selected index is the character
  // set to store, so both must be filled in the same order.
  ASSERT_EQ(page_->ScriptData(), (std::vector<int>{CharSet::Ansi, CharSet::Russian}));
  page_->ScriptList()->SetSelection(1);
  page_->OnSelchangeScriptlist();
  EXPECT_EQ(items_[2].font.lfCharSet, CharSet::Russian);
  // Only Alpha has Russian, so the face list shrinks to it. The refill must not lose the script
  // just chosen, which the last check confirms.
  EXPECT_EQ(Strings(page_->FaceList()), (std::vector<wxString>{"Alpha"}));
  EXPECT_EQ(page_->ScriptList()->GetStringSelection(), "Cyrillic");
}

TEST_F(FontsPageTest, SizesTypedOrChosenAndTheEffectsAndColourGoIntoTheItem) {
  Select(2);
  // ChangeValue, unlike SetValue, sends no text event, so the handler runs only when the test
  // calls it.
  page_->SizeBox()->ChangeValue("15");
  page_->OnEditchangeFontsize();
  EXPECT_EQ(items_[2].font.lfHeight, -15);
  page_->SizeBox()->ChangeValue("big");
  page_->OnEditchangeFontsize();
  // Text without a number is stored as height 0; the former -15 is not kept.
  EXPECT_EQ(items_[2].font.lfHeight, 0);

  page_->SizeBox()->SetSelection(page_->SizeBox()->FindString("36"));
  // Choosing from the list has its own handler, separate from the one for typing, and both have to
  // end in the same stored height.
  page_->OnSelendokFontsize();
  EXPECT_EQ(items_[2].font.lfHeight, -36);

  page_->StrikeOutBox()->SetValue(true);
  page_->ColourList()->SetSelection(5);
  page_->UpdateSample();
  EXPECT_EQ(items_[2].font.lfStrikeOut, 1);
  EXPECT_EQ(items_[2].colour, MakeColorRef(0, 192, 0));
  EXPECT_EQ(page_->Sample()->GetLogFont(), items_[2].font);

  // Another item's choices are its own.
  Select(0);
  // Going back to the first item reloads its own values, and the changed third item keeps its -36.
  EXPECT_EQ(page_->SizeBox()->GetValue(), "12");
  EXPECT_FALSE(page_->StrikeOutBox()->GetValue());
  EXPECT_EQ(items_[2].font.lfHeight, -36);
}

TEST_F(FontsPageTest, TheControlsNotificationsRunTheirHandlers) {
  // Sends a command event to the control's own handler with the control's id and object set, as a
  // real notification would have. This tests the connection between control and handler, which the
  // tests above bypass by calling the handlers themselves.
  auto send = [](wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
  };
  page_->ItemList()->SetSelection(2);
  send(page_->ItemList(), wxEVT_LISTBOX);
  EXPECT_EQ(page_->Description()->GetLabel(), "Axes text");

  page_->StyleList()->SetStringSelection("Bold");
  send(page_->StyleList(), wxEVT_CHOICE);
  EXPECT_EQ(items_[2].font.lfItalic, 0);

  page_->UnderlineBox()->SetValue(false);
  send(page_->UnderlineBox(), wxEVT_CHECKBOX);
  EXPECT_EQ(items_[2].font.lfUnderline, 0);

  page_->ColourList()->SetSelection(12);
  send(page_->ColourList(), wxEVT_COMBOBOX);
  EXPECT_EQ(items_[2].colour, MakeColorRef(0, 0, 255));

  page_->SizeBox()->ChangeValue("17");
  send(page_->SizeBox(), wxEVT_TEXT);
  EXPECT_EQ(items_[2].font.lfHeight, -17);

  page_->FaceList()->SetStringSelection("Gamma");
  send(page_->FaceList(), wxEVT_CHOICE);
  EXPECT_EQ(items_[2].font.lfFaceName, "Gamma");
  // Gamma has a single style, so it is selected whatever the style was before.
  EXPECT_EQ(page_->StyleList()->GetStringSelection(), "Book");

  // Gamma offers only the Western script. Alpha has to be selected again first, or the list would
  // have no index 1 to choose.
  page_->FaceList()->SetStringSelection("Alpha");
  send(page_->FaceList(), wxEVT_CHOICE);
  page_->ScriptList()->SetSelection(1);
  send(page_->ScriptList(), wxEVT_CHOICE);
  EXPECT_EQ(items_[2].font.lfCharSet, CharSet::Russian);
}

TEST_F(ButtonTest, AnEmptyFontsPageStoresNothing) {
  std::vector<FontSelector> none;
  auto* page = new FontsDlg(frame_, none, "", std::make_shared<FakeCatalogue>());
  EXPECT_EQ(page->ItemList()->GetCount(), 0u);
  // The catalogue does have faces, but without an item the list stays empty.
  EXPECT_TRUE(page->FaceList()->IsEmpty());
  // Both handlers run here without a current item, so they must check for one before they touch
  // the item list.
  page->UpdateSample();
  page->OnSelchangeScriptlist();
  EXPECT_TRUE(none.empty());
}

// --- Folder picker -------------------------------------------------------------

TEST(BrowseFolderTest, CancelKeepsThePathAndAnswersFalse) {
  int asked = 0;
  wxString path = "/somewhere";
  // The chooser stands in for the folder dialog, so no window opens. An empty optional means that
  // the user cancelled.
  auto cancel = [&](wxWindow*, const wxString& title, const wxString& start) -> std::optional<wxString> {
    ++asked;
    EXPECT_EQ(title, "Data Folder");
    EXPECT_EQ(start, "/somewhere");
    return std::nullopt;
  };
  // On cancel the caller's path must stay as it was, since it is passed by reference and is also
  // the place for a result.
  EXPECT_FALSE(BrowseFolder(nullptr, "Data Folder", path, false, cancel));
  EXPECT_EQ(path, "/somewhere");
  EXPECT_EQ(asked, 1);
}

TEST(BrowseFolderTest, AChosenFolderReplacesThePathWithinTheRootWhenAsked) {
  TempFolder folder;
  const wxString root = wxString::FromUTF8(folder.File("root"));
  std::filesystem::create_directories(folder.Path() / "root" / "inner");
  const wxString inner = wxString::FromUTF8(folder.File("root/inner"));
  // The outside folder is the parent of root, so it exists but does not lie within the root.
  const wxString outside = wxString::FromUTF8(folder.Path().string());
  struct Case {
    wxString path;
    bool rootAtPath;
    std::vector<wxString> answers;
    wxString expected;
    int asked;
  } cases[] = {
      {root, false, {outside}, outside, 1},
      {root, true, {inner}, inner, 1},
      {root, true, {root}, root, 1},
      {root, true, {outside, inner}, inner, 2},  // outside the root: asked again
      {root + "/missing", true, {outside}, outside, 1},  // no such folder: no root
  };
  for (const Case& c : cases) {
    size_t asked = 0;
    auto chooser = [&](wxWindow*, const wxString&, const wxString& start) -> std::optional<wxString> {
      EXPECT_EQ(start, c.path);
      // Hands out the prepared answers in turn and then cancels. A picker that keeps rejecting
      // answers thus ends with false and fails the test instead of asking forever.
      return asked < c.answers.size() ? std::optional<wxString>(c.answers[asked++]) : std::nullopt;
    };
    wxString path = c.path;
    EXPECT_TRUE(BrowseFolder(nullptr, "Folder", path, c.rootAtPath, chooser)) << c.path;
    EXPECT_EQ(path, c.expected);
    // The number of questions shows whether an answer was rejected. With the root in force, the
    // outside folder is refused and a second question follows; when the root folder does not
    // exist, the same answer is accepted at once.
    EXPECT_EQ(static_cast<int>(asked), c.asked);
  }
}

TEST(BrowseFolderTest, FoldersWithinARootAreThoseAtOrBelowIt) {
  // The comparison goes by whole path components, not by text: "/a/bc" begins with "/a/b" but is a
  // sibling. Dots are resolved first, so "/a/b/../x" becomes "/a/x" and lies outside. A trailing
  // slash on the root makes no difference, and a folder counts as within itself.
  struct Case {
    const char* root;
    const char* folder;
    bool within;
  } cases[] = {
      {"/a/b", "/a/b/c", true}, {"/a/b", "/a/b", true},     {"/a/b/", "/a/b", true},
      {"/a/b", "/a/bc", false}, {"/a/b", "/a/b/../x", false}, {"/a/b", "/a", false},
      {"/", "/a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFolderWithin(c.root, c.folder), c.within) << c.root << " " << c.folder;
}

}  // namespace
