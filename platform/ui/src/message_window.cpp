/*
 * Gives wxWidgets windows a message-style interface: numbered messages go into a control through
 * SendMessage, and notifications go out to its parent through NotifyParent. Two helpers translate
 * wxWidgets mouse state and scroll events into the key flags and scroll codes such controls work
 * with.
 */
#include "platform/ui/message_window.h"

#include <wx/event.h>

namespace platform::ui {

unsigned MouseKeys(const wxMouseState& state)
{
    unsigned keys = 0;
    if (state.LeftIsDown())
        keys |= MK_LBUTTON;
    if (state.RightIsDown())
        keys |= MK_RBUTTON;
    if (state.MiddleIsDown())
        keys |= MK_MBUTTON;
    if (state.ShiftDown())
        keys |= MK_SHIFT;
    if (state.ControlDown())
        keys |= MK_CONTROL;
    return keys;
}

// A chain of tests, since wxWidgets event types are variables and cannot be case labels. Releasing
// the thumb reports the final position; an event type not listed counts as the end of scrolling.
ScrollRequest ScrollRequestOf(const wxScrollWinEvent& event)
{
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_SCROLLWIN_LINEUP)
        return SB_LINEUP;
    if (t == wxEVT_SCROLLWIN_LINEDOWN)
        return SB_LINEDOWN;
    if (t == wxEVT_SCROLLWIN_PAGEUP)
        return SB_PAGEUP;
    if (t == wxEVT_SCROLLWIN_PAGEDOWN)
        return SB_PAGEDOWN;
    if (t == wxEVT_SCROLLWIN_THUMBTRACK)
        return SB_THUMBTRACK;
    if (t == wxEVT_SCROLLWIN_THUMBRELEASE)
        return SB_THUMBPOSITION;
    if (t == wxEVT_SCROLLWIN_TOP)
        return SB_TOP;
    if (t == wxEVT_SCROLLWIN_BOTTOM)
        return SB_BOTTOM;
    return SB_ENDSCROLL;
}

MessageWindow::MessageWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxWindow(parent, id, pos, size, style, name)
{
}

// The base class answers 0 to every message.
std::intptr_t MessageWindow::SendMessage(unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

std::intptr_t MessageWindow::NotifyParent(NotifyHeader& header, unsigned code)
{
    return SendNotify(this, GetParent(), header, code);
}

std::intptr_t SendMessage(wxWindow* window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // The cast gives null for a null window as well as for one of another class, so both get 0. A
    // caller cannot tell that from a control that answered 0.
    auto* control = dynamic_cast<MessageWindow*>(window);
    if (!control)
        return 0;
    return control->SendMessage(msg, wParam, lParam);
}

}  // namespace platform::ui
