// Interaction with the projected view (hit tests, wheel, rotations, the turn
// of a mono layer, atom size, events) and its inquiry, measurement and
// conversions.

#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A view of one atom in the middle of a 4 A cube, its drawn radius set.
struct OneAtomView {
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0.5, 0.5, 0.5}}));
  CCrystal view{s.specimen.get(), nullptr};
  explicit OneAtomView(int radius) {
    for (int i = 0; i < view.mNumViewAtoms; ++i) view.mViewAtoms[i].screenRadius = radius;
  }
  QPoint centre() { return AreaPoint(view, 0.5, 0.5, 0.5); }
};

}  // namespace

TEST(ProjectedViewInteraction, HitTestsWithinTheirRadius) {
  EnsureCrystalResources();
  OneAtomView one(1);
  struct Case {
    int dx, dy;
    bool measured;  // within max(10, r^2)
  };
  for (const Case& c : {Case{3, 0, true}, Case{0, -3, true}, Case{4, 0, false}, Case{2, 3, false}}) {
    QPoint p = one.centre() + QPoint(c.dx, c.dy);
    SAtom picked;
    EXPECT_EQ(one.view.findAtom(p, &picked), c.measured) << c.dx << " " << c.dy;
    if (c.measured) {
      EXPECT_EQ(p, one.centre());
    }
    QPoint q = one.centre() + QPoint(c.dx, c.dy);
    EXPECT_EQ(one.view.InObject(q), c.measured);
  }
  // The refinement's pick is strict: within r only.
  OneAtomView big(5);
  QPoint inside = big.centre() + QPoint(4, 0), outside = big.centre() + QPoint(5, 0);
  EXPECT_NE(big.view.GetAtom(inside), nullptr);
  EXPECT_EQ(inside, big.centre());
  EXPECT_EQ(big.view.GetAtom(outside), nullptr);

  // Of two atoms on one spot the front one (larger depth) is found.
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0.5, 0.5, 0.2}, {"O", 0.5, 0.5, 0.7}}));
  CCrystal view(s.specimen.get(), nullptr);
  QPoint p = AreaPoint(view, 0.5, 0.5, 0);
  SAtom picked;
  ASSERT_TRUE(view.findAtom(p, &picked));
  EXPECT_EQ(picked.atom.atomicNumber, 8);
}

TEST(ProjectedViewInteraction, WheelZoomsByPowersOf1Point2) {
  EnsureCrystalResources();
  OneAtomView one(3);
  EXPECT_EQ(one.view.WheelZoom(5), 0.0f);
  EXPECT_FLOAT_EQ(one.view.WheelZoom(120), float(std::sqrt(1.2)));
  EXPECT_FLOAT_EQ(one.view.WheelZoom(-120), float(1.0 / std::sqrt(1.2)));
  const float scale = one.view.mScale;
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  one.view.wheelEvent(&wheel);
  EXPECT_NEAR(one.view.mScale, scale * std::sqrt(1.2), 1e-3);
  EXPECT_NEAR(one.view.GetMagnification(), std::sqrt(1.2), 1e-6);
  // A double click without a handler resets magnification and pan.
  one.view.Shift(7, -3);
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  EXPECT_TRUE(one.view.mouseDoubleClickEvent(&click, 0));
  EXPECT_FLOAT_EQ(one.view.GetMagnification(), 1.0f);
  EXPECT_FLOAT_EQ(one.view.mScale, scale);
  EXPECT_EQ(one.view.mPan[0], 0.0f);
  for (int kind : {0, 1, 2}) EXPECT_EQ(one.view.mousePressEvent(&click, kind), kind != 2);
  EXPECT_FALSE(one.view.mouseMoveEvent(&click, 0));
}

TEST(ProjectedViewInteraction, MonoLayerTurnAtomSizeAndDisplayRotations) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0.75, 0.5, 0.5}}));
  CCrystal view(s.specimen.get(), nullptr);
  view.RotateMonoLayer(90.0f, zAxis);
  EXPECT_NEAR(view.mUnitCellAtoms[0].x, 0.5, 1e-9);
  EXPECT_NEAR(view.mUnitCellAtoms[0].y, 0.25, 1e-9);
  EXPECT_NEAR(view.mUnitCellAtoms[0].z, 0.5, 1e-9);
  EXPECT_NEAR(s.specimen->mAtoms[0].x, 0.75, 1e-12);  // the specimen is not changed

  view.SizeAtoms(true);
  view.SizeAtoms(true);
  view.SizeAtoms(false);
  view.SizeAtoms(false);
  EXPECT_FLOAT_EQ(view.mAtomSize, 0.5f);

  const TMatrix before = view.mDisRotMatrix;
  view.SetDisRotMatrix(TypeRotAxis(3), 0.5f);
  EXPECT_EQ(view.mDisRotMatrix, before);

  // A drag of (10, 0) turns by 1 degree about the screen's vertical axis;
  // about the viewing axis a drag of (10, 10) does not turn at all.
  view.Rotate(10, 10, true);
  EXPECT_EQ(view.mDisRotMatrix, before);
  view.Rotate(10, 0, false);
  const double angle = std::atan2(-view.mDisRotMatrix(0, 2), view.mDisRotMatrix(0, 0)) * 180 / M_PI;
  EXPECT_NEAR(angle, 1.0, 1e-5);
  // The view follows: a's view x is shortened by cos 1 degree.
  EXPECT_NEAR(view.mTransformationMatrix(0, 0), 4 * std::cos(M_PI / 180), 1e-5);
}

