// The material tree view in its frame: the tree of a material, the commands
// of the frame, the clipboard blocks, the form refusing its data, and the
// analysis queue running commands one after the other.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/panel.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "kolmmfc/ui/docframework.h"
#include "material/abortall.h"
#include "material/materials.h"
#include "material/module.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
#include "material/ui/wxclipboard.h"
#include "velrix/ui/wxbridge.h"

using namespace material::ui;

namespace {

// A document that owns its material by value and offers no data structs. Tests change matl
// directly, without a command, so they must call UpdateAllViews or OnInitialUpdate themselves
// before the tree shows the change.
class TreeTestDoc : public MyDoc {
public:
  int GetKey(const wxView&) const override { return 0; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  material::Material matl;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  wxDECLARE_DYNAMIC_CLASS(TreeTestDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(TreeTestDoc, MyDoc);

// A form that stores nothing and refuses its data when told to.
class TreeTestForm : public wxPanel, public MatlForm {
public:
  bool CreateForm(wxWindow* parent, wxWindowID id, BaseMatlTreeView*) override { return Create(parent, id); }
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool save) override {
    // The store is counted before the refusal is decided, so a refused save raises stores as well.
    // With refuse set, UpdateData(true) answers false while UpdateData(false) still answers true:
    // loading data into the form is not refused.
    if (save) ++stores;
    return !(save && refuse);
  }
  bool refuse = false;
  int stores = 0;
  wxDECLARE_DYNAMIC_CLASS(TreeTestForm);
};
wxIMPLEMENT_DYNAMIC_CLASS(TreeTestForm, wxPanel);

// Adds no behaviour. It exists for its own wxClassInfo, which lets a test ask for a form of
// another class that is still a TreeTestForm by inheritance.
class OtherTestForm : public TreeTestForm {
  wxDECLARE_DYNAMIC_CLASS(OtherTestForm);
};
wxIMPLEMENT_DYNAMIC_CLASS(OtherTestForm, TreeTestForm);

// A command whose worker waits until released (or aborted) and then
// answers result; it records the order in which the workers ran.
class GateCommand : public velrix::BaseThreadedCommand {
public:
  // The order vector is borrowed, so it has to outlive the command. The tests pass the type of the
  // queue item as id, which lets them tell the commands apart in the recorded order.
  GateCommand(int id, std::vector<int>* order) : id_(id), order_(order) {}
  // Atomic because the test's thread sets it while the worker polls it in ExecuteRoutine.
  std::atomic<bool> release{false};
  bool result = true;

protected:
  void UserRoutine() override {}
  // Records the id whatever result says. The abort tests also expect the id of the aborted command
  // in the vector, so an entry means that the command was completed, not that it succeeded.
  bool CompleteExecution() override {
    order_->push_back(id_);
    return true;
  }
  // Leaves the loop on release or when ShouldContinue turns false, and returns result in both
  // cases. An aborted command with the default result therefore still answers true, so the view
  // has to recognise an abort by something other than this return value.
  bool ExecuteRoutine() override {
    while (!release.load() && ShouldContinue()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
  }

private:
  int id_;
  std::vector<int>* order_;
};

// The view under test with its surroundings replaced: the material comes from the document,
// commands come from a factory set by the test, and messages and completions are recorded in
// vectors instead of being shown.
class TreeTestView : public BaseMatlTreeView {
public:
  // The frame is made a child of the application's top window, which must be a wxDocMDIParentFrame
  // by then. SetUp therefore installs its parent frame as top window before it creates the
  // document. The form is set after BuildCalFrame has succeeded, and a false answer at either
  // check makes the creation of the view fail.
  bool OnCreate(wxDocument* doc, long flags) override {
    if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
    auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
    frame = new MatlFrame(doc, this, parent, wxID_ANY, "Material", wxDefaultPosition, wxSize(900, 600));
    if (!frame->BuildCalFrame(this, CLASSINFO(TreeTestForm))) return false;
    frame->SetForm(CLASSINFO(TreeTestForm));
    frame->Show();
    return true;
  }
  material::BaseMaterial* GetMatl() const override { return &Doc()->matl; }
  material::BaseMaterialCal* GetBaseCalMatl() const override { return nullptr; }
  bool CanUseMaterialName(const char*) const override { return true; }
  velrix::SourceStruct* GetSource() override { return nullptr; }
  velrix::OpticsStruct* GetOptics() override { return nullptr; }
  velrix::DetectorStruct* GetDetector() override { return nullptr; }
  void SetSource(const velrix::SourceStruct&) override {}
  void SetOptics(const velrix::OpticsStruct&) override {}
  void SetDetector(const velrix::DetectorStruct&) override {}
  // A null newName means that the material's name stays as it is. Updating all views afterwards is
  // what brings the tree in line with the changed material, and changes lets a test count how many
  // edits were reported.
  void MatlChanged(const char* newName, MatlForm*) override {
    ++changes;
    if (newName) Doc()->matl.name = newName;
    Doc()->Modify(true);
    Doc()->UpdateAllViews();
  }
  // Rebuilds from nothing: the old items go first, then the selection state is cleared, since the
  // items it could refer to no longer exist. The new material item has to be there before
  // LoadMatlTree can fill it from the document.
  void BuildTree() override {
    tree_->DeleteChildren(tree_->GetRootItem());
    ClearSelect();
    const wxTreeItemId root = PopulateTree(tree_->GetRootItem(), wxString::FromUTF8(Doc()->matl.name));
    ExpandMatlTree(root, false);
    LoadMatlTree(root, Doc()->matl);
  }
  void AppendStandard(const material::BaseMaterial&, unsigned, const wxTreeItemId&) override {}

  // Queue hooks.
  std::function<velrix::BaseThreadedCommand*(const AnalysisQueueItem&)> factory;
  // Without a factory the answer is null, which the view has to treat as a request that cannot
  // start. An exception thrown by the factory passes straight through to the caller.
  velrix::BaseThreadedCommand* CreateThread(const AnalysisQueueItem& item) override {
    return factory ? factory(item) : nullptr;
  }
  // A null text is stored as "<null>", so a completion without text can be told from one with an
  // empty text.
  void SetComplete(bool, bool, const char* text) override { completions.push_back(text ? text : "<null>"); }
  // Recording the text keeps a message box from stopping the test run to wait for a user.
  void ShowMessage(const wxString& text, const wxString&) override { messages.push_back(text.utf8_string()); }

  using BaseMatlTreeView::GetCommand;
  using BaseMatlTreeView::LoadContextMenu;

  TreeTestDoc* Doc() const { return static_cast<TreeTestDoc*>(GetDocument()); }
  MatlFrame* frame = nullptr;
  int changes = 0;
  std::vector<std::string> completions;
  std::vector<std::string> messages;
  wxDECLARE_DYNAMIC_CLASS(TreeTestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(TreeTestView, BaseMatlTreeView);

// Handling one event can queue another, and wxWidgets puts off the deletion of destroyed top level
// windows until idle time. One round may thus not be enough, so five are made.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

class MaterialTreeTest : public testing::Test {
protected:
  void SetUp() override {
    manager = new MyDocManager();
    // The manager takes ownership of the template, hence no delete here. It must be registered
    // before CreateDocument, and being the sole template it is used without asking the user to
    // choose one.
    new wxDocTemplate(manager, "Material", "*.mtx", "", "mtx", "TreeTestDoc", "TreeTestView",
                      CLASSINFO(TreeTestDoc), CLASSINFO(TreeTestView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxDefaultPosition, wxSize(1000, 700));
    // Kept so that TearDown can put it back before the parent frame is destroyed; otherwise the
    // application would be left with a top window that is gone.
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    doc = dynamic_cast<TreeTestDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<TreeTestView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    // The material is filled behind the view's back, before OnInitialUpdate. The tests start from
    // the analytes Cu, Zn and Pb, one known constituent and one standard, with the view's count of
    // changes untouched by this setup.
    material::Material& m = doc->matl;
    m.name = "Brass";
    for (const char* el : {"Cu", "Zn", "Pb"}) {
      const int i = m.AddAnalyte();
      m.GetAnalyte(static_cast<unsigned>(i)).name = el;
    }
    m.InsertKnown(0, material::KnownConstituent("C", 0.5));
    m.GetStandard(static_cast<unsigned>(m.AddStandard())).name = "CDA 360";
    view->OnInitialUpdate();
    Settle();
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed assertion in SetUp or in the test, so view may
    // be null and a command may still be waiting for its release. Each round asks for the abort
    // again and lets HandleThread collect what has ended; the limit of 10000 rounds keeps a stuck
    // worker from hanging the run here.
    for (int i = 0; view && view->IsAnalysing() && i < 10000; ++i) {
      view->SetAbort();
      view->HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A modified document would ask whether to save when it is closed, and nobody is there to
    // answer.
    if (doc) doc->Modify(false);
    // The order matters: documents and their views close while the parent frame still exists, the
    // frame goes next, and the manager is deleted last because the frame was built on it. Each
    // Settle lets the delayed destruction finish before the next step.
    manager->CloseDocuments(true);
    Settle();
    wxTheApp->SetTopWindow(previousTop);
    parent->Destroy();
    Settle();
    delete manager;
  }

  wxTreeCtrl& Tree() { return *view->GetTreeCtrl(); }
  std::vector<std::string> Labels(const wxTreeItemId& folder) {
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = Tree().GetFirstChild(folder, cookie); c.IsOk(); c = Tree().GetNextChild(folder, cookie))
      out.push_back(Tree().GetItemText(c).utf8_string());
    return out;
  }
  // Counts from zero. When the folder has too few children the answer is an invalid item, so
  // callers can test it with IsOk.
  wxTreeItemId Child(const wxTreeItemId& folder, int n) {
    wxTreeItemIdValue cookie;
    wxTreeItemId c = Tree().GetFirstChild(folder, cookie);
    while (n-- > 0 && c.IsOk()) c = Tree().GetNextChild(folder, cookie);
    return c;
  }
  std::vector<std::string> AnalyteNames() {
    std::vector<std::string> out;
    for (unsigned i = 0; i < doc->matl.GetNAnalytes(); ++i) out.push_back(doc->matl.GetAnalyte(i).name);
    return out;
  }
  // Looks the item up by its label, because a drag may have moved Cu to another place. An invalid
  // item is returned when none of the first three analytes has that label.
  wxTreeItemId FindCu() {
    for (int i = 0; i < 3; ++i)
      if (Tree().GetItemText(Child(view->GetAnalytesItem(), i)) == "Cu") return Child(view->GetAnalytesItem(), i);
    return {};
  }
  // The cast result is dereferenced unchecked, so the frame must hold a TreeTestForm or a form
  // derived from it when this is called.
  TreeTestForm& Form() { return *dynamic_cast<TreeTestForm*>(view->frame->GetForm()); }
  // Polls the view until its command has ended and been handled.
  bool PollUntilHandled() {
    // Calls HandleThread directly instead of relying on the view's timer. True means that one
    // command was finished and handled; the next queued one may already be running by then. The
    // bound of 20000 rounds turns a command that does not end into a failed assertion.
    for (int i = 0; i < 20000; ++i) {
      if (view->HandleThread()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  TreeTestDoc* doc = nullptr;
  TreeTestView* view = nullptr;
};

TEST_F(MaterialTreeTest, AMaterialIsShownAsARootWithItsThreeFolders) {
  ASSERT_TRUE(view->GetRootItem().IsOk());
  EXPECT_EQ(Tree().GetItemText(view->GetRootItem()), "Brass");
  EXPECT_EQ(Labels(view->GetRootItem()),
            (std::vector<std::string>{"Analytes", "Known Constituents", "Standards"}));
  EXPECT_EQ(Labels(view->GetAnalytesItem()), (std::vector<std::string>{"Cu", "Zn", "Pb"}));
  EXPECT_EQ(Labels(view->GetKnownsItem()), (std::vector<std::string>{"C"}));
  EXPECT_EQ(Labels(view->GetStandardsItem()), (std::vector<std::string>{"CDA 360"}));
  EXPECT_TRUE(Tree().IsExpanded(view->GetRootItem()));
  EXPECT_EQ(Tree().GetItemImage(Child(view->GetAnalytesItem(), 0)), kImageAnalyte);
  EXPECT_EQ(Tree().GetItemImage(Child(view->GetStandardsItem(), 0)), kImageStandard);
}

TEST_F(MaterialTreeTest, TheTreeFollowsTheMaterialKeepingItemsAndDroppingLeftOvers) {
  const wxTreeItemId first = Child(view->GetAnalytesItem(), 0);
  doc->matl.RemoveAnalyte(2);
  doc->matl.GetAnalyte(0).name = "Cu2";
  doc->UpdateAllViews();
  EXPECT_EQ(Labels(view->GetAnalytesItem()), (std::vector<std::string>{"Cu2", "Zn"}));
  // Comparing the item ids shows that the renamed analyte kept its tree item. A rebuilt tree could
  // show the same labels but would lose the selection and expansion tied to the old items.
  EXPECT_EQ(Child(view->GetAnalytesItem(), 0), first);
}

TEST_F(MaterialTreeTest, AddCommandsAddAndSelectTheNewEntry) {
  view->frame->DoCommand(kIdCmdAddAnalyte);
  ASSERT_EQ(doc->matl.GetNAnalytes(), 4u);
  // The name of a new entry is chosen by the code under test, so it is read back from the material
  // rather than written out here.
  const std::string added = doc->matl.GetAnalyte(3).name;
  EXPECT_EQ(Labels(view->GetAnalytesItem()).back(), added);
  EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()).utf8_string(), added);

  view->frame->DoCommand(kIdCmdAddStandard);
  ASSERT_EQ(doc->matl.GetNStandards(), 2u);
  EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()).utf8_string(), doc->matl.GetStandard(1).name);
  EXPECT_EQ(Tree().GetItemParent(Tree().GetSelection()), view->GetStandardsItem());

  view->frame->DoCommand(kIdCmdAddKnown);
  ASSERT_EQ(doc->matl.GetNKnowns(), 2u);
  EXPECT_EQ(Labels(view->GetKnownsItem()).size(), 2u);
  // One reported change for each of the three add commands.
  EXPECT_EQ(view->changes, 3);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(MaterialTreeTest, MoveCommandsMoveTheSelectedAnalyteAndAreDisabledAtTheEnds) {
  Tree().SelectItem(Child(view->GetAnalytesItem(), 0));
  EXPECT_FALSE(view->frame->IsCommandEnabled(kIdCmdMoveUp));
  EXPECT_TRUE(view->frame->IsCommandEnabled(kIdCmdMoveDown));
  view->frame->DoCommand(kIdCmdMoveDown);
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Zn", "Cu", "Pb"}));
  EXPECT_EQ(Labels(view->GetAnalytesItem()), AnalyteNames());
  // The selection has to follow the moved analyte and not stay at the old position. The second
  // Move Down relies on this: Cu goes from index 0 to 1 and then to 2, where the command becomes
  // disabled.
  EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()), "Cu");
  view->frame->DoCommand(kIdCmdMoveDown);
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Zn", "Pb", "Cu"}));
  EXPECT_FALSE(view->frame->IsCommandEnabled(kIdCmdMoveDown));
  view->frame->DoCommand(kIdCmdMoveDown);  // nothing at the end
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Zn", "Pb", "Cu"}));
  view->frame->DoCommand(kIdCmdMoveUp);
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Zn", "Cu", "Pb"}));
}

TEST_F(MaterialTreeTest, DeleteRemovesTheEntryAndMovesTheSelection) {
  struct Case {
    const char* name;
    // Folder and count are functions, so they are evaluated anew after each deletion instead of
    // holding values from before the first case.
    std::function<wxTreeItemId()> folder;
    int index;
    std::function<unsigned()> count;
  };
  const Case cases[] = {
      {"last analyte", [&] { return view->GetAnalytesItem(); }, 2, [&] { return doc->matl.GetNAnalytes(); }},
      {"known", [&] { return view->GetKnownsItem(); }, 0, [&] { return doc->matl.GetNKnowns(); }},
      {"standard", [&] { return view->GetStandardsItem(); }, 0, [&] { return doc->matl.GetNStandards(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned before = c.count();
    Tree().SelectItem(Child(c.folder(), c.index));
    EXPECT_TRUE(view->frame->IsCommandEnabled(kIdCmdEditDelete));
    view->frame->DoCommand(kIdCmdEditDelete);
    EXPECT_EQ(c.count(), before - 1);
    EXPECT_EQ(Labels(c.folder()).size(), before - 1);
    // The previous sibling, or the folder when none is left.
    const wxTreeItemId expected = c.index > 0 ? Child(c.folder(), c.index - 1) : c.folder();
    EXPECT_EQ(Tree().GetSelection(), expected);
  }
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Cu", "Zn"}));
  // Folders and the root cannot be deleted or cut.
  for (const wxTreeItemId& item : {view->GetRootItem(), view->GetAnalytesItem()}) {
    Tree().SelectItem(item);
    EXPECT_FALSE(view->frame->IsCommandEnabled(kIdCmdEditDelete));
    EXPECT_FALSE(view->frame->IsCommandEnabled(kIdCmdEditCut));
  }
}

TEST_F(MaterialTreeTest, CopyPutsTheSelectedEntryOnTheClipboardAndPasteReadsItBack) {
  material::MemoryClipboard clipboard;
  view->SetClipboard(&clipboard);
  struct Case {
    const char* name;
    std::function<wxTreeItemId()> item;
    unsigned format;
  };
  const Case cases[] = {
      {"analyte", [&] { return Child(view->GetAnalytesItem(), 1); }, material::GetAnalyteFormatId()},
      {"known", [&] { return Child(view->GetKnownsItem(), 0); }, material::KnownFrmtID},
      {"standard", [&] { return Child(view->GetStandardsItem(), 0); }, material::GetStandardFormatId()},
      {"folder copies the material", [&] { return view->GetAnalytesItem(); }, material::Material::PrivateClipboardType},
  };
  // Each copy goes to the same clipboard, and the order of the cases matters: the folder comes
  // last, so the clipboard holds the whole material when PasteMatl reads it below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree().SelectItem(c.item());
    view->frame->DoCommand(kIdCmdEditCopy);
    EXPECT_TRUE(clipboard.IsFormatAvailable(c.format));
  }
  EXPECT_TRUE(clipboard.IsTextAvailable());
  material::Material copy;
  ASSERT_TRUE(copy.PasteMatl(clipboard));
  EXPECT_TRUE(copy == doc->matl);

  // An analyte copied from the tree pastes into another material.
  Tree().SelectItem(Child(view->GetAnalytesItem(), 1));
  view->frame->DoCommand(kIdCmdEditCopy);
  material::Material other;
  ASSERT_TRUE(other.CanPasteAnalyte(clipboard));
  const auto pasted = other.DoPasteAnalyte(clipboard);
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(other.GetAnalyte(0).name, "Zn");
}

TEST_F(MaterialTreeTest, CutDeletesOnlyWhatWasCopied) {
  material::MemoryClipboard clipboard;
  view->SetClipboard(&clipboard);
  Tree().SelectItem(Child(view->GetAnalytesItem(), 0));
  view->frame->DoCommand(kIdCmdEditCut);
  EXPECT_EQ(AnalyteNames(), (std::vector<std::string>{"Zn", "Pb"}));
  material::Material other;
  ASSERT_TRUE(other.DoPasteAnalyte(clipboard).has_value());
  EXPECT_EQ(other.GetAnalyte(0).name, "Cu");
}

TEST_F(MaterialTreeTest, SystemClipboardCopyOfTheMaterialReadsBack) {
  Tree().SelectItem(view->GetRootItem());
  ASSERT_TRUE(view->Copy());
  // The copy above went through the view without a clipboard set by the test. Reading it needs the
  // clipboard to be open, which is checked before pasting.
  WxClipboard clipboard;
  ASSERT_TRUE(clipboard.IsOpened());
  material::Material copy;
  ASSERT_TRUE(copy.PasteMatl(clipboard));
  EXPECT_TRUE(copy == doc->matl);
}

TEST_F(MaterialTreeTest, AFormRefusingItsDataKeepsTheSelectionAndBlocksAdding) {
  const wxTreeItemId zn = Child(view->GetAnalytesItem(), 1);
  Tree().SelectItem(Child(view->GetAnalytesItem(), 0));
  Form().refuse = true;
  // Changing the selection makes the form store its data first. As the form refuses, the change
  // has to be undone or vetoed and Cu stays selected. The add command meets the same refusal, so
  // the count stays at 3.
  Tree().SelectItem(zn);
  EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()), "Cu");
  view->frame->DoCommand(kIdCmdAddAnalyte);
  EXPECT_EQ(doc->matl.GetNAnalytes(), 3u);
  Form().refuse = false;
  Tree().SelectItem(zn);
  EXPECT_EQ(Tree().GetSelection(), zn);
}

TEST_F(MaterialTreeTest, SetFormKeepsAFormOfTheSameClassAndReplacesAnother) {
  MatlForm* first = view->frame->GetForm();
  // A mark on the form object. The pointer alone would not prove that the form was kept, since a
  // new form could be allocated at the address of the old one; a new one would start with stores
  // at 0.
  Form().stores = 42;
  view->frame->SetForm(CLASSINFO(TreeTestForm));
  EXPECT_EQ(view->frame->GetForm(), first);
  EXPECT_EQ(Form().stores, 42);
  view->frame->SetForm(CLASSINFO(OtherTestForm));
  ASSERT_NE(view->frame->GetForm(), nullptr);
  EXPECT_TRUE(view->frame->GetForm()->GetFormWindow()->IsKindOf(CLASSINFO(OtherTestForm)));
  EXPECT_NE(view->GetForm(CLASSINFO(TreeTestForm)), nullptr);  // derived counts
  EXPECT_EQ(view->GetForm(CLASSINFO(wxFrame)), nullptr);
}

TEST_F(MaterialTreeTest, RenamingInPlaceChecksNamesAndKeepsTheDifferenceAnalyte) {
  // The difference analyte is held by name, not by index, so a rename of Cu that did not update it
  // would leave it naming an analyte that no longer exists.
  doc->matl.differenceAnalyte = "Cu";
  const wxTreeItemId cu = Child(view->GetAnalytesItem(), 0);
  EXPECT_TRUE(view->OnBeginlabeledit(cu));
  EXPECT_FALSE(view->OnBeginlabeledit(view->GetAnalytesItem()));
  EXPECT_FALSE(view->OnBeginlabeledit(Child(view->GetKnownsItem(), 0)));
  struct Case {
    const char* text;
    bool cancelled;
    const char* expected;
  };
  // The cases build on each other, with Cu as the name until the last one: a name already taken by
  // another analyte, an empty name and a cancelled edit must leave both material and tree alone,
  // then the same text is accepted when not cancelled.
  const Case cases[] = {{"Zn", false, "Cu"}, {"", false, "Cu"}, {"Copper", true, "Cu"}, {"Copper", false, "Copper"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    view->OnEndlabeledit(Child(view->GetAnalytesItem(), 0), c.text, c.cancelled);
    EXPECT_EQ(doc->matl.GetAnalyte(0).name, c.expected);
    EXPECT_EQ(Tree().GetItemText(Child(view->GetAnalytesItem(), 0)), c.expected);
  }
  EXPECT_EQ(doc->matl.differenceAnalyte, "Copper");
  view->OnEndlabeledit(view->GetRootItem(), "Bronze", false);
  EXPECT_EQ(doc->matl.name, "Bronze");
}

TEST_F(MaterialTreeTest, DraggingAnAnalyteMovesItOnlyWhenDroppedOnAnotherAnalyte) {
  EXPECT_FALSE(view->OnBegindrag(Child(view->GetStandardsItem(), 0)));
  EXPECT_FALSE(view->OnBegindrag(Child(view->GetKnownsItem(), 0)));

  struct Case {
    const char* name;
    std::function<wxTreeItemId()> over;
    std::function<wxTreeItemId()> drop;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"on itself", [&] { return Child(view->GetAnalytesItem(), 0); }, [&] { return Child(view->GetAnalytesItem(), 0); },
       {"Cu", "Zn", "Pb"}},
      {"on empty space", [&] { return Child(view->GetAnalytesItem(), 2); }, [] { return wxTreeItemId(); },
       {"Cu", "Zn", "Pb"}},
      {"on a standard", [&] { return Child(view->GetStandardsItem(), 0); }, [&] { return Child(view->GetStandardsItem(), 0); },
       {"Cu", "Zn", "Pb"}},
      {"on the last analyte", [&] { return Child(view->GetAnalytesItem(), 2); }, [&] { return Child(view->GetAnalytesItem(), 2); },
       {"Zn", "Pb", "Cu"}},
  };
  // The three cases without effect come first, so each starts from Cu, Zn, Pb. The last drops Cu
  // from index 0 on Pb at index 2, and Cu takes that place: Zn, Pb, Cu.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxTreeItemId cu = FindCu();
    ASSERT_TRUE(view->OnBegindrag(cu));
    view->OnDragOver(c.over());
    view->OnEndDrag(c.drop());
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(AnalyteNames(), c.expected);
    // Whatever image an item shows during the drag, all three analytes must have their normal one
    // again after the drop, also when nothing was moved.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tree().GetItemImage(Child(view->GetAnalytesItem(), i)), kImageAnalyte);
  }
}

TEST_F(MaterialTreeTest, ContextMenusFitTheItem) {
  struct Case {
    const char* name;
    std::function<wxTreeItemId()> item;
    // Despite the name it can be any command of the menu, such as paste or delete. Its id goes
    // through MatlWxId to find the menu entry.
    int copyLabelOf;  // command whose label is checked
    const char* label;
  };
  const Case cases[] = {
      {"root", [&] { return view->GetRootItem(); }, kIdCmdEditPaste, "Paste Material"},
      {"analytes folder", [&] { return view->GetAnalytesItem(); }, kIdCmdEditCopy, "Copy Material"},
      {"analyte", [&] { return Child(view->GetAnalytesItem(), 0); }, kIdCmdEditCut, "Cut Analyte"},
      {"known", [&] { return Child(view->GetKnownsItem(), 0); }, kIdCmdEditDelete, "Delete Known Constituent"},
      {"standard", [&] { return Child(view->GetStandardsItem(), 0); }, kIdCmdEditCopy, "Copy Standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto menu = view->LoadContextMenu(c.item());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetLabel(MatlWxId(c.copyLabelOf)), c.label);
  }
  EXPECT_EQ(view->LoadContextMenu(wxTreeItemId()), nullptr);
  // Right click on nothing leaves the selection alone.
  const wxTreeItemId zn = Child(view->GetAnalytesItem(), 1);
  Tree().SelectItem(zn);
  EXPECT_FALSE(view->SelectForContextMenu(wxTreeItemId()));
  EXPECT_EQ(Tree().GetSelection(), zn);
}

TEST_F(MaterialTreeTest, RefreshRebuildsTheTreeAndSelectsTheMaterial) {
  doc->matl.InsertKnown(1, material::KnownConstituent("O", 1.0));
  view->frame->DoCommand(kIdCmdRefresh);
  // After the rebuild the view's own root item is expected to be unset, while the tree control has
  // the material's new item selected. Code that runs after a refresh cannot count on GetRootItem
  // being valid.
  EXPECT_FALSE(view->GetRootItem().IsOk());
  EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()), "Brass");
}

// --- the analysis queue -----------------------------------------------------------------

TEST_F(MaterialTreeTest, TwoQueuedCommandsRunOneAfterTheOther) {
  std::vector<int> order;
  std::vector<GateCommand*> made;
  // The factory runs when a command is started, not when it is requested, so the size of made
  // tells how many commands have started. The pointers are kept here to release each worker by
  // hand.
  view->factory = [&](const AnalysisQueueItem& item) {
    auto* c = new GateCommand(item.type, &order);
    made.push_back(c);
    return c;
  };
  view->StartAnalysis({"", "Cu", 7}, false);
  view->StartAnalysis({"", "Zn", 8}, false);
  ASSERT_EQ(made.size(), 1u);
  // The queue holds the waiting requests without the running one. IsTypeAnalysing covers both, so
  // type 8 counts although its command does not exist yet.
  EXPECT_EQ(view->GetQueue().size(), 1u);
  EXPECT_TRUE(view->IsTypeAnalysing(8));
  EXPECT_TRUE(view->IsAnalysing());
  EXPECT_TRUE(view->frame->IsCommandEnabled(kIdCmdAbort));
  EXPECT_FALSE(view->HandleThread());  // still running

  made[0]->release = true;
  ASSERT_TRUE(PollUntilHandled());
  ASSERT_EQ(made.size(), 2u);  // the second started in the same poll
  EXPECT_EQ(view->GetCurrent().itemName, "Zn");
  // Completion is reported when the queue has run dry, not after each command: nothing yet after
  // Cu, and a single entry without text after Zn.
  EXPECT_TRUE(view->completions.empty());
  made[1]->release = true;
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_EQ(order, (std::vector<int>{7, 8}));
  EXPECT_EQ(view->completions, (std::vector<std::string>{"<null>"}));
  EXPECT_FALSE(view->IsAnalysing());
  EXPECT_EQ(view->GetCurrent().type, 0);
  EXPECT_FALSE(view->IsTypeAnalysing(7));
  EXPECT_FALSE(view->frame->IsCommandEnabled(kIdCmdAbort));
}

TEST_F(MaterialTreeTest, AFailedCommandIsReportedAndEmptiesTheQueue) {
  std::vector<int> order;
  int made = 0;
  view->factory = [&](const AnalysisQueueItem& item) {
    ++made;
    auto* c = new GateCommand(item.type, &order);
    c->result = false;
    // Released before it starts, so the worker ends at once with a failure. It still counts as the
    // current command until HandleThread collects it, which is why the second request is queued
    // and then discarded with the failure.
    c->release = true;
    return c;
  };
  view->StartAnalysis({"", "Cu", 7}, true);
  view->StartAnalysis({"", "Zn", 8}, true);
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(view->GetQueue().empty());
  EXPECT_EQ(view->messages, (std::vector<std::string>{"Analysis Failed"}));
  EXPECT_EQ(view->completions, (std::vector<std::string>{"Analysis Failed"}));
}

TEST_F(MaterialTreeTest, AnAbortedCommandEndsAbortedWithoutMessage) {
  std::vector<int> order;
  GateCommand* running = nullptr;
  view->factory = [&](const AnalysisQueueItem& item) { return running = new GateCommand(item.type, &order); };
  view->StartAnalysis({"", "Cu", 7}, true);
  view->StartAnalysis({"", "Zn", 8}, true);
  view->StartAnalysis({"", "Pb", 8}, true);
  view->KillAnalysis(8);  // only queued ones: the running command goes on
  EXPECT_TRUE(view->GetQueue().empty());
  EXPECT_FALSE(view->GetCommand()->IsAbort());
  // Queued again so that the abort has a waiting request to clear. The recorded order of just 7
  // shows that this one did not run.
  view->StartAnalysis({"", "Zn", 8}, true);
  view->frame->DoCommand(kIdCmdAbort);
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_TRUE(view->GetQueue().empty());
  EXPECT_TRUE(view->messages.empty());
  EXPECT_EQ(view->completions, (std::vector<std::string>{"<null>"}));
  EXPECT_EQ(order, (std::vector<int>{7}));
}

TEST_F(MaterialTreeTest, TheModuleAbortHookStopsARunningCommand) {
  material::AbortModule();  // idle: nothing to do
  std::vector<int> order;
  GateCommand* running = nullptr;
  view->factory = [&](const AnalysisQueueItem& item) { return running = new GateCommand(item.type, &order); };
  view->StartAnalysis({"", "Cu", 9}, true);
  material::AbortModule();
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_EQ(order, (std::vector<int>{9}));
  EXPECT_TRUE(view->messages.empty());
}

TEST_F(MaterialTreeTest, RequestsThatCannotStartAreDroppedAndReportedOnce) {
  std::vector<int> order;
  GateCommand* first = nullptr;
  view->factory = [&](const AnalysisQueueItem& item) -> velrix::BaseThreadedCommand* {
    // Two ways in which a command cannot be made: type 8 yields null and type 9 throws. The null
    // gives an empty message, the exception a message with a text.
    if (item.type == 8) return nullptr;
    if (item.type == 9) throw std::runtime_error("no");
    return first = new GateCommand(item.type, &order);
  };
  view->StartAnalysis({"", "Zn", 9}, true);  // idle: fails at once
  EXPECT_EQ(view->messages, (std::vector<std::string>{"Unable to create the analysis thread"}));
  EXPECT_FALSE(view->IsAnalysing());
  // Cleared so that the check further down sees just the messages of the second part.
  view->messages.clear();
  view->completions.clear();
  view->StartAnalysis({"", "Cu", 7}, true);
  view->StartAnalysis({"", "Zn", 8}, true);
  view->StartAnalysis({"", "Pb", 7}, true);
  // One poll has to do three things: finish Cu, drop Zn because the factory answers null, and
  // start Pb. The factory reassigns first, so the release after the poll goes to the command for
  // Pb.
  first->release = true;
  ASSERT_TRUE(PollUntilHandled());
  // The null request was dropped with one (empty) message; the next started.
  EXPECT_EQ(view->messages, (std::vector<std::string>{""}));
  EXPECT_EQ(view->GetCurrent().itemName, "Pb");
  first->release = true;
  ASSERT_TRUE(PollUntilHandled());
  EXPECT_EQ(order, (std::vector<int>{7, 7}));
}

TEST_F(MaterialTreeTest, TimersOtherThanThePollTimerDoNothing) {
  std::vector<int> order;
  GateCommand* c = nullptr;
  view->factory = [&](const AnalysisQueueItem& item) { return c = new GateCommand(item.type, &order); };
  view->StartAnalysis({"", "Cu", 7}, true);
  // The worker is released and waited for before a timer is fired. With the command already ended,
  // the timer id alone decides whether it is handled: id 2 leaves it as the current command, and
  // the poll timer's id finishes it.
  c->release = true;
  while (c->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  view->OnTimer(2);
  EXPECT_TRUE(view->IsAnalysing());
  view->OnTimer(kAnalysisTimerId);
  EXPECT_FALSE(view->IsAnalysing());
}

}  // namespace
