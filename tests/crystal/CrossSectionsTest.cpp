// Cross-section views, the conversion of a viewed block into a P 1 cell and
// opening structure files into crystals.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "crystal/CoordinationSites.h"
#include "crystal/CrystalUi.h"
#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::vector<double> SortedDepths(const TCrystal& crystal) {
  std::vector<double> z;
  for (int i = 0; i < crystal.mNumScreenAtoms; ++i) z.push_back(crystal.mScreenAtoms[i].viewZ);
  std::sort(z.begin(), z.end());
  return z;
}

// A 4 A cubic P 1 cell cut along [0 0 2] (8 A deep) in an 8 x 8 A box: the
// atoms of the lattice sit at depths 0, 4 and 8, two of them on the faces;
// a second atom 1e-3 A above the origin has images at 0.001 and 4.001 in
// the box and one at 8.001 just outside it.
TEST(CrossSection, TheBoxIsClosedAndNothingOutsideIsTaken) {
  EnsureCrystalResources();
  for (bool withOutsider : {false, true}) {
    std::vector<BasisSite> basis = {{"Si", 0, 0, 0}};
    if (withOutsider) basis.push_back({"O", 0, 0, 0.001 / 4.0});
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, basis));
    crystal->CreateXtalXSection(TVector{0, 0, 2, 0}, 8.0f, 8.0f);
    EXPECT_EQ(crystal->GetType(), FourCharCode("xsec"));
    EXPECT_EQ(crystal->mViewMode, 1);
    EXPECT_FLOAT_EQ(crystal->mDisplayDimensions[2], 8.0f);
    const std::vector<double> depths = SortedDepths(*crystal);
    // Two images across and two down in the 8 A square, at each depth.
    const int expected = withOutsider ? 20 : 12;
    ASSERT_EQ(int(depths.size()), expected) << withOutsider;
    EXPECT_DOUBLE_EQ(depths.front(), 0.0);
    EXPECT_NEAR(depths.back(), 8.0, 1e-9);
    for (int i = 0; i < crystal->mNumScreenAtoms; ++i) {
      const SAtom& a = crystal->mScreenAtoms[i];
      EXPECT_GE(a.viewX, 0.0);
      EXPECT_LE(a.viewX, 8.0);
      EXPECT_NEAR(a.atom.z, a.viewZ - 4.0, 1e-12);
      EXPECT_LT(a.viewZ, 8.0005);
    }
    // A copy of a cross-section shows the same section.
    std::unique_ptr<TCrystal> copy(new TCrystal(crystal.get()));
    EXPECT_EQ(copy->GetType(), FourCharCode("xsec"));
    EXPECT_EQ(SortedDepths(*copy), depths);
  }
}

// The editor of the atom inquiry: moves the atom by `move` in the
// coordinates it is shown in and keeps what it was given.
class MovingAtomEditor final : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal*) override {}
  void UpdateAtomStyles(TAtom*, int) override {}
  bool EditAtom(TAtom* atom, const double cellEdges[3], const QPoint&, const char*) override {
    given = *atom;
    std::copy_n(cellEdges, 3, edges);
    atom->x += move[0];
    atom->y += move[1];
    atom->z += move[2];
    return true;
  }
  double move[3] = {0, 0, 0};
  TAtom given;
  double edges[3] = {0, 0, 0};
};

