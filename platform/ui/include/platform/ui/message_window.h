// The message contract of the suite's own controls. Each control is a
// wxWindow with one typed method per message; SendMessage() dispatches the
// message numbers and argument packing that callers use to those methods, so
// that code which sends numbers keeps working.
#pragma once

#include <cstdint>

#include <wx/window.h>

#include "platform/ui/geometry.h"
#include "platform/ui/notify.h"

namespace platform::ui {

// Message numbers shared by all controls.
constexpr unsigned WM_SETFONT = 0x0030;      // wParam: const wxFont*; low word of lParam: redraw
constexpr unsigned WM_GETFONT = 0x0031;      // result: const wxFont* of the control's font
constexpr unsigned WM_PRINTCLIENT = 0x0318;  // wParam: wxDC* to copy the client area into
constexpr unsigned WM_USER = 0x0400;         // first control message

// Key and button flags of mouse messages.
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;
unsigned MouseKeys(const wxMouseState& state);

// Scroll bars and scroll requests.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;
enum ScrollRequest : int {
    SB_LINELEFT = 0, SB_LINEUP = 0,
    SB_LINERIGHT = 1, SB_LINEDOWN = 1,
    SB_PAGELEFT = 2, SB_PAGEUP = 2,
    SB_PAGERIGHT = 3, SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6, SB_TOP = 6,
    SB_RIGHT = 7, SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
// The scroll request of a wx scroll event, and its thumb position.
ScrollRequest ScrollRequestOf(const wxScrollWinEvent& event);

// Base of the suite's own controls.
class MessageWindow : public wxWindow {
public:
    MessageWindow() = default;
    MessageWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);

    // Dispatches a message to the typed method it names; unknown messages
    // answer 0. Pointers travel in wParam/lParam as in the callers' packing;
    // a null pointer where a record is expected is ignored.
    virtual std::intptr_t SendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

    // Sends a notification record to the parent window and returns its reply.
    std::intptr_t NotifyParent(NotifyHeader& header, unsigned code);

    template <class T>
    static T* Ptr(std::intptr_t lParam) { return reinterpret_cast<T*>(lParam); }
    template <class T>
    static T* PtrW(std::uintptr_t wParam) { return reinterpret_cast<T*>(wParam); }
};

// SendMessage to any window: 0 when the window is null or not one of the
// suite's controls (as a message to no window answers 0).
std::intptr_t SendMessage(wxWindow* window, unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

template <class T>
inline std::intptr_t ToParam(T* p) { return reinterpret_cast<std::intptr_t>(p); }
template <class T>
inline std::uintptr_t ToWParam(T* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace platform::ui
