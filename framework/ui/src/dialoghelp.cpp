// The help keys inside dialogs (see docframework.h).
#include <wx/button.h>
#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/weakref.h>

#include "kolmmfc/ui/docframework.h"

namespace {

bool IsHelpButton(wxWindow* window) {
  auto* button = wxDynamicCast(window, wxButton);
  return button && button->GetId() == wxID_HELP && button->IsShownOnScreen() && button->IsEnabled();
}

// A Help button among the children of `within` (a button inside a panel of
// its own serves that panel, not its parent).
wxButton* HelpButtonIn(wxWindow* within) {
  for (wxWindow* child : within->GetChildren())
    if (IsHelpButton(child)) return static_cast<wxButton*>(child);
  return nullptr;
}

wxDialog* DialogOf(wxWindow* window) {
  return window ? wxDynamicCast(wxGetTopLevelParent(window), wxDialog) : nullptr;
}

// What the Help button nearest `window` does, as a click on it; the
// contents page when the dialog has none.
void ShowHelpOf(wxWindow* window) {
  wxButton* button = DialogHelpButton(window);
  if (!button) {
    RunHelp(wxString());
    return;
  }
  wxCommandEvent press(wxEVT_BUTTON, wxID_HELP);
  press.SetEventObject(button);
  button->ProcessWindowEvent(press);
}

}  // namespace

wxButton* DialogHelpButton(wxWindow* window) {
  wxDialog* dialog = DialogOf(window);
  if (!dialog) return nullptr;
  for (wxWindow* w = window; w; w = w->GetParent()) {
    if (IsHelpButton(w)) return static_cast<wxButton*>(w);
    if (wxButton* found = HelpButtonIn(w)) return found;
    if (w == dialog) break;
  }
  return nullptr;
}

int FilterDialogHelp(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type != wxEVT_CHAR_HOOK && type != wxEVT_HELP) return wxEventFilter::Event_Skip;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  wxDialog* dialog = DialogOf(window);
  if (!dialog) return wxEventFilter::Event_Skip;
  if (type == wxEVT_HELP) {
    // The click of Shift+F1 (or the toolkit's own help request) on a
    // window of the dialog.
    ShowHelpOf(window);
    return wxEventFilter::Event_Processed;
  }
  const auto& key = static_cast<const wxKeyEvent&>(event);
  const int modifiers = key.GetModifiers();
  if (key.GetKeyCode() != WXK_F1 || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT))
    return wxEventFilter::Event_Skip;
  // After the key's own handling: the help opens a page, or waits for the
  // click in an event loop of its own.
  wxWeakRef<wxWindow> focused(window);
  const bool context = modifiers == wxMOD_SHIFT;
  dialog->CallAfter([dialog, focused, context] {
    if (context) {
      // The click comes back here as a help request on the window under it.
      wxContextHelp ask(dialog);
    } else if (focused) {
      ShowHelpOf(focused.get());
    }
  });
  return wxEventFilter::Event_Processed;
}
