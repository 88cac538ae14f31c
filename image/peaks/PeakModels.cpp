#include "image/peaks/PeakModels.h"

#include <cmath>

#include "core/numeric/TArray.h"

thread_local TSpiral* gSpiral = nullptr;
int32_t gPeakFitWindowSize = 26;
int32_t gPeakFitSpiralPoints = 400;
int16_t gPeakFitMinPixels = 100;
int16_t gNumFitParameters = 7;
TArray* gPositionArray = nullptr;

const FitModelFunction gPeakModels2D[6] = {fgauss2, fexp5, fpara, fcone6, fcos6, fdonut};
const FitModelFunction gPeakModels1D[5] = {fgauss4, nullptr, fpara3, fcone3, fcos4};

namespace peakModels {

// Value and derivatives 0 and the fit abandoned: the data index has no pixel.
void Unmapped(double* y, double dyda[], int parameters) {
  NR_ERROR = 1;
  *y = 0.0;
  for (int k = 1; k <= parameters; ++k) dyda[k] = 0.0;
}

// The data index of abscissa x when it lies in 0 .. count - 1 after
// truncation, else -1.
int DataIndex(double x, int count) {
  if (!(x > -1.0 && x < double(count))) return -1;
  return int(x);
}

bool SpiralPixel(double x, bool needY, double* X, double* Y) {
  if (!gSpiral || !gSpiral->xOffsets || (needY && !gSpiral->yOffsets)) return false;
  const int k = DataIndex(x, gSpiral->count);
  if (k < 0) return false;
  *X = gSpiral->xOffsets[k];
  *Y = needY ? gSpiral->yOffsets[k] : 0.0;
  return true;
}

bool EllipticalOffset(double x, double* X, double* Y) {
  if (!gT2Spiral || !gT2Spiral->xOffsets || !gT2Spiral->yOffsets) return false;
  const int k = DataIndex(x, gT2Spiral->count);
  if (k < 0) return false;
  *X = gT2Spiral->xOffsets[k];
  *Y = gT2Spiral->yOffsets[k];
  return true;
}

bool PositionOfSample(double x, double* X, double* Y) {
  const TArray* p = gPositionArray;
  if (!p || !p->data || p->isComplex || p->height < 2) return false;
  const int k = DataIndex(x, p->width);
  if (k < 0) return false;
  *X = p->data[k];
  *Y = p->data[p->width + k];
  return true;
}

// One elliptical Gaussian amplitude·exp(-Q(p, q, s)) at offsets dx, dy: its
// value E (without the amplitude) and the derivatives of amplitude·E with
// respect to the centre (x and y) and to p, q, s.
struct EllipticalTerm {
  double E;
  double dCentreX, dCentreY, dP, dQ, dS;
};

EllipticalTerm Elliptical(double amplitude, double p, double q, double s, double dx, double dy) {
  const double E = std::exp(-(p * dx * dx + 2.0 * q * dx * dy + s * dy * dy));
  return {E,
          2.0 * amplitude * E * (p * dx + q * dy),
          2.0 * amplitude * E * (s * dy + q * dx),
          -amplitude * dx * dx * E,
          -2.0 * amplitude * dx * dy * E,
          -amplitude * dy * dy * E};
}

}  // namespace peakModels

void fgauss2(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 5);
  const double dx = X - a[1], dy = Y - a[2];
  const double r2 = dx * dx + dy * dy;
  const double w2 = a[3] * a[3];
  const double E = std::exp(-r2 / w2);
  *y = a[5] * E + a[4];
  dyda[1] = 2.0 * dx * a[5] * E / w2;
  dyda[2] = 2.0 * dy * a[5] * E / w2;
  dyda[3] = 2.0 * a[5] * E * r2 / (w2 * a[3]);
  dyda[4] = 1.0;
  dyda[5] = E;
}

