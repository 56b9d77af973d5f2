// Non-linear systems (Broyden), bracketed roots (Brent) and open-interval
// quadrature (Romberg on the extended midpoint rule).
//
// Every routine is re-entrant: all state lives in the call, so several
// solves may run at once on different threads. A run flag is read at the
// start of every iteration; clearing it from another thread ends the routine
// with its stop result.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string_view>

namespace kolmmath {

// f(x) of a system of n equations in n unknowns: writes f.size() == x.size()
// residuals.
using SystemFunction = std::function<void(std::span<const double> x, std::span<double> f)>;
// A function of one variable.
using ScalarFunction = std::function<double(double x)>;
// Receives progress texts of a solve.
using LogFunction = std::function<void(std::string_view text)>;

enum BroydnResult {
  BroydnSolved = 0,            // residuals below 1e-4, x no longer changing, or start point solved
  BroydnLocalMinimum = 1,      // a local minimum of 1/2 sum f_i^2, not a root
  BroydnSingularJacobian = 2,  // the finite-difference Jacobian is singular
  BroydnSingularUpdate = 3,    // R became singular after a Broyden update
  BroydnLineSearchFailed = 4,  // the line search failed right after a fresh Jacobian
  BroydnStopped = 5,           // run flag cleared, or 200 iterations without a result
  BroydnFunctionThrew = 6,     // the system function threw an exception
};

// Solves f(x) = 0 by Broyden's method with a backtracking line search. x
// holds the starting point and receives the solution (or the last point
// reached). iterations receives the number of completed iterations. Returns
// a BroydnResult.
int Broydn(const std::atomic<bool>& run, std::span<double> x, const SystemFunction& func, unsigned& iterations,
           const LogFunction& log = {});

// Finds a root of f bracketed by [x1, x2] by Brent's method to the absolute
// tolerance tol (at most 100 iterations). True when a root was found; a root
// exactly at an end is found with no iteration. root receives the best
// estimate in any case; iterations the number of function evaluations after
// the two end points. False when f(x1) and f(x2) have the same sign, when
// the run flag was cleared, after 100 iterations, or when f threw.
bool ZBrent(const ScalarFunction& f, double x1, double x2, double tol, const std::atomic<bool>& run, double& root,
            unsigned& iterations);

// The n-th refinement (n = 1, 2, ...) of the integral estimate s of f over
// [a, b]; s is the caller's running estimate (in and out). Returns s.
using MidpointStage = std::function<double(const ScalarFunction& f, double a, double b, int n, double& s)>;

// Extended midpoint rule: stage 1 is (b - a) f((a + b) / 2); every further
// stage triples the number of points.
double midpnt(const ScalarFunction& f, double a, double b, int n, double& s);

enum class QuadStatus {
  Converged,     // the extrapolated value met the relative tolerance 1e-5
  NotConverged,  // 14 stages without meeting the tolerance
  Degenerate,    // two step sizes of the extrapolation coincided
  Stopped,       // the run flag was cleared
  FunctionThrew, // the integrand threw an exception
};

// Romberg integration of f from a to b on an open-interval stage rule.
// result receives the integral on success and the last estimate otherwise
// (0 when there was none).
QuadStatus qromo(const std::atomic<bool>& run, const ScalarFunction& f, double a, double b, double& result,
                 const MidpointStage& stage = midpnt);

}  // namespace kolmmath
