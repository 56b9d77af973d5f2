// The EDS spectrum document through the document manager: its ".eds" file,
// the side formats by their format numbers, damaged files, the spectrum
// database binding, overlays, module status objects and the properties.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/filename.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "kolmmfc/modutil.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"

#include "../../../framework/tests/test_support.h"

using namespace velrixeds;

namespace {

using velrixeds::Spectrum;

// Binary mode keeps "\r\n" and other bytes as they lie on disk, which the byte comparisons and the
// line-ending check rely on. A file that can't be opened reads as an empty string, so a missing
// file shows up as a mismatch rather than as an error of its own.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the next line of a test can already read the file.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}


wxString Wx(const std::filesystem::path& p) { return wxString::FromUTF8(p.string()); }

// The graph view stand-in: keyed, and it records the hints it receives.
class KeyedView : public wxView, public EDSKeyedView {
public:
  void OnDraw(wxDC*) override {}
  // Adds one entry to both lists per update, so the two stay parallel unless a test clears just
  // one of them. -100 marks an update without a ViewHint or without a key; it differs from -1,
  // which is a key the database tests expect.
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* h = ViewHint::From(hint);
    const EDSViewKey* k = EDSViewKey::From(hint);
    hints.push_back(h ? h->Hint() : -100);
    keys.push_back(k ? k->key : -100);
  }
  int GetKey() const override { return key_; }
  void SetKey(int key) override { key_ = key; }

  std::vector<long> hints;
  std::vector<int> keys;

private:
  // A value unlike -1 and -100, so that a recorded 7 can only have come from this view's own key.
  int key_ = 7;
  // The document template creates the view from its CLASSINFO, which needs the class to be dynamic
  // and default-constructible.
  wxDECLARE_DYNAMIC_CLASS(KeyedView);
};
wxIMPLEMENT_DYNAMIC_CLASS(KeyedView, wxView);

// A view that is no graph view.
class PlainView : public wxView {
public:
  void OnDraw(wxDC*) override {}
  // Leaving out EDSKeyedView is the point of this class: the overlay test with this view expects
  // GetGraphView() to be null and the key to be -1.
  wxDECLARE_DYNAMIC_CLASS(PlainView);
};
wxIMPLEMENT_DYNAMIC_CLASS(PlainView, wxView);

// The Save As dialog answers what the test chose.
class ScriptedManager : public MyDocManager {
public:
  using MyDocManager::MyDocManager;
  // An empty name plays the user cancelling the dialog. Both values stay set until a test changes
  // them, so a test that saves in several formats sets the format again for each save.
  wxString saveName;
  int saveFormat = 0;
  // Hands the document the scripted name and format without opening a window; the filters and the
  // proposed name are ignored.
  bool DoSaveAsPromptFileName(wxString& name, const wxString&, wxDocTemplate*, const std::vector<FileTypeFilter>&,
                              int& format) override {
    name = saveName;
    format = saveFormat;
    return !saveName.empty();
  }
};

class TestContext : public EDSDocContext {
public:
  velrix::OperatorRecord user;
  // Holds what arrives through ShowError. Texts that go through the global message handler land in
  // the fixture's messages instead, so a test has to look at the list that matches the path it
  // exercises.
  std::vector<std::string> errors;
  int rebuilds = 0;
  int sheetParts = 0;
  // Plays the property sheet: it may change the spectrum it is given, and its result stands for OK
  // (true) or Cancel (false).
  std::function<bool(Spectrum&)> editor;
  std::vector<wxString> chosen;
  std::vector<unsigned> moduleCommands;

  void OnModuleCommand(unsigned id, EDSDoc&) override { moduleCommands.push_back(id); }
  velrix::OperatorRecord CurrentOperator() const override { return user; }
  wxWindow* MainWindow() const override { return nullptr; }
  void RebuildCloseOverlayMenu(EDSDoc&) override { ++rebuilds; }
  // The check of editor comes first because calling an empty std::function throws; without an
  // editor the sheet counts as cancelled.
  bool EditSpectrumProperties(wxWindow*, Spectrum& s, int parts) override {
    sheetParts = parts;
    return editor && editor(s);
  }
  // An empty list of chosen files counts as a cancelled dialog.
  bool ChooseOverlayFiles(wxWindow*, std::vector<wxString>& paths) override {
    paths = chosen;
    return !chosen.empty();
  }
  void ShowError(const wxString& text, const wxString&) override { errors.push_back(text.utf8_string()); }
  // The question is recorded before the scripted answer is given, so a test can check its wording
  // whether the answer is yes or no.
  bool Confirm(wxWindow*, const wxString& question, const wxString&) override {
    questions.push_back(question.utf8_string());
    return answer;
  }
  std::vector<std::string> questions;
  bool answer = true;
};

// Builds the same spectrum for the same base, so tests call it again to get the expected value
// instead of keeping a copy. Channel i holds base + (i * 37) % 101: with base 10 the counts start
// 10, 47, 84, 20. Another base shifts every channel and changes the description, so the counts
// alone tell which sample or record a document shows.
Spectrum Sample(uint32_t base = 10) {
  Spectrum s;
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < 64; ++i) counts.push_back(base + (i * 37) % 101);
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 95.5);
  s.gain = 20.0;
  s.offset = -15.0;
  s.source.voltage = 40;
  s.source.spectrumName = "Rh tube";
  s.sample.description = "Brass " + std::to_string(base);
  s.ResetDisplayRange();
  return s;
}

