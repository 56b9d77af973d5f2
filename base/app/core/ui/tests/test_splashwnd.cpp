// The splash window: shown only when enabled and with a picture, and hidden
// by the first key or mouse press, which does not reach the program.
#include "velrix/ui/splashwnd.h"

#include <gtest/gtest.h>

#include <wx/eventfilter.h>

#include "velrix/ui/velrixapp.h"

using namespace velrix;

namespace {

wxBitmap Picture() { return wxBitmap(40, 20); }

TEST(SplashWndTest, ShowsOnlyWhenEnabledAndThePictureExists) {
  struct Case {
    const char* name;
    bool enabled;
    bool picture;
    bool shown;
  };
  for (Case c : {Case{"disabled", false, true, false}, Case{"no picture", true, false, false},
                 Case{"plain start", true, true, true}}) {
    SplashWnd::EnableSplashScreen(c.enabled);
    SplashWnd::ShowSplashScreen(c.picture ? Picture() : wxNullBitmap, nullptr);
    EXPECT_EQ(SplashWnd::IsShowing(), c.shown) << c.name;
    SplashWnd::HideSplashScreen();
  }
  SplashWnd::EnableSplashScreen(false);
}

TEST(SplashWndTest, FirstPressHidesTheSplashAndIsConsumed) {
  SplashWnd::EnableSplashScreen(true);
  const wxEventType presses[] = {wxEVT_KEY_DOWN, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN};
  for (wxEventType type : presses) {
    SplashWnd::ShowSplashScreen(Picture(), nullptr);
    ASSERT_TRUE(SplashWnd::IsShowing());
    wxMouseEvent motion(wxEVT_MOTION);
    EXPECT_EQ(GetApp().FilterEvent(motion), wxEventFilter::Event_Skip);
    EXPECT_TRUE(SplashWnd::IsShowing());
    std::unique_ptr<wxEvent> press;
    if (type == wxEVT_KEY_DOWN)
      press = std::make_unique<wxKeyEvent>(type);
    else
      press = std::make_unique<wxMouseEvent>(type);
    EXPECT_EQ(GetApp().FilterEvent(*press), wxEventFilter::Event_Processed);
    EXPECT_FALSE(SplashWnd::IsShowing());
    // With no splash up, presses go on to the program.
    EXPECT_EQ(GetApp().FilterEvent(*press), wxEventFilter::Event_Skip);
  }
  SplashWnd::EnableSplashScreen(false);
  wxTheApp->ProcessIdle();
}

}  // namespace
