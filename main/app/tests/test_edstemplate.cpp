// The EDS document template: its document string, the registration on the
// view and frame classes (absent classes register nothing), and the making
// of view, child frame and menu for a new document.
#include <gtest/gtest.h>

#include <wx/docmdi.h>
#include <wx/filename.h>

#include <filesystem>

#include "platform/resources.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edstemplate.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/velrixedsapp.h"

using namespace velrixeds;

namespace {
// Counts the calls of TemplateTestView::OnCreate. It is shared by the whole program, so a test
// sets it to 0 just before the creation it wants to count.
int g_viewsCreated = 0;
}

// Accepts any document without creating a window or calling the base class. A frame found on such
// a view was therefore supplied by the template.
class TemplateTestView : public wxView {
public:
  bool OnCreate(wxDocument*, long) override {
    ++g_viewsCreated;
    return true;
  }
  void OnDraw(wxDC*) override {}
  wxDECLARE_DYNAMIC_CLASS(TemplateTestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(TemplateTestView, wxView);

// Answers false from OnCreate, which is how a view vetoes its own creation in wxWidgets; the
// template then has to undo what it has already made.
class RefusingTestView : public wxView {
public:
  bool OnCreate(wxDocument*, long) override { return false; }
  void OnDraw(wxDC*) override {}
  wxDECLARE_DYNAMIC_CLASS(RefusingTestView);
};
wxIMPLEMENT_DYNAMIC_CLASS(RefusingTestView, wxView);

// Carries wx class information so that the template can create it from a wxClassInfo, and so that
// the test can tell this frame class from the program's own.
class TemplateTestFrame : public wxDocMDIChildFrame {
  wxDECLARE_DYNAMIC_CLASS(TemplateTestFrame);
};
wxIMPLEMENT_DYNAMIC_CLASS(TemplateTestFrame, wxDocMDIChildFrame);

// A frame that is no document child frame.
class PlainTestFrame : public wxFrame {
  wxDECLARE_DYNAMIC_CLASS(PlainTestFrame);
};
wxIMPLEMENT_DYNAMIC_CLASS(PlainTestFrame, wxFrame);

namespace {

// Gives each test its own document manager and MDI parent, with the program's resources in the
// lookup chain. The tests depend on the parent being the application's top window, because that is
// where the template looks for the host of a new child frame.
class EDSTemplateTest : public testing::Test {
protected:
  void SetUp() override {
    platform::ResourceChain::Instance().Add(&AppResources());
    manager_ = new MyDocManager;
    parent_ = new wxDocMDIParentFrame(manager_, nullptr, wxID_ANY, "host");
    wxTheApp->SetTopWindow(parent_);
  }
  void TearDown() override {
    // The order matters. Documents close while their frames and manager still exist, and the top
    // window is cleared so that it never points to a dying frame. Destroy only schedules the
    // deletion of the parent, so the idle call carries it out before the manager that the parent
    // refers to is deleted.
    manager_->CloseDocuments(true);
    wxTheApp->SetTopWindow(nullptr);
    parent_->Destroy();
    wxTheApp->ProcessIdle();
    delete manager_;
    platform::ResourceChain::Instance().Remove(&AppResources());
  }
  // The child frames may hang on the parent or on its client window, depending on the platform's
  // MDI implementation, so both are searched. Frames already waiting for deletion are left out.
  size_t ChildFrames() const {
    size_t n = 0;
    auto count = [&](wxWindow* holder) {
      // The client window may be absent, and then adds nothing.
      if (holder == nullptr) return;
      for (wxWindow* w : holder->GetChildren())
        if (dynamic_cast<wxMDIChildFrame*>(w) && !w->IsBeingDeleted()) ++n;
    };
    count(parent_);
    count(parent_->GetClientWindow());
    return n;
  }

  MyDocManager* manager_ = nullptr;
  wxDocMDIParentFrame* parent_ = nullptr;
};

// The string's fields are separated by newlines and assigned by position. An empty field keeps its
// place, so an empty window title is simply a newline at the start.
TEST(DocStringTest, SevenFieldsOfTheEDSString) {
  const DocString d = ParseDocString(*AppResources().FindString(static_cast<int>(kEDSDocResource)));
  EXPECT_EQ(d.windowTitle, "");
  EXPECT_EQ(d.docName, "Velrix EDS Spectrum");
  EXPECT_EQ(d.fileNewName, "New Velrix EDS Spectrum");
  EXPECT_EQ(d.filterName, "EDS Spectrum Files (*.eds)");
  EXPECT_EQ(d.filterExt, ".eds");
  EXPECT_EQ(d.typeId, "VelrixEDS.eds.4");
  EXPECT_EQ(d.typeName, "Velrix EDS Spectrum");
  // Missing fields stay empty.
  const DocString shortOne = ParseDocString("\nName");
  // In "\nName" the newline ends an empty title, so Name is the second field, and the five after
  // it do not exist.
  EXPECT_EQ(shortOne.docName, "Name");
  EXPECT_EQ(shortOne.typeId, "");
}

// Each case spoils one of the two classes: no view, no frame, and a frame that is not a document
// child frame.
TEST_F(EDSTemplateTest, MissingOrWrongClassesRegisterNothing) {
  struct Case {
    wxClassInfo* view;
    wxClassInfo* frame;
    const char* logged;
  } cases[] = {
      {nullptr, wxCLASSINFO(TemplateTestFrame), "EDSView"},
      {wxCLASSINFO(TemplateTestView), nullptr, "EDSChildFrame"},
      {wxCLASSINFO(TemplateTestView), wxCLASSINFO(PlainTestFrame), "wrong kind"},
  };
  for (const Case& c : cases) {
    std::string log;
    EXPECT_EQ(RegisterEDSTemplate(manager_, c.view, c.frame, &log), nullptr);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // All cases use the same manager, so a template registered by mistake in one would also show
    // in those that follow.
    EXPECT_TRUE(manager_->GetTemplates().empty());
  }
}

// Follows a template from registration to a complete window: first the values it derives from the
// document string, then a new document with its view, its frame and the link between them.
TEST_F(EDSTemplateTest, RegisteredTemplateMakesViewAndChildFrame) {
  std::string log;
  VelrixEDSTemplate* t =
      RegisterEDSTemplate(manager_, wxCLASSINFO(TemplateTestView), wxCLASSINFO(TemplateTestFrame), &log);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(FindDocTemplate(kEDSDocTypeName), t);
  // The string holds \".eds\"; wx wants the extension without the dot and the filter with a star,
  // so both forms are derived from that one field.
  EXPECT_EQ(t->GetDefaultExtension(), "eds");
  EXPECT_EQ(t->GetFileFilter(), "*.eds");
  EXPECT_EQ(t->GetDescription(), "EDS Spectrum Files (*.eds)");
  EXPECT_EQ(t->GetDocClassInfo(), wxCLASSINFO(EDSDoc));
  EXPECT_EQ(t->GetFrameClassInfo(), wxCLASSINFO(TemplateTestFrame));

  g_viewsCreated = 0;
  // An empty path together with wxDOC_NEW asks for an untitled document, and wxDOC_SILENT keeps wx
  // from prompting.
  wxDocument* doc = t->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(dynamic_cast<EDSDoc*>(doc), nullptr);
  EXPECT_EQ(g_viewsCreated, 1);
  wxView* view = doc->GetFirstView();
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<TemplateTestFrame*>(view->GetFrame());
  ASSERT_NE(frame, nullptr);
  // The parent was never passed to the template, so this shows that it was found through the top
  // window.
  EXPECT_EQ(frame->GetMDIParent(), parent_);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetDocument(), doc);
  EXPECT_EQ(ChildFrames(), 1u);
}

// A refusal must unwind everything: the caller gets null, no child frame remains and the manager
// no longer lists the document.
TEST_F(EDSTemplateTest, RefusingViewLeavesNoFrameNorView) {
  VelrixEDSTemplate* t =
      RegisterEDSTemplate(manager_, wxCLASSINFO(RefusingTestView), wxCLASSINFO(TemplateTestFrame));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT), nullptr);
  // Destroyed frames go away in idle time, so pending deletions are carried out before the count.
  wxTheApp->ProcessIdle();
  EXPECT_EQ(ChildFrames(), 0u);
  EXPECT_TRUE(manager_->GetDocuments().empty());
}

