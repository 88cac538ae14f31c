// The diffraction pattern object on synthetic arrays whose expected
// reflection lists and rendered images come from an independent numpy model
// (tests/simulation/fixtures/diffraction_pattern_reference.py, committed
// output in fixtures/diffraction_pattern/): the search limits, the order of
// equal radii, picking, camera length, the rendered image, the reflection
// table and the text export read back by numpy; the "Set Options..." entry
// running the program's options dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "simulation/ui/diffraction/SpotLabels.h"
#include "simulation/ui/windows/THKLTable.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/diffraction/TDPDialog.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

QString FixturePath(const QString& name) {
  return SourceTreePath("tests/simulation/fixtures/diffraction_pattern/" + name);
}

struct FixtureCase {
  std::map<std::string, double> parameters;
  std::unique_ptr<TArray> array;
};

FixtureCase LoadCase(const QString& name) {
  FixtureCase c;
  QFile text(FixturePath(name + ".txt"));
  EXPECT_TRUE(text.open(QIODevice::ReadOnly)) << name.toStdString();
  QTextStream in(&text);
  QString key;
  double value = 0.0;
  while (!in.atEnd()) {
    in >> key >> value;
    if (!key.isEmpty()) c.parameters[key.toStdString()] = value;
  }
  const int nx = int(c.parameters["nx"]), ny = int(c.parameters["ny"]);
  c.array = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  QFile data(FixturePath(name + "_array.bin"));
  EXPECT_TRUE(data.open(QIODevice::ReadOnly));
  const QByteArray bytes = data.readAll();
  EXPECT_EQ(bytes.size(), qsizetype(nx) * ny * 8);
  std::memcpy(c.array->data, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), qsizetype(nx) * ny * 8)));
  return c;
}

// A pattern of the case's array with the case's reciprocal cell, g-max,
// threshold, mode and spot size (no simulation behind it).
std::unique_ptr<TDiffractionPattern> MakePattern(const QString& name) {
  FixtureCase c = LoadCase(name);
  auto p = std::make_unique<TDiffractionPattern>(c.array.get(), nullptr, 1.0f);
  p->mAStar = float(c.parameters["a_star"]);
  p->mBStar = float(c.parameters["b_star"]);
  p->mCosGammaStar = float(c.parameters["cos_gamma_star"]);
  p->mSinGammaStar = float(c.parameters["sin_gamma_star"]);
  p->mGMax = float(c.parameters["g_max"]);
  p->mOptions.mMinIntensity = float(c.parameters["min_intensity"]);
  p->mStructureFactorMode = c.parameters["structure_factors"] != 0.0;
  p->mOptions.mDivergence = float(c.parameters["divergence"]);
  if (c.parameters["image_size"] > 0) p->mOptions.mImageSize = int64_t(c.parameters["image_size"]);
  p->mWavelength = 0.0197f;
  p->SetReflections();
  return p;
}

struct Expected {
  int h, k;
  float level;
};

std::vector<Expected> ExpectedList(const QString& file) {
  std::vector<Expected> list;
  QFile f(FixturePath(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  QTextStream in(&f);
  while (true) {
    Expected e{};
    in >> e.h >> e.k >> e.level;
    if (in.status() != QTextStream::Ok) break;
    list.push_back(e);
  }
  return list;
}

void ExpectList(const TDiffractionPattern& p, const std::vector<Expected>& expected, const std::string& name) {
  ASSERT_EQ(p.ReflectionCount(), int64_t(expected.size())) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    const DiffractionSpotRecord& r = p.Reflections()[i];
    EXPECT_EQ(int(r.mIndex2D.x), expected[i].h) << name << " record " << i;
    EXPECT_EQ(int(r.mIndex2D.y), expected[i].k) << name << " record " << i;
    EXPECT_NEAR(r.mLevel, expected[i].level, 2e-6 * std::max(1.0f, expected[i].level)) << name << " record " << i;
    EXPECT_TRUE(r.mDrawn);
  }
}

QImage DrawnPattern(TDiffractionPattern& p, int size = 600) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setBackground(Qt::white);
  p.Draw(painter);
  return image;
}

class DiffractionPattern : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  void TearDown() override {
    SetDiffractionPatternOptionsDialog(nullptr);
    SetReflectionTableMaker(nullptr);
    gPrintFileOptionRec = PrintFileOptionRec{};
  }
};

// ---- reflection search --------------------------------------------------

TEST_F(DiffractionPattern, SearchKeepsWhatTheNumpyModelAdmitsInItsOrder) {
  // limits: |g|² exactly g-max² is out, 10^-3 (level exactly 1) in and
  // 0.9·10^-3 out at minimum intensity 4; factors: |v|/N = 1/2 (level 1) in,
  // 0.999 of it out; order: rings of equal |g| keep the search order with the
  // central beam first; render: a random oblique pattern.
  for (const char* name : {"limits", "factors", "order", "render"}) {
    auto p = MakePattern(name);
    ExpectList(*p, ExpectedList(QString(name) + "_reflections.txt"), name);
    EXPECT_EQ(p->Reflections()[0].mIndex2D.x, 0.0) << name;
    EXPECT_EQ(p->Reflections()[0].mIndex2D.y, 0.0) << name;
    // Only admitted reflections are held, not one record per pixel.
    EXPECT_EQ(int64_t(p->mReflections.size()), p->ReflectionCount()) << name;
  }
}

