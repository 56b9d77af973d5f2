// The frame of every material-like document: a splitter with the document's
// tree view (a BaseMatlTreeView) on the left and one form on the right,
// exchanged whenever the tree's selection asks for another editor. The frame
// routes the material commands (add, move, copy, cut, delete, paste,
// refresh, abort, penetration depth) to the tree view.
//
// The splitter is the framework's PaneSplitter with one row and two columns:
// pane (0, 0) the tree control, pane (0, 1) the form's window. A derived
// frame (or the tree view's OnCreate) calls BuildCalFrame after creating the
// frame.
#pragma once

#include <wx/docmdi.h>

#include "material/ui/matlform.h"
#include "platform/resources.h"

class PaneSplitter;

namespace material::ui {

class BaseMatlTreeView;

// Commands of the material frame (suite numbers).
inline constexpr int kIdCmdAbort = 5700;
inline constexpr int kIdCmdMoveUp = 5701;
inline constexpr int kIdCmdMoveDown = 5702;
inline constexpr int kIdCmdAddAnalyte = 5703;
inline constexpr int kIdCmdAddKnown = 5704;
inline constexpr int kIdCmdAddStandard = 5705;
inline constexpr int kIdCmdRefresh = 5706;
inline constexpr int kIdCmdPenetration = 5707;
inline constexpr int kIdCmdEditDelete = 57632;
inline constexpr int kIdCmdEditCopy = 57634;
inline constexpr int kIdCmdEditCut = 57635;
inline constexpr int kIdCmdEditPaste = 57637;

// The wx id of a command of the frame and back: the edit commands take the
// toolkit's stock ids (it takes no id above 32767), the others
// velrix::ToWxId.
int MatlWxId(int command);
int MatlCommandOf(int wxId);
// A menu resource's first popup as a wx menu with those ids.
wxMenu* BuildMatlMenu(const platform::MenuItemData& popup);

class MatlFrame : public wxDocMDIChildFrame {
public:
  MatlFrame() = default;
  MatlFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, wxWindowID id, const wxString& title,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxDEFAULT_FRAME_STYLE);
  ~MatlFrame() override;

  // Creates the splitter, the tree control of treeView in pane (0, 0) (one
  // third of the client width) and a form of formClass in pane (0, 1). False
  // (and no splitter) when either cannot be made. The form is not made
  // current here: SetForm does that.
  bool BuildCalFrame(BaseMatlTreeView* treeView, wxClassInfo* formClass);

  // Replaces the right pane by a new form of formClass; nothing when the pane
  // already holds exactly that class (its unsaved state stays).
  void SetForm(wxClassInfo* formClass);
  MatlForm* GetForm() const { return form_; }
  // The tree view; null before BuildCalFrame.
  BaseMatlTreeView* GetTreeView() const;
  PaneSplitter* GetSplitter() const { return splitter_; }

  // A command of the table above, by suite number, as the menu sends it.
  void DoCommand(int command);
  // Whether that command is enabled now.
  bool IsCommandEnabled(int command) const;

protected:
  // Pane (0, 1) when it holds a form of formClass (or derived); else null.
  MatlForm* GetView(wxClassInfo* formClass) const;

private:
  MatlForm* CreateFormIn(wxClassInfo* formClass, const wxSize& size);
  void OnMenuCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);

  PaneSplitter* splitter_ = nullptr;
  MatlForm* form_ = nullptr;
  BaseMatlTreeView* treeView_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(MatlFrame);
};

}  // namespace material::ui
