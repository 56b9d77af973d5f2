/*
 * Runs analysis commands for a tree view one at a time in the background, and passes menu commands
 * through the form that belongs to the same document. A started command is held in command_ and
 * polled by a one-shot timer, while items that arrive meanwhile wait in queue_. The poll that
 * finds the command finished reports a failure, drops the command, and then starts the next item
 * or calls the completion handler. Menu events go through TryBefore, which stores the form's
 * fields before the command runs. tree_ becomes null when the tree window is destroyed, so the
 * helpers test it first.
 */
#include "material/ui/basetreeview.h"

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "kolmmfc/modutil.h"
#include "material/abortall.h"
#include "material/failurereport.h"
#include "material/ui/materialframe.h"
#include "material/ui/treeresources.h"
#include "velrix/ui/wxbridge.h"

namespace material::ui {

namespace {

// One handler is shared by the tree views; while it is null, SetComplete does nothing.
AnalysisCompleteHandler completeHandler = nullptr;

// The module's abort hook reaches the open tree views through this
// handler, installed when the window library loads.
struct AbortRegistration {
  AbortRegistration() {
    SetAbortAllHandler([] { AbortAllTreeViews(); });
  }
  // An empty handler replaces the lambda, so the abort hook no longer leads into this library once
  // its static objects are gone.
  ~AbortRegistration() { SetAbortAllHandler({}); }
};
const AbortRegistration abortRegistration;

}  // namespace

void SetAnalysisCompleteHandler(AnalysisCompleteHandler handler) { completeHandler = handler; }

// The resource text is UTF-8. An unknown id gives an empty string and no error.
wxString LoadTreeString(int id) {
  const std::string* text = GetTreeResources().FindString(id);
  return text ? wxString::FromUTF8(*text) : wxString();
}

// Only asks the running commands to stop and returns at once; each view's timer collects its own
// command later. The result is true in every case, also without a document manager.
bool AbortAllTreeViews() {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr) return true;
  for (wxDocument* doc : manager->GetDocumentsVector()) {
    for (wxView* view : doc->GetViewsVector()) {
      auto* tree = dynamic_cast<BaseTreeView*>(view);
      if (tree != nullptr && tree->IsAnalysing()) tree->SetAbort();
    }
  }
  return true;
}

BaseTreeView::BaseTreeView() : timer_(this, kAnalysisTimerId) {
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) { OnTimer(event.GetId()); });
}

BaseTreeView::~BaseTreeView() {
  // The timer stops first, so that no poll can reach the command while it is torn down.
  timer_.Stop();
  // The command (if a close got past the document's lock) is aborted and
  // joined by its owning pointer.
  command_.reset();
  // The tree's handlers reach this view: the tree goes with it.
  if (tree_ != nullptr) {
    wxTreeCtrl* tree = tree_;
    // Cleared before Destroy, so that the destroy handler bound in CreateTreeWindow finds null and
    // leaves the view's state alone.
    tree_ = nullptr;
    tree->Destroy();
  }
}

bool BaseTreeView::OnCreate(wxDocument* doc, long flags) { return wxView::OnCreate(doc, flags); }

wxTreeCtrl* BaseTreeView::CreateTreeWindow(wxWindow* parent, wxWindowID id) {
  tree_ = new wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE | wxTR_HIDE_ROOT |
                             wxBORDER_SUNKEN);
  // The root is hidden by wxTR_HIDE_ROOT, so its children appear as the top level. It has to exist
  // before OnCreateTree: FindItem searches its children and FindItemRoot stops just below it.
  tree_->AddRoot(wxString());
  tree_->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [this](wxTreeEvent& event) {
    OnRclick(event.GetItem(), event.GetPoint());
  });
  tree_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    // Destroy events propagate up from child windows, such as the editor of a label, so the object
    // is compared before the tree counts as gone.
    if (tree_ != nullptr && event.GetEventObject() == tree_) tree_ = nullptr;
    event.Skip();
  });
  OnCreateTree();
  return tree_;
}

void BaseTreeView::OnInitialUpdate() {
  BuildTree();
  const wxTreeItemId root = GetCurrentRootItem();
  if (tree_ && root.IsOk()) tree_->Expand(root);
}

// --- queue -----------------------------------------------------------------