TEST_F(DiffractionPattern, ShortestGAndTheSpotSizeOfANewPattern) {
  auto p = MakePattern("limits");
  EXPECT_FLOAT_EQ(p->mMinG, 0.25f);  // (1, 0)

  // Only the central beam: √1000, and the spot size of a new pattern
  // follows it.
  TArray central(16, 16, ComplexArraySpace);
  central.ComplexData()[0] = Cmplx{256.0f, 0.0f};
  TDiffractionPattern alone(&central, nullptr, 1.0f);
  alone.mGMax = 1.0f;
  alone.mAStar = alone.mBStar = 0.25f;
  EXPECT_FLOAT_EQ(alone.SetReflections(), std::sqrt(1000.0f));
  EXPECT_EQ(alone.ReflectionCount(), 1);
  TDiffractionPattern fresh(&central, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(fresh.mMinG, std::sqrt(1000.0f));
  EXPECT_NEAR(fresh.mOptions.mDivergence, std::sqrt(1000.0f) * 0.002f / 2.5f, 1e-7);
  TDiffractionPattern potential(&central, nullptr, 1.0f, true);
  EXPECT_NEAR(potential.mOptions.mDivergence, std::sqrt(1000.0f) * 0.01f / 2.5f, 1e-7);
}

TEST_F(DiffractionPattern, TheOptionsDialogRebuildsTheListOnlyWhenTheMinimumIntensityChanged) {
  auto p = MakePattern("limits");
  static float sNewMinimum = 5.0f;
  static bool sReportChange = true;
  SetDiffractionPatternOptionsDialog([](TDPDataObject& options, QWidget*, bool* changed) {
    *changed = sReportChange && options.mMinIntensity != sNewMinimum;
    options.mMinIntensity = sNewMinimum;
    options.mLimitGMax = true;
    options.mMaxG = 0.3f;  // applies at the next rebuild only
    return true;
  });
  // A larger g limit alone does not rebuild.
  sReportChange = false;
  EXPECT_TRUE(p->SetOptions());
  ExpectList(*p, ExpectedList("limits_reflections.txt"), "unchanged");
  // Minimum intensity 5: down to 10^-4, 0.9·10^-4 still out; now inside the
  // 0.3 limit only (|g| = 0.354 for (1, 1) is out).
  p->mOptions.mMinIntensity = 4.0f;
  p->mOptions.mLimitGMax = false;
  sReportChange = true;
  EXPECT_TRUE(p->SetOptions());
  std::vector<Expected> within;
  for (const Expected& e : ExpectedList("limits_reflections_5.txt"))
    if (e.h * e.h + e.k * e.k < 2) within.push_back(e);
  ExpectList(*p, within, "minimum intensity 5, g ≤ 0.3");
  p->mOptions.mLimitGMax = false;
  p->SetReflections();
  ExpectList(*p, ExpectedList("limits_reflections_5.txt"), "minimum intensity 5");
}

TEST_F(DiffractionPattern, TheOptionsDialogsRequestsMakeAnImageWindowOrATable) {
  PrepareImageWindowTest();
  auto p = MakePattern("render");
  p->mName = "Si110";
  static int sRequest = 0;  // 1 image, 2 table
  SetDiffractionPatternOptionsDialog([](TDPDataObject& options, QWidget*, bool* changed) {
    *changed = false;
    options.mCreateImage = sRequest == 1;
    options.mCreateTable = sRequest == 2;
    return true;
  });
  static int sTables = 0;
  SetReflectionTableMaker([](const QString&, TDiffractionPattern*) { ++sTables; });
  sRequest = 1;
  EXPECT_FALSE(p->SetOptions());  // something was made
  EXPECT_FALSE(p->mOptions.mCreateImage);
  bool shown = false;
  for (TImageWindow* w : ImageWindows())
    shown = shown || (w->GetImage() && w->GetImage()->GetName() == "Diffraction Pattern for Si110");
  EXPECT_TRUE(shown);
  CloseAllImageWindows();
  sRequest = 2;
  EXPECT_FALSE(p->SetOptions());
  EXPECT_FALSE(p->mOptions.mCreateTable);
  EXPECT_EQ(sTables, 1);
  sRequest = 0;
  EXPECT_TRUE(p->SetOptions());
  EXPECT_EQ(sTables, 1);
}

// The program's own dialog behind "Set Options...": the entry is on once
// the option dialogs are installed, and the Fourier Transform Options it
// opens change the pattern's record and rebuild its list.
TEST_F(DiffractionPattern, SetOptionsOfTheContextMenuRunsTheFourierTransformOptions) {
  auto p = MakePattern("limits");
  p->mOptions.mMinIntensity = 4.0f;
  p->mOptions.mLimitGMax = false;
  p->mOptions.mGaussianSpots = false;
  CalculationOptionDialogs previous = SetCalculationOptionDialogs({});
  InstallCalculationOptionDialogs([]() -> QWidget* { return nullptr; });
  ASSERT_EQ(GetDiffractionPatternOptionsDialog(), &RunFourierTransformOptionsDialog);

  bool entryEnabled = false;
  QString title;
  QTimer::singleShot(50, [&entryEnabled] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (action->text() == "Set Options...") {
        entryEnabled = action->isEnabled();
        menu->setActiveAction(action);
      }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  std::function<void(int)> answer = [&](int tries) {
    auto* dialog = qobject_cast<TEditDiffractionPatternOptionsDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (tries < 400) QTimer::singleShot(5, [&answer, tries] { answer(tries + 1); });
      return;
    }
    title = dialog->windowTitle();
    dialog->findChild<QLineEdit*>("minIntensity")->setText("5");
    dialog->findChild<QCheckBox*>("gaussianSpots")->setChecked(true);
    dialog->accept();
  };
  QTimer::singleShot(0, [&answer] { answer(0); });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(30, 30));
  EXPECT_TRUE(p->contextMenuEvent(&event));
  EXPECT_TRUE(entryEnabled);
  EXPECT_EQ(title, "Fourier Transform Options");
  EXPECT_FLOAT_EQ(p->mOptions.mMinIntensity, 5.0f);
  EXPECT_TRUE(p->mOptions.mGaussianSpots);
  ExpectList(*p, ExpectedList("limits_reflections_5.txt"), "minimum intensity 5");
  SetCalculationOptionDialogs(std::move(previous));
}

