// The projected view's model: atoms and types, unit-cell atoms, the fit and
// orientation of the view, the view atoms on faces, edges and corners, and
// blocks of many cells.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::multiset<std::tuple<double, double, double>> ViewPositions(const CCrystal& view) {
  std::multiset<std::tuple<double, double, double>> positions;
  for (int i = 0; i < view.mNumViewAtoms; ++i) {
    const TAtom& a = view.mViewAtoms[i].atom;
    positions.insert({a.x, a.y, a.z});
  }
  return positions;
}

}  // namespace

TEST(ProjectedView, ConstructionCopiesTheSpecimenAndFitsAnUnrotatedCell) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Rutile());
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  EXPECT_EQ(view.mNumAtoms, s.specimen->mNumAtoms);
  EXPECT_EQ(view.mNumUnitCellAtoms, 6);  // 2 Ti, 4 O
  EXPECT_EQ(view.mNumFullUnitCellAtoms, 6);
  EXPECT_EQ(view.mNumSymmops, 1);
  // Grouped by type, in order of first appearance; flags x, y, z.
  for (int i = 1; i < view.mNumAtoms; ++i) EXPECT_LE(view.mAtoms[i - 1].type, view.mAtoms[i].type);
  for (int i = 0; i < view.mNumUnitCellAtoms; ++i) EXPECT_EQ(view.mUnitCellAtoms[i].refinementFlags, 7);

  // Along (0, 0, 1) an orthogonal cell is not turned: a right, b up, c out.
  const TMatrix& m = view.mTransformationMatrix;
  const double expected[3][3] = {{4.594, 0, 0}, {0, 4.594, 0}, {0, 0, 2.959}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), expected[r][c], 1e-9) << r << c;
  // 256 x 256 pixels: the longer projected side takes 0.95 of them, centred.
  EXPECT_NEAR(view.mScale, 0.95 * 256 / 4.594, 1e-4);
  EXPECT_EQ(view.mViewCenter.x, std::lround(128 - 0.5 * 4.594 * view.mScale));
  EXPECT_EQ(view.mViewCenter.y, std::lround(128 - 0.5 * 4.594 * view.mScale));
  // The object rectangle is the first cell's projected a-b parallelogram.
  EXPECT_EQ(view.mRect, QRect(AreaPoint(view, 0, 1, 0), AreaPoint(view, 1, 0, 0)).normalized());
  ASSERT_NE(view.mClipRegion, nullptr);
  EXPECT_TRUE(view.mClipRegion->contains(AreaPoint(view, 0.5, 0.5, 0)));
}

TEST(ProjectedView, ScaleFitsTheLongerExtent) {
  EnsureCrystalResources();
  // A block 20 A across and 10 A high on 200 x 100 pixels: 0.95 * 100 / 20.
  SpecimenCase s = MakeSpecimen(PlainCrystal(20, 10, 5, 90, {{"C", 0.5, 0.5, 0.5}}));
  TDrawingArea* none = nullptr;
  TRect rect(0, 0, 200, 100);
  CCrystal view(none, rect, s.specimen.get(), nullptr);
  EXPECT_FLOAT_EQ(view.mScale, 4.75f);
  EXPECT_FLOAT_EQ(view.mInvScale, 1.0f / 4.75f);
  // The same after the view is attached to a new rectangle and zoomed.
  TRect larger(10, 20, 410, 220);
  view.SetDisplayRect(larger);
  EXPECT_FLOAT_EQ(view.mScale, 9.5f);
  view.SetMagnification(2.0f);
  EXPECT_FLOAT_EQ(view.mScale, 19.0f);
}

