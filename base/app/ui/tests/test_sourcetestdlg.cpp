// The Source page choosing source spectrum files from a folder, and the
// Test page with its list of user parameters and the User Parameter dialog.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

#include "kolmmfc/ui/richtext.h"
#include "pagetest.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/pages/testdlg.h"
#include "velrix/sourcedist.h"

#include "../../../framework/tests/test_support.h"

using namespace velrix;
namespace fs = std::filesystem;

namespace {


// The argument orders differ: AddContinuum takes intensity before energy, AddLine energy before
// intensity. The record's points put energy first, so {100.0, 1.0} here is read back as {1.0,
// 100.0}.
SourceDistribution Spectrum(int type, double energy, double current) {
  SourceDistribution s;
  s.type = type;
  s.energy = energy;
  s.current = current;
  s.description = "tube";
  s.AddContinuum({100.0, 1.0});  // intensity 100 at 1 keV
  s.AddContinuum({50.0, 20.0});
  s.AddLine({8.04, 3.0, "Cu Ka"});
  return s;
}

// Fills a folder with two X-ray spectra, one electron spectrum, a file that has the extension but
// does not read, and a file of another kind. The tests pick entries and call the page's handlers
// themselves.
class SourcePage : public pagetest::PageFixture {
protected:
  void SetUp() override {
    PageFixture::SetUp();
    ASSERT_TRUE(Spectrum(SourceXRays, 45.0, 0.8).Write(folder.Path() / "rh45.ssp"));
    // The capital extension checks that files are found whatever the case of their ending.
    ASSERT_TRUE(Spectrum(SourceXRays, 30.0, 1.0).Write(folder.Path() / "W30.SSP"));
    ASSERT_TRUE(Spectrum(SourceElectrons, 20.0, 0.001).Write(folder.Path() / "beam.ssp"));
    std::ofstream(folder.Path() / "broken.ssp") << "not a spectrum";
    std::ofstream(folder.Path() / "notes.txt") << "hello";
  }
  std::vector<wxString> Entries(const SourceDlg& page) {
    std::vector<wxString> out;
    for (unsigned i = 0; i < page.FileList()->GetCount(); ++i) out.push_back(page.FileList()->GetString(i));
    return out;
  }
  // The search is case-sensitive and gives wxNOT_FOUND if the name is not offered.
  int EntryOf(const SourceDlg& page, const char* name) { return page.FileList()->FindString(name, true); }

  TempFolder folder;
};

}  // namespace

TEST_F(SourcePage, FilesOfTheChosenTypeAreOffered) {
  SourceStruct record;
  SourceDlg page(frame, &record, folder.Path());
  EXPECT_EQ(page.TypeList()->GetSelection(), SourceXRays);
  // The two fixed entries come first, then the names with capitals before small letters, so
  // W30.SSP precedes rh45.ssp. The broken file is left out although its extension fits.
  EXPECT_EQ(Entries(page), (std::vector<wxString>{"-- Not Assigned --", "-- Default --", "W30.SSP", "rh45.ssp"}));
  page.TypeList()->SetSelection(SourceElectrons);
  // Setting a wxChoice from code sends no event, so the handler has to be called by hand.
  page.OnSelchangeType();
  EXPECT_EQ(Entries(page), (std::vector<wxString>{"-- Not Assigned --", "-- Default --", "beam.ssp"}));
  page.TypeList()->SetSelection(SourceProtons);
  page.OnSelchangeType();
  // No proton spectrum is in the folder, which leaves just the fixed entries.
  EXPECT_EQ(page.FileList()->GetCount(), 2u);
  // The type list only chooses files: the record's type stays.
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(record.type, SourceXRays);
}

TEST_F(SourcePage, FolderWithoutSpectraOffersTheFixedEntries) {
  TempFolder empty;
  SourceStruct record;
  SourceDlg page(frame, &record, empty.Path());
  EXPECT_EQ(page.FileList()->GetCount(), 2u);
  // A folder that does not exist is treated like an empty one.
  SourceDlg nowhere(frame, &record, empty.Path() / "missing");
  EXPECT_EQ(nowhere.FileList()->GetCount(), 2u);
  EXPECT_TRUE(page.EnergyEdit()->IsEnabled());
}

