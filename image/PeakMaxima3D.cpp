#include "image/PeakMaxima3D.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "image/peaks/FindPeaks.h"

namespace maxima3d_detail {

// The voxels as the searches read them: the real part of complex voxels.
struct VoxelValues {
  const float* data;
  int nx;
  int ny;
  int nz;
  int floatsPerVoxel;
  int64_t Index(int x, int y, int z) const { return x + int64_t(nx) * (y + int64_t(ny) * z); }
  float At(int x, int y, int z) const { return data[Index(x, y, z) * floatsPerVoxel]; }
};

// Lets the interface repaint (the log window shows the progress lines);
// input events wait, so that nothing changes the volume meanwhile.
void LetInterfaceBreathe() {
  ProcessEngineEventsExceptInput();
}

void ReportPlane(int number, int total) {
  char line[64];
  std::snprintf(line, sizeof line, "Processing plane number %d of %d...\n", number, total);
  Report(line);
}

// A length per voxel that can divide.
float UsableSampling(float s) { return s > 0.0f && std::isfinite(s) ? s : 1.0f; }

// The integer part of a distance in pixels as the 16-bit peak size.
int16_t PlanePeakSize(float s) {
  if (!(s > 0.0f)) return 0;
  return int16_t(std::min(s, 32767.0f));
}

// Where a plane's values are: a pointer to w x h values with the row stride,
// either into the volume or into the buffer after filling it.
using PlaneSource = std::function<const float*(int plane, std::vector<float>& buffer, int64_t& stride)>;

// Searches planes 0 .. n - 1 on the engine's threads, a batch at a time;
// before(k) runs here, in plane order, before plane k is searched. False
// when a search could not get its memory.
bool SearchPlanes(int n, int w, int h, const PeakCriteraRecord& criteria, const PlaneSource& source,
                  const std::function<void(int)>& before, std::vector<std::vector<RegionPeak>>& found) {
  found.assign(size_t(n), {});
  const int batch = before ? EngineThreadCount() : std::max(1, n);
  std::atomic<bool> failed{false};
  for (int start = 0; start < n; start += batch) {
    const int end = std::min(n, start + batch);
    if (before)
      for (int k = start; k < end; ++k) before(k);
    RunForEachIndex(end - start, [&](int i) {
      const int k = start + i;
      try {
        std::vector<float> buffer;
        int64_t stride = w;
        const float* values = source(k, buffer, stride);
        if (SearchPeaksInPlane(values, stride, w, h, criteria, false, found[size_t(k)]) ==
            PlaneSearchOutcome::kOutOfMemory)
          failed = true;
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    if (failed) return false;
  }
  return true;
}

// Votes of the boxes of ±2 voxels around a centre, clipped to the volume.
template <class Cast>
void VoteBox(std::vector<uint8_t>& votes, const VoxelValues& v, int cx, int cy, int cz, Cast cast) {
  for (int z = std::max(0, cz - 2); z <= std::min(v.nz - 1, cz + 2); ++z)
    for (int y = std::max(0, cy - 2); y <= std::min(v.ny - 1, cy + 2); ++y)
      for (int x = std::max(0, cx - 2); x <= std::min(v.nx - 1, cx + 2); ++x) cast(votes[size_t(v.Index(x, y, z))]);
}

void SetVote(uint8_t& vote) { vote = 1; }
void AddVote(uint8_t& vote) {
  if (vote < 255) ++vote;
}

// 4 less one for every axis along which the voxel lies on the first or last
// index, and never more than 3: a maximum found in its own XY, XZ and YZ
// planes only (one voxel wide) holds 3 votes and is a peak.
int VoteThreshold(const VoxelValues& v, int x, int y, int z) {
  return std::min(3, 4 - int(x == 0 || x == v.nx - 1) - int(y == 0 || y == v.ny - 1) - int(z == 0 || z == v.nz - 1));
}

}  // namespace maxima3d_detail

TListArray<TPeak3D>* ExperimentalFindMaxima(TImage3D* volume, float first, float second, float size) {
  using namespace maxima3d_detail;
  if (volume == nullptr || volume->array == nullptr || volume->array->data == nullptr) return nullptr;
  const TArray3D& array = *volume->array;
  const VoxelValues v{array.data, array.nx, array.ny, array.nz, array.isComplex ? 2 : 1};
  if (v.nx < 1 || v.ny < 1 || v.nz < 1) return nullptr;

  std::vector<uint8_t> votes;
  std::unique_ptr<TListArray<TPeak3D>> peaks;
  try {
    votes.assign(size_t(int64_t(v.nx) * v.ny * v.nz), 0);
    peaks = std::make_unique<TListArray<TPeak3D>>();
  } catch (const std::bad_alloc&) {
    PutMessage("Failed to allocate 3D Peak array");
    return nullptr;
  }
  volume->DeletePeaks();

  if (!std::isfinite(size)) size = 0.0f;
  const float sx = size / UsableSampling(volume->samplingX);
  const float sy = size / UsableSampling(volume->samplingY);
  const float sz = size / UsableSampling(volume->samplingZ);
  PeakCriteraRecord criteria;
  criteria.image = nullptr;
  criteria.lowerThreshold = std::min(first, second);
  criteria.upperThreshold = std::max(first, second);
  criteria.estimatedMin = array.Min(nullptr, nullptr, nullptr);
  criteria.estimatedMax = array.Max(nullptr, nullptr, nullptr);
  criteria.cmRadius = 0;
  criteria.edgeDistance = 0;
  criteria.findMaxima = second > first;
  criteria.useCMRefinement = false;
  criteria.createBinaryPeakImage = false;

  std::vector<std::vector<RegionPeak>> found;
  auto outOfMemory = [] {
    PutMessage(OutOfMemoryText(QStringLiteral("finding the maxima of the volume"), 0));
    return nullptr;
  };

  // XY planes: searched first, then their votes (boxes set to 1).
  criteria.minDistance = PlanePeakSize(std::max(8.0f, std::min(sx, sy)));
  const PlaneSource xyPlane = [&v](int z, std::vector<float>& buffer, int64_t& stride) -> const float* {
    stride = v.nx;
    if (v.floatsPerVoxel == 1) return v.data + v.Index(0, 0, z);
    buffer.resize(size_t(v.nx) * size_t(v.ny));
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x) buffer[size_t(y) * size_t(v.nx) + size_t(x)] = v.At(x, y, z);
    return buffer.data();
  };
  if (!SearchPlanes(v.nz, v.nx, v.ny, criteria, xyPlane, nullptr, found)) return outOfMemory();
  Report("Finding peaks in the XY planes...\n");
  for (int z = 0; z < v.nz; ++z) {
    ReportPlane(z + 1, v.nz);
    for (const RegionPeak& p : found[size_t(z)]) VoteBox(votes, v, inear(p.x), inear(p.y), z, SetVote);
  }

  // XZ planes (column x, row z): one vote more in each box.
  criteria.minDistance = PlanePeakSize(std::min(sx, sz));
  Report("Finding peaks in the XZ planes...\n");
  const PlaneSource xzPlane = [&v](int y, std::vector<float>& buffer, int64_t& stride) -> const float* {
    stride = v.nx;
    buffer.resize(size_t(v.nx) * size_t(v.nz));
    for (int z = 0; z < v.nz; ++z)
      for (int x = 0; x < v.nx; ++x) buffer[size_t(z) * size_t(v.nx) + size_t(x)] = v.At(x, y, z);
    return buffer.data();
  };
  const auto announceXZ = [&v](int y) {
    ReportPlane(y + 1, v.ny);
    LetInterfaceBreathe();
  };
  if (!SearchPlanes(v.ny, v.nx, v.nz, criteria, xzPlane, announceXZ, found)) return outOfMemory();
  for (int y = 0; y < v.ny; ++y) {
    LetInterfaceBreathe();
    for (const RegionPeak& p : found[size_t(y)]) VoteBox(votes, v, inear(p.x), y, inear(p.y), AddVote);
  }

  // YZ planes (column y, row z).
  criteria.minDistance = PlanePeakSize(std::min(sy, sz));
  Report("Finding peaks in the YZ planes...\n");
  const PlaneSource yzPlane = [&v](int x, std::vector<float>& buffer, int64_t& stride) -> const float* {
    stride = v.ny;
    buffer.resize(size_t(v.ny) * size_t(v.nz));
    for (int z = 0; z < v.nz; ++z)
      for (int y = 0; y < v.ny; ++y) buffer[size_t(z) * size_t(v.ny) + size_t(y)] = v.At(x, y, z);
    return buffer.data();
  };
  const auto announceYZ = [&v](int x) {
    ReportPlane(x + 1, v.nx);
    LetInterfaceBreathe();
  };
  if (!SearchPlanes(v.nx, v.ny, v.nz, criteria, yzPlane, announceYZ, found)) return outOfMemory();
  for (int x = 0; x < v.nx; ++x) {
    LetInterfaceBreathe();
    for (const RegionPeak& p : found[size_t(x)]) VoteBox(votes, v, x, inear(p.x), inear(p.y), AddVote);
  }
  found.clear();

  // Thinning: of the voxels with enough votes only the most extreme value of
  // each 5 x 5 x 5 neighbourhood keeps its vote (the largest for maxima, the
  // smallest for minima); of equal values the first in raster order, so
  // that a flat top gives one peak.
  Report("Setting final peaks....\n");
  const bool maxima = criteria.findMaxima;
  for (int z = 0; z < v.nz; ++z)
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x) {
        if (votes[size_t(v.Index(x, y, z))] < VoteThreshold(v, x, y, z)) continue;
        int64_t holder = v.Index(x, y, z);
        float best = v.At(x, y, z);
        for (int zz = std::max(0, z - 2); zz <= std::min(v.nz - 1, z + 2); ++zz)
          for (int yy = std::max(0, y - 2); yy <= std::min(v.ny - 1, y + 2); ++yy)
            for (int xx = std::max(0, x - 2); xx <= std::min(v.nx - 1, x + 2); ++xx) {
              const float value = v.At(xx, yy, zz);
              const int64_t index = v.Index(xx, yy, zz);
              const bool beats = maxima ? value > best : value < best;
              if (beats || (value == best && index < holder)) {
                votes[size_t(holder)] = 0;
                holder = index;
                best = value;
              }
            }
      }

  // The peaks, each at the value-weighted centroid of its neighbourhood.
  try {
    for (int z = 0; z < v.nz; ++z)
      for (int y = 0; y < v.ny; ++y)
        for (int x = 0; x < v.nx; ++x) {
          if (votes[size_t(v.Index(x, y, z))] < VoteThreshold(v, x, y, z)) continue;
          double sum = 0.0, sumX = 0.0, sumY = 0.0, sumZ = 0.0;
          for (int dz = -2; dz <= 2; ++dz)
            for (int dy = -2; dy <= 2; ++dy)
              for (int dx = -2; dx <= 2; ++dx) {
                const int xx = x + dx, yy = y + dy, zz = z + dz;
                if (xx < 0 || yy < 0 || zz < 0 || xx >= v.nx || yy >= v.ny || zz >= v.nz) continue;
                const double w = v.At(xx, yy, zz);
                sum += w;
                sumX += w * dx;
                sumY += w * dy;
                sumZ += w * dz;
              }
          auto* peak = new TPeak3D(float(x), float(y), float(z));
          // Weights that cancel (or NaNs) give no centroid: the voxel itself.
          if (sum != 0.0 && std::isfinite(sumX / sum) && std::isfinite(sumY / sum) && std::isfinite(sumZ / sum)) {
            peak->x = x + sumX / sum;
            peak->y = y + sumY / sum;
            peak->z = z + sumZ / sum;
          }
          peak->value = v.At(x, y, z);
          peaks->AddObject(peak);
        }
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
  Report("Finished finding peaks\n");
  return peaks.release();
}

TListArray<TPeak3D>* FindMaxima(TImage3D* volume, float first, float second, float size) {
  using namespace maxima3d_detail;
  if (volume == nullptr || volume->array == nullptr || volume->array->data == nullptr) return nullptr;
  const TArray3D& array = *volume->array;
  const VoxelValues v{array.data, array.nx, array.ny, array.nz, array.isComplex ? 2 : 1};
  if (v.nx < 1 || v.ny < 1 || v.nz < 1) return nullptr;
  volume->DeletePeaks();
  if (!std::isfinite(size)) size = 0.0f;
  const float cx = UsableSampling(volume->samplingX), cy = UsableSampling(volume->samplingY),
              cz = UsableSampling(volume->samplingZ);

  PeakCriteraRecord criteria;
  criteria.image = nullptr;
  criteria.lowerThreshold = first;
  criteria.upperThreshold = second;
  criteria.estimatedMin = array.Min(nullptr, nullptr, nullptr);
  criteria.estimatedMax = array.Max(nullptr, nullptr, nullptr);
  criteria.cmRadius = 0;
  criteria.edgeDistance = 1;
  criteria.findMaxima = true;
  criteria.useCMRefinement = false;
  criteria.createBinaryPeakImage = false;
  criteria.minDistance = PlanePeakSize(size / cx);

  try {
    // The (x, y) of every peak of every XY plane.
    std::vector<uint8_t> map(size_t(v.nx) * size_t(v.ny), 0);
    std::vector<RegionPeak> found;
    std::vector<float> plane(size_t(v.nx) * size_t(v.ny));
    for (int z = 0; z < v.nz; ++z) {
      for (int y = 0; y < v.ny; ++y)
        for (int x = 0; x < v.nx; ++x) plane[size_t(y) * size_t(v.nx) + size_t(x)] = v.At(x, y, z);
      if (SearchPeaksInPlane(plane.data(), v.nx, v.nx, v.ny, criteria, true, found) == PlaneSearchOutcome::kOutOfMemory)
        throw std::bad_alloc();
      for (const RegionPeak& p : found) {
        const int x = inear(p.x), y = inear(p.y);
        if (x >= 0 && y >= 0 && x < v.nx && y < v.ny) map[size_t(y) * size_t(v.nx) + size_t(x)] = 1;
      }
    }

    // Along z at each of them; the votes are kept for the voxels found only.
    criteria.minDistance = PlanePeakSize(size / cz);
    std::map<int64_t, float> votes;
    std::vector<float> profile(size_t(v.nz));
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x) {
        if (!map[size_t(y) * size_t(v.nx) + size_t(x)]) continue;
        for (int z = 0; z < v.nz; ++z) profile[size_t(z)] = v.At(x, y, z);
        if (SearchPeaksInPlane(profile.data(), v.nz, v.nz, 1, criteria, false, found) ==
            PlaneSearchOutcome::kOutOfMemory)
          throw std::bad_alloc();
        for (const RegionPeak& p : found) {
          const int z = int(p.x);
          if (z >= 0 && z < v.nz) votes[v.Index(x, y, z)] = v.At(x, y, z);
        }
      }

    // Only the first largest value inside each ellipsoid survives.
    if (size > 0.0f) {
      const int hx = inear(size / cx), hy = inear(size / cy), hz = inear(size / cz);
      const double limit = double(size) * size;
      auto valueAt = [&votes](int64_t index) {
        const auto it = votes.find(index);
        return it == votes.end() ? 0.0f : it->second;
      };
      for (auto& [index, vote] : votes) {
        if (!(vote > 0.0f)) continue;
        const int x = int(index % v.nx), y = int((index / v.nx) % v.ny), z = int(index / (int64_t(v.nx) * v.ny));
        auto inEllipsoid = [&](int xx, int yy, int zz) {
          const double dx = (xx - x) * double(cx), dy = (yy - y) * double(cy), dz = (zz - z) * double(cz);
          return dx * dx + dy * dy + dz * dz < limit;
        };
        float best = -1000.0f;
        int64_t keep = -1;
        const int x0 = std::max(0, x - hx), x1 = std::min(v.nx - 1, x + hx);
        const int y0 = std::max(0, y - hy), y1 = std::min(v.ny - 1, y + hy);
        const int z0 = std::max(0, z - hz), z1 = std::min(v.nz - 1, z + hz);
        for (int xx = x0; xx <= x1; ++xx)
          for (int yy = y0; yy <= y1; ++yy)
            for (int zz = z0; zz <= z1; ++zz) {
              if (!inEllipsoid(xx, yy, zz)) continue;
              const float value = valueAt(v.Index(xx, yy, zz));
              if (value > best) {
                best = value;
                keep = v.Index(xx, yy, zz);
              }
            }
        // Only voxels that hold a vote can change.
        for (int xx = x0; xx <= x1; ++xx)
          for (int yy = y0; yy <= y1; ++yy)
            for (int zz = z0; zz <= z1; ++zz) {
              const int64_t other = v.Index(xx, yy, zz);
              if (other == keep || !inEllipsoid(xx, yy, zz)) continue;
              const auto it = votes.find(other);
              if (it != votes.end()) it->second = 0.0f;
            }
      }
    }

    auto peaks = std::make_unique<TListArray<TPeak3D>>();
    for (const auto& [index, vote] : votes) {
      if (!(vote > 0.0f)) continue;
      auto* peak = new TPeak3D(float(index % v.nx), float((index / v.nx) % v.ny), float(index / (int64_t(v.nx) * v.ny)));
      peak->value = vote;
      peaks->AddObject(peak);
    }
    return peaks.release();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("finding the maxima of the volume"));
    return nullptr;
  }
}