void fgaussians(double x, double a[], double* y, double dyda[], int n) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, n);
  *y = a[1];
  dyda[1] = 1.0;
  for (int k = 2; k + 3 <= n; k += 4) {
    const double dx = X - a[k], dy = Y - a[k + 1];
    const double r2 = dx * dx + dy * dy, w2 = a[k + 2] * a[k + 2];
    if (!(r2 < 36.0 * w2)) {
      dyda[k] = dyda[k + 1] = dyda[k + 2] = dyda[k + 3] = 0.0;
      continue;
    }
    const double E = std::exp(-r2 / w2);
    *y += a[k + 3] * E;
    dyda[k] = 2.0 * dx * a[k + 3] * E / w2;
    dyda[k + 1] = 2.0 * dy * a[k + 3] * E / w2;
    dyda[k + 2] = 2.0 * a[k + 3] * E * r2 / (w2 * a[k + 2]);
    dyda[k + 3] = E;
  }
}

void fexp5(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 5);
  const double dx = X - a[1], dy = Y - a[2];
  const double r2 = dx * dx + dy * dy;
  if (r2 == 0.0) {
    *y = a[5] + a[4];
    dyda[1] = dyda[2] = dyda[3] = 0.0;
    dyda[4] = dyda[5] = 1.0;
    return;
  }
  const double r = std::sqrt(r2);
  const double E = std::exp(-r / a[3]);
  *y = a[5] * E + a[4];
  dyda[1] = dx * a[5] * E / (r * a[3]);
  dyda[2] = dy * a[5] * E / (r * a[3]);
  dyda[3] = a[5] * E * r / (a[3] * a[3]);
  dyda[4] = 1.0;
  dyda[5] = E;
}

void fpara(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 6);
  const double dx = X - a[1], dy = Y - a[2];
  const double Q = a[5] * dx * dx + a[6] * dy * dy;
  *y = -a[3] * Q - a[4];
  dyda[1] = 2.0 * a[3] * a[5] * dx;
  dyda[2] = 2.0 * a[3] * a[6] * dy;
  dyda[3] = -Q;
  dyda[4] = -1.0;
  dyda[5] = -a[3] * dx * dx;
  dyda[6] = -a[3] * dy * dy;
}

void fcone6(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 6);
  const double dx = X - a[1], dy = Y - a[2];
  const double sx = a[3] * a[3], sy = a[4] * a[4];
  const double e = std::sqrt(dx * dx / sx + dy * dy / sy);
  *y = a[5] * e + a[6];
  if (e == 0.0) {
    // The apex: the slope is undefined there.
    dyda[1] = dyda[2] = dyda[3] = dyda[4] = 0.0;
  } else {
    dyda[1] = -a[5] * dx / (e * sx);
    dyda[2] = -a[5] * dy / (e * sy);
    dyda[3] = -a[5] * dx * dx / (e * sx * a[3]);
    dyda[4] = -a[5] * dy * dy / (e * sy * a[4]);
  }
  dyda[5] = e;
  dyda[6] = 1.0;
}

void fcos6(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 6);
  const double dx = X - a[1], dy = Y - a[2];
  const double cx = std::cos(dx * a[5]), cy = std::cos(dy * a[6]);
  const double sx = std::sin(dx * a[5]), sy = std::sin(dy * a[6]);
  *y = a[4] * cx * cy - a[3];
  dyda[1] = a[4] * a[5] * sx * cy;
  dyda[2] = a[4] * a[6] * cx * sy;
  dyda[3] = -1.0;
  dyda[4] = cx * cy;
  dyda[5] = -a[4] * dx * sx * cy;
  dyda[6] = -a[4] * dy * cx * sy;
}