TEST_F(SourcePage, ChoosingAFileTakesItsSpectrum) {
  SourceStruct record;
  SourceDlg page(frame, &record, folder.Path());
  page.FileList()->SetSelection(EntryOf(page, "rh45.ssp"));
  page.OnSelchangeFile();
  // With a file chosen, energy and current come from its spectrum, so both edits are closed and
  // show its values with three decimals.
  EXPECT_FALSE(page.EnergyEdit()->IsEnabled());
  EXPECT_FALSE(page.CurrentEdit()->IsEnabled());
  EXPECT_EQ(page.EnergyEdit()->GetValue(), "45.000");
  EXPECT_EQ(page.CurrentEdit()->GetValue(), "0.800");
  ASSERT_EQ(page.ContinuumList()->GetItemCount(), 2);
  // Item 1 is the second continuum point. Its columns are the number, counted from 0, then the
  // energy and the intensity.
  EXPECT_EQ(page.ContinuumList()->GetItemText(1, 0), "1");
  EXPECT_EQ(page.ContinuumList()->GetItemText(1, 1), "20");
  EXPECT_EQ(page.ContinuumList()->GetItemText(1, 2), "50");
  EXPECT_EQ(page.LineList()->GetItemText(0, 1), "8.04");
  // Choosing a file changes the page only; the record waits for the save.
  EXPECT_TRUE(record.continuum.empty());

  // The edits do not count while a file is chosen.
  page.EnergyEdit()->SetValue("not read");
  // The save succeeds in spite of the text in the energy edit, and the voltage is the file's 45.
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(record.spectrumName, "rh45.ssp");
  EXPECT_EQ(record.voltage, 45.0);
  EXPECT_EQ(record.current, 0.8);
  EXPECT_EQ(record.continuum, (std::vector<SourcePoint>{{1.0, 100.0}, {20.0, 50.0}}));
  EXPECT_EQ(record.lines, (std::vector<SourcePoint>{{8.04, 3.0}}));

  // Loaded again, the record's own spectrum is entry 1.
  page.TransferDataToWindow();
  EXPECT_EQ(page.FileList()->GetSelection(), SourceDlg::kRecordSpectrum);
  EXPECT_EQ(page.FileList()->GetString(1), "-- Default (rh45.ssp) --");
}

TEST_F(SourcePage, NotAssignedClearsTheListsAndTakesTypedValues) {
  SourceStruct record;
  record.type = SourceElectrons;
  // The folder has no such file. The record carries its own spectrum, so the page can still open
  // on entry 1.
  record.spectrumName = "old.ssp";
  record.continuum = {{1.0, 2.0}};
  SourceDlg page(frame, &record, folder.Path());
  EXPECT_EQ(page.FileList()->GetSelection(), SourceDlg::kRecordSpectrum);
  EXPECT_FALSE(page.EnergyEdit()->IsEnabled());
  page.FileList()->SetSelection(SourceDlg::kNotAssigned);
  page.OnSelchangeFile();
  EXPECT_TRUE(page.EnergyEdit()->IsEnabled());
  EXPECT_EQ(page.ContinuumList()->GetItemCount(), 0);
  page.EnergyEdit()->SetValue("25");
  page.CurrentEdit()->SetValue("1.5");
  // With nothing assigned the typed energy and current are stored and the record's old continuum
  // is dropped, while its type stays.
  ASSERT_TRUE(page.TransferDataFromWindow());
  EXPECT_EQ(record.voltage, 25.0);
  EXPECT_EQ(record.current, 1.5);
  EXPECT_TRUE(record.continuum.empty());
  EXPECT_EQ(record.type, SourceElectrons);

  // Entry 1 brings the record's spectrum back.
  SourceStruct withLines = record;
  withLines.lines = {{5.0, 1.0}};
  SourceDlg again(frame, &withLines, folder.Path());
  again.FileList()->SetSelection(SourceDlg::kNotAssigned);
  again.OnSelchangeFile();
  again.FileList()->SetSelection(SourceDlg::kRecordSpectrum);
  again.OnSelchangeFile();
  // Going to Not Assigned and back loses nothing: the working copy equals the record again, lines
  // included.
  EXPECT_EQ(again.Working(), withLines);
}

