// The document tree view that runs background analyses.
//
// Every document tree of the material, quantification and multi-layer
// modules derives from BaseTreeView. It hosts a tree control and runs at
// most one BaseThreadedCommand at a time: requests (AnalysisQueueItem) that
// arrive while one runs wait in a first-in first-out queue and start when
// the one before them has ended. The running command is polled from timer 1
// every 250 ms on the user-interface thread.
//
// On this toolkit the view is a wxView and the tree is a wxTreeCtrl that the
// frame places in its left pane (CreateTreeWindow); the tree's notifications
// reach the view's handlers. Commands reach the form shown beside the tree
// in the MatlFrame first (TryBefore), then the view and its document.
// Suite command numbers travel as wx ids through velrix::ToWxId.
#pragma once

#include <wx/docview.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>
#include <vector>

#include "velrix/threadedcommand.h"

class wxMenu;
class wxMDIChildFrame;

namespace material::ui {

class MatlFrame;
class MatlForm;

// One request of background work.
struct AnalysisQueueItem {
  std::string ownerName;  // record that owns the thing to analyse; empty for the material's own
  std::string itemName;   // the thing to analyse (for the material module: the analyte's name)
  int type = -1;          // kind of request, read by CreateThread; -1 none
  bool exitWhenDone = false;    // first flag of SetComplete when this request ends the queue
  bool closeFrame = false;      // second flag of SetComplete
  bool saveOnComplete = false;  // SaveOnComplete runs when the queue empties after this request
  bool saveOption = false;      // the argument of SaveOnComplete
};

// The children of parent in the tree, in order; none for an item that is
// not set.
std::vector<wxTreeItemId> ChildItems(const wxTreeCtrl& tree, const wxTreeItemId& parent);

// Message ids of the view.
inline constexpr int kIdsUnableToStartThread = 5435;
inline constexpr int kIdsAnalysisFailed = 5473;
inline constexpr int kIdsUnableToCreateThread = 5517;
// The poll timer and its period.
inline constexpr int kAnalysisTimerId = 1;
inline constexpr int kAnalysisPollMs = 250;

class BaseTreeView : public wxView {
public:
  BaseTreeView();
  ~BaseTreeView() override;

  // Creates the tree control in parent (the frame's left pane) with buttons,
  // lines, lines at the root, label editing and a visible selection, and
  // binds its notifications to this view.
  wxTreeCtrl* CreateTreeWindow(wxWindow* parent, wxWindowID id);
  wxTreeCtrl* GetTreeCtrl() const { return tree_; }

  // Starts the request now when no command runs, else queues a copy.
  void StartAnalysis(const AnalysisQueueItem& item, bool showMessages);
  // One poll: true when the command had ended and its end was handled.
  bool HandleThread();
  // Timer 1 polls; other ids do nothing.
  void OnTimer(int id);
  // Drops queued requests of type and aborts the running one of that type.
  void KillAnalysis(int type);
  // Aborts the running command, if any (it ends through HandleThread).
  void SetAbort();
  bool IsAnalysing() const { return command_ != nullptr || !queue_.empty(); }
  bool IsTypeAnalysing(int type) const;
  // The top-level ancestor of item (item itself at the top; null stays null).
  wxTreeItemId FindItemRoot(const wxTreeItemId& item) const;

  // The MatlFrame of the document's first view; null when it is none.
  MatlFrame* GetMatlFrame() const;
  // That frame's form when it is of formClass (or derived); null else.
  MatlForm* GetForm(wxClassInfo* formClass) const;
  // That frame's form, whatever its class.
  MatlForm* GetForm() const;

  // The last request that started (type 0 once its command ended).
  const AnalysisQueueItem& GetCurrent() const { return current_; }
  const std::vector<AnalysisQueueItem>& GetQueue() const { return queue_; }
  bool IsShowMessages() const { return showMessages_; }

  // Right click on item: selects it (unless the selection change is
  // refused) and tracks its context menu at pos (client coordinates). An
  // invalid item shows nothing and leaves the selection alone.
  void OnRclick(const wxTreeItemId& item, const wxPoint& pos);
  // Selects item for a context menu; false when nothing is hit or the tree
  // refused the new selection.
  bool SelectForContextMenu(const wxTreeItemId& item);

  // BuildTree, then the current root is expanded.
  void OnInitialUpdate();

  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC*) override {}

protected:
  // Builds the command of a request; null when it cannot be served now.
  // The view takes ownership of what it returns.
  virtual velrix::BaseThreadedCommand* CreateThread(const AnalysisQueueItem& item) = 0;
  // The popup menu for item; null shows nothing.
  virtual std::unique_ptr<wxMenu> LoadContextMenu(const wxTreeItemId& item) = 0;
  // Fills the tree from the document.
  virtual void BuildTree() = 0;
  virtual void SaveOnComplete(bool /*option*/) {}
  // The root item to expand after BuildTree.
  virtual wxTreeItemId GetCurrentRootItem() = 0;
  // Called once the tree control exists (image lists and the like).
  virtual void OnCreateTree() {}

  // The end of a queue of work (or a request that did not start): the
  // application's completion of an automated run. The default hands the
  // flags to the handler installed with SetAnalysisCompleteHandler.
  virtual void SetComplete(bool exitWhenDone, bool closeFrame, const char* text);
  // A message box with an OK button.
  virtual void ShowMessage(const wxString& text, const wxString& caption);

  bool RunThread(velrix::BaseThreadedCommand* command, bool showMessages);
  bool StartThread(const AnalysisQueueItem& item, bool showMessages);
  bool IsThreadRunning() const { return command_ != nullptr; }
  bool IsThreadAbort() const { return command_ != nullptr && command_->IsAbort(); }
  velrix::BaseThreadedCommand* GetCommand() const { return command_.get(); }
  // The view's MDI child frame (parent, grandparent or great-grandparent of
  // the tree); null when none is.
  wxMDIChildFrame* GetTitleFrame() const;

  // Tree helpers; labels compare exactly (case-sensitive). Null when
  // nothing matches.
  wxTreeItemId FindItem(const wxString& text) const;
  wxTreeItemId FindSubItem(const wxTreeItemId& parent, const wxString& text) const;
  wxTreeItemId FindSelectedRoot() const;
  void DeleteSubItems(const wxTreeItemId& item);
  // The item's index among its siblings; false for a null item.
  bool GetCountPos(const wxTreeItemId& item, int& pos) const;

  // Has the frame's form store its fields (before a command runs): true
  // when it stored them, had none, or the command (wx id) is one that runs
  // even so (abort, close, help, the window list). A refusal has shown the
  // form's message.
  bool CommitForm(int wxId);
  // Stores the form's fields and offers command events to the form first.
  bool TryBefore(wxEvent& event) override;

  wxTreeCtrl* tree_ = nullptr;

private:
  void ArmTimer();

  velrix::ThreadedCommandPtr command_;
  bool showMessages_ = true;
  bool committing_ = false;
  AnalysisQueueItem current_;
  std::vector<AnalysisQueueItem> queue_;
  wxTimer timer_;
};

// What the end of an automated run does in this program: exitWhenDone,
// closeFrame, the failure text (null for none) and the view. Empty: nothing.
using AnalysisCompleteHandler = void (*)(bool exitWhenDone, bool closeFrame, const char* text, BaseTreeView* view);
void SetAnalysisCompleteHandler(AnalysisCompleteHandler handler);

// Aborts the running command of every BaseTreeView of every open document
// (the module's abort hook); does not wait for them to end.
bool AbortAllTreeViews();

// A string of the material windows by id.
wxString LoadTreeString(int id);

}  // namespace material::ui
