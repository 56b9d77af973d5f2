// The calibrations window and calibration documents in real windows: the
// tree of stored calibrations, its forms, editing, deleting with
// confirmation, storing and reopening; the items' kinds; the context menus;
// the standard-spectrum commands and the analysis queue.
#include <wx/menu.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>

#include "assaytreetest.h"
#include "assayui/analyteform.h"
#include "assayui/fpanalyteview.h"
#include "assayui/markedlines.h"
#include "assayui/quickdrift.h"
#include "assayui/templateview.h"
#include "kolmmfc/ui/printing.h"
#include "material/reduction.h"
#include "material/ui/matlprintout.h"
#include "assay/assaystrings.h"
#include "assay/module.h"
#include "velrix/modules.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/spectrumsheet.h"

using namespace assayui;
using assaytreetest::Settle;
using assaytreetest::TreeFixture;

namespace {

// Tree() and Ctrl() look the calibrations window up at each call, so they keep working after it
// was closed and opened again. They dereference what they find, so a calibrations window has to be
// open when they are used.
class CalsWindowTest : public TreeFixture {
protected:
  CalTreeView& Tree() { return *FindCalTreeView(FindCalsMatlDoc()); }
  wxTreeCtrl& Ctrl() { return *Tree().GetTreeCtrl(); }
  // Searches the items directly under the tree's root by their text and returns the first match.
  // Without a match the id is invalid, which the tests use to show that a calibration is gone.
  wxTreeItemId Root(const char* name) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = Ctrl().GetFirstChild(Ctrl().GetRootItem(), cookie); c.IsOk();
         c = Ctrl().GetNextChild(Ctrl().GetRootItem(), cookie))
      if (Ctrl().GetItemText(c) == name) return c;
    return {};
  }
  // Refresh marks a window as needing a repaint and does not paint it, so the whole subtree is
  // marked here and the drawing follows with Update and the event loop in SaveScreenshot.
  static void RefreshAll(wxWindow& window) {
    window.Refresh();
    for (wxWindow* child : window.GetChildren()) RefreshAll(*child);
  }
  // The main window with the calibrations window in it, as the screen
  // shows it.
  void SaveScreenshot(const char* name) {
    wxWindow& window = *parent;
    window.Raise();
    RefreshAll(window);
    window.Update();
    // Without a window manager the windows paint only when the toolkit's
    // events are dispatched.
    for (int i = 0; i < 100; ++i) {
      // Runs 100 times with 5 ms of sleep, so at least half a second passes for paint events that
      // arrive late. An active event loop is drained directly and given its idle time; without
      // one, wxYield does the dispatching.
      wxTheApp->ProcessPendingEvents();
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending()) loop->Dispatch();
        loop->ProcessIdle();
      } else {
        wxYield();
      }
      wxMilliSleep(5);
    }
    // The rectangle is in screen coordinates: its size makes the bitmap, and its position is the
    // source offset of the copy from the screen into the bitmap's corner.
    const wxRect r = window.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
      // The inner block ends the memory DC before the file is written, because a bitmap should not
      // be selected into a DC while it is saved.
      wxMemoryDC memory(shot);
      wxScreenDC screen;
      memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    const char* dir = std::getenv("VELRIX_ARTIFACTS");
    // VELRIX_ARTIFACTS has to name an existing directory. A failed ASSERT here leaves this helper
    // and marks the test as failed, but the calling test goes on.
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(shot.SaveFile(wxString::FromUTF8(std::string(dir) + "/" + name), wxBITMAP_TYPE_PNG));
  }
};

// Goes through a calibration's life in one window, so each part builds on the state left by the
// one before. The store is read beside the tree, as a tree that looks right does not prove that
// anything was written.
TEST_F(CalsWindowTest, UserCreatesEditsDeletesStoresAndReopensACalibration) {
  CalsDoc* doc = OpenCalsMatlDoc();
  ASSERT_NE(doc, nullptr);
  Settle();
  EXPECT_EQ(Ctrl().GetCount(), 0u) << "an empty store shows an empty tree";
  EXPECT_NE(FormAs<material::ui::NoMatlPane>(Tree()), nullptr);

  // "Add Calibration": stored under "New Calibration" and shown.
  ASSERT_TRUE(doc->AddCalibration());
  Settle();
  ASSERT_TRUE(assay::CalNameUsed("New Calibration"));
  const wxTreeItemId root = Root("New Calibration");
  ASSERT_TRUE(root.IsOk());
  Select(Ctrl(), root);
  EXPECT_EQ(Tree().GetRootItem(), root);
  EXPECT_NE(FormAs<material::ui::CalMaterialPane>(Tree()), nullptr);
  EXPECT_EQ(Labels(Ctrl(), root),
            (std::vector<std::string>{"Analytes", "Known Constituents", "Standards", "Acquisition Templates",
                                      "Reduction"}));

  // An FP calibration with analytes of two templates and a standard; every
  // change goes to the store at once.
  assay::MaterialCal& cal = doc->cal;
  // cal refers to the document's own calibration, so these edits go past the window. The
  // MatlChanged call after them is what brings the tree and the store up to date.
  cal.SetReduction(material::FundamentalParameters);
  cal.InsertAnalyte(0, assaytest::MakeAnalyte("Fe", "Steel 40 kV", 6.40));
  cal.InsertAnalyte(1, assaytest::MakeAnalyte("Cu", "Steel 40 kV", 8.05));
  cal.InsertAnalyte(2, assaytest::MakeAnalyte("Zn", "Brass 25 kV", 8.64));
  Tree().MatlChanged(nullptr, nullptr);
  Tree().AddStandard();
  Settle();
  EXPECT_EQ(Labels(Ctrl(), Tree().GetAnalytesItem()), (std::vector<std::string>{"Fe", "Cu", "Zn"}));
  EXPECT_EQ(Labels(Ctrl(), Tree().GetReductionItem()), (std::vector<std::string>{"Fe", "Cu", "Zn"}));
  // Three analytes give two templates, because Fe and Cu name the same one. The templates stand in
  // the order in which the analytes first name them.
  EXPECT_EQ(Labels(Ctrl(), Tree().GetTemplatesItem()), (std::vector<std::string>{"Steel 40 kV", "Brass 25 kV"}));
  // This order is relied on further down: child 0 of a template is its source, 1 its optics and 2
  // its detector.
  EXPECT_EQ(Labels(Ctrl(), Child(Ctrl(), Tree().GetTemplatesItem(), 0)),
            (std::vector<std::string>{"Source", "Optics", "Detector"}));
  ASSERT_EQ(Labels(Ctrl(), Tree().GetStandardsItem()).size(), 1u);
  auto* standardPane = FormAs<material::ui::CalStandardPane>(Tree());
  ASSERT_NE(standardPane, nullptr) << "the new standard is selected";
  // Its intensities are fitted peak areas per second.
  EXPECT_EQ(standardPane->GetForm()->Grid().CellText(0, 3), wxString::FromUTF8("I (keV\xC2\xB7" "cps)"));
  {
    // Reads a fresh copy from the store instead of looking at cal, which would hold the analytes
    // even if nothing had been written.
    assay::MaterialCal stored;
    ASSERT_TRUE(assay::ReadCal("New Calibration", stored));
    EXPECT_EQ(stored.GetNAnalytes(), 3u);
    EXPECT_EQ(stored.GetNStandards(), 1u);
  }

  // The forms of the items.
  Select(Ctrl(), Tree().GetReductionItem());
  // The form is compared by its wxClassInfo, while the other items' forms are recognised by a cast
  // to their pane class.
  EXPECT_EQ(Tree().GetMatlFrame()->GetForm()->GetFormWindow()->GetClassInfo(), material::ui::GetCalFPView());
  Select(Ctrl(), Child(Ctrl(), Child(Ctrl(), Tree().GetTemplatesItem(), 0), 2));
  EXPECT_NE(FormAs<material::ui::CalDetectorPane>(Tree()), nullptr);
  Select(Ctrl(), Tree().GetStandardsItem());
  EXPECT_NE(FormAs<material::ui::CalStandardsPane>(Tree()), nullptr);
  Select(Ctrl(), Child(Ctrl(), Tree().GetAnalytesItem(), 1));
  ASSERT_NE(FormAs<assay::ui::CalAnalytePane>(Tree()), nullptr);
  // Positions count from 0, so child 1 of the analytes is Cu. The reduction item has one child per
  // analyte in the same order, which makes its child 2 analyte number 2, Zn.
  EXPECT_EQ(FormAs<assay::ui::CalAnalytePane>(Tree())->GetForm()->GetAnalytePos(), 1);
  EXPECT_EQ(FormAs<assay::ui::CalAnalytePane>(Tree())->GetForm()->NameBox()->GetValue(), "Cu");
  Select(Ctrl(), Child(Ctrl(), Tree().GetReductionItem(), 2));
  ASSERT_NE(FormAs<assay::ui::CalAnalyteFPPane>(Tree()), nullptr);
  EXPECT_EQ(FormAs<assay::ui::CalAnalyteFPPane>(Tree())->GetForm()->GetAnalyteNum(), 2);
  Select(Ctrl(), Tree().GetTemplatesItem());
  EXPECT_NE(FormAs<assay::ui::CalMarkedPksPane>(Tree()), nullptr);
  Select(Ctrl(), Child(Ctrl(), Tree().GetTemplatesItem(), 1));
  EXPECT_NE(FormAs<assay::ui::CalAcqTemplatePane>(Tree()), nullptr);
  for (const wxTreeItemId& folder : {Tree().GetAnalytesItem(), Tree().GetStandardsItem(), Tree().GetTemplatesItem(),
                                     Tree().GetReductionItem(), Child(Ctrl(), Tree().GetTemplatesItem(), 0)})
    Ctrl().Expand(folder);
  SaveScreenshot("assay_calibration_tree.png");

  // Renaming the root renames the stored calibration.
  Tree().OnEndlabeledit(root, "Steels", false);
  Settle();
  EXPECT_TRUE(assay::CalNameUsed("Steels"));
  EXPECT_FALSE(assay::CalNameUsed("New Calibration"));
  EXPECT_EQ(Ctrl().GetItemText(Tree().GetRootItem()), "Steels");

  // A second calibration; deleting it asks first, "No" keeps it.
  ASSERT_TRUE(doc->AddCalibration());
  Settle();
  const wxTreeItemId second = Root("New Calibration");
  ASSERT_TRUE(second.IsOk());
  Select(Ctrl(), second);
  ASSERT_TRUE(Tree().CanDelete());
  boxes.clear();
  // The fixture gives this answer to the confirmation. With "No" the calibration must be left both
  // in the store and in the tree, so both are checked before the same call is repeated with "Yes".
  answerYes = false;
  Tree().Delete();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("New Calibration"), std::string::npos);
  EXPECT_TRUE(assay::CalNameUsed("New Calibration"));
  EXPECT_TRUE(Root("New Calibration").IsOk());
  answerYes = true;
  Tree().Delete();
  Settle();
  EXPECT_FALSE(assay::CalNameUsed("New Calibration"));
  EXPECT_FALSE(Root("New Calibration").IsOk());
  EXPECT_TRUE(assay::CalNameUsed("Steels"));

  // Closed and opened again, the window shows what the store holds.
  ASSERT_TRUE(CloseCalsMatlDoc(false));
  Settle();
  EXPECT_EQ(FindCalsMatlDoc(), nullptr);
  ASSERT_NE(OpenCalsMatlDoc(), nullptr);
  Settle();
  const wxTreeItemId again = Root("Steels");
  ASSERT_TRUE(again.IsOk());
  // The calibration has to be selected before its folders and the document's cal can be read,
  // since a newly opened window has no choice made by this test.
  Select(Ctrl(), again);
  EXPECT_EQ(Labels(Ctrl(), Tree().GetAnalytesItem()), (std::vector<std::string>{"Fe", "Cu", "Zn"}));
  EXPECT_EQ(FindCalsMatlDoc()->cal.GetReductionType(), material::FundamentalParameters);
}

