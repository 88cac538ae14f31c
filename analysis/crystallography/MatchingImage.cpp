#include "analysis/crystallography/MatchingImage.h"

#include <cmath>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

// Cells across an extent: whole cells, one more when the rest exceeds 0.01.
int CellsAcross(double extent, double cell) {
  const double ratio = extent / cell;
  int n = int(std::trunc(ratio));
  if (ratio - n > 0.01) ++n;
  return std::max(n, 1);
}

int Even(int n) { return n - (n & 1); }

void ZeroSmall(FPoint& p) {
  if (std::fabs(p.x) < 0.001) p.x = 0.0;
  if (std::fabs(p.y) < 0.001) p.y = 0.0;
}

}  // namespace

MatchingFrame MatchingFrameOf(FPoint u, FPoint v, int W, int H) {
  const double w = double(float(W)), h = double(float(H));
  const double det = std::fabs((u.x / w) * (v.y / h) - (v.x / w) * (u.y / h));
  const double dx = std::fabs((v.y - u.y) / (h * det)), dy = std::fabs((u.x - v.x) / (w * det));
  MatchingFrame f;
  f.nx = CellsAcross(w, dx);
  f.ny = CellsAcross(h, dy);
  auto size = [&] {
    f.sx = f.nx * dx / w, f.sy = f.ny * dy / h;
    f.width = Even(int(std::lround(w * f.sx)));
    f.height = Even(int(std::lround(h * f.sy)));
  };
  size();
  // The frame is cut to the analysed image: it must not come out smaller.
  while (f.width < W) ++f.nx, size();
  while (f.height < H) ++f.ny, size();
  f.ax = int(std::lround(f.sx * u.x)), f.ay = int(std::lround(f.sy * u.y));
  f.bx = int(std::lround(f.sx * v.x)), f.by = int(std::lround(f.sy * v.y));
  return f;
}

void RegulariseLattice(int group, FPoint& u, FPoint& v) {
  if (group < 10) return;
  const double ru = std::hypot(u.x, u.y), rv = std::hypot(v.x, v.y);
  if (!(ru > 0.0)) return;
  const double m = 0.5 * (ru + rv);
  const FPoint u2{u.x * m / ru, u.y * m / ru};
  if (group <= 12) {
    v = FPoint{(v.x > 0 ? 1.0 : -1.0) * std::fabs(u2.y), (v.y > 0 ? 1.0 : -1.0) * std::fabs(u2.x)};
  } else {
    const double z = v.x * u2.y - v.y * u2.x;
    const double t = double(0.8660254f), sigma = z > 0.0 ? -1.0 : 1.0;
    v = FPoint{0.5 * u2.x - sigma * t * u2.y, sigma * t * u2.x + 0.5 * u2.y};
  }
  u = u2;
}

MatchingImage SynthesizeMatchingImage(const TDiffractionPeaks& q, int group, double ox, double oy, FPoint u, FPoint v,
                                      double calibration, int unit, float mean) {
  MatchingImage result;
  ZeroSmall(u), ZeroSmall(v);
  const int W = q.imageWidth, H = q.imageHeight;
  if (unit == kInverseAngstrom) result.pixelSize = float(1.0 / (calibration * W)), result.unitCode = 1;
  else if (unit == kInverseNanometer) result.pixelSize = float(10.0 / (calibration * W)), result.unitCode = 1;
  RegulariseLattice(group, u, v);
  const MatchingFrame f = MatchingFrameOf(u, v, W, H);
  result.frame = f;

  TArray frame(f.width, f.height, ComplexArraySpace);
  const TArray& store = *q.reflections;
  const int S = store.Width() / 2, V = store.Height() / 2;
  const double dx = 2.0 * M_PI * ox / store.Width(), dy = 2.0 * M_PI * oy / store.Height();
  for (int h = 1 - S; h <= S - 1; ++h)
    for (int k = 1 - V; k <= V - 1; ++k) {
      const double a = *store.GetRealHK(h, k);
      if (!(a > 0.0)) continue;
      const int X = int(std::lround(k * f.bx + h * f.ax)), Y = int(std::lround(k * f.by + h * f.ay));
      if (X < -f.width / 2 || X >= f.width / 2 || Y < -f.height / 2 || Y >= f.height / 2) continue;
      const double phi = *store.GetImagHK(h, k) - h * dx - k * dy;
      *frame.GetRealHK(X, Y) = float(a * std::cos(phi));
      *frame.GetImagHK(X, Y) = float(a * std::sin(phi));
    }
  frame.IFFTW(false, false);
  for (int i = 0; i < frame.Count(); ++i) frame.data[i] += mean;
  const TRect cut(f.width - W, f.height - H, f.width, f.height);
  result.pixels = std::make_unique<TArray>(frame, &cut);
  return result;
}