// ---- drawing, picking, camera length -------------------------------------

TEST_F(DiffractionPattern, DrawingPlacesSpotsAtTheScaleAndPicksThem) {
  auto p = MakePattern("limits");
  p->SetObjectRect(200, 200, 400, 400);
  p->mOptions.mDivergence = 0.002f;
  const QImage image = DrawnPattern(*p);
  // s = 520·300/(520·1.0) = 300 pixels per 1/Å: (1, 0) lies 75 pixels right.
  EXPECT_EQ(p->mCenterX, 300);
  EXPECT_EQ(p->mCenterY, 300);
  const DiffractionSpotRecord& beam = p->Reflections()[0];
  const DiffractionSpotRecord& spot = p->Reflections()[1];
  EXPECT_EQ(beam.mScreenX, 300);
  EXPECT_EQ(spot.mScreenX, 375);
  EXPECT_EQ(spot.mScreenY, 300);
  // r = D·0.25·s·1000·√level = 150·√level: 300 for the beam (level 4).
  EXPECT_EQ(beam.mRadius, 300);
  EXPECT_EQ(spot.mRadius, 150);
  EXPECT_EQ(image.pixelColor(375, 300), QColor(Qt::black));

  // A small spot size: the radius of level 1 rounds to 0 and is drawn with 1.
  p->mOptions.mDivergence = 1e-6f;
  DrawnPattern(*p);
  EXPECT_EQ(p->Reflections()[1].mRadius, 1);

  CapturingMessageSink sink;
  p->mOptions.mDivergence = 0.0001f;  // radius 15 for the beam, 8 for (1, 0)
  DrawnPattern(*p);
  EXPECT_TRUE(p->PressAt(QPoint(376, 301), 0));
  ASSERT_NE(p->Picked(), nullptr);
  EXPECT_EQ(p->Picked()->mIndex2D.x, 1.0);
  EXPECT_TRUE(p->IsSelected());
  // |F|² = |v|²/N² = 10^-3, as the text export writes it.
  EXPECT_TRUE(sink.log().contains(" [1,0,0] g=0.25 1/A : |F|**2 = 0.00")) << sink.log().toStdString();
  p->Release();
  EXPECT_EQ(p->Picked(), nullptr);
  // Other tools leave the pattern alone; a press beside every spot picks nothing.
  EXPECT_TRUE(p->PressAt(QPoint(376, 301), 3));
  EXPECT_EQ(p->Picked(), nullptr);
  EXPECT_TRUE(p->PressAt(QPoint(340, 340), 0));
  EXPECT_EQ(p->Picked(), nullptr);

  auto factors = MakePattern("factors");
  factors->SetObjectRect(200, 200, 400, 400);
  factors->mOptions.mDivergence = 0.0001f;
  DrawnPattern(*factors);
  const DiffractionSpotRecord& weak = factors->Reflections()[1];  // (0, -1): 75 pixels down
  EXPECT_EQ(weak.mScreenY, 375);
  factors->PressAt(QPoint(weak.mScreenX, weak.mScreenY), 10);
  ASSERT_NE(factors->Picked(), nullptr);
  EXPECT_TRUE(sink.log().contains(" [0,-1,0] g=0.25 1/A : |F| = 0.50")) << sink.log().toStdString();
}