class EDSDocTest : public testing::Test {
protected:
  void SetUp() override {
    // The handler captures this fixture, so TearDown has to put the previous one back before the
    // fixture goes away.
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    context = std::make_shared<TestContext>();
    SetEDSDocContext(context);
    manager = new ScriptedManager(EDSOpenTypes());
    // The template registers itself with the manager, which then owns and deletes it; that is why
    // the pointer is dropped here.
    new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", kEDSDocTypeName, "EDS View", CLASSINFO(EDSDoc),
                      CLASSINFO(KeyedView));
  }
  void TearDown() override {
    // Clearing the modified flags first keeps the closing from asking whether to save. The
    // documents go while the manager, the context and the message handler are still in place;
    // events queued by the closing are then processed before the context and the handler are taken
    // away.
    for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    manager->CloseDocuments(true);
    delete manager;
    wxTheApp->ProcessPendingEvents();
    SetEDSDocContext(nullptr);
    SetMessageHandler(previous_);
  }
  // Gives the last document in the manager's list. After a refused open that is still an earlier
  // document, so tests compare the number of documents as well when they expect a refusal.
  EDSDoc* LastDoc() const {
    return manager->GetDocuments().empty() ? nullptr : dynamic_cast<EDSDoc*>(manager->GetDocuments().back());
  }
  // Puts the spectrum straight into the new document. A failure is reported with EXPECT because
  // ASSERT can't be used in a function that returns a value, so the result may be null and callers
  // check it before use.
  EDSDoc* NewDoc(const Spectrum& s = Sample()) {
    auto* doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    EXPECT_NE(doc, nullptr);
    if (doc) doc->GetSpectrum() = s;
    return doc;
  }
  // Null when the document has no view or its first view is of another class.
  static KeyedView* ViewOf(EDSDoc* doc) { return dynamic_cast<KeyedView*>(doc->GetFirstView()); }
  // Writes the file without going through a document, so the manager's list and the current
  // document stay as they are. The path is returned even if the write failed; the failure is
  // reported here.
  std::filesystem::path WriteEds(const std::string& name, const Spectrum& s) {
    const auto path = folder.File(name);
    std::string error;
    EXPECT_TRUE(WriteEDSFile(path, s, &error)) << error;
    return path;
  }

  TempFolder folder;
  ScriptedManager* manager = nullptr;
  std::shared_ptr<TestContext> context;
  std::vector<std::string> messages;
  MessageHandler previous_;
};

// --- Files -------------------------------------------------------------------

TEST_F(EDSDocTest, EdsFileIsTheSpectrumArchiveAndReadsBack) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // An overlay goes in so that the saved archive carries a nested spectrum and not just the
  // document's own channels.
  doc->GetSpectrum().overlays.emplace_back();
  doc->GetSpectrum().overlays.back().AssignSpectrum("other.eds", Sample(3));
  const auto path = folder.File("brass.eds");
  manager->saveName = Wx(path);
  ASSERT_TRUE(doc->SaveAs());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetFilename(), Wx(path));

  // CopySpectrum gives the archive in memory. Requiring the file to match it byte for byte means
  // that the .eds format adds no header or trailer of its own.
  const std::vector<uint8_t> archive = CopySpectrum(doc->GetSpectrum());
  const std::string bytes = ReadAll(path);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), archive);

  // A second file of the same bytes (the manager hands back a document
  // that has the file open already).
  const auto again = folder.File("again.eds");
  WriteAll(again, bytes);
  auto* opened = dynamic_cast<EDSDoc*>(manager->CreateDocument(Wx(again), wxDOC_SILENT));
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, doc);
  EXPECT_TRUE(opened->GetSpectrum() == doc->GetSpectrum());
  EXPECT_FALSE(opened->HasOverlapEnergy());
}

TEST_F(EDSDocTest, AFailedSaveKeepsTheOldFileAndTheDocumentState) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  const auto path = folder.File("keep.eds");
  manager->saveName = Wx(path);
  ASSERT_TRUE(doc->SaveAs());
  const std::string saved = ReadAll(path);

  // The document now differs from the file on disk, so a failed save that wrote anything to the
  // old file would show in the comparison with saved.
  doc->GetSpectrum() = Sample(500);
  // The flag is raised by hand so that there is a modified state for the failed saves to preserve.
  doc->Modify(true);
  struct Case {
    const char* what;
    std::filesystem::path target;
    int format;
  };
  // The first target is the existing file itself, so the refusal has to come before that file is
  // opened for writing. The second uses the document's own format, so the failure comes from the
  // folder.
  const Case cases[] = {
      {"a save type the document does not write, over the old file", path, 3},
      {"a folder that does not exist", folder.Path() / "missing" / "keep.eds", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager->saveName = Wx(c.target);
    manager->saveFormat = c.format;
    messages.clear();
    EXPECT_FALSE(doc->SaveAs());
    EXPECT_FALSE(messages.empty());
    // Checks the old file in both cases, not the target of the failed save.
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_EQ(doc->GetFilename(), Wx(path));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetSpectrum() == Sample(500));
  }
}

