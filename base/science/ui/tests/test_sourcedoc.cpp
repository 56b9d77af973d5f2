// The source spectrum document through the document manager: its files,
// the clipboard, the graph and table views on its data, the properties
// page, printing, and the line source generator that opens new documents.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/printing.h"
#include "velrix/scienceui/genlinesource.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/scienceui/sourceresources.h"
#include "velrix/scienceui/sourcetable.h"
#include "velrix/scienceui/sourceviews.h"

#include "../../../framework/tests/test_support.h"

using namespace velrix;

namespace {

// Drives source spectrum documents through a real document manager, with the Save As prompt
// answered by the test and the messages collected in a list. The fixture registers the document
// template before each test and takes everything down again afterwards. Most tests open a document
// on the spectrum of Tube() through OpenGeneratedSource, act on it through the manager, a view or
// a dialog, and then compare the document's record with the expected one. Table and graph work on
// that one record, so an edit in the table has to arrive in the document and in the graph.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}


// The Save As dialog answers what the test chose.
class ScriptedManager : public MyDocManager {
public:
  using MyDocManager::MyDocManager;
  // Set it before a save that prompts; left empty, the prompt returns false, as a cancelled dialog
  // would.
  wxString saveName;
  // Number of the file type the prompt reports back: 0 saves the native file, 1 the text export
  // that SetUp hands to the manager.
  int saveFormat = 0;
  // Replaces the modal dialog, which would block the test. The name proposed by the caller is
  // overwritten, and both outputs are set even when the answer is false.
  bool DoSaveAsPromptFileName(wxString& name, const wxString&, wxDocTemplate*, const std::vector<FileTypeFilter>&,
                              int& format) override {
    name = saveName;
    format = saveFormat;
    return !saveName.empty();
  }
};

// Points are written intensity first, lines energy first: {40.0, 20.0} is an intensity of 40 at 20
// keV, while {20.2, 2.0} is a line at 20.2 keV. The points stand in ascending energy (1, 20, 50),
// and the table tests count on that order when they address them by row.
SourceDistribution Tube() {
  SourceDistribution s;
  s.description = "Rh tube, 50 kV";
  s.type = SourceXRays;
  s.energy = 50;
  s.current = 1.0;
  s.continuum = {{10.0, 1.0}, {40.0, 20.0}, {5.0, 50.0}};  // intensity, energy
  s.lines = {{20.2, 2.0, "Rh Ka"}, {22.7, 0.5, "Rh Kb"}};
  return s;
}

class SourceDocTest : public testing::Test {
protected:
  // Keeps the former message handler for TearDown. The template is registered on the new manager,
  // and OpenGeneratedSource depends on it although it is never given the manager.
  void SetUp() override {
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    manager = new ScriptedManager({SourceExportFilter()});
    CreateSourceDocTemplate(manager);
  }
  // The order matters. Documents are marked unmodified first, because closing a modified one asks
  // whether to save it, and that question would wait for a user. Pending events run while the
  // collecting handler is still in place. The handler goes back last, but before the fixture dies,
  // because the collecting lambda holds its this pointer.
  void TearDown() override {
    for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
    manager->CloseDocuments(true);
    ReleaseSourceTemplates();
    delete manager;
    wxTheApp->ProcessPendingEvents();
    SetMessageHandler(previous_);
  }
  // Takes the last document in the manager's list. Null means either that the list is empty or
  // that the last document is of another class.
  SourceDoc* LastDoc() const {
    return manager->GetDocuments().empty() ? nullptr : dynamic_cast<SourceDoc*>(manager->GetDocuments().back());
  }
  // A new document holding the spectrum, with its graph view.
  SourceDoc* NewDoc(const SourceDistribution& s) {
    // A function that returns a value cannot use ASSERT_NE, so a failure is only recorded here;
    // callers repeat the check with ASSERT_NE before they use the pointer.
    SourceDoc* doc = OpenGeneratedSource(s);
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // Expects the path's bytes to be UTF-8; wxString::FromUTF8 gives an empty string for anything
  // else.
  static wxString Wx(const std::filesystem::path& p) { return wxString::FromUTF8(p.string()); }

  TempFolder folder;
  // Owned by the fixture: made in SetUp and deleted in TearDown once its documents are closed.
  ScriptedManager* manager = nullptr;
  // Message texts in order of arrival. Tests clear the list just before the step they check, so
  // that earlier messages do not count.
  std::vector<std::string> messages;
  MessageHandler previous_;
};

TEST_F(SourceDocTest, NativeFileRoundTripAndADamagedFile) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  const auto path = folder.File("tube.ssp");
  manager->saveName = Wx(path);
  // saveFormat is still 0, so this writes the native file and clears the modified flag.
  ASSERT_TRUE(doc->SaveAs());
  EXPECT_FALSE(doc->IsModified());
  auto* opened = dynamic_cast<SourceDoc*>(manager->CreateDocument(Wx(path), wxDOC_SILENT));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetData(), Tube());

