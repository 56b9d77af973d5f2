// The source spectrum made from a measured spectrum: the lines grid and its
// edits, the Compton check box, the checks of "Generate" and the command
// that opens the new source spectrum document.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cmath>

#include "dialogs_fixture.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrixeds/ui/createsourcedlg.h"

using namespace velrixeds;
using namespace dialogs_test;

namespace {

// Converts between photon energy and wavelength as E = kHc / wavelength; 17.0 keV corresponds to
// about 0.7293 angstrom.
constexpr double kHc = 12.3981;  // keV x angstrom
// Passed to the settings as their line width; the dialog must show it again as "0.3".
constexpr double kLineWidth = 0.3;  // keV

MarkedPk Peak(double energyKeV, double height) {
  MarkedPk pk;
  pk.energy = energyKeV;
  pk.height = height;
  pk.width = 0.08;
  return pk;
}

// 4000 channels of 10 eV with a flat background of 20 counts and a Compton
// peak at 17.0 keV followed by the elastic peak of the same source line,
// plus a Fe K alpha peak.
Spectrum ScatterSpectrum(bool background = true) {
  Spectrum s(DatabaseContext());
  // The counts lie above the background of 20, so a continuum taken from the raw counts would give
  // 30 and be told apart.
  std::vector<uint32_t> counts(4000, 30);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = 10.0;
  s.offset = 0.0;
  // Without this the background stays empty, which is how the last test gets a spectrum with no
  // continuum to offer.
  if (background) s.bck.assign(counts.size(), 20);
  // Compton scattering lengthens the wavelength by dl, so the elastic line is found by taking dl
  // off the wavelength of the 17.0 keV peak. A shift of 0.02 angstrom, for example, would give
  // 12.3981 / 0.7093 = 17.48 keV.
  const double dl = s.optics.GetComptonWavelengthShift();
  const double elastic = kHc / (kHc / 17.0 - dl);
  s.markedPks.AddPk(Peak(6.4, 500));
  s.markedPks.AddPk(Peak(17.0, 300));
  // The mark stands 0.05 keV off the computed energy, so pairing it with its Compton peak has to
  // tolerate a small mismatch.
  s.markedPks.AddPk(Peak(elastic + 0.05, 900));
  s.ResetDisplayRange();
  return s;
}

// --- The lines grid ----------------------------------------------------------

TEST(SourceLinesGrid, CellsShowTitlesNumbersAndValues) {
  SpectrumSourceSettings settings(Spectrum(), kLineWidth);
  // The values test the number format: 1234.5678 is cut to six significant digits, 1234.57, and
  // 0.000125 must appear without an exponent.
  settings.lines = {{6.4, 1234.5678}, {17.25, 0.000125}};
  EXPECT_EQ(SourceLineRows(settings), 3);
  struct Case {
    int row, col;
    const char* text;
  };
  // Row 0 is the header, so line i of the vector stands in row i + 1. The last three cases lie
  // below the lines, above the header and right of the last column; they must give empty text
  // instead of reading past the vector.
  for (const Case& c : {Case{0, 0, ""}, Case{0, 1, "Energy (keV)"}, Case{0, 2, "I (keV-counts)"}, Case{1, 0, "1"},
                        Case{1, 1, "6.4"}, Case{1, 2, "1234.57"}, Case{2, 0, "2"}, Case{2, 1, "17.25"},
                        Case{2, 2, "0.000125"}, Case{3, 1, ""}, Case{-1, 1, ""}, Case{1, 3, ""}})
    EXPECT_EQ(SourceLineCell(settings, c.row, c.col), c.text) << c.row << "," << c.col;
  for (const Case& c : {Case{0, 1, ""}, Case{1, 0, ""}, Case{3, 1, ""}, Case{1, 3, ""}})
    EXPECT_FALSE(SourceLineCanEdit(settings, c.row, c.col)) << c.row << "," << c.col;
  EXPECT_TRUE(SourceLineCanEdit(settings, 2, 1));
  EXPECT_TRUE(SourceLineCanEdit(settings, 1, 2));
}

TEST(SourceLinesGrid, EndedEditsChangeTheLines) {
  struct Case {
    const char* name;
    int row, col;
    const char* text;
    // The grid row the edited line has after the lines are sorted by energy again, or -1 when the
    // edit is refused.
    int landed;
    std::vector<SourceLine> after;
  };
  // In ascending order of energy, with a different intensity for each line, so the results show
  // that an intensity travels with its energy: typing 25 in row 1 turns {2.0, 10} into {25.0, 10}
  // and moves it to row 3.
  const std::vector<SourceLine> start = {{2.0, 10}, {6.4, 20}, {17.0, 30}};
  const Case cases[] = {
      {"energy above every other line moves last", 1, 1, "25", 3, {{6.4, 20}, {17.0, 30}, {25.0, 10}}},
      {"energy staying in place", 2, 1, "6.5", 2, {{2.0, 10}, {6.5, 20}, {17.0, 30}}},
      {"energy moving first", 3, 1, "1", 1, {{1.0, 30}, {2.0, 10}, {6.4, 20}}},
      {"intensity", 2, 2, " 42.5 ", 2, {{2.0, 10}, {6.4, 42.5}, {17.0, 30}}},
      {"text that is no number", 2, 2, "abc", -1, start},
      {"negative energy", 1, 1, "-3", -1, start},
      {"header row", 0, 1, "5", -1, start},
      {"number column", 1, 0, "5", -1, start},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh settings, because an accepted edit changes and reorders the
    // lines.
    SpectrumSourceSettings settings(Spectrum(), kLineWidth);
    settings.lines = start;
    EXPECT_EQ(SourceLineApplyEdit(settings, c.row, c.col, c.text), c.landed) << c.name;
    // Checked for refused edits too: -1 must come with lines that are exactly as before.
    EXPECT_EQ(settings.lines, c.after) << c.name;
  }
}

// --- The dialog and the command --------------------------------------------------

class CreateSource : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    velrix::CreateSourceDocTemplate(manager);
  }
  void TearDown() override {
    // Closing a modified document asks whether to save it, which would halt the test run, so the
    // flag is cleared first. Generated source documents do start out modified.
    for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    manager->CloseDocuments(true);
    // Released only after the documents are closed, since an open document still refers to its
    // template.
    velrix::ReleaseSourceTemplates();
    DialogTest::TearDown();
  }
  size_t SourceDocs() const {
    size_t n = 0;
    // wxDynamicCast gives null for documents of another class, so each comparison adds 1 for a
    // source document and 0 for the rest.
    for (wxDocument* doc : manager->GetDocumentsVector()) n += wxDynamicCast(doc, velrix::SourceDoc) != nullptr;
    return n;
  }
};