TEST_F(EDSDocTest, ADamagedEdsFileIsRefusedWithAMessageAndNothingIsLost) {
  EDSDoc* first = NewDoc();
  ASSERT_NE(first, nullptr);
  const auto good = WriteEds("good.eds", Sample());
  const std::string whole = ReadAll(good);
  std::string badVersion = whole;
  badVersion[0] = 99;  // the version comes first
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The truncated file keeps the leading version byte, so its damage shows up further in than that
  // of the file with the wrong version.
  const Case cases[] = {
      {"empty.eds", ""},
      {"text.eds", "not a spectrum at all"},
      {"truncated.eds", whole.substr(0, whole.size() / 2)},
      {"version.eds", badVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.File(c.name);
    WriteAll(path, c.bytes);
    // A document created for a refused file must be gone again afterwards, so the count has to
    // come back to this number.
    const size_t before = manager->GetDocuments().size();
    messages.clear();
    manager->OpenFiles({Wx(path)}, 0);
    EXPECT_EQ(manager->GetDocuments().size(), before);
    // Has to be an ASSERT, since front() on an empty list is undefined. The message must name the
    // file, because several files can be opened in one go.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.front().find(c.name), std::string::npos) << messages.front();
    EXPECT_EQ(ReadAll(path), c.bytes);
  }
  EXPECT_TRUE(first->GetSpectrum() == Sample());
}

// Pairs of energy and count, one pair per line. The energies rise by 0.010, which the open test
// expects to become a gain of 10.0, that is, the step times 1000.
std::string ArtaxText() { return "1.000,5\n1.010,6\n1.020,7\n1.030,8\n"; }

// The expected counts and gain for this text come from calling ImportKepler on it, not from a list
// written out by hand, so its numbers can change without a second place to update.
std::string KeplerText() {
  return "Spectrum = Rev 1\nTitle = Brass\nSetup = s\nSample = x\nUser Name = Jo\nData Date = Wednesday, Mar 14, "
         "2001\nCurrent Date = now\nevPerBin = 10\nBoard Type = 2\nPeaking Time = 1\nGap Time = 1\n"
         "Trigger Threshold = 1\nEnergy Threshold = 1\nHistogramBins = 3\nEvents = 12\n"
         "Input Count Rate = 1\nOutput Count Rate = 1\nLive Time = 50.5\nReal Time = 60\n"
         "Reset Interval = 1\n3\n4\n-2\n9\n";
}

TEST_F(EDSDocTest, EachOpenTypeReachesItsReaderByItsFormatNumber) {
  const Spectrum sample = Sample();
  Spectrum kepler;
  // The direct import supplies the expected values. What the test then shows is that the manager's
  // format number 2 leads to the same reader, not that the reader's arithmetic is right.
  ASSERT_TRUE(ImportKepler(KeplerText(), kepler));
  struct Case {
    int format;
    const char* name;
    std::string text;
    std::vector<uint32_t> counts;
    double gain;
  };
  const Case cases[] = {
      {1, "export.txt", ExportText(sample), sample.counts, sample.gain},
      {2, "kepler.spc", KeplerText(), kepler.counts, kepler.gain},
      {3, "artax.txt", ArtaxText(), {5, 6, 7, 8}, 10.0},
      {4, "spectrum.dat", ExportXML(sample), sample.counts, sample.gain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.File(c.name);
    WriteAll(path, c.text);
    messages.clear();
    manager->OpenFiles({Wx(path)}, c.format);
    // Documents from the earlier cases stay open, so the one just opened is looked up at the end
    // of the list.
    EDSDoc* doc = LastDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(doc->GetSpectrum().counts, c.counts);
    EXPECT_NEAR(doc->GetSpectrum().gain, c.gain, 1e-9);
    // Imported data has no .eds file behind it yet, so the document counts as modified from the
    // start.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetFilename().empty());  // an import does not become the document's file
    // It is named after its file, not "unnamedN".
    EXPECT_EQ(doc->GetTitle(), wxFileName(Wx(path)).GetName());

    // Under the next format's number the same file is refused.
    const int other = c.format % 4 + 1;
    // The number wraps round: files of formats 1, 2, 3 and 4 are tried as 2, 3, 4 and 1.
    const size_t before = manager->GetDocuments().size();
    manager->OpenFiles({Wx(path)}, other);
    EXPECT_EQ(manager->GetDocuments().size(), before) << "read as format " << other;
    // The list was checked to be empty after the good open, so a message found here belongs to the
    // refusal.
    EXPECT_FALSE(messages.empty());
  }
}

TEST_F(EDSDocTest, AFileGivenWithoutATypeIsReadByItsExtensionAndFirstLine) {
  // As from the command line: the spectrum text and the Artax text share
  // "*.txt" and are told apart by their first line.
  const Spectrum sample = Sample();
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint32_t> counts;  // empty: refused
  };
  // The upper-case name shows that the extension is matched without regard to case. The last two
  // cases fail for different reasons: notes.txt has a known extension but an unknown first line,
  // while the extension of picture.png belongs to no type.
  const Case cases[] = {
      {"export.txt", ExportText(sample), sample.counts},
      {"artax.txt", ArtaxText(), {5, 6, 7, 8}},
      {"SPECTRUM.DAT", ExportXML(sample), sample.counts},
      {"notes.txt", "Notes of the day\r\n", {}},
      {"picture.png", "PNG", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.File(c.name);
    WriteAll(path, c.text);
    messages.clear();
    const size_t before = manager->GetDocuments().size();
    const bool opened = manager->OpenPath(Wx(path));
    EXPECT_EQ(opened, !c.counts.empty());
    if (c.counts.empty()) {
      EXPECT_EQ(manager->GetDocuments().size(), before);
      // A refusal gives one message, not one for each reader that might have been tried.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.name), std::string::npos) << messages[0];
      continue;
    }
    ASSERT_NE(LastDoc(), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(LastDoc()->GetSpectrum().counts, c.counts);
  }
  // The document's own type goes by its template.
  const auto eds = WriteEds("own.eds", sample);
  ASSERT_TRUE(manager->OpenPath(Wx(eds)));
  EXPECT_EQ(LastDoc()->GetSpectrum().counts, sample.counts);
}

TEST_F(EDSDocTest, SaveTypesWriteTheTextAndTheXmlThatOpenBack) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // Save types and open types are numbered separately: the XML is number 2 when saving but number
  // 4 when opening, so the two columns must not be merged.
  struct Case {
    int saveFormat;
    int openFormat;
    const char* name;
    const char* begins;
  };
  const Case cases[] = {
      {1, 1, "saved.txt", "X-ray Fluorescence EDS Spectrum"},
      {2, 4, "saved.dat", "<?xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.File(c.name);
    manager->saveName = Wx(path);
    manager->saveFormat = c.saveFormat;
    ASSERT_TRUE(doc->SaveAs());
    const std::string bytes = ReadAll(path);
    // A position of 0 means that the file starts with this text, not merely that it contains it.
    EXPECT_EQ(bytes.find(c.begins), 0u) << bytes.substr(0, 40);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_NE(doc->GetFilename(), Wx(path));  // a side format does not become the document's file
    manager->OpenFiles({Wx(path)}, c.openFormat);
    ASSERT_NE(LastDoc(), doc);
    EXPECT_EQ(LastDoc()->GetSpectrum().counts, doc->GetSpectrum().counts);
    EXPECT_DOUBLE_EQ(LastDoc()->GetSpectrum().gain, doc->GetSpectrum().gain);
  }
}

TEST_F(EDSDocTest, OpenOtherResetsTheSpectrumAndRefusesUnknownKinds) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // A marked peak is put in so that the reset has something to remove; the imported file brings
  // none.
  doc->GetSpectrum().markedPks.pks.emplace_back();
  const auto path = folder.File("kepler.spc");
  WriteAll(path, KeplerText());
  ASSERT_TRUE(doc->OpenOther(Wx(path), 2));
  EXPECT_TRUE(doc->GetSpectrum().markedPks.pks.empty());
  EXPECT_FALSE(doc->GetSpectrum().counts.empty());

  // The snapshot is taken after the good import, so the refused kinds must leave the imported
  // spectrum as it is rather than reset it first.
  const Spectrum before = doc->GetSpectrum();
  for (int kind : {0, 5, -1}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(doc->OpenOther(Wx(path), kind));
    EXPECT_TRUE(doc->GetSpectrum() == before);
    // Kind 0 is swapped for 3, a number that has a reader but no writer, so saving is tried with
    // 3, 5 and -1. None of them may leave a file behind.
    EXPECT_FALSE(doc->SaveOther(Wx(folder.File("x.out")), kind == 0 ? 3 : kind));
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("x.out")));
  EXPECT_EQ(ReadAll(path), KeplerText());

  // A text whose first line is not the spectrum title is no spectrum text,
  // even when the title comes later.
  const auto late = folder.File("late.txt");
  // The title that marks a spectrum text stands on the second line here, so a reader that searched
  // the whole file for it would wrongly accept the text.
  WriteAll(late, "Some other text\r\n" + ExportText(Sample()));
  EXPECT_FALSE(doc->OpenOther(Wx(late), 1));
}

// --- Overlays ----------------------------------------------------------------

TEST_F(EDSDocTest, OverlaysOpenInOrderAndCloseByTheirCommands) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  KeyedView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  context->chosen = {Wx(WriteEds("a.eds", Sample(1))), Wx(WriteEds("b.eds", Sample(2))),
                     Wx(WriteEds("c.eds", Sample(3)))};
  view->hints.clear();
  ASSERT_TRUE(doc->RunCommand(ID_OPEN_OVERLAY));
  // A reference to the document's own list, so the checks after the later commands see what those
  // commands did to it.
  auto& overlays = doc->GetSpectrum().overlays;
  ASSERT_EQ(overlays.size(), 3u);
  EXPECT_EQ(overlays[0].name, "a.eds");
  EXPECT_EQ(overlays[2].name, "c.eds");
  EXPECT_EQ(overlays[1].counts, Sample(2).counts);
  EXPECT_DOUBLE_EQ(overlays[1].gain, Sample(2).gain);
  // One update per overlay, and not a single one after the last file.
  EXPECT_EQ(view->hints, (std::vector<long>{4, 4, 4}));
  // The keys are not cleared above, so this also holds that the view got no update between its
  // creation and the first overlay.
  EXPECT_EQ(view->keys, (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(context->rebuilds, 3);

  struct Enabled {
    int command;
    bool on;
  };
  // The close commands map to overlays by position, with ID_CLOSE_OVERLAY_FIRST + i for overlay i.
  // With three overlays, offset 2 is the last one enabled and offset 3 the first one off.
  for (const Enabled& e : {Enabled{ID_CLOSE_ALL_OVERLAYS, true}, Enabled{ID_CLOSE_OVERLAY_FIRST, true},
                           Enabled{ID_CLOSE_OVERLAY_FIRST + 2, true}, Enabled{ID_CLOSE_OVERLAY_FIRST + 3, false},
                           Enabled{ID_CLOSE_OVERLAY_LAST, false}}) {
    EXPECT_EQ(doc->IsCommandEnabled(e.command), e.on) << e.command;
  }

  // The second closes; the third moves up to its place.
  ASSERT_TRUE(doc->RunCommand(ID_CLOSE_OVERLAY_FIRST + 1));
  ASSERT_EQ(overlays.size(), 2u);
  EXPECT_EQ(overlays[0].name, "a.eds");
  EXPECT_EQ(overlays[1].name, "c.eds");
  // Two overlays are left, at offsets 0 and 1, so offset 2 has nothing to close. The refused
  // command must not rebuild the menu either: the count goes from 3 to 4 for the one real close.
  EXPECT_FALSE(doc->IsCommandEnabled(ID_CLOSE_OVERLAY_FIRST + 2));
  EXPECT_FALSE(doc->RunCommand(ID_CLOSE_OVERLAY_FIRST + 2));
  EXPECT_EQ(context->rebuilds, 4);

  view->hints.clear();
  ASSERT_TRUE(doc->RunCommand(ID_CLOSE_ALL_OVERLAYS));
  EXPECT_TRUE(overlays.empty());
  // Closing all of them sends a single update, unlike opening, which sends one for each overlay.
  EXPECT_EQ(view->hints, (std::vector<long>{4}));
  EXPECT_EQ(context->rebuilds, 5);  // the Close Overlay submenu goes too
  EXPECT_FALSE(doc->IsCommandEnabled(ID_CLOSE_ALL_OVERLAYS));
  EXPECT_FALSE(doc->IsCommandEnabled(ID_CLOSE_OVERLAY_FIRST));
}

TEST_F(EDSDocTest, AnUnreadableOverlayStopsTheRestWithOneMessage) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  const auto bad = folder.File("bad.eds");
  WriteAll(bad, "no archive");
  const auto good = WriteEds("good.eds", Sample(2));
  struct Case {
    const char* what;
    std::vector<wxString> files;
    size_t added;
  };
  // Files are read in order up to the first failure. In the second case the good file before the
  // bad one stays as an overlay and the good one after it is not reached, hence 1 and not 2.
  const Case cases[] = {
      {"the first is bad", {Wx(bad), Wx(good)}, 0},
      {"the second is bad", {Wx(good), Wx(bad), Wx(good)}, 1},
      {"a missing file", {Wx(folder.File("none.eds"))}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one document, so the overlays left by the previous case go first; otherwise
    // the size check would count them too.
    doc->CloseAllOverlays();
    context->errors.clear();
    EXPECT_EQ(doc->OpenOverlays(c.files), c.added);
    EXPECT_EQ(doc->GetSpectrum().overlays.size(), c.added);
    ASSERT_EQ(context->errors.size(), 1u);
    EXPECT_EQ(context->errors[0], "Unable to open overlay file");
  }
}

TEST_F(EDSDocTest, OverlaysCloseOnlyWithAGraphView) {
  auto* tmpl = new wxDocTemplate(manager, "Plain", "*.eds", "", "eds", "Plain", "Plain View", CLASSINFO(EDSDoc),
                                 CLASSINFO(PlainView));
  // Created through this template directly and not through the manager, because two templates now
  // claim "*.eds" and the document has to get the plain view.
  auto* doc = dynamic_cast<EDSDoc*>(tmpl->CreateDocument(wxString(), wxDOC_NEW));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetGraphView(), nullptr);
  EXPECT_EQ(doc->GetGraphViewKey(), -1);
  doc->GetSpectrum().overlays.resize(2);
  // Offset 0 is valid, as there are two overlays, so the refusal can only be due to the missing
  // graph view.
  EXPECT_FALSE(doc->CloseOverlay(0));
  EXPECT_EQ(doc->GetSpectrum().overlays.size(), 2u);
}

// --- Module status objects -------------------------------------------------

struct Counted : ModuleStatusStruct {
  // One counter for all classes derived from Counted. The test compares it with absolute numbers,
  // so no such object may be left over from elsewhere.
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};
struct StatusA : Counted {};
struct StatusB : Counted {};
struct StatusC : Counted {};

TEST_F(EDSDocTest, ModuleStatusObjectsAttachOncePerClassAndDieWithTheDocument) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  // A new document has no status object at all, since even the base class finds nothing.
  EXPECT_EQ(doc->GetModule<ModuleStatusStruct>(), nullptr);
  StatusA* a = doc->AddModule<StatusA>();
  // Adding a class that is already there returns the existing object and creates no second one.
  EXPECT_EQ(doc->AddModule<StatusA>(), a);
  EXPECT_EQ(Counted::alive, 1);
  StatusB* b = doc->AddModule<StatusB>();
  // New objects go to the head of the chain, which is now B, A.
  EXPECT_EQ(doc->GetModuleHead(), b);
  EXPECT_EQ(doc->GetModule<StatusA>(), a);
  // The lookup also matches by base class and gives the first hit from the head, so asking for the
  // base returns B.
  EXPECT_EQ(doc->GetModule<ModuleStatusStruct>(), b);
  EXPECT_EQ(doc->GetModule<StatusC>(), nullptr);

  doc->RemoveModule<StatusA>();
  EXPECT_EQ(doc->GetModule<StatusA>(), nullptr);
  EXPECT_EQ(doc->GetModule<StatusB>(), b);
  EXPECT_EQ(Counted::alive, 1);

  doc->AddModule<StatusA>();
  doc->AddModule<StatusC>();  // head: C, A, B
  doc->RemoveModule<Counted>();  // matches all three: only the head goes
  EXPECT_EQ(doc->GetModule<StatusC>(), nullptr);
  EXPECT_NE(doc->GetModule<StatusA>(), nullptr);
  // C, the first match, is gone while A and B remain. Removing by a base class therefore takes one
  // object per call.
  EXPECT_EQ(Counted::alive, 2);
  doc->AddModule<StatusC>();
  EXPECT_EQ(Counted::alive, 3);

  doc->Modify(false);
  ASSERT_TRUE(manager->CloseDocument(doc, true));
  // The document owns its status objects, so closing it brings the counter from 3 back to 0.
  EXPECT_EQ(Counted::alive, 0);
}

