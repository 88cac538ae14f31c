// The structure display window's services to the simulation's output
// windows (OutputDisplayServices): adding an object with and without
// automatic erase, the client area, the Atom Overlay option of the window of
// the simulation's own document, and a simulated image drawn with its atom
// overlay in the window, the outlines on the atoms the image shows. With
// QUORIN_SCREENSHOT_DIR set, the window is saved with the overlaid image.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage3D.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/OutputDisplayServices.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/TSImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

class OutputDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { CloseAllDisplayWindows(); }

  TSImage* Image(int width, int height) {
    TArray pixels(width, height, RealArraySpace);
    return new TSImage(&pixels, 90.0f);
  }

  TDisplayWindow* window = nullptr;
};

TEST_F(OutputDisplay, ObjectsAreAddedWithOrWithoutAutomaticErase) {
  const int specimenOnly = ShownObjectCount(window);
  ASSERT_GE(specimenOnly, 1);
  EXPECT_TRUE(OutputEraseMode());
  AddOutputDisplayObject(Image(8, 8));
  EXPECT_EQ(ShownObjectCount(window), 1);

  SetOutputEraseMode(false);
  EXPECT_FALSE(window->automaticErase());
  AddOutputDisplayObject(Image(8, 8));
  AddOutputDisplayObject(Image(8, 8));
  EXPECT_EQ(ShownObjectCount(window), 3);
  SetOutputEraseMode(true);
  EXPECT_TRUE(window->automaticErase());

  EraseOutputDisplay();
  EXPECT_EQ(ShownObjectCount(window), 0);

  window->resize(640, 480);
  EXPECT_EQ(OutputDisplayArea(), QRect(0, 0, window->width(), window->height()));
  EXPECT_EQ(OutputDisplayWindow(), window);
}

TEST_F(OutputDisplay, TheOverlayOptionIsThatOfTheSimulationsOwnWindow) {
  TSimulation* simulation = window->GetSimulation();
  ASSERT_NE(simulation, nullptr);
  EXPECT_FALSE(OutputAtomOverlay(*simulation));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("ovrl"))));
  EXPECT_TRUE(OutputAtomOverlay(*simulation));

  // Another document's window in front does not change the answer.
  TDisplayWindow* other = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(FrontDisplayWindow(), other);
  EXPECT_TRUE(OutputAtomOverlay(*simulation));
  EXPECT_FALSE(OutputAtomOverlay(*other->GetSimulation()));
}

// A picture of the specimen's projected atoms: a Gaussian blob at every atom
// of every repeated cell, rows upside down as simulated images are shown.
TArray ProjectedAtoms(const TSpecimen& specimen, int cells, int pixelsPerCell) {
  const int n = cells * pixelsPerCell;
  const double a = specimen.mCellA.x, b = specimen.mCellB.y;
  TArray picture(n, n, RealArraySpace);
  for (int row = 0; row < n; ++row)
    for (int column = 0; column < n; ++column) {
      const double X = column * a * cells / n, Y = (n - row) * b * cells / n;
      double value = 0.0;
      for (int i = -1; i <= cells; ++i)
        for (int j = -1; j <= cells; ++j)
          for (int k = 0; k < specimen.mNumAtoms; ++k) {
            const TAtom& atom = specimen.mAtoms[k];
            const double dx = X - (atom.x + i) * a, dy = Y - (atom.y + j) * b;
            value += std::exp(-(dx * dx + dy * dy) / 0.08);
          }
      picture.data[int64_t(row) * n + column] = float(value);
    }
  return picture;
}

