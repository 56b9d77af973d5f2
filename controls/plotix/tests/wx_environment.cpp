// Starts the toolkit once for the test program (the tests create real windows).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class ToolkitEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The instance must be set before wxEntryStart, which would otherwise look for an
        // application factory. wxEntryCleanup deletes it.
        wxApp::SetInstance(new TestApp);
        static int argc = 1;
        static char name[] = "plotix_window_tests";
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

// Initialised before main runs, so the environment is registered before the tests start. The test
// framework takes ownership of the object.
[[maybe_unused]] testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