// --- Properties --------------------------------------------------------------

TEST_F(EDSDocTest, PropertiesTakeTheEditedCopyOnlyOnAChangedOk) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  KeyedView* view = ViewOf(doc);
  struct Case {
    const char* what;
    bool ok;
    bool change;
    bool taken;
  };
  const Case cases[] = {
      {"cancelled with a change", false, true, false},
      {"OK without a change", true, false, false},
      {"OK with a change", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the unedited sample with a clear flag; otherwise a taken change would
    // carry over into the next case.
    doc->GetSpectrum() = Sample();
    doc->Modify(false);
    view->hints.clear();
    // The change is made even when the sheet is then cancelled. That shows that the sheet works on
    // a copy, since the document must keep its old description.
    context->editor = [&](Spectrum& s) {
      if (c.change) s.sample.description = "Bronze";
      return c.ok;
    };
    ASSERT_TRUE(doc->RunCommand(ID_EDS_PROPERTIES));
    EXPECT_EQ(context->sheetParts, 127);
    EXPECT_EQ(doc->GetSpectrum().sample.description, c.taken ? "Bronze" : Sample().sample.description);
    EXPECT_EQ(doc->IsModified(), c.taken);
    EXPECT_EQ(view->hints, c.taken ? std::vector<long>{4} : std::vector<long>{});
  }
}

