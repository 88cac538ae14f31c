// The lattice mask: its discs on real-space and transform images, the
// counts that span the drawn vectors, the info text, the radius drag, the
// Alt edits (counts stay at 1 or more), the soft rim, and the refinement
// of its basis against the transform of a synthetic lattice image.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TLatticeMask.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/TLattice.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace lattice_mask_test {

TImage* gLatticeShownImage = nullptr;

class LatticeSurface : public TObjectSurface {
public:
  QWidget* SurfaceWidget() override { return nullptr; }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return QPointF(0, 0); }
};

QMouseEvent LatticeMouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QMouseEvent(type, at, at, Qt::LeftButton, Qt::LeftButton, modifiers);
}

class LatticeMaskTest : public ::testing::Test {
protected:
  void Show(std::unique_ptr<TImage> shown) {
    EnsureGuiApplication();
    image = std::move(shown);
    gLatticeShownImage = image.get();
    SetMaskSurfaceImageQuery([](TObjectSurface*) { return gLatticeShownImage; });
  }
  void ShowBlank(int w, int h, bool fourier = false) {
    std::vector<float> zeros(size_t(w) * h, 0.0f);
    auto blank = std::make_unique<TImage>(w, h, zeros.data(), 1.0f, FloatData);
    blank->mRealSpace = !fourier;
    Show(std::move(blank));
  }
  void TearDown() override {
    SetMaskSurfaceImageQuery(nullptr);
    gLatticeShownImage = nullptr;
  }
  std::vector<float> Weights(TMask& mask) {
    std::unique_ptr<TArray> a(mask.GetMask(image.get()));
    return a ? std::vector<float>(a->data, a->data + a->count) : std::vector<float>{};
  }
  std::string Info(TMask& mask) {
    char text[256] = {};
    mask.GetObjectInfoText(text);
    return text;
  }

  LatticeSurface surface;
  std::unique_ptr<TImage> image;
};

TEST_F(LatticeMaskTest, DiscsStrictlyInsideTheBorder) {
  ShowBlank(512, 512);
  TLatticeMask mask(&surface);
  EXPECT_EQ(mask.kind, uint32_t(kLatticeMaskKind));
  EXPECT_EQ(mask.BasisA().x, 64.0);
  EXPECT_EQ(mask.BasisB().y, -64.0);
  const std::vector<float> w = Weights(mask);
  ASSERT_EQ(w.size(), 512u * 512u);
  auto at = [&](int x, int y) { return w[size_t(y) * 512 + x]; };
  // Discs of radius 5 about (256 + 64i, 256 − 64j) for coordinates strictly
  // between 5 and 507: 7 × 7 discs of 81 pixels each.
  double sum = 0;
  for (float v : w) sum += v;
  EXPECT_EQ(sum, 49.0 * 81.0);
  EXPECT_EQ(at(64, 64), 1.0f);
  EXPECT_EQ(at(69, 64), 1.0f);
  EXPECT_EQ(at(70, 64), 0.0f);
  EXPECT_EQ(at(448, 448), 1.0f);
  EXPECT_EQ(at(0, 256), 0.0f);    // on the border: left out
  EXPECT_EQ(at(256, 0), 0.0f);
  EXPECT_EQ(at(256, 256), 1.0f);
  EXPECT_EQ(Info(mask), "Lattice Mask: \nU=64.00Px V=64.00Px\nGa=90.00 Deg");

  // Opaque: the exact complement.
  mask.opaque = 1;
  const std::vector<float> blocked = Weights(mask);
  for (size_t i = 0; i < w.size(); i += 97) ASSERT_EQ(blocked[i], 1.0f - w[i]);
}

TEST_F(LatticeMaskTest, CountsSpanTheDrawnVectors) {
  ShowBlank(256, 192, true);
  TLatticeMask one(&surface);
  one.vectorU.x = 40, one.vectorU.y = 6;
  one.vectorV.x = -5, one.vectorV.y = 30;
  TLatticeMask two(one);
  two.vectorU.x = 80, two.vectorU.y = 12;
  two.numLatticeVectorsU = 2;
  EXPECT_EQ(Weights(one), Weights(two));
  EXPECT_EQ(Info(one), Info(two));
  EXPECT_NE(Info(one).find("U=40.45Px"), std::string::npos) << Info(one);
  // On a transform the disc about the centre is the zero frequency, element (0, 0).
  const std::vector<float> w = Weights(one);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[size_t(6) * 256 + 40], 1.0f);
}

