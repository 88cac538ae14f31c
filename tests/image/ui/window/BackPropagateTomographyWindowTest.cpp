// The back-propagation tomography window: opened from an image window by
// BprT on a wave, its selection or a section's volume; the focus range and
// its refusals; the S-wave option, filtering and saving as an MRC file that
// mrcfile reads back; peaks selected, deleted and added with the mouse; the
// cross-section markers and columns; the messages it answers; the peak and
// Big Bang models.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/reconstruction/WavePropagation.h"
#include "analysis/tomography/BackPropagationTomography.h"
#include "analysis/ui/TBackPropagateTomographyWindow.h"
#include "display/view3d/TBigBangObject.h"
#include "display/view3d/ui/TBigBangWindow.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalWindow.h"
#include "core/numeric/SaveFileChooser.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace backprop_window_test {

// A weak phase object: a few soft dots on a unit wave.
TImage* DotWave(int w, int h, float nmPerPixel = 0.0f) {
  std::vector<std::complex<float>> psi(size_t(w) * h, {1.0f, 0.0f});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double phase = 0.0;
      for (auto [cx, cy] : {std::pair{w / 2, h / 2}, {w / 4, h / 4}})
        phase += 0.3 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 2.0);
      psi[size_t(y) * w + x] = std::polar(1.0f, float(phase));
    }
  auto* image = new TImage(w, h, psi.data(), 90.0f, ComplexFloatData);
  image->SetName("wave");
  if (nmPerPixel > 0.0f) {
    image->mCalibrationX = image->mCalibrationY = nmPerPixel;
    image->mCalibrationUnit = kNanometer;
  } else {
    image->mCalibrationX = image->mCalibrationY = 0.2f;
    image->mCalibrationUnit = kAngstrom;
  }
  return image;
}

// The tomography window that is not among the given ones, or null.
TBackPropagateTomographyWindow* NewWindowBesides(const std::vector<TBackPropagateTomographyWindow*>& old);

std::vector<TBackPropagateTomographyWindow*> TomographyWindows() {
  std::vector<TBackPropagateTomographyWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<TBackPropagateTomographyWindow*>(w)) found.push_back(t);
  return found;
}

TBackPropagateTomographyWindow* NewWindowBesides(const std::vector<TBackPropagateTomographyWindow*>& old) {
  for (TBackPropagateTomographyWindow* w : TomographyWindows())
    if (std::find(old.begin(), old.end(), w) == old.end()) return w;
  return nullptr;
}

QString Text(TBackPropagateTomographyWindow* w, int item) {
  QString text;
  w->GetDialogItemText(item, text);
  return text;
}

void SetText(TBackPropagateTomographyWindow* w, int item, const char* text) { w->SetDialogItemText(item, text); }

class BackPropagateTomographyWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallBackPropagateTomographyWindow();
  }
  void TearDown() override {
    for (TBackPropagateTomographyWindow* w : TomographyWindows()) delete w;
    SetBackPropagateTomographyOpener({});
    CloseAllImageWindows();
  }
  // The window opened by BprT from a window showing the image.
  TBackPropagateTomographyWindow* Open(TImage* wave) {
    TImageWindow* window = DisplayInWindow(wave);
    const auto old = TomographyWindows();
    EXPECT_TRUE(window->handleCommand(int(FourCharCode("BprT"))));
    return NewWindowBesides(old);
  }
  TBackPropagateTomographyWindow* Propagated(int w, int h, const char* start, const char* end, const char* step) {
    TBackPropagateTomographyWindow* t = Open(DotWave(w, h));
    if (!t) return nullptr;
    SetText(t, 4, start);
    SetText(t, 5, end);
    SetText(t, 3, step);
    t->handleCommand(7);
    return t;
  }
};

// The real and imaginary parts of every voxel as mrcfile reads the file,
// after its shape and dtype; ran false without python3 and mrcfile.
QStringList MrcfileRead(const QString& path, bool* ran) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, mrcfile\n"
                "with mrcfile.open(sys.argv[1], permissive=True) as m:\n"
                "    d = m.data\n"
                "    print(d.shape, d.dtype)\n"
                "    print(' '.join(repr(float(v)) for v in d.real.ravel()))\n"
                "    print(' '.join(repr(float(v)) for v in d.imag.ravel()))\n",
                path});
  *ran = python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A click on the view at image pixel (x, y) moved by dx view pixels.
