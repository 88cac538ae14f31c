// Diffraction patterns under the mouse, their window and their four options
// dialogs, on silicon. The reflection geometry and the relative structure
// factors come from the numpy and gemmi references of
// tests/crystal/fixtures/make_recip_lattice_references.py. With
// QUORIN_SCREENSHOT_DIR set the window and the dialogs are saved there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "gui/QuorinGlobals.h"
#include "tests/support/KeyByKey.h"
#include "gui/TClipBoard.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/TColorButton.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/ui/TDiffractionWindow.h"
#include "crystal/ui/TKCBEDPatternOptionsDialog.h"
#include "crystal/ui/TReciprocalPatternOptionsDialog.h"
#include "crystal/ui/TRingPatternOptionsDialog.h"
#include "crystal/ui/TSADPatternOptionsDialog.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/DialogChildren.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Indices = std::tuple<int, int, int>;

// Silicon as the references describe it, with its normalised |F|^2 and the
// numpy reciprocal axes of the [110] zone frame.
struct SiliconReference {
  double cell = 0, b = 0;
  std::map<Indices, double> normalisedF2;
  double axes[3][3] = {};
};

const SiliconReference& Reference() {
  static SiliconReference r = [] {
    SiliconReference s;
    bool inSilicon = false;
    int axis = -1;
    for (const QString& line : FixtureLines("recip_lattice_references.txt")) {
      const QStringList f = line.split(' ', Qt::SkipEmptyParts);
      if (f.isEmpty()) continue;
      if (f[0] == "structure") inSilicon = f[1] == "Si";
      if (inSilicon && f[0] == "structure") s.cell = f[4].toDouble();
      if (inSilicon && f[0] == "site") s.b = f[5].toDouble();
      if (inSilicon && f[0] == "reflection")
        s.normalisedF2[{f[1].toInt(), f[2].toInt(), f[3].toInt()}] = f[4].toDouble();
      if (f[0] == "frame") axis = (line == "frame Si 1 1 0") ? 0 : -1;
      if (f[0] == "axis" && axis >= 0 && axis < 3) {
        for (int i = 0; i < 3; ++i) s.axes[axis][i] = f[1 + i].toDouble();
        ++axis;
      }
    }
    return s;
  }();
  return r;
}

double NumpyG(int h, int k, int l) {
  const auto& a = Reference().axes;
  double g[3];
  for (int i = 0; i < 3; ++i) g[i] = h * a[0][i] + k * a[1][i] + l * a[2][i];
  return std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
}

TCrystal* ReferenceSilicon() {
  EnsureCrystalResources();
  const double a = Reference().cell;
  TCrystal* c = MakeCrystal(a, a, a, 90, 90, 90, 227, false, {{"Si", 0, 0, 0, 1.0, Reference().b}});
  c->mUseElectronScatteringParameters = false;
  c->mUse5ParameterXRayFit = false;
  c->updateScatteringFactors();
  std::strcpy(c->mName, "Si");
  return c;
}

TRecipLattice* Pattern(DiffractionPatternType type, TVector zone = {1, 1, 0, 0}) {
  auto* lattice = new TRecipLattice(ReferenceSilicon(), type, true);
  if (type != RingPattern) lattice->SetSpotPatternZoneAxis(zone);
  return lattice;
}

