// The lattice overlay: construction by a click, the lattice through three
// indexed spots, the information text per calibration unit, lengths and
// shifts; its drawing read back through a recording paint device (grid
// intercepts, counts of 0, an origin outside the image, zero vectors,
// arrowheads, handles, the graph form); and the hand editing (Alt-click
// counts, drags, hit boxes and lines).

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/drawing/Colors.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/peaks/TLattice.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/RecordingPaintDevice.h"

namespace {

class LatticeTest : public ::testing::Test {
protected:
  void SetUp() override { EnsurePeakTestApplication(); }
};

std::unique_ptr<TImage> BlankLatticeImage(int w, int h) {
  return PeakTestImage(w, h, [](int, int) { return 0.0f; });
}

// A lattice in a window showing a w × h image at magnification 1.
struct LatticeScene {
  std::unique_ptr<TImage> image;
  std::unique_ptr<PeakTestWindow> window;
  TLattice* lattice;

  LatticeScene(int w, int h, FPoint o, FPoint a, FPoint b, int nU = 1, int nV = 1, unsigned kind = FourCharCode("iwnd")) {
    image = BlankLatticeImage(w, h);
    window = std::make_unique<PeakTestWindow>(image.get(), 1.0f, QPointF(), kind);
    lattice = new TLattice(o, a, b);
    lattice->image = image.get();
    lattice->numLatticeVectorsU = int16_t(nU);
    lattice->numLatticeVectorsV = int16_t(nV);
    lattice->handleU.x = a.x * std::max(nU, 1);
    lattice->handleU.y = a.y * std::max(nU, 1);
    lattice->handleV.x = b.x * std::max(nV, 1);
    lattice->handleV.y = b.y * std::max(nV, 1);
    window->Add(lattice);
  }

  std::unique_ptr<RecordingPaintDevice> Paint() {
    auto device = std::make_unique<RecordingPaintDevice>(400, 300);
    QPainter painter(device.get());
    lattice->Draw(painter);
    painter.end();
    return device;
  }
};

QColor LatticeColour(const TRGBColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue); }

// The thin lines of one colour, as ((x1, y1), (x2, y2)) rounded.
std::set<std::vector<int>> LinesOfColour(const RecordingPaintDevice& device, const TRGBColor& colour, bool thick = false) {
  std::set<std::vector<int>> found;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kLine)) {
    if (item.pen.color() != LatticeColour(colour)) continue;
    if ((item.pen.widthF() > 2.0) != thick) continue;
    const QLineF l = item.line;
    found.insert({int(std::lround(l.x1())), int(std::lround(l.y1())), int(std::lround(l.x2())),
                  int(std::lround(l.y2()))});
  }
  return found;
}

int SquaresOfColour(const RecordingPaintDevice& device, const TRGBColor& colour) {
  int n = 0;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kRect))
    if (item.brush.color() == LatticeColour(colour)) ++n;
  return n;
}

} // namespace

// ---- object ----------------------------------------------------------------------------------

TEST_F(LatticeTest, AClickMakesVectorsTowardsTheMiddleOneEighthOfTheWay) {
  auto image = BlankLatticeImage(512, 400);
  image->mCalibrationUnit = 2;
  image->mCalibrationX = 0.05f;
  struct Case {
    QPoint at;
    FPoint u, v;
  };
  for (const Case& c : {Case{{224, 200}, {36, 0}, {0, -25}}, Case{{300, 100}, {-37, 0}, {0, 37}},
                        Case{{256, 50}, {-32, 0}, {0, 43}}}) {
    QPoint at = c.at;
    TLattice lattice(at, image.get());
    EXPECT_EQ(lattice.origin.x, at.x());
    EXPECT_EQ(lattice.origin.y, at.y());
    EXPECT_EQ(lattice.u.x, c.u.x) << at.x();
    EXPECT_EQ(lattice.u.y, c.u.y);
    EXPECT_EQ(lattice.v.x, c.v.x);
    EXPECT_EQ(lattice.v.y, c.v.y) << at.y();
    EXPECT_EQ(lattice.handleU.x, c.u.x);
    EXPECT_EQ(lattice.handleV.y, c.v.y);
    EXPECT_EQ(lattice.numLatticeVectorsU, 1);
    EXPECT_EQ(lattice.numLatticeVectorsV, 1);
    EXPECT_TRUE(lattice.IsSelected());
    EXPECT_EQ(lattice.calibrationUnit, 2);
    EXPECT_FLOAT_EQ(float(lattice.calibration), 0.05f);
  }
  // Without an image there is nothing to measure: a plain lattice.
  QPoint at(5, 5);
  TLattice none(at, nullptr);
  EXPECT_EQ(none.u.x, 0.0);
  EXPECT_EQ(none.image, nullptr);
}