// The template must give up cleanly when the top window cannot host an MDI child.
TEST_F(EDSTemplateTest, NoMainWindowMakesNoView) {
  VelrixEDSTemplate* t =
      RegisterEDSTemplate(manager_, wxCLASSINFO(TemplateTestView), wxCLASSINFO(TemplateTestFrame));
  ASSERT_NE(t, nullptr);
  wxTheApp->SetTopWindow(nullptr);
  // wx falls back to the first top-level window when none is set; a plain
  // frame in front is no MDI parent.
  auto* plain = new wxFrame(nullptr, wxID_ANY, "plain");
  wxTheApp->SetTopWindow(plain);
  EXPECT_EQ(t->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT), nullptr);
  EXPECT_EQ(ChildFrames(), 0u);
  // The MDI parent becomes the top window again before the plain frame is destroyed, which leaves
  // no moment with a pointer to a dead frame.
  wxTheApp->SetTopWindow(parent_);
  plain->Destroy();
}

TEST_F(EDSTemplateTest, FramesTakeTheTemplatesMenu) {
  // A template on its own resource id with a menu of two popups.
  platform::ResourceTable strings("edstemplate-test", {{4321, "\nNotes\n\nNote Files (*.nte)\n.nte\nTest.nte.1\nNotes"}});
  // The root item stands for the bar, its children are the popups and their children the commands.
  // The template must find this menu under the same id as the string, 4321.
  strings.AddMenu(4321, platform::MenuItemData{0, "",
                                               {{0, "&File", {{3802, "&Add", {}, false}}, false},
                                                {0, "&Spectrum", {{1904, "&Properties", {}, false}}, false}},
                                               false});
  // The chain holds the address of a local table, so the table has to be removed again before this
  // test returns.
  platform::ResourceChain::Instance().Add(&strings);
  VelrixEDSTemplate* t = BuildEDSTemplate(manager_, 4321, wxCLASSINFO(EDSDoc), wxCLASSINFO(TemplateTestFrame),
                                          wxCLASSINFO(TemplateTestView));
  ASSERT_NE(t, nullptr);
  // The sixth field of the string, the type id, becomes the template's document name.
  EXPECT_EQ(t->GetDocumentName(), "Test.nte.1");
  wxDocument* doc = t->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT);
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<wxFrame*>(doc->GetFirstView()->GetFrame());
  ASSERT_NE(frame, nullptr);
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 2u);
  // The label comes back without the mnemonic mark: \"&Spectrum\" reads \"Spectrum\".
  EXPECT_EQ(bar->GetMenuLabelText(1), "Spectrum");
  // Resource command ids are not used as wx ids directly; ToWxId maps 1904 to the id the menu item
  // really has.
  EXPECT_NE(bar->FindItem(velrix::ToWxId(1904)), nullptr);
  // The documents close while their string and menu are still in the chain.
  manager_->CloseDocuments(true);
  platform::ResourceChain::Instance().Remove(&strings);
  // Without a string the template is not built.
  EXPECT_EQ(BuildEDSTemplate(manager_, 4322, wxCLASSINFO(EDSDoc), wxCLASSINFO(TemplateTestFrame),
                             wxCLASSINFO(TemplateTestView)),
            nullptr);
}

}  // namespace

