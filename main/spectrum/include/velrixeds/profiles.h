// Peak line shapes: the four symmetric profiles of a marked peak, their
// display names and the function objects the profile fit evaluates.
//
// A profile works on one peak's block of seven parameters:
//   a0 background intercept (counts), a1 background slope (counts/keV),
//   a2 energy shift (keV), a3 energy scale, a4 peak energy E0 (keV),
//   a5 height h (counts), a6 width w (keV).
// With the mapped energy m = x * a3 + a2 and b = (a4 - m) / a6 the model is
//   y = a0 + a1 * m + a5 * S(b).
#pragma once

#include <memory>
#include <string>

namespace velrixeds {

// Stored as a 32-bit int in archives and the registry.
enum ProfileTypes : int {
  Lorentzian = 0,
  Gaussian = 1,
  ModifiedLorentzian = 2,
  IntermediateLorentzian = 3,
  NoProfile = 4
};

// The shape S(b) of a profile type; 0 for NoProfile and unknown types.
//   Lorentzian 1/(1+b^2), Gaussian exp(-b^2), Modified 1/(1+b^2)^2,
//   Intermediate 1/(1+b^2)^1.5.
double ProfileShape(int type, double b);

// "Lorentzian", "Gaussian", "Modified Lorentzian", "Intermediate
// Lorentzian"; "No Profile" for 4 and every other value.
std::string GetProfileStr(int type);

// Profile function of one peak block (see the top of this file).
class PkProfileFunc {
 public:
  virtual ~PkProfileFunc() = default;
  // Adds the peak and its background line at channel energy x (keV) to y and
  // writes the partial derivatives by a0 ... a6 into dyda[0..6].
  virtual void Evaluate(double x, const double* a, double& y, double* dyda) const;
  // Restores trial parameters that left their bounds: a non-positive height
  // or width takes the old value.
  virtual void Constrain(double* atry, const double* aold) const;

 protected:
  // Evaluate's work, with the mapped energy m, the reduced distance b from
  // the peak and the derivative factor c (returned) for derived profiles
  // that add derivatives of their own.
  double EvaluatePeak(double x, const double* a, double& y, double* dyda, double& m, double& b) const;
  virtual double Shape(double b) const = 0;
  // The factor c with d(h S)/dE0 = -c b and d(h S)/dw = c b^2.
  virtual double DerivativeFactor(double h, double s, double w, double b) const = 0;
};

class LorentzianProfile : public PkProfileFunc {
 protected:
  double Shape(double b) const override;
  double DerivativeFactor(double h, double s, double w, double b) const override;
};

class GaussianProfile : public PkProfileFunc {
 public:
  // Also writes the derivatives by the energy shift and scale.
  void Evaluate(double x, const double* a, double& y, double* dyda) const override;
  // Also restores a negative intercept and a width above 10 keV.
  void Constrain(double* atry, const double* aold) const override;

 protected:
  double Shape(double b) const override;
  double DerivativeFactor(double h, double s, double w, double b) const override;
};

class ModLorentzianProfile : public PkProfileFunc {
 protected:
  double Shape(double b) const override;
  double DerivativeFactor(double h, double s, double w, double b) const override;
};

class IntLorentzianProfile : public PkProfileFunc {
 protected:
  double Shape(double b) const override;
  double DerivativeFactor(double h, double s, double w, double b) const override;
};

// The function object of profile types 0-3; null for any other type (the
// fit has no profile then).
std::unique_ptr<PkProfileFunc> CreateProfileFunc(int type);

}  // namespace velrixeds
