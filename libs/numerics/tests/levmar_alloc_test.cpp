// The Levenberg-Marquardt iteration must not allocate: every work array is
// sized when the fitter is built. This program counts heap allocations
// through a replaced global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "kolmmath/levmar.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace kolmmath;

namespace {

// Two Gaussians on a line; the width of the second is held.
class TwoPeaks : public ModelParams {
 public:
  TwoPeaks() : ModelParams(8) {
    const double start[8] = {5, 0.1, 90, 20, 2.5, 40, 45, 3};
    for (unsigned j = 0; j < 8; ++j) {
      m_a[j] = start[j];
      m_ia[j] = j == 7 ? 0 : 1;
    }
  }
  static double Peak(double x, double amp, double c, double s, double* d) {
    const double u = (x - c) / s;
    const double g = std::exp(-0.5 * u * u);
    if (d) {
      d[0] = g;
      d[1] = amp * g * u / s;
      d[2] = amp * g * u * u / s;
    }
    return amp * g;
  }
  void Evaluate(unsigned i, std::span<const double> a, double& y, std::span<double> dyda) override {
    const double x = i;
    y = a[0] + a[1] * x + Peak(x, a[2], a[3], a[4], &dyda[2]) + Peak(x, a[5], a[6], a[7], &dyda[5]);
    dyda[0] = 1.0;
    dyda[1] = x;
  }
  void Constrain(std::span<double> atry) override {
    for (unsigned j : {4u, 7u}) atry[j] = std::max(atry[j], 0.3);
  }
  bool ContinueFit() override { return ++steps < 500; }
  int steps = 0;
};

}  // namespace

TEST(LMDoubleAllocationTest, FitAllocatesNothing) {
  std::vector<double> y(64), w(64, 1.0);
  for (unsigned i = 0; i < y.size(); ++i)
    y[i] = 4 + 0.2 * i + TwoPeaks::Peak(i, 100, 21, 2, nullptr) + TwoPeaks::Peak(i, 50, 44, 3, nullptr);
  TwoPeaks model;
  LMDouble fit(y, w, model, 1e-12, LMTolerance::Relative);
  g_allocations = 0;
  g_counting = true;
  const int result = fit.FitParams();
  g_counting = false;
  EXPECT_EQ(result, LMDouble::Converged);
  EXPECT_GT(model.steps, 1);
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_NEAR(model.GetParams()[3], 21.0, 1e-6);
}

namespace {

// The same model naming at each point only the derivatives of the peaks
// within 12 widths of it.
class SparseTwoPeaks : public TwoPeaks {
 public:
  bool HasSparseDerivatives() const override { return true; }
  void EvaluateSparse(unsigned i, std::span<const double> a, double& y, std::span<double> dyda,
                      std::vector<unsigned>& nonzero) override {
    Evaluate(i, a, y, dyda);
    nonzero.push_back(0);
    nonzero.push_back(1);
    for (unsigned b : {2u, 5u})
      if (std::fabs(i - a[b + 1]) < 12 * a[b + 2])
        for (unsigned j = b; j < b + 3; ++j) nonzero.push_back(j);
  }
};

}  // namespace

TEST(LMDoubleAllocationTest, SparseCholeskyFitAllocatesNothing) {
  std::vector<double> y(64), w(64, 1.0);
  for (unsigned i = 0; i < y.size(); ++i)
    y[i] = 4 + 0.2 * i + TwoPeaks::Peak(i, 100, 21, 2, nullptr) + TwoPeaks::Peak(i, 50, 44, 3, nullptr);
  SparseTwoPeaks model;
  LMDouble fit(y, w, model, 1e-12, LMTolerance::Relative);
  fit.SetStepSolver(LMStepSolver::Cholesky);
  g_allocations = 0;
  g_counting = true;
  const int result = fit.FitParams();
  g_counting = false;
  EXPECT_EQ(result, LMDouble::Converged);
  EXPECT_GT(model.steps, 1);
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_NEAR(model.GetParams()[3], 21.0, 1e-6);
}
