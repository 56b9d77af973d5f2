#include "material/calcommands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace material {

namespace {

constexpr double kFitTolerance = 1e-6;

// The instrument polynomial part of every alpha model: P = a + I (b + I c),
// its value and the derivatives of y = P S with respect to a, b and c.
double InstrPart(double I, const double* p, double S, double* dyda) {
  dyda[0] = S;
  dyda[1] = I * S;
  dyda[2] = I * I * S;
  return p[0] + I * (p[1] + I * p[2]);
}

// The data of point k's standard for the fits: the point's analyte, the
// standard's intensity of it and its first n concentrations. False when the
// point has no analyte of the calibration or the calibration no standard k.
bool StandardData(const BaseMaterialCal& cal, unsigned k, const StndPt& point, FitPoint& out) {
  const unsigned n = cal.GetNAnalytes();
  if (point.analyte < 0 || static_cast<unsigned>(point.analyte) >= n || k >= cal.GetNStandards()) return false;
  const BaseStandardCal& standard = cal.GetBaseCalStandard(k);
  out.analyte = static_cast<unsigned>(point.analyte);
  out.I = standard.GetI(out.analyte);
  out.C.resize(n);
  for (unsigned j = 0; j < n; ++j) out.C[j] = standard.GetC(j);
  return true;
}

// The data of every point of a view, taken on the user-interface thread.
void CollectData(const BaseMaterialCal& cal, const std::vector<StndPt>& points, std::vector<FitPoint>& data,
                 std::vector<bool>& hasData) {
  data.assign(points.size(), FitPoint());
  hasData.assign(points.size(), false);
  for (unsigned k = 0; k < points.size(); ++k) hasData[k] = StandardData(cal, k, points[k], data[k]);
}

// The text of an LMDouble result other than success.
std::string FitFailureText(int code) {
  switch (code) {
    case kolmmath::LMDouble::Failed:
      return "The fit did not converge: the standards in use do not determine the coefficients to be fitted";
    case kolmmath::LMDouble::ModelThrew:
      return "The fit stopped: the model could not be evaluated";
    case kolmmath::LMDouble::CovarianceThrew:
      return "The fit stopped: the coefficient errors could not be computed";
    default:
      return "The fit failed (code " + std::to_string(code) + ")";
  }
}

// Whether the data fix every fitted parameter at a: the weighted
// derivative matrix (one row per datum of non-zero weight, one column per
// fitted parameter, each column scaled to unit length) has full column rank.
// Modified Gram-Schmidt: a column that is (nearly) a combination of the
// columns before it leaves almost nothing of its length.
bool ParamsDetermined(kolmmath::ModelParams& model, const std::vector<double>& w) {
  const unsigned n = model.Getn();
  std::vector<unsigned> fitted;
  for (unsigned j = 0; j < n; ++j)
    if (model.GetFitFlags()[j]) fitted.push_back(j);
  std::vector<std::vector<double>> cols(fitted.size());
  std::vector<double> a(model.GetParams().begin(), model.GetParams().end()), dyda(n);
  for (unsigned i = 0; i < w.size(); ++i) {
    if (!(w[i] > 0.0)) continue;
    double y = 0.0;
    model.Evaluate(i, a, y, dyda);
    const double sw = std::sqrt(w[i]);
    for (size_t f = 0; f < fitted.size(); ++f) cols[f].push_back(sw * dyda[fitted[f]]);
  }
  constexpr double kRankTolerance = 1e-9;
  for (size_t f = 0; f < cols.size(); ++f) {
    auto norm = [](const std::vector<double>& v) {
      double s = 0.0;
      for (double x : v) s += x * x;
      return std::sqrt(s);
    };
    const double length = norm(cols[f]);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (double& x : cols[f]) x /= length;
    for (size_t g = 0; g < f; ++g) {
      double dot = 0.0;
      for (size_t r = 0; r < cols[f].size(); ++r) dot += cols[f][r] * cols[g][r];
      for (size_t r = 0; r < cols[f].size(); ++r) cols[f][r] -= dot * cols[g][r];
    }
    const double left = norm(cols[f]);
    if (left < kRankTolerance) return false;
    for (double& x : cols[f]) x /= left;
  }
  return true;
}

// Runs an LMDouble over a model with its data; success for a converged or
// stopped fit whose parameters are finite. The covariance diagonal of the
// fitted parameters goes to errors (in fitted order) when asked for.
bool RunFit(kolmmath::ModelParams& model, const std::vector<double>& y, const std::vector<double>& w,
            std::string& error, std::vector<double>* errors = nullptr) {
  const unsigned nfit = model.Getnfit();
  if (nfit == 0) {
    error = "No coefficient is left blank: there is nothing to fit";
    return false;
  }
  if (y.size() < nfit) {
    error = "Too few standards in use: " + std::to_string(y.size()) + " for " + std::to_string(nfit) +
            " coefficients to fit";
    return false;
  }
  try {
    kolmmath::LMDouble lm(y, w, model, kFitTolerance, kolmmath::LMTolerance::Relative);
    const int code = lm.FitParams();
    if (code != kolmmath::LMDouble::Converged && code != kolmmath::LMDouble::Stopped) {
      error = FitFailureText(code);
      return false;
    }
    // A converged fit whose curvature matrix cannot be inverted has left
    // some coefficient undetermined: the standards do not fix it.
    if (code == kolmmath::LMDouble::Converged && (!lm.CovarianceValid() || !ParamsDetermined(model, w))) {
      error = FitFailureText(kolmmath::LMDouble::Failed);
      return false;
    }
    for (unsigned j = 0; j < model.Getn(); ++j) {
      if (!std::isfinite(model.GetParams()[j])) {
        error = "The fit gave coefficients that are not numbers";
        return false;
      }
    }
    if (errors) {
      errors->assign(nfit, 0.0);
      if (lm.CovarianceValid()) {
        const kolmmath::DoubleMatrix& cov = lm.GetCovarianceMatrix();
        for (unsigned f = 0; f < nfit && f < cov.GetRows(); ++f) {
          const double d = cov[f][f];
          (*errors)[f] = d == 0.0 ? 0.0 : std::sqrt(std::fabs(d));
        }
      }
    }
  } catch (const std::exception& e) {
    error = std::string("The fit stopped on an error: ") + e.what();
    return false;
  }
  error.clear();
  return true;
}

// The weighted sum of squared residuals of a model at its parameters.
double SumOfSquares(kolmmath::ModelParams& model, const std::vector<double>& y, const std::vector<double>& w) {
  std::vector<double> a(model.GetParams().begin(), model.GetParams().end()), dyda(model.Getn());
  double sum = 0.0;
  for (unsigned i = 0; i < y.size(); ++i) {
    double v = 0.0;
    model.Evaluate(i, a, v, dyda);
    sum += w[i] * (y[i] - v) * (y[i] - v);
  }
  return sum;
}

// RunFit, started again from its own result while that still lowers the sum
// of squares: a Levenberg-Marquardt run stops when one step changes the sum
// by less than its tolerance, which in a long flat valley (a sensitivity
// traded against alphas) can be far from the bottom. A restart that fails
// keeps the result before it.
bool RunFitToOptimum(kolmmath::ModelParams& model, const std::vector<double>& y, const std::vector<double>& w,
                     std::string& error, std::vector<double>* errors = nullptr) {
  if (!RunFit(model, y, w, error, errors)) return false;
  double reached = SumOfSquares(model, y, w);
  for (int restart = 0; restart < 50 && reached > 0.0 && model.ContinueFit(); ++restart) {
    const kolmmath::DoubleArray before = model.GetParams();
    std::vector<double> errorsBefore = errors ? *errors : std::vector<double>();
    std::string ignored;
    if (!RunFit(model, y, w, ignored, errors)) {
      model.GetParams() = before;
      if (errors) *errors = errorsBefore;
      break;
    }
    const double now = SumOfSquares(model, y, w);
    if (!(now < reached)) {
      if (now > reached) {
        model.GetParams() = before;
        if (errors) *errors = errorsBefore;
      }
      break;
    }
    const bool settled = reached - now <= 1e-9 * reached;
    reached = now;
    if (settled) break;
  }
  return true;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

double FitWeight(double y, double sigma, double I, double IError) {
  if (sigma != 0.0) return 1.0 / (sigma * sigma);
  if (y != 0.0 && IError != 0.0 && I != 0.0) {
    const double s = y * IError / I;
    return 1.0 / (s * s);
  }
  if (y == 0.0) return 0.0;
  return 100.0;
}

// --- Alpha models --------------------------------------------------------------

std::unique_ptr<AlphaModel> AlphaModel::Make(ReductionTypes type) {
  switch (type) {
    case LachanceTraill: return std::make_unique<LTAlphaModel>();
    case ClaisseQuintin: return std::make_unique<CQAlphaModel>();
    case RasberryHeinrich: return std::make_unique<RHAlphaModel>();
    default: return nullptr;
  }
}

void LTAlphaModel::Evaluate(unsigned, double I, const double* C, unsigned n, const double* p, double& y,
                            double* dyda) const {
  double S = 1.0;
  for (unsigned j = 0; j < n; ++j) S += p[3 + j] * C[j];
  const double P = InstrPart(I, p, S, dyda);
  for (unsigned j = 0; j < n; ++j) dyda[3 + j] = P * C[j];
  y = P * S;
}

void CQAlphaModel::Evaluate(unsigned, double I, const double* C, unsigned n, const double* p, double& y,
                            double* dyda) const {
  // Column j holds alpha_j, then beta_kj for k = 0 .. j.
  double S = 1.0;
  unsigned q = 3;
  for (unsigned j = 0; j < n; ++j) {
    S += p[q++] * C[j];
    for (unsigned k = 0; k <= j; ++k) S += p[q++] * C[j] * C[k];
  }
  const double P = InstrPart(I, p, S, dyda);
  q = 3;
  for (unsigned j = 0; j < n; ++j) {
    dyda[q++] = P * C[j];
    for (unsigned k = 0; k <= j; ++k) dyda[q++] = P * C[j] * C[k];
  }
  y = P * S;
}

void RHAlphaModel::Evaluate(unsigned i, double I, const double* C, unsigned n, const double* p, double& y,
                            double* dyda) const {
  // Column j holds alpha_j, then beta_0j.
  const double ci = i < n ? C[i] : 0.0;
  double S = 1.0;
  for (unsigned j = 0; j < n; ++j) S += p[3 + 2 * j] * C[j] + p[4 + 2 * j] * C[j] / (1.0 + ci);
  const double P = InstrPart(I, p, S, dyda);
  for (unsigned j = 0; j < n; ++j) {
    dyda[3 + 2 * j] = P * C[j];
    dyda[4 + 2 * j] = P * C[j] / (1.0 + ci);
  }
  y = P * S;
}

// --- AlphaFitParams -----------------------------------------------------------

unsigned AlphaFitParams::ParamCount(ReductionTypes type, unsigned n) {
  switch (type) {
    case LachanceTraill: return n + 3;
    case ClaisseQuintin: return n * (n + 1) / 2 + n + 3;
    case RasberryHeinrich: return 2 * n + 3;
    default: return 0;
  }
}

std::vector<AlphaCoeffId> AlphaFitParams::ParamIds(ReductionTypes type, unsigned n) {
  std::vector<AlphaCoeffId> ids;
  if (ParamCount(type, n) == 0) return ids;
  for (unsigned k = 0; k < 3; ++k) ids.push_back({AlphaCoeffId::Instr, k, 0});
  for (unsigned j = 0; j < n; ++j) {
    ids.push_back({AlphaCoeffId::Alpha, 0, j});
    for (unsigned k = 0; k < n; ++k)
      if (IsBetaUsed(type, n, k, j)) ids.push_back({AlphaCoeffId::Beta, k, j});
  }
  return ids;
}

namespace {

double& CoeffOf(AlphaAnalyte& analyte, const AlphaCoeffId& id) {
  switch (id.kind) {
    case AlphaCoeffId::Instr: return analyte.instr[id.row];
    case AlphaCoeffId::Alpha: return analyte.alphas[id.column];
    default: return analyte.betas.At(id.row, id.column);
  }
}

}  // namespace

AlphaFitParams::AlphaFitParams(std::function<bool()> keepGoing, AlphaAnalyte& analyte, ReductionTypes type,
                               unsigned n, const std::vector<bool>& blank)
    : kolmmath::ModelParams(static_cast<int>(ParamCount(type, n))),
      keepGoing_(std::move(keepGoing)),
      analyte_(analyte),
      type_(type),
      n_(n),
      model_(AlphaModel::Make(type)),
      ids_(ParamIds(type, n)) {
  if (analyte_.instr.size() < 3) analyte_.instr.resize(3, 0.0);
  if (analyte_.alphas.size() != n || analyte_.betas.Rows() != n || analyte_.betas.Cols() != n) {
    // Keep what fits of the old coefficients; new entries are 0.
    AlphaAnalyte sized = analyte_;
    sized.alphas.Assign(n, 0.0);
    sized.betas.Resize(n, n);
    for (unsigned j = 0; j < n && j < analyte_.alphas.size(); ++j) sized.alphas[j] = analyte_.alphas[j];
    for (unsigned k = 0; k < n && k < analyte_.betas.Rows(); ++k)
      for (unsigned j = 0; j < n && j < analyte_.betas.Cols(); ++j) sized.betas.At(k, j) = analyte_.betas.At(k, j);
    analyte_ = sized;
  }
  for (unsigned q = 0; q < ids_.size(); ++q) {
    const bool fitted = q < blank.size() && blank[q];
    m_ia[q] = fitted ? 1u : 0u;
    m_a[q] = fitted ? 1.0 : CoeffOf(analyte_, ids_[q]);
  }
}

void AlphaFitParams::AddPoint(FitPoint point, double y, double weight) {
  point.C.resize(n_, 0.0);
  points_.push_back(std::move(point));
  y_.push_back(y);
  w_.push_back(weight);
}

bool AlphaFitParams::Fit(std::string& error) {
  if (!model_) {
    error = "The calibration's reduction is not an alpha-coefficient model";
    return false;
  }
  // Two starts: 1 for every fitted coefficient, and the linear fit (the
  // quadratic term held at 0, whose optimum the fit reaches from that plain
  // start) when the quadratic term is fitted. From 1 alone the fit can end
  // in a valley with an impossible calibration; from the linear fit alone it
  // can end in another. The lower sum of squares with a positive
  // sensitivity b wins.
  struct Outcome {
    bool ok = false;
    kolmmath::DoubleArray a;
    double sum = 0.0;
    std::string error;
  };
  const kolmmath::DoubleArray start = m_a;
  std::vector<Outcome> outcomes;
  auto finish = [&](Outcome& o) {
    if (o.ok) {
      o.a = m_a;
      o.sum = SumOfSquares(*this, y_, w_);
    }
    outcomes.push_back(std::move(o));
  };
  Outcome plain;
  plain.ok = RunFitToOptimum(*this, y_, w_, plain.error);
  if (!ContinueFit()) return true;
  finish(plain);
  double linear = -1.0;
  if (m_ia[2] && Getnfit() > 1) {
    m_a = start;
    m_ia[2] = 0;
    m_a[2] = 0.0;
    std::string linearError;
    const bool linearOk = RunFitToOptimum(*this, y_, w_, linearError);
    m_ia[2] = 1;
    if (!ContinueFit()) return true;
    if (linearOk) {
      linear = SumOfSquares(*this, y_, w_);
      Outcome fromLinear;
      fromLinear.ok = RunFitToOptimum(*this, y_, w_, fromLinear.error);
      if (!ContinueFit()) return true;
      finish(fromLinear);
    }
  }
  const Outcome* best = nullptr;
  const Outcome* lowest = nullptr;
  for (const Outcome& o : outcomes) {
    if (!o.ok) continue;
    if (!lowest || o.sum < lowest->sum) lowest = &o;
    if ((!m_ia[1] || o.a[1] > 0.0) && (!best || o.sum < best->sum)) best = &o;
  }
  if (!lowest) {
    m_a = start;
    error = outcomes.front().error;
    return false;
  }
  if (!best) {
    m_a = lowest->a;
    error = "The fit gave a sensitivity b of " + Number(lowest->a[1]) +
            " wt%/cps, not above 0: the standards in use do not fix the calibration; the coefficients were kept";
    return false;
  }
  m_a = best->a;
  if (linear >= 0.0 && best->sum > 1.01 * linear + 1e-12) {
    error = "The fit ended with a sum of squared residuals of " + Number(best->sum) + ", above the " +
            Number(linear) + " of the fit without the quadratic term: the coefficients were kept";
    return false;
  }
  return true;
}

void AlphaFitParams::UpdateAnalyte() const {
  for (unsigned q = 0; q < ids_.size(); ++q)
    if (m_ia[q]) CoeffOf(analyte_, ids_[q]) = m_a[q];
}

void AlphaFitParams::Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) {
  const FitPoint& point = points_[i];
  model_->Evaluate(point.analyte, point.I, point.C.data(), n_, a.data(), y, dyda.data());
}

// --- TPolyFitParams -----------------------------------------------------------

TPolyFitParams::TPolyFitParams(std::function<bool()> keepGoing, tPolyReduction& poly,
                               const std::array<bool, 3>& blank)
    : kolmmath::ModelParams(3), keepGoing_(std::move(keepGoing)), poly_(poly) {
  constexpr double kStart[3] = {0.0, 1.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    m_ia[k] = blank[k] ? 1u : 0u;
    m_a[k] = blank[k] ? kStart[k] : poly_.GetCoeff(k);
  }
}

void TPolyFitParams::AddPoint(FitPoint point, double y, double weight) {
  points_.push_back(std::move(point));
  y_.push_back(y);
  w_.push_back(weight);
}

bool TPolyFitParams::Fit(std::string& error) {
  std::vector<double> fittedErrors;
  if (!RunFit(*this, y_, w_, error, &fittedErrors)) return false;
  unsigned f = 0;
  for (int k = 0; k < 3; ++k)
    if (m_ia[k]) errors_[k] = fittedErrors[f++];
  return true;
}

void TPolyFitParams::UpdatePoly() const {
  for (int k = 0; k < 3; ++k) {
    if (!m_ia[k]) continue;
    poly_.GetCoeff(k) = m_a[k];
    poly_.GetCoeffError(k) = errors_[k];
  }
}

void TPolyFitParams::Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) {
  const double I = points_[i].I;
  y = a[0] + I * (a[1] + I * a[2]);
  dyda[0] = 1.0;
  dyda[1] = I;
  dyda[2] = I * I;
}