  // A file that holds no source spectrum opens no document and says so.
  const auto broken = folder.File("broken.ssp");
  std::ofstream(broken, std::ios::binary) << "not a source";
  // The count is taken before the failing open, so a half-built document left in the manager's
  // list would show.
  const size_t before = manager->GetDocuments().size();
  messages.clear();
  manager->CreateDocument(Wx(broken), wxDOC_SILENT);
  EXPECT_EQ(manager->GetDocuments().size(), before);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.front().find("Failed to open document."), std::string::npos);
}

TEST_F(SourceDocTest, TextExportAndImportThroughTheSaveAndOpenTypes) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  const auto path = folder.File("tube.tsp");
  manager->saveName = Wx(path);
  // Selects the text export for the prompt's answer; the native format would be 0.
  manager->saveFormat = 1;
  ASSERT_TRUE(doc->SaveAs());
  const std::string bytes = ReadAll(path);
  ASSERT_FALSE(bytes.empty());
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // text begins with the header.
  EXPECT_EQ(bytes.rfind(SourceDistribution::kTextHeader, 0), 0u);
  EXPECT_NE(bytes.find("\r\n"), std::string::npos);
  // The exported file ends in a NUL byte, which belongs to its contents.
  EXPECT_EQ(bytes.back(), '\0');
  EXPECT_NE(doc->GetFilename(), Wx(path));  // an export does not become the document's file

  // The 1 is the same file type number as saveFormat above, so the file is read as text and not as
  // a native document.
  manager->OpenFiles({Wx(path)}, 1);
  SourceDoc* imported = LastDoc();
  // The import must create a document of its own; getting the exported one back would make the
  // comparison below meaningless.
  ASSERT_NE(imported, doc);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->GetData(), Tube());
  // Imported data has not been saved as a native file yet, so the document counts as modified.
  EXPECT_TRUE(imported->IsModified());

  // A text that no reader recognises still opens, empty, without a message.
  const auto other = folder.File("other.tsp");
  std::ofstream(other, std::ios::binary) << "Some other text\r\n1 2 3\r\n";
  messages.clear();
  manager->OpenFiles({Wx(other)}, 1);
  ASSERT_NE(LastDoc(), imported);
  EXPECT_EQ(LastDoc()->GetData(), SourceDistribution());
  EXPECT_TRUE(messages.empty());

  // A file that cannot be read fails to open with the manager's message.
  const size_t before = manager->GetDocuments().size();
  manager->OpenFiles({Wx(folder.File("missing.tsp"))}, 1);
  EXPECT_EQ(manager->GetDocuments().size(), before);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Failed to open document."), std::string::npos);
}

TEST_F(SourceDocTest, SavingANewDocumentAsksForItsName) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetFilename().empty());
  const auto path = folder.File("asked.ssp");
  manager->saveName = Wx(path);
  // A document without a file name goes from Save to the Save As prompt, which answers with the
  // name set above.
  ASSERT_TRUE(doc->Save());
  EXPECT_EQ(doc->GetFilename(), Wx(path));
  // The file is read by the record itself, past the document manager, so the comparison covers
  // what is really on disk.
  SourceDistribution read;
  ASSERT_TRUE(read.Read(path));
  EXPECT_EQ(read, Tube());
}

