// The numeric steps of the geometric phase analysis: the three masks, the
// phase, local g, amplitude and Bragg-filtered images against an
// independent numpy implementation (data/geometric_phase_reference.py), and
// the phase of a lattice under a planted displacement against the physics.

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "image/TImage.h"
#include "tests/analysis/NamedBlocks.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <complex>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kHalfTurn = std::numbers::pi;

using Block = NamedBlock;

const std::map<std::string, Block>& Reference() {
  static const std::map<std::string, Block> blocks =
      ReadNamedBlocks("tests/analysis/data/geometric_phase_images.txt");
  return blocks;
}

const Block& Ref(const std::string& name) {
  const auto it = Reference().find(name);
  EXPECT_NE(it, Reference().end()) << name;
  static const Block empty;
  return it == Reference().end() ? empty : it->second;
}

// Distance of two phases on the circle (π and −π are one value).
double PhaseDistance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * kHalfTurn);
  return std::min(d, 2 * kHalfTurn - d);
}

struct Case {
  const char* name;
  float gx, gy, r, q;
};

const Case kCases[] = {
    {"cosine", 27.3f, 11.4f, 4.0f, 1.0f},
    {"elliptic", 27.3f, 11.4f, 4.0f, 1.25f},
    {"displaced", 32.0f, 27.0f, 3.0f, 1.0f},
};

struct Analysis {
  std::vector<std::complex<float>> wave;
  std::vector<float> phase;
  float gX = 0, gY = 0;
};

Analysis Analyse(const Block& image, int maskType, const Case& c) {
  const int w = image.width, h = image.height;
  Analysis a;
  const std::vector<float> mask = GeometricPhaseMask(w, h, maskType, c.gx, c.gy, c.r, c.q);
  a.wave = BraggFilteredWave(GeometricPhaseTransform(image.values, w, h), mask, w, h);
  a.gX = c.gx - float(w / 2);
  a.gY = c.gy - float(h / 2);
  a.phase = GeometricPhaseImage(a.wave, w, h, a.gX, a.gY);
  return a;
}

void ExpectNear(const std::vector<float>& got, const Block& want, double tolerance, const std::string& what) {
  ASSERT_EQ(got.size(), want.values.size()) << what;
  int bad = 0;
  for (size_t i = 0; i < got.size() && bad < 5; ++i)
    if (!(std::fabs(got[i] - want.values[i]) <= tolerance))
      ADD_FAILURE() << what << " pixel " << i << ": " << got[i] << " vs " << want.values[i], ++bad;
}

} // namespace

TEST(GeometricPhase, EveryMaskMatchesNumpy) {
  for (const Case& c : kCases) {
    const Block& image = Ref(c.name);
    for (int maskType = 0; maskType < 3; ++maskType) {
      const std::string what = std::string(c.name) + ".phase." + std::to_string(maskType);
      const Block& want = Ref(what);
      const Analysis a = Analyse(image, maskType, c);
      ASSERT_EQ(a.phase.size(), want.values.size()) << what;
      int bad = 0;
      for (size_t i = 0; i < a.phase.size() && bad < 5; ++i) {
        EXPECT_LE(a.phase[i], kHalfTurn + 1e-6);
        EXPECT_GE(a.phase[i], -kHalfTurn - 1e-6);
        if (PhaseDistance(a.phase[i], want.values[i]) > 1e-4)
          ADD_FAILURE() << what << " pixel " << i << ": " << a.phase[i] << " vs " << want.values[i], ++bad;
      }
    }
  }
}