void ClickAt(TBackPropagateTomographyWindow* t, double x, double y, int dx, Qt::KeyboardModifiers m = {}) {
  FPoint p{x, y};
  t->View()->ImageToWindowPoint(p);
  QTest::mouseClick(t->View(), Qt::LeftButton, m, QPoint(int(std::lround(p.x)) + dx, int(std::lround(p.y))));
}

} // namespace backprop_window_test

using namespace backprop_window_test;

TEST_F(BackPropagateTomographyWindowTest, OpensOnAWaveItsSelectionOrASectionsVolume) {
  TBackPropagateTomographyWindow* t = Open(DotWave(64, 48, 0.04f));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->windowTitle(), "Back Propagation Tomography");
  EXPECT_EQ(Text(t, 1), "0.40000");
  EXPECT_EQ(Text(t, 2), "0.40000");
  EXPECT_EQ(Text(t, 12), "0.31");
  EXPECT_EQ(t->GetControlValue(10), 1);  // S-wave checked on a new window
  EXPECT_TRUE(t->findChild<QPushButton*>("propagatePhase")->isEnabled());
  EXPECT_FALSE(t->findChild<QPushButton*>("savePropagatedWave")->isEnabled());
  ASSERT_TRUE(t->Wave());
  EXPECT_EQ(t->Wave()->GetArray()->Width(), 64);

  TImageWindow* window = DisplayInWindow(DotWave(64, 48));
  window->SetSelection(RectSelection(window, 8, 4, 20, 16));
  window->handleCommand(int(FourCharCode("BprT")));
  TBackPropagateTomographyWindow* part = NewWindowBesides({t});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Wave()->GetArray()->Width(), 20);
  EXPECT_EQ(part->Wave()->GetArray()->Height(), 16);

  // A window built on a 3-D wave: no propagation, saving and peaks offered.
  std::unique_ptr<TImage> wave(DotWave(32, 32));
  auto* volume = PropagateExitWave(wave.get(), 0.0f, 4.0f, 1.0f, 300.0f, 0.2f, 0.2f);
  volume->Display();
  auto* sectionWindow = qobject_cast<TImageWindow*>(volume->currentImage->GetWindow());
  ASSERT_TRUE(sectionWindow);
  sectionWindow->handleCommand(int(FourCharCode("BprT")));
  TBackPropagateTomographyWindow* onVolume = NewWindowBesides({t, part});
  ASSERT_TRUE(onVolume);
  ASSERT_TRUE(onVolume->PropagatedWave());
  EXPECT_EQ(onVolume->PropagatedWave()->depth, 5);
  EXPECT_FALSE(onVolume->findChild<QPushButton*>("propagatePhase")->isEnabled());
  EXPECT_TRUE(onVolume->findChild<QPushButton*>("savePropagatedWave")->isEnabled());
  EXPECT_EQ(onVolume->GetControlValue(10), 0);
  EXPECT_EQ(Text(onVolume, 5), "4.00");
  // The edits recompute the range of the fixed planes.
  onVolume->endingPlaneEdited("8");
  EXPECT_EQ(Text(onVolume, 3), "2");
}

TEST_F(BackPropagateTomographyWindowTest, FocusRangesAndRefusedSteps) {
  TBackPropagateTomographyWindow* t = Propagated(32, 32, "0", "30", "1");
  ASSERT_TRUE(t && t->PropagatedWave());
  EXPECT_EQ(t->PropagatedWave()->depth, 31);
  SetText(t, 5, "10");
  SetText(t, 3, "3");
  t->handleCommand(7);
  ASSERT_EQ(t->PropagatedWave()->depth, 4);
  EXPECT_EQ(Text(t, 3), "3.33");
  EXPECT_NEAR(t->PropagatedWave()->samplingZ, 10.0 / 3, 1e-5);
  // End below start: planes step down; plane 1 is the wave at 10 − 3.33.
  SetText(t, 4, "10");
  SetText(t, 5, "0");
  t->SetControlValue(10, 0);  // Ψ itself
  t->handleCommand(7);
  ASSERT_EQ(t->PropagatedWave()->depth, 4);
  std::unique_ptr<TImage> reference(new TImage(t->Wave(), nullptr));
  ShiftWaveFocus(reference.get(), -float(10.0 - 10.0 / 3), 300.0f, 0.2f, 0.2f);
  const TArray3D& a = *t->PropagatedWave()->array;
  const Cmplx* r = reference->GetArray()->ComplexData();
  double worst = 0.0;
  for (int i = 0; i < 32 * 32; ++i)
    worst = std::max(worst, std::abs(std::complex<double>(a.data[2 * (32 * 32 + i)] - r[i].re,
                                                          a.data[2 * (32 * 32 + i) + 1] - r[i].im)));
  EXPECT_LT(worst, 1e-5);
  // Refused steps keep the 3-D wave.
  TImage3D* kept = t->PropagatedWave();
  for (const char* bad : {"0", "abc", "-2"}) {
    CapturingMessageSink sink;
    SetText(t, 3, bad);
    t->handleCommand(7);
    EXPECT_EQ(t->PropagatedWave(), kept) << bad;
    EXPECT_TRUE(sink.messages().contains("The focus increment must be a positive number")) << bad;
  }
}