TEST_F(SourcePage, FileThatNoLongerReadsLeavesThePageAsItWas) {
  SourceStruct record;
  SourceDlg page(frame, &record, folder.Path());
  // The entry is looked up while the file is still good. The list was filled when the page was
  // made, so it goes on offering the name after the file is overwritten.
  const int entry = EntryOf(page, "rh45.ssp");
  std::ofstream(folder.Path() / "rh45.ssp", std::ios::trunc) << "overwritten";
  page.FileList()->SetSelection(entry);
  page.OnSelchangeFile();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.Contains("rh45.ssp"));
  EXPECT_EQ(page.Working(), record);
  // The selection returns to the entry that was in force before, so the list never names a
  // spectrum the page does not hold.
  EXPECT_EQ(page.FileList()->GetSelection(), SourceDlg::kNotAssigned);
  EXPECT_TRUE(page.EnergyEdit()->IsEnabled());
}

// ------------------------------------------------------------ Test page

namespace {

UserParamStruct Param(const char* name, const char* value) {
  UserParamStruct p;
  p.name = name;
  p.value = value;
  return p;
}

// Opens the page on two parameters and replaces the User Parameter dialog with a function that
// hands back answer, so adding and editing run without a modal window.
class TestPage : public pagetest::PageFixture {
protected:
  void SetUp() override {
    PageFixture::SetUp();
    record.userParams = {Param("Operator", "Anna"), Param("Batch", "B-7")};
    record.serialNumber = "SN-1";
    page = new TestDlg(frame, &record);
    // The dialog's part is played by the next entries.
    page->SetParamEditor([this](wxWindow*, const std::vector<UserParamStruct>& list, UserParamStruct& param, int index) {
      // Notes what the page passed in: -1 for a new parameter, otherwise the row being edited, and
      // the length of the list at that moment.
      seenIndex = index;
      seenCount = list.size();
      // An empty answer plays the Cancel button, and param is left alone.
      if (!answer) return false;
      param = *answer;
      return true;
    });
  }
  // Reads the rows back from the list control, so that the tests compare what is shown and not
  // only what the page holds.
  std::vector<UserParamStruct> Rows() {
    std::vector<UserParamStruct> rows;
    for (int i = 0; i < page->ParamList()->GetItemCount(); ++i)
      rows.push_back(Param(page->ParamList()->GetItemText(i, 0).utf8_string().c_str(),
                           page->ParamList()->GetItemText(i, 1).utf8_string().c_str()));
    return rows;
  }
  void Select(long row) { page->ParamList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }

  TestStruct record;
  TestDlg* page = nullptr;
  std::optional<UserParamStruct> answer;
  // Starts at -2 because -1 is a real value, the one for adding; an editor that was never called
  // can thus be told apart.
  int seenIndex = -2;
  size_t seenCount = 0;
};

}  // namespace

TEST_F(TestPage, ShowsTheParametersAndTheRecordsTexts) {
  EXPECT_EQ(Rows(), record.userParams);
  EXPECT_EQ(page->ParamList()->GetColumnCount(), 2);
  // The page's texts are found by their control ids, so the test depends on those ids staying on
  // the right controls.
  auto* serial = page->FindWindow(TestDlg::IDC_SERIAL);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->GetLabel(), "SN-1");
  EXPECT_EQ(page->FindWindow(TestDlg::IDC_DATE)->GetLabel(), FormatCreationDate(record.creationDate));
  EXPECT_FALSE(page->EditButton()->IsEnabled());
  Select(1);
  page->UpdateButtons();
  EXPECT_TRUE(page->EditButton()->IsEnabled());
  EXPECT_TRUE(page->RemoveButton()->IsEnabled());
}

TEST_F(TestPage, WithoutParametersEditAndRemoveAreOff) {
  TestStruct empty;
  TestDlg* bare = new TestDlg(frame, &empty);
  EXPECT_EQ(bare->ParamList()->GetItemCount(), 0);
  EXPECT_FALSE(bare->EditButton()->IsEnabled());
  EXPECT_FALSE(bare->RemoveButton()->IsEnabled());
}

