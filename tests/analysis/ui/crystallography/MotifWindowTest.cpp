// The symmetrised motif windows on crystal images of the seventeen groups:
// the image processing window's Find Motif, testing the groups, choosing a
// group and picking its origin on the residual map, the outline, the cell
// angle and calibration, the images made from the motif (block of cells,
// image matching the original, the exported cell read back with numpy), the
// experimental image, and the Fourier analysis window's motif window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <random>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/ui/crystallography/CrystallographicWindows.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/crystallography/TMotifWindow.h"
#include "analysis/ui/crystallography/TUnitCellOutline.h"
#include "app/CommandDispatch.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/analysis/ui/crystallography/LatticeTestImages.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace motif_window_test {

// Group numbers of the seventeen-group numbering.
constexpr int kP2 = 2, kP2gg = 8, kP4 = 10, kP4mm = 11, kP6 = 16, kP6mm = 17;

// The window with its residual maps reachable, to plant maps of known shape.
class OpenMotifWindow : public TMotifWindow {
public:
  using TMotifWindow::TMotifWindow;
  TArray* Map(int group) { return residualMaps[size_t(group)]; }
};

class MotifWindowTest : public LatticeGlobalsTest {
protected:
  void SetUp() override {
    LatticeGlobalsTest::SetUp();
    PrepareImageWindowTest();
  }
  void TearDown() override {
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TMotifWindow*>(w) || qobject_cast<TCrystallographicImageProcessingWindow*>(w) ||
          qobject_cast<TCrystallographicFourierAnalysisWindow*>(w))
        windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    CloseAllImageWindows();
    LatticeGlobalsTest::TearDown();
  }

  // The processing window on the image with the spots (h1, k1) and (h2, k2)
  // of the lattice marked and the lattice refined.
  TCrystallographicImageProcessingWindow* ProcessAndRefine(std::unique_ptr<TImage> image, CrystalLattice l, int h1,
                                                           int k1, int h2, int k2) {
    auto* window = new TCrystallographicImageProcessingWindow(image.release(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    TLatticeImageWidget* view = window->View();
    MarkAndRefine(window, l, h1, k1, h2, k2);
    EXPECT_NE(view->lattice, nullptr);
    return window;
  }
  // The standard crystal image of the group, 128 pixels, through Find Motif.
  // The glides of pgg leave out (1, 0) and (0, 1): its spots are (2, 0)
  // and (0, 2).
  static int Step(int group) { return group == kP2gg ? 2 : 1; }
  TMotifWindow* MotifOf(int group, std::unique_ptr<TImage> image = nullptr) {
    const CrystalLattice l = PlaneGroupLattice(group);
    if (!image) image = PlaneGroupImage(group, 128);
    auto* processing = ProcessAndRefine(std::move(image), l, Step(group), 0, 0, Step(group));
    processing->doFindMotif();
    TMotifWindow* motif = processing->LastMotifWindow();
    EXPECT_NE(motif, nullptr);
    delete processing;  // the motif window lives on
    return motif;
  }
  // A peak set of the group's image for a window of the test's own making.
  std::unique_ptr<TDiffractionPeaks> PeaksOf(int group) {
    const CrystalLattice l = PlaneGroupLattice(group);
    auto* processing = ProcessAndRefine(PlaneGroupImage(group, 128), l, Step(group), 0, 0, Step(group));
    auto peaks = std::make_unique<TDiffractionPeaks>(processing->transform, processing->View()->lattice, false);
    gMeanOfCrispImage = float(processing->transform->mMean);
    delete processing;
    return peaks;
  }
  static QListWidget* List(QWidget* w) { return w->findChild<QListWidget*>("planeGroup"); }
  static void Choose(TMotifWindow* w, int group) { w->planeGroupClicked(List(w)->item(group - 1)); }
  static QString Label(QWidget* w) { return w->findChild<QLabel*>("origin")->text(); }
  static TImage* ShownImage(const QString& name) {
    for (TImageWindow* window : ImageWindows())
      if (window->GetImage() && window->GetImage()->GetName() == name) return window->GetImage();
    return nullptr;
  }
  // Runs "Create Image..." answering the dialog with the counts, or with
  // "Fit to Original" when across is 0.
  static void CreateImage(TMotifWindow* w, int across, int down) {
    WhenDialogShows([across, down](QDialog* d) {
      if (across == 0) {
        d->findChild<QRadioButton*>("matchOriginal")->setChecked(true);
      } else {
        d->findChild<QLineEdit*>("width")->setText(QString::number(across));
        d->findChild<QLineEdit*>("height")->setText(QString::number(down));
      }
      d->accept();
    });
    w->CreateImage();
  }
  static float At(const TImage* image, int x, int y) { return image->GetArray()->data[size_t(y) * image->Width() + x]; }
};

TEST_F(MotifWindowTest, TestingTheGroupsListsThemAndOnlyTestedGroupsCanBeChosen) {
  const struct {
    int group;
    const char* name;
    int firstRefused, lastRefused;  // rows the metric refuses
    float angle;
  } cases[] = {{kP4mm, "p4m", 13, 17, 90.0f}, {kP2gg, "pgg", 10, 17, 90.0f}, {kP6mm, "p6m", 3, 12, 120.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMotifWindow* w = MotifOf(c.group);
    ASSERT_NE(w, nullptr);
    QListWidget* list = List(w);
    ASSERT_EQ(list->count(), 17);
    EXPECT_EQ(list->item(0)->text(), "p1\t0.00");
    for (int row = 1; row < 17; ++row) EXPECT_TRUE(list->item(row)->text().endsWith("\t - ")) << row;
    Choose(w, c.group);
    EXPECT_EQ(w->CurrentGroup(), 1) << "untested groups cannot be chosen";
    EXPECT_FALSE(w->findChild<QCheckBox*>("clickDefinesOrigin")->isEnabled());

    CapturingMessageSink sink;
    w->findChild<QPushButton*>("testPlaneGroups")->click();
    for (int g = c.firstRefused; g <= c.lastRefused; ++g) {
      EXPECT_EQ(list->item(g - 1)->text(), QString::fromLatin1(w->GroupName(g)) + "\t - ") << g;
      EXPECT_FALSE(sink.log().contains(QString::fromLatin1(w->GroupName(g)) + " : ")) << g;
    }
    const float own = w->PhaseResidual(c.group);
    EXPECT_LT(own, 15.0f);
    EXPECT_EQ(list->item(c.group - 1)->text(), QString::asprintf("%s\t%.2f", c.name, double(own)));
    const auto origin = w->Origin(c.group);
    EXPECT_TRUE(sink.log().contains(QString::asprintf("%s : min phase residual = %.2f at (%d,%d)\n", c.name,
                                                      double(own), int(origin[0]), int(origin[1]))))
        << sink.log().toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());

    Choose(w, c.firstRefused);
    EXPECT_EQ(w->CurrentGroup(), 1) << "a refused group cannot be chosen";
    Choose(w, c.group);
    EXPECT_EQ(w->CurrentGroup(), c.group);
    EXPECT_FLOAT_EQ(w->CellAngle(), c.angle);
    EXPECT_FLOAT_EQ(w->MotifImage()->mGamma, c.angle);
    EXPECT_TRUE(w->findChild<QCheckBox*>("clickDefinesOrigin")->isEnabled());
    ASSERT_NE(w->MapImage(), nullptr);
    EXPECT_EQ(Label(w), QString::asprintf("Sx=%d, Sy=%d", int(origin[0]), int(origin[1])));
    // The cross-hair through the origin, the horizontal line first.
    TDisplayObjectList* lines = w->MapView()->GetDisplayList();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count, 2);
    auto* horizontal = dynamic_cast<TLine*>(lines->GetListObject(0));
    auto* vertical = dynamic_cast<TLine*>(lines->GetListObject(1));
    ASSERT_TRUE(horizontal && vertical);
    EXPECT_DOUBLE_EQ(horizontal->mEnd1.y, origin[1]);
    EXPECT_DOUBLE_EQ(horizontal->mEnd2.x, w->MapImage()->Width());
    EXPECT_DOUBLE_EQ(vertical->mEnd1.x, origin[0]);
    EXPECT_FLOAT_EQ(vertical->mColor.green, 1.0f);
    EXPECT_FLOAT_EQ(vertical->mColor.red, 0.0f);
    delete w;
  }
}

