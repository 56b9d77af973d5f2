// The background commands of the alpha and thickness-polynomial calibration
// views: the correction term of every standard point, the fit of an alpha
// analyte's coefficients and the fit of the thickness polynomial.
//
// Each command is a BaseThreadedCommand run by the analysis queue of a
// material tree view. What a command needs of its view, and what it hands
// back to it, is the small interface AlphaCalibrationView or
// TPolyCalibrationView: the calibration views implement it, and tests run
// the commands on plain objects.
//
// Threads: the constructor runs on the user-interface thread and takes what
// the worker needs from the view (the coefficients, the points and, for each
// point, its standard's intensity and concentrations), so the worker never
// touches the view. The view is written only on the user-interface thread:
// the standard points in UserRoutine, the fitted coefficients in
// CompleteExecution, and only after a successful run. An aborted or failed
// run writes nothing back; a failed fit reports why through FitFailed.
//
// The fits are Levenberg-Marquardt fits (kolmmath::LMDouble) of the model
// to the standards in use, with a relative chi-square tolerance of 1e-6.
// Concentrations in wt%, intensities in counts per second, thicknesses in
// the calibration's stored unit (cm, or g/cm² for a mass thickness).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kolmmath/levmar.h"
#include "material/alphareduction.h"
#include "material/fpbridge.h"
#include "material/tpolyreduction.h"
#include "velrix/threadedcommand.h"

namespace material {

// One coefficient of an alpha analyte: instrument coefficient index (0 a, 1
// b, 2 c), alpha_column, or beta_row,column.
struct AlphaCoeffId {
  enum Kind { Instr, Alpha, Beta };
  Kind kind = Instr;
  unsigned row = 0;     // instrument index, or the beta row k
  unsigned column = 0;  // alpha or beta column j

  bool operator==(const AlphaCoeffId&) const = default;
};

// What the alpha commands use of an alpha calibration analyte view.
class AlphaCalibrationView {
public:
  virtual ~AlphaCalibrationView() = default;

  // The name of the analyte the view calibrates.
  virtual std::string GetAnalyteName() const = 0;
  // The calibration: its standards and its reduction type.
  virtual const BaseMaterialCal& GetCalMaterial() const = 0;
  // The view's working coefficients of the analyte.
  virtual AlphaAnalyte& GetAlphaAnalyte() = 0;
  // The view's standard points; point k stands for calibration standard k
  // in the fits.
  virtual std::vector<StndPt>& GetStndPts() = 0;
  // True when the coefficient's box or cell is blank: it is to be fitted.
  virtual bool IsCoeffBlank(const AlphaCoeffId& coeff) const = 0;
  // Redraws the calibration plot after new point values.
  virtual void OnPlotnames() = 0;
  // Reloads the view after new coefficients.
  virtual void LoadNewCalc() = 0;
  // Tells the user why a fit failed; the coefficients are unchanged.
  virtual void FitFailed(const std::string& message) = 0;
};

// What the thickness-polynomial fit uses of its analyte view.
class TPolyCalibrationView {
public:
  virtual ~TPolyCalibrationView() = default;

  virtual std::string GetAnalyteName() const = 0;
  virtual const BaseMaterialCal& GetCalMaterial() const = 0;
  // The view's working polynomial.
  virtual tPolyReduction& GetTPolyReduction() = 0;
  virtual std::vector<StndPt>& GetStndPts() = 0;
  // True when coefficient i (0-2) is blank: it is to be fitted.
  virtual bool IsCoeffBlank(int i) const = 0;
  virtual void LoadNewCalc() = 0;
  virtual void FitFailed(const std::string& message) = 0;
};

// Request types of the analysis queue served by these commands.
inline constexpr int kRequestAlphaStndPts = 7;
inline constexpr int kRequestAlphaFit = 8;
inline constexpr int kRequestTPolyFit = 9;

// The command for a queued request: type 7 and 8 only when the current form
// is an alpha view (alphaForm not null), type 9 only when it is a
// thickness-polynomial view; in each case only when the form's analyte name
// equals itemName exactly. Null otherwise.
velrix::ThreadedCommandPtr CreateCalibrationCommand(int type, const std::string& itemName,
                                                    AlphaCalibrationView* alphaForm,
                                                    TPolyCalibrationView* tpolyForm);

// One standard in a fit: its intensity of the model's analyte and its
// concentrations.
struct FitPoint {
  unsigned analyte = 0;
  double I = 0.0;
  std::vector<double> C;
};

// The equation of one alpha model at a fit point, with the derivatives in
// AlphaFitParams order.
class AlphaModel {
public:
  virtual ~AlphaModel() = default;
  // y = P S with P = a + I (b + I c) and the model's S; dyda receives every
  // parameter's derivative.
  virtual void Evaluate(unsigned i, double I, const double* C, unsigned n, const double* params, double& y,
                        double* dyda) const = 0;
  // A model of the type: 2, 3 or 4; null for any other.
  static std::unique_ptr<AlphaModel> Make(ReductionTypes type);
};

class LTAlphaModel : public AlphaModel {
public:
  void Evaluate(unsigned i, double I, const double* C, unsigned n, const double* params, double& y,
                double* dyda) const override;
};

class CQAlphaModel : public AlphaModel {
public:
  void Evaluate(unsigned i, double I, const double* C, unsigned n, const double* params, double& y,
                double* dyda) const override;
};

class RHAlphaModel : public AlphaModel {
public:
  void Evaluate(unsigned i, double I, const double* C, unsigned n, const double* params, double& y,
                double* dyda) const override;
};

// The fit of one alpha analyte. Parameters: a, b, c; then for each analyte
// column j, alpha_j followed by every used beta_kj (IsBetaUsed) with k
// ascending. A blank coefficient is fitted and starts at 1.0; any other is
// held at the analyte's value.
class AlphaFitParams : public kolmmath::ModelParams {
public:
  // The parameter count for n analytes: n + 3 (type 2), n(n+1)/2 + n + 3
  // (type 3), 2n + 3 (type 4); 0 for any other type.
  static unsigned ParamCount(ReductionTypes type, unsigned n);
  // The coefficient of each parameter, in order.
  static std::vector<AlphaCoeffId> ParamIds(ReductionTypes type, unsigned n);

