// The crystal drawn with the painter into offscreen images: block outline,
// atoms, bonds, labels, polyhedra, lattice plane and origin marks, the
// measurement overlays, and the picks and plane steps that make them. With
// QUORIN_SCREENSHOT_DIR set, the pictures are saved there as PNG files.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ShadedPrimitives.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/CoordinationShape.h"
#include "crystal/Measurements.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/GLCanvasSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr double kSi = 5.431;

// A 2 x 2 x 2 block of silicon seen along the zone, in a square view.
std::unique_ptr<TCrystal> SiliconBlock(TVector zone, int modelView, int size = 420) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(kSi, kSi, kSi, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  QRect rect(0, 0, size, size);
  crystal->CreateView(2, 2, 2);
  crystal->SetDisplayRect(rect);
  crystal->SetViewingDirection(zone);
  crystal->mModelView = modelView;
  crystal->mShowBonds = true;
  return crystal;
}

QImage Render(const std::function<void(QPainter&)>& paint, int width, int height, QColor background,
              const char* name) {
  EnsureCrystalGuiApplication();
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBackground(background);
  paint(painter);
  painter.end();
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath(QString("crystal_%1.png").arg(name)));
  return image;
}

QImage Render(TCrystal& crystal, QColor background, const char* name) {
  return Render([&](QPainter& p) { crystal.Draw(p); }, crystal.mDisplayWidth, crystal.mDisplayHeight, background,
                name);
}

// Pixels whose colour is near the given one.
int CountNear(const QImage& image, QColor colour, int tolerance = 40) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <=
          tolerance)
        ++count;
    }
  return count;
}

}  // namespace

TEST(CrystalPictures, SiliconBlocksAlongZonesInBothModels) {
  struct Case {
    const char* name;
    TVector zone;
    int modelView;
  };
  const Case cases[] = {{"si_001_ball_and_stick", {0, 0, 1, 0}, 0},
                        {"si_110_ball_and_stick", {1, 1, 0, 0}, 0},
                        {"si_001_wireframe", {0, 0, 1, 0}, 1},
                        {"si_110_wireframe", {1, 1, 0, 0}, 1}};
  for (const Case& c : cases) {
    auto crystal = SiliconBlock(c.zone, c.modelView);
    crystal->mDrawZoneAxis = true;
    const QImage image = Render(*crystal, Qt::white, c.name);
    // Silicon's colour appears only with balls; bonds are drawn in both.
    const QColor si = QColor::fromRgbF(crystal->mAtoms[0].color.red / 65535.0, crystal->mAtoms[0].color.green / 65535.0,
                                       crystal->mAtoms[0].color.blue / 65535.0);
    EXPECT_GT(CountNear(image, Qt::black, 30), 200) << c.name;  // cell edges
    if (c.modelView == 0) EXPECT_GT(CountNear(image, si, 60), 500) << c.name;
  }
}

TEST(CrystalPictures, LabelsOutlineOriginPlaneAndBackgrounds) {
  auto labelled = SiliconBlock({0, 0, 1, 0}, 0);
  labelled->mShowBonds = false;
  labelled->mDrawLabels = true;
  labelled->mDrawOrigin = true;
  TVector oblique{1, 0.3, 0.2, 0};  // shows front and back faces
  labelled->SetViewingDirection(oblique);
  Render(*labelled, Qt::white, "si_labels_outline_origin");

  auto dark = SiliconBlock({1, 1, 0, 0}, 0);
  dark->mDrawZoneAxis = true;
  Render(*dark, QColor(20, 20, 40), "si_dark_background");

  auto selected = SiliconBlock({0, 0, 1, 0}, 0);
  selected->Select(true);
  const QImage red = Render(*selected, Qt::white, "si_selected");
  EXPECT_GT(CountNear(red, Qt::red, 60), 200);

  // (111) through the block centre hiding the atoms above it.
  auto plane = SiliconBlock({1, 1, 0, 0}, 0);
  plane->mPlaneIndices = TVector{1, 1, 1, 0};
  plane->mShowPlane = true;
  plane->mHideAbovePlane = true;
  plane->CreateUnitCellViewAtoms();
  Render(*plane, Qt::white, "si_111_plane_hides_above");
}

TEST(CrystalPictures, RutileWithItsOctahedra) {
  CapturingMessageSink quiet;
  struct Case {
    const char* name;
    TVector zone;
    int modelView;
  };
  const Case cases[] = {{"rutile_tio6_001", {0, 0, 1, 0}, 0}, {"rutile_tio6_oblique_wireframe", {1, 0.4, 0.6, 0}, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> rutile(
        MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
    rutile->FindCoordinationSites();
    QRect rect(0, 0, 420, 420);
    rutile->CreateView(2, 2, 2);
    rutile->SetDisplayRect(rect);
    TVector zone = c.zone;
    rutile->SetViewingDirection(zone);
    rutile->mShowBonds = true;
    rutile->mShowPolyhedra = true;
    rutile->mModelView = c.modelView;
    const QImage with = Render(*rutile, Qt::white, c.name);
    rutile->mShowPolyhedra = false;
    const QImage without = Render(*rutile, Qt::white, "rutile_without_polyhedra");
    // The translucent faces cover a good part of the picture.
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x) changed += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(changed, 20000) << c.name;
  }
}

// ---- the outline of the block ----

TEST(CrystalOutline, FacesStandInTheOrderOfTheirHeightAlongC) {
  // Faces by their centre (cell units) in a 2 x 2 x 2 block: 0 z = 0,
  // 1 y = 0, 2 x = 0, 3 z = 2, 4 x = 2, 5 y = 2.
  const float centres[6][3] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {2, 1, 1}, {1, 2, 1}};
  const TVector views[] = {{0, 0, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {-1, 2, -3, 0}, {0, 0, -1, 0}};
  for (TVector view : views) {
    auto crystal = SiliconBlock(view, 0);
    std::vector<int> order;
    for (int f = 0; f < 6; ++f)
      for (int id = 0; id < 6; ++id)
        if (std::equal(centres[id], centres[id] + 3, crystal->mUnitCellFaces[f].center)) order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5, 3})) << view.x << " " << view.y << " " << view.z;
    if (view.x == 0 && view.y == 0) {
      // Looking along c, the z = 0 and z = 2 faces turn opposite ways.
      EXPECT_NE(crystal->IsFaceVisible(crystal->mUnitCellFaces[0]), crystal->IsFaceVisible(crystal->mUnitCellFaces[5]));
    }
  }
}