TEST_F(MotifWindowTest, TheOutlineFramesOneCellOfTheTiledMotif) {
  TMotifWindow* w = MotifOf(kP4mm);
  w->findChild<QPushButton*>("testPlaneGroups")->click();
  Choose(w, kP4mm);
  TImage* motif = w->MotifImage();
  const int W = motif->Width(), H = motif->Height();
  // Two by two cells: the motif repeats by half the image.
  for (auto [x, y] : {std::pair{3, 5}, {W / 2 - 1, 7}, {11, H / 2 - 2}})
    EXPECT_NEAR(At(motif, x, y), At(motif, x + W / 2, y + H / 2), 1e-4f);
  TDisplayObjectList* list = w->MotifView()->GetDisplayList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 1);  // the outline of the opening stays
  auto* outline = dynamic_cast<TUnitCellOutline*>(list->GetListObject(0));
  ASSERT_NE(outline, nullptr);
  EXPECT_DOUBLE_EQ(outline->Line(0)->mEnd1.x, W / 4);
  EXPECT_DOUBLE_EQ(outline->Line(0)->mEnd2.x, W / 4 + W / 2);
  EXPECT_DOUBLE_EQ(outline->Line(1)->mEnd2.y, H / 4 + H / 2);
  // The 4-fold axis at the origin lands in the middle: the outline's
  // corners are origins, the rotation about the image centre keeps the motif.
  for (auto [x, y] : {std::pair{W / 2 + 5, H / 2 + 2}, {W / 2 - 9, H / 2 + 13}})
    EXPECT_NEAR(At(motif, x, y), At(motif, W / 2 - (y - H / 2), H / 2 + (x - W / 2)),
                2e-3f * (motif->GetArray()->Max() - motif->GetArray()->Min()));
  w->findChild<QCheckBox*>("showOutline")->click();
  EXPECT_EQ(w->MotifView()->GetDisplayList()->count, 0);
  EXPECT_EQ(w->MotifView()->GetCurrentObject(), nullptr);
  w->findChild<QCheckBox*>("showOutline")->click();
  EXPECT_EQ(w->MotifView()->GetDisplayList()->count, 1);
}

