// The result document in its frame: samples deleted after asking with the
// neighbour selected, the rules for a sample's name, the capped paste items,
// the sample's results kept in step with its calibration, and the save
// after a queue of analyses.
#include <wx/filename.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "assaytreetest.h"
#include "material/ui/materialforms.h"
#include "plots_support.h"
#include "velrix/ui/wxbridge.h"

using namespace assayui;
using assaytreetest::Settle;
using assaytreetest::TreeFixture;

namespace {

// Tests put samples straight into a new document and then have the tree built from them. The two
// pointers are borrowed; nothing here deletes them.
class QntTreeTest : public TreeFixture {
protected:
  // A failed assertion here also keeps the test body from running, so the tests use doc and view
  // without checking them for null.
  void SetUp() override {
    TreeFixture::SetUp();
    wxDocTemplate* t = FindDocTemplate("VelrixEDS.qnt.4");
    ASSERT_NE(t, nullptr);
    doc = dynamic_cast<QntDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    doc->OnNewDocument();
    view = doc->GetTreeView();
    ASSERT_NE(view, nullptr);
  }
  // The result data is sized to the calibration's analyte count, so entry i belongs to analyte i.
  // names must not be empty, as its first becomes the current sample. The samples go in before
  // OnInitialUpdate, which builds the tree from the document.
  void AddSamples(const std::vector<std::string>& names, const std::vector<std::string>& templates = {"T1"}) {
    for (const std::string& name : names) {
      assay::QntSampleStruct s;
      s.name = name;
      s.cal = MakeCal("Cal", templates, {"Std"});
      s.data = assay::StandardCal(static_cast<int>(s.cal.GetNAnalytes()));
      doc->samples.Add(s);
    }
    doc->currentSample = names.front();
    view->OnInitialUpdate();
    Settle();
  }
  wxTreeCtrl& Ctrl() { return *view->GetTreeCtrl(); }
  // Walks the root's children until the text matches or Child gives an invalid item, so an unknown
  // name ends the loop and returns that invalid item. Of two equal names the first is found.
  wxTreeItemId SampleItem(const std::string& name) {
    for (int i = 0;; ++i) {
      const wxTreeItemId c = Child(Ctrl(), Ctrl().GetRootItem(), i);
      if (!c.IsOk() || Ctrl().GetItemText(c) == name) return c;
    }
  }
  std::string Selected() { return Ctrl().GetItemText(Ctrl().GetSelection()).utf8_string(); }