TEST(CrystalOutline, EdgeColoursFollowBackgroundAndSelection) {
  struct Case {
    const char* what;
    QColor background;
    bool selected;
    QColor edge;
  };
  const Case cases[] = {{"white", Qt::white, false, Qt::black},
                        {"luminance 0.45", QColor::fromRgbF(0.45, 0.45, 0.45), false, Qt::black},
                        {"luminance 0.35", QColor::fromRgbF(0.35, 0.35, 0.35), false, Qt::cyan},
                        {"dark", QColor(10, 10, 30), false, Qt::cyan},
                        {"selected on white", Qt::white, true, Qt::red},
                        {"selected on dark", QColor(10, 10, 30), true, Qt::red}};
  auto crystal = SiliconBlock({1, 0.3, 0.2, 0}, 0);
  for (const Case& c : cases) {
    crystal->Select(c.selected);
    const QImage image = Render(
        [&](QPainter& p) {
          crystal->DrawInvisibleUCellFaces(p);
          crystal->DrawVisibleUCellFaces(p);
        },
        crystal->mDisplayWidth, crystal->mDisplayHeight, c.background, "edges");
    EXPECT_GT(CountNear(image, c.edge, 30), 300) << c.what;
    for (QColor other : {QColor(Qt::black), QColor(Qt::cyan), QColor(Qt::red)})
      if (other != c.edge && other != c.background) EXPECT_EQ(CountNear(image, other, 30), 0) << c.what;
  }
}

// ---- atoms against the shown plane ----

namespace {

// Records which screen atoms are drawn, in order.
class RecordingCrystal : public TCrystal {
public:
  void DrawAtom(QPainter&, SAtom* atom) override { drawn.push_back(int(atom - mScreenAtoms)); }
  std::vector<int> drawn;
};

}  // namespace

