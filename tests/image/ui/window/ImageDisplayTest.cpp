// TImage::Display through the registered window makers, CloseWindow, and the
// image's context menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <cmath>
#include <memory>

#include "gui/TImageControlWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/drawing/TLine.h"
#include "image/ImageWindowHooks.h"
#include "image/RotatedCrop.h"
#include "image/TImage.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

class ImageDisplayTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

QStringList Texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

} // namespace

TEST_F(ImageDisplayTest, DisplayTypesWithoutTheirWindowOpenAnImageWindow) {
  TImage* line = IndexImage(64, 1, "profile");
  ASSERT_EQ(line->mDisplayType, kDisplayLinePlot);
  line->Display(nullptr, nullptr);
  ASSERT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(ImageWindows().first()->GetImage(), line);

  TImage* rgb = IndexImage(8, 8);
  rgb->SetDisplayType(kDisplayRGB);
  rgb->Display(nullptr, nullptr);
  EXPECT_EQ(rgb->GetWindow(), nullptr);
  EXPECT_EQ(ImageWindows().size(), 1);
  delete rgb;
}

TEST_F(ImageDisplayTest, DisplayAgainRefreshesTheWindowAndCloseWindowKeepsTheImage) {
  TImageWindow* window = DisplayInWindow(IndexImage(16, 16));
  TImage* image = window->GetImage();
  image->GetArray()->data[0] = 1000.0f;
  image->Display(nullptr, nullptr);
  EXPECT_EQ(ImageWindows().size(), 1);

  image->CloseWindow();
  FlushEvents();
  EXPECT_TRUE(ImageWindows().isEmpty());
  EXPECT_EQ(image->GetWindow(), nullptr);
  EXPECT_EQ(image->GetArray()->data[0], 1000.0f);
  delete image;
}

TEST_F(ImageDisplayTest, ContextMenusOfRealAndComplexImages) {
  TImageWindow* real = DisplayInWindow(IndexImage(16, 16));
  std::unique_ptr<QMenu> menu(BuildImageContextMenu(real->GetImage(), nullptr));
  EXPECT_EQ(Texts(menu.get()), QStringList({"Copy", "Paste", "Paste Into", "Get Info"}));
  EXPECT_TRUE(menu->actions().first()->isEnabled());

  TImageWindow* complex = DisplayInWindow(ComplexIndexImage(16, 16));
  std::unique_ptr<QMenu> complexMenu(BuildImageContextMenu(complex->GetImage(), nullptr));
  const QStringList texts = Texts(complexMenu.get());
  ASSERT_EQ(texts.first(), "Complex Display Mode");
  EXPECT_TRUE(texts.contains("Extract Phase"));
  QMenu* modes = complexMenu->actions().first()->menu();
  ASSERT_TRUE(modes);
  EXPECT_TRUE(modes->actions().first()->isChecked()); // modulus
  modes->actions().at(1)->trigger();
  EXPECT_EQ(complex->GetImage()->mComplexDisplayMode, kPhase);

  // An image drawn in another view: a copy can be shown in a window of its own.
  TImage loose(16, 16, nullptr, 90.0f, FloatData);
  std::unique_ptr<QMenu> looseMenu(BuildImageContextMenu(&loose, nullptr));
  EXPECT_EQ(Texts(looseMenu.get()), QStringList({"Show Image in new Window", "Get Info"}));
  const int before = ImageWindows().size();
  looseMenu->actions().first()->trigger();
  EXPECT_EQ(ImageWindows().size(), before + 1);
}

TEST_F(ImageDisplayTest, ActivatingAWindowSwitchesTheImageControlPanel) {
  auto* panel = new TImageControlWindow();
  panel->show();
  TImageWindow* first = DisplayInWindow(IndexImage(64, 48, "first"));
  TImageWindow* second = DisplayInWindow(IndexImage(32, 32, "second"));
  QEvent activation(QEvent::ActivationChange);
  // The activation handler runs for the window the platform made active.
  first->activateWindow();
  QCoreApplication::processEvents();
  QCoreApplication::sendEvent(first, &activation);
  if (first->isActiveWindow()) EXPECT_EQ(panel->Image(), first->GetImage());
  DrawImageDisplaySettings(second->GetImage(), true);
  EXPECT_EQ(panel->Image(), second->GetImage());
  SaveWindowScreenshot(*panel, "image_window_control_panel");
  SaveWindowScreenshot(*second, "image_window_second");
  panel->SetImage(nullptr);
  delete panel;
}

TEST_F(ImageDisplayTest, RotatingAlongALineVectorOpensTheCroppedCopy) {
  TImage* image = IndexImage(100, 80, "lattice");
  image->mCalibrationUnit = kNanometer;
  image->mCalibrationX = image->mCalibrationY = 0.05f;
  TImageWindow* window = DisplayInWindow(image);
  int32_t unit = 0;
  float factor = 0.0f;
  window->GetLineCalibration(unit, factor);
  EXPECT_EQ(unit, kNanometer);
  EXPECT_FLOAT_EQ(factor, 0.05f);

  // A vector 30 degrees off the horizontal, drawn over the window's image.
  FPoint a{20.0, 50.0}, b{20.0 + 40.0 * std::cos(M_PI / 6), 50.0 - 40.0 * std::sin(M_PI / 6)};
  auto* vector = new TLineVector(a, b, window, nullptr);
  window->AddObject(vector);
  ASSERT_TRUE(vector->RotateImageAligningLine(true));
  ASSERT_EQ(ImageWindows().size(), 2);
  TImage* crop = ImageWindows().last()->GetImage();
  EXPECT_EQ(crop->GetName(), "Rotated-Cropped-lattice");
  // The crop follows the rule of the rotation module: compare with it directly.
  std::unique_ptr<TImage> expected(RotatedCroppedCopy(*image, vector->HorizontalAlignmentAngle()));
  ASSERT_TRUE(expected);
  EXPECT_EQ(crop->Width(), expected->Width());
  EXPECT_EQ(crop->Height(), expected->Height());
  EXPECT_LT(crop->Width(), 100);
  SaveWindowScreenshot(*ImageWindows().last(), "image_window_rotated_crop");
}
