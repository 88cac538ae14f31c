// The image comparisons of the reconstructions: the chi-square of a fit and
// the largest normalised cyclic cross-correlation, against numpy.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/reconstruction/ImageComparison.h"
#include "core/numeric/Rectangles.h"
#include "image/TImage.h"

namespace {

constexpr int kComparedWidth = 24, kComparedHeight = 16;

std::vector<float> ComparisonTexture(double phase) {
  std::vector<float> v(size_t(kComparedWidth) * kComparedHeight);
  for (int y = 0; y < kComparedHeight; ++y)
    for (int x = 0; x < kComparedWidth; ++x)
      v[size_t(y) * kComparedWidth + x] = float(3.0 + std::sin(0.7 * x + phase) * std::cos(0.45 * y) + 0.3 * std::sin(1.9 * x * y + phase));
  return v;
}

std::unique_ptr<TImage> ComparisonImage(const std::vector<float>& v) {
  return std::make_unique<TImage>(kComparedWidth, kComparedHeight, v.data(), 0.0f, FloatData);
}

// b(x, y) = k · a(x − dx, y − dy), cyclically.
std::vector<float> ScaledCyclicShift(const std::vector<float>& a, float k, int dx, int dy) {
  std::vector<float> b(a.size());
  for (int y = 0; y < kComparedHeight; ++y)
    for (int x = 0; x < kComparedWidth; ++x) b[size_t((y + dy) % kComparedHeight) * kComparedWidth + (x + dx) % kComparedWidth] = k * a[size_t(y) * kComparedWidth + x];
  return b;
}

// What numpy makes of two images saved as float32: the normalised circular
// correlation's maximum and the chi-square over [top:bottom, left:right].
std::vector<double> NumpyComparison(const std::vector<float>& a, const std::vector<float>& b, const TRect& r) {
  QTemporaryDir dir;
  for (const auto& [name, v] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(reinterpret_cast<const char*>(v->data()), qint64(v->size() * sizeof(float)));
  }
  const char* script =
      "import sys, numpy as np\n"
      "d, h, w, l, t, r, b = sys.argv[1], *map(int, sys.argv[2:])\n"
      "A = np.fromfile(d + '/a', np.float32).astype(float).reshape(h, w)\n"
      "B = np.fromfile(d + '/b', np.float32).astype(float).reshape(h, w)\n"
      "c = np.fft.ifft2(np.conj(np.fft.fft2(A)) * np.fft.fft2(B)).real / np.linalg.norm(A) / np.linalg.norm(B)\n"
      "s = A.std() / B.std()\n"
      "chi = (((A - s * B - (A.mean() - s * B.mean())) / (0.1 * A.std()))[t:b, l:r] ** 2).mean()\n"
      "print(repr(c.max()), repr(chi))\n";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, dir.path(), QString::number(kComparedHeight), QString::number(kComparedWidth),
                                    QString::number(r.left), QString::number(r.top), QString::number(r.right),
                                    QString::number(r.bottom)});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
  std::vector<double> values;
  for (const QByteArray& word : python.readAllStandardOutput().simplified().split(' ')) values.push_back(word.toDouble());
  return values;
}

}  // namespace

TEST(ImageComparison, CrossCorrelationCoefficientFindsTheCyclicShift) {
  const std::vector<float> a = ComparisonTexture(0.0);
  auto ia = ComparisonImage(a);
  const struct {
    float k;
    int dx, dy;
  } shifts[] = {{1.0f, 0, 0}, {2.5f, 5, 3}, {0.01f, 23, 15}};
  for (const auto& s : shifts) {
    auto ib = ComparisonImage(ScaledCyclicShift(a, s.k, s.dx, s.dy));
    EXPECT_NEAR(ComputeCrossCorrelationCoefficient(ia.get(), ib.get(), nullptr), 1.0, 1e-5) << s.dx << "," << s.dy;
  }
  // Two different images: below 1, and what numpy finds.
  const std::vector<float> b = ComparisonTexture(1.3);
  auto ib = ComparisonImage(b);
  const float xcc = ComputeCrossCorrelationCoefficient(ia.get(), ib.get(), nullptr);
  EXPECT_LT(xcc, 0.9999f);
  const std::vector<double> numpy = NumpyComparison(a, b, TRect(0, 0, kComparedWidth, kComparedHeight));
  if (numpy.size() != 2) GTEST_SKIP() << "no numpy";
  EXPECT_NEAR(xcc, numpy[0], 1e-5);
}

TEST(ImageComparison, ChiSquareIsTheFitOfTheSecondOntoTheFirst) {
  const std::vector<float> a = ComparisonTexture(0.0), b = ComparisonTexture(0.4);
  auto ia = ComparisonImage(a), ib = ComparisonImage(b);
  // A scaled and offset copy fits exactly.
  std::vector<float> fit(a);
  for (float& v : fit) v = 4.0f * v - 7.0f;
  auto ifit = ComparisonImage(fit);
  EXPECT_NEAR(ComputeImageChiSquare(ia.get(), ifit.get(), static_cast<TRect*>(nullptr), RealImaginary), 0.0, 1e-6);
  // A constant image divides by nothing.
  auto flat = ComparisonImage(std::vector<float>(a.size(), 2.0f));
  EXPECT_TRUE(std::isfinite(ComputeImageChiSquare(flat.get(), ia.get(), static_cast<TRect*>(nullptr), RealImaginary)));
  EXPECT_TRUE(std::isfinite(ComputeImageChiSquare(ia.get(), flat.get(), static_cast<TRect*>(nullptr), RealImaginary)));
  EXPECT_NEAR(ComputeImageChiSquare(flat.get(), flat.get(), static_cast<TRect*>(nullptr), RealImaginary), 0.0, 1e-12);

  TRect area(3, 2, 20, 11);
  const float chi = ComputeImageChiSquare(ia.get(), ib.get(), &area, RealImaginary);
  EXPECT_GT(chi, 1.0f);
  const std::vector<double> numpy = NumpyComparison(a, b, area);
  if (numpy.size() != 2) GTEST_SKIP() << "no numpy";
  EXPECT_NEAR(chi, numpy[1], 1e-5 * numpy[1]);
}
