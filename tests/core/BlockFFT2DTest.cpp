// The 2-D transform in blocks of rows and gathered blocks of columns, against
// numpy's fft2 and ifft2 over shapes whose blocks leave a rest, data that does
// not start on FFTW's alignment, on several parts and on the caller alone;
// the real array's transform in blocks against numpy's fft2 the same way;
// and the large transforms of TArray, which take those roads, against the
// exact spectrum of a sum of plane waves.
#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <numbers>
#include <vector>

#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/EngineThreadCount.h"

namespace {

struct BlockCase {
  int w, h, rowBlock, columnBlock;
  int offset;  // complex values the data starts after an aligned buffer's start
  int sign;
};

// Interleaved values of a W x H array with no symmetry.
std::vector<float> Pattern(int w, int h, int seed) {
  std::vector<float> v(2 * size_t(w) * size_t(h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.731f * float(i % 977) + float(seed)) + 0.25f * float(i % 7);
  return v;
}

struct RefusedPartThreads {
  RefusedPartThreads() { RefusePartThreadsForTesting(true); }
  ~RefusedPartThreads() { RefusePartThreadsForTesting(false); }
};

// body(refused) on four parts, then with the part threads refused (the
// caller alone).
template <typename Body>
void OnPartsThenOnTheCaller(Body body) {
  for (const bool refused : {false, true}) {
    const ThreadCount threads(4);
    std::optional<RefusedPartThreads> refuse;
    if (refused) refuse.emplace();
    body(refused);
  }
}

// numpy's results of code that appends each case's to the list `outs`,
// one after the other.
std::optional<std::vector<float>> NumpyCases(const QString& code, const std::vector<std::vector<float>>& inputs) {
  return NumpyResult("outs = []\n" + code + "out = np.concatenate(outs)\n", inputs);
}

// The next `floats` values of a reference that holds the cases one after
// the other.
std::vector<float> NextCase(const std::vector<float>& reference, size_t& at, size_t floats) {
  const std::vector<float> values(reference.begin() + long(at), reference.begin() + long(at + floats));
  at += floats;
  return values;
}

} // namespace

TEST(BlockFFT2D, EqualsNumpyOverShapesBlocksAndAlignments) {
  const BlockCase cases[] = {
      {203, 77, 16, 16, 0, FFTW_FORWARD},  // a rest of rows and of columns
      {203, 77, 16, 16, 1, FFTW_BACKWARD},  // rows off the plans' alignment
      {64, 48, 16, 16, 0, FFTW_BACKWARD},   // blocks that divide evenly
      {37, 5, 8, 8, 3, FFTW_FORWARD},       // fewer rows than a block
      {1, 9, 16, 16, 0, FFTW_FORWARD},      // one column
      {50, 1, 16, 4, 1, FFTW_BACKWARD},     // one row
  };
  std::vector<std::vector<float>> inputs;
  QString code;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const BlockCase& c = cases[k];
    inputs.push_back(Pattern(c.w, c.h, int(k)));
    // FFTW's backward transform is numpy's ifft2 without its 1/(W·H).
    code += QString("z = (ins[%1][0::2] + 1j * ins[%1][1::2]).astype(np.complex128).reshape(%2, %3)\n"
                    "f = %4\n"
                    "outs.append(np.stack([f.real, f.imag], -1).ravel())\n")
                .arg(k)
                .arg(c.h)
                .arg(c.w)
                .arg(c.sign == FFTW_FORWARD ? QString("np.fft.fft2(z)") : QString("np.fft.ifft2(z) * %1").arg(c.w * c.h));
  }
  const auto reference = NumpyCases(code, inputs);
  if (!reference) GTEST_SKIP() << "no python3 with numpy";