TEST(CrystalPlane, AtomsAreDrawnBeforeOrAfterThePlaneByDepth) {
  struct Case {
    const char* what;
    double thirdCorner[3];
    bool hideAbove;
    std::vector<int> drawn;
  };
  // The plane z = 10 on the screen; the atoms stand 25, 20 and 10 pixels
  // behind it. The one 20 behind is drawn in both passes.
  const Case cases[] = {
      {"plane", {0, 1, 10}, false, {0, 1, 1, 2}},
      {"collinear corners: one pass", {2, 0, 10}, false, {0, 1, 2}},
      {"atoms above the plane hidden", {0, 1, 10}, true, {}},
      {"collinear corners: nothing hidden", {2, 0, 10}, true, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    RecordingCrystal crystal;
    QRect rect(0, 0, 100, 100);
    crystal.SetDisplayRect(rect);
    crystal.mViewMatrix = 1.0;
    crystal.mScale = 1.0f;
    crystal.mDrawUnitCellOutline = false;
    crystal.mShowPlane = true;
    crystal.mHideAbovePlane = c.hideAbove;
    crystal.mNumPlaneCorners = 3;
    crystal.mPlaneCorners[0] = TVector{0, 0, 10, 0};
    crystal.mPlaneCorners[1] = TVector{1, 0, 10, 0};
    crystal.mPlaneCorners[2] = TVector{c.thirdCorner[0], c.thirdCorner[1], c.thirdCorner[2], 0};
    Plane cut(0, 0, 1);  // z = 1 in block coordinates: every atom below lies above 0.5
    cut.setDistanceFromOrigin(0.25);
    delete crystal.mPlane;
    crystal.mPlane = new TPlane(cut);
    crystal.AllocateScreenAtoms(3);
    crystal.mNumScreenAtoms = 3;
    const double depths[3] = {-15, -10, 0};
    for (int i = 0; i < 3; ++i) {
      SAtom& a = crystal.mScreenAtoms[i];
      a.atom = crystal.mAtoms[0];
      a.atom.z = 0.5;
      a.atomIndex = 0;
      a.screenX = 50;
      a.screenY = 50;
      a.screenDepth = depths[i];
    }
    Render([&](QPainter& p) { crystal.DrawUnitCell(p); }, 100, 100, Qt::white, "plane_passes");
    EXPECT_EQ(crystal.drawn, c.drawn) << c.what;
  }
}

TEST(CrystalPlane, DepthRangeOfTheScreenAtoms) {
  TCrystal crystal;
  crystal.mScale = 10.0f;
  crystal.AllocateScreenAtoms(3);
  crystal.mNumScreenAtoms = 3;
  const double depths[3] = {-2.0, 0.5, 3.0};
  for (int i = 0; i < 3; ++i) crystal.mScreenAtoms[i].viewZ = depths[i];
  crystal.SetScreenPositions();
  // Over view z and scaled depth: -20 .. 30, widened by 1 % of the span.
  EXPECT_FLOAT_EQ(crystal.mDepthRange[0], -20.5f);
  EXPECT_FLOAT_EQ(crystal.mDepthRange[1], 30.5f);
  EXPECT_DOUBLE_EQ(crystal.mScreenAtoms[2].screenDepth, 30.0);
  crystal.mNumScreenAtoms = 0;
  crystal.SetScreenPositions();
  EXPECT_FLOAT_EQ(crystal.mDepthRange[0], float(1e10 + 2e8));
  EXPECT_FLOAT_EQ(crystal.mDepthRange[1], float(-1e10 - 2e8));
}

// ---- bonds and labels ----

namespace {

// Two screen atoms (blue Si on the left, red O on the right) d A apart along
// x, 40 pixels per A, and one Si-O rule of 1.5 to 1.6 A.
struct BondPair {
  BondPair(double d) {
    crystal.mScale = 40.0f;
    crystal.mAtomSizeFactor = 0.5f;
    crystal.mModelView = 0;
    crystal.mBondList.DeleteAllBonds();
    auto* rule = new TBondData;
    rule->mAtomicNumber1 = 14;
    rule->mAtomicNumber2 = 8;
    rule->mMinLength = 1.5f;
    rule->mMaxLength = 1.6f;
    crystal.mBondList.AddBond(rule);
    crystal.AllocateScreenAtoms(2);
    crystal.mNumScreenAtoms = 2;
    const char* elements[2] = {"Si", "O"};
    for (int i = 0; i < 2; ++i) {
      SAtom& a = crystal.mScreenAtoms[i];
      setChemicalSymbolAndTag(&a.atom, elements[i]);
      a.atom.radius = 0.5;
      a.atom.color = i == 0 ? AtomColor{0, 0, 65535, 0, 1.0f} : AtomColor{65535, 0, 0, 0, 1.0f};
      a.viewX = i * d;
      a.screenX = 40 + i * d * 40;
      a.screenY = 50;
    }
  }
  TCrystal crystal;
};

}  // namespace

TEST(CrystalBonds, DrawnWithinHalfAPercentOfTheRule) {
  struct Case {
    double length;
    bool drawn;
  };
  const Case cases[] = {{1.6 * 1.006, false}, {1.6 * 1.004, true}, {1.5 * 0.994, false}, {1.5 * 0.996, true}, {1.55, true}};
  for (const Case& c : cases) {
    BondPair pair(c.length);
    const QImage image = Render([&](QPainter& p) { pair.crystal.DoDrawBond(p, 8, 1); }, 160, 100, Qt::white, "bond");
    const int middle = int(40 + c.length * 20);
    EXPECT_EQ(image.pixelColor(middle, 50) != QColor(Qt::white), c.drawn) << c.length;
  }
}

TEST(CrystalBonds, HalvesInTheAtomsColoursMeetBetweenTheirSurfaces) {
  BondPair pair(1.55);
  pair.crystal.mAtomSizeFactor = 1.0f;  // radius along the bond 0.95 x 0.5 A = 19 px
  const QImage image = Render([&](QPainter& p) { pair.crystal.DoDrawBond(p, 8, 1); }, 160, 100, Qt::white,
                              "bond_halves");
  // The atoms stand at x = 40 and 102; their surfaces at 59 and 83, so the
  // halves meet at 71; inside the surfaces there is no bond.
  for (int x = 60; x <= 69; ++x) {
    const QColor c = image.pixelColor(x, 50);
    EXPECT_TRUE(c.blue() > 100 && c.red() < 60) << x;
  }
  for (int x = 73; x <= 82; ++x) {
    const QColor c = image.pixelColor(x, 50);
    EXPECT_TRUE(c.red() > 100 && c.blue() < 60) << x;
  }
  for (int x : {45, 56, 86, 98}) EXPECT_EQ(image.pixelColor(x, 50), QColor(Qt::white)) << x;
}

TEST(CrystalLabels, WhiteOverABlackShadowTwoPixelsDownRight) {
  TCrystal crystal;
  crystal.mScale = 40.0f;
  crystal.mDrawLabels = true;
  crystal.AllocateScreenAtoms(1);
  crystal.mNumScreenAtoms = 1;
  SAtom& a = crystal.mScreenAtoms[0];
  setChemicalSymbolAndTag(&a.atom, "Fe12");
  a.screenX = 20;
  a.screenY = 40;
  a.drawingState = 6;  // no ball: the label alone
  const QImage image = Render([&](QPainter& p) { crystal.DrawAtom(p, &a); }, 120, 60, QColor(128, 128, 128), "label");
  QRect white, black;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.lightness() > 230) white |= QRect(x, y, 1, 1);
      if (c.lightness() < 25) black |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(white.isNull());
  ASSERT_FALSE(black.isNull());
  EXPECT_NEAR(black.right() - white.right(), 2, 1);
  EXPECT_NEAR(black.bottom() - white.bottom(), 2, 1);
  EXPECT_GT(white.width(), 20);  // "Fe12" at 15 points
}

