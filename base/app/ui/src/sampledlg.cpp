/*
 * Edits a sample's shape, dimensions, density and description, with a small drawing of the shape.
 * Shape and dimensions are held in working_, so trying another shape does not touch the caller's
 * record. ShowShape brings the drawing and the dimension rows into line with working_, both on
 * loading and after a choice. TransferDataFromWindow checks all numbers and then updates working_
 * and the record together.
 */
#include "velrix/pages/sampledlg.h"

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "kolmmfc/ui/richtext.h"
#include "platform/numbers.h"

namespace velrix {

namespace {

// ShapePicture draws with fixed coordinates that fit this size, so changing it alone does not
// scale the drawings.
constexpr int kPictureSize = 96;

}  // namespace

// Returns 0 for a value outside the three shapes.
int ShapeIconId(ShapeTypes shape) {
  switch (shape) {
    case ShapeOther: return 2503;
    case ShapeCylinder: return 2502;
    case ShapeOrthorhombic: return 2501;
    default: return 0;
  }
}

wxBitmap ShapePicture(ShapeTypes shape) {
  wxBitmap bitmap(kPictureSize, kPictureSize);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(*wxBLACK, 2));
  dc.SetBrush(wxBrush(wxColour(200, 200, 200)));
  switch (shape) {
    case ShapeCylinder:
      // A disc seen from the side and above: the wall, then the top face.
      dc.DrawRectangle(10, 40, 76, 26);
      // This ellipse spans y 54 to 78, with its middle at 66, the wall's lower edge. The
      // borderless rectangle drawn next ends at 66 and covers the ellipse's upper half and the
      // wall's bottom line, leaving just the front curve. It is inset by 2 on each side to spare
      // the side lines.
      dc.DrawEllipse(10, 54, 76, 24);
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(12, 40, 72, 26);
      dc.SetPen(wxPen(*wxBLACK, 2));
      dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
      dc.DrawEllipse(10, 28, 76, 24);
      break;
    case ShapeOrthorhombic: {
      const wxPoint front[] = {{10, 40}, {66, 40}, {66, 80}, {10, 80}};
      // The back edge is the front one moved by 20 right and 20 up: (10, 40) becomes (30, 20). The
      // faces share corners, so they meet without gaps, and three greys tell them apart.
      const wxPoint top[] = {{10, 40}, {30, 20}, {86, 20}, {66, 40}};
      const wxPoint side[] = {{66, 40}, {86, 20}, {86, 60}, {66, 80}};
      dc.DrawPolygon(4, front);
      dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
      dc.DrawPolygon(4, top);
      dc.SetBrush(wxBrush(wxColour(170, 170, 170)));
      dc.DrawPolygon(4, side);
      break;
    }
    default: {
      const wxPoint lump[] = {{14, 60}, {24, 30}, {50, 18}, {80, 30}, {84, 62}, {58, 80}, {30, 76}};
      dc.DrawPolygon(7, lump);
      break;
    }
  }
  // The bitmap must be released from the drawing context before it is used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

SampleDlg::SampleDlg(wxWindow* parent, SampleStruct* record)
    : DescriptionPage(parent, IDD, "Sample", IDI_TAB, "SampleDlg.htm"), record_(record), working_(*record) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* geometry = new wxStaticBoxSizer(wxHORIZONTAL, this, "Geometry");
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Sample Shape:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  shapeList_ = new wxChoice(this, IDC_SHAPE);
  fields->Add(shapeList_, 1, wxEXPAND | wxALL, 3);
  const int labelIds[kMaxDims] = {IDC_DIM0_LABEL, IDC_DIM1_LABEL, IDC_DIM2_LABEL};
  const int editIds[kMaxDims] = {IDC_DIM0, IDC_DIM1, IDC_DIM2};
  for (unsigned i = 0; i < kMaxDims; ++i) {
    dimEdits_[i] = AddLabelledEdit(fields, editIds[i], "", labelIds[i]);
    // AddLabelledEdit hands back only the edit, so the label is found by its id. ShowShape needs
    // both pointers.
    dimLabels_[i] = dynamic_cast<wxStaticText*>(FindWindow(labelIds[i]));
  }
  geometry->Add(fields, 1, wxEXPAND);
  icon_ = new wxStaticBitmap(this, IDC_SHAPE_ICON, ShapePicture(working_.GetShape()), wxDefaultPosition,
                             wxSize(kPictureSize, kPictureSize));
  geometry->Add(icon_, 0, wxALL, 3);
  top->Add(geometry, 0, wxEXPAND | wxALL, 4);

