// The pool-split transform of the potential routes against one FFTW plan for
// the whole array, at several thread counts (the same bits at every count),
// for planes, volumes and sizes whose lines leave part of a block.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/numeric/TArray.h"
#include "simulation/potential/ParallelTransform.h"

namespace {

// Random complex values in an FFTW-aligned buffer (the arrays' allocator).
struct Buffer {
  explicit Buffer(size_t complexCount) : floats(2 * complexCount), data(AllocateArrayBuffer(int64_t(floats))) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (size_t i = 0; i < floats; ++i) data[i] = value(random);
  }
  Buffer(const Buffer& other) : floats(other.floats), data(AllocateArrayBuffer(int64_t(floats))) {
    std::memcpy(data, other.data, floats * sizeof(float));
  }
  ~Buffer() { FreeArrayBuffer(data, int64_t(floats)); }
  size_t floats;
  float* data;
};

// The same transform by one estimated FFTW plan over the whole array.
void WholeTransform(float* data, int nx, int ny, int nz, int sign) {
  auto* c = reinterpret_cast<fftwf_complex*>(data);
  const int n[3] = {nz, ny, nx};
  fftwf_plan plan = nz > 1 ? fftwf_plan_dft(3, n, c, c, sign, FFTW_ESTIMATE | FFTW_UNALIGNED)
                           : fftwf_plan_dft(2, n + 1, c, c, sign, FFTW_ESTIMATE | FFTW_UNALIGNED);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
}

}  // namespace

TEST(ParallelTransform, EqualsOneWholePlanWithTheSameBitsAtAnyThreadCount) {
  struct Case {
    int nx, ny, nz, sign;
  } cases[] = {
      {64, 32, 1, FFTW_BACKWARD},  // split plane
      {16, 8, 32, FFTW_BACKWARD},  // split volume
      {128, 128, 64, FFTW_BACKWARD},  // large enough for the pool
      {32, 64, 8, FFTW_FORWARD},   // the other sign
      {12, 6, 1, FFTW_BACKWARD},   // fewer lines than a block
      {8, 3, 5, FFTW_BACKWARD},    // odd line counts
  };
  for (const Case& k : cases) {
    const size_t count = size_t(k.nx) * k.ny * k.nz;
    const Buffer input(count);
    Buffer reference(input);
    WholeTransform(reference.data, k.nx, k.ny, k.nz, k.sign);
    double peak = 0;
    for (size_t i = 0; i < reference.floats; ++i) peak = std::max(peak, double(std::fabs(reference.data[i])));

    Buffer one(input), several(input);
    ASSERT_TRUE(ParallelTransform(one.data, k.nx, k.ny, k.nz, k.sign, 1));
    ASSERT_TRUE(ParallelTransform(several.data, k.nx, k.ny, k.nz, k.sign, 3));
    EXPECT_EQ(std::memcmp(one.data, several.data, one.floats * sizeof(float)), 0) << k.nx << "x" << k.ny << "x" << k.nz;
    for (size_t i = 0; i < one.floats; ++i)
      ASSERT_NEAR(one.data[i], reference.data[i], 1e-5 * peak) << k.nx << "x" << k.ny << "x" << k.nz << " at " << i;
  }
}
