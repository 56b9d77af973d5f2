// The module's commands that open windows: a calibration made from a
// spectrum's element markers, and the result document of a run's unknown.
#include "assaytreetest.h"
#include "assay/assaystrings.h"
#include "harvest/runrecords.h"
#include "velrix/elements.h"

using namespace assayui;
using assaytreetest::Settle;
using assaytreetest::TreeFixture;

namespace {

using WindowsTest = TreeFixture;

velrixeds::Spectrum MarkedSpectrum(const std::vector<std::string>& symbols) {
  velrixeds::Spectrum spectrum = assaytest::MakeSpectrum();
  for (const std::string& symbol : symbols) {
    velrix::ElementStruct marker;
    marker.symbol = marker.name = symbol;
    spectrum.patterns.push_back(marker);
  }
  return spectrum;
}

TEST_F(WindowsTest, CreateCalibrationMakesAnAnalytePerMarkerUnderAFreeName) {
  const velrixeds::Spectrum spectrum = MarkedSpectrum({"Fe", "Cu"});
  const assay::MaterialCal built = BuildCalFromEDSDoc(spectrum);
  EXPECT_EQ(built.name, "Unnamed");
  ASSERT_EQ(built.GetNAnalytes(), 2u);
  EXPECT_EQ(built.GetAnalyte(0).name, "Fe");
  EXPECT_EQ(built.GetAnalyte(0).stoichiometry, "Fe1");
  EXPECT_EQ(built.GetAnalyte(1).stoichiometry, "Cu1");
  // A marker whose symbol the database of the elements does not know
  // makes no analyte.
  const assay::MaterialCal unknown = BuildCalFromEDSDoc(MarkedSpectrum({"Fe", "Qq", "Cu"}));
  ASSERT_EQ(unknown.GetNAnalytes(), 2u);
  EXPECT_EQ(unknown.GetAnalyte(1).name, "Cu");

  // Without element markers the user is told what the command needs, and
  // nothing is stored.
  boxes.clear();
  EXPECT_FALSE(CreateCalFromEDSDoc(assaytest::MakeSpectrum()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("no element markers"), std::string::npos);
  EXPECT_FALSE(assay::AnyCalStored());

  ASSERT_TRUE(assay::WriteCal(built));
  ASSERT_TRUE(CreateCalFromEDSDoc(spectrum));
  Settle();
  EXPECT_TRUE(assay::CalNameUsed("Unnamed1"));
  CalsDoc* cals = FindCalsMatlDoc();
  ASSERT_NE(cals, nullptr) << "the calibrations window shows the new calibration";
  wxTreeCtrl& tree = *FindCalTreeView(cals)->GetTreeCtrl();
  EXPECT_EQ(tree.GetItemText(tree.GetSelection()), "Unnamed1");
  EXPECT_EQ(cals->cal.name, "Unnamed1");
}

// The calibrations window and the result of one spectrum (named after its
// sample) take no untitled number: the untitled documents are numbered
// without gaps.
TEST_F(WindowsTest, NamedWindowsTakeNoUntitledNumber) {
  assay::MaterialCal cal = MakeCal("Steels", {"T1"}, {"S1"});
  cal.SetReduction(material::FundamentalParameters);
  ASSERT_TRUE(assay::WriteCal(cal));
  const auto number = [](const wxString& title) {
    long n = -1;
    return title.StartsWith("unnamed") && title.Mid(7).ToLong(&n) ? n : -1;
  };
  const long first = number(wxDocManager::GetDocumentManager()->MakeNewDocumentName());
  ASSERT_GE(first, 0);
  CalsDoc* cals = OpenCalsMatlDoc();
  ASSERT_NE(cals, nullptr);
  EXPECT_EQ(cals->GetTitle(), "Calibrations");
  SamplePosStruct position;
  position.item = "Steels";
  position.sampleName = "SS321";
  position.spectrum = assaytest::MakeSpectrum();
  QntDoc* named = CreateQntDocFromRunPos(position, nullptr, "SS321");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetTitle(), "SS321");
  QntDoc* untitled = CreateQntDocFromRunPos(position, nullptr);
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(number(untitled->GetTitle()), first + 1) << untitled->GetTitle();
  Settle();
}

TEST_F(WindowsTest, AnUnknownOfARunGoesIntoANewResultAndIsMeasured) {
  assay::MaterialCal cal = MakeCal("Steels", {"T1"}, {"S1"});
  cal.SetReduction(material::FundamentalParameters);
  ASSERT_TRUE(assay::WriteCal(cal));
  SamplePosStruct position;
  position.item = "Steels";
  position.sampleName = "Unknown 1";
  position.spectrum = assaytest::MakeSpectrum();
  wxDocument* made = AssayWindowsHooks().RunResultUnknown("T1", nullptr, &position);
  auto* doc = dynamic_cast<QntDoc*>(made);
  ASSERT_NE(doc, nullptr);
  Settle();
  ASSERT_EQ(doc->samples.size(), 1u);
  EXPECT_EQ(doc->currentSample, "Unknown 1");
  EXPECT_TRUE(doc->IsModified());
  QntTreeView* tree = doc->GetTreeView();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetTreeCtrl()->GetItemText(tree->GetCurrentSampleItem()), "Unknown 1");
  // Its spectrum is fitted first; the results follow in the queue.
  EXPECT_TRUE(tree->IsAnalysing());
  tree->SetAbort();
  for (int i = 0; i < 60000 && !tree->HandleThread(); ++i) wxMilliSleep(1);
  EXPECT_FALSE(tree->IsAnalysing());

  // A second unknown of the same run joins the same document.
  position.sampleName = "Unknown 2";
  EXPECT_EQ(AssayWindowsHooks().RunResultUnknown("T1", doc, &position), doc);
  Settle();
  EXPECT_EQ(doc->samples.size(), 2u);
}

}  // namespace