  QntDoc* doc = nullptr;
  QntTreeView* view = nullptr;
};

TEST_F(QntTreeTest, AResultWithoutSamplesShowsAnEmptyTree) {
  view->OnInitialUpdate();
  Settle();
  EXPECT_EQ(Ctrl().GetCount(), 0u);
  EXPECT_NE(FormAs<assay::ui::NoQntPane>(*view), nullptr);
}

// The printed result: every intensity and concentration, exponents and
// all, ends before the next column begins.
TEST_F(QntTreeTest, ThePrintedResultTableHoldsEachIntensityWhole) {
  AddSamples({"Heat"});
  assay::QntSampleStruct* sample = doc->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  // With no analytes the loops below would check nothing, and the final count of 0 rows would
  // still agree.
  ASSERT_GT(sample->cal.GetNAnalytes(), 0u);
  // The factor keeps the intensities apart but in one decade: 122345.6, 244691.2, up to 978764.8
  // for an eighth analyte. A ninth would reach 1101110.4 and escape the search for 10^5 below.
  for (unsigned i = 0; i < sample->cal.GetNAnalytes(); ++i) {
    // A strong peak: its small relative error gives the intensity many digits.
    sample->data.SetI(i, 122345.6 * (i + 1), 1.8);
    sample->data.SetC(i, 0.2, 0.001);
  }
  ASSERT_TRUE(SampleItem("Heat").IsOk());
  Select(Ctrl(), SampleItem("Heat"));
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  std::vector<std::string> printed;
  std::string error;
  ASSERT_TRUE(plotstest::PrintReportToPDF(*printout, "result_table.pdf", printed, &error)) << error;
  const std::string pdf = (plotstest::ArtifactsDir() / "result_table.pdf").string();
  // With -bbox pdftotext writes each word of page 1 together with the corners of its box. If the
  // tool cannot run, the shell's pipe still opens but yields no words, and the row count at the
  // end fails.
  const std::string command = "pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  struct Word {
    std::string text;
    double x0, y0, x1;
  };
  std::vector<Word> words;
  char line[1024];
  while (fgets(line, sizeof line, pipe.get())) {
    Word w;
    double y1 = 0.0;
    // The width 511 in the scan leaves the last byte for the terminator. Lines that hold no word,
    // such as the page's own tags, fill fewer than five fields and are passed over.
    char text[512] = {};
    if (std::sscanf(line, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%511[^<]", &w.x0, &w.y0,
                    &w.x1, &y1, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
  }
  unsigned rows = 0;
  for (const Word& intensity : words) {
    // Picks out the intensities, since the concentrations were set to 0.2. Having found these four
    // characters also makes size() - 4 below valid.
    if (intensity.text.find("10^5") == std::string::npos) continue;
    ++rows;
    // Nothing of the next column runs into it.
    EXPECT_EQ(intensity.text.substr(intensity.text.size() - 4), "10^5") << intensity.text;
    // The concentration of the same row: the next word to the right.
    const Word* next = nullptr;
    // Words of one row share their top edge to within one unit; of those further right, the
    // smallest x0 is the direct neighbour.
    for (const Word& w : words)
      if (std::abs(w.y0 - intensity.y0) < 1.0 && w.x0 > intensity.x0 && (!next || w.x0 < next->x0)) next = &w;
    ASSERT_NE(next, nullptr) << intensity.text;
    EXPECT_LT(intensity.x1 + 2.0, next->x0) << intensity.text << " runs into " << next->text;
  }
  EXPECT_EQ(rows, sample->cal.GetNAnalytes());
}

// Below its table the printed result gives the total, the iterations, the
// status and every warning whole: a warning wider than the page goes on
// over the next lines, word by word.
TEST_F(QntTreeTest, ThePrintedResultCarriesItsStatusAndEveryWarning) {
  AddSamples({"SS321"});
  assay::QntSampleStruct* sample = doc->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  for (unsigned i = 0; i < sample->cal.GetNAnalytes(); ++i) sample->data.SetC(i, 40.0, 0.1);
  sample->iterations = 7;
  sample->status = "Success, with warnings on the analytes' intensities";
  std::string longWarning = "Mn: its line at 5.897 keV lies 51 eV from the Cr line";
  for (int i = 0; i < 30; ++i) longWarning += " word" + std::to_string(i);
  const std::string shortWarning = "Ni: its result 0.01 is smaller than its error 0.02";
  sample->warnings = longWarning + "\n" + shortWarning;
  Select(Ctrl(), SampleItem("SS321"));
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  std::vector<std::string> printed;
  std::string error;
  ASSERT_TRUE(plotstest::PrintReportToPDF(*printout, "result_warnings.pdf", printed, &error)) << error;
  // Compares whole printed lines, so a text that is cut short or run together with another is not
  // found.
  const auto has = [&printed](const std::string& text) {
    return std::find(printed.begin(), printed.end(), text) != printed.end();
  };
  const std::string total = material::ui::FormatNumber(sample->TotalConcentration()).utf8_string();
  EXPECT_TRUE(has("Total Concentration (wt%): " + total));
  EXPECT_TRUE(has("Iterations: 7"));
  EXPECT_TRUE(has("Status: " + sample->status));
  EXPECT_TRUE(has("Warnings:"));
  EXPECT_TRUE(has(shortWarning));
  // The long warning: several printed lines that together read it whole.
  std::string joined;
  unsigned parts = 0;
  // Collecting starts at the line beginning with "Mn: " and ends at the short warning, which was
  // stored after it. The space put between lines stands for the one at which the text wrapped:
  // "... word9" and "word10 ..." join to "... word9 word10 ...". A word lost or split would make
  // the result differ, and a single overlong line fails the count of parts.
  for (const std::string& line : printed)
    if (!joined.empty() || line.rfind("Mn: ", 0) == 0) {
      if (line == shortWarning) break;
      joined += (joined.empty() ? "" : " ") + line;
      ++parts;
    }
  EXPECT_EQ(joined, longWarning);
  EXPECT_GT(parts, 1u);
}

// Deleting the last sample falls back on the one before it, deleting the first moves on to the one
// after it: from A, B, C the deletion of C selects B, and that of A then selects B again.
TEST_F(QntTreeTest, DeletingASampleAsksAndSelectsItsNeighbour) {
  AddSamples({"A", "B", "C"});
  Select(Ctrl(), SampleItem("C"));
  ASSERT_EQ(doc->currentSample, "C");
  ASSERT_TRUE(view->CanDelete());
  // The refusal is tried first: the question has to name the sample, and a No must leave all three
  // in place.
  answerYes = false;
  view->Delete();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"C\""), std::string::npos);
  EXPECT_EQ(doc->samples.size(), 3u);

