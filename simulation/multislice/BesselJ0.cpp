#include "simulation/multislice/BesselJ0.h"

#include <cmath>

double BesselJ0(double x) {
  const double a = std::fabs(x);
  if (a < 8.0) {
    const double y = x * x;
    const double p = 57568490574.0 +
                     y * (-13362590354.0 + y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * -184.9052456))));
    const double q = 57568490411.0 +
                     y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y * 1.0))));
    return p / q;
  }
  const double z = 8.0 / a;
  const double y = z * z;
  const double xx = a - 0.785398164;
  const double p1 =
      1.0 + y * (-0.1098628627e-2 + y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6)));
  const double q1 =
      -0.1562499995e-1 + y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 + y * -0.934935152e-7)));
  double s, c;
  sincos(xx, &s, &c);
  return std::sqrt(0.636619772 / a) * (c * p1 - z * s * q1);
}
