/*
 * One static pointer stands for the window: ShowSplashScreen sets it, and the one-shot timer, a
 * filtered press or a direct call ends in HideSplashScreen, which clears it.
 */
#include "velrix/ui/splashwnd.h"

#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>

namespace velrix {

bool SplashWnd::enabled_ = false;
SplashWnd* SplashWnd::splash_ = nullptr;

void SplashWnd::EnableSplashScreen(bool enable) { enabled_ = enable; }

void SplashWnd::ShowSplashScreen(const wxBitmap& bitmap, wxWindow* parent) {
  // A refused call is not remembered, so enabling must come first.
  if (!enabled_ || splash_ != nullptr || !bitmap.IsOk()) return;
  splash_ = new SplashWnd(bitmap, parent);
  splash_->Show();
  // Paints now instead of waiting for the event loop.
  splash_->Update();
}

SplashWnd::SplashWnd(const wxBitmap& bitmap, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, bitmap.GetSize(),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | (parent ? wxFRAME_FLOAT_ON_PARENT : 0)),
      bitmap_(bitmap),
      timer_(this) {
  SetClientSize(bitmap.GetSize());
  SetCursor(*wxSTANDARD_CURSOR);
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  CentreOnScreen();
  Bind(wxEVT_PAINT, &SplashWnd::OnPaint, this);
  Bind(wxEVT_TIMER, [](wxTimerEvent&) { HideSplashScreen(); });
  timer_.StartOnce(kShowMilliseconds);
}

void SplashWnd::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.DrawBitmap(bitmap_, 0, 0);
}

void SplashWnd::HideSplashScreen() {
  SplashWnd* splash = splash_;
  if (splash == nullptr) return;
  // Cleared before the teardown, so a repeated call returns early and IsShowing is already false.
  splash_ = nullptr;
  splash->timer_.Stop();
  wxWindow* parent = splash->GetParent();
  splash->Hide();
  // Destroy defers deleting a frame, so its own timer handler can finish first.
  splash->Destroy();
  if (parent) parent->Refresh();
}

int SplashWnd::FilterAppEvent(wxEvent& event) {
  if (splash_ == nullptr) return wxEventFilter::Event_Skip;
  const wxEventType type = event.GetEventType();
  // Releases and mouse moves pass through and leave the splash up.
  if (type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK || type == wxEVT_LEFT_DOWN ||
      type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN) {
    HideSplashScreen();
    return wxEventFilter::Event_Processed;
  }
  return wxEventFilter::Event_Skip;
}

}  // namespace velrix