// The program's own view and frame: a file opened through the template
// shows in the graph view's pane, and the view takes the spectrum that was
// read (the template makes the views before the file is read).
TEST_F(EDSTemplateTest, AnOpenedFileShowsItsSpectrumInTheGraphPane) {
  // The classes are looked up by name, so the program's view and frame must be linked in and
  // registered with wx under exactly these names.
  VelrixEDSTemplate* t = RegisterEDSTemplate(manager_, wxClassInfo::FindClass("EDSView"),
                                             wxClassInfo::FindClass("EDSChildFrame"));
  ASSERT_NE(t, nullptr);
  const std::filesystem::path file =
      std::filesystem::path(wxFileName::CreateTempFileName("edstemplate").utf8_string()).replace_extension(".eds");
  Spectrum written;
  // 512 channels of 40 counts each. The length serves below as evidence that the view holds the
  // data from the file and not an empty spectrum.
  const std::vector<uint32_t> counts(512, 40);
  written.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  written.gain = 20.0;
  written.sample.description = "Brass standard";
  ASSERT_TRUE(WriteEDSFile(file, written));

  // No template is named here; the manager picks it by the path, which is why the file needs the
  // .eds extension.
  wxDocument* doc = manager_->CreateDocument(wxString::FromUTF8(file.string()), wxDOC_SILENT);
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<EDSView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view->GetControl(), nullptr) << "the graph view has no window in its frame";
  EXPECT_NE(dynamic_cast<EDSChildFrame*>(view->GetFrame()), nullptr);
  ASSERT_NE(view->GetEDS(), nullptr);
  EXPECT_EQ(view->GetEDS()->GetNPts(), 512u);
  // The title is taken from the sample's description, so that text must have survived writing and
  // reading as well.
  EXPECT_EQ(view->GraphTitle(), "Brass standard");
  std::filesystem::remove(file);
}

namespace {

// The popup of a menu bar whose text is title; null when there is none.
const platform::MenuItemData* MenuOf(const platform::MenuItemData& bar, const char* title) {
  // Titles are compared as stored, with the mnemonic mark, so callers have to pass \"&View\" and
  // not \"View\". The result points into the given tree and is valid as long as that is.
  for (const platform::MenuItemData& popup : bar.children)
    if (popup.text == title) return &popup;
  return nullptr;
}

// A missing popup answers false, which lets the result of MenuOf be passed straight in. Only the
// popup's direct items are searched, not nested menus.
bool Holds(const platform::MenuItemData* popup, int command) {
  if (popup == nullptr) return false;
  for (const platform::MenuItemData& item : popup->children)
    if (!item.separator && item.id == command) return true;
  return false;
}

// The toolbar's customisation is reached from a spectrum window's View
// menu, and the update check and the maker's web page from the Help menu of
// the main window and of a spectrum's window alike.
TEST(AppMenus, ViewAndHelpMenusReachTheirCommands) {
  for (int resource : {kIdrMainFrame, static_cast<int>(kEDSDocResource)}) {
    const platform::MenuItemData* bar = AppResources().FindMenu(resource);
    ASSERT_NE(bar, nullptr) << resource;
    // The main window is not required to have the View command, so only the spectrum window's bar
    // is asked for it.
    if (resource != kIdrMainFrame) {
      EXPECT_TRUE(Holds(MenuOf(*bar, "&View"), 1920)) << resource;
    }
    EXPECT_TRUE(Holds(MenuOf(*bar, "&Help"), 1910)) << resource;
    EXPECT_TRUE(Holds(MenuOf(*bar, "&Help"), 1924)) << resource;
  }
}

}  // namespace
