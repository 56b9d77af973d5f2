// The Marked Peaks, Fitted Peaks and Overlap settings pages.
#include "velrixeds/ui/settingspages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "kolmmfc/ui/ownerdrawn.h"
#include "velrix/pages/optionpages.h"
#include "velrixeds/profiles.h"

namespace velrixeds {

using velrix::ExchangeText;

PeakSettingsPage::PeakSettingsPage(wxWindow* parent, int templateId, const wxString& title, int tabIconId,
                                   const wxString& helpTopic)
    : DescriptionPage(parent, templateId, title, tabIconId, helpTopic) {}

// Creates swatch_ and thickness_, which the load, exchange and colour methods below use without a
// null test. A derived constructor must call this before its first TransferDataToWindow.
void PeakSettingsPage::AddColourAndThickness(wxSizer* sizer, const wxString& colourLabel, int swatchId, int editId,
                                             int thicknessId, const wxString& thicknessLabel) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, colourLabel), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  swatch_ = new ColourButton(this, swatchId, wxDefaultPosition, wxSize(48, 22));
  row->Add(swatch_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  row->Add(new wxButton(this, editId, "Edit"), 0, wxALL, 3);
  sizer->Add(row, 0, wxALL, 4);
  auto edit = [this](wxCommandEvent&) { swatch_->Edit(this); };
  // A button click is a command event and travels up to the parent, so the page can catch it by
  // its id. Mouse events do not travel up, which is why the double click has to be bound on the
  // swatch itself.
  Bind(wxEVT_BUTTON, edit, editId);
  // A double click on the swatch opens the chooser as "Edit" does.
  swatch_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { swatch_->Edit(this); });

  auto* grid = new wxFlexGridSizer(2, 2, 4);
  thickness_ = AddLabelledEdit(grid, thicknessId, thicknessLabel);
  sizer->Add(grid, 0, wxALL, 4);
}

// The thickness is kept in twentieths of a point and shown in points, so a stored 30 appears as
// 1.5. ExchangeThickness does the reverse.
void PeakSettingsPage::LoadColourAndThickness(int colour, int thickness) {
  swatch_->SetColour(static_cast<ColorRef>(colour));
  swatch_->Refresh();
  thickness_->ChangeValue(velrix::pages::TwipsAsPoints(thickness));
}

// Only the points the user typed are range checked. On a refusal the caller's thickness stays as
// it was.
bool PeakSettingsPage::ExchangeThickness(int& thickness) {
  double points = 0.0;
  if (!ExchangeDoubleRange(thickness_, kMinLineThicknessPt, kMaxLineThicknessPt, points)) return false;
  // Rounds to the nearest twentieth of a point instead of cutting off: 1.33 points make 26.6 and
  // are stored as 27, which a plain cast would turn into 26.
  thickness = static_cast<int>(std::lround(points * 20.0));
  return true;
}

// The colour is held as an int in the settings and as a ColorRef in the swatch; this cast undoes
// the one in LoadColourAndThickness.
int PeakSettingsPage::SwatchColour() const { return static_cast<int>(swatch_->GetColour()); }

// --- Marked Peaks ------------------------------------------------------------

MarkedPkSettingsPage::MarkedPkSettingsPage(wxWindow* parent, MarkedPkSettings& settings)
    : PeakSettingsPage(parent, IDD_MARKEDPK_SETTINGS, "Marked Peaks", IDI_MARKEDPK_TAB, "Marked_Peaks_Dialogue.htm"),
      settings_(settings) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  AddColourAndThickness(top, "Line Colour:", IDC_MARKED_COLOUR, IDC_MARKED_COLOUR_EDIT, IDC_MARKED_THICKNESS,
                        "Plotted Line Thickness (pt):");
  findNearest_ = new wxCheckBox(this, IDC_MARKED_FINDNEAREST, "Find Nearest Peak");
  top->Add(findNearest_, 0, wxALL, 7);
  SetSizerAndFit(top);
  // Must follow the creation of findNearest_ and of the shared controls, since loading writes to
  // all three.
  TransferDataToWindow();
}

