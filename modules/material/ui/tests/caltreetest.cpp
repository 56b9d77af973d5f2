/*
 * Runs a calibration tree and its forms in a real MDI frame for tests. SetUp lets the document
 * manager create CalDoc with its CalTreeView, then fills the calibration and triggers the initial
 * update. From then on a change of tree selection goes through ShowForm, which swaps the form in
 * the view's frame. Form messages are collected in refusals, and TearDown stops a running analysis
 * before it takes the windows apart.
 */
#include "caltreetest.h"

#include "velrix/context.h"

using namespace material::ui;

namespace caltreetest {

wxIMPLEMENT_DYNAMIC_CLASS(CalDoc, MyDoc);
wxIMPLEMENT_DYNAMIC_CLASS(CalTreeView, BaseMatlTreeView);

// Handling an event can queue more events or idle work, so several rounds are run. The count is
// fixed: this does not wait for a background thread.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

bool CalTreeView::OnCreate(wxDocument* doc, long flags) {
  if (!BaseMatlTreeView::OnCreate(doc, flags)) return false;
  auto* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxDocMDIParentFrame);
  frame = new MatlFrame(doc, this, parent, wxID_ANY, "Calibration", wxDefaultPosition, wxSize(1200, 800));
  if (!frame->BuildCalFrame(this, GetNoMatlViewClass())) return false;
  frame->SetForm(GetNoMatlViewClass());
  GetTreeCtrl()->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
    ExpandMatlTree(GetMaterialItem(event.GetItem()), false);
    ShowForm();
  });
  frame->Show();
  return true;
}

// Old items and the selection go first, so a repeated call does not double the tree. The four
// fixed items come after the calibration's own, and ShowForm later recognises them by label.
void CalTreeView::BuildTree() {
  tree_->DeleteChildren(tree_->GetRootItem());
  ClearSelect();
  const wxTreeItemId root = PopulateTree(tree_->GetRootItem(), wxString::FromUTF8(Doc()->cal.name));
  ExpandMatlTree(root, false);
  LoadMatlTree(root, Doc()->cal);
  for (const char* label : {kReductionItem, kSourceItem, kOpticsItem, kDetectorItem}) tree_->AppendItem(root, label);
}

void CalTreeView::ShowForm() {
  const wxTreeItemId selected = tree_->GetSelection();
  wxClassInfo* formClass = nullptr;
  if (selected == Item(kReductionItem))
    formClass = ReductionFormClass(Doc()->cal.GetReductionType());
  else if (selected == Item(kSourceItem))
    formClass = GetCalSourceViewClass();
  else if (selected == Item(kOpticsItem))
    formClass = GetCalOpticsViewClass();
  else if (selected == Item(kDetectorItem))
    formClass = GetCalDetectorViewClass();
  if (!formClass) {
    ShowSelectionForm(*this);
    return;
  }
  // If SetForm leaves the same form in place, it still shows earlier data and is reloaded here. A
  // newly made form is left alone.
  MatlForm* before = frame->GetForm();
  frame->SetForm(formClass);
  if (MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
}

void CalTreeFixture::FillCalibration(calfixtures::TestCal& cal) {
  for (const char* el : {"Fe", "Cu", "Zn"}) {
    material::BaseAnalyteCal a;
    a.name = a.element = el;
    a.stoichiometry = std::string(el) + "1";
    cal.Add(a);
  }
  cal.AddStandard();
}

void CalTreeFixture::SetUp() {
  formtest::LoadElements();
  velrix::SetElementDatabasePath("");
  // Messages are recorded as text that a test can inspect. The former sink is kept so that
  // TearDown can restore it, as this lambda captures the fixture.
  previousSink = SetFormMessageSink([this](const wxString& text, const wxString&) {
    refusals.push_back(text.utf8_string());
  });
  manager = new MyDocManager();
  // The pointer is not kept: the constructor registers the template with the manager, which
  // deletes it in its own destructor.
  new wxDocTemplate(manager, "Calibration", "*.ctx", "", "ctx", "CalDoc", "CalTreeView", CLASSINFO(CalDoc),
                    CLASSINFO(CalTreeView));
  parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix", wxDefaultPosition, wxSize(1280, 900));
  previousTop = wxTheApp->GetTopWindow();
  // Must precede CreateDocument, because CalTreeView::OnCreate takes the application's top window
  // as the parent of its frame.
  wxTheApp->SetTopWindow(parent);
  parent->Show();
  doc = dynamic_cast<CalDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
  ASSERT_NE(doc, nullptr);
  view = dynamic_cast<CalTreeView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  doc->cal.name = "Alloys";
  FillCalibration(doc->cal);
  view->OnInitialUpdate();
  Settle();
}

void CalTreeFixture::TearDown() {
  // The abort is repeated and the thread polled until the analysis ends, for at most 10000 rounds
  // of a millisecond or more. The null checks matter because TearDown also runs after a failed
  // assertion in SetUp.
  for (int i = 0; view && view->IsAnalysing() && i < 10000; ++i) {
    view->SetAbort();
    view->HandleThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An unmodified document closes without asking to be saved, which would halt the test run.
  if (doc) doc->Modify(false);
  manager->CloseDocuments(true);
  Settle();
  wxTheApp->SetTopWindow(previousTop);
  // Destroy defers the deletion of a top-level window, so events are settled once more before the
  // manager that the frame refers to is deleted.
  parent->Destroy();
  Settle();
  delete manager;
  SetFormMessageSink(previousSink);
}

// Counts from 0: in a folder of three, n = 2 gives the last child and n = 3 an invalid item.
wxTreeItemId CalTreeFixture::Child(const wxTreeItemId& folder, int n) {
  wxTreeItemIdValue cookie;
  wxTreeItemId c = Tree().GetFirstChild(folder, cookie);
  while (n-- > 0 && c.IsOk()) c = Tree().GetNextChild(folder, cookie);
  return c;
}

// Returns false at once when no analysis is running, and also after 60000 polls, about a minute or
// more. Pending events are processed between polls so that the interface keeps working meanwhile.
bool CalTreeFixture::PollUntilHandled() {
  if (!view->IsAnalysing()) return false;
  for (int i = 0; i < 60000; ++i) {
    if (view->HandleThread()) return true;
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace caltreetest