TEST_F(OutputDisplay, TheOverlaidAtomsSitOnTheAtomsTheImageShows) {
  TSpecimen* specimen = window->GetDataObject()->mSpecimen;
  ASSERT_NE(specimen, nullptr);
  ASSERT_GT(specimen->mNumAtoms, 0);
  const int cells = 2, pixelsPerCell = 64;
  TArray picture = ProjectedAtoms(*specimen, cells, pixelsPerCell);
  auto* image = new TSImage(&picture, 90.0f);
  image->SetInfo(new TPotentialInfo(1, 0.0f));
  image->SetName("NaCl Potential(1)");
  image->mPhysicalWidth = float(cells * specimen->mCellA.x);
  image->mPhysicalHeight = float(cells * specimen->mCellB.y);
  image->mCalibrationX = image->mPhysicalWidth / float(picture.Width());
  image->mCalibrationY = image->mPhysicalHeight / float(picture.Height());
  image->mUnitCellsX = image->mUnitCellsY = cells;
  image->mOverlayAtoms = true;
  image->mSpecimen = specimen;
  window->resize(700, 560);
  AddOutputDisplayObject(image);
  image->ChangeMagnification(3.0f);
  image->PositionCenter(350, 280);

  // Every outline centres on a bright spot of the picture.
  const auto outlines = image->AtomOverlayOutlines();
  ASSERT_GT(outlines.size(), 8u);
  const QRect* shown = image->GetObjectRect();
  const float peak = 1.0f;  // an isolated blob's height
  for (const auto& o : outlines) {
    const double cx = (o.rect.left + o.rect.right) / 2.0, cy = (o.rect.top + o.rect.bottom) / 2.0;
    const int column = int((cx - shown->left()) * picture.Width() / (shown->width()));
    const int row = int((cy - shown->top()) * picture.Height() / (shown->height()));
    ASSERT_GE(column, 0);
    ASSERT_LT(column, picture.Width());
    ASSERT_GE(row, 0);
    ASSERT_LT(row, picture.Height());
    EXPECT_GT(picture.data[int64_t(row) * picture.Width() + column], 0.5f * peak)
        << "outline of atom " << o.atom << " in cell " << o.cellI << ", " << o.cellJ;
  }

  // The window draws the rings in the atoms' colours over the picture.
  QImage grabbed = window->grab().toImage();
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    grabbed.save(QDir(folder).filePath("simulated_image_atom_overlay.png"));
  }
  const TAtom& first = specimen->mAtoms[outlines.front().atom];
  const QColor ring(first.color.red >> 8, first.color.green >> 8, first.color.blue >> 8);
  const TRect& r = outlines.front().rect;
  int ringPixels = 0;
  const qreal ratio = grabbed.devicePixelRatio();
  for (int x = r.left; x <= r.right; ++x)
    for (int y = r.top; y <= r.bottom; ++y) {
      const QColor c = grabbed.pixelColor(int(x * ratio), int(y * ratio));
      ringPixels += std::abs(c.red() - ring.red()) < 8 && std::abs(c.green() - ring.green()) < 8 &&
                    std::abs(c.blue() - ring.blue()) < 8;
    }
  EXPECT_GT(ringPixels, 4);
}

}  // namespace

// Installing the structure display keeps the outputs other libraries put
// in before it (the application installs the simulation windows first, and
// their STEM output window shows ring-resolved runs).
TEST(StructureDisplayOutputs, InstallingKeepsTheRingVolumesOutputOfTheSimulationWindows) {
  EnsureStructureDisplayInstalled();
  SimulationOutputHooks installed = SetSimulationOutputHooks({});
  int shown = 0;
  SimulationOutputHooks before = installed;
  before.showSTEMRings = [&shown](TSimulation&, std::vector<TImage3D*> volumes, STEMScanHeld) {
    shown += int(volumes.size());
    for (TImage3D* volume : volumes) delete volume;
  };
  SetSimulationOutputHooks(before);
  InstallStructureDisplay();
  TSimulation simulation;
  ShowSTEMRingVolumes(simulation, {new TImage3D(4, 4, 2, RealArraySpace, 90.0f)});
  EXPECT_EQ(shown, 1);
  SetSimulationOutputHooks(installed);
}
