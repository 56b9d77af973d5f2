// The Element Lines page. Its controls are built in code in place of the
// dialog template, keeping the template's ids and texts.
#include "velrix/scienceui/elementlines.h"

#include <charconv>
#include <cmath>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "platform/ui/geometry.h"

namespace velrix {

namespace {

// The whole text, blanks around it allowed, as one finite number in the C
// locale; false otherwise.
bool ParseWholeNumber(const std::string& text, double& value) {
  // ParseWholeNumber narrows the text to the span between its outer blanks and demands that the
  // number fill it, so "2 pt" fails where LeadingNumber would read 2. The caller's value is
  // written only on success.
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  size_t end = text.find_last_not_of(" \t\r\n") + 1;
  // std::from_chars takes no leading plus sign, so it is stepped over here to let "+1.5" read as
  // 1.5.
  if (text[begin] == '+') ++begin;
  double parsed = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, parsed);
  // The pointer test turns away trailing text, and the finite test is needed because from_chars
  // also accepts "inf" and "nan".
  if (ec != std::errc() || ptr != text.data() + end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// The leading number of a text, as the C library's atof reads it: blanks,
// then the longest number; 0 when the text starts with no number.
double LeadingNumber(const std::string& text) {
  // LeadingNumber has no way to report failure: blank text, text such as "abc" and a number out of
  // double's range come back as 0, while "12abc" gives 12.
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return 0.0;
  if (text[begin] == '+') ++begin;
  double parsed = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), parsed);
  if (ec != std::errc() || !std::isfinite(parsed)) return 0.0;
  return parsed;
}

// "%0.6lg" and "%.15g" in the C locale.
wxString FormatNumber(double value, int digits) {
  char buffer[64];
  // std::to_chars ignores the locale, so the decimal mark is a point, which is what from_chars
  // expects when the text is read back. With 15 digits 0.15 prints as "0.15", not as its longer
  // binary expansion. A failed conversion gives an empty string.
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return wxString::FromUTF8(buffer, ec == std::errc() ? ptr - buffer : 0);
}

wxString RangeMessage(double low, double high) {
  return "Please enter a number between " + FormatNumber(low, 15) + " and " + FormatNumber(high, 15) + ".";
}

// This is the chooser the constructor installs and EditColours calls. The dialog works on its own
// copy of the colour data, so the result has to be copied back into the caller's object before the
// dialog goes out of scope.
bool RunColourDialog(wxWindow* parent, wxColourData& data) {
  wxColourDialog dialog(parent, &data);
  const bool ok = dialog.ShowModal() == wxID_OK;
  // The custom colours are kept whatever the answer.
  data = dialog.GetColourData();
  return ok;
}

}  // namespace

// The page keeps a reference to the settings, so they must outlive it. Thickness is stored in
// twentieths of a point and edited in points: a stored 30 shows as 1.5. The controls must exist
// before TransferDataToWindow fills them.
ElementLinesDlg::ElementLinesDlg(wxWindow* parent, ElementSetSettings& settings)
    : wxPanel(parent, IDD),
      settings_(settings),
      labelIndex_(settings.displayType),
      thicknessPt_(settings.lineThickness * 0.05),
      labelsOnSide_(settings.labelsOnSide),
      alphaOnly_(settings.alphaOnly),
      includeEscape_(settings.includeEscape),
      escapeAlphaOnly_(settings.escapeAlphaOnly),
      includeEdges_(settings.includeEdges),
      chooser_(RunColourDialog) {
  BuildControls();
  TransferDataToWindow();
}

void ElementLinesDlg::BuildControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  // The sizer has two columns and fills row by row, so each call of this helper must be followed
  // by exactly one control, or the later labels and controls change sides.
  auto label = [&](const wxString& text) {
    grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
  };

  label("Plotted Line Colours:");
  auto* edit = new wxButton(this, IDC_EDIT_COLOURS, "Edit...");
  grid->Add(edit, 0);
  label("Plotted Line Thickness (pt):");
  thickness_ = new wxTextCtrl(this, IDC_THICKNESS);
  grid->Add(thickness_, 1, wxEXPAND);
  label("Displayed Label:");
  // The position in this list is the stored displayType, "Energy" being 2, so reordering the texts
  // would change the meaning of saved settings. A new entry also needs the count below and the
  // limit in TransferDataToWindow raised.
  const wxString labels[] = {"IUPAC Name", "Siegbahn Name", "Energy", "Intensity", "Symbol"};
  displayLabel_ = new wxChoice(this, IDC_DISPLAY_LABEL, wxDefaultPosition, wxDefaultSize, 5, labels);
  grid->Add(displayLabel_, 1, wxEXPAND);
  label("Pattern Scaling:");
  // These positions are the stored scaleType in the same way, and UpdateScaleCounts depends on
  // "Scale Number" being 2.
  const wxString scalings[] = {"Window", "Pattern", "Scale Number"};
  patternScaling_ = new wxChoice(this, IDC_PATTERN_SCALING, wxDefaultPosition, wxDefaultSize, 3, scalings);
  grid->Add(patternScaling_, 1, wxEXPAND);
  label("Scale Counts:");
  scaleCounts_ = new wxTextCtrl(this, IDC_SCALE_COUNTS);
  grid->Add(scaleCounts_, 1, wxEXPAND);
  top->Add(grid, 0, wxEXPAND | wxALL, 7);

  labelsOnSideBox_ = new wxCheckBox(this, IDC_LABELS_ON_SIDE, "Plot labels on their side");
  alphaOnlyBox_ = new wxCheckBox(this, IDC_ALPHA_ONLY, "Label only strongest alpha peaks");
  includeEscapeBox_ = new wxCheckBox(this, IDC_INCLUDE_ESCAPE, "Include escape peaks");
  escapeAlphaOnlyBox_ = new wxCheckBox(this, IDC_ESCAPE_ALPHA_ONLY, "Include only alpha escape peaks");
  includeEdgesBox_ = new wxCheckBox(this, IDC_INCLUDE_EDGES, "Include edges");
  for (wxCheckBox* box : {labelsOnSideBox_, alphaOnlyBox_, includeEscapeBox_, escapeAlphaOnlyBox_, includeEdgesBox_})
    top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 7);
  SetSizerAndFit(top);

  edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditColours(); });
  patternScaling_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateScaleCounts(); });
  // The page builds no help button of its own; this answers a wxID_HELP button event that reaches
  // the panel.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
}

