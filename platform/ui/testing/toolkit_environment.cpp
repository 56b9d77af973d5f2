// Starts the toolkit once for a GUI test program (its tests drive real
// windows), with the image handlers loaded; a failed toolkit assertion fails
// the running test instead of opening a dialog that would hang the run.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new TestApp);
    static int argc = 1;
    static char name[] = "velrix_gui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
    wxTheApp->CallOnInit();
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE() << "wx assertion " << cond << " (" << msg << ") in " << func << " at " << file << ":" << line;
    });
  }
  void TearDown() override {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
};

[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