TEST_F(MotifWindowTest, APressOnTheMapTakesTheLowestPixelWithinEightPixelsAcrossTheEdges) {
  auto peaks = PeaksOf(kP4mm);
  // Equal lengths: the p1 motif keeps the pixels of its cell.
  peaks->cellB = peaks->cellA;
  peaks->recipB = peaks->recipA;
  OpenMotifWindow w(peaks.get(), nullptr);
  w.CalculatePhaseResiduals();
  Choose(&w, kP4mm);
  TArray* map = w.Map(kP4mm);
  ASSERT_NE(map, nullptr);
  const int W = map->width, H = map->height;
  auto plant = [map, W](std::initializer_list<std::tuple<int, int, float>> values) {
    for (int i = 0; i < map->Count(); ++i) map->data[i] = 1.0f;
    for (auto [x, y, v] : values) map->data[size_t(y) * W + x] = v;
  };
  const struct {
    int px, py;
    std::initializer_list<std::tuple<int, int, float>> planted;
    int x, y;
  } cases[] = {
      {20, 20, {{20, 20, 0.1f}, {29, 20, 0.0f}, {20, 29, 0.0f}}, 20, 20},  // its own minimum; 9 px is not looked at
      {20, 20, {{20, 20, 0.5f}, {28, 20, 0.2f}}, 28, 20},
      {20, 20, {{20, 20, 0.5f}, {20, 12, 0.2f}}, 20, 12},
      {20, 20, {{28, 28, 0.2f}, {12, 12, 0.2f}}, 12, 12},  // the first in scan order
      {20, 20, {{29, 29, 0.0f}}, 20, 20},                  // ties keep the pressed pixel
      {1, 1, {{W - 3, H - 2, 0.2f}}, W - 3, H - 2},        // across the edges
      {W + 4, -3, {{4, H - 3, 0.2f}}, 4, H - 3},           // the press itself wraps
  };
  auto* box = w.findChild<QCheckBox*>("clickDefinesOrigin");
  ASSERT_TRUE(box->isEnabled());
  // Not ticked: nothing moves.
  const auto before = w.Origin(kP4mm);
  w.residualMapClicked(QPoint(3, 3));
  EXPECT_EQ(w.Origin(kP4mm), before);
  box->click();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "press " << c.px << "," << c.py << " -> " << c.x << "," << c.y);
    plant(c.planted);
    w.residualMapClicked(QPoint(c.px, c.py));
    EXPECT_EQ(w.Origin(kP4mm)[0], c.x);
    EXPECT_EQ(w.Origin(kP4mm)[1], c.y);
    EXPECT_EQ(Label(&w), QString::asprintf("Sx=%d, Sy=%d", c.x, c.y));
    EXPECT_FLOAT_EQ(w.PhaseResidual(kP4mm), map->data[size_t(c.y) * W + c.x] * float(90.0 / std::asin(1.0)));
    auto* vertical = dynamic_cast<TLine*>(w.MapView()->GetDisplayList()->GetListObject(1));
    ASSERT_NE(vertical, nullptr);
    EXPECT_DOUBLE_EQ(vertical->mEnd1.x, c.x);
  }
  // A real press on the view reaches the window through its 'clik'.
  plant({{40, 30, 0.0f}});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TImageWidget* view = w.MapView();
  TPoint p(40.5, 30.5);
  view->ImageToWindowPoint(p);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(int(p.h), int(p.v)));
  EXPECT_EQ(w.Origin(kP4mm)[0], 40);
  EXPECT_EQ(w.Origin(kP4mm)[1], 30);

  // p1 takes the origin over and shows its motif there: the same motif
  // moved by the origin.
  Choose(&w, 1);
  TImage unmoved(*w.MotifImage());
  Choose(&w, kP4mm);
  w.findChild<QPushButton*>("setP1Origin")->click();
  EXPECT_EQ(w.Origin(1), w.Origin(kP4mm));
  Choose(&w, 1);
  TImage* moved = w.MotifImage();
  ASSERT_EQ(moved->Width(), unmoved.Width());
  const int N = w.ReflectionSet()->reflections->width;
  const int sx = 40 * moved->Width() / (2 * N), sy = 30 * moved->Height() / (2 * N);
  const float range = unmoved.GetArray()->Max() - unmoved.GetArray()->Min();
  double worst = 0.0;
  for (int y = 0; y < moved->Height(); y += 7)
    for (int x = 0; x < moved->Width(); x += 5)
      worst = std::max(worst, double(std::fabs(At(moved, x, y) - At(&unmoved, (x + sx) % moved->Width(),
                                                                     (y + sy) % moved->Height()))));
  EXPECT_LT(worst, 1e-3 * range);
}