bool ElementLinesDlg::TransferDataToWindow() {
  // An index outside the list leaves the choice empty instead of being passed on to SetSelection.
  displayLabel_->SetSelection(labelIndex_ >= 0 && labelIndex_ < 5 ? labelIndex_ : wxNOT_FOUND);
  thickness_->ChangeValue(FormatNumber(thicknessPt_, 15));
  labelsOnSideBox_->SetValue(labelsOnSide_ != 0);
  alphaOnlyBox_->SetValue(alphaOnly_ != 0);
  includeEscapeBox_->SetValue(includeEscape_ != 0);
  escapeAlphaOnlyBox_->SetValue(escapeAlphaOnly_ != 0);
  includeEdgesBox_->SetValue(includeEdges_ != 0);

  // The scale number and type have no page member of their own and are read straight from the
  // settings.
  scaleCounts_->ChangeValue(FormatNumber(settings_.scaleNumber, 6));
  const int scale = settings_.scaleType;
  patternScaling_->SetSelection(scale >= 0 && scale < 3 ? scale : wxNOT_FOUND);
  // SetSelection sends no wxEVT_CHOICE, so the state of the count box has to be brought up to date
  // by hand.
  UpdateScaleCounts();
  return true;
}

// The thickness is the only input that can be refused, and it is checked before anything is
// stored, so a false return leaves both the page's members and the settings as they were. The
// focus goes to the box at fault before the message is shown.
bool ElementLinesDlg::TransferDataFromWindow() {
  double points = 0.0;
  if (!ParseWholeNumber(thickness_->GetValue().utf8_string(), points)) {
    thickness_->SetFocus();
    ShowMessage(MessageKind::Error, "Please enter a number.", Title().utf8_string());
    return false;
  }
  // Both limits are themselves allowed.
  if (points < kMinThicknessPt || points > kMaxThicknessPt) {
    thickness_->SetFocus();
    ShowMessage(MessageKind::Error, RangeMessage(kMinThicknessPt, kMaxThicknessPt).utf8_string(),
                Title().utf8_string());
    return false;
  }
  thicknessPt_ = points;
  labelIndex_ = displayLabel_->GetSelection();
  labelsOnSide_ = labelsOnSideBox_->GetValue();
  alphaOnly_ = alphaOnlyBox_->GetValue();
  includeEscape_ = includeEscapeBox_->GetValue();
  escapeAlphaOnly_ = escapeAlphaOnlyBox_->GetValue();
  includeEdges_ = includeEdgesBox_->GetValue();

  settings_.displayType = labelIndex_;
  settings_.lineThickness = ThicknessToTwentieths(thicknessPt_);
  // The scale count is read leniently and raises no message: an empty box stores 0. It is stored
  // even while the box is disabled.
  settings_.scaleNumber = LeadingNumber(scaleCounts_->GetValue().utf8_string());
  settings_.scaleType = patternScaling_->GetSelection();
  settings_.includeEscape = includeEscape_ != 0;
  settings_.includeEdges = includeEdges_ != 0;
  settings_.escapeAlphaOnly = escapeAlphaOnly_ != 0;
  settings_.alphaOnly = alphaOnly_ != 0;
  settings_.labelsOnSide = labelsOnSide_ != 0;
  return true;
}

// The sixteen line colours travel through the dialog as its custom colours, the number
// wxColourData holds. The main colour starts black and its result is not used.
void ElementLinesDlg::EditColours() {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(*wxBLACK);
  for (int i = 0; i < 16; ++i) data.SetCustomColour(i, platform::ui::ToWxColour(settings_.colours[i]));
  // The answer is ignored, and changes go directly into the settings without waiting for
  // TransferDataFromWindow.
  chooser_(this, data);
  for (int i = 0; i < 16; ++i) {
    const wxColour colour = data.GetCustomColour(i);
    // A slot that comes back without a valid colour keeps the one already stored.
    if (colour.IsOk()) settings_.colours[i] = platform::ui::FromWxColour(colour);
  }
}

void ElementLinesDlg::UpdateScaleCounts() { scaleCounts_->Enable(patternScaling_->GetSelection() == 2); }

wxBitmap ElementLinesDlg::TabIcon() { return BitmapResources::Instance().Load(IDI_TAB); }

void ElementLinesDlg::OnHelp() { RunHelp(HelpTopic()); }

// This is the inverse of the constructor's factor of 0.05. Rounding picks the nearest twentieth:
// 1.28 pt is 25.6 and becomes 26, shown later as 1.3 pt, where a bare cast would give 25.
int ElementLinesDlg::ThicknessToTwentieths(double points) { return static_cast<int>(std::lround(points * 20.0)); }

// The parent window owns the returned page and destroys it with its other children, so the caller
// must not delete it.
ElementLinesDlg* BuildElementSettingsDlg(wxWindow* parent, ElementSetSettings& settings) {
  return new ElementLinesDlg(parent, settings);
}

}  // namespace velrix