TEST_F(LatticeTest, ThreeIndexedSpotsGiveTheLatticeUnlessTheirIndicesAreCollinear) {
  auto spot = [](double x, double y, double h, double k) {
    TVector v;
    v.x = x;
    v.y = y;
    v.z = h;
    v.t = k;
    return v;
  };
  TVector a = spot(110, 100, 1, 0), b = spot(100, 110, 0, 1), c = spot(120, 110, 2, 1);
  ASSERT_TRUE(FindInitialReciprocalLattice(a, b, c));
  EXPECT_NEAR(a.x, 100, 1e-3);
  EXPECT_NEAR(a.y, 100, 1e-3);
  EXPECT_NEAR(b.x, 10, 1e-4);
  EXPECT_NEAR(b.y, 0, 1e-4);
  EXPECT_NEAR(c.x, 0, 1e-4);
  EXPECT_NEAR(c.y, 10, 1e-4);
  EXPECT_EQ(c.z, 2);
  // A spot at index (0, 0) pins the origin.
  a = spot(50, 60, 0, 0), b = spot(62, 60, 1, 0), c = spot(50, 71, 0, 1);
  ASSERT_TRUE(FindInitialReciprocalLattice(a, b, c));
  EXPECT_NEAR(a.x, 50, 1e-4);
  EXPECT_NEAR(b.x, 12, 1e-4);
  EXPECT_NEAR(c.y, 11, 1e-4);
  // On one line through the index origin, and on one line that misses it.
  for (auto indices : {std::vector<double>{1, 0, 2, 0, -1, 0}, std::vector<double>{1, 0, 1, 1, 1, 2},
                       std::vector<double>{0, 0, 1, 1, 3, 3}}) {
    TVector p = spot(1, 2, indices[0], indices[1]), q = spot(3, 4, indices[2], indices[3]),
            r = spot(5, 7, indices[4], indices[5]);
    EXPECT_FALSE(FindInitialReciprocalLattice(p, q, r)) << indices[0] << indices[1] << indices[2] << indices[3];
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(q.y, 4);
    EXPECT_EQ(r.x, 5);
  }
}

TEST_F(LatticeTest, InfoTextFollowsTheImagesUnits) {
  auto image = BlankLatticeImage(64, 64);
  FPoint o{0, 0}, a{3, 4}, b{0, 10};
  TLattice lattice(o, a, b);
  lattice.image = image.get();
  struct Case {
    int unit;
    float calibration;
    FPoint v;
    const char* text;
  };
  const Case cases[] = {
      {0, 1.0f, {0, 10}, "Lattice: \nU=5.0Px V=10.0Px \nGa=36.9 Deg"},
      {0, 1.0f, {0, 0}, "Lattice: \nU=5.0Px V=0.0Px"},
      {1, 0.5f, {0, 10}, "Lattice: \nU=2.50 V=5.00 \nGa=36.9 Deg"},
      {2, 0.1f, {0, 10}, "Lattice: \nU0.50nm V=1.00nm \nGa=36.9 Deg"},
      {5, 0.1f, {0, 10}, "Lattice: \nU=1/2.00nm V=1/1.00nm \nGa=36.9 Deg"},
      {5, 0.1f, {0, 0}, "Lattice: \nU=1/2.00nm V=1/0.00nm"},
      {6, 1.0f, {0, 10}, "untouched"},
  };
  for (const Case& c : cases) {
    image->mCalibrationUnit = c.unit;
    image->mCalibrationX = c.calibration;
    lattice.v = c.v;
    char text[256];
    std::strcpy(text, "untouched");
    lattice.GetObjectInfoText(text);
    EXPECT_STREQ(text, c.text) << c.unit;
  }
  // 1/nm with 0.01 per pixel and |u| = 50 pixels: Lu = 0.5, printed 1/Lu.
  lattice.u = FPoint{30, 40};
  lattice.v = FPoint{0, 50};
  image->mCalibrationUnit = 5;
  image->mCalibrationX = 0.01f;
  char text[256] = {};
  lattice.GetObjectInfoText(text);
  EXPECT_EQ(QString(text).section(' ', 1, 1), "\nU=1/2.00nm");
}

