// Printing the graph view: one page with the graph inside its frame and the
// spectrum's properties below, into a bitmap (to look at the pixels) and
// into a PDF file.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fitview_support.h"
#include "kolmmfc/ui/printing.h"
#include "velrixeds/ui/edsprint.h"

using namespace velrixeds;
using fittest::EDSDocFixture;

namespace {

// Builds a flat level of 100 counts with a Gaussian peak at 6.4 keV. Channels are 0.01 keV wide
// and evaluated at their centres, so channel 640 lies at 6.405 keV and gets lround(100 + 1000 *
// 0.9975) = 1097 counts, while channels far from the peak keep exactly 100.
Spectrum PeakSpectrum() {
  Spectrum s;
  std::vector<uint32_t> c(1000);
  for (unsigned i = 0; i < c.size(); ++i) {
    const double e = (i + 0.5) * 0.01;
    c[i] = static_cast<uint32_t>(std::lround(100.0 + 1000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.07, 2))));
  }
  s.gain = 10.0;
  s.SetData(static_cast<unsigned>(c.size()), c.data(), 10.0, 10.0);
  s.ResetDisplayRange();
  s.test.serialNumber = "SN-17";
  s.test.temperature = 21.5;
  s.sample.SetShape(velrix::ShapeOrthorhombic);
  s.sample.density = 8.5;
  return s;
}

// The match is exact, so a pixel blended with its surroundings is not counted as curve.
bool IsCurve(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 200;
}

// Every pixel of the image is visited and the flag picks the side of r that counts. Two calls with
// true and false therefore split all curve pixels into those within the frame and those that
// escaped it.
int CountCurve(const wxImage& image, const wxRect& r, bool inside) {
  int n = 0;
  for (int x = 0; x < image.GetWidth(); ++x)
    for (int y = 0; y < image.GetHeight(); ++y)
      if (r.Contains(x, y) == inside && IsCurve(image, x, y)) ++n;
  return n;
}

// Only the red channel is tested, which is enough for black text and for the blue curve on white
// paper. The limits are clamped to the image, since the rectangle may reach past its edge and
// GetRed must not be asked for a pixel outside.
bool AnyInk(const wxImage& image, const wxRect& r) {
  for (int x = std::max(0, r.x); x < std::min(image.GetWidth(), r.GetRight()); ++x)
    for (int y = std::max(0, r.y); y < std::min(image.GetHeight(), r.GetBottom()); ++y)
      if (image.GetRed(x, y) < 128) return true;
  return false;
}

class EDSPrintTest : public EDSDocFixture {};

TEST_F(EDSPrintTest, ThePageHoldsTheGraphInItsFrameAndThePropertiesBelow) {
  Show(PeakSpectrum());
  // 210 mm / 25.4 * 96 gives 794 pixels and 297 mm / 25.4 * 96 gives 1123.
  const int w = 794, h = 1123;  // A4 at 96 dpi, the memory DC's resolution
  // A printer of the DC's resolution, and a preview, whose DC is the
  // picture of a 600 dpi printer's page: the same page either way.
  struct Case {
    const char* what;
    int printerPpi, pageW, pageH;
  };
  // At 600 dpi the same sheet is 4961 x 7016 pixels, yet the bitmap stays 794 x 1123. The printout
  // thus has to scale by about 0.16 in the second case, and the checks below hold for both only if
  // it does.
  for (const Case& c : {Case{"printer", 96, w, h}, Case{"preview of a 600 dpi printer", 600, 4961, 7016}}) {
    SCOPED_TRACE(c.what);
    wxBitmap bitmap(w, h, 24);
    EDSViewPrintout printout(*view);
    {
      // The inner scope ends the DC before ConvertToImage, because a bitmap should not be read
      // while it is still selected into a memory DC.
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      // A new bitmap has no defined content; without the white fill, leftover dark pixels could
      // pass for printed ink.
      dc.Clear();
      // The print framework normally hands over the DC, resolutions and page size. Here they are
      // set by hand, and all of them must be in place before OnPrintPage works out its layout.
      printout.SetDC(&dc);
      printout.SetPPIScreen(96, 96);
      printout.SetPPIPrinter(c.printerPpi, c.printerPpi);
      printout.SetPageSizePixels(c.pageW, c.pageH);
      int minPage = 0, maxPage = 0, from = 0, to = 0;
      printout.GetPageInfo(&minPage, &maxPage, &from, &to);
      EXPECT_EQ(minPage, 1);
      EXPECT_EQ(maxPage, 1);
      EXPECT_EQ(to, 1);
      EXPECT_FALSE(printout.HasPage(2));
      ASSERT_TRUE(printout.OnPrintPage(1));
      // The printout outlives the DC, so it must not keep the pointer.
      printout.SetDC(nullptr);
    }
    const wxImage image = bitmap.ConvertToImage();
    // The areas are asked for after the page is printed and are compared directly with bitmap
    // pixels, so they have to be in the DC's coordinates and not in those of the printer page.
    const wxRect graph = printout.GraphArea();
    ASSERT_FALSE(graph.IsEmpty());
    // The upper half holds the graph, inside the page; the body lies below it.
    EXPECT_LT(graph.GetBottom(), h / 2 + 1);
    EXPECT_LT(graph.GetRight(), w);
    EXPECT_GE(printout.BodyArea().y, graph.GetBottom());
    EXPECT_GT(CountCurve(image, graph, true), 200);
    // Clipped to its rectangle.
    EXPECT_EQ(CountCurve(image, graph, false), 0);
    // The property lines are printed in the body.
    const wxRect body = printout.BodyArea();
    // The top 200 rows of the body are enough, as the property lines start there.
    EXPECT_TRUE(AnyInk(image, wxRect(body.x, body.y, body.width, 200)));
  }
}

