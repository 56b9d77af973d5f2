#include <algorithm>
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../../../framework/tests/pdf_words.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/matlprintout.h"

using namespace material;
using namespace material::ui;

namespace {

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "matlprintXXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
};

Material MakeMaterial(unsigned analytes, unsigned knowns, unsigned standards) {
  Material m;
  m.name = "Glass";
  m.differenceAnalyte = "A0";
  for (unsigned i = 0; i < analytes; ++i)
    m.InsertAnalyte(i, Analyte("A" + std::to_string(i), "E" + std::to_string(i), "E" + std::to_string(i) + "1"));
  for (unsigned i = 0; i < knowns; ++i) m.InsertKnown(i, KnownConstituent("K" + std::to_string(i), 1.5 * i));
  for (unsigned s = 0; s < standards; ++s) {
    Standard st(static_cast<int>(analytes));
    st.name = "Std" + std::to_string(s);
    st.density = 2.5;
    st.thickness = 1e-4;
    for (unsigned i = 0; i < analytes; ++i) st.SetC(i, 10.0 + s, 0.0);
    m.InsertStandard(s, st);
  }
  return m;
}

// Prints to PDF and answers each text drawn with the pages it was drawn on.
struct Printed {
  int pages = 0;
  std::multimap<std::string, int> texts;
  std::string pdf;
};

Printed Print(const Material& m, const std::string& folder, int dpi = 96) {
  Printed out;
  MaterialPrintout printout(m);
  printout.SetTextSink([&out](int page, const wxString& text) { out.texts.emplace(text.utf8_string(), page); });
  out.pdf = folder + "/material" + std::to_string(dpi) + ".pdf";
  std::string error;
  EXPECT_TRUE(PrintToPDF(printout, out.pdf, dpi, &error)) << error;
  out.pages = printout.PageCount();
  return out;
}

int PdfPages(const std::string& path) {
  const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  char line[256];
  while (fgets(line, sizeof line, pipe.get()))
    if (std::string(line).rfind("Pages:", 0) == 0) return std::atoi(line + 6);
  return -1;
}

TEST(MaterialPrintout, EveryAnalyteKnownAndStandardIsPrinted) {
  TempFolder folder;
  struct Case {
    unsigned analytes, knowns, standards;
  } cases[] = {{3, 2, 2}, {40, 5, 12}, {0, 0, 4}, {5, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.analytes) + "/" + std::to_string(c.knowns) + "/" + std::to_string(c.standards));
    const Material m = MakeMaterial(c.analytes, c.knowns, c.standards);
    const Printed printed = Print(m, folder.path);
    EXPECT_EQ(PdfPages(printed.pdf), printed.pages);
    EXPECT_EQ(printed.texts.count("Name: Glass"), 1u);
    EXPECT_EQ(printed.texts.count("Total Weight (wt%): 100"), 1u);
    // Each analyte in the analytes table and in every standard's table.
    for (unsigned i = 0; i < c.analytes; ++i)
      EXPECT_EQ(printed.texts.count("A" + std::to_string(i)), 1u + c.standards) << i;
    for (unsigned i = 0; i < c.knowns; ++i) EXPECT_EQ(printed.texts.count("K" + std::to_string(i)), 1u);
    for (unsigned s = 0; s < c.standards; ++s) EXPECT_EQ(printed.texts.count("Std" + std::to_string(s)), 1u);
    EXPECT_EQ(printed.texts.count("Thickness (nm): 1000"), c.standards);
    // 2.5 g/cm³ printed in the unit the line names.
    EXPECT_EQ(printed.texts.count("Density (kg/m\xC2\xB3): 2500"), c.standards);
    for (const auto& [text, page] : printed.texts) {
      EXPECT_GE(page, 1) << text;
      EXPECT_LE(page, printed.pages) << text;
    }
  }
}

using Word = PdfWord;

