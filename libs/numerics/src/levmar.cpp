/*
 * Fits model parameters to weighted data by the Levenberg-Marquardt method. Constructing an
 * LMDouble evaluates the model at its starting parameters and fills m_alpha (curvature) and m_beta
 * (gradient). FitParams then repeats NextFit, which solves a damped copy of that system, tries the
 * new parameters and keeps them only if chi-square does not rise. Matrices and gradients are
 * indexed by position among the fitted parameters, which m_fitted maps back to model indices. The
 * work system m_system is shared by solving, trial curvature and the final covariance, so its
 * contents depend on the last step run.
 */
#include "kolmmath/levmar.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolmmath {

namespace {
constexpr double kStartLambda = 0.001;
// A lambda below this bound can still be multiplied by ten without overflowing a double.
constexpr double kLambdaBound = 1.7976931348623156e306;
constexpr double kStartChange = 1e38;
}  // namespace

ModelParams::ModelParams(int n) : m_a(n > 0 ? static_cast<unsigned>(n) : 0), m_ia(n > 0 ? static_cast<unsigned>(n) : 0) {}

unsigned ModelParams::Getnfit() const {
  unsigned count = 0;
  for (unsigned flag : m_ia)
    if (flag != 0) ++count;
  return count;
}

// Lists all parameter indices as possibly nonzero, which gives the same sums as the dense path. It
// appends, so the caller empties the list first.
void ModelParams::EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                                 std::vector<unsigned>& nonzero) {
  Evaluate(i, a, y, dyda);
  for (unsigned j = 0; j < Getn(); ++j) nonzero.push_back(j);
}

// da is packed, with one entry per fitted parameter: flags 1, 0, 1 send da[0] to atry[0] and da[1]
// to atry[2]. Entries of held parameters are not written here, so atry must already contain them.
void ModelParams::UpDate_atry(std::span<double> atry, std::span<const double> da) {
  const unsigned n = Getn();
  std::size_t next = 0;
  for (unsigned j = 0; j < n; ++j) {
    if (m_ia[j] != 0) atry[j] = m_a[j] + da[next++];
  }
  Constrain(atry);
}

LMDouble::LMDouble(std::span<const double> y, std::span<const double> w, ModelParams& model, double tol,
                   LMTolerance rule)
    : m_y(y), m_w(w), m_model(&model), m_tol(tol) {
  if (y.size() != w.size()) throw std::invalid_argument("LMDouble: data and weights differ in length");
  Init();
  if (rule == LMTolerance::ScaledByPoints) m_tol *= static_cast<double>(m_y.size());
}

LMDouble::LMDouble(const double* y, const double* w, unsigned n, ModelParams* model, double tol, LMTolerance rule)
    : LMDouble(std::span<const double>(y, n), std::span<const double>(w, n), *model, tol, rule) {}

// Sizes the buffers and computes the starting chi-square, curvature and gradient. The fit flags
// are captured in m_fitted here, while UpDate_atry reads them from the model again, so the two
// agree only if the flags stay unchanged afterwards.
void LMDouble::Init() {
  const unsigned n = m_model->Getn();
  const auto& flags = m_model->GetFitFlags();
  m_fitted.clear();
  for (unsigned j = 0; j < n; ++j)
    if (flags[j] != 0) m_fitted.push_back(j);
  const unsigned nfit = static_cast<unsigned>(m_fitted.size());
  m_system.SetDims(nfit);
  m_alpha.SetSz(nfit, nfit);
  m_beta.SetSz(nfit);
  m_atry.SetSz(n);
  m_dyda.SetSz(n);
  m_sparse = m_model->HasSparseDerivatives();
  if (m_sparse) {
    m_fitPos.assign(n, -1);
    for (unsigned l = 0; l < nfit; ++l) m_fitPos[m_fitted[l]] = static_cast<int>(l);
    m_nonzero.clear();
    m_nonzero.reserve(n);
    m_rowStart.assign(m_y.size() + 1, 0);
    // Room for nfit entries per point is enough because SparsePass stores a parameter at most once
    // per point.
    m_rowIndex.resize(m_y.size() * nfit);
    m_rowValue.resize(m_y.size() * nfit);
    m_rowResidual.resize(m_y.size());
    m_seen.assign(nfit, 0);
    m_pointMark = 0;
  }
  m_lambda = kStartLambda;
  try {
    mrqcof(m_model->GetParams(), m_alpha, m_beta);
    m_ochisq = m_chisq;
    m_model->m_chisq = PerPoint(m_chisq);
    // Copies held parameters too, since later steps rewrite only the fitted ones.
    for (unsigned j = 0; j < n; ++j) m_atry[j] = m_model->GetParams()[j];
    m_model->StartFit();
  } catch (...) {
    // Reported by FitParams: a constructor has no result code.
    m_startThrew = true;
  }
}

double LMDouble::PerPoint(double chisq) const {
  return m_y.empty() ? 0.0 : chisq / static_cast<double>(m_y.size());
}