TEST_F(CalsWindowTest, DeletingTheOnlyCalibrationLeavesAnEmptyTreeAndTheEmptyForm) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Only", {"T"}, {})));
  OpenCalsMatlDoc();
  Settle();
  // No answer is set before the deletion, so this test relies on the fixture's default answer
  // letting it through.
  Select(Ctrl(), Root("Only"));
  Tree().Delete();
  Settle();
  EXPECT_EQ(Ctrl().GetCount(), 0u);
  EXPECT_NE(FormAs<material::ui::NoMatlPane>(Tree()), nullptr);
  EXPECT_FALSE(assay::AnyCalStored());
}

// The copy comes from a calibration that is still stored, so "Alloy" is taken at the moment of
// pasting and the copy becomes "Alloy1". The new item also has to be selected.
TEST_F(CalsWindowTest, PastedCalibrationTakesTheNextFreeName) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Alloy", {"T"}, {})));
  OpenCalsMatlDoc();
  Settle();
  material::MemoryClipboard clipboard;
  // A clipboard in memory keeps the test apart from the desktop's clipboard. It is a local object,
  // so the tree must be given null again before the test ends, or it would keep a pointer to a
  // destroyed clipboard.
  Tree().UseClipboard(&clipboard);
  Select(Ctrl(), Root("Alloy"));
  ASSERT_TRUE(Tree().Copy());
  EXPECT_EQ(Tree().PasteText(), AssayUiString(kIdsPasteCalibration));
  Tree().Paste();
  Settle();
  EXPECT_TRUE(assay::CalNameUsed("Alloy1"));
  EXPECT_EQ(Ctrl().GetItemText(Ctrl().GetSelection()), "Alloy1");
  Tree().UseClipboard(nullptr);
}

TEST_F(CalsWindowTest, ItemsAreKnownByKindNotByLabel) {
  // Templates named like a template's own children.
  ASSERT_TRUE(assay::WriteCal(MakeCal("Odd", {"Detector", "Optics"}, {"S1"})));
  OpenCalsMatlDoc();
  Settle();
  Select(Ctrl(), Root("Odd"));
  const wxTreeItemId detectorTemplate = Child(Ctrl(), Tree().GetTemplatesItem(), 0);
  ASSERT_EQ(Ctrl().GetItemText(detectorTemplate), "Detector");
  Select(Ctrl(), detectorTemplate);
  EXPECT_EQ(Tree().SelectedKind(), ItemKind::Template);
  // The template's label is "Detector", yet it is no detector record: the type is none, the
  // detector form stays away and GetDetector gives null. Code that went by the label would fail
  // all three checks.
  EXPECT_EQ(Tree().GetAcqTemplateType(), AcqTemplateNone);
  EXPECT_EQ(FormAs<material::ui::CalDetectorPane>(Tree()), nullptr);
  EXPECT_EQ(Tree().GetDetector(), nullptr);
  std::unique_ptr<wxMenu> menu = Tree().ContextMenu(detectorTemplate);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->FindItem(velrix::ToWxId(kIdCmdCreateSourceFile)), nullptr) << "the template's own menu";

  const wxTreeItemId opticsTemplate = Child(Ctrl(), Tree().GetTemplatesItem(), 1);
  Select(Ctrl(), Child(Ctrl(), opticsTemplate, 1));
  EXPECT_EQ(Tree().GetAcqTemplateType(), AcqTemplateOptics);
  ASSERT_NE(Tree().GetOptics(), nullptr);
  // Compares addresses, not values: the view must hand out the record inside the document's
  // calibration, so that an edit through the pointer changes the calibration and not a copy.
  EXPECT_EQ(Tree().GetOptics(), &FindCalsMatlDoc()->cal.GetTemplate(1).settings.spectrum.optics);
  EXPECT_NE(FormAs<material::ui::CalOpticsPane>(Tree()), nullptr);
  // Here the parent is labelled "Detector" too, but the selected item is its third child, the real
  // detector record, so now the detector form has to appear.
  Select(Ctrl(), Child(Ctrl(), detectorTemplate, 2));
  EXPECT_EQ(Tree().GetAcqTemplateType(), AcqTemplateDetector);
  EXPECT_NE(FormAs<material::ui::CalDetectorPane>(Tree()), nullptr);
}

// A calibration document with three standards, each with a spectrum of
// both templates.
class CalDocTest : public TreeFixture {
protected:
  // The calibration is put into the document after OnNewDocument and before OnInitialUpdate, so
  // the view starts with its content. Three standards with two templates give six spectra. A
  // failed ASSERT in SetUp makes the test framework skip the test's body.
  void SetUp() override {
    TreeFixture::SetUp();
    wxDocTemplate* t = FindDocTemplate("VelrixEDS.cal.4");
    ASSERT_NE(t, nullptr);
    doc = dynamic_cast<CalDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    doc->OnNewDocument();
    doc->cal = MakeCal("Steels", {"T1", "T2"}, {"S1", "S2", "S3"});
    for (unsigned s = 0; s < 3; ++s)
      for (const char* templ : {"T1", "T2"})
        doc->cal.SetStandardSpectrum1(doc->cal.GetCalStandard(s), templ, assaytest::MakeSpectrum(),
                                      assay::QDriftClear);
    view = doc->GetTreeView();
    ASSERT_NE(view, nullptr);
    view->OnInitialUpdate();
    Settle();
    // The document's calibration is the first item under the tree's root. It is selected because
    // the view's GetRootItem is needed by nearly all the tests below.
    Select(Ctrl(), Child(Ctrl(), Ctrl().GetRootItem(), 0));
    ASSERT_TRUE(view->GetRootItem().IsOk());
  }
  wxTreeCtrl& Ctrl() { return *view->GetTreeCtrl(); }