TEST_F(EDSPrintTest, PrintingToPDFWritesOnePage) {
  Show(PeakSpectrum());
  // The notes are RTF, so the PDF run also takes formatted text through the printout.
  S().oper.notes = "{\\rtf1\\ansi Measured twice.\\par}";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velrix_edsprint_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "spectrum.pdf";
  // A file left by an earlier run would satisfy the checks below even if nothing were written now.
  std::filesystem::remove(path);
  EDSViewPrintout printout(*view);
  std::string error;
  ASSERT_TRUE(PrintToPDF(printout, path.string(), 300, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the file's signature.
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_GT(pdf.size(), 2000u);
  // In a PDF the page tree's Count entry holds the number of pages.
  EXPECT_NE(pdf.find("/Count 1"), std::string::npos);
  EXPECT_FALSE(printout.GraphArea().IsEmpty());
  std::filesystem::remove_all(dir);
}

// Checks the text and order of the lines without any printing. The cases differ only in the
// sample's dimensions, which must appear between the shape and the notes, and must add no line
// when there are none.
TEST(EDSPrintLines, ThePropertyLinesFollowTheRecords) {
  struct Case {
    const char* name;
    velrix::ShapeTypes shape;
    std::vector<std::string> dimensionLines;
  };
  Spectrum s;
  s.test.serialNumber = "A1";
  s.test.temperature = 25.0;
  s.test.pressure = 101325.0;
  s.test.samplePosition = 3;
  s.sample.density = 2.7;  // g/cm3
  // The bytes C2 B3 are the superscript three in UTF-8. The density is stored in g/cm3 and printed
  // in SI units: 2.7 becomes 2700.
  const std::string density = "Density: 2700 kg/m\xC2\xB3";
  // The array is not const because the cylinder's expected lines are filled in within the loop,
  // where the sample can be asked for its dimension names.
  Case cases[] = {
      {"no dimensions", velrix::ShapeOther, {}},
      {"two dimensions", velrix::ShapeCylinder, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.sample.dimensions.clear();
    s.sample.shape = c.shape;
    if (c.shape == velrix::ShapeCylinder) {
      s.sample.dimensions = {0.5, 2.5};
      c.dimensionLines = {s.sample.GetDimName(0) + ": 0.5", s.sample.GetDimName(1) + ": 2.5"};
    }
    const std::vector<PrintedLine> lines = SpectrumPropertyLines(s);
    std::vector<std::string> texts;
    for (const PrintedLine& l : lines) texts.push_back(l.text);
    // The third entry is copied from the result, so this comparison says nothing about the
    // creation date; its prefix is checked separately below. The degree sign's literal is split
    // before the C, which would otherwise be read as another hex digit of the escape.
    std::vector<std::string> expected = {"Test Properties",
                                         "Serial Number: A1",
                                         texts[2],
                                         "Temperature: 25 \xC2\xB0" "C",
                                         "Pressure: 101325 Pa",
                                         "Atmosphere: ",
                                         "Sample Position: 3",
                                         "Sample Properties",
                                         density,
                                         "Shape: " + s.sample.GetShapeName()};
    for (const std::string& d : c.dimensionLines) expected.push_back(d);
    expected.push_back("Notes");
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(texts[2].rfind("Date Created: ", 0), 0u);
    EXPECT_TRUE(lines[0].heading);
    EXPECT_EQ(lines[0].gapBefore, 0.5);
    EXPECT_TRUE(lines[5].richText);
    // The last line is the notes heading, set off by a wider gap than the 0.5 before the first
    // heading.
    EXPECT_EQ(lines.back().gapBefore, 1.5);
  }
}

TEST(EDSPrintLines, ThePrintDialogOffersPageOneOnly) {
  wxPrintDialogData data;
  // The range starts out as 9 pages, so the expected ones can only come from PrepareEDSPrinting.
  data.SetMaxPage(9);
  data.SetToPage(9);
  PrepareEDSPrinting(data);
  EXPECT_EQ(data.GetMinPage(), 1);
  EXPECT_EQ(data.GetMaxPage(), 1);
  EXPECT_EQ(data.GetFromPage(), 1);
  EXPECT_EQ(data.GetToPage(), 1);
}

}  // namespace
