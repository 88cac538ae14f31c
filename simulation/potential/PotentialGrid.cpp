// The specimen's sampling grid and the angle of its a and b axes.

#include <QString>

#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The power of two just below t, doubled when t is more than 10 % above it.
int GridSize(float t, bool* doubled) {
  const float log2t = t > 0.0f ? std::log(t) / float(std::log(2.0)) : 0.0f;
  // No grid for an empty or unbounded size (nor one past int's range).
  if (t <= 0.0f || !std::isfinite(log2t) || log2t >= 30.0f) {
    *doubled = false;
    return 0;
  }
  int n = int(std::pow(2.0f, float(int(log2t))));
  *doubled = n > 0 && (t - float(n)) / float(n) > 0.1f;
  if (*doubled) n *= 2;
  return n;
}

}  // namespace

void TSpecimen::SetCalculationSize(float* gMax, int* nx, int* ny, int* nz) {
  float g = *gMax;
  const float a = float(mA), b = float(mB), c = float(mC);
  bool doubled = false;
  const int na = GridSize(4.0f * g * a, &doubled);
  if (!doubled && na > 0) g = float(na) / (4.0f * a);
  const int nb = GridSize(4.0f * g * b, &doubled);
  float gb = g;
  if (!doubled && nb > 0) gb = float(nb) / (4.0f * b);
  g = std::min(g, gb);
  const float log2c = std::log(4.0f * g * c) / float(std::log(2.0));
  // As for a and b, no count of points along c past int's range.
  const int nc = 4.0f * g * c > 0.0f && log2c < 30.0f ? int(std::pow(2.0f, float(inear(log2c)))) : 0;
  mNx = *nx = na;
  mNy = *ny = nb;
  mNz = *nz = nc;
  mGMax = *gMax = g;
}

QString TSpecimen::NarrowCellRefusal(float gMax) const {
  if (!(gMax > 0.0f)) return QString();
  const double sampling = 1.0 / (4.0 * double(gMax));
  const double edges[2] = {mA, mB};
  for (int i = 0; i < 2; ++i)
    if (edges[i] < sampling)
      return QString::fromUtf8("the projected cell is %1 Å wide along %2, narrower than the sampling of %3 Å at g-max "
                               "%4 1/Å: a zone of lower indices gives a wider cell")
          .arg(edges[i], 0, 'g', 3)
          .arg(QChar("ab"[i]))
          .arg(sampling, 0, 'g', 3)
          .arg(double(gMax), 0, 'g', 4);
  return QString();
}

float TSpecimen::GetSpecimenGamma() {
  double gamma = std::atan2(mCellB.y, mCellB.x) * 180.0 / M_PI;
  if (std::fabs(gamma - 90.0) < 0.001) gamma = 90.0;
  if (std::fabs(gamma - 120.0) < 0.001) gamma = 120.0;
  return float(gamma);
}

void TSpecimen::Set3DCalculation(bool on) {
  mUse3DPotential = on;
  if (mCrystal) Update(mCrystal);
}
