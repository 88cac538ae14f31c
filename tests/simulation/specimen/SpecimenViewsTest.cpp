// What a specimen changes in the structure window's display: the view atoms
// of its cell with their face images, the connections of the 2-D view, the
// planar unit cell, and the view a viewing record asks for. The 2-D
// ball-and-bond picture is saved to QUORIN_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/progress/EngineHooks.h"
#include "crystal/ViewRecord.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_specimen";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // kept to the end of the process
}

// The specimen of a crystal along [0 0 1], shown in a 1 × 1 × 1 block.
struct Shown {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

Shown Show(TCrystal* crystal) {
  Shown s;
  s.crystal.reset(crystal);
  s.specimen = std::make_unique<TSpecimen>(crystal);
  TVector zone{0.0, 0.0, 1.0, 0.0};
  s.specimen->CreateSpecimenUnitCell(zone);
  s.specimen->CreateAtomSites();
  QRect rect(0, 0, 300, 300);
  s.specimen->CreateView(1, 1, 1);
  s.specimen->SetDisplayRect(rect);
  s.specimen->ViewAlong(zone);
  return s;
}

int NonWhite(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != QColor(Qt::white);
  return n;
}

QImage Paint(const std::function<void(QPainter&)>& paint, const char* name = nullptr) {
  EnsureGuiApplication();
  QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  painter.end();
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (name && !folder.isEmpty()) image.save(QDir(folder).filePath(QString("specimen_%1.png").arg(name)));
  return image;
}

TEST(SpecimenViews, AtomsOnLowerFacesAreRepeatedOnTheFarFaces) {
  EnsureCrystalResources();
  struct Case {
    double x, y, z;
    int viewAtoms;
  };
  for (const Case c : {Case{0, 0, 0, 8}, Case{0, 0.5, 0.5, 2}, Case{5e-6, 0.5, 0.5, 2}, Case{0, 0, 0.5, 4},
                       Case{0.5, 0.5, 0.5, 1}, Case{2e-5, 0.5, 0.5, 1}}) {
    Shown s = Show(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", c.x, c.y, c.z}}));
    ASSERT_EQ(s.specimen->mNumAtoms, 1);
    EXPECT_EQ(s.specimen->mNumScreenAtoms, c.viewAtoms) << c.x << " " << c.y << " " << c.z;
    // A coordinate below 1e-5 is placed at exactly 0 and at the far face.
    if (c.x == 5e-6) {
      int onFarFace = 0;
      for (int i = 0; i < s.specimen->mNumScreenAtoms; ++i) onFarFace += s.specimen->mScreenAtoms[i].atom.x == 1.0;
      EXPECT_EQ(onFarFace, 1);
    }
  }
}

TEST(SpecimenViews, AConnectionIsDrawnOnceWithTheLaterAtom) {
  EnsureCrystalResources();
  Shown s = Show(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.25, 0.5, 0.5}, {"O", 0.75, 0.5, 0.5}}));
  TSpecimen& sp = *s.specimen;
  ASSERT_EQ(sp.mNumAtoms, 2);
  for (int a = 0; a < 2; ++a) {
    std::fill(std::begin(sp.mAtoms[a].neighbors), std::end(sp.mAtoms[a].neighbors), -1);
    sp.mAtoms[a].neighbors[0] = 1 - a;
    sp.mAtoms[a].radius = 0.3;
  }
  sp.CreateUnitCellViewAtoms();
  ASSERT_EQ(sp.mNumScreenAtoms, 2);
  EXPECT_EQ(NonWhite(Paint([&](QPainter& p) { sp.DrawConnections(p, 0); })), 0);
  EXPECT_GT(NonWhite(Paint([&](QPainter& p) { sp.DrawConnections(p, 1); })), 20);
  // An atom without connections draws none.
  sp.mAtoms[sp.mScreenAtoms[1].atomIndex].neighbors[0] = -1;
  EXPECT_EQ(NonWhite(Paint([&](QPainter& p) { sp.DrawConnections(p, 1); })), 0);
}

TEST(SpecimenViews, TheTwoDimensionalBallAndBondView) {
  EnsureCrystalResources();
  Shown s = Show(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false,
                             {{"Si", 0, 0, 0}, {"Si", 0.25, 0.25, 0.25}, {"Si", 0.5, 0.5, 0}, {"Si", 0.75, 0.75, 0.25},
                              {"Si", 0.5, 0, 0.5}, {"Si", 0.75, 0.25, 0.75}, {"Si", 0, 0.5, 0.5}, {"Si", 0.25, 0.75, 0.75}}));
  TSpecimen& sp = *s.specimen;
  sp.mShowBonds = true;
  const QImage bonds = Paint([&](QPainter& p) { sp.Draw2DScreenBalls(p); }, "ball_and_bond");
  EXPECT_GT(NonWhite(bonds), 2000);
  // Hidden atoms are left out unless the polyhedra are shown.
  for (int i = 0; i < sp.mNumAtoms; ++i) sp.mAtoms[i].drawingState = kDrawHidden;
  EXPECT_EQ(NonWhite(Paint([&](QPainter& p) { sp.Draw2DScreenBalls(p); })), 0);
}