TEST_F(LatticeTest, LengthsCopiesAndShifts) {
  FPoint o{10.5, 20}, a{10, 0}, b{0, 10};
  TLattice lattice(o, a, b);
  lattice.calibration = 0.2;
  EXPECT_NEAR(lattice.GetCalibratedLength(2, 1), 4.472, 5e-4);
  lattice.Shift(3, -2);
  EXPECT_EQ(lattice.origin.x, 13.5);
  EXPECT_EQ(lattice.origin.y, 18);
  EXPECT_EQ(lattice.handleOrigin.x, 13.5);
  EXPECT_EQ(lattice.u.x, 10);
  EXPECT_EQ(lattice.handleV.y, 10);
  std::unique_ptr<TObject> copy(lattice.Copy());
  auto* twin = dynamic_cast<TLattice*>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->GetType(), FourCharCode("latt"));
  EXPECT_EQ(twin->origin.x, 13.5);
  EXPECT_EQ(twin->calibration, 0.2);
  EXPECT_EQ(twin->GetWindow(), nullptr);
  EXPECT_FALSE(twin->IsSelected());
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(LatticeTest, GridLinesMeetTheImageEdges) {
  LatticeScene scene(100, 100, {50, 50}, {10, 0}, {0, 10});
  const auto device = scene.Paint();
  std::set<std::vector<int>> blue, red;
  for (int x = 0; x <= 90; x += 10) blue.insert({x, 0, x, 99});
  for (int y = 0; y <= 90; y += 10) red.insert({0, y, 99, y});
  EXPECT_EQ(LinesOfColour(*device, RGBblue), blue);
  EXPECT_EQ(LinesOfColour(*device, RGBred), red);
  // Two arrows of three strokes each, the origin square; no handles unselected.
  EXPECT_EQ(LinesOfColour(*device, RGBred, true).size(), 3u);
  EXPECT_EQ(LinesOfColour(*device, RGBblue, true).size(), 3u);
  EXPECT_EQ(SquaresOfColour(*device, RGBred), 1);
  EXPECT_EQ(SquaresOfColour(*device, RGBgreen), 0);
  scene.lattice->Select(true);
  EXPECT_EQ(SquaresOfColour(*scene.Paint(), RGBgreen), 3);
}

TEST_F(LatticeTest, CountsOfZeroOriginsOutsideAndZeroVectors) {
  {
    // No extent along u: only the blue line through the origin, no U arrow or handle.
    LatticeScene scene(100, 100, {50, 50}, {10, 0}, {0, 10}, 0, 1);
    scene.lattice->Select(true);
    const auto device = scene.Paint();
    EXPECT_EQ(LinesOfColour(*device, RGBblue), (std::set<std::vector<int>>{{50, 0, 50, 99}}));
    EXPECT_EQ(LinesOfColour(*device, RGBred).size(), 10u);
    EXPECT_TRUE(LinesOfColour(*device, RGBred, true).empty());
    EXPECT_EQ(SquaresOfColour(*device, RGBgreen), 2);
  }
  {
    // The origin beyond the right edge: every line that crosses the image is drawn.
    LatticeScene scene(100, 100, {150, 50}, {10, 0}, {0, 10});
    const auto device = scene.Paint();
    std::set<std::vector<int>> blue;
    for (int x = 0; x <= 90; x += 10) blue.insert({x, 0, x, 99});
    EXPECT_EQ(LinesOfColour(*device, RGBblue), blue);
    EXPECT_EQ(LinesOfColour(*device, RGBred).size(), 10u);
  }
  {
    // u = 0 is replaced by a vector across v: vertical lines 10 apart.
    LatticeScene scene(100, 100, {45, 50}, {0, 0}, {0, 10});
    const auto device = scene.Paint();
    std::set<std::vector<int>> blue;
    for (int x = 5; x <= 95; x += 10) blue.insert({x, 0, x, 99});
    EXPECT_EQ(LinesOfColour(*device, RGBblue), blue);
    // The zero U handle has neither shaft nor head.
    EXPECT_TRUE(LinesOfColour(*device, RGBred, true).empty());
  }
  {
    // A line through the corner (0, 0) meets two edges there and is skipped;
    // the lines beyond it are drawn.
    LatticeScene scene(100, 100, {50, 50}, {10, 10}, {10, -10});
    const auto lines = LinesOfColour(*scene.Paint(), RGBblue);
    EXPECT_FALSE(lines.empty());
    for (const auto& l : lines) EXPECT_FALSE(l[0] == l[2] && l[1] == l[3]);
    EXPECT_EQ(lines.count({99, 0, 0, 99}), 0u);
    EXPECT_EQ(lines.count({20, 0, 0, 20}), 1u);
  }
}

