#include "image/peaks/CircleFit.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"

namespace circleFit {

struct Points {
  std::vector<double> x, y;
};

enum class PointCheck { Good, TooFew, NotFinite, OnALine };

// The coordinates of the points, read once.
PointCheck ReadPoints(const TArray* points, Points& p) {
  if (!points || !points->data || points->height < 2 || points->width < 3) return PointCheck::TooFew;
  const int n = points->width;
  const int stride = points->isComplex ? 2 : 1;
  p.x.resize(size_t(n));
  p.y.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    p.x[size_t(i)] = points->data[size_t(i) * stride];
    p.y[size_t(i)] = points->data[(size_t(n) + size_t(i)) * stride];
    if (!std::isfinite(p.x[size_t(i)]) || !std::isfinite(p.y[size_t(i)])) return PointCheck::NotFinite;
  }
  // On a line when the scatter matrix about the mean point is singular.
  double mx = 0.0, my = 0.0;
  for (int i = 0; i < n; ++i) {
    mx += p.x[size_t(i)];
    my += p.y[size_t(i)];
  }
  mx /= n;
  my /= n;
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dx = p.x[size_t(i)] - mx, dy = p.y[size_t(i)] - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  if (!(sxx * syy - sxy * sxy > 1e-10 * sxx * syy)) return PointCheck::OnALine;
  return PointCheck::Good;
}

bool Refuse(PointCheck check) {
  switch (check) {
    case PointCheck::Good:
      return false;
    case PointCheck::TooFew:
      PutMessage("A circle needs at least three points");
      return true;
    case PointCheck::NotFinite:
      PutMessage("A point of the circle is not a finite number");
      return true;
    case PointCheck::OnALine:
      PutMessage("The points lie on a line: no circle fits them");
      return true;
  }
  return true;
}

double MeanDistance(const Points& p, double cx, double cy) {
  double sum = 0.0;
  for (size_t i = 0; i < p.x.size(); ++i) sum += std::hypot(p.x[i] - cx, p.y[i] - cy);
  return sum / double(p.x.size());
}

// The algebraic estimate, its sums in single precision.
bool Algebraic(const Points& p, float& cx, float& cy, float& r) {
  const int n = int(p.x.size());
  float mx = 0.0f, my = 0.0f, mxx = 0.0f, myy = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float x = float(p.x[size_t(i)]), y = float(p.y[size_t(i)]);
    mx += x;
    my += y;
    mxx += x * x;
    myy += y * y;
  }
  mx /= float(n);
  my /= float(n);
  mxx /= float(n);
  myy /= float(n);
  float sxx = 0.0f, sxy = 0.0f, syy = 0.0f, u = 0.0f, v = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float x = float(p.x[size_t(i)]), y = float(p.y[size_t(i)]);
    const float dx = x - mx, dy = y - my;
    const float rho = x * x + y * y - mxx - myy;
    sxx += 4.0f * dx * dx;
    sxy += 4.0f * dx * dy;
    syy += 4.0f * dy * dy;
    u += 2.0f * rho * dx;
    v += 2.0f * rho * dy;
  }
  const float det = sxx * syy - sxy * sxy;
  if (!(std::fabs(det) > 1e-5f * sxx * syy) || !std::isfinite(det)) return false;
  const float ex = (syy * u - sxy * v) / det;
  const float ey = (sxx * v - sxy * u) / det;
  if (!std::isfinite(ex) || !std::isfinite(ey)) return false;
  cx = ex;
  cy = ey;
  r = float(MeanDistance(p, ex, ey));
  return true;
}

bool Bisectors(const Points& p, float& cx, float& cy, float& r) {
  const size_t n = p.x.size();
  double sumX = 0.0, sumY = 0.0;
  int crossings = 0;
  // Bisector of the chord from point i to i + 1: (p[i+1] - p[i])·q = c.
  auto chord = [&](size_t i, double& nx, double& ny, double& c) {
    nx = p.x[i + 1] - p.x[i];
    ny = p.y[i + 1] - p.y[i];
    c = 0.5 * (p.x[i + 1] * p.x[i + 1] + p.y[i + 1] * p.y[i + 1] - p.x[i] * p.x[i] - p.y[i] * p.y[i]);
  };
  for (size_t i = 0; i + 2 < n; ++i) {
    double n1x, n1y, c1, n2x, n2y, c2;
    chord(i, n1x, n1y, c1);
    chord(i + 1, n2x, n2y, c2);
    const double det = n1x * n2y - n1y * n2x;
    const double scale = std::hypot(n1x, n1y) * std::hypot(n2x, n2y);
    if (!(std::fabs(det) > 1e-9 * scale)) continue;
    sumX += (c1 * n2y - n1y * c2) / det;
    sumY += (n1x * c2 - c1 * n2x) / det;
    ++crossings;
  }
  if (crossings == 0) return false;
  const double ex = sumX / crossings, ey = sumY / crossings;
  if (!std::isfinite(ex) || !std::isfinite(ey)) return false;
  cx = float(ex);
  cy = float(ey);
  r = float(MeanDistance(p, ex, ey));
  return true;
}

}  // namespace circleFit