TEST_F(SourceDocTest, AFailedSaveKeepsTheFileAndTheDocumentState) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  const auto path = folder.File("keep.ssp");
  manager->saveName = Wx(path);
  ASSERT_TRUE(doc->SaveAs());
  const std::string saved = ReadAll(path);
  // GetData gives access to the document's own record, so this edits it in place; the modified
  // flag is then set by hand.
  doc->GetData().description = "changed";
  doc->Modify(true);
  // The parent folder does not exist, so the file cannot be created and the save has to fail.
  manager->saveName = Wx(folder.Path() / "no such folder" / "x.ssp");
  messages.clear();
  EXPECT_FALSE(doc->SaveAs());
  EXPECT_FALSE(messages.empty());
  // Three things must survive the failure: the bytes of the earlier file, the document's name for
  // it, and the modified flag. With the flag lost, the changed description could be closed away
  // without a question.
  EXPECT_EQ(ReadAll(path), saved);
  EXPECT_EQ(doc->GetFilename(), Wx(path));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(SourceDocTest, ClipboardRenderingsReadBack) {
  const SourceDistribution s = Tube();
  // The private block is the ".ssp" body; the text is the export with LF ends.
  const std::vector<uint8_t> block = SourceClipboardBytes(s);
  SourceDistribution fromBlock;
  ASSERT_TRUE(ReadSourceFromBytes(block.data(), block.size(), fromBlock));
  EXPECT_EQ(fromBlock, s);
  const wxString text = SourceClipboardText(s);
  EXPECT_EQ(text.Find("\r"), wxNOT_FOUND);
  SourceDistribution fromText;
  ASSERT_TRUE(ReadSourceFromText(text, fromText));
  EXPECT_EQ(fromText, s);
  // Broken renderings leave the record alone.
  SourceDistribution untouched = s;
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(ReadSourceFromBytes(junk, sizeof junk, untouched));
  EXPECT_FALSE(ReadSourceFromText("Hello\nworld", untouched));
  // Both refused reads were given the same record, so one comparison shows that neither wrote to
  // it, not even in part.
  EXPECT_EQ(untouched, s);
}

TEST_F(SourceDocTest, CopyPutsTheSpectrumOnTheClipboard) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  // Without a usable clipboard the copy returns false, and the test is skipped rather than failed.
  if (!doc->DoCopy()) GTEST_SKIP() << "no clipboard on this display";
  wxTheApp->ProcessPendingEvents();
  EXPECT_TRUE(ClipboardHasSource());
  SourceDistribution pasted;
  ASSERT_TRUE(ReadSourceFromClipboard(pasted));
  EXPECT_EQ(pasted, Tube());
  // Text alone (as another program leaves it) is accepted when it is a source text.
  {
    // The locker holds the clipboard open until the end of the block, so it is released again
    // before the read that follows.
    wxClipboardLocker lock;
    ASSERT_TRUE(!!lock);
    // SetData replaces everything the copy had put there, so from here on the text is all there is
    // to read. The clipboard takes ownership of the data object.
    wxTheClipboard->SetData(new wxTextDataObject(SourceClipboardText(Tube())));
  }
  SourceDistribution fromText;
  ASSERT_TRUE(ReadSourceFromClipboard(fromText));
  EXPECT_EQ(fromText, Tube());
  {
    wxClipboardLocker lock;
    wxTheClipboard->SetData(new wxTextDataObject("just words"));
  }
  // Text is present but is no source text, so the check has to look at the content and not just at
  // the format offered.
  EXPECT_FALSE(ClipboardHasSource());
}

TEST_F(SourceDocTest, GraphViewShowsTheSpectrumRanges) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  SourceView* view = doc->GetSourceView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetGraph(), nullptr);
  // Both lists follow the order of the points, so XValues()[i] and YValues()[i] belong together:
  // 20 keV goes with 40.
  EXPECT_EQ(view->XValues(), (std::vector<double>{1, 20, 50}));
  EXPECT_EQ(view->YValues(), (std::vector<double>{10, 40, 5}));
  plotix::PlotixHandle h = view->GetGraph()->GetFastAccess();
  // The energy axis starts at 0 and not at the first point's 1 keV. It ends exactly at 50, without
  // the 1.01 margin that an empty spectrum gets.
  EXPECT_DOUBLE_EQ(plotix::GetXMin(h, 0), 0.0);
  EXPECT_DOUBLE_EQ(plotix::GetXMax(h, 0), 50.0);
  EXPECT_DOUBLE_EQ(plotix::GetYMax(h, 0), Tube().GetMaxI());

  // An empty spectrum: 1.01 x the energy across, nothing up.
  doc->GetData() = SourceDistribution();
  // The record was replaced without the views knowing, so they have to be told to take the data
  // again before the axes are checked.
  UpdateSourceViews(*doc, kSourceHintData);
  // The default record's energy is 10, and 10 x 1.01 gives 10.1.
  EXPECT_DOUBLE_EQ(plotix::GetXMax(h, 0), 10.1);
  EXPECT_DOUBLE_EQ(plotix::GetYMax(h, 0), 0.0);
  EXPECT_TRUE(view->XValues().empty());
}