  CalDoc* doc = nullptr;
  CalTreeView* view = nullptr;
};

TEST_F(CalDocTest, FittingQueuesEveryStandardSpectrumInOrderAndCanBeStopped) {
  EXPECT_EQ(Labels(Ctrl(), Child(Ctrl(), view->GetStandardsItem(), 1)), (std::vector<std::string>{"T1", "T2"}));
  view->FitStndPks();
  ASSERT_TRUE(view->IsAnalysing());
  // The request that is running has left the queue, so it is taken from GetCurrent and put in
  // front of the five that wait. The list then covers all six spectra, standard by standard.
  std::vector<std::pair<std::string, std::string>> requests = {{view->GetCurrent().ownerName, view->GetCurrent().itemName}};
  for (const material::ui::AnalysisQueueItem& item : view->GetQueue()) {
    EXPECT_EQ(item.type, kRequestFitStandard);
    requests.emplace_back(item.ownerName, item.itemName);
  }
  EXPECT_EQ(requests, (std::vector<std::pair<std::string, std::string>>{
                          {"S1", "T1"}, {"S1", "T2"}, {"S2", "T1"}, {"S2", "T2"}, {"S3", "T1"}, {"S3", "T2"}}));
  // The frame's "Abort Analysis" stops the running fit and drops the rest.
  auto* frame = dynamic_cast<EDSMatlFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsEDSCommandEnabled(material::ui::kIdCmdAbort));
  frame->DoEDSCommand(material::ui::kIdCmdAbort);
  // The abort only asks the running fit to stop. The view counts as analysing until the end of the
  // fit has been handled, so the state is checked after the poll.
  ASSERT_TRUE(PollUntilHandled(*view));
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_TRUE(view->GetQueue().empty());
}

// A request names its standard by text, and that standard can be gone when its turn comes. The
// test tries this first with an idle view and then from the middle of the queue.
TEST_F(CalDocTest, ARequestWhoseStandardWentGivesNoCommandAndTheQueueGoesOn) {
  material::ui::AnalysisQueueItem gone;
  gone.type = kRequestFitStandard;
  gone.ownerName = "Removed";
  gone.itemName = "T1";
  // Nothing is running, so the request is tried at once and fails, as no standard is called
  // "Removed". The view must not be left in the analysing state.
  view->StartAnalysis(gone, true);
  EXPECT_FALSE(view->IsAnalysing());
  ASSERT_EQ(boxes.size(), 1u) << "the failure to start is shown";
  boxes.clear();

  material::ui::AnalysisQueueItem fit = gone;
  fit.ownerName = "S2";
  // S2 starts at once; the vanished standard and S3 have to wait, which gives the queue of two.
  // When S2 ends, the view has to pass over the first of them to get to S3.
  view->StartAnalysis(fit, true);
  view->StartAnalysis(gone, true);
  fit.ownerName = "S3";
  view->StartAnalysis(fit, true);
  ASSERT_EQ(view->GetQueue().size(), 2u);
  ASSERT_TRUE(PollUntilHandled(*view));
  // The vanished standard's request was dropped; S3's runs now (unless the
  // first fit failed, which empties the queue).
  if (view->IsAnalysing()) {
    EXPECT_EQ(view->GetCurrent().ownerName, "S3");
    EXPECT_TRUE(view->GetQueue().empty());
  }
}

// MakeCal gives one analyte per template here, so removing an analyte also takes its template
// away. The two halves differ in whether the selected item is below a template that goes or one
// that stays.
TEST_F(CalDocTest, SelectionLeavesTemplatesTheCalibrationLoses) {
  // Three templates; an item under the third is selected.
  doc->cal = MakeCal("Steels", {"T1", "T2", "T3"}, {"S1"});
  view->Refresh();
  Settle();
  Select(Ctrl(), Child(Ctrl(), Ctrl().GetRootItem(), 0));
  ASSERT_EQ(Labels(Ctrl(), view->GetTemplatesItem()), (std::vector<std::string>{"T1", "T2", "T3"}));
  Select(Ctrl(), Child(Ctrl(), Child(Ctrl(), view->GetTemplatesItem(), 2), 0));
  ASSERT_EQ(view->GetAcqTemplateType(), AcqTemplateSource);
  // The higher index goes first. Removing analyte 1 first would move the third one down to 1, and
  // the next call with 2 would be out of range.
  doc->cal.RemoveAnalyte(2);
  doc->cal.RemoveAnalyte(1);
  view->MatlChanged(nullptr, nullptr);
  Settle();
  EXPECT_EQ(Labels(Ctrl(), view->GetTemplatesItem()), (std::vector<std::string>{"T1"}));
  // The selected source item went with T3, so the selection has to move up to the nearest item
  // that is still there, the templates folder.
  EXPECT_EQ(Ctrl().GetSelection(), view->GetTemplatesItem());

  // With an item under the first template selected, the selection stays.
  doc->cal = MakeCal("Steels", {"T1", "T2", "T3"}, {"S1"});
  view->MatlChanged(nullptr, nullptr);
  Settle();
  const wxTreeItemId optics = Child(Ctrl(), Child(Ctrl(), view->GetTemplatesItem(), 0), 1);
  Select(Ctrl(), optics);
  doc->cal.RemoveAnalyte(2);
  doc->cal.RemoveAnalyte(1);
  view->MatlChanged(nullptr, nullptr);
  Settle();
  // Compares the item id and not the label, so the item itself must have survived the update; a
  // rebuilt item with the same text would not pass.
  EXPECT_EQ(Ctrl().GetSelection(), optics);
}

// Each paste item needs a command id of its own, and the ids set aside for them are limited. With
// 25 templates the menu has to stop at kMaxPasteTemplates, so that limit can be no higher than 25
// for this test to hold.
TEST_F(CalDocTest, AStandardOffersAPasteItemPerTemplateUpToTheRoutedCommands) {
  std::vector<std::string> templates;
  for (int i = 0; i < 25; ++i) templates.push_back("T" + std::to_string(i));
  doc->cal = MakeCal("Many", templates, {"S1"});
  view->Refresh();
  Settle();
  Select(Ctrl(), Child(Ctrl(), Ctrl().GetRootItem(), 0));
  ASSERT_EQ(doc->cal.GetNTemplates(), 25u);
  const wxTreeItemId standard = Child(Ctrl(), view->GetStandardsItem(), 0);
  Select(Ctrl(), standard);
  std::unique_ptr<wxMenu> menu = view->ContextMenu(standard);
  ASSERT_NE(menu, nullptr);
  int pasteItems = 0;
  for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
    // The menu holds wx ids, so each is turned back into the program's command id before it is
    // compared.
    const int id = velrix::FromWxId(menu->FindItemByPosition(i)->GetId());
    // The range searched is wider than the one allowed. An item past the limit is therefore found
    // and fails the check inside, where a search up to the limit would miss it.
    if (id >= kIdCmdFirstStndPaste && id < kIdCmdFirstStndPaste + 100) {
      EXPECT_LT(id, kIdCmdFirstStndPaste + kMaxPasteTemplates) << "no id of another command";
      ++pasteItems;
    }
  }
  EXPECT_EQ(pasteItems, kMaxPasteTemplates);
}

