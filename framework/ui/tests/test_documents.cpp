// A small application with two document templates: opening and saving
// through the extra types, a failed save, and a document bound to a
// database record.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <map>
#include <sstream>

#include "../../tests/test_support.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"

namespace {

// Reads in binary, so the comparison sees the bytes as they lie on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A one-field record: a name.
class NameRecord : public DBaseDataStruct {
public:
  std::string name;
  unsigned GetNItems() const override { return 1; }
  // Item 0 is the one valid item; for any other the outputs stay untouched and the result is
  // false.
  bool GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const override {
    if (item != 0) return false;
    count = 0;
    info.name = "Name";
    info.type = DBaseText;
    return true;
  }
  // The description is filled in first and the value added to it, so both calls agree on name and
  // type and refuse the same items.
  bool GetProperty(unsigned item, unsigned& count, const unsigned*, DBasePropertyInfo& info) const override {
    if (!GetPropertyProps(item, count, info)) return false;
    info.strValue = name;
    return true;
  }
  // A stored name "damaged" stands for a record that does not read.
  bool SetProperty(unsigned, const unsigned*, const DBasePropertyInfo& info) override {
    // Thrown before the assignment, so a failed read leaves the earlier name in place; clearing it
    // is up to the caller. Writing does not pass through here, which lets a test store a "damaged"
    // record.
    if (info.strValue == "damaged") throw std::runtime_error("the record is damaged");
    name = info.strValue;
    return true;
  }
  // Table, index and index field must match the names that TextDoc::BuildDBase passes: the tests
  // create the tables through this record and open them through the document.
  std::string GetTableName(int) const override { return "Notes"; }
  std::string GetIndexFieldName(int) const override { return "Note Key"; }
  std::string GetIndexName(int) const override { return "PrimaryKey"; }
  void Default() override { name.clear(); }
  // The cast is unchecked, so the other record must be a NameRecord too. Nonzero means that they
  // differ.
  int operator!=(const DBaseDataStruct& o) const override {
    return name != static_cast<const NameRecord&>(o).name;
  }
};

// A text document: its own format is the text; side formats prefix it.
class TextDoc : public MyDoc {
public:
  std::string text;
  // Makes the writer stop halfway and return false, a failure without a reason; writeError makes
  // it throw one instead.
  bool failWrite = false;
  std::string writeError;  // thrown by the writer, as the documents' writers report a reason
  // Path and format of each side read, noted before the file is read, so a read that fails is
  // listed as well.
  std::vector<std::pair<std::string, int>> openedOther;
  // The live record and the one handed out as temporary data. They share a type, as the cast in
  // the comparison requires.
  NameRecord record, scratch;

  // Side formats for saving. The tests choose them by number from 1, since 0 means the document's
  // own type.
  TextDoc() { SaveTypes() = {{"Plain text (*.txt)", "*.txt", ""}, {"Upper (*.up)", "*.up", ""}}; }

