// The Element Lines page: how element markers are drawn over spectra (an
// ElementSetSettings): the marker colours, line thickness, label kind,
// pattern scaling and which lines, escapes and edges are shown.
//
// In place of a property page of the Windows version the page is a wxPanel
// that a property sheet adds to its book. The page loads its controls when
// it is built (TransferDataToWindow) and writes the settings back on the
// sheet's OK (TransferDataFromWindow), which answers false, changing
// nothing, while the thickness is refused; the offending edit is focused
// and the user told why. The sheet hands its Help button to OnHelp.
#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/colourdata.h>
#include <wx/panel.h>

#include "velrix/elements.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace velrix {

class ElementLinesDlg : public wxPanel {
public:
  // Template, tab icon and control ids, as the system numbers them.
  enum {
    IDD = 2118,
    IDI_TAB = 2514,
    IDC_EDIT_COLOURS = 2725,
    IDC_THICKNESS = 2726,
    IDC_DISPLAY_LABEL = 2723,
    IDC_PATTERN_SCALING = 2724,
    IDC_SCALE_COUNTS = 2727,
    IDC_LABELS_ON_SIDE = 2715,
    IDC_ALPHA_ONLY = 2714,
    IDC_INCLUDE_ESCAPE = 2728,
    IDC_ESCAPE_ALPHA_ONLY = 2730,
    IDC_INCLUDE_EDGES = 2729,
  };
  static constexpr double kMinThicknessPt = 0.001;
  static constexpr double kMaxThicknessPt = 1000.0;

  // Edits the custom colours of data (and may choose a colour); answers
  // whether the user accepted. The default runs the toolkit's colour dialog.
  using ColourChooser = std::function<bool(wxWindow* parent, wxColourData& data)>;

  ElementLinesDlg(wxWindow* parent, ElementSetSettings& settings);

  static wxString Title() { return "Element Lines"; }
  static wxString HelpTopic() { return "Element_Lines_Dialogue.htm"; }
  // The tab's picture (invalid when no module has it).
  static wxBitmap TabIcon();

  bool TransferDataToWindow() override;
  // The sheet's OK: false while the thickness is refused.
  bool TransferDataFromWindow() override;

  // "Edit...": the 16 marker colours as the colour dialog's custom colours,
  // changed in the settings at once, whether or not the dialog is accepted.
  void EditColours();
  void SetColourChooser(ColourChooser chooser) { chooser_ = std::move(chooser); }
  // "Pattern Scaling" changed: "Scale Counts" is enabled only for item 2.
  void UpdateScaleCounts();
  void OnHelp();

  // The values the page holds while open.
  int LabelIndex() const { return labelIndex_; }
  double ThicknessPt() const { return thicknessPt_; }

  // Twentieths of a point from points, halves away from zero.
  static int ThicknessToTwentieths(double points);

private:
  void BuildControls();

  ElementSetSettings& settings_;
  int labelIndex_;
  double thicknessPt_;
  int labelsOnSide_;
  int alphaOnly_;
  int includeEscape_;
  int escapeAlphaOnly_;
  int includeEdges_;
  ColourChooser chooser_;

  wxTextCtrl* thickness_ = nullptr;
  wxChoice* displayLabel_ = nullptr;
  wxChoice* patternScaling_ = nullptr;
  wxTextCtrl* scaleCounts_ = nullptr;
  wxCheckBox* labelsOnSideBox_ = nullptr;
  wxCheckBox* alphaOnlyBox_ = nullptr;
  wxCheckBox* includeEscapeBox_ = nullptr;
  wxCheckBox* escapeAlphaOnlyBox_ = nullptr;
  wxCheckBox* includeEdgesBox_ = nullptr;
};

// A new Element Lines page on parent (a sheet's book) bound to settings.
ElementLinesDlg* BuildElementSettingsDlg(wxWindow* parent, ElementSetSettings& settings);

}  // namespace velrix