void BaseTreeView::StartAnalysis(const AnalysisQueueItem& item, bool showMessages) {
  // command_ alone decides: it stays set until HandleThread has collected the command, so a
  // finished command that is not yet collected still makes a new item wait. showMessages matters
  // only for an item that starts at once; a queued one takes the setting of the run before it.
  if (!command_)
    StartThread(item, showMessages);
  else
    queue_.push_back(item);
}

// On true the view owns the command and deletes it after completion. On false, whether for a null
// pointer, a command already running or a failed start, ownership stays with the caller.
bool BaseTreeView::RunThread(velrix::BaseThreadedCommand* command, bool showMessages) {
  if (command_ || command == nullptr) return false;
  command_.reset(command);
  command->SetPoster(velrix::UiThreadPoster());
  wxDocument* doc = GetDocument();
  if (doc == nullptr || !velrix::RunThread(*command, *doc, *this)) {
    // The caller still owns a command that did not start.
    command_.release();
    return false;
  }
  showMessages_ = showMessages;
  ArmTimer();
  return true;
}

bool BaseTreeView::StartThread(const AnalysisQueueItem& item, bool showMessages) {
  wxString failure;
  try {
    velrix::BaseThreadedCommand* command = CreateThread(item);
    if (command != nullptr) {
      if (RunThread(command, showMessages)) {
        current_ = item;
        return true;
      }
      failure = LoadTreeString(kIdsUnableToStartThread);
      // RunThread has left the command with this method, so the temporary owner deletes it here.
      velrix::ThreadedCommandPtr discard(command);
    }
  } catch (...) {
    failure = LoadTreeString(kIdsUnableToCreateThread);
  }
  if (showMessages) {
    wxMDIChildFrame* frame = GetTitleFrame();
    ShowMessage(failure, frame ? frame->GetTitle() : wxString());
  }
  if (wxTheApp) wxTheApp->ProcessIdle();
  // The string is kept in a variable because SetComplete receives a bare pointer into it. A
  // command that CreateThread declined to make, with null, leaves the text empty, and the handler
  // then gets null.
  const std::string text = failure.utf8_string();
  SetComplete(current_.exitWhenDone, current_.closeFrame, text.empty() ? nullptr : text.c_str());
  return false;
}

// One poll step. It returns false while the command still works, after arming the timer again, and
// true once the command is collected. The one-shot timer keeps polls from piling up behind a slow
// step or an open message box.
bool BaseTreeView::HandleThread() {
  if (!command_) return false;
  timer_.Stop();
  wxDocument* doc = GetDocument();
  if (doc == nullptr || !velrix::HandleTimer(*command_, *doc, *this)) {
    ArmTimer();
    return false;
  }
  current_.type = 0;
  const bool failed = command_->IsFail();
  // An aborted or failed command takes the items waiting behind it along. This comes before the
  // message, so an item requested while the box is open is kept: command_ is still set then, which
  // sends the item to the queue, and the loop below starts it.
  if (command_->IsAbort() || failed) queue_.clear();
  wxString text;
  if (failed) {
    text = LoadTreeString(kIdsAnalysisFailed);
    // The command's own account: which groups of peaks, over which
    // energies, and why.
    if (const auto* report = dynamic_cast<const material::FailureReport*>(command_.get())) {
      const std::string why = report->FailureText();
      if (!why.empty()) text += "\n\n" + wxString::FromUTF8(why);
    }
    if (showMessages_) ShowMessage(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString());
  }
  command_.reset();

  // Saving and the completion call wait until the queue is empty, and use the options of the item
  // that ran last.
  if (queue_.empty()) {
    if (current_.saveOnComplete) SaveOnComplete(current_.saveOption);
    if (wxTheApp) wxTheApp->ProcessIdle();
    const std::string utf8 = text.utf8_string();
    SetComplete(current_.exitWhenDone, current_.closeFrame, failed ? utf8.c_str() : nullptr);
  } else {
    while (!queue_.empty()) {
      // Copied, because erase destroys the element. An item that fails to start is reported by
      // StartThread and the loop tries the next; the first that starts ends the loop.
      const AnalysisQueueItem next = queue_.front();
      queue_.erase(queue_.begin());
      if (StartThread(next, showMessages_)) break;
    }
  }
  return true;
}