// Sums curvature, gradient and chi-square at a, leaving chi-square in m_chisq. One point with
// weight 2, residual 3 and derivative 4 has wt = 8 and adds 32 to alpha, 24 to beta and 18 to
// chi-square.
void LMDouble::mrqcof(std::span<const double> a, DoubleMatrix& alpha, DoubleArray& beta) {
  if (m_sparse) {
    SparsePass(a);
    SparseCurvature(alpha, beta);
    return;
  }
  const unsigned nfit = static_cast<unsigned>(m_fitted.size());
  for (unsigned l = 0; l < nfit; ++l) {
    for (unsigned m = 0; m <= l; ++m) alpha[l][m] = 0.0;
    beta[l] = 0.0;
  }
  double chisq = 0.0;
  double* dyda = m_dyda.data();
  const unsigned* fitted = m_fitted.data();
  const std::size_t npts = m_y.size();
  for (std::size_t i = 0; i < npts; ++i) {
    double ymod = 0.0;
    m_model->Evaluate(static_cast<unsigned>(i), a, ymod, m_dyda);
    const double dy = m_y[i] - ymod;
    const double wi = m_w[i];
    for (unsigned l = 0; l < nfit; ++l) {
      const double wt = wi * dyda[fitted[l]];
      if (wt != 0.0) {
        double* arow = alpha[l].data();
        for (unsigned m = 0; m <= l; ++m) arow[m] += wt * dyda[fitted[m]];
      }
      beta[l] += dy * wt;
    }
    chisq += dy * dy * wi;
  }
  // Only the lower triangle was summed; the solver's copy takes the full matrix.
  for (unsigned l = 1; l < nfit; ++l)
    for (unsigned m = 0; m < l; ++m) alpha[m][l] = alpha[l][m];
  m_chisq = chisq;
}

// Evaluates the model once per point and stores the derivatives row by row, with row i occupying
// m_rowStart[i] up to m_rowStart[i + 1]. Curvature is left to SparseCurvature, so a rejected trial
// costs no matrix sums.
void LMDouble::SparsePass(std::span<const double> a) {
  double chisq = 0.0;
  const double* dyda = m_dyda.data();
  unsigned* rowIndex = m_rowIndex.data();
  double* rowValue = m_rowValue.data();
  const std::size_t npts = m_y.size();
  std::size_t next = 0;
  m_model->StartSparsePass(a);
  for (std::size_t i = 0; i < npts; ++i) {
    double ymod = 0.0;
    m_nonzero.clear();
    m_model->EvaluateSparse(static_cast<unsigned>(i), a, ymod, m_dyda, m_nonzero);
    const double dy = m_y[i] - ymod;
    const double wi = m_w[i];
    m_rowStart[i] = next;
    m_rowResidual[i] = wi * dy;
    if (wi != 0.0) {
      // The fitted derivatives of this point, each parameter once.
      ++m_pointMark;
      for (unsigned j : m_nonzero) {
        if (j >= m_fitPos.size()) continue;
        const int l = m_fitPos[j];
        if (l < 0 || m_seen[l] == m_pointMark) continue;
        m_seen[l] = m_pointMark;
        rowIndex[next] = static_cast<unsigned>(l);
        rowValue[next] = dyda[j];
        ++next;
      }
    }
    chisq += dy * dy * wi;
  }
  m_rowStart[npts] = next;
  m_chisq = chisq;
}

// Works from the rows of the latest SparsePass, so it must run before another pass replaces them.
void LMDouble::SparseCurvature(DoubleMatrix& alpha, DoubleArray& beta) const {
  const unsigned nfit = static_cast<unsigned>(m_fitted.size());
  for (unsigned l = 0; l < nfit; ++l) beta[l] = 0.0;
  // Summed in one block of memory (element (l, m), m <= l, at l * nfit + m),
  // then copied to both triangles.
  m_flatAlpha.assign(static_cast<std::size_t>(nfit) * nfit, 0.0);
  double* flat = m_flatAlpha.data();
  const std::size_t npts = m_y.size();
  for (std::size_t i = 0; i < npts; ++i) {
    const std::size_t first = m_rowStart[i], count = m_rowStart[i + 1] - first;
    const unsigned* index = m_rowIndex.data() + first;
    const double* value = m_rowValue.data() + first;
    const double wi = m_w[i];
    for (std::size_t p = 0; p < count; ++p) {
      const unsigned l = index[p];
      const double wt = wi * value[p];
      if (wt == 0.0) continue;
      for (std::size_t q = 0; q <= p; ++q) {
        const unsigned m = index[q];
        // Indices may come in any order, so the larger one picks the row: with nfit 4, the pair 1
        // and 3 lands at 3 * 4 + 1 = 13.
        flat[m <= l ? static_cast<std::size_t>(l) * nfit + m : static_cast<std::size_t>(m) * nfit + l] +=
            wt * value[q];
      }
      beta[l] += m_rowResidual[i] * value[p];
    }
  }
  for (unsigned l = 0; l < nfit; ++l)
    for (unsigned m = 0; m <= l; ++m) alpha[l][m] = alpha[m][l] = flat[static_cast<std::size_t>(l) * nfit + m];
}

