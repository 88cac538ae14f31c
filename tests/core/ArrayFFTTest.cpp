#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TestPaths.h"

namespace {

using Spectrum = std::vector<std::complex<double>>;

// F(u, v) = sum f(x, y) exp(sign 2 pi i (ux/w + vy/h)), in double precision.
std::complex<double> naiveDFTAt(const TArray& a, const std::vector<std::complex<double>>& input, int u, int v,
                                int sign) {
  const int w = a.width, h = a.height;
  std::vector<std::complex<double>> rowTwiddle(static_cast<size_t>(w)), columnTwiddle(static_cast<size_t>(h));
  for (int x = 0; x < w; ++x) rowTwiddle[size_t(x)] = std::polar(1.0, sign * 2 * M_PI * double((int64_t(u) * x) % w) / w);
  for (int y = 0; y < h; ++y) columnTwiddle[size_t(y)] = std::polar(1.0, sign * 2 * M_PI * double((int64_t(v) * y) % h) / h);
  std::complex<double> sum = 0;
  for (int y = 0; y < h; ++y) {
    std::complex<double> rowSum = 0;
    for (int x = 0; x < w; ++x) rowSum += input[size_t(y) * w + x] * rowTwiddle[size_t(x)];
    sum += rowSum * columnTwiddle[size_t(y)];
  }
  return sum;
}

std::vector<std::complex<double>> randomFill(TArray& a, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<std::complex<double>> values(size_t(a.count));
  for (int i = 0; i < a.count; ++i) {
    if (a.isComplex) {
      a.data[2 * i] = uniform(engine);
      a.data[2 * i + 1] = uniform(engine);
      values[size_t(i)] = {a.data[2 * i], a.data[2 * i + 1]};
    } else {
      a.data[i] = uniform(engine);
      values[size_t(i)] = a.data[i];
    }
  }
  return values;
}

double rms(const std::vector<std::complex<double>>& values) {
  double sum = 0;
  for (const auto& z : values) sum += std::norm(z);
  return std::sqrt(sum / double(values.size()));
}

struct Size {
  int w, h;
};

} // namespace

class FFTAgainstNaiveDFT : public ::testing::TestWithParam<std::tuple<Size, ArraySpace>> {};

