// Starts the toolkit once for the test program (the tests create real windows).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/debug.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class ToolkitEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // A failed toolkit assertion fails the test instead of opening a dialog.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE() << "wx assertion " << cond << " (" << msg << ") in " << func << " at " << file << ":" << line;
        });
        wxApp::SetInstance(new TestApp);
        static int argc = 1;
        static char name[] = "kolmmfc_ui_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (no display?)";
        wxTheApp->CallOnInit();
    }
    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
