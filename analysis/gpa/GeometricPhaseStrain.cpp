#include "analysis/gpa/GeometricPhaseStrain.h"

#include "analysis/gpa/GeometricPhase.h"
#include "core/numeric/PiConstants.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStrainTurn = 2.0 * kPi;

size_t StrainPixelCount(int width, int height) { return size_t(width) * size_t(height); }

} // namespace

bool GeometricPhaseDisplacements(const float* p1, const float* p2, int width, int height, GPAPlaneVector g1,
                                 GPAPlaneVector g2, GPAPixels& ux, GPAPixels& uy) {
  const float g1x = float(g1.x), g1y = float(g1.y), g2x = float(g2.x), g2y = float(g2.y);
  const float d = g1x * g2y - g2x * g1y;
  if (d == 0.0f || !std::isfinite(d)) return false;
  const float k = float(-1.0 / (kStrainTurn * double(d)));
  ux.resize(StrainPixelCount(width, height));
  uy.resize(StrainPixelCount(width, height));
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * size_t(width);
    for (size_t i = row; i < row + size_t(width); ++i) {
      ux[i] = k * (g2y * p1[i] - g1y * p2[i]);
      uy[i] = k * (g2x * p1[i] - g1x * p2[i]);
    }
  });
  return true;
}

void GeometricPhaseGradients(const std::vector<float>& phase, int width, int height, std::vector<float>& dx,
                             std::vector<float>& dy) {
  const float scale = float(1.0 / kStrainTurn);
  dx.assign(StrainPixelCount(width, height), 0.0f);
  dy.assign(StrainPixelCount(width, height), 0.0f);
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * size_t(width);
    for (int x = 0; x + 1 < width; ++x) dx[row + x] = std::sin(phase[row + x + 1] - phase[row + x]) * scale;
    if (width > 1) dx[row + width - 1] = dx[row + width - 2];
    const int below = y + 1 < height ? y + 1 : y;
    const int above = y + 1 < height ? y : y - 1;
    if (above < 0) return;
    const size_t from = size_t(above) * size_t(width), to = size_t(below) * size_t(width);
    if (from == to) return;
    for (int x = 0; x < width; ++x) dy[row + x] = std::sin(phase[to + x] - phase[from + x]) * scale;
  });
}

bool GeometricPhaseDistortion(const float* p1, const float* p2, int width, int height, GPAPlaneVector g1,
                              GPAPlaneVector g2, double pixelAspect, GPADistortion& out) {
  // Reflections in cycles per pixel.
  const float g1x = float(g1.x / width), g1y = float(g1.y / height);
  const float g2x = float(g2.x / width), g2y = float(g2.y / height);
  const float det = g1x * g2y - g2x * g1y;
  if (det == 0.0f || !std::isfinite(det) || width < 2 || height < 2) return false;
  const float s = -1.0f / det;
  const float toX = float(pixelAspect), toY = float(1.0 / pixelAspect);
  const float perTurn = float(1.0 / kStrainTurn);
  const size_t n = StrainPixelCount(width, height);
  out.dxx.resize(n), out.dxy.resize(n), out.dyx.resize(n), out.dyy.resize(n);
  // The gradients of GeometricPhaseGradients, formed per pixel.
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * size_t(width);
    const size_t from = size_t(y + 1 < height ? y : y - 1) * size_t(width);
    const size_t to = from + size_t(width);
    for (int x = 0; x < width; ++x) {
      const size_t left = row + size_t(x + 1 < width ? x : x - 1);
      const size_t i = row + size_t(x), c = size_t(x);
      const float p1x = std::sin(p1[left + 1] - p1[left]) * perTurn;
      const float p2x = std::sin(p2[left + 1] - p2[left]) * perTurn;
      const float p1y = std::sin(p1[to + c] - p1[from + c]) * perTurn;
      const float p2y = std::sin(p2[to + c] - p2[from + c]) * perTurn;
      out.dxx[i] = 1.0f + s * (g2y * p1x - g1y * p2x);
      out.dxy[i] = s * (g2y * p1y - g1y * p2y) * toX;
      out.dyx[i] = s * (g1x * p2x - g2x * p1x) * toY;
      out.dyy[i] = 1.0f + s * (g1x * p2y - g2x * p1y);
    }
  });
  return true;
}

GPAStrain GeometricPhaseStrain(const GPADistortion& d, bool rotation, bool angle, bool principal) {
  const size_t n = d.dxx.size();
  GPAStrain s;
  for (GPAPixels* v : {&s.exx, &s.exy, &s.eyy}) v->resize(n);
  if (rotation) s.rotation.resize(n);
  if (angle) s.angle.resize(n);
  if (principal) s.e1.resize(n), s.e2.resize(n);
  const int width = 1024;
  const int rows = int((n + width - 1) / width);
  ForEachImageRow(rows, width, [&](int r) {
    const size_t end = std::min(n, size_t(r + 1) * width);
    for (size_t i = size_t(r) * width; i < end; ++i) {
      const float exx = d.dxx[i] - 1.0f, eyy = d.dyy[i] - 1.0f, exy = (d.dxy[i] + d.dyx[i]) * 0.5f;
      s.exx[i] = exx, s.eyy[i] = eyy, s.exy[i] = exy;
      if (rotation) s.rotation[i] = (d.dxy[i] - d.dyx[i]) * 0.5f;
      if (angle) s.angle[i] = 0.5f * std::atan2(2.0f * exy, exx - eyy);
      if (principal) {
        const float m = (exx + eyy) * 0.5f;
        const float radius = 0.5f * std::sqrt((exx - eyy) * (exx - eyy) + 4.0f * exy * exy);
        s.e1[i] = m + radius;
        s.e2[i] = m - radius;
      }
    }
  });
  return s;
}

bool GeometricPhaseLocalLattice(const std::vector<float>& p1, const std::vector<float>& p2, int width, int height,
                                GPAPlaneVector g1, GPAPlaneVector g2, GPAPlaneVector pixelSize, int h1, int k1,
                                int h2, int k2, GPALattice& out) {
  const double det0 = g1.x * g2.y - g2.x * g1.y;
  if (det0 == 0.0 || !std::isfinite(det0) || h1 * k2 - k1 * h2 == 0 || width < 2 || height < 2) return false;
  std::vector<float> p1x, p1y, p2x, p2y;
  GeometricPhaseGradients(p1, width, height, p1x, p1y);
  GeometricPhaseGradients(p2, width, height, p2x, p2y);
  const double perX = 1.0 / pixelSize.x, perY = 1.0 / pixelSize.y;
  const size_t n = StrainPixelCount(width, height);
  out.ax.resize(n), out.ay.resize(n), out.bx.resize(n), out.by.resize(n);
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * size_t(width);
    for (size_t i = row; i < row + size_t(width); ++i) {
      const float a11 = float(g1.x + p1x[i] * perX), a12 = float(g1.y + p1y[i] * perY);
      const float a21 = float(g2.x + p2x[i] * perX), a22 = float(g2.y + p2y[i] * perY);
      const float det = a11 * a22 - a12 * a21;
      if (det == 0.0f) {
        out.ax[i] = out.ay[i] = out.bx[i] = out.by[i] = 0.0f;
        continue;
      }
      const float inv = 1.0f / det;
      out.ax[i] = (float(h1) * a22 - float(h2) * a12) * inv;
      out.ay[i] = (float(h1) * a21 - float(h2) * a11) * inv;
      out.bx[i] = (float(k1) * a22 - float(k2) * a12) * inv;
      out.by[i] = (float(k1) * a21 - float(k2) * a11) * inv;
    }
  });
  return true;
}
