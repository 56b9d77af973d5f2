// An EDS document shown in its graph view inside an EDS child frame, with a
// view context that records messages and completions, for the tests of the
// fit commands and of printing.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/docmdi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kolmmfc/ui/docframework.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

namespace fittest {

using namespace velrixeds;

// Runs several rounds because handling one event can queue others, such as the paint after a
// resize.
inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

// hasStatus tells a completion without text (a null pointer) from one whose text is empty; status
// is empty in both cases.
struct Completion {
  bool hasStatus = false;
  wxString status;
};

class RecordingViewContext : public EDSViewContext {
public:
  velrix::DisplayProps GetDisplayProps(bool print, int ppiY) const override {
    // The base class supplies the remaining properties; the fixed colours let a test tell the blue
    // plot line from the white background.
    velrix::DisplayProps d = EDSViewContext::GetDisplayProps(print, ppiY);
    d.windowBackground = d.graphBackground = velrix::Rgb(255, 255, 255);
    d.plotLineColour = velrix::Rgb(0, 0, 200);
    d.plotLineThickness = 2;
    d.grid = false;
    return d;
  }
  void StatusText(const wxString&) override {}
  // Answers wxOK at once, so no modal dialog can block a test, and keeps the text for checking.
  int ShowMessage(const wxString& text, const wxString&, long, wxWindow*) override {
    messages.push_back(text);
    return wxOK;
  }
  void SetComplete(bool, bool, const wxString* text, BaseEDSView*) override {
    completions.push_back({text != nullptr, text ? *text : wxString()});
  }
  void ShowHelp(const wxString&) override {}

  std::vector<wxString> messages;
  std::vector<Completion> completions;
};

class DocContext : public EDSDocContext {
public:
  // Null until SetUp has made the parent frame, which needs the manager first.
  wxWindow* main = nullptr;
  wxWindow* MainWindow() const override { return main; }
};

// A second view of the document: the hints it hears, with their view keys.
class HintRecorder : public wxView {
public:
  struct Heard {
    long hint;
    int key;
  };
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* h = ViewHint::From(hint);
    const EDSViewKey* key = EDSViewKey::From(hint);
    heard.push_back({h ? h->Hint() : -100, key ? key->key : -100});
  }
  // Searches the whole record, so a hint heard before the step under test also counts unless the
  // test clears heard first.
  bool Heard11From(int key) const {
    for (const Heard& h : heard)
      if (h.hint == kEDSHintProfiles && h.key == key) return true;
    return false;
  }
  std::vector<Heard> heard;
};

// Each test gets its own manager, parent frame and document, and the contexts are in place before
// the document and its view are created.
class EDSDocFixture : public testing::Test {
protected:
  void SetUp() override {
    viewContext = std::make_shared<RecordingViewContext>();
    SetEDSViewContext(viewContext);
    docContext = std::make_shared<DocContext>();
    SetEDSDocContext(docContext);
    manager = new MyDocManager(EDSOpenTypes());
    new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", kEDSDocTypeName, "EDS View", CLASSINFO(EDSDoc),
                      CLASSINFO(EDSView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix EDS", wxDefaultPosition, wxSize(900, 700));
    docContext->main = parent;
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    // A failure here skips the test body, but TearDown still runs, which is why it checks doc for
    // null.
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<EDSView*>(GetEDSView(*doc));
    ASSERT_NE(view, nullptr);
    view->SetKey(7);
    if (auto* frame = dynamic_cast<wxWindow*>(view->GetFrame())) frame->SetSize(800, 600);
    Settle();
    recorder = new HintRecorder;
    // SetDocument adds the recorder to the document's views; the document deletes it on closing,
    // so the fixture must not.
    recorder->SetDocument(doc);
  }
  void TearDown() override {
    if (doc) doc->Modify(false);
    manager->CloseDocuments(true);
    Settle();
    // The old top window is restored before the parent goes, so the application does not keep a
    // pointer to a destroyed frame.
    wxTheApp->SetTopWindow(previousTop);
    parent->Destroy();
    // Lets the deferred deletion of the parent finish while the manager it refers to still exists.
    Settle();
    delete manager;
    SetEDSDocContext(nullptr);
    SetEDSViewContext(nullptr);
  }

  // Shows a new spectrum in the view.
  void Show(Spectrum spectrum) {
    // The spectrum is replaced behind the view's back, so the view is initialised again to take it
    // up.
    doc->GetSpectrum() = std::move(spectrum);
    view->OnInitialUpdate();
  }
  Spectrum& S() { return doc->GetSpectrum(); }

  // Polls as the view's timer does, without running other events, until
  // the command is gone (at most about 20 s).
  void PollToEnd() {
    for (int i = 0; i < 10000 && view->IsThreadRunning(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      view->OnTimer(kThreadTimerId);
    }
    // A fatal assertion leaves only this function; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_FALSE(view->IsThreadRunning()) << "the command did not end";
  }

  std::shared_ptr<RecordingViewContext> viewContext;
  std::shared_ptr<DocContext> docContext;
  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  EDSDoc* doc = nullptr;
  EDSView* view = nullptr;
  HintRecorder* recorder = nullptr;
};

}  // namespace fittest
