// A stack opened from a file steps through its sections: the image-control
// panel's Slice spinner and the arrow keys change the section the window
// shows, and the panels and the cursor read-out follow the section shown.

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

// Five 16 x 12 sections; section k holds k * 100 + the pixel index.
bool WriteFiveSectionStack(const QString& path) {
  QProcess python;
  python.start("/usr/bin/python3", {"-c",
                                    "import mrcfile,numpy,sys\n"
                                    "d=numpy.arange(16*12,dtype=numpy.float32).reshape(12,16)\n"
                                    "v=numpy.stack([d+100*k for k in range(5)])\n"
                                    "with mrcfile.new(sys.argv[1],overwrite=True) as m: m.set_data(v)\n",
                                    path});
  return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

float FirstPixelShown(TImageWindow* window) {
  TImage* image = window->GetImage();
  return image && image->mData ? image->mData[0] : -1.0f;
}

} // namespace

TEST(StackStepping, TheSpinnerStepsTheWindowAndTheInfoPanelThroughEverySection) {
  PrepareImageWindowTest();
  // The panels made here go with the test.
  const std::unique_ptr<QWidget> controlPanel(gImageControlWindow ? nullptr : new TImageControlWindow());
  const std::unique_ptr<QWidget> infoPanel(gInfoWindow ? nullptr : new TInfoWindow());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("five.mrc");
  if (!WriteFiveSectionStack(path)) GTEST_SKIP() << "python3-mrcfile is not available";

  ASSERT_GE(TestApplication()->openImageFile(path, true), 1);
  FlushEvents();
  auto* window = dynamic_cast<TImageWindow*>(gCurrentFrontImageWindow);
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  gFrontWindow = window;
  DrawImageDisplaySettings(window->GetImage(), true);
  auto* panel = static_cast<TImageControlWindow*>(gImageControlWindow);
  auto* slice = panel->findChild<QSpinBox*>("imageIndex");
  ASSERT_NE(slice, nullptr);
  ASSERT_EQ(slice->maximum(), 5);
  EXPECT_FLOAT_EQ(FirstPixelShown(window), 0.0f);

  for (int section : {2, 3, 4, 5, 1}) {
    slice->setValue(section);
    FlushEvents();
    EXPECT_FLOAT_EQ(FirstPixelShown(window), 100.0f * (section - 1)) << "section " << section;
    // The panels take the section shown, not the first one.
    TImage* shown = window->GetImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(panel->Image(), shown) << "section " << section;
    // The cursor read-out reads the section shown: the value under a point
    // of the image is that section's pixel.
    QMouseEvent move(QEvent::MouseMove, QPointF(shown->mRect.center()), QPointF(), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    const QString cursor = QString::fromUtf8(static_cast<TInfoWindow*>(gInfoWindow)->CursorText());
    const QRegularExpression readout("x = (-?\\d+), y = (-?\\d+)\\nval = (\\S+)");
    const QRegularExpressionMatch m = readout.match(cursor);
    ASSERT_TRUE(m.hasMatch()) << cursor.toStdString();
    const int x = m.captured(1).toInt(), y = m.captured(2).toInt();
    EXPECT_FLOAT_EQ(m.captured(3).toFloat(), 100.0f * (section - 1) + float(y * 16 + x)) << cursor.toStdString();
  }
  // The arrow keys step the window too, wrapping at the ends.
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    FlushEvents();
  };
  press(Qt::Key_Right);
  EXPECT_FLOAT_EQ(FirstPixelShown(window), 100.0f);
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  EXPECT_FLOAT_EQ(FirstPixelShown(window), 400.0f);
  EXPECT_EQ(slice->value(), 5);
  CloseAllImageWindows();
}