// --- Database ------------------------------------------------------------------

class EDSDocDatabaseTest : public EDSDocTest {
protected:
  // Builds on the base fixture, which creates the context that is filled in at the end. The three
  // records hold the samples with bases 100, 200 and 300, and the tests tell the records apart by
  // those counts.
  void SetUp() override {
    EDSDocTest::SetUp();
    dbPath = folder.File("Database.db");
    ASSERT_TRUE(Spectrum().BuildTables(dbPath.string()));
    for (uint32_t base : {100u, 200u, 300u}) {
      Spectrum s = Sample(base);
      // The upper end of the stored range becomes 1000, 2000 and 3000, so a range loaded from a
      // record can be told from one carried over while moving.
      s.displayRange[1] = base * 10.0;
      DatabaseStruct binding("Spectra", "SpectrumIDIndex", "SpectrumID");
      ASSERT_TRUE(AddDataToDBase(nullptr, Wx(dbPath), binding, s));
    }
    context->user.database = dbPath.string();
    context->user.enableDatabase = true;
  }
  // Starts from an empty spectrum, so whatever the document shows came from the database. It opens
  // on the first record: a single ID_DBASE_NEXT leads to the record with base 200.
  EDSDoc* BoundDoc() {
    EDSDoc* doc = NewDoc(Spectrum());
    EXPECT_TRUE(doc->OpenDatabase(nullptr, Wx(dbPath)));
    EXPECT_TRUE(doc->IsDBase());
    return doc;
  }
  std::filesystem::path dbPath;
};