  answerYes = true;
  view->Delete();
  Settle();
  ASSERT_EQ(doc->samples.size(), 2u);
  EXPECT_EQ(Selected(), "B") << "the new last sample";
  EXPECT_EQ(doc->currentSample, "B");

  Select(Ctrl(), SampleItem("A"));
  view->Delete();
  Settle();
  ASSERT_EQ(doc->samples.size(), 1u);
  EXPECT_EQ(Selected(), "B") << "the former second";
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(QntTreeTest, ASampleNameMustBeItsOwnAndNoStandards) {
  AddSamples({"A", "B"});
  const wxTreeItemId a = SampleItem("A");
  Select(Ctrl(), a);
  ASSERT_TRUE(view->OnBeginSampleEdit(a));
  EXPECT_FALSE(view->OnBeginSampleEdit(SampleItem("B"))) << "only the current sample is renamed";
  // The refused names come before the accepted one, as each refusal must leave sample 0 named A.
  // Only the last case renames it, to A1, and the check after the loop builds on that.
  struct Case {
    const char* name;
    int refusal;  // 0: accepted
  } cases[] = {{"", kIdsSampleNameEmpty}, {"B", kIdsSampleNameUsed}, {"Std", kIdsSampleNameIsStandard}, {"A1", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string before = doc->currentSample;
    view->OnEndSampleEdit(SampleItem(before), wxString::FromUTF8(c.name), false);
    Settle();
    if (c.refusal) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(doc->currentSample, before);
      EXPECT_EQ(doc->samples.FindSample(before), 0);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(doc->currentSample, c.name);
      EXPECT_EQ(doc->samples.at(0).name, c.name);
      EXPECT_TRUE(SampleItem(c.name).IsOk());
    }
  }
  EXPECT_EQ(CheckSampleName(doc->samples, doc->samples.at(0), "A1"), 0) << "its own name stays acceptable";
}

TEST_F(QntTreeTest, ASampleOffersOnePasteItemPerTemplateUpToTheRoutedCommands) {
  std::vector<std::string> templates;
  // 25 templates give the cap something to cut; the final count can only match while
  // kMaxPasteTemplates is 25 or less.
  for (int i = 0; i < 25; ++i) templates.push_back("T" + std::to_string(i));
  AddSamples({"A"}, templates);
  ASSERT_EQ(doc->samples.at(0).cal.GetNTemplates(), 25u);
  Select(Ctrl(), SampleItem("A"));
  std::unique_ptr<wxMenu> menu = view->ContextMenu(SampleItem("A"));
  ASSERT_NE(menu, nullptr);
  int pasteItems = 0;
  for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
    const int id = velrix::FromWxId(menu->FindItemByPosition(i)->GetId());
    // The window of 100 ids is wider than the cap so that surplus items are seen too: one for the
    // last template, at first + 24, would still fall inside it.
    if (id >= kIdCmdFirstSamplePaste && id < kIdCmdFirstSamplePaste + 100) {
      EXPECT_LT(id, kIdCmdFirstSamplePaste + kMaxPasteTemplates);
      ++pasteItems;
    }
  }
  EXPECT_EQ(pasteItems, kMaxPasteTemplates);
}

TEST_F(QntTreeTest, RemovingAnAnalyteRemovesItsResultEntryFirst) {
  AddSamples({"A"}, {"T1", "T1", "T1"});
  Select(Ctrl(), SampleItem("A"));
  const wxTreeItemId calRoot = Child(Ctrl(), SampleItem("A"), 0);
  Select(Ctrl(), calRoot);
  ASSERT_EQ(view->GetRootItem(), calRoot);
  Select(Ctrl(), Child(Ctrl(), view->GetAnalytesItem(), 1));
  assay::QntSampleStruct& sample = doc->samples.at(0);
  // The values tell the entries apart: with 10 at index 0 and 30 at index 2, removing analyte 1
  // must bring the 30 to index 1. Had only the calibration shrunk, index 1 would still be the
  // entry left unset here.
  sample.data.SetC(0, 10.0, 0.1);
  sample.data.SetC(2, 30.0, 0.3);
  view->Delete();
  Settle();
  EXPECT_EQ(sample.cal.GetNAnalytes(), 2u);
  ASSERT_EQ(sample.data.GetNAnalytes(), 2u);
  EXPECT_EQ(sample.data.GetC(1), 30.0);
  EXPECT_EQ(Labels(Ctrl(), view->GetAnalytesItem()), (std::vector<std::string>{"Fe", "Zn"}));
}