  // analyte is the command's copy, updated by UpdateAnalyte; blank tells
  // which parameters are fitted, in ParamIds order. The coefficient arrays
  // of the copy are sized to n (new entries 0) and the instrument
  // polynomial to three coefficients.
  AlphaFitParams(std::function<bool()> keepGoing, AlphaAnalyte& analyte, ReductionTypes type, unsigned n,
                 const std::vector<bool>& blank);

  // The standards that take part, with their data, weights (1/sigma²).
  void AddPoint(FitPoint point, double y, double weight);
  // Runs the fit; false, with the reason in error, when it cannot run or
  // does not converge. A fit stopped through keepGoing (false) succeeds.
  bool Fit(std::string& error);
  // The parameters into the analyte copy, in the same order.
  void UpdateAnalyte() const;

  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override;
  void Constrain(std::span<double>) override {}
  bool ContinueFit() override { return !keepGoing_ || keepGoing_(); }

private:
  std::function<bool()> keepGoing_;
  AlphaAnalyte& analyte_;
  ReductionTypes type_;
  unsigned n_;
  std::unique_ptr<AlphaModel> model_;
  std::vector<AlphaCoeffId> ids_;
  std::vector<FitPoint> points_;
  std::vector<double> y_, w_;
};

// The fit of the thickness polynomial t = c0 + c1 I + c2 I². A blank
// coefficient is fitted, starting at c0 = 0, c1 = 1, c2 = 0; any other is
// held at the polynomial's value.
class TPolyFitParams : public kolmmath::ModelParams {
public:
  TPolyFitParams(std::function<bool()> keepGoing, tPolyReduction& poly, const std::array<bool, 3>& blank);

  void AddPoint(FitPoint point, double y, double weight);
  bool Fit(std::string& error);
  // The fitted coefficients and their errors (sqrt |covariance diagonal|)
  // into the polynomial copy; held coefficients keep their errors.
  void UpdatePoly() const;

  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override;
  void Constrain(std::span<double>) override {}
  bool ContinueFit() override { return !keepGoing_ || keepGoing_(); }

private:
  std::function<bool()> keepGoing_;
  tPolyReduction& poly_;
  std::vector<FitPoint> points_;
  std::vector<double> y_, w_;
  std::array<double, 3> errors_{};
};

// The weight of a standard in a fit: 1/sigma² when sigma (the datum's
// error) is not 0; else 1/(y × I error / I)² when y, the I error and I are
// all non-zero; else 0 when y is 0; else 100 (sigma 0.1).
double FitWeight(double y, double sigma, double I, double IError);

// The correction term of every standard point whose value is still 0, and
// the value C / correction handed to the view. A point whose standard the
// calibration lacks, or whose value is already set, stays unchanged.
class AlphaStndPtsCommand : public velrix::BaseThreadedCommand {
public:
  explicit AlphaStndPtsCommand(AlphaCalibrationView& view);
  ~AlphaStndPtsCommand() override;

protected:
  void UserRoutine() override;
  bool CompleteExecution() override { return true; }
  bool ExecuteRoutine() override;

private:
  struct Work {
    int standard = -1;   // index of the point's standard; -1 = not found
    std::vector<double> C;
    double I = 0.0;
  };

  AlphaCalibrationView& view_;
  AlphaAnalyte analyte_;
  ReductionTypes type_;
  std::vector<StndPt> points_;
  std::vector<Work> work_;
  std::vector<double> correction_, error_;
  size_t progress_ = 0;   // next point to compute (worker)
  size_t delivered_ = 0;  // next point to hand to the view (user-interface thread)
};

// Common part of the two fit commands: the outcome text.
class CalFitCommand : public velrix::BaseThreadedCommand {
public:
  // Why the last run failed; empty after success.
  const std::string& GetError() const { return error_; }

protected:
  std::string error_;
};

class AlphaFitCommand : public CalFitCommand {
public:
  explicit AlphaFitCommand(AlphaCalibrationView& view);
  ~AlphaFitCommand() override;

  // The coefficients as the run left them (written to the view on success).
  const AlphaAnalyte& GetResult() const { return analyte_; }

protected:
  void UserRoutine() override;
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;

private:
  AlphaCalibrationView& view_;
  AlphaAnalyte analyte_;
  ReductionTypes type_;
  unsigned n_;
  std::vector<bool> blank_;
  std::vector<StndPt> points_;
  std::vector<FitPoint> data_;  // per point: its standard's data (analyte, I, C)
  std::vector<bool> hasData_;
  // The fit running on the worker; read by UserRoutine while the worker
  // waits.
  AlphaFitParams* running_ = nullptr;
};

class TPolyFitCommand : public CalFitCommand {
public:
  explicit TPolyFitCommand(TPolyCalibrationView& view);
  ~TPolyFitCommand() override;

  const tPolyReduction& GetResult() const { return poly_; }

protected:
  void UserRoutine() override;
  bool CompleteExecution() override;
  bool ExecuteRoutine() override;

private:
  TPolyCalibrationView& view_;
  tPolyReduction poly_;
  std::array<bool, 3> blank_{};
  std::vector<StndPt> points_;
  std::vector<FitPoint> data_;
  std::vector<bool> hasData_;
  TPolyFitParams* running_ = nullptr;
};

}  // namespace material