bool EstimateCircle1(TArray* points, float& cx, float& cy, float& r) {
  circleFit::Points p;
  if (circleFit::Refuse(circleFit::ReadPoints(points, p))) return false;
  if (circleFit::Algebraic(p, cx, cy, r)) return true;
  circleFit::Refuse(circleFit::PointCheck::OnALine);
  return false;
}

bool EstimateCircle2(TArray* points, float& cx, float& cy, float& r) {
  circleFit::Points p;
  if (circleFit::Refuse(circleFit::ReadPoints(points, p))) return false;
  if (circleFit::Bisectors(p, cx, cy, r)) return true;
  circleFit::Refuse(circleFit::PointCheck::OnALine);
  return false;
}

float FitCircle(TArray* points, float& cx, float& cy, float& r, int maxIter, float step, bool report, float tolerance,
                short start) {
  circleFit::Points p;
  if (circleFit::Refuse(circleFit::ReadPoints(points, p))) return -1.0f;
  float ex = cx, ey = cy, er = r;
  if (start == 1 || start == 2) {
    const bool estimated = start == 1 ? circleFit::Algebraic(p, ex, ey, er) : circleFit::Bisectors(p, ex, ey, er);
    if (!estimated) {
      circleFit::Refuse(circleFit::PointCheck::OnALine);
      return -1.0f;
    }
  }
  cx = ex;
  cy = ey;
  r = er;

  const size_t n = p.x.size();
  double x0 = cx, y0 = cy, r0 = r;
  double cost = 0.0;
  double previous = 1e15;
  int updates = 0;
  for (int k = 1; k <= maxIter; ++k) {
    // Residual d and its gradient g with respect to (cx, cy, r); M = Σg·gᵀ/N,
    // v = Σd·g/N, and the Gauss-Newton step solves M·δ = v.
    double Q = 0.0;
    double M[3][3] = {};
    double v[3] = {};
    for (size_t i = 0; i < n; ++i) {
      const double dx = p.x[i] - x0, dy = p.y[i] - y0;
      const double d = dx * dx + dy * dy - r0 * r0;
      const double g[3] = {-2.0 * dx, -2.0 * dy, -2.0 * r0};
      Q += d * d;
      for (int a = 0; a < 3; ++a) {
        v[a] += d * g[a] / double(n);
        for (int b = 0; b < 3; ++b) M[a][b] += g[a] * g[b] / double(n);
      }
    }
    cost = Q;
    const double c00 = M[1][1] * M[2][2] - M[1][2] * M[2][1];
    const double c01 = M[1][2] * M[2][0] - M[1][0] * M[2][2];
    const double c02 = M[1][0] * M[2][1] - M[1][1] * M[2][0];
    const double det = M[0][0] * c00 + M[0][1] * c01 + M[0][2] * c02;
    if (!(std::fabs(det) > 1e-13 * M[0][0] * M[1][1] * M[2][2]) || !std::isfinite(det)) {
      PutMessage("The circle fit stopped: its equations became singular");
      break;
    }
    // δ = M⁻¹·v from the adjugate divided by the determinant.
    const double adj[3][3] = {{c00, M[0][2] * M[2][1] - M[0][1] * M[2][2], M[0][1] * M[1][2] - M[0][2] * M[1][1]},
                              {c01, M[0][0] * M[2][2] - M[0][2] * M[2][0], M[0][2] * M[1][0] - M[0][0] * M[1][2]},
                              {c02, M[0][1] * M[2][0] - M[0][0] * M[2][1], M[0][0] * M[1][1] - M[0][1] * M[1][0]}};
    double delta[3];
    for (int a = 0; a < 3; ++a) delta[a] = (adj[a][0] * v[0] + adj[a][1] * v[1] + adj[a][2] * v[2]) / det;
    x0 -= double(step) * delta[0];
    y0 -= double(step) * delta[1];
    r0 -= double(step) * delta[2];
    ++updates;
    cx = float(x0);
    cy = float(y0);
    r = float(std::fabs(r0));
    if (double(tolerance) > std::fabs((Q - previous) / Q)) break;
    previous = Q;
  }
  if (report) {
    char line[64];
    std::snprintf(line, sizeof line, "Fitted Circle after %d iterations\n", updates);
    Report(line);
  }
  return float(cost);
}

bool testCircle() {
  const int n = 10;
  TArray points(n, 2, RealArraySpace);
  for (int i = 0; i < n; ++i) {
    const float angle = float(i) * float(Pi) / 40.0f;
    points.data[i] = 3.0f + 5.0f * std::cos(angle);
    points.data[n + i] = 4.0f + 5.0f * std::sin(angle);
  }
  float cx = 0.0f, cy = 0.0f, r = 0.0f;
  if (!EstimateCircle1(&points, cx, cy, r)) return false;
  return std::fabs(cx - 3.0f) < 1e-3f && std::fabs(cy - 4.0f) < 1e-3f && std::fabs(r - 5.0f) < 1e-3f;
}