TEST_F(QntTreeTest, SavingAfterAnalysesNeedsADocumentFileAndReportsFailures) {
  AddSamples({"A"});
  std::string error;
  EXPECT_FALSE(view->SaveResults(true, &error)) << "a document never saved writes nothing";
  EXPECT_FALSE(error.empty());

  const std::filesystem::path dir = std::filesystem::path(std::getenv("VELRIX_CONFIG_DIR")) / "results";
  std::filesystem::create_directories(dir);
  doc->SetFilename(wxString::FromUTF8((dir / "run.qnt").string()), false);
  EXPECT_TRUE(view->SaveResults(true, &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "run.qnt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "run.ini"));

  // This subdirectory was never created, so the document cannot be written there and the save has
  // to fail.
  doc->SetFilename(wxString::FromUTF8((dir / "missing" / "run.qnt").string()), false);
  EXPECT_FALSE(view->SaveResults(false, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(QntTreeTest, RequestsOfTheSampleGoByItsCalibration) {
  AddSamples({"A"});
  Select(Ctrl(), SampleItem("A"));
  // No reduction: computing the results makes no command, which is said.
  doc->ComputeResults(false, false, false, false, true);
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_EQ(boxes.size(), 1u);
  // Without spectra there is nothing to measure and nothing is queued.
  EXPECT_EQ(doc->CountLinesToMeasure(), 0u);
  doc->DetermineIntensities(true);
  EXPECT_FALSE(view->IsAnalysing());
  // A sample's spectrum is fitted as the sample's (a standard's name is no
  // sample's and the calibration tree's rules apply).
  assay::QntSampleStruct& sample = doc->samples.at(0);
  ASSERT_TRUE(sample.SetSpectrum("T1", assaytest::MakeSpectrum()));
  material::ui::AnalysisQueueItem fit;
  fit.type = kRequestFitSample;
  fit.ownerName = "A";
  fit.itemName = "T1";
  view->StartAnalysis(fit, true);
  EXPECT_TRUE(view->IsAnalysing());
  // Asking for the abort is not the end of the analysis: the view is polled until the outcome is
  // handled, and only then is IsAnalysing read again.
  view->SetAbort();
  ASSERT_TRUE(PollUntilHandled(*view));
  EXPECT_FALSE(view->IsAnalysing());
}

TEST_F(QntTreeTest, MeasuringASampleWhoseCalibrationMarksNoLinesIsRefused) {
  // The sample's calibration has analytes and a spectrum of its template,
  // but no line marked to measure them by.
  AddSamples({"Unknown"});
  assay::QntSampleStruct* sample = doc->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  ASSERT_TRUE(sample->cal.SetStandardSpectrum1(sample->data, "T1", assaytest::MakeSpectrum(), assay::QDriftKeep));
  // The spectrum went in after AddSamples had built the tree, so the tree is built again before
  // the sample is selected.
  view->OnInitialUpdate();
  Settle();
  Select(Ctrl(), SampleItem("Unknown"));
  // A copy rather than a reference, taken after the spectrum was set, so that the comparison at
  // the end shows any change the command makes.
  const assay::QntSampleStruct before = *sample;
  auto* frame = dynamic_cast<EDSMatlFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // The command must be enabled here, so that the refusal comes from running it, with its message,
  // and not from a command that was unavailable.
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdDetermineIntensities));
  boxes.clear();
  frame->DoEDSCommand(kIdCmdDetermineIntensities);
  Settle();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Standard spectrum marked peaks are required");
  EXPECT_EQ(boxes[0].caption, "Unknown");
  EXPECT_FALSE(view->IsAnalysing());
  ASSERT_NE(doc->GetCurrentSample(), nullptr);
  EXPECT_TRUE(*doc->GetCurrentSample() == before) << "the sample is as it was";
}

}  // namespace
