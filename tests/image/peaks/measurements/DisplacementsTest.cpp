// Displacement lists: pairing with lattice points, the sort, plane averages
// and derivatives, the displacements file (read back with numpy where it is
// installed), the arrows, and the angular projection test.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/TPeakArray.h"
#include "image/peaks/Displacements.h"
#include "tests/image/peaks/measurements/MeasurementTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr double kDisplacementPi = 3.14159265358979323846;

// The displacement settings as they start, restored afterwards.
class DisplacementSettings : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    gTolerance = 0.3f;
    gDoAveragePlanes = false;
    gAveragePlane = 0;
    gAverageXDirection = 0;
    gAverageYDirection = 1;
    gCalculateDerivatives = 0;
    gSaveDisplacements = false;
    gCreateDisplacementVectors = true;
    gUseDisplacementArrows = true;
    gDisplacementPlotType = 0;
    gDisplacementScale = 10.0f;
    gDisplacementLowerLimit = 0.0f;
    gDisplacementUpperLimit = 10.0f;
    gInvertYCoordinate = false;
    gHeight = 0;
  }

  Lattice2D square{10, 0, 0, 10, 0, 0};

  // Pairs the peaks; returns the number of pairs.
  long pair(std::vector<LatticePeak>& peaks, std::vector<LatticePeak>& ideal, std::vector<LatticePeak>& measured) {
    ideal.assign(peaks.size(), {});
    measured.assign(peaks.size(), {});
    long count = long(peaks.size());
    CreateDisplacementList(peaks.data(), ideal.data(), measured.data(), &count, &square);
    return count;
  }

  static QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(DisplacementSettings, PairsSortAndTheExtremes) {
  std::vector<LatticePeak> peaks = {{21, 9, 0, 0}, {25, 5, 0, 0}}, ideal, measured;
  ASSERT_EQ(pair(peaks, ideal, measured), 1);
  EXPECT_EQ(measured[0].n, 2);
  EXPECT_EQ(measured[0].m, 1);
  EXPECT_EQ(ideal[0].x, 20.0);
  EXPECT_EQ(ideal[0].y, 10.0);
  EXPECT_NEAR(gDisplacementMax, std::sqrt(2.0), 1e-6);
  EXPECT_EQ(gMinN, 2);
  EXPECT_EQ(gMaxM, 1);

  peaks = {{10.5, 10, 0, 0}, {0.2, 10, 0, 0}, {20, 0.1, 0, 0}, {19.9, 20, 0, 0}, {0, 20.1, 0, 0}};
  const long n = pair(peaks, ideal, measured);
  ASSERT_EQ(n, 5);
  SortDisplacements(measured.data(), ideal.data(), n);
  const int expected[5][2] = {{2, 0}, {0, 1}, {1, 1}, {0, 2}, {2, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(measured[size_t(i)].n, expected[i][0]) << i;
    EXPECT_EQ(measured[size_t(i)].m, expected[i][1]) << i;
    EXPECT_EQ(ideal[size_t(i)].n, measured[size_t(i)].n);
    EXPECT_EQ(ideal[size_t(i)].m, measured[size_t(i)].m);
  }
  // A lattice without area pairs nothing.
  Lattice2D flat{10, 0, 20, 0, 0, 0};
  long count = 5;
  CreateDisplacementList(peaks.data(), ideal.data(), measured.data(), &count, &flat);
  EXPECT_EQ(count, 0);
}

TEST_F(DisplacementSettings, FileLinesAndTheInvertedY) {
  QTemporaryDir folder;
  std::vector<LatticePeak> peaks = {{21, 9, 0, 0}}, ideal, measured;
  const long n = pair(peaks, ideal, measured);
  const QString path = folder.filePath("displacements.txt");
  ASSERT_TRUE(WriteDisplacements(path.toUtf8().constData(), measured.data(), ideal.data(), nullptr, n));
  EXPECT_EQ(fileText(path), QByteArray("Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\n"
                                       "20.000000\t10.000000\t21.000000\t9.000000\t1.000000\t-1.000000\t1.414214\t2\t1\n"));
  gInvertYCoordinate = true;
  gHeight = 100;
  ASSERT_TRUE(WriteDisplacements(path.toUtf8().constData(), measured.data(), ideal.data(), nullptr, n));
  EXPECT_TRUE(fileText(path).endsWith("20.000000\t89.000000\t21.000000\t90.000000\t1.000000\t1.000000\t1.414214\t2\t1\n"));

  // Through the file question: a cancel writes nothing, a folder that does
  // not exist is told to the user.
  CapturingMessageSink sink;
  SaveFileChooser previous = SetSaveFileChooser([](const QString&, const QString&, unsigned) { return QString(); });
  EXPECT_FALSE(SaveDisplacements(measured.data(), ideal.data(), nullptr, n));
  EXPECT_TRUE(sink.messages().isEmpty());
  const QString missing = folder.filePath("no/such/folder/displacements.txt");
  SetSaveFileChooser([&](const QString& prompt, const QString& name, unsigned kind) {
    EXPECT_EQ(prompt, "Save Displacement Lists as:");
    EXPECT_EQ(name, "displacements.txt");
    EXPECT_EQ(kind, FourCharCode("TEXT"));
    return missing;
  });
  EXPECT_FALSE(SaveDisplacements(measured.data(), ideal.data(), nullptr, n));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing the displacement lists"));
  SetSaveFileChooser(previous);
}

// A field δx = 0.5·sin(2πm/8) along the rows m, with a ±0.05 ripple that
// averages out along each row: the plane averages recover it, the
// derivatives are the steps between rows, and the file has the plane
// columns, dr = hypot(dx, dy) on every row (read with numpy).
TEST_F(DisplacementSettings, PlaneAveragesDerivativesAndTheAveragedFile) {
  std::vector<LatticePeak> peaks, ideal, measured;
  auto field = [](int m) { return 0.5 * std::sin(2 * kDisplacementPi * m / 8); };
  for (int m = 0; m < 16; ++m)
    for (int n = 0; n < 10; ++n)
      peaks.push_back({10.0 * n + field(m) + (n % 2 ? 0.05 : -0.05), 10.0 * m + 0.02 * (n - 4.5), 0, 0});
  const long count = pair(peaks, ideal, measured);
  ASSERT_EQ(count, 160);
  SortDisplacements(measured.data(), ideal.data(), count);
  gDoAveragePlanes = true;
  gAverageXDirection = 1;
  gAverageYDirection = 0;
  gCalculateDerivatives = 1;
  ASSERT_EQ(PlaneCount(), 16);
  std::vector<AverageList> averages(static_cast<size_t>(PlaneCount()));
  CreateAverageDisplacementList(ideal.data(), measured.data(), averages.data(), count);
  for (int m = 0; m < 16; ++m) {
    EXPECT_NEAR(averages[size_t(m)].dx, field(m), 0.01) << m;
    EXPECT_EQ(averages[size_t(m)].dy, 0.0f);  // the y component is left out
    EXPECT_EQ(averages[size_t(m)].count, 10);
    const double step = m < 15 ? field(m + 1) - field(m) : 0.0;
    EXPECT_NEAR(averages[size_t(m)].ddx, step, 0.01) << m;
  }

  QTemporaryDir folder;
  const QString path = folder.filePath("averaged.txt");
  ASSERT_TRUE(WriteDisplacements(path.toUtf8().constData(), measured.data(), ideal.data(), averages.data(), count));
  const QByteArray text = fileText(path);
  EXPECT_TRUE(text.startsWith("Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\t<dx>along a,n\t<dy>along a,n\t"
                              "<ddx>\t<ddy>\n"));
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import sys, numpy\n"
                                    "a = numpy.loadtxt(sys.argv[1], delimiter='\\t', skiprows=1)\n"
                                    "ok = numpy.allclose(a[:, 6], numpy.hypot(a[:, 4], a[:, 5]), atol=2e-6)\n"
                                    "print(a.shape[0], a.shape[1], int(ok))\n",
                                    path});
  if (!python.waitForFinished(20000) || python.exitCode() != 0) GTEST_SKIP() << "python3-numpy is not available";
  EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).trimmed(), "160 13 1");
}