TEST_F(BackPropagateTomographyWindowTest, SWaveFilterAndSavedMrcFile) {
  TBackPropagateTomographyWindow* t = Propagated(16, 12, "0", "3", "1");
  ASSERT_TRUE(t && t->PropagatedWave());
  const TArray3D& shown = *t->PropagatedWave()->array;
  const TArray3D& original = *t->OriginalPropagatedWave()->array;
  ASSERT_EQ(shown.nz, 4);
  EXPECT_NEAR(shown.data[0], original.data[0] - 1.0f, 1e-6);  // Ψ − 1 shown
  t->SetControlValue(10, 0);
  t->handleCommand(10);
  EXPECT_EQ(shown.data[0], original.data[0]);
  t->SetDialogItemText(12, "1.0");
  t->handleCommand(11);
  EXPECT_NE(shown.data[0], original.data[0]);
  t->SetControlValue(10, 1);
  t->handleCommand(10);
  EXPECT_NEAR(shown.data[0], original.data[0] - 1.0f, 1e-6);  // the filter undone
  t->handleCommand(11);

  QTemporaryDir dir;
  const QString path = dir.filePath("stack.mrc");
  SaveFileChooser previous = SetSaveFileChooser([&](const QString&, const QString&, unsigned) { return path; });
  t->handleCommand(8);
  SetSaveFileChooser(previous);
  ASSERT_TRUE(QFile::exists(path));
  bool ran = false;
  const QStringList lines = MrcfileRead(path, &ran);
  if (!ran) GTEST_SKIP() << "python3 with mrcfile is not available";
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "(4, 12, 16) complex64");
  const QStringList re = lines[1].split(' '), im = lines[2].split(' ');
  ASSERT_EQ(re.size(), 4 * 12 * 16);
  for (int i = 0; i < re.size(); ++i) {
    EXPECT_EQ(re[i].toFloat(), original.data[2 * i]) << i;
    EXPECT_EQ(im[i].toFloat(), original.data[2 * i + 1]) << i;
  }
}