TEST_F(DiffractionPattern, CameraLengthFollowsWheelAndDragUnlessLocked) {
  auto p = MakePattern("limits");
  p->SetObjectRect(200, 200, 400, 400);
  p->mOptions.mDivergence = 0.0001f;
  DrawnPattern(*p);
  // Wheel: 1.2 per 240 eighths of a degree; changes below 1 % are ignored.
  EXPECT_TRUE(p->WheelBy(240));
  EXPECT_NEAR(p->mOptions.mCameraLength, 520.0f * 1.2f, 1e-3);
  EXPECT_FALSE(p->WheelBy(5));
  EXPECT_NEAR(p->mOptions.mCameraLength, 520.0f * 1.2f, 1e-3);
  p->ChangeMagnification(0.5f);
  EXPECT_NEAR(p->mOptions.mCameraLength, 312.0f, 1e-3);

  // Dragging (1, 0) puts it under the pointer at the next drawing.
  DrawnPattern(*p);
  const DiffractionSpotRecord& spot = p->Reflections()[1];
  ASSERT_TRUE(p->PressAt(QPoint(spot.mScreenX, spot.mScreenY), 0));
  ASSERT_NE(p->Picked(), nullptr);
  EXPECT_TRUE(p->MoveTo(QPoint(p->mCenterX + 120, p->mCenterY), 0));
  DrawnPattern(*p);
  EXPECT_NEAR(p->Reflections()[1].mScreenX, p->mCenterX + 120, 1);
  p->Release();

  // Locked: wheel, magnification and drag leave it.
  p->mOptions.mLockCameraLength = true;
  const float locked = p->mOptions.mCameraLength;
  EXPECT_FALSE(p->WheelBy(480));
  p->ChangeMagnification(2.0f);
  DrawnPattern(*p);
  ASSERT_TRUE(p->PressAt(QPoint(p->Reflections()[1].mScreenX, p->Reflections()[1].mScreenY), 0));
  p->MoveTo(QPoint(p->mCenterX + 40, p->mCenterY + 10), 0);
  p->Release();
  EXPECT_EQ(p->mOptions.mCameraLength, locked);

  // The central spot's edge still sets the spot size, more than 4 pixels out.
  DrawnPattern(*p);
  const DiffractionSpotRecord& beam = p->Reflections()[0];
  const float divergence = p->mOptions.mDivergence;
  const int radius = beam.mRadius;
  ASSERT_GT(radius, 5);
  ASSERT_TRUE(p->PressAt(QPoint(beam.mScreenX + radius - 1, beam.mScreenY), 0));
  ASSERT_NE(p->Picked(), nullptr);
  p->MoveTo(QPoint(beam.mScreenX + 3, beam.mScreenY), 0);
  EXPECT_EQ(p->mOptions.mDivergence, divergence);
  p->MoveTo(QPoint(beam.mScreenX + 2 * radius, beam.mScreenY), 0);
  EXPECT_NEAR(p->mOptions.mDivergence, divergence * 2.0f, 1e-6);
  EXPECT_EQ(p->mOptions.mCameraLength, locked);
}

TEST_F(DiffractionPattern, CentreDragMovesThePatternAndAnEmptyListKeepsASmallExtent) {
  auto p = MakePattern("limits");
  p->SetObjectRect(200, 200, 400, 400);
  p->mOptions.mDivergence = 0.0001f;
  DrawnPattern(*p);
  EXPECT_TRUE(p->PressAt(QPoint(302, 299), 0));
  EXPECT_TRUE(p->mDragging);
  EXPECT_EQ(p->Picked(), nullptr);
  p->MoveTo(QPoint(250, 260), 0);
  DrawnPattern(*p);
  EXPECT_EQ(p->Reflections()[0].mScreenX, 250);
  EXPECT_EQ(p->Reflections()[0].mScreenY, 260);
  p->Release();
  EXPECT_FALSE(p->mDragging);

  // A pasted copy follows the pointer until the release and keeps the list.
  std::unique_ptr<TObject> copy(p->Copy());
  auto* pattern = dynamic_cast<TDiffractionPattern*>(copy.get());
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(pattern->mDragging);
  EXPECT_EQ(pattern->ReflectionCount(), p->ReflectionCount());
  EXPECT_EQ(*pattern->GetObjectRect(), *p->GetObjectRect());

  TArray nothing(16, 16, ComplexArraySpace);
  TDiffractionPattern empty(&nothing, nullptr, 1.0f);
  empty.mGMax = 1.0f;
  empty.SetReflections();
  empty.SetObjectRect(90, 90, 110, 110);
  DrawnPattern(empty, 200);
  EXPECT_EQ(empty.GetObjectRect()->width(), 21);  // (cx − 10, ..., cx + 10)
  QPoint somewhere(150, 150);
  EXPECT_FALSE(empty.InObject(somewhere));
}