  OnPartsThenOnTheCaller([&](bool refused) {
    size_t at = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
      const BlockCase& c = cases[k];
      const size_t floats = 2 * size_t(c.w) * size_t(c.h);
      const std::vector<float> expected = NextCase(*reference, at, floats);
      SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " blocks " << c.rowBlock << ", " << c.columnBlock
                                      << " offset " << c.offset << (refused ? " on the caller" : " on parts"));
      float* buffer = fftwf_alloc_real(floats + 2 * size_t(c.offset));
      ASSERT_NE(buffer, nullptr);
      float* data = buffer + 2 * c.offset;
      std::copy(inputs[k].begin(), inputs[k].end(), data);
      const BlockFFT2D<float> transform(c.w, c.h, c.sign, c.rowBlock, c.columnBlock);
      ASSERT_TRUE(transform.IsValid());
      transform.Run(data);
      EXPECT_LT(RelativeError(std::vector<float>(data, data + floats), expected), 2e-6);
      fftwf_free(buffer);
    }
  });
}

// The real array's forward transform, its whole spectrum, against numpy's
// fft2: widths even and odd (the last column of the transformed half its own
// mirror or not), heights even and odd (row 0 and, for an even height, row
// H/2 their own mirrors), rests of rows and of columns, real values and
// spectra off the plans' alignment, on parts and on the caller alone.
TEST(RealBlockFFT2D, EqualsNumpyOverShapesBlocksAndAlignments) {
  struct RealCase {
    int w, h, rowBlock, columnBlock;
    int realOffset, spectrumOffset;  // values after an aligned buffer's start
  };
  const RealCase cases[] = {
      {64, 48, 16, 16, 0, 0},  // blocks that divide evenly, all aligned
      {204, 77, 16, 16, 0, 0}, // rests of rows and of columns
      {203, 78, 16, 8, 1, 0},  // odd width: every other row off the alignment
      {64, 33, 8, 16, 2, 1},   // both buffers off the alignment
      {37, 5, 8, 8, 0, 1},     // fewer rows than a block
      {2, 9, 16, 16, 0, 0},    // two columns: the half is both
      {50, 2, 16, 4, 3, 0},    // two rows
  };
  std::vector<std::vector<float>> inputs;
  QString code;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const RealCase& c = cases[k];
    std::vector<float> values = Pattern(c.w, c.h, int(k) + 7);
    values.resize(size_t(c.w) * size_t(c.h));
    inputs.push_back(values);
    code += QString("f = np.fft.fft2(ins[%1].astype(np.float64).reshape(%2, %3))\n"
                    "outs.append(np.stack([f.real, f.imag], -1).ravel())\n")
                .arg(k)
                .arg(c.h)
                .arg(c.w);
  }
  const auto reference = NumpyCases(code, inputs);
  if (!reference) GTEST_SKIP() << "no python3 with numpy";

  OnPartsThenOnTheCaller([&](bool refused) {
    size_t at = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
      const RealCase& c = cases[k];
      const size_t values = size_t(c.w) * size_t(c.h), floats = 2 * values;
      const std::vector<float> expected = NextCase(*reference, at, floats);
      SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " blocks " << c.rowBlock << ", " << c.columnBlock
                                      << " offsets " << c.realOffset << ", " << c.spectrumOffset
                                      << (refused ? " on the caller" : " on parts"));
      float* realBuffer = fftwf_alloc_real(values + size_t(c.realOffset));
      float* spectrumBuffer = fftwf_alloc_real(floats + size_t(c.spectrumOffset));
      ASSERT_TRUE(realBuffer && spectrumBuffer);
      float* real = realBuffer + c.realOffset;
      float* spectrum = spectrumBuffer + c.spectrumOffset;
      std::copy(inputs[k].begin(), inputs[k].end(), real);
      std::fill(spectrum, spectrum + floats, std::nanf(""));
      const RealBlockFFT2D<float> transform(c.w, c.h, c.rowBlock, c.columnBlock);
      ASSERT_TRUE(transform.IsValid());
      transform.Run(real, spectrum);
      EXPECT_LT(RelativeError(std::vector<float>(spectrum, spectrum + floats), expected), 2e-6);
      EXPECT_TRUE(std::equal(inputs[k].begin(), inputs[k].end(), real)) << "the real values were changed";
      fftwf_free(realBuffer);
      fftwf_free(spectrumBuffer);
    }
  });
}