TEST_F(BackPropagateTomographyWindowTest, PeaksAreSelectedDeletedAndAddedWithTheMouse) {
  TBackPropagateTomographyWindow* t = Propagated(32, 32, "0", "8", "1");
  ASSERT_TRUE(t && t->PropagatedWave());
  t->resize(1173, 955);
  t->show();
  QApplication::processEvents();
  auto* peaks = new TListArray<TPeak3D>;
  peaks->AddObject(new TPeak3D(10, 10, 2));
  peaks->AddObject(new TPeak3D(20, 20, 5));
  t->PropagatedWave()->SetPeakList(peaks);
  t->View()->SetPeaks(peaks);
  t->SetControlValue(17, 1);
  t->View()->mShowPeaks = true;
  double magnification = 0.0;
  {
    FPoint a{0, 0}, b{1, 0};
    t->View()->ImageToWindowPoint(a);
    t->View()->ImageToWindowPoint(b);
    magnification = b.x - a.x;
  }
  ASSERT_GT(magnification, 0.0);
  // 7 view pixels off: nothing hit; 6: the second peak, numbered 2.
  CapturingMessageSink sink;
  ClickAt(t, 20, 20, 7);
  EXPECT_EQ(t->View()->mSelectedPeak, nullptr);
  ClickAt(t, 20, 20, 6);
  ASSERT_EQ(t->View()->mSelectedPeak, peaks->GetObject(1));
  EXPECT_TRUE(sink.log().contains("Peak # 2 at (20.00,20.00,5.00)"));
  ClickAt(t, 20, 20, 0);
  EXPECT_EQ(t->View()->mSelectedPeak, nullptr);  // again: unselected
  // Only the shown plane's peaks: plane 0 holds none.
  t->SetControlValue(19, 1);
  t->handleCommand(19);
  ClickAt(t, 10, 10, 0, Qt::AltModifier);
  EXPECT_EQ(peaks->count, 2);
  t->SetControlValue(19, 0);
  t->handleCommand(19);
  ClickAt(t, 10, 10, 0, Qt::ControlModifier);  // Control counts as Option
  ASSERT_EQ(peaks->count, 1);
  EXPECT_EQ(peaks->GetObject(0)->x, 20.0);
  // Shift+Option in the corner of plane 0: the maximum of the voxels inside.
  ClickAt(t, 0, 0, 0, Qt::ShiftModifier | Qt::AltModifier);
  ASSERT_EQ(peaks->count, 2);
  const TPeak3D* added = peaks->GetObject(1);
  EXPECT_EQ(t->View()->mSelectedPeak, added);
  const TArray3D& a = *t->PropagatedWave()->array;
  float best = -1e20f;
  for (int z = 0; z <= 4; ++z)
    for (int y = 0; y <= 4; ++y)
      for (int x = 0; x <= 4; ++x) {
        const int64_t i = VoxelIndex(a, x, y, z);
        best = std::max(best, std::hypot(a.data[2 * i], a.data[2 * i + 1]));
      }
  EXPECT_FLOAT_EQ(added->value, best);
  EXPECT_LE(added->z, 4.0);
  // The peaks are drawn as red crosses over the plane.
  const QImage shot = t->View()->grab().toImage();
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
    }
  EXPECT_GT(red, 6);
  SaveWindowScreenshot(*t, "backprop-peaks");
}

TEST_F(BackPropagateTomographyWindowTest, CrossSectionsMarkersAndMessages) {
  TBackPropagateTomographyWindow* t = Propagated(255, 16, "0", "6", "1");
  ASSERT_TRUE(t && t->PropagatedWave());
  t->show();
  QApplication::processEvents();
  // 255 / 2 = 127.5 rounds to column 128, the middle of the section.
  const TArray3D& a = *t->PropagatedWave()->array;
  const int64_t at = VoxelIndex(a, 128, 8, 3);
  EXPECT_FLOAT_EQ(t->ModulusSection()->GetArray()->data[3 * kCrossSectionWidth + 10],
                  std::hypot(a.data[2 * at], a.data[2 * at + 1]));
  TCrossSectionImageWidget* view = t->ModulusCrossSection();
  // The arrow keys step through the planes; the sections mark the plane.
  QTest::keyClick(t->View(), Qt::Key_Right);
  EXPECT_EQ(t->PropagatedWave()->currentPosition, 1);
  EXPECT_EQ(view->mCurrentPlane, 1);
  EXPECT_EQ(view->mPoint.z, -1.0);
  t->imageIndexChanged(0);
  EXPECT_EQ(view->MarkerRow(), view->ImageRect().top());
  t->imageIndexChanged(7);
  EXPECT_GT(view->MarkerRow(), view->ImageRect().top());
  // 'adst' for another image leaves the sections' display alone.
  const auto before = t->ModulusSection()->mPaletteType;
  std::unique_ptr<TImage> other(DotWave(8, 8));
  TDisplayAdjustment adjustment;
  adjustment.image = other.get();
  adjustment.palette = 6;
  TMessage message(nullptr, MessageId("adst"), &adjustment);
  EXPECT_TRUE(t->ListenToMessage(message));
  EXPECT_EQ(t->ModulusSection()->mPaletteType, before);
  adjustment.image = t->PropagatedWave()->currentImage;
  t->ListenToMessage(message);
  EXPECT_NE(t->ModulusSection()->mPaletteType, before);
}