TEST_F(EDSDocDatabaseTest, NavigationMovesThroughTheRecordsAndFollowsTheEnabledStates) {
  EDSDoc* doc = BoundDoc();
  ASSERT_NE(doc, nullptr);
  KeyedView* view = ViewOf(doc);
  struct Step {
    int command;
    uint32_t base;  // the record then shown
    bool previous, next;
  };
  // The steps run from one end to the other and back. Previous is off on the first record and next
  // is off on the last, and the states are read after the move, not before it.
  const Step steps[] = {
      {ID_DBASE_HOME, 100, false, true}, {ID_DBASE_NEXT, 200, true, true}, {ID_DBASE_END, 300, true, false},
      {ID_DBASE_PREVIOUS, 200, true, true}, {ID_DBASE_PREVIOUS, 100, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    view->hints.clear();
    view->keys.clear();
    ASSERT_TRUE(doc->IsCommandEnabled(s.command));
    ASSERT_TRUE(doc->RunCommand(s.command));
    EXPECT_EQ(doc->GetSpectrum().counts, Sample(s.base).counts);
    EXPECT_EQ(doc->GetSpectrum().sample.description, Sample(s.base).sample.description);
    EXPECT_EQ(doc->IsCommandEnabled(ID_DBASE_PREVIOUS), s.previous);
    EXPECT_EQ(doc->IsCommandEnabled(ID_DBASE_NEXT), s.next);
    EXPECT_TRUE(doc->IsCommandEnabled(ID_DBASE_REMOVE));
    EXPECT_EQ(view->hints, std::vector<long>{4});
    // A move to another record carries the key -1 and not the view's own 7, unlike the updates
    // sent for overlays.
    EXPECT_EQ(view->keys, std::vector<int>{-1});
  }
  EXPECT_FALSE(doc->IsCommandEnabled(ID_DBASE_ADD));
  EXPECT_EQ(doc->CommandText(ID_FILE_SAVE_AS), "Save Copy &As...");

  // Locked while a computation runs: no navigation, no removal.
  doc->SetLockView(CLASSINFO(KeyedView), true);
  for (int command : {ID_DBASE_HOME, ID_DBASE_END, ID_DBASE_NEXT, ID_DBASE_PREVIOUS, ID_DBASE_REMOVE})
    EXPECT_FALSE(doc->IsCommandEnabled(command)) << command;
  doc->SetLockView(CLASSINFO(KeyedView), false);
}

TEST_F(EDSDocDatabaseTest, EditsAreWrittenBackAndRemovalDeletesTheRecord) {
  EDSDoc* doc = BoundDoc();
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));  // record 2
  doc->GetSpectrum().sample.description = "Edited";
  EXPECT_TRUE(doc->Save());
  // Going to the first record and back makes the document load record 2 again, so the edit is seen
  // as stored and not just as left in memory.
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_HOME));
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));
  EXPECT_EQ(doc->GetSpectrum().sample.description, "Edited");

  // Removal asks first, naming the record and its sample; No keeps it.
  context->answer = false;
  // The command reports false when the user says no, and the moves below show that the record is
  // still in the database.
  EXPECT_FALSE(doc->RunCommand(ID_DBASE_REMOVE));
  ASSERT_EQ(context->questions.size(), 1u);
  EXPECT_NE(context->questions[0].find("Database [2]"), std::string::npos) << context->questions[0];
  EXPECT_NE(context->questions[0].find("Sample: Edited"), std::string::npos) << context->questions[0];
  EXPECT_EQ(doc->GetSpectrum().sample.description, "Edited");
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_HOME));
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));
  EXPECT_EQ(doc->GetSpectrum().sample.description, "Edited");
  context->answer = true;
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_REMOVE));
  EXPECT_EQ(context->questions.size(), 2u);
  EXPECT_EQ(doc->GetSpectrum().counts, Sample(300).counts);  // the next one is shown
  // Two records are left, with bases 100 and 300, so the second one is now the last and next is
  // off.
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_HOME));
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));
  EXPECT_EQ(doc->GetSpectrum().counts, Sample(300).counts);
  EXPECT_FALSE(doc->IsCommandEnabled(ID_DBASE_NEXT));
}

