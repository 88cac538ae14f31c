// The sinogram filter, the sinogram text file and the hierarchical
// back-projection, against numpy and scikit-image (references made by
// tests/analysis/data/sinogram_reference.py) and against the direct sum.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/propagation/SinogramBackProjection.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/support/TestPaths.h"

namespace {

std::vector<float> ReadFloats(const QString& name, size_t count) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  std::vector<float> values(count);
  EXPECT_EQ(file.read(reinterpret_cast<char*>(values.data()), qint64(count * sizeof(float))),
            qint64(count * sizeof(float)));
  return values;
}

std::unique_ptr<TImage> MakeImage(int width, int height, const std::vector<float>& pixels) {
  return std::make_unique<TImage>(width, height, pixels.data(), 90.0f, FloatData);
}

std::vector<float> Pixels(const TImage& image) {
  const TArray* a = image.GetArray();
  return std::vector<float>(a->data, a->data + a->count);
}

// RMS difference of two N x N images inside the inscribed circle, relative
// to the range of the reference there.
double RelativeRmsInCircle(const std::vector<float>& got, const std::vector<float>& want, int N) {
  double sum = 0.0, lo = 1e30, hi = -1e30;
  long n = 0;
  const double r = 0.5 * N - 1.0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const double x = j - 0.5 * N + 0.5, y = i - 0.5 * N + 0.5;
      if (x * x + y * y > r * r) continue;
      const double w = want[size_t(i) * N + j], d = got[size_t(i) * N + j] - w;
      sum += d * d;
      lo = std::min(lo, w);
      hi = std::max(hi, w);
      ++n;
    }
  return std::sqrt(sum / double(n)) / (hi - lo);
}

// The exact sinogram of a few ellipses (Shepp-Logan like), P projections of
// B samples at the angles and sample positions of the back-projection.
std::vector<float> EllipseSinogram(int P, int B, double scale) {
  struct Ellipse {
    double x0, y0, a, b, alpha, density;
  };
  const Ellipse ellipses[] = {{0, 0, 0.69, 0.92, 0, 1.0},        {0, -0.0184, 0.6624, 0.874, 0, -0.8},
                              {0.22, 0, 0.11, 0.31, -0.31, -0.2}, {-0.22, 0, 0.16, 0.41, 0.31, -0.2},
                              {0, 0.35, 0.21, 0.25, 0, 0.1},      {0, 0.1, 0.046, 0.046, 0, 0.1}};
  std::vector<float> sinogram(size_t(P) * B, 0.0f);
  for (int k = 0; k < P; ++k) {
    const double theta = k * kPi / P + kPi / 2;
    for (int n = 0; n < B; ++n) {
      // Four sub-samples per sample smooth the edges a little.
      double value = 0.0;
      for (int sub = 0; sub < 4; ++sub) {
        const double t = (n - 0.5 * B + 0.5 + (sub - 1.5) * 0.25) / scale;
        for (const Ellipse& e : ellipses) {
          const double c = std::cos(theta - e.alpha), s = std::sin(theta - e.alpha);
          const double s2 = e.a * e.a * c * c + e.b * e.b * s * s;
          const double u = t - (e.x0 * std::cos(theta) + e.y0 * std::sin(theta));
          if (u * u < s2) value += 2.0 * e.density * e.a * e.b * std::sqrt(s2 - u * u) / s2 * scale;
        }
      }
      sinogram[size_t(n) * P + k] = float(value / 4.0);
    }
  }
  return sinogram;
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

}  // namespace

TEST(SinogramFilter, EveryProjectionMatchesTheNumpyFilterForBothWindows) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/sinogram_filter.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int W = 0, H = 0;
  in >> W >> H;
  ASSERT_EQ(W, 7);
  std::vector<float> tables[3];
  for (auto& table : tables) {
    table.resize(size_t(W) * H);
    for (float& v : table) in >> v;
  }
  auto source = MakeImage(W, H, tables[0]);
  std::vector<float> filtered[2];
  for (int filter : {0, 1}) {
    std::unique_ptr<TImage> result(FilterSinogram(source.get(), filter));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetArray()->width, W);
    ASSERT_EQ(result->GetArray()->height, H);
    filtered[filter] = Pixels(*result);
    const std::vector<float>& want = tables[1 + filter];
    for (int k = 0; k < W; ++k) {
      float lo = 1e30f, hi = -1e30f;
      for (int n = 0; n < H; ++n) {
        lo = std::min(lo, want[size_t(n) * W + k]);
        hi = std::max(hi, want[size_t(n) * W + k]);
      }
      for (int n = 0; n < H; ++n)
        ASSERT_NEAR(filtered[filter][size_t(n) * W + k], want[size_t(n) * W + k], 1e-5 * (hi - lo))
            << "filter " << filter << " projection " << k << " sample " << n;
    }
  }
  EXPECT_NE(filtered[0], filtered[1]);
  EXPECT_EQ(Pixels(*source), tables[0]);
  // Every filter other than 0 is the cosine window.
  std::unique_ptr<TImage> minusOne(FilterSinogram(source.get(), -1));
  EXPECT_EQ(Pixels(*minusOne), filtered[1]);
}