  bool OpenOther(const wxString& path, int format) override {
    openedOther.emplace_back(path.utf8_string(), format);
    text = ReadAll(path.utf8_string());
    // A reader that names the document, as the spectrum imports do.
    if (text.rfind("named ", 0) == 0) SetTitle(wxString::FromUTF8(text.substr(6)));
    // The content "broken" plays a file that the reader rejects. The text has been replaced by
    // then, so a failed read does not restore the old one.
    return text != "broken";
  }
  bool SaveOther(const wxString& path, int format) override {
    // The prefix shows which format number arrived: "data" saved with format 1 becomes "format 1:
    // data". The temporary stream closes at the end of the statement, so the file is complete when
    // the test reads it.
    std::ofstream(path.utf8_string()) << "format " << format << ": " << text;
    return true;
  }
  int GetKey(const wxView&) const override { return -1; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return &record; }

protected:
  bool DoSaveDocument(const wxString& file) override {
    // The reason names the path that the writer was handed, which need not be the user's file;
    // AFailedSaveSaysWhyOnceAboutTheUsersFile checks which name reaches the user. This comes
    // before the file is opened, so nothing is written.
    if (!writeError.empty()) throw std::runtime_error("Cannot write " + file.utf8_string() + ": " + writeError);
    std::ofstream out(file.utf8_string());
    // A failing write leaves half the text behind: "new content that fails" has 22 characters, so
    // the first 11, "new content", are written. A save straight into the user's file would thus be
    // noticed.
    out << (failWrite ? text.substr(0, text.size() / 2) : text);
    return !failWrite;
  }
  bool DoOpenDocument(const wxString& file) override {
    text = ReadAll(file.utf8_string());
    return true;
  }
  // Each call makes a new object and gives it up to the caller. The arguments are table, index and
  // index field, as in NameRecord.
  DatabaseStruct* BuildDBase() const override { return new DatabaseStruct("Notes", "PrimaryKey", "Note Key"); }
  DBaseDataStruct* GetTempData() override { return &scratch; }
  wxDECLARE_DYNAMIC_CLASS(TextDoc);
};
// Gives the class the run-time information by which a document template creates its documents;
// this needs the default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(TextDoc, MyDoc);

// Behaves just as TextDoc does. Its own class information lets a test see which template opened a
// file.
class SourceDoc : public TextDoc {
  wxDECLARE_DYNAMIC_CLASS(SourceDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(SourceDoc, TextDoc);

class TextView : public wxView {
public:
  // wxView leaves OnDraw pure virtual, so an empty body is needed before a template can create the
  // view.
  void OnDraw(wxDC*) override {}
  wxDECLARE_DYNAMIC_CLASS(TextView);
};
wxIMPLEMENT_DYNAMIC_CLASS(TextView, wxView);

// The dialogs answer what the test chose.
class ScriptedManager : public MyDocManager {
public:
  using MyDocManager::MyDocManager;
  wxString saveName;
  int saveFormat = 0;
  // An empty saveName plays the user who cancels. Otherwise the name and format set by the test
  // are returned, and they stay set for later prompts until changed.
  bool SaveAsPrompt(wxString& name, int& format) {
    name = saveName;
    format = saveFormat;
    return !saveName.empty();
  }
  bool DoSaveAsPromptFileName(wxString& name, const wxString&, wxDocTemplate*, const std::vector<FileTypeFilter>&,
                              int& format) override {
    return SaveAsPrompt(name, format);
  }
};

class DocumentsTest : public testing::Test {
protected:
  void SetUp() override {
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string& caption) {
      messages.push_back(text);
      captions.push_back(caption);
    });
    // Each extra type has a label, a file pattern and the extension of the template that opens it.
    // OpenFiles counts them from 1 in this order, so moving an entry changes the numbers used in
    // the tests.
    manager = new ScriptedManager({{"Kepler (*.spc)", "*.spc", "eds"},
                                   {"Source text (*.tsp)", "*.tsp", "ssp"},
                                   {"Spectrum text (*.txt)", "*.txt", "eds"},
                                   {"Import (*.imp)", "*.imp", ""}});
    // The template registers itself with the manager, which deletes it later, so no pointer is
    // kept. Tests fetch this one as GetTemplates()[0], so it has to be created first.
    new wxDocTemplate(manager, "Spectra", "*.eds", "", "eds", "eds", "Spectrum View", CLASSINFO(TextDoc),
                      CLASSINFO(TextView));
    new wxDocTemplate(manager, "Sources", "*.ssp", "", "ssp", "ssp", "Source View", CLASSINFO(SourceDoc),
                      CLASSINFO(TextView));
  }
  void TearDown() override {
    // No save prompts while the fixture closes what the test left open.
    for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    // Documents close while the message handler and the temporary folder still exist. The manager
    // goes next, with its templates, and the handler is put back last because closing may still
    // report something.
    manager->CloseDocuments(true);
    delete manager;
    SetMessageHandler(previous_);
  }
  // A new document goes to the end of the manager's list, so the last one is the newest. The
  // result is null when the list is empty or the document is no TextDoc; a SourceDoc passes.
  TextDoc* LastDoc() { return dynamic_cast<TextDoc*>(manager->GetDocuments().empty() ? nullptr : manager->GetDocuments().back()); }
  // Replaces a file of that name and returns its full path. Folders are not created, so a name
  // such as "help/Topic.htm" needs its folder made beforehand.
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = folder.File(name);
    std::ofstream(path) << content;
    return path;
  }

  // As a member the folder outlives TearDown, so files are still there while the documents close.
  TempFolder folder;
  ScriptedManager* manager = nullptr;
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  MessageHandler previous_;
};