TEST_F(SourceDocTest, LinesWithoutContinuumStandOnZero) {
  SourceDistribution s;
  s.energy = 60;
  s.lines = {{22.1, 4.0, "Ag Ka"}, {59.5, 2.0, "Am"}};
  SourceDoc* doc = NewDoc(s);
  ASSERT_NE(doc, nullptr);
  SourceView* view = doc->GetSourceView();
  ASSERT_NE(view, nullptr);
  // Asks the graph again on each call, because the rectangle can change while the loop below waits
  // for the layout.
  auto graphRect = [&] {
    platform::ui::Rect g;
    view->GetGraph()->GetGraphR(0, &g);
    return g;
  };
  // The graph has its area once its frame is laid out, which a window
  // manager defers until the frame is shown: polled for, up to 20 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // wxYield lets the layout events run. The loop ends on a positive height or at the deadline; in
  // the latter case the ASSERT_GT below reports it.
  do {
    wxYield();
    wxMilliSleep(10);
  } while (graphRect().Height() <= 0 && std::chrono::steady_clock::now() < deadline);
  plotix::PlotixHandle h = view->GetGraph()->GetFastAccess();
  // With no continuum the taller line sets the top of the axis.
  EXPECT_DOUBLE_EQ(plotix::GetYMax(h, 0), 4.0);
  const platform::ui::Rect r = graphRect();
  ASSERT_GT(r.Height(), 0);
  // One bar for each line, in the order of the record's list; the checks below use the graph's own
  // coordinate conversion for the expected places.
  const std::vector<LineBar> bars = view->LineBars(r.Height(), 2);
  ASSERT_EQ(bars.size(), 2u);
  for (const LineBar& bar : bars) EXPECT_EQ(bar.bottom, 0);
  EXPECT_EQ(bars[0].top, plotix::GetY(h, 0, 4.0));
  EXPECT_EQ(bars[1].top, plotix::GetY(h, 0, 2.0));
  EXPECT_EQ(bars[0].x, plotix::GetX(h, 0, 22.1));

  // The picture of the embedded object draws the bars in red.
  wxBitmap bitmap(1500, 600);
  {
    // The bitmap stays selected into this DC until the block ends, and it must be released before
    // ConvertToImage reads it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Maps the picture's own size onto the 1500 x 600 bitmap, so RenderOLE can draw in picture
    // units whatever the number of pixels.
    dc.SetUserScale(1500.0 / kSourcePictureWidth, 600.0 / kSourcePictureHeight);
    view->RenderOLE(dc, wxSize(kSourcePictureWidth, kSourcePictureHeight));
  }
  const wxImage image = bitmap.ConvertToImage();
  int red = 0;
  // The limits accept near-red pixels too, and a single one is enough: the test is about bars
  // being drawn, not about their exact shape.
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) ++red;
  EXPECT_GT(red, 0);
}