TEST_F(DiffractionPattern, LabelsCirclesAndBothSpotStylesAreDrawn) {
  // With QUORIN_SCREENSHOT_DIR naming a folder the two drawings are kept there.
  auto p = MakePattern("render");
  p->SetObjectRect(100, 100, 500, 500);
  p->mOptions.mDivergence = 0.00005f;
  p->mOptions.mCameraLength = 700.0f;
  p->mOptions.mShowHKL = true;
  p->mOptions.mShowDSpacings = true;
  p->mOptions.mShowLaueCircle = true;
  p->mOptions.mShowAperture = true;
  p->mTiltH = 1.0f;
  p->mApertureOuter = 1.0f;
  p->mApertureInner = 0.2f;
  const QImage circles = DrawnPattern(*p);
  const int beamTop = p->Reflections()[0].mScreenY - p->Reflections()[0].mRadius;
  p->mOptions.mGaussianSpots = true;
  p->mOptions.mShowHKL = p->mOptions.mShowDSpacings = false;
  p->mOptions.mDivergence = 0.0002f;
  const QImage gaussian = DrawnPattern(*p);
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!keep.isEmpty()) {
    circles.save(keep + "/diffraction_pattern_labels.png");
    gaussian.save(keep + "/diffraction_pattern_gaussian.png");
  }
  // s = 700·300/(520·2): the aperture's outer edge 202 pixels right of the
  // centre, green; the Laue circle about (h, k) = (1, 0) through the centre.
  const int cx = p->mCenterX, cy = p->mCenterY;
  const int edge = int(std::lround(700.0 * 300.0 / 1040.0));
  auto found = [&circles](int x, int y, auto test) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (test(circles.pixelColor(x + dx, y + dy))) return true;
    return false;
  };
  const bool green = found(cx + edge, cy, [](QColor c) { return c.green() > 200 && c.red() < 60; });
  // The Laue circle's far side: twice its centre's offset from the beam.
  const double angle = 70.0 * M_PI / 180.0;
  const bool blue = found(cx + int(2 * 0.3 * std::sin(angle) * edge), cy - int(2 * 0.3 * std::cos(angle) * edge),
                          [](QColor c) { return c.blue() > 200 && c.red() < 60; });
  EXPECT_TRUE(green);
  EXPECT_TRUE(blue);
  // The central beam's label "0 0 0" above it, its d-spacing "0.00" below.
  const DiffractionSpotRecord& beam = p->Reflections()[0];
  auto darkIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += circles.pixelColor(x, y).lightness() < 100;
    return n;
  };
  EXPECT_GT(darkIn(cx - 15, beamTop - 12, cx + 15, beamTop - 3), 5);
  // Gaussian blots darken to black at their centres on white.
  EXPECT_LT(gaussian.pixelColor(beam.mScreenX, beam.mScreenY).lightness(), 10);
  EXPECT_GT(gaussian.pixelColor(beam.mScreenX + beam.mRadius - 1, beam.mScreenY).lightness(), 150);
}

// ---- rendered image -----------------------------------------------------