void BaseTreeView::OnTimer(int id) {
  if (id == kAnalysisTimerId) HandleThread();
}

void BaseTreeView::ArmTimer() { timer_.Start(kAnalysisPollMs, wxTIMER_ONE_SHOT); }

void BaseTreeView::KillAnalysis(int type) {
  // Walks backwards so that erasing cannot skip an element. With queued types 2, 1, 2 and type 2
  // to kill, the last goes first, then 1 is kept, then the first goes, which leaves 1.
  for (auto it = queue_.end(); it != queue_.begin();) {
    --it;
    if (it->type == type) it = queue_.erase(it);
  }
  if (current_.type == type && command_) command_->SetAbort();
}

void BaseTreeView::SetAbort() {
  if (command_) command_->SetAbort();
}

bool BaseTreeView::IsTypeAnalysing(int type) const {
  // HandleThread sets the current type to 0 when a command is finished, so the last item no longer
  // counts as running.
  if (current_.type == type) return true;
  return std::any_of(queue_.begin(), queue_.end(), [type](const AnalysisQueueItem& q) { return q.type == type; });
}

void BaseTreeView::SetComplete(bool exitWhenDone, bool closeFrame, const char* text) {
  if (completeHandler) completeHandler(exitWhenDone, closeFrame, text, this);
}

void BaseTreeView::ShowMessage(const wxString& text, const wxString& caption) {
  // The text is offered to ClientRequest first; a box appears only if that does not take it.
  if (ClientRequest::Answer(text.utf8_string())) return;
  wxMessageBox(text, caption, wxOK, tree_ ? wxGetTopLevelParent(tree_) : nullptr);
}

// --- frame and form ----------------------------------------------------------

MatlFrame* BaseTreeView::GetMatlFrame() const {
  // Goes through the document's first view, so that every view of one document arrives at the same
  // frame and form.
  wxDocument* doc = GetDocument();
  if (doc == nullptr) return nullptr;
  wxView* first = doc->GetFirstView();
  if (first == nullptr) return nullptr;
  return dynamic_cast<MatlFrame*>(first->GetFrame());
}

MatlForm* BaseTreeView::GetForm() const {
  MatlFrame* frame = GetMatlFrame();
  return frame ? frame->GetForm() : nullptr;
}

// Returns the form only if its window is of the given class or derived from it, so the caller can
// rely on the type.
MatlForm* BaseTreeView::GetForm(wxClassInfo* formClass) const {
  MatlForm* form = GetForm();
  if (form == nullptr || formClass == nullptr) return nullptr;
  wxWindow* window = form->GetFormWindow();
  return window && window->IsKindOf(formClass) ? form : nullptr;
}

namespace {

// Commands that run even while the form refuses what it holds: they stop
// work, close windows or show help, and touch none of the form's data.
bool RunsDespiteRefusedForm(int wxId) {
  switch (wxId) {
    case wxID_HELP:
    case wxID_HELP_CONTENTS:
    case wxID_HELP_CONTEXT:
    case wxID_HELP_INDEX:
    case wxID_ABOUT:
    case wxID_CLOSE:
    case wxID_CLOSE_ALL:
    case wxID_EXIT: return true;
    default: break;
  }
  if (wxId >= wxID_MDI_WINDOW_FIRST && wxId <= wxID_MDI_WINDOW_LAST) return true;
  return MatlCommandOf(wxId) == kIdCmdAbort;
}

}  // namespace

bool BaseTreeView::CommitForm(int wxId) {
  MatlForm* form = GetForm();
  // The committing_ flag stops recursion: a menu event that arrives while the form is storing, for
  // example from a message box, passes without a second store.
  if (form == nullptr || committing_) return true;
  // The form stores what its fields hold; a store can rebuild the tree or
  // replace the form, so nothing of it is used afterwards.
  committing_ = true;
  const bool stored = form->UpdateData(true);
  committing_ = false;
  return stored || RunsDespiteRefusedForm(wxId);
}