// --- Standard points ------------------------------------------------------------

AlphaStndPtsCommand::AlphaStndPtsCommand(AlphaCalibrationView& view)
    : view_(view),
      analyte_(view.GetAlphaAnalyte()),
      type_(view.GetCalMaterial().GetReductionType()),
      points_(view.GetStndPts()) {
  const BaseMaterialCal& cal = view.GetCalMaterial();
  const unsigned n = cal.GetNAnalytes();
  work_.resize(points_.size());
  for (size_t k = 0; k < points_.size(); ++k) {
    const StndPt& point = points_[k];
    if (point.analyte < 0 || static_cast<unsigned>(point.analyte) >= n) continue;
    const int s = cal.GetStandardNum(point.name);
    if (s < 0) continue;
    Work& w = work_[k];
    w.standard = s;
    w.I = point.I;
    const Standard& standard = cal.GetStandard(static_cast<unsigned>(s));
    w.C.resize(n);
    for (unsigned j = 0; j < n; ++j) w.C[j] = standard.GetC(j);
  }
  correction_.assign(points_.size(), 0.0);
  error_.assign(points_.size(), 0.0);
}

AlphaStndPtsCommand::~AlphaStndPtsCommand() { AbortAndJoin(); }

bool AlphaStndPtsCommand::ExecuteRoutine() {
  using Clock = std::chrono::steady_clock;
  auto interval = std::chrono::milliseconds(1);
  auto last = Clock::now();
  while (ShouldContinue() && progress_ < points_.size()) {
    const size_t k = progress_;
    const Work& w = work_[k];
    if (w.standard >= 0 && points_[k].value == 0.0)
      correction_[k] = analyte_.ComputeStandardCorrection(type_, static_cast<unsigned>(points_[k].analyte), w.C,
                                                          w.I, error_[k]);
    ++progress_;
    const auto now = Clock::now();
    if (now - last > interval) {
      WaitForEventComplete();
      last = Clock::now();
      interval = std::chrono::milliseconds(500);
    }
  }
  WaitForEventComplete();
  return progress_ == points_.size();
}

