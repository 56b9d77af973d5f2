// Depth integrals of the fluorescence of a layer of mass thickness T
// (g/cm^2; T <= 0 or infinite means a bulk sample).  Internal to physcore.
#pragma once

#include <vector>

namespace physcore::detail {

// phi(x) = integral over [0, T] of exp(-x z) dz = (1 - exp(-x T)) / x.
double Phi(double x, double T);

// The depth integral of secondary fluorescence:
//   F = integral over [0,T]^2 of exp(-a z) exp(-b z') E1(m |z - z'|) dz dz'
// where a is the incident attenuation (mu(E0)/sin a1), b the emergent one
// (mu(E_L)/sin a2) and m the attenuation of the exciting matrix line.  The
// exponential integral is written as E1(x) = integral over c in (0,1] of
// exp(-x/c) dc/c, the integral over the layer is done in closed form for each
// direction cosine c and the remaining integral over ln c by Gauss-Legendre.
// For a bulk sample F = [ln(1 + a/m)/a + ln(1 + b/m)/b] / (a + b).
double SecondaryDepthIntegral(double a, double b, double m, double T);

// The depth integral of secondary fluorescence between two layers of a
// stack: a line emitted in the source layer (mass thickness Tm, attenuation
// mM of the line, incident attenuation a) excites the analyte layer (Tk, mK,
// emergent attenuation b) across the layers in between, whose optical
// thickness at the line is D (normal incidence):
//   F = integral over the two layers of exp(-a u) E1(X) exp(-b v) du dv,
// u and v mass depths from the layers' tops, X the optical path between the
// emission and absorption planes.  With E1(X) = integral over s >= 1 of
// exp(-X s) ds/s both layer integrals are closed forms and the one over
// ln s is done by Gauss-Legendre.  T = 0 means infinitely thick (the source
// layer when it lies below, the analyte layer when the source lies above).
double LayerToLayerIntegral(double a, double mM, double Tm, double D, double mK, double Tk, double b,
                            bool sourceAbove);

// LayerToLayerIntegral as a function of the incident attenuation a, with
// the parts that do not depend on it computed once.
class LayerToLayerKernel {
 public:
  LayerToLayerKernel(double mM, double Tm, double D, double mK, double Tk, double b, bool sourceAbove);
  double operator()(double a) const;

 private:
  double mM_, Tm_;
  bool sourceAbove_;
  std::vector<double> s_, g_;
  // exp(-mM s T_m) at the points (films only): with exp(-a T_m) taken once
  // per call, each point's layer integral needs no exponential of its own
  // where the difference of the two exponentials cannot cancel.
  std::vector<double> e_;
};

// The bulk closed form.
double SecondaryDepthIntegralBulk(double a, double b, double m);

// The depth integral of tertiary fluorescence in a bulk sample, per unit of
// the two excitation factors (calculation.cpp): a line of attenuation mu1
// excited by the beam (incident attenuation a) excites one of attenuation
// mu2, which excites the analyte (emergent attenuation b):
//   G = int_0^1 dt [ (F(a) - F(mu1/t)) / (mu1 - a t) + F(a) / (mu1 + a t) ],
// F(c) = SecondaryDepthIntegralBulk(c, b, mu2); 16-point Gauss-Legendre.
double TertiaryG(double a, double mu1, double mu2, double b);

}  // namespace physcore::detail