TEST_F(MotifWindowTest, TheCellAngleSnapsOnlyWithinADegreeAndFollowsTheLatticeClass) {
  auto peaks = PeaksOf(kP2);
  const struct {
    float measured;  // 180 - gamma*
    int group;
    float angle;
  } cases[] = {{90.6f, 1, 90.0f}, {91.0f, 1, 91.0f}, {90.6f, kP2, 90.0f}, {91.0f, kP2, 91.0f},
               {119.3f, kP2, 120.0f}, {95.0f, kP6, 120.0f}, {95.0f, kP4, 90.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured << " group " << c.group);
    peaks->gammaStar = 180.0f - c.measured;
    TMotifWindow w(peaks.get(), nullptr);
    int x = 0, y = 0;
    float residual = 0.0f;
    std::unique_ptr<TArray> cell(w.Symmetrize(short(c.group), x, y, residual));
    ASSERT_TRUE(cell);
    EXPECT_FLOAT_EQ(w.CellAngle(), c.angle);
    if (c.group == 1) EXPECT_FLOAT_EQ(w.MotifImage()->mGamma, c.angle);
  }
}

TEST_F(MotifWindowTest, ASquareCellTwoPercentOffIsCalibratedWithTheMeanLength) {
  auto peaks = PeaksOf(kP4mm);
  peaks->cellB = peaks->cellA * 1.02f;
  peaks->recipB = peaks->recipA / 1.02f;
  const float mean = (peaks->cellA + peaks->cellB) / 2.0f;
  OpenMotifWindow w(peaks.get(), nullptr);
  w.CalculatePhaseResiduals();
  ASSERT_GT(w.PhaseResidual(kP4), -1.0f);
  Choose(&w, kP4);
  auto check = [&] {
    EXPECT_NEAR(w.MotifImage()->mPhysicalWidth, 2.0f * mean, 1e-3f * mean);
    EXPECT_NEAR(w.MotifImage()->mPhysicalHeight, 2.0f * mean, 1e-3f * mean);
    std::unique_ptr<TImage> cell(w.UnitCellImage(true));
    EXPECT_NEAR(cell->mPhysicalWidth, mean, 1e-3f * mean);
    EXPECT_NEAR(cell->mPhysicalHeight, mean, 1e-3f * mean);
    EXPECT_FLOAT_EQ(cell->mCalibrationX, cell->mCalibrationY);
  };
  check();
  w.findChild<QCheckBox*>("clickDefinesOrigin")->click();
  w.residualMapClicked(QPoint(10, 10));
  check();
  w.LoadAsExperimentalImage();
  ASSERT_NE(gExperimentalImage, nullptr);
  EXPECT_NEAR(gExperimentalImage->mPhysicalWidth, mean, 1e-3f * mean);
  EXPECT_NEAR(gExperimentalImage->mPhysicalHeight, mean, 1e-3f * mean);
  // p1 keeps the measured lengths.
  Choose(&w, 1);
  EXPECT_NEAR(w.MotifImage()->mPhysicalWidth, 2.0f * peaks->cellA, 1e-3f * mean);
  EXPECT_NEAR(w.MotifImage()->mPhysicalHeight, 2.0f * peaks->cellB, 1e-3f * mean);
}

