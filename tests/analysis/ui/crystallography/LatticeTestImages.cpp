#include "tests/analysis/ui/crystallography/LatticeTestImages.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>

#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "image/TImage.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

struct Coefficient {
  int h, k;
  double re, im;
};

struct GroupData {
  CrystalLattice lattice;
  std::vector<Coefficient> coefficients;
};

GroupData readGroup(int group) {
  GroupData data;
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/lattice_window_images.txt")));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return data;
  QTextStream in(&file);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().trimmed().split(' ');
    if (f.size() == 8 && f[0] == "group") {
      inGroup = f[1].toInt() == group;
      if (inGroup) data.lattice = {f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()};
    } else if (inGroup && f.size() == 4) {
      data.coefficients.push_back({f[0].toInt(), f[1].toInt(), f[2].toDouble(), f[3].toDouble()});
    }
  }
  return data;
}

} // namespace

void LatticeGlobalsTest::SetUp() {
  TestApplication();
  mPeakForm = gPeakForm;
  mAperture = gDiffractionAperture;
}

void LatticeGlobalsTest::TearDown() {
  gPeakForm = PeakForm(mPeakForm);
  gDiffractionAperture = mAperture;
}

std::unique_ptr<TImage> SpotTransform(int n, const std::vector<std::pair<int, int>>& frequencies, float calibration,
                                      int unit) {
  std::vector<float> pixels(size_t(n) * size_t(n), 1.0f);
  for (auto [fx, fy] : frequencies)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) pixels[size_t(y * n + x)] += float(std::cos(kTwoPi * (fx * x + fy * y) / n));
  auto image = std::make_unique<TImage>(n, n, pixels.data(), 90.0f, FloatData);
  image->FFT();
  image->mCalibrationX = image->mCalibrationY = calibration;
  image->mCalibrationUnit = unit;
  return image;
}

CrystalLattice PlaneGroupLattice(int group) { return readGroup(group).lattice; }

std::unique_ptr<TImage> PlaneGroupImage(int group, int n, const CrystalLattice* lattice,
                                        const std::vector<std::pair<int, int>>& dropped, int maxIndex) {
  const GroupData data = readGroup(group);
  const CrystalLattice l = lattice ? *lattice : data.lattice;
  std::vector<double> pixels(size_t(n) * size_t(n), 1.0);
  const size_t side = static_cast<size_t>(n);
  std::vector<double> cx(side), sx(side), cy(side), sy(side);
  for (const Coefficient& c : data.coefficients) {
    const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](auto p) {
      return (p.first == c.h && p.second == c.k) || (p.first == -c.h && p.second == -c.k);
    });
    if (drop || std::abs(c.h) > maxIndex || std::abs(c.k) > maxIndex) continue;
    const double gx = c.h * l.ux + c.k * l.vx, gy = c.h * l.uy + c.k * l.vy;
    for (int i = 0; i < n; ++i) {
      cx[size_t(i)] = std::cos(kTwoPi * gx * i / n), sx[size_t(i)] = std::sin(kTwoPi * gx * i / n);
      cy[size_t(i)] = std::cos(kTwoPi * gy * i / n), sy[size_t(i)] = std::sin(kTwoPi * gy * i / n);
    }
    // cos(a + b) and sin(a + b) from the separable parts.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const size_t xi = size_t(x), yi = size_t(y);
        const double cosA = cx[xi] * cy[yi] - sx[xi] * sy[yi], sinA = sx[xi] * cy[yi] + cx[xi] * sy[yi];
        pixels[yi * size_t(n) + xi] += 2.0 * (c.re * cosA - c.im * sinA);
      }
  }
  std::vector<float> values(pixels.begin(), pixels.end());
  return std::make_unique<TImage>(n, n, values.data(), 90.0f, FloatData);
}

void MarkTwoSpots(QWidget* form, TLatticeImageWidget* view, const CrystalLattice& l, int h1, int k1, int h2, int k2) {
  const double c = view->GetImage()->mWidth / 2.0;
  auto click = [view](double x, double y) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(view->ObjectToScreenX(x))), int(std::lround(view->ObjectToScreenY(y)))));
  };
  click(c + h1 * l.ux + k1 * l.vx, c + h1 * l.uy + k1 * l.vy);
  click(c + h2 * l.ux + k2 * l.vx, c + h2 * l.uy + k2 * l.vy);
  EXPECT_TRUE(view->crispRecord && view->crispRecord->spot1Marked && view->crispRecord->spot2Marked);
  const char* fields[4] = {"g1h", "g1k", "g2h", "g2k"};
  const int values[4] = {h1, k1, h2, k2};
  for (int i = 0; i < 4; ++i) form->findChild<QLineEdit*>(QString::fromLatin1(fields[i]))->setText(QString::number(values[i]));
}

void RunCheckScript(const QStringList& arguments) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), arguments);
  ASSERT_TRUE(python.waitForFinished(60000));
  const QString output = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitCode() == 77) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(python.exitCode(), 0) << output.toStdString();
}
