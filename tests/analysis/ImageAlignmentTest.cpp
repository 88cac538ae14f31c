// The alignment of image series by cross-correlation and phase correlation:
// whole-pixel shifts are found and undone, stacks kept in their files are
// refused.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "analysis/ImageAlignment.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/analysis/NoisyFocalSeries.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A w x h view of a larger field of smoothed noise, its content moved by
// (dx, dy) pixels (x right, y down): not periodic over the image.
std::unique_ptr<TImage> Pattern(int w, int h, int dx, int dy) {
  const int W = w + 32, H = h + 32;
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> field(size_t(W) * H);
  for (float& v : field) v = uniform(generator);
  std::vector<float> v(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int u = x - dx + 16, t = y - dy + 16;
      v[size_t(y) * w + x] = field[size_t(t) * W + u] + 0.5f * field[size_t(t) * W + u + 1] +
                             0.5f * field[size_t(t + 1) * W + u];
    }
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

// Gaussian blobs of width sigma at fixed random places, all moved by (dx, dy).
std::unique_ptr<TImage> Blobs(int w, int h, double dx, double dy) {
  std::mt19937 generator(9);
  std::uniform_real_distribution<double> place(8.0, 56.0);
  std::vector<std::pair<double, double>> centres(12);
  for (auto& c : centres) c = {place(generator), place(generator)};
  std::vector<float> v(size_t(w) * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (auto [cx, cy] : centres) {
        const double ex = x - cx - dx, ey = y - cy - dy;
        v[size_t(y) * w + x] += float(std::exp(-(ex * ex + ey * ey) / (2.0 * 2.5 * 2.5)));
      }
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

// The maximum of a cross-correlation is refined by a Gaussian fit: shifts
// between whole pixels are found to a fraction of a pixel.
TEST(ImageAlignment, CrossCorrelationShiftsAreRefinedBetweenPixels) {
  for (double d : {2.5, 3.0}) {
    auto a = Blobs(64, 64, 0, 0);
    auto b = Blobs(64, 64, d, -0.6 * d);  // moved right and up
    TImage* images[] = {a.get(), b.get()};
    CapturingMessageSink sink;
    const std::vector<ImageShift> shifts = AlignImages(images, 2, 0, 1.0f, 0.0f, 0.0197f, nullptr, false);
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_NEAR(shifts[1].x, d, 0.15) << d;
    EXPECT_NEAR(shifts[1].y, -0.6 * d, 0.15) << d;
  }
}

// A periodic smooth random object (features `width` pixels wide, mean 1,
// contrast 0.3), its content moved by (dx, dy) pixels (x right, y down) by
// the Fourier shift theorem.
std::vector<double> SmoothObject(int n, double dx, double dy, unsigned objectSeed, double width = 1.0) {
  std::mt19937 random(objectSeed);
  std::normal_distribution<double> normal(0.0, 1.0);
  TArray f(n, n, ComplexArraySpace);
  auto* z = reinterpret_cast<std::complex<float>*>(f.ComplexData());
  for (int p = 0; p < n * n; ++p) z[p] = float(normal(random));
  f.FFT();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double u = std::remainder(x, double(n)) / n, v = std::remainder(y, double(n)) / n;
      const double smooth = std::exp(-2.0 * kPi * kPi * width * width * (u * u + v * v));
      z[y * n + x] *= std::complex<float>(std::polar(smooth, -2.0 * kPi * (u * dx + v * dy)));
    }
  z[0] = 0.0f;
  f.IFFT(true, true);
  double power = 0.0;
  for (int p = 0; p < n * n; ++p) power += double(z[p].real()) * z[p].real();
  std::vector<double> image(size_t(n) * n);
  for (int p = 0; p < n * n; ++p) image[size_t(p)] = 1.0 + 0.3 * z[p].real() / std::sqrt(power / (n * n));
  return image;
}

// The smooth object with features a pixel wide, recorded with Poisson noise
// at 100 counts.
std::vector<float> NoisyObject(int n, double dx, double dy, unsigned objectSeed, std::mt19937& noise) {
  const std::vector<double> object = SmoothObject(n, dx, dy, objectSeed);
  std::vector<float> image(object.size());
  for (size_t p = 0; p < object.size(); ++p)
    image[p] = float(std::poisson_distribution<int>(100.0 * std::max(0.0, object[p]))(noise) / 100.0);
  return image;
}

// The pixels of an n x n image as recorded (0), with the rows reversed (1),
// the columns reversed (2) or transposed (3).
std::vector<float> Oriented(const std::vector<float>& v, int n, int orientation) {
  std::vector<float> out(v.size());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int tx = orientation == 2 ? n - 1 - x : orientation == 3 ? y : x;
      const int ty = orientation == 1 ? n - 1 - y : orientation == 3 ? x : y;
      out[size_t(ty) * n + tx] = v[size_t(y) * n + x];
    }
  return out;
}

// The shift of a pair read off its correlation is fitted over whole rings
// of pixels about the maximum, until the fit has converged: pairs mirrored
// along either axis or transposed give the shift mirrored or transposed (to
// the hundredth the shift is given in), for the phase and the cross
// correlation, and the sharp maximum of the phase correlation of a noisy
// pair lies within 0.05 pixel of the shift. (Fitted over pixels along a
// spiral, which is not symmetric, a pair and its mirror image gave shifts
// up to 0.35 pixel apart and one pair was 0.24 pixel off; over whole rings
// but stopped after ten steps, as before, one was 0.08 pixel off. Now every
// draw is within 0.035, as is a fit of the same Gaussian that scipy runs to
// convergence.)
TEST(ImageAlignment, MirroredAndTransposedPairsGiveTheShiftMirroredAndTransposed) {
  constexpr int n = 128;
  std::mt19937 noise(11);
  std::uniform_real_distribution<double> shift(-3.0, 3.0);
  CapturingMessageSink sink;
  double worst = 0.0;
  for (int draw = 0; draw < 32; ++draw) {
    const double dx = shift(noise), dy = shift(noise);
    const std::vector<float> a = NoisyObject(n, 0.0, 0.0, 100 + draw, noise);
    const std::vector<float> b = NoisyObject(n, dx, dy, 100 + draw, noise);
    FPoint phase[4], cross[4];
    for (int orientation = 0; orientation < 4; ++orientation) {
      const std::vector<float> oa = Oriented(a, n, orientation), ob = Oriented(b, n, orientation);
      TImage first(n, n, oa.data(), 90.0f, FloatData), second(n, n, ob.data(), 90.0f, FloatData);
      phase[orientation] = CalculateImageShift(first, second, static_cast<TRect*>(nullptr), nullptr, 0.65f, 0.0f, 0.0f);
      cross[orientation] = CalculateCCImageShift(first, second, static_cast<TRect*>(nullptr), nullptr, true);
    }
    for (const FPoint* s : {phase, cross}) {
      SCOPED_TRACE(testing::Message() << "draw " << draw << (s == phase ? " phase" : " cross") << " correlation ("
                                      << s[0].x << ", " << s[0].y << ")");
      EXPECT_NEAR(s[1].x, s[0].x, 0.011);
      EXPECT_NEAR(s[1].y, -s[0].y, 0.011);
      EXPECT_NEAR(s[2].x, -s[0].x, 0.011);
      EXPECT_NEAR(s[2].y, s[0].y, 0.011);
      EXPECT_NEAR(s[3].x, s[0].y, 0.011);
      EXPECT_NEAR(s[3].y, s[0].x, 0.011);
    }
    EXPECT_LT(std::hypot(phase[0].x - dx, phase[0].y - dy), 0.05)
        << "draw " << draw << ": (" << phase[0].x << ", " << phase[0].y << ") for (" << dx << ", " << dy << ")";
    worst = std::max(worst, std::hypot(phase[0].x - dx, phase[0].y - dy));
  }
  std::printf("phase correlation of noisy pairs: largest error %.3f px\n", worst);
}

// A series whose content repeats over the images (a periodic simulation, a
// series shifted by the Fourier shift theorem) is correlated over the whole
// images, and every image's shift between pixels is found within 0.04 pixel
// by either correlation, for features 1 to 8 pixels wide. (Over the central
// square they were correlated on before, the edges it cut into them put the
// shifts of features 8 pixels wide up to 0.12 pixel off.)
TEST(ImageAlignment, ShiftsBetweenPixelsOfAPeriodicSeriesAreExact) {
  constexpr int n = 128;
  const double truth[5][2] = {{0, 0}, {0.15, -0.35}, {0.8, 0.225}, {-1.175, 0.6}, {0.425, 1.3}};
  CapturingMessageSink sink;
  for (double width : {1.0, 3.0, 8.0})
    for (AlignmentMethod method : {0, 1}) {
      std::vector<std::vector<float>> pixels;
      std::vector<std::unique_ptr<TImage>> series;
      std::vector<TImage*> images;
      for (const auto& t : truth) {
        const std::vector<double> object = SmoothObject(n, t[0], t[1], 21, width);
        pixels.emplace_back(object.begin(), object.end());
        series.push_back(std::make_unique<TImage>(n, n, pixels.back().data(), 90.0f, FloatData));
        images.push_back(series.back().get());
      }
      const std::vector<ImageShift> shifts = AlignImages(images.data(), 5, method, 0.65f, 0.0f, 0.0197f, nullptr, false);
      ASSERT_EQ(shifts.size(), 5u);
      for (int k = 1; k < 5; ++k)
        EXPECT_LT(std::hypot(shifts[size_t(k)].x - truth[k][0], shifts[size_t(k)].y - truth[k][1]), 0.04)
            << "features " << width << " px, method " << method << ", image " << k << ": (" << shifts[size_t(k)].x
            << ", " << shifts[size_t(k)].y << ")";
    }
}

// The phase correlation of images that differ by a whole-pixel roll or not
// at all is a single bright pixel, the Gaussian fitted to it has nothing to
// take its place and width from; between pixels (a Fourier shift) it is the
// periodic sinc of the shift. Each gives the shift within 0.05 pixel, and a
// fit that cannot be made writes no value of its own to the log.
TEST(ImageAlignment, ASharpPhaseCorrelationGivesTheShift) {
  constexpr int n = 256;
  struct Case {
    const char* name;
    double dx, dy;
    double counts;  // 0: no noise; else each image its own Poisson draw
  } cases[] = {{"identical", 0.0, 0.0, 0.0},        {"rolled", 3.0, -2.0, 0.0},
               {"rolled far", -41.0, 17.0, 0.0},     {"between pixels", 0.3, -0.45, 0.0},
               {"half a pixel", 0.5, 0.5, 0.0},      {"two draws", 0.0, 0.0, 1e5},
               {"two draws rolled", 5.0, 1.0, 1e5}, {"two draws between", 1.25, -0.7, 1e5}};
  for (double width : {0.5, 1.0, 3.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(QString::asprintf("%s, features %g px", c.name, width).toStdString());
      std::mt19937 noise(7);
      const auto recorded = [&](double dx, double dy) {
        const std::vector<double> object = SmoothObject(n, dx, dy, 11, width);
        std::vector<float> v(object.begin(), object.end());
        if (c.counts > 0.0)
          for (float& p : v) p = float(std::poisson_distribution<long>(c.counts * std::max(0.0f, p))(noise) / c.counts);
        return v;
      };
      std::vector<float> first = recorded(0.0, 0.0), second = recorded(c.dx, c.dy);
      TImage a(n, n, first.data(), 90.0f, FloatData), b(n, n, second.data(), 90.0f, FloatData);
      CapturingMessageSink sink;
      const FPoint shift = CalculateImageShift(a, b, static_cast<TRect*>(nullptr), nullptr, 1.0f, 0.0f, 0.0f);
      EXPECT_NEAR(shift.x, c.dx, 0.05);
      EXPECT_NEAR(shift.y, c.dy, 0.05);
      if (c.dx == 0.0 && c.dy == 0.0 && c.counts == 0.0) {
        EXPECT_EQ(shift.x, 0.0);
        EXPECT_EQ(shift.y, 0.0);
      }
      // A failed fit (the Gaussian of a maximum one pixel sharp) says so and
      // gives the shift it took, never a value of the fit's.
      const QString log = sink.log();
      const QRegularExpression failed(QStringLiteral(
          R"(^ Peak at \(\d+,\d+\) NOT FITTED (- the Gaussian left the 11 pixels fitted|\s+- NR_ERROR); the shift is the band-limited maximum's, \((-?[0-9.]+) , (-?[0-9.]+)\)\n$)"));
      if (!log.isEmpty()) {
        const QRegularExpressionMatch m = failed.match(log);
        ASSERT_TRUE(m.hasMatch()) << log.toStdString();
        EXPECT_DOUBLE_EQ(m.captured(2).toDouble(), shift.x);
        EXPECT_DOUBLE_EQ(m.captured(3).toDouble(), shift.y);
      }
    }
}

TEST(ImageAlignment, WholePixelShiftsAreFoundAndUndone) {
  for (int method : {0, 1}) {
    auto a = Pattern(64, 64, 0, 0);
    auto b = Pattern(64, 64, 3, -2);  // moved 3 right and 2 up
    auto c = Pattern(64, 64, -4, 5);
    auto unaligned = Pattern(64, 64, 3, -2);
    TImage* images[] = {a.get(), b.get(), c.get()};
    CapturingMessageSink sink;
    const std::vector<ImageShift> shifts = AlignImages(images, 3, method, 1.0f, 0.0f, 0.0197f, nullptr, false);
    ASSERT_EQ(shifts.size(), 3u) << method;
    // The fitted maximum of a peak one or two pixels wide lies within a
    // quarter pixel of the shift.
    EXPECT_NEAR(shifts[1].x, 3.0f, 0.25) << method;
    EXPECT_NEAR(shifts[1].y, -2.0f, 0.25) << method;
    EXPECT_TRUE(sink.log().contains(QStringLiteral("Shift of image # 2 is ("))) << method;
    // Aligned: the moved image lies on the first, far closer than before.
    double before = 0.0, after = 0.0;
    for (int y = 8; y < 56; ++y)
      for (int x = 8; x < 56; ++x) {
        const float reference = a->GetArray()->data[y * 64 + x];
        before += std::fabs(unaligned->GetArray()->data[y * 64 + x] - reference);
        after += std::fabs(b->GetArray()->data[y * 64 + x] - reference);
      }
    EXPECT_LT(after, 0.35 * before) << method;
  }
}

TEST(ImageAlignment, RefusedCases) {
  auto a = Pattern(32, 32, 0, 0);
  auto b = Pattern(16, 16, 0, 0);
  TImage* images[] = {a.get(), b.get()};
  CapturingMessageSink sink;
  EXPECT_TRUE(AlignImages(images, 2, 1, 1.0f, 0.0f, 0.02f, nullptr, false).empty());
  EXPECT_EQ(sink.messages().back(), QStringLiteral("Images need to have the same dimensions"));
  TImageStack backed;
  backed.mFileBacked = true;
  EXPECT_FALSE(AlignImageStack(backed, 1, 1.0f, 0.0f, 300.0f));
  EXPECT_EQ(sink.messages().size(), 2);
}

} // namespace

namespace {

// Images of one irregular phase object (columns of 0.5 to 0.9 rad) at the
// focus values, through the program's linear image formation (300 kV, Cs
// 0.6 mm, 0.2 Å pixels), the object moved by (dx, dy) pixels (x right, y
// down) for the second image.
std::vector<std::unique_ptr<TImage>> FocalPair(float focus1, float focus2, double dx, double dy) {
  constexpr int side = 128;
  const double columns[][3] = {{20, 30, 0.8}, {64, 18, 0.5}, {100, 40, 0.9}, {40, 90, 0.6},
                               {80, 70, 0.7}, {110, 105, 0.5}, {15, 112, 0.8}, {60, 50, 0.6}};
  std::vector<std::unique_ptr<TImage>> pair;
  for (int k = 0; k < 2; ++k) {
    const double sx = k ? dx : 0.0, sy = k ? dy : 0.0;
    TArray wave(side, side, ComplexArraySpace);
    auto* z = reinterpret_cast<std::complex<float>*>(wave.ComplexData());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        double phase = 0.0;
        for (const auto& c : columns)
          for (int py = -1; py <= 1; ++py)  // periodic over the image
            for (int px = -1; px <= 1; ++px) {
              const double ex = x - c[0] - sx - px * side, ey = y - c[1] - sy - py * side;
              phase += c[2] * std::exp(-(ex * ex + ey * ey) / 8.0);
            }
        z[size_t(y) * side + x] = std::polar(1.0f, float(phase));
      }
    TMicroscope m;
    m.voltage = 300.0f;
    m.cs = 0.6e7f;
    m.delta = 30.0f;
    m.divergence = 0.0002f;
    m.outerAperture = 1.5f;
    m.focus = k ? focus2 : focus1;
    TArray image(side, side, RealArraySpace);
    EXPECT_TRUE(CalculateImageFromWaveFunction(&wave, &m, 0.2f, &image, true));
    auto result = std::make_unique<TImage>(side, side, image.data, 90.0f, FloatData);
    result->mCalibrationX = result->mCalibrationY = 0.2f;
    result->mCalibrationUnit = 1;
    pair.push_back(std::move(result));
  }
  return pair;
}

} // namespace