// A diffraction window in front, painted once so that the reflection
// records describe the screen; freed at the end.
struct ShownPattern {
  TDiffractionWindow* window;
  TRecipLattice* lattice;
  explicit ShownPattern(TRecipLattice* pattern) : lattice(pattern) {
    TestApplication();
    InstallCrystalWidgets();
    window = new TDiffractionWindow(pattern, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->SetWindowTitle(QString::fromLatin1(pattern->mName));
    QApplication::processEvents();
    gFrontWindow = window;
    Paint();
  }
  ~ShownPattern() {
    if (gFrontWindow == window) gFrontWindow = nullptr;
    delete window;
  }
  void Paint() { window->qImage(); }
  QString Info() const { return window->statusBar()->currentMessage(); }
  TDiffractionWindow* operator->() const { return window; }
};

class TestTools : public TCurrentToolHolder {
public:
  TestTools() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~TestTools() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

QMouseEvent Mouse(QEvent::Type type, QPointF p, Qt::MouseButtons held = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  return QMouseEvent(type, p, p, button, held, modifiers);
}

QWheelEvent WheelOf(int delta) {
  return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
}

TReflection* Visible(TRecipLattice& lattice, int h, int k, int l) {
  TReflection* r = lattice.GetReflection(h, k, l);
  return r && r->mVisible ? r : nullptr;
}

QPointF SpotPoint(const TReflection& r) { return QPointF(r.mScreenX, r.mScreenY); }

// Types into a line edit as a user would (textEdited fires).
void InsertAsTyped(QLineEdit* field, const QString& text) {
  field->selectAll();
  field->del();
  field->insert(text);
}

}  // namespace

// ---- the pattern under the mouse ----

TEST(PatternInteraction, PressOnTheCentreHandleDragsTheCentreEvenOverTheCentralSpot) {
  ShownPattern shown(Pattern(SADPattern));
  TRecipLattice& p = *shown.lattice;
  const QPoint centre = p.mCenter;
  ASSERT_TRUE(p.FindReflection(const_cast<QPoint&>(centre)));  // the 000 spot lies under the handle
  auto press = Mouse(QEvent::MouseButtonPress, centre);
  EXPECT_TRUE(p.mousePressEvent(&press, kPointerTool));
  EXPECT_TRUE(p.mDraggingCenter);
  EXPECT_EQ(p.mSelectedReflection, nullptr);
  auto move = Mouse(QEvent::MouseMove, centre + QPoint(20, 10));
  p.mouseMoveEvent(&move, kPointerTool);
  EXPECT_EQ(p.mCenter, centre + QPoint(20, 10));
  EXPECT_EQ(p.mCenterHandle, QRect(QPoint(centre.x() + 17, centre.y() + 7), QPoint(centre.x() + 24, centre.y() + 14)));
  // The hand tool drags it too; another tool does not take the press.
  auto hand = Mouse(QEvent::MouseButtonPress, p.mCenter);
  EXPECT_TRUE(p.mousePressEvent(&hand, kHandTool));
  auto zoom = Mouse(QEvent::MouseButtonPress, p.mCenter);
  EXPECT_FALSE(p.mousePressEvent(&zoom, kZoomTool));
}

TEST(PatternInteraction, DraggingASpotRescalesOnlyBeyondFivePixelsAndNeverWhenLocked) {
  ShownPattern shown(Pattern(SADPattern));
  TRecipLattice& p = *shown.lattice;
  TReflection* r = Visible(p, 2, -2, 0);
  ASSERT_NE(r, nullptr);
  const float before = p.mCameraLength;
  const QPointF spot = SpotPoint(*r);
  auto press = Mouse(QEvent::MouseButtonPress, spot);
  ASSERT_TRUE(p.mousePressEvent(&press, kPointerTool));
  EXPECT_EQ(p.mSelectedReflection, r);
  auto near = Mouse(QEvent::MouseMove, spot + QPointF(4, 0));
  EXPECT_TRUE(p.mouseMoveEvent(&near, kPointerTool));
  EXPECT_EQ(p.mCameraLength, before);
  // Dragged outward by 30 pixels along g the spot lies under the pointer.
  const QPointF centre(p.mCenter);
  const QPointF out = spot + (spot - centre) * (30.0 / std::hypot(spot.x() - centre.x(), spot.y() - centre.y()));
  auto far = Mouse(QEvent::MouseMove, out);
  p.mouseMoveEvent(&far, kPointerTool);
  const QPoint rounded(inear(out.x()), inear(out.y()));
  EXPECT_NEAR(p.mCameraLength * r->mG, std::hypot(rounded.x() - centre.x(), rounded.y() - centre.y()), 1e-3);

  const float scaled = p.mCameraLength;
  p.mLockCameraLength = true;
  p.mousePressEvent(&press, kPointerTool);
  auto again = Mouse(QEvent::MouseMove, spot + QPointF(40, 40));
  p.mouseMoveEvent(&again, kPointerTool);
  EXPECT_EQ(p.mCameraLength, scaled);
  auto notch = WheelOf(120);
  p.wheelEvent(&notch);
  EXPECT_EQ(p.mCameraLength, scaled);
  EXPECT_TRUE(notch.isAccepted());
  // Unlocked, a notch multiplies by 1.2^0.5; a step of less than 1 % does nothing.
  p.mLockCameraLength = false;
  p.wheelEvent(&notch);
  EXPECT_FLOAT_EQ(p.mCameraLength, scaled * float(std::pow(1.2, 0.5)));
  auto tiny = WheelOf(10);
  p.wheelEvent(&tiny);
  EXPECT_FLOAT_EQ(p.mCameraLength, scaled * float(std::pow(1.2, 0.5)));
}

TEST(PatternInteraction, KikuchiLinesArePickedByAClickWithinSixPixels) {
  TRecipLattice* pattern = Pattern(SADPattern);
  pattern->mDrawKikuchiLines = true;
  ShownPattern shown(pattern);
  TRecipLattice& p = *shown.lattice;
  ASSERT_FALSE(p.mKikuchiLines.isEmpty());
  const DiffractionLine line = p.mKikuchiLines.first();
  const QPointF a = line.mStart, b = line.mEnd;
  const QPointF middle = (a + b) / 2.0;
  const QPointF normal = QPointF(-(b - a).y(), (b - a).x()) / std::hypot((b - a).x(), (b - a).y());
  struct Case {
    double offset;
    bool picked;
  };
  for (const Case c : {Case{5.0, true}, Case{0.0, true}, Case{6.6, false}}) {
    const QPointF at = middle + normal * c.offset;
    // Another line may cross there; only the picked index's presence counts.
    auto press = Mouse(QEvent::MouseButtonPress, at);
    p.mousePressEvent(&press, kPointerTool);
    auto release = Mouse(QEvent::MouseButtonRelease, at + QPointF(2, 2));
    p.mouseReleaseEvent(&release, kPointerTool);
    bool onThisLine = false;
    for (const DiffractionLine& l : p.mKikuchiLines)
      if (l.mIndex == p.mPickedKikuchiLine && l.mStart == a && l.mEnd == b) onThisLine = true;
    if (c.picked) {
      EXPECT_TRUE(onThisLine) << c.offset;
      EXPECT_TRUE(shown.Info().contains("Kikuchi Line [")) << shown.Info().toStdString();
    } else {
      EXPECT_FALSE(onThisLine) << c.offset;
    }
  }
  // A click far from every line clears the pick; a release 4 pixels away is a drag.
  auto press = Mouse(QEvent::MouseButtonPress, middle);
  p.mousePressEvent(&press, kPointerTool);
  auto drag = Mouse(QEvent::MouseButtonRelease, middle + QPointF(4, 0));
  p.mouseReleaseEvent(&drag, kPointerTool);
  EXPECT_NE(p.mPickedKikuchiLine, (TVector{0, 0, 0, 0}));
  const QPointF corner(2, 2);
  auto pressCorner = Mouse(QEvent::MouseButtonPress, corner);
  p.mousePressEvent(&pressCorner, kPointerTool);
  auto click = Mouse(QEvent::MouseButtonRelease, corner);
  p.mouseReleaseEvent(&click, kPointerTool);
  EXPECT_EQ(p.mPickedKikuchiLine, (TVector{0, 0, 0, 0}));
}

TEST(PatternInteraction, RingsArePickedWithinThreeAndAHalfPixels) {
  ShownPattern shown(Pattern(RingPattern));
  TRecipLattice& p = *shown.lattice;
  const TReflection* ring = nullptr;
  for (int64_t i = 0; i < p.NumReflections(); ++i)
    if (p.mReflections[i].mVisible && p.mReflections[i].mG2 > 0.0f &&
        (!ring || p.mReflections[i].mScreenRadius < ring->mScreenRadius))
      ring = &p.mReflections[i];
  ASSERT_NE(ring, nullptr);
  // The ring radius is the camera length times the numpy |g| of its first index.
  EXPECT_NEAR(ring->mScreenRadius, p.mCameraLength * NumpyG(ring->mH, ring->mK, ring->mL), 0.5);
  // Only this ring is left drawn; a click 100 pixels from the centre hits
  // it when its radius is within 3.5 pixels.
  TReflection* only = const_cast<TReflection*>(ring);
  for (int64_t i = 0; i < p.NumReflections(); ++i)
    if (&p.mReflections[i] != only) p.mReflections[i].mVisible = 0;
  QPoint at = p.mCenter + QPoint(60, 80);
  for (const auto& [radius, hit] : {std::pair{96.5f, true}, std::pair{103.5f, true}, std::pair{96.4f, false},
                                    std::pair{103.6f, false}}) {
    only->mScreenRadius = radius;
    EXPECT_EQ(p.FindReflection(at) == only, hit) << radius;
  }
}

TEST(PatternInteraction, AngleReadOutTakesFirstSecondThenANewFirstAndGivesTheAngle) {
  ShownPattern shown(Pattern(SADPattern, TVector{1, -1, 0, 0}));
  TRecipLattice& p = *shown.lattice;
  TReflection* r1 = Visible(p, 1, 1, 1);
  TReflection* r2 = Visible(p, 1, 1, -1);
  TReflection* r3 = Visible(p, 0, 0, 4);
  ASSERT_TRUE(r1 && r2 && r3);
  // The central beam is never taken.
  p.MeasureAngle(p.mCenter, false);
  EXPECT_FALSE(p.mAngleReflection1Set);
  p.MeasureAngle(SpotPoint(*r1).toPoint(), false);
  EXPECT_TRUE(p.mAngleReflection1Set);
  EXPECT_FALSE(p.mAngleReflection2Set);
  EXPECT_EQ(shown.Info(), QString::asprintf("Info:  Reflection 1: [1,1,1] V=%.2fV g=%.2f A-1",
                                            double(r1->mStructureFactor), NumpyG(1, 1, 1)));
  p.MeasureAngle(SpotPoint(*r2).toPoint(), false);
  EXPECT_TRUE(p.mAngleReflection2Set);
  // acos(1/3) between (1 1 1) and (1 1 -1) of a cubic cell.
  EXPECT_EQ(shown.Info(),
            QString::asprintf("Info:  Angle between  [1,1,1] g=%.2f A-1 and [1,1,-1] g=%.2f A-1: %.2f deg",
                              NumpyG(1, 1, 1), NumpyG(1, 1, -1), std::acos(1.0 / 3.0) * 180.0 / M_PI));
  EXPECT_TRUE(shown.Info().endsWith("70.53 deg"));
  p.MeasureAngle(SpotPoint(*r3).toPoint(), false);
  EXPECT_EQ(p.mAngleReflection1.mL, 4);
  EXPECT_FALSE(p.mAngleReflection2Set);
}

TEST(PatternInteraction, PickingASiliconSpotReportsIndicesPotentialAndLength) {
  TestTools tools;
  ShownPattern shown(Pattern(SADPattern));
  TRecipLattice& p = *shown.lattice;
  TReflection* r111 = Visible(p, 1, -1, 1);
  TReflection* r220 = Visible(p, 2, -2, 0);
  ASSERT_TRUE(r111 && r220);
  // Through the window, as the user clicks.
  auto press = Mouse(QEvent::MouseButtonPress, SpotPoint(*r220));
  QApplication::sendEvent(shown.window, &press);
  EXPECT_EQ(p.mSelectedReflection, r220);
  EXPECT_EQ(shown.Info(), QString::asprintf("Info:  g = [2,-2,0] V=%.2fV g=%.2f A-1", double(r220->mStructureFactor),
                                            NumpyG(2, -2, 0)));
  // The potentials stand as gemmi's structure factors do.
  const double ratio = Reference().normalisedF2.at({2, -2, 0}) / Reference().normalisedF2.at({1, -1, 1});
  EXPECT_NEAR(r220->mStructureFactor / r111->mStructureFactor, std::sqrt(ratio), 2e-3);
  // The central beam names the zone; the ruler reads out a spot.
  auto centre = Mouse(QEvent::MouseButtonPress, QPointF(p.mCenter) + QPointF(2, 5));
  p.mousePressEvent(&centre, kQuestionTool);
  EXPECT_TRUE(shown.Info().startsWith("Info: Zone Axis [1,1,0] V0 = ")) << shown.Info().toStdString();
  tools.tool = kRulerTool;
  auto ruler = Mouse(QEvent::MouseButtonPress, SpotPoint(*r111));
  QApplication::sendEvent(shown.window, &ruler);
  EXPECT_EQ(shown.Info(), QString::asprintf("Info:  [1,-1,1] V=%.2f g=%.2f A-1", double(r111->mStructureFactor),
                                            NumpyG(1, -1, 1)));
}

// ---- the window ----

TEST(DiffractionWindow, BackgroundImagesFitWithoutEnlargingAndScaleToTheModel) {
  ShownPattern shown(Pattern(SADPattern));
  ASSERT_EQ(shown->width(), 750);
  ASSERT_EQ(shown->height(), 620);
  shown->SetBackgroundImage(new TImage(2048, 1024, FloatData, nullptr, 1.0f));
  EXPECT_EQ(*shown->GetBackgroundImage()->GetObjectRect(), QRect(QPoint(0, 122), QPoint(750, 497)));
  EXPECT_EQ(shown->GetBackgroundCenter(), QPoint(375, 309));
  shown->SetBackgroundImage(new TImage(100, 50, FloatData, nullptr, 1.0f));
  EXPECT_EQ(*shown->GetBackgroundImage()->GetObjectRect(), QRect(QPoint(325, 285), QPoint(425, 335)));

  // A 1/nm calibration: k / 10 / pixel size screen pixels per image pixel.
  TImage* recorded = shown->GetBackgroundImage();
  recorded->mCalibrationUnit = kInverseNanometer;
  recorded->mCalibrationX = recorded->mCalibrationY = 0.05f;
  shown->doCommandScaleBackgroundImage();
  ASSERT_TRUE(shown->ScalesToModel());
  const float s = 0.005f / shown.lattice->mPixelSize;
  const QRect scaled = *recorded->GetObjectRect();
  EXPECT_EQ(scaled.left(), int(375.0f - 0.5f * s * 100.0f));
  EXPECT_EQ(scaled.width(), int(s * 100.0f));
  // The wheel rescales the pattern and the image with it; off keeps the size.
  auto notch = WheelOf(120);
  QApplication::sendEvent(shown.window, &notch);
  shown.Paint();
  shown->scaleImageToModel();
  EXPECT_GT(recorded->GetObjectRect()->width(), scaled.width());
  const QRect grown = *recorded->GetObjectRect();
  shown->doCommandScaleBackgroundImage();
  EXPECT_FALSE(shown->ScalesToModel());
  EXPECT_EQ(*recorded->GetObjectRect(), grown);
  // An image in pixels keeps its rectangle.
  recorded->mCalibrationUnit = kPixels;
  shown->scaleImageToModel();
  EXPECT_EQ(*recorded->GetObjectRect(), grown);
}

TEST(DiffractionWindow, WheelAndPressLimits) {
  ShownPattern shown(Pattern(SADPattern));
  TRecipLattice& p = *shown.lattice;
  const float before = p.mCameraLength;
  auto small = WheelOf(5);
  QApplication::sendEvent(shown.window, &small);
  EXPECT_EQ(p.mCameraLength, before);
  auto notch = WheelOf(120);
  QApplication::sendEvent(shown.window, &notch);
  EXPECT_FLOAT_EQ(p.mCameraLength, float(before * std::sqrt(1.2)));
  // A press one past the last column is taken, two past it is not.
  auto edge = Mouse(QEvent::MouseButtonPress, QPointF(750, 300), Qt::NoButton);
  QApplication::sendEvent(shown.window, &edge);
  EXPECT_EQ(p.mLastMousePoint, QPoint(750, 300));
  auto outside = Mouse(QEvent::MouseButtonPress, QPointF(751, 310), Qt::NoButton);
  QApplication::sendEvent(shown.window, &outside);
  EXPECT_EQ(p.mLastMousePoint, QPoint(750, 300));
}

TEST(DiffractionWindow, DuplicateTextsAndWindowsPerPatternKind) {
  struct Case {
    DiffractionPatternType type;
    const char* text;
  };
  for (const Case c : {Case{SADPattern, "Duplicate SAD Pattern"}, Case{RingPattern, "Duplicate Ring Pattern"},
                       Case{KinematicalCBEDPattern, "Duplicate Kinematical CBED Pattern"}}) {
    ShownPattern shown(Pattern(c.type));
    shown->on_actionEditMenuAboutToShow();
    EXPECT_EQ(gTheApp->FindAction("actionDuplicate")->text(), c.text);
    EXPECT_EQ(shown->DuplicateText(), c.text);
    const int before = QApplication::topLevelWidgets().size();
    shown->doCommandDuplicate();
    TDiffractionWindow* duplicate = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<TDiffractionWindow*>(w); d && d != shown.window && d->isVisible()) duplicate = d;
    ASSERT_NE(duplicate, nullptr) << c.text;
    EXPECT_GE(QApplication::topLevelWidgets().size(), before);
    EXPECT_EQ(duplicate->windowTitle(), "Duplicate of " + shown->windowTitle());
    EXPECT_NE(duplicate->GetLattice(), shown.lattice);
    EXPECT_EQ(duplicate->GetLattice()->mPatternType, c.type);
    delete duplicate;
    gFrontWindow = shown.window;
  }
}

