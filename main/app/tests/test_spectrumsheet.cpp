// The spectrum's property sheet: the pages of the chosen parts, OK writing
// the edited copy back, Cancel and refused entries leaving the spectrum, and
// Import Settings storing the user's import defaults.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velrix/pages/opticsdlg.h"
#include "velrix/pages/sampledlg.h"
#include "velrixeds/ui/spectrumsheet.h"

using namespace velrixeds;

namespace {

// Holds one small spectrum that the tests edit through its property sheet. EditProperties and
// OnImportSettings take a runner, a function that gets the finished sheet, plays the user and
// returns the button pressed. The runner stands in for the modal loop, so no test waits for input.
class SpectrumSheetTest : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "sheet", wxPoint(0, 0), wxSize(640, 480));
    previous = velrix::SetPageMessageSink(
        [this](velrix::PageMessageIcon, const wxString& text, const wxString&) { messages.push_back(text); });
    std::vector<uint32_t> counts(1024, 7);
    // Count time 100 and live time 90, with 7 counts in each of 1024 channels.
    spectrum.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 90.0);
    // Gain is in eV per channel and offset in eV; 1024 * 20 / 1000 gives the 20.48 below.
    spectrum.gain = 20.0;
    spectrum.offset = -5.0;
    spectrum.energy = 20.48;
  }
  void TearDown() override {
    velrix::SetPageMessageSink(previous);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
  }
  // A runner that types into the spectrum page and presses OK or Cancel.
  SheetRunner Typing(int id, const char* text, int button) {
    // The arguments are captured by copy because the runner is called after Typing has returned.
    // The return type is written out since wxID_CANCEL and the int button would otherwise deduce
    // different types.
    return [=, this](SpectrumSheet& sheet) -> int {
      SpectrumPage* page = sheet.Find<SpectrumPage>();
      if (!page) return wxID_CANCEL;
      page->Edit(id)->ChangeValue(text);
      // Nobody is there to correct a refused entry, so the runner ends the sheet as Cancel.
      if (button == wxID_OK && !sheet.SavePages()) return wxID_CANCEL;
      return button;
    };
  }

  wxFrame* frame = nullptr;
  Spectrum spectrum;
  std::vector<wxString> messages;
  velrix::PageMessageSink previous;
};

TEST_F(SpectrumSheetTest, ThePagesFollowTheChosenRecordFlags) {
  std::vector<wxString> titles;
  // 0x7F sets seven flags and must give seven pages. Inside the runner only EXPECT checks are
  // possible: an ASSERT returns without a value, which a function returning int cannot do.
  EditProperties(spectrum, frame, 0x7F, {}, [&](SpectrumSheet& sheet) -> int {
    for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) titles.push_back(sheet.GetBookCtrl()->GetPageText(i));
    SpectrumPage* page = sheet.Find<SpectrumPage>();
    EXPECT_EQ(page->ChannelsText()->GetLabel(), "1024");
    EXPECT_EQ(page->Edit(SpectrumPage::IDC_GAIN)->GetValue(), "20");
    EXPECT_EQ(page->Edit(SpectrumPage::IDC_COUNT_TIME)->GetValue(), "100.00");
    EXPECT_EQ(page->Edit(SpectrumPage::IDC_LIVE_TIME)->GetValue(), "90.00");
    // How the sheet looks, for the record.
    sheet.SetSize(640, 520);
    sheet.Show();
    // Page 5 is the Spectrum page, as the titles confirm afterwards.
    sheet.GetBookCtrl()->SetSelection(5);
    wxTheApp->ProcessPendingEvents();
    sheet.Update();
    // Gives the window about 400 ms to be mapped and painted, handling events every 10 ms; a plain
    // sleep would leave the paint events waiting.
    for (int ms = 0; ms < 400; ms += 10) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    // The X server's picture of the sheet, into the artifacts folder.
    const wxRect r = sheet.GetScreenRect();
    // Makes missing parent folders too and accepts a folder that already exists.
    std::filesystem::create_directories(VELRIX_TEST_ARTIFACTS_DIR);
    const std::string shot = std::string(VELRIX_TEST_ARTIFACTS_DIR) + "/spectrum_properties.png";
    // Takes the whole screen and cuts out the sheet's rectangle, written as width x height + x +
    // y, for instance 640x520+10+20.
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                " '" + shot + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // A pause with the sheet shown, to look at it from outside the test.
    if (const char* pause = std::getenv("VELRIX_TEST_PAUSE_MS"))
      for (int ms = 0; ms < std::atoi(pause); ms += 10) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
      }
    return wxID_CANCEL;
  });
  ASSERT_EQ(titles.size(), 7u);
  EXPECT_EQ(titles[5], "Spectrum");
  EXPECT_EQ(titles[2], "User Notes");

  titles.clear();
  // Two flags, two pages; the list was cleared because the runner appends to it.
  EditProperties(spectrum, frame, SPECTRUM_DATA | SPECTRUM_OPTICS, {}, [&](SpectrumSheet& sheet) -> int {
    for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i) titles.push_back(sheet.GetBookCtrl()->GetPageText(i));
    return wxID_CANCEL;
  });
  EXPECT_EQ(titles.size(), 2u);
}