// ---- picks, overlays and plane steps ----

namespace {

// The screen point of the screen atom at the block position.
QPoint ScreenPointOf(TCrystal& crystal, double x, double y, double z) {
  for (int i = 0; i < crystal.mNumScreenAtoms; ++i) {
    const SAtom& a = crystal.mScreenAtoms[i];
    if (std::fabs(a.atom.x - x) < 1e-6 && std::fabs(a.atom.y - y) < 1e-6 && std::fabs(a.atom.z - z) < 1e-6)
      return QPoint(int(a.screenX), int(a.screenY));
  }
  ADD_FAILURE() << "no screen atom at " << x << " " << y << " " << z;
  return QPoint(-1000, -1000);
}

// Silicon in a view where no two atoms fall on one another, with small
// balls so that every atom can be picked.
std::unique_ptr<TCrystal> PickableSilicon() {
  auto crystal = SiliconBlock({1, 0.37, 0.21, 0}, 0);
  crystal->mAtomSizeFactor = 0.05f;
  crystal->CreateUnitCellViewAtoms();
  return crystal;
}

}  // namespace

TEST(CrystalPicks, DistanceAndAngleBetweenSiliconAtoms) {
  CapturingMessageSink sink;
  auto crystal = PickableSilicon();
  crystal->MeasureDistance(ScreenPointOf(*crystal, 0, 0, 0), false);
  crystal->MeasureDistance(ScreenPointOf(*crystal, 0.25, 0.25, 0.25), false);
  EXPECT_TRUE(sink.log().contains("Real: 2.35 A")) << sink.log().toStdString();
  auto* line = dynamic_cast<TLineMeasurement*>(crystal->mObjectList->GetObjectOfType(FourCharCode("meas"), 0));
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->mDistance, kSi * std::sqrt(3.0) / 4, 1e-3);  // 2.352 A

  crystal->MeasureAngle(ScreenPointOf(*crystal, 0, 0, 0), false);
  crystal->MeasureAngle(ScreenPointOf(*crystal, 0.25, 0.25, 0.25), false);
  crystal->MeasureAngle(ScreenPointOf(*crystal, 0.5, 0.5, 0), false);
  EXPECT_TRUE(sink.log().contains("Measured Angle:  109.47 Deg.")) << sink.log().toStdString();
  auto* angle = dynamic_cast<TAngleMeasurement*>(crystal->mObjectList->GetObjectOfType(FourCharCode("angl"), 0));
  ASSERT_NE(angle, nullptr);
  EXPECT_NEAR(angle->mAngle, 109.47, 0.01);
  EXPECT_EQ(crystal->mDistanceClicks, 0);
  EXPECT_EQ(crystal->mAngleClicks, 0);
  Render(*crystal, Qt::white, "si_measurements");

  // A click beside every atom leaves the state as it was.
  crystal->MeasureDistance(ScreenPointOf(*crystal, 0, 0, 0), false);
  crystal->MeasureDistance(QPoint(2, 2), false);
  EXPECT_EQ(crystal->mDistanceClicks, 1);

  // Clearing the overlays returns the picked atoms to normal; the inquiry
  // then writes the atom's data, and a second click on it clears it.
  crystal->RemoveAllObjects();
  for (int i = 0; i < crystal->mNumScreenAtoms; ++i) EXPECT_EQ(crystal->mScreenAtoms[i].drawingState, 0);
  crystal->Inquire(ScreenPointOf(*crystal, 0.25, 0.25, 0.25), false);
  EXPECT_TRUE(sink.log().contains("Si: at\tx: 0.250\ty: 0.250\tz: 0.250\tdw: 0.500\tocc: 1.000")) << sink.log().toStdString();
  ASSERT_NE(crystal->mSelectedAtom, nullptr);
  EXPECT_EQ(crystal->mSelectedAtom->drawingState, 1);
  crystal->Inquire(ScreenPointOf(*crystal, 0.25, 0.25, 0.25), false);
  EXPECT_EQ(crystal->mSelectedAtom->drawingState, 0);
}

TEST(CrystalPicks, OverlayTextsAndProjectionsFollowTheView) {
  // A cubic cell of 5 A seen along c: atoms 3 A apart across the view and
  // 4 A along it.
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5, 5, 5, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  QRect rect(0, 0, 300, 300);
  crystal->SetDisplayRect(rect);
  TVector c{0, 0, 1, 0};
  crystal->SetViewingDirection(c);
  auto pick = [&](double x, double y, double z) {
    SAtom atom;
    atom.atom.x = x;
    atom.atom.y = y;
    atom.atom.z = z;
    const TMatrix& m = crystal->mViewMatrix;
    atom.viewX = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z;
    atom.viewY = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z;
    atom.viewZ = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z;
    return atom;
  };
  SAtom origin = pick(0, 0, 0), across = pick(0.6, 0, 0.8), side = pick(0, 0.6, 0), end = pick(0.6, 0, 0);
  auto* line = new TLineMeasurement(crystal.get(), &origin, &across);
  auto* angle = new TAngleMeasurement(crystal.get(), &end, &origin, &side);
  crystal->AddObject(line);
  crystal->AddObject(angle);
  Render(*crystal, Qt::white, "overlays_345_right_angle");
  EXPECT_EQ(QString::asprintf("%.3fA (Proj: %.3fA)", line->mDistance, line->mProjectedDistance),
            "5.000A (Proj: 3.000A)");
  EXPECT_EQ(QString::asprintf("%.2fdeg (Proj: %.2fdeg)", angle->mAngle, angle->mProjectedAngle),
            "90.00deg (Proj: 90.00deg)");

  // Seen along a the same pair lies 4 A apart across the view; the real
  // distance stays.
  TVector a{1, 0, 0, 0};
  crystal->SetViewingDirection(a);
  Render(*crystal, Qt::white, "overlays_after_rotation");
  EXPECT_FLOAT_EQ(line->mDistance, 5.0f);
  EXPECT_NEAR(line->mProjectedDistance, 4.0, 1e-5);

  // Overlays deleted between drawings leave nothing behind to draw.
  crystal->RemoveAllObjects();
  Render(*crystal, Qt::white, "overlays_removed");
  EXPECT_EQ(crystal->mObjectList->count, 0);
}