TEST_F(DiffractionPattern, CreateImageEqualsTheNumpyConvolution) {
  auto p = MakePattern("render");
  std::unique_ptr<TImage> image(p->CreateImage(0, nullptr));
  ASSERT_NE(image, nullptr);
  const TArray& a = *image->GetArray();
  ASSERT_EQ(a.Width(), 128);
  ASSERT_EQ(a.Height(), 128);
  ASSERT_FALSE(a.isComplex);
  QFile f(FixturePath("render_image.bin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  ASSERT_EQ(bytes.size(), 128 * 128 * 4);
  const float* expected = reinterpret_cast<const float*>(bytes.constData());
  float largest = 0.0f;
  for (int i = 0; i < 128 * 128; ++i) largest = std::max(largest, std::fabs(expected[i]));
  ASSERT_GT(largest, 1.0f);
  int bad = 0;
  for (int i = 0; i < 128 * 128; ++i) bad += std::fabs(a.data[i] - expected[i]) > 1e-4f * largest;
  EXPECT_EQ(bad, 0);

  // A size given replaces the options' size.
  std::unique_ptr<TImage> larger(p->CreateImage(256, nullptr));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(larger->GetArray()->Width(), 256);
  EXPECT_EQ(p->mOptions.mImageSize, 256);
}

// One reflection and the central beam in an oblique cell.
std::unique_ptr<TDiffractionPattern> OneReflection(int h, int k, float divergence) {
  TArray array(16, 16, ComplexArraySpace);
  array.ComplexData()[0] = Cmplx{256.0f, 0.0f};
  array.ComplexData()[((k + 16) % 16) * 16 + (h + 16) % 16] = Cmplx{25.6f, 0.0f};
  auto p = std::make_unique<TDiffractionPattern>(&array, nullptr, 1.0f);
  p->mAStar = 0.3f;
  p->mBStar = 0.25f;
  p->mCosGammaStar = std::cos(1.2f);
  p->mSinGammaStar = std::sin(1.2f);
  p->mGMax = 2.0f;
  p->SetReflections();
  p->mOptions.mDivergence = divergence;
  p->mOptions.mImageSize = 256;
  return p;
}

TEST_F(DiffractionPattern, ADirectionLandsOnPlusXAndSpotsStayWithinTenPixels) {
  // Crystal indices are M·(h, k, 0): the direction is given in them.
  auto p = OneReflection(2, 1, 0.0002f);
  TMatrix m(1.0);
  m(0, 0) = 1.0; m(0, 1) = 1.0; m(2, 0) = 1.0; m(2, 1) = -1.0;
  p->mIndexMatrix = m;
  TVector direction{3.0, 1.0, 1.0, 0.0};  // M·(2, 1, 0)
  std::unique_ptr<TImage> image(p->CreateImage(0, &direction));
  ASSERT_NE(image, nullptr);
  const TArray& a = *image->GetArray();
  const int N = 256;
  // The brightest pixel away from the centre.
  int bestX = 0, bestY = 0;
  float best = -1.0f;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      if (std::abs(x - N / 2) < 20 && std::abs(y - N / 2) < 20) continue;
      if (a.data[y * N + x] > best) best = a.data[y * N + x], bestX = x, bestY = y;
    }
  const DiffractionSpotRecord& r = p->Reflections()[1];
  const float sc = 0.375f * N / 2.0f;
  EXPECT_EQ(bestY, N / 2);
  EXPECT_NEAR(bestX, N / 2 + std::sqrt(r.mX * r.mX + r.mY * r.mY) * sc, 1.0);

  // Without a direction the pattern keeps its axes.
  std::unique_ptr<TImage> plain(p->CreateImage(0, nullptr));
  const TArray& b = *plain->GetArray();
  const int x = int(std::trunc(r.mX * sc)) + N / 2, y = int(std::trunc(-r.mY * sc)) + N / 2;
  EXPECT_GT(b.data[y * N + x], 0.5f * best);

  // A huge spot size: the spot's 1/e radius is 10 pixels, never more.
  auto wide = OneReflection(2, 0, 1.0f);
  std::unique_ptr<TImage> spots(wide->CreateImage(0, nullptr));
  const TArray& c = *spots->GetArray();
  const int cx = int(std::trunc(wide->Reflections()[1].mX * sc)) + N / 2;
  const int cy = int(std::trunc(-wide->Reflections()[1].mY * sc)) + N / 2;
  const float peak = c.data[cy * N + cx];
  ASSERT_GT(peak, 0.0f);
  EXPECT_NEAR(c.data[cy * N + cx + 10] / peak, std::exp(-1.0f), 1e-4);
  EXPECT_NEAR(c.data[(cy + 6) * N + cx + 8] / peak, std::exp(-1.0f), 1e-4);
  // The kernel ends at √3 radii.
  EXPECT_NEAR(c.data[cy * N + cx + 18], 0.0f, 1e-4 * peak);
}

// ---- reflection table ---------------------------------------------------

TEST_F(DiffractionPattern, TheTableListsTheReflectionsInsideTheGLimit) {
  auto p = MakePattern("factors");
  p->mName = "silicon";
  p->mOptions.mLimitGMax = true;
  p->mOptions.mMaxG = 0.2f;  // set after the list was built: only the beam is inside
  static QString sTitle;
  static std::vector<Cmplx> sValues;
  SetReflectionTableMaker([](const QString& title, TDiffractionPattern* copy) {
    sTitle = title;
    sValues.clear();
    for (int64_t i = 0; i < copy->ReflectionCount(); ++i) sValues.push_back(copy->Reflections()[i].mValue);
  });
  p->CreateTable();
  EXPECT_EQ(sTitle, "HKL Structure Factor Data for silicon");
  ASSERT_EQ(sValues.size(), 2u);
  EXPECT_NE(sValues[0].re, 0.0f);
  EXPECT_EQ(sValues[1].re, 0.0f);
  EXPECT_EQ(sValues[1].im, 0.0f);
  // The pattern keeps its own values.
  EXPECT_NE(p->Reflections()[1].mValue.im, 0.0f);

  // The table window: value and phase columns labelled as they are filled.
  p->mOptions.mLimitGMax = false;
  THKLTable table("HKL Structure Factor Data for silicon", p.get(), 1);
  ASSERT_EQ(table.NumberOfRows(), 2);
  char label[256];
  table.GetColLabel(4, label);
  EXPECT_STREQ(label, "|F|");
  table.GetColLabel(5, label);
  EXPECT_STREQ(label, "Phase[Degrees]");
  EXPECT_EQ(table.text(0, 0), "  0   0   0");
  EXPECT_EQ(table.text(0, 1), "0.000") << "the direct beam";
  EXPECT_EQ(table.text(0, 2), "inf");
  EXPECT_EQ(table.text(0, 3), "3.00");  // |v|/N
  EXPECT_EQ(table.text(1, 0), "  0  -1   0");
  EXPECT_EQ(table.text(1, 1), "0.250");
  EXPECT_EQ(table.text(1, 2), "4.000");
  EXPECT_EQ(table.text(1, 3), "0.50");
  EXPECT_EQ(table.text(1, 4), "90");
  table.setModified(false);
  table.close();

  auto intensities = MakePattern("limits");
  THKLTable plain("HKL Diffraction Data for x", intensities.get(), 1);
  plain.GetColLabel(4, label);
  EXPECT_STREQ(label, "Intensity");
  EXPECT_FLOAT_EQ(plain.Reflections()[1].amplitude, 1e-3f);
  plain.setModified(false);
  plain.close();
}

TEST_F(DiffractionPattern, TheSavedTableKeepsWeakValuesAndRoundsHalfDegreesAwayFromZero) {
  auto p = MakePattern("render");
  p->mOptions.mLimitGMax = false;
  p->mStructureFactorMode = true;
  ASSERT_GE(p->ReflectionCount(), 3);
  const double n = double(p->mWidth) * double(p->mHeight);
  auto set = [&](int i, double amplitude, double degrees) {
    const double a = degrees * M_PI / 180.0;
    p->mReflections[size_t(i)].mValue = Cmplx{float(n * amplitude * std::cos(a)), float(n * amplitude * std::sin(a))};
  };
  set(1, 0.37, -0.5);
  set(2, 5.0, 0.5);
  THKLTable table("HKL Structure Factor Data for x", p.get(), 1);
  QTemporaryDir folder;
  const QString path = folder.filePath("hkl.txt");
  ASSERT_TRUE(table.SaveContent(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_EQ(lines[0], QByteArray("col/row\t[h,k,l]\td-star\td\tAmplitude\tPhase"));
  EXPECT_TRUE(lines[1].startsWith("1\t  0   0   0\t0.000\tinf\t")) << lines[1].constData();
  bool weak = false, strong = false;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6) continue;
    if (f[4] == "0.37") {
      weak = true;
      EXPECT_EQ(f[5], QByteArray("-1"));
    }
    if (f[4] == "5.00") {
      strong = true;
      EXPECT_EQ(f[5], QByteArray("1"));
    }
  }
  EXPECT_TRUE(weak) << "a weak amplitude is saved as it shows, not as 0";
  EXPECT_TRUE(strong);
  EXPECT_EQ(table.text(0, 1), QStringLiteral("0.000"));
  table.setModified(false);
  table.close();
}

// ---- text export --------------------------------------------------------

TEST_F(DiffractionPattern, TextExportForTheFourOptionCombinationsReadsBackWithNumpy) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Options {
    int component, degrees, crystal, scaled;
  };
  // Intensity or amplitude, degrees or radians, crystal or pattern indices,
  // scaled integers or numbers.
  const Options table[] = {{1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 0, 1}, {0, 0, 0, 1}};
  QStringList arguments{SourceTreePath("tests/simulation/fixtures/diffraction_pattern_reference.py"), "check-text"};
  for (const char* name : {"render", "factors"}) {
    auto p = MakePattern(name);
    TMatrix m(1.0);
    m(2, 0) = 1.0;
    m(2, 1) = 1.0;  // l = h + k
    p->mIndexMatrix = m;
    for (int64_t i = 0; i < p->ReflectionCount(); ++i) {
      DiffractionSpotRecord& r = p->Reflections()[i];
      r.mIndex3D = ApplyIndexMatrix(m, r.mIndex2D);
    }
    // A g limit set after the search does not shorten the file.
    p->mOptions.mLimitGMax = true;
    p->mOptions.mMaxG = 0.01f;
    for (const Options& o : table) {
      gPrintFileOptionRec.complexPart = o.component;
      gPrintFileOptionRec.phaseInDegrees = o.degrees;
      gPrintFileOptionRec.crystalIndices = o.crystal;
      gPrintFileOptionRec.scaledIntegers = o.scaled;
      const QString options = QString("%1,%2,%3,%4").arg(o.component).arg(o.degrees).arg(o.crystal).arg(o.scaled);
      const QString path = folder.filePath(QString("%1_%2.txt").arg(name, QString(options).remove(',')));
      p->DoFile(path);
      arguments << QString("%1,%2,%3").arg(path, name, options);
    }
  }
  QProcess python;
  python.start("/usr/bin/python3", arguments);
  ASSERT_TRUE(python.waitForFinished(60000));
  const QString output = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitCode() == 77) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(python.exitCode(), 0) << output.toStdString();

  // The initial options: intensities, radians, crystal indices, numbers.
  gPrintFileOptionRec = PrintFileOptionRec{};
  auto p = MakePattern("limits");
  const QString path = folder.filePath("initial.txt");
  p->DoFile(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("h\tk\tl\tIntensity\tPhase[Radians]\n"
                                    "0\t0\t0\t 1.000000\t 0.000000\n"
                                    "1\t0\t0\t 0.001000\t 0.000000\n"));
}