TEST_F(DocumentsTest, ExtraTypesOpenTheirTemplatesWithFormatNumbers) {
  // k is the number in the manager's list, format the position among the types of the same
  // template. Type 3 is the second one for "eds", so its reader gets 2; type 2 is the first for
  // "ssp" and gets 1.
  struct Case {
    int k;
    wxClassInfo* docClass;
    int format;
  } cases[] = {{3, CLASSINFO(TextDoc), 2}, {2, CLASSINFO(SourceDoc), 1}, {1, CLASSINFO(TextDoc), 1}};
  std::string path = Write("a.txt", "counts");
  for (const Case& c : cases) {
    // The same "a.txt" is opened under each number, so the chosen type decides on template and
    // format, not the file's extension.
    manager->OpenFiles({wxString::FromUTF8(path)}, c.k);
    TextDoc* doc = LastDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetClassInfo(), c.docClass) << c.k;
    ASSERT_EQ(doc->openedOther.size(), 1u);
    EXPECT_EQ(doc->openedOther[0].second, c.format) << c.k;
    // A side file is an import: the document has no file of its own and counts as changed, so its
    // content is not lost without a question.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetFilename().empty());
  }
  // Several files chosen together open one after the other with one format.
  size_t before = manager->GetDocuments().size();
  // The last document holding "c" shows that the files are opened in the order given.
  manager->OpenFiles({wxString::FromUTF8(Write("b.spc", "b")), wxString::FromUTF8(Write("c.spc", "c"))}, 1);
  EXPECT_EQ(manager->GetDocuments().size(), before + 2);
  EXPECT_EQ(LastDoc()->text, "c");
}

TEST_F(DocumentsTest, AFailedSideReadClosesTheDocumentAndSaysSo) {
  size_t before = manager->GetDocuments().size();
  manager->OpenFiles({wxString::FromUTF8(Write("bad.spc", "broken"))}, 1);
  // The document exists before its reader runs, so a failed read has to take it off the list
  // again.
  EXPECT_EQ(manager->GetDocuments().size(), before);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Failed to open document."), std::string::npos);
}

TEST_F(DocumentsTest, SavingOwnTypeAndSaveTypes) {
  std::string side = Write("a.spc", "data");
  manager->OpenFiles({wxString::FromUTF8(side)}, 1);
  TextDoc* doc = LastDoc();
  ASSERT_NE(doc, nullptr);
  std::string txt = folder.File("a.txt");
  manager->saveName = wxString::FromUTF8(txt);
  manager->saveFormat = 1;
  // Format 1 goes to SaveOther with the same number.
  ASSERT_TRUE(doc->SaveAs());
  EXPECT_EQ(ReadAll(txt), "format 1: data");
  EXPECT_TRUE(doc->GetFilename().empty());  // a save type does not become the document's file
  std::string own = folder.File("a.eds");
  manager->saveName = wxString::FromUTF8(own);
  manager->saveFormat = 0;
  // Format 0 goes through DoSaveDocument, so the text is stored without a prefix. This save does
  // give the document its file and clears the modified mark.
  ASSERT_TRUE(doc->SaveAs());
  EXPECT_EQ(ReadAll(own), "data");
  EXPECT_EQ(doc->GetFilename().utf8_string(), own);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocumentsTest, AFailedSaveKeepsTheOldFileAndTellsTheUser) {
  std::string path = Write("keep.eds", "old content");
  // Opened by path, the document is matched to its template by the extension and has a file name
  // from the start, so the Save below asks for nothing.
  wxDocument* opened = manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
  auto* doc = dynamic_cast<TextDoc*>(opened);
  ASSERT_NE(doc, nullptr);
  doc->text = "new content that fails";
  doc->failWrite = true;
  EXPECT_FALSE(doc->Save());
  // The writer did write half of the new text before it failed. The old content survives only if
  // that half went to some other file first.
  EXPECT_EQ(ReadAll(path), "old content");
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("not saved"), std::string::npos);
  // Save As to a new name that fails leaves no file behind.
  std::string fresh = folder.File("fresh.eds");
  manager->saveName = wxString::FromUTF8(fresh);
  // The scripted format is still 0, so this runs the same failing writer. The document must also
  // keep its former file name, or the next Save would go to a file that does not exist.
  EXPECT_FALSE(doc->SaveAs());
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(doc->GetFilename().utf8_string(), path);
}