bool BaseTreeView::TryBefore(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // A value typed into a field is stored before any command runs, so that
  // the command works on it (the user need not leave the field first); a
  // value the form refuses stops the command, with the form's message.
  if (type == wxEVT_MENU && !CommitForm(event.GetId())) return true;
  if (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) {
    // The form is looked up anew, since CommitForm may have replaced it. It sees the command
    // before the view does, and a true result ends the handling there.
    if (MatlForm* form = GetForm()) {
      const int command = MatlCommandOf(event.GetId());
      if (type == wxEVT_MENU && form->OnFormCommand(command)) return true;
      if (type == wxEVT_UPDATE_UI && form->OnFormUpdateCommand(command, static_cast<wxUpdateUIEvent&>(event)))
        return true;
    }
  }
  return wxView::TryBefore(event);
}

wxMDIChildFrame* BaseTreeView::GetTitleFrame() const {
  wxWindow* window = tree_ ? tree_->GetParent() : nullptr;
  // Looks at the tree's parent and at most two windows above it; null means no child frame lies
  // that near.
  for (int level = 0; level < 3 && window != nullptr; ++level, window = window->GetParent()) {
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(window)) return frame;
  }
  return nullptr;
}

// --- context menu --------------------------------------------------------------

bool BaseTreeView::SelectForContextMenu(const wxTreeItemId& item) {
  if (!tree_ || !item.IsOk()) return false;
  // An item already selected is not selected again, which would do needless work. The selection is
  // read back because a handler can veto the change, and the menu must not open for an item that
  // is not selected.
  if (tree_->GetSelection() != item) tree_->SelectItem(item);
  return tree_->GetSelection() == item;
}

void BaseTreeView::OnRclick(const wxTreeItemId& item, const wxPoint& pos) {
  if (!SelectForContextMenu(item)) return;
  // Repaints now, because PopupMenu returns only when the menu is dismissed. The menu stays owned
  // by popup, as PopupMenu takes no ownership.
  tree_->Update();
  std::unique_ptr<wxMenu> popup = LoadContextMenu(item);
  if (popup) tree_->PopupMenu(popup.get(), pos);
}

// --- tree helpers -------------------------------------------------------------

wxTreeItemId BaseTreeView::FindItemRoot(const wxTreeItemId& item) const {
  if (!tree_ || !item.IsOk()) return {};
  const wxTreeItemId hidden = tree_->GetRootItem();
  wxTreeItemId at = item;
  // Climbs until the parent is the hidden root, so a top-level item yields itself and a deeper one
  // its top-level ancestor.
  for (wxTreeItemId parent = tree_->GetItemParent(at); parent.IsOk() && parent != hidden;
       parent = tree_->GetItemParent(at))
    at = parent;
  return at;
}

wxTreeItemId BaseTreeView::FindSubItem(const wxTreeItemId& parent, const wxString& text) const {
  if (!tree_ || !parent.IsOk()) return {};
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(parent, cookie); child.IsOk();
       child = tree_->GetNextChild(parent, cookie)) {
    if (tree_->GetItemText(child) == text) return child;
  }
  return {};
}

// Returns a copy of the list, so a caller can change the tree while it walks the result, which the
// cookie of a live iteration does not allow.
std::vector<wxTreeItemId> ChildItems(const wxTreeCtrl& tree, const wxTreeItemId& parent) {
  std::vector<wxTreeItemId> out;
  if (!parent.IsOk()) return out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
    out.push_back(c);
  return out;
}

wxTreeItemId BaseTreeView::FindItem(const wxString& text) const {
  return tree_ ? FindSubItem(tree_->GetRootItem(), text) : wxTreeItemId();
}

wxTreeItemId BaseTreeView::FindSelectedRoot() const {
  return tree_ ? FindItemRoot(tree_->GetSelection()) : wxTreeItemId();
}

void BaseTreeView::DeleteSubItems(const wxTreeItemId& item) {
  if (tree_ && item.IsOk()) tree_->DeleteChildren(item);
}

bool BaseTreeView::GetCountPos(const wxTreeItemId& item, int& pos) const {
  if (!tree_ || !item.IsOk()) return false;
  // Counts the earlier siblings, so the first child has position 0. pos is left untouched when the
  // result is false.
  pos = 0;
  for (wxTreeItemId prev = tree_->GetPrevSibling(item); prev.IsOk(); prev = tree_->GetPrevSibling(prev)) ++pos;
  return true;
}

}  // namespace material::ui