TEST_F(BackPropagateTomographyWindowTest, PeaksMotifThresholdAndPeakModel) {
  EnsureCrystalResources();
  CrystalUiFactory* previousFactory = GetCrystalUiFactory();
  SetCrystalUiFactory(CrystalWidgetFactory());
  // Three sharp blobs and a broad one in a complex volume, 0.2 Å per pixel
  // and 0.25 Å per plane.
  constexpr int W = 48, H = 48, D = 24;
  auto* source = new TImage3D(W, H, D, ComplexArraySpace, 90.0f);
  const std::vector<std::array<double, 4>> blobs = {
      {12, 12, 8, 1.5}, {30, 16, 12, 1.5}, {20, 34, 14, 1.5}, {36, 36, 10, 4.0}};
  TArray3D& v = *source->array;
  for (int z = 0; z < D; ++z)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double s = 0.0;
        for (const auto& b : blobs)
          s += std::exp(-((x - b[0]) * (x - b[0]) + (y - b[1]) * (y - b[1]) + (z - b[2]) * (z - b[2])) /
                        (2 * b[3] * b[3]));
        v.data[2 * VoxelIndex(v, x, y, z)] = float(s);
      }
  source->samplingX = source->samplingY = 0.2f, source->samplingZ = 0.25f;
  source->sizeX = W * 0.2f, source->sizeY = H * 0.2f, source->sizeZ = D * 0.25f;
  source->calibrationUnit = kAngstrom;
  source->ResetData();
  auto t = std::make_unique<TBackPropagateTomographyWindow>(source);
  delete source;
  ASSERT_TRUE(t->PropagatedWave());
  EXPECT_FLOAT_EQ(t->SamplingZ(), 0.25f);
  SetText(t.get(), 15, "0.5");
  SetText(t.get(), 16, "1.2");
  auto* histogramButton = t->findChild<QPushButton*>("createPeakHistogram");
  EXPECT_FALSE(histogramButton->isEnabled());
  t->handleCommand(18);
  ASSERT_TRUE(t->Peaks());
  ASSERT_EQ(t->Peaks()->count, 4);
  EXPECT_EQ(t->View()->mPeaks, t->Peaks());
  EXPECT_TRUE(histogramButton->isEnabled());
  EXPECT_TRUE(t->findChild<QPushButton*>("createBigBangModel")->isEnabled());

  // The histogram of the peaks' moduli, after its settings dialog.
  {
    PeakListHooks previousHooks = GetPeakListHooks();
    PeakListHooks hooks = previousHooks;
    QStringList graphs;
    float counted = 0.0f;
    hooks.showGraph = [&](const QString& title, const std::vector<float>&, const std::vector<float>& y) {
      graphs << title;
      for (float c : y) counted += c;
    };
    SetPeakListHooks(hooks);
    QStringList dialogs;
    QObject guard;  // ends the answering with the block
    std::function<void()> accept = [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialogs << dialog->windowTitle();
        dialog->accept();
      }
      if (dialogs.size() < 2) QTimer::singleShot(5, &guard, accept);
    };
    QTimer::singleShot(5, &guard, accept);
    histogramButton->click();
    SetPeakListHooks(previousHooks);
    ASSERT_FALSE(dialogs.isEmpty());
    EXPECT_EQ(dialogs.first(), "Create Histogram of Modulus");
    ASSERT_FALSE(graphs.isEmpty());
    EXPECT_EQ(graphs.first(), "Histogram of Modulus");
    EXPECT_GE(counted, 4.0f);
  }
  // The motif of the sharp blobs (a selection leaves the broad one out):
  // the threshold then keeps them and drops the broad one.
  FRect left(QRectF(0, 0, 34, 40));
  t->View()->SetSelection(new TSelection(left, t.get(), 90.0f));
  const QList<TImageWindow*> windowsBefore = ImageWindows();
  t->handleCommand(29);
  ASSERT_TRUE(t->PeakMotif());
  // The side view of the motif opens in an image window of its own.
  for (TImageWindow* w : ImageWindows())
    if (!windowsBefore.contains(w)) {
      EXPECT_EQ(w->GetImage()->GetName(), "3D Peak Motif Side View");
      SaveWindowScreenshot(*w, "backprop-motif");
    }
  EXPECT_EQ(t->PeakMotif()->width, 5);
  EXPECT_EQ(t->PeakMotif()->depth, 5);
  t->SetControlValue(32, 0);
  t->handleCommand(30);  // "3D Volume" off: nothing
  EXPECT_EQ(t->Peaks()->count, 4);
  t->SetControlValue(32, 1);
  SetText(t.get(), 31, "0.99");
  t->handleCommand(30);
  ASSERT_TRUE(t->Peaks());
  ASSERT_EQ(t->Peaks()->count, 3);
  for (long long i = 0; i < 3; ++i) EXPECT_LT(t->Peaks()->GetObject(int(i))->x, 34.0);
  EXPECT_EQ(t->View()->mPeaks, t->Peaks());

  // The model: one oxygen per peak, z by the plane spacing.
  const auto before = QApplication::topLevelWidgets();
  CapturingMessageSink sink;
  SetText(t.get(), 4, "0");
  SetText(t.get(), 5, "5.75");  // 23 intervals of 0.25 Å
  t->handleCommand(35);
  TCrystalWindow* model = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TCrystalWindow*>(w); c && !before.contains(w)) model = c;
  SetCrystalUiFactory(previousFactory);
  ASSERT_TRUE(model) << sink.messages().join("; ").toStdString();
  TCrystal* crystal = model->GetCrystal();
  EXPECT_STREQ(crystal->mName, "Peak Model");
  EXPECT_EQ(crystal->mNumBasisAtoms, int(t->Peaks()->count));
  EXPECT_EQ(crystal->mBasisAtoms[0].atomicNumber, 8);
  delete model;
  SaveWindowScreenshot(*t, "backprop-model");

  // The Big Bang model: the peaks, a cell of the wave's width and height in
  // Å and the propagated depth, in a window of its own.
  InstallBigBangWindow();
  const auto beforeBigBang = QApplication::topLevelWidgets();
  t->handleCommand(36);
  TBigBangWindow* bigBang = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<TBigBangWindow*>(w); b && !beforeBigBang.contains(w)) bigBang = b;
  ASSERT_TRUE(bigBang);
  EXPECT_EQ(bigBang->windowTitle(), "Back Propagated Flux Maxima");
  const TBigBangObject* bigBangModel = bigBang->view()->model();
  EXPECT_EQ(bigBangModel->listCount(), 3);
  EXPECT_FLOAT_EQ(bigBangModel->a, W * 0.2f);
  EXPECT_FLOAT_EQ(bigBangModel->b, H * 0.2f);
  EXPECT_FLOAT_EQ(bigBangModel->c, 5.75f);
  EXPECT_GT(bigBangModel->sliceCount(0), 0);
  ASSERT_TRUE(bigBang->crystal());
  EXPECT_EQ(bigBang->crystal()->mNumBasisAtoms, 3);
  delete bigBang;  // and its model with it
}

