/*
 * Form views for the reduction methods of a calibration, plus the window that draws a method's
 * equation. Each view's DoDataExchange works in two directions: with save false it fills the title
 * and controls from the calibration, with save true it checks the controls and writes them back. A
 * view whose calibration is absent or holds another kind of reduction exchanges nothing and
 * reports success. The host is told of a change only when a stored value really differs.
 */
#include "material/ui/reductionforms.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "material/alphareduction.h"
#include "material/ui/formstrings.h"

namespace material::ui {

// Gives an empty string for a type that has no equation here, which leaves an EquationPicture
// blank.
wxString ReductionEquation(ReductionTypes type) {
  // UTF-8: subscripts written plainly, Greek letters and the sums as such.
  const char* text = nullptr;
  // In C++ a hex escape swallows all hex digits that follow it, so a letter such as C, a or b must
  // not come directly after one; the spaces in these texts also serve to end the escapes.
  switch (type) {
    case LachanceTraill:
      text = "C\xE1\xB5\xA2 = (a + b I\xE1\xB5\xA2 + c I\xE1\xB5\xA2\xC2\xB2) (1 + \xCE\xA3\xE2\xB1\xBC \xCE\xB1\xE2\xB1\xBC C\xE2\xB1\xBC)";
      break;
    case ClaisseQuintin:
      text = "C\xE1\xB5\xA2 = (a + b I\xE1\xB5\xA2 + c I\xE1\xB5\xA2\xC2\xB2) (1 + \xCE\xA3\xE2\xB1\xBC \xCE\xB1\xE2\xB1\xBC C\xE2\xB1\xBC + "
             "\xCE\xA3\xE2\xB1\xBC \xCE\xA3\xE2\x82\x96\xE2\x89\xA4\xE2\xB1\xBC \xCE\xB2\xE2\x82\x96\xE2\xB1\xBC C\xE2\xB1\xBC C\xE2\x82\x96)";
      break;
    case RasberryHeinrich:
      text = "C\xE1\xB5\xA2 = (a + b I\xE1\xB5\xA2 + c I\xE1\xB5\xA2\xC2\xB2) (1 + \xCE\xA3\xE2\xB1\xBC \xCE\xB1\xE2\xB1\xBC C\xE2\xB1\xBC + "
             "\xCE\xA3\xE2\xB1\xBC \xCE\xB2\xE2\xB1\xBC C\xE2\xB1\xBC / (1 + C\xE1\xB5\xA2))";
      break;
    case ThicknessPolynomial: text = "t\xE1\xB5\xA2 = a + b I\xE1\xB5\xA2 + c I\xE1\xB5\xA2\xC2\xB2"; break;
    default: return {};
  }
  return wxString::FromUTF8(text);
}

// --- EquationPicture ------------------------------------------------------------------

EquationPicture::EquationPicture(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(420, 80)), wxBORDER_NONE) {
  // wxAutoBufferedPaintDC requires this style. The background is then not erased by the system, so
  // OnPaint has to clear the whole window itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxFont font = GetFont();
  font.SetPointSize(font.GetPointSize() + 2);
  SetFont(font);
  Bind(wxEVT_PAINT, &EquationPicture::OnPaint, this);
}

// The tooltip carries the full equation, which helps where the window is too narrow to show it.
void EquationPicture::SetEquation(const wxString& text) {
  equation_ = text;
  SetToolTip(text);
  Refresh();
}

void EquationPicture::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  // Tested after the clearing, so that an emptied equation also wipes the one drawn before.
  if (equation_.empty()) return;
  dc.SetFont(GetFont());
  dc.SetTextForeground(wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
  const wxSize size = GetClientSize();
  const wxSize extent = dc.GetTextExtent(equation_);
  // Centred both ways: a text 300 wide in a window of 420 starts at 60. A wider text gets a
  // negative start and is cut equally at both ends.
  dc.DrawText(equation_, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
}

// --- CalNoView ----------------------------------------------------------------------------

CalNoView::CalNoView(wxWindow* parent, MaterialFormHost* host) : NoMatlView(parent, host, IDD_NOMATL) {
  FinishLayout();
}

bool CalNoView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) SetTitle(wxString::FromUTF8(GetReductionStr(NoReduction)));
  return true;
}