// The wireframe model: the bonds from atom centre to atom centre, and no
// balls. Si along [001]: the bonds project onto the cell's diagonals, so a
// point 0.8 radii to the right of an atom's centre is on its ball and off
// its bonds.
TEST(SpecimenViews, TheWireframeViewDrawsTheBondsAndNoBalls) {
  EnsureCrystalResources();
  Shown s = Show(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false,
                             {{"Si", 0, 0, 0}, {"Si", 0.25, 0.25, 0.25}, {"Si", 0.5, 0.5, 0}, {"Si", 0.75, 0.75, 0.25},
                              {"Si", 0.5, 0, 0.5}, {"Si", 0.75, 0.25, 0.75}, {"Si", 0, 0.5, 0.5}, {"Si", 0.25, 0.75, 0.75}}));
  TSpecimen& sp = *s.specimen;
  auto ballSides = [&sp](const QImage& image) {
    int painted = 0, atoms = 0;
    for (int i = 0; i < sp.mNumScreenAtoms; ++i) {
      const SAtom& a = sp.mScreenAtoms[i];
      const int x = int(a.screenX + 0.8 * a.screenRadius), y = int(a.screenY);
      if (a.screenRadius < 5 || !image.rect().contains(x, y)) continue;
      ++atoms;
      painted += image.pixelColor(x, y) != QColor(Qt::white);
    }
    return std::pair{painted, atoms};
  };
  const auto [ballsPainted, ballsSeen] = ballSides(Paint([&](QPainter& p) { sp.Draw2DScreenBalls(p); }));
  ASSERT_GT(ballsSeen, 4);
  EXPECT_EQ(ballsPainted, ballsSeen);

  sp.mModelView = 1;
  const QImage wireframe = Paint([&](QPainter& p) { sp.Draw2DScreenBalls(p); }, "wireframe");
  EXPECT_GT(NonWhite(wireframe), 300);  // the bonds
  const auto [sidesPainted, sidesSeen] = ballSides(wireframe);
  EXPECT_EQ(sidesSeen, ballsSeen);
  EXPECT_LE(sidesPainted, sidesSeen / 4);  // no balls
  // The bonds are drawn whether Show Bonds is ticked or not.
  sp.mShowBonds = true;
  EXPECT_EQ(Paint([&](QPainter& p) { sp.Draw2DScreenBalls(p); }), wireframe);
}

TEST(SpecimenViews, ThePlanarCellOfAMonoclinicSpecimen) {
  EnsureCrystalResources();
  Shown s = Show(MakeCrystal(5, 6, 7, 90, 100, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5}, {"O", 0.1, 0.2, 0.9}}));
  std::unique_ptr<TSpecimen> planar(s.specimen->MakePlanarUnitCell());
  // Across the beam the cell is the projection of the crystal's: edges b
  // and a sin β at right angles (in the order the zone cell takes them);
  // along it c.
  const double aProjected = 5.0 * std::sin(100.0 * M_PI / 180.0);
  const double shorter = std::min(planar->mA, planar->mB), longer = std::max(planar->mA, planar->mB);
  EXPECT_NEAR(shorter, aProjected, 1e-6);
  EXPECT_NEAR(longer, 6.0, 1e-6);
  EXPECT_NEAR(planar->mC, 7.0, 1e-6);
  for (double angle : {planar->mAlpha, planar->mBeta, planar->mGamma}) EXPECT_NEAR(angle, M_PI / 2, 1e-9);
  EXPECT_NEAR(planar->mVolume, aProjected * 6.0 * 7.0, 1e-6);
  EXPECT_NEAR(planar->mCosGammaStar, 0.0, 1e-12);
  EXPECT_EQ(planar->mNumSymops, 1);
  EXPECT_STREQ(planar->mSymopText[0], "x,y,z");
  ASSERT_EQ(planar->mNumAtoms, 2);
  // The projected separation of the two atoms is the crystal's: in the
  // crystal (-0.4 a, -0.3 b) across the beam, the nearest image taken.
  const TAtom* cu = nullptr;
  const TAtom* o = nullptr;
  for (int i = 0; i < 2; ++i) (std::string(planar->mAtoms[i].symbol) == "Cu" ? cu : o) = &planar->mAtoms[i];
  ASSERT_TRUE(cu && o);
  auto nearest = [](double d) { return d - std::round(d); };
  const double dx = nearest(cu->x - o->x) * planar->mA, dy = nearest(cu->y - o->y) * planar->mB;
  EXPECT_NEAR(std::hypot(dx, dy), std::hypot(0.4 * aProjected, 0.3 * 6.0), 1e-6);
  for (const TAtom* a : {cu, o}) {
    EXPECT_GE(a->z, 0.0);
    EXPECT_LT(a->z, 1.0);
  }
  EXPECT_EQ(planar->mViewType, 0);
  EXPECT_GT(planar->mNumScreenAtoms, 0);
}