TEST(SinogramFile, ANumpyFileReadsWithItsProjectionsReversedAcrossTheColumns) {
  const QString path = SourceTreePath(QStringLiteral("tests/analysis/data/sinogram_numpy.txt"));
  std::string error;
  std::unique_ptr<TImage> image(sinogramFromFile(path.toLocal8Bit().constData(), &error));
  ASSERT_TRUE(image) << error;
  const TArray* a = image->GetArray();
  ASSERT_EQ(a->width, 4);
  ASSERT_EQ(a->height, 6);
  for (int n = 0; n < 6; ++n)
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(a->data[n * 4 + x], 1000.0 * std::sin(0.3 * n + 0.7 * (3 - x)), 1e-3) << n << " " << x;
}

TEST(SinogramFile, ExponentsAndPlainDecimalsRead) {
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "s.txt", "2 2 1.0\n1.5e3 2.5e-1\n-7 .5\n");
  std::unique_ptr<TImage> image(sinogramFromFile(path.toLocal8Bit().constData()));
  ASSERT_TRUE(image);
  const float* d = image->GetArray()->data;
  // Column 0 holds the file's projection 1.
  EXPECT_FLOAT_EQ(d[0], 0.25f);
  EXPECT_FLOAT_EQ(d[1], 1500.0f);
  EXPECT_FLOAT_EQ(d[2], 0.5f);
  EXPECT_FLOAT_EQ(d[3], -7.0f);
}