TEST(DiffractionWindow, CopyAndPasteOfPatternsImagesAndCrystals) {
  ShownPattern shown(Pattern(SADPattern));
  ASSERT_NE(gClipBoard, nullptr);
  shown->doCommandCopy();
  ASSERT_EQ(gClipBoard->Count(), 1);
  EXPECT_EQ(gClipBoard->Objects()->GetListObject(0)->GetType(), FourCharCode("diff"));
  // A pasted pattern opens a window of its own.
  shown->doCommandPaste();
  TDiffractionWindow* pasted = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<TDiffractionWindow*>(w); d && d != shown.window && d->isVisible()) pasted = d;
  ASSERT_NE(pasted, nullptr);
  delete pasted;
  gFrontWindow = shown.window;
  // A crystal opens a crystal window and leaves this one as it was.
  gClipBoard->Clear();
  AddObjectToClipBoard(ReferenceSilicon());
  shown->doCommandPaste();
  TCrystalWindow* crystalWindow = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = dynamic_cast<TCrystalWindow*>(w); c && c->isVisible()) crystalWindow = c;
  ASSERT_NE(crystalWindow, nullptr);
  EXPECT_EQ(shown->GetBackgroundImage(), nullptr);
  delete crystalWindow;
  gFrontWindow = shown.window;
  // An image becomes the background.
  gClipBoard->Clear();
  AddObjectToClipBoard(new TImage(300, 200, FloatData, nullptr, 1.0f));
  shown->doCommandPaste();
  ASSERT_NE(shown->GetBackgroundImage(), nullptr);
  EXPECT_EQ(shown->GetBackgroundImage()->Width(), 300);
  gClipBoard->Clear();
}