TEST_F(CreateSource, OpensWithCombinedLinesAndTheSpectrumValues) {
  const Spectrum s = ScatterSpectrum();
  SpectrumSourceSettings settings(s, kLineWidth);
  settings.lines.clear();  // the dialog rebuilds them
  CreateSourceDlg dlg(settings, s, host);
  EXPECT_EQ(dlg.GetTitle(), "Create Source Spectrum");
  EXPECT_TRUE(dlg.CombineBox()->GetValue());
  // Three marked peaks give two lines: Fe K alpha alone, and the Compton and elastic peaks merged.
  ASSERT_EQ(settings.lines.size(), 2u);
  ASSERT_NE(dlg.Grid(), nullptr);
  EXPECT_EQ(dlg.Cells().GetNumRows(), 3u);
  EXPECT_EQ(dlg.Cells().GetNumCols(), 3u);
  EXPECT_EQ(wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_ENERGY), wxTextCtrl)->GetValue(), "40");
  EXPECT_EQ(wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_CURRENT), wxTextCtrl)->GetValue(), "1");
  EXPECT_EQ(wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_LINEWIDTH), wxTextCtrl)->GetValue(), "0.3");
  EXPECT_EQ(wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_POINTS), wxTextCtrl)->GetValue(), "100");

  // The Compton and elastic peaks are one line with both areas.
  const MarkedPksStruct& pks = s.markedPks;
  EXPECT_DOUBLE_EQ(settings.lines[0].intensity, pks.GetPkArea(0));
  EXPECT_NEAR(settings.lines[1].intensity, pks.GetPkArea(1) + pks.GetPkArea(2), 1e-9);

  // Cleared: three lines, the grid follows; checked again: two.
  dlg.CombineBox()->SetValue(false);
  // SetValue on a wxCheckBox sends no event, so the handler is called by hand; without it the
  // lines and the grid would keep their old state.
  dlg.CombineChanged();
  EXPECT_EQ(settings.lines.size(), 3u);
  EXPECT_EQ(dlg.Cells().GetNumRows(), 4u);
  dlg.CombineBox()->SetValue(true);
  dlg.CombineChanged();
  EXPECT_EQ(dlg.Cells().GetNumRows(), 3u);
}