TEST_F(MotifWindowTest, CreateImageBuildsBlocksOfCellsAndAnImageOverTheOriginal) {
  TMotifWindow* w = MotifOf(kP4mm);
  w->CalculatePhaseResiduals();
  Choose(w, kP4mm);
  int x = int(w->Origin(kP4mm)[0]), y = int(w->Origin(kP4mm)[1]);
  float residual = 0.0f;
  std::unique_ptr<TArray> cell(w->Symmetrize(kP4mm, x, y, residual));
  const int n = cell->width;

  CreateImage(w, 1, 1);
  TImage* single = ShownImage("p4m");
  ASSERT_NE(single, nullptr);
  ASSERT_EQ(single->Width(), n);
  EXPECT_FLOAT_EQ(single->mGamma, 90.0f);
  const float range = cell->Max() - cell->Min();
  for (auto [px, py] : {std::pair{0, 0}, {5, 17}, {n - 1, n / 2}})  // not shifted: the origin at (0, 0)
    EXPECT_NEAR(At(single, px, py), cell->data[size_t(py) * n + px], 1e-5f * range);
  auto* singleWindow = dynamic_cast<TImageWindow*>(single->GetWindow());
  ASSERT_NE(singleWindow, nullptr);
  singleWindow->setModified(false);
  delete singleWindow;
  FlushEvents();

  CreateImage(w, 3, 3);
  TImage* block = ShownImage("p4m");
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->Width(), 3 * n);
  ASSERT_EQ(block->Height(), 3 * n);
  EXPECT_NEAR(block->mPhysicalWidth, 3.0f * (w->ReflectionSet()->cellA + w->ReflectionSet()->cellB) / 2.0f, 1e-3f);
  for (auto [px, py] : {std::pair{5, 17}, {n - 1, 2}})
    EXPECT_NEAR(At(block, px + n, py + 2 * n), At(block, px, py), 1e-5f * range);

  CreateImage(w, 0, 0);
  TImage* fitted = ShownImage("p4m Fit to Original");
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->Width(), 128);
  EXPECT_EQ(fitted->Height(), 128);
}

TEST_F(MotifWindowTest, TheImageOverANoisyOriginalCorrelatesWithTheCleanCrystal) {
  std::unique_ptr<TImage> clean = PlaneGroupImage(kP4mm, 128);
  auto noisy = std::make_unique<TImage>(*clean);
  TArray& pixels = *noisy->GetArray();
  const double sigma = clean->GetArray()->Stdv(nullptr);
  std::mt19937 random(11);
  // Half the crystal's contrast.
  std::normal_distribution<float> noise(0.0f, float(sigma) * 0.5f);
  for (int i = 0; i < pixels.Count(); ++i) pixels.data[i] += noise(random);
  pixels.InvalidateStatistics();
  noisy->SetName("noisy");
  TMotifWindow* w = MotifOf(kP4mm, std::move(noisy));
  w->CalculatePhaseResiduals();
  Choose(w, kP4mm);
  CreateImage(w, 0, 0);
  TImage* fitted = ShownImage("p4m Fit to Original");
  ASSERT_NE(fitted, nullptr);
  ASSERT_EQ(fitted->Width(), 128);
  TArray& a = *fitted->GetArray();
  TArray& b = *clean->GetArray();
  const double ma = a.Mean(nullptr), mb = b.Mean(nullptr);
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < a.Count(); ++i) {
    ab += (a.data[i] - ma) * (b.data[i] - mb);
    aa += (a.data[i] - ma) * (a.data[i] - ma);
    bb += (b.data[i] - mb) * (b.data[i] - mb);
  }
  EXPECT_GT(ab / std::sqrt(aa * bb), 0.9);
  EXPECT_NEAR(ma, mb, 0.05 * sigma) << "the mean of the analysed image is added back";
}

