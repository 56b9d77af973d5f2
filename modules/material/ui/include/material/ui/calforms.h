// The forms of a calibration material (BaseMaterialCal): the calibration
// itself (name, total weight, difference analyte, reduction method,
// thickness units and the calibration's own standard), one calibrated
// standard with its concentrations and intensities, and the drift
// corrections of the calibrated analytes. They follow the material forms'
// scheme (materialforms.h): UpdateData(false) loads, UpdateData(true)
// validates and stores only what changed, then MatlChanged.
#pragma once

#include <wx/statbox.h>

#include <cstdint>
#include <vector>

#include "material/ui/materialforms.h"

namespace material::ui {

enum CalFormIds : int {
  IDD_CALMATERIAL = 5110,
  IDD_CALSTANDARD = 5111,
  IDD_CALSTANDARDS = 5117,
  IDC_CAL_THICKNESS_GROUP = 5582,
  IDC_CAL_UNITS_LABEL = 5583,
  IDC_CAL_TOTAL_WEIGHT = 5623,
  IDC_CAL_NAME = 5625,
  IDC_CAL_DIFFERENCE = 5626,
  IDC_CAL_DENSITY_LABEL = 5630,
  IDC_CAL_REDUCTION = 5632,
  IDC_CAL_THICKNESS_ANALYTE = 5636,
  IDC_CAL_THICKNESS_ANALYTE_LABEL = 5638,
  IDC_CAL_UNITS = 5678,
  IDC_CAL_DRIFT_GRID = 5670,
};

class BaseCalMaterialFormView : public BaseMaterialFormView {
public:
  BaseCalMaterialFormView(wxWindow* parent, MaterialFormHost* host, int dialogId)
      : BaseMaterialFormView(parent, host, dialogId) {}
  // The tree's calibration; null without a tree or when it shows none.
  BaseMaterialCal* GetMatlCal() const { return GetHost() ? GetHost()->GetBaseCalMatl() : nullptr; }
};

// The editor of one calibrated standard.
class CalStandardView : public BaseCalMaterialFormView, public StandardFields {
public:
  const char* GetHelpTopic() const override { return "Calibration_Standard_View.htm"; }
  CalStandardView(wxWindow* parent, MaterialFormHost* host);

  BaseStandardCal* GetStandard() const;
  BaseStandardCal& WorkingStandard() { return standard_; }
  // The total of the standard's analytes and the calibration's known
  // constituents (wt%), which are part of every standard's composition;
  // above 100 wt% the warning under it says so.
  void SetTotalC(const BaseStandardCal& standard);
  wxStaticText* TotalWarningText() const { return totalWarning_; }
  // The thickness labels follow the density box's unit.
  void EnableButtons();

protected:
  bool DoDataExchange(bool save) override;

private:
  wxStaticText* totalWarning_ = nullptr;
  std::string loadedName_;
  BaseStandardCal standard_;
};

// The editor of the calibration itself.
class CalMaterialView : public BaseCalMaterialFormView, public StandardFields {
public:
  const char* GetHelpTopic() const override { return "Calibration_View.htm"; }
  CalMaterialView(wxWindow* parent, MaterialFormHost* host);

  // Enables the thickness, density and units controls for what the stored
  // calibration computes, and names the labels with the unit of the density
  // box's value and the units box's selection.
  void EnableButtons();
  // The working copy of the calibration's own standard.
  Standard& WorkingStandard() { return standard_; }

  wxTextCtrl* TotalWeightBox() const { return totalWeight_; }
  wxTextCtrl* DifferenceBox() const { return difference_; }
  wxChoice* UnitsBox() const { return units_; }
  wxChoice* ReductionBox() const { return reduction_; }
  wxChoice* ThicknessAnalyteBox() const { return thicknessAnalyte_; }
  wxStaticText* ThicknessAnalyteLabel() const { return thicknessAnalyteLabel_; }
  wxStaticText* DensityLabel() const { return densityLabel_; }
  wxStaticText* UnitsLabel() const { return unitsLabel_; }
  wxStaticBox* ThicknessGroup() const { return group_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  Standard standard_;
  wxTextCtrl* totalWeight_ = nullptr;
  wxTextCtrl* difference_ = nullptr;
  wxChoice* units_ = nullptr;
  wxChoice* reduction_ = nullptr;
  wxChoice* thicknessAnalyte_ = nullptr;
  wxStaticText* thicknessAnalyteLabel_ = nullptr;
  wxStaticText* densityLabel_ = nullptr;
  wxStaticText* unitsLabel_ = nullptr;
  wxStaticBox* group_ = nullptr;
};

// The drift corrections of the calibrated analytes.
class CalStandardsView : public BaseCalMaterialFormView {
public:
  const char* GetHelpTopic() const override { return "Drift_Corrections_View.htm"; }
  struct Drift {
    double correction = 1.0;  // factor on the intensity; 1.0 = none
    int64_t date = 0;         // seconds since 1970; 0 = none
    bool operator==(const Drift&) const = default;
  };

  CalStandardsView(wxWindow* parent, MaterialFormHost* host);

  const std::vector<Drift>& Drifts() const { return drifts_; }
  // The text of a correction date: the locale's date and time, "None" for 0.
  static wxString DateText(int64_t date);
  FormGrid& Grid() { return grid_; }
  // The clock that stamps an accepted correction (tests set their own).
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

protected:
  bool DoDataExchange(bool save) override;

private:
  std::vector<Drift> drifts_;
  std::function<int64_t()> clock_;
  FormGrid grid_;
};

}  // namespace material::ui