TEST(CrystalPicks, PlaneStepsMoveATenthOfAnAngstromInAnObliqueCell) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5, 6, 7, 80, 100, 110, 1, false, {{"Cu", 0.1, 0.2, 0.3}}));
  crystal->CreateView(2, 1, 1);
  crystal->mPlaneIndices = TVector{1, 1, 1, 0};
  crystal->mShowPlane = true;
  crystal->CreatePlane();
  ASSERT_GE(crystal->mNumPlaneCorners, 3);
  // Length under the cell's metric of a vector in block coordinates.
  const double ca = std::cos(80 * M_PI / 180), cb = std::cos(100 * M_PI / 180), cg = std::cos(110 * M_PI / 180);
  auto metricLength = [&](double x, double y, double z) {
    return std::sqrt(25 * x * x + 36 * y * y + 49 * z * z + 2 * 30 * x * y * cg + 2 * 35 * x * z * cb +
                     2 * 42 * y * z * ca);
  };
  const TVector n = crystal->mPlane->mNormal;
  for (double step : {0.1, -0.1}) {
    const double before = crystal->mPlaneDistance;
    if (step > 0)
      crystal->IncreasePlaneDistance();
    else
      crystal->DecreasePlaneDistance();
    const double moved = crystal->mPlaneDistance - before;
    EXPECT_NEAR(metricLength(moved * n.x, moved * n.y, moved * n.z), 0.1, 1e-5) << step;
    EXPECT_EQ(moved > 0, step > 0);
    // The polygon lies in the moved plane.
    for (int i = 0; i < crystal->mNumPlaneCorners; ++i) {
      const TVector& p = crystal->mPlaneCorners[i];
      EXPECT_NEAR(p.x * n.x + p.y * n.y + p.z * n.z, crystal->mPlaneDistance, 1e-5);
    }
  }

  crystal->mPlaneOpacity = 0.995f;
  crystal->IncreasePlaneOpacity();
  EXPECT_EQ(crystal->mPlaneOpacity, 1.0f);
  crystal->mPlaneOpacity = 0.005f;
  crystal->DecreasePlaneOpacity();
  EXPECT_EQ(crystal->mPlaneOpacity, 0.0f);
}