TEST_F(CreateSource, GridEditsChangeTheLinesInTheRecord) {
  const Spectrum s = ScatterSpectrum();
  SpectrumSourceSettings settings(s, kLineWidth);
  CreateSourceDlg dlg(settings, s, host);
  cellix::CellixWindow* grid = dlg.Grid();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(settings.lines.size(), 2u);
  // A copy, not a reference: the edit below reorders the vector, and a reference to element 0
  // would then show the other line.
  const SourceLine fe = settings.lines[0];

  // The edit opens on the value; the Fe line's energy above the other
  // line moves it to the last row.
  ASSERT_TRUE(grid->OpenEdit(1, 1));
  ASSERT_NE(grid->GetEdit(), nullptr);
  EXPECT_EQ(grid->GetEdit()->GetValue(), "6.4");
  grid->GetEdit()->ChangeValue("30");
  // The argument is the cancel flag: false applies the text to the lines, true drops it.
  ASSERT_TRUE(grid->EndEdit(false));
  EXPECT_EQ(settings.lines.back(), (SourceLine{30.0, fe.intensity}));

  // Intensity, then a cancelled edit and text that is no number: no change.
  ASSERT_TRUE(grid->OpenEdit(2, 2));
  grid->GetEdit()->ChangeValue("12.5");
  ASSERT_TRUE(grid->EndEdit(false));
  // Grid row 2 is lines[1], which after the move above is the former Fe line.
  EXPECT_DOUBLE_EQ(settings.lines[1].intensity, 12.5);
  const std::vector<SourceLine> before = settings.lines;
  // The same text takes both ways out: dropped by the cancel, then refused as no number. EndEdit
  // returns true in both, so refused text does not keep the edit open.
  for (bool cancel : {true, false}) {
    ASSERT_TRUE(grid->OpenEdit(1, 2));
    grid->GetEdit()->ChangeValue("junk");
    ASSERT_TRUE(grid->EndEdit(cancel));
    EXPECT_EQ(settings.lines, before);
  }
  // The header row and the number column open no edit.
  grid->OpenEdit(0, 1);
  EXPECT_EQ(grid->GetEdit(), nullptr);
  grid->OpenEdit(1, 0);
  EXPECT_EQ(grid->GetEdit(), nullptr);
}

TEST_F(CreateSource, GenerateChecksTheValues) {
  struct Case {
    const char* energy;
    const char* current;
    const char* width;
    const char* points;
    bool ok;
  };
  // The second and third cases show that the ends are accepted: 1 and 100000 for the energy, 0 and
  // 100000 for the current, 0 and 1000 for the width, 1 and 1000 for the points. The refused cases
  // each spoil one field, and the number of points must be whole, so 2.5 fails.
  const Case cases[] = {
      {"30", "0.5", "0.2", "50", true},    {"1", "0", "0", "1", true},          {"100000", "100000", "1000", "1000", true},
      {"0.5", "1", "0.3", "100", false},   {"abc", "1", "0.3", "100", false},   {"30", "-1", "0.3", "100", false},
      {"30", "1", "1001", "100", false},   {"30", "1", "0.3", "0", false},      {"30", "1", "0.3", "1001", false},
      {"30", "1", "0.3", "2.5", false},    {"30", "1", "0.3", "many", false},
  };
  const Spectrum s = ScatterSpectrum();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.energy) + " " + c.current + " " + c.width + " " + c.points);
    // The list is shared by all cases, and each refusal must add exactly one message.
    messages.clear();
    SpectrumSourceSettings settings(s, kLineWidth);
    const SpectrumSourceSettings before = settings;
    CreateSourceDlg dlg(settings, s, host);
    // Starting from 0 makes sure that a wxID_OK found later was set by Generate.
    dlg.SetReturnCode(0);
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_ENERGY), wxTextCtrl)->ChangeValue(c.energy);
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_CURRENT), wxTextCtrl)->ChangeValue(c.current);
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_LINEWIDTH), wxTextCtrl)->ChangeValue(c.width);
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_POINTS), wxTextCtrl)->ChangeValue(c.points);
    EXPECT_EQ(dlg.Generate(), c.ok);
    EXPECT_EQ(dlg.GetReturnCode(), c.ok ? wxID_OK : 0);
    EXPECT_EQ(messages.size(), c.ok ? 0u : 1u);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(settings.energy, std::atof(c.energy));
      EXPECT_DOUBLE_EQ(settings.current, std::atof(c.current));
      EXPECT_DOUBLE_EQ(settings.lineWidth, std::atof(c.width));
      EXPECT_EQ(settings.numPoints, std::atoi(c.points));
    } else {
      // A refusal must store nothing, not even the fields that were valid: with 0 points, the
      // acceptable energy of 30 must not reach the settings.
      EXPECT_DOUBLE_EQ(settings.energy, before.energy);
      EXPECT_DOUBLE_EQ(settings.current, before.current);
      EXPECT_DOUBLE_EQ(settings.lineWidth, before.lineWidth);
      EXPECT_EQ(settings.numPoints, before.numPoints);
    }
  }
}