TEST_F(LatticeMaskTest, AltEditsDragsAndTheSoftRim) {
  ShowBlank(128, 128);
  TLatticeMask mask(&surface);
  const QPointF endU(64 + 16, 64), endV(64, 64 - 16);
  QMouseEvent raise = LatticeMouse(QEvent::MouseButtonPress, endU);
  mask.EditMask(&raise);
  EXPECT_EQ(mask.numLatticeVectorsU, 2);
  EXPECT_EQ(mask.BasisA().x, 8.0);
  QMouseEvent lower = LatticeMouse(QEvent::MouseButtonPress, endU, Qt::ShiftModifier);
  mask.EditMask(&lower);
  mask.EditMask(&lower);
  EXPECT_EQ(mask.numLatticeVectorsU, 1);  // never below 1
  QMouseEvent onV = LatticeMouse(QEvent::MouseButtonPress, endV + QPointF(2, 2));
  mask.EditMask(&onV);
  EXPECT_EQ(mask.numLatticeVectorsV, 2);

  // The radius handle dragged onto the centre stops the radius at 1.
  QPoint handle(64 + 5, 64);
  ASSERT_TRUE(mask.InMask(handle));
  EXPECT_EQ(mask.partCode, 5);
  QMouseEvent move = LatticeMouse(QEvent::MouseMove, QPointF(64, 64));
  mask.mouseMoveEvent(&move, 0);
  EXPECT_EQ(mask.spotRadius, 1.0f);
  // The vector ends are handles, the shaft is the body.
  QPoint tip = endU.toPoint();
  ASSERT_TRUE(mask.InMask(tip));
  EXPECT_EQ(mask.partCode, 10);
  QPoint shaft(72, 65);
  ASSERT_TRUE(mask.InMask(shaft));
  EXPECT_EQ(mask.partCode, 1);

  // The soft rim only with the box ticked; clipped to [0, 1].
  mask.spotRadius = 4.5f;
  mask.edgeWidth = 3;
  mask.useSoftEdge = false;
  const std::vector<float> hard = Weights(mask);
  mask.useSoftEdge = true;
  const std::vector<float> soft = Weights(mask);
  EXPECT_EQ(hard[size_t(64) * 128 + 64 + 6], 0.0f);
  EXPECT_GT(soft[size_t(64) * 128 + 64 + 6], 0.0f);
  for (float v : soft) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

// The transform of a lattice image of known reciprocal basis: the
// refinement recovers it from a rough start (its peaks are whole pixels, so
// the basis comes from the many peaks inside the aperture) and logs both
// passes with the root-mean-square deviation of the peaks it used.
TEST_F(LatticeMaskTest, RefineRecoversTheBasisAndLogsTheTrueRms) {
  const int n = 512;
  const double ax = 16.3, ay = 2.1, bx = -3.2, by = 14.7;
  std::vector<std::complex<double>> field(size_t(n) * n);
  std::vector<std::complex<double>> row(static_cast<size_t>(n)), column(static_cast<size_t>(n));
  for (int h = -9; h <= 9; ++h)
    for (int k = -9; k <= 9; ++k) {
      const double gx = h * ax + k * bx, gy = h * ay + k * by, g = std::hypot(gx, gy);
      if ((h == 0 && k == 0) || g > 120.0) continue;
      const double amplitude = 1.0 / (1.0 + 0.02 * g);
      for (int i = 0; i < n; ++i) {
        row[size_t(i)] = std::polar(1.0, 2.0 * M_PI * gx * i / n);
        column[size_t(i)] = std::polar(amplitude, 2.0 * M_PI * gy * i / n);
      }
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) field[size_t(y) * n + x] += column[size_t(y)] * row[size_t(x)];
    }
  std::vector<float> pixels(size_t(n) * n);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = float(field[i].real());
  auto real = std::make_unique<TImage>(n, n, pixels.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> transform(real->FourierTransform());
  ASSERT_TRUE(transform->mFourierOfRealImage);
  Show(std::move(transform));
  TLatticeMask mask(&surface);
  // Drawn over two steps along U, one along V, a few tenths of a pixel off.
  mask.vectorU.x = 2 * 16.1, mask.vectorU.y = 2 * 2.3;
  mask.numLatticeVectorsU = 2;
  mask.vectorV.x = -3.0, mask.vectorV.y = 14.5;
  CapturingMessageSink sink;
  mask.Refine();
  const FPoint a = mask.BasisA(), b = mask.BasisB();
  EXPECT_NEAR(a.x, ax, 1e-3 * std::hypot(ax, ay));
  EXPECT_NEAR(a.y, ay, 1e-3 * std::hypot(ax, ay));
  EXPECT_NEAR(b.x, bx, 1e-3 * std::hypot(bx, by));
  EXPECT_NEAR(b.y, by, 1e-3 * std::hypot(bx, by));
  EXPECT_NEAR(mask.vectorU.x, 2 * a.x, 1e-6);

  const QString log = sink.log();
  const QRegularExpression line("Second Pass rms-deviation for (\\d+) peaks on lattice = ([0-9.]+)");
  ASSERT_TRUE(log.contains("First Pass rms-deviation for ")) << log.toStdString();
  const QRegularExpressionMatch m = line.match(log);
  ASSERT_TRUE(m.hasMatch()) << log.toStdString();
  const int peaks = m.captured(1).toInt();
  const double logged = m.captured(2).toDouble();
  EXPECT_GT(peaks, 100);
  // The same search with the refined lattice: √(Σd²/m) over its peaks.
  std::unique_ptr<TImage> work(TLatticeMask::PeakSearchImage(gLatticeShownImage));
  TVector o, u, v;
  o.x = n / 2, o.y = n / 2, u.x = a.x, u.y = a.y, v.x = b.x, v.y = b.y;
  TLattice refined(o, u, v);
  work->ApplyAnnularMask(0, short(n / 4), 0, false, false);
  std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(work.get(), &refined, short(4)));
  ASSERT_TRUE(list);
  EXPECT_NEAR(list->NumberOfPeaks(), peaks, 2);
  const int found = list->NumberOfPeaks();
  // Over the peaks the fit accepts: both lattice coordinates within 0.05 of
  // whole numbers.
  double sum = 0;
  int accepted = 0;
  const double det = a.x * b.y - a.y * b.x;
  for (int i = 0; i < found; ++i) {
    const TPeak& p = *list->GetPeak(i);
    const double px = p.x - o.x, py = p.y - o.y;
    const double h = (b.y * px - b.x * py) / det, k = (a.x * py - a.y * px) / det;
    const int H = inear(h), K = inear(k);
    if (std::fabs(h - H) >= 0.05 || std::fabs(k - K) >= 0.05) continue;
    const double dx = px - (H * a.x + K * b.x), dy = py - (H * a.y + K * b.y);
    sum += dx * dx + dy * dy;
    ++accepted;
  }
  ASSERT_GT(accepted, 100);
  // Whole-pixel peaks lie about 0.4 pixels from the lattice: far from the
  // fit residual √(Σd²)/m, which is smaller by √m.
  const double rms = std::sqrt(sum / accepted);
  EXPECT_GT(rms, 0.2);
  EXPECT_NEAR(logged, rms, 0.05 * rms);
}