void fdonut(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, true, &X, &Y)) return peakModels::Unmapped(y, dyda, 7);
  const double dx = X - a[1], dy = Y - a[2];
  const double r2 = dx * dx + dy * dy;
  const double w2 = a[7] * a[7];
  const double E = std::exp(-r2 / w2);
  *y = a[6] * E + a[3] * dx * dx + a[5] * dy * dy + a[4];
  dyda[1] = 2.0 * dx * a[6] * E / w2 - 2.0 * a[3] * dx;
  dyda[2] = 2.0 * dy * a[6] * E / w2 - 2.0 * a[5] * dy;
  dyda[3] = dx * dx;
  dyda[4] = 1.0;
  dyda[5] = dy * dy;
  dyda[6] = E;
  dyda[7] = 2.0 * a[6] * E * r2 / (w2 * a[7]);
}

void fgauss4(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, false, &X, &Y)) return peakModels::Unmapped(y, dyda, 4);
  const double d = X - a[1];
  const double w2 = a[2] * a[2];
  const double E = std::exp(-d * d / w2);
  *y = a[4] * E + a[3];
  dyda[1] = 2.0 * d * a[4] * E / w2;
  dyda[2] = 2.0 * a[4] * E * d * d / (w2 * a[2]);
  dyda[3] = 1.0;
  dyda[4] = E;
}

void fpara3(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, false, &X, &Y)) return peakModels::Unmapped(y, dyda, 3);
  const double d = X - a[1];
  *y = -a[2] * d * d - a[3];
  dyda[1] = 2.0 * a[2] * d;
  dyda[2] = -d * d;
  dyda[3] = -1.0;
}

void fcone3(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, false, &X, &Y)) return peakModels::Unmapped(y, dyda, 3);
  const double d = X - a[1];
  const double e = std::fabs(d);
  *y = a[2] * e + a[3];
  dyda[1] = e == 0.0 ? 0.0 : -a[2] * d / e;
  dyda[2] = e;
  dyda[3] = 1.0;
}

void fcos4(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::SpiralPixel(x, false, &X, &Y)) return peakModels::Unmapped(y, dyda, 4);
  const double d = X - a[1];
  const double c = std::cos(d * a[4]), s = std::sin(d * a[4]);
  *y = a[3] * c - a[2];
  dyda[1] = a[3] * a[4] * s;
  dyda[2] = -1.0;
  dyda[3] = c;
  dyda[4] = -a[3] * d * s;
}

void fEllipticalGauss2(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::EllipticalOffset(x, &X, &Y)) return peakModels::Unmapped(y, dyda, 7);
  const auto g = peakModels::Elliptical(a[3], a[4], a[5], a[6], X - a[1], Y - a[2]);
  *y = a[3] * g.E + a[7];
  dyda[1] = g.dCentreX;
  dyda[2] = g.dCentreY;
  dyda[3] = g.E;
  dyda[4] = g.dP;
  dyda[5] = g.dQ;
  dyda[6] = g.dS;
  dyda[7] = 1.0;
}

void fEllipticalComplexGauss2(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::EllipticalOffset(x, &X, &Y)) return peakModels::Unmapped(y, dyda, 12);
  const double dx = X - a[1], dy = Y - a[2];
  const auto re = peakModels::Elliptical(a[3], a[4], a[5], a[6], dx, dy);
  const auto im = peakModels::Elliptical(a[8], a[9], a[10], a[11], dx, dy);
  const double R = a[3] * re.E + a[7];
  const double I = a[8] * im.E + a[12];
  *y = R * R + I * I;
  dyda[1] = 2.0 * (R * re.dCentreX + I * im.dCentreX);
  dyda[2] = 2.0 * (R * re.dCentreY + I * im.dCentreY);
  dyda[3] = 2.0 * R * re.E;
  dyda[4] = 2.0 * R * re.dP;
  dyda[5] = 2.0 * R * re.dQ;
  dyda[6] = 2.0 * R * re.dS;
  dyda[7] = 2.0 * R;
  dyda[8] = 2.0 * I * im.E;
  dyda[9] = 2.0 * I * im.dP;
  dyda[10] = 2.0 * I * im.dQ;
  dyda[11] = 2.0 * I * im.dS;
  dyda[12] = 2.0 * I;
}