TEST_F(CalDocTest, PastingASpectrumIntoAStandardSelectsItsSpectrumItem) {
  material::MemoryClipboard clipboard;
  view->UseClipboard(&clipboard);
  // Made with 80 in place of the default argument that the fixture's own spectra use.
  velrixeds::Spectrum spectrum = assaytest::MakeSpectrum(80);
  clipboard.SetData(material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat),
                    velrixeds::CopySpectrum(spectrum));
  // Takes away the standard's T2 spectrum at index 1, so that the paste has an empty place to fill
  // and the count can go from 1 to 2.
  doc->cal.GetCalStandard(1).RemoveSpectrum(1);
  view->MatlChanged(nullptr, nullptr);
  Settle();
  const wxTreeItemId standard = Child(Ctrl(), view->GetStandardsItem(), 1);
  Select(Ctrl(), standard);
  // The calibration has templates 0 and 1, so 5 is out of range and has to be ignored even though
  // the clipboard holds a spectrum.
  view->PasteStndSpectrum(5);  // no such template: nothing
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetNSpectra(), 1u);
  view->PasteStndSpectrum(1);
  Settle();
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetSpectrumNum("T2"), 1);
  EXPECT_EQ(Ctrl().GetItemText(Ctrl().GetSelection()), "T2");
  EXPECT_EQ(view->SelectedKind(), ItemKind::StandardSpectrum);
  EXPECT_TRUE(doc->IsModified());
  // The spectrum item copies its spectrum and is deleted without touching
  // the standard's other spectra.
  clipboard.Empty();
  // The clipboard was emptied just before, so the format found afterwards can only come from this
  // copy and not from the spectrum put there at the start.
  ASSERT_TRUE(view->Copy());
  EXPECT_TRUE(clipboard.IsFormatAvailable(material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat)));
  ASSERT_TRUE(view->CanDelete());
  view->Delete();
  Settle();
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetNSpectra(), 1u);
  // T1 is still at index 0, which shows that the deletion took the selected spectrum and not the
  // first one.
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetSpectrumNum("T1"), 0);
  view->UseClipboard(nullptr);
}

// Checks which spectrum the properties sheet edits for each kind of selected item. A runner stands
// in for the modal sheet: it notes the pages, types a live time and ends with OK or Cancel as
// accept says.
TEST_F(CalDocTest, PropertiesEditTheSelectedStandardsSpectrum) {
  auto* frame = dynamic_cast<EDSMatlFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // What the sheet showed, and what the user does in it: a new live time
  // on the spectrum page when there is one, then OK (or Cancel).
  std::vector<std::string> shown;
  bool accept = true;
  // The runner refers to shown and accept, which are local to this test. The earlier runner is
  // therefore kept and put back at the end, before those variables go.
  auto previous = EDSMatlFrame::SetPropertiesRunner([&](velrixeds::SpectrumSheet& sheet) {
    shown.clear();
    for (wxWindow* page : sheet.Pages()) shown.push_back(page->GetName().utf8_string());
    // Find gives null when the sheet has no spectrum page, as with the three pages of a standard
    // item, and then nothing is typed.
    if (auto* data = sheet.Find<velrixeds::SpectrumPage>())
      data->Edit(velrixeds::SpectrumPage::IDC_LIVE_TIME)->ChangeValue("12.5");
    if (!accept) return int(wxID_CANCEL);
    // A page that refuses its values turns the OK into a Cancel.
    return sheet.SavePages() ? int(wxID_OK) : int(wxID_CANCEL);
  });
  // The calibration item: no standard, nothing to edit.
  EXPECT_FALSE(frame->IsEDSCommandEnabled(kIdCmdProperties));

  // A standard's second spectrum: every page, with its quick drift.
  const wxTreeItemId standard = Child(Ctrl(), view->GetStandardsItem(), 1);
  Select(Ctrl(), Child(Ctrl(), standard, 1));
  ASSERT_EQ(view->SelectedKind(), ItemKind::StandardSpectrum);
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdProperties));
  // Clears the modified flag, which building and changing the document may have set, so that the
  // check after the command tells what the command itself did.
  doc->Modify(false);
  frame->DoEDSCommand(kIdCmdProperties);
  EXPECT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.back(), "Standard Quick Drift");
  EXPECT_DOUBLE_EQ(doc->cal.GetCalStandard(1).GetSpecStruct(1).spectrum.liveTime, 12.5);
  // The standard's other spectrum must keep its live time; this catches an edit that goes to the
  // first spectrum instead of the selected one.
  EXPECT_NE(doc->cal.GetCalStandard(1).GetSpecStruct(0).spectrum.liveTime, 12.5);
  EXPECT_TRUE(doc->IsModified());

  // The standard itself: its first spectrum's operator, sample and test
  // only; Cancel changes nothing.
  Select(Ctrl(), standard);
  accept = false;
  const double before = doc->cal.GetCalStandard(1).GetSpecStruct(0).spectrum.liveTime;
  doc->Modify(false);
  frame->DoEDSCommand(kIdCmdProperties);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_DOUBLE_EQ(doc->cal.GetCalStandard(1).GetSpecStruct(0).spectrum.liveTime, before);
  EXPECT_FALSE(doc->IsModified());

  // A standard without spectra offers nothing to edit.
  doc->cal.GetCalStandard(2).RemoveSpectrum(1);
  doc->cal.GetCalStandard(2).RemoveSpectrum(0);
  view->MatlChanged(nullptr, nullptr);
  Settle();
  Select(Ctrl(), Child(Ctrl(), view->GetStandardsItem(), 2));
  EXPECT_FALSE(frame->IsEDSCommandEnabled(kIdCmdProperties));
  EDSMatlFrame::SetPropertiesRunner(previous);
}

TEST_F(CalDocTest, TheSpectrumFormsAxesSwitchFromTheViewMenu) {
  auto* frame = dynamic_cast<EDSMatlFrame*>(view->GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  // Without a spectrum beside the tree there is no axis to switch.
  EXPECT_FALSE(frame->IsEDSCommandEnabled(kIdCmdPlotLogY));
  EXPECT_FALSE(frame->IsEDSCommandEnabled(kIdCmdPlotCPS));
  Select(Ctrl(), Child(Ctrl(), Child(Ctrl(), view->GetStandardsItem(), 0), 0));
  ASSERT_EQ(view->SelectedKind(), ItemKind::StandardSpectrum);
  // A reference into the document, so the checks below see the flags that the menu commands
  // change. The commands must switch this record and not a copy kept by the form.
  const velrixeds::Spectrum& shown = doc->cal.GetCalStandard(0).GetSpecStruct(0).spectrum;
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdPlotLogY));
  // The start values are noted and not assumed, so the test holds whichever way the axes are set
  // at first.
  const bool log = shown.logY, cps = shown.showCPS;
  EXPECT_EQ(frame->EDSCommandCheck(kIdCmdPlotLogY), log);
  frame->DoEDSCommand(kIdCmdPlotLogY);
  EXPECT_EQ(shown.logY, !log);
  EXPECT_EQ(frame->EDSCommandCheck(kIdCmdPlotLogY), !log);
  frame->DoEDSCommand(kIdCmdPlotCPS);
  EXPECT_EQ(shown.showCPS, !cps);
  EXPECT_EQ(frame->EDSCommandCheck(kIdCmdPlotCPS), !cps);
  // A command that is no switch returns an empty optional, which is different from a switch that
  // is off.
  EXPECT_FALSE(frame->EDSCommandCheck(kIdCmdProperties).has_value());
}

// Covers the two ways out of a calibration document, into a file and into the store. The store may
// give a copy another name, but the document keeps its own, and the file has to give back an equal
// calibration.
TEST_F(CalDocTest, SaveAddToRegistryAndReopen) {
  // VELRIX_CONFIG_DIR has to be set in the test's environment, because getenv gives null otherwise
  // and a path cannot be built from that.
  const std::filesystem::path dir = std::filesystem::path(std::getenv("VELRIX_CONFIG_DIR")) / "docs";
  std::filesystem::create_directories(dir);
  const wxString path = wxString::FromUTF8((dir / "steels.cal").string());
  ASSERT_TRUE(doc->OnSaveDocument(path));
  // "Add to Registry" twice: the second copy takes the next free name, and
  // says so.
  ASSERT_TRUE(doc->AddToRegistry());
  // The first copy finds "Steels" free and is stored without a message. The second finds it taken,
  // becomes "Steels1" and brings up the one box.
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(doc->AddToRegistry());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("stored under the name \"Steels1\""), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(assay::CalNameUsed("Steels"));
  EXPECT_TRUE(assay::CalNameUsed("Steels1"));
  EXPECT_EQ(doc->cal.name, "Steels");
  ASSERT_NE(FindCalsMatlDoc(), nullptr) << "the calibrations window shows the copy";
  EXPECT_EQ(FindCalsMatlDoc()->cal.name, "Steels1");

  CalDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  EXPECT_EQ(reopened.cal.name, "Steels");
  EXPECT_EQ(reopened.cal.GetNAnalytes(), 2u);
  ASSERT_EQ(reopened.cal.GetNStandards(), 3u);
  EXPECT_EQ(reopened.cal.GetCalStandard(2).GetNSpectra(), 2u);
  EXPECT_TRUE(reopened.cal.GetCalStandard(2) == doc->cal.GetCalStandard(2));
  // Compares both calibrations in their stored form, which also catches differences outside the
  // counts and the one standard checked above.
  EXPECT_EQ(assaytest::Store(reopened.cal), assaytest::Store(doc->cal)) << "the file holds the calibration";
}

