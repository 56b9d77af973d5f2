/*
 * Computes a peak on a linear background together with the derivatives with respect to its
 * parameters. ProfileShape gives each curve with height 1 at its centre, and every profile class
 * adds the factor from which its derivatives follow. EvaluatePeak joins the two into the model
 * value, working on m = x * a3 + a2, with background a0 + a1 * m and a peak of centre a4, height
 * a5 and width a6. Constrain then keeps trial parameters in a range where these formulas hold.
 */
#include "velrixeds/profiles.h"

#include <cmath>

namespace velrixeds {

// b is the distance from the centre in units of the width. At b = 1 the Lorentzian has fallen to
// 0.5, the Gaussian to about 0.37 and the modified Lorentzian to 0.25, so equal widths do not mean
// equal half-widths.
double ProfileShape(int type, double b) {
  const double q = 1.0 + b * b;
  switch (type) {
    case Lorentzian: return 1.0 / q;
    case Gaussian: return std::exp(-b * b);
    case ModifiedLorentzian: return 1.0 / (q * q);
    case IntermediateLorentzian: return 1.0 / (q * std::sqrt(q));
    default: return 0.0;
  }
}

std::string GetProfileStr(int type) {
  switch (type) {
    case Lorentzian: return "Lorentzian";
    case Gaussian: return "Gaussian";
    case ModifiedLorentzian: return "Modified Lorentzian";
    case IntermediateLorentzian: return "Intermediate Lorentzian";
    default: return "No Profile";
  }
}

void PkProfileFunc::Evaluate(double x, const double* a, double& y, double* dyda) const {
  double m, b;
  EvaluatePeak(x, a, y, dyda, m, b);
}

// Adds to y, so the caller sets its start value, but overwrites the derivatives. Indices 2 and 3
// are not written here; the returned c lets GaussianProfile::Evaluate fill them.
double PkProfileFunc::EvaluatePeak(double x, const double* a, double& y, double* dyda, double& m, double& b) const {
  m = x * a[3] + a[2];
  b = (a[4] - m) / a[6];
  const double s = Shape(b);
  y += a[0] + a[1] * m + a[5] * s;
  dyda[0] = 1.0;
  dyda[1] = m;
  dyda[5] = s;
  const double c = DerivativeFactor(a[5], s, a[6], b);
  dyda[4] = -c * b;
  dyda[6] = c * b * b;
  return c;
}

// The negated tests reject NaN as well as zero and negative values. The width must stay positive
// because EvaluatePeak divides by it.
void PkProfileFunc::Constrain(double* atry, const double* aold) const {
  if (!(atry[5] > 0.0)) atry[5] = aold[5];
  if (!(atry[6] > 0.0)) atry[6] = aold[6];
}

double LorentzianProfile::Shape(double b) const { return ProfileShape(Lorentzian, b); }
// The slope of 1/q is -2b/q^2, and s * s is 1/q^2; EvaluatePeak supplies the factor b and the
// sign.
double LorentzianProfile::DerivativeFactor(double h, double s, double w, double) const {
  return 2.0 * h * s * s / w;
}

double GaussianProfile::Shape(double b) const { return ProfileShape(Gaussian, b); }
double GaussianProfile::DerivativeFactor(double h, double s, double w, double) const {
  return 2.0 * h * s / w;
}

void GaussianProfile::Evaluate(double x, const double* a, double& y, double* dyda) const {
  // Exact derivatives by shift and scale of the whole model (background line
  // and peak both depend on the mapped energy m = x * a3 + a2).
  double m, b;
  const double c = EvaluatePeak(x, a, y, dyda, m, b);
  dyda[2] = a[1] + c * b;
  dyda[3] = (a[1] + c * b) * x;
}

void GaussianProfile::Constrain(double* atry, const double* aold) const {
  PkProfileFunc::Constrain(atry, aold);
  if (atry[0] < 0.0) atry[0] = aold[0];
  if (atry[6] > 10.0) atry[6] = aold[6];  // keV
}

double ModLorentzianProfile::Shape(double b) const { return ProfileShape(ModifiedLorentzian, b); }
// Here s is 1/q^2 with slope -4b/q^3, so one more division by q is needed.
double ModLorentzianProfile::DerivativeFactor(double h, double s, double w, double b) const {
  return 4.0 * h * s / (1.0 + b * b) / w;
}

double IntLorentzianProfile::Shape(double b) const { return ProfileShape(IntermediateLorentzian, b); }
double IntLorentzianProfile::DerivativeFactor(double h, double s, double w, double b) const {
  return 3.0 * h * s / (1.0 + b * b) / w;
}

// Gives null for an unknown type, so the caller must test the result.
std::unique_ptr<PkProfileFunc> CreateProfileFunc(int type) {
  switch (type) {
    case Lorentzian: return std::make_unique<LorentzianProfile>();
    case Gaussian: return std::make_unique<GaussianProfile>();
    case ModifiedLorentzian: return std::make_unique<ModLorentzianProfile>();
    case IntermediateLorentzian: return std::make_unique<IntLorentzianProfile>();
    default: return nullptr;
  }
}

}  // namespace velrixeds