TEST(DiffractionWindow, LoadingKeepsTheOldImageUntilANewOneIsRead) {
  ShownPattern shown(Pattern(SADPattern));
  shown->SetBackgroundImage(new TImage(64, 64, FloatData, nullptr, 1.0f));
  TImage* old = shown->GetBackgroundImage();
  WhenDialogShows([](QDialog* dialog) { dialog->reject(); });
  shown->doCommandLoadBackgroundImage();
  EXPECT_EQ(shown->GetBackgroundImage(), old);
  shown->doCommandRemoveBackgroundImage();
  EXPECT_EQ(shown->GetBackgroundImage(), nullptr);
}

TEST(DiffractionWindow, ScreenPicturesArePngOfTheWindowSizeAndFailuresAreReported) {
  ShownPattern shown(Pattern(SADPattern));
  QTemporaryDir dir;
  const QString path = dir.filePath("pattern");
  ASSERT_TRUE(shown->SaveScreenTo(path, "PNG Image (*.png)"));
  QFile file(path + ".png");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
  file.close();
  const QImage picture(path + ".png");
  EXPECT_EQ(picture.size(), QSize(750, 620));
  // A .tif name with the PNG filter is still PNG.
  ASSERT_TRUE(shown->SaveScreenTo(dir.filePath("named.tif"), "PNG Image (*.png)"));
  QFile named(dir.filePath("named.tif"));
  ASSERT_TRUE(named.open(QIODevice::ReadOnly));
  EXPECT_EQ(named.read(4), QByteArray("\x89PNG", 4));
  CapturingMessageSink sink;
  EXPECT_FALSE(shown->SaveScreenTo(dir.filePath("missing/folder/x.png"), "PNG Image (*.png)"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing the picture"));
  SaveScreenshot(shown.window, "diffraction_window_si_110");
}

// ---- the options dialogs ----

TEST(SADPatternOptions, OkAloneChangesNothingAndTheFieldsWriteBack) {
  TRecipLattice* pattern = Pattern(SADPattern);
  ShownPattern shown(pattern);
  // A fractional zone and no rotations: OK alone keeps them, re-orients
  // nothing and rebuilds nothing.
  pattern->mZoneAxis = TVector{1.0, 1.0, 0.2, 0.0};
  const TMatrix orientation = pattern->mOrientationMatrix;
  const TReflection* table = pattern->mReflections;
  pattern->mMinStructureFactor = 0.004f;
  {
    TSADPatternOptionsDialog dialog(pattern, shown.window);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "zoneW")->text(), "0");
    EXPECT_EQ(Child<QLabel>(&dialog, "currentZone")->text(), "[1,1,0]");
    dialog.accept();
  }
  EXPECT_EQ(pattern->mZoneAxis, (TVector{1.0, 1.0, 0.2, 0.0}));
  EXPECT_EQ(pattern->mOrientationMatrix, orientation);
  EXPECT_EQ(pattern->mReflections, table);
  EXPECT_EQ(pattern->mMinStructureFactor, 0.004f);

  for (float kV : {200.0f, 300.0f}) {
    TSADPatternOptionsDialog dialog(pattern, shown.window);
    InsertAsTyped(Child<QLineEdit>(&dialog, "voltage"), QString::number(kV));
    InsertAsTyped(Child<QLineEdit>(&dialog, "maxGVector"), "12");
    Child<QCheckBox>(&dialog, "drawWhiteOnBlack")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(pattern->mWavelength, float(ElectronWavelength(kV)));
  }
  EXPECT_EQ(pattern->mMaxGVector, 8.0f);
  EXPECT_NE(pattern->mReflections, table);  // rebuilt for the new g-max
  EXPECT_TRUE(pattern->mSpotColorChanged && pattern->mTextColorChanged && pattern->mWindowColorChanged);
  EXPECT_EQ(pattern->mWindowColor.red, 0.0f);
  EXPECT_EQ(pattern->mSpotColor.red, 1.0f);

  // The Kikuchi toggle acts at once and stays after Cancel.
  {
    TSADPatternOptionsDialog dialog(pattern, shown.window);
    Child<QCheckBox>(&dialog, "drawKikuchiLines")->setChecked(true);
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "includeHOLZLines")->isEnabled());
    SaveScreenshot(&dialog, "sad_pattern_options");
    dialog.reject();
  }
  EXPECT_TRUE(pattern->mDrawKikuchiLines);
}