// A monoclinic P -1 cell cut along [1 0 1]: an atom edited in the section
// moves in the cell by the same length in A, and the cell conversion keeps
// the edit (the symmetry would otherwise rebuild the atom where it was).
TEST(CrossSection, AnEditReachesTheCellThroughItsFractions) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(4, 5, 6, 90, 100, 90, 2, false, {{"Si", 0, 0, 0}, {"O", 0.2, 0.3, 0.4}}));
  crystal->CreateXtalXSection(TVector{1, 0, 1, 0}, 14.0f, 14.0f);
  ASSERT_EQ(crystal->GetType(), FourCharCode("xsec"));
  ASSERT_GT(crystal->mNumScreenAtoms, 4);
  // Every section atom is an image of its cell atom by whole cells.
  for (int i = 0; i < crystal->mNumScreenAtoms; ++i) {
    const SAtom& a = crystal->mScreenAtoms[i];
    const double section[3] = {a.atom.x, a.atom.y, a.atom.z};
    double f[3];
    ASSERT_TRUE(crystal->SectionToCellFractions(section, f));
    const TAtom& cell = crystal->mAtoms[a.atomIndex];
    const double own[3] = {cell.x, cell.y, cell.z};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f[k] - own[k], std::round(f[k] - own[k]), 1e-6) << i << " " << k;
  }

  // An oxygen well inside the box, clicked and moved 0.3 A along the
  // section's x.
  int picked = -1;
  for (int i = crystal->mNumScreenAtoms - 1; i >= 0 && picked < 0; --i) {
    const SAtom& a = crystal->mScreenAtoms[i];
    if (a.atom.atomicNumber == 8 && std::fabs(a.atom.x) < 4 && std::fabs(a.atom.y) < 4) picked = i;
  }
  ASSERT_GE(picked, 0);
  const std::vector<TAtom> cellBefore(crystal->mAtoms, crystal->mAtoms + crystal->mNumAtoms);
  MovingAtomEditor editor;
  editor.move[0] = 0.3;
  CrystalUiFactory* previous = GetCrystalUiFactory();
  SetCrystalUiFactory(&editor);
  const SAtom& target = crystal->mScreenAtoms[picked];
  crystal->Inquire(QPoint(int(target.screenX + crystal->mDisplayRect.left()),
                          int(target.screenY + crystal->mDisplayRect.top())),
                   true);
  SetCrystalUiFactory(previous);
  const TAtom clicked = editor.given;
  ASSERT_EQ(clicked.atomicNumber, 8);
  EXPECT_TRUE(crystal->mAtomsEdited);
  // One cell oxygen moved, by 0.3 A in space (not by 0.3 in fractions).
  int moved = 0;
  for (int i = 0; i < crystal->mNumAtoms; ++i) {
    const TAtom& a = crystal->mAtoms[i];
    const TAtom& was = cellBefore[size_t(i)];
    TVector d{a.x - was.x, a.y - was.y, a.z - was.z, 0.0};
    if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 1e-9) continue;
    ++moved;
    crystal->ConvertFromRelativeABCCoordinatesToXYZCoordinates(d);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.3, 1e-6);
    EXPECT_EQ(a.atomicNumber, 8);
  }
  EXPECT_EQ(moved, 1);

  CapturingMessageSink sink;
  ASSERT_TRUE(crystal->ConvertEditedCell());
  EXPECT_EQ(crystal->mSpaceGroup, 1);
  EXPECT_EQ(crystal->mNumBasisAtoms, 3);  // Si on the centre of inversion, two O
  EXPECT_EQ(crystal->GetType(), FourCharCode("xsec"));
  EXPECT_FALSE(crystal->mAtomsEdited);
  // The section cut again from the converted cell shows the oxygen at its
  // new place, and none at the old one.
  bool atNew = false, atOld = false;
  for (int i = 0; i < crystal->mNumScreenAtoms; ++i) {
    const TAtom& a = crystal->mScreenAtoms[i].atom;
    if (a.atomicNumber != 8) continue;
    const double dNew = std::hypot(a.x - clicked.x - 0.3, a.y - clicked.y, a.z - clicked.z);
    const double dOld = std::hypot(a.x - clicked.x, a.y - clicked.y, a.z - clicked.z);
    atNew = atNew || dNew < 1e-4;
    atOld = atOld || dOld < 1e-4;
  }
  EXPECT_TRUE(atNew);
  EXPECT_FALSE(atOld);
}