TEST_F(SourceDocTest, TableViewShowsAndEditsTheDocument) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  SourceView* graph = doc->GetSourceView();
  ASSERT_NE(graph, nullptr);
  auto* table = dynamic_cast<SourceTextView*>(graph->ViewAsTable());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(graph->ViewAsTable(), table);  // a second switch shows the same view
  cellix::CellixWindow* grid = table->GetGrid();
  ASSERT_NE(grid, nullptr);
  // Seven fixed rows (0 to 6), three points in rows 7 to 9, the "Lines" row 10 and two lines in
  // rows 11 and 12 make 13.
  EXPECT_EQ(table->Cells().GetNumRows(), 13u);
  EXPECT_EQ(table->Cells().GetNumCols(), 3u);
  // Cleared so that a set flag further down can only come from the edit.
  doc->Modify(false);

  // Zoom the graph, then edit an intensity: the zoom stays.
  plotix::AxisDisplayRangeStruct zoom{10.0, 30.0, false};
  graph->GetGraph()->SetAxisDisplayRange(0, &zoom);
  // Row 8 is the second point, as points start at row 7, and column 2 holds its intensity.
  ASSERT_TRUE(grid->OpenEdit(8, 2));
  ASSERT_NE(grid->GetEdit(), nullptr);
  EXPECT_EQ(grid->GetEdit()->GetValue(), "40");
  grid->GetEdit()->ChangeValue("80");
  // False accepts the text and true, used further down, cancels the edit.
  ASSERT_TRUE(grid->EndEdit(false));
  EXPECT_EQ(doc->GetData().continuum[1].intensity, 80.0);
  EXPECT_TRUE(doc->IsModified());
  // The accepted edit reaches the graph's own values without a call from the test.
  EXPECT_EQ(graph->YValues()[1], 80.0);
  plotix::AxisDisplayRangeStruct shown;
  // Read back to show that refreshing the data did not reset the axis to its full range of 0 to
  // 50.
  graph->GetGraph()->GetAxisDisplayRange(0, &shown);
  EXPECT_DOUBLE_EQ(shown.min, 10.0);
  EXPECT_DOUBLE_EQ(shown.max, 30.0);

  // The first point's energy above the last: the point moves and is selected there.
  ASSERT_TRUE(grid->OpenEdit(7, 1));
  // 1 keV becomes 55, above the last point's 50, so the order changes to 20, 50, 55 and the point
  // moves from row 7 to row 9.
  grid->GetEdit()->ChangeValue("55");
  ASSERT_TRUE(grid->EndEdit(false));
  EXPECT_EQ(graph->XValues(), (std::vector<double>{20, 50, 55}));
  EXPECT_TRUE(table->Cells().GetSelect(9, 1));
  EXPECT_FALSE(table->Cells().GetSelect(7, 1));

  // A cancelled edit changes nothing; the type cell opens no edit.
  const SourceDistribution before = doc->GetData();
  ASSERT_TRUE(grid->OpenEdit(2, 2));
  grid->GetEdit()->ChangeValue("ignored");
  ASSERT_TRUE(grid->EndEdit(true));
  EXPECT_EQ(doc->GetData(), before);
  // The return value is left unchecked; what counts is that no edit control exists afterwards.
  grid->OpenEdit(3, 2);
  EXPECT_EQ(grid->GetEdit(), nullptr);

  // Insert on the "Lines" row and Delete on a line row, as the context menu does.
  EXPECT_FALSE(table->ContextMenuAt(10, 1));
  // The menu belongs to column 0; the same row refuses it in column 1.
  EXPECT_TRUE(table->ContextMenuAt(10, 0));
  table->SetContextRow(10);  // the "Lines" row
  EXPECT_FALSE(table->CanDeleteContextRow());
  // Inserting on the "Lines" row appends a point with the last energy, 55. The four points now
  // fill rows 7 to 10, "Lines" moves to row 11 and the first line to row 12.
  table->InsertRow();
  EXPECT_EQ(doc->GetData().continuum.size(), 4u);
  EXPECT_EQ(doc->GetData().continuum.back().energy, 55.0);
  EXPECT_EQ(table->Cells().GetNumRows(), 14u);
  table->SetContextRow(12);  // the first line now
  EXPECT_TRUE(table->CanDeleteContextRow());
  // Removes "Rh Ka", the first line, so "Rh Kb" moves up to index 0 and the table is back at 13
  // rows.
  table->DeleteRow();
  ASSERT_EQ(doc->GetData().lines.size(), 1u);
  EXPECT_EQ(doc->GetData().lines[0].name, "Rh Kb");
  EXPECT_EQ(table->Cells().GetNumRows(), 13u);

  // Back to the graph: its existing view.
  EXPECT_EQ(table->ViewAsGraph(), graph);
}