// The real inverse against numpy: irfft2 of the columns 0 … W/2 of a real
// array's spectrum (Hermitian, the other columns their mirrors), and the
// real part of ifft2 of a spectrum that is not Hermitian (random values,
// as a spectrum edited by hand is), both times the scale; widths and
// heights even and odd, rests of rows and columns, one or two rows or
// columns, buffers off the plans' alignment, on parts and on the caller.
TEST(RealInverseBlockFFT2D, EqualsNumpyOverShapesBlocksAndAlignments) {
  struct InverseCase {
    int w, h, rowBlock, columnBlock;
    int spectrumOffset, realOffset;  // values after an aligned buffer's start
    bool hermitian;
  };
  const InverseCase cases[] = {
      {64, 48, 16, 16, 0, 0, true},   // blocks that divide evenly, all aligned
      {204, 77, 16, 16, 0, 0, true},  // rests of rows and of columns
      {203, 78, 16, 8, 0, 1, true},   // odd width: every other real row off the alignment
      {65, 33, 8, 16, 1, 2, false},   // both off the alignment, not Hermitian
      {204, 77, 16, 16, 0, 0, false}, // even width, odd height, not Hermitian
      {37, 5, 8, 8, 1, 0, false},     // fewer rows than a block
      {2, 9, 16, 16, 0, 0, true},     // two columns: the half is both
      {50, 2, 16, 4, 0, 3, false},    // two rows
      {1, 7, 16, 16, 0, 0, false},    // one column
  };
  std::vector<std::vector<float>> inputs;
  QString code;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const InverseCase& c = cases[k];
    std::vector<float> values = Pattern(c.w, c.h, int(k) + 11);
    inputs.push_back(values);
    const double scale = 1.0 / (1.0 + double(k));
    // FFTW's inverse is numpy's without its 1/(W·H).
    code += QString("z = (ins[%1][0::2] + 1j * ins[%1][1::2]).astype(np.complex128).reshape(%2, %3)\n"
                    "if %4:\n"
                    "    z = np.fft.fft2(np.fft.ifft2(z).real)\n"
                    "    r = np.fft.irfft2(z[:, :%3 // 2 + 1], s=(%2, %3))\n"
                    "else:\n"
                    "    r = np.fft.ifft2(z).real\n"
                    "outs.append(np.stack([z.real, z.imag], -1).ravel())\n"
                    "outs.append(r.ravel() * %2 * %3 * %5)\n")
                .arg(k)
                .arg(c.h)
                .arg(c.w)
                .arg(c.hermitian ? "True" : "False")
                .arg(scale, 0, 'g', 17);
  }
  const auto reference = NumpyCases(code, inputs);
  if (!reference) GTEST_SKIP() << "no python3 with numpy";

  OnPartsThenOnTheCaller([&](bool refused) {
    size_t at = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
      const InverseCase& c = cases[k];
      const size_t values = size_t(c.w) * size_t(c.h), floats = 2 * values;
      const std::vector<float> given = NextCase(*reference, at, floats);
      const std::vector<float> expected = NextCase(*reference, at, values);
      SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " blocks " << c.rowBlock << ", " << c.columnBlock
                                      << " offsets " << c.spectrumOffset << ", " << c.realOffset
                                      << (c.hermitian ? " Hermitian" : " any") << (refused ? " on the caller" : " on parts"));
      float* spectrumBuffer = fftwf_alloc_real(floats + 2 * size_t(c.spectrumOffset));
      float* realBuffer = fftwf_alloc_real(values + size_t(c.realOffset));
      ASSERT_TRUE(realBuffer && spectrumBuffer);
      float* spectrum = spectrumBuffer + 2 * c.spectrumOffset;
      float* real = realBuffer + c.realOffset;
      std::copy(given.begin(), given.end(), spectrum);
      std::fill(real, real + values, std::nanf(""));
      const RealInverseBlockFFT2D<float> transform(c.w, c.h, c.rowBlock, c.columnBlock);
      ASSERT_TRUE(transform.IsValid());
      transform.Run(spectrum, real, float(1.0 / (1.0 + double(k))));
      EXPECT_LT(RelativeError(std::vector<float>(real, real + values), expected), 2e-6);
      fftwf_free(realBuffer);
      fftwf_free(spectrumBuffer);
    }
  });
}