void fDoubleEllipticalGauss2(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::EllipticalOffset(x, &X, &Y)) return peakModels::Unmapped(y, dyda, 13);
  const auto g1 = peakModels::Elliptical(a[3], a[4], a[5], a[6], X - a[1], Y - a[2]);
  const auto g2 = peakModels::Elliptical(a[9], a[10], a[11], a[12], X - a[7], Y - a[8]);
  *y = a[3] * g1.E + a[9] * g2.E + a[13];
  dyda[1] = g1.dCentreX;
  dyda[2] = g1.dCentreY;
  dyda[3] = g1.E;
  dyda[4] = g1.dP;
  dyda[5] = g1.dQ;
  dyda[6] = g1.dS;
  dyda[7] = g2.dCentreX;
  dyda[8] = g2.dCentreY;
  dyda[9] = g2.E;
  dyda[10] = g2.dP;
  dyda[11] = g2.dQ;
  dyda[12] = g2.dS;
  dyda[13] = 1.0;
}

void f1DPolynomial3(double x, double a[], double* y, double dyda[], int) {
  *y = a[1] + x * (a[2] + x * (a[3] + x * a[4]));
  dyda[1] = 1.0;
  dyda[2] = x;
  dyda[3] = x * x;
  dyda[4] = x * x * x;
}

void f2gauss2(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::PositionOfSample(x, &X, &Y)) return peakModels::Unmapped(y, dyda, 8);
  const double dx1 = X - a[1], dy1 = Y - a[2], dx2 = X - a[6], dy2 = Y - a[7];
  const double r1 = dx1 * dx1 + dy1 * dy1, r2 = dx2 * dx2 + dy2 * dy2;
  const double w2 = a[3] * a[3];
  const double E1 = std::exp(-r1 / w2), E2 = std::exp(-r2 / w2);
  *y = a[5] * E1 + a[8] * E2 + a[4];
  dyda[1] = 2.0 * dx1 * a[5] * E1 / w2;
  dyda[2] = 2.0 * dy1 * a[5] * E1 / w2;
  dyda[3] = 2.0 * (a[5] * E1 * r1 + a[8] * E2 * r2) / (w2 * a[3]);
  dyda[4] = 1.0;
  dyda[5] = E1;
  dyda[6] = 2.0 * dx2 * a[8] * E2 / w2;
  dyda[7] = 2.0 * dy2 * a[8] * E2 / w2;
  dyda[8] = E2;
}

void f2gauss2s(double x, double a[], double* y, double dyda[], int) {
  double X, Y;
  if (!peakModels::PositionOfSample(x, &X, &Y)) return peakModels::Unmapped(y, dyda, 9);
  const double dx1 = X - a[1], dy1 = Y - a[2], dx2 = X - a[6], dy2 = Y - a[7];
  const double r1 = dx1 * dx1 + dy1 * dy1, r2 = dx2 * dx2 + dy2 * dy2;
  const double w1 = a[3] * a[3], w2 = a[8] * a[8];
  const double E1 = std::exp(-r1 / w1), E2 = std::exp(-r2 / w2);
  *y = a[5] * E1 + a[9] * E2 + a[4];
  dyda[1] = 2.0 * dx1 * a[5] * E1 / w1;
  dyda[2] = 2.0 * dy1 * a[5] * E1 / w1;
  dyda[3] = 2.0 * a[5] * E1 * r1 / (w1 * a[3]);
  dyda[4] = 1.0;
  dyda[5] = E1;
  dyda[6] = 2.0 * dx2 * a[9] * E2 / w2;
  dyda[7] = 2.0 * dy2 * a[9] * E2 / w2;
  dyda[8] = 2.0 * a[9] * E2 * r2 / (w2 * a[8]);
  dyda[9] = E2;
}