// Copies alpha and beta rather than solving in them, because a rejected step needs them again with
// a larger lambda.
void LMDouble::LoadSystem() {
  const unsigned nfit = static_cast<unsigned>(m_fitted.size());
  DoubleMatrix& covar = m_system.GetMatrix();
  DoubleArray& da = m_system.GetResult();
  for (unsigned j = 0; j < nfit; ++j) {
    for (unsigned k = 0; k < nfit; ++k) covar[j][k] = m_alpha[j][k];
    covar[j][j] = m_alpha[j][j] * (1.0 + m_lambda);
    da[j] = m_beta[j];
  }
}

bool LMDouble::GetCovariance() {
  LoadSystem();
  return m_system.GaussJordan();
}

bool LMDouble::SolveStep() {
  if (m_solver == LMStepSolver::Cholesky) {
    LoadSystem();
    if (m_system.CholeskySolve()) return true;
  }
  // Reloads the system before Gauss-Jordan, so nothing left by a failed Cholesky attempt is used.
  return GetCovariance();
}

// Returns 1 for an accepted step, 0 for a rejected one and 2 when no step can be made. Acceptance
// cuts lambda tenfold, say 0.001 to 0.0001; rejection raises it to 0.01 for a shorter, more
// cautious step.
int LMDouble::NextFit() {
  if (!SolveStep()) return 2;
  // The solution must be consumed first, as the trial curvature and gradient overwrite the work
  // system.
  m_model->UpDate_atry(m_atry, m_system.GetResult());
  if (m_sparse)
    SparsePass(m_atry);
  else
    mrqcof(m_atry, m_system.GetMatrix(), m_system.GetResult());
  // A NaN chi-square fails this comparison and counts as a rejection.
  if (m_chisq <= m_ochisq) {
    if (m_sparse) SparseCurvature(m_system.GetMatrix(), m_system.GetResult());
    m_lambda *= 0.1;
    m_ochisq = m_chisq;
    // The work system now holds the trial curvature and gradient: keep them
    // as alpha and beta (the work system is rebuilt from alpha next step).
    m_alpha.swap(m_system.GetMatrix());
    m_beta.swap(m_system.GetResult());
    for (unsigned j : m_fitted) m_model->GetParams()[j] = m_atry[j];
    return 1;
  }
  if (m_lambda >= kLambdaBound) return 2;
  m_lambda *= 10.0;
  // The trial overwrote m_chisq, so the value of the kept parameters is put back.
  m_chisq = m_ochisq;
  return 0;
}

int LMDouble::FitParams() {
  m_covarianceValid = false;
  if (m_startThrew) return ModelThrew;
  // With fewer points than fitted parameters the curvature matrix cannot have full rank.
  if (m_y.size() < m_fitted.size()) return Failed;
  double previous = m_chisq;
  double change = kStartChange;
  bool stopped = false;
  try {
    for (;;) {
      const int step = NextFit();
      ++m_steps;
      if (step == 2) return Failed;
      if (step == 1) {
        // Relative drop since the last accepted step: 200 to 199 gives 0.005. The zero test avoids
        // dividing 0 by 0.
        change = previous == 0.0 ? 0.0 : std::fabs(previous - m_chisq) / previous;
        previous = m_chisq;
      }
      m_model->m_chisq = PerPoint(m_chisq);
      if (!m_model->ContinueFit()) {
        stopped = true;
        break;
      }
      // A rejected step changes nothing, so it never counts as convergence.
      if (step == 1 && (m_chisq == 0.0 || change <= m_tol)) break;
    }
  } catch (...) {
    return ModelThrew;
  }
  // Without damping, the solve below inverts the plain curvature matrix. If that fails, the fit
  // result still stands but GetError returns NaN.
  m_lambda = 0.0;
  try {
    m_covarianceValid = GetCovariance();
  } catch (...) {
    return CovarianceThrew;
  }
  return stopped ? Stopped : Converged;
}

// Row and col count fitted parameters only: with flags 1, 0, 1, row 1 is model parameter 2. A
// diagonal element gives the standard error; off the diagonal the sign of the covariance is lost.
double LMDouble::GetError(int row, int col) const {
  const unsigned nfit = static_cast<unsigned>(m_fitted.size());
  if (!m_covarianceValid || row < 0 || col < 0 || static_cast<unsigned>(row) >= nfit ||
      static_cast<unsigned>(col) >= nfit)
    return std::numeric_limits<double>::quiet_NaN();
  const double c = m_system.GetMatrix()[row][col];
  return c == 0.0 ? 0.0 : std::sqrt(std::fabs(c));
}

}  // namespace kolmmath