// Prints a calibration of 30 analytes and 10 standards, long enough for more than one page, and
// notes each text with its page. The checks then look for lost lines and for texts on the wrong
// page.
TEST_F(CalDocTest, TheReportRunsOverAsManyPagesAsItsLinesNeed) {
  std::vector<std::string> templates;
  for (int i = 0; i < 30; ++i) templates.push_back("Template " + std::to_string(i));
  doc->cal = MakeCal("Long", templates, {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"});
  view->Refresh();
  Settle();
  // With the empty form beside the tree, the printout is the calibration's report; the cast below
  // makes sure of it.
  view->GetMatlFrame()->SetForm(EmptyFormClass());
  // OnCreatePrintout returns a plain pointer that the caller owns, so it is put into a unique_ptr
  // at once.
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  auto* report = dynamic_cast<material::ui::MaterialPrintout*>(printout.get());
  ASSERT_NE(report, nullptr);
  std::multimap<std::string, int> texts;
  // The sink receives every text the report draws, with its page. A multimap is used because the
  // same text can be drawn many times, such as a label repeated for each standard.
  report->SetTextSink([&texts](int page, const wxString& text) { texts.emplace(text.utf8_string(), page); });
  const std::string pdf = std::string(std::getenv("VELRIX_CONFIG_DIR")) + "/report.pdf";
  std::string error;
  ASSERT_TRUE(PrintToPDF(*printout, pdf, 96, &error)) << error;
  // The page count is read after printing. One page would make the test pointless, as nothing
  // would have run over.
  ASSERT_GT(report->PageCount(), 1);
  // The last line, the reduction, is on the last page, and every analyte
  // and standard is printed on a page of the report.
  const auto reduction = texts.find(material::GetReductionStr(material::NoReduction));
  ASSERT_NE(reduction, texts.end());
  EXPECT_EQ(reduction->second, report->PageCount());
  for (unsigned i = 0; i < doc->cal.GetNAnalytes(); ++i) {
    const auto found = texts.find(doc->cal.GetAnalyte(i).name);
    ASSERT_NE(found, texts.end()) << doc->cal.GetAnalyte(i).name;
    EXPECT_LE(found->second, report->PageCount());
  }
  for (unsigned s = 0; s < doc->cal.GetNStandards(); ++s) {
    const std::string line = "Name: " + doc->cal.GetStandard(s).name;
    const auto found = texts.find(line);
    ASSERT_NE(found, texts.end()) << line;
    EXPECT_LE(found->second, report->PageCount());
  }
  // The report's own lines: the calculation, the analytes' peaks, limits
  // and drift, the standards' intensities, on page 1 the header.
  for (const char* text : {"Name: Long:", "Calculation Type: None", "Thickness: Bulk", "Peak E", "Peak W", "Max.C",
                           "Min.C", "Drift", "Correction Date", "Intensity (keV\xC2\xB7" "cps)"})
    EXPECT_NE(texts.find(text), texts.end()) << text;
  EXPECT_EQ(texts.find("Name: Long:")->second, 1);
  // Found once in the whole report, so the header line is not repeated on the later pages.
  EXPECT_EQ(texts.count("Name: Long:"), 1u);
}

// The report is printed in landscape, and the orientation before it comes
// back once it is done.
TEST_F(CalDocTest, TheReportIsPrintedInLandscape) {
  doc->cal = MakeCal("Wide", {"T1"}, {"S1"});
  view->Refresh();
  Settle();
  view->GetMatlFrame()->SetForm(EmptyFormClass());
  // A reference to the document manager's own print settings, which other printouts share. That is
  // why the report has to put the orientation back.
  wxPrintData& data = manager->GetPageSetupDialogData().GetPrintData();
  data.SetOrientation(wxPORTRAIT);
  {
    // The block sets the printout's lifetime: while it exists the settings are landscape, and its
    // destruction brings portrait back. A printout that is kept alive would leave the shared
    // settings changed.
    std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
    ASSERT_NE(printout, nullptr);
    EXPECT_EQ(data.GetOrientation(), wxLANDSCAPE);
  }
  EXPECT_EQ(data.GetOrientation(), wxPORTRAIT);
}

TEST_F(CalsWindowTest, ViewCalibrationsOpensAndClosesTheWindowThroughTheModule) {
  // The windows are installed only in the program itself.
  EXPECT_FALSE(InstallAssayWindows());
  // Records what the module sets for its menu item. check starts at -1, which is neither off nor
  // on, so a 0 later on proves that SetCheck was called.
  struct Ui : velrix::CmdUI {
    unsigned id = 0;
    bool enabled = false;
    int check = -1;
    unsigned GetId() const override { return id; }
    void Enable(bool on) override { enabled = on; }
    void SetCheck(int state) override { check = state; }
    void SetText(const std::string&) override {}
  } ui;
  ui.id = assay::kIdViewCalibrations;
  // No window hooks are set yet, so the module has nothing to open and must leave the command
  // disabled.
  assay::ModuleCommandUI(&ui, nullptr);
  EXPECT_FALSE(ui.enabled) << "without the windows";

  assay::SetAssayWindowHooks(&AssayWindowsHooks());
  assay::ModuleCommandUI(&ui, nullptr);
  EXPECT_TRUE(ui.enabled);
  EXPECT_EQ(ui.check, 0);
  // The same command opens the window and, when called again further down, closes it. The check
  // mark follows whether the window exists.
  assay::ModuleCommand(assay::kIdViewCalibrations, nullptr);
  Settle();
  ASSERT_NE(FindCalsMatlDoc(), nullptr);
  assay::ModuleCommandUI(&ui, nullptr);
  EXPECT_EQ(ui.check, 1);
  assay::ModuleCommand(assay::kIdViewCalibrations, nullptr);
  Settle();
  EXPECT_EQ(FindCalsMatlDoc(), nullptr);
  // The hooks are a setting of the module and outlive this test, so they are taken away for the
  // tests that follow.
  assay::SetAssayWindowHooks(nullptr);
}

TEST_F(CalsWindowTest, VerificationShowsErrorsFirstAndStopsOnCancel) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Checked", {"T1", "T2"}, {"S1"})));
  OpenCalsMatlDoc();
  Settle();
  Select(Ctrl(), Root("Checked"));
  // The error is placed between two warnings on purpose, so that the order of the boxes shows the
  // sorting: the error comes first, then the warnings in the order they had.
  std::vector<assay::CheckStruct> checks(3);
  checks[0].text = "first warning";
  // Analyte and standard are given by index: 1 is the second analyte, Cu, and 0 in the error below
  // is the standard S1.
  checks[0].analyte = 1;
  checks[1].text = "the error";
  checks[1].error = true;
  checks[1].standard = 0;
  checks[2].text = "second warning";
  boxes.clear();
  Tree().ReportMessages("Checked", checks);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Error!\n\nStandard: S1\n\nthe error");
  EXPECT_EQ(boxes[1].text, "Warning!\n\nAnalyte: Cu\n\nfirst warning");
  // This check names neither an analyte nor a standard, so both sides of the colon are empty and
  // the line is kept.
  EXPECT_EQ(boxes[2].text, "Warning!\n\n: \n\nsecond warning");
  boxes.clear();
  answerCancel = true;
  Tree().ReportMessages("Checked", checks);
  EXPECT_EQ(boxes.size(), 1u) << "Cancel on the error shows nothing more";
}

TEST_F(CalsWindowTest, ACalibrationStoredByAnotherWriterIsReadAgain) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Shared", {"T1"}, {"S1"})));
  // The listener has to be in place before the outside write, because it is the only link in this
  // test by which the window learns that the stored calibration has changed.
  assay::SetCalStoreListener([](const std::string& name) { ReloadStoredCalibration(name); });
  OpenCalsMatlDoc();
  Settle();
  Select(Ctrl(), Root("Shared"));
  // A run stores a standard's spectrum into the stored calibration.
  assay::MaterialCal outside;
  // Works on a separate copy read from the store, as another writer would, so the open window's
  // document is not touched directly.
  ASSERT_TRUE(assay::ReadCal("Shared", outside));
  outside.SetStandardSpectrum1(outside.GetCalStandard(0), "T1", assaytest::MakeSpectrum(), assay::QDriftClear);
  ASSERT_TRUE(assay::WriteCal(outside));
  Settle();
  EXPECT_EQ(FindCalsMatlDoc()->cal.GetCalStandard(0).GetNSpectra(), 1u);
  EXPECT_EQ(Labels(Ctrl(), Child(Ctrl(), Tree().GetStandardsItem(), 0)), (std::vector<std::string>{"T1"}));
  // The window's next edit keeps the spectrum.
  Tree().AddStandard();
  Settle();
  assay::MaterialCal stored;
  ASSERT_TRUE(assay::ReadCal("Shared", stored));
  EXPECT_EQ(stored.GetCalStandard(0).GetNSpectra(), 1u);
  EXPECT_EQ(stored.GetNStandards(), 2u);
  // The listener stays set until it is replaced, so an empty one is put in for the tests that
  // follow.
  assay::SetCalStoreListener({});
}