TEST_F(DocumentsTest, AFailedSaveSaysWhyOnceAboutTheUsersFile) {
  const std::string path = Write("full.eds", "old content");
  auto* doc = dynamic_cast<TextDoc*>(manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT));
  ASSERT_NE(doc, nullptr);
  doc->writeError = "No space left on device";
  // Emptied so that the count below covers the save alone: a reason that is thrown must lead to
  // one message, not to a second, general one.
  messages.clear();
  EXPECT_FALSE(doc->Save());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(path + ": No space left on device"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find(".full.eds."), std::string::npos) << "names the hidden temporary file: " << messages[0];
  EXPECT_EQ(ReadAll(path), "old content");
  // Without a box, for a run another program asked for: the same reason.
  std::string error;
  EXPECT_FALSE(doc->SaveWithoutBox(wxString::FromUTF8(path), error));
  // Still the one message from Save: SaveWithoutBox hands its reason back through error and shows
  // nothing.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_NE(error.find(path + ": No space left on device"), std::string::npos) << error;
  doc->writeError.clear();
  // With the reason cleared the writer succeeds, so an earlier failure does not block later saves
  // of the same document.
  EXPECT_TRUE(doc->SaveWithoutBox(wxString::FromUTF8(path), error)) << error;
  EXPECT_EQ(ReadAll(path), doc->text);
}

TEST_F(DocumentsTest, TheFirstSaveOfANewDocumentAsksForAName) {
  auto* spectra = static_cast<wxDocTemplate*>(manager->GetTemplates()[0]);
  auto* doc = dynamic_cast<TextDoc*>(spectra->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
  ASSERT_NE(doc, nullptr);
  // The template creates the document without starting it as a new one, so this call is made by
  // hand.
  ASSERT_TRUE(doc->OnNewDocument());
  doc->text = "new";
  const std::string chosen = folder.File("chosen.eds");
  manager->saveName = wxString::FromUTF8(chosen);
  EXPECT_TRUE(doc->Save());
  EXPECT_EQ(ReadAll(chosen), "new");
  EXPECT_EQ(doc->GetFilename().utf8_string(), chosen);
  // Read as a path, the title is relative to the working directory. Nothing may have been written
  // there under the document's name.
  EXPECT_FALSE(std::filesystem::exists(doc->GetTitle().utf8_string()));
}

TEST_F(DocumentsTest, LockedDocumentRefusesToCloseUntilEveryLockIsGone) {
  wxDocument* opened = manager->CreateDocument(wxString::FromUTF8(Write("l.eds", "x")), wxDOC_SILENT);
  auto* doc = dynamic_cast<TextDoc*>(opened);
  ASSERT_NE(doc, nullptr);
  // Locks are counted for a view class: two set and one released leave one, so closing is refused
  // with a message. Releasing the second brings the count to zero and the document may close.
  doc->SetLockView(CLASSINFO(TextView), true);
  doc->SetLockView(CLASSINFO(TextView), true);
  doc->SetLockView(CLASSINFO(TextView), false);
  EXPECT_FALSE(doc->OnSaveModified());
  EXPECT_FALSE(messages.empty());
  doc->SetLockView(CLASSINFO(TextView), false);
  EXPECT_TRUE(doc->OnSaveModified());
}

TEST_F(DocumentsTest, DocumentBoundToADatabaseRecord) {
  std::string db = folder.File("Database.db");
  NameRecord layout;
  // The tables must exist before OpenDBase; the document binds to a database that is already laid
  // out.
  ASSERT_TRUE(layout.BuildTables(db));
  auto* spectra = static_cast<wxDocTemplate*>(manager->GetTemplates()[0]);
  wxDocument* opened = spectra->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
  auto* doc = dynamic_cast<TextDoc*>(opened);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->OpenDBase(nullptr, "notes", wxString::FromUTF8(db)));
  EXPECT_NE(doc->GetTitle().Find("Empty Database"), wxNOT_FOUND);
  // Without records even a seek to the first one fails, and the title says that the database is
  // empty.
  EXPECT_FALSE(doc->SeekDBase(nullptr, DBaseFirst));
  // No Other.db was created, so opening it fails. The document stays bound to the first database,
  // as the writes below show.
  EXPECT_FALSE(doc->OpenDBase(nullptr, "other", wxString::FromUTF8(folder.File("Other.db"))));
  doc->record.name = "first";
  // Adds the current content as a record and makes that record the current one. After the second
  // call the document stands on "second".
  doc->WriteNewData(nullptr);
  doc->record.name = "second";
  doc->WriteNewData(nullptr);
  doc->Modify(true);
  EXPECT_FALSE(doc->IsModified());  // a bound document writes to its record instead
  doc->record.name = "second, edited";
  // Leaving a record stores its changes first: "second, edited" is never saved explicitly, yet it
  // is read back when the test steps forward again. Record numbers in the title start at 1.
  ASSERT_TRUE(doc->SeekDBase(nullptr, DBaseFirst));
  EXPECT_EQ(doc->record.name, "first");
  EXPECT_NE(doc->GetTitle().Find("Database [1]"), wxNOT_FOUND);
  ASSERT_TRUE(doc->SeekDBase(nullptr, DBaseNext));
  EXPECT_EQ(doc->record.name, "second, edited");
  // Removing the current record, here the second and last, moves to the one that remains. Removing
  // that one too leaves a cleared record and the title of an empty database.
  ASSERT_TRUE(doc->RemoveDBaseRecord(nullptr));
  EXPECT_EQ(doc->record.name, "first");
  ASSERT_TRUE(doc->RemoveDBaseRecord(nullptr));
  EXPECT_TRUE(doc->record.name.empty());
  EXPECT_NE(doc->GetTitle().Find("Empty Database"), wxNOT_FOUND);
}