TEST_F(DiffractionPattern, TextExportRefusesWhatItMayNotWrite) {
  QTemporaryDir folder;
  auto p = MakePattern("limits");
  CapturingMessageSink sink;
  // A read-only file stays as it was.
  const QString locked = folder.filePath("locked.txt");
  {
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner);
  p->DoFile(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile f(locked);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("keep"));
  // A folder that does not exist.
  p->DoFile(folder.filePath("missing/pattern.txt"));
  EXPECT_EQ(sink.messages(), QStringList({"You do not have the permission to modify existing file " + locked,
                                          "Unable to open pattern.txt"}));
}

// ---- live control -------------------------------------------------------

// Records what the pattern asks of its live simulation.
class LiveUpdateRecorder : public TSimulation {
public:
  void UpdateLiveTiltImage(DisplayObjectType type) override { calls.push_back("tilt " + std::to_string(type)); }
  void UpdateLiveThicknessImage(DisplayObjectType type) override {
    calls.push_back("thickness " + std::to_string(type));
  }
  void UpdateLiveMicroscopeImage(DisplayObjectType type) override {
    calls.push_back("microscope " + std::to_string(type));
  }
  std::vector<std::string> calls;
};

TEST_F(DiffractionPattern, LiveUpdatesGoToTheLiveSimulationAndLeaveTheListAlone) {
  auto p = MakePattern("limits");
  TVector tilt{0.5, 0.25, 0.0, 0.0};
  p->UpdateWithNewThickness(50.0f);  // no live simulation: nothing happens
  auto* live = new LiveUpdateRecorder;
  p->mLiveSimulation = live;  // the pattern owns it
  p->SetInfo(new TDiffractoGramInfo(kExitWaveIntensity, 100.0f));
  p->UpdateWithNewTiltParameters(tilt);
  p->UpdateWithNewThickness(123.4f);
  p->UpdateWithNewMicroscopeParameters();
  EXPECT_EQ(live->calls, (std::vector<std::string>{"tilt 3", "thickness 3", "microscope 3"}));
  EXPECT_EQ(live->fCrystalTilt, tilt);
  EXPECT_FLOAT_EQ(live->fCurrentThickness, 123.4f);
  auto* info = dynamic_cast<TDiffractoGramInfo*>(p->GetInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->text, "XWF Intensity at 123.4A");
  EXPECT_FLOAT_EQ(info->mThickness, 123.4f);
  ExpectList(*p, ExpectedList("limits_reflections.txt"), "after live updates");
  // A copy of the pattern has its own live simulation.
  TDiffractionPattern copy(p.get());
  EXPECT_NE(copy.mLiveSimulation, nullptr);
  EXPECT_NE(copy.mLiveSimulation, p->mLiveSimulation);
}

} // namespace

