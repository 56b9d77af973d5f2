// Levenberg-Marquardt fitting of a non-linear model to weighted data.
#pragma once

#include <span>
#include <vector>

#include "kolmmath/arrays.h"
#include "kolmmath/linear.h"

namespace kolmmath {

// A model with n parameters, some of them fitted (fit flag non-zero) and the
// others held at their values. A derived class sets every value and every
// flag before an LMDouble is built on it; the flags must not change while an
// LMDouble uses the model.
class ModelParams {
 public:
  explicit ModelParams(int n);
  ModelParams(const ModelParams&) = default;
  ModelParams& operator=(const ModelParams&) = default;
  virtual ~ModelParams() = default;

  // The model value y at data point i for the parameter vector a (all n
  // parameters), and dy/da_j of every parameter into dyda (n entries;
  // entries of held parameters are not used).
  virtual void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) = 0;
  // May change a trial parameter vector (all n entries) after a step has
  // been composed, for example to keep parameters within bounds.
  virtual void Constrain(std::span<double> atry) = 0;
  // Called after each step; false asks the fit to stop.
  virtual bool ContinueFit() = 0;
  // Called once when an LMDouble is built on the model, after the first
  // evaluation pass.
  virtual void StartFit() {}

  // Sparse derivatives, for models whose parameters each act on a few data
  // points only (peaks on a long spectrum). When HasSparseDerivatives() is
  // true the fitter calls EvaluateSparse instead of Evaluate and builds the
  // curvature matrix from the listed derivatives alone, in time proportional
  // to the square of their number instead of the square of all fitted
  // parameters.
  virtual bool HasSparseDerivatives() const { return false; }
  // As Evaluate, but dyda[j] need only be written for the parameters j that
  // the model appends to `nonzero` (which arrives empty); every derivative
  // not listed counts as 0 at point i. Listing a parameter twice, or a held
  // one, is harmless. The base evaluates densely and lists every parameter.
  virtual void EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                              std::vector<unsigned>& nonzero);
  // Called before each sparse pass over all points with the parameters of
  // that pass (the same span EvaluateSparse then receives), so that a model
  // can work out once which parameters act on which points.
  virtual void StartSparsePass(std::span<const double> a) { (void)a; }

  unsigned Getn() const { return m_a.GetSz(); }
  unsigned Getnfit() const;

  // For every fitted parameter j in order, atry[j] = value[j] + the next
  // entry of da; held parameters keep their atry values; then Constrain.
  void UpDate_atry(std::span<double> atry, std::span<const double> da);

  DoubleArray& GetParams() { return m_a; }
  const DoubleArray& GetParams() const { return m_a; }
  UINTArray& GetFitFlags() { return m_ia; }
  const UINTArray& GetFitFlags() const { return m_ia; }
  // Chi-square per data point of the last pass, for progress display.
  double GetChiSqPerPoint() const { return m_chisq; }

 protected:
  DoubleArray m_a;   // parameter values
  UINTArray m_ia;    // fit flags
  double m_chisq = 0.0;

  friend class LMDouble;
};

// How the convergence tolerance is applied to the relative chi-square change.
enum class LMTolerance {
  // The tolerance is multiplied by the number of data points (the rule
  // stored calibrations were fitted with).
  ScaledByPoints,
  // The tolerance is compared with the relative change as it stands.
  Relative,
};

// How each Levenberg-Marquardt step solves its damped normal equations
// (the final covariance is always inverted by Gauss-Jordan).
enum class LMStepSolver {
  // Gauss-Jordan elimination with full pivoting.
  GaussJordan,
  // Cholesky decomposition of the symmetric system, about six times fewer
  // operations. A system that is not positive definite to the decomposition
  // goes to Gauss-Jordan, so a step fails only where Gauss-Jordan finds the
  // system singular.
  Cholesky,
};

// Runs one Levenberg-Marquardt fit over a model. The data y and weights w
// (w[i] plays the part of 1/sigma_i^2) and the model are not owned and must
// outlive the fitter. Copies share the data and the model.
class LMDouble {
 public:
  enum Result {
    Converged = 0,        // parameters and covariance are final
    Failed = 1,           // too few points, singular step or lambda at its bound
    Stopped = 2,          // ContinueFit returned false; covariance computed
    ModelThrew = 3,       // an exception from the model during the fit
    CovarianceThrew = 4,  // an exception while the final covariance was computed
  };

