#include "simulation/potential/ParallelTransform.h"

#include <array>
#include <map>
#include <mutex>

#include "core/numeric/FFTWPlanContext.h"
#include "simulation/potential/PotentialKernel.h"

namespace {

// Plans by {rank, n0, n1, n2, howmany, stride, dist, sign, flags}; kept for
// the life of the process (a few sizes per session), made and looked up
// under the planner lock, executed without it.
using PlanKey = std::array<unsigned, 9>;

std::map<PlanKey, fftwf_plan>& PlanCache() {
  static std::map<PlanKey, fftwf_plan> cache;
  return cache;
}

// howmany transforms of length n, element stride `stride`, `dist` apart
// (complex units), in place.
fftwf_plan LinePlan(int n, int howmany, int stride, int dist, int sign) {
  const unsigned flags = FFTWPlannerFlags();
  const PlanKey key{1, unsigned(n), 0, 0, unsigned(howmany), unsigned(stride), unsigned(dist), unsigned(sign), flags};
  const FFTWPlannerLock lock;
  auto found = PlanCache().find(key);
  if (found != PlanCache().end()) return found->second;
  const size_t span = size_t(n - 1) * size_t(stride) + size_t(howmany - 1) * size_t(dist) + 1;
  auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(span * sizeof(fftwf_complex)));
  if (!scratch) return nullptr;
  fftwf_plan plan = fftwf_plan_many_dft(1, &n, howmany, scratch, nullptr, stride, dist, scratch, nullptr, stride,
                                        dist, sign, flags);
  fftwf_free(scratch);
  if (plan) PlanCache()[key] = plan;
  return plan;
}

// One plan for the whole array (slowest dimension first), for sizes the
// split cannot serve.
fftwf_plan WholePlan(int nx, int ny, int nz, int sign, bool aligned) {
  const unsigned flags = FFTWPlannerFlags() | (aligned ? 0u : unsigned(FFTW_UNALIGNED));
  const PlanKey key{nz > 1 ? 3u : 2u, unsigned(nx), unsigned(ny), unsigned(nz), 0, 0, 0, unsigned(sign), flags};
  const FFTWPlannerLock lock;
  auto found = PlanCache().find(key);
  if (found != PlanCache().end()) return found->second;
  const size_t count = size_t(nx) * size_t(ny) * size_t(nz);
  auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(count * sizeof(fftwf_complex)));
  if (!scratch) return nullptr;
  const int n3[3] = {nz, ny, nx};
  fftwf_plan plan = nz > 1 ? fftwf_plan_dft(3, n3, scratch, scratch, sign, flags)
                           : fftwf_plan_dft(2, n3 + 1, scratch, scratch, sign, flags);
  fftwf_free(scratch);
  if (plan) PlanCache()[key] = plan;
  return plan;
}

// Chunks are whole multiples of 64 bytes apart, so every chunk keeps the
// alignment of the (FFTW-allocated) array the plans were made for: 8 complex
// floats per step.
constexpr int kAlign = 8;

// Smaller arrays (a 512 x 512 plane takes about a millisecond) are
// transformed on the calling thread: waking the pool's workers and moving
// the array's cache lines between cores would cost more than they share.
constexpr int64_t kPoolTransformMinimum = int64_t(1) << 20;

int ChunkOf(int lines, int preferred) {
  for (int c = preferred; c >= kAlign; c /= 2)
    if (lines % c == 0) return c;
  return 0;
}

void Execute(fftwf_plan plan, float* at) {
  auto* c = reinterpret_cast<fftwf_complex*>(at);
  fftwf_execute_dft(plan, c, c);
}

}  // namespace

bool ParallelTransform(float* data, int nx, int ny, int nz, int sign, int threads) {
  if (!data || nx < 1 || ny < 1 || nz < 1) return false;
  const int64_t plane = int64_t(nx) * ny;
  if (plane * nz < kPoolTransformMinimum) threads = 1;
  const int lines = ny * nz;                  // rows along x
  const int rowChunk = ChunkOf(lines, 8);     // rows per chunk
  const int columnChunk = ChunkOf(nx, 16);    // columns per chunk in a plane
  const int depthChunk = ChunkOf(int(plane), 16);
  const bool split = fftwf_alignment_of(data) == 0 && nx % kAlign == 0 && rowChunk > 0 &&
                     (ny == 1 || columnChunk > 0) && (nz == 1 || depthChunk > 0);
  if (!split) {
    fftwf_plan plan = WholePlan(nx, ny, nz, sign, fftwf_alignment_of(data) == 0);
    if (!plan) return false;
    Execute(plan, data);
    return true;
  }
  // Along x: contiguous rows.
  fftwf_plan rows = LinePlan(nx, rowChunk, 1, nx, sign);
  fftwf_plan columns = ny > 1 ? LinePlan(ny, columnChunk, nx, 1, sign) : nullptr;
  fftwf_plan depth = nz > 1 ? LinePlan(nz, depthChunk, int(plane), 1, sign) : nullptr;
  if (!rows || (ny > 1 && !columns) || (nz > 1 && !depth)) return false;
  RunInParallel(lines / rowChunk, threads,
                [&](int i) { Execute(rows, data + 2 * int64_t(i) * rowChunk * nx); });
  if (columns) {
    const int perPlane = nx / columnChunk;
    RunInParallel(perPlane * nz, threads, [&](int i) {
      const int z = i / perPlane, j = i % perPlane;
      Execute(columns, data + 2 * (int64_t(z) * plane + int64_t(j) * columnChunk));
    });
  }
  if (depth)
    RunInParallel(int(plane / depthChunk), threads,
                  [&](int i) { Execute(depth, data + 2 * int64_t(i) * depthChunk); });
  return true;
}