TEST_F(MotifWindowTest, TheExportedCellIsInvariantUnderTheGroupAboutItsOrigin) {
  const QString folder = TestTemporaryFolder();
  QStringList arguments{SourceTreePath("tests/analysis/ui/crystallography/motif_cell_check.py")};
  for (auto [group, name] : {std::pair{kP4mm, "p4mm"}}) {
    TMotifWindow* w = MotifOf(group);
    w->CalculatePhaseResiduals();
    Choose(w, group);
    const QString path = QDir(folder).filePath(QStringLiteral("%1.tif").arg(name));
    WhenDialogShows([path](QDialog* d) {
      auto* files = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(files, nullptr);
      ASSERT_TRUE(TypeFileName(files, path));
      d->accept();
    });
    const auto shown = ImageWindows().size();
    w->ExportUnitCellImage();
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(ImageWindows().size(), shown + 1) << "the saved cell is shown as well";
    arguments << path + "," + name;
    delete w;
  }
  RunCheckScript(arguments);
}

TEST_F(MotifWindowTest, TheCellOfPggHasItsTwoFoldAxisAtTheOriginAndItsGlidesAQuarterAway) {
  // The exported cell of a rectangular group is resampled to equal
  // sampling, which no longer holds the operators exactly; the cell itself does.
  TMotifWindow* w = MotifOf(kP2gg);
  w->CalculatePhaseResiduals();
  Choose(w, kP2gg);
  int x = int(w->Origin(kP2gg)[0]), y = int(w->Origin(kP2gg)[1]);
  float residual = 0.0f;
  std::unique_ptr<TArray> cell(w->Symmetrize(kP2gg, x, y, residual));
  ASSERT_TRUE(cell);
  const int W = cell->width, H = cell->height;
  auto at = [&](int i, int j) { return cell->data[size_t(((j % H) + H) % H) * W + size_t(((i % W) + W) % W)]; };
  const float range = cell->Max() - cell->Min();
  ASSERT_GT(range, 0.0f);
  double twoFold = 0.0, glide = 0.0, mirror = 0.0;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      twoFold = std::max(twoFold, double(std::fabs(at(-i, -j) - at(i, j))));
      glide = std::max(glide, double(std::fabs(at(W / 2 - i, j + H / 2) - at(i, j))));
      mirror = std::max(mirror, double(std::fabs(at(-i, j) - at(i, j))));
    }
  EXPECT_LT(twoFold, 1e-4 * range);
  EXPECT_LT(glide, 1e-4 * range);
  EXPECT_GT(mirror, 0.05 * range) << "pgg has no mirror";
}

TEST_F(MotifWindowTest, TheNextExperimentalImageClosesTheWindowOfTheLast) {
  TMotifWindow* w = MotifOf(kP4mm);
  w->CalculatePhaseResiduals();
  Choose(w, kP4mm);
  w->findChild<QPushButton*>("useExperimentalImage")->click();
  ASSERT_NE(gExperimentalImage, nullptr);
  EXPECT_EQ(gExperimentalImage->GetName(), "Experiment-p4m-");
  QPointer<QWidget> first = dynamic_cast<QWidget*>(gExperimentalImage->GetWindow());
  ASSERT_TRUE(first);
  Choose(w, 1);
  w->findChild<QPushButton*>("useExperimentalImage")->click();
  FlushEvents();
  EXPECT_TRUE(first.isNull()) << "the first experimental image's window is closed";
  ASSERT_NE(gExperimentalImage, nullptr);
  EXPECT_EQ(gExperimentalImage->GetName(), "Experiment-p1-");
  TArray& pixels = *gExperimentalImage->GetArray();
  EXPECT_NEAR(gMeanOfExperiment, pixels.Mean(nullptr), 1e-5);
  EXPECT_NEAR(gSigmaOfExperiment, pixels.Stdv(nullptr), 1e-5);
  EXPECT_EQ(ImageWindows().size(), 1);
}

