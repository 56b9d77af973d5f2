// Depth integrals of the fluorescence of a layer of mass thickness T
// (g/cm^2; T <= 0 or infinite means a bulk sample).  Internal to physcore.
#pragma once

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

// The bulk closed form.
double SecondaryDepthIntegralBulk(double a, double b, double m);

}  // namespace physcore::detail