TEST(SpecimenViews, AViewingRecordGivesTheViewAndItsTitle) {
  EnsureCrystalResources();
  Shown s = Show(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5}}));
  ViewRecord record = s.specimen->CurrentViewRecord();
  EXPECT_EQ(record.type, s.specimen->mViewType);
  EXPECT_FLOAT_EQ(record.width, 50.0f);
  EXPECT_FALSE(record.hkl);
  struct Case {
    int type;
    bool hkl;
    const char* title;
  };
  for (const Case c : {Case{2, true, "Specimen HKL = [1,1,0]"}, Case{2, false, "Specimen UVW = [1,1,0]"},
                       Case{0, false, "Crystal Unit Cell [1,1,0]"}, Case{1, false, "Cross Section View UVW = [1,1,0]"},
                       Case{1, true, "Cross Section View HKL = [1,1,0]"}, Case{7, false, ""}}) {
    record.type = c.type;
    record.hkl = c.hkl;
    record.direction = TVector{1.0, 1.0, 0.0, 0.0};
    QString title;
    std::unique_ptr<TCrystal> view(s.specimen->MakeUnitCellView(record, title));
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(view != nullptr, c.type != 7) << c.type;
    if (c.type == 2) {
      auto* specimen = dynamic_cast<TSpecimen*>(view.get());
      ASSERT_NE(specimen, nullptr);
      EXPECT_EQ(specimen->mViewType, 2);
      EXPECT_NEAR(specimen->mDisplayDirection.x, 1.0, 1e-9);
      EXPECT_NEAR(specimen->mDisplayDirection.y, 1.0, 1e-9);
    }
  }
}

