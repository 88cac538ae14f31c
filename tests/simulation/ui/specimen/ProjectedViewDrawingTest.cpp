// Drawing of the projected view and of the specimen-bounds view: faces,
// balls, origin marker, the bounds box and where the bounds view's texts
// go. Pictures go to QUORIN_SCREENSHOT_DIR when it is set.

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/drawing/ShadedPrimitives.h"
#include "simulation/ui/specimen/TBoundsCrystal.h"
#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/PictureDifference.h"

namespace {

void SavePicture(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) image.save(QString("%1/%2.png").arg(dir, name));
}

QImage Paint(CCrystal& view, int width, int height, QColor background = Qt::black, bool antialiased = false,
             QImage::Format format = QImage::Format_ARGB32) {
  QImage image(width, height, format);
  image.fill(background);
  QPainter painter(&image);
  painter.setBackground(background);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  view.DrawCrystal(painter);
  view.DrawObjects(painter);
  return image;
}

int CountColor(const QImage& image, QRgb color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff);
  return n;
}

struct ReceivedTexts : TBoundsInfoReceiver {
  QStringList texts;
  void WriteInfo(const char* text) override { texts << text; }
};

}  // namespace

TEST(ProjectedViewDrawing, FacesSortAndShow) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0.5, 0.5, 0.5}}));
  CCrystal view(s.specimen.get(), nullptr);
  // Along c: the face nearest the viewer (third coordinate 1) last, and
  // the only one turned towards the viewer with the face away from it.
  EXPECT_FLOAT_EQ(view.mFaces[5].center[2], 1.0f);
  int visible = 0;
  for (const UCellFace& face : view.mFaces) visible += view.IsFaceVisible(face);
  EXPECT_EQ(visible, 1);
  // Cyan on black, black on a light background (luminance 0.4 exactly too).
  const QImage dark = Paint(view, 256, 256);
  EXPECT_GT(CountColor(dark, qRgb(0, 255, 255)), 200);
  const QImage light = Paint(view, 256, 256, QColor::fromRgbF(0.4f, 0.4f, 0.4f));
  EXPECT_EQ(CountColor(light, qRgb(0, 255, 255)), 0);
  // Without faces and origin only the ball is drawn.
  view.mShowUnitCell = false;
  view.mShowOrigin = false;
  const QImage ball = Paint(view, 256, 256);
  EXPECT_EQ(CountColor(ball, qRgb(0, 255, 255)), 0);
  EXPECT_NE(ball.pixel(AreaPoint(view, 0.5, 0.5, 0.5)) & 0xffffff, 0u);
  // A hidden unit-cell atom, or one of occupancy 0, is not drawn.
  view.mUnitCellAtoms[0].drawingState = kDrawHidden;
  EXPECT_EQ(Paint(view, 256, 256).pixel(AreaPoint(view, 0.5, 0.5, 0.5)) & 0xffffff, 0u);
}

namespace {
// The projected view of silicon along [110], na x nb x nc cells, laid out
// for a 480 pixel square.
struct SiliconAlong110 {
  SpecimenCase s = MakeSpecimen(Silicon(), TVector{1, 1, 0, 0}, true);
  TStructureRefinement refinement;
  TDrawingArea* none = nullptr;
  TRect rect{0, 0, 480, 480};
  CCrystal view{none, rect, s.specimen.get(), &refinement};
  SiliconAlong110(int16_t na, int16_t nb, int16_t nc) {
    view.SetActiveElements();
    made = view.CreateView(na, nb, nc);
    view.CreateUnitCellViewAtoms();
    view.SetScale();
    view.UpdateViewAtoms();
  }
  bool made = false;
};
}  // namespace

TEST(ProjectedViewDrawing, SiliconAlong110WithChosenAtoms) {
  EnsureCrystalResources();
  SiliconAlong110 silicon(2, 2, 1);
  ASSERT_TRUE(silicon.made);
  CCrystal& view = silicon.view;
  // The dumbbells along [110]: pairs 1.36 A apart in projection.
  view.AddAtomToBeRefined(AreaPoint(view, view.mUnitCellAtoms[0].x, view.mUnitCellAtoms[0].y, view.mUnitCellAtoms[0].z));
  view.MeasureDistance(AreaPoint(view, view.mUnitCellAtoms[1].x, view.mUnitCellAtoms[1].y, view.mUnitCellAtoms[1].z));
  const QImage image = Paint(view, 480, 480);
  SavePicture(image, "projected_view_si110");
  EXPECT_GT(CountColor(image, qRgb(0, 255, 255)), 500);   // faces
  EXPECT_GT(CountColor(image, qRgb(255, 255, 0)), 50);    // origin axes
  EXPECT_GT(CountColor(image, qRgb(255, 0, 0)), 5);       // axis labels
}

