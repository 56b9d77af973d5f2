// Where the application core meets the toolkit: the one mapping of the
// suite's command numbers into wx ids, menus built from menu data, the
// update event seen as a CmdUI, and worker commands run for a document and
// view.
#pragma once

#include <wx/docview.h>
#include <wx/event.h>
#include <wx/menu.h>

#include "velrix/coreresources.h"
#include "velrix/modules.h"
#include "velrix/threadedcommand.h"

namespace velrix {

// wx keeps 4999-5999 for its stock items, so every suite command number is
// moved by this offset at the toolkit boundary, and only here.
inline constexpr int kWxCommandOffset = 20000;
constexpr int ToWxId(int command) { return command + kWxCommandOffset; }
constexpr int FromWxId(int wxId) { return wxId - kWxCommandOffset; }
inline constexpr int kWxFirstModuleId = ToWxId(kFirstModuleCommand);
inline constexpr int kWxLastModuleId = ToWxId(kLastModuleCommand);

// A popup (its children) as a wx menu; ids mapped with ToWxId.
wxMenu* BuildMenu(const platform::MenuItemData& popup);
// Every top-level item as a menu of the bar, titled with its text.
wxMenuBar* BuildMenuBar(const MenuBarData& bar);

// The update event of one command as the modules see it.
class WxCmdUI : public CmdUI {
public:
  explicit WxCmdUI(wxUpdateUIEvent& event) : event_(event) {}
  unsigned GetId() const override { return static_cast<unsigned>(FromWxId(event_.GetId())); }
  void Enable(bool on) override { event_.Enable(on); }
  void SetCheck(int state) override { event_.Check(state != 0); }
  void SetText(const std::string& text) override { event_.SetText(wxString::FromUTF8(text)); }

private:
  wxUpdateUIEvent& event_;
};

// Queues calls on the user-interface thread (wxApp::CallAfter).
BaseThreadedCommand::Poster UiThreadPoster();

// Runs and polls a command for a document and view: false when the
// document is not a MyDoc (nothing is locked then). The view's class is the
// lock.
bool RunThread(BaseThreadedCommand& command, wxDocument& document, wxView& view);
bool HandleTimer(BaseThreadedCommand& command, wxDocument& document, wxView& view);

}  // namespace velrix
