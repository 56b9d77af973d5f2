/*
 * Connects the material forms to the tree of a material window. A TreeFormHost answers a form's
 * questions from the tree and passes its changes back, and each pane is a panel that owns such a
 * host and holds one view. SelectionOf reduces the tree selection to a folder and a position,
 * SelectionFormClass turns that into the class of a pane, and ShowSelectionForm hands the class to
 * the frame. CreateForm must have run before a pane has a view to load or save.
 */
#include "material/ui/formpanes.h"

#include <wx/sizer.h>

#include "material/ui/calforms.h"
#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"

namespace material::ui {

// The base pane has class information but cannot be created by name or class. The panes below it
// can, which lets the rest of the code choose a form by passing a wxClassInfo pointer.
wxIMPLEMENT_ABSTRACT_CLASS(FormPane, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(NoMatlPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(AnalytePane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(KnownPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(StandardPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalMaterialPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalStandardPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalStandardsPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalNoPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalFPPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(AlphaPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(tPolyPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalSourcePane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalOpticsPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalDetectorPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalAnalyteAlphaPane, FormPane);
wxIMPLEMENT_DYNAMIC_CLASS(CalAnalyteTPolyPane, FormPane);

// --- the host over the tree ------------------------------------------------------

BaseMaterial* TreeFormHost::GetMatl() { return tree_ ? tree_->GetMatl() : nullptr; }

BaseMaterialCal* TreeFormHost::GetBaseCalMatl() { return tree_ ? tree_->GetBaseCalMatl() : nullptr; }

namespace {

// A position of -1 means that no entry inside a folder is selected: the folder item itself, the
// root or nothing usable.
struct Selection {
  MaterialFolder folder = MaterialFolder::None;
  int position = -1;
};

// Reads the selection afresh on each call, so nothing has to be kept in step with the tree. With
// pos 2 under the standards item the result is Standards and 2; with the standards item itself
// selected it is Standards and -1.
Selection SelectionOf(const BaseMatlTreeView* tree) {
  Selection s;
  wxTreeItemId parent;
  int pos = 0;
  if (tree == nullptr || tree->GetTreeCtrl() == nullptr || !tree->GetSelectedType(parent, pos)) return s;
  const wxTreeItemId selected = tree->GetTreeCtrl()->GetSelection();
  const std::pair<wxTreeItemId, MaterialFolder> folders[] = {{tree->GetAnalytesItem(), MaterialFolder::Analytes},
                                                             {tree->GetKnownsItem(), MaterialFolder::Knowns},
                                                             {tree->GetStandardsItem(), MaterialFolder::Standards}};
  if (selected == tree->GetRootItem()) {
    s.folder = MaterialFolder::Material;
    return s;
  }
  for (const auto& [item, folder] : folders) {
    // A folder item that is not valid is skipped, so an invalid parent id cannot match it.
    if (!item.IsOk()) continue;
    if (selected == item) {
      s.folder = folder;
      return s;
    }
    // Only direct children of a folder count. An item whose parent is none of the three folders
    // ends in the default result, None and -1.
    if (parent == item) {
      s.folder = folder;
      s.position = pos;
      return s;
    }
  }
  return s;
}

}  // namespace

MaterialFolder TreeFormHost::GetSelectedFolder() const { return SelectionOf(tree_).folder; }

int TreeFormHost::GetSelectedPosition() const { return SelectionOf(tree_).position; }

// Changes only the text shown in the tree; the name in the material is left to the caller.
void TreeFormHost::SetSelectedLabel(const std::string& label) {
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  if (ctrl && ctrl->GetSelection().IsOk()) ctrl->SetItemText(ctrl->GetSelection(), wxString::FromUTF8(label));
}

void TreeFormHost::SetRootLabel(const std::string& label) {
  wxTreeCtrl* ctrl = tree_ ? tree_->GetTreeCtrl() : nullptr;
  if (ctrl && tree_->GetRootItem().IsOk()) ctrl->SetItemText(tree_->GetRootItem(), wxString::FromUTF8(label));
}

// Without a tree the answer is no, so a name is never accepted unchecked.
bool TreeFormHost::CanUseMaterialName(const std::string& name) {
  return tree_ != nullptr && tree_->CanUseMaterialName(name.c_str());
}

// The window passed by the form is ignored and sender_ is reported in its place. A null newName is
// passed on as null, which keeps "no new name" distinct from an empty one.
void TreeFormHost::MatlChanged(const std::string* newName, wxWindow*) {
  if (tree_) tree_->MatlChanged(newName ? newName->c_str() : nullptr, sender_);
}

velrix::SourceStruct* TreeFormHost::GetSource() { return tree_ ? tree_->GetSource() : nullptr; }
velrix::OpticsStruct* TreeFormHost::GetOptics() { return tree_ ? tree_->GetOptics() : nullptr; }
velrix::DetectorStruct* TreeFormHost::GetDetector() { return tree_ ? tree_->GetDetector() : nullptr; }
// Without a tree the label comes back unchanged, so a form can still show it.
wxString TreeFormHost::IntensityLabel(const wxString& label) { return tree_ ? tree_->IntensityLabel(label) : label; }

void TreeFormHost::SetSource(const velrix::SourceStruct& source) {
  if (tree_) tree_->SetSource(source);
}

void TreeFormHost::SetOptics(const velrix::OpticsStruct& optics) {
  if (tree_) tree_->SetOptics(optics);
}

void TreeFormHost::SetDetector(const velrix::DetectorStruct& detector) {
  if (tree_) tree_->SetDetector(detector);
}

// --- the panes -----------------------------------------------------------------------

bool FormPane::CreateForm(wxWindow* parent, wxWindowID id, BaseMatlTreeView* tree) {
  if (!Create(parent, id)) return false;
  // The host must exist before MakeView, because the view is given a plain pointer to it. The pane
  // keeps ownership through host_.
  host_ = std::make_unique<TreeFormHost>(tree, this);
  view_ = MakeView(this, host_.get());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);
  // Loads the controls at once, so a newly created form needs no further call to show the
  // selection.
  view_->UpdateData(false);
  return true;
}

// A pane without a view reports success, so it never holds up a save.
bool FormPane::UpdateData(bool saveAndValidate) { return view_ == nullptr || view_->UpdateData(saveAndValidate); }

void FormPane::OnFormUpdate(wxObject*) {
  if (view_) view_->OnUpdate();
}

wxClassInfo* GetNoMatlViewClass() { return CLASSINFO(NoMatlPane); }
wxClassInfo* GetAnalyteViewClass() { return CLASSINFO(AnalytePane); }
wxClassInfo* GetKnownViewClass() { return CLASSINFO(KnownPane); }
wxClassInfo* GetStandardViewClass() { return CLASSINFO(StandardPane); }
wxClassInfo* GetCalMatlViewClass() { return CLASSINFO(CalMaterialPane); }
wxClassInfo* GetCalStdViewClass() { return CLASSINFO(CalStandardPane); }
wxClassInfo* GetCalMatlStandardsViewClass() { return CLASSINFO(CalStandardsPane); }
wxClassInfo* GetCalFPView() { return CLASSINFO(CalFPPane); }
wxClassInfo* GetAlphaViewClass() { return CLASSINFO(AlphaPane); }
wxClassInfo* GettPolyViewClass() { return CLASSINFO(tPolyPane); }
wxClassInfo* GetNoCalView() { return CLASSINFO(CalNoPane); }
wxClassInfo* GetCalSourceViewClass() { return CLASSINFO(CalSourcePane); }
wxClassInfo* GetCalOpticsViewClass() { return CLASSINFO(CalOpticsPane); }
wxClassInfo* GetCalDetectorViewClass() { return CLASSINFO(CalDetectorPane); }
wxClassInfo* GetCalAlphaAnalyteViewClass() { return CLASSINFO(CalAnalyteAlphaPane); }
wxClassInfo* GetCaltPolyAnalyteViewClass() { return CLASSINFO(CalAnalyteTPolyPane); }

// The three alpha methods share one pane. A reduction type not listed here gets the pane for no
// calibration.
wxClassInfo* ReductionFormClass(ReductionTypes type) {
  switch (type) {
    case FundamentalParameters: return GetCalFPView();
    case LachanceTraill:
    case ClaisseQuintin:
    case RasberryHeinrich: return GetAlphaViewClass();
    case ThicknessPolynomial: return GettPolyViewClass();
    default: return GetNoCalView();
  }
}

// Chooses by selection first and by kind of material second. An analyte at position 0 in a
// calibrated material with ThicknessPolynomial gives CalAnalyteTPolyPane; the same analyte in a
// material without calibration gives AnalytePane.
wxClassInfo* SelectionFormClass(const BaseMatlTreeView& tree) {
  const bool cal = tree.GetBaseCalMatl() != nullptr;
  const Selection s = SelectionOf(&tree);
  if (s.position >= 0) {
    switch (s.folder) {
      case MaterialFolder::Analytes: {
        if (!cal) return GetAnalyteViewClass();
        // Every branch of this inner switch returns, so control cannot run on into the Knowns
        // case.
        switch (tree.GetBaseCalMatl()->GetReductionType()) {
          case LachanceTraill:
          case ClaisseQuintin:
          case RasberryHeinrich: return GetCalAlphaAnalyteViewClass();
          case ThicknessPolynomial: return GetCaltPolyAnalyteViewClass();
          default: return GetCalMatlViewClass();
        }
      }
      case MaterialFolder::Knowns: return GetKnownViewClass();
      case MaterialFolder::Standards: return cal ? GetCalStdViewClass() : GetStandardViewClass();
      default: break;
    }
  }
  // Reached for the root, for a folder item and for no usable selection. Only the standards folder
  // of a calibrated material has a pane of its own; without calibration all of these show the
  // empty pane.
  if (cal) return s.folder == MaterialFolder::Standards ? GetCalMatlStandardsViewClass() : GetCalMatlViewClass();
  return GetNoMatlViewClass();
}

void ShowSelectionForm(BaseMatlTreeView& tree) {
  MatlFrame* frame = tree.GetMatlFrame();
  if (frame == nullptr) return;
  wxClassInfo* formClass = SelectionFormClass(tree);
  // The form is remembered before SetForm so that the two pointers can be compared afterwards to
  // tell a kept form from a new one.
  MatlForm* before = frame->GetForm();
  frame->SetForm(formClass);
  // A kept form reloads for the new selection; a new one loaded itself.
  if (MatlForm* form = frame->GetForm(); form != nullptr && form == before) form->UpdateData(false);
}

}  // namespace material::ui
