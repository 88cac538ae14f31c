#include "tests/analysis/SyntheticScans.h"

#include <cmath>
#include <random>

#include <QString>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "image/TImage.h"

namespace {

struct TextureWave {
  double kx, ky, phase, amplitude;
};

}  // namespace

SyntheticScans MakeSyntheticScans(const SyntheticScanOptions& o) {
  std::mt19937 random(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<TextureWave> waves;
  for (int i = 0; i < 8; ++i) {
    const double wavelength = 8.0 + 32.0 * unit(random), direction = 2 * M_PI * unit(random);
    waves.push_back({2 * M_PI * std::cos(direction) / wavelength, 2 * M_PI * std::sin(direction) / wavelength,
                     2 * M_PI * unit(random), 0.5 + unit(random)});
  }
  // Gaussian blobs (σ 1 to 2 px), one at a seeded place in every cell of a
  // square lattice of kCell px: detail up to the highest frequencies the
  // alignment looks at. A sample adds the blobs of its own and the eight
  // neighbouring cells.
  constexpr double kCell = 8.0;
  const unsigned blobSeed = random();
  auto cellValue = [blobSeed](int64_t i, int64_t j, unsigned salt) {
    uint64_t h = uint64_t(i) * 0x9E3779B97F4A7C15ull ^ uint64_t(j) * 0xC2B2AE3D27D4EB4Full ^ (uint64_t(blobSeed) << 7) ^ salt;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return double(h >> 11) / double(1ull << 53);
  };
  auto texture = [waves, cellValue](double x, double y) {
    double v = 40.0;
    for (const TextureWave& w : waves) v += w.amplitude * std::cos(w.kx * x + w.ky * y + w.phase);
    const int64_t ci = int64_t(std::floor(x / kCell)), cj = int64_t(std::floor(y / kCell));
    for (int64_t i = ci - 1; i <= ci + 1; ++i)
      for (int64_t j = cj - 1; j <= cj + 1; ++j) {
        const double bx = (double(i) + cellValue(i, j, 1)) * kCell, by = (double(j) + cellValue(i, j, 2)) * kCell;
        const double sigma = 1.0 + cellValue(i, j, 3), amplitude = 2.0 + 3.0 * cellValue(i, j, 4);
        const double d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
        v += amplitude * std::exp(-d2 / (2 * sigma * sigma));
      }
    return v;
  };

  const uint64_t n = o.angles.size(), lines = o.lines, pixels = o.pixels;
  const double rows = MergeGridExtent(o.paddingScale, int32_t(lines));
  const double cols = MergeGridExtent(o.paddingScale, int32_t(pixels));
  SyntheticScans s{NArray1D<double>(n), NArray3D<double>(pixels, lines, n), NArray3D<double>(2, lines, n),
                   NArray3D<double>(2, lines, n)};
  for (uint64_t k = 0; k < n; ++k) {
    s.angles[k] = o.angles[k];
    const double theta = o.angles[k] * M_PI / 180.0;
    const double dx = std::cos(theta + M_PI / 2), dy = std::sin(theta + M_PI / 2);
    const double b = -double(pixels) / 2;
    double fx = 0, fy = 0;
    // This scan's drift: a linear part and a slow sinusoid, both 2-D.
    const double la = 2 * M_PI * unit(random), sa = 2 * M_PI * unit(random), phase = 2 * M_PI * unit(random);
    const double cycles = 0.7 + 0.8 * unit(random);
    const std::pair<double, double> shift = k < o.shifts.size() ? o.shifts[k] : std::make_pair(0.0, 0.0);
    for (uint64_t l = 0; l < lines; ++l) {
      const double a = double(l) - double(lines) / 2;
      const double x = a * std::cos(theta) - b * std::sin(theta) + rows / 2;
      const double y = a * std::sin(theta) + b * std::cos(theta) + cols / 2;
      if (l == 0) {
        fx = x - std::trunc(x);
        fy = y - std::trunc(y);
      }
      s.idealOrigins(0, l, k) = x - fx;
      s.idealOrigins(1, l, k) = y - fy;
      const double f = double(l) / double(lines);
      const double wave = std::sin(2 * M_PI * cycles * f + phase);
      const double jitter = o.jitter * normal(random);
      s.trueOrigins(0, l, k) = x - fx + shift.first + o.linearDrift * f * std::cos(la) +
                               o.sinusoidDrift * wave * std::cos(sa) + jitter * dx;
      s.trueOrigins(1, l, k) = y - fy + shift.second + o.linearDrift * f * std::sin(la) +
                               o.sinusoidDrift * wave * std::sin(sa) + jitter * dy;
      for (uint64_t t = 0; t < pixels; ++t)
        s.scans(t, l, k) = o.scale * texture(s.trueOrigins(0, l, k) + double(t) * dx,
                                             s.trueOrigins(1, l, k) + double(t) * dy);
    }
  }
  s.truth = [texture, scale = o.scale](double x, double y) { return scale * texture(x, y); };
  return s;
}

std::vector<ScanFileEntry> WriteSyntheticScans(const std::string& folder, const std::string& base,
                                               const SyntheticScanOptions& options) {
  const SyntheticScans s = MakeSyntheticScans(options);
  std::vector<ScanFileEntry> files;
  for (uint64_t k = 0; k < s.scans.nz; ++k) {
    std::vector<float> v(s.scans.nx * s.scans.ny);
    for (uint64_t l = 0; l < s.scans.ny; ++l)
      for (uint64_t t = 0; t < s.scans.nx; ++t) v[t + s.scans.nx * l] = float(s.scans(t, l, k));
    TImage image(int(s.scans.nx), int(s.scans.ny), FloatData, v.data(), 90.0f);
    QString name = QString::fromStdString(folder + "/" + base + std::to_string(k + 1) + ".tif");
    if (!image.Save(name, FloatData, false, kFloatTiffFile)) return {};
    files.push_back({name.toStdString(), s.angles(k)});
  }
  return files;
}
