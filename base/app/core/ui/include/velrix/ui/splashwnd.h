// The splash window: the program's splash picture for one second at a
// plain start, hidden at once by a key or mouse press, which it consumes.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

namespace velrix {

class SplashWnd : public wxFrame {
public:
  static constexpr int kShowMilliseconds = 1000;

  // Whether the splash may appear (start-up enables it for a plain start).
  static void EnableSplashScreen(bool enable);
  // Shows the one splash window over parent, unless the splash is not
  // enabled, one is already up, or the picture is missing.
  static void ShowSplashScreen(const wxBitmap& bitmap, wxWindow* parent);
  // The application's event filter asks this first: while the splash is up
  // a key or mouse-button press hides it and is consumed (answers
  // wxEventFilter::Event_Processed); everything else answers Event_Skip.
  static int FilterAppEvent(wxEvent& event);
  static bool IsShowing() { return splash_ != nullptr; }
  // Hides the splash now, as its timer does.
  static void HideSplashScreen();

private:
  SplashWnd(const wxBitmap& bitmap, wxWindow* parent);
  void OnPaint(wxPaintEvent& event);

  wxBitmap bitmap_;
  wxTimer timer_;

  static bool enabled_;
  static SplashWnd* splash_;
};

}  // namespace velrix
