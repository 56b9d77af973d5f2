// The grid of a quick-drift correction set (QuickDriftStruct): one row per
// reference peak with its energy (keV), area (cps-keV) and correction
// factor, kept in ascending energy, with "Add" and "Remove" and the set's
// correction date. The acquisition template form holds one (editable in a
// quantitative result only); the page "Standard Quick Drift" of a
// calibration standard's spectrum properties holds another (BuildDriftDlg).
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <ctime>

#include "velrix/pages/descpage.h"
#include "assay/calrecords.h"
#include "harvest/quickdrift.h"
#include "material/ui/materialforms.h"
#include "velrixeds/ui/spectrumsheet.h"

namespace platform::ui {
class ControlNotifyEvent;
}

namespace assay::ui {

enum QuickDriftIds : int {
  IDD_STDQUICKDRIFT = 6533,
  IDC_QD_GRID = 6226,
  IDC_QD_GROUP = 6272,
  IDC_QD_DATE_LABEL = 6273,
  IDC_QD_DATE = 6274,
  IDC_QD_ADD = 6275,
  IDC_QD_REMOVE = 6276,
};

class QuickDriftGrid {
public:
  // The group box with the date, the grid and the two buttons, added to
  // sizer; parent receives the grid's notifications and hands them to
  // OnNotify.
  void Create(wxWindow* parent, wxSizer* sizer);
  // The set shown and edited; null shows none.
  void SetDrift(QuickDriftStruct* drift) { drift_ = drift; }
  QuickDriftStruct* GetDrift() const { return drift_; }
  // Whether the user may edit (the whole group is enabled).
  void SetEditable(bool editable);
  bool IsEditable() const { return editable_; }

  // Rows anew from the set, the buttons and the date text.
  void LoadTable();
  void EnableButtons();
  // A new correction (energy 0, or 1 keV above the highest) with its energy
  // cell opened for editing.
  void OnAddpt();
  // Every row with a selected cell is removed; the date is cleared.
  void OnRemovept();
  // The grid's notifications; false for another sender.
  bool OnNotify(platform::ui::ControlNotifyEvent& event);
  // An edit of a cell as the in-place editor ends it (atof semantics: a
  // text that is no number reads 0; a negative energy becomes 0). A
  // changed energy moves the row to its place and clears the date.
  bool ApplyEdit(int row, int column, const wxString& text);

  // "%c" of the C locale, "None" for no date.
  static wxString DateText(std::time_t date);

  material::ui::FormGrid& Grid() { return grid_; }
  wxButton* AddButton() const { return add_; }
  wxButton* RemoveButton() const { return remove_; }
  wxStaticText* DateLabel() const { return date_; }
  wxStaticBox* Group() const { return group_; }

private:
  QuickDriftStruct* drift_ = nullptr;
  bool editable_ = true;
  material::ui::FormGrid grid_;
  wxStaticBox* group_ = nullptr;
  wxStaticText* dateTitle_ = nullptr;
  wxStaticText* date_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* remove_ = nullptr;
};

// The page "Standard Quick Drift": a working copy of the caller's set,
// loaded when the page is initialised and given back, when it differs,
// when the page's data are taken (OK of the sheet). Its tab icon is 6534;
// Help opens its own page.
inline constexpr int IDD_STD_QUICK_DRIFT = 6533;
inline constexpr int IDI_STD_QUICK_DRIFT = 6534;
inline constexpr const char* kStdQuickDriftHelpTopic = "Std_Quick_Drift_Dialogue.htm";

class StdQuickDriftPage : public velrix::DescriptionPage {
public:
  StdQuickDriftPage(wxWindow* parent, QuickDriftStruct& drift);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  QuickDriftGrid& Drift() { return grid_; }
  const QuickDriftStruct& Working() const { return working_; }

private:
  QuickDriftStruct& target_;
  QuickDriftStruct working_;
  QuickDriftGrid grid_;
};

// A new page over the caller's set, made in parent (the sheet's book); the
// caller adds it to the sheet, which deletes it.
StdQuickDriftPage* BuildDriftDlg(QuickDriftStruct& drift, wxWindow* parent);

// The property sheet of a standard's or sample's spectrum record: the
// spectrum's pages that the mask selects (velrixeds::SpectrumParts) and,
// with StandardCal::kQuickDriftPage, its quick-drift corrections. It edits
// the record given (a copy, from StandardCal::EditProperties); true when it
// ended with OK. run shows the sheet (tests give their own).
bool EditSpectrumRecord(SpectrumStruct& record, int pageMask, wxWindow* parent,
                        const velrixeds::SheetRunner& run = {});
// The editor StandardCal::EditProperties takes, over EditSpectrumRecord.
StandardCal::SpectrumEditor MakeSpectrumEditor(wxWindow* parent, const velrixeds::SheetRunner& run = {});

}  // namespace assay::ui
