// The whole numerics library: containers, linear systems and polynomials,
// Levenberg-Marquardt fitting, solvers and quadrature, calculus, splines and
// transforms.
#pragma once

#include "kolmmath/arrays.h"
#include "kolmmath/calculus.h"
#include "kolmmath/fourier.h"
#include "kolmmath/levmar.h"
#include "kolmmath/linear.h"
#include "kolmmath/solvers.h"