// The atom editor bounds a section's position in Å and a block's in
// fractions of the cell's edges; an edit that would put the cell atom
// farther than a structure file holds is refused, the cell kept.
TEST(CrossSection, AnEditBeyondWhatAFileHoldsIsRefused) {
  EnsureCrystalResources();
  struct Case {
    bool section;
    double move;  // along x, Å in a section, a fraction in a block
    bool taken;
  } cases[] = {{true, 0.3, true}, {true, 2e6, false}, {false, 0.25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.section) + " " + std::to_string(c.move));
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(4, 5, 6, 90, 100, 90, 2, false, {{"Si", 0, 0, 0}, {"O", 0.2, 0.3, 0.4}}));
    if (c.section) {
      crystal->CreateXtalXSection(TVector{1, 0, 1, 0}, 14.0f, 14.0f);
    } else {
      crystal->CreateView(1, 1, 1);
      crystal->SetScale();
      crystal->CreateUnitCellViewAtoms();
    }
    int picked = -1;
    for (int i = crystal->mNumScreenAtoms - 1; i >= 0 && picked < 0; --i)
      if (crystal->mScreenAtoms[i].atom.atomicNumber == 8) picked = i;
    ASSERT_GE(picked, 0);
    const std::vector<TAtom> cellBefore(crystal->mAtoms, crystal->mAtoms + crystal->mNumAtoms);
    MovingAtomEditor editor;
    editor.move[0] = c.move;
    CrystalUiFactory* previous = GetCrystalUiFactory();
    SetCrystalUiFactory(&editor);
    CapturingMessageSink sink;
    const SAtom& target = crystal->mScreenAtoms[picked];
    crystal->Inquire(QPoint(int(target.screenX + crystal->mDisplayRect.left()),
                            int(target.screenY + crystal->mDisplayRect.top())),
                     true);
    SetCrystalUiFactory(previous);
    ASSERT_EQ(editor.given.atomicNumber, 8);
    const double edges[3] = {c.section ? 1.0 : 4.0, c.section ? 1.0 : 5.0, c.section ? 1.0 : 6.0};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(editor.edges[k], edges[k]) << k;
    EXPECT_EQ(crystal->mAtomsEdited, c.taken);
    bool kept = true;
    for (int i = 0; i < crystal->mNumAtoms; ++i) kept = kept && crystal->mAtoms[i].x == cellBefore[size_t(i)].x;
    EXPECT_EQ(kept, !c.taken);
    EXPECT_EQ(sink.messages().join(" | ").toStdString(),
              c.taken ? "" : "The position in the cross-section has no place in the unit cell; the atom was not changed");
  }
}

TEST(CellConversion, ATwoByOneByOneViewBecomesADoubledP1Cell) {
  EnsureCrystalResources();
  // Also with a = b = c, where the far faces of b and c hold images too.
  for (double b : {4.0, 5.0}) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, b, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
    crystal->CreateView(2, 1, 1);
    crystal->CreateUnitCellViewAtoms();
    ASSERT_GT(crystal->mNumScreenAtoms, 2);
    crystal->ConvertUnitCellToMonoClinic();
    EXPECT_DOUBLE_EQ(crystal->mA, 8.0);
    EXPECT_DOUBLE_EQ(crystal->mB, b);
    EXPECT_EQ(crystal->mSpaceGroup, 1);
    EXPECT_EQ(crystal->mNumSymops, 1);
    EXPECT_FALSE(crystal->mWriteAsP1);
    ASSERT_EQ(crystal->mNumBasisAtoms, 2);
    std::vector<double> x = {crystal->mBasisAtoms[0].x, crystal->mBasisAtoms[1].x};
    std::sort(x.begin(), x.end());
    EXPECT_DOUBLE_EQ(x[0], 0.0);
    EXPECT_DOUBLE_EQ(x[1], 0.5);
    for (int i = 0; i < 2; ++i) {
      EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[i].y, 0.0);
      EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[i].z, 0.0);
    }
    EXPECT_EQ(crystal->mNumCellsA, 1);
    EXPECT_EQ(crystal->mNumAtoms, 2);
  }
  // Atoms hidden in the view are not taken.
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  crystal->CreateView(2, 1, 1);
  crystal->CreateUnitCellViewAtoms();
  for (int i = 0; i < crystal->mNumScreenAtoms; ++i)
    if (crystal->mScreenAtoms[i].atom.atomicNumber == 8) crystal->mScreenAtoms[i].atom.drawingState = kDrawHidden;
  crystal->ConvertUnitCellToMonoClinic();
  EXPECT_EQ(crystal->mNumBasisAtoms, 2);
  for (int i = 0; i < crystal->mNumBasisAtoms; ++i) EXPECT_EQ(crystal->mBasisAtoms[i].atomicNumber, 29);
}