// A record that does not read is reported when the user steps to it; the
// document shows nothing of it, writes nothing over it, and steps on past
// it in either direction.
TEST_F(DocumentsTest, ARecordThatDoesNotReadIsReportedAndSteppedPast) {
  std::string db = folder.File("Database.db");
  NameRecord layout;
  ASSERT_TRUE(layout.BuildTables(db));
  auto* spectra = static_cast<wxDocTemplate*>(manager->GetTemplates()[0]);
  auto* doc = dynamic_cast<TextDoc*>(spectra->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->OpenDBase(nullptr, "notes", wxString::FromUTF8(db)));
  // The middle record is stored like the others, because the exception comes from reading alone.
  for (const char* name : {"first", "damaged", "third"}) {
    doc->record.name = name;
    doc->WriteNewData(nullptr);
  }
  ASSERT_TRUE(doc->SeekDBase(nullptr, DBaseFirst));
  messages.clear();
  // The step fails but the position still moves. If it stayed on "first", the next step would meet
  // the damaged record again and never reach "third".
  EXPECT_FALSE(doc->SeekDBase(nullptr, DBaseNext));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("the record is damaged"), std::string::npos) << messages[0];
  // The record is cleared rather than left showing "first", which could be taken for the content
  // of the damaged one.
  EXPECT_TRUE(doc->record.name.empty());
  EXPECT_FALSE(doc->IsRecordLoaded());
  messages.clear();
  ASSERT_TRUE(doc->SeekDBase(nullptr, DBaseNext));
  EXPECT_EQ(doc->record.name, "third");
  // The same record fails again on the way back. Had stepping off it stored the cleared record, it
  // would now read as an empty name without any error.
  EXPECT_FALSE(doc->SeekDBase(nullptr, DBasePrevious));
  ASSERT_TRUE(doc->SeekDBase(nullptr, DBasePrevious));
  EXPECT_EQ(doc->record.name, "first");
  // Counted since the second clear: the one step onto the damaged record reports, and the two good
  // steps say nothing.
  EXPECT_EQ(messages.size(), 1u);
}

// Bitmaps by id for the menu tests: 1 red, 2 blue (wider than high), any
// other id missing; each load is counted.
std::map<int, int> g_bitmapLoads;
wxBitmap TestBitmaps(int bitmapId) {
  // Counted before the lookup, so requests for a missing id are recorded as well.
  ++g_bitmapLoads[bitmapId];
  wxImage image;
  if (bitmapId == 1) {
    image.Create(32, 32);
    image.SetRGB(wxRect(0, 0, 32, 32), 255, 0, 0);
  } else if (bitmapId == 2) {
    image.Create(20, 10);
    image.SetRGB(wxRect(0, 0, 20, 10), 0, 0, 255);
  } else {
    return wxBitmap();
  }
  return wxBitmap(image);
}

