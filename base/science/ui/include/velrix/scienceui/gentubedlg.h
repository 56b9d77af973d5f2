// Dialog "Generate Tube Spectrum": the inputs of the X-ray tube generator
// (description, anode, voltage, current, step, window, angles and filter).
// The settings change only when "Generate" accepts every number.
#pragma once

#include <wx/dialog.h>

#include "velrix/tubegen.h"

class wxBitmapButton;
class wxChoice;
class wxTextCtrl;

namespace velrix {

class GenTubeDlg : public wxDialog {
public:
  enum {
    IDD = 2104,
    IDC_VOLTAGE = 2631,
    IDC_CURRENT = 2632,
    IDC_STEP = 2635,
    IDC_FILTER = 2638,
    IDC_DESCRIPTION = 2639,
    IDC_BEWINDOW = 2643,
    IDC_EANGLE = 2646,
    IDC_XANGLE = 2649,
    IDC_FILTER_THICKNESS = 2652,
    IDC_ANODE = 2655,
    IDC_PTABLE = 2718,
  };
  // Fills the anode list from the database of the elements loaded now.
  GenTubeDlg(wxWindow* parent, TubeGenSettings& settings);

  bool TransferDataToWindow() override;
  // False (settings unchanged, the offending edit focused) when a number
  // is not one or out of its range; the filter thickness is read as a plain
  // number (0 for text that is none) and the filter text is not checked.
  bool TransferDataFromWindow() override;
  // "Generate": the values stored and the dialog closed with wxID_OK.
  bool Generate();
  // Selects the symbol in the anode list (exact); false when it lacks it.
  bool SelectAnode(const wxString& symbol);
  // The periodic table picker; its choice is selected in the anode list.
  void OnPeriodicTable();
  // The filter thickness edit is enabled exactly when the filter text is not empty.
  void UpdateFilterThickness();

  wxChoice* AnodeList() const { return anode_; }
  wxTextCtrl* Edit(int id) const;

private:
  TubeGenSettings& settings_;
  wxChoice* anode_ = nullptr;
  wxBitmapButton* table_ = nullptr;
};

}  // namespace velrix