TEST_F(DisplacementSettings, ArrowsWithinTheLimits) {
  std::vector<LatticePeak> peaks = {{20.5, 10, 0, 0}, {40, 32, 0, 0}, {60.05, 50, 0, 0}}, ideal, measured;
  gTolerance = 0.5f;  // the second peak lies 0.2 lattice units away
  const long n = pair(peaks, ideal, measured);
  ASSERT_EQ(n, 3);
  gDisplacementLowerLimit = 0.1f;
  gDisplacementUpperLimit = 1.0f;
  std::unique_ptr<TLineArray> arrows(CreateDisplacementVectors(measured.data(), ideal.data(), n));
  // The displacement of 2 pixels is above the upper limit, that of 0.05 below the lower one.
  ASSERT_EQ(arrows->Lines().NumberOfObjectsOfType(FourCharCode("arow")), 1);
  auto* arrow = dynamic_cast<TLine*>(arrows->Lines().GetListObject(0));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->mEnd1.x, 20.0);
  EXPECT_EQ(arrow->mEnd1.y, 10.0);
  EXPECT_EQ(arrow->mEnd2.x, 25.0);
  EXPECT_EQ(arrow->mEnd2.y, 10.0);
  EXPECT_EQ(arrow->mColor.red, 1.0f);
  EXPECT_FALSE(arrow->IsSelected());

  gUseDisplacementArrows = false;
  gDisplacementUpperLimit = 10.0f;
  std::unique_ptr<TLineArray> lines(CreateDisplacementVectors(measured.data(), ideal.data(), n));
  EXPECT_EQ(lines->Lines().NumberOfObjectsOfType(FourCharCode("line")), 2);

  // Plot type 1 without plane averaging: the averages are made for the drawing.
  gDisplacementPlotType = 1;
  gDoAveragePlanes = false;
  gAverageXDirection = 1;
  gUseDisplacementArrows = true;
  TPeakArray array(3);
  for (int i = 0; i < 3; ++i) array.x[size_t(i)] = float(peaks[size_t(i)].x), array.y[size_t(i)] = float(peaks[size_t(i)].y);
  Lattice2D lattice = square;
  DisplacementAnalysis analysis = RunDisplacementAnalysis(&array, lattice);
  ASSERT_TRUE(analysis.vectors);
  EXPECT_FALSE(analysis.averages.empty());
  EXPECT_GT(analysis.vectors->Lines().NumberOfObjectsOfType(FourCharCode("arow")), 0);
  gCreateDisplacementVectors = false;
  EXPECT_FALSE(RunDisplacementAnalysis(&array, lattice).vectors);
}

