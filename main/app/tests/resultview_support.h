// What the tests of the result views share: an EDS document made through a
// document manager, with a keyed stand-in for its graph view that records
// the hints it receives, a plain frame to hold a result view's window, and
// a context with the test's settings.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/docview.h>
#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/resultviews.h"

namespace resultview_test {

using namespace velrixeds;
using namespace velrixeds::ui;

// The graph view stand-in: key 7; it records the hints it receives.
class GraphStub : public wxView, public EDSKeyedView {
 public:
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override {
    const EDSViewKey* k = EDSViewKey::From(hint);
    hints.push_back(ResultHintOf(hint));
    keys.push_back(k ? k->key : -100);
  }
  int GetKey() const override { return key_; }
  void SetKey(int key) override { key_ = key; }

  std::vector<long> hints;
  std::vector<int> keys;

 private:
  int key_ = 7;
  wxDECLARE_DYNAMIC_CLASS(GraphStub);
};

// The text on the clipboard; "" when there is none.
inline std::string ClipboardText() {
  wxClipboardLocker locker;
  wxTextDataObject data;
  if (!locker || !wxTheClipboard->GetData(data)) return {};
  return data.GetText().utf8_string();
}

class TestViewContext : public ResultViewContext {
 public:
  OverlapSettings overlap;
  OverlapSettings GetOverlapSettings() const override { return overlap; }
  void EnsureElementDatabase() const override {}
};

class ResultViewTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    context = std::make_shared<TestViewContext>();
    SetResultViewContext(context);
    manager = new MyDocManager(EDSOpenTypes());
    new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", kEDSDocTypeName, "EDS View", CLASSINFO(EDSDoc),
                      CLASSINFO(GraphStub));
    frame = new wxFrame(nullptr, wxID_ANY, "result view", wxDefaultPosition, wxSize(900, 500));
    doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    graph = dynamic_cast<GraphStub*>(doc->GetFirstView());
    ASSERT_NE(graph, nullptr);
  }
  void TearDown() override {
    for (wxDocument* d : manager->GetDocumentsVector()) d->Modify(false);
    manager->CloseDocuments(true);
    delete manager;
    frame->Destroy();
    Settle();
    SetResultViewContext(nullptr);
    SetMessageHandler(previous_);
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) wxTheApp->Yield(true);
  }
  // A result view of the document with its window in the frame.
  template <class View>
  View* MakeView() {
    auto* view = new View;
    view->SetDocument(doc);
    EXPECT_TRUE(view->CreatePane(frame, wxID_ANY));
    frame->Show();
    view->OnInitialUpdate();
    return view;
  }
  // The hints the graph stand-in received since the last call.
  std::vector<long> TakeHints() {
    std::vector<long> h;
    h.swap(graph->hints);
    graph->keys.clear();
    return h;
  }

  MyDocManager* manager = nullptr;
  wxFrame* frame = nullptr;
  EDSDoc* doc = nullptr;
  GraphStub* graph = nullptr;
  std::shared_ptr<TestViewContext> context;
  std::vector<std::string> messages;
  MessageHandler previous_;
};

}  // namespace resultview_test