// Images 300 Å apart in focus, where the contrast of many frequencies is
// reversed between them: aligned as a focal series (a focus shift given),
// a registered pair stays where it is and a drifted one is laid back by
// its drift, whole or fractional. Over the whole (periodic) images that
// holds to 0.05 pixel (this strong phase object is not imaged linearly); over the default central area, cut
// out of images that focus spreads differently over its edges (by up to
// 26 pixels at -400 Å), to about a tenth.
TEST(ImageAlignment, ImagesAtDifferentFocusAreAlignedOnWhatFocusLeavesAlone) {
  struct Case {
    double dx, dy;
    bool wholeImage;
    double tolerance;
  } cases[] = {{0.0, 0.0, true, 0.05},     {3.0, -2.0, true, 0.05},     {1.5, 0.25, true, 0.05},
               {-2.25, 1.75, true, 0.05},  {0.0, 0.0, false, 0.15},     {-2.25, 1.75, false, 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << (c.wholeImage ? " whole" : " central area"));
    auto pair = FocalPair(-100.0f, -400.0f, c.dx, c.dy);
    TImage* images[] = {pair[0].get(), pair[1].get()};
    const TRect whole(0, 0, 128, 128);
    CapturingMessageSink sink;
    const std::vector<ImageShift> shifts =
        AlignImages(images, 2, 1, 2.0f / 3.0f, -300.0f, 0.0197f, c.wholeImage ? &whole : nullptr, false);
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_NEAR(shifts[1].x, c.dx, c.tolerance);
    EXPECT_NEAR(shifts[1].y, c.dy, c.tolerance);
  }
}