TEST_F(MotifWindowTest, FindMotifServesOncePerRefinedLatticeAndTheMotifOutlivesItsOpener) {
  const CrystalLattice l = PlaneGroupLattice(kP2gg);
  auto* processing = ProcessAndRefine(PlaneGroupImage(kP2gg, 128), l, 2, 0, 0, 2);
  auto* findMotif = processing->findChild<QPushButton*>("findMotif");
  ASSERT_TRUE(findMotif->isEnabled());
  EXPECT_EQ(processing->windowTitle(), "Crystallographic Processing Window - " + processing->transform->GetName());
  findMotif->click();
  QPointer<TMotifWindow> motif = processing->LastMotifWindow();
  ASSERT_TRUE(motif);
  EXPECT_TRUE(motif->windowTitle().startsWith("Symmetrized Motif - "));
  EXPECT_FALSE(findMotif->isEnabled());
  processing->findChild<QPushButton*>("deleteLattice")->click();
  EXPECT_FALSE(findMotif->isEnabled());
  delete ProcessAndRefine(PlaneGroupImage(kP2gg, 128), l, 2, 0, 0, 2);  // a second window does not disturb it
  processing->close();
  FlushEvents();
  ASSERT_TRUE(motif);
  motif->CalculatePhaseResiduals();
  Choose(motif, kP2gg);
  EXPECT_EQ(motif->CurrentGroup(), kP2gg);
  EXPECT_LT(motif->PhaseResidual(kP2gg), 15.0f);
}

TEST_F(MotifWindowTest, TheFourierWindowsMotifWindowTakesItsSettingsAndMaps) {
  const CrystalLattice l = PlaneGroupLattice(kP6mm);
  auto* fourier = new TCrystallographicFourierAnalysisWindow(PlaneGroupImage(kP6mm, 128).release(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fourier));
  MarkAndRefine(fourier, l, 1, 0, 0, 1);
  fourier->doQuantifyPattern();
  auto* create = fourier->findChild<QPushButton*>("createSymmetrizedMotif");
  EXPECT_FALSE(create->isEnabled());
  fourier->CalculateResiduals();
  ASSERT_TRUE(create->isEnabled());
  const size_t p6mm = 22;
  ASSERT_NE(fourier->residualMaps[p6mm], nullptr);
  EXPECT_NE(fourier->reflectionSet->gammaStar, 60.0f) << "the window's searches leave the measured metric";
  create->click();
  TSymmetrizedMotifWindow* w = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<TSymmetrizedMotifWindow*>(top)) w = m;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(create->isEnabled());
  EXPECT_EQ(w->windowTitle(), "Symmetrized Motif Window");
  EXPECT_EQ(w->findChild<QPushButton*>("testPlaneGroups"), nullptr);
  EXPECT_EQ(w->findChild<QPushButton*>("showHKs"), nullptr);
  QListWidget* list = List(w);
  ASSERT_EQ(list->count(), 22);
  EXPECT_EQ(list->item(21)->text(), QString::asprintf("p6mm\t%.2f", double(fourier->phaseResiduals[p6mm])));
  EXPECT_EQ(list->item(3)->text(), "p11m\t - ");
  auto* click = w->findChild<QCheckBox*>("clickDefinesOrigin");
  EXPECT_TRUE(click->isChecked());
  EXPECT_FALSE(click->isEnabled());
  const float residual = fourier->phaseResiduals[p6mm];
  const auto origin = fourier->origins[p6mm];
  delete fourier;  // the motif window copied what it needs

  w->planeGroupClicked(list->item(21));
  EXPECT_EQ(w->CurrentGroup(), 22);
  EXPECT_FLOAT_EQ(w->CellAngle(), 120.0f);
  EXPECT_TRUE(click->isEnabled());
  EXPECT_EQ(Label(w), QString::asprintf("Sx=%d, Sy=%d : Phase Residual=%.3f", int(origin[0]), int(origin[1]),
                                        double(w->PhaseResidual(22))));
  EXPECT_NEAR(w->PhaseResidual(22), residual, 0.01f);
  // Picking the origin again where it is keeps it and its residual.
  w->residualMapClicked(QPoint(int(origin[0]), int(origin[1])));
  EXPECT_EQ(w->Origin(22), origin);
  EXPECT_NEAR(w->PhaseResidual(22), residual, 0.01f);
  CreateImage(w, 0, 0);
  EXPECT_NE(ShownImage("p6mm Fit to Original"), nullptr);
  delete w;
}