TEST_F(CalsWindowTest, RenamingNeverReplacesAnotherStoredCalibration) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Alloy", {"T1"}, {})));
  ASSERT_TRUE(assay::WriteCal(MakeCal("Brass", {"T1", "T2"}, {"S1"})));
  OpenCalsMatlDoc();
  Settle();
  const wxTreeItemId alloy = Root("Alloy");
  Select(Ctrl(), alloy);
  boxes.clear();
  // "BRASS" differs from the stored "Brass" only in its letter case. It must still count as taken,
  // or the rename would reach the other calibration's entry.
  Tree().HandleEndLabelEdit(alloy, "BRASS", false);
  Settle();
  ASSERT_EQ(boxes.size(), 1u);
  assay::MaterialCal brass;
  ASSERT_TRUE(assay::ReadCal("Brass", brass));
  // Brass was stored with two analytes and Alloy with one, so the count tells whose content is
  // stored under the name.
  EXPECT_EQ(brass.GetNAnalytes(), 2u) << "the other calibration is untouched";
  EXPECT_TRUE(assay::CalNameUsed("Alloy"));
  // After the refusal the label must go back to the old name, as the tree would otherwise show a
  // name that is not stored.
  EXPECT_EQ(Ctrl().GetItemText(alloy), "Alloy");
  // Its own name in another case is a rename.
  Tree().HandleEndLabelEdit(alloy, "ALLOY", false);
  Settle();
  // Still the one box from the refused rename. The calibration's own entry is not counted as a
  // clash, although it has the same name when letter case is ignored.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(FindCalsMatlDoc()->cal.name, "ALLOY");
  EXPECT_TRUE(assay::CalNameUsed("alloy"));
}