  auto* densityRow = new wxFlexGridSizer(2, wxSize(4, 2));
  densityRow->AddGrowableCol(1);
  density_ = AddLabelledEdit(densityRow, IDC_DENSITY, wxString::FromUTF8("Density (g/cm\xC2\xB3):"));
  top->Add(densityRow, 0, wxEXPAND | wxALL, 4);

  description_ = AddRichTextField(top, "Description:", IDC_TOOLBAR, IDC_DESCRIPTION, 80, toolBar_);
  SetSizerAndFit(top);

  shapeList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeShape(); });
  // Runs once all controls exist, since it fills the edits, the drawing, the description and the
  // shape list.
  TransferDataToWindow();
  AttachRichToolBar(*toolBar_, *description_);
}

void SampleDlg::ShowShape(ShapeTypes shape) {
  // SetShape is called only for a real change, so a plain reload leaves working_ as it is.
  if (shape != working_.GetShape()) working_.SetShape(shape);
  icon_->SetBitmap(ShapePicture(working_.GetShape()));
  // Capped at the number of rows on the page. With two dimensions rows 0 and 1 are filled and
  // shown, and row 2 is hidden with its old text.
  const unsigned n = std::min<unsigned>(static_cast<unsigned>(working_.dimensions.size()), kMaxDims);
  for (unsigned i = 0; i < kMaxDims; ++i) {
    const bool shown = i < n;
    if (shown) {
      dimLabels_[i]->SetLabel(wxString::FromUTF8(working_.GetDimName(i)) + ":");
      dimEdits_[i]->ChangeValue(wxString::FromUTF8(platform::FormatG(working_.GetDim(i), 6)));
    }
    dimLabels_[i]->Show(shown);
    dimEdits_[i]->Show(shown);
  }
  // Showing or hiding rows changes the space they need, so the page is laid out again.
  Layout();
}

void SampleDlg::OnSelchangeShape() {
  const int selection = shapeList_->GetSelection();
  // The list index is used directly as the shape value, which relies on the list being filled in
  // enum order from ShapeOther.
  if (selection != wxNOT_FOUND) ShowShape(static_cast<ShapeTypes>(selection));
}

bool SampleDlg::TransferDataToWindow() {
  density_->ChangeValue(ExchangeText(record_->density));
  LoadRichText(*description_, record_->description);
  ShowShape(working_.GetShape());
  // Cleared first so that a repeated load does not add the names twice. A shape outside the listed
  // range leaves the list without a selection.
  shapeList_->Clear();
  for (int s = ShapeOther; s <= ShapeOrthorhombic; ++s)
    shapeList_->Append(wxString::FromUTF8(SampleStruct::GetShapeName(static_cast<ShapeTypes>(s))));
  if (working_.GetShape() >= ShapeOther && working_.GetShape() <= ShapeOrthorhombic)
    shapeList_->SetSelection(working_.GetShape());
  return true;
}

bool SampleDlg::TransferDataFromWindow() {
  double density = 0.0;
  if (!ExchangeDoubleRange(density_, kMinDensity, kMaxDensity, density)) return false;
  // Dimensions go into a copy, so if the second one is refused, the first is not left changed in
  // working_. Only the rows ShowShape displays are read.
  SampleStruct edited = working_;
  const unsigned n = std::min<unsigned>(static_cast<unsigned>(edited.dimensions.size()), kMaxDims);
  for (unsigned i = 0; i < n; ++i) {
    double value = 0.0;
    if (!ExchangeDouble(dimEdits_[i], value)) return false;
    edited.SetDim(i, value);
  }
  working_ = edited;
  std::string description;
  description_->GetText(description);
  *record_ = working_;
  // Density and description must follow the assignment of working_, which still carries the values
  // it was given at construction and would overwrite them.
  record_->density = density;
  record_->description = description;
  return true;
}

// The parent window owns the page, and the record must live as long as the page does.
DescriptionPage* GetEditPage(SampleStruct& record, wxWindow* parent) { return new SampleDlg(parent, &record); }

}  // namespace velrix
