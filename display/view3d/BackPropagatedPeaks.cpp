#include "display/view3d/BackPropagatedPeaks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TPeak3D.h"
#include "image/peaks/FindPeaks.h"
#include "image/peaks/PeakCriteria.h"

namespace {

// The one set of criteria of every section and column search.
PeakCriteraRecord WaveCriteria() {
  PeakCriteraRecord c;
  c.image = nullptr;
  c.lowerThreshold = 0.12f;
  c.upperThreshold = 0.25f;
  c.cmRadius = 0;
  c.edgeDistance = 1;
  c.minDistance = 10;
  c.findMaxima = true;
  c.useCMRefinement = false;
  c.createBinaryPeakImage = false;
  return c;
}

// Rounded to the nearest integer, halves away from zero.
int Nearest(double v) { return int(std::lround(v)); }

} // namespace

TListArray<TPeak3D>* AnalyzeBackPropagatedExitWave(TImage3D* volume) {
  auto result = new TListArray<TPeak3D>();
  if (!volume || !volume->array || !volume->array->data) return result;
  const TArray3D& a = *volume->array;
  const int nx = a.nx, ny = a.ny, nz = a.nz, step = a.isComplex ? 2 : 1;
  if (nx < 1 || ny < 1 || nz < 1) return result;
  auto index = [&](int x, int y, int z) { return size_t(x) + size_t(nx) * (size_t(y) + size_t(ny) * size_t(z)); };
  auto V = [&](int x, int y, int z) { return a.data[index(x, y, z) * size_t(step)]; };
  PeakCriteraRecord criteria = WaveCriteria();

  // Columns that hold a peak of some section.
  std::vector<uint8_t> mask(size_t(nx) * size_t(ny), 0);
  std::vector<float> plane(size_t(nx) * size_t(ny));
  for (int k = 0; k < nz; ++k) {
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) plane[size_t(y) * size_t(nx) + size_t(x)] = V(x, y, k);
    TImage section(nx, ny, FloatData, plane.data(), 1.0f);
    std::unique_ptr<TPeakList> peaks(FindPeaks(&section, &criteria, nullptr));
    if (!peaks) continue;
    for (int i = 0; i < peaks->NumberOfPeaks(); ++i) {
      const TPeak* p = peaks->GetPeak(i);
      const int x = int(p->x), y = int(p->y);
      if (x >= 0 && y >= 0 && x < nx && y < ny) mask[size_t(y) * size_t(nx) + size_t(x)] = 1;
    }
  }

  // Along each such column: a peak not below any value ten sections around.
  std::vector<float> output(size_t(nx) * size_t(ny) * size_t(nz), 0.0f);
  std::vector<float> column(static_cast<size_t>(nz));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if (!mask[size_t(y) * size_t(nx) + size_t(x)]) continue;
      for (int k = 0; k < nz; ++k) column[size_t(k)] = V(x, y, k);
      TImage line(nz, 1, FloatData, column.data(), 1.0f);
      std::unique_ptr<TPeakList> peaks(FindPeaks(&line, &criteria, nullptr));
      if (!peaks) continue;
      for (int i = 0; i < peaks->NumberOfPeaks(); ++i) {
        const int z = int(peaks->GetPeak(i)->x);
        if (z < 0 || z >= nz) continue;
        const float H = V(x, y, z);
        bool accepted = true;
        for (int l = 1; l <= 10 && accepted; ++l)
          accepted = !((z + l <= nz - 1 && V(x, y, z + l) > H) || (z - l >= 0 && V(x, y, z - l) > H));
        if (accepted) output[index(x, y, z)] = H;
      }
    }

  // Only the first largest value of each sphere survives.
  double sx = volume->samplingX, sy = volume->samplingY, sz = volume->samplingZ, r = 10.0;
  int rx = 10, ry = 10, rz = 10;
  const bool nanometres = volume->calibrationUnit == kNanometer;
  if (volume->calibrationUnit == kAngstrom || nanometres) {
    if (nanometres) sx *= 10.0, sy *= 10.0, sz *= 10.0;
    r = 1.0;
    rx = Nearest(1.0 / sx), ry = Nearest(1.0 / sy), rz = Nearest(1.0 / sz);
  }
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        if (!(output[index(x, y, z)] > 0.0f)) continue;
        const int x0 = std::max(x - rx, 0), x1 = std::min(x + rx, nx - 1);
        const int y0 = std::max(y - ry, 0), y1 = std::min(y + ry, ny - 1);
        const int z0 = std::max(z - rz, 0), z1 = std::min(z + rz, nz - 1);
        auto inSphere = [&](int u, int v, int w) {
          const double dx = (u - x) * sx, dy = (v - y) * sy, dz = (w - z) * sz;
          return dx * dx + dy * dy + dz * dz < r * r;
        };
        float best = -1000.0f;
        size_t keep = index(x, y, z);
        for (int u = x0; u <= x1; ++u)
          for (int v = y0; v <= y1; ++v)
            for (int w = z0; w <= z1; ++w)
              if (inSphere(u, v, w) && output[index(u, v, w)] > best) {
                best = output[index(u, v, w)];
                keep = index(u, v, w);
              }
        for (int u = x0; u <= x1; ++u)
          for (int v = y0; v <= y1; ++v)
            for (int w = z0; w <= z1; ++w)
              if (inSphere(u, v, w) && index(u, v, w) != keep) output[index(u, v, w)] = 0.0f;
      }

  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const float value = output[index(x, y, z)];
        if (!(value > 0.0f)) continue;
        auto* p = new TPeak3D(float(x), float(y), float(z));
        p->value = value;
        result->AddObject(p);
      }
  return result;
}