TEST_F(DocumentsTest, TemplateMenusGetScaledBitmapsByCommand) {
  // Only the low 16 bits of a bitmap id count; command 404 is in no menu.
  static const MenuCmds cmds[] = {{401, 1}, {402, 0x70002}, {403, 9}, {404, 1}};
  // The counter is global and keeps its values between tests, so it starts from zero here.
  g_bitmapLoads.clear();
  // The manager takes over the template and deletes it in TearDown, after this function has
  // returned. The command table is static and so still exists then. The 4 is its number of
  // entries.
  auto* tmpl = new MyMultiDocTemplate(cmds, 4, TestBitmaps, manager, "Notes", "*.nte", "", "nte", "nte",
                                      "Note View", CLASSINFO(TextDoc), CLASSINFO(TextView));
  // Command 402 has 0x70002, whose low 16 bits are 2, the blue bitmap. Command 403 asks for 9,
  // which does not load, and gets a plain white picture instead of none.
  const struct {
    int command;
    unsigned char r, g, b;
  } expected[] = {{401, 255, 0, 0}, {402, 0, 0, 255}, {403, 255, 255, 255}};
  // Two menus of the template share the bitmaps, built once.
  for (int pass = 0; pass < 2; ++pass) {
    wxMenu menu;
    // The items run against the order of the table, so a bitmap has to be found by its command and
    // not by its position.
    for (int id : {405, 403, 402, 401}) menu.Append(id, wxString::Format("Command %d", id));
    tmpl->AddMenuBitmaps(menu);
    for (const auto& e : expected) {
      wxMenuItem* item = menu.FindItem(e.command);
      ASSERT_NE(item, nullptr);
      wxBitmap bitmap = item->GetBitmap();
      ASSERT_TRUE(bitmap.IsOk()) << e.command;
      EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16)) << e.command;
      wxImage image = bitmap.ConvertToImage();
      // Two opposite corners and the middle show that the picture fills the whole square: the 20
      // by 10 bitmap is stretched to 16 by 16, with no border left.
      for (wxPoint p : {wxPoint(0, 0), wxPoint(8, 8), wxPoint(15, 15)}) {
        EXPECT_EQ(image.GetRed(p.x, p.y), e.r) << e.command;
        EXPECT_EQ(image.GetGreen(p.x, p.y), e.g) << e.command;
        EXPECT_EQ(image.GetBlue(p.x, p.y), e.b) << e.command;
      }
    }
    EXPECT_FALSE(menu.FindItem(405)->GetBitmap().IsOk()) << "a command outside the table keeps no bitmap";
  }
  // Loading goes by table entry: bitmap 1 is asked for twice, for 401 and for 404, although no
  // menu has 404. Bitmaps 2 and 9 are asked for once each, and the second menu adds nothing.
  EXPECT_EQ(g_bitmapLoads, (std::map<int, int>{{1, 2}, {2, 1}, {9, 1}}));
}

TEST_F(DocumentsTest, AHelpPageThatIsNotInstalledShowsAMessage) {
  // A program folder of the test's own, with one page in its help folder
  // and one file beside that folder.
  const char* old = std::getenv("VELRIX_PROGRAM_DIR");
  std::string previous = old ? old : "";
  setenv("VELRIX_PROGRAM_DIR", folder.Path().c_str(), 1);
  // Write does not create folders, so both levels are made before the pages.
  std::filesystem::create_directories(folder.Path() / "help" / "sub");
  Write("help/sub/Page.htm", "<html></html>");
  Write("Outside.htm", "<html></html>");
  const struct {
    const char* topic;
    const char* page;  // as the message names it
  } cases[] = {
      {"SampleDlg.htm", "SampleDlg.htm"},
      {"", "index.htm"},
      {"../Outside.htm", "../Outside.htm"},
      {"sub/Page.htm", "sub/Page.htm"},
  };
  for (const auto& c : cases) {
    messages.clear();
    captions.clear();
    // The last two files do exist, yet they are refused like the first: a topic has to be a page
    // directly in the help folder. An empty topic stands for the contents page.
    EXPECT_FALSE(RunHelp(wxString::FromUTF8(c.topic))) << c.topic;
    ASSERT_EQ(messages.size(), 1u) << c.topic;
    EXPECT_EQ(messages[0], std::string("The help page \"") + c.page + "\" is not installed.");
    EXPECT_EQ(captions[0], "Help");
  }
  if (old)
    setenv("VELRIX_PROGRAM_DIR", previous.c_str(), 1);
  else
    unsetenv("VELRIX_PROGRAM_DIR");
}

}  // namespace


