#include "image/microscope/ElectronWavelength.h"
#include "analysis/focus/FocusRings.h"
#include "tests/simulation/focus/ThonRingImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kCs06 = 0.6e7;

// A record whose ring n = -3 sits at a chosen graph position, so the tests
// can place a ring between two graph pixels.
CTFRecord Record(float focus, float cs = 0.6f, float voltage = 300.0f) {
  CTFRecord r;
  r.focus = focus;
  r.cs = cs;
  r.voltage = voltage;
  return r;
}

TEST(FocusRingModel, FocusFromRingAndRingPositionInvertEachOther) {
  struct Case {
    int n;
    double focus, csMm, kv;
  };
  const Case cases[] = {{-1, -900, 0.6, 300}, {-3, -900, 0.6, 300}, {-5, -1500, 0.6, 300}, {1, 400, 0.6, 300},
                        {3, 1200, 1.2, 200},  {-7, -3000, 2.0, 120}, {-1, -100, 0.01, 300}, {5, -200, 0.6, 300}};
  for (const Case& c : cases) {
    const double lambda = ElectronWavelength(c.kv), cs = c.csMm * 1e7;
    double q = 0.0;
    ASSERT_TRUE(RingPosition(c.n, c.focus, cs, lambda, &q)) << c.n << " " << c.focus;
    EXPECT_NEAR(FocusFromRing(c.n, q, cs, lambda), c.focus, 1e-6 * std::fabs(c.focus)) << c.n << " " << c.focus;
    // q really lies on the ring: chi(q) = n pi / 2.
    const double chi = M_PI * lambda * c.focus * q * q + 0.5 * M_PI * cs * std::pow(lambda, 3) * std::pow(q, 4);
    EXPECT_NEAR(chi, c.n * M_PI / 2, 1e-9) << c.n << " " << c.focus;
  }
}