TEST_F(SourceDocTest, PropertiesPageStoresAcceptedValuesOnly) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  wxFrame host(nullptr, wxID_ANY, "host");
  // The page works on the document's record, and the frame deletes it as its child window.
  auto* page = new SourcePropsDlg(&host, doc->GetData());
  auto* type = dynamic_cast<wxChoice*>(page->FindWindow(SourcePropsDlg::IDC_SOURCE_TYPE));
  auto* energy = dynamic_cast<wxTextCtrl*>(page->FindWindow(SourcePropsDlg::IDC_SOURCE_ENERGY));
  auto* points = dynamic_cast<wxStaticText*>(page->FindWindow(SourcePropsDlg::IDC_SOURCE_POINTS));
  ASSERT_TRUE(type && energy && points);
  // The number of continuum points; the two lines are not counted.
  EXPECT_EQ(points->GetLabel(), "3");
  EXPECT_EQ(energy->GetValue(), "50");

  // Only the type changed.
  doc->Modify(false);
  // The other fields keep what the page loaded, so comparing the whole record below also shows
  // that they pass through the controls unchanged.
  type->SetSelection(SourceProtons);
  ASSERT_TRUE(page->TransferDataFromWindow());
  doc->PropertiesAccepted();
  SourceDistribution expected = Tube();
  expected.type = SourceProtons;
  EXPECT_EQ(doc->GetData(), expected);
  EXPECT_TRUE(doc->IsModified());

  // One value below the range, one above it and one that is no number, which has a message of its
  // own.
  struct Case {
    const char* text;
    const char* message;
  } refused[] = {{"0", "Please enter a number between 1e-06 and 1000000."},
                 {"2e6", "Please enter a number between 1e-06 and 1000000."},
                 {"fifty", "Please enter a number."}};
  for (const Case& c : refused) {
    // Emptied for each case, so a count of 1 proves that one refusal gives exactly one message.
    messages.clear();
    energy->ChangeValue(c.text);
    EXPECT_FALSE(page->TransferDataFromWindow()) << c.text;
    ASSERT_EQ(messages.size(), 1u) << c.text;
    EXPECT_EQ(messages[0], c.message);
    // The expected record already holds the new type, so a refused energy must neither be stored
    // nor undo what was accepted before.
    EXPECT_EQ(doc->GetData(), expected) << c.text;
  }
}

