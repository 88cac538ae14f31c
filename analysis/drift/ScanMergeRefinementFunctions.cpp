#include "analysis/drift/ScanMergeRefinementFunctions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "analysis/drift/ParallelPasses.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeState.h"

NArray1D<double> conv1(const NArray1D<double>& x, const NArray1D<double>& k) {
  const uint64_t n = x.numel, m = k.numel;
  if (n == 0) return NArray1D<double>();
  NArray1D<double> r(n);
  if (m == 0) return r;
  std::vector<double> w(n + m - 1, 0.0);
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < m; ++j) w[i + j] += x[i] * k[j];
  for (uint64_t i = 0; i < n; ++i) r[i] = w[i + m / 2];
  return r;
}

NArray3D<double> convn1D(const NArray3D<double>& a, const NArray1D<double>& k, const char*) {
  NArray3D<double> r(a.nx, a.ny, a.nz);
  NArray1D<double> track(a.ny);
  for (uint64_t z = 0; z < a.nz; ++z)
    for (uint64_t i = 0; i < a.nx; ++i) {
      for (uint64_t j = 0; j < a.ny; ++j) track[j] = a(i, j, z);
      const NArray1D<double> c = conv1(track, k);
      for (uint64_t j = 0; j < a.ny; ++j) r(i, j, z) = c[j];
    }
  return r;
}

void computeKDEnorm(const NSMergeStruct& merge, const NArray1D<double>& k, NArray3D<double>& out) {
  const NArray3D<double>& o = *merge.scanOrigins;
  NArray3D<double> ones(o.nx, o.ny, o.nz);
  for (uint64_t p = 0; p < ones.numel; ++p) ones[p] = 1.0;
  NArray3D<double> c = convn1D(ones, k, "same");
  for (uint64_t p = 0; p < c.numel; ++p)
    if (c[p] != 0.0) c[p] = 1.0 / c[p];
  out = c;
}

void convolveScanOr(NArray3D<double>& o, const NArray1D<double>& k, const NArray3D<double>& w) {
  NArray1D<double> tx(o.ny), ty(o.ny);
  for (uint64_t z = 0; z < o.nz; ++z) {
    for (uint64_t j = 0; j < o.ny; ++j) {
      tx[j] = o(0, j, z);
      ty[j] = o(1, j, z);
    }
    const NArray1D<double> cx = conv1(tx, k), cy = conv1(ty, k);
    for (uint64_t j = 0; j < o.ny; ++j) {
      o(0, j, z) = cx[j] * w(0, j, z);
      o(1, j, z) = cy[j] * w(1, j, z);
    }
  }
}

NArray1D<double> solveLinearFit(const NArray2D<double>& x, const NArray1D<double>& y) {
  const uint64_t n = x.ny;
  const char* vertical = "Cannot fit a vertical line using this method.";
  if (n < 2) throw std::logic_error(vertical);
  bool spread = false;
  for (uint64_t j = 1; j < n && !spread; ++j) spread = std::fabs(x(1, j) - x(1, 0)) > 1e-7;
  if (!spread) throw std::logic_error(vertical);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (uint64_t j = 0; j < n; ++j) {
    const double a = x(1, j), b = y[j];
    sx += a;
    sy += b;
    sxx += a * a;
    sxy += a * b;
  }
  const double det = double(n) * sxx - sx * sx;
  if (det == 0.0) throw std::logic_error("Singular matrix encountered in solveLinearFit.");
  NArray1D<double> r(2);
  r[0] = (sy * sxx - sx * sxy) / det;
  r[1] = (double(n) * sxy - sx * sy) / det;
  return r;
}

void computeLinearFit(NArray3D<double>& out, const NArray3D<double>& o, const NArray2D<double>& x) {
  const uint64_t n = o.ny;
  NArray1D<double> track(n);
  for (uint64_t z = 0; z < o.nz; ++z)
    for (uint64_t q = 0; q < 2; ++q) {
      for (uint64_t j = 0; j < n; ++j) track[j] = o(q, j, z);
      try {
        const NArray1D<double> fit = solveLinearFit(x, track);
        for (uint64_t j = 0; j < n; ++j) out(q, j, z) = fit[0] + fit[1] * x(1, j);
      } catch (const std::logic_error&) {
        for (uint64_t j = 0; j < n; ++j) out(q, j, z) = 0.0;
      }
    }
}