// Spot labels of a dense pattern: none covers another, the innermost spots
// keep theirs, and a d-spacing is never shown without its index. A sparse
// pattern shows every label.
TEST(DiffractionSpotLabels, DenseLabelsLeaveOutWhatDoesNotFitAndNeverOverlap) {
  const auto grid = [](int step) {
    std::vector<SpotLabelRequest> spots;
    for (int j = -6; j <= 6; ++j)
      for (int i = -6; i <= 6; ++i) {
        SpotLabelRequest s;
        s.x = 300 + i * step, s.y = 300 + j * step;
        s.radius = 3;
        s.below = 13.0f;
        s.order = double(i * i + j * j);
        s.index = QString::asprintf("%d %d", i, j);
        s.spacing = QString::asprintf("%.2f", i == 0 && j == 0 ? 0.0 : 5.43 / std::hypot(i, j));
        s.indexWidth = 6 * int(s.index.size());
        s.spacingWidth = 6 * int(s.spacing.size());
        spots.push_back(s);
      }
    return spots;
  };
  struct Case {
    int step;
    bool everyLabel;
  };
  for (const Case c : {Case{14, false}, Case{80, true}}) {
    const std::vector<SpotLabelRequest> spots = grid(c.step);
    const std::vector<SpotLabelPlacement> placed = PlaceSpotLabels(spots, 9, 3);
    std::vector<QRect> boxes;
    int indices = 0, spacings = 0;
    bool centre = false;
    for (const SpotLabelPlacement& p : placed) {
      if (p.spacing) EXPECT_TRUE(p.index) << spots[size_t(p.spot)].index.toStdString();
      if (p.index) boxes.push_back(p.indexBox), ++indices;
      if (p.spacing) boxes.push_back(p.spacingBox), ++spacings;
      if (spots[size_t(p.spot)].order == 0.0) centre = p.index && p.spacing;
    }
    for (size_t a = 0; a < boxes.size(); ++a)
      for (size_t b = a + 1; b < boxes.size(); ++b) EXPECT_FALSE(boxes[a].intersects(boxes[b])) << c.step;
    EXPECT_TRUE(centre) << c.step;
    if (c.everyLabel) {
      EXPECT_EQ(indices, int(spots.size()));
      EXPECT_EQ(spacings, int(spots.size()));
    } else {
      EXPECT_GT(indices, 8);
      EXPECT_LT(indices, int(spots.size()));
    }
  }
}