TEST(FocusRingModel, NoRingWhereTheDiscriminantIsNegative) {
  EnsureFocusTestGui();
  const double lambda = ElectronWavelength(300.0);
  // focus^2 < |n| Cs lambda: ring -7 does not exist at -900 A (826000 > 810000).
  double q = -1.0;
  EXPECT_FALSE(RingPosition(-7, -900.0, kCs06, lambda, &q));
  EXPECT_EQ(q, -1.0);
  CTFRecord record = Record(-900.0f);
  CFocusRing ring(&record, 0.01f, 0.001f, -7);
  EXPECT_FALSE(ring.HasPosition());
  QImage canvas(512, 512, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  ring.Draw(painter, kRingGraphMarker);
  painter.end();
  EXPECT_FALSE(ring.ShownInGraph());
  EXPECT_EQ(canvas.pixelColor(0, 511), QColor(Qt::white));
}

TEST(FocusRingModel, ConstructorRoundsAndReplacementsTruncateTheGraphPosition) {
  CTFRecord record = Record(-900.0f);
  // Graph step chosen so ring -3 lies at 50.7 graph pixels.
  double q = 0.0;
  ASSERT_TRUE(RingPosition(-3, -900.0, double(float(kCs06)), double(float(ElectronWavelength(300.0))), &q));
  const float step = float(q / 50.7);
  CFocusRing ring(&record, step, 0.001f, -3);
  EXPECT_EQ(ring.GraphPosition(), 51);
  ring.Update(&record, 0);
  EXPECT_EQ(ring.GraphPosition(), 50);
  EXPECT_EQ(ring.RingNumber(), -3);
  ring.Update(-900.0f, 0);
  EXPECT_EQ(ring.GraphPosition(), 51);

  CFocusRingList list;
  list.AddRing(&record, step, 0.001f, -3);
  list.ChangeSettings(&record);
  EXPECT_EQ(list.Ring(0)->GraphPosition(), 50);
}

TEST(FocusRingModel, DraggingMovesEveryRingToTheDraggedRingsFocus) {
  CTFRecord record = Record(-900.0f);
  const float graphStep = 0.002f;
  CFocusRingList list;
  for (short n : {-1, -3, -5}) list.AddRing(&record, graphStep, 0.0015f, n);
  CFocusRing* dragged = list.Ring(1); // ring -3
  ASSERT_EQ(dragged->RingNumber(), -3);
  ASSERT_TRUE(dragged->DragTo(140.4));
  EXPECT_EQ(dragged->GraphPosition(), 140);
  const double lambda = double(float(ElectronWavelength(300.0)));
  const double expected = FocusFromRing(-3, 140 * double(graphStep), double(float(kCs06)), lambda);
  EXPECT_NEAR(dragged->Focus(), expected, 1e-3);
  EXPECT_FLOAT_EQ(list.Focus(), dragged->Focus());
  for (int i = 0; i < list.Count(); ++i) {
    CFocusRing* ring = list.Ring(i);
    EXPECT_FLOAT_EQ(ring->Focus(), dragged->Focus());
    double q = 0.0;
    ASSERT_TRUE(RingPosition(ring->RingNumber(), ring->Focus(), ring->Cs(), ring->Wavelength(), &q));
    EXPECT_NEAR(ring->Frequency(), q, 1e-6);
  }
}

TEST(FocusRingModel, ADragAtOrBeyondTheLimitMovesNothing) {
  // Ring +1 cannot pass its zero-focus position.
  CTFRecord record = Record(200.0f);
  CFocusRingList list;
  list.AddRing(&record, 0.01f, 0.001f, 3);
  CFocusRing* ring = list.AddRing(&record, 0.01f, 0.001f, 1);
  const float limit = ring->FrequencyLimit();
  const double lambda = double(float(ElectronWavelength(300.0)));
  EXPECT_NEAR(limit, std::sqrt(std::sqrt(kCs06 * lambda) / (kCs06 * lambda * lambda)), 1e-4);
  const int before = ring->GraphPosition();
  const float focusBefore = list.Ring(1)->Focus();
  EXPECT_FALSE(ring->DragTo(std::ceil(limit / 0.01f) + 3));
  EXPECT_FALSE(ring->DragTo(0.0)); // zero frequency would need an infinite focus
  EXPECT_EQ(ring->GraphPosition(), before);
  EXPECT_EQ(list.Ring(1)->Focus(), focusBefore);
}

TEST(FocusRingList, FindRemoveAndFlags) {
  EnsureFocusTestGui();
  CTFRecord record = Record(-900.0f);
  CFocusRingList list;
  CFocusRing* first = list.AddRing(&record, 0.0025f, 0.001f, -1);
  CFocusRing* second = list.AddRing(&record, 0.0025f, 0.001f, -1); // same place, added last
  QPoint near(first->GraphPosition() + 3, 100);
  EXPECT_EQ(list.FindRing(near), second);
  QPoint far(first->GraphPosition() + 4, 100);
  EXPECT_EQ(list.FindRing(far), nullptr);
  list.RemoveRing(-1);
  list.RemoveRing(2);
  EXPECT_EQ(list.Count(), 2);
  list.RemoveRing(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Ring(0), first);

  // A marker outside the 512-pixel graph is not drawn, sets no flag, but is found.
  CFocusRingList outside;
  CFocusRing* ring = outside.AddRing(&record, 0.0002f, 0.001f, -3);
  ASSERT_GT(ring->GraphPosition(), 512);
  QImage canvas(512, 512, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  outside.DrawRings(painter, kRingGraphMarker);
  EXPECT_FALSE(outside.GraphMarkersShown());
  QPoint at(ring->GraphPosition(), 10);
  EXPECT_EQ(outside.FindRing(at), ring);
  list.DrawRings(painter, kRingGraphMarker);
  EXPECT_TRUE(list.GraphMarkersShown());
  // Drawing circles leaves the marker flag alone.
  outside.DrawRings(painter, kRingPictureCircle);
  list.DrawRings(painter, kRingPictureCircle);
  EXPECT_TRUE(list.GraphMarkersShown());
}

TEST(FocusRingDrawing, MarkerAndCircleLandWhereTheRingIs) {
  EnsureFocusTestGui();
  CTFRecord record = Record(-900.0f);
  CFocusRing ring(&record, 0.002f, 0.0015f, -3);
  QImage canvas(512, 512, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  ring.Draw(painter, kRingGraphMarker);
  ring.Draw(painter, kRingPictureCircle);
  painter.end();
  const int x = ring.GraphPosition();
  EXPECT_EQ(canvas.pixelColor(x, 300), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(x, 8 * 3 + 10), QColor(Qt::white)); // the line stops below its label
  const int r = int(std::lround(ring.PictureRadius()));
  // The circle is centred on the middle of the left edge.
  EXPECT_EQ(canvas.pixelColor(r, 256), QColor(Qt::red));
  EXPECT_EQ(canvas.pixelColor(0, 256 - r), QColor(Qt::red));
  // A ring beyond the default limit of 2 1/A is not drawn, even with its
  // marker inside the graph.
  CTFRecord smallCs = Record(0.0f, 0.0001f);
  CFocusRing beyond(&smallCs, 0.01f, 0.01f, 1);
  beyond.Update(0.0f, 0);
  ASSERT_GT(beyond.Frequency(), 2.0f);
  ASSERT_LT(beyond.GraphPosition(), 512);
  QImage second(512, 512, QImage::Format_ARGB32);
  QPainter secondPainter(&second);
  beyond.Draw(secondPainter, kRingGraphMarker);
  EXPECT_FALSE(beyond.ShownInGraph());
}

} // namespace
