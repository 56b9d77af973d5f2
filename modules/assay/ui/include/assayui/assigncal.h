// "Assign Calibration to Spectrum": the user picks the calibration to make
// a quantitative result of a spectrum with, from candidates the caller
// prepares (one per stored calibration with analytes and one template),
// narrowed to those whose template matches the spectrum's source, detector,
// optics or number of channels.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

#include "harvest/acqsettings.h"
#include "velrixeds/spectrum.h"

namespace assay::ui {

// One candidate: a calibration's name, its template's acquisition settings
// (the reference spectrum holds the source, detector and optics, the MCA
// settings the number of channels) and its analytes' names in order.
struct CalSelStruct {
  std::string name;
  AcqSettings settings;
  std::vector<std::string> analytes;
};

enum AssignCalIds : int {
  IDD_ASSIGNCAL = 6108,
  IDC_AC_LIST = 6226,
  IDC_AC_SOURCE = 6227,
  IDC_AC_OPTICS = 6228,
  IDC_AC_DETECTOR = 6229,
  IDC_AC_SIZE = 6230,
};

// Which criteria are checked.
struct CalMatchCriteria {
  bool source = true;
  bool detector = false;
  bool optics = false;
  bool size = false;
};

// The candidate meets every checked criterion: the same detector; the same
// source type with voltage and current equal to six decimals; the same
// optics; as many channels as the spectrum.
bool CalMatches(const velrixeds::Spectrum& spectrum, const CalSelStruct& candidate, const CalMatchCriteria& criteria);

class AssignCalDlg : public wxDialog {
public:
  AssignCalDlg(wxWindow* parent, const velrixeds::Spectrum& spectrum, const std::vector<CalSelStruct>& candidates,
               std::string& name);

  bool TransferDataToWindow() override;
  // The first selected candidate's name into the caller's name; without a
  // selection the name stays.
  bool TransferDataFromWindow() override;
  // The list anew with the boxes' criteria.
  void FillList();
  void EnableSelect();

  wxListCtrl* List() const { return list_; }
  wxCheckBox* Box(int id) const;
  wxButton* SelectButton() const { return select_; }
  // Why the list is empty while candidates exist (the criteria that hid
  // them); empty while the list shows any.
  const wxString& GetHint() const { return hintText_; }

private:
  const velrixeds::Spectrum& spectrum_;
  const std::vector<CalSelStruct>& candidates_;
  std::string& name_;
  wxListCtrl* list_ = nullptr;
  wxCheckBox* source_ = nullptr;
  wxCheckBox* detector_ = nullptr;
  wxCheckBox* optics_ = nullptr;
  wxCheckBox* size_ = nullptr;
  wxButton* select_ = nullptr;
  wxStaticText* hint_ = nullptr;
  wxString hintText_;
};

// The text that says which checked criteria hid every one of the
// candidates from the list; empty when a candidate is listed or there are
// none. A spectrum without a source spectrum (an imported text file) is
// named as such, since its source then stands at the defaults.
wxString EmptyListHint(const velrixeds::Spectrum& spectrum, const std::vector<CalSelStruct>& candidates,
                       const CalMatchCriteria& criteria);

// True when the user chose "Select" (or double-clicked a candidate); name
// then holds the chosen calibration's name. On entry name preselects.
bool RunAssignCalDlg(const velrixeds::Spectrum& spectrum, const std::vector<CalSelStruct>& candidates,
                     std::string& name, wxWindow* parent);

}  // namespace assay::ui