TEST_F(BackPropagateTomographyWindowTest, AVolumeThatCannotBeCopiedLeavesAWindowThatDoesNothing) {
  auto volume = std::make_unique<TImage3D>(8, 8, 3, ComplexArraySpace, 90.0f);
  TArray3D* voxels = volume->array;
  volume->array = nullptr;  // as if the copy could not get its memory
  std::unique_ptr<TBackPropagateTomographyWindow> t;
  {
    CapturingMessageSink sink;
    t = std::make_unique<TBackPropagateTomographyWindow>(volume.get());
    EXPECT_TRUE(sink.messages().contains(
        "Unable to allocate the 3D volume. You will not be able to  continue. Please close the window"));
  }
  volume->array = voxels;
  EXPECT_FALSE(t->PropagatedWave());
  for (const char* name : {"propagatePhase", "savePropagatedWave", "findPeaks", "applyWilsonFilter", "createModel"})
    EXPECT_FALSE(t->findChild<QPushButton*>(name)->isEnabled()) << name;
  for (int item : {7, 8, 9, 10, 11, 18, 29, 30, 35}) EXPECT_TRUE(t->handleCommand(item)) << item;
  EXPECT_FALSE(t->PropagatedWave());

  // A one-plane 3-D wave: editing the end shares no interval out.
  auto one = std::make_unique<TImage3D>(8, 8, 1, ComplexArraySpace, 90.0f);
  TBackPropagateTomographyWindow single(one.get());
  ASSERT_EQ(single.NumSteps(), 0);
  const QString increment = Text(&single, 3);
  single.endingPlaneEdited("12");
  EXPECT_EQ(Text(&single, 3), increment);
  EXPECT_FLOAT_EQ(single.FocusIncrement(), 1.0f);
}