void AlphaStndPtsCommand::UserRoutine() {
  std::vector<StndPt>& points = view_.GetStndPts();
  for (; delivered_ < progress_; ++delivered_) {
    const size_t k = delivered_;
    if (correction_[k] == 0.0 || k >= points.size()) continue;
    points[k].value = points_[k].C / correction_[k];
    points[k].valueError = error_[k];
  }
  view_.OnPlotnames();
}

// --- Fit commands ----------------------------------------------------------------

namespace {

// The worker part of a fit command: the model from make, one datum per
// point in use that has its standard's data (the member datum of the point,
// weighted by datumError), the fit, then the hand-over to the
// user-interface thread while running points at the model.
template <class Params, class Make>
bool RunFitOnWorker(velrix::BaseThreadedCommand& command, std::string& error, Params*& running, Make make,
                    const std::vector<StndPt>& points, const std::vector<FitPoint>& data,
                    const std::vector<bool>& hasData, double StndPt::*datum, double StndPt::*datumError) {
  try {
    std::unique_ptr<Params> params = make();
    for (size_t k = 0; k < points.size(); ++k) {
      const StndPt& point = points[k];
      if (!point.use || !hasData[k]) continue;
      params->AddPoint(data[k], point.*datum, FitWeight(point.*datum, point.*datumError, point.I, point.IError));
    }
    running = params.get();
    const bool ok = params->Fit(error);
    command.WaitForEventComplete();
    running = nullptr;
    return ok;
  } catch (const std::exception& e) {
    running = nullptr;
    error = std::string("The fit stopped on an error: ") + e.what();
    return false;
  }
}

}  // namespace

