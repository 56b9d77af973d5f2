/*
 * Checks the tab-separated text form of a material: what is written, what is read back and which
 * texts are refused. Export() gives the full text with its header line, Body() cuts that line off,
 * and Import() reads the rest, because ImportText expects the header to be consumed already. The
 * text is a lossy form, so round trips are compared with an adjusted copy of the source. The last
 * test goes through the clipboard, where the header decides whether a text is offered for pasting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "material/clipboard.h"
#include "material/materials.h"

using namespace material;

namespace {

// A default-constructed archive is in storing direction, and its buffer holds the finished text. A
// failed export is reported here, but the caller still receives whatever was written.
std::string Export(const Material& m) {
  platform::Archive ar;
  EXPECT_TRUE(m.ExportText(ar));
  const auto& b = ar.Buffer();
  return std::string(b.begin(), b.end());
}

// Imports the text after its header line, as the paste does.
bool Import(const std::string& body, Material& m) {
  // An archive built from bytes is in loading direction, which ImportText requires.
  platform::Archive ar(std::vector<uint8_t>(body.begin(), body.end()), "text");
  return m.ImportText(ar);
}

// Text without a line break comes back whole, because npos + 1 wraps to 0.
std::string Body(const std::string& text) { return text.substr(text.find('\n') + 1); }

// Several values are chosen because the text cannot carry them: the extra digits of 12.3456789,
// the error of 0.5, thickness, density and the unit. The round-trip test depends on them differing
// from what an import leaves.
Material Sample() {
  Material m;
  m.name = "Soil sample";
  m.totalWeight = 99.25;
  m.differenceAnalyte = "Silicon";
  m.InsertAnalyte(0, Analyte("Iron oxide", "Fe", "Fe2O3"));
  m.InsertAnalyte(1, Analyte("Silicon", "Si", "SiO2"));
  m.InsertKnown(0, KnownConstituent("H2O", 4.5));
  Standard s(2);
  s.name = "Reference 1";
  s.SetC(0, 12.3456789, 0.5);
  s.SetC(1, 80.0, 0.0);
  s.thickness = 0.5;
  s.density = 2.2;
  m.InsertStandard(0, s);
  m.thicknessUnits = ThicknessMicrometres;
  return m;
}

}  // namespace

TEST(MaterialText, WritesTheTabSeparatedForm) {
  // Numbers are written with up to six significant digits, so 12.3456789 becomes 12.3457 and 80.0
  // becomes 80. The row of column units starts with a tab to leave the name column empty.
  EXPECT_EQ(Export(Sample()),
            "Velrix Material\n"
            "Name\tSoil sample\n"
            "Total Weight\t99.25\n"
            "Difference Analyte\tSilicon\n"
            "Analytes\tElement\tStoichiometry\n"
            "Iron oxide\tFe\tFe2O3\n"
            "Silicon\tSi\tSiO2\n"
            "Known Constituents\tConcentration (wt%)\n"
            "H2O\t4.5 wt%\n"
            "Standards\tIron oxide\tSilicon\n"
            "\tConc.(wt%)\tConc.(wt%)\n"
            "Reference 1\t12.3457\t80\n");
  // Even without entries the headings are written, and the unit row remains as an empty line after
  // Standards. The import refuses a text that lacks that row.
  Material empty;
  empty.name = "Bare";
  EXPECT_EQ(Export(empty),
            "Velrix Material\nName\tBare\nTotal Weight\t100\nDifference Analyte\t\n"
            "Analytes\tElement\tStoichiometry\nKnown Constituents\tConcentration (wt%)\nStandards\n\n");
}

TEST(MaterialText, RoundTripKeepsWhatTheTextCarries) {
  Material source = Sample(), back;
  ASSERT_TRUE(Import(Body(Export(source)), back));
  // Starts from the source and resets just what the text omits, so any other difference is a real
  // loss.
  Material expected = source;
  expected.thicknessUnits = ThicknessNanometres;  // not part of the text
  Standard& s = expected.GetStandard(0);
  s.thickness = 0.0;
  s.density = 1.0;
  s.SetC(0, 12.3457, 0.0);
  s.SetC(1, 80.0, 0.0);
  EXPECT_EQ(back, expected);
}

TEST(MaterialText, EmptyDifferenceAnalyteAndNoAnalytes) {
  Material m;
  m.name = "Plain";
  m.InsertStandard(0, Standard(0));
  m.GetStandard(0).name = "Only";
  Material back;
  // An empty cell must overwrite an earlier difference analyte, not be taken for a missing value.
  back.differenceAnalyte = "stale";
  ASSERT_TRUE(Import(Body(Export(m)), back));
  EXPECT_EQ(back, m);
}

TEST(MaterialText, LooseRowsReadAsTheirCellsSay) {
  std::string body =
      "Name\tM\nTotal Weight\t100\nDifference Analyte\t\nAnalytes\tElement\tStoichiometry\n"
      "A\tFe\tFe1\nB\tNi\tNi1\nC\tCu\tCu1\n"
      "Known Constituents\tConcentration (wt%)\r\nSiO2\t3\r\n"  // CR LF is read too
      "Standards\tA\tB\tC\n\tConc.(wt%)\n"
      "Short\t5\n"              // missing cells repeat the last one
      "Name only\n"             // no cells at all: zeros
      "Long\t1\t2\t3\t4\t5\n"   // extra cells are ignored
      "Junk\tx1\t2\t\n"         // no number reads 0.0
      "\n"
      "After\t9\t9\t9\n";       // after an empty line: ignored
  Material m;
  ASSERT_TRUE(Import(body, m));
  ASSERT_EQ(m.GetNStandards(), 4u);
  // The rows are Short, Name only, Long and Junk. In the last, "x1" and the empty cell both give 0
  // while the 2 between them keeps its column.
  std::vector<std::vector<double>> expected = {{5, 5, 5}, {0, 0, 0}, {1, 2, 3}, {0, 2, 0}};
  for (unsigned s = 0; s < 4; ++s)
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(m.GetStandard(s).GetC(i), expected[s][i]) << s << "," << i;
  EXPECT_EQ(m.GetKnown(0), KnownConstituent("SiO2", 3));
}

TEST(MaterialText, BadTextsAreRefused) {
  // The pieces are shared so that a case departs from a readable text at one spot. The head alone
  // has three lines, too few for any material.
  const std::string head = "Name\tM\nTotal Weight\t100\nDifference Analyte\t\n";
  const std::string analytes = "Analytes\tElement\tStoichiometry\nA\tFe\tFe1\n";
  const std::string knowns = "Known Constituents\tConcentration (wt%)\n";
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty name", "Name\t\nTotal Weight\t100\nDifference Analyte\t\n" + analytes + knowns + "Standards\n\n"},
      {"no name line", "Total Weight\t100\n"},
      {"bad total weight", "Name\tM\nTotal Weight\tmany\nDifference Analyte\t\n" + analytes + knowns + "Standards\n\n"},
      {"fewer than five lines", head},
      {"no analytes header", head + "Analytes\tStoichiometry\n" + knowns + "Standards\n\n"},
      {"no known header", head + analytes},
      {"a bad analyte row", head + analytes + "only one cell\n" + knowns + "Standards\n\n"},
      {"an element of four letters", head + analytes + "B\tFeNi\tFe1\n" + knowns + "Standards\n\n"},
      {"no standards line", head + analytes + knowns + "SiO2\t1 wt%\n"},
      {"a bad known row", head + analytes + knowns + "SiO2\tmuch\nStandards\n\n"},
      {"no unit row", head + analytes + knowns + "Standards\tA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material m;
    // The return value alone is checked; nothing here promises what a material holds after a
    // refused import.
    EXPECT_FALSE(Import(c.body, m));
  }
}

TEST(MaterialText, DirectionOfTheArchiveIsChecked) {
  Material m = Sample();
  // Both calls get an archive of the wrong direction and must return false, with the material
  // unchanged at the end.
  platform::Archive loading(std::vector<uint8_t>{}, "x");
  EXPECT_FALSE(m.ExportText(loading));
  platform::Archive storing;
  EXPECT_FALSE(m.ImportText(storing));
  EXPECT_EQ(m, Sample());
}

TEST(MaterialText, ClipboardTextCopiesAndPastes) {
  MemoryClipboard clip;
  Material m = Sample();
  m.name = "Caf\u00E9";  // goes through the code page and back
  EXPECT_FALSE(m.CanPasteText(clip));
  ASSERT_TRUE(m.CopyText(clip));
  std::string text;
  ASSERT_TRUE(clip.GetText(text));
  // Sixteen characters are the fifteen of the header and its line break.
  EXPECT_EQ(text.substr(0, 16), "Velrix Material\n");
  EXPECT_TRUE(m.CanPasteText(clip));
  Material back;
  ASSERT_TRUE(back.PasteText(clip));
  EXPECT_EQ(back.name, "Caf\u00E9");
  EXPECT_EQ(back.GetNAnalytes(), 2u);

  // The second line would be fine for an import; the foreign first line is enough to turn the text
  // down.
  clip.SetText("Another Program\nName\tM\n");
  EXPECT_FALSE(m.CanPasteText(clip));
}