  // Prepares the fit: sizes all work storage, runs the first curvature pass
  // and calls the model's StartFit. y and w have the same length.
  LMDouble(std::span<const double> y, std::span<const double> w, ModelParams& model, double tol,
           LMTolerance rule = LMTolerance::ScaledByPoints);
  LMDouble(const double* y, const double* w, unsigned n, ModelParams* model, double tol,
           LMTolerance rule = LMTolerance::ScaledByPoints);
  virtual ~LMDouble() = default;

  // Runs the fit; returns a Result code. Allocates nothing (as long as a
  // sparse model lists no more derivatives at a point than it has
  // parameters).
  int FitParams();

  // The solver of the steps; Gauss-Jordan unless set before FitParams.
  void SetStepSolver(LMStepSolver solver) { m_solver = solver; }
  LMStepSolver GetStepSolver() const { return m_solver; }

  // sqrt(|C[row][col]|) of the covariance matrix, rows and columns counting
  // fitted parameters only. NaN when the covariance is not available (the
  // fit did not end with 0 or 2, the curvature matrix could not be
  // inverted, or the indexes are out of range).
  double GetError(int row, int col) const;
  // True when the final covariance matrix was inverted successfully.
  bool CovarianceValid() const { return m_covarianceValid; }
  // The covariance matrix over the fitted parameters (valid when
  // CovarianceValid()).
  const DoubleMatrix& GetCovarianceMatrix() const { return m_system.GetMatrix(); }

  double GetChiSq() const { return m_chisq; }
  double GetLambda() const { return m_lambda; }
  unsigned GetSteps() const { return m_steps; }

 protected:
  // Curvature pass: alpha, beta and the chi-square for the parameters a.
  void mrqcof(std::span<const double> a, DoubleMatrix& alpha, DoubleArray& beta);
  // Solves (alpha with the diagonal times 1 + lambda) da = beta into the work
  // system; false when it is singular.
  bool GetCovariance();
  // The same for a step, with the chosen step solver.
  bool SolveStep();
  // One step: 0 rejected, 1 accepted, 2 failed.
  int NextFit();

 private:
  void Init();
  double PerPoint(double chisq) const;
  // The pass over sparse derivatives: the chi-square, with each point's
  // fitted derivatives and weighted residual kept for SparseCurvature.
  void SparsePass(std::span<const double> a);
  // Alpha and beta from the rows kept by the last SparsePass. A rejected
  // step never needs them, so they are built for accepted steps only.
  void SparseCurvature(DoubleMatrix& alpha, DoubleArray& beta) const;
  // Copies alpha, damped by lambda, and beta into the work system.
  void LoadSystem();

  GaussianMatrix m_system;
  std::span<const double> m_y;
  std::span<const double> m_w;
  ModelParams* m_model;
  DoubleMatrix m_alpha;
  DoubleArray m_atry;
  DoubleArray m_beta;
  DoubleArray m_dyda;
  std::vector<unsigned> m_fitted;  // parameter index of each fitted parameter
  // Sparse passes: fitted position of each parameter (-1 held), the list the
  // model fills, and a mark of the point at which each fitted parameter was
  // last taken. Point i's fitted derivatives (fitted position, value) are
  // entries m_rowStart[i] ... m_rowStart[i + 1] - 1; m_rowResidual[i] is
  // its weighted residual w (y - model).
  bool m_sparse = false;
  std::vector<int> m_fitPos;
  std::vector<unsigned> m_nonzero;
  std::vector<std::size_t> m_rowStart;
  std::vector<unsigned> m_rowIndex;
  std::vector<double> m_rowValue;
  std::vector<double> m_rowResidual;
  std::vector<unsigned long long> m_seen;
  // The curvature's lower triangle as it is summed, row after row.
  mutable std::vector<double> m_flatAlpha;
  unsigned long long m_pointMark = 0;
  LMStepSolver m_solver = LMStepSolver::GaussJordan;
  double m_lambda = 0.001;
  double m_chisq = 0.0;
  double m_ochisq = 0.0;
  double m_tol;
  unsigned m_steps = 0;
  bool m_startThrew = false;
  bool m_covarianceValid = false;
};

}  // namespace kolmmath