TEST(ProjectedView, AtomsOnFacesEdgesAndCornersAreRepeated) {
  EnsureCrystalResources();
  struct Case {
    double x, y, z;
    int faceAtoms;  // CalculateNumFaceAtoms of one such atom
    int viewAtoms;  // in a block of one cell
  };
  const Case cases[] = {
      {0, 0, 0, 7, 8},        // all eight corners
      {0.5, 0, 0.5, 1, 2},    // both b faces
      {0, 0, 0.5, 3, 4},      // the four edges along c
      {0.0005, 0.5, 0.5, 1, 1},  // counted as on a face, shown once (not exactly 0)
      {0.5, 0.5, 0.5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", c.x, c.y, c.z}}));
    CCrystal view(s.specimen.get(), nullptr);
    EXPECT_EQ(view.CalculateNumFaceAtoms(), c.faceAtoms);
    EXPECT_EQ(view.mNumViewAtoms, c.viewAtoms);
  }
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0, 0, 0}}));
  CCrystal view(s.specimen.get(), nullptr);
  const auto positions = ViewPositions(view);
  for (double x : {0.0, 1.0})
    for (double y : {0.0, 1.0})
      for (double z : {0.0, 1.0}) EXPECT_EQ(positions.count({x, y, z}), 1u) << x << y << z;
  // Two cells along a: the corner atom at x = 0, 1 and 2.
  ASSERT_TRUE(view.CreateView(2, 1, 1));
  view.CreateUnitCellViewAtoms();
  EXPECT_EQ(view.mNumViewAtoms, 12);
  // Back to front: the draw order is by ascending screen depth.
  for (int i = 1; i < view.mNumViewAtoms; ++i)
    EXPECT_LE(view.ViewAtomInDepthOrder(i - 1).screenDepth, view.ViewAtomInDepthOrder(i).screenDepth);
}

TEST(ProjectedView, ManyCellsAreBuiltWithoutOverflowOrRefused) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(3, 3, 3, 90, {{"Cu", 0.5, 0.5, 0.5}}));
  CCrystal view(s.specimen.get(), nullptr);
  // 40 x 40 x 41 cells: more than a 16-bit count holds.
  ASSERT_TRUE(view.CreateView(40, 40, 41));
  view.CreateUnitCellViewAtoms();
  EXPECT_EQ(view.mNumViewAtoms, 40 * 40 * 41);
  const SAtom& last = view.ViewAtomInDepthOrder(view.mNumViewAtoms - 1);
  EXPECT_DOUBLE_EQ(last.atom.z, 40.5);  // the front-most layer
  view.UpdateViewAtoms();
  EXPECT_EQ(view.mNumViewAtoms, 40 * 40 * 41);

  // Counts that cannot be held or shown are refused, the view kept.
  CapturingMessageSink sink;
  for (auto [a, b, c] : {std::tuple{30000, 30000, 30000}, std::tuple{0, 1, 1}, std::tuple{1, -2, 1}}) {
    EXPECT_FALSE(view.CreateView(a, b, c)) << a << " " << b << " " << c;
    EXPECT_EQ(view.mNumCellsA, 40);
    EXPECT_EQ(view.mNumViewAtoms, 40 * 40 * 41);
  }
  EXPECT_EQ(sink.messages().size(), 3u);
}

TEST(ProjectedView, UnitCellAtomsOfCoincidingAtoms) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(5, 5, 5, 90, {{"Fe", 0.1, 0.1, 0.1}}));
  CCrystal view(s.specimen.get(), nullptr);
  struct Case {
    std::vector<std::tuple<int, double, double>> atoms;  // Z, x, B
    int expected;
  };
  const Case cases[] = {
      {{{26, 0.2, 0.5}, {26, 0.2 + 0.09 / 5, 0.5}}, 1},   // one element within 0.1 A
      {{{26, 0.2, 0.5}, {26, 0.2 + 0.11 / 5, 0.5}}, 2},
      {{{26, 0.9999, 0.5}, {26, 0.0001, 0.5}}, 1},        // across the cell face
      {{{26, 0.2, 0.5}, {27, 0.2, 0.5}}, 2},              // a shared site keeps both elements
  };
  for (const Case& c : cases) {
    std::vector<TAtom> atoms;
    for (auto [z, x, b] : c.atoms) {
      TAtom atom;
      atom.atomicNumber = int16_t(z);
      atom.symbol = chemsymb[z - 1];
      atom.x = x, atom.y = atom.z = 0.3;
      atom.debyeWaller = b;
      atoms.push_back(atom);
    }
    view.SetAtoms(atoms.data(), int(atoms.size()));
    view.ApplySymmops();
    EXPECT_EQ(view.mNumUnitCellAtoms, c.expected);
  }
  // Types: the same element with another B is another type, grouped in
  // order of first appearance.
  TAtom atoms[3];
  for (TAtom& a : atoms) a.symbol = chemsymb[7], a.atomicNumber = 8;
  atoms[1].debyeWaller = 1.0;
  atoms[0].symbol = chemsymb[25], atoms[0].atomicNumber = 26;
  view.SetAtoms(atoms, 3);
  view.SetAtomTypes();
  EXPECT_EQ(view.mAtoms[0].atomicNumber, 26);
  EXPECT_EQ(view.mAtoms[0].type, 1);
  EXPECT_EQ(view.mAtoms[1].type, 2);
  EXPECT_DOUBLE_EQ(view.mAtoms[1].debyeWaller, 1.0);
  EXPECT_EQ(view.mAtoms[2].type, 3);
}

