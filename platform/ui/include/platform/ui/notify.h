// Notifications from a control to its parent window: one wx event type that
// carries the control's notification record (a structure that starts with a
// NotifyHeader), and the parent's reply.
#pragma once

#include <cstdint>

#include <wx/event.h>

class wxWindow;

namespace platform::ui {

// The head of every notification record: the sender, its id and the code.
struct NotifyHeader {
    wxWindow* window = nullptr;
    int id = 0;
    unsigned code = 0;
};

// The event a control sends to its parent. Handlers read the record with
// Record<T>() (T a record type whose first member is a NotifyHeader, or the
// header itself), and answer with SetReply(); Veto() answers "refused" (a
// reply of 1 unless a reply was set) for codes whose contract says so.
class ControlNotifyEvent : public wxNotifyEvent {
public:
    ControlNotifyEvent(wxEventType type = wxEVT_NULL, int id = 0, NotifyHeader* header = nullptr);

    NotifyHeader* Header() const { return header_; }
    unsigned Code() const { return header_ ? header_->code : 0; }
    wxWindow* Sender() const { return header_ ? header_->window : nullptr; }

    template <class T>
    T* Record() const { return reinterpret_cast<T*>(header_); }

    void SetReply(std::intptr_t reply) { reply_ = reply; replySet_ = true; }
    std::intptr_t GetReply() const { return reply_; }
    bool HasReply() const { return replySet_; }
    void Veto() { wxNotifyEvent::Veto(); if (!replySet_) reply_ = 1; }

    wxEvent* Clone() const override { return new ControlNotifyEvent(*this); }

private:
    NotifyHeader* header_ = nullptr;
    std::intptr_t reply_ = 0;
    bool replySet_ = false;
};

wxDECLARE_EVENT(EVT_CONTROL_NOTIFY, ControlNotifyEvent);

// Sends a notification record to `parent` (only to it, not further up):
// fills in window, id and code and returns the reply (0 when nobody answers
// or there is no parent).
std::intptr_t SendNotify(wxWindow* sender, wxWindow* parent, NotifyHeader& header, unsigned code);

}  // namespace platform::ui

#define EVT_CONTROL_NOTIFY_HANDLER(id, fn) \
    wx__DECLARE_EVT1(platform::ui::EVT_CONTROL_NOTIFY, id, wxEVENT_HANDLER_CAST(ControlNotifyEventFunction, fn))
typedef void (wxEvtHandler::*ControlNotifyEventFunction)(platform::ui::ControlNotifyEvent&);