// The frame's caption follows the record shown: its number and the
// database, after every step and after a removal.
TEST_F(EDSDocDatabaseTest, TheFrameNamesTheRecordShown) {
  EDSDoc* doc = BoundDoc();
  // The test's views have no frame of their own, so one is made here for the document to put its
  // caption on.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "unnamed");
  ViewOf(doc)->SetFrame(frame);
  // The last step removes record 3 while it is the last one. With no next record the document
  // falls back to record 2. The context answers yes by default, so the removal goes through.
  const struct {
    int command;
    const char* shown;
  } steps[] = {{ID_DBASE_HOME, "Database [1]"}, {ID_DBASE_NEXT, "Database [2]"}, {ID_DBASE_END, "Database [3]"},
               {ID_DBASE_REMOVE, "Database [2]"}};
  for (const auto& step : steps) {
    ASSERT_TRUE(doc->RunCommand(step.command)) << step.shown;
    EXPECT_NE(frame->GetTitle().Find(step.shown), wxNOT_FOUND) << frame->GetTitle();
    EXPECT_NE(frame->GetTitle().Find(Wx(dbPath.filename().string())), wxNOT_FOUND) << frame->GetTitle();
  }
  // The view lets go of the frame before it is destroyed, so it keeps no pointer to a window that
  // is gone.
  ViewOf(doc)->SetFrame(nullptr);
  frame->Destroy();
}

TEST_F(EDSDocDatabaseTest, PreservedDisplayRangesStayWhileMoving) {
  // Moving writes the shown record back with its display state, so the
  // case that keeps nothing runs first and the second record stays as
  // stored for it.
  for (bool preserve : {false, true}) {
    SCOPED_TRACE(preserve);
    context->user.preserveDisplayRanges = preserve;
    EDSDoc* doc = BoundDoc();
    ASSERT_TRUE(doc->RunCommand(ID_DBASE_HOME));
    // Changes the display state of record 1. The move to record 2 then either carries it along,
    // giving 4321 with the log scale, or takes the stored state of record 2, giving 200 * 10 =
    // 2000 with the linear scale.
    doc->GetSpectrum().displayRange[1] = 4321.0;
    doc->GetSpectrum().logY = true;
    ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));
    EXPECT_EQ(doc->GetSpectrum().counts, Sample(200).counts);
    EXPECT_DOUBLE_EQ(doc->GetSpectrum().displayRange[1], preserve ? 4321.0 : 2000.0);
    EXPECT_EQ(doc->GetSpectrum().logY, preserve);
    doc->Modify(false);
    ASSERT_TRUE(manager->CloseDocument(doc, true));
  }
}

TEST_F(EDSDocDatabaseTest, SaveAsOfABoundDocumentWritesACopyAndKeepsTheBinding) {
  EDSDoc* doc = BoundDoc();
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_NEXT));
  const wxString title = doc->GetTitle();
  const auto path = folder.File("copy.eds");
  manager->saveName = Wx(path);
  ASSERT_TRUE(doc->SaveAs());
  // The title is compared because an ordinary Save As would rename the document after the new
  // file; a copy must leave it named after its record.
  EXPECT_EQ(doc->GetTitle(), title);
  EXPECT_TRUE(doc->IsDBase());
  Spectrum read;
  ASSERT_TRUE(ReadEDSFile(path, read));
  EXPECT_EQ(read.counts, Sample(200).counts);
}