// Untitled documents are numbered one after the other, however they are
// made (new as the modules make them, or read from a side type), and a
// Save As names the document after its file and clears its modified mark.
// An installed page goes to the desktop's opener by its file URL; where
// the opener fails or cannot be started, the page is shown in the
// program's own window, which says why and where the page lies.
TEST_F(DocumentsTest, AHelpPageNoBrowserCanShowOpensInTheProgramsOwnWindow) {
  const char* old = std::getenv("VELRIX_PROGRAM_DIR");
  std::string previous = old ? old : "";
  setenv("VELRIX_PROGRAM_DIR", folder.Path().c_str(), 1);
  std::filesystem::create_directories(folder.Path() / "help");
  const std::string page =
      Write("help/Topic.htm", "<html><body><p>Marking peaks, see <a href=\"Other.htm\">fitting</a></p></body></html>");
  Write("help/Other.htm", "<html><body><p>Fitting peaks</p></body></html>");
  const std::string handed = folder.File("handed.txt");
  // Openers that note the address they were given and end as told.
  auto opener = [&](const char* name, int status) {
    // The script writes its first argument to the handed file and exits with the given status, so
    // the test can see the address and choose whether the opener succeeds.
    const std::string path = Write(name, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + handed + "'\nexit " +
                                             std::to_string(status) + "\n");
    // A freshly written file is not executable; without this the script could not be started at
    // all.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  // Runs the event loop until the condition holds, for up to 2000 rounds of 10 ms, about 20
  // seconds. The end of the opener and the deletion of windows are noticed through events, so a
  // plain sleep would not do.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    return done();
  };
  const struct {
    std::string command;
    bool ownWindow;
  } cases[] = {{opener("shows.sh", 0), false}, {opener("fails.sh", 3), true}, {folder.File("missing-opener"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Results of the previous case are removed first, or the waits below would succeed at once.
    // The old window is deleted with a delay, so the test waits until it is really gone.
    std::filesystem::remove(handed);
    if (wxFrame* open = HelpWindow()) open->Destroy();
    ASSERT_TRUE(waitFor([] { return HelpWindow() == nullptr; }));
    SetHelpBrowserCommand(wxString::FromUTF8(c.command));
    // True in all three cases, even where the command does not exist, since the page is shown one
    // way or the other.
    EXPECT_TRUE(RunHelp("Topic.htm"));
    if (!c.ownWindow) {
      ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(handed); }));
      std::ifstream in(handed);
      std::string url;
      std::getline(in, url);
      // The expected address is built from the page's full path, so it has the form of a file URL
      // with any needed escapes.
      EXPECT_EQ(url, wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(page))).utf8_string());
      continue;
    }
    ASSERT_TRUE(waitFor([] { return HelpWindow() != nullptr; }));
    // The parts of the window are found by their window names, so renaming "page" or "note" there
    // breaks these lookups.
    auto* html = dynamic_cast<wxHtmlWindow*>(HelpWindow()->FindWindow("page"));
    ASSERT_NE(html, nullptr);
    // Shown as a page, not as its source.
    EXPECT_NE(html->ToText().Find("Marking peaks"), wxNOT_FOUND);
    EXPECT_EQ(html->ToText().Find("<p>"), wxNOT_FOUND) << html->ToText();
    auto* note = dynamic_cast<wxStaticText*>(HelpWindow()->FindWindow("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->GetLabel().StartsWith("No web browser could show the help page")) << note->GetLabel();
    EXPECT_NE(note->GetLabel().Find(wxString::FromUTF8(page)), wxNOT_FOUND) << note->GetLabel();
    // A link leads to the page beside it, in the same window.
    wxHtmlLinkEvent link(html->GetId(), wxHtmlLinkInfo("Other.htm"));
    // The link event is sent by hand in place of a click. Its address is relative, so it has to be
    // resolved against the page now shown.
    link.SetEventObject(html);
    html->ProcessWindowEvent(link);
    EXPECT_NE(html->ToText().Find("Fitting peaks"), wxNOT_FOUND) << html->ToText();
  }
  // Neither a failing nor a missing opener brings up a message box; the note in the window takes
  // its place.
  EXPECT_TRUE(messages.empty());
  // The window and the opener command belong to the program, not to the fixture, so both are reset
  // for the tests that follow.
  if (wxFrame* open = HelpWindow()) open->Destroy();
  SetHelpBrowserCommand("xdg-open");
  if (old)
    setenv("VELRIX_PROGRAM_DIR", previous.c_str(), 1);
  else
    unsetenv("VELRIX_PROGRAM_DIR");
}