TEST(GeometricPhase, LocalGAmplitudeAndBraggImagesMatchNumpy) {
  for (const Case& c : kCases) {
    const Block& image = Ref(c.name);
    const Analysis a = Analyse(image, kGaussianMask, c);
    std::vector<float> localX, localY;
    LocalGVector(a.phase, image.width, image.height, a.gX, a.gY, localX, localY);
    // A phase error of 1e-4 rad is 1e-4·W/2π transform pixels of local g.
    ExpectNear(localX, Ref(std::string(c.name) + ".gx"), 1e-4 * image.width, std::string(c.name) + ".gx");
    ExpectNear(localY, Ref(std::string(c.name) + ".gy"), 1e-4 * image.height, std::string(c.name) + ".gy");
    ExpectNear(WaveAmplitude(a.wave), Ref(std::string(c.name) + ".amplitude"), 1e-5,
               std::string(c.name) + ".amplitude");
    ExpectNear(BraggFilteredImage(a.wave), Ref(std::string(c.name) + ".bragg"), 1e-5,
               std::string(c.name) + ".bragg");
  }
}

// A lattice image cos 2π g·(r − u) has the geometric phase −2π g·u: the
// planted displacement comes back from the phase and local g of g1.
TEST(GeometricPhase, PlantedDisplacementComesBack) {
  const int n = 48;
  const Block& image = Ref("displaced");
  const Analysis a = Analyse(image, kSharpCircularMask, {"displaced", 32.0f, 27.0f, 3.0f, 1.0f});
  double worst = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double ux = 0.8 * std::sin(2 * kHalfTurn * y / n), uy = 0.6 * std::cos(2 * kHalfTurn * x / n);
      const double planted = -2 * kHalfTurn * (8.0 * ux / n + 3.0 * uy / n);
      worst = std::max(worst, PhaseDistance(a.phase[size_t(y) * n + size_t(x)], planted));
    }
  EXPECT_LT(worst, 0.05);
}

// A pure fringe at whole-number g has B = ½·exp(i(2πg·r + φ0)) exactly: the
// phase is φ0 everywhere and the local g is g itself, with y counted upwards.
// Large enough for the pixel passes to run on the pool.
TEST(GeometricPhase, PureFringeGivesItsOffsetAndG) {
  const int w = 160, h = 128;
  const float gX = 11, gY = -7, phi0 = 0.4f;
  std::vector<float> image(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image[size_t(y) * w + size_t(x)] = float(std::cos(2 * kHalfTurn * (gX * x / w + gY * y / h) + phi0));
  const int cx = w / 2 + int(gX), cy = h / 2 + int(gY);
  const auto wave =
      BraggFilteredWave(GeometricPhaseTransform(image, w, h), GeometricPhaseMask(w, h, kGaussianMask, cx, cy, 5, 1), w, h);
  const std::vector<float> phase = GeometricPhaseImage(wave, w, h, gX, gY);
  std::vector<float> localX, localY;
  LocalGVector(phase, w, h, gX, gY, localX, localY);
  for (size_t i = 0; i < phase.size(); i += 37) {
    ASSERT_NEAR(phase[i], phi0, 2e-4) << i;
    ASSERT_NEAR(std::abs(wave[i]), 0.5, 1e-5) << i;
    ASSERT_NEAR(localX[i], gX, 1e-2) << i;
    ASSERT_NEAR(localY[i], -gY, 1e-2) << i;
  }
}

TEST(GeometricPhase, PhaseRampHoldsDoublePrecisionOnLargeImages) {
  // A fringe of g = (301.37, -211.73) with a slow phase of its own on
  // 2048 x 2048 pixels: the phase image against one formed in double
  // precision from the same wave. Only the wave's own argument (taken in
  // single precision) and the float storage may differ; the ramp
  // 2π(x·Gx/W + y·Gy/H), which reaches 2π·500 here, must not.
  const int n = 2048;
  // G as the single-precision arguments hold it.
  const double gx = double(301.37f), gy = double(-211.73f), pi = std::numbers::pi;
  std::vector<std::complex<float>> wave(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double t = x * gx / n + y * gy / n;
      const double own = 0.3 * std::sin(2.0 * pi * x / n) * std::cos(2.0 * pi * y / n);
      wave[size_t(y) * n + x] = std::polar(1.0f, float(std::remainder(2.0 * pi * t + own, 2.0 * pi)));
    }
  const std::vector<float> phase = GeometricPhaseImage(wave, n, n, float(gx), float(gy));
  double squares = 0.0, worst = 0.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const size_t i = size_t(y) * n + x;
      const double t = x * gx / n + y * gy / n;
      const double reference =
          std::remainder(std::arg(std::complex<double>(wave[i])) - 2.0 * pi * (t - std::round(t)), 2.0 * pi);
      const double d = std::remainder(double(phase[i]) - reference, 2.0 * pi);
      squares += d * d;
      worst = std::max(worst, std::fabs(d));
    }
  const double rms = std::sqrt(squares / (double(n) * n));
  RecordProperty("rms_phase_error", QString::number(rms, 'g', 3).toStdString());
  EXPECT_LT(rms, 1.0e-6);
  EXPECT_LT(worst, 1.0e-5);
}