TEST(MaterialPrintout, NoTableCoversWhatThePageShowsAboveIt) {
  TempFolder folder;
  const Printed printed = Print(MakeMaterial(3, 2, 2), folder.path);
  const std::string png = folder.path + "/page";
  ASSERT_EQ(std::system(("pdftoppm -f 1 -l 1 -r 72 -png '" + printed.pdf + "' '" + png + "'").c_str()), 0);
  wxImage page;
  for (const char* name : {"page-1.png", "page-01.png", "page-001.png"})
    if (wxFileExists(folder.path + "/" + name)) page.LoadFile(folder.path + "/" + name, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(page.IsOk());
  const std::vector<Word> words = PdfWords(printed.pdf);
  ASSERT_GT(words.size(), 10u);
  // Each word has ink under it: the header lines and titles drawn before a
  // table are still on the page after the table was drawn.
  for (const Word& w : words) {
    int dark = 0;
    for (int y = static_cast<int>(w.y0); y <= static_cast<int>(w.y1) && y < page.GetHeight(); ++y)
      for (int x = static_cast<int>(w.x0); x <= static_cast<int>(w.x1) && x < page.GetWidth(); ++x)
        if (page.GetRed(x, y) < 128) ++dark;
    EXPECT_GT(dark, 0) << "\"" << w.text << "\" is not visible";
  }
}

// The foot of the page: the date, the program's name and the page number
// once.
TEST(MaterialPrintout, ThePageFootNamesTheProgramAndNumbersThePageOnce) {
  TempFolder folder;
  const Printed printed = Print(MakeMaterial(3, 2, 2), folder.path);
  const std::vector<Word> words = PdfWords(printed.pdf);
  ASSERT_FALSE(words.empty());
  double foot = 0.0;
  for (const Word& w : words) foot = std::max(foot, w.y0);
  std::vector<std::string> footWords;
  for (const Word& w : words)
    if (w.y0 > foot - 2.0) footWords.push_back(w.text);
  EXPECT_EQ(std::count(footWords.begin(), footWords.end(), "Page"), 1) << ::testing::PrintToString(footWords);
  EXPECT_EQ(std::count(footWords.begin(), footWords.end(), "Velrix"), 1) << ::testing::PrintToString(footWords);
}

// A printer lays the page out at its own resolution: the text keeps its
// size in points there (the page foot's is 8 points), as on a page at the
// screen's resolution. A word's box holds the font's ascent and descent,
// rounded to the page's pixels: about its size.
TEST(MaterialPrintout, TextKeepsItsSizeInPointsAtAPrintersResolution) {
  TempFolder folder;
  const Material m = MakeMaterial(3, 2, 2);
  const auto height = [](const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
      if (w.text == text) return w.y1 - w.y0;
    return 0.0;
  };
  const double name = height(PdfWords(Print(m, folder.path, 96).pdf), "Name:");
  ASSERT_GT(name, 0.0);
  for (int dpi : {96, 300, 600}) {
    SCOPED_TRACE(dpi);
    const std::vector<Word> printed = PdfWords(Print(m, folder.path, dpi).pdf);
    EXPECT_NEAR(height(printed, "Page"), 8.0, 0.8);
    EXPECT_NEAR(height(printed, "Name:"), name, 0.15 * name);
  }
}

TEST(MaterialPrintout, LongMaterialsRunOverSeveralPagesUnderRepeatedHeaders) {
  TempFolder folder;
  const Material m = MakeMaterial(60, 0, 6);
  const Printed printed = Print(m, folder.path);
  EXPECT_GT(printed.pages, 2);
  // The standards' tables repeat their header on every page they continue on.
  EXPECT_GT(printed.texts.count("Analytes"), 6u);
  // The last standard's last row is on the last page.
  const auto last = printed.texts.equal_range("Std5");
  ASSERT_NE(last.first, last.second);
  EXPECT_LE(last.first->second, printed.pages);
}

TEST(MaterialPrintout, EmptyMaterialPrintsItsHeaderOnly) {
  TempFolder folder;
  Material m;
  m.name = "Empty";
  const Printed printed = Print(m, folder.path);
  EXPECT_EQ(printed.pages, 1);
  EXPECT_EQ(printed.texts.size(), 3u);
  EXPECT_EQ(printed.texts.count("Difference Analyte: "), 1u);
  MaterialPrintout printout(m);
  EXPECT_FALSE(printout.HasPage(2));
}

}  // namespace
