// The material and calibration forms as the panes of a MatlFrame.
//
// The forms (materialforms.h, calforms.h) build their controls in their
// constructors, so the frame cannot create them from a class record
// directly. Each form therefore lives in a pane: a dynamically creatable
// wxPanel that implements MatlForm, makes the form inside itself when the
// frame creates it, and hands it a MaterialFormHost over the tree view
// (TreeFormHost). MatlFrame::SetForm takes the pane classes below; the
// tree's EndSelect reaches the form's storing exchange through the pane.
#pragma once

#include <wx/panel.h>

#include <memory>
#include <string>

#include "material/ui/analyteviews.h"
#include "material/ui/calforms.h"
#include "material/ui/materialforms.h"
#include "material/ui/matlform.h"
#include "material/ui/reductionforms.h"
#include "material/ui/templateforms.h"

namespace material::ui {

class BaseMatlTreeView;

// MaterialFormHost over a BaseMatlTreeView: the material and the selection
// come from the tree, labels go to the tree control, changes to the tree's
// MatlChanged with sender as the form.
class TreeFormHost : public MaterialFormHost {
public:
  TreeFormHost(BaseMatlTreeView* tree, MatlForm* sender) : tree_(tree), sender_(sender) {}

  BaseMaterial* GetMatl() override;
  BaseMaterialCal* GetBaseCalMatl() override;
  MaterialFolder GetSelectedFolder() const override;
  int GetSelectedPosition() const override;
  void SetSelectedLabel(const std::string& label) override;
  void SetRootLabel(const std::string& label) override;
  bool CanUseMaterialName(const std::string& name) override;
  void MatlChanged(const std::string* newName, wxWindow* form) override;
  velrix::SourceStruct* GetSource() override;
  velrix::OpticsStruct* GetOptics() override;
  velrix::DetectorStruct* GetDetector() override;
  void SetSource(const velrix::SourceStruct& source) override;
  void SetOptics(const velrix::OpticsStruct& optics) override;
  void SetDetector(const velrix::DetectorStruct& detector) override;
  BaseMatlTreeView* GetTreeView() const override { return tree_; }
  wxString IntensityLabel(const wxString& label) override;

private:
  BaseMatlTreeView* tree_;
  MatlForm* sender_;
};

// The pane of one form; derived classes name the form they make.
class FormPane : public wxPanel, public MatlForm {
public:
  bool CreateForm(wxWindow* parent, wxWindowID id, BaseMatlTreeView* tree) override;
  wxWindow* GetFormWindow() override { return this; }
  bool UpdateData(bool saveAndValidate) override;
  void OnFormUpdate(wxObject* hint) override;
  bool OnFormCommand(int command) override { return view_ && view_->OnCommand(command); }
  bool OnFormUpdateCommand(int command, wxUpdateUIEvent& event) override {
    return view_ && view_->OnUpdateCommand(command, event);
  }
  wxPrintout* CreateFormPrintout() override { return view_ ? view_->CreatePrintout() : nullptr; }

  // The form inside the pane; null before CreateForm.
  NoMatlView* GetView() const { return view_; }
  MaterialFormHost* GetHost() const { return host_.get(); }

protected:
  virtual NoMatlView* MakeView(wxWindow* parent, MaterialFormHost* host) = 0;

private:
  std::unique_ptr<TreeFormHost> host_;
  NoMatlView* view_ = nullptr;
  wxDECLARE_ABSTRACT_CLASS(FormPane);
};

#define MATERIAL_FORM_PANE(Pane, View)                                                   \
  class Pane : public FormPane {                                                         \
  public:                                                                                \
    View* GetForm() const { return static_cast<View*>(GetView()); }                      \
                                                                                         \
  protected:                                                                             \
    NoMatlView* MakeView(wxWindow* parent, MaterialFormHost* host) override {            \
      return new View(parent, host);                                                     \
    }                                                                                    \
                                                                                         \
  private:                                                                               \
    wxDECLARE_DYNAMIC_CLASS(Pane);                                                       \
  };

MATERIAL_FORM_PANE(NoMatlPane, NoMatlView)
MATERIAL_FORM_PANE(AnalytePane, AnalyteView)
MATERIAL_FORM_PANE(KnownPane, KnownView)
MATERIAL_FORM_PANE(StandardPane, StandardView)
MATERIAL_FORM_PANE(CalMaterialPane, CalMaterialView)
MATERIAL_FORM_PANE(CalStandardPane, CalStandardView)
MATERIAL_FORM_PANE(CalStandardsPane, CalStandardsView)
MATERIAL_FORM_PANE(CalNoPane, CalNoView)
MATERIAL_FORM_PANE(CalFPPane, CalFPView)
MATERIAL_FORM_PANE(AlphaPane, AlphaView)
MATERIAL_FORM_PANE(tPolyPane, tPolyView)
MATERIAL_FORM_PANE(CalSourcePane, CalSourceView)
MATERIAL_FORM_PANE(CalOpticsPane, CalOpticsView)
MATERIAL_FORM_PANE(CalDetectorPane, CalDetectorView)
MATERIAL_FORM_PANE(CalAnalyteAlphaPane, CalAnalyteAlphaView)
MATERIAL_FORM_PANE(CalAnalyteTPolyPane, CalAnalyteTPolyView)

#undef MATERIAL_FORM_PANE

// The pane classes, for the modules that place the forms.
wxClassInfo* GetNoMatlViewClass();
wxClassInfo* GetAnalyteViewClass();
wxClassInfo* GetKnownViewClass();
wxClassInfo* GetStandardViewClass();
wxClassInfo* GetCalMatlViewClass();
wxClassInfo* GetCalStdViewClass();
wxClassInfo* GetCalMatlStandardsViewClass();
// The forms of a calibration's reduction item: FP settings, the alpha
// models, the thickness polynomial, and no (usable) reduction.
wxClassInfo* GetCalFPView();
wxClassInfo* GetAlphaViewClass();
wxClassInfo* GettPolyViewClass();
wxClassInfo* GetNoCalView();
// The reduction item's form for a reduction type.
wxClassInfo* ReductionFormClass(ReductionTypes type);
// The forms of an acquisition template's source, optics and detector.
wxClassInfo* GetCalSourceViewClass();
wxClassInfo* GetCalOpticsViewClass();
wxClassInfo* GetCalDetectorViewClass();
// The calibration views of an analyte of an alpha-model and of a
// thickness-polynomial calibration.
wxClassInfo* GetCalAlphaAnalyteViewClass();
wxClassInfo* GetCaltPolyAnalyteViewClass();

// The form that edits the tree's selection: an analyte, known constituent
// or standard for an item in those folders (a calibrated standard in a
// calibration; a calibration's analyte gets the calibration view of its
// reduction, alpha or thickness polynomial, when it has one); the calibration's drift corrections for a calibration's
// Standards folder; the calibration form for anything else of a
// calibration; the empty form for anything else of a plain material.
wxClassInfo* SelectionFormClass(const BaseMatlTreeView& tree);
// Places that form in the tree's frame (kept when it is already there) and
// has it load the selection. Nothing without a frame.
void ShowSelectionForm(BaseMatlTreeView& tree);

}  // namespace material::ui