// A registered focal series with Poisson noise at 100 and 1000 counts per
// pixel, 512², -300 Å on in steps of -60 Å: aligned as a focal series, no
// image is moved by a tenth of a pixel (at 100 counts the noise in the
// frequencies that focus leaves empty used to move them by tens of pixels).
TEST(ImageAlignment, ARegisteredNoisySeriesAtDifferentFocusStaysWhereItIs) {
  const std::vector<double> foci{-300.0, -360.0, -420.0, -480.0, -540.0};
  for (double counts : {100.0, 1000.0}) {
    SCOPED_TRACE(counts);
    auto series = NoisyFocalSeries(512, foci, counts).images;
    std::vector<TImage*> images;
    for (auto& image : series) images.push_back(image.get());
    CapturingMessageSink sink;
    const std::vector<ImageShift> shifts =
        AlignImages(images.data(), int(images.size()), 1, 2.0f / 3.0f, -60.0f, 0.0197f, nullptr, false);
    ASSERT_EQ(shifts.size(), foci.size());
    for (size_t i = 0; i < shifts.size(); ++i) {
      EXPECT_LT(std::hypot(shifts[i].x, shifts[i].y), 0.1) << "image " << i + 1;
    }
  }
}

// The band-limited shift moves content as ShiftOrigin does, new(x, y) =
// old(x + dx, y + dy): a cosine (real image) and a plane wave (complex
// image) come out as the cosine and the wave at the shifted place, to
// rounding, at half the Nyquist frequency too (where the bilinear shift of
// half a pixel leaves 0.71 of the cosine; at the Nyquist frequency, which
// a real image holds as a cosine only, both give cos(π·0.5) = 0); shifts
// compose exactly, and a whole-pixel shift moves the pixels as ShiftOrigin.
TEST(ImageAlignment, BandLimitedShiftsKeepEveryFrequency) {
  constexpr int w = 32, h = 16;
  struct Case {
    int kx, ky;  // cycles over the image
    double dx, dy;
    bool complex;
  } cases[] = {{8, 0, 0.5, 0.0, false}, {16, 0, 0.5, 0.0, false}, {0, 4, 0.0, -1.25, false},
               {5, 3, 0.3, 0.7, false}, {5, -3, -2.6, 0.45, true},  {-11, 6, 0.5, 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kx << ", " << c.ky << " by " << c.dx << ", " << c.dy);
    const auto phase = [&](double x, double y) { return 2.0 * kPi * (c.kx * x / w + c.ky * y / h); };
    TImage image(w, h, c.complex ? ComplexFloatData : FloatData, nullptr, 90.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t p = size_t(y) * w + x;
        if (c.complex) {
          image.GetArray()->ComplexData()[p] = Cmplx{float(std::cos(phase(x, y))), float(std::sin(phase(x, y)))};
        } else {
          image.GetArray()->data[p] = float(std::cos(phase(x, y)));
        }
      }
    TImage back(image, nullptr);
    ASSERT_TRUE(ShiftImageBandLimited(image, c.dx, c.dy));
    double worst = 0.0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t p = size_t(y) * w + x;
        const double expected = std::cos(phase(x + c.dx, y + c.dy));
        worst = std::max(worst, std::fabs((c.complex ? image.GetArray()->ComplexData()[p].re : image.GetArray()->data[p]) - expected));
        if (c.complex)
          worst = std::max(worst, std::fabs(image.GetArray()->ComplexData()[p].im - std::sin(phase(x + c.dx, y + c.dy))));
      }
    // The real part of the Nyquist term is all a real image can hold.
    EXPECT_LT(worst, 1e-5);
    ASSERT_TRUE(ShiftImageBandLimited(image, -c.dx, -c.dy));
    const float* a = image.GetArray()->data;
    const float* b = back.GetArray()->data;
    const int64_t floats = image.GetArray()->FloatCount();
    double error = 0.0;
    for (int64_t i = 0; i < floats; ++i) error = std::max(error, double(std::fabs(a[i] - b[i])));
    // At the Nyquist frequency a real image keeps the real part only, which
    // the shift back cannot restore.
    if (c.kx != w / 2) {
      EXPECT_LT(error, 1e-5);
    }
  }
  // Whole pixels: the pixels moved, as ShiftOrigin moves them.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> v(size_t(w) * h);
  for (float& x : v) x = uniform(random);
  TImage moved(w, h, v.data(), 90.0f, FloatData), rolled(w, h, v.data(), 90.0f, FloatData);
  ASSERT_TRUE(ShiftImageBandLimited(moved, 3.0, -2.0));
  rolled.ShiftOrigin(3.0f, -2.0f);
  EXPECT_TRUE(std::equal(moved.GetArray()->data, moved.GetArray()->data + v.size(), rolled.GetArray()->data));
}