TEST_P(FFTAgainstNaiveDFT, ForwardAndInverseMatchInDoublePrecision) {
  const auto [size, space] = GetParam();
  TArray a(size.w, size.h, space);
  const auto input = randomFill(a, unsigned(size.w * 131 + size.h + space));
  ASSERT_TRUE(a.FFT());
  EXPECT_TRUE(a.isComplex);
  EXPECT_EQ(a.storageMode, ReciprocalSpaceStorage);

  // Every frequency for small arrays; a spread of frequencies for large ones.
  std::vector<std::pair<int, int>> frequencies;
  if (int64_t(size.w) * size.h <= 256) {
    for (int v = 0; v < size.h; ++v)
      for (int u = 0; u < size.w; ++u) frequencies.push_back({u, v});
  } else {
    for (int k = 0; k < 12; ++k) frequencies.push_back({(k * 389 + 1) % size.w, (k * 577 + k * k) % size.h});
  }
  std::vector<std::complex<double>> expected, got;
  for (auto [u, v] : frequencies) {
    expected.push_back(naiveDFTAt(a, input, u, v, -1));
    const Cmplx z = a.ComplexData()[int64_t(v) * size.w + u];
    got.push_back({z.re, z.im});
  }
  const double scale = rms(expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_LT(std::abs(got[i] - expected[i]) / scale, 1e-5) << frequencies[i].first << "," << frequencies[i].second;

  ASSERT_TRUE(a.IFFT(space == ComplexArraySpace, true));
  EXPECT_EQ(a.storageMode, RealSpaceStorage);
  EXPECT_EQ(a.isComplex, space == ComplexArraySpace);
  double error = 0;
  for (int i = 0; i < a.count; ++i) {
    const std::complex<double> z = a.isComplex ? std::complex<double>(a.data[2 * i], a.data[2 * i + 1])
                                               : std::complex<double>(a.data[i], 0.0);
    error = std::max(error, std::abs(z - input[size_t(i)]));
  }
  EXPECT_LT(error, 1e-5 * std::sqrt(std::log2(double(a.count)) + 1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FFTAgainstNaiveDFT,
                         ::testing::Combine(::testing::Values(Size{6, 6}, Size{8, 8}, Size{5, 7}, Size{1, 8},
                                                              Size{8, 1}, Size{2047, 2048}),
                                            ::testing::Values(RealArraySpace, ComplexArraySpace)),
                         [](const auto& info) {
                           const Size size = std::get<0>(info.param);
                           return std::to_string(size.w) + "x" + std::to_string(size.h) +
                                  (std::get<1>(info.param) == ComplexArraySpace ? "Complex" : "Real");
                         });

TEST(ArrayFFT, ConstantTransformsToTheOrigin) {
  for (auto [w, h] : {std::pair{8, 8}, std::pair{6, 6}}) {
    TArray a(w, h, RealArraySpace);
    for (int i = 0; i < a.count; ++i) a.data[i] = 2.5f;
    ASSERT_TRUE(a.FFT());
    EXPECT_NEAR(a.data[0], 2.5f * w * h, 1e-4);
    for (int i = 1; i < 2 * a.count; ++i) EXPECT_NEAR(a.data[i], 0.0f, 1e-4);
    ASSERT_TRUE(a.IFFT(false, true));
    EXPECT_FALSE(a.isComplex);
    EXPECT_EQ(a.storageMode, RealSpaceStorage);
    for (int i = 0; i < a.count; ++i) EXPECT_NEAR(a.data[i], 2.5f, 1e-5);
  }
}

TEST(ArrayFFT, UnnormalisedInverseScalesByTheSize) {
  for (auto [w, h] : {std::pair{8, 8}, std::pair{6, 6}}) {
    TArray a(w, h, ComplexArraySpace);
    auto input = randomFill(a, 7);
    ASSERT_TRUE(a.FFT());
    ASSERT_TRUE(a.IFFT(true, false));
    for (int i = 0; i < a.count; ++i) {
      EXPECT_NEAR(a.data[2 * i], input[size_t(i)].real() * w * h, 1e-3);
      EXPECT_NEAR(a.data[2 * i + 1], input[size_t(i)].imag() * w * h, 1e-3);
    }
  }
}

TEST(ArrayFFT, CallerPlansServeEveryArrayOfTheirSize) {
  FFTWFloatPlanPair plans(12, 10);
  ASSERT_TRUE(plans.isValid());
  TArray a(12, 10, ComplexArraySpace), b(12, 10, ComplexArraySpace);
  randomFill(a, 1);
  randomFill(b, 1);
  a.FFT(plans.forward);
  ASSERT_TRUE(b.FFTW());
  for (int i = 0; i < 2 * a.count; ++i) EXPECT_FLOAT_EQ(a.data[i], b.data[i]);
  a.IFFT(plans.backward, false, true);
  EXPECT_EQ(a.storageMode, RealSpaceStorage);
  EXPECT_FALSE(a.isComplex);
}

TEST(ArrayFFT, ContextsReplanOnlyWhenTheSizeChanges) {
  TArray small(64, 64, RealArraySpace), large(128, 128, RealArraySpace);
  small.FFTW();
  const int64_t made = FFTWPlansMadeOnThisThread();
  small.IFFTW(true, false);
  small.FFTW();
  EXPECT_EQ(FFTWPlansMadeOnThisThread(), made);
  large.FFTW();
  small.FFTW();
  EXPECT_EQ(FFTWPlansMadeOnThisThread(), made + 2);
}

TEST(ArrayFFT, RawBuffersInBothPrecisions) {
  // An unaligned float buffer still transforms (through the context's copy).
  std::vector<float> storage(2 * 6 * 4 + 1);
  float* unaligned = storage.data() + 1;
  TArray reference(6, 4, ComplexArraySpace);
  randomFill(reference, 3);
  std::copy(reference.data, reference.data + 48, unaligned);
  ASSERT_TRUE(FFTW(unaligned, 6, 4));
  ASSERT_TRUE(reference.FFTW());
  for (int i = 0; i < 48; ++i) EXPECT_FLOAT_EQ(unaligned[i], reference.data[i]);

  std::vector<double> d(2 * 5 * 3);
  for (size_t i = 0; i < d.size(); ++i) d[i] = std::sin(double(i));
  const auto original = d;
  ASSERT_TRUE(FFTW(d.data(), 5, 3));
  ASSERT_TRUE(IFFTW(d.data(), 5, 3));
  for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], original[i] * 15, 1e-12);
}

TEST(ArrayFFT, RealTransformsMatchTheComplexOnes) {
  const int w = 7, h = 4;
  std::vector<float> real(w * h);
  for (int i = 0; i < w * h; ++i) real[size_t(i)] = std::cos(0.3f * float(i)) + 0.1f * float(i % 3);
  std::unique_ptr<float[]> half(RFFTW(real.data(), w, h));
  ASSERT_TRUE(half);
  TArray full(w, h, RealArraySpace, real.data());
  full.FFTW();
  const int halfWidth = w / 2 + 1;
  for (int y = 0; y < h; ++y)
    for (int u = 0; u < halfWidth; ++u) {
      EXPECT_NEAR(half[2 * (y * halfWidth + u)], full.data[2 * (y * w + u)], 1e-4);
      EXPECT_NEAR(half[2 * (y * halfWidth + u) + 1], full.data[2 * (y * w + u) + 1], 1e-4);
    }
  std::unique_ptr<float[]> back(IRFFTW(half.get(), w, h));
  for (int i = 0; i < w * h; ++i) EXPECT_NEAR(back[i] / float(w * h), real[size_t(i)], 1e-5);

  std::vector<double> line{1, 2, 3, 4, 5};
  std::unique_ptr<double[]> lineSpectrum(RFFTW(line.data(), 5, 1));
  EXPECT_DOUBLE_EQ(lineSpectrum[0], 15.0);
}

TEST(ArrayFFT, PowerOfTwoTransformAndItsRefusals) {
  TArray a(8, 4, ComplexArraySpace), b(8, 4, ComplexArraySpace);
  const auto input = randomFill(a, 11);
  randomFill(b, 11);
  EXPECT_EQ(FFT2DComplex(a.data, 8, 4, 1), 0);
  b.FFTW();
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(a.data[i], b.data[i], 1e-5);
  EXPECT_EQ(FFT2DComplex(a.data, 8, 4, -1), 0);  // the inverse is scaled
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(a.data[2 * i], input[size_t(i)].real(), 1e-5);

  TArray kept(1, 3, ComplexArraySpace);
  kept.data[0] = 4;
  EXPECT_EQ(FFT2DComplex(kept.data, 1, 3, 1), -50);
  EXPECT_EQ(kept.data[0], 4.0f);
  EXPECT_EQ(FFT2DComplex(a.data, 6, 4, 1), -50);
  EXPECT_EQ(FFT2DComplex(a.data + 1, 8, 2, 1), -50);  // not 16-byte aligned
}

// FFTW ends the process when an allocation of its own fails, so a plan is
// made only while the memory FFTW works in can be had. Each allocation of
// the transform's planning failed in turn: the transform either is done or
// is refused with "Out of Memory while planning ...", the values
// untouched, and the next transform is done.
TEST(ArrayFFT, APlanWithoutMemoryIsRefusedAndTheNextTransformIsDone) {
  TArray a(64, 32, ComplexArraySpace), other(8, 8, ComplexArraySpace);
  const auto input = randomFill(a, 5);
  TArray expected(64, 32, ComplexArraySpace);
  randomFill(expected, 5);
  ASSERT_EQ(FFT2DComplex(expected.data, 64, 32, 1), 0);
  long allocations = 0;
  {
    ASSERT_EQ(FFT2DComplex(other.data, 8, 8, 1), 0);  // the context's plan is another size's
    const FailingAllocations counting(0);
    ASSERT_EQ(FFT2DComplex(a.data, 64, 32, 1), 0);
    allocations = counting.count();
  }
  ASSERT_GT(allocations, 0);
  int refused = 0;
  for (long chosen = 1; chosen <= allocations; ++chosen) {
    SCOPED_TRACE(chosen);
    randomFill(a, 5);
    ASSERT_EQ(FFT2DComplex(other.data, 8, 8, 1), 0);
    const CapturingMessageSink sink;
    long result = 0;
    {
      const FailingAllocations failing(chosen);
      result = FFT2DComplex(a.data, 64, 32, 1);
    }
    if (result != 0) {
      ++refused;
      EXPECT_EQ(result, -50);
      EXPECT_EQ(sink.messages(), QStringList{"Out of Memory while planning a 64 x 32 Fourier transform"});
      for (int i = 0; i < 64 * 32; ++i) ASSERT_EQ(a.data[2 * i], input[size_t(i)].real()) << i;
      ASSERT_EQ(FFT2DComplex(a.data, 64, 32, 1), 0);
    }
    for (int i = 0; i < 2 * 64 * 32; ++i) ASSERT_NEAR(a.data[i], expected.data[i], 1e-4) << i;
  }
  EXPECT_GT(refused, 0);
}

TEST(ArrayFFT, RadixTwoTransformAgreesWithFFTW) {
  TArray a(16, 8, ComplexArraySpace), b(16, 8, ComplexArraySpace);
  randomFill(a, 5);
  randomFill(b, 5);
  fft2d(a.data, 16, 8, 1);
  b.FFTW();
  for (int i = 0; i < 2 * 128; ++i) EXPECT_NEAR(a.data[i], b.data[i], 1e-4);
  fft2d(a.data, 16, 8, -1);
  b.IFFTW(true, false);
  for (int i = 0; i < 2 * 128; ++i) EXPECT_NEAR(a.data[i], b.data[i], 2e-3);
}

TEST(ArrayFFT, MeasuredPlansAreKeptBetweenRunsAsWisdom) {
  const QString folder = QDir::tempPath() + QStringLiteral("/quorin-wisdom-test-") + QString::number(qint64(getpid()));
  QDir(folder).removeRecursively();
  EXPECT_FALSE(ImportFFTWWisdom(folder));  // nothing there yet

  const unsigned before = FFTWPlannerFlags();
  SetFFTWPlannerFlags(FFTW_MEASURE);
  TArray a(12, 10, ComplexArraySpace);
  EXPECT_TRUE(a.FFTW());
  SetFFTWPlannerFlags(before);
  ASSERT_TRUE(ExportFFTWWisdom(folder));
  QFile single(QDir(folder).filePath("fftw-wisdom-single"));
  ASSERT_TRUE(single.open(QIODevice::ReadOnly));
  EXPECT_TRUE(single.readAll().contains("fftwf_wisdom"));
  single.close();
  EXPECT_TRUE(ImportFFTWWisdom(folder));

  // A damaged file is ignored, not trusted.
  QFile damaged(QDir(folder).filePath("fftw-wisdom-single"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("(fftw-3.3 not wisdom at all");
  damaged.close();
  QFile::remove(QDir(folder).filePath("fftw-wisdom-double"));
  EXPECT_FALSE(ImportFFTWWisdom(folder));
  QDir(folder).removeRecursively();
}

namespace {

QByteArray readWhole(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether FFTW's wisdom holds a measured in-place single-precision w x h
// plan (looked up, never planned anew).
bool wisdomHasMeasuredPlan(int w, int h) {
  auto* buffer = fftwf_alloc_complex(size_t(w) * size_t(h));
  const FFTWPlannerLock lock;
  fftwf_plan plan = fftwf_plan_dft_2d(h, w, buffer, buffer, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  if (plan) fftwf_destroy_plan(plan);
  fftwf_free(buffer);
  return plan != nullptr;
}

// Points the user's cache folder (so the shared wisdom folder) at a folder
// of the test's own, and measures plans, while it lives; starts with no
// wisdom (the process read the user's own).
class OwnCacheFolder {
public:
  OwnCacheFolder() : saved(qgetenv("XDG_CACHE_HOME")), flags(FFTWPlannerFlags()) {
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    SetFFTWPlannerFlags(FFTW_MEASURE);
    const FFTWPlannerLock lock;
    fftwf_forget_wisdom();
  }
  ~OwnCacheFolder() {
    SetFFTWPlannerFlags(flags);
    if (saved.isEmpty()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", saved);
  }
  QTemporaryDir home;

private:
  QByteArray saved;
  unsigned flags;
};

}  // namespace

// A plan measured in any process is saved in the shared folder as it is
// made; saving keeps the plans another process saved there meanwhile
// (played here by plans this process forgets).
TEST(ArrayFFT, MeasuredPlansAreSavedAtOnceAndMergedWithOtherProcesses) {
  const OwnCacheFolder cache;
  const QString folder = SavedFFTWWisdomFolder();
  ASSERT_TRUE(folder.startsWith(cache.home.path()));
  const QString single = QDir(folder).filePath("fftw-wisdom-single");

  ASSERT_TRUE(FFTWFloatPlanPair(90, 84).isValid());
  ASSERT_TRUE(QFile::exists(single));  // saved without being asked
  fftwf_forget_wisdom();               // the 90 x 84 plan is now only in the file
  ASSERT_TRUE(FFTWFloatPlanPair(78, 66).isValid());

  fftwf_forget_wisdom();
  EXPECT_FALSE(wisdomHasMeasuredPlan(90, 84));
  ASSERT_TRUE(ImportFFTWWisdom(folder));
  EXPECT_TRUE(wisdomHasMeasuredPlan(90, 84));
  EXPECT_TRUE(wisdomHasMeasuredPlan(78, 66));
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("fftw-wisdom.lock")));  // let go after saving
}

// A damaged wisdom file, or one this process's FFTW does not accept (the
// program saved the fixture before it started FFTW's threads), is named in
// the log and changes nothing; the next save writes over it without a
// second line, and the file it writes is accepted.
TEST(ArrayFFT, DamagedWisdomIsIgnoredWithALogLine) {
  const OwnCacheFolder cache;
  const QString folder = cache.home.filePath("damaged");
  ASSERT_TRUE(FFTWFloatPlanPair(70, 54).isValid());
  ASSERT_TRUE(ExportFFTWWisdom(folder));
  QFile file(QDir(folder).filePath("fftw-wisdom-single"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  QFile::remove(QDir(folder).filePath("fftw-wisdom-double"));
  fftwf_forget_wisdom();
  QDir(SavedFFTWWisdomFolder()).removeRecursively();  // where the 70 x 54 plan was saved too
  ASSERT_TRUE(FFTWFloatPlanPair(62, 50).isValid());

  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"not wisdom", "(fftw-3.3 not wisdom at all"},
      {"cut short", whole.left(whole.size() / 2)},
      {"a NUL inside", whole.left(40) + QByteArray(1, '\0') + whole.mid(40)},
      {"empty", QByteArray()},
      {"saved without FFTW's threads", readWhole(SourceTreePath("tests/core/fixtures/fftw-wisdom-single-without-threads"))},
  };
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.what);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged.text);
    file.close();
    CapturingMessageSink sink;
    EXPECT_FALSE(ImportFFTWWisdom(folder));
    EXPECT_TRUE(sink.log().contains("The FFT wisdom file " + file.fileName() + " is damaged and was ignored"));
    EXPECT_FALSE(wisdomHasMeasuredPlan(70, 54));  // nothing of the damaged file taken
    EXPECT_TRUE(wisdomHasMeasuredPlan(62, 50));   // nor anything lost
  }
  CapturingMessageSink sink;
  ASSERT_TRUE(ExportFFTWWisdom(folder));
  EXPECT_FALSE(sink.log().contains("damaged")) << sink.log().toStdString();
  EXPECT_TRUE(ImportFFTWWisdom(folder));
}

// Transforms run a few times are planned from the wisdom or estimated; a
// plan for repeated transforms is never one of those cheap ones, while a
// measured plan serves a few transforms as well. Each case on a thread of
// its own, whose contexts start empty.
TEST(ArrayFFT, FewTransformsArePlannedCheaplyAndRepeatedOnesMeasured) {
  const unsigned before = FFTWPlannerFlags();
  SetFFTWPlannerFlags(FFTW_MEASURE);
  const auto roundTripError = [](TArray& a, const std::vector<std::complex<double>>& input) {
    EXPECT_TRUE(a.FFTW());
    EXPECT_TRUE(a.IFFTW(true, true));
    double worst = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
      worst = std::max(worst, std::abs(std::complex<double>(a.data[2 * i], a.data[2 * i + 1]) - input[i]));
    return worst;
  };
  struct Plans {
    int64_t afterFirst = 0, afterSecond = 0;
    double error = 1.0;
  };
  const auto onThread = [&](bool fewFirst, bool fewSecond) {
    Plans plans;
    std::thread([&] {
      TArray a(18, 10, ComplexArraySpace);
      const auto input = randomFill(a, 17);
      {
        std::unique_ptr<FFTWFewTransformsScope> scope(fewFirst ? new FFTWFewTransformsScope : nullptr);
        plans.error = roundTripError(a, input);
      }
      plans.afterFirst = FFTWPlansMadeOnThisThread();
      std::unique_ptr<FFTWFewTransformsScope> scope(fewSecond ? new FFTWFewTransformsScope : nullptr);
      EXPECT_TRUE(a.FFTW());
      plans.afterSecond = FFTWPlansMadeOnThisThread();
    }).join();
    return plans;
  };
  const Plans cheapThenRepeated = onThread(true, false);
  EXPECT_LT(cheapThenRepeated.error, 1e-4);
  EXPECT_EQ(cheapThenRepeated.afterSecond, cheapThenRepeated.afterFirst + 1);  // measured anew
  const Plans measuredThenCheap = onThread(false, true);
  EXPECT_LT(measuredThenCheap.error, 1e-4);
  EXPECT_EQ(measuredThenCheap.afterSecond, measuredThenCheap.afterFirst);  // the measured plan serves

  // A shared pair planned for a few transforms transforms as a measured one.
  const FFTWFloatPlanPair cheap(18, 10, FFTWPlanUse::Few), measured(18, 10);
  ASSERT_TRUE(cheap.isValid() && measured.isValid());
  TArray x(18, 10, ComplexArraySpace), y(18, 10, ComplexArraySpace);
  randomFill(x, 23);
  randomFill(y, 23);
  fftwf_execute_dft(cheap.forward, reinterpret_cast<fftwf_complex*>(x.data), reinterpret_cast<fftwf_complex*>(x.data));
  fftwf_execute_dft(measured.forward, reinterpret_cast<fftwf_complex*>(y.data),
                    reinterpret_cast<fftwf_complex*>(y.data));
  for (int i = 0; i < 2 * 180; ++i) EXPECT_NEAR(x.data[i], y.data[i], 1e-4);
  SetFFTWPlannerFlags(before);
}
