// The image window's reconstructions of its image: the potential
// reconstruction and the weak-phase deconvolution sent as commands (as
// scripts send them), the general deconvolution from the Reconstruction
// menu, each on the whole image and on a selection, and the cancel key
// during a run.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

#include "analysis/reconstruction/MaximumEntropy.h"
#include "analysis/reconstruction/PotentialReconstruction.h"
#include "app/CommandDispatch.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace image_window_reconstruction_test {

class ImageWindowReconstructionTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    iterations = gPotentialReconstructionRecord.maxIterations;
    gPotentialReconstructionRecord.maxIterations = 2;
  }
  void TearDown() override {
    gPotentialReconstructionRecord.maxIterations = iterations;
    gFrontWindow = nullptr;
    CloseAllImageWindows();
  }
  TImageWindow* front(TImage* image) {
    TImageWindow* window = DisplayInWindow(image);
    gFrontWindow = window;
    return window;
  }
  int16_t iterations = 0;
};

// The image windows opened since `before`, by their images' names.
QStringList NewWindowNames(const QList<TImageWindow*>& before) {
  QStringList names;
  for (TImageWindow* w : ImageWindows())
    if (!before.contains(w) && w->GetImage()) names << w->GetImage()->GetName();
  return names;
}

TImageWindow* NewWindowNamed(const QList<TImageWindow*>& before, const QString& name) {
  for (TImageWindow* w : ImageWindows())
    if (!before.contains(w) && w->GetImage() && w->GetImage()->GetName() == name) return w;
  return nullptr;
}

// Answers the next modal dialog: `edit` may change it first, then OK.
void AcceptNextDialog(std::function<void(QDialog&)> edit = {}) {
  QTimer::singleShot(0, [edit] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (edit) edit(*dialog);
    SaveWindowScreenshot(*dialog, dialog->objectName().toLatin1().constData());
    dialog->accept();
  });
}

// A weak-phase-like image: 1 plus a few smooth bumps, calibrated in Å.
TImage* BumpImage(int side, const char* name) {
  TImage* image = IndexImage(side, side, name);
  float* d = image->GetArray()->data;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      d[y * side + x] = 1.0f + 0.2f * std::exp(-float((x - 10) * (x - 10) + (y - 12) * (y - 12)) / 8.0f) +
                        0.1f * std::exp(-float((x - 20) * (x - 20) + (y - 22) * (y - 22)) / 8.0f);
  image->GetArray()->InvalidateStatistics();
  image->mCalibrationUnit = 1;
  image->mCalibrationX = image->mCalibrationY = 0.5f;
  image->UpdateCalibrationUnitString();
  return image;
}

TEST_F(ImageWindowReconstructionTest, PotentialReconstructionOfTheWholeWaveAndOfASelection) {
  TImageWindow* window = front(ComplexIndexImage(16, 16, "exit wave"));
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    if (selected) window->SetSelection(RectSelection(window, 2, 4, 8, 8));
    const QList<TImageWindow*> before = ImageWindows();
    CapturingMessageSink sink;
    ASSERT_TRUE(HandleQuorinCommand(FourCharCode("RcnP")));
    EXPECT_EQ(NewWindowNames(before).size(), 12);
    TImageWindow* potential = NewWindowNamed(before, "Optimum Potential for 7 slices");
    ASSERT_NE(potential, nullptr);
    EXPECT_EQ(potential->GetImage()->Width(), selected ? 8 : 16);
    ASSERT_NE(gPotentialReconstructionRecord.inputImage, nullptr);
    EXPECT_EQ(gPotentialReconstructionRecord.inputImage->GetName(), QString("exit wave"));
    EXPECT_TRUE(sink.log().contains("Finished !\n"));
    gFrontWindow = window;
  }
  // A real image is no exit wave: the command is not taken.
  front(IndexImage(16, 16, "real"));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("RcnP")));
}

TEST_F(ImageWindowReconstructionTest, WeakPhaseDeconvolutionAsAScriptSendsIt) {
  TImageWindow* window = front(BumpImage(32, "weak phase"));
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    if (selected) window->SetSelection(RectSelection(window, 0, 0, 24, 24));
    const QList<TImageWindow*> before = ImageWindows();
    CapturingMessageSink sink;
    AcceptNextDialog([](QDialog& dialog) {
      dialog.findChild<QLineEdit*>("numIterations")->setText("3");
      dialog.findChild<QLineEdit*>("voltage")->setText("300");
    });
    ASSERT_TRUE(HandleQuorinCommand(FourCharCode("memx")));
    TImageWindow* map = NewWindowNamed(before, "Extended Potential Map");
    ASSERT_NE(map, nullptr) << sink.messages().join("\n").toStdString();
    EXPECT_EQ(map->GetImage()->Width(), selected ? 24 : 32);
    EXPECT_NE(NewWindowNamed(before, "Predicted Image From Extended Potential Map"), nullptr);
    EXPECT_TRUE(sink.log().contains("Iter # 3, Chisq")) << sink.log().toStdString();
    gFrontWindow = window;
  }
  // Uncalibrated: not offered, not taken.
  front(IndexImage(32, 32, "pixels"));
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("memx")));
}

TEST_F(ImageWindowReconstructionTest, GeneralDeconvolutionFromTheMenu) {
  TImageWindow* window = front(BumpImage(32, "blurred"));
  QMenu* menu = TestApplication()->FindMenu("reconstructionMenu");
  QAction* item = TestApplication()->FindAction("actionMax_Entropy_Deconvolution");
  ASSERT_TRUE(menu && item);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    if (selected) window->SetSelection(RectSelection(window, 4, 4, 16, 16));
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    const QList<TImageWindow*> before = ImageWindows();
    CapturingMessageSink sink;
    AcceptNextDialog([](QDialog& dialog) {
      dialog.findChild<QRadioButton*>("useGaussianBlur")->setChecked(true);
      dialog.findChild<QLineEdit*>("sigmaBlur")->setText("2");
      dialog.findChild<QLineEdit*>("numIterations")->setText("4");
    });
    item->trigger();
    TImageWindow* map = NewWindowNamed(before, "Deconvoluted Image");
    ASSERT_NE(map, nullptr) << sink.messages().join("\n").toStdString();
    EXPECT_EQ(map->GetImage()->Width(), selected ? 16 : 32);
    EXPECT_NE(NewWindowNamed(before, "Predicted Image From Signal"), nullptr);
    EXPECT_TRUE(sink.log().contains("Iter# 4,Chi2=") || sink.log().contains("Iter#4,Chi2="))
        << sink.log().toStdString();
    if (!selected) SaveWindowScreenshot(*map, "deconvoluted");
    gFrontWindow = window;
  }
  // A non-square selection: not offered.
  window->SetSelection(RectSelection(window, 0, 0, 20, 10));
  Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(item->isEnabled());
}

TEST_F(ImageWindowReconstructionTest, ControlPeriodDuringARunCancelsIt) {
  TImageWindow* window = front(ComplexIndexImage(16, 16, "exit wave"));
  gPotentialReconstructionRecord.maxIterations = 50;
  CapturingMessageSink sink;
  // The key arrives while the run lets the interface handle its events.
  QApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, "."));
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("RcnP")));
  EXPECT_TRUE(sink.log().contains("\nCanceled.. Will Finish the Iteration\n")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("Control key plus Period"));
  EXPECT_FALSE(gAbort.load());
  // Without a calculation the key is an ordinary key.
  QKeyEvent idle(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, ".");
  QApplication::sendEvent(window, &idle);
  EXPECT_FALSE(gAbort.load());
}

} // namespace image_window_reconstruction_test