NArray2D<double> computeDensityMask(const NArray2D<double>& d, double t, double s) {
  NArray2D<bool> below(d.nx, d.ny);
  ForEachBlock(d.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) below[p] = d[p] < t;
  });
  NArray2D<double> m = bwdistWithin(below, s);
  ForEachBlock(m.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      if (m[p] >= s) {
        m[p] = 1.0;  // sin²(π/2)
        continue;
      }
      const double v = std::sin(1.5707963267948966 * std::min(1.0, m[p] / s));
      m[p] = v * v;
    }
  });
  return m;
}

NArray2D<double> applyDensityMask(const NArray2D<double>& image, const NArray2D<double>& mask, double fill) {
  if (image.nx != mask.nx || image.ny != mask.ny)
    throw std::invalid_argument("Image and densityMask dimensions must match.");
  NArray2D<double> r(image.nx, image.ny);
  ForEachBlock(r.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) r[p] = image[p] * mask[p] + (1.0 - mask[p]) * fill;
  });
  return r;
}

NArray2D<double> calculateImageDifference(const NArray3D<double>& s) {
  NArray2D<double> mean = s.sum(3);
  if (s.nz > 0)
    ForEachBlock(mean.numel, [&](uint64_t first, uint64_t last) {
      for (uint64_t p = first; p < last; ++p) mean[p] /= double(s.nz);
    });
  NArray2D<double> r(s.nx, s.ny);
  const uint64_t plane = s.nx * s.ny;
  ForEachBlock(plane, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      double total = 0;
      for (uint64_t k = 0; k < s.nz; ++k) total += std::fabs(s[p + plane * k] - mean[p]);
      r[p] = total / double(s.nz);
    }
  });
  return r;
}

NArray2D<bool> minOverImageDimension(const NArray3D<double>& d, double t) {
  NArray2D<bool> r(d.nx, d.ny);
  const uint64_t plane = d.nx * d.ny;
  if (d.nz == 0) return r;
  ForEachBlock(plane, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) {
      double low = d[p];
      for (uint64_t k = 1; k < d.nz; ++k)
        if (d[p + plane * k] < low) low = d[p + plane * k];
      r[p] = t < low;
    }
  });
  return r;
}

// The mean of e where the mask is set, summed in fixed blocks.
double meanMasked(const NArray2D<double>& e, const NArray2D<bool>& mask) {
  const auto [total, count] = SumWhere(e.data, mask.numel, [&](uint64_t p) { return mask[p]; });
  return count ? total / double(count) : 0.0;
}

double calculateMeanAbsoluteDifference(const NArray3D<double>& density, const NArray2D<double>& e,
                                       const NArray3D<double>& scans, double t) {
  const double a = meanMasked(e, minOverImageDimension(density, t));
  const double total = SumInBlocks(scans.data, scans.numel);
  return a / (total / double(scans.numel));
}

double median(const std::vector<double>& v) { return MedianInBlocks(v.data(), v.size()); }

double computeMedian(const NArray3D<double>& a) {
  if (!a.complexMode) return MedianInBlocks(a.data, a.numel);
  std::vector<double> moduli(a.numel);
  ForEachBlock(a.numel, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) moduli[p] = std::hypot(a[2 * p], a[2 * p + 1]);
  });
  return MedianInBlocks(moduli.data(), moduli.size());
}

std::vector<int32_t> extractIndices(const std::vector<bool>& b) {
  std::vector<int32_t> r;
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i]) r.push_back(int32_t(i));
  return r;
}

std::vector<bool> bwmorphDilate(const std::vector<bool>& b) {
  std::vector<bool> r(b.size(), false);
  for (size_t j = 0; j < b.size(); ++j)
    r[j] = b[j] || (j > 0 && b[j - 1]) || (j + 1 < b.size() && b[j + 1]);
  return r;
}