// --- Alpha fit ------------------------------------------------------------------

AlphaFitCommand::AlphaFitCommand(AlphaCalibrationView& view)
    : view_(view),
      analyte_(view.GetAlphaAnalyte()),
      type_(view.GetCalMaterial().GetReductionType()),
      n_(view.GetCalMaterial().GetNAnalytes()),
      points_(view.GetStndPts()) {
  for (const AlphaCoeffId& id : AlphaFitParams::ParamIds(type_, n_)) blank_.push_back(view.IsCoeffBlank(id));
  CollectData(view.GetCalMaterial(), points_, data_, hasData_);
}

AlphaFitCommand::~AlphaFitCommand() { AbortAndJoin(); }

bool AlphaFitCommand::ExecuteRoutine() {
  return RunFitOnWorker(*this, error_, running_, [this] {
    return std::make_unique<AlphaFitParams>([this] { return ShouldContinue(); }, analyte_, type_, n_, blank_);
  }, points_, data_, hasData_, &StndPt::C, &StndPt::CError);
}

void AlphaFitCommand::UserRoutine() {
  if (running_) running_->UpdateAnalyte();
}

bool AlphaFitCommand::CompleteExecution() {
  if (ExitCode() == kSuccess) {
    view_.GetAlphaAnalyte() = analyte_;
    view_.LoadNewCalc();
  } else if (IsFail()) {
    view_.FitFailed(error_);
  }
  return true;
}

