#pragma once
// Bessel function of the first kind of order zero, J0(x), in double precision:
// a rational approximation for |x| < 8 and the asymptotic form with polynomial
// corrections from 8 on (absolute error about 1e-8). Even in x, no state;
// radially symmetric probes sum J0(2πkr) over the aperture's frequencies.
double BesselJ0(double x);