// The cross-section a viewing record asks for, drawn. A 4 A cubic cell with
// one atom at the origin: a section along [0 0 1] is one cell deep with the
// atom layer at mid-depth, so an 8 x 8 A box holds 2 x 2 atoms; along
// [0 0 2] it is 8 A deep and holds three layers (depths 0, 4, 8). In a
// hexagonal cell the plane (1 0 0) has the normal [2 1 0]. The slab is the
// crystal's own section of the converted direction, and the picture shows it.
TEST(SpecimenViews, ACrossSectionRecordDrawsTheSectionOfTheCrystal) {
  EnsureCrystalResources();
  struct Case {
    const char* name;
    TCrystal* crystal;
    TVector entered;
    bool hkl;
    float width, height;
    TVector cut;     // the real direction the section is cut along
    int viewAtoms;   // -1: not counted here (only that the box holds some)
    const char* title;
  };
  const std::vector<BasisSite> silicon = {{"Si", 0, 0, 0},          {"Si", 0.25, 0.25, 0.25}, {"Si", 0.5, 0.5, 0},
                                          {"Si", 0.75, 0.75, 0.25}, {"Si", 0.5, 0, 0.5},      {"Si", 0.75, 0.25, 0.75},
                                          {"Si", 0, 0.5, 0.5},      {"Si", 0.25, 0.75, 0.75}};
  const Case cases[] = {
      {"cubic_001", MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), {0, 0, 1, 0}, false, 8, 8,
       {0, 0, 1, 0}, 4, "Cross Section View UVW = [0,0,1]"},
      {"cubic_002", MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), {0, 0, 2, 0}, false, 8, 8,
       {0, 0, 2, 0}, 12, "Cross Section View UVW = [0,0,2]"},
      {"cubic_hkl_001", MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}), {0, 0, 1, 0}, true, 8, 8,
       {0, 0, 1, 0}, 4, "Cross Section View HKL = [0,0,1]"},
      {"hexagonal_hkl_100", MakeCrystal(3, 3, 5, 90, 90, 120, 1, false, {{"Zn", 1.0 / 3, 2.0 / 3, 0.25}}),
       {1, 0, 0, 0}, true, 20, 20, {2, 1, 0, 0}, -1, "Cross Section View HKL = [1,0,0]"},
      {"silicon_110", MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false, silicon), {1, 1, 0, 0}, false, 30, 20,
       {1, 1, 0, 0}, -1, "Cross Section View UVW = [1,1,0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown s = Show(c.crystal);
    ViewRecord record = s.specimen->CurrentViewRecord();
    record.type = 1;
    record.hkl = c.hkl;
    record.direction = c.entered;
    record.width = c.width;
    record.height = c.height;
    record.windowPercentage = 0.8f;
    QString title;
    std::unique_ptr<TCrystal> view(s.specimen->MakeUnitCellView(record, title));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(view->GetType(), FourCharCode("xsec"));
    EXPECT_EQ(view->mViewMode, 1);
    EXPECT_FLOAT_EQ(view->mWindowFraction, 0.8f);
    EXPECT_FLOAT_EQ(view->mDisplayDimensions[0], c.width);
    EXPECT_FLOAT_EQ(view->mDisplayDimensions[1], c.height);
    EXPECT_NEAR(view->mCrossSectionDirection.x, c.cut.x, 1e-9);
    EXPECT_NEAR(view->mCrossSectionDirection.y, c.cut.y, 1e-9);
    EXPECT_NEAR(view->mCrossSectionDirection.z, c.cut.z, 1e-9);
    // The crystal the specimen was made from keeps its own view.
    EXPECT_NE(s.crystal->GetType(), FourCharCode("xsec"));

    // Every atom of the section lies in its closed box.
    const double depth = view->mDisplayDimensions[2];
    if (c.viewAtoms >= 0) {
      EXPECT_EQ(view->mNumScreenAtoms, c.viewAtoms);
    }
    EXPECT_GT(view->mNumScreenAtoms, 0);
    for (int i = 0; i < view->mNumScreenAtoms; ++i) {
      const SAtom& a = view->mScreenAtoms[i];
      EXPECT_TRUE(a.viewX >= 0.0 && a.viewX <= c.width) << a.viewX;
      EXPECT_TRUE(std::fabs(a.viewY) <= c.height / 2.0) << a.viewY;
      EXPECT_TRUE(a.viewZ >= 0.0 && a.viewZ <= depth) << a.viewZ;
    }
    // The same section as the crystal's own cut along that direction.
    std::unique_ptr<TCrystal> direct(new TCrystal(s.crystal.get()));
    direct->mWindowFraction = 0.8f;
    direct->CreateXtalXSection(c.cut, c.width, c.height);
    EXPECT_EQ(direct->mNumScreenAtoms, view->mNumScreenAtoms);

    // Drawn: the atoms show inside the section's frame.
    QRect rect(0, 0, 299, 299);
    view->UpdateDisplayRect(rect);
    const QImage picture = Paint([&](QPainter& p) { view->Draw(p); }, c.name);
    EXPECT_GT(NonWhite(picture), 200);
  }
}

} // namespace

// A large specimen's view places are found in parts on the part threads:
// in a block of one cell and of several, the view holds the screen atoms of
// the view found on one thread, in the same order, the images of the atoms
// on the lower faces included.
TEST(SpecimenViews, AViewFoundInPartsEqualsTheViewOfOneThread) {
  EnsureCrystalResources();
  std::vector<BasisSite> sites;
  uint32_t state = 4242u;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 40000; ++i) {
    // Every fifth coordinate on a lower face, the others spread over the cell.
    double p[3];
    for (double& c : p) c = next() % 5 == 0 ? 0.0 : double(next() % 997) / 997.0;
    sites.push_back({i % 3 ? "C" : "O", p[0], p[1], p[2]});
  }
  const auto shown = [&](bool serial, int cells) {
    std::unique_ptr<SerialEngineScope> scope(serial ? new SerialEngineScope : nullptr);
    Shown s = Show(MakeCrystal(60, 60, 60, 90, 90, 90, 1, false, sites));
    if (cells > 1) {
      s.specimen->CreateView(int16_t(cells), int16_t(cells), 1);
      s.specimen->ViewAlong(TVector{0.0, 0.0, 1.0, 0.0});
    }
    return s;
  };
  for (int cells : {1, 2}) {
    const Shown parts = shown(false, cells), one = shown(true, cells);
    const TSpecimen &a = *parts.specimen, &b = *one.specimen;
    ASSERT_GT(a.mNumScreenAtoms, cells * cells * 40000) << cells << " cells";
    ASSERT_EQ(a.mNumScreenAtoms, b.mNumScreenAtoms) << cells << " cells";
    for (int i = 0; i < a.mNumScreenAtoms; ++i) {
      const SAtom &p = a.mScreenAtoms[i], &q = b.mScreenAtoms[i];
      ASSERT_TRUE(p.atomIndex == q.atomIndex && p.atom.x == q.atom.x && p.atom.y == q.atom.y && p.atom.z == q.atom.z &&
                  p.screenX == q.screenX && p.screenY == q.screenY && p.screenDepth == q.screenDepth)
          << cells << " cells, screen atom " << i;
    }
  }
}