TEST(CrystalPicks, SortingWithASelectedAtomAndPolyhedraThenDrawing) {
  // Run under AddressSanitizer: the shapes travel with their atoms, the
  // selection follows its atom, and the overlays go with RemoveAllObjects.
  CapturingMessageSink quiet;
  std::unique_ptr<TCrystal> rutile(
      MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
  rutile->FindCoordinationSites();
  QRect rect(0, 0, 300, 300);
  rutile->CreateView(2, 2, 1);
  rutile->SetDisplayRect(rect);
  TVector zone{1, 0.4, 0.6, 0};
  rutile->SetViewingDirection(zone);
  rutile->mShowPolyhedra = true;
  rutile->mSelectedAtom = &rutile->mScreenAtoms[rutile->mNumScreenAtoms / 2];
  const TAtom selected = rutile->mSelectedAtom->atom;
  rutile->mScreenAtoms[0].viewZ = 1e6;  // out of order
  rutile->SortScreenAtoms();
  EXPECT_EQ(rutile->mSelectedAtom->atom.x, selected.x);
  EXPECT_EQ(rutile->mSelectedAtom->atom.y, selected.y);
  EXPECT_EQ(rutile->mSelectedAtom->atom.z, selected.z);
  rutile->MeasureDistance(ScreenPointOf(*rutile, 0, 0, 0), false);
  Render(*rutile, Qt::white, "rutile_sorted_with_overlay");
  rutile->RemoveAllObjects();
  rutile->CreateUnitCellViewAtoms();
  Render(*rutile, Qt::white, "rutile_redrawn");
}

// The zone-axis caption stands out from the view's own background in either
// application palette: dark on a light view, light on a dark one.
TEST(CrystalPictures, TheZoneAxisCaptionContrastsWithTheViewBackground) {
  static bool darkInterface = false;
  SetInterfaceHooks([] { return darkInterface; }, nullptr);
  struct Case {
    bool darkInterface;
    QColor background, text;
    const char* name;
  };
  const QColor night(20, 20, 40);
  const Case cases[] = {{false, Qt::white, Qt::black, "zone_caption_light_view_light_palette"},
                        {false, night, Qt::white, "zone_caption_dark_view_light_palette"},
                        {true, Qt::white, Qt::black, "zone_caption_light_view_dark_palette"},
                        {true, night, Qt::white, "zone_caption_dark_view_dark_palette"}};
  for (const Case& c : cases) {
    darkInterface = c.darkInterface;
    auto crystal = SiliconBlock({0, 0, 1, 0}, 0);
    // Only the caption is drawn.
    crystal->mDrawZoneAxis = true;
    crystal->mDrawUnitCellOutline = false;
    crystal->mShowBonds = false;
    for (int i = 0; i < crystal->mNumScreenAtoms; ++i) crystal->mScreenAtoms[i].atom.occupancy = 0.0;
    const QImage caption = Render(*crystal, c.background, c.name).copy(0, 0, 200, 28);
    EXPECT_GT(CountNear(caption, c.text, 90), 15) << c.name;
  }
  SetInterfaceHooks(nullptr, nullptr);
}

// A view left to be made is made by whichever reader of its screen atoms
// comes first, with the update asked for meanwhile: drawing, picking, an XYZ
// file of the shown atoms and the coordination polyhedra then give what they
// give on a view made at once, and the screen atoms are those of that view.
TEST(CrystalViews, ADeferredViewIsMadeByWhicheverReaderComesFirst) {
  auto block = [](bool deferred) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false,
                                                  {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
    QRect rect(0, 0, 300, 260);
    crystal->CreateView(2, 2, 2);
    crystal->SetDisplayRect(rect);
    TVector zone{1, 1, 1, 0};
    crystal->SetViewingDirection(zone);
    crystal->mModelView = 0;
    crystal->mShowBonds = true;
    if (deferred) crystal->DeferUnitCellView();
    crystal->UpdateViewAtoms();
    return crystal;
  };
  QTemporaryDir dir;
  auto xyz = [&](TCrystal& crystal, const char* name) {
    QString path = dir.filePath(name);
    EXPECT_TRUE(crystal.SaveAsXYZFile(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  };
  struct Reader {
    const char* what;
    std::function<QByteArray(TCrystal&)> read;
  };
  int call = 0;
  const Reader readers[] = {
      {"drawn",
       [&](TCrystal& c) {
         const QImage image = Render(c, Qt::white, "deferred");
         return QByteArray(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
       }},
      {"picked",
       [&](TCrystal& c) {
         QPoint point(150, 130);
         const SAtom* hit = c.GetAtom(point);
         return QByteArray::number(hit ? hit->atomIndex : -1) + " " + QByteArray::number(point.x()) + " " +
                QByteArray::number(point.y());
       }},
      {"saved as XYZ", [&](TCrystal& c) { return xyz(c, call++ % 2 ? "a.xyz" : "b.xyz"); }},
      {"polyhedra found",
       [&](TCrystal& c) {
         c.FindCoordinationSites();
         QByteArray shapes;
         for (const SAtom& a : c.ScreenAtoms()) shapes += a.atom.coordinationShape ? '1' : '0';
         return shapes;
       }},
  };
  for (const Reader& reader : readers) {
    auto atOnce = block(false);
    auto deferred = block(true);
    ASSERT_FALSE(atOnce->ViewDeferred());
    ASSERT_TRUE(deferred->ViewDeferred()) << reader.what;
    ASSERT_EQ(deferred->mNumScreenAtoms, 0) << reader.what;
    const QByteArray expected = reader.read(*atOnce);
    EXPECT_EQ(reader.read(*deferred), expected) << reader.what;
    EXPECT_FALSE(deferred->ViewDeferred()) << reader.what;
    ASSERT_GT(atOnce->mNumScreenAtoms, 0) << reader.what;
    ASSERT_EQ(deferred->mNumScreenAtoms, atOnce->mNumScreenAtoms) << reader.what;
    for (int i = 0; i < atOnce->mNumScreenAtoms; ++i) {
      const SAtom &made = deferred->mScreenAtoms[i], &expect = atOnce->mScreenAtoms[i];
      EXPECT_EQ(made.atomIndex, expect.atomIndex) << reader.what << ", " << i;
      EXPECT_EQ(made.viewZ, expect.viewZ) << reader.what << ", " << i;
      EXPECT_EQ(made.screenX, expect.screenX) << reader.what << ", " << i;
      EXPECT_EQ(made.screenY, expect.screenY) << reader.what << ", " << i;
      EXPECT_EQ(made.screenRadius, expect.screenRadius) << reader.what << ", " << i;
    }
  }
}

namespace {

// A cubic P 1 cell of `count` sites of the given elements in turn at seeded
// random places, its block seen along [1 2 3] as balls without bonds in a
// 360 x 300 rectangle.
std::unique_ptr<TCrystal> RandomBallsAlongAnObliqueZone(const std::vector<const char*>& elements, int count,
                                                        double edge, uint32_t seed) {
  std::vector<BasisSite> sites;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  for (int i = 0; i < count; ++i) sites.push_back({elements[size_t(i) % elements.size()], next(), next(), next()});
  std::unique_ptr<TCrystal> crystal(MakeCrystal(edge, edge, edge, 90, 90, 90, 1, false, sites));
  QRect rect(0, 0, 360, 300);
  crystal->CreateView(1, 1, 1);
  crystal->SetDisplayRect(rect);
  TVector zone{1, 2, 3, 0};
  crystal->SetViewingDirection(zone);
  crystal->mModelView = 0;
  crystal->mShowBonds = false;
  crystal->UpdateViewAtoms();
  return crystal;
}

}  // namespace

// A large view painted with its balls painted over left out: most of them
// are, and the picture (with its pen) is that of every ball filled, through
// a translated painter with part of the block off the picture and picked
// and half-transparent atoms among the others.
TEST(CrystalPictures, ALargeViewsBallsPaintedOverAreLeftOutOfTheSamePicture) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal = RandomBallsAlongAnObliqueZone({"C", "O", "N", "Fe"}, 40000, 60, 777);
  std::span<SAtom> shown = crystal->ScreenAtoms();
  ASSERT_GT(shown.size(), 40000u);
  for (size_t i = 0; i < shown.size(); i += 97) shown[i].drawingState = kDrawPicked;
  for (size_t i = 29; i < shown.size(); i += 83) shown[i].atom.opacity = 0.5f;
  struct Painting {
    std::vector<uint8_t> paintings;
    QImage image;
    QColor pen;
  };
  auto paint = [&](bool direct) {
    std::unique_ptr<DirectBallShading> fills(direct ? new DirectBallShading : nullptr);
    Painting painting;
    painting.image = QImage(250, 190, QImage::Format_ARGB32_Premultiplied);
    painting.image.fill(QColor(20, 30, 60));
    QPainter painter(&painting.image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-57, -41);
    painter.setPen(QPen(Qt::green));
    painting.paintings = crystal->BallPaintings(painter, shown, [](int i) { return i % 101 != 5; });
    crystal->Draw2DScreenBalls(painter);
    painting.pen = painter.pen().color();
    return painting;
  };
  const Painting direct = paint(true), drawn = paint(false);
  ASSERT_EQ(drawn.paintings.size(), shown.size());
  EXPECT_GT(std::count(drawn.paintings.begin(), drawn.paintings.end(), uint8_t(TCrystalObject::kBallPaintedOver)),
            int64_t(shown.size()) / 2);
  EXPECT_EQ(drawn.image, direct.image);
  EXPECT_EQ(drawn.pen, direct.pen);
}

// Painted without antialiasing, the balls that nearer ones paint over wholly
// are left out, and the picture and the painter's pen stay those of every
// ball filled: a dense cell of several elements seen along an oblique zone
// through a translated painter, part of the block off the picture, with
// picked, marked, half-transparent and empty atoms among the others.
TEST(CrystalPictures, BallsPaintedOverAreLeftOutOfTheSamePicture) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal = RandomBallsAlongAnObliqueZone({"C", "O", "N", "Fe", "S", "H"}, 2500, 26, 12345);
  std::span<SAtom> shown = crystal->ScreenAtoms();
  ASSERT_GT(shown.size(), 2000u);
  for (size_t i = 0; i < shown.size(); i += 97) shown[i].drawingState = kDrawPicked;
  for (size_t i = 13; i < shown.size(); i += 89) shown[i].drawingState = kDrawMarked;
  for (size_t i = 29; i < shown.size(); i += 83) shown[i].atom.opacity = 0.5f;
  for (size_t i = 41; i < shown.size(); i += 79) shown[i].atom.occupancy = 0.0;
  struct Painting {
    QImage image;
    QColor pen;
  };
  auto paint = [&](bool direct) {
    Painting painting;
    painting.image = QImage(190, 150, QImage::Format_ARGB32_Premultiplied);
    painting.image.fill(QColor(20, 30, 60));
    QPainter painter(&painting.image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-87, -61);
    painter.setPen(QPen(Qt::green));
    if (direct) {
      DirectBallShading fills;
      crystal->Draw2DScreenBalls(painter);
    } else {
      crystal->Draw2DScreenBalls(painter);
    }
    painting.pen = painter.pen().color();
    return painting;
  };
  const Painting direct = paint(true);
  for (int round = 0; round < 2; ++round) {
    const Painting drawn = paint(false);
    EXPECT_EQ(drawn.image, direct.image) << "round " << round;
    EXPECT_EQ(drawn.pen, direct.pen) << "round " << round;
  }
  // Many balls of so dense a cell lie under others.
  QImage image(190, 150, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(-87, -61);
  const std::vector<uint8_t> paintings = crystal->BallPaintings(painter, shown, [](int) { return true; });
  ASSERT_EQ(paintings.size(), shown.size());
  const auto over = std::count(paintings.begin(), paintings.end(), uint8_t(TCrystalObject::kBallPaintedOver));
  EXPECT_GT(over, int64_t(shown.size()) / 5);
  // With antialiasing the rims of the balls blend: none is left out.
  painter.setRenderHint(QPainter::Antialiasing, true);
  EXPECT_TRUE(crystal->BallPaintings(painter, shown, [](int) { return true; }).empty());
}

// The bonds a painting draws through the cubes of its screen atoms
// (BondDrawingScope) are those of the loop over every atom before each,
// drawn in the same order: the same picture, in the ball-and-stick and the
// wire-frame model, with hidden and empty atoms among the others.
TEST(CrystalPictures, BondsThroughCubesOfTheScreenAtomsAsTheLoopOverEveryAtom) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal = RandomBallsAlongAnObliqueZone({"C", "O", "N", "Si", "H"}, 3000, 30, 4242);
  crystal->CreateBonds();
  ASSERT_GT(crystal->mBondList.GetNumberOfBonds(), 0);
  std::span<SAtom> shown = crystal->ScreenAtoms();
  ASSERT_EQ(shown.size(), 3000u);
  for (size_t i = 17; i < shown.size(); i += 61) shown[i].drawingState = kDrawHidden;
  for (size_t i = 41; i < shown.size(); i += 79) shown[i].atom.occupancy = 0.0;
  for (const int model : {0, 1}) {
    SCOPED_TRACE(model);
    crystal->mModelView = model;
    auto paint = [&](bool cubes) {
      QImage image(360, 300, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      std::optional<BondDrawingScope> scope;
      if (cubes) scope.emplace(*crystal);
      EXPECT_EQ(crystal->mBondCubes != nullptr, cubes);
      for (int i = 0; i < int(shown.size()); ++i) crystal->DoDrawBond(painter, shown[i].atom.atomicNumber, i);
      return image;
    };
    const QImage loop = paint(false), cubes = paint(true);
    EXPECT_EQ(crystal->mBondCubes, nullptr);
    int drawn = 0;
    for (int y = 0; y < loop.height(); ++y)
      for (int x = 0; x < loop.width(); ++x) drawn += loop.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(drawn, 2000);
    EXPECT_EQ(cubes, loop);
  }
}

// A view of many atoms with bonds keeps its picture: a repaint of the same
// view gives the picture drawn in full; a changed view (an atom's colour, a
// turn, another device size, a rule switched) is drawn in its light form
// (the balls alone, as without bonds) until it has rested and its full
// picture, drawn in parts between events, is whole: then the picture a view
// that keeps nothing draws. An image gets the full picture at once. The kept picture is drawn over
// what the painter holds, as the atoms themselves are.
TEST(CrystalPictures, AKeptPictureIsDrawnAgainUntilWhatItShowsChanges) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal = RandomBallsAlongAnObliqueZone({"C", "O", "N", "Si"}, 1500, 24, 99);
  crystal->mShowBonds = true;
  ASSERT_TRUE(crystal->MakeBondRules());
  const KeptPictureRule former = SetKeptPictureRuleForTesting({1, 0, true});
  auto rest = [](int milliseconds) { SetKeptPictureRuleForTesting({1, milliseconds, true}); };
  auto paint = [&](int width, int height) {
    return Render([&](QPainter& p) { crystal->Draw2DScreenBalls(p); }, width, height, QColor(40, 90, 200), "kept");
  };
  // The picture as a view that keeps none draws it (without bonds, at
  // whole pixels, as the light form is drawn).
  auto direct = [&](bool bonds, int width, int height) {
    const KeptPictureRule rule = SetKeptPictureRuleForTesting({INT_MAX, 0, true});
    crystal->mShowBonds = bonds;
    const QImage image =
        bonds ? paint(width, height)
              : Render(
                    [&](QPainter& p) {
                      p.setRenderHint(QPainter::Antialiasing, false);
                      crystal->Draw2DScreenBalls(p);
                    },
                    width, height, QColor(40, 90, 200), "kept_balls");
    crystal->mShowBonds = true;
    SetKeptPictureRuleForTesting(rule);
    EXPECT_EQ(crystal->mDrawnPicture, nullptr);
    return image;
  };
  // The largest difference of one channel of two pictures of one size.
  auto difference = [](const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q))});
      }
    return most;
  };
  constexpr int kNeverRests = 1 << 30;
  auto expectLightThenFull = [&](const char* what, int width = 360, int height = 300) {
    SCOPED_TRACE(what);
    const QImage reference = direct(true, width, height), balls = direct(false, width, height);
    EXPECT_GT(difference(reference, balls), 100);  // the bonds show
    rest(kNeverRests);
    EXPECT_EQ(difference(paint(width, height), balls), 0);
    EXPECT_FALSE(crystal->PictureBeingDrawn());
    // Rested, the full picture is drawn in parts between events; the light
    // form stands until it is whole.
    rest(0);
    EXPECT_EQ(difference(paint(width, height), balls), 0);
    EXPECT_TRUE(crystal->PictureBeingDrawn());
    for (int pass = 0; pass < 100000 && crystal->PictureBeingDrawn(); ++pass) QCoreApplication::processEvents();
    EXPECT_FALSE(crystal->PictureBeingDrawn());
    const QImage full = paint(width, height);
    EXPECT_LE(difference(full, reference), 2);
    // Unchanged, the kept picture, however soon.
    rest(kNeverRests);
    EXPECT_EQ(paint(width, height), full);
    ASSERT_NE(crystal->mDrawnPicture, nullptr);
  };
  expectLightThenFull("first painting");
  std::span<SAtom> shown = crystal->ScreenAtoms();
  shown[shown.size() / 2].atom.color.red = uint16_t(shown[shown.size() / 2].atom.color.red ^ 0x8000);
  expectLightThenFull("an atom's colour");
  crystal->Rotate(12, -7, false);
  expectLightThenFull("a turn of the model");
  expectLightThenFull("a larger device", 400, 320);
  crystal->mBondList.GetBond(0)->mDraw = !crystal->mBondList.GetBond(0)->mDraw;
  expectLightThenFull("a rule switched");

  // An image that is not a widget's gets the full picture at once.
  crystal->Rotate(-5, 3, false);
  const QImage turned = direct(true, 360, 300);
  SetKeptPictureRuleForTesting({1, kNeverRests, false});
  EXPECT_LE(difference(paint(360, 300), turned), 2);

  // Views of fewer atoms keep nothing.
  SetKeptPictureRuleForTesting({int(shown.size()) + 1, 0, true});
  paint(360, 300);
  EXPECT_EQ(crystal->mDrawnPicture, nullptr);
  SetKeptPictureRuleForTesting(former);
}