// A run whose k-th allocation fails (each on a thread of its own, whose
// scratch is fresh, the caller doing every block) leaves its input as it
// was, byte for byte: the complex transforms in place of an array off the
// alignment (whose rows take the scratch too), forward and backward, and
// the real inverse, which leaves its spectrum as it was after any run.
TEST(BlockFFT2D, ARunThatFailsForWantOfMemoryLeavesItsInputAsItWas) {
  const int w = 96, h = 80;
  const RefusedPartThreads refuse;
  const BlockFFT2D<float> forward(w, h, FFTW_FORWARD, 16, 16), backward(w, h, FFTW_BACKWARD, 16, 16);
  const RealInverseBlockFFT2D<float> inverse(w, h, 16, 16);
  ASSERT_TRUE(forward.IsValid() && backward.IsValid() && inverse.IsValid());
  std::vector<float> real(size_t(w) * h + 1);
  const struct {
    const char* name;
    std::function<void(float*)> run;  // on the input, 2 W H values after one
    bool inputKept;                   // also by a run that succeeds
  } runs[] = {
      {"forward in place", [&](float* in) { forward.Run(in); }, false},
      {"backward in place", [&](float* in) { backward.Run(in); }, false},
      {"real inverse", [&](float* in) { inverse.Run(in, real.data() + 1); }, true},
  };
  const std::vector<float> given = Pattern(w, h, 5);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    // On a fresh thread: whether the run threw, and the allocations counted.
    const auto runOnFreshThread = [&](long failing, std::vector<float>& input) {
      bool thrown = false;
      long counted = 0;
      std::thread([&] {
        const FailingAllocations allocations(failing);
        try {
          run.run(input.data() + 2);
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
        counted = allocations.count();
      }).join();
      return std::pair{thrown, counted};
    };
    std::vector<float> input(given.size() + 2);
    std::copy(given.begin(), given.end(), input.begin() + 2);
    const std::vector<float> before = input;
    const long allocations = runOnFreshThread(0, input).second;
    if (run.inputKept) EXPECT_EQ(input, before);
    ASSERT_GT(allocations, 0);
    int failures = 0;
    for (long k = 1; k <= allocations; ++k) {
      input = before;
      if (!runOnFreshThread(k, input).first) continue;
      ++failures;
      EXPECT_EQ(input, before) << "allocation " << k << " failing";
    }
    EXPECT_GT(failures, 0);
  }
}