// The projected view's widget paints antialiased. A ball from its image
// differs from its fill by at most a level at its rim, but along [110] the
// atoms of a column are drawn one over the other and their rims' roundings
// add up (five deep here). In the aliased picture nothing differs.
TEST(ProjectedViewDrawing, BallsFromImagesLookAsTheirFills) {
  EnsureCrystalResources();
  SiliconAlong110 silicon(3, 3, 2);
  ASSERT_TRUE(silicon.made);
  CCrystal& view = silicon.view;
  for (bool antialiased : {false, true}) {
    QImage direct;
    {
      DirectBallShading fills;
      direct = Paint(view, 480, 480, QColor(40, 40, 90), antialiased, QImage::Format_ARGB32_Premultiplied);
    }
    const QImage drawn = Paint(view, 480, 480, QColor(40, 40, 90), antialiased, QImage::Format_ARGB32_Premultiplied);
    const PictureDifference d = DifferenceOf(direct, drawn);
    EXPECT_LE(d.worst, antialiased ? 6 : 0) << d.differing << " pixels differ";
    EXPECT_LT(d.sum, direct.width() * direct.height() / 20) << d.differing << " pixels differ";
  }
}

TEST(BoundsView, OutlinesTheBoxAndSendsItsTextsToTheDialog) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Rutile(), TVector{1, 0, 0, 0});
  TDrawingArea* none = nullptr;
  TRect rect(0, 0, 400, 400);
  TBoundsCrystal bounds(none, rect, s.specimen.get());
  CCrystal plain(none, rect, s.specimen.get(), nullptr);
  // A new bounds view outlines exactly one cell.
  double lower[3], upper[3];
  bounds.BoxCorners(lower, upper);
  for (int a = 0; a < 3; ++a) {
    EXPECT_DOUBLE_EQ(lower[a], 0.0);
    EXPECT_DOUBLE_EQ(upper[a], 1.0);
  }
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 2; ++a) EXPECT_DOUBLE_EQ(bounds.mFaces[f].corners[k][a], plain.mFaces[f].corners[k][a]);

  // 0.25 on both sides along c: the box runs from 0.25 to 0.75 of c.
  bounds.mBounds(2, 1) = bounds.mBounds(2, 2) = 0.25;
  bounds.UpdateViewAtoms();
  bounds.BoxCorners(lower, upper);
  EXPECT_DOUBLE_EQ(lower[2], 0.25);
  EXPECT_DOUBLE_EQ(upper[2], 0.75);
  float lowest = 2, highest = -1;
  for (const UCellFace& face : bounds.mFaces) {
    lowest = std::min(lowest, face.center[2]);
    highest = std::max(highest, face.center[2]);
  }
  EXPECT_FLOAT_EQ(lowest, 0.25f);
  EXPECT_FLOAT_EQ(highest, 0.75f);
  // A box narrower along a shows in the picture.
  bounds.mBounds(0, 1) = bounds.mBounds(0, 2) = 0.3;
  bounds.UpdateViewAtoms();
  const QImage image = Paint(bounds, 400, 400);
  SavePicture(image, "bounds_view_rutile");
  EXPECT_GT(CountColor(image, qRgb(0, 255, 255)), 300);
  EXPECT_GT(CountColor(image, QColor::fromRgbF(4300 / 65535.0, 30000 / 65535.0, 4000 / 65535.0).rgb()), 30);

  // Texts of inquiry reach the dialog, not the log.
  ReceivedTexts dialog;
  bounds.mBoundsDialog = &dialog;
  CapturingMessageSink sink;
  const TAtom& atom = bounds.mUnitCellAtoms[0];
  bounds.Inquire(AreaPoint(bounds, atom.x, atom.y, atom.z));
  ASSERT_EQ(dialog.texts.size(), 1);
  EXPECT_TRUE(dialog.texts[0].contains(": at ("));
  EXPECT_TRUE(sink.log().isEmpty());
  // The plain view writes them to the log.
  plain.Inquire(AreaPoint(plain, atom.x, atom.y, atom.z));
  EXPECT_TRUE(sink.log().contains(": at (")) << sink.log().toStdString();
}
