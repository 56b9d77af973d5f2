/*
 * Builds wx menus from plain menu data and connects threaded commands to wx documents and the UI
 * thread. Command numbers pass through ToWxId on their way into a menu, so handlers must be bound
 * to the converted ids.
 */
#include "velrix/ui/wxbridge.h"

#include <wx/app.h>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/panelframe.h"

// The panes of a split frame must not carry ids that read as commands: the
// command's update handler would disable them (see PaneSplitter).
static_assert(PaneSplitter::IdFromRowCol(15, 15) < velrix::ToWxId(0) &&
                  PaneSplitter::kPaneFirst > wxID_HIGHEST,
              "pane ids overlap the command numbers or wx's stock ids");

namespace velrix {

namespace {

// Uses only the children; the popup's own text becomes the title where the menu is attached. An
// item with children becomes a submenu and its id is dropped.
void FillMenu(wxMenu& menu, const platform::MenuItemData& popup) {
  for (const auto& item : popup.children) {
    if (item.separator) {
      menu.AppendSeparator();
    } else if (!item.children.empty()) {
      auto* sub = new wxMenu;
      FillMenu(*sub, item);
      menu.AppendSubMenu(sub, wxString::FromUTF8(item.text));
    } else {
      menu.Append(ToWxId(item.id), wxString::FromUTF8(item.text));
    }
  }
}

// Adapts a MyDoc's counted view locks.
class DocLock : public ViewLockTarget {
public:
  explicit DocLock(MyDoc& doc) : doc_(doc) {}
  // viewClass must be a wxClassInfo pointer, as RunThread and HandleTimer pass from the view.
  void SetLockView(const void* viewClass, bool lock) override {
    doc_.SetLockView(const_cast<wxClassInfo*>(static_cast<const wxClassInfo*>(viewClass)), lock);
  }

private:
  MyDoc& doc_;
};

}  // namespace

// The caller owns the menu until it is attached to a bar or another menu.
wxMenu* BuildMenu(const platform::MenuItemData& popup) {
  auto* menu = new wxMenu;
  FillMenu(*menu, popup);
  return menu;
}

wxMenuBar* BuildMenuBar(const MenuBarData& bar) {
  auto* menuBar = new wxMenuBar;
  for (const auto& top : bar) menuBar->Append(BuildMenu(top), wxString::FromUTF8(top.text));
  return menuBar;
}

BaseThreadedCommand::Poster UiThreadPoster() {
  return [](std::function<void()> call) {
    // CallAfter queues the call for the UI thread; with no application left, it is dropped.
    if (wxTheApp) wxTheApp->CallAfter(std::move(call));
  };
}

bool RunThread(BaseThreadedCommand& command, wxDocument& document, wxView& view) {
  auto* doc = dynamic_cast<MyDoc*>(&document);
  if (doc == nullptr) return false;
  // The lock counts live in the MyDoc, so this adapter can be temporary and HandleTimer can make
  // its own.
  DocLock lock(*doc);
  return command.RunThread(lock, view.GetClassInfo());
}

bool HandleTimer(BaseThreadedCommand& command, wxDocument& document, wxView& view) {
  auto* doc = dynamic_cast<MyDoc*>(&document);
  if (doc == nullptr) return false;
  DocLock lock(*doc);
  return command.HandleTimer(lock, view.GetClassInfo());
}

}  // namespace velrix