// A crystal whose reflections fall between the spectrum's pixels: the
// refined basis follows the spots, not the whole pixels next to them.
TEST_F(MotifWindowTest, TheProcessingWindowRefinesTheBasisBetweenPixels) {
  const CrystalLattice truth{16.37, 2.21, 4.46, 18.29};
  auto* window = ProcessAndRefine(PlaneGroupImage(1, 256, &truth), truth, 1, 0, 0, 1);
  const TLattice* lattice = window->View()->lattice;
  ASSERT_NE(lattice, nullptr);
  EXPECT_NEAR(lattice->u.x, truth.ux, 0.02);
  EXPECT_NEAR(lattice->u.y, truth.uy, 0.02);
  EXPECT_NEAR(lattice->v.x, truth.vx, 0.02);
  EXPECT_NEAR(lattice->v.y, truth.vy, 0.02);
  delete window;
}

// The tool buttons as a user presses them, either spot first: marking the
// first spot moves on to the other tool, and the user's one press on its
// button (checked by the move) arms it, so that the next click marks the
// spot; a second press releases a tool and the click after marks nothing.
TEST_F(MotifWindowTest, ToolButtonsMoveOnAndOnePressArmsTheNextTool) {
  const CrystalLattice l = PlaneGroupLattice(kP4);
  auto* window = new TCrystallographicImageProcessingWindow(PlaneGroupImage(kP4, 128).release(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  TLatticeImageWidget* view = window->View();
  const double c = view->GetImage()->mWidth / 2.0;
  auto clickSpot = [&](int h, int k) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(view->ObjectToScreenX(c + h * l.ux + k * l.vx))),
                             int(std::lround(view->ObjectToScreenY(c + h * l.uy + k * l.vy)))));
  };
  auto* g1 = window->findChild<QAbstractButton*>("g1");
  auto* g2 = window->findChild<QAbstractButton*>("g2");
  // G1 on a* and then G2 on b*, as the user goes; then the other way round.
  QTest::mouseClick(g1, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 1);
  clickSpot(1, 0);
  ASSERT_TRUE(view->crispRecord);
  EXPECT_TRUE(view->crispRecord->spot1Marked);
  EXPECT_EQ(window->CurrentLatticeTool(), 2);
  EXPECT_TRUE(g2->isChecked());
  QTest::mouseClick(g2, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 2);
  EXPECT_TRUE(g2->isChecked());
  clickSpot(0, 1);
  EXPECT_TRUE(view->crispRecord->spot2Marked);
  view->resetLatticeDefine();
  EXPECT_EQ(window->CurrentLatticeTool(), 0);

  QTest::mouseClick(g2, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 2);
  clickSpot(0, 1);
  ASSERT_TRUE(view->crispRecord);
  EXPECT_TRUE(view->crispRecord->spot2Marked);
  EXPECT_FALSE(view->crispRecord->spot1Marked);
  EXPECT_EQ(window->CurrentLatticeTool(), 1);
  EXPECT_TRUE(g1->isChecked());
  QTest::mouseClick(g1, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 1);
  // The press that armed it counts as the user's: the next one releases.
  QTest::mouseClick(g1, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 0);
  EXPECT_FALSE(g1->isChecked());
  clickSpot(1, 0);
  EXPECT_FALSE(view->crispRecord->spot1Marked);
  QTest::mouseClick(g1, Qt::LeftButton);
  EXPECT_EQ(window->CurrentLatticeTool(), 1);
  clickSpot(1, 0);
  EXPECT_TRUE(view->crispRecord->spot1Marked);
  delete window;
}

TEST_F(MotifWindowTest, AltWithCrystallographicProcessingOpensTheProcessingWindow) {
  InstallCrystallographicWindows();
  for (bool alt : {true, false}) {
    SCOPED_TRACE(alt ? "Alt" : "plain");
    TImageWindow* window = DisplayInWindow(PlaneGroupImage(kP4mm, 128).release());
    gFrontWindow = window;
    window->SetModifierFlags(false, alt);
    ASSERT_TRUE(HandleQuorinCommand(FourCharCode("xprc")));
    int processing = 0, fourier = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      processing += qobject_cast<TCrystallographicImageProcessingWindow*>(top) != nullptr;
      fourier += qobject_cast<TCrystallographicFourierAnalysisWindow*>(top) != nullptr;
    }
    EXPECT_EQ(processing, alt ? 1 : 0);
    EXPECT_EQ(fourier, alt ? 0 : 1);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<TCrystallographicImageProcessingWindow*>(top) ||
          qobject_cast<TCrystallographicFourierAnalysisWindow*>(top))
        delete top;
    CloseAllImageWindows();
  }
  SetCrystallographicWindowOpeners({});
}

}  // namespace motif_window_test