TEST_F(SpectrumSheetTest, OkWritesTheCopyBackAndCancelOrARefusalChangesNothing) {
  // The cases run in order on the same spectrum. The one that succeeds comes last, as it changes
  // the gain that the others start from.
  const struct {
    int id;
    const char* text;
    int button;
    bool changed;
  } cases[] = {
      {SpectrumPage::IDC_GAIN, "10", wxID_CANCEL, false},
      {SpectrumPage::IDC_GAIN, "abc", wxID_OK, false},
      {SpectrumPage::IDC_GAIN, "0", wxID_OK, false},
      {SpectrumPage::IDC_LIVE_TIME, "-1", wxID_OK, false},
      {SpectrumPage::IDC_COUNT_TIME, "0", wxID_OK, false},
      {SpectrumPage::IDC_GAIN, "10", wxID_OK, true},
  };
  for (const auto& c : cases) {
    const Spectrum before = spectrum;
    messages.clear();
    const bool ok = EditProperties(spectrum, frame, 0x7F, {}, Typing(c.id, c.text, c.button));
    EXPECT_EQ(ok, c.changed) << c.text;
    EXPECT_EQ(spectrum != before, c.changed) << c.text;
    // A refused OK gives exactly one message; Cancel and an accepted OK give none.
    EXPECT_EQ(messages.size(), c.button == wxID_OK && !c.changed ? 1u : 0u) << c.text;
  }
  EXPECT_DOUBLE_EQ(spectrum.gain, 10.0);
  EXPECT_EQ(spectrum.GetNPts(), 1024u);
}

// A new gain or offset typed in is a new calibration: the marks stay on the
// channels they mark, and profiles fitted on the old scale are cleared.
TEST_F(SpectrumSheetTest, ANewCalibrationKeepsTheMarksOnTheirChannels) {
  MarkedPk pk;
  pk.energy = (spectrum.offset + spectrum.gain * 300.5) / 1000.0;  // the middle of channel 300
  pk.width = 0.2;
  // The mark sits at (-5 + 20 * 300.5) / 1000 = 6.005 keV, so the fit range is 5.705 to 6.305.
  pk.fitLow = pk.energy - 0.3;
  pk.fitHigh = pk.energy + 0.3;
  ASSERT_TRUE(spectrum.markedPks.AddPk(pk));
  // Without this the later check that the fit was cleared would prove nothing.
  ASSERT_TRUE(spectrum.markedPks.IsFitted());
  // The second case builds on the first: the gain is already 5 when the offset moves to 100.
  const struct {
    int id;
    const char* text;
    double gain, offset;
  } cases[] = {{SpectrumPage::IDC_GAIN, "5", 5.0, -5.0}, {SpectrumPage::IDC_OFFSET, "100", 5.0, 100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(EditProperties(spectrum, frame, SPECTRUM_DATA, {}, Typing(c.id, c.text, wxID_OK)));
    ASSERT_EQ(spectrum.markedPks.GetNumPks(), 1u);
    const MarkedPk& moved = spectrum.markedPks.GetPk(0);
    // 1.4975 keV after the new gain and 1.6025 after the new offset.
    EXPECT_NEAR(moved.energy, (c.offset + c.gain * 300.5) / 1000.0, 1e-12);
    // A width is a difference of energies, so only the gain scales it: 0.2 * 5 / 20 = 0.05 in both
    // rounds.
    EXPECT_NEAR(moved.width, 0.2 * c.gain / 20.0, 1e-12);
    EXPECT_FALSE(spectrum.markedPks.IsFitted());
  }
}

TEST_F(SpectrumSheetTest, ImportSettingsStoreTheUsersDefaults) {
  EXPECT_TRUE(OnImportSettings(frame, [](SpectrumSheet& sheet) -> int {
    EXPECT_EQ(sheet.Find<SpectrumPage>(), nullptr);  // no data in the defaults
    auto* optics = sheet.Find<velrix::OpticsDlg>();
    if (!optics) return wxID_CANCEL;
    dynamic_cast<wxTextCtrl*>(optics->FindWindow(velrix::OpticsDlg::IDC_SOURCE_FILTER))->ChangeValue("Ti 25 um");
    return sheet.SavePages() ? wxID_OK : wxID_CANCEL;
  }));
  // A new spectrum reads the defaults back, so the value must have been stored and not just left
  // in the sheet.
  Spectrum defaults;
  defaults.ReadImport();
  EXPECT_EQ(defaults.optics.sourceFilter, "Ti 25 um");
  // Cancel leaves them.
  EXPECT_FALSE(OnImportSettings(frame, [](SpectrumSheet& sheet) -> int {
    // The text is changed but SavePages is not called, as when a user edits and then cancels.
    dynamic_cast<wxTextCtrl*>(sheet.Find<velrix::OpticsDlg>()->FindWindow(velrix::OpticsDlg::IDC_SOURCE_FILTER))
        ->ChangeValue("Zr");
    return wxID_CANCEL;
  }));
  // Read again so that a value stored by the cancelled sheet would replace the earlier one and
  // fail the check.
  defaults.ReadImport();
  EXPECT_EQ(defaults.optics.sourceFilter, "Ti 25 um");
}

}  // namespace
