/*
 * Delivers a control's notification record to its parent as a wxWidgets event and returns the
 * parent's reply, all within one call.
 */
#include "platform/ui/notify.h"

#include <wx/window.h>

namespace platform::ui {

wxDEFINE_EVENT(EVT_CONTROL_NOTIFY, ControlNotifyEvent);

ControlNotifyEvent::ControlNotifyEvent(wxEventType type, int id, NotifyHeader* header)
    : wxNotifyEvent(type, id), header_(header)
{
}

std::intptr_t SendNotify(wxWindow* sender, wxWindow* parent, NotifyHeader& header, unsigned code)
{
    header.window = sender;
    header.id = sender ? sender->GetId() : 0;
    header.code = code;
    if (!parent)
        return 0;
    // The event only points at the caller's record, so what a handler writes there is visible to
    // the sender afterwards. A handler must not keep the pointer, as the record may end with the
    // call.
    ControlNotifyEvent event(EVT_CONTROL_NOTIFY, header.id, &header);
    event.SetEventObject(sender);
    // A notification goes to the parent only, as a window notification does.
    event.StopPropagation();
    parent->GetEventHandler()->ProcessEvent(event);
    return event.GetReply();
}

}  // namespace platform::ui