// OK refuses a field the user changed to text that is no number, naming it
// by its label; the dialog stays open and the pattern keeps its values.
TEST(PatternOptions, TextThatIsNoNumberIsRefusedByItsLabel) {
  struct Case {
    DiffractionPatternType kind;
    const char* field;
    const char* typed;
    const char* message;
    bool reciprocal = false;  // the reciprocal-lattice options of the pattern
  } cases[] = {
      {SADPattern, "voltage", "2OO", "Microscope Voltage [kV] needs a number: \"2OO\" is not one."},
      {SADPattern, "zoneU", "1x", "Zone Axis [uvw] needs a number: \"1x\" is not one."},
      {KinematicalCBEDPattern, "cameraLength", "", "Camera Length [mm] needs a number: the field is empty."},
      {RingPattern, "maxGVector", "abc", "Maximum G-Vector [1/A] needs a number: \"abc\" is not one."},
      {SADPattern, "diskRadius", "13px", "Central Disk Radius [px] needs a number: \"13px\" is not one.", true},
      // A number too large for a float is a number: out of an index's range.
      {SADPattern, "zoneU", "1e400", "Zone Axis [uvw] is out of range: \"1e400\" (allowed: -100 to 100)"},
      {KinematicalCBEDPattern, "zoneW", "101", "Zone Axis [uvw] is out of range: \"101\" (allowed: -100 to 100)"},
      // A g-max of 0 or below selects no reflection.
      {RingPattern, "maxGVector", "-7", "Maximum G-Vector [1/A] is out of range: \"-7\" (allowed: above 0)"},
      {SADPattern, "maxGVector", "0", "Maximum G-Vector [1/A] is out of range: \"0\" (allowed: above 0)"},
      {KinematicalCBEDPattern, "maxGVector", "-1e400",
       "Maximum G-Vector [1/A] is out of range: \"-1e400\" (allowed: above 0)"},
      {SADPattern, "maxGVector", "-2", "Maximum G-Vector [1/A] is out of range: \"-2\" (allowed: above 0)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TRecipLattice* pattern = Pattern(c.kind);
    ShownPattern shown(pattern);
    const float wavelength = pattern->mWavelength, gMax = pattern->mMaxGVector;
    const float cameraLength = pattern->mCameraLength;
    const TVector zone = pattern->mZoneAxis;
    const float diskRadius = pattern->mDiskRadius, convergence = pattern->mConvergenceAngle;
    std::unique_ptr<QDialog> dialog;
    if (c.reciprocal)
      dialog = std::make_unique<TReciprocalPatternOptionsDialog>(pattern, shown.window);
    else if (c.kind == SADPattern)
      dialog = std::make_unique<TSADPatternOptionsDialog>(pattern, shown.window);
    if (c.kind == KinematicalCBEDPattern) dialog = std::make_unique<TKCBEDPatternOptionsDialog>(pattern, shown.window);
    if (c.kind == RingPattern) dialog = std::make_unique<TRingPatternOptionsDialog>(pattern, shown.window);
    dialog->show();
    InsertAsTyped(Child<QLineEdit>(dialog.get(), c.field), c.typed);
    // OK pressed: the button has the keyboard.
    QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    CapturingMessageSink sink;
    dialog->accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    // The keyboard is in the refused field, its text selected.
    EXPECT_EQ(dialog->focusWidget(), Child<QLineEdit>(dialog.get(), c.field));
    EXPECT_EQ(Child<QLineEdit>(dialog.get(), c.field)->selectedText(), QString::fromUtf8(c.typed));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(pattern->mWavelength, wavelength);
    EXPECT_EQ(pattern->mMaxGVector, gMax);
    EXPECT_EQ(pattern->mCameraLength, cameraLength);
    EXPECT_EQ(pattern->mZoneAxis, zone);
    EXPECT_EQ(pattern->mDiskRadius, diskRadius);
    EXPECT_EQ(pattern->mConvergenceAngle, convergence);
    dialog->reject();
  }
}

// A g-max typed as 1e400 is the largest number, which the dialogs take as
// they take 99999999999: the largest g-max they draw.
TEST(PatternOptions, ANumberTooLargeForAFloatIsTakenAsTheLargest) {
  for (const DiffractionPatternType kind : {RingPattern, SADPattern, KinematicalCBEDPattern}) {
    SCOPED_TRACE(int(kind));
    TRecipLattice* pattern = Pattern(kind);
    ShownPattern shown(pattern);
    std::unique_ptr<QDialog> dialog;
    if (kind == SADPattern) dialog = std::make_unique<TSADPatternOptionsDialog>(pattern, shown.window);
    if (kind == KinematicalCBEDPattern) dialog = std::make_unique<TKCBEDPatternOptionsDialog>(pattern, shown.window);
    if (kind == RingPattern) dialog = std::make_unique<TRingPatternOptionsDialog>(pattern, shown.window);
    dialog->show();
    InsertAsTyped(Child<QLineEdit>(dialog.get(), "maxGVector"), "1e400");
    CapturingMessageSink sink;
    dialog->accept();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(pattern->mMaxGVector, 8.0f);
  }
}

// The fields Tab reaches, in the order it reaches them from the first.
static QStringList FieldsInTabOrder(QWidget* dialog, QWidget* first) {
  QStringList fields;
  QWidget* w = first;
  do {
    if (qobject_cast<QLineEdit*>(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dialog))
      fields << w->objectName();
    w = w->nextInFocusChain();
  } while (w && w != first);
  return fields;
}

// Tab goes through the fields in the order the form shows them: each column
// from the top, the rows left to right.
TEST(PatternOptions, TabFollowsTheFormsLayout) {
  const struct {
    const char* name;
    DiffractionPatternType type;
    std::function<std::unique_ptr<QDialog>(TRecipLattice*, QWidget*)> open;
    const char* first;
    QStringList fields;
  } dialogs[] = {
      {"KCBED", KinematicalCBEDPattern,
       [](TRecipLattice* p, QWidget* w) { return std::make_unique<TKCBEDPatternOptionsDialog>(p, w); }, "zoneU",
       {"zoneU", "zoneV", "zoneW", "xaxisH", "xaxisK", "xaxisL", "rotationTheta", "rotationPhi", "tiltDirectionH",
        "tiltDirectionK", "tiltDirectionL", "rotationX", "rotationY", "cameraLength", "voltage", "diskRadius",
        "maxExcitationError", "maxGVector", "minStructureFactor"}},
      {"reciprocal", SADPattern,
       [](TRecipLattice* p, QWidget* w) { return std::make_unique<TReciprocalPatternOptionsDialog>(p, w); },
       "diskRadius", {"diskRadius", "diskRadius2", "maxExcitationError", "maxGVector", "minStructureFactor"}},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    TRecipLattice* pattern = Pattern(d.type);
    ShownPattern shown(pattern);
    std::unique_ptr<QDialog> dialog = d.open(pattern, shown.window);
    QStringList all = FieldsInTabOrder(dialog.get(), Child<QLineEdit>(dialog.get(), d.first));
    EXPECT_EQ(all.join(" ").toStdString(), d.fields.join(" ").toStdString());
    dialog->reject();
  }
}

TEST(KCBEDPatternOptions, TiltConversionsAreInversePairs) {
  TRecipLattice* pattern = Pattern(KinematicalCBEDPattern, TVector{1, 1, 1, 0});
  ShownPattern shown(pattern);
  struct Case {
    const char* field;
    const char* value;
    const char* theta;
    const char* phi;
  };
  for (const Case c : {Case{"rotationX", "5", "5.00", "90.00"}, Case{"rotationY", "-3", "3.00", "0.00"}}) {
    TKCBEDPatternOptionsDialog dialog(pattern, shown.window);
    InsertAsTyped(Child<QLineEdit>(&dialog, c.field), c.value);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "rotationTheta")->text(), c.theta) << c.field;
    EXPECT_EQ(Child<QLineEdit>(&dialog, "rotationPhi")->text(), c.phi) << c.field;
    // Converted back, the tilt vector gives the typed rotation again.
    double rotX = 0, rotY = 0;
    dialog.CalculateTiltXYAngles(dialog.mWorkingTiltDirection, rotX, rotY);
    EXPECT_NEAR(std::string(c.field) == "rotationX" ? rotX : rotY, QString(c.value).toDouble(), 1e-9);
    dialog.reject();
  }
  {
    TKCBEDPatternOptionsDialog dialog(pattern, shown.window);
    InsertAsTyped(Child<QLineEdit>(&dialog, "rotationX"), "5");
    InsertAsTyped(Child<QLineEdit>(&dialog, "maxGVector"), "12");
    dialog.accept();
  }
  EXPECT_EQ(pattern->mMaxGVector, 8.0f);
  EXPECT_NEAR(pattern->mTiltTheta, 5.0, 1e-4);
  TKCBEDPatternOptionsDialog reopened(pattern, shown.window);
  EXPECT_EQ(Child<QLineEdit>(&reopened, "rotationX")->text(), "5.00");
  EXPECT_EQ(Child<QLineEdit>(&reopened, "rotationY")->text(), "0.00");
  // The tilt of 5 degrees is a vector of length sin(5 deg) / lambda.
  EXPECT_NEAR(pattern->mCrystal->LengthOfRecipVector(pattern->mTiltDirection),
              std::sin(5.0 * M_PI / 180.0) / pattern->mWavelength, 1e-4);
  SaveScreenshot(&reopened, "kinematical_cbed_pattern_options");
  reopened.reject();
}

