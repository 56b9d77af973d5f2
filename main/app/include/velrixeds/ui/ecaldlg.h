// The energy calibration dialog "Calibration": calibrates the energy axis
// of a spectrum from its first one or two marked peaks (lower and upper
// side). For each side the user picks the element and the characteristic
// line the peak is; the dialog proposes the intensity-weighted mean energy of
// the element's lines within the "Line Overlap" of that line, and the user
// may type any energy instead. "Calibrate" calibrates the spectrum with the
// energies shown and stores the choices in the settings record.
//
// Controls keep their numbers (FindWindow(id) finds them). The owner-drawn
// line lists are owner-drawn combo boxes and the owner-drawn overlap lists
// virtual list boxes, which draw the line labels as rich markup. The
// periodic-table buttons run the modal picker through a replaceable
// function, so that they can be driven without a modal loop.
#pragma once

#include <wx/dialog.h>
#include <wx/odcombo.h>
#include <wx/vlbox.h>

#include <functional>
#include <vector>

#include "velrixeds/fitsettings.h"
#include "velrixeds/ui/ecallines.h"

class wxBitmapButton;
class wxChoice;
class wxStaticBox;
class wxTextCtrl;

namespace velrixeds {

class EDSDoc;
class Spectrum;

enum ECalDlgIds {
  IDD_ECAL = 3002,
  IDI_PERIODIC_TABLE = 3508,
  IDC_ECAL_LOWER_ENERGY = 3613,
  IDC_ECAL_LOWER_ELEMENT = 3615,
  IDC_ECAL_LOWER_LINE = 3617,
  IDC_ECAL_LOWER_GROUP = 3618,
  IDC_ECAL_UPPER_GROUP = 3619,
  IDC_ECAL_UPPER_ENERGY = 3620,
  IDC_ECAL_UPPER_ELEMENT = 3621,
  IDC_ECAL_UPPER_LINE = 3622,
  IDC_ECAL_OVERLAP = 3623,
  IDC_ECAL_LOWER_OVERLAPS = 3650,
  IDC_ECAL_UPPER_OVERLAPS = 3651,
  IDC_ECAL_LOWER_TABLE = 3652,
  IDC_ECAL_UPPER_TABLE = 3653,
};

// The EDS document's command "&Calibrate Energy...".
inline constexpr int ID_CALIBRATE_ENERGY = 3821;

// A line list: its items are the lines of one side, drawn as their labels.
class CalLineList : public wxOwnerDrawnComboBox {
public:
  CalLineList(wxWindow* parent, wxWindowID id, const std::vector<CalLineStruct>& lines);
  wxCoord OnMeasureItem(size_t item) const override;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
  const std::vector<CalLineStruct>& lines_;
};

// An overlap list: the lines that the proposed energy averages, each with
// its energy. Item data is the index of the line in its side's array.
class CalOverlapList : public wxVListBox {
public:
  CalOverlapList(wxWindow* parent, wxWindowID id, const std::vector<CalLineStruct>& lines);
  void Clear() { entries_.clear(); SetItemCount(0); Refresh(); }
  void Add(int line);
  const std::vector<int>& Entries() const { return entries_; }
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  wxCoord OnMeasureItem(size_t n) const override;

private:
  const std::vector<CalLineStruct>& lines_;
  std::vector<int> entries_;
};

class ECalDlg : public wxDialog {
public:
  enum Side { Lower = 0, Upper = 1 };
  // The picker of the periodic-table buttons: true with a symbol.
  using ElementPicker = std::function<bool(wxWindow* parent, wxString& symbol)>;

  ECalDlg(Spectrum& spectrum, ECalSettings& settings, wxWindow* parent);

  // Set-up of the controls from the spectrum and the settings.
  bool TransferDataToWindow() override;
  // "Calibrate": false (a message shown, nothing changed, the dialog stays
  // open) when a typed energy is not a number, the upper energy is not above
  // the lower one, or the spectrum refuses the calibration.
  bool TransferDataFromWindow() override;
  // The Calibrate button: the exchange, then the end of the dialog with OK.
  bool Calibrate();

  // What the handlers do.
  void ElementChosen(Side side);                  // after an element was chosen
  void LineChosen(Side side, int line);           // after a line was chosen
  void NearestLine(Side side, double energyKeV);  // selects the saved line
  void OverlapEdited();                           // the overlap edit lost the focus
  void PickElement(Side side);                    // a periodic-table button
  void UpdateEnabling();

  void SetElementPicker(ElementPicker picker) { picker_ = std::move(picker); }
  // The settings the marked peaks are fitted with before the calibration
  // (the user's fitted-peak settings unless set).
  void SetFitSettings(const FittedPksSettings& settings) { fitSettings_ = settings; }

  wxTextCtrl* EnergyEdit(Side side) const { return sides_[side].energy; }
  wxChoice* ElementList(Side side) const { return sides_[side].element; }
  CalLineList* LineList(Side side) const { return sides_[side].line; }
  CalOverlapList* OverlapList(Side side) const { return sides_[side].overlaps; }
  wxStaticBox* Group(Side side) const { return sides_[side].group; }
  wxBitmapButton* TableButton(Side side) const { return sides_[side].table; }
  wxTextCtrl* OverlapEdit() const { return overlap_; }
  const std::vector<CalLineStruct>& Lines(Side side) const { return sides_[side].lines; }
  double BinNumber(Side side) const { return sides_[side].bin; }

private:
  struct SideControls {
    wxStaticBox* group = nullptr;
    wxTextCtrl* energy = nullptr;
    wxChoice* element = nullptr;
    wxBitmapButton* table = nullptr;
    CalLineList* line = nullptr;
    CalOverlapList* overlaps = nullptr;
    std::vector<CalLineStruct> lines;
    double bin = 0.0;
  };
  // How many marked peaks a side needs to be in use.
  static unsigned PeaksNeeded(Side side) { return side == Lower ? 1u : 2u; }
  bool SideInUse(Side side) const;
  bool ReadEnergy(Side side, double& energyKeV);
  void BuildSide(Side side, wxSizer* into);

  Spectrum& spectrum_;
  ECalSettings& settings_;
  SideControls sides_[2];
  wxTextCtrl* overlap_ = nullptr;
  ElementPicker picker_;
  FittedPksSettings fitSettings_;
};

// The command "&Calibrate Energy...": enabled with one or two marked peaks.
bool CanCalibrateEnergy(const EDSDoc& doc);
// Reads the user's settings, runs the dialog on the document's spectrum;
// on OK writes the settings back, marks the document modified and sends
// hint 4. The dialog is run by run (ShowModal unless replaced). True when
// the spectrum was calibrated.
bool CalibrateEnergy(EDSDoc& doc, wxWindow* parent, const std::function<int(ECalDlg&)>& run = {});

}  // namespace velrixeds