TEST_F(CreateSource, GenerateOpensTheSourceSpectrumDocument) {
  const Spectrum s = ScatterSpectrum();
  // The callback stands in for the user and the modal loop, and its return value decides whether a
  // document is made. Refused values are turned into wxID_CANCEL, so they would show up as a null
  // document.
  velrix::SourceDoc* doc = CreateSSP(host, s, kLineWidth, [](CreateSourceDlg& dlg) {
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_POINTS), wxTextCtrl)->ChangeValue("11");
    wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_CURRENT), wxTextCtrl)->ChangeValue("0.8");
    return dlg.Generate() ? dlg.GetReturnCode() : static_cast<int>(wxID_CANCEL);
  });
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(SourceDocs(), 1u);
  const velrix::SourceDistribution& source = doc->GetData();
  EXPECT_DOUBLE_EQ(source.energy, 40.0);
  EXPECT_DOUBLE_EQ(source.current, 0.8);
  EXPECT_EQ(source.type, velrix::SourceXRays);
  // Eleven continuum points from 0 to 40 keV on the background, the two
  // lines relative to the background under them.
  ASSERT_EQ(source.continuum.size(), 11u);
  EXPECT_DOUBLE_EQ(source.continuum.front().energy, 0.0);
  EXPECT_DOUBLE_EQ(source.continuum.back().energy, 40.0);
  // Eleven points over 40 keV are 4 keV apart, so point 5 lies at 20 keV. Its intensity of 20 is
  // the background there, not the 30 counts.
  EXPECT_DOUBLE_EQ(source.continuum[5].intensity, 20.0);
  ASSERT_EQ(source.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(source.lines[0].energy, 6.4);
  EXPECT_NEAR(source.lines[0].intensity, s.markedPks.GetPkArea(0) / 20.0, 1e-9);
  EXPECT_TRUE(messages.empty());

  // Cancel opens nothing.
  EXPECT_EQ(CreateSSP(host, s, kLineWidth, [](CreateSourceDlg&) { return static_cast<int>(wxID_CANCEL); }), nullptr);
  // Still the one document from the first call.
  EXPECT_EQ(SourceDocs(), 1u);
}

TEST_F(CreateSource, NothingToMakeOpensNoDocumentAndSaysSo) {
  Spectrum bare = ScatterSpectrum(false);
  // With neither background nor peaks there is no continuum and no line, although the untouched
  // entries are acceptable.
  bare.markedPks.ClearPks();
  const auto generate = [](CreateSourceDlg& dlg) {
    return dlg.Generate() ? dlg.GetReturnCode() : static_cast<int>(wxID_CANCEL);
  };
  EXPECT_EQ(CreateSSP(host, bare, kLineWidth, generate), nullptr);
  EXPECT_EQ(SourceDocs(), 0u);
  ASSERT_EQ(messages.size(), 1u);

  // One point is no continuum, even with a background.
  Spectrum flat = ScatterSpectrum(true);
  flat.markedPks.ClearPks();
  // Cleared so that the count below belongs to the second attempt alone.
  messages.clear();
  EXPECT_EQ(CreateSSP(host, flat, kLineWidth,
                      [](CreateSourceDlg& dlg) {
                        // 1 is a number of points that Generate accepts, so it is the empty result
                        // that prevents the document, not the entry.
                        wxStaticCast(dlg.FindWindow(CreateSourceDlg::IDC_SOURCE_POINTS), wxTextCtrl)->ChangeValue("1");
                        return dlg.Generate() ? dlg.GetReturnCode() : static_cast<int>(wxID_CANCEL);
                      }),
            nullptr);
  EXPECT_EQ(SourceDocs(), 0u);
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