TEST_F(EDSDocDatabaseTest, AddToDatabaseNeedsTheUserOptionAndNoBinding) {
  struct Case {
    bool option;
    bool bound;
    bool enabled;
  };
  // The option and the binding are varied one at a time, so each of the two refusals has a single
  // cause.
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " bound " << c.bound);
    context->user.enableDatabase = c.option;
    EDSDoc* doc = c.bound ? BoundDoc() : NewDoc();
    EXPECT_EQ(doc->IsCommandEnabled(ID_DBASE_ADD), c.enabled);
    // The command is also run where it is disabled: it must refuse by itself and not rely on a
    // greyed menu item.
    EXPECT_EQ(doc->RunCommand(ID_DBASE_ADD), c.enabled);
    doc->Modify(false);
    ASSERT_TRUE(manager->CloseDocument(doc, true));
  }
  // The one enabled case added the sample as a fourth record.
  EDSDoc* doc = BoundDoc();
  // New records go to the end, so the last one holds the plain sample with base 10. A wrongly
  // accepted case would have put another record there.
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_END));
  EXPECT_EQ(doc->GetSpectrum().counts, Sample().counts);
}

TEST_F(EDSDocDatabaseTest, AnEmptyDatabaseOffersNoNavigationAndNoSaveAs) {
  const auto empty = folder.File("Empty.db");
  // Creates the tables without any record, so the database opens but has nothing to show, remove
  // or copy.
  ASSERT_TRUE(Spectrum().BuildTables(empty));
  EDSDoc* doc = NewDoc(Spectrum());
  ASSERT_TRUE(doc->OpenDatabase(nullptr, Wx(empty)));
  for (int command : {ID_DBASE_HOME, ID_DBASE_END, ID_DBASE_NEXT, ID_DBASE_PREVIOUS, ID_DBASE_REMOVE,
                      ID_FILE_SAVE_AS})
    EXPECT_FALSE(doc->IsCommandEnabled(command)) << command;
  EXPECT_FALSE(doc->RunCommand(ID_DBASE_HOME));

  // NewData writes the spectrum as the first record.
  doc->NewData(nullptr, Sample(42));
  EXPECT_TRUE(doc->IsCommandEnabled(ID_DBASE_HOME));
  ASSERT_TRUE(doc->RunCommand(ID_DBASE_HOME));
  EXPECT_EQ(doc->GetSpectrum().counts, Sample(42).counts);
}

TEST_F(EDSDocTest, AnUnboundDocumentSaveAsIsThePlainOne) {
  EDSDoc* doc = NewDoc();
  // Without a binding, Save As is enabled and keeps its usual wording, while the record commands
  // are all off.
  EXPECT_TRUE(doc->IsCommandEnabled(ID_FILE_SAVE_AS));
  EXPECT_EQ(doc->CommandText(ID_FILE_SAVE_AS), "Save &As...");
  for (int command : {ID_DBASE_HOME, ID_DBASE_END, ID_DBASE_NEXT, ID_DBASE_PREVIOUS, ID_DBASE_REMOVE})
    EXPECT_FALSE(doc->IsCommandEnabled(command)) << command;
}

}  // namespace

namespace {

using velrixeds::Spectrum;

// Menu commands reach the document under the toolkit's ids.
TEST_F(EDSDocTest, MenuEventsReachTheDocumentUnderTheToolkitIds) {
  EDSDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  doc->GetSpectrum().overlays.resize(3);
  struct Case {
    int command;
    size_t overlaysAfter;
  };
  // The cases build on each other. Of three overlays, offset 2 closes the third; offset 5 then
  // points past the remaining two and changes nothing; the last command closes both.
  for (const Case& c : {Case{ID_CLOSE_OVERLAY_FIRST + 2, 2}, Case{ID_CLOSE_OVERLAY_FIRST + 5, 2},
                        Case{ID_CLOSE_ALL_OVERLAYS, 0}}) {
    SCOPED_TRACE(c.command);
    // The document's command ids are translated to toolkit ids before they go into an event, so
    // the handlers have to be bound under the translated ids as well.
    wxCommandEvent event(wxEVT_MENU, velrix::ToWxId(c.command));
    doc->ProcessEvent(event);
    EXPECT_EQ(doc->GetSpectrum().overlays.size(), c.overlaysAfter);
  }

  for (int command : {4000, 4321, 8000}) {
    wxCommandEvent event(wxEVT_MENU, velrix::ToWxId(command));
    doc->ProcessEvent(event);
  }
  // These ids are passed on to the context, in order and in the document's own numbering, not in
  // the toolkit's.
  EXPECT_EQ(context->moduleCommands, (std::vector<unsigned>{4000, 4321, 8000}));

  // The overlays were all closed above, so the update event has to come back disabled.
  wxUpdateUIEvent closeAll(velrix::ToWxId(ID_CLOSE_ALL_OVERLAYS));
  doc->ProcessEvent(closeAll);
  EXPECT_FALSE(closeAll.GetEnabled());
  // Save As goes by the toolkit's stock id and not by a translated one. Its handler also sets the
  // label, which is how the wording for bound and unbound documents reaches the menu.
  wxUpdateUIEvent saveAs(wxID_SAVEAS);
  doc->ProcessEvent(saveAs);
  EXPECT_TRUE(saveAs.GetEnabled());
  EXPECT_EQ(saveAs.GetText(), "Save &As...");
}

TEST_F(EDSDocDatabaseTest, AddToAMissingDatabaseSaysSoAndCreatesNoFile) {
  EDSDoc* doc = NewDoc();
  // Neither the file nor its folder exists. SetUp has enabled the database option and the document
  // is unbound, so the refusal comes from the missing database and not from a disabled command.
  const auto missing = folder.Path() / "none" / "Database.db";
  context->user.database = missing.string();
  messages.clear();
  EXPECT_FALSE(doc->RunCommand(ID_DBASE_ADD));
  EXPECT_FALSE(messages.empty());
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A failed add must not leave the document bound to a database that isn't there.
  EXPECT_FALSE(doc->IsDBase());
}

}  // namespace