// Bad input in the calibrations window gets its message, and the stored
// calibration is what it was: a standard without a spectrum, an analyte
// without a line and a spectrum measured with another template's settings
// are reported by "Verify Calibration"; a calibration without analytes is
// offered to no unknown.
TEST_F(CalsWindowTest, BadInputIsReportedAndNothingStoredIsLost) {
  // Each case starts from a calibration that verifies clean, and spoil breaks one thing in it. The
  // last case spoils nothing, which proves that the messages of the others come from their own
  // change.
  struct Case {
    const char* what;
    std::function<void(assay::MaterialCal&)> spoil;
    const char* message;  // empty: the calibration verifies clean
    const char* about;    // what the box names
  };
  const Case cases[] = {
      {"a standard without a spectrum",
       [](assay::MaterialCal& cal) {
         // AddStandard returns the new standard's index, which is needed to name it. The standard
         // is given no spectrum.
         const int k = cal.AddStandard();
         cal.GetCalStandard(static_cast<unsigned>(k)).name = "S2";
       },
       "The standard is missing an EDS spectrum", "Template: T"},
      {"an analyte without a line",
       [](assay::MaterialCal& cal) { cal.UpdateTemplatePks("T", {{6.4039, "Fe", "Ka1"}}); },
       "There are no lines marked for extracting analyte intensity", "Analyte: Cu"},
      {"a spectrum of another template",
       [](assay::MaterialCal& cal) {
         // Starts from the standard's matching spectrum and changes only the voltage, by 10 kV
         // from 40 to 50, so the source is the one thing that no longer fits the template.
         velrixeds::Spectrum other = cal.GetCalStandard(0).GetSpecStruct(0).spectrum;
         other.source.voltage += 10.0;
         cal.SetStandardSpectrum1(cal.GetCalStandard(0), "T", other, assay::QDriftKeep);
       },
       "The standard spectrum does not match its associated acquisition template", "Standard: S1"},
      {"nothing wrong", [](assay::MaterialCal&) {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fe and Cu of template "T" (its source defined, both lines marked)
    // and a standard measured with it.
    assay::MaterialCal cal = MakeCal("Checked", {"T", "T"}, {"S1"});
    for (unsigned i = 0; i < 2; ++i) {
      // The analyte is changed in a copy and then set back. The lines marked below lie at 6.4039
      // and 6.5 keV, 0.0961 apart, so with a width of 0.05 the window round one line does not
      // reach the other.
      material::BaseAnalyteCal narrow = cal.GetBaseCalAnalyte(i);
      narrow.peakWidth = 0.05;
      cal.SetAnalyte(i, narrow);
    }
    assay::TemplateStruct& t = cal.GetTemplate(0);
    t.settings.spectrum.source.continuum = {{1.0, 1.0}, {40.0, 1.0}};
    t.settings.spectrum.source.voltage = 40.0;
    cal.UpdateTemplatePks("T", {{6.4039, "Fe", "Ka1"}, {6.5, "Cu", "Ka1"}});
    velrixeds::Spectrum measured = assaytest::MakeSpectrum();
    // Source, optics and detector are all taken from the template. A difference in one of them
    // could give the mismatch message in cases that are about something else.
    measured.source = t.settings.spectrum.source;
    measured.optics = t.settings.spectrum.optics;
    measured.detector = t.settings.spectrum.detector;
    ASSERT_TRUE(cal.SetStandardSpectrum1(cal.GetCalStandard(0), "T", measured, assay::QDriftKeep));
    // Spoils the calibration after it is complete and before it is stored, so the window reads the
    // broken state from the store.
    c.spoil(cal);
    ASSERT_TRUE(assay::WriteCal(cal));
    // The reference for the later comparison is read back from the store and not taken from cal,
    // so both sides have gone through the same writing and reading.
    assay::MaterialCal before;
    ASSERT_TRUE(assay::ReadCal("Checked", before));

    OpenCalsMatlDoc();
    Settle();
    Select(Ctrl(), Root("Checked"));
    auto* frame = dynamic_cast<EDSMatlFrame*>(Tree().GetMatlFrame());
    ASSERT_NE(frame, nullptr);
    boxes.clear();
    ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdVerifyCal));
    frame->DoEDSCommand(kIdCmdVerifyCal);
    Settle();
    ASSERT_FALSE(boxes.empty());
    if (*c.message == '\0') {
      EXPECT_EQ(boxes[0].text, "No problems detected with this calibration");
    } else {
      // One fault may bring up several boxes, so it is enough that one of them holds both the
      // message and the name of the item.
      bool shown = false;
      for (const auto& box : boxes)
        shown |= box.text.find(c.message) != std::string::npos && box.text.find(c.about) != std::string::npos;
      EXPECT_TRUE(shown) << boxes[0].text;
    }
    for (const auto& box : boxes) EXPECT_EQ(box.caption, "Checked");
    assay::MaterialCal after;
    ASSERT_TRUE(assay::ReadCal("Checked", after));
    EXPECT_TRUE(after == before);
    // The window is closed after each case, because the next one stores a new calibration under
    // the same name and needs a window that reads it afresh.
    ASSERT_TRUE(CloseCalsMatlDoc(false));
    Settle();
  }

  // A calibration without analytes is no calibration for an unknown: the
  // user is told so, no result is made, and the store keeps it.
  ASSERT_TRUE(assay::RemoveCal("Checked"));
  assay::MaterialCal empty;
  empty.name = "Empty";
  ASSERT_TRUE(assay::WriteCal(empty));
  boxes.clear();
  EXPECT_EQ(CreateResultFromSpectrum(assaytest::MakeSpectrum(), "Unknown", parent), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No stored calibration has analytes and a single acquisition template.");
  EXPECT_TRUE(assay::CalNameUsed("Empty"));
  // The calibrations window was closed in the last case, so the count of 0 also shows that no
  // result document was made and left behind.
  EXPECT_EQ(manager->GetDocumentsVector().size(), 0u);
}

// A spectrum imported without a source spectrum is offered the source,
// detector and optics of the chosen calibration's template, and where it
// reads 1 s of live time (a text spectrum gives none) the template's time;
// a measured spectrum, or a template without a source to give, asks nothing.
TEST_F(CalsWindowTest, AnImportedSpectrumIsOfferedTheTemplatesSource) {
  AcqSettings settings;
  settings.name = "Mo 40kV";
  // The template gives its time as 60 s of live time, which the question has to mention when the
  // spectrum's own live time reads 1 s.
  settings.mcaSettings.timeType = 1;
  settings.mcaSettings.time = 60.0;
  settings.spectrum.source.voltage = 40.0;
  settings.spectrum.source.current = 0.5;
  settings.spectrum.source.continuum = {{1.0, 2.0}, {30.0, 1.0}};
  settings.spectrum.optics.sampleTakeoff = 33.0;
  velrixeds::Spectrum measured = assaytest::MakeSpectrum();
  measured.source.continuum = {{1.0, 5.0}};
  const struct {
    bool imported;
    bool templateHasSource;
    // The answer 0 stands for a case in which the asker must not be called; the count in asked
    // checks that.
    int answer;  // 0: no question expected
    bool proceeds;
    bool takesTemplate;
    double liveTime = 100.0;      // the spectrum's
    double liveTimeAfter = 100.0;
  } cases[] = {
      {true, true, wxYES, true, true},   {true, true, wxNO, true, false}, {true, true, wxCANCEL, false, false},
      {false, true, 0, true, false},     {true, false, 0, true, false},
      {true, true, wxYES, true, true, 1.0, 60.0}, {true, true, wxNO, true, false, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    velrixeds::Spectrum spectrum = c.imported ? assaytest::MakeSpectrum() : measured;
    spectrum.liveTime = c.liveTime;
    // A cleared continuum is what makes a spectrum count as imported here. The measured cases get
    // a continuum back on the next line.
    spectrum.source.continuum.clear();
    if (!c.imported) spectrum.source.continuum = measured.source.continuum;
    AcqSettings templ = settings;
    if (!c.templateHasSource) templ.spectrum.source.continuum.clear();
    const velrixeds::Spectrum before = spectrum;
    int asked = 0;
    // The asker is set anew in every round, because it refers to the round's own variables. It
    // stands in for the message box, counts the questions and returns the answer of the case.
    assayui::CalTreeView::SetMessageAsker([&](const wxString& text, const wxString&, long style) {
      ++asked;
      EXPECT_NE(text.Find("Mo 40kV"), wxNOT_FOUND);
      EXPECT_EQ(text.Find("live time (60 s)") != wxNOT_FOUND, c.liveTime == 1.0) << text;
      EXPECT_TRUE(style & wxCANCEL);
      return c.answer;
    });
    // Cancel is the one answer that gives false and stops the caller. "No" goes on with the
    // spectrum as it is.
    EXPECT_EQ(assayui::OfferTemplateDescriptions(spectrum, templ, parent), c.proceeds) << c.answer;
    EXPECT_EQ(asked, c.answer == 0 ? 0 : 1) << c.imported << c.templateHasSource;
    // On "Yes" a live time of 1 s becomes the template's 60 s, while 100 s is taken as real and
    // stays. On "No" even the 1 s is kept.
    EXPECT_DOUBLE_EQ(spectrum.liveTime, c.liveTimeAfter);
    if (c.takesTemplate) {
      EXPECT_TRUE(spectrum.source == templ.spectrum.source);
      EXPECT_FALSE(spectrum.optics != templ.spectrum.optics);
      EXPECT_FALSE(spectrum.detector != templ.spectrum.detector);
    } else {
      EXPECT_TRUE(spectrum.source == before.source);
      EXPECT_FALSE(spectrum.optics != before.optics);
    }
  }
}

// With one standard's spectrum shown, "Clear Standard Fitted Peaks" resets
// that spectrum and its standard's intensities for its template only, and
// "Clear Standard Marked Peaks" that spectrum's peaks and its template's
// lines only; with the calibration shown both act on every standard.
TEST_F(CalsWindowTest, StandardSpectrumCommandsActOnTheShownSpectrumOnly) {
  assay::MaterialCal cal = MakeCal("Pair", {"T1", "T2"}, {"S1", "S2"});
  for (unsigned s = 0; s < 2; ++s)
    for (const char* templ : {"T1", "T2"}) cal.GetCalStandard(s).SetSpectrum(templ, assaytest::MakeSpectrum());
  cal.UpdateTemplatePks("T1", {assay::TemplateLineStruct(6.4, "Fe", "Ka")});
  cal.UpdateTemplatePks("T2", {assay::TemplateLineStruct(6.5, "Cu", "Ka")});
  for (unsigned s = 0; s < 2; ++s) {
    assay::StandardCal& standard = cal.GetCalStandard(s);
    // Analyte 0 belongs to T1 and analyte 1 to T2, so the two intensities tell which template's
    // result a command has cleared: 100 for T1, 200 for T2.
    standard.SetI(0, 100.0, 1.0);
    standard.SetI(1, 200.0, 1.0);
    for (unsigned k = 0; k < standard.GetNSpectra(); ++k)
      for (velrixeds::MarkedPk& pk : standard.GetSpecStruct(k).spectrum.markedPks.pks) {
        // Fit limits make the peaks count as fitted, so IsFitted can turn false when a command
        // clears them.
        pk.fitLow = 1;
        pk.fitHigh = 9;
      }
  }
  ASSERT_TRUE(assay::WriteCal(cal));
  CalsDoc* doc = OpenCalsMatlDoc();
  ASSERT_NE(doc, nullptr);
  Settle();
  Select(Ctrl(), Root("Pair"));
  // Looks the spectrum up anew at each call, because the commands change the calibration in
  // between. The spectrum has to exist: a negative number would turn into a huge index in the
  // cast.
  const auto spectrumOf = [&](unsigned s, const char* templ) -> const velrixeds::Spectrum& {
    const assay::StandardCal& standard = doc->cal.GetCalStandard(s);
    return standard.GetSpecStruct(static_cast<unsigned>(standard.GetSpectrumNum(templ))).spectrum;
  };
  // Goes by the spectrum's label under its standard and then checks both the selection and the
  // form, because the commands tested here depend on which spectrum is shown.
  const auto selectSpectrum = [&](int standard, const char* templ) {
    const wxTreeItemId item = Child(Ctrl(), Tree().GetStandardsItem(), standard);
    ASSERT_TRUE(item.IsOk());
    Ctrl().Expand(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = Ctrl().GetFirstChild(item, cookie); c.IsOk(); c = Ctrl().GetNextChild(item, cookie))
      if (Ctrl().GetItemText(c) == templ) Select(Ctrl(), c);
    ASSERT_EQ(Ctrl().GetItemText(Ctrl().GetSelection()), templ);
    ASSERT_NE(FormAs<assay::ui::CalSpectrumPane>(Tree()), nullptr);
  };

  selectSpectrum(0, "T1");
  Tree().ClearStndFits();
  Settle();
  // Only S1 with T1 may be reset. The checks after it vary one thing at a time: the other template
  // of the same standard, then the same template of the other standard.
  EXPECT_FALSE(spectrumOf(0, "T1").markedPks.IsFitted());
  EXPECT_EQ(doc->cal.GetCalStandard(0).GetI(0), 0.0);
  EXPECT_TRUE(spectrumOf(0, "T2").markedPks.IsFitted());
  EXPECT_EQ(doc->cal.GetCalStandard(0).GetI(1), 200.0);
  EXPECT_TRUE(spectrumOf(1, "T1").markedPks.IsFitted());
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetI(0), 100.0);

  Tree().ClearStndMarks(true);
  Settle();
  EXPECT_EQ(spectrumOf(0, "T1").markedPks.GetNumPks(), 0u);
  EXPECT_EQ(doc->cal.GetTemplate(static_cast<unsigned>(doc->cal.FindTemplate("T1"))).lines.GetNLines(), 0u);
  // T2 must keep its one line, and below S2 its peak for T2, since the shown spectrum belongs to
  // T1.
  EXPECT_EQ(doc->cal.GetTemplate(static_cast<unsigned>(doc->cal.FindTemplate("T2"))).lines.GetNLines(), 1u);
  EXPECT_EQ(spectrumOf(1, "T2").markedPks.GetNumPks(), 1u);

  // The calibration shown: every standard, every template.
  Select(Ctrl(), Root("Pair"));
  Tree().ClearStndFits();
  Settle();
  // The second standard's T2 has been left alone so far, so finding it cleared shows that the
  // command now reaches past the first standard and template.
  EXPECT_FALSE(spectrumOf(1, "T2").markedPks.IsFitted());
  EXPECT_EQ(doc->cal.GetCalStandard(1).GetI(1), 0.0);
  Tree().ClearStndMarks(true);
  Settle();
  EXPECT_EQ(doc->cal.GetTemplate(static_cast<unsigned>(doc->cal.FindTemplate("T2"))).lines.GetNLines(), 0u);
}

// A marked peak without an element takes the analyte whose window holds it,
// or " " (no analyte), which later calls keep.
TEST_F(CalsWindowTest, MarkedPeaksWithoutAnElementTakeTheAnalyteOfTheirWindow) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Marks", {"T1"}, {"S1"})));
  CalsDoc* doc = OpenCalsMatlDoc();
  ASSERT_NE(doc, nullptr);
  Settle();
  Select(Ctrl(), Root("Marks"));
  velrixeds::Spectrum spectrum = assaytest::MakeSpectrum();
  // 6.45 keV lies in the window of Fe, while 3.0 keV lies in no analyte's window. The calibration
  // has the single analyte Fe.
  for (double keV : {6.45, 3.0}) {
    velrixeds::MarkedPk pk;
    pk.energy = keV;
    spectrum.markedPks.pks.push_back(pk);
  }
  // Writes to both sides: the peaks of the spectrum passed in get their element, and the template
  // gets a line for each of them.
  Tree().UpdateTemplatePksWithSpectrum(spectrum, "T1");
  ASSERT_EQ(spectrum.markedPks.GetNumPks(), 2u);
  EXPECT_EQ(spectrum.markedPks.GetPk(0).elementSymbol, "Fe");
  EXPECT_EQ(spectrum.markedPks.GetPk(1).elementSymbol, " ");
  const assay::TemplateLinesStruct& lines = doc->cal.GetTemplate(0).lines;
  ASSERT_EQ(lines.GetNLines(), 2u);  // in ascending energy
  EXPECT_EQ(lines.GetLine(0).GetElement(), " ");
  EXPECT_EQ(lines.GetLine(1).GetElement(), "Fe");
  // Moves the second peak into the window of Fe. It still keeps " ", because a blank counts as a
  // decision already made, unlike an empty symbol.
  spectrum.markedPks.GetPk(1).energy = 6.4;
  Tree().UpdateTemplatePksWithSpectrum(spectrum, "T1");
  EXPECT_EQ(spectrum.markedPks.GetPk(1).elementSymbol, " ");
}

