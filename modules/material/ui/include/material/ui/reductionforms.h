// The forms of a calibration's reduction item: the fundamental-parameters
// settings (CalFPView), the alpha models' equation (AlphaView), the
// thickness polynomial's equation with its include-errors switch
// (tPolyView), and the form of a calibration without a usable reduction
// (CalNoView). They follow the forms' scheme (materialforms.h):
// UpdateData(false) loads, UpdateData(true) validates and stores only what
// changed, then MatlChanged.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "material/ui/calforms.h"

namespace material::ui {

enum ReductionFormIds : int {
  IDD_CALFP = 5112,
  IDD_ALPHA = 5119,
  IDD_TPOLY = 5121,
  IDC_FP_CALC_TYPE = 5632,
  IDC_FP_SECONDARY = 5634,
  IDC_FP_THIN_FILM = 5640,
  IDC_FP_MAX_SIGMA = 5629,
  IDC_EQUATION = 5641,
  IDC_INCLUDE_ERRORS = 5683,
};

// The range the FP form accepts for the maximum sigma (inclusive).
inline constexpr double kMinMaxSigma = 1e-10;
inline constexpr double kMaxMaxSigma = 1.0;

// The equation of a model as it is shown in the reduction forms; empty for
// a type without one (none, FP). The sums follow the model: alpha over every
// analyte j, beta (Claisse and Quintin) over k <= j, beta (Rasberry and
// Heinrich) over every j.
wxString ReductionEquation(ReductionTypes type);

// The picture of a model's equation, centred in its window.
class EquationPicture : public wxWindow {
public:
  EquationPicture(wxWindow* parent, int id);
  void SetEquation(const wxString& text);
  const wxString& GetEquation() const { return equation_; }

private:
  void OnPaint(wxPaintEvent&);
  wxString equation_;
};

// The form of a calibration without a usable reduction.
class CalNoView : public NoMatlView {
public:
  CalNoView(wxWindow* parent, MaterialFormHost* host);

protected:
  bool DoDataExchange(bool save) override;
};

class CalFPView : public BaseCalMaterialFormView {
public:
  const char* GetHelpTopic() const override { return "FP_Reduction_View.htm"; }
  CalFPView(wxWindow* parent, MaterialFormHost* host);

  // The calibration's FP reduction; null without calibration or when its
  // reduction is of another kind.
  FPReduction* GetReduction() const;
  // The thin-film box is enabled only for "Concentrations" (or no
  // selection); "Thickness" and "Concentrations and Thickness" check it.
  void EnableButtons();
  void OnSelchangeCalctype() { EnableButtons(); }

  wxChoice* CalcTypeBox() const { return calcType_; }
  wxCheckBox* SecondaryBox() const { return secondary_; }
  wxCheckBox* ThinFilmBox() const { return thinFilm_; }
  wxTextCtrl* MaxSigmaBox() const { return maxSigma_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  FPReduction reduction_;
  // The thin-film choice of the user for "Concentrations", kept while
  // another type forces the box on.
  bool thinFilmChoice_ = false;
  wxChoice* calcType_ = nullptr;
  wxCheckBox* secondary_ = nullptr;
  wxCheckBox* thinFilm_ = nullptr;
  wxTextCtrl* maxSigma_ = nullptr;
};

class AlphaView : public BaseCalMaterialFormView {
public:
  const char* GetHelpTopic() const override { return "Alpha_Reduction_View.htm"; }
  AlphaView(wxWindow* parent, MaterialFormHost* host);
  EquationPicture* Picture() const { return picture_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  EquationPicture* picture_ = nullptr;
};

class tPolyView : public BaseCalMaterialFormView {
public:
  const char* GetHelpTopic() const override { return "Thickness_Polynomial_View.htm"; }
  tPolyView(wxWindow* parent, MaterialFormHost* host);
  // The calibration's thickness polynomial; null when it has none.
  tPolyReduction* GetReduction() const;
  EquationPicture* Picture() const { return picture_; }
  wxCheckBox* IncludeErrorsBox() const { return includeErrors_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  EquationPicture* picture_ = nullptr;
  wxCheckBox* includeErrors_ = nullptr;
};

}  // namespace material::ui