// A number typed key by key beyond what a tilt field holds ("1e400",
// "99999999999") is followed by the fields linked to it only while its
// prefixes are numbers the field takes, and leaves them as they were
// before the typing; OK refuses the field typed, by its own label, with
// the keyboard in it, and stores nothing.
TEST(KCBEDPatternOptions, ANumberBeyondALinkedFieldLeavesTheOthersAndIsRefusedByItsName) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"rotationTheta", "1e400", "is out of range: \"1e400\" (allowed: -90 to 90)"},
      {"rotationPhi", "1e400", "is out of range: \"1e400\" (allowed: -360 to 360)"},
      {"rotationX", "1e400", "is out of range: \"1e400\" (allowed: -90 to 90)"},
      {"rotationX", "99999999999", "is out of range: \"99999999999\" (allowed: -90 to 90)"},
      {"rotationY", "-1e400", "is out of range: \"-1e400\" (allowed: -90 to 90)"},
      {"rotationY", "99999999999", "is out of range: \"99999999999\" (allowed: -90 to 90)"},
      {"tiltDirectionH", "1e400", "is out of range: \"1e400\" (allowed: -100 to 100)"},
      {"tiltDirectionK", "99999999999", "is out of range: \"99999999999\" (allowed: -100 to 100)"},
  };
  const char* linked[] = {"rotationTheta", "rotationPhi", "rotationX", "rotationY",
                          "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
  TRecipLattice* pattern = Pattern(KinematicalCBEDPattern, TVector{1, 1, 1, 0});
  ShownPattern shown(pattern);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    TKCBEDPatternOptionsDialog dialog(pattern, shown.window);
    dialog.show();
    // A tilt of 5 degrees typed, and the field left.
    QLineEdit* rotationX = Child<QLineEdit>(&dialog, "rotationX");
    TypeKeyByKey(rotationX, "5");
    Q_EMIT rotationX->editingFinished();
    QStringList before;
    for (const char* name : linked) before << Child<QLineEdit>(&dialog, name)->text();
    EXPECT_EQ(before[0], "5.00");
    TypeKeyByKey(Child<QLineEdit>(&dialog, c.field), QString::fromLatin1(c.text));
    for (int i = 0; i < int(std::size(linked)); ++i)
      if (std::strcmp(linked[i], c.field) != 0)
        EXPECT_EQ(Child<QLineEdit>(&dialog, linked[i])->text().toStdString(), before[i].toStdString()) << linked[i];
    const double theta = pattern->mTiltTheta;
    CapturingMessageSink sink;
    dialog.accept();
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().endsWith(QString::fromUtf8(c.message))) << sink.messages().first().toStdString();
    EXPECT_EQ(dialog.focusWidget(), Child<QLineEdit>(&dialog, c.field));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(pattern->mTiltTheta, theta);
    dialog.reject();
  }
}

