// The help keys inside a dialog: which Help button serves a window, and
// what F1 and the click after Shift+F1 do there.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/test_support.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"

namespace {

// A dialog as the sheets are built: a panel with a Help button of its own,
// a panel without one, and the dialog's Help button below them. A press of
// either button is written down by name.
class DialogHelpTest : public testing::Test {
protected:
  void SetUp() override {
    // The handler that was in force is kept for TearDown. The lambda captures this fixture, so it
    // must not stay installed once the test is over.
    previous_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
    dialog = new wxDialog(nullptr, wxID_ANY, "Sample");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    own = new wxPanel(dialog);
    inOwn = new wxTextCtrl(own, wxID_ANY);
    // Both Help buttons carry wxID_HELP, so the id cannot tell them apart and the handler below
    // compares the event's object. A command event climbs from the button through its parents, so
    // the one binding on the dialog hears both.
    ownHelp = new wxButton(own, wxID_HELP);
    auto* ownSizer = new wxBoxSizer(wxHORIZONTAL);
    ownSizer->Add(inOwn);
    ownSizer->Add(ownHelp);
    own->SetSizer(ownSizer);
    plain = new wxPanel(dialog);
    inPlain = new wxTextCtrl(plain, wxID_ANY);
    help = new wxButton(dialog, wxID_HELP);
    sizer->Add(own);
    sizer->Add(plain);
    sizer->Add(help);
    dialog->SetSizerAndFit(sizer);
    dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      pressed.push_back(e.GetEventObject() == help ? "dialog" : e.GetEventObject() == ownHelp ? "panel" : "?");
    }, wxID_HELP);
    dialog->Show();
  }
  void TearDown() override {
    // Destroy schedules a top-level window for deletion; processing the pending events carries it
    // out while the fixture, which the button handler captures, is still alive.
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
    SetMessageHandler(previous_);
  }
  // Builds the key event that a dialog gets before the focused control handles the key. Of the
  // modifiers, Shift and Control are copied and others are dropped.
  static wxKeyEvent Key(wxWindow* target, int modifiers) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.SetEventObject(target);
    return key;
  }

  // The dialog owns the windows below, so these pointers are good until TearDown destroys it.
  wxDialog* dialog = nullptr;
  wxPanel* own = nullptr;
  wxPanel* plain = nullptr;
  wxTextCtrl* inOwn = nullptr;
  wxTextCtrl* inPlain = nullptr;
  wxButton* ownHelp = nullptr;
  wxButton* help = nullptr;
  std::vector<std::string> pressed;
  std::vector<std::string> messages;
  MessageHandler previous_;
};

TEST_F(DialogHelpTest, TheNearestShownEnabledHelpButtonServesAWindow) {
  EXPECT_EQ(DialogHelpButton(inOwn), ownHelp);
  EXPECT_EQ(DialogHelpButton(own), ownHelp);
  EXPECT_EQ(DialogHelpButton(inPlain), help);
  EXPECT_EQ(DialogHelpButton(help), help);
  EXPECT_EQ(DialogHelpButton(dialog), help) << "a panel's button serves only that panel";
  // The steps build on each other: with the panel's button out of use the search moves outwards to
  // the dialog's, and once that is disabled too, nothing is left.
  ownHelp->Disable();
  EXPECT_EQ(DialogHelpButton(inOwn), help) << "a disabled button serves nothing";
  ownHelp->Enable();
  ownHelp->Hide();
  EXPECT_EQ(DialogHelpButton(inOwn), help) << "nor does a hidden one";
  help->Disable();
  EXPECT_EQ(DialogHelpButton(inPlain), nullptr);

  wxFrame frame(nullptr, wxID_ANY, "Frame");
  // Declared after its parent, the button is destroyed first and leaves the frame's child list, so
  // the frame does not delete an object on the stack.
  wxButton inFrame(&frame, wxID_HELP);
  frame.Show();
  EXPECT_EQ(DialogHelpButton(&inFrame), nullptr) << "outside dialogs the frame's help commands serve";
}

TEST_F(DialogHelpTest, AHelpRequestOnAWindowPressesItsHelpButton) {
  // What the click after Shift+F1 sends the window under the pointer.
  const struct {
    wxWindow* clicked;
    const char* pressed;
  } cases[] = {{inOwn, "panel"}, {inPlain, "dialog"}, {help, "dialog"}};
  for (const auto& c : cases) {
    pressed.clear();
    wxWindow* clicked = c.clicked;
    wxHelpEvent request(wxEVT_HELP, clicked->GetId(), wxDefaultPosition, wxHelpEvent::Origin_HelpButton);
    request.SetEventObject(clicked);
    // Here the press happens inside the filter call, so it can be checked without processing
    // pending events, unlike the F1 case. Event_Processed keeps the request from going any
    // further.
    EXPECT_EQ(FilterDialogHelp(request), wxEventFilter::Event_Processed);
    EXPECT_EQ(pressed, std::vector<std::string>{c.pressed});
  }
  // The frame's own windows go on to the frame's help handler.
  wxFrame frame(nullptr, wxID_ANY, "Frame");
  wxHelpEvent request(wxEVT_HELP, frame.GetId(), wxDefaultPosition, wxHelpEvent::Origin_HelpButton);
  request.SetEventObject(&frame);
  EXPECT_EQ(FilterDialogHelp(request), wxEventFilter::Event_Skip);
}

TEST_F(DialogHelpTest, F1InADialogShowsTheHelpOfTheFocusedWindow) {
  wxKeyEvent f1 = Key(inOwn, wxMOD_NONE);
  EXPECT_EQ(FilterDialogHelp(f1), wxEventFilter::Event_Processed);
  EXPECT_TRUE(pressed.empty()) << "the help opens after the key's own handling";
  // The filter has claimed the key but left the press pending; this runs it.
  wxTheApp->ProcessPendingEvents();
  EXPECT_EQ(pressed, std::vector<std::string>{"panel"});

  // Other keys, and F1 with Ctrl, are the dialog's own.
  wxKeyEvent ctrlF1 = Key(inOwn, wxMOD_CONTROL);
  EXPECT_EQ(FilterDialogHelp(ctrlF1), wxEventFilter::Event_Skip);
  wxKeyEvent other(wxEVT_CHAR_HOOK);
  other.m_keyCode = WXK_F2;
  other.SetEventObject(inOwn);
  EXPECT_EQ(FilterDialogHelp(other), wxEventFilter::Event_Skip);
}

TEST_F(DialogHelpTest, ADialogWithoutAHelpButtonShowsTheContentsPage) {
  TempFolder folder;
  const char* old = std::getenv("VELRIX_PROGRAM_DIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. The
  // pointer itself is still used below, to tell an unset variable from an empty one.
  std::string previous = old ? old : "";
  setenv("VELRIX_PROGRAM_DIR", folder.Path().c_str(), 1);
  ownHelp->Disable();
  help->Disable();
  wxKeyEvent f1 = Key(inPlain, wxMOD_NONE);
  // With both buttons disabled none serves the window, yet F1 is still claimed. Only the pending
  // step reports the missing page, and comparing the whole list proves that it does so once.
  EXPECT_EQ(FilterDialogHelp(f1), wxEventFilter::Event_Processed);
  wxTheApp->ProcessPendingEvents();
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(messages, std::vector<std::string>{"The help page \"index.htm\" is not installed."})
      << "the contents page is asked for (this program folder has no help)";
  if (old)
    setenv("VELRIX_PROGRAM_DIR", previous.c_str(), 1);
  else
    unsetenv("VELRIX_PROGRAM_DIR");
}

}  // namespace