// Above kThreadedTransformValues TArray's transforms go through the blocks
// on the engine's parts: a sum of plane waves on a non-square grid has the
// exact spectrum W·H·a at each wave's frequency and 0 elsewhere, and the
// inverse of that spectrum gives the waves back. A real array (through the
// real-to-complex blocks) has the spectrum of its cosines, whose inverse
// kept real (through the complex-to-real blocks) is the array again.
TEST(BlockFFT2D, LargeArrayTransformsGiveTheExactSpectrum) {
  const int w = 4097, h = 4096;
  ASSERT_GE(uint64_t(w) * h, kThreadedTransformValues);
  // u(x) v(y), each a sum of two plane waves: four frequencies.
  const int ux[] = {3, 4096}, vy[] = {0, 2048};
  const std::complex<double> ua[] = {{0.5, -0.25}, {-0.3, 0.2}}, va[] = {{1.0, 0.0}, {0.0, 0.75}};
  std::vector<float> u(2 * size_t(w)), v(2 * size_t(h));
  for (int x = 0; x < w; ++x) {
    const std::complex<double> z = ua[0] * std::polar(1.0, 2 * std::numbers::pi * ux[0] * x / w) +
                                   ua[1] * std::polar(1.0, 2 * std::numbers::pi * ux[1] * x / w);
    u[2 * size_t(x)] = float(z.real()), u[2 * size_t(x) + 1] = float(z.imag());
  }
  for (int y = 0; y < h; ++y) {
    const std::complex<double> z = va[0] + va[1] * std::polar(1.0, 2 * std::numbers::pi * double(vy[1]) * y / h);
    v[2 * size_t(y)] = float(z.real()), v[2 * size_t(y) + 1] = float(z.imag());
  }
  const auto fill = [&](float* out, int y) {
    const float vr = v[2 * size_t(y)], vi = v[2 * size_t(y) + 1];
    for (size_t i = 0; i < 2 * size_t(w); i += 2) {
      out[i] = u[i] * vr - u[i + 1] * vi;
      out[i + 1] = u[i] * vi + u[i + 1] * vr;
    }
  };
  const ThreadCount threads(3);
  TArray a(w, h, ComplexArraySpace);
  for (int y = 0; y < h; ++y) fill(a.data + 2 * size_t(y) * w, y);
  ASSERT_TRUE(a.FFTW());
  const double n = double(w) * h;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      float* at = a.data + 2 * (size_t(vy[j]) * w + size_t(ux[i]));
      EXPECT_LT(std::abs(std::complex<double>(at[0], at[1]) - n * ua[i] * va[j]), 1e-5 * n) << ux[i] << ", " << vy[j];
      at[0] = at[1] = 0.0f;
    }
  float worstElsewhere = 0.0f;
  for (const float* p = a.data; p < a.data + 2 * size_t(w) * h; ++p) worstElsewhere = std::max(worstElsewhere, std::abs(*p));
  EXPECT_LT(worstElsewhere, 1e-5 * n);

  std::memset(a.data, 0, 2 * size_t(w) * h * sizeof(float));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const std::complex<double> z = n * ua[i] * va[j];
      float* at = a.data + 2 * (size_t(vy[j]) * w + size_t(ux[i]));
      at[0] = float(z.real()), at[1] = float(z.imag());
    }
  ASSERT_TRUE(a.IFFTW(true, true));
  std::vector<float> row(2 * size_t(w));
  float worst = 0.0f;
  for (int y = 0; y < h; y += 7) {
    fill(row.data(), y);
    for (size_t i = 0; i < row.size(); ++i) worst = std::max(worst, std::abs(a.data[2 * size_t(y) * w + i] - row[i]));
  }
  EXPECT_LT(worst, 1e-4f);

  // cos(2π 3x/W) (1 + cos(π y)): W·H/2 at (±3, 0) and (±3, H/2), as a new
  // array that leaves the real one as it was, and the same in place.
  TArray r(w, h, RealArraySpace);
  std::vector<float> along(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) along[size_t(x)] = float(std::cos(2 * std::numbers::pi * 3 * x / w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) r.data[size_t(y) * w + x] = y % 2 ? 0.0f : 2.0f * along[size_t(x)];
  const std::vector<float> values(r.data, r.data + size_t(w) * h);
  const std::unique_ptr<TArray> spectrum(r.FourierTransform());
  ASSERT_NE(spectrum, nullptr);
  EXPECT_FALSE(r.isComplex);
  EXPECT_TRUE(std::equal(values.begin(), values.end(), r.data)) << "the real array was changed";
  ASSERT_TRUE(r.FFTW());
  ASSERT_TRUE(r.isComplex);
  ASSERT_TRUE(spectrum->isComplex);
  EXPECT_EQ(r.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(spectrum->storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(std::memcmp(r.data, spectrum->data, 2 * size_t(w) * h * sizeof(float)), 0);
  for (const int kx : {3, w - 3})
    for (const int ky : {0, h / 2}) {
      float* at = r.data + 2 * (size_t(ky) * w + size_t(kx));
      EXPECT_LT(std::abs(std::complex<double>(at[0], at[1]) - 0.5 * n), 1e-5 * n) << kx << ", " << ky;
      at[0] = at[1] = 0.0f;
    }
  worstElsewhere = 0.0f;
  for (const float* p = r.data; p < r.data + 2 * size_t(w) * h; ++p) worstElsewhere = std::max(worstElsewhere, std::abs(*p));
  EXPECT_LT(worstElsewhere, 1e-5 * n);

  // The spectrum's inverse kept real (through the complex-to-real blocks)
  // gives the real array back.
  ASSERT_TRUE(spectrum->IFFTW(false, true));
  ASSERT_FALSE(spectrum->isComplex);
  EXPECT_EQ(spectrum->storageMode, RealSpaceStorage);
  worst = 0.0f;
  for (size_t i = 0; i < values.size(); ++i) worst = std::max(worst, std::abs(spectrum->data[i] - values[i]));
  EXPECT_LT(worst, 1e-5f);
}

// FFTW aborts the program when an allocation of its own fails, so a block
// transform is planned, and run from the plans it has, only while the
// working memory FFTW needs can be had. With every allocation of this
// thread failing (the check's among them; FFTW's own never fail here) a
// shape no test has planned is refused, and so is one whose plans are
// kept; a large array's transform then says so once and leaves the array
// as it was, without a second attempt through a plan of the whole size.
TEST(BlockFFT2D, NothingIsPlannedOrRunWithoutFFTWsWorkingMemory) {
  const ThreadCount threads(3);
  const auto refused = [](auto make) {
    const FailingAllocations failing(1, FailingAllocations::kThatAndLater);
    const bool valid = make().IsValid();
    return !valid && FFTWPlanRefusedForMemoryOnThisThread() && failing.failed();
  };
  EXPECT_TRUE(refused([] { return BlockFFT2D<float>(1031, 37, FFTW_FORWARD); }));
  EXPECT_TRUE(refused([] { return RealBlockFFT2D<float>(1033, 39); }));
  ASSERT_TRUE(BlockFFT2D<float>(1031, 37, FFTW_FORWARD).IsValid());
  EXPECT_FALSE(FFTWPlanRefusedForMemoryOnThisThread());
  EXPECT_TRUE(refused([] { return BlockFFT2D<float>(1031, 37, FFTW_FORWARD); }));

  const int n = 4096;
  TArray r(n, n, RealArraySpace);
  for (int i = 0; i < r.count; ++i) r.data[i] = float(i % 13);
  const std::unique_ptr<TArray> expected(r.FourierTransform());
  ASSERT_NE(expected, nullptr);
  long allocations = 0;
  {
    const FailingAllocations counting(0);
    const std::unique_ptr<TArray> again(r.FourierTransform());
    allocations = counting.count();
  }
  ASSERT_GT(allocations, 0);
  const QString refusal = QStringLiteral("Out of Memory while planning a 4096 x 4096 Fourier transform");
  int refusals = 0;
  for (long k = 1; k <= allocations; ++k) {
    CapturingMessageSink sink;
    std::unique_ptr<TArray> spectrum;
    bool thrown = false;
    {
      const FailingAllocations failing(k);
      try {
        spectrum.reset(r.FourierTransform());
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
    }
    if (spectrum) {
      EXPECT_EQ(std::memcmp(spectrum->data, expected->data, 2 * size_t(n) * n * sizeof(float)), 0) << k;
    } else if (!thrown) {
      EXPECT_EQ(sink.messages(), QStringList{refusal}) << k;
      ++refusals;
    }
    EXPECT_FALSE(r.isComplex) << k;
    EXPECT_EQ(r.data[100], float(100 % 13)) << k;
  }
  EXPECT_EQ(refusals, 1);
}