bool MarkedPkSettingsPage::TransferDataToWindow() {
  LoadColourAndThickness(settings_.lineColour, settings_.lineThickness);
  findNearest_->SetValue(settings_.findNearest);
  return true;
}

// Works on a copy so that a refused thickness leaves the target unchanged. The thickness is read
// first because it is the one entry here that can be refused.
bool MarkedPkSettingsPage::Exchange(MarkedPkSettings& into) {
  MarkedPkSettings s = settings_;
  if (!ExchangeThickness(s.lineThickness)) return false;
  s.lineColour = SwatchColour();
  s.findNearest = findNearest_->GetValue();
  into = s;
  return true;
}

bool MarkedPkSettingsPage::TransferDataFromWindow() { return Exchange(settings_); }

// Checks the entries without storing them: the result goes into a local record that is dropped,
// and only success or refusal is passed on.
bool MarkedPkSettingsPage::OnKillActive() {
  MarkedPkSettings checked;
  return Exchange(checked);
}

// --- Fitted Peaks ------------------------------------------------------------

FittedPksSettingsPage::FittedPksSettingsPage(wxWindow* parent, FittedPksSettings& settings)
    : PeakSettingsPage(parent, IDD_FITTEDPK_SETTINGS, "Fitted Peaks", IDI_FITTEDPK_TAB, "Fitted_Peaks_Tab.htm"),
      settings_(settings) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  AddColourAndThickness(top, "Fit Line Colour:", IDC_FITTED_COLOUR, IDC_FITTED_COLOUR_EDIT, IDC_FITTED_THICKNESS,
                        "Fitted Line Thickness (pt):");
  plotTotal_ = new wxCheckBox(this, IDC_FITTED_PLOTTOTAL, "Plot Total Profile");
  top->Add(plotTotal_, 0, wxALL, 7);

  auto* grid = new wxFlexGridSizer(2, 2, 4);
  grid->Add(new wxStaticText(this, wxID_ANY, "Profile:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  profile_ = new wxChoice(this, IDC_FITTED_PROFILE);
  // The position in the list doubles as the profile number, because loading selects by
  // settings_.profile and saving stores the selection unchanged. Types must therefore be appended
  // in order from 0 without gaps.
  for (int type = 0; type <= 3; ++type) profile_->Append(wxString::FromUTF8(GetProfileStr(type)));
  grid->Add(profile_, 1, wxEXPAND | wxALL, 3);
  // This edit field holds the number peakFitWidth. The bool named fitWidth belongs to the "Fit
  // Width" check box in the table below.
  fitWidth_ = AddLabelledEdit(grid, IDC_FITTED_FITWIDTH, "Fit Width (keV):");
  maxChiSquared_ = AddLabelledEdit(grid, IDC_FITTED_MAXCHISQ, "Maximum Chi Squared:");
  top->Add(grid, 0, wxALL, 4);

  // Ties each check box to the bool it edits through a pointer to member. The loop below copies
  // the pairs into flags_, and loading and saving both walk that list, so a further flag needs one
  // more row here and no change in the transfer methods.
  const struct {
    int id;
    const char* label;
    bool FittedPksSettings::*member;
  } boxes[] = {
      {IDC_FITTED_FITENERGY, "Fit Energy", &FittedPksSettings::fitEnergy},
      {IDC_FITTED_FITINTENSITY, "Fit Intensity", &FittedPksSettings::fitIntensity},
      {IDC_FITTED_FITWIDTH_CHECK, "Fit Width", &FittedPksSettings::fitWidth},
      {IDC_FITTED_FITBACKGROUND, "Fit Background", &FittedPksSettings::fitBackground},
      {IDC_FITTED_FITSLOPE, "Fit Slope", &FittedPksSettings::fitSlope},
      {IDC_FITTED_SAMEWIDTH, "Keep peak widths the same", &FittedPksSettings::holdConstantPeakWidth},
  };
  for (const auto& b : boxes) {
    auto* box = new wxCheckBox(this, b.id, b.label);
    top->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, 7);
    flags_.push_back({box, b.member});
  }
  SetSizerAndFit(top);
  // Has to come after the loop that fills flags_; with an empty list the six boxes would not
  // receive their saved states.
  TransferDataToWindow();
}