// Where each atom is drawn: screen position (half pixels) and element.
std::vector<std::tuple<long, long, int>> Drawing(const TCrystal& crystal) {
  std::vector<std::tuple<long, long, int>> drawn;
  for (int i = 0; i < crystal.mNumScreenAtoms; ++i) {
    const SAtom& a = crystal.mScreenAtoms[i];
    drawn.emplace_back(std::lround(2 * a.screenX), std::lround(2 * a.screenY), a.atom.atomicNumber);
  }
  std::sort(drawn.begin(), drawn.end());
  return drawn;
}

const std::vector<BasisSite> kDiamond = {{"Si", 0, 0, 0},          {"Si", 0.25, 0.25, 0.25}, {"Si", 0.5, 0.5, 0},
                                         {"Si", 0.75, 0.75, 0.25}, {"Si", 0.5, 0, 0.5},      {"Si", 0.75, 0.25, 0.75},
                                         {"Si", 0, 0.5, 0.5},      {"Si", 0.25, 0.75, 0.75}};

// Silicon seen along [1 2 5], then turned by hand about two axes and
// panned: the conversion must draw every atom where it was, and a later
// reset must look along the same direction as before (the zone axis in the
// new cell's indices). Blocks of one and of several cells.
TEST(CellConversion, TheDrawingOfARotatedViewStaysAsItWas) {
  EnsureCrystalResources();
  struct Block {
    int na, nb, nc;
    TVector zoneAfter;
  };
  for (const Block b : {Block{1, 1, 1, {1, 2, 5, 0}}, Block{2, 1, 1, {1, 4, 10, 0}}, Block{2, 3, 1, {3, 4, 30, 0}}}) {
    SCOPED_TRACE(testing::Message() << b.na << " x " << b.nb << " x " << b.nc);
    std::unique_ptr<TCrystal> crystal(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 1, false, kDiamond));
    TVector zone{1, 2, 5, 0};
    crystal->SetViewingDirection(zone);
    crystal->CreateView(int16_t(b.na), int16_t(b.nb), int16_t(b.nc));
    crystal->SetScale();
    crystal->CreateUnitCellViewAtoms();
    crystal->Rotate(xAxis, 17.0f);
    crystal->Rotate(yAxis, -31.0f);
    crystal->Shift(12, -7);
    const auto before = Drawing(*crystal);
    std::unique_ptr<TCrystal> reset(new TCrystal(crystal.get()));
    reset->ResetView();
    const auto resetBefore = Drawing(*reset);

    crystal->ConvertUnitCellToMonoClinic();
    EXPECT_EQ(crystal->mNumBasisAtoms, 8 * b.na * b.nb * b.nc);
    EXPECT_EQ(Drawing(*crystal), before);
    EXPECT_DOUBLE_EQ(crystal->mZoneAxis.x, b.zoneAfter.x);
    EXPECT_DOUBLE_EQ(crystal->mZoneAxis.y, b.zoneAfter.y);
    EXPECT_DOUBLE_EQ(crystal->mZoneAxis.z, b.zoneAfter.z);
    crystal->ResetView();
    EXPECT_EQ(Drawing(*crystal), resetBefore);
  }
}