TEST(SinogramFile, DamagedFilesAreRefusedWithTheirReason) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray text;
    const char* reason;
  };
  const Case cases[] = {
      {"word", "2 2 1\n1 x\n3 4\n", "\"x\" is not a number"},
      {"early", "2 2 1\n1 2 3\n", "ends"},
      {"header", "2 2\n", "ends before the sample interval"},
      {"interval", "2 2 1.0000000000000000\n1 2 3 4\n", "longer than 15 characters"},
      {"value", "1 1 1\n" + QByteArray(64, '1') + "\n", "longer than 63 characters"},
      {"projections", "0 2 1\n", "at least 1"},
      {"samples", "2 -3 1\n1 2\n", "at least 1"},
      {"zero", "1 1 0\n5\n", "greater than 0"},
      {"negative", "1 1 -2\n5\n", "greater than 0"},
      {"huge", "1000000000 1000000000 1\n1 2 3\n", "more than a sinogram can hold"},
      {"long", "100000 100 1\n1 2 3\n", "ends before its 10000000 values"},
      {"count", "2.5 2 1\n1 2 3 4 5\n", "not a whole number"},
  };
  for (const Case& c : cases) {
    const QString path = WriteFile(dir, c.name, c.text);
    const std::string local = path.toLocal8Bit().toStdString();
    std::string error;
    EXPECT_EQ(sinogramFromFile(local.c_str(), &error), nullptr) << c.name;
    EXPECT_EQ(error.rfind("Error reading sinogram file " + local, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    error.clear();
    EXPECT_EQ(reconstructHFBP(local.c_str(), 16, 128, 256, &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(sinogramFromFile(dir.filePath("missing").toLocal8Bit().constData(), &error), nullptr);
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

TEST(BackProjection, FilteredPhantomMatchesScikitImageInverseRadon) {
  const int P = 180, B = 183, N = 129;
  auto sinogram = MakeImage(P, B, ReadFloats(QStringLiteral("sinogram_phantom.f32"), size_t(P) * B));
  const QString references[] = {QStringLiteral("iradon_shepp_logan.f32"), QStringLiteral("iradon_cosine.f32")};
  for (int filter : {0, 1}) {
    const std::vector<float> want = ReadFloats(references[filter], size_t(N) * N);
    std::unique_ptr<TImage> filtered(FilterSinogram(sinogram.get(), filter));
    // Direct, and hierarchical with a split of the odd side.
    for (int base : {N, 64}) {
      std::unique_ptr<TImage> image(reconstructHFBP(filtered.get(), N, base, 256));
      ASSERT_TRUE(image);
      const double rms = RelativeRmsInCircle(Pixels(*image), want, N);
      EXPECT_LT(rms, base == N ? 0.002 : 0.02) << "filter " << filter << " base " << base;
    }
  }
}

TEST(BackProjection, RadonFilterAndBackProjectionReturnTheImageInPlace) {
  // Two Gaussian blobs, one on the centre of the 64 x 64 image (31.5, 31.5),
  // one off it at (42, 22): the Radon transform, the filter and either
  // back-projection (the hierarchical one and the plain one of IRadon) give
  // them back where they were (a half-bin disagreement between the
  // sinogram's bins and a back-projection moved them by half a pixel or
  // more).
  const int n = 64;
  struct Blob {
    double x, y;
  };
  const Blob blobs[] = {{31.5, 31.5}, {42.0, 22.0}};
  std::vector<float> v(size_t(n) * n, 0.0f);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (const Blob& b : blobs)
        v[size_t(y) * n + x] += float(std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (2.0 * 9.0)));
  TImage phantom(n, n, v.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> sinogram(phantom.RadonTransform(180, true));
  ASSERT_TRUE(sinogram);
  std::unique_ptr<TImage> filtered(FilterSinogram(sinogram.get(), 0));
  std::unique_ptr<TImage> hierarchical(reconstructHFBP(filtered.get(), n, 128, 256));
  std::unique_ptr<TImage> plain(filtered->InverseRadonTransform(n, n, true));
  for (const TImage* image : {hierarchical.get(), plain.get()}) {
    ASSERT_TRUE(image);
    const char* what = image == plain.get() ? "IRadon" : "hierarchical";
    const std::vector<float> got = Pixels(*image);
    for (const Blob& b : blobs) {
      double sum = 0.0, sx = 0.0, sy = 0.0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          if ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) > 36.0) continue;
          const double w = std::max(0.0f, got[size_t(y) * n + x]);
          sum += w, sx += w * x, sy += w * y;
        }
      ASSERT_GT(sum, 0.0);
      RecordProperty(std::string(what) + "_blob_shift_x", std::to_string(sx / sum - b.x));
      RecordProperty(std::string(what) + "_blob_shift_y", std::to_string(sy / sum - b.y));
      EXPECT_NEAR(sx / sum, b.x, 0.05) << what << " blob at " << b.x << ", " << b.y;
      EXPECT_NEAR(sy / sum, b.y, 0.05) << what << " blob at " << b.x << ", " << b.y;
    }
  }
}

TEST(BackProjection, HierarchicalStaysCloseToDirectAndIsTheSameOnAnyNumberOfThreads) {
  const int P = 180, B = 725, N = 512;
  auto sinogram = MakeImage(P, B, EllipseSinogram(P, B, 240.0));
  std::unique_ptr<TImage> filtered(FilterSinogram(sinogram.get(), 0));
  std::unique_ptr<TImage> direct(reconstructHFBP(filtered.get(), N, N, N, nullptr, 4));
  std::unique_ptr<TImage> fast(reconstructHFBP(filtered.get(), N, 128, 256, nullptr, 1));
  ASSERT_TRUE(direct && fast);
  EXPECT_LT(RelativeRmsInCircle(Pixels(*fast), Pixels(*direct), N), 0.03);
  for (int threads : {2, 4, 8}) {
    std::unique_ptr<TImage> again(reconstructHFBP(filtered.get(), N, 128, 256, nullptr, threads));
    EXPECT_EQ(Pixels(*again), Pixels(*fast)) << threads << " threads";
  }
}

TEST(BackProjection, OddSizesLeaveNoRowOrColumnEmpty) {
  // A constant sinogram back-projects to a value above 0 at every pixel of
  // the inscribed square.
  const int P = 24, N = 999, B = 1415;
  auto sinogram = MakeImage(P, B, std::vector<float>(size_t(P) * B, 1.0f));
  std::unique_ptr<TImage> image(reconstructHFBP(sinogram.get(), N, 128, 256));
  ASSERT_TRUE(image);
  const float* d = image->GetArray()->data;
  for (int i = 0; i < N; ++i) {
    float rowMin = 1e30f, columnMin = 1e30f;
    for (int j = 0; j < N; ++j) {
      rowMin = std::min(rowMin, d[size_t(i) * N + j]);
      columnMin = std::min(columnMin, d[size_t(j) * N + i]);
    }
    ASSERT_GT(rowMin, 0.0f) << "row " << i;
    ASSERT_GT(columnMin, 0.0f) << "column " << i;
  }
}

TEST(BackProjection, SamplePositionsInterpolateAndEmptyInputsAreRefused) {
  // One projection of 4 samples: pixels of a 1-wide row read sample positions
  // d = x cos(pi/2) + y sin(pi/2) + 1.5 = y + 1.5.
  std::vector<float> samples = {2.0f, 4.0f, 8.0f, 16.0f};
  auto sinogram = MakeImage(1, 4, samples);
  std::unique_ptr<TImage> image(reconstructHFBP(sinogram.get(), 6, 128, 256));
  ASSERT_TRUE(image);
  const float* d = image->GetArray()->data;
  // Row i of 6 lies at y = i - 2.5: d = i - 1 (row 0 at -1 gets nothing).
  const float want[] = {0.0f, 2.0f, 4.0f, 8.0f, 16.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d[i * 6], want[i] * kPi, 1e-4) << i;

  // Base sizes of 0 or below split down to single pixels and end.
  auto two = MakeImage(2, 9, std::vector<float>(18, 1.0f));
  for (int base : {0, -5}) {
    std::unique_ptr<TImage> pixels(reconstructHFBP(two.get(), 7, base, base));
    ASSERT_TRUE(pixels) << base;
  }
  std::string error;
  EXPECT_EQ(reconstructHFBP(sinogram.get(), 0, 128, 256, &error), nullptr);
  EXPECT_NE(error.find("at least 1"), std::string::npos);
  TImage empty(0, 0, nullptr, 90.0f, FloatData);
  EXPECT_EQ(reconstructHFBP(&empty, 16, 128, 256, &error), nullptr);
  EXPECT_EQ(error, "The sinogram is empty");
  EXPECT_EQ(FilterSinogram(nullptr, 0, &error), nullptr);
}

TEST(BackProjectionKernels, ValuesAtTheirDefiningPoints) {
  const struct {
    const char* what;
    float got, want;
  } cases[] = {
      {"nu", nu(5.0f, 1.0f, 2.0f, 3.0f, 0.5f), 5.0f - (0.5f + 6.0f)},
      {"weight", weight(2.25f, 2), 0.75f},
      {"theta", myTheta(0, 4), float(kPi / 2)},
      {"theta of 2 of 4", myTheta(2, 4), float(kPi)},
      {"nearest at -1/2", myRadialIntp0(-0.5f), 1.0f},
      {"nearest at 1/2", myRadialIntp0(0.5f), 0.0f},
      {"linear", myRadialIntp1(-0.25f), 0.75f},
      {"linear outside", myRadialIntp1(1.0f), 0.0f},
      {"Lagrange at 0", myRadialIntp2(0.0f), 1.0f},
      {"Lagrange at 1", myRadialIntp2(1.0f), 0.0f},
      {"Lagrange at 1/2", myRadialIntp2(0.5f), 0.5625f},
      {"Lagrange at -3/2", myRadialIntp2(-1.5f), -0.0625f},
      {"smoothed cubic at 0", myRadialIntp3(0.0f), 1.0f},
      {"smoothed cubic is even", myRadialIntp3(-1.5f), myRadialIntp3(1.5f)},
      {"smoothed cubic at 2", myRadialIntp3(2.0f), 0.0f},
      {"sinc at 0", mySincIntp(0.0f), 1.0f},
      {"sinc at 1", mySincIntp(1.0f), 0.0f},
      {"angular", myAngularIntp(0.0f) + myAngularIntp(1.0f), 0.75f},
      {"angular 2 at 0", myAngularIntp2(0.0f), 1.0f},
      {"footprint", mySp(0.5f, -0.5f) + mySp(0.51f, 0.0f), 1.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-6) << c.what;
}