// --- Thickness polynomial fit ---------------------------------------------------

TPolyFitCommand::TPolyFitCommand(TPolyCalibrationView& view)
    : view_(view), poly_(view.GetTPolyReduction()), points_(view.GetStndPts()) {
  for (int k = 0; k < 3; ++k) blank_[k] = view.IsCoeffBlank(k);
  CollectData(view.GetCalMaterial(), points_, data_, hasData_);
}

TPolyFitCommand::~TPolyFitCommand() { AbortAndJoin(); }

bool TPolyFitCommand::ExecuteRoutine() {
  return RunFitOnWorker(*this, error_, running_, [this] {
    return std::make_unique<TPolyFitParams>([this] { return ShouldContinue(); }, poly_, blank_);
  }, points_, data_, hasData_, &StndPt::thickness, &StndPt::thicknessError);
}

void TPolyFitCommand::UserRoutine() {
  if (running_) running_->UpdatePoly();
}

bool TPolyFitCommand::CompleteExecution() {
  if (ExitCode() == kSuccess) {
    view_.GetTPolyReduction() = poly_;
    view_.LoadNewCalc();
  } else if (IsFail()) {
    view_.FitFailed(error_);
  }
  return true;
}

// --- Queue requests -------------------------------------------------------------

velrix::ThreadedCommandPtr CreateCalibrationCommand(int type, const std::string& itemName,
                                                    AlphaCalibrationView* alphaForm,
                                                    TPolyCalibrationView* tpolyForm) {
  switch (type) {
    case kRequestAlphaStndPts:
      if (alphaForm && alphaForm->GetAnalyteName() == itemName)
        return velrix::ThreadedCommandPtr(new AlphaStndPtsCommand(*alphaForm));
      break;
    case kRequestAlphaFit:
      if (alphaForm && alphaForm->GetAnalyteName() == itemName)
        return velrix::ThreadedCommandPtr(new AlphaFitCommand(*alphaForm));
      break;
    case kRequestTPolyFit:
      if (tpolyForm && tpolyForm->GetAnalyteName() == itemName)
        return velrix::ThreadedCommandPtr(new TPolyFitCommand(*tpolyForm));
      break;
    default: break;
  }
  return nullptr;
}

}  // namespace material