bool FittedPksSettingsPage::TransferDataToWindow() {
  LoadColourAndThickness(settings_.fitLineColour, settings_.fitLineThickness);
  plotTotal_->SetValue(settings_.plotTotalPeaks);
  // A profile the list does not hold leaves nothing selected.
  profile_->SetSelection(settings_.profile >= 0 && settings_.profile < static_cast<int>(profile_->GetCount())
                             ? settings_.profile
                             : wxNOT_FOUND);
  fitWidth_->ChangeValue(ExchangeText(settings_.peakFitWidth));
  maxChiSquared_->ChangeValue(ExchangeText(settings_.maxChiSquared));
  for (const Flag& f : flags_) f.box->SetValue(settings_.*f.member);
  return true;
}

// The three numbers, which can be refused, are read first and into a copy. settings_ is assigned
// in one step at the end, so a bad chi squared does not leave a new thickness or fit width behind.
bool FittedPksSettingsPage::TransferDataFromWindow() {
  FittedPksSettings s = settings_;
  if (!ExchangeThickness(s.fitLineThickness)) return false;
  if (!ExchangeDoubleRange(fitWidth_, kMinFitWidthKeV, kMaxFitWidthKeV, s.peakFitWidth)) return false;
  if (!ExchangeDoubleRange(maxChiSquared_, kMinMaxChiSquared, kMaxMaxChiSquared, s.maxChiSquared)) return false;
  s.fitLineColour = SwatchColour();
  s.plotTotalPeaks = plotTotal_->GetValue();
  // With nothing selected the record keeps its profile.
  if (profile_->GetSelection() != wxNOT_FOUND) s.profile = profile_->GetSelection();
  // The reverse of the loop in TransferDataToWindow: each pair writes its box's state into the
  // copy through the member pointer.
  for (const Flag& f : flags_) s.*f.member = f.box->GetValue();
  settings_ = s;
  return true;
}

// --- Overlap -----------------------------------------------------------------

OverlapSettingsPage::OverlapSettingsPage(wxWindow* parent, OverlapSettings& settings)
    : PeakSettingsPage(parent, IDD_OVERLAP_SETTINGS, "Overlap", IDI_OVERLAP_TAB, "Overlap_Dialogue.htm"),
      settings_(settings) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  AddColourAndThickness(top, "Marker Line Colour:", IDC_OVERLAP_COLOUR, IDC_OVERLAP_COLOUR_EDIT,
                        IDC_OVERLAP_THICKNESS, "Marker Line Thickness (pt):");
  auto* grid = new wxFlexGridSizer(2, 2, 4);
  // Kept outside the base class because it belongs to this page alone; the colour and thickness
  // rows come from the shared helper.
  tolerance_ = AddLabelledEdit(grid, IDC_OVERLAP_TOLERANCE, "Tolerance (keV):");
  top->Add(grid, 0, wxALL, 4);
  SetSizerAndFit(top);
  TransferDataToWindow();
}

bool OverlapSettingsPage::TransferDataToWindow() {
  LoadColourAndThickness(settings_.markerLineColour, settings_.markerLineThickness);
  tolerance_->ChangeValue(ExchangeText(settings_.tolerance));
  return true;
}

// Thickness and tolerance must both pass their ranges before the target is touched. If both are
// wrong, the thickness is refused first and the tolerance is not looked at until the next attempt.
bool OverlapSettingsPage::Exchange(OverlapSettings& into) {
  OverlapSettings s = settings_;
  if (!ExchangeThickness(s.markerLineThickness)) return false;
  if (!ExchangeDoubleRange(tolerance_, kMinToleranceKeV, kMaxToleranceKeV, s.tolerance)) return false;
  s.markerLineColour = SwatchColour();
  into = s;
  return true;
}

bool OverlapSettingsPage::TransferDataFromWindow() { return Exchange(settings_); }

// Leaving the page only tests the entries; storing them into settings_ is left to
// TransferDataFromWindow.
bool OverlapSettingsPage::OnKillActive() {
  OverlapSettings checked;
  return Exchange(checked);
}

}  // namespace velrixeds