TEST_F(LatticeTest, ArrowheadsSitEightBackAndFourAside) {
  LatticeScene scene(100, 100, {10, 10}, {20, 0}, {0, 40});
  const auto red = LinesOfColour(*scene.Paint(), RGBred, true);
  EXPECT_EQ(red, (std::set<std::vector<int>>{{10, 10, 30, 10}, {30, 10, 22, 14}, {30, 10, 22, 6}}));
  const auto blue = LinesOfColour(*scene.Paint(), RGBblue, true);
  EXPECT_EQ(blue, (std::set<std::vector<int>>{{10, 10, 10, 50}, {10, 50, 6, 42}, {10, 50, 14, 42}}));
}

TEST_F(LatticeTest, OnAGraphTheLinesAreVerticalAndAtMostOnePerPixel) {
  SetGraphOverlayRange([](TObjectWindow*, double* x0, double* x1, double* y0, double* y1) {
    *x0 = 0;
    *x1 = 200;
    *y0 = 0;
    *y1 = 100;
    return true;
  });
  LatticeScene scene(200, 1, {50, 0}, {25, 0}, {0, 0}, 1, 0, FourCharCode("igrf"));
  auto device = scene.Paint();
  std::set<std::vector<int>> expected;
  for (int x = 0; x <= 200; x += 25) expected.insert({x, 0, x, 100});
  EXPECT_EQ(LinesOfColour(*device, RGBred), expected);
  EXPECT_EQ(scene.lattice->origin.y, 50);
  // A step far below a pixel draws at most one line per pixel. Drawing, or
  // only visiting, each of the 2e11 lattice positions would run far past the
  // minute allowed here.
  scene.lattice->u.x = scene.lattice->handleU.x = 1e-9;
  const auto start = std::chrono::steady_clock::now();
  device = scene.Paint();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_LE(LinesOfColour(*device, RGBred).size(), 202u);
  EXPECT_GE(LinesOfColour(*device, RGBred).size(), 100u);
  SetGraphOverlayRange(nullptr);
}

// ---- editing ---------------------------------------------------------------------------------

TEST_F(LatticeTest, AltClicksChangeTheCountsTheHandleEndStays) {
  struct Case {
    int countU, countV;
    Qt::KeyboardModifiers modifiers;
    int expected;
  };
  const Case cases[] = {{2, 1, Qt::AltModifier, 3},
                        {2, 1, Qt::AltModifier | Qt::ShiftModifier, 1},
                        {1, 1, Qt::AltModifier | Qt::ShiftModifier, 0},
                        {1, 0, Qt::AltModifier | Qt::ShiftModifier, 1},
                        {32767, 1, Qt::AltModifier, 32767}};
  for (const Case& c : cases) {
    LatticeScene scene(400, 300, {100, 100}, {20.0 / c.countU, 0}, {0, 30}, c.countU, c.countV);
    scene.lattice->handleU.x = 20;
    PeakMessageRecorder recorder;
    scene.lattice->AddListener(&recorder, FourCharCode("cLtc"));
    QMouseEvent press = PeakPress(QPointF(121, 102), c.modifiers);
    EXPECT_TRUE(scene.lattice->mousePressEvent(&press, 0));
    EXPECT_EQ(scene.lattice->numLatticeVectorsU, c.expected);
    EXPECT_EQ(scene.lattice->handleU.x, 20);
    EXPECT_NEAR(scene.lattice->u.x, c.expected > 0 ? 20.0 / c.expected : 20.0, 1e-12);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].id, FourCharCode("cLtc"));
    EXPECT_TRUE(scene.lattice->IsSelected());
  }
}

