/*
 * Builds a view inside a wxPanel once, in CreateForm, and from then on forwards form calls to it,
 * with a neutral answer for a pane that has no view yet.
 */
#include "layersui/layersformhost.h"

#include <wx/sizer.h>

#include "material/ui/formpanes.h"
#include "material/ui/materialforms.h"
#include "material/ui/materialtree.h"

namespace layersui {

wxIMPLEMENT_ABSTRACT_CLASS(LayersFormPane, wxPanel);

bool LayersFormPane::CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) {
  if (!Create(parent, id)) return false;
  if (auto* source = dynamic_cast<LayersFormHostSource*>(tree)) host_ = source->MakeLayersFormHost(this);
  // The host is made first because the view takes it as a raw pointer; a tree that is no
  // LayersFormHostSource supplies none.
  view_ = MakeView(this, host_.get());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);
  view_->UpdateData(false);
  return true;
}

// True without a view, so an uncreated pane never counts as failed validation.
bool LayersFormPane::UpdateData(bool saveAndValidate) { return view_ == nullptr || view_->UpdateData(saveAndValidate); }

void LayersFormPane::OnFormUpdate(wxObject*) {
  if (view_) view_->OnUpdate();
}

bool LayersFormPane::OnFormCommand(int command) { return view_ && view_->OnCommand(command); }

bool LayersFormPane::OnFormUpdateCommand(int command, wxUpdateUIEvent& event) {
  return view_ && view_->OnUpdateCommand(command, event);
}

wxPrintout* LayersFormPane::CreateFormPrintout() { return view_ ? view_->CreatePrintout() : nullptr; }

LayersFormClasses& FormClasses() {
  static LayersFormClasses classes;
  return classes;
}

wxClassInfo* FormClassOrEmpty(wxClassInfo* cls) { return cls ? cls : material::ui::GetNoMatlViewClass(); }

}  // namespace layersui