TEST(ReciprocalPatternOptions, CentralRadiusScalesTheDivergenceAndGMaxIsKept) {
  TRecipLattice* pattern = Pattern(SADPattern);
  ShownPattern shown(pattern);
  pattern->mDiskRadius = 12.6f;
  pattern->mConvergenceAngle = 0.3f;
  {
    TReciprocalPatternOptionsDialog dialog(pattern, shown.window);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "diskRadius")->text(), "13");
    dialog.accept();
  }
  EXPECT_EQ(pattern->mDiskRadius, 12.6f);
  EXPECT_EQ(pattern->mConvergenceAngle, 0.3f);
  pattern->mDiskRadius = 12.0f;
  struct Case {
    const char* radius;
    float diskRadius, convergence;
  };
  // Twice the radius doubles the divergence; 0 or less is refused.
  for (const Case c : {Case{"24", 24.0f, 0.6f}, Case{"0", 24.0f, 0.6f}, Case{"-5", 24.0f, 0.6f}}) {
    TReciprocalPatternOptionsDialog dialog(pattern, shown.window);
    InsertAsTyped(Child<QLineEdit>(&dialog, "diskRadius"), c.radius);
    dialog.accept();
    EXPECT_FLOAT_EQ(pattern->mDiskRadius, c.diskRadius) << c.radius;
    EXPECT_FLOAT_EQ(pattern->mConvergenceAngle, c.convergence) << c.radius;
  }
  // An old radius of 0 gives no ratio: the divergence stays.
  pattern->mDiskRadius = 0.0f;
  {
    TReciprocalPatternOptionsDialog dialog(pattern, shown.window);
    InsertAsTyped(Child<QLineEdit>(&dialog, "diskRadius"), "10");
    InsertAsTyped(Child<QLineEdit>(&dialog, "maxGVector"), "12");
    dialog.accept();
  }
  EXPECT_EQ(pattern->mDiskRadius, 10.0f);
  EXPECT_FLOAT_EQ(pattern->mConvergenceAngle, 0.6f);
  EXPECT_EQ(pattern->mMaxGVector, 12.0f);
  TReciprocalPatternOptionsDialog dialog(pattern, shown.window);
  dialog.setWindowTitle("Settings for Reciprocal Lattice of Si");
  SaveScreenshot(&dialog, "reciprocal_lattice_options");
  dialog.reject();
}

TEST(RingPatternOptions, PartialRingsEnablingWhiteOnBlackAndUneditedFields) {
  TRecipLattice* pattern = Pattern(RingPattern);
  ShownPattern shown(pattern);
  pattern->mMinStructureFactor = 0.004f;
  pattern->mDrawPartialRings = false;
  pattern->mDrawArcs = false;
  TRingPatternOptionsDialog dialog(pattern, shown.window);
  auto* partial = Child<QCheckBox>(&dialog, "drawPartialRings");
  auto* arcs = Child<QRadioButton>(&dialog, "drawArcs");
  auto* semi = Child<QRadioButton>(&dialog, "drawSemiCircles");
  auto* right = Child<QRadioButton>(&dialog, "drawRightSideCircles");
  EXPECT_FALSE(arcs->isEnabled() || semi->isEnabled() || right->isEnabled());
  partial->setChecked(true);
  EXPECT_TRUE(arcs->isEnabled() && semi->isEnabled() && right->isEnabled());  // semicircles are checked
  EXPECT_TRUE(pattern->mDrawPartialRings);
  arcs->click();
  EXPECT_FALSE(right->isEnabled());
  semi->click();
  EXPECT_TRUE(right->isEnabled());
  Child<QCheckBox>(&dialog, "drawWhiteOnBlack")->setChecked(true);
  SaveScreenshot(&dialog, "ring_pattern_options");
  dialog.accept();
  EXPECT_EQ(pattern->mMinStructureFactor, 0.004f);
  EXPECT_EQ(pattern->mLineColor.red, 1.0f);
  EXPECT_EQ(pattern->mTextColor.red, 1.0f);
  EXPECT_EQ(pattern->mWindowColor.red, 0.0f);
  EXPECT_TRUE(pattern->mLineColorChanged && pattern->mTextColorChanged && pattern->mWindowColorChanged);
  EXPECT_EQ(pattern->mWavelength, float(ElectronWavelength(pattern->mVoltage)));
  // A colour button pressed and the dialog cancelled: the colour stays, its flag is set.
  pattern->mTextColorChanged = false;
  const TRGBColor text = pattern->mTextColor;
  TRingPatternOptionsDialog second(pattern, shown.window);
  InsertAsTyped(Child<QLineEdit>(&second, "maxGVector"), "12");
  Q_EMIT Child<TColorButton>(&second, "textColor")->modified(QColor(Qt::red));
  second.reject();
  EXPECT_TRUE(pattern->mTextColorChanged);
  EXPECT_EQ(pattern->mTextColor.green, text.green);
  TRingPatternOptionsDialog third(pattern, shown.window);
  InsertAsTyped(Child<QLineEdit>(&third, "maxGVector"), "12");
  third.accept();
  EXPECT_EQ(pattern->mMaxGVector, 8.0f);
}