TEST_F(LatticeMaskTest, RefineLeavesMasksOnOtherImagesAlone) {
  ShowBlank(64, 64);
  TLatticeMask mask(&surface);
  const TVector before = mask.vectorU;
  CapturingMessageSink sink;
  mask.Refine();
  EXPECT_EQ(mask.vectorU, before);
  EXPECT_TRUE(sink.messages().isEmpty());
}

// A transform with one reflection pair: the fit meets a singular system,
// which the solver tells; nothing is logged and the mask stays.
TEST_F(LatticeMaskTest, AFailedFitLeavesTheMaskAndLogsNothing) {
  const int n = 128;
  std::vector<float> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) pixels[size_t(y) * n + x] = float(std::cos(2.0 * M_PI * 16.0 * x / n));
  TImage real(n, n, pixels.data(), 90.0f, FloatData);
  Show(std::unique_ptr<TImage>(real.FourierTransform()));
  TLatticeMask mask(&surface);
  mask.vectorU.x = 16, mask.vectorU.y = 0;
  mask.vectorV.x = 0, mask.vectorV.y = 16;
  CapturingMessageSink sink;
  mask.Refine();
  EXPECT_EQ(mask.vectorU.x, 16.0);
  EXPECT_EQ(mask.vectorV.y, 16.0);
  EXPECT_FALSE(sink.log().contains("rms-deviation")) << sink.log().toStdString();
  EXPECT_FALSE(sink.messages().isEmpty());
}

} // namespace lattice_mask_test