TEST_F(LatticeTest, DragsMoveTheOriginOrAHandleEnd) {
  LatticeScene scene(400, 300, {100, 100}, {20, 0}, {0, 30});
  // A plain press on the origin selects and records the part; no edit.
  QMouseEvent press = PeakPress(QPointF(103, 98));
  EXPECT_FALSE(scene.lattice->mousePressEvent(&press, 0));
  EXPECT_TRUE(scene.lattice->IsSelected());
  EXPECT_EQ(scene.lattice->mDragPart, 1);
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), QPointF(130, 90), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(scene.lattice->mouseMoveEvent(&move, 0));
  EXPECT_EQ(scene.lattice->origin.x, 130);
  EXPECT_EQ(scene.lattice->origin.y, 90);
  EXPECT_EQ(scene.lattice->u.x, 20);
  EXPECT_EQ(scene.lattice->handleV.y, 30);
  // The V handle end, then a drag of it.
  QPoint vEnd(133, 118);
  EXPECT_TRUE(scene.lattice->InObject(vEnd));
  EXPECT_EQ(scene.lattice->mDragPart, 10);
  QMouseEvent moveV(QEvent::MouseMove, QPointF(140, 150), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  scene.lattice->mouseMoveEvent(&moveV, 0);
  EXPECT_EQ(scene.lattice->v.x, 10);
  EXPECT_EQ(scene.lattice->v.y, 60);
  EXPECT_EQ(scene.lattice->origin.x, 130);
  // A press 3 pixels beside the U line far beyond its handle hits the lattice.
  QPoint beside(330, 93);
  EXPECT_TRUE(scene.lattice->InObject(beside));
  EXPECT_EQ(scene.lattice->mDragPart, 1);
  // A press that misses deselects; a move without a part does nothing.
  QMouseEvent away = PeakPress(QPointF(300, 250));
  EXPECT_FALSE(scene.lattice->mousePressEvent(&away, 0));
  EXPECT_FALSE(scene.lattice->IsSelected());
  EXPECT_FALSE(scene.lattice->mouseMoveEvent(&move, 0));
  EXPECT_EQ(scene.lattice->origin.x, 130);
  // With no V extent the V handle is no handle.
  scene.lattice->numLatticeVectorsV = 0;
  QPoint vHandle(140, 150);
  scene.lattice->InObject(vHandle);
  EXPECT_NE(scene.lattice->mDragPart, 10);
}

TEST_F(LatticeTest, OnAGraphOnlyTheOriginsXMoves) {
  SetGraphOverlayRange([](TObjectWindow*, double* x0, double* x1, double* y0, double* y1) {
    *x0 = 0;
    *x1 = 200;
    *y0 = 0;
    *y1 = 100;
    return true;
  });
  LatticeScene scene(200, 1, {50, 50}, {25, 0}, {0, 0}, 1, 0, FourCharCode("igrf"));
  QMouseEvent press = PeakPress(QPointF(52, 47));
  scene.lattice->mousePressEvent(&press, 0);
  EXPECT_EQ(scene.lattice->mDragPart, 1);
  QMouseEvent move(QEvent::MouseMove, QPointF(80, 10), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  scene.lattice->mouseMoveEvent(&move, 0);
  EXPECT_EQ(scene.lattice->origin.x, 80);
  EXPECT_EQ(scene.lattice->origin.y, 50);
  // A lattice line far from the handles is hit within 4 pixels.
  QPoint nearLine(80 + 25 * 3 + 3, 20);
  EXPECT_TRUE(scene.lattice->InObject(nearLine));
  QPoint between(80 + 25 * 3 + 12, 20);
  EXPECT_FALSE(scene.lattice->InObject(between));
  SetGraphOverlayRange(nullptr);
}