// The choices all four dialogs share: the d-spacing and Kikuchi toggles act
// on the pattern at once and enable what depends on them, OK stores the
// d-spacing unit, and a colour button sets the pattern's flag at once,
// except in the reciprocal-lattice dialog, where only OK does.
TEST(PatternOptions, SharedTogglesUnitsAndColourFlagsInEveryDialog) {
  const struct {
    const char* name;
    DiffractionPatternType type;
    std::function<std::unique_ptr<QDialog>(TRecipLattice*, QWidget*)> open;
    bool kikuchi, colourFlagAtOnce;
  } dialogs[] = {
      {"SAD", SADPattern, [](TRecipLattice* p, QWidget* w) { return std::make_unique<TSADPatternOptionsDialog>(p, w); },
       true, true},
      {"KCBED", KinematicalCBEDPattern,
       [](TRecipLattice* p, QWidget* w) { return std::make_unique<TKCBEDPatternOptionsDialog>(p, w); }, true, true},
      {"ring", RingPattern,
       [](TRecipLattice* p, QWidget* w) { return std::make_unique<TRingPatternOptionsDialog>(p, w); }, false, true},
      {"reciprocal", SADPattern,
       [](TRecipLattice* p, QWidget* w) { return std::make_unique<TReciprocalPatternOptionsDialog>(p, w); }, true,
       false},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    TRecipLattice* pattern = Pattern(d.type);
    ShownPattern shown(pattern);
    pattern->mShowDSpacings = false;
    pattern->mDSpacingReciprocalUnits = false;
    pattern->mDrawKikuchiLines = false;
    pattern->mIncludeHOLZLines = true;
    pattern->mTextColorChanged = false;
    std::unique_ptr<QDialog> dialog = d.open(pattern, shown.window);
    auto* reciprocal = Child<QRadioButton>(dialog.get(), "dspacingReciprocaUnits");
    EXPECT_FALSE(reciprocal->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(dialog.get(), "dspacingRealUnits")->isChecked());
    Child<QCheckBox>(dialog.get(), "showDSpacings")->setChecked(true);
    EXPECT_TRUE(pattern->mShowDSpacings);
    EXPECT_TRUE(reciprocal->isEnabled());
    reciprocal->click();
    if (d.kikuchi) {
      auto* higherOrder = Child<QCheckBox>(dialog.get(), "includeHOLZLines");
      EXPECT_TRUE(higherOrder->isChecked());
      EXPECT_FALSE(higherOrder->isEnabled());
      Child<QCheckBox>(dialog.get(), "drawKikuchiLines")->setChecked(true);
      EXPECT_TRUE(pattern->mDrawKikuchiLines);
      EXPECT_TRUE(higherOrder->isEnabled() && Child<QCheckBox>(dialog.get(), "indexKikuchiLines")->isEnabled());
      higherOrder->setChecked(false);
    }
    Q_EMIT Child<TColorButton>(dialog.get(), "textColor")->modified(QColor(Qt::red));
    EXPECT_EQ(pattern->mTextColorChanged, d.colourFlagAtOnce);
    dialog->accept();
    EXPECT_TRUE(pattern->mDSpacingReciprocalUnits);
    EXPECT_TRUE(pattern->mTextColorChanged);
    EXPECT_EQ(pattern->mTextColor.red, 1.0f);
    EXPECT_EQ(pattern->mTextColor.green, 0.0f);
    if (d.kikuchi) EXPECT_FALSE(pattern->mIncludeHOLZLines);
  }
}

TEST(PatternInteraction, EditOpensTheDialogOfTheKindAndCreateImageDrawsTheGreyPattern) {
  struct Case {
    DiffractionPatternType type;
    const char* title;
  };
  for (const Case c : {Case{SADPattern, "SAD Pattern Options"}, Case{RingPattern, "Ring Pattern Options"},
                       Case{KinematicalCBEDPattern, "Kinematical CBED Pattern Options"}}) {
    ShownPattern shown(Pattern(c.type));
    QString seen;
    WhenDialogShows([&seen](QDialog* dialog) {
      seen = dialog->windowTitle();
      dialog->reject();
    });
    shown->doCommandEditPattern();
    EXPECT_EQ(seen, c.title);
  }
  // The spot pattern of the CBED set-up pane has no options dialog.
  TRecipLattice spots(ReferenceSilicon(), CBEDSpotPattern, true);
  EXPECT_FALSE(RunPatternOptionsDialog(&spots, QString()));

  // The picture: 512 x 512 grey, dark spots on white, the pattern's own
  // centre and scale left as they were.
  TRecipLattice* pattern = Pattern(SADPattern);
  pattern->SetName("Kinematical SAD Pattern Si");
  std::unique_ptr<TImage> image(pattern->CreateImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 512);
  EXPECT_EQ(image->Height(), 512);
  EXPECT_EQ(pattern->mCenter, QPoint(-1, -1));
  const float* pixels = image->GetArray()->data;
  ASSERT_NE(pixels, nullptr);
  const auto [lowest, highest] = std::minmax_element(pixels, pixels + 512 * 512);
  EXPECT_EQ(*highest, 255.0f);
  EXPECT_EQ(pixels[256 * 512 + 256], 0.0f);  // the central spot
  EXPECT_EQ(*lowest, 0.0f);
  delete pattern;
}
