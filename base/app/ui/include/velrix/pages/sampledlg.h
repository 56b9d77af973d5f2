// The Sample page: the shape with its dimensions (the edits shown follow
// the chosen shape), the density and the rich-text description.
//
// The shape pictures (icons 2501 to 2503 of the Windows version) are drawn
// here at 96 by 96 pixels.
#pragma once

#include <wx/bitmap.h>

#include "velrix/pages/descpage.h"
#include "velrix/sample.h"

class MyRichEdit;
class wxChoice;
class wxStaticBitmap;
class wxToolBar;

namespace velrix {

// The picture of a shape, and the id of the icon it stands for.
wxBitmap ShapePicture(ShapeTypes shape);
int ShapeIconId(ShapeTypes shape);

class SampleDlg : public DescriptionPage {
public:
  enum {
    IDD = 2103,
    IDI_TAB = 2504,
    IDC_SHAPE = 2622,
    IDC_SHAPE_ICON = 2623,
    IDC_DIM0_LABEL = 2625,
    IDC_DIM0 = 2633,
    IDC_DIM1_LABEL = 2627,
    IDC_DIM1 = 2636,
    IDC_DIM2_LABEL = 2629,
    IDC_DIM2 = 2644,
    IDC_DESCRIPTION = 2639,
    IDC_TOOLBAR = 2621,
    IDC_DENSITY = 2641,
  };
  static constexpr double kMinDensity = 1e-8, kMaxDensity = 1e8;  // g/cm^3
  static constexpr unsigned kMaxDims = 3;

  SampleDlg(wxWindow* parent, SampleStruct* record);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  // Shows the shape: a new shape resets the working copy's dimensions.
  void ShowShape(ShapeTypes shape);
  // The user chose an entry of the shape list.
  void OnSelchangeShape();

  const SampleStruct& Working() const { return working_; }
  wxChoice* ShapeList() const { return shapeList_; }
  wxTextCtrl* DimEdit(unsigned i) const { return dimEdits_[i]; }
  wxStaticText* DimLabel(unsigned i) const { return dimLabels_[i]; }
  wxTextCtrl* DensityEdit() const { return density_; }
  MyRichEdit* DescriptionEdit() const { return description_; }
  wxStaticBitmap* ShapeIcon() const { return icon_; }

private:
  SampleStruct* record_;
  SampleStruct working_;
  wxChoice* shapeList_ = nullptr;
  wxStaticBitmap* icon_ = nullptr;
  wxStaticText* dimLabels_[kMaxDims] = {};
  wxTextCtrl* dimEdits_[kMaxDims] = {};
  wxTextCtrl* density_ = nullptr;
  wxToolBar* toolBar_ = nullptr;
  MyRichEdit* description_ = nullptr;
};

DescriptionPage* GetEditPage(SampleStruct& record, wxWindow* parent);

}  // namespace velrix