// --- CalFPView ------------------------------------------------------------------------------

CalFPView::CalFPView(wxWindow* parent, MaterialFormHost* host) : BaseCalMaterialFormView(parent, host, IDD_CALFP) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Type of Computation:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  calcType_ = new wxChoice(this, IDC_FP_CALC_TYPE);
  fields->Add(calcType_, 1, wxEXPAND);
  maxSigma_ = AddEdit(fields, IDC_FP_MAX_SIGMA, "Maximum Sigma:");
  BodySizer()->Add(fields, 0, wxEXPAND);
  secondary_ = new wxCheckBox(this, IDC_FP_SECONDARY, "Include Secondary Enhancement");
  BodySizer()->Add(secondary_, 0, wxTOP, 8);
  thinFilm_ = new wxCheckBox(this, IDC_FP_THIN_FILM, "Unknown is thin film");
  BodySizer()->Add(thinFilm_, 0, wxTOP, 6);
  FinishLayout();
  calcType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeCalctype(); });
  // Remembers only what the user clicked. SetValue sends no such event in wxWidgets, so a tick
  // forced by EnableButtons does not overwrite the choice.
  thinFilm_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { thinFilmChoice_ = thinFilm_->GetValue(); });
}

// The cast gives null when the calibration currently uses another kind of reduction, and callers
// must check for that.
FPReduction* CalFPView::GetReduction() const {
  BaseMaterialCal* cal = GetMatlCal();
  return cal ? dynamic_cast<FPReduction*>(cal->GetReduction()) : nullptr;
}

// Computing a thickness implies a thin film, so the box is then ticked and locked. Someone who
// left it unticked, picks thickness and returns to concentrations finds it unticked again, since
// thinFilmChoice_ kept the choice.
void CalFPView::EnableButtons() {
  const int selection = calcType_->GetSelection();
  const bool forced = selection == CalcThickness || selection == CalcConcentrationsAndThickness;
  thinFilm_->Enable(!forced);
  thinFilm_->SetValue(forced || thinFilmChoice_);
}