// The Bragg-filtered wave against its definition, summed in double: the
// inverse DFT of the transform times the mask moved from the centred layout
// (centred column x is transform column (x − W/2) mod W). Odd and even
// sides, where the half-way column and row fall differently.
TEST(GeometricPhase, BraggFilteredWaveIsTheMaskedInverseTransform) {
  for (const auto& [w, h] : {std::pair{15, 9}, {16, 12}, {12, 7}}) {
    std::vector<float> image(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image[size_t(y) * w + x] = float(std::cos(2 * kHalfTurn * (3.0 * x / w + 2.0 * y / h)) + 0.1 * ((x * 5 + y) % 4));
    const GPATransform transform = GeometricPhaseTransform(image, w, h);
    const std::vector<float> mask = GeometricPhaseMask(w, h, kGaussianMask, w / 2 + 3.0f, h / 2 + 2.0f, 2.5f, 1.0f);
    const std::vector<std::complex<float>> wave = BraggFilteredWave(transform, mask, w, h);
    ASSERT_EQ(wave.size(), image.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::complex<double> sum = 0;
        for (int l = 0; l < h; ++l)
          for (int k = 0; k < w; ++k) {
            const double m = mask[size_t((l + h / 2) % h) * w + size_t((k + w / 2) % w)];
            const double turn = 2 * kHalfTurn * (double(k) * x / w + double(l) * y / h);
            sum += std::complex<double>(transform[size_t(l) * w + k]) * m * std::polar(1.0, turn);
          }
        sum /= double(w) * h;
        const std::complex<double> got(wave[size_t(y) * w + x]);
        EXPECT_LT(std::abs(got - sum), 1e-5) << w << " x " << h << " at " << x << ", " << y;
      }
  }
}

// The power spectrum windows the image as a copy of it is windowed by
// subtracting its mean and TImage::Mask(kCosineMask): the same float
// operations, so the same spectrum to the bit. Odd sides, an image on the
// pool's side of the size limit, one whose pixels all equal the mean (no
// minimum to subtract) and one holding the smallest value twice.
TEST(GeometricPhase, PowerSpectrumWindowsAsTheImageMask) {
  struct {
    const char* name;
    int w, h;
    float (*pixel)(int x, int y);
  } cases[] = {
      {"odd sides", 37, 21, [](int x, int y) { return float(std::sin(0.7 * x) * std::cos(0.3 * y) + 0.01 * x); }},
      {"on the pool", 192, 160, [](int x, int y) { return float(2 + std::cos(0.8 * x + 0.1 * y) + std::cos(0.9 * y)); }},
      {"flat", 24, 24, [](int, int) { return 3.5f; }},
      {"repeated minimum", 40, 30, [](int x, int y) { return (x + y) % 13 == 0 ? -2.0f : float((x * 3 + y) % 7); }},
  };
  for (const auto& c : cases) {
    std::vector<float> pixels(size_t(c.w) * size_t(c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) pixels[size_t(y) * c.w + x] = c.pixel(x, y);
    const TImage image(c.w, c.h, pixels.data(), 90.0f, FloatData);
    TImage windowed(image, nullptr);
    TArray* a = windowed.GetArray();
    const float mean = float(a->Mean(nullptr));
    for (int64_t i = 0; i < int64_t(c.w) * c.h; ++i) a->data[i] -= mean;
    windowed.Mask(0, 0, 0);
    const GPATransform transform = GeometricPhaseTransform(std::vector<float>(a->data, a->data + a->Count()), c.w, c.h);
    const std::unique_ptr<TImage> spectrum = GeometricPhasePowerSpectrum(image);
    ASSERT_EQ(spectrum->Width(), c.w) << c.name;
    EXPECT_EQ(spectrum->GetName(), QStringLiteral("PowerSpectrum"));
    const float* power = spectrum->GetArray()->data;
    int bad = 0;
    for (int y = 0; y < c.h && bad < 5; ++y)
      for (int x = 0; x < c.w && bad < 5; ++x) {
        const std::complex<float> t = transform[size_t((y + c.h / 2) % c.h) * c.w + size_t((x + c.w / 2) % c.w)];
        if (power[size_t(y) * c.w + x] != std::norm(t))
          ADD_FAILURE() << c.name << " at " << x << ", " << y << ": " << power[size_t(y) * c.w + x] << " vs "
                        << std::norm(t),
              ++bad;
      }
  }
}

// Pixel blocks on either side of the size that is mapped afresh, and ones
// that end just past a huge page: every byte is usable (the last written and
// read back) and the start is aligned for any pixel type; a transform grown
// across the limit keeps its values.
TEST(GeometricPhase, PixelBlocksHoldTheirWholeSize) {
  constexpr size_t kHuge = size_t(1) << 21;
  for (const size_t bytes : {size_t(64), 4 * kHuge - 4, 4 * kHuge, 4 * kHuge + 1, 5 * kHuge + 12345, 16 * kHuge - 1}) {
    auto* block = static_cast<unsigned char*>(AllocatePixelBlock(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << bytes;
    block[0] = 1, block[bytes / 2] = 2, block[bytes - 1] = 3;
    EXPECT_EQ(block[0] + block[bytes / 2] + block[bytes - 1], 6) << bytes;
    FreePixelBlock(block, bytes);
  }
  GPATransform t(1000, std::complex<float>(1.0f, -2.0f));
  t.resize(2 * 1024 * 1024);
  EXPECT_EQ(t[999], std::complex<float>(1.0f, -2.0f));
  t.back() = 5.0f;
  EXPECT_EQ(t.back(), std::complex<float>(5.0f, 0.0f));
}

TEST(GeometricPhase, MaskShapes) {
  const int w = 64, h = 64;
  const float gx = 30, gy = 20, r = 5;
  const auto at = [&](const std::vector<float>& m, int x, int y) { return m[size_t(y) * w + size_t(x)]; };
  const auto sharp = GeometricPhaseMask(w, h, kSharpCircularMask, gx, gy, r, 1);
  EXPECT_EQ(at(sharp, 35, 20), 1.0f); // exactly r: inside
  EXPECT_EQ(at(sharp, 33, 24), 1.0f); // 3-4-5: exactly r
  EXPECT_EQ(at(sharp, 36, 20), 0.0f);
  const auto gauss = GeometricPhaseMask(w, h, kGaussianMask, gx, gy, r, 1);
  EXPECT_EQ(at(gauss, 40, 20), 0.0f); // exactly 2r
  EXPECT_GT(at(gauss, 39, 20), 0.0f);
  EXPECT_FLOAT_EQ(at(gauss, 35, 20), std::exp(-1.0f));
  EXPECT_EQ(at(gauss, 30, 20), 1.0f);
  const auto soft = GeometricPhaseMask(w, h, kSoftCircularMask, gx, gy, r, 1);
  EXPECT_EQ(at(soft, 33, 20), 1.0f); // 3 < 0.8·r
  EXPECT_FLOAT_EQ(at(soft, 35, 20), std::exp(-1.0f));
  // No outer cut-off: still above 0 at 2r and beyond, as far as single
  // precision reaches (exp(-81) at 0.8r + 9·0.2r).
  for (int x = 36; x <= 43; ++x) EXPECT_GT(at(soft, x, 20), 0.0f) << x;
  // q = 1.25: a row step counts 1.25 column steps, so the sharp mask spans
  // ±5 columns but only ±4 rows.
  const auto ellipse = GeometricPhaseMask(w, h, kSharpCircularMask, gx, gy, r, 1.25f);
  EXPECT_EQ(at(ellipse, 35, 20), 1.0f);
  EXPECT_EQ(at(ellipse, 30, 24), 1.0f);
  EXPECT_EQ(at(ellipse, 30, 25), 0.0f);
  for (float v : GeometricPhaseMask(w, h, 7, gx, gy, r, 1)) EXPECT_EQ(v, 0.0f);
}

TEST(GeometricPhase, WrappingZeroWaveAndCentredG) {
  const float pi = float(kHalfTurn);
  EXPECT_FLOAT_EQ(WrapGeometricPhase(pi), -pi);
  EXPECT_FLOAT_EQ(WrapGeometricPhase(-pi), pi);
  EXPECT_NEAR(WrapGeometricPhase(3 * pi + 0.25f), -pi + 0.25f, 1e-5);
  // 2×2 wave, G = (0, 0): the plain argument, with arg(−1) = π stored as −π,
  // and 0 where B is exactly 0.
  const std::vector<std::complex<float>> wave = {{-1, 0}, {0, 0}, {0, -2}, {1, 1}};
  const std::vector<float> phase = GeometricPhaseImage(wave, 2, 2, 0, 0);
  EXPECT_FLOAT_EQ(phase[0], -pi);
  EXPECT_EQ(phase[1], 0.0f);
  EXPECT_FLOAT_EQ(phase[2], -pi / 2);
  EXPECT_FLOAT_EQ(phase[3], pi / 4);
  for (float v : phase) EXPECT_FALSE(std::isnan(v));
}

// The named results of one calculation: the order, the names by reflection,
// the limits over the central rectangle, the log line; local g alone makes
// no phase image.
TEST(GeometricPhase, NamedResultsWithCentralLimits) {
  const Block& image = Ref("displaced");
  const int w = image.width, h = image.height;
  const auto transform = GeometricPhaseTransform(image.values, w, h);
  struct {
    TCalculateGeometricPhaseData options;
    GeometricPhaseReflection g;
    std::vector<std::string> names;
    const char* logged;
  } cases[] = {
      {{2, 3.0f, true, true, true, true}, {32, 27, 1}, {"Phase Image 1", "G1x", "G1y", "Amplitude Image 1",
                                                      "Bragg Filtered Image 1"}, "(8.00,3.00)"},
      {{0, 3.0f, false, true, false, false}, {21, 32, 2}, {"G2x", "G2y"}, "(-3.00,8.00)"},
      {{1, 3.0f, false, false, true, false}, {24, 24, 1}, {"Amplitude Image 1"}, "(0.00,0.00)"},
  };
  for (const auto& c : cases) {
    CapturingMessageSink sink;
    const std::vector<GeometricPhaseResult> results = CalculateGeometricPhaseResults(transform, w, h, 1, c.g, c.options);
    ASSERT_EQ(results.size(), c.names.size());
    EXPECT_TRUE(sink.log().contains(QStringLiteral("G used for calculating phase image G (Gx,Gy) : ") + c.logged))
        << sink.log().toStdString();
    for (size_t i = 0; i < results.size(); ++i) {
      TImage& r = *results[i].image;
      EXPECT_EQ(results[i].name.toStdString(), c.names[i]);
      EXPECT_EQ(r.GetName(), results[i].name);
      ASSERT_EQ(r.Width(), w);
      float lo = 1e30f, hi = -1e30f;
      const float* d = r.GetArray()->data;
      for (int y = int(0.2 * h); y < int(0.8 * h); ++y)
        for (int x = int(0.2 * w); x < int(0.8 * w); ++x) lo = std::min(lo, d[y * w + x]), hi = std::max(hi, d[y * w + x]);
      EXPECT_NEAR(r.mBlackLimit, lo, 1e-4 * (1 + std::fabs(lo))) << c.names[i];
      EXPECT_NEAR(r.mWhiteLimit, hi, 1e-4 * (1 + std::fabs(hi))) << c.names[i];
    }
  }
}