TEST_F(DocumentsTest, UntitledDocumentsAreNumberedInTurnAndSavingNamesThemAfterTheirFile) {
  auto* spectra = static_cast<wxDocTemplate*>(manager->GetTemplates()[0]);
  // No command table and no bitmap loader: this template is here for its numbering, which it must
  // share with the plain wxDocTemplate.
  auto* own = new MyMultiDocTemplate(nullptr, 0, nullptr, manager, "Results", "*.res", "", "res", "res", "Result View",
                                     CLASSINFO(TextDoc), CLASSINFO(TextView));
  // Filled in the order of creation: two from the Results template, one read from a side file, one
  // from the Spectra template. Their numbers are n to n + 3.
  std::vector<TextDoc*> made;
  for (int i = 0; i < 2; ++i) {
    // A module's new document: made, reset, and its title counted.
    auto* doc = dynamic_cast<TextDoc*>(own->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->OnNewDocument());
    // Resetting a second time must not use up a number; the count moves on by one for each
    // document all the same.
    ASSERT_TRUE(doc->OnNewDocument());
    own->IncNewDocTitle();
    made.push_back(doc);
  }
  manager->OpenFiles({wxString::FromUTF8(Write("a.txt", "counts"))}, 3);
  made.push_back(LastDoc());
  auto* plain = dynamic_cast<TextDoc*>(spectra->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(plain->OnNewDocument());
  made.push_back(plain);
  const std::string first = made[0]->GetTitle().utf8_string();
  ASSERT_EQ(first.rfind("unnamed", 0), 0u) << first;
  // The 7 is the length of "unnamed". The first number is read from the title and not taken to be
  // 1, so the test does not depend on how far the count has already come.
  const int n = std::atoi(first.c_str() + 7);
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(made[i]->GetUserReadableName().utf8_string(), "unnamed" + std::to_string(n + static_cast<int>(i)));

  // One document made new and one read from a side file: both must take the name "saved0.eds" or
  // "saved2.eds" from the path and lose their mark.
  for (TextDoc* doc : {made[0], made[2]}) {
    doc->Modify(true);
    const std::string path = folder.File("saved" + std::to_string(doc == made[0] ? 0 : 2) + ".eds");
    manager->saveName = wxString::FromUTF8(path);
    manager->saveFormat = 0;
    ASSERT_TRUE(doc->SaveAs());
    EXPECT_EQ(doc->GetUserReadableName().utf8_string(), std::filesystem::path(path).filename().string());
    EXPECT_FALSE(doc->IsModified());
  }
  // A side type's reader that names its document after its file takes no
  // number: the next untitled document has the next one.
  manager->OpenFiles({wxString::FromUTF8(Write("b.txt", "named SS304"))}, 3);
  EXPECT_EQ(LastDoc()->GetUserReadableName(), "SS304");
  manager->OpenFiles({wxString::FromUTF8(Write("c.txt", "counts"))}, 3);
  // Four documents were numbered from n, so the next is n + 4. Had "SS304" used a number, this one
  // would be n + 5.
  EXPECT_EQ(LastDoc()->GetUserReadableName().utf8_string(), "unnamed" + std::to_string(n + static_cast<int>(made.size())));
  // Saved as a side type, the document keeps its name and its mark.
  made[1]->Modify(true);
  manager->saveName = wxString::FromUTF8(folder.File("side.txt"));
  manager->saveFormat = 1;
  // Here made[1] is the second document, so it stays n + 1. Since a side format does not become
  // its file, the changes still count as unsaved.
  ASSERT_TRUE(made[1]->SaveAs());
  EXPECT_EQ(made[1]->GetUserReadableName().utf8_string(), "unnamed" + std::to_string(n + 1));
  EXPECT_TRUE(made[1]->IsModified());
}