TEST(ProjectedViewInteraction, ConversionsRoundTripForRandomRotations) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 5, 6, 100, {{"Cu", 0.5, 0.5, 0.5}}));
  CCrystal view(s.specimen.get(), nullptr);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    TVector axis{uniform(random), uniform(random), uniform(random) + 1.5, 0.0};
    view.Rotate(axis, float(180 * uniform(random)));
    view.Shift(int(10 * uniform(random)), int(10 * uniform(random)));
    FPoint3D p(uniform(random) * 5, uniform(random) * 5, uniform(random) * 5);
    FPoint3D screen = view.ConvertFromCrystalObjectXYZToViewPoint(p);
    FPoint3D back = view.ConvertFromViewToCrystalObjectXYZPoint(screen);
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    EXPECT_NEAR(back.z, p.z, 1e-4);
    TVector v{uniform(random), uniform(random), uniform(random), 1.0};
    TVector w = v;
    view.ConvertFromCrystalObjectABCToXYZVector(w);
    view.ConvertFromXYZToCrystalObjectABCVector(w);
    EXPECT_NEAR(w.x, v.x, 1e-9);
    EXPECT_NEAR(w.z, v.z, 1e-9);
    TVector c{uniform(random), uniform(random), uniform(random), 0.0};
    TVector d = c;
    view.ConvertFromRelativeABCCoordinatesToXYZCoordinates(d);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), view.LengthOfRealVector(c), 1e-9);
    view.ConvertFromXYZCoordinatesToRelativeABCCoordinates(d);
    EXPECT_NEAR(d.y, c.y, 1e-9);
  }
  // Reciprocal lengths: d(100) of the cell is 1 / |a*|.
  TVector g{1, 0, 0, 0}, r, cartesian;
  EXPECT_NEAR(view.LengthOfRecipVector(g), 1.0 / (4 * std::sin(100 * M_PI / 180)), 1e-9);
  view.RecipToCartVector(g, cartesian);
  EXPECT_NEAR(std::sqrt(cartesian.x * cartesian.x + cartesian.y * cartesian.y + cartesian.z * cartesian.z),
              view.LengthOfRecipVector(g), 1e-9);
  view.RecipToRlVector(g, r);
  TVector again;
  view.RlToRecipVector(r, again);
  EXPECT_NEAR(again.x, 1.0, 1e-12);
  EXPECT_NEAR(again.y, 0.0, 1e-12);
}

TEST(ProjectedViewMeasurement, SiliconBondsAlong001) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Silicon());
  TDrawingArea* none = nullptr;
  TRect rect(0, 0, 512, 512);
  CCrystal view(none, rect, s.specimen.get(), nullptr);
  view.mAtomSize = 0.05f;  // small balls, so that empty space is easy to find
  view.UpdateViewAtoms();
  CapturingMessageSink sink;
  // The apex (1/4, 1/4, 1/4) and two of its neighbours, the only atoms of
  // their columns along [001].
  const QPoint first = AreaPoint(view, 0.5, 0, 0.5), apex = AreaPoint(view, 0.25, 0.25, 0.25),
               third = AreaPoint(view, 0, 0.5, 0.5);
  view.MeasureDistance(apex);
  EXPECT_EQ(view.mDistanceState, 1);
  view.MeasureDistance(first);
  EXPECT_EQ(view.mDistanceState, 0);
  EXPECT_TRUE(sink.log().contains("Si' and 'Si' :Real: 2.35 A,  Proj : 1.92 A")) << sink.log().toStdString();
  ASSERT_NE(view.mObjects, nullptr);
  EXPECT_EQ(view.mObjects->NumberOfObjectsOfType(FourCharCode("meas")), 1);

  view.MeasureAngle(first);
  view.MeasureAngle(apex);
  EXPECT_EQ(view.mAngleState, 2);
  view.MeasureAngle(AreaPoint(view, 0.125, 0.375, 0));  // empty space: still waiting for the third atom
  EXPECT_EQ(view.mAngleState, 2);
  view.MeasureAngle(third);
  EXPECT_EQ(view.mAngleState, 0);
  EXPECT_TRUE(sink.log().contains("Measured Angle:  109.47 Deg. Projected: 180.00")) << sink.log().toStdString();
  EXPECT_EQ(view.mObjects->NumberOfObjectsOfType(FourCharCode("angl")), 1);

  view.Inquire(apex);
  EXPECT_TRUE(sink.log().contains("Si: at (0.250,0.250,0.250)")) << sink.log().toStdString();
  view.RemoveAllObjects();
  EXPECT_EQ(view.mObjects->count, 0);
}

TEST(ProjectedViewMeasurement, CollinearAtomsGiveAStraightAngle) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(
      PlainCrystal(6, 6, 6, 90, {{"Cu", 0.2, 0.5, 0.5}, {"Cu", 0.5, 0.5, 0.5}, {"Cu", 0.8, 0.5, 0.5}}));
  TDrawingArea* none = nullptr;
  TRect rect(0, 0, 512, 512);
  CCrystal view(none, rect, s.specimen.get(), nullptr);
  CapturingMessageSink sink;
  view.MeasureAngle(AreaPoint(view, 0.2, 0.5, 0.5));
  view.MeasureAngle(AreaPoint(view, 0.5, 0.5, 0.5));
  view.MeasureAngle(AreaPoint(view, 0.8, 0.5, 0.5));
  EXPECT_TRUE(sink.log().contains("Measured Angle:  180.00 Deg. Projected: 180.00")) << sink.log().toStdString();
}
