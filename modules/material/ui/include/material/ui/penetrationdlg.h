// The penetration-depth dialog: the operator sets the energy, the density
// and the analytes' concentrations of a material, and "Calculate" shows the
// depth (µm) from which 99 % of the radiation of that energy comes
// (material/penetration.h). The concentrations are edited in a grid of the
// analytes, as in the standard form.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "material/materials.h"
#include "material/ui/materialforms.h"
#include "velrix/displayprops.h"

namespace material::ui {

enum PenetrationIds : int {
  IDD_PENETRATION = 5108,
  IDC_PEN_ENERGY = 5629,
  IDC_PEN_DENSITY = 5630,
  IDC_PEN_CALCULATE = 5631,
  IDC_PEN_GRID = 5619,
  IDC_PEN_TOTAL = 5627,
  IDC_PEN_RESULT = 5628,
};

class PenetrationDlg : public wxDialog {
public:
  // material is read only; settings are edited in place (on "Calculate"
  // and when the dialog closes with "Done").
  PenetrationDlg(wxWindow* parent, const BaseMaterial& material, velrix::LastUseSettings& settings);

  // "Calculate": reads the energy and density, computes the depth and shows
  // it; a bad energy or density, or a failed calculation, shows why and
  // leaves the result as it was. False in those cases.
  bool Calculate();
  // Whether "Calculate" may run: the material has an analyte and the
  // density box reads as a positive number.
  bool CanCalculate() const;
  void EnableCalculate();
  // "Done": the boxes into the settings (what does not read stays).
  void ReadBoxes();

  Standard& Concentrations() { return conc_; }
  FormGrid& Grid() { return grid_; }
  wxTextCtrl* EnergyBox() const { return energy_; }
  wxTextCtrl* DensityBox() const { return density_; }
  wxButton* CalculateButton() const { return calculate_; }
  wxStaticText* TotalText() const { return total_; }
  wxStaticText* ResultText() const { return result_; }

private:
  void ShowTotal();

  const BaseMaterial& material_;
  velrix::LastUseSettings& settings_;
  Standard conc_;
  FormGrid grid_;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* density_ = nullptr;
  wxButton* calculate_ = nullptr;
  wxStaticText* total_ = nullptr;
  wxStaticText* result_ = nullptr;
};

// Runs the dialog modally for material, then writes the settings to the
// current user's key whatever the dialog answered.
void DeterminePenetration(wxWindow* parent, const BaseMaterial& material, velrix::LastUseSettings& settings);

}  // namespace material::ui