TEST(ProjectedView, ActiveElementsOnePerRunAndTheArrayGrows) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Rutile());
  TStructureRefinement refinement;
  refinement.mActiveElementNumber = {99};  // too small for the runs
  CCrystal view(s.specimen.get(), &refinement);
  view.SetActiveElements();
  ASSERT_EQ(refinement.mNumActiveElements, 2);
  ASSERT_GE(refinement.mActiveElementNumber.size(), size_t(view.mNumAtoms));
  EXPECT_EQ(refinement.mActiveElementNumber[0], view.mAtoms[0].atomicNumber);
  EXPECT_EQ(refinement.mActiveElementNumber[1], view.mAtoms[view.mNumAtoms - 1].atomicNumber);
  EXPECT_NE(refinement.mActiveElementNumber[0], refinement.mActiveElementNumber[1]);
}

TEST(ProjectedView, EmptySpecimenGivesAnEmptyView) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(PlainCrystal(4, 4, 4, 90, {{"Cu", 0.5, 0.5, 0.5}}));
  delete[] s.specimen->mAtoms;
  s.specimen->mAtoms = nullptr;
  s.specimen->mNumAtoms = 0;
  CCrystal view(s.specimen.get(), nullptr);
  EXPECT_EQ(view.mNumViewAtoms, 0);
  EXPECT_NEAR(view.mScale, 0.95 * 256 / 4, 1e-4);
  QImage image(256, 256, QImage::Format_ARGB32);
  QPainter painter(&image);
  view.DrawCrystal(painter);
}

TEST(ProjectedView, CrystalFromTheViewKeepsItsAngles) {
  EnsureCrystalResources();
  CCrystal view;
  view.mA = 5, view.mB = 6, view.mC = 7;
  view.mAlpha = 1.4, view.mBeta = 1.5, view.mGamma = 2.0;
  for (int k = 0; k < 3; ++k) {
    const double angle = k == 0 ? 1.4 : k == 1 ? 1.5 : 2.0;
    view.mCosAngles[k] = std::cos(angle);
    view.mSinAngles[k] = std::sin(angle);
  }
  auto atomAt = [](int z, double x, double y, double zz) {
    TAtom atom;
    atom.atomicNumber = int16_t(z);
    atom.symbol = chemsymb[z - 1];
    atom.x = x, atom.y = y, atom.z = zz;
    return atom;
  };
  TAtom source[2] = {atomAt(14, 0, 0, 0), atomAt(8, 0.5, 0.5, 0.5)};
  source[0].basisIndex = 7, source[1].basisIndex = 9;
  view.SetUnitCellAtoms(source, 2);
  TAtom shown[3] = {atomAt(8, 0.5, 0.5, 0.5), atomAt(14, 0, 0, 0), atomAt(14, 0.25, 0.25, 0.25)};
  shown[0].basisIndex = 1, shown[1].basisIndex = 0, shown[2].basisIndex = -1;
  view.SetAtoms(shown, 3);

  TCrystal crystal(&view);
  EXPECT_DOUBLE_EQ(crystal.mAlpha, 1.4);  // no second conversion to radians
  EXPECT_DOUBLE_EQ(crystal.mCosGamma, std::cos(2.0));
  EXPECT_EQ(crystal.mSpaceGroup, 1);
  ASSERT_EQ(crystal.mNumBasisAtoms, 3);
  EXPECT_EQ(crystal.mNumAtoms, 3);

  CCrystal empty;
  EXPECT_THROW(TCrystal{&empty}, const char*);
}