bool CalFPView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  // Loading can happen many times, but the list is filled once. The entries must stay in the order
  // of CalcTypes, because the selected index is used as the enum value.
  if (!save && calcType_->IsEmpty())
    for (int id : {kIdsCalcConcentrations, kIdsCalcThickness, kIdsCalcBoth}) calcType_->Append(FormString(id));
  FPReduction* stored = GetReduction();
  if (!stored) return true;
  if (!save) {
    SetTitle(wxString::FromUTF8(GetReductionStr(FundamentalParameters)));
    // Working copy that a save edits and then compares with the stored reduction.
    reduction_ = *stored;
    secondary_->SetValue(stored->GetSecondary());
    maxSigma_->ChangeValue(FormatNumber(stored->GetMaxSigma()));
    const int type = stored->GetCalcType();
    // A type the list does not offer (nothing) shows no selection.
    calcType_->SetSelection(type <= CalcConcentrationsAndThickness ? type : wxNOT_FOUND);
    thinFilmChoice_ = stored->IsThinFilm();
    EnableButtons();
    return true;
  }
  const wxString caption = wxString::FromUTF8(GetMatlCal()->name);
  const auto sigma = ParseNumberBox(maxSigma_->GetValue());
  // A blank box is refused in its own right, whatever number the parser may make of it. This and
  // the range check come before any change to reduction_, so a failed save leaves the calibration
  // alone.
  if (!sigma || maxSigma_->GetValue().Strip(wxString::both).empty())
    return FailText(FormString(kIdsBadNumber), caption, maxSigma_);
  if (*sigma < kMinMaxSigma || *sigma > kMaxMaxSigma) {
    wxString text = FormString(kIdsNumberRange);
    // The false limits each call to the first "%s" found, so the minimum fills the first and the
    // maximum the second.
    text.Replace("%s", FormatNumber(kMinMaxSigma), false);
    text.Replace("%s", FormatNumber(kMaxMaxSigma), false);
    return FailText(text, caption, maxSigma_);
  }
  const int selection = calcType_->GetSelection();
  // Without a selection the stored type stays (the list offers 0 to 2 only).
  if (selection != wxNOT_FOUND) reduction_.SetCalcType(static_cast<CalcTypes>(selection));
  const CalcTypes type = reduction_.GetCalcType();
  // Applies the rule of EnableButtons again, but to the type being saved, which may be the stored
  // one when nothing is selected.
  reduction_.SetThinFilm(type == CalcThickness || type == CalcConcentrationsAndThickness || thinFilm_->GetValue());
  reduction_.SetSecondary(secondary_->GetValue());
  reduction_.SetMaxSigma(*sigma);
  // Saving an unchanged form must not mark the material as modified.
  if (reduction_ != *stored) {
    *stored = reduction_;
    if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

// --- AlphaView ------------------------------------------------------------------------------

AlphaView::AlphaView(wxWindow* parent, MaterialFormHost* host) : BaseCalMaterialFormView(parent, host, IDD_ALPHA) {
  picture_ = new EquationPicture(this, IDC_EQUATION);
  BodySizer()->Add(picture_, 0, wxEXPAND);
  FinishLayout();
}

bool AlphaView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  // Nothing on this form can be edited, so a save has nothing to write.
  if (save) return true;
  const BaseMaterialCal* cal = GetMatlCal();
  const ReductionTypes type = cal ? cal->GetReductionType() : NoReduction;
  // For any other type, or with no calibration, both title and picture are cleared, so no equation
  // from an earlier material stays on show.
  const bool alpha = type == LachanceTraill || type == ClaisseQuintin || type == RasberryHeinrich;
  SetTitle(alpha ? wxString::FromUTF8(GetReductionStr(type)) : wxString());
  picture_->SetEquation(alpha ? ReductionEquation(type) : wxString());
  return true;
}

// --- tPolyView ------------------------------------------------------------------------------

tPolyView::tPolyView(wxWindow* parent, MaterialFormHost* host) : BaseCalMaterialFormView(parent, host, IDD_TPOLY) {
  picture_ = new EquationPicture(this, IDC_EQUATION);
  BodySizer()->Add(picture_, 0, wxEXPAND);
  includeErrors_ = new wxCheckBox(this, IDC_INCLUDE_ERRORS, "Include error estimates");
  BodySizer()->Add(includeErrors_, 0, wxTOP, 8);
  FinishLayout();
}

// Null when there is no calibration or its reduction is of another kind, as in CalFPView.
tPolyReduction* tPolyView::GetReduction() const {
  BaseMaterialCal* cal = GetMatlCal();
  return cal ? dynamic_cast<tPolyReduction*>(cal->GetReduction()) : nullptr;
}

bool tPolyView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  tPolyReduction* stored = GetReduction();
  if (!stored) return true;
  if (!save) {
    SetTitle(wxString::FromUTF8(GetReductionStr(ThicknessPolynomial)));
    picture_->SetEquation(ReductionEquation(ThicknessPolynomial));
    includeErrors_->SetValue(stored->GetIncludeErrors());
    return true;
  }
  // The switch is part of the calibration: a change marks it modified.
  if (includeErrors_->GetValue() != stored->GetIncludeErrors()) {
    // With a single switch to save, the stored reduction is changed directly, without a working
    // copy.
    stored->SetIncludeErrors(includeErrors_->GetValue());
    if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

}  // namespace material::ui