TEST_F(TestPage, AddEditRemoveWorkOnTheListUntilSaved) {
  // The list grows to Operator, Batch, Lot; row 0 then gets Ben for Anna, and removing row 1 takes
  // Batch. That leaves Operator with Ben and Lot with 42.
  answer = Param("Lot", "42");
  page->OnAdd();
  EXPECT_EQ(seenIndex, -1);
  EXPECT_EQ(seenCount, 2u);
  Select(0);
  answer = Param("Operator", "Ben");
  page->OnEdit();
  EXPECT_EQ(seenIndex, 0);
  Select(1);
  page->OnRemove();
  const std::vector<UserParamStruct> expected = {Param("Operator", "Ben"), Param("Lot", "42")};
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(page->WorkingParams(), expected);
  // A cancelled dialog changes nothing.
  answer.reset();
  Select(0);
  page->OnEdit();
  EXPECT_EQ(page->WorkingParams(), expected);

  // The record still has its two old parameters, Batch among them, until TransferDataFromWindow.
  EXPECT_EQ(record.userParams.size(), 2u);
  EXPECT_EQ(record.userParams[1].name, "Batch");
  ASSERT_TRUE(page->TransferDataFromWindow());
  EXPECT_EQ(record.userParams, expected);
  EXPECT_EQ(record.serialNumber, "SN-1");
}

TEST_F(TestPage, AtmosphereIsKeptAsRichText) {
  TestStruct t;
  t.atmosphere = "{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 Helium flush\\par}";
  TestDlg* p = new TestDlg(frame, &t);
  // The edit shows the plain text. Trim takes off the white space at its end, which the closing
  // paragraph mark can leave.
  EXPECT_EQ(p->AtmosphereEdit()->GetValue().Trim(), "Helium flush");
  ASSERT_TRUE(p->TransferDataFromWindow());
  EXPECT_NE(t.atmosphere.find("Helium flush"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this checks that the saved
  // text begins as rich text.
  EXPECT_EQ(t.atmosphere.rfind("{\\rtf", 0), 0u);
}

TEST_F(TestPage, UserParameterDialogChecksTheName) {
  const std::vector<UserParamStruct> list = {Param("Operator", "Anna"), Param("Batch", "B-7")};
  struct Case {
    const char* what;
    int editedIndex;
    const char* name;
    int message;  // 0: accepted
  };
  // A name must not be empty or belong to another parameter. The edited entry is left out of that
  // comparison, so index 1 may stay Batch, while index 0 may not become it. Case counts, so batch
  // is free beside Batch.
  const Case cases[] = {
      {"empty name", -1, "", kIdsUserParamNameEmpty},
      {"new name taken", -1, "Batch", kIdsUserParamNameUsed},
      {"rename to another's name", 0, "Batch", kIdsUserParamNameUsed},
      {"keeping its own name", 1, "Batch", 0},
      {"name differing in case", -1, "batch", 0},
      {"new name", -1, "Lot", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // Editing starts from a copy of the list's entry, adding from a blank parameter, as
    // editedIndex is -1 then.
    UserParamStruct param = c.editedIndex >= 0 ? list[static_cast<size_t>(c.editedIndex)] : UserParamStruct();
    const UserParamStruct before = param;
    UserParamDlg dlg(frame, list, param, c.editedIndex);
    dlg.NameEdit()->SetValue(c.name);
    dlg.ValueEdit()->SetValue("v");
    // TakeEntries is called directly, so the check runs without the dialog being shown.
    EXPECT_EQ(dlg.TakeEntries(), c.message == 0);
    if (c.message == 0) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(param.name, c.name);
      EXPECT_EQ(param.value, "v");
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, PageString(c.message));
      EXPECT_EQ(messages[0].caption, "User Parameter");
      EXPECT_EQ(messages[0].icon, PageMessageIcon::Warning);
      // A refused name stores nothing at all: the value v typed beside it does not reach the
      // parameter either.
      EXPECT_EQ(param, before);
    }
  }
}

TEST_F(TestPage, DialogStartsWithTheParameter) {
  const std::vector<UserParamStruct> list = {Param("Operator", "Anna")};
  UserParamStruct param = list[0];
  // The constructor alone fills the edits from param; the dialog need not be shown first.
  UserParamDlg dlg(frame, list, param, 0);
  EXPECT_EQ(dlg.NameEdit()->GetValue(), "Operator");
  EXPECT_EQ(dlg.ValueEdit()->GetValue(), "Anna");
  EXPECT_EQ(dlg.GetTitle(), "User Parameter");
}