// A shift measured on an area whose transform can be made, of images whose
// own transform cannot (planner flags that take plans from the wisdom alone,
// at a size no wisdom holds): the band-limited move fails, the log says the
// image could not be moved and gives no shift taken for it, the image is as
// it was and its shift is marked refused. The log used to say the image was
// shifted.
TEST(ImageAlignment, AMoveThatCannotBeMadeIsReportedAndNotLogged) {
  constexpr int w = 1999, h = 1013;
  const auto texture = [](double x, double y) {
    return 2.0 + std::sin(0.37 * x + 0.11 * y) + 0.7 * std::cos(0.23 * y - 0.41 * x) + 0.5 * std::sin(0.61 * x + 0.53 * y);
  };
  std::vector<float> a(size_t(w) * h), b(a.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      a[size_t(y) * w + x] = float(texture(x, y));
      b[size_t(y) * w + x] = float(texture(x + 1.5, y - 0.75));
    }
  TImage first(w, h, a.data(), 90.0f, FloatData), second(w, h, b.data(), 90.0f, FloatData);
  TImage* images[] = {&first, &second};
  const TRect area(900, 400, 1028, 528);
  const unsigned flags = FFTWPlannerFlags();
  {
    // The area's transforms planned first, into the wisdom.
    SetFFTWPlannerFlags(FFTW_MEASURE);
    CapturingMessageSink quiet;
    TImage a1(&first, &area), b1(&second, &area);
    TImage* crops[] = {&a1, &b1};
    ASSERT_EQ(AlignImages(crops, 2, 1, 2.0f / 3.0f, 0.0f, 0.0f, nullptr, false, ShiftInterpolation::BandLimited).size(), 2u);
  }
  CapturingMessageSink sink;
  SetFFTWPlannerFlags(FFTW_MEASURE | FFTW_WISDOM_ONLY);
  const std::vector<ImageShift> shifts =
      AlignImages(images, 2, 1, 2.0f / 3.0f, 0.0f, 0.0f, &area, false, ShiftInterpolation::BandLimited);
  SetFFTWPlannerFlags(flags);
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_TRUE(shifts[1].refused);
  const QString log = sink.log();
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
      "Shift of image # 2 is \\(-?[0-9.]+ , -?[0-9.]+\\) pixels, but the image could not be moved"))))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("AlignByPhaseCorrelation: Shift of image # 2"))) << log.toStdString();
  EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("FFTW could not make a plan for a 1999 x 1013 Fourier transform")});
  EXPECT_TRUE(std::equal(b.begin(), b.end(), second.GetArray()->data));
}