// The calibration's and result's own forms, and the standard's quick-drift
// page, each name a help page that the program ships; F1 reaches them.
TEST_F(CalsWindowTest, EachFormOpensAHelpPageWrittenForIt) {
  ASSERT_TRUE(assay::WriteCal(MakeCal("Helped", {"T1"}, {"S1"})));
  OpenCalsMatlDoc();
  Settle();
  Select(Ctrl(), Root("Helped"));
  const struct {
    wxClassInfo* form;
    const char* topic;
  } cases[] = {{assay::ui::GetCalAnalyteViewClass(), "Calibration_Analyte_View.htm"},
               {assay::ui::GetCalAnalyteFPViewClass(), "FP_Analyte_View.htm"},
               {assay::ui::GetMarkedPksViewClass(), "Marked_Lines_View.htm"},
               {assay::ui::GetAcqTmplClass(), "Acquire_Spectrum_Dialogue.htm"},
               {assay::ui::GetQntViewClass(), "Quantitative_Result_View.htm"}};
  const std::filesystem::path help = std::filesystem::path(VELRIX_SOURCE_DIR) / "main/app/help";
  for (const auto& c : cases) {
    // Shows the form by its class, without selecting an item for it, so forms that belong to other
    // kinds of items can be tested from the one calibration.
    Tree().GetMatlFrame()->SetForm(c.form);
    material::ui::MatlForm* form = Tree().GetMatlFrame()->GetForm();
    ASSERT_NE(form, nullptr) << c.topic;
    // The forms come from two pane classes that each have their own GetView, so both casts are
    // tried. If neither fits, view stays null and the check below fails.
    material::ui::NoMatlView* view = nullptr;
    if (auto* pane = dynamic_cast<assay::ui::AssayFormPane*>(form)) view = pane->GetView();
    if (auto* pane = dynamic_cast<material::ui::FormPane*>(form)) view = pane->GetView();
    ASSERT_NE(view, nullptr) << c.topic;
    ASSERT_NE(view->GetHelpTopic(), nullptr) << c.topic;
    EXPECT_STREQ(view->GetHelpTopic(), c.topic);
    EXPECT_TRUE(std::filesystem::exists(help / c.topic)) << c.topic;
  }
  QuickDriftStruct drift;
  assay::ui::StdQuickDriftPage* page = assay::ui::BuildDriftDlg(drift, parent);
  EXPECT_EQ(page->HelpTopic(), "Std_Quick_Drift_Dialogue.htm");
  EXPECT_EQ(page->TabIconId(), assay::ui::IDI_STD_QUICK_DRIFT);
  EXPECT_TRUE(std::filesystem::exists(help / page->HelpTopic().utf8_string()));
  // The page is a wx window with a parent, so it is removed with Destroy and not with delete.
  page->Destroy();
}

// A template's detector record is copied alone and pasted into another
// template, whose standards' spectra take it too; nothing opens as a new
// spectrum.
TEST_F(CalsWindowTest, ADetectorRecordIsCopiedAndPastedBetweenTemplates) {
  assay::MaterialCal cal = MakeCal("Two", {"T1", "T2"}, {"S1"});
  // Gives the standard a spectrum for the template that is pasted into, so the test can see the
  // new detector arrive there as well.
  cal.GetCalStandard(0).SetSpectrum("T2", assaytest::MakeSpectrum());
  for (unsigned t = 0; t < cal.GetNTemplates(); ++t) {
    velrix::DetectorStruct& d = cal.GetTemplate(t).settings.spectrum.detector;
    // The two templates start with different names and bias voltages, so that each value checked
    // after the paste shows which template it came from.
    d.name = t == 0 ? "SDD 30" : "Si(Li)";
    d.biasVoltage = t == 0 ? 0.18 : 0.5;
  }
  ASSERT_TRUE(assay::WriteCal(cal));
  CalsDoc* doc = OpenCalsMatlDoc();
  ASSERT_NE(doc, nullptr);
  Settle();
  material::MemoryClipboard clipboard;
  Tree().UseClipboard(&clipboard);
  Select(Ctrl(), Root("Two"));
  const auto detectorItem = [&](int t) {
    const wxTreeItemId templ = Child(Ctrl(), Tree().GetTemplatesItem(), t);
    Ctrl().Expand(templ);
    return Child(Ctrl(), templ, 2);
  };
  Select(Ctrl(), detectorItem(0));
  ASSERT_EQ(Tree().GetAcqTemplateType(), AcqTemplateDetector);
  ASSERT_TRUE(Tree().Copy());
  EXPECT_TRUE(clipboard.IsFormatAvailable(material::RegisterClipboardFormat("Velrix Detector Response")));
  // The full spectrum format must be absent, because its presence would let the paste treat the
  // detector record as a whole spectrum.
  EXPECT_FALSE(clipboard.IsFormatAvailable(material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat)));

  Select(Ctrl(), detectorItem(1));
  EXPECT_EQ(Tree().PasteText(), AssayUiString(kIdsPasteDetector));
  // Counted before the paste, as the calibrations window is itself a document; the number must be
  // the same afterwards.
  const size_t documents = manager->GetDocumentsVector().size();
  Tree().Paste();
  Settle();
  EXPECT_EQ(manager->GetDocumentsVector().size(), documents);
  const velrix::DetectorStruct& pasted = doc->cal.GetTemplate(1).settings.spectrum.detector;
  EXPECT_EQ(pasted.name, "SDD 30");
  EXPECT_DOUBLE_EQ(pasted.biasVoltage, 0.18);
  const assay::StandardCal& standard = doc->cal.GetCalStandard(0);
  EXPECT_EQ(standard.GetSpecStruct(static_cast<unsigned>(standard.GetSpectrumNum("T2"))).spectrum.detector.name,
            "SDD 30");
  // The template that was copied from keeps its detector, so the record was copied and not moved
  // or swapped.
  EXPECT_EQ(doc->cal.GetTemplate(0).settings.spectrum.detector.name, "SDD 30");
  Tree().UseClipboard(nullptr);
}

}  // namespace