// A monoclinic cell (a = 5, b = 6, c = 7 A, gamma = 110 deg) seen along
// [001], turned by 17 deg about x and then -31 deg about y, with a block of
// two cells along a converted into one cell twice as long. The view
// coordinates of the atoms are fixed by the Cartesian positions
// x a + y b + z c (a along x, b in the xy plane) and the rotation alone,
// before and after: the constants were worked out independently, as
// transpose(Rx(17) Ry(-31)) applied to the Cartesian position.
TEST(CellConversion, ARotatedMonoclinicBlockKeepsItsAtomsInView) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(5, 6, 7, 90, 90, 110, 1, false, {{"Cu", 0.1, 0.2, 0.3}, {"O", 0.6, 0.7, 0.45}}));
  TVector zone{0, 0, 1, 0};
  crystal->SetViewingDirection(zone);
  crystal->CreateView(2, 1, 1);
  crystal->SetScale();
  crystal->CreateUnitCellViewAtoms();
  crystal->Rotate(xAxis, 17.0f);
  crystal->Rotate(yAxis, -31.0f);
  struct Expected {
    double x, y, z;
  };
  // The images of the two atoms in the cells at 0 and 1 along a.
  const Expected expected[] = {{-1.127340, 0.464378, 2.050130},
                               {3.158496, 0.464378, 4.625320},
                               {-0.805591, 2.853286, 4.376457},
                               {3.480245, 2.853286, 6.951647}};
  auto expectInView = [&](const char* when) {
    ASSERT_EQ(crystal->mNumScreenAtoms, 4) << when;
    for (const Expected& e : expected) {
      bool found = false;
      for (int i = 0; i < crystal->mNumScreenAtoms; ++i) {
        const SAtom& a = crystal->mScreenAtoms[i];
        found = found || (std::fabs(a.viewX - e.x) < 1e-5 && std::fabs(a.viewY - e.y) < 1e-5 &&
                          std::fabs(a.viewZ - e.z) < 1e-5);
      }
      EXPECT_TRUE(found) << when << ": no atom at (" << e.x << ", " << e.y << ", " << e.z << ")";
    }
  };
  expectInView("before");
  const auto before = Drawing(*crystal);

  crystal->ConvertUnitCellToMonoClinic();
  EXPECT_DOUBLE_EQ(crystal->mA, 10.0);
  EXPECT_EQ(crystal->mNumBasisAtoms, 4);
  expectInView("after");
  EXPECT_EQ(Drawing(*crystal), before);
}

TEST(OpenStructureFile, TheSuffixChoosesTheReaderAndFailuresSaySo) {
  EnsureCrystalResources();
  QTemporaryDir folder;
  std::unique_ptr<TCrystal> source(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  // ".dat" contains "at": read as a structure text file.
  QString path = folder.filePath("silicon.dat");
  ASSERT_TRUE(source->SaveAsStructureFile(path));
  const QString datPath = folder.filePath("silicon.dat");
  if (path != datPath) ASSERT_TRUE(QFile::copy(path, datPath));
  std::unique_ptr<TCrystalObject> opened(CrystalFromStructureFile(datPath));
  ASSERT_NE(opened, nullptr);
  auto* crystal = static_cast<TCrystal*>(opened.get());
  EXPECT_EQ(crystal->mSpaceGroup, 227);
  EXPECT_EQ(crystal->mNumAtoms, 8);
  EXPECT_STREQ(crystal->mName, "silicon");
  EXPECT_EQ(crystal->mFilePath, datPath);

  CapturingMessageSink sink;
  EXPECT_EQ(CrystalFromStructureFile(folder.filePath("missing.at")), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().startsWith("Unable to open file"));
  QFile ems(folder.filePath("a.ems"));
  ASSERT_TRUE(ems.open(QIODevice::WriteOnly));
  ems.write("text\n");
  ems.close();
  EXPECT_EQ(CrystalFromStructureFile(ems.fileName()), nullptr);
  EXPECT_TRUE(sink.messages().back().startsWith("Encoutered an error reading the file"));

  // Without a factory nothing asks and no crystal is made.
  EXPECT_EQ(FromDocumentWithDialog(), nullptr);
}

TEST(CoordinationSites, KeepTheirVerticesWithinCapacity) {
  TTetrahedralSite site;
  for (int i = 0; i < 5; ++i) {
    FPoint3D p(i, 0, 0);
    site.AddVertex(p);
  }
  EXPECT_EQ(site.mNumVertices, 4);
  EXPECT_EQ(site.mVertices[3].x, 3.0);
  TOctahedralSite octahedron;
  EXPECT_EQ(octahedron.mNumVertices, 0);
  EXPECT_EQ(octahedron.mOpacity, 1.0f);
}

}  // namespace
