// The Tool Settings pages of the peak records: "Marked Peaks", "Fitted
// Peaks" and "Overlap". Each page is built on a reference to its record.
//
// Thickness fields show the stored twentieths of a point as points and
// store round(points x 20), halves away from zero. A refused entry (no
// number, or outside its range) tells the user, focuses the field and
// changes nothing in the record.
//
// When the record changes: the Marked Peaks and Overlap pages write into
// their records only when the sheet's OK saves them (TransferDataFromWindow);
// leaving such a page for another tab only checks its entries. The Fitted
// Peaks page writes into its record on every save, leaving the page included,
// so its values stay in the record even when the sheet is then cancelled.
#pragma once

#include <vector>

#include "velrix/pages/descpage.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/markedpeaks.h"

class ColourButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace velrixeds {

// Template, control and tab icon ids of the pages.
enum SettingsPageIds {
  IDD_MARKEDPK_SETTINGS = 3005,
  IDD_FITTEDPK_SETTINGS = 3009,
  IDD_OVERLAP_SETTINGS = 3010,
  IDI_MARKEDPK_TAB = 3503,
  IDI_FITTEDPK_TAB = 3507,
  IDI_OVERLAP_TAB = 3509,
  IDC_MARKED_FINDNEAREST = 3602,
  IDC_MARKED_COLOUR = 3635,
  IDC_MARKED_COLOUR_EDIT = 3636,
  IDC_MARKED_THICKNESS = 3640,
  IDC_FITTED_COLOUR = 3654,
  IDC_FITTED_COLOUR_EDIT = 3655,
  IDC_FITTED_THICKNESS = 3656,
  IDC_FITTED_PROFILE = 3657,
  IDC_FITTED_FITWIDTH = 3658,
  IDC_FITTED_MAXCHISQ = 3659,
  IDC_FITTED_PLOTTOTAL = 3660,
  IDC_FITTED_FITENERGY = 3661,
  IDC_FITTED_FITINTENSITY = 3662,
  IDC_FITTED_FITWIDTH_CHECK = 3663,
  IDC_FITTED_FITBACKGROUND = 3664,
  IDC_FITTED_SAMEWIDTH = 3667,
  IDC_FITTED_FITSLOPE = 3668,
  IDC_OVERLAP_TOLERANCE = 3686,
  IDC_OVERLAP_COLOUR = 3688,
  IDC_OVERLAP_COLOUR_EDIT = 3689,
  IDC_OVERLAP_THICKNESS = 3690,
};

// Ranges the pages accept.
inline constexpr double kMinLineThicknessPt = 0.001, kMaxLineThicknessPt = 1000.0;
inline constexpr double kMinFitWidthKeV = 0.0, kMaxFitWidthKeV = 1000000.0;
inline constexpr double kMinMaxChiSquared = 0.0, kMaxMaxChiSquared = 1000000.0;
inline constexpr double kMinToleranceKeV = 0.0001, kMaxToleranceKeV = 1000.0;

// What the three pages share: a colour swatch with its "Edit" button and a
// thickness field.
class PeakSettingsPage : public velrix::DescriptionPage {
public:
  ColourButton* Swatch() const { return swatch_; }

protected:
  PeakSettingsPage(wxWindow* parent, int templateId, const wxString& title, int tabIconId, const wxString& helpTopic);
  // Adds the swatch row and the thickness row to sizer.
  void AddColourAndThickness(wxSizer* sizer, const wxString& colourLabel, int swatchId, int editId,
                             int thicknessId, const wxString& thicknessLabel);
  void LoadColourAndThickness(int colour, int thickness);
  // The thickness field in twentieths of a point, checked against its range.
  bool ExchangeThickness(int& thickness);
  int SwatchColour() const;

private:
  ColourButton* swatch_ = nullptr;
  wxTextCtrl* thickness_ = nullptr;
};

class MarkedPkSettingsPage : public PeakSettingsPage {
public:
  MarkedPkSettingsPage(wxWindow* parent, MarkedPkSettings& settings);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  bool OnKillActive() override;

private:
  bool Exchange(MarkedPkSettings& into);
  MarkedPkSettings& settings_;
  wxCheckBox* findNearest_ = nullptr;
};

class FittedPksSettingsPage : public PeakSettingsPage {
public:
  FittedPksSettingsPage(wxWindow* parent, FittedPksSettings& settings);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

private:
  FittedPksSettings& settings_;
  wxChoice* profile_ = nullptr;
  wxTextCtrl* fitWidth_ = nullptr;
  wxTextCtrl* maxChiSquared_ = nullptr;
  wxCheckBox* plotTotal_ = nullptr;
  struct Flag {
    wxCheckBox* box;
    bool FittedPksSettings::*member;
  };
  std::vector<Flag> flags_;
};

class OverlapSettingsPage : public PeakSettingsPage {
public:
  OverlapSettingsPage(wxWindow* parent, OverlapSettings& settings);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  bool OnKillActive() override;

private:
  bool Exchange(OverlapSettings& into);
  OverlapSettings& settings_;
  wxTextCtrl* tolerance_ = nullptr;
};

}  // namespace velrixeds