TEST_F(SourceDocTest, PrintingMakesOnePage) {
  SourceDoc* doc = NewDoc(Tube());
  ASSERT_NE(doc, nullptr);
  SourceView* view = doc->GetSourceView();
  ASSERT_NE(view, nullptr);
  // The caller owns the printout that the view creates.
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  int minPage = 0, maxPage = 0, from = 0, to = 0;
  printout->GetPageInfo(&minPage, &maxPage, &from, &to);
  EXPECT_EQ(minPage, 1);
  EXPECT_EQ(maxPage, 1);
  EXPECT_FALSE(printout->HasPage(2));
  const auto pdf = folder.File("source.pdf");
  std::string error;
  // Needs no printer, and the error text is streamed so that a failure shows its reason.
  ASSERT_TRUE(PrintToPDF(*printout, pdf, 150, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  // Needs only a record, no view or page; the type appears by name and 1.0 is written as 1.
  const std::vector<wxString> lines = SourceView::PrintedProperties(Tube());
  const std::vector<wxString> expected = {"Source Spectrum Properties", "Source Type: X-rays", "Energy (keV): 50",
                                          "Current (mA): 1"};
  EXPECT_EQ(lines, expected);
}

TEST_F(SourceDocTest, LineGeneratorBuildsTheRecordAndOpensADocument) {
  wxFrame host(nullptr, wxID_ANY, "host");
  SourceDistribution source;
  // The dialog edits the record through a reference, so lines show up in source as soon as they
  // are added. The record has to outlive the dialog, which is destroyed further down.
  auto* dialog = new GenLineSourceDlg(&host, source);
  ASSERT_NE(dialog->Grid(), nullptr);
  // There is no line to remove yet; the button follows the list and is checked again after adding
  // and after removing.
  EXPECT_FALSE(dialog->RemoveButton()->IsEnabled());

  dialog->AddLine();
  ASSERT_EQ(source.lines.size(), 1u);
  EXPECT_EQ(source.lines[0].energy, 1.0);
  EXPECT_EQ(source.lines[0].intensity, 1.0);
  ASSERT_NE(dialog->Cells().GetEdit(), nullptr);  // its energy is open for editing
  dialog->Cells().GetEdit()->ChangeValue("59.54");
  ASSERT_TRUE(dialog->Cells().EndEdit(false));
  EXPECT_EQ(source.lines[0].energy, 59.54);
  EXPECT_TRUE(dialog->RemoveButton()->IsEnabled());

  dialog->AddLine();
  ASSERT_EQ(source.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(source.lines[1].energy, 29.77);  // half the first, in the last row
  // Cancelling ends only the edit that AddLine opened; the new line stays, with its proposed
  // energy.
  dialog->Cells().EndEdit(true);

  // Typing a digit on a focused energy cell starts an edit holding that digit.
  dialog->Cells().SetCellFocus(1, 1);
  dialog->Grid()->Char(L'7');
  ASSERT_NE(dialog->Cells().GetEdit(), nullptr);
  EXPECT_EQ(dialog->Cells().GetEdit()->GetValue(), "7");
  dialog->Cells().EndEdit(false);
  // 7 keV sorts below the 29.77 keV line.
  EXPECT_EQ(source.lines[0].energy, 7.0);
  EXPECT_DOUBLE_EQ(source.lines[1].energy, 29.77);
  // Enter starts the edit with the current value.
  dialog->Cells().SetCellFocus(2, 1);
  dialog->Grid()->Char(L'\r');
  ASSERT_NE(dialog->Cells().GetEdit(), nullptr);
  EXPECT_EQ(dialog->Cells().GetEdit()->GetValue(), "29.77");
  dialog->Cells().EndEdit(true);

  // Cells selected in both rows: one Remove takes both lines.
  dialog->Cells().ClearSelect(false);
  // The two selected cells lie in different columns, so it is the rows that decide which lines are
  // removed.
  dialog->Cells().SetSelect(1, 2, true, false);
  dialog->Cells().SetSelect(2, 3, true, false);
  dialog->RemoveSelectedLines();
  EXPECT_TRUE(source.lines.empty());
  EXPECT_FALSE(dialog->RemoveButton()->IsEnabled());
  // Leaves one line with the default intensity of 1, on which the value 2.0 at the end of the test
  // rests.
  dialog->AddLine();
  dialog->Cells().EndEdit(false);

  auto* description = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(GenLineSourceDlg::IDC_DESCRIPTION));
  auto* energy = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(GenLineSourceDlg::IDC_ENERGY));
  auto* type = dynamic_cast<wxChoice*>(dialog->FindWindow(GenLineSourceDlg::IDC_SOURCE_TYPE));
  ASSERT_TRUE(description && energy && type);
  description->ChangeValue("Fe-55");
  type->SetSelection(SourceXRays);
  // The description and type are already filled in when the energy is refused. The description
  // must stay out of the record as well, so the check has to come before anything is stored.
  energy->ChangeValue("0");
  messages.clear();
  EXPECT_FALSE(dialog->Generate());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Please enter a number between 1e-06 and 1000000.");
  EXPECT_EQ(source.description, "");  // nothing stored yet
  energy->ChangeValue("5.9");
  ASSERT_TRUE(dialog->Generate());
  EXPECT_EQ(source.description, "Fe-55");
  EXPECT_EQ(source.energy, 5.9);
  // The record belongs to the test, so it stays usable after the dialog is gone.
  dialog->Destroy();

  SourceDoc* doc = OpenGeneratedSource(source);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetData(), source);
  // Generated data has never been saved, so the document opens as modified.
  EXPECT_TRUE(doc->IsModified());
  ASSERT_NE(doc->GetSourceView(), nullptr);
  // No continuum: the line's absolute value is its intensity + 1.
  EXPECT_DOUBLE_EQ(doc->GetData().GetLineI(0), 2.0);
}

TEST_F(SourceDocTest, WithoutTheTemplateNothingOpens) {
  // Releasing leaves the template with the manager, where it is still found. TearDown calls the
  // same release again, so it has to stand a second call.
  ReleaseSourceTemplates();
  wxDocTemplate* tmpl = FindDocTemplate(kSourceDocType);
  ASSERT_NE(tmpl, nullptr);
  // Once taken off the manager, the template is no longer deleted by it, so the test does that
  // itself.
  manager->DisassociateTemplate(tmpl);
  delete tmpl;
  EXPECT_EQ(OpenGeneratedSource(Tube()), nullptr);
}

}  // namespace