TEST(AngularProjection, RaysHistogramAndBackground) {
  // A ring of radius 20 about the centre of a 64 × 64 image, brighter along
  // one direction.
  auto image = MeasureImageOf(64, 64, [](int x, int y) {
    const double r = std::hypot(x - 32.0, y - 32.0);
    return float(std::fabs(r - 20.0) < 1.5 ? (std::fabs(y - 32.0) < 3 ? 10.0 : 0.2) : 0.0);
  });
  TImage* polar = nullptr;
  TImage* histogram = nullptr;
  TestAngularProjection(image.get(), &polar, &histogram);
  ASSERT_TRUE(polar && histogram);
  std::unique_ptr<TImage> ownPolar(polar), ownHistogram(histogram);
  EXPECT_EQ(polar->Width(), 32);
  EXPECT_EQ(polar->Height(), 64);
  EXPECT_EQ(histogram->Width(), 8);
  EXPECT_EQ(histogram->Height(), 32);
  // Every value of every radius is counted once, the largest in the last bin.
  const float* h = histogram->GetArray()->data;
  for (int j = 0; j < 32; ++j) {
    float total = 0.0f;
    for (int b = 0; b < 8; ++b) total += h[j * 8 + b];
    EXPECT_EQ(total, 64.0f) << j;
  }
  EXPECT_GT(h[20 * 8 + 7], 0.0f);
  // The bright direction survives the background at radius 20; the empty
  // radii become 0.
  const float* p = polar->GetArray()->data;
  float brightest = 0.0f;
  for (int i = 0; i < 64; ++i) brightest = std::max(brightest, p[i * 32 + 20]);
  EXPECT_GT(brightest, 5.0f);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i * 32 + 5], 0.0f);
}

} // namespace
