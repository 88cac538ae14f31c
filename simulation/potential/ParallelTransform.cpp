#include "simulation/potential/ParallelTransform.h"

#include "core/numeric/BlockFFT2D.h"
#include "simulation/potential/PotentialKernel.h"

namespace {

// Smaller arrays (a 512 x 512 plane takes about a millisecond) are
// transformed on the calling thread: waking the part threads and moving
// the array's cache lines between cores would cost more than they share.
constexpr int64_t kPartThreadsTransformMinimum = int64_t(1) << 20;

}  // namespace

bool ParallelTransform(float* data, int nx, int ny, int nz, int sign, int threads) {
  if (!data || nx < 1 || ny < 1 || nz < 1) return false;
  const int64_t plane = int64_t(nx) * ny;
  if (plane * nz < kPartThreadsTransformMinimum) threads = 1;
  // Along x and y, plane by plane.
  const BlockFFT2D<float> planes(nx, ny, sign);
  if (!planes.IsValid()) return false;
  const int rowBlocks = planes.RowBlocks(), columnBlocks = planes.ColumnBlocks();
  RunInParallel(rowBlocks * nz, threads,
                [&](int i) { planes.RunRowBlock(data + 2 * plane * (i / rowBlocks), i % rowBlocks); });
  if (ny > 1)
    RunInParallel(columnBlocks * nz, threads,
                  [&](int i) { planes.RunColumnBlock(data + 2 * plane * (i / columnBlocks), i % columnBlocks); });
  if (nz == 1) return true;
  // Along z: the columns of a plane-wide array of nz rows.
  const BlockFFT2D<float> depth(int(plane), nz, sign, 16, 16, BlockPasses::Columns);
  if (!depth.IsValid()) return false;
  RunInParallel(depth.ColumnBlocks(), threads, [&](int b) { depth.RunColumnBlock(data, b); });
  return true;
}
