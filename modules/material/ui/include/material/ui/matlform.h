// What the material frame and tree view need of the form shown beside the
// tree. The forms of the material, quantification and multi-layer modules
// implement it; the form's window is its own object (a wxPanel-derived
// class declared with wxDECLARE_DYNAMIC_CLASS), so that MatlFrame::SetForm
// can create it from its class and destroy it with its window.
#pragma once

#include <wx/window.h>

class wxPrintout;
class wxUpdateUIEvent;

namespace material::ui {

class BaseMatlTreeView;

class MatlForm {
public:
  virtual ~MatlForm() = default;

  // Creates the form's window in parent (the frame's right pane) for the
  // given tree view; the form then loads itself (UpdateData(false)) and
  // reads the item to edit from the tree's selection. False when the window
  // could not be made.
  virtual bool CreateForm(wxWindow* parent, wxWindowID id, BaseMatlTreeView* tree) = 0;
  // The form's window (the object itself).
  virtual wxWindow* GetFormWindow() = 0;
  // false: load the controls from the data; true: validate and store them,
  // announcing a change through the tree's MatlChanged. A refusal answers
  // false (the form has shown why and focused the offending control).
  virtual bool UpdateData(bool saveAndValidate) = 0;
  // The document changed: reload (the default loads the controls).
  virtual void OnFormUpdate(wxObject* /*hint*/) { UpdateData(false); }
  // A command (suite number) offered to the form before anybody else:
  // true when the form handled it.
  virtual bool OnFormCommand(int /*command*/) { return false; }
  // The update of a command (suite number): true when the form decided
  // (it enabled or disabled the event itself).
  virtual bool OnFormUpdateCommand(int /*command*/, wxUpdateUIEvent& /*event*/) { return false; }
  // What the print commands print while the form is shown: null leaves
  // printing to the tree view.
  virtual wxPrintout* CreateFormPrintout() { return nullptr; }
};

}  // namespace material::ui
